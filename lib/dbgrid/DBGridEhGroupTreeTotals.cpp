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

// ---------------------------------------------------------------------------------------------
// Exact double sums

// Fixed point with its lowest bit at 2^-1074 (the smallest subnormal), in 32-bit digits held in
// 64-bit words whose carries are put off: a value adds at most 2^32 - 1 to three words, so the
// words take 2^30 additions before they are brought back to digits. The digits reach past
// 2^1024 by 2^33 and more, room for the sum of 2^31 values of the largest size.
struct TExactDoubleSumEh::TWide {
    static constexpr int Digits = 68;
    static constexpr int FixedShift = 1074 - 64; // where a 64.64 total's lowest bit sits
    static constexpr int MaxPending = 1 << 30;
    int64_t Words[Digits] = {};
    int Pending = 0; // additions since the words were last digits
    int PosInfs = 0, NegInfs = 0, NaNs = 0;

    // Every word but the top one a digit in [0, 2^32), the top one keeping the sign.
    static void Normalize(int64_t* W) noexcept {
        int64_t carry = 0;
        for (int i = 0; i < Digits - 1; ++i) {
            const int64_t v = W[i] + carry;
            W[i] = v & 0xffffffff;
            carry = (v - W[i]) / (int64_t(1) << 32);
        }
        W[Digits - 1] += carry;
    }
    void Normalize() noexcept {
        Normalize(Words);
        Pending = 0;
    }
    void Room(int More) noexcept {
        if (Pending + More >= MaxPending) Normalize();
        Pending += More;
    }
    // Magnitude M (below 2^128 / 2^31) at bit Shift, added or taken out.
    static void Put(int64_t* W, unsigned __int128 M, int Shift, int Sign) noexcept {
        int at = Shift / 32;
        const int bit = Shift % 32;
        // The low part first, then the rest a digit at a time.
        W[at++] += Sign * int64_t((uint64_t(M) << bit) & 0xffffffff);
        M >>= 32 - bit;
        for (; M != 0; ++at, M >>= 32)
            W[at] += Sign * int64_t(uint64_t(M) & 0xffffffff);
    }
};

TExactDoubleSumEh::TWide* TExactDoubleSumEh::Clone(const TWide* Wide) {
    return new TWide(*Wide);
}

void TExactDoubleSumEh::Free(TWide* Wide) noexcept {
    delete Wide;
}

bool TExactDoubleSumEh::HasNaN() const {
    return FWide && FWide->NaNs > 0;
}

TExactDoubleSumEh::TWide& TExactDoubleSumEh::Wide() {
    if (!FWide) FWide = new TWide();
    return *FWide;
}

