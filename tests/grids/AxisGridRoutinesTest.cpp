// Small public routines of the axis grid: cell ranges, border crossings, the column list, the
// in-place editor's visibility and place, line colours, the grid's width and the edit text.

#include "AxisGridFixture.h"

class AxisGridRoutinesTest : public AxisGridFixture {};

TEST_F(AxisGridRoutinesTest, CellRangesBordersAndTheColumnList) {
    Build(3);
    const TGridRect r = MakeCellRange(1, 2, 3, 4);
    EXPECT_EQ(r, TGridRect(1, 2, 3, 4));
    for (TGridCellBorderTypeEh b : {cbtTopEh, cbtBottomEh, cbtLeftEh, cbtRightEh})
        EXPECT_EQ(CellBorderCoversCrossing(Grid, 2, 1, b), Grid->BorderCoversCrossing(2, 1, b));

    TGridAxisBarsEh* bars = Grid->AxisBars();
    EXPECT_TRUE(bars->CheckItemInList(bars->AxisBar(0)));
    EXPECT_FALSE(bars->CheckItemInList(nullptr));
    TAxisBarEh* gone = bars->AxisBar(bars->Count() - 1);
    gone->Free();
    EXPECT_FALSE(bars->CheckItemInList(gone));
}

TEST_F(AxisGridRoutinesTest, EditorVisibilityPlaceAndEditText) {
    Build(3);
    EXPECT_FALSE(Grid->InplaceEditVisible());
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
    Grid->SetFocus();
    Grid->SetCol(2);
    Grid->ShowEditor();
    ASSERT_TRUE(Grid->InplaceEditVisible());
    TInplaceEdit* ed = Grid->InplaceEditor();
    EXPECT_TRUE(ed->PosEqual(ed->BoundsRect()));
    EXPECT_FALSE(ed->PosEqual(TRect(0, 0, 1, 1)));
    Grid->HideEditor();
    EXPECT_FALSE(Grid->InplaceEditVisible());

    Grid->AxisBars()->AxisBar(0)->SetCellEditText(QStringLiteral("typed"));
    EXPECT_EQ(Grid->EditTextValue(), "typed");
}

TEST_F(AxisGridRoutinesTest, LineColoursAreCopiedAndTheWidthIsTheDrawnBoundary) {
    Build(3);
    TTestLineParams other(Grid);
    other.SetColorScheme(glcsThemedEh);
    other.SetDataVertLines(false);
    Grid->SetGridLineColors(&other);
    auto* mine = static_cast<TDBAxisGridLineParamsEh*>(Grid->GridLineColors());
    EXPECT_NE(mine, &other);
    EXPECT_EQ(mine->ColorScheme(), glcsThemedEh);
    EXPECT_FALSE(mine->DataVertLines());

    // The grid's own width: inside the client area, and narrower when a column narrows.
    const int w = Grid->GetGridWidth();
    EXPECT_GT(w, 0);
    EXPECT_LE(w, Grid->ClientWidth());
    Grid->AxisBars()->AxisBar(0)->SetWidth(Grid->AxisBars()->AxisBar(0)->Width() - 10);
    EXPECT_LT(Grid->GetGridWidth(), w);
}
