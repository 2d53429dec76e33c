// Companions of the memory table: blob streams, tree settings, distinct-value lists, object
// fields, sorted value lists and extra filters.

#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TMemBlobStreamEh

TMemBlobStreamEh::TMemBlobStreamEh(TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TCustomMemTableEh*>(Field->DataSet())) {
    // Data index of the field, 0-based.
    FFieldNo = Field->FieldNo() - 1;
    // A field of another kind of data set, or no active buffer, leaves the stream empty and
    // without a buffer.
    if (!FDataSet) return;
    TMTRecBuf* b = nullptr;
    if (!FDataSet->FindActiveRecordBuffer(b, false)) return;
    FBuffer = b;
    // The edit count taken here lets Commit detect that this edit has ended.
    FEdit = FDataSet->EditsBegun();
    if (Mode != bmRead) {
        if (Field->ReadOnly()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, {Field->DisplayName()});
        if (!dsEditModes.Contains(FDataSet->State())) DatabaseError(DBConsts::SNotEditing);
    }
    // Write mode starts empty and marks the stream modified; read and read-write modes load the
    // current value.
    if (Mode == bmWrite)
        Truncate();
    else
        ReadBlobData();
}

TMemBlobStreamEh::~TMemBlobStreamEh() {
    // Free() stored the value in BeforeDestruction, where a failure reaches the caller; after a
    // plain delete a failed store is reported.
    if (FModified) DestructorCleanup(this, [this] { Commit(); });
}

void TMemBlobStreamEh::BeforeDestruction() {
    TMemoryStream::BeforeDestruction();
    // Commit clears FModified, so the destructor does not store the value a second time.
    Commit();
}

void TMemBlobStreamEh::Commit() {
    if (!FModified || !FDataSet) return;
    // Cleared before storing, so a store that raises is not retried by the destructor.
    FModified = false;
    // After a post or cancel the data set stands in another edit, or in none, perhaps on
    // another record: the written value is not that edit's.
    if (dsEditModes.Contains(FDataSet->State()) && FDataSet->EditsBegun() != FEdit)
        DatabaseError(QStringLiteral("The edit this blob stream was opened in has ended: its value is not stored"),
                      FDataSet);
    TValueBuffer vb;
    vb.Var = DataAsValue();
    // An empty stream gives Null, which is stored as a null buffer and so clears the field.
    FDataSet->SetFieldData(FField, VarIsNull(vb.Var) ? nullptr : &vb, true);
    FField->SetModified(true);
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
}

// Wide memos from a non-Ansi string become UTF-16 bytes, 2 per character, so "ab" gives 4 bytes.
// Other strings become Ansi bytes. An array gives the low byte of each element. Anything else
// loads an empty stream. With no value the stream keeps its current content.
void TMemBlobStreamEh::ReadBlobData() {
    Variant v;
    if (!FDataSet->GetFieldValue(FField, v)) return;
    TBytes bytes;
    if (VarIsStr(v)) {
        if (FField->DataType() == ftWideMemo && v.VType() != varString) {
            const String s = v.AsString();
            bytes.resize(size_t(s.size()) * 2);
            std::memcpy(bytes.data(), s.utf16(), bytes.size());
        } else {
            const AnsiString a = v.VType() == varString ? v.AsAnsiString() : ToAnsi(v.AsString());
            bytes.assign(a.begin(), a.end());
        }
    } else {
        if (VarIsArray(v)) {
            const Integer lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
            for (Integer i = lo; i <= hi; ++i)
                bytes.push_back(uint8_t(v[i].AsInteger()));
        }
    }
    TMemoryStream::SetSize(Int64(bytes.size()));
    if (!bytes.empty()) std::memcpy(Memory(), bytes.data(), bytes.size());
    SetPosition(0);
}

