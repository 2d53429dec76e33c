// TWinControl: the window life cycle, children and alignment, focus, keyboard and painting.

#include "platform/ui/Controls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

// The brush starts in the control's colour, so background erasing and children that take the
// parent's background read the right colour before any colour change arrives; CMColorChanged keeps
// it in step afterwards.
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
    FBrush = std::make_unique<TBrush>();
    FBrush->SetColor(FColor);
}

namespace {
// Destroying a window may hand the focus to the control being destroyed after its removal from
// the parent defocused it (Qt moves the focus off a child widget that hides, onto the nearest
// focusable widget). However the control is freed, no form and not the screen name it after.
void ForgetDestroyedControl(TWinControl* Control) noexcept {
    // With no Screen there are no forms that could still name the control.
    if (!Screen) return;
    // Every form except the control itself is asked to drop it, so a form being destroyed is never
    // asked to defocus itself.
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (TCustomForm* f = Screen->CustomForms(i); f != Control) f->DefocusControl(Control, true);
}
} // namespace

TWinControl::~TWinControl() {
    // Deleted without Free, the control is still its parent's: it leaves it here, as a windowed
    // control (focus, tab order, window), which the base's removal no longer sees it as.
    if (FParent) DestructorCleanup(this, [this] { FParent->RemoveControl(this); });
    // Children that are not owned by this control lose their parent; owned ones are freed by
    // TComponent after this destructor, so detach them first.
    // What raises here is reported, not passed on; a child stays no parent's either way.
    while (!FControls.empty()) {
        // Children are detached from the back of the list; RemoveControl normally erases the
        // child, so the next pass sees the one before it.
        TControl* c = FControls.back();
        DestructorCleanup(this, [this, c] { RemoveControl(c); });
        // If RemoveControl raised before erasing, the child is still last: it is popped and
        // unparented here by hand, so the loop always ends and the child never keeps a dangling
        // parent.
        if (!FControls.empty() && FControls.back() == c) {
            FControls.pop_back();
            c->FParent = nullptr;
        }
    }
    // The own window goes only after the children are detached, so DestroyHandle no longer walks
    // them; windowed children already lost their windows in RemoveControl.
    DestructorCleanup(this, [this] { DestroyHandle(); });
    // This runs after the windows are gone, because destroying them can move the focus onto this
    // control again.
    ForgetDestroyedControl(this);
    TStyleHook::ControlDestroyed(this);
}

void TWinControl::BeforeDestruction() {
    // The form drops the control before its window goes, so no form keeps naming a focused control
    // without a handle. The destructor repeats both steps, and DestroyHandle returns at once once
    // the handle is null.
    TControl::BeforeDestruction();
    if (auto* f = GetParentForm(this)) f->DefocusControl(this, true);
    DestroyHandle();
}

// --- window life cycle ---------------------------------------------------------------------------
HWND TWinControl::Handle() {
    // The window is created on first use. Code that must not create one checks HandleAllocated
    // first, as WheelDefault does.
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    if (FHandle) return;
    // The parent's window is made first, so CreateParams can read FParent->FHandle as WndParent;
    // the recursion climbs to the topmost control without a window.
    if (FParent) FParent->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& Params) {
    // Params is reset first, so derived CreateParams that call this and then add their own styles
    // start from the same defaults.
    Params = TCreateParams();
    Params.Caption = FText;
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // Only containers clip their children's areas out of their own painting.
    if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
    if (!FEnabled) Params.Style |= WS_DISABLED;
    if (FTabStop) Params.Style |= WS_TABSTOP;
    Params.X = FLeft, Params.Y = FTop, Params.Width = FWidth, Params.Height = FHeight;
    // A control with no parent control may still live inside another window, given by
    // FParentWindow.
    if (FParent)
        Params.WndParent = FParent->FHandle;
    else
        Params.WndParent = FParentWindow;
    Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    Params.WinClassName = ClassName();
}

void TWinControl::CreateHandle() {
    // The call is a no-op while a window exists; use RecreateWnd to rebuild one.
    if (FHandle) return;
    CreateWnd();
    UpdateBoundsRect(BoundsRect());
    InitWidget();
    // Widgets of windowed children that already have windows are raised in list order, so the last
    // child in FControls ends on top and the stacking matches the order ControlAtPos searches.
    for (auto* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle && w->FWidget) w->FWidget->raise();
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    // A WS_CHILD window with nowhere to live is refused with EInvalidOperation; styles without
    // WS_CHILD (forms, pop-ups) pass.
    if (!p.WndParent && (p.Style & WS_CHILD) && !FParent && !FParentWindow)
        throw EInvalidOperation(QStringLiteral("Control '%1' has no parent window").arg(Name()));
    CreateWindowHandle(p);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
    EnsureEventBridge();
    EnsureSystemChangeWatch();
    // The window is top-level when it is a pop-up or is not a child; the same test is repeated in
    // CreateWidget and UpdateShowing.
    bool top = (Params.Style & WS_POPUP) || !(Params.Style & WS_CHILD);
    QWidget* parentWidget = nullptr;
    if (FParent)
        parentWidget = FParent->FWidget;
    else if (auto* r = FindWindowRecord(FParentWindow))
        parentWidget = r->Widget;
    // A top-level window under a parent control is placed under that control's top window rather
    // than inside a child widget.
    if (top && parentWidget) parentWidget = parentWidget->window();
    FStyle = Params.Style;
    FExStyle = Params.ExStyle;
    FClassStyle = Params.WindowClass.style;
    QWidget* w = CreateWidget(Params, parentWidget);
    // Widgets that are not TQtWindow count as native, and only those take the control's font, here
    // and again in CMFontChanged.
    bool native = !dynamic_cast<TQtWindow*>(w);
    FWidget = w;
    FHandle = RegisterWindow(this, w, native);
    w->setMouseTracking(true);
    w->setAttribute(Qt::WA_Hover, false);
    if (native) w->setFont(FFont->ToQFont());
    // Geometry relative to the parent's widget: the parent's non-client area comes first.
    if (w->isWindow()) {
        w->move(FLeft, FTop);
        w->resize(FWidth, FHeight);
    } else if (FParent) {
        TRect nc = NonClientInsets(FindWindowRecord(FParent->FHandle));
        w->setGeometry(FLeft + nc.Left, FTop + nc.Top, FWidth, FHeight);
    } else {
        w->setGeometry(FLeft, FTop, FWidth, FHeight);
    }
    w->setEnabled(FEnabled);
    // The scroll bars shown at first come from the style bits. LayoutScrollBars runs in either
    // case, so a window without bars is laid out too.
    if (FStyle & (WS_HSCROLL | WS_VSCROLL)) {
        auto* r = FindWindowRecord(FHandle);
        r->Bars[SB_HORZ].Visible = (FStyle & WS_HSCROLL) != 0;
        r->Bars[SB_VERT].Visible = (FStyle & WS_VSCROLL) != 0;
    }
    LayoutScrollBars(FindWindowRecord(FHandle));
}

