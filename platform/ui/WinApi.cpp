// Window handles, the message queue, timers, key state, capture and focus calls.

#include "platform/ui/WinApi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/InputTime.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <unordered_map>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {

// Registry of every handle RegisterWindow hands out, owning each window's record. It is a
// function-local static, so it exists on first use whatever the order of static initialization.
std::unordered_map<HWND, std::unique_ptr<TWindowRecord>>& Windows() {
    static std::unordered_map<HWND, std::unique_ptr<TWindowRecord>> w;
    return w;
}

// Handles are counters, not addresses: the first call returns 0x10010, the next 0x10020, and so
// on. They are never reused within a run, so a stale handle misses in Windows() instead of
// reaching a later window.
HWND NextHandle() {
    static uintptr_t next = 0x10000;
    next += 0x10;
    return reinterpret_cast<HWND>(next);
}

// One key or button transition, later replayed into the key table by SetKeyDown.
struct TKeyChange {
    int VK;
    bool Down;
};

// Entry of the message queue: the MSG as PeekMessage reports it, plus what DispatchQueued needs to
// deliver it to the right widget.
struct TQueued {
    MSG Msg;
    std::shared_ptr<QEvent> Event; // the original input event (input messages only)
    QPointer<QWidget> Target;
    // Keys and buttons that went up or down with this input: they change the key state when the
    // message is taken from the queue, so that what waits before it sees the state of its time.
    std::vector<TKeyChange> Keys;
    // A key typed ahead while a box was being answered: it goes to the window that has the
    // focus when it is taken from the queue.
    bool ToFocus = false;
};

// Pushed for each message while DispatchQueued runs it, so a window procedure can reach the
// original Qt event and target through CurrentInputEvent and CurrentInputTarget. Frames nest when
// dispatch reenters through a modal loop.
struct TDispatchFrame {
    HWND hWnd;
    UINT Msg;
    std::shared_ptr<QEvent> Event;
    QPointer<QWidget> Target;
    // Set by MarkInputEventDelivered; from then on CurrentInputEvent answers null for this frame.
    bool Delivered = false;
    DWORD Time = 0;
    TPoint Pos;
};

// Posted and input messages in arrival order. It is a deque because dispatch pops from the front,
// input is appended at the back, and held-back characters are put back at the front.
std::deque<TQueued>& Queue() {
    static std::deque<TQueued> q;
    return q;
}
std::vector<TDispatchFrame>& Frames() {
    static std::vector<TDispatchFrame> f;
    return f;
}
TMessagePreprocessor& Preprocessor() {
    static TMessagePreprocessor p;
    return p;
}
// gPumpScheduled allows only one pending DispatchQueuedMessages call at a time. gPumpDeferred
// marks a pump that fired during a collecting PeekMessage and must run again later. gCollectOnly
// is the nesting depth of such collecting calls.
bool gPumpScheduled = false;
bool gPumpDeferred = false;
int gCollectOnly = 0;
// Time and cursor position of the message dispatched last; GetMessageTime reports the time.
DWORD gLastMessageTime = 0;
TPoint gLastMessagePos;

// 256 bytes indexed by virtual key: bit 0x80 means down, bit 1 is the toggle.
TKeyboardState& KeyState() {
    static TKeyboardState s{};
    return s;
}
// Changes of the input that has not joined the queue yet.
std::vector<TKeyChange>& PendingKeys() {
    static std::vector<TKeyChange> k;
    return k;
}
// Replays the transitions in their order. It is called whenever a message leaves the queue: when
// it is dispatched, peeked with PM_REMOVE, dropped with its window, or when it is the quit
// message.
void ApplyKeys(const TQueued& q) {
    for (const TKeyChange& k : q.Keys)
        SetKeyDown(k.VK, k.Down);
}

// gCapture is the window holding the mouse capture. gBeeps counts MessageBeep calls for
// MessageBeepCount.
HWND gCapture = nullptr;
int gBeeps = 0;
TMessageBoxHook& BoxHook() {
    static TMessageBoxHook h;
    return h;
}

// Timers: one Qt timer per (window, id).
struct TTimerKey {
    HWND h;
    UINT_PTR id;
    // Orders by window first and then by id, so each window's timers sit next to each other in the
    // map.
    bool operator<(const TTimerKey& o) const { return h != o.h ? h < o.h : id < o.id; }
};
std::map<TTimerKey, std::unique_ptr<QTimer>>& Timers() {
    static std::map<TTimerKey, std::unique_ptr<QTimer>> t;
    return t;
}

// Posts at most one DispatchQueuedMessages call to the Qt event loop. With no application object
// nothing is posted, and the queue waits for an explicit pump.
void SchedulePump() {
    if (gPumpScheduled || !QCoreApplication::instance()) return;
    gPumpScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), Guarded([] {
                                  // Cleared first, so messages posted during this dispatch can
                                  // schedule the next pump.
                                  gPumpScheduled = false;
                                  // A PeekMessage collecting input looks at the queue without dispatching it.
                                  if (gCollectOnly) {
                                      // The pump is not lost: the outermost collecting PeekMessage
                                      // schedules it again once its collection ends.
                                      gPumpDeferred = true;
                                      return;
                                  }
                                  DispatchQueuedMessages();
                              }),
                              Qt::QueuedConnection);
}

// Every posted message passes through here, and a pump is scheduled, so posting never dispatches
// synchronously.
void Enqueue(TQueued q) {
    Queue().push_back(std::move(q));
    SchedulePump();
}

