// TApplication, TScreen, TMonitor, THintWindow and the message box.

#include "platform/ui/Forms.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <string>

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// Safe to call more than once: the static flag makes later calls return at once, and each global
// is created only when it is still null, so objects set up earlier are kept.
void InitForms() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!Mouse) Mouse = new TMouse;
    if (!Screen) Screen = new TScreen(nullptr);
    if (!Application) Application = new TApplication(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Cursors
QCursor CursorOf(TCursor c) {
    // Any cursor id that Screen registered or maps is served from its table; without a Screen
    // every id falls back to the arrow.
    if (Screen)
        if (QCursor* q = Screen->Cursors(c)) return *q;
    return QCursor(Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------------------------
bool TMonitor::Primary() const {
    MONITORINFO mi;
    GetMonitorInfo(FHandle, &mi);
    // The primary monitor is the one whose info carries MONITORINFOF_PRIMARY; the flag test turns
    // the masked DWORD into a bool.
    return mi.dwFlags & MONITORINFOF_PRIMARY;
}
TRect TMonitor::BoundsRect() const {
    MONITORINFO mi;
    GetMonitorInfo(FHandle, &mi);
    return mi.rcMonitor;
}
TRect TMonitor::WorkareaRect() const {
    MONITORINFO mi;
    GetMonitorInfo(FHandle, &mi);
    return mi.rcWork;
}

// ---------------------------------------------------------------------------------------------
namespace {
// Streams refer to components of other forms as "FormName.Component".
TComponent* FindGlobalForm(const String& Name) {
    // Registered by TScreen's constructor, so a stream can resolve "OtherForm.Button1" by first
    // finding OtherForm here; the match ignores case, and forms without a name are skipped so an
    // empty name never matches.
    if (!Screen) return nullptr;
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
        TCustomForm* f = Screen->CustomForms(i);
        if (f && !f->Name().isEmpty() && SameText(f->Name(), Name)) return f;
    }
    return nullptr;
}
} // namespace

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
    FHintFont = std::make_unique<TFont>();
    FMenuFont = std::make_unique<TFont>();
    FIconFont = std::make_unique<TFont>();
    // From here on, stream references to components of other forms are resolved through the list
    // of forms this screen keeps; the destructor removes the hook again.
    RegisterFindGlobalComponentProc(FindGlobalForm);
}
TScreen::~TScreen() {
    UnregisterFindGlobalComponentProc(FindGlobalForm);
}

// The index counts only TForm descendants, so it can differ from the CustomForms index: with
// FForms = [form A, custom form X, form B], Forms(1) is B. An index past the last TForm gives
// nullptr.
TForm* TScreen::Forms(int i) const {
    int n = 0;
    for (auto* f : FForms)
        if (auto* t = dynamic_cast<TForm*>(f)) {
            if (n == i) return t;
            ++n;
        }
    return nullptr;
}
TForm* TScreen::ActiveForm() const {
    return dynamic_cast<TForm*>(FActiveCustomForm);
}

void TScreen::AddForm(TCustomForm* Form) {
    FForms.push_back(Form);
}
void TScreen::RemoveForm(TCustomForm* Form) {
    // Every copy of the form is erased, and the active form, the focused form and an active
    // control inside it are cleared so none of them points at a form that is going away.
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FActiveCustomForm == Form) FActiveCustomForm = nullptr;
    if (FFocusedForm == Form) FFocusedForm = nullptr;
    if (FActiveControl && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
}

void TScreen::SetCursor(TCursor v) {
    if (FCursor == v) return;
    // Qt keeps override cursors on a stack; only a non-default cursor was pushed, so only then is
    // one popped before the new one is pushed, keeping at most one entry of ours on the stack.
    bool hadOverride = FCursor != crDefault;
    FCursor = v;
    // Without a QApplication the new value is only recorded; no override cursor is touched.
    if (!QApplication::instance()) return;
    if (hadOverride) QApplication::restoreOverrideCursor();
    if (v != crDefault) QApplication::setOverrideCursor(CursorOf(v));
}

QCursor* TScreen::Cursors(int Index) const {
    // Cursors set through SetCursors, or looked up before, are found first, so a registered cursor
    // replaces the built-in shape for that id.
    for (auto& [id, c] : FCursorTable)
        if (id == Index) return c.get();
    Qt::CursorShape s;
    switch (Index) {
    case crNone:
        s = Qt::BlankCursor;
        break;
    case crCross:
        s = Qt::CrossCursor;
        break;
    case crIBeam:
        s = Qt::IBeamCursor;
        break;
    case crSizeNESW:
        s = Qt::SizeBDiagCursor;
        break;
    case crSizeNS:
        s = Qt::SizeVerCursor;
        break;
    case crSizeNWSE:
        s = Qt::SizeFDiagCursor;
        break;
    case crSizeWE:
        s = Qt::SizeHorCursor;
        break;
    case crUpArrow:
        s = Qt::UpArrowCursor;
        break;
    case crHourGlass:
    case crSQLWait:
        s = Qt::WaitCursor;
        break;
    case crDrag:
    case crMultiDrag:
        s = Qt::DragCopyCursor;
        break;
    case crNoDrop:
    case crNo:
        s = Qt::ForbiddenCursor;
        break;
    case crHSplit:
        s = Qt::SplitHCursor;
        break;
    case crVSplit:
        s = Qt::SplitVCursor;
        break;
    case crAppStart:
        s = Qt::BusyCursor;
        break;
    case crHelp:
        s = Qt::WhatsThisCursor;
        break;
    case crHandPoint:
        s = Qt::PointingHandCursor;
        break;
    case crSizeAll:
        s = Qt::SizeAllCursor;
        break;
    default:
        s = Qt::ArrowCursor;
        break;
    }
    // The method is const but caches the shape it built, so the next call for the same id finds it
    // in the table. The cursor sits in a unique_ptr, so the pointer handed out stays valid when
    // the vector grows.
    auto& self = const_cast<TScreen&>(*this);
    self.FCursorTable.push_back({Index, std::make_unique<QCursor>(s)});
    return self.FCursorTable.back().second.get();
}
void TScreen::SetCursors(int Index, const QCursor& Cursor) {
    // An existing entry is overwritten in place, so pointers returned earlier by Cursors now show
    // the new cursor.
    for (auto& [id, c] : FCursorTable)
        if (id == Index) {
            *c = Cursor;
            return;
        }
    FCursorTable.push_back({Index, std::make_unique<QCursor>(Cursor)});
}

namespace {
QRect PrimaryGeometry(bool work) {
    // Without a GUI application or a primary screen every size query reports 1024 x 768 at the
    // origin.
    if (!QGuiApplication::instance() || !QGuiApplication::primaryScreen()) return {0, 0, 1024, 768};
    return work ? QGuiApplication::primaryScreen()->availableGeometry()
                : QGuiApplication::primaryScreen()->geometry();
}
QRect Virtual() {
    if (!QGuiApplication::instance() || !QGuiApplication::primaryScreen()) return {0, 0, 1024, 768};
    // The virtual geometry spans all screens, so DesktopLeft and DesktopTop can be negative when a
    // screen lies left of or above the primary one.
    return QGuiApplication::primaryScreen()->virtualGeometry();
}
} // namespace
int TScreen::Width() const {
    return PrimaryGeometry(false).width();
}
int TScreen::Height() const {
    return PrimaryGeometry(false).height();
}
int TScreen::DesktopLeft() const {
    return Virtual().x();
}
int TScreen::DesktopTop() const {
    return Virtual().y();
}
int TScreen::DesktopWidth() const {
    return Virtual().width();
}
int TScreen::DesktopHeight() const {
    return Virtual().height();
}
TRect TScreen::WorkAreaRect() const {
    QRect r = PrimaryGeometry(true);
    return Bounds(r.x(), r.y(), r.width(), r.height());
}
TMonitor* TScreen::MonitorOf(HMONITOR h) const {
    // A null handle gives no monitor. Each handle gets one TMonitor, created on first request and
    // kept, so the same handle always yields the same pointer.
    if (!h) return nullptr;
    for (auto& m : FMonitors)
        if (m->Handle() == h) return m.get();
    FMonitors.push_back(std::make_unique<TMonitor>(h));
    return FMonitors.back().get();
}
TMonitor* TScreen::MonitorFromRect(const TRect& r, DWORD d) const {
    return MonitorOf(::MonitorFromRect(&r, d));
}
TMonitor* TScreen::MonitorFromPoint(const TPoint& p, DWORD d) const {
    return MonitorOf(::MonitorFromPoint(p, d));
}
TMonitor* TScreen::MonitorFromWindow(HWND h, DWORD d) const {
    return MonitorOf(::MonitorFromWindow(h, d));
}
TStrings* TScreen::Fonts() const {
    // The list is built once, on the first call, and the same list is returned afterwards. Sorting
    // with dupIgnore drops family names that Qt reports twice.
    if (!FFonts) {
        auto* l = new TStringList();
        l->SetSorted(true);
        l->SetDuplicates(dupIgnore);
        if (QGuiApplication::instance())
            for (const QString& f : QFontDatabase::families())
                l->Add(f);
        FFonts.reset(l);
    }
    return FFonts.get();
}

// ---------------------------------------------------------------------------------------------
THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    FColor = clInfoBk;
    FBrush->SetColor(FColor);
    FVisible = false;
    FParentFont = false;
    // The hint window does not inherit its parent's font; it copies the screen's hint font once,
    // when it is created.
    if (Screen) FFont->Assign(Screen->HintFont());
}
void THintWindow::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // A bordered popup that stays on top, is left out of the task bar and does not take
    // activation, so showing a hint never moves focus away from the form.
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WindowClass.style |= CS_SAVEBITS | CS_DROPSHADOW;
}
QWidget* THintWindow::CreateWidget(const TCreateParams&, QWidget*) {
    // The pointer goes through the tip to the window below, which keeps its hint steady.
    auto* w = new TQtWindow(this, nullptr,
                            Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                Qt::WindowTransparentForInput);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return w;
}
TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint, void*) {
    TRect r{0, 0, MaxWidth, 0};
    String s = AHint;
    HDC dc = ScreenDC();
    // The text is measured on the screen DC; the canvas handle is taken away afterwards so the
    // canvas does not keep that DC.
    Canvas()->SetHandle(dc);
    Canvas()->Font()->Assign(Font());
    Canvas()->TextRect(r, s, {tfCalcRect, tfLeft, tfWordBreak, tfNoPrefix});
    Canvas()->SetHandle(nullptr);
    // Padding around the measured text: Paint starts the text 2 pixels in. For text measured at
    // 100 x 16 the result is 108 x 20.
    r.Right += 6 + 2;
    r.Bottom += 2 + 2;
    return r;
}
void THintWindow::ActivateHint(const TRect& Rect, const String& AHint) {
    FText = AHint;
    SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    // A handle must exist before ShowWindow; SW_SHOWNOACTIVATE shows the tip without stealing
    // focus, and Invalidate repaints it with the new text.
    HandleNeeded();
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    Invalidate();
}
void THintWindow::ActivateHintData(const TRect& Rect, const String& AHint, void*) {
    ActivateHint(Rect, AHint);
}
bool THintWindow::IsHintMsg(const MSG& Msg) {
    UINT m = Msg.message;
    // Key messages, button presses, non-client clicks, activation and the wheel are what close an
    // open hint (see PreprocessMessage); plain mouse moves are not among them.
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN ||
           m == WM_MBUTTONDOWN || m == WM_ACTIVATE || m == WM_NCLBUTTONDOWN || m == WM_MOUSEWHEEL;
}
void THintWindow::Paint() {
    TRect r = ClientRect();
    Canvas()->Brush()->SetColor(FColor);
    Canvas()->FillRect(r);
    r.Left += 2;
    r.Top += 2;
    String s = FText;
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Font()->SetColor(clInfoText);
    Canvas()->TextRect(r, s, {tfLeft, tfWordBreak, tfNoPrefix});
}

