// The data grid under real X input: what happens to the record when the focus leaves the grid,
// the hints and tool tips of its cells under the pointer, and sizing its columns and rows with
// the mouse.

#include "XInput.h"
#include "XInputServer.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace xinput;

namespace {

// A focused data grid over 40 records (ID, Name, Qty) with an edit below it to take the focus.
class X11DbGridFocusHints : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TEdit* Other = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 370);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 40);
        Table = g.Table;
        Grid = g.Grid;
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 340, 100, 22);
        Grid->SetFocus();
        Settle();
    }
    QPoint Cell(int Column, int DataRow) { return ShownCell(Grid, Column, DataRow); }
    QPoint Title(int Column) {
        const TRect r = Grid->CellRect(Column + Grid->IndicatorOffset(), 0);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    bool GridHasFocus() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return Grid->Focused() || (e && e->Focused());
    }
    // Hints show after Pause ms and stay up; the test's end takes any hint away.
    void ShowHintsAfter(int Pause) {
        Application->SetHintPause(Pause);
        Application->SetHintHidePause(60000);
        Application->SetShowHint(true);
        Grid->SetShowHint(true);
    }
    void TearDown() override {
        if (!IsSkipped()) Application->CancelHint();
        XInputTest::TearDown();
    }
    static String TipShown() {
        THintWindow* h = Application->HintWindow();
        return h && h->HandleAllocated() && IsWindowVisible(h->Handle()) ? h->Caption() : String();
    }
};

using X11DbGridFocusHintsWm = UnderWindowManager<X11DbGridFocusHints>;

} // namespace

// With dgCancelOnExit a record inserted and left untouched goes when the focus leaves the grid.
// A value the record refuses keeps the grid: the error is reported once and the focus comes back
// to the grid with the user's text still in its editor.
TEST_F(X11DbGridFocusHints, LeavingTheGridCancelsAnUntouchedInsertAndKeepsARefusedValue) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgCancelOnExit});
    const int records = Table->RecordCount();
    Key("Insert");
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
    Click(Other, {5, 5});
    EXPECT_TRUE(WaitUntil([&] { return Other->Focused(); }));
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Table->RecordCount(), records);

    std::vector<String> errors;
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
    const auto restore = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    Table->FieldByName(QStringLiteral("Qty"))->OnValidate =
        TFieldNotifyEvent::Callable([](TField*) { throw Exception(QStringLiteral("Qty refused")); });
    Click(Grid, Cell(2, 1));
    Type(QStringLiteral("5"));
    ASSERT_TRUE(WaitUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Text() == "5"; }));
    Click(Other, {5, 5});
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return GridHasFocus(); })) << "the focus came back to the grid";
    Settle();
    EXPECT_FALSE(Other->Focused());
    // One refusal, one report: the editor losing the focus and the grid's exit do not both say it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Qty refused"));
    EXPECT_EQ(Table->State(), dsEdit);
    ASSERT_NE(Grid->InplaceEditor(), nullptr);
    EXPECT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("5"));
    Table->FieldByName(QStringLiteral("Qty"))->OnValidate = TFieldNotifyEvent();
    Table->Cancel();
}

// The same refusal with the application's own error box: the user sees one box, answers it, and
// is back in the grid's editor with the text typed.
TEST_F(X11DbGridFocusHints, ARefusedValueShowsOneErrorBoxWhenTheGridIsLeft) {
    const TExceptionEvent saved = Application->OnException;
    Application->OnException = TExceptionEvent();
    const auto restore = qScopeGuard([&] { Application->OnException = saved; });
    std::vector<QString> shown;
    TField* qty = Table->FieldByName(QStringLiteral("Qty"));
    qty->OnValidate =
        TFieldNotifyEvent::Callable([](TField*) { throw Exception(QStringLiteral("Qty refused")); });
    // Only the handler goes in the guard; the record is cancelled at the end (a data-set call).
    const auto unhook = qScopeGuard([qty] { qty->OnValidate = TFieldNotifyEvent(); });
    Click(Grid, Cell(2, 1));
    Type(QStringLiteral("5"));
    ASSERT_TRUE(WaitUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Text() == "5"; }));
    auto watch = WatchMessageBoxes([&](QMessageBox* box) {
        shown.push_back(box->text());
        // The button that left the grid is still held while the box shows: the box is answered
        // by code.
        box->accept();
    });
    Click(Other, {5, 5});
    ASSERT_TRUE(WaitUntil([&] { return !shown.empty() && !QApplication::activeModalWidget(); },
                          std::chrono::milliseconds(10000)));
    EXPECT_TRUE(WaitUntil([&] { return GridHasFocus(); }));
    Settle();
    watch.reset();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(Other->Focused());
    EXPECT_EQ(Table->State(), dsEdit);
    EXPECT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("5"));
    qty->OnValidate = TFieldNotifyEvent();
    Table->Cancel();
}

