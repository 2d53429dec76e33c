// Qt events of our windows become messages: mouse, wheel, keys, focus, activation, painting.

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <QImage>
#include <QPaintEngine>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QEvent* gDelivering = nullptr;

LPARAM KeyData(const QKeyEvent* ke, bool release, bool repeat) {
    uint32_t d = 1; // repeat count
    d |= (uint32_t(ke->nativeScanCode()) & 0xFF) << 16;
    if (ke->modifiers() & Qt::AltModifier) d |= 1u << 29;
    if (repeat || release) d |= 1u << 30;
    if (release) d |= 1u << 31;
    return LPARAM(int32_t(d));
}

WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

void SyncModifiers(Qt::KeyboardModifiers m) {
    QueueKeyState(VK_SHIFT, m & Qt::ShiftModifier);
    QueueKeyState(VK_CONTROL, m & Qt::ControlModifier);
    QueueKeyState(VK_MENU, m & Qt::AltModifier);
}

// A wrapped scroll area (a list box, a memo) may hold child windows of its own, such as a
// drop-down list's size grip in a corner. As on the window system, they lie above the area's
// scroll bars; Qt raises its scroll-bar containers when it shows them, so they go to the bottom
// again (they never overlap the viewport, which they would then lie under).
void KeepScrollBarsBelowChildren(QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) return;
    const QString& name = w->objectName();
    if (name != QLatin1String("qt_scrollarea_vcontainer") &&
        name != QLatin1String("qt_scrollarea_hcontainer"))
        return;
    QWidget* area = w->parentWidget();
    if (!area || !area->property("kvt_hwnd").isValid()) return;
    const QObjectList& siblings = area->children();
    if (!siblings.isEmpty() && siblings.first() == w) return;
    w->lower();
}

// Whether the X server has the key (an X key code) down now; false where there is no X server.
// The answer comes after every event the server sent before it.
bool KeyDownOnTheServer(quint32 code) {
#if QT_CONFIG(xcb)
    if (code == 0 || code > 255) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!r) return false;
    const bool down = (r->keys[code / 8] >> (code % 8)) & 1;
    std::free(r);
    return down;
#else
    Q_UNUSED(code);
    return false;
#endif
}

class TEventBridge : public QObject {
public:
    TEventBridge() {
        FHeldTimer.setSingleShot(true);
        FHeldTimer.setInterval(20);
        connect(&FHeldTimer, &QTimer::timeout, this, Guarded([this] { CheckHeldRelease(); }));
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        return GuardedAnswer([this, o, e] { return Filter(o, e); });
    }

private:
    bool Filter(QObject* o, QEvent* e) {
        if (e == gDelivering) return false;
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::ZOrderChange:
            KeepScrollBarsBelowChildren(o);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->property("kvt_ncbar").isValid()) return false;
        if (TransparentForInput(w->window())) return PassThrough(w, e);
        if (e->type() == QEvent::Leave && w->property("kvt_hwnd").isValid() && OverTransparentWindow(w))
            return true; // the pointer is still over the window, under a tool tip
        HWND h = HandleOfWidget(w);
        if (!h) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return Mouse(w, h, static_cast<QMouseEvent*>(e));
        case QEvent::Wheel: {
            // The wheel goes to the window under the pointer. A tilt (or a sideways swipe) is the
            // horizontal wheel, whose positive turn is to the right; Qt counts it to the left.
            auto* we = static_cast<QWheelEvent*>(e);
            const QPoint angle = we->angleDelta();
            const bool sideways = std::abs(angle.x()) > std::abs(angle.y());
            const int delta = sideways ? -angle.x() : angle.y();
            if (delta == 0) return true;
            QPoint g = we->globalPosition().toPoint();
            // A disabled window is not hit: the turn goes to the enabled window around it (a
            // disabled parent disables what it holds). Within a disabled top-level window nobody
            // gets it.
            QWidget* to = w;
            while (!to->isEnabled()) {
                if (to->isWindow()) return true;
                to = to->parentWidget();
            }
            if (to != w) h = HandleOfWidget(to);
            if (!h) return true;
            SyncModifiers(we->modifiers());
            WPARAM wp = MAKEWPARAM(Word(MouseKeys(we->buttons(), we->modifiers())), Word(SmallInt(delta)));
            // A wrapped scroll area (a list, a memo) scrolls by the event itself when nothing
            // took the wheel before its default handling.
            std::shared_ptr<QEvent> turn(
                to == w ? we->clone()
                        : new QWheelEvent(to->mapFromGlobal(we->globalPosition()), we->globalPosition(),
                                          we->pixelDelta(), angle, we->buttons(), we->modifiers(),
                                          we->phase(), we->inverted(), we->source(), we->pointingDevice()));
            QueueInputMessage(h, sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wp, PointToLParam(g.x(), g.y()),
                              std::move(turn), to);
            return true;
        }
        case QEvent::ShortcutOverride: {
            // Keys reach the window first; Qt shortcuts of the wrapped widgets do not eat them.
            e->accept();
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return Key(w, h, static_cast<QKeyEvent*>(e));
        case QEvent::InputMethod: {
            // Text an input method composed (a dead key, a compose sequence) is typed as the
            // platform's characters; the window never takes it, nor shows a composition.
            auto* im = static_cast<QInputMethodEvent*>(e);
            for (QChar c : im->commitString())
                if (c.unicode() >= 32 && c.unicode() != 0x7F)
                    QueueInputMessageDeferred(h, WM_CHAR, c.unicode(), 1, nullptr, nullptr);
            PumpInput();
            return true;
        }
        case QEvent::ContextMenu: {
            auto* ce = static_cast<QContextMenuEvent*>(e);
            if (ce->reason() == QContextMenuEvent::Keyboard)
                QueueInputMessage(h, WM_CONTEXTMENU, WPARAM(h), PointToLParam(-1, -1), nullptr, nullptr);
            return true;
        }
        case QEvent::Enter:
        case QEvent::Leave:
            if (w->property("kvt_hwnd").isValid())
                GuardedCall([h, enter = e->type() == QEvent::Enter] {
                    if (TWinControl* c = FindControl(h)) {
                        if (!enter) {
                            TControl*& mc = TWindowBridge::MouseControl(c);
                            if (mc) {
                                TControl* old = mc;
                                mc = nullptr;
                                old->Perform(CM_MOUSELEAVE, 0, 0);
                            }
                        }
                        c->Perform(enter ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
                    }
                });
            return false;
        default:
            return false;
        }
    }

