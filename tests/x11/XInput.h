#pragma once
// Real X input for the controls: the test program runs on its own Xvfb (started on first use)
// and drives a form's controls with XTest pointer and key events, as a user would.  Nothing is
// delivered to a widget directly: the X server sends the events, Qt reads them, the platform's
// bridge turns them into messages.
//
// Use:
//   class MyTest : public XInputTest { ... };          // skips/fails without Xvfb (see below)
//   TForm* f = ShowForm(400, 300);                      // a shown, active, exposed form
//   auto* g = Create<TMyGrid>(f); g->SetParent(f); ... Settle();
//   Click(g, {30, 20}); WaitUntil([&] { return ...; });
//   Key("ctrl+Down"); Type("abc");
//
// Without Xvfb the tests skip, unless KVT_REQUIRE_X11 is set (scripts/test.sh): then they fail.
// No window manager runs unless KVT_X11_WM names one (e.g. KVT_X11_WM=openbox): then it is
// started on the test display, to try the tests under a desktop's rules by hand.

#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <QPoint>

class QImage;
class QMessageBox;
class QRect;
class QTimer;
class QWidget;

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xinput {

// Starts Xvfb and the application on it once per process; false when Xvfb is not available.
bool Start();
// Deletes the forms left, the application and stops Xvfb (the test program's main does it).
void Stop();
// Runs the test under the window manager Program (e.g. "openbox"), or under none when Program is
// empty; call it in SetUp before any window shows. A window manager that runs for the whole
// program (KVT_X11_WM) skips the test without one. The test's TearDown stops what this started.
void UseWindowManager(const std::string& Program);
// The display the test program runs on (":N"), empty before Start.
std::string Display();
// The display number an Xvfb started with -displayfd writes to the pipe's read end Fd (":N"),
// waiting up to ten seconds; empty when none came. Closes Fd.
std::string ReadDisplayFd(int Fd);

// An X server of the test's own: Xvfb on a display it picks. Start returns once the server has
// answered a request, and a connection of its own stays open until Stop, so the server never
// resets (dropping the clients that were connecting) when the last other client leaves; it is
// started with -noreset too. Clients may be started as soon as Start has returned.
class TestXServer {
public:
    TestXServer() = default;
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;
    ~TestXServer() { Stop(); }
    // Starts the server, its standard error going to ErrorLog; answers the display (":N"), or an
    // empty text when it did not start or did not answer within Timeout.
    std::string Start(const std::string& ErrorLog = "/dev/null",
                      std::chrono::milliseconds Timeout = std::chrono::seconds(60));
    // Ends the server (and the connection held to it).
    void Stop();
    const std::string& Display() const { return FDisplay; }

private:
    int FPid = -1;
    std::string FDisplay;
    void* FConnection = nullptr; // the connection held open
};

// Starts the window manager Program (e.g. "openbox") on the test display, or stops the one
// started; Start answers whether it came up. A window manager named by KVT_X11_WM is stopped too.
bool StartWindowManager(const char* Program);
void StopWindowManager();
// Whether a window manager runs on the test display.
bool WindowManagerRunning();

// What the screen itself shows in the rectangle (screen coordinates): the root window's pixels,
// as the X server has them, not what a widget would paint. A null image off the screen.
QImage ScreenImage(const QRect& Rect);

// Runs Qt's events and the platform's queued messages once.
void Pump();
// Pumps until Condition holds or Timeout passes; answers whether it held.
bool WaitUntil(const std::function<bool()>& Condition,
               std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));
// The rectangle of the screen once two reads, a round of the program's events apart, agree: a
// look to compare later ones with, when what it should be is not known beforehand.
QImage SteadyScreenImage(const QRect& Rect);
// What the screen shows, by Read, once Expected holds of it: the X server may show a frame a
// moment after the program drew it. Reads again until then, or Timeout; answers the last read,
// for the test to check and report.
template <class ReadScreen, class Check>
auto ScreenOnceShown(ReadScreen&& Read, Check&& Expected,
                     std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000)) {
    auto shown = Read();
    if (!Expected(shown))
        WaitUntil(
            [&] {
                shown = Read();
                return bool(Expected(shown));
            },
            Timeout);
    return shown;
}
// Pumps until Condition holds, for as long as Progress keeps changing: a change made step by
// step on a timer (an auto-scroll) takes as many ticks as it takes on a loaded machine. Answers
// false once Progress has stood still for Stall, or after Limit in all.
bool WaitWhileProgressing(const std::function<bool()>& Condition, const std::function<long long()>& Progress,
                          std::chrono::milliseconds Stall = std::chrono::milliseconds(5000),
                          std::chrono::milliseconds Limit = std::chrono::milliseconds(120000));
// Waits until every X event sent so far has reached Qt and the platform's queue is dispatched.
void Settle();

// Waits until the X server's clock has moved on by a millisecond: input sent afterwards is stamped
// later than anything the program has done so far, as a hand's always is.
void WaitForNextServerMillisecond();

// Keeps the program from reading its input for a while, as a busy program does: timers come
// due and X events wait, to be read together afterwards.
void Stall(std::chrono::milliseconds Time);

// Shows a form of that client size at (Left, Top) and waits until it is exposed and active.
void ShowAndActivate(TCustomForm* Form);

