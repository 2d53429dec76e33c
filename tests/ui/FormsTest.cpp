// Forms: focus and the enter/exit rules, tab order and dialog keys, key preview, modal results,
// closing, message boxes through the test hook, and hints.

#include "UiTestUtil.h"

#include "platform/db/DB.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test gets a fresh 320x240 form, which TearDown frees unless the test freed it and set it to
// nullptr.
struct FormFixture : ::testing::Test {
    TForm* Form = nullptr;
    // Enter and exit events, in the order they fired, written by the handlers AddEdit installs.
    std::vector<QString> Log;
    void SetUp() override {
        Form = new TForm(nullptr);
        Form->SetBounds(40, 40, 320, 240);
    }
    void TearDown() override {
        // The hook is removed so later tests see real message boxes.
        SetMessageBoxHook(nullptr);
        if (Form) Form->Free();
        // Lets queued events, such as a deferred free, run before the next test starts.
        PumpEvents();
    }
    // Adds an edit owned and parented by the form that logs "<name>.enter" and "<name>.exit".
    TEdit* AddEdit(const QString& name, int top) {
        auto* e = new TEdit(Form);
        e->SetName(name);
        e->SetParent(Form);
        e->SetBounds(10, top, 100, 21);
        // The name is copied into the handlers because they outlive this call.
        e->OnEnter = TNotifyEvent::Callable(
            [this, name](TObject*) { Log.push_back(name + QStringLiteral(".enter")); });
        e->OnExit =
            TNotifyEvent::Callable([this, name](TObject*) { Log.push_back(name + QStringLiteral(".exit")); });
        return e;
    }
};

using FocusTest = FormFixture;

TEST_F(FocusTest, ExitAndEnterFireForMovesInsideTheForm) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    auto* b = AddEdit(QStringLiteral("B"), 40);
    ShowAndActivate(Form);
    // Showing the form focuses its first tab stop without waiting for a click.
    EXPECT_EQ(Form->ActiveControl(), a); // the first tab stop
    EXPECT_TRUE(a->Focused());
    Log.clear();
    b->SetFocus();
    PumpEvents(10);
    EXPECT_TRUE(b->Focused());
    // A move inside the form fires the old control's exit before the new one's enter.
    EXPECT_EQ(Log, (std::vector<QString>{QStringLiteral("A.exit"), QStringLiteral("B.enter")}));
    EXPECT_EQ(Screen->ActiveControl(), b);
}

TEST_F(FocusTest, FocusLeavingForAnotherWindowRunsNoExit) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    ShowAndActivate(Form);
    a->SetFocus();
    PumpEvents(10);
    Log.clear();
    auto* other = new TForm(nullptr);
    other->SetBounds(400, 40, 200, 100);
    auto* oe = new TEdit(other);
    oe->SetParent(other);
    ShowAndActivate(other);
    PumpEvents(10);
    EXPECT_TRUE(oe->Focused());
    EXPECT_TRUE(Log.empty());
    // Back to the first form: its active control gets the focus again without an enter.
    other->Free();
    Form->SetFocus();
    Form->Widget()->activateWindow();
    PumpEvents(30);
    EXPECT_EQ(Form->ActiveControl(), a);
    EXPECT_TRUE(Log.empty());
}

TEST_F(FocusTest, HiddenOrDisabledControlsCannotBeFocused) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    auto* b = AddEdit(QStringLiteral("B"), 40);
    b->SetEnabled(false);
    ShowAndActivate(Form);
    EXPECT_FALSE(b->CanFocus());
    // Asking a control that cannot take the focus to take it raises EInvalidOperation instead of
    // doing nothing.
    EXPECT_THROW(b->SetFocus(), EInvalidOperation);
    a->SetVisible(false);
    EXPECT_FALSE(a->CanFocus());
}

