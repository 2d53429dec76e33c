// The data-aware edit: binding, text and value flow between the window and the data, editing
// keys, focus handling, the in-place protocol with a hosting grid.
//
// The text shown comes from the data (RefreshFromField) and goes back to it (UpdateData); both
// run through the field data link's notifications, so a change made by the data set, by code or
// by the user takes one path.

#include "lib/tools/DBCtrlsEh.h"

#include "lib/toolscore/DynVarsEh.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QWidget>

#include <climits>
#include <cmath>

namespace {
// The strip along the bottom of the text area on which the edit draws its required mark.
class TRequiredMarkEh : public TCustomControl {
public:
    explicit TRequiredMarkEh(TCustomDBEditEh* Edit) : TCustomControl(Edit), FEdit(Edit) {}
    TCustomDBEditEh* FEdit;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(FEdit->Color());
        Canvas()->FillRect(ClientRect());
        Canvas()->Pen()->SetStyle(psDot);
        Canvas()->Pen()->SetColor(clRed);
        Canvas()->MoveTo(0, 0);
        Canvas()->LineTo(Width(), 0);
    }
};

// Lets the edit draw over what the window painted (image, flat frame).
class TPaintOverFilterEh : public QObject {
public:
    explicit TPaintOverFilterEh(QObject* Parent) : QObject(Parent) {}
    std::function<void(QWidget*)> Paint;
    std::function<void()> FocusOut;

protected:
    bool eventFilter(QObject* Obj, QEvent* Ev) override {
        if (Ev->type() == QEvent::FocusOut && FocusOut) GuardedCall(FocusOut);
        if (Ev->type() != QEvent::Paint || !Paint) return false;
        auto* w = static_cast<QWidget*>(Obj);
        // The window's own painting first, then the edit's on top. The paint event is taken
        // either way: Qt must not paint the widget a second time.
        static_cast<QObject*>(w)->event(Ev);
        GuardedCall([this, w] { Paint(w); });
        return true;
    }
};

// The window draws the edit's own password character instead of the style's bullet.
class TPasswordCharStyleEh : public QProxyStyle {
public:
    explicit TPasswordCharStyleEh(TCustomEdit* Edit) : FEdit(Edit) {}
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Ret) const override {
        if (Hint == SH_LineEdit_PasswordCharacter && FEdit->PasswordChar() != Char(0))
            return FEdit->PasswordChar().unicode();
        return QProxyStyle::styleHint(Hint, Option, Widget, Ret);
    }

private:
    TCustomEdit* FEdit;
};

bool IsMemoField(TField* f) {
    return f && (f->DataType() == ftMemo || f->DataType() == ftWideMemo);
}
bool IsStringField(TField* f) {
    return f && (f->DataType() == ftString || f->DataType() == ftWideString);
}
// A number field that holds decimals (float, currency, BCD): it takes either separator, as the
// number edit and the grid's cells do.
bool TakesDecimals(TField* f) {
    return dynamic_cast<TNumericField*>(f) && f->IsValidChar(FormatSettings().DecimalSeparator);
}

String VariantAsEditText(const Variant& v) {
    if (VarIsNull(v) || v.IsEmpty() || VarIsArray(v)) return String();
    try {
        return VarToStr(v);
    } catch (const Exception&) {
        return String();
    }
}
bool IsDateTimeField(TField* f) {
    return dynamic_cast<TDateTimeField*>(f) || dynamic_cast<TSQLTimeStampField*>(f);
}
// The format a date-time field's edit text is written in.
String DateTimeEditFormat(TField* f) {
    auto* dt = dynamic_cast<TDateTimeField*>(f);
    return dt ? dt->EditFormat() : QStringLiteral("c");
}
// The format a date-time field's display text is written in.
String DateTimeDisplayFormat(TField* f) {
    String format;
    if (auto* dt = dynamic_cast<TDateTimeField*>(f)) format = dt->DisplayFormat();
    if (auto* ts = dynamic_cast<TSQLTimeStampField*>(f)) format = ts->DisplayFormat();
    return format.isEmpty() ? DateTimeEditFormat(f) : format;
}
// Text read as the field reads its text: a date field a date, a time field a time.
bool TextToDateTime(TField* f, const String& Text, TDateTime& d) {
    switch (f->DataType()) {
    case ftDate:
        return TryStrToDate(Text, d);
    case ftTime:
        return TryStrToTime(Text, d);
    default:
        return TryStrToDateTime(Text, d);
    }
}
} // namespace

TCustomDBEditEh::TCustomDBEditEh(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
    FControlStyle += csCaptureMouse;
    FControlStyle += csReplicatable;
    FDataLink.reset(CreateFieldDataLink());
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TCustomDBEditEh::DataChanged);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TCustomDBEditEh::EditingChanged);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TCustomDBEditEh::UpdateDataHandler);
    FDataLink->OnActiveChange = TNotifyEvent(this, &TCustomDBEditEh::ActiveChanged);
    // The buttons come from virtual factories: they are made in AfterConstruction.
    FEditImage.reset(CreateEditImage());
    FMRUList = std::make_unique<TMRUListEh>(this);
    FMRUList->OnSetDropDown = TSetDropDownEventEh(this, &TCustomDBEditEh::MRUListDropDown);
    FMRUList->OnSetCloseUpEvent = TSetCloseUpEventEh(this, &TCustomDBEditEh::MRUListCloseUp);
    FDynProps = std::make_unique<TDynVarsEh>(this);
    FEmptyDataInfo = std::make_unique<TControlEmptyDataInfoEh>(this);
    UpdateEditReadOnly();
    UpdateImageIndex();
    FButtonsPanel = new TPanel(this);
    FButtonsPanel->SetBevelOuter(bvNone);
    FButtonsPanel->SetParentBackground(false);
    FButtonsPanel->SetCaption(String());
    FButtonsPanel->SetVisible(false);
    FButtonsPanel->SetBounds(0, 0, 0, 0);
    FButtonsPanel->SetParent(this);
}

TCustomDBEditEh::~TCustomDBEditEh() {
    *FAlive = false;
    FDropDownWatch.reset();
    // The link may still report to the edit while it goes; silence it first.
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnEditingChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    FDataLink->OnActiveChange = nullptr;
    FEditImage.reset();
    FEditButton.reset();
    FEditButtons.reset();
    FDataLink.reset();
    FMRUList.reset();
    FEmptyDataInfo.reset();
    FDynProps.reset();
}

