// TControl: geometry, appearance, text, the message entry and the mouse messages.

#include "platform/ui/Controls.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowBridge.h"

#include <QWidget>

// Implements the base visual control: its position and size inside a parent, appearance properties
// that can follow the parent, its text, and the conversion of window-style messages into mouse,
// wheel, context-menu and notification events. Every message sent with Perform goes through
// WindowProc, which starts as WndProc; WndProc tracks the left button and automatic dragging, then
// Dispatch routes known messages to their handlers and hands the rest to DefaultHandler. Property
// setters change a field and then Perform a CM_ notification, so handlers and the parent's
// painting can react. Parent-following values are pulled in through CM_PARENT* messages when a
// parent is set or a Parent* flag is turned on. The mouse code shares two pieces of file-scope
// state: the capture control and the per-button record of the last double click, and each is
// cleared when the control it points to is destroyed.
TMouse* Mouse = nullptr;

// ---------------------------------------------------------------------------------------------
void TTouchManager::Assign(TPersistent* source) {
    // Copies only the gesture and tablet option fields from another touch manager; any other kind
    // of source goes to the base Assign.
    if (auto* s = dynamic_cast<TTouchManager*>(source)) {
        FInteractiveGestures = s->FInteractiveGestures;
        FInteractiveGestureOptions = s->FInteractiveGestureOptions;
        FParentTabletOptions = s->FParentTabletOptions;
        return;
    }
    TPersistent::Assign(source);
}

namespace {
// The link through which a control follows its action's properties.
class TControlActionLink : public TActionLink {
    KVT_CLASS(TControlActionLink, TActionLink)
public:
    explicit TControlActionLink(TControl* AClient) : TActionLink(AClient), FClient(AClient) {}
    // Null when the linked action is only a TBasicAction; in that case Apply copies nothing.
    TCustomAction* Custom() const { return dynamic_cast<TCustomAction*>(Action()); }
    void SetCaption(const String& v) override { FClient->SetCaption(v); }
    void SetEnabled(bool v) override { FClient->SetEnabled(v); }
    void SetHint(const String& v) override { FClient->SetHint(v); }
    void SetVisible(bool v) override { FClient->SetVisible(v); }
    // Copies the action's properties; while loading only over the control's own defaults, so
    // stored values win. A handler of the control that frees the action ends the copy.
    void Apply(bool onlyDefaults) {
        TCustomAction* a = Custom();
        if (!a) return;
        // Each setter below can run the control's handlers, so the watch is checked after each one
        // and the copy stops once the action is gone.
        TFreeWatch watch(a->Watched());
        // While loading, caption and hint count as defaults only when empty, and enabled and
        // visible count as defaults only when true. A stored caption "OK" or a stored Enabled of
        // false is kept, while an empty caption or a control that is still enabled takes the
        // action's value.
        if (!onlyDefaults || FClient->Caption().isEmpty()) FClient->SetCaption(a->Caption());
        if (watch.Freed()) return;
        if (!onlyDefaults || FClient->Enabled()) FClient->SetEnabled(a->Enabled());
        if (watch.Freed()) return;
        if (!onlyDefaults || FClient->Hint().isEmpty()) FClient->SetHint(a->Hint());
        if (watch.Freed()) return;
        if (!onlyDefaults || FClient->Visible()) FClient->SetVisible(a->Visible());
    }

private:
    TControl* FClient;
};
} // namespace

TBasicAction* TControl::Action() const {
    return FActionLink ? FActionLink->Action() : nullptr;
}

// Setting the same action does nothing, and null drops the link. A new link is applied before it
// is stored in FActionLink, so while Apply runs, Action() still returns the previous action (or
// null). The old link is destroyed when the new one replaces it.
void TControl::SetAction(TBasicAction* v) {
    if (v == Action()) return;
    if (!v) {
        FActionLink.reset();
        return;
    }
    auto link = std::make_unique<TControlActionLink>(this);
    link->SetAction(v);
    // csLoading selects the defaults-only copy, so property values read from the stream are not
    // overwritten by the action.
    link->Apply(ComponentState().Contains(csLoading));
    FActionLink = std::move(link);
}

// ---------------------------------------------------------------------------------------------
void TSizeConstraints::Assign(TPersistent* source) {
    // All four limits are copied before a single Change, so the control is re-clamped once,
    // against the full new set.
    if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
        FMaxHeight = s->FMaxHeight, FMaxWidth = s->FMaxWidth, FMinHeight = s->FMinHeight,
        FMinWidth = s->FMinWidth;
        Change();
        return;
    }
    TPersistent::Assign(source);
}
void TSizeConstraints::SetMaxHeight(int v) {
    FMaxHeight = v, Change();
}
void TSizeConstraints::SetMaxWidth(int v) {
    FMaxWidth = v, Change();
}
void TSizeConstraints::SetMinHeight(int v) {
    FMinHeight = v, Change();
}
void TSizeConstraints::SetMinWidth(int v) {
    FMinWidth = v, Change();
}
// Passes the control's current bounds back through SetBounds so the new limits clamp them. If the
// bounds already fit, SetBounds returns early without repainting, and OnChange is still called.
void TSizeConstraints::Change() {
    if (FControl)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    if (OnChange) OnChange(this);
}

// Declared here so the destructor can call it before the double-click record it clears is defined
// below.
static void ForgetDoublePress(const TControl* Control) noexcept;

