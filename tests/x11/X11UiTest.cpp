// The window layer under real X input: what the keyboard and the pointer become as messages.

#include "XInput.h"
#include "XInputServer.h"

#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/DropDownFormEh.h"
#include "lib/tools/PlatformEhSys.h"
#include "lib/tools/PropFilerEh.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QTimer>
#include <QWidget>

using namespace xinput;

namespace {

// Records the key and character messages it gets.
class TKeyProbe : public TCustomControl {
    KVT_CLASS(TKeyProbe, TCustomControl)
public:
    explicit TKeyProbe(TComponent* o) : TCustomControl(o) { FTabStop = true; }
    std::vector<std::pair<UINT, WPARAM>> Got;
    void Dispatch(TMessage& M) override {
        if (M.Msg == WM_GETDLGCODE) {
            M.Result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
            return;
        }
        if (M.Msg == WM_KEYDOWN || M.Msg == WM_CHAR || M.Msg == WM_SYSCHAR) Got.push_back({M.Msg, M.WParam});
        TCustomControl::Dispatch(M);
    }
};

class X11Ui : public XInputTest {
protected:
    TKeyProbe* Probe = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(300, 200);
        Probe = Create<TKeyProbe>(Form);
        Probe->SetParent(Form);
        Probe->SetBounds(10, 10, 200, 100);
        Probe->SetFocus();
        Settle();
        ASSERT_TRUE(Probe->Focused());
    }
    std::vector<WPARAM> Chars() {
        std::vector<WPARAM> c;
        for (auto& [m, w] : Probe->Got)
            if (m == WM_CHAR) c.push_back(w);
        return c;
    }
};

} // namespace

// A panel deleted while the control the user clicked into inside it has the focus, beside another
// control of the panel and nothing else to take the focus: none of them is named by the form or
// the screen after, the focus goes on by the next click and Tab, and the form is freed cleanly
// afterwards.
TEST_F(X11Ui, DeletedPanelHoldingTheFocusLeavesTheFormWhole) {
    auto* panel = Create<TPanel>(Form);
    panel->SetParent(Form);
    panel->SetBounds(10, 120, 200, 60);
    auto* inner = Create<TEdit>(panel);
    inner->SetParent(panel);
    inner->SetBounds(5, 5, 100, 21);
    // A second control of the panel, which destroying the windows hands the focus on to.
    auto* beside = Create<TEdit>(panel);
    beside->SetParent(panel);
    beside->SetBounds(5, 30, 100, 21);
    Settle();
    Click(inner, {10, 10});
    ASSERT_TRUE(WaitUntil([&] { return inner->Focused(); }));
    ASSERT_EQ(Screen->ActiveControl(), inner);
    // Nothing outside the panel to take the focus as its windows go.
    Probe->SetVisible(false);
    delete panel;
    Settle();
    Probe->SetVisible(true);
    for (TWinControl* named : {Screen->ActiveControl(), Form->ActiveControl(), Form->FocusedControl()})
        for (TWinControl* gone : {static_cast<TWinControl*>(panel), static_cast<TWinControl*>(inner),
                                  static_cast<TWinControl*>(beside)})
            EXPECT_NE(named, gone);
    auto* outside = Create<TEdit>(Form);
    outside->SetParent(Form);
    outside->SetBounds(220, 120, 70, 21);
    Settle();
    Click(outside, {10, 10});
    ASSERT_TRUE(WaitUntil([&] { return outside->Focused(); }));
    Key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return Probe->Focused(); }));
    EXPECT_EQ(Screen->ActiveControl(), Probe);
    Form->Free();
    Form = nullptr;
}

// The characters the platform sends for keys and chords.
TEST_F(X11Ui, KeysBecomeThePlatformsCharacters) {
    const struct {
        const char* Chord;
        std::vector<WPARAM> Chars;
    } cases[] = {
        {"Return", {13}},   {"ctrl+Return", {10}}, {"KP_Enter", {13}},   {"Escape", {27}},
        {"BackSpace", {8}}, {"Tab", {9}},          {"ctrl+space", {32}}, {"a", {'a'}},
        {"shift+a", {'A'}}, {"ctrl+a", {1}},       {"Left", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chord);
        Probe->Got.clear();
        Key(c.Chord);
        EXPECT_EQ(Chars(), c.Chars);
    }
}