// Screen position of the pointer, or (0,0) without a GUI application.
TPoint CursorNow() {
    if (!QGuiApplication::instance()) return {};
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

// The filter PeekMessage uses. A null window matches every window, and lo == hi == 0 matches every
// message. Otherwise the range is inclusive: lo=WM_KEYFIRST and hi=WM_KEYLAST take any keyboard
// message.
bool Matches(const MSG& m, HWND h, UINT lo, UINT hi) {
    if (h && m.hwnd != h) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Registry
HWND RegisterWindow(TWinControl* Control, QWidget* Widget, bool Native) {
    auto rec = std::make_unique<TWindowRecord>();
    rec->Handle = NextHandle();
    rec->Control = Control;
    rec->Widget = Widget;
    rec->Native = Native;
    HWND h = rec->Handle;
    // The property lets HandleOfWidget find the handle from this widget or any child widget inside
    // it.
    if (Widget) Widget->setProperty("kvt_hwnd", QVariant::fromValue(quintptr(h)));
    Windows()[h] = std::move(rec);
    return h;
}

// Unknown handles are ignored. For a known one, its timers, its queued messages and its capture go
// before the record is destroyed.
void UnregisterWindow(HWND Handle) {
    auto& w = Windows();
    auto it = w.find(Handle);
    if (it == w.end()) return;
    // Destroying a QTimer stops it, so no WM_TIMER is posted for the dead handle afterwards.
    for (auto t = Timers().begin(); t != Timers().end();)
        t = t->first.h == Handle ? Timers().erase(t) : std::next(t);
    auto& q = Queue();
    for (auto i = q.begin(); i != q.end();) {
        if (i->Msg.hwnd != Handle) {
            ++i;
            continue;
        }
        // The keys still went up or down.
        ApplyKeys(*i);
        i = q.erase(i);
    }
    // The capture ends silently here, with no WM_CAPTURECHANGED sent.
    if (gCapture == Handle) gCapture = nullptr;
    w.erase(it);
}

TWindowRecord* FindWindowRecord(HWND Handle) {
    if (!Handle) return nullptr;
    auto& w = Windows();
    auto it = w.find(Handle);
    return it == w.end() ? nullptr : it->second.get();
}

// Walks from the widget up through its parents, stopping after the first top-level widget, and
// returns the first handle that is still registered. A property left on a widget whose handle was
// unregistered is skipped, and the walk goes on to the parent.
HWND HandleOfWidget(const QWidget* Widget) {
    for (const QWidget* w = Widget; w; w = w->parentWidget()) {
        QVariant v = w->property("kvt_hwnd");
        if (v.isValid()) {
            HWND h = reinterpret_cast<HWND>(v.value<quintptr>());
            if (FindWindowRecord(h)) return h;
        }
        if (w->isWindow()) break;
    }
    return nullptr;
}

TWinControl* FindControl(HWND Handle) {
    auto* r = FindWindowRecord(Handle);
    return r ? r->Control : nullptr;
}

TWinControl* FindControlOfWidget(QWidget* Widget) {
    return FindControl(HandleOfWidget(Widget));
}

// ---------------------------------------------------------------------------------------------
// Queue
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted: the message is queued for the thread, and DispatchQueued drops it
    // since it has no window. An unknown handle is refused with FALSE.
    if (hWnd && !FindWindowRecord(hWnd)) return FALSE;
    TQueued q;
    q.Msg = {hWnd, Msg, wParam, lParam, GetTickCount(), CursorNow()};
    Enqueue(std::move(q));
    return TRUE;
}

// The quit message is never dispatched: DispatchQueuedMessages exits the Qt event loop with wParam
// as the exit code.
void PostQuitMessage(int nExitCode) {
    TQueued q;
    q.Msg = {nullptr, WM_QUIT, WPARAM(nExitCode), 0, GetTickCount(), CursorNow()};
    Enqueue(std::move(q));
}

// Runs the window procedure at once, bypassing the queue. A control's WindowProc takes precedence
// over a message-only window's Method, and an unknown handle answers 0.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto* r = FindWindowRecord(hWnd);
    if (!r) return 0;
    TMessage m{Msg, wParam, lParam, 0};
    if (r->Control)
        r->Control->WindowProc(m);
    else if (r->Method)
        r->Method(m);
    return m.Result;
}

namespace {
// Input that comes between the answer to a box and the return to the message loop, in order.
std::vector<TQueued>& HeldInput() {
    static std::vector<TQueued> h;
    return h;
}
// Nesting depth of HoldInput calls; while it is above zero, input goes to HeldInput instead of the
// queue.
int gHoldInput = 0;
// The window the keyboard was last handed to as a box went.
QPointer<QWidget>& KeyboardHeir() {
    // A QPointer, so it reads as null once that widget is destroyed.
    static QPointer<QWidget> w;
    return w;
}

// When the user made the input event (the window system's time), 0 when unknown.
ulong InputTime(const QEvent* Event) {
    // A null event or an event that is not input gives 0.
    const auto* input = dynamic_cast<const QInputEvent*>(Event);
    return input ? input->timestamp() : 0;
}

// Queues an input message; answers whether it joined the queue (it is held otherwise).
bool QueueInput(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<QEvent> Event,
                QWidget* Target) {
    // The key changes gathered by QueueKeyState since the last input now belong to this message;
    // the swap also leaves PendingKeys empty.
    TQueued q;
    q.Msg = {hWnd, Msg, wParam, lParam, GetTickCount(), CursorNow()};
    q.Event = std::move(Event);
    q.Target = Target;
    q.Keys.swap(PendingKeys());
    if (gHoldInput) {
        // Only keyboard messages are redirected to the focus; mouse messages keep their window.
        q.ToFocus = Msg >= WM_KEYFIRST && Msg <= WM_KEYLAST;
        // Held input goes on in the order the user made it. Qt hands over a press whose focus
        // change asked the box only once the box has gone, after the keys typed with the answer:
        // the press goes first, so that they land where it puts the caret.
        auto& held = HeldInput();
        // An insertion sort by input time, searching from the back. With held times 100, 120 and
        // 140, a new event stamped 110 goes between 100 and 120. Equal times keep arrival order,
        // and an event without a time goes to the end.
        auto at = held.end();
        if (const ulong time = InputTime(q.Event.get()))
            while (at != held.begin() && InputTime(std::prev(at)->Event.get()) > time)
                --at;
        held.insert(at, std::move(q));
        return false;
    }
    Queue().push_back(std::move(q));
    return true;
}
} // namespace

// Dispatches at once only when the message joined the queue and no collecting PeekMessage is
// running. Held input waits for ReleaseInputLater instead.
void QueueInputMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<QEvent> Event,
                       QWidget* Target) {
    // Input is dispatched at once (in order with what waits), unless PeekMessage is collecting.
    if (QueueInput(hWnd, Msg, wParam, lParam, std::move(Event), Target) && !gCollectOnly)
        GuardedCall([] { DispatchQueuedMessages(); });
}

