// Column filters in the grid: the behaviour centre (default operators, sort markers, adapters,
// the filter list's rows and the filter string), the filter row editor with typed texts and
// drop-down choices applied to a memory table, the list rows' commands and the in-title list.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "lib/tools/DBCtrlsEh.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

namespace {

struct FilterGrid : DBGridFormFixture<TDBGridEh> {
    FilterGrid() : DBGridFormFixture(360, 300) {}

    void SetUp() override {
        SetFormatSettings(TFormatSettings::Invariant());
        DBGridFormFixture::SetUp();
        UseTable(20);
        Grid->STFilter()->SetVisible(true);
        // What an application does without an adapter: filter the table by the grid's conditions.
        Grid->OnApplyFilter = TNotifyEvent::Callable(
            [this](TObject*) {
                ++Applied;
                const String f = STFilterGridFilterString(Grid);
                Table->SetFilter(f);
                Table->SetFiltered(!f.trimmed().isEmpty());
            },
            this);
        Pump();
    }

    int Col(const char* name) {
        for (int i = 0; i < Grid->VisibleColumnCount(); ++i)
            if (Grid->VisibleColumn(i)->FieldName() == QLatin1String(name)) return i;
        return -1;
    }
    TColumnEh* Column(const char* name) { return Grid->VisibleColumn(Col(name)); }
    QStringList Texts(TStrings* s) {
        QStringList r;
        for (int i = 0; i < s->Count(); ++i)
            r << s->Strings(i);
        return r;
    }
    int IndexOf(TStrings* s, const char* text) { return s->IndexOf(QString::fromUtf8(text)); }

    int Applied = 0;
};

// --- the centre

TEST_F(FilterGrid, CentreDefaultsAndSortMarkers) {
    TDBGridEhCenter* c = Grid->Center();
    ASSERT_EQ(c, DefaultGridCenter());
    EXPECT_EQ(Column("Qty")->STFilter()->Grid(), Grid); // the filter reaches its column's grid
    TSTFilterExpressionEh e;
    e.ExpressionType = botNumber;
    c->STFilterDefaultNumberOperator = fdoGreaterThan;
    EXPECT_EQ(c->GetSTFilterDefaultOperator(Grid, Column("Qty"), e), fdoGreaterThan);
    e.ExpressionType = botString;
    EXPECT_EQ(c->GetSTFilterDefaultOperator(Grid, Column("Name"), e), fdoAuto);
    Column("Name")->STFilter()->SetKeyField(QStringLiteral("ID"));
    EXPECT_EQ(c->GetSTFilterDefaultOperator(Grid, Column("Name"), e), fdoEqual);
    Column("Name")->STFilter()->SetKeyField(String());
    c->STFilterDefaultNumberOperator = fdoAuto;

    EXPECT_EQ(c->GetFirstSortMarkerState(Grid, Column("Name")), smUpEh);
    EXPECT_EQ(c->GetFirstSortMarkerState(Grid, Column("Qty")), smDownEh);
    EXPECT_EQ(c->GetSortOrderForSortMarker(Grid, nullptr, smDownEh), 1);
    EXPECT_EQ(c->GetSortOrderForSortMarker(Grid, nullptr, smUpEh), 0);
    try {
        c->GetSortOrderForSortMarker(Grid, nullptr, smNoneEh);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"SortOrder for SortMarker None is not defined."_qs);
    }
    EXPECT_TRUE(c->CanColumnValueReadAsText(Grid, Column("Qty")));
    EXPECT_TRUE(c->ColumnValueTypeIsComparable(Grid, Column("Name")));
}

struct CountingAdapter : TDataSetAdapterEh {
    using TDataSetAdapterEh::TDataSetAdapterEh;
    int* Calls;
    void ApplyFilter(TCustomDBGridEh*, TDataSet*, bool) override { ++*Calls; }
};

