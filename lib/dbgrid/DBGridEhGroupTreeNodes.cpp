// The group tree's nodes and their memory, and the tree's own operations on them: finding the
// place of a key among a parent's children, adding and removing record nodes (and the groups
// they make or empty), the record index by view row, expanding and collapsing levels, moving
// nodes and sorting a level again.
//
// Invariants: a node is freed only through the tree (its arena or the record pool), and every
// free of a record node with a view row bumps RecordNodesStamp, so the record index never hands
// out a freed node; a group never stays without records once a removal is done; a record's key
// array is made from its groups' keys before anyone reads it.

#include "lib/dbgrid/DBGridEhGroupTreeInternal.h"

#include "lib/memtable/HugePageAllocatorEh.h"
#include "lib/memtable/MemRecordPool.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"

#include <QHashFunctions>
#include <QScopeGuard>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KVT_NODE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KVT_NODE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KVT_NODE_POISON(p, n) ((void)(p), (void)(n))
#define KVT_NODE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace GroupTreeEh;

// ---------------------------------------------------------------------------------------------
// Node memory of one tree. A whole build frees about as many nodes as it makes again, so the
// slabs stay with the tree between builds (no new pages to fault in and clear); once every
// node is free, blocks are cut from the first slab again, in order. Every block starts with a
// word naming its arena, or null for a block of the record pool.

class TGroupNodeArenaEh {
public:
    explicit TGroupNodeArenaEh(size_t BlockSize) { FClasses.push_back(Slabs((BlockSize + 7) & ~size_t(7))); }
    TGroupNodeArenaEh(const TGroupNodeArenaEh&) = delete;
    TGroupNodeArenaEh& operator=(const TGroupNodeArenaEh&) = delete;

    size_t BlockSize() const { return FClasses[0].BlockSize; }

    char* Take() { return Taken(FClasses[0].Take()); }
    void Give(char* Block) noexcept { Given(FClasses[0], Block); }

    // Blocks of other sizes (a footer node's exact totals), 16-byte aligned, from slabs of their
    // own that stay with the tree in the same way.
    char* TakeSized(size_t Bytes) { return Taken(ClassOf(SizedBlock(Bytes)).Take()); }
    void GiveSized(char* Block, size_t Bytes) noexcept {
        const size_t size = SizedBlock(Bytes);
        for (size_t i = 1; i < FClasses.size(); ++i)
            if (FClasses[i].BlockSize == size) {
                Given(FClasses[i], Block);
                return;
            }
        assert(!"a block given back to an arena that never gave it out");
    }

    // The tree is going: the arena goes with the last of its blocks.
    void Orphan() noexcept {
        FOrphan = true;
        if (FLive == 0) delete this;
    }

private:
    // Blocks of one size cut from slabs in order; once every block is free they are cut from
    // the first slab again.
    struct Slabs {
        explicit Slabs(size_t Size) : BlockSize(Size) {}
        size_t BlockSize;
        std::vector<std::pair<void*, size_t>> List;
        size_t Slab = 0;
        char* Next = nullptr;
        char* End = nullptr;
        char* FreeList = nullptr;
        size_t Live = 0;

        char* Take() {
            char* block;
            if (FreeList) {
                block = FreeList;
                KVT_NODE_UNPOISON(block, BlockSize);
                FreeList = *reinterpret_cast<char**>(block);
            } else {
                while (size_t(End - Next) < BlockSize)
                    NextSlab();
                block = Next;
                Next += BlockSize;
                KVT_NODE_UNPOISON(block, BlockSize);
            }
            ++Live;
            return block;
        }
        void Give(char* Block) noexcept {
            if (--Live == 0) {
                FreeList = nullptr;
                Slab = 0;
                Next = static_cast<char*>(List[0].first);
                End = Next + List[0].second;
                KVT_NODE_POISON(Block, BlockSize);
                return;
            }
            *reinterpret_cast<char**>(Block) = FreeList;
            FreeList = Block;
            KVT_NODE_POISON(Block, BlockSize);
        }
        void NextSlab() {
            if (Next && Slab + 1 < List.size()) {
                ++Slab;
            } else {
                // 256 KiB first, doubling up to 32 MiB a slab.
                const size_t size =
                    List.empty() ? size_t(256) << 10 : std::min(List.back().second * 2, size_t(32) << 20);
                void* base = HugePages::Map(size);
                try {
                    List.emplace_back(base, size);
                } catch (...) {
                    HugePages::Unmap(base, size);
                    throw;
                }
                KVT_NODE_POISON(base, size);
                Slab = List.size() - 1;
            }
            Next = static_cast<char*>(List[Slab].first);
            End = Next + List[Slab].second;
        }
        void Release() noexcept {
            for (const auto& [base, size] : List) {
                KVT_NODE_UNPOISON(base, size);
                HugePages::Unmap(base, size);
            }
        }
    };

    ~TGroupNodeArenaEh() {
        for (Slabs& c : FClasses)
            c.Release();
    }

    static size_t SizedBlock(size_t Bytes) { return std::max<size_t>((Bytes + 15) & ~size_t(15), 16); }
    Slabs& ClassOf(size_t Size) {
        for (size_t i = 1; i < FClasses.size(); ++i)
            if (FClasses[i].BlockSize == Size) return FClasses[i];
        FClasses.emplace_back(Size);
        return FClasses.back();
    }
    char* Taken(char* Block) noexcept {
        ++FLive;
        return Block;
    }
    void Given(Slabs& Class, char* Block) noexcept {
        Class.Give(Block);
        if (--FLive == 0 && FOrphan) delete this;
    }

    // The nodes' blocks first, then one entry per other size.
    std::vector<Slabs> FClasses;
    size_t FLive = 0;
    bool FOrphan = false;
};

void* GroupTreeTake(TGroupNodeArenaEh* Arena, size_t Bytes) {
    return Arena ? Arena->TakeSized(Bytes) : MemRecordPool::AllocateSized(Bytes);
}

