// The data grid's filter row and search panel under real X input: typed conditions with quoted
// values, the filter cell's list, the cell editor after filter editing, and a search in a
// row-select grid wider than its window.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QImage>
#include <QWidget>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTimer>

#include <functional>
#include <initializer_list>

using namespace xinput;

namespace {

QPoint Middle(const TRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

// A data grid with a filter row over 30 records: ID, Name ("Name n", record 5 "Smith, John",
// record 6 "a(b"), Qty (n mod 7); the grid's conditions filter the table.
class X11DbGridFilter : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 30, [](int i) {
            return i == 5   ? QStringLiteral("Smith, John")
                   : i == 6 ? QStringLiteral("a(b")
                            : QStringLiteral("Name %1").arg(i);
        });
        Table = g.Table;
        Grid = g.Grid;
        Grid->STFilter()->SetVisible(true);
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
    TRect FilterCell(int Column) {
        return Grid->CellRect(Column + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    }
    QPoint Cell(int Column, int DataRow) { return ShownCell(Grid, Column, DataRow); }
    int Visible() {
        int n = 0;
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            ++n;
        Table->First();
        Table->EnableControls();
        return n;
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    // Qty's filter shows, for each key from 0 on, the city name Names gives it.
    TSTColumnFilterEh* QtyFilterListingCities(std::initializer_list<const char*> Names) {
        auto* cities = Create<TMemTableEh>(Form);
        cities->FieldDefs()->Add(QStringLiteral("Code"), ftInteger);
        cities->FieldDefs()->Add(QStringLiteral("Title"), ftString, 20);
        cities->CreateDataSet();
        int key = 0;
        for (const char* name : Names)
            cities->AppendRecord({Variant(key++), Variant(QString::fromLatin1(name))});
        auto* source = new TDataSource(Form);
        source->SetDataSet(cities);
        TSTColumnFilterEh* filter = Grid->Columns()->Columns(2)->STFilter();
        filter->SetKeyField(QStringLiteral("Code"));
        filter->SetListField(QStringLiteral("Title"));
        filter->SetListSource(source);
        return filter;
    }
    // Sets Qty's condition by code to the one operator on Key, and applies it.
    void SetQtyCondition(TSTColumnFilterEh* Filter, TSTFilterOperatorEh Operator, int Key) {
        TSTFilterExpressionEh e = Filter->Expression();
        e.ExpressionType = botNumber;
        e.Operator1 = Operator;
        e.Operand1 = Variant(Key);
        Filter->SetExpression(e);
        Grid->ApplyFilter();
    }
    // After the user left Qty's filter cell: its condition "= Key" still reads Shown and, applied
    // again, shows Qty's four records from FirstId on. Then the cell is closed for the next case.
    void ExpectQtyConditionKeptThenClose(TSTColumnFilterEh* Filter, const String& Shown, int Key,
                                         int FirstId) {
        EXPECT_EQ(Filter->ExpressionStr(), Shown);
        EXPECT_EQ(Filter->GetOperand1().AsInteger(), Key);
        Grid->ApplyFilter();
        EXPECT_EQ(Visible(), 4);
        EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), FirstId);
        Grid->StopFilterEdit();
        Grid->SetFocus();
        Settle();
    }
};
using X11DbGridFilterWm = UnderWindowManager<X11DbGridFilter>;

} // namespace

// Values typed with a comma or a parenthesis inside quotes stay one value each.
TEST_F(X11DbGridFilter, TypedQuotedValuesFilterAsOneValueEach) {
    Click(Grid, Middle(FilterCell(1)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    Type(QStringLiteral("in ('Smith, John','a(b')"));
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 2);
    Key("ctrl+a");
    Type(QStringLiteral("= 'Smith, John'"));
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 1);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 5);
}

// A Boolean column whose bare values begin a pattern: the condition as the cell shows it once
// set again (as a restored layout sets it), typed again, is the same condition.
TEST_F(X11DbGridFilter, ABooleanPatternShownAndTypedAgainStaysTheSame) {
    auto* flags = Create<TMemTableEh>(Form);
    flags->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    flags->FieldDefs()->Add(QStringLiteral("Flag"), ftBoolean);
    flags->CreateDataSet();
    for (int i = 1; i <= 6; ++i)
        flags->AppendRecord({Variant(i), Variant(i % 3 == 0)});
    flags->First();
    Table = flags;
    Grid->DataSource()->SetDataSet(flags);
    const auto own = std::make_unique<TDBGridEhCenter>();
    own->STFilterDefaultBooleanOperator = fdoBeginsWith;
    Grid->SetCenter(own.get());
    Settle();
    TSTColumnFilterEh* filter = Grid->Columns()->Columns(1)->STFilter();
    Click(Grid, Middle(FilterCell(1)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    Type(QStringLiteral("T")); // the cell completes it from its list
    Key("Return");
    ASSERT_EQ(filter->Expression().Operator1, foLike);
    const String pattern = VarToStr(filter->Expression().Operand1);
    EXPECT_EQ(pattern, QStringLiteral("True%"));
    const int records = Table->RecordCount();
    filter->SetExpression(filter->Expression());
    const String shown = filter->ExpressionStr();
    for (int round = 0; round < 2; ++round) {
        Key("ctrl+a");
        Type(shown);
        Key("Return");
        EXPECT_EQ(filter->Expression().Operator1, foLike);
        EXPECT_EQ(VarToStr(filter->Expression().Operand1), pattern) << shown.toStdString();
        EXPECT_EQ(filter->ExpressionAsText(), shown);
        EXPECT_EQ(Table->RecordCount(), records);
    }
    Grid->SetCenter(nullptr);
}

// The filter cell's list: a value is checked with the mouse; back in the data with the mouse,
// the condition stays and the cell editor that the options keep shown comes back.
TEST_F(X11DbGridFilter, ListValueCheckedWithTheMouseThenTheCellEditorReturns) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    Settle();
    Click(Grid, Middle(FilterCell(2)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    ASSERT_TRUE(edit);
    EXPECT_FALSE(EditorShown()) << "the cell editor steps aside for the filter editor";
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
    TPopupListboxEh* list = edit->PopupListbox();
    const int three = edit->Items()->IndexOf(QStringLiteral("3"));
    ASSERT_GE(three, 0);
    Click(list, ListItemPoint(list, three, true));
    ASSERT_TRUE(WaitUntil([&] {
        return Grid->Columns()->Columns(2)->STFilter()->ExpressionStr() == QStringLiteral("='3'");
    })) << Grid->Columns()->Columns(2)->STFilter()->ExpressionStr().toStdString();
    Click(Grid, Cell(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->FilterEditMode(); }));
    EXPECT_TRUE(WaitUntil([&] { return EditorShown(); }));
    EXPECT_EQ(Grid->Columns()->Columns(2)->STFilter()->ExpressionStr(), QStringLiteral("='3'"));
}

// Typing into the search panel of a row-select grid wider than its window brings the column of
// each hit into view.
TEST_F(X11DbGridFilter, RowSelectSearchBringsTheFoundColumnIntoView) {
    Grid->STFilter()->SetVisible(false);
    Grid->Columns()->Clear();
    for (int i = 0; i < 8; ++i) {
        TColumnEh* c = Grid->Columns()->Add();
        c->SetFieldName(i == 6 ? QStringLiteral("Name") : QStringLiteral("ID"));
        c->SetWidth(150);
    }
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgRowSelect});
    Grid->SearchPanel()->SetEnabled(true);
    Settle();
    const auto inView = [this](int Index) {
        const int col = Index + Grid->IndicatorOffset();
        return col >= Grid->LeftCol() && col < Grid->LeftCol() + Grid->VisibleColCount();
    };
    ASSERT_FALSE(inView(6));
    TNavFindEditEh* box = Grid->SearchPanelControl()->FindEditor();
    Click(box, {box->Width() / 2, box->Height() / 2});
    Type(QStringLiteral("Smith"));
    ASSERT_TRUE(WaitUntil([&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == 5; }));
    EXPECT_EQ(Grid->SearchPanel()->FoundColumnIndex(), 6);
    EXPECT_TRUE(WaitUntil([&] { return inView(6); })) << "left column " << Grid->LeftCol();
}