QWidget* TWinControl::CreateWidget(const TCreateParams& Params, QWidget* ParentWidget) {
    bool top = (Params.Style & WS_POPUP) || !(Params.Style & WS_CHILD);
    TQtWindow* w;
    if (top) {
        // A pop-up: a frameless tool window placed at screen coordinates, shown without activation.
        Qt::WindowFlags f = Qt::Tool | Qt::FramelessWindowHint;
        // WS_EX_NOACTIVATE replaces the whole flag set with a tool-tip window that takes no focus;
        // the topmost hint is added after that, so it holds for both kinds.
        if (Params.ExStyle & WS_EX_NOACTIVATE)
            f = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
        if (Params.ExStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        w = new TQtWindow(this, ParentWidget, f);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    } else {
        w = new TQtWindow(this, ParentWidget);
    }
    // Qt's own click and Tab focusing stays off; focus moves only through the layer's focus calls.
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

void TWinControl::SetWindowStyles(DWORD Style, DWORD ExStyle) {
    // Only the recorded styles change; the widget and the scroll bars are not touched.
    FStyle = Style;
    FExStyle = ExStyle;
}

void TWinControl::DestroyHandle() {
    // Windowed children lose their windows first, depth first, and then this control loses its
    // own.
    if (!FHandle) return;
    for (auto* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd() {
    // The text is read while the window still exists; CreateParams puts FText back as the caption
    // of the next window.
    FText = GetText();
    DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
    // csDestroyingHandle stays set for the whole teardown, so handlers reached from hiding the
    // widget can tell this is no ordinary hide.
    FControlState.Include(csDestroyingHandle);
    HWND h = FHandle;
    QWidget* w = FWidget;
    // The fields are cleared before unregistering and hiding, so re-entrant calls such as focus
    // moves caused by the hide already see no window.
    FHandle = nullptr;
    FWidget = nullptr;
    FShowing = false;
    UnregisterWindow(h);
    if (auto* q = dynamic_cast<TQtWindow*>(w)) q->Detach();
    if (w) {
        w->hide();
        // deleteLater frees the widget once control returns to Qt's event loop. Detaching it from
        // its parent at once keeps the parent widget from deleting it a second time if that parent
        // goes first.
        w->deleteLater();
        w->setParent(nullptr);
    }
    FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
    // With no window there is nothing to rebuild. The new window comes from UpdateShowing, and
    // only when the control shows; a hidden control stays without one until it is needed.
    if (!FHandle) return;
    FControlState.Include(csRecreating);
    bool wasFocused = Focused();
    DestroyHandle();
    UpdateShowing();
    FControlState.Exclude(csRecreating);
    // Focus goes back only when the control had it before and can still take it.
    if (wasFocused && CanFocus()) SetFocus();
}

void TWinControl::SetParentWindow(HWND v) {
    // A parent control takes precedence over a parent window; an unchanged value does nothing.
    if (FParent || FParentWindow == v) return;
    DestroyHandle();
    FParentWindow = v;
    UpdateControlState();
}

void TWinControl::UpdateControlState() {
    UpdateShowing();
}

// Showing: visible and every parent showing; the window exists while the control shows.
// Top-level windows (forms, pop-ups) show when they are visible.
void TWinControl::UpdateShowing() {
    TCreateParams p;
    CreateParams(p);
    bool top = (p.Style & WS_POPUP) || !(p.Style & WS_CHILD);
    // A child shows only when its parent shows. For example, a visible edit on a hidden panel does
    // not show. Without a parent, the control shows when it has a foreign parent window or is
    // top-level.
    bool parentShows = FParent ? FParent->FShowing : (FParentWindow != nullptr || top);
    bool showing = FVisible && parentShows;
    // The window is made before CM_SHOWINGCHANGED is sent, so CMShowingChanged finds a widget to
    // show.
    if (showing) HandleNeeded();
    if (showing != FShowing) {
        FShowing = showing;
        Perform(CM_SHOWINGCHANGED, 0, 0);
    }
    // The walk uses a copy of the list, since handlers may add or remove children. It visits
    // children that show now or showed before, so those becoming hidden are updated too, while
    // ones that stay hidden are skipped.
    for (auto* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c); w && (FShowing || w->FShowing)) w->UpdateShowing();
}

void TWinControl::ShowControl(TControl*) {
    if (FParent) FParent->ShowControl(this);
}

// --- children ------------------------------------------------------------------------------------
void TWinControl::InsertControl(TControl* AControl) {
    // Windowed children also join the end of the tab order, and get a showing update only when
    // this control already shows.
    AControl->FParent = this;
    FControls.push_back(AControl);
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        FTabList.push_back(w);
        if (FShowing) w->UpdateShowing();
    }
    AControl->Invalidate();
    // WParam carries the control; LParam is 1 for an insertion and 0 for a removal.
    Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 1);
    Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end()) return;
    // The form drops a windowed child while it is still parented here, so the form's checks along
    // the parent chain still work.
    if (auto* f = GetParentForm(this))
        if (auto* w = dynamic_cast<TWinControl*>(AControl)) f->DefocusControl(w, true);
    AControl->Invalidate();
    FControls.erase(it);
    // The hover record is cleared, so no CM_MOUSELEAVE goes later to a control that is no longer a
    // child.
    if (FMouseControl == AControl) FMouseControl = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
        w->DestroyHandle();
        // FShowing is cleared even for a child that had no window, so a later insertion starts it
        // from not showing.
        w->FShowing = false;
        // Destroying its windows may have handed the focus to another of its controls (Qt moves
        // the focus off a widget that hides to the next one): it leaves the form's focus again.
        if (auto* f = GetParentForm(this)) f->DefocusControl(w, true);
    }
    AControl->FParent = nullptr;
    // While this control is itself being destroyed, there is no notification and no realignment.
    if (!ComponentState().Contains(csDestroying)) {
        Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 0);
        Realign();
    }
}