// ---------------------------------------------------------------------------------------------
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    InitForms();
    // Perform always calls WindowProc. Assigning another method to it intercepts every message
    // sent to the control, including the property notifications.
    WindowProc = TWndMethod(this, &TControl::WndProc);
    FFont = std::make_unique<TFont>();
    // Any change to the font reaches FontChanged, which stops the control from following the
    // parent font unless the change is the parent's own copy.
    FFont->OnChange = TNotifyEvent(this, &TControl::FontChanged);
    FConstraints = std::make_unique<TSizeConstraints>(this);
    FTouch = std::make_unique<TTouchManager>(this);
}

// Teardown runs in this order: removal from the parent, resetting the application's mouse control,
// releasing capture, and clearing the double-click record. This leaves no global pointing at the
// freed object.
TControl::~TControl() {
    // What raises here (a parent's or the mouse's notifications) is reported, not passed on.
    if (FParent) DestructorCleanup(this, [this] { FParent->RemoveControl(this); });
    if (Application && Application->MouseControl() == this)
        DestructorCleanup(this, [] { Application->DoMouseMove(nullptr, {}); });
    if (GetCaptureControl() == this) DestructorCleanup(this, [] { SetCaptureControl(nullptr); });
    ForgetDoublePress(this);
}

// Leaves the parent as soon as destruction starts, after the base class's step.
void TControl::BeforeDestruction() {
    TComponent::BeforeDestruction();
    if (FParent) FParent->RemoveControl(this);
}

// Returns true only when the control recorded a left press and the physical button is still down.
// A recorded press whose release never arrived is cleared here, so the next call also returns
// false.
bool LeftButtonHeldOn(TControl* Control) {
    TControlState state = Control->ControlState();
    if (!state.Contains(csLButtonDown)) return false;
    // The button as it is now: the queue's state would still hold the press whose release the
    // box took.
    if (GetAsyncKeyState(VK_LBUTTON) < 0) return true;
    state.Exclude(csLButtonDown);
    Control->SetControlState(state);
    return false;
}

// The message starts with Result 0 and passes through WindowProc, so it returns 0 when no handler
// sets a result.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m{Msg, WParam, LParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message) {
    UINT m = Message.Msg;
    // Only button and move messages get this bookkeeping. Wheel messages go straight to Dispatch.
    if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL) {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
            // With automatic dragging, a left press starts the drag and is not dispatched, so no
            // MouseDown, capture or Click comes from it.
            if (FDragMode == dmAutomatic) {
                BeginDrag(true);
                return;
            }
            FControlState.Include(csLButtonDown);
        } else if (m == WM_LBUTTONUP) {
            FControlState.Exclude(csLButtonDown);
        }
        if (m == WM_MOUSEMOVE && Application) {
            // The coordinates are client-relative, so they are turned into screen coordinates
            // before the application's hover tracking receives them.
            TPoint p = ClientToScreen({GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
            Application->DoMouseMove(this, p);
        }
    }
    Dispatch(Message);
}

// Messages without a case here, such as WM_MOUSEHWHEEL, CM_TEXTCHANGED, CM_CHANGED or
// CM_CANCELMODE, end in DefaultHandler. It answers only the three text messages and leaves Result
// unchanged for the rest.
void TControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE:
        WMMouse(Message);
        return;
    case WM_MOUSEWHEEL:
        WMMouseWheel(Message);
        return;
    case WM_CONTEXTMENU:
        WMContextMenu(Message);
        return;
    case WM_CANCELMODE:
        WMCancelMode(Message);
        return;
    case CM_MOUSEWHEEL:
        CMMouseWheel(Message);
        return;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(Message);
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
    case CM_PARENTFONTCHANGED:
        CMParentFontChanged(Message);
        return;
    case CM_PARENTCOLORCHANGED:
        CMParentColorChanged(Message);
        return;
    case CM_PARENTSHOWHINTCHANGED:
        CMParentShowHintChanged(Message);
        return;
    case CM_PARENTBIDIMODECHANGED:
        CMParentBiDiModeChanged(Message);
        return;
    case CM_MOUSEENTER:
        CMMouseEnter(Message);
        return;
    case CM_MOUSELEAVE:
        CMMouseLeave(Message);
        return;
    case CM_HITTEST:
        CMHitTest(Message);
        return;
    case CM_HINTSHOW:
        CMHintShow(Message);
        return;
    default:
        DefaultHandler(Message);
    }
}

void TControl::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETTEXT: {
        String t = GetText();
        auto* buf = reinterpret_cast<Char*>(Message.LParam);
        // WParam is the buffer size including the terminator. For WParam 5 and text "Hello world",
        // n = min(4, 11) = 4, so "Hell" and a terminator are written and Result is 4. For WParam
        // 0, n is -1 and nothing is written.
        int n = std::min<int>(int(Message.WParam) - 1, int(t.size()));
        if (!buf || n < 0) {
            Message.Result = 0;
            return;
        }
        std::copy(t.begin(), t.begin() + n, buf);
        buf[n] = Char(0);
        Message.Result = n;
        return;
    }
    case WM_GETTEXTLENGTH:
        // The length excludes the terminator.
        Message.Result = GetText().size();
        return;
    case WM_SETTEXT: {
        // Reads up to the terminating zero, and a null pointer gives empty text. The text goes to
        // SetTextCore directly, so CM_TEXTCHANGED is sent even when the text is unchanged.
        auto* p = reinterpret_cast<const Char*>(Message.LParam);
        String s;
        if (p)
            while (*p != Char(0))
                s += *p++;
        SetTextCore(s);
        Message.Result = 1;
        return;
    }
    }
}