// An exception raised while a key or a click is handled fails the test at once (no message box
// waits for a user), with the exception's message.
TEST_F(X11Ui, ExceptionsInInputHandlingFailTheTest) {
    Probe->OnKeyDown =
        TKeyEvent::Callable([](TObject*, Word&, TShiftState) { throw Exception("key failed"); });
    Probe->OnMouseDown = TMouseEvent::Callable(
        [](TObject*, TMouseButton, TShiftState, int, int) { throw Exception("press failed"); });
    const struct {
        const char* Name;
        std::function<void()> Input;
        const char* Message;
    } cases[] = {
        {"key", [] { Key("a"); }, "key failed"},
        {"click",
         [this] {
             Click(Probe, {20, 20});
         },
         "press failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            c.Input();
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.GetTestPartResult(0).failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(c.Message), std::string::npos)
            << failures.GetTestPartResult(0).message();
    }
    EXPECT_EQ(Screen->ActiveCustomForm(), Form) << "no message box opened";
}

// A pop-up or a box that the input meant for it never reaches is closed after a while and fails
// the test, instead of holding the test in its own loop for ever.
TEST_F(X11Ui, WatchdogClosesAPopUpOrBoxNoInputReaches) {
    const struct {
        const char* Name;
        std::function<void()> Open;
    } cases[] = {
        {"pop-up menu",
         [this] {
             QMenu menu(Form->Widget());
             menu.addAction(QStringLiteral("One"));
             menu.exec(Form->Widget()->mapToGlobal(QPoint(20, 20)));
         }},
        // Yes and No: a box with no escape button, which takes no close.
        {"question box",
         [] { Application->MessageBox(QStringLiteral("Delete?"), QStringLiteral("Question"), MB_YESNO); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ModalWatchdog watchdog(ModalWatchdog::PopUpsAndBoxes, std::chrono::milliseconds(300));
            c.Open();
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("stayed open"), std::string::npos)
            << failures.GetTestPartResult(0).message();
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
}

namespace {
bool HintShown() {
    THintWindow* h = Application->HintWindow();
    return h && h->HandleAllocated() && IsWindowVisible(h->Handle());
}
} // namespace

// A control's tool tip comes after the pause, stays while the pointer moves inside the control,
// also when the tip lies under the pointer, and goes when the pointer leaves.
TEST_F(X11Ui, ToolTipIsSteadyInsideTheControl) {
    Application->SetHintPause(50);
    Application->SetHintHidePause(60000);
    Probe->SetHint(QStringLiteral("A tool tip long enough to lie under the pointer"));
    Probe->SetShowHint(true);
    MoveTo(Probe, {20, 20});
    ASSERT_TRUE(WaitUntil([] { return HintShown(); }));
    const TRect tip = Application->HintWindow()->BoundsRect();
    // Small moves, then onto the tip itself (it covers the control below the pointer).
    for (QPoint p : {QPoint(21, 20), QPoint(22, 21), QPoint(24, 22), QPoint(25, 23)}) {
        MoveTo(Probe, p);
        EXPECT_TRUE(HintShown()) << p.x() << "," << p.y();
    }
    const TPoint onTip = Probe->ScreenToClient({tip.Left + 10, tip.Top + 5});
    ASSERT_LT(onTip.Y, Probe->Height());
    MoveTo(Probe, {onTip.X, onTip.Y});
    EXPECT_TRUE(HintShown()) << "the tip takes no mouse";
    MoveTo(Form, {250, 180});
    EXPECT_TRUE(WaitUntil([] { return !HintShown(); })) << "outside the control the tip goes";
}

// A tool tip left on the main form goes when a dialog opens over it.
TEST_F(X11Ui, ToolTipGoesWhenADialogOpens) {
    Application->SetHintPause(50);
    Application->SetHintHidePause(60000);
    Probe->SetHint(QStringLiteral("Tip"));
    Probe->SetShowHint(true);
    MoveTo(Probe, {20, 20});
    ASSERT_TRUE(WaitUntil([] { return HintShown(); }));
    auto* dialog = new TForm(nullptr);
    dialog->SetBounds(60, 60, 200, 120);
    bool hiddenInDialog = false;
    dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
        QTimer::singleShot(0, [&] {
            WaitUntil([&] { return dialog->Active(); }, std::chrono::milliseconds(3000));
            Settle();
            hiddenInDialog = !HintShown();
            dialog->SetModalResult(mrCancel);
        });
    });
    dialog->ShowModal();
    delete dialog;
    EXPECT_TRUE(hiddenInDialog);
}

