// The listener list walked while handlers change it: nested walks, leaving, joining, and the
// list itself going during a walk.
#include "platform/rtl/ListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Listener {
    std::string Name;
    std::function<void()> Act;
};

std::string Walk(TListenerList<Listener>& list, bool Backward = false) {
    std::string heard;
    const auto visit = [&](Listener* l) {
        heard += l->Name;
        if (l->Act) std::exchange(l->Act, {})();
    };
    if (Backward)
        list.ForEachBackward(visit);
    else
        list.ForEach(visit);
    return heard;
}

} // namespace

TEST(ListenerList, LeavingJoiningAndNestedWalks) {
    Listener a{"a"}, b{"b"}, c{"c"}, d{"d"};
    TListenerList<Listener> list;
    for (Listener* l : {&a, &b, &c})
        list.Add(l);
    std::string inner;
    // a: a nested walk of the same list, in which b leaves and d joins; then b joins again.
    a.Act = [&] {
        b.Act = [&] {
            list.Remove(&b);
            list.Add(&d);
        };
        inner = Walk(list);
        list.Add(&b);
    };
    EXPECT_EQ(Walk(list), "ac"); // b left in the nested walk, d and b joined after this one began
    EXPECT_EQ(inner, "abc");
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Item(1), &c); // the list closed up after the outer walk
    EXPECT_EQ(Walk(list), "acdb");
    EXPECT_EQ(Walk(list, true), "bdca");

    // The list's owner goes during a walk: the walk stops there.
    auto owned = std::make_unique<TListenerList<Listener>>();
    Listener x{"x"}, y{"y"};
    owned->Add(&x);
    owned->Add(&y);
    x.Act = [&] { owned.reset(); };
    std::string heard;
    owned->NotifyAll([&](Listener* l) {
        heard += l->Name;
        if (l->Act) std::exchange(l->Act, {})();
    });
    EXPECT_EQ(heard, "x");
    EXPECT_FALSE(owned);
}
