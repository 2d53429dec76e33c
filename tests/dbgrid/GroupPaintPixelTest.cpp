// Pixels of painted group rows: footer values shown inside a group row while its columns are
// scrolled, and the focus frame of the current group row.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhStyle.h"

#include "platform/ui/StdCtrls.h"

#include <QImage>
#include <QWidget>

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
        const QImage img = Grid->Widget()->grab().toImage();
        EXPECT_TRUE(img.save(ScreenshotPath(Name)));
        // The window's frame: where the client area lies in the window's picture.
        const TPoint client = Grid->ClientOrigin();
        const QPoint window = Grid->Widget()->mapToGlobal(QPoint(0, 0));
        return img.copy(client.X - window.x(), client.Y - window.y(), Grid->ClientWidth(),
                        Grid->ClientHeight());
    }
    int GridCol(int DataCol) const { return DataCol + Grid->IndicatorOffset(); }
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
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    for (int i = 2; i < 2 + IdColumns; ++i) {
        footer->ColumnItems()->Item(i)->SetValueType(gfvSumEh);
        footer->ColumnItems()->Item(i)->SetColor(clYellow);
    }
    footer->SetVisible(true);
    g->GroupRowDefValues()->SetFooterInGroupRow(true);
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

// With a frozen column the group row's frozen part shows the start of the group text and the
// row's bottom line whatever the scrolling part shows: also when the first footer cell in the
// row has scrolled out to the left, by columns or partly by pixels.
TEST_F(GroupPaint, FrozenPartOfTheGroupRowStaysWhileScrolled) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    for (int i = 2; i < 2 + IdColumns; ++i)
        footer->ColumnItems()->Item(i)->SetValueType(gfvSumEh);
    footer->SetVisible(true);
    g->GroupRowDefValues()->SetFooterInGroupRow(true);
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