    static bool TransparentForInput(const QWidget* top) {
        return top->windowFlags().testFlag(Qt::WindowTransparentForInput);
    }
    // A window that takes no input (a tool tip) at the pointer, over the widget.
    static bool OverTransparentWindow(const QWidget* w) {
        const QPoint g = QCursor::pos();
        if (!QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(g)) return false;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && TransparentForInput(t) && t->geometry().contains(g)) return true;
        return false;
    }
    // Mouse events Qt hands to a window that takes no input go to the window below it, as the
    // window system would have sent them; its enter and leave events are dropped.
    bool PassThrough(QWidget* w, QEvent* e) {
        auto* me = dynamic_cast<QMouseEvent*>(e);
        if (!me) return true;
        const QPoint g = me->globalPosition().toPoint();
        QWidget* below = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (t == w->window() || !t->isVisible() || TransparentForInput(t) || !t->geometry().contains(g))
                continue;
            if (!below || t == QApplication::activeWindow()) below = t;
        }
        if (!below) return true;
        QWidget* target = below->childAt(below->mapFromGlobal(g));
        if (!target) target = below;
        QMouseEvent copy(me->type(), QPointF(target->mapFromGlobal(g)), me->globalPosition(), me->button(),
                         me->buttons(), me->modifiers());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }

    bool Mouse(QWidget* w, HWND h, QMouseEvent* me) {
        HWND target = h;
        HWND cap = GetCapture();
        if (cap && cap != h && FindWindowRecord(cap)) target = cap;
        TWindowRecord* rec = FindWindowRecord(target);
        if (!rec || !rec->Widget) return false;
        QPoint g = me->globalPosition().toPoint();
        QPoint local = rec->Widget->mapFromGlobal(g);
        TRect nc = NonClientInsets(rec);
        int x = local.x() - nc.Left, y = local.y() - nc.Top;
        SyncModifiers(me->modifiers());
        Qt::MouseButton b = me->button();
        UINT msg = WM_MOUSEMOVE;
        int base = b == Qt::LeftButton    ? WM_LBUTTONDOWN
                   : b == Qt::RightButton ? WM_RBUTTONDOWN
                                          : WM_MBUTTONDOWN;
        int vk = b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON : VK_MBUTTON;
        switch (me->type()) {
        case QEvent::MouseButtonPress:
            if (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton) return true;
            msg = UINT(base);
            QueueKeyState(vk, true);
            break;
        case QEvent::MouseButtonDblClick:
            if (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton) return true;
            msg = UINT(base + 2);
            QueueKeyState(vk, true);
            break;
        case QEvent::MouseButtonRelease:
            if (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton) return true;
            msg = UINT(base + 1);
            QueueKeyState(vk, false);
            break;
        default:
            break;
        }
        // A window that claims a part of its frame (WM_NCHITTEST answering other than
        // HTCLIENT) gets the non-client message there, with the hit code and the screen point,
        // while no window holds the capture.
        if (!cap && rec->Control) {
            const int cw = rec->Widget->width() - nc.Left - nc.Right;
            const int ch = rec->Widget->height() - nc.Top - nc.Bottom;
            if (x < 0 || y < 0 || x >= cw || y >= ch) {
                const LPARAM screen = PointToLParam(g.x(), g.y());
                LRESULT hit = HTCLIENT;
                GuardedCall([h, screen, &hit] { hit = SendMessage(h, WM_NCHITTEST, 0, screen); });
                if (hit != HTCLIENT) {
                    if (msg == WM_MOUSEMOVE)
                        GuardedCall([h, hit] {
                            SendMessage(h, WM_SETCURSOR, WPARAM(h),
                                        MAKELPARAM(Word(hit), Word(WM_MOUSEMOVE)));
                        });
                    QueueInputMessage(h, WM_NCMOUSEMOVE + (msg - WM_MOUSEMOVE), WPARAM(hit), screen, nullptr,
                                      nullptr);
                    return true;
                }
            }
        }
        if (msg == WM_MOUSEMOVE && !cap)
            GuardedCall([h, &x] {
                (void)x;
                SendMessage(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(Word(HTCLIENT), Word(WM_MOUSEMOVE)));
            });
        std::shared_ptr<QEvent> ev(target == h ? me->clone() : nullptr);
        QueueInputMessage(target, msg, MouseKeys(me->buttons(), me->modifiers()), PointToLParam(x, y), ev,
                          target == h ? w : nullptr);
        return true;
    }

    // The X server repeats a held key as a release and a press with one time stamp. Qt tells the
    // pair by the press that follows, but reads it a moment after the release when the program
    // is busy, and then hands the release on as the user's. A release whose key the server still
    // has down waits here: the press of its pair drops it; anything else, or the key found up,
    // sends it on first.
    struct THeldRelease {
        QPointer<QWidget> Widget;
        HWND Window = nullptr;
        std::unique_ptr<QKeyEvent> Event;
    };
    THeldRelease FHeld;
    QTimer FHeldTimer;

    bool HoldsRelease() const { return FHeld.Event != nullptr; }
    // Whether the key event is the repeat's press of the release held.
    bool PairsHeldRelease(const QKeyEvent* ke) const {
        return HoldsRelease() && ke->type() == QEvent::KeyPress &&
               ke->nativeScanCode() == FHeld.Event->nativeScanCode() &&
               ke->timestamp() == FHeld.Event->timestamp();
    }
    void SendHeldRelease() {
        if (!HoldsRelease()) return;
        FHeldTimer.stop();
        THeldRelease held = std::move(FHeld);
        FHeld = THeldRelease{};
        if (held.Widget && IsWindow(held.Window)) {
            Key(held.Widget, held.Window, held.Event.get(), false);
        } else {
            const Word vk = QtKeyToVK(held.Event->key(), held.Event->modifiers() & Qt::KeypadModifier);
            if (vk) QueueKeyState(vk, false);
        }
    }
    void CheckHeldRelease() {
        if (!HoldsRelease()) return;
        if (KeyDownOnTheServer(FHeld.Event->nativeScanCode()))
            FHeldTimer.start(); // its press is on the way
        else
            SendHeldRelease();
    }

    bool Key(QWidget* w, HWND h, QKeyEvent* ke, bool mayHold = true) {
        bool release = ke->type() == QEvent::KeyRelease;
        // A held key repeats as key-downs only, with one key-up when it is let go: the window
        // system's repeat releases are not the user's (a check box toggles on the space bar's
        // key-up, once).
        if (release && ke->isAutoRepeat()) return true;
        bool repeat = ke->isAutoRepeat();
        if (PairsHeldRelease(ke)) {
            FHeldTimer.stop();
            FHeld = THeldRelease{};
            repeat = true;
        } else if (mayHold) {
            SendHeldRelease();
        }
        if (release && mayHold && KeyDownOnTheServer(ke->nativeScanCode())) {
            FHeld.Widget = w;
            FHeld.Window = h;
            FHeld.Event.reset(static_cast<QKeyEvent*>(ke->clone()));
            FHeldTimer.start();
            return true;
        }
        Word vk = QtKeyToVK(ke->key(), ke->modifiers() & Qt::KeypadModifier);
        if (!release || !ke->isAutoRepeat()) {
            SyncModifiers(ke->modifiers());
            if (vk) QueueKeyState(vk, !release);
        }
        bool alt = (ke->modifiers() & Qt::AltModifier) || vk == VK_MENU;
        std::shared_ptr<QEvent> ev(ke->clone());
        // Ctrl+Space is one key whatever character the keyboard gives it (none, NUL, or the space
        // itself): it types a space, as on the platform, and the widget gets the key with it.
        const bool ctrlSpace = !release && vk == VK_SPACE && (ke->modifiers() & Qt::ControlModifier) && !alt;
        if (ctrlSpace)
            ev = std::make_shared<QKeyEvent>(ke->type(), ke->key(), ke->modifiers(), ke->nativeScanCode(),
                                             ke->nativeVirtualKey(), ke->nativeModifiers(),
                                             QStringLiteral(" "), repeat, ke->count());
        LPARAM kd = KeyData(ke, release, repeat);
        if (release) {
            QueueInputMessage(h, alt ? WM_SYSKEYUP : WM_KEYUP, vk, kd, ev, w);
            return true;
        }
        // The characters join the queue with the key, as the platform's message loop does.
        std::vector<std::pair<UINT, WPARAM>> chars;
        // Ctrl+Enter types a line feed, as on the platform (Qt gives CR).
        const bool ctrl = (ke->modifiers() & Qt::ControlModifier) && !alt;
        const bool lineFeed = vk == VK_RETURN && ctrl;
        for (QChar c : static_cast<QKeyEvent*>(ev.get())->text()) {
            if (c.unicode() == 0x7F || c.unicode() == 0) continue;
            // With Ctrl held a key gives a control character or none, as on the platform: no
            // printable one (Ctrl+' types no quote; AltGr, which holds no Ctrl here, still types),
            // and Ctrl+Backspace none that would delete (the platform's is DEL).
            if (ctrl && !ctrlSpace && (c.unicode() >= 32 || vk == VK_BACK)) continue;
            chars.push_back({alt ? WM_SYSCHAR : WM_CHAR, lineFeed && c.unicode() == 13 ? 10 : c.unicode()});
        }
        if (vk) QueueInputMessageDeferred(h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, kd, ev, w);
        for (auto& [m, c] : chars)
            QueueInputMessageDeferred(h, m, c, kd, ev, w);
        // Shift+F10 asks for the context menu, as the menu key does (Qt gives it no menu event).
        if (vk == VK_F10 && (ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                                Qt::ShiftModifier)
            QueueInputMessageDeferred(h, WM_CONTEXTMENU, WPARAM(h), PointToLParam(-1, -1), nullptr, nullptr);
        PumpInput();
        return true;
    }
};

