// TDataSet: construction, opening and closing, states, data events, fields and field values.

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <array>

using namespace DBConsts;

// Always throws an EDatabaseError. When Component is given and has a name, the name is put in
// front: a component named Orders with message X gives "Orders: X".
void DatabaseError(const String& Message, TComponent* Component) {
    if (Component && !Component->Name().isEmpty()) throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

// Formats Message with Args and hands the result to DatabaseError, so it never returns normally
// either.
void DatabaseErrorFmt(const String& Message, TVarRecs Args, TComponent* Component) {
    DatabaseError(Format(Message, Args), Component);
}

// ---------------------------------------------------------------------------------------------
TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)),
      FAggFields(std::make_unique<TFields>(this)), FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFieldDefList(std::make_unique<TFieldDefList>(this)) {
    // The buffer list starts with one null handle so that slot 0 exists before any record buffer
    // is allocated. SetBufListSize puts this placeholder back whenever the list shrinks to
    // nothing.
    FBuffers.assign(1, 0);
}

TDataSet::~TDataSet() {
    // Normally done in BeforeDestruction (Free), while descendants are whole; after a plain
    // delete what raises here is reported, never passed on.
    FDataSources.ForEach(
        [this](TDataSource* ds) { DestructorCleanup(this, [ds] { ds->SetDataSet(nullptr); }); });
    DestructorCleanup(this, [this] {
        FFields->Clear();
        FAggFields->Clear();
    });
}

// Destroying runs before the close. SetActive(false) skips BeforeClose and AfterClose while
// csDestroying is in the component state.
void TDataSet::BeforeDestruction() {
    Destroying();
    try {
        SetActive(false);
    } catch (...) {
        // The data set goes anyway: the failed close is reported, the freeing goes on.
        InternalHandleException();
    }
    // Sources are detached only after the close, so their links can still get the deUpdateState
    // that SetState(dsInactive) sends.
    FDataSources.ForEach([](TDataSource* ds) { ds->SetDataSet(nullptr); });
    DestroyFields();
    // DestroyFields empties only FFields. Aggregate fields are kept apart in FAggFields, so they
    // are cleared here on their own.
    FAggFields->Clear();
    TComponent::BeforeDestruction();
}

TIndexDefs* TDataSet::IndexDefs() const {
    // Created on first use. This const method fills FIndexDefs, so that member has to be mutable.
    if (!FIndexDefs) FIndexDefs = std::make_unique<TIndexDefs>(const_cast<TDataSet*>(this));
    return FIndexDefs.get();
}

void TDataSet::SetIndexDefs(TIndexDefs* Value) {
    // Assign copies the contents into the data set's own TIndexDefs. The object passed in stays
    // the caller's.
    IndexDefs()->Assign(Value);
}

void TDataSet::SetFieldDefs(TFieldDefs* Value) {
    FFieldDefs->Assign(Value);
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    try {
        // FStreamedActive holds an Active value that SetActive recorded while the component was
        // being read. It is applied here, once loading is done.
        if (FStreamedActive) SetActive(true);
    } catch (...) {
        // In the designer a failed open is reported and loading goes on. At run time the error is
        // passed on to the caller.
        if (ComponentState().Contains(csDesigning))
            InternalHandleException();
        else
            throw;
    }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only regular fields are checked. A field whose lookup data set is the component being
    // removed loses that reference, so it does not point at a freed component.
    if (Operation == opRemove)
        for (TField* f : *FFields)
            if (f->LookupDataSet() == AComponent) f->SetLookupDataSet(nullptr);
}

// Hook for reporting exceptions that the data set swallows, such as a failed close during
// destruction. It is null by default.
void (*DBHandleExceptionProc)(TObject* Sender) = nullptr;