// ---------------------------------------------------------------------------------------------
namespace {
// One timer delays the showing of a hint, the other hides it after HideTimeout. Both are created
// on first use and destroyed with the application.
std::unique_ptr<QTimer> gHintTimer;
std::unique_ptr<QTimer> gHideTimer;
// The part of the mouse control that the last hint covers (client coordinates): leaving it asks
// the control again, so one control can give each of its parts a hint of its own.
TRect gHintCursorRect;
bool gHintCursorRectSet = false;
} // namespace

namespace {
// Data sets (raised while painting or notifying) and cleanups report the exceptions they must
// not pass on here. While the application is freed (FreeAndNil clears Application first) nobody
// can show them: they go to standard error.
void ApplicationReportException(TObject* Sender) {
    // While Application is null no box can be shown, so the error goes to standard error.
    if (Application)
        Application->HandleException(Sender);
    else
        WriteExceptionToStdErr();
}
} // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    // Every message passes through PreprocessMessage before it is dispatched, which is where hints
    // are cancelled and keys are routed.
    SetMessagePreprocessor([this](MSG& m) { return PreprocessMessage(m); });
    // The default title is the executable's file name without its last suffix, for example
    // "report" for "/opt/x/report.bin".
    FTitle = QFileInfo(ExeName()).completeBaseName();
    DBHandleExceptionProc = ApplicationReportException;
    ApplicationHandleException = ApplicationReportException;
}