TEST_F(FilterGrid, NearestAdapterServesTheDataSet) {
    TDBGridEhCenter* c = Grid->Center();
    // No adapter and no handler: applying changes nothing.
    Grid->OnApplyFilter = {};
    Column("Qty")->STFilter()->SetExpressionStr(QStringLiteral("=3"));
    Grid->ApplyFilter();
    EXPECT_FALSE(Table->Filtered());
    EXPECT_EQ(Table->RecordCount(), 20);
    EXPECT_EQ(c->FindDataSetAdapter(Table), nullptr);

    int dataSetCalls = 0, tableCalls = 0;
    auto* general = new CountingAdapter(&TDataSet::StaticClassInfo());
    general->Calls = &dataSetCalls;
    auto* near = new CountingAdapter(&TMemTableEh::StaticClassInfo());
    near->Calls = &tableCalls;
    RegisterDataSetAdapterEh(general);
    RegisterDataSetAdapterEh(near);
    EXPECT_THROW(RegisterDataSetAdapterEh(new CountingAdapter(&TDataSet::StaticClassInfo())), Exception);
    EXPECT_EQ(c->FindDataSetAdapter(Table), near);
    // The registry lists the adapters under their data-set class names.
    TStringList* registry = DataSetAdapterRegistry();
    const int at = registry->IndexOf(QStringLiteral("TMemTableEh"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(registry->Objects(at), near);
    Grid->ApplyFilter();
    EXPECT_EQ(tableCalls, 1);
    EXPECT_EQ(dataSetCalls, 0);
    UnregisterDataSetAdapterEh(near);
    EXPECT_EQ(DataSetAdapterRegistry()->IndexOf(QStringLiteral("TMemTableEh")), -1);
    EXPECT_EQ(c->FindDataSetAdapter(Table), general);
    UnregisterDataSetAdapterEh(general);
}

TEST_F(FilterGrid, CommandRowsFollowTheSettings) {
    TStringList items;
    Grid->Center()->DefaultFillSTFilterListCommandValues(Grid, Column("Name"), &items);
    EXPECT_EQ(Texts(&items),
              (QStringList{u"(Очистить фильтр)"_qs, u"(Применить фильтр)"_qs, u"(Условие...)"_qs, u"(Все)"_qs,
                           u"(Не пустые)"_qs, u"(Пустые)"_qs}));
    EXPECT_EQ(items.Objects(1), PopupListboxItemEhSpec(ptFilterApply));
    EXPECT_EQ(items.Objects(5), PopupListboxItemEhSpec(ptFilterSpecItemEmpties));

    items.Clear();
    Grid->STFilter()->SetInstantApply(true);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Column("Name")->Title()->SetTitleButton(true);
    Grid->Center()->DefaultFillSTFilterListCommandValues(Grid, Column("Name"), &items);
    EXPECT_EQ(Texts(&items), (QStringList{u"(Сортировка по возрастанию)"_qs, u"(Сортировка по убыванию)"_qs,
                                          u"-"_qs, u"(Очистить фильтр)"_qs, u"(Условие...)"_qs, u"(Все)"_qs,
                                          u"(Не пустые)"_qs, u"(Пустые)"_qs}));
    EXPECT_EQ(items.Objects(0), PopupListboxItemEhSort(smUpEh));
    EXPECT_EQ(items.Objects(2), PopupListboxItemEhLine());
}

TEST_F(FilterGrid, FilterStringPieces) {
    struct Case {
        const char* field;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Name", "=x", " [Name] = 'x' "},
        {"Name", "='O''Brien'", " [Name] = 'O''Brien' "},
        {"Name", "~ab%", " [Name] Like 'ab%' "},
        {"Name", "!~ab%", " Not ( [Name] Like 'ab%') "},
        {"Qty", "in (1,2)", " ([Qty] = 1 OR [Qty] = 2) "},
        {"Qty", "!in (3)", " NOT ([Qty] = 3) "},
        {"Qty", ">1.5 AND <=4", " [Qty] > 1.5 AND [Qty] <= 4 "},
        {"Qty", "=1 OR =Null", "( [Qty] = 1 OR [Qty] IS NULL) "},
        {"Name", "<>Null", " [Name] IS NOT NULL "},
        {"Name", "Мир", " [Name] Like 'Мир' "},
    };
    for (const Case& k : cases) {
        Grid->ClearFilter();
        Column(k.field)->STFilter()->SetExpressionStr(QString::fromUtf8(k.text));
        EXPECT_EQ(STFilterGridFilterString(Grid), QString::fromUtf8(k.expected)) << k.text;
    }
    // Two columns' pieces are joined by AND; numbers keep the point in a comma locale.
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = u',';
    SetFormatSettings(fs);
    Grid->ClearFilter();
    Column("Name")->STFilter()->SetExpressionStr(QStringLiteral("=x"));
    Column("Qty")->STFilter()->SetExpressionStr(QStringLiteral(">1,5"));
    EXPECT_EQ(STFilterGridFilterString(Grid), u" [Name] = 'x' AND  [Qty] > 1.5 "_qs);
    TSTFilterStringOptionsEh nullCompare;
    nullCompare.NullAsComparison = true;
    Column("Qty")->STFilter()->SetExpressionStr(QStringLiteral("=Null"));
    EXPECT_EQ(STFilterColumnFilterString(Column("Qty"), nullCompare), u" [Qty] = NULL"_qs);
}

// Equality with a value of a float column means the values shown as it: "=0.3" and a list's
// "0.3" keep 0.1 + 0.2 too, and so do a list and their negations; a value written with every
// digit stands for that double alone, and an integer column is left as it was.
TEST_F(FilterGrid, EqualityOnAFloatColumnKeepsTheValuesShownAlike) {
    auto* values = Create<TMemTableEh>(Form);
    values->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    values->FieldDefs()->Add(QStringLiteral("X"), ftFloat);
    values->CreateDataSet();
    const double xs[] = {0.1 + 0.2, 0.3, 0.5, 0.300000000000001};
    for (int i = 0; i < 4; ++i)
        values->AppendRecord({Variant(i + 1), Variant(xs[i])});
    values->First();
    Table = values;
    Source->SetDataSet(values);
    Pump();
    const struct {
        const char* Column;
        const char* Text;
        std::vector<int> IDs;
    } cases[] = {
        {"X", "=0.3", {1, 2}},
        {"X", "='0.3'", {1, 2}},
        {"X", "in (0.3,0.5)", {1, 2, 3}},
        {"X", "<>0.3", {3, 4}},
        {"X", "!in (0.3)", {3, 4}},
        {"X", "=0.30000000000000004", {1}},
        {"X", "=0.300000000000001", {4}},
        {"ID", "in (1,3)", {1, 3}},
    };
    for (const auto& c : cases) {
        Grid->ClearFilter();
        Column(c.Column)->STFilter()->SetExpressionStr(QString::fromLatin1(c.Text));
        Grid->ApplyFilter();
        std::vector<int> ids;
        for (Table->First(); !Table->Eof(); Table->Next())
            ids.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
        EXPECT_EQ(ids, c.IDs) << c.Text << ": " << STFilterGridFilterString(Grid).toStdString();
    }
}

// The word now on a date column is the moment the filter is applied, which the table can read.
TEST_F(FilterGrid, NowOnADateColumnIsTheMomentOfApplying) {
    auto* days = Create<TMemTableEh>(Form);
    days->FieldDefs()->Add(QStringLiteral("Day"), ftDateTime);
    days->CreateDataSet();
    const TDateTime now = Now();
    for (double offset : {-2.0, -1.0, 1.0})
        days->AppendRecord({Variant::FromDate(now + offset)});
    Table = days;
    Source->SetDataSet(days);
    Pump();
    ASSERT_GE(Col("Day"), 0);
    struct Case {
        const char* text;
        int records;
    } cases[] = {{">now", 1}, {"<NOW", 2}, {"<now OR =Null", 2}, {"in (now)", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Column("Day")->STFilter()->SetExpressionStr(QString::fromUtf8(c.text));
        EXPECT_NO_THROW(Grid->ApplyFilter());
        EXPECT_EQ(days->RecordCount(), c.records);
        // The condition keeps the word: applied later it means that later moment.
        EXPECT_EQ(Column("Day")->STFilter()->ExpressionStr(), QString::fromUtf8(c.text));
    }
}

TEST_F(FilterGrid, ValueListIsNarrowedByTheOtherColumnsOnly) {
    Column("Qty")->STFilter()->SetExpressionStr(QStringLiteral("=3"));
    TStringList names;
    Grid->Center()->StandardFillSTFilterListDataValues(Grid, Column("Name"), &names);
    EXPECT_EQ(Texts(&names), (QStringList{u"Name 10"_qs, u"Name 17"_qs, u"Name 3"_qs}));
    TStringList qty;
    Grid->Center()->StandardFillSTFilterListDataValues(Grid, Column("Qty"), &qty);
    EXPECT_EQ(qty.Count(), 7);
    // The column's own condition is back after the fill.
    EXPECT_EQ(Column("Qty")->STFilter()->Expression().Operator1, foEqual);
}

// --- the filter row

// The text in the filter editor goes to its column's condition without filtering yet; with no
// filter cell being edited nothing is taken.
TEST_F(FilterGrid, CurrentFilterEditTextGoesToItsColumnOnly) {
    const int records = Table->RecordCount();
    Grid->ApplyCurrentFilterEditText();
    EXPECT_TRUE(Column("Qty")->STFilter()->ExpressionStr().isEmpty());
    Grid->StartFilterEdit(Col("Qty"));
    Grid->FilterEdit()->SetText(QStringLiteral("=3"));
    Grid->ApplyCurrentFilterEditText();
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=3"_qs);
    EXPECT_EQ(Column("Qty")->STFilter()->Expression().Operator1, foEqual);
    EXPECT_EQ(Table->RecordCount(), records);
    EXPECT_EQ(Applied, 0);
}

TEST_F(FilterGrid, TypedTextAppliesOnEnterAndBadTextKeepsThePreviousFilter) {
    const int qty = Col("Qty");
    Grid->StartFilterEdit(qty);
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->Visible());
    EXPECT_TRUE(Grid->FilterEditMode());
    EXPECT_EQ(edit->FColumn, Column("Qty"));
    const TRect cell = Grid->CellRect(qty + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    EXPECT_EQ(edit->Left(), cell.Left + 1);
    EXPECT_EQ(edit->Top(), cell.Top);

    edit->SetText(QStringLiteral("=3"));
    edit->Perform(WM_CHAR, 13, 0);
    EXPECT_EQ(Applied, 1);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=3"_qs);
    EXPECT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Grid->GetColumnFilterText(qty), u"=3"_qs);

    // A malformed text is refused with the parser's message; the filter in force stays.
    edit->SetText(QStringLiteral(">5 AND"));
    try {
        Grid->ApplyFilter();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Ошибка в выражении: >5 AND"_qs);
    }
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=3"_qs);
    EXPECT_EQ(Table->RecordCount(), 3);
    // A value that is no number for a number column is refused as well, naming the value.
    edit->SetText(QStringLiteral("abc"));
    try {
        Grid->ApplyFilter();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"abc"_qs)) << e.Message().toStdString();
    }
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=3"_qs);
    // Leaving the cell with a refused text keeps the editor up with what was typed.
    EXPECT_THROW(Grid->StopFilterEdit(), Exception);
    EXPECT_TRUE(edit->Visible());
    EXPECT_EQ(edit->Text(), u"abc"_qs);

    // Moving to another cell hands the text to its column without applying it.
    edit->SetText(QStringLiteral(">4"));
    Grid->StartFilterEdit(Col("Name"));
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u">4"_qs);
    EXPECT_EQ(edit->FColumn, Column("Name"));
    EXPECT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Applied, 1);

    // ClearFilter empties the texts and ends editing but leaves the table filtered.
    Grid->ClearFilter();
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_FALSE(edit->Visible());
    EXPECT_TRUE(Column("Qty")->STFilter()->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 3);
}

TEST_F(FilterGrid, ColumnsThatTakeNoFilterEdit) {
    // Moving the filter into the titles ends editing in the row.
    Grid->StartFilterEdit(Col("Qty"));
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_FALSE(Grid->FilterEdit()->Visible());
    Grid->STFilter()->SetLocation(stflUnderTitleFilterEh);

    Column("Name")->STFilter()->SetVisible(false);
    Grid->StartFilterEdit(Col("Name"));
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_FALSE(Grid->IsFilterableColumn(Col("Name")));
    EXPECT_FALSE(Grid->IsFilterableColumn(99));
    EXPECT_TRUE(Grid->IsFilterRowCell(0, Grid->TopDataOffset() - 1, TPoint()));
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->StartFilterEdit(Col("Qty"));
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_FALSE(Grid->IsFilterRowCell(0, 1, TPoint()));
}

TEST_F(FilterGrid, DropDownChoicesFilterTheTable) {
    const int qty = Col("Qty");
    Grid->StartFilterEdit(qty);
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->DropDown();
    TPopupListboxEh* list = edit->PopupListbox();
    ASSERT_TRUE(edit->ListVisible());
    TStrings* items = edit->Items();
    // Six commands, then the seven distinct values; 100 wide or wider, 15 rows.
    EXPECT_EQ(items->Count(), 13);
    EXPECT_EQ(items->Strings(6), u"0"_qs);
    EXPECT_EQ(items->Objects(6), PopupListboxItemEhData());
    EXPECT_GE(list->Width(), 100);
    EXPECT_EQ(edit->DropDownBox()->Rows, 15);

    // Pressing and releasing a value row toggles it and keeps the list open; a second click adds.
    TPopupListboxItemEhData* data = PopupListboxItemEhData();
    bool close = true;
    const int three = IndexOf(items, "3"), five = IndexOf(items, "5");
    data->HandleMouseDown(list, three, TPoint(), mbLeft, TShiftState());
    data->HandleMouseUp(list, three, TPoint(), mbLeft, TShiftState(), close);
    EXPECT_FALSE(close);
    EXPECT_TRUE(edit->ListVisible());
    data->HandleMouseDown(list, five, TPoint(), mbLeft, TShiftState());
    data->HandleMouseUp(list, five, TPoint(), mbLeft, TShiftState(), close);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('3','5')"_qs);
    EXPECT_EQ(edit->Text(), u"in ('3','5')"_qs);
    // Pressed on one row and released on another: nothing toggles.
    data->HandleMouseDown(list, three, TPoint(), mbLeft, TShiftState());
    data->HandleMouseMove(list, five, TPoint(), TShiftState());
    data->HandleMouseUp(list, five, TPoint(), mbLeft, TShiftState(), close);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('3','5')"_qs);
    EXPECT_EQ(Applied, 0);

    // Choosing "(Применить фильтр)" closes the list and applies.
    list->SetItemIndex(IndexOf(items, "(Применить фильтр)"));
    edit->CloseUp(true);
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_EQ(Table->RecordCount(), 6);
    EXPECT_EQ(edit->Text(), u"in ('3','5')"_qs);

    // "(Пустые)" only sets the text; "(Очистить фильтр)" clears every column and applies.
    edit->DropDown();
    list->SetItemIndex(IndexOf(items, "(Пустые)"));
    edit->CloseUp(true);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=Null"_qs);
    EXPECT_EQ(Table->RecordCount(), 6);
    Column("Name")->STFilter()->SetExpressionStr(QStringLiteral("~Name 1%"));
    edit->DropDown();
    list->SetItemIndex(IndexOf(items, "(Очистить фильтр)"));
    edit->CloseUp(true);
    EXPECT_TRUE(Column("Name")->STFilter()->ExpressionStr().isEmpty());
    EXPECT_EQ(Table->RecordCount(), 20);

    // With InstantApply a value row applies at once.
    Grid->STFilter()->SetInstantApply(true);
    Grid->StartFilterEdit(qty);
    edit->DropDown();
    data->HandleMouseDown(list, IndexOf(items, "6"), TPoint(), mbLeft, TShiftState());
    data->HandleMouseUp(list, IndexOf(items, "6"), TPoint(), mbLeft, TShiftState(), close);
    EXPECT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"='6'"_qs);
    edit->CloseUp(false);
}