TFieldDataLinkEh* TCustomDBEditEh::CreateFieldDataLink() {
    return new TFieldDataLinkEh();
}

bool TCustomDBEditEh::IsEnabledWithData() {
    return Enabled() && FDataLink->Active();
}

TAlignment TCustomDBEditEh::FieldAlignment() {
    return Field() ? Field()->Alignment() : taLeftJustify;
}

String TCustomDBEditEh::FieldEditMask() {
    return Field() ? Field()->EditMask() : String();
}

// ---------------------------------------------------------------------------------------------
// Link notifications

void TCustomDBEditEh::DataChanged(TObject*) {
    // Loaded anew: no change of the user's is pending any more.
    FUnfocusedChange = false;
    RefreshFromField();
    UpdateEditButtonsState();
    UpdateWindowAlignment();
    UpdateRequiredMark();
}

void TCustomDBEditEh::EditingChanged(TObject*) {
    LinkEditingChanged();
    UpdateRequiredMark();
}

void TCustomDBEditEh::UpdateDataHandler(TObject*) {
    UpdateData();
}

void TCustomDBEditEh::ActiveChanged(TObject*) {
    LinkActiveChanged();
}

void TCustomDBEditEh::LinkActiveChanged() {
    ResetMaxLengthFromField();
    UpdateEditButtonsState();
}

// ---------------------------------------------------------------------------------------------
// Binding

void TCustomDBEditEh::WriteDataSource(TDataSource* Value) {
    if (FDataLink->DataSourceFixed() && ComponentState().Contains(csLoading)) return;
    if (FInternalDataSourceRef && FInternalDataSourceRef != Value)
        FInternalDataSourceRef->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
    FInternalDataSourceRef = Value;
    Invalidate();
}

void TCustomDBEditEh::WriteDataField(const String& Value) {
    if (!ComponentState().Contains(csDesigning)) ResetMaxLengthFromField();
    FDataLink->SetFieldName(Value);
    UpdateEditButtonsState();
    Invalidate();
}

void TCustomDBEditEh::ResetMaxLengthFromField() {
    if (MaxLength() <= 0 || !DataSource() || !DataSource()->DataSet()) return;
    TField* f = DataSource()->DataSet()->FindField(DataField());
    if (IsStringField(f) && f->Size() == MaxLength()) SetMaxLength(0);
}

void TCustomDBEditEh::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMaskEdit::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (FDataLink && AComponent == FInternalDataSourceRef) {
        FInternalDataSourceRef = nullptr;
        WriteDataSource(nullptr);
    }
    if (FEditImage && AComponent == FEditImage->Images()) FEditImage->SetImages(nullptr);
    // Menus, drop-down forms and image lists the buttons refer to (not while the edit itself goes).
    if (ComponentState().Contains(csDestroying) || !FEditButton) return;
    auto forget = [&](TEditButtonEh* b) {
        if (b->DropdownMenu() == AComponent) b->SetDropdownMenu(nullptr);
        if (b->DropDownFormParams()->DropDownForm() == AComponent)
            b->DropDownFormParams()->SetDropDownForm(nullptr);
        b->Images()->ListFreed(AComponent);
    };
    forget(FEditButton.get());
    for (int i = 0; i < FEditButtons->Count(); ++i)
        forget(FEditButtons->Items(i));
}

void TCustomDBEditEh::DefineProperties(TFiler* Filer) {
    TCustomMaskEdit::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("EditMask"), [this](TReader* R) { SetEditMask(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(EditMask()); }, FAssignedValues.Contains(evEditMaskEh));
}

void TCustomDBEditEh::Loaded() {
    TCustomMaskEdit::Loaded();
    ResetMaxLengthFromField();
    if (ComponentState().Contains(csDesigning)) FDataLink->Reset();
}

bool TCustomDBEditEh::UseRightToLeftAlignment() const {
    return TCustomMaskEdit::UseRightToLeftAlignment();
}

// ---------------------------------------------------------------------------------------------
// Text and value

void TCustomDBEditEh::PutEditDataSetInEdit() {
    // A bound edit whose data source has no data set has nothing to put into edit state.
    if (FDataLink->DataIndepended()) return;
    if (TDataSource* ds = FDataLink->DataSource())
        if (TDataSet* d = ds->DataSet()) d->Edit();
}

template <class F> void TCustomDBEditEh::WriteBack(F&& Put, bool WhileFocused) {
    if (!FDataLink->DataIndepended()) {
        if (ComponentState().Contains(csDesigning)) return;
        PutEditDataSetInEdit();
    }
    Put();
    if (FDataPosting || (FFocused && !WhileFocused)) return;
    try {
        UpdateData();
    } catch (...) {
        FDataLink->Reset();
        throw;
    }
}

void TCustomDBEditEh::WriteText(const String& Value) {
    WriteBack([&] { PutText(TextForMask(Value)); });
}

String TCustomDBEditEh::TextForMask(const String& Text) {
    // A date or time written by code as the locale writes it (3/5/2020) fills the elements of a
    // date field's mask, as the field's own value does.
    String shown;
    if (!IsMasked() || MaskTextFits(EditMask(), Text) ||
        !FieldDateTimeTextForMask(Field(), EditMask(), Text, shown))
        return Text;
    return shown;
}

bool TCustomDBEditEh::MaskHoldsDateTime() {
    return !FDataLink->DataIndepended() && IsDateTimeFieldEh(Field());
}

bool TCustomDBEditEh::DateTimeTextForMask(const String& Text, String& Shown) {
    return FieldDateTimeTextForMask(Field(), EditMask(), Text, Shown);
}

void TCustomDBEditEh::ApplyValue(const Variant& Value) {
    WriteBack([&] { PutValue(Value); });
}

Variant TCustomDBEditEh::ReadValue() {
    Variant v;
    TextAsVariant(v);
    return v;
}

void TCustomDBEditEh::TextAsVariant(Variant& Value) {
    Value = Variant(ReadText());
}

void TCustomDBEditEh::PutText(const String& Text) {
    // Text put anew is a new start, also when it is the text shown: no undo of an earlier
    // change is left to bring back.
    if (Text == ReadText()) ClearUndo();
    SetTextDirect(Text);
}

void TCustomDBEditEh::PutValue(const Variant& Value) {
    if (IsMasked() && VarType(Value) == varDate) {
        // A date fills the mask's elements, in the order the field writes its dates.
        TField* f = Field();
        const String format = f && IsDateTimeField(f) ? DateTimeEditFormat(f) : QStringLiteral("c");
        PutText(FormatDateTimeForMask(EditMask(), format, Value.AsDateTime()));
        return;
    }
    PutText(TextForMask(VariantAsEditText(Value)));
}

