#include "XInput.h"

#include "XInputServer.h"

#include "platform/ui/Guarded.h"
#include "platform/ui/InputTime.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WindowBridge.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyleHints>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xinput {
namespace {

using Clock = std::chrono::steady_clock;

pid_t gWindowManager = -1;
bool gWindowManagerOfTest = false; // started by the running test
std::string gDisplay;
int gArgc = 1;
char gArg0[] = "x11_tests";
char* gArgv[] = {gArg0, nullptr};
QApplication* gApp = nullptr;
QWindow* gMarkWindow = nullptr;
long gMarkSent = 0, gMarkSeen = 0;
// Button presses Qt's connection has read (core or input-extension events).
long gPressesSeen = 0;
bool gFailed = false;
Clock::time_point gLastPress;
QPoint gLastPressAt(-1000, -1000);
QPoint gPointer;
// Messages of exceptions that reached the application since the last input step.
std::vector<std::string> gExceptions;

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Sees the marks come in, in the order the X server sent its events.
class TMarkFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        CountButton(e);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (cm->type != xserver::MarkAtom()) return false;
        gMarkSeen = std::max<long>(gMarkSeen, long(cm->data.data32[0]));
        return true;
    }

private:
    static void CountButton(const xcb_generic_event_t* e) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS) ++gPressesSeen;
        if (type != XCB_GE_GENERIC) return;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
        if (ge->extension != xserver::InputExtensionOpcode()) return;
        if (ge->event_type != 4) return; // XI_ButtonPress
        // Qt takes the pointer's presses from the master device. Those of the physical (slave)
        // device come as well, and straight away, while a window manager's grab still holds the
        // master's: only the master's press (its device and source differ) has reached the program.
        uint16_t device = 0, source = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(e);
        std::memcpy(&device, bytes + 10, sizeof device);
        std::memcpy(&source, bytes + 56, sizeof source); // after xcb's full_sequence
        if (device != source) ++gPressesSeen;
    }
};
TMarkFilter* gFilter = nullptr;

TestXServer gXvfb;

bool StartXvfb() {
    gDisplay = gXvfb.Start();
    return !gDisplay.empty();
}

// An exception the application gets would open a message box and wait there for a user who never
// comes: the fixture records it instead, and the next input step fails the test with it.
void RecordExceptions() {
    InitForms();
    Application->OnException = TExceptionEvent::Callable([](TObject*, Exception* E) {
        gExceptions.push_back(E ? E->Message().toStdString() : std::string());
    });
}

// Fails the running test with every exception recorded; answers whether there was one.
bool ReportExceptions() {
    if (gExceptions.empty()) return false;
    const std::vector<std::string> seen = std::move(gExceptions);
    gExceptions.clear();
    for (const std::string& m : seen)
        ADD_FAILURE() << "an exception reached the application while input was handled: \"" << m << "\"";
    return true;
}

} // namespace

std::string ReadDisplayFd(int Fd) {
    std::string number;
    char c;
    pollfd pf{Fd, POLLIN, 0};
    while (::poll(&pf, 1, 60000) > 0 && ::read(Fd, &c, 1) == 1 && c != '\n')
        number += c;
    ::close(Fd);
    return number.empty() ? number : ":" + number;
}

std::string TestXServer::Start(const std::string& ErrorLog, std::chrono::milliseconds Timeout) {
    Stop();
    int p[2];
    if (::pipe(p) != 0) return {};
    FPid = ::fork();
    if (FPid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        int err = ::open(ErrorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err >= 0 ? err : null, 2);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != p[1]) ::close(fd);
        const std::string fd = std::to_string(p[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(p[1]);
    if (FPid < 0) {
        ::close(p[0]);
        return {};
    }
    const std::string display = ReadDisplayFd(p[0]);
    // The number comes once the server listens; a busy machine may still keep it from taking a
    // client for a while: it is asked until it answers.
    const auto end = Clock::now() + Timeout;
    while (!display.empty() && Clock::now() < end && ::waitpid(FPid, nullptr, WNOHANG) == 0) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(c)) {
            xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
            if (reply) {
                std::free(reply);
                FConnection = c;
                FDisplay = display;
                return FDisplay;
            }
        }
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return {};
}

void TestXServer::Stop() {
    if (FConnection) xcb_disconnect(static_cast<xcb_connection_t*>(FConnection));
    FConnection = nullptr;
    FDisplay.clear();
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(FPid, &status, WNOHANG) == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(FPid, &status, WNOHANG) == 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &status, 0);
    }
    FPid = -1;
}

