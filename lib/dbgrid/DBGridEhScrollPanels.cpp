// The scroll-bar panel controls of the data grid and the size grip in their corner.

#include "lib/dbgrid/DBGridEhRes.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"

#include "lib/grids/GridsEh.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// TControlScrollBarEh

TControlScrollBarEh::TControlScrollBarEh(TComponent* AOwner) : TScrollBar(AOwner) {}

// A design hit test is answered with 1 and a mouse click with MA_NOACTIVATE, so clicking the bar
// does not activate its window; every other message takes the scroll bar's usual path.
void TControlScrollBarEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DESIGNHITTEST:
        Message.Result = 1;
        return;
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        return;
    }
    TScrollBar::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhScrollBarPanelControl

TDBGridEhScrollBarPanelControl::TDBGridEhScrollBarPanelControl(TComponent* AOwner, TScrollBarKind AKind)
    : TCustomPanel(AOwner), FKind(AKind) {
    // With csSetCaption removed, the caption no longer follows the Name, so the name the grid
    // gives the panel never shows as text.
    TControlStyle cs = ControlStyle();
    cs.Exclude(csSetCaption);
    SetControlStyle(cs);

    FScrollBar = new TControlScrollBarEh(this);
    FScrollBar->SetParent(this);
    FScrollBar->SetAlign(alClient);
    FScrollBar->SetKind(AKind);
    // Every scroll of the bar goes through ScrollBarScroll to the owning grid.
    FScrollBar->OnScroll = TScrollEvent(this, &TDBGridEhScrollBarPanelControl::ScrollBarScroll);
    FScrollBar->SetCtl3D(false);
    FScrollBar->SetParentCtl3D(false);
    FScrollBar->SetTabStop(false);

    // The extra panel sits at the left and shows only on the horizontal bar's panel.
    FExtraPanel = new TDBGridEhNavigatorPanel(this);
    FExtraPanel->SetParent(this);
    FExtraPanel->SetBevelEdges(TBevelEdges{beTop, beRight});
    FExtraPanel->SetBevelInner(bvNone);
    FExtraPanel->SetBevelOuter(bvRaised);
    FExtraPanel->SetBevelKind(bkFlat);
    FExtraPanel->SetAlign(alLeft);
    FExtraPanel->SetVisible(AKind == sbHorizontal);
    FExtraPanel->SetFlat(true);
    FExtraPanel->SetImages(DBGridEhResImages());
    FExtraPanel->SetDisabledImages(DBGridEhResDisabledImages());
    FExtraPanel->SetParentColor(true);
    FExtraPanel->SetDoubleBuffered(true);

    SetParentBackground(false);
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
}

void TDBGridEhScrollBarPanelControl::CreateHandle() {
    TCustomPanel::CreateHandle();
}

// The bar is enabled only when the range is not empty and is at least a page wide. With min 0, max
// 1 and page 2 (the grid's nothing-to-scroll setting), 1 >= 2 fails and the bar is disabled. With
// 1..10 and page 5, it is enabled.
void TDBGridEhScrollBarPanelControl::SetParams(int APosition, int AMin, int AMax, int APageSize) {
    if (AMin < AMax && AMax - AMin >= APageSize) {
        FScrollBar->SetEnabled(true);
        // The bar refuses a page wider than the range it has: the page goes on around the range.
        if (APageSize <= FScrollBar->Max() - FScrollBar->Min() + 1)
            FScrollBar->SetPageSize(APageSize);
        else
            FScrollBar->SetPageSize(0);
        // A position outside the range is pulled into it: 12 on 1..10 becomes 10.
        FScrollBar->SetParams(std::clamp(APosition, AMin, AMax), AMin, AMax);
        // The page is written again now that the new range stands, because the first write was
        // checked against the old range.
        FScrollBar->SetPageSize(APageSize);
    } else {
        FScrollBar->SetEnabled(false);
    }
}

// This is the panel width less twice the system horizontal scroll-bar height. It is negative when
// the panel is narrower than that.
int TDBGridEhScrollBarPanelControl::MaxSizeForExtraPanel() {
    return Width() - 2 * GetSystemMetrics(SM_CYHSCROLL);
}

void TDBGridEhScrollBarPanelControl::GridSelectionChanged() {
    FExtraPanel->UpdateInfoPanels();
}

void TDBGridEhScrollBarPanelControl::DataSetChanged() {
    FExtraPanel->UpdateButtonStates();
}

// Each child (the bar and the extra panel) is invalidated along with the panel, so they repaint
// together.
void TDBGridEhScrollBarPanelControl::Invalidate() {
    TCustomPanel::Invalidate();
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->Invalidate();
}

