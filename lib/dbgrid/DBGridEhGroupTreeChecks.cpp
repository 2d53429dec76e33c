// The group tree's own checks, asserted in debug builds after every build and row event: the
// shape of the tree (no empty groups, children in their level's order, footer items last,
// record keys ending with their view rows, the flat list up to date) and footers that match a
// full pass.
//
// Invariant: a check changes nothing the tree keeps; the full-pass comparison restores every
// value, running total and fed value it touched.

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

namespace {

// Two passes gave the same footer value: of one type, and equal (a NaN is the same as a NaN,
// though no relation holds between them).
bool SameFooterValue(const Variant& A, const Variant& B) {
    const TVarType t = A.VType();
    if (t != B.VType()) return false;
    if (A.IsNull() || A.IsEmpty() || A.IsArray()) return true;
    if ((t == varDouble || t == varSingle || t == varDate) && std::isnan(A.AsDouble()))
        return std::isnan(B.AsDouble());
    return KeyRelation(A, B) == vrEqual;
}

} // namespace

bool TGridGroupDataTreeEh::ReadsMayBeShifted() const {
    IDataGroupsGridEh* link = Link();
    TDataSet* ds = link ? link->DGDataSet() : nullptr;
    if (!ds || ds->State() != dsInsert) return false;
    // The library's own table says whether its reads have moved; another may have.
    auto* table = dynamic_cast<TCustomMemTableEh*>(MemTable());
    return !table || table->InstantReadsShifted();
}

// The pass runs on the side: whatever the answer, the tree keeps every value, running total and
// fed value it had, so that the next change starts from the state it would be in without this
// check.
bool TGridGroupDataTreeEh::FootersMatchFullPass() {
    struct KeptFooter {
        TGroupDataTreeNodeEh* Node;
        TFooterValuesEh Values;
        std::optional<TFooterSumsEh> Sums;
    };
    std::vector<KeptFooter> kept;
    std::vector<std::pair<TGroupDataTreeNodeEh*, int>> fedSlots;
    ForEachNode(Root(), [&](TGroupDataTreeNodeEh* node) {
        if (node->NodeType() == dntDataGroupFooterEh)
            kept.push_back({node, node->FFooterValue,
                            node->FSums ? std::optional<TFooterSumsEh>(*node->FSums) : std::nullopt});
        else if (node->NodeType() == dntDataSetRecordEh)
            fedSlots.emplace_back(node, node->FFedSlot);
    });
    const bool unsure = FFootersUnsure;
    TFedValues* fed = std::exchange(FFed, nullptr);
    const ScopeExit restore{[&]() noexcept {
        delete std::exchange(FFed, fed);
        FFootersUnsure = unsure;
        for (auto& [node, slot] : fedSlots)
            node->FFedSlot = slot;
        for (KeptFooter& k : kept) {
            k.Node->FFooterValue = std::move(k.Values);
            if (k.Sums) {
                if (k.Node->FSums) *k.Node->FSums = std::move(*k.Sums);
            } else {
                delete std::exchange(k.Node->FSums, nullptr);
            }
        }
    }};
    ComputeAllFooterValues();
    bool same = true;
    for (const KeptFooter& k : kept) {
        const TFooterValuesEh& fresh = k.Node->FFooterValue;
        const TFooterValuesEh& values = k.Values;
        if (fresh.size() != values.size()) same = false;
        for (size_t i = 0; same && i < values.size(); ++i)
            same = SameFooterValue(values[i], fresh[i]);
    }
    return same;
}


// ---------------------------------------------------------------------------------------------
// Consistency

bool TGridGroupDataTreeEh::CheckConsistency(String* Problem) const {
    String problem;
    auto fail = [&](const String& text) {
        if (problem.isEmpty()) problem = text;
        return false;
    };
    std::function<bool(TGroupDataTreeNodeEh*)> check = [&](TGroupDataTreeNodeEh* node) -> bool {
        const int count = node->Count();
        if (node->FooterItemCount() > node->GetCount())
            return fail(QStringLiteral("more footer items than children"));
        if (node != Root() && node->NodeType() == dntDataGroupEh && count == 0)
            return fail(QStringLiteral("empty group ") + node->DisplayValue());
        for (int i = 0; i < node->GetCount(); ++i) {
            auto* child = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i));
            if (child->Parent() != node || child->Index() != i || child->Level() != node->Level() + 1)
                return fail(QStringLiteral("bad parent, index or level"));
            if ((i >= count) != (child->NodeType() == dntDataGroupFooterEh))
                return fail(QStringLiteral("footer items are not the last children"));
            if (child->NodeType() == dntDataSetRecordEh) {
                // The key is copied before the row is read: reading the row catches the node up
                // with rows put in or taken out, and reading its key must have done so already.
                const Variant full = child->FullKey();
                const Variant row(Integer(child->DataSetRecordViewNo()));
                if (!full.IsArray() || full[full.ArrayHighBound(1)] != row)
                    return fail(QStringLiteral("record key does not end with its view row"));
            }
            if (i > 0 && i < count) {
                auto* prev = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i - 1));
                const TSortOrderEh order = child->NodeType() == dntDataGroupEh && child->DataGroupLevel()
                                               ? child->DataGroupLevel()->SortOrder()
                                               : soAscEh;
                const TVariantRelationship r = OrderedRelation(prev->KeyValue(), child->KeyValue(), order);
                if (r == vrEqual || r == vrGreaterThan) return fail(QStringLiteral("children out of order"));
            }
            if (!check(child)) return false;
        }
        return true;
    };
    bool ok = check(Root());
    if (ok) {
        TTwoEndedVectorEh<TGroupDataTreeNodeEh*> fresh;
        CollectFlatVisible(fresh);
        if (fresh != FFlatVisibleList) ok = fail(QStringLiteral("flat list out of date"));
    }
    if (Problem) *Problem = problem;
    return ok;
}