// --- parent and geometry -----------------------------------------------------------------------
void TControl::SetParent(TWinControl* AParent) {
    // Setting the current parent again is a no-op, and setting the control as its own parent
    // throws before anything changes.
    if (FParent == AParent) return;
    if (AParent == this)
        throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
    if (FParent) FParent->RemoveControl(this);
    if (AParent) {
        // The control leaves its old parent before it joins the new one. Then each property that
        // follows the parent is pulled from the new parent: a zero WParam tells the handlers to
        // read FParent. Passing null only detaches the control.
        AParent->InsertControl(this);
        if (FParentFont) Perform(CM_PARENTFONTCHANGED, 0, 0);
        if (FParentColor) Perform(CM_PARENTCOLORCHANGED, 0, 0);
        if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
        if (FParentBiDiMode) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
    }
}

TComponent* TControl::GetParentComponent() const {
    return FParent;
}
bool TControl::HasParent() const {
    // Returns true for every control, even one that has no parent at the moment.
    return true;
}
void TControl::SetParentComponent(TComponent* Value) {
    // A parent that is not a windowed control is ignored, and the current parent stays.
    if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}
void TControl::ReadState(TReader* Reader) {
    // The parent is set before the properties are read, so values taken from the parent come first
    // and the stream's values are applied after them. The check keeps a reader whose parent is
    // this control from making the control its own parent.
    if (Reader->Parent() && Reader->Parent() != this) SetParentComponent(Reader->Parent());
    TComponent::ReadState(Reader);
}

// OnCanResize may change the proposed size through the references, or veto the resize by clearing
// the result.
bool TControl::CanResize(int& NewWidth, int& NewHeight) {
    bool r = true;
    if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, r);
    return r;
}
bool TControl::CanAutoSize(int&, int&) {
    return true;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    auto* c = FConstraints.get();
    if (c) {
        // A limit of 0 means no limit. With MinWidth 50 and MaxWidth 0, a requested width of 30
        // becomes 50 and any larger width is kept.
        if (c->MinWidth() > 0 && AWidth < c->MinWidth()) AWidth = c->MinWidth();
        if (c->MaxWidth() > 0 && AWidth > c->MaxWidth()) AWidth = c->MaxWidth();
        if (c->MinHeight() > 0 && AHeight < c->MinHeight()) AHeight = c->MinHeight();
        if (c->MaxHeight() > 0 && AHeight > c->MaxHeight()) AHeight = c->MaxHeight();
    }
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    // The resize check runs only when the size changes, so a pure move cannot be vetoed.
    if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) return;
    TRect old = BoundsRect();
    bool sized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    if (FParent && FParent->FWidget) {
        TRect inv;
        // The old and new rectangles are joined so both the vacated area and the new one are
        // repainted. For example, old (10,10)-(60,40) and new (30,10)-(80,40) join to
        // (10,10)-(80,40); with parent insets of 2 and 20 this becomes QRect(12,30,70,30).
        UnionRect(inv, old, BoundsRect());
        TRect nc = NonClientInsets(FindWindowRecord(FParent->FHandle));
        QRect q(inv.Left + nc.Left, inv.Top + nc.Top, inv.Width(), inv.Height());
        InvalidateWidget(FParent->FWidget, &q);
    }
    UpdateBoundsRect(BoundsRect());
    // Resize and OnResize run only when width or height changed, while realignment is requested
    // for moves too.
    if (sized) Resize();
    RequestAlign();
}

void TControl::UpdateBoundsRect(const TRect&) {}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::RequestAlign() {
    // The parent realigns only when this control is aligned or anchored other than left and top.
    // Otherwise, an auto-scrolling parent only recomputes its scroll bars, because the children's
    // extent can change its scroll range.
    if (FParent && (FAlign != alNone || FAnchors != TAnchors{akLeft, akTop}))
        FParent->Realign();
    else if (auto* s = dynamic_cast<TScrollingWinControl*>(FParent); s && s->AutoScroll())
        s->UpdateScrollBars(); // the scroll range follows the children
}

void TControl::SetClientWidth(int v) {
    // Keeps the non-client part of the width. With Width 100, ClientWidth 96 and v 200, the new
    // Width is 204. Here GetClientRect is the whole control, so the difference is 0 unless a
    // subclass changes it.
    SetWidth(FWidth - ClientWidth() + v);
}
void TControl::SetClientHeight(int v) {
    SetHeight(FHeight - ClientHeight() + v);
}
TRect TControl::GetClientRect() {
    return {0, 0, FWidth, FHeight};
}

