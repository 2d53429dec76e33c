// The field data link of the editors and the editors' small companions: image settings,
// placeholder text and the tool-tip window.
//
// The link holds the fields it binds in FFields, rebuilt by UpdateFieldList whenever the data
// set's layout or activity changes; while the data set's controls are disabled it holds none.

#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/DBCtrlsEhPublish.h"

#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ImgList.h"

#include <QScopeGuard>
#include <QStringList>

namespace {
// True only for a non-null field of memo or wide-memo type; SetText uses it to write memo text
// with SetAsString instead of going through the field's SetText.
bool IsMemoField(TField* f) {
    return f && (f->DataType() == ftMemo || f->DataType() == ftWideMemo);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TFieldDataLinkEh

TFieldDataLinkEh::TFieldDataLinkEh() {
    SetVisualControl(true);
}

bool TFieldDataLinkEh::Active() const {
    // A data-independent link counts as active with no data set at all; a bound link also needs a
    // field to have been found, so it is inactive while FFields is empty (for example while
    // controls are disabled).
    return FDataIndepended || (TDataLink::Active() && Field() != nullptr);
}

bool TFieldDataLinkEh::CanModify() {
    // With no data set there is nothing to protect, so data-independent editing is always allowed;
    // a bound link with no field found cannot modify.
    if (FDataIndepended) return true;
    TField* f = Field();
    return f && f->CanModify();
}

bool TFieldDataLinkEh::DataSetActive() const {
    // Each step guards the one after it, so a missing source, a missing data set and an inactive
    // data set all give false.
    return DataSource() && DataSource()->DataSet() && DataSource()->DataSet()->Active();
}

TField* TFieldDataLinkEh::GetFieldsField(int Index) const {
    // Out-of-range indexes, negative ones included, give nullptr: with two fields bound, index 2
    // returns nullptr.
    if (Index < 0 || Index >= int(FFields.size())) return nullptr;
    return FFields[size_t(Index)];
}

bool TFieldDataLinkEh::IsDataIndepended() const {
    // The link is data-independent only when it has neither a source nor a field name; setting
    // either one makes it bound again, through UpdateDataIndepended.
    return DataSource() == nullptr && FFieldName.isEmpty();
}

bool TFieldDataLinkEh::HoldsField(TField* Field) const {
    // A linear search of FFields; since FFields is emptied while controls are disabled, no field
    // is held then.
    return std::find(FFields.begin(), FFields.end(), Field) != FFields.end();
}

bool TFieldDataLinkEh::Edit() {
    // Data-independent editing is tracked by the link itself: it starts once, only when not
    // ReadOnly, and clears FModified. Bound editing goes through the data set, and FEditing is
    // only written there by EditingChanged.
    if (FDataIndepended) {
        if (!FEditing && !ReadOnly()) {
            FEditing = true;
            FModified = false;
            if (OnEditingChange) OnEditingChange(this);
        }
    } else if (CanModify()) {
        TDataLink::Edit();
    }
    return FEditing;
}

void TFieldDataLinkEh::Reset() {
    // Treated as a whole-record change, so the owner reloads its display and FModified is cleared,
    // unless PendingEditKept holds the user's text.
    RecordChanged(nullptr);
}

void TFieldDataLinkEh::SetText(const String& Text) {
    if (FDataIndepended) {
        // The independent value is held by the link itself, and the owner is told through a
        // whole-record change.
        DataIndependentValue = Variant(Text);
        RecordChanged(nullptr);
        return;
    }
    // A link that names a field it has not found (no data set yet) has nothing to write to.
    TField* f = Field();
    if (!f) return;
    if (IsMemoField(f))
        f->SetAsString(Text);
    else
        f->SetText(Text);
}

void TFieldDataLinkEh::SetValue(const Variant& Value) {
    if (FDataIndepended) {
        DataIndependentValue = Value;
        RecordChanged(nullptr);
        return;
    }
    if (FFields.size() > 1) {
        if (VarIsNull(Value)) {
            // A null value clears every bound field rather than being checked against the array
            // shape.
            for (TField* f : FFields)
                f->Clear();
            return;
        }
        // Each field takes its element; a value of the wrong shape is refused before anything
        // is written, so that no field is left half-assigned.
        if (!VarIsArray(Value) || VarArrayDimCount(Value) != 1 ||
            VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 < int(FFields.size()))
            DatabaseErrorFmt(QStringLiteral("Value for fields '%s' must be an array of %d values"),
                             {FFieldName, int(FFields.size())}, FControl);
        // Elements are taken from the array's own low bound, so an array over 1..3 feeds three
        // fields Value[1], Value[2], Value[3]; elements past the field count are left unused.
        int low = VarArrayLowBound(Value, 1);
        for (size_t i = 0; i < FFields.size(); ++i)
            FFields[i]->SetValue(Value[low + int(i)]);
        return;
    }
    // With one field or none, a missing field makes this a no-op.
    if (TField* f = Field()) f->SetValue(Value);
}

void TFieldDataLinkEh::SetDataSource(TDataSource* Value) {
    // Setting the same source again does nothing; otherwise the mode is rechecked because dropping
    // the source with an empty field name makes the link data-independent.
    if (Value == DataSource()) return;
    TDataLink::SetDataSource(Value);
    UpdateDataIndepended();
}

void TFieldDataLinkEh::SetFieldName(const String& Value) {
    if (Value == FFieldName) return;
    // The fields are looked up under the new name before the mode is rechecked.
    FFieldName = Value;
    UpdateFieldList();
    UpdateDataIndepended();
}

void TFieldDataLinkEh::SetMultiFields(bool Value) {
    if (Value == FMultiFields) return;
    FMultiFields = Value;
    // Switching this changes how FFieldName is read (one name or a list of names), so the fields
    // are looked up again.
    UpdateFieldList();
}

void TFieldDataLinkEh::UpdateDataIndepended() {
    bool di = IsDataIndepended();
    if (di == FDataIndepended) return;
    FDataIndepended = di;
    // Each switch of mode starts the independent value at null. On entering independent mode the
    // owner is told, so it shows that empty value.
    DataIndependentValue = Variant::FromNull();
    LayoutChanged();
    if (di) RecordChanged(nullptr);
}

void TFieldDataLinkEh::UpdateFieldList() {
    // A name that is not found leaves the link without a field, never with the fields of the
    // name before: the owner would go on writing to a field it no longer names.
    TNoticeErrors errors;
    // Each step goes through errors.Run on its own, so a failed lookup still lets the editing
    // state and the display be refreshed before the failure is raised at the end.
    errors.Run([&] { FFields = LookUpFields(); });
    if (errors.Failed()) FFields.clear();
    errors.Run([&] { EditingChanged(); });
    errors.Run([&] { RecordChanged(nullptr); });
    errors.Raise();
    // Right-to-left text alignment of the bound field needs the window rebuilt; there is no
    // right-to-left edit window style here, so nothing further to check.
}

TFieldsArrEh TFieldDataLinkEh::LookUpFields() {
    TFieldsArrEh list;
    // An inactive link or an empty name gives an empty list. Multi-field names go through
    // GetFieldsByNames when there is an owning control, otherwise through the data set's
    // GetFieldList.
    if (TDataLink::Active() && !FFieldName.isEmpty()) {
        TDataSet* ds = DataSet();
        if (FMultiFields) {
            if (FControl) {
                GetFieldsByNames(&list, ds, FControl, FFieldName);
            } else {
                ds->GetFieldList(list, FFieldName);
            }
        } else if (FControl) {
            // With a control, a missing field is reported with the control attached; without one,
            // FieldByName does the reporting.
            TField* f = ds->FindField(FFieldName);
            if (!f) DatabaseErrorFmt(DBConsts::SFieldNotFound, {FFieldName}, FControl);
            list.push_back(f);
        } else {
            list.push_back(ds->FieldByName(FFieldName));
        }
    }
    return list;
}

void TFieldDataLinkEh::ActiveChanged() {
    // Fields are rebuilt before OnActiveChange, so the handler sees the new list.
    UpdateFieldList();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLinkEh::LayoutChanged() {
    UpdateFieldList();
}

void TFieldDataLinkEh::EditingChanged() {
    // Editing means the data set is editing and this link may modify. Each change of that state
    // discards the modified flag and tells the owner.
    bool e = TDataLink::Editing() && CanModify();
    if (e == FEditing) return;
    FEditing = e;
    FModified = false;
    if (OnEditingChange) OnEditingChange(this);
}

bool TFieldDataLinkEh::PendingEditKept() const {
    TDataSet* ds = DataSet();
    // A kept edit needs user changes, fields saved when the controls were disabled, and a data set
    // that keeps edits while its controls are disabled.
    if (!FModified || FFieldsWhenDisabled.empty() || !ds || !ds->EditKeptWhileControlsDisabled())
        return false;
    // A lookup's value is its key fields.
    TFieldsArrEh edited;
    for (TField* f : FFieldsWhenDisabled) {
        edited.push_back(f);
        // Example: a lookup field keyed on CustId adds CustId to the list; if the program wrote
        // CustId while controls were off, the edit is not kept.
        if (f->FieldKind() == fkLookup) ds->GetFieldList(edited, f->KeyFields());
    }
    for (TField* f : ds->FieldsWrittenWhileControlsDisabled())
        if (std::find(edited.begin(), edited.end(), f) != edited.end()) return false;
    return true;
}

void TFieldDataLinkEh::RecordChanged(TField* Field) {
    // A change to a field this link does not bind is ignored; a null Field means the whole record
    // changed.
    if (Field && !HoldsField(Field)) return;
    // Controls coming back on leave the user's unfinished text alone, as a change of another
    // field does with controls on.
    if (!Field && PendingEditKept()) return;
    if (OnDataChange) OnDataChange(this);
    // Cleared after the owner has reloaded its display from the data.
    FModified = false;
}

void TFieldDataLinkEh::UpdateData() {
    // Independent mode has no field to write to: the owner's handler takes the value, and editing
    // ends.
    if (FDataIndepended) {
        if (FModified && OnUpdateData) OnUpdateData(this);
        FEditing = false;
        FModified = false;
        return;
    }
    if (!FModified) return;
    if (!Field() && !FFieldsWhenDisabled.empty()) {
        // A post while controls are off: the user's edit is written unless the program wrote
        // its field, whose value then wins.
        if (PendingEditKept() && OnUpdateData) {
            // The saved fields are swapped in so the handler reaches them through the link; the
            // scope guard swaps them back even if the handler throws.
            FFields.swap(FFieldsWhenDisabled);
            const auto back = qScopeGuard([this] { FFields.swap(FFieldsWhenDisabled); });
            OnUpdateData(this);
        }
        FModified = false;
        return;
    }
    // A bound link with no field drops the modification without writing.
    if (Field() && OnUpdateData) OnUpdateData(this);
    FModified = false;
}

void TFieldDataLinkEh::FocusControl(TField** Field) {
    // Only a field this link binds is taken. Setting *Field to null is the only signal that focus
    // was handled, and it is given only when the control can take focus.
    if (!Field || !*Field || !HoldsField(*Field)) return;
    auto* wc = dynamic_cast<TWinControl*>(FControl);
    if (wc && wc->CanFocus()) {
        *Field = nullptr;
        wc->SetFocus();
    }
}

void TFieldDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
    TDataLink::DataEvent(Event, Info);
    // A nonzero Info means controls came back on; zero means they were disabled.
    if (Event == deDisabledStateChange) {
        if (Info) {
            UpdateFieldList();
        } else {
            TDataSet* ds = DataSet();
            // The old snapshot is cleared first, so it never outlives the state it was taken in.
            // Emptying FFields stops writes and per-field notices while disabled.
            FFieldsWhenDisabled.clear();
            if (FModified && ds && ds->EditKeptWhileControlsDisabled()) FFieldsWhenDisabled = FFields;
            FFields.clear();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TEditImageEh

TEditImageEh::TEditImageEh(TWinControl* EditControl) : FEditControl(EditControl) {}

void TEditImageEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TEditImageEh*>(Source)) {
        // Each property goes through its setter, so every real change reaches the edit control.
        SetImages(s->Images());
        SetImageIndex(s->ImageIndex());
        SetVisible(s->Visible());
        SetWidth(s->Width());
        return;
    }
    TPersistent::Assign(Source);
}

void TEditImageEh::Changed() {
    // The image object passes itself as LPARAM so the control knows which settings changed; a
    // change of index only invalidates, since it does not change the layout.
    if (FEditControl) FEditControl->Perform(CM_EDITIMAGECHANGEDEH, 0, LPARAM(this));
}

void TEditImageEh::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    if (FEditControl) FEditControl->Invalidate();
}

void TEditImageEh::SetImages(TCustomImageList* Value) {
    if (Value == FImages) return;
    FImages = Value;
    // Registers the edit control to be notified when the image list is freed.
    if (FImages && FEditControl) FImages->FreeNotification(FEditControl);
    Changed();
}

void TEditImageEh::SetUseImageHeight(bool Value) {
    if (Value == FUseImageHeight) return;
    FUseImageHeight = Value;
    Changed();
}

void TEditImageEh::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    Changed();
}

void TEditImageEh::SetWidth(int Value) {
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// TControlEmptyDataInfoEh

TControlEmptyDataInfoEh::TControlEmptyDataInfoEh(TCustomDBEditEh* Control)
    : FControl(Control), FFont(std::make_unique<TFont>()) {
    // The placeholder starts from the control's font, in silver italic.
    FFont->Assign(Control->Font());
    FFont->SetColor(clSilver);
    {
        TFontStyles st = FFont->Style();
        st.Include(fsItalic);
        FFont->SetStyle(st);
    }
    // The handler is attached after these changes so they do not clear FParentFont.
    FFont->OnChange = TNotifyEvent(this, &TControlEmptyDataInfoEh::FontChanged);
    FAlignment = Control->Alignment();
}

TControlEmptyDataInfoEh::~TControlEmptyDataInfoEh() = default;

void TControlEmptyDataInfoEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TControlEmptyDataInfoEh*>(Source)) {
        SetText(s->Text());
        // The font is copied first, because SetFont clears ParentFont through FontChanged; the
        // source's ParentFont is applied after that.
        if (!s->ParentFont()) SetFont(s->Font());
        SetParentFont(s->ParentFont());
        // An unstored alignment is not copied, so this object keeps following its own control.
        if (s->AlignmentIsStored()) SetAlignment(s->Alignment());
        return;
    }
    TPersistent::Assign(Source);
}

