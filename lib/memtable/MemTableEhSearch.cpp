// Sorting, filtering, searching and aggregates of the memory table.

#include "lib/memtable/DataDriverEh.h"
#include "platform/rtl/TryFinally.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {
// Case-insensitive comparison applies only to these text types. Every other field compares by
// value even when an order item asks for case insensitivity.
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftFixedChar || t == ftWideString ||
           t == ftOraClob;
}
// Both Null and Empty count as no value: they sort first and are skipped by the aggregates.
bool IsNullValue(const Variant& v) {
    return VarIsNull(v) || VarIsEmpty(v);
}
// This normalizes the results of the text-comparison functions, which can be any magnitude, to -1,
// 0 or 1.
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Adds values up as `sum = sum + v` on Variants does (the first value taken as it is), ending
// with the same value of the same type; an Integer, Int64, Double or Currency sum stays native
// while the values added are of its own kind. Any other pairing, and an addition that would
// overflow, goes to the Variant addition itself, which then raises its own error.
class TVariantRunningSum {
public:
    void Add(const Variant& v) {
        const TVarType t = v.VType();
        // Each case either adds natively and returns, or breaks to the Variant path below.
        switch (FKind) {
        case kNone:
            Start(v);
            return;
        case kInt:
            if (t == varInteger) {
                // Two Integers cannot overflow an Int64; past Integer the sum turns Int64.
                FInt += VariantAccess::Int(v);
                if (FInt < INT_MIN || FInt > INT_MAX) FKind = kInt64;
                return;
            }
            // An Integer sum meeting an Int64 value widens to kInt64 if the addition fits.
            if (t == varInt64 && AddInt(VariantAccess::Int(v))) {
                FKind = kInt64;
                return;
            }
            break;
        case kInt64:
            // An Int64 sum takes both Integer and Int64 values. An overflow breaks out, so the
            // Variant addition raises its own error.
            if ((t == varInteger || t == varInt64) && AddInt(VariantAccess::Int(v))) return;
            break;
        case kDouble:
            if (t == varDouble) {
                const double y = VariantAccess::Dbl(v);
                const double r = FDbl + y;
                // A finite pair adding up to an infinity is the Variant addition's overflow.
                if (!(std::isinf(r) && std::isfinite(FDbl) && std::isfinite(y))) {
                    FDbl = r;
                    return;
                }
            }
            break;
        case kCurrency:
            // Currency is held as a scaled integer. Example: 1.5 (15000) plus 2.25 (22500) gives
            // 37500, which Value returns as 3.75.
            if (t == varCurrency && AddInt(VariantAccess::Int(v))) return;
            break;
        case kDecimal:
            if (t == varFMTBcd) {
                FDec += VariantAccess::Dec(v); // raises past 38 digits, as the Variant addition
                return;
            }
            break;
        case kVariant:
            FVar = FVar + v;
            return;
        }
        // Example: an Integer sum meeting a Double turns into Variant(Integer) + Double, and
        // Variant arithmetic picks the result type. The kind stays kVariant for the rest of the
        // sum.
        FVar = Value() + v;
        FKind = kVariant;
    }

    // Null while nothing was added.
    Variant Value() const {
        switch (FKind) {
        case kNone:
            return Null();
        case kInt:
            // The narrowing is exact, because the kind stays kInt only while FInt is within int
            // range.
            return Variant(int(FInt));
        case kInt64:
            return Variant(Int64(FInt));
        case kDouble:
            return Variant(FDbl);
        case kCurrency:
            return Variant(Currency::FromScaled(FInt));
        case kDecimal:
            return Variant(FDec);
        case kVariant:
            break;
        }
        return FVar;
    }

private:
    enum Kind { kNone, kInt, kInt64, kDouble, kCurrency, kDecimal, kVariant };

    // The first value is taken as it is. A type with no native kind (a string, for one) makes the
    // whole sum a Variant one.
    void Start(const Variant& v) {
        switch (v.VType()) {
        case varInteger:
            FKind = kInt;
            FInt = VariantAccess::Int(v);
            break;
        case varInt64:
            FKind = kInt64;
            FInt = VariantAccess::Int(v);
            break;
        case varDouble:
            FKind = kDouble;
            FDbl = VariantAccess::Dbl(v);
            break;
        case varCurrency:
            FKind = kCurrency;
            FInt = VariantAccess::Int(v);
            break;
        case varFMTBcd:
            FKind = kDecimal;
            FDec = VariantAccess::Dec(v);
            break;
        default:
            FKind = kVariant;
            FVar = v;
            break;
        }
    }
    bool AddInt(Int64 y) {
        Int64 r;
        // On overflow FInt stays unchanged, so the fallback in Add adds the value to the sum as it
        // was before.
        if (__builtin_add_overflow(FInt, y, &r)) return false;
        FInt = r;
        return true;
    }