TEventBridge* gBridge = nullptr;

} // namespace

void EnsureEventBridge() {
    if (gBridge || !QApplication::instance()) return;
    gBridge = new TEventBridge;
    gBridge->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(gBridge);
    QObject::connect(qApp, &QApplication::focusChanged, gBridge, Guarded([](QWidget* old, QWidget* now) {
                         HWND ho = HandleOfWidget(old), hn = HandleOfWidget(now);
                         if (ho == hn) return;
                         // Each window hears of the change on its own, as each window procedure
                         // reports its errors: a losing window that raises still leaves the
                         // gaining one its focus notice (and the form its exits and enters).
                         if (ho) GuardedCall([&] { SendMessage(ho, WM_KILLFOCUS, WPARAM(hn), 0); });
                         if (hn && IsWindow(hn)) SendMessage(hn, WM_SETFOCUS, WPARAM(ho), 0);
                     }));
}

bool DeliverInputEvent(HWND hWnd, TMessage& Message) {
    UINT m = Message.Msg;
    QEvent* e = CurrentInputEvent(hWnd, m);
    if (!e) return false;
    QWidget* target = CurrentInputTarget(hWnd, m);
    TWindowRecord* rec = FindWindowRecord(hWnd);
    // Wrapped Qt controls get their events; so do helper widgets inside a custom window.
    if (!target || !rec || (!rec->Native && target == rec->Widget)) {
        MarkInputEventDelivered(hWnd, m);
        return false;
    }
    if (m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL) {
        // Of the wrapped controls only a scroll area (a list, a memo, a list view) acts on the
        // wheel, by scrolling; a combo box or a calendar would change its value behind the
        // platform's back. With Ctrl or Shift held the platform's lists and edits leave the wheel
        // to their parent, so Qt's page steps and zoom never happen.
        const auto mods = static_cast<QWheelEvent*>(e)->modifiers();
        if (!qobject_cast<QAbstractScrollArea*>(rec->Widget.data()) ||
            (mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
            MarkInputEventDelivered(hWnd, m);
            return false;
        }
    }
    std::unique_ptr<QEvent> replacement;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (Message.WParam != QtKeyToVK(ke->key(), ke->modifiers() & Qt::KeypadModifier)) {
            // A handler changed the key: the widget acts on the new one. Its text is left to the
            // characters queued with the original key, as on the platform.
            const int key = VKToQtKey(Word(Message.WParam));
            MarkInputEventDelivered(hWnd, m);
            if (!key) return true;
            replacement = std::make_unique<QKeyEvent>(QEvent::KeyPress, key,
                                                      ke->modifiers() & ~Qt::KeypadModifier, QString());
        } else if (!ke->text().isEmpty() && ke->text()[0].unicode() != 0x7F) {
            // A key with text reaches the widget with its character (WM_CHAR), as native edits do.
            return true;
        }
    } else if (m == WM_CHAR || m == WM_SYSCHAR) {
        auto* ke = static_cast<QKeyEvent*>(e);
        QString t = ke->text();
        const bool lineFeedOfEnter = Message.WParam == 10 && !t.isEmpty() && t[0].unicode() == 13;
        if (!lineFeedOfEnter && (t.isEmpty() || t[0].unicode() != Message.WParam)) {
            // The key was changed by a handler: the widget gets the new character.
            QChar c(char16_t(Message.WParam));
            int key = c.unicode() == 8    ? Qt::Key_Backspace
                      : c.unicode() == 13 ? Qt::Key_Return
                      : c.unicode() == 27 ? Qt::Key_Escape
                      : c.unicode() == 9  ? Qt::Key_Tab
                      : c.isLetter()      ? int(c.toUpper().unicode())
                                          : int(c.unicode());
            Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::ShiftModifier;
            if (c.unicode() < 32 && c.unicode() != 8 && c.unicode() != 13 && c.unicode() != 27 &&
                c.unicode() != 9) {
                key = Qt::Key_A + c.unicode() - 1;
                mods |= Qt::ControlModifier;
            }
            replacement = std::make_unique<QKeyEvent>(QEvent::KeyPress, key, mods, QString(c));
        }
    }
    MarkInputEventDelivered(hWnd, m);
    QEvent* send = replacement ? replacement.get() : e;
    QEvent* prev = gDelivering;
    gDelivering = send;
    send->setAccepted(true);
    // Through the application, so that the widget's own filters (scroll-area viewports) run.
    QCoreApplication::sendEvent(target, send);
    gDelivering = prev;
    return true;
}

