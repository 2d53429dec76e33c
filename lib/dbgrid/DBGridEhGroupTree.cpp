// The group data tree: built from a memory table's view rows, kept in step with inserted,
// changed and deleted rows, with footer nodes whose values aggregate each group's records.
//
// Whole builds sort the rows by their key arrays once and then append groups and records in
// order, so a build is n log n however many groups there are; single-row events place one
// node by binary search among the sorted children of each level.

#include "lib/dbgrid/DBGridEhGrouping.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/HugePageAllocatorEh.h"
#include "lib/memtable/MemRecordPool.h"
#include "lib/memtable/MemTableDataEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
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

namespace {

// Reading a table row without moving the cursor: entered and always left. The leave raises only
// when it has no matching enter, which this pairing rules out.
class TableReadScope {
public:
    TableReadScope(IMemTableEh* MemTable, int Row) : FMemTable(MemTable) {
        if (FMemTable) FMemTable->InstantReadEnter(Row);
    }
    ~TableReadScope() {
        if (FMemTable) FMemTable->InstantReadLeave();
    }
    TableReadScope(const TableReadScope&) = delete;
    TableReadScope& operator=(const TableReadScope&) = delete;

private:
    IMemTableEh* FMemTable;
};

// Keys that cannot be ordered (or whose comparison fails) answer vrNotEqual.
TVariantRelationship KeyRelation(const Variant& A, const Variant& B) {
    try {
        return VariantsRelation(A, B);
    } catch (const Exception&) {
        return vrNotEqual;
    }
}

// The relation of A to B in a level's sort order.
TVariantRelationship OrderedRelation(const Variant& A, const Variant& B, TSortOrderEh Order) {
    const TVariantRelationship r = KeyRelation(A, B);
    if (Order == soAscEh) return r;
    if (r == vrLessThan) return vrGreaterThan;
    if (r == vrGreaterThan) return vrLessThan;
    return r;
}

bool SameKey(const Variant& A, const Variant& B) {
    return VariantsEqual(A, B) || KeyRelation(A, B) == vrEqual;
}

[[noreturn]] void ListIndexError(int Index) {
    TList::Error(QStringLiteral("List index out of bounds (%d)"), Index);
}

// Bumped whenever a node is freed or a record node gets its view row: a tree's record index
// built under an older stamp may hold freed nodes and is rebuilt before use.
unsigned RecordNodesStamp = 1;

void RecordNodesChanged() {
    if (++RecordNodesStamp == 0) RecordNodesStamp = 1;
}

} // namespace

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

namespace {

// A footer item's running total, kept exactly so that a record's old value can be taken out
// again: integers as they are, doubles in 64.64 fixed point. A double sum is therefore the
// exact sum rounded once, not the left-to-right sum (they differ at most in the last bit), in
// every pass alike. Values it cannot hold exactly (other types, a double too large or too fine,
// minus zero) are only counted: while there are any, or while an integer sum's parts could
// leave the range of its type in some order, the item is fed the ordinary way.
struct ExactSum {
    __int128 Total = 0;
    unsigned __int128 Magnitude = 0; // integers: bounds every partial sum in any order
    int Doubles = 0, Ints = 0, Int64s = 0, Others = 0, NonNull = 0;

    static bool FixedPoint(double X, __int128& Out) { return GroupFooterFixedPoint(X, Out); }
    void Add(const Variant& V, int Sign) {
        const TVarType t = V.VType();
        if (t == varNull || t == varEmpty) return;
        NonNull += Sign;
        __int128 fixed = 0;
        if (t == varInteger || t == varInt64) {
            const __int128 i = t == varInteger ? V.AsInteger() : V.AsInt64();
            (t == varInteger ? Ints : Int64s) += Sign;
            Total += Sign * i;
            Magnitude +=
                Sign > 0 ? (unsigned __int128)(i < 0 ? -i : i) : -(unsigned __int128)(i < 0 ? -i : i);
        } else if (t == varDouble && FixedPoint(V.AsDouble(), fixed)) {
            Doubles += Sign;
            Total += Sign * fixed;
        } else if (t == varBoolean || t == varDate || VarIsNumeric(V)) {
            Others += Sign;
        }
    }
    void Add(const ExactSum& S, int Sign) {
        Total += Sign * S.Total;
        Magnitude += Sign > 0 ? S.Magnitude : -S.Magnitude;
        Doubles += Sign * S.Doubles;
        Ints += Sign * S.Ints;
        Int64s += Sign * S.Int64s;
        Others += Sign * S.Others;
        NonNull += Sign * S.NonNull;
    }
    int Summable() const { return Doubles + Ints + Int64s; }
    // Every non-null value is of one of the kinds kept exactly, and all of that one.
    bool OneKind() const {
        const int kinds = (Doubles > 0) + (Ints > 0) + (Int64s > 0);
        return Others == 0 && kinds == 1 && NonNull == Summable();
    }
    bool Exact() const {
        if (Others != 0 || (Doubles > 0) + (Ints > 0) + (Int64s > 0) > 1) return false;
        if (Ints > 0) return Magnitude <= (unsigned __int128)std::numeric_limits<Integer>::max();
        if (Int64s > 0) return Magnitude <= (unsigned __int128)std::numeric_limits<Int64>::max();
        return true;
    }
    // The sum when Exact(); Null when nothing was summable.
    Variant Value() const {
        if (Doubles > 0) return Variant(std::ldexp(static_cast<double>(Total), -64));
        if (Ints > 0) return Variant(Integer(Total));
        if (Int64s > 0) return Variant(Int64(Total));
        return Null();
    }
    // The final value of a sum or an average item over these values when Exact().
    Variant Final(TGroupFooterValueTypeEh Type) const {
        const Variant sum = Value();
        if (Type != gfvAvgEh || sum.IsNull()) return sum;
        return sum / Variant(Integer(Summable()));
    }
    // Only 64-bit integers, whose partial sums may leave their range in some order: the true
    // sum is known all the same. It stays a 64-bit integer where it fits, else it is that sum as
    // a double.
    bool WideIntegersOnly() const { return OneKind() && Int64s > 0; }
    Variant WideFinal(TGroupFooterValueTypeEh Type) const {
        const bool fits =
            Total >= std::numeric_limits<Int64>::min() && Total <= std::numeric_limits<Int64>::max();
        if (Type == gfvAvgEh) return Variant(static_cast<double>(Total) / Int64s);
        return fits ? Variant(Int64(Total)) : Variant(static_cast<double>(Total));
    }
};

} // namespace

struct TFooterSumsEh {
    std::vector<ExactSum> Items;
    int Records = 0; // the records fed
};

