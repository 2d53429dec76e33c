// Presses, drags and releases on the data grid through its window messages: the indicator's row
// selection, group rows, the current column under drags and Shift, and title-click sorting.

#include "DBGridTestFixture.h"
#include "SelectedRecordIds.h"
#include "memtable/MemTableFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <set>
#include <vector>

namespace {

LPARAM Pt(const TPoint& p) {
    return MAKELPARAM(Word(p.X), Word(p.Y));
}

TPoint Centre(const TRect& r) {
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

struct ClickGrid : DBGridFormFixture<TDBGridEh> {
    ClickGrid() : DBGridFormFixture(360, 300) {}

    TPoint Indicator(int DataRow) { return Centre(Grid->CellRect(0, Grid->TopDataOffset() + DataRow)); }
    TPoint Cell(int DataCol, int DataRow) {
        return Centre(Grid->CellRect(DataCol + Grid->IndicatorOffset(), Grid->TopDataOffset() + DataRow));
    }
    void Press(const TPoint& p, WPARAM keys = 0) {
        const TPoint screen = Grid->ClientToScreen(p);
        SetCursorPos(screen.X, screen.Y);
        Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, Pt(p));
    }
    void Move(const TPoint& p, WPARAM keys = 0) { Grid->Perform(WM_MOUSEMOVE, MK_LBUTTON | keys, Pt(p)); }
    void Release(const TPoint& p, WPARAM keys = 0) { Grid->Perform(WM_LBUTTONUP, keys, Pt(p)); }
    std::vector<int> SelectedIds() { return SelectedRecordIds(Grid, Table); }
};

// Region, City, Amount grouped by Region, both groups open: rows East r1 r3 West r0 r2.
struct GroupClickGrid : ClickGrid {
    void SetUp() override {
        ClickGrid::SetUp();
        Table = MakeTable({"Region:s", "City:s", "Amount:f"}, Form).release();
        for (const char* f : {"Region", "City", "Amount"}) {
            TColumnEh* c = Grid->Columns()->Add();
            c->SetFieldName(QString::fromLatin1(f));
            c->SetWidth(150);
        }
        AppendRow(Table, {u"West"_qs, u"Oslo"_qs, 10.0});
        AppendRow(Table, {u"East"_qs, u"Kiev"_qs, 5.0});
        AppendRow(Table, {u"West"_qs, u"Bergen"_qs, 1.0});
        AppendRow(Table, {u"East"_qs, u"Minsk"_qs, 7.5});
        Table->First();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(0));
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Grid->SetFocus();
        Pump();
    }
    TGroupDataTreeNodeEh* Node(int DataRow) {
        return Grid->DataGrouping()->GroupDataTree()->GetFlatVisibleItem(DataRow);
    }
    // The middle of grid row DataRow at x.
    TPoint At(int X, int DataRow) {
        const TRect r = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset() + DataRow);
        return TPoint{X, (r.Top + r.Bottom) / 2};
    }
    void Click(const TPoint& p, WPARAM keys = 0) {
        Press(p, keys);
        Release(p, keys);
    }
};

} // namespace

// A drag over the indicator selects the rows it passes whether the press toggled its row (Ctrl, or
// a grid that keeps the selection) or started a fresh selection.
TEST_F(ClickGrid, IndicatorDragSelectsTheRowsItPasses) {
    const struct {
        bool Ctrl, ClearSelection;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    UseTable(20);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << c.Ctrl << ", clear selection " << c.ClearSelection);
        Grid->Selection()->Clear();
        Table->First();
        TDBGridEhOptions eh = Grid->OptionsEh();
        if (c.ClearSelection)
            eh += TDBGridEhOptions{dghClearSelection};
        else
            eh -= TDBGridEhOptions{dghClearSelection};
        Grid->SetOptionsEh(eh);
        const WPARAM keys = c.Ctrl ? WPARAM(MK_CONTROL) : WPARAM(0);
        SetKeyDown(VK_CONTROL, c.Ctrl);
        Press(Indicator(1), keys);
        Move(Indicator(2), keys);
        Move(Indicator(3), keys);
        Release(Indicator(3), keys);
        SetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(SelectedIds(), (std::vector<int>{2, 3, 4}));
    }
}