TPoint TControl::ClientOrigin() {
    // Adds Left and Top up the parent chain. A control without a parent treats its own Left and
    // Top as its origin.
    if (!FParent) return {FLeft, FTop};
    TPoint p = FParent->ClientOrigin();
    return {p.X + FLeft, p.Y + FTop};
}
TPoint TControl::ClientToScreen(const TPoint& p) {
    TPoint o = ClientOrigin();
    return {p.X + o.X, p.Y + o.Y};
}
TPoint TControl::ScreenToClient(const TPoint& p) {
    TPoint o = ClientOrigin();
    return {p.X - o.X, p.Y - o.Y};
}
TPoint TControl::ClientToParent(const TPoint& p, TWinControl* AParent) {
    if (!AParent) AParent = FParent;
    TPoint r = p;
    // Adds each control's Left and Top until AParent is reached, and throws if the chain ends
    // first. A control at (5,7) in a panel at (20,30) on the form maps (1,1) to (26,38) in form
    // coordinates. Non-client insets are not added.
    for (TControl* c = this; c && c != AParent; c = c->FParent) {
        if (!c->FParent)
            throw EInvalidOperation(QStringLiteral("Control '%1' is not a parent of '%2'")
                                        .arg(AParent ? AParent->Name() : String(), Name()));
        r.Offset(c->FLeft, c->FTop);
    }
    return r;
}
TPoint TControl::ParentToClient(const TPoint& p, TWinControl* AParent) {
    // The control's origin in AParent is found by mapping (0,0); it is then subtracted, so the
    // same walk and the same exception apply.
    TPoint o = ClientToParent({0, 0}, AParent);
    return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign v) {
    if (FAlign == v) return;
    FAlign = v;
    RequestAlign();
    // The parent is also realigned when the new value is alNone. RequestAlign alone would skip
    // that case, and siblings must reclaim the space the control leaves.
    if (FParent) FParent->Realign();
}
void TControl::SetAnchors(TAnchors v) {
    FAnchors = v;
    if (FParent) FParent->Realign();
}
void TControl::SetAutoSize(bool v) {
    FAutoSize = v;
    if (v) AdjustSize();
}
void TControl::AdjustSize() {}

void TControl::BringToFront() {
    SetZOrder(true);
}
// FControls is ordered bottom to top, so the last entry is the topmost one. The control moves to
// the end or to the front, and a windowed control's widget is raised or lowered to match.
void TControl::SetZOrder(bool TopMost) {
    if (!FParent) return;
    auto& v = FParent->FControls;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return;
    v.erase(it);
    if (TopMost)
        v.push_back(this);
    else
        v.insert(v.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->FWidget)
        TopMost ? w->FWidget->raise() : w->FWidget->lower();
    Invalidate();
}

void TControl::ChangeScale(int M, int D) {
    if (M == D) return;
    // The right and bottom edges are scaled on their own and the scaled left and top are
    // subtracted from them. After rounding, a control that ends where a sibling begins still
    // touches it.
    SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FLeft + FWidth, M, D) - MulDiv(FLeft, M, D),
              MulDiv(FTop + FHeight, M, D) - MulDiv(FTop, M, D));
    // A control that follows the parent font is not scaled here, because it takes the parent's
    // font.
    if (!FParentFont) FFont->SetSize(MulDiv(FFont->Size(), M, D));
}

// --- appearance ---------------------------------------------------------------------------------
void TControl::SetVisible(bool v) {
    if (FVisible == v) return;
    // VisibleChanging runs while the old value is still set. The new value is sent in WParam, and
    // aligned siblings are realigned to take or give back the space.
    VisibleChanging();
    FVisible = v;
    Perform(CM_VISIBLECHANGED, v, 0);
    RequestAlign();
}
void TControl::Show() {
    // The parent is asked to show the control before its own flag is set.
    if (FParent) FParent->ShowControl(this);
    SetVisible(true);
}
void TControl::Hide() {
    SetVisible(false);
}
void TControl::SetEnabled(bool v) {
    if (FEnabled == v) return;
    FEnabled = v;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}
void TControl::SetColor(TColor v) {
    if (FColor == v) return;
    FColor = v;
    // An explicit color ends following the parent's color. SetBiDiMode and SetShowHint do the same
    // for their values.
    FParentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
}
void TControl::SetParentColor(bool v) {
    if (FParentColor == v) return;
    FParentColor = v;
    // Turning the flag on pulls the parent's color at once. Turning it off keeps the current
    // color.
    if (v && FParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}
void TControl::SetParentFont(bool v) {
    if (FParentFont == v) return;
    FParentFont = v;
    if (v && FParent) Perform(CM_PARENTFONTCHANGED, 0, 0);
}
void TControl::FontChanged(TObject*) {
    // FUpdatingFont is non-zero only while CMParentFontChanged copies the parent's font. That copy
    // keeps the control following the parent, while any other font change stops it.
    if (!FUpdatingFont) FParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
}
void TControl::SetCursor(TCursor v) {
    if (FCursor == v) return;
    FCursor = v;
    Perform(CM_CURSORCHANGED, 0, 0);
}
void TControl::SetShowHint(bool v) {
    FShowHint = v;
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}
void TControl::SetParentShowHint(bool v) {
    FParentShowHint = v;
    if (v && FParent) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}
void TControl::SetPopupMenu(TPopupMenu* v) {
    if (FPopupMenu == v) return;
    // The old menu no longer notifies this control, and the new one notifies it when freed, so
    // Notification can clear the pointer before it is left pointing at a freed menu.
    if (FPopupMenu) reinterpret_cast<TComponent*>(FPopupMenu)->RemoveFreeNotification(this);
    FPopupMenu = v;
    if (v) reinterpret_cast<TComponent*>(v)->FreeNotification(this);
}
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && reinterpret_cast<TComponent*>(FPopupMenu) == AComponent)
        FPopupMenu = nullptr;
}
void TControl::Loaded() {
    TComponent::Loaded();
}

void TControl::SetBiDiMode(TBiDiMode v) {
    if (FBiDiMode == v) return;
    FBiDiMode = v;
    FParentBiDiMode = false;
    Perform(CM_BIDIMODECHANGED, 0, 0);
}
void TControl::SetParentBiDiMode(bool v) {
    FParentBiDiMode = v;
    if (v && FParent) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}
