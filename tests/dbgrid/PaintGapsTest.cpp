// Pixels of the header and filter row: the filter cells under the titles (selection, columns
// without a filter, the drop-down button and its looks), the 3-D edges around them and the
// indicator's pictures inside its 3-D edges.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhFilter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/dbgrid/DBGridEhStyle.h"

#include "platform/ui/Graphics.h"
#include "platform/ui/WinApi.h"

#include <QImage>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

namespace {

LPARAM Pt(const TPoint& p) {
    return MAKELPARAM(Word(p.X), Word(p.Y));
}

struct PaintGaps : DBGridFormFixture<TDBGridEh> {
    PaintGaps() : DBGridFormFixture(360, 300) {}

    void SetUp() override {
        DBGridFormFixture::SetUp();
        UseTable(5);
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            Grid->Columns()->Columns(i)->SetWidth(90);
        Grid->STFilter()->SetVisible(true);
        Grid->STFilter()->SetColor(clAqua);
        Pump();
    }
    // The grid's client area as painted now.
    QImage Shot(const QString& Name) {
        Grid->Repaint();
        Pump();
        return ClientAreaShot(Grid, Name);
    }
    int FilterRow() const { return Grid->TopDataOffset() - 1; }
    TRect FilterCell(int DataCol) const {
        return Grid->CellRect(DataCol + Grid->IndicatorOffset(), FilterRow());
    }
    static QRgb Rgb(TColor Color) {
        const TColor c = ColorToRGB(Color);
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
    }
    static QRgb At(const QImage& Img, int X, int Y) { return Img.pixel(X, Y) & 0xFFFFFF; }
    // The pixels of R (cut to the image) that are not Fill.
    static int Differing(const QImage& Img, TRect R, QRgb Fill) {
        int n = 0;
        for (int y = std::max(0, R.Top); y < std::min(Img.height(), R.Bottom); ++y)
            for (int x = std::max(0, R.Left); x < std::min(Img.width(), R.Right); ++x)
                n += (Img.pixel(x, y) & 0xFFFFFF) != (Fill & 0xFFFFFF);
        return n;
    }
    // The darkest grey value in R: how strongly the drop-down arrow shows.
    static int Darkest(const QImage& Img, TRect R) {
        int d = 255;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                d = std::min(d, qGray(Img.pixel(x, y)));
        return d;
    }
    // The right end of a filter cell where its drop-down button stands.
    TRect ButtonArea(int DataCol) const {
        const TRect cell = FilterCell(DataCol);
        return TRect(cell.Right - 16, cell.Top + 2, cell.Right - 2, cell.Bottom - 2);
    }
};

// A filter cell shows the selection of its column as the title above it does.
TEST_F(PaintGaps, FilterCellShowsTheColumnSelection) {
    Grid->SetAllowedSelections(Grid->AllowedSelections() + TDBGridEhAllowedSelections{gstColumns});
    Pump();
    QImage img = Shot(u"dbgrid_filter_cell_plain"_qs);
    const TRect c1 = FilterCell(1);
    const QRgb plain = At(img, c1.Left + 4, c1.Top + 4);
    EXPECT_EQ(plain, Rgb(clAqua));
    Grid->Selection()->Columns()->Select(Grid->Columns()->Columns(1), false);
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstColumns);
    img = Shot(u"dbgrid_filter_cell_selected"_qs);
    EXPECT_NE(At(img, c1.Left + 4, c1.Top + 4), plain);
    const TRect c2 = FilterCell(2);
    EXPECT_EQ(At(img, c2.Left + 4, c2.Top + 4), plain);
}

