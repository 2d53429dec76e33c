/*
 * Checks TryFinally, which runs a body and then a cleanup. The cleanup runs exactly once whether
 * or not the body throws, and an exception from the cleanup replaces the body's. The body's return
 * value, including move-only values and references, is handed back after the cleanup has run. A
 * parameterized suite covers all four raise and no-raise combinations, and two plain tests cover
 * passing a value through and a cleanup that throws after a value was produced.
 */
#include "platform/rtl/TryFinally.h"

#include "platform/rtl/System.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Which exception, if any, leaves TryFinally when the body and the cleanup raise or not.
struct Case {
    const char* name;
    bool bodyRaises;
    bool cleanupRaises;
    const char* escaping;  // message of the exception that leaves, or nullptr
};

// Fixture with no setup of its own; it exists so that TEST_P can draw each Case through GetParam.
class TryFinallyCases : public testing::TestWithParam<Case> {};

TEST_P(TryFinallyCases, CleanupRunsOnceAndItsExceptionReplacesTheBodys) {
    const Case& c = GetParam();
    int cleanups = 0;
    bool bodyFinished = false;
    QString escaped;
    try {
        TryFinally(
            [&] {
                if (c.bodyRaises) throw EDatabaseError("body");
                bodyFinished = true;
            },
            [&] {
                ++cleanups;
                if (c.cleanupRaises) throw EAbort("cleanup");
            });
    } catch (const Exception& e) {
        escaped = e.Message();
    }
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(bodyFinished, !c.bodyRaises);
    // When no exception is expected to escape, escaped is never assigned and must still be an
    // empty QString.
    EXPECT_EQ(escaped, c.escaping ? QString::fromLatin1(c.escaping) : QString());
}

// The name generator turns each Case's name into the test name, for example
// All/TryFinallyCases.BothRaise; such names must be valid identifiers, hence no spaces.
INSTANTIATE_TEST_SUITE_P(All, TryFinallyCases,
                         testing::Values(Case{"Neither", false, false, nullptr},
                                         Case{"BodyRaises", true, false, "body"},
                                         Case{"CleanupRaises", false, true, "cleanup"},
                                         Case{"BothRaise", true, true, "cleanup"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TryFinally, ValueOfTheBodyPassesThroughAfterTheCleanup) {
    int state = 0;
    int v = TryFinally([&] { return state + 41; }, [&] { state = 1; });
    EXPECT_EQ(v, 41);
    EXPECT_EQ(state, 1);

    // Move-only values and references pass through unchanged.
    auto p = TryFinally([] { return std::make_unique<int>(7); }, [] {});
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, 7);
    int target = 3;
    // The body returns int&, and the address check proves that TryFinally hands back the reference
    // itself rather than a copy of the int.
    int& ref = TryFinally([&]() -> int& { return target; }, [] {});
    EXPECT_EQ(&ref, &target);
}

TEST(TryFinally, CleanupRaisingAfterAValueIsNotRunTwice) {
    int cleanups = 0;
    EXPECT_THROW(TryFinally([] { return 1; },
                            [&] {
                                ++cleanups;
                                throw EAbort("cleanup");
                            }),
                 EAbort);
    // A count of 2 would mean the cleanup ran again while its own exception was propagating.
    EXPECT_EQ(cleanups, 1);
}

}  // namespace
