// The group tree's whole builds: every view row's keys (and the values the footers need) read
// once, the keys packed for comparison, the rows sorted by them once, and the runs of equal
// keys merged with the groups the tree already has; so a build is n log n however many groups
// there are. Where nothing can see the reads, keys and footer values come straight from the
// stored records, and the footers of plain items are worked out from native copies while the
// groups are made.
//
// Invariants: after a build every group has at least one record, the children of each node
// are in their level's order with the footer items last, each record's key array ends with its
// view row, and a footer made here holds the very values (and exact totals) a feeding pass
// over the same records would give it.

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
            ResetSums(sums, plan->size(), size_t(std::count_if(plan->begin(), plan->end(), [](const Step& S) {
                          return S.Sum >= 0;
                      })));
            sums->Records = int(Last - First);
            for (size_t k = 0; k < plan->size(); ++k) {
                const Step& step = (*plan)[k];
                ExactSum* sum = step.Sum >= 0 ? &sums->Items[size_t(step.Sum)] : nullptr;
                if (sum) Exact(step, First, Last, *sum);
                if (!Value(step, First, Last, sum, values[k])) return false;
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
        int Sum = -1; // its totals among the footer's kept ones
    };

    bool Plan(TGridDataGroupFooterEh* Footer, const StoredRowReader& Stored) {
        if (!Footer) return true;
        for (const auto& [footer, steps] : FPlans)
            if (footer == Footer) return true;
        std::vector<Step> steps;
        int kept = 0;
        TGridDataGroupFooterColumnItemsEh* items = Footer->ColumnItems();
        for (int k = 0; k < items->Count(); ++k) {
            TGridDataGroupFooterColumnItemEh* item = items->Item(k);
            if (!item->AggregatesPlainly()) return false;
            Step step;
            step.Type = item->ValueType();
            if (KeptExactly(step.Type)) step.Sum = kept++;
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
                continue;
            }
            if (c.Type == varDouble) {
                ++Out.Doubles;
                Out.Reals.Add(std::bit_cast<double>(v[i]));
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
        // The exact totals made just before count every value and sum integers and doubles
        // as a feeding pass does: no second walk over the range.
        if (Sums && S.Type == gfvCountEh) {
            Out = Variant(Integer(Sums->NonNull));
            return true;
        }
        if (Sums && (S.Type == gfvSumEh || S.Type == gfvAvgEh) && (c.Type == varDouble || c.Type == varInteger)) {
            // The exact sum rounded once, as a feeding pass finishes it; Null without a value.
            Out = Sums->NonNull > 0 ? Sums->Final(S.Type == gfvAvgEh) : Null();
            return true;
        }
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
            Integer n = 0;
            double real = 0;
            int64_t whole = 0;
            for (size_t i = k; i < Last; ++i) {
                if (nulls[i]) continue;
                if (c.Type == varInteger) {
                    whole += std::bit_cast<int64_t>(v[i]);
                } else {
                    real = n == 0 ? std::bit_cast<double>(v[i]) : real + std::bit_cast<double>(v[i]);
                    if (!std::isfinite(real)) return false;
                }
                ++n;
            }
            if (c.Type == varInteger) {
                // As the exact totals give them: the type follows the total, not the order.
                Out = S.Type == gfvAvgEh ? ExactIntegerAverage(whole, n) : ExactIntegerSum(whole, false);
            } else if (S.Type == gfvAvgEh) {
                const double avg = real / double(n);
                if (!std::isfinite(avg)) return false;
                Out = Variant(avg);
            } else {
                Out = Make(c.Type, std::bit_cast<uint64_t>(real));
            }
            return true;
        }
        case gfvMaxEh:
        case gfvMinEh: {
            // The first of equal extremes stays, as only a strictly greater (smaller) one
            // replaces it.
            const bool max = S.Type == gfvMaxEh;
            size_t best = k;
            // A NaN among the values leaves the extreme without a value, whatever the order.
            if (c.Type != varInteger)
                for (size_t i = k; i < Last; ++i)
                    if (!nulls[i] && std::isnan(std::bit_cast<double>(v[i]))) {
                        Out = Null();
                        return true;
                    }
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

// For a level whose text follows its key (KeyTextFollowsKey) and whose column shows a date,
// time or date-time field as the field's own text (no key, pick or image list, no lookup):
// the text of a key value made from the value alone, in the format and settings in force
// now, which is what the column shows for a record holding that value while they stay.
// Empty where the text is made otherwise.
std::function<String(double)> DateTextOfValue(TGridDataGroupLevelEh* Level, TField* Field) {
    const std::type_info& fk = typeid(*Field);
    if (fk != typeid(TDateTimeField) && fk != typeid(TDateField) && fk != typeid(TTimeField)) return {};
    if (Field->FieldKind() != fkData) return {};
    auto* col = dynamic_cast<TColumnEh*>(Level->Column());
    if (!col || col->GetColumnType() != ctCommon || col->HasKeyList()) return {};
    auto* date = static_cast<TDateTimeField*>(Field);
    String format = col->DisplayFormat();
    if (format.isEmpty()) format = date->DisplayFormat().isEmpty() ? date->EditFormat() : date->DisplayFormat();
    return [format, settings = TFormatSettings(FormatSettings())](double Value) {
        return FormatDateTime(format, TDateTime(Value), settings);
    };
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

} // namespace

namespace GroupTreeEh {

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

} // namespace GroupTreeEh

void TGroupKeyTextsEh::Prepare(const NumericKeys& Keys) {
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

template <class MakeTextOf>
void TGroupKeyTextsEh::MakeAll(const NumericKeys& Keys, const MakeTextOf& MakeText) {
    std::vector<int> first(FByValue.size(), -1);
    for (size_t r = Keys.Values.size(); r-- > 0;)
        if (!Keys.Nulls[r]) first[size_t(Keys.Values[r] - FMin)] = int(r);
    for (size_t at = 0; at < first.size(); ++at)
        if (first[at] >= 0) {
            FByValue[at] = MakeText(first[at]);
            FMade[at] = Made;
        }
}

template <class MakeTextOf>
bool TGroupKeyTextsEh::MakeWhenAsked(const NumericKeys& Keys, const MakeTextOf& MakeText,
                                     std::function<String(double)> OfValue) {
    std::vector<int> first(FByValue.size(), -1);
    for (size_t r = Keys.Values.size(); r-- > 0;)
        if (!Keys.Nulls[r]) first[size_t(Keys.Values[r] - FMin)] = int(r);
    const auto lo = std::find_if(first.begin(), first.end(), [](int r) { return r >= 0; });
    if (lo == first.end()) return false;
    const auto hi = std::find_if(first.rbegin(), first.rend(), [](int r) { return r >= 0; }).base() - 1;
    for (const auto at : {lo, hi}) {
        const size_t i = size_t(at - first.begin());
        FByValue[i] = MakeText(*at);
        FMade[i] = Made;
        if (OfValue(FMin + double(i)) != FByValue[i]) return false;
    }
    for (size_t at = 0; at < first.size(); ++at)
        if (first[at] >= 0 && FMade[at] != Made) FMade[at] = Waits;
    FOfValue = std::move(OfValue);
    return true;
}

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

} // namespace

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
        FTree.DropFlatList();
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
            const auto makeText = [&](int Row) {
                TableReadScope read(FTable, Row);
                probe->FKeyValue = KeyOf(Row, i);
                probe->SetRowNo(Row);
                return level->GetKeyValueAsText(probe.get());
            };
            // Dates are the costly texts and, in a collapsed tree, mostly never shown.
            std::function<String(double)> ofValue;
            if (TField* f = PlainKeyField(level, FTree.Link())) ofValue = DateTextOfValue(level, f);
            if (!ofValue || !texts->MakeWhenAsked(nk, makeText, std::move(ofValue))) texts->MakeAll(nk, makeText);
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
    if (FTextsComplete[size_t(Level)] && known.Knows(value)) {
        FTree.FillGroupNode(group, level, Key, MinRow, nullptr, true);
    } else if (const String* text = known.Find(value)) {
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