// A column whose filter is hidden leaves an empty header cell: in the column title's colour when
// the titles are filled plainly, like the titles when they are themed; it is raised like the
// titles while the shown filter cells beside it stay flat.
TEST_F(PaintGaps, ColumnWithoutFilterIsAnEmptyHeaderCell) {
    ASSERT_TRUE(Grid->OptionsEh().Contains(dghFixed3D));
    Grid->SetFlat(false);
    Grid->Columns()->Columns(1)->Title()->SetColor(clYellow);
    Grid->Columns()->Columns(1)->STFilter()->SetVisible(false);
    for (TGridCellFillStyleEh fill : {cfstSolidEh, cfstThemedEh}) {
        SCOPED_TRACE(int(fill));
        Grid->TitleParams()->SetFillStyle(fill);
        Pump();
        const QImage img = Shot(u"dbgrid_filter_cell_hidden_filter"_qs);
        const TRect c1 = FilterCell(1);
        const TRect t1 = Grid->CellRect(1 + Grid->IndicatorOffset(), 0);
        const QRgb inside = At(img, c1.Right - 6, c1.Top + 4);
        if (fill == cfstSolidEh)
            EXPECT_EQ(inside, Rgb(clYellow));
        else
            EXPECT_EQ(inside, At(img, t1.Right - 6, t1.Top + 4));
        // Raised: light at the top left, dark at the bottom right.
        EXPECT_EQ(At(img, c1.Left + 4, c1.Top), Rgb(clBtnHighlight));
        EXPECT_EQ(At(img, c1.Left, c1.Top + 4), Rgb(clBtnHighlight));
        EXPECT_EQ(At(img, c1.Left + 4, c1.Bottom - 1), Rgb(clBtnShadow));
        EXPECT_EQ(At(img, c1.Right - 1, c1.Top + 4), Rgb(clBtnShadow));
        // The shown filter cell keeps its colour up to its edges.
        const TRect c2 = FilterCell(2);
        EXPECT_EQ(At(img, c2.Left + 4, c2.Top), Rgb(clAqua));
        EXPECT_EQ(At(img, c2.Left + 4, c2.Bottom - 1), Rgb(clAqua));
    }
}

// The drop-down button of a filter cell stands in every shown filter cell whatever the draw-time
// setting (it decides over in-title buttons only) and without hot tracking.
TEST_F(PaintGaps, FilterButtonShowsWithoutHotTracking) {
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghHotTrack});
    for (TDBGridFilterButtonDrawTimeEh t : {fbdtAlwaysEh, fbdtWhenRowHotEh, fbdtWhenCellHotEh}) {
        SCOPED_TRACE(int(t));
        Grid->STFilter()->SetFilterButtonDrawTime(t);
        const QImage img = Shot(u"dbgrid_filter_button_draw_time"_qs);
        EXPECT_GT(Differing(img, ButtonArea(1), Rgb(clAqua)), 10);
        // The text room ends before the button.
        const TRect c1 = FilterCell(1);
        EXPECT_EQ(Differing(img, TRect(c1.Left + 1, c1.Top + 1, c1.Right - 22, c1.Bottom - 1), Rgb(clAqua)),
                  0);
    }
}

// The button fades at rest, shows more while its cell is hot and shows fully while the filter
// row is being edited; it is as high as the filter row's editor button.
TEST_F(PaintGaps, FilterButtonLooks) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghHotTrack});
    Pump();
    const int rest = Darkest(Shot(u"dbgrid_filter_button_rest"_qs), ButtonArea(1));

    const TRect c1 = FilterCell(1);
    const TPoint over{c1.Left + 10, (c1.Top + c1.Bottom) / 2};
    const TPoint screen = Grid->ClientToScreen(over);
    SetCursorPos(screen.X, screen.Y);
    Grid->Perform(WM_MOUSEMOVE, 0, Pt(over));
    Pump();
    ASSERT_TRUE(Grid->HotTrackCell() == (TGridCoord{1 + Grid->IndicatorOffset(), FilterRow()}));
    const int hot = Darkest(Shot(u"dbgrid_filter_button_hot"_qs), ButtonArea(1));
    EXPECT_LT(hot, rest);

    const TPoint away = Grid->ClientToScreen(TPoint{5, Grid->ClientHeight() - 5});
    SetCursorPos(away.X, away.Y);
    Grid->Perform(WM_MOUSEMOVE, 0, Pt(TPoint{5, Grid->ClientHeight() - 5}));
    Grid->StartFilterEdit(0);
    Pump();
    ASSERT_TRUE(Grid->FilterEditMode());
    const QImage img = Shot(u"dbgrid_filter_button_editing"_qs);
    EXPECT_LT(Darkest(img, ButtonArea(1)), hot);

    const int h = Grid->STFilter()->InplaceEditorButtonHeight();
    ASSERT_GT(h, 4);
    if (c1.Height() > h + 1) {
        const TRect below(c1.Right - 16, c1.Top + h + 1, c1.Right - 2, c1.Bottom - 1);
        EXPECT_EQ(Differing(img, below, Rgb(clAqua)), 0);
    }
}

} // namespace

