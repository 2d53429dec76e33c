#pragma once
// Guards for cleanups that cannot raise: flags, counters, memory, paired reads.
//
// A guard's cleanup runs in a destructor, where an exception terminates the process. Each guard
// here therefore checks at compile time that its cleanup is noexcept; a cleanup that may raise
// (data-set calls, EndUpdate, layout, event handlers) goes through TryFinally (TryFinally.h).

#include <type_traits>
#include <utility>

// Runs a noexcept function when the scope ends, however it ends.
template <class F> class ScopeExit {
    static_assert(std::is_nothrow_invocable_v<F&>, "a guard's cleanup must be noexcept; use TryFinally");

public:
    explicit ScopeExit(F f) : FFn(std::move(f)) {}
    ~ScopeExit() { FFn(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F FFn;
};
template <class F> ScopeExit(F) -> ScopeExit<F>;

// Sets a flag for the scope and gives it back its old value afterwards.
class FlagScope {
public:
    explicit FlagScope(bool& Flag) noexcept : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~FlagScope() { FFlag = FOld; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

// Reads another row of a grid without moving the data set's cursor, and always goes back.
// Grid is any class with InstantReadRowEnter(int) and a noexcept InstantReadRowLeave().
template <class Grid> class InstantReadScope {
public:
    InstantReadScope(Grid* G, int DataRow) : FGrid(G) { FGrid->InstantReadRowEnter(DataRow); }
    ~InstantReadScope() {
        static_assert(noexcept(FGrid->InstantReadRowLeave()), "InstantReadRowLeave must be noexcept");
        FGrid->InstantReadRowLeave();
    }
    InstantReadScope(const InstantReadScope&) = delete;
    InstantReadScope& operator=(const InstantReadScope&) = delete;

private:
    Grid* FGrid;
};

// Marks a list's data as being changed internally for the scope (a nesting counter).
// List is any class with BeginListDataChanging() and a noexcept EndListDataChanging().
template <class List> class ListChangingScope {
public:
    explicit ListChangingScope(List* L) : FList(L) { FList->BeginListDataChanging(); }
    ~ListChangingScope() {
        static_assert(noexcept(FList->EndListDataChanging()), "EndListDataChanging must be noexcept");
        FList->EndListDataChanging();
    }
    ListChangingScope(const ListChangingScope&) = delete;
    ListChangingScope& operator=(const ListChangingScope&) = delete;

private:
    List* FList;
};