// Empty gives Null. Memo and fixed-char types give an Ansi string and wide types a UTF-16 string
// of n/2 characters; 5 bytes give 2 characters, the odd byte dropped. All other types give the raw
// bytes.
Variant TMemBlobStreamEh::DataAsValue() const {
    const Int64 n = const_cast<TMemBlobStreamEh*>(this)->Size();
    if (n == 0) return Null();
    const char* p = static_cast<const char*>(const_cast<TMemBlobStreamEh*>(this)->Memory());
    switch (FField->DataType()) {
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftOraClob:
        return Variant(AnsiString(p, qsizetype(n)));
    case ftFixedWideChar:
    case ftWideMemo:
        return Variant(String::fromUtf16(reinterpret_cast<const char16_t*>(p), qsizetype(n / 2)));
    default:
        return Variant(TBytes(p, p + n));
    }
}

// Every write, size change and truncation marks the stream so its content is stored back.
Integer TMemBlobStreamEh::Write(const void* Buffer, Integer Count) {
    const Integer r = TMemoryStream::Write(Buffer, Count);
    FModified = true;
    return r;
}

void TMemBlobStreamEh::Truncate() {
    TMemoryStream::SetSize(0);
    FModified = true;
}

void TMemBlobStreamEh::SetSize(Int64 NewSize) {
    TMemoryStream::SetSize(NewSize);
    FModified = true;
}

// ---------------------------------------------------------------------------------------------
// TMemTableTreeListEh

TMemTableTreeListEh::TMemTableTreeListEh(TCustomMemTableEh* AMemTable) : FMemTable(AMemTable) {
    // Goes through Tree(), so the table's records view and its tree must already exist.
    SetFullBuildCheck(true);
}

TMemoryTreeListEh* TMemTableTreeListEh::Tree() const {
    return FMemTable->RecordsView()->MemoryTreeList();
}

bool TMemTableTreeListEh::Active() const {
    // While the table is loading, the requested value is kept in FLoadingActive and the view is
    // left untouched.
    if (FMemTable->ComponentState().Contains(csLoading)) return FLoadingActive;
    return FMemTable->RecordsView()->ViewAsTreeList();
}

void TMemTableTreeListEh::SetActive(bool Value) {
    if (FMemTable->ComponentState().Contains(csLoading)) {
        FLoadingActive = Value;
        return;
    }
    FLoadingActive = Value;
    if (FMemTable->RecordsView()->ViewAsTreeList() == Value) return;
    // Controls stay disabled during the switch and are re-enabled whether or not it raises; an
    // active table then resyncs to its cursor.
    FMemTable->DisableControls();
    try {
        FMemTable->RecordsView()->SetViewAsTreeList(Value);
    } catch (...) {
        FMemTable->EnableControls();
        throw;
    }
    FMemTable->EnableControls();
    if (FMemTable->Active()) {
        FMemTable->UpdateCursorPos();
        FMemTable->Resync({});
    }
}

String TMemTableTreeListEh::KeyFieldName() const {
    return FMemTable->RecordsView()->TreeViewKeyFieldName();
}
void TMemTableTreeListEh::SetKeyFieldName(const String& Value) {
    FMemTable->RecordsView()->SetTreeViewKeyFieldName(Value);
}
String TMemTableTreeListEh::RefParentFieldName() const {
    return FMemTable->RecordsView()->TreeViewRefParentFieldName();
}
void TMemTableTreeListEh::SetRefParentFieldName(const String& Value) {
    FMemTable->RecordsView()->SetTreeViewRefParentFieldName(Value);
}
bool TMemTableTreeListEh::DefaultNodeExpanded() const {
    return Tree()->DefaultNodeExpanded;
}
void TMemTableTreeListEh::SetDefaultNodeExpanded(bool Value) {
    Tree()->DefaultNodeExpanded = Value;
}
bool TMemTableTreeListEh::DefaultNodeHasChildren() const {
    return Tree()->DefaultNodeHasChildren;
}
void TMemTableTreeListEh::SetDefaultNodeHasChildren(bool Value) {
    Tree()->DefaultNodeHasChildren = Value;
}
bool TMemTableTreeListEh::FullBuildCheck() const {
    return Tree()->FullBuildCheck;
}
void TMemTableTreeListEh::SetFullBuildCheck(bool Value) {
    Tree()->FullBuildCheck = Value;
}
bool TMemTableTreeListEh::FilterNodeIfParentVisible() const {
    return Tree()->FilterNodeIfParentVisible;
}
void TMemTableTreeListEh::SetFilterNodeIfParentVisible(bool Value) {
    Tree()->FilterNodeIfParentVisible = Value;
}

void TMemTableTreeListEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TMemTableTreeListEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Assigning an object to itself changes nothing.
    if (s == this) return;
    SetKeyFieldName(s->KeyFieldName());
    SetRefParentFieldName(s->RefParentFieldName());
    SetDefaultNodeExpanded(s->DefaultNodeExpanded());
    SetDefaultNodeHasChildren(s->DefaultNodeHasChildren());
    SetFullBuildCheck(s->FullBuildCheck());
    SetFilterNodeIfParentVisible(s->FilterNodeIfParentVisible());
    // The tree is built with the settings above.
    SetActive(s->Active());
}

bool TMemTableTreeListEh::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    TCustomMemTableEh* t = FMemTable;
    t->CheckBrowseMode();
    if (t->Bof() && t->Eof()) return false;
    TMemoryTreeListEh* tree = Tree();
    // Without options, or with several key fields, values are compared as variants. Otherwise text
    // is compared: with loPartialKey the record's text is cut to the key's length, so key "Ab"
    // matches "Abc".
    const bool byValue = Options.Empty() || KeyFields.contains(QLatin1Char(';'));
    const String keyText = byValue ? String() : VarToStr(KeyValues);
    const int n = tree->GetAccountableCount();
    // Accountable items are scanned in order and the first match wins.
    for (int i = 0; i < n; ++i) {
        TMemRecViewEh* node = tree->GetAccountableItem(i);
        TMemoryRecordEh* rec = node ? node->Rec() : nullptr;
        if (!rec) continue;
        bool match;
        if (byValue) {
            match = TCustomMemTableEh::VarEquals(rec->GetDataValues(KeyFields, dvvValueEh), KeyValues);
        } else {
            String text = VarToStr(rec->GetDataValues(KeyFields, dvvValueEh));
            if (Options.Contains(loPartialKey)) text = text.left(keyText.size());
            match =
                Options.Contains(loCaseInsensitive) ? AnsiCompareText(text, keyText) == 0 : text == keyText;
        }
        if (!match) continue;
        // Every ancestor up to the node without a record is expanded so the match becomes a
        // visible row before the table moves to it.
        for (TMemRecViewEh* p = node; p && p->Rec(); p = p->NodeParent())
            p->SetNodeExpanded(true);
        tree->BuildVisibleItems();
        t->Resync({});
        t->GotoRec(rec);
        return true;
    }
    return false;
}

namespace {
// Expands or collapses every node with the table's controls disabled, then shows the result.
void SetAllExpanded(TCustomMemTableEh* t, TMemoryTreeListEh* tree, bool expand) {
    t->DisableControls();
    try {
        if (expand)
            tree->Expand(nullptr, true);
        else
            tree->Collapse(nullptr, true);
        tree->BuildVisibleItems();
        if (t->Active()) t->Resync({});
    } catch (...) {
        t->EnableControls();
        throw;
    }
    t->EnableControls();
}
} // namespace

void TMemTableTreeListEh::FullCollapse() {
    SetAllExpanded(FMemTable, Tree(), false);
    // Only collapsing calls the table's AfterScroll handler, and only while the table is active.
    if (FMemTable->Active() && FMemTable->AfterScroll) FMemTable->AfterScroll(FMemTable);
}

void TMemTableTreeListEh::FullExpand() {
    SetAllExpanded(FMemTable, Tree(), true);
}

// ---------------------------------------------------------------------------------------------
// TMemTableDataFieldValueListEh

TMemTableDataFieldValueListEh::TMemTableDataFieldValueListEh(TDataSet* ADataSet)
    : FValues(std::make_unique<TStringList>()), FNotificator(std::make_unique<TRecordsListNotificatorEh>()),
      FFilterExpr(std::make_unique<TDataSetExprParserEh>(ADataSet, dsptFilterEh)), FDataSet(ADataSet) {
    // Ignoring duplicates takes effect only while the list is sorted, which is the string branch
    // of RefreshValues.
    FValues->SetDuplicates(dupIgnore);
    // Any notification about the records marks the list obsolete; it is rebuilt on the next
    // GetValues.
    FNotificator->OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
        [this](TMemoryRecordEh*, int, TRecordsListNotification) { SetDataObsoleted(); }, this);
}

