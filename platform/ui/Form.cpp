// TCustomForm: window styles, showing and placement, activation and focus, modal loop, closing.

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

// ---------------------------------------------------------------------------------------------
void TControlScrollBar::Assign(TPersistent* Source) {
    // The settings are copied directly, and the position goes through SetPosition. That clamps it
    // to this control's client extent and scrolls its children.
    if (auto* s = dynamic_cast<TControlScrollBar*>(Source)) {
        FRange = s->FRange, FIncrement = s->FIncrement, FMargin = s->FMargin, FVisible = s->FVisible;
        FTracking = s->FTracking;
        SetPosition(s->FPosition);
        return;
    }
    TPersistent::Assign(Source);
}
// UpdateScrollBars is re-run on every call, even when the value is unchanged.
void TControlScrollBar::SetVisible(bool v) {
    FVisible = v;
    FControl->UpdateScrollBars();
}
bool TControlScrollBar::IsScrollBarVisible() const {
    if (!FVisible) return false;
    // This compares the range with the control's whole width or height, not its client rect: a
    // range of 500 against a height of 400 is visible.
    int client = FKind == sbHorizontal ? FControl->FWidth : FControl->FHeight;
    return FRange > client;
}
void TControlScrollBar::SetPosition(int v) {
    TRect cr = FControl->ClientRect();
    int extent = FKind == sbHorizontal ? cr.Width() : cr.Height();
    // Example: range 500 with a client height of 300 allows positions 0..200; a range below the
    // extent allows only 0.
    v = std::clamp(v, 0, std::max(0, FRange - extent));
    if (v == FPosition) return;
    // The delta is old minus new, so moving the position from 0 to 200 moves the children by -200,
    // up or left.
    int delta = FPosition - v;
    FPosition = v;
    if (FKind == sbHorizontal)
        FControl->ScrollBy(delta, 0);
    else
        FControl->ScrollBy(0, delta);
    // Without a window only the field changes; the thumb follows when the window's bars are next
    // set by UpdateScrollBars.
    if (FControl->HandleAllocated())
        SetScrollPos(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, v, TRUE);
}
void TControlScrollBar::ScrollMessage(int Code, int Pos) {
    TRect cr = FControl->ClientRect();
    int page = FKind == sbHorizontal ? cr.Width() : cr.Height();
    // A page is the client extent. SB_BOTTOM passes the full range, and SetPosition clamps it to
    // range minus extent. Codes not listed, such as SB_ENDSCROLL, do nothing.
    switch (Code) {
    case SB_LINEUP:
        SetPosition(FPosition - FIncrement);
        break;
    case SB_LINEDOWN:
        SetPosition(FPosition + FIncrement);
        break;
    case SB_PAGEUP:
        SetPosition(FPosition - page);
        break;
    case SB_PAGEDOWN:
        SetPosition(FPosition + page);
        break;
    case SB_THUMBPOSITION:
        SetPosition(Pos);
        break;
    case SB_THUMBTRACK:
        if (FTracking) SetPosition(Pos);
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        SetPosition(FRange);
        break;
    }
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {
    FHorzScrollBar = std::make_unique<TControlScrollBar>(this, sbHorizontal);
    FVertScrollBar = std::make_unique<TControlScrollBar>(this, sbVertical);
}
TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool v) {
    FAutoScroll = v;
    UpdateScrollBars();
}

void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY) {
    // Children are moved over a copy of the child list. The raised FUpdatingScrollBars keeps their
    // SetBounds from recomputing the ranges mid-scroll.
    if (!DeltaX && !DeltaY) return;
    DisableAlign();
    ++FUpdatingScrollBars;
    for (auto* c : std::vector<TControl*>(FControls))
        c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
    --FUpdatingScrollBars;
    FAlignPending = false;
    // Alignment is blocked during the moves; the pending flag is cleared and the level lowered by
    // hand, so an alignment requested by the moves is dropped instead of run.
    --FAlignLevel;
    Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
    if (!AControl || !ContainsControl(AControl) || AControl == this) return;
    // The control's rectangle is taken in this control's client coordinates, which already include
    // the scrolling.
    TPoint tl = AControl->ClientToParent({0, 0}, this);
    TRect r = Bounds(tl.X, tl.Y, AControl->Width(), AControl->Height());
    TRect cr = ClientRect();
    if (FHorzScrollBar->IsScrollBarVisible()) {
        if (r.Left < 0)
            FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + r.Left - FHorzScrollBar->Margin());
        else if (r.Right > cr.Right)
            FHorzScrollBar->SetPosition(FHorzScrollBar->Position() +
                                        std::min(r.Left, r.Right - cr.Right + FHorzScrollBar->Margin()));
    }
    if (FVertScrollBar->IsScrollBarVisible()) {
        if (r.Top < 0)
            FVertScrollBar->SetPosition(FVertScrollBar->Position() + r.Top - FVertScrollBar->Margin());
        else if (r.Bottom > cr.Bottom)
            FVertScrollBar->SetPosition(FVertScrollBar->Position() +
                                        std::min(r.Top, r.Bottom - cr.Bottom + FVertScrollBar->Margin()));
    }
}