bool TWinControl::ContainsControl(TControl* Control) const {
    // The walk follows the parent chain, so a control contains itself and all its descendants.
    for (TControl* c = Control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls,
                                    bool AllLevels) {
    // The search runs from the back: later children lie on top, so they are hit first.
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        bool win = dynamic_cast<TWinControl*>(c) != nullptr;
        if (win && !AllowWinControls) continue;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
        // Pos is in this control's client coordinates and p is local to the child. For example,
        // Pos (30,20) over a child at (25,10) gives p (5,10) for CM_HITTEST.
        TPoint p{Pos.X - c->Left(), Pos.Y - c->Top()};
        if (!c->BoundsRect().Contains(Pos)) continue;
        // A child answering 0 to CM_HITTEST is transparent at that point, and the search goes on
        // beneath it.
        if (c->Perform(CM_HITTEST, 0, PointToLParam(p.X, p.Y)) == 0) continue;
        // With AllLevels set, the deepest hit is answered. When no descendant of a windowed child
        // is hit, the child itself is the answer.
        if (AllLevels && win) {
            auto* w = static_cast<TWinControl*>(c);
            TPoint cp = w->ParentToClient(Pos, this);
            if (TControl* d = w->ControlAtPos(cp, AllowDisabled, true, true)) return d;
        }
        return c;
    }
    return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
    // The walk uses a copy of the list, and the first child that sets a nonzero Result ends it;
    // later children never see the message.
    for (auto* c : std::vector<TControl*>(FControls)) {
        c->WindowProc(Message);
        if (Message.Result) return;
    }
}

void TWinControl::NotifyControls(UINT Msg) {
    TMessage m{Msg, 0, 0, 0};
    Broadcast(m);
}

void TWinControl::DisableAlign() {
    // Calls nest: each DisableAlign needs its own EnableAlign.
    ++FAlignLevel;
}
void TWinControl::EnableAlign() {
    // Only the last EnableAlign realigns, and only if a Realign was asked for meanwhile. For
    // example, two Disables and one Realign give a realignment at the second Enable, not the
    // first.
    if (--FAlignLevel == 0 && FAlignPending) Realign();
}

void TWinControl::Realign() {
    // A realignment asked for while one is running, or while alignment is disabled, is only marked
    // pending.
    if (FAlignLevel > 0 || FControlState.Contains(csAligning)) {
        FAlignPending = true;
        return;
    }
    FAlignPending = false;
    TRect r = ClientRect();
    AlignControls(nullptr, r);
}

void TWinControl::AdjustClientRect(TRect& Rect) {
    // The border width is taken off all sides, then each bevel edge that is listed loses the inner
    // and outer widths that are set. For example, border 2 with both cuts of width 1 on the left
    // gives Left + 4.
    Rect.Inflate(-FBorderWidth, -FBorderWidth);
    if (FBevelKind != bkNone) {
        int bw = (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
        if (FBevelEdges.Contains(beLeft)) Rect.Left += bw;
        if (FBevelEdges.Contains(beTop)) Rect.Top += bw;
        if (FBevelEdges.Contains(beRight)) Rect.Right -= bw;
        if (FBevelEdges.Contains(beBottom)) Rect.Bottom -= bw;
    }
}

// The platform's order: top, bottom, left, right, client; within one alignment by position.
void TWinControl::AlignControls(TControl*, TRect& Rect) {
    FControlState.Include(csAligning);
    TRect r = Rect;
    AdjustClientRect(r);
    // Anchors: keep the distances to the right/bottom edges when the client size changes.
    TRect cr = Rect;
    // FOriginalParentSize is 0,0 until the first alignment, so the first pass only records the
    // size. The differences come from the unadjusted rectangle, not from r.
    if (FOriginalParentSize.X > 0 || FOriginalParentSize.Y > 0) {
        // For example, a client growing from 200 to 260 wide gives dw 60: left+right anchors widen
        // the control by 60, right alone moves it 60, and neither moves it 30.
        int dw = cr.Width() - FOriginalParentSize.X, dh = cr.Height() - FOriginalParentSize.Y;
        if (dw || dh)
            for (auto* c : FControls) {
                // Aligned controls are placed by the pass below, so anchors do not apply to them.
                if (c->FAlign != alNone) continue;
                TAnchors a = c->FAnchors;
                int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
                if (a.Contains(akRight)) {
                    if (a.Contains(akLeft))
                        w += dw;
                    else
                        l += dw;
                } else if (!a.Contains(akLeft)) {
                    l += dw / 2;
                }
                if (a.Contains(akBottom)) {
                    if (a.Contains(akTop))
                        h += dh;
                    else
                        t += dh;
                } else if (!a.Contains(akTop)) {
                    t += dh / 2;
                }
                if (l != c->FLeft || t != c->FTop || w != c->FWidth || h != c->FHeight)
                    c->SetBounds(l, t, w, h);
            }
    }
    FOriginalParentSize = {cr.Width(), cr.Height()};
    // r shrinks as controls take their strips. For example, in 300x200, a top control of height 30
    // gets 0,0,300x30; a left control of width 50 then gets 0,30,50x170; a client control gets the
    // remaining 250x170.
    for (TAlign al : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (auto* c : FControls)
            if (c->FAlign == al && c->FVisible) list.push_back(c);
        // Top and left strips are ordered by their near edge, bottom and right ones by their far
        // edge, so the control nearest each side is placed first. stable_sort keeps list order for
        // ties.
        std::stable_sort(list.begin(), list.end(), [al](TControl* a, TControl* b) {
            switch (al) {
            case alTop:
                return a->FTop < b->FTop;
            case alBottom:
                return a->FTop + a->FHeight > b->FTop + b->FHeight;
            case alLeft:
                return a->FLeft < b->FLeft;
            case alRight:
                return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
            default:
                return false;
            }
        });
        for (auto* c : list) {
            // Once the space is used up, sizes clamp at 0 rather than going negative.
            int w = std::max(0, r.Width()), h = std::max(0, r.Height());
            switch (al) {
            case alTop:
                c->SetBounds(r.Left, r.Top, w, c->FHeight);
                r.Top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->FHeight, w, c->FHeight);
                r.Bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->FWidth, h);
                r.Left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(r.Right - c->FWidth, r.Top, c->FWidth, h);
                r.Right -= c->FWidth;
                break;
            case alClient:
                // alClient does not shrink r, so several client-aligned controls overlap in the
                // same rectangle.
                c->SetBounds(r.Left, r.Top, w, h);
                break;
            default:
                break;
            }
        }
    }
    FControlState.Exclude(csAligning);
    // ControlsAligned is called after csAligning is cleared.
    ControlsAligned();
}

TRect TWinControl::GetClientRect() {
    TRect nc;
    // With a window, the insets come from the window record. Without one they are estimated from
    // the style without the thick and dialog frames (borders only for parented controls), plus
    // NonClientMargins.
    if (auto* r = FindWindowRecord(FHandle)) {
        nc = NonClientInsets(r);
    } else {
        TCreateParams p;
        CreateParams(p);
        if (FParent || FParentWindow) nc = BorderInsets(p.Style & ~(WS_THICKFRAME | WS_DLGFRAME), p.ExStyle);
        const TRect m = NonClientMargins();
        nc.Left += m.Left, nc.Top += m.Top, nc.Right += m.Right, nc.Bottom += m.Bottom;
    }
    // For example, width 100 with 2-pixel insets on each side gives a client width of 96; too
    // small a control gives 0, never a negative size.
    return {0, 0, std::max(0, FWidth - nc.Left - nc.Right), std::max(0, FHeight - nc.Top - nc.Bottom)};
}

