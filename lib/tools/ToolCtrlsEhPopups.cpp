// The small drop-down windows: the outside-click watch that closes them, the size grip, the
// popup calendar, the popup list box with its row objects, the MRU list and the special row.

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/classes/TypInfo.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------------------------
// TPopupWatchEh

struct TPopupWatchEh::TFilter : QObject {
    // The watch does not own Popup or Anchor; both are read on every press while the watch lives,
    // so they must stay valid until it is destroyed.
    TWinControl* Popup;
    TControl* Anchor;
    std::function<void()> OnOutside;
    // Makes the callback run at most once per watch, even when more outside presses or a
    // deactivation arrive before the queued call has run.
    bool Fired = false;
    // Lives as long as the watch: a call posted by a watch that is gone since does nothing.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

    // A control without a widget of its own is judged by its parent's widget. A null control, a
    // missing widget or a null target gives false. The result is true for the control's widget
    // itself and for any widget below it.
    bool Inside(QWidget* w, TControl* c) const {
        auto* wc = dynamic_cast<TWinControl*>(c);
        if (!wc && c) wc = c->Parent();
        if (!wc || !wc->Widget() || !w) return false;
        return w == wc->Widget() || wc->Widget()->isAncestorOf(w);
    }
    // Fired is set before queuing, so a second press that comes while the first call is still
    // queued queues nothing.
    void Fire() {
        if (Fired) return;
        Fired = true;
        // The callback may free the popup (and this watch): run it after the event is delivered.
        // The watch (and what it calls back) may be gone by the time the call runs.
        auto fn = OnOutside;
        // The queued call holds only a weak reference. Destroying the filter drops the last shared
        // pointer, which makes the queued call a no-op instead of calling into a freed popup.
        std::weak_ptr<bool> alive = Alive;
        QMetaObject::invokeMethod(
            qApp, Guarded([fn, alive] {
                if (!alive.expired()) fn();
            }),
            Qt::QueuedConnection);
    }
    // Installed on the application object, so it sees the events of every object, not only those
    // of the popup.
    bool eventFilter(QObject* o, QEvent* e) override {
        GuardedCall([this, o, e] { Watch(o, e); });
        return false; // the click goes on to the window it was meant for
    }
    // A press or double click is judged by the widget it was delivered to. A deactivation of the
    // whole application closes the popup wherever the mouse is. Other events are ignored.
    void Watch(QObject* o, QEvent* e) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !Inside(w, Popup) && !Inside(w, Anchor)) Fire();
        } else if (e->type() == QEvent::ApplicationDeactivate) {
            Fire();
        }
    }
};

// Watching starts with construction and stops with destruction. Owners create a watch when the
// popup shows and reset it when it hides.
TPopupWatchEh::TPopupWatchEh(TWinControl* Popup, TControl* Anchor, std::function<void()> OnOutside)
    : FFilter(std::make_unique<TFilter>()) {
    FFilter->Popup = Popup;
    FFilter->Anchor = Anchor;
    FFilter->OnOutside = std::move(OnOutside);
    qApp->installEventFilter(FFilter.get());
}

// Guards against the application object being gone already. FFilter is destroyed right after this,
// which expires Alive for any call still queued.
TPopupWatchEh::~TPopupWatchEh() {
    if (qApp) qApp->removeEventFilter(FFilter.get());
}

// Makes a standard control's widget a drop-down window: placed at screen coordinates above
// everything, shown without activation and never taking the focus from the editor.
void MakeDropDownWindow(QWidget* w) {
    // Only a top-level widget is turned into a drop-down; a null widget or one that has a parent
    // is left as it is.
    if (!w || w->parentWidget()) return;
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                      Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setFocusPolicy(Qt::NoFocus);
    // Only the children that exist at this call are changed. Without this, a press on an inner
    // part such as a scroll bar could take the focus from the editor.
    for (QWidget* child : w->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
}

// ---------------------------------------------------------------------------------------------
// TSizeGripEh

TSizeGripEh::TSizeGripEh(TComponent* AOwner) : TCustomControl(AOwner) {
    // csCaptureMouse keeps the mouse captured after a press, which MouseMove needs before it
    // drags. The grip starts a scroll bar wide and high, so it fills the corner where the two bars
    // would meet.
    TControlStyle cs = ControlStyle();
    cs.Include(csCaptureMouse);
    cs.Include(csReplicatable);
    cs.Include(csParentBackground);
    SetControlStyle(cs);
    SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
    SetColor(clBtnFace);
    SetCursor(crSizeNWSE);
}

// The window is recreated, then the mask is rebuilt. UpdateWindowRegion also moves the grip to its
// new corner and picks the matching cursor.
void TSizeGripEh::SetPosition(TSizeGripPostion Value) {
    if (FPosition == Value) return;
    FPosition = Value;
    RecreateWnd();
    UpdateWindowRegion();
}

// Only the mask changes, so no new window is needed.
void TSizeGripEh::SetTriangleWindow(bool Value) {
    if (FTriangleWindow == Value) return;
    FTriangleWindow = Value;
    UpdateWindowRegion();
}

// Puts the grip in the host's client corner named by FPosition. For a host client of 200x100, a
// 17x17 grip at sgpBottomRight lands at (183,83). FInternalMove marks the move as the grip's own,
// so SetBounds does not snap it again and DragTo ignores it. The old value is restored rather than
// cleared, so nested calls keep the outer flag.
void TSizeGripEh::UpdatePosition() {
    TWinControl* host = HostControl();
    if (!host) return;
    const bool old = FInternalMove;
    FInternalMove = true;
    ScopeExit restore([&]() noexcept { FInternalMove = old; });
    const int cw = host->ClientWidth(), ch = host->ClientHeight();
    int x = 0, y = 0;
    switch (FPosition) {
    case sgpTopLeft:
        break;
    case sgpTopRight:
        x = cw - Width();
        break;
    case sgpBottomRight:
        x = cw - Width(), y = ch - Height();
        break;
    case sgpBottomLeft:
        y = ch - Height();
        break;
    }
    // The base SetBounds is called directly, so this override's snapping is not re-entered.
    TCustomControl::SetBounds(x, y, Width(), Height());
    // Above the host's own children (a list's viewport, a form's aligned controls).
    if (HandleAllocated() && Widget()) Widget()->raise();
}

// A move from outside is applied and then snapped back into the corner, so a grip with a host can
// only sit in its corner. A change of size alone, or any move while FInternalMove is set, passes
// straight through.
void TSizeGripEh::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (!FInternalMove && HostControl() && (ALeft != Left() || ATop != Top())) {
        TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
        UpdatePosition();
        return;
    }
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Builds the triangle that covers the half of the grip towards its corner. For a 17x17
// bottom-right grip that is (0,17), (17,17), (17,0), the lower-right half. A position outside the
// four gives an empty list.
std::vector<TPoint> TSizeGripEh::TrianglePoints() const {
    const int w = Width(), h = Height();
    switch (FPosition) {
    case sgpBottomRight:
        return {TPoint(0, h), TPoint(w, h), TPoint(w, 0)};
    case sgpBottomLeft:
        return {TPoint(w, h), TPoint(0, h), TPoint(0, 0)};
    case sgpTopLeft:
        return {TPoint(w - 1, 0), TPoint(0, 0), TPoint(0, h - 1)};
    case sgpTopRight:
        return {TPoint(w, h - 1), TPoint(w, 0), TPoint(1, 0)};
    }
    return {};
}

// Does nothing before there is a window; CreateWnd calls it again once there is one. With the
// triangle mask only presses inside the triangle reach the grip. The GDI region is deleted once
// the mask has been set from it.
void TSizeGripEh::UpdateWindowRegion() {
    if (!HandleAllocated()) return;
    if (FTriangleWindow) {
        const std::vector<TPoint> pts = TrianglePoints();
        HRGN rgn = CreatePolygonRgn(pts.data(), int(pts.size()), WINDING);
        Widget()->setMask(RegionOf(rgn));
        DeleteObject(rgn);
    } else {
        Widget()->clearMask();
    }
    UpdatePosition();
    // Top-left and bottom-right grips drag along the NW-SE diagonal; the other two drag along
    // NE-SW.
    SetCursor(FPosition == sgpTopLeft || FPosition == sgpBottomRight ? crSizeNWSE : crSizeNESW);
}

// A new window, including one made by RecreateWnd in SetPosition, has lost its mask and must get
// it again.
void TSizeGripEh::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateWindowRegion();
}