TEST_F(FilterGrid, ListSizeIsRememberedAndPriorValueStopsAboveTheFirstRow) {
    Grid->OnFillSTFilterListValues = TDBGridEhFillSTFilterListValuesEvent::Callable(
        [](TCustomDBGridEh*, TColumnEh*, TStrings* Items, bool& Processed) {
            Items->Add(QStringLiteral("a"));
            Items->Add(QStringLiteral("b"));
            Items->Add(QStringLiteral("c"));
            Processed = true;
        },
        this);
    Grid->StartFilterEdit(Col("Name"));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->DropDown();
    edit->DropDownBox()->Width = 180;
    edit->DropDownBox()->Rows = 9;
    edit->CloseUp(false);
    EXPECT_EQ(Column("Name")->STFilter()->DropDownListWidth(), 180);
    EXPECT_EQ(Column("Name")->STFilter()->DropDownListRows(), 9);
    Grid->StartFilterEdit(Col("Qty"));
    Grid->StartFilterEdit(Col("Name"));
    EXPECT_EQ(edit->DropDownBox()->Width, 180);
    EXPECT_EQ(edit->DropDownBox()->Rows, 9);

    edit->SelectNextValue(false);
    EXPECT_EQ(edit->ItemIndex(), 0);
    edit->SelectNextValue(false);
    EXPECT_EQ(edit->ItemIndex(), 1);
    edit->SelectNextValue(true);
    EXPECT_EQ(edit->ItemIndex(), 1);
    edit->SelectNextValue(false);
    edit->SelectNextValue(false);
    EXPECT_EQ(edit->ItemIndex(), 2);
    EXPECT_EQ(edit->Text(), u"c"_qs);
}

TEST_F(FilterGrid, SortRowsSetTheMarkerAndSortTheTable) {
    const SortMemTablesByMarkers sorting;
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Grid->StartFilterEdit(Col("ID"));
    TPopupListboxEh* list = Grid->FilterEdit()->PopupListbox();
    PopupListboxItemEhSort(smUpEh)->Execute(list, 0, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(Column("ID")->Title()->SortMarker(), smUpEh);
    Table->First();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1); // ascending
    PopupListboxItemEhSort(smDownEh)->Execute(list, 0, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(Column("ID")->Title()->SortMarker(), smDownEh);
    Table->First();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 20);
    // The separator neither closes the list nor runs anything.
    EXPECT_FALSE(PopupListboxItemEhLine()->CloseOnExecute(list, 0));
}

TEST_F(FilterGrid, InTitleListChecksWithSpaceRunsOnEnterClosesOnEsc) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Pump();
    Grid->DropDownInTitleFilterListbox(Column("Qty"));
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    ASSERT_TRUE(Grid->InTitleFilterListboxVisible());
    EXPECT_TRUE(list->Visible());
    TStrings* items = list->Items();
    list->SetItemIndex(IndexOf(items, "2"));
    list->Perform(WM_CHAR, u' ', 0);
    list->SetItemIndex(IndexOf(items, "4"));
    list->Perform(WM_CHAR, u' ', 0);
    EXPECT_TRUE(Grid->InTitleFilterListboxVisible());
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('2','4')"_qs);
    list->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
    EXPECT_EQ(Applied, 0);

    Grid->DropDownInTitleFilterListbox(Column("Qty"));
    list->SetItemIndex(IndexOf(items, "(Применить фильтр)"));
    list->Perform(WM_CHAR, 13, 0);
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
    EXPECT_EQ(Applied, 1);
    EXPECT_EQ(Table->RecordCount(), 6);
}

TEST_F(FilterGrid, Screenshot) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Column("Qty")->Title()->SetTitleButton(true);
    Column("Name")->STFilter()->SetExpressionStr(QStringLiteral("~Name 1%"));
    Grid->StartFilterEdit(Col("Qty"));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->SetText(QStringLiteral("in ('3','5')"));
    edit->DropDown();
    Column("Qty")->STFilter()->ListValuesCheckingState()[size_t(IndexOf(edit->Items(), "3"))] = true;
    PumpPending();
    QWidget* form = Form->Widget();
    QWidget* list = edit->PopupListbox()->Widget();
    ASSERT_TRUE(form && list);
    QImage shot(form->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawPixmap(0, 0, form->grab());
    p.drawPixmap(form->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->grab());
    p.end();
    EXPECT_TRUE(shot.save(ScreenshotPath(QStringLiteral("filter_row_dropdown")), "PNG"));
    edit->CloseUp(false);
}

} // namespace

namespace {

TEST_F(FilterGrid, IndicatorTitleMenu) {
    TPopupMenu* own = new TPopupMenu(Form);
    auto* mine = new TMenuItem(own);
    mine->SetCaption(QStringLiteral("Свой"));
    own->Items()->Add(mine);
    // Everything the item carries goes into the copy, the action and the handlers included.
    auto* action = new TBasicAction(Form);
    int actionRuns = 0, drawn = 0;
    action->OnExecute = TNotifyEvent::Callable([&](TObject*) { ++actionRuns; }, action);
    mine->SetAction(action);
    mine->SetAutoHotkeys(maManual);
    mine->SetAutoLineReduction(maAutomatic);
    mine->SetHelpContext(42);
    mine->SetHint(QStringLiteral("hint"));
    mine->SetGroupIndex(3);
    mine->SetRadioItem(true);
    mine->SetBreak(mbBarBreak);
    mine->Bitmap()->SetImage(QImage(4, 3, QImage::Format_ARGB32));
    mine->OnDrawItem = TMenuDrawItemEvent::Callable([&](TObject*, TCanvas*, TRect, bool) { ++drawn; }, mine);
    mine->OnMeasureItem =
        TMenuMeasureItemEvent::Callable([&](TObject*, TCanvas*, int&, int&) { ++drawn; }, mine);
    mine->OnAdvancedDrawItem = TAdvancedMenuDrawItemEvent::Callable(
        [&](TObject*, TCanvas*, TRect, TOwnerDrawState) { ++drawn; }, mine);
    Grid->IndicatorTitle()->SetDropdownMenu(own);
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh});

    TPopupMenu* menu = nullptr;
    for (int pass = 0; pass < 2; ++pass) { // a second build starts afresh
        Grid->Center()->BuildIndicatorTitleMenu(Grid, menu);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->Name(), u"DBGridEhIndicatorTitlePopupMenu"_qs);
        QStringList captions;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            captions << menu->Items()->Items(i)->Caption();
        EXPECT_EQ(captions,
                  (QStringList{u"Видимые столбцы"_qs, u"Вырезать"_qs, u"Копировать"_qs, u"Вставить"_qs,
                               u"Удалить"_qs, u"Выбрать все"_qs, u"-"_qs, u"Свой"_qs}));
    }
    EXPECT_FALSE(menu->Items()->Items(1)->Enabled());
    EXPECT_TRUE(menu->Items()->Items(2)->Enabled());
    EXPECT_EQ(menu->Items()->Items(2)->ShortCut(), TextToShortCut(u"Ctrl+C"_qs));

    TMenuItem* copy = menu->Items()->Items(7);
    ASSERT_NE(copy, mine);
    EXPECT_EQ(copy->Action(), action);
    EXPECT_EQ(copy->AutoHotkeys(), maManual);
    EXPECT_EQ(copy->AutoLineReduction(), maAutomatic);
    EXPECT_EQ(copy->HelpContext(), 42);
    EXPECT_EQ(copy->Hint(), u"hint"_qs);
    EXPECT_EQ(copy->GroupIndex(), 3);
    EXPECT_TRUE(copy->RadioItem());
    EXPECT_EQ(copy->Break(), mbBarBreak);
    ASSERT_TRUE(copy->HasBitmap());
    EXPECT_EQ(copy->Bitmap()->Image().size(), QSize(4, 3));
    TCanvas* noCanvas = nullptr;
    int w = 0, h = 0;
    copy->OnDrawItem(copy, noCanvas, TRect(), false);
    copy->OnMeasureItem(copy, noCanvas, w, h);
    copy->OnAdvancedDrawItem(copy, noCanvas, TRect(), TOwnerDrawState());
    EXPECT_EQ(drawn, 3);
    copy->Click(); // no click handler: the action runs
    EXPECT_EQ(actionRuns, 1);
    delete action; // the copy lets go of a freed action
    EXPECT_EQ(copy->Action(), nullptr);
    EXPECT_EQ(mine->Action(), nullptr);

    // The column items toggle visibility, but never hide the last visible column.
    TMenuItem* columns = menu->Items()->Items(0);
    ASSERT_EQ(columns->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(columns->Items(i)->Checked());
    columns->Items(0)->Click();
    columns->Items(1)->Click();
    EXPECT_FALSE(Grid->Columns()->Columns(0)->Visible());
    EXPECT_FALSE(Grid->Columns()->Columns(1)->Visible());
    columns->Items(2)->Click();
    EXPECT_TRUE(Grid->Columns()->Columns(2)->Visible());
    EXPECT_TRUE(columns->Items(2)->Checked());
    columns->Items(0)->Click();
    EXPECT_TRUE(Grid->Columns()->Columns(0)->Visible());
    EXPECT_TRUE(columns->Items(0)->Checked());
}

} // namespace

