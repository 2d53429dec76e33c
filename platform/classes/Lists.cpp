// TList and TObjectList.

#include "platform/classes/Classes.h"
#include "platform/classes/MergeSort.h"

#include <algorithm>

// Replaces every "%d" in Msg with Data and throws EListError, so it never returns. For example,
// "List index out of bounds (%d)" with 7 becomes "List index out of bounds (7)". Callers rely on
// this to stop before they touch the storage.
void TList::Error(const String& Msg, NativeInt Data) {
    throw EListError(String(Msg).replace(QLatin1String("%d"), QString::number(Data)));
}

TList::~TList() {
    // Notify overrides are gone by now: only the storage is released.
    FList.clear();
}

void TList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
}

// The step depends on the current capacity. Above 64 it grows by a quarter (100 becomes 125), from
// 9 to 64 it grows by 16, and up to 8 it grows by 4, so small lists avoid many tiny reallocations.
void TList::Grow() {
    int delta;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    else
        delta = 4;
    SetCapacity(FCapacity + delta);
}

// Returns the index the item received, which is the old count. A null item is stored but no
// notification is sent for it.
int TList::Add(void* Item) {
    const int result = Count();
    if (result == FCapacity) Grow();
    FList.push_back(Item);
    if (Item) Notify(Item, lnAdded);
    return result;
}

void TList::Insert(int Index, void* Item) {
    // Unlike CheckIndex, Index == Count is accepted here, and inserting there appends at the end.
    if (Index < 0 || Index > Count()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    if (Count() == FCapacity) Grow();
    FList.insert(FList.begin() + Index, Item);
    if (Item) Notify(Item, lnAdded);
}

// The item is erased before Notify runs, so an override such as TObjectList's, which may free the
// item, sees a list that no longer holds it.
void TList::Delete(int Index) {
    CheckIndex(Index);
    void* temp = FList[size_t(Index)];
    FList.erase(FList.begin() + Index);
    if (temp) Notify(temp, lnDeleted);
}

int TList::Remove(void* Item) {
    const int result = IndexOf(Item);
    if (result >= 0) Delete(result);
    return result;
}

// Only the first occurrence is removed. It reports lnExtracted instead of lnDeleted, so an owning
// TObjectList hands the object back without freeing it. Returns nullptr when the item is not in
// the list.
void* TList::Extract(void* Item) {
    const int i = IndexOf(Item);
    if (i < 0) return nullptr;
    FList.erase(FList.begin() + i);
    if (Item) Notify(Item, lnExtracted);
    return Item;
}

int TList::IndexOf(void* Item) const {
    auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

// Both indexes must lie inside the current count. The item is erased and then reinserted at
// NewIndex, and neither step sends a notification.
void TList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(NewIndex);
    CheckIndex(CurIndex);
    void* item = FList[size_t(CurIndex)];
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, item);
}

void TList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
}

// A null comparison leaves the order unchanged. A negative result from Compare places a before b.
void TList::Sort(TListSortCompare Compare) {
    if (!Compare) return;
    MergeSortVector(FList, [&](void* a, void* b) { return Compare(a, b) < 0; });
}

// Walks from the end so that each Delete shifts only entries that have already been visited.
void TList::Pack() {
    for (int i = Count() - 1; i >= 0; --i)
        if (!FList[size_t(i)]) Delete(i);
}

// SetCount(0) deletes every item with notifications, and only then can the capacity drop to 0 and
// the storage be released.
void TList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

void* TList::First() const {
    return Items(0);
}

void* TList::Last() const {
    return Items(Count() - 1);
}

TList* TList::Expand() {
    if (Count() == FCapacity) Grow();
    return this;
}

void* TList::Items(int Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)];
}

void TList::SetItems(int Index, void* Item) {
    CheckIndex(Index);
    void* temp = FList[size_t(Index)];
    if (temp == Item) return;
    FList[size_t(Index)] = Item;
    if (temp) Notify(temp, lnDeleted);
    if (Item) Notify(Item, lnAdded);
}

// Growing pads the list with nulls and sends no notifications. Shrinking deletes from the end and
// notifies each non-null item.
void TList::SetCount(int NewCount) {
    if (NewCount < 0) Error(QStringLiteral("List count out of bounds (%d)"), NewCount);
    if (NewCount > FCapacity) SetCapacity(NewCount);
    if (NewCount > Count())
        FList.resize(size_t(NewCount), nullptr);
    else
        for (int i = Count() - 1; i >= NewCount; --i)
            Delete(i);
}

// FCapacity is tracked apart from the vector's own capacity. The vector is only reserved upward,
// and its memory is released only at capacity 0.
void TList::SetCapacity(int NewCapacity) {
    if (NewCapacity < Count()) Error(QStringLiteral("List capacity out of bounds (%d)"), NewCapacity);
    FCapacity = NewCapacity;
    if (size_t(NewCapacity) > FList.capacity())
        FList.reserve(size_t(NewCapacity));
    else if (NewCapacity == 0)
        FList.shrink_to_fit();
}

void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------------------------
// TObjectList

TObjectList::~TObjectList() {
    // Free() emptied the list in BeforeDestruction, where freeing an item may raise. After a
    // plain delete each item is freed on its own: one that raises is reported and the rest
    // are still freed.
    while (Count() > 0)
        DestructorCleanup(this, [this] { Delete(Count() - 1); });
}

void TObjectList::BeforeDestruction() {
    TList::BeforeDestruction();
    Clear();
}

// Only lnDeleted frees the object, and only while the list owns its objects. Extracted items stay
// alive.
void TObjectList::Notify(void* Ptr, TListNotification Action) {
    if (FOwnsObjects && Action == lnDeleted) static_cast<TObject*>(Ptr)->Free();
    TList::Notify(Ptr, Action);
}

// A negative AStartAt counts as 0, and null entries are skipped. AExact requires the same class,
// while otherwise a descendant also matches. Returns -1 when nothing is found.
int TObjectList::FindInstanceOf(const TClassInfo* AClass, bool AExact, int AStartAt) const {
    for (int i = std::max(AStartAt, 0); i < Count(); ++i) {
        TObject* o = Items(i);
        if (!o) continue;
        if (AExact ? o->ClassType() == AClass : o->InheritsFrom(AClass)) return i;
    }
    return -1;
}
