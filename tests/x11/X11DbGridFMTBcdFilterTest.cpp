// Conditions typed into the data grid's filter cell of an FMTBcd column, under real X input:
// the number typed is compared with every digit the column keeps.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/memtable/MemTableEh.h"

using namespace xinput;

namespace {

// V keeps 24 digits with 8 decimals. Records 1 and 2 differ only in their last decimal, and
// records 3 and 4 are minus and plus the smallest step, so a comparison that lost digits would
// match the wrong records.
class X11DbGridFMTBcdFilter : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 300);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("V"), ftFMTBcd, 8)->SetPrecision(24);
        Table->CreateDataSet();
        int id = 0;
        for (const char* v : {"123456789012.12345678", "123456789012.12345677", "-0.00000001", "0.00000001"})
            Table->AppendRecord({Variant(++id), Variant(QString::fromLatin1(v))});
        Grid = PlaceGridOver(Form, Table, 500, 260).Grid;
        Grid->STFilter()->SetVisible(true);
        // The grid's conditions become the table's filter text; an empty or blank text turns
        // filtering off.
        Grid->OnApplyFilter = TNotifyEvent::Callable(
            [this](TObject*) {
                const String f = STFilterGridFilterString(Grid);
                Table->SetFilter(f);
                Table->SetFiltered(!f.trimmed().isEmpty());
            },
            this);
        Grid->SetFocus();
        Settle();
    }
    std::vector<int> Ids() {
        std::vector<int> r;
        // Controls are disabled while the walk moves the cursor, and the table returns to its
        // first record before they are enabled again.
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            r.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
        Table->First();
        Table->EnableControls();
        return r;
    }
};

} // namespace

TEST_F(X11DbGridFMTBcdFilter, TypedNumbersKeepEveryDigit) {
    // The filter cell of V lies in the row just above the first data row, in column 1 shifted by
    // the indicator column.
    const TRect rc = Grid->CellRect(1 + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    // The typed numbers use the current decimal separator, so they parse under whatever settings
    // are in force.
    const String point = FormatSettings().DecimalSeparator;
    struct Case {
        String Typed;
        std::vector<int> Ids;
    };
    const Case cases[] = {
        {"=123456789012" + point + "12345678", {1}},
        {"=123456789012" + point + "12345677", {2}},
        {">123456789012" + point + "12345677", {1}},
        {"=-0" + point + "00000001", {3}},
        {"<0", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        // Ctrl+A selects the previous condition, so each typed case replaces it instead of adding
        // to it.
        Key("ctrl+a");
        Type(c.Typed);
        Key("Return");
        EXPECT_EQ(Ids(), c.Ids);
    }
}