void TCustomDBEditEh::StoreTextToLink() {
    if (FDataLink->DataIndepended())
        FDataLink->SetText(EditText());
    else
        FDataLink->SetText(TextForField(FieldTextFromMask(Field(), EditMask(), ReadText())));
}

String TCustomDBEditEh::TextForField(const String& Text) {
    if (!dynamic_cast<TNumericField*>(Field())) return Text;
    // A number's text as the field reads it: either decimal separator taken, then the locale's
    // thousands separators out (the field's own formatted text has them).
    const TFormatSettings& fs = FormatSettings();
    String t = WrittenNumberText(Text);
    if (fs.ThousandSeparator != fs.DecimalSeparator) t.remove(fs.ThousandSeparator);
    return t;
}

void TCustomDBEditEh::SetEditWindowTextDirect(const String& Value) {
    if (IsMasked())
        SetEditText(Value);
    else
        SetTextDirect(Value);
}

bool TCustomDBEditEh::IsMaskedEmpty() const {
    if (!IsMasked()) return ReadText().isEmpty();
    return EditText() == FormatMaskText(EditMask(), String());
}

void TCustomDBEditEh::Undo() {
    // Undone typing in a focused edit goes to the data when the edit is left, as typing does.
    WriteBack([&] { TCustomMaskEdit::Undo(); }, false);
}

void TCustomDBEditEh::Clear() {
    SetText(String());
}

bool TCustomDBEditEh::ExecuteAction(TBasicAction* Action) {
    return TCustomMaskEdit::ExecuteAction(Action) || (FDataLink && FDataLink->ExecuteAction(Action));
}

bool TCustomDBEditEh::UpdateAction(TBasicAction* Action) {
    return TCustomMaskEdit::UpdateAction(Action) || (FDataLink && FDataLink->UpdateAction(Action));
}

void TCustomDBEditEh::Reset() {
    FDataLink->Reset();
    SelectAll();
}

void TCustomDBEditEh::SetEditMask(const TEditMask& Value) {
    if (FAssignedValues.Contains(evEditMaskEh) && Value == EditMask()) return;
    String remembered;
    bool remember = ComponentState().Contains(csLoading) && FDataLink->DataIndepended();
    if (remember) remembered = ReadText();
    TCustomMaskEdit::SetEditMask(Value);
    FAssignedValues += evEditMaskEh;
    if (remember && !remembered.isEmpty()) PutText(remembered);
    if (FDataLink->DataIndepended())
        StoreTextToLink();
    else
        FDataLink->Reset();
}

String FieldEditTextForMask(TField* Field, const String& EditMask) {
    // The program's own text (OnGetText) is shown as it is.
    if (!IsDateTimeField(Field) || Field->IsNull() || Field->OnGetText.Assigned() || EditMask.isEmpty())
        return Field->Text();
    return FormatDateTimeForMask(EditMask, DateTimeEditFormat(Field), Field->AsDateTime());
}

String FieldDisplayTextForMask(TField* Field, const String& EditMask) {
    if (!IsDateTimeField(Field) || Field->IsNull() || Field->OnGetText.Assigned() || EditMask.isEmpty())
        return Field->DisplayText();
    // As the display format writes it when the mask holds that, else as the edit text is shown;
    // with the mask's literals and blanks in their places, as the focused edit shows it.
    String text = FormatDateTimeForMask(EditMask, DateTimeDisplayFormat(Field), Field->AsDateTime());
    if (!MaskTextFits(EditMask, text)) text = FieldEditTextForMask(Field, EditMask);
    text = FormatMaskText(EditMask, text);
    const TParsedMask pm = ParseEditMask(EditMask);
    for (int i = 0; i < int(pm.Positions.size()) && i < text.size(); ++i)
        if (pm.Positions[size_t(i)].Type != mcLiteral && pm.Positions[size_t(i)].Type != mcIntlLiteral &&
            text[i] == QLatin1Char(' '))
            text[i] = pm.Blank;
    return text;
}

bool IsDateTimeFieldEh(TField* Field) {
    return Field && IsDateTimeField(Field);
}

bool FieldDateTimeTextForMask(TField* Field, const String& EditMask, const String& Text, String& Shown) {
    TDateTime d;
    if (!IsDateTimeFieldEh(Field) || EditMask.isEmpty() || Text.isEmpty() || !TextToDateTime(Field, Text, d))
        return false;
    Shown = FormatDateTimeForMask(EditMask, DateTimeEditFormat(Field), d);
    return MaskTextFits(EditMask, Shown);
}

String FieldTextFromMask(TField* Field, const String& EditMask, const String& Text) {
    if (!Field || !IsDateTimeField(Field) || EditMask.isEmpty()) return Text;
    // Blank elements and the literals after the last one filled say nothing: «12/25/2020   :  » is
    // the date alone, as the field reads it.
    const TParsedMask pm = ParseEditMask(EditMask);
    const bool aligned = pm.SaveLiterals && Text.size() == int(pm.Positions.size());
    String t = Text;
    while (!t.isEmpty()) {
        const TMaskCharType type = aligned ? pm.Positions[size_t(t.size() - 1)].Type : mcMask;
        if (t.back() != QLatin1Char(' ') && type != mcLiteral && type != mcIntlLiteral) break;
        t.chop(1);
    }
    return t;
}

// Loads the text from the data: the edit form while focused and modifiable, else the display form.
void TCustomDBEditEh::RefreshFromField() {
    TField* f = Field();
    // A wide text field stores its size in 16-bit units: the edit takes in no more.
    FModel->SetUnitLimit(f && f->DataType() == ftWideString && f->Size() > 0 ? f->Size() : 0);
    if (f) {
        if (f->Alignment() != FAlignment) Invalidate();
        if (!FAssignedValues.Contains(evEditMaskEh)) TCustomMaskEdit::SetEditMask(f->EditMask());
        if (!ComponentState().Contains(csDesigning) && IsStringField(f) && MaxLength() == 0)
            SetMaxLength(f->Size());
        if (FFocused && FDataLink->CanModify()) {
            if (IsMemoField(f)) {
                PutText(f->AsString());
            } else {
                PutText(FieldEditTextForMask(f, EditMask()));
                UpdateEditReadOnly();
                SetModified(false);
                return;
            }
        } else {
            SetEditWindowTextDirect(IsMemoField(f) ? f->AsString() : FieldDisplayTextForMask(f, EditMask()));
        }
    } else {
        if (!FAssignedValues.Contains(evEditMaskEh)) TCustomMaskEdit::SetEditMask(String());
        if (FDataLink->DataIndepended())
            SetEditWindowTextDirect(VariantAsEditText(FDataLink->DataIndependentValue));
        else
            SetEditWindowTextDirect(String());
    }
    UpdateEditReadOnly();
    SetModified(false);
}

