// Masked cells under real keys: what an empty masked cell holds after its editor closed, and a
// date shown in a cell whose mask has wider elements than the date format writes.

#include "X11DbGridFixture.h"

#include "lib/grids/GridsEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"

#include <map>
#include <vector>

using namespace xinput;

namespace {

// Month first with "/" and no leading zeros (M/d/yyyy) while it lives.
struct MonthFirstFormats {
    MonthFirstFormats() : Saved(FormatSettings()) {
        TFormatSettings fs = TFormatSettings::Create(QStringLiteral("en_US"));
        fs.ShortDateFormat = QStringLiteral("M/d/yyyy");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
    }
    ~MonthFirstFormats() { SetFormatSettings(Saved); }
    TFormatSettings Saved;
};

// A base grid whose cells share one mask and keep what the editor stores, per cell.
class TMaskedGrid : public TCustomGridEh {
    KVT_CLASS(TMaskedGrid, TCustomGridEh)
public:
    using TCustomGridEh::TCustomGridEh;
    String Mask;
    std::map<std::pair<int, int>, String> Cells;
    void DrawCell(int, int, const TRect&, TGridDrawState) override {}
    String GetEditMask(int, int) override { return Mask; }
    String GetEditText(int ACol, int ARow) override {
        const auto it = Cells.find({ACol, ARow});
        return it == Cells.end() ? String() : it->second;
    }
    void SetEditText(int ACol, int ARow, const String& Value) override { Cells[{ACol, ARow}] = Value; }
};

class X11MaskedCells : public XInputTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 240);
    }
    static bool Shown(TCustomGridEh* g) {
        TInplaceEdit* e = g->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
};

} // namespace

// An empty masked cell of the base grid opened and closed keeps no literals: it stays empty
// whether Enter closes the editor or the user moves on, and so does a cell the user clears.
TEST_F(X11MaskedCells, EmptyCellOfTheBaseGridStaysEmpty) {
    auto* grid = Create<TMaskedGrid>(Form);
    grid->SetParent(Form);
    grid->SetBounds(10, 10, 400, 200);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->Mask = QStringLiteral("99-99;1;_");
    grid->SetFocus();
    Settle();
    struct Case {
        const char* Name;
        const char* Held;  // the cell's text before
        std::vector<const char*> Keys; // typed into the opened editor
        const char* Close;
    };
    const Case cases[] = {
        {"empty, Enter", "", {}, "Return"},
        {"empty, moving on", "", {}, "Down"},
        {"literals only, Enter", "  -  ", {}, "Return"},
        {"cleared by the user", "12-34", {"ctrl+a", "Delete"}, "Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        grid->SetEditorMode(false);
        grid->SetRow(1);
        grid->Cells.clear();
        grid->Cells[{1, 1}] = QString::fromLatin1(c.Held);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return Shown(grid); }));
        EXPECT_EQ(grid->InplaceEditor()->EditText().toStdString(), c.Held[0] == '1' ? "12-34" : "__-__");
        for (const char* k : c.Keys)
            Key(k);
        Key(c.Close);
        Settle();
        EXPECT_EQ(grid->GetEditText(1, 1).toStdString(), "");
    }
}

// A date under a mask whose elements are wider than the date format writes them (M/d/yyyy under
// «!99/99/9999») fills the elements; a digit typed over one of them stores that date.
TEST_F(X11MaskedCells, DateFillsTheMasksElementsAndACorrectedDigitIsStored) {
    const MonthFirstFormats formats;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->CreateDataSet();
    TField* day = table->FieldByName(QStringLiteral("Day"));
    day->SetEditMask(QStringLiteral("!99/99/9999;1;_"));
    table->AppendRecord({Variant(1), VarFromDateTime(EncodeDate(2020, 3, 5))});
    const DbGridOnForm g = PlaceGridOver(Form, table, 300, 120);
    g.Grid->SetFocus();
    Settle();
    TInplaceEdit* e = OpenTopRowEditor(g.Grid, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->EditText().toStdString(), "03/05/2020");
    // The caret to the day's second digit: Right steps over the separator.
    Key("Home");
    for (int i = 0; i < 3; ++i)
        Key("Right");
    Type(QStringLiteral("6"));
    EXPECT_EQ(e->EditText().toStdString(), "03/06/2020");
    Key("Return");
    Settle();
    table->CheckBrowseMode();
    EXPECT_EQ(day->AsDateTime(), EncodeDate(2020, 3, 6));
}

// The data-aware edit on the same field shows the date the same way and stores the corrected digit.
TEST_F(X11MaskedCells, DataAwareEditFillsTheMasksElementsToo) {
    const MonthFirstFormats formats;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->CreateDataSet();
    TField* day = table->FieldByName(QStringLiteral("Day"));
    day->SetEditMask(QStringLiteral("!99/99/9999;1;_"));
    table->AppendRecord({VarFromDateTime(EncodeDate(2020, 3, 5))});
    auto* source = Create<TDataSource>(Form);
    source->SetDataSet(table);
    auto* edit = Create<TCustomDBEditEh>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 200, 24);
    edit->SetDataSource(source);
    edit->SetDataField(QStringLiteral("Day"));
    auto* other = Create<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(10, 60, 200, 24);
    Click(edit, {100, 12});
    ASSERT_TRUE(WaitUntil([&] { return edit->Focused(); }));
    EXPECT_EQ(edit->EditText().toStdString(), "03/05/2020");
    Key("Home");
    for (int i = 0; i < 3; ++i)
        Key("Right");
    Type(QStringLiteral("6"));
    EXPECT_EQ(edit->EditText().toStdString(), "03/06/2020");
    Key("Tab");
    Settle();
    table->CheckBrowseMode();
    EXPECT_EQ(day->AsDateTime(), EncodeDate(2020, 3, 6));
}
