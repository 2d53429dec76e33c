// Pixels of painted group rows: footer values shown inside a group row, while its columns are
// scrolled too, the focus frame of the current group row, the row's image, bottom line and
// background, and the heights and indents that follow the grouping settings.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhStyle.h"

#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <functional>
#include <set>

namespace {

// The 20 records of UseTable grouped by Qty (seven groups, all expanded): Qty 60 wide, Name 140,
// then eight columns of ID 100 wide each; the grid scrolls horizontally.
struct GroupPaint : DBGridFormFixture<TDBGridEh> {
    GroupPaint() : DBGridFormFixture(360, 300) {}

    static constexpr int IdColumns = 8;

    void SetUp() override {
        DBGridFormFixture::SetUp();
        UseTable(20);
        Grid->Columns()->Clear();
        AddColumn(QStringLiteral("Qty"), 60);
        AddColumn(QStringLiteral("Name"), 140);
        for (int i = 0; i < IdColumns; ++i)
            AddColumn(QStringLiteral("ID"), 100);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(0));
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Pump();
        ASSERT_EQ(Node(0)->NodeType(), dntDataGroupEh);
        ASSERT_EQ(Node(1)->NodeType(), dntDataSetRecordEh);
    }
    void AddColumn(const QString& Field, int Width) {
        TColumnEh* c = Grid->Columns()->Add();
        c->SetFieldName(Field);
        c->SetWidth(Width);
    }
    TGroupDataTreeNodeEh* Node(int FlatIndex) {
        return Grid->DataGrouping()->GroupDataTree()->GetFlatVisibleItem(FlatIndex);
    }
    // The grid's client area as painted now.
    QImage Shot(const QString& Name) {
        Grid->Repaint();
        Pump();
        return ClientAreaShot(Grid, Name);
    }
    int GridCol(int DataCol) const { return DataCol + Grid->IndicatorOffset(); }
    // A group footer summing every ID column, shown inside the group rows; with Color given, its
    // cells are painted in it.
    void SumsInTheGroupRow(TColor Color = clNone) {
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        TGridDataGroupFooterEh* footer = g->Footers()->Add();
        for (int i = 2; i < 2 + IdColumns; ++i) {
            footer->ColumnItems()->Item(i)->SetValueType(gfvSumEh);
            if (Color != clNone) footer->ColumnItems()->Item(i)->SetColor(Color);
        }
        footer->SetVisible(true);
        g->GroupRowDefValues()->SetFooterInGroupRow(true);
    }
};

bool Reddish(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110;
}

// Pixels of Img in the row band [Top, Bottom) from x = Left to Right (exclusive) that satisfy F.
template <class F> int CountIn(const QImage& Img, int Left, int Right, int Top, int Bottom, F f) {
    int n = 0;
    for (int y = Top; y < Bottom; ++y)
        for (int x = std::max(0, Left); x < std::min(Right, Img.width()); ++x)
            if (f(Img.pixel(x, y))) ++n;
    return n;
}

} // namespace

