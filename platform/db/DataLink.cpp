// Data links, data sources, the master link of detail data sets, and the generic blob stream.

#include "platform/db/DB.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"

using namespace DBConsts;

// ---------------------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

// The flags are cleared first so that nothing here is seen as active or editing while the link
// leaves its source.
TDataLink::~TDataLink() {
    FActive = false;
    FEditing = false;
    FDataSourceFixed = false;
    if (FDataSource) {
        // Leave without calling back into a half-destroyed descendant.
        TDataSource* src = FDataSource;
        FDataSource = nullptr;
        src->FDataLinks.Remove(this);
        // This link's buffer count no longer counts toward the data set's total, so the recount is
        // handed to DestructorCleanup instead of being called directly.
        if (TDataSet* ds = src->DataSet()) DestructorCleanup(nullptr, [ds] { ds->UpdateBufferCount(); });
    }
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

// Checks run first: a fixed source, then a cycle. Only then does the link leave the old source and
// join the new one, which sets FDataSource and updates the link's state.
void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (FDataSource == ADataSource) return;
    if (FDataSourceFixed) DatabaseError(SDataSourceChange, FDataSource);
    if (ADataSource) {
        // A detail data set may not be its own master, directly or through other masters.
        if (TDataSet* detail = GetDetailDataSet()) {
            // Walks the master chain from the new source's data set. The guard stops after 1000
            // steps, so a loop that does not pass through the detail cannot hang here.
            int guard = 0;
            for (TDataSet* ds = ADataSource->DataSet(); ds && guard < 1000; ++guard) {
                if (ds == detail) DatabaseError(SCircularDataLink, detail);
                TDataSource* src = ds->GetDataSource();
                ds = src ? src->DataSet() : nullptr;
            }
        }
    }
    if (FDataSource) FDataSource->RemoveDataLink(this);
    if (ADataSource) ADataSource->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly != Value) {
        FReadOnly = Value;
        UpdateState();
    }
}

// Only an active link changes the data set. The window is clamped before and after the recount,
// because the data set's buffer count and active record can change in between.
void TDataLink::SetBufferCount(int Value) {
    if (FBufferCount == Value) return;
    FBufferCount = Value;
    if (FActive) {
        UpdateRange();
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

// Keeps a window of FBufferCount rows that holds the active record and fits the data set's
// buffers. Example: active 7, link 5, data set 10 gives lo 3 and hi 5, so 0 becomes 3 and 6
// becomes 5.
void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    int lo = ds->FActiveRecord - FBufferCount + 1;
    if (lo < 0) lo = 0;
    int hi = ds->FBufferCount - FBufferCount;
    if (hi < 0) hi = 0;
    if (hi > ds->FActiveRecord) hi = ds->FActiveRecord;
    if (FFirstRecord < lo) FFirstRecord = lo;
    if (FFirstRecord > hi) FFirstRecord = hi;
    if (FFirstRecord < 0) FFirstRecord = 0;
}

// Position within this link's window. In dsSetKey there is only the key buffer, so the answer is
// 0.
int TDataLink::ActiveRecord() const {
    if (!FDataSource || !DataSet()) return 0;
    if (FDataSource->State() == dsSetKey) return 0;
    return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
    if (FDataSource && DataSet() && FDataSource->State() != dsSetKey)
        DataSet()->FActiveRecord = Value + FFirstRecord;
}

int TDataLink::RecordCount() const {
    if (!FDataSource || !DataSet()) return 0;
    if (FDataSource->State() == dsSetKey) return 1;
    return std::min(DataSet()->FRecordCount, FBufferCount);
}

bool TDataLink::BOF() const {
    return DataSet() ? DataSet()->Bof() : true;
}
bool TDataLink::Eof() const {
    return DataSet() ? DataSet()->Eof() : true;
}

// Returns the editing flag after the attempt. That flag changes only through deUpdateState, so it
// is true only if the data set really entered an edit mode.
bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    return FEditing;
}

int TDataLink::MoveBy(int Distance) {
    return DataSet()->MoveBy(Distance);
}

// FUpdating stops DataEvent from calling RecordChanged while UpdateData writes fields back. The
// flag is reset even when UpdateData throws.
void TDataLink::UpdateRecord() {
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

bool TDataLink::ExecuteAction(TBasicAction* Action) {
    if (FDataSource && Action->HandlesTarget(FDataSource)) {
        Action->ExecuteTarget(FDataSource);
        return true;
    }
    return false;
}

bool TDataLink::UpdateAction(TBasicAction* Action) {
    if (FDataSource && Action->HandlesTarget(FDataSource)) {
        Action->UpdateTarget(FDataSource);
        return true;
    }
    return false;
}

void TDataLink::DataSetScrolled(int) {
    DataSetChanged();
}
void TDataLink::FocusControl(TField**) {}
void TDataLink::RecordChanged(TField*) {}

// Deactivating moves the window back to the first row. ActiveChanged runs after the range is
// settled.
void TDataLink::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (Value)
        UpdateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    EditingChanged();
}