// Under the pointer: a title that does not fit shows its caption in the grid's tool-tip window
// and a data cell its text; with Ctrl held or with the button held (the mouse captured) tool
// tips and data hints stay away, while a title's own hint still shows.
TEST_F(X11DbGridFocusHints, ToolTipsFollowThePointerUnlessCtrlOrTheButtonIsHeld) {
    ShowHintsAfter(50);
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetWidth(40);
    name->SetToolTips(true);
    name->Title()->SetToolTips(true);
    name->Title()->SetCaption(QStringLiteral("A caption far wider than its column"));
    TColumnEh* qty = Grid->Columns()->Columns(2);
    qty->Title()->SetHint(QStringLiteral("Quantity|in pieces"));
    qty->SetToolTips(true);
    Settle();
    // Whether a tip with Text shows within a time well past the pause.
    auto tipShows = [&](const String& Text) {
        return WaitUntil([&] { return TipShown() == Text; }, std::chrono::milliseconds(600));
    };

    MoveTo(Grid, Title(1));
    ASSERT_TRUE(tipShows(name->Title()->Caption()));
    EXPECT_NE(dynamic_cast<TGridToolTipsWindowEh*>(Application->HintWindow()), nullptr);
    MoveTo(Grid, Cell(2, 3));
    EXPECT_FALSE(tipShows(QStringLiteral("4"))) << "no data hint for a value that fits";
    MoveTo(Grid, Cell(1, 3));
    EXPECT_TRUE(tipShows(QStringLiteral("Name 4")));
    // The whole text laid over the cell: at its left, one pixel above.
    const TRect nameCell = Grid->CellRect(2, 3 + Grid->TopRow());
    const TPoint tipAt = Grid->ClientToScreen({nameCell.Left, nameCell.Top - 1});
    TRect tip;
    GetWindowRect(Application->HintWindow()->Handle(), &tip);
    EXPECT_EQ(tip.Left, tipAt.X);
    EXPECT_EQ(tip.Top, tipAt.Y);
    EXPECT_GT(tip.Width(), nameCell.Width());
    // Over the sort marker no tip; beside it, in the same title, the caption's again.
    name->Title()->SetSortMarker(smUpEh);
    Settle();
    const TRect nameTitle = Grid->CellRect(2, 0);
    MoveTo(Grid, {nameTitle.Right - 3, Title(1).y()});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    EXPECT_FALSE(tipShows(name->Title()->Caption())) << "no tip over the sort marker";
    MoveTo(Grid, {nameTitle.Left + 4, Title(1).y()});
    EXPECT_TRUE(tipShows(name->Title()->Caption()));

    KeyDown("Control_L");
    MoveTo(Form, {400, 355});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    MoveTo(Grid, Cell(1, 5));
    EXPECT_FALSE(tipShows(QStringLiteral("Name 6"))) << "no data hint with Ctrl held";
    MoveTo(Grid, Title(1));
    EXPECT_FALSE(tipShows(name->Title()->Caption())) << "no title tool tip with Ctrl held";
    MoveTo(Grid, Title(2));
    EXPECT_TRUE(tipShows(QStringLiteral("Quantity"))) << "a title's own hint shows with Ctrl held";
    KeyUp("Control_L");

    MoveTo(Form, {400, 355});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    MoveTo(Grid, Cell(0, 2));
    Press();
    MoveTo(Grid, Cell(1, 2));
    EXPECT_FALSE(tipShows(QStringLiteral("Name 3"))) << "no data hint while the button is held";
    Release();
}