// The footer of each group is shown inside its group row, one cell per column from the first
// column with a value on. The group's text ends where that first cell begins, also when the
// cell's column is scrolled out of view; of the other cells only those in view are painted, a
// partly shown one included.
TEST_F(GroupPaint, FooterCellsInTheGroupRowWhileScrolled) {
    SumsInTheGroupRow(clYellow);
    // A red text long enough to run over every column if nothing ended it.
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) {
            P->Font()->SetColor(clRed);
            P->SetGroupRowText(QString(200, u'W'));
        });
    // Collection indices of the footer cells painted in group rows. (The grand total's row at
    // the bottom, a footer node of level 1, has cells of its own.)
    std::set<int> painted;
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Node, TGridDataGroupFooterColumnItemEh* Item,
            TGroupFooterParamsEh*) {
            if (Node->Level() == 2) painted.insert(Item->Index());
        });
    Grid->SelectGroupNode(Node(1), true); // a record is current: group rows keep their colours
    Pump();
    const int row = Grid->TopDataOffset();
    ASSERT_EQ(Node(0)->NodeType(), dntDataGroupEh);
    const auto yellow = [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFF00; };

    {
        SCOPED_TRACE("not scrolled");
        painted.clear();
        const QImage img = Shot(QStringLiteral("dbgrid_group_footer_cells_unscrolled"));
        const TRect name = Grid->CellRect(GridCol(1), row);
        const TRect first = Grid->CellRect(GridCol(2), row);
        EXPECT_GT(CountIn(img, name.Left, first.Left, name.Top, name.Bottom, Reddish), 0) << "the group text";
        EXPECT_EQ(CountIn(img, first.Left, img.width(), first.Top, first.Bottom, Reddish), 0)
            << "the group text runs over the footer cells";
        EXPECT_GT(CountIn(img, first.Left + 2, first.Right - 2, first.Top + 1, first.Bottom - 2, yellow), 0);
        EXPECT_TRUE(painted.count(2));
    }

    // Name and the first footer column scrolled out at the left; the right end of the grid
    // cuts one cell and hides the columns after it.
    Grid->SetLeftCol(GridCol(3));
    Pump();
    ASSERT_EQ(Grid->LeftCol(), GridCol(3));
    const int clientRight = Grid->ClientWidth();
    int partly = -1;
    for (int i = 3; i < 2 + IdColumns && partly < 0; ++i) {
        const TRect r = Grid->CellRect(GridCol(i), row);
        if (r.Right >= clientRight || r.Right <= r.Left) partly = i;
    }
    ASSERT_GT(partly, 3);
    ASSERT_LT(partly, 1 + IdColumns) << "some column lies wholly beyond the right edge";
    painted.clear();
    const QImage img = Shot(QStringLiteral("dbgrid_group_footer_cells_scrolled"));
    const TRect left = Grid->CellRect(GridCol(3), row);
    EXPECT_EQ(CountIn(img, left.Left, img.width(), left.Top, left.Bottom, Reddish), 0)
        << "the scrolled-out first footer cell no longer ends the group text";
    EXPECT_GT(CountIn(img, left.Left + 2, left.Right - 2, left.Top + 1, left.Bottom - 2, yellow), 0);
    // The cut cell shows its colour up to the grid's edge.
    const int x0 = Grid->CellRect(GridCol(partly - 1), row).Right + 3;
    EXPECT_GT(CountIn(img, x0, clientRight - 1, left.Top + 1, left.Bottom - 2, yellow), 0)
        << "the partly shown cell is not painted";
    std::set<int> shown;
    for (int i = 3; i <= partly; ++i)
        shown.insert(i);
    EXPECT_EQ(painted, shown) << "cells out of view went through the painting";

    Grid->OnDataGroupGetRowParams = nullptr;
    Grid->OnDataGroupGetFooterParams = nullptr;
}