namespace {

TEST_F(FilterGrid, ConditionDialogFromTheList) {
    Grid->STFilter()->SetInstantApply(true);
    Grid->StartFilterEdit(Col("Qty"));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->SetText(QStringLiteral(">4"));
    edit->DropDown();
    TPopupListboxEh* list = edit->PopupListbox();
    const int dialogRow = IndexOf(edit->Items(), "(Условие...)");
    // Cancelled: the typed text reached the column, nothing was applied.
    QTimer::singleShot(100, [] { SimpleFilterDialog()->SetModalResult(mrCancel); });
    list->SetItemIndex(dialogRow);
    edit->CloseUp(true);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u">4"_qs);
    EXPECT_EQ(Applied, 0);
    // OK with the dialog's rows: the filter is written and, applying instantly, applied.
    edit->DropDown();
    QTimer::singleShot(100, [] {
        TDBGridEhSimpleFilterDialog* d = SimpleFilterDialog();
        EXPECT_EQ(d->DBComboBoxEh1->Text(), u"4"_qs);
        d->DBComboBoxEh1->SetText(QStringLiteral("5"));
        d->SetModalResult(mrOk);
    });
    list->SetItemIndex(dialogRow);
    edit->CloseUp(true);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u">5"_qs);
    EXPECT_EQ(Applied, 1);
    EXPECT_EQ(Table->RecordCount(), 3);
}

TEST_F(FilterGrid, ColumnOrCentreGoingAwayWhileInUse) {
    Grid->StartFilterEdit(Col("Qty"));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->DropDown();
    Column("Qty")->Free();
    EXPECT_FALSE(edit->Visible());
    EXPECT_FALSE(Grid->FilterEditMode());
    Pump();

    auto* own = new TDBGridEhCenter();
    Grid->SetCenter(own);
    EXPECT_EQ(Grid->Center(), own);
    EXPECT_TRUE(own->GridInChangeNotification(Grid));
    delete own;
    EXPECT_EQ(Grid->Center(), nullptr) << "the freed centre leaves the grid without one";
}

} // namespace

namespace {

// Every kind of condition the grid writes, evaluated by the memory table.
TEST_F(FilterGrid, MemoryTableEvaluatesEveryFilterTheGridWrites) {
    Table->AppendRecord({Variant(21), Variant(u"Мир"_qs), Null()});
    Table->AppendRecord({Variant(22), Variant(u"O'Brien"_qs), Variant(3)});
    struct Case {
        const char* field;
        const char* text;
        int count;
    } cases[] = {
        {"Qty", "=3", 4},           {"Qty", "in (3,5)", 7},
        {"Qty", "!in (3,5)", 15}, // the empty value is not in the list
        {"Qty", ">=5 AND <6", 3},   {"Qty", "=0 OR =Null", 3},
        {"Qty", "=Null", 1},        {"Qty", "<>Null", 21},
        {"Name", "~Name 1%", 11},   {"Name", "!~Name 1%", 11},
        {"Name", "Мир", 1},         {"Name", "'O''Brien'", 1},
        {"Name", "<>'Name 2'", 21},
    };
    for (const Case& k : cases) {
        Grid->ClearFilter();
        Column(k.field)->STFilter()->SetExpressionStr(QString::fromUtf8(k.text));
        Grid->ApplyFilter();
        EXPECT_EQ(Table->RecordCount(), k.count) << k.text << " -> " << Table->Filter().toStdString();
    }
    // Two columns at once.
    Grid->ClearFilter();
    Column("Qty")->STFilter()->SetExpressionStr(QStringLiteral("=3"));
    Column("Name")->STFilter()->SetExpressionStr(QStringLiteral("~Name%"));
    Grid->ApplyFilter();
    EXPECT_EQ(Table->RecordCount(), 3);
}

TEST_F(FilterGrid, DateTimeConditionsKeepTheirTime) {
    auto* dates = Create<TMemTableEh>(Form);
    dates->FieldDefs()->Add(QStringLiteral("D"), ftDateTime);
    dates->CreateDataSet();
    dates->AppendRecord({Variant::FromDate(EncodeDate(2024, 1, 2))});
    dates->AppendRecord({Variant::FromDate(EncodeDate(2024, 1, 2) + EncodeTime(10, 30, 0, 0))});
    dates->AppendRecord({Variant::FromDate(EncodeDate(2024, 1, 3))});
    Table = dates;
    Source->SetDataSet(dates);
    Pump();
    TSTColumnFilterEh* f = Column("D")->STFilter();
    f->SetExpressionStr(QStringLiteral(">=01/02/2024 10:30:00"));
    Grid->ApplyFilter();
    EXPECT_EQ(dates->RecordCount(), 2) << dates->Filter().toStdString();
    // The shown form of the condition reads back to the same filter.
    f->SetExpressionStr(f->ExpressionAsText());
    Grid->ApplyFilter();
    EXPECT_EQ(dates->RecordCount(), 2) << f->ExpressionStr().toStdString();
}

} // namespace

namespace {

TEST_F(FilterGrid, CtrlSpaceStartsANewChoiceAfterAnAcceptedCloseAndThenAdds) {
    Grid->StartFilterEdit(Col("Qty"));
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    edit->DropDown();
    TPopupListboxEh* list = edit->PopupListbox();
    TStrings* items = edit->Items();
    Byte keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    auto ctrlSpace = [&](const char* row) {
        list->SetItemIndex(IndexOf(items, row));
        edit->Perform(WM_CHAR, u' ', 0);
        EXPECT_TRUE(edit->ListVisible());
        EXPECT_EQ(list->ItemIndex(), IndexOf(items, row));
    };
    ctrlSpace("2");
    ctrlSpace("4");
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('2','4')"_qs);
    // Closing with the "5" row accepted runs it once more and ends the choice.
    list->SetItemIndex(IndexOf(items, "5"));
    edit->CloseUp(true);
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('2','4','5')"_qs);
    edit->DropDown();
    ctrlSpace("6");
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"='6'"_qs);
    ctrlSpace("0");
    EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"in ('0','6')"_qs);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    edit->CloseUp(false);
}

} // namespace

namespace {

// The filter row from the keyboard: Up on the first record enters it, the editor's keys walk
// the filter cells (wrapping, skipping cells without a filter), Down leaves for the data.
TEST_F(FilterGrid, KeysEnterWalkAndLeaveTheFilterRow) {
    Grid->SetFocus();
    Pump();
    const int name = Col("Name");
    Grid->SetSelectedIndex(name);
    Table->First();
    Word key = VK_UP;
    Grid->Perform(WM_KEYDOWN, key, 0);
    ASSERT_TRUE(Grid->FilterEditMode());
    EXPECT_EQ(Grid->FilterCol(), name);
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    ASSERT_TRUE(edit && edit->Visible());

    // ID, Name, Qty.
    ASSERT_EQ(Grid->VisibleColumnCount(), 3);
    Byte keys[256] = {};
    auto press = [&](Word k, bool shift = false, bool ctrl = false) {
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        edit->Perform(WM_KEYDOWN, k, 0);
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };
    const struct {
        Word key;
        bool shift, ctrl;
        int col;
    } steps[] = {
        {VK_HOME, false, true, 0}, {VK_TAB, false, false, 1},
        {VK_END, false, true, 2},  {VK_TAB, false, false, 0}, // wraps round to the first cell
        {VK_TAB, true, false, 2},                             // and back
        {VK_UP, false, false, 2},                             // Up stays in the row
    };
    for (const auto& s : steps) {
        press(s.key, s.shift, s.ctrl);
        EXPECT_EQ(Grid->FilterCol(), s.col) << s.key;
    }
    // A cell without a filter is stepped over.
    Column("Name")->STFilter()->SetVisible(false);
    press(VK_TAB, true);
    EXPECT_EQ(Grid->FilterCol(), 0);
    Column("Name")->STFilter()->SetVisible(true);
    press(VK_TAB);
    ASSERT_EQ(Grid->FilterCol(), name);

    // Left moves the caret inside a text; at its start it moves to the previous cell and hands
    // the text to its column.
    edit->SetText(QStringLiteral("ab"));
    edit->SetSelStart(1);
    edit->SetSelLength(0);
    press(VK_LEFT);
    EXPECT_EQ(Grid->FilterCol(), name);
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    press(VK_LEFT);
    EXPECT_EQ(Grid->FilterCol(), 0);
    EXPECT_EQ(Column("Name")->STFilter()->ExpressionStr(), u"ab"_qs);

    // Tab is never typed into the text.
    edit->SetText(QString());
    edit->Perform(WM_CHAR, VK_TAB, 0);
    EXPECT_EQ(edit->Text(), QString());

    // Down leaves the filter row for the first record in the buffer, in the column edited.
    const int filterCol = Grid->FilterCol();
    Table->MoveBy(3);
    const int first = Table->RecNo() - Grid->DataLink()->ActiveRecord();
    press(VK_DOWN);
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_FALSE(edit->Visible());
    EXPECT_EQ(Grid->SelectedIndex(), filterCol);
    EXPECT_EQ(Table->RecNo(), first);
}

// A selection that a move would clear keeps the filter editor hidden; clearing it shows it again.
TEST_F(FilterGrid, SelectionHidesTheFilterEditorWhenMovesClearIt) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghClearSelection});
    Grid->StartFilterEdit(Col("Qty"));
    ASSERT_TRUE(Grid->IsFilterEditActive());
    Grid->Selection()->SelectAll();
    EXPECT_FALSE(Grid->IsFilterEditActive());
    Grid->UpdateFilterEdit(false);
    EXPECT_FALSE(Grid->FilterEdit()->Visible());
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghClearSelection});
    EXPECT_TRUE(Grid->IsFilterEditActive());
    Grid->UpdateFilterEdit(true);
    EXPECT_TRUE(Grid->FilterEdit()->Visible());
}