void TDataSet::InternalHandleException() {
    if (DBHandleExceptionProc)
        DBHandleExceptionProc(this);
    else
        HandleCleanupException(this); // no application: standard error, never dropped
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool Value) {
    // While the component is being streamed in, the value is only recorded. Loaded applies it
    // later.
    if (ComponentState().Contains(csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Active() == Value) return;
    if (Value) {
        DoBeforeOpen();
        try {
            // When the state is already dsOpening, OpenCursor does nothing and the open is left to
            // OpenCursorComplete.
            OpenCursor(false);
        } catch (...) {
            // A failed open leaves the data set closed, as it was.
            if (FState != dsOpening) {
                if (FState != dsInactive) SetState(dsInactive);
                // A close that fails too replaces the open's error, as a finally would.
                CloseCursor();
            }
            throw;
        }
        // For a set that is not opening, OpenCursor has already run the open. The remaining call
        // only moves to dsBrowse and fires the After events.
        if (FState != dsOpening) OpenCursorComplete();
    } else {
        const bool destroying = ComponentState().Contains(csDestroying);
        if (!destroying) DoBeforeClose();
        // The state goes to inactive before CloseCursor frees the buffers. That way the links
        // learn of the close while the buffers still exist.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

void TDataSet::OpenCursor(bool InfoQuery) {
    // An info query only reads the field definitions; InitFieldDefs uses this path. A full open
    // goes through DoInternalOpen.
    if (InfoQuery)
        InternalInitFieldDefs();
    else if (FState != dsOpening)
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    FInternalOpenComplete = false;
    // FDefaultFields is true only when no fields existed before the open.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    // Stays false if InternalOpen throws. OpenCursorComplete checks this flag to choose between
    // dsBrowse and closing again.
    FInternalOpenComplete = true;
    // UpdateBufferCount sizes the ring to what the links ask for. Through SetBufferCount it reads
    // the first records.
    UpdateBufferCount();
    FBOF = true;
}

void TDataSet::OpenCursorComplete() {
    try {
        if (FState == dsOpening) DoInternalOpen();
    } catch (...) {
        SetState(dsInactive);
        CloseCursor(); // its own error replaces the open's, as a finally would
        throw;
    }
    if (FInternalOpenComplete) {
        SetState(dsBrowse);
        DoAfterOpen();
        // AfterScroll fires only when there is a current record to scroll to.
        if (!IsEmpty()) DoAfterScroll();
    } else {
        SetState(dsInactive);
        CloseCursor();
    }
}

void TDataSet::CloseCursor() {
    FInternalOpenComplete = false;
    ClearBuffers();
    // Every record buffer is freed before InternalClose. The ring counters were reset just before
    // this by ClearBuffers.
    SetBufListSize(0);
    InternalClose();
    // Zeroing the count matters: SetBufferCount returns early when the count is unchanged, so
    // without this the next open would read no records.
    FBufferCount = 0;
    FDefaultFields = false;
}

void TDataSet::CheckActive() {
    if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() {
    if (Active()) {
        // In the designer, or while the component is updating, an open set is closed instead of
        // raising SDataSetOpen.
        if (ComponentState().Contains(csUpdating) || ComponentState().Contains(csDesigning))
            Close();
        else
            DatabaseError(SDataSetOpen, this);
    }
}

void TDataSet::CheckCanModify() {
    if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

// ---------------------------------------------------------------------------------------------
// States

void TDataSet::SetState(TDataSetState Value) {
    if (FState != Value) {
        // An edit that was under way when controls went off is recorded as ended if the state
        // changes while controls are still off.
        if (FEditKeptWhileDisabled && ControlsDisabled()) FEditEndedWhileDisabled = true;
        FState = Value;
        if (Value == dsEdit || Value == dsInsert) ++FEditsBegun;
        // Every real state change clears FModified and the list of fields written while disabled.
        // FEditsBegun counts each entry into dsEdit or dsInsert.
        FModified = false;
        FEditKeptWhileDisabled = false;
        FFieldsWrittenWhileDisabled.clear();
        DataEvent(deUpdateState, 0);
    }
}

// Switches the state without sending deUpdateState and raises FDisableCount, the counter that
// DisableControls and EnableControls keep. Each call must be paired with RestoreState and the
// value it returned, even on an exception, as GetCalcFields does.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    const TDataSetState old = FState;
    FState = Value;
    ++FDisableCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
    FState = Value;
    --FDisableCount;
}

void TDataSet::SetModified(bool Value) {
    FModified = Value;
}

void TDataSet::DisableControls() {
    // Only the outermost call takes a snapshot of the state. It also notes whether an edit was
    // open and resets the event to send on enable to deDataSetChange.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
        FEditKeptWhileDisabled = dsEditModes.Contains(FState);
        FEditEndedWhileDisabled = false;
        FFieldsWrittenWhileDisabled.clear();
    }
    ++FDisableCount;
    // Links get deDisabledStateChange with Info 0 only on the step from 0 to 1, so nested calls do
    // not repeat it.
    if (FDisableCount == 1) DataEvent(deDisabledStateChange, 0);
}

void TDataSet::EnableControls() {
    // Calls that do not match a DisableControls are ignored, so the counter never goes below zero.
    if (FDisableCount == 0) return;
    --FDisableCount;
    if (FDisableCount == 0) {
        // The tracking of edits made while disabled is cleared even if a link's handler throws
        // during the events below.
        const auto forget = qScopeGuard([this] {
            FEditKeptWhileDisabled = false;
            FEditEndedWhileDisabled = false;
            FFieldsWrittenWhileDisabled.clear();
        });
        DataEvent(deDisabledStateChange, 1);
        // deUpdateState is sent if the state changed while controls were off. The saved event,
        // deDataSetChange or deLayoutChange, is sent only if the set was open both before and now.
        if (FDisableState != FState) DataEvent(deUpdateState, 0);
        if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Data events

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
    // Links are skipped while controls are disabled or during block reads. The cases below may
    // turn this back on.
    bool notify = !(ControlsDisabled() || FState == dsBlockRead);
    switch (Event) {
    case deFieldChange: {
        // For deFieldChange, Info carries the changed TField.
        auto* field = reinterpret_cast<TField*>(Info);
        // Unseen by the links now; they learn of it when they would write over it.
        if (FEditKeptWhileDisabled && ControlsDisabled() && !FLinksWritingPendingEdits &&
            std::find(FFieldsWrittenWhileDisabled.begin(), FFieldsWrittenWhileDisabled.end(), field) ==
                FFieldsWrittenWhileDisabled.end())
            FFieldsWrittenWhileDisabled.push_back(field);
        // Only data and internal-calc fields mark the record as modified. Calculated and lookup
        // fields do not.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) SetModified(true);
        // In dsSetKey nothing is recalculated and the field's Change is not called. Otherwise a
        // data field change recalculates internal-calc fields first, or failing that the
        // calculated fields when AutoCalcFields is on.
        if (FState != dsSetKey) {
            if (field->FieldKind() == fkData) {
                if (FInternalCalcFields)
                    RefreshInternalCalcFields(ActiveBuffer());
                else if (FCalcFieldsCount > 0 && FAutoCalcFields)
                    CalculateFields(ActiveBuffer());
            }
            field->Change();
        }
        break;
    }
    case deFieldListChange:
        // Marks the flat def list as out of date, so it is rebuilt before it is used again.
        FFieldDefList->SetUpdated(false);
        break;
    case dePropertyChange:
        FFieldDefs->SetUpdated(false);
        break;
    case deLayoutChange:
        // A layout change made while disabled upgrades the event sent by EnableControls from
        // deDataSetChange to deLayoutChange.
        if (ControlsDisabled()) FEnableEvent = deLayoutChange;
        break;
    case deDisabledStateChange:
        // Links learn that controls went off (Info 0) or on again (Info 1) in any case.
        notify = true;
        break;
    case deUpdateRecord:
        // An edit a control had under way when controls went off is still its to write: a post
        // of that record inside DisableControls would otherwise drop it.
        if (FEditKeptWhileDisabled && FState != dsBlockRead) notify = true;
        break;
    default:
        break;
    }
    if (!notify) return;
    // Only the outermost deUpdateRecord sets FLinksWritingPendingEdits. While it is set, field
    // changes made by the links' own writes are not added to the pending list. The guard clears
    // the flag even if a link throws.
    const bool writing = Event == deUpdateRecord && !FLinksWritingPendingEdits;
    if (writing) FLinksWritingPendingEdits = true;
    const auto written = qScopeGuard([this, writing] {
        if (writing) FLinksWritingPendingEdits = false;
    });
    // A handler may add or remove a source (and free it): one that left is not told any more.
    FDataSources.ForEach([&](TDataSource* ds) { ds->DataEvent(Event, Info); });
}

void TDataSet::UpdateRecord() {
    // Raises SNotEditing unless the state is one of dsEditModes. Otherwise links are asked to
    // write their controls' contents into the fields.
    if (!dsEditModes.Contains(FState)) DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
    // The back pointer is set before UpdateBufferCount, because the new source's links may ask for
    // more rows than the ring holds now.
    FDataSources.Add(DataSource);
    DataSource->FDataSet = this;
    UpdateBufferCount();
    DataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    // The pointer is cleared before UpdateState, so the source sees itself as detached. The ring
    // is then resized without its links.
    DataSource->FDataSet = nullptr;
    FDataSources.Remove(DataSource);
    DataSource->UpdateState();
    UpdateBufferCount();
}

// Walks up the chain of master data sets through each one's GetDataSource. It is true when
// DataSource appears anywhere on that chain: for a detail of a master that is itself fed by
// DataSource, the second step finds it.
bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
    TDataSet* ds = this;
    while (ds) {
        TDataSource* src = ds->GetDataSource();
        if (!src) break;
        if (src == DataSource) return true;
        ds = src->DataSet();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Events

#define KVT_FIRE(Ev)                                                                                         \
    if (Ev) Ev(this)

// Each Do method below calls its event with this data set as sender, and only when a handler is
// assigned.
void TDataSet::DoAfterCancel() {
    KVT_FIRE(AfterCancel);
}
void TDataSet::DoAfterClose() {
    KVT_FIRE(AfterClose);
}
void TDataSet::DoAfterDelete() {
    KVT_FIRE(AfterDelete);
}
void TDataSet::DoAfterEdit() {
    KVT_FIRE(AfterEdit);
}
void TDataSet::DoAfterInsert() {
    KVT_FIRE(AfterInsert);
}
void TDataSet::DoAfterOpen() {
    KVT_FIRE(AfterOpen);
}
void TDataSet::DoAfterPost() {
    KVT_FIRE(AfterPost);
}
void TDataSet::DoAfterRefresh() {
    KVT_FIRE(AfterRefresh);
}
void TDataSet::DoAfterScroll() {
    KVT_FIRE(AfterScroll);
}
void TDataSet::DoBeforeCancel() {
    KVT_FIRE(BeforeCancel);
}
void TDataSet::DoBeforeClose() {
    KVT_FIRE(BeforeClose);
}
void TDataSet::DoBeforeDelete() {
    KVT_FIRE(BeforeDelete);
}
void TDataSet::DoBeforeEdit() {
    KVT_FIRE(BeforeEdit);
}
void TDataSet::DoBeforeInsert() {
    KVT_FIRE(BeforeInsert);
}
void TDataSet::DoBeforeOpen() {
    KVT_FIRE(BeforeOpen);
}
void TDataSet::DoBeforePost() {
    KVT_FIRE(BeforePost);
}
void TDataSet::DoBeforeRefresh() {
    KVT_FIRE(BeforeRefresh);
}
void TDataSet::DoBeforeScroll() {
    KVT_FIRE(BeforeScroll);
}
void TDataSet::DoOnCalcFields() {
    KVT_FIRE(OnCalcFields);
}
void TDataSet::DoOnNewRecord() {
    KVT_FIRE(OnNewRecord);
}

#undef KVT_FIRE

// ---------------------------------------------------------------------------------------------
// Field definitions and fields

void TDataSet::InitFieldDefs() {
    // With the cursor open the defs are read directly. Otherwise the set is closed, opened in info
    // mode only to read the defs, and closed again, on both the normal and the error path.
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        SetActive(false);
        try {
            OpenCursor(true);
        } catch (...) {
            CloseCursor();
            throw;
        }
        CloseCursor();
    }
}

void TDataSet::InitFieldDefsFromFields() {
    // Does nothing when definitions already exist. Otherwise it builds one def for each data or
    // internal-calc field, taking name, type, size, flags and precision.
    if (FFieldDefs->Count() != 0) return;
    FFieldDefs->BeginUpdate();
    try {
        for (TField* f : *FFields) {
            if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
            TFieldDef* d = FFieldDefs->AddFieldDef();
            d->SetName(f->FieldName());
            d->SetDataType(f->DataType());
            d->SetSize(f->Size());
            if (f->Required()) d->SetAttributes(d->Attributes() + TFieldAttributes{faRequired});
            if (f->ReadOnly()) d->SetAttributes(d->Attributes() + TFieldAttributes{faReadonly});
            // Precision is copied only for BCD, FMTBCD and float fields.
            if (auto* bcd = dynamic_cast<TBCDField*>(f)) d->SetPrecision(bcd->Precision());
            if (auto* fmt = dynamic_cast<TFMTBCDField*>(f)) d->SetPrecision(fmt->Precision());
            if (auto* fl = dynamic_cast<TFloatField*>(f)) d->SetPrecision(fl->Precision());
            if (f->FieldKind() == fkInternalCalc) d->SetInternalCalcField(true);
        }
    } catch (...) {
        FFieldDefs->EndUpdate();
        throw;
    }
    FFieldDefs->EndUpdate();
}

void TDataSet::CreateFields() {
    const int n = FFieldDefList->Count();
    for (int i = 0; i < n; ++i) {
        TFieldDef* d = FFieldDefList->FieldDefs(i);
        // Defs of unknown type get no field. Hidden columns get one only when FFieldDefs allows
        // hidden fields.
        if (d->DataType() == ftUnknown) continue;
        if (d->Attributes().Contains(faHiddenCol) && !FFieldDefs->HiddenFields()) continue;
        d->CreateField(this, nullptr, FFieldDefList->Strings(i));
    }
}

void TDataSet::BindFields(bool Binding) {
    // Both counters start from zero on every call, so binding twice does not add up.
    FCalcFieldsCount = 0;
    FInternalCalcFields = false;
    for (TField* f : *FFields) {
        if (Binding) {
            if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
                f->FFieldNo = -1;
                // Calculated and lookup fields get offsets in list order. For fields A (data), B
                // (calculated) and C (lookup), B gets 0, C gets 1 and FCalcFieldsCount ends at 2.
                f->FOffset = FCalcFieldsCount++;
            } else if (f->FieldKind() == fkAggregate) {
                f->FFieldNo = -1;
            } else {
                // Data fields are matched by full name. DatabaseErrorFmt throws, so d is never
                // null past the check.
                TFieldDef* d = FFieldDefList->Find(f->FullName());
                if (!d) DatabaseErrorFmt(SFieldNotFound, {f->DisplayName()}, this);
                f->FFieldNo = d->FieldNo();
                if (!f->AcceptsFieldType(d->DataType()))
                    DatabaseErrorFmt(
                        SFieldTypeMismatch,
                        {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(d->DataType())}, this);
                if (f->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
            }
            f->Bind(true);
        } else {
            f->Bind(false);
            f->FFieldNo = 0;
        }
    }
}

void TDataSet::DestroyFields() {
    FFields->Clear();
}

void TDataSet::AddField(TField* Field) {
    // Aggregates go into FAggFields, so loops over FFields such as BindFields, CalculateFields and
    // PSGetKeyFields never see them.
    if (Field->FieldKind() == fkAggregate)
        FAggFields->Add(Field);
    else
        FFields->Add(Field);
}

void TDataSet::RemoveField(TField* Field) {
    if (Field->FieldKind() == fkAggregate)
        FAggFields->Remove(Field);
    else
        FFields->Remove(Field);
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) {
    return DefaultFieldClass(FieldType);
}

TField* TDataSet::FindField(const String& FieldName) const {
    // Regular fields are searched first, so a name found in both lists resolves to the regular
    // field.
    TField* f = FFields->FindField(FieldName);
    if (!f) f = FAggFields->FindField(FieldName);
    return f;
}

TField* TDataSet::FieldByName(const String& FieldName) const {
    TField* f = FindField(FieldName);
    // Throws SFieldNotFound, so a returned field is never null.
    if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, const_cast<TDataSet*>(this));
    return f;
}

namespace {
// Splits on semicolons, trims each part and drops empty ones: "A; ;B" gives A and B.
std::vector<String> SplitNames(const String& names) {
    std::vector<String> out;
    for (const String& part : names.split(u';')) {
        const String t = Trim(part);
        if (!t.isEmpty()) out.push_back(t);
    }
    return out;
}
} // namespace

// Appends to List without clearing it. An unknown name throws after the earlier fields have
// already been appended.
void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) const {
    for (const String& n : SplitNames(FieldNames))
        List.push_back(FieldByName(n));
}

void TDataSet::GetFieldList(TList* List, const String& FieldNames) const {
    for (const String& n : SplitNames(FieldNames))
        List->Add(FieldByName(n));
}

void TDataSet::GetFieldNames(std::vector<String>& List) const {
    FFields->GetFieldNames(List);
}

Variant TDataSet::FieldValues(const String& FieldName) const {
    // Any semicolon makes the result an array indexed from 0. "A;B" gives two elements, and "A;"
    // gives a one-element array rather than a plain value.
    if (FieldName.contains(u';')) {
        std::vector<TField*> list;
        GetFieldList(list, FieldName);
        Variant a = VarArrayCreate({0, int(list.size()) - 1}, varVariant);
        for (size_t i = 0; i < list.size(); ++i)
            a.ArrayPut({int(i)}, list[i]->Value());
        return a;
    }
    return FieldByName(FieldName)->Value();
}

void TDataSet::SetFieldValues(const String& FieldName, const Variant& Value) {
    // With a semicolon, Value must be an array whose element i goes to the i-th named field.
    if (FieldName.contains(u';')) {
        std::vector<TField*> list;
        GetFieldList(list, FieldName);
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->SetValue(Value.ArrayGet({int(i)}));
    } else {
        FieldByName(FieldName)->SetValue(Value);
    }
}

// ---------------------------------------------------------------------------------------------
// Calculated fields

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    // Does nothing when there are no calculated or internal-calc fields. Otherwise it calculates
    // in dsCalcFields and restores the previous state even on an exception.
    if (FCalcFieldsCount > 0 || FInternalCalcFields) {
        const TDataSetState save = SetTempState(dsCalcFields);
        try {
            CalculateFields(Buffer);
        } catch (...) {
            RestoreState(save);
            throw;
        }
        RestoreState(save);
    }
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    FCalcBuffer = Buffer;
    // In dsInternalCalc the calculated fields are not cleared and lookups are not looked up again.
    // Only OnCalcFields runs.
    if (FState != dsInternalCalc) {
        ClearCalcFields(FCalcBuffer);
        for (TField* f : *FFields)
            if (f->FieldKind() == fkLookup) f->CalcLookupValue();
    }
    DoOnCalcFields();
}

// ---------------------------------------------------------------------------------------------
// Filter

void TDataSet::SetFiltered(bool Value) {
    // The filter setters only store the value.
    FFiltered = Value;
}
void TDataSet::SetFilterOptions(TFilterOptions Value) {
    FFilterOptions = Value;
}
void TDataSet::SetFilterText(const String& Value) {
    FFilterText = Value;
}
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    FOnFilterRecord = Value;
}