bool StartWindowManager(const char* Program) {
    if (gWindowManager > 0) return false;
    gWindowManager = ::fork();
    if (gWindowManager == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp(Program, Program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // It takes the selection before it takes the windows: it is ready once it frames a window
    // mapped anew (one mapped while it started may stay as it is).
    const auto end = Clock::now() + std::chrono::seconds(20);
    auto probed = Clock::now();
    unsigned long probe = 0;
    bool ready = false;
    while (!ready) {
        if (xserver::WindowManagerRunning() &&
            (!probe || Clock::now() > probed + std::chrono::milliseconds(500))) {
            probe = xserver::ProbeWindow(true);
            probed = Clock::now();
        }
        ready = probe && xserver::Framed(probe);
        if (ready) break;
        if (::waitpid(gWindowManager, nullptr, WNOHANG) != 0) {
            gWindowManager = -1; // it ended (or never ran)
            break;
        }
        if (Clock::now() > end) {
            StopWindowManager();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xserver::ProbeWindow(false);
    return ready;
}

bool WindowManagerRunning() {
    return xserver::WindowManagerRunning();
}

void StopWindowManager() {
    if (gWindowManager <= 0) return;
    ::kill(gWindowManager, SIGTERM);
    // A window manager busy with a request of its own may not act on the signal (openbox was seen
    // waiting in poll for minutes under load): it is given five seconds to go, then killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(gWindowManager, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(gWindowManager, SIGKILL);
            ::waitpid(gWindowManager, nullptr, 0);
            break;
        }
        ::usleep(10000);
    }
    gWindowManager = -1;
}

bool Start() {
    if (gApp) return true;
    if (gFailed || !OnPath("Xvfb")) return false;
    gFailed = true;
    if (!StartXvfb()) return false;
    ::setenv("DISPLAY", gDisplay.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("LANG", "C.UTF-8", 0);
    if (!xserver::Open(gDisplay)) return false;
    if (const char* wm = std::getenv("KVT_X11_WM"); wm && *wm && !StartWindowManager(wm)) return false;
    gApp = new QApplication(gArgc, gArgv);
    gFilter = new TMarkFilter;
    gApp->installNativeEventFilter(gFilter);
    gMarkWindow = new QWindow;
    gMarkWindow->create();
    gFailed = false;
    return true;
}

void Stop() {
    delete gMarkWindow;
    gMarkWindow = nullptr;
    if (gApp) {
        gApp->removeNativeEventFilter(gFilter);
        delete gApp;
        gApp = nullptr;
    }
    delete gFilter;
    gFilter = nullptr;
    xserver::Close();
    StopWindowManager();
    gXvfb.Stop();
}

namespace {

// The program draws through its own connection to the X server, the screen is read through
// another: the server may take the read first. A round trip on the program's connection makes
// sure every picture it has sent so far is on the screen.
void SyncProgramsConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

QImage ScreenImage(const QRect& Rect) {
    SyncProgramsConnection();
    const std::vector<uint32_t> pixels =
        xserver::ScreenPixels(Rect.x(), Rect.y(), Rect.width(), Rect.height());
    if (pixels.empty()) return {};
    QImage img(Rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < Rect.height(); ++y)
        for (int x = 0; x < Rect.width(); ++x)
            img.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(Rect.width()) + size_t(x)]);
    return img;
}

QImage SteadyScreenImage(const QRect& Rect) {
    QImage shown = ScreenImage(Rect);
    const auto end = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        Pump();
        QImage now = ScreenImage(Rect);
        if (now == shown || Clock::now() > end) return now;
        shown = std::move(now);
    }
}

std::string Display() {
    return gDisplay;
}

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    GuardedCall([] { DispatchQueuedMessages(); });
}

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto end = Clock::now() + Timeout;
    for (;;) {
        if (ReportExceptions()) return false;
        if (Condition()) return true;
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        GuardedCall([] { DispatchQueuedMessages(); });
    }
}