// Moves the grip to the named side and keeps the other side. For example, sgpTopRight with
// sgcpToLeft becomes sgpTopLeft. A grip already on that side stays where it is, and SetPosition
// then does nothing.
void TSizeGripEh::ChangePosition(TSizeGripChangePosition NewPosition) {
    TSizeGripPostion p = FPosition;
    switch (NewPosition) {
    case sgcpToLeft:
        if (p == sgpTopRight) p = sgpTopLeft;
        if (p == sgpBottomRight) p = sgpBottomLeft;
        break;
    case sgcpToRight:
        if (p == sgpTopLeft) p = sgpTopRight;
        if (p == sgpBottomLeft) p = sgpBottomRight;
        break;
    case sgcpToTop:
        if (p == sgpBottomLeft) p = sgpTopLeft;
        if (p == sgpBottomRight) p = sgpTopRight;
        break;
    case sgcpToBottom:
        if (p == sgpTopLeft) p = sgpBottomLeft;
        if (p == sgpTopRight) p = sgpBottomRight;
        break;
    }
    SetPosition(p);
}

// DragTo calls this only when the host's client size really changed.
void TSizeGripEh::ParentResized() {
    if (OnParentResized) OnParentResized(this);
}

// FParentRect is not a rectangle here. It holds the host's client width and height in Left and
// Top, and its outer width and height in Right and Bottom, as they were at the press.
// FOldMouseMovePos is reset so that the first DragTo is not skipped as a repeat. Without a host,
// FParentRect keeps its earlier value.
void TSizeGripEh::BeginDrag(const TPoint& ScreenPos) {
    TWinControl* host = HostControl();
    FInitScreenMousePos = ScreenPos;
    FOldMouseMovePos = TPoint(-1, -1);
    if (host) FParentRect = TRect(host->ClientWidth(), host->ClientHeight(), host->Width(), host->Height());
}

// Each size is computed from the press, as the start size plus the whole mouse offset since then.
// Missed or merged moves therefore never add up to an error. Nothing happens without a host,
// during the grip's own moves, or when the mouse has not moved since the last call.
void TSizeGripEh::DragTo(const TPoint& ScreenPos) {
    TWinControl* host = HostControl();
    if (!host || FInternalMove || ScreenPos == FOldMouseMovePos) return;
    // A window of its own (a drop-down list parented to its edit among them) stands at its Left
    // and Top on the screen; a child at that point of its parent.
    const bool ownWindow = !host->Parent() || (host->Widget() && host->Widget()->isWindow());
    // A child's Left and Top are relative to its parent, so they are turned into screen
    // coordinates before they are compared with the work area.
    const TPoint origin = ownWindow ? TPoint(host->Left(), host->Top())
                                    : host->Parent()->ClientToScreen(TPoint(host->Left(), host->Top()));
    // The monitor that holds the host's current rectangle limits growth. When there is none, the
    // screen's work area is used.
    TMonitor* mon = Screen->MonitorFromRect(
        TRect(origin.X, origin.Y, origin.X + host->Width(), origin.Y + host->Height()));
    const TRect wa = mon ? mon->WorkareaRect() : Screen->WorkAreaRect();
    const int dx = ScreenPos.X - FInitScreenMousePos.X, dy = ScreenPos.Y - FInitScreenMousePos.Y;
    const int ncw = host->Width() - host->ClientWidth(), nch = host->Height() - host->ClientHeight();
    int left = host->Left(), top = host->Top(), width = host->Width(), height = host->Height();
    const bool rightGrip = FPosition == sgpTopRight || FPosition == sgpBottomRight;
    const bool bottomGrip = FPosition == sgpBottomLeft || FPosition == sgpBottomRight;
    // For a right grip the client width grows by dx and is cut so the right edge stays inside the
    // work area. Example: origin.X 100, client width 200 at the press, frame 4, dx +50 gives cw
    // 250. If wa.Right is 300, excess is 100+250+4-300 = 54, so cw is 196 and width is 200.
    if (rightGrip) {
        int cw = FParentRect.Left + dx;
        const int excess = origin.X + cw + ncw - wa.Right;
        if (excess > 0) cw -= excess;
        width = cw + ncw;
    } else {
        // For a left grip, dragging left (negative dx) widens the window. The left edge moves so
        // that the right edge stays put, and the width is cut where the left edge would pass the
        // work area's left side. Example: width 200 and dx -30 give w 230, and left moves 30 to
        // the left.
        int w = FParentRect.Right - dx;
        const int newLeft = origin.X + host->Width() - w;
        if (newLeft < wa.Left) w -= wa.Left - newLeft;
        // Dragged past the opposite edge: that edge still stays.
        w = std::max(w, 1);
        left = host->Left() + (host->Width() - w);
        width = w;
    }
    // The vertical case mirrors the horizontal one: a bottom grip grows the client height within
    // the work area's bottom, and a top grip moves the top edge while the bottom stays.
    if (bottomGrip) {
        int ch = FParentRect.Top + dy;
        const int excess = origin.Y + ch + nch - wa.Bottom;
        if (excess > 0) ch -= excess;
        height = ch + nch;
    } else {
        int h = FParentRect.Bottom - dy;
        const int newTop = origin.Y + host->Height() - h;
        if (newTop < wa.Top) h -= wa.Top - newTop;
        h = std::max(h, 1);
        top = host->Top() + (host->Height() - h);
        height = h;
    }
    FOldMouseMovePos = ScreenPos;
    // The old client size decides whether ParentResized fires. The old right and bottom edges are
    // what a left or top grip must keep.
    const int oldCW = host->ClientWidth(), oldCH = host->ClientHeight();
    const int oldRight = host->Left() + host->Width(), oldBottom = host->Top() + host->Height();
    host->SetBounds(left, top, std::max(width, 1), std::max(height, 1));
    // A host may round its size (a list to whole rows): the edges away from the grip stay where
    // they were all the same.
    const int keptLeft = rightGrip ? host->Left() : oldRight - host->Width();
    const int keptTop = bottomGrip ? host->Top() : oldBottom - host->Height();
    if (keptLeft != host->Left() || keptTop != host->Top())
        host->SetBounds(keptLeft, keptTop, host->Width(), host->Height());
    if (host->ClientWidth() != oldCW || host->ClientHeight() != oldCH) ParentResized();
    // The host's size may have changed, so the grip is put back in the corner of the new client
    // area.
    UpdatePosition();
}

// Resizes from code as if the mouse were pressed at the grip's centre and moved by DX and DY. The
// same work-area limits apply as for a real drag.
void TSizeGripEh::DragBy(int DX, int DY) {
    const TPoint start = ClientToScreen(TPoint(Width() / 2, Height() / 2));
    BeginDrag(start);
    DragTo(TPoint(start.X + DX, start.Y + DY));
}

// Any button records a start. MouseMove drags only while the left button is held and the mouse is
// captured.
void TSizeGripEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    BeginDrag(ClientToScreen(TPoint(X, Y)));
}

void TSizeGripEh::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    if (Shift.Contains(ssLeft) && MouseCapture()) DragTo(ClientToScreen(TPoint(X, Y)));
}