// The current group row is framed by the dotted focus frame only while the grid is its form's
// active control, outside the designer, without an update lock and when its style draws frames.
TEST_F(GroupPaint, FocusFrameOfTheCurrentGroupRow) {
    auto* style = new TDBGridEhStyle(Form);
    Grid->SetStyle(style);
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(0, 310, 60, 20);
    const int row = Grid->TopDataOffset();

    // Dotted means every other pixel along the band's top edge differs from its neighbour.
    auto dotted = [&](const char* Name) {
        const QImage img = Shot(QString::fromLatin1(Name));
        const TRect r = Grid->CellRect(GridCol(2), row);
        int changes = 0;
        for (int x = r.Left + 4; x < r.Right - 4; ++x)
            if (img.pixel(x, r.Top) != img.pixel(x + 1, r.Top)) ++changes;
        return changes > (r.Width() - 8) / 2;
    };
    struct Case {
        const char* name;
        bool gridActive, groupRowCurrent, frames, locked, designing;
        bool frame;
    } cases[] = {
        {"dbgrid_group_focus_frame", true, true, true, false, false, true},
        {"dbgrid_group_focus_other_control", false, true, true, false, false, false},
        {"dbgrid_group_focus_record_current", true, false, true, false, false, false},
        {"dbgrid_group_focus_style_without_frames", true, true, false, false, false, false},
        {"dbgrid_group_focus_update_lock", true, true, true, true, false, false},
        {"dbgrid_group_focus_designing", true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid->SelectGroupNode(Node(c.groupRowCurrent ? 0 : 1), true);
        if (c.gridActive)
            Grid->SetFocus();
        else
            other->SetFocus();
        Pump();
        ASSERT_EQ(GetParentForm(Grid)->ActiveControl() == Grid, c.gridActive);
        ASSERT_EQ(Grid->Row(), row + (c.groupRowCurrent ? 0 : 1));
        style->SetIsDrawFocusRect(c.frames);
        if (c.designing) Grid->SetDesigning(true, false);
        if (c.locked) Grid->LockUpdate();
        EXPECT_EQ(dotted(c.name), c.frame);
        if (c.locked) Grid->UnlockUpdate();
        if (c.designing) Grid->SetDesigning(false, false);
        style->SetIsDrawFocusRect(true);
    }
    Grid->SetStyle(nullptr);
}

namespace {

bool Dark(QRgb p) {
    return qGray(p) < 110;
}

// The extreme y (Lowest: the largest, else the smallest) or, with Leftmost, the smallest x of
// the pixels of Img inside R that satisfy f; -1 when there is none.
enum class Edge { Top, Bottom, Left };
template <class F> int EdgeOf(const QImage& Img, const TRect& R, Edge E, F f) {
    int best = -1;
    for (int y = std::max(0, R.Top); y < std::min(R.Bottom, Img.height()); ++y)
        for (int x = std::max(0, R.Left); x < std::min(R.Right, Img.width()); ++x) {
            if (!f(Img.pixel(x, y))) continue;
            const int v = E == Edge::Left ? x : y;
            if (best < 0 || (E == Edge::Bottom ? v > best : v < best)) best = v;
        }
    return best;
}

QRgb Rgb(TColor C) {
    return ColorToQColor(C).rgb() | 0xFF000000;
}

} // namespace

// A group row is as high as its level's font asks for: a bigger font of the level, or of the
// grouping settings that the level inherits, makes the row taller, and the old font brings the
// old height back.
TEST_F(GroupPaint, GroupRowHeightFollowsTheFonts) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupLevelEh* level = g->ActiveGroupLevels(0);
    const int row = Grid->TopDataOffset();
    const int before = Grid->RowHeights(row);
    ASSERT_GT(before, 0);
    struct Case {
        const char* name;
        std::function<void(int)> setSize;
        std::function<void()> restore;
    } cases[] = {
        {"the level's font", [&](int s) { level->Font()->SetSize(s); }, [&] { level->SetParentFont(true); }},
        {"the grouping's font", [&](int s) { g->Font()->SetSize(s); }, [&] { g->SetParentFont(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setSize(28);
        Pump();
        ASSERT_EQ(level->Font()->Size(), 28);
        const int grown = Grid->RowHeights(row);
        EXPECT_GE(grown, QFontMetrics(level->Font()->ToQFont()).height());
        EXPECT_GT(grown, before + 10);
        EXPECT_EQ(Grid->RowHeights(row + 1), Grid->DefaultRowHeight()) << "a record row changed";
        c.restore();
        Pump();
        EXPECT_EQ(Grid->RowHeights(row), before);
    }
}

// Switching the shift of the group rows' first level moves the record rows' indent: one box per
// level, or one less while the first level's box is not shifted in.
TEST_F(GroupPaint, ShiftOfTheFirstLevelResizesTheFirstColumn) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    const int qty = Grid->Columns()->Columns(0)->Width();
    struct Case {
        int levels;
        bool shift;
        int indent;
    } cases[] = {{1, true, 18}, {1, false, 0}, {1, true, 18}, {2, true, 36}, {2, false, 18}, {2, true, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, shift " << c.shift);
        if (g->ActiveGroupLevelsCount() < c.levels)
            g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(1));
        g->SetShiftFolldataGroupRow(c.shift);
        Pump();
        ASSERT_EQ(g->ActiveGroupLevelsCount(), c.levels);
        EXPECT_EQ(Grid->ColWidths(GridCol(0)), qty + c.indent);
        EXPECT_EQ(Grid->ColWidths(GridCol(1)), Grid->Columns()->Columns(1)->Width());
    }
}

// Over the background picture a group row in the grid's own colour shows the picture behind its
// text; a row of another colour, and the sign box always, are filled.
TEST_F(GroupPaint, GroupTextLetsTheBackgroundPictureShow) {
    TGridBackgroundDataEh* bg = Grid->BackgroundData();
    TBitmap* bmp = bg->Picture()->Bitmap();
    bmp->SetSize(8, 8);
    bmp->Canvas()->Brush()->SetColor(clLime);
    bmp->Canvas()->FillRect(TRect{0, 0, 8, 8});
    bg->SetPlacement(ipTileEh);
    bg->SetVisible(true);
    Grid->SelectGroupNode(Node(1), true);
    TGridDataGroupLevelEh* level = Grid->DataGrouping()->ActiveGroupLevels(0);
    const int row = Grid->TopDataOffset();
    const auto lime = [](QRgb p) { return (p & 0xFFFFFF) == 0x00FF00; };
    struct Case {
        const char* name;
        bool ownColour;
        bool picture;
    } cases[] = {{"dbgrid_group_text_over_picture", false, true},
                 {"dbgrid_group_text_coloured", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownColour)
            level->SetColor(clYellow);
        else
            level->SetParentColor(true);
        Pump();
        ASSERT_EQ(level->Color() == Grid->Color(), !c.ownColour);
        const QImage img = Shot(QString::fromLatin1(c.name));
        const TRect first = Grid->CellRect(GridCol(0), row);
        const TRect band{first.Left + 18, first.Top + 1, Grid->CellRect(GridCol(3), row).Right,
                         first.Bottom - 2};
        EXPECT_EQ(CountIn(img, band.Left, band.Right, band.Top, band.Bottom, lime) > 0, c.picture);
        EXPECT_EQ(CountIn(img, first.Left, first.Left + 18, band.Top, band.Bottom, lime), 0)
            << "the sign box";
    }
}

// The group's bottom line runs under the group text only: the footer cells in the row reach
// down to the row's end in their own colour.
TEST_F(GroupPaint, BottomLineStopsAtTheFooterCells) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupRowDefValues()->BottomLine()->SetColor(clRed);
    SumsInTheGroupRow(clYellow);
    Grid->SelectGroupNode(Node(1), true);
    Pump();
    const int row = Grid->TopDataOffset();
    const QImage img = Shot(QStringLiteral("dbgrid_group_bottom_line_footer_cells"));
    const TRect name = Grid->CellRect(GridCol(1), row);
    const TRect first = Grid->CellRect(GridCol(2), row);
    const auto red = [](QRgb p) { return (p & 0xFFFFFF) == 0xFF0000; };
    const TRect rowBand{name.Left, name.Top, name.Right, name.Bottom + 2};
    const int lineY =
        EdgeOf(img, TRect{name.Left + 5, rowBand.Top, first.Left - 2, rowBand.Bottom}, Edge::Bottom, red);
    ASSERT_GT(lineY, name.Top + name.Height() / 2) << "no bottom line under the group text";
    EXPECT_EQ(CountIn(img, first.Left, img.width(), rowBand.Top, rowBand.Bottom, red), 0)
        << "the line runs under the footer cells";
    EXPECT_EQ(img.pixel(first.Left + 5, lineY) | 0xFF000000, Rgb(clYellow));
}

// The footer cells inside a group row keep the margins of ordinary cells: when the level's own
// row height puts the group text at the bottom with a doubled margin, the footer values stand
// lower by the difference.
TEST_F(GroupPaint, FooterCellsInTheGroupRowKeepTheCellMargins) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupLevelEh* level = g->ActiveGroupLevels(0);
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    TGridDataGroupFooterColumnItemEh* item = footer->ColumnItems()->Item(3);
    item->SetValueType(gfvSumEh);
    item->SetColor(level->Color());
    item->Font()->Assign(level->Font());
    footer->SetVisible(true);
    g->GroupRowDefValues()->SetFooterInGroupRow(true);
    level->SetRowHeight(40);
    // The same letters in the same font: their lowest ink differs only by the margins.
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) { P->SetGroupRowText(u"WWW"_qs); });
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGridDataGroupFooterColumnItemEh*,
           TGroupFooterParamsEh* P) { P->SetText(u"WWW"_qs); });
    Grid->SelectGroupNode(Node(1), true);
    Pump();
    ASSERT_FALSE(Grid->Flat());
    const int row = Grid->TopDataOffset();
    ASSERT_GE(Grid->RowHeights(row), 40);
    const QImage img = Shot(QStringLiteral("dbgrid_group_footer_cell_margins"));
    const TRect cell = Grid->CellRect(GridCol(3), row);
    const TRect first = Grid->CellRect(GridCol(0), row);
    const TRect text{first.Left + 18, first.Top, cell.Left, first.Bottom}; // after the sign
    const int textBottom =
        EdgeOf(img, TRect{text.Left, text.Top, text.Right, text.Bottom - 1}, Edge::Bottom, Dark);
    const int cellBottom =
        EdgeOf(img, TRect{cell.Left, cell.Top, cell.Right, cell.Bottom - 1}, Edge::Bottom, Dark);
    ASSERT_GT(textBottom, text.Top + text.Height() / 2) << "the group text is not at the bottom";
    ASSERT_GT(cellBottom, 0);
    EXPECT_EQ(cellBottom - textBottom, 2);
    Grid->OnDataGroupGetRowParams = nullptr;
    Grid->OnDataGroupGetFooterParams = nullptr;
}

