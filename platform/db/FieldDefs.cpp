// Field definitions (TFieldDef, TFieldDefs, TFieldDefList) and index definitions.

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

using namespace DBConsts;

// ---------------------------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TCollection* Collection) : TCollectionItem(Collection) {
    // FFieldNo is one-based, so the first item added to a collection (Index 0) gets field number
    // 1. An item made without a collection leaves FFieldNo as initialized.
    if (Collection) FFieldNo = Index() + 1;
}

TFieldDef::~TFieldDef() = default;

// Returns null when the item has no collection, or when its collection is not a TFieldDefs.
TFieldDefs* TFieldDef::FieldDefs() const {
    return dynamic_cast<TFieldDefs*>(Collection());
}

// Only child definitions have a parent. The collection made by ChildDefs is owned by a TFieldDef,
// and the TFieldDefs constructor records that owner as ParentDef. Top-level definitions get null
// here.
TFieldDef* TFieldDef::ParentDef() const {
    TFieldDefs* defs = FieldDefs();
    return defs ? defs->ParentDef() : nullptr;
}

void TFieldDef::SetName(const String& Value) {
    // Setting the same name is a no-op and sends no notification.
    if (Value == FName) return;
    TFieldDefs* defs = FieldDefs();
    // The duplicate check is case-insensitive, and empty names are never checked. A rename that
    // only changes case (e.g. "id" to "ID") compares equal under AnsiCompareText, so it skips the
    // lookup that would otherwise find the item itself.
    if (!Value.isEmpty() && AnsiCompareText(Value, FName) != 0 && defs && defs->IndexOf(Value) >= 0)
        DatabaseErrorFmt(SDBDuplicateName, {Value, defs->ClassName()}, defs->DataSet());
    FName = Value;
    // Changed reaches the owning collection's per-item Update below. That marks the definitions
    // and the data set's flattened list stale.
    Changed(false);
}

void TFieldDef::SetDataType(TFieldType Value) {
    // Unlike SetName, this setter and the ones below store and notify even when the value is
    // unchanged. Every call therefore marks the definitions stale.
    FDataType = Value;
    Changed(false);
}

void TFieldDef::SetSize(int Value) {
    FSize = Value;
    Changed(false);
}

void TFieldDef::SetPrecision(int Value) {
    FPrecision = Value;
    Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
    FAttributes = Value;
    Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
    // Only the faRequired bit is touched; the other attributes are kept as they are.
    if (Value)
        FAttributes.Include(faRequired);
    else
        FAttributes.Exclude(faRequired);
    Changed(false);
}

void TFieldDef::SetInternalCalcField(bool Value) {
    FInternalCalcField = Value;
    Changed(false);
}

TFieldDefs* TFieldDef::ChildDefs() {
    // The child collection is created lazily and owned by this definition. Passing this as owner
    // makes the new TFieldDefs take this definition as its ParentDef and inherit the data set.
    // Calling ChildDefs just to look creates an empty collection, which is why HasChildDefs and
    // TFieldDefList::Add test FChildDefs first.
    if (!FChildDefs) FChildDefs = std::make_unique<TFieldDefs>(this);
    return FChildDefs.get();
}

bool TFieldDef::HasChildDefs() const {
    return FChildDefs && FChildDefs->Count() > 0;
}

TFieldClass TFieldDef::FieldClass() const {
    TFieldDefs* defs = FieldDefs();
    TDataSet* ds = defs ? defs->DataSet() : nullptr;
    // A data set may choose the class per type. Without a data set, the static table in
    // DefaultFieldClass decides, and types it lacks give null.
    return ds ? ds->GetFieldClass(FDataType) : DefaultFieldClass(FDataType);
}