bool WaitWhileProgressing(const std::function<bool()>& Condition, const std::function<long long()>& Progress,
                          std::chrono::milliseconds Stall, std::chrono::milliseconds Limit) {
    const auto end = Clock::now() + Limit;
    for (;;) {
        const long long before = Progress();
        const auto wait = std::min(Stall, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        if (!WaitUntil([&] { return Condition() || Progress() != before; }, wait)) return false;
        if (Condition()) return true;
    }
}

void Settle() {
    if (!gMarkWindow) return;
    const long serial = ++gMarkSent;
    xserver::SendMark(gMarkWindow->winId(), serial);
    WaitUntil([serial] { return gMarkSeen >= serial; });
    // What Qt read before the mark is now in its own queue and then in the platform's.
    for (int i = 0; i < 3; ++i)
        Pump();
    ReportExceptions();
}

void WaitForNextServerMillisecond() {
    const DWORD now = GetWindowSystemTime();
    if (now) WaitUntil([now] { return GetWindowSystemTime() != now; });
}

void Stall(std::chrono::milliseconds Time) {
    std::this_thread::sleep_for(Time);
}

void ShowAndActivate(TCustomForm* Form) {
    Form->Show();
    QWidget* w = Form->Widget();
    WaitUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); });
    // A window manager frames the window and places it anew: the form is where it shows once
    // that is done. It leaves pop-ups alone.
    const Qt::WindowType type = w->windowType();
    if (xserver::WindowManagerRunning() && type != Qt::ToolTip && type != Qt::Popup &&
        !w->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        WaitUntil([Form, w] {
            if (!xserver::Framed(w->winId())) return false;
            int x = 0, y = 0;
            xserver::ScreenPosition(w->winId(), x, y);
            const TPoint p = Form->ClientToScreen({0, 0});
            return QPoint(x, y) == w->mapToGlobal(QPoint(0, 0)) && QPoint(x, y) == QPoint(p.X, p.Y);
        });
    // The form is given the keyboard directly, also when no window manager runs. One that has
    // just started may take the keyboard away once more while it settles: the form asks again.
    const auto active = [Form] { return Form->Active() && QApplication::activeWindow() == Form->Widget(); };
    for (int attempt = 0; attempt < 5 && !active(); ++attempt) {
        w->activateWindow();
        xserver::Focus(w->winId());
        WaitUntil(active, std::chrono::milliseconds(1000));
    }
    Settle();
}

void MoveToScreen(QPoint p) {
    xserver::Motion(p.x(), p.y());
    gPointer = p;
    Settle();
}

namespace {
// A window manager takes the frame of a window just hidden (a box answered a moment ago) off the
// screen a little later than the window itself: a click sent at once would land on that frame.
// Before the pointer goes over a control, wait (not long) until what shows there is one of the
// program's own windows, or the bare screen.
void WaitForOwnWindowAt(QPoint p) {
    const auto own = [p] {
        const unsigned long at = xserver::TopLevelAt(p.x(), p.y());
        if (!at) return true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->internalWinId() && xserver::TopLevelOf(w->internalWinId()) == at)
                return true;
        return false;
    };
    if (!own()) WaitUntil(own, std::chrono::milliseconds(1500));
}
} // namespace

void MoveTo(TControl* Control, QPoint ClientPos) {
    const TPoint s = Control->ClientToScreen({ClientPos.x(), ClientPos.y()});
    WaitForOwnWindowAt({s.X, s.Y});
    MoveToScreen({s.X, s.Y});
}