void QueueInputMessageDeferred(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                               std::shared_ptr<QEvent> Event, QWidget* Target) {
    // Queues the same way as QueueInputMessage, but dispatch waits for the next pass of the Qt
    // event loop.
    if (QueueInput(hWnd, Msg, wParam, lParam, std::move(Event), Target) && !gCollectOnly) SchedulePump();
}

// Each call must be paired with one ReleaseInputLater. The heir kept is the one from the last call
// that named a widget.
void HoldInput(QWidget* HandedTo) {
    if (HandedTo) KeyboardHeir() = HandedTo;
    ++gHoldInput;
}

// The release runs from the event loop, so input already waiting there is held as well. Only the
// release that brings the count to zero moves the held input to the end of the queue, in its
// order. A release at zero does nothing.
void ReleaseInputLater() {
    const auto release = [] {
        if (gHoldInput == 0 || --gHoldInput > 0) return;
        auto& held = HeldInput();
        Queue().insert(Queue().end(), std::make_move_iterator(held.begin()),
                       std::make_move_iterator(held.end()));
        held.clear();
        SchedulePump();
    };
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), Guarded(release), Qt::QueuedConnection);
    else
        release();
}

// Dispatches now unless a collecting PeekMessage is running; in that case the queue is left for
// the next pump.
void PumpInput() {
    if (!gCollectOnly) GuardedCall([] { DispatchQueuedMessages(); });
}

BOOL PeekMessage(MSG* lpMsg, HWND hWnd, UINT lo, UINT hi, UINT remove) {
    // Let waiting window-system input join the queue without dispatching it: at most once in a
    // few milliseconds, so that a loop peeking for a key at every step is not slowed down by
    // running the whole event loop each time.
    static QElapsedTimer lastTakeIn;
    if (QCoreApplication::instance() && !(remove & PM_NOYIELD) &&
        (!lastTakeIn.isValid() || lastTakeIn.elapsed() >= 5)) {
        lastTakeIn.start();
        // While gCollectOnly is set, input arriving through QueueInputMessage is queued without
        // dispatch, and a pump that fires is only marked deferred.
        ++gCollectOnly;
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        --gCollectOnly;
        if (gPumpDeferred && !gCollectOnly) {
            gPumpDeferred = false;
            SchedulePump();
        }
    }
    auto& q = Queue();
    // Returns the first matching message in queue order; with no match it answers FALSE and leaves
    // lpMsg untouched.
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!Matches(it->Msg, hWnd, lo, hi)) continue;
        if (lpMsg) *lpMsg = it->Msg;
        // Removal applies the message's key transitions, so GetKeyState after taking a key message
        // sees it. A peek without PM_REMOVE leaves the key state as it was.
        if (remove & PM_REMOVE) {
            ApplyKeys(*it);
            q.erase(it);
        }
        return TRUE;
    }
    return FALSE;
}

namespace {
// A key's characters exist only once the key is translated, which happens after the key was
// offered before dispatch (a dialog key, a short cut) and nobody took it. Until then they wait
// aside: a loop run while the key is offered (a question asked when a Tab leaves a field) must
// not dispatch them, or the Tab reaches the widget once more and moves the focus again.
std::vector<TQueued> TakeCharsOfKey(const QEvent* Key) {
    std::vector<TQueued> chars;
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end();) {
        // Characters belong to the key when they carry the same Qt event object.
        if (it->Event.get() == Key && (it->Msg.message == WM_CHAR || it->Msg.message == WM_SYSCHAR)) {
            chars.push_back(std::move(*it));
            it = q.erase(it);
        } else {
            ++it;
        }
    }
    return chars;
}
// The key went on to its window: its characters come first in the queue, in their order.
void PutCharsBack(std::vector<TQueued>& Chars) {
    auto& q = Queue();
    // Inserted at the front in the order they were taken, so they are the next messages
    // dispatched.
    q.insert(q.begin(), std::make_move_iterator(Chars.begin()), std::make_move_iterator(Chars.end()));
    Chars.clear();
}

// Delivers one message taken from the queue. It keeps a frame for it while the preprocessor and
// the window procedure run, and holds the key's characters back until the key is known to go on.
LRESULT DispatchQueued(TQueued& q) {
    // The key state is applied first, so the window procedure sees the keys as they stood when
    // this input happened.
    ApplyKeys(q);
    if (q.ToFocus) {
        // The X server's focus change may reach the program only after the box has gone: until
        // then the window the keyboard went to stands for the focus, with its focused control.
        QWidget* focus = QApplication::focusWidget();
        if (!HandleOfWidget(focus) && KeyboardHeir())
            focus = KeyboardHeir()->focusWidget() ? KeyboardHeir()->focusWidget() : KeyboardHeir().data();
        // Can become null when nothing registered has the focus; the message is then dropped just
        // below.
        q.Msg.hwnd = HandleOfWidget(focus);
        q.Target = focus;
    }
    // Recorded even for messages dropped afterwards because their window is gone.
    gLastMessageTime = q.Msg.time;
    gLastMessagePos = q.Msg.pt;
    if (!q.Msg.hwnd) return 0;
    auto* r = FindWindowRecord(q.Msg.hwnd);
    if (!r) return 0;
    Frames().push_back({q.Msg.hwnd, q.Msg.message, q.Event, q.Target, false, q.Msg.time, q.Msg.pt});
    LRESULT res = 0;
    // Only key-down messages that carry a Qt event hold back their characters.
    const bool key = (q.Msg.message == WM_KEYDOWN || q.Msg.message == WM_SYSKEYDOWN) && q.Event;
    std::vector<TQueued> chars = key ? TakeCharsOfKey(q.Event.get()) : std::vector<TQueued>();
    try {
        bool handled = false;
        // A preprocessor that answers true consumes the message. It is not dispatched, and the
        // characters taken above go out of scope with chars.
        if (Preprocessor()) handled = Preprocessor()(q.Msg);
        if (!handled) {
            PutCharsBack(chars);
            res = DispatchMessage(&q.Msg);
        }
    } catch (...) {
        // A key whose offer failed is not translated either: its characters are dropped.
        Frames().pop_back();
        throw;
    }
    Frames().pop_back();
    return res;
}
} // namespace