void TControlEmptyDataInfoEh::FontChanged(TObject*) {
    // Any font change made outside RefreshDefaultFont means the font is now chosen explicitly.
    FParentFont = false;
    PaintEmptyDataInfo();
}

void TControlEmptyDataInfoEh::SetText(const String& Value) {
    if (Value == FText) return;
    FText = Value;
    PaintEmptyDataInfo();
}

void TControlEmptyDataInfoEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

void TControlEmptyDataInfoEh::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    RefreshDefaultFont();
    PaintEmptyDataInfo();
}

TAlignment TControlEmptyDataInfoEh::Alignment() const {
    // Until an alignment is stored, the control's alignment is used.
    return FAlignmentIsStored ? FAlignment : FControl->Alignment();
}

void TControlEmptyDataInfoEh::SetAlignment(TAlignment Value) {
    // Marking the alignment stored first copies the control's alignment into FAlignment: with a
    // left-aligned control and Value right, FAlignment goes left and then right, and the
    // placeholder is repainted.
    SetAlignmentIsStored(true);
    if (Value == FAlignment) return;
    FAlignment = Value;
    PaintEmptyDataInfo();
}

void TControlEmptyDataInfoEh::SetAlignmentIsStored(bool Value) {
    if (Value == FAlignmentIsStored) return;
    FAlignmentIsStored = Value;
    if (Value) FAlignment = FControl->Alignment();
    PaintEmptyDataInfo();
}