namespace {

// The current row's arrow in the indicator: the box of its dark pixels.
QRect ArrowBox(const QImage& Img, const TRect& Cell) {
    QRect box;
    for (int y = Cell.Top; y < Cell.Bottom; ++y)
        for (int x = Cell.Left; x < Cell.Right; ++x)
            if (qGray(Img.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
    return box;
}

// The indicator's pictures stand inside its raised edges: one pixel in from every side, or from the
// top and left only in a flat grid or with a gradient fill. A themed fill draws no edges.
TEST_F(PaintGaps, IndicatorPicturesStayInsideTheRaisedEdges) {
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghShowRecNo});
    const TRect cell = Grid->CellRect(0, Grid->TopDataOffset());
    const struct {
        bool Flat;
        TGridCellFillStyleEh Fill;
        int Shift;
    } cases[] = {{false, cfstSolidEh, -1},
                 {true, cfstSolidEh, 0},
                 {false, cfstGradientEh, 0},
                 {false, cfstThemedEh, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "flat " << k.Flat << " fill " << int(k.Fill));
        Grid->SetFlat(k.Flat);
        Grid->IndicatorParams()->SetFillStyle(k.Fill);
        Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghFixed3D});
        const QRect plain = ArrowBox(Shot(u"dbgrid_indicator_plain"_qs), cell);
        ASSERT_FALSE(plain.isEmpty());
        Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghFixed3D});
        const QRect raised = ArrowBox(Shot(u"dbgrid_indicator_raised"_qs), cell);
        EXPECT_EQ(raised.left() - plain.left(), k.Shift);
        EXPECT_EQ(raised.size(), plain.size());
    }
}

} // namespace

namespace {

// Eight records grouped by Qty, all expanded: a group row, then its records.
struct GroupLines : PaintGaps {
    void SetUp() override {
        PaintGaps::SetUp();
        UseTable(20);
        Grid->STFilter()->SetVisible(false);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(2));
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Grid->GridLineParams()->SetDataHorzColor(clRed);
        Grid->GridLineParams()->SetDataVertColor(clBlue);
        ASSERT_TRUE(Grid->Options().Contains(dgRowLines));
        Pump();
    }
    TGroupDataTreeNodeEh* Node(int DataRow) {
        return Grid->DataGrouping()->GroupDataTree()->GetFlatVisibleItem(DataRow);
    }
    // The first data row of node type Type whose next row has node type Next.
    int RowBefore(TGroupDataTreeNodeTypeEh Type, TGroupDataTreeNodeTypeEh Next) {
        const int n = Grid->DataGrouping()->GroupDataTree()->FlatVisibleCount();
        for (int i = 0; i + 1 < n; ++i)
            if (Node(i)->NodeType() == Type && Node(i + 1)->NodeType() == Next) return i;
        QString types;
        for (int i = 0; i < n; ++i)
            types += QString::number(int(Node(i)->NodeType()));
        ADD_FAILURE() << "no such row in " << types.toStdString();
        return 0;
    }
    TRect Cell(int DataCol, int DataRow) const {
        return Grid->CellRect(DataCol + Grid->IndicatorOffset(), DataRow + Grid->TopDataOffset());
    }
};

// Without horizontal data lines a record still closes off the group row below it.
TEST_F(GroupLines, RecordAboveAGroupRowKeepsItsLine) {
    Grid->GridLineParams()->SetDataHorzLines(false);
    const QImage img = Shot(u"dbgrid_group_lines_no_horz"_qs);
    const TRect above = Cell(1, RowBefore(dntDataSetRecordEh, dntDataGroupEh));
    EXPECT_EQ(At(img, above.Left + 10, above.Bottom), Rgb(clRed));
    const TRect between = Cell(1, RowBefore(dntDataSetRecordEh, dntDataSetRecordEh));
    EXPECT_NE(At(img, between.Left + 10, between.Bottom), Rgb(clRed));
}