// Delivers like SendMessage, taking the message from a MSG. A null pointer or an unknown window
// answers 0.
LRESULT DispatchMessage(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    auto* r = FindWindowRecord(lpMsg->hwnd);
    if (!r) return 0;
    TMessage m{lpMsg->message, lpMsg->wParam, lpMsg->lParam, 0};
    if (r->Control)
        r->Control->WindowProc(m);
    else if (r->Method)
        r->Method(m);
    return m.Result;
}

LONG GetMessageTime() {
    return LONG(gLastMessageTime);
}

// The window system's time of the innermost message being dispatched; 0 outside dispatch or for a
// message without an input event.
DWORD GetMessageInputTime() {
    const auto& f = Frames();
    return f.empty() ? 0 : DWORD(InputTime(f.back().Event.get()));
}

// Answers the X server's current time, or 0 when not running on X11 or when the connection fails.
DWORD GetWindowSystemTime() {
#if QT_CONFIG(xcb)
    if (!qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return 0;
    // The server stamps a property change with its time: a connection of its own waits for the
    // notice, so no event of Qt's connection is taken.
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
    DWORD time = 0;
    if (c && !xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps the root iterator to the default screen number that xcb_connect reported.
        for (int i = 0; i < screenNo && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem) {
            const xcb_window_t w = xcb_generate_id(c);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, it.data->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            // Appending zero bytes still counts as a change, so the server sends a PropertyNotify
            // carrying its timestamp.
            xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
            xcb_flush(c);
            // Blocks until the notice arrives; other events on this private connection are freed
            // and ignored. A null from xcb_wait_for_event ends the loop with the time still 0.
            while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
                // The high bit of response_type marks an event sent by another client; masking it
                // off lets such a notice count too.
                const bool notice = (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
                if (notice) time = DWORD(reinterpret_cast<xcb_property_notify_event_t*>(e)->time);
                std::free(e);
                if (notice) break;
            }
        }
    }
    if (c) xcb_disconnect(c);
    return time;
#else
    return 0;
#endif
}
int QueuedMessageCount() {
    return int(Queue().size());
}

// Drains the queue, including messages posted while dispatching, until it is empty. It returns the
// number dispatched, quit messages not counted. Each item is moved out before its dispatch, so
// reentrant dispatch or erasure cannot touch it.
int DispatchQueuedMessages() {
    int n = 0;
    auto& q = Queue();
    while (!q.empty()) {
        TQueued item = std::move(q.front());
        q.pop_front();
        // WM_QUIT does not stop the drain: messages after it are still dispatched in this pass.
        if (item.Msg.message == WM_QUIT) {
            ApplyKeys(item);
            if (QCoreApplication::instance()) QCoreApplication::exit(int(item.Msg.wParam));
            continue;
        }
        ++n;
        DispatchQueued(item);
    }
    return n;
}

void SetMessagePreprocessor(TMessagePreprocessor Proc) {
    Preprocessor() = std::move(Proc);
}

// Searches frames innermost first, so a nested dispatch of the same window and message answers for
// itself. Once the event is marked delivered it answers null, so the event is not handed on twice.
QEvent* CurrentInputEvent(HWND hWnd, UINT Msg) {
    auto& f = Frames();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->hWnd == hWnd && it->Msg == Msg) return it->Delivered ? nullptr : it->Event.get();
    return nullptr;
}

void MarkInputEventDelivered(HWND hWnd, UINT Msg) {
    auto& f = Frames();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->hWnd == hWnd && it->Msg == Msg) {
            it->Delivered = true;
            return;
        }
}

// Unlike CurrentInputEvent, this still answers the target after the event was delivered.
QWidget* CurrentInputTarget(HWND hWnd, UINT Msg) {
    auto& f = Frames();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        if (it->hWnd == hWnd && it->Msg == Msg) return it->Target;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Message-only windows
HWND AllocateHWnd(TWndMethodFn Method) {
    // A record with neither control nor widget, reached only through Method by SendMessage,
    // DispatchMessage and posted timer messages.
    HWND h = RegisterWindow(nullptr, nullptr, false);
    FindWindowRecord(h)->Method = std::move(Method);
    return h;
}
void DeallocateHWnd(HWND Wnd) {
    UnregisterWindow(Wnd);
}

// wParam and lParam are not passed on: the default handler gets zeros. The qualified call runs
// TWinControl's own DefaultHandler and skips overrides of it.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    auto* c = FindControl(hWnd);
    if (!c) return 0;
    TMessage m{Msg, 0, 0, 0};
    c->TWinControl::DefaultHandler(m);
    return m.Result;
}

// ---------------------------------------------------------------------------------------------
// Windows
BOOL IsWindow(HWND h) {
    return FindWindowRecord(h) != nullptr;
}
BOOL IsWindowVisible(HWND h) {
    auto* r = FindWindowRecord(h);
    return r && r->Widget && r->Widget->isVisible();
}
// Answers the parent control's handle if it has one allocated; otherwise the control's
// ParentWindow. A message-only window has no parent.
HWND GetParent(HWND h) {
    auto* r = FindWindowRecord(h);
    if (!r) return nullptr;
    if (r->Control && r->Control->Parent() && r->Control->Parent()->HandleAllocated())
        return r->Control->Parent()->Handle();
    if (r->Control) return r->Control->ParentWindow();
    return nullptr;
}
// Walks up through GetParent, so a window is never its own child and a null parent is never found.
BOOL IsChild(HWND parent, HWND h) {
    for (HWND p = GetParent(h); p; p = GetParent(p))
        if (p == parent) return TRUE;
    return FALSE;
}
// Only a control without a parent control takes the new parent window; in every case the previous
// parent is returned.
HWND SetParent(HWND child, HWND parent) {
    HWND old = GetParent(child);
    auto* r = FindWindowRecord(child);
    if (r && r->Control && !r->Control->Parent()) r->Control->SetParentWindow(parent);
    return old;
}
HWND WindowFromPoint(TPoint pt) {
    if (!QApplication::instance()) return nullptr;
    QWidget* w = QApplication::widgetAt(QPoint(pt.X, pt.Y));
    return HandleOfWidget(w);
}

BOOL ShowWindow(HWND h, int cmd) {
    auto* r = FindWindowRecord(h);
    if (!r || !r->Widget) return FALSE;
    // Returns whether the widget was visible before the call.
    bool was = r->Widget->isVisible();
    switch (cmd) {
    case SW_HIDE:
        r->Widget->hide();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOWMINNOACTIVE:
        // The attribute is left set on the widget after this show.
        r->Widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        r->Widget->show();
        break;
    case SW_SHOWMAXIMIZED:
        r->Widget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        r->Widget->showMinimized();
        break;
    // Every other command is a plain show.
    default:
        r->Widget->show();
        break;
    }
    return was;
}