// bdRightToLeft turns on alignment, reading and scroll bar. bdRightToLeftReadingOnly turns on
// reading only. bdLeftToRight turns on none, and any other mode turns on reading and the scroll
// bar.
bool TControl::UseRightToLeftAlignment() const {
    return FBiDiMode == bdRightToLeft;
}
bool TControl::UseRightToLeftReading() const {
    return FBiDiMode != bdLeftToRight;
}
bool TControl::UseRightToLeftScrollBar() const {
    return FBiDiMode != bdLeftToRight && FBiDiMode != bdRightToLeftReadingOnly;
}
UINT TControl::DrawTextBiDiModeFlags(UINT Flags) const {
    constexpr UINT DT_CENTER_ = 1, DT_RIGHT_ = 2, DT_RTLREADING_ = 0x20000;
    UINT r = Flags;
    // The XOR flips the horizontal alignment for right-to-left alignment: right becomes left and
    // left becomes right. Centered text is left alone.
    if (UseRightToLeftAlignment() && !(r & DT_CENTER_)) r ^= DT_RIGHT_;
    r |= DrawTextBiDiModeFlagsReadingOnly();
    (void)DT_RTLREADING_;
    return r;
}
UINT TControl::DrawTextBiDiModeFlagsReadingOnly() const {
    return UseRightToLeftReading() ? 0x20000 : 0;
}

// --- text ----------------------------------------------------------------------------------------
void TControl::SetTextDirect(const String& v) {
    // Unchanged text sends no notification. SetTextCore always sends CM_TEXTCHANGED.
    if (GetText() == v) return;
    SetTextCore(v);
}
void TControl::SetTextCore(const String& v) {
    FText = v;
    Perform(CM_TEXTCHANGED, 0, 0);
}
int TControl::GetTextBuf(Char* Buffer, int BufSize) const {
    // Uses the same truncation as WM_GETTEXT. A BufSize of 1 writes only the terminator and
    // returns 0.
    if (!Buffer || BufSize <= 0) return 0;
    String t = GetText();
    int n = std::min<int>(BufSize - 1, int(t.size()));
    std::copy(t.begin(), t.begin() + n, Buffer);
    Buffer[n] = Char(0);
    return n;
}
void TControl::SetTextBuf(const Char* Buffer) {
    String s;
    if (Buffer)
        while (*Buffer != Char(0))
            s += *Buffer++;
    // The window's own text, as the window message sets it.
    SetTextDirect(s);
}

// --- painting ------------------------------------------------------------------------------------
void TControl::Invalidate() {
    // Only a visible control in a parent with a widget is repainted. Its rectangle is in the
    // parent's client coordinates, so the parent's non-client insets are added to reach widget
    // coordinates.
    if (FParent && FParent->FWidget && FVisible) {
        TRect nc = NonClientInsets(FindWindowRecord(FParent->FHandle));
        QRect q(FLeft + nc.Left, FTop + nc.Top, FWidth, FHeight);
        InvalidateWidget(FParent->FWidget, &q);
    }
}
void TControl::Update() {
    // The control is painted by its parent's widget, so the parent is updated.
    if (FParent) FParent->Update();
}
void TControl::Repaint() {
    Invalidate();
    Update();
}
void TControl::Changed() {
    // Sends this control in LParam. Here CM_CHANGED has no handler and ends in DefaultHandler.
    Perform(CM_CHANGED, 0, LPARAM(this));
}

// --- mouse ---------------------------------------------------------------------------------------
bool TControl::MouseCapture() const {
    return GetCaptureControl() == this;
}
void TControl::SetMouseCapture(bool v) {
    // Turning capture off releases it only when this control holds it.
    if (MouseCapture() == v) return;
    SetCaptureControl(v ? this : nullptr);
}