// The focused control freed either way (Free, or a plain delete that skips the steps before
// destruction) leaves neither its form nor the screen pointing at it, and Tab goes on.
TEST_F(FocusTest, FreedFocusedControlIsNoLongerActive) {
    // Both passes use the same form. b is gone after each step and a is freed at the end, so each
    // pass starts with no edits.
    for (const bool plainDelete : {false, true}) {
        SCOPED_TRACE(plainDelete ? "delete" : "Free");
        auto* a = AddEdit(QStringLiteral("A"), 10);
        auto* b = AddEdit(QStringLiteral("B"), 40);
        ShowAndActivate(Form);
        b->SetFocus();
        PumpEvents(10);
        ASSERT_EQ(Screen->ActiveControl(), b);
        if (plainDelete)
            delete b;
        else
            b->Free();
        PumpEvents(10);
        EXPECT_NE(Form->ActiveControl(), b);
        EXPECT_NE(Form->FocusedControl(), b);
        EXPECT_NE(Screen->ActiveControl(), b);
        a->SetFocus();
        // Tab with a as the form's only control leaves the focus on a, which shows the freed b is
        // no longer in the tab cycle.
        SendKey(a, Qt::Key_Tab);
        PumpEvents(5);
        EXPECT_TRUE(a->Focused());
        EXPECT_EQ(Screen->ActiveControl(), a);
        a->Free();
        PumpEvents(5);
    }
}

// A panel deleted while a control inside it has the focus, beside another control of the panel
// (destroying the windows moves the focus on to it) and nothing else to take the focus: neither
// the panel nor its controls stay named by the form or the screen, whether they are owned by the
// form (left alive) or by the panel (freed with it); the focus goes on, and the form is freed
// cleanly after it.
TEST_F(FocusTest, DeletedPanelHoldingTheFocusIsForgotten) {
    for (const bool ownedByPanel : {false, true}) {
        SCOPED_TRACE(ownedByPanel ? "owned by the panel" : "owned by the form");
        auto* panel = new TPanel(Form);
        panel->SetParent(Form);
        panel->SetBounds(10, 40, 200, 100);
        // The owner decides whether deleting the panel also frees the edits.
        TComponent* owner = ownedByPanel ? static_cast<TComponent*>(panel) : Form;
        TEdit* inner[2];
        for (int i = 0; i < 2; ++i) {
            inner[i] = new TEdit(owner);
            inner[i]->SetParent(panel);
            inner[i]->SetBounds(5, 5 + 30 * i, 100, 21);
        }
        ShowAndActivate(Form);
        inner[0]->SetFocus();
        PumpEvents(10);
        ASSERT_EQ(Screen->ActiveControl(), inner[0]);
        delete panel;
        PumpEvents(10);
        // Only pointer values are compared here, so the freed panel and edits are never
        // dereferenced.
        for (TWinControl* named : {Screen->ActiveControl(), Form->ActiveControl(), Form->FocusedControl()})
            for (TWinControl* gone : {static_cast<TWinControl*>(panel), static_cast<TWinControl*>(inner[0]),
                                      static_cast<TWinControl*>(inner[1])})
                EXPECT_NE(named, gone);
        auto* outside = AddEdit(QStringLiteral("Outside"), 10);
        outside->SetFocus();
        PumpEvents(10);
        EXPECT_TRUE(outside->Focused());
        EXPECT_EQ(Screen->ActiveControl(), outside);
        delete outside;
        // Only in the form-owned pass are the edits still alive and deleted here; in the other
        // pass the panel freed them.
        if (!ownedByPanel) delete inner[0], delete inner[1];
    }
    // Freed and set to nullptr here so TearDown does not free it again.
    Form->Free();
    Form = nullptr;
}

// A control deleted while it holds the capture or is the control under the pointer is no longer
// the capture control or the application's mouse control.
TEST_F(FocusTest, DeletedCaptureAndMouseControlsAreForgotten) {
    ShowAndActivate(Form);
    auto* held = new TShape(Form);
    held->SetParent(Form);
    held->SetBounds(10, 10, 40, 40);
    held->SetMouseCapture(true);
    ASSERT_EQ(GetCaptureControl(), held);
    delete held;
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // The window-level capture is released as well, not only the control-level one.
    EXPECT_TRUE(GetCapture() == nullptr);

    auto* under = new TShape(Form);
    under->SetParent(Form);
    under->SetBounds(60, 10, 40, 40);
    // A screen point 5,5 inside the shape makes it the application's mouse control.
    Application->DoMouseMove(under, under->ClientToScreen(TPoint{5, 5}));
    ASSERT_EQ(Application->MouseControl(), under);
    delete under;
    EXPECT_EQ(Application->MouseControl(), nullptr);
    Form->Free();
    Form = nullptr;
}