BOOL SetWindowPos(HWND h, HWND after, int X, int Y, int cx, int cy, UINT flags) {
    auto* r = FindWindowRecord(h);
    if (!r) return FALSE;
    TWinControl* c = r->Control;
    // Bounds change unless both NOMOVE and NOSIZE are given. Each flag keeps the control's current
    // pair: SWP_NOSIZE with X=10 and Y=20 moves the control to (10,20) and keeps its Width and
    // Height.
    if (c && !(flags & SWP_NOMOVE && flags & SWP_NOSIZE)) {
        int l = flags & SWP_NOMOVE ? c->Left() : X, t = flags & SWP_NOMOVE ? c->Top() : Y;
        int w = flags & SWP_NOSIZE ? c->Width() : cx, hh = flags & SWP_NOSIZE ? c->Height() : cy;
        c->SetBounds(l, t, w, hh);
    }
    if (r->Widget && !(flags & SWP_NOZORDER)) {
        // Only bottom, top and topmost are honoured; any other insert-after handle leaves the
        // stacking order alone.
        if (after == HWND_BOTTOM)
            r->Widget->lower();
        else if (after == HWND_TOPMOST || after == HWND_TOP)
            r->Widget->raise();
    }
    if (r->Widget && (flags & SWP_HIDEWINDOW)) r->Widget->hide();
    if (r->Widget && (flags & SWP_SHOWWINDOW)) {
        if (flags & SWP_NOACTIVATE) r->Widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        r->Widget->show();
    }
    // A frame change lays the scroll bars out again and repaints the whole widget.
    if (r->Widget && (flags & SWP_FRAMECHANGED)) {
        LayoutScrollBars(r);
        InvalidateWidget(r->Widget);
    }
    return TRUE;
}

LONG_PTR GetWindowLong(HWND h, int idx) {
    auto* r = FindWindowRecord(h);
    if (!r || !r->Control) return 0;
    auto* c = r->Control;
    // Scroll bar, visibility and disabled bits come from the live record and widget; the other
    // bits come from the control's stored style. The value goes through uint32_t, so a style with
    // the high bit set is returned as a positive number.
    if (idx == GWL_STYLE) {
        LONG_PTR s = c->WindowStyle();
        s &= ~LONG_PTR(WS_HSCROLL | WS_VSCROLL | WS_VISIBLE | WS_DISABLED);
        if (r->Bars[SB_HORZ].Visible) s |= WS_HSCROLL;
        if (r->Bars[SB_VERT].Visible) s |= WS_VSCROLL;
        if (r->Widget && r->Widget->isVisible()) s |= WS_VISIBLE;
        if (r->Widget && !r->Widget->isEnabled()) s |= WS_DISABLED;
        return LONG_PTR(uint32_t(s));
    }
    if (idx == GWL_EXSTYLE) return LONG_PTR(uint32_t(c->WindowExStyle()));
    return 0;
}

LONG_PTR SetWindowLong(HWND h, int idx, LONG_PTR v) {
    auto* r = FindWindowRecord(h);
    if (!r || !r->Control) return 0;
    // The old value is read before the change and includes the live bits.
    LONG_PTR old = GetWindowLong(h, idx);
    auto* c = r->Control;
    if (idx == GWL_STYLE) {
        // The scroll bars follow the new style bits at once.
        c->SetWindowStyles(DWORD(v), c->WindowExStyle());
        ShowScrollBar(h, SB_HORZ, (v & WS_HSCROLL) != 0);
        ShowScrollBar(h, SB_VERT, (v & WS_VSCROLL) != 0);
    } else if (idx == GWL_EXSTYLE) {
        c->SetWindowStyles(c->WindowStyle(), DWORD(v));
        LayoutScrollBars(r);
    }
    return old;
}