void TControl::Click() {
    // A handler of its own runs instead of the action unless it is the action's handler.
    TBasicAction* action = Action();
    // While designing, the action is never executed, and a click runs only OnClick if there is
    // one.
    if (OnClick && (!action || !(OnClick == action->OnExecute)))
        OnClick(this);
    else if (action && !ComponentState().Contains(csDesigning))
        FActionLink->Execute(this);
    else if (OnClick)
        OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

// Tells the active control of every enclosing form that another control starts a mouse action
// (an open drop-down closes).
void TControl::SendCancelMode(TControl* Sender) {
    for (TControl* c = this; c; c = c->FParent)
        if (auto* f = dynamic_cast<TCustomForm*>(c); f && f->Active() && f->ActiveControl())
            f->ActiveControl()->Perform(CM_CANCELMODE, 0, LPARAM(Sender));
}

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
    if (!FControlStyle.Contains(csNoStdEvents)) {
        // The shift state given by the caller, for example ssDouble, is merged with the keys from
        // WParam. csNoStdEvents suppresses the event.
        Shift += KeysToShiftState(Word(Message.WParam));
        MouseDown(Button, Shift, GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    }
}
namespace {
// The control whose last press of each button (left, right, middle) was a double click: the
// release that ends it says so (ssDouble), as the platform's release after a double click does.
// Only compared, never followed: any other press of the button forgets it.
const TControl* gDoublePressOf[3] = {nullptr, nullptr, nullptr};
} // namespace

// A control at a freed control's address must not take its release as a double click's end.
static void ForgetDoublePress(const TControl* Control) noexcept {
    for (const TControl*& c : gDoublePressOf)
        if (c == Control) c = nullptr;
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
    // Left uses slot 0, right uses slot 1 and the middle button uses slot 2. The slot is cleared
    // on every release, even with csNoStdEvents, so only the first release after a double click
    // carries ssDouble. After a double click on A, A's release has ssDouble and the next one does
    // not.
    const TControl*& dbl = gDoublePressOf[Button == mbLeft ? 0 : Button == mbRight ? 1 : 2];
    const bool endsDouble = dbl == this;
    dbl = nullptr;
    if (!FControlStyle.Contains(csNoStdEvents)) {
        TShiftState shift = KeysToShiftState(Word(Message.WParam));
        if (endsDouble) shift += ssDouble;
        MouseUp(Button, shift, GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    }
}

void TControl::WMMouse(TMessage& Message) {
    UINT m = Message.Msg;
    // Without double clicks the second press is an ordinary press.
    if (!FControlStyle.Contains(csDoubleClicks)) {
        if (m == WM_LBUTTONDBLCLK)
            m = WM_LBUTTONDOWN;
        else if (m == WM_RBUTTONDBLCLK)
            m = WM_RBUTTONDOWN;
        else if (m == WM_MBUTTONDBLCLK)
            m = WM_MBUTTONDOWN;
    }
    switch (m) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A plain press forgets a double click recorded for any control on that button.
        gDoublePressOf[m == WM_LBUTTONDOWN ? 0 : m == WM_RBUTTONDOWN ? 1 : 2] = nullptr;
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        gDoublePressOf[m == WM_LBUTTONDBLCLK ? 0 : m == WM_RBUTTONDBLCLK ? 1 : 2] = this;
        break;
    }
    switch (m) {
    case WM_LBUTTONDOWN:
        SendCancelMode(this);
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
        DoMouseDown(Message, mbLeft, {});
        break;
    case WM_LBUTTONDBLCLK:
        SendCancelMode(this);
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        // No csClicked is set on a double click, so its release does not call Click; DblClick
        // replaces it.
        if (FControlStyle.Contains(csClickEvents)) DblClick();
        DoMouseDown(Message, mbLeft, {ssDouble});
        break;
    case WM_LBUTTONUP: {
        // Capture is released before Click runs, so a handler can start a new capture.
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
        bool clicked = FControlState.Contains(csClicked);
        if (clicked) {
            FControlState.Exclude(csClicked);
            TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
            // Click needs both the press (csClicked) and the release on this control. A press
            // inside, dragged out to (-5,3) and released there, gives no Click.
            if (ClientRect().Contains(p)) Click();
        }
        DoMouseUp(Message, mbLeft);
        break;
    }
    case WM_RBUTTONDOWN:
        DoMouseDown(Message, mbRight, {});
        break;
    case WM_RBUTTONDBLCLK:
        DoMouseDown(Message, mbRight, {ssDouble});
        break;
    case WM_RBUTTONUP:
        DoMouseUp(Message, mbRight);
        break;
    case WM_MBUTTONDOWN:
        DoMouseDown(Message, mbMiddle, {});
        break;
    case WM_MBUTTONDBLCLK:
        DoMouseDown(Message, mbMiddle, {ssDouble});
        break;
    case WM_MBUTTONUP:
        DoMouseUp(Message, mbMiddle);
        break;
    case WM_MOUSEMOVE:
        if (!FControlStyle.Contains(csNoStdEvents))
            MouseMove(KeysToShiftState(Word(Message.WParam)), GET_X_LPARAM(Message.LParam),
                      GET_Y_LPARAM(Message.LParam));
        break;
    }
    // Every mouse message also reaches DefaultHandler after the events have run.
    DefaultHandler(Message);
    // Tests the original message, not the converted one, and only for windowed controls. The
    // release point becomes screen coordinates, the form WM_CONTEXTMENU carries.
    if (Message.Msg == WM_RBUTTONUP && !FControlStyle.Contains(csNoStdEvents) &&
        dynamic_cast<TWinControl*>(this)) {
        // The window's default processing of a right button release asks for the context menu.
        TPoint p = ClientToScreen({GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        Perform(WM_CONTEXTMENU, 0, PointToLParam(p.X, p.Y));
    }
}

void TControl::WMMouseWheel(TMessage& Message) {
    TWMMouseWheel w(Message);
    TShiftState s = KeysToShiftState(Word(w.Keys()));
    // Repacks the message: the low word holds the shift-state bits cut to 16 bits, the high word
    // holds the wheel delta, and LParam is passed on unchanged.
    WPARAM wp = MAKEWPARAM(Word(s.ToInt() & 0xFFFF), Word(w.WheelDelta()));
    Message.Result = Perform(CM_MOUSEWHEEL, wp, Message.LParam);
    if (!Message.Result) DefaultHandler(Message);
}

void TControl::CMMouseWheel(TMessage& Message) {
    TCMMouseWheel w(Message);
    bool handled = DoMouseWheel(w.ShiftState(), w.WheelDelta(), TPoint(w.XPos(), w.YPos()));
    Message.Result = handled ? 1 : 0;
    // An unhandled wheel message goes to the parent with the same parameters, so the first
    // ancestor that handles it sets the result.
    if (!handled && FParent) Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    // OnMouseWheel gets the first chance. After that a negative delta goes to the down handlers
    // and a positive one to the up handlers, while a delta of 0 goes to neither and is unhandled.
    if (!handled) {
        if (WheelDelta < 0)
            handled = DoMouseWheelDown(Shift, MousePos);
        else if (WheelDelta > 0)
            handled = DoMouseWheelUp(Shift, MousePos);
    }
    return handled;
}
bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    bool h = false;
    if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, h);
    return h;
}
bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    bool h = false;
    if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, h);
    return h;
}

