/*
 * Exercises the platform runtime's object model and helpers: class names, parents and checked
 * casts declared through KVT_CLASS, set algebra on TSet, equality and invocation of TNotifyEvent
 * delegates, cloning and re-raising of exceptions, and how errors from cleanups and change notices
 * reach ApplicationHandleException or standard error. The tests that replace the global
 * ApplicationHandleException save it first and put it back afterwards, so later tests see the
 * original handler.
 */
#include "platform/rtl/System.h"
#include "platform/rtl/TryFinally.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ckHigh = 200 puts one enumerator far past the others, so the set test covers a member well
// beyond the low bits as well as the first few.
enum TColorKind { ckRed, ckGreen, ckBlue, ckHigh = 200 };

// Handler counts its calls so that invoking a delegate can be observed; Other gives a second
// member pointer that must compare unequal to Handler.
class TBase : public TObject {
    KVT_CLASS(TBase, TObject)
    void Handler(TObject*) { ++Calls; }
    void Other(TObject*) {}
    int Calls = 0;
};
class TDerived : public TBase {
    KVT_CLASS(TDerived, TBase)
};

TEST(System, ClassInfoNamesParentsAndInheritance) {
    TDerived d;
    EXPECT_EQ(d.ClassName(), "TDerived");
    EXPECT_EQ(d.ClassParent()->ClassName(), "TBase");
    EXPECT_TRUE(d.InheritsFrom<TBase>());
    EXPECT_TRUE(d.InheritsFrom<TObject>());
    TBase b;
    EXPECT_FALSE(b.InheritsFrom<TDerived>());
    // A downcast to a class the object does not inherit from throws EInvalidCast instead of
    // returning null; the next line shows that an upcast returns the very same pointer.
    EXPECT_THROW(As<TDerived>(&b), EInvalidCast);
    EXPECT_EQ(As<TBase>(&d), &d);
}

TEST(System, SetsBehaveLikeValueSets) {
    TSet<TColorKind> s{ckRed, ckHigh};
    EXPECT_TRUE(s.Contains(ckRed));
    EXPECT_TRUE(s.Contains(ckHigh));
    EXPECT_FALSE(s.Contains(ckGreen));
    auto t = s + TSet<TColorKind>{ckGreen};
    EXPECT_TRUE((t - s) == TSet<TColorKind>{ckGreen});
    EXPECT_TRUE((t * s) == s);
    EXPECT_TRUE(s.SubsetOf(t));
    EXPECT_FALSE(t.SubsetOf(s));
    EXPECT_TRUE(TSet<TColorKind>().Empty());
    // ToInt gives one bit per ordinal: ckGreen is 1 and ckBlue is 2, so 1<<1 | 1<<2 = 6.
    EXPECT_EQ((TSet<TColorKind>{ckGreen, ckBlue}.ToInt()), 6u);
}

TEST(System, DelegatesCompareByObjectAndMember) {
    TBase a, b;
    TNotifyEvent e1(&a, &TBase::Handler), e2(&a, &TBase::Handler), e3(&b, &TBase::Handler),
        e4(&a, &TBase::Other), none;
    EXPECT_TRUE(e1 == e2);
    EXPECT_FALSE(e1 == e3);
    EXPECT_FALSE(e1 == e4);
    EXPECT_FALSE(e1 == none);
    EXPECT_TRUE(none == TNotifyEvent());
    e1(nullptr);
    EXPECT_EQ(a.Calls, 1);
    int n = 0;
    // Two lambdas with identical bodies still make unequal callables, because each lambda is its
    // own object; the last check shows that a shared tag makes two different lambdas compare
    // equal.
    auto c1 = TNotifyEvent::Callable([&](TObject*) { ++n; });
    auto c2 = TNotifyEvent::Callable([&](TObject*) { ++n; });
    EXPECT_TRUE(c1 == c1);
    EXPECT_FALSE(c1 == c2);
    c2(nullptr);
    EXPECT_EQ(n, 1);
    static int tag;
    EXPECT_TRUE(TNotifyEvent::Callable([](TObject*) {}, &tag) == TNotifyEvent::Callable([](TObject*) {}, &tag));
}