// The in-title list closes without running anything when the grid leaves cancel mode or loses
// the focus to another control; the focus going into the list keeps it.
TEST_F(FilterGrid, InTitleListClosesOnCancelModeAndFocusLoss) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Pump();
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool closes;
    } cases[] = {
        {"cancel mode", [&] { Grid->Perform(WM_CANCELMODE, 0, 0); }, true},
        {"focus to the list", [&] { Grid->Perform(WM_KILLFOCUS, WPARAM(list->Handle()), 0); }, false},
        {"focus elsewhere", [&] { Grid->Perform(WM_KILLFOCUS, WPARAM(other->Handle()), 0); }, true},
        {"cancel mode of the list", [&] { Grid->Perform(CM_CANCELMODE, 0, LPARAM(list)); }, false},
        {"cancel mode of another control", [&] { Grid->Perform(CM_CANCELMODE, 0, LPARAM(other)); }, true},
    };
    for (const Case& c : cases) {
        Grid->DropDownInTitleFilterListbox(Column("Qty"));
        ASSERT_TRUE(Grid->InTitleFilterListboxVisible());
        c.act();
        EXPECT_EQ(!Grid->InTitleFilterListboxVisible(), c.closes) << c.what;
        if (Grid->InTitleFilterListboxVisible()) Grid->CloseInTitleFilterListbox(false);
    }
    EXPECT_EQ(Applied, 0);
}

// A press outside the open in-title list asks the grid to close it a moment later; a grid freed
// in that moment is not called. Freed before the list's watch passes the press on, and after it
// passed it on but before the grid's own close ran.
TEST_F(FilterGrid, InTitleListCloseAskedForByAPressDoesNotReachAFreedGrid) {
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 320, 80, 20);
    Pump();
    for (const bool watchPassedItOn : {false, true}) {
        SCOPED_TRACE(watchPassedItOn ? "after the watch" : "before the watch");
        auto* grid = Create<TDBGridEh>(Form);
        grid->SetParent(Form);
        grid->SetBounds(0, 0, 500, 300);
        grid->SetDataSource(Source);
        grid->STFilter()->SetVisible(true);
        grid->STFilter()->SetLocation(stflInTitleFilterEh);
        Pump();
        grid->DropDownInTitleFilterListbox(grid->VisibleColumn(Col("Qty")));
        ASSERT_TRUE(grid->InTitleFilterListboxVisible());
        QWidget* target = other->Widget();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(target->mapToGlobal(QPoint(5, 5))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        if (watchPassedItOn) QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        grid->Free();
        Pump();
        Pump();
    }
}

// Esc in the data clears the selection.
TEST_F(FilterGrid, EscClearsTheSelection) {
    Grid->Selection()->SelectAll();
    ASSERT_NE(Grid->Selection()->SelectionType(), gstNon);
    Grid->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);
}

// The indicator title's menu asks the grid which edit actions it may run now; a press on the
// title button pops the menu up and an item runs the grid's own action.
TEST_F(FilterGrid, IndicatorTitleButtonMenuRunsTheGridsActions) {
    Grid->IndicatorTitle()->SetTitleButton(true);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaSelectAllEh, geaDeleteEh});
    Grid->SetReadOnly(true);
    bool seenByEvent = false;
    Grid->OnIndicatorTitleMouseDown =
        TGridEhCellMouseEvent::Callable([&](TCustomGridEh*, TGridCoord Cell, TMouseButton, TShiftState, int,
                                            int, bool&) { seenByEvent = Cell.X == 0 && Cell.Y == 0; },
                                        this);
    QStringList enabled;
    SetPopupMenuHook([&](TPopupMenu* Menu, int, int) -> TMenuItem* {
        TMenuItem* pick = nullptr;
        for (int i = 0; i < Menu->Items()->Count(); ++i) {
            TMenuItem* item = Menu->Items()->Items(i);
            if (item->Enabled()) enabled << item->Caption();
            if (item->Caption() == u"Выбрать все"_qs) pick = item;
        }
        return pick;
    });
    const TRect cell = Grid->CellRect(0, 0);
    Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.Left + 3, cell.Top + 3));
    Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(cell.Left + 3, cell.Top + 3));
    SetPopupMenuHook(nullptr);
    EXPECT_TRUE(seenByEvent);
    // Cut and paste are not among the actions, deleting is refused by a read-only grid.
    EXPECT_EQ(enabled, (QStringList{u"Видимые столбцы"_qs, u"Копировать"_qs, u"Выбрать все"_qs}));
    EXPECT_EQ(Grid->Selection()->SelectionType(), gstAll);
    EXPECT_FALSE(Grid->IndicatorTitle()->Down());
}

} // namespace

namespace {

// A column whose values are codes shown by their titles filters by the codes whatever the
// user types or checks in titles: a column whose filter reads the titles from a list data set,
// and a lookup field column.
TEST_F(FilterGrid, TitlesTypedOrCheckedFilterByTheirCodes) {
    auto* codes = Create<TMemTableEh>(Form);
    codes->FieldDefs()->Add(QStringLiteral("Code"), ftInteger);
    codes->FieldDefs()->Add(QStringLiteral("Title"), ftString, 20);
    codes->CreateDataSet();
    const char* titles[] = {"Ноль", "Один", "Два", "Три", "Четыре", "Пять", "Шесть"};
    for (int i = 0; i < 7; ++i)
        codes->AppendRecord({Variant(i), Variant(QString::fromUtf8(titles[i]))});
    auto* codeSource = Create<TDataSource>(Form);
    codeSource->SetDataSet(codes);

    auto* t = Create<TMemTableEh>(Form);
    auto* qty = Create<TIntegerField>(Form);
    qty->SetFieldName(QStringLiteral("Qty"));
    qty->SetDataSet(t);
    auto* title = Create<TStringField>(Form);
    title->SetFieldName(QStringLiteral("QtyTitle"));
    title->SetFieldKind(fkLookup);
    title->SetLookupDataSet(codes);
    title->SetKeyFields(QStringLiteral("Qty"));
    title->SetLookupKeyFields(QStringLiteral("Code"));
    title->SetLookupResultField(QStringLiteral("Title"));
    title->SetDataSet(t);
    t->CreateDataSet();
    for (int i = 1; i <= 20; ++i)
        t->AppendRecord({Variant(i % 7)});
    t->First();
    Table = t;
    Source->SetDataSet(t);
    Pump();
    TSTColumnFilterEh* listed = Column("Qty")->STFilter();
    listed->SetKeyField(QStringLiteral("Code"));
    listed->SetListField(QStringLiteral("Title"));
    listed->SetListSource(codeSource);
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Pump();

    auto firstQty = [&] {
        t->First();
        return t->FieldByName(QStringLiteral("Qty"))->AsInteger();
    };
    struct Case {
        const char* field;
        const char* typed;
        const char* typedTitle;
        int typedCode;
        const char* checked;
        int checkedCode;
    } cases[] = {{"Qty", "=Три", "Три", 3, "Пять", 5}, {"QtyTitle", "=Два", "Два", 2, "Шесть", 6}};
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    TStrings* items = list->Items();
    TPopupListboxItemEhData* data = PopupListboxItemEhData();
    bool close = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TSTColumnFilterEh* f = Column(c.field)->STFilter();
        Grid->ClearFilter();
        f->SetExpressionStr(QString::fromUtf8(c.typed));
        Grid->ApplyFilter();
        EXPECT_EQ(t->RecordCount(), 3) << t->Filter().toStdString();
        EXPECT_EQ(firstQty(), c.typedCode);
        // The list shows titles, the typed one checked.
        Grid->DropDownInTitleFilterListbox(Column(c.field));
        const int typedRow = IndexOf(items, c.typedTitle);
        ASSERT_GE(typedRow, 0);
        EXPECT_TRUE(f->ListValuesCheckingState()[typedRow]);
        Grid->CloseInTitleFilterListbox(false);

        Grid->ClearFilter();
        Grid->DropDownInTitleFilterListbox(Column(c.field));
        const int row = IndexOf(items, c.checked);
        ASSERT_GE(row, 0);
        data->HandleMouseDown(list, row, TPoint(), mbLeft, TShiftState());
        data->HandleMouseUp(list, row, TPoint(), mbLeft, TShiftState(), close);
        EXPECT_EQ(f->ExpressionStr(), u"='"_qs + QString::fromUtf8(c.checked) + u"'"_qs);
        Grid->CloseInTitleFilterListbox(false);
        Grid->ApplyFilter();
        EXPECT_EQ(t->RecordCount(), 3) << t->Filter().toStdString();
        EXPECT_EQ(firstQty(), c.checkedCode);
        Grid->DropDownInTitleFilterListbox(Column(c.field));
        EXPECT_TRUE(f->ListValuesCheckingState()[IndexOf(items, c.checked)]);
        Grid->CloseInTitleFilterListbox(false);

        // A code the list lacks shows as itself; that text given back keeps the code.
        TSTFilterExpressionEh e = f->Expression();
        e.ExpressionType = botNumber;
        e.Operator1 = foEqual;
        e.Operand1 = Variant(9);
        f->SetExpression(e);
        f->SetExpressionStr(f->ExpressionStr());
        EXPECT_EQ(f->GetOperand1().AsInteger(), 9) << f->ExpressionStr().toStdString();
    }
    listed->SetListSource(nullptr);
}

// Leaving the filter row gives the cell editor back when the grid always shows it.
TEST_F(FilterGrid, LeavingTheFilterRowRestoresTheAlwaysShownEditor) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    Grid->SetFocus();
    Pump();
    ASSERT_TRUE(Grid->EditorMode());
    Grid->StartFilterEdit(Col("Name"));
    EXPECT_FALSE(Grid->EditorMode());
    Grid->StopFilterEdit();
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_TRUE(Grid->EditorMode());
    ASSERT_TRUE(Grid->InplaceEditor());
    EXPECT_TRUE(Grid->InplaceEditor()->Visible());
}