// Writes the text back: validation, the user's handler, then the link.
void TCustomDBEditEh::UpdateData() {
    if (FFocused) ValidateEdit();
    bool handled = false;
    {
        FDataPosting = true;
        struct Guard {
            bool& f;
            ~Guard() { f = false; }
        } g{FDataPosting};
        if (OnUpdateData) OnUpdateData(this, handled);
    }
    if (!handled) StoreTextToLink();
    SetModified(false);
    if (FMRUList && FMRUList->AutoAdd() && FMRUList->Active() && Showing()) FMRUList->Add(ReadText());
}

void TCustomDBEditEh::ValidateEdit() {
    TCustomMaskEdit::ValidateEdit();
}

void TCustomDBEditEh::UpdateEditReadOnly() {
    bool ro = FReadOnly;
    if (!ro) {
        ro = !FDataLink->Editing();
        if (ro && OnUpdateData && FDataLink->DataSet() && FDataLink->DataSet()->State() == dsEdit) ro = false;
    }
    if (FInplaceMode && ro && FIntfInplaceEditHolder)
        ro = !FIntfInplaceEditHolder->InplaceEditCanModify(this);
    TCustomEdit::SetReadOnly(ro);
}

bool TCustomDBEditEh::EditCanModify() {
    const bool may = !FReadOnly && FDataLink->Edit();
    // A change the user makes without the focus (a drop, the wheel over the edit) is kept when
    // the edit gets the focus.
    if (may && !FFocused) FUnfocusedChange = true;
    return may;
}

bool TCustomDBEditEh::LinkMayEdit() {
    if (FReadOnly) return false;
    if (FDataLink->Editing()) return true;
    if (FDataLink->ReadOnly()) return false;
    if (FDataLink->DataIndepended()) return true;
    TDataSource* source = FDataLink->DataSource();
    return source && source->AutoEdit() && source->State() == dsBrowse && FDataLink->CanModify();
}

bool TCustomDBEditEh::CanTakePaste() {
    return TCustomMaskEdit::CanTakePaste() || LinkMayEdit();
}

void TCustomDBEditEh::PasteAt(const String& Text, const std::function<void()>& PlaceCaret) {
    // Unfocused, the edit shows the display text; a paste lands in the edit text, loaded as
    // focusing would load it. Unless the paste changes it, the display text comes back.
    const bool load = !FFocused && !FDataLink->IsModified() && FDataLink->CanModify() && CanTakePaste();
    if (load) {
        FFocused = true;
        struct Restore {
            bool& f;
            ~Restore() { f = false; }
        } restore{FFocused};
        FDataLink->Reset();
    }
    TCustomMaskEdit::PasteAt(Text, PlaceCaret);
    if (load && !FFocused && !FDataLink->IsModified()) FDataLink->Reset();
}

bool TCustomDBEditEh::ShapeEditChange(TEditChange& Change) {
    if (Change.Cause == TEditCause::Paste && Field() && !FDataLink->DataIndepended() &&
        TakesDecimals(Field()))
        Change.Text = DecimalSeparatorText(Change.Text);
    return TCustomMaskEdit::ShapeEditChange(Change);
}

void TCustomDBEditEh::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    LinkEditingChanged();
}

TAlignment TCustomDBEditEh::Alignment() {
    return FAssignedValues.Contains(evAlignmentEh) ? FAlignment : FieldAlignment();
}

void TCustomDBEditEh::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    FAssignedValues += evAlignmentEh;
    UpdateWindowAlignment();
    if (!ComponentState().Contains(csLoading) && HandleAllocated()) RecreateWnd();
}

