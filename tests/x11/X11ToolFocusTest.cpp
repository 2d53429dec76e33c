// The tool's gas page under real X input with real message boxes: the question a field asks when
// it is left keeps the focus where the key that left it was going, and the colour of a flagged
// field is decided each time it is left.

#include "X11ToolFixture.h"

#include "platform/serial/SerialTransport.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/WinApi.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimTransport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <memory>

using namespace xinput;

namespace {

// Share of the screen's pixels under a control that are red, as the X server shows them.
double RedShare(TControl* Control) {
    const TPoint at = Control->ClientToScreen({0, 0});
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.X, at.Y, Control->Width(), Control->Height())
                             .toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            red += c.red() > 150 && c.red() - c.green() > 70 && c.red() - c.blue() > 70;
        }
    return image.isNull() ? 0 : double(red) / (image.width() * image.height());
}

class X11ToolFocus : public X11ToolWindowsTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetMessageBoxHook(nullptr); // the boxes are real
        Sim = std::make_unique<devsim::DeviceSimulator>();
        SetSerialTransportFactory(devsim::DevSimTransportFactory(*Sim, 38400, [this] { return Ticks; }));
        OpenToolWindows();
        if (HasFatalFailure()) return;
        // The device answers at once; the tool's waits pass without taking time.
        Main->TickCount = [this] { return Ticks; };
        Main->SleepMs = [this](uint32_t ms) { Ticks += ms; };
        // The boxes belong to the main window, as in the program.
        Application->SetMainForm(Main);
        ShowAndActivate(Main);
        Main->MainPageControl->SetActivePageIndex(baGasAnalyser);
        Settle();
    }

    void TearDown() override {
        Application->SetMainForm(nullptr);
        X11ToolWindowsTest::TearDown();
        SetMessageBoxHook(nullptr);
        SetSerialTransportFactory({});
    }

    static TWinControl* Focused() { return FindControlOfWidget(QApplication::focusWidget()); }

    // Replaces the focused field's text with Text, typed.
    static void Retype(const QString& Text) {
        Key("End");
        Key("shift+Home");
        Type(Text);
    }

    // Corrects the focused, flagged Edit to Text and leaves it with Tab: it turns white, on the
    // screen too.
    static void CorrectAndLeave(TLabeledEdit* Edit, const QString& Text) {
        Retype(Text);
        Key("Tab");
        EXPECT_EQ(Edit->Text().toStdString(), Text.toStdString());
        EXPECT_NE(Focused(), Edit);
        EXPECT_EQ(Edit->Color(), clWindow);
        EXPECT_TRUE(WaitUntil([&] { return RedShare(Edit) < 0.05; })) << RedShare(Edit);
    }

    // Runs Step; a message box it opens is answered with the real key Answer from inside the
    // box's own loop. With GiveBack the main window takes the keyboard again as soon as the box
    // has gone, still inside that loop, as a window manager does. Answers the box's text (empty
    // when none opened).
    String AnswerBox(const std::function<void()>& Step, const std::string& Answer, bool GiveBack = false) {
        return AnswerBox(Step, [Answer](QMessageBox*) { Key(Answer); }, GiveBack);
    }
    // The same, the box answered by Answer (a key or a click). A box that does not take the
    // keyboard, or is still there a while after the answer, fails the test and is closed, so that
    // the test goes on.
    String AnswerBox(const std::function<void()>& Step, const std::function<void(QMessageBox*)>& Answer,
                     bool GiveBack = false) {
        String text;
        bool answered = false;
        QTimer watch;
        watch.setInterval(20);
        QElapsedTimer waiting;
        QObject::connect(&watch, &QTimer::timeout, Guarded([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            if (!waiting.isValid()) waiting.start();
            if (!answered && QApplication::activeWindow() == box) {
                answered = true;
                waiting.start();
                text = box->text();
                if (GiveBack)
                    QObject::connect(box, &QDialog::finished, Guarded([this] { ShowAndActivate(Main); }));
                Answer(box);
                return;
            }
            if (waiting.elapsed() < 5000) return;
            ADD_FAILURE() << (answered ? "the box stayed after its answer" : "the box did not take the keyboard");
            watch.stop();
            box->reject();
        }));
        watch.start();
        Step();
        // A window manager may hand the input on a little later (a click that focuses its window).
        WaitUntil([&] { return answered && !QApplication::activeModalWidget(); });
        Settle();
        return text;
    }

    std::unique_ptr<devsim::DeviceSimulator> Sim;
    uint32_t Ticks = 0;
};

} // namespace

