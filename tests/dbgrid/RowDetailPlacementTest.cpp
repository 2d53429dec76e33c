// The row-detail window follows its record when a change of the data set puts the record on
// another row of the grid while the panel stays open.

#include "DBGridTestFixture.h"

#include "db/TestDataSet.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"

namespace {

// A data set whose bookmarks name records, not places: the current record keeps its bookmark
// when records before it come and go.
struct RowDetailPlacement : DBGridFormFixture<TDBGridEh> {
    TTestDataSet* Data = nullptr;

    void SetUp() override {
        DBGridFormFixture::SetUp();
        Data = new TTestDataSet(Form);
        Data->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Data->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        for (int i = 1; i <= 30; ++i)
            Data->AddRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i))});
        Data->Open();
        Source->SetDataSet(Data);
        Grid->SetDataSource(Source);
        Grid->RowDetailPanel()->SetActive(true);
        Grid->RowDetailPanel()->SetHeight(60);
        Grid->SetFocus();
        Pump();
    }
    int CurrentId() { return Data->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // Where the window belongs: under the current row's own cells.
    void ExpectUnderTheCurrentRow() {
        const int row = Grid->Row();
        const int plain = Grid->GetDataRowHeight(row - Grid->TopDataOffset());
        const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), row);
        TRowDetailPanelControlEh* w = Grid->RowDetailPanelControl();
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(w->Top(), cell.Top + plain);
        EXPECT_EQ(Grid->RowHeights(row), plain + Grid->RowDetailPanel()->Height());
    }
};

// Records before the open one deleted while the controls are off: the grid hears of it once, as
// a change of the whole data set, and its record now stands two rows higher.
TEST_F(RowDetailPlacement, WindowMovesWithItsRecordWhenTheDataSetChanges) {
    Data->Locate(QStringLiteral("ID"), Variant(10), {});
    Grid->RowDetailPanel()->SetVisible(true);
    Pump();
    ASSERT_TRUE(Grid->RowDetailPanel()->Visible());
    ExpectUnderTheCurrentRow();
    const int rowBefore = Grid->Row();

    const TBookmark keep = Data->Bookmark();
    Data->DisableControls();
    Data->First();
    Data->Delete();
    Data->Delete();
    Data->GotoBookmark(keep);
    Data->EnableControls();
    Pump();
    ASSERT_EQ(CurrentId(), 10);
    EXPECT_TRUE(Grid->RowDetailPanel()->Visible()) << "the record is still the current one";
    EXPECT_EQ(Grid->Row(), rowBefore - 2);
    ExpectUnderTheCurrentRow();
}

} // namespace