// A row-parameters handler that gives the row an image: the row is at least as high as the
// image and two pixels, the image sits in a box four pixels wider than it after the sign, the
// text follows the box, and the text stays at the top even where the level's own height would
// put it at the bottom.
TEST_F(GroupPaint, ImageOfTheRowParameters) {
    auto* images = new TCustomImageList(Form);
    images->SetSize(32, 32);
    QImage green(32, 32, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    images->AddQImage(green);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupLevelEh* level = g->ActiveGroupLevels(0);
    const int row = Grid->TopDataOffset();
    const int plain = Grid->RowHeights(row);
    ASSERT_LT(plain, 34);
    int imageIndex = 0;
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [&](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) {
            P->SetImages(images);
            P->SetImageIndex(imageIndex);
            P->Font()->SetColor(clRed);
            P->SetGroupRowText(u"WWW"_qs);
        });
    Grid->SelectGroupNode(Node(1), true);
    // A new build measures the rows with the handler.
    g->SetActive(false);
    g->SetActive(true);
    Grid->SelectGroupNode(Node(1), true);
    Pump();
    EXPECT_GE(Grid->RowHeights(row), 34);

    const auto lime = [](QRgb p) { return (p & 0xFFFFFF) == 0x00FF00; };
    QImage img = Shot(QStringLiteral("dbgrid_group_row_image"));
    TRect r = Grid->CellRect(GridCol(0), row);
    const int box = r.Left + 18; // after the sign box
    EXPECT_EQ(EdgeOf(img, TRect{r.Left, r.Top, r.Left + 200, r.Bottom}, Edge::Left, lime), box + 2);
    EXPECT_GE(EdgeOf(img, TRect{r.Left, r.Top, r.Left + 200, r.Bottom}, Edge::Left, Reddish), box + 36);

    // The level's height would put a text without an image at the bottom.
    level->SetRowHeight(70);
    struct Case {
        int index;
        bool atTop;
    } cases[] = {{0, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        imageIndex = c.index;
        img = Shot(QStringLiteral("dbgrid_group_row_image_layout"));
        r = Grid->CellRect(GridCol(0), row);
        ASSERT_GE(r.Height(), 70);
        const int inkTop = EdgeOf(img, TRect{r.Left, r.Top, r.Left + 300, r.Bottom}, Edge::Top, Reddish);
        ASSERT_GT(inkTop, 0);
        EXPECT_EQ(inkTop < r.Top + r.Height() / 2, c.atTop);
        EXPECT_EQ(CountIn(img, r.Left, r.Left + 200, r.Top, r.Bottom, lime) > 0, c.index >= 0);
    }
    Grid->OnDataGroupGetRowParams = nullptr;
}

// Footer values in the group row begin at the first column after the first one whose item has
// a value: with a value only in the first column no cell is drawn and the text takes the row.
TEST_F(GroupPaint, NoFooterCellWithoutAValueAfterTheFirstColumn) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    footer->ColumnItems()->Item(0)->SetValueType(gfvCountEh);
    footer->SetVisible(true);
    g->GroupRowDefValues()->SetFooterInGroupRow(true);
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) {
            P->Font()->SetColor(clRed);
            P->SetGroupRowText(QString(200, u'W'));
        });
    int inGroupRows = 0;
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Node, TGridDataGroupFooterColumnItemEh*,
            TGroupFooterParamsEh*) {
            if (Node->Level() == 2) ++inGroupRows;
        });
    Grid->SelectGroupNode(Node(1), true);
    Pump();
    ASSERT_EQ(Node(0)->NodeType(), dntDataGroupEh);
    ASSERT_EQ(Node(1)->NodeType(), dntDataSetRecordEh) << "the group's footer row is not shown";
    const int row = Grid->TopDataOffset();
    const QImage img = Shot(QStringLiteral("dbgrid_group_footer_without_values"));
    const TRect last = Grid->CellRect(GridCol(4), row);
    EXPECT_GT(CountIn(img, last.Left, last.Right, last.Top, last.Bottom, Reddish), 0)
        << "the text stops early";
    EXPECT_EQ(inGroupRows, 0);
    Grid->OnDataGroupGetRowParams = nullptr;
    Grid->OnDataGroupGetFooterParams = nullptr;
}

