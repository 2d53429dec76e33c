// The data grid's scroll bars under real X input: the window's own bars, an external bar placed on
// the form and the bars of the scroll-bar panels, each dragged by its thumb with the pointer.

#include "XInput.h"
#include "X11DbGridFixture.h"
#include "db/TestDataSet.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

using namespace xinput;

namespace {

// A data set that knows no record numbers: the grid shows the five-position bar.
class TUnnumberedDataSet : public TTestDataSet {
    KVT_CLASS(TUnnumberedDataSet, TTestDataSet)
public:
    using TTestDataSet::TTestDataSet;
    bool IsSequenced() override { return false; }
};

// Where an axis of the grid has its bar.
enum class Route { Own, External, Panel };

const char* RouteName(Route R) {
    switch (R) {
    case Route::Own:
        return "the window's own bar";
    case Route::External:
        return "an external bar";
    case Route::Panel:
        return "the panel's bar";
    }
    return "";
}

QRect PartOf(QScrollBar* B, QStyle::SubControl Part) {
    QStyleOptionSlider o;
    o.initFrom(B);
    o.orientation = B->orientation();
    o.minimum = B->minimum();
    o.maximum = B->maximum();
    o.sliderPosition = B->sliderPosition();
    o.sliderValue = B->value();
    o.pageStep = B->pageStep();
    o.singleStep = B->singleStep();
    const QRect r = B->style()->subControlRect(QStyle::CC_ScrollBar, &o, Part, B);
    return QRect(B->mapToGlobal(r.topLeft()), r.size());
}

// The thumb taken and moved along the bar in Steps steps by Distance pixels (negative: up or
// left); released unless Hold. The pointer may leave the bar's end: the thumb stops there.
void DragThumb(QScrollBar* B, int Distance, bool Hold = false, int Steps = 8) {
    // The thumb where the program has put it by now.
    Settle();
    const QPoint from = PartOf(B, QStyle::SC_ScrollBarSlider).center();
    const QPoint step = B->orientation() == Qt::Vertical ? QPoint(0, 1) : QPoint(1, 0);
    MoveToScreen(from);
    Press();
    // A window manager may hold the press a moment before the window has it: moves sent before
    // then would not drag the thumb.
    EXPECT_TRUE(WaitUntil([&] { return B->isSliderDown(); })) << "the thumb taken";
    for (int i = 1; i <= Steps; ++i)
        MoveToScreen(from + step * (Distance * i / Steps));
    if (!Hold) Release();
}

// A grid scrolled past every end of its bar: the bar's own length and more.
int PastTheEnd(QScrollBar* B) {
    return (B->orientation() == Qt::Vertical ? B->height() : B->width()) + 40;
}

class X11DbGridScrollBars : public XInputTest {
protected:
    TMemTableEh* Table = nullptr;
    TDBGridEh* Grid = nullptr;
    TScrollBar* ExtBar = nullptr;
    // Holds the grid of one route; freed with what it owns before the next route.
    TPanel* Host = nullptr;

    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(560, 360);
    }
    void TearDown() override {
        DropGrid();
        XInputTest::TearDown();
    }

    // A table of Records records (ID, Name, Qty) owned by the form.
    void MakeTable(int Records) {
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->CreateDataSet();
        Table->DisableControls();
        for (int i = 1; i <= Records; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
        Table->First();
        Table->EnableControls();
    }

    // A focused grid over the table whose Kind axis uses the bar of route R.
    void MakeGrid(Route R, TScrollBarKind Kind, bool RightToLeft = false) {
        DropGrid();
        Host = new TPanel(Form);
        Host->SetParent(Form);
        Host->SetBevelOuter(bvNone);
        Host->SetBounds(0, 0, Form->ClientWidth(), Form->ClientHeight());
        auto* source = new TDataSource(Host);
        source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Host);
        Grid->SetParent(Host);
        Grid->SetBounds(10, 10, 480, 300);
        if (RightToLeft) Grid->SetBiDiMode(bdRightToLeft);
        Grid->SetDataSource(source);
        if (R == Route::External) {
            ExtBar = new TScrollBar(Host);
            ExtBar->SetKind(Kind);
            ExtBar->SetParent(Host);
            if (Kind == sbVertical) {
                ExtBar->SetBounds(500, 10, GetSystemMetrics(SM_CXVSCROLL), 300);
                Grid->VertScrollBar()->SetExtScrollBar(ExtBar);
            } else {
                ExtBar->SetBounds(10, 320, 480, GetSystemMetrics(SM_CYHSCROLL));
                Grid->HorzScrollBar()->SetExtScrollBar(ExtBar);
            }
        } else if (R == Route::Panel) {
            Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
        }
        Grid->SetFocus();
        Settle();
    }
    void DropGrid() {
        delete Host;
        Host = nullptr;
        Grid = nullptr;
        ExtBar = nullptr;
    }

