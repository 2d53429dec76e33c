// The group tree's flat list of shown rows: which nodes show (a collapsed group hides its
// records and footers), the rows of a subtree in display order, and the splices that take a
// subtree's rows out or put them in, told to the grid in one batch.
//
// Invariants: the flat list is always what a fresh walk of the expanded nodes gives, each node
// listed once at most; the grid hears of every splice before it next reads the list.

#include "lib/dbgrid/DBGridEhGroupTreeInternal.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"

#include <QHashFunctions>
#include <QScopeGuard>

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


bool TGridGroupDataTreeEh::ShowsRow(const TGroupDataTreeNodeEh* Node) const {
    const TGroupDataTreeNodeEh* parent = Node->Parent();
    if (!parent || !Node->Visible()) return false;
    const int i = Node->Index();
    const int count = parent->Count();
    if (i < count) return true;
    if (parent == Root()) return false; // grand totals live in the grid's footer area
    TGridDataGroupLevelEh* level = parent->DataGroupLevel();
    if (i == count && level && level->FooterInGroupRow()) return false; // shown in the group row
    return !Node->DataGroupFooter() || Node->DataGroupFooter()->Visible();
}

void TGridGroupDataTreeEh::AppendChildRows(TGroupDataTreeNodeEh* Parent,
                                           TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& List) const {
    const int count = Parent->Count();
    for (int i = 0; i < Parent->GetCount(); ++i) {
        auto* child = static_cast<TGroupDataTreeNodeEh*>(Parent->FItems[size_t(i)]);
        if (!ShowsRow(child)) continue;
        List.push_back(child);
        if (i < count && child->Expanded()) AppendChildRows(child, List);
    }
}

void TGridGroupDataTreeEh::CollectFlatVisible(TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& List) const {
    List.clear();
    AppendChildRows(Root(), List);
}

void TGridGroupDataTreeEh::RowsOf(TGroupDataTreeNodeEh* Node, TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& Out) const {
    if (!ShowsRow(Node)) return;
    Out.push_back(Node);
    if (Node->Index() < Node->Parent()->Count() && Node->Expanded()) AppendChildRows(Node, Out);
}

bool TGridGroupDataTreeEh::HasRowsUnder(const TGroupDataTreeNodeEh* Parent) const {
    return Parent && (Parent == Root() || (Parent->Expanded() && FlatIndexOfNode(Parent) >= 0));
}

// The first row after Node's subtree in display order: the next sibling with a row, or the
// parent's next one, and so up.
int TGridGroupDataTreeEh::FlatPositionFor(const TGroupDataTreeNodeEh* Node) const {
    for (const TGroupDataTreeNodeEh* a = Node; a && a != Root(); a = a->Parent()) {
        const TGroupDataTreeNodeEh* p = a->Parent();
        for (int j = a->Index() + 1; j < p->GetCount(); ++j)
            if (const int k = FlatIndexOfNode(static_cast<TGroupDataTreeNodeEh*>(p->FItems[size_t(j)])); k >= 0)
                return k;
    }
    return FlatVisibleCount();
}

void TGridGroupDataTreeEh::SpliceFlat(int Index, int Removed, const TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& Inserted) {
    TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& list = FFlatVisibleList;
    const int n = int(Inserted.size());
    const int delta = n - Removed;
    if (delta > 0)
        list.insert(list.begin() + Index + Removed, size_t(delta), nullptr);
    else if (delta < 0)
        list.erase(list.begin() + Index + n, list.begin() + Index + Removed);
    for (int k = 0; k < n; ++k) {
        list[size_t(Index + k)] = Inserted[size_t(k)];
        Inserted[size_t(k)]->FFlatIndex = Index + k;
    }
    if (FLastVisibleIndex >= size_t(Index + Removed))
        FLastVisibleIndex += size_t(ptrdiff_t(delta));
    else if (FLastVisibleIndex >= size_t(Index))
        FLastVisibleIndex = size_t(-1);
    FSplices.push_back({Index, Removed, n});
    ++FRowsStamp;
    ++FFlatStamp;
    (delta > 0 ? FFlatDrift : FFlatDriftUp) += size_t(std::abs(delta));
    // Far drifted places make lookups long: every node's place is written again now and then.
    if (std::max(FFlatDrift, FFlatDriftUp) > 1024) {
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->FFlatIndex = int(i);
        FFlatDrift = FFlatDriftUp = 0;
    }
}

void TGridGroupDataTreeEh::TakeOutRows(TGroupDataTreeNodeEh* Top) {
    if (!Top || !HasRowsUnder(Top->Parent())) return;
    const int at = FlatIndexOfNode(Top);
    if (at < 0) return;
    TTwoEndedVectorEh<TGroupDataTreeNodeEh*> rows;
    RowsOf(Top, rows);
    assert(std::equal(rows.begin(), rows.end(), FFlatVisibleList.begin() + at) && "the rows of a subtree");
    SpliceFlat(at, int(rows.size()), {});
}

void TGridGroupDataTreeEh::PutInRows(TGroupDataTreeNodeEh* Top) {
    if (!Top || !HasRowsUnder(Top->Parent())) return;
    TTwoEndedVectorEh<TGroupDataTreeNodeEh*> rows;
    RowsOf(Top, rows);
    if (!rows.empty()) SpliceFlat(FlatPositionFor(Top), 0, rows);
}

void TGridGroupDataTreeEh::RowsChanged() {
    std::vector<TGroupRowSpliceEh> splices = std::move(FSplices);
    FSplices.clear();
    // Rows that stayed but show other values (footers) are measured again as well.
    for (TGroupDataTreeNodeEh* node : FTouchedRows)
        if (const int i = FlatIndexOfNode(node); i >= 0) splices.push_back({i, 1, 1});
    FTouchedRows.clear();
    if (IDataGroupsGridEh* link = Link()) link->DGGroupRowsSpliced(splices);
}

void TGridGroupDataTreeEh::RebuildFlatVisibleList() {
    CollectFlatVisible(FFlatVisibleList);
    for (size_t i = 0; i < FFlatVisibleList.size(); ++i)
        FFlatVisibleList[i]->FFlatIndex = int(i);
    FFlatDrift = FFlatDriftUp = 0;
    ++FRowsStamp;
    ++FFlatStamp;
    // The grid hears of the whole list: the changes in place made before it are part of it.
    FSplices.clear();
    FTouchedRows.clear();
    TreeChanged();
}

bool TGridGroupDataTreeEh::AllRowsMarked() const {
    bool all = true;
    ForEachNode(Root(), [&](TGroupDataTreeNodeEh* node) { all = all && node->RowHeightNeedUpdate(); });
    return all;
}

void TGridGroupDataTreeEh::UpdateAllDataRowHeights() {
    // Every node but the root, each before its children, reading the lists in place.
    auto mark = [](auto& self, TGroupDataTreeNodeEh* parent) -> void {
        for (TBaseTreeNodeEh* item : parent->FItems) {
            auto* node = static_cast<TGroupDataTreeNodeEh*>(item);
            node->RowDataChanged();
            if (!node->FItems.empty()) self(self, node);
        }
    };
    mark(mark, Root());
}
