// The order of the last steps of a layout rebuild: what the scroll-bar panels hear of it once
// the grid paints again.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhNavigator.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"

#include <gtest/gtest.h>

namespace {

struct LayoutOrder : DBGridFormFixture<TDBGridEh> {
    LayoutOrder() : DBGridFormFixture(360, 300) {}
};

} // namespace

// The navigator in the horizontal panel brings its buttons up to date after a rebuild. A button
// that changes state repaints at once, so the grid must no longer hold its paint lock by then.
TEST_F(LayoutOrder, PanelsHearOfTheRebuildWithPaintingUnlocked) {
    UseTable(30);
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Pump();
    TDBGridEhScrollBarPanelControl* panel = Grid->HorzScrollBarPanelControl();
    ASSERT_TRUE(panel->Visible());
    TNavButtonEh* next = panel->ExtraPanel()->Button(nbNextEh);
    ASSERT_TRUE(next->Enabled()); // the first of 30 records: there is a next one

    // A stale state that only the panel's DataSetChanged puts right.
    next->SetEnabled(false);
    std::vector<bool> lockedAtChange;
    const TWndMethod own = next->WindowProc;
    next->WindowProc = TWndMethod::Callable([&](TMessage& m) {
        if (m.Msg == CM_ENABLEDCHANGED) lockedAtChange.push_back(Grid->IsPaintLocked());
        own(m);
    });
    Grid->SetFrozenCols(1); // a layout rebuild, nothing else
    next->WindowProc = own;

    EXPECT_TRUE(next->Enabled());
    ASSERT_EQ(lockedAtChange.size(), 1u);
    EXPECT_FALSE(lockedAtChange[0]) << "the panel was told while painting was still locked";
    EXPECT_FALSE(Grid->IsPaintLocked());
}