void TControlEmptyDataInfoEh::RefreshDefaultFont() {
    if (!FParentFont) return;
    TNotifyEvent saved = FFont->OnChange;
    // The handler is detached so that copying size, name and charset does not clear FParentFont
    // through FontChanged; colour and style stay as they are.
    FFont->OnChange = nullptr;
    FFont->SetSize(FControl->Font()->Size());
    FFont->SetName(FControl->Font()->Name());
    FFont->SetCharset(FControl->Font()->Charset());
    FFont->OnChange = saved;
    PaintEmptyDataInfo();
}

// The edit window draws the placeholder itself (as its hint text) in this object's font, colour
// and alignment; it is handed the text only while the placeholder is to show.
void TControlEmptyDataInfoEh::PaintEmptyDataInfo() {
    FControl->ShowEmptyDataInfo(Showing() ? FText : String(), FFont.get(), Alignment());
}

bool TControlEmptyDataInfoEh::Showing() const {
    // Shown only when there is placeholder text, the control is not focused and its own text is
    // empty.
    return !FText.isEmpty() && !FControl->Focused() && FControl->Text().isEmpty();
}

// ---------------------------------------------------------------------------------------------
// TToolTipsWindow

TRect TToolTipsWindow::CalcHintRect(int MaxWidth, const String& AHint, void* AData) {
    // AData is taken as a TFont, applied before measuring so the rectangle fits that font.
    if (AData) Font()->Assign(static_cast<TFont*>(AData));
    return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
}