// With themes, the style's grip is drawn over the control's colour. Without themes, etched
// diagonals are drawn over button-face colour.
void TSizeGripEh::Paint() {
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    if (ThemesInUse()) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
        // The style's size grip, its dots in the grip's own corner.
        if (QPainter* p = DCPainter(c->Handle())) {
            QWidget* w = Widget();
            QStyle* style = w ? w->style() : QApplication::style();
            QStyleOptionSizeGrip g;
            if (w) {
                g.initFrom(w);
            } else {
                g.palette = QApplication::palette();
                g.state = QStyle::State_Enabled;
            }
            // Styles differ in whether they honour the corner: the bottom-right grip is drawn
            // and mirrored into the grip's corner.
            g.rect = QRect(0, 0, r.Width(), r.Height());
            g.corner = Qt::BottomRightCorner;
            g.direction = Qt::LeftToRight;
            const bool left = FPosition == sgpTopLeft || FPosition == sgpBottomLeft;
            const bool top = FPosition == sgpTopLeft || FPosition == sgpTopRight;
            p->save();
            // This maps (x,y) to (W-x, H-y) on a mirrored axis. For a top-left grip the style's
            // bottom-right corner therefore lands at (0,0).
            p->translate(r.Left + (left ? r.Width() : 0), r.Top + (top ? r.Height() : 0));
            p->scale(left ? -1 : 1, top ? -1 : 1);
            style->drawControl(QStyle::CE_SizeGrip, &g, p, w);
            p->restore();
        }
        return;
    }
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    // Diagonals parallel to the hypotenuse, stepping towards the corner in groups of four.
    const TColor colours[4] = {clBtnHighlight, clBtnShadow, clBtnShadow, clBtnFace};
    const int w = Width(), h = Height();
    // Example for a 17x17 bottom-right grip: i=1 draws from (1,17) to (17,1) across the grip, and
    // i=16 draws from (16,17) to (17,16) in the corner. The other positions mirror these end
    // points.
    for (int i = 1; i < w; ++i) {
        c->Pen()->SetColor(colours[(i - 1) % 4]);
        int x1, y1, x2, y2;
        switch (FPosition) {
        case sgpBottomRight:
            x1 = i, y1 = h, x2 = w, y2 = h - (w - i);
            break;
        case sgpBottomLeft:
            x1 = w - i - 1, y1 = h, x2 = -1, y2 = h - (w - i);
            break;
        case sgpTopRight:
            x1 = i, y1 = -1, x2 = w, y2 = w - i - 1;
            break;
        default:
            x1 = w - i - 1, y1 = -1, x2 = -1, y2 = w - i - 1;
            break;
        }
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    }
}

KVT_REGISTER_CLASS(TSizeGripEh)

// ---------------------------------------------------------------------------------------------
// TPopupMonthCalendarEh

TPopupMonthCalendarEh::TPopupMonthCalendarEh(TComponent* AOwner) : TMonthCalendar(AOwner) {
    // The border width of 2 matches Ctl3D being on. The calendar stays hidden until it drops down,
    // and AutoSize lets CanAutoSize set its size.
    TControlStyle cs = ControlStyle();
    cs.Include(csReplicatable);
    SetControlStyle(cs);
    SetCtl3D(true);
    SetParentCtl3D(false);
    FBorderWidth = 2;
    SetVisible(false);
    SetAutoSize(true);
}

TPopupMonthCalendarEh::~TPopupMonthCalendarEh() = default;

// Gives null when the owner is not an IComboEditEh editor, and then CloseUp does nothing.
IComboEditEh* TPopupMonthCalendarEh::ComboEdit() const {
    return dynamic_cast<IComboEditEh*>(Owner());
}

// The editor does the closing, so the date is taken or dropped in one place.
void TPopupMonthCalendarEh::CloseUp(bool Accept) {
    if (IComboEditEh* c = ComboEdit()) c->CloseUp(Accept);
}

// A topmost tool window that never activates, with no child style. ExStyle and the class style are
// replaced, not merged. A plain border is added only without 3-D, because the 3-D frame is painted
// by PaintBorder.
void TPopupMonthCalendarEh::CreateParams(TCreateParams& Params) {
    TMonthCalendar::CreateParams(Params);
    Params.Style |= WS_POPUP;
    Params.Style &= ~DWORD(WS_CHILD);
    if (!Ctl3D()) Params.Style |= WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    Params.WindowClass.style = CS_SAVEBITS | CS_DROPSHADOW;
}

// The calendar's frame: the window has no non-client area here, so the calendar keeps a margin
// of the border's width and this see-through layer over it paints the frame.
class TCalendarBorderWidget : public QWidget {
public:
    // Presses pass through this layer to the calendar. The filter on the parent keeps the layer
    // the parent's size and above its children.
    TCalendarBorderWidget(QWidget* parent, TPopupMonthCalendarEh* owner) : QWidget(parent), FOwner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        return GuardedAnswer([this, o, e] { return Filter(o, e); });
    }
    // Only events of the parent are handled. ChildAdded raises the layer again, so a new child
    // cannot cover the frame. A press in the margin outside contentsRect is consumed and posts a
    // close; a press inside goes on to the calendar.
    bool Filter(QObject* o, QEvent* e) {
        if (o != parentWidget()) return false;
        if (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded) {
            setGeometry(parentWidget()->rect());
            raise();
        } else if (e->type() == QEvent::MouseButtonPress &&
                   !parentWidget()->contentsRect().contains(
                       static_cast<QMouseEvent*>(e)->position().toPoint())) {
            // A press on the frame is a press outside the calendar: it closes without a date.
            PostMessage(FOwner->Handle(), WM_USER_CLOSEUP, 0, 0);
            return true;
        }
        return false;
    }
    // The painter's DC is lent to the owner through FBorderDC for this one call only. PaintBorder
    // does nothing when FBorderDC is null. The ScopeExit clears it and frees the DC however
    // PaintBorder ends.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        HDC dc = CreatePainterDC(&p);
        FOwner->FBorderDC = dc;
        ScopeExit done([&]() noexcept {
            FOwner->FBorderDC = nullptr;
            DeleteDC(dc);
        });
        GuardedCall([this] { FOwner->PaintBorder(); }, FOwner);
    }

private:
    TPopupMonthCalendarEh* FOwner;
};

// The parent is ignored so the widget is made top-level; MakeDropDownWindow only changes
// parentless widgets. The margins of the border's width keep the calendar's content off the
// painted frame. The layer is a child of w and goes with it.
QWidget* TPopupMonthCalendarEh::CreateWidget(const TCreateParams& Params, QWidget* /*ParentWidget*/) {
    QWidget* w = TMonthCalendar::CreateWidget(Params, nullptr);
    MakeDropDownWindow(w);
    w->setContentsMargins(FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth);
    new TCalendarBorderWidget(w, this);
    return w;
}

// CanAutoSize always returns true and fills both sizes, so w and h are set before SetBounds uses
// them.
void TPopupMonthCalendarEh::InitWidget() {
    TMonthCalendar::InitWidget();
    // A new window takes the calendar's size with its frame.
    int w = 0, h = 0;
    CanAutoSize(w, h);
    SetBounds(Left(), Top(), w, h);
}

// Example: MinRequiredRect 220x180 measured with 2-pixel margins gives 216x176 of calendar. Adding
// 2*FBorderWidth, with FBorderWidth 2, gives 220x180 again. Without 3-D, FBorderWidth is 0 and the
// result is the bare calendar size.
bool TPopupMonthCalendarEh::CanAutoSize(int& NewWidth, int& NewHeight) {
    // The platform measures the calendar with the margins its widget has; take them off first.
    const TRect r = MinRequiredRect();
    const QMargins m = Widget() ? Widget()->contentsMargins() : QMargins();
    NewWidth = r.Width() - m.left() - m.right() + 2 * FBorderWidth;
    NewHeight = r.Height() - m.top() - m.bottom() + 2 * FBorderWidth;
    return true;
}