BOOL GetClientRect(HWND h, TRect* r) {
    auto* c = FindControl(h);
    if (!c || !r) return FALSE;
    *r = c->ClientRect();
    return TRUE;
}
BOOL GetWindowRect(HWND h, TRect* r) {
    auto* rec = FindWindowRecord(h);
    if (!rec || !rec->Widget || !r) return FALSE;
    QPoint tl = rec->Widget->mapToGlobal(QPoint(0, 0));
    *r = Bounds(tl.x(), tl.y(), rec->Widget->width(), rec->Widget->height());
    return TRUE;
}
BOOL ClientToScreen(HWND h, TPoint* p) {
    auto* c = FindControl(h);
    if (!c || !p) return FALSE;
    *p = c->ClientToScreen(*p);
    return TRUE;
}
BOOL ScreenToClient(HWND h, TPoint* p) {
    auto* c = FindControl(h);
    if (!c || !p) return FALSE;
    *p = c->ScreenToClient(*p);
    return TRUE;
}
// Offsets each point by the difference of the client origins; a null or unknown window counts as
// origin (0,0), that is, screen coordinates. From origin (100,50) to (40,10), each point moves by
// (60,40), and the result holds dx in the low word and dy in the high word, each as a signed
// 16-bit value.
int MapWindowPoints(HWND from, HWND to, TPoint* pts, UINT n) {
    TPoint o1 = from ? FindControl(from) ? FindControl(from)->ClientOrigin() : TPoint() : TPoint();
    TPoint o2 = to ? FindControl(to) ? FindControl(to)->ClientOrigin() : TPoint() : TPoint();
    int dx = o1.X - o2.X, dy = o1.Y - o2.Y;
    for (UINT i = 0; i < n; ++i)
        pts[i].Offset(dx, dy);
    return MakeLong(Word(SmallInt(dx)), Word(SmallInt(dy)));
}
// Grows the client rectangle outward by the border insets for the style; the menu flag is not
// looked at.
BOOL AdjustWindowRectEx(TRect* r, DWORD style, BOOL, DWORD ex) {
    if (!r) return FALSE;
    TRect b = BorderInsets(style, ex);
    r->Left -= b.Left;
    r->Top -= b.Top;
    r->Right += b.Right;
    r->Bottom += b.Bottom;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Painting
BOOL InvalidateRect(HWND h, const TRect* rc, BOOL) {
    auto* r = FindWindowRecord(h);
    if (!r || !r->Widget) return FALSE;
    // A null rectangle repaints the whole widget. Otherwise rc is in client coordinates and is
    // shifted by the non-client insets into widget coordinates; the erase flag is not looked at.
    if (!rc) {
        InvalidateWidget(r->Widget);
    } else {
        TRect nc = NonClientInsets(r);
        QRect q(rc->Left + nc.Left, rc->Top + nc.Top, rc->Width(), rc->Height());
        InvalidateWidget(r->Widget, &q);
    }
    return TRUE;
}
// Nothing is validated: the call only answers whether the window exists.
BOOL ValidateRect(HWND h, const TRect*) {
    return IsWindow(h);
}
BOOL UpdateWindow(HWND h) {
    auto* r = FindWindowRecord(h);
    if (!r || !r->Widget) return FALSE;
    UpdateWidget(r->Widget); // paints only what is invalid, as the real call does
    return TRUE;
}
int ScrollWindowEx(HWND h, int dx, int dy, const TRect* scroll, const TRect* clip, TGdiObject*, TRect* upd,
                   UINT flags) {
    auto* c = FindControl(h);
    if (!c) return 0;
    TRect area = scroll ? *scroll : c->ClientRect();
    if (clip) IntersectRect(area, area, *clip);
    // The moved pixels are repainted rather than copied: the uncovered part is what the caller
    // must know about, and painting everything keeps the result identical.
    TRect uncovered = area;
    // The uncovered strip lies on the side the content moves away from. In area (0,0,100,50),
    // dx=10 leaves (0,0,10,50), and dx=-10 leaves (90,0,100,50).
    if (dx > 0)
        uncovered.Right = std::min(area.Right, area.Left + dx);
    else if (dx < 0)
        uncovered.Left = std::max(area.Left, area.Right + dx);
    if (dy > 0)
        uncovered.Bottom = std::min(area.Bottom, area.Top + dy);
    else if (dy < 0)
        uncovered.Top = std::max(area.Top, area.Bottom + dy);
    // With no movement nothing is uncovered, and the result is NULLREGION.
    if (dx == 0 && dy == 0) uncovered = {};
    if (upd) *upd = uncovered;
    // Child controls move by the scroll amount and are not clipped to the area.
    if (flags & SW_SCROLLCHILDREN)
        for (int i = 0; i < c->ControlCount(); ++i) {
            TControl* ch = c->Controls(i);
            ch->SetBounds(ch->Left() + dx, ch->Top() + dy, ch->Width(), ch->Height());
        }
    // Repainting stands for the copy of the moved pixels, so it is asked for whether or not the
    // caller wants the uncovered part painted too: without it the window would show its content
    // where it was.
    if ((flags & (SW_INVALIDATE | SW_ERASE)) || dx != 0 || dy != 0) InvalidateRect(h, &area, TRUE);
    return uncovered.IsEmpty() ? 1 : 2; // NULLREGION / SIMPLEREGION
}
BOOL ScrollWindow(HWND h, int dx, int dy, const TRect* r, const TRect* clip) {
    return ScrollWindowEx(h, dx, dy, r, clip, nullptr, nullptr, SW_INVALIDATE) != 0;
}

// ---------------------------------------------------------------------------------------------
// Timers
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // An unknown window fails with 0. With no window, the id argument is replaced by a fresh one
    // counting up from 0x7001, and that id is the one the caller must pass to KillTimer.
    if (h && !FindWindowRecord(h)) return 0;
    if (!h) {
        static UINT_PTR nextId = 0x7000;
        id = ++nextId;
    }
    auto timer = std::make_unique<QTimer>();
    // A zero interval becomes 10 ms, and the cap keeps the value inside the int range that QTimer
    // takes.
    timer->setInterval(int(elapse == 0 ? 10 : std::min<UINT>(elapse, 0x7FFFFFFF)));
    QObject::connect(timer.get(), &QTimer::timeout, Guarded([h, id, proc] {
                         // A callback runs straight from the Qt timer, without going through the
                         // queue.
                         if (proc) {
                             proc(h, WM_TIMER, id, GetTickCount());
                             return;
                         }
                         // Windows keeps at most one waiting WM_TIMER per timer.
                         for (auto& q : Queue())
                             if (q.Msg.hwnd == h && q.Msg.message == WM_TIMER && q.Msg.wParam == id) return;
                         PostMessage(h, WM_TIMER, id, 0);
                     }));
    timer->start();
    // Setting the same window and id again replaces the QTimer, and destroying the old one stops
    // it; this is how an interval is changed.
    Timers()[{h, id}] = std::move(timer);
    return id;
}