void PopupMenuAt(TPopupMenu* Menu, TControl* Component, int X, int Y);
bool PopupMenuAutoPopup(TPopupMenu* Menu);

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
    if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::WMContextMenu(TMessage& Message) {
    // A non-zero Result means an earlier handler already took the request.
    if (Message.Result) return;
    TPoint scr{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    // The point (-1,-1) is kept as it is instead of being converted, and a menu shown for it opens
    // at the control's top-left corner on screen.
    TPoint pt = (scr.X == -1 && scr.Y == -1) ? TPoint(-1, -1) : ScreenToClient(scr);
    bool handled = false;
    DoContextPopup(pt, handled);
    Message.Result = handled;
    if (handled) return;
    TPopupMenu* menu = GetPopupMenu();
    // A menu with automatic popup is shown and marks the request handled. Otherwise the request
    // continues below.
    if (menu && PopupMenuAutoPopup(menu)) {
        if (scr.X == -1 && scr.Y == -1) scr = ClientToScreen({0, 0});
        PopupMenuAt(menu, this, scr.X, scr.Y);
        Message.Result = 1;
        return;
    }
    // A window's own handling comes first (an edit shows its menu); the default one asks the
    // parent, as a child window passes the request up.
    if (FParent && !dynamic_cast<TWinControl*>(this)) {
        Message.Result = FParent->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
        return;
    }
    DefaultHandler(Message);
}

void TControl::WMCancelMode(TMessage& Message) {
    // Dropping the pending click as well keeps the release that follows a cancel from firing
    // Click.
    if (MouseCapture()) {
        SetMouseCapture(false);
        FControlState.Exclude(csClicked);
    }
    DefaultHandler(Message);
}

void TControl::CMEnabledChanged(TMessage&) {
    Invalidate();
}
void TControl::CMVisibleChanged(TMessage&) {
    // Also when hidden: the parent must paint over the place the control leaves.
    if (FParent && FParent->FWidget) {
        TRect nc = NonClientInsets(FindWindowRecord(FParent->FHandle));
        QRect q(FLeft + nc.Left, FTop + nc.Top, FWidth, FHeight);
        InvalidateWidget(FParent->FWidget, &q);
    }
}
void TControl::CMFontChanged(TMessage&) {
    Invalidate();
}
void TControl::CMColorChanged(TMessage&) {
    Invalidate();
}
void TControl::CMParentFontChanged(TMessage& Message) {
    if (!FParentFont) return;
    // A non-zero WParam means LParam carries the font. Otherwise the parent's font is used, and
    // with neither there is nothing to copy.
    TFont* src =
        Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : (FParent ? FParent->Font() : nullptr);
    if (!src) return;
    // The counter stops FontChanged from ending parent-following while the copy runs.
    ++FUpdatingFont;
    FFont->Assign(src);
    --FUpdatingFont;
    FParentFont = true;
}
void TControl::CMParentColorChanged(TMessage& Message) {
    if (!FParentColor) return;
    // Same pattern as the font: the color comes from LParam or from the parent. An unchanged color
    // sends no repaint notification.
    TColor c = Message.WParam ? TColor(Message.LParam) : (FParent ? FParent->Color() : FColor);
    if (c == FColor) return;
    FColor = c;
    Perform(CM_COLORCHANGED, 0, 0);
    FParentColor = true;
}
void TControl::CMParentShowHintChanged(TMessage&) {
    if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
}
void TControl::CMParentBiDiModeChanged(TMessage&) {
    if (FParentBiDiMode && FParent) {
        FBiDiMode = FParent->BiDiMode();
        Perform(CM_BIDIMODECHANGED, 0, 0);
    }
}
void TControl::CMMouseEnter(TMessage& Message) {
    // LParam 0 means the mouse entered this control itself. The message is passed up with the
    // original control in LParam, so ancestors see a non-zero LParam and skip their own
    // OnMouseEnter. Entering a button on a panel fires only the button's event, and the panel and
    // form each get LParam set to the button.
    if (Message.LParam == 0) {
        FMouseInControl = true;
        if (OnMouseEnter) OnMouseEnter(this);
    }
    if (FParent) FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : LPARAM(this));
}
void TControl::CMMouseLeave(TMessage& Message) {
    if (Message.LParam == 0) {
        FMouseInControl = false;
        if (OnMouseLeave) OnMouseLeave(this);
    }
    if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : LPARAM(this));
}
void TControl::CMHitTest(TMessage& Message) {
    // Every point reports as client area.
    Message.Result = HTCLIENT;
}
void TControl::CMHintShow(TMessage&) {}