// The expand sign is hit where it is painted: at the first scrollable column's start, which moves
// with horizontal scrolling and stays at the frozen columns' start when there are any.
TEST_F(GroupClickGrid, GroupSignIsHitWherePainted) {
    const int start = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset()).Left;
    ASSERT_EQ(Node(0)->DisplayValue(), u"East"_qs);
    Click(At(start + 9, 0));
    EXPECT_FALSE(Node(0)->Expanded());
    Click(At(start + 9, 0));
    EXPECT_TRUE(Node(0)->Expanded());

    // Frozen Region: the sign is still at the start, the text after it takes no toggle.
    Grid->SetFrozenCols(1);
    Pump();
    const int fixedEnd = Grid->CellRect(Grid->IndicatorOffset() + 1, Grid->TopDataOffset()).Left;
    Click(At(fixedEnd + 9, 0));
    EXPECT_TRUE(Node(0)->Expanded()) << "the text right of the frozen column is no sign";
    Click(At(start + 9, 0));
    EXPECT_FALSE(Node(0)->Expanded());
    Click(At(start + 9, 0));
    EXPECT_TRUE(Node(0)->Expanded());

    // Scrolled by a column without frozen columns the sign is out of view.
    Grid->SetFrozenCols(0);
    Grid->SetLeftCol(Grid->FixedCols() + 1);
    Pump();
    ASSERT_EQ(Grid->LeftCol(), Grid->FixedCols() + 1);
    const int shownStart = Grid->CellRect(Grid->LeftCol(), Grid->TopDataOffset()).Left;
    Click(At(shownStart + 9, 0));
    EXPECT_TRUE(Node(0)->Expanded()) << "the sign scrolled out of view";
}

// Ctrl on the sign opens or closes every group of the level; a click beside the sign only makes
// the group row current: the current column stays and no cell is clicked.
TEST_F(GroupClickGrid, GroupRowClicks) {
    int cellClicks = 0;
    Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { ++cellClicks; });
    const int start = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset()).Left;
    SetKeyDown(VK_CONTROL, true);
    Click(At(start + 9, 0), MK_CONTROL);
    SetKeyDown(VK_CONTROL, false);
    EXPECT_FALSE(Node(0)->Expanded());
    ASSERT_EQ(Node(1)->DisplayValue(), u"West"_qs);
    EXPECT_FALSE(Node(1)->Expanded());
    SetKeyDown(VK_CONTROL, true);
    Click(At(start + 9, 1), MK_CONTROL);
    SetKeyDown(VK_CONTROL, false);
    EXPECT_TRUE(Node(0)->Expanded());
    EXPECT_TRUE(Node(3)->Expanded());

    cellClicks = 0;
    const int selected = Grid->SelectedIndex();
    const TRect amount = Grid->CellRect(Grid->IndicatorOffset() + 2, Grid->TopDataOffset() + 3);
    ASSERT_EQ(Node(3)->DisplayValue(), u"West"_qs);
    Click(Centre(amount));
    EXPECT_EQ(Grid->CurGroupDataNode(), Node(3));
    EXPECT_EQ(Grid->SelectedIndex(), selected);
    EXPECT_EQ(cellClicks, 0);
    EXPECT_TRUE(Node(3)->Expanded());
}