// «1» in the negative result's time asks whether to go on; answered «Да» with Enter or with
// Space, the focus is on the next field of the Tab order, and what is typed next goes there.
TEST_F(X11ToolFocus, QuestionOnLeavingKeepsTheTabsTarget) {
    TLabeledEdit* low = Main->DevLowResViewLabeledEdit;
    TLabeledEdit* high = Main->DevHightResViewLabeledEdit;
    for (const char* answer : {"Return", "space"}) {
        SCOPED_TRACE(answer);
        high->SetText(QStringLiteral("10"));
        Click(low, {8, low->Height() / 2});
        Retype(QStringLiteral("1"));
        const String box = AnswerBox([] { Key("Tab"); }, answer);
        EXPECT_TRUE(box.startsWith(QStringLiteral("Рекомендуемое изготовителем"))) << box.toStdString();
        EXPECT_EQ(Focused(), high) << (Focused() ? Focused()->Name().toStdString() : "none");
        Type(QStringLiteral("7"));
        EXPECT_EQ(high->Text().toStdString(), "7") << "the Tab selects the next field's text";
        EXPECT_EQ(Main->DevPressLevelLabeledEdit->Text().contains(QLatin1Char('7')), false);
    }
}

// «1» in the negative result's time, then a click into the pulse length: the question is
// answered «Да» with the keyboard or with the mouse, and the clicked field has the keyboard:
// what is typed next goes there.
TEST_F(X11ToolFocus, QuestionOnAClickKeepsTheClickedField) {
    TLabeledEdit* low = Main->DevLowResViewLabeledEdit;
    TLabeledEdit* pulse = Main->DevPulseLabeledEdit;
    // The box comes up while the button of the click is still down: the user lets it go first.
    const auto byKey = [](QMessageBox*) {
        Release();
        Key("Return");
    };
    const auto byClick = [](QMessageBox* box) {
        Release();
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole) yes = b;
        ASSERT_TRUE(yes);
        MoveToScreen(yes->mapToGlobal(yes->rect().center()));
        Press();
        Release();
    };
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "answered with the mouse" : "answered with Enter");
        pulse->SetText(String());
        Click(low, {8, low->Height() / 2});
        Retype(QStringLiteral("1"));
        const String box = AnswerBox([&] { Click(pulse, {8, pulse->Height() / 2}); },
                                     click ? std::function<void(QMessageBox*)>(byClick)
                                           : std::function<void(QMessageBox*)>(byKey));
        EXPECT_TRUE(box.startsWith(QStringLiteral("Рекомендуемое изготовителем"))) << box.toStdString();
        EXPECT_EQ(Main->ActiveControl(), pulse);
        EXPECT_TRUE(WaitUntil([&] { return Main->Active() && Focused() == pulse; }))
            << (Focused() ? Focused()->Name().toStdString() : "none");
        // The pointer is away from the window: the key goes where the keyboard is.
        MoveToScreen({1200, 1000});
        Type(QStringLiteral("7"));
        EXPECT_EQ(pulse->Text().toStdString(), "7");
        EXPECT_EQ(low->Text().toStdString(), "1");
        // The next round starts from an active window, also after a failure here.
        if (!Main->Active()) ShowAndActivate(Main);
    }
}