    // The Qt bar the user sees for the Kind axis of the grid's route R.
    QScrollBar* Bar(Route R, TScrollBarKind Kind) {
        TWinControl* owner = nullptr;
        switch (R) {
        case Route::Own:
            for (QScrollBar* b : Grid->Widget()->findChildren<QScrollBar*>())
                if (b->property("kvt_ncbar").toBool() &&
                    b->orientation() == (Kind == sbVertical ? Qt::Vertical : Qt::Horizontal) &&
                    b->isVisible())
                    return b;
            return nullptr;
        case Route::External:
            owner = ExtBar;
            break;
        case Route::Panel:
            owner =
                (Kind == sbVertical ? Grid->VertScrollBarPanelControl() : Grid->HorzScrollBarPanelControl())
                    ->ScrollBar();
            break;
        }
        auto* b = owner ? qobject_cast<QScrollBar*>(owner->Widget()) : nullptr;
        return b && b->isVisible() ? b : nullptr;
    }

    // The last record fully shown: the page ends with it.
    bool LastRowShown() { return Grid->TopRow() == Grid->SafeMoveTop(Grid->RowCount(), true); }
    // How far the columns are scrolled from their start, in pixels, and the farthest they go.
    int HorzPos() {
        TGridDrawInfoEh di;
        Grid->CalcDrawInfo(di);
        int pos = Grid->LeftColOffset();
        for (int i = Grid->FixedCols(); i < Grid->LeftCol(); ++i)
            pos += Grid->ColWidths(i) + di.Horz.EffectiveLineWidth;
        return pos;
    }
    int HorzEnd() {
        TGridDrawInfoEh di;
        Grid->CalcDrawInfo(di);
        int total = 0;
        for (int i = Grid->FixedCols(); i < Grid->ColCount(); ++i)
            total += Grid->ColWidths(i) + di.Horz.EffectiveLineWidth;
        return total - (di.Horz.GridExtent - di.Horz.FixedBoundary);
    }
    // Three columns wider than the grid.
    void WidenColumns() {
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            Grid->Columns()->Columns(i)->SetWidth(260);
        Settle();
    }
};

using X11DbGridScrollBarsWm = UnderWindowManager<X11DbGridScrollBars>;

} // namespace