// The filter row's lines default to the grid's data line colours; the settings copy by Assign.
TEST_F(FilterGrid, FilterRowLinesAndSettingsFollowTheGrid) {
    Grid->GridLineParams()->SetDataHorzColor(clRed);
    Grid->GridLineParams()->SetDataVertColor(clLime);
    EXPECT_EQ(Grid->STFilter()->GetHorzLineColor(), clRed);
    EXPECT_EQ(Grid->STFilter()->GetVertLineColor(), clLime);
    Grid->STFilter()->SetHorzLineColor(clBlue);
    EXPECT_EQ(Grid->STFilter()->GetHorzLineColor(), clBlue);

    auto* other = Create<TDBGridEh>(Form);
    other->STFilter()->SetLocal(true);
    Grid->SetSTFilter(other->STFilter());
    EXPECT_TRUE(Grid->STFilter()->Local());
    EXPECT_FALSE(Grid->STFilter()->Visible());
    EXPECT_NE(Grid->STFilter(), other->STFilter());
}

// The sort rows of a list opened for a grouping level order the level, not the column.
TEST_F(FilterGrid, SortRowsOfAGroupingLevelOrderTheLevel) {
    Grid->DataGrouping()->GroupLevels()->Add()->SetColumn(Column("Qty"));
    Grid->DataGrouping()->SetActive(true);
    Pump();
    TGridDataGroupLevelEh* level = Grid->DataGrouping()->ActiveGroupLevels(0);
    ASSERT_TRUE(level);
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->ShowInTitleFilterListbox(Column("Qty"), TRect(0, 0, 60, 20));
    Grid->SetInTitleFilterListboxGroupLevel(level);
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    PopupListboxItemEhSort(smDownEh)->Execute(list, 0, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(level->SortOrder(), soDescEh);
    PopupListboxItemEhSort(smUpEh)->Execute(list, 0, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(level->SortOrder(), soAscEh);
    EXPECT_EQ(Column("Qty")->Title()->SortMarker(), smNoneEh);
    // Closed, the list forgets the level: its sort rows mark the column again.
    Grid->CloseInTitleFilterListbox(false);
    EXPECT_EQ(Grid->InTitleFilterListboxGroupLevel(), nullptr);
    Grid->ShowInTitleFilterListbox(Column("Qty"), TRect(0, 0, 60, 20));
    PopupListboxItemEhSort(smDownEh)->Execute(list, 0, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(Column("Qty")->Title()->SortMarker(), smDownEh);
    Grid->CloseInTitleFilterListbox(false);
}

// The grid's own cancel mode keeps the in-title list only while the mouse is on the button that
// dropped it; closing the list forgets that button.
TEST_F(FilterGrid, InTitleListAndTheGridsOwnCancelMode) {
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Pump();
    const TRect title = Grid->CellRect(Col("Qty") + Grid->IndicatorOffset(), 0);
    const int bw = Column("Qty")->GetFilterButtonAreaWidth();
    ASSERT_GT(bw, 0);
    const TPoint onButton(title.Right - bw / 2, (title.Top + title.Bottom) / 2);
    TPoint screen = Grid->ClientToScreen(onButton);
    SetCursorPos(screen.X, screen.Y);
    Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onButton.X, onButton.Y));
    Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(onButton.X, onButton.Y));
    ASSERT_TRUE(Grid->InTitleFilterListboxVisible());
    ASSERT_TRUE(Grid->TrackingStateRect().Contains(onButton));
    Grid->Perform(CM_CANCELMODE, 0, LPARAM(Grid));
    EXPECT_TRUE(Grid->InTitleFilterListboxVisible());
    Grid->CloseInTitleFilterListbox(false);
    EXPECT_TRUE(Grid->TrackingStateRect().IsEmpty());

    // Elsewhere in the grid the grid's cancel mode closes it.
    const TRect cell = Grid->CellRect(Col("Name") + Grid->IndicatorOffset(), Grid->TopDataOffset() + 1);
    screen = Grid->ClientToScreen(TPoint(cell.Left + 3, cell.Top + 3));
    SetCursorPos(screen.X, screen.Y);
    Grid->DropDownInTitleFilterListbox(Column("Qty"));
    Grid->Perform(CM_CANCELMODE, 0, LPARAM(Grid));
    EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
}

// No row of a filter list (sort, separator, command or value) asks for the focus rectangle.
TEST_F(FilterGrid, FilterListRowsDrawNoFocusRectangle) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Pump();
    Grid->DropDownInTitleFilterListbox(Column("Qty"));
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    TStrings* items = list->Items();
    ASSERT_GT(items->Count(), 4);
    for (int i = 0; i < items->Count(); ++i) {
        auto* item = dynamic_cast<TPopupListboxItemEh*>(items->Objects(i));
        ASSERT_TRUE(item) << i;
        EXPECT_FALSE(item->IsSelectable(list, i)) << items->Strings(i).toStdString();
    }
    Grid->CloseInTitleFilterListbox(false);
}

} // namespace
namespace {

// The first column's filter editor stays in its cell with the group indent and with the detail
// panel's button strip in that column.
TEST_F(FilterGrid, FirstColumnFilterEditorStaysInItsCell) {
    const std::function<void()> setups[] = {
        [&] {
            Grid->DataGrouping()->GroupLevels()->Add()->SetColumn(Column("Qty"));
            Grid->DataGrouping()->SetActive(true);
        },
        [&] { Grid->RowDetailPanel()->SetActive(true); },
    };
    for (size_t i = 0; i < std::size(setups); ++i) {
        SCOPED_TRACE(i);
        setups[i]();
        Pump();
        Grid->StartFilterEdit(0);
        const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        EXPECT_EQ(edit->Left(), cell.Left + 1);
        EXPECT_EQ(edit->Left() + edit->Width(), cell.Right);
        Grid->StopFilterEdit();
        Grid->DataGrouping()->SetActive(false);
        Grid->RowDetailPanel()->SetActive(false);
    }
}

} // namespace

namespace {

// In a row panel the in-title list drops down under the column's place with its grid line, and
// never left of the panel when the panel is scrolled.
TEST_F(FilterGrid, RowPanelInTitleListStandsUnderTheColumnsPlace) {
    auto cols = UseRowPanelTable();
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    cols.ID->SetWidth(700);
    Pump();
    ASSERT_TRUE(Grid->Options().Contains(dgRowLines));
    TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
    const int lw = Grid->GridLineWidth();
    ASSERT_GT(lw, 0);
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), 0);
    struct Case {
        const char* what;
        int scrolls;
    } cases[] = {{"unscrolled", 0}, {"scrolled", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.scrolls; ++i)
            Grid->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
        Pump();
        const TRect place = Grid->RowPanelColumnRect(0, cols.Qty, true);
        if (c.scrolls > 0) {
            ASSERT_LT(place.Left, cell.Left);
        }
        Grid->DropDownInTitleFilterListbox(cols.Qty);
        const TPoint at = Grid->ClientToScreen(TPoint(std::max(place.Left, cell.Left), place.Bottom + lw));
        EXPECT_EQ(list->Left(), at.X);
        EXPECT_EQ(list->Top(), at.Y);
        Grid->CloseInTitleFilterListbox(false);
    }
}

} // namespace

namespace {

// With whole-row selection the filter cell being edited is scrolled wholly into view, also when
// it lies several columns past the visible ones and when the keys walk past a cell whose filter
// is hidden; going back to the first cell scrolls back.
TEST_F(FilterGrid, RowSelectScrollsTheEditedFilterCellIntoView) {
    UseTextTable(8, 5, QStringLiteral("r%1c%2"), 120);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgRowSelect, dgTabs});
    Grid->Columns()->Columns(5)->STFilter()->SetVisible(false);
    Pump();
    ASSERT_EQ(Grid->LeftCol(), Grid->IndicatorOffset());
    auto inView = [&](int dataCol) {
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        ASSERT_TRUE(edit && edit->Visible());
        EXPECT_EQ(Grid->FilterCol(), dataCol);
        const TRect cell = Grid->CellRect(dataCol + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
        EXPECT_GT(cell.Width(), 0);
        EXPECT_LE(cell.Right, Grid->ClientWidth());
        EXPECT_GT(edit->Width(), 0);
        EXPECT_EQ(edit->Left(), cell.Left + 1);
        EXPECT_LE(edit->Left() + edit->Width(), Grid->ClientWidth());
    };
    // Far right at once: seven columns past the left edge.
    Grid->StartFilterEdit(7);
    {
        SCOPED_TRACE("far right");
        inView(7);
    }
    // Walking with the keys from the first cell, the hidden filter is stepped over.
    Byte keys[256] = {};
    auto press = [&](Word k, bool ctrl = false) {
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        Grid->FilterEdit()->Perform(WM_KEYDOWN, k, 0);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };
    press(VK_HOME, true);
    {
        SCOPED_TRACE("back to the first cell");
        inView(0);
        EXPECT_EQ(Grid->LeftCol(), Grid->IndicatorOffset());
    }
    for (int expected : {1, 2, 3, 4, 6, 7}) {
        SCOPED_TRACE(expected);
        press(VK_TAB);
        inView(expected);
    }
}

} // namespace