// A press on an item, on its box too, selects it; the toggle comes with the release and is
// reported with the item selected; every click on an item is a click of the list, also on the
// item already selected.
TEST_F(X11Ui, CheckListClicksSelectAndNotify) {
    auto* lb = Create<TCheckListBox>(Form);
    lb->SetParent(Form);
    lb->SetBounds(10, 120, 200, 70);
    for (const char* t : {"one", "two", "three"})
        lb->Items()->Add(QString::fromLatin1(t));
    lb->SetItemIndex(0);
    int clicks = 0;
    std::vector<int> toggledAt; // the list's item index as each toggle is reported
    lb->OnClick = TNotifyEvent::Callable([&](TObject*) { ++clicks; });
    lb->OnClickCheck = TNotifyEvent::Callable([&](TObject*) { toggledAt.push_back(lb->ItemIndex()); });
    Settle();
    auto at = [&](int row, bool box) { return ListItemPoint(lb, row, box); };
    // The press selects, on the box as on the text; the release toggles.
    for (auto [row, box] : {std::pair{1, true}, std::pair{0, false}}) {
        SCOPED_TRACE(box ? "box" : "text");
        MoveTo(lb, at(row, box));
        Press();
        EXPECT_EQ(lb->ItemIndex(), row) << "while the button is down";
        EXPECT_FALSE(lb->Checked(row));
        Release();
        EXPECT_EQ(lb->Checked(row), box);
    }
    lb->SetChecked(1, false);
    clicks = 0;
    toggledAt.clear();
    Click(lb, at(2, true));
    EXPECT_TRUE(lb->Checked(2));
    EXPECT_EQ(lb->ItemIndex(), 2);
    EXPECT_EQ(toggledAt, std::vector<int>{2});
    EXPECT_EQ(clicks, 1);
    Click(lb, at(2, false));
    EXPECT_EQ(clicks, 2) << "a click on the selected item";
    Click(lb, at(1, false));
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_EQ(clicks, 3);
}

// A button whose action's handler puts another action on it (a connect button that becomes a
// disconnect button): the link the click went through goes with the old action and is not used
// afterwards; each click runs the action the button has.
TEST_F(X11Ui, ClickedButtonsActionHandsTheButtonToAnotherAction) {
    auto* connect = Create<TAction>(Form);
    auto* disconnect = Create<TAction>(Form);
    connect->SetCaption(QStringLiteral("Connect"));
    disconnect->SetCaption(QStringLiteral("Disconnect"));
    auto* b = Create<TButton>(Form);
    b->SetParent(Form);
    b->SetBounds(10, 120, 120, 30);
    std::vector<std::string> ran;
    connect->OnExecute = TNotifyEvent::Callable([&](TObject*) {
        ran.push_back("connect");
        b->SetAction(disconnect);
    });
    disconnect->OnExecute = TNotifyEvent::Callable([&](TObject*) {
        ran.push_back("disconnect");
        b->SetAction(connect);
    });
    b->SetAction(connect);
    Settle();
    Click(b, QPoint(20, 15));
    EXPECT_EQ(b->Caption(), QStringLiteral("Disconnect"));
    Click(b, QPoint(20, 15));
    EXPECT_EQ(b->Caption(), QStringLiteral("Connect"));
    EXPECT_EQ(ran, (std::vector<std::string>{"connect", "disconnect"}));
}

namespace {
using X11UiModalWm = UnderWindowManager<X11Ui>;
} // namespace

