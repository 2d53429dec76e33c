// Sideways scrolling of the data grid by pixels: the horizontal bar's setting, keys and bar codes
// bringing the current cell wholly into view, the editor over its cell, and the painted picture
// of a scrolled grid with a frozen column and footers.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"

#include "platform/ui/StdCtrls.h"

#include <QImage>
#include <QWidget>

namespace {

// Ten text columns 110 wide over 30 records, the first one frozen, one footer row.
struct HorzPixel : DBGridFormFixture<TDBGridEh> {
    static constexpr int kCols = 10;
    static constexpr int kWidth = 110;

    void SetUp() override {
        DBGridFormFixture::SetUp();
        UseTextTable(kCols, 30, QStringLiteral("R%1C%2"), kWidth);
        Grid->SetFrozenCols(1);
        Grid->SetFooterRowCount(1);
        for (int i = 0; i < kCols; ++i) {
            Grid->Columns()->Columns(i)->Footer()->SetValueType(fvtStaticText);
            Grid->Columns()->Columns(i)->Footer()->SetValue(QStringLiteral("Foot%1").arg(i));
        }
        Pump();
    }
    void Key(Word vk, bool shift = false) {
        SetKeyDown(VK_SHIFT, shift);
        Grid->Perform(WM_KEYDOWN, vk, 0);
        SetKeyDown(VK_SHIFT, false);
        PumpPending();
    }
    TGridDrawInfoEh Info() {
        TGridDrawInfoEh di;
        Grid->CalcDrawInfo(di);
        return di;
    }
    // The current cell lies wholly between the frozen part and the data area's end.
    void ExpectCurrentInView() {
        const TGridDrawInfoEh di = Info();
        if (Grid->Col() < Grid->FixedCols()) { // a frozen cell never scrolls
            EXPECT_LE(Grid->CellRect(Grid->Col(), Grid->Row()).Right, di.Horz.FixedBoundary);
            return;
        }
        const TRect r = Grid->CellRect(Grid->Col(), Grid->Row());
        EXPECT_GE(r.Left, di.Horz.FixedBoundary) << "column " << Grid->Col();
        EXPECT_LE(r.Right, di.Horz.GridExtent) << "column " << Grid->Col();
        EXPECT_EQ(r.Width(), Grid->ColWidths(Grid->Col())) << "column " << Grid->Col();
    }
    QImage Shot(const QString& Name) {
        Grid->Repaint();
        Pump();
        const QImage img = Grid->Widget()->grab().toImage();
        EXPECT_TRUE(img.save(ScreenshotPath(Name)));
        return img;
    }
};

} // namespace

// The horizontal bar's SmoothStep (on by default) makes the data scroll sideways by pixels with
// a bar in pixels; off, by whole columns on the proportional bar; the row panel always scrolls by
// pixels.
TEST_F(HorzPixel, SmoothStepChoosesPixelsOrColumns) {
    ASSERT_TRUE(Grid->HorzScrollBar()->SmoothStep());
    const int fixed = Grid->FixedCols();
    auto bar = [&] {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(Grid->Handle(), SB_HORZ, &si);
        return si;
    };
    const int page = Grid->DataPageSize().cx;
    const int step = std::max(1, page / 20);
    EXPECT_EQ(bar().nMax, Grid->GridDataSize().cx - 1);
    EXPECT_EQ(int(bar().nPage), page);
    Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(Grid->LeftCol(), fixed);
    EXPECT_EQ(Grid->LeftColOffset(), step);
    EXPECT_EQ(bar().nPos, step);

    Grid->HorzScrollBar()->SetSmoothStep(false);
    Pump();
    EXPECT_EQ(bar().nMax, 127);
    Grid->SetLeftCol(fixed);
    Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(Grid->LeftCol(), fixed + 1);
    EXPECT_EQ(Grid->LeftColOffset(), 0);

    Grid->RowPanel()->SetActive(true);
    Pump();
    EXPECT_GT(bar().nMax, 127) << "the row panel scrolls by pixels whatever the bar says";
}

// Bar codes in pixels: a page is the data page, the end is where the last column ends exactly
// at the data area's end, and a thumb position is a pixel position.
TEST_F(HorzPixel, BarCodesMoveByPixels) {
    const int page = Grid->DataPageSize().cx;
    const int last = Grid->GridDataSize().cx - page;
    ASSERT_GT(last, page);
    struct Case {
        int Code, Pos;
        int Expected;
    } cases[] = {
        {SB_PAGEDOWN, 0, page},
        {SB_PAGEDOWN, 0, std::min(2 * page, last)},
        {SB_PAGEUP, 0, std::min(2 * page, last) - page},
        {SB_BOTTOM, 0, last},
        {SB_LINEDOWN, 0, last},
        {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},
        {SB_THUMBPOSITION, 37, 37},
        {SB_THUMBTRACK, last + 500, last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.Code);
        Grid->ModifyScrollBar(SB_HORZ, c.Code, c.Pos, true);
        PumpPending();
        EXPECT_EQ(Grid->SmoothPos().X, c.Expected);
    }
    Grid->ModifyScrollBar(SB_HORZ, SB_BOTTOM, 0, true);
    const TGridDrawInfoEh di = Info();
    const TRect lastCell = Grid->CellRect(Grid->ColCount() - 1, Grid->TopDataOffset());
    EXPECT_EQ(lastCell.Right + di.Horz.EffectiveLineWidth, di.Horz.GridExtent);
}