TPoint TWinControl::ClientOrigin() {
    TRect nc = NonClientInsets(FindWindowRecord(FHandle));
    if (FWidget) {
        // The widget maps the client corner (the non-client offset) to the screen.
        QPoint p = FWidget->mapToGlobal(QPoint(nc.Left, nc.Top));
        return {p.x(), p.y()};
    }
    // Without a widget, the origin is summed up the parent chain from the stored positions.
    TPoint p = FParent ? FParent->ClientOrigin() : TPoint();
    return {p.X + FLeft + nc.Left, p.Y + FTop + nc.Top};
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    int ow = FWidth, oh = FHeight;
    // The base class stores the new bounds; the widget and scroll bars then follow them.
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FWidget) {
        if (FWidget->isWindow()) {
            // Top-level widgets are moved by their frame to FLeft, FTop. Child widgets are offset
            // by the parent's non-client insets, as in CreateWindowHandle.
            MoveWindowFrame(FWidget, FLeft, FTop);
            FWidget->resize(FWidth, FHeight);
        } else {
            TRect nc = FParent ? NonClientInsets(FindWindowRecord(FParent->FHandle)) : TRect();
            FWidget->setGeometry(FLeft + nc.Left, FTop + nc.Top, FWidth, FHeight);
        }
        LayoutScrollBars(FindWindowRecord(FHandle));
    }
    // WM_SIZE is sent only when the size changed, with the client size packed as two words; WMSize
    // then realigns the children.
    if (FWidth != ow || FHeight != oh) {
        TRect cr = ClientRect();
        Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(Word(cr.Width()), Word(cr.Height())));
    }
}

bool TWinControl::CanAutoSize(int&, int&) {
    // No size is changed, so auto-sizing keeps the current width and height.
    return true;
}

void TWinControl::ChangeScale(int M, int D) {
    // The children are scaled with alignment disabled, so a single realignment runs at the end.
    DisableAlign();
    for (auto* c : FControls)
        c->ChangeScale(M, D);
    TControl::ChangeScale(M, D);
    EnableAlign();
}

// --- focus ---------------------------------------------------------------------------------------
bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    // A control outside any form only needs to be visible and enabled itself.
    if (!form) return FVisible && Enabled();
    // Every control from this one up to the form must be visible and enabled; a chain that ends
    // before reaching the form answers false.
    for (TWinControl* c = this; c != form; c = c->FParent) {
        if (!c) return false;
        if (!(c->FVisible && c->Enabled())) return false;
    }
    return form->FVisible && form->Enabled();
}

bool TWinControl::Focused() {
    // A control without a window is never focused.
    return FHandle && GetFocus() == FHandle;
}

void TWinControl::SetFocus() {
    // The focus goes through the form, then through a foreign parent window; otherwise the call is
    // handed to ValidParentForm.
    if (TCustomForm* f = GetParentForm(this))
        f->FocusControl(this);
    else if (FParentWindow && FHandle)
        ::SetFocus(FHandle);
    else
        ValidParentForm(this);
}

