// Masked editors under real keys: what an empty masked cell holds after its editor closed; a date,
// a time or both shown in a mask whose elements the short formats do not fill; and the mask as one
// more rule on the edit's own keys (undo, cut, Ctrl+Delete).

#include "X11DbGridFixture.h"

#include "lib/grids/GridsEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"

#include <map>
#include <vector>

using namespace xinput;

namespace {

// Month first with "/" and no leading zeros (M/d/yyyy, h:nn:ss AMPM) while it lives.
struct MonthFirstFormats {
    MonthFirstFormats() : Saved(FormatSettings()) {
        TFormatSettings fs = TFormatSettings::Create(QStringLiteral("en_US"));
        fs.ShortDateFormat = QStringLiteral("M/d/yyyy");
        fs.DateSeparator = QLatin1Char('/');
        fs.LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
        fs.TimeSeparator = QLatin1Char(':');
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

namespace {
// The date and time texts the tests compare stored values by.
std::string Stamp(TDateTime d) {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), d).toStdString();
}

// One record of a date and time under «!99/99/9999 99:99», a time under «!90:00», a date under
// «!99/99/9999 99:99» (room for a time it does not have) and a date under «!99/99/9999».
TMemTableEh* DatesUnderMasks(TForm* Form) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("When"), ftDateTime);
    table->FieldDefs()->Add(QStringLiteral("At"), ftTime);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->FieldDefs()->Add(QStringLiteral("Plain"), ftDate);
    table->CreateDataSet();
    table->FieldByName(QStringLiteral("When"))->SetEditMask(QStringLiteral("!99/99/9999 99:99;1;_"));
    table->FieldByName(QStringLiteral("At"))->SetEditMask(QStringLiteral("!90:00;1;_"));
    table->FieldByName(QStringLiteral("Day"))->SetEditMask(QStringLiteral("!99/99/9999 99:99;1;_"));
    table->FieldByName(QStringLiteral("Plain"))->SetEditMask(QStringLiteral("!99/99/9999;1;_"));
    table->AppendRecord({});
    return table;
}

void SetField(TMemTableEh* Table, const char* Name, TDateTime Value) {
    Table->CheckBrowseMode();
    Table->Edit();
    Table->FieldByName(QString::fromLatin1(Name))->SetAsDateTime(Value);
    Table->Post();
}

// A value, what its mask shows, and a digit typed over the element's last position.
struct TMaskedDateCase {
    const char* Field;
    TDateTime Value;
    const char* Shown;
    int Rights; // Right presses from Home to the digit typed over
    const char* Digit;
    const char* Typed;
    TDateTime Stored;
};

std::vector<TMaskedDateCase> MaskedDateCases() {
    const TDateTime day = EncodeDate(2020, 3, 5), christmas = EncodeDate(2020, 12, 25);
    return {
        {"When", day + EncodeTime(22, 30, 0, 0), "03/05/2020 22:30", 3, "6", "03/06/2020 22:30",
         EncodeDate(2020, 3, 6) + EncodeTime(22, 30, 0, 0)},
        {"When", christmas, "12/25/2020 00:00", 3, "6", "12/26/2020 00:00", EncodeDate(2020, 12, 26)},
        {"At", EncodeTime(9, 5, 0, 0), "09:05", 3, "7", "09:07", EncodeTime(9, 7, 0, 0)},
        {"Day", day, "03/05/2020 __:__", 3, "6", "03/06/2020 __:__", EncodeDate(2020, 3, 6)},
    };
}
} // namespace

