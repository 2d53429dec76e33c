// The exact running totals of the group footers and the values each record was fed with. A
// footer item's sum is kept exactly, so a record's old value can be taken out again and the
// sum shown is the exact one rounded once, whatever the order of the records. The fed values
// let a change take out exactly what a record put in, wherever its row has moved since.
//
// Invariants: a footer's totals equal the sum over the records it was fed minus those taken
// out; a record node's fed slot holds what its footers last took in from it, and a slot is in
// use by one record node at most.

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

// X in 64.64 fixed point, read from its bits: a finite double below 2^32 in magnitude whose
// value times 2^64 is a whole number; not minus zero, and no subnormal but plus zero.
bool GroupFooterFixedPoint(double X, __int128& Out) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(X);
    const bool negative = bits >> 63;
    const int exponent = int((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (exponent == 0) {
        if (fraction != 0 || negative) return false;
        Out = 0;
        return true;
    }
    // 0x7ff: not finite; from 1023 + 32 on: 2^32 or more.
    if (exponent >= 1023 + 32) return false;
    const uint64_t mantissa = fraction | (uint64_t(1) << 52);
    // X = mantissa * 2^(exponent - 1075), so X * 2^64 = mantissa * 2^shift.
    const int shift = exponent - 1075 + 64;
    unsigned __int128 magnitude;
    if (shift >= 0) {
        magnitude = (unsigned __int128)mantissa << shift;
    } else {
        // The mantissa's top bit is bit 52: a shift past it leaves a fraction.
        if (shift < -52 || (mantissa & ((uint64_t(1) << -shift) - 1)) != 0) return false;
        magnitude = mantissa >> -shift;
    }
    Out = negative ? -__int128(magnitude) : __int128(magnitude);
    return true;
}

bool TGridGroupDataTreeEh::FedValuesValid() const {
    return FFed && FFed->Valid && FFed->Stride > 0 && FFed->Table && FFed->Table == MemTable();
}

bool TGridGroupDataTreeEh::FedSlotValid(const TGroupDataTreeNodeEh* Record) const {
    return Record->FFedSlot >= 0 && Record->FFedSlot < FFed->SlotCount();
}

void TGridGroupDataTreeEh::ForgetFedValues() noexcept {
    if (FFed && FFed->Valid) FFed->Clear();
}

void TGridGroupDataTreeEh::ReadFedRow(int Row, Variant* Out) {
    IMemTableEh* mt = MemTable();
    const StoredRowReader stored(mt);
    TMemoryRecordEh* rec =
        stored.Usable() && ReadsHaveNoEffects(mt, FFed->Fields) ? stored.Record(Row) : nullptr;
    std::optional<TableReadScope> read;
    for (size_t j = 0; j < FFed->Fields.size(); ++j) {
        TField* f = FFed->Fields[j];
        Variant& out = Out[FFed->Map[j]];
        if (rec && StoredRowReader::Take(rec, f->FieldNo(), stored.PassedType(f), out)) continue;
        if (!read) read.emplace(mt, Row);
        out = f->Value();
    }
}

namespace GroupTreeEh {

void FooterFeeder::Prepare(TGridDataGroupFooterEh* Footer) {
    if (!Footer || Find(Footer)) return;
    Plan plan;
    plan.Footer = Footer;
    TGridDataGroupFooterColumnItemsEh* items = Footer->ColumnItems();
    for (int k = 0; k < items->Count(); ++k) {
        Step step;
        step.Column = items->Item(k);
        step.Type = step.Column->ValueType();
        step.Plain = step.Column->AggregatesPlainly();
        if (step.Plain && step.Type != gfvNonEh)
            if (TField* field = step.Column->AggregatedField()) step.Slot = SlotOf(field);
        plan.Steps.push_back(step);
    }
    FPlans.push_back(std::move(plan));
}

bool FooterFeeder::Apply(TGroupDataTreeNodeEh* FooterNode, const Variant* Old, const Variant* New, int Records) {
    const Plan* plan = Find(FooterNode->DataGroupFooter());
    TFooterSumsEh* sums = FooterNode->FooterSums();
    TFooterValuesEh& values = FooterNode->FooterValues();
    if (!plan || !sums || sums->Items.size() != plan->Steps.size() || values.size() != plan->Steps.size())
        return false;
    // A footer over no record holds no values at all: one that gets its first record or
    // loses its last is counted from its records.
    if (sums->Records <= 0 || sums->Records + Records <= 0) return false;
    sums->Records += Records;
    for (size_t k = 0; k < plan->Steps.size(); ++k) {
        const Step& step = plan->Steps[k];
        if (!step.Plain) return false;
        // Without an aggregate: Null over one record, the empty text over more.
        if (step.Type == gfvNonEh) values[k] = sums->Records > 1 ? FEmptyText : FNull;
        if (!KeptExactly(step.Type) || step.Slot < 0) continue; // no value of the record's counts
        ExactSum& sum = sums->Items[k];
        const Variant& o = Old[step.Slot];
        const Variant& v = New[step.Slot];
        const bool oneKindBefore = sum.OneKind() || sum.NonNull == 0;
        sum.Add(o, -1);
        sum.Add(v, 1);
        switch (step.Type) {
        case gfvCountEh:
            values[k] = Variant(Integer(sum.NonNull));
            break;
        case gfvSumEh:
        case gfvAvgEh:
            if (!sum.Exact()) return false;
            values[k] = sum.Final(step.Type);
            break;
        default: {
            // The extreme stays the first of equal ones in the group's order; with values of
            // one kind only, equal ones are the same value.
            if (!oneKindBefore || !(sum.OneKind() || sum.NonNull == 0)) return false;
            Variant& m = values[k];
            const bool max = step.Type == gfvMaxEh;
            auto beyond = [&](const Variant& A, const Variant& B) { return max ? B < A : A < B; };
            const bool hasOld = !o.IsNull() && !o.IsEmpty();
            const bool hasNew = !v.IsNull() && !v.IsEmpty();
            if (m.IsNull() || m.IsEmpty()) {
                if (hasOld) return false;
                if (hasNew) m = v;
            } else if (hasNew && beyond(v, m)) {
                m = v;
            } else if (hasOld && !beyond(m, o)) {
                return false; // the record may have held the extreme
            }
            break;
        }
        }
    }
    return true;
}

void FooterFeeder::Finalize(TGroupDataTreeNodeEh* FooterNode) {
    const Plan* plan = Find(FooterNode->DataGroupFooter());
    if (!plan) return;
    TFooterValuesEh& values = FooterNode->FooterValues();
    TFooterSumsEh* sums = FooterNode->FooterSums();
    if (sums && sums->Items.size() != values.size()) sums = nullptr;
    for (size_t k = 0; k < plan->Steps.size() && k < values.size(); ++k) {
        const Step& step = plan->Steps[k];
        if (step.Plain) {
            TGridDataGroupFooterColumnItemEh::FinalizeAccumulated(step.Type, values[k]);
            // A sum is the exact one rounded once whenever the values allow it.
            if ((step.Type == gfvSumEh || step.Type == gfvAvgEh) && sums && k < sums->Items.size() &&
                sums->Items[k].Summable() > 0) {
                if (sums->Items[k].Exact())
                    values[k] = sums->Items[k].Final(step.Type);
                else if (sums->Items[k].WideIntegersOnly())
                    values[k] = sums->Items[k].WideFinal(step.Type);
            }
        } else
            step.Column->FinalizeValue(values[k]);
    }
}

} // namespace GroupTreeEh