// Two one-pixel raised edges, outer then inner inset by one, make the two-pixel frame that
// FBorderWidth leaves room for.
void TPopupMonthCalendarEh::PaintBorder() {
    if (!FBorderDC || !Ctl3D()) return;
    TRect r(0, 0, Width(), Height());
    DrawEdge(FBorderDC, r, BDR_RAISEDOUTER, BF_RECT);
    InflateRect(r, -1, -1);
    DrawEdge(FBorderDC, r, BDR_RAISEDINNER, BF_RECT);
}

// FDownYearShown and FDownMonthShown are recorded at WM_LBUTTONDOWN in Dispatch. A greyed day of
// the next month moves the date out of the month shown at the press, so the calendar stays open.
// Clearing them means a later Click without a new press does not match.
void TPopupMonthCalendarEh::Click() {
    TMonthCalendar::Click();
    // A click on a day of the month that was shown at the press accepts it; a greyed day of the
    // month before or after only turns the page.
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    const bool shown = y == FDownYearShown && m == FDownMonthShown;
    FDownYearShown = FDownMonthShown = 0;
    if (shown) CloseUp(true);
}

// FKeyClosedByQuery holds the key that already closed the calendar in CM_WANTSPECIALKEY. It is
// read once and cleared, so it only stops the very next Enter or Escape from closing a second
// time. Enter and Escape are always eaten here.
void TPopupMonthCalendarEh::KeyDown(Word& Key, TShiftState Shift) {
    TMonthCalendar::KeyDown(Key, Shift);
    const Word closedByQuery = FKeyClosedByQuery;
    FKeyClosedByQuery = 0;
    if (Key == VK_RETURN || Key == VK_ESCAPE) {
        if (Key != closedByQuery) CloseUp(Key == VK_RETURN);
        Key = 0;
    }
}

// When the calendar does not handle the wheel, a notch down moves one day on and a notch up one
// day back. Returning true keeps the wheel from reaching the parent.
bool TPopupMonthCalendarEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    if (TMonthCalendar::DoMouseWheelDown(Shift, MousePos)) return true;
    WheelDate(1);
    return true;
}

bool TPopupMonthCalendarEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (TMonthCalendar::DoMouseWheelUp(Shift, MousePos)) return true;
    WheelDate(-1);
    return true;
}

// The wheel moves the date as a key does: the user chose it, so OnChange hears of it.
void TPopupMonthCalendarEh::WheelDate(int Days) {
    const TDate old = Date();
    SetDate(old + Days);
    if (Date() != old && OnChange) OnChange(this);
}

namespace {
// Finds the calendar's year spin box by its object name. It is returned only while it is visible,
// that is while the header's year is being edited. A null calendar gives null.
QSpinBox* OpenYearField(QCalendarWidget* Calendar) {
    auto* year = Calendar ? Calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")) : nullptr;
    return year && year->isVisible() ? year : nullptr;
}
} // namespace

bool TPopupMonthCalendarEh::YearFieldOpen() const {
    return OpenYearField(Calendar()) != nullptr;
}

// Take commits the typed text; otherwise the field goes back to the year shown. The day is clamped
// to the new month length: the last day of February in a leap year becomes the 28th in a year
// without one. A year outside 1..9999, or the same year, leaves the date alone.
void TPopupMonthCalendarEh::CloseYearField(bool Take) {
    QSpinBox* year = OpenYearField(Calendar());
    if (!year) return;
    if (Take)
        year->interpretText();
    else
        year->setValue(Calendar()->yearShown());
    const int y = year->value();
    // The calendar's own end of the edit turns the page; the date is chosen here.
    QMetaObject::invokeMethod(year, "editingFinished", Qt::DirectConnection);
    if (!Take) return;
    Word oy, m, d;
    const TDate old = Date();
    DecodeDate(old, oy, m, d);
    if (y < 1 || y > 9999 || y == oy) return;
    SetDate(EncodeDate(Word(y), m, std::min(d, DaysInAMonth(Word(y), m))));
    if (Date() != old && OnChange) OnChange(this);
}

namespace {
// The character of the Enter or Escape that closed a year field: it follows as WM_CHAR and is the
// field's too, not the editor's (which would close the calendar with it). One keyboard, one key.
Word YearKeyCharPending = 0;
} // namespace

// Returns true when the message was used up here. A pending Enter or Escape character, left by the
// key that closed the year field, is cleared by the next key or character message. Only a WM_CHAR
// with that same code is eaten, so it cannot reach the editor and close the calendar.
bool TPopupMonthCalendarEh::RouteYearKey(TMessage& Message) {
    const Word code = Word(Message.WParam);
    if (YearKeyCharPending && (Message.Msg == WM_KEYDOWN || Message.Msg == WM_CHAR)) {
        const bool closing = Message.Msg == WM_CHAR && code == YearKeyCharPending;
        YearKeyCharPending = 0;
        if (closing) return true;
    }
    QSpinBox* year = OpenYearField(Calendar());
    if (!year) return false;
    // While the field is open, Enter and Escape are claimed so they arrive here as keys rather
    // than as the editor's close keys. Other keys are not claimed.
    if (Message.Msg == CM_WANTSPECIALKEY) {
        if (code != VK_RETURN && code != VK_ESCAPE) return false;
        Message.Result = 1;
        return true;
    }
    // Printable characters are sent to the spin box as text key presses. Non-printable ones are
    // eaten because their keys have already been handled.
    if (Message.Msg == WM_CHAR) {
        // Enter, Escape and Backspace came as keys.
        const QChar ch(ushort(Message.WParam));
        if (ch.isPrint()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(year, &press);
        }
        return true;
    }
    // Tab and anything that is not a key press goes on to normal handling, even while the field is
    // open.
    if (Message.Msg != WM_KEYDOWN || code == VK_TAB) return false;
    // The character codes of Enter and Escape are kept so the WM_CHAR that follows is swallowed at
    // the top of this method.
    if (code == VK_RETURN || code == VK_ESCAPE) {
        YearKeyCharPending = code == VK_RETURN ? 13 : 27;
        CloseYearField(code == VK_RETURN);
        return true;
    }
    // Editing and arrow keys become Qt key presses for the field. The Shift state is read now, so
    // Shift with arrows selects. Every other key down is eaten, because its character arrives as
    // WM_CHAR.
    static const std::pair<Word, Qt::Key> editKeys[] = {
        {VK_BACK, Qt::Key_Backspace}, {VK_DELETE, Qt::Key_Delete}, {VK_LEFT, Qt::Key_Left},
        {VK_RIGHT, Qt::Key_Right},    {VK_HOME, Qt::Key_Home},     {VK_END, Qt::Key_End},
        {VK_UP, Qt::Key_Up},          {VK_DOWN, Qt::Key_Down}};
    for (const auto& [vk, key] : editKeys)
        if (vk == code) {
            QKeyEvent press(QEvent::KeyPress, key,
                            GetKeyState(VK_SHIFT) < 0 ? Qt::ShiftModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(year, &press);
        }
    return true; // a character key's character follows as WM_CHAR
}

void TPopupMonthCalendarEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    // Records the page shown at the press for Click, then goes on to the base handler.
    case WM_LBUTTONDOWN:
        if (QCalendarWidget* c = Calendar()) {
            FDownYearShown = c->yearShown();
            FDownMonthShown = c->monthShown();
        }
        break;
    // Asks for arrows, Tab and characters so the calendar's keys are not taken by dialog
    // navigation.
    case WM_GETDLGCODE:
        TMonthCalendar::Dispatch(Message);
        Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
        return;
    // Enter and Escape close at once. FKeyClosedByQuery is set after CloseUp, because hiding the
    // calendar runs CM_SHOWINGCHANGED, which clears it. The value must survive until the matching
    // KeyDown.
    case CM_WANTSPECIALKEY:
        if (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE) {
            FKeyClosedByQuery = 0;
            CloseUp(Message.WParam == VK_RETURN);
            FKeyClosedByQuery = Word(Message.WParam);
            Message.Result = 1;
            return;
        }
        break;
    // Posted by the outside-click watch and by a press on the frame. Both close without taking the
    // date.
    case WM_USER_CLOSEUP:
        CloseUp(false);
        return;
    // A press must not activate the popup, so the editor keeps the focus.
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        return;
    // The border width follows the look, and the window is recreated so WS_BORDER and the margins
    // in CreateWidget match it.
    case CM_CTL3DCHANGED:
        TMonthCalendar::Dispatch(Message);
        FBorderWidth = Ctl3D() ? 2 : 0;
        if (HandleAllocated()) RecreateWnd();
        return;
    case CM_SHOWINGCHANGED:
        TMonthCalendar::Dispatch(Message);
        FKeyClosedByQuery = 0;
        // A click anywhere else closes the calendar without taking its date.
        if (Showing()) {
            auto* anchor = dynamic_cast<TControl*>(Owner());
            FWatch = std::make_unique<TPopupWatchEh>(
                this, anchor, [this] { PostMessage(Handle(), WM_USER_CLOSEUP, 0, 0); });
        } else {
            FWatch.reset();
            CloseYearField(false);
        }
        return;
    default:
        break;
    }
    TMonthCalendar::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TPopupListboxItemEh

