// The base grid under real X input.

#include "XInput.h"

#include "lib/grids/GridsEh.h"
#include "platform/ui/Clipbrd.h"

#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <cstdlib>
#include <map>

using namespace xinput;

namespace {

// A 5x5 grid writing "col:row" in its cells and keeping what the editor sets, per cell as a
// string grid does (a cell without its own text edits EditValue).
class TXGrid : public TCustomGridEh {
    KVT_CLASS(TXGrid, TCustomGridEh)
public:
    using TCustomGridEh::TCustomGridEh;
    String EditValue = QStringLiteral("text");
    std::vector<String> SetTexts;
    std::map<std::pair<int, int>, String> Cells;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState) override {
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, QStringLiteral("%1:%2").arg(ACol).arg(ARow));
    }
    bool Locked = false; // the grid refuses changes of the editor's text
    bool CanEditModify() override { return !Locked; }
    String GetEditText(int ACol, int ARow) override {
        const auto it = Cells.find({ACol, ARow});
        return it == Cells.end() ? EditValue : it->second;
    }
    void SetEditText(int ACol, int ARow, const String& Value) override {
        SetTexts.push_back(Value);
        Cells[{ACol, ARow}] = Value;
    }
};

class X11Grid : public XInputTest {
protected:
    TXGrid* Grid = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 300);
        Grid = Create<TXGrid>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 400, 280);
        Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
        Grid->SetFocus();
        Settle();
    }
    QPoint CellCenter(int c, int r) {
        const TRect rc = Grid->CellRect(c, r);
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->Visible() && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
};

} // namespace

// A click on the current cell shows the editor, which stays after the release; the grid stays
// the form's active control.
TEST_F(X11Grid, ClickOnCurrentCellKeepsTheEditor) {
    ASSERT_EQ(Grid->Col(), 1);
    ASSERT_EQ(Grid->Row(), 1);
    MoveTo(Grid, CellCenter(1, 1));
    Press();
    EXPECT_TRUE(WaitUntil([&] { return EditorShown(); })) << "the press shows the editor";
    Release();
    EXPECT_TRUE(EditorShown()) << "the release keeps it";
    EXPECT_EQ(Form->ActiveControl(), Grid);
    // Typing goes to the editor and Enter hands the text to the grid.
    Key("End");
    Type(QStringLiteral("ok"));
    Key("Return");
    ASSERT_FALSE(Grid->SetTexts.empty());
    EXPECT_EQ(Grid->SetTexts.back(), QStringLiteral("textok"));
}

// A second click on the current cell (now on the editor) is a double click of the grid.
TEST_F(X11Grid, SecondClickOnTheEditorIsADoubleClick) {
    int dbl = 0;
    Grid->OnDblClick = TNotifyEvent::Callable([&](TObject*) { ++dbl; });
    DoubleClick(Grid, CellCenter(1, 1));
    EXPECT_EQ(dbl, 1);
}