namespace {
// The box of the text's (dark) pixels in Image, in Image's coordinates; empty when none.
QRect InkBox(const QImage& Image) {
    QRect box;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (qGray(Image.pixel(x, y)) < 110) box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

// A data hint opens over its cell, read from the X server: one pixel above it (two in a flat
// grid, whose text sits a pixel higher), so that its text stands at the height of the cell's own;
// at the cell's left for left-aligned text, its text ending three pixels short of the column's
// right for right-aligned text, or centred on the column. Right to left the text stands at the
// same height and a centred hint stays centred on the column.
TEST_F(X11DbGridFocusHints, DataHintOpensOverTheCell) {
    ShowHintsAfter(50);
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetWidth(34);
    name->SetToolTips(true);
    int row = 2;
    for (const bool rtl : {false, true})
        for (const bool flat : {false, true})
            for (const TAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
                SCOPED_TRACE(testing::Message()
                             << (rtl ? "right to left" : "left to right") << (flat ? ", flat" : ", 3-D")
                             << ", alignment " << int(alignment));
                Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
                Grid->SetFlat(flat);
                name->SetAlignment(alignment);
                MoveTo(Form, {400, 355});
                ASSERT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
                Settle();
                row = row == 2 ? 3 : 2;
                const TRect cell = Grid->CellRect(2, row + Grid->TopRow());
                const TPoint cellAt = Grid->ClientToScreen({cell.Left, cell.Top});
                const QRect cellOnScreen(cellAt.X, cellAt.Y, cell.Width(), cell.Height());
                const QRect text = InkBox(SteadyScreenImage(cellOnScreen)).translated(cellOnScreen.topLeft());
                ASSERT_FALSE(text.isEmpty());
                const String full = QStringLiteral("Name %1").arg(row + 1);
                MoveTo(Grid, Cell(1, row));
                ASSERT_TRUE(WaitUntil([&] { return TipShown() == full; }, std::chrono::milliseconds(1000)));
                Settle();
                // Where the X server has the tip (its own window: the widget may still name one it
                // had before), and what it shows there inside its frame.
                QWidget* tip = Application->HintWindow()->Widget();
                ASSERT_NE(tip->windowHandle(), nullptr);
                int x = 0, y = 0;
                xserver::ScreenPosition(tip->windowHandle()->winId(), x, y);
                const QRect tipOnScreen = QRect(x, y, tip->width(), tip->height()).adjusted(1, 1, -1, -1);
                const QRect hint = InkBox(SteadyScreenImage(tipOnScreen)).translated(tipOnScreen.topLeft());
                ASSERT_FALSE(hint.isEmpty());
                EXPECT_GT(hint.width(), cell.Width()) << "the whole text";
                EXPECT_EQ(y, cellAt.Y - (flat ? 2 : 1));
                EXPECT_NEAR(hint.top(), text.top(), 1);
                EXPECT_NEAR(hint.bottom(), text.bottom(), 1);
                if (alignment == taCenter) {
                    EXPECT_NEAR(hint.center().x(), cellOnScreen.center().x(), 2);
                }
                if (rtl) continue;
                // The text's width, from the tip's: it adds eight pixels to it.
                const int w = tip->width() - 8;
                const int right = cellAt.X + name->Width();
                const int left = alignment == taLeftJustify ? cellAt.X
                                 : alignment == taRightJustify
                                     ? right - w - 5
                                     : right + w / 2 - w - (right - cellAt.X - 4) / 2 - 4;
                EXPECT_EQ(x, left);
            }
}

// Borders dragged with the mouse: a row border only in the indicator, where the new height
// becomes every data row's; a column border in the title row but not in the filter row; a live
// sized column follows the mouse before the release; without dgColumnResize no border sizes.
TEST_F(X11DbGridFocusHints, DraggingRowAndColumnBorders) {
    Grid->SetRowSizingAllowed(true);
    Grid->SetRowLines(2);
    Settle();
    const int top = Grid->TopDataOffset();
    const int height = Grid->RowHeights(top);
    const TRect data = Grid->CellRect(2, top);
    Drag(Grid, {(data.Left + data.Right) / 2, data.Bottom}, {(data.Left + data.Right) / 2, data.Bottom + 12});
    EXPECT_EQ(Grid->RowHeights(top), height) << "a data cell's bottom edge is no row border";
    const TRect ind = Grid->CellRect(0, top);
    Drag(Grid, {ind.Left + 3, ind.Bottom}, {ind.Left + 3, ind.Bottom + 12});
    EXPECT_EQ(Grid->RowHeight(), height + 12);
    EXPECT_EQ(Grid->RowLines(), 0);
    for (int r = top; r < top + 5; ++r)
        EXPECT_EQ(Grid->RowHeights(r), height + 12) << "row " << r;

    TColumnEh* name = Grid->Columns()->Columns(1);
    const int width = name->Width();
    Grid->STFilter()->SetVisible(true);
    Settle();
    ASSERT_EQ(Grid->TopDataOffset(), 2);
    const TRect filterCell = Grid->CellRect(2, 1);
    const int y = (filterCell.Top + filterCell.Bottom) / 2;
    Drag(Grid, {filterCell.Right, y}, {filterCell.Right + 30, y});
    EXPECT_EQ(name->Width(), width) << "no border to drag in the filter row";
    const TRect title = Grid->CellRect(2, 0);
    const int ty = (title.Top + title.Bottom) / 2;

    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghTraceColSizing});
    MoveTo(Grid, {title.Right, ty});
    Press();
    MoveTo(Grid, {title.Right + 15, ty});
    MoveTo(Grid, {title.Right + 30, ty});
    EXPECT_NEAR(name->Width(), width + 30, 1) << "the column follows the mouse before the release";
    Release();
    EXPECT_NEAR(name->Width(), width + 30, 1);

