// What the group tree's files share and no one else uses: reading a row without moving the
// cursor, key relations, the exact running totals of footer items and the feeder that keeps
// them, the stored-row reader, the values a record was fed with, and the group texts a build
// made. Private to the DBGridEhGroupTree*.cpp files; nothing outside includes it.
//
// Invariants these keep for their users: a TableReadScope always leaves the instant read it
// entered; RecordNodesStamp changes whenever a record node is freed or gets its view row, so
// an index stamped with an older value is rebuilt before use; an item's ExactSum holds exactly
// what it was fed minus what it was told to take out again.

#pragma once

#include "lib/dbgrid/DBGridEhGrouping.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhExactSum.h"
#include "lib/memtable/MemTableDataEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace GroupTreeEh {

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
inline TVariantRelationship KeyRelation(const Variant& A, const Variant& B) {
    try {
        return VariantsRelation(A, B);
    } catch (const Exception&) {
        return vrNotEqual;
    }
}

// The relation of A to B in a level's sort order.
inline TVariantRelationship OrderedRelation(const Variant& A, const Variant& B, TSortOrderEh Order) {
    const TVariantRelationship r = KeyRelation(A, B);
    if (Order == soAscEh) return r;
    if (r == vrLessThan) return vrGreaterThan;
    if (r == vrGreaterThan) return vrLessThan;
    return r;
}

inline bool SameKey(const Variant& A, const Variant& B) {
    return VariantsEqual(A, B) || KeyRelation(A, B) == vrEqual;
}

[[noreturn]] inline void ListIndexError(int Index) {
    TList::Error(QStringLiteral("List index out of bounds (%d)"), Index);
}

// Bumped whenever a node is freed or a record node gets its view row: a tree's record index
// built under an older stamp may hold freed nodes and is rebuilt before use.
inline unsigned RecordNodesStamp = 1;

inline void RecordNodesChanged() {
    if (++RecordNodesStamp == 0) RecordNodesStamp = 1;
}

// A footer item's running total (see TExactVariantSumEh).
using ExactSum = TExactVariantSumEh;

} // namespace GroupTreeEh

// One per group footer node, with its totals, from the tree's arena as the nodes are: a whole
// build makes about as many as the teardown of the tree before it freed, and the arena's slabs
// stay with the tree in between. Only the items kept exactly (see KeptExactly) have totals, in
// the order of the footer's column items: a group footer has a few among many columns.
struct TFooterSumsEh {
    explicit TFooterSumsEh(TGroupNodeArenaEh* Arena = nullptr)
        : Items(TGroupTreeAllocatorEh<GroupTreeEh::ExactSum>(Arena)) {}
    std::vector<GroupTreeEh::ExactSum, TGroupTreeAllocatorEh<GroupTreeEh::ExactSum>> Items;
    size_t Steps = 0; // the column items the totals were made for; 0 once they are dropped
    int Records = 0;  // the records fed

    static void* operator new(size_t Size, TGroupNodeArenaEh* Arena);
    static void operator delete(void* P, size_t Size) noexcept;
    static void operator delete(void* P, TGroupNodeArenaEh* Arena) noexcept;
};

namespace GroupTreeEh {

inline bool KeptExactly(TGroupFooterValueTypeEh Type) {
    return Type == gfvSumEh || Type == gfvAvgEh || Type == gfvCountEh || Type == gfvMaxEh || Type == gfvMinEh;
}

// Totals for a footer of Steps column items, Kept of them kept exactly.
inline void ResetSums(TFooterSumsEh* Sums, size_t Steps, size_t Kept) {
    // Made in place: a build resets a footer's totals per group.
    Sums->Items.clear();
    Sums->Items.resize(Kept);
    Sums->Steps = Steps;
    Sums->Records = 0;
}

inline size_t KeptCount(TGridDataGroupFooterEh* Footer) {
    size_t kept = 0;
    TGridDataGroupFooterColumnItemsEh* items = Footer->ColumnItems();
    for (int k = 0; k < items->Count(); ++k)
        kept += KeptExactly(items->Item(k)->ValueType());
    return kept;
}

// How each column item of one footer definition is fed in a footer pass. Plain items get the
// value read once per record; the others go through their own AggregateValue/FinalizeValue.
class FooterFeeder {
public:
    void Prepare(TGridDataGroupFooterEh* Footer);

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
            if (sums && step.Sum >= 0 && size_t(step.Sum) < sums->Items.size())
                sums->Items[size_t(step.Sum)].Add(value, 1);
        }
    }

    // One record's values went from Old to New (in Fields() order) under FooterNode's group,
    // which keeps its records otherwise (Records: the group gained a record, 1, lost one, -1, or
    // neither, 0; a record that comes or goes has all Nulls on the other side): false when an
    // item cannot follow by difference (the group's values are then to be counted again from
    // its records).
    bool Apply(TGroupDataTreeNodeEh* FooterNode, const Variant* Old, const Variant* New, int Records = 0);
    void Finalize(TGroupDataTreeNodeEh* FooterNode);

