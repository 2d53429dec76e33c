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