    // A frozen column's border sizes as well.
    Grid->SetFrozenCols(1);
    Settle();
    TColumnEh* id = Grid->Columns()->Columns(0);
    const int idWidth = id->Width();
    const TRect frozen = Grid->CellRect(1, 0);
    Drag(Grid, {frozen.Right, ty}, {frozen.Right + 20, ty});
    EXPECT_NEAR(id->Width(), idWidth + 20, 1);

    Grid->SetOptions(Grid->Options() - TDBGridOptions{dgColumnResize});
    Settle();
    const TRect moved = Grid->CellRect(2, 0);
    Drag(Grid, {moved.Right, ty}, {moved.Right + 30, ty});
    EXPECT_NEAR(name->Width(), width + 30, 1) << "no sizing without dgColumnResize";
    Drag(Grid, {(moved.Left + moved.Right) / 2, ty}, {Grid->CellRect(3, 0).Right - 4, ty}, 12);
    EXPECT_EQ(Grid->Columns()->Columns(1), name) << "no moving without dgColumnResize";
}

// Live sizing with auto-fit: while the mouse drags a title border the column follows it and the
// columns right of it give way, so every column stays inside the grid and none shrinks below a
// pixel; past the stop neither the move nor the release changes a width.
TEST_F(X11DbGridFocusHints, LiveSizingWithAutoFitKeepsTheColumnsInsideTheGrid) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghTraceColSizing});
    Grid->SetAutoFitColWidths(true);
    Settle();
    auto widths = [&] {
        std::vector<int> w;
        for (int c = 0; c < Grid->ColCount(); ++c)
            w.push_back(Grid->ColWidths(c));
        return w;
    };
    auto dataRight = [&] {
        const TRect r = Grid->CellRect(Grid->ColCount() - 1, 0);
        return r.Right;
    };
    const int clientRight = Grid->ClientWidth();
    ASSERT_LE(dataRight(), clientRight);
    const TRect title = Grid->CellRect(1, 0);
    const int y = (title.Top + title.Bottom) / 2;
    const int first = Grid->ColWidths(1);
    MoveTo(Grid, {title.Right, y});
    Press();
    MoveTo(Grid, {title.Right + 20, y});
    MoveTo(Grid, {title.Right + 40, y});
    EXPECT_TRUE(WaitUntil([&] { return Grid->ColWidths(1) > first + 30; })) << "the column follows the mouse";
    EXPECT_LE(dataRight(), clientRight) << "the other columns give way";
    TGridDrawInfoEh di;
    Grid->CalcDrawInfo(di);
    const int stop = di.Horz.FullGridBoundary - Grid->Columns()->Count() * (1 + di.Horz.EffectiveLineWidth);
    // Dragged on towards the stop, the column squeezes the next one down to a pixel or two and
    // stops there: no column vanishes.
    for (int x = title.Right + 60; x < stop; x += 40) {
        MoveTo(Grid, {x, y});
        Settle();
        for (int c = 2; c < Grid->ColCount(); ++c)
            EXPECT_GE(Grid->ColWidths(c), 1) << "column " << c << " with the mouse at " << x;
        EXPECT_LE(dataRight(), clientRight);
    }
    const std::vector<int> held = widths();
    MoveTo(Grid, {stop + 30, y});
    Settle();
    EXPECT_EQ(widths(), held) << "a move beyond the stop changes no width";
    Release();
    Settle();
    EXPECT_EQ(Grid->GridState(), gsNormal);
    EXPECT_EQ(widths(), held) << "nor does the release there";
    EXPECT_LE(dataRight(), clientRight);
}

