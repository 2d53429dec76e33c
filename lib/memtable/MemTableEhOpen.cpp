// The memory table's structure, construction, opening and closing, field definitions, indexes
// and the component streaming of its store.

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"

namespace {
// Accepts three contiguous ranges of the field-type enumeration and rejects every type that falls
// between them, so the test depends on the order of that enumeration. PrepareFieldDefs raises on a
// rejected type; RemoveUnsupportedDefs drops it.
bool FieldTypeSupported(TFieldType t) {
    return (t >= ftUnknown && t <= ftTypedBinary) || (t >= ftFixedChar && t <= ftADT) ||
           (t >= ftOraBlob && t <= ftExtended);
}

// Removes, last first and through child definitions, the definitions of unsupported types.
void RemoveUnsupportedDefs(TFieldDefs* Defs) {
    // The walk goes from the last index down, so if freeing a definition takes it out of Defs, the
    // items still to be visited keep their indexes.
    for (int i = Defs->Count() - 1; i >= 0; --i) {
        TFieldDef* d = Defs->Items(i);
        if (!FieldTypeSupported(d->DataType())) {
            // An unsupported definition is freed together with whatever children it has, so the
            // continue skips the descent into it.
            d->Free();
            continue;
        }
        // A supported definition is kept, and only its child definitions are filtered, recursively
        // and at any depth.
        if (d->HasChildDefs()) RemoveUnsupportedDefs(d->ChildDefs());
    }
}
} // namespace

TCustomMemTableEh::TCustomMemTableEh(TComponent* AOwner) : TDataSet(AOwner) {
    FInternMemTableData = new TMemTableDataEh(this);
    // ReadState's ancestor-not-found handler matches this same name, case-insensitively, so that
    // streamed data for an ancestor's store is read into this object.
    FInternMemTableData->SetName(QStringLiteral("MemTableData"));
    FRecordsView = std::make_unique<TRecordsViewEh>(this);
    TRecordsViewEh* v = FRecordsView.get();
    // Each view callback captures this table and routes into one of its methods. The view
    // therefore asks the table for filtering, sorting, parsing, tree comparison, fetching and
    // calculation, and keeps no logic of its own for these.
    v->OnFilterRecord = [this](TMemoryRecordEh* Rec, TMemRecViewEh* Node) {
        return RecordsViewFilterRecord(Rec, Node);
    };
    v->OnFilterWanted = [this] { return RecordsViewFilterWanted(); };
    v->OnSharedFilterTest = [this] { return RecordsViewSharedFilterTest(); };
    v->OnParseOrderByStr = [this](const String& Text) -> TOrderByList* {
        return RecordsViewParseOrderByStr(Text);
    };
    // The view orders store fields by its own comparison, the same way (Null first, texts by the
    // collation, the case rule of Options, ties by store position), so that it can sort on
    // prefetched keys. A sort order naming a calculated or lookup field is parsed here and its
    // keys are read through instant read. CompareRecordsByOrder serves SortByFields and the tree.
    v->OnReadSortKeys = [this](TMemoryRecordEh* Rec, TOrderByList* List, std::vector<Variant>& Keys) {
        ReadSortKeys(Rec, List, Keys);
    };
    v->OnCompareTreeNode = [this](TBaseTreeNodeEh* N1, TBaseTreeNodeEh* N2, TObject* P) {
        return CompareTreeNodeRecords(static_cast<TMemRecViewEh*>(N1), static_cast<TMemRecViewEh*>(N2),
                                      dynamic_cast<TOrderByList*>(P));
    };
    v->OnGetPrefilteredList = [this]() { return GetPrefilteredList(); };
    v->OnViewDataEvent = TRecordsListNotificatorDataEventEh(this, &TCustomMemTableEh::RecordsViewDataEvent);
    v->OnViewRecordMovedEvent =
        TRecordsListRecordMovedEventEh(this, &TCustomMemTableEh::RecordsViewRecordMoved);
    v->OnFetchRecords = TRecordsListFetchRecordsEventEh(this, &TCustomMemTableEh::FetchRecordsFromDriver);
    // The expand and collapse events are wired only when the view exposes a tree list at
    // construction time.
    if (TMemoryTreeListEh* t = v->MemoryTreeList()) {
        t->OnExpandedChanging =
            TTreeNodeNotifyResultEvent(this, &TCustomMemTableEh::TreeListExpandedChanging);
        t->OnExpandedChanged = TTreeNodeNotifyEvent(this, &TCustomMemTableEh::TreeListExpandedChanged);
    }
    // The view gets no apply-updates handler; the structure-changed event goes to
    // RecordsViewStructChanged, which reopens the table.
    v->OnApplyUpdates = nullptr;
    v->OnStructChanged = TRecordsListApplyUpdatesEventEh(this, &TCustomMemTableEh::RecordsViewStructChanged);
    v->OnCalcLookupBuffer = [this](TMemoryRecordEh* Rec, TMemRecViewEh* Node) {
        RecordsViewCalcLookupBuffer(Rec, Node);
    };
    // Rows need their nodes up front only for the values of calculated and lookup fields.
    v->OnRowNodesWanted = [this]() { return HasCalcFields(); };
    // The store is handed over only after every handler above is set, so the view already has them
    // once it holds a store.
    v->SetMemTableData(FInternMemTableData);
    FMasterDataLink = std::make_unique<TMasterDataLinkEh>(this);
    FMasterDataLink->OnMasterChange = TNotifyEvent(this, &TCustomMemTableEh::MasterChanged);
    FParams = std::make_unique<TParams>(this);
    FFilterExpr = std::make_unique<TDataSetExprParserEh>(this, dsptFilterEh);
    FTreeList = std::make_unique<TMemTableTreeListEh>(this);
    FMasterValList = std::make_unique<TSortedVarlistEh>();
    FExtraFilters = std::make_unique<TMemTableFiltersEh>(this);
}

