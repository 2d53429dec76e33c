// The records view: the filtered, ordered rows (flat or as a record tree) a memory table reads,
// kept in step with the store event by event, and its aggregates.
#include "lib/memtable/MemTableDataEh.h"
#include "lib/toolscore/PlatformEh.h"
#include "platform/db/DB.h"
#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>
#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace {
[[noreturn]] void ListIndexError(int Index) {
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
}

bool IsWide(TVarType t) {
    return t == varUString || t == varOleStr;
}

bool IsTextType(TVarType t) {
    return t == varString || t == varUString || t == varOleStr;
}

const Variant& ValueRef(TMemoryRecordEh* Rec, int FieldIndex, Variant& Tmp) {
    const TRecValuesEh& d = Rec->Data();
    Tmp = FieldIndex >= 0 && size_t(FieldIndex) < d.size() ? d[size_t(FieldIndex)] : Null();
    return Tmp;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TRecordsViewOrderByList

int TRecordsViewOrderByList::ResolveFieldIndex(const String& FieldName) {
    TMemTableDataEh* md = FRecordsView ? FRecordsView->MemTableData() : nullptr;
    return md ? md->DataStruct()->FieldIndex(FieldName) : -1;
}

// ---------------------------------------------------------------------------------------------
// TMTAggregateEh / TMTAggregatesEh

TMTAggregateEh::TMTAggregateEh(TCollection* Collection) : TCollectionItem(Collection) {}

TMTAggregateEh::~TMTAggregateEh() {
    ReleaseFieldHandles();
    Field = nullptr;
}

void TMTAggregateEh::BeforeDestruction() {
    ReleaseFieldHandles(); // while the item still knows its collection
    TCollectionItem::BeforeDestruction();
}

// No aggregate field may keep pointing at a freed item.
void TMTAggregateEh::ReleaseFieldHandles() noexcept {
    if (TMTAggregatesEh* aggs = Aggregates())
        if (TDataSet* ds = aggs->View() ? aggs->View()->DataSet() : nullptr)
            if (TFields* agg = ds->AggFields())
                for (int i = 0; i < agg->Count(); ++i)
                    if (agg->Fields(i)->Handle() == this) agg->Fields(i)->SetHandle(nullptr);
}

void TMTAggregateEh::Assign(TPersistent* Source) {
    if (auto* a = dynamic_cast<TMTAggregateEh*>(Source)) {
        SetActive(a->FActive);
        SetExpression(a->FExpression);
    } else if (auto* f = dynamic_cast<TAggregateField*>(Source)) {
        SetActive(f->Active());
        SetExpression(f->Expression());
    } else {
        TCollectionItem::Assign(Source);
    }
}

TMTAggregatesEh* TMTAggregateEh::Aggregates() const {
    return static_cast<TMTAggregatesEh*>(Collection());
}

void TMTAggregateEh::Reset() {
    // An expression that does not compile leaves no value of the one it replaced.
    FInUse = false;
    FValueObsolete = false;
    FValue = Null();
    TMTAggregatesEh* aggs = Aggregates();
    TRecordsViewEh* view = aggs ? aggs->View() : nullptr;
    TDataSet* ds = view ? view->DataSet() : nullptr;
    if (ds && ds->Active() && FActive && !FExpression.isEmpty() && aggs->Active()) {
        if (!FAggrExpr) FAggrExpr = std::make_unique<TDataSetExprParserEh>(ds, dsptAggregateEh);
        FAggrExpr->ParseExpression(FExpression);
        FDataType = ftFloat;
        FInUse = true;
        FValueObsolete = true;
    }
}

void TMTAggregateEh::Recalc() {
    // Computed on the next read: a burst of changes costs one pass over the rows.
    if (FInUse)
        FValueObsolete = true;
    else
        FValue = Null();
}

void TMTAggregateEh::Compute() {
    FValueObsolete = false;
    TMTAggregatesEh* aggs = Aggregates();
    try {
        FValue = FInUse && aggs ? FAggrExpr->CalcAggregateValue(aggs->View()) : Null();
    } catch (...) {
        FValue = Null();
        throw;
    }
}

Variant TMTAggregateEh::Value() {
    // An expression that compiles but cannot be worked out over these rows (an unknown function,
    // values that do not add up) has no value: reading it never raises.
    if (FValueObsolete) {
        try {
            Compute();
        } catch (const Exception&) {
        }
    }
    return FValue;
}

void TMTAggregateEh::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    TMTAggregatesEh* aggs = Aggregates();
    TRecordsViewEh* view = aggs ? aggs->View() : nullptr;
    if (view && view->DataSet() && aggs->UpdateCount() == 0) {
        try {
            Reset();
            Recalc();
            // Worked out now, so that an expression that cannot be computed is refused here
            // rather than showing no value later.
            if (FInUse) Compute();
        } catch (...) {
            FActive = false;
            FInUse = false;
            FValue = Null();
            throw;
        }
    }
}

void TMTAggregateEh::SetExpression(const String& Value) {
    if (Value == FExpression) return;
    FExpression = Value;
    Reset();
    TMTAggregatesEh* aggs = Aggregates();
    if (!aggs || aggs->UpdateCount() == 0) Recalc();
}

TMTAggregatesEh::TMTAggregatesEh(TRecordsViewEh* AOwner)
    : TCollection(CollectionItemClassOf<TMTAggregateEh>()), FOwner(AOwner) {}

TPersistent* TMTAggregatesEh::GetOwner() {
    return FOwner;
}

void TMTAggregatesEh::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    Reset();
}