void TDBGridEhScrollBarPanelControl::ScrollBarScroll(TObject*, TScrollCode ScrollCode, int& ScrollPos) {
    // Only a grid owner gets the scroll; under any other owner the bar moves on its own.
    auto* grid = dynamic_cast<TCustomGridEh*>(Owner());
    if (!grid) return;
    // The bar holds the grid's own position, mirrored right to left by the grid itself.
    grid->ModifyScrollBar(FKind == sbHorizontal ? SB_HORZ : SB_VERT, int(ScrollCode), ScrollPos, true);
    // The bar ends where the grid put it, not where it was dragged.
    ScrollPos = FScrollBar->Position();
}

// ---------------------------------------------------------------------------------------------
// TSizeGripPanelEh

TSizeGripPanelEh::TSizeGripPanelEh(TComponent* AOwner) : TCustomPanel(AOwner) {
    TControlStyle cs = ControlStyle();
    cs.Exclude(csSetCaption);
    SetControlStyle(cs);
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
}

// This is the nearest ancestor without WS_CHILD, that is, the top-level window. It is null when
// every parent is a child window.
TWinControl* TSizeGripPanelEh::GetTopParentWindow() {
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (!(p->WindowStyle() & WS_CHILD)) return p;
    return nullptr;
}

// The grip's outer bottom corner (bottom-left right to left) is compared in screen coordinates
// with the window's client corner; within 3 pixels on each axis counts as the corner. A window
// without a sizing frame never counts.
bool TSizeGripPanelEh::IsInFormCorner() {
    const bool rtl = UseRightToLeftAlignment();
    const TPoint p = ClientToScreen(TPoint(rtl ? 0 : Width(), Height()));
    TWinControl* f = GetTopParentWindow();
    if (!f || !(f->WindowStyle() & WS_THICKFRAME)) return false;
    const TPoint q = f->ClientToScreen(TPoint(rtl ? 0 : f->ClientWidth(), f->ClientHeight()));
    return std::abs(q.X - p.X) < 4 && std::abs(q.Y - p.Y) < 4;
}

// The face is always filled, but the grip is drawn only when it sits in the window's corner.
void TSizeGripPanelEh::Paint() {
    TCanvas* c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    c->Brush()->SetColor(StyleServices()->GetSystemColor(clBtnFace));
    c->FillRect(r);
    if (!IsInFormCorner()) return;
    if (ThemesInUse()) {
        const TThemedScrollBar part = UseRightToLeftAlignment() ? tsSizeBoxLeftAlign : tsSizeBoxRightAlign;
        StyleServices()->DrawElement(c->Handle(), TCustomStyleServices::GetElementDetails(part), r);
    } else {
        DrawFrameControl(c->Handle(), r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

void TSizeGripPanelEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    TWinControl* f = GetTopParentWindow();
    // The drag starts only when the press was captured in the corner. The screen point and the
    // window bounds at that moment are the base for every later move.
    if (MouseCapture() && f && IsInFormCorner()) {
        FLastFormSize = ClientToScreen(TPoint(X, Y));
        FStartBounds = f->BoundsRect();
    }
}

void TSizeGripPanelEh::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    if (!MouseCapture() || FLastFormSize.X == -1) return;
    TWinControl* f = GetTopParentWindow();
    if (!f) return;
    // The whole travel from the press, laid on the bounds the drag began with: a window manager
    // that reports an earlier request's bounds late cannot make a step count twice or not at all.
    const TPoint p = ClientToScreen(TPoint(X, Y));
    // Pressing at (500,400) and moving to (530,390) gives dx 30 and dy -10. Left to right, the
    // right edge grows by 30 and the bottom rises by 10; right to left, the left edge moves
    // instead.
    const int dx = p.X - FLastFormSize.X, dy = p.Y - FLastFormSize.Y;
    const TRect& r = FStartBounds;
    const TRect want = UseRightToLeftAlignment() ? TRect(r.Left + dx, r.Top, r.Right, r.Bottom + dy)
                                                 : TRect(r.Left, r.Top, r.Right + dx, r.Bottom + dy);
    // Unchanged bounds skip SetBounds and the repaint.
    if (want == f->BoundsRect()) return;
    f->SetBounds(want.Left, want.Top, want.Width(), want.Height());
    f->Repaint();
}

void TSizeGripPanelEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseUp(Button, Shift, X, Y);
    // An X of -1 tells MouseMove that no drag is running.
    FLastFormSize = TPoint(-1, -1);
}

void TSizeGripPanelEh::Dispatch(TMessage& Message) {
    // In the corner, the diagonal size cursor that fits the grip's side is set. A result of 1
    // stops further cursor handling; elsewhere the panel's usual cursor stays.
    if (Message.Msg == WM_SETCURSOR && IsInFormCorner()) {
        ::SetCursor(UseRightToLeftAlignment() ? crSizeNESW : crSizeNWSE);
        Message.Result = 1;
        return;
    }
    TCustomPanel::Dispatch(Message);
}

KVT_REGISTER_CLASS(TControlScrollBarEh)
KVT_REGISTER_CLASS(TSizeGripPanelEh)