// Shift+Right/Left and a drag across columns anchor the rectangle at the cell they start from.
TEST_F(ClickGrid, ColumnMovesAnchorTheRectangleWhereTheyStart) {
    UseTable(10);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle});
    TDBGridEhSelectionRect* rect = Grid->Selection()->Rect();

    SetKeyDown(VK_SHIFT, true);
    Grid->Perform(WM_KEYDOWN, VK_RIGHT, 0);
    Grid->Perform(WM_KEYDOWN, VK_RIGHT, 0);
    SetKeyDown(VK_SHIFT, false);
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstRectangle);
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);

    Grid->Selection()->Clear();
    Press(Cell(0, 2));
    Move(Cell(1, 2));
    Move(Cell(2, 2));
    Release(Cell(2, 2));
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstRectangle);
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);
}

// Another current column ends a running in-place search, by key, by mouse or from code.
TEST_F(ClickGrid, AnotherColumnEndsTheInplaceSearch) {
    UseTable(10);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghIncSearch});
    auto start = [&] {
        Grid->SetSelectedIndex(1);
        SetKeyDown(VK_CONTROL, true);
        Grid->Perform(WM_KEYDOWN, 'F', 0);
        SetKeyDown(VK_CONTROL, false);
        Grid->Perform(WM_CHAR, u'n', 0);
        ASSERT_TRUE(Grid->InplaceSearching());
    };
    start();
    Grid->Perform(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Grid->SelectedIndex(), 2);
    EXPECT_FALSE(Grid->InplaceSearching());
    start();
    Grid->SetSelectedIndex(0);
    EXPECT_FALSE(Grid->InplaceSearching());
    start();
    Press(Cell(2, 0));
    Release(Cell(2, 0));
    EXPECT_FALSE(Grid->InplaceSearching());
}

// A title click sorts through the grid's centre: its handler takes the sorting over, and without
// one a memory table sorts its view by the marked column.
TEST_F(ClickGrid, TitleClickSortsThroughTheCentre) {
    UseTable(5);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking} -
                       TDBGridEhOptions{dghColumnMove});
    TColumnEh* id = Grid->Columns()->Columns(0);
    id->Title()->SetTitleButton(true);
    const TPoint title = Centre(Grid->CellRect(Grid->IndicatorOffset(), 0));

    TDBGridEhCenter center;
    int handled = 0;
    center.OnApplySorting = TDBGridEhCenterNotifyEvent::Callable([&](TCustomDBGridEh* G) {
        EXPECT_EQ(G, Grid);
        ++handled;
    });
    Grid->SetCenter(&center);
    Press(title);
    Release(title);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(id->Title()->SortMarker(), smDownEh);
    EXPECT_TRUE(Table->SortOrder().isEmpty()) << "the handler sorts, not the grid";

    // Without a handler and without an adapter the marker turns and the data keeps its order.
    Grid->SetCenter(DefaultGridCenter());
    Press(title);
    Release(title);
    EXPECT_EQ(id->Title()->SortMarker(), smUpEh);
    EXPECT_TRUE(Table->SortOrder().isEmpty());
    Press(title);
    Release(title);
    EXPECT_EQ(id->Title()->SortMarker(), smDownEh);
    EXPECT_TRUE(Table->SortOrder().isEmpty());
    Table->First();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
}