namespace {

// An applying handler that fails, the grid's or the centre's, still leaves the grid as any
// application does: the left column back where it was, painting unlocked, the editor reloaded
// from the column's filter, the footer sums recounted.
TEST_F(FilterGrid, FailingApplyHandlerStillRestoresTheGrid) {
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        Grid->Columns()->Columns(i)->SetWidth(300);
    Grid->SetFooterRowCount(1);
    Column("Qty")->Footer()->SetValueType(fvtSum);
    Grid->SumList()->SetActive(true);
    Pump();
    const String sum = Grid->GetFooterValue(0, Column("Qty"));
    ASSERT_FALSE(sum.isEmpty());
    const int left = Grid->LeftCol();
    const auto own = std::make_unique<TDBGridEhCenter>();
    Grid->SetCenter(own.get());
    auto failing = [&] {
        Grid->SetLeftCol(left + 2);
        Grid->FilterEdit()->SetText(QStringLiteral("typed meanwhile"));
        Grid->SumList()->SumCollection()->Items(0)->SumValue = Currency(-1);
        throw Exception(QStringLiteral("No connection"));
    };
    for (bool byCentre : {false, true}) {
        SCOPED_TRACE(byCentre ? "the centre's handler" : "the grid's handler");
        if (byCentre) {
            Grid->OnApplyFilter = {};
            own->OnApplyFilter =
                TDBGridEhCenterNotifyEvent::Callable([&](TCustomDBGridEh*) { failing(); }, this);
        } else {
            Grid->OnApplyFilter = TNotifyEvent::Callable([&](TObject*) { failing(); }, this);
        }
        Grid->StartFilterEdit(Col("ID"));
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        edit->SetText(byCentre ? QStringLiteral(">4") : QStringLiteral(">3"));
        EXPECT_THROW(Grid->ApplyFilter(), Exception);
        EXPECT_EQ(Grid->LeftCol(), left);
        EXPECT_FALSE(Grid->IsPaintLocked());
        EXPECT_TRUE(edit->Visible());
        EXPECT_EQ(edit->Text(), byCentre ? u">4"_qs : u">3"_qs);
        EXPECT_EQ(Column("ID")->STFilter()->ExpressionStr(), edit->Text());
        EXPECT_EQ(Grid->GetFooterValue(0, Column("Qty")), sum);
    }
}

// The grid's, the column's and the centre's list handlers run in that order; one marking the
// list done does not stop the later handlers, only the default filling.
TEST_F(FilterGrid, ListHandlersRunGridColumnCentreInOrder) {
    const auto own = std::make_unique<TDBGridEhCenter>();
    Grid->SetCenter(own.get());
    const char* doneBy = nullptr;
    auto handler = [&doneBy](const char* who) {
        return [&doneBy, who](TCustomDBGridEh*, TColumnEh*, TStrings* Items, bool& Processed) {
            Items->Add(QString::fromLatin1(who));
            if (doneBy && qstrcmp(doneBy, who) == 0) Processed = true;
        };
    };
    Grid->OnFillSTFilterListValues = TDBGridEhFillSTFilterListValuesEvent::Callable(handler("grid"), this);
    Column("Qty")->OnFillSTFilterListValues =
        TDBGridEhFillSTFilterListValuesEvent::Callable(handler("column"), this);
    own->OnFillSTFilterListValues = TDBGridEhCenterFillListEvent::Callable(handler("centre"), this);
    const QStringList handlers{u"grid"_qs, u"column"_qs, u"centre"_qs};
    for (const char* who : {(const char*)nullptr, "grid", "column", "centre"}) {
        SCOPED_TRACE(who ? who : "nobody");
        doneBy = who;
        TStringList items;
        int width = 0;
        Grid->FillSTFilterListItems(Column("Qty")->STFilter(), &items, width, nullptr);
        const QStringList texts = Texts(&items);
        EXPECT_EQ(texts.mid(0, 3), handlers);
        // The default rows follow only when no handler marked the list done.
        EXPECT_EQ(texts.contains(u"(Очистить фильтр)"_qs), who == nullptr);
        EXPECT_EQ(texts.contains(u"3"_qs), who == nullptr);
        EXPECT_EQ(items.Objects(0), PopupListboxItemEhData());
        EXPECT_EQ(Column("Qty")->STFilter()->ListValuesCheckingState().size(), size_t(items.Count()));
    }
    Grid->SetCenter(nullptr);
    EXPECT_EQ(Grid->Center(), nullptr) << "a nil centre leaves none";
    Grid->SetCenter(DefaultGridCenter());
    EXPECT_EQ(Grid->Center(), DefaultGridCenter());
}

// With the centre's FilterEditCloseUpApplyFilter the editor's list applies when it closes
// accepting: a typed text at once, and "(Все)", "(Не пустые)" and "(Пустые)" with their
// conditions; without it those rows only set the column's text.
TEST_F(FilterGrid, ClosingTheListAppliesWhenTheCentreSaysSo) {
    const auto own = std::make_unique<TDBGridEhCenter>();
    Grid->SetCenter(own.get());
    Table->Edit();
    Table->FieldByName(QStringLiteral("Qty"))->Clear();
    Table->Post();
    const int qty = Col("Qty");
    struct Case {
        const char* row;
        const char* text;
        int count;
    } cases[] = {
        {"(Пустые)", "=Null", 1},
        {"(Не пустые)", "<>Null", 19},
        {"(Все)", "", 20},
    };
    for (bool closeUpApplies : {false, true}) {
        own->FilterEditCloseUpApplyFilter = closeUpApplies;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.row) + (closeUpApplies ? " applying" : " not applying"));
            Table->SetFiltered(false);
            Table->SetFilter(QStringLiteral("[Qty] = 3"));
            Table->SetFiltered(true);
            Grid->StartFilterEdit(qty);
            TInplaceFilterEditEh* edit = Grid->FilterEdit();
            edit->DropDown();
            const int before = Applied;
            edit->PopupListbox()->SetItemIndex(IndexOf(edit->Items(), c.row));
            edit->CloseUp(true);
            EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), QString::fromUtf8(c.text));
            EXPECT_EQ(Applied - before, closeUpApplies ? 1 : 0);
            EXPECT_EQ(Table->RecordCount(), closeUpApplies ? c.count : 3);
        }
    }
    // A typed text closed with no row chosen applies only when the centre says so.
    for (bool closeUpApplies : {false, true}) {
        SCOPED_TRACE(closeUpApplies ? "typed, applying" : "typed, not applying");
        own->FilterEditCloseUpApplyFilter = closeUpApplies;
        Grid->StartFilterEdit(qty);
        TInplaceFilterEditEh* edit = Grid->FilterEdit();
        edit->SetText(QStringLiteral("=5"));
        edit->DropDown();
        const int before = Applied;
        const int shownBefore = Table->RecordCount();
        edit->PopupListbox()->SetItemIndex(-1);
        edit->CloseUp(true);
        EXPECT_EQ(Applied - before, closeUpApplies ? 1 : 0);
        EXPECT_EQ(Table->RecordCount(), closeUpApplies ? 3 : shownBefore);
        if (closeUpApplies) {
            EXPECT_EQ(Column("Qty")->STFilter()->ExpressionStr(), u"=5"_qs);
        }
        // Closed without accepting, nothing is applied.
        edit->DropDown();
        edit->CloseUp(false);
        EXPECT_EQ(Applied - before, closeUpApplies ? 1 : 0);
    }
    Grid->StopFilterEdit();
}

// A hidden column takes no filter editing, whether asked for directly, by the current column or
// by walking the filter row.
TEST_F(FilterGrid, HiddenColumnTakesNoFilterEdit) {
    // Data column indexes: ID 0, Name 1, Qty 2.
    TDBGridColumnsEh* cols = Grid->Columns();
    ASSERT_EQ(cols->Columns(1)->FieldName(), u"Name"_qs);
    cols->Columns(1)->SetVisible(false);
    Pump();
    EXPECT_FALSE(Grid->IsFilterableColumn(1));
    Grid->StartFilterEdit(1);
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_EQ(Grid->FilterCol(), -1);
    Grid->StartFilterEdit(0);
    ASSERT_TRUE(Grid->FilterEditMode());
    Byte keys[256] = {};
    SetKeyboardState(keys);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgTabs});
    Grid->FilterEdit()->Perform(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(Grid->FilterCol(), 2);
    EXPECT_EQ(Grid->FilterEdit()->FColumn, cols->Columns(2));
}

} // namespace

