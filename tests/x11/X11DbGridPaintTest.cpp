// What the data grid paints under the real pointer and keys: the filter row's drop-down button
// grows stronger while the pointer is over its cell; search matches typed into the search panel
// are lit where the cells drew them; a frame whose painting fails.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/Forms.h"

#include <QImage>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

using namespace xinput;

namespace {

class X11DbGridPaint : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 10);
        Grid = g.Grid;
        Table = g.Table;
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
    // The grid's client area as the screen shows it.
    QImage Shown() {
        const TPoint at = Grid->ClientToScreen({0, 0});
        return ScreenImage(QRect(at.X, at.Y, Grid->ClientWidth(), Grid->ClientHeight()));
    }
    // The background of the column's cell (from 0) on the data row (from 0), from the screen.
    QRgb CellBackground(int Column, int DataRow) {
        const TRect r = Grid->CellRect(Column + Grid->IndicatorOffset(), DataRow + Grid->TopRow());
        const TPoint at = Grid->ClientToScreen({r.Right - 3, r.Bottom - 3});
        return ScreenImage(QRect(at.X, at.Y, 1, 1)).pixel(0, 0) & 0xFFFFFF;
    }
    // While it lives, the grid's cell drawing handler raises on record 5's Name whenever Raise is
    // set, and the messages the user would be shown are kept in Errors instead.
    class FailingNameCell {
    public:
        std::vector<String> Errors;
        bool Raise = false;
        explicit FailingNameCell(X11DbGridPaint& Test) : FGrid(Test.Grid), FSaved(Application->OnException) {
            Application->OnException =
                TExceptionEvent::Callable([this](TObject*, Exception* E) { Errors.push_back(E->Message()); });
            TMemTableEh* table = Test.Table;
            FGrid->OnDrawColumnCell = TDrawColumnEhCellEvent::Callable(
                [this, table](TObject*, const TRect&, int DataCol, TColumnEh*, TGridDrawState) {
                    if (Raise && DataCol == 1 && table->FieldByName(QStringLiteral("ID"))->AsInteger() == 5)
                        throw Exception(QStringLiteral("cell handler failed"));
                });
        }
        ~FailingNameCell() {
            Application->OnException = FSaved;
            FGrid->OnDrawColumnCell = TDrawColumnEhCellEvent();
        }
        FailingNameCell(const FailingNameCell&) = delete;
        FailingNameCell& operator=(const FailingNameCell&) = delete;

    private:
        TDBGridEh* FGrid;
        TExceptionEvent FSaved;
    };
};

// A column of the highlight tests: the name field, its layout, and its width as the room left
// beside the word "Petrovsky".
struct HighlightColumn {
    TAlignment Align;
    bool Wrap, Ellipsis;
    int Room;
};

void SetHighlightColumns(TDBGridEh* grid, const std::vector<HighlightColumn>& cols) {
    grid->Canvas()->Font()->Assign(grid->Font());
    const int word = grid->Canvas()->TextWidth(QStringLiteral("Petrovsky"));
    grid->Columns()->Clear();
    for (const HighlightColumn& c : cols) {
        TColumnEh* col = grid->Columns()->Add();
        col->SetFieldName(QStringLiteral("Name"));
        col->SetAlignment(c.Align);
        col->SetWordWrap(c.Wrap);
        col->SetEndEllipsis(c.Ellipsis);
        col->SetWidth(word + c.Room);
    }
}

QImage GridOnScreen(TDBGridEh* grid) {
    grid->Repaint();
    Settle();
    const TPoint o = grid->ClientOrigin();
    return SteadyScreenImage(QRect(o.X, o.Y, grid->ClientWidth(), grid->ClientHeight()));
}

// What a cell's highlight shows: the text lines it lies on (a line's highlight starts at its top
// and is one text line high), and the pixels where the lit screen differs from the plain one by
// more than a background change.
struct LitCell {
    int Lines = 0;
    int Diff = 0;
};