TMemTableDataFieldValueListEh::~TMemTableDataFieldValueListEh() {
    FFilterExpr.reset();
    // The callback is unhooked before the notificator is freed, so freeing it cannot call into
    // this half-destroyed list.
    FNotificator->OnDataEvent = nullptr;
    TRecordsListNotificatorEh* n = FNotificator.release();
    DestructorCleanup(nullptr, [n] { n->Free(); });
}

TComponent* TMemTableDataFieldValueListEh::DataObject() const {
    return FNotificator->DataObject();
}

void TMemTableDataFieldValueListEh::SetDataObject(TComponent* Value) {
    FNotificator->SetDataObject(Value);
    // A new data object marks the list obsolete without rebuilding it.
    FDataObsoleted = true;
}

TStrings* TMemTableDataFieldValueListEh::GetValues() {
    if (FDataObsoleted) RefreshValues();
    return FValues.get();
}

void TMemTableDataFieldValueListEh::SetFilter(const String& Filter) {
    if (Filter == FFilter) return;
    // A text the parser refuses leaves the list filtered as it was.
    auto expr = std::make_unique<TDataSetExprParserEh>(FDataSet, dsptFilterEh);
    if (!Filter.isEmpty()) expr->ParseExpression(Filter);
    FFilterExpr = std::move(expr);
    FDataObsoleted = true;
    FFilter = Filter;
}

void TMemTableDataFieldValueListEh::SetFieldName(const String& Value) {
    if (Value == FFieldName) return;
    FDataObsoleted = true;
    FFieldName = Value;
    // Unlike SetFilter and SetDataObject, changing the field rebuilds at once.
    RefreshValues();
}