// Editing needs an edit-mode state and a link that is not read-only. Activity is set first.
void TDataLink::UpdateState() {
    SetActive(FDataSource && FDataSource->State() != dsInactive);
    SetEditing(FDataSource && dsEditModes.Contains(FDataSource->State()) && !FReadOnly);
}

// deUpdateState is handled even while inactive, because it is how activation reaches the link.
// Every other event is ignored until the link is active.
void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (Event) {
    case deFieldChange:
    case deRecordChange:
        // Info carries the changed field, or 0 for the whole record.
        if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        // Info is how many rows the data set's buffers shifted. The window moves by that much,
        // then by count, just enough to hold the active record. Example: first 0, window 3, Info
        // 0, active 5 gives last 2 and count 3, so FFirstRecord becomes 3 and DataSetScrolled(3)
        // is called.
        int count = 0;
        if (FDataSource->State() != dsSetKey) {
            const int active = DataSet()->FActiveRecord;
            const int first = FFirstRecord + int(Info);
            const int last = first + FBufferCount - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            FFirstRecord = first + count;
        }
        if (Event == deDataSetChange)
            DataSetChanged();
        else if (Event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(Info));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TMasterDataLink

TMasterDataLink::TMasterDataLink(TDataSet* ADataSet) : FDataSet(ADataSet) {}

TMasterDataLink::~TMasterDataLink() = default;

void TMasterDataLink::SetFieldNames(const String& Value) {
    if (FFieldNames != Value) {
        FFieldNames = Value;
        ActiveChanged();
    }
}

// Rebuilds the master field list from FFieldNames; at design time a failed lookup leaves it empty
// instead of throwing. The detail hears only while it is active and not being destroyed:
// OnMasterChange when fields resolved, else OnMasterDisable.
void TMasterDataLink::ActiveChanged() {
    FFields.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(FFields, FFieldNames);
        } catch (...) {
            FFields.clear();
            if (FDataSet->ComponentState().Contains(csDesigning)) return;
            throw;
        }
    }
    if (FDataSet->Active() && !FDataSet->ComponentState().Contains(csDestroying)) {
        if (Active() && !FFields.empty()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

// A layout change can replace field objects, so the list is looked up again.
void TMasterDataLink::LayoutChanged() {
    ActiveChanged();
}

// Fires when the whole record changed (nullptr) or when one of the master fields changed, but not
// in dsSetKey.
void TMasterDataLink::RecordChanged(TField* Field) {
    if (DataSource()->State() != dsSetKey && FDataSet->Active() && !FFields.empty() &&
        (!Field || std::find(FFields.begin(), FFields.end(), Field) != FFields.end()) && OnMasterChange)
        OnMasterChange(this);
}

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// Links are cut off by their fields, not through SetDataSource, so no link callback runs from the
// destructor.
TDataSource::~TDataSource() {
    FDataLinks.ForEach([](TDataLink* l) {
        l->FDataSource = nullptr;
        l->FActive = false;
        l->FEditing = false;
    });
    FDataLinks.Clear();
    if (FDataSet) FDataSet->FDataSources.Remove(this), FDataSet = nullptr;
}

// Each link is unfixed and detached with full notifications, then the source leaves its data set,
// all before the component's own BeforeDestruction.
void TDataSource::BeforeDestruction() {
    Destroying();
    FDataLinks.ForEach([](TDataLink* l) {
        l->FDataSourceFixed = false;
        l->SetDataSource(nullptr);
    });
    SetDataSet(nullptr);
    TComponent::BeforeDestruction();
}

// True if this source already lies in ADataSet's master chain, where feeding it from ADataSet
// would close a loop.
bool TDataSource::IsLinkedTo(TDataSet* ADataSet) const {
    TDataSet* ds = ADataSet;
    while (ds) {
        TDataSource* src = ds->GetDataSource();
        if (!src) break;
        if (src == this) return true;
        ds = src->DataSet();
    }
    return false;
}

// FreeNotification pairs with Notification below, so a freed data set detaches itself from this
// source.
void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (FDataSet == ADataSet) return;
    if (IsLinkedTo(ADataSet)) DatabaseError(SCircularDataLink, this);
    if (FDataSet) {
        FDataSet->RemoveFreeNotification(this);
        FDataSet->RemoveDataSource(this);
    }
    if (ADataSet) {
        ADataSet->FreeNotification(this);
        ADataSet->AddDataSource(this);
    }
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

// Disabling reports dsInactive to every link without touching the data set.
void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

// Auto-edit starts only from browse; in any other state nothing happens.
void TDataSource::Edit() {
    if (FAutoEdit && FState == dsBrowse) FDataSet->Edit();
}

// The data set recounts buffers before the link's state update, so the link's UpdateRange sees the
// new counts.
void TDataSource::AddDataLink(TDataLink* DataLink) {
    FDataLinks.Add(DataLink);
    DataLink->FDataSource = this;
    if (FDataSet) FDataSet->UpdateBufferCount();
    DataLink->UpdateState();
}

// The reverse order from adding: the link goes inactive first, then the buffers are recounted.
void TDataSource::RemoveDataLink(TDataLink* DataLink) {
    DataLink->FDataSource = nullptr;
    FDataLinks.Remove(DataLink);
    DataLink->UpdateState();
    if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyLinkTypes(TDataEvent Event, NativeInt Info, bool LinkType) {
    // The last link to join hears first. A link that leaves while the others are told (a
    // control freed by a handler) is not told any more.
    FDataLinks.ForEachBackward([&](TDataLink* l) {
        if (l->FVisualControl == LinkType) l->DataEvent(Event, Info);
    });
}

void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) {
    // Non-visual links (details) hear of a change before the controls do.
    NotifyLinkTypes(Event, Info, false);
    NotifyLinkTypes(Event, Info, true);
}

// deUpdateState recomputes this source's state, and SetState passes it on to the links. Other
// events are dropped while inactive, and links hear them before the OnDataChange handler.
void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive) return;
    NotifyDataLinks(Event, Info);
    switch (Event) {
    case deFieldChange:
        if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::UpdateState() {
    SetState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
}

// Links are told before the handlers run. Leaving dsInactive also fires OnDataChange with nullptr,
// so handlers see the first record.
void TDataSource::SetState(TDataSetState Value) {
    if (FState == Value) return;
    const TDataSetState prior = FState;
    FState = Value;
    NotifyDataLinks(deUpdateState, 0);
    if (!ComponentState().Contains(csDestroying)) {
        if (OnStateChange) OnStateChange(this);
        if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// TDataSetBlobStream

TDataSetBlobStream::TDataSetBlobStream(TBlobField* Field, TBlobStreamMode Mode) : FField(Field), FMode(Mode) {
    // Writing needs a data set in a write mode and a writable field. In edit or insert the
    // EditsBegun count is remembered so Commit can tell whether the same edit is still open. In
    // other write modes FEdit stays 0, which skips that check.
    if (Mode != bmRead) {
        TDataSet* ds = Field->DataSet();
        if (!ds || !dsWriteModes.Contains(ds->State())) DatabaseError(SNotEditing, ds);
        if (Field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()});
        if (dsEditModes.Contains(ds->State()) && ds->State() != dsSetKey) FEdit = ds->EditsBegun();
    }
    // Read and read-write streams start with the field's current bytes, positioned at 0.
    if (Mode != bmWrite) {
        const TBytes b = Field->AsBytes();
        if (!b.empty()) TMemoryStream::Write(b.data(), Integer(b.size()));
        TMemoryStream::Seek(0, soBeginning);
    }
}

TDataSetBlobStream::~TDataSetBlobStream() {
    // Free() stored the value in BeforeDestruction, where a failure reaches the caller; after a
    // plain delete a failed store is reported.
    if (FModified) DestructorCleanup(this, [this] { Commit(); });
}

// Storing here lets a failure reach the caller of Free().
void TDataSetBlobStream::BeforeDestruction() {
    TMemoryStream::BeforeDestruction();
    Commit();
}

// Every write or resize marks the stream modified; a read-only stream throws instead.
Integer TDataSetBlobStream::Write(const void* Buffer, Integer Count) {
    if (FMode == bmRead) throw EStreamError(QStringLiteral("Stream write error"));
    FModified = true;
    return TMemoryStream::Write(Buffer, Count);
}

void TDataSetBlobStream::SetSize(Int64 NewSize) {
    if (FMode == bmRead) throw EStreamError(QStringLiteral("Stream write error"));
    FModified = true;
    TMemoryStream::SetSize(NewSize);
}

// FModified is cleared before the checks, so a store that throws is not tried again by the
// destructor.
void TDataSetBlobStream::Commit() {
    if (!FModified) return;
    FModified = false;
    // Posted, cancelled or moved on since: the data set stands in another edit or in none, and
    // perhaps on another record, which must not take this value.
    if (TDataSet* ds = FField->DataSet();
        FEdit != 0 && ds && (!(ds->State() == dsEdit || ds->State() == dsInsert) || ds->EditsBegun() != FEdit))
        DatabaseError(QStringLiteral("The edit this blob stream was opened in has ended: its value is not stored"), ds);
    // The whole buffer becomes the field's value, whatever the current position.
    const auto* p = static_cast<const uint8_t*>(Memory());
    FField->SetAsBytes(TBytes(p, p + Size()));
}

// Publishes the three properties; AutoEdit and Enabled default to true.
KVT_PUBLISHED(TDataSource) {
    P.Prop("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
    P.Prop("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    P.Prop("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
}
KVT_REGISTER_CLASS(TDataSource)
