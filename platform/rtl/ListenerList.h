#pragma once
// The listeners of an object (data links, event receivers, record-list notificators, grids of a
// style) kept in the order they joined, and walked while their handlers run.
//
// A handler may make any listener leave or join, itself or another, and free it too. A walk calls
// only the listeners that are on the list when their turn comes and were on it when the walk
// began:
// - one that leaves during a walk is not called afterwards: its slot is emptied, and the list
//   closes up once no walk is under way;
// - one that joins during a walk is not called by it: a walk ends where the list ended when it
//   began;
// - walks may nest (a handler that starts another notice of the same object);
// - when the list itself goes during a walk (its owner freed by a handler), the walk stops there.
//
// Nothing is copied per walk: a notice costs no allocation.

#include "platform/rtl/TryFinally.h"

#include <cstddef>
#include <vector>

template <class T> class TListenerList {
public:
    TListenerList() = default;
    TListenerList(const TListenerList&) = delete;
    TListenerList& operator=(const TListenerList&) = delete;
    ~TListenerList() {
        for (TWalk* w = FWalk; w; w = w->Outer)
            w->ListGone = true;
    }

    void Add(T* Item) { FItems.push_back(Item); }

    // Takes the first entry of Item off; false when it was not there.
    bool Remove(const T* Item) noexcept {
        for (T*& slot : FItems)
            if (slot == Item) {
                EmptySlot(slot);
                return true;
            }
        return false;
    }

    void Clear() noexcept {
        if (!FWalk) {
            FItems.clear();
            FHoles = 0;
            return;
        }
        for (T*& slot : FItems)
            if (slot) {
                slot = nullptr;
                ++FHoles;
            }
    }

    bool Contains(const T* Item) const noexcept {
        if (!Item) return false;
        for (T* x : FItems)
            if (x == Item) return true;
        return false;
    }

    size_t Count() const noexcept { return FItems.size() - FHoles; }
    bool Empty() const noexcept { return Count() == 0; }

    // The Index-th listener on the list (0 <= Index < Count()).
    T* Item(size_t Index) const noexcept {
        if (FHoles == 0) return FItems[Index];
        for (T* x : FItems)
            if (x && Index-- == 0) return x;
        return nullptr;
    }

    // Calls Visit(listener) in the order the listeners joined. The first exception stops the
    // walk and passes on: for a question (may this change be made?) and the like.
    template <class F> void ForEach(F&& Visit) {
        TWalk walk(*this);
        const size_t n = FItems.size();
        for (size_t i = 0; i < n; ++i) {
            T* x = FItems[i];
            if (!x) continue;
            Visit(x);
            if (walk.ListGone) return;
        }
    }

    // As ForEach, the last listener to join first.
    template <class F> void ForEachBackward(F&& Visit) {
        TWalk walk(*this);
        for (size_t i = FItems.size(); i-- > 0;) {
            T* x = FItems[i];
            if (!x) continue;
            Visit(x);
            if (walk.ListGone) return;
        }
    }

    // A notice of a change already made: every listener hears it whatever one of them raises.
    // The first error is raised after the last listener; the later ones are reported on the
    // spot (TNoticeErrors).
    template <class F> void NotifyAll(F&& Visit) {
        TNoticeErrors errors;
        {
            TWalk walk(*this);
            const size_t n = FItems.size();
            for (size_t i = 0; i < n; ++i) {
                T* x = FItems[i];
                if (!x) continue;
                errors.Run([&] { Visit(x); });
                if (walk.ListGone) break;
            }
        }
        errors.Raise();
    }

    // Whether Pred holds for a listener on the list; for reading only, Pred calls no handler.
    template <class P> bool Any(P&& Pred) const {
        for (T* x : FItems)
            if (x && Pred(x)) return true;
        return false;
    }

private:
    // A walk under way, innermost first. Only ends what cannot raise: the list closing up.
    struct TWalk {
        explicit TWalk(TListenerList& L) noexcept : List(L), Outer(L.FWalk) { L.FWalk = this; }
        ~TWalk() {
            if (ListGone) return;
            List.FWalk = Outer;
            if (!Outer && List.FHoles) List.CloseUp();
        }
        TWalk(const TWalk&) = delete;
        TWalk& operator=(const TWalk&) = delete;
        TListenerList& List;
        TWalk* Outer;
        bool ListGone = false;
    };

    void EmptySlot(T*& Slot) noexcept {
        if (FWalk) {
            Slot = nullptr;
            ++FHoles;
        } else {
            FItems.erase(FItems.begin() + (&Slot - FItems.data()));
        }
    }

    void CloseUp() noexcept {
        std::erase(FItems, nullptr);
        FHoles = 0;
    }

    std::vector<T*> FItems;
    TWalk* FWalk = nullptr;
    size_t FHoles = 0;
};
