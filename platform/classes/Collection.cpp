// TCollection, TCollectionItem and TOwnedCollection.

#include "platform/classes/Classes.h"
#include "platform/classes/ComponentStreams.h"

#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <atomic>
#include <utility>

// ---------------------------------------------------------------------------------------------
// TCollectionItem

namespace {
// Serials start at 1 and only increase; relaxed ordering is enough because each fetch_add still
// returns a distinct value.
std::atomic<uint64_t> NextItemSerial{1};
}

// An item built with a collection is only marked as joining here. It enters the list in
// AfterConstruction, so the collection's hooks see a finished object.
TCollectionItem::TCollectionItem(TCollection* Collection)
    : FCollection(Collection), FSerial(NextItemSerial.fetch_add(1, std::memory_order_relaxed)),
      FJoining(Collection != nullptr) {}

TCollectionItem::~TCollectionItem() {
    RemoveFixupReferences(this);
    if (FJoining) {
        // Never listed: the constructor raised, or AfterConstruction never ran.
        FJoining = false;
        FCollection = nullptr;
    }
    // FLeft is already true when BeforeDestruction ran, so an item freed through Free does not
    // leave the collection twice.
    if (!FLeft) {
        // A plain delete: Free() left the collection in BeforeDestruction, where it may raise.
        FLeft = true;
        if (FCollection) DestructorCleanup(this, [this] { FCollection->RemoveItem(this); });
        // Still listed when the notification raised first: the collection must not keep it.
        if (FCollection) std::erase(FCollection->FItems, this);
    }
}

void TCollectionItem::AfterConstruction() {
    TPersistent::AfterConstruction();
    if (!FJoining) return;
    // FCollection is cleared before InsertItem so the item is not treated as listed; InsertItem
    // sets it back to target once the item is pushed.
    TCollection* target = std::exchange(FCollection, nullptr);
    FJoining = false;
    try {
        target->InsertItem(this);
    } catch (...) {
        // The collection refused to hear of the item: it leaves as any item does, and is out of
        // the list whatever that raises, before Create frees it.
        FLeft = true;
        TryFinally(
            [&] {
                if (FCollection) FCollection->RemoveItem(this);
            },
            [&] {
                std::erase(target->FItems, this);
                FCollection = nullptr;
            });
        throw;
    }
}

void TCollectionItem::BeforeDestruction() {
    TPersistent::BeforeDestruction();
    // FLeft is set before RemoveItem, so the destructor skips leaving even if RemoveItem raises.
    // Joining items are not in any list and have nothing to leave.
    if (!FLeft && !FJoining) {
        FLeft = true;
        if (FCollection) FCollection->RemoveItem(this);
    }
}