// Live sizing with auto-fit, in either reading direction: with the whole right part giving way
// every auto-fit column right of the dragged one narrows, in proportion; without it only the next
// one does. Right to left, the border lies at the title's left side and widening drags leftwards.
TEST_F(X11DbGridFocusHints, LiveAutoFitSizingGivesWayByTheRightPartOrTheNextColumn) {
    Grid->SetAutoFitColWidths(true);
    for (bool rtl : {false, true})
        for (bool wholeRight : {true, false}) {
            SCOPED_TRACE(testing::Message() << (rtl ? "right to left" : "left to right")
                                            << (wholeRight ? ", whole right part" : ", next column"));
            Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
            TDBGridEhOptions eh = Grid->OptionsEh() + TDBGridEhOptions{dghTraceColSizing};
            eh = wholeRight ? eh + TDBGridEhOptions{dghResizeWholeRightPart}
                            : eh - TDBGridEhOptions{dghResizeWholeRightPart};
            Grid->SetOptionsEh(eh);
            Settle();
            const int id = Grid->ColWidths(1), name = Grid->ColWidths(2), qty = Grid->ColWidths(3);
            const TRect title = Grid->CellRect(1, 0);
            const int y = (title.Top + title.Bottom) / 2;
            const int border = rtl ? title.Left - 1 : title.Right;
            const int step = rtl ? -30 : 30;
            MoveTo(Grid, {border, y});
            Press();
            MoveTo(Grid, {border + step / 2, y});
            MoveTo(Grid, {border + step, y});
            EXPECT_TRUE(WaitUntil([&] { return std::abs(Grid->ColWidths(1) - (id + 30)) <= 1; }))
                << "the column follows the mouse before the release: " << Grid->ColWidths(1);
            Release();
            Settle();
            EXPECT_EQ(Grid->GridState(), gsNormal);
            EXPECT_NEAR(Grid->ColWidths(1), id + 30, 1);
            EXPECT_NEAR(Grid->ColWidths(2) + Grid->ColWidths(3), name + qty - 30, 2)
                << "the columns right of it give the width";
            if (wholeRight) {
                EXPECT_NEAR(Grid->ColWidths(2), name - 30 * name / (name + qty), 2);
                EXPECT_NEAR(Grid->ColWidths(3), qty - 30 * qty / (name + qty), 2);
            } else {
                EXPECT_NEAR(Grid->ColWidths(2), name - 30, 2);
                EXPECT_NEAR(Grid->ColWidths(3), qty, 2);
            }
        }
    // Sized on release, right to left, the border ends under the pointer as well.
    Grid->SetAutoFitColWidths(false);
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghTraceColSizing});
    Settle();
    const int id = Grid->ColWidths(1);
    const TRect title = Grid->CellRect(1, 0);
    const int y = (title.Top + title.Bottom) / 2;
    Drag(Grid, {title.Left - 1, y}, {title.Left - 31, y});
    Settle();
    EXPECT_NEAR(Grid->ColWidths(1), id + 30, 1);
}