TEST(System, ExceptionsKeepMessageAndClassName) {
    try {
        throw EConvertError(QStringLiteral("bad"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "bad");
        EXPECT_EQ(e.ClassName(), "EConvertError");
        // The clone is owned here, and its Raise must rethrow the derived EConvertError and not
        // just the base Exception it was caught as.
        std::unique_ptr<Exception> c(e.Clone());
        EXPECT_THROW(c->Raise(), EConvertError);
    }
    EXPECT_THROW(Abort(), EAbort);
}

// Without an application, what a cleanup cannot pass on goes to standard error as
// "Class: message", whatever was thrown; so does an error of the report itself.
TEST(System, CleanupErrorsNobodyShowsGoToStandardError) {
    // The loop assigns this global for every case, so the original handler is restored once the
    // loop is done.
    const auto saved = ApplicationHandleException;
    const struct {
        const char* Name;
        std::function<void()> Raise;
        // When set, an application handler is installed that throws itself, so the text written
        // must be that handler's error rather than the one first raised.
        bool FailingReport;
        // Exact text expected on standard error; it stays empty for the abort case, because EAbort
        // writes nothing.
        std::string Written;
    } cases[] = {
        {"platform", [] { throw EConvertError(QStringLiteral("bad")); }, false, "EConvertError: bad\n"},
        {"std", [] { throw std::runtime_error("disk full"); }, false, "Exception: disk full\n"},
        {"other", [] { throw 42; }, false, "Exception: Unknown exception\n"},
        {"abort", [] { Abort(); }, false, ""},
        {"failing report", [] { throw Exception(QStringLiteral("first")); }, true,
         "EListError: report failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared on every pass, so the throwing handler installed for one case cannot carry over
        // to the next.
        ApplicationHandleException = nullptr;
        if (c.FailingReport)
            ApplicationHandleException = [](TObject*) { throw EListError(QStringLiteral("report failed")); };
        ::testing::internal::CaptureStderr();
        try {
            c.Raise();
        } catch (...) {
            // Called inside the catch so that the exception being handled is still current when
            // the cleanup handler examines it.
            HandleCleanupException(nullptr);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.Written);
    }
    ApplicationHandleException = saved;
}

}  // namespace

// Every observer of a change hears of it: the first error is raised after the last step, and a
// later one is reported on the spot, not dropped.
TEST(System, NoticeErrorsRunEveryStepAndLoseNoError) {
    const auto saved = ApplicationHandleException;
    // Static because the handler lambda below has no captures and must still reach the list.
    static std::vector<std::string> reported;
    reported.clear();
    // The bare throw rethrows whichever exception is currently being handled, so this handler only
    // works when TNoticeErrors calls it from inside its own catch.
    ApplicationHandleException = [](TObject*) {
        try {
            throw;
        } catch (const Exception& e) {
            reported.push_back(e.Message().toStdString());
        }
    };
    TNoticeErrors errors;
    int ran = 0;
    errors.Run([&] { ++ran; throw EConvertError(QStringLiteral("first")); });
    errors.Run([&] { ++ran; });
    errors.Run([&] { ++ran; throw EListError(QStringLiteral("second")); });
    // Restored before the assertions, because the ASSERT below returns from the test on failure
    // and would otherwise leave the test handler installed.
    ApplicationHandleException = saved;
    EXPECT_EQ(ran, 3);
    // Only the second error is reported on the spot; the first is kept back and raised later by
    // Raise.
    EXPECT_EQ(reported, std::vector<std::string>{"second"});
    ASSERT_TRUE(errors.Failed());
    EXPECT_THROW(errors.Raise(), EConvertError);
    // Raise clears the stored error, so Failed turns false afterwards.
    EXPECT_FALSE(errors.Failed());
}
