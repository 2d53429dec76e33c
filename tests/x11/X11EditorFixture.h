#pragma once
// A form for the X tests of single editors: editors placed one under another, focused the way
// the user's click would leave them.

#include "XInput.h"

#include "platform/rtl/SysUtils.h"

// Day first, '.' and ':' as the separators, while it lives; the settings before come back.
struct DayFirstFormats {
    DayFirstFormats() : Saved(FormatSettings()) { SetFormatSettings(TFormatSettings::Create(QStringLiteral("ru_RU"))); }
    ~DayFirstFormats() { SetFormatSettings(Saved); }
    TFormatSettings Saved;
};

class X11EditorTest : public XInputTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 300);
    }
    template <class E> E* Editor(int Top = 10) {
        E* e = Create<E>(Form);
        e->SetParent(Form);
        e->SetBounds(10, Top, 200, 24);
        return e;
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        xinput::Settle();
    }
};
