#pragma once
// Internal to the window layer: the records behind window handles, the custom window widget and
// the bridge that turns Qt events into queued messages. Not for code outside platform/ui.

#include "platform/ui/Controls.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/WinApi.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollBar;

struct TScrollBarState {
    // A window's own bars start with the system's default range, so that the first range a
    // control sets (often 0..0, "nothing to scroll") is a change that hides the bar.
    SCROLLINFO Info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
    bool Visible = false; // WS_HSCROLL / WS_VSCROLL
    bool Enabled = true;
    bool Tracking = false;
    QScrollBar* Bar = nullptr;
};

struct TWindowRecord {
    HWND Handle = nullptr;
    TWinControl* Control = nullptr;
    TWndMethodFn Method; // message-only windows
    QPointer<QWidget> Widget;
    TScrollBarState Bars[2]; // SB_HORZ, SB_VERT
    bool Native = false;     // the widget is a wrapped Qt control (draws its own frame)
    int MenuHeight = 0;      // a form's menu bar above the client area
};

// Registry of handles
HWND RegisterWindow(TWinControl* Control, QWidget* Widget, bool Native);
void UnregisterWindow(HWND Handle);
TWindowRecord* FindWindowRecord(HWND Handle);
// The handle of the window a widget stands for (walking up to non-window parents).
HWND HandleOfWidget(const QWidget* Widget);
// Non-client insets (borders and visible scroll bars) of a window in pixels.
TRect NonClientInsets(TWindowRecord* Rec);
// Border widths implied by a style (no scroll bars).
TRect BorderInsets(DWORD Style, DWORD ExStyle);
// Places the scroll-bar widgets of a window at its edges.
void LayoutScrollBars(TWindowRecord* Rec);
int ScrollBarExtent();

// Queue internals used by the control layer
void EnsureEventBridge();
// Palette and style changes of the application become WM_SYSCOLORCHANGE / CM_STYLECHANGED.
void EnsureSystemChangeWatch();
void QueueInputMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<QEvent> Event,
                       QWidget* Target);
// Queues without dispatching (a key and its characters go in together).
void QueueInputMessageDeferred(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                               std::shared_ptr<QEvent> Event, QWidget* Target);
QWidget* CurrentInputTarget(HWND hWnd, UINT Msg);
// A key or button goes up or down with the next input message queued: the key state changes
// when that message is taken from the queue.
void QueueKeyState(int VK, bool Down);
// Dispatches what waits unless PeekMessage is collecting input.
void PumpInput();
// Qt cursor of a cursor id of the screen's table.
class QCursor;
QCursor CursorOf(TCursor Cursor);
// Hands the current input event of (hWnd, Msg) to its widget, once. True when delivered.
bool DeliverInputEvent(HWND hWnd, TMessage& Message);
// Sends Event to a wrapped widget as the platform's own input (the bridge lets it through).
void SendOwnInputEvent(QWidget* Target, QEvent* Event);
// Qt key -> virtual key
Word QtKeyToVK(int QtKey, bool Keypad);
// Virtual key -> Qt key (the keys an edit acts on), 0 for others.
int VKToQtKey(Word VK);

// Gives the activation back to WasActive, the window that was active when a modal loop began,
// once the loop's window has gone (nothing when it has gone or is hidden meanwhile). Without a
// window manager nothing else would; with one, a desktop may not either.
void GiveActivationBack(QWidget* WasActive);

// Input that comes from the moment a box is answered until its caller is back in the message
// loop waits aside: the caller moves the focus first, and a key typed ahead then goes, when taken
// from the queue, to the window that has the focus, as the platform's queue does. HandedTo is the
// window the keyboard goes to as the box goes: its focused control stands for the focus until
// the program learns of the change. Each HoldInput is ended by one ReleaseInputLater, which lets
// the input go on once the loop runs again.
void HoldInput(QWidget* HandedTo = nullptr);
void ReleaseInputLater();

// Watches a modal box (a Qt dialog, a modal form) while it runs. When the box goes, before the X
// server hides it, the keyboard is handed to WasActive, so that the server always has a window
// for a key typed right after the answer, and input is held (HoldInput) until Finish. Keys the
// server still gave to the box (typed before the program read the answer) go to WasActive too.
class TBoxAnswerWatch : public QObject {
public:
    TBoxAnswerWatch(QWidget* Box, QWidget* WasActive);
    // The modal call ends: the held input goes on once the loop runs again.
    void Finish();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void WatchWindow();
    void Answered();
    QPointer<QWidget> FBox;
    QPointer<QWidget> FWasActive;
    bool FWatching = false;
    bool FAnswered = false;
};