// ---------------------------------------------------------------------------------------------
// Stored properties of the image and placeholder settings

KVT_PUBLISHED(TEditImageEh) {
    using C = TEditImageEh;
    // Defaults matching these values are not written.
    P.Prop("ImageIndex", &C::ImageIndex, &C::SetImageIndex).Default(-1);
    P.Prop("Images", &C::Images, &C::SetImages);
    P.Prop("UseImageHeight", &C::UseImageHeight, &C::SetUseImageHeight).Default(true);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(false);
    P.Prop("Width", &C::Width, &C::SetWidth).Default(0);
}

KVT_PUBLISHED(TControlEmptyDataInfoEh) {
    using C = TControlEmptyDataInfoEh;
    P.Prop("Text", &C::Text, &C::SetText);
    // The font is stored only when it is not taken from the control.
    P.Prop("Font", &C::Font, &C::SetFont).Stored([](C* e) { return !e->ParentFont(); });
    P.Prop("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    // AlignmentIsStored is never written itself; loading Alignment sets it again through
    // SetAlignment.
    P.Prop("Alignment", &C::Alignment, &C::SetAlignment).Stored(&C::AlignmentIsStored);
    P.Prop("AlignmentIsStored", &C::AlignmentIsStored, &C::SetAlignmentIsStored).Stored(false);
}