// ---------------------------------------------------------------------------------------------
// Field data

bool TDataSet::GetFieldData(TField*, TValueBuffer*) {
    // The base data set has no record data and reports that no value was read.
    return false;
}

bool TDataSet::GetFieldData(int FieldNo, TValueBuffer* Buffer) {
    TField* f = FieldByNumber(FieldNo);
    // A field number with no field is reported as no data, not as an error.
    return f ? GetFieldData(f, Buffer) : false;
}

bool TDataSet::GetFieldData(TField* Field, TValueBuffer* Buffer, bool NativeFormat) {
    // Native format, or a null Buffer with nothing to convert into, goes straight to the native
    // read. Otherwise the value is read into a DataSize buffer and converted only if that read
    // succeeded.
    if (NativeFormat || !Buffer) return GetFieldData(Field, Buffer);
    TValueBuffer native(Field->DataSize());
    const bool ok = GetFieldData(Field, &native);
    if (ok) DataConvert(Field, native, *Buffer, false);
    return ok;
}

void TDataSet::SetFieldData(TField*, const TValueBuffer*) {}

void TDataSet::SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) {
    if (NativeFormat || !Buffer) {
        SetFieldData(Field, Buffer);
        return;
    }
    TValueBuffer native(Field->DataSize());
    DataConvert(Field, *Buffer, native, true);
    SetFieldData(Field, &native);
}