namespace {
// A window manager that takes clicks for itself (to focus or raise a window) holds the pointer
// from each press until it has seen it, so a mark sent after the button may overtake it: wait
// until the press reached the program (not long: a press on another client's window never does).
// The pointer moves on once the press is handed on: what follows it comes in order.
void WaitForPress(long Before) {
    if (xserver::WindowManagerRunning())
        WaitUntil([Before] { return gPressesSeen > Before; }, std::chrono::milliseconds(1500));
}

void RawPress(int Button) {
    const long before = gPressesSeen;
    xserver::Button(Button, true);
    WaitForPress(before);
    gLastPress = Clock::now();
    gLastPressAt = gPointer;
    Settle();
}

// Two single clicks on one spot are not a double click: the second waits out the interval.
void WaitOutDoubleClick() {
    const auto interval =
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    if ((gPointer - gLastPressAt).manhattanLength() < 10) {
        const auto after = gLastPress + interval;
        WaitUntil([after] { return Clock::now() > after; }, interval);
    }
}
} // namespace

void Press(int Button) {
    WaitOutDoubleClick();
    RawPress(Button);
}

void Release(int Button) {
    xserver::Button(Button, false);
    Settle();
}

void Click(TControl* Control, QPoint ClientPos, int Button) {
    MoveTo(Control, ClientPos);
    Press(Button);
    Release(Button);
}

void QuickClick(TControl* Control, QPoint ClientPos) {
    MoveTo(Control, ClientPos);
    QuickClickHere();
}

void QuickClickHere() {
    WaitOutDoubleClick();
    const long before = gPressesSeen;
    xserver::Button(1, true);
    xserver::Button(1, false);
    WaitForPress(before);
    gLastPress = Clock::now();
    gLastPressAt = gPointer;
    Settle();
}

void DoubleClick(TControl* Control, QPoint ClientPos) {
    MoveTo(Control, ClientPos);
    WaitOutDoubleClick();
    // Sent together, as a hand's are close together: a loaded program reading the first click
    // late must still find the second within the double-click time.
    const long before = gPressesSeen;
    xserver::Button(1, true);
    xserver::Button(1, false);
    xserver::Button(1, true);
    xserver::Button(1, false);
    WaitForPress(before + 1);
    gLastPress = Clock::now();
    gLastPressAt = gPointer;
    Settle();
}

void DoubleClickWithStray(TControl* Control, QPoint ClientPos, QPoint Stray) {
    MoveTo(Control, ClientPos);
    Press(1);
    Release(1);
    // Each move is read on its own (Qt folds waiting moves into the last one).
    const QPoint spot = gPointer;
    MoveToScreen(spot + Stray);
    MoveToScreen(spot);
    RawPress(1);
    Release(1);
}

void Drag(TControl* Control, QPoint From, QPoint To, int Steps) {
    MoveTo(Control, From);
    Press(1);
    for (int i = 1; i <= Steps; ++i)
        MoveTo(Control, From + (To - From) * i / Steps);
    Release(1);
}

OtherClientDrop DropFromOtherClient(QPoint At, const QString& Text, QPoint Via) {
    OtherClientDrop r;
    QProcess source;
    QStringList args{QString::fromStdString(gDisplay), QStringLiteral("%1,%2").arg(At.x()).arg(At.y()), Text};
    if (Via.x() >= 0) args << QStringLiteral("%1,%2").arg(Via.x()).arg(Via.y());
    source.start(QStringLiteral(KVT_X11_DROP_SOURCE), args);
    // The program under test answers the drag as it reads it: the wait pumps its events.
    if (!WaitUntil([&] { return source.state() == QProcess::NotRunning; },
                   std::chrono::milliseconds(30000))) {
        source.kill();
        source.waitForFinished();
        r.Error = "the drag did not end";
        return r;
    }
    const QString out = QString::fromUtf8(source.readAllStandardOutput()).trimmed();
    if (source.exitStatus() != QProcess::NormalExit || source.exitCode() != 0) {
        r.Error = QString::fromUtf8(source.readAllStandardError()).trimmed().toStdString();
        if (r.Error.empty()) r.Error = "the drag source failed";
        return r;
    }
    const QRegularExpression line(QStringLiteral("accepted=(\\d) finished=(\\d) action=(\\S+)"));
    const QRegularExpressionMatch m = line.match(out);
    if (!m.hasMatch()) {
        r.Error = "unexpected output: " + out.toStdString();
        return r;
    }
    r.Ran = true;
    r.Accepted = m.captured(1) == QLatin1String("1");
    r.Action = m.captured(3).toStdString();
    Settle();
    return r;
}