// Also drops any WM_TIMER already waiting for this timer, so none arrives after the kill.
BOOL KillTimer(HWND h, UINT_PTR id) {
    auto it = Timers().find({h, id});
    if (it == Timers().end()) return FALSE;
    Timers().erase(it);
    auto& q = Queue();
    for (auto i = q.begin(); i != q.end();)
        i = (i->Msg.hwnd == h && i->Msg.message == WM_TIMER && i->Msg.wParam == id) ? q.erase(i)
                                                                                    : std::next(i);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse
SHORT GetKeyState(int vk) {
    // Only the low byte of vk indexes the table. The result has 0x8000 when the key is down plus
    // the toggle bit: a state byte of 0x81 gives 0x8001, a negative SHORT.
    Byte b = KeyState()[size_t(vk & 0xFF)];
    return SHORT((b & 0x80 ? 0x8000 : 0) | (b & 1));
}
SHORT GetAsyncKeyState(int vk) {
    // Mouse buttons are read live from Qt; every other key uses the table's down bit, without the
    // toggle bit.
    if (QGuiApplication::instance() && (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON)) {
        auto b = QGuiApplication::mouseButtons();
        bool down = vk == VK_LBUTTON   ? b & Qt::LeftButton
                    : vk == VK_RBUTTON ? b & Qt::RightButton
                                       : b & Qt::MiddleButton;
        return SHORT(down ? 0x8000 : 0);
    }
    return SHORT(GetKeyState(vk) & 0x8000);
}
BOOL GetKeyboardState(Byte* s) {
    std::copy(KeyState().begin(), KeyState().end(), s);
    return TRUE;
}
BOOL SetKeyboardState(const Byte* s) {
    // s must hold 256 bytes.
    std::copy(s, s + 256, KeyState().begin());
    return TRUE;
}
void QueueKeyState(int vk, bool down) {
    // The change waits until the next queued input message takes it, and it is applied when that
    // message leaves the queue.
    PendingKeys().push_back({vk, down});
}

void SetKeyDown(int vk, bool down) {
    auto& s = KeyState();
    auto set = [&](int k) {
        Byte& b = s[size_t(k & 0xFF)];
        // The toggle flips only when the key goes from up to down, so repeated downs of a held key
        // leave it alone.
        if (down && !(b & 0x80)) b ^= 1; // toggles on each press
        b = Byte(down ? (b | 0x80) : (b & ~0x80));
    };
    set(vk);
    // A left or right Shift, Ctrl or Alt key also sets the generic key to the same state.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
    if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}
UINT GetDoubleClickTime() {
    // Qt's double-click interval when there is an application, otherwise 500 ms.
    if (QGuiApplication::instance()) return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return 500;
}
BOOL MessageBeep(UINT) {
    // Counted even when silent; the sound is skipped when KVT_SILENT is set to a non-empty value.
    ++gBeeps;
    if (QApplication::instance() && qEnvironmentVariableIsEmpty("KVT_SILENT")) QApplication::beep();
    return TRUE;
}
int MessageBeepCount() {
    return gBeeps;
}

HWND SetCapture(HWND h) {
    HWND old = gCapture;
    // Setting the holder again sends nothing. The window losing the capture gets WM_CAPTURECHANGED
    // with the new holder in lParam, and the new holder gets no message.
    if (old == h) return old;
    gCapture = h;
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(h));
    return old;
}
BOOL ReleaseCapture() {
    HWND old = gCapture;
    gCapture = nullptr;
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}
HWND GetCapture() {
    // Answers null when the stored handle is no longer registered.
    return FindWindowRecord(gCapture) ? gCapture : nullptr;
}