// While editing, a move of the current cell by Ctrl+Down and a change of the column sizes keep
// the editor shown over the current cell; Down ends the editing.
TEST_F(X11Grid, EditorFollowsTheCurrentCell) {
    const struct {
        const char* Name;
        std::function<void(TXGrid*)> Act;
        bool StaysShown;
    } cases[] = {
        {"ctrl+Down", [](TXGrid*) { Key("ctrl+Down"); }, true},
        {"SetColWidths", [](TXGrid* g) { g->SetColWidths(1, 90); }, true},
        {"Down", [](TXGrid*) { Key("Down"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetEditorMode(false);
        Click(Grid, CellCenter(1, 1));
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        c.Act(Grid);
        Settle();
        EXPECT_EQ(EditorShown(), c.StaysShown);
        if (EditorShown()) {
            const TRect cell = Grid->CellRect(Grid->Col(), Grid->Row());
            const TRect ed = Grid->InplaceEditor()->BoundsRect();
            EXPECT_TRUE(ed.Left >= cell.Left - 1 && ed.Top >= cell.Top - 1 && ed.Right <= cell.Right + 1 &&
                        ed.Bottom <= cell.Bottom + 1)
                << "editor " << ed.Left << "," << ed.Top << " cell " << cell.Left << "," << cell.Top;
        }
        Grid->SetColWidths(1, Grid->DefaultColWidth());
        Grid->SetCol(1);
        Grid->SetRow(1);
    }
}

// Window scroll bars show only while there is something to scroll: a grid created at a size
// where its cells fit has none, its last column is whole and a click at its right edge reaches
// the cell; more columns bring the bars.
TEST_F(X11Grid, ScrollBarsOnlyWhenTheCellsDoNotFit) {
    auto* g = Create<TXGrid>(Form);
    g->SetBorderStyle(bsNone);
    // Five columns and rows of the default sizes fill the client area exactly, without bars.
    g->SetBounds(5, 5, 5 * (g->DefaultColWidth() + 1), 5 * (g->DefaultRowHeight() + 1));
    g->SetParent(Form);
    Settle();
    auto bar = [&](LONG id) {
        SCROLLBARINFO sbi;
        GetScrollBarInfo(g->Handle(), id, &sbi);
        return !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    };
    EXPECT_FALSE(bar(OBJID_HSCROLL));
    EXPECT_FALSE(bar(OBJID_VSCROLL));
    EXPECT_GE(g->ClientWidth(), g->CellRect(4, 1).Right) << "the last column is whole";
    Click(g, {g->Width() - 3, g->Height() - 3});
    EXPECT_EQ(g->Col(), 4);
    EXPECT_EQ(g->Row(), 4);
    // The horizontal bar takes the height the rows needed: both bars come.
    g->SetColCount(30);
    Settle();
    EXPECT_TRUE(bar(OBJID_HSCROLL));
    EXPECT_TRUE(bar(OBJID_VSCROLL));
}

// While the grid refuses changes, the editor's clipboard keys and menu items change nothing;
// allowed, they do.
TEST_F(X11Grid, EditorClipboardKeysFollowTheGridsPermission) {
    Key("F2");
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    TInplaceEdit* e = Grid->InplaceEditor();
    ASSERT_EQ(e->Text(), QStringLiteral("text"));
    Grid->Locked = true;
    for (const char* how :
         {"ctrl+v", "shift+Insert", "ctrl+x", "shift+Delete", "edit-paste", "edit-cut", "edit-delete"}) {
        SCOPED_TRACE(how);
        Clipboard()->SetAsText(QStringLiteral("zz"));
        e->SelectAll();
        if (QString::fromLatin1(how).startsWith(QLatin1String("edit-")))
            ChooseFromContextMenu(e, QString::fromLatin1(how));
        else
            Key(how);
        EXPECT_EQ(e->Text(), QStringLiteral("text"));
        EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("zz"));
    }
    Grid->Locked = false;
    e->SelectAll();
    ASSERT_TRUE(ChooseFromContextMenu(e, QStringLiteral("edit-paste")));
    EXPECT_EQ(e->Text(), QStringLiteral("zz"));
}

// The sizing cursor shown over a column border goes once the pointer moves on into the cells.
TEST_F(X11Grid, SizingCursorStaysOnTheBorder) {
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing});
    Settle();
    QWidget* w = Grid->Widget();
    const TRect title = Grid->CellRect(1, 0);
    MoveTo(Grid, {title.Right, (title.Top + title.Bottom) / 2});
    ASSERT_TRUE(WaitUntil([&] { return w->testAttribute(Qt::WA_SetCursor); }))
        << "the border shows the sizing cursor";
    const Qt::CursorShape sizing = w->cursor().shape();
    MoveTo(Grid, CellCenter(2, 2));
    EXPECT_TRUE(WaitUntil([&] { return !w->testAttribute(Qt::WA_SetCursor); }));
    EXPECT_NE(w->cursor().shape(), sizing);
}

// With whole rows selected, a column title dragged to another place leaves the current row
// highlighted across every column, on the screen.
TEST_F(X11Grid, DraggedColumnKeepsTheWholeRowSelected) {
    Grid->SetOptions(Grid->Options() + TGridOptions{goRowSelect, goColMoving} - TGridOptions{goEditing});
    Grid->SetFocus();
    Click(Grid, CellCenter(2, 2));
    ASSERT_EQ(Grid->Row(), 2);
    const QRgb highlight = ColorToRGB(clHighlight) & 0xFFFFFF;
    const auto rowHighlighted = [&] {
        Settle();
        for (int c = 1; c < Grid->ColCount(); ++c) {
            const TRect r = Grid->CellRect(c, 2);
            const TPoint at = Grid->ClientToScreen({r.Right - 3, r.Bottom - 3});
            const QImage px = ScreenImage(QRect(at.X, at.Y, 1, 1));
            const QRgb rgb = px.pixel(0, 0) & 0xFFFFFF;
            // ColorToRGB answers the platform's BGR order.
            const QRgb want =
                qRgb(highlight & 0xFF, (highlight >> 8) & 0xFF, (highlight >> 16) & 0xFF) & 0xFFFFFF;
            if (rgb != want) return c;
        }
        return 0;
    };
    // The first column off the highlight, once the screen shows the highlight (0) or a while has passed.
    const auto shownHighlighted = [&] {
        int c = 0;
        WaitUntil([&] { return (c = rowHighlighted()) == 0; });
        return c;
    };
    ASSERT_EQ(shownHighlighted(), 0);
    for (auto [from, to] : {std::pair{4, 2}, std::pair{1, 3}}) {
        SCOPED_TRACE(std::to_string(from) + "->" + std::to_string(to));
        Drag(Grid, CellCenter(from, 0), CellCenter(to, 0));
        Settle();
        EXPECT_EQ(Grid->Selection(), TRect(1, 2, 4, 2));
        EXPECT_EQ(shownHighlighted(), 0) << "a column of the current row is not highlighted";
    }
}