// Every early return leaves FDataObsoleted set, so the next GetValues tries again.
void TMemTableDataFieldValueListEh::RefreshValues() {
    FValues->Clear();
    TComponent* obj = DataObject();
    if (!obj) return;
    if (auto* md = dynamic_cast<TMemTableDataEh*>(obj)) {
        const int fi = md->DataStruct()->FieldIndex(FFieldName);
        if (fi < 0) return;
        const TFieldType t = md->DataStruct()->DataFields(fi)->DataType();
        static const TFieldTypes supported{
            ftUnknown,  ftString,       ftSmallint,    ftInteger,   ftWord,       ftBoolean,  ftFloat,
            ftCurrency, ftBCD,          ftDate,        ftTime,      ftDateTime,   ftBytes,    ftVarBytes,
            ftAutoInc,  ftMemo,         ftFmtMemo,     ftFixedChar, ftWideString, ftLargeint, ftADT,
            ftOraClob,  ftInterface,    ftIDispatch,   ftGuid,      ftTimeStamp,  ftFMTBcd,   ftFixedWideChar,
            ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord,  ftShortint,   ftByte,     ftExtended};
        // A field type outside this set leaves the list empty.
        if (!supported.Contains(t)) return;
        TRecordsListEh* list = md->RecordsList();
        const bool filtered = FFilterExpr && FFilterExpr->HasData();
        // Strings go into a sorted list that ignores duplicates, case-sensitive unless the data
        // set filters case-insensitively.
        if (t == ftString || t == ftWideString) {
            FValues->SetCaseSensitive(!FDataSet->FilterOptions().Contains(foCaseInsensitive));
            FValues->SetSorted(true);
            for (int i = 0; i < list->Count(); ++i) {
                TMemoryRecordEh* r = list->Rec(i);
                if (filtered && !FFilterExpr->IsCurRecordInFilter(r)) continue;
                FValues->Add(VarToStr(r->GetDataValue(fi, dvvValueEh)));
            }
        } else {
            // Other types follow a temporary index on the field and skip a text equal to the
            // previous one, so keys 1, 1, 2 give "1" and "2".
            FValues->SetSorted(false);
            std::unique_ptr<TMTIndexEh> idx(TMTIndexEh::CreateApart(list));
            idx->SetFields(FFieldName);
            idx->SetActive(true);
            bool first = true;
            String last;
            for (int i = 0; i < idx->Count(); ++i) {
                TMemoryRecordEh* r = list->Rec(idx->GetItems(i)->RecIndex);
                if (filtered && !FFilterExpr->IsCurRecordInFilter(r)) continue;
                const String s = VarToStr(idx->GetKeyValue(i));
                if (first || s != last) FValues->Add(s);
                first = false;
                last = s;
            }
        }
        FDataObsoleted = false;
    } else if (auto* view = dynamic_cast<TRecordsViewEh*>(obj)) {
        TMemTableDataEh* md = view->MemTableData();
        const int fi = md ? md->DataStruct()->FieldIndex(FFieldName) : -1;
        if (fi < 0) return;
        std::vector<String> texts;
        for (int i = 0; i < view->Count(); ++i)
            texts.push_back(VarToStr(view->Rec(i)->GetDataValue(fi, dvvValueEh)));
        std::sort(texts.begin(), texts.end(),
                  [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
        String last;
        for (const String& s : texts)
            if (s != last) {
                FValues->Add(s);
                last = s;
            }
        FDataObsoleted = false;
    }
}

// ---------------------------------------------------------------------------------------------
// TRefObjectField

TRefObjectField::TRefObjectField(TComponent* AOwner) : TField(AOwner) {
    // Unknown type matches the class GetFieldClass returns for ftUnknown.
    SetDataType(ftUnknown);
}

// Raises when the field does not belong to a memory table; a null value gives nullptr.
TObject* TRefObjectField::Value() {
    auto* mt = dynamic_cast<TCustomMemTableEh*>(DataSet());
    if (!mt) DatabaseErrorFmt(DBConsts::SDataSetMissing, {DisplayName()});
    TObject* o = nullptr;
    mt->GetFieldDataAsObject(this, o);
    return o;
}

void TRefObjectField::SetValue(TObject* Value) {
    auto* mt = dynamic_cast<TCustomMemTableEh*>(DataSet());
    if (!mt) DatabaseErrorFmt(DBConsts::SDataSetMissing, {DisplayName()});
    mt->SetFieldDataAsObject(this, Value);
}

// The reference travels as a pointer-sized object variant (never squeezed into 32 bits).
Variant TRefObjectField::GetAsVariant() {
    TObject* o = Value();
    return o ? Variant(o) : Null();
}

// Null and Empty both clear the reference.
void TRefObjectField::SetVarValue(const Variant& V) {
    SetValue(VarIsNull(V) || VarIsEmpty(V) ? nullptr : V.AsObject());
}

// ---------------------------------------------------------------------------------------------
// TSortedVarlistEh

bool TSortedVarlistEh::FindKeyValueIndex(const Variant& Value, int& Index) const {
    // A binary search for the leftmost slot: an equal element sets found and keeps searching left.
    // In [1,3,3,5], 3 gives Index 1 and true; 4 gives Index 3 and false. Incomparable values
    // raise.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TVariantRelationship r = VariantsRelation(FItems[size_t(mid)]->Value, Value);
        if (r == vrNotEqual)
            throw Exception(QStringLiteral("TSortedVarlistEh.FindKeyValueIndex: values is not comparable."));
        if (r == vrLessThan) {
            lo = mid + 1;
        } else {
            if (r == vrEqual) found = true;
            hi = mid - 1;
        }
    }
    Index = lo;
    return found;
}

bool TSortedVarlistEh::ValueExists(const Variant& Value) const {
    int i;
    return FindKeyValueIndex(Value, i);
}

int TSortedVarlistEh::Add(TSortedVarItemEh* AObject) {
    // Owned before the search, so an item is freed if the search raises; it is inserted before any
    // equal values.
    std::unique_ptr<TSortedVarItemEh> owned(AObject);
    int i = 0;
    FindKeyValueIndex(AObject->Value, i);
    FItems.insert(FItems.begin() + i, std::move(owned));
    return i;
}

// ---------------------------------------------------------------------------------------------
// Extra filters

TMemTableFilterItemEh::TMemTableFilterItemEh(TCollection* Collection) : TCollectionItem(Collection) {
    auto* filters = dynamic_cast<TMemTableFiltersEh*>(Collection);
    FFilterExpr =
        std::make_unique<TDataSetExprParserEh>(filters ? filters->MemTable() : nullptr, dsptFilterEh);
}

TMemTableFilterItemEh::~TMemTableFilterItemEh() {
    // Leaves the keeper's handed-out and parked lists before the collection is told of the change.
    if (FHandedOutBy) FHandedOutBy->TakeBack(this);
    TestChanged();
}

void TMemTableFilterItemEh::Free() {
    TMemTableFiltersEh* keeper = FHandedOutBy;
    // An item not handed out, or one whose keeper is being destroyed, is freed normally.
    if (!keeper || keeper->FTearingDown) {
        TCollectionItem::Free();
        return;
    }
    // Leaving the collection refilters its table, which may raise: the item then stays in it.
    SetCollection(nullptr);
    FActive = false;
    // A parked item stays alive until OwnItem meets it or its keeper is destroyed.
    if (std::find(keeper->FParked.begin(), keeper->FParked.end(), this) == keeper->FParked.end())
        keeper->FParked.push_back(this);
}

void TMemTableFilterItemEh::TestChanged() {
    if (TMemTableFiltersEh* fs = MemTableFilters()) {
        // Forces TakeTestItems to rebuild, and makes Update treat the items as changed.
        fs->FTestItemsTaken = false;
        fs->FItemsChanged = true;
    }
}

TMemTableFiltersEh* TMemTableFilterItemEh::MemTableFilters() const {
    return dynamic_cast<TMemTableFiltersEh*>(Collection());
}

void TMemTableFilterItemEh::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value) MakeFilterExpr(true, FFilter); // a refused text leaves the item off
    FActive = Value;
    TestChanged();
    Changed(false);
}