void TScrollingWinControl::UpdateScrollBars() {
    // The guard is needed because ScrollBy below moves children, and their bounds changes lead
    // back here.
    if (FUpdatingScrollBars) return;
    ++FUpdatingScrollBars;
    if (FAutoScroll) {
        // The children's extent (in unscrolled coordinates) is the range.
        int right = 0, bottom = 0;
        for (auto* c : FControls) {
            // alClient children fill the client area and do not add to the range; hidden children
            // are skipped too.
            if (!c->Visible() || c->Align() == alClient) continue;
            if (c->Align() != alTop && c->Align() != alBottom)
                right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
            if (c->Align() != alLeft && c->Align() != alRight)
                bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
        }
        FHorzScrollBar->FRange = right;
        FVertScrollBar->FRange = bottom;
    }
    if (FHandle) {
        for (TControlScrollBar* b : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
            int bar = b->FKind == sbHorizontal ? SB_HORZ : SB_VERT;
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            bool show = b->FVisible && (FAutoScroll || b->FRange > 0) && b->IsScrollBarVisible();
            TRect cr = ClientRect();
            int page = b->FKind == sbHorizontal ? cr.Width() : cr.Height();
            // nMax is inclusive, hence range minus 1; a hidden bar gets zeros throughout.
            si.nMax = show ? b->FRange - 1 : 0;
            si.nPage = show ? UINT(std::max(0, page)) : 0;
            si.nPos = show ? b->FPosition : 0;
            SetScrollInfo(FHandle, bar, &si, TRUE);
            // A bar hidden while scrolled returns to position 0, and the children are moved back
            // by the old position.
            if (!show && b->FPosition) {
                int p = b->FPosition;
                b->FPosition = 0;
                if (bar == SB_HORZ)
                    ScrollBy(p, 0);
                else
                    ScrollBy(0, p);
            }
        }
    }
    --FUpdatingScrollBars;
}