// The filter cell's list with the keyboard: Enter on a value closes the list choosing only that
// value, without applying it; Enter in the closed editor applies it. Ctrl+Space on a command
// row runs it: "(Очистить фильтр)" clears and applies at once.
TEST_F(X11DbGridFilter, ListValuePickedWithKeysAppliesOnTheNextEnter) {
    Click(Grid, Middle(FilterCell(2)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    TSTColumnFilterEh* filter = Grid->Columns()->Columns(2)->STFilter();
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
    TPopupListboxEh* list = edit->PopupListbox();
    const int three = edit->Items()->IndexOf(QStringLiteral("3"));
    ASSERT_GE(three, 0);
    for (int i = 0; i < edit->Items()->Count() && list->ItemIndex() != three; ++i)
        Key("Down");
    ASSERT_EQ(list->ItemIndex(), three);
    Key("Return");
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("='3'"));
    EXPECT_EQ(Table->RecordCount(), 30) << "chosen, not applied yet";
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 4) << "records 3, 10, 17 and 24";
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
    const int clear = edit->Items()->IndexOf(QStringLiteral("(Очистить фильтр)"));
    ASSERT_GE(clear, 0);
    for (int i = 0; i < edit->Items()->Count() && list->ItemIndex() != clear; ++i)
        Key(list->ItemIndex() > clear ? "Up" : "Down");
    ASSERT_EQ(list->ItemIndex(), clear);
    Key("ctrl+space");
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_TRUE(filter->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 30);
}

// A condition typed into the filter cell of a currency column, or a value ticked in its list,
// finds the records holding values that are no binary fraction, with a point and with a decimal
// comma; a number past the double range is refused, naming it, and the filter in force stays.
TEST_F(X11DbGridFilter, CurrencyValuesAreFoundByTypedAndTickedConditions) {
    const TFormatSettings saved = FormatSettings();
    const auto restore = qScopeGuard([&] { SetFormatSettings(saved); });
    SetFormatSettings(TFormatSettings::Invariant());
    auto* prices = Create<TMemTableEh>(Form);
    prices->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    prices->FieldDefs()->Add(QStringLiteral("Price"), ftBCD, 4);
    prices->CreateDataSet();
    // The last one has more digits than a double keeps: only the exact Currency finds it.
    const Int64 scaled[] = {11000, 23456, 10000001, 15000, 11000, 123456789012345678};
    for (int i = 0; i < 6; ++i)
        prices->AppendRecord({Variant(i + 1), Variant(Currency::FromScaled(scaled[i]))});
    prices->First();
    Table = prices;
    Grid->Columns()->Clear();
    Grid->DataSource()->SetDataSet(prices);
    Grid->Columns()->Add()->SetFieldName(QStringLiteral("ID"));
    Grid->Columns()->Add()->SetFieldName(QStringLiteral("Price"));
    Settle();
    std::vector<String> errors;
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
    const auto noErrors = qScopeGuard([] { Application->OnException = TExceptionEvent(); });

    Click(Grid, Middle(FilterCell(1)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    const struct {
        const char* Text;
        int Records;
    } typed[] = {{"=1.1", 2}, {"=2.3456", 1}, {"=1000.0001", 1}, {"=12345678901234.5678", 1}, {">1.1", 4}};
    for (const auto& t : typed) {
        Key("ctrl+a");
        Type(QString::fromLatin1(t.Text));
        Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return Visible() == t.Records; })) << t.Text << ": " << Visible();
    }
    // Past the double range: refused with the number, nothing applied, and the next condition
    // works again.
    Key("ctrl+a");
    Type(QStringLiteral("=1e400"));
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_TRUE(errors.front().contains(QStringLiteral("1e400"))) << errors.front().toStdString();
    EXPECT_EQ(Visible(), 4);
    EXPECT_EQ(errors.size(), 1u);
    // No text on the way to the refused one (=1e40) stays the column's condition: it is still
    // the one applied, while the cell keeps the user's text to correct; applied again, it is
    // refused again.
    TSTColumnFilterEh* price = Grid->Columns()->Columns(1)->STFilter();
    EXPECT_EQ(price->ExpressionStr(), QStringLiteral(">1.1"));
    EXPECT_EQ(price->Expression().Operator1, foGreaterThan);
    EXPECT_EQ(VarToStr(price->Expression().Operand1), QStringLiteral("1.1"));
    EXPECT_EQ(Grid->FilterEdit()->Text(), QStringLiteral("=1e400"));
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(price->ExpressionStr(), QStringLiteral(">1.1"));
    EXPECT_EQ(Visible(), 4);
    // A condition handed on to the column unapplied is the one a refused text leaves: the cell
    // is left by Tab and entered again.
    Key("ctrl+a");
    Type(QStringLiteral("<2"));
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterCol() != 1; }));
    EXPECT_EQ(price->ExpressionStr(), QStringLiteral("<2"));
    Key("shift+Tab");
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterCol() == 1; }));
    Key("ctrl+a");
    Type(QStringLiteral("=2e400"));
    EXPECT_EQ(price->ExpressionStr(), QStringLiteral("<2"));
    EXPECT_EQ(Visible(), 4) << "nothing applied";
    errors.clear();
    Key("ctrl+a");
    Type(QStringLiteral("=1.5"));
    Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return Visible() == 1; })) << Visible();
    EXPECT_TRUE(errors.empty());

    // A decimal comma: typed, then ticked in the cell's list.
    TFormatSettings comma = TFormatSettings::Invariant();
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u' ';
    SetFormatSettings(comma);
    Key("ctrl+a");
    Type(QStringLiteral("=1,1"));
    Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return Visible() == 2; })) << Visible();
    const struct {
        const char* Item;
        int Id;
    } ticked[] = {{"1000,0001", 3}, {"12345678901234,5678", 6}};
    for (const auto& t : ticked) {
        SCOPED_TRACE(t.Item);
        const String text = QString::fromUtf8(t.Item);
        Key("ctrl+a");
        Key("Delete");
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return Visible() == 6; }));
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        ASSERT_TRUE(edit);
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
        TPopupListboxEh* list = edit->PopupListbox();
        const int item = edit->Items()->IndexOf(text);
        ASSERT_GE(item, 0);
        Click(list, ListItemPoint(list, item, true));
        ASSERT_TRUE(WaitUntil([&] { return price->ExpressionStr() == u"='" + text + u"'"; }))
            << price->ExpressionStr().toStdString();
        Click(list, ListItemPoint(list, edit->Items()->IndexOf(QStringLiteral("(Применить фильтр)")), false));
        EXPECT_TRUE(WaitUntil([&] { return Visible() == 1; })) << Visible();
        EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), t.Id);
        EXPECT_TRUE(errors.empty());
        ASSERT_TRUE(WaitUntil([&] { return !edit->ListVisible(); }));
        Click(Grid, Middle(FilterCell(1)));
        ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    }
}