// BeforeDestruction sets FTornDown as its first step, so the teardown runs once, whichever path
// reaches it first.
TCustomMemTableEh::~TCustomMemTableEh() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!FTornDown) DestructorCleanup(this, [this] { BeforeDestruction(); });
}

void TCustomMemTableEh::BeforeDestruction() {
    if (FTornDown) return;
    // FTornDown is set before anything else, so Notification and RecordsViewStructChanged can see
    // the teardown and neither reopen the table nor rebind its store while it goes.
    FTornDown = true;
    Destroying();
    // The table goes anyway: a failed close or unlink is reported and the freeing goes on.
    try {
        // Closing can raise from events. The error is reported through InternalHandleException and
        // the teardown goes on.
        TDataSet::Close();
    } catch (...) {
        InternalHandleException();
    }
    FMasterValList->Clear();
    FInstantBuffers.clear();
    // Records are cleared only when the table works on its own store; the records of a shared
    // store belong to the table that owns it.
    if (!FExternalMemData && FInternMemTableData) ClearRecords();
    if (FExternalMemData) {
        // This call has to come before FExternalMemData is nulled, because
        // DropExternalNotification reads through that pointer.
        DropExternalNotification();
        FExternalMemData = nullptr;
    }
    // Each receiver stops notifying this table before the list is emptied.
    FEventReceivers.ForEach([this](TComponent* r) { r->RemoveFreeNotification(this); });
    FEventReceivers.Clear();
    if (FDataDriver) {
        try {
            SetDataDriver(nullptr);
        } catch (...) {
            InternalHandleException();
        }
    }
    // The view leaves the unique_ptr before Free runs. From then on FRecordsView is null, and
    // MemTableData answers FInternMemTableData.
    if (FRecordsView) FRecordsView.release()->Free();
    FMasterDataLink.reset();
    FExtraFilters.reset();
    FFilterExpr.reset();
    // The base teardown runs last, after the table's own links, filters and parser are gone.
    TDataSet::BeforeDestruction();
}

// Free notification is mutual: a table that shares this table's store in turn keeps hearing of
// this table's end, or it would hold it after it is gone.
void TCustomMemTableEh::DropExternalNotification() {
    // Example: when this table's FExternalMemData is B and B's own FExternalMemData is this table,
    // the notification from B is left in place, because B still has to hear of this table's end.
    if (FExternalMemData->FExternalMemData != this) FExternalMemData->RemoveFreeNotification(this);
}

TMemTableDataEh* TCustomMemTableEh::MemTableData() const {
    // The view's store is the one in use. It differs from FInternMemTableData while another
    // table's store is shared. Before the view exists, or once teardown has released it, the
    // internal store is returned.
    return FRecordsView ? FRecordsView->MemTableData() : FInternMemTableData;
}