// A smooth bar over more pixels than a scroll message holds: while its thumb is dragged, the
// view follows it all the way, past the 16 bits of the message's position.
TEST_F(X11Grid, WideSmoothBarThumbDragFollowsTheThumb) {
    Grid->SetOptions(Grid->Options() - TGridOptions{goEditing} + TGridOptions{goRowSelect, goThumbTracking});
    Grid->SetColCount(600);
    Settle();
    QScrollBar* h = nullptr;
    for (QScrollBar* b : Grid->Widget()->findChildren<QScrollBar*>())
        if (b->property("kvt_ncbar").toBool() && b->orientation() == Qt::Horizontal && b->isVisible()) h = b;
    ASSERT_TRUE(h);
    ASSERT_GT(h->maximum(), 32767);
    QStyleOptionSlider o;
    o.initFrom(h);
    o.orientation = h->orientation();
    o.minimum = h->minimum();
    o.maximum = h->maximum();
    o.sliderPosition = o.sliderValue = h->value();
    o.pageStep = h->pageStep();
    const QPoint from = h->mapToGlobal(
        h->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, h).center());
    MoveToScreen(from);
    Press();
    ASSERT_TRUE(WaitUntil([&] { return h->isSliderDown(); }));
    for (int i = 1; i <= 10; ++i) {
        MoveToScreen(from + QPoint(30 * i, 0));
        Settle();
        EXPECT_EQ(Grid->SmoothPos().X, h->value()) << "step " << i;
    }
    EXPECT_GT(Grid->SmoothPos().X, 32767);
    Release();
}

// The editor reopened on another cell shows that cell's text: opened there by F2 after a click
// moved the current cell (which closes the editor), or moved along with an editor always shown
// (a click, Tab). Loading the editor writes nothing into the cell it loads; the cell left keeps
// what was typed into it.
TEST_F(X11Grid, EditorReopenedOnAnotherCellShowsItsText) {
    const struct {
        const char* Name;
        bool Always;
        std::function<void()> Move;
        TGridCoord To;
    } cases[] = {
        {"click, F2", false, [&] { Click(Grid, CellCenter(3, 2)); Key("F2"); }, {3, 2}},
        {"click, always shown", true, [&] { Click(Grid, CellCenter(3, 2)); }, {3, 2}},
        {"Tab, always shown", true, [] { Key("Tab"); }, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetEditorMode(false);
        Grid->SetOptions(Grid->Options() + TGridOptions{goTabs} - TGridOptions{goAlwaysShowEditor});
        Grid->SetCol(1);
        Grid->SetRow(1);
        Grid->Cells = {{{1, 1}, QStringLiteral("first")}, {{c.To.X, c.To.Y}, QStringLiteral("second")}};
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        ASSERT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("first"));
        Key("End");
        Type(QStringLiteral("!"));
        if (c.Always) Grid->SetOptions(Grid->Options() + TGridOptions{goAlwaysShowEditor});
        c.Move();
        ASSERT_TRUE(WaitUntil([&] { return Grid->Col() == c.To.X && Grid->Row() == c.To.Y && EditorShown(); }));
        EXPECT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("second"));
        EXPECT_EQ(Grid->Cells[std::pair(c.To.X, c.To.Y)], QStringLiteral("second"));
        EXPECT_EQ(Grid->Cells[std::pair(1, 1)], QStringLiteral("first!"));
    }
}