// A modal dialog belongs to the form it was opened from and stays above it with the keyboard,
// also when the user clicks that form; a message box from the dialog belongs to the dialog, lies
// above both and takes the keys.
TEST_P(X11UiModalWm, ModalDialogAndItsMessageBoxStayOnTop) {
    ModalWatchdog watchdog;
    Application->SetMainForm(Form);
    auto* dialog = new TForm(nullptr);
    dialog->SetBounds(120, 100, 200, 120);
    auto* inDialog = new TKeyProbe(dialog);
    inDialog->SetParent(dialog);
    inDialog->SetBounds(10, 10, 100, 50);
    QWidget *dialogOwner = nullptr, *boxOwner = nullptr;
    QPoint placedAt;
    bool dialogAboveAfterClick = false, boxAboveDialog = false, dialogAboveMainInBox = false;
    std::vector<WPARAM> dialogChars;
    int answer = 0;
    dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
        QTimer::singleShot(0, [&] {
            WaitUntil([&] { return dialog->Active(); }, std::chrono::milliseconds(3000));
            dialogOwner = OwnerWindow(dialog->Widget());
            placedAt = dialog->Widget()->pos();
            Click(Form, {10, 10}); // the main form, outside the dialog
            Settle();
            dialogAboveAfterClick = StackedAbove(dialog->Widget(), Form->Widget());
            Key("a");
            for (auto& [m, w] : inDialog->Got)
                if (m == WM_CHAR) dialogChars.push_back(w);
            QTimer::singleShot(0, [&] {
                QWidget* box = nullptr;
                WaitUntil([&] {
                    box = QApplication::activeModalWidget();
                    return box && box != dialog->Widget() && box->isVisible();
                });
                if (!box) return;
                WaitUntil([&] { return QApplication::activeWindow() == box; },
                          std::chrono::milliseconds(3000));
                Settle();
                boxOwner = OwnerWindow(box);
                boxAboveDialog = StackedAbove(box, dialog->Widget());
                dialogAboveMainInBox = StackedAbove(dialog->Widget(), Form->Widget());
                Key("Return");
            });
            answer = Application->MessageBox(QStringLiteral("Text"), QStringLiteral("Box"), MB_OKCANCEL);
            dialog->SetModalResult(mrCancel);
        });
    });
    dialog->ShowModal();
    QWidget* const dialogWidget = dialog->Widget();
    delete dialog;
    Application->SetMainForm(nullptr);
    EXPECT_EQ(dialogOwner, Form->Widget());
    EXPECT_EQ(placedAt, QPoint(120, 100));
    EXPECT_TRUE(dialogAboveAfterClick);
    EXPECT_EQ(dialogChars, std::vector<WPARAM>{WPARAM('a')}) << "the key after the click on the main form";
    EXPECT_TRUE(Probe->Got.empty()) << "the main form took keys while the dialog was open";
    EXPECT_TRUE(boxAboveDialog);
    EXPECT_TRUE(dialogAboveMainInBox);
    EXPECT_EQ(boxOwner, dialogWidget);
    EXPECT_EQ(answer, IDOK) << "Enter answers the box";
}

INSTANTIATE_TEST_SUITE_P(, X11UiModalWm, ::testing::Values("", "openbox"), WindowManagerName);

// A modal dialog closed from the keyboard gives the activation back to the form it was opened
// from: its focused control shows the focus again and takes the next keys.
TEST_F(X11Ui, ClosedDialogGivesTheActivationBack) {
    Application->SetMainForm(Form);
    auto* dialog = new TForm(nullptr);
    dialog->SetBounds(120, 100, 200, 120);
    auto* cancel = new TButton(dialog);
    cancel->SetParent(dialog);
    cancel->SetBounds(10, 60, 80, 25);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    bool dialogActive = false;
    dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
        QTimer::singleShot(0, [&] {
            dialogActive = WaitUntil([&] { return dialog->Active(); }, std::chrono::milliseconds(3000));
            Settle();
            Key("Escape");
            if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrAbort);
        });
    });
    const TModalResult result = dialog->ShowModal();
    delete dialog;
    Application->SetMainForm(nullptr);
    EXPECT_TRUE(dialogActive);
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(
        WaitUntil([&] { return Form->Active() && Probe->Focused(); }, std::chrono::milliseconds(3000)));
    Probe->Got.clear();
    Key("a");
    EXPECT_EQ(Chars(), std::vector<WPARAM>{WPARAM('a')});
}

// A drop-down list with more rows than it shows keeps its size grip reachable beside its
// scroll bar: a drag on the grip resizes the list.
TEST_F(X11Ui, SizeGripOfAScrolledListResizes) {
    auto* list = new TPopupListboxEh(Form);
    for (int i = 0; i < 30; ++i)
        list->Items()->Add(QStringLiteral("Item %1").arg(i));
    const TPoint at = Form->ClientToScreen({20, 20});
    list->SetBounds(at.X, at.Y, 160, 0);
    list->SetRowCount(6);
    list->SizeGrip()->SetVisible(true);
    list->Show();
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return list->Showing() && list->SizeGrip()->Showing(); }));
    TSizeGripEh* grip = list->SizeGrip();
    // The grip's lower right corner: the part of the triangle a user aims at.
    const TPoint corner = grip->ClientToScreen({grip->Width() - 3, grip->Height() - 3});
    const TPoint inList = list->ScreenToClient(corner);
    const int width = list->Width(), height = list->Height();
    Drag(list, {inList.X, inList.Y}, {inList.X + 40, inList.Y + 3 * list->ItemHeight()});
    EXPECT_GT(list->Width(), width + 30);
    EXPECT_GT(list->Height(), height + 2 * list->ItemHeight());
    EXPECT_TRUE(list->FSizeGripResized);
    list->Hide();
    delete list;
}