// The text a footer-parameters handler leaves is the one painted, in the group row and in a
// group footer row alike.
TEST_F(GroupPaint, FooterCellsShowTheHandlersText) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    for (int i : {2, 3})
        footer->ColumnItems()->Item(i)->SetValueType(gfvSumEh);
    footer->SetVisible(true);
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGridDataGroupFooterColumnItemEh* Item,
           TGroupFooterParamsEh* P) { P->SetText(Item->Index() == 2 ? String() : u"WWWWW"_qs); });
    for (const bool inGroupRow : {true, false}) {
        SCOPED_TRACE(inGroupRow ? "in the group row" : "in the footer row");
        g->GroupRowDefValues()->SetFooterInGroupRow(inGroupRow);
        Grid->SelectGroupNode(Node(1), true);
        Pump();
        int flat = 0;
        while (!inGroupRow && Node(flat)->NodeType() != dntDataGroupFooterEh)
            ++flat;
        const int row = Grid->TopDataOffset() + flat;
        const QImage img = Shot(QStringLiteral("dbgrid_group_footer_handler_text"));
        const TRect emptied = Grid->CellRect(GridCol(2), row);
        const TRect replaced = Grid->CellRect(GridCol(3), row);
        EXPECT_EQ(
            CountIn(img, emptied.Left + 1, emptied.Right - 1, emptied.Top + 1, emptied.Bottom - 1, Dark), 0);
        EXPECT_GT(
            CountIn(img, replaced.Left + 1, replaced.Right - 1, replaced.Top + 1, replaced.Bottom - 1, Dark),
            0);
    }
    Grid->OnDataGroupGetFooterParams = nullptr;
}