// A table of more rows than the 16 bits of a scroll message carry: every bar's thumb, dragged to
// the end, shows the last records, and half way the middle ones, from where the wheel over the bar
// goes on; whether the bar moves the top row (a memory table's rows) or the current record
// (record by record).
TEST_P(X11DbGridScrollBarsWm, EveryVerticalBarReachesEveryRowOfALargeTable) {
    const int records = 70000;
    MakeTable(records);
    TDBGridEhCenter byRecords;
    byRecords.UseExtendedScrollingForMemTable = false;
    const auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    for (bool recordByRecord : {false, true})
        for (Route r : {Route::Own, Route::External, Route::Panel}) {
            SCOPED_TRACE(recordByRecord ? "record by record" : "rows of the table");
            SCOPED_TRACE(RouteName(r));
            Table->First();
            MakeGrid(r, sbVertical);
            if (recordByRecord) {
                Grid->SetCenter(&byRecords);
                Settle();
            }
            // Where the bar is: the top row, or the current record.
            const auto place = [&] { return recordByRecord ? id() : Grid->TopRow(); };
            QScrollBar* b = Bar(r, sbVertical);
            ASSERT_NE(b, nullptr);
            DragThumb(b, PastTheEnd(b));
            EXPECT_TRUE(WaitUntil([&] { return recordByRecord ? id() == records : LastRowShown(); }))
                << "at " << place();
            // Back up half the bar: the rows of the middle of the table.
            const QRect groove = PartOf(b, QStyle::SC_ScrollBarGroove);
            const QRect thumb = PartOf(b, QStyle::SC_ScrollBarSlider);
            DragThumb(b, groove.center().y() - thumb.center().y());
            Settle();
            EXPECT_GT(place(), records / 3);
            EXPECT_LT(place(), records * 2 / 3);
            // The wheel over the bar goes on from there by a few rows, and the thumb with them.
            const int middle = place(), thumbAt = b->value();
            MoveToScreen(PartOf(b, QStyle::SC_ScrollBarGroove).center());
            Wheel(-1);
            EXPECT_TRUE(WaitUntil([&] { return place() > middle; })) << "the wheel";
            EXPECT_LT(place(), middle + 20);
            EXPECT_TRUE(WaitUntil([&] { return b->value() > thumbAt; })) << b->value();
            DropGrid();
        }
}