TEST_F(FocusTest, TabMovesInTabOrderAndShiftTabBack) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    auto* b = AddEdit(QStringLiteral("B"), 40);
    auto* c = AddEdit(QStringLiteral("C"), 70);
    // Tab order 0 puts C first, giving C, A, B. Tab from B wraps around to C.
    c->SetTabOrder(0); // C, A, B
    ShowAndActivate(Form);
    EXPECT_EQ(Form->ActiveControl(), c);
    SendKey(c, Qt::Key_Tab);
    PumpEvents(5);
    EXPECT_TRUE(a->Focused());
    SendKey(a, Qt::Key_Tab);
    PumpEvents(5);
    EXPECT_TRUE(b->Focused());
    SendKey(b, Qt::Key_Tab);
    PumpEvents(5);
    EXPECT_TRUE(c->Focused());
    // Shift+Tab arrives as Key_Backtab with Shift and goes back one step.
    SendKey(c, Qt::Key_Backtab, Qt::ShiftModifier);
    PumpEvents(5);
    EXPECT_TRUE(b->Focused());
}

TEST_F(FocusTest, KeyPreviewSeesKeysBeforeTheControl) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    Form->SetKeyPreview(true);
    QString seen;
    Form->OnKeyPress = TKeyPressEvent::Callable([&](TObject*, Char& k) {
        seen += k;
        // Setting the key to 0 swallows it: the form still sees 'q', but the edit only gets "a".
        if (k == QChar(27)) k = Char(0);
        if (k == QLatin1Char('q')) k = Char(0);
    });
    ShowAndActivate(Form);
    TypeText(a, QStringLiteral("aq"));
    EXPECT_EQ(seen, QStringLiteral("aq"));
    EXPECT_EQ(a->Text(), QStringLiteral("a"));
}

using DialogTest = FormFixture;