// Under the pointer, footers and group rows. A footer with tool tips whose text does not fit
// shows it at once (the application's long pause does not apply), and so does a right-aligned
// footer that the grid's edge cuts; group rows and group footers never show a record's hint,
// while the records' cells between them do.
TEST_F(X11DbGridFocusHints, FooterToolTipsAndNoHintsOverGroupRows) {
    ShowHintsAfter(5000);
    auto tipShows = [&](const String& Text) {
        return WaitUntil([&] { return TipShown() == Text; }, std::chrono::milliseconds(800));
    };
    auto centre = [&](int Col, int Row) {
        const TRect r = Grid->CellRect(Col, Row);
        return QPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    auto away = [&] {
        MoveTo(Form, {400, 355});
        EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    };
    Grid->SetFooterRowCount(1);
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetWidth(30);
    name->SetToolTips(true);
    TColumnFooterEh* nf = name->Footer();
    nf->SetValueType(fvtStaticText);
    nf->SetValue(QStringLiteral("A footer far wider than its column"));
    TColumnEh* qty = Grid->Columns()->Columns(2);
    TColumnFooterEh* qf = qty->Footer();
    qf->SetValueType(fvtStaticText);
    qf->SetValue(QStringLiteral("Sum"));
    qf->SetAlignment(taRightJustify);
    Settle();
    const int footerRow = Grid->RowCount();
    MoveTo(Grid, centre(2, footerRow));
    EXPECT_FALSE(tipShows(nf->Value())) << "no tip without the footer's ToolTips";
    nf->SetToolTips(true);
    away();
    MoveTo(Grid, centre(2, footerRow));
    ASSERT_TRUE(tipShows(nf->Value()));
    EXPECT_NE(dynamic_cast<TGridToolTipsWindowEh*>(Application->HintWindow()), nullptr);

    qf->SetToolTips(true);
    qty->SetWidth(Grid->ClientWidth());
    Settle();
    const TRect q = Grid->CellRect(3, footerRow);
    ASSERT_GT(q.Right, Grid->ClientWidth() - 5) << "the grid cuts the footer";
    away();
    MoveTo(Grid, {q.Left + 10, (q.Top + q.Bottom) / 2});
    EXPECT_TRUE(tipShows(QStringLiteral("Sum"))) << "its end is cut although the text fits the column";
    qty->SetWidth(60);
    Grid->SetFooterRowCount(0);

    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    groups->GroupLevels()->Add()->SetColumn(qty);
    groups->Footers()->Add()->SetVisible(true);
    groups->SetDefaultStateExpanded(true);
    groups->SetActive(true);
    Settle();
    TGridGroupDataTreeEh* tree = groups->GroupDataTree();
    const int top = Grid->TopDataOffset();
    int group = -1, record = -1, footer = -1;
    for (int i = 0; i < tree->FlatVisibleCount() && i < Grid->VisibleRowCount(); ++i) {
        const TGroupDataTreeNodeTypeEh t = tree->GetFlatVisibleItem(i)->NodeType();
        int& slot = t == dntDataGroupEh ? group : t == dntDataGroupFooterEh ? footer : record;
        if (slot < 0) slot = top + i;
    }
    ASSERT_GE(group, 0);
    ASSERT_GE(record, 0);
    ASSERT_GE(footer, 0);
    away();
    MoveTo(Grid, centre(2, record));
    ASSERT_TRUE(WaitUntil([] { return !TipShown().isEmpty(); }, std::chrono::milliseconds(800)))
        << "a record's cut name shows at once";
    for (int row : {group, footer}) {
        away();
        MoveTo(Grid, centre(2, row));
        EXPECT_FALSE(WaitUntil([] { return !TipShown().isEmpty(); }, std::chrono::milliseconds(800)))
            << "grid row " << row << " shows " << TipShown().toStdString();
    }
}

// Sized on release, a title border dragged past the grid's far side does not scroll the grid;
// the column takes the whole distance dragged. A row border in the indicator, which stands on
// the right right to left, sizes every data row either way, also after the reading order
// changed (the vertical bar must not stay over the indicator).
TEST_F(X11DbGridFocusHints, BorderDraggedPastTheSideAndRowBordersInBothDirections) {
    Grid->SetRowSizingAllowed(true);
    TColumnEh* name = Grid->Columns()->Columns(1);
    TColumnEh* qty = Grid->Columns()->Columns(2);
    for (bool rtl : {false, true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        name->SetWidth(150);
        qty->SetWidth(300);
        Grid->SetLeftCol(Grid->FixedCols());
        Settle();
        const int left = Grid->LeftCol();
        const TRect title = Grid->CellRect(2, 0);
        const int y = (title.Top + title.Bottom) / 2;
        const int border = rtl ? title.Left - 1 : title.Right;
        const int beyond = rtl ? -40 : Grid->ClientWidth() + 40;
        ASSERT_LT(Grid->LeftCol() + Grid->VisibleColCount(), Grid->ColCount()) << "the grid can scroll";
        MoveTo(Grid, {border, y});
        Press();
        MoveTo(Grid, {(border + beyond) / 2, y});
        MoveTo(Grid, {beyond, y});
        Settle();
        EXPECT_EQ(Grid->GridState(), gsColSizing);
        EXPECT_EQ(name->Width(), 150) << "nothing changes before the release";
        EXPECT_EQ(Grid->LeftCol(), left) << "no scrolling while the line is past the side";
        Release();
        Settle();
        EXPECT_EQ(Grid->GridState(), gsNormal);
        EXPECT_EQ(Grid->LeftCol(), left);
        EXPECT_NEAR(name->Width(), 150 + std::abs(beyond - border), 1);

        const int top = Grid->TopDataOffset();
        const int height = Grid->RowHeights(top);
        const TRect ind = Grid->CellRect(0, top);
        const int x = (ind.Left + ind.Right) / 2;
        if (rtl) {
            EXPECT_GT(ind.Left, Grid->ClientWidth() / 2) << "the indicator stands on the right";
        }
        Drag(Grid, {x, ind.Bottom}, {x, ind.Bottom + 12});
        Settle();
        EXPECT_EQ(Grid->RowHeight(), height + 12);
        EXPECT_EQ(Grid->RowLines(), 0);
        for (int r = top; r < top + 3; ++r)
            EXPECT_EQ(Grid->RowHeights(r), height + 12) << "row " << r;
    }
}

// After a row's height was dragged, RowHeight holds that height and RowLines 0; RowLines set again
// adds its text lines on top of RowHeight, and the screen shows rows that tall.
TEST_F(X11DbGridFocusHints, RowLinesAfterADraggedHeightAddToIt) {
    Grid->SetRowSizingAllowed(true);
    Settle();
    const int top = Grid->TopDataOffset();
    const TRect ind = Grid->CellRect(0, top);
    const int dragged = Grid->RowHeights(top) + 6;
    Drag(Grid, {ind.Left + 3, ind.Bottom}, {ind.Left + 3, ind.Bottom + 6});
    Settle();
    ASSERT_EQ(Grid->RowHeight(), dragged);
    ASSERT_EQ(Grid->RowLines(), 0);
    // The y of each horizontal grid line in the Qty column, read from the screen.
    auto linesShown = [&] {
        const TRect c = Grid->CellRect(3, top);
        const TPoint o = Grid->ClientToScreen({(c.Left + c.Right) / 2, 0});
        const QImage img = ScreenImage(QRect(o.X, o.Y, 1, Grid->ClientHeight()));
        std::vector<int> ys;
        const QRgb cell = img.pixel(0, c.Top + 2);
        for (int y = c.Top; y < img.height(); ++y)
            if (img.pixel(0, y) != cell) ys.push_back(y);
        return ys;
    };
    int textLine = 0;
    for (int lines : {1, 2, 0}) {
        SCOPED_TRACE(lines);
        Grid->SetRowLines(lines);
        Settle();
        EXPECT_EQ(Grid->RowHeight(), dragged) << "RowLines leaves RowHeight as it was";
        const int h = Grid->RowHeights(top);
        if (lines == 1) textLine = h - dragged;
        EXPECT_GT(textLine, 0);
        EXPECT_EQ(h, dragged + lines * textLine);
        for (int r = top + 1; r < top + 3; ++r)
            EXPECT_EQ(Grid->RowHeights(r), h) << "row " << r;
        const int line = Grid->GridLineWidth();
        const int firstLine = Grid->CellRect(3, top).Top + h;
        // The server may show the new frame a moment after the grid painted it.
        std::vector<int> ys;
        xinput::WaitUntil([&] {
            ys = linesShown();
            return ys.size() > static_cast<size_t>(line) && ys[0] == firstLine && ys[line] == ys[0] + h + line;
        });
        ASSERT_GT(ys.size(), static_cast<size_t>(line));
        EXPECT_EQ(ys[0], firstLine) << "the first row's line under its cell";
        EXPECT_EQ(ys[line], ys[0] + h + line) << "the next row as tall";
    }
}

// The pointer rests on the grid's empty area, past the last column or below the last record, where
// the grid's own hint shows; over a cell again, without leaving the grid, the cell's tip shows.
TEST_P(X11DbGridFocusHintsWm, CellTipsComeBackAfterThePointerRestedOnTheEmptyArea) {
    ShowHintsAfter(50);
    Grid->SetHint(QStringLiteral("Records"));
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetWidth(34);
    name->SetToolTips(true);
    while (Table->RecordCount() > 3) {
        Table->Last();
        Table->Delete();
    }
    Table->First();
    Settle();
    auto tipShows = [&](const String& Text) {
        return WaitUntil([&] { return TipShown() == Text; }, std::chrono::milliseconds(1000));
    };
    const TRect lastCell = Grid->CellRect(Grid->ColCount() - 1, 2 + Grid->TopRow());
    ASSERT_LT(lastCell.Right + 30, Grid->ClientWidth());
    ASSERT_LT(lastCell.Bottom + 30, Grid->ClientHeight());
    const QPoint pastTheColumns(lastCell.Right + 20, Cell(1, 0).y());
    const QPoint belowTheRecords(Cell(1, 0).x(), lastCell.Bottom + 20);
    for (const QPoint empty : {pastTheColumns, belowTheRecords, pastTheColumns}) {
        SCOPED_TRACE(testing::Message() << "empty area at " << empty.x() << ", " << empty.y());
        MoveTo(Grid, empty);
        ASSERT_TRUE(tipShows(QStringLiteral("Records")));
        MoveTo(Grid, Cell(1, 1));
        EXPECT_TRUE(tipShows(QStringLiteral("Name 2")));
    }
}

namespace {
// Where the X server has the tip's window, and the box of its text's ink inside the frame, in
// screen coordinates.
struct TipOnScreen {
    QRect Window;
    QRect Ink;
};
TipOnScreen ReadTip() {
    TipOnScreen t;
    QWidget* tip = Application->HintWindow()->Widget();
    if (!tip || !tip->windowHandle()) return t;
    int x = 0, y = 0;
    xserver::ScreenPosition(tip->windowHandle()->winId(), x, y);
    t.Window = QRect(x, y, tip->width(), tip->height());
    const QRect inside = t.Window.adjusted(1, 1, -1, -1);
    t.Ink = InkBox(ScreenImage(inside)).translated(inside.topLeft());
    return t;
}
// The grid's client rectangle R on the screen.
QRect OnScreen(TControl* Grid, const TRect& R) {
    const TPoint at = Grid->ClientToScreen({R.Left, R.Top});
    return QRect(at.X, at.Y, R.Width(), R.Height());
}
} // namespace

// Right to left a title's sort marker stands at the cell's left, before the caption. Resting on
// the marker shows no tool tip; resting on the caption, on its first letters as on the last ones
// the cell shows, does, and the X server has the tip where its text stands over the caption's.
TEST_P(X11DbGridFocusHintsWm, RightToLeftTitleTipSparesTheSortMarkerAndCoversTheCaption) {
    ShowHintsAfter(50);
    TColumnEh* qty = Grid->Columns()->Columns(2);
    qty->SetWidth(90);
    const String caption = QStringLiteral("Quantity of things");
    qty->Title()->SetCaption(caption);
    qty->Title()->SetToolTips(true);
    qty->Title()->SetSortMarker(smUpEh);
    Grid->SetBiDiMode(bdRightToLeft);
    MoveTo(Form, {400, 355});
    Settle();
    const TRect cell = Grid->CellRect(3, 0);
    const QRect cellOnScreen = OnScreen(Grid, cell);
    const QRect text = InkBox(SteadyScreenImage(cellOnScreen)).translated(cellOnScreen.topLeft());
    ASSERT_FALSE(text.isEmpty());
    const int textLeft = text.left() - cellOnScreen.left(), textRight = text.right() - cellOnScreen.left();
    ASSERT_GE(textLeft, 16) << "the marker's room at the cell's left";
    ASSERT_GE(textRight, cell.Width() - 6) << "the caption, too long for the cell, reaches its right";
    const int y = (cell.Top + cell.Bottom) / 2;
    struct Rest {
        int X;
        bool Tip;
        const char* What;
    };
    const Rest rests[] = {{cell.Left + textLeft / 2, false, "the sort marker"},
                          {cell.Left + textLeft + 3, true, "the caption's first letters"},
                          {cell.Left + (textLeft + textRight) / 2, true, "the caption's middle"},
                          {cell.Left + textRight - 3, true, "the caption's last letters shown"}};
    for (const Rest& rest : rests) {
        SCOPED_TRACE(rest.What);
        MoveTo(Form, {400, 355});
        ASSERT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
        MoveTo(Grid, {rest.X, y});
        const bool shown = WaitUntil([&] { return TipShown() == caption; },
                                     std::chrono::milliseconds(rest.Tip ? 1000 : 600));
        EXPECT_EQ(shown, rest.Tip);
        if (!shown) continue;
        // The tip shows the whole caption once it has painted.
        TipOnScreen tip;
        ASSERT_TRUE(WaitUntil([&] { return (tip = ReadTip()).Ink.width() > text.width(); }));
        EXPECT_NEAR(tip.Ink.left(), text.left(), 2) << "the tip's text begins where the caption does";
        EXPECT_EQ(tip.Window.top(), cellOnScreen.top() - 1);
    }
}

// Right to left a cell's text keeps to the reading side: a number, right-aligned, at the cell's
// left, a name that fits at its right. A cut name's data hint, read from the X server, stands
// with its text over the cell's, left-aligned, right-aligned or centred.
TEST_P(X11DbGridFocusHintsWm, RightToLeftDataHintStandsOverTheCellText) {
    ShowHintsAfter(50);
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetToolTips(true);
    name->SetWidth(90);
    Grid->SetBiDiMode(bdRightToLeft);
    MoveTo(Form, {400, 355});
    Settle();
    const int row = 2;
    auto inkIn = [&](int Column) {
        const QRect cell = OnScreen(Grid, Grid->CellRect(Column + 1, row + Grid->TopRow()));
        const QRect ink = InkBox(SteadyScreenImage(cell)).translated(cell.topLeft());
        // The room left of the text and right of it.
        return std::make_pair(ink.left() - cell.left(), cell.right() - ink.right());
    };
    const auto [nameLeft, nameRight] = inkIn(1);
    EXPECT_LT(nameRight, 10) << "the name at the cell's right";
    EXPECT_GT(nameLeft, 20);
    const auto [qtyLeft, qtyRight] = inkIn(2);
    EXPECT_LT(qtyLeft, 10) << "the number at the cell's left";
    EXPECT_GT(qtyRight, 20);

    name->SetWidth(34);
    const String full = QStringLiteral("Name %1").arg(row + 1);
    for (const TAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
        SCOPED_TRACE(testing::Message() << "alignment " << int(alignment));
        name->SetAlignment(alignment);
        MoveTo(Form, {400, 355});
        ASSERT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
        Settle();
        const QRect cell = OnScreen(Grid, Grid->CellRect(2, row + Grid->TopRow()));
        const QRect text = InkBox(SteadyScreenImage(cell)).translated(cell.topLeft());
        ASSERT_FALSE(text.isEmpty());
        MoveTo(Grid, Cell(1, row));
        ASSERT_TRUE(WaitUntil([&] { return TipShown() == full; }, std::chrono::milliseconds(1000)));
        TipOnScreen tip;
        ASSERT_TRUE(WaitUntil([&] { return (tip = ReadTip()).Ink.width() > text.width(); }))
            << "the tip shows the whole text";
        EXPECT_EQ(tip.Window.top(), cell.top() - 1);
        EXPECT_NEAR(tip.Ink.top(), text.top(), 1);
        // As left to right, the tip's text stands within the few pixels its margins leave.
        if (alignment == taCenter)
            EXPECT_NEAR(tip.Ink.center().x(), text.center().x(), 3);
        else
            EXPECT_NEAR(tip.Ink.left(), text.left(), 5) << "the cell shows the text's beginning";
    }
}

INSTANTIATE_TEST_SUITE_P(, X11DbGridFocusHintsWm, ::testing::Values("", "openbox"), WindowManagerName);