// A date and time, one at midnight, a time and a date under a mask with room for a time fill the
// mask's elements whatever the short formats write (M/d/yyyy, h:nn:ss AM/PM): no doubled
// separators, no blanks at midnight, the hour on the 24-hour clock. A digit typed over one of them
// is stored, in the data grid's cell and in the data-aware edit.
TEST_F(X11MaskedCells, DatesAndTimesFillTheMaskWhateverTheShortFormats) {
    const MonthFirstFormats formats;
    TMemTableEh* table = DatesUnderMasks(Form);
    const DbGridOnForm g = PlaceGridOver(Form, table, 400, 100);
    auto* edit = Create<TCustomDBEditEh>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 130, 200, 24);
    edit->SetDataSource(g.Source);
    auto* away = Create<TEdit>(Form);
    away->SetParent(Form);
    away->SetBounds(10, 170, 200, 24);
    for (const TMaskedDateCase& c : MaskedDateCases()) {
        for (bool inGrid : {true, false}) {
            SCOPED_TRACE(std::string(c.Field) + " " + c.Shown + (inGrid ? " in the grid" : " in the edit"));
            TField* f = table->FieldByName(QString::fromLatin1(c.Field));
            SetField(table, c.Field, c.Value);
            TCustomMaskEdit* e = nullptr;
            if (inGrid) {
                g.Grid->SetEditorMode(false);
                g.Grid->SetFocus();
                Settle();
                e = OpenTopRowEditor(g.Grid, f->Index());
            } else {
                edit->SetDataField(f->FieldName());
                Click(edit, {100, 12});
                e = WaitUntil([&] { return edit->Focused(); }) ? edit : nullptr;
            }
            ASSERT_TRUE(e);
            EXPECT_EQ(e->EditText().toStdString(), c.Shown);
            Key("Home");
            for (int i = 0; i < c.Rights; ++i)
                Key("Right");
            Type(QString::fromLatin1(c.Digit));
            EXPECT_EQ(e->EditText().toStdString(), c.Typed);
            Key(inGrid ? "Return" : "Tab");
            Settle();
            table->CheckBrowseMode();
            EXPECT_EQ(Stamp(f->AsDateTime()), Stamp(c.Stored));
        }
    }
}