bool TPopupListboxItemEh::IsSelectable(TPopupListboxEh*, int) {
    return true;
}
// The default row draws like a row without an object.
void TPopupListboxItemEh::DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect,
                                   TOwnerDrawState State) {
    Sender->DefaultDrawItem(ItemIndex, ARect, State);
}
void TPopupListboxItemEh::HandleMouseDown(TPopupListboxEh*, int, TPoint, TMouseButton, TShiftState) {}
void TPopupListboxItemEh::HandleMouseMove(TPopupListboxEh*, int, TPoint, TShiftState) {}
// Whether the list closes is left to CloseOnExecute. The default does not call Execute.
void TPopupListboxItemEh::HandleMouseUp(TPopupListboxEh* Sender, int ItemIndex, TPoint, TMouseButton,
                                        TShiftState, bool& IsCloseListbox) {
    IsCloseListbox = CloseOnExecute(Sender, ItemIndex);
}
void TPopupListboxItemEh::HandleKey(TPopupListboxEh*, int, Char&, TShiftState, bool&) {}
// True by default, so a release on such a row closes the list.
bool TPopupListboxItemEh::CloseOnExecute(TPopupListboxEh*, int) {
    return true;
}
void TPopupListboxItemEh::Execute(TPopupListboxEh*, int, TPoint, TShiftState) {}

// ---------------------------------------------------------------------------------------------
// TPopupListboxEh

uint32_t (*TPopupListboxEh::TickCount)() = &GetTickCount;

// Owner-drawn fixed rows. OnData and OnDataObject serve rows from FExtItems once the list is
// switched to virtual mode. The grip is a triangular child, hidden until the owner shows it.
TPopupListboxEh::TPopupListboxEh(TComponent* AOwner) : TCustomListBox(AOwner) {
    TControlStyle cs = ControlStyle();
    cs.Include(csReplicatable);
    SetControlStyle(cs);
    SetStyle(lbOwnerDrawFixed);
    SetTabStop(false);
    SetVisible(false);
    OnData = TLBGetDataEvent(this, &TPopupListboxEh::ItemText);
    OnDataObject = TLBGetDataObjectEvent(this, &TPopupListboxEh::ExtItemObject);
    FSizeGrip = new TSizeGripEh(this);
    FSizeGrip->SetParent(this);
    FSizeGrip->SetTriangleWindow(true);
    FSizeGrip->SetVisible(false); // shown when the owner asks for it
    FBorderWidth = Ctl3D() ? 2 : 0;
}

TPopupListboxEh::~TPopupListboxEh() = default;

// WS_CLIPCHILDREN keeps the list's painting off its child grip and scroll bar. A plain border is
// added for custom styles or without 3-D. The class style is merged here, unlike the calendar's.
void TPopupListboxEh::CreateParams(TCreateParams& Params) {
    TCustomListBox::CreateParams(Params);
    Params.Style |= WS_POPUP | WS_CLIPCHILDREN;
    Params.Style &= ~DWORD(WS_CHILD);
    if (CustomStyleInUse() || !Ctl3D()) Params.Style |= WS_BORDER;
    Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    Params.WindowClass.style |= CS_SAVEBITS | CS_DROPSHADOW;
}

// The parent is ignored so the list can be a top-level drop-down window.
QWidget* TPopupListboxEh::CreateWidget(const TCreateParams& Params, QWidget* /*ParentWidget*/) {
    QWidget* w = TCustomListBox::CreateWidget(Params, nullptr);
    MakeDropDownWindow(w);
    return w;
}

// The new window's client size may differ, so the grip is put back into its corner.
void TPopupListboxEh::CreateWnd() {
    TCustomListBox::CreateWnd();
    FSizeGrip->UpdatePosition();
}

void TPopupListboxEh::InitWidget() {
    TCustomListBox::InitWidget();
    PaintBorder();
}

// Text height of the list's font on the screen DC. SetBounds uses it when ItemHeight is 0.
int TPopupListboxEh::GetTextHeight() {
    HDC dc = ScreenDC();
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRICW tm;
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    return tm.tmHeight;
}

// Negative indexes, and calls before there is a window, are ignored. The background is not erased,
// so the row is repainted without flicker.
void TPopupListboxEh::InvalidateIndex(int Index) {
    if (Index < 0 || !HandleAllocated()) return;
    TRect r = ItemRect(Index);
    InvalidateRect(Handle(), &r, FALSE);
}

// The frame that the window styles add, computed from a fresh CreateParams, plus the painted
// border at the top and the bottom. For example: a 3-D list without WS_BORDER gives 0 + 2*2 = 4.
int TPopupListboxEh::NonClientHeight() {
    TCreateParams p;
    CreateParams(p);
    TRect r(0, 0, 0, 0);
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    return r.Height() + 2 * FBorderWidth;
}

// At least one row. Example: ItemHeight 16, 7 rows and non-client 4 give a height of 116.
void TPopupListboxEh::SetRowCount(int Value) {
    SetHeight(std::max(Value, 1) * ItemHeight() + NonClientHeight());
}

// The height is rounded down to whole rows. Example: itemHeight 16, nc 4, AHeight 120 give rows =
// 116/16 = 7 and a height of 4+112 = 116. At least one row is kept. FSizeGrip is null until the
// constructor creates it, so it is checked before use.
void TPopupListboxEh::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const int itemHeight = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    const int nc = NonClientHeight();
    const int rows = std::max(1, (AHeight - nc) / std::max(itemHeight, 1));
    FRowCount = rows;
    // Never smaller than a scroll bar is wide and high, so that the grip and the bar fit.
    TCustomListBox::SetBounds(ALeft, ATop, std::max(AWidth, GetSystemMetrics(SM_CXVSCROLL)),
                              std::max(nc + rows * itemHeight, GetSystemMetrics(SM_CYHSCROLL)));
    if (FSizeGrip) {
        FSizeGrip->UpdatePosition();
        FSizeGrip->BringToFront();
    }
    FSizeGripResized = true;
}

// A non-null list switches to virtual owner draw with its count taken now. Setting the same list
// again is ignored, so a changed count needs SetCount. Null returns to Items.
void TPopupListboxEh::SetExtItems(TStrings* Value) {
    if (FExtItems == Value) return;
    FExtItems = Value;
    SetStyle(Value ? lbVirtualOwnerDraw : lbOwnerDrawFixed);
    if (Value) SetCount(Value->Count());
}

// Row text in virtual mode. Without FExtItems, Data is left as it was.
void TPopupListboxEh::ItemText(TWinControl*, int Index, String& Data) {
    if (FExtItems) Data = FExtItems->Strings(Index);
}

void TPopupListboxEh::ExtItemObject(TWinControl*, int Index, TObject*& DataObject) {
    if (FExtItems) DataObject = FExtItems->Objects(Index);
}

