#pragma once
// The tool's main window and its dialogs for the X tests, with the built-in texts only.

#include "XInput.h"

#include "app/MainUnit.h"
#include "app/Rs485Unit.h"
#include "app/UnitsUnit.h"
#include "app/Wiegant26Unit.h"
#include "lib/lang/LangUnit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class X11ToolWindowsTest : public XInputTest {
protected:
    // A menu the keys meant for it miss (even one that opens late) fails the test, not hangs it.
    std::unique_ptr<xinput::ModalWatchdog> PopUpWatchdog;
    // Runs Step; the pop-up menu it opens gets Keys, pressed from a timer inside the menu's own
    // loop, which runs until an item is chosen.
    static void WithMenuKeys(const std::vector<std::string>& Keys, const std::function<void()>& Step) {
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!QApplication::activePopupWidget()) return;
            watch.stop();
            for (const std::string& k : Keys)
                xinput::Key(k);
        });
        watch.start();
        Step();
    }
    // Makes the main window and its dialogs as the tool's start does; called from SetUp.
    void OpenToolWindows() {
        PopUpWatchdog = std::make_unique<xinput::ModalWatchdog>(xinput::ModalWatchdog::PopUps);
        ASSERT_TRUE(Dir.isValid());
        SetLanguageDir(Dir.path()); // built-in texts only
        FreeLanguage();
        FreeRs485Vocabulary();
        InitRs485Vocabulary();
        UnitsForm = Create<TUnitsForm>(nullptr);
        Wiegant26Form = Create<TWiegant26Form>(nullptr);
        Main = Create<TMainForm>(nullptr);
        MainForm = Main;
    }
    void TearDown() override {
        if (Main) Main->Free();
        if (Wiegant26Form) Wiegant26Form->Free();
        if (UnitsForm) UnitsForm->Free();
        Main = nullptr;
        MainForm = nullptr;
        SetLanguageDir(String());
        FreeLanguage();
        XInputTest::TearDown();
        PopUpWatchdog.reset();
    }

    QTemporaryDir Dir;
    TMainForm* Main = nullptr;
};
