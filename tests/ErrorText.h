#pragma once
// The message of the exception a call raises, or "<no error>": tests compare it with the text
// the user would see.

#include "platform/rtl/System.h"

template <class F> String ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}