TField* TFieldDef::CreateField(TComponent* Owner, TField*, const String& FieldName, bool) {
    TFieldDefs* defs = FieldDefs();
    TDataSet* ds = defs ? defs->DataSet() : nullptr;
    TFieldClass cls = FieldClass();
    // A null class (for example ftADT or ftCursor, which DefaultFieldClass does not map) raises an
    // unknown-field-type error naming this definition.
    if (!cls) DatabaseErrorFmt(SUnknownFieldType, {FName}, ds);
    TField* f = cls->Create(Owner);
    try {
        // Text and byte fields keep their default size when the definition gives none.
        const bool sized = FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString ||
                           FDataType == ftFixedWideChar || FDataType == ftBytes || FDataType == ftVarBytes;
        // Sized text and byte types keep the field's own default when FSize is 0. For example,
        // ftString with size 0 leaves TStringField's 20, while ftInteger with size 0 still gets
        // SetSize(0).
        if (FSize != 0 || !sized) {
            // Blob and GUID fields also skip a zero size. TGuidField::CheckTypeSize accepts only
            // 38, so passing 0 would fail.
            if (!(FSize == 0 && (dynamic_cast<TBlobField*>(f) || dynamic_cast<TGuidField*>(f))))
                f->SetSize(FSize);
        }
        // An empty FieldName argument falls back to the definition's own name.
        f->SetFieldName(FieldName.isEmpty() ? FName : FieldName);
        f->SetRequired(FAttributes.Contains(faRequired));
        f->SetReadOnly(FAttributes.Contains(faReadonly));
        f->SetFieldType(FDataType);
        // Precision is copied only when positive. TCurrencyField and TSingleField derive from
        // TFloatField, so they are caught by the third cast.
        if (FPrecision > 0) {
            if (auto* bcd = dynamic_cast<TBCDField*>(f)) bcd->SetPrecision(FPrecision);
            if (auto* fmt = dynamic_cast<TFMTBCDField*>(f)) fmt->SetPrecision(FPrecision);
            if (auto* fl = dynamic_cast<TFloatField*>(f)) fl->SetPrecision(FPrecision);
        }
        if (FInternalCalcField) f->SetFieldKind(fkInternalCalc);
        // The field is attached to the data set only after every property is set; ds is null when
        // the definitions have none.
        f->SetDataSet(ds);
    } catch (...) {
        // On any exception the half-built field is freed and the exception rethrown. The caller
        // gets either a complete field or nothing.
        f->Free();
        throw;
    }
    return f;
}

void TFieldDef::Assign(TPersistent* Source) {
    // A source that is not a TFieldDef goes to the base class Assign unchanged.
    auto* s = dynamic_cast<TFieldDef*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Members are copied directly, bypassing the setters. There is no duplicate-name check, and
    // only one Changed is sent at the end. FFieldNo is not copied.
    FName = s->FName;
    FDataType = s->FDataType;
    FSize = s->FSize;
    FPrecision = s->FPrecision;
    FAttributes = s->FAttributes;
    FInternalCalcField = s->FInternalCalcField;
    // Children are copied deeply through the collection's Assign. When the source has none,
    // existing children are cleared but their collection object is kept.
    if (s->HasChildDefs())
        ChildDefs()->Assign(s->FChildDefs.get());
    else if (FChildDefs)
        FChildDefs->Clear();
    Changed(false);
}

// ---------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::TFieldDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, CollectionItemClassOf<TFieldDef>()) {
    // The owner is either a data set (top-level definitions) or a field definition (children).
    // Children take the data set from their parent's collection, so nested definitions at any
    // depth report to the same data set. Any other owner leaves both pointers as initialized.
    if (auto* ds = dynamic_cast<TDataSet*>(AOwner)) {
        FDataSet = ds;
    } else if (auto* def = dynamic_cast<TFieldDef*>(AOwner)) {
        FParentDef = def;
        if (TFieldDefs* parent = def->FieldDefs()) FDataSet = parent->DataSet();
    }
}

TFieldDef* TFieldDefs::AddFieldDef() {
    // The collection was built with the TFieldDef item class, so the item TCollection::Add creates
    // can be cast down.
    return static_cast<TFieldDef*>(TCollection::Add());
}

TFieldDef* TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
    // An empty name is rejected before anything is added to the collection.
    if (Name.isEmpty()) DatabaseError(SFieldNameMissing, FDataSet);
    // The new item and its four setter calls run inside one update bracket. Every exit path,
    // normal or exceptional, reaches EndUpdate exactly once.
    BeginUpdate();
    TFieldDef* d = nullptr;
    try {
        d = AddFieldDef();
        try {
            // If SetName raises (a duplicate name), the freshly added item is freed so no unnamed
            // definition stays in the collection.
            d->SetName(Name);
        } catch (...) {
            d->Free();
            throw;
        }
        d->SetDataType(DataType);
        d->SetSize(Size);
        d->SetRequired(Required);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return d;
}