void GroupTreeGive(TGroupNodeArenaEh* Arena, void* Block, size_t Bytes) noexcept {
    if (Arena)
        Arena->GiveSized(static_cast<char*>(Block), Bytes);
    else
        MemRecordPool::FreeSized(Block, Bytes);
}

void* TFooterSumsEh::operator new(size_t Size, TGroupNodeArenaEh* Arena) {
    char* block = static_cast<char*>(GroupTreeTake(Arena, Size + 16));
    *reinterpret_cast<TGroupNodeArenaEh**>(block) = Arena;
    return block + 16;
}

void TFooterSumsEh::operator delete(void* P, size_t Size) noexcept {
    if (!P) return;
    char* block = static_cast<char*>(P) - 16;
    GroupTreeGive(*reinterpret_cast<TGroupNodeArenaEh**>(block), block, Size + 16);
}

void TFooterSumsEh::operator delete(void* P, TGroupNodeArenaEh*) noexcept {
    operator delete(P, sizeof(TFooterSumsEh));
}

// ---------------------------------------------------------------------------------------------
// TGroupDataTreeNodeEh

TGroupDataTreeNodeEh::~TGroupDataTreeNodeEh() {
    delete FSums;
    // Record indexes hold record nodes that have a view row: only such a node's going can leave
    // one stale.
    if (FGroupDataTreeNodeType == dntDataSetRecordEh && FDataSetRecordViewNo >= 0) RecordNodesChanged();
}

void* TGroupDataTreeNodeEh::operator new(size_t Size) {
    return operator new(Size, nullptr);
}

void* TGroupDataTreeNodeEh::operator new(size_t Size, TGroupNodeArenaEh* Arena) {
    char* block;
    if (Arena && Size + NodeHeader <= Arena->BlockSize()) {
        block = Arena->Take();
    } else {
        block = static_cast<char*>(MemRecordPool::Allocate(Size + NodeHeader));
        Arena = nullptr;
    }
    *reinterpret_cast<TGroupNodeArenaEh**>(block) = Arena;
    return block + NodeHeader;
}

void TGroupDataTreeNodeEh::operator delete(void* P) noexcept {
    if (!P) return;
    char* block = static_cast<char*>(P) - NodeHeader;
    if (TGroupNodeArenaEh* arena = *reinterpret_cast<TGroupNodeArenaEh**>(block))
        arena->Give(block);
    else
        MemRecordPool::Free(block);
}

void TGroupDataTreeNodeEh::operator delete(void* P, TGroupNodeArenaEh*) noexcept {
    operator delete(P);
}

// A text the build left to be made is made here; should that raise, the text stays empty.
void TGroupDataTreeNodeEh::TakeTextFromTree() const noexcept {
    FTextFromTree = false;
    const TGridGroupDataTreeEh* tree = Owner();
    if (!tree || FKeyValue.IsNull() || FKeyValue.IsEmpty()) return;
    for (const auto& [level, texts] : tree->FLevelTexts)
        if (level == FDataGroupLevel) {
            try {
                if (const String* text = texts->Find(FKeyValue.AsDouble())) FDisplayValue = *text;
            } catch (...) {
                // Made from the key alone, a text raises only when memory runs out.
            }
            return;
        }
}

void TGridGroupDataTreeEh::TakeAllTextsFromTree() {
    if (FLevelTexts.empty()) return;
    ForEachNode(Root(), [](TGroupDataTreeNodeEh* Node) {
        if (Node->FTextFromTree) Node->TakeTextFromTree();
    });
}

const Variant& TGroupDataTreeNodeEh::FullKey() const {
    // A kept key ends with the row it was last brought up to date with: rows put in or taken
    // out before the record since then are applied first (which rewrites that last item).
    if (FGroupDataTreeNodeType == dntDataSetRecordEh) DataSetRecordViewNo();
    if (FFullKeyFromGroups) MakeFullKey(Parent());
    static const Variant none;
    return FFullKey ? *FFullKey : none;
}

void TGroupDataTreeNodeEh::MakeFullKey(const TGroupDataTreeNodeEh* Group, const TGroupDataTreeNodeEh* Via,
                                       const TGroupDataTreeNodeEh* ViaParent) const {
    std::vector<const Variant*> keys; // nearest group first; the root has no key
    for (const TGroupDataTreeNodeEh* p = Group; p;) {
        const TGroupDataTreeNodeEh* next = p == Via ? ViaParent : p->Parent();
        if (!next) break;
        keys.push_back(&p->FKeyValue);
        p = next;
    }
    const int n = int(keys.size());
    Variant key = VarArrayCreate({0, n}, varVariant);
    auto* items = static_cast<Variant*>(key.ArrayLock());
    for (int i = 0; i < n; ++i)
        items[i] = *keys[size_t(n - 1 - i)];
    items[n] = Variant(Integer(DataSetRecordViewNo()));
    key.ArrayUnlock();
    if (FFullKey)
        *FFullKey = std::move(key);
    else
        FFullKey = std::make_unique<Variant>(std::move(key));
    FFullKeyFromGroups = false;
}

TGridGroupDataTreeEh* TGroupDataTreeNodeEh::Owner() const {
    return static_cast<TGridGroupDataTreeEh*>(FOwner);
}

TGroupDataTreeNodeEh* TGroupDataTreeNodeEh::GetDataItem(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return static_cast<TGroupDataTreeNodeEh*>(FItems[size_t(Index)]);
}

TGroupDataTreeNodeEh* TGroupDataTreeNodeEh::GetFooterItem(int Index) const {
    if (Index < 0 || Index >= FFooterItemCount || Count() + Index >= GetCount()) ListIndexError(Index);
    return static_cast<TGroupDataTreeNodeEh*>(FItems[size_t(Count() + Index)]);
}

Variant TGroupDataTreeNodeEh::GetFooterValues(int Index) const {
    if (Index < 0 || Index >= int(FFooterValue.size())) ListIndexError(Index);
    return FFooterValue[size_t(Index)];
}

