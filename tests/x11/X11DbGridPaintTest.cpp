// What the data grid paints under the real pointer: the filter row's drop-down button grows
// stronger while the pointer is over its cell.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

using namespace xinput;

namespace {

class X11DbGridPaint : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        Grid = PlaceIdNameQtyGrid(Form, 10).Grid;
        Grid->STFilter()->SetVisible(true);
        Grid->STFilter()->SetColor(clWhite);
        Grid->STFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
        Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghHotTrack});
        Grid->SetFocus();
        Settle();
    }
    TRect FilterCell(int Column) {
        return Grid->CellRect(Column + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    }
    // The darkest grey value at the right end of a filter cell, where its button stands.
    int ButtonStrength(int Column) {
        Grid->Repaint();
        const QImage img = Grid->Widget()->grab().toImage();
        const TPoint client = Grid->ClientOrigin();
        const QPoint window = Grid->Widget()->mapToGlobal(QPoint(0, 0));
        const int dx = client.X - window.x(), dy = client.Y - window.y();
        const TRect cell = FilterCell(Column);
        int d = 255;
        for (int y = cell.Top + 2; y < cell.Bottom - 2; ++y)
            for (int x = cell.Right - 16; x < cell.Right - 2; ++x)
                d = std::min(d, qGray(img.pixel(x + dx, y + dy)));
        return d;
    }
};

} // namespace

// At rest the button is faint; with the pointer over its cell it shows more, and faint again
// when the pointer leaves.
TEST_F(X11DbGridPaint, FilterButtonShowsMoreUnderThePointer) {
    const TRect cell = FilterCell(1);
    MoveTo(Grid, QPoint(cell.Left + 10, Grid->ClientHeight() - 10));
    Settle();
    const int rest = ButtonStrength(1);
    ASSERT_LT(rest, 250) << "the button shows at rest";
    MoveTo(Grid, QPoint(cell.Left + 10, (cell.Top + cell.Bottom) / 2));
    EXPECT_TRUE(WaitUntil([&] { return ButtonStrength(1) < rest; }));
    MoveTo(Grid, QPoint(cell.Left + 10, Grid->ClientHeight() - 10));
    EXPECT_TRUE(WaitUntil([&] { return ButtonStrength(1) == rest; }));
}
