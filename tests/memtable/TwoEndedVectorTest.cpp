// The two-ended list the store, its views and the group tree keep their rows in: whatever side a
// change moves, the list reads as a vector given the same changes would.
#include "lib/memtable/TwoEndedVectorEh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using List = TTwoEndedVectorEh<intptr_t>;

void ExpectSame(const List& L, const std::vector<intptr_t>& V, int Step) {
    ASSERT_EQ(L.size(), V.size()) << "after step " << Step;
    ASSERT_TRUE(std::equal(V.begin(), V.end(), L.begin())) << "after step " << Step;
    ASSERT_LE(L.size(), L.capacity());
}

// Seeded runs of every change at places near both ends, the middle and at random, of one and of
// several elements, with copies and moves along the way, against a vector given the same steps.
TEST(TwoEndedVector, ReadsAsAVectorGivenTheSameChanges) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        List l;
        std::vector<intptr_t> v;
        intptr_t next = 1;
        auto place = [&]() -> size_t {
            const size_t n = v.size();
            switch (rng() % 4) {
            case 0: return std::min<size_t>(n, rng() % 3);
            case 1: return n - std::min<size_t>(n, rng() % 3);
            case 2: return n / 2;
            default: return n ? rng() % (n + 1) : 0;
            }
        };
        for (int step = 0; step < 6000; ++step) {
            const unsigned what = rng() % 100;
            if (what < 30) {
                const size_t at = place();
                const intptr_t x = next++;
                EXPECT_EQ(*l.insert(l.begin() + at, x), x);
                v.insert(v.begin() + ptrdiff_t(at), x);
            } else if (what < 40) {
                const size_t at = place(), count = rng() % 40;
                l.insert(l.begin() + at, count, next);
                v.insert(v.begin() + ptrdiff_t(at), count, next++);
            } else if (what < 70 && !v.empty()) {
                const size_t at = std::min(place(), v.size() - 1);
                const auto it = l.erase(l.begin() + at);
                v.erase(v.begin() + ptrdiff_t(at));
                EXPECT_EQ(size_t(it - l.begin()), at);
            } else if (what < 78 && !v.empty()) {
                const size_t at = place(), count = std::min<size_t>(rng() % 30, v.size() - std::min(at, v.size()));
                l.erase(l.begin() + at, l.begin() + at + count);
                v.erase(v.begin() + ptrdiff_t(at), v.begin() + ptrdiff_t(at + count));
            } else if (what < 90) {
                l.push_back(next);
                v.push_back(next++);
            } else if (what < 92) {
                const size_t n = rng() % (v.size() + 50);
                l.resize(n, -1);
                v.resize(n, -1);
            } else if (what < 93 && !v.empty()) {
                // Grown past its room with one of its own elements as the value.
                const size_t from = rng() % v.size();
                const size_t n = (l.capacity() - l.size() < 64 ? l.capacity() : v.size()) + 1 + rng() % 20;
                const intptr_t x = v[from];
                l.resize(n, l[from]);
                v.resize(n, x);
            } else if (what < 94 && !v.empty()) {
                // A range of the list itself put back into it.
                const size_t from = rng() % v.size(), count = std::min<size_t>(rng() % 20, v.size() - from);
                const size_t at = place();
                l.insert(l.begin() + at, l.begin() + from, l.begin() + from + count);
                const std::vector<intptr_t> part(v.begin() + ptrdiff_t(from), v.begin() + ptrdiff_t(from + count));
                v.insert(v.begin() + ptrdiff_t(at), part.begin(), part.end());
            } else if (what < 96 && !v.empty()) {
                // An element of the list itself given as the value.
                const size_t at = place();
                l.insert(l.begin() + at, l[v.size() - 1]);
                v.insert(v.begin() + ptrdiff_t(at), intptr_t(v.back()));
            } else if (what < 98) {
                List copy(l);
                EXPECT_TRUE(copy == l);
                List moved(std::move(copy));
                l = List();
                l = std::move(moved);
            } else if (what < 99) {
                List other{7, 8};
                other = l;
                l.swap(other);
                EXPECT_TRUE(l == other);
            } else {
                l.clear();
                v.clear();
            }
            ExpectSame(l, v, step);
        }
    }
}

TEST(TwoEndedVector, ReservedRoomKeepsTheElementsInPlaceWhilePushedOnto) {
    List l;
    l.reserve(1000);
    const intptr_t* first = l.data();
    for (intptr_t i = 0; i < 1000; ++i) l.push_back(i);
    EXPECT_EQ(l.data(), first);
    EXPECT_EQ(l.back(), 999);
    // A list as long as a large store's lives in its own mapping and keeps its values.
    List big(size_t(1) << 20, 5);
    big.erase(big.begin() + 10, big.begin() + 20);
    big.insert(big.end() - 10, 3, 9);
    EXPECT_EQ(big.size(), (size_t(1) << 20) - 7);
    const std::vector<intptr_t> tail(big.end() - 14, big.end());
    EXPECT_EQ(tail, (std::vector<intptr_t>{5, 9, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(big.front(), 5);
}

// A run of changes at one end with the room all at the other must not move the whole list each
// time: the list is laid out again now and then, as a vector grows.
TEST(TwoEndedVector, ARunOfChangesAtOneEndMovesTheListOnlyNowAndThen) {
    for (const bool atFront : {false, true}) {
        List l;
        for (intptr_t i = 0; i < 1000; ++i) l.push_back(i);
        // Room at the end the run does not use.
        if (atFront)
            l.erase(l.end() - 300, l.end());
        else
            l.erase(l.begin(), l.begin() + 300);
        int moves = 0;
        const intptr_t* first = l.data();
        for (intptr_t i = 0; i < 100000; ++i) {
            if (atFront)
                l.insert(l.begin(), i);
            else
                l.push_back(i);
            // While the list keeps its place its first entry keeps its address at the back;
            // at the front only the new entry's room may come before it.
            const intptr_t* now = atFront ? l.data() + 1 : l.data();
            if (now != first) ++moves;
            first = l.data();
        }
        EXPECT_LE(moves, 40) << (atFront ? "inserts at the front" : "pushes at the back");
        EXPECT_EQ(l.size(), 100700u);
        EXPECT_EQ(atFront ? l.back() : l.front(), atFront ? 699 : 300);
    }
}

} // namespace