// The records are gone also when a listener of the clearing raises: the numbering starts again
// and no row is current all the same.
void TCustomMemTableEh::ClearRecords() {
    TMemTableDataEh* md = MemTableData();
    TryFinally(
        [&] {
            if (md) md->RecordsList()->Clear();
        },
        [&] {
            // The finally part runs on both paths. It restarts the store's counter, and -1 in
            // FRecordPos and FInstantReadCurRowNum means there is no current row and no row being
            // read instantly.
            if (md) md->AutoIncrement()->Reset();
            FRecordPos = -1;
            FInstantReadCurRowNum = -1;
        });
}

TAutoIncrementEh* TCustomMemTableEh::AutoIncrement() const {
    // The counter belongs to whichever store MemTableData answers, so it follows a shared store
    // rather than FInternMemTableData.
    return MemTableData()->AutoIncrement();
}

void TCustomMemTableEh::SetAutoIncrement(TAutoIncrementEh* Value) {
    MemTableData()->SetAutoIncrement(Value);
}

// ---------------------------------------------------------------------------------------------
// Loading and activation

void TCustomMemTableEh::Loaded() {
    // FInLoaded stays set during the base Loaded and the tree activation, and it is cleared on
    // both paths. The tree list becomes active only now, from the value recorded while loading,
    // once every streamed property is in place.
    FInLoaded = true;
    try {
        TDataSet::Loaded();
        FTreeList->SetActive(FTreeList->LoadingActive());
    } catch (...) {
        FInLoaded = false;
        throw;
    }
    FInLoaded = false;
}

void TCustomMemTableEh::OpenCursor(bool InfoQuery) {
    // An information-only open skips building the structure and the indexes, and it leaves FActive
    // unchanged.
    if (!InfoQuery) {
        FClosedForStruct = false;
        TMemTableDataEh* md = MemTableData();
        if (FDataDriver) {
            // When the provider does the master-detail work (on its own, or before the table
            // itself), the reader's parameters are taken from the master first.
            if (MasterSource() &&
                (FMasterDetailSide == mdsOnProviderEh || FMasterDetailSide == mdsOnSelfAfterProviderEh))
                SetReaderParamsFromMaster();
            FDataSetReader = FDataDriver->GetDataReader();
            // Asking for free notification lets Notification null FDataSetReader if the reader is
            // removed while the table uses it.
            if (FDataSetReader) FDataSetReader->FreeNotification(this);
            // The structure is chosen in this order: a persistent structure is kept and only its
            // records are reset; otherwise existing fields define it; with no fields the driver
            // builds it.
            if (FOptions.Contains(mtoPersistentStructEh))
                md->ResetRecords();
            else if (FieldCount() > 0)
                md->DataStruct()->BuildStructFromFields(Fields());
            else
                FDataDriver->BuildDataStruct(md->DataStruct());
        } else if (md->DataStruct()->Count() == 0) {
            // Without a driver, the store must already carry a structure, for example one built by
            // CreateDataSet or streamed in with the component.
            DatabaseError(QStringLiteral("MemTable doesn't have data."), this);
        }
        CreateIndexesFromDefs();
        // FActive is set before the base open, so callbacks that run during that open
        // (RecordsViewFilterWanted, for one) treat the table as active.
        FActive = true;
    }
    TDataSet::OpenCursor(InfoQuery);
    if (!InfoQuery) {
        // The detail list and the resync come after the base open, because they need fields and
        // buffers.
        UpdateDetailRecList();
        Resync({});
    }
}

void TCustomMemTableEh::InternalOpen() {
    SetBookmarkSize(kMemTableBookmarkSize);
    // Clearing Updated makes Update read the definitions again through InternalInitFieldDefs, from
    // the store's current structure, even if they were marked fresh.
    FieldDefs()->SetUpdated(false);
    FieldDefs()->Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    if (FieldCount() == 0) DatabaseError(QStringLiteral("No fields defined. Cannot create dataset."));
    FRecBufSize = -1;
    // Cached buffers still in use are resized to the new field count, so a value slot exists for
    // every field.
    for (auto& b : FRecordCache)
        if (b->InUse) b->SetLength(FieldCount());
    FBufferFieldOrder.clear();
    for (int i = 0; i < FieldCount(); ++i)
        FBufferFieldOrder.push_back(Fields()->Fields(i));
    InternalFirst();
    UpdateDetailMode(false);
    // The filter is compiled here, so the expression exists before the view starts filtering and
    // sorting below.
    CompileFilter();
    FExtraFilters->RecreateFilterExpr();
    FRecordsView->UpdateFields();
    FRecordsView->Aggregates()->Reset();
    // The stored text is applied directly. While the table was inactive, SetSortOrder only kept
    // the text, because ApplySortOrder passes an empty order then.
    FRecordsView->SetSortOrder(FSortOrder);
}