// Moving the current cell by keys past the columns in view brings it wholly into view: going
// right it ends at the data area's end, going left it starts at the frozen column's edge.
TEST_F(HorzPixel, KeysBringTheCurrentCellWhollyIntoView) {
    const int lw = Info().Horz.EffectiveLineWidth;
    Grid->SetCol(Grid->FixedCols());
    for (int i = Grid->FixedCols(); i < Grid->ColCount() - 1; ++i) {
        Key(VK_RIGHT);
        ExpectCurrentInView();
    }
    ASSERT_EQ(Grid->Col(), Grid->ColCount() - 1);
    EXPECT_EQ(Grid->CellRect(Grid->Col(), Grid->Row()).Right + lw, Info().Horz.GridExtent);
    Shot(QStringLiteral("dbgrid_horz_pixels_keys_right_end"));
    while (Grid->Col() > Grid->FixedCols()) {
        Key(VK_LEFT);
        ExpectCurrentInView();
    }
    EXPECT_EQ(Grid->CellRect(Grid->Col(), Grid->Row()).Left, Info().Horz.FixedBoundary);
    EXPECT_EQ(Grid->LeftColOffset(), 0);
    // Tab and Shift+Tab, End and Home past the visible columns.
    Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0); // the left column partly hidden
    for (Word vk : {Word(VK_TAB), Word(VK_END), Word(VK_HOME)}) {
        SCOPED_TRACE(vk);
        Key(vk);
        ExpectCurrentInView();
    }
    Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    Key(VK_TAB, true);
    ExpectCurrentInView();
}

// The editor stays over the visible part of its cell while the columns scroll by pixels, never
// over the frozen column.
TEST_F(HorzPixel, EditorFollowsItsCell) {
    TDBGridOptions o = Grid->Options();
    o.Include(dgAlwaysShowEditor);
    Grid->SetOptions(o);
    Grid->SetCol(Grid->FixedCols() + 1);
    Pump();
    TInplaceEdit* ed = Grid->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    const TGridDrawInfoEh di = Info();
    int checked = 0;
    for (int i = 0; i < 12; ++i, ++checked) {
        Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        PumpPending();
        const TRect cell = Grid->CellRect(Grid->Col(), Grid->Row());
        if (cell.Right <= di.Horz.FixedBoundary) break;
        SCOPED_TRACE(Grid->SmoothPos().X);
        EXPECT_TRUE(ed->Visible());
        EXPECT_GE(ed->Left(), di.Horz.FixedBoundary);
        EXPECT_EQ(ed->BoundsRect(), Grid->GetEditRect(Grid->Col(), Grid->Row()));
        EXPECT_EQ(ed->Left() + ed->Width(), cell.Right);
    }
    EXPECT_GE(checked, 3); // the cell stayed in view for several steps
}

// Titles, data and footers of a scrolled column are painted at the same place: in each band a
// column's text begins as far from its cell's left edge as it does before scrolling.
TEST_F(HorzPixel, TitlesDataAndFootersScrollTogether) {
    const TPoint client = Grid->ClientOrigin();
    const QPoint window = Grid->Widget()->mapToGlobal(QPoint(0, 0));
    const int ox = client.X - window.x(), oy = client.Y - window.y();
    const int rows[] = {0, Grid->TopDataOffset() + 1, Grid->RowCount()};
    // The first dark pixel of the text in a cell, from the cell's left edge.
    auto textStart = [&](const QImage& img, int col, int row) {
        const TRect r = Grid->CellRect(col, row);
        for (int x = r.Left; x < r.Right; ++x)
            for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
                if (qGray(img.pixel(ox + x, oy + y)) < 100) return x - r.Left;
        return -1;
    };
    const QImage before = Shot(QStringLiteral("dbgrid_horz_pixels_bands_before"));
    int ref[3];
    for (int b = 0; b < 3; ++b) {
        ref[b] = textStart(before, Grid->LeftCol(), rows[b]);
        ASSERT_GT(ref[b], 0) << "band " << b;
    }
    Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    for (int i = 0; i < 3; ++i)
        Grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    ASSERT_GT(Grid->LeftColOffset(), 0);
    const QImage img = Shot(QStringLiteral("dbgrid_horz_pixels_bands"));
    const TGridDrawInfoEh di = Info();
    ASSERT_GT(di.Horz.LastFullVisibleCell, Grid->LeftCol());
    for (int col = Grid->LeftCol() + 1; col <= di.Horz.LastFullVisibleCell; ++col)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(textStart(img, col, rows[b]), ref[b]) << "column " << col << " band " << b;
}
