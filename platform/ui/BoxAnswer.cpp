// The keyboard as a modal box goes: it is handed to the window the focus goes back to before the
// X server hides the box, and keys typed right after the answer reach that window, whenever
// the program reads them.

#include "platform/ui/WindowBridge.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {

// Keys the X server gave to a box before the keyboard was handed on (typed before the program
// read the answer) go, once the box has gone, to the window the keyboard was handed to. Qt
// hands such a key to the window it still takes for focused, the hidden box, and drops it
// when the box's window no longer exists.
class TGoneBoxes : public QObject, public QAbstractNativeEventFilter {
public:
    static TGoneBoxes& Instance() {
        static TGoneBoxes boxes;
        static QPointer<QCoreApplication> app;
        if (app != QCoreApplication::instance()) {
            app = QCoreApplication::instance();
            app->installEventFilter(&boxes);
            app->installNativeEventFilter(&boxes);
        }
        return boxes;
    }
    void Add(QWidget* Box, QWidget* HandedTo) {
        Forget(Box);
        FGone.push_back({Box, Box->internalWinId(), HandedTo});
        // A box's keys are all read soon after it goes: a few boxes back are enough.
        if (FGone.size() > 4) FGone.pop_front();
    }
    void Forget(QWidget* Box) {
        std::erase_if(FGone, [Box](const TGone& g) { return g.Box && g.Box == Box; });
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (FGone.empty()) return false;
        return GuardedAnswer([&] { return Filter(Watched, Event); });
    }
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (FGone.empty()) return false;
        return GuardedAnswer([&] { return NativeFilter(Type, Message); });
    }

private:
    struct TGone {
        QPointer<QWidget> Box;
        WId BoxWindow;
        QPointer<QWidget> HandedTo;
    };

    TGone* Find(const std::function<bool(const TGone&)>& Match) {
        const auto it = std::find_if(FGone.begin(), FGone.end(), Match);
        return it == FGone.end() ? nullptr : &*it;
    }
    // Whether a key event (Press) goes on: every press does, a release only when its press did
    // (not the answer's own).
    bool Follows(std::vector<quint32>& Pressed, quint32 Key, bool Press) {
        const auto was = std::find(Pressed.begin(), Pressed.end(), Key);
        if (Press) {
            if (was == Pressed.end()) Pressed.push_back(Key);
            return true;
        }
        if (was == Pressed.end()) return false;
        Pressed.erase(was);
        return true;
    }

    bool Filter(QObject* Watched, QEvent* Event) {
        const QEvent::Type type = Event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
            type != QEvent::Show)
            return false;
        auto* w = qobject_cast<QWidget*>(Watched);
        if (!w) return false;
        TGone* gone = Find([top = w->window()](const TGone& g) { return g.Box == top; });
        if (!gone) return false;
        if (type == QEvent::Show) {
            // The box is asked again: its keys are its own.
            if (w == gone->Box) Forget(w);
            return false;
        }
        if (gone->Box->isVisible()) return false;
        if (type == QEvent::ShortcutOverride) {
            Event->accept();
            return true;
        }
        auto* ke = static_cast<QKeyEvent*>(Event);
        if (Follows(FQtPressed, ke->nativeScanCode(), type == QEvent::KeyPress) && gone->HandedTo) {
            // To the control focused there, as the X server would have sent it.
            QWidget* to = gone->HandedTo->focusWidget() ? gone->HandedTo->focusWidget() : gone->HandedTo.data();
            std::unique_ptr<QKeyEvent> copy(ke->clone());
            QCoreApplication::sendEvent(to, copy.get());
        }
        return true;
    }

    bool NativeFilter(const QByteArray& Type, void* Message) {
#if QT_CONFIG(xcb)
        if (Type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(Message);
        const uint8_t type = e->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
        // Only a box whose window no longer exists: a hidden one's keys reach it and are sent on
        // above.
        TGone* gone = Find([key](const TGone& g) {
            return g.BoxWindow == key->event && (!g.Box || g.Box->internalWinId() != g.BoxWindow);
        });
        if (!gone || !gone->HandedTo || !Follows(FXPressed, key->detail, type == XCB_KEY_PRESS)) return false;
        key->event = xcb_window_t(gone->HandedTo->internalWinId());
        key->child = XCB_NONE;
#else
        Q_UNUSED(Type);
        Q_UNUSED(Message);
#endif
        return false;
    }

    std::deque<TGone> FGone;
    std::vector<quint32> FQtPressed, FXPressed;
};

} // namespace

TBoxAnswerWatch::TBoxAnswerWatch(QWidget* Box, QWidget* WasActive) : FBox(Box), FWasActive(WasActive) {
    if (FBox) FBox->installEventFilter(this);
    WatchWindow();
}

void TBoxAnswerWatch::WatchWindow() {
    if (FWatching || !FBox || !FBox->windowHandle()) return;
    FWatching = true;
    // The window's visibility changes before the X server is told to hide it.
    connect(FBox->windowHandle(), &QWindow::visibleChanged, this, Guarded([this](bool Visible) {
                if (!Visible && !FAnswered) Answered();
            }));
}

void TBoxAnswerWatch::Answered() {
    FAnswered = true;
    const bool handOver = FWasActive && FWasActive->isVisible();
    HoldInput(handOver ? FWasActive.data() : nullptr);
    if (!handOver) return;
    TGoneBoxes::Instance().Add(FBox, FWasActive);
#if QT_CONFIG(xcb)
    // Through the X server itself, on the connection that then hides the box: the box never goes
    // while it has the keyboard. A window manager asked instead would act only later, or give
    // the keyboard back to the box while it is still shown.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && FWasActive->internalWinId()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(FWasActive->internalWinId()),
                            XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
        return;
    }
#endif
    FWasActive->activateWindow();
}

void TBoxAnswerWatch::Finish() {
    if (FAnswered) ReleaseInputLater();
    FAnswered = false;
}

bool TBoxAnswerWatch::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FBox && Event->type() == QEvent::Show) GuardedCall([this] { WatchWindow(); });
    return false;
}