void SendOwnInputEvent(QWidget* Target, QEvent* Event) {
    struct TRestore {
        QEvent* Prev;
        ~TRestore() { gDelivering = Prev; }
    } restore{gDelivering};
    gDelivering = Event;
    Event->setAccepted(true);
    QCoreApplication::sendEvent(Target, Event);
}

void GuardedCall(const std::function<void()>& f, TObject* Sender) noexcept {
    try {
        f();
    } catch (...) {
        // The application's handler, or standard error without an application; never raises.
        HandleCleanupException(Sender);
    }
}

// ---------------------------------------------------------------------------------------------
// TQtWindow
namespace {
#if QT_CONFIG(xcb)
// The atom of the property in which the window manager tells a window its frame's borders.
xcb_atom_t FrameExtentsAtom() {
    static xcb_atom_t atom = [] {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return xcb_atom_t(XCB_ATOM_NONE);
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_connection_t* c = x11->connection();
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }();
    return atom;
}
#endif
} // namespace

TQtWindow::TQtWindow(TWinControl* Control, QWidget* Parent, Qt::WindowFlags Flags)
    : QWidget(Parent, Flags), FControl(Control) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);
}

void TQtWindow::Invalidate(const QRect& r) {
    FInvalid += r;
    update(r);
}

void TQtWindow::UpdateNow() {
    if (FInvalid.isEmpty() || !isVisible()) return;
    repaint(FInvalid);
}