void TApplication::BeforeDestruction() {
    // The forms go now; what their handlers raise meanwhile is written to standard error.
    FFreeing = true;
    TComponent::BeforeDestruction();
}

TApplication::~TApplication() {
    // Each hook is cleared only if it still points at this application, so a handler that someone
    // else installed later is kept.
    if (DBHandleExceptionProc == ApplicationReportException) DBHandleExceptionProc = nullptr;
    if (ApplicationHandleException == ApplicationReportException) ApplicationHandleException = nullptr;
    SetMessagePreprocessor(nullptr);
    gHintTimer.reset();
    gHideTimer.reset();
}

String TApplication::ExeName() const {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    // Before Qt is running, the path comes from the /proc/self/exe link, which exists only on
    // Linux.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void TApplication::Initialize() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Pop-ups are placed at screen positions, which needs X11 (also under XWayland).
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        else if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt names the windows (their X window class) after the program it is given: this one.
    static std::string arg0 = QFileInfo(ExeName()).fileName().toStdString();
    // Qt reads argc and argv for as long as QApplication lives, so both are static; the fallback
    // name keeps argv[0] from being empty.
    if (arg0.empty()) arg0 = "application";
    static int argc = 1;
    static char* argv[] = {arg0.data(), nullptr};
    new QApplication(argc, argv);
}

