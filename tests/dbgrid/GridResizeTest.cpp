// A size change that reaches the data grid while its layout is locked: it is applied once the
// last lock goes, whether the release rebuilds the layout or leaves the rebuild for later.

#include "DBGridTestFixture.h"

#include <functional>

namespace {

class TSizeProbeGrid : public TDBGridEh {
    KVT_CLASS(TSizeProbeGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    int Applied = 0;

protected:
    void ApplySizeChange() override {
        ++Applied;
        TDBGridEh::ApplySizeChange();
    }
};

using GridResize = DBGridFormFixture<TSizeProbeGrid>;

TEST_F(GridResize, SizeChangeUnderTheLayoutLockIsAppliedWhenTheLastLockGoes) {
    UseTextTable(3, 40, QStringLiteral("r%1c%2"), 60);
    // The rows a 120 px high grid shows, from a resize without a lock.
    Grid->SetBounds(0, 0, 500, 120);
    Pump();
    const int shortRows = Grid->VisibleRowCount();
    Grid->SetBounds(0, 0, 500, 300);
    Pump();
    const int tallRows = Grid->VisibleRowCount();
    ASSERT_GT(tallRows, shortRows);

    const struct {
        const char* Name;
        std::function<void(TSizeProbeGrid*)> Release;
    } releases[] = {
        {"a release that rebuilds", [](TSizeProbeGrid* g) { g->EndLayout(); }},
        {"a release that leaves the rebuild for later", [](TSizeProbeGrid* g) { g->FinishDeferredLayout(); }},
    };
    for (const auto& r : releases) {
        SCOPED_TRACE(r.Name);
        Grid->Applied = 0;
        Grid->BeginLayout();
        Grid->BeginLayout();
        Grid->SetBounds(0, 0, 500, 120);
        r.Release(Grid);
        EXPECT_EQ(Grid->Applied, 0) << "a lock is still held";
        r.Release(Grid);
        EXPECT_EQ(Grid->Applied, 1);
        EXPECT_EQ(Grid->VisibleRowCount(), shortRows);
        Pump();
        Grid->SetBounds(0, 0, 500, 300);
        Pump();
        EXPECT_EQ(Grid->Applied, 1) << "a resize without a lock is handled on the spot";
        EXPECT_EQ(Grid->VisibleRowCount(), tallRows);
    }
}

// With fitted columns the narrower grid gets its columns fitted again at the release.
TEST_F(GridResize, FittedColumnsFollowAWidthChangeUnderTheLock) {
    UseTextTable(3, 5, QStringLiteral("r%1c%2"), 60);
    Grid->SetAutoFitColWidths(true);
    Pump();
    auto fittedWidth = [&] {
        int w = Grid->ColWidths(0) + Grid->GridLineWidth();
        for (int c = 1; c < Grid->ColCount(); ++c)
            w += Grid->ColWidths(c) + Grid->GridLineWidth();
        return w;
    };
    EXPECT_EQ(fittedWidth(), Grid->ClientWidth());
    Grid->Applied = 0;
    Grid->BeginLayout();
    Grid->SetBounds(0, 0, 300, 300);
    Grid->FinishDeferredLayout();
    EXPECT_EQ(Grid->Applied, 1);
    EXPECT_EQ(fittedWidth(), Grid->ClientWidth());
}

} // namespace