    Kind FKind = kNone;
    Int64 FInt = 0; // kInt, kInt64; kCurrency in units of 1/10000
    double FDbl = 0;
    Decimal FDec;
    Variant FVar;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Sort order

TMTOrderByList* TCustomMemTableEh::RecordsViewParseOrderByStr(const String& Text) {
    // The order text is a list of field names, each followed by any ASC or DESC words and
    // separated by ";" or ",". Example: "Name DESC, ID" gives two items. An unknown field or an
    // unexpected token raises, and the unique_ptr frees the partial list. The caller owns the
    // result.
    auto list = std::make_unique<TMTOrderByList>();
    int pos = 1;
    String tok = TOrderByList::GetToken(Text, pos);
    while (!tok.isEmpty()) {
        TField* f = FindField(tok);
        if (!f) throw Exception(QStringLiteral(" Field - \"") + tok + QStringLiteral("\" not found."));
        bool desc = false;
        tok = TOrderByList::GetToken(Text, pos);
        for (;;) {
            // Any DESC among the words makes the item descending, and ASC never resets it.
            // Example: "Name DESC ASC" is still descending.
            const String up = AnsiUpperCase(tok);
            if (up == QLatin1String("DESC"))
                desc = true;
            else if (up != QLatin1String("ASC"))
                break;
            tok = TOrderByList::GetToken(Text, pos);
        }
        if (!tok.isEmpty() && tok != QLatin1String(";") && tok != QLatin1String(","))
            throw Exception(QStringLiteral(" Invalid token - \"") + tok + QStringLiteral("\""));
        auto* item = new TOrderByItemEh();
        item->FieldIndex = f->Index();
        item->Desc = desc;
        // Case insensitivity is copied from the filter options at parse time, so a later option
        // change needs a new parse.
        item->CaseIns = FilterOptions().Contains(foCaseInsensitive);
        list->Add(item);
        // An empty token ends the list. Example: the trailing "," in "Name," reads an empty token
        // next, so the loop stops after one item.
        if (tok.isEmpty()) break;
        tok = TOrderByList::GetToken(Text, pos);
    }
    return list.release();
}

void TCustomMemTableEh::SetSortOrder(const String& Value) {
    if (FSortOrder == Value) return;
    // A refused text leaves the order as it was: kept, it would also refuse every later open.
    const String previous = std::exchange(FSortOrder, Value);
    try {
        ApplySortOrder();
    } catch (...) {
        // A view that took the order (a listener raised once the rows were sorted) keeps it, and
        // so does the table: the text always names the order the rows are in.
        if (!FActive || FRecordsView->SortOrder() != Value) FSortOrder = previous;
        throw;
    }
}

void TCustomMemTableEh::ApplySortOrder() {
    // While the driver still has rows, they are fetched first, inside a view-update pair that is
    // closed on both paths, so that the sort covers what is fetched.
    if (FActive && !FSortOrder.isEmpty() && FDataDriver && !FDataDriver->ProviderEOF()) {
        BeginRecordsViewUpdate();
        TryFinally([&] { FetchRecordsFromDriver(-1); }, [&] { EndRecordsViewUpdate(false); });
    }
    // An inactive table gives the view an empty order. The text waits in FSortOrder for
    // InternalOpen.
    FRecordsView->SetSortOrder(FActive ? FSortOrder : String());
}

void TCustomMemTableEh::SetExtraFilters(TMemTableFiltersEh* Value) {
    FExtraFilters->Assign(Value); // the items are copied; Value stays its owner's
}

void TCustomMemTableEh::SortByFields(const String& SortByStr) {
    SortByOrderText(SortByStr);
}

// This sorts the data once, not as a lasting order. The text is parsed before the activity check,
// so a bad text raises even on a closed or empty table.
void TCustomMemTableEh::SortByOrderText(const String& Text) {
    if (Text.isEmpty()) return;
    std::unique_ptr<TMTOrderByList> list(RecordsViewParseOrderByStr(Text));
    if (!Active() || !FRecordsView || ViewRowCount() == 0) return;
    CheckBrowseMode();
    // Sorting is refused while instant read mode is on, because that mode has its own record
    // buffer in use.
    if (FInstantReadMode) throw Exception(QStringLiteral("Sort data in InstantReadMode is not allowed."));
    // A tree view sorts its nodes by their records. A flat view sorts the store's records list, so
    // the stored order of the records itself changes.
    if (FRecordsView->ViewAsTreeList()) {
        FRecordsView->MemoryTreeList()->SortData(
            [this](TBaseTreeNodeEh* N1, TBaseTreeNodeEh* N2, TObject* P) {
                return CompareTreeNodeRecords(static_cast<TMemRecViewEh*>(N1),
                                              static_cast<TMemRecViewEh*>(N2), static_cast<TOrderByList*>(P));
            },
            list.get(), true);
    } else {
        MemTableData()->RecordsList()->SortData(
            list.get(), [this](TMemoryRecordEh* R1, TMemoryRecordEh* R2, TObject* P) {
                return CompareRecordsByOrder(R1, R2, static_cast<TOrderByList*>(P));
            });
    }
    // The buffers are made again for the new order.
    SetBufListSize(0);
    FRecBufSize = -1;
    try {
        SetBufListSize(BufferCount() + 1);
    } catch (...) {
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    Resync({});
}

int TCustomMemTableEh::CompareVarValues(const Variant& V1, const Variant& V2, bool CaseInsensitive) {
    // Same-typed numbers compare directly (sorting calls this for every pair).
    if (V1.VType() == V2.VType()) {
        switch (V1.VType()) {
        case varInteger:
        case varInt64: {
            const Int64 a = V1.AsInt64(), b = V2.AsInt64();
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        case varDouble: {
            const double a = V1.AsDouble(), b = V2.AsDouble();
            if (a < b) return -1;
            if (a > b) return 1;
            if (a == b) return 0;
            break;
        }
        default:
            break;
        }
    }
    const bool n1 = IsNullValue(V1), n2 = IsNullValue(V2);
    // Null and Empty sort before every value, and two of them compare equal.
    if (n1) return n2 ? 0 : -1;
    if (n2) return 1;
    // A case-insensitive comparison compares the string forms of any values. Example: "abc"
    // against "ABD" gives -1.
    if (CaseInsensitive) return Sign(AnsiCompareText(VarToStr(V1), VarToStr(V2)));
    if ((V1.VType() == varUString || V1.VType() == varOleStr) &&
        (V2.VType() == varUString || V2.VType() == varOleStr))
        return Sign(WideCompareStr(V1.AsString(), V2.AsString()));
    // Any outcome other than less-than or greater-than counts as equal.
    switch (VarCompareValue(V1, V2)) {
    case vrLessThan:
        return -1;
    case vrGreaterThan:
        return 1;
    default:
        return 0;
    }
}

int TCustomMemTableEh::CompareRecordsByOrder(TMemoryRecordEh* Rec1, TMemoryRecordEh* Rec2,
                                             TOrderByList* OrderByList) {
    // With no order, or no fields, records keep their store order. The same difference breaks ties
    // below. Example: indexes 5 and 3 give 2, so Rec1 sorts after Rec2.
    if (!OrderByList || OrderByList->Count() == 0 || FieldCount() == 0) return Rec1->Index() - Rec2->Index();
    // Only a parsed TMTOrderByList holds indexes into Fields. For it, a key field with FieldNo <=
    // 0 (calculated or lookup) sends the whole comparison through ReadSortKeys, which computes
    // both records' keys in buffers.
    const bool tableFields = OrderByList->InheritsFrom<TMTOrderByList>();
    bool computed = false;
    if (tableFields)
        for (int i = 0; i < OrderByList->Count(); ++i) {
            const int fi = OrderByList->Items(i)->FieldIndex;
            if (fi >= 0 && fi < FieldCount() && Fields()->Fields(fi)->FieldNo() <= 0) computed = true;
        }
    if (computed) {
        std::vector<Variant> k1, k2;
        ReadSortKeys(Rec1, OrderByList, k1);
        ReadSortKeys(Rec2, OrderByList, k2);
        for (int i = 0; i < OrderByList->Count(); ++i) {
            TOrderByItemEh* it = OrderByList->Items(i);
            const bool ci = it->CaseIns && IsTextType(Fields()->Fields(it->FieldIndex)->DataType());
            int r = CompareVarValues(k1[size_t(i)], k2[size_t(i)], ci);
            if (it->Desc) r = -r;
            if (r != 0) return r;
        }
        return Rec1->Index() - Rec2->Index();
    }
    TMTDataStructEh* ds = MemTableData()->DataStruct();
    for (int i = 0; i < OrderByList->Count(); ++i) {
        TOrderByItemEh* it = OrderByList->Items(i);
        int sf = -1;
        if (it->FieldIndex >= 0 && it->FieldIndex < FieldCount())
            sf = Fields()->Fields(it->FieldIndex)->FieldNo() - 1;
        else if (it->FieldIndex < 0)
            sf = it->MTFieldIndex;
        if (sf < 0 || sf >= ds->Count()) continue;
        const bool ci = it->CaseIns && IsTextType(ds->DataFields(sf)->DataType());
        const TRecValuesEh& d1 = Rec1->Data();
        const TRecValuesEh& d2 = Rec2->Data();
        static const Variant null = Null();
        // A record shorter than the structure reads its missing trailing values as Null.
        int r = CompareVarValues(size_t(sf) < d1.size() ? d1[size_t(sf)] : null,
                                 size_t(sf) < d2.size() ? d2[size_t(sf)] : null, ci);
        // A descending item flips the sign before the first non-zero result decides.
        if (it->Desc) r = -r;
        if (r != 0) return r;
    }
    return Rec1->Index() - Rec2->Index();
}

void TCustomMemTableEh::ReadSortKeys(TMemoryRecordEh* Rec, TOrderByList* OrderByList,
                                     std::vector<Variant>& Keys) {
    // Calculated and lookup keys are read through a buffer computed for the record.
    Keys.clear();
    // The buffer copies each data field's value from the store, with UseMemRec false so that the
    // copies are read. RecordNumber -1 and a null view node mark it as no row of the view.
    const TRecordBuffer h = AllocRecordBuffer();
    TMTRecBuf* b = RecBuf(h);
    b->MemRec = Rec;
    b->RecView = nullptr;
    b->UseMemRec = false;
    b->RecordNumber = -1;
    for (TField* f : *Fields())
        if (f->FieldNo() > 0) b->Values[size_t(f->Index())] = Rec->GetDataValue(f->FieldNo() - 1, dvvValueEh);
    // The buffer goes on FInstantBuffers and the mode is set before the calculation.
    // InstantReadLeave runs on both paths afterwards.
    FInstantBuffers.push_back(h);
    FInstantReadMode = true;
    // Leaving checks the mode and so may raise: no destructor's work.
    TryFinally(
        [&] {
            GetCalcFields(h);
            for (int i = 0; i < OrderByList->Count(); ++i) {
                const int fi = OrderByList->Items(i)->FieldIndex;
                // Keys follow the list's order, and an index outside Fields yields Null.
                Keys.push_back(fi >= 0 && fi < FieldCount() ? Fields()->Fields(fi)->AsVariant()
                                                            : Variant(Null()));
            }
        },
        [this] { InstantReadLeave(); });
}

int TCustomMemTableEh::CompareTreeNodeRecords(TMemRecViewEh* Node1, TMemRecViewEh* Node2,
                                              TOrderByList* OrderByList) {
    // Tree nodes are ordered by their records, with the same rules as a flat sort.
    return CompareRecordsByOrder(Node1->Rec(), Node2->Rec(), OrderByList);
}

// ---------------------------------------------------------------------------------------------
// Filtering

// A text that does not compile leaves the expression compiled before.
void TCustomMemTableEh::CompileFilter() {
    // The text is parsed into a new parser, and FFilterExpr is replaced only after parsing
    // succeeds. An unfiltered table, or an empty text, gets a parser that holds no expression.
    auto expr = std::make_unique<TDataSetExprParserEh>(this, dsptFilterEh);
    if (Filtered() && !Filter().isEmpty()) expr->ParseExpression(Filter());
    FFilterExpr = std::move(expr);
}

bool TCustomMemTableEh::RecordsViewFilterWanted() const {
    // Filtering is needed when the table is active and any of these applies: an expression or an
    // OnFilterRecord handler while Filtered, detail mode (whether or not Filtered is set), or an
    // active extra filter.
    if (!FActive) return false;
    const bool filtered = Filtered();
    return (filtered && FFilterExpr && FFilterExpr->HasData()) || (filtered && bool(OnFilterRecord())) ||
           FDetailMode || (FExtraFilters && FExtraFilters->ActiveFilterCount() > 0);
}

// The tests run in this order: expression, own handler, detail match, extra filters. The detail
// match and the extra filters run only while the record is still accepted; the handler always runs
// and may change accept.
bool TCustomMemTableEh::RecordsViewFilterRecord(TMemoryRecordEh* Rec, TMemRecViewEh* Node) {
    bool accept = true;
    if (!RecordsViewFilterWanted()) return accept;
    const bool filtered = Filtered();
    const bool hasExpr = filtered && FFilterExpr && FFilterExpr->HasData();
    const bool ownEvent = filtered && bool(OnFilterRecord());
    const bool extra = FExtraFilters && FExtraFilters->ActiveFilterCount() > 0;
    // An expression that names a calculated or lookup field reads it from the buffer too.
    const TMTDataStructEh* ds = Rec ? Rec->DataStruct() : nullptr;
    // The buffer is filled only when some test reads fields through it: a handler, an event-based
    // extra filter, or an expression naming a field outside the store.
    const bool needBuf = ownEvent || (extra && FExtraFilters->HasEventActiveFilter()) ||
                         (hasExpr && FFilterExpr->NamesFieldsOutside(ds)) ||
                         (extra && FExtraFilters->NamesFieldsOutside(ds));
    TDataSetState save = dsInactive;
    // The buffer pointer is saved, and restored at the end, so a filter call made while another is
    // running leaves the outer buffer in place.
    TMTRecBuf* const saveBuf = FFilteringBuf;
    // The table is in dsFilter state only while the buffer is needed. RestoreState puts the
    // previous state back.
    if (needBuf) save = SetTempState(dsFilter);
    try {
        if (needBuf) {
            TMTRecBuf* b = FilterBuf();
            const bool calc = CalcFieldsWanted();
            // The buffer reads data fields through the record; its own values are read only for
            // calculated fields, or after a write has made it keep copies.
            if (!b->UseMemRec || calc) b->Clear();
            b->Bookmark = 0;
            b->BookmarkFlag = bfCurrent;
            b->RecordNumber = -1;
            b->MemRec = Rec;
            b->RecView = Node;
            b->UseMemRec = true;
            b->FieldsList = Fields();
            FFilteringBuf = b;
            if (calc && !Node) {
                // A record not yet in the view: its calculated values go to a node of the filter's.
                if (!FFilterNode) FFilterNode = std::make_unique<TMemRecViewEh>();
                b->RecView = FFilterNode.get();
            }
            if (calc) {
                b->NeedUpdateCalcFields = true;
                try {
                    GetCalcFields(FFilterBufHandle);
                } catch (...) {
                    // NeedUpdateCalcFields is cleared on both paths, so a failed calculation does
                    // not leave it set.
                    b->NeedUpdateCalcFields = false;
                    throw;
                }
                b->NeedUpdateCalcFields = false;
            }
        }
        if (hasExpr) accept = FFilterExpr->IsCurRecordInFilter(Rec);
        // The handler may have put records in or taken them out, this one included: the tests
        // after it do not read the record (the walk that asked sees the change and raises).
        TRecordsListEh* recs = MemTableData() ? MemTableData()->RecordsList() : nullptr;
        // Example: if the handler deletes a row, RowsChangeCount differs from stamp and the record
        // is rejected.
        const uint64_t stamp = recs ? recs->RowsChangeCount() : 0;
        if (ownEvent) OnFilterRecord()(this, accept);
        if (recs && recs->RowsChangeCount() != stamp) accept = false;
        // In detail mode on the table's own side, the record's detail field values must equal the
        // master values. This test is skipped when the provider does the matching or a detail
        // record list is active.
        if (accept && FDetailMode && FMasterDetailSide != mdsOnProviderEh && !FDetailRecListActive)
            accept = VarEquals(Rec->GetDataValues(FDetailFields, dvvValueEh), FMasterValues);
        if (accept && extra) accept = FExtraFilters->IsCurRecordInFilter(Rec);
    } catch (...) {
        // An error from any test is reported, not raised, and the record keeps the accept value it
        // had at that point.
        InternalHandleException();
    }
    FFilteringBuf = saveBuf;
    if (needBuf) RestoreState(save);
    return accept;
}

std::function<int(TMemoryRecordEh*)> TCustomMemTableEh::RecordsViewSharedFilterTest() {
    // A shared test is returned only when the expression alone decides. An empty function is
    // returned when a handler, extra filters or self-side detail matching must also judge each
    // record.
    if (!Filtered() || !FFilterExpr || !FFilterExpr->HasData() || OnFilterRecord()) return {};
    if (FExtraFilters && FExtraFilters->ActiveFilterCount() > 0) return {};
    if (FDetailMode && FMasterDetailSide != mdsOnProviderEh && !FDetailRecListActive) return {};
    return FFilterExpr->SharedFilterTest(FInternMemTableData ? FInternMemTableData->DataStruct() : nullptr);
}

// Restore puts back what the caller changed when the new filter does not compile, so that the
// table never says it filters by a text other than the one its rows follow.
void TCustomMemTableEh::RefilterAfterChange(const std::function<void()>& Restore) {
    try {
        // If compiling fails, Restore puts back the previous setting before the error is raised
        // again. On success, the detail list and the cursor follow the new filter.
        CompileFilter();
    } catch (...) {
        Restore();
        throw;
    }
    UpdateDetailRecList();
    CursorPosChanged();
    UpdateCursorPos();
}

void TCustomMemTableEh::SetFilterText(const String& Value) {
    // While the table is closed, the text is only stored; InternalOpen compiles it.
    if (!Active()) {
        TDataSet::SetFilterText(Value);
        return;
    }
    if (Value == Filter()) return;
    const String previous = Filter();
    TDataSet::SetFilterText(Value);
    RefilterAfterChange([&] { TDataSet::SetFilterText(previous); });
}

void TCustomMemTableEh::SetFiltered(bool Value) {
    if (!Active()) {
        TDataSet::SetFiltered(Value);
        return;
    }
    // A pending edit is ended before anything is refiltered.
    CheckBrowseMode();
    if (Value == Filtered()) return;
    TDataSet::SetFiltered(Value);
    RefilterAfterChange([&] { TDataSet::SetFiltered(!Value); });
}

void TCustomMemTableEh::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    if (!Active()) {
        TDataSet::SetOnFilterRecord(Value);
        return;
    }
    CheckBrowseMode();
    // A new handler needs no compile. It refilters only when Filtered is set, because an
    // unfiltered table never calls it.
    TDataSet::SetOnFilterRecord(Value);
    if (Filtered()) {
        UpdateDetailRecList();
        CursorPosChanged();
        UpdateCursorPos();
    }
}

void TCustomMemTableEh::SetFilterOptions(TFilterOptions Value) {
    const TFilterOptions previous = FilterOptions();
    const bool changed = Value != previous;
    // The options are stored even while the table is closed. They refilter only when changed on an
    // active, filtered table. Example: turning on foCaseInsensitive recompiles the current text.
    TDataSet::SetFilterOptions(Value);
    if (changed && Active() && Filtered()) {
        CheckBrowseMode();
        RefilterAfterChange([&] { TDataSet::SetFilterOptions(previous); });
    }
}

// ---------------------------------------------------------------------------------------------
// Extra filters

TObject* TCustomMemTableEh::AddExtraFilter(const String& Filter, const TFilterRecordEvent& OnFilterRecord) {
    // The item is created active. If its text is refused, it is taken out of the collection and
    // deleted, so the table filters as before.
    TMemTableFilterItemEh* item = FExtraFilters->Add();
    try {
        item->SetFilter(Filter);
        item->SetOnFilterRecord(OnFilterRecord);
        item->SetActive(true);
    } catch (...) {
        // A refused text lists nothing: the item leaves again and the table filters as before.
        // What leaving raises is reported; the refusal is what the caller hears of.
        DestructorCleanup(this, [item] { item->SetCollection(nullptr); });
        delete item;
        throw;
    }
    // The handle given out is the collection's last item. UpdateExtraFilter and RemoveExtraFilter
    // accept it back through OwnItem.
    TMemTableFilterItemEh* last = FExtraFilters->Items(FExtraFilters->Count() - 1);
    FExtraFilters->HandOut(last);
    return last;
}

bool TCustomMemTableEh::UpdateExtraFilter(TObject* Item, const String& Filter,
                                          const TFilterRecordEvent& OnFilterRecord) {
    // A handle this table did not give out is answered with false.
    TMemTableFilterItemEh* it = FExtraFilters->OwnItem(Item);
    if (!it) return false;
    // A new text is set first and the handler after. An unchanged text with the same handler calls
    // FilterProcChanged, so the rows are judged again. An unchanged text with another handler only
    // replaces the handler.
    if (it->Filter() != Filter) {
        const String previous = it->Filter();
        try {
            it->SetFilter(Filter);
        } catch (...) {
            // A refused text keeps the filter the item had.
            DestructorCleanup(this, [it, &previous] { it->SetFilter(previous); });
            throw;
        }
        it->SetOnFilterRecord(OnFilterRecord);
    } else if (it->OnFilterRecord() == OnFilterRecord) {
        it->FilterProcChanged();
    } else {
        it->SetOnFilterRecord(OnFilterRecord);
    }
    return true;
}

bool TCustomMemTableEh::RemoveExtraFilter(TObject* Item) {
    TMemTableFilterItemEh* it = FExtraFilters->OwnItem(Item);
    if (!it) return false;
    // Leaving the filters refilters the table, whose events may raise: that runs before the
    // item is deleted, never in its destructor.
    TryFinally([it] { it->SetCollection(nullptr); }, [it] { delete it; });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Searching

bool TCustomMemTableEh::VarEquals(const Variant& A, const Variant& B) {
    // Same-typed Integer, Int64 and string values are compared directly.
    if (A.VType() == B.VType()) {
        switch (A.VType()) {
        case varInteger:
            return A.AsInteger() == B.AsInteger();
        case varInt64:
            return A.AsInt64() == B.AsInt64();
        case varUString:
            return A.AsString() == B.AsString();
        default:
            break;
        }
    }
    try {
        // An array never equals a non-array. Arrays must match in dimension count and in the
        // bounds of the first dimension, and they are compared element by element over that
        // dimension.
        const bool aa = VarIsArray(A), ba = VarIsArray(B);
        if (aa != ba) return false;
        if (aa) {
            if (VarArrayDimCount(A) != VarArrayDimCount(B) ||
                VarArrayLowBound(A, 1) != VarArrayLowBound(B, 1) ||
                VarArrayHighBound(A, 1) != VarArrayHighBound(B, 1))
                return false;
            for (Integer i = VarArrayLowBound(A, 1); i <= VarArrayHighBound(A, 1); ++i)
                if (!(A[i] == B[i])) return false;
            return true;
        }
        return A == B;
    } catch (...) {
        // Any error raised while comparing counts as unequal.
        return false;
    }
}

bool TCustomMemTableEh::KeyMatches(int Row, const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                                   TLocateOptions Options) {
    // The row is entered in instant read mode, so that its fields, calculated ones included, read
    // that row. It is left on both paths.
    InstantReadEnter(ViewRowNode(Row), Row);
    bool match = true;
    try {
        for (size_t i = 0; i < KeyFields.size() && match; ++i) {
            TField* f = KeyFields[i];
            // A single key field takes KeyValues whole. Several key fields take element i of the
            // array.
            const Variant key = KeyFields.size() == 1 ? KeyValues : KeyValues[Integer(i)];
            if (f->DataType() == ftString || f->DataType() == ftWideString) {
                String text = f->AsString();
                const String keyText = VarToStr(key);
                // A partial key cuts the field's text to the key's length. Example: key "Sm"
                // against "Smith" compares "Sm" with "Sm", which is a match.
                if (Options.Contains(loPartialKey)) text = text.left(keyText.size());
                match = Options.Contains(loCaseInsensitive) ? AnsiCompareText(text, keyText) == 0
                                                            : AnsiCompareStr(text, keyText) == 0;
            } else {
                match = VarEquals(f->AsVariant(), key);
            }
        }
    } catch (...) {
        InstantReadLeave();
        throw;
    }
    InstantReadLeave();
    return match;
}

// The result is a view row from 0, or -1. The search covers rows from StartRecIndex on (a negative
// start counts as 0), and then rows fetched from the driver.
int TCustomMemTableEh::FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                               int StartRecIndex, bool TryUseIndex) {
    std::vector<TField*> kf;
    GetFieldList(kf, KeyFields);
    if (kf.empty()) return -1;
    // Any locate option, or a key field that is not a data field, forces the row-by-row path
    // through KeyMatches, because the index and the raw store values can only match exactly.
    bool slow = !Options.Empty();
    for (TField* f : kf)
        if (f->FieldNo() < 1) slow = true;
    int result = -1;
    const int start = std::max(0, StartRecIndex);
    if (slow) {
        for (int row = start; row < ViewRowCount(); ++row)
            if (KeyMatches(row, kf, KeyValues, Options)) {
                result = row;
                break;
            }
    } else {
        bool decided = false;
        TMTIndexEh* idx =
            TryUseIndex ? MemTableData()->RecordsList()->Indexes()->GetIndexForFields(KeyFields) : nullptr;
        // An active index over exactly these fields gives its matching records. The lowest view
        // row at or after start wins. Example: start 3 and matches at rows 1, 5 and 7 give 5.
        if (idx && idx->Active()) {
            std::vector<TMemoryRecordEh*> recs;
            idx->FillMatchedRecsList(KeyValues, recs);
            for (TMemoryRecordEh* r : recs) {
                const int row = ViewRowOfRec(r);
                if (row >= start && (result < 0 || row < result)) result = row;
            }
            // A key the index holds only for records the view does not show still goes to the scan.
            decided = result >= 0;
        }
        if (!decided) {
            // The scan reads store slots FieldNo - 1 straight from the view's records. Values
            // missing at the end of a record read as Null.
            std::vector<int> sf;
            for (TField* f : kf)
                sf.push_back(f->FieldNo() - 1);
            std::vector<Variant> keys;
            for (size_t i = 0; i < sf.size(); ++i)
                keys.push_back(sf.size() == 1 ? KeyValues : KeyValues[Integer(i)]);
            static const Variant null = Null();
            const int n = ViewRowCount();
            for (int row = start; row < n && result < 0; ++row) {
                const TRecValuesEh& d = FRecordsView->Rec(row)->Data();
                bool match = true;
                for (size_t i = 0; i < sf.size() && match; ++i)
                    match = VarEquals(size_t(sf[i]) < d.size() ? d[size_t(sf[i])] : null, keys[i]);
                if (match) result = row;
            }
        }
    }
    // Rows are fetched from the driver inside a view-update pair, and after each fetch only the
    // view's last row is tested. The loop stops at a match, at the provider's end, or when a fetch
    // returns no rows.
    while (result < 0 && FDataDriver && !FDataDriver->ProviderEOF()) {
        int n = 0;
        BeginRecordsViewUpdate();
        try {
            n = FetchRecordsFromDriver(1);
        } catch (...) {
            EndRecordsViewUpdate(false);
            throw;
        }
        EndRecordsViewUpdate(false);
        const int last = ViewRowCount() - 1;
        if (last >= start && KeyMatches(last, kf, KeyValues, Options)) result = last;
        if (n == 0) break;
    }
    return result;
}

bool TCustomMemTableEh::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    // An empty table finds nothing.
    if (Bof() && Eof()) return false;
    int row = -1;
    BeginRecordsViewUpdate();
    try {
        row = FindRec(KeyFields, KeyValues, Options, 0, true);
        if (row >= 0) {
            // The cursor position is set inside the update pair, and EndRecordsViewUpdate(true)
            // applies it on both paths.
            FRecordPos = row;
            FRecordsViewUpdated = true;
        }
    } catch (...) {
        EndRecordsViewUpdate(true);
        throw;
    }
    EndRecordsViewUpdate(true);
    return row >= 0;
}

Variant TCustomMemTableEh::Lookup(const String& KeyFields, const Variant& KeyValues,
                                  const String& ResultFields) {
    Variant result;
    // The cursor does not move. If the view changed while the record was being found (rows
    // fetched, for one), the table is resynchronised afterwards.
    FRecordsView->SetCatchChanged(false);
    const int row = FindRec(KeyFields, KeyValues, {}, 0, true);
    if (row >= 0) {
        InstantReadEnter(ViewRowNode(row), row);
        try {
            result = FieldValues(ResultFields);
        } catch (...) {
            InstantReadLeave();
            throw;
        }
        InstantReadLeave();
    }
    if (FRecordsView->CatchChanged() && Active()) Resync({});
    return result;
}

Variant TCustomMemTableEh::LookupAll(const String& KeyFields, const Variant& KeyValues,
                                     const String& ResultFields, TLocateOptions /*Options*/) {
    Variant result;
    int count = 0;
    // No index is used, and Options is ignored. With no match, the result stays the default
    // Variant. One match gives the value itself, and two or more give an array from 0.
    int row = FindRec(KeyFields, KeyValues, {}, 0, false);
    while (row >= 0) {
        InstantReadEnter(ViewRowNode(row), row);
        Variant v;
        try {
            v = FieldValues(ResultFields);
        } catch (...) {
            InstantReadLeave();
            throw;
        }
        InstantReadLeave();
        if (count == 0) {
            result = v;
        } else if (count == 1) {
            Variant arr = VarArrayCreate({0, 1}, varVariant);
            arr.ArrayPut({0}, result);
            arr.ArrayPut({1}, v);
            result = arr;
        } else {
            // Example: the third match finds an array with bounds 0..1, raises its high bound to 2
            // and puts the value there.
            VarArrayRedim(result, count);
            result.ArrayPut({count}, v);
        }
        ++count;
        row = FindRec(KeyFields, KeyValues, {}, row + 1, false);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Aggregates

bool TCustomMemTableEh::AggregatesActive() const {
    return FRecordsView->Aggregates()->Active();
}

void TCustomMemTableEh::SetAggregatesActive(bool Value) {
    if (Value == AggregatesActive()) return;
    FRecordsView->Aggregates()->SetActive(Value);
    // The cursor and buffers are refreshed only when aggregate fields exist to show the change.
    if (Active() && AggFields()->Count() > 0) {
        UpdateCursorPos();
        Resync({});
    }
}

Variant TCustomMemTableEh::GetAggregateValue(TField* Field) {
    if (!AggregatesActive()) return Null();
    TMTRecBuf* b = nullptr;
    // The result is Null when aggregates are off or no active record buffer exists.
    if (!FindActiveRecordBuffer(b, false)) return Null();
    // The aggregate comes from the field's handle first. Failing that, the aggregates are searched
    // for one bound to the field.
    auto* agg = static_cast<TMTAggregateEh*>(Field->Handle());
    TMTAggregatesEh* aggs = FRecordsView->Aggregates();
    for (int i = 0; !agg && i < aggs->Count(); ++i)
        if (aggs->Items(i)->Field == Field) agg = aggs->Items(i);
    return agg ? agg->Value() : Null();
}

void TCustomMemTableEh::ResetAggField(TField* Field) {
    TMTAggregatesEh* aggs = FRecordsView->Aggregates();
    for (int i = 0; i < aggs->Count(); ++i) {
        TMTAggregateEh* a = aggs->Items(i);
        // Only the first aggregate bound to Field is used. It takes the field's properties inside
        // an update pair, then is reset and recalculated, and controls are refreshed if the table
        // is active.
        if (a->Field != Field && Field->Handle() != a) continue;
        aggs->BeginUpdate();
        try {
            a->Assign(Field);
        } catch (...) {
            aggs->EndUpdate();
            throw;
        }
        aggs->EndUpdate();
        a->Reset();
        a->Recalc();
        if (Active()) DataEvent(deDataSetChange, 0);
        return;
    }
}

void TCustomMemTableEh::GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM,
                                                    const String& FieldName, Variant (&ResultArr)[5],
                                                    Byte AggrFuncs) {
    // The result slots are: 0 sum, 1 count, 2 average, 3 minimum and 4 maximum.
    std::vector<TMTFieldAggregatesEh> items(1, TMTFieldAggregatesEh(FieldName, AggrFuncs));
    GetAggregatedValuesForFields(FromBM, ToBM, items);
    for (int i = 0; i < 5; ++i)
        ResultArr[i] = std::move(items[0].Results[i]);
}

namespace {
void ResetAggregates(std::vector<TMTFieldAggregatesEh>& Items) {
    for (TMTFieldAggregatesEh& item : Items) {
        // Before any row is read, count is 0 and every other result is Null.
        item.Results[0] = Null();
        item.Results[1] = Variant(0);
        item.Results[2] = Null();
        item.Results[3] = Null();
        item.Results[4] = Null();
    }
}
} // namespace

void TCustomMemTableEh::GetAggregatedValuesForFields(const TBookmark& FromBM, const TBookmark& ToBM,
                                                     std::vector<TMTFieldAggregatesEh>& Items) {
    ResetAggregates(Items);
    if (!Active()) return;
    // An invalid bookmark leaves the reset results. An empty one stands for the first or the last
    // row.
    if ((!FromBM.empty() && !UniBookmarkValid(FromBM)) || (!ToBM.empty() && !UniBookmarkValid(ToBM))) return;
    const int from = FromBM.empty() ? 1 : UniBookmarkToRecNo(FromBM);
    const int to = ToBM.empty() ? RecordCount() : UniBookmarkToRecNo(ToBM);
    AggregateRows(Items, from, to, nullptr);
}

void TCustomMemTableEh::GetAggregatedValuesForBookmarks(const std::vector<TBookmark>& Bookmarks,
                                                        const String& FieldName, Variant (&ResultArr)[5],
                                                        Byte AggrFuncs) {
    std::vector<TMTFieldAggregatesEh> items(1, TMTFieldAggregatesEh(FieldName, AggrFuncs));
    ResetAggregates(items);
    if (Active()) {
        // Each record once, in the view's order.
        std::vector<int> rows;
        rows.reserve(Bookmarks.size());
        for (const TBookmark& bm : Bookmarks)
            if (const int n = BookmarkToRecNo(bm); n >= 1 && n <= ViewRowCount()) rows.push_back(n);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        AggregateRows(items, 1, int(rows.size()), &rows);
    }
    for (int i = 0; i < 5; ++i)
        ResultArr[i] = std::move(items[0].Results[i]);
}

// Nulls are skipped; the average is the sum over the count of the non-Null numeric values. A
// sum is only built when it is asked for (the sum or the average). The rows are From..To, or
// the rows Rows lists at those places (from 1).
void TCustomMemTableEh::AggregateRows(std::vector<TMTFieldAggregatesEh>& Items, int From, int To,
                                      const std::vector<int>* Rows) {
    const int from = From, to = To;
    // What each field needs from a row, settled before the walk.
    struct Work {
        Work(TMTFieldAggregatesEh* AItem, int AIndex, TVarType vt) : Item(AItem), Index(size_t(AIndex)) {
            const Byte f = AItem->AggrFuncs;
            // A date is ordered but not added up; a Boolean is only counted.
            Numeric = (VarTypeIsNumeric(vt) && vt != varBoolean) || vt == varDate;
            Counted = (f & (agfCountEh | agfAvgEh)) != 0;
            Summed = Numeric && vt != varDate && (f & (agfSumEh | agfAvgEh)) != 0;
            Ranged = Numeric && (f & (agfMinEh | agfMaxEh)) != 0;
        }
        TMTFieldAggregatesEh* Item;
        size_t Index; // in the records' values
        bool Numeric, Counted, Summed, Ranged;
        int Count = 0;
        int NumCount = 0;
        TVariantRunningSum Sum;
    };
    std::vector<Work> work;
    work.reserve(Items.size());
    TMTDataStructEh* ds = MemTableData()->DataStruct();
    for (TMTFieldAggregatesEh& item : Items) {
        // A bare count with no field name is the size of the range, found without reading any row.
        // Example: From 3 and To 7 give 5; a reversed range gives 0.
        if (item.FieldName.isEmpty() && item.AggrFuncs == agfCountEh) {
            item.Results[1] = Variant(std::max(0, to - from + 1));
            continue;
        }
        const int sf = ds->FieldIndex(item.FieldName);
        // A field name the structure does not know leaves that item with its reset results.
        if (sf >= 0) work.emplace_back(&item, sf, ds->DataFields(sf)->VarDataType());
    }
    if (work.empty()) return;

    // A flat view's rows are read straight from its list.
    const TMemRecListEh* flat = FRecordsView->ViewAsTreeList() ? nullptr : &FRecordsView->ViewRecords();
    auto recAt = [this, flat, Rows](int row) -> TMemoryRecordEh* {
        // With Rows, a position is mapped to a view row, and a position out of range becomes row
        // 0.
        if (Rows) row = row >= 1 && size_t(row) <= Rows->size() ? (*Rows)[size_t(row - 1)] : 0;
        if (!flat) return ViewRowRec(row - 1);
        return row >= 1 && size_t(row) <= flat->size() ? (*flat)[size_t(row - 1)] : nullptr;
    };
    const Variant null = Null();
    constexpr int kAhead = 20;
    size_t last = 0;
    for (const Work& w : work)
        last = std::max(last, w.Index);
    const size_t span = sizeof(TMemoryRecordEh) + (last + 1) * sizeof(Variant);
    for (int row = from; row <= to; ++row) {
        TMemoryRecordEh* r = recAt(row);
        if (!r) continue;
        // The view's records lie apart in memory: ask for one some rows on, from its start to
        // the last value wanted (a record's values normally follow it in its own block; lines
        // asked for in vain cost nothing but the asking).
        if (row + kAhead <= to)
            if (const uintptr_t p = reinterpret_cast<uintptr_t>(recAt(row + kAhead))) {
                // The prefetch works in 64-byte steps over the span, and a last prefetch covers
                // the span's final byte.
                for (uintptr_t q = p; q < p + span; q += 64)
                    __builtin_prefetch(reinterpret_cast<const void*>(q));
                __builtin_prefetch(reinterpret_cast<const void*>(p + span - 1));
            }
        const TRecValuesEh& values = r->Data();
        for (Work& w : work) {
            // Values missing at the end of an older record read as Null.
            const Variant& v = w.Index < values.size() ? values[w.Index] : null;
            // Null values are skipped before counting, so the count covers only values that are
            // present.
            if (IsNullValue(v)) continue;
            if (w.Counted) ++w.Count;
            if (!w.Numeric) continue;
            if (w.Summed) {
                w.Sum.Add(v);
                ++w.NumCount;
            }
            if (w.Ranged) {
                Variant* res = w.Item->Results;
                // The first value present sets the minimum and the maximum. After that, Variant
                // comparison decides.
                if ((w.Item->AggrFuncs & agfMinEh) && (IsNullValue(res[3]) || res[3] > v)) res[3] = v;
                if ((w.Item->AggrFuncs & agfMaxEh) && (IsNullValue(res[4]) || res[4] < v)) res[4] = v;
            }
        }
    }
    for (Work& w : work) {
        Variant* res = w.Item->Results;
        // Every field item that was worked gets its count, whether or not the count was asked for.
        res[1] = Variant(w.Count);
        const Variant sum = w.Sum.Value();
        if (w.Item->AggrFuncs & agfSumEh) res[0] = sum;
        // Example: values 2, Null and 5 give count 2, sum 7 and average 3.5.
        if ((w.Item->AggrFuncs & agfAvgEh) && w.NumCount > 0) res[2] = ExactAverage(sum, w.NumCount);
    }
}