namespace {

// A centre that counts its default handling of clicks.
struct ProbeCenter : TDBGridEhCenter {
    int CellDefaults = 0, IndicatorDefaults = 0;
    void DefaultCellMouseClick(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button, TShiftState Shift,
                               int X, int Y) override {
        ++CellDefaults;
        TDBGridEhCenter::DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
    }
    void DefaultIndicatorTitleMouseDown(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                        TShiftState Shift, int X, int Y) override {
        ++IndicatorDefaults;
        TDBGridEhCenter::DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
    }
};

// Clicks on a cell and presses on the indicator title reach the grid's centre: its event
// sees the cell and, unless it marks the click processed, the default handling follows (for
// the indicator title, the grid's own handling and event).
TEST_F(FilterGrid, CentreClickEventsAndTheirDefaults) {
    auto* probe = new ProbeCenter();
    Grid->SetCenter(probe);
    bool processed = false;
    std::vector<TGridCoord> cellsSeen, titlesSeen;
    probe->OnCellMouseClick = TDBGridEhCenterCellMouseEvent::Callable(
        [&](TCustomDBGridEh*, TGridCoord Cell, TMouseButton, TShiftState, int, int, bool& Processed) {
            cellsSeen.push_back(Cell);
            Processed = processed;
        },
        this);
    probe->OnIndicatorTitleMouseDown = TDBGridEhCenterCellMouseEvent::Callable(
        [&](TCustomDBGridEh*, TGridCoord Cell, TMouseButton, TShiftState, int, int, bool& Processed) {
            titlesSeen.push_back(Cell);
            Processed = processed;
        },
        this);
    int gridTitleEvents = 0;
    Grid->OnIndicatorTitleMouseDown = TGridEhCellMouseEvent::Callable(
        [&](TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, int, int, bool& Handled) {
            ++gridTitleEvents;
            Handled = true;
        },
        this);
    // A left press on a data cell starts a selection, which is no click: the right button clicks.
    const TGridCoord dataCell{Col("Name") + Grid->IndicatorOffset(), Grid->TopDataOffset() + 1};
    const TRect cell = Grid->CellRect(dataCell.X, dataCell.Y);
    const TRect title = Grid->CellRect(0, 0);
    auto click = [&](const TRect& r, bool right) {
        Grid->Perform(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON,
                      MAKELPARAM(r.Left + 3, r.Top + 3));
        Grid->Perform(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(r.Left + 3, r.Top + 3));
    };
    for (bool p : {false, true}) {
        SCOPED_TRACE(p ? "processed" : "not processed");
        processed = p;
        cellsSeen.clear();
        titlesSeen.clear();
        probe->CellDefaults = probe->IndicatorDefaults = gridTitleEvents = 0;
        click(cell, true);
        ASSERT_EQ(cellsSeen.size(), 1u);
        EXPECT_EQ(cellsSeen[0].X, dataCell.X);
        EXPECT_EQ(cellsSeen[0].Y, dataCell.Y);
        EXPECT_EQ(probe->CellDefaults, p ? 0 : 1);
        click(title, false);
        ASSERT_EQ(titlesSeen.size(), 1u);
        EXPECT_EQ(titlesSeen[0].X, 0);
        EXPECT_EQ(titlesSeen[0].Y, 0);
        EXPECT_EQ(probe->IndicatorDefaults, p ? 0 : 1);
        EXPECT_EQ(gridTitleEvents, p ? 0 : 1);
    }
    delete probe;
}

// The indicator title menu: a handler of the centre replaces the default menu; without one the
// menu holds only the kinds the centre lists.
TEST_F(FilterGrid, IndicatorTitleMenuOfTheCentresChoice) {
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh});
    TDBGridEhCenter own;
    auto* mine = new TPopupMenu(Form);
    own.OnBuildIndicatorTitleMenu = TDBGridEhCenterBuildMenuEvent::Callable(
        [&](TCustomDBGridEh* G, TPopupMenu*& Menu) {
            EXPECT_EQ(G, Grid);
            Menu = mine;
        },
        this);
    TPopupMenu* menu = nullptr;
    own.BuildIndicatorTitleMenu(Grid, menu);
    EXPECT_EQ(menu, mine);
    EXPECT_EQ(mine->Items()->Count(), 0);

    own.OnBuildIndicatorTitleMenu = {};
    struct Case {
        TDBGridEhStyleIndicatorTitleMenusEh kinds;
        QStringList captions;
    } cases[] = {
        {{itmCopy}, {u"Копировать"_qs}},
        {{itmVisibleColumnsEh, itmSelectAll}, {u"Видимые столбцы"_qs, u"Выбрать все"_qs}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.join(u',').toStdString());
        own.IndicatorTitleMenus = c.kinds;
        menu = nullptr;
        own.BuildIndicatorTitleMenu(Grid, menu);
        ASSERT_TRUE(menu);
        QStringList captions;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            captions << menu->Items()->Items(i)->Caption();
        EXPECT_EQ(captions, c.captions);
    }
}

// Sorting through the centre: its handler replaces the adapter's work.
TEST_F(FilterGrid, CentreSortsThroughItsHandlerBeforeAnyAdapter) {
    struct SortAdapter : TDataSetAdapterEh {
        using TDataSetAdapterEh::TDataSetAdapterEh;
        int Sorts = 0;
        bool WasActive = false;
        void ApplySorting(TCustomDBGridEh*, TDataSet* DataSet, bool IsActive) override {
            ++Sorts;
            WasActive = IsActive && DataSet->Active();
        }
    };
    auto* adapter = new SortAdapter(&TMemTableEh::StaticClassInfo());
    RegisterDataSetAdapterEh(adapter);
    const auto unregister = qScopeGuard([adapter] { UnregisterDataSetAdapterEh(adapter); });
    TDBGridEhCenter own;
    own.ApplySorting(Grid);
    EXPECT_EQ(adapter->Sorts, 1);
    EXPECT_TRUE(adapter->WasActive);
    std::vector<TCustomDBGridEh*> handled;
    own.OnApplySorting =
        TDBGridEhCenterNotifyEvent::Callable([&](TCustomDBGridEh* G) { handled.push_back(G); }, this);
    own.ApplySorting(Grid);
    EXPECT_EQ(adapter->Sorts, 1);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], Grid);
}

// Which columns the text search and the value comparisons may use: every column without a field
// and fields of the readable types, not binary ones; a grid without a centre searches the same.
TEST_F(FilterGrid, BinaryColumnsAreNeitherReadAsTextNorCompared) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    t->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    t->FieldDefs()->Add(QStringLiteral("Notes"), ftMemo);
    t->FieldDefs()->Add(QStringLiteral("Data"), ftBlob);
    t->FieldDefs()->Add(QStringLiteral("Picture"), ftGraphic);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(u"a"_qs)});
    t->AppendRecord({Variant(2), Variant(u"b"_qs), Variant(), Variant(u"zz"_qs)});
    t->First();
    Source->SetDataSet(t);
    Table = t;
    Grid->Columns()->Clear();
    for (const char* f : {"ID", "Name", "Notes", "Data", "Picture", ""})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    Pump();
    const bool expected[] = {true, true, true, false, false, true};
    TDBGridEhCenter* c = Grid->Center();
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
        TColumnEh* column = Grid->Columns()->Columns(i);
        SCOPED_TRACE(column->FieldName().toStdString());
        EXPECT_EQ(c->CanColumnValueReadAsText(Grid, column), expected[i]);
        EXPECT_EQ(c->ColumnValueTypeIsComparable(Grid, column), expected[i]);
    }
    Grid->SetCenter(nullptr);
    for (const TLocateTextOptionsEh opts :
         {TLocateTextOptionsEh{ltoAllFieldsEh}, TLocateTextOptionsEh{ltoAllFieldsEh, ltoMatchFormatEh}}) {
        EXPECT_FALSE(
            Grid->LocateText(Grid, String(), u"zz"_qs, opts, ltdAllEh, ltmAnyPartEh, lttInAllNodesEh));
        EXPECT_FALSE(
            Grid->LocateText(Grid, String(), u"BLOB"_qs, opts, ltdAllEh, ltmAnyPartEh, lttInAllNodesEh));
        EXPECT_TRUE(Grid->LocateText(Grid, String(), u"b"_qs, opts, ltdAllEh, ltmWholeEh, lttInAllNodesEh));
        EXPECT_EQ(t->FieldByName(u"ID"_qs)->AsInteger(), 2);
        t->First();
    }
    Grid->SetCenter(c);
}

} // namespace

// A column moved from code while its filter text is edited keeps the text: the editor follows
// the column, and Enter applies the text to it.
TEST_F(FilterGrid, ColumnMovedFromCodeKeepsTheFilterEditorOnItsColumn) {
    Grid->SetSelectedIndex(Col("Name"));
    Grid->StartFilterEdit(Col("Name"));
    TColumnEh* name = Column("Name");
    Grid->MoveColumn(Col("Name") + Grid->IndicatorOffset(), Col("Qty") + Grid->IndicatorOffset());
    Pump();
    ASSERT_EQ(Col("Name"), 2);
    TInplaceFilterEditEh* edit = Grid->FilterEdit();
    EXPECT_EQ(edit->Left(), Grid->CellRect(2 + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1).Left + 1);
    edit->SetText(QStringLiteral("Name 3"));
    edit->Perform(WM_CHAR, 13, 0);
    EXPECT_EQ(name->STFilter()->ExpressionStr(), u"Name 3"_qs);
    EXPECT_TRUE(Column("Qty")->STFilter()->ExpressionStr().isEmpty());
}

namespace {

// A tall filter row keeps its drop-down button at the filter's button height; the cell below the
// button shows the row's colour.
TEST_F(FilterGrid, FilterCellButtonStopsAtTheFilterButtonHeight) {
    Grid->STFilter()->SetRowHeight(60);
    Grid->STFilter()->SetColor(clYellow);
    Pump();
    const int h = Grid->STFilter()->InplaceEditorButtonHeight();
    const TRect cell = Grid->CellRect(Col("Name") + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    ASSERT_GT(cell.Height(), h + 10);
    const QImage img = Grid->Widget()->grab().toImage();
    const QRgb rowColour = ColorToQColor(clYellow).rgb() | 0xFF000000;
    const int x = cell.Right - Grid->InplaceEditorButtonWidth() / 2 - 1;
    EXPECT_NE(img.pixel(x, cell.Top + h / 2) | 0xFF000000, rowColour) << "no button at the top";
    for (int y = cell.Top + h + 2; y < cell.Bottom - 2; ++y)
        ASSERT_EQ(img.pixel(x, y) | 0xFF000000, rowColour) << "button below its height at y " << y;
}

// Ending filter editing puts the cell editor as the options ask also when no filter cell was
// being edited: applying or clearing filters hides an editor that the options do not keep shown.
TEST_F(FilterGrid, EndingFilterEditingAlwaysRestoresTheCellEditor) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing});
    Grid->SetFocus();
    Pump();
    for (const auto& end :
         std::vector<std::function<void()>>{[this] { Grid->ClearFilter(); }, [this] { Grid->ApplyFilter(); },
                                            [this] { Grid->StopFilterEdit(); }}) {
        Grid->ShowEditor();
        ASSERT_TRUE(Grid->EditorMode());
        end();
        EXPECT_FALSE(Grid->EditorMode());
    }
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgAlwaysShowEditor});
    Grid->HideEditor();
    Grid->ClearFilter();
    EXPECT_TRUE(Grid->EditorMode());
}

} // namespace