void InvalidateWidget(QWidget* w, const QRect* r) {
    if (auto* q = dynamic_cast<TQtWindow*>(w))
        r ? q->Invalidate(*r) : q->Invalidate();
    else
        r ? w->update(*r) : w->update();
}

void UpdateWidget(QWidget* w) {
    if (auto* q = dynamic_cast<TQtWindow*>(w))
        q->UpdateNow();
    else if (w->isVisible())
        w->repaint();
}

void TQtWindow::paintEvent(QPaintEvent* e) {
    FInvalid -= e->region();
    if (!FControl) return;
    QPainter p(this);
    TWinControl* c = FControl;
    QRect r = e->rect();
    GuardedCall([c, &p, r] { TWindowBridge::Paint(c, p, r); }, c);
}

void TQtWindow::NoteNormalFrame() {
    // Qt notes the restored geometry (of the client area) at the same events; the frame's offset
    // goes with it, since a maximised window's frame may differ (no side borders).
    if (isWindow() && FHeldFrameOffset.x() < 0 &&
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QMargins m = WindowFrameMargins(this);
        FNormalFrameOffset = QPoint(m.left(), m.top());
    }
}

QPoint TQtWindow::FrameOffset() const {
    if (FHeldFrameOffset.x() >= 0) return FHeldFrameOffset;
    const QMargins m = WindowFrameMargins(this);
    return QPoint(m.left(), m.top());
}