void TApplication::CreateForm(TFormClass FormClass, TCustomForm*& Reference) {
    // Reference is cleared first, so if the throw below happens the caller sees null. It is also
    // null when the factory returns an object that is not a form.
    Reference = nullptr;
    if (!FormClass || !FormClass->Factory) throw EInvalidOperation(QStringLiteral("Class is not registered"));
    Reference = dynamic_cast<TCustomForm*>(FormClass->Factory(this));
    // The first form created becomes the main form; Run shows it and runs until it is gone.
    if (!FMainForm) FMainForm = Reference;
}

void TApplication::Run() {
    Initialize();
    FTerminated = false;
    // The loop ends on Terminate or when the main form is freed, because Notification then clears
    // FMainForm.
    if (FMainForm) FMainForm->Show();
    while (!FTerminated) {
        HandleMessage();
        if (!FMainForm) break;
    }
}

void TApplication::Terminate() {
    FTerminated = true;
    // Besides the flag, Qt's running event loops are asked to exit so a wait inside them returns.
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

bool TApplication::Active() const {
    return QApplication::instance() && QApplication::activeWindow() != nullptr;
}

// An error that still escapes Qt's loop (from code Qt called) is reported like any other, and the
// loop goes on.
void TApplication::ProcessMessages() {
    GuardedCall(
        [] {
            // Only events already pending are handled here; unlike HandleMessage, this never
            // waits.
            if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        },
        this);
    GuardedCall([] { DispatchQueuedMessages(); }, this);
}

void TApplication::HandleMessage() {
    GuardedCall(
        [] {
            // Waits until at least one event arrives, so Run's loop does not spin while idle.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        },
        this);
    GuardedCall([] { DispatchQueuedMessages(); }, this);
    // OnIdle may set done, but it is not read afterwards; each idle pass runs once per message.
    bool done = true;
    if (OnIdle) GuardedCall([&] { OnIdle(this, done); }, this);
}

void TApplication::HandleException(TObject* Sender) {
    std::exception_ptr p = std::current_exception();
    // Outside a catch there is no current exception, and nothing is reported.
    if (!p) return;
    // During the application's own destruction (BeforeDestruction set the flag) errors go to
    // standard error instead of a box.
    if (FFreeing) {
        WriteExceptionToStdErr();
        return;
    }
    if (FHandlingException) {
        // An error box (or OnException) is busy with an earlier error: this one follows it.
        try {
            QueueException(p, Sender);
        } catch (...) {
            WriteExceptionToStdErr();
        }
        return;
    }
    // The counter marks a report in progress; the scope guard lowers it however the report ends,
    // so a throw cannot leave later errors queued for good.
    ++FHandlingException;
    const ScopeExit done([this]() noexcept { --FHandlingException; });
    ReportException(p, Sender);
    // Errors that arrived while the box was open are shown one at a time in arrival order. Each is
    // copied before it is erased, and the free notification is dropped only when no later entry
    // still uses the same sender.
    while (!FPendingErrors.empty()) {
        const TPendingError next = FPendingErrors.front();
        FPendingErrors.erase(FPendingErrors.begin());
        if (next.Sender && std::none_of(FPendingErrors.begin(), FPendingErrors.end(),
                                        [&](const TPendingError& e) { return e.Sender == next.Sender; }))
            next.Sender->RemoveFreeNotification(this);
        ReportException(next.Error, next.Sender);
    }
}

void TApplication::ReportException(const std::exception_ptr& P, TObject* Sender) noexcept {
    try {
        WithPlatformException(P, [&](Exception& e) {
            // EAbort is silent by design: it ends an operation without any box.
            if (dynamic_cast<EAbort*>(&e)) return;
            if (OnException)
                OnException(Sender, &e);
            else
                ShowException(&e);
        });
    } catch (...) {
        // OnException (or the box) failed itself: nobody is left to show its error.
        WriteExceptionToStdErr();
    }
}

void TApplication::QueueException(const std::exception_ptr& P, TObject* Sender) {
    String text;
    // The text (class name, colon, message) is the key that spots repeats of the same error.
    WithPlatformException(P, [&](Exception& e) { text = e.ClassName() + QLatin1Char(':') + e.Message(); });
    // Only a component can tell that it was freed before its error is shown; another sender (an
    // object that may be gone by then) is not passed on.
    auto* source = dynamic_cast<TComponent*>(Sender);
    // The application itself, or a component already being destroyed, is not kept as sender, since
    // it could not be reported against later.
    if (source && (source == this || source->ComponentState().Contains(csDestroying))) source = nullptr;
    // The same error again (a window repainting under the box) is shown once.
    for (const TPendingError& e : FPendingErrors)
        if (e.Sender == source && e.Text == text) return;
    // The free notification lets Notification clear the sender if the component goes before its
    // queued error is shown.
    if (source) source->FreeNotification(this);
    FPendingErrors.push_back({P, source, text});
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The hint window and the main form are the application's own components: freed by any
    // route, they are forgotten here.
    if (AComponent == FHintWindow) FHintWindow = nullptr;
    if (AComponent == FMainForm) FMainForm = nullptr;
    // Queued errors keep their message but lose a freed sender, so the later report never touches
    // the freed component.
    for (TPendingError& e : FPendingErrors)
        if (e.Sender == AComponent) e.Sender = nullptr;
}

void TApplication::ShowException(Exception* E) {
    String msg = E ? E->Message() : String();
    // A period is added only when the last character sorts after '.': "Disk full" becomes "Disk
    // full.", while "Done." or "Stop!" stay as they are.
    if (!msg.isEmpty() && msg.back() > QLatin1Char('.')) msg += QLatin1Char('.');
    MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const String& Text, const String& Caption, int Flags) {
    // The box belongs to the form the user works in (a dialog, when one is open).
    TCustomForm* form = Screen ? Screen->ActiveCustomForm() : nullptr;
    // A hidden active form or one without a handle cannot own the box; the main form is used
    // instead.
    if (!form || !form->HandleAllocated() || !form->Visible()) form = FMainForm;
    HWND owner = form && form->HandleAllocated() ? form->Handle() : nullptr;
    // Only a null caption falls back to the title; an empty but non-null caption leaves the title
    // bar empty.
    return ::MessageBox(owner, Text, Caption.isNull() ? FTitle : Caption, UINT(Flags));
}

bool TApplication::IsKeyMsg(MSG& Msg) {
    UINT m = Msg.message;
    // Only key downs and characters are routed; key ups and all other messages go on to normal
    // dispatch.
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return false;
    TWinControl* c = FindControl(Msg.hwnd);
    if (!c) return false;
    if (m == WM_SYSCHAR) {
        // Alt+letter: the accelerators of the form's labels and buttons.
        TCustomForm* f = GetParentForm(c);
        // The form tries its labels' and buttons' accelerators; a non-zero answer means one took
        // the key and the message is consumed.
        return f && f->Perform(CM_DIALOGCHAR, Msg.wParam, Msg.lParam) != 0;
    }
    // The control gets the message again as a CN_ notification, a chance to handle it before
    // normal dispatch; non-zero means handled.
    return c->Perform(CN_BASE + m, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::PreprocessMessage(MSG& Msg) {
    bool handled = false;
    // OnMessage sees every message first; once it sets handled, the hint and key handling below
    // are skipped.
    if (OnMessage) OnMessage(Msg, handled);
    if (handled) return true;
    if (FHintWindow && FHintActive && FHintWindow->IsHintMsg(Msg)) CancelHint();
    return IsKeyMsg(Msg);
}

// --- hints -----------------------------------------------------------------------------------------
void TApplication::SetShowHint(bool v) {
    FShowHint = v;
    // Turning hints off also stops a pending show and hides a tip already on screen.
    if (!v) CancelHint();
}

void TApplication::SetHint(const String& v) {
    // OnHint fires only when the text really changes, not on every mouse move over the same
    // control.
    if (FHint == v) return;
    FHint = v;
    if (OnHint) OnHint(this);
}

void TApplication::HideHint() {
    FHintActive = false;
    if (FHintWindow && FHintWindow->HandleAllocated()) ShowWindow(FHintWindow->Handle(), SW_HIDE);
    if (gHideTimer) gHideTimer->stop();
}

void TApplication::CancelHint() {
    // Unlike HideHint, this also stops a show that is still pending on the delay timer.
    if (gHintTimer) gHintTimer->stop();
    HideHint();
}

void TApplication::DoMouseMove(TControl* Control, const TPoint& ScreenPos) {
    if (Control == FMouseControl) {
        // Staying on the same control does nothing while the cursor stays inside the part of it
        // that the last hint covers; leaving that part falls through and asks the control again.
        if (!Control || !gHintCursorRectSet || gHintCursorRect.Contains(Control->ScreenToClient(ScreenPos)))
            return;
    }
    gHintCursorRectSet = false;
    FMouseControl = Control;
    HideHint();
    SetHint(Control ? GetLongHint(Control->Hint()) : String());
    if (!Control || !FShowHint || !QCoreApplication::instance()) return;
    if (!gHintTimer) {
        gHintTimer = std::make_unique<QTimer>();
        gHintTimer->setSingleShot(true);
        QObject::connect(gHintTimer.get(), &QTimer::timeout, Guarded([] {
                             if (Application) Application->HintTimerExpired();
                         }));
    }
    int pause = FHintPause;
    // The control may change the delay through the pointer; wParam tells it whether a hint is
    // showing right now. A negative answer is clamped to 0 below.
    Control->Perform(CM_HINTSHOWPAUSE, FHintActive, LPARAM(&pause));
    gHintTimer->start(std::max(0, pause));
}

void TApplication::ActivateHint(const TPoint&) {
    HintTimerExpired();
}

void TApplication::HintTimerExpired() {
    TControl* c = FMouseControl;
    if (!c || !FShowHint) return;
    bool show = c->ShowHint();
    String hint = GetShortHint(c->Hint());
    THintInfo info;
    info.HintControl = c;
    info.HintWindowClass = &THintWindow::StaticClassInfo();
    TPoint cur;
    GetCursorPos(&cur);
    info.HintPos = {cur.X, cur.Y + 20};
    // Hints appear 20 pixels below the cursor and may be as wide as the primary screen, 1024
    // without one.
    info.HintMaxWidth = Screen ? Screen->Width() : 1024;
    info.HintColor = FHintColor;
    info.CursorRect = c->ClientRect();
    info.CursorPos = c->ScreenToClient(cur);
    info.HideTimeout = FHintHidePause;
    info.HintStr = hint;
    // A non-zero answer to CM_HINTSHOW cancels the hint; otherwise the control may have changed
    // any field of info, including the text, the area and the window class.
    if (c->Perform(CM_HINTSHOW, 0, LPARAM(&info)) != 0) return;
    // The area is recorded before the checks below, so DoMouseMove stays quiet inside it even when
    // no hint is shown.
    gHintCursorRect = info.CursorRect;
    gHintCursorRectSet = true;
    // A control with ShowHint off gets a tip only if its CM_HINTSHOW handler changed the text.
    if (!show && info.HintStr == hint) return;
    if (OnShowHint) {
        bool can = true;
        OnShowHint(info.HintStr, can, info);
        if (!can) return;
    }
    if (info.HintStr.isEmpty()) return;
    // The control may ask for a window class of its own (registered with a factory).
    const TClassInfo* cls = info.HintWindowClass;
    // A class without a factory, or one that does not descend from THintWindow, is replaced by
    // THintWindow itself.
    if (!cls || !cls->Factory || !cls->InheritsFrom(&THintWindow::StaticClassInfo()))
        cls = &THintWindow::StaticClassInfo();
    // A window of another class is freed and rebuilt; one of the right class is reused for every
    // later hint.
    if (FHintWindow && FHintWindow->ClassType() != cls) {
        FreeAndNil(FHintWindow);
    }
    if (!FHintWindow) {
        if (cls != &THintWindow::StaticClassInfo())
            FHintWindow = dynamic_cast<THintWindow*>(cls->Factory(this));
        if (!FHintWindow) FHintWindow = new THintWindow(this);
    }
    FHintWindow->SetColor(info.HintColor);
    TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    r.Offset(info.HintPos.X, info.HintPos.Y);
    FHintWindow->ActivateHintData(r, info.HintStr, info.HintData);
    FHintActive = true;
    // With a timeout of zero or less the tip stays until the mouse leaves or a message cancels it.
    if (info.HideTimeout > 0) {
        if (!gHideTimer) {
            gHideTimer = std::make_unique<QTimer>();
            gHideTimer->setSingleShot(true);
            QObject::connect(gHideTimer.get(), &QTimer::timeout, Guarded([] {
                                 if (Application) Application->HideHint();
                             }));
        }
        gHideTimer->start(info.HideTimeout);
    }
}

// ---------------------------------------------------------------------------------------------
// The message box on screen.
int TitleFitWidth(const QString& Caption) {
    // Title bars use a bold face of about the application's size; the buttons and the frame take
    // up to five title heights beside the text.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // For example, with a text height of 16, the allowance beside the text is 5 x (16 + 8) = 120
    // pixels added to the caption's own width.
    return metrics.horizontalAdvance(Caption) + 5 * (metrics.height() + 8);
}

int ShowNativeMessageBox(HWND hWnd, const String& Text, const String& Caption, UINT uType) {
    // Without a QApplication nothing is shown and the answer is IDCANCEL.
    if (!QApplication::instance()) return IDCANCEL;
    QWidget* parent = nullptr;
    if (auto* r = FindWindowRecord(hWnd)) parent = r->Widget ? r->Widget->window() : nullptr;
    // A box over a window that a modal dialog blocks, or over none, belongs to the dialog: owned
    // by the form below it would bring that form over the dialog.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && (!parent || parent != modal))
        parent = modal;
    QMessageBox box(parent);
    box.setWindowTitle(Caption);
    String t = Text;
    // The CR LF pair is turned into LF before single CRs, so "a\r\nb\rc" becomes "a\nb\nc" and not
    // a doubled line break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(t);
    // A message box sizes itself to its text; a longer caption would be cut in the title bar.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleFitWidth(Caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Icon values other than these four leave the box without an icon.
    switch (uType & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    // The id is kept with each button so the clicked one can be mapped back to its ID answer.
    auto add = [&](const char* text, QMessageBox::ButtonRole role, int id) {
        buttons.push_back({box.addButton(QString::fromUtf8(text), role), id});
    };
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        add("OK", QMessageBox::AcceptRole, IDOK), add("Отмена", QMessageBox::RejectRole, IDCANCEL);
        break;
    case MB_ABORTRETRYIGNORE:
        add("&Прервать", QMessageBox::RejectRole, IDABORT), add("П&овтор", QMessageBox::AcceptRole, IDRETRY),
            add("&Пропустить", QMessageBox::AcceptRole, IDIGNORE);
        break;
    case MB_YESNOCANCEL:
        add("&Да", QMessageBox::YesRole, IDYES), add("&Нет", QMessageBox::NoRole, IDNO),
            add("Отмена", QMessageBox::RejectRole, IDCANCEL);
        break;
    case MB_YESNO:
        add("&Да", QMessageBox::YesRole, IDYES), add("&Нет", QMessageBox::NoRole, IDNO);
        break;
    case MB_RETRYCANCEL:
        add("П&овтор", QMessageBox::AcceptRole, IDRETRY), add("Отмена", QMessageBox::RejectRole, IDCANCEL);
        break;
    default:
        add("OK", QMessageBox::AcceptRole, IDOK);
        break;
    }
    // The default-button bits count from zero: MB_DEFBUTTON2 gives index 1, the second button
    // added. An index past the last button leaves Qt's own choice.
    int def = (uType & MB_DEFMASK) >> 8;
    if (def < int(buttons.size()))
        box.setDefaultButton(static_cast<QPushButton*>(buttons[size_t(def)].first));
    ExecModalDialog(box);
    // The answer is the id of the clicked button; the comparison is by pointer, so only buttons
    // added above match.
    for (auto& [b, id] : buttons)
        if (box.clickedButton() == b) return id;
    // Closed without a button: Cancel when there is one, else the only answer.
    int type = uType & MB_TYPEMASK;
    if (type == MB_YESNO) return IDNO;
    if (type == MB_OK) return IDOK;
    return IDCANCEL;
}