void TMemTableFilterItemEh::SetFilter(const String& Value) {
    if (Value == FFilter) return;
    MakeFilterExpr(FActive, Value); // a refused text leaves the item as it was
    FFilter = Value;
    TestChanged();
    if (FActive) Changed(false);
}

void TMemTableFilterItemEh::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    if (Value == FOnFilterRecord) return;
    FOnFilterRecord = Value;
    TestChanged();
    if (FActive) Changed(false);
}

void TMemTableFilterItemEh::FilterProcChanged() {
    if (FActive) Changed(false);
}

std::unique_ptr<TDataSetExprParserEh> TMemTableFilterItemEh::MakeFilterExpr(bool InForce, const String& Text,
                                                                            const TMemTableFiltersEh* Filters) const {
    // Filters lets an item be parsed against a collection it has not joined yet.
    const TMemTableFiltersEh* fs = Filters ? Filters : MemTableFilters();
    TCustomMemTableEh* t = fs ? fs->MemTable() : nullptr;
    auto expr = std::make_unique<TDataSetExprParserEh>(t, dsptFilterEh);
    // The table opening rebuilds the expressions before it counts as active: its cursor is open.
    if (InForce && !Text.isEmpty() && t && t->IsCursorOpen()) expr->ParseExpression(Text);
    return expr;
}

void TMemTableFilterItemEh::RecreateFilterExpr() {
    FFilterExpr = MakeFilterExpr(FActive, FFilter);
}

bool TMemTableFilterItemEh::IsCurRecordInFilter(TMemoryRecordEh* Rec) {
    TMemTableFiltersEh* fs = MemTableFilters();
    return TestRecord(Rec, fs ? fs->MemTable() : nullptr);
}

bool TMemTableFilterItemEh::TestRecord(TMemoryRecordEh* Rec, TCustomMemTableEh* Table) {
    // Without a parsed expression the verdict starts false. An active item's handler receives it
    // and may overwrite it.
    bool accept = FFilterExpr && FFilterExpr->HasData() ? FFilterExpr->IsCurRecordInFilter(Rec) : false;
    if (FActive && FOnFilterRecord) FOnFilterRecord(Table, accept);
    return accept;
}

void TMemTableFilterItemEh::SetCollection(TCollection* Value) {
    if (auto* fs = dynamic_cast<TMemTableFiltersEh*>(Value); fs && fs != Collection())
        MakeFilterExpr(FActive, FFilter, fs); // refused there: the item stays where it was
    TCollectionItem::SetCollection(Value);
}

void TMemTableFilterItemEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TMemTableFilterItemEh*>(Source)) {
        MakeFilterExpr(s->FActive, s->FFilter); // a refused text leaves the item as it was
        FFilter = s->FFilter;
        FOnFilterRecord = s->FOnFilterRecord;
        FActive = s->FActive;
        TestChanged();
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

TMemTableFiltersEh::TMemTableFiltersEh(TCustomMemTableEh* AMemTable)
    : TCollection(CollectionItemClassOf<TMemTableFilterItemEh>()), FMemTable(AMemTable) {}

// An item of another class (a plain collection item added by hand) is no filter item.
TMemTableFilterItemEh* TMemTableFiltersEh::F(int Index) const {
    return dynamic_cast<TMemTableFilterItemEh*>(TCollection::Items(Index));
}

// Forgetting the table first makes Update return early while Clear removes items.
TMemTableFiltersEh::~TMemTableFiltersEh() {
    FMemTable = nullptr;
    FActiveFilterItems.clear();
    FTearingDown = true;
    // With the table forgotten nothing is refiltered; the items' handlers may still raise.
    DestructorCleanup(this, [this] { Clear(); });
    // Each delete runs the item's destructor, whose TakeBack erases it from FParked, so the loop
    // ends.
    while (!FParked.empty())
        delete FParked.back();
    // Items handed out and moved to another collection are freed there as any other.
    for (TMemTableFilterItemEh* it : FHandedOut)
        it->FHandedOutBy = nullptr;
    FHandedOut.clear();
}

void TMemTableFiltersEh::HandOut(TMemTableFilterItemEh* Item) {
    Item->FHandedOutBy = this;
    FHandedOut.push_back(Item);
}

void TMemTableFiltersEh::TakeBack(TMemTableFilterItemEh* Item) noexcept {
    Item->FHandedOutBy = nullptr;
    // Called from destructors, so it must not raise.
    std::erase(FHandedOut, Item);
    std::erase(FParked, Item);
}

// Compared by address before anything reads the item: a handle may name an item freed since.
TMemTableFilterItemEh* TMemTableFiltersEh::OwnItem(TObject* Item) {
    if (!Item) return nullptr;
    // An item still in the collection is returned. A parked one is deleted and gives nullptr, as
    // does any other address.
    for (int i = 0; i < Count(); ++i)
        if (TCollection::Items(i) == Item) return dynamic_cast<TMemTableFilterItemEh*>(Item);
    for (TMemTableFilterItemEh* kept : FParked)
        if (kept == Item) {
            delete kept;
            break;
        }
    return nullptr;
}

TPersistent* TMemTableFiltersEh::GetOwner() {
    return FMemTable;
}

void TMemTableFiltersEh::Assign(TPersistent* Source) {
    // Each source item is parsed against this collection before anything is copied.
    if (auto* src = dynamic_cast<TCollection*>(Source); src && src != this)
        for (int i = 0; i < src->Count(); ++i)
            if (auto* it = dynamic_cast<TMemTableFilterItemEh*>(src->Items(i)))
                it->MakeFilterExpr(it->FActive, it->FFilter, this); // refused: nothing changed yet
    TCollection::Assign(Source);
}

int TMemTableFiltersEh::IndexOfFilter(TMemTableFilterItemEh* FilterItem) const {
    for (int i = 0; i < Count(); ++i)
        if (TCollection::Items(i) == FilterItem) return i;
    return -1;
}

bool TMemTableFiltersEh::HasTextActiveFilter() const {
    for (int i = 0; i < Count(); ++i)
        if (F(i) && F(i)->Active() && !F(i)->Filter().isEmpty()) return true;
    return false;
}

// Caches the filtering items in collection order. Notify, Update and TestChanged clear
// FTestItemsTaken to force a rebuild.
void TMemTableFiltersEh::TakeTestItems() const {
    if (FTestItemsTaken) return;
    FTestItems.clear();
    FTestItemsHaveEvent = false;
    for (int i = 0; i < Count(); ++i) {
        TMemTableFilterItemEh* it = F(i);
        if (!it || !it->Filtered()) continue;
        FTestItems.push_back(it);
        // An item that filters has an event exactly when it is active with one.
        if (it->OnFilterRecord()) FTestItemsHaveEvent = true;
    }
    FTestItemsTaken = true;
}

bool TMemTableFiltersEh::HasEventActiveFilter() const {
    TakeTestItems();
    return FTestItemsHaveEvent;
}

bool TMemTableFiltersEh::NamesFieldsOutside(const TMTDataStructEh* Struct) const {
    TakeTestItems();
    for (TMemTableFilterItemEh* it : FTestItems)
        if (it->FFilterExpr && it->FFilterExpr->NamesFieldsOutside(Struct)) return true;
    return false;
}

// Every filtering item must accept the record.
bool TMemTableFiltersEh::IsCurRecordInFilter(TMemoryRecordEh* Rec) {
    TakeTestItems();
    // An item's handler may put records in or take them out, Rec included: no later item reads it.
    TRecordsListEh* recs = FMemTable && FMemTable->MemTableData() ? FMemTable->MemTableData()->RecordsList() : nullptr;
    const uint64_t stamp = recs ? recs->RowsChangeCount() : 0;
    for (size_t i = 0; i < FTestItems.size(); ++i) {
        TMemTableFilterItemEh* it = FTestItems[i];
        if (!it->TestRecord(Rec, FMemTable)) return false;
        // A change in the record list's row count since the test began rejects the record.
        if (recs && recs->RowsChangeCount() != stamp) return false;
        if (!FTestItemsTaken) {
            // A test changed the items: the rest are tested as the collection holds them now.
            for (int j = IndexOfFilter(it) + 1; j < Count(); ++j) {
                TMemTableFilterItemEh* x = F(j);
                if (x && x->Filtered() && !x->TestRecord(Rec, FMemTable)) return false;
                if (recs && recs->RowsChangeCount() != stamp) return false;
            }
            return true;
        }
    }
    return true;
}

void TMemTableFiltersEh::RecreateFilterExpr() {
    for (int i = 0; i < Count(); ++i)
        if (F(i)) F(i)->RecreateFilterExpr();
}

void TMemTableFiltersEh::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    FTestItemsTaken = false;
    TCollection::Notify(Item, Action);
}