private:
    struct Step {
        TGridDataGroupFooterColumnItemEh* Column = nullptr;
        TGroupFooterValueTypeEh Type = gfvNonEh;
        bool Plain = false;
        int Slot = -1;
        int Sum = -1; // its totals among the footer's kept ones
    };
    struct Plan {
        TGridDataGroupFooterEh* Footer = nullptr;
        std::vector<Step> Steps;
        size_t Kept = 0;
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
inline bool ReadsHaveNoEffects(IMemTableEh* MemTable, const std::vector<TField*>& Fields) {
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

inline Variant FedVariant(TVarType Type, uint64_t Bits) {
    if (Type == varInteger) return Variant(Integer(std::bit_cast<int64_t>(Bits)));
    if (Type == varDate) return Variant::FromDate(std::bit_cast<double>(Bits));
    return Variant(std::bit_cast<double>(Bits));
}

template <class F> void ForEachNode(TGroupDataTreeNodeEh* Node, const F& Fn) {
    for (int i = 0; i < Node->GetCount(); ++i) {
        auto* child = static_cast<TGroupDataTreeNodeEh*>(Node->GetItem(i));
        Fn(child);
        ForEachNode(child, Fn);
    }
}

// Every node block starts with a word naming its arena.
inline constexpr size_t NodeHeader = 8;

struct NumericKeys;

} // namespace GroupTreeEh

// The group texts a build has made for one level, by key. Whole numbers in a span about as
// wide as the row count are kept in a table by value: the groups under one parent come in
// key order, so the table is read forward rather than at random. Other keys go in a hash.
class TGroupKeyTextsEh {
public:
    void Prepare(const GroupTreeEh::NumericKeys& Keys);
    bool Tabled() const { return !FByValue.empty(); }
    // Makes the text of every value in the table at once, in value order, each from the first
    // row holding it: MakeText(Row). Groups under each parent then read the texts' memory
    // forward as well.
    template <class MakeTextOf>
    void MakeAll(const GroupTreeEh::NumericKeys& Keys, const MakeTextOf& MakeText);
    // Where a value's text can be made from the value alone (OfValue, in settings it keeps):
    // the values in the table are only noted, and each text is made when first looked up.
    // The lowest and the highest value are made both ways first; should the two disagree,
    // every text is made as MakeAll makes it. Answers whether the texts wait.
    template <class MakeTextOf>
    bool MakeWhenAsked(const GroupTreeEh::NumericKeys& Keys, const MakeTextOf& MakeText,
                       std::function<String(double)> OfValue);
    // Whether a text of Key is there or waits to be made.
    bool Knows(double Key) const {
        size_t at;
        if (InTable(Key, at)) return FMade[at] != 0;
        return FByBits.count(std::bit_cast<uint64_t>(Key)) != 0;
    }
    // The text of Key, made now if it waits (which may raise).
    const String* Find(double Key) const {
        size_t at;
        if (InTable(Key, at)) {
            if (FMade[at] == Waits) {
                FByValue[at] = FOfValue(Key);
                FMade[at] = Made;
            }
            return FMade[at] ? &FByValue[at] : nullptr;
        }
        const auto it = FByBits.find(std::bit_cast<uint64_t>(Key));
        return it == FByBits.end() ? nullptr : &it->second;
    }
    void Keep(double Key, const String& Text) {
        size_t at;
        if (InTable(Key, at)) {
            FByValue[at] = Text;
            FMade[at] = Made;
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

    // Per value in the table: no such key, its text made, or its text to be made by FOfValue.
    enum : unsigned char { Absent = 0, Made = 1, Waits = 2 };
    double FMin = 0;
    mutable std::vector<String> FByValue;
    mutable std::vector<unsigned char> FMade;
    std::unordered_map<uint64_t, String> FByBits;
    std::function<String(double)> FOfValue;
};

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
    std::vector<GroupTreeEh::FedColumn> Base;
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
                    made[Map[j]] = Base[j].Nulls[size_t(S)]
                                       ? Null()
                                       : GroupTreeEh::FedVariant(Base[j].Type, Base[j].Bits[size_t(S)]);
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
