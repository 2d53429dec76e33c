#pragma once
// The message of the exception a call raises, or "<no error>": tests compare it with the text
// the user would see.

#include "platform/rtl/System.h"

#include <string>
#include <vector>

template <class F> String ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Collects the messages that reach the application's error handler while it lives.
struct ReportedErrors {
    static inline std::vector<std::string> Messages;
    decltype(ApplicationHandleException) Saved = ApplicationHandleException;
    ReportedErrors() {
        Messages.clear();
        ApplicationHandleException = [](TObject*) {
            try {
                throw;
            } catch (const Exception& e) {
                Messages.push_back(e.Message().toStdString());
            }
        };
    }
    ReportedErrors(const ReportedErrors&) = delete;
    ReportedErrors& operator=(const ReportedErrors&) = delete;
    ~ReportedErrors() { ApplicationHandleException = Saved; }
};