// Gives null unless item objects are on and the index is in range. Objects that are not of the row
// class also give null, and those rows then use default drawing and behaviour.
TPopupListboxItemEh* TPopupListboxEh::ItemObject(int Index) {
    if (!FUseItemObjects || Index < 0 || Index >= Count()) return nullptr;
    TObject* o = FExtItems ? FExtItems->Objects(Index) : Items()->Objects(Index);
    return dynamic_cast<TPopupListboxItemEh*>(o);
}

void TPopupListboxEh::PaintBorder() {
    // The list's frame is its border: raised and two pixels wide when 3-D, else a plain line.
    if (QFrame* frame = List()) {
        if (FBorderWidth > 0) {
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
            frame->setLineWidth(FBorderWidth);
        } else {
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setLineWidth(1);
        }
    }
}

// Without images, the text is drawn 2 pixels in. With images, a strip of image width + 4 holds the
// image on the leading side. OnGetImageIndex, called with the Owner, may replace the default image
// index, which is the row index. Example: 16-pixel images give a 20-pixel strip, and left-to-right
// text starts at Left+21.
void TPopupListboxEh::DefaultDrawItem(int Index, const TRect& ARect, TOwnerDrawState State) {
    TCanvas* c = Canvas();
    String text = FExtItems ? FExtItems->Strings(Index) : Items()->Strings(Index);
    if (!FImageList) {
        c->FillRect(ARect);
        c->TextRect(ARect, ARect.Left + 2, ARect.Top, text);
        return;
    }
    const int strip = FImageList->Width() + 4;
    const bool rtl = UseRightToLeftAlignment();
    TRect imageRect = ARect, textRect = ARect;
    if (rtl) {
        imageRect.Left = ARect.Right - strip;
        textRect.Right = imageRect.Left;
    } else {
        imageRect.Right = ARect.Left + strip;
        textRect.Left = imageRect.Right;
    }
    int imageIndex = Index;
    if (OnGetImageIndex) OnGetImageIndex(Owner(), Index, imageIndex);
    c->FillRect(ARect);
    PaintImageCentred(c->Handle(), imageRect, FImageList, imageIndex, State.Contains(odSelected));
    const int x = rtl ? textRect.Right - c->TextWidth(text) - 2 : ARect.Left + FImageList->Width() + 5;
    HDC dc = c->Handle();
    // ETO_OPAQUE fills textRect with the DC's background, so the brush colour is copied into the
    // DC first.
    SetBkColor(dc, COLORREF(ColorToRGB(c->Brush()->Color())));
    SetTextColor(dc, COLORREF(ColorToRGB(c->Font()->Color())));
    ExtTextOut(dc, x, ARect.Top, ETO_OPAQUE | ETO_CLIPPED, &textRect, text);
}

// The brush and the font are set for the normal or the highlighted state before the row object or
// the default draw paints. Index -1 means an empty list, so only the rectangle is filled.
void TPopupListboxEh::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    TPopupListboxItemEh* obj = ItemObject(Index);
    // The list never takes the focus from its editor, yet its current row shows as focused.
    if (Index >= 0 && Index == ItemIndex()) State.Include(odFocused);
    // A row that cannot be selected never shows the focus mark, even when it is the current row.
    if (obj && !obj->IsSelectable(this, Index)) State.Exclude(odFocused);
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetColor(Color());
    if (State.Contains(odSelected)) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    }
    if (Index < 0) {
        c->FillRect(Rect);
        return;
    }
    if (obj)
        obj->DrawItem(this, Index, Rect, State);
    else
        DefaultDrawItem(Index, Rect, State);
    if (State.Contains(odFocused)) {
        // Round the text part: the image strip stays outside.
        TRect focus = Rect;
        // Only default-drawn rows have a known image strip to leave out; a row object's layout is
        // its own.
        if (FImageList && !obj) {
            if (UseRightToLeftAlignment())
                focus.Right -= FImageList->Width() + 4;
            else
                focus.Left += FImageList->Width() + 4;
        }
        c->DrawFocusRect(focus);
    }
}

// The current row's object sees the key first, and its close result is ignored here. Backspace and
// Escape reset the search. Other control characters pass on unchanged. Typing within 2000 ms of
// the previous key extends the search text, up to 32 characters. Example: a then b quickly selects
// the first row starting with "ab", ignoring case. The unsigned difference also holds when the
// tick count wraps.
void TPopupListboxEh::KeyPress(Char& Key) {
    const int cur = ItemIndex();
    if (TPopupListboxItemEh* obj = ItemObject(cur)) {
        bool close = false;
        obj->HandleKey(this, cur, Key, CurrentShiftKeys(), close);
    }
    TCustomListBox::KeyPress(Key);
    if (Key == QChar(8) || Key == QChar(27)) {
        FSearchText.clear();
        return;
    }
    if (Key.unicode() < 32) return;
    const uint32_t now = TickCount();
    if (now - FSearchTickCount > 2000) FSearchText.clear();
    FSearchTickCount = now;
    if (FSearchText.size() < 32) FSearchText += Key;
    // The whole list from the top (not from row 0xFFFF on).
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const String s = FExtItems ? FExtItems->Strings(i) : Items()->Strings(i);
        if (LocaleCompareText(s.left(FSearchText.size()), FSearchText) == 0) {
            SetItemIndex(i);
            break;
        }
    }
    // Cleared for the caller after the search, so a typed character is used only for the search.
    Key = QChar(0);
}

// Holding the left button while captured drags the selection. With no button held, a real move
// makes the row under the mouse current and repaints the old and new hover rows. Comparing with
// FMousePos keeps a still mouse from undoing keyboard selection. The object of the row under the
// mouse gets the move.
void TPopupListboxEh::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomListBox::MouseMove(Shift, X, Y);
    const TPoint p(X, Y);
    // Dragging with the press held selects under the mouse.
    if (Shift.Contains(ssLeft) && MouseCapture()) {
        const int i = ItemAtPos(p, true);
        if (i >= 0) SetItemIndex(i);
    }
    if (p != FMousePos && !Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle)) {
        FMousePos = p;
        const int i = ItemAtPos(p, true);
        if (i >= 0) {
            SetItemIndex(i);
            if (i != FMouseIndex) {
                InvalidateIndex(FMouseIndex);
                InvalidateIndex(i);
                FMouseIndex = i;
            }
        }
    }
    if (TPopupListboxItemEh* obj = ItemObject(ItemAtPos(p, true)))
        obj->HandleMouseMove(this, ItemAtPos(p, true), p, Shift);
}

// Each press resets the close flag to true before any row object can change it.
void TPopupListboxEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FIsMouseUpCloseListbox = true;
    TCustomListBox::MouseDown(Button, Shift, X, Y);
    const int i = ItemAtPos(TPoint(X, Y), true);
    // A press handed over by the editor (dragged in from it) selects as a press of its own would.
    if (Button == mbLeft && i >= 0) SetItemIndex(i);
    if (TPopupListboxItemEh* obj = ItemObject(i)) obj->HandleMouseDown(this, i, TPoint(X, Y), Button, Shift);
}

// Capture is released before anything else. A row object may set FIsMouseUpCloseListbox to false
// to keep the list open; the flag stays set for whoever handles the release after the base
// MouseUp.
void TPopupListboxEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FIsMouseUpCloseListbox = true;
    if (Button == mbLeft && MouseCapture()) SetMouseCapture(false);
    const int i = ItemAtPos(TPoint(X, Y), true);
    if (TPopupListboxItemEh* obj = ItemObject(i))
        obj->HandleMouseUp(this, i, TPoint(X, Y), Button, Shift, FIsMouseUpCloseListbox);
    TCustomListBox::MouseUp(Button, Shift, X, Y);
}

// When the base does not handle the wheel, the list scrolls one row. Returning true keeps the
// wheel away from the parent.
bool TPopupListboxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    if (!TCustomListBox::DoMouseWheelDown(Shift, MousePos)) SetTopIndex(TopIndex() + 1);
    return true;
}

