// The application's error box on the real X server: an error raised while the box waits for
// the user is shown in a box of its own once the user closed the first.

#include "XInput.h"

#include "platform/ui/Guarded.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>

using namespace xinput;

namespace {

class X11ErrorBox : public XInputTest {};

TEST_F(X11ErrorBox, ErrorRaisedWhileTheBoxIsOpenIsShownAfterIt) {
    ShowForm(300, 200);
    auto* button = new TButton(Form);
    button->SetParent(Form);
    button->SetBounds(10, 10, 100, 30);
    button->OnClick =
        TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("click failed")); });
    Settle();
    // The boxes themselves are the subject: no handler stands in for them.
    const TExceptionEvent saved = Application->OnException;
    Application->OnException = TExceptionEvent();
    std::vector<QString> shown;
    bool timerFailed = false;
    // Each box runs its own loop: it is read and answered from a timer inside it.
    auto watch = WatchMessageBoxes([&](QMessageBox* box) {
        shown.push_back(box->text());
        if (shown.size() == 1) {
            // A timer of the program fails while the first box waits.
            QTimer::singleShot(0, Guarded([&] {
                                   timerFailed = true;
                                   throw Exception(QStringLiteral("timer failed"));
                               }));
            WaitUntil([&] { return timerFailed; });
        }
        QAbstractButton* ok = box->buttons().value(0);
        if (!ok) return;
        MoveToScreen(ok->mapToGlobal(ok->rect().center()));
        Press();
        Release();
    });
    Click(button, {20, 10});
    const bool done = WaitUntil([&] { return shown.size() >= 2 && !QApplication::activeModalWidget(); },
                                std::chrono::milliseconds(10000));
    watch.reset();
    Application->OnException = saved;
    EXPECT_TRUE(done);
    EXPECT_TRUE(timerFailed);
    EXPECT_EQ(shown,
              (std::vector<QString>{QStringLiteral("click failed."), QStringLiteral("timer failed.")}));
}

} // namespace