// One item of the filter cell's list stands for every value shown as its text: ticking it
// keeps them all, doubles that print alike and date-times a few milliseconds apart.
TEST_F(X11DbGridFilter, ATickedListItemKeepsEveryRecordShownAsIt) {
    const TFormatSettings saved = FormatSettings();
    const auto restore = qScopeGuard([&] { SetFormatSettings(saved); });
    SetFormatSettings(TFormatSettings::Invariant());
    auto* values = Create<TMemTableEh>(Form);
    values->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    values->FieldDefs()->Add(QStringLiteral("X"), ftFloat);
    values->FieldDefs()->Add(QStringLiteral("At"), ftDateTime);
    values->CreateDataSet();
    const TDateTime at = EncodeDate(2026, 12, 15) + EncodeTime(10, 20, 30, 0);
    const double ms = 1.0 / 86400000.0;
    values->AppendRecord({Variant(1), Variant(0.1 + 0.2), Variant::FromDate(at + 5 * ms)});
    values->AppendRecord({Variant(2), Variant(0.3), Variant::FromDate(at)});
    values->AppendRecord({Variant(3), Variant(0.5), Variant::FromDate(at + 1000 * ms)});
    values->First();
    Table = values;
    Grid->Columns()->Clear();
    Grid->DataSource()->SetDataSet(values);
    for (const char* f : {"ID", "X", "At"})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    Settle();
    for (const int column : {1, 2}) {
        SCOPED_TRACE(column);
        Grid->ClearFilter();
        Grid->ApplyFilter();
        Click(Grid, Middle(FilterCell(column)));
        ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode() && Grid->FilterEdit(); }));
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
        TPopupListboxEh* list = edit->PopupListbox();
        const String shown = column == 1 ? QStringLiteral("0.3") : DateTimeToStr(at);
        const int item = edit->Items()->IndexOf(shown);
        ASSERT_GE(item, 0);
        int alike = 0;
        for (int i = 0; i < edit->Items()->Count(); ++i)
            alike += edit->Items()->Strings(i) == shown;
        EXPECT_EQ(alike, 1) << "one item for the values shown alike";
        Click(list, ListItemPoint(list, item, true));
        TSTColumnFilterEh* filter = Grid->Columns()->Columns(column)->STFilter();
        ASSERT_TRUE(WaitUntil([&] { return !filter->ExpressionStr().isEmpty(); }));
        Click(list, ListItemPoint(list, edit->Items()->IndexOf(QStringLiteral("(Применить фильтр)")), false));
        EXPECT_TRUE(WaitUntil([&] { return Visible() == 2; })) << Visible() << " "
                                                                 << filter->ExpressionStr().toStdString();
        Click(Grid, Cell(0, 0));
        ASSERT_TRUE(WaitUntil([&] { return !Grid->FilterEditMode(); }));
        EXPECT_EQ(Visible(), 2) << "the condition kept after the cell was left";
    }
}

// The click that opens a filter cell's editor and a quick second click on the same spot, now in
// the editor, make a double click of the editor: the grid pairs them by the press it remembers,
// also when the pointer strayed in between (Qt then no longer pairs the two presses itself).
TEST_F(X11DbGridFilter, QuickSecondClickOnAFilterCellIsADoubleClick) {
    Click(Grid, Middle(FilterCell(1)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    Click(Grid, Cell(1, 2));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->FilterEditMode(); }));
    int doubleClicks = 0;
    Grid->FilterEdit()->OnDblClick = TNotifyEvent::Callable([&](TObject*) { ++doubleClicks; });
    // A loaded machine must not take the two presses apart.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(3000);
    const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
    DoubleClickWithStray(Grid, Middle(FilterCell(2)), QPoint(12, 0));
    Settle();
    ASSERT_TRUE(Grid->FilterEditMode());
    EXPECT_EQ(Grid->FilterCol(), 2);
    EXPECT_EQ(doubleClicks, 1);
}

// Ctrl+Space is one key whatever character the keyboard gives it: with a keyboard whose
// Ctrl+Space gives the space itself, it still runs the filter list's command row.
TEST_F(X11DbGridFilter, CtrlSpaceRunsTheListsCommandRowWhateverItsCharacter) {
    const CtrlSpaceCharacter keyboard(true);
    ASSERT_TRUE(keyboard.Ready());
    Click(Grid, Middle(FilterCell(2)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    Type(QStringLiteral("3"));
    Key("Return");
    ASSERT_EQ(Table->RecordCount(), 4);
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return edit->ListVisible(); }));
    TPopupListboxEh* list = edit->PopupListbox();
    const int clear = edit->Items()->IndexOf(QStringLiteral("(Очистить фильтр)"));
    ASSERT_GE(clear, 0);
    for (int i = 0; i < edit->Items()->Count() && list->ItemIndex() != clear; ++i)
        Key(list->ItemIndex() > clear ? "Up" : "Down");
    ASSERT_EQ(list->ItemIndex(), clear);
    Key("ctrl+space");
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_TRUE(Grid->Columns()->Columns(2)->STFilter()->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 30);
}

