// The message model: dispatch through WindowProc/Dispatch/DefaultHandler, the queue with posting
// and peeking, timers, capture and the window scroll bars.

#include "UiTestUtil.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QAbstractSlider>
#include <algorithm>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records what reaches its Dispatch override: WM_USER + 1 is answered with 42 and stops there,
// while timer ids and vertical scroll codes and positions are logged and passed on. For each
// scroll it also logs the track position as read during handling. CreateParams lets a test add
// window styles.
class TProbe : public TCustomControl {
    KVT_CLASS(TProbe, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    // Grows only in the WM_USER + 1 branch, so its size counts how often that message reached
    // TProbe's handler.
    std::vector<UINT> Got;
    // WParam of each WM_TIMER is the timer id; the message still continues to the base Dispatch.
    std::vector<WPARAM> TimerIds;
    std::vector<std::pair<int, int>> Scrolls; // code, pos
    // Pushed in step with Scrolls, so TrackPos[i] belongs to Scrolls[i].
    std::vector<int> TrackPos;                // SIF_TRACKPOS read while handling each scroll
    // Counts user-range messages that reached DefaultHandler, i.e. that no Dispatch override
    // answered.
    int Defaults = 0;
    void Dispatch(TMessage& M) override {
        switch (M.Msg) {
        // Returning without the base Dispatch keeps this message out of DefaultHandler, so
        // Defaults does not count it and Result stays 42.
        case WM_USER + 1:
            Got.push_back(M.Msg);
            M.Result = 42;
            return;
        case WM_TIMER:
            TimerIds.push_back(M.WParam);
            break;
        case WM_VSCROLL: {
            // Scroll code and position are read from M through the TWMScroll wrapper.
            TWMScroll s(M);
            Scrolls.push_back({s.ScrollCode(), s.Pos()});
            // Only SIF_TRACKPOS is requested, so only nTrackPos of si is read afterwards; it is
            // taken while the message is being handled.
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(Handle(), SB_VERT, &si);
            TrackPos.push_back(si.nTrackPos);
            break;
        }
        }
        // Timer, scroll and every other message continue to the base Dispatch.
        TCustomControl::Dispatch(M);
    }
    void DefaultHandler(TMessage& M) override {
        // Only messages at WM_USER or above are counted, so system messages during creation and
        // painting leave the count alone.
        if (M.Msg >= WM_USER) ++Defaults;
        TCustomControl::DefaultHandler(M);
    }
    // The extra styles are added on top of the base parameters; they only take effect if set
    // before the window's parameters are computed, as the border test does before SetParent.
    void CreateParams(TCreateParams& P) override {
        TCustomControl::CreateParams(P);
        P.Style |= ExtraStyle;
        P.ExStyle |= ExtraExStyle;
    }
    // Both start at zero, so a plain TProbe keeps the base control's styles.
    DWORD ExtraStyle = 0, ExtraExStyle = 0;
};

// Wraps TProbe's WM_USER + 1 handling: counts it in Seen, runs the inherited handler that sets
// Result to 42 and logs Got, then adds 1.
class TProbe2 : public TProbe {
    KVT_CLASS(TProbe2, TProbe)
public:
    using TProbe::TProbe;
    int Seen = 0;
    void Dispatch(TMessage& M) override {
        if (M.Msg == WM_USER + 1) {
            ++Seen;
            TProbe::Dispatch(M); // inherited: the parent class's handler runs
            // Must follow the inherited call, because TProbe assigns Result = 42 rather than
            // adding to it.
            M.Result += 1;
            return;
        }
        TProbe::Dispatch(M);
    }
};

// Each test gets a parentless form, and Add creates controls with that form as owner and parent.
// TearDown frees the form, then pumps events so pending work runs before the next test.
struct Fixture : ::testing::Test {
    TForm* Form = nullptr;
    void SetUp() override {
        Form = new TForm(nullptr);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override {
        Form->Free();
        PumpEvents();
    }
    // The defaults place a 100 by 80 control at 10,10 in the form's client area.
    template <class T> T* Add(int l = 10, int t = 10, int w = 100, int h = 80) {
        auto* c = new T(Form);
        c->SetParent(Form);
        c->SetBounds(l, t, w, h);
        return c;
    }
};

using MessageTest = Fixture;

TEST_F(MessageTest, HandlersOverrideAndInheritedReachesAncestorThenDefault) {
    auto* p = Add<TProbe2>();
    // 43 is TProbe's 42 plus TProbe2's 1: the override ran first and the inherited handler ran
    // exactly once (Seen 1, Got size 1).
    EXPECT_EQ(p->Perform(WM_USER + 1, 0, 0), 43);
    EXPECT_EQ(p->Seen, 1);
    EXPECT_EQ(p->Got.size(), 1u);
    // A message nobody handles ends in DefaultHandler.
    int before = p->Defaults;
    // WM_USER + 7 matches neither override's case, so it falls through both Dispatch methods into
    // DefaultHandler.
    p->Perform(WM_USER + 7, 0, 0);
    EXPECT_EQ(p->Defaults, before + 1);
}

TEST_F(MessageTest, WindowProcCanBeReplacedAndRestored) {
    auto* p = Add<TProbe>();
    // own is the control's method bound to p; equality with a freshly built TWndMethod for
    // TControl::WndProc shows that WindowProc starts there.
    TWndMethod own = p->WindowProc;
    EXPECT_TRUE(own == TWndMethod(static_cast<TControl*>(p), &TControl::WndProc));
    int hooked = 0;
    // The hook counts and then forwards to own, so the message still reaches Dispatch and Perform
    // still returns 42.
    p->WindowProc = TWndMethod::Callable([&](TMessage& m) {
        ++hooked;
        own(m);
    });
    EXPECT_EQ(p->Perform(WM_USER + 1), 42);
    EXPECT_EQ(hooked, 1);
    // Assigning own back removes the hook, and the next Perform leaves hooked at 1.
    p->WindowProc = own;
    p->Perform(WM_USER + 1);
    EXPECT_EQ(hooked, 1);
}

TEST_F(MessageTest, PostedMessagesArriveInOrderAndCanBePeeked) {
    auto* p = Add<TProbe>();
    // Handle() is taken before posting so the messages have a window to target.
    HWND h = p->Handle();
    PostMessage(h, WM_USER + 1, 1, 0);
    PostMessage(h, WM_USER + 2, 2, 0);
    PostMessage(h, WM_USER + 1, 3, 0);
    MSG m;
    // Without removal the message stays; a filter range picks the first match.
    ASSERT_TRUE(PeekMessage(&m, h, WM_USER + 2, WM_USER + 2, PM_NOREMOVE | PM_NOYIELD));
    EXPECT_EQ(m.wParam, 2u);
    // PM_NOREMOVE left all three posted messages queued.
    EXPECT_EQ(QueuedMessageCount(), 3);
    ASSERT_TRUE(PeekMessage(&m, h, WM_USER + 2, WM_USER + 2, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(QueuedMessageCount(), 2);
    // The only WM_USER + 2 was removed, so the filter now matches nothing while the two WM_USER +
    // 1 messages remain.
    EXPECT_FALSE(PeekMessage(&m, h, WM_USER + 2, WM_USER + 2, PM_NOREMOVE | PM_NOYIELD));
    // Another window's filter does not see them.
    auto* other = Add<TProbe>(120, 10);
    // A 0, 0 range accepts any message, yet nothing matches because all three were posted to h.
    EXPECT_FALSE(PeekMessage(&m, other->Handle(), 0, 0, PM_NOREMOVE | PM_NOYIELD));
    // Delivers the two remaining WM_USER + 1 messages, each logged in Got.
    DispatchQueuedMessages();
    EXPECT_EQ(p->Got.size(), 2u);
    EXPECT_EQ(QueuedMessageCount(), 0);
}

TEST_F(MessageTest, MessagesToDestroyedWindowsAreDropped) {
    auto* p = Add<TProbe>();
    HWND h = p->Handle();
    PostMessage(h, WM_USER + 1, 0, 0);
    // Freeing the control drops its pending message and invalidates h; afterwards SendMessage to h
    // returns 0 and PostMessage fails.
    p->Free();
    EXPECT_EQ(QueuedMessageCount(), 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER + 1, 0, 0));
}

TEST_F(MessageTest, TimersFireRepeatedlyUntilKilled) {
    auto* p = Add<TProbe>();
    HWND h = p->Handle();
    EXPECT_EQ(SetTimer(h, 1, 0, nullptr), 1u); // 0 ms runs at 10 ms
    // Pumps in 10 ms steps, at most 100 times, until three ticks have arrived, giving a slow
    // machine about a second.
    for (int i = 0; i < 100 && p->TimerIds.size() < 3; ++i)
        PumpEvents(10);
    ASSERT_GE(p->TimerIds.size(), 3u);
    EXPECT_EQ(p->TimerIds[0], 1u);
    EXPECT_TRUE(KillTimer(h, 1));
    // n is the tick count at KillTimer; 60 ms more pumping must add none, and a second KillTimer
    // fails since the timer is gone.
    size_t n = p->TimerIds.size();
    PumpEvents(60);
    EXPECT_EQ(p->TimerIds.size(), n);
    EXPECT_FALSE(KillTimer(h, 1));
}

TEST_F(MessageTest, CaptureIsOneWindowAndCancelModeReleasesIt) {
    auto* a = Add<TProbe>();
    auto* b = Add<TProbe>(120, 10);
    // Only one window holds capture: when b takes it, a reports it no longer has it.
    a->SetMouseCapture(true);
    EXPECT_EQ(GetCapture(), a->Handle());
    EXPECT_TRUE(a->MouseCapture());
    b->SetMouseCapture(true);
    EXPECT_FALSE(a->MouseCapture());
    EXPECT_EQ(GetCaptureControl(), b);
    // WM_CANCELMODE sent to the holder clears both the captured handle and the capture control.
    b->Perform(WM_CANCELMODE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(MessageTest, NonClientBordersShrinkTheClientRect) {
    struct Case {
        DWORD style, ex;
        int inset;
    };
    // Inset per side is 1 for WS_BORDER, 2 for WS_EX_CLIENTEDGE and 3 for both; for both, 100 by
    // 50 gives a 94 by 44 client rect.
    for (Case c : {Case{0, 0, 0}, Case{WS_BORDER, 0, 1}, Case{0, WS_EX_CLIENTEDGE, 2},
                   Case{WS_BORDER, WS_EX_CLIENTEDGE, 3}}) {
        auto* p = new TProbe(Form);
        p->ExtraStyle = c.style;
        p->ExtraExStyle = c.ex;
        p->SetParent(Form);
        p->SetBounds(0, 0, 100, 50);
        // Checked before the handle exists and again after HandleNeeded, so the computed and the
        // created window must agree.
        EXPECT_EQ(p->ClientRect(), Rect(0, 0, 100 - 2 * c.inset, 50 - 2 * c.inset)) << c.style << " " << c.ex;
        p->HandleNeeded();
        EXPECT_EQ(p->ClientRect(), Rect(0, 0, 100 - 2 * c.inset, 50 - 2 * c.inset));
        // The control sits at 0,0 in the form, so its client origin on screen is the form's client
        // origin shifted by the inset on each axis.
        TPoint o = p->ClientToScreen({0, 0});
        TPoint f = Form->ClientToScreen({0, 0});
        EXPECT_EQ(o, TPoint(f.X + c.inset, f.Y + c.inset));
        p->Free();
    }
}

TEST_F(MessageTest, ScrollInfoFollowsWin32Rules) {
    auto* p = Add<TProbe>(0, 0, 200, 100);
    HWND h = p->Handle();
    // Width without a scroll bar, the reference for both bar checks.
    int full = p->ClientWidth();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0, si.nMax = 99, si.nPage = 10, si.nPos = 95;
    // The position stops where the page reaches the end of the range.
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), 90);
    EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
    // Showing the bar sets WS_VSCROLL and takes the bar's width out of the client area.
    EXPECT_EQ(p->ClientWidth(), full - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO out;
    out.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &out));
    EXPECT_EQ(out.nMax, 99);
    EXPECT_EQ(out.nPage, 10u);
    EXPECT_EQ(out.nPos, 90);
    // A page larger than the range is cut to the range; the bar hides.
    si.fMask = SIF_PAGE;
    // The range 0..99 holds 100 units, so a page of 500 becomes 100; the highest position is then
    // 99 - 100 + 1 = 0, and the bar hides.
    si.nPage = 500;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    GetScrollInfo(h, SB_VERT, &out);
    EXPECT_EQ(out.nPage, 100u);
    EXPECT_EQ(out.nPos, 0);
    EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(p->ClientWidth(), full);
    // A 0..0 range hides the bar; with SIF_DISABLENOSCROLL it stays, disabled.
    si.fMask = SIF_RANGE | SIF_PAGE;
    // A 0..0 range with page 0 leaves nothing to scroll.
    si.nMin = si.nMax = 0;
    si.nPage = 0;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
    // The same empty range with SIF_DISABLENOSCROLL keeps WS_VSCROLL set instead of hiding the
    // bar.
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
    SCROLLBARINFO sbi;
    // rgstate[0] describes the bar as a whole: unavailable but still visible.
    GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
    EXPECT_TRUE(sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_FALSE(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

TEST_F(MessageTest, ScrollBarActionsBecomeScrollMessagesWithoutMovingTheThumb) {
    auto* p = Add<TProbe>(0, 0, 200, 100);
    HWND h = p->Handle();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0, si.nMax = 99, si.nPage = 10, si.nPos = 5;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    // Setting the vertical range created exactly one slider child, the bar that is driven below.
    auto bars = p->Widget()->findChildren<QAbstractSlider*>();
    ASSERT_EQ(bars.size(), 1);
    bars[0]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bars[0]->triggerAction(QAbstractSlider::SliderPageStepSub);
    // Each action yields its scroll code followed by SB_ENDSCROLL, so two actions give four
    // messages.
    ASSERT_EQ(p->Scrolls.size(), 4u);
    EXPECT_EQ(p->Scrolls[0].first, SB_LINEDOWN);
    EXPECT_EQ(p->Scrolls[1].first, SB_ENDSCROLL);
    EXPECT_EQ(p->Scrolls[2].first, SB_PAGEUP);
    // TProbe never sets the position, so both the stored position and the slider stay at 5.
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 5); // the window decides
    EXPECT_EQ(bars[0]->value(), 5);
}

TEST_F(MessageTest, ReleasedThumbKeepsItsTrackPositionForTheWindow) {
    auto* p = Add<TProbe>(0, 0, 200, 100);
    HWND h = p->Handle();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0, si.nMax = 99, si.nPage = 10, si.nPos = 0;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    auto bars = p->Widget()->findChildren<QAbstractSlider*>();
    ASSERT_EQ(bars.size(), 1);
    // Pressing, moving to 40 and releasing the slider simulates a thumb drag ending in
    // SB_THUMBPOSITION.
    bars[0]->setSliderDown(true);
    bars[0]->setSliderPosition(40);
    bars[0]->setSliderDown(false);
    auto it = std::find_if(p->Scrolls.begin(), p->Scrolls.end(),
                           [](auto& s) { return s.first == SB_THUMBPOSITION; });
    ASSERT_NE(it, p->Scrolls.end());
    // While SB_THUMBPOSITION was being handled, GetScrollInfo still reported the dragged track
    // position of 40.
    EXPECT_EQ(p->TrackPos[size_t(it - p->Scrolls.begin())], 40);
    // Afterwards the bar no longer tracks: the track position is the position again.
    SCROLLINFO out;
    out.fMask = SIF_TRACKPOS | SIF_POS;
    GetScrollInfo(h, SB_VERT, &out);
    EXPECT_EQ(out.nTrackPos, out.nPos);
}

} // namespace

namespace {

// A focusable control that logs key, character, mouse, double-click and wheel callbacks as
// strings, in arrival order.
class TInputProbe : public TCustomControl {
    KVT_CLASS(TInputProbe, TCustomControl)
public:
    // Sets TabStop on construction.
    explicit TInputProbe(TComponent* o) : TCustomControl(o) { FTabStop = true; }
    std::vector<QString> Log;
    bool PeekedChar = false;
    void Dispatch(TMessage& M) override {
        if (M.Msg == WM_GETDLGCODE) {
            // Asking for arrows and characters lets Left and typed characters reach this control
            // as key messages.
            M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return;
        }
        if (M.Msg == WM_KEYDOWN) {
            // The character of the key already waits in the queue.
            MSG m;
            // The |= keeps the flag true once any key-down found a waiting WM_CHAR for 'q'.
            PeekedChar |=
                PeekMessage(&m, Handle(), WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD) && m.wParam == 'q';
        }
        TCustomControl::Dispatch(M);
    }

protected:
    // Key holds the virtual key code, so Q logs 81 and Left logs 37.
    void KeyDown(Word& Key, TShiftState) override { Log.push_back(QStringLiteral("down %1").arg(Key)); }
    void KeyPress(Char& Key) override { Log.push_back(QStringLiteral("press %1").arg(Key)); }
    // Logs the button's ordinal, 1 or 0 for ssDouble, and client coordinates.
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        Log.push_back(
            QStringLiteral("mdown %1 %2 %3,%4").arg(int(b)).arg(s.Contains(ssDouble)).arg(x).arg(y));
    }
    void DblClick() override { Log.push_back(QStringLiteral("dbl")); }
    bool DoMouseWheelDown(TShiftState, TPoint) override {
        Log.push_back(QStringLiteral("wheel down"));
        return true;
    }
    bool DoMouseWheelUp(TShiftState, TPoint) override {
        Log.push_back(QStringLiteral("wheel up"));
        return true;
    }
};

using InputTest = Fixture;

TEST_F(InputTest, KeyMessagesCarryVirtualKeysAndTheCharacterWaitsDuringKeyDown) {
    auto* p = Add<TInputProbe>();
    ShowAndActivate(Form);
    p->SetFocus();
    PumpEvents(10);
    ASSERT_TRUE(p->Focused());
    SendKey(p, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    SendKey(p, Qt::Key_Left);
    EXPECT_TRUE(p->PeekedChar);
    EXPECT_EQ(p->Log, (std::vector<QString>{QStringLiteral("down 81"), QStringLiteral("press q"),
                                            QStringLiteral("down 37")}));
    // A negative GetKeyState means the key is down; after SendKey, Left must read as up.
    EXPECT_FALSE(GetKeyState(VK_LEFT) < 0); // released again
}

TEST_F(InputTest, DoubleClicksNeedTheControlStyle) {
    auto* p = Add<TInputProbe>(10, 10, 100, 80);
    ShowAndActivate(Form);
    // Sends a left-button event at client 5,6; the held buttons are empty only for the release.
    auto send = [&](QEvent::Type t) {
        QMouseEvent e(t, QPointF(5, 6), QPointF(p->Widget()->mapToGlobal(QPoint(5, 6))), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p->Widget(), &e);
    };
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    // With csDoubleClicks the double-click gives DblClick and then a MouseDown flagged ssDouble,
    // in that order.
    EXPECT_EQ(p->Log, (std::vector<QString>{QStringLiteral("dbl"), QStringLiteral("mdown 0 1 5,6")}));
    p->Log.clear();
    // Without csDoubleClicks the same event gives only a plain MouseDown with ssDouble clear.
    p->SetControlStyle(p->ControlStyle() - TControlStyle{csDoubleClicks});
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(p->Log, (std::vector<QString>{QStringLiteral("mdown 0 0 5,6")}));
}

// What waits in the queue before an input message sees the keys and buttons of its own time:
// a timer posted before a release still finds the button held, the release then finds it up.
TEST_F(InputTest, QueuedMessagesSeeTheKeyStateOfTheirTime) {
    auto* p = Add<TProbe>(10, 10, 100, 80);
    ShowAndActivate(Form);
    std::vector<std::pair<UINT, bool>> seen; // message, left button held
    TWndMethod own = p->WindowProc;
    // The hook records the left button's state as each message is handled, then forwards to the
    // control's own method.
    p->WindowProc = TWndMethod::Callable([&](TMessage& M) {
        if (M.Msg == WM_TIMER || M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONUP)
            seen.push_back({M.Msg, GetKeyState(VK_LBUTTON) < 0});
        own(M);
    });
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(5, 6), QPointF(p->Widget()->mapToGlobal(QPoint(5, 6))), Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(p->Widget(), &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // Posted between the press and the release, so it is queued between their messages.
    PostMessage(p->Handle(), WM_TIMER, 1, 0);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    PumpEvents();
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, bool>>{
                        {WM_LBUTTONDOWN, true}, {WM_TIMER, true}, {WM_LBUTTONUP, false}}));
    EXPECT_FALSE(GetKeyState(VK_LBUTTON) < 0);
}

TEST_F(InputTest, WheelBecomesWheelUpAndDown) {
    auto* p = Add<TInputProbe>(10, 10, 100, 80);
    ShowAndActivate(Form);
    for (int delta : {-120, 120}) {
        QPoint g = p->Widget()->mapToGlobal(QPoint(5, 5));
        QWheelEvent e(QPointF(5, 5), QPointF(g), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(p->Widget(), &e);
    }
    EXPECT_EQ(p->Log, (std::vector<QString>{QStringLiteral("wheel down"), QStringLiteral("wheel up")}));
}

TEST_F(InputTest, GraphicChildrenGetMouseMessagesAndEnterLeave) {
    // The host logs its own mouse callbacks, so an empty Log shows the dot's events did not reach
    // it.
    auto* host = Add<TInputProbe>(0, 0, 200, 100);
    struct TDot : TGraphicControl {
        using TGraphicControl::TGraphicControl;
        std::vector<QString> Log;
        void Dispatch(TMessage& m) override {
            // Only enter and leave messages with LParam 0 are logged.
            if (m.Msg == CM_MOUSEENTER && m.LParam == 0) Log.push_back(QStringLiteral("enter"));
            if (m.Msg == CM_MOUSELEAVE && m.LParam == 0) Log.push_back(QStringLiteral("leave"));
            if (m.Msg == WM_LBUTTONDOWN)
                Log.push_back(
                    QStringLiteral("down %1,%2").arg(GET_X_LPARAM(m.LParam)).arg(GET_Y_LPARAM(m.LParam)));
            TGraphicControl::Dispatch(m);
        }
    };
    auto* dot = new TDot(Form);
    dot->SetParent(host);
    dot->SetBounds(50, 20, 30, 30);
    ShowAndActivate(Form);
    MouseMoveTo(host, QPoint(10, 10));
    MouseMoveTo(host, QPoint(60, 30));
    MousePress(host, QPoint(60, 30));
    MouseRelease(host, QPoint(60, 30));
    // x = 150 lies outside the dot's 50..80 span, so the dot gets its leave.
    MouseMoveTo(host, QPoint(150, 30));
    EXPECT_EQ(dot->Log, (std::vector<QString>{QStringLiteral("enter"), QStringLiteral("down 10,10"),
                                              QStringLiteral("leave")}));
    EXPECT_TRUE(host->Log.empty());
}

} // namespace

namespace {
// Counts Paint calls and draws nothing.
class TPaintCounter : public TCustomControl {
    KVT_CLASS(TPaintCounter, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    int Paints = 0;
    void Paint() override { ++Paints; }
};
} // namespace

// Update paints what is invalid at once and nothing when all is painted, as UpdateWindow does.
TEST_F(MessageTest, UpdatePaintsOnlyWhatIsInvalid) {
    auto* c = Add<TPaintCounter>();
    Form->Show();
    PumpEvents();
    // The first Update paints whatever is still invalid after showing, so painted is at least one.
    c->Update();
    const int painted = c->Paints;
    ASSERT_GT(painted, 0);
    // Nothing is invalid now, so Update paints nothing.
    c->Update();
    EXPECT_EQ(c->Paints, painted);
    // Invalidate followed by Update paints exactly once; a further Update again adds nothing.
    c->Invalidate();
    c->Update();
    EXPECT_EQ(c->Paints, painted + 1);
    c->Update();
    EXPECT_EQ(c->Paints, painted + 1);
    // Repaint paints even with nothing invalid, unlike Update.
    c->Repaint();
    EXPECT_EQ(c->Paints, painted + 2);
}