void TCustomMemTableEh::InternalClose() {
    // An ordinary close clears this flag. RecordsViewStructChanged sets it only after its own
    // Close has returned through here.
    FClosedForStruct = false;
    FMasterValList->Clear();
    FActive = false;
    // Parsing an empty string leaves the parser without an expression, so no filtering happens
    // while the table is closed.
    if (FFilterExpr) FFilterExpr->ParseExpression(String());
    FAutoInc = 1;
    if (FRecordsView) {
        FRecordsView->Aggregates()->Reset();
        // Only the view's order is cleared. FSortOrder keeps its text, and the next InternalOpen
        // applies it again.
        FRecordsView->SetSortOrder(String());
    }
    BindFields(false);
    FBufferFieldOrder.clear();
    if (DefaultFields()) DestroyFields();
    FDataSetReader = nullptr;
    FStateInsert = false;
    // The driver is told last, once fields are unbound and the reader reference has been dropped.
    if (FDataDriver) FDataDriver->ConsumerClosed(this);
}

void TCustomMemTableEh::InternalHandleException() {
    TDataSet::InternalHandleException();
}

void TCustomMemTableEh::InternalInitFieldDefs() {
    // The definitions are rebuilt from the store's structure inside a BeginUpdate/EndUpdate pair,
    // and EndUpdate runs on both paths.
    FieldDefs()->BeginUpdate();
    try {
        FieldDefs()->Clear();
        MemTableData()->DataStruct()->BuildFieldDefsFromStruct(FieldDefs());
    } catch (...) {
        FieldDefs()->EndUpdate();
        throw;
    }
    FieldDefs()->EndUpdate();
}

void TCustomMemTableEh::CreateFields() {
    // Definitions marked as hidden columns are skipped in both modes unless FieldDefs has
    // HiddenFields set.
    const bool hiddenShown = FieldDefs()->HiddenFields();
    auto create = [this](TFieldDef* d, const String& name) {
        TField* f = d->CreateField(this, nullptr, name);
        // Each new field takes the properties of the store field with the same name, if there is
        // one.
        if (TMTDataFieldEh* sf = MemTableData()->DataStruct()->FindField(f->FieldName()))
            sf->AssignPropsTo(f);
    };
    // With ObjectView, only top-level definitions get fields. Otherwise FieldDefList flattens
    // nested definitions, and each one is named by the list's Strings entry.
    if (ObjectView()) {
        // Object view: one field per top-level definition; nested definitions belong to their parent.
        TFieldDefs* defs = FieldDefs();
        for (int i = 0; i < defs->Count(); ++i) {
            TFieldDef* d = defs->Items(i);
            if (d->Attributes().Contains(faHiddenCol) && !hiddenShown) continue;
            create(d, d->Name());
        }
    } else {
        TFieldDefList* list = FieldDefList();
        list->Update();
        const int n = list->Count();
        for (int i = 0; i < n; ++i) {
            TFieldDef* d = list->FieldDefs(i);
            const TFieldType t = d->DataType();
            // Container types (ADT, array, reference, dataset) get no field of their own in flat
            // mode, because their members are listed separately.
            if (t == ftADT || t == ftArray || t == ftReference || t == ftDataSet) continue;
            if (d->Attributes().Contains(faHiddenCol) && !hiddenShown) continue;
            create(d, list->Strings(i));
        }
    }
    // Every key name from PSGetKeyFields adds pfInKey to each field whose name matches it
    // case-insensitively. The flags the field already had are kept.
    const std::vector<String> keys = SplitFieldNames(PSGetKeyFields());
    for (const String& k : keys)
        for (TField* f : *Fields())
            if (f->FieldName().compare(k, Qt::CaseInsensitive) == 0)
                f->SetProviderFlags(f->ProviderFlags() + TProviderFlags{pfInKey});
}