void TGroupDataTreeNodeEh::SetFooterItemCount(int Value) {
    Value = std::max(0, Value);
    TGridGroupDataTreeEh* tree = Owner();
    while (FFooterItemCount < Value) {
        TBaseTreeNodeEh* node = tree->CreateNode(String(), nullptr);
        tree->AttachNode(node, this, naAddChildEh, false);
        ++FFooterItemCount;
    }
    if (FFooterItemCount > Value) tree->DropFlatList();
    while (FFooterItemCount > Value) {
        if (GetCount() > 0) tree->DeleteNode(FItems.back(), false);
        --FFooterItemCount;
    }
}

int TGroupDataTreeNodeEh::RowHeight() {
    if (FRowHeightNeedUpdate) UpdateRowHeight();
    return FRowHeight;
}

void TGroupDataTreeNodeEh::SetRowHeight(int Value) {
    FRowHeight = Value;
    FRowHeightNeedUpdate = false;
}

void TGroupDataTreeNodeEh::UpdateRowHeight() {
    TGridGroupDataTreeEh* tree = Owner();
    IDataGroupsGridEh* link = tree ? tree->Link() : nullptr;
    int h = 0;
    if (link) {
        if (FGroupDataTreeNodeType == dntDataSetRecordEh) {
            TableReadScope read(tree->MemTable(), DataSetRecordViewNo());
            h = link->DGDataRowHeight();
        } else {
            h = link->DGGroupRowHeight(this);
        }
    }
    SetRowHeight(h);
}

void TGroupDataTreeNodeEh::ResetFooters() {
    TGridGroupDataTreeEh* tree = Owner();
    TGridDataGroupsEh* groups = tree->GridDataGroups();
    // Every new group comes here: the definitions are taken where they are, with no list of
    // them made per group.
    const bool root = this == tree->Root();
    const bool group = !root && FGroupDataTreeNodeType == dntDataGroupEh && FDataGroupLevel;
    TGridDataGroupFootersEh* used =
        root ? groups->Footers() : (group ? FDataGroupLevel->UsedFooters() : nullptr);
    const int count = used ? used->Count() : 0;
    SetFooterItemCount(count);
    for (int i = 0; i < count; ++i) {
        TGridDataGroupFooterEh* footer = used->Footer(i);
        TGroupDataTreeNodeEh* item = GetFooterItem(i);
        if (item->FGroupDataTreeNodeType == dntDataSetRecordEh && item->FDataSetRecordViewNo >= 0)
            RecordNodesChanged();
        item->FGroupDataTreeNodeType = dntDataGroupFooterEh;
        item->FDataGroupFooter = footer;
        item->FDataGroupLevel = nullptr;
        item->FFooterValue.assign(size_t(footer->ColumnItems()->Count()), Variant());
        item->RowDataChanged();
    }
}

TFooterSumsEh* TGroupDataTreeNodeEh::MadeFooterSums() {
    if (!FSums) {
        // From the arena of the node's own block (none for the root).
        TGroupNodeArenaEh* arena =
            *reinterpret_cast<TGroupNodeArenaEh* const*>(reinterpret_cast<const char*>(this) - NodeHeader);
        FSums = new (arena) TFooterSumsEh(arena);
    }
    return FSums;
}

bool TGroupDataTreeNodeEh::RecordNodeLastInGroup() const {
    const TGroupDataTreeNodeEh* p = Parent();
    return FGroupDataTreeNodeType == dntDataSetRecordEh && p && p->Count() > 0 &&
           p->GetDataItem(p->Count() - 1) == this;
}

bool TGroupDataTreeNodeEh::CanAppendDataRec() const {
    TGridDataGroupsEh* groups = Owner() ? Owner()->GridDataGroups() : nullptr;
    if (!groups || groups->ActiveGroupLevelsCount() == 0) return false;
    TGridDataGroupLevelEh* last = groups->ActiveGroupLevels(groups->ActiveGroupLevelsCount() - 1);
    if (FGroupDataTreeNodeType == dntDataGroupEh) return FDataGroupLevel == last;
    if (FGroupDataTreeNodeType == dntDataGroupFooterEh) {
        const TGroupDataTreeNodeEh* p = Parent();
        return p && p->FGroupDataTreeNodeType == dntDataGroupEh && p->FDataGroupLevel == last &&
               p->FFooterItemCount > 0 && p->GetFooterItem(0) == this;
    }
    return false;
}

void TGroupDataTreeNodeEh::AppendDataRec(IMemTableEh* AIntMemTable, TDataSet* ADataSet) {
    if (!AIntMemTable || !ADataSet || Count() == 0) return;
    TGroupDataTreeNodeEh* last = GetDataItem(Count() - 1);
    if (last->FGroupDataTreeNodeType != dntDataSetRecordEh) return;
    TGridDataGroupsEh* groups = Owner()->GridDataGroups();
    const int row = last->DataSetRecordViewNo();
    Variant key = groups->GetKeyValueForViewRecNo(row);
    key.ArrayPut({key.ArrayHighBound(1)}, Variant(Integer(2147483647)));
    groups->SetInsertingKeyValue(key);

    IDataGroupsGridEh* link = Owner()->Link();
    const bool setHere = link && !link->DGInternalUpdatingDatasetPos();
    if (setHere) link->DGSetInternalUpdatingDatasetPos(true);
    const auto restore = [&] {
        if (!setHere) return;
        TryFinally([&] { link->DGSetCurGroupNodeByViewRow(AIntMemTable->GetInstantReadCurRow(), true); },
                   [&] { link->DGSetInternalUpdatingDatasetPos(false); });
    };
    // The grid's current group row follows the new record also when opening it raised.
    TryFinally(
        [&] {
            if (AIntMemTable->InstantReadRowCount() == row + 1) {
                ADataSet->Append();
            } else {
                TBookmark bm;
                {
                    TableReadScope read(AIntMemTable, row);
                    bm = ADataSet->Bookmark();
                }
                ADataSet->GotoBookmark(bm);
                ADataSet->Next();
                ADataSet->Insert();
            }
        },
        restore);
}