LitCell ReadLitCell(const QImage& lit, const QImage& plain, const TRect& r, QRgb colour, int lineHeight) {
    int firstLit = -1;
    LitCell c;
    std::set<int> lines;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            if (lit.pixel(x, y) == colour) {
                if (firstLit < 0) firstLit = y;
                lines.insert((y - firstLit) / lineHeight);
            }
            if (std::abs(qRed(lit.pixel(x, y)) - qRed(plain.pixel(x, y))) > 40) ++c.Diff;
        }
    c.Lines = int(lines.size());
    return c;
}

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
    const std::vector<HighlightColumn> cols = {
        // "Petrovs..." or so: the match is cut.
        {taLeftJustify, false, true, 12},
        {taRightJustify, false, true, 12},
        // One word to a line; centred lines with an odd pixel left over too.
        {taLeftJustify, true, false, 20},
        {taRightJustify, true, false, 20},
        {taCenter, true, false, 20},
        {taCenter, true, false, 21},
        // Too wide and not cut: a left-aligned text shows its beginning, a right-aligned one its
        // end, except on the mirrored canvas, which keeps the beginning of every text in view.
        {taLeftJustify, false, false, 12},
        {taRightJustify, false, false, 12},
    };
    // The lines the match lies on per column, left to right and right to left.
    const int lines[][2] = {{1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {1, 1}, {0, 1}};
    SetHighlightColumns(grid, cols);
    grid->SetFocus();
    Settle();
    TNavFindEditEh* box = grid->SearchPanelControl()->FindEditor();

    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        grid->UpdateSearchPanel();
        Settle();
        Click(box, {box->Width() / 2, box->Height() / 2});
        Type(QStringLiteral("sky iv"));
        ASSERT_TRUE(
            WaitUntil([&] { return grid->IsSearchingState() && box->Text() == QStringLiteral("sky iv"); }));
        const QImage lit = GridOnScreen(grid);
        Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return !grid->IsSearchingState() && box->Text().isEmpty(); }));
        const QImage plain = GridOnScreen(grid);
        ASSERT_EQ(table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);

        const int lineHeight = grid->Canvas()->TextHeight(QStringLiteral("Wg"));
        for (int i = 0; i < int(cols.size()); ++i) {
            SCOPED_TRACE(testing::Message() << "column " << i);
            // Cell rectangles are where the screen shows the cells, mirrored or not.
            const TRect r = grid->CellRect(i + grid->IndicatorOffset(), grid->TopDataOffset() + 1);
            const LitCell c = ReadLitCell(lit, plain, r, qRgb(255, 255, 150), lineHeight);
            EXPECT_EQ(c.Lines, lines[i][rtl ? 1 : 0]);
            EXPECT_EQ(c.Diff, 0);
        }
    }
}

// A cell's drawing handler that raises in the middle of a frame: the user hears of it once, the
// screen keeps the whole frame it showed instead of one painted up to the failing cell, nothing
// stays locked, and once the handler is mended the next frame is whole.
TEST_F(X11DbGridPaint, RaisingCellHandlerLeavesNoHalfDrawnFrame) {
    FailingNameCell failing(*this);
    std::vector<String>& errors = failing.Errors;
    bool& raise = failing.Raise;
    // The pointer off the grid: nothing under it is hot.
    MoveTo(Form, {Form->ClientWidth() - 3, Form->ClientHeight() - 3});
    Settle();
    const QImage before = SteadyScreenImage(QRect(QPoint(Grid->ClientOrigin().X, Grid->ClientOrigin().Y),
                                                  QSize(Grid->ClientWidth(), Grid->ClientHeight())));
    const QRgb white = CellBackground(2, 8);
    raise = true;
    Grid->SetColor(clYellow); // every data cell changes
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    Settle();
    EXPECT_FALSE(WaitUntil([&] { return errors.size() > 1; }, std::chrono::milliseconds(300)))
        << "one failed frame, one report";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("cell handler failed"));
    EXPECT_TRUE(Shown() == before) << "the screen keeps the last whole frame";
    EXPECT_FALSE(Grid->IsPaintLocked());

    raise = false;
    Grid->Invalidate();
    EXPECT_TRUE(WaitUntil([&] { return CellBackground(2, 1) != white && CellBackground(2, 8) != white; }));
    EXPECT_EQ(CellBackground(2, 1), CellBackground(2, 8)) << "rows above and below the failing cell alike";
    EXPECT_EQ(errors.size(), 1u);
}

// The same handler failing on the grid's first frame after it shows again: the window has no
// earlier frame of the grid to keep, and shows the grid's colour alone rather than the rows
// drawn up to the failing cell; so does a picture taken of the grid meanwhile.
TEST_F(X11DbGridPaint, RaisingCellHandlerOnTheFirstFrameLeavesTheGridBlank) {
    FailingNameCell failing(*this);
    std::vector<String>& errors = failing.Errors;
    bool& raise = failing.Raise;
    MoveTo(Form, {Form->ClientWidth() - 3, Form->ClientHeight() - 3});
    Grid->SetColor(clYellow);
    Settle();
    const QRgb yellow = ScreenOnceShown([&] { return CellBackground(2, 8); },
                                        [](QRgb c) { return c == (QColor(Qt::yellow).rgb() & 0xFFFFFF); });
    Grid->Hide();
    Settle();
    raise = true;
    Grid->Show();
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    Settle();
    ASSERT_EQ(errors.size(), 1u);
    auto blank = [&](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != yellow) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil([&] { return blank(Shown()); })) << "the screen shows no row of the failed frame";
    const QImage picture = Grid->Widget()->grab().toImage();
    EXPECT_EQ(errors.size(), 2u);
    const TPoint client = Grid->ClientOrigin();
    const QPoint window = Grid->Widget()->mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(blank(picture.copy(client.X - window.x(), client.Y - window.y(), Grid->ClientWidth(),
                                   Grid->ClientHeight())))
        << "the picture neither";

    raise = false;
    Grid->Invalidate();
    EXPECT_TRUE(WaitUntil([&] { return !blank(Shown()); })) << "the next frame is drawn";
}

