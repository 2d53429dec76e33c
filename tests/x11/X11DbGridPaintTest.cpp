// What the data grid paints under the real pointer and keys: the filter row's drop-down button
// grows stronger while the pointer is over its cell; search matches typed into the search panel
// are lit where the cells drew them.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <set>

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

// Typing into the search panel lights the matches where each cell drew them, in both reading
// orders: a match that an end ellipsis cuts shows its drawn part and leaves the ellipsis alone,
// and one over a wrapped break shows on both its lines, in left, right and centred cells. The
// screen with the text typed and after Escape differs in those cells only in the background
// (compared in the red channel, which black letters have alike on white and on the highlight).
TEST_F(XInputTest, SearchHighlightFollowsEllipsisAndWrappedLines) {
    ShowForm(720, 360);
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 40);
    table->CreateDataSet();
    // The first record matches too, so the search stays on it and the rows below are plain.
    table->AppendRecord({Variant(1), Variant(QStringLiteral("Sky Ivy"))});
    table->AppendRecord({Variant(2), Variant(QStringLiteral("Petrovsky Ivanovich Sidorov"))});
    const DbGridOnForm g = PlaceGridOver(Form, table, 700, 320);
    TDBGridEh* grid = g.Grid;
    grid->SetRowLines(3);
    grid->SearchPanel()->SetEnabled(true);
    grid->Canvas()->Font()->Assign(grid->Font());
    const int word = grid->Canvas()->TextWidth(QStringLiteral("Petrovsky"));
    struct Col {
        TAlignment Align;
        bool Wrap, Ellipsis;
        int Room;            // beside the word "Petrovsky"
        int Lines, RtlLines; // the lines the match lies on, left to right and right to left
    } cols[] = {
        // "Petrovs..." or so: the match is cut.
        {taLeftJustify, false, true, 12, 1, 1},
        {taRightJustify, false, true, 12, 1, 1},
        // One word to a line; centred lines with an odd pixel left over too.
        {taLeftJustify, true, false, 20, 2, 2},
        {taRightJustify, true, false, 20, 2, 2},
        {taCenter, true, false, 20, 2, 2},
        {taCenter, true, false, 21, 2, 2},
        // Too wide and not cut: a left-aligned text shows its beginning, a right-aligned one its
        // end, except on the mirrored canvas, which keeps the beginning of every text in view.
        {taLeftJustify, false, false, 12, 1, 1},
        {taRightJustify, false, false, 12, 0, 1},
    };
    grid->Columns()->Clear();
    for (const Col& c : cols) {
        TColumnEh* col = grid->Columns()->Add();
        col->SetFieldName(QStringLiteral("Name"));
        col->SetAlignment(c.Align);
        col->SetWordWrap(c.Wrap);
        col->SetEndEllipsis(c.Ellipsis);
        col->SetWidth(word + c.Room);
    }
    grid->SetFocus();
    Settle();
    TNavFindEditEh* box = grid->SearchPanelControl()->FindEditor();

    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        grid->UpdateSearchPanel();
        Settle();
        const auto screen = [&] {
            grid->Repaint();
            Settle();
            const TPoint o = grid->ClientOrigin();
            return ScreenImage(QRect(o.X, o.Y, grid->ClientWidth(), grid->ClientHeight()));
        };
        Click(box, {box->Width() / 2, box->Height() / 2});
        Type(QStringLiteral("sky iv"));
        ASSERT_TRUE(
            WaitUntil([&] { return grid->IsSearchingState() && box->Text() == QStringLiteral("sky iv"); }));
        const QImage lit = screen();
        Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return !grid->IsSearchingState() && box->Text().isEmpty(); }));
        const QImage plain = screen();
        ASSERT_EQ(table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);

        const int lineHeight = grid->Canvas()->TextHeight(QStringLiteral("Wg"));
        for (int i = 0; i < int(std::size(cols)); ++i) {
            SCOPED_TRACE(testing::Message() << "column " << i);
            const TRect r = grid->CellRect(i + grid->IndicatorOffset(), grid->TopDataOffset() + 1);
            // Cell rectangles are where the screen shows the cells, mirrored or not.
            const int left = r.Left;
            // A line's highlight starts at its top and is one line high.
            int firstLit = -1, diff = 0;
            std::set<int> lines;
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = left; x < left + r.Width(); ++x) {
                    if (lit.pixel(x, y) == qRgb(255, 255, 150)) {
                        if (firstLit < 0) firstLit = y;
                        lines.insert((y - firstLit) / lineHeight);
                    }
                    if (std::abs(qRed(lit.pixel(x, y)) - qRed(plain.pixel(x, y))) > 40) ++diff;
                }
            EXPECT_EQ(int(lines.size()), rtl ? cols[i].RtlLines : cols[i].Lines);
            EXPECT_EQ(diff, 0);
        }
    }
}