HWND GetFocus() {
    if (!QApplication::instance()) return nullptr;
    return HandleOfWidget(QApplication::focusWidget());
}
HWND SetFocus(HWND h) {
    // The focus goes to the widget's focus proxy if it has one, after its top-level window is
    // activated. The previous focus window is returned even when h is unknown.
    HWND old = GetFocus();
    auto* r = FindWindowRecord(h);
    if (r && r->Widget) {
        QWidget* w = r->Widget;
        if (w->focusProxy()) w = w->focusProxy();
        if (!w->window()->isActiveWindow()) w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}
HWND GetActiveWindow() {
    if (!QApplication::instance()) return nullptr;
    return HandleOfWidget(QApplication::activeWindow());
}
HWND SetActiveWindow(HWND h) {
    HWND old = GetActiveWindow();
    if (auto* r = FindWindowRecord(h); r && r->Widget) r->Widget->window()->activateWindow();
    return old;
}
BOOL GetCursorPos(TPoint* p) {
    if (!p) return FALSE;
    *p = CursorNow();
    return TRUE;
}
BOOL SetCursorPos(int x, int y) {
    // Answers TRUE even without an application, when the cursor is not moved.
    if (QGuiApplication::instance()) QCursor::setPos(x, y);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Metrics and monitors
int ScrollBarExtent() {
    // The style's extent with a floor of 12 pixels, or 17 without an application or style.
    if (QApplication::instance() && QApplication::style())
        return std::max(12, QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return 17;
}

int GetSystemMetrics(int i) {
    // Screen sizes come from the primary screen, falling back to 1024x768. Most other metrics are
    // fixed values, and an unknown index answers 0.
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return s ? s->geometry().width() : 1024;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return s ? s->geometry().height() : 768;
    case SM_CXVIRTUALSCREEN:
        return s ? s->virtualGeometry().width() : 1024;
    case SM_CYVIRTUALSCREEN:
        return s ? s->virtualGeometry().height() : 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return ScrollBarExtent();
    case SM_CYCAPTION:
        return 23;
    case SM_CYSMCAPTION:
        return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return QGuiApplication::instance() ? QGuiApplication::styleHints()->startDragDistance() : 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CMONITORS:
        return QGuiApplication::instance() ? int(QGuiApplication::screens().size()) : 1;
    case SM_SWAPBUTTON:
        return 0;
    }
    return 0;
}

namespace {
// HMONITOR values are 1-based indexes into QGuiApplication::screens(), so 1 is the first screen.
// An index out of range falls back to the primary screen.
QScreen* ScreenOf(HMONITOR m) {
    if (!QGuiApplication::instance()) return nullptr;
    auto list = QGuiApplication::screens();
    intptr_t i = reinterpret_cast<intptr_t>(m) - 1;
    if (i >= 0 && i < list.size()) return list[i];
    return QGuiApplication::primaryScreen();
}
HMONITOR MonitorOf(QScreen* s) {
    // A null screen gives 1. A screen missing from the list gets indexOf -1, plus 1, which is a
    // null handle.
    if (!s) return reinterpret_cast<HMONITOR>(1);
    auto list = QGuiApplication::screens();
    return reinterpret_cast<HMONITOR>(intptr_t(list.indexOf(s) + 1));
}
TRect ToRect(const QRect& r) {
    return Bounds(r.x(), r.y(), r.width(), r.height());
}
} // namespace

BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
    // Only three actions are answered. The work area is that of the monitor at (0,0), or else the
    // primary one; wheel lines are 3, and full-window drag is TRUE. Any other action answers FALSE
    // and leaves pv untouched.
    if (action == SPI_GETWORKAREA && pv) {
        MONITORINFO mi;
        GetMonitorInfo(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
        *static_cast<TRect*>(pv) = mi.rcWork;
        return TRUE;
    }
    if (action == SPI_GETWHEELSCROLLLINES && pv) {
        *static_cast<UINT*>(pv) = 3;
        return TRUE;
    }
    if (action == SPI_GETDRAGFULLWINDOWS && pv) {
        *static_cast<BOOL*>(pv) = TRUE;
        return TRUE;
    }
    return FALSE;
}

HMONITOR MonitorFromRect(const TRect* r, DWORD flags) {
    if (!QGuiApplication::instance() || !r) return MonitorOf(nullptr);
    // A degenerate rectangle is widened to at least 1x1, so a point still overlaps the screen it
    // lies on.
    QRect q(r->Left, r->Top, std::max(1, r->Width()), std::max(1, r->Height()));
    QScreen* best = nullptr;
    int bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect i = s->geometry().intersected(q);
        int a = i.isEmpty() ? 0 : i.width() * i.height();
        // Keeps the screen with the largest overlap; on a tie the earlier screen in the list wins.
        if (a > bestArea) best = s, bestArea = a;
    }
    if (!best) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        if (flags == MONITOR_DEFAULTTONEAREST) {
            long bestD = -1;
            QPoint c = q.center();
            for (QScreen* s : QGuiApplication::screens()) {
                QRect g = s->geometry();
                // Distance from the rectangle's centre to the nearest edge of the screen, squared.
                // A centre at (2000,100) and a screen spanning x 0 to 1919 give dx=81 and dy=0.
                long dx = c.x() < g.left() ? g.left() - c.x() : c.x() > g.right() ? c.x() - g.right() : 0;
                long dy = c.y() < g.top() ? g.top() - c.y() : c.y() > g.bottom() ? c.y() - g.bottom() : 0;
                long d = dx * dx + dy * dy;
                if (bestD < 0 || d < bestD) best = s, bestD = d;
            }
        } else {
            best = QGuiApplication::primaryScreen();
        }
    }
    return MonitorOf(best);
}
HMONITOR MonitorFromPoint(TPoint pt, DWORD flags) {
    TRect r = Bounds(pt.X, pt.Y, 1, 1);
    return MonitorFromRect(&r, flags);
}
HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
    TRect r;
    // A window that is unknown or has no widget counts as the point (0,0).
    if (!GetWindowRect(h, &r)) return MonitorFromPoint({0, 0}, flags);
    return MonitorFromRect(&r, flags);
}
BOOL GetMonitorInfo(HMONITOR m, MONITORINFO* mi) {
    if (!mi) return FALSE;
    QScreen* s = ScreenOf(m);
    // Without a screen, a 1024x768 primary monitor is reported.
    if (!s) {
        mi->rcMonitor = mi->rcWork = {0, 0, 1024, 768};
        mi->dwFlags = MONITORINFOF_PRIMARY;
        return TRUE;
    }
    mi->rcMonitor = ToRect(s->geometry());
    mi->rcWork = ToRect(s->availableGeometry());
    mi->dwFlags = s == QGuiApplication::primaryScreen() ? DWORD(MONITORINFOF_PRIMARY) : DWORD(0);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Message boxes
void SetMessageBoxHook(TMessageBoxHook Hook) {
    BoxHook() = std::move(Hook);
}
int ShowNativeMessageBox(HWND hWnd, const String& Text, const String& Caption, UINT uType);

int MessageBox(HWND hWnd, const String& Text, const String& Caption, UINT uType) {
    // When a hook is set it answers in place of the box, and no native box is shown.
    if (BoxHook()) return BoxHook()(Text, Caption, uType);
    return ShowNativeMessageBox(hWnd, Text, Caption, uType);
}

namespace {
// The last value passed to SetCursor, which GetCursor returns.
HCURSOR gCursor = crDefault;
// The one window showing a cursor set here, and the cursor it had of its own before.
struct TSetCursorWindow {
    QPointer<QWidget> Widget;
    bool HadOwn = false;
    QCursor Own;
};
TSetCursorWindow gCursorWindow;

// Restores the recorded window's cursor: its own shape if it had set one, otherwise unset so that
// it inherits again. Then the record is cleared.
void GiveBackOwnCursor() {
    if (QWidget* w = gCursorWindow.Widget) {
        if (gCursorWindow.HadOwn)
            w->setCursor(gCursorWindow.Own);
        else
            w->unsetCursor();
    }
    gCursorWindow = {};
}
} // namespace

// The cursor is the screen's, as on the platform: the window under the pointer (or the capture
// window) shows it, and every other window shows its own again, so that no shape stays behind on
// a window the pointer left. crDefault: that window's own cursor (its class cursor).
HCURSOR SetCursor(HCURSOR c) {
    HCURSOR old = gCursor;
    gCursor = c;
    if (c == crDefault) {
        GiveBackOwnCursor();
        return old;
    }
    // The capture window takes the cursor first; otherwise the window under the pointer takes it.
    HWND h = GetCapture();
    if (!h && QGuiApplication::instance()) h = WindowFromPoint(CursorNow());
    auto* r = FindWindowRecord(h);
    QWidget* w = r ? r->Widget.data() : nullptr;
    // Moving to another window gives the previous window back its own cursor first.
    if (gCursorWindow.Widget != w) GiveBackOwnCursor();
    if (!w) return old;
    // The window's own cursor is saved only on first use, so setting the cursor again on the same
    // window does not save the set shape in its place.
    if (gCursorWindow.Widget != w) {
        gCursorWindow.Widget = w;
        gCursorWindow.HadOwn = w->testAttribute(Qt::WA_SetCursor);
        gCursorWindow.Own = w->cursor();
    }
    w->setCursor(CursorOf(TCursor(c)));
    return old;
}
HCURSOR GetCursor() {
    return gCursor;
}
HCURSOR LoadCursor(void*, intptr_t id) {
    // Standard IDC ids map to the cursor constants; any other id is returned as it is, taken as a
    // cursor value already.
    switch (id) {
    case IDC_ARROW:
        return crArrow;
    case IDC_IBEAM:
        return crIBeam;
    case IDC_WAIT:
        return crHourGlass;
    case IDC_CROSS:
        return crCross;
    case IDC_UPARROW:
        return crUpArrow;
    case IDC_SIZENWSE:
        return crSizeNWSE;
    case IDC_SIZENESW:
        return crSizeNESW;
    case IDC_SIZEWE:
        return crSizeWE;
    case IDC_SIZENS:
        return crSizeNS;
    case IDC_SIZEALL:
        return crSizeAll;
    case IDC_NO:
        return crNo;
    case IDC_HAND:
        return crHandPoint;
    case IDC_APPSTARTING:
        return crAppStart;
    case IDC_HELP:
        return crHelp;
    }
    return id;
}