int TFieldDefs::IndexOf(const String& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(Items(i)->Name(), Name) == 0) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const String& Name) const {
    const int i = IndexOf(Name);
    // Find raises a field-not-found error instead of returning null, unlike TFieldDefList::Find.
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {Name}, FDataSet);
    return Items(i);
}

void TFieldDefs::SetUpdated(bool Value) {
    FUpdated = Value;
    // Clearing the flag also marks the data set's flattened list stale; setting it true touches
    // only this collection.
    if (!Value && FDataSet) FDataSet->FieldDefList()->SetUpdated(false);
}

void TFieldDefs::Update() {
    // This does nothing when already current or when there is no data set to ask.
    if (FUpdated || !FDataSet) return;
    // While InitFieldDefs refills the collection, FInternalUpdate is nonzero. The item
    // notifications it causes then do not clear FUpdated, and the counter is restored on both the
    // normal and the exceptional path.
    ++FInternalUpdate;
    BeginUpdate();
    try {
        FDataSet->InitFieldDefs();
    } catch (...) {
        EndUpdate();
        --FInternalUpdate;
        throw;
    }
    EndUpdate();
    --FInternalUpdate;
    FUpdated = true;
}

void TFieldDefs::Update(TCollectionItem* Item) {
    TOwnedCollection::Update(Item);
    // A change from outside an internal refill marks the collection stale, so the next Update()
    // calls InitFieldDefs again.
    if (FInternalUpdate == 0) FUpdated = false;
    if (FDataSet) {
        FDataSet->FieldDefList()->SetUpdated(false);
        // The data set hears of definition changes except while it is being loaded from a stream.
        if (!FDataSet->ComponentState().Contains(csLoading)) FDataSet->DefChanged(this);
    }
    if (FParentDef) {
        // A change to child definitions is passed up as a null-item update of the parent's
        // collection. A change at any depth therefore reaches the top-level collection and its
        // data set.
        if (TFieldDefs* parent = FParentDef->FieldDefs()) parent->Update(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// TFieldDefList

void TFieldDefList::Add(TFieldDefs* Defs, const String& Prefix) {
    // The tree is flattened depth-first, and children follow their parent directly with dotted
    // names. For example, a definition "Addr" with children "City" and "Zip" gives "Addr",
    // "Addr.City", "Addr.Zip".
    for (int i = 0; i < Defs->Count(); ++i) {
        TFieldDef* d = Defs->Items(i);
        const String name = Prefix.isEmpty() ? d->Name() : Prefix + "." + d->Name();
        FList.emplace_back(name, d);
        if (d->HasChildDefs()) Add(d->ChildDefs(), name);
    }
}

void TFieldDefList::Update() {
    // The whole list is rebuilt only when stale. TFieldDefs::SetUpdated(false) and
    // TFieldDefs::Update(Item) clear the flag.
    if (FUpdated) return;
    FList.clear();
    Add(FDataSet->FieldDefs(), String());
    FUpdated = true;
}

int TFieldDefList::Count() {
    // Each accessor calls Update first, so reads always see the current definitions.
    Update();
    return int(FList.size());
}

TFieldDef* TFieldDefList::FieldDefs(int Index) {
    Update();
    // An out-of-range index raises a field-index error instead of reading past the list.
    if (Index < 0 || Index >= int(FList.size())) DatabaseError(SFieldIndexError, FDataSet);
    return FList[size_t(Index)].second;
}

const String& TFieldDefList::Strings(int Index) {
    Update();
    if (Index < 0 || Index >= int(FList.size())) DatabaseError(SFieldIndexError, FDataSet);
    return FList[size_t(Index)].first;
}

int TFieldDefList::IndexOf(const String& Name) {
    Update();
    for (size_t i = 0; i < FList.size(); ++i)
        if (AnsiCompareText(FList[i].first, Name) == 0) return int(i);
    return -1;
}

TFieldDef* TFieldDefList::Find(const String& Name) {
    const int i = IndexOf(Name);
    // A miss gives null here; FieldByName is the raising form.
    return i < 0 ? nullptr : FList[size_t(i)].second;
}

TFieldDef* TFieldDefList::FieldByName(const String& Name) {
    TFieldDef* d = Find(Name);
    if (!d) DatabaseErrorFmt(SFieldNotFound, {Name}, FDataSet);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Index definitions

TIndexDef::TIndexDef(TCollection* Collection) : TCollectionItem(Collection) {}

void TIndexDef::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TIndexDef*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // All members are copied directly, with a single Changed at the end.
    FName = s->FName;
    FFields = s->FFields;
    FCaseInsFields = s->FCaseInsFields;
    FDescFields = s->FDescFields;
    FExpression = s->FExpression;
    FSource = s->FSource;
    FOptions = s->FOptions;
    FGroupingLevel = s->FGroupingLevel;
    Changed(false);
}

TIndexDefs::TIndexDefs(TDataSet* ADataSet)
    : TOwnedCollection(ADataSet, CollectionItemClassOf<TIndexDef>()), FDataSet(ADataSet) {}

TIndexDef* TIndexDefs::AddIndexDef() {
    return static_cast<TIndexDef*>(TCollection::Add());
}

TIndexDef* TIndexDefs::Add(const String& Name, const String& Fields, TIndexOptions Options) {
    // Duplicate names are rejected case-insensitively. Empty names are not checked, so several
    // unnamed indexes can coexist.
    if (!Name.isEmpty() && IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {Name}, FDataSet);
    TIndexDef* d = AddIndexDef();
    d->SetName(Name);
    d->SetFields(Fields);
    d->SetOptions(Options);
    return d;
}

int TIndexDefs::IndexOf(const String& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(Items(i)->Name(), Name) == 0) return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const String& Name) const {
    const int i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(SIndexNotFound, {Name}, FDataSet);
    return Items(i);
}

TIndexDef* TIndexDefs::GetIndexForFields(const String& Fields, bool CaseInsensitive) const {
    const int l = Fields.size();
    // The search makes two passes. The first pass (exact 1) wants the whole field list to match
    // case-insensitively. The second pass (exact 0) accepts an index whose list starts with Fields
    // and continues at a ';'. Example: for Fields "A;B" the index "A;B;C" matches in the second
    // pass, since left(3) is "A;B" and f[3] is ';'. The index "A;BC" does not, because f[3] is
    // 'C'.
    for (int exact = 1; exact >= 0; --exact)
        for (int i = 0; i < Count(); ++i) {
            TIndexDef* d = Items(i);
            // Descending and expression indexes are never chosen. When CaseInsensitive is asked,
            // only indexes with ixCaseInsensitive qualify.
            if (d->Options().Contains(ixDescending) || d->Options().Contains(ixExpression)) continue;
            if (CaseInsensitive && !d->Options().Contains(ixCaseInsensitive)) continue;
            const String& f = d->Fields();
            if (exact) {
                if (AnsiCompareText(Fields, f) == 0) return d;
            } else if (AnsiCompareText(Fields, f.left(l)) == 0 && (f.size() == l || f[l] == u';')) {
                return d;
            }
        }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const String& Fields) const {
    // This is the case-sensitive-allowed search, raising a no-index error when neither pass finds
    // one.
    TIndexDef* d = GetIndexForFields(Fields, false);
    if (!d) DatabaseErrorFmt(SNoIndexForFields, {Fields}, FDataSet);
    return d;
}

void TIndexDefs::Update() {
    if (FUpdated) return;
    // The data set is asked to refresh once; after that FUpdated suppresses further calls, and it
    // is set even when there is no data set.
    if (FDataSet) FDataSet->UpdateIndexDefs();
    FUpdated = true;
}

std::unique_ptr<TIndexDefs> GetIndexDefs(TIndexDefs* IndexDefs, TIndexOptions IndexTypes) {
    // The caller owns the returned collection. It shares the source's data set, and the source is
    // refreshed before reading.
    auto result = std::make_unique<TIndexDefs>(IndexDefs->DataSet());
    IndexDefs->Update();
    for (int i = 0; i < IndexDefs->Count(); ++i) {
        TIndexDef* d = IndexDefs->Items(i);
        // An empty IndexTypes keeps every index. Otherwise an index is kept when its options share
        // at least one member with IndexTypes. For example, {ixPrimary, ixUnique} keeps an index
        // with {ixUnique, ixDescending}.
        if (IndexTypes.Empty() || !(d->Options() * IndexTypes).Empty()) result->AddIndexDef()->Assign(d);
    }
    return result;
}