// Drawn aside first or, with the switch that keeps painting unbuffered, straight onto the window:
// the grid shows the same picture, left to right and right to left.
TEST_F(X11DbGridPaint, FrameDrawnAsideMatchesFrameDrawnStraight) {
    const auto restore = qScopeGuard([] { GridPaintUnbufferedEh = false; });
    MoveTo(Form, {Form->ClientWidth() - 3, Form->ClientHeight() - 3});
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        GridPaintUnbufferedEh = false;
        Grid->Repaint();
        Settle();
        EXPECT_TRUE(Grid->BufferedPaint());
        const QImage aside = SteadyScreenImage(QRect(QPoint(Grid->ClientOrigin().X, Grid->ClientOrigin().Y),
                                                     QSize(Grid->ClientWidth(), Grid->ClientHeight())));
        GridPaintUnbufferedEh = true;
        Grid->Repaint();
        Settle();
        EXPECT_FALSE(Grid->BufferedPaint());
        EXPECT_TRUE(WaitUntil([&] { return Shown() == aside; }));
    }
}

// Letters typed into the grid itself (the in-place search) light the matched beginning of the
// current cell where the cell drew it: up to an end ellipsis and on both lines of a wrapped
// match, in both reading orders. As above, the lit screen differs from the one after Escape
// only in the background.
TEST_F(XInputTest, InplaceSearchMatchFollowsEllipsisAndWrappedLines) {
    ShowForm(720, 360);
    const int timeOut = InplaceSearchTimeOutDefault;
    InplaceSearchTimeOutDefault = -1; // no time-out: the screen is read at leisure
    const auto restore = qScopeGuard([&] { InplaceSearchTimeOutDefault = timeOut; });
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 40);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("Petrovsky Ivanovich Sidorov"))});
    const DbGridOnForm g = PlaceGridOver(Form, table, 700, 320);
    TDBGridEh* grid = g.Grid;
    grid->SetCenter(nullptr);
    grid->SetRowLines(3);
    grid->SetOptionsEh(grid->OptionsEh() + TDBGridEhOptions{dghIncSearch, dghPreferIncSearch} -
                       TDBGridEhOptions{dghHighlightFocus});
    // The current cell keeps the window colours, as the cells of the search panel test do.
    grid->SetOptions(grid->Options() - TDBGridOptions{dgAlwaysShowSelection});
    const std::vector<HighlightColumn> cols = {
        {taLeftJustify, false, true, 12}, {taRightJustify, false, true, 12},
        {taLeftJustify, true, false, 20}, {taRightJustify, true, false, 20},
        {taCenter, true, false, 21},
    };
    const int lines[] = {1, 1, 2, 2, 2}; // the lines the match lies on
    SetHighlightColumns(grid, cols);
    grid->SetFocus();
    Settle();
    const COLORREF match = COLORREF(ColorToRGB(InplaceSearchMatchColor));
    const QRgb matchRgb = qRgb(GetRValue(match), GetGValue(match), GetBValue(match));

    for (bool rtl : {false, true}) {
        grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Settle();
        for (int i = 0; i < int(cols.size()); ++i) {
            SCOPED_TRACE(testing::Message() << (rtl ? "right to left" : "left to right") << ", column " << i);
            grid->SetSelectedIndex(i);
            Settle();
            Type(QStringLiteral("petrovsky iv"));
            ASSERT_TRUE(WaitUntil([&] {
                return grid->InplaceSearchText() == QStringLiteral("Petrovsky Iv");
            })) << grid->InplaceSearchText().toStdString();
            const QImage lit = GridOnScreen(grid);
            Key("Escape");
            ASSERT_TRUE(WaitUntil([&] { return !grid->InplaceSearching(); }));
            const QImage plain = GridOnScreen(grid);

            const int lineHeight = grid->Canvas()->TextHeight(QStringLiteral("Wg"));
            const TRect r = grid->CellRect(i + grid->IndicatorOffset(), grid->TopDataOffset());
            const LitCell c = ReadLitCell(lit, plain, r, matchRgb, lineHeight);
            EXPECT_EQ(c.Lines, lines[i]);
            EXPECT_EQ(c.Diff, 0);
        }
    }
}