void TGroupDataTreeNodeEh::SortChildren(TObject* ParamSort, bool ARecurse, const TCompareNodesEh& Compare) {
    const int n = Count();
    if (n > 1) {
        std::stable_sort(FItems.begin(), FItems.begin() + n, [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b) {
            return Compare(a, b, ParamSort) < 0;
        });
        for (int i = 0; i < GetCount(); ++i)
            static_cast<TGroupDataTreeNodeEh*>(FItems[size_t(i)])->FIndex = i;
        InvalidateVisibleItems();
    }
    if (ARecurse)
        for (int i = 0; i < n; ++i)
            FItems[size_t(i)]->SortChildren(ParamSort, true, Compare);
}

void TGroupDataTreeNodeEh::SortDataChildren(TSortOrderEh SortOrder, bool ARecurse) {
    TGridGroupDataTreeEh* tree = Owner();
    const int n = Count();
    if (n > 1) {
        // Stable: a comparison that cannot order two keys leaves them where they are.
        std::stable_sort(FItems.begin(), FItems.begin() + n, [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b) {
            return tree->CompareNodes(static_cast<TGroupDataTreeNodeEh*>(a),
                                      static_cast<TGroupDataTreeNodeEh*>(b), SortOrder) < 0;
        });
        for (int i = 0; i < GetCount(); ++i)
            static_cast<TGroupDataTreeNodeEh*>(FItems[size_t(i)])->FIndex = i;
        InvalidateVisibleItems();
    }
    if (ARecurse)
        for (int i = 0; i < n; ++i)
            GetDataItem(i)->SortDataChildren(SortOrder, true);
}

void TGroupDataTreeNodeEh::SetChildren(std::vector<TGroupDataTreeNodeEh*>&& Items) {
    FItems.assign(Items.begin(), Items.end());
    for (size_t i = 0; i < FItems.size(); ++i) {
        auto* child = static_cast<TGroupDataTreeNodeEh*>(FItems[i]);
        child->FParent = this;
        child->FListed = true;
        child->FIndex = int(i);
        if (child->FLevel != FLevel + 1) child->SetLevel(FLevel + 1);
    }
    FHasChildren = !FItems.empty();
    FVisibleItems.clear();
    FVisibleCount = 0;
    FVisibleItemsObsolete = true;
}

void TGroupDataTreeNodeEh::SetViewNo(int ViewNo) {
    SetRowNo(ViewNo);
    RecordNodesChanged();
    if (FGroupDataTreeNodeType != dntDataSetRecordEh) return;
    FKeyValue = Variant(Integer(ViewNo));
    if (FFullKey && FFullKey->IsArray()) FFullKey->ArrayPut({FFullKey->ArrayHighBound(1)}, FKeyValue);
}

void TGroupDataTreeNodeEh::SetRowNo(int ViewNo) {
    FDataSetRecordViewNo = ViewNo;
    FViewNoEpoch = FOwner ? static_cast<TGridGroupDataTreeEh*>(FOwner)->FViewNoEpoch : 0;
}

void TGroupDataTreeNodeEh::CatchUpViewNo() const {
    const TGridGroupDataTreeEh* tree = Owner();
    const std::vector<TGridGroupDataTreeEh::TViewNoShift>& log = tree->FViewNoShifts;
    const unsigned first = tree->FViewNoEpoch - unsigned(log.size());
    int v = FDataSetRecordViewNo;
    if (FViewNoEpoch == first && tree->FViewNoStepsValid) {
        // Not read since the log began: its shifts all at once.
        v = tree->ViewNoAfterLog(v);
    } else {
        // A node older than the log was brought up to date when the log was last emptied.
        size_t i = FViewNoEpoch - first <= log.size() ? FViewNoEpoch - first : 0;
        for (; i < log.size() && v >= 0; ++i) {
            const TGridGroupDataTreeEh::TViewNoShift& s = log[i];
            if (s.Delta != 0) {
                if (v >= s.From) v += s.Delta;
            } else if (v == s.From) {
                v = s.To;
            } else if (s.From < s.To && v > s.From && v <= s.To) {
                --v;
            } else if (s.From > s.To && v >= s.To && v < s.From) {
                ++v;
            }
        }
    }
    FViewNoEpoch = tree->FViewNoEpoch;
    if (v == FDataSetRecordViewNo) return;
    FDataSetRecordViewNo = v;
    if (FGroupDataTreeNodeType != dntDataSetRecordEh) return;
    FKeyValue = Variant(Integer(v));
    if (FFullKey && FFullKey->IsArray()) FFullKey->ArrayPut({FFullKey->ArrayHighBound(1)}, FKeyValue);
}

void TGroupDataTreeNodeEh::PlaceDataChildByViewNo(TGroupDataTreeNodeEh* Child) {
    const int n = Count();
    const int from = Child->Index();
    if (from < 0 || from >= n) return;
    const int viewNo = Child->DataSetRecordViewNo();
    auto before = [&](int i) { return GetDataItem(i)->DataSetRecordViewNo() < viewNo; };
    int to = from;
    while (to > 0 && !before(to - 1))
        --to;
    while (to + 1 < n && before(to + 1))
        ++to;
    if (to == from) return;
    if (to < from)
        std::rotate(FItems.begin() + to, FItems.begin() + from, FItems.begin() + from + 1);
    else
        std::rotate(FItems.begin() + from, FItems.begin() + from + 1, FItems.begin() + to + 1);
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        static_cast<TGroupDataTreeNodeEh*>(FItems[size_t(i)])->FIndex = i;
    InvalidateVisibleItems();
}

// ---------------------------------------------------------------------------------------------
// TGridGroupDataTreeEh