void TExactDoubleSumEh::AddOther(double X, int Sign) {
    FCount += Sign;
    if (std::isnan(X)) {
        Wide().NaNs += Sign;
        return;
    }
    if (std::isinf(X)) {
        (X > 0 ? Wide().PosInfs : Wide().NegInfs) += Sign;
        return;
    }
    if (X == 0) {
        FNegZeros += Sign; // only a minus zero misses the quick path
        return;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(X);
    const int exponent = int((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (exponent != 0) mantissa |= uint64_t(1) << 52;
    // X = mantissa * 2^(max(exponent, 1) - 1075): the mantissa's lowest bit at max(exponent, 1) - 1.
    TWide& w = Wide();
    w.Room(1);
    TWide::Put(w.Words, mantissa, std::max(exponent, 1) - 1, (bits >> 63) ? -Sign : Sign);
}

void TExactDoubleSumEh::Add(const TExactDoubleSumEh& S, int Sign) {
    FFixed += Sign > 0 ? S.FFixed : -S.FFixed;
    FCount += Sign * S.FCount;
    FNegZeros += Sign * S.FNegZeros;
    if (!S.FWide) return;
    TWide& w = Wide();
    w.Room(S.FWide->Pending + 1);
    for (int i = 0; i < TWide::Digits; ++i)
        w.Words[i] += Sign * S.FWide->Words[i];
    w.PosInfs += Sign * S.FWide->PosInfs;
    w.NegInfs += Sign * S.FWide->NegInfs;
    w.NaNs += Sign * S.FWide->NaNs;
}

double TExactDoubleSumEh::Value() const {
    const double zero = FCount > 0 && FNegZeros == FCount ? -0.0 : 0.0;
    // The 128-bit total rounded once; scaling by 2^-64 is exact (a total not zero is at least 2^-64).
    if (!FWide) return FFixed == 0 ? zero : static_cast<double>(FFixed) * 0x1p-64;
    const TWide& w = *FWide;
    if (w.NaNs > 0 || (w.PosInfs > 0 && w.NegInfs > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (w.PosInfs > 0) return std::numeric_limits<double>::infinity();
    if (w.NegInfs > 0) return -std::numeric_limits<double>::infinity();
    // The whole sum in digits, its sign, and its magnitude.
    int64_t d[TWide::Digits];
    std::copy(std::begin(w.Words), std::end(w.Words), d);
    const bool negativeFixed = FFixed < 0;
    TWide::Put(d, negativeFixed ? -(unsigned __int128)FFixed : (unsigned __int128)FFixed, TWide::FixedShift,
               negativeFixed ? -1 : 1);
    TWide::Normalize(d);
    const bool negative = d[TWide::Digits - 1] < 0;
    if (negative) {
        for (int64_t& x : d)
            x = -x;
        TWide::Normalize(d);
    }
    int top = TWide::Digits - 1;
    while (top >= 0 && d[top] == 0)
        --top;
    if (top < 0) return zero;
    assert(d[top] < (int64_t(1) << 32) && "an exact sum within its digits");
    auto digit = [&](int i) -> uint64_t { return i >= 0 ? uint64_t(d[i]) : 0; };
    // The three digits from the top one: 65 to 96 bits, of which the top 53 are kept.
    const unsigned __int128 window =
        (unsigned __int128)digit(top) << 64 | (unsigned __int128)digit(top - 1) << 32 | digit(top - 2);
    const int high = 32 * top + (63 - std::countl_zero(uint64_t(d[top]))); // the top bit's place
    const int low = 32 * (top - 2);                                        // the window's lowest
    double magnitude;
    if (high < 53) {
        // Below 2^-1021: a whole number of the smallest steps, which a double holds exactly.
        magnitude = std::ldexp(static_cast<double>(uint64_t(window >> (-low))), -1074);
    } else {
        const int cut = high - 52 - low; // the bits of the window below the kept ones
        uint64_t kept = uint64_t(window >> cut);
        const unsigned __int128 rest = window & (((unsigned __int128)1 << cut) - 1);
        const unsigned __int128 half = (unsigned __int128)1 << (cut - 1);
        bool below = false; // any bit under the window
        for (int i = top - 3; i >= 0 && !below; --i)
            below = d[i] != 0;
        if (rest > half || (rest == half && (below || (kept & 1))))
            ++kept; // 2^53 at most, which the double takes as it is
        magnitude = std::ldexp(static_cast<double>(kept), low + cut - 1074);
    }
    return negative ? -magnitude : magnitude;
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
        if (KeptExactly(step.Type)) step.Sum = int(plan.Kept++);
        plan.Steps.push_back(step);
    }
    FPlans.push_back(std::move(plan));
}

bool FooterFeeder::Apply(TGroupDataTreeNodeEh* FooterNode, const Variant* Old, const Variant* New,
                         int Records) {
    const Plan* plan = Find(FooterNode->DataGroupFooter());
    TFooterSumsEh* sums = FooterNode->FooterSums();
    TFooterValuesEh& values = FooterNode->FooterValues();
    if (!plan || !sums || sums->Steps != plan->Steps.size() || sums->Items.size() != plan->Kept ||
        values.size() != plan->Steps.size())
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
        ExactSum& sum = sums->Items[size_t(step.Sum)];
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
            values[k] = sum.Final(step.Type == gfvAvgEh);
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
            // A NaN coming or going, or held: counted again from the records.
            if (sum.Reals.HasNaN() || (hasOld && o.VType() == varDouble && std::isnan(o.AsDouble())) ||
                (hasNew && v.VType() == varDouble && std::isnan(v.AsDouble())))
                return false;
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
    if (sums && (sums->Steps != values.size() || sums->Items.size() != plan->Kept)) sums = nullptr;
    for (size_t k = 0; k < plan->Steps.size() && k < values.size(); ++k) {
        const Step& step = plan->Steps[k];
        if (step.Plain) {
            TGridDataGroupFooterColumnItemEh::FinalizeAccumulated(step.Type, values[k]);
            // A sum is the exact one rounded once whenever the values allow it.
            const ExactSum* sum = sums && step.Sum >= 0 ? &sums->Items[size_t(step.Sum)] : nullptr;
            if ((step.Type == gfvSumEh || step.Type == gfvAvgEh) && sum && sum->Summable() > 0) {
                if (sum->Exact()) values[k] = sum->Final(step.Type == gfvAvgEh);
            }
        } else
            step.Column->FinalizeValue(values[k]);
    }
}

} // namespace GroupTreeEh

bool TGridDataGroupFooterColumnItemEh::DecimalTotal(TGroupDataTreeNodeEh* FooterNode, Decimal& Out) {
    using namespace GroupTreeEh;
    TGridDataGroupFooterEh* footer = Footer();
    const TFooterSumsEh* sums = FooterNode ? FooterNode->FooterSums() : nullptr;
    if (!sums || !footer || FooterNode->DataGroupFooter() != footer || !KeptExactly(FValueType) ||
        !AggregatesPlainly())
        return false;
    TGridDataGroupFooterColumnItemsEh* items = footer->ColumnItems();
    if (sums->Steps != size_t(items->Count())) return false;
    size_t kept = 0;
    for (int k = 0; k < items->Count() && items->Item(k) != this; ++k)
        kept += KeptExactly(items->Item(k)->ValueType());
    return kept < sums->Items.size() && sums->Items[kept].DecimalTotal(FValueType == gfvAvgEh, Out);
}