namespace {

// The grid with its titles movable, with no window manager (false) or under openbox (true).
class X11GridMarker : public X11Grid, public ::testing::WithParamInterface<bool> {
protected:
    bool StartedManager = false;
    void SetUp() override {
        if (xinput::Start()) {
            if (GetParam() && !WindowManagerRunning()) {
                StartedManager = StartWindowManager("openbox");
                ASSERT_TRUE(StartedManager) << "openbox did not start (scripts/setup.sh installs it)";
            }
            if (!GetParam() && WindowManagerRunning()) GTEST_SKIP() << "a window manager runs (KVT_X11_WM)";
        }
        X11Grid::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Grid->SetOptions(Grid->Options() + TGridOptions{goColMoving, goRowMoving} - TGridOptions{goEditing});
        Settle();
    }
    void TearDown() override {
        X11Grid::TearDown();
        if (StartedManager) StopWindowManager();
    }
    // The form's client area as the screen shows it.
    QRect FormOnScreen() const {
        const TPoint o = Form->ClientToScreen({0, 0});
        return {o.X, o.Y, Form->ClientWidth(), Form->ClientHeight()};
    }
    // How the screen, inside the marker's window, differs from the marker's red heads and line
    // over what the form showed before (Under, a picture of FormOnScreen): red where the marker
    // has none or none where it has, and any other pixel that is not what lay there.
    struct TMarkerOnScreen {
        int Red = 0, WrongRed = 0, Covered = 0;
        bool Right() const { return Red > 0 && WrongRed == 0 && Covered == 0; }
    };
    TMarkerOnScreen ReadMarker(const QImage& Under) const {
        TGridMoveLineEh* ml = GetGridMoveLine();
        const QRect at(ml->Left(), ml->Top(), ml->Width(), ml->Height());
        const QImage screen = ScreenImage(at);
        const QPoint underAt = at.topLeft() - FormOnScreen().topLeft();
        TMarkerOnScreen r;
        if (screen.isNull() || at.width() < 7 || at.height() < 7 || !Under.rect().contains(QRect(underAt, at.size())))
            return r;
        // Heads of 7, 5 and 3 pixels at both ends, across the line.
        const auto marker = [&](int along, int across, int length) {
            if (along <= 2) return std::abs(across - 3) <= 3 - along;
            if (along >= length - 3) return std::abs(across - 3) <= along - (length - 4);
            return across == 3;
        };
        for (int y = 0; y < at.height(); ++y)
            for (int x = 0; x < at.width(); ++x) {
                const QRgb p = screen.pixel(x, y) & 0xFFFFFF;
                const bool red = p == 0xFF0000;
                const bool want = ml->IsVert() ? marker(y, x, at.height()) : marker(x, y, at.width());
                r.Red += red;
                r.WrongRed += red != want;
                r.Covered += !red && p != (Under.pixel(underAt + QPoint(x, y)) & 0xFFFFFF);
            }
        return r;
    }
};

} // namespace

// The insert marker of a dragged column or row title shows on the screen as its red heads and
// line over the grid, with nothing of its white background: the screen's own pixels, with and
// without a window manager.
TEST_P(X11GridMarker, ShowsOnlyItsRedShapes) {
    const struct {
        const char* Name;
        QPoint From, To;
        bool Vert;
    } drags[] = {
        {"column", CellCenter(1, 0), CellCenter(3, 0), true},
        {"row", CellCenter(0, 1), CellCenter(0, 3), false},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.Name);
        const QImage under = SteadyScreenImage(FormOnScreen());
        ASSERT_FALSE(under.isNull());
        MoveTo(Grid, d.From);
        Press();
        for (int i = 1; i <= 4; ++i)
            MoveTo(Grid, d.From + (d.To - d.From) * i / 4);
        TGridMoveLineEh* ml = GetGridMoveLine();
        // The last move may still be on its way through a busy window manager.
        ASSERT_TRUE(WaitUntil([ml] { return ml->Visible(); }));
        ASSERT_EQ(ml->IsVert(), d.Vert);
        TMarkerOnScreen seen;
        const bool right = WaitUntil([&] { return (seen = ReadMarker(under)).Right(); });
        EXPECT_TRUE(right) << "red " << seen.Red << ", red out of place " << seen.WrongRed
                           << ", other pixels changed " << seen.Covered << " in the marker's " << ml->Width()
                           << "x" << ml->Height();
        Release();
        EXPECT_FALSE(ml->Visible());
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11GridMarker, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return std::string(Info.param ? "Openbox" : "None");
                         });
