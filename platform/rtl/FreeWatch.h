#pragma once
// Whether an object outlived a call out of it. A handler an object runs may free that object;
// the caller must then touch nothing of it any more:
//
//   TFreeWatch watch(FWatched);        // FWatched: the object's TFreeWatched member
//   OnChange(this);
//   if (watch.Freed()) return;
//   ...go on with the object...
//
// Watches nest (a handler that calls out of the same object again). The object marks every
// watch under way when it goes; a watch that ends while its object lives takes itself off.
// Nothing here allocates or raises.

class TFreeWatch;

class TFreeWatched {
public:
    TFreeWatched() = default;
    TFreeWatched(const TFreeWatched&) = delete;
    TFreeWatched& operator=(const TFreeWatched&) = delete;
    inline ~TFreeWatched();

private:
    friend class TFreeWatch;
    TFreeWatch* FInner = nullptr; // the watch that began last
};

class TFreeWatch {
public:
    explicit TFreeWatch(TFreeWatched& Watched) noexcept : FWatched(Watched), FOuter(Watched.FInner) {
        Watched.FInner = this;
    }
    ~TFreeWatch() {
        if (!FFreed) FWatched.FInner = FOuter;
    }
    TFreeWatch(const TFreeWatch&) = delete;
    TFreeWatch& operator=(const TFreeWatch&) = delete;

    bool Freed() const noexcept { return FFreed; }

private:
    friend class TFreeWatched;
    TFreeWatched& FWatched;
    TFreeWatch* FOuter;
    bool FFreed = false;
};

TFreeWatched::~TFreeWatched() {
    for (TFreeWatch* w = FInner; w; w = w->FOuter)
        w->FFreed = true;
}