bool TPopupListboxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    // The top row is kept at 0 or more.
    if (!TCustomListBox::DoMouseWheelUp(Shift, MousePos)) SetTopIndex(std::max(0, TopIndex() - 1));
    return true;
}

void TPopupListboxEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_CTL3DCHANGED:
        // The painted border follows the look.
        TCustomListBox::Dispatch(Message);
        FBorderWidth = Ctl3D() ? 2 : 0;
        if (HandleAllocated()) RecreateWnd();
        return;
    // WParam carries a TSizeGripChangePosition value.
    case WM_USER_SIZEGRIPSIDE:
        FSizeGrip->ChangePosition(TSizeGripChangePosition(Message.WParam));
        return;
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        return;
    // The current row is repainted when the mouse enters or leaves, so it is redrawn in its new
    // state.
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        TCustomListBox::Dispatch(Message);
        InvalidateIndex(ItemIndex());
        return;
    case WM_USER_CLOSEUP:
        if (auto* c = dynamic_cast<IComboEditEh*>(Owner())) c->CloseUp(false);
        return;
    // Only an owner that is an editor gets a watch. For other owners, any earlier watch is
    // dropped.
    case CM_SHOWINGCHANGED:
        TCustomListBox::Dispatch(Message);
        // An owner that closes popups (an editor) is asked to close the list on a click elsewhere.
        if (Showing() && dynamic_cast<IComboEditEh*>(Owner()))
            FWatch = std::make_unique<TPopupWatchEh>(this, dynamic_cast<TControl*>(Owner()), [this] {
                PostMessage(Handle(), WM_USER_CLOSEUP, 0, 0);
            });
        else
            FWatch.reset();
        return;
    default:
        break;
    }
    TCustomListBox::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TMRUListEh

TMRUListEh::TMRUListEh(TPersistent* AOwner) : FItems(std::make_unique<TStringList>()), FOwner(AOwner) {}

TMRUListEh::~TMRUListEh() = default;

// Active, Items and Limit go through their setters, so OnActiveChanged fires and the limit trims.
// Rows and CaseSensitive are copied directly. Other sources go to the base Assign.
void TMRUListEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TMRUListEh*>(Source)) {
        SetActive(s->FActive);
        SetItems(s->FItems.get());
        SetLimit(s->FLimit);
        FRows = s->FRows;
        FCaseSensitive = s->FCaseSensitive;
        return;
    }
    TPersistent::Assign(Source);
}

void TMRUListEh::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (OnActiveChanged) OnActiveChanged(this);
}

void TMRUListEh::SetItems(TStrings* Value) {
    FItems->Assign(Value);
}

// A negative limit counts as 0 and empties the list. A changed limit drops the oldest entries at
// once.
void TMRUListEh::SetLimit(int Value) {
    Value = std::max(Value, 0);
    if (FLimit == Value) return;
    FLimit = Value;
    Trim();
}

// The newest entry is at the end, so trimming removes from index 0.
void TMRUListEh::Trim() {
    while (FItems->Count() > FLimit)
        FItems->Delete(0);
}

// Blank or whitespace-only text is ignored. A match is moved to the end, keeping its stored
// spelling. Example with limit 3 and A,B,C: adding B gives A,C,B, then adding D gives A,C,B,D,
// which trims to C,B,D.
void TMRUListEh::Add(const String& S) {
    if (::Trim(S).isEmpty()) return;
    for (int i = 0; i < FItems->Count(); ++i) {
        const String& item = FItems->Strings(i);
        const bool same = FCaseSensitive ? item == S : LocaleCompareText(item, S) == 0;
        if (same) {
            FItems->Move(i, FItems->Count() - 1);
            return;
        }
    }
    FItems->Add(S);
    Trim();
}

// Copies the entries that start with MaskText, matched by locale, in their stored order.
// OnFilterItem may overturn each decision. When FCancelIfKeyInQueue is set, a waiting key press
// found at every hundredth entry stops the filter with false and leaves a partial list. EndUpdate
// always runs.
bool TMRUListEh::FilterItemsTo(TStrings* FilteredItems, const String& MaskText) {
    FilteredItems->BeginUpdate();
    return TryFinally(
        [&] {
            FilteredItems->Clear();
            for (int i = 0; i < FItems->Count(); ++i) {
                if (i % 100 == 0 && FCancelIfKeyInQueue) {
                    MSG m;
                    if (PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) return false;
                }
                const String& item = FItems->Strings(i);
                const String head = item.left(MaskText.size());
                bool accept = FCaseSensitive ? LocaleCompareStr(head, MaskText) == 0
                                             : LocaleCompareText(head, MaskText) == 0;
                if (OnFilterItem) OnFilterItem(this, accept);
                if (accept) FilteredItems->Add(item);
            }
            return true;
        },
        [&] { FilteredItems->EndUpdate(); });
}

// Both only raise the owner's events; the list itself does no dropping down or closing.
void TMRUListEh::DropDown() {
    if (OnSetDropDown) OnSetDropDown(this);
}

void TMRUListEh::CloseUp(bool Accept) {
    if (OnSetCloseUpEvent) OnSetCloseUpEvent(this, Accept);
}

// ---------------------------------------------------------------------------------------------
// TMRUListboxEh

TMRUListboxEh::TMRUListboxEh(TComponent* AOwner) : TPopupListboxEh(AOwner) {
    // A scroll bar of its own, hidden until rows overflow. Moving it sets the list's top row.
    FScrollBar = new TScrollBar(this);
    FScrollBar->SetKind(sbVertical);
    FScrollBar->SetParent(this);
    FScrollBar->SetVisible(false);
    FScrollBar->OnChange =
        TNotifyEvent::Callable([this](TObject*) { SetTopIndex(FScrollBar->Position()); }, this);
}

// The lock stops the list's valueChanged handler from running this again while the bar is updated.
// The bar sits at the right edge and is shortened past a right-side grip. Example: 20 rows,
// ItemHeight 16, client 112 give 7 visible rows, a range of 0..19 and a page of 7. A visible bar
// squares a right grip so the two meet. Otherwise the grip stays a triangle.
void TMRUListboxEh::UpdateScrollBar() {
    if (!HandleAllocated()) return;
    FScrollBarLockMove = true;
    ScopeExit unlock([&]() noexcept { FScrollBarLockMove = false; });
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    const TSizeGripPostion gp = SizeGrip()->Position();
    int top = 0, bottom = ClientHeight();
    if (gp == sgpTopRight) top = SizeGrip()->Height();
    if (gp == sgpBottomRight) bottom -= SizeGrip()->Height();
    FScrollBar->SetBounds(ClientWidth() - w, top, w, bottom - top);
    const int rows = ItemHeight() > 0 ? ClientHeight() / ItemHeight() : 0;
    const bool rightGrip = gp == sgpTopRight || gp == sgpBottomRight;
    if (Count() > 0 && Count() > rows) {
        FScrollBar->SetParams(TopIndex(), 0, Count() - 1);
        FScrollBar->SetPageSize(rows);
        FScrollBar->SetVisible(true);
        SizeGrip()->SetTriangleWindow(!rightGrip);
    } else {
        FScrollBar->SetVisible(false);
        SizeGrip()->SetTriangleWindow(true);
    }
}

void TMRUListboxEh::InitWidget() {
    TPopupListboxEh::InitWidget();
    // The bar shows where the list stands, however it came there: the wheel over the list or
    // over the bar, keys, the bar itself, or TopIndex and ItemIndex set by a program.
    QListWidget* l = List();
    // Any change of the list's own scroll position refreshes the custom bar, unless
    // UpdateScrollBar caused it.
    QObject::connect(l->verticalScrollBar(), &QScrollBar::valueChanged, l, Guarded([this](int) {
                         if (!FScrollBarLockMove) UpdateScrollBar();
                     }));
}