// The first column's records draw their own line right of the level indent, level with the
// other columns' lines: the grid's line is not run across the indent as well.
TEST_F(GroupLines, FirstColumnDrawsNoLineAcrossTheIndent) {
    const QImage img = Shot(u"dbgrid_group_lines_first_column"_qs);
    const TRect first = Cell(0, RowBefore(dntDataSetRecordEh, dntDataSetRecordEh));
    EXPECT_NE(At(img, first.Left + 2, first.Bottom), Rgb(clRed));
    EXPECT_EQ(At(img, first.Right - 3, first.Bottom), Rgb(clRed));
    EXPECT_NE(At(img, first.Right - 3, first.Bottom - 1), Rgb(clRed));
}

// Group footer rows draw their column lines as the footer settings say.
TEST_F(GroupLines, GroupFooterRowsFollowTheFooterLineSettings) {
    TGridDataGroupFooterEh* f = Grid->DataGrouping()->Footers()->Add();
    f->ColumnItems()->Item(0)->SetValueType(gfvSumEh);
    f->SetVisible(true);
    Pump();
    for (bool vert : {true, false}) {
        SCOPED_TRACE(vert);
        Grid->FooterParams()->SetVertLines(vert);
        const QImage img = Shot(u"dbgrid_group_footer_vert_lines"_qs);
        const TRect cell = Cell(1, RowBefore(dntDataGroupFooterEh, dntDataGroupEh));
        const int y = (cell.Top + cell.Bottom) / 2;
        EXPECT_EQ(At(img, cell.Right, y) == At(img, cell.Right - 3, y), !vert);
    }
}

} // namespace

namespace {

// A start of the loading state while the loading picture is shown dims what is on screen, the
// picture, once more: 40 % of it over grey.
TEST_F(PaintGaps, NestedLoadingStateDimsWhatIsShown) {
    Grid->StartLoadingStatus(QString(), 0);
    const QImage first = Shot(u"dbgrid_loading_first"_qs);
    Grid->StartLoadingStatus(QString(), 0);
    const QImage nested = Shot(u"dbgrid_loading_nested"_qs);
    const QPoint probes[] = {{20, first.height() - 10}, {first.width() - 10, first.height() - 10}, {30, 50}};
    for (const QPoint& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        const QColor was = first.pixelColor(p);
        const QColor now = nested.pixelColor(p);
        EXPECT_NEAR(now.red(), (was.red() * 102 + 128 * 153) / 255, 2);
        EXPECT_NEAR(now.green(), (was.green() * 102 + 128 * 153) / 255, 2);
        EXPECT_NEAR(now.blue(), (was.blue() * 102 + 128 * 153) / 255, 2);
    }
    Grid->FinishLoadingStatus(0);
    Grid->FinishLoadingStatus(0);
    EXPECT_FALSE(Grid->ShowingLoadingMode());
}

} // namespace

namespace {

// Selected records are highlighted also when the grid has no style of its own, away from the
// current row and whether or not the grid has the focus.
TEST_F(PaintGaps, SelectedRecordsWithoutAStyle) {
    // No default style either, so that the grid is left without one.
    TDBGridEhStyle* style = DefaultGridStyle();
    SetDefaultGridStyle(nullptr);
    Grid->SetStyle(nullptr);
    // Only the global slot needs restoring: the fixture frees this grid.
    const auto restore = qScopeGuard([&]() noexcept { SetDefaultGridStyle(style); });
    ASSERT_EQ(Grid->Style(), nullptr);
    Grid->STFilter()->SetVisible(false);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Table->First();
    Table->MoveBy(2);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    Table->First();
    Pump();
    const TRect selected = Grid->CellRect(1 + Grid->IndicatorOffset(), Grid->TopDataOffset() + 2);
    const TRect plain = Grid->CellRect(1 + Grid->IndicatorOffset(), Grid->TopDataOffset() + 3);
    for (bool focus : {true, false}) {
        SCOPED_TRACE(focus);
        if (focus)
            Grid->SetFocus();
        else
            Form->SetActiveControl(nullptr);
        Pump();
        const QImage img = Shot(u"dbgrid_selected_records_no_style"_qs);
        EXPECT_NE(At(img, selected.Right - 3, selected.Top + 2), At(img, plain.Right - 3, plain.Top + 2));
    }
}

} // namespace