namespace {
void Notches(int Button, int Count) {
    for (int i = 0; i < Count; ++i) {
        xserver::Button(Button, true);
        xserver::Button(Button, false);
    }
    Settle();
}
} // namespace

void Wheel(int Clicks) {
    Notches(Clicks > 0 ? 4 : 5, std::abs(Clicks));
}

void WheelSideways(int Clicks) {
    Notches(Clicks > 0 ? 7 : 6, std::abs(Clicks));
}

QPoint ListItemPoint(TWinControl* List, int Row, bool OnCheckBox) {
    auto* l = qobject_cast<QListWidget*>(List->Widget());
    if (!l || !l->item(Row)) return {-1, -1};
    l->scrollToItem(l->item(Row));
    QStyleOptionViewItem opt;
    opt.initFrom(l);
    opt.rect = l->visualItemRect(l->item(Row));
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = l->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, l);
    const QPoint p = l->viewport()->mapTo(
        l, OnCheckBox ? box.center() : QPoint(opt.rect.left() + 60, opt.rect.center().y()));
    // The client area is centred in the widget (the frame is the non-client part).
    return {p.x() - (l->width() - List->ClientWidth()) / 2, p.y() - (l->height() - List->ClientHeight()) / 2};
}

QPoint CalendarDayPoint(TWinControl* Calendar, int Day, int FromRow) {
    auto* cal = qobject_cast<QCalendarWidget*>(Calendar->Widget());
    auto* view = cal ? cal->findChild<QTableView*>() : nullptr;
    if (!view) return {-1, -1};
    QAbstractItemModel* m = view->model();
    for (int r = FromRow; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex i = m->index(r, c);
            if (m->data(i).toString() == QString::number(Day))
                return view->viewport()->mapTo(cal, view->visualRect(i).center());
        }
    return {-1, -1};
}

bool ChooseFromContextMenu(TControl* Control, const QString& Name) {
    bool found = false, done = false;
    // The menu runs its own loop: the choice is made from a timer inside it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || done) return;
        done = true;
        poll.stop();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == Name) item = a;
        found = item && item->isEnabled();
        if (!found) {
            menu->close();
            return;
        }
        MoveToScreen(menu->mapToGlobal(menu->actionGeometry(item).center()));
        Press();
        Release();
    }));
    poll.start();
    ModalWatchdog watchdog(ModalWatchdog::PopUps);
    Click(Control, {Control->Width() / 2, Control->Height() / 2}, 3);
    WaitUntil([&] { return done && !QApplication::activePopupWidget(); });
    Settle();
    return found;
}

std::unique_ptr<QTimer> WatchMessageBoxes(std::function<void(QMessageBox* Box)> Answer) {
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(20);
    auto answered = std::make_shared<QPointer<QMessageBox>>();
    QObject::connect(poll.get(), &QTimer::timeout, Guarded([Answer = std::move(Answer), answered] {
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!box || !box->isVisible() || box == *answered) return;
                         *answered = box;
                         Answer(box);
                     }));
    poll->start();
    return poll;
}

ModalWatchdog::ModalWatchdog(Watched What, std::chrono::milliseconds Timeout)
    : FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(20);
    // A timer fires inside the pop-up's or box's own loop too. Each pop-up or box gets its own
    // time, from when it is first seen open.
    struct TSeen {
        QPointer<QWidget> Open;
        Clock::time_point Since = Clock::now();
    };
    QObject::connect(
        FTimer.get(), &QTimer::timeout, Guarded([What, Timeout, state = std::make_shared<TSeen>()] {
            QPointer<QWidget>& seen = state->Open;
            QWidget* open = QApplication::activePopupWidget();
            if (!open && What == PopUpsAndBoxes) open = QApplication::activeModalWidget();
            if (open != seen) {
                seen = open;
                state->Since = Clock::now();
            }
            if (!open || Clock::now() < state->Since + Timeout) return;
            ADD_FAILURE() << "a " << (open->windowType() == Qt::Popup ? "pop-up" : "modal window") << " ("
                          << open->metaObject()->className() << " \"" << open->windowTitle().toStdString()
                          << "\") stayed open: the input meant for it did not come; closed";
            seen = nullptr;
            // A message box without an escape button ignores a close.
            if (auto* dialog = qobject_cast<QDialog*>(open))
                dialog->reject();
            else
                open->close();
        }));
    FTimer->start();
}