// The in-title filter list takes the keys a list takes: Home, End, Down, Up and the page keys move
// through its rows, Space checks the data row reached, Enter runs the command row reached.
TEST_F(X11DbGridFilter, InTitleListMovesWithTheArrowKeys) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->SetCol(Grid->IndicatorOffset() + 2);
    // The pointer away from where the list opens: a row under it would be chosen.
    MoveTo(Form, {4, Form->ClientHeight() - 4});
    Settle();
    Key("ctrl+t");
    ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    TSTColumnFilterEh* filter = Grid->Columns()->Columns(2)->STFilter();
    const int three = list->Items()->IndexOf(QStringLiteral("3"));
    ASSERT_GE(three, 1);
    Key("End");
    EXPECT_EQ(list->ItemIndex(), list->Items()->Count() - 1);
    Key("Home");
    EXPECT_EQ(list->ItemIndex(), 0);
    for (int i = 0; i < three + 1; ++i)
        Key("Down");
    Key("Up");
    ASSERT_EQ(list->ItemIndex(), three);
    Key("space");
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("='3'"));
    Key("Down");
    Key("space");
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("in ('3','4')"));
    EXPECT_TRUE(Grid->InTitleFilterListboxVisible());
    Key("Escape");
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
    Grid->ApplyFilter();
    EXPECT_EQ(Table->RecordCount(), 8) << "records 3, 4, 10, 11, 17, 18, 24 and 25";
    // Enter on a value chooses that value alone.
    Key("ctrl+t");
    ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
    Key("Home");
    for (int i = 0; i < three + 2; ++i)
        Key("Down");
    Key("Return");
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("='5'"));
    // Again, to the clear command with the keys.
    Key("ctrl+t");
    ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
    const int clear = list->Items()->IndexOf(QStringLiteral("(Очистить фильтр)"));
    ASSERT_GE(clear, 0);
    Key("End");
    for (int i = 0; i < list->Items()->Count() && list->ItemIndex() != clear; ++i)
        Key("Up");
    ASSERT_EQ(list->ItemIndex(), clear);
    Key("Return");
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
    EXPECT_TRUE(filter->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 30);

    // The page keys over the names, more rows than the list shows: a page down and back, the row
    // reached always in view.
    Grid->SetCol(Grid->IndicatorOffset() + 1);
    Key("ctrl+t");
    ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
    ASSERT_GT(list->Items()->Count(), 2 * list->RowCount());
    const auto inView = [&] {
        return list->ItemIndex() >= list->TopIndex() &&
               list->ItemIndex() < list->TopIndex() + list->RowCount();
    };
    Key("Home");
    Key("Next");
    const int page = list->ItemIndex();
    EXPECT_GT(page, 1);
    EXPECT_TRUE(inView());
    Key("Next");
    EXPECT_GT(list->ItemIndex(), page);
    EXPECT_TRUE(inView());
    Key("Prior");
    Key("Prior");
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(inView());
    Key("Escape");
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
}

// A column whose filter takes its display values from a list of cities: a condition set by code
// on the key shows as the city's name, and that text applied again from the filter cell, or typed
// anew, is the same condition.
TEST_F(X11DbGridFilter, LookupConditionSetByCodeShowsItsDisplayValue) {
    TSTColumnFilterEh* filter =
        QtyFilterListingCities({"Moscow", "Omsk", "Kazan", "Tver", "Ufa", "Perm", "Orel"});
    SetQtyCondition(filter, foNotEqual, 2);
    ASSERT_EQ(Table->RecordCount(), 25) << "all but records 2, 9, 16, 23 and 30";
    const String shown = filter->ExpressionStr();
    EXPECT_TRUE(shown.contains(QStringLiteral("Kazan"))) << shown.toStdString();
    Click(Grid, Middle(FilterCell(2)));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
    EXPECT_EQ(Grid->FilterEdit()->Text(), shown);
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 25);
    EXPECT_EQ(filter->GetOperand1().AsInteger(), 2);
    Key("ctrl+a");
    Type(shown);
    Key("Return");
    EXPECT_EQ(filter->ExpressionStr(), shown);
    EXPECT_EQ(Table->RecordCount(), 25);
}

// A condition set by code on a key the list lacks (shown as the key itself) or on a key whose
// city name another key shares stays on that key when the user only visits its filter cell and
// leaves it by a click elsewhere, by Tab or by Esc.
TEST_F(X11DbGridFilter, VisitingALookupFilterCellKeepsTheConditionsKey) {
    // Keys 0 to 5; 3 and 4 share a name; 6 is missing.
    TSTColumnFilterEh* filter = QtyFilterListingCities({"Moscow", "Omsk", "Kazan", "Tver", "Tver", "Perm"});
    const struct {
        int Key;
        const char* Shown;
        int FirstId; // Qty is the record's number mod 7: four records each
    } conditions[] = {{6, "6", 6}, {4, "Tver", 4}};
    const char* exits[] = {"click", "Tab", "Escape"};
    for (const auto& c : conditions)
        for (const char* exit : exits) {
            SCOPED_TRACE(std::string(c.Shown) + ", left by " + exit);
            SetQtyCondition(filter, foEqual, c.Key);
            ASSERT_EQ(Visible(), 4);
            const String shown = filter->ExpressionStr();
            ASSERT_TRUE(shown.contains(QString::fromLatin1(c.Shown))) << shown.toStdString();
            Click(Grid, Middle(FilterCell(2)));
            ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
            ASSERT_EQ(Grid->FilterEdit()->Text(), shown);
            if (std::string(exit) == "click")
                Click(Grid, Cell(1, 0));
            else
                Key(exit);
            Settle();
            ExpectQtyConditionKeptThenClose(filter, shown, c.Key, c.FirstId);
        }
}

// A condition set by code on a key the list lacks, or on a key whose city name another key
// shares, is kept when the user edits the cell's text and types it back to what it showed, and
// leaves by Enter or Tab: the text is the condition's own, not a name to look up again.
TEST_F(X11DbGridFilter, LookupFilterTextTypedBackKeepsTheConditionsKey) {
    TSTColumnFilterEh* filter = QtyFilterListingCities({"Moscow", "Omsk", "Kazan", "Tver", "Tver", "Perm"});
    const struct {
        const char* Edit;
        std::function<void(const String& Shown)> Run;
    } edits[] = {
        {"last character typed again",
         [](const String& Shown) {
             Key("End");
             Key("BackSpace");
             Type(Shown.right(1));
         }},
        {"another city, then the text again",
         [](const String& Shown) {
             Key("ctrl+a");
             Type(QStringLiteral("Omsk"));
             Key("ctrl+a");
             Type(Shown);
         }},
    };
    for (const int key : {6, 4})
        for (const auto& edit : edits)
            for (const char* exit : {"Return", "Tab"}) {
                SCOPED_TRACE(std::to_string(key) + ", " + edit.Edit + ", left by " + exit);
                SetQtyCondition(filter, foEqual, key);
                ASSERT_EQ(Visible(), 4);
                const String shown = filter->ExpressionStr();
                Click(Grid, Middle(FilterCell(2)));
                ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
                ASSERT_EQ(Grid->FilterEdit()->Text(), shown);
                edit.Run(shown);
                ASSERT_EQ(Grid->FilterEdit()->Text(), shown);
                Key(exit);
                Settle();
                ExpectQtyConditionKeptThenClose(filter, shown, key, key);
            }
}