QMargins WindowFrameMargins(const QWidget* Window) {
    // The widget keeps the margins it saw at its last move or resize; the window reads them anew
    // once the window manager has told of new ones.
    if (const QWindow* h = Window->windowHandle()) return h->frameMargins();
    const QRect f = Window->frameGeometry(), g = Window->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

void MoveWindowFrame(QWidget* Window, int Left, int Top) {
    if (!Window->isVisible() || !Window->windowHandle()) {
        // Not framed yet: Qt places the frame once it knows it.
        Window->move(Left, Top);
        return;
    }
    const auto* q = dynamic_cast<const TQtWindow*>(Window);
    const QMargins m = WindowFrameMargins(Window);
    const QPoint offset = q ? q->FrameOffset() : QPoint(m.left(), m.top());
    Window->setGeometry(QRect(QPoint(Left, Top) + offset, Window->size()));
}

void TQtWindow::SetBoundsLater(const QRect& Bounds) {
    QPointer<TQtWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, r = Bounds] {
            if (self && self->FControl)
                GuardedCall([c = self->FControl, r] { c->SetBounds(r.x(), r.y(), r.width(), r.height()); });
        },
        Qt::QueuedConnection);
}

void TQtWindow::FollowFrame() {
    if (!FControl || !isWindow()) return;
    const QPoint p = geometry().topLeft() - FrameOffset();
    GuardedCall([c = FControl, p] { TWindowBridge::WidgetMoved(c, p.x(), p.y()); });
}

bool TQtWindow::nativeEvent(const QByteArray& Type, void* Message, qintptr* Result) {
#if QT_CONFIG(xcb)
    // The window manager changed the frame's borders (restoring a maximised window gives the
    // side borders back): the frame's origin moves without the client area moving, and Qt sends
    // no move for it. Qt takes the notice after this; the form follows once it has.
    if (isWindow() && FControl && Type == "xcb_generic_event_t") {
        const auto* e = static_cast<const xcb_generic_event_t*>(Message);
        if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == FrameExtentsAtom()) {
            QPointer<TQtWindow> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self) return;
                    GuardedCall([&] {
                        self->FHeldFrameOffset = QPoint(-1, -1);
                        self->NoteNormalFrame();
                        self->FollowFrame();
                        if (self->FBoundsAfterFrame.isValid()) {
                            self->SetBoundsLater(self->FBoundsAfterFrame);
                            self->FBoundsAfterFrame = QRect();
                        }
                    });
                },
                Qt::QueuedConnection);
        }
    }
#endif
    return QWidget::nativeEvent(Type, Message, Result);
}

namespace {
bool NotNormal(const QWidget* Window) {
    return Window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
}
} // namespace

bool SetNormalWindowBounds(QWidget* Window, const QRect& Bounds) {
    auto* q = dynamic_cast<TQtWindow*>(Window);
    if (!q || !q->isWindow() || !NotNormal(q)) return false;
    q->SetPendingNormalBounds(Bounds);
    return true;
}

QRect NormalWindowBounds(const QWidget* Window) {
    if (auto* q = dynamic_cast<const TQtWindow*>(Window))
        if (q->PendingNormalBounds().isValid() && NotNormal(q)) return q->PendingNormalBounds();
    const QRect g = Window->normalGeometry();
    if (!g.isValid()) return {};
    QPoint frame = Window->geometry().topLeft() - Window->frameGeometry().topLeft();
    if (auto* q = dynamic_cast<const TQtWindow*>(Window))
        if (q->NormalFrameOffset().x() >= 0) frame = q->NormalFrameOffset();
    return QRect(g.topLeft() - frame, g.size());
}

void TQtWindow::resizeEvent(QResizeEvent*) {
    FInvalid += rect(); // Qt repaints a resized window whole
    NoteNormalFrame();
    if (FControl) {
        TWinControl* c = FControl;
        int w = width(), h = height();
        GuardedCall([c, w, h] { TWindowBridge::WidgetResized(c, w, h); });
    }
}