TGridGroupDataTreeEh::TGridGroupDataTreeEh(TGridDataGroupsEh* AGridDataGroups)
    // The root is made while the base is built, before this tree's members: it comes from
    // the record pool; every later node from the tree's arena.
    : TTreeListEh([this]() -> TBaseTreeNodeEh* {
          if (!FRoot) return new TGroupDataTreeNodeEh();
          if (!FNodeArena) FNodeArena = new TGroupNodeArenaEh(NodeHeader + sizeof(TGroupDataTreeNodeEh));
          auto* node = new (FNodeArena) TGroupDataTreeNodeEh();
          node->FViewNoEpoch = FViewNoEpoch;
          node->FFooterValue = TFooterValuesEh(TGroupTreeAllocatorEh<Variant>(FNodeArena));
          return node;
      }),
      FGridDataGroups(AGridDataGroups) {}

TGridGroupDataTreeEh::~TGridGroupDataTreeEh() {
    delete FFed;
    FFed = nullptr;
    FFlatVisibleList.clear();
    // The base frees the nodes after this: the arena stays until the last one is back.
    if (FNodeArena) FNodeArena->Orphan();
}

void TGridGroupDataTreeEh::SetRoot(TGroupDataTreeNodeEh* Value) {
    if (!Value || Value == FRoot || Value->Owner() != this || Value->Parent()) return;
    TBaseTreeNodeEh* old = FRoot;
    FRoot = Value;
    Value->SetLevel(0);
    Value->FIndex = -1;
    DropFlatList();
    delete old;
    RebuildFlatVisibleList();
}

IDataGroupsGridEh* TGridGroupDataTreeEh::Link() const {
    return FGridDataGroups ? FGridDataGroups->Link() : nullptr;
}