// A date, a time or both written by code into a data-aware edit on a masked field, as a date or in
// the locale's own short form (3/5/2020), fills the mask, unfocused and focused, and is stored; a
// digit the user then types over it is stored too. The date-time edit takes the locale's form from
// code, and from a paste in place of its value, as well.
TEST_F(X11MaskedCells, DateWrittenByCodeFillsTheMask) {
    const MonthFirstFormats formats;
    TMemTableEh* table = DatesUnderMasks(Form);
    auto* source = Create<TDataSource>(Form);
    source->SetDataSet(table);
    auto* edit = Create<TCustomDBEditEh>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 200, 24);
    edit->SetDataSource(source);
    auto* away = Create<TEdit>(Form);
    away->SetParent(Form);
    away->SetBounds(10, 170, 200, 24);
    const TDateTime day = EncodeDate(2020, 3, 5);
    const struct {
        const char* Field;
        std::function<void()> Write;
        TDateTime Written;
        const char* Shown; // focused, with the digit after the third Right turned into Digit
        const char* Digit;
        TDateTime Corrected;
    } cases[] = {
        {"Plain", [&] { edit->SetText(QStringLiteral("3/5/2020")); }, day, "03/05/2020", "6",
         EncodeDate(2020, 3, 6)},
        {"Plain", [&] { edit->SetValue(VarFromDateTime(day)); }, day, "03/05/2020", "6",
         EncodeDate(2020, 3, 6)},
        {"Plain", [&] { edit->SetValue(Variant(QStringLiteral("3/5/2020"))); }, day, "03/05/2020", "6",
         EncodeDate(2020, 3, 6)},
        {"When", [&] { edit->SetText(QStringLiteral("3/5/2020 10:30 PM")); }, day + EncodeTime(22, 30, 0, 0),
         "03/05/2020 22:30", "6", EncodeDate(2020, 3, 6) + EncodeTime(22, 30, 0, 0)},
        {"When", [&] { edit->SetValue(VarFromDateTime(day)); }, day, "03/05/2020 00:00", "6",
         EncodeDate(2020, 3, 6)},
        {"At", [&] { edit->SetText(QStringLiteral("9:05")); }, EncodeTime(9, 5, 0, 0), "09:05", "7",
         EncodeTime(9, 7, 0, 0)},
        {"Day", [&] { edit->SetText(QStringLiteral("3/5/2020")); }, day, "03/05/2020 __:__", "6",
         EncodeDate(2020, 3, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Shown);
        TField* f = table->FieldByName(QString::fromLatin1(c.Field));
        SetField(table, c.Field, EncodeDate(1999, 1, 1));
        edit->SetDataField(f->FieldName());
        away->SetFocus();
        Settle();
        c.Write();
        table->CheckBrowseMode();
        EXPECT_EQ(Stamp(f->AsDateTime()), Stamp(c.Written));
        // Unfocused the edit shows the field's display text in the same places.
        EXPECT_EQ(edit->EditText().toStdString(), c.Shown);
        Click(edit, {100, 12});
        ASSERT_TRUE(WaitUntil([&] { return edit->Focused(); }));
        EXPECT_EQ(edit->EditText().toStdString(), c.Shown);
        Key("Home");
        for (int i = 0; i < 3; ++i)
            Key("Right");
        Type(QString::fromLatin1(c.Digit));
        Key("Tab");
        Settle();
        table->CheckBrowseMode();
        EXPECT_EQ(Stamp(f->AsDateTime()), Stamp(c.Corrected));
    }

    auto* dates = Create<TDBDateTimeEditEh>(Form);
    dates->SetParent(Form);
    dates->SetBounds(10, 50, 200, 24);
    dates->SetText(QStringLiteral("3/5/2020"));
    EXPECT_EQ(Stamp(VarToDateTime(dates->Value())), Stamp(day));
    dates->SetKind(dtkTimeEh);
    dates->SetText(QStringLiteral("9:05 PM"));
    EXPECT_EQ(Stamp(VarToDateTime(dates->Value())), Stamp(day + EncodeTime(21, 5, 0, 0)));
    Click(dates, {20, 12});
    ASSERT_TRUE(WaitUntil([&] { return dates->Focused(); }));
    EXPECT_EQ(dates->EditText().toStdString(), "21:05:00");
    // A time pasted in place of it is read the same way, its PM kept.
    Key("ctrl+a");
    Clipboard()->SetAsText(QStringLiteral("10:30 PM"));
    Key("ctrl+v");
    EXPECT_EQ(dates->EditText().toStdString(), "22:30:00");
}