void TWinControl::SetTabStop(bool v) {
    if (FTabStop == v) return;
    FTabStop = v;
    // WS_TABSTOP in the recorded style is kept in step with FTabStop; the widget is not touched.
    if (v)
        FStyle |= WS_TABSTOP;
    else
        FStyle &= ~DWORD(WS_TABSTOP);
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const {
    // The tab order is the index in the parent's tab list, or -1 without a parent or when the
    // control is not in the list.
    if (!FParent) return -1;
    auto& l = FParent->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : int(it - l.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (!FParent) return;
    auto& l = FParent->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    if (it == l.end()) return;
    l.erase(it);
    // After the erase, a negative or too large value moves the control to the end. For example,
    // with 3 others left, -1 and 10 both give index 3.
    v = std::clamp(v < 0 ? int(l.size()) : v, 0, int(l.size()));
    l.insert(l.begin() + v, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
    // The list is built pre-order: each child is followed by its own descendants, so nested
    // controls tab in place.
    for (auto* c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = int(list.size());
    int start = int(std::find(list.begin(), list.end(), CurControl) - list.begin());
    // A control not in the list starts the search from the end when going forward, or from the
    // start when going back. For example, with n 4 going forward, start is 3 and the first control
    // tried is 0.
    if (start == n) start = GoForward ? n - 1 : 0;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[size_t(i)];
        // The current control is looked at last: it is the answer when nothing else qualifies.
        if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    // The parent check is used exactly when the tab stop check is not, so a search without tab
    // stops stays among direct children.
    if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) c->SetFocus();
}

// --- appearance ----------------------------------------------------------------------------------
void TWinControl::SetCtl3D(bool v) {
    if (FCtl3D == v) return;
    FCtl3D = v;
    // Setting Ctl3D directly stops the control following its parent.
    FParentCtl3D = false;
    Perform(CM_CTL3DCHANGED, 0, 0);
}
void TWinControl::SetParentCtl3D(bool v) {
    FParentCtl3D = v;
    // SetCtl3D has just cleared FParentCtl3D, so the flag is set again after taking the parent's
    // value.
    if (v && FParent) SetCtl3D(FParent->FCtl3D), FParentCtl3D = true;
}
void TWinControl::SetBorderWidth(TBorderWidth v) {
    if (FBorderWidth == v) return;
    FBorderWidth = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetBevelInner(TBevelCut v) {
    // Unlike SetBorderWidth, the bevel setters notify even when the value is unchanged.
    FBevelInner = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetBevelOuter(TBevelCut v) {
    FBevelOuter = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetBevelEdges(TBevelEdges v) {
    FBevelEdges = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetBevelKind(TBevelKind v) {
    FBevelKind = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetBevelWidth(TBevelWidth v) {
    FBevelWidth = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TWinControl::SetParentBackground(bool v) {
    // The flag decides, in WMEraseBkgnd, whose brush colour fills the background.
    if (v)
        FControlStyle.Include(csParentBackground);
    else
        FControlStyle.Exclude(csParentBackground);
    Invalidate();
}

// --- painting ------------------------------------------------------------------------------------
void TWinControl::Invalidate() {
    // A control without a widget has nothing to invalidate.
    if (FWidget) InvalidateWidget(FWidget);
}
void TWinControl::Update() {
    if (FWidget) UpdateWidget(FWidget); // only what is invalid, as UpdateWindow
}
void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintHandler(TMessage& Message) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    HDC own = nullptr;
    // The device context comes from WParam when given, or else from the control's own painter; one
    // made here is owned and deleted here. With neither, nothing is painted.
    if (!dc && FPainter) dc = own = CreatePainterDC(FPainter);
    if (!dc) return;
    FControlState.Include(csCustomPaint);
    // csCustomPaint is cleared, and the owned device context deleted, whether painting returns or
    // raises.
    try {
        PaintWindow(dc);
        PaintControls(dc, nullptr);
    } catch (...) {
        FControlState.Exclude(csCustomPaint);
        if (own) DeleteDC(own);
        throw;
    }
    FControlState.Exclude(csCustomPaint);
    if (own) DeleteDC(own);
}

// Only graphic children are painted here; windowed ones paint their own widgets. With First set,
// painting starts at that child and goes on to the end of the list.
void TWinControl::PaintControls(HDC DC, TControl* First) {
    QPainter* p = DCPainter(DC);
    if (!p) return;
    bool started = First == nullptr;
    for (auto* c : std::vector<TControl*>(FControls)) {
        if (!started) {
            started = c == First;
            if (!started) continue;
        }
        if (dynamic_cast<TWinControl*>(c) || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
        // Each child gets its own device context, translated to its corner and clipped to its
        // size. save and restore keep one child's painter state from reaching the next, on both
        // paths.
        p->save();
        p->translate(c->Left(), c->Top());
        p->setClipRect(0, 0, c->Width(), c->Height(), Qt::IntersectClip);
        HDC cdc = CreatePainterDC(p);
        try {
            c->Perform(WM_PAINT, WPARAM(cdc), 0);
        } catch (...) {
            DeleteDC(cdc);
            p->restore();
            throw;
        }
        DeleteDC(cdc);
        p->restore();
    }
}

// The whole window, non-client parts included, is drawn with its corner at X,Y.
void TWinControl::PaintTo(HDC DC, int X, int Y) {
    QPainter* p = DCPainter(DC);
    if (!p) return;
    p->save();
    p->translate(X, Y);
    PaintWindowWidget(this, *p, QRect(0, 0, FWidth, FHeight));
    p->restore();
}
void TWinControl::PaintTo(TCanvas* Canvas, int X, int Y) {
    PaintTo(Canvas->Handle(), X, Y);
}

// --- messages ------------------------------------------------------------------------------------
void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SETFOCUS: {
        TCustomForm* form = GetParentForm(this);
        // When the form refuses the focus, WM_SETFOCUS goes no further, so WMSetFocus and the
        // default handling never see it.
        if (form && form != this && !form->SetFocusedControl(this)) return;
        break;
    }
    case WM_KILLFOCUS:
        // WM_KILLFOCUS is dropped while the control is marked csFocusing.
        if (FControlState.Contains(csFocusing)) return;
        break;
    case WM_NCHITTEST:
        break;
    default:
        // Mouse messages other than the wheels may go to a graphic child under the pointer first;
        // wheel turns stay with the window.
        if ((Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL &&
             Message.Msg != WM_MOUSEHWHEEL)) {
            if (IsControlMouseMsg(Message)) return;
        }
        if (Message.Msg >= WM_KEYFIRST && Message.Msg <= WM_KEYLAST) {
            // Keys are swallowed while a drag is in progress.
            if (Dragging()) return;
        }
    }
    TControl::WndProc(Message);
}

TControl* TWinControl::FindCapturedGraphic(const TPoint&) {
    TControl* cap = GetCaptureControl();
    // Only a graphic child of this control holding the capture counts; a windowed control holding
    // it is left alone.
    if (cap && cap->Parent() == this && !dynamic_cast<TWinControl*>(cap)) return cap;
    return nullptr;
}

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
    TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    TControl* c = FindCapturedGraphic(p);
    // The pointer is hit-tested only when no control holds the capture at all, so under a windowed
    // capture no graphic child takes the mouse.
    if (!c && !GetCaptureControl()) c = ControlAtPos(p, false);
    // Windowed children receive their own mouse messages, not ones rerouted through here.
    if (c && dynamic_cast<TWinControl*>(c)) c = nullptr;
    // On a move onto another child, the old one hears CM_MOUSELEAVE before the new one hears
    // CM_MOUSEENTER; moving onto the window itself leaves FMouseControl null.
    if (Message.Msg == WM_MOUSEMOVE && c != FMouseControl) {
        TControl* old = FMouseControl;
        FMouseControl = c;
        if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
        if (c) c->Perform(CM_MOUSEENTER, 0, 0);
    }
    if (!c) return false;
    TMessage m = Message;
    // The coordinates are rebased to the child. For example, (40,15) over a child at (30,10)
    // becomes (10,5); the child's Result is handed back.
    m.LParam = PointToLParam(p.X - c->Left(), p.Y - c->Top());
    c->WindowProc(m);
    Message.Result = m.Result;
    return true;
}

void TWinControl::Dispatch(TMessage& Message) {
    // Each message the window handles itself goes to its handler; anything else falls through to
    // TControl::Dispatch.
    switch (Message.Msg) {
    case WM_PAINT:
        WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        WMEraseBkgnd(Message);
        return;
    case WM_NCPAINT:
        WMNCPaint(Message);
        return;
    case WM_SETFOCUS:
        WMSetFocus(Message);
        return;
    case WM_KILLFOCUS:
        WMKillFocus(Message);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WMKeyDown(Message);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WMKeyUp(Message);
        return;
    case WM_CHAR:
        WMChar(Message);
        return;
    case WM_SIZE:
        WMSize(Message);
        return;
    case WM_MOVE:
        WMMove(Message);
        return;
    case WM_COMMAND:
        WMCommand(Message);
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        WMScroll(Message);
        return;
    case WM_SETCURSOR:
        WMSetCursor(Message);
        return;
    case WM_NCHITTEST:
        WMNCHitTest(Message);
        return;
    case WM_CONTEXTMENU:
        WMContextMenu(Message);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        CNKeyDown(Message);
        return;
    case CN_CHAR:
        CNChar(Message);
        return;
    case CM_ENTER:
        CMEnter(Message);
        return;
    case CM_EXIT:
        CMExit(Message);
        return;
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        return;
    case CM_DIALOGCHAR:
        CMDialogChar(Message);
        return;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(Message);
        return;
    case CM_SHOWINGCHANGED:
        CMShowingChanged(Message);
        return;
    case CM_VISIBLECHANGED:
        CMVisibleChanged(Message);
        return;
    case CM_FONTCHANGED:
        CMFontChanged(Message);
        return;
    case CM_COLORCHANGED:
        CMColorChanged(Message);
        return;
    case CM_BIDIMODECHANGED:
        // Children that follow their parent's reading order take the new one.
        TControl::Dispatch(Message);
        NotifyControls(CM_PARENTBIDIMODECHANGED);
        // The vertical scroll bar stands on the reading order's side: left where it was, it
        // would cover the client area's edge on the other side.
        if (TWindowRecord* rec = FindWindowRecord(FHandle)) {
            LayoutScrollBars(rec);
            Invalidate();
        }
        return;
    case CM_SHOWHINTCHANGED:
        TControl::Dispatch(Message);
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case WM_SYSCOLORCHANGE:
        // The system message is turned into CM_SYSCOLORCHANGE, which the next case hands to this
        // control and all its children.
        Perform(CM_SYSCOLORCHANGE, 0, 0);
        return;
    case CM_SYSCOLORCHANGE:
    case CM_STYLECHANGED:
        // Every control hears of new system colours or a new style.
        TControl::Dispatch(Message);
        // Broadcast stops at the first child that sets a nonzero Result.
        Broadcast(Message);
        return;
    case CM_CTL3DCHANGED:
        CMCtl3DChanged(Message);
        return;
    case CM_BORDERCHANGED:
        CMBorderChanged(Message);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(Message);
        return;
    case CM_RECREATEWND:
        CMRecreateWnd(Message);
        return;
    case CM_INVALIDATE:
        CMInvalidate(Message);
        return;
    case CM_FOCUSCHANGED:
        // The focus change is handed only to the children, not to this control.
        Broadcast(Message);
        return;
    case CM_CHILDKEY:
        // A key a child did not take is offered up the parent chain.
        if (FParent) FParent->WindowProc(Message);
        return;
    case CM_CURSORCHANGED:
        // The pointer over the window shows the new cursor at once, not at its next move.
        if (FHandle && !GetCapture() && QGuiApplication::instance()) {
            TPoint p;
            GetCursorPos(&p);
            if (WindowFromPoint(p) == FHandle)
                Perform(WM_SETCURSOR, WPARAM(FHandle), MAKELPARAM(Word(HTCLIENT), Word(WM_MOUSEMOVE)));
        }
        return;
    }
    TControl::Dispatch(Message);
}

namespace {
// What a fine wheel turned short of a line, kept for its next turn over the same window.
struct TWheelRest {
    // Window whose wheel rest this is.
    HWND Window = nullptr;
    // Wheel message kind, which sets the axis.
    UINT Msg = 0;
    // The part of WHEEL_DELTA left over after whole lines were taken, with the sign of the turn.
    int Rest = 0;
};
// A single rest is shared by the whole application; turning over another window, on another axis
// or the other way starts it from 0.
TWheelRest gWheelRest;

// A wheel turn that no handler took, as the window's default handling: a window with its own
// scroll bar on that axis scrolls by lines, as the bar's arrows do (three lines a notch, a fine
// wheel's smaller steps adding up); with Ctrl or Shift held, or without such a bar, the window
// passes the turn on to its parent window.
void WheelDefault(TWinControl* Control, TMessage& Message) {
    const bool horz = Message.Msg == WM_MOUSEHWHEEL;
    const int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
    const HWND h = Control->HandleAllocated() ? Control->Handle() : nullptr;
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof(bar);
    if (h && !(LoWord(Message.WParam) & (MK_CONTROL | MK_SHIFT)) &&
        GetScrollBarInfo(h, horz ? OBJID_HSCROLL : OBJID_VSCROLL, &bar) &&
        !(bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE))) {
        UINT perNotch = 3;
        SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
        // A rest of 0 counts as not negative, so a backward turn resets a zero rest, which changes
        // nothing.
        if (gWheelRest.Window != h || gWheelRest.Msg != Message.Msg || (gWheelRest.Rest < 0) != (delta < 0))
            gWheelRest = {h, Message.Msg, 0};
        // For example, three lines a notch and delta 120 give total 360, 3 lines and rest 0. A
        // fine delta of 30 gives 90 and no line; the next 30 gives 180, one line and rest 60.
        const int total = gWheelRest.Rest + delta * int(perNotch);
        const int lines = total / int(WHEEL_DELTA);
        gWheelRest.Rest = total % int(WHEEL_DELTA);
        // Up (away from the user) and left scroll back; down and right forward.
        const bool forward = horz ? lines > 0 : lines < 0;
        const UINT msg = horz ? WM_HSCROLL : WM_VSCROLL;
        for (int i = 0; i < std::abs(lines); ++i)
            Control->Perform(msg, MAKEWPARAM(Word(forward ? SB_LINEDOWN : SB_LINEUP), 0), 0);
        // SB_ENDSCROLL follows once a batch of lines has been sent, and never when no whole line
        // was reached.
        if (lines != 0) Control->Perform(msg, MAKEWPARAM(Word(SB_ENDSCROLL), 0), 0);
        Message.Result = 0;
        return;
    }
    // Without a parent, the turn stays unhandled and Result is left as it was.
    if (TWinControl* parent = Control->Parent()) parent->DefaultHandler(Message);
}
} // namespace

void TWinControl::DefaultHandler(TMessage& Message) {
    // When the original Qt input event is handed to the widget, that is the whole default
    // handling.
    if (FHandle && DeliverInputEvent(FHandle, Message)) return;
    switch (Message.Msg) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        WheelDefault(this, Message);
        return;
    case WM_GETDLGCODE:
        Message.Result = 0;
        return;
    case WM_NCHITTEST:
        Message.Result = HTCLIENT;
        return;
    case WM_MOUSEACTIVATE:
        Message.Result = MA_ACTIVATE;
        return;
    case WM_ERASEBKGND:
        // Result 1 reports the background as erased.
        Message.Result = 1;
        return;
    case WM_CANCELMODE:
        // The capture is released only when this window holds it.
        if (FHandle && GetCapture() == FHandle) ReleaseCapture();
        return;
    case WM_CONTEXTMENU:
        if (FParent) {
            // A context menu nobody took goes up to the parent, and the parent's answer is this
            // message's answer.
            Message.Result = FParent->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
            return;
        }
        break;
    case WM_SETCURSOR:
        DefaultSetCursor(Message);
        return;
    }
    TControl::DefaultHandler(Message);
}

// The platform's default handling of WM_SETCURSOR: a child window's parent may set the cursor
// first; otherwise the window under the pointer shows its own cursor over its client area, a
// sizing cursor over a sizing border and the arrow elsewhere. A window asked for a child's sake
// sets nothing itself.
void TWinControl::DefaultSetCursor(TMessage& Message) {
    TWMSetCursor s(Message);
    Message.Result = 0;
    // Only child widgets, not top-level windows, ask the parent first; a nonzero answer from the
    // parent ends the handling.
    if (FParent && FParent->HandleAllocated() && FWidget && !FWidget->isWindow() &&
        SendMessage(FParent->Handle(), WM_SETCURSOR, Message.WParam, Message.LParam)) {
        Message.Result = 1;
        return;
    }
    // When asked for a child's sake, this window leaves the cursor alone and answers 0.
    if (s.CursorWnd() != FHandle) return;
    TCursor cursor;
    switch (s.HitTest()) {
    case HTCLIENT:
        cursor = crDefault;
        break;
    case HTLEFT:
    case HTRIGHT:
        cursor = crSizeWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        cursor = crSizeNS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        cursor = crSizeNWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        cursor = crSizeNESW;
        break;
    default:
        cursor = crArrow;
        break;
    }
    ::SetCursor(cursor);
    Message.Result = 1;
}

void TWinControl::WMPaint(TMessage& Message) {
    PaintHandler(Message);
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    if (QPainter* p = DCPainter(dc)) {
        // A control with the parent's background shows the colour of the nearest ancestor
        // that paints its own.
        TColor c = FBrush->Color();
        // Each control with csParentBackground takes its parent's colour, and the walk goes on
        // while that parent also has the flag. For example, a panel with the flag inside a form
        // uses the form's brush.
        for (TWinControl* w = this; w && w->FControlStyle.Contains(csParentBackground) && w->FParent;
             w = w->FParent)
            c = w->FParent->FBrush->Color();
        TRect cr = ClientRect();
        p->fillRect(QRect(0, 0, cr.Width(), cr.Height()), ColorToQColor(c));
    }
    // The result is 1 even without a painter, so the background always counts as erased.
    Message.Result = 1;
}

void TWinControl::WMNCPaint(TMessage& Message) {
    // WParam: the painter's device context in window coordinates.
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    // Edges are drawn here only for parented windows, and never without a device context.
    if (!dc || !(FParent || FParentWindow)) return;
    TRect r{0, 0, FWidth, FHeight};
    if (FExStyle & WS_EX_CLIENTEDGE) {
        // BF_ADJUST shrinks r past the edge, so the border and the scroll bar corner below sit
        // inside it.
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    } else if (FExStyle & WS_EX_STATICEDGE) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }
    if (FStyle & WS_BORDER) {
        if (QPainter* p = DCPainter(dc)) {
            p->setPen(ColorToQColor(clWindowFrame));
            p->setBrush(Qt::NoBrush);
            // The outline is drawn one pixel smaller, because QPainter draws a one-pixel outline
            // one pixel past the given width and height.
            p->drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
        }
        InflateRect(r, -1, -1);
    }
    // The square where both scroll bars meet belongs to neither bar: it takes the face colour.
    TWindowRecord* rec = FindWindowRecord(FHandle);
    if (rec && rec->Bars[SB_HORZ].Visible && rec->Bars[SB_VERT].Visible) {
        if (QPainter* p = DCPainter(dc)) {
            const int e = ScrollBarExtent();
            // The corner is on the left when the bars sit on the left: a right-to-left layout or
            // WS_EX_LEFTSCROLLBAR.
            const bool left = UseRightToLeftScrollBar() || (FExStyle & WS_EX_LEFTSCROLLBAR);
            const int x = left ? r.Left : r.Right - e;
            p->fillRect(x, r.Bottom - e, e, e, ColorToQColor(clBtnFace));
        }
    }
}

void TWinControl::WMSetFocus(TMessage& Message) {
    DefaultHandler(Message);
}
void TWinControl::WMKillFocus(TMessage& Message) {
    DefaultHandler(Message);
}

bool TWinControl::DoKeyDown(TMessage& Message) {
    TWMKey k(Message);
    TShiftState shift = KeyDataToShiftState(k.KeyData());
    TCustomForm* form = GetParentForm(this);
    // A form with KeyPreview sees the key first, and true from it consumes the key.
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(Message)) return true;
    Word key = k.CharCode();
    if (!FControlStyle.Contains(csNoStdEvents)) {
        // The handler may change the key; the new code is written back into the message for later
        // handling, and 0 consumes it. csNoStdEvents skips these events.
        KeyDown(key, shift);
        k.SetCharCode(key);
        if (key == 0) return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
    TWMKey k(Message);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(Message)) return true;
    if (!FControlStyle.Contains(csNoStdEvents)) {
        // The character code is taken as one UTF-16 unit; a handler setting it to 0 consumes the
        // character.
        Char ch(char16_t(k.CharCode()));
        KeyPress(ch);
        k.SetCharCode(ch.unicode());
        if (ch == Char(0)) return true;
    }
    return false;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
    TWMKey k(Message);
    TShiftState shift = KeyDataToShiftState(k.KeyData());
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(Message)) return true;
    Word key = k.CharCode();
    if (!FControlStyle.Contains(csNoStdEvents)) {
        KeyUp(key, shift);
        k.SetCharCode(key);
        if (key == 0) return true;
    }
    return false;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyPress(Char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}
void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::WMKeyDown(TMessage& Message) {
    // The default handling runs only when no event consumed the key.
    if (!DoKeyDown(Message)) DefaultHandler(Message);
}
void TWinControl::WMKeyUp(TMessage& Message) {
    if (!DoKeyUp(Message)) DefaultHandler(Message);
}
void TWinControl::WMChar(TMessage& Message) {
    if (!DoKeyPress(Message)) DefaultHandler(Message);
}

// Offered before WM_KEYDOWN is dispatched: dialog keys go to the form unless the control
// wants them. Result 1 consumes the key.
void TWinControl::CNKeyDown(TMessage& Message) {
    TWMKey k(Message);
    // Result starts at 1 (consumed) and is cleared at the end only when nobody took the key.
    Message.Result = 1;
    // Short cuts of the pop-up menus up the parent chain, then of the form.
    for (TControl* c = this; c; c = c->Parent())
        if (c->FPopupMenu && c->FPopupMenu->IsShortCut(Message)) return;
    if (TCustomForm* f = GetParentForm(this); f && f->IsShortCut(Message)) return;
    // CM_CHILDKEY climbs the parent chain through Dispatch, so any ancestor may take the key.
    if (Perform(CM_CHILDKEY, k.CharCode(), LPARAM(this)) != 0) return;
    UINT mask = 0;
    switch (k.CharCode()) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
        mask = DLGC_WANTALLKEYS;
        break;
    }
    // A dialog key goes to the form only when the control wants it neither through
    // CM_WANTSPECIALKEY nor through WM_GETDLGCODE. For example, Tab without DLGC_WANTTAB reaches
    // the form as CM_DIALOGKEY; keys outside this list are never offered here.
    if (mask && Perform(CM_WANTSPECIALKEY, k.CharCode(), k.KeyData()) == 0 &&
        (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
        if (TCustomForm* f = GetParentForm(this);
            f && f->Perform(CM_DIALOGKEY, k.CharCode(), k.KeyData()) != 0)
            return;
    }
    Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
    Message.Result = 0;
    // Characters pass unless the control asked for none of them.
    if ((Perform(WM_GETDLGCODE, 0, 0) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) == 0) {
        if (TCustomForm* f = GetParentForm(this);
            f && f->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
            Message.Result = 1;
    }
}

void TWinControl::CMEnter(TMessage&) {
    DoEnter();
}
void TWinControl::CMExit(TMessage&) {
    DoExit();
}

void TWinControl::CMDialogKey(TMessage& Message) {
    // Dialog keys and characters go to the children until one of them sets a Result.
    Broadcast(Message);
}
void TWinControl::CMDialogChar(TMessage& Message) {
    Broadcast(Message);
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
    // A disabled child is dropped from its form's focus; a control without a parent is not.
    if (!Enabled() && FParent) {
        if (auto* f = GetParentForm(this)) f->DefocusControl(this, false);
    }
    if (FWidget) FWidget->setEnabled(Enabled());
    TControl::CMEnabledChanged(Message);
}

void TWinControl::CMShowingChanged(TMessage&) {
    // The widget is shown or hidden to match FShowing; with no widget, nothing changes.
    if (FWidget) FWidget->setVisible(FShowing);
}

void TWinControl::CMVisibleChanged(TMessage& Message) {
    // A hidden control is dropped from its form's focus, unless it is the form itself.
    if (!FVisible) {
        if (auto* f = GetParentForm(this); f && f != this) f->DefocusControl(this, false);
    }
    UpdateControlState();
    TControl::CMVisibleChanged(Message);
}

void TWinControl::CMFontChanged(TMessage& Message) {
    // Only native widgets take the Qt font. Children hear CM_PARENTFONTCHANGED before this
    // control's own base handling runs.
    if (FWidget && !dynamic_cast<TQtWindow*>(FWidget)) FWidget->setFont(FFont->ToQFont());
    TMessage m{CM_PARENTFONTCHANGED, 0, 0, 0};
    for (auto* c : std::vector<TControl*>(FControls))
        c->WindowProc(m);
    TControl::CMFontChanged(Message);
}

void TWinControl::CMColorChanged(TMessage& Message) {
    // The brush follows the colour before the children are told, so children that take the
    // parent's background read the new colour.
    FBrush->SetColor(FColor);
    NotifyControls(CM_PARENTCOLORCHANGED);
    TControl::CMColorChanged(Message);
}

void TWinControl::CMCtl3DChanged(TMessage&) {
    // A Ctl3D change needs a new window; with no window, there is nothing to do.
    if (FHandle) RecreateWnd();
}
void TWinControl::CMBorderChanged(TMessage&) {
    if (FHandle) {
        TCreateParams p;
        CreateParams(p);
        // The scroll bar bits stay as they are now, and the rest of the style comes fresh from
        // CreateParams.
        FStyle = (FStyle & (WS_HSCROLL | WS_VSCROLL)) | (p.Style & ~DWORD(WS_HSCROLL | WS_VSCROLL));
        FExStyle = p.ExStyle;
        LayoutScrollBars(FindWindowRecord(FHandle));
    }
    Realign();
    Invalidate();
}
void TWinControl::CMTextChanged(TMessage&) {
    // Only top-level widgets show the text as their title.
    if (FWidget && FWidget->isWindow()) FWidget->setWindowTitle(FText);
}
void TWinControl::CMRecreateWnd(TMessage&) {
    RecreateWnd();
}
void TWinControl::CMInvalidate(TMessage&) {
    Invalidate();
}

void TWinControl::WMSize(TMessage& Message) {
    // The children are realigned to the new client size before the default handling runs.
    Realign();
    DefaultHandler(Message);
}
void TWinControl::WMMove(TMessage& Message) {
    DefaultHandler(Message);
}

// Notifications from child windows come back to the child as CN_xxx.
void TWinControl::WMCommand(TMessage& Message) {
    TWMCommand c(Message);
    // A notification goes to the child whose window sent it, as CN_COMMAND; the check against this
    // control keeps it from looping back to itself.
    if (TWinControl* child = FindControl(c.Ctl()); child && child != this) {
        Message.Result = child->Perform(CN_COMMAND, Message.WParam, Message.LParam);
        return;
    }
    DefaultHandler(Message);
}
void TWinControl::WMScroll(TMessage& Message) {
    TWMScroll s(Message);
    if (TWinControl* child = FindControl(s.ScrollBar()); child && child != this) {
        // Scroll messages from a child's bar go back to that child as CN_BASE plus the message.
        Message.Result = child->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    DefaultHandler(Message);
}

void TWinControl::WMSetCursor(TMessage& Message) {
    TWMSetCursor s(Message);
    // Only the control's own client area is handled here. The screen cursor wins; at crDefault, a
    // graphic child's cursor or else the control's own is used; a final crDefault falls to the
    // default handling.
    if (s.CursorWnd() == FHandle && s.HitTest() == HTCLIENT) {
        TCursor cur = Screen ? Screen->Cursor() : crDefault;
        if (cur == crDefault) {
            TPoint p;
            GetCursorPos(&p);
            TControl* c = ControlAtPos(ScreenToClient(p), false);
            cur = c && c->Cursor() != crDefault ? c->Cursor() : FCursor;
        }
        if (cur != crDefault) {
            ::SetCursor(cur);
            Message.Result = 1;
            return;
        }
    }
    DefaultHandler(Message);
}

void TWinControl::WMNCHitTest(TMessage& Message) {
    DefaultHandler(Message);
}

void TWinControl::WMContextMenu(TMessage& Message) {
    TControl::WMContextMenu(Message);
}

// ---------------------------------------------------------------------------------------------
// TControlCanvas, TCustomControl, TGraphicControl
TControlCanvas::~TControlCanvas() = default;

void TControlCanvas::CreateHandle() {
    // Outside painting a control canvas measures on the screen context.
    SetHandle(ScreenDC());
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
    FCanvas = std::make_unique<TControlCanvas>();
    // The canvas is bound to this control.
    FCanvas->SetControl(this);
}
TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(HDC DC) {
    // The device context is attached only while Paint runs and is detached on both paths, so the
    // canvas never keeps one that PaintHandler may delete. Font and brush are copied from the
    // control for each paint.
    FCanvas->Lock();
    try {
        FCanvas->SetHandle(DC);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(FColor);
        FControlState.Include(csCustomPaint);
        Paint();
        FControlState.Exclude(csCustomPaint);
        FCanvas->SetHandle(nullptr);
    } catch (...) {
        FControlState.Exclude(csCustomPaint);
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->Unlock();
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

void TGraphicControl::Dispatch(TMessage& Message) {
    // Only WM_PAINT is handled here; every other message goes to TControl.
    if (Message.Msg == WM_PAINT) {
        WMPaint(Message);
        return;
    }
    TControl::Dispatch(Message);
}

void TGraphicControl::WMPaint(TMessage& Message) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    // Graphic controls paint only into a device context given by the parent, as PaintControls
    // does; without one, nothing is painted.
    if (!dc) return;
    FCanvas->Lock();
    try {
        FCanvas->SetHandle(dc);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(FColor);
        Paint();
        FCanvas->SetHandle(nullptr);
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->Unlock();
}