void TCustomMemTableEh::CreateDataSet() {
    // CreateDataSet works only on a closed table.
    CheckInactive();
    // With fields present, the definitions are cleared so that PrepareFieldDefs rebuilds them from
    // the fields. With no fields, the definitions as set are used unchanged.
    if (FieldCount() > 0) FieldDefs()->Clear();
    PrepareFieldDefs();
    // The structure empties the store itself, once it has checked every definition.
    MemTableData()->DataStruct()->BuildStructFromFieldDefs(FieldDefs());
    // The auto-increment flag is set after the structure is built, because only then can FindField
    // find the store field.
    SetStructAutoIncField();
    // The indexes are created from IndexDefs before the open, so they already exist over the new
    // store when the table opens.
    CreateIndexesFromDefs();
    TDataSet::Open();
}

void TCustomMemTableEh::PrepareFieldDefs() {
    // The definitions are built from fields only when none exist. Data and internal-calc fields
    // are checked first, and an unsupported type raises with the field's display name.
    if (FieldDefs()->Count() != 0) return;
    FAutoIncrementFieldName.clear();
    for (TField* f : *Fields()) {
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
        if (!FieldTypeSupported(f->DataType()))
            DatabaseErrorFmt(DBConsts::SUnknownFieldType, {f->DisplayName()});
        // If several fields are auto-increment, the last one in Fields wins.
        if (f->AutoGenerateValue() == arAutoInc) FAutoIncrementFieldName = f->FieldName();
    }
    InitFieldDefsFromFields();
}

void TCustomMemTableEh::SetStructAutoIncField() {
    // With no auto-increment field, or a name the structure does not have, nothing changes.
    if (FAutoIncrementFieldName.isEmpty()) return;
    if (TMTDataFieldEh* f = MemTableData()->DataStruct()->FindField(FAutoIncrementFieldName))
        f->SetAutoIncrement(true);
}

void TCustomMemTableEh::CreateIndexesFromDefs() {
    TIndexDefs* defs = TDataSet::IndexDefs();
    if (defs->Count() == 0) return;
    TMTIndexesEh* idx = MemTableData()->RecordsList()->Indexes();
    std::vector<TMTIndexEh*> added;
    for (int i = 0; i < defs->Count(); ++i) {
        TIndexDef* d = defs->Items(i);
        // A definition whose field list already has an index is skipped, so a second open adds no
        // duplicates. Example: IndexDefs "ID" (unique) and "Name" create two indexes on the first
        // open and none on the next.
        if (idx->GetIndexForFields(d->Fields())) continue;
        TMTIndexEh* x = idx->Add();
        x->SetFields(d->Fields());
        x->SetUnical(d->Options().Contains(ixUnique));
        x->SetPrimary(d->Options().Contains(ixPrimary));
        added.push_back(x);
    }
    // Activation comes only after every new index has been added and configured.
    for (TMTIndexEh* x : added)
        x->SetActive(true);
}

void TCustomMemTableEh::DestroyTable() {
    // The table is closed before the store destroys its data.
    TDataSet::Close();
    MemTableData()->DestroyTable();
}

void TCustomMemTableEh::CopyStructure(TDataSet* Source) {
    CheckInactive();
    // Every field is freed, last first. A null Source then leaves the table with no fields and
    // with its definitions untouched.
    for (int i = FieldCount() - 1; i >= 0; --i)
        Fields()->Fields(i)->Free();
    if (!Source) return;
    Source->FieldDefs()->Update();
    FieldDefs()->Assign(Source->FieldDefs());
    // The copied definitions lose the types this table cannot store, children included.
    RemoveUnsupportedDefs(FieldDefs());
}

void TCustomMemTableEh::DefChanged(TObject*) {
    FStoreDefs = true;
}

void TCustomMemTableEh::UpdateIndexDefs() {
    TIndexDefs* defs = TDataSet::IndexDefs();
    // At design time, index definitions that were entered are kept. Otherwise an active table
    // whose definitions are not marked updated has them cleared and marked updated.
    if (ComponentState().Contains(csDesigning) && defs->Count() > 0) return;
    if (!Active() || defs->Updated()) return;
    FieldDefs()->Update();
    defs->Clear();
    defs->SetUpdated(true);
}

