// The data grid's selection under real X input: indicator drags, Shift+arrows and drags across
// columns.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"

#include <vector>

using namespace xinput;

namespace {

// A multi-select data grid over ten records: ID, Name ("Name n"), Qty.
class X11DbGridSelect : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 10);
        Table = g.Table;
        Grid = g.Grid;
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
        Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle});
        Grid->SetFocus();
        Settle();
    }
    QPoint At(int GridCol, int DataRow) {
        const TRect rc = Grid->CellRect(GridCol, DataRow + Grid->TopDataOffset());
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
    QPoint Cell(int Column, int DataRow) { return At(Column + Grid->IndicatorOffset(), DataRow); }
    std::vector<int> SelectedIds() {
        std::vector<int> ids;
        TBookmarkListEh* rows = Grid->SelectedRows();
        const TBookmark keep = Table->Bookmark();
        for (int i = 0; i < rows->Count(); ++i) {
            Table->SetBookmark(rows->Items(i));
            ids.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
        }
        Table->SetBookmark(keep);
        return ids;
    }
};

} // namespace

TEST_F(X11DbGridSelect, CtrlDragOverTheIndicatorSelectsThePassedRows) {
    KeyDown("Control_L");
    Drag(Grid, At(0, 1), At(0, 3));
    KeyUp("Control_L");
    EXPECT_TRUE(WaitUntil([&] { return SelectedIds() == std::vector<int>{2, 3, 4}; }));
}

TEST_F(X11DbGridSelect, ShiftRightAndColumnDragsAnchorTheRectangle) {
    // A click on another row moves there without opening the editor, which would take the keys.
    Click(Grid, Cell(0, 1));
    Key("shift+Right");
    Key("shift+Right");
    TDBGridEhSelectionRect* rect = Grid->Selection()->Rect();
    ASSERT_TRUE(WaitUntil([&] { return Grid->Selection()->SelectionType() == gstRectangle; }));
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);

    Drag(Grid, Cell(0, 3), Cell(2, 3));
    ASSERT_TRUE(WaitUntil([&] { return Grid->Selection()->SelectionType() == gstRectangle; }));
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);
}

// One real click on the filter row's button opens its list; a click on a title leaves the
// filter editing on, a click among the records ends it.
TEST_F(X11DbGridSelect, FilterRowButtonOpensItsListWithOneClick) {
    Grid->STFilter()->SetVisible(true);
    Settle();
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset() + 1, Grid->TopDataOffset() - 1);
    Click(Grid, QPoint(cell.Right - 4, (cell.Top + cell.Bottom) / 2));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEdit() && Grid->FilterEdit()->ListVisible(); }));
    Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !Grid->FilterEdit()->ListVisible(); }));
    Click(Grid, At(Grid->IndicatorOffset() + 2, -Grid->TopDataOffset()));
    Settle();
    EXPECT_TRUE(Grid->FilterEditMode());
    Click(Grid, Cell(1, 2));
    EXPECT_TRUE(WaitUntil([&] { return !Grid->FilterEditMode(); }));
}

// A click on a footer cell makes its column current; OnMouseUp comes before the cell's click.
TEST_F(X11DbGridSelect, FooterClickAndTheOrderOfTheReleaseEvents) {
    Grid->SetFooterRowCount(1);
    Settle();
    const TRect footer = Grid->CellRect(Grid->IndicatorOffset() + 2, Grid->RowCount());
    Click(Grid, QPoint((footer.Left + footer.Right) / 2, (footer.Top + footer.Bottom) / 2));
    EXPECT_TRUE(WaitUntil([&] { return Grid->SelectedIndex() == 2; }));

    std::vector<int> order;
    Grid->OnMouseUp =
        TMouseEvent::Callable([&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back(1); });
    Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { order.push_back(2); });
    Click(Grid, Cell(1, 3));
    EXPECT_TRUE(WaitUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