// A form going away frees its data set before the grid: the grid neither lays itself out again
// nor tells its handlers of a column change for it.
TEST(GridOnClosingForm, FreeingTheDataSetWithTheFormRunsNoColumnEvents) {
    auto* form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    auto* grid = Create<TDBGridEh>(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 380, 280);
    auto* source = new TDataSource(form);
    auto* table = Create<TMemTableEh>(form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    table->AppendRecord({Variant(1), Variant(QStringLiteral("one"))});
    source->SetDataSet(table);
    grid->SetDataSource(source);
    form->Show();
    Pump();
    grid->SetSelectedIndex(1);
    int events = 0;
    grid->OnColEnter = TNotifyEvent::Callable([&](TObject*) { ++events; });
    grid->OnColExit = TNotifyEvent::Callable([&](TObject*) { ++events; });
    form->Free();
    EXPECT_EQ(events, 0);
    Pump();
}

// With group rows the grid's ends are the ends of its rows, not of the data set's order.
TEST_F(GroupClickGrid, EndsOfTheGroupRows) {
    Grid->MoveBy(10);
    EXPECT_EQ(Grid->CurGroupDataNode(), Node(5));
    EXPECT_FALSE(Table->Eof()) << "the last row's record is not the data set's last";
    EXPECT_TRUE(Grid->Eof());
    Grid->MoveBy(-10);
    EXPECT_EQ(Grid->CurGroupDataNode(), Node(0));
    EXPECT_TRUE(Grid->BOF());
}

// A grid made by CreateNew is a full data grid; its search panel window has its own name.
TEST_F(ClickGrid, NewGridAndItsSearchPanelWindow) {
    TCustomDBGridEh* made = TCustomDBGridEh::CreateNew(Form, 0);
    EXPECT_NE(dynamic_cast<TDBGridEh*>(made), nullptr);
    EXPECT_EQ(made->SearchPanelControl()->Name(), u"FSearchPanelControl"_qs);
}

// TitleOffset counts the rows above the data: the titles and the filter row under them.
TEST_F(ClickGrid, TitleOffsetCountsTheRowsAboveTheData) {
    UseTable(3);
    EXPECT_EQ(Grid->TitleOffset(), 1);
    Grid->STFilter()->SetVisible(true);
    Pump();
    EXPECT_EQ(Grid->TitleOffset(), 2);
    Grid->SetOptions(Grid->Options() - TDBGridOptions{dgTitles});
    Pump();
    EXPECT_EQ(Grid->TitleOffset(), Grid->TopDataOffset());
}

// A press in the filter row under the titles opens its editor and reaches the editor too: one
// click on the cell's button drops its list down. Only a press among the records ends the filter
// editing; titles leave it open.
TEST_F(ClickGrid, FilterRowPressReachesTheEditorAndOnlyRecordsEndIt) {
    UseTable(5);
    Grid->STFilter()->SetVisible(true);
    Pump();
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset() + 1, Grid->TopDataOffset() - 1);
    const TPoint onButton{cell.Right - 4, (cell.Top + cell.Bottom) / 2};
    Press(onButton);
    Release(onButton);
    ASSERT_TRUE(Grid->FilterEditMode());
    EXPECT_TRUE(Grid->FilterEdit()->ListVisible());
    Grid->FilterEdit()->CloseUp(false);

    const TPoint title = Centre(Grid->CellRect(Grid->IndicatorOffset() + 2, 0));
    Press(title);
    Release(title);
    EXPECT_TRUE(Grid->FilterEditMode());
    Press(Cell(1, 2));
    Release(Cell(1, 2));
    EXPECT_FALSE(Grid->FilterEditMode());
}

// A press on a footer cell makes its column current and leaves the record where it is.
TEST_F(ClickGrid, FooterPressSelectsItsColumn) {
    UseTable(5);
    Grid->SetFooterRowCount(1);
    Pump();
    Table->RecNo(); // the first record
    const TPoint footer = Centre(Grid->CellRect(Grid->IndicatorOffset() + 2, Grid->RowCount()));
    Press(footer);
    Release(footer);
    EXPECT_EQ(Grid->SelectedIndex(), 2);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
}

// The release tells OnMouseUp before the cell's click.
TEST_F(ClickGrid, MouseUpComesBeforeTheCellClick) {
    UseTable(5);
    std::vector<QString> order;
    Grid->OnMouseUp = TMouseEvent::Callable(
        [&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back(u"up"_qs); });
    Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { order.push_back(u"click"_qs); });
    Press(Cell(1, 2));
    Release(Cell(1, 2));
    EXPECT_EQ(order, (std::vector<QString>{u"up"_qs, u"click"_qs}));
}

