#pragma once
// try/finally for cleanups that may raise.
//
// A destructor (and so any RAII guard) must not let an exception out: the process would be
// terminated. Cleanups that can raise (data-set calls, EndUpdate, layout rebuilds, event
// handlers) therefore go through TryFinally instead of a guard:
//
//   TryFinally([&] { DataSet->DisableControls(); ...body... },
//              [&] { DataSet->EnableControls(); });
//
// - the body runs; the cleanup runs afterwards on both paths, outside any destructor;
// - when the body raised, the cleanup runs and the body's exception is raised again;
// - when the cleanup raises, its exception replaces the body's (as a finally block does);
// - a value returned by the body is passed through (after the cleanup ran).
//
// Guards (ScopeGuard.h) stay for cleanups that cannot raise: flags, counters, memory.

#include <exception>
#include <type_traits>
#include <utility>

template <class Body, class Cleanup>
auto TryFinally(Body&& body, Cleanup&& cleanup) -> std::invoke_result_t<Body&> {
    using R = std::invoke_result_t<Body&>;
    if constexpr (std::is_void_v<R>) {
        try {
            body();
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
    } else {
        // The cleanup after a normal return stays outside the try, so that its own exception is
        // not caught here and the cleanup never runs twice.
        R result = [&]() -> R {
            try {
                return body();
            } catch (...) {
                cleanup();
                throw;
            }
        }();
        cleanup();
        return std::forward<R>(result);
    }
}

class TObject;
void HandleCleanupException(TObject* Sender) noexcept; // System.h

// The observers of a change already made (a record stored, a row added to a view) all hear of
// it, whatever one of them raises: each step runs, and the first error is raised after the last.
// A later error is reported on the spot rather than dropped.
class TNoticeErrors {
public:
    template <class F> void Run(F&& Step) {
        try {
            Step();
        } catch (...) {
            if (!FFirst)
                FFirst = std::current_exception();
            else
                HandleCleanupException(nullptr);
        }
    }
    bool Failed() const { return FFirst != nullptr; }
    std::exception_ptr Take() { return std::exchange(FFirst, nullptr); }
    void Raise() {
        if (FFirst) std::rethrow_exception(Take());
    }

private:
    std::exception_ptr FFirst;
};