ModalWatchdog::~ModalWatchdog() = default;

Qt::CursorShape CursorShown() {
    if (const QCursor* c = QGuiApplication::overrideCursor()) return c->shape();
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetCursor)) return w->cursor().shape();
        if (w->isWindow()) break;
    }
    return Qt::ArrowCursor;
}

QWidget* OwnerWindow(QWidget* Widget) {
    const unsigned long owner = xserver::TransientFor(Widget->window()->winId());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (owner && top->internalWinId() == owner) return top;
    return nullptr;
}

QRect ServerRect(QWidget* Window) {
    int x = 0, y = 0, width = 0, height = 0;
    xserver::ScreenPosition(Window->winId(), x, y);
    xserver::WindowSize(Window->winId(), width, height);
    return QRect(x, y, width, height);
}

bool StackedAbove(QWidget* Upper, QWidget* Lower) {
    return xserver::StackedAbove(Upper->window()->winId(), Lower->window()->winId());
}

namespace {
std::string Modifier(const std::string& name) {
    if (name == "ctrl" || name == "control") return "Control_L";
    if (name == "shift") return "Shift_L";
    if (name == "alt") return "Alt_L";
    return name;
}
unsigned long Sym(const std::string& name) {
    const unsigned long s = xserver::KeySymOf(Modifier(name));
    EXPECT_NE(s, 0u) << "no key named " << name;
    return s;
}
void SymKey(unsigned long s, bool down) {
    // A key bound just now: Qt learns the new map before the key comes.
    if (xserver::NeedsNewKey(s)) Settle();
    xserver::PlainKey(s, down);
}
} // namespace

void KeyDown(const std::string& Name) {
    SymKey(Sym(Name), true);
    Settle();
}

void KeyUp(const std::string& Name) {
    SymKey(Sym(Name), false);
    Settle();
}

namespace {
std::vector<unsigned long> ChordSyms(const std::string& Chord) {
    std::vector<unsigned long> syms;
    std::stringstream s(Chord);
    std::string part;
    while (std::getline(s, part, '+'))
        if (!part.empty()) syms.push_back(Sym(part));
    return syms;
}
void PressChord(const std::vector<unsigned long>& Syms) {
    for (unsigned long k : Syms)
        SymKey(k, true);
    for (auto it = Syms.rbegin(); it != Syms.rend(); ++it)
        SymKey(*it, false);
}
} // namespace

void Key(const std::string& Chord) {
    PressChord(ChordSyms(Chord));
    Settle();
}

void SendKeys(const std::vector<std::string>& Chords) {
    std::vector<std::vector<unsigned long>> chords;
    for (const std::string& c : Chords) {
        chords.push_back(ChordSyms(c));
        // Keys the keyboard lacks are bound first: Qt learns the new map before any key comes.
        for (unsigned long k : chords.back())
            if (xserver::NeedsNewKey(k)) Settle();
    }
    for (const auto& syms : chords)
        PressChord(syms);
}

void Type(const QString& Text) {
    for (char32_t c : Text.toStdU32String()) {
        const unsigned long s = xserver::KeySymOfChar(c);
        if (xserver::NeedsNewKey(s)) Settle();
        xserver::SymKey(s, true);
        xserver::SymKey(s, false);
        Settle();
    }
}

void UseWindowManager(const std::string& Program) {
    if (!gApp || xserver::WindowManagerRunning() == !Program.empty()) return;
    if (Program.empty()) GTEST_SKIP() << "a window manager runs on the display (KVT_X11_WM)";
    ASSERT_TRUE(StartWindowManager(Program.c_str())) << Program << " did not start; run scripts/setup.sh";
    gWindowManagerOfTest = true;
}