// Over a frozen column, with the first footer column scrolled out under it, the frozen part of a
// group row keeps its sign and the start of the text, with no dark line under them; the footer
// cells stay in the scrolling part.
TEST_F(GroupPaint, FrozenPartWhileTheFirstFooterColumnIsScrolledOut) {
    SumsInTheGroupRow(clYellow);
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) {
            P->Font()->SetColor(clRed);
            P->SetGroupRowText(u"WWWWWWWW"_qs);
        });
    Grid->SetFrozenCols(1);
    Grid->SelectGroupNode(Node(1), true);
    Grid->SetLeftCol(Grid->FixedCols() + 2); // Name and the first ID column out of view
    Pump();
    ASSERT_EQ(Grid->LeftCol(), GridCol(3));
    const int row = Grid->TopDataOffset();
    const QImage img = Shot(QStringLiteral("dbgrid_group_frozen_footer_scrolled_out"));
    const TRect f = Grid->CellRect(GridCol(0), row);
    const auto yellow = [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFF00; };
    EXPECT_GT(CountIn(img, f.Left, f.Left + 18, f.Top, f.Bottom, [](QRgb p) { return qGray(p) < 160; }), 0)
        << "the sign";
    EXPECT_GT(CountIn(img, f.Left + 18, f.Right, f.Top, f.Bottom, Reddish), 0) << "the text";
    EXPECT_EQ(CountIn(img, f.Left, f.Right, f.Top, f.Bottom, yellow), 0)
        << "a footer cell in the frozen part";
    EXPECT_EQ(CountIn(img, f.Left + 18, f.Right - 1, f.Bottom - 2, f.Bottom + 1, Dark), 0) << "a dark line";
    const TRect cell = Grid->CellRect(GridCol(3), row);
    EXPECT_GT(CountIn(img, cell.Left + 2, cell.Right - 2, cell.Top + 1, cell.Bottom - 2, yellow), 0);
    Grid->OnDataGroupGetRowParams = nullptr;
}