// Under a system locale without a language the tool runs in Russian: its file dialog writes
// sizes, file types and dates in Russian, not "KiB", "Folder" and English month names.
TEST_F(X11Ui, FileDialogListsFilesInRussian) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    // What the tool sets up under a C locale (its language module does it at start).
    const QLocale before;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    QTranslator qt;
    ASSERT_TRUE(qt.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&qt);

    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir.path());
    std::map<QString, QStringList> shown; // name: size, type, date
    QTimer::singleShot(0, [&] {
        QFileDialog* d = nullptr;
        WaitUntil([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); });
        if (!d) return;
        d->setViewMode(QFileDialog::Detail);
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto read = [&] {
            shown.clear();
            QAbstractItemModel* m = view ? view->model() : nullptr;
            const QModelIndex root = view ? view->rootIndex() : QModelIndex();
            for (int r = 0; m && r < m->rowCount(root); ++r) {
                QStringList cols;
                for (int c = 1; c <= 3; ++c)
                    cols << m->index(r, c, root).data().toString();
                shown[m->index(r, 0, root).data().toString()] = cols;
            }
            return shown.size() == 2 && !shown[QStringLiteral("a.txt")].value(2).isEmpty();
        };
        WaitUntil(read);
        Settle();
        WaitUntil([&] { return d->isActiveWindow(); }, std::chrono::milliseconds(2000));
        Key("Escape");
        if (d->isVisible()) d->reject();
    });
    const bool chosen = dialog.Execute();
    QCoreApplication::removeTranslator(&qt);
    QLocale::setDefault(before);
    EXPECT_FALSE(chosen);
    ASSERT_EQ(shown.size(), 2u);
    const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("a.txt"))).lastModified();
    EXPECT_EQ(shown[QStringLiteral("sub")].value(1), QStringLiteral("Папка"));
    EXPECT_EQ(shown[QStringLiteral("a.txt")].value(0), QStringLiteral("2,93 КБ"));
    EXPECT_TRUE(shown[QStringLiteral("a.txt")].value(1).startsWith(QStringLiteral("Файл")));
    EXPECT_EQ(shown[QStringLiteral("a.txt")].value(2), russian.toString(modified, QLocale::ShortFormat));
}

// An editor with a drop-down in a dialog with default and cancel buttons: while the list is
// open, Enter and Escape belong to it; with the list closed they press the dialog's buttons.
TEST_F(X11Ui, DialogKeysGoToAnOpenDropDownFirst) {
    struct Step {
        const char* Name;
        std::vector<const char*> Keys;
        TModalResult Result;
        String Text;
    };
    const Step steps[] = {
        {"Enter picks, then accepts", {"alt+Down", "Down", "Return", "Return"}, mrOk, QStringLiteral("two")},
        {"Escape closes the list, then cancels",
         {"alt+Down", "Escape", "Escape"},
         mrCancel,
         QStringLiteral("one")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        auto* dialog = new TForm(nullptr);
        dialog->SetBounds(60, 60, 300, 140);
        auto* combo = Create<TDBComboBoxEh>(dialog);
        combo->SetParent(dialog);
        combo->SetBounds(10, 10, 200, 24);
        for (const char* t : {"one", "two", "three"})
            combo->Items()->Add(QString::fromLatin1(t));
        combo->SetText(QStringLiteral("one"));
        auto* ok = new TButton(dialog);
        ok->SetParent(dialog);
        ok->SetBounds(10, 100, 80, 25);
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        auto* cancel = new TButton(dialog);
        cancel->SetParent(dialog);
        cancel->SetBounds(100, 100, 80, 25);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        std::vector<bool> openAfter; // whether the dialog was still open after each key but the last
        String textAtEnd;
        dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
            QTimer::singleShot(0, [&] {
                WaitUntil([&] { return dialog->Active() && combo->Focused(); },
                          std::chrono::milliseconds(3000));
                Settle();
                for (size_t i = 0; i < step.Keys.size(); ++i) {
                    if (i + 1 == step.Keys.size()) textAtEnd = combo->Text();
                    Key(step.Keys[i]);
                    if (i + 1 < step.Keys.size()) openAfter.push_back(dialog->ModalResult() == mrNone);
                }
                if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrAbort);
            });
        });
        const TModalResult result = dialog->ShowModal();
        delete dialog;
        EXPECT_EQ(result, step.Result);
        EXPECT_EQ(openAfter, std::vector<bool>(step.Keys.size() - 1, true));
        EXPECT_EQ(textAtEnd, step.Text);
    }
}