TMemTableFilterItemEh* TMemTableFiltersEh::GetActiveFilterItem(int Index) const {
    // at() raises for an index outside the list; an item no longer present gives nullptr.
    const uint64_t serial = FActiveFilterItems.at(size_t(Index));
    for (int i = 0; i < Count(); ++i)
        if (TMemTableFilterItemEh* it = F(i); it && it->Serial() == serial) return it;
    return nullptr;
}

void TMemTableFiltersEh::Update(TCollectionItem* Item) {
    FTestItemsTaken = false;
    TCollection::Update(Item);
    if (!FMemTable) return;
    std::vector<uint64_t> now;
    // Serials of the items that filter now; an unchanged list and no pending change or item means
    // nothing is rebuilt.
    for (int i = 0; i < Count(); ++i)
        if (F(i) && F(i)->Filtered()) now.push_back(F(i)->Serial());
    const bool changed = Item != nullptr || FItemsChanged || now != FActiveFilterItems;
    if (!changed) return;
    // Every expression is made before any is replaced: a text the parser refuses leaves every
    // item and the filters in force as they were.
    std::vector<std::unique_ptr<TDataSetExprParserEh>> made(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        if (TMemTableFilterItemEh* it = F(i)) made[size_t(i)] = it->MakeFilterExpr(it->FActive, it->FFilter);
    for (int i = 0; i < Count(); ++i)
        if (TMemTableFilterItemEh* it = F(i)) it->FFilterExpr = std::move(made[size_t(i)]);
    FActiveFilterItems = std::move(now);
    FItemsChanged = false;
    // A table being destroyed or inactive keeps the new expressions without refreshing its details
    // or resyncing.
    if (FMemTable->Active() && !FMemTable->ComponentState().Contains(csDestroying)) {
        FMemTable->UpdateDetailRecList();
        FMemTable->Resync({});
    }
}