// A write started on another page brings the gas page up with an unreadable field red and
// focused; corrected and left with Tab, the field turns white at once. The user works with the
// keyboard only: the button is pressed with a key and the menu item chosen with keys.
TEST_F(X11ToolFocus, FieldFlaggedByAWriteTurnsWhiteWhenLeft) {
    SetMessageBoxHook([](const String&, const String&, UINT) { return int(IDOK); });
    Main->DevReadNClick(nullptr);
    SetMessageBoxHook(nullptr);
    TLabeledEdit* blow = Main->DevBlowTimeoutLabeledEdit;
    for (const char* press : {"Return", "space"}) {
        SCOPED_TRACE(press);
        blow->SetText(QStringLiteral("abc"));
        Main->MainPageControl->SetActivePageIndex(baEthernet);
        Settle();
        Click(Main->EthPortLabeledEdit, {8, 8});
        Main->DevWriteBitBtn->SetFocus();
        Settle();
        // «Сохранить» is pressed with the key, «Устройство» chosen with the arrows.
        const auto write = [&] { WithMenuKeys({"Down", "Down", "Return"}, [&] { Key(press); }); };
        const String box = AnswerBox(write, "Return");
        EXPECT_EQ(box.toStdString(), "Проверьте параметры газоанализатора!");
        ASSERT_EQ(Main->MainPageControl->ActivePageIndex(), int(baGasAnalyser));
        ASSERT_EQ(blow->Color(), clRed);
        // The screen shows it red (the check below would pass on an empty grab too).
        EXPECT_TRUE(WaitUntil([&] { return RedShare(blow) > 0.3; })) << RedShare(blow);
        // The box gave the keyboard back to the window it was asked from.
        ASSERT_TRUE(WaitUntil([&] { return Main->Active() && Focused() == blow; }))
            << (Focused() ? Focused()->Name().toStdString() : "none");
        CorrectAndLeave(blow, QStringLiteral("45"));
    }
}

// The question asked when «1» is left is answered while a window manager gives the main window
// the keyboard back before the box's loop has ended: the field Tab went to still counts as
// entered, and leaving it decides its colour: flagged before, corrected after the box, it turns
// white when left.
TEST_F(X11ToolFocus, FieldEnteredWhileAQuestionIsAnsweredTurnsWhiteWhenLeft) {
    TLabeledEdit* low = Main->DevLowResViewLabeledEdit;
    TLabeledEdit* high = Main->DevHightResViewLabeledEdit;
    Click(low, {8, low->Height() / 2});
    Retype(QStringLiteral("1"));
    // An earlier check found the next field unreadable.
    high->SetText(QStringLiteral("abc"));
    high->SetColor(clRed);
    const String box = AnswerBox([] { Key("Tab"); }, "Return", true);
    EXPECT_TRUE(box.startsWith(QStringLiteral("Рекомендуемое изготовителем"))) << box.toStdString();
    ASSERT_EQ(Focused(), high) << (Focused() ? Focused()->Name().toStdString() : "none");
    EXPECT_EQ(Main->FocusedControl(), high);
    CorrectAndLeave(high, QStringLiteral("7"));
}

using X11ToolFocusWm = UnderWindowManager<X11ToolFocus>;

// «1» in the negative result's time, then a click into the pulse length: the question is answered
// «Да» with Enter and a digit comes at once, sent with the Enter (the X server gives it to the box
// still there) or just after the program read the Enter (while the box goes): the digit goes to
// the clicked field.
TEST_P(X11ToolFocusWm, DigitTypedRightAfterTheAnswerGoesToTheClickedField) {
    TLabeledEdit* low = Main->DevLowResViewLabeledEdit;
    TLabeledEdit* pulse = Main->DevPulseLabeledEdit;
    for (bool withTheEnter : {true, false}) {
        SCOPED_TRACE(withTheEnter ? "sent with the Enter" : "sent once the Enter is read");
        pulse->SetText(String());
        low->SetText(QStringLiteral("1"));
        low->SetFocus();
        Settle();
        const String box = AnswerBox([&] { Click(pulse, {8, pulse->Height() / 2}); },
                                     [withTheEnter](QMessageBox* box) {
                                         // The key goes where the keyboard is, not where the pointer is.
                                         Release();
                                         MoveToScreen({1200, 1000});
                                         if (withTheEnter) {
                                             SendKeys({"Return", "7"});
                                             return;
                                         }
                                         QObject::connect(box, &QDialog::finished, [] { SendKeys({"7"}); });
                                         Key("Return");
                                     });
        EXPECT_TRUE(box.startsWith(QStringLiteral("Рекомендуемое изготовителем"))) << box.toStdString();
        EXPECT_TRUE(WaitUntil([&] { return pulse->Text() == QLatin1String("7"); }))
            << "pulse: \"" << pulse->Text().toStdString() << "\", focused: "
            << (Focused() ? Focused()->Name().toStdString() : "none");
        EXPECT_EQ(low->Text().toStdString(), "1");
        EXPECT_EQ(Focused(), pulse);
        if (!Main->Active()) ShowAndActivate(Main);
    }
}

INSTANTIATE_TEST_SUITE_P(, X11ToolFocusWm, ::testing::Values("", "openbox"), WindowManagerName);