// The mask is one more rule on the edit's own keys, in every masked editor: Ctrl+Z undoes the run
// of digits typed (a second Ctrl+Z brings them back, Alt+Backspace undoes too, and once the record
// is loaded anew there is nothing left to undo), Shift+Delete cuts what Ctrl+A selected to the
// clipboard and leaves the mask's literals (in a password edit it does nothing), and Ctrl+Delete,
// which deletes no word, changes nothing and leaves the record out of edit.
TEST_F(X11MaskedCells, MaskIsOneMoreRuleOnTheEditsKeys) {
    const MonthFirstFormats formats;
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    table->CreateDataSet();
    TField* code = table->FieldByName(QStringLiteral("Code"));
    code->SetEditMask(QStringLiteral("99-99;1;_"));
    table->AppendRecord({Variant(QStringLiteral("12-34")), VarFromDateTime(EncodeDate(2020, 3, 5))});
    auto* source = Create<TDataSource>(Form);
    source->SetDataSet(table);
    const auto resetRecord = [&] {
        table->Cancel();
        table->Edit();
        code->SetAsString(QStringLiteral("12-34"));
        table->FieldByName(QStringLiteral("Day"))->SetAsDateTime(EncodeDate(2020, 3, 5));
        table->Post();
    };
    const auto focused = [](TWinControl* c) -> TCustomMaskEdit* {
        c->SetFocus();
        Settle();
        return dynamic_cast<TCustomMaskEdit*>(c);
    };
    const auto openCell = [](TCustomGridEh* g) -> TCustomMaskEdit* {
        g->SetEditorMode(false);
        g->SetFocus();
        Settle();
        Key("F2");
        return WaitUntil([&] { return Shown(g); }) ? g->InplaceEditor() : nullptr;
    };
    auto* plain = Create<TMaskEdit>(Form);
    auto* secret = Create<TMaskEdit>(Form);
    secret->SetPasswordChar(QLatin1Char('*'));
    for (TMaskEdit* m : {plain, secret})
        m->SetEditMask(QStringLiteral("99-99;1;_"));
    auto* bound = Create<TCustomDBEditEh>(Form);
    bound->SetDataSource(source);
    bound->SetDataField(QStringLiteral("Code"));
    auto* dates = Create<TDBDateTimeEditEh>(Form);
    dates->SetDataSource(source);
    dates->SetDataField(QStringLiteral("Day"));
    auto* base = Create<TMaskedGrid>(Form);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    base->Mask = QStringLiteral("99-99;1;_");
    base->SetRow(1);
    auto* dbGrid = Create<TDBGridEh>(Form);
    dbGrid->SetDataSource(source);
    const struct {
        const char* Name;
        TWinControl* Control;
        std::function<TCustomMaskEdit*()> Open; // the value set, the editor focused
        const char* Shown;
        const char* Digits;
        const char* Typed;
        const char* Cut; // nullptr: the cut key leaves the text and the clipboard
        bool Bound;
    } editors[] = {
        {"masked edit", plain,
         [&] {
             plain->SetText(QStringLiteral("12-34"));
             return focused(plain);
         },
         "12-34", "98", "98-34", "__-__", false},
        {"masked password edit", secret,
         [&] {
             secret->SetText(QStringLiteral("12-34"));
             return focused(secret);
         },
         "12-34", "98", "98-34", nullptr, false},
        {"data-aware edit", bound,
         [&] {
             resetRecord();
             return focused(bound);
         },
         "12-34", "98", "98-34", "__-__", true},
        {"date-time edit", dates,
         [&] {
             resetRecord();
             return focused(dates);
         },
         "03/05/2020", "11", "11/05/2020", "  /  /    ", true},
        {"base grid", base,
         [&] {
             base->Cells[{1, 1}] = QStringLiteral("12-34");
             return openCell(base);
         },
         "12-34", "98", "98-34", "__-__", false},
        {"data grid", dbGrid,
         [&] {
             resetRecord();
             dbGrid->SetSelectedIndex(0);
             return openCell(dbGrid);
         },
         "12-34", "98", "98-34", "__-__", true},
    };
    for (const auto& ed : editors) {
        SCOPED_TRACE(ed.Name);
        for (int i = 0; i < Form->ControlCount(); ++i)
            Form->Controls(i)->SetVisible(false);
        ed.Control->SetParent(Form);
        ed.Control->SetBounds(10, 10, 300, 120);
        if (dynamic_cast<TCustomEdit*>(ed.Control)) ed.Control->SetHeight(24);
        ed.Control->SetVisible(true);
        const bool grid = dynamic_cast<TCustomGridEh*>(ed.Control) != nullptr;

        TCustomMaskEdit* e = ed.Open();
        ASSERT_TRUE(e);
        ASSERT_EQ(e->EditText().toStdString(), ed.Shown);
        Key("Home");
        Type(QString::fromLatin1(ed.Digits));
        EXPECT_EQ(e->EditText().toStdString(), ed.Typed);
        Key("ctrl+z");
        EXPECT_EQ(e->EditText().toStdString(), ed.Shown);
        Key("ctrl+z");
        EXPECT_EQ(e->EditText().toStdString(), ed.Typed);
        Key("alt+BackSpace");
        EXPECT_EQ(e->EditText().toStdString(), ed.Shown);
        if (ed.Bound) {
            // The record loaded anew: nothing of the edits before is left for Ctrl+Z to bring back.
            e = ed.Open();
            ASSERT_TRUE(e);
            Key("ctrl+z");
            EXPECT_EQ(e->EditText().toStdString(), ed.Shown);
            EXPECT_EQ(table->State(), dsBrowse);
        }

        e = ed.Open();
        ASSERT_TRUE(e);
        Clipboard()->SetAsText(QStringLiteral("zz"));
        Key("ctrl+a");
        Key("shift+Delete");
        EXPECT_EQ(e->EditText().toStdString(), ed.Cut ? ed.Cut : ed.Shown);
        EXPECT_EQ(Clipboard()->AsText().toStdString(), ed.Cut ? ed.Shown : "zz");

        // Ctrl+Delete in a grid is the grid's own key.
        if (grid) continue;
        e = ed.Open();
        ASSERT_TRUE(e);
        Key("Home");
        Key("ctrl+Delete");
        EXPECT_EQ(e->EditText().toStdString(), ed.Shown);
        if (ed.Bound) {
            EXPECT_EQ(table->State(), dsBrowse);
        }
    }
}