void TCustomDBEditEh::SetFlat(bool Value) {
    if (Value == FFlat) return;
    FFlat = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomDBEditEh::SetAlwaysShowBorder(bool Value) {
    if (Value == FAlwaysShowBorder) return;
    FAlwaysShowBorder = Value;
    UpdateActiveBorder();
    Invalidate();
}

void TCustomDBEditEh::SetHighlightRequired(bool Value) {
    if (Value == FHighlightRequired) return;
    FHighlightRequired = Value;
    UpdateRequiredMark();
}

void TCustomDBEditEh::SetTooltips(bool Value) {
    FTooltips = Value;
    UpdateHintState();
}

void TCustomDBEditEh::SetShowHint(bool Value) {
    FShowHint = Value;
    FParentShowHint = false;
    UpdateHintState();
}

void TCustomDBEditEh::UpdateHintState() {
    // The window's hint flag is derived here; writing it must not cut the edit off its parent's
    // setting.
    const bool parentShowHint = FParentShowHint;
    TControl::SetShowHint(FTooltips || FShowHint);
    FParentShowHint = parentShowHint;
}

void TCustomDBEditEh::SetWordWrap(bool Value) {
    if (Value == FWordWrap) return;
    FWordWrap = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomDBEditEh::SetAutoSize(bool Value) {
    if (Value == AutoSize()) return;
    TCustomMaskEdit::SetAutoSize(Value);
    ApplyAutoSize();
}

void TCustomDBEditEh::SetImages(TCustomImageList* Value) {
    FEditImage->SetImages(Value);
    FEditImage->SetVisible(true);
}

void TCustomDBEditEh::SetOnGetImageIndex(const TGetImageIndexEventEh& Value) {
    FOnGetImageIndex = Value;
    UpdateImageIndex();
}

void TCustomDBEditEh::UpdateImageIndex() {
    if (!FEditImage || !FEditImage->Visible() || !FEditImage->Images()) return;
    int index = DefaultImageIndex();
    Variant v = ReadValue();
    if (VarIsType(v, {varSmallint, varInteger, varSingle, varDouble, varCurrency})) {
        try {
            index = int(Round(v.AsExtended()));
        } catch (const Exception&) {
        }
    }
    if (FOnGetImageIndex) FOnGetImageIndex(this, index);
    FEditImage->SetImageIndex(index);
}

void TCustomDBEditEh::ApplyAutoSize() {
    if (AutoSize() && BorderStyle() == bsSingle) {
        FControlStyle += csFixedHeight;
        AdjustHeightToFont();
    } else {
        FControlStyle -= csFixedHeight;
    }
}

void TCustomDBEditEh::AdjustHeightToFont() {
    QFontMetrics fm(Font()->ToQFont());
    int extra = (Ctl3D() ? 8 : 6) - (FFlat ? 2 : 0);
    extra *= GetSystemMetrics(SM_CYBORDER);
    int h = fm.height();
    if (FEditImage->UseImageHeight() && FEditImage->Images() && FEditImage->Images()->Height() > h)
        h = FEditImage->Images()->Height();
    SetHeight(extra + h);
}

void TCustomDBEditEh::TextAreaRect(TRect& Rect) {
    Rect = ClientRect();
    if (UseRightToLeftAlignment())
        Rect.Left += FButtonWidth;
    else
        Rect.Right -= FButtonWidth;
    if (FEditImage->Visible() && FEditImage->Images()) {
        if (UseRightToLeftAlignment())
            Rect.Right -= FImageWidth;
        else
            Rect.Left += FImageWidth;
    }
}

bool TCustomDBEditEh::RequiredStateShown() {
    bool draw = false;
    if (FHighlightRequired && FDataLink->Active()) {
        if (FDataLink->DataIndepended()) {
            draw = VarIsNull(ReadValue()) || ReadText().isEmpty();
        } else if (TField* f = Field()) {
            TDataSet* ds = FDataLink->DataSet();
            draw = ds && (ds->State() == dsEdit || ds->State() == dsInsert) && f->Required() && f->IsNull();
        }
    }
    if (OnCheckDrawRequiredState) OnCheckDrawRequiredState(this, draw);
    return draw;
}

// The mark is a dotted red line one pixel above the bottom of the client area, under the text.
void TCustomDBEditEh::PaintRequiredState(TCanvas* Canvas) {
    TRect r;
    TextAreaRect(r);
    Canvas->Pen()->SetStyle(psDot);
    Canvas->Pen()->SetColor(clRed);
    Canvas->MoveTo(r.Left + 2, ClientHeight() - 2);
    Canvas->LineTo(r.Right - 3, ClientHeight() - 2);
}

void TCustomDBEditEh::UpdateRequiredMark() {
    const bool show = RequiredStateShown();
    if (!show && !FRequiredMark) return;
    if (!FRequiredMark) {
        FRequiredMark = new TRequiredMarkEh(this);
        FRequiredMark->SetParent(this);
    }
    TRect r;
    TextAreaRect(r);
    const int inset = BorderStyle() == bsSingle ? 2 : 0;
    FRequiredMark->SetBounds(r.Left + 2 + inset, ClientHeight() - 2 - inset,
                             std::max(0, r.Width() - 5 - 2 * inset), 1);
    FRequiredMark->SetVisible(show);
    FRequiredMark->Invalidate();
}

String TCustomDBEditEh::ReadDisplayTextForPaintCopy() {
    if (ComponentState().Contains(csDesigning) && !FDataLink->Active()) return Name();
    if (FControlState.Contains(csPaintCopy) && Field()) {
        String s = Field()->DisplayText();
        if (CharCase() == ecUpperCase) return AnsiUpperCase(s);
        if (CharCase() == ecLowerCase) return AnsiLowerCase(s);
        return s;
    }
    return EditText();
}

bool TCustomDBEditEh::AcceptsChar(Char Key) {
    return !Field() || Field()->IsValidChar(Key);
}

// ---------------------------------------------------------------------------------------------
// Keys, focus and change

void TCustomDBEditEh::Change() {
    if (FUserInput > 0) FUserTextChanged = true;
    FDataLink->Modified();
    SetModified(true);
    UpdateImageIndex();
    if (FEmptyDataInfo) FEmptyDataInfo->PaintEmptyDataInfo();
    if (FHighlightRequired) UpdateRequiredMark();
    TCustomMaskEdit::Change();
}

void TCustomDBEditEh::KeyDown(Word& Key, TShiftState Shift) {
    if (FInplaceMode && FIntfInplaceEditHolder) {
        FIntfInplaceEditHolder->InplaceEditKeyDown(this, Key, Shift);
        if (Key == 0) return;
    }
    // While a drop-down is open Escape and Enter only close it (on the key press): the mask's
    // reset must not throw away what was typed.
    if ((FDroppedDown || FMRUListVisible) && (Key == VK_ESCAPE || Key == VK_RETURN)) return;
    TCustomMaskEdit::KeyDown(Key, Shift);
    if (Key == 0) return;
    if (ShortCutKeyDown(Key, Shift)) return;
    if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
        SelectAll();
        Key = 0;
    }
    // A key that changes the text puts the record into edit when the change is made
    // (EditCanModify): a key with nothing to change leaves the record alone.
}

void TCustomDBEditEh::KeyUp(Word& Key, TShiftState Shift) {
    if (FInplaceMode && FIntfInplaceEditHolder) {
        FIntfInplaceEditHolder->InplaceEditKeyUp(this, Key, Shift);
        if (Key == 0) return;
    }
    TCustomMaskEdit::KeyUp(Key, Shift);
}

void TCustomDBEditEh::KeyPress(Char& Key) {
    if (FInplaceMode && FIntfInplaceEditHolder && !TypingPaste()) {
        FIntfInplaceEditHolder->InplaceEditKeyPress(this, Key);
        if (Key == Char(0)) return;
    }
    // The user's OnKeyPress (and a masked edit's typing) comes first: a key it maps or drops is
    // what the checks below see.
    TCustomMaskEdit::KeyPress(Key);
    if (Key == Char(0)) return;
    EditKeyPress(Key);
}

void TCustomDBEditEh::EditKeyPress(Char& Key) {
    // The record goes into edit once the character is going to change the text (EditCanModify,
    // asked by the edit's one change); the field refuses characters it cannot hold.
    ushort k = Key.unicode();
    if ((k == '.' || k == ',') && Field() && !FDataLink->DataIndepended() && TakesDecimals(Field()))
        Key = FormatSettings().DecimalSeparator;
    if (k >= 32 && Field() && !FDataLink->DataIndepended() && !AcceptsChar(Key)) {
        MessageBeep(0);
        Key = Char(0);
        return;
    }
    if (k == 8 && IsMaskedEmpty() && FMRUList && FMRUList->Active() && Showing() && !FDroppedDown)
        MRUListDropDown(this);
    if (k == 27) {
        FDataLink->Reset();
        SelectAll();
        Key = Char(0);
    }
}

void TCustomDBEditEh::DoEnter() {
    ChangeFocused(true);
    TCustomMaskEdit::DoEnter();
    UpdateActiveBorder();
}

void TCustomDBEditEh::DoExit() {
    if (IsMasked() && !ComponentState().Contains(csDesigning)) {
        ValidateEdit();
        CheckMaskCursorOnExit(false);
    }
    TCustomEdit::DoExit();
    try {
        FDataLink->UpdateRecord();
    } catch (...) {
        SelectAll();
        SetFocus();
        throw;
    }
    ChangeFocused(false);
    if (IsMasked() && !ComponentState().Contains(csDesigning)) CheckMaskCursorOnExit(true);
    UpdateActiveBorder();
}

// A caret left with nothing selected goes back two positions, onto the mask's overwrite
// selection, for when the edit is entered again. The window drops its selection when it loses
// the focus, so the selection it had then is the one looked at; reloading the text on exit
// moves the caret, so the second check puts back the place found by the first.
void TCustomDBEditEh::CheckMaskCursorOnExit(bool Again) {
    if (!HandleAllocated() || !IsMasked()) return;
    if (!Again) {
        int s = FSelAtFocusOut.X, e = FSelAtFocusOut.Y;
        if (s < 0) GetSel(s, e);
        FMaskCursorOnExit = s == e ? std::max(0, s - 2) : -1;
        FSelAtFocusOut = TPoint(-1, -1);
        if (FMaskCursorOnExit < 0) FMaskCursorOnExit = s;
    }
    // Only the caret is placed: an edit without the focus shows no selection; entering it again
    // selects the position under the caret.
    SetSel(FMaskCursorOnExit, FMaskCursorOnExit);
}

void TCustomDBEditEh::ChangeFocused(bool Focused) {
    if (Focused == FFocused) return;
    FFocused = Focused;
    if (FAlignment != taLeftJustify && !IsMasked()) Invalidate();
    // What the user changed while the edit had no focus stays for the user to go on with,
    // shown as the edit shows a value it edits; else the text comes anew from the data.
    if (Focused && FUnfocusedChange && FDataLink->IsModified())
        ShowEditValue();
    else
        FDataLink->Reset();
    FUnfocusedChange = false;
    UpdateWindowAlignment();
}

void TCustomDBEditEh::SetFocus() {
    if (FInplaceMode) {
        if (HandleAllocated() && Widget() && Widget()->isVisible()) TWinControl::SetFocus();
        return;
    }
    TCustomMaskEdit::SetFocus();
}

void TCustomDBEditEh::Deselect() {
    int n = int(EditText().size());
    SetSelStart(n);
    SetSelLength(0);
}

// ---------------------------------------------------------------------------------------------
// In-place mode

void TCustomDBEditEh::SetInplaceEditHolder(TObject* AHolder) {
    if (AHolder == FInplaceEditHolder) return;
    if (AHolder) {
        auto* intf = dynamic_cast<IInplaceEditHolderEh*>(AHolder);
        if (!intf)
            throw Exception(
                QStringLiteral("InplaceEditHolder have to support IInplaceEditHolderEh interface"));
        FIntfInplaceEditHolder = intf;
        FInplaceEditHolder = dynamic_cast<TWinControl*>(AHolder);
    } else {
        FIntfInplaceEditHolder = nullptr;
        FInplaceEditHolder = nullptr;
    }
    FInplaceMode = AHolder != nullptr;
}

bool TCustomDBEditEh::ReadVisible() const {
    if (!FInplaceMode) return TControl::Visible();
    return HandleAllocated() && Widget() && Widget()->isVisible();
}

void TCustomDBEditEh::WriteVisible(bool Value) {
    if (FInplaceMode && !Value)
        Hide();
    else
        TControl::SetVisible(Value);
}

void TCustomDBEditEh::Hide() {
    if (!FInplaceMode) {
        TControl::SetVisible(false);
        return;
    }
    if (!HandleAllocated() || !Widget()->isVisible()) return;
    bool wasFocused = Focused();
    Invalidate();
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
    if (wasFocused && FInplaceEditHolder) FInplaceEditHolder->SetFocus();
}

void TCustomDBEditEh::Move(const TRect& Loc) {
    UpdateLoc(Loc);
}

void TCustomDBEditEh::UpdateLoc(const TRect& Loc) {
    if (!FInplaceMode) {
        SetBoundsRect(Loc);
        return;
    }
    if (Loc.IsEmpty()) {
        Hide();
        return;
    }
    HandleNeeded();
    Perform(CM_CANCELMODE, 0, LPARAM(FInplaceEditHolder));
    SetBoundsRect(Loc);
    TControl::SetVisible(true);
    SetWindowPos(Handle(), nullptr, Loc.Left, Loc.Top, Loc.Width(), Loc.Height(),
                 SWP_SHOWWINDOW | SWP_NOZORDER);
    Invalidate();
    if (FInplaceEditHolder && FInplaceEditHolder->Focused()) TWinControl::SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Window and messages

void TCustomDBEditEh::CreateWnd() {
    TCustomMaskEdit::CreateWnd();
    ApplyAutoSize();
    if (FEditImage->Visible() && FEditImage->Images())
        FImageWidth = (FEditImage->Width() > 0 ? FEditImage->Width() : FEditImage->Images()->Width()) + 4;
    else
        FImageWidth = 0;
    UpdateImageIndex();
    UpdateDisabledLook();
    UpdateActiveBorder();
    UpdateEditButtonControlList();
    UpdateEditButtonsState();
    UpdateFormattingRect();
    UpdateEditReadOnly();
}

QWidget* TCustomDBEditEh::CreateWidget(const TCreateParams& Params, QWidget* ParentWidget) {
    QWidget* w = TCustomMaskEdit::CreateWidget(Params, ParentWidget);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        auto* style = new TPasswordCharStyleEh(this);
        style->setParent(e);
        e->setStyle(style);
        auto* filter = new TPaintOverFilterEh(e);
        // The window may go while the edit is being destroyed (a focused edit deleted): the
        // filter then no longer calls into it.
        filter->Paint = [this, alive = std::weak_ptr<bool>(FAlive)](QWidget* target) {
            if (!alive.lock()) return;
            QPainter p(target);
            TCanvas canvas;
            canvas.BindPainter(&p);
            try {
                PaintOverWindow(&canvas);
            } catch (...) {
                canvas.ReleasePainter();
                throw;
            }
            canvas.ReleasePainter();
        };
        filter->FocusOut = [this, alive = std::weak_ptr<bool>(FAlive)] {
            if (!alive.lock()) return;
            int s, e;
            GetSel(s, e);
            FSelAtFocusOut = TPoint(s, e);
        };
        e->installEventFilter(filter);
    }
    return w;
}

void TCustomDBEditEh::SetPasswordChar(Char Value) {
    TCustomEdit::SetPasswordChar(Value);
    // The window reads the character from its style when the style changes.
    if (QLineEdit* e = LineEdit()) {
        QStyle* s = e->style();
        e->setStyle(QApplication::style());
        e->setStyle(s);
    }
}

void TCustomDBEditEh::UpdateTextCursor() {
    if (QLineEdit* e = LineEdit()) e->setCursor(Qt::IBeamCursor);
}

void TCustomDBEditEh::SetEmptyDataInfo(TControlEmptyDataInfoEh* Value) {
    FEmptyDataInfo->Assign(Value);
}

void TCustomDBEditEh::SetDynProps(TDynVarsEh* Value) {
    FDynProps->Assign(Value);
}

TRect TCustomDBEditEh::ImageRect() {
    if (!FEditImage->Visible() || !FEditImage->Images() || FImageWidth <= 0) return TRect();
    const int inset = BorderStyle() == bsSingle ? (Ctl3D() ? 2 : 1) : 0;
    TRect r(inset, inset, inset + FImageWidth, Height() - inset);
    if (UseRightToLeftAlignment()) r.Offset(Width() - 2 * inset - FImageWidth, 0);
    return r;
}

void TCustomDBEditEh::PaintOverWindow(TCanvas* Canvas) {
    TRect image = ImageRect();
    if (!image.IsEmpty() && FEditImage->ImageIndex() >= 0) {
        InflateRect(image, -2, -1);
        PaintImageCentred(Canvas->Handle(), image, FEditImage->Images(), FEditImage->ImageIndex(), false);
    }
    if (FFlat && BorderStyle() == bsSingle && Ctl3D() && !ThemesInUse()) {
        // The flat frame: a sunken outer ring while the border is active, else button face;
        // the ring inside it is always button face.
        TRect r(0, 0, Width(), Height());
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(clBtnFace);
        if (FBorderActive)
            DrawEdge(Canvas->Handle(), r, BDR_SUNKENOUTER, BF_RECT);
        else
            Canvas->FrameRect(r);
        InflateRect(r, -1, -1);
        Canvas->FrameRect(r);
    }
}

void TCustomDBEditEh::InitWidget() {
    TCustomMaskEdit::InitWidget();
    UpdateDisabledLook();
    UpdateWindowAlignment();
}

void TCustomDBEditEh::ShowEmptyDataInfo(const String& Text, TFont* Font, TAlignment Alignment) {
    QLineEdit* e = LineEdit();
    if (!e) return;
    QPalette pal = e->palette();
    pal.setColor(QPalette::PlaceholderText, ColorToQColor(Font->Color()));
    e->setPalette(pal);
    // The placeholder shares the window's alignment; an edit showing it has no text to align.
    if (!Text.isEmpty() && Alignment != TCustomEdit::Alignment()) TCustomEdit::SetAlignment(Alignment);
    if (!Text.isEmpty())
        e->setFont(Font->ToQFont());
    else
        e->setFont(TControl::Font()->ToQFont());
    TCustomEdit::SetTextHint(Text);
}

bool TCustomDBEditEh::TextDoesNotFit() {
    TRect area;
    TextAreaRect(area);
    QFontMetrics fm(TControl::Font()->ToQFont());
    const String text = ReadText();
    if (!FWordWrap) return fm.horizontalAdvance(text) > area.Width() - 2 || fm.height() > area.Height();
    QRect r = fm.boundingRect(QRect(0, 0, std::max(1, area.Width()), 100000), Qt::TextWordWrap, text);
    return r.width() > area.Width() - 2 || r.height() > area.Height();
}

TAlignment TCustomDBEditEh::WindowAlignment() {
    TAlignment a = Alignment();
    if (FFocused && !FWordWrap) return taLeftJustify;
    return a;
}

void TCustomDBEditEh::UpdateWindowAlignment() {
    TAlignment a = WindowAlignment();
    if (a != TCustomEdit::Alignment()) TCustomEdit::SetAlignment(a);
    if (FEmptyDataInfo) FEmptyDataInfo->PaintEmptyDataInfo();
}

// A disabled edit shows its text in the gray-text colour.
void TCustomDBEditEh::UpdateDisabledLook() {
    QLineEdit* e = LineEdit();
    if (!e) return;
    QPalette pal = e->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, ColorToQColor(clGrayText));
    pal.setColor(QPalette::Disabled, QPalette::Base, ColorToQColor(Color()));
    e->setPalette(pal);
}