// --- drag ----------------------------------------------------------------------------------------
void TControl::BeginDrag(bool, int) {
    // Marks the control as dragging, lets OnStartDrag supply a drag object, and captures the
    // mouse.
    FDragging = true;
    TDragObject* obj = nullptr;
    DoStartDrag(obj);
    SetMouseCapture(true);
}
void TControl::DoStartDrag(TDragObject*& DragObject) {
    if (OnStartDrag) OnStartDrag(this, DragObject);
}
void TControl::DoEndDrag(TObject* Target, int X, int Y) {
    if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// ---------------------------------------------------------------------------------------------
// Helpers
TShiftState KeysToShiftState(Word Keys) {
    TShiftState s;
    if (Keys & MK_SHIFT) s += ssShift;
    if (Keys & MK_CONTROL) s += ssCtrl;
    if (Keys & MK_LBUTTON) s += ssLeft;
    if (Keys & MK_RBUTTON) s += ssRight;
    if (Keys & MK_MBUTTON) s += ssMiddle;
    // The mouse key flags have no Alt bit, so Alt is read from the keyboard state at the time the
    // message is processed; a negative value means the key is down.
    if (GetKeyState(VK_MENU) < 0) s += ssAlt;
    return s;
}
TShiftState KeyDataToShiftState(LONG KeyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s += ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s += ssCtrl;
    if (KeyData & 0x20000000) s += ssAlt;
    return s;
}
TShiftState KeyboardStateToShiftState(const TKeyboardState& st) {
    TShiftState s;
    // The high bit of each byte marks a key or button that is down.
    if (st[VK_SHIFT] & 0x80) s += ssShift;
    if (st[VK_CONTROL] & 0x80) s += ssCtrl;
    if (st[VK_MENU] & 0x80) s += ssAlt;
    if (st[VK_LBUTTON] & 0x80) s += ssLeft;
    if (st[VK_RBUTTON] & 0x80) s += ssRight;
    if (st[VK_MBUTTON] & 0x80) s += ssMiddle;
    return s;
}
TShiftState KeyboardStateToShiftState() {
    TKeyboardState st;
    GetKeyboardState(st.data());
    return KeyboardStateToShiftState(st);
}

String GetShortHint(const String& Hint) {
    // The text before the first '|' is the short hint and the text after it is the long hint.
    // "Save|Saves the file" gives "Save" and "Saves the file", and text without '|' gives the
    // whole string for both.
    int i = Hint.indexOf(QLatin1Char('|'));
    return i < 0 ? Hint : Hint.left(i);
}
String GetLongHint(const String& Hint) {
    int i = Hint.indexOf(QLatin1Char('|'));
    return i < 0 ? Hint : Hint.mid(i + 1);
}

bool IsAccel(Word VK, const String& Str) {
    // "&&" is a literal ampersand and is skipped; the first single '&' decides the result. The
    // compare ignores case: "Save &As" matches 'A' or 'a', "R&&D" matches nothing, and a trailing
    // '&' is never examined.
    for (int i = 0; i + 1 < Str.size(); ++i) {
        if (Str[i] != QLatin1Char('&')) continue;
        if (Str[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return Str[i + 1].toUpper().unicode() == QChar(VK).toUpper().unicode();
    }
    return false;
}

TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
    TControl* c = Control;
    TCustomForm* found = nullptr;
    // With TopForm false the nearest enclosing form is returned at once. With TopForm true the
    // walk continues, and the outermost form is returned.
    while (c) {
        if (auto* f = dynamic_cast<TCustomForm*>(c)) {
            found = f;
            if (!TopForm) return f;
        }
        c = c->Parent();
    }
    return found;
}
TCustomForm* ValidParentForm(TControl* Control, bool TopForm) {
    TCustomForm* f = GetParentForm(Control, TopForm);
    if (!f)
        throw EInvalidOperation(
            QStringLiteral("Control '%1' has no parent form").arg(Control ? Control->Name() : String()));
    return f;
}

namespace {
// The control that holds capture. A control without its own window captures through its parent's
// window, so the window alone cannot name it.
TControl* gCaptureControl = nullptr;
}
TControl* GetCaptureControl() {
    // A recorded windowed control whose window no longer holds capture is forgotten, and null is
    // returned without searching. Without a record, the control is found from the window that
    // holds capture.
    if (gCaptureControl) {
        // A windowed control loses capture when its window lost it.
        if (auto* w = dynamic_cast<TWinControl*>(gCaptureControl);
            w && w->HandleAllocated() && GetCapture() != w->Handle())
            gCaptureControl = nullptr;
        return gCaptureControl;
    }
    return FindControl(GetCapture());
}
void SetCaptureControl(TControl* Control) {
    // Any capture is released first. A non-windowed control without a parent ends with no capture
    // and no record.
    ReleaseCapture();
    gCaptureControl = nullptr;
    if (!Control) return;
    if (auto* w = dynamic_cast<TWinControl*>(Control)) {
        SetCapture(w->Handle());
        gCaptureControl = w;
        return;
    }
    if (Control->Parent()) {
        SetCapture(Control->Parent()->Handle());
        gCaptureControl = Control;
    }
}

bool IsFocusInside(TWinControl* Control) {
    if (!Control || !Control->HandleAllocated()) return false;
    HWND f = GetFocus();
    // True when focus is on the control's window or any window inside it, and false when the
    // control has no window yet.
    return f && (f == Control->Handle() || IsChild(Control->Handle(), f));
}

// ---------------------------------------------------------------------------------------------
TPoint TMouse::CursorPos() const {
    TPoint p;
    GetCursorPos(&p);
    return p;
}
void TMouse::SetCursorPos(const TPoint& p) {
    ::SetCursorPos(p.X, p.Y);
}
HWND TMouse::Capture() const {
    return GetCapture();
}
void TMouse::SetCapture(HWND h) {
    // A null handle releases capture instead of setting it.
    if (h)
        ::SetCapture(h);
    else
        ReleaseCapture();
}