// Whether the left button pressed on Control is still down. A box that opened while it was
// down takes its release, which the control then never gets: the control's pressed state is
// dropped here once the button is up, so that it does not outlive the press (an edit entered
// later by the keyboard selects its text).
bool LeftButtonHeldOn(TControl* Control);

// The custom window widget of TWinControl: paints through the control's message chain.
class TQtWindow : public QWidget {
public:
    TQtWindow(TWinControl* Control, QWidget* Parent, Qt::WindowFlags Flags = {});
    TWinControl* Control() const { return FControl; }
    void Detach() { FControl = nullptr; }
    // Invalidation through the layer: the part not painted yet is remembered so that an update
    // paints only what is invalid (nothing when nothing is), as UpdateWindow does.
    void Invalidate() { Invalidate(rect()); }
    void Invalidate(const QRect& r);
    // Paints the part still invalid now; does nothing when all is painted.
    void UpdateNow();
    // The frame's offset from the client area the last time the window was neither maximised,
    // minimised nor full screen; (-1, -1) before that.
    QPoint NormalFrameOffset() const { return FNormalFrameOffset; }
    // Bounds (frame origin, client size) the window takes when it is next restored; invalid when
    // none are waiting.
    QRect PendingNormalBounds() const { return FPendingNormalBounds; }
    void SetPendingNormalBounds(const QRect& Bounds) { FPendingNormalBounds = Bounds; }
    // The offset of the frame's origin from the client area's now. Just after a restore the
    // window manager may not have told the restored frame's borders yet (Qt still has the
    // maximised ones): until it does, those the window had when it was last restored hold.
    QPoint FrameOffset() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool nativeEvent(const QByteArray& Type, void* Message, qintptr* Result) override;

private:
    void NoteNormalFrame();
    // Takes the form's Left and Top from where its frame is now.
    void FollowFrame();
    // Gives the control Bounds (frame origin, client size) once Qt's present event is done.
    void SetBoundsLater(const QRect& Bounds);

    TWinControl* FControl;
    QRegion FInvalid;
    QPoint FNormalFrameOffset{-1, -1};
    QRect FPendingNormalBounds;
    QPoint FHeldFrameOffset{-1, -1};
    // Restored bounds waiting for the window manager to tell the restored frame's borders.
    QRect FBoundsAfterFrame;
};

// A window's restored bounds: the origin of its frame and its client size, as they were the last
// time it was neither maximised, minimised nor full screen. Invalid when not known.
QRect NormalWindowBounds(const QWidget* Window);
// Makes Bounds (frame origin, client size) the bounds a maximised, minimised or full-screen window
// of the layer takes when it is restored, leaving it as it is now; false for any other window
// (the caller sets its bounds).
bool SetNormalWindowBounds(QWidget* Window, const QRect& Bounds);

// The margins of the window manager's frame around the top-level window as the window system has
// them now (not as they were at the last move or resize the widget saw); none without a frame.
QMargins WindowFrameMargins(const QWidget* Window);
// Puts the top-level window's frame at Left, Top. A shown window is placed by its client area,
// with the frame's margins as they are now: a frame whose borders changed since the widget last
// moved (a restore) would otherwise stand off by the difference.
void MoveWindowFrame(QWidget* Window, int Left, int Top);

// Invalidates (all of w when r is null) and remembers it for UpdateWidget.
void InvalidateWidget(QWidget* w, const QRect* r = nullptr);
// Paints what is invalid in w now (a window of the layer: only that part, if any).
void UpdateWidget(QWidget* w);

// Paints a window the layer way (non-client, erase, paint, graphic children) with painter p.
void PaintWindowWidget(TWinControl* Control, QPainter& p, const QRect& Dirty);

// Access to the control internals the bridge needs.
struct TWindowBridge {
    static void Paint(TWinControl* Control, QPainter& p, const QRect& Dirty);
    static void WidgetResized(TWinControl* Control, int Width, int Height);
    static void WidgetMoved(TWinControl* Control, int Left, int Top);
    static TControl*& MouseControl(TWinControl* Control) { return Control->FMouseControl; }
};

// The scroll code (SB_LINEDOWN, SB_PAGEUP, SB_TOP...) of a Qt slider step action; -1 for
// actions that are not steps (thumb moves are reported by the callers themselves).
int ScrollCodeOfSliderAction(int Action);

// The width a dialog needs for the window manager to show Caption whole in its title bar, with
// the title bar's buttons beside it.
int TitleFitWidth(const QString& Caption);
