// When a change of the data set makes the grid lay itself out again for its indicator column.

#include "DBGridTestFixture.h"

namespace {

// A grid that counts its layout rebuilds.
class TRebuildCountingGrid : public TDBGridEh {
    KVT_CLASS(TRebuildCountingGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    int Rebuilds = 0;

protected:
    void RebuildLayout() override {
        ++Rebuilds;
        TDBGridEh::RebuildLayout();
    }
};

struct IndicatorWidthFixture : DBGridFormFixture<TRebuildCountingGrid> {};

} // namespace

// The indicator keeps the width it was laid out with: jumping to the last record, the first
// change of the data set since the grid was shown, only moves the cursor.
TEST_F(IndicatorWidthFixture, FirstDataSetChangeKeepsTheLayout) {
    UseTable(200);
    const int indicator = Grid->ColWidths(0);
    Grid->Rebuilds = 0;
    Table->Last();
    Pump();
    EXPECT_EQ(Grid->Rebuilds, 0);
    EXPECT_EQ(Grid->ColWidths(0), indicator);
    EXPECT_EQ(Grid->Row(), Grid->RowCount() - 1);
    EXPECT_EQ(Grid->DataSource()->DataSet()->FieldByName(QStringLiteral("ID"))->AsInteger(), 200);
}

// With record numbers shown the indicator still widens when the record count gains a digit.
TEST_F(IndicatorWidthFixture, RecordNumbersWidenTheIndicatorWithTheCount) {
    UseTable(99);
    Grid->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRecNoEh});
    Pump();
    const int narrow = Grid->ColWidths(0);
    Grid->Rebuilds = 0;
    Table->AppendRecord({Variant(100), Variant(QStringLiteral("Name 100")), Variant(2)});
    Table->First();
    Pump();
    EXPECT_GE(Grid->Rebuilds, 1);
    EXPECT_GT(Grid->ColWidths(0), narrow);
}
