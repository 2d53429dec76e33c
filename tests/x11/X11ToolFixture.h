#pragma once
// The tool's main window and its dialogs for the X tests, with the built-in texts only.

#include "XInput.h"

#include "app/MainUnit.h"
#include "app/Rs485Unit.h"
#include "app/UnitsUnit.h"
#include "app/Wiegant26Unit.h"
#include "lib/lang/LangUnit.h"

#include <QTemporaryDir>

class X11ToolWindowsTest : public XInputTest {
protected:
    // Makes the main window and its dialogs as the tool's start does; called from SetUp.
    void OpenToolWindows() {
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
    }

    QTemporaryDir Dir;
    TMainForm* Main = nullptr;
};
