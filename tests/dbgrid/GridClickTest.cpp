// Presses, drags and releases on the data grid through its window messages: the indicator's row
// selection, group rows, the current column under drags and Shift, and title-click sorting.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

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
        const WPARAM keys = c.Ctrl ? MK_CONTROL : 0;
        SetKeyDown(VK_CONTROL, c.Ctrl);
        Press(Indicator(1), keys);
        Move(Indicator(2), keys);
        Move(Indicator(3), keys);
        Release(Indicator(3), keys);
        SetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(SelectedIds(), (std::vector<int>{2, 3, 4}));
    }
}