// The user types a condition into Name's filter cell; half-way the program moves a column across
// it, or Name itself; the user types the rest and presses Enter. The condition is Name's and no
// other column gets one, whether the columns are stored or generated from the fields.
TEST_F(X11DbGridFilter, FilterCellKeepsItsColumnWhenTheProgramMovesColumns) {
    const auto column = [this](const char* Field) -> TColumnEh* {
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            if (Grid->Columns()->Columns(i)->FieldName() == QLatin1String(Field)) return Grid->Columns()->Columns(i);
        return nullptr;
    };
    const struct {
        const char* What;
        const char* Field;
        int To;
    } moves[] = {{"ID moved last", "ID", 2}, {"Name moved first", "Name", 0}, {"Qty moved first", "Qty", 0}};
    for (const bool stored : {true, false})
        for (const auto& m : moves) {
            SCOPED_TRACE(std::string(stored ? "stored" : "generated") + ", " + m.What);
            Grid->Columns()->SetState(csDefault);
            for (const char* f : {"ID", "Name", "Qty"})
                Table->FieldByName(QString::fromLatin1(f))->SetIndex(f[0] == 'I' ? 0 : f[0] == 'N' ? 1 : 2);
            if (stored) Grid->Columns()->SetState(csCustomized);
            Grid->ApplyFilter();
            Settle();
            ASSERT_EQ(Visible(), 30);
            Click(Grid, Middle(FilterCell(1)));
            ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
            Type(QStringLiteral("= 'Smith"));
            column(m.Field)->SetIndex(m.To);
            Settle();
            Type(QStringLiteral(", John'"));
            Key("Return");
            Settle();
            EXPECT_EQ(column("Name")->STFilter()->ExpressionStr(), QStringLiteral("= 'Smith, John'"));
            EXPECT_EQ(column("ID")->STFilter()->ExpressionStr(), String());
            EXPECT_EQ(column("Qty")->STFilter()->ExpressionStr(), String());
            EXPECT_EQ(Visible(), 1);
            EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 5);
            Grid->StopFilterEdit();
            for (int i = 0; i < Grid->Columns()->Count(); ++i)
                Grid->Columns()->Columns(i)->STFilter()->Clear();
            Grid->SetFocus();
            Settle();
        }
    Grid->ApplyFilter();
}

// The user types a condition into Name's filter cell; half-way the program remakes the columns,
// frees Name's, hides it, its filter cell or the filter row, moves the conditions into the titles
// or binds Name's column to another field, and the user types on and presses Enter. No key meant
// for the cell reaches a record or another field's condition.
// Columns remade over the same fields give Name's cell back with the text so far, which takes the
// rest; otherwise the cell goes with its unfinished text, and the rest of the typing is dropped
// until the user moves on, after which typing edits the data again.
TEST_P(X11DbGridFilterWm, TypingForAFilterCellWhoseColumnGoesNeverReachesARecord) {
    const auto column = [this](const char* Field) -> TColumnEh* {
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            if (Grid->Columns()->Columns(i)->FieldName() == QLatin1String(Field)) return Grid->Columns()->Columns(i);
        return nullptr;
    };
    const auto names = [this] {
        std::string all;
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            all += Table->FieldByName(QStringLiteral("Name"))->AsString().toStdString() + "|";
        Table->First();
        Table->EnableControls();
        return all;
    };
    const std::string before = names();
    const auto makeDefault = [this] { Grid->Columns()->SetState(csDefault); };
    const auto freeName = [&] { column("Name")->Free(); };
    const struct {
        const char* What;
        bool Stored;
        std::function<void()> Action;
        bool Remade; // the columns remade over the same fields, else Name's column gone
        bool ListOpen = false; // the cell's list dropped down when the program acts
        bool EditorAlwaysShown = false;
        bool MoveOnByClick = false; // the user moves on with a click, else with Down
    } cases[] = {
        {"stored columns made default", true, makeDefault, true},
        {"generated columns stored", false, [this] { Grid->Columns()->SetState(csCustomized); }, true},
        {"stored columns made default in a layout", true,
         [this] {
             Grid->BeginLayout();
             Grid->Columns()->SetState(csDefault);
             Grid->EndLayout();
         },
         true},
        {"stored columns made default, list open", true, makeDefault, true, true},
        {"stored Name freed", true, freeName, false},
        // Generated columns bring a column over Name back, but not in an update of the columns.
        {"generated Name freed", false, freeName, false},
        {"stored Name freed, list open", true, freeName, false, true, false, true},
        {"stored Name freed, cell editor always shown", true, freeName, false, false, true},
        {"stored Name hidden", true, [&] { column("Name")->SetVisible(false); }, false},
        {"Name's filter cell hidden, list open", true, [&] { column("Name")->STFilter()->SetVisible(false); },
         false, true},
        {"stored Name bound to Qty", true, [&] { column("Name")->SetFieldName(QStringLiteral("Qty")); }, false},
        {"filter row hidden", true, [this] { Grid->STFilter()->SetVisible(false); }, false},
        {"conditions moved into the titles, list open", true,
         [this] { Grid->STFilter()->SetLocation(stflInTitleFilterEh); }, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        Grid->Columns()->SetState(csDefault);
        if (k.Stored) Grid->Columns()->SetState(csCustomized);
        if (k.EditorAlwaysShown) Grid->SetOptions(Grid->Options() + TDBGridOptions{dgAlwaysShowEditor});
        Settle();
        Click(Grid, Middle(FilterCell(1)));
        ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
        Type(QStringLiteral("= 'Smith"));
        if (k.ListOpen) {
            Key("alt+Down");
            ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEdit()->ListVisible(); }));
        }
        EXPECT_NO_THROW(k.Action()) << "the program's change does not raise";
        Type(QStringLiteral(", John'"));
        Key("Return");
        EXPECT_EQ(Table->State(), dsBrowse);
        if (k.Remade) {
            EXPECT_TRUE(Grid->FilterEditMode());
            EXPECT_EQ(column("Name")->STFilter()->ExpressionStr(), QStringLiteral("= 'Smith, John'"));
            EXPECT_EQ(Visible(), 1);
        } else {
            EXPECT_FALSE(Grid->FilterEditMode());
            EXPECT_FALSE(EditorShown());
            for (int i = 0; i < Grid->Columns()->Count(); ++i)
                EXPECT_EQ(Grid->Columns()->Columns(i)->STFilter()->ExpressionStr(), String());
            EXPECT_EQ(Visible(), 30);
            if (k.MoveOnByClick)
                Click(Grid, Cell(0, 2));
            else
                Key("Down");
            Type(QStringLiteral("7"));
            EXPECT_TRUE(EditorShown()) << "typing after a move edits the data again";
            EXPECT_EQ(Table->State(), dsEdit);
            Key("Escape");
            if (Table->State() != dsBrowse) Table->Cancel();
        }
        Grid->StopFilterEdit();
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            Grid->Columns()->Columns(i)->STFilter()->Clear();
        Grid->ApplyFilter();
        EXPECT_EQ(names(), before) << "no record changed";
        Grid->SetOptions(Grid->Options() - TDBGridOptions{dgAlwaysShowEditor});
        Grid->STFilter()->SetLocation(stflUnderTitleFilterEh);
        Grid->STFilter()->SetVisible(true);
        Grid->SetFocus();
        Settle();
    }
}