namespace {

// The edit buttons of the focused cell show pressed, but not while the filter row is being
// edited: here the filter editor is hidden by a selection and the grid keeps the focus.
TEST_F(PaintGaps, EditButtonOfTheFocusedCellRestsWhileFilteringIsOn) {
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->PickList()->Add(u"Name 1"_qs);
    name->SetAlwaysShowEditButton(true);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghClearSelection} -
                       TDBGridEhOptions{dghRowHighlight});
    Grid->SetSelectedIndex(1);
    Grid->SetFocus();
    Grid->Selection()->SelectAll();
    Pump();
    const TRect cell = Grid->CellRect(1 + Grid->IndicatorOffset(), Grid->Row());
    const TRect button(cell.Right - 14, cell.Top + 1, cell.Right - 2, cell.Bottom - 1);
    const int pressed = Darkest(Shot(u"dbgrid_edit_button_focused"_qs), button);

    Grid->StartFilterEdit(1);
    Grid->UpdateFilterEdit(false);
    Pump();
    ASSERT_TRUE(Grid->FilterEditMode());
    ASSERT_FALSE(Grid->FilterEdit()->Visible());
    ASSERT_TRUE(Grid->Focused());
    ASSERT_EQ(Grid->SelectedIndex(), 1);
    ASSERT_TRUE(Grid->CellRect(1 + Grid->IndicatorOffset(), Grid->Row()) == cell);
    EXPECT_GT(Darkest(Shot(u"dbgrid_edit_button_filtering"_qs), button), pressed);
}

} // namespace

namespace {

// The first row of R that holds a dark pixel, relative to R's top; -1 when none does.
int TopInkRow(const QImage& Img, const TRect& R) {
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x)
            if (qGray(Img.pixel(x, y)) < 100) return y - R.Top;
    return -1;
}

// A gradient-filled title writes its caption without side margins; a caption that fills the
// title row is written one pixel below the cell's top, inside the raised edge or without one. The
// expectation is the same caption written by a plain canvas one pixel down on a white bitmap of
// the cell's size.
TEST_F(PaintGaps, GradientTitleCaptionThatFillsTheRowStartsOnePixelDown) {
    auto* style = Create<TDBGridEhStyle>(Form);
    style->SetGradientEnabledInClassicTheme(true);
    Grid->SetStyle(style);
    Grid->STFilter()->SetVisible(false);
    Grid->SetFlat(true);
    Grid->TitleParams()->SetFillStyle(cfstGradientEh);
    TColumnEh* column = Grid->Columns()->Columns(1);
    const String caption = QStringLiteral("HEIGHT");
    column->Title()->SetCaption(caption);
    ASSERT_FALSE(column->Title()->EndEllipsis());

    const TRect cell = Grid->CellRect(1 + Grid->IndicatorOffset(), 0);
    TBitmap expected;
    expected.SetSize(cell.Width(), cell.Height());
    TCanvas* ec = expected.Canvas();
    ec->Font()->Assign(column->Title()->Font());
    ec->Brush()->SetColor(clWhite);
    ec->FillRect(TRect(0, 0, cell.Width(), cell.Height()));
    ec->Brush()->SetStyle(bsClear);
    ec->TextOut(4, 1, caption);
    const int expectedTop = TopInkRow(expected.ToImage(), TRect(0, 0, cell.Width(), cell.Height()));
    ASSERT_GE(expectedTop, 1);
    // Only a caption about as high as the row shows where it starts: a lower one is centred.
    ASSERT_GE(ec->TextHeight(caption), cell.Height() - 2);

    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "raised titles" : "titles without edges");
        TDBGridEhOptions o = Grid->OptionsEh() - TDBGridEhOptions{dghFixed3D};
        if (raised) o += TDBGridEhOptions{dghFixed3D};
        Grid->SetOptionsEh(o);
        Pump();
        ASSERT_TRUE(Grid->CellRect(1 + Grid->IndicatorOffset(), 0) == cell);
        const QImage img = Shot(u"dbgrid_gradient_title_caption"_qs);
        EXPECT_EQ(TopInkRow(img, TRect(cell.Left + 3, cell.Top, cell.Right - 3, cell.Bottom)), expectedTop);
    }
}

} // namespace