// The pointer, at control-relative (client) coordinates; each call settles afterwards.
void MoveTo(TControl* Control, QPoint ClientPos);
void MoveToScreen(QPoint ScreenPos);
void Press(int Button = 1);
void Release(int Button = 1);
void Click(TControl* Control, QPoint ClientPos, int Button = 1);
// A click whose release is sent with its press, as a quick hand gives it: both wait for the
// program together, so the release is there while the press is handled.
void QuickClick(TControl* Control, QPoint ClientPos);
// The same where the pointer stands (a scroll bar's arrow: a press read late must not turn into
// a held, repeating one).
void QuickClickHere();
void DoubleClick(TControl* Control, QPoint ClientPos);
// A double click whose pointer strays off the spot by Stray and comes back between the two
// presses, as an unsteady hand does; Qt itself no longer pairs such presses.
void DoubleClickWithStray(TControl* Control, QPoint ClientPos, QPoint Stray);
// Press at From, moves in Steps to To, release there.
void Drag(TControl* Control, QPoint From, QPoint To, int Steps = 8);
// What a drop of another X client came to.
struct OtherClientDrop {
    bool Ran = false;      // the drag ran to its end (else Error says why)
    bool Accepted = false; // the window took the drop (after the drop: the target's answer)
    std::string Action;    // the action the target named ("XdndActionCopy"), or "none"
    std::string Error;
};
// Another X client (a program of its own) drags Text by the XDND protocol over Via to the screen
// point At (the pointer stays where it is) and drops it there when the window under it accepts;
// waits until the drag has ended and the program has read what followed.
OtherClientDrop DropFromOtherClient(QPoint At, const QString& Text, QPoint Via = QPoint(-1, -1));
// Turns the wheel: positive Clicks away from the user (up), negative towards.
void Wheel(int Clicks);
// Tilts the wheel (buttons 6 and 7): positive Clicks to the right, negative to the left.
void WheelSideways(int Clicks);

// The top-level widget that Widget's window is transient for, as the window manager sees it.
QWidget* OwnerWindow(QWidget* Widget);
// A point of a list box's item (client coordinates): on its check box, or on its text.
QPoint ListItemPoint(TWinControl* List, int Row, bool OnCheckBox);
// A calendar's day cell (client coordinates): the first one, from week row FromRow on, that
// shows Day; (-1, -1) when none does.
QPoint CalendarDayPoint(TWinControl* Calendar, int Day, int FromRow);
// Opens the control's context menu with the right button and clicks its item named Name (the
// edit's "edit-paste", "edit-cut"...); answers whether the menu showed that item enabled (the
// menu is closed without a choice when not).
bool ChooseFromContextMenu(TControl* Control, const QString& Name);
// Hands each new message box to Answer while the box waits in its own loop (the test's code is
// held until it is answered), from a timer that looks for one until the watch returned is freed.
std::unique_ptr<QTimer> WatchMessageBoxes(std::function<void(QMessageBox* Box)> Answer);
// The shape of the cursor shown at the pointer: the application's override cursor, or that of
// the widget under the pointer (the nearest one up its parents that has one; the arrow if none).
Qt::CursorShape CursorShown();
// Where the X server has Window's own window on the screen (not Qt's idea of it).
QRect ServerRect(QWidget* Window);
// Whether the window of Upper lies above that of Lower on screen.
bool StackedAbove(QWidget* Upper, QWidget* Lower);

// While it lives, a pop-up (and with PopUpsAndBoxes a modal window too) that stays open for
// Timeout is closed and the test fails: input lost on its way (to a window manager, to a window
// not yet holding the keyboard) never leaves a test waiting in the pop-up's or box's own loop.
class ModalWatchdog {
public:
    enum Watched { PopUps, PopUpsAndBoxes };
    explicit ModalWatchdog(Watched What = PopUpsAndBoxes,
                           std::chrono::milliseconds Timeout = std::chrono::seconds(10));
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

private:
    std::unique_ptr<QTimer> FTimer;
};

// Keys by X key-symbol names joined by '+', e.g. "Return", "ctrl+Down", "shift+Tab", "ctrl+Return".
void Key(const std::string& Chord);
// The keys one after another, sent without waiting for the program to read them, as a fast
// typist's: the X server has them all before the program sees the first (a Settle or WaitUntil
// reads them).
void SendKeys(const std::vector<std::string>& Chords);
void KeyDown(const std::string& Name);
void KeyUp(const std::string& Name);
// Types the text (any characters: those the keyboard lacks get a spare key for the while).
void Type(const QString& Text);

// While it lives, the keyboard gives Ctrl+Space the space as its character (Spaced), as some
// keyboard set-ups and synthetic input do, instead of none; afterwards the keyboard is as it was.
// The keyboard is loaded anew through xkbcomp.
class CtrlSpaceCharacter {
public:
    explicit CtrlSpaceCharacter(bool Spaced);
    ~CtrlSpaceCharacter();
    CtrlSpaceCharacter(const CtrlSpaceCharacter&) = delete;
    CtrlSpaceCharacter& operator=(const CtrlSpaceCharacter&) = delete;
    // Whether the keyboard is set up so.
    bool Ready() const { return FReady; }

private:
    std::string FSaved; // the keyboard as it was
    bool FChanged = false;
    bool FReady = false;
};

} // namespace xinput

// A test on the real X server: a fresh form for each test, deleted afterwards.
class XInputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A form at (40, 40) with that client size, shown and active.
    TForm* ShowForm(int Width = 400, int Height = 300);
    TForm* Form = nullptr;
};

// The tests of Fixture (an XInputTest) run with no window manager ("") or under the one the
// parameter names; instantiate with ::testing::Values("", "openbox") and WindowManagerName.
template <class Fixture>
class UnderWindowManager : public Fixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        xinput::UseWindowManager(this->GetParam());
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        Fixture::SetUp();
    }
};
std::string WindowManagerName(const ::testing::TestParamInfo<const char*>& Info);