namespace {
class X11UiWm : public X11Ui {
protected:
    void SetUp() override {
        X11Ui::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UseWindowManager("openbox");
    }
};

// A double click on the window manager's title bar of Form (maximise or restore).
void DoubleClickTitleBar(TForm* Form) {
    const QWidget* w = Form->Widget();
    const QPoint title(w->geometry().center().x(), (w->frameGeometry().top() + w->geometry().top()) / 2);
    MoveToScreen(title);
    for (int i = 0; i < 2; ++i) {
        xserver::Button(1, true);
        xserver::Button(1, false);
    }
    Settle();
}
} // namespace

// A form the user maximised through the window manager is maximised for the program too: its
// stored placement holds the restored bounds, and taking that placement back, still maximised,
// keeps them exactly, so that restoring brings the form back where it was.
TEST_F(X11UiWm, FormMaximisedByTheUserKeepsItsRestoredPlacement) {
    auto* f = Create<TForm>(nullptr);
    f->SetBounds(100, 80, 400, 300);
    ShowAndActivate(f);
    Settle();
    const auto bounds = [&] { return std::vector<int>{f->Left(), f->Top(), f->Width(), f->Height()}; };
    const std::vector<int> normal = bounds();
    const auto placement = [&] {
        TFormStoragePropertyInterceptor i(f);
        return std::vector<int>{i.Left(), i.Top(), i.Width(), i.Height()};
    };
    DoubleClickTitleBar(f);
    ASSERT_TRUE(WaitUntil([&] { return f->Widget()->isMaximized() && f->Width() > 400; }));
    Settle();
    EXPECT_EQ(f->WindowState(), wsMaximized);
    EXPECT_EQ(placement(), normal);

    // Stored and read back while the form stays maximised.
    for (int round = 0; round < 2; ++round) {
        const std::vector<int> stored = placement();
        TFormStoragePropertyInterceptor back(f);
        back.SetPixelsPerInch(Screen->PixelsPerInch());
        back.SetLeft(stored[0]);
        back.SetTop(stored[1]);
        back.SetWidth(stored[2]);
        back.SetHeight(stored[3]);
        back.SetWindowState(wsMaximized);
        back.Readed();
        ASSERT_TRUE(WaitUntil([&] { return f->Widget()->isMaximized() && f->Width() > 400; }));
        Settle();
        EXPECT_EQ(placement(), normal) << "round " << round;
    }

    DoubleClickTitleBar(f);
    EXPECT_TRUE(WaitUntil([&] { return !f->Widget()->isMaximized() && f->Width() == 400; }));
    // The window manager gives the frame its borders back in steps of its own after the size:
    // the form is where it was once the last of them has come.
    EXPECT_TRUE(WaitUntil([&] { return bounds() == normal; }));
    // And the form's place is where the X server shows its frame.
    const auto frameOnServer = [&] {
        int x = 0, y = 0;
        xserver::ScreenPosition(xserver::TopLevelOf(f->Widget()->winId()), x, y);
        return std::vector<int>{x, y};
    };
    EXPECT_TRUE(WaitUntil([&] { return frameOnServer() == std::vector<int>{normal[0], normal[1]}; }))
        << frameOnServer()[0] << ", " << frameOnServer()[1];
    Settle();
    EXPECT_EQ(f->WindowState(), wsNormal);
    EXPECT_EQ(bounds(), normal);
    f->Free();
}