void TQtWindow::moveEvent(QMoveEvent*) {
    NoteNormalFrame();
    // A move comes with Qt's own frame position; a change of the borders alone comes without a
    // move and is followed where the window manager tells it.
    if (FControl && isWindow()) {
        TWinControl* c = FControl;
        const QPoint p = pos();
        GuardedCall([c, p] { TWindowBridge::WidgetMoved(c, p.x(), p.y()); });
    }
}

void TQtWindow::closeEvent(QCloseEvent* e) {
    // The form decides (OnCloseQuery/OnClose) and hides itself.
    e->ignore();
    if (FControl && FControl->HandleAllocated()) {
        HWND h = FControl->Handle();
        GuardedCall([h] { SendMessage(h, WM_CLOSE, 0, 0); });
    }
}

bool TQtWindow::event(QEvent* e) {
    if (e->type() == QEvent::Show) FInvalid += rect(); // shown windows are painted whole
    if (FControl && isWindow() &&
        (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
        TWinControl* c = FControl;
        bool act = e->type() == QEvent::WindowActivate;
        // Another window comes to the front: a tool tip left by the last one goes.
        if (act && Application && Application->HintWindow() != c)
            GuardedCall([] { Application->CancelHint(); });
        GuardedCall([c, act] { SendMessage(c->Handle(), WM_ACTIVATE, act ? WA_ACTIVE : WA_INACTIVE, 0); });
    }
    // The window manager maximised, minimised or restored a form (also without a size change):
    // the form's window state follows, as a size message tells it.
    if (FControl && isWindow() && e->type() == QEvent::WindowStateChange &&
        dynamic_cast<TCustomForm*>(FControl)) {
        TWinControl* c = FControl;
        const Qt::WindowStates st = windowState();
        const Qt::WindowStates notNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        const bool restored = !(st & notNormal) && (static_cast<QWindowStateChangeEvent*>(e)->oldState() & notNormal);
        FHeldFrameOffset = restored && FNormalFrameOffset.x() >= 0 ? FNormalFrameOffset : QPoint(-1, -1);
        GuardedCall([c, st] {
            const TRect cr = c->ClientRect();
            const WPARAM type = st & Qt::WindowMinimized                            ? SIZE_MINIMIZED
                                : st & (Qt::WindowMaximized | Qt::WindowFullScreen) ? SIZE_MAXIMIZED
                                                                                    : SIZE_RESTORED;
            c->Perform(WM_SIZE, type, MAKELPARAM(Word(cr.Width()), Word(cr.Height())));
        });
        // Restored: bounds set for this moment go in once the window system has restored it.
        if (!(st & notNormal) && FPendingNormalBounds.isValid()) {
            const QRect r = FPendingNormalBounds;
            FPendingNormalBounds = QRect();
            // A window manager that gives the restored frame other borders has not finished
            // restoring until it tells them: a move before that races with its own placing.
            const QMargins m = WindowFrameMargins(this);
            if (FHeldFrameOffset.x() >= 0 && FHeldFrameOffset != QPoint(m.left(), m.top()))
                FBoundsAfterFrame = r;
            else
                SetBoundsLater(r);
        }
    }
    // Qt's own handling; the overrides it calls are guarded themselves.
    return QWidget::event(e);
}

void PaintWindowWidget(TWinControl* Control, QPainter& p, const QRect& Dirty) {
    TWindowBridge::Paint(Control, p, Dirty);
}

namespace {
// Windows painting now, with their painter's transform and clip in window coordinates.
struct TWindowPaint {
    HWND Handle;
    QPainter* Painter;
    QTransform Transform;
    bool Clipping;
    QRegion Clip;
};
std::vector<TWindowPaint>& WindowPaints() {
    static std::vector<TWindowPaint> list;
    return list;
}
// The client-level painter state a window context put aside.
struct TClientPaintState {
    HDC Dc;
    QPainter* Painter;
    QTransform Transform;
    bool Clipping;
    QRegion Clip;
};
std::vector<TClientPaintState>& PutAside() {
    static std::vector<TClientPaintState> list;
    return list;
}
} // namespace

HDC GetWindowDC(HWND hWnd) {
    auto& l = WindowPaints();
    auto it = std::find_if(l.rbegin(), l.rend(), [hWnd](const TWindowPaint& w) { return w.Handle == hWnd; });
    if (it == l.rend() || !it->Painter->isActive()) return nullptr;
    QPainter* p = it->Painter;
    PutAside().push_back({nullptr, p, p->transform(), p->hasClipping(), p->clipRegion()});
    p->setTransform(it->Transform);
    if (it->Clipping)
        p->setClipRegion(it->Clip);
    else
        p->setClipping(false);
    HDC dc = CreatePainterDC(p);
    PutAside().back().Dc = dc;
    return dc;
}

int ReleaseDC(HWND hWnd, HDC dc) {
    (void)hWnd;
    auto& l = PutAside();
    auto it = std::find_if(l.begin(), l.end(), [dc](const TClientPaintState& s) { return s.Dc == dc; });
    if (it == l.end()) return 0;
    QPainter* p = it->Painter;
    DeleteDC(dc);
    // The client's painting goes on as it was.
    if (p && p->isActive()) {
        p->setTransform(it->Transform);
        if (it->Clipping)
            p->setClipRegion(it->Clip);
        else
            p->setClipping(false);
    }
    l.erase(it);
    return 1;
}

namespace {
// The rows of the image under the painter that a frame over Dirty (window points) reaches are
// mapped in one call before anything is drawn. On an image the process has not written yet (a
// window's new backing store, a picture the window is rendered into) each page would otherwise
// be mapped by a fault of its own on its first write, one trap per page; rows already mapped
// cost a walk of their page tables. Only the mapping is made: no byte of the image changes, and
// a system that cannot do it leaves the pages to their faults.
void MapRowsToDraw(QPainter& p, const QRect& Dirty) {
#ifdef MADV_POPULATE_WRITE
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || Dirty.isEmpty()) return;
    auto* image = static_cast<QImage*>(device);
    const QRect rows = p.deviceTransform().mapRect(Dirty) & image->rect();
    if (rows.isEmpty()) return;
    // The painter has the image's bits for its own already: reading them detaches nothing.
    const auto* bits = static_cast<const uchar*>(image->constBits());
    const qsizetype line = image->bytesPerLine();
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = uintptr_t(bits + rows.top() * line) & ~(page - 1);
    const uintptr_t to = (uintptr_t(bits + (rows.bottom() + 1) * line) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)Dirty;
#endif
}
} // namespace

