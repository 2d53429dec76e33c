// The application's error reports: nothing raised is lost, whether it comes while another error
// is reported, from OnException itself, as a foreign exception, or while the application is
// being freed.

#include "UiTestUtil.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

struct ErrorReportTest : ::testing::Test {
    void SetUp() override { InitForms(); }
    void TearDown() override {
        Application->OnException = TExceptionEvent();
        SetMessageBoxHook(nullptr);
    }
};

// Errors raised while an error box is open (or OnException runs) are reported after it, in the
// order they came, each once; a component freed meanwhile is no longer named as their sender.
TEST_F(ErrorReportTest, ErrorsRaisedWhileOneIsReportedFollowIt) {
    std::vector<QString> shown;
    SetMessageBoxHook([&](const String& Text, const String&, UINT) {
        shown.push_back(Text);
        if (shown.size() == 1)
            for (const char* text : {"second", "third", "second"})
                GuardedCall([text] { throw Exception(QString::fromLatin1(text)); });
        return IDOK;
    });
    GuardedCall([] { throw Exception(QStringLiteral("first")); });
    EXPECT_EQ(shown, (std::vector<QString>{"first.", "second.", "third."}));

    SetMessageBoxHook(nullptr);
    TComponent kept(nullptr);
    auto* freed = new TComponent(nullptr);
    std::vector<std::pair<QString, TObject*>> seen;
    Application->OnException = TExceptionEvent::Callable([&](TObject* Sender, Exception* E) {
        seen.push_back({E->Message(), Sender});
        if (seen.size() > 1) return;
        GuardedCall([] { throw Exception(QStringLiteral("from kept")); }, &kept);
        GuardedCall([] { throw Exception(QStringLiteral("from freed")); }, freed);
        freed->Free();
    });
    GuardedCall([] { throw Exception(QStringLiteral("first")); }, &kept);
    EXPECT_EQ(seen, (std::vector<std::pair<QString, TObject*>>{
                        {"first", &kept}, {"from kept", &kept}, {"from freed", nullptr}}));
}

// A foreign exception reaches OnException with its what() as the message; any other thrown
// value reads "Unknown exception". An error OnException raises itself goes to standard error.
TEST_F(ErrorReportTest, EveryThrownValueIsReportedWithAText) {
    QString message;
    Application->OnException = TExceptionEvent::Callable([&](TObject*, Exception* E) {
        message = E->ClassName() + ": " + E->Message();
        if (E->Message() == "handler fails") throw EConvertError(QStringLiteral("in the handler"));
    });
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] { throw std::runtime_error("disk full"); }, "Exception: disk full"},
        {[] { throw 42; }, "Exception: Unknown exception"},
        {[] { throw EListError(QStringLiteral("no item")); }, "EListError: no item"},
    };
    for (const auto& [raise, expected] : cases) {
        message.clear();
        GuardedCall(raise);
        EXPECT_EQ(message, expected);
    }
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "HandleException" : "GuardedCall");
        ::testing::internal::CaptureStderr();
        if (direct) {
            try {
                throw Exception(QStringLiteral("handler fails"));
            } catch (...) {
                Application->HandleException(nullptr);
            }
        } else {
            GuardedCall([] { throw Exception(QStringLiteral("handler fails")); });
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "EConvertError: in the handler\n");
    }
}

// Frees the application, whose form's second edit has the focus: the first edit gets it as
// the second goes, and its OnEnter fails.
void FreeApplicationWhileAnEditFails(bool ClearFirst) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(40, 40, 200, 100);
    auto* first = new TEdit(form);
    first->SetParent(form);
    auto* second = new TEdit(form);
    second->SetParent(form);
    second->SetTop(30);
    ShowAndActivate(form);
    second->SetFocus();
    PumpEvents(10);
    if (!second->Focused()) std::exit(2);
    first->OnEnter =
        TNotifyEvent::Callable([](TObject*) { throw EConvertError(QStringLiteral("entered while freed")); });
    // A handler of the application would see a half-freed program: it must not be called.
    static bool handled = false;
    Application->OnException = TExceptionEvent::Callable([](TObject*, Exception*) { handled = true; });
    if (ClearFirst) {
        FreeAndNil(Application);
    } else {
        Application->Free();
        Application = nullptr;
    }
    std::exit(handled ? 3 : 0);
}

// Freeing the application frees its forms; an error their controls raise meanwhile can no
// longer be shown and is written to standard error, whether Application was cleared first or
// not. Run in child processes: the application is gone afterwards.
TEST_F(ErrorReportTest, ErrorWhileTheApplicationIsFreedGoesToStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FreeApplicationWhileAnEditFails(true), ::testing::ExitedWithCode(0),
                "EConvertError: entered while freed");
    EXPECT_EXIT(FreeApplicationWhileAnEditFails(false), ::testing::ExitedWithCode(0),
                "EConvertError: entered while freed");
}

} // namespace