void TMTAggregatesEh::Reset() {
    BeginUpdate();
    try {
        Clear();
        TDataSet* ds = FOwner ? FOwner->DataSet() : nullptr;
        TFields* agg = ds ? ds->AggFields() : nullptr;
        for (int i = 0; agg && i < agg->Count(); ++i) {
            auto* f = dynamic_cast<TAggregateField*>(agg->Fields(i));
            if (!f) continue;
            TMTAggregateEh* item = Add();
            item->Field = f;
            f->SetHandle(item);
            item->FActive = f->Active();
            item->FExpression = f->Expression();
            item->Reset();
            f->SetResultType(item->DataType());
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Recalc();
}

void TMTAggregatesEh::Recalc() {
    TDataSet* ds = FOwner ? FOwner->DataSet() : nullptr;
    const bool off = ds && (!ds->Active() || ds->ComponentState().Contains(csLoading));
    for (int i = 0; i < Count(); ++i) {
        TMTAggregateEh* item = Items(i);
        if (off || UpdateCount() > 0) {
            item->FValueObsolete = false;
            item->FValue = Null();
        } else {
            item->Recalc();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TRecordsViewEh

TRecordsViewEh::TRecordsViewEh(TDataSet* ADataSet) : TRecordsListNotificatorEh(nullptr), FDataSet(ADataSet) {
    FAggregates = std::make_unique<TMTAggregatesEh>(this);
    FOrderByList = std::make_unique<TRecordsViewOrderByList>(this);
    FMemoryTreeList = std::make_unique<TMemoryTreeListEh>(this);
}

void TRecordsViewEh::BeforeDestruction() {
    SetDataObject(nullptr);
    TRecordsListNotificatorEh::BeforeDestruction();
}

TRecordsViewEh::~TRecordsViewEh() {
    if (FDataObject) {
        if (auto* host = dynamic_cast<IRecordsListHostEh*>(FDataObject)) host->UnregisterNotificator(this);
        FDataObject->RemoveFreeNotification(this);
        FDataObject = nullptr;
    }
    FreeRows();
    while (!FNotificators.Empty()) {
        TRecordsListNotificatorEh* n = FNotificators.Item(0);
        // Its handler is told and may raise: reported, not passed on.
        DestructorCleanup(this, [n] { n->SetDataObject(nullptr); });
        if (!FNotificators.Empty() && FNotificators.Item(0) == n) FNotificators.Remove(n);
    }
    FAggregates.reset();
    FMemoryTreeList.reset();
    FOrderByList.reset();
    FFieldsOrderByList.reset();
}

int TRecordsViewEh::Count() const {
    if (FViewAsTreeList) return FMemoryTreeList->GetVisibleExpandedCount();
    return int(FRows.size());
}

int TRecordsViewEh::AccountableItemsCount() const {
    if (FViewAsTreeList) return FMemoryTreeList->GetAccountableCount();
    return Count();
}

TMemRecViewEh* TRecordsViewEh::RecordView(int Index) const {
    if (FViewAsTreeList) {
        TMemRecViewEh* n = FMemoryTreeList->GetVisibleExpandedItem(Index);
        if (!n) ListIndexError(Index);
        return n;
    }
    if (Index < 0 || Index >= int(FRows.size())) ListIndexError(Index);
    TMemoryRecordEh* rec = FRows[size_t(Index)];
    if (TMemRecViewEh* node = FindRowNode(rec)) return node;
    // A row of a flat view gets its node when first asked for it.
    return const_cast<TRecordsViewEh*>(this)->MakeRowNode(rec);
}

bool TRecordsViewEh::HasRowNode(int Index) const {
    if (FViewAsTreeList) return true;
    return Index >= 0 && Index < int(FRows.size()) && FindRowNode(FRows[size_t(Index)]);
}

TMemoryRecordEh* TRecordsViewEh::Rec(int Index) const {
    if (FViewAsTreeList) return RecordView(Index)->Rec();
    if (Index < 0 || Index >= int(FRows.size())) ListIndexError(Index);
    return FRows[size_t(Index)];
}

TMemoryRecordEh* TRecordsViewEh::AccountableRecord(int Index) const {
    if (FViewAsTreeList) {
        TMemRecViewEh* n = FMemoryTreeList->GetAccountableItem(Index);
        if (!n) ListIndexError(Index);
        return n->Rec();
    }
    return Rec(Index);
}

int TRecordsViewEh::IndexOf(TMemoryRecordEh* ARec) const {
    const int n = Count();
    if (n == 0) return -1;
    if (Rec(n - 1) == ARec) return n - 1;
    for (int i = 0; i < n; ++i)
        if (Rec(i) == ARec) return i;
    return -1;
}

// Reads the shown row, as SetValue writes it: in tree mode the tree's rows.
Variant TRecordsViewEh::GetValue(int RecNo, int ValNo) const {
    return Rec(RecNo)->GetDataValue(ValNo, dvvValueEh);
}

void TRecordsViewEh::SetValue(int RecNo, int ValNo, const Variant& Value) {
    TMemoryRecordEh* r = Rec(RecNo);
    MemTableData()->RecordsList()->SetValue(r->Index(), ValNo, Value);
}

TRecDataValues TRecordsViewEh::OldRecVals(int Index) const {
    return Rec(Index)->OldData();
}

void TRecordsViewEh::SetRec(int Index, TMemoryRecordEh* Value) {
    TMemoryRecordEh* r = Rec(Index);
    MemTableData()->RecordsList()->SetRec(r->Index(), Value);
}

TMemoryRecordEh* TRecordsViewEh::NewRecord() {
    return MemTableData()->RecordsList()->NewRecord();
}

int TRecordsViewEh::AddRecord(TMemoryRecordEh* ARec) {
    return MemTableData()->RecordsList()->AddRecord(ARec);
}

void TRecordsViewEh::InsertRecord(int Index, TMemoryRecordEh* ARec) {
    TRecordsListEh* rl = MemTableData()->RecordsList();
    if (FViewAsTreeList) {
        rl->InsertRecord(Index > 0 ? Rec(Index - 1)->Index() + 1 : 0, ARec);
        return;
    }
    rl->InsertRecord(Count() == 0 ? 0 : Rec(Index)->Index(), ARec);
}

void TRecordsViewEh::DeleteRecord(int Index, bool* Made) {
    MemTableData()->RecordsList()->DeleteRecord(Rec(Index)->Index(), Made);
}

void TRecordsViewEh::RevertRecord(int Index) {
    MemTableData()->RecordsList()->RevertRecord(Rec(Index)->Index());
}

void TRecordsViewEh::RefreshRecord(int Index, TMemoryRecordEh* FromRec) {
    MemTableData()->RecordsList()->RefreshRecord(Rec(Index)->Index(), FromRec);
}

void TRecordsViewEh::MergeChangeLog() {
    MemTableData()->RecordsList()->MergeChangeLog();
}

void TRecordsViewEh::CancelUpdates() {
    MemTableData()->RecordsList()->CancelUpdates();
}

void TRecordsViewEh::LockCachedUpdates() {
    TRecordsListEh* rl = MemTableData() ? MemTableData()->RecordsList() : nullptr;
    // The list's own flag is remembered at the first lock and given back at the last unlock.
    if (FCachedUpdatesLockCount == 0 && rl) FListCachedUpdatesAtLock = rl->CachedUpdates();
    ++FCachedUpdatesLockCount;
    if (rl) rl->SetCachedUpdates(false);
}

void TRecordsViewEh::UnlockCachedUpdates() {
    if (FCachedUpdatesLockCount == 0) return;
    if (--FCachedUpdatesLockCount == 0) {
        if (TMemTableDataEh* md = MemTableData())
            md->RecordsList()->SetCachedUpdates(FListCachedUpdatesAtLock);
    }
}

void CopyOrderByItems(const TOrderByList& From, TOrderByList& To) {
    std::vector<std::unique_ptr<TOrderByItemEh>> items;
    for (int i = 0; i < From.Count(); ++i) {
        auto item = std::make_unique<TOrderByItemEh>();
        const TOrderByItemEh* f = From.Items(i);
        item->FieldIndex = f->FieldIndex;
        item->MTFieldIndex = f->MTFieldIndex;
        item->Desc = f->Desc;
        item->CaseIns = f->CaseIns;
        items.push_back(std::move(item));
    }
    To.Clear();
    for (auto& item : items)
        To.Add(item.release());
}

void TRecordsViewEh::SetSortOrder(const String& Value) {
    if (Value == FSortOrder) return;
    TRecordsViewOrderByList parsed(this);
    std::unique_ptr<TOrderByList> fieldsList;
    try {
        parsed.ParseOrderByStr(Value);
    } catch (const Exception&) {
        // A name the store does not hold may still be a field of the data set (calculated or
        // lookup); the data set's parser raises the error for a name that is neither.
        if (!OnParseOrderByStr || !OnReadSortKeys) throw;
        fieldsList.reset(OnParseOrderByStr(Value));
    }
    // The text, the rows and the tree change together: a comparison that raises while they are
    // sorted leaves all three as they were. Listeners hear of the new order once it is made.
    TRecordsViewOrderByList oldList(this);
    CopyOrderByItems(*FOrderByList, oldList);
    std::unique_ptr<TOrderByList> oldFields = std::move(FFieldsOrderByList);
    const String oldOrder = FSortOrder;
    CopyOrderByItems(parsed, *FOrderByList);
    FFieldsOrderByList = std::move(fieldsList);
    TOrderByList* list = OrderByList();
    for (int i = 0; i < list->Count(); ++i)
        list->Items(i)->CaseIns = FSortOrderCaseInsensitive;
    FSortOrder = Value;
    try {
        SortRowsAndTree();
    } catch (...) {
        CopyOrderByItems(oldList, *FOrderByList);
        FFieldsOrderByList = std::move(oldFields);
        FSortOrder = oldOrder;
        throw;
    }
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

void TRecordsViewEh::SetSortOrderCaseInsensitive(bool Value) {
    if (Value == FSortOrderCaseInsensitive) return;
    const auto apply = [this](bool CaseIns) {
        FSortOrderCaseInsensitive = CaseIns;
        TOrderByList* list = OrderByList();
        for (int i = 0; i < list->Count(); ++i)
            list->Items(i)->CaseIns = CaseIns;
    };
    apply(Value);
    TMemRecListEh before = FRows;
    const uint64_t stamp = RowsStamp();
    try {
        SortRows();
        if (FViewAsTreeList) FMemoryTreeList->SetCaseInsensitive(Value);
    } catch (...) {
        if (RowsStamp() == stamp) FRows.swap(before); // see SortRowsAndTree
        apply(!Value);
        throw;
    }
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

TOrderByList* TRecordsViewEh::OrderByList() const {
    return FFieldsOrderByList ? FFieldsOrderByList.get() : FOrderByList.get();
}

// Only the data set's own list goes by field position; the store's goes by its columns.
void TRecordsViewEh::FollowFieldOrder(const std::vector<int>& NewIndex) {
    if (!FFieldsOrderByList) return;
    for (int i = 0; i < FFieldsOrderByList->Count(); ++i) {
        const int fi = FFieldsOrderByList->Items(i)->FieldIndex;
        if (fi >= 0 && size_t(fi) < NewIndex.size()) FFieldsOrderByList->Items(i)->FieldIndex = NewIndex[size_t(fi)];
    }
}

bool TRecordsViewEh::Sorted() const {
    return !FSortOrder.isEmpty() && OrderByList()->Count() > 0;
}

void TRecordsViewEh::SetStatusFilter(TUpdateStatusSet Value) {
    if (Value == FStatusFilter) return;
    FStatusFilter = Value;
    RefreshFilteredRecsList();
}

void TRecordsViewEh::SetViewAsTreeList(bool Value) {
    if (Value == FViewAsTreeList) return;
    FViewAsTreeList = Value;
    if (Value)
        RebuildMemoryTreeList();
    else
        FMemoryTreeList->Clear();
    RefreshFilteredRecsList();
}

void TRecordsViewEh::SetTreeViewKeyFieldName(const String& Value) {
    if (Value == FTreeViewKeyFieldName) return;
    FTreeViewKeyFieldName = Value;
    UpdateFields();
}

void TRecordsViewEh::SetTreeViewRefParentFieldName(const String& Value) {
    if (Value == FTreeViewRefParentFieldName) return;
    FTreeViewRefParentFieldName = Value;
    UpdateFields();
}

void TRecordsViewEh::UpdateFields() {
    FTreeViewKeyFields.clear();
    FTreeViewRefParentFields.clear();
    TMemTableDataEh* md = MemTableData();
    if (!md) return;
    if (!FTreeViewKeyFieldName.isEmpty())
        md->DataStruct()->FieldsIndex(FTreeViewKeyFieldName, FTreeViewKeyFields);
    if (!FTreeViewRefParentFieldName.isEmpty())
        md->DataStruct()->FieldsIndex(FTreeViewRefParentFieldName, FTreeViewRefParentFields);
}

void TRecordsViewEh::UpdateAllLookupBuffer() {
    const int n = Count();
    const bool all = FViewAsTreeList || RowNodesWanted();
    for (int i = 0; i < n; ++i) {
        // Plain rows without a node have nothing to recompute.
        TMemRecViewEh* node = all ? RecordView(i) : FindRowNode(FRows[size_t(i)]);
        if (!node) continue;
        node->LookupBuffer().clear();
        if (OnCalcLookupBuffer) OnCalcLookupBuffer(node->Rec(), node);
    }
}

bool TRecordsViewEh::IsRecordInView(TMemoryRecordEh* ARec, int, TMemRecViewEh* Node) {
    if (!FStatusFilter.Contains(ARec->UpdateStatus())) return false;
    if (OnFilterRecord) return OnFilterRecord(ARec, Node);
    return true;
}

namespace {
// One sort key of two records: Nulls first, texts by the user's collation, anything else by
// the variant comparison.
int CompareOrderValues(const Variant& v1, const Variant& v2, const TOrderByItemEh* item) {
    int c;
    const bool n1 = v1.IsNull() || v1.IsEmpty(), n2 = v2.IsNull() || v2.IsEmpty();
    if (n1 || n2)
        c = (n1 && n2) ? 0 : (n1 ? -1 : 1);
    else if (v1.VType() == varDouble && v2.VType() == varDouble && !std::isnan(v1.AsDouble()) &&
             !std::isnan(v2.AsDouble())) {
        const double d1 = v1.AsDouble(), d2 = v2.AsDouble();
        c = d1 < d2 ? -1 : (d1 > d2 ? 1 : 0);
    } else if (IsWide(v1.VType()) && IsWide(v2.VType())) {
        const String& s1 = VariantAccess::Str(v1);
        const String& s2 = VariantAccess::Str(v2);
        c = item->CaseIns ? AnsiCompareText(s1, s2) : AnsiCompareStr(s1, s2);
    } else if (IsTextType(v1.VType()) && IsTextType(v2.VType()))
        c = item->CaseIns ? AnsiCompareText(VarToStr(v1), VarToStr(v2))
                          : AnsiCompareStr(VarToStr(v1), VarToStr(v2));
    else {
        const TVariantRelationship r = VarCompareValue(v1, v2);
        c = r == vrLessThan ? -1 : (r == vrGreaterThan ? 1 : 0);
    }
    return item->Desc ? -c : c;
}
} // namespace

int TRecordsViewEh::CompareRecordsByOrderBy(TMemoryRecordEh* Rec1, TMemoryRecordEh* Rec2,
                                            TOrderByList* OrderBy) {
    if (!OrderBy) return Rec1->Index() - Rec2->Index();
    Variant t1, t2;
    for (int i = 0; i < OrderBy->Count(); ++i) {
        const TOrderByItemEh* item = OrderBy->Items(i);
        const int fi = item->MTFieldIndex >= 0 ? item->MTFieldIndex : item->FieldIndex;
        const int c = CompareOrderValues(ValueRef(Rec1, fi, t1), ValueRef(Rec2, fi, t2), item);
        if (c != 0) return c;
    }
    // Equal keys keep the records' order in the store.
    return Rec1->Index() - Rec2->Index();
}

int TRecordsViewEh::CompareReadKeys(const std::vector<Variant>& K1, const std::vector<Variant>& K2) const {
    const TOrderByList* list = FFieldsOrderByList.get();
    static const Variant null = Null();
    for (int i = 0; i < list->Count(); ++i) {
        const size_t k = size_t(i);
        const int c =
            CompareOrderValues(k < K1.size() ? K1[k] : null, k < K2.size() ? K2[k] : null, list->Items(i));
        if (c != 0) return c;
    }
    return 0;
}

int TRecordsViewEh::CompareRecords(TMemoryRecordEh* Rec1, TMemoryRecordEh* Rec2) {
    if (!Sorted()) return Rec1->Index() - Rec2->Index();
    TOrderByList* list = OrderByList();
    if (OnCompareRecords) return OnCompareRecords(Rec1, Rec2, list);
    if (!FFieldsOrderByList) return CompareRecordsByOrderBy(Rec1, Rec2, list);
    // Reading a key calls out: the second record may be gone after the first one's.
    std::vector<Variant> k1, k2;
    const uint64_t stamp = RowsStamp();
    OnReadSortKeys(Rec1, list, k1);
    CheckRowsUnchanged(stamp);
    OnReadSortKeys(Rec2, list, k2);
    CheckRowsUnchanged(stamp);
    const int c = CompareReadKeys(k1, k2);
    return c != 0 ? c : Rec1->Index() - Rec2->Index();
}

void TRecordsViewEh::RegisterNotificator(TRecordsListNotificatorEh* AObject) {
    FNotificators.Add(AObject);
}

void TRecordsViewEh::UnregisterNotificator(TRecordsListNotificatorEh* AObject) {
    FNotificators.Remove(AObject);
}

void TRecordsViewEh::ViewDataEvent(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action) {
    FCatchChanged = true;
    // The view has changed already: every observer hears of it whatever one raises.
    TNoticeErrors errors;
    errors.Run([&] { FAggregates->Recalc(); });
    if (OnViewDataEvent) errors.Run([&] { OnViewDataEvent(MemRec, Index, Action); });
    errors.Run([&] {
        FNotificators.NotifyAll([&](TRecordsListNotificatorEh* n) { n->DataEvent(MemRec, Index, Action); });
    });
    errors.Raise();
}

void TRecordsViewEh::ViewRecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    // The rows have moved already: every observer hears of it whatever one raises.
    TNoticeErrors errors;
    if (OnViewRecordMovedEvent) errors.Run([&] { OnViewRecordMovedEvent(Item, OldIndex, NewIndex); });
    errors.Run([&] {
        FNotificators.NotifyAll(
            [&](TRecordsListNotificatorEh* n) { n->RecordMoved(Item, OldIndex, NewIndex); });
    });
    errors.Raise();
}

TMemRecViewEh* TRecordsViewEh::FindRowNode(TMemoryRecordEh* ARec) const {
    if (FRowNodes.empty()) return nullptr;
    const auto it = FRowNodes.find(ARec);
    return it == FRowNodes.end() ? nullptr : it->second;
}

TMemRecViewEh* TRecordsViewEh::MakeRowNode(TMemoryRecordEh* ARec, bool Calc) {
    auto node = std::make_unique<TMemRecViewEh>();
    node->SetData(ARec);
    TMemRecViewEh* result = node.release();
    FRowNodes.emplace(ARec, result);
    // The row keeps its node whatever the lookup calculation raises.
    if (Calc && OnCalcLookupBuffer) OnCalcLookupBuffer(ARec, result);
    return result;
}

void TRecordsViewEh::DropRowNode(TMemoryRecordEh* ARec) {
    if (FRowNodes.empty()) return;
    const auto it = FRowNodes.find(ARec);
    if (it == FRowNodes.end()) return;
    delete it->second;
    FRowNodes.erase(it);
}

bool TRecordsViewEh::RowNodesWanted() const {
    return OnCalcLookupBuffer && (!OnRowNodesWanted || OnRowNodesWanted());
}

void TRecordsViewEh::NewRow(TMemoryRecordEh* ARec) {
    if (RowNodesWanted()) MakeRowNode(ARec);
}

void TRecordsViewEh::FreeRows() {
    FRows.clear();
    std::unordered_map<TMemoryRecordEh*, TMemRecViewEh*> nodes;
    nodes.swap(FRowNodes);
    for (const auto& [rec, node] : nodes)
        delete node;
}

int TRecordsViewEh::FindRow(TMemoryRecordEh* ARec, int ListIndex) const {
    const int n = int(FRows.size());
    // In natural order a record's row is near its list position.
    if (ListIndex >= 0 && ListIndex < n && FRows[size_t(ListIndex)] == ARec) return ListIndex;
    for (int i = 0; i < n; ++i)
        if (FRows[size_t(i)] == ARec) return i;
    return -1;
}

int TRecordsViewEh::FindInsertPosition(TMemoryRecordEh* ARec, int Hint) {
    const int n = int(FRows.size());
    auto rowRec = [this](int i) { return FRows[size_t(i)]; };
    if (n == 0 || CompareRecords(rowRec(0), ARec) > 0) return 0;
    if (CompareRecords(rowRec(n - 1), ARec) <= 0) return n;
    if (Hint >= 0 && Hint <= n && (Hint == 0 || CompareRecords(rowRec(Hint - 1), ARec) <= 0) &&
        (Hint == n || CompareRecords(rowRec(Hint), ARec) >= 0))
        return Hint;
    // rowRec(lo) <= ARec < rowRec(hi)
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int m = lo + (hi - lo) / 2;
        if (CompareRecords(rowRec(m), ARec) <= 0)
            lo = m;
        else
            hi = m;
    }
    return hi;
}

void TRecordsViewEh::DataEvent(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action) {
    if (!ChangeAlreadyMade(Action)) {
        TRecordsListNotificatorEh::DataEvent(MemRec, Index, Action);
        if (FDisableFilterCount > 0) return;
        if (FViewAsTreeList && (Action == rlnRecAddingEh || Action == rlnRecChangingEh) && MemRec &&
            FMemoryTreeList->CheckReferenceLoop(MemRec, Unassigned()))
            throw Exception(QStringLiteral("Reference-loop found"));
        return;
    }
    // The store has made the change: what the view's observers raise waits until the view and
    // its own tree have followed it.
    TNoticeErrors errors;
    errors.Run([&] { TRecordsListNotificatorEh::DataEvent(MemRec, Index, Action); });
    // With the filter held off the rows wait for the next refresh, but a record that left the
    // store (or a whole new list) cannot wait: no row or node may keep a freed record.
    if (FDisableFilterCount > 0 && Action != rlnRecDeletedEh && Action != rlnListChangedEh) {
        if (FViewAsTreeList) FTreeMissedChanges = true;
        errors.Raise();
        return;
    }
    // A filter or a comparison that raises leaves the rows as they were and does not keep the
    // tree from following the change.
    errors.Run([&] { FollowStoreChange(MemRec, Index, Action, errors); });

    if (FViewAsTreeList) {
        if (Action == rlnListChangedEh) FTreeMissedChanges = false;
        errors.Run([&] { TreeDataEvent(MemRec, Action); });
        if (FMemoryTreeList->VisibleItemsObsolete())
            errors.Run([&] { ViewDataEvent(nullptr, -1, rlnListChangedEh); });
    }

    switch (Action) {
    case rlnRecAddedEh:
    case rlnRecChangedEh:
    case rlnRecDeletedEh:
    case rlnListChangedEh:
    case rlnRecMarkedForDelEh:
        errors.Run([&] { FAggregates->Recalc(); });
        break;
    default:
        break;
    }
    errors.Raise();
}

void TRecordsViewEh::FollowStoreChange(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action,
                                       TNoticeErrors& errors) {
    switch (Action) {
    case rlnRecAddedEh:
        if (IsRecordInView(MemRec, Index, nullptr)) {
            // A comparison that raises puts the new row last: the record is shown all the same.
            int pos = int(FRows.size());
            errors.Run([&] { pos = FindInsertPosition(MemRec, -1); });
            FRows.insert(FRows.begin() + pos, MemRec);
            errors.Run([&] { NewRow(MemRec); });
            errors.Run([&] { ViewDataEvent(MemRec, pos, rlnRecAddedEh); });
        }
        break;
    case rlnRecChangedEh:
    case rlnRecMarkedForDelEh: {
        const int oldPos = FindRow(MemRec, Index);
        const bool inView = IsRecordInView(MemRec, Index, nullptr);
        // A record still in order between its neighbours keeps its row: the rows after it stay
        // where they are (a change of a field the view is not sorted on moves nothing).
        const int n = int(FRows.size());
        if (oldPos >= 0 && inView && (oldPos == 0 || CompareRecords(FRows[size_t(oldPos - 1)], MemRec) < 0) &&
            (oldPos == n - 1 || CompareRecords(FRows[size_t(oldPos + 1)], MemRec) > 0)) {
            errors.Run([&] { ViewDataEvent(MemRec, oldPos, Action); });
            break;
        }
        if (oldPos >= 0) FRows.erase(FRows.begin() + oldPos);
        int newPos = -1;
        if (inView) {
            // A comparison that raises leaves the row where it stood (a row new to the view goes
            // last): the record is shown all the same.
            newPos = oldPos >= 0 ? oldPos : int(FRows.size());
            errors.Run([&] { newPos = FindInsertPosition(MemRec, oldPos); });
            FRows.insert(FRows.begin() + newPos, MemRec);
            if (oldPos < 0) errors.Run([&] { NewRow(MemRec); });
        } else {
            DropRowNode(MemRec);
        }
        if (oldPos >= 0 && newPos >= 0) {
            if (oldPos != newPos) errors.Run([&] { ViewRecordMoved(MemRec, oldPos, newPos); });
            errors.Run([&] { ViewDataEvent(MemRec, newPos, Action); });
        } else if (newPos >= 0) {
            errors.Run([&] { ViewDataEvent(MemRec, newPos, rlnRecAddedEh); });
        } else if (oldPos >= 0) {
            errors.Run([&] { ViewDataEvent(MemRec, oldPos, rlnRecDeletedEh); });
        }
        break;
    }
    case rlnRecDeletedEh: {
        const int row = FindRow(MemRec, Index);
        if (row >= 0) {
            DropRowNode(MemRec);
            FRows.erase(FRows.begin() + row);
            errors.Run([&] { ViewDataEvent(MemRec, row, rlnRecDeletedEh); });
        }
        break;
    }
    case rlnListChangedEh:
        if (FViewAsTreeList) RebuildMemoryTreeList();
        RefreshFilteredRecsList();
        break;
    default:
        break;
    }
}

void TRecordsViewEh::TreeDataEvent(TMemoryRecordEh* MemRec, TRecordsListNotification Action) {
    TMemoryTreeListEh* tree = FMemoryTreeList.get();
    switch (Action) {
    case rlnRecAddedEh: {
        TNoticeErrors errors;
        errors.Run([&] {
            tree->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName, MemRec);
        });
        if (TMemRecViewEh* node = tree->NodeOfRecord(MemRec))
            errors.Run([&] { tree->UpdateNodeState(node, true); });
        errors.Raise();
        break;
    }
    case rlnRecChangedEh:
        if (TMemRecViewEh* node = tree->GetNode(nullptr, MemRec)) {
            // The parent it leaves may have been shown for its sake alone.
            TMemRecViewEh* oldParent = node->NodeParent();
            TNoticeErrors errors;
            errors.Run([&] {
                tree->UpdateParent(node, FTreeViewKeyFieldName, FTreeViewRefParentFieldName, MemRec, true);
            });
            if (oldParent && oldParent != tree->Root() && oldParent != node->NodeParent())
                errors.Run([&] { tree->UpdateNodeState(oldParent, true); });
            errors.Run([&] { tree->UpdateNodeState(node, true); });
            errors.Raise();
        } else if (MemRec && MemRec->UpdateStatus() != usDeleted) {
            // A taken-back deletion: its node went with the mark, so it is placed again by key.
            TNoticeErrors errors;
            errors.Run([&] {
                tree->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName, MemRec);
            });
            if (TMemRecViewEh* n = tree->NodeOfRecord(MemRec))
                errors.Run([&] { tree->UpdateNodeState(n, true); });
            tree->VisibleItemsBecomeObsolete();
            errors.Raise();
        }
        break;
    case rlnRecDeletedEh:
    case rlnRecMarkedForDelEh: {
        TMemRecViewEh* node = tree->GetNode(nullptr, MemRec);
        if (!node) return;
        std::vector<TMemoryRecordEh*> recs;
        tree->GetRecordsList(recs, node, true);
        TMemRecViewEh* parent = node->NodeParent();
        tree->DeleteNode(node, true);
        // Records below a removed node find a new place by their key, every one of them whatever
        // the filter or a comparison raises on the way.
        TNoticeErrors errors;
        for (TMemoryRecordEh* r : recs) {
            errors.Run([&] {
                tree->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName, r);
            });
            // A record shown below its new place shows that place too.
            if (TMemRecViewEh* n = tree->NodeOfRecord(r)) errors.Run([&] { tree->UpdateNodeState(n, true); });
        }
        if (parent && parent != tree->Root()) errors.Run([&] { tree->UpdateNodeState(parent, true); });
        tree->VisibleItemsBecomeObsolete();
        errors.Raise();
        break;
    }
    default:
        break;
    }
}

void TRecordsViewEh::RecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    // The rows follow the move in the store whatever the view's own handler raised.
    TNoticeErrors errors;
    errors.Run([&] { TRecordsListNotificatorEh::RecordMoved(Item, OldIndex, NewIndex); });
    errors.Run([&] { FollowStoreMove(Item, OldIndex, NewIndex); });
    errors.Raise();
}

void TRecordsViewEh::FollowStoreMove(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    if (!FViewAsTreeList) {
        const int n = int(FRows.size());
        int source = -1, target = -1;
        if (NewIndex < OldIndex) {
            for (int i = 0; i < n; ++i) {
                TMemoryRecordEh* r = FRows[size_t(i)];
                if (target < 0 && r->Index() >= NewIndex) target = i;
                if (r == Item) {
                    source = i;
                    break;
                }
            }
        } else {
            for (int i = 0; i < n; ++i) {
                TMemoryRecordEh* r = FRows[size_t(i)];
                if (r == Item) {
                    source = i;
                    continue;
                }
                if (r->Index() > NewIndex) {
                    target = i - 1;
                    break;
                }
            }
            if (target < 0) target = n - 1;
        }
        if (source >= 0) {
            if (target < 0) target = source;
            TMemoryRecordEh* rec = FRows[size_t(source)];
            FRows.erase(FRows.begin() + source);
            FRows.insert(FRows.begin() + std::clamp(target, 0, n - 1), rec);
            // Listeners re-read the rows: a moved row changes the positions of the rows between.
            ViewDataEvent(nullptr, -1, rlnListChangedEh);
        }
        return;
    }
    TMemoryTreeListEh* tree = FMemoryTreeList.get();
    TMemRecViewEh* node = tree->GetNode(nullptr, Item);
    if (!node) return;
    TMemRecViewEh* parent = node->NodeParent();
    TMemRecViewEh* before = nullptr;
    for (int i = 0; i < parent->NodesCount(); ++i) {
        TMemRecViewEh* s = parent->Items(i);
        if (s != node && s->Rec()->Index() > Item->Index()) {
            before = s;
            break;
        }
    }
    if (before)
        tree->MoveTo(node, before, naInsertEh, true);
    else
        tree->MoveTo(node, parent, naAddChildEh, true);
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

void TRecordsViewEh::StructChanged(TMemTableDataEh* AMemTableData) {
    TNoticeErrors errors;
    errors.Run([&] { TRecordsListNotificatorEh::StructChanged(AMemTableData); });
    errors.Run([&] { UpdateFields(); });
    errors.Raise();
}

uint64_t TRecordsViewEh::RowsStamp() const {
    TMemTableDataEh* md = MemTableData();
    return md && md->RecordsList() ? md->RecordsList()->RowsChangeCount() : 0;
}

void TRecordsViewEh::CheckRowsUnchanged(uint64_t Stamp) const {
    if (RowsStamp() != Stamp)
        throw Exception(QStringLiteral("Records were added or deleted while the view was being sorted"));
}

void TRecordsViewEh::QuickSortRows(int L, int R, uint64_t Stamp) {
    const auto compare = [&](int Row, TMemoryRecordEh* Pivot) {
        const int c = CompareRecords(FRows[size_t(Row)], Pivot);
        CheckRowsUnchanged(Stamp);
        return c;
    };
    int I;
    do {
        I = L;
        int J = R;
        TMemoryRecordEh* pivot = FRows[size_t((L + R) / 2)];
        do {
            while (I < R && compare(I, pivot) < 0)
                ++I;
            while (J > L && compare(J, pivot) > 0)
                --J;
            if (I <= J) {
                std::swap(FRows[size_t(I)], FRows[size_t(J)]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSortRows(L, J, Stamp);
        L = I;
    } while (I < R);
}

namespace {
// Order-preserving 64-bit keys of the sort columns, made once per row so that most comparisons
// are of two integers. A column's keys are exact (equal keys, equal values) for plain floats and
// integers; texts get the first characters of their collation key, and rows with equal keys are
// compared by value. A column of other or mixed kinds has no keys (all 0). Nulls are 0, below
// every other key, and DESC inverts the keys.
enum TKeyKind { kkNone, kkFloat, kkInt, kkText };

TKeyKind KeyKindOf(TVarType t) {
    if (VarTypeFitsInt64(t)) return kkInt;
    switch (t) {
    case varDouble:
        return kkFloat;
    case varUString:
    case varOleStr:
    case varString:
        return kkText;
    default:
        return kkNone;
    }
}

// False when the value has no key of that kind.
bool SortKeyOf(const Variant& v, TKeyKind Kind, uint64_t& Key) {
    if (v.IsNull() || v.IsEmpty()) {
        Key = 0;
        return true;
    }
    const TVarType t = v.VType();
    if (KeyKindOf(t) != Kind) return false;
    switch (Kind) {
    case kkFloat: {
        double d = VariantAccess::Dbl(v);
        if (std::isnan(d)) return false;
        if (d == 0) d = 0; // -0 and 0 compare equal
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        Key = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
        return true;
    }
    case kkInt: {
        const Int64 x = VariantAccess::Int(v);
        if (x == INT64_MIN) return false;
        Key = uint64_t(x) ^ (uint64_t(1) << 63);
        return true;
    }
    case kkText:
        if (t == varString) {
            const AnsiString& a = VariantAccess::Ansi(v);
            return CollationKeyPrefix(a.constData(), a.size(), Key);
        }
        return CollationKeyPrefix(VariantAccess::Str(v), Key);
    default:
        return false;
    }
}

// A row of a keyed sort. The first two sort columns get keys; further ones are compared by
// value. The second column's key keeps its high 32 bits only (rows equal there are compared by
// value), so that a row takes 16 bytes: the keys are the largest array alive while a large view
// sorts.
struct SortRow {
    uint64_t Key0;
    uint32_t Key1;
    uint32_t Row;
};
static_assert(sizeof(SortRow) == 16);
constexpr size_t KeyCols = 2;
using SortRowList = std::vector<SortRow, THugePageAllocatorEh<SortRow>>;

// A text column's full collation keys, made once per sort, side by side in one block: most
// rows that share a prefix are then told apart by their bytes, not by the collator.
struct FullKeys {
    std::vector<uint8_t> Bytes;
    std::vector<size_t> Start; // row r's key is [Start[r], Start[r + 1])

    // The key's first eight bytes, as a number that orders as the bytes do.
    uint64_t Prefix(size_t r) const {
        const uint8_t* p = Bytes.data() + Start[r];
        const size_t len = Start[r + 1] - Start[r];
        uint64_t key = 0;
        for (size_t i = 0; i < 8; ++i)
            key = (key << 8) | (i < len ? p[i] : 0u);
        return key;
    }
    // The full keys of two rows past the bytes their prefixes already held equal.
    int Compare(uint32_t a, uint32_t b, size_t skip) const {
        const uint8_t* pa = Bytes.data() + Start[a];
        const uint8_t* pb = Bytes.data() + Start[b];
        const size_t na = Start[a + 1] - Start[a], nb = Start[b + 1] - Start[b];
        const size_t from = std::min({skip, na, nb}), m = std::min(na, nb);
        const int c = m > from ? std::memcmp(pa + from, pb + from, m - from) : 0;
        if (c != 0) return c;
        return na == nb ? 0 : (na < nb ? -1 : 1);
    }
};

// The sort columns of a view read straight from the records' stored values.
class TStoredSortColumns {
public:
    explicit TStoredSortColumns(const TOrderByList& List) {
        for (int j = 0; j < List.Count(); ++j) {
            const TOrderByItemEh* item = List.Items(j);
            items_.push_back(item);
            fields_.push_back(item->MTFieldIndex >= 0 ? item->MTFieldIndex : item->FieldIndex);
        }
    }
    size_t Count() const { return items_.size(); }
    const TOrderByItemEh* Item(size_t j) const { return items_[j]; }
    Variant Value(const TMemoryRecordEh* rec, size_t j) const {
        static const Variant nullValue = Null();
        const TRecValuesEh& d = rec->Data();
        const int fi = fields_[j];
        return fi >= 0 && size_t(fi) < d.size() ? d[size_t(fi)] : nullValue;
    }
    TVarType Type(const TMemoryRecordEh* rec, size_t j) const {
        const TRecValuesEh& d = rec->Data();
        const int fi = fields_[j];
        return fi >= 0 && size_t(fi) < d.size() ? d.VType(size_t(fi)) : varNull;
    }

private:
    std::vector<const TOrderByItemEh*> items_;
    std::vector<int> fields_;
};

// Column j's full collation keys over all rows; nullptr when a text has none.
std::unique_ptr<FullKeys> MakeFullKeys(const TStoredSortColumns& Cols, const TMemRecListEh& Recs, size_t j) {
    const size_t n = Recs.size();
    auto f = std::make_unique<FullKeys>();
    f->Start.resize(n + 1);
    f->Bytes.reserve(n * 24);
    const bool sensitive = !Cols.Item(j)->CaseIns;
    for (size_t r = 0; r < n; ++r) {
        f->Start[r] = f->Bytes.size();
        const Variant& v = Cols.Value(Recs[r], j);
        if (v.IsNull() || v.IsEmpty()) continue; // no bytes: before every text
        const bool ok = v.VType() == varString
                            ? AppendCollationSortKey(VarToStr(v), sensitive, f->Bytes)
                            : AppendCollationSortKey(VariantAccess::Str(v), sensitive, f->Bytes);
        if (!ok) return nullptr;
    }
    f->Start[n] = f->Bytes.size();
    return f;
}

// Fills column j's keys into the rows (all 0 when the column has none); a text column also gets
// its full keys. Answers whether equal keys mean equal values.
bool FillColumnKeys(const TStoredSortColumns& Cols, const TMemRecListEh& Recs, size_t j, SortRowList& Rows,
                    std::unique_ptr<FullKeys>& Full) {
    const size_t n = Recs.size();
    // The column's kind is that of its first value that is not Null.
    TKeyKind kind = kkNone;
    for (size_t r = 0; r < n && kind == kkNone; ++r) {
        const TVarType t = Cols.Type(Recs[r], j);
        if (t != varNull && t != varEmpty) kind = KeyKindOf(t);
    }
    const bool desc = Cols.Item(j)->Desc;
    bool keys = kind != kkNone;
    if (kind == kkText) {
        // Every value must be a text for its key to be had.
        for (size_t r = 0; r < n && keys; ++r) {
            const TVarType t = Cols.Type(Recs[r], j);
            keys = t == varNull || t == varEmpty || KeyKindOf(t) == kkText;
        }
        if (keys) Full = MakeFullKeys(Cols, Recs, j);
    }
    auto put = [&](size_t r, uint64_t key) {
        if (j == 0)
            Rows[r].Key0 = key;
        else
            Rows[r].Key1 = uint32_t(key >> 32);
    };
    for (size_t r = 0; r < n && keys; ++r) {
        uint64_t key = 0;
        if (Full)
            key = Full->Prefix(r);
        else
            keys = SortKeyOf(Cols.Value(Recs[r], j), kind, key);
        put(r, desc ? ~key : key);
    }
    if (!keys)
        for (size_t r = 0; r < n; ++r)
            put(r, 0);
    return keys && kind != kkText && j == 0;
}

// Puts the records in the order the sorted rows give, in place, cycle by cycle: no second list
// at the peak.
void PermuteRecords(TMemRecListEh& Recs, SortRowList& Rows) {
    constexpr uint32_t Done = uint32_t(1) << 31;
    for (size_t i = 0; i < Recs.size(); ++i) {
        if (Rows[i].Row & Done) continue;
        TMemoryRecordEh* first = Recs[i];
        size_t j = i;
        while (true) {
            const size_t from = Rows[j].Row & ~Done;
            Rows[j].Row |= Done;
            if (from == i) {
                Recs[j] = first;
                break;
            }
            Recs[j] = Recs[from];
            j = from;
        }
    }
}

} // namespace

void TRecordsViewEh::SortRows() {
    const size_t n = FRows.size();
    if (n < 2) return;
    if (!Sorted()) {
        // The store order.
        std::sort(FRows.begin(), FRows.end(),
                  [](const TMemoryRecordEh* a, const TMemoryRecordEh* b) { return a->Index() < b->Index(); });
        return;
    }
    if (OnCompareRecords || n >= (size_t(1) << 31)) {
        QuickSortRows(0, int(n) - 1, RowsStamp());
        return;
    }
    if (FFieldsOrderByList) {
        SortRowsByReadKeys();
        return;
    }
    const TStoredSortColumns cols(*FOrderByList);
    const size_t k = cols.Count();
    SortRowList rows(n);
    for (size_t r = 0; r < n; ++r)
        rows[r] = {0, 0, uint32_t(r)};
    bool exact[KeyCols] = {false, false};
    std::unique_ptr<FullKeys> full[KeyCols];
    for (size_t j = 0; j < std::min(k, KeyCols); ++j)
        exact[j] = FillColumnKeys(cols, FRows, j, rows, full[j]);
    // Equal rows keep their view order.
    std::sort(rows.begin(), rows.end(), [&](const SortRow& a, const SortRow& b) {
        for (size_t j = 0; j < k; ++j) {
            if (j == 0) {
                if (a.Key0 != b.Key0) return a.Key0 < b.Key0;
                if (exact[0]) continue;
            } else if (j == 1) {
                if (a.Key1 != b.Key1) return a.Key1 < b.Key1;
            }
            if (j < KeyCols && full[j]) {
                const int f = full[j]->Compare(a.Row, b.Row, j == 0 ? 8 : 4);
                if (f != 0) return cols.Item(j)->Desc ? f > 0 : f < 0;
            }
            const Variant va = cols.Value(FRows[a.Row], j);
            const Variant vb = cols.Value(FRows[b.Row], j);
            // Equal full keys: identical texts are equal; others the collator cannot tell apart
            // are ordered by value below.
            if (j < KeyCols && full[j] && IsWide(va.VType()) && IsWide(vb.VType()) &&
                VariantAccess::Str(va) == VariantAccess::Str(vb))
                continue;
            const int c = CompareOrderValues(va, vb, cols.Item(j));
            if (c != 0) return c < 0;
        }
        // Equal keys keep the records' order in the store (not the rows' previous order), the
        // order in which a posted record is placed among its equals.
        return FRows[a.Row]->Index() < FRows[b.Row]->Index();
    });
    for (auto& f : full)
        f.reset();
    PermuteRecords(FRows, rows);
}

// Sorts by keys the data set reads for each row once (fields the store does not hold).
void TRecordsViewEh::SortRowsByReadKeys() {
    const size_t n = FRows.size();
    std::vector<std::vector<Variant>> keys(n);
    const uint64_t stamp = RowsStamp();
    for (size_t r = 0; r < n; ++r) {
        OnReadSortKeys(FRows[r], FFieldsOrderByList.get(), keys[r]);
        CheckRowsUnchanged(stamp);
    }
    std::vector<uint32_t> order(n);
    for (size_t r = 0; r < n; ++r)
        order[r] = uint32_t(r);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = CompareReadKeys(keys[a], keys[b]);
        if (c != 0) return c < 0;
        return FRows[a]->Index() < FRows[b]->Index();
    });
    TMemRecListEh sorted(n);
    for (size_t r = 0; r < n; ++r)
        sorted[r] = FRows[order[r]];
    FRows.swap(sorted);
}

void TRecordsViewEh::SortRowsAndTree() {
    TMemRecListEh before = FRows;
    const uint64_t stamp = RowsStamp();
    try {
        SortRows();
        if (FViewAsTreeList) FMemoryTreeList->SetSortOrder(FSortOrder);
    } catch (...) {
        // Rows that followed records put in or taken out meanwhile stay: the old list may name
        // freed records.
        if (RowsStamp() == stamp) FRows.swap(before);
        throw;
    }
}

void TRecordsViewEh::Resort() {
    // The listeners hear of the rows whatever the sort raised: they may be a new list.
    TNoticeErrors errors;
    errors.Run([&] { SortRowsAndTree(); });
    errors.Run([&] { ViewDataEvent(nullptr, -1, rlnListChangedEh); });
    errors.Raise();
}

namespace {
constexpr size_t PrefetchDistance = 8;
// Records from which a filtering walk is shared among threads (half as many per thread).
constexpr size_t SharedWalkFrom = 65536;

// The processors this process may run on (its affinity mask, as taskset or a container sets
// it), not all the machine has: more threads than that only take turns.
size_t UsableCpuCount() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return size_t(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// The records lie apart in memory: a walk up to Last asks for the ones a few steps on from I
// (and, nearer, for their values) before testing I, so the test does not wait on each.
inline void PrefetchAhead(TMemoryRecordEh* const* Recs, size_t I, size_t Last) {
    if (I + 2 * PrefetchDistance < Last) __builtin_prefetch(Recs[I + 2 * PrefetchDistance]);
    if (I + PrefetchDistance < Last) __builtin_prefetch(Recs[I + PrefetchDistance]->Data().data());
}
} // namespace

// The records of a long filtering walk are tested on several threads at once, each taking a
// stretch of the list; the rows are then listed in order on this thread, which also runs the
// ordinary test for the records the shared one leaves to it.
void TRecordsViewEh::FilterSharedWalk(TMemoryRecordEh* const* Recs, size_t Count,
                                      const std::function<int(TMemoryRecordEh*)>& Test,
                                      const std::function<bool(TMemoryRecordEh*)>& InView) {
    std::vector<signed char> verdict(Count);
    const TUpdateStatusSet statuses = FStatusFilter;
    auto walk = [&](size_t First, size_t Last) noexcept {
        for (size_t i = First; i < Last; ++i) {
            PrefetchAhead(Recs, i, Last);
            TMemoryRecordEh* r = Recs[i];
            verdict[i] = statuses.Contains(r->UpdateStatus()) ? static_cast<signed char>(Test(r)) : 0;
        }
    };
    const size_t threads = std::clamp<size_t>(std::min<size_t>(UsableCpuCount(), 8), 1,
                                              std::max<size_t>(1, Count / (SharedWalkFrom / 2)));
    std::vector<std::thread> helpers;
    helpers.reserve(threads); // only starting a thread can fail below
    const size_t step = (Count + threads - 1) / threads;
    try {
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(walk, std::min(Count, t * step), std::min(Count, (t + 1) * step));
    } catch (const std::system_error&) {
        // No thread to be had: this one walks what the others did not get.
        for (size_t t = helpers.size() + 1; t < threads; ++t)
            walk(std::min(Count, t * step), std::min(Count, (t + 1) * step));
    }
    walk(0, std::min(Count, step));
    for (std::thread& h : helpers)
        h.join();
    for (size_t i = 0; i < Count; ++i) {
        TMemoryRecordEh* r = Recs[i];
        const bool keep = verdict[i] < 0 ? InView(r) : verdict[i] != 0;
        if (keep) FRows.push_back(r);
    }
}

void TRecordsViewEh::RefreshFilteredRecsList() {
    // The rows are made whole whatever a filter, a lookup calculation or a comparison raises, and
    // the listeners always hear of the new rows (old ones may hold freed records); the first error
    // is raised then.
    TNoticeErrors errors;
    if (FViewAsTreeList && FTreeMissedChanges) errors.Run([&] { RebuildKeepingExpandedNodes(); });
    FreeRows();
    TNoticeErrors lookupErrors;
    TMemTableDataEh* md = MemTableData();
    if (md && !FViewAsTreeList) {
        const std::vector<TMemoryRecordEh*>* pre = OnGetPrefilteredList ? OnGetPrefilteredList() : nullptr;
        const TMemRecListEh& all = md->RecordsList()->RecList();
        TMemoryRecordEh* const* recs = pre ? pre->data() : all.data();
        const size_t count = pre ? pre->size() : all.size();
        FRows.reserve(count);
        const bool nodes = RowNodesWanted();
        const bool test = OnFilterRecord && (!OnFilterWanted || OnFilterWanted());
        // Once the filter raised, the records after it are kept without asking it again.
        bool filterFailed = false;
        const auto inView = [&](TMemoryRecordEh* r) {
            bool keep = FStatusFilter.Contains(r->UpdateStatus());
            if (filterFailed || !keep) return keep;
            errors.Run([&] {
                try {
                    keep = IsRecordInView(r, r->Index(), nullptr);
                } catch (...) {
                    filterFailed = true;
                    throw;
                }
            });
            return keep;
        };
        bool walked = false;
        if (test && !nodes && count >= SharedWalkFrom && OnSharedFilterTest)
            if (const std::function<int(TMemoryRecordEh*)> shared = OnSharedFilterTest()) {
                FilterSharedWalk(recs, count, shared, inView);
                walked = true;
            }
        // A filter or a calculation handler that puts records in or takes them out (through
        // another table over the store) leaves the walk with a list that may have moved or
        // freed records: the rows then stay empty and the refresh raises.
        TRecordsListEh* list = md->RecordsList();
        const uint64_t listStamp = list->RowsChangeCount();
        bool listChanged = false;
        for (size_t i = 0; !walked && i < count; ++i) {
            TMemoryRecordEh* r = recs[i];
            PrefetchAhead(recs, i, count);
            if (test ? inView(r) : FStatusFilter.Contains(r->UpdateStatus())) {
                FRows.push_back(r);
                // After a lookup calculation raised, the other rows get their nodes unfilled.
                if (nodes) lookupErrors.Run([&] { MakeRowNode(r, !lookupErrors.Failed()); });
            }
            if ((test || nodes) && list->RowsChangeCount() != listStamp) {
                listChanged = true;
                break;
            }
        }
        if (listChanged) {
            FreeRows();
            errors.Run([] {
                throw Exception(QStringLiteral("Records were added or deleted while the view was being filtered"));
            });
        }
    }
    errors.Run([&] { lookupErrors.Raise(); });
    errors.Run([&] {
        FMemoryTreeList->UpdateNodesState(nullptr);
        if (!FMemoryTreeList->FilterNodeIfParentVisible) FMemoryTreeList->ShowChildrenOfVisibleNodes(nullptr);
    });
    if (!FSortOrder.isEmpty())
        errors.Run([&] { Resort(); });
    else
        errors.Run([&] { ViewDataEvent(nullptr, -1, rlnListChangedEh); });
    errors.Raise();
}

void TRecordsViewEh::RebuildMemoryTreeList() {
    FMemoryTreeList->Clear();
    TMemTableDataEh* md = MemTableData();
    if (!FViewAsTreeList || !md) return;
    // A record marked deleted has no node, as when it was marked; every other record gets one
    // whatever a comparison raises on the way.
    TNoticeErrors errors;
    for (TMemoryRecordEh* r : md->RecordsList()->RecList())
        if (r->UpdateStatus() != usDeleted)
            errors.Run([&] {
                FMemoryTreeList->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName,
                                               r);
            });
    errors.Raise();
}

void TRecordsViewEh::RebuildKeepingExpandedNodes() {
    // Records added or changed while the filter was held off have no node or an old parent:
    // the tree is built again, and every node that was open stays open.
    std::vector<TMemoryRecordEh*> recs;
    FMemoryTreeList->GetRecordsList(recs, nullptr, true);
    std::unordered_map<TMemoryRecordEh*, bool> expanded;
    expanded.reserve(recs.size());
    for (TMemoryRecordEh* r : recs)
        if (TMemRecViewEh* n = FMemoryTreeList->GetNode(nullptr, r)) expanded.emplace(r, n->Expanded());
    FTreeMissedChanges = false;
    RebuildMemoryTreeList();
    for (const auto& [rec, open] : expanded)
        if (TMemRecViewEh* n = FMemoryTreeList->GetNode(nullptr, rec)) n->WriteExpanded(open);
}

Variant TRecordsViewEh::CalcAggrFieldFunc(const String& FieldName, const String& AggrFuncName) {
    const int n = Count();
    if (FieldName == QLatin1String("*") && AggrFuncName == QLatin1String("COUNT")) return Variant(n);
    TMemTableDataEh* md = MemTableData();
    const int fi = md ? md->DataStruct()->FieldIndex(FieldName) : -1;
    if (fi < 0) throw Exception(QStringLiteral("Invalid field name: ") + FieldName);
    static const QStringList known = {QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("MIN"),
                                      QStringLiteral("MAX"), QStringLiteral("AVG")};
    if (!known.contains(AggrFuncName))
        throw Exception(QStringLiteral("Unsupported aggrigate function: ") + AggrFuncName);
    Variant acc =
        (AggrFuncName == QLatin1String("MIN") || AggrFuncName == QLatin1String("MAX")) ? Null() : Variant(0);
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const Variant v = GetValue(i, fi);
        if (v.IsNull() || v.IsEmpty()) continue;
        ++counted;
        if (AggrFuncName == QLatin1String("SUM") || AggrFuncName == QLatin1String("AVG"))
            acc = acc + v;
        else if (AggrFuncName == QLatin1String("COUNT"))
            acc = acc + Variant(1);
        else if (acc.IsNull() || (AggrFuncName == QLatin1String("MIN") ? v < acc : v > acc))
            acc = v;
    }
    // The mean of the non-Null values.
    if (AggrFuncName == QLatin1String("AVG")) {
        if (counted == 0) return Null();
        return ExactAverage(acc, counted);
    }
    return acc;
}