IMemTableEh* TGridGroupDataTreeEh::MemTable() const {
    IDataGroupsGridEh* link = Link();
    if (IMemTableEh* mt = link ? link->DGMemTable() : nullptr) return mt;
    return FIntMemTable;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::NewNode() {
    return static_cast<TGroupDataTreeNodeEh*>(CreateNode(String(), nullptr));
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetFlatVisibleItem(int Index) const {
    if (Index < 0 || Index >= FlatVisibleCount()) ListIndexError(Index);
    return FFlatVisibleList[size_t(Index)];
}

// A node listed moved at most as far as the rows put in and taken out since its place was last
// written: it is looked for that far on either side of it.
int TGridGroupDataTreeEh::FlatIndexOfNode(const TGroupDataTreeNodeEh* Node) const {
    if (!Node) return -1;
    const TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& list = FFlatVisibleList;
    const int n = int(list.size());
    const int h = Node->FFlatIndex;
    if (h < 0) return -1;
    auto found = [&](int i) {
        Node->FFlatIndex = i;
        FLastVisibleIndex = size_t(i);
        return i;
    };
    if (h < n && list[size_t(h)] == Node) return found(h);
    const int down = int(std::min(FFlatDrift, size_t(INT_MAX / 2)));
    const int up = int(std::min(FFlatDriftUp, size_t(INT_MAX / 2)));
    for (int k = 1; (k <= down && h + k < n) || (k <= up && h - k >= 0); ++k) {
        if (k <= down && h + k < n && list[size_t(h + k)] == Node) return found(h + k);
        if (k <= up && h - k >= 0 && h - k < n && list[size_t(h - k)] == Node) return found(h - k);
    }
    return -1;
}

// Callers may ask about nodes already freed: the list is searched, the node never read.
// A node is listed once at most, so finding it where it was last found settles it.
int TGridGroupDataTreeEh::IndexOfVisibleNode(TGroupDataTreeNodeEh* Node) const {
    if (!Node) return -1;
    if (FLastVisibleIndex < FFlatVisibleList.size() && FFlatVisibleList[FLastVisibleIndex] == Node)
        return int(FLastVisibleIndex);
    auto it = std::find(FFlatVisibleList.begin(), FFlatVisibleList.end(), Node);
    if (it == FFlatVisibleList.end()) return -1;
    FLastVisibleIndex = size_t(it - FFlatVisibleList.begin());
    return int(FLastVisibleIndex);
}

int TGridGroupDataTreeEh::IndexOfVisibleRecordViewNo(int RecordViewNo) const {
    // Any row: a group row carries its first record's number and comes before that record.
    for (int i = 0; i < FlatVisibleCount(); ++i)
        if (FFlatVisibleList[size_t(i)]->DataSetRecordViewNo() == RecordViewNo) return i;
    return -1;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNodeByRecordViewNo(int RecordViewNo) const {
    if (RecordViewNo < 0) return nullptr;
    if (FRecordNodeIndexStamp != RecordNodesStamp) {
        // One walk indexes every record node; the first in depth-first order wins, as a walk
        // per lookup would find it.
        FRecordNodeIndex.clear();
        for (TBaseTreeNodeEh* n = GetFirst(); n; n = GetNext(n)) {
            auto* node = static_cast<TGroupDataTreeNodeEh*>(n);
            const int row = node->DataSetRecordViewNo();
            if (node->NodeType() != dntDataSetRecordEh || row < 0) continue;
            if (size_t(row) >= FRecordNodeIndex.size()) FRecordNodeIndex.resize(size_t(row) + 1, nullptr);
            if (!FRecordNodeIndex[size_t(row)]) FRecordNodeIndex[size_t(row)] = node;
        }
        FRecordNodeIndexStamp = RecordNodesStamp;
    }
    return size_t(RecordViewNo) < FRecordNodeIndex.size() ? FRecordNodeIndex[size_t(RecordViewNo)] : nullptr;
}

void TGridGroupDataTreeEh::FillGroupNode(TGroupDataTreeNodeEh* Node, TGridDataGroupLevelEh* Level,
                                         const Variant& Key, int RecViewNo, const String* Text,
                                         bool TextFromTree) {
    if (Node->FGroupDataTreeNodeType == dntDataSetRecordEh && Node->FDataSetRecordViewNo >= 0)
        RecordNodesChanged();
    Node->FGroupDataTreeNodeType = dntDataGroupEh;
    Node->FDataGroupLevel = Level;
    Node->SetRowNo(RecViewNo);
    Node->FKeyValue = Key;
    Node->FTextFromTree = TextFromTree;
    if (TextFromTree)
        Node->FDisplayValue = String();
    else if (Text)
        Node->FDisplayValue = *Text;
    else
        Node->FDisplayValue = Level ? Level->GetKeyValueAsText(Node) : VarToStr(Key);
    // Set directly: a new node is not shown yet, so nobody is told.
    Node->FExpanded = FGridDataGroups->DefaultStateExpanded();
    Node->RowDataChanged();
    Node->ResetFooters();
}

void TGridGroupDataTreeEh::FillRecordNode(TGroupDataTreeNodeEh* Node, int RecViewNo, const Variant& FullKey) {
    Node->FGroupDataTreeNodeType = dntDataSetRecordEh;
    RecordNodesChanged();
    Node->FDataGroupLevel = nullptr;
    Node->SetRowNo(RecViewNo);
    if (FullKey.IsEmpty())
        Node->FFullKey.reset();
    else if (Node->FFullKey)
        *Node->FFullKey = FullKey;
    else
        Node->FFullKey = std::make_unique<Variant>(FullKey);
    Node->FFullKeyFromGroups = false;
    Node->FKeyValue = Variant(Integer(RecViewNo));
    Node->RowDataChanged();
}

// The key array of the row instant reading is positioned on.
Variant TGridGroupDataTreeEh::RecordKey(int RecViewNo) {
    const int n = FGridDataGroups->ActiveGroupLevelsCount();
    Variant key = VarArrayCreate({0, n}, varVariant);
    for (int i = 0; i < n; ++i)
        key.ArrayPut({i}, FGridDataGroups->ActiveGroupLevels(i)->GetKeyValue());
    key.ArrayPut({n}, Variant(Integer(RecViewNo)));
    return key;
}

int TGridGroupDataTreeEh::CompareNodes(TGroupDataTreeNodeEh* Node1, TGroupDataTreeNodeEh* Node2,
                                       TSortOrderEh ParamSort) const {
    if (!Node1 || !Node2 || Node1->NodeType() != dntDataGroupEh) return 0;
    switch (OrderedRelation(Node1->KeyValue(), Node2->KeyValue(), ParamSort)) {
    case vrLessThan:
        return -1;
    case vrGreaterThan:
        return 1;
    default:
        return 0;
    }
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNodeToInsertForKey1(TGroupDataTreeNodeEh* ParentNode,
                                                                   const Variant& Key1,
                                                                   TSortOrderEh SortOrder,
                                                                   TNodeAttachModeEh& InsertMode) const {
    InsertMode = naAddChildEh;
    const int count = ParentNode->Count();
    if (count == 0) return nullptr;
    bool unordered = false;
    auto rel = [&](int i) {
        const TVariantRelationship r =
            OrderedRelation(ParentNode->GetDataItem(i)->KeyValue(), Key1, SortOrder);
        if (r == vrNotEqual) unordered = true;
        return r;
    };
    TGroupDataTreeNodeEh* result = nullptr;
    if (rel(0) == vrGreaterThan) {
        InsertMode = naInsertEh;
        return ParentNode->GetDataItem(0);
    }
    if (!unordered && rel(count - 1) == vrLessThan) {
        InsertMode = naAddEh;
        return ParentNode->GetDataItem(count - 1);
    }
    if (!unordered) {
        int lo = 0, hi = count - 1, probe = hi / 2;
        while (true) {
            const TVariantRelationship r = rel(probe);
            if (r == vrNotEqual) break;
            if (r == vrEqual) return ParentNode->GetDataItem(probe);
            if (r == vrGreaterThan)
                hi = probe;
            else
                lo = probe;
            const int next = (lo + hi) / 2;
            if (next == probe) {
                if (probe + 1 >= count) {
                    unordered = true; // only an inconsistent ordering gets here
                    break;
                }
                result = ParentNode->GetDataItem(probe + 1);
                const TVariantRelationship rc = KeyRelation(result->KeyValue(), Key1);
                if (rc == vrNotEqual) {
                    unordered = true;
                    break;
                }
                InsertMode = rc == vrEqual ? naAddChildEh : naInsertEh;
                return result;
            }
            probe = next;
        }
    }
    // A key that cannot be ordered against the others joins only a group with an equal key;
    // otherwise it gets a group of its own after the others.
    InsertMode = naAddChildEh;
    for (int i = 0; i < count; ++i)
        if (SameKey(ParentNode->GetDataItem(i)->KeyValue(), Key1)) return ParentNode->GetDataItem(i);
    return nullptr;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AddChildDataNode(const String& Text, TGroupDataTreeNodeEh* Parent,
                                                             TObject* Data) {
    auto* node = static_cast<TGroupDataTreeNodeEh*>(CreateNode(Text, Data));
    AddDataNode(node, Parent, naAddChildEh, true);
    return node;
}

void TGridGroupDataTreeEh::AddDataNode(TGroupDataTreeNodeEh* Node, TGroupDataTreeNodeEh* Destination,
                                       TNodeAttachModeEh Mode, bool ReIndex) {
    if (!Destination) Destination = Root();
    TGroupDataTreeNodeEh* parent = nullptr;
    if (Mode == naAddChildEh)
        parent = Destination;
    else if (Mode == naAddEh)
        parent = Destination->Parent();
    // Footer items stay last: a last data child goes in front of the first footer item.
    if (parent && parent->FooterItemCount() > 0 && parent->GetCount() > parent->Count()) {
        AttachNode(Node, parent->GetFooterItem(0), naInsertEh, true);
        return;
    }
    AttachNode(Node, Destination, Mode, ReIndex);
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AddRecordNodeForKey(const Variant& AKey, int RecViewNo) {
    return AddRecordNode(AKey, RecViewNo, nullptr);
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AddRecordNode(const Variant& AKey, int RecViewNo,
                                                          TGroupDataTreeNodeEh** Made) {
    const int n = FGridDataGroups->ActiveGroupLevelsCount();
    TGroupDataTreeNodeEh* first = nullptr;
    TGroupDataTreeNodeEh* node = Root();
    bool found = true;
    for (int i = 0; i < n; ++i) {
        TGridDataGroupLevelEh* level = FGridDataGroups->ActiveGroupLevels(i);
        const Variant key1 = AKey.IsArray() && i <= AKey.ArrayHighBound(1) ? AKey[i] : Variant();
        TNodeAttachModeEh mode = naAddChildEh;
        TGroupDataTreeNodeEh* target =
            found ? GetNodeToInsertForKey1(node, key1, level->SortOrder(), mode) : nullptr;
        if (target && mode == naAddChildEh) {
            node = target;
            if (node->DataSetRecordViewNo() == -1) node->SetRowNo(RecViewNo);
            continue;
        }
        TGroupDataTreeNodeEh* group = NewNode();
        if (target)
            AddDataNode(group, target, mode, true);
        else
            AddDataNode(group, node, naAddChildEh, true);
        FillGroupNode(group, level, key1, RecViewNo);
        found = false;
        node = group;
        if (!first) first = group;
    }
    TGroupDataTreeNodeEh* rec = NewNode();
    if (Made) *Made = first ? first : rec;
    TNodeAttachModeEh mode = naAddChildEh;
    TGroupDataTreeNodeEh* target =
        found ? GetNodeToInsertForKey1(node, Variant(Integer(RecViewNo)), soAscEh, mode) : nullptr;
    if (target) {
        if (mode == naAddChildEh) mode = naInsertEh;
        AddDataNode(rec, target, mode, true);
    } else {
        AddDataNode(rec, node, naAddChildEh, true);
    }
    return rec;
}

void TGridGroupDataTreeEh::DeleteRecordNode(TGroupDataTreeNodeEh* RecNode) {
    if (!RecNode || RecNode == Root()) return;
    // Nodes are about to be freed: the flat list must not hand them to the grid meanwhile.
    DropFlatList();
    RemoveRecordNode(RecNode);
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::TopOfRemoval(TGroupDataTreeNodeEh* RecNode) const {
    // As RemoveRecordNode walks up: the highest group the record's removal leaves empty.
    TGroupDataTreeNodeEh* top = RecNode;
    TGroupDataTreeNodeEh* parent = RecNode->Parent();
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && parent && parent != Root(); ++i) {
        if (parent->Count() > 1) break;
        top = parent;
        parent = parent->Parent();
    }
    return top;
}

void TGridGroupDataTreeEh::FillIndexedRecordNode(TGroupDataTreeNodeEh* Node, int RecViewNo,
                                                 const Variant& FullKey) {
    const bool indexed = FRecordNodeIndexStamp == RecordNodesStamp;
    FillRecordNode(Node, RecViewNo, FullKey);
    if (!indexed || RecViewNo < 0) return;
    if (size_t(RecViewNo) >= FRecordNodeIndex.size()) FRecordNodeIndex.resize(size_t(RecViewNo) + 1, nullptr);
    FRecordNodeIndex[size_t(RecViewNo)] = Node;
    FRecordNodeIndexStamp = RecordNodesStamp;
}

void TGridGroupDataTreeEh::DeleteIndexedRecordNode(TGroupDataTreeNodeEh* RecNode, int RecViewNo) {
    const bool indexed = FRecordNodeIndexStamp == RecordNodesStamp;
    RemoveRecordNode(RecNode);
    if (!indexed) return;
    if (size_t(RecViewNo) < FRecordNodeIndex.size())
        FRecordNodeIndex.erase(FRecordNodeIndex.begin() + RecViewNo);
    FRecordNodeIndexStamp = RecordNodesStamp;
}

void TGridGroupDataTreeEh::RemoveRecordNode(TGroupDataTreeNodeEh* RecNode) {
    TGroupDataTreeNodeEh* parent = RecNode->Parent();
    DeleteChildNode(RecNode);
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && parent && parent != Root(); ++i) {
        if (parent->Count() > 0) break;
        TGroupDataTreeNodeEh* up = parent->Parent();
        DeleteChildNode(parent);
        parent = up;
    }
}

void TGridGroupDataTreeEh::DeleteChildNode(TGroupDataTreeNodeEh* Node) {
    // A group may have many groups below it: those before the node keep their numbers.
    TGroupDataTreeNodeEh* parent = Node->Parent();
    const int at = Node->Index();
    if (!parent || at < 0 || at >= parent->GetCount() || parent->GetItem(at) != Node) {
        DeleteNode(Node, true);
        return;
    }
    DeleteNode(Node, false);
    if (at < parent->GetCount()) ReIndexChildren(parent, false, at, -1); // footer items too
}

void TGridGroupDataTreeEh::DeleteEmptyNodes() {
    DropFlatList();
    // Bottom-up, one pass: a group emptied by its children's removal goes in the same pass.
    // The list of kept children is only made once a child goes: after a whole build nearly
    // every group keeps all of its children.
    std::function<void(TGroupDataTreeNodeEh*)> prune = [&](TGroupDataTreeNodeEh* node) {
        std::vector<TGroupDataTreeNodeEh*> kept;
        bool dropped = false;
        const int count = node->GetCount();
        for (int i = 0; i < count; ++i) {
            auto* child = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i));
            if (child->NodeType() == dntDataGroupEh) {
                prune(child);
                if (child->Count() == 0) {
                    if (!dropped) {
                        kept.reserve(size_t(count));
                        for (int j = 0; j < i; ++j)
                            kept.push_back(static_cast<TGroupDataTreeNodeEh*>(node->GetItem(j)));
                        dropped = true;
                    }
                    delete child;
                    continue;
                }
            }
            if (dropped) kept.push_back(child);
        }
        if (dropped) node->SetChildren(std::move(kept));
    };
    prune(Root());
}

void TGridGroupDataTreeEh::DeleteRecordNodes() {
    // Nodes are about to be freed: the flat list must not hand them to the grid meanwhile.
    DropFlatList();
    std::function<void(TGroupDataTreeNodeEh*, int)> strip = [&](TGroupDataTreeNodeEh* node, int depth) {
        node->SetRowNo(-1);
        RecordNodesChanged();
        std::vector<TGroupDataTreeNodeEh*> kept;
        bool dropped = false;
        for (int i = 0; i < node->GetCount(); ++i) {
            auto* child = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i));
            if (child->NodeType() == dntDataSetRecordEh) {
                delete child;
                dropped = true;
                continue;
            }
            strip(child, depth + 1);
            if (child->NodeType() == dntDataGroupEh && child->Count() == 0) {
                const int li = depth; // a child of a node at depth d belongs to active level d
                TGridDataGroupLevelEh* active = li < FGridDataGroups->ActiveGroupLevelsCount()
                                                    ? FGridDataGroups->ActiveGroupLevels(li)
                                                    : nullptr;
                if (child->DataGroupLevel() != active) {
                    delete child;
                    dropped = true;
                    continue;
                }
            }
            kept.push_back(child);
        }
        if (dropped) node->SetChildren(std::move(kept));
    };
    strip(Root(), 0);
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetFirstNodeAtLevel(int Level) const {
    for (TBaseTreeNodeEh* n = GetFirst(); n; n = GetNext(n))
        if (n->Level() == Level) return static_cast<TGroupDataTreeNodeEh*>(n);
    return nullptr;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNextNodeAtLevel(TGroupDataTreeNodeEh* Node, int Level) const {
    for (TBaseTreeNodeEh* n = GetNext(Node); n; n = GetNext(n))
        if (n->Level() == Level) return static_cast<TGroupDataTreeNodeEh*>(n);
    return nullptr;
}

void TGridGroupDataTreeEh::CollapseLevelNodes(int Level) {
    {
        BeginUpdate();
        const auto end = qScopeGuard([this] { EndUpdate(); });
        for (TGroupDataTreeNodeEh* n = GetFirstNodeAtLevel(Level); n; n = GetNextNodeAtLevel(n, Level))
            n->WriteExpanded(false);
    }
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ExpandLevelNodes(int Level) {
    {
        BeginUpdate();
        const auto end = qScopeGuard([this] { EndUpdate(); });
        for (TGroupDataTreeNodeEh* n = GetFirstNodeAtLevel(Level); n; n = GetNextNodeAtLevel(n, Level))
            n->WriteExpanded(true);
    }
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ExpandedChanged(TBaseTreeNodeEh* Node) {
    TTreeListEh::ExpandedChanged(Node);
    if (FUpateCount == 0) RebuildFlatVisibleList();
}

// A record whose key array is still to be made from its groups' keys gets it before it
// leaves them.
void TGridGroupDataTreeEh::MoveTo(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                                  bool ReIndex) {
    if (auto* node = dynamic_cast<TGroupDataTreeNodeEh*>(Node)) {
        auto make = [](TGroupDataTreeNodeEh* n) {
            if (n->FFullKeyFromGroups) n->MakeFullKey(n->Parent());
        };
        make(node);
        ForEachNode(node, make);
    }
    TTreeListEh::MoveTo(Node, Destination, Mode, ReIndex);
}

void TGridGroupDataTreeEh::NodeMoved(TBaseTreeNodeEh* Node, bool Removed, int OldIndex,
                                     TBaseTreeNodeEh* OldParent) {
    auto* node = Removed ? dynamic_cast<TGroupDataTreeNodeEh*>(Node) : nullptr;
    auto* oldParent = Removed ? dynamic_cast<TGroupDataTreeNodeEh*>(OldParent) : nullptr;
    if (node && oldParent) {
        if (node->FFullKeyFromGroups) node->MakeFullKey(oldParent);
        ForEachNode(node, [&](TGroupDataTreeNodeEh* n) {
            if (n->FFullKeyFromGroups) n->MakeFullKey(n->Parent(), node, oldParent);
        });
    }
    TTreeListEh::NodeMoved(Node, Removed, OldIndex, OldParent);
}

void TGridGroupDataTreeEh::ExpandNodePathToView(TGroupDataTreeNodeEh* Node) {
    ExpandPathToView(Node);
}

bool TGridGroupDataTreeEh::ExpandPathToView(TGroupDataTreeNodeEh* Node) {
    if (!Node) return false;
    bool opened = false;
    BeginUpdate();
    const auto end = qScopeGuard([this] { EndUpdate(); });
    for (TGroupDataTreeNodeEh* p = Node->Parent(); p && p != Root(); p = p->Parent())
        if (!p->Expanded()) {
            p->WriteExpanded(true);
            opened = true;
        }
    return opened;
}

void TGridGroupDataTreeEh::ResortLevel(int LevelIndex, TSortOrderEh SortOrder) {
    {
        BeginUpdate();
        const auto end = qScopeGuard([this] { EndUpdate(); });
        if (LevelIndex == 0) {
            Root()->SortDataChildren(SortOrder, false);
        } else {
            for (TGroupDataTreeNodeEh* n = GetFirstNodeAtLevel(LevelIndex); n;
                 n = GetNextNodeAtLevel(n, LevelIndex))
                n->SortDataChildren(SortOrder, false);
        }
    }
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::DeleteRecordNodesUpToLevel(int Level) {
    if (Level <= 0) return;
    // Nodes are about to be freed: the flat list must not hand them to the grid meanwhile.
    DropFlatList();
    std::function<void(TGroupDataTreeNodeEh*)> cut = [&](TGroupDataTreeNodeEh* node) {
        if (node->Level() == Level - 1) {
            std::vector<TGroupDataTreeNodeEh*> kept;
            bool dropped = false;
            for (int i = 0; i < node->GetCount(); ++i) {
                auto* child = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i));
                if (child->NodeType() == dntDataGroupEh) {
                    delete child;
                    dropped = true;
                } else {
                    kept.push_back(child);
                }
            }
            if (dropped) node->SetChildren(std::move(kept));
            return;
        }
        for (int i = 0; i < node->Count(); ++i)
            cut(node->GetDataItem(i));
    };
    cut(Root());
}