void TDataSet::DataConvert(TField* Field, const TValueBuffer& Source, TValueBuffer& Dest, bool ToNative) {
    // Both forms go through the Variant the value stands for.
    Variant v;
    // When the source cannot be read as a Variant, its bytes are copied unchanged. Dest is grown
    // to at least DataSize and never shrunk.
    if (!FieldBufferToVariant(Field, Source, v, !ToNative)) {
        Dest = Source;
        return;
    }
    if (Dest.Bytes.size() < size_t(Field->DataSize())) Dest.Bytes.resize(size_t(Field->DataSize()));
    VariantToFieldBuffer(Field, v, Dest, ToNative);
}

TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (!blob) DatabaseErrorFmt(SBlobNotBlobField, {Field->DisplayName()}, this);
    // The caller receives a newly allocated stream and owns it. A field that is not a blob field
    // raises SBlobNotBlobField.
    return new TDataSetBlobStream(blob, Mode);
}

String TDataSet::PSGetKeyFields() {
    String keys;
    // Joins the names of the fields flagged pfInKey with semicolons, in field order, for example
    // "ID;Code". With no such fields the result is empty.
    for (TField* f : *FFields)
        if (f->ProviderFlags().Contains(pfInKey)) keys += (keys.isEmpty() ? "" : ";") + f->FieldName();
    return keys;
}