void TWindowBridge::Paint(TWinControl* c, QPainter& p, const QRect& Dirty) {
    MapRowsToDraw(p, Dirty);
    TWindowRecord* rec = FindWindowRecord(c->FHandle);
    TRect nc = NonClientInsets(rec);
    WindowPaints().push_back({c->FHandle, &p, p.transform(), p.hasClipping(), p.clipRegion()});
    struct Done {
        ~Done() { WindowPaints().pop_back(); }
    } done;
    {
        HDC dc = CreatePainterDC(&p);
        try {
            c->Perform(WM_NCPAINT, WPARAM(dc), 0);
        } catch (...) {
            DeleteDC(dc);
            throw;
        }
        DeleteDC(dc);
    }
    TRect cr = c->ClientRect();
    p.save();
    p.translate(nc.Left, nc.Top);
    p.setClipRect(0, 0, cr.Width(), cr.Height(), Qt::IntersectClip);
    QPainter* old = c->FPainter;
    c->FPainter = &p;
    HDC dc = CreatePainterDC(&p);
    try {
        c->Perform(WM_ERASEBKGND, WPARAM(dc), 0);
        DeleteDC(dc);
        dc = nullptr;
        c->Perform(WM_PAINT, 0, 0);
    } catch (...) {
        if (dc) DeleteDC(dc);
        c->FPainter = old;
        p.restore();
        throw;
    }
    c->FPainter = old;
    p.restore();
}

void TWindowBridge::WidgetResized(TWinControl* c, int w, int h) {
    TWindowRecord* rec = FindWindowRecord(c->FHandle);
    LayoutScrollBars(rec);
    if (c->FWidget && c->FWidget->isWindow() && (w != c->FWidth || h != c->FHeight)) {
        // The window manager resized the window.
        c->FWidth = w;
        c->FHeight = h;
        c->Resize();
        TRect cr = c->ClientRect();
        c->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(Word(cr.Width()), Word(cr.Height())));
    }
}

void TWindowBridge::WidgetMoved(TWinControl* c, int l, int t) {
    c->FLeft = l;
    c->FTop = t;
}

// ---------------------------------------------------------------------------------------------
// Keys
int VKToQtKey(Word vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return int(vk);
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    // Backspace, Tab, Enter and Escape act through their characters, not as keys.
    switch (vk) {
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    }
    return 0;
}

Word QtKeyToVK(int k, bool keypad) {
    if (keypad) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return Word(VK_NUMPAD0 + (k - Qt::Key_0));
        switch (k) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Enter:
            return VK_RETURN;
        }
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return Word('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return Word('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return Word(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Meta:
        return VK_LWIN;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    }
    return 0;
}