std::unique_ptr<TIndexDefs> TCustomMemTableEh::PSGetIndexDefs(TIndexOptions IndexTypes) {
    // Only the definitions matching IndexTypes are returned, and the caller owns the new list.
    return ::GetIndexDefs(TDataSet::IndexDefs(), IndexTypes);
}

// ---------------------------------------------------------------------------------------------
// Streaming of the store

void TCustomMemTableEh::GetChildren(TGetChildProc Proc, TComponent* Root) {
    TDataSet::GetChildren(Proc, Root);
    TMemTableDataEh* md = FInternMemTableData;
    // A shared store is never streamed by this table; it belongs to the table that owns it.
    if (FExternalMemData) return;
    // Without a driver, both structure and records are written, because nothing could refetch
    // them. With a driver and a persistent structure, only the structure is written, and the rows
    // come from the driver again.
    if (!FDataDriver && md->DataStruct()->Count() > 0) {
        md->SetStoreStructInStream(true);
        md->SetStoreRecordsInStream(true);
        Proc(md);
    } else if (FDataDriver && FOptions.Contains(mtoPersistentStructEh)) {
        md->SetStoreStructInStream(true);
        md->SetStoreRecordsInStream(false);
        Proc(md);
    }
}

void TCustomMemTableEh::ReadState(TReader* Reader) {
    const TCreateComponentEvent oldCreate = Reader->OnCreateComponent;
    const TAncestorNotFoundEvent oldAncestor = Reader->OnAncestorNotFound;
    // While the base ReadState runs, a streamed child of the store's class, or an ancestor child
    // named MemTableData, is read into the existing internal store instead of a new component.
    // Both reader handlers are restored on both paths.
    Reader->OnCreateComponent = TCreateComponentEvent::Callable(
        [this](TReader*, TClass ComponentClass, TComponent*& Component) {
            if (ComponentClass && ComponentClass->InheritsFrom(&TMemTableDataEh::StaticClassInfo()))
                Component = FInternMemTableData;
        },
        this);
    Reader->OnAncestorNotFound = TAncestorNotFoundEvent::Callable(
        [this](TReader*, const String& Name, TClass, TComponent*& Component) {
            if (Name.compare(QStringLiteral("MemTableData"), Qt::CaseInsensitive) == 0)
                Component = FInternMemTableData;
        },
        this);
    try {
        TDataSet::ReadState(Reader);
    } catch (...) {
        Reader->OnCreateComponent = oldCreate;
        Reader->OnAncestorNotFound = oldAncestor;
        throw;
    }
    Reader->OnCreateComponent = oldCreate;
    Reader->OnAncestorNotFound = oldAncestor;
}

void TCustomMemTableEh::RecordsViewStructChanged(TMemTableDataEh* AMemTableData) {
    // A structure counts as filled when it holds at least one data field. Example: emptied, the
    // structure closes the table and sets FClosedForStruct; filled next, it sees reopen true,
    // opens, and clears the flag.
    const bool hasFields = AMemTableData && AMemTableData->DataStruct()->Count() > 0;
    // A structure replaced in two steps (emptied, then filled: a file loaded by any table over
    // the store) opens the table it closed again, as one step would have.
    const bool reopen = !Active() && FClosedForStruct && hasFields && !FTornDown;
    if (!Active() && !reopen) return;
    TDataDriverEh* drv = FDataDriver;
    // The driver is detached during the close and open, so OpenCursor takes its no-driver path and
    // uses the store's structure as it is. It is restored on both paths.
    FDataDriver = nullptr;
    try {
        TDataSet::Close();
        if (hasFields) TDataSet::Open();
    } catch (...) {
        FDataDriver = drv;
        throw;
    }
    FDataDriver = drv;
    FClosedForStruct = !hasFields;
}

