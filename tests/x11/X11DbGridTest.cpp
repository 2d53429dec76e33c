// The data grid under real X input.

#include "XInput.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"

using namespace xinput;

namespace {

// A data grid over a memory table of 30 records: ID, Name ("Name n"), Qty.
class X11DbGrid : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TDataSource* Source = nullptr;
    TMemTableEh* Table = nullptr;
    int Records = 30;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Many") !=
            std::string::npos)
            Records = 300;
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->CreateDataSet();
        for (int i = 1; i <= Records; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
        Table->First();
        Source = new TDataSource(Form);
        Source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 500, 320);
        Grid->SetDataSource(Source);
        Grid->SetFocus();
        Grid->SetCol(Grid->IndicatorOffset() + 1); // Name
        Settle();
    }
    // The middle of the cell of the column (from 0) on the data row (from 0) shown.
    QPoint Cell(int Column, int DataRow) {
        const TRect rc = Grid->CellRect(Column + Grid->IndicatorOffset(), DataRow + Grid->TopDataOffset());
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    String EditorText() { return Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String(); }
};

} // namespace

TEST_F(X11DbGrid, ClickOnCurrentCellKeepsTheEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); })) << "the press on the current cell shows the editor";
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1"));
    EXPECT_EQ(Form->ActiveControl(), Grid);
}

// A change of the record from outside while its editor is open reloads the editor, and the post
// keeps the change.
TEST_F(X11DbGrid, OutsideChangeReloadsTheOpenEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    Table->Edit();
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
    Settle();
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), QStringLiteral("Changed"));
    Key("Return");
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Changed"));
}

// Rows selected by dragging over the indicator past the bottom edge: the grid scrolls and selects
// while the button is held, and the release keeps the selection even when a scroll step was
// already due (the program busy) as the button came up.
TEST_F(X11DbGrid, ManyRowsDragSelectionSurvivesTheRelease) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    const TRect ind = Grid->CellRect(0, Grid->TopDataOffset());
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, (ind.Top + ind.Bottom) / 2});
    Press();
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, Grid->ClientHeight() - 20});
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, Grid->ClientHeight() + 30});
    ASSERT_TRUE(WaitUntil([&] { return Grid->SelectedRows()->Count() >= 40; }))
        << Grid->SelectedRows()->Count() << " rows selected while held";
    Stall(std::chrono::milliseconds(300));
    Release();
    const int held = Grid->SelectedRows()->Count();
    const int record = Table->RecNo();
    Settle();
    WaitUntil([] { return false; }, std::chrono::milliseconds(300)); // no step after the release
    EXPECT_GE(Grid->SelectedRows()->Count(), 40);
    EXPECT_EQ(Grid->SelectedRows()->Count(), held);
    EXPECT_EQ(Table->RecNo(), record);
    EXPECT_EQ(Grid->SelectedRows()->Count(), Table->RecNo()) << "rows 1 .. the current one";
}

// Ctrl+Enter opens a closed pick list, which stays open (its line feed is no Enter).
TEST_F(X11DbGrid, CtrlEnterOpensThePickList) {
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Name 5"));
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Other"));
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    Key("ctrl+Return");
    EXPECT_TRUE(ed->ListVisible());
    Key("Down");
    Key("Return");
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(EditorText(), QStringLiteral("Name 5")) << "Down picks the first item";
}

namespace {
// The title cell of the column (from 0): its rectangle in the grid's client area.
TRect TitleRect(TDBGridEh* Grid, int Column) {
    return Grid->CellRect(Column + Grid->IndicatorOffset(), 0);
}
QPoint Middle(const TRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}
} // namespace