void TCustomDBEditEh::WndProc(TMessage& Message) {
    if (FInplaceMode && FIntfInplaceEditHolder) {
        FIntfInplaceEditHolder->InplaceEditWndProc(this, Message);
        if (Message.Result != 0) return;
        if (Message.Msg == WM_LBUTTONDOWN) {
            TPoint pos;
            int time = 0;
            FIntfInplaceEditHolder->GetMouseDownInfo(pos, time);
            const TPoint p =
                ClientToScreen(TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)));
            // Time 0: the holder saw no press. Tick counts wrap, so the difference is unsigned.
            const UINT elapsed = UINT(GetMessageTime()) - UINT(time);
            if (time != 0 && elapsed <= UINT(INT_MAX) && IsDoubleClickPair(p, pos, int(elapsed)))
                Message.Msg = WM_LBUTTONDBLCLK;
        }
    }
    if (RouteKeyToMRUList(Message)) return;
    // A press or release on the image, while nothing holds the mouse, never reaches the window:
    // it cannot move the caret. The control's own mouse events still run.
    if (Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MBUTTONDBLCLK) {
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        FMouseOnImage = !GetCapture() && ImageRect().Contains(p);
    } else if (Message.Msg == WM_MOUSEMOVE) {
        // The image is no text: the arrow shows over it.
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        const bool over = ImageRect().Contains(p);
        if (over != FArrowOverImage) {
            FArrowOverImage = over;
            if (over) {
                if (QLineEdit* e = LineEdit()) e->setCursor(Qt::ArrowCursor);
            } else {
                UpdateTextCursor();
            }
        }
    }
    const bool input = Message.Msg == WM_CHAR || Message.Msg == WM_KEYDOWN || Message.Msg == WM_PASTE ||
                       Message.Msg == WM_CUT || Message.Msg == WM_CLEAR || Message.Msg == WM_UNDO;
    if (input) ++FUserInput;
    struct Depth {
        int& d;
        bool on;
        ~Depth() {
            if (on) --d;
        }
    } depth{FUserInput, input};
    TCustomMaskEdit::WndProc(Message);
    if (input && FUserInput == 1 && FUserTextChanged) {
        FUserTextChanged = false;
        UpdateMRUList();
    }
}

void TCustomDBEditEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_GETDATALINK:
        Message.Result = LRESULT(FDataLink.get());
        return;
    case CM_EDITIMAGECHANGEDEH:
        if (HandleAllocated()) RecreateWnd();
        return;
    case WM_CHAR: {
        FCompleteKeyPress = String(QChar(ushort(Message.WParam)));
        struct Clear {
            String& s;
            ~Clear() { s.clear(); }
        } clear{FCompleteKeyPress};
        TCustomMaskEdit::Dispatch(Message);
        return;
    }
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        if (FWantTabs) Message.Result |= DLGC_WANTTAB;
        if (FWantReturns) Message.Result |= DLGC_WANTALLKEYS;
        if (FInplaceMode && FInplaceEditHolder &&
            (FInplaceEditHolder->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB))
            Message.Result |= DLGC_WANTTAB;
        return;
    case CM_WANTSPECIALKEY: {
        Word key = Word(Message.WParam);
        // An entry picked in the open recently-used list is taken (or dropped) by these keys,
        // not by the dialog's default or cancel button.
        if ((key == VK_RETURN || key == VK_ESCAPE) && FMRUListVisible && FMRUListControl &&
            static_cast<TCustomListBox*>(FMRUListControl)->ItemIndex() >= 0) {
            Message.Result = 1;
            return;
        }
        TCustomMaskEdit::Dispatch(Message);
        if (key == VK_ESCAPE && Modified()) Message.Result = 1;
        if (key == VK_RETURN && FInplaceMode) Message.Result = 1;
        return;
    }
    case CM_FONTCHANGED:
        TCustomMaskEdit::Dispatch(Message);
        UpdateDisabledLook();
        if (FControlStyle.Contains(csFixedHeight) && !ComponentState().Contains(csDesigning))
            AdjustHeightToFont();
        if (FEmptyDataInfo) FEmptyDataInfo->RefreshDefaultFont();
        return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
        TCustomMaskEdit::Dispatch(Message);
        UpdateDisabledLook();
        UpdateEditButtonsState();
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        TCustomMaskEdit::Dispatch(Message);
        // A child (the button panel) left for the edit's own area is no leave of the edit: only
        // the edit's own leave clears it.
        if (Message.Msg == CM_MOUSEENTER || Message.LParam == 0)
            FMouseAboveControl = Message.Msg == CM_MOUSEENTER;
        UpdateActiveBorder();
        return;
    case CM_SYSCOLORCHANGE:
    case CM_STYLECHANGED:
        // The buttons' looks are drawn anew in the new colours or style.
        TCustomMaskEdit::Dispatch(Message);
        ResetButtonBitmapCache();
        return;
    case CM_MOUSEWHEEL:
        // An open list, calendar or calculator takes the wheel first. It passes what it does not
        // take to its parent, which may be this edit: then the edit's own handling runs.
        if (TWinControl* dd = FMRUListVisible ? FMRUListControl : OpenDropDownControl();
            dd && !FWheelToDropDown) {
            FWheelToDropDown = true;
            struct Reset {
                bool& f;
                ~Reset() { f = false; }
            } reset{FWheelToDropDown};
            Message.Result = dd->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
            if (Message.Result) return;
        }
        break;
    case WM_USER:
        // The close marker of a drop-down form: the clicks that closed it have been handled.
        if (HWND(Message.WParam) == Handle()) {
            FClosingPress.MarkerHandled(reinterpret_cast<TEditButtonEh*>(Message.LParam));
            return;
        }
        break;
    case CM_CANCELMODE: {
        TCustomMaskEdit::Dispatch(Message);
        // A click outside the edit and its drop-downs closes them.
        auto* sender = reinterpret_cast<TControl*>(Message.LParam);
        auto inside = [&](TWinControl* w) {
            return w && sender && (sender == w || w->ContainsControl(sender));
        };
        bool own = sender == this || (sender && ContainsControl(sender));
        if (FMRUListVisible && !own && !inside(FMRUListControl)) MRUListCloseUp(this, false);
        if (FDroppedDown && !inside(OpenDropDownControl()) &&
            (!own || sender == nullptr || (sender == this && PressOnEditClosesDropDown())))
            CloseUp(false);
        return;
    }
    case WM_KILLFOCUS: {
        HWND to = HWND(Message.WParam);
        if (FMRUListVisible && !(FMRUListControl->HandleAllocated() && to == FMRUListControl->Handle()))
            MRUListCloseUp(this, false);
        TWinControl* dd = OpenDropDownControl();
        if (FDroppedDown && dd && !(dd->HandleAllocated() && to == dd->Handle())) CloseUp(false);
        TCustomMaskEdit::Dispatch(Message);
        return;
    }
    case CM_SHOWINGCHANGED:
        if (FInplaceMode) return;
        break;
    case CM_PARENTSHOWHINTCHANGED:
        if (FParentShowHint && Parent()) {
            FShowHint = Parent()->ShowHint();
            UpdateHintState();
        }
        return;
    case CM_HINTSHOW: {
        auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
        if (FTooltips && info && TextDoesNotFit()) {
            // The whole text as the hint, under the edit, in the edit's font.
            info->HintStr = ReadText();
            info->HintPos = ClientToScreen(TPoint(0, Height()));
            info->HintWindowClass = &TToolTipsWindow::StaticClassInfo();
            info->HintData = Font();
            Message.Result = 0;
            return;
        }
        if (!FShowHint) {
            Message.Result = 1;
            return;
        }
        break;
    }
    }
    TCustomMaskEdit::Dispatch(Message);
}

void TCustomDBEditEh::DefaultHandler(TMessage& Message) {
    if (Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MBUTTONDBLCLK && FMouseOnImage) return;
    // Line breaks and tabs never reach the window unless the edit keeps them for itself.
    if (Message.Msg == WM_CHAR) {
        ushort c = ushort(Message.WParam);
        if ((c == 13 && !FWantReturns) || (c == 9 && !FWantTabs) || c == 10) return;
    }
    TCustomMaskEdit::DefaultHandler(Message);
}