void TScrollingWinControl::CreateWnd() {
    TWinControl::CreateWnd();
    // Pushes the ranges to the new window, which did not exist when they were last computed.
    UpdateScrollBars();
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    TWinControl::AlignControls(AControl, Rect);
    UpdateScrollBars();
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL: {
        TWMScroll s(Message);
        // Only messages from the control's own window bars are handled here; messages from scroll
        // bar controls go on to TWinControl.
        if (s.ScrollBar() == nullptr) {
            TControlScrollBar* b = Message.Msg == WM_HSCROLL ? FHorzScrollBar.get() : FVertScrollBar.get();
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(FHandle, Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si);
            // For thumb codes the position is the track position read back from the window bar,
            // not the one carried in the message.
            b->ScrollMessage(s.ScrollCode(),
                             s.ScrollCode() == SB_THUMBTRACK || s.ScrollCode() == SB_THUMBPOSITION
                                 ? si.nTrackPos
                                 : s.Pos());
            return;
        }
        break;
    }
    case WM_SIZE:
        // The base runs first so ClientRect already has the new size when the bars' pages are
        // computed.
        TWinControl::Dispatch(Message);
        UpdateScrollBars();
        return;
    }
    TWinControl::Dispatch(Message);
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 185, 41);
}
void TScrollBox::SetBorderStyle(TBorderStyle v) {
    if (FBorderStyle == v) return;
    FBorderStyle = v;
    // The border is only recorded here; CreateParams turns bsSingle into WS_EX_CLIENTEDGE when
    // styles are rebuilt.
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TScrollBox::CreateParams(TCreateParams& Params) {
    TScrollingWinControl::CreateParams(Params);
    if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---------------------------------------------------------------------------------------------
TCustomForm::TCustomForm(TComponent* AOwner) : TCustomForm(AOwner, 0) {}

// A form starts hidden with its own colour and font. It stays in fsCreating until
// AfterConstruction and registers with Screen at once.
TCustomForm::TCustomForm(TComponent* AOwner, int) : TScrollingWinControl(AOwner) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    FVisible = false;
    FParentColor = false;
    FParentFont = false;
    FColor = clBtnFace;
    FBrush->SetColor(FColor);
    FFormState.Include(fsCreating);
    FLeft = 0, FTop = 0, FWidth = 320, FHeight = 240;
    if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    if (Screen) Screen->RemoveForm(this);
    // A form that is the main form unsets itself, so the application does not keep a pointer to
    // it.
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TCustomForm::AfterConstruction() {
    TScrollingWinControl::AfterConstruction();
    // fsCreating is cleared before OnCreate, so the handler sees a form that is no longer being
    // created.
    FFormState.Exclude(fsCreating);
    DoCreate();
}

void TCustomForm::BeforeDestruction() {
    // OnDestroy fires from here only when destruction is not already marked csDestroying.
    if (!ComponentState().Contains(csDestroying)) DoDestroy();
    if (Screen) Screen->RemoveForm(this);
    TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
    if (OnDestroy) OnDestroy(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (FBorderStyle == v) return;
    FBorderStyle = v;
    UpdateWindowFlags();
}
void TCustomForm::SetBorderIcons(TBorderIcons v) {
    FBorderIcons = v;
    UpdateWindowFlags();
}
void TCustomForm::SetFormStyle(TFormStyle v) {
    FFormStyle = v;
    UpdateWindowFlags();
}
void TCustomForm::SetWindowState(TWindowState v) {
    FWindowState = v;
    // The state is always stored; a form not shown yet gets it applied by CMShowingChanged when it
    // shows.
    if (!FWidget || !FShowing) return;
    if (v == wsMaximized)
        FWidget->showMaximized();
    else if (v == wsMinimized)
        FWidget->showMinimized();
    else
        FWidget->showNormal();
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TScrollingWinControl::CreateParams(Params);
    // A form is always top-level: never a child window or tab stop, and it has no parent window.
    Params.Style &= ~DWORD(WS_CHILD | WS_TABSTOP);
    Params.Style |= WS_CLIPCHILDREN;
    Params.WndParent = nullptr;
    // A drop-down ignores border style and icons: popup, tool window, topmost, and never
    // activated.
    if (FDropDown) {
        Params.Style |= WS_POPUP;
        Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        return;
    }
    switch (FBorderStyle) {
    case bsNone:
        Params.Style |= WS_POPUP;
        break;
    case bsSingle:
    case bsToolWindow:
        Params.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        Params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        Params.Style |= WS_POPUP | WS_CAPTION;
        Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
    if (FBorderIcons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
    if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
    if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
}

namespace {
// The Qt counterpart of CreateParams. Buttons need the system menu icon; minimize is left out for
// dialog and tool styles, and maximize is kept only for bsSizeable. CustomizeWindowHint makes only
// the requested buttons show.
Qt::WindowFlags FlagsOf(TCustomForm* f) {
    Qt::WindowFlags fl;
    // Drop-downs are override-redirect windows: placed exactly, never activated.
    if (f->DropDown()) return Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    switch (f->BorderStyle()) {
    case bsNone:
        fl = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        fl = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        fl = Qt::Tool;
        break;
    default:
        fl = Qt::Window;
        break;
    }
    if (f->BorderStyle() != bsNone) {
        fl |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        TBorderIcons bi = f->BorderIcons();
        if (bi.Contains(biSystemMenu)) {
            fl |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            bool canMin = bi.Contains(biMinimize) && f->BorderStyle() != bsDialog &&
                          f->BorderStyle() != bsToolWindow && f->BorderStyle() != bsSizeToolWin;
            if (canMin) fl |= Qt::WindowMinimizeButtonHint;
            if (bi.Contains(biMaximize) && (f->BorderStyle() == bsSizeable))
                fl |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (f->FormStyle() == fsStayOnTop) fl |= Qt::WindowStaysOnTopHint;
    return fl;
}
} // namespace

QWidget* TCustomForm::CreateWidget(const TCreateParams&, QWidget*) {
    QWidget* parent = nullptr;
    // A drop-down is parented to the currently active other form; other forms get no parent
    // widget.
    if (FDropDown && Screen && Screen->ActiveCustomForm() && Screen->ActiveCustomForm() != this)
        parent = Screen->ActiveCustomForm()->Widget();
    auto* w = new TQtWindow(this, parent, FlagsOf(this));
    // The form widget itself never takes the keyboard focus; SetWindowFocus hands it to a control
    // or the form's handle.
    w->setFocusPolicy(Qt::NoFocus);
    if (FDropDown) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    return w;
}

void TCustomForm::InitWidget() {
    FWidget->setWindowTitle(FText);
    UpdateMenuBar();
    FWidget->resize(FWidth, FHeight);
    // Single, dialog and tool-window borders pin the size; bsSizeToolWin stays resizable.
    bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    if (fixed) FWidget->setFixedSize(FWidth, FHeight);
    // The widget is moved now only for placed or designed positions; otherwise PlaceWindow decides
    // at the first show.
    if (FPlaced || FPosition == poDesigned) FWidget->move(FLeft, FTop);
}

void TCustomForm::UpdateWindowFlags() {
    if (!FWidget) return;
    bool vis = FWidget->isVisible();
    // setWindowFlags hides a visible widget, hence the visibility saved above and the show() at
    // the end.
    FWidget->setWindowFlags(FlagsOf(this));
    TCreateParams p;
    CreateParams(p);
    SetWindowStyles(p.Style, p.ExStyle);
    bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    if (fixed)
        FWidget->setFixedSize(FWidth, FHeight);
    else {
        FWidget->setMinimumSize(0, 0);
        FWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (vis) FWidget->show();
}

// --- showing ---------------------------------------------------------------------------------------
void TCustomForm::Show() {
    SetVisible(true);
    if (FWidget) {
        FWidget->raise();
        // Raising and activating come after SetVisible has shown the widget; drop-downs are raised
        // but never activated.
        if (!FDropDown) FWidget->activateWindow();
    }
}
void TCustomForm::Hide() {
    SetVisible(false);
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::PlaceWindow() {
    // This runs once per form, at its first show.
    if (FPlaced) return;
    FPlaced = true;
    TRect work = Screen ? Screen->WorkAreaRect() : TRect(0, 0, 1024, 768);
    // Example: a work area of 0,0,1920,1040 and an 800x600 form give left 560 and top 220.
    auto center = [&](const TRect& area) {
        SetBounds(area.Left + (area.Width() - FWidth) / 2, area.Top + (area.Height() - FHeight) / 2, FWidth,
                  FHeight);
    };
    switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
        if (Screen) {
            // The monitor is the one under the form's current top-left corner; without a monitor
            // the screen's work area is used.
            TMonitor* m = Screen->MonitorFromPoint(TPoint(FLeft, FTop));
            center(m ? m->WorkareaRect() : work);
        } else {
            center(work);
        }
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        TCustomForm* f = nullptr;
        if (FPosition == poOwnerFormCenter) f = dynamic_cast<TCustomForm*>(Owner());
        if (!f && Application) f = Application->MainForm();
        if (f && f != this && f->Visible())
            center(f->BoundsRect());
        else
            center(work);
        break;
    }
    default:
        break;
    }
    // Keep a placed window on the work area.
    if (FPosition != poDesigned && FPosition != poDefault && FPosition != poDefaultPosOnly) {
        // The max is applied last, so a form wider or taller than the work area is pinned to its
        // left or top edge.
        int l = std::max(work.Left, std::min(FLeft, work.Right - FWidth));
        int t = std::max(work.Top, std::min(FTop, work.Bottom - FHeight));
        SetBounds(l, t, FWidth, FHeight);
    }
    if (FWidget) FWidget->move(FLeft, FTop);
}

void TCustomForm::CMShowingChanged(TMessage&) {
    if (!FWidget) return;
    if (FShowing) {
        // Placement comes before OnShow, and OnShow before the widget is shown. fsShowing is set
        // only while the handler runs, and is cleared even when it throws.
        PlaceWindow();
        FFormState.Include(fsShowing);
        try {
            DoShow();
        } catch (...) {
            FFormState.Exclude(fsShowing);
            throw;
        }
        FFormState.Exclude(fsShowing);
        // An OnShow handler that hid the form or destroyed its widget stops the show here.
        if (!FShowing || !FWidget) return;
        if (FWindowState == wsMaximized)
            FWidget->showMaximized();
        else if (FWindowState == wsMinimized)
            FWidget->showMinimized();
        else
            FWidget->show();
        FFormState.Include(fsVisible);
        if (!FDropDown) {
            FWidget->raise();
            FWidget->activateWindow();
        }
    } else {
        FFormState.Exclude(fsVisible);
        FWidget->hide();
        DoHide();
    }
}

// --- activation and focus ------------------------------------------------------------------------
void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WMActivate(TMessage& Message) {
    bool active = LoWord(Message.WParam) != WA_INACTIVE;
    // A repeated activation message for the same state does nothing.
    if (active == FActive) return;
    FActive = active;
    if (active) {
        // A form activated without an active control takes the first control in tab order.
        if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
        SetWindowFocus();
        if (Screen) {
            Screen->FActiveCustomForm = this;
            auto& v = Screen->FForms;
            // The activated form moves to the front of Screen's form list before
            // OnActiveFormChange and OnActivate run.
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            v.insert(v.begin(), this);
            if (Screen->OnActiveFormChange) Screen->OnActiveFormChange(Screen);
        }
        Activate();
    } else {
        Deactivate();
    }
}

void TCustomForm::SetWindowFocus() {
    if (!FWidget) return;
    // The focus goes to the active control when it can take it, otherwise to the form's own
    // window.
    HWND h = FActiveControl && FActiveControl->CanFocus() ? FActiveControl->Handle() : Handle();
    ::SetFocus(h);
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (FActiveControl == Control) return;
    // A non-null control must be another control on this form that can take the focus, or the form
    // must be loading; null clears the active control.
    if (Control && !(Control != this && GetParentForm(Control) == this &&
                     (ComponentState().Contains(csLoading) || Control->CanFocus())))
        throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
    FActiveControl = Control;
    // While loading or inactive, the control is only stored; activation gives it the focus later.
    if (!ComponentState().Contains(csLoading) && FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
    bool wasActive = FActive;
    SetActiveControl(Control);
    // The control already was the active one: give it the focus again, unless a window inside
    // it has the focus (a grid's editor, which keeps its grid the active control).
    if (wasActive && Control && Control->HandleAllocated() && !Control->Focused() &&
        !IsChild(Control->Handle(), GetFocus()))
        SetWindowFocus();
    // On an inactive form SetFocus activates the window and focuses the control just set.
    if (!wasActive) SetFocus();
}

bool TCustomForm::CanFocus() {
    return FVisible && Enabled();
}

void TCustomForm::SetFocus() {
    if (!FActive) {
        if (!(FVisible && Enabled()))
            throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
        if (FWidget) FWidget->activateWindow();
        SetWindowFocus();
    }
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
    // When a removed control holds the focused control, the focused chain drops back to the
    // removed control's parent.
    if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl))
        FFocusedControl = Control->Parent();
    if (FActiveControl && Control->ContainsControl(FActiveControl)) {
        FActiveControl = nullptr;
        if (Screen && Screen->FActiveControl && Control->ContainsControl(Screen->FActiveControl))
            Screen->FActiveControl = nullptr;
    }
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
    // FFocusCount counts calls. send returns false once a nested call began during a message, and
    // this call then stops sending and returns false.
    int count = ++FFocusCount;
    auto send = [&](TWinControl* c, UINT msg) {
        c->Perform(msg, 0, 0);
        return FFocusCount == count;
    };
    if (Control != this) FActiveControl = Control;
    if (Screen) {
        Screen->FActiveControl = Control;
        Screen->FActiveCustomForm = this;
        if (Screen->OnActiveControlChange) Screen->OnActiveControlChange(Screen);
    }
    if (Control->ControlState().Contains(csFocusing)) {
        // The control is taking the focus further up the stack, and a loop run by a handler of
        // that change (a box asked in an OnExit) gave it the focus once more: the focus did not
        // move elsewhere, so the change up the stack goes on and sends the rest of its exits and
        // enters.
        --FFocusCount;
        return false;
    }
    Control->FControlState.Include(csFocusing);
    struct Restore {
        TWinControl* c;
        ~Restore() { c->FControlState.Exclude(csFocusing); }
    } restore{Control};
    // The old form is detached from FFocusedForm before it is deactivated, so a nested call sees
    // no focused form.
    if (Screen && Screen->FFocusedForm != this) {
        if (TCustomForm* old = Screen->FFocusedForm) {
            Screen->FFocusedForm = nullptr;
            if (!send(old, CM_DEACTIVATE)) return false;
        }
        Screen->FFocusedForm = this;
        if (!send(this, CM_ACTIVATE)) return false;
    }
    if (!FFocusedControl) FFocusedControl = this;
    if (FFocusedControl != Control) {
        // Exits run from the old focused control up to the first ancestor that contains the new
        // one; FFocusedControl moves up before each CM_EXIT is sent.
        while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
            TWinControl* c = FFocusedControl;
            FFocusedControl = FFocusedControl->Parent();
            if (!send(c, CM_EXIT)) return false;
        }
        // Enters run top-down, each time to the child of FFocusedControl on the path to Control.
        // Example: going from A>B>C to A>D exits C, then B, then enters D.
        while (FFocusedControl != Control) {
            TWinControl* t = Control;
            while (t->Parent() != FFocusedControl)
                t = t->Parent();
            FFocusedControl = t;
            if (!send(t, CM_ENTER)) return false;
        }
        for (TWinControl* p = Control->Parent(); p; p = p->Parent())
            if (auto* s = dynamic_cast<TScrollingWinControl*>(p)) s->ScrollInView(Control);
        Perform(CM_FOCUSCHANGED, 0, LPARAM(Control));
    }
    return true;
}

void TCustomForm::CMActivate(TMessage&) {}
void TCustomForm::CMDeactivate(TMessage&) {}

// Dialog keys: Tab moves through the tab order, Enter/Esc reach the default/cancel buttons.
void TCustomForm::CMDialogKey(TMessage& Message) {
    TWMKey k(Message);
    TShiftState s = KeyDataToShiftState(k.KeyData());
    // Alt and Ctrl combinations go to the base handler untouched.
    if (!s.Contains(ssAlt) && !s.Contains(ssCtrl)) {
        switch (k.CharCode()) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // Focus moved by the keyboard shows its focus rectangle from now on, as on the
            // platform once the keyboard was used in a window.
            if (FWidget) FWidget->setAttribute(Qt::WA_KeyboardFocusChange);
            break;
        }
        switch (k.CharCode()) {
        case VK_TAB:
            if (FActiveControl || true) {
                // Tab starts from the active control; Shift reverses the direction.
                SelectNext(FActiveControl, !s.Contains(ssShift), true);
                Message.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // Arrows move only among the active control's siblings, with no tab-stop check.
            // Without an active control or a parent, the arrow is not marked handled and does not
            // reach the base either.
            if (FActiveControl && FActiveControl->Parent()) {
                bool fwd = k.CharCode() == VK_RIGHT || k.CharCode() == VK_DOWN;
                FActiveControl->Parent()->SelectNext(FActiveControl, fwd, false);
                // As the platform's dialog manager does: an arrow that lands on a radio button
                // chooses it, so a group's choice can be made without the mouse.
                if (auto* r = dynamic_cast<TRadioButton*>(FActiveControl); r && r->Focused() && !r->Checked())
                    r->Perform(CN_COMMAND, MAKEWPARAM(0, BN_CLICKED), LPARAM(r->Handle()));
                Message.Result = 1;
            }
            return;
        }
    }
    TScrollingWinControl::CMDialogKey(Message);
}

// --- modal and closing ---------------------------------------------------------------------------
void TCustomForm::SetModalResult(TModalResult v) {
    FModalResult = v;
    // While modal, a result ends the loop run, and ShowModal then runs CloseModal. Outside a modal
    // loop the value is only stored.
    if (v != mrNone && FModalLoop) {
        // What comes from now on was typed for after the form (or for the form again, when its
        // close query keeps it): the input waits until the loop runs again.
        HoldInput();
        ReleaseInputLater();
        FModalLoop->quit();
    }
}

int TCustomForm::ShowModal() {
    // It throws for a visible, disabled or already modal form.
    if (FVisible || !Enabled() || IsModal() || FFormState.Contains(fsModal))
        throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    // A mouse capture is cancelled first, so a drag in another window does not go on under the
    // dialog.
    if (HWND cap = GetCapture()) SendMessage(cap, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    // A tool tip of the form below would stay drawn over the dialog.
    if (Application) Application->CancelHint();
    FFormState.Include(fsModal);
    // The widget must exist before modality and the transient parent can be set on it.
    HandleNeeded();
    FWidget->setWindowModality(Qt::ApplicationModal);
    // The dialog belongs to the form it was opened from: the window manager keeps it above that
    // form and with it, also when the user clicks the form below.
    TCustomForm* owner = Screen ? Screen->ActiveCustomForm() : nullptr;
    auto usable = [this](TCustomForm* f) { return f && f != this && f->FWidget && f->FWidget->isVisible(); };
    // When the active form cannot own the dialog, the main form is tried instead.
    if (!usable(owner)) owner = Application ? Application->MainForm() : nullptr;
    if (usable(owner)) {
        // The window system keeps only dialog-type windows with their owner.
        if ((FWidget->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
            FWidget->setWindowFlags((FWidget->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        // winId() creates the native window, so windowHandle() below is not null.
        FWidget->winId();
        if (QWindow* w = FWidget->windowHandle())
            w->setTransientParent(owner->FWidget->window()->windowHandle());
    }
    FModalResult = mrNone;
    // The window that was active gets the activation back when the dialog closes, whether or not
    // a window manager would give it.
    const QPointer<QWidget> wasActive = QApplication::activeWindow();
    TBoxAnswerWatch answer(FWidget, wasActive);
    QEventLoop loop;
    FModalLoop = &loop;
    // This runs on every exit, exceptions included: it clears the loop pointer and modal state and
    // undoes the modality and the transient parent.
    struct Cleanup {
        TCustomForm* f;
        ~Cleanup() {
            f->FModalLoop = nullptr;
            f->FFormState.Exclude(fsModal);
            if (f->FWidget) {
                f->FWidget->setWindowModality(Qt::NonModal);
                if (QWindow* w = f->FWidget->windowHandle()) w->setTransientParent(nullptr);
            }
        }
    } cleanup{this};
    Show();
    Perform(CM_ACTIVATE, 0, 0);
    // Each pass dispatches queued messages and then runs the loop until SetModalResult quits it. A
    // terminating application forces mrCancel. CloseModal may reset the result to mrNone, and then
    // the loop goes round again.
    for (;;) {
        if (FModalResult == mrNone && !(Application && Application->Terminated())) {
            // What raises here, or still escapes Qt's loop, is reported and the form stays modal,
            // as in the application's own loop.
            GuardedCall([] { DispatchQueuedMessages(); }, this);
            if (FModalResult == mrNone) GuardedCall([&loop] { loop.exec(); }, this);
        }
        if (Application && Application->Terminated()) FModalResult = mrCancel;
        if (FModalResult != mrNone) CloseModal();
        if (FModalResult != mrNone) break;
    }
    TModalResult r = FModalResult;
    // The form is deactivated and hidden and the former window reactivated; the answer watch is
    // finished even if these steps throw.
    TryFinally(
        [&] {
            Perform(CM_DEACTIVATE, 0, 0);
            Hide();
            GiveActivationBack(wasActive);
        },
        [&] { answer.Finish(); });
    // This restores the window type ShowModal may have changed to Qt::Dialog above.
    if (FWidget && (FWidget->windowFlags() & Qt::WindowType_Mask) != (FlagsOf(this) & Qt::WindowType_Mask))
        FWidget->setWindowFlags(FlagsOf(this));
    return r;
}

void GiveActivationBack(QWidget* WasActive) {
    if (WasActive && WasActive->isVisible()) WasActive->activateWindow();
}

void TCustomForm::CloseModal() {
    try {
        // The action is caHide unless the close query refuses. caNone keeps the form modal; caFree
        // posts the release, so the form is freed after ShowModal has returned. Other actions just
        // end the loop, since ShowModal hides the form.
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            FModalResult = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        // A close query or close handler that fails keeps the form open and modal: the user
        // sees the error and may correct what was refused.
        FModalResult = mrNone;
        HandleCleanupException(this);
    }
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
    // A modal form closes through mrCancel, so the close query runs once, in CloseModal.
    if (IsModal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form terminates the application for any action but caNone.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::Release() {
    // The release is posted, so the form is freed by CM_RELEASE after the current handlers have
    // returned, not inside them.
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::CMRelease(TMessage&) {
    Free();
}

void TCustomForm::WMClose(TMessage&) {
    Close();
}

void TCustomForm::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SIZE:
        // A shown form's state is its window's, whoever changed it (the window manager too).
        if (FWidget && FWidget->isWindow() && FWidget->isVisible() && !FDropDown) {
            const Qt::WindowStates st = FWidget->windowState();
            FWindowState = st & Qt::WindowMinimized                            ? wsMinimized
                           : st & (Qt::WindowMaximized | Qt::WindowFullScreen) ? wsMaximized
                                                                               : wsNormal;
        }
        // The menu bar is stretched to the form's width on every resize.
        if (FWidget)
            if (auto* bar =
                    FWidget->findChild<QMenuBar*>(QStringLiteral("kvt_menubar"), Qt::FindDirectChildrenOnly))
                bar->setGeometry(0, 0, FWidth, bar->height());
        break;
    case WM_ACTIVATE:
        WMActivate(Message);
        return;
    case WM_CLOSE:
        WMClose(Message);
        return;
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        return;
    case CM_SHOWINGCHANGED:
        CMShowingChanged(Message);
        return;
    case CM_RELEASE:
        CMRelease(Message);
        return;
    case CM_ACTIVATE:
        CMActivate(Message);
        return;
    case CM_DEACTIVATE:
        CMDeactivate(Message);
        return;
    }
    TScrollingWinControl::Dispatch(Message);
}

// --- short cuts and the menu bar ------------------------------------------------------------------
bool TCustomForm::IsShortCut(TMessage& Message) {
    bool handled = false;
    if (OnShortCut) OnShortCut(Message, handled);
    if (!handled && FMenu) handled = FMenu->IsShortCut(Message);
    return handled;
}

void TCustomForm::SetMenu(TMainMenu* v) {
    if (FMenu == v) return;
    if (FMenu) FMenu->RemoveFreeNotification(this);
    FMenu = v;
    if (v) v->FreeNotification(this);
    UpdateMenuBar();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TScrollingWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMenu) {
        FMenu = nullptr;
        UpdateMenuBar();
    }
}

void TCustomForm::UpdateMenuBar() {
    // Without a window record or a widget nothing happens; InitWidget calls this again once the
    // widget exists.
    TWindowRecord* rec = FindWindowRecord(FHandle);
    if (!rec || !FWidget) return;
    QMenuBar* bar = FWidget->findChild<QMenuBar*>(QStringLiteral("kvt_menubar"), Qt::FindDirectChildrenOnly);
    if (!FMenu) {
        delete bar;
        rec->MenuHeight = 0;
    } else {
        if (!bar) {
            bar = new QMenuBar(FWidget);
            bar->setObjectName(QStringLiteral("kvt_menubar"));
            bar->setProperty("kvt_ncbar", true);
        }
        bar->clear();
        TMenuItem* items = FMenu->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TMenuItem* it = items->Items(i);
            if (!it->Visible()) continue;
            // An item without sub-items becomes a bar action that clicks the item; an item with
            // sub-items becomes a menu filled when it opens. Hidden items are left out.
            if (it->Count() == 0) {
                QAction* a = bar->addAction(it->Caption());
                a->setEnabled(it->Enabled());
                QObject::connect(a, &QAction::triggered, a, Guarded([it] { it->Click(); }));
                continue;
            }
            QMenu* m = bar->addMenu(it->Caption());
            m->setEnabled(it->Enabled());
            // Built when opened, so that the items show their current state.
            QObject::connect(m, &QMenu::aboutToShow, m, Guarded([m, it] {
                                 m->clear();
                                 BuildQtMenu(m, it, nullptr);
                             }));
        }
        bar->setGeometry(0, 0, FWidth, bar->sizeHint().height());
        bar->show();
        // The bar's height is recorded in the window record for the non-client insets used below.
        rec->MenuHeight = bar->sizeHint().height();
    }
    // Each child's bounds are applied again, and native child widgets are moved by the non-client
    // insets, so they sit below the menu bar's new height.
    for (auto* c : FControls)
        c->SetBounds(c->Left(), c->Top(), c->Width(), c->Height());
    for (auto* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Widget()) {
            TRect nc = NonClientInsets(rec);
            w->Widget()->move(w->Left() + nc.Left, w->Top() + nc.Top);
        }
    Realign();
    Invalidate();
}