void TCollectionItem::SetCollection(TCollection* Value) {
    if (FCollection == Value) return;
    if (FJoining) {
        // Not listed yet: the item joins Value instead once it is whole.
        FCollection = Value;
        FJoining = Value != nullptr;
        return;
    }
    // A typed collection accepts only items whose class inherits from its item class. The item is
    // appended at Value's end and gets a new FID there.
    if (Value && Value->FItemClass.Info && !InheritsFrom(Value->FItemClass.Info))
        throw EListError(QStringLiteral("Invalid property value"));
    if (FCollection) FCollection->RemoveItem(this);
    if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    // Being built: the place the item takes when it joins (the end).
    if (FJoining) return FCollection->Count();
    auto& v = FCollection->FItems;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

void TCollectionItem::SetIndex(int Value) {
    if (FJoining) return; // not listed yet
    const int cur = Index();
    if (cur < 0 || cur == Value) return;
    auto& v = FCollection->FItems;
    // Bounds are checked against the current size before erasing. Example: items [A,B,C],
    // B.SetIndex(2) gives cur=1, then erase gives [A,C] and insert at 2 gives [A,C,B].
    if (Value < 0 || Value >= int(v.size()))
        TList::Error(QStringLiteral("List index out of bounds (%d)"), Value);
    v.erase(v.begin() + cur);
    v.insert(v.begin() + Value, this);
    Changed(true);
}

String TCollectionItem::GetDisplayName() {
    return ClassName();
}

void TCollectionItem::SetDisplayName(const String&) {
    Changed(false);
}

String TCollectionItem::GetNamePath() {
    if (FCollection) return QStringLiteral("%1[%2]").arg(FCollection->GetNamePath()).arg(Index());
    return ClassName();
}

TPersistent* TCollectionItem::GetOwner() {
    return FCollection;
}

void TCollectionItem::Changed(bool AllItems) {
    // An item being built is announced as a whole when it joins.
    if (FJoining) return;
    // Passing nullptr to Update means every item changed. No update fires while the collection is
    // inside BeginUpdate/EndUpdate.
    if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() {
    // Overrides of Notify/Update cannot run any more: the items just leave and are freed.
    FUpdateCount = 1;
    // Items are freed from the back. FLeft and a null FCollection make each item's destructor skip
    // RemoveItem.
    while (!FItems.empty()) {
        TCollectionItem* item = FItems.back();
        FItems.pop_back();
        item->FCollection = nullptr;
        item->FLeft = true;
        delete item;
    }
}

TCollectionItem* TCollection::Add() {
    // A registered factory builds items of the collection's item class; otherwise a plain
    // TCollectionItem is made. In both cases the item joins in AfterConstruction.
    if (FItemClass.Create) return FItemClass.Create(this);
    return ::Create<TCollectionItem>(this);
}

TCollectionItem* TCollection::Insert(int Index) {
    // The new item is appended first and then moved, so Index may range up to the old Count.
    TCollectionItem* item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index) {
    TCollectionItem* item = Items(Index);
    // Delete sends cnDeleting first; Free then sends cnExtracting through BeforeDestruction and
    // RemoveItem.
    Notify(item, cnDeleting);
    item->Free();
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    try {
        // Each Free removes its item from FItems through RemoveItem, which shrinks the loop. The
        // update bracket turns all removals into one Update at the end.
        while (!FItems.empty())
            FItems.back()->Free();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const {
    if (Index < 0 || Index >= Count()) TList::Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return FItems[size_t(Index)];
}

void TCollection::SetItems(int Index, TCollectionItem* Value) {
    Items(Index)->Assign(Value);
}

void TCollection::SetCapacity(int Value) {
    // Capacity only ever grows; a smaller value is ignored.
    if (Value > Count()) FItems.reserve(size_t(Value));
}

TCollectionItem* TCollection::FindItemID(int ID) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == ID) return item;
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++FUpdateCount;
}

void TCollection::EndUpdate() {
    // Changed updates only when the count reaches zero, so nested BeginUpdate/EndUpdate pairs
    // produce a single Update at the outermost end.
    --FUpdateCount;
    Changed();
}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TCollection*>(Source)) {
        if (src == this) return;
        // The outer bracket keeps the EndUpdate inside Clear from firing an Update. Each source
        // item is copied by adding a new item and calling its Assign.
        BeginUpdate();
        try {
            Clear();
            for (int i = 0; i < src->Count(); ++i)
                Add()->Assign(src->Items(i));
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

String TCollection::GetNamePath() {
    const String result = ClassName();
    TPersistent* owner = GetOwner();
    if (!owner) return result;
    const String s = owner->GetNamePath();
    // Example: an owner path of "Form1" and an FPropName of "Columns" give "Form1.Columns".
    // Otherwise the result is just the class name.
    if (s.isEmpty() || FPropName.isEmpty()) return result;
    return s + '.' + FPropName;
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::SetItemName(TCollectionItem*) {}

void TCollection::InsertItem(TCollectionItem* Item) {
    // Steps run in this order: the item is listed, numbered and named, then cnAdded fires, then
    // Changed. Handlers therefore see the item in place with its FID.
    FItems.push_back(Item);
    Item->FCollection = this;
    Item->FID = FNextID++;
    SetItemName(Item);
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
    // cnExtracting fires while the item is still listed. An item that is not found is tolerated
    // and only has its collection cleared.
    Notify(Item, cnExtracting);
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
    Item->FCollection = nullptr;
    Changed();
}

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(AOwner) {}