// A drag on the grip in each corner resizes its host by the pointer's travel; a grip at a left or
// top corner moves the host so that the opposite edge stays; the host stops at the work area.
TEST_F(X11Ui, SizeGripDragsFromEachCorner) {
    const struct {
        TSizeGripPostion Pos;
        int DX, DY;
    } cases[] = {{sgpBottomRight, 50, 20},
                 {sgpBottomLeft, -30, 20},
                 {sgpTopLeft, -30, -20},
                 {sgpTopRight, 50, -20},
                 // Past the opposite edges: they stay, the host at its smallest.
                 {sgpTopLeft, 300, 250}};
    const TRect wa = Screen->WorkAreaRect();
    for (const bool atTheEdge : {false, true})
        for (const auto& c : cases) {
            if (atTheEdge && c.Pos != sgpBottomRight) continue;
            SCOPED_TRACE(::testing::Message()
                         << "corner " << int(c.Pos) << (atTheEdge ? " at the edge" : ""));
            auto* host = Create<TForm>(nullptr);
            host->SetBorderStyle(bsNone);
            host->SetBounds(atTheEdge ? wa.Right - 220 : 300, atTheEdge ? wa.Bottom - 160 : 300, 200, 150);
            auto* grip = new TSizeGripEh(host);
            grip->SetParent(host);
            grip->SetPosition(c.Pos);
            host->Show();
            ASSERT_TRUE(WaitUntil([&] { return grip->Showing(); }));
            Settle();
            const int l = host->Left(), t = host->Top(), r = l + host->Width(), b = t + host->Height();
            const int cw = host->ClientWidth(), ch = host->ClientHeight();
            const bool left = c.Pos == sgpBottomLeft || c.Pos == sgpTopLeft;
            const bool top = c.Pos == sgpTopLeft || c.Pos == sgpTopRight;
            // A point of the grip's triangle near its corner.
            const TPoint at =
                grip->ClientToScreen({left ? 2 : grip->Width() - 3, top ? 2 : grip->Height() - 3});
            MoveToScreen({at.X, at.Y});
            Press();
            for (int i = 1; i <= 5; ++i)
                MoveToScreen({at.X + c.DX * i / 5, at.Y + c.DY * i / 5});
            Release();
            Settle();
            if (atTheEdge) {
                EXPECT_EQ(host->Left() + host->Width(), wa.Right);
                EXPECT_EQ(host->Top() + host->Height(), wa.Bottom);
            } else if (c.DX >= 200) {
                EXPECT_EQ(host->Left() + host->Width(), r);
                EXPECT_EQ(host->Top() + host->Height(), b);
                EXPECT_LE(host->Width(), 1);
            } else {
                EXPECT_EQ(host->ClientWidth(), cw + (left ? -c.DX : c.DX));
                EXPECT_EQ(host->ClientHeight(), ch + (top ? -c.DY : c.DY));
                EXPECT_EQ(left ? host->Left() + host->Width() : host->Left(), left ? r : l);
                EXPECT_EQ(top ? host->Top() + host->Height() : host->Top(), top ? b : t);
            }
            host->Free();
        }
}

