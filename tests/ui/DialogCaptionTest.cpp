// Message boxes and input boxes are wide enough to show their whole caption in the title bar,
// however short their text.

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs Show (which opens a modal box) and answers how wide the box was while it was open.
int WidthOfModalBox(const std::function<void()>& Show) {
    int width = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        width = box->width();
        box->close();
        timer.stop();
    });
    timer.start(20);
    Show();
    return width;
}

int CaptionWidth(const QString& Caption) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(Caption);
}

} // namespace

TEST(DialogCaption, BoxesAreWideEnoughForTheirCaption) {
    if (!Application) InitForms();
    SetMessageBoxHook(nullptr);
    SetInputQueryHook(nullptr);
    const QString captions[] = {QStringLiteral("Перейти к событию № 1 из таблицы событий блока"),
                                QStringLiteral("Удаление событий из таблицы событий блока сопряжения")};
    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        const int box =
            WidthOfModalBox([&] { MessageBox(nullptr, QStringLiteral("Да?"), caption, MB_YESNO); });
        EXPECT_GT(box, CaptionWidth(caption));
        const int input = WidthOfModalBox([&] {
            String value = QStringLiteral("1");
            InputQuery(caption, QStringLiteral("№:"), value);
        });
        EXPECT_GT(input, CaptionWidth(caption));
    }
}