// Text put into Name's filter cell by other routes than typing (Ctrl+V, Shift+Insert, the middle
// button, a drop from another program), before or after the program remakes the columns, is part
// of Name's condition. Once the program freed Name's column, the clipboard keys meant for the
// cell paste nothing into a record, though the grid takes pastes.
TEST_P(X11DbGridFilterWm, TextPastedOrDroppedForAFilterCellStaysWithItsField) {
    const auto column = [this](const char* Field) -> TColumnEh* {
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            if (Grid->Columns()->Columns(i)->FieldName() == QLatin1String(Field)) return Grid->Columns()->Columns(i);
        return nullptr;
    };
    const auto records = [this] {
        std::string all;
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            for (const char* f : {"ID", "Name", "Qty"})
                all += Table->FieldByName(QString::fromLatin1(f))->AsString().toStdString() + "|";
        Table->First();
        Table->EnableControls();
        return all;
    };
    const std::string before = records();
    Grid->SetEditActions(Grid->EditActions() + TDBGridEhEditActions{geaPasteEh});
    // The rest of the condition; a number where the grid would paste it into a Qty.
    QString rest;
    const auto put = [&](const std::string& Route) {
        if (Route == "ctrl+v" || Route == "shift+Insert") {
            Clipboard()->SetAsText(rest);
            Key(Route);
        } else if (Route == "middle click") {
            QGuiApplication::clipboard()->setText(rest, QClipboard::Selection);
            Click(Grid, Middle(FilterCell(1)), 2);
        } else {
            const QPoint at = Middle(FilterCell(1));
            const TPoint p = Grid->ClientToScreen({at.x(), at.y()});
            const OtherClientDrop d = DropFromOtherClient(QPoint(p.X, p.Y), rest, QPoint(p.X - 20, p.Y));
            ASSERT_TRUE(d.Ran) << d.Error;
            EXPECT_TRUE(d.Accepted);
        }
    };
    const String whole = QStringLiteral("= 'Smith, John'");
    for (const std::string route : {"ctrl+v", "shift+Insert", "middle click", "drop"})
        for (const std::string when : {"before the remake", "after the remake", "after Name freed"}) {
            const bool freed = when == "after Name freed";
            if (freed && route != "ctrl+v" && route != "shift+Insert") continue; // a press or a drop is a move
            SCOPED_TRACE(route + ", " + when);
            rest = freed ? QStringLiteral("5") : QStringLiteral(", John'");
            Grid->Columns()->SetState(csDefault);
            Grid->Columns()->SetState(csCustomized);
            Settle();
            Click(Grid, Middle(FilterCell(1)));
            ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); }));
            Type(QStringLiteral("= 'Smith"));
            if (when == "before the remake") {
                put(route);
                EXPECT_TRUE(WaitUntil([&] { return Grid->FilterEdit()->Text() == whole; }))
                    << Grid->FilterEdit()->Text().toStdString();
            }
            if (freed)
                column("Name")->Free();
            else
                Grid->Columns()->SetState(csDefault);
            Settle();
            if (when != "before the remake") put(route);
            Settle();
            Key("Return");
            EXPECT_EQ(Table->State(), dsBrowse);
            if (freed) {
                EXPECT_FALSE(Grid->FilterEditMode());
                EXPECT_EQ(Visible(), 30);
            } else {
                EXPECT_EQ(column("Name")->STFilter()->ExpressionStr(), whole);
                EXPECT_EQ(Visible(), 1);
            }
            Grid->StopFilterEdit();
            for (int i = 0; i < Grid->Columns()->Count(); ++i)
                Grid->Columns()->Columns(i)->STFilter()->Clear();
            Grid->ApplyFilter();
            EXPECT_EQ(records(), before) << "no record changed";
            Grid->SetFocus();
            Settle();
        }
}

// The in-title list as the screen shows it, left to right and right to left, with more rows than
// it shows at once (a scroll bar beside them): each value row's check box and each sort row's
// marker show in the margin on the reading side, and the row chosen with the keys shows its text
// on the highlight.
TEST_F(X11DbGridFilter, InTitleListShowsBoxesMarkersAndTheChosenRow) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Grid->Columns()->Columns(2)->Title()->SetTitleButton(true);
    Grid->SetCol(Grid->IndicatorOffset() + 2);
    MoveTo(Form, {4, Form->ClientHeight() - 4});
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Settle();
        Key("ctrl+t");
        ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
        TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
        TStrings* items = list->Items();
        ASSERT_GT(items->Count(), list->RowCount()) << "a scroll bar beside the rows";
        const int three = items->IndexOf(QStringLiteral("3"));
        Key("Home");
        for (int i = 0; i < three; ++i)
            Key("Down");
        ASSERT_EQ(list->ItemIndex(), three);
        Settle();
        const QPoint origin = list->Widget()->mapToGlobal(QPoint(0, 0));
        const QImage screen = SteadyScreenImage(QRect(origin, list->Widget()->size()));
        // Pixels off the list's background in a part of a row: x from From to To off the reading
        // side's end of the row.
        const QRgb background =
            screen.pixel(rtl ? 3 : list->Widget()->width() - 30, list->ItemRect(0).Top + 1);
        const auto drawnIn = [&](int Row, int From, int To) {
            const TRect r = list->ItemRect(Row);
            int n = 0;
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int d = From; d < To; ++d)
                    if (screen.pixel(rtl ? r.Right - 1 - d : r.Left + d, y) != background) ++n;
            return n;
        };
        const int margin = CheckBoxSize().cx;
        for (const char* value : {"1", "2", "4"})
            EXPECT_GT(drawnIn(items->IndexOf(QString::fromLatin1(value)), 0, margin), 10)
                << "the check box of " << value;
        EXPECT_GT(drawnIn(items->IndexOf(QStringLiteral("(Сортировка по убыванию)")), 0, margin), 4)
            << "the sort marker";
        // The chosen row: its text is not lost in its highlight.
        const TRect chosen = list->ItemRect(three);
        const QRgb highlight =
            screen.pixel(rtl ? chosen.Left + 2 : chosen.Right - 2, (chosen.Top + chosen.Bottom) / 2);
        int text = 0;
        for (int y = chosen.Top; y < chosen.Bottom; ++y)
            for (int d = margin + 2; d < chosen.Width(); ++d)
                if (screen.pixel(rtl ? chosen.Right - 1 - d : chosen.Left + d, y) != highlight) ++text;
        EXPECT_GT(text, 8) << "the text of the chosen row";
        Key("Escape");
        ASSERT_FALSE(Grid->InTitleFilterListboxVisible());
    }
}