// A drop-down form opens above an anchor near the bottom of the work area and under one near the
// top, its grips and sizing bar on the side away from the anchor each time; the bar dragged by
// the pointer moves the far edge by as much as the pointer moved, and the close button ends the
// run as not accepted.
TEST_F(X11Ui, DropDownFormTurnsItsGripsAwayFromTheAnchor) {
    const TRect wa = Screen->WorkAreaRect();
    auto* owner = Create<TForm>(nullptr);
    owner->SetBorderStyle(bsNone);
    owner->SetBounds(100, wa.Bottom - 60, 300, 50);
    auto* anchor = new TEdit(owner);
    anchor->SetParent(owner);
    anchor->SetBounds(10, 10, 100, 21);
    ShowAndActivate(owner);
    auto* form = Create<TCustomDropDownFormEh>(nullptr);
    form->SetBounds(0, 0, 200, 120);
    std::vector<bool> accepts;
    const auto callback = TDropDownFormCallbackProcEh::Callable(
        [&](TCustomForm*, bool Accept, TDynVarsEh*, TDropDownFormSysParams*) { accepts.push_back(Accept); });
    // Moves the pointer from a point of the bar by DY on the screen, the button held.
    const auto dragBar = [&](int Y, int DY) {
        const TPoint at = form->SizingBar()->ClientToScreen(TPoint(60, Y));
        MoveToScreen({at.X, at.Y});
        Press();
        for (int i = 1; i <= 6; ++i)
            MoveToScreen({at.X, at.Y + DY * i / 6});
        Release();
        Settle();
    };

    form->ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, callback);
    Settle();
    TPoint a = anchor->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(form->DropLayout(), dlAboveControlEh);
    EXPECT_EQ(form->Top() + form->Height(), a.Y);
    EXPECT_EQ(form->SizeGrip()->Position(), sgpTopRight);
    EXPECT_EQ(form->SizeGrip2()->Position(), sgpTopLeft);
    EXPECT_EQ(form->SizingBar()->Align(), alTop);
    dragBar(3, -30);
    EXPECT_EQ(form->Height(), 150);
    EXPECT_EQ(form->Top() + form->Height(), a.Y) << "the edge at the anchor stays";
    Click(form->CloseButton(), QPoint(8, 8));
    EXPECT_TRUE(WaitUntil([&] { return !form->Visible(); }));
    EXPECT_EQ(accepts, std::vector<bool>{false});

    // Opened again, and while it shows, opened under the anchor moved near the top, centred: the
    // first run ends as not accepted, and a form 5 pixels wider than the anchor moves 2 pixels
    // left.
    form->ExecuteNomodal(anchor, anchor, daLeft, nullptr, nullptr, callback);
    Settle();
    owner->SetBounds(100, wa.Top + 100, 300, 50);
    Settle();
    form->SetBounds(0, 0, 105, 100);
    form->ExecuteNomodal(anchor, anchor, daCenter, nullptr, nullptr, callback);
    Settle();
    EXPECT_EQ(accepts, (std::vector<bool>{false, false}));
    a = anchor->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(form->DropLayout(), dlUnderControlEh);
    EXPECT_EQ(form->Left(), a.X - 2);
    EXPECT_EQ(form->Top(), a.Y + anchor->Height() + 1);
    EXPECT_EQ(form->SizeGrip()->Position(), sgpBottomRight);
    EXPECT_EQ(form->SizeGrip2()->Position(), sgpBottomLeft);
    EXPECT_EQ(form->SizingBar()->Align(), alBottom);
    const int top = form->Top();
    dragBar(form->SizingBar()->Height() - 3, 30);
    EXPECT_EQ(form->Height(), 130);
    EXPECT_EQ(form->Top(), top);
    form->Close();
    EXPECT_EQ(accepts, (std::vector<bool>{false, false, false}));
}

namespace {
// Paints bands ten pixels high, black and white, shifted up by Offset: what a scrolled list of
// rows shows.
class TBandProbe : public TCustomControl {
    KVT_CLASS(TBandProbe, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    int Offset = 0;
    void Paint() override {
        for (int y = 0; y < Height(); ++y) {
            Canvas()->Brush()->SetColor(((y + Offset) / 10) % 2 ? clBlack : clWhite);
            Canvas()->FillRect(TRect(0, y, Width(), y + 1));
        }
    }
};
} // namespace

// The cursor position the library reads is where the real pointer is; a window scrolled by the
// library's wrapper, with only the uncovered strip asked for again as a caller does, shows its
// content moved on the screen.
TEST_F(X11Ui, LibraryPointerAndScrollWrappersOnTheScreen) {
    for (const QPoint at : {QPoint(123, 77), QPoint(250, 160)}) {
        MoveToScreen(at);
        TPoint p(-1, -1);
        CursorScreenPos(p);
        EXPECT_EQ(p, TPoint(at.x(), at.y()));
    }

    auto* bands = Create<TBandProbe>(Form);
    bands->SetParent(Form);
    bands->SetBounds(220, 10, 40, 100);
    Settle();
    const TPoint origin = bands->ClientToScreen(TPoint(0, 0));
    auto shown = [&] {
        const QImage img = ScreenImage(QRect(origin.X, origin.Y, 40, 100));
        std::string s;
        for (int y = 0; !img.isNull() && y < 100; y += 5)
            s += qGray(img.pixel(20, y)) < 128 ? '#' : '.';
        return s;
    };
    auto expected = [&] {
        std::string s;
        for (int y = 0; y < 100; y += 5)
            s += ((y + bands->Offset) / 10) % 2 ? '#' : '.';
        return s;
    };
    ASSERT_TRUE(WaitUntil([&] { return shown() == expected(); })) << shown();
    bands->Offset = 10;
    EXPECT_TRUE(SysScrollWindowEx(bands->Handle(), 0, -10, nullptr, nullptr, nullptr, 0));
    const TRect strip(0, 90, 40, 100);
    SysInvalidateRect(bands->Handle(), &strip, false);
    EXPECT_TRUE(WaitUntil([&] { return shown() == expected(); })) << shown() << " for " << expected();
}