// With a frozen column the group row's frozen part shows the start of the group text and the
// row's bottom line whatever the scrolling part shows: also when the first footer cell in the
// row has scrolled out to the left, by columns or partly by pixels.
TEST_F(GroupPaint, FrozenPartOfTheGroupRowStaysWhileScrolled) {
    SumsInTheGroupRow();
    Grid->SetFrozenCols(1);
    Grid->SelectGroupNode(Node(1), true);
    Pump();
    ASSERT_EQ(Grid->FixedCols(), GridCol(1));
    const int row = Grid->TopDataOffset();
    TGridDrawInfoEh di;
    Grid->CalcDrawInfo(di);
    const TRect band = Grid->CellRect(GridCol(0), row);
    // The frozen part of the group row with its bottom line.
    auto frozenPart = [&](const QImage& img) {
        return img.copy(di.Horz.NoFrozenBoundary, band.Top, di.Horz.FixedBoundary - di.Horz.NoFrozenBoundary,
                        band.Height() + 1);
    };
    const QImage before = frozenPart(Shot(QStringLiteral("dbgrid_group_frozen_unscrolled")));
    // Some text and some line under the frozen part.
    ASSERT_GT(CountIn(before, 20, before.width(), 0, before.height() - 1, [](QRgb p) { return qGray(p) < 100; }), 0);

    struct Case {
        const char* Name;
        int LeftCol, Pixels;
    } cases[] = {
        {"dbgrid_group_frozen_first_footer_out", GridCol(3), 0},
        {"dbgrid_group_frozen_first_footer_partly", GridCol(2), 30},
        {"dbgrid_group_frozen_name_partly", GridCol(1), 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetLeftCol(c.LeftCol);
        if (c.Pixels) Grid->SmoothScrollBy(c.Pixels, 0);
        Pump();
        const QImage after = frozenPart(Shot(QString::fromLatin1(c.Name)));
        int differ = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) ++differ;
        EXPECT_EQ(differ, 0);
    }
}

// Group text whose area has scrolled in under the fixed columns is written from the area's left
// without the margin: its end moves further than the columns.
TEST_F(GroupPaint, GroupTextUnderTheFixedColumnsLosesItsMargin) {
    Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh* P) {
            P->Font()->SetColor(clRed);
            P->SetGroupRowText(QStringLiteral("WWWWWWWW"));
        });
    const int row = Grid->TopDataOffset();
    const auto lastRedX = [&](const QImage& img) {
        const TRect band = Grid->CellRect(GridCol(0), row);
        for (int x = img.width() - 1; x >= 0; --x)
            if (CountIn(img, x, x + 1, band.Top, band.Bottom, Reddish) > 0) return x;
        return -1;
    };
    const int before = lastRedX(Shot(QStringLiteral("dbgrid_group_text_unscrolled")));
    ASSERT_GT(before, 0);
    // The sign box (18 pixels) and a few more go under the indicator; the text area's left too.
    Grid->SmoothScrollBy(25, 0);
    Pump();
    ASSERT_EQ(Grid->LeftCol(), GridCol(0));
    TGridDrawInfoEh di;
    Grid->CalcDrawInfo(di);
    const int shift = di.Horz.DataOffset;
    ASSERT_GT(shift, 20);
    EXPECT_LT(lastRedX(Shot(QStringLiteral("dbgrid_group_text_under_fixed"))), before - shift);
    Grid->OnDataGroupGetRowParams = nullptr;
}

// A group footer cell writes its text with the margins of the grid's data cells: a cell drawn
// with the 3D frame has a one-pixel margin instead of two.
TEST_F(GroupPaint, GroupFooterCellsTakeTheDataCellMargins) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    TGridDataGroupFooterColumnItemEh* item = footer->ColumnItems()->Item(3);
    item->SetValueType(gfvSumEh);
    item->SetAlignment(taLeftJustify);
    footer->SetVisible(true);
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGridDataGroupFooterColumnItemEh*,
           TGroupFooterParamsEh* P) { P->SetText(QStringLiteral("WWW")); });
    Pump();
    int row = -1;
    for (int i = 0; row < 0 && i < 10; ++i)
        if (Node(i)->NodeType() == dntDataGroupFooterEh) row = Grid->TopDataOffset() + i;
    ASSERT_GE(row, 0);
    const auto inkLeft = [&](const char* Name) {
        const QImage img = Shot(QString::fromLatin1(Name));
        const TRect cell = Grid->CellRect(GridCol(3), row);
        return EdgeOf(img, TRect{cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1}, Edge::Left,
                      Dark) -
               cell.Left;
    };
    const int plain = inkLeft("dbgrid_group_footer_margin_plain");
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghData3D});
    Pump();
    EXPECT_LT(inkLeft("dbgrid_group_footer_margin_3d"), plain);
    Grid->OnDataGroupGetFooterParams = nullptr;
}