// A drag of a title's right border sizes the column; a drag of a title onto another place moves
// the column there.
TEST_F(X11DbGrid, TitleDragsSizeAndMoveColumns) {
    const TRect name = TitleRect(Grid, 1);
    const int width = Grid->Columns()->Columns(1)->Width();
    const int y = Middle(name).y();
    Drag(Grid, {name.Right - 1, y}, {name.Right + 39, y});
    EXPECT_NEAR(Grid->Columns()->Columns(1)->Width(), width + 40, 2);
    int moved = 0;
    Grid->OnColumnMoved = TMovedEvent::Callable([&](TObject*, int, int) { ++moved; });
    // ID onto the place of Qty, the third column.
    const TRect qty = TitleRect(Grid, 2);
    Drag(Grid, Middle(TitleRect(Grid, 0)), {qty.Right - 5, y}, 12);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(Grid->Columns()->Columns(0)->FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(Grid->Columns()->Columns(2)->FieldName(), QStringLiteral("ID"));
}

// A click on a title is a title click of its column and marks the sort; Ctrl+click adds a
// second column to the sort.
TEST_F(X11DbGrid, TitleClicksMarkTheSort) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking, dghMultiSortMarking});
    for (int i = 0; i < 3; ++i)
        Grid->Columns()->Columns(i)->Title()->SetTitleButton(true);
    std::vector<String> clicked;
    Grid->OnTitleClick =
        TDBGridEhClickEvent::Callable([&](TColumnEh* c) { clicked.push_back(c->FieldName()); });
    Click(Grid, Middle(TitleRect(Grid, 1)));
    EXPECT_EQ(clicked, std::vector<String>{QStringLiteral("Name")});
    EXPECT_NE(Grid->Columns()->Columns(1)->Title()->SortMarker(), smNoneEh);
    KeyDown("Control_L");
    Click(Grid, Middle(TitleRect(Grid, 2)));
    KeyUp("Control_L");
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_NE(Grid->Columns()->Columns(1)->Title()->SortMarker(), smNoneEh) << "Ctrl keeps the first marker";
    EXPECT_NE(Grid->Columns()->Columns(2)->Title()->SortMarker(), smNoneEh);
    EXPECT_EQ(Grid->Columns()->Columns(2)->Title()->SortIndex(), 2);
}

// A drag over data cells past the bottom edge selects a rectangle of cells, scrolling the grid
// while the button is held.
TEST_F(X11DbGrid, ManyRowsRectangleDragScrolls) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    const int nameX = Cell(1, 0).x();
    MoveTo(Grid, Cell(0, 1));
    Press();
    MoveTo(Grid, Cell(1, 3));
    MoveTo(Grid, {nameX, Grid->ClientHeight() + 30});
    ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() >= 40; }))
        << "the grid scrolls while the button is held";
    MoveTo(Grid, {nameX, Grid->ClientHeight() / 2});
    Release();
    TDBGridEhSelection* s = Grid->Selection();
    ASSERT_EQ(s->SelectionType(), gstRectangle);
    EXPECT_EQ(s->Rect()->LeftCol(), 0);
    EXPECT_EQ(s->Rect()->RightCol(), 1);
    EXPECT_EQ(Table->BookmarkToRecNo(s->Rect()->TopRow()), 2);
    EXPECT_GT(Table->BookmarkToRecNo(s->Rect()->BottomRow()), 30);
    EXPECT_EQ(Table->BookmarkToRecNo(s->Rect()->BottomRow()), Table->RecNo());
}

// The filter row: a click on a column's filter cell opens its editor, the typed condition
// applies on Enter and stays when the user clicks back into the data.
TEST_F(X11DbGrid, FilterRowAppliesTheTypedCondition) {
    Grid->STFilter()->SetVisible(true);
    Grid->OnApplyFilter = TNotifyEvent::Callable([&](TObject*) {
        const String f = STFilterGridFilterString(Grid);
        Table->SetFilter(f);
        Table->SetFiltered(!f.trimmed().isEmpty());
    });
    Settle();
    const TRect qty = Grid->CellRect(2 + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    Click(Grid, Middle(qty));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); })) << "the filter cell's editor opens";
    Type(QStringLiteral("=3"));
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 4) << "records 3, 10, 17 and 24";
    EXPECT_EQ(Grid->Columns()->Columns(2)->STFilter()->ExpressionStr(), QStringLiteral("=3"));
    // Back in the data with the mouse: the filter stays.
    Click(Grid, Cell(1, 1));
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_EQ(Table->RecordCount(), 4);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 10);
}

// The search panel: typed text finds the first record containing it, Enter filters by it, and
// a click on the panel's cross shows every record again.
TEST_F(X11DbGrid, SearchPanelFindsFiltersAndClears) {
    Grid->SearchPanel()->SetEnabled(true);
    Settle();
    TDBGridSearchPanelControlEh* panel = Grid->SearchPanelControl();
    ASSERT_TRUE(panel && panel->Showing());
    TNavFindEditEh* box = panel->FindEditor();
    Table->Last();
    Click(box, {box->Width() / 2, box->Height() / 2});
    Type(QStringLiteral("Name 2"));
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 11) << "2 and 20 .. 29";
    TNavFindButtonEh* cross = panel->FindButton(gnfbCancelSearchFilterEh);
    Click(cross, {cross->Width() / 2, cross->Height() / 2});
    EXPECT_EQ(Table->RecordCount(), Records);
    EXPECT_TRUE(box->Text().isEmpty());
}