// The in-title list by the pointer: a value's check box toggles it and the list stays open, a
// second value adds to the choice, a press let go over another row toggles nothing and the
// separator does nothing; the command rows close the list, and of them only the clear and apply
// rows apply; the condition dialog cancelled leaves the condition as it was, unapplied; the sort
// rows set the column's marker.
TEST_F(X11DbGridFilter, InTitleListRowsByThePointer) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    TColumnEh* qty = Grid->Columns()->Columns(2);
    qty->Title()->SetTitleButton(true);
    Grid->SetCol(Grid->IndicatorOffset() + 2);
    TSTColumnFilterEh* filter = qty->STFilter();
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    const auto open = [&] {
        MoveTo(Form, {4, Form->ClientHeight() - 4});
        Settle();
        Key("ctrl+t");
        if (!WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); })) return false;
        // The list is placed and sized as it shows: its rows are read once that has settled.
        Settle();
        return true;
    };
    const auto row = [&](const QString& Text) { return list->Items()->IndexOf(Text); };
    const auto at = [&](const QString& Text, bool OnCheckBox = false) {
        return ListItemPoint(list, row(Text), OnCheckBox);
    };
    ASSERT_TRUE(open());
    Click(list, at(QStringLiteral("3"), true));
    EXPECT_TRUE(WaitUntil([&] { return filter->ExpressionStr() == QStringLiteral("='3'"); }))
        << filter->ExpressionStr().toStdString();
    EXPECT_TRUE(Grid->InTitleFilterListboxVisible());
    Click(list, at(QStringLiteral("4"), true));
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("in ('3','4')"));
    Drag(list, at(QStringLiteral("5"), true), at(QStringLiteral("6"), true), 4);
    Settle();
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("in ('3','4')")) << "pressed on 5, let go on 6";
    Click(list, at(QStringLiteral("-")));
    EXPECT_TRUE(Grid->InTitleFilterListboxVisible()) << "the separator";
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("in ('3','4')"));
    EXPECT_EQ(Table->RecordCount(), 30);
    Click(list, at(QStringLiteral("(Применить фильтр)")));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->InTitleFilterListboxVisible(); }));
    EXPECT_EQ(Table->RecordCount(), 8);

    // Cancelled, the dialog leaves the condition as it was.
    ASSERT_TRUE(open());
    bool dialogShown = false;
    std::function<void()> cancel = [&] {
        TDBGridEhSimpleFilterDialog* d = SimpleFilterDialog();
        if (!d->Visible()) {
            QTimer::singleShot(20, cancel);
            return;
        }
        dialogShown = WaitUntil([&] { return d->Active(); });
        Settle();
        Key("Escape");
        if (d->Visible() && d->ModalResult() == mrNone) d->SetModalResult(mrAbort);
    };
    QTimer::singleShot(20, cancel);
    Click(list, at(QStringLiteral("(Условие...)")));
    ASSERT_TRUE(
        WaitUntil([&] { return !Grid->InTitleFilterListboxVisible() && !SimpleFilterDialog()->Visible(); }));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("in ('3','4')"));
    EXPECT_EQ(Table->RecordCount(), 8);

    // "(Пустые)" only sets the condition; the clear row clears and applies.
    ASSERT_TRUE(open());
    Click(list, at(QStringLiteral("(Пустые)")));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->InTitleFilterListboxVisible(); }));
    EXPECT_EQ(filter->ExpressionStr(), QStringLiteral("=Null"));
    EXPECT_EQ(Table->RecordCount(), 8);
    Grid->Columns()->Columns(1)->STFilter()->SetExpressionStr(QStringLiteral("~Name 1%"));
    ASSERT_TRUE(open());
    Click(list, at(QStringLiteral("(Очистить фильтр)")));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->InTitleFilterListboxVisible(); }));
    EXPECT_TRUE(filter->ExpressionStr().isEmpty());
    EXPECT_TRUE(Grid->Columns()->Columns(1)->STFilter()->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 30);

    ASSERT_TRUE(open());
    Click(list, at(QStringLiteral("(Сортировка по убыванию)")));
    ASSERT_TRUE(WaitUntil([&] { return !Grid->InTitleFilterListboxVisible(); }));
    EXPECT_EQ(qty->Title()->SortMarker(), smDownEh);
}