// A thumb taken to an end of its bar in one move, as a busy program reads the pointer's moves
// together, gets there record by record right after the grid was switched over from scrolling
// rows: the bar is on the records' scale from the switch on.
TEST_P(X11DbGridScrollBarsWm, ThumbTakenToAnEndInOneMoveGetsThere) {
    const int records = 3000;
    MakeTable(records);
    TDBGridEhCenter byRecords;
    byRecords.UseExtendedScrollingForMemTable = false;
    for (Route r : {Route::Own, Route::External, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        Table->First();
        MakeGrid(r, sbVertical);
        Grid->SetCenter(&byRecords);
        Settle();
        QScrollBar* b = Bar(r, sbVertical);
        ASSERT_NE(b, nullptr);
        DragThumb(b, PastTheEnd(b), false, 1);
        EXPECT_TRUE(WaitUntil([&] { return Table->RecNo() == records; })) << "at " << Table->RecNo();
        DragThumb(b, -PastTheEnd(b), false, 1);
        EXPECT_TRUE(WaitUntil([&] { return Table->RecNo() == 1; })) << "at " << Table->RecNo();
    }
}

// Every horizontal bar's thumb reaches both ends of the columns. Right to left the columns start
// at the right, and so does the thumb: dragged to the far left it shows the last columns.
TEST_P(X11DbGridScrollBarsWm, HorizontalThumbReachesBothEndsInBothDirections) {
    MakeTable(20);
    for (bool rtl : {false, true})
        for (Route r : {Route::Own, Route::External, Route::Panel}) {
            SCOPED_TRACE(rtl ? "right to left" : "left to right");
            SCOPED_TRACE(RouteName(r));
            MakeGrid(r, sbHorizontal, rtl);
            WidenColumns();
            QScrollBar* b = Bar(r, sbHorizontal);
            ASSERT_NE(b, nullptr);
            ASSERT_GT(HorzEnd(), 0);
            ASSERT_EQ(HorzPos(), 0);
            const int toEnd = rtl ? -PastTheEnd(b) : PastTheEnd(b);
            const int groove = PartOf(b, QStyle::SC_ScrollBarGroove).center().x();
            EXPECT_EQ(PartOf(b, QStyle::SC_ScrollBarSlider).center().x() > groove, rtl)
                << "where the thumb starts";
            DragThumb(b, toEnd);
            EXPECT_TRUE(WaitUntil([&] { return HorzPos() == HorzEnd(); }))
                << HorzPos() << " of " << HorzEnd();
            DragThumb(b, -toEnd);
            EXPECT_TRUE(WaitUntil([&] { return HorzPos() == 0; })) << HorzPos();
            // The arrow on the side the last columns are goes on to them.
            MoveToScreen(PartOf(b, rtl ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine).center());
            Press();
            Release();
            EXPECT_TRUE(WaitUntil([&] { return HorzPos() > 0; }));
        }
}

// Column by column (no smooth steps) over many columns: every horizontal bar's thumb reaches the
// first and the last column, in both directions.
TEST_P(X11DbGridScrollBarsWm, ColumnByColumnThumbReachesTheFirstAndLastColumns) {
    MakeTable(20);
    for (bool rtl : {false, true})
        for (Route r : {Route::Own, Route::External, Route::Panel}) {
            SCOPED_TRACE(rtl ? "right to left" : "left to right");
            SCOPED_TRACE(RouteName(r));
            MakeGrid(r, sbHorizontal, rtl);
            Grid->Columns()->Clear();
            for (int i = 0; i < 80; ++i) {
                TColumnEh* c = Grid->Columns()->Add();
                c->SetFieldName(QStringLiteral("ID"));
                c->SetWidth(50);
            }
            Grid->HorzScrollBar()->SetSmoothStep(false);
            Settle();
            QScrollBar* b = Bar(r, sbHorizontal);
            ASSERT_NE(b, nullptr);
            TGridDrawInfoEh di;
            Grid->CalcDrawInfo(di);
            const int last = Grid->CalcMaxTopLeft({Grid->ColCount() - 1, Grid->RowCount() - 1}, di).X;
            ASSERT_GT(last, Grid->FixedCols() + 40);
            const int toEnd = rtl ? -PastTheEnd(b) : PastTheEnd(b);
            DragThumb(b, toEnd);
            EXPECT_TRUE(WaitUntil([&] { return Grid->LeftCol() == last; }))
                << Grid->LeftCol() << " of " << last;
            DragThumb(b, -toEnd);
            EXPECT_TRUE(WaitUntil([&] { return Grid->LeftCol() == Grid->FixedCols(); })) << Grid->LeftCol();
        }
}

// With the detail panel open on the last record, the thumb at the bar's end shows that record
// with the whole panel, as the wheel does.
TEST_P(X11DbGridScrollBarsWm, ThumbAtTheEndShowsTheOpenDetailPanelWhole) {
    MakeTable(60);
    for (Route r : {Route::Own, Route::External, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        MakeGrid(r, sbVertical);
        Grid->RowDetailPanel()->SetActive(true);
        Grid->RowDetailPanel()->SetHeight(90);
        Table->Last();
        Grid->RowDetailPanel()->SetVisible(true);
        Settle();
        ASSERT_TRUE(Grid->RowDetailPanel()->Visible());
        QScrollBar* b = Bar(r, sbVertical);
        ASSERT_NE(b, nullptr);
        DragThumb(b, -PastTheEnd(b));
        ASSERT_TRUE(WaitUntil([&] { return Grid->TopRow() == Grid->FixedRows(); }));
        DragThumb(b, PastTheEnd(b));
        Settle();
        EXPECT_TRUE(LastRowShown()) << "top row " << Grid->TopRow();
        TRowDetailPanelControlEh* panel = Grid->RowDetailPanelControl();
        EXPECT_TRUE(panel->Visible());
        EXPECT_EQ(panel->Height(), 90);
        Table->First();
    }
}

// Tracking off: the columns stay while the thumb is held and follow it when it is let go.
TEST_P(X11DbGridScrollBarsWm, HorizontalThumbWithoutTrackingScrollsOnRelease) {
    MakeTable(20);
    for (Route r : {Route::Own, Route::External, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        MakeGrid(r, sbHorizontal);
        WidenColumns();
        Grid->HorzScrollBar()->SetTracking(false);
        QScrollBar* b = Bar(r, sbHorizontal);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(HorzPos(), 0);
        DragThumb(b, b->width() / 3, true);
        EXPECT_TRUE(WaitUntil([&] { return b->sliderPosition() > b->minimum(); })) << "under the pointer";
        Settle();
        EXPECT_EQ(HorzPos(), 0) << "the thumb is still held";
        Release();
        EXPECT_TRUE(WaitUntil([&] { return HorzPos() > 0; }));
        // With tracking the columns follow the held thumb.
        Grid->HorzScrollBar()->SetTracking(true);
        const int before = HorzPos();
        DragThumb(b, b->width() / 3, true);
        EXPECT_TRUE(WaitUntil([&] { return HorzPos() > before; }));
        Release();
        Settle();
    }
}

// The same for the rows: without tracking the rows stay while the thumb is held, and the held
// thumb stays under the pointer; let go, the rows follow it to where it was dropped (right to left
// too: the rows do not read from the right).
TEST_P(X11DbGridScrollBarsWm, VerticalThumbWithoutTrackingScrollsOnRelease) {
    MakeTable(300);
    for (bool rtl : {false, true})
        for (Route r : {Route::Own, Route::External, Route::Panel}) {
            SCOPED_TRACE(rtl ? "right to left" : "left to right");
            SCOPED_TRACE(RouteName(r));
            MakeGrid(r, sbVertical, rtl);
            Grid->VertScrollBar()->SetTracking(false);
            QScrollBar* b = Bar(r, sbVertical);
            ASSERT_NE(b, nullptr);
            const int top = Grid->TopRow();
            DragThumb(b, b->height() / 3, true);
            EXPECT_TRUE(WaitUntil([&] { return b->sliderPosition() > b->minimum() + 10; }))
                << "under the pointer";
            Settle();
            EXPECT_EQ(Grid->TopRow(), top) << "the thumb is still held";
            const int heldAt = b->sliderPosition();
            Release();
            EXPECT_TRUE(WaitUntil([&] { return Grid->TopRow() > top + 10; })) << Grid->TopRow();
            EXPECT_NEAR(b->value(), heldAt, 2) << "where it was dropped";
            EXPECT_EQ(b->value(), Grid->TopRow() - Grid->FixedRows() + 1);
        }
}

// Rows scrolled by pixels keep still on every vertical bar while the thumb is held without
// tracking, on the screen too; let go, they follow the thumb.
TEST_P(X11DbGridScrollBarsWm, SmoothRowsWithoutTrackingStayWhileTheThumbIsHeld) {
    MakeTable(300);
    for (Route r : {Route::Own, Route::External, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        MakeGrid(r, sbVertical);
        Grid->VertScrollBar()->SetSmoothStep(true);
        Grid->VertScrollBar()->SetTracking(false);
        Settle();
        QScrollBar* b = Bar(r, sbVertical);
        ASSERT_NE(b, nullptr);
        const int top = Grid->TopRow();
        ASSERT_EQ(Grid->SmoothPos().Y, 0);
        // The rows on the screen, clear of the bars, once the grid has drawn them.
        const TPoint at = Grid->ClientToScreen({0, 0});
        const QRect rows(at.X, at.Y, 300, Grid->ClientHeight() / 2);
        const QImage still = SteadyScreenImage(rows);
        DragThumb(b, b->height() / 3, true);
        EXPECT_TRUE(WaitUntil([&] { return b->sliderPosition() > b->minimum() + 10; }))
            << "under the pointer";
        Settle();
        EXPECT_EQ(Grid->SmoothPos().Y, 0) << "the thumb is still held";
        EXPECT_EQ(Grid->TopRow(), top);
        EXPECT_TRUE(ScreenImage(rows) == still) << "the rows moved on the screen";
        Release();
        EXPECT_TRUE(WaitUntil([&] { return Grid->SmoothPos().Y > 0 && ScreenImage(rows) != still; }))
            << Grid->SmoothPos().Y;
    }
}

// The wheel over the window's own bar is the grid's wheel: it scrolls as over the cells, and the
// thumb goes on following the grid afterwards.
TEST_P(X11DbGridScrollBarsWm, WheelOverTheWindowsOwnBarScrollsAsOverTheCells) {
    MakeTable(300);
    MakeGrid(Route::Own, sbVertical);
    QScrollBar* b = Bar(Route::Own, sbVertical);
    ASSERT_NE(b, nullptr);
    const int first = Grid->TopRow();
    MoveTo(Grid, {200, 150});
    Wheel(-2);
    ASSERT_TRUE(WaitUntil([&] { return Grid->TopRow() > first; }));
    const int notches = Grid->TopRow() - first;
    MoveToScreen(PartOf(b, QStyle::SC_ScrollBarGroove).center());
    Wheel(-2);
    EXPECT_TRUE(WaitUntil([&] { return Grid->TopRow() == first + 2 * notches; })) << Grid->TopRow();
    EXPECT_EQ(b->value(), Grid->TopRow() - Grid->FixedRows() + 1);
    MoveTo(Grid, {200, 150});
    Wheel(-2);
    EXPECT_TRUE(WaitUntil([&] { return Grid->TopRow() == first + 3 * notches; })) << Grid->TopRow();
    EXPECT_TRUE(WaitUntil([&] { return b->value() == Grid->TopRow() - Grid->FixedRows() + 1; }))
        << "the thumb follows: " << b->value();
}

// A data set without record numbers has the five-position bar: its thumb dragged to the bottom
// goes to the last record, to the top to the first, dropped in the middle it stays; with tracking
// as without.
TEST_P(X11DbGridScrollBarsWm, FivePositionThumbGoesToTheEndsOnRelease) {
    auto* data = new TUnnumberedDataSet(Form);
    data->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    for (int i = 1; i <= 60; ++i)
        data->AddRecord({Variant(i)});
    data->Open();
    Host = new TPanel(Form);
    Host->SetParent(Form);
    Host->SetBounds(0, 0, Form->ClientWidth(), Form->ClientHeight());
    auto* source = new TDataSource(Host);
    source->SetDataSet(data);
    Grid = Create<TDBGridEh>(Host);
    Grid->SetParent(Host);
    Grid->SetBounds(10, 10, 300, 300);
    Grid->SetDataSource(source);
    Grid->SetFocus();
    Settle();
    const auto id = [&] { return data->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    for (bool tracking : {true, false}) {
        SCOPED_TRACE(tracking ? "tracking" : "no tracking");
        Grid->VertScrollBar()->SetTracking(tracking);
        data->First();
        Settle();
        QScrollBar* b = Bar(Route::Own, sbVertical);
        ASSERT_NE(b, nullptr);
        DragThumb(b, PastTheEnd(b));
        EXPECT_TRUE(WaitUntil([&] { return id() == 60; })) << id();
        EXPECT_EQ(b->value(), 4);
        DragThumb(b, -PastTheEnd(b));
        EXPECT_TRUE(WaitUntil([&] { return id() == 1; })) << id();
        const QRect groove = PartOf(b, QStyle::SC_ScrollBarGroove);
        data->MoveBy(20);
        Settle();
        DragThumb(b, groove.center().y() - PartOf(b, QStyle::SC_ScrollBarSlider).center().y());
        Settle();
        EXPECT_EQ(id(), 21);
    }
}

// The square between the panels' bars is the form's size grip while the grid fills the form's
// corner: a drag on it resizes the form by the pointer's moves (right to left the form's left
// edge follows the pointer); away from the corner a drag on it resizes nothing.
TEST_P(X11DbGridScrollBarsWm, CornerGripResizesTheFormOnlyFromItsCorner) {
    MakeTable(40);
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        MakeGrid(Route::Panel, sbHorizontal, rtl);
        WidenColumns();
        Host->SetBounds(0, 0, Form->ClientWidth(), Form->ClientHeight());
        Grid->SetBounds(0, 0, Host->Width(), Host->Height());
        Settle();
        TSizeGripPanelEh* grip = Grid->CornerScrollBarPanelControl();
        ASSERT_TRUE(grip->Showing());
        ASSERT_TRUE(grip->IsInFormCorner());
        const TRect before = Form->BoundsRect();
        const int dx = rtl ? -30 : 30;
        // On the screen: the grip moves with the form's edge, the pointer goes its own way.
        const auto dragGrip = [&] {
            const TPoint m = grip->ClientToScreen({grip->Width() / 2, grip->Height() / 2});
            const QPoint from(m.X, m.Y);
            MoveToScreen(from);
            Press();
            for (int i = 1; i <= 6; ++i)
                MoveToScreen(from + QPoint(dx, 20) * i / 6);
            Release();
        };
        dragGrip();
        EXPECT_TRUE(WaitUntil([&] { return Form->Height() == before.Height() + 20; })) << Form->Height();
        EXPECT_EQ(Form->Width(), before.Width() + 30);
        EXPECT_EQ(Form->BoundsRect().Right, before.Right + (rtl ? 0 : 30));
        EXPECT_EQ(grip->LastFormSize(), TPoint(-1, -1));

        // Ten pixels from the corner it is a plain square.
        Host->SetBounds(0, 0, Form->ClientWidth(), Form->ClientHeight());
        Grid->SetBounds(rtl ? 10 : 0, 0, Host->Width() - 10, Host->Height() - 10);
        Settle();
        ASSERT_FALSE(grip->IsInFormCorner());
        const TRect moved = Form->BoundsRect();
        dragGrip();
        Settle();
        EXPECT_EQ(Form->BoundsRect(), moved);
        Form->SetBounds(before.Left, before.Top, before.Width(), before.Height());
        Settle();
    }
}

// The grid's bars, the window's own and the panels', clicked and dragged, scroll the grid and
// leave the focus with the cell editor of a record still in view: typing goes on into the cell.
TEST_P(X11DbGridScrollBarsWm, BarsLeaveTheFocusWithTheCellEditor) {
    MakeTable(200);
    for (Route r : {Route::Own, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        MakeGrid(r, sbHorizontal);
        WidenColumns();
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
        Settle();
        TInplaceEdit* editor = OpenTopRowEditor(Grid, 1);
        ASSERT_NE(editor, nullptr);
        // The cell shows its caret before the user goes on with keys (a window manager gives the
        // focus a little after the click).
        ASSERT_TRUE(WaitUntil([&] { return editor->Focused(); }));
        // A record a few rows down: a line's scroll keeps it in view.
        for (int i = 0; i < 5; ++i)
            Key("Down");
        ASSERT_TRUE(WaitUntil([&] { return editor->Focused() && Table->RecNo() == 6; }));
        QScrollBar* vert = Bar(r, sbVertical);
        QScrollBar* horz = Bar(r, sbHorizontal);
        ASSERT_NE(vert, nullptr);
        ASSERT_NE(horz, nullptr);
        const int top = Grid->TopRow();
        MoveToScreen(PartOf(vert, QStyle::SC_ScrollBarAddLine).center());
        QuickClickHere();
        EXPECT_TRUE(WaitUntil([&] { return Grid->TopRow() == top + 1; }));
        DragThumb(horz, 20);
        EXPECT_TRUE(WaitUntil([&] { return HorzPos() > 0; }));
        Settle();
        EXPECT_TRUE(editor->Focused());
        EXPECT_FALSE(vert->hasFocus());
        EXPECT_FALSE(horz->hasFocus());
        Key("ctrl+a");
        Type(QStringLiteral("Typed"));
        EXPECT_TRUE(WaitUntil([&] { return editor->Text() == QStringLiteral("Typed"); }))
            << editor->Text().toStdString();
        EXPECT_EQ(Table->RecNo(), 6);
        Table->Cancel();
    }
}

// Record by record, a record inserted with the Insert key keeps the thumb where it was while the
// new record is edited, on every bar; Esc gives the record up and the thumb stays.
TEST_P(X11DbGridScrollBarsWm, InsertedRecordKeepsTheThumbInPlace) {
    MakeTable(100);
    TDBGridEhCenter byRecords;
    byRecords.UseExtendedScrollingForMemTable = false;
    for (Route r : {Route::Own, Route::External, Route::Panel}) {
        SCOPED_TRACE(RouteName(r));
        Table->First();
        MakeGrid(r, sbVertical);
        Grid->SetCenter(&byRecords);
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing});
        Table->MoveBy(49);
        Settle();
        QScrollBar* b = Bar(r, sbVertical);
        ASSERT_NE(b, nullptr);
        const int at = b->value();
        ASSERT_EQ(at, 50);
        Key("Insert");
        ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
        Settle();
        EXPECT_EQ(b->value(), at);
        Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsBrowse; }));
        Settle();
        EXPECT_EQ(b->value(), at);
        EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 50);
        Grid->SetCenter(nullptr);
        DropGrid();
    }
}

INSTANTIATE_TEST_SUITE_P(, X11DbGridScrollBarsWm, ::testing::Values("", "openbox"), WindowManagerName);
