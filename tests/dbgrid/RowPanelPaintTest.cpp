// What the row panel paints, read from the grid's image: the lines between a record's cells
// and the mark of the current cell under whole-row selection.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhStyle.h"

#include <QImage>
#include <QWidget>

namespace {

struct RowPanelPaint : DBGridFormFixture<TDBGridEh> {
    PanelColumns Cols;
    QImage Image;

    void SetUp() override {
        DBGridFormFixture::SetUp();
        Cols = UseRowPanelTable();
    }
    void Grab() {
        Grid->Invalidate();
        Pump();
        Grid->Repaint();
        Pump();
        Image = Grid->Widget()->grab().toImage();
    }
    QRgb At(int x, int y) {
        const TPoint client = Grid->ClientOrigin();
        const QPoint window = Grid->Widget()->mapToGlobal(QPoint(0, 0));
        return Image.pixel(client.X - window.x() + x, client.Y - window.y() + y);
    }
    static bool Is(QRgb p, TColor c) {
        const TColor rgb = ColorToRGB(c);
        return qAbs(qRed(p) - int(rgb & 0xFF)) < 8 && qAbs(qGreen(p) - int((rgb >> 8) & 0xFF)) < 8 &&
               qAbs(qBlue(p) - int((rgb >> 16) & 0xFF)) < 8;
    }
};

// ID and Name share line 0, Qty is under ID: a vertical line right of ID and a horizontal one
// under it, in each kind's own colours, whether the grid's line options are on or off.
TEST_F(RowPanelPaint, LinesBetweenTheCellsOfTitlesAndRecords) {
    Grid->GridLineColors()->SetDataVertColor(clRed);
    Grid->GridLineColors()->SetDataHorzColor(clBlue);
    Grid->TitleParams()->SetVertLineColor(clLime);
    Grid->TitleParams()->SetHorzLineColor(clFuchsia);
    // Themed titles draw their own separators over the cells: plain ones show the panel's lines.
    Grid->TitleParams()->SetFillStyle(cfstSolidEh);
    for (bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "grid lines on" : "grid lines off");
        ShowGridLines(lines);
        Grid->SetSelectedIndex(2); // the current cell away from ID
        Grab();
        const struct {
            const char* Name;
            int Row;
            bool Title;
            TColor Vert, Horz;
        } rows[] = {
            {"titles", 0, true, clLime, clFuchsia},
            {"record", Grid->TopDataOffset() + 1, false, clRed, clBlue},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.Name);
            const TRect id = Grid->RowPanelColumnRect(r.Row, Cols.ID, r.Title);
            const TRect qty = Grid->RowPanelColumnRect(r.Row, Cols.Qty, r.Title);
            ASSERT_EQ(qty.Top, id.Bottom + 1);
            EXPECT_TRUE(Is(At(id.Right, id.Top + id.Height() / 2), r.Vert));
            EXPECT_TRUE(Is(At(id.Left + id.Width() / 2, id.Bottom), r.Horz));
        }
    }
}

// Whole-row selection focuses the record but marks only its current cell.
TEST_F(RowPanelPaint, RowSelectMarksOnlyTheCurrentCell) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgRowSelect, dgAlwaysShowSelection});
    Grid->SetSelectedIndex(1); // Qty
    Grid->SetFocus();
    const int row = Grid->Row();
    for (bool styled : {true, false}) {
        SCOPED_TRACE(styled ? "with the grid style" : "without a style");
        if (!styled) Grid->SetStyle(nullptr);
        Grab();
        auto fill = [&](TColumnEh* c) {
            const TRect r = Grid->RowPanelColumnRect(row, c, false);
            return At(r.Right - 3, r.Bottom - 2);
        };
        const QRgb qty = fill(Cols.Qty), id = fill(Cols.ID), name = fill(Cols.Name);
        EXPECT_NE(qty, id) << "the current cell is marked";
        EXPECT_EQ(id, name) << "the other cells are not";
        // Another record's cell looks like the unmarked cells of the current one.
        const TRect other = Grid->RowPanelColumnRect(row + 1, Cols.ID, false);
        EXPECT_EQ(At(other.Right - 3, other.Bottom - 2), id);
    }
}

} // namespace