// The condition dialog filled from the keyboard alone: Tab goes from each operator to its value.
TEST_F(X11DbGridFilter, ConditionDialogFilledWithTheKeyboard) {
    TColumnEh* name = Grid->Columns()->Columns(1);
    std::vector<std::string> focus;
    std::function<void()> drive = [&] {
        TDBGridEhSimpleFilterDialog* d = SimpleFilterDialog();
        if (!d->Visible()) {
            QTimer::singleShot(20, Guarded([&] { drive(); }));
            return;
        }
        WaitUntil([&] { return d->Active(); });
        Settle();
        const auto step = [&](const std::string& chord) {
            Key(chord);
            Settle();
            TWinControl* c = d->ActiveControl();
            focus.push_back(c ? c->Name().toStdString() : std::string());
        };
        step("Down"); // равно
        step("Tab");
        Type(QStringLiteral("Name 3"));
        step("Tab");
        step("Tab");
        step("Down");
        step("Down"); // не равно
        step("Tab");
        Type(QStringLiteral("x"));
        Settle();
        Key("Return");
        Settle();
        if (d->ModalResult() == mrNone) d->SetModalResult(mrCancel); // a refused text
    };
    std::vector<String> boxes;
    SetMessageBoxHook([&](const String& text, const String&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    const auto unhook = qScopeGuard([] { SetMessageBoxHook(nullptr); });
    QTimer::singleShot(20, Guarded([&] { drive(); }));
    EXPECT_TRUE(ShowSimpleFilterDialog(name->STFilter(), name->GetCurrentFieldValueList()));
    const std::vector<std::string> expected = {"ComboBox1", "DBComboBoxEh1", "rbAnd",        "ComboBox2",
                                               "ComboBox2", "ComboBox2",     "DBComboBoxEh2"};
    EXPECT_EQ(focus, expected);
    EXPECT_EQ(name->STFilter()->ExpressionStr(), QStringLiteral("=Name 3 AND <>x"));
    EXPECT_TRUE(boxes.empty());
}

// The indicator title's menu by keys alone: the visible-columns submenu stays open on the item
// just toggled, so the next key goes on from it, and the last visible column stays.
TEST_F(X11DbGridFilter, IndicatorTitleColumnsMenuByKeys) {
    Grid->IndicatorTitle()->SetTitleButton(true);
    for (int i = 0; i < 3; ++i)
        Grid->Columns()->Columns(i)->Title()->SetCaption(QStringList{u"ID"_qs, u"Name"_qs, u"Qty"_qs}[i]);
    Settle();
    const auto shown = [&] {
        std::string r;
        for (int i = 0; i < 3; ++i)
            r += Grid->Columns()->Columns(i)->Visible() ? '1' : '0';
        return r;
    };
    std::vector<std::string> log;
    const auto step = [&](const std::string& chord) {
        Key(chord);
        Settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* a = menu ? menu->activeAction() : nullptr;
        log.push_back(chord + ' ' + shown() + ' ' + (a ? a->text().toStdString() : std::string("-")) +
                      (a && a->isChecked() ? "+" : ""));
    };
    std::function<void()> drive = [&] {
        if (!QApplication::activePopupWidget()) {
            QTimer::singleShot(20, Guarded([&] { drive(); }));
            return;
        }
        Settle();
        for (const char* chord : {"Down", "Right", "Down", "Return", "Down", "Return", "Up", "Up", "Return"})
            step(chord);
        Key("Escape");
        Settle();
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    };
    QTimer::singleShot(20, Guarded([&] { drive(); }));
    const TRect cell = Grid->CellRect(0, 0);
    Click(Grid, {cell.Left + 4, cell.Top + 4});
    EXPECT_TRUE(WaitUntil([&] { return !QApplication::activePopupWidget() && !log.empty(); }));
    const std::vector<std::string> expected = {
        "Down 111 Видимые столбцы", "Right 111 ID+", "Down 111 Name+", "Return 101 Name", "Down 101 Qty+",
        "Return 100 Qty",           "Up 100 Name",   "Up 100 ID+",
        "Return 100 ID+", // the last visible column stays, and so does its check mark
    };
    EXPECT_EQ(log, expected);
}

// A calculated column filtered by the user, in the filter row (the grid's condition becomes the
// table's filter text) and by typing in the search panel (the panel's filter reads the cells):
// the rows are those whose own calculated value matches.
TEST_F(XInputTest, CalculatedColumnFilteredFromTheFilterRowAndTheSearchPanel) {
    ShowForm(520, 340);
    auto* table = Create<TMemTableEh>(Form);
    auto add = [&](const char* Name, TFieldKind Kind) {
        TField* f = Kind == fkData ? static_cast<TField*>(Create<TIntegerField>(Form))
                                   : static_cast<TField*>(Create<TStringField>(Form));
        f->SetFieldName(QString::fromLatin1(Name));
        f->SetFieldKind(Kind);
        if (Kind == fkCalculated) f->SetSize(20);
        f->SetDataSet(table);
        return f;
    };
    TField* n = add("N", fkData);
    TField* text = add("Text", fkCalculated);
    table->OnCalcFields = TDataSetNotifyEvent::Callable(
        [n, text](TDataSet*) { text->SetAsString(QStringLiteral("group %1").arg(n->AsInteger() % 3)); });
    table->CreateDataSet();
    for (int i = 1; i <= 9; ++i)
        table->AppendRecord({Variant(i)});
    const DbGridOnForm g = PlaceGridOver(Form, table, 500, 320);
    TDBGridEh* grid = g.Grid;
    grid->STFilter()->SetVisible(true);
    grid->OnApplyFilter = TNotifyEvent::Callable([&](TObject*) {
        const String f = STFilterGridFilterString(grid);
        table->SetFilter(f);
        table->SetFiltered(!f.trimmed().isEmpty());
    });
    grid->SearchPanel()->SetEnabled(true);
    grid->SearchPanel()->SetFilterOnTyping(true);
    grid->SetFocus();
    Settle();
    auto shownNs = [&] {
        QStringList out;
        for (int r = 0; r < table->InstantReadRowCount(); ++r) {
            table->InstantReadEnter(r);
            out << n->AsString();
            table->InstantReadLeave();
        }
        return out.join(QLatin1Char(' '));
    };

    const TRect cell = grid->CellRect(1 + grid->IndicatorOffset(), grid->TopDataOffset() - 1);
    Click(grid, {(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    ASSERT_TRUE(WaitUntil([&] { return grid->FilterEditMode(); }));
    Type(QStringLiteral("group 1"));
    Key("Return");
    EXPECT_EQ(shownNs(), QStringLiteral("1 4 7"));
    Key("ctrl+a");
    Key("Delete");
    Key("Return");
    ASSERT_EQ(table->RecordCount(), 9);

    TNavFindEditEh* box = grid->SearchPanelControl()->FindEditor();
    Click(box, {box->Width() / 2, box->Height() / 2});
    Type(QStringLiteral("group 2"));
    EXPECT_TRUE(WaitUntil([&] { return shownNs() == QStringLiteral("2 5 8"); })) << shownNs().toStdString();
}

// The in-title filter list opened while a cell editor is open takes the keys all the same: Down,
// the page keys and Home move through its rows and leave the grid's record and column where they
// were; Esc closes the list.
TEST_P(X11DbGridFilterWm, InTitleListTakesTheKeysOverTheCellEditor) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    ASSERT_NE(OpenTopRowEditor(Grid, 1), nullptr);
    MoveTo(Form, {4, Form->ClientHeight() - 4});
    Settle();
    const int recNo = Table->RecNo();
    const int col = Grid->Col();
    // The title's filter button, at its right, opens the list; the editor keeps the keyboard.
    const TRect title = Grid->CellRect(Grid->IndicatorOffset() + 1, 0);
    Click(Grid, {title.Right - 6, (title.Top + title.Bottom) / 2});
    ASSERT_TRUE(WaitUntil([&] { return Grid->InTitleFilterListboxVisible(); }));
    ASSERT_TRUE(EditorShown());
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    ASSERT_GT(list->Items()->Count(), 2 * list->RowCount());
    Key("Home");
    EXPECT_EQ(list->ItemIndex(), 0);
    Key("Down");
    EXPECT_EQ(list->ItemIndex(), 1);
    Key("Next");
    EXPECT_GT(list->ItemIndex(), 1);
    Key("Home");
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(Table->RecNo(), recNo);
    EXPECT_EQ(Grid->Col(), col);
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !Grid->InTitleFilterListboxVisible(); }));
    EXPECT_EQ(Table->RecNo(), recNo);
    EXPECT_EQ(Grid->Col(), col);
}

INSTANTIATE_TEST_SUITE_P(, X11DbGridFilterWm, ::testing::Values("", "openbox"), WindowManagerName);