namespace {

void ResetSums(TFooterSumsEh*& Sums, size_t Count) {
    if (!Sums) Sums = new TFooterSumsEh;
    Sums->Items.assign(Count, ExactSum());
    Sums->Records = 0;
}

bool KeptExactly(TGroupFooterValueTypeEh Type) {
    return Type == gfvSumEh || Type == gfvAvgEh || Type == gfvCountEh || Type == gfvMaxEh || Type == gfvMinEh;
}

// How each column item of one footer definition is fed in a footer pass. Plain items get the
// value read once per record; the others go through their own AggregateValue/FinalizeValue.
class FooterFeeder {
public:
    void Prepare(TGridDataGroupFooterEh* Footer) {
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

    // The values plain items need, from the record instant reading is on.
    void ReadRecord() {
        for (size_t i = 0; i < FFields.size(); ++i)
            FValues[i] = FFields[i]->Value();
        FCurrent = FValues.data();
        FOffsets = nullptr;
    }
    // Or values read beforehand, one per field in Fields() order, or with field j at
    // Values[(*Offsets)[j]].
    void UseValues(const Variant* Values, const std::vector<size_t>* Offsets = nullptr) {
        FCurrent = Values;
        FOffsets = Offsets;
    }
    const std::vector<TField*>& Fields() const { return FFields; }
    bool AllPlain() const {
        for (const Plan& p : FPlans)
            for (const Step& s : p.Steps)
                if (!s.Plain) return false;
        return true;
    }

    void Feed(TGroupDataTreeNodeEh* FooterNode, TGroupDataTreeNodeEh* Node) {
        const Plan* plan = Find(FooterNode->DataGroupFooter());
        if (!plan) return;
        TFooterValuesEh& values = FooterNode->FooterValues();
        if (values.size() != plan->Steps.size()) values.resize(plan->Steps.size());
        TFooterSumsEh* sums = FooterNode->FooterSums();
        if (sums) ++sums->Records;
        for (size_t k = 0; k < plan->Steps.size(); ++k) {
            const Step& step = plan->Steps[k];
            if (!step.Plain) {
                step.Column->AggregateValue(values[k], Node);
                continue;
            }
            const Variant& value =
                step.Slot < 0 ? FNull
                              : FCurrent[FOffsets ? (*FOffsets)[size_t(step.Slot)] : size_t(step.Slot)];
            if (!AccumulateQuickly(step.Type, values[k], value))
                TGridDataGroupFooterColumnItemEh::AccumulateValue(step.Type, values[k], value);
            if (sums && k < sums->Items.size() && KeptExactly(step.Type)) sums->Items[k].Add(value, 1);
        }
    }

    // One record's values went from Old to New (in Fields() order) under FooterNode's group,
    // which keeps its records otherwise (Records: the group gained a record, 1, lost one, -1, or
    // neither, 0; a record that comes or goes has all Nulls on the other side): false when an
    // item cannot follow by difference (the group's values are then to be counted again from
    // its records).
    bool Apply(TGroupDataTreeNodeEh* FooterNode, const Variant* Old, const Variant* New, int Records = 0) {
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

    void Finalize(TGroupDataTreeNodeEh* FooterNode) {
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

private:
    struct Step {
        TGridDataGroupFooterColumnItemEh* Column = nullptr;
        TGroupFooterValueTypeEh Type = gfvNonEh;
        bool Plain = false;
        int Slot = -1;
    };
    struct Plan {
        TGridDataGroupFooterEh* Footer = nullptr;
        std::vector<Step> Steps;
    };

    const Plan* Find(TGridDataGroupFooterEh* Footer) const {
        // Feeding goes footer by footer up a record's groups: the last answer is often it.
        if (FLastPlan < FPlans.size() && FPlans[FLastPlan].Footer == Footer) return &FPlans[FLastPlan];
        for (size_t i = 0; i < FPlans.size(); ++i)
            if (FPlans[i].Footer == Footer) {
                FLastPlan = i;
                return &FPlans[i];
            }
        return nullptr;
    }

    // The commonest steps of a plain item done without the general variant arithmetic, with
    // the very result it gives: an item without an aggregate that already holds its empty
    // text, a sum of doubles that stays finite and a count below the integer limit. Anything
    // else (first records, Nulls, other types, overflow) answers false for the general path.
    // The new values are copied in rather than moved: between two plain values that is a copy
    // of the type and the data in place, with no call.
    bool AccumulateQuickly(TGroupFooterValueTypeEh Type, Variant& AValue, const Variant& Value) const {
        switch (Type) {
        case gfvNonEh:
            return AValue.VType() == varUString && AValue == FEmptyText;
        case gfvSumEh:
            if (AValue.VType() == varDouble && Value.VType() == varDouble) {
                const double sum = AValue.AsDouble() + Value.AsDouble();
                if (!std::isfinite(sum)) return false;
                const Variant result(sum);
                AValue = result;
                return true;
            }
            return false;
        case gfvCountEh:
            if (AValue.VType() == varInteger && !Value.IsNull() && !Value.IsEmpty() &&
                AValue.AsInteger() < std::numeric_limits<Integer>::max()) {
                const Variant result(Integer(AValue.AsInteger() + 1));
                AValue = result;
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    int SlotOf(TField* Field) {
        for (size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i] == Field) return int(i);
        FFields.push_back(Field);
        FValues.emplace_back();
        return int(FFields.size()) - 1;
    }

    std::vector<Plan> FPlans;
    std::vector<TField*> FFields;
    std::vector<Variant> FValues;
    const Variant* FCurrent = nullptr;
    const std::vector<size_t>* FOffsets = nullptr;
    mutable size_t FLastPlan = 0;
    const Variant FNull = Null();
    const Variant FEmptyText = Variant(String());
};

// Whether reading the table's rows in any order is free of side effects (no computed fields,
// no value handler), so that footer values may be read ahead in row order.
bool ReadsHaveNoEffects(IMemTableEh* MemTable, const std::vector<TField*>& Fields) {
    auto* table = dynamic_cast<TCustomMemTableEh*>(MemTable);
    if (!table || table->OnGetFieldValue) return false;
    for (int i = 0; i < table->Fields()->Count(); ++i)
        if (table->Fields()->Fields(i)->FieldKind() != fkData) return false;
    for (TField* f : Fields)
        if (f->DataSet() != table) return false;
    return true;
}

// Whole builds read every row's keys and footer fields. When nothing can see those reads (the
// library's own memory table in browse or edit state, flat, no driver, no computed fields or value
// handler, fields of the library's own classes without handlers), a value is taken from the
// row's stored record as it is, where the field would give back that very variant; anything
// else is read through instant reading and the field, as before. Scroll handlers (the grid's
// own sum list keeps one) see neither way: instant reading never moves the cursor.
class StoredRowReader {
public:
    explicit StoredRowReader(IMemTableEh* MemTable) {
        auto* t = dynamic_cast<TCustomMemTableEh*>(MemTable);
        if (!t) return;
        const std::type_info& kind = typeid(*t);
        if (kind != typeid(TMemTableEh) && kind != typeid(TCustomMemTableEh)) return;
        if (!t->Active() || (t->State() != dsBrowse && t->State() != dsEdit) || t->InstantReadMode() ||
            t->DataDriver() || t->GetViewAsTreeList() || t->OnGetFieldValue || t->OnCalcFields)
            return;
        for (int i = 0; i < t->FieldCount(); ++i) {
            TField* f = t->Fields()->Fields(i);
            if (f->FieldKind() != fkData || f->FieldNo() <= 0) return;
        }
        if (t->InstantReadRowCount() != t->ViewRowCount()) return;
        // The record being edited reads as its unposted values: its row is read the ordinary way.
        if (t->State() == dsEdit) {
            // Found by its record: a post into a sorted view has moved it before the cursor follows.
            TMTRecBuf* active = nullptr;
            FEditedRow = t->FindActiveRecordBuffer(active, false) && active->MemRec
                             ? t->ViewRowOfRec(active->MemRec)
                             : t->InstantReadCurRow();
        }
        FTable = t;
    }

    bool Usable() const { return FTable != nullptr; }

    // The stored type a field hands back unchanged from Value(); varEmpty when it is read the
    // ordinary way.
    TVarType PassedType(TField* F) const {
        if (!FTable || !F || F->DataSet() != FTable || F->FieldKind() != fkData || F->FieldNo() <= 0 ||
            F->OnValidate)
            return varEmpty;
        const std::type_info& k = typeid(*F);
        const TFieldType t = F->DataType();
        if (k == typeid(TIntegerField) && t == ftInteger) return varInteger;
        if (k == typeid(TFloatField) && t == ftFloat) return varDouble;
        if ((k == typeid(TDateField) && t == ftDate) || (k == typeid(TTimeField) && t == ftTime) ||
            (k == typeid(TDateTimeField) && t == ftDateTime))
            return varDate;
        return varEmpty;
    }

    // The size of a text field whose Value() is its stored text as it is (shorter texts
    // without a null character); -1 when it is read the ordinary way.
    int PassedTextSize(TField* F) const {
        if (!FTable || !F || F->DataSet() != FTable || F->FieldKind() != fkData || F->FieldNo() <= 0 ||
            F->OnValidate || typeid(*F) != typeid(TWideStringField) || F->DataType() != ftWideString ||
            F->Size() <= 0)
            return -1;
        return F->Size();
    }

    TMemoryRecordEh* Record(int Row) const {
        return FTable && Row != FEditedRow ? FTable->ViewRowRec(Row) : nullptr;
    }

    // Field number No's value in Rec when it is stored as Type (or empty): false otherwise.
    static bool Take(TMemoryRecordEh* Rec, int No, TVarType Type, Variant& Out) {
        if (!Rec || Type == varEmpty) return false;
        const TRecValuesEh& data = Rec->Data();
        const TMTDataStructEh* st = Rec->DataStruct();
        const size_t i = size_t(No - 1);
        if (i >= data.size() || (st && int(i) >= st->Count())) return false;
        const Variant& v = data[i];
        const TVarType vt = v.VType();
        if (vt == varNull || vt == varEmpty) {
            Out = Null();
            return true;
        }
        if (vt != Type) return false;
        Out = v;
        return true;
    }

    // Field number No's text in Rec when the field gives it back as it is stored (see
    // PassedTextSize): false otherwise, and for an empty text.
    static bool TakeText(TMemoryRecordEh* Rec, int No, int Size, Variant& Out) {
        if (!Rec || Size < 0) return false;
        const TRecValuesEh& data = Rec->Data();
        const TMTDataStructEh* st = Rec->DataStruct();
        const size_t i = size_t(No - 1);
        if (i >= data.size() || (st && int(i) >= st->Count())) return false;
        const TVarType vt = data.VType(i);
        if (vt == varNull || vt == varEmpty) {
            Out = Null();
            return true;
        }
        if (vt != varUString && vt != varOleStr) return false;
        const Variant v = data[i];
        const String& text = VariantAccess::Str(v);
        if (text.isEmpty() || text.size() > Size || text.contains(QChar(0))) return false;
        Out = Variant(text); // the field hands a Unicode string back
        return true;
    }

private:
    TCustomMemTableEh* FTable = nullptr;
    int FEditedRow = -1;
};

// One field's values as a build reads them, row by row: an integer's or a double's bits, and
// whether it is Null.
struct FedColumn {
    TVarType Type = varEmpty;
    TBigVectorEh<uint64_t> Bits;
    TBigVectorEh<unsigned char> Nulls;
};

Variant FedVariant(TVarType Type, uint64_t Bits) {
    if (Type == varInteger) return Variant(Integer(std::bit_cast<int64_t>(Bits)));
    if (Type == varDate) return Variant::FromDate(std::bit_cast<double>(Bits));
    return Variant(std::bit_cast<double>(Bits));
}

// The footers of a whole build, worked out from native copies of their fields' values while the
// groups are made, instead of a later pass that feeds every record's variants to every footer
// above it. Only items without handlers of any kind, over fields the stored records hand back
// as they are (integers, floats, dates) or over no field at all, and only value types whose
// variant arithmetic it repeats step for step: the same values, added in the same order, with
// the same result types. Anything else (or a sum that leaves the finite range, where the
// variant arithmetic raises) leaves the footers to the ordinary pass.
class TypedFooters {
public:
    // Plans every footer definition of the groups; false when one cannot be done this way.
    bool Prepare(TGridDataGroupsEh* Groups, const StoredRowReader& Stored, IMemTableEh* MemTable) {
        auto add = [&](TGridDataGroupFootersEh* Footers) {
            for (int f = 0; Footers && f < Footers->Count(); ++f)
                if (!Plan(Footers->Footer(f), Stored)) return false;
            return true;
        };
        if (!Stored.Usable() || !add(Groups->Footers())) return false;
        for (int l = 0; l < Groups->GroupLevels()->Count(); ++l)
            if (!add(Groups->GroupLevels()->GetDataGroup(l)->Footers())) return false;
        std::vector<TField*> fields;
        for (const Column& c : FColumns)
            fields.push_back(c.Field);
        return !FPlans.empty() && ReadsHaveNoEffects(MemTable, fields);
    }

    void Reserve(size_t Rows) {
        for (Column& c : FColumns) {
            c.Values.resize(Rows);
            c.Nulls.resize(Rows);
        }
    }

    // Row's values from its stored record; false when one is not stored as its column expects.
    bool Read(size_t Row, TMemoryRecordEh* Rec) {
        if (!Rec) return false;
        const TRecValuesEh& data = Rec->Data();
        const TMTDataStructEh* st = Rec->DataStruct();
        for (Column& c : FColumns) {
            const size_t i = size_t(c.No - 1);
            if (i >= data.size() || (st && int(i) >= st->Count())) return false;
            const Variant& v = data[i];
            const TVarType vt = v.VType();
            if (vt == varNull || vt == varEmpty) {
                c.Nulls[Row] = 1;
                c.Values[Row] = 0;
                continue;
            }
            if (vt != c.Type) return false;
            c.Nulls[Row] = 0;
            if (vt == varInteger) {
                c.Values[Row] = std::bit_cast<uint64_t>(int64_t(v.AsInteger()));
            } else {
                const double d = v.AsDouble();
                if (!std::isfinite(d)) return false;
                c.Values[Row] = std::bit_cast<uint64_t>(d);
            }
        }
        return true;
    }

    // The values put into the rows' sorted order, so that a group's records are one range;
    // those in row order go to Unsorted, a column per field in Fields() order.
    void Arrange(const TBigVectorEh<int>& Order, std::vector<FedColumn>& Unsorted) {
        Unsorted.resize(FColumns.size());
        for (size_t i = 0; i < FColumns.size(); ++i) {
            Column& c = FColumns[i];
            TBigVectorEh<uint64_t> values(Order.size());
            TBigVectorEh<unsigned char> nulls(Order.size());
            for (size_t k = 0; k < Order.size(); ++k) {
                values[k] = c.Values[size_t(Order[k])];
                nulls[k] = c.Nulls[size_t(Order[k])];
            }
            Unsorted[i].Type = c.Type;
            Unsorted[i].Bits = std::exchange(c.Values, std::move(values));
            Unsorted[i].Nulls = std::exchange(c.Nulls, std::move(nulls));
        }
    }

    // The values of Node's footer items over the records at sorted positions First..Last - 1
    // (Node's records, in the order a footer pass feeds them); false when one cannot be made.
    bool Fill(TGroupDataTreeNodeEh* Node, size_t First, size_t Last) {
        const int count = Node->FooterItemCount();
        for (int f = 0; f < count; ++f) {
            TGroupDataTreeNodeEh* item = Node->GetFooterItem(f);
            if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
            const std::vector<Step>* plan = Find(item->DataGroupFooter());
            if (!plan) return false;
            TFooterValuesEh& values = item->FooterValues();
            values.resize(plan->size());
            // The exact totals a feeding pass keeps, so that later changes follow by difference.
            TFooterSumsEh* sums = item->MadeFooterSums();
            sums->Items.assign(plan->size(), ExactSum());
            sums->Records = int(Last - First);
            for (size_t k = 0; k < plan->size(); ++k) {
                const bool kept = KeptExactly((*plan)[k].Type);
                if (kept) Exact((*plan)[k], First, Last, sums->Items[k]);
                if (!Value((*plan)[k], First, Last, kept ? &sums->Items[k] : nullptr, values[k])) return false;
            }
        }
        return true;
    }

    // The fields read: the values of each a feeding pass would feed are those Arrange hands
    // back.
    std::vector<TField*> Fields() const {
        std::vector<TField*> fields;
        for (const Column& c : FColumns)
            fields.push_back(c.Field);
        return fields;
    }

private:
    struct Column {
        TField* Field = nullptr;
        int No = 0;
        TVarType Type = varEmpty;
        TBigVectorEh<uint64_t> Values; // int64 or double bits
        TBigVectorEh<unsigned char> Nulls;
    };
    struct Step {
        TGroupFooterValueTypeEh Type = gfvNonEh;
        int Col = -1; // -1: no field, every value Null
    };

    bool Plan(TGridDataGroupFooterEh* Footer, const StoredRowReader& Stored) {
        if (!Footer) return true;
        for (const auto& [footer, steps] : FPlans)
            if (footer == Footer) return true;
        std::vector<Step> steps;
        TGridDataGroupFooterColumnItemsEh* items = Footer->ColumnItems();
        for (int k = 0; k < items->Count(); ++k) {
            TGridDataGroupFooterColumnItemEh* item = items->Item(k);
            if (!item->AggregatesPlainly()) return false;
            Step step;
            step.Type = item->ValueType();
            if (step.Type != gfvNonEh && step.Type != gfvStaticTextEh && step.Type != gfvCustomEh)
                if (TField* field = item->AggregatedField()) {
                    const TVarType t = Stored.PassedType(field);
                    if (t != varInteger && t != varDouble && t != varDate) return false;
                    step.Col = ColumnOf(field, t);
                }
            steps.push_back(step);
        }
        FPlans.emplace_back(Footer, std::move(steps));
        return true;
    }

    int ColumnOf(TField* Field, TVarType Type) {
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Field == Field) return int(i);
        Column c;
        c.Field = Field;
        c.No = Field->FieldNo();
        c.Type = Type;
        FColumns.push_back(std::move(c));
        return int(FColumns.size()) - 1;
    }

    const std::vector<Step>* Find(TGridDataGroupFooterEh* Footer) {
        if (FLast < FPlans.size() && FPlans[FLast].first == Footer) return &FPlans[FLast].second;
        for (size_t i = 0; i < FPlans.size(); ++i)
            if (FPlans[i].first == Footer) {
                FLast = i;
                return &FPlans[i].second;
            }
        return nullptr;
    }

    Variant Make(TVarType Type, uint64_t Bits) const { return FedVariant(Type, Bits); }

    // The exact totals of one item over a range, as feeding each record keeps them.
    void Exact(const Step& S, size_t First, size_t Last, ExactSum& Out) const {
        if (S.Col < 0) return; // every value Null
        const Column& c = FColumns[size_t(S.Col)];
        const uint64_t* v = c.Values.data();
        const unsigned char* nulls = c.Nulls.data();
        for (size_t i = First; i < Last; ++i) {
            if (nulls[i]) continue;
            ++Out.NonNull;
            if (c.Type == varInteger) {
                const __int128 x = std::bit_cast<int64_t>(v[i]);
                ++Out.Ints;
                Out.Total += x;
                Out.Magnitude += (unsigned __int128)(x < 0 ? -x : x);
                continue;
            }
            __int128 fixed = 0;
            if (c.Type == varDouble && ExactSum::FixedPoint(std::bit_cast<double>(v[i]), fixed)) {
                ++Out.Doubles;
                Out.Total += fixed;
            } else {
                ++Out.Others;
            }
        }
    }

    // One item's final value over a range, as feeding each record and finalizing would give it
    // (Sums: the item's exact totals over the range, when made).
    bool Value(const Step& S, size_t First, size_t Last, const ExactSum* Sums, Variant& Out) const {
        switch (S.Type) {
        case gfvNonEh:
            // Null after the first record, the empty text from the second on.
            Out = Last - First > 1 ? Variant(String()) : Null();
            return true;
        case gfvStaticTextEh:
            Out = Variant(QStringLiteral("StaticText"));
            return true;
        case gfvCustomEh:
            Out = Variant(QStringLiteral("Custom"));
            return true;
        default:
            break;
        }
        if (S.Col < 0) {
            // Every value Null: no count, no sum, no extreme.
            Out = S.Type == gfvCountEh ? Variant(Integer(0)) : Null();
            return true;
        }
        const Column& c = FColumns[size_t(S.Col)];
        const uint64_t* v = c.Values.data();
        const unsigned char* nulls = c.Nulls.data();
        size_t k = First;
        while (k < Last && nulls[k])
            ++k;
        if (S.Type == gfvCountEh) {
            Integer n = 0;
            for (; k < Last; ++k)
                n += nulls[k] ? 0 : 1;
            Out = Variant(n);
            return true;
        }
        if (k == Last) {
            Out = Null(); // no value at all (an average too: its sum stays Null)
            return true;
        }
        switch (S.Type) {
        case gfvSumEh:
        case gfvAvgEh: {
            if (c.Type == varDouble && Sums && Sums->Others == 0) {
                // Every value is held exactly: the sum is the exact one rounded once, and no
                // partial sum of values below 2^32 leaves the finite range.
                const double sum = std::ldexp(static_cast<double>(Sums->Total), -64);
                if (S.Type == gfvAvgEh) {
                    Out = Variant(sum / double(Sums->NonNull));
                    return true;
                }
                Out = Make(c.Type, std::bit_cast<uint64_t>(sum));
                return true;
            }
            Integer n = 0;
            double real = 0;
            int64_t whole = 0;
            __int128 exact = 0; // see ExactSum
            bool fits = c.Type == varDouble;
            bool wide = false; // an integer sum once past the 32-bit range stays a 64-bit one
            for (size_t i = k; i < Last; ++i) {
                if (nulls[i]) continue;
                if (c.Type == varInteger) {
                    whole += std::bit_cast<int64_t>(v[i]);
                    wide |= whole < std::numeric_limits<Integer>::min() ||
                            whole > std::numeric_limits<Integer>::max();
                } else {
                    real = n == 0 ? std::bit_cast<double>(v[i]) : real + std::bit_cast<double>(v[i]);
                    if (!std::isfinite(real)) return false;
                    __int128 fixed = 0;
                    if (fits && ExactSum::FixedPoint(std::bit_cast<double>(v[i]), fixed))
                        exact += fixed;
                    else
                        fits = false;
                }
                ++n;
            }
            if (fits) real = std::ldexp(static_cast<double>(exact), -64);
            if (S.Type == gfvAvgEh) {
                const double sum = c.Type == varInteger ? double(whole) : real;
                const double avg = sum / double(n);
                if (!std::isfinite(avg)) return false;
                Out = Variant(avg);
            } else if (c.Type != varInteger) {
                Out = Make(c.Type, std::bit_cast<uint64_t>(real));
            } else if (wide) {
                Out = Variant(Int64(whole));
            } else {
                Out = Variant(Integer(whole));
            }
            return true;
        }
        case gfvMaxEh:
        case gfvMinEh: {
            // The first of equal extremes stays, as only a strictly greater (smaller) one
            // replaces it.
            const bool max = S.Type == gfvMaxEh;
            size_t best = k;
            for (size_t i = k + 1; i < Last; ++i) {
                if (nulls[i]) continue;
                const bool better =
                    c.Type == varInteger
                        ? (max ? std::bit_cast<int64_t>(v[best]) < std::bit_cast<int64_t>(v[i])
                               : std::bit_cast<int64_t>(v[i]) < std::bit_cast<int64_t>(v[best]))
                        : (max ? std::bit_cast<double>(v[best]) < std::bit_cast<double>(v[i])
                               : std::bit_cast<double>(v[i]) < std::bit_cast<double>(v[best]));
                if (better) best = i;
            }
            Out = Make(c.Type, v[best]);
            return true;
        }
        default:
            return false;
        }
    }

    std::vector<Column> FColumns;
    std::vector<std::pair<TGridDataGroupFooterEh*, std::vector<Step>>> FPlans;
    size_t FLast = 0;
};

// A level whose key is its column's field value with no handler to change it: the field, else
// nullptr.
TField* PlainKeyField(TGridDataGroupLevelEh* Level, IDataGroupsGridEh* Link) {
    if (!Level || !Link || !Level->Column()) return nullptr;
    const std::type_info& lk = typeid(*Level);
    if (lk == typeid(TDBGridEhDataGroupLevelEh)) {
        if (static_cast<TDBGridEhDataGroupLevelEh*>(Level)->OnGetKeyValue) return nullptr;
    } else if (lk != typeid(TGridDataGroupLevelEh)) {
        return nullptr;
    }
    if (Level->TGridDataGroupLevelEh::OnGetKeyValue) return nullptr;
    // The grid's own column and key hooks, not an application's override of them.
    TCustomDBGridEh* grid = Link->DGGrid();
    if (!grid || static_cast<IDataGroupsGridEh*>(grid) != Link) return nullptr;
    const std::type_info& gk = typeid(*grid);
    if (gk != typeid(TDBGridEh) && gk != typeid(TCustomDBGridEh)) return nullptr;
    auto* col = dynamic_cast<TColumnEh*>(Level->Column());
    if (!col || col->OnGroupGetKeyValue) return nullptr;
    const std::type_info& ck = typeid(*col);
    if (ck != typeid(TColumnEh) && ck != typeid(TDBGridColumnEh)) return nullptr;
    TField* f = Link->DGColumnField(col);
    return f && f->DataSet() && f->DataSet()->Active() ? f : nullptr;
}

// Whether a level's group text depends on nothing but its key while a build runs: the key is
// Field's stored value read as it is (see StoredRowReader::PassedType), and neither the level,
// the column nor the field has a handler that could make the text otherwise. The column's
// text is then its field's text in the column's fixed settings, the same for the same value.
bool KeyTextFollowsKey(TGridDataGroupLevelEh* Level, TField* Field) {
    if (!Level || !Field || Field->OnGetText) return false;
    if (typeid(*Level) == typeid(TDBGridEhDataGroupLevelEh) &&
        static_cast<TDBGridEhDataGroupLevelEh*>(Level)->OnGetKeyValueAsText)
        return false;
    auto* col = dynamic_cast<TColumnEh*>(Level->Column());
    return col && !col->OnGroupGetKeyValueAsText;
}

// Numbers that convert to a double exactly and compare as their doubles do: the keys that
// are ordered and matched by their doubles rather than through the variant comparison.
bool PlainNumber(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varSingle:
    case varDouble:
    case varDate:
        return true;
    default:
        return false;
    }
}

// One level's keys as collation sort keys, when every key is Null or a text, made once per
// distinct text of a build: two different keys order as VariantsRelation orders the texts
// (Null first), so only keys with the same bytes are compared by value. When the distinct
// keys have an order among themselves, each row also gets its key's rank in it, so that the
// rows sort by integers.
struct TextKeys {
    bool Usable = false;
    std::vector<Variant> Distinct; // Null at most once, texts once each
    std::vector<uint8_t> Bytes;    // key d is [Start[d], Start[d + 1])
    std::vector<size_t> Start;
    TBigVectorEh<uint32_t> Id; // row -> its key's index in Distinct
    bool Ranked = false;
    std::vector<uint32_t> Rank;       // distinct key -> its place among them (equal keys share it)
    std::vector<unsigned char> Alone; // a rank held by one distinct key only

    template <class KeyOf> void Take(int Rows, const KeyOf& Key) {
        Usable = Ranked = false;
        Distinct.clear();
        Bytes.clear();
        Start.clear();
        Id.assign(size_t(Rows), 0);
        struct TextHash {
            size_t operator()(const QString& S) const noexcept { return qHash(S); }
        };
        std::unordered_map<QString, uint32_t, TextHash> seen;
        // Rows that share a text's memory (a build reads each text once) are matched by it
        // first, without hashing the text again.
        struct Shared {
            const QChar* Data = nullptr;
            qsizetype Size = 0;
            uint32_t Id = 0;
        };
        std::array<Shared, 256> recent{};
        int nullId = -1;
        bool any = false;
        for (int r = 0; r < Rows; ++r) {
            const Variant& v = Key(r);
            uint32_t id;
            if (v.IsNull()) {
                if (nullId < 0) {
                    nullId = int(Distinct.size());
                    Start.push_back(Bytes.size()); // no bytes: before every text
                    Distinct.push_back(v);
                }
                id = uint32_t(nullId);
            } else {
                if (v.VType() != varUString) return;
                const QString& text = VariantAccess::Str(v);
                Shared& slot = recent[(uintptr_t(text.constData()) >> 4) & 255];
                if (slot.Data && slot.Data == text.constData() && slot.Size == text.size()) {
                    id = slot.Id;
                } else {
                    const auto [it, fresh] = seen.try_emplace(text, uint32_t(Distinct.size()));
                    if (fresh) {
                        Start.push_back(Bytes.size());
                        if (!AppendCollationSortKey(text, true, Bytes)) return;
                        Distinct.push_back(v);
                    }
                    id = it->second;
                    slot = {text.constData(), text.size(), id};
                }
                any = true;
            }
            Id[size_t(r)] = id;
        }
        Start.push_back(Bytes.size());
        Usable = any;
        if (Usable) RankDistinct();
    }

    // -1, 0 or 1 by the keys' bytes (a key that begins another first).
    int Compare(int A, int B) const { return CompareDistinct(Id[size_t(A)], Id[size_t(B)]); }

    // Row A's rank as an unsigned integer that orders as the level's relation does.
    uint64_t Packed(int A, TSortOrderEh Order) const {
        const uint64_t u = Rank[Id[size_t(A)]];
        return Order == soAscEh ? u : ~u;
    }

private:
    int CompareDistinct(uint32_t A, uint32_t B) const {
        const size_t a0 = Start[A], na = Start[A + 1] - a0;
        const size_t b0 = Start[B], nb = Start[B + 1] - b0;
        const size_t n = std::min(na, nb);
        const int c = n ? std::memcmp(Bytes.data() + a0, Bytes.data() + b0, n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
        return na == nb ? 0 : (na < nb ? -1 : 1);
    }

    // The distinct keys ordered as rows are (bytes first, the variant relation for the same
    // bytes); no ranks when two of them cannot be ordered.
    void RankDistinct() {
        const size_t d = Distinct.size();
        std::vector<uint32_t> sorted(d);
        std::iota(sorted.begin(), sorted.end(), 0u);
        bool unordered = false;
        const auto relation = [&](uint32_t a, uint32_t b) {
            const int c = CompareDistinct(a, b);
            if (c != 0) return c < 0 ? vrLessThan : vrGreaterThan;
            const TVariantRelationship r = KeyRelation(Distinct[a], Distinct[b]);
            if (r == vrNotEqual) unordered = true;
            return r;
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](uint32_t a, uint32_t b) { return relation(a, b) == vrLessThan; });
        Rank.assign(d, 0);
        std::vector<uint32_t> members; // per rank
        uint32_t rank = 0;
        for (size_t k = 0; k < d; ++k) {
            if (k > 0) {
                const TVariantRelationship r = relation(sorted[k - 1], sorted[k]);
                if (r == vrLessThan)
                    ++rank;
                else if (r != vrEqual)
                    unordered = true;
            }
            Rank[sorted[k]] = rank;
            if (members.size() <= rank) members.push_back(0);
            ++members[rank];
        }
        if (unordered) return;
        Alone.assign(d, 0);
        for (size_t k = 0; k < d; ++k)
            Alone[k] = members[Rank[k]] == 1;
        Ranked = true;
    }
};

// One level's keys as doubles, when every key is Null or a number of one and the same type
// (no NaN), so that comparing the doubles gives what VariantsRelation would.
struct NumericKeys {
    bool Usable = false;
    TVarType Type = varEmpty; // of every key that is not Null
    TBigVectorEh<double> Values;
    TBigVectorEh<unsigned char> Nulls;

    template <class KeyOf> void Take(int Rows, const KeyOf& Key) {
        Usable = false;
        Values.assign(size_t(Rows), 0.0);
        Nulls.assign(size_t(Rows), 0);
        TVarType type = varEmpty;
        for (int r = 0; r < Rows; ++r) {
            const Variant& v = Key(r);
            if (v.IsNull()) {
                Nulls[size_t(r)] = 1;
                continue;
            }
            const TVarType t = v.VType();
            if (type == varEmpty) type = t;
            if (t != type || !PlainNumber(t)) return;
            const double d = v.AsDouble();
            if (std::isnan(d)) return;
            Values[size_t(r)] = d;
        }
        Type = type;
        Usable = true;
    }

    TVariantRelationship Relation(int A, int B, TSortOrderEh Order) const {
        const bool na = Nulls[size_t(A)], nb = Nulls[size_t(B)];
        int r;
        if (na || nb)
            r = na && nb ? 0 : (na ? -1 : 1);
        else
            r = Values[size_t(A)] < Values[size_t(B)] ? -1 : (Values[size_t(A)] > Values[size_t(B)] ? 1 : 0);
        if (Order != soAscEh) r = -r;
        return r < 0 ? vrLessThan : (r > 0 ? vrGreaterThan : vrEqual);
    }

    // Row A's key as an unsigned integer that orders as Relation does: Null lowest, then the
    // doubles' own order (minus zero taken as zero); the complement for a descending level.
    uint64_t Packed(int A, TSortOrderEh Order) const {
        uint64_t u = 0;
        if (!Nulls[size_t(A)]) {
            const double d = Values[size_t(A)] == 0 ? 0.0 : Values[size_t(A)];
            u = std::bit_cast<uint64_t>(d);
            u = (u >> 63) ? ~u : (u | (uint64_t(1) << 63)); // never 0: no NaN gets here
        }
        return Order == soAscEh ? u : ~u;
    }

    // The key a packed value stands for: the same value of the same type as the rows' own,
    // but for a zero, which may have been a minus zero (nothing is made: false).
    bool Unpacked(uint64_t U, TSortOrderEh Order, Variant& Key) const {
        if (Order != soAscEh) U = ~U;
        if (U == 0) {
            Key = Null();
            return true;
        }
        const double d = std::bit_cast<double>((U >> 63) ? (U & ~(uint64_t(1) << 63)) : ~U);
        if (d == 0) return false;
        switch (Type) {
        case varSmallint:
            Key = Variant(short(d));
            break;
        case varInteger:
            Key = Variant(int(d));
            break;
        case varShortInt:
            Key = Variant((signed char)(d));
            break;
        case varByte:
            Key = Variant((unsigned char)(d));
            break;
        case varWord:
            Key = Variant((unsigned short)(d));
            break;
        case varLongWord:
            Key = Variant(unsigned(d));
            break;
        case varSingle:
            Key = Variant(float(d));
            break;
        case varDouble:
            Key = Variant(d);
            break;
        case varDate:
            Key = Variant::FromDate(d);
            break;
        default:
            return false;
        }
        return true;
    }
};

} // namespace

// The group texts a build has made for one level, by key. Whole numbers in a span about as
// wide as the row count are kept in a table by value: the groups under one parent come in
// key order, so the table is read forward rather than at random. Other keys go in a hash.
class TGroupKeyTextsEh {
public:
    void Prepare(const NumericKeys& Keys) {
        const size_t rows = Keys.Values.size();
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (size_t r = 0; r < rows; ++r) {
            if (Keys.Nulls[r]) continue;
            const double d = Keys.Values[r];
            // A minus zero may read otherwise than a zero: only the hash tells them apart.
            if (d != std::floor(d) || (d == 0 && std::signbit(d))) return;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        if (!(lo <= hi) || hi - lo > double(rows + 1024)) return;
        FMin = lo;
        FByValue.resize(size_t(hi - lo) + 1);
        FMade.assign(FByValue.size(), 0);
    }
    bool Tabled() const { return !FByValue.empty(); }
    // Makes the text of every value in the table at once, in value order, each from the first
    // row holding it: MakeText(Row). Groups under each parent then read the texts' memory
    // forward as well.
    template <class MakeTextOf> void MakeAll(const NumericKeys& Keys, const MakeTextOf& MakeText) {
        std::vector<int> first(FByValue.size(), -1);
        for (size_t r = Keys.Values.size(); r-- > 0;)
            if (!Keys.Nulls[r]) first[size_t(Keys.Values[r] - FMin)] = int(r);
        for (size_t at = 0; at < first.size(); ++at)
            if (first[at] >= 0) {
                FByValue[at] = MakeText(first[at]);
                FMade[at] = 1;
            }
    }
    const String* Find(double Key) const {
        size_t at;
        if (InTable(Key, at)) return FMade[at] ? &FByValue[at] : nullptr;
        const auto it = FByBits.find(std::bit_cast<uint64_t>(Key));
        return it == FByBits.end() ? nullptr : &it->second;
    }
    void Keep(double Key, const String& Text) {
        size_t at;
        if (InTable(Key, at)) {
            FByValue[at] = Text;
            FMade[at] = 1;
        } else {
            FByBits.emplace(std::bit_cast<uint64_t>(Key), Text);
        }
    }

private:
    bool InTable(double Key, size_t& At) const {
        if (FByValue.empty() || !(Key >= FMin) || Key - FMin >= double(FByValue.size()) ||
            Key != std::floor(Key) || (Key == 0 && std::signbit(Key)))
            return false;
        At = size_t(Key - FMin);
        return true;
    }

    double FMin = 0;
    std::vector<String> FByValue;
    std::vector<unsigned char> FMade;
    std::unordered_map<uint64_t, String> FByBits;
};

namespace {

// Sorts the rows by packed keys of N levels, ties by row: the order a stable sort by the
// levels' relations gives. Large row counts go through a byte-wise radix sort, least
// significant byte first, which keeps the row order of equal keys; the byte positions where
// every key has the same byte (most of them for keys of few values) cost no pass.
// Sorted receives each level's packed keys in the sorted order.
template <size_t N, class PackedOf>
void SortPacked(TBigVectorEh<int>& Order, const PackedOf& Packed,
                std::vector<TBigVectorEh<uint64_t>>& Sorted) {
    struct Entry {
        uint64_t K[N];
        int Row;
    };
    const size_t rows = Order.size();
    Sorted.assign(N, TBigVectorEh<uint64_t>(rows));
    auto take = [&](const Entry* Sorted_) {
        for (size_t r = 0; r < rows; ++r) {
            Order[r] = Sorted_[r].Row;
            for (size_t i = 0; i < N; ++i)
                Sorted[i][r] = Sorted_[r].K[i];
        }
    };
    TBigVectorEh<Entry> entries(rows);
    for (size_t r = 0; r < rows; ++r) {
        entries[r].Row = int(r);
        for (size_t i = 0; i < N; ++i)
            entries[r].K[i] = Packed(int(i), int(r));
    }
    if (rows < 1024) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            for (size_t i = 0; i < N; ++i)
                if (a.K[i] != b.K[i]) return a.K[i] < b.K[i];
            return a.Row < b.Row;
        });
    } else {
        constexpr size_t Bytes = N * 8;
        std::vector<uint32_t> counts(Bytes * 256, 0);
        for (const Entry& e : entries)
            for (size_t i = 0; i < N; ++i)
                for (size_t b = 0; b < 8; ++b)
                    ++counts[(i * 8 + b) * 256 + ((e.K[i] >> (8 * b)) & 0xFF)];
        TBigVectorEh<Entry> other(rows);
        Entry* from = entries.data();
        Entry* to = other.data();
        // Least significant first: the last level's lowest byte up to the first level's highest.
        for (size_t p = Bytes; p-- > 0;) {
            const size_t level = p / 8;
            const size_t shift = 8 * (7 - p % 8);
            uint32_t* count = &counts[(level * 8 + (7 - p % 8)) * 256];
            if (count[(from[0].K[level] >> shift) & 0xFF] == rows) continue; // one byte value
            uint32_t sum = 0;
            for (size_t v = 0; v < 256; ++v) {
                const uint32_t c = count[v];
                count[v] = sum;
                sum += c;
            }
            for (size_t r = 0; r < rows; ++r)
                to[count[(from[r].K[level] >> shift) & 0xFF]++] = from[r];
            std::swap(from, to);
        }
        take(from);
        return;
    }
    take(entries.data());
}

// The same value of the same type (not only equal by comparison): a record whose keys are
// identical to its groups' can have its key array made from theirs.
bool IdenticalKey(const Variant& A, const Variant& B) {
    if (A.VType() != B.VType()) return false;
    if (PlainNumber(A.VType()))
        return std::bit_cast<uint64_t>(A.AsDouble()) == std::bit_cast<uint64_t>(B.AsDouble());
    switch (A.VType()) {
    case varEmpty:
    case varNull:
        return true;
    case varBoolean:
        return A.AsBoolean() == B.AsBoolean();
    case varUString:
        return A == B; // texts compare equal only when identical
    default:
        return false;
    }
}

template <class F> void ForEachNode(TGroupDataTreeNodeEh* Node, const F& Fn) {
    for (int i = 0; i < Node->GetCount(); ++i) {
        auto* child = static_cast<TGroupDataTreeNodeEh*>(Node->GetItem(i));
        Fn(child);
        ForEachNode(child, Fn);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Node memory of one tree. A whole build frees about as many nodes as it makes again, so the
// slabs stay with the tree between builds (no new pages to fault in and clear); once every
// node is free, blocks are cut from the first slab again, in order. Every block starts with a
// word naming its arena, or null for a block of the record pool.

class TGroupNodeArenaEh {
public:
    explicit TGroupNodeArenaEh(size_t BlockSize) : FBlockSize((BlockSize + 7) & ~size_t(7)) {}
    TGroupNodeArenaEh(const TGroupNodeArenaEh&) = delete;
    TGroupNodeArenaEh& operator=(const TGroupNodeArenaEh&) = delete;

    size_t BlockSize() const { return FBlockSize; }

    char* Take() {
        char* block;
        if (FFreeList) {
            block = FFreeList;
            KVT_NODE_UNPOISON(block, FBlockSize);
            FFreeList = *reinterpret_cast<char**>(block);
        } else {
            while (size_t(FEnd - FNext) < FBlockSize)
                NextSlab();
            block = FNext;
            FNext += FBlockSize;
            KVT_NODE_UNPOISON(block, FBlockSize);
        }
        ++FLive;
        return block;
    }

    void Give(char* Block) noexcept {
        if (--FLive == 0) {
            if (FOrphan) {
                delete this;
                return;
            }
            FFreeList = nullptr;
            FSlab = 0;
            FNext = static_cast<char*>(FSlabs[0].first);
            FEnd = FNext + FSlabs[0].second;
            KVT_NODE_POISON(Block, FBlockSize);
            return;
        }
        *reinterpret_cast<char**>(Block) = FFreeList;
        FFreeList = Block;
        KVT_NODE_POISON(Block, FBlockSize);
    }

    // The tree is going: the arena goes with the last of its nodes.
    void Orphan() noexcept {
        FOrphan = true;
        if (FLive == 0) delete this;
    }

private:
    ~TGroupNodeArenaEh() {
        for (const auto& [base, size] : FSlabs) {
            KVT_NODE_UNPOISON(base, size);
            HugePages::Unmap(base, size);
        }
    }

    void NextSlab() {
        if (FNext && FSlab + 1 < FSlabs.size()) {
            ++FSlab;
        } else {
            // 256 KiB first, doubling up to 32 MiB a slab.
            const size_t size =
                FSlabs.empty() ? size_t(256) << 10 : std::min(FSlabs.back().second * 2, size_t(32) << 20);
            void* base = HugePages::Map(size);
            try {
                FSlabs.emplace_back(base, size);
            } catch (...) {
                HugePages::Unmap(base, size);
                throw;
            }
            KVT_NODE_POISON(base, size);
            FSlab = FSlabs.size() - 1;
        }
        FNext = static_cast<char*>(FSlabs[FSlab].first);
        FEnd = FNext + FSlabs[FSlab].second;
    }

    const size_t FBlockSize;
    std::vector<std::pair<void*, size_t>> FSlabs;
    size_t FSlab = 0;
    char* FNext = nullptr;
    char* FEnd = nullptr;
    char* FFreeList = nullptr;
    size_t FLive = 0;
    bool FOrphan = false;
};

namespace {
constexpr size_t NodeHeader = 8;
} // namespace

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

void TGroupDataTreeNodeEh::TakeTextFromTree() const noexcept {
    FTextFromTree = false;
    const TGridGroupDataTreeEh* tree = Owner();
    if (!tree || FKeyValue.IsNull() || FKeyValue.IsEmpty()) return;
    for (const auto& [level, texts] : tree->FLevelTexts)
        if (level == FDataGroupLevel) {
            if (const String* text = texts->Find(FKeyValue.AsDouble())) FDisplayValue = *text;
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
    if (FFooterItemCount > Value) tree->FFlatVisibleList.clear();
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
    const int count =
        root ? groups->Footers()->Count() : (group ? FDataGroupLevel->VisibleFootersCount() : 0);
    SetFooterItemCount(count);
    for (int i = 0; i < count; ++i) {
        TGridDataGroupFooterEh* footer =
            root ? groups->Footers()->Footer(i) : FDataGroupLevel->GetVisibleFooter(i);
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
    if (!FSums) FSums = new TFooterSumsEh;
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
          return node;
      }),
      FGridDataGroups(AGridDataGroups) {}

// The values each record node was last fed to the footers with, in a slot of its own (a pass
// over every record gives record r slot r; records that join later take free slots), so that
// rows moving in the view leave them where they are.
struct TGridGroupDataTreeEh::TFedValues {
    IMemTableEh* Table = nullptr;
    std::vector<TField*> Fields;
    TBigVectorEh<Variant> Values; // field j of slot s at Values[s * Stride + Map[j]]
    size_t Stride = 0;
    std::vector<size_t> Map;
    std::vector<int> Free;
    bool Valid = false;
    // Or, while Values is empty, a build's values as it read them (field j of slot s at
    // Base[j] row s, for the first BaseSlots slots), whose variants are made for the slots
    // a change asks for, and later slots, all kept in Made.
    std::vector<FedColumn> Base;
    size_t BaseSlots = 0;
    int Extra = 0;
    std::unordered_map<int, std::unique_ptr<Variant[]>> Made;

    bool Dense() const { return !Values.empty() || BaseSlots == 0; }
    Variant* Slot(int S) {
        if (Dense()) return &Values[size_t(S) * Stride];
        std::unique_ptr<Variant[]>& made = Made[S];
        if (!made) {
            made = std::make_unique<Variant[]>(Stride);
            if (size_t(S) < BaseSlots)
                for (size_t j = 0; j < Base.size(); ++j)
                    made[Map[j]] = Base[j].Nulls[size_t(S)] ? Null()
                                                            : FedVariant(Base[j].Type, Base[j].Bits[size_t(S)]);
        }
        return made.get();
    }
    int SlotCount() const {
        if (!Stride) return 0;
        return Dense() ? int(Values.size() / Stride) : int(BaseSlots) + Extra;
    }
    int Take() {
        if (!Free.empty()) {
            const int slot = Free.back();
            Free.pop_back();
            return slot;
        }
        if (Dense())
            Values.resize(Values.size() + Stride);
        else
            ++Extra; // its variants are made when first asked for
        return SlotCount() - 1;
    }
    void Give(int S) {
        if (S >= 0 && S < SlotCount()) Free.push_back(S);
    }
    void Clear() noexcept {
        Valid = false;
        Values.clear();
        Fields.clear();
        Free.clear();
        Base.clear();
        BaseSlots = 0;
        Extra = 0;
        Made.clear();
    }
};

bool TGridGroupDataTreeEh::FedValuesValid() const {
    return FFed && FFed->Valid && FFed->Stride > 0 && FFed->Table && FFed->Table == MemTable();
}

bool TGridGroupDataTreeEh::FedSlotValid(const TGroupDataTreeNodeEh* Record) const {
    return Record->FFedSlot >= 0 && Record->FFedSlot < FFed->SlotCount();
}

void TGridGroupDataTreeEh::ForgetFedValues() noexcept {
    if (FFed && FFed->Valid) FFed->Clear();
}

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
    FFlatVisibleList.clear();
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
    if (Node->FGroupDataTreeNodeType == dntDataSetRecordEh && Node->FDataSetRecordViewNo >= 0) RecordNodesChanged();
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
    FFlatVisibleList.clear();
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

void TGridGroupDataTreeEh::FillIndexedRecordNode(TGroupDataTreeNodeEh* Node, int RecViewNo, const Variant& FullKey) {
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
    if (size_t(RecViewNo) < FRecordNodeIndex.size()) FRecordNodeIndex.erase(FRecordNodeIndex.begin() + RecViewNo);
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
    FFlatVisibleList.clear();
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
    FFlatVisibleList.clear();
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

// ---------------------------------------------------------------------------------------------
// Whole builds

// A whole build in its steps: every row's keys (and the values the footers need) read, the keys
// packed for comparison, the rows sorted by them once, and the runs of equal keys merged with
// the groups the tree already has.
class TGridGroupDataTreeEh::TSortedBuild {
public:
    TSortedBuild(TGridGroupDataTreeEh& Tree, IMemTableEh* Table, bool Reuse)
        : FTree(Tree), FGroups(Tree.FGridDataGroups), FTable(Table), FReuse(Reuse),
          FLevels(FGroups->ActiveGroupLevelsCount()),
          FRows(Table ? std::max(0, Table->InstantReadRowCount()) : 0), FStored(Table) {}

    void ReadKeys();
    void PackKeys();
    void Sort();
    // False when keys without an order made it place the rows one by one (no record index).
    bool Merge();

private:
    struct Direct {
        int No = 0;
        TVarType Type = varEmpty;
        int TextSize = -1; // a text read from the store (see PassedTextSize)
    };
    // The lists of one depth are made again for every group: their memory is kept per depth.
    struct Lists {
        std::vector<TGroupDataTreeNodeEh*> Data, Footers, Merged;
    };

    const Variant& KeyOf(int Row, int Level) const {
        return FKeys[size_t(Row) * size_t(FLevels) + size_t(Level)];
    }
    Variant FullKey(int Row) const;
    TVariantRelationship Relation(int A, int B, int Level, TSortOrderEh Order) const;
    void PrepareFooters();
    void PrepareDirectReads();
    void MakeKeyTexts(bool AllNew);
    void MergeLevel(TGroupDataTreeNodeEh* Parent, int Level, size_t First, size_t Last);
    void AddRecords(std::vector<TGroupDataTreeNodeEh*>& Merged, TGroupDataTreeNodeEh* Parent, size_t First,
                    size_t Last);
    // FromPacked: Key was made from the run's packed number; Identical: every key of the run
    // is identical to Key.
    TGroupDataTreeNodeEh* MakeGroup(TGroupDataTreeNodeEh* Parent, int Level, const Variant& Key,
                                    bool FromPacked, bool Identical, int MinRow, size_t RunSize);

    TGridGroupDataTreeEh& FTree;
    TGridDataGroupsEh* const FGroups;
    IMemTableEh* const FTable;
    const bool FReuse;
    const int FLevels;
    const int FRows;
    const StoredRowReader FStored;
    // Footers the build can work out itself need no variants read ahead for a later pass.
    std::optional<TypedFooters> FTyped;
    TBigVectorEh<Variant> FKeys; // row by row, a key per level
    // Each key and read-ahead value is taken from the stored record where that gives what the
    // level or field would; a row with any other value is read the ordinary way for those.
    std::vector<Direct> FDirect;
    // Levels whose group texts are made once per key value and shared by the groups of that
    // value under other parents (every group still gets its text here, in the build).
    std::vector<unsigned char> FTextByKey;
    std::vector<NumericKeys> FNumeric;
    std::vector<TextKeys> FTextual;
    TBigVectorEh<int> FOrder;
    bool FUnordered = false;
    // With every level's keys packed, their packed values in the sorted order: equal keys are
    // equal packed values (the runs of one group), read in order rather than row by row.
    bool FPacked = false;
    std::vector<TBigVectorEh<uint64_t>> FSortedKeys;
    // The tree's text tables of this build per level, by the key's double (a level's keys are
    // then all of one type, so equal doubles are the same value); null where each group's text
    // is its own.
    std::vector<TGroupKeyTextsEh*> FTexts;
    // Levels whose tables hold the text of every key value: their groups take theirs when
    // first asked for.
    std::vector<unsigned char> FTextsComplete;
    std::vector<TGroupDataTreeNodeEh*> FPath; // the groups being filled
    // Whether FPath[i] was made by this build with a key that is not zero: all its records'
    // keys are then identical to its own (equal numbers of one type are the same value, save
    // plus and minus zero).
    std::vector<unsigned char> FPathMadeNow;
    std::vector<Lists> FLists;
};

Variant TGridGroupDataTreeEh::TSortedBuild::FullKey(int Row) const {
    Variant key = VarArrayCreate({0, FLevels}, varVariant);
    for (int i = 0; i < FLevels; ++i)
        key.ArrayPut({i}, KeyOf(Row, i));
    key.ArrayPut({FLevels}, Variant(Integer(Row)));
    return key;
}

TVariantRelationship TGridGroupDataTreeEh::TSortedBuild::Relation(int A, int B, int Level,
                                                                  TSortOrderEh Order) const {
    const NumericKeys& nk = FNumeric[size_t(Level)];
    if (nk.Usable) return nk.Relation(A, B, Order);
    const TextKeys& tk = FTextual[size_t(Level)];
    if (tk.Usable) {
        const int c = Order == soAscEh ? tk.Compare(A, B) : tk.Compare(B, A);
        if (c != 0) return c < 0 ? vrLessThan : vrGreaterThan;
        const Variant &ka = KeyOf(A, Level), &kb = KeyOf(B, Level);
        if (ka.IsNull() && kb.IsNull()) return vrEqual;
        if (!ka.IsNull() && !kb.IsNull() && VariantAccess::Str(ka) == VariantAccess::Str(kb)) return vrEqual;
    }
    return OrderedRelation(KeyOf(A, Level), KeyOf(B, Level), Order);
}

// A rebuild that keeps the groups recomputes the footers next: the values their plain items
// need are read in the same pass over the rows as the keys, unless the build works the footers
// out itself.
void TGridGroupDataTreeEh::TSortedBuild::PrepareFooters() {
    FTree.FReadAheadTable = nullptr;
    FTree.FReadAheadFields.clear();
    FTree.FReadAheadValues.clear();
    FTree.FFootersByBuild = false;
    FTree.FBuildMarkedRows = false;
    if (FReuse && FRows > 0 && FTree.AnyFooters()) {
        FTyped.emplace();
        if (FTyped->Prepare(FGroups, FStored, FTable))
            FTyped->Reserve(size_t(FRows));
        else
            FTyped.reset();
    }
    if (!FReuse || FRows <= 1 || FTyped) return;
    FooterFeeder plan;
    for (int f = 0; f < FGroups->Footers()->Count(); ++f)
        plan.Prepare(FGroups->Footers()->Footer(f));
    for (int l = 0; l < FGroups->GroupLevels()->Count(); ++l) {
        TGridDataGroupFootersEh* own = FGroups->GroupLevels()->GetDataGroup(l)->Footers();
        for (int f = 0; f < own->Count(); ++f)
            plan.Prepare(own->Footer(f));
    }
    if (!plan.Fields().empty() && plan.AllPlain() && ReadsHaveNoEffects(FTable, plan.Fields())) {
        FTree.FReadAheadTable = FTable;
        FTree.FReadAheadFields = plan.Fields();
        FTree.FReadAheadValues.resize(size_t(FRows) * FTree.FReadAheadFields.size());
    }
}

void TGridGroupDataTreeEh::TSortedBuild::PrepareDirectReads() {
    const size_t ahead = FTree.FReadAheadFields.size();
    FDirect.assign(size_t(FLevels) + ahead, Direct());
    FTextByKey.assign(size_t(FLevels), 0);
    if (!FStored.Usable()) return;
    for (int i = 0; i < FLevels; ++i)
        if (TField* f = PlainKeyField(FGroups->ActiveGroupLevels(i), FTree.Link())) {
            FDirect[size_t(i)] = {f->FieldNo(), FStored.PassedType(f), FStored.PassedTextSize(f)};
            FTextByKey[size_t(i)] =
                FDirect[size_t(i)].Type != varEmpty && KeyTextFollowsKey(FGroups->ActiveGroupLevels(i), f);
        }
    for (size_t j = 0; j < ahead; ++j)
        FDirect[size_t(FLevels) + j] = {FTree.FReadAheadFields[j]->FieldNo(),
                                        FStored.PassedType(FTree.FReadAheadFields[j])};
}

void TGridGroupDataTreeEh::TSortedBuild::ReadKeys() {
    PrepareFooters();
    PrepareDirectReads();
    const int n = FLevels;
    const size_t aheadCount = FTree.FReadAheadFields.size();
    FKeys = TBigVectorEh<Variant>(size_t(FRows) * size_t(n));
    std::vector<unsigned char> missed(size_t(n) + aheadCount);
    // Texts read from the store are made once per distinct text, which the rows then share.
    struct TextHash {
        size_t operator()(const QString& S) const noexcept { return qHash(S); }
    };
    std::vector<std::unordered_set<QString, TextHash>> texts(static_cast<size_t>(n));
    for (int r = 0; r < FRows; ++r) {
        Variant* rowKeys = FKeys.data() + size_t(r) * size_t(n);
        Variant* rowAhead = aheadCount ? FTree.FReadAheadValues.data() + size_t(r) * aheadCount : nullptr;
        TMemoryRecordEh* rec = FStored.Record(r);
        if (FTyped && !FTyped->Read(size_t(r), rec)) FTyped.reset();
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const Direct& d = FDirect[size_t(i)];
            if (d.TextSize >= 0) {
                missed[size_t(i)] = !StoredRowReader::TakeText(rec, d.No, d.TextSize, rowKeys[i]);
                if (!missed[size_t(i)] && !rowKeys[i].IsNull()) {
                    const auto [it, fresh] = texts[size_t(i)].insert(VariantAccess::Str(rowKeys[i]));
                    if (!fresh) rowKeys[i] = Variant(*it);
                }
            } else {
                missed[size_t(i)] = !StoredRowReader::Take(rec, d.No, d.Type, rowKeys[i]);
            }
            any |= missed[size_t(i)] != 0;
        }
        for (size_t j = 0; j < aheadCount; ++j) {
            const Direct& d = FDirect[size_t(n) + j];
            missed[size_t(n) + j] = !StoredRowReader::Take(rec, d.No, d.Type, rowAhead[j]);
            any |= missed[size_t(n) + j] != 0;
        }
        if (!any) continue;
        TableReadScope read(FTable, r);
        for (int i = 0; i < n; ++i)
            if (missed[size_t(i)]) rowKeys[i] = FGroups->ActiveGroupLevels(i)->GetKeyValue();
        for (size_t j = 0; j < aheadCount; ++j)
            if (missed[size_t(n) + j]) rowAhead[j] = FTree.FReadAheadFields[j]->Value();
    }
}

// A level whose keys are all numbers of one type (or Null) is compared as doubles, which orders
// them as the variant comparison does (Null first) without its per-call cost. Text levels are
// compared by their collation keys; texts with the same key only when they are not identical.
void TGridGroupDataTreeEh::TSortedBuild::PackKeys() {
    FNumeric.assign(size_t(FLevels), NumericKeys());
    FTextual.assign(size_t(FLevels), TextKeys());
    for (int i = 0; i < FLevels; ++i) {
        const auto key = [&](int row) -> const Variant& { return KeyOf(row, i); };
        FNumeric[size_t(i)].Take(FRows, key);
        if (!FNumeric[size_t(i)].Usable) FTextual[size_t(i)].Take(FRows, key);
    }
}

void TGridGroupDataTreeEh::TSortedBuild::Sort() {
    FOrder = TBigVectorEh<int>(size_t(FRows));
    std::iota(FOrder.begin(), FOrder.end(), 0);
    const int n = FLevels;
    if (n == 0) return;
    std::vector<TSortOrderEh> orders;
    for (int i = 0; i < n; ++i)
        orders.push_back(FGroups->ActiveGroupLevels(i)->SortOrder());
    // Levels of numbers, and of texts with ranks, sort by integers.
    FPacked = n <= 3;
    for (int i = 0; i < n; ++i)
        FPacked = FPacked && (FNumeric[size_t(i)].Usable || FTextual[size_t(i)].Ranked);
    const auto packedOf = [&](int level, int row) {
        const NumericKeys& nk = FNumeric[size_t(level)];
        return nk.Usable ? nk.Packed(row, orders[size_t(level)])
                         : FTextual[size_t(level)].Packed(row, orders[size_t(level)]);
    };
    if (FPacked && n == 1)
        SortPacked<1>(FOrder, packedOf, FSortedKeys);
    else if (FPacked && n == 2)
        SortPacked<2>(FOrder, packedOf, FSortedKeys);
    else if (FPacked && n == 3)
        SortPacked<3>(FOrder, packedOf, FSortedKeys);
    else
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            for (int i = 0; i < n; ++i) {
                const TVariantRelationship r = Relation(a, b, i, orders[size_t(i)]);
                if (r == vrLessThan) return true;
                if (r == vrGreaterThan) return false;
                if (r == vrNotEqual) FUnordered = true;
            }
            return false;
        });
}

bool TGridGroupDataTreeEh::TSortedBuild::Merge() {
    TGroupDataTreeNodeEh* root = FTree.Root();
    // A whole build starts from an empty tree, whichever way the rows are placed below.
    if (!FReuse) {
        FTree.FFlatVisibleList.clear();
        FTree.Clear();
        root->FFooterItemCount = 0;
    }
    // A tree emptied from outside (its Clear) lost the root's footer items with every other
    // node; a count kept from before would take the last groups for footers.
    if (root->GetCount() < root->FooterItemCount()) root->FFooterItemCount = 0;
    // The grand-total footers belong to the root whatever was cleared.
    if (root->FooterItemCount() != FGroups->Footers()->Count()) root->ResetFooters();
    if (FUnordered) {
        // Keys without an order: place the rows one by one, each key by its own search.
        // (The footer pass after it reads the values itself.)
        for (int r = 0; r < FRows; ++r) {
            TableReadScope read(FTable, r);
            const Variant key = FullKey(r);
            FTree.FillRecordNode(FTree.AddRecordNodeForKey(key, r), r, key);
        }
        return false;
    }
    if (FTyped) {
        // The values the build works the footers out from are those a feeding pass keeps,
        // each record's in the slot of its view row.
        // They stay as read, their variants made only for the records a change asks about.
        if (!FTree.FFed) FTree.FFed = new TFedValues;
        TFedValues& fed = *FTree.FFed;
        fed.Clear();
        fed.Table = FTable;
        fed.Fields = FTyped->Fields();
        fed.Stride = fed.Fields.size();
        fed.Map.resize(fed.Stride);
        std::iota(fed.Map.begin(), fed.Map.end(), size_t(0));
        FTyped->Arrange(FOrder, fed.Base);
        fed.BaseSlots = size_t(FRows);
    }
    // When no application code can run while the nodes are made (no key or text handlers),
    // every node the build makes is still marked for a new row height when it is done.
    FTree.FBuildMarkedRows =
        FReuse && std::all_of(FTextByKey.begin(), FTextByKey.end(), [](unsigned char t) { return t != 0; });
    // Every record node is new: the lookup by view row is made here rather than by a walk.
    FTree.FRecordNodeIndex.assign(size_t(FRows), nullptr);
    MakeKeyTexts(root->Count() == 0);
    FPath.assign(size_t(FLevels), nullptr);
    FPathMadeNow.assign(size_t(FLevels), 0);
    FLists.assign(size_t(FLevels) + 1, Lists());
    MergeLevel(root, 0, 0, FOrder.size());
    if (FTyped && FTyped->Fill(root, 0, FOrder.size())) {
        FTree.FFootersByBuild = true;
        FTree.FFed->Valid = FTree.FFed->Stride > 0;
    }
    return true;
}

// Levels whose texts follow their keys share one text per key value. When the tree has no
// groups to keep, every key value becomes a group: the texts of whole-number keys are made
// ahead, in value order.
void TGridGroupDataTreeEh::TSortedBuild::MakeKeyTexts(bool AllNew) {
    // Groups kept from an earlier build take their texts before its tables go.
    FTree.TakeAllTextsFromTree();
    FTree.FLevelTexts.clear();
    FTexts.assign(size_t(FLevels), nullptr);
    FTextsComplete.assign(size_t(FLevels), 0);
    for (int i = 0; i < FLevels; ++i) {
        const NumericKeys& nk = FNumeric[size_t(i)];
        if (!FTextByKey[size_t(i)] || !nk.Usable) continue;
        TGridDataGroupLevelEh* level = FGroups->ActiveGroupLevels(i);
        auto texts = std::make_unique<TGroupKeyTextsEh>();
        texts->Prepare(nk);
        if (AllNew && texts->Tabled()) {
            // The level reads the key from a group node: one stands in for every value.
            const std::unique_ptr<TGroupDataTreeNodeEh> probe(FTree.NewNode());
            probe->FGroupDataTreeNodeType = dntDataGroupEh;
            probe->FDataGroupLevel = level;
            texts->MakeAll(nk, [&](int Row) {
                TableReadScope read(FTable, Row);
                probe->FKeyValue = KeyOf(Row, i);
                probe->SetRowNo(Row);
                return level->GetKeyValueAsText(probe.get());
            });
            FTextsComplete[size_t(i)] = 1;
        }
        FTexts[size_t(i)] = texts.get();
        FTree.FLevelTexts.emplace_back(level, std::move(texts));
    }
}

// The records of sorted positions First..Last - 1 become Parent's record children, after the
// ones it has.
void TGridGroupDataTreeEh::TSortedBuild::AddRecords(std::vector<TGroupDataTreeNodeEh*>& Merged,
                                                    TGroupDataTreeNodeEh* Parent, size_t First, size_t Last) {
    const int n = FLevels;
    for (size_t k = First; k < Last; ++k) {
        const int row = FOrder[k];
        TGroupDataTreeNodeEh* rec = FTree.NewNode();
        rec->SetLevel(Parent->FLevel + 1);
        // Most records carry their groups' keys exactly: their key arrays are made when asked
        // for, which saves an array per record.
        bool shared = true;
        for (int i = 0; shared && i < n; ++i)
            shared = FPathMadeNow[size_t(i)] || IdenticalKey(KeyOf(row, i), FPath[size_t(i)]->KeyValue());
        if (shared) {
            FTree.FillRecordNode(rec, row, Variant());
            rec->FFullKeyFromGroups = true;
        } else {
            FTree.FillRecordNode(rec, row, FullKey(row));
        }
        rec->FFedSlot = row;
        Merged.push_back(rec);
        FTree.FRecordNodeIndex[size_t(row)] = rec;
    }
}

// A new group of Level under Parent for Key, whose run of RunSize rows starts at view row
// MinRow.
TGroupDataTreeNodeEh* TGridGroupDataTreeEh::TSortedBuild::MakeGroup(TGroupDataTreeNodeEh* Parent, int Level,
                                                                    const Variant& Key, bool FromPacked,
                                                                    bool Identical, int MinRow,
                                                                    size_t RunSize) {
    TGridDataGroupLevelEh* level = FGroups->ActiveGroupLevels(Level);
    const NumericKeys& nk = FNumeric[size_t(Level)];
    TGroupDataTreeNodeEh* group = FTree.NewNode();
    FPathMadeNow[size_t(Level)] = Identical;
    // At its final depth from the start: its footers and records then get theirs once, not
    // again when the group is attached.
    group->SetLevel(Parent->FLevel + 1);
    // A group of the last level gets its records and footer items: its list is made that long
    // once.
    if (Level == FLevels - 1) group->FItems.reserve(RunSize + size_t(level->VisibleFootersCount()));
    // The key's double names its text (the level's keys are of one type).
    double value = 0;
    bool named = false;
    if (FTextByKey[size_t(Level)] && nk.Usable) {
        named = FromPacked ? !Key.IsNull() : !nk.Nulls[size_t(MinRow)];
        if (named) value = FromPacked ? Key.AsDouble() : nk.Values[size_t(MinRow)];
    }
    if (!named) {
        TableReadScope read(FTable, MinRow);
        FTree.FillGroupNode(group, level, Key, MinRow);
        return group;
    }
    TGroupKeyTextsEh& known = *FTexts[size_t(Level)];
    if (const String* text = known.Find(value)) {
        if (FTextsComplete[size_t(Level)])
            FTree.FillGroupNode(group, level, Key, MinRow, nullptr, true);
        else
            FTree.FillGroupNode(group, level, Key, MinRow, text);
    } else {
        TableReadScope read(FTable, MinRow);
        FTree.FillGroupNode(group, level, Key, MinRow);
        known.Keep(value, group->FDisplayValue);
    }
    return group;
}

// Merges the runs of equal keys of one level with the groups the parent already has (both in
// the level's order), then descends into every group.
void TGridGroupDataTreeEh::TSortedBuild::MergeLevel(TGroupDataTreeNodeEh* Parent, int Level, size_t First,
                                                    size_t Last) {
    Lists& own = FLists[size_t(Level)];
    std::vector<TGroupDataTreeNodeEh*>& data = own.Data;
    std::vector<TGroupDataTreeNodeEh*>& footers = own.Footers;
    std::vector<TGroupDataTreeNodeEh*>& merged = own.Merged;
    data.clear();
    footers.clear();
    merged.clear();
    for (int i = 0; i < Parent->GetCount(); ++i) {
        auto* child = static_cast<TGroupDataTreeNodeEh*>(Parent->FItems[size_t(i)]);
        (i < Parent->Count() ? data : footers).push_back(child);
    }
    merged.reserve(data.size() + (Level == FLevels ? Last - First : 0));
    if (Level == FLevels) {
        merged = data;
        AddRecords(merged, Parent, First, Last);
    } else {
        TGridDataGroupLevelEh* level = FGroups->ActiveGroupLevels(Level);
        const NumericKeys& nk = FNumeric[size_t(Level)];
        const uint64_t* runKeys = FPacked ? FSortedKeys[size_t(Level)].data() : nullptr;
        size_t j = 0;
        size_t a = First;
        while (a < Last) {
            size_t b = a + 1;
            int minRow = FOrder[a];
            while (b < Last && (runKeys ? runKeys[b] == runKeys[a]
                                        : Relation(FOrder[b], FOrder[a], Level, soAscEh) == vrEqual)) {
                minRow = std::min(minRow, FOrder[b]);
                ++b;
            }
            // With packed keys the run's key is made from its packed value, read in order,
            // rather than read from the run's first row (a row at random).
            Variant packedKey;
            const bool fromPacked =
                runKeys && nk.Usable && nk.Unpacked(runKeys[a], level->SortOrder(), packedKey);
            assert((!fromPacked || IdenticalKey(packedKey, KeyOf(FOrder[a], Level))) &&
                   "a key made from its packed value");
            const Variant& key = fromPacked ? packedKey : KeyOf(FOrder[a], Level);
            while (j < data.size() &&
                   OrderedRelation(data[j]->KeyValue(), key, level->SortOrder()) == vrLessThan)
                merged.push_back(data[j++]);
            TGroupDataTreeNodeEh* group;
            FPathMadeNow[size_t(Level)] = 0;
            if (j < data.size() && KeyRelation(data[j]->KeyValue(), key) == vrEqual) {
                group = data[j++];
                if (group->DataSetRecordViewNo() == -1) group->SetRowNo(minRow);
            } else {
                // Every key of the run is identical to the group's: one made from a packed
                // number that is not a zero (±0 is not made from its packed value), or a
                // ranked text whose rank no other text shares.
                const TextKeys& tk = FTextual[size_t(Level)];
                const bool identical =
                    fromPacked || (runKeys && tk.Ranked && tk.Alone[tk.Id[size_t(FOrder[a])]]);
                group = MakeGroup(Parent, Level, key, fromPacked, identical, minRow, b - a);
            }
            merged.push_back(group);
            FPath[size_t(Level)] = group;
            MergeLevel(group, Level + 1, a, b);
            if (FTyped && !FTyped->Fill(group, a, b)) FTyped.reset();
            a = b;
        }
        while (j < data.size())
            merged.push_back(data[j++]);
    }
    merged.insert(merged.end(), footers.begin(), footers.end());
    Parent->SetChildren(std::move(merged)); // copied: the list stays for the next group
    merged.clear();
}

bool TGridGroupDataTreeEh::BuildSorted(IMemTableEh* AIntMemTable, bool Reuse) {
    ForgetFedValues();
    TSortedBuild build(*this, AIntMemTable, Reuse);
    build.ReadKeys();
    build.PackKeys();
    build.Sort();
    return build.Merge();
}

void TGridGroupDataTreeEh::RebuildDataTree(IMemTableEh* AIntMemTable) {
    FIntMemTable = AIntMemTable;
    {
        BeginUpdate();
        const auto end = qScopeGuard([this] { EndUpdate(); });
        if (BuildSorted(AIntMemTable, false)) FRecordNodeIndexStamp = RecordNodesStamp;
    }
    RebuildFlatVisibleList();
    UpdateAllDataRowHeights();
    assert(CheckConsistency() && "group tree after a build");
}

void TGridGroupDataTreeEh::RebuildDataTreeEx(IMemTableEh* AIntMemTable) {
    FIntMemTable = AIntMemTable;
    // Whether every node below the root but its footer items was made, and marked, by the
    // build, with no application code run since.
    bool freshNodes = false;
    {
        BeginUpdate();
        const auto end = qScopeGuard([this] { EndUpdate(); });
        DeleteRecordNodes();
        // Groups the build makes all get records: only groups kept from before can be empty.
        const bool groupsKept = Root()->Count() > 0;
        const bool indexed = BuildSorted(AIntMemTable, true);
        freshNodes = FBuildMarkedRows && !groupsKept;
        // Only emptied groups go here: the record index made by the build stays right.
        if (groupsKept) DeleteEmptyNodes();
        if (indexed) FRecordNodeIndexStamp = RecordNodesStamp;
    }
    freshNodes = freshNodes && (FFootersByBuild || !AnyFooters());
    if (AnyFooters() && !FFootersByBuild) ComputeAllFooterValues();
    // Values the build worked out are those the feeding pass gives, to the bit and the type.
    assert((!FFootersByBuild || FootersMatchFullPass()) && "footer values made by a build");
    FFootersByBuild = false;
    // Read for that pass only (it may not have run: no footers at all).
    FReadAheadTable = nullptr;
    FReadAheadFields.clear();
    FReadAheadValues.clear();
    // One walk marks the heights and one makes the flat list (the footer recalculation's own
    // would do both again). Nodes the build made are marked already: only the root's footer
    // items, kept from before, are left.
    if (freshNodes) {
        for (int f = 0; f < Root()->FooterItemCount(); ++f)
            Root()->GetFooterItem(f)->RowDataChanged();
        assert(AllRowsMarked() && "row heights after a build");
    } else {
        UpdateAllDataRowHeights();
    }
    RebuildFlatVisibleList();
    assert(CheckConsistency() && "group tree after a rebuild that keeps the groups");
}

// ---------------------------------------------------------------------------------------------
// Row events

int TGridGroupDataTreeEh::ViewNoAfterLog(int ViewNo) const {
    if (ViewNo < 0 || FViewNoSteps.empty()) return ViewNo;
    // The last step at or before the number.
    auto it = std::upper_bound(FViewNoSteps.begin(), FViewNoSteps.end(), ViewNo,
                               [](int V, const std::pair<int, int>& Step) { return V < Step.first; });
    return it == FViewNoSteps.begin() ? ViewNo : ViewNo + std::prev(it)->second;
}

void TGridGroupDataTreeEh::LogViewNoShift(const TViewNoShift& Shift) {
    // A long log makes the function long too: every node takes the shifts in now and then. The
    // walk costs a pass over the nodes and each shift one over the function's steps: a log of
    // about the square root of the rows keeps both small per change.
    const size_t longest = std::max<size_t>(1024, size_t(16 * std::sqrt(double(FRecordNodeIndex.size()))));
    if (FViewNoShifts.size() >= longest) {
        ForEachNode(Root(), [](TGroupDataTreeNodeEh* Node) { Node->DataSetRecordViewNo(); });
        FViewNoShifts.clear();
        FViewNoSteps.clear();
        FViewNoStepsValid = true;
    }
    if (Shift.Delta == 0) {
        FViewNoStepsValid = false; // a move is no shift of a range: nodes take the log one by one
    } else if (FViewNoStepsValid) {
        // The numbers the log so far maps to Shift.From or beyond start at the first number whose
        // image reaches it (the images never go down), and those move by Shift.Delta from now.
        int from = -1;
        size_t at = 0; // the first step at or after `from`
        for (size_t j = 0; j <= FViewNoSteps.size() && from < 0; ++j) {
            const int lo = j == 0 ? 0 : FViewNoSteps[j - 1].first;
            const int offset = j == 0 ? 0 : FViewNoSteps[j - 1].second;
            const int hi = j < FViewNoSteps.size() ? FViewNoSteps[j].first : INT_MAX;
            const int v = std::max(lo, Shift.From - offset);
            if (v < hi) {
                from = v;
                at = j;
                if (v > lo || j == 0) FViewNoSteps.insert(FViewNoSteps.begin() + ptrdiff_t(j), {v, offset});
                else at = j - 1;
            }
        }
        for (size_t j = at; j < FViewNoSteps.size(); ++j)
            FViewNoSteps[j].second += Shift.Delta;
    }
    FViewNoShifts.push_back(Shift);
    ++FViewNoEpoch;
}

void TGridGroupDataTreeEh::ShiftViewNos(int From, int Delta) {
    if (Delta != 0) LogViewNoShift({From, From, Delta});
}

void TGridGroupDataTreeEh::MoveViewNo(int From, int To) {
    if (From != To) LogViewNoShift({From, To, 0});
}

void TGridGroupDataTreeEh::EnsureRecordIndex() const {
    GetNodeByRecordViewNo(0);
}

std::vector<TGroupDataTreeNodeEh*> TGridGroupDataTreeEh::GroupsAbove(TGroupDataTreeNodeEh* Node) {
    std::vector<TGroupDataTreeNodeEh*> groups;
    for (TGroupDataTreeNodeEh* p = Node ? Node->Parent() : nullptr; p; p = p->Parent())
        groups.push_back(p);
    return groups;
}

void TGridGroupDataTreeEh::NodesGoing(TGroupDataTreeNodeEh* Top, TGroupDataTreeNodeEh* Kept) {
    IDataGroupsGridEh* link = Link();
    TGroupDataTreeNodeEh* cur = link ? link->DGCurDataNode() : nullptr;
    if (!cur || cur == Kept) return;
    for (TGroupDataTreeNodeEh* n = cur; n; n = n->Parent())
        if (n == Top) {
            link->DGCurDataNodeGoing();
            return;
        }
}

void TGridGroupDataTreeEh::SetDataSetkeyValue() {
    const Variant key = FGridDataGroups->InsertingKeyValue();
    IDataGroupsGridEh* link = Link();
    if (!key.IsArray() || !link) return;
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && i < key.ArrayHighBound(1); ++i) {
        TField* field = link->DGColumnField(FGridDataGroups->ActiveGroupColumns(i));
        // A key that no field can take (a computed key, a read-only field) is not written.
        if (field && field->CanModify()) field->SetValue(key[i]);
    }
}

void TGridGroupDataTreeEh::RecordInserted(int RecNum) {
    IMemTableEh* mt = MemTable();
    IDataGroupsGridEh* link = Link();
    // The rows from RecNum on move one down, and so do their places in the record index.
    EnsureRecordIndex();
    ShiftViewNos(RecNum, 1);
    if (size_t(RecNum) < FRecordNodeIndex.size())
        FRecordNodeIndex.insert(FRecordNodeIndex.begin() + RecNum, nullptr);
    TDataSet* ds = link ? link->DGDataSet() : nullptr;
    // The user's own insert: the row of the record being inserted (not the posted record that
    // takes its place).
    auto* table = dynamic_cast<TCustomMemTableEh*>(mt);
    const bool ownInsert = ds && mt && ds->State() == dsInsert &&
                           (table ? table->InsertingRow() == RecNum : mt->GetInstantReadCurRow() == RecNum);
    if (ownInsert) {
        // Written before the row is read, so the node goes where the record's values say.
        const auto clear = qScopeGuard([this] { FGridDataGroups->SetInsertingKeyValue(Variant()); });
        SetDataSetkeyValue();
    }
    TGroupDataTreeNodeEh* node;
    TGroupDataTreeNodeEh* made = nullptr; // the highest node the record brought
    {
        TableReadScope read(mt, RecNum);
        const Variant key = RecordKey(RecNum);
        node = AddRecordNode(key, RecNum, &made);
        FillIndexedRecordNode(node, RecNum, key);
    }
    const bool opened = ownInsert && ExpandPathToView(node);
    if (!opened) PutInRows(made);
    // A footer that fails leaves the rows in step all the same.
    TNoticeErrors errors;
    errors.Run([&] {
        std::vector<TGroupDataTreeNodeEh*> joined, fresh;
        for (TGroupDataTreeNodeEh* g : GroupsAbove(node))
            (g->IsInSubtreeOf(made) ? fresh : joined).push_back(g);
        if (FedValuesValid()) {
            node->FFedSlot = FFed->Take();
            ReadFedRow(RecNum, FFed->Slot(node->FFedSlot));
        }
        if (!FootersFollowRecord(node, {}, nullptr, joined, FedValuesValid() ? FFed->Slot(node->FFedSlot) : nullptr,
                                 fresh))
            CountFootersAgain({}, node);
    });
    if (opened)
        RebuildFlatVisibleList(); // tells the grid
    else
        RowsChanged();
    assert(CheckConsistency() && "group tree after an inserted row");
    errors.Raise();
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::UpdateRecordNodePosInTree(TGroupDataTreeNodeEh* Node,
                                                                     const Variant& NewKey) {
    // The node itself moves (the grid may hold it as its current node); groups it leaves
    // empty go.
    const int row = Node->DataSetRecordViewNo();
    TGroupDataTreeNodeEh* parent = Node->Parent();
    ExtractNode(Node, true);
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && parent && parent != Root(); ++i) {
        if (parent->Count() > 0) break;
        TGroupDataTreeNodeEh* up = parent->Parent();
        DeleteNode(parent, true);
        parent = up;
    }
    TableReadScope read(MemTable(), row);
    TGroupDataTreeNodeEh* made = nullptr;
    TGroupDataTreeNodeEh* placeholder = AddRecordNode(NewKey, row, &made);
    AttachNode(Node, placeholder, naInsertEh, true);
    DeleteNode(placeholder, true);
    FillIndexedRecordNode(Node, row, NewKey);
    return made == placeholder ? Node : made;
}

void TGridGroupDataTreeEh::RecordChanged(int RecNum) {
    FRowsKept = false;
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(RecNum);
    if (!node) {
        // The tree has lost step with the view: build it again, keeping the groups' states.
        RebuildDataTreeEx(MemTable());
        TreeChanged();
        return;
    }
    Variant key;
    {
        TableReadScope read(MemTable(), RecNum);
        key = RecordKey(RecNum);
    }
    if (KeyRelation(key, node->FullKey()) != vrEqual) {
        // The record moves between groups: only its row and those of the groups it empties or
        // makes leave and join the flat list, and the footers of the groups it leaves and joins
        // follow by difference where they can.
        std::vector<TGroupDataTreeNodeEh*> left = GroupsKeptAfterRemoving(node);
        TGroupDataTreeNodeEh* gone = TopOfRemoval(node);
        TakeOutRows(gone);
        NodesGoing(gone, node);
        std::vector<Variant> before;
        const bool fed = FedValuesValid() && FedSlotValid(node);
        if (fed) {
            Variant* slot = FFed->Slot(node->FFedSlot);
            before.assign(slot, slot + FFed->Stride);
            ReadFedRow(RecNum, slot);
        }
        TGroupDataTreeNodeEh* made = UpdateRecordNodePosInTree(node, key);
        // A record the user is on stays in sight in its new group.
        IDataGroupsGridEh* link = Link();
        const bool opened = link && link->DGCurDataNode() == node && ExpandPathToView(node);
        if (!opened) PutInRows(made);
        TNoticeErrors errors;
        errors.Run([&] {
            std::vector<TGroupDataTreeNodeEh*> joined, fresh;
            for (TGroupDataTreeNodeEh* g : GroupsAbove(node))
                (made != node && g->IsInSubtreeOf(made) ? fresh : joined).push_back(g);
            if (!fed || !FootersFollowRecord(node, left, before.data(), joined, FFed->Slot(node->FFedSlot), fresh))
                CountFootersAgain(std::move(left), node);
        });
        if (opened)
            RebuildFlatVisibleList(); // tells the grid
        else
            RowsChanged();
        assert(CheckConsistency() && "group tree after a changed row");
        errors.Raise();
    } else {
        // The record's new values may need another height; the node keeps the old one until told.
        // The rows stay as they are: only the record's row and its groups' rows are measured
        // again, unless the footers had to be counted over again (which tells the grid itself).
        node->RowDataChanged();
        std::vector<TGroupDataTreeNodeEh*> touched;
        if (FootersByDifference(node, touched) || !FootersChanged({}, node, &touched)) {
            ShownRowsChanged(node, touched);
            FRowsKept = true;
        }
    }
    assert(CheckConsistency() && "group tree after a changed row");
}

void TGridGroupDataTreeEh::RecordDeleted(int RecNum) {
    EnsureRecordIndex();
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(RecNum);
    TNoticeErrors errors;
    if (!node) {
        ShiftViewNos(RecNum + 1, -1);
        if (size_t(RecNum) < FRecordNodeIndex.size()) FRecordNodeIndex.erase(FRecordNodeIndex.begin() + RecNum);
        errors.Run([&] { RecalculateFootersValues(); });
        RebuildFlatVisibleList(); // tells the grid
        assert(CheckConsistency() && "group tree after a deleted row");
        errors.Raise();
        return;
    }
    std::vector<TGroupDataTreeNodeEh*> left = GroupsKeptAfterRemoving(node);
    TGroupDataTreeNodeEh* gone = TopOfRemoval(node);
    TakeOutRows(gone);
    NodesGoing(gone);
    // The footers it leaves lose the values it was fed with.
    std::vector<Variant> before;
    const bool fed = FedValuesValid() && FedSlotValid(node);
    if (fed) {
        const Variant* slot = FFed->Slot(node->FFedSlot);
        before.assign(slot, slot + FFed->Stride);
        FFed->Give(node->FFedSlot);
    }
    DeleteIndexedRecordNode(node, RecNum);
    ShiftViewNos(RecNum + 1, -1);
    errors.Run([&] {
        if (!fed || !FootersFollowRecord(nullptr, left, before.data(), {}, nullptr, {}))
            CountFootersAgain(std::move(left), nullptr);
    });
    RowsChanged();
    assert(CheckConsistency() && "group tree after a deleted row");
    errors.Raise();
}

void TGridGroupDataTreeEh::RecordMoved(int OldRecNum, int NewRecNum) {
    if (OldRecNum == NewRecNum) return;
    EnsureRecordIndex();
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(OldRecNum);
    if (!node) {
        RebuildDataTreeEx(MemTable());
        TreeChanged();
        return;
    }
    // Every node that names a view row follows its record: the moved one and the rows it passed.
    MoveViewNo(OldRecNum, NewRecNum);
    const int lo = std::min(OldRecNum, NewRecNum), hi = std::max(OldRecNum, NewRecNum);
    if (size_t(hi) < FRecordNodeIndex.size()) {
        auto at = [&](int i) { return FRecordNodeIndex.begin() + i; };
        if (OldRecNum < NewRecNum)
            std::rotate(at(lo), at(lo + 1), at(hi + 1));
        else
            std::rotate(at(lo), at(hi), at(hi + 1));
    }
    // The groups stay as they were (the change event that follows moves the record between
    // them); only the record's place among its group's records follows its new row.
    if (TGroupDataTreeNodeEh* parent = node->Parent()) {
        TakeOutRows(node);
        parent->PlaceDataChildByViewNo(node);
        PutInRows(node);
    }
    RowsChanged();
    assert(CheckConsistency() && "group tree after a moved row");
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

namespace {
// The feeder made ready for the footers of every group given.
void PrepareFeederFor(FooterFeeder& Feeder, const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    for (TGroupDataTreeNodeEh* group : Groups)
        for (int f = 0; f < group->FooterItemCount(); ++f)
            if (TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                item->NodeType() == dntDataGroupFooterEh && item->DataGroupFooter())
                Feeder.Prepare(item->DataGroupFooter());
}
} // namespace

bool TGridGroupDataTreeEh::FootersByDifference(TGroupDataTreeNodeEh* Record,
                                               std::vector<TGroupDataTreeNodeEh*>& Touched) {
    if (!Record || !AnyFooters() || FFootersUnsure || ReadsMayBeShifted() || !FootersAggregatePlainly())
        return false;
    const int row = Record->DataSetRecordViewNo();
    std::vector<TGroupDataTreeNodeEh*> chain;
    for (TGroupDataTreeNodeEh* p = Record->Parent(); p; p = p->Parent())
        chain.push_back(p);
    FooterFeeder feeder;
    PrepareFeederFor(feeder, chain);
    // The footers' fields, each where the kept values have it.
    std::vector<size_t> at;
    bool kept = FedValuesValid() && row >= 0 && FedSlotValid(Record);
    for (size_t i = 0; kept && i < feeder.Fields().size(); ++i) {
        const auto it = std::find(FFed->Fields.begin(), FFed->Fields.end(), feeder.Fields()[i]);
        kept = it != FFed->Fields.end();
        if (kept) at.push_back(FFed->Map[size_t(it - FFed->Fields.begin())]);
    }
    std::vector<TGroupDataTreeNodeEh*> recount;
    if (!kept) {
        // Nothing kept to take the old values from: one whole pass keeps them from now on (the
        // other groups' values come out as they are).
        ComputeAllFooterValues();
    } else {
        Variant* cached = FFed->Slot(Record->FFedSlot);
        std::vector<Variant> before(feeder.Fields().size()), after(feeder.Fields().size());
        for (size_t i = 0; i < at.size(); ++i)
            before[i] = cached[at[i]];
        ReadFedRow(row, cached);
        for (size_t i = 0; i < at.size(); ++i)
            after[i] = cached[at[i]];
        for (TGroupDataTreeNodeEh* group : chain)
            for (int f = 0; f < group->FooterItemCount(); ++f) {
                TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
                if (!feeder.Apply(item, before.data(), after.data())) {
                    recount.push_back(group);
                    break;
                }
                item->RowDataChanged();
            }
        // Those whose values may not follow by difference (an extreme the record held, a sum
        // left without an exact total) are counted from their own records.
        if (!recount.empty()) RecalculateFootersOf(recount);
    }
    for (TGroupDataTreeNodeEh* group : chain)
        group->RowDataChanged();
    Record->RowDataChanged();
    Touched = std::move(chain);
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after a change by difference");
    return true;
}

// One record's values leave the footers of the groups in Left (Before: the values it was fed
// with) and join those of Joined (After); a group in both sees the difference. Groups in Made
// are new: their footers are counted from their records, as are those of any group whose
// values cannot follow by difference (an extreme the record held, a sum without an exact
// total). False, with nothing changed, when the footers are not all plain items over kept
// values: they are then counted again the ordinary way.
bool TGridGroupDataTreeEh::FootersFollowRecord(TGroupDataTreeNodeEh* Record,
                                              const std::vector<TGroupDataTreeNodeEh*>& Left,
                                              const Variant* Before,
                                              const std::vector<TGroupDataTreeNodeEh*>& Joined,
                                              const Variant* After,
                                              const std::vector<TGroupDataTreeNodeEh*>& Made) {
    if (!AnyFooters()) return true;
    if (FFootersUnsure || ReadsMayBeShifted() || !FedValuesValid() || !FootersAggregatePlainly()) return false;
    if ((!Left.empty() && !Before) || (!Joined.empty() && !After)) return false;
    std::vector<TGroupDataTreeNodeEh*> groups = Left;
    for (TGroupDataTreeNodeEh* g : Joined)
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    FooterFeeder feeder;
    PrepareFeederFor(feeder, groups);
    // The footers' fields, each where the kept values have it.
    const size_t fields = feeder.Fields().size();
    std::vector<Variant> before(fields, Null()), after(fields, Null()), none(fields, Null());
    for (size_t i = 0; i < fields; ++i) {
        const auto it = std::find(FFed->Fields.begin(), FFed->Fields.end(), feeder.Fields()[i]);
        if (it == FFed->Fields.end()) return false;
        const size_t at = FFed->Map[size_t(it - FFed->Fields.begin())];
        if (Before) before[i] = Before[at];
        if (After) after[i] = After[at];
    }
    std::vector<TGroupDataTreeNodeEh*> recount = Made;
    for (TGroupDataTreeNodeEh* group : groups) {
        const bool leaves = std::find(Left.begin(), Left.end(), group) != Left.end();
        const bool joins = std::find(Joined.begin(), Joined.end(), group) != Joined.end();
        for (int f = 0; f < group->FooterItemCount(); ++f) {
            TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
            if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
            if (!feeder.Apply(item, leaves ? before.data() : none.data(), joins ? after.data() : none.data(),
                              int(joins) - int(leaves))) {
                recount.push_back(group);
                break;
            }
            item->RowDataChanged();
            FTouchedRows.push_back(item);
        }
        group->RowDataChanged();
        FTouchedRows.push_back(group);
    }
    if (!recount.empty()) {
        RecalculateFootersOf(recount);
        for (TGroupDataTreeNodeEh* group : recount) {
            FTouchedRows.push_back(group);
            for (int f = 0; f < group->FooterItemCount(); ++f)
                FTouchedRows.push_back(group->GetFooterItem(f));
        }
    }
    if (Record) Record->RowDataChanged();
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after a record's change by difference");
    return true;
}

void TGridGroupDataTreeEh::ShownRowsChanged(TGroupDataTreeNodeEh* Record,
                                            const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    IDataGroupsGridEh* link = Link();
    if (!link) return;
    // A group row may show footer values; a footer row is one of a touched group's.
    std::vector<int> rows;
    auto add = [&](TGroupDataTreeNodeEh* Node) {
        if (const int i = FlatIndexOfLiveNode(Node); i >= 0) rows.push_back(i);
    };
    add(Record);
    for (TGroupDataTreeNodeEh* group : Groups) {
        if (group->NodeType() == dntDataGroupEh) add(group);
        for (int f = 0; f < group->FooterItemCount(); ++f)
            if (TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                item->NodeType() == dntDataGroupFooterEh)
                add(item);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<TGroupRowSpliceEh> measure;
    for (const int i : rows)
        measure.push_back({i, 1, 1});
    link->DGGroupRowsSpliced(measure);
}

void TGridGroupDataTreeEh::TreeChanged() {
    if (IDataGroupsGridEh* link = Link()) link->DGGroupDataTreeChanged();
}

// ---------------------------------------------------------------------------------------------
// Footers, flat list, order

void TGridGroupDataTreeEh::RebuildFooters() {
    Root()->ResetFooters();
    ForEachNode(Root(), [](TGroupDataTreeNodeEh* node) {
        if (node->NodeType() == dntDataGroupEh) node->ResetFooters();
    });
    RecalculateFootersValues();
    UpdateAllDataRowHeights();
    RebuildFlatVisibleList();
}

bool TGridGroupDataTreeEh::AnyFooters() const {
    bool any = FGridDataGroups->Footers()->Count() > 0;
    for (int i = 0; !any && i < FGridDataGroups->GroupLevels()->Count(); ++i)
        any = FGridDataGroups->GroupLevels()->GetDataGroup(i)->Footers()->Count() > 0;
    return any;
}

void TGridGroupDataTreeEh::RecalculateFootersValues() {
    if (!AnyFooters()) return;
    ComputeAllFooterValues();
    UpdateAllDataRowHeights();
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ComputeAllFooterValues() {
    FFootersUnsure = ReadsMayBeShifted();
    std::vector<TGroupDataTreeNodeEh*> footerNodes;
    // A record node per view row at most: room for them all at once, not by doubling.
    TBigVectorEh<TGroupDataTreeNodeEh*> recordNodes;
    if (IMemTableEh* table = MemTable())
        recordNodes.reserve(size_t(std::max(0, table->InstantReadRowCount())));
    // Depth first, each node before its children (as ForEachNode), reading the lists in place.
    auto collect = [&](auto& self, TGroupDataTreeNodeEh* parent) -> void {
        for (TBaseTreeNodeEh* item : parent->FItems) {
            auto* node = static_cast<TGroupDataTreeNodeEh*>(item);
            if (node->FGroupDataTreeNodeType == dntDataGroupFooterEh && node->FDataGroupFooter)
                footerNodes.push_back(node);
            else if (node->FGroupDataTreeNodeType == dntDataSetRecordEh)
                recordNodes.push_back(node);
            if (!node->FItems.empty()) self(self, node);
        }
    };
    collect(collect, Root());
    // Each record is read once and fed to the footers of all its groups.
    FooterFeeder feeder;
    for (TGroupDataTreeNodeEh* node : footerNodes) {
        node->FFooterValue.assign(size_t(node->DataGroupFooter()->ColumnItems()->Count()), Variant());
        ResetSums(node->FSums, node->FFooterValue.size());
        feeder.Prepare(node->DataGroupFooter());
    }
    // A pass that raises (an application's handler or item class) leaves no half-made value.
    bool fed = false;
    const ScopeExit blank{[&]() noexcept {
        if (fed) return;
        for (TGroupDataTreeNodeEh* node : footerNodes)
            BlankFooter(node);
        FootersNeedCounting();
    }};
    IMemTableEh* mt = MemTable();
    // Reading the records in tree order jumps about the table; with plain items only, their
    // values are read first in row order and then fed in tree order as before.
    const size_t fieldCount = feeder.Fields().size();
    const int rows = mt ? std::max(0, mt->InstantReadRowCount()) : 0;
    TBigVectorEh<Variant> ahead;
    size_t stride = fieldCount;
    bool mapped = false;
    // Values a build has just read with the keys are taken as they are.
    std::vector<TField*> readFields = std::move(FReadAheadFields);
    TBigVectorEh<Variant> readValues = std::move(FReadAheadValues);
    const bool readByBuild = FReadAheadTable && FReadAheadTable == mt && !readFields.empty() &&
                             readValues.size() == size_t(rows) * readFields.size();
    FReadAheadTable = nullptr;
    FReadAheadFields.clear();
    FReadAheadValues.clear();
    std::vector<size_t> readIndex;
    if (readByBuild)
        for (TField* f : feeder.Fields()) {
            const auto it = std::find(readFields.begin(), readFields.end(), f);
            if (it == readFields.end()) break;
            readIndex.push_back(size_t(it - readFields.begin()));
        }
    if (fieldCount > 0 && recordNodes.size() > 1 && feeder.AllPlain() &&
        ReadsHaveNoEffects(mt, feeder.Fields()) && readIndex.size() == fieldCount) {
        ahead = std::move(readValues);
        stride = readFields.size();
        mapped = true;
    } else if (fieldCount > 0 && recordNodes.size() > 1 && feeder.AllPlain() &&
               ReadsHaveNoEffects(mt, feeder.Fields())) {
        std::vector<unsigned char> used(size_t(rows), 0);
        for (TGroupDataTreeNodeEh* rec : recordNodes)
            if (const int row = rec->DataSetRecordViewNo(); row >= 0 && row < rows) used[size_t(row)] = 1;
        ahead.resize(size_t(rows) * fieldCount);
        const StoredRowReader stored(mt);
        std::vector<std::pair<int, TVarType>> direct;
        for (TField* f : feeder.Fields())
            direct.emplace_back(f->FieldNo(), stored.PassedType(f));
        for (int row = 0; row < rows; ++row) {
            if (!used[size_t(row)]) continue;
            Variant* values = &ahead[size_t(row) * fieldCount];
            TMemoryRecordEh* rec = stored.Record(row);
            std::optional<TableReadScope> read;
            for (size_t j = 0; j < fieldCount; ++j) {
                if (StoredRowReader::Take(rec, direct[j].first, direct[j].second, values[j])) continue;
                if (!read) read.emplace(mt, row);
                values[j] = feeder.Fields()[j]->Value();
            }
        }
    }
    // With plain items only, the footers above a parent are listed once for its records (the
    // feeding order stays the same); items of their own could change the tree as they are fed.
    struct Target {
        TGroupDataTreeNodeEh* Footer;
        TGroupDataTreeNodeEh* Via; // the node fed, nullptr for the record itself
    };
    std::vector<Target> targets;
    TGroupDataTreeNodeEh* targetsOf = nullptr;
    const bool keepTargets = feeder.AllPlain();
    // Records in tree order read the values of rows all over the table: those of a few records
    // on are asked for early.
    constexpr size_t PrefetchDistance = 8;
    for (size_t r = 0; r < recordNodes.size(); ++r) {
        TGroupDataTreeNodeEh* rec = recordNodes[r];
        if (!ahead.empty() && r + PrefetchDistance < recordNodes.size()) {
            const int next = recordNodes[r + PrefetchDistance]->DataSetRecordViewNo();
            if (next >= 0 && next < rows) __builtin_prefetch(&ahead[size_t(next) * stride]);
        }
        const int row = rec->DataSetRecordViewNo();
        std::optional<TableReadScope> read; // items of their own read the record as they are fed
        if (!ahead.empty() && row >= 0 && row < rows) {
            feeder.UseValues(&ahead[size_t(row) * stride], mapped ? &readIndex : nullptr);
        } else {
            read.emplace(mt, row);
            feeder.ReadRecord();
        }
        if (!keepTargets || rec->Parent() != targetsOf || !targetsOf) {
            targets.clear();
            targetsOf = rec->Parent();
            TGroupDataTreeNodeEh* node = nullptr;
            for (TGroupDataTreeNodeEh* parent = targetsOf; parent; node = parent, parent = parent->Parent())
                for (int f = 0; f < parent->FooterItemCount(); ++f)
                    targets.push_back({parent->GetFooterItem(f), node});
        }
        for (const Target& t : targets)
            feeder.Feed(t.Footer, t.Via ? t.Via : rec);
    }
    for (TGroupDataTreeNodeEh* node : footerNodes)
        feeder.Finalize(node);
    // The values fed are kept, each record's in the slot of its view row, for changes applied
    // by difference.
    if (!ahead.empty() && keepTargets && !FFootersUnsure && mt) {
        if (!FFed) FFed = new TFedValues;
        FFed->Table = mt;
        FFed->Fields = feeder.Fields();
        FFed->Stride = stride;
        FFed->Map.resize(fieldCount);
        for (size_t j = 0; j < fieldCount; ++j)
            FFed->Map[j] = mapped ? readIndex[j] : j;
        FFed->Values = std::move(ahead);
        FFed->Free.clear();
        FFed->Valid = true;
        for (TGroupDataTreeNodeEh* rec : recordNodes)
            rec->FFedSlot = rec->DataSetRecordViewNo();
    } else {
        ForgetFedValues();
    }
    fed = true;
}

void TGridGroupDataTreeEh::BlankFooter(TGroupDataTreeNodeEh* Footer) noexcept {
    if (Footer->NodeType() != dntDataGroupFooterEh) return;
    for (Variant& v : Footer->FFooterValue)
        v = Null();
    if (Footer->FSums) Footer->FSums->Items.clear();
    Footer->RowDataChanged();
}

void TGridGroupDataTreeEh::FootersNeedCounting() noexcept {
    FFootersUnsure = true;
    ForgetFedValues();
}

bool TGridGroupDataTreeEh::FootersAggregatePlainly() const {
    auto plain = [](TGridDataGroupFootersEh* footers) {
        for (int i = 0; footers && i < footers->Count(); ++i) {
            TGridDataGroupFooterColumnItemsEh* items = footers->Footer(i)->ColumnItems();
            for (int k = 0; k < items->Count(); ++k)
                if (!items->Item(k)->AggregatesPlainly()) return false;
        }
        return true;
    };
    if (!plain(FGridDataGroups->Footers())) return false;
    for (int i = 0; i < FGridDataGroups->GroupLevels()->Count(); ++i)
        if (!plain(FGridDataGroups->GroupLevels()->GetDataGroup(i)->Footers())) return false;
    return true;
}

bool TGridGroupDataTreeEh::RecalculateFootersOf(const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    if (!FootersAggregatePlainly()) return false;
    if (ReadsMayBeShifted()) FFootersUnsure = true;
    // A group's footer sees its records in depth-first order, as in a full pass, so every
    // value comes out the same as a full pass would give it.
    FooterFeeder feeder;
    IMemTableEh* mt = MemTable();
    // The values are taken from the stored records where that gives what the fields would (the
    // root's footers see every record: reading each through the table would cost far more).
    const StoredRowReader stored(mt);
    std::vector<std::pair<int, TVarType>> direct;
    std::vector<Variant> values;
    std::vector<std::pair<TGroupDataTreeNodeEh*, TGroupDataTreeNodeEh*>> records; // and their top node
    // A pass that raises leaves the groups' footers without values rather than half made.
    bool fed = false;
    const ScopeExit blank{[&]() noexcept {
        if (fed) return;
        for (TGroupDataTreeNodeEh* group : Groups)
            for (int f = 0; f < group->FooterItemCount(); ++f)
                BlankFooter(group->GetFooterItem(f));
        FootersNeedCounting();
    }};
    for (TGroupDataTreeNodeEh* group : Groups) {
        std::vector<TGroupDataTreeNodeEh*> footers;
        for (int f = 0; f < group->FooterItemCount(); ++f) {
            TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
            if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
            item->FFooterValue.assign(size_t(item->DataGroupFooter()->ColumnItems()->Count()), Variant());
            ResetSums(item->FSums, item->FFooterValue.size());
            feeder.Prepare(item->DataGroupFooter());
            footers.push_back(item);
        }
        group->RowDataChanged();
        if (footers.empty()) continue;
        const bool quick = stored.Usable() && ReadsHaveNoEffects(mt, feeder.Fields());
        direct.clear();
        for (TField* f : feeder.Fields())
            direct.emplace_back(f->FieldNo(), stored.PassedType(f));
        values.resize(direct.size());
        // Records in tree order read rows all over the table: they are listed first, so that
        // the records a few steps on can be asked for early.
        records.clear();
        for (int i = 0; i < group->Count(); ++i) {
            TGroupDataTreeNodeEh* top = group->GetDataItem(i);
            auto add = [&](TGroupDataTreeNodeEh* node) {
                if (node->NodeType() == dntDataSetRecordEh) records.push_back({node, top});
            };
            add(top);
            ForEachNode(top, add);
        }
        constexpr size_t Ahead = 8;
        for (size_t r = 0; r < records.size(); ++r) {
            const int row = records[r].first->DataSetRecordViewNo();
            bool taken = quick;
            if (quick) {
                // The node, then its record, then the record's values, each a step nearer.
                if (r + 3 * Ahead < records.size()) __builtin_prefetch(records[r + 3 * Ahead].first);
                if (r + 2 * Ahead < records.size())
                    __builtin_prefetch(stored.Record(records[r + 2 * Ahead].first->DataSetRecordViewNo()));
                if (r + Ahead < records.size())
                    if (TMemoryRecordEh* next =
                            stored.Record(records[r + Ahead].first->DataSetRecordViewNo()))
                        __builtin_prefetch(next->Data().data());
                TMemoryRecordEh* rec = stored.Record(row);
                for (size_t j = 0; taken && j < direct.size(); ++j)
                    taken = StoredRowReader::Take(rec, direct[j].first, direct[j].second, values[j]);
            }
            std::optional<TableReadScope> read;
            if (taken) {
                feeder.UseValues(values.data());
            } else {
                read.emplace(mt, row);
                feeder.ReadRecord();
            }
            for (TGroupDataTreeNodeEh* item : footers)
                feeder.Feed(item, records[r].second);
        }
        for (TGroupDataTreeNodeEh* item : footers) {
            feeder.Finalize(item);
            item->RowDataChanged();
        }
    }
    fed = true;
    return true;
}

std::vector<TGroupDataTreeNodeEh*>
TGridGroupDataTreeEh::GroupsKeptAfterRemoving(TGroupDataTreeNodeEh* Node) const {
    // The groups a removal deletes are those it empties, up the path, as DeleteRecordNode
    // walks it; the others are kept.
    std::vector<TGroupDataTreeNodeEh*> kept;
    TGroupDataTreeNodeEh* p = Node ? Node->Parent() : nullptr;
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && p && p != Root() && p->Count() <= 1; ++i)
        p = p->Parent();
    for (; p; p = p->Parent())
        kept.push_back(p);
    return kept;
}

// After one record's values changed, were added or went: the footers of Groups and of the
// groups above Record are recomputed, every other footer keeps its value.
void TGridGroupDataTreeEh::CountFootersAgain(std::vector<TGroupDataTreeNodeEh*> Groups,
                                             TGroupDataTreeNodeEh* Record) {
    std::vector<TGroupDataTreeNodeEh*> touched;
    if (FootersChanged(std::move(Groups), Record, &touched)) return; // the grid heard of every row
    for (TGroupDataTreeNodeEh* group : touched) {
        FTouchedRows.push_back(group);
        for (int f = 0; f < group->FooterItemCount(); ++f)
            FTouchedRows.push_back(group->GetFooterItem(f));
    }
}

bool TGridGroupDataTreeEh::FootersChanged(std::vector<TGroupDataTreeNodeEh*> Groups,
                                          TGroupDataTreeNodeEh* Record,
                                          std::vector<TGroupDataTreeNodeEh*>* Touched) {
    if (!AnyFooters()) return false;
    // Values worked out while a record was being inserted may hold other rows' values (see
    // ReadsMayBeShifted): the first change after the insert counts every group again.
    if (FFootersUnsure && !ReadsMayBeShifted()) {
        RecalculateFootersValues();
        return true;
    }
    for (TGroupDataTreeNodeEh* p = Record ? Record->Parent() : nullptr; p; p = p->Parent())
        if (std::find(Groups.begin(), Groups.end(), p) == Groups.end()) Groups.push_back(p);
    if (Groups.empty() || !RecalculateFootersOf(Groups)) {
        RecalculateFootersValues();
        return true;
    }
    if (Record) Record->RowDataChanged();
    if (Touched) *Touched = Groups;
    // While a record is being edited or inserted its unposted values show through reads of its
    // row, and a full pass would take them in; the values agree again once it is posted.
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after an incremental update");
    return false;
}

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
            same = values[i].VType() == fresh[i].VType() &&
                   (values[i].IsNull() || values[i].IsEmpty() || values[i].IsArray() ||
                    KeyRelation(values[i], fresh[i]) == vrEqual);
    }
    return same;
}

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
    FFlatVisibleList.clear();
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
                const Variant& full = child->FullKey();
                if (!full.IsArray() ||
                    full[full.ArrayHighBound(1)] != Variant(Integer(child->DataSetRecordViewNo())))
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