TEST_F(DialogTest, DefaultAndCancelButtonsAnswerEnterAndEscape) {
    auto* e = AddEdit(QStringLiteral("A"), 10);
    auto* ok = new TButton(Form);
    ok->SetParent(Form);
    ok->SetBounds(10, 100, 75, 25);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(Form);
    cancel->SetParent(Form);
    cancel->SetBounds(100, 100, 75, 25);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    int okClicks = 0;
    ok->OnClick = TNotifyEvent::Callable([&](TObject*) { ++okClicks; });
    // The timer fires inside ShowModal's loop. Enter goes to the default button, which clicks once
    // and ends the loop with mrOk, hiding the form.
    QTimer::singleShot(50, [&] { SendKey(e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_EQ(okClicks, 1);
    EXPECT_FALSE(Form->Visible());
    // Escape ends with the cancel button's mrCancel and never clicks OK.
    QTimer::singleShot(50, [&] { SendKey(e, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")); });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(DialogTest, CloseQueryCanRefuseAndAButtonWithoutModalResultDoesNotClose) {
    auto* b = new TButton(Form);
    b->SetParent(Form);
    auto* ok = new TButton(Form);
    ok->SetParent(Form);
    ok->SetTop(40);
    ok->SetModalResult(mrOk);
    int queries = 0;
    // The first query refuses and every later one allows.
    Form->OnCloseQuery = TCloseQueryEvent::Callable([&](TObject*, bool& can) { can = ++queries > 1; });
    QTimer::singleShot(30, [&] {
        // A button without a modal result triggers no query; the total of 2 proves it.
        b->Click();  // stays open
        ok->Click(); // refused once by OnCloseQuery
        QTimer::singleShot(30, [&] { ok->Click(); });
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_EQ(queries, 2);
}

// A close query that raises keeps the form open and modal: the error is shown, the modal result
// goes back to none, and the buttons still close the form afterwards.
TEST_F(DialogTest, ErrorInTheCloseQueryIsShownAndTheFormStaysModal) {
    std::vector<QString> shown;
    SetMessageBoxHook([&](const String& text, const String&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    auto* ok = new TButton(Form);
    ok->SetParent(Form);
    ok->SetBounds(10, 10, 75, 25);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(Form);
    cancel->SetParent(Form);
    cancel->SetBounds(100, 10, 75, 25);
    cancel->SetModalResult(mrCancel);
    bool refuse = true;
    int queries = 0;
    Form->OnCloseQuery = TCloseQueryEvent::Callable([&](TObject*, bool&) {
        ++queries;
        if (refuse) throw Exception(QStringLiteral("Not now"));
    });
    struct Seen {
        bool visible = false, modal = false;
        TModalResult result = mrOk;
    } afterError;
    for (TButton* closer : {ok, cancel}) {
        SCOPED_TRACE(closer == ok ? "closed by OK" : "closed by Cancel");
        shown.clear();
        refuse = true;
        afterError = Seen();
        QTimer::singleShot(30, [&] {
            Click(ok, QPoint(5, 5));
            // The inner timer runs after the failed close has been handled and takes a copy of
            // closer.
            QTimer::singleShot(30, [&, closer] {
                afterError = {Form->Visible(), Form->IsModal(), Form->ModalResult()};
                refuse = false;
                Click(closer, QPoint(5, 5));
            });
        });
        EXPECT_EQ(Form->ShowModal(), closer == ok ? mrOk : mrCancel);
        ASSERT_EQ(shown.size(), 1u);
        // The shown text is the exception's message with a period added.
        EXPECT_EQ(shown[0], QStringLiteral("Not now."));
        EXPECT_TRUE(afterError.visible);
        EXPECT_TRUE(afterError.modal);
        EXPECT_EQ(afterError.result, mrNone);
        EXPECT_FALSE(Form->Visible());
        EXPECT_FALSE(Form->IsModal());
    }
    EXPECT_EQ(queries, 4);
    // Shown modally once more: nothing of the failed close is left behind.
    QTimer::singleShot(30, [&] { Click(ok, QPoint(5, 5)); });
    EXPECT_EQ(Form->ShowModal(), mrOk);
}

TEST_F(DialogTest, CloseOfAModalFormGivesCancelAndShowModalOnAVisibleFormFails) {
    QTimer::singleShot(30, [&] { Form->Close(); });
    // Close on a modal form ends ShowModal with mrCancel.
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    Form->Show();
    // ShowModal on a form that is already visible raises instead of showing it modally.
    EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
}

TEST_F(DialogTest, CloseRunsOnCloseAndHidesOrFrees) {
    ShowAndActivate(Form);
    // The action OnClose returns decides the result: caHide hides the form, caNone keeps it shown,
    // caFree frees it.
    TCloseAction want = caHide;
    int closes = 0;
    Form->OnClose = TCloseEvent::Callable([&](TObject*, TCloseAction& a) {
        ++closes;
        a = want;
    });
    Form->Close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Form->Visible());
    want = caNone;
    Form->Show();
    Form->Close();
    EXPECT_TRUE(Form->Visible());
    want = caFree;
    bool destroyed = false;
    Form->OnDestroy = TNotifyEvent::Callable([&](TObject*) { destroyed = true; });
    Form->Close();
    // The free happens later; OnDestroy only fires once events are pumped.
    PumpEvents(10);
    EXPECT_TRUE(destroyed);
    // Already freed, so TearDown must not free it again.
    Form = nullptr;
}

TEST_F(DialogTest, MessageBoxHookAnswersAndExceptionsAreShown) {
    std::vector<std::pair<QString, UINT>> boxes;
    SetMessageBoxHook([&](const String& text, const String&, UINT flags) {
        boxes.push_back({text, flags});
        // Every box is answered IDYES.
        return IDYES;
    });
    EXPECT_EQ(
        Application->MessageBox(QStringLiteral("Sure?"), QStringLiteral("Q"), MB_YESNO | MB_ICONQUESTION),
        IDYES);
    try {
        throw Exception(QStringLiteral("Bad value"));
    } catch (...) {
        Application->HandleException(nullptr);
    }
    try {
        Abort();
    } catch (...) {
        // Abort raises a silent exception that shows no box, so only two boxes are recorded.
        Application->HandleException(nullptr); // silent
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, QStringLiteral("Bad value."));
    // An exception box is shown with OK and the stop icon.
    EXPECT_EQ(boxes[1].second, UINT(MB_OK | MB_ICONSTOP));
}

TEST_F(DialogTest, AnExceptionInAHandlerReachesTheApplicationNotQt) {
    std::vector<QString> shown;
    SetMessageBoxHook([&](const String& text, const String&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    auto* b = new TButton(Form);
    b->SetParent(Form);
    b->OnClick = TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("Handler failed")); });
    ShowAndActivate(Form);
    // The exception from OnClick, raised inside event dispatch, is shown as an error box.
    Click(b, QPoint(10, 10));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Handler failed."));
}

TEST_F(DialogTest, DataSetExceptionsAreReportedByTheApplication) {
    std::vector<QString> shown;
    SetMessageBoxHook([&](const String& text, const String&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    // Called inside the catch, it reports the current exception through the same box the
    // application uses.
    ASSERT_NE(DBHandleExceptionProc, nullptr);
    try {
        throw Exception(QStringLiteral("Lookup failed"));
    } catch (...) {
        DBHandleExceptionProc(Form);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Lookup failed."));
}

TEST_F(DialogTest, PositionScreenCenterPlacesTheFormOnTheWorkArea) {
    Form->SetPosition(poScreenCenter);
    Form->SetBounds(0, 0, 200, 100);
    ShowAndActivate(Form);
    TRect wa = Screen->WorkAreaRect();
    // Centred with integer division: on a work area 1920 wide starting at 0, left = 0 + (1920 -
    // 200) / 2 = 860.
    EXPECT_EQ(Form->Left(), wa.Left + (wa.Width() - 200) / 2);
    EXPECT_EQ(Form->Top(), wa.Top + (wa.Height() - 100) / 2);
}

TEST_F(DialogTest, HintShowsAfterThePauseAndCanBeChangedByTheControl) {
    auto* p = new TPanel(Form);
    p->SetParent(Form);
    // The text before '|' is the short hint shown in the hint window; the text after it is the
    // long hint in Application->Hint().
    p->SetHint(QStringLiteral("short|long text"));
    p->SetShowHint(true);
    ShowAndActivate(Form);
    Application->SetHintPause(10);
    QString shown;
    Application->OnShowHint = TShowHintEvent::Callable([&](String& s, bool&, THintInfo&) { shown = s; });
    MouseMoveTo(p, QPoint(5, 5));
    EXPECT_EQ(Application->Hint(), QStringLiteral("long text"));
    // The hint pause is 10 ms and the pump waits 60, so the hint has been shown by now.
    PumpEvents(60);
    EXPECT_EQ(shown, QStringLiteral("short"));
    ASSERT_TRUE(Application->HintWindow());
    // Application outlives the test, so the hint and its handler are cleared here.
    Application->CancelHint();
    Application->OnShowHint = nullptr;
}

} // namespace

namespace {

using FormMoreTest = FormFixture;

TEST_F(FormMoreTest, MainMenuShortCutsRunFromAnyControlAndTheBarTakesNoClientSpace) {
    auto* e = AddEdit(QStringLiteral("A"), 10);
    auto* mm = new TMainMenu(Form);
    auto* file = new TMenuItem(mm);
    file->SetCaption(QStringLiteral("&Файл"));
    auto* save = new TMenuItem(mm);
    save->SetCaption(QStringLiteral("&Сохранить"));
    // Ctrl+S is bound to the item that sits inside the File item.
    save->SetShortCut(ShortCut('S', {ssCtrl}));
    int saves = 0;
    save->OnClick = TNotifyEvent::Callable([&](TObject*) { ++saves; });
    file->Add(save);
    mm->Items()->Add(file);
    int clientBefore = Form->ClientHeight();
    Form->SetMenu(mm);
    ShowAndActivate(Form);
    // The menu bar reduces the client height, and the edit stays 10 pixels below the client
    // origin, so the bar covers none of the client area.
    EXPECT_LT(Form->ClientHeight(), clientBefore);
    EXPECT_EQ(e->ClientToScreen({0, 0}).Y - Form->ClientToScreen({0, 0}).Y, 10);
    // The key is sent to the edit, but the menu shortcut takes it: the item runs once and the edit
    // stays empty.
    SendKey(e, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(e->Text(), QString()); // the key went to the menu, not into the edit
}

TEST_F(FormMoreTest, MouseDownElsewhereSendsCancelModeToTheActiveControl) {
    struct TProbeEdit : TEdit {
        using TEdit::TEdit;
        TControl* CancelledBy = nullptr;
        // Records who sent CM_CANCELMODE and then passes the message on, so the edit's normal
        // handling still runs.
        void Dispatch(TMessage& m) override {
            if (m.Msg == CM_CANCELMODE) CancelledBy = TCMCancelMode(m).Sender();
            TEdit::Dispatch(m);
        }
    };
    auto* e = new TProbeEdit(Form);
    e->SetParent(Form);
    auto* p = new TPanel(Form);
    p->SetParent(Form);
    p->SetBounds(10, 100, 100, 50);
    ShowAndActivate(Form);
    EXPECT_EQ(Form->ActiveControl(), e);
    // A click on the panel sends cancel mode to the active edit, naming the panel as its sender.
    Click(p, QPoint(5, 5));
    EXPECT_EQ(e->CancelledBy, p);
}

TEST_F(FormMoreTest, DropDownFormShowsWithoutTakingTheFocus) {
    auto* e = AddEdit(QStringLiteral("A"), 10);
    ShowAndActivate(Form);
    ASSERT_TRUE(e->Focused());
    Log.clear();
    auto* dd = new TForm(nullptr);
    dd->SetDropDown(true);
    dd->SetBorderStyle(bsNone);
    dd->SetBounds(500, 300, 150, 100);
    // Shown away from the first form; the edit keeps the focus and no exit is logged.
    dd->Show();
    PumpEvents(30);
    EXPECT_TRUE(dd->Widget()->isVisible());
    EXPECT_EQ(dd->Left(), 500);
    EXPECT_TRUE(e->Focused());
    EXPECT_TRUE(Log.empty());
    dd->Free();
}

// The loop ends terminated, and a terminated application ends every later modal loop at once: it
// runs in a child process of its own, so the tests after it in this program are not affected.
TEST_F(FormMoreTest, RunEndsWhenTheMainFormCloses) {
    // The threadsafe style runs the body in a child process. The timer closes the main form while
    // Run is looping, and the exit code reports whether the application ended terminated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application->SetMainForm(Form);
            QTimer::singleShot(50, [this] { Form->Close(); });
            Application->Run();
            std::exit(Application->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

using AcceleratorTest = FormFixture;

TEST_F(AcceleratorTest, AltLetterFocusesTheLabelsControlAndPressesButtons) {
    auto* a = AddEdit(QStringLiteral("A"), 10);
    auto* b = AddEdit(QStringLiteral("B"), 40);
    auto* l = new TLabel(Form);
    l->SetParent(Form);
    // The '&' marks the letter after it as the label's accelerator; Alt with that letter focuses
    // the label's FocusControl, b.
    l->SetCaption(QStringLiteral("&Второе поле"));
    l->SetFocusControl(b);
    auto* btn = new TButton(Form);
    btn->SetParent(Form);
    btn->SetTop(80);
    btn->SetCaption(QStringLiteral("&Go"));
    int pressed = 0;
    btn->OnClick = TNotifyEvent::Callable([&](TObject*) { ++pressed; });
    ShowAndActivate(Form);
    ASSERT_TRUE(a->Focused());
    // Sent with key 0, only the text carries the letter. b gets the focus and no character is
    // typed into it.
    SendKey(a, 0, Qt::AltModifier, QStringLiteral("в"));
    PumpEvents(10);
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(b->Text(), QString());
    // Alt+G presses the button whose caption marks 'G'.
    SendKey(b, Qt::Key_G, Qt::AltModifier, QStringLiteral("g"));
    EXPECT_EQ(pressed, 1);
}

} // namespace

namespace {

using ScrollBoxTest = FormFixture;

TEST_F(ScrollBoxTest, AutoScrollShowsBarsForChildrenBeyondTheClientAreaAndScrollsThem) {
    auto* box = new TScrollBox(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 100);
    box->SetAutoScroll(true);
    auto* far = new TEdit(Form);
    far->SetParent(box);
    far->SetBounds(10, 300, 100, 21);
    ShowAndActivate(Form);
    // Only the vertical bar appears: far reaches 300 + 21 = 321 downward but only 110 across,
    // which fits in the 200-wide box.
    EXPECT_TRUE(GetWindowLong(box->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLong(box->Handle(), GWL_STYLE) & WS_HSCROLL);
    // The range is far's bottom edge, 300 + 21 = 321.
    EXPECT_EQ(box->VertScrollBar()->Range(), 321);
    box->VertScrollBar()->SetPosition(100);
    // Scrolling by 100 moves the child up by 100: 300 - 100 = 200.
    EXPECT_EQ(far->Top(), 200);
    EXPECT_EQ(GetScrollPos(box->Handle(), SB_VERT), 100);
    // Moves far until it lies entirely within the client area.
    box->ScrollInView(far);
    EXPECT_GE(far->Top(), 0);
    EXPECT_LE(far->Top() + far->Height(), box->ClientHeight());
    // A scroll message from the bar moves the contents by a line.
    int before = far->Top();
    // A line-up moves the contents down by the bar's Increment.
    box->Perform(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(far->Top(), before + box->VertScrollBar()->Increment());
}

} // namespace