// The lowest pixels of a title select the column for either button.
TEST_F(ClickGrid, ColumnSelectZoneAnswersTheRightButtonToo) {
    UseTable(5);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstColumns, gstRecordBookmarks});
    const TRect title = Grid->CellRect(Grid->IndicatorOffset() + 1, 0);
    const TPoint zone{(title.Left + title.Right) / 2, title.Bottom - 2};
    Grid->Perform(WM_RBUTTONDOWN, MK_RBUTTON, Pt(zone));
    Grid->Perform(WM_RBUTTONUP, 0, Pt(zone));
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstColumns);
    EXPECT_EQ(Grid->Selection()->Columns()->Count(), 1);
}

// A title press tracks the button only while the mouse is captured: a handler that takes the
// capture away leaves no button to release.
TEST_F(ClickGrid, TitleButtonIsTrackedOnlyWhileCaptured) {
    UseTable(5);
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghColumnMove});
    Grid->Columns()->Columns(1)->Title()->SetTitleButton(true);
    int clicks = 0;
    Grid->OnTitleBtnClick = TTitleEhClickEvent::Callable([&](TObject*, int, TColumnEh*) { ++clicks; });
    bool release = false;
    Grid->OnCheckButton = TCheckTitleEhBtnEvent::Callable([&](TObject*, int, TColumnEh*, bool&) {
        if (release) Grid->SetMouseCapture(false);
    });
    const TPoint title = Centre(Grid->CellRect(Grid->IndicatorOffset() + 1, 0));
    for (bool r : {false, true}) {
        SCOPED_TRACE(r ? "capture taken away" : "captured");
        release = r;
        clicks = 0;
        Press(title);
        Release(title);
        EXPECT_EQ(clicks, r ? 0 : 1);
    }
}

// Footer events are told the row of the whole footer area, the grouping's grand totals
// included, while the cell shows its column's own footer.
TEST_F(GroupClickGrid, FooterEventsCountTheGrandTotalRows) {
    Grid->DataGrouping()->Footers()->Add()->SetVisible(true);
    TColumnEh* amount = Grid->Columns()->Columns(2);
    amount->Footer()->SetValueType(fvtStaticText);
    amount->Footer()->SetValue(u"own footer"_qs);
    Grid->SetFooterRowCount(1);
    Pump();
    std::set<int> drawn, asked;
    QString text;
    Grid->OnDrawFooterCell = TDrawFooterCellEvent::Callable(
        [&](TObject*, int, int Row, TColumnEh*, TRect, TGridDrawState) { drawn.insert(Row); });
    Grid->OnGetFooterParams =
        TGetFooterParamsEvent::Callable([&](TObject*, int, int Row, TColumnEh* Column, TFont*, TColor&,
                                            TAlignment&, TGridDrawState, String& Text) {
            asked.insert(Row);
            if (Column == amount) text = Text;
        });
    Grid->Repaint();
    EXPECT_EQ(drawn, std::set<int>{1});
    EXPECT_EQ(asked, std::set<int>{1});
    EXPECT_EQ(text, u"own footer"_qs);
}

// Filter buttons in the titles set to show on hover appear under the mouse without hot
// tracking switched on.
TEST_F(ClickGrid, InTitleFilterButtonAppearsOnHover) {
    UseTable(5);
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghHotTrack});
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->STFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
    Grid->STFilter()->SetVisible(true);
    Pump();
    const TRect title = Grid->CellRect(Grid->IndicatorOffset() + 1, 0);
    const int bw = Grid->Columns()->Columns(1)->GetFilterButtonAreaWidth();
    ASSERT_GT(bw, 0);
    auto buttonArea = [&] {
        Grid->Repaint();
        const QImage img = Grid->Widget()->grab().toImage();
        return img.copy(title.Right - bw, title.Top, bw, title.Height());
    };
    const QImage plain = buttonArea();
    const TPoint over{title.Left + 5, (title.Top + title.Bottom) / 2};
    const TPoint screen = Grid->ClientToScreen(over);
    SetCursorPos(screen.X, screen.Y);
    Grid->Perform(WM_MOUSEMOVE, 0, Pt(over));
    Pump();
    EXPECT_NE(buttonArea(), plain);
}