std::unique_ptr<TIndexDefs> TDataSet::PSGetIndexDefs(TIndexOptions) {
    // The base data set offers no index definitions.
    return nullptr;
}

// Reads Field as it appears in State, for example an old or new value, and always restores the
// previous state. SetStateFieldValue does the same for a write.
Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
    const TDataSetState save = SetTempState(State);
    Variant v;
    try {
        v = Field->Value();
    } catch (...) {
        RestoreState(save);
        throw;
    }
    RestoreState(save);
    return v;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    const TDataSetState save = SetTempState(State);
    try {
        Field->SetValue(Value);
    } catch (...) {
        RestoreState(save);
        throw;
    }
    RestoreState(save);
}

// ---------------------------------------------------------------------------------------------
// Searching: a plain walk over the records, for data sets that have nothing better.

namespace {
bool ValueMatches(TField* f, const Variant& key, TLocateOptions options) {
    const Variant v = f->Value();
    // An empty or null key matches only a null value. A null value matches no other key.
    if (VarIsNull(key) || VarIsEmpty(key)) return VarIsNull(v);
    if (VarIsNull(v)) return false;
    if (VarIsStr(key) || f->DataType() == ftString || f->DataType() == ftWideString) {
        String a = VarToStr(v), b = VarToStr(key);
        // With loPartialKey the value is cut to the key's length: "Smithson" against key "Smith"
        // compares "Smith" with "Smith" and matches.
        if (options.Contains(loPartialKey)) a = a.left(b.size());
        return options.Contains(loCaseInsensitive) ? AnsiCompareText(a, b) == 0 : AnsiCompareStr(a, b) == 0;
    }
    // Non-string values are compared as Variants.
    return v == key;
}
} // namespace

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // A pending edit is posted or cancelled before the search.
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, KeyFields);
    auto matches = [&] {
        for (size_t i = 0; i < fields.size(); ++i) {
            const Variant key =
                fields.size() == 1 && !VarIsArray(KeyValues) ? KeyValues : KeyValues.ArrayGet({int(i)});
            if (!ValueMatches(fields[i], key, Options)) return false;
        }
        return true;
    };
    // Unknown field names still raise before this empty check.
    if (IsEmpty()) return false;
    const TBookmark start = GetBookmark();
    DisableControls();
    bool found = false;
    try {
        // The search starts from First, with controls disabled. On a match the cursor stays on the
        // found record. Otherwise it goes back to the starting bookmark when one was available.
        First();
        while (!Eof()) {
            if (matches()) {
                found = true;
                break;
            }
            Next();
        }
        if (!found && !start.empty()) GotoBookmark(start);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return found;
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
    // An inactive or empty set gives Null without moving.
    if (!Active() || IsEmpty()) return Null();
    CheckBrowseMode();
    const TBookmark start = GetBookmark();
    Variant result = Null();
    DisableControls();
    try {
        // Exact, case-sensitive search. The cursor returns to the start even after a match, so
        // Lookup does not move the set. The disable counter nests with Locate's own.
        if (Locate(KeyFields, KeyValues, {})) result = FieldValues(ResultFields);
        if (!start.empty()) GotoBookmark(start);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return result;
}
