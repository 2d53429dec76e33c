#pragma once
// Every place where Qt calls the project's code (an event override or filter, a connected slot,
// a timer, a queued call, a post routine) runs it through GuardedCall: an exception must never
// cross Qt, which would end the message loop or the program. What escapes goes to the
// application's HandleException (its OnException or an error box), or to standard error in a
// program without an application object.

#include <functional>
#include <type_traits>
#include <utility>

class TObject;

// Runs f; an exception escaping it is reported as above (Sender is the object it concerns).
void GuardedCall(const std::function<void()>& f, TObject* Sender = nullptr) noexcept;

// Runs f and answers its result; false (or OnError) when it raised, after the report. For event
// filters and event overrides, which answer whether they took the event.
template <class F> bool GuardedAnswer(F&& f, bool OnError = false) noexcept {
    bool r = OnError;
    GuardedCall([&] { r = f(); });
    return r;
}

// A callable for Qt (connect, QTimer::singleShot, QMetaObject::invokeMethod) that runs f through
// GuardedCall with the arguments Qt passes. It takes only the arguments f takes, so Qt can hand
// it a signal's leading arguments as it would to f.
template <class F> struct TGuardedSlot {
    F Fn;
    TObject* Sender;
    template <class... A>
    auto operator()(A&&... Args) const -> decltype(void(std::declval<const F&>()(std::forward<A>(Args)...))) {
        GuardedCall([&] { Fn(std::forward<A>(Args)...); }, Sender);
    }
};
template <class F> TGuardedSlot<std::decay_t<F>> Guarded(F&& f, TObject* Sender = nullptr) {
    return {std::forward<F>(f), Sender};
}