// A date typed or pasted as the locale writes it (3/5/2020 10:30, 9:05) fills the mask's elements:
// a separator typed where an element is left short completes it with zeros before, the one the
// caret has just passed is taken as that one, and a whole date pasted in place of the value (with
// its AM/PM) is read as the field reads its text. In the data grid's cell and in the data-aware edit.
TEST_F(X11MaskedCells, DateTypedOrPastedAsTheLocaleWritesIt) {
    const MonthFirstFormats formats;
    TMemTableEh* table = DatesUnderMasks(Form);
    const DbGridOnForm g = PlaceGridOver(Form, table, 400, 100);
    auto* edit = Create<TCustomDBEditEh>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 130, 200, 24);
    edit->SetDataSource(g.Source);
    auto* away = Create<TEdit>(Form);
    away->SetParent(Form);
    away->SetBounds(10, 170, 200, 24);
    const struct {
        const char* Field;
        const char* Text;
        bool Paste;
        const char* Shown;
        TDateTime Stored;
    } cases[] = {
        {"When", "3/5/2020 10:30", false, "03/05/2020 10:30",
         EncodeDate(2020, 3, 5) + EncodeTime(10, 30, 0, 0)},
        {"When", "12/25/2020 10:30 PM", true, "12/25/2020 22:30",
         EncodeDate(2020, 12, 25) + EncodeTime(22, 30, 0, 0)},
        {"At", "9:05", false, "09:05", EncodeTime(9, 5, 0, 0)},
        {"At", "9:05 PM", true, "21:05", EncodeTime(21, 5, 0, 0)},
        {"Plain", "3/5/20", false, "03/05/20__", EncodeDate(2020, 3, 5)},
        {"Plain", "3/5/2020", true, "03/05/2020", EncodeDate(2020, 3, 5)},
    };
    for (const auto& c : cases) {
        for (bool inGrid : {true, false}) {
            SCOPED_TRACE(std::string(c.Field) + " " + c.Text + (inGrid ? " in the grid" : " in the edit"));
            TField* f = table->FieldByName(QString::fromLatin1(c.Field));
            SetField(table, c.Field, EncodeDate(1999, 1, 1) + EncodeTime(1, 2, 0, 0));
            TCustomMaskEdit* e = nullptr;
            if (inGrid) {
                g.Grid->SetEditorMode(false);
                g.Grid->SetFocus();
                Settle();
                e = OpenTopRowEditor(g.Grid, f->Index());
            } else {
                edit->SetDataField(f->FieldName());
                Click(edit, {100, 12});
                e = WaitUntil([&] { return edit->Focused(); }) ? edit : nullptr;
            }
            ASSERT_TRUE(e);
            Key("ctrl+a");
            if (c.Paste) {
                Clipboard()->SetAsText(QString::fromLatin1(c.Text));
                Key("ctrl+v");
            } else {
                Key("Delete");
                Key("Home");
                Type(QString::fromLatin1(c.Text));
            }
            EXPECT_EQ(e->EditText().toStdString(), c.Shown);
            Key(inGrid ? "Return" : "Tab");
            Settle();
            table->CheckBrowseMode();
            EXPECT_EQ(Stamp(f->AsDateTime()), Stamp(c.Stored));
        }
    }
}