namespace {
// Runs an X tool on the test display; true when it succeeds.
bool RunXTool(const QString& Program, const QStringList& Arguments) {
    QProcess p;
    p.start(Program, Arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

CtrlSpaceCharacter::CtrlSpaceCharacter(bool Spaced) {
    if (!Spaced) {
        FReady = true;
        return;
    }
    const QString display = QString::fromStdString(Display());
    const QString saved = QDir::temp().filePath(QStringLiteral("kvt-keymap-%1.xkb").arg(::getpid()));
    if (!RunXTool(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), display, saved})) return;
    FSaved = saved.toStdString();
    QFile in(saved);
    if (!in.open(QIODevice::ReadOnly)) return;
    QString keymap = QString::fromUtf8(in.readAll());
    // The space key gets a type whose second level Control picks, the space again: Control is
    // used up by the key, so the keyboard gives the space as the character of Ctrl+Space.
    const int types = int(keymap.indexOf(QStringLiteral("xkb_types")));
    const int open = types < 0 ? -1 : int(keymap.indexOf(QLatin1Char('{'), types));
    const QRegularExpression space(QStringLiteral("key <SPCE>\\s*\\{[^}]*\\};"));
    if (open < 0 || !keymap.contains(space)) return;
    keymap.insert(open + 1,
                  QStringLiteral("\n    type \"KVT_CTRL_SPACE\" {\n        modifiers= Control;\n"
                                 "        map[Control]= Level2;\n        level_name[Level1]= \"Base\";\n"
                                 "        level_name[Level2]= \"Control\";\n    };\n"));
    keymap.replace(space, QStringLiteral("key <SPCE> { type= \"KVT_CTRL_SPACE\", [ space, space ] };"));
    const QString changed = saved + QStringLiteral(".ctrl");
    QFile out(changed);
    if (!out.open(QIODevice::WriteOnly) || out.write(keymap.toUtf8()) < 0) return;
    out.close();
    FChanged =
        RunXTool(QStringLiteral("xkbcomp"), {QStringLiteral("-w"), QStringLiteral("0"), changed, display});
    QFile::remove(changed);
    xserver::ForgetSpareKeys();
    Settle();
    FReady = FChanged;
}

CtrlSpaceCharacter::~CtrlSpaceCharacter() {
    if (FSaved.empty()) return;
    const QString saved = QString::fromStdString(FSaved);
    if (FChanged) {
        RunXTool(QStringLiteral("xkbcomp"),
                 {QStringLiteral("-w"), QStringLiteral("0"), saved, QString::fromStdString(Display())});
        xserver::ForgetSpareKeys();
        Settle();
    }
    QFile::remove(saved);
}

} // namespace xinput

std::string WindowManagerName(const ::testing::TestParamInfo<const char*>& Info) {
    return *Info.param ? std::string(Info.param) : std::string("NoWindowManager");
}

void XInputTest::SetUp() {
    if (!xinput::Start()) {
        if (std::getenv("KVT_REQUIRE_X11")) FAIL() << "Xvfb did not start; run scripts/setup.sh";
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
    xinput::RecordExceptions();
}

void XInputTest::TearDown() {
    // A click or key of the test that came late may open a pop-up or a box now.
    xinput::ModalWatchdog watchdog(xinput::ModalWatchdog::PopUpsAndBoxes, std::chrono::seconds(5));
    if (Form) {
        // The next test's form comes up at the same place, with its controls where this one's
        // were. Qt drops a move to the point it saw last, so the pointer leaves the controls'
        // corner while Qt still watches it.
        if (Form->HandleAllocated() && Form->Showing())
            xinput::MoveTo(Form, {Form->ClientWidth() - 1, Form->ClientHeight() - 1});
        // Buttons left down by a failed test would follow the next one.
        delete Form;
        Form = nullptr;
    }
    if (QApplication::instance()) xinput::Settle();
    xinput::ReportExceptions();
    if (xinput::gWindowManagerOfTest) {
        xinput::StopWindowManager();
        xinput::gWindowManagerOfTest = false;
    }
}

TForm* XInputTest::ShowForm(int Width, int Height) {
    Form = new TForm(nullptr);
    Form->SetBounds(40, 40, Width, Height);
    Form->SetClientWidth(Width);
    Form->SetClientHeight(Height);
    xinput::ShowAndActivate(Form);
    return Form;
}
