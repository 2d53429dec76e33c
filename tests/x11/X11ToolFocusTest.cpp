// The tool's gas page under real X input with real message boxes: the question a field asks when
// it is left keeps the focus where the key that left it was going, and the colour of a flagged
// field is decided each time it is left.

#include "X11ToolFixture.h"

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace xinput;

namespace {

class X11ToolFocus : public X11ToolWindowsTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetMessageBoxHook(nullptr); // the boxes are real
        OpenToolWindows();
        if (HasFatalFailure()) return;
        ShowAndActivate(Main);
        Main->MainPageControl->SetActivePageIndex(baGasAnalyser);
        Settle();
    }

    static TWinControl* Focused() { return FindControlOfWidget(QApplication::focusWidget()); }

    // Runs Step; a message box it opens is answered with the real key Answer from inside the
    // box's own loop. Answers the box's text (empty when none opened).
    static String AnswerBox(const std::function<void()>& Step, const std::string& Answer) {
        String text;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || QApplication::activeWindow() != box) return;
            watch.stop();
            text = box->text();
            Key(Answer);
        });
        watch.start();
        Step();
        WaitUntil([&] { return !QApplication::activeModalWidget(); });
        Settle();
        return text;
    }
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
        Key("End");
        Key("shift+Home");
        Type(QStringLiteral("1"));
        const String box = AnswerBox([] { Key("Tab"); }, answer);
        EXPECT_TRUE(box.startsWith(QStringLiteral("Рекомендуемое изготовителем"))) << box.toStdString();
        EXPECT_EQ(Focused(), high) << (Focused() ? Focused()->Name().toStdString() : "none");
        Type(QStringLiteral("7"));
        EXPECT_EQ(high->Text().toStdString(), "7") << "the Tab selects the next field's text";
        EXPECT_EQ(Main->DevPressLevelLabeledEdit->Text().contains(QLatin1Char('7')), false);
    }
}