void TCustomMemTableEh::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FDataSetReader) FDataSetReader = nullptr;
    // The driver is dropped by plain assignment, not through SetDataDriver, because it is already
    // being removed.
    if (FDataDriver && AComponent == FDataDriver) FDataDriver = nullptr;
    // Receivers and a shared store that go away must not stay referenced.
    FEventReceivers.Remove(AComponent);
    // When the table whose store is shared goes away, this table falls back to its own store. It
    // opens again only if it was active and its own store has a structure. During this table's own
    // teardown nothing happens.
    if (FExternalMemData && AComponent == FExternalMemData && !FTornDown) {
        const bool wasActive = Active();
        // The pointer is nulled before Close, so nothing during the close reaches the departing
        // component through it.
        FExternalMemData = nullptr;
        try {
            if (wasActive) TDataSet::Close();
        } catch (...) {
            InternalHandleException(); // as below: another component is being destroyed
        }
        try {
            FRecordsView->SetMemTableData(FInternMemTableData);
            if (wasActive && FInternMemTableData->DataStruct()->Count() > 0) TDataSet::Open();
        } catch (...) {
            // Runs while another component is being destroyed: report, do not raise.
            InternalHandleException();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomMemTableEh::SetOptions(TMemTableOptionsEh Value) {
    FOptions = Value;
    // The case option is mirrored into the filter option foCaseInsensitive.
    // RecordsViewParseOrderByStr copies that option into each parsed item, so later sort orders
    // follow it. The base setter is called directly, so no refilter happens here.
    TFilterOptions fo = FilterOptions();
    if (Value.Contains(mtoTextFieldsCaseInsensitive))
        fo.Include(foCaseInsensitive);
    else
        fo.Exclude(foCaseInsensitive);
    TDataSet::SetFilterOptions(fo);
    // The view's current sort order takes the same case rule.
    FRecordsView->SetSortOrderCaseInsensitive(Value.Contains(mtoTextFieldsCaseInsensitive));
}

void TCustomMemTableEh::SetReadOnly(bool Value) {
    // Controls hear of a change only when the value actually changes.
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    DataEvent(deDataSetChange, 0);
}

void TCustomMemTableEh::SetParams(TParams* Value) {
    // The parameters are copied, so Value stays with its owner.
    FParams->Assign(Value);
}

void TCustomMemTableEh::DriverStructChanged() {
    DataEvent(dePropertyChange, 0);
}

TDataSource* TCustomMemTableEh::GetDataSource() {
    // The result is null once teardown has reset the master link.
    return FMasterDataLink ? FMasterDataLink->DataSource() : nullptr;
}

TUpdateStatusSet TCustomMemTableEh::StatusFilter() const {
    return FRecordsView->StatusFilter();
}

void TCustomMemTableEh::SetStatusFilter(TUpdateStatusSet Value) {
    FRecordsView->SetStatusFilter(Value);
}

bool TCustomMemTableEh::CachedUpdates() const {
    return MemTableData()->RecordsList()->CachedUpdates();
}

void TCustomMemTableEh::SetCachedUpdates(bool Value) {
    MemTableData()->RecordsList()->SetCachedUpdates(Value);
}

// ---------------------------------------------------------------------------------------------
// Published properties (component streams and stored layouts carry them)

KVT_ENUM_TYPE(TMasterDetailSideEh, mdsOnSelfEh, mdsOnProviderEh, mdsOnSelfAfterProviderEh)
KVT_ENUM_TYPE(TMemTableOptionEh, mtoPersistentStructEh, mtoTextFieldsCaseInsensitive)

KVT_PUBLISHED(TAutoIncrementEh) {
    P.Prop("InitValue", &TAutoIncrementEh::InitValue, &TAutoIncrementEh::SetInitValue).Default(-1);
    P.Prop("Step", &TAutoIncrementEh::Step, &TAutoIncrementEh::SetStep).Default(-1);
}

KVT_PUBLISHED(TMemTableTreeListEh) {
    using T = TMemTableTreeListEh;
    P.Prop("Active", &T::Active, &T::SetActive).Default(false);
    P.Prop("KeyFieldName", &T::KeyFieldName, &T::SetKeyFieldName);
    P.Prop("RefParentFieldName", &T::RefParentFieldName, &T::SetRefParentFieldName);
    P.Prop("DefaultNodeExpanded", &T::DefaultNodeExpanded, &T::SetDefaultNodeExpanded).Default(false);
    P.Prop("DefaultNodeHasChildren", &T::DefaultNodeHasChildren, &T::SetDefaultNodeHasChildren)
        .Default(false);
    P.Prop("FullBuildCheck", &T::FullBuildCheck, &T::SetFullBuildCheck).Default(true);
    P.Prop("FilterNodeIfParentVisible", &T::FilterNodeIfParentVisible, &T::SetFilterNodeIfParentVisible)
        .Default(true);
}

KVT_PUBLISHED(TMemTableEh) {
    using T = TMemTableEh;
    P.Prop(
         "Active", [](T* t) { return t->Active(); }, [](T* t, bool v) { t->SetActive(v); })
        .Default(false);
    P.Prop(
         "AggregatesActive", [](T* t) { return t->AggregatesActive(); },
         [](T* t, bool v) { t->SetAggregatesActive(v); })
        .Default(false);
    P.Prop(
         "AutoCalcFields", [](T* t) { return t->AutoCalcFields(); },
         [](T* t, bool v) { t->SetAutoCalcFields(v); })
        .Default(true);
    // The property has only a getter: it exposes the store's counter object, whose own properties
    // InitValue and Step are published above.
    P.Prop("AutoIncrement", [](T* t) { return t->AutoIncrement(); });
    P.Prop(
         "CachedUpdates", [](T* t) { return t->CachedUpdates(); },
         [](T* t, bool v) { t->SetCachedUpdates(v); })
        .Default(false);
    P.Prop(
        "DetailFields", [](T* t) { return t->DetailFields(); },
        [](T* t, String v) { t->SetDetailFields(v); });
    P.Prop(
        "ExternalMemData", [](T* t) { return t->ExternalMemData(); },
        [](T* t, TCustomMemTableEh* v) { t->SetExternalMemData(v); });
    // FieldDefs and IndexDefs are written to a stream only while StoreDefs() is true. DefChanged
    // sets FStoreDefs.
    P.Prop(
         "FieldDefs", [](T* t) { return t->FieldDefs(); }, [](T* t, TFieldDefs* v) { t->SetFieldDefs(v); })
        .Stored([](T* t) { return t->StoreDefs(); });
    P.Prop(
        "Filter", [](T* t) { return t->Filter(); }, [](T* t, String v) { t->SetFilter(v); });
    P.Prop(
         "Filtered", [](T* t) { return t->Filtered(); }, [](T* t, bool v) { t->SetFiltered(v); })
        .Default(false);
    P.Prop(
         "FetchAllOnOpen", [](T* t) { return t->FetchAllOnOpen(); },
         [](T* t, bool v) { t->SetFetchAllOnOpen(v); })
        .Default(false);
    P.Prop(
         "IndexDefs", [](T* t) { return t->IndexDefs(); }, [](T* t, TIndexDefs* v) { t->SetIndexDefs(v); })
        .Stored([](T* t) { return t->StoreDefs(); });
    P.Prop(
         "MasterDetailSide", [](T* t) { return t->MasterDetailSide(); },
         [](T* t, TMasterDetailSideEh v) { t->SetMasterDetailSide(v); })
        .Default(mdsOnSelfEh);
    P.Prop(
        "MasterFields", [](T* t) { return t->MasterFields(); },
        [](T* t, String v) { t->SetMasterFields(v); });
    P.Prop(
        "MasterSource", [](T* t) { return t->MasterSource(); },
        [](T* t, TDataSource* v) { t->SetMasterSource(v); });
    P.Prop(
        "Params", [](T* t) { return t->Params(); }, [](T* t, TParams* v) { t->SetParams(v); });
    P.Prop(
        "DataDriver", [](T* t) { return t->DataDriver(); },
        [](T* t, TDataDriverEh* v) { t->SetDataDriver(v); });
    P.Prop(
         "Options", [](T* t) { return t->Options(); }, [](T* t, TMemTableOptionsEh v) { t->SetOptions(v); })
        .Default(TMemTableOptionsEh{});
    P.Prop(
         "ReadOnly", [](T* t) { return t->ReadOnly(); }, [](T* t, bool v) { t->SetReadOnly(v); })
        .Default(false);
    P.Prop(
        "SortOrder", [](T* t) { return t->SortOrder(); }, [](T* t, String v) { t->SetSortOrder(v); });
    P.Prop(
         "StoreDefs", [](T* t) { return t->StoreDefs(); }, [](T* t, bool v) { t->SetStoreDefs(v); })
        .Default(false);
    P.Prop(
        "TreeList", [](T* t) { return t->TreeList(); },
        [](T* t, TMemTableTreeListEh* v) { t->SetTreeList(v); });
}

KVT_REGISTER_CLASS(TMemTableEh)