// The base handles each message first, so the bar is fitted to the size and position that result.
void TMRUListboxEh::Dispatch(TMessage& Message) {
    TPopupListboxEh::Dispatch(Message);
    switch (Message.Msg) {
    case WM_SIZE:
    case WM_MOUSEWHEEL:
    case WM_USER_SIZEGRIPSIDE:
    case CM_CHANGED:
        UpdateScrollBar();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TSpecRowEh

TSpecRowEh::TSpecRowEh(TPersistent* Owner)
    : FCellsStrings(std::make_unique<TStringList>()), FFont(std::make_unique<TFont>()), FOwner(Owner) {
    // The first copy is made before OnChange is hooked, so it does not count as an assigned font.
    FFont->Assign(DefaultFont());
    FFont->OnChange = TNotifyEvent(this, &TSpecRowEh::FontChanged);
}

TSpecRowEh::~TSpecRowEh() = default;

// Notifications are held while an update is open. Each EndUpdate that brings the count to zero
// sends one.
void TSpecRowEh::Changed() {
    if (FUpdateCount == 0 && OnChanged) OnChanged(this);
}

// Never goes below zero, so an extra EndUpdate still notifies but does not unbalance later
// updates.
void TSpecRowEh::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

// An edit made through the font that Font() returns marks it assigned, so it stops following the
// owner and is stored. The syncing in Font() and the copy in SetFont set FFontUpdating and are not
// counted.
void TSpecRowEh::FontChanged(TObject*) {
    if (FFontUpdating) return;
    FFontAssigned = true;
    Changed();
}

// The owner control's font when the owner is a control, else the row's own font.
TFont* TSpecRowEh::DefaultFont() const {
    if (auto* c = dynamic_cast<TControl*>(FOwner)) return c->Font();
    return FFont.get();
}

TColor TSpecRowEh::DefaultColor() const {
    if (auto* c = dynamic_cast<TCustomControl*>(FOwner)) return c->Color();
    return FColor;
}

// Until a font is assigned, each read copies the owner's font again when the handles differ, so
// the row keeps following its owner.
TFont* TSpecRowEh::Font() {
    TFont* def = DefaultFont();
    if (!FFontAssigned && def != FFont.get() && def->Handle() != FFont->Handle()) {
        FFontUpdating = true;
        ScopeExit done([&]() noexcept { FFontUpdating = false; });
        FFont->Assign(def);
    }
    return FFont.get();
}

// Marks the font assigned even when Value equals the current font.
void TSpecRowEh::SetFont(TFont* Value) {
    {
        // One notification for the whole write, not one from the font as well.
        FFontUpdating = true;
        ScopeExit done([&]() noexcept { FFontUpdating = false; });
        FFont->Assign(Value);
    }
    FFontAssigned = true;
    Changed();
}

// The first write always counts, even with the current value, so the colour becomes stored from
// then on.
void TSpecRowEh::SetColor(TColor Value) {
    if (FColorAssigned && FColor == Value) return;
    FColor = Value;
    FColorAssigned = true;
    Changed();
}

// A value that VariantsEqual finds equal, but of another variant type, is still stored and
// notified.
void TSpecRowEh::SetValue(const Variant& Value) {
    if (VariantsEqual(FValue, Value) && VarType(FValue) == VarType(Value)) return;
    FValue = Value;
    Changed();
}

void TSpecRowEh::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    Changed();
}

void TSpecRowEh::SetShowIfNotInKeyList(bool Value) {
    if (FShowIfNotInKeyList == Value) return;
    FShowIfNotInKeyList = Value;
    Changed();
}

// An index out of range gives an empty string.
String TSpecRowEh::GetCellText(int Index) const {
    return Index >= 0 && Index < FCellsStrings->Count() ? FCellsStrings->Strings(Index) : String();
}

// A hidden row matches no key.
bool TSpecRowEh::LocateKey(const Variant& KeyValue) const {
    return FVisible && VariantsEqual(FValue, KeyValue);
}

// Unchanged text is ignored. The cells are rebuilt inside one update of the cell list, and the row
// notifies once.
void TSpecRowEh::SetCellsText(const String& Value) {
    if (FCellsText == Value) return;
    FCellsText = Value;
    FCellsStrings->BeginUpdate();
    TryFinally([&] { ParseCells(Value); }, [&] { FCellsStrings->EndUpdate(); });
    Changed();
}

// Cells are split at ';'. A cell that starts with '"' runs to the next lone quote, with ""
// standing for one quote, and may hold ';'. Example: a;"b;""c""";d gives a, b;"c" and d. An
// unquoted cell ends at ';' or a control character. Leading blanks are skipped only before the
// first cell. A trailing ';' adds no empty cell. Text after a closing quote starts a new cell.
void TSpecRowEh::ParseCells(const String& Value) {
    FCellsStrings->Clear();
    // A NUL ends the text, as it would a C string; read on, it matches none of the rules below
    // and the parser would stop moving.
    const qsizetype nul = Value.indexOf(QChar(0));
    const qsizetype n = nul >= 0 ? nul : Value.size();
    qsizetype i = 0;
    while (i < n && Value.at(i).unicode() >= 1 && Value.at(i).unicode() <= 32)
        ++i;
    while (i < n) {
        String cell;
        if (Value.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Value.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && Value.at(i + 1) == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += Value.at(i++);
            }
        } else {
            while (i < n && Value.at(i) != QLatin1Char(';') && Value.at(i).unicode() >= 32)
                cell += Value.at(i++);
        }
        FCellsStrings->Add(cell);
        while (i < n && Value.at(i).unicode() >= 1 && Value.at(i).unicode() <= 31)
            ++i;
        if (i < n && Value.at(i) == QLatin1Char(';')) {
            ++i;
            while (i < n && Value.at(i).unicode() >= 1 && Value.at(i).unicode() <= 31)
                ++i;
        }
    }
}

// All writes happen inside one update, so Assign sends a single notification. The colour is always
// taken and so becomes assigned. The font is copied only when the source's font was assigned.
// Other sources go to the base Assign.
void TSpecRowEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TSpecRowEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    BeginUpdate();
    TryFinally(
        [&] {
            SetCellsText(s->FCellsText);
            SetColor(s->Color());
            if (s->FFontAssigned) SetFont(s->FFont.get());
            FShortCut = s->FShortCut;
            SetShowIfNotInKeyList(s->FShowIfNotInKeyList);
            SetValue(s->FValue);
            SetVisible(s->FVisible);
        },
        [&] { EndUpdate(); });
}

// Stored properties (the enumerations' names are in ToolCtrlsEhPublished.cpp).

KVT_PUBLISHED(TMRUListEh) {
    using C = TMRUListEh;
    P.Prop("AutoAdd", &C::AutoAdd, &C::SetAutoAdd).Default(true);
    P.Prop("Active", &C::Active, &C::SetActive).Default(false);
    P.Prop("CaseSensitive", &C::CaseSensitive, &C::SetCaseSensitive).Default(false);
    P.Prop("Items", &C::Items, &C::SetItems);
    P.Prop("Limit", &C::Limit, &C::SetLimit).Default(100);
    P.Prop("Rows", &C::Rows, &C::SetRows).Default(7);
}

KVT_PUBLISHED(TSpecRowEh) {
    using C = TSpecRowEh;
    P.Prop("CellsText", &C::CellsText, &C::SetCellsText);
    // Colour and font are stored only once assigned, so an unassigned row keeps following its
    // owner after loading.
    P.Prop("Color", &C::Color, &C::SetColor).Stored(&C::ColorAssigned);
    P.Prop(
         "Font", [](C* c) { return c->Font(); }, &C::SetFont)
        .Stored(&C::FontAssigned);
    P.Prop("ShortCut", &C::ShortCut, &C::SetShortCut).Default(32814);
    P.Prop("ShowIfNotInKeyList", &C::ShowIfNotInKeyList, &C::SetShowIfNotInKeyList).Default(true);
    // The value is stored only when it is not null.
    P.Prop("Value", &C::Value, &C::SetValue).Stored([](C* c) { return !c->Value().IsNull(); });
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(false);
}
