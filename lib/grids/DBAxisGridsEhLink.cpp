// The axis grid's data link: the field map (data-set field indexes in column order) and the
// translation of the data set's link events into the grid's hooks. The link also carries the
// flag that the in-place editor holds a change not yet written into the record.

#include "lib/grids/DBAxisGridsEh.h"

#include <cassert>

TAxisGridDataLinkEh::TAxisGridDataLinkEh(TCustomDBAxisGridEh* Grid) : FGrid(Grid) {
    SetVisualControl(true);
}

TAxisGridDataLinkEh::~TAxisGridDataLinkEh() {
    ClearMapping();
}

bool TAxisGridDataLinkEh::AddMapping(const String& FieldName) {
    if (FFieldCount >= MaxMapSize)
        RaiseInvalidGridOperation(QStringLiteral("Grid requested to display more than 256 columns"));
    TField* field = nullptr;
    if (TDataSet* ds = DataSet()) field = FSparseMap ? ds->FindField(FieldName) : ds->FieldByName(FieldName);
    if (FFieldMapSize == FFieldCount) {
        Int64 newSize = FFieldMapSize == 0 ? 8 : Int64(FFieldMapSize) * 2;
        if (newSize < FFieldCount) newSize = Int64(FFieldCount) + 1;
        if (newSize > MaxMapSize) newSize = MaxMapSize;
        FFieldMap.resize(size_t(newSize));
        FFieldMapSize = int(newSize);
    }
    assert(FFieldCount < FFieldMapSize);
    if (field) {
        FFieldMap[size_t(FFieldCount)] = field->Index();
        field->FreeNotification(FGrid);
    } else {
        FFieldMap[size_t(FFieldCount)] = -1;
    }
    ++FFieldCount;
    return true;
}

void TAxisGridDataLinkEh::ClearMapping() {
    FFieldMap.clear();
    FFieldMap.shrink_to_fit();
    FFieldMapSize = 0;
    FFieldCount = 0;
}

int TAxisGridDataLinkEh::GetMappedFieldIndex(int I) const {
    if (I < 0 || I >= FFieldCount) return -1;
    return FFieldMap[size_t(I)];
}

TField* TAxisGridDataLinkEh::GetFields(int I) const {
    const int idx = GetMappedFieldIndex(I);
    if (idx < 0) return nullptr;
    TDataSet* ds = DataSet();
    if (!ds || idx >= ds->FieldCount()) return nullptr;
    return ds->Fields()->Fields(idx);
}

bool TAxisGridDataLinkEh::DefaultFields() const {
    TDataSet* ds = DataSet();
    if (!ds) return true;
    if (FSparseMap)
        for (int i = 0; i < FFieldCount; ++i)
            if (FFieldMap[size_t(i)] < 0) return false;
    return ds->DefaultFields();
}

bool TAxisGridDataLinkEh::CheckConsistency() const {
    if (FFieldCount < 0 || FFieldCount > FFieldMapSize || FFieldMapSize > MaxMapSize) return false;
    if (size_t(FFieldMapSize) != FFieldMap.size()) return false;
    TDataSet* ds = DataSet();
    for (int i = 0; i < FFieldCount; ++i) {
        const int idx = FFieldMap[size_t(i)];
        if (idx < 0) {
            if (!FSparseMap) return false;
        } else if (!ds || idx >= ds->FieldCount()) {
            return false;
        }
    }
    return true;
}

void TAxisGridDataLinkEh::Reset() {
    if (FModified)
        RecordChanged(nullptr);
    else
        FGrid->CancelEditing();
}

void TAxisGridDataLinkEh::TakeBookmark() {
    if (Active() && DataSet()) FLastBookmark = DataSet()->GetBookmark();
}

void TAxisGridDataLinkEh::ActiveChanged() {
    // Cached fields may belong to a closed data set: every column looks its field up again.
    FGrid->AxisBars()->ActiveChanged();
    FGrid->LinkActiveChanged(Active());
    FModified = false;
    TakeBookmark();
}

void TAxisGridDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deDisabledStateChange && Info == 0) {
        // The program's code runs unseen from here on: what the edited field holds now tells,
        // when controls come back on, whether the code replaced it.
        FModifiedWhenDisabled = FModified;
        FFieldTextWhenDisabled = FModified && Active() ? FGrid->SelectedFieldEditText() : String();
        FDroppedForWrite = false;
    }
    if (Event == deDisabledStateChange && Info == 1) {
        // The program's code ended the record's edit unseen (a cancel; a post has written the
        // text already): the user's unfinished text goes with it, as with controls on, before
        // anything the enabling does could write it into the record now current.
        TDataSet* ds = DataSet();
        if (FModified && FModifiedWhenDisabled && ds && ds->EditEndedWhileControlsDisabled())
            FModified = false;
    }
    TDataLink::DataEvent(Event, Info);
    if (Event == deDisabledStateChange) FGrid->AxisBars()->ActiveChanged();
}

bool TAxisGridDataLinkEh::EditedFieldWrittenUnseen() const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->EditKeptWhileControlsDisabled()) return false;
    for (TField* f : ds->FieldsWrittenWhileControlsDisabled())
        if (FGrid->IsEditedField(f)) return true;
    return false;
}

bool TAxisGridDataLinkEh::PendingEditKept() const {
    TDataSet* ds = DataSet();
    return FModified && FModifiedWhenDisabled && Active() && ds && ds->EditKeptWhileControlsDisabled() &&
           !EditedFieldWrittenUnseen() && FGrid->SelectedFieldEditText() == FFieldTextWhenDisabled;
}

void TAxisGridDataLinkEh::DataSetChanged() {
    // The whole-view notice of controls coming back on leaves the user's pending edit pending
    // when the program's code left its field alone. When the code wrote that field, its value
    // replaces the text as it does with controls on: nothing selected, the next key goes on.
    TDataSet* ds = DataSet();
    const bool keep = PendingEditKept();
    const bool replaced = FDroppedForWrite || (!keep && FModified && FModifiedWhenDisabled && ds &&
                                               ds->EditKeptWhileControlsDisabled());
    FDroppedForWrite = false;
    // The editor reloading loses the focus, which writes a pending edit: not the replaced one.
    if (replaced) FModified = false;
    FGrid->LinkDataSetChanged();
    if (!keep) FModified = false;
    if (replaced && FGrid->InplaceEditor()) FGrid->InplaceEditor()->Deselect();
    TakeBookmark();
}

void TAxisGridDataLinkEh::DataSetScrolled(int Distance) {
    FGrid->LinkDataSetScrolled(Distance);
    TakeBookmark();
}

void TAxisGridDataLinkEh::EditingChanged() {
    if (DataSet() && DataSet()->State() == dsBrowse) FModified = false;
    FGrid->LinkEditingChanged();
}

void TAxisGridDataLinkEh::FocusControl(TField** Field) {
    if (!Field || !*Field) return;
    FGrid->SetSelectedField(*Field);
    if (FGrid->SelectedField() == *Field && FGrid->TryAcquireFocus()) {
        *Field = nullptr;
        FGrid->ShowEditor();
    }
}

void TAxisGridDataLinkEh::LayoutChanged() {
    const bool saved = FGrid->FLayoutFromDataset;
    FGrid->FLayoutFromDataset = true;
    try {
        FGrid->RequestLayoutUpdate();
    } catch (...) {
        FGrid->FLayoutFromDataset = saved;
        throw;
    }
    FGrid->FLayoutFromDataset = saved;
    TDataLink::LayoutChanged();
}

void TAxisGridDataLinkEh::RecordChanged(TField* Field) {
    // What the user types is kept over a program's change of another field of the record: only
    // a change of the edited field itself, or of the whole record, replaces it.
    const bool edited = !Field || FGrid->IsEditedField(Field);
    FGrid->LinkRecordChanged(Field);
    if (edited) FModified = false;
}

void TAxisGridDataLinkEh::UpdateData() {
    if (FInUpdateData || !Active()) return;
    FInUpdateData = true;
    struct Clear {
        TAxisGridDataLinkEh* l;
        ~Clear() { l->FInUpdateData = false; }
    } guard{this};
    // The program's write of the edited field, unseen while controls were off, wins over the
    // user's unfinished text there, as it does with controls on: the text is not written.
    if (FModified && FModifiedWhenDisabled && EditedFieldWrittenUnseen()) {
        FModified = false;
        FDroppedForWrite = true;
    }
    // The edit the text was typed in has ended before the link heard of it (a cancelled insert
    // takes its row away first): the text went with it, as a cancel's does.
    if (FModified && DataSet() && !dsEditModes.Contains(DataSet()->State())) FModified = false;
    if (FModified) FGrid->UpdateData();
    // Cleared only after the value reached the record: a failed write keeps the pending edit.
    FModified = false;
}
