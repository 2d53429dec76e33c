// What a column's cell shows and how what the user typed, picked, clicked or stepped goes back
// into the field: key and pick lists, check boxes over Boolean, numeric or coded fields, images,
// lookup fields, and the text filter of a drop-down list.

#include "lib/grids/DBAxisGridsEh.h"

#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/WinGdi.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Memo kinds whose whole text the grid shows and edits as a string whenever its DrawMemoText is
// on.
bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftOraClob || t == ftWideMemo;
}

// Numeric kinds that a check box reads as 1 or 0. ftWord is not among them, so a Word field is
// read as a check box through its key list, though IsStepNumericType does include it.
bool IsCheckNumericType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftFloat || t == ftCurrency || t == ftBCD ||
           t == ftFMTBcd;
}

bool IsStepNumericType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency ||
           t == ftBCD || t == ftFMTBcd;
}

// A numeric field's value one step on; a Null value steps from -Step, so the first step lands
// on 0. A BCD or FMTBcd value, and a Currency the data set keeps as one, steps exactly (a double
// would change its digits past the fifteenth); a value past a BCD or Currency field's range goes
// to the field as the decimal it is, which the field refuses.
Variant SteppedValue(TField* F, Extended Step) {
    const TFieldType t = F->DataType();
    // A Currency counts as exact only when its stored value is a varCurrency. A Null Currency
    // takes the double path, so its first step gives 0.
    const bool exact = t == ftBCD || t == ftFMTBcd ||
                       (t == ftCurrency && !F->IsNull() && F->AsVariant().VType() == varCurrency);
    if (!exact) {
        const double base = F->IsNull() ? -double(Step) : F->AsFloat();
        return Variant(base + double(Step));
    }
    // A Null BCD or FMTBcd value becomes Decimal() with no step added.
    const Decimal value =
        F->IsNull() ? Decimal() : F->AsVariant().AsDecimal() + Decimal::FromDouble(double(Step));
    Currency c;
    // An FMTBcd result always goes back as a Decimal. A BCD or Currency result goes back as a
    // Currency when it converts, and as the Decimal otherwise.
    if (t != ftFMTBcd && value.TryToCurrency(c)) return Variant(c);
    return Variant(value);
}

// Makes CR LF out of every CR LF, lone CR and lone LF. The pairs are collapsed to LF first so the
// last replace does not double them: "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc".
String NormaliseLineBreaks(const String& s) {
    String r = s;
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    r.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return r;
}

// The part of a key-list entry before the first ";".
String FirstListValue(const String& s) {
    const int p = int(s.indexOf(QLatin1Char(';')));
    // For example, "Y;Yes" gives "Y", and a string with no ";" comes back whole.
    return p < 0 ? s : s.left(p);
}

// Whether every key field of a lookup field can take a value.
bool LookupKeysModifiable(TField* f) {
    // A lookup field with no key field names, or with no data set, has nothing that can take a
    // value.
    if (f->KeyFields().isEmpty() || !f->DataSet()) return false;
    std::vector<TField*> keys;
    f->DataSet()->GetFieldList(keys, f->KeyFields());
    // If the names yield no fields, the answer is false rather than a vacuous true.
    if (keys.empty()) return false;
    for (TField* k : keys)
        if (!k->CanModify()) return false;
    return true;
}

// Both callers reach this only after LookupKeysModifiable returned true, so the data set is set
// and the list is not empty.
TField* FirstKeyField(TField* f) {
    std::vector<TField*> keys;
    f->DataSet()->GetFieldList(keys, f->KeyFields());
    return keys.empty() ? nullptr : keys.front();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers

String FormatFieldValue(TField* Field, const String& Format) {
    // Without a format the field's own DisplayText is used. With a format, a Null value shows as
    // empty text.
    if (Format.isEmpty()) return Field->DisplayText();
    if (Field->IsNull()) return String();
    // Exact values keep every digit: a BCD value in its fixed point, a 64-bit integer whole.
    if (auto* bcd = dynamic_cast<TBCDField*>(Field)) return FormatCurr(Format, bcd->AsCurrency());
    if (Field->DataType() == ftLargeint) return FormatDecimal(Format, Decimal(Field->AsLargeInt()));
    if (auto* fmt = dynamic_cast<TFMTBCDField*>(Field)) {
        Decimal d;
        if (fmt->GetValue(d)) return FormatDecimal(Format, d);
    }
    if (Field->DataType() == ftCurrency) {
        // A Currency the data set keeps; a double where it keeps one.
        const Variant v = Field->AsVariant();
        if (v.VType() == varCurrency) return FormatCurr(Format, v.AsCurrency());
    }
    // Any other numeric field is formatted through a double.
    if (dynamic_cast<TNumericField*>(Field)) return FormatFloat(Format, Field->AsFloat());
    if (dynamic_cast<TDateTimeField*>(Field) || dynamic_cast<TSQLTimeStampField*>(Field))
        return FormatDateTime(Format, Field->AsDateTime());
    if (auto* agg = dynamic_cast<TAggregateField*>(Field)) {
        const TFieldType rt = agg->ResultType();
        if (rt == ftFloat || rt == ftCurrency) {
            // A memory table calls every aggregate a float, whatever it sums: the value's own kind
            // decides, so that a Currency, FMTBcd or 64-bit integer total keeps its digits.
            const Variant v = agg->Value();
            if (v.VType() == varCurrency) return FormatCurr(Format, v.AsCurrency());
            if (v.VType() == varFMTBcd || (VarIsOrdinal(v) && v.VType() != varBoolean))
                return FormatDecimal(Format, v.AsDecimal());
            return FormatFloat(Format, v.AsDouble());
        }
        if (rt == ftDate || rt == ftTime || rt == ftDateTime)
            return FormatDateTime(Format, agg->Value().AsDouble());
    }
    // A formatted field of any other kind, such as a string field, shows empty text.
    return String();
}

// Each ";"-separated entry is compared without regard to case. List "Y;Yes" with text "yes"
// matches. An empty list matches only empty text.
bool MatchesListValue(const String& List, const String& Text) {
    if (List.isEmpty() && Text.isEmpty()) return true;
    const QStringList items = List.split(QLatin1Char(';'));
    for (const QString& item : items)
        if (AnsiCompareText(item, Text) == 0) return true;
    if (List.endsWith(QLatin1Char(';'))) return Text.isEmpty();
    return false;
}

int FieldValueAsInteger(TField* Field, int Default) {
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return Field->AsInteger();
    case ftFloat: {
        const double v = Field->AsFloat();
        // The cast cuts toward zero, so 3.7 gives 3 and -3.7 gives -3. A value such as 3e9 is out
        // of int range and gives Default.
        if (v >= -2147483648.0 && v <= 2147483647.0) return int(v);
        return Default;
    }
    case ftLargeint:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        // Cut to a whole number in the value's own digits: as a double, 2.99999999999999999
        // would already be 3. A Null value reads as 0, as AsFloat gives it.
        if (Field->IsNull()) return 0;
        const Decimal d = Field->AsVariant().AsDecimal();
        // More than ten integer digits can never fit an int. A ten-digit value such as 2147483648
        // passes this test and is caught by the range check below.
        if (d.IntegerDigits() > 10) return Default;
        const Int64 v = d.Trunc();
        if (v >= -2147483648LL && v <= 2147483647LL) return int(v);
        return Default;
    }
    default:
        return Default;
    }
}

// True only when the lookup data set exists and is active and the lookup field holds a value.
bool LookupValueAssigned(TField* Field) {
    TDataSet* lds = Field->LookupDataSet();
    if (!lds || !lds->Active()) return false;
    return !Field->IsNull();
}

// A lookup field with key fields also counts as read-only when it has no data set, or when every
// one of its key fields is read-only. An empty key-field list leaves it editable.
bool IsFieldReadOnlyForEdit(TField* Field) {
    if (Field->ReadOnly()) return true;
    if (Field->FieldKind() == fkLookup && !Field->KeyFields().isEmpty()) {
        if (!Field->DataSet()) return true;
        std::vector<TField*> keys;
        Field->DataSet()->GetFieldList(keys, Field->KeyFields());
        bool allReadOnly = !keys.empty();
        for (TField* k : keys)
            allReadOnly = allReadOnly && k->ReadOnly();
        if (allReadOnly) return true;
    }
    return false;
}

bool MeasureCellText(UINT Flags, TCanvas* Canvas, int ExtraMargin, int& Height, int& Width, bool WordWrap,
                     const TRect& ARect, const String& Text, int Interlinear) {
    // The width available for text is the cell width less ExtraMargin and four more pixels, and
    // never less than 1. A 100-pixel cell with ExtraMargin 6 gives 90.
    const int avail = std::max(1, ARect.Width() - ExtraMargin - 4);
    TRect r(0, 0, avail, 0);
    UINT flags = DT_CALCRECT | DT_NOPREFIX | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE) | Flags;
    // With DT_CALCRECT, DrawText only measures: it sets r to the size the text needs and draws
    // nothing.
    DrawText(Canvas->Handle(), Text, -1, &r, flags);
    Width = r.Width();
    Height = r.Height();
    // Returns true when the text overflows. With a cell 20 high and Interlinear 3, any Height over
    // 18 overflows.
    return avail < Width || ARect.Height() - Interlinear + 1 < Height;
}

// ---------------------------------------------------------------------------------------------
// Column type and texts

TAxisBarEhType TAxisBarEh::GetColumnType() {
    // The order of the tests decides. Check boxes come first, then a graphic blob (only when the
    // grid draws graphic data), then lookup fields, then a pick list alone, then images without
    // text, then a key list with a pick list. A key list alone with no image list is ctCommon.
    if (Checkboxes()) return ctCheckboxes;
    TField* f = Field();
    TCustomDBAxisGridEh* g = Grid();
    if (f && f->IsBlob()) {
        auto* blob = dynamic_cast<TBlobField*>(f);
        if (blob && blob->BlobType() == ftGraphic && g && g->DrawGraphicData()) return ctGraphicData;
    }
    if (f && f->FieldKind() == fkLookup) return ctLookupField;
    if (HasPickList() && !HasKeyList()) return ctPickList;
    if (FImageList && !FShowImageAndText) return ctKeyImageList;
    if (HasKeyList() && HasPickList()) return ctKeyPickList;
    return ctCommon;
}

String TAxisBarEh::DisplayText() {
    TField* f = Field();
    if (!f) return String();
    const TAxisBarEhType t = GetColumnType();
    if (t == ctKeyImageList) return String();
    if (HasKeyList()) {
        // Key and pick lists are parallel by index. With keys "1,2,3", picks "One,Two,Three" and
        // field text "2", i is 1 and the cell shows "Two".
        const int i = KeyList()->IndexOf(f->Text());
        const int n = FPickList ? FPickList->Count() : 0;
        if (i >= 0 && i < n) return FPickList->Strings(i);
        // A key not in the list shows the pick entry at FNotInKeyListIndex when that index is in
        // range, and empty text otherwise.
        if (FNotInKeyListIndex >= 0 && FNotInKeyListIndex < n) return FPickList->Strings(FNotInKeyListIndex);
        return String();
    }
    TCustomDBAxisGridEh* g = Grid();
    if (g && g->DrawMemoText() && IsMemoType(f->DataType())) return f->AsString();
    // The drop-down's special row stands in for the value when the key fields hold that row's
    // value. It also does so when ShowIfNotInKeyList is on and the lookup has no assigned value.
    if (t == ctLookupField && FDropDownSpecRow->Visible()) {
        const bool matches =
            f->DataSet() && !f->KeyFields().isEmpty() &&
            VariantsEqual(f->DataSet()->FieldValues(f->KeyFields()), FDropDownSpecRow->Value());
        if (matches || (FDropDownSpecRow->ShowIfNotInKeyList() && !LookupValueAssigned(f)))
            return FDropDownSpecRow->GetCellText(0);
    }
    return FormatFieldValue(f, FDisplayFormat);
}

String TAxisBarEh::EditText() {
    TField* f = Field();
    if (!f) return String();
    const TAxisBarEhType t = GetColumnType();
    if (t == ctKeyImageList) return String();
    // Key-list and lookup columns edit the text they display. Other fields edit the field's Text,
    // to which DisplayFormat does not apply.
    if (HasKeyList()) return DisplayText();
    TCustomDBAxisGridEh* g = Grid();
    if (g && g->DrawMemoText() && IsMemoType(f->DataType())) return f->AsString();
    if (t == ctLookupField) return DisplayText();
    return f->Text();
}

// Besides the text, this sets the grid's FEditKeyValue: the lookup's key values, the special row's
// value, or Null for any other field. The text then passes through the GetColCellParams hook,
// which may replace it, and the result is also kept in FEditText.
String TAxisBarEh::GetCellEditText() {
    TCustomDBAxisGridEh* g = Grid();
    if (!g || !g->DataLink()->Active()) return String();
    String text;
    TField* f = Field();
    if (f) {
        if (!HasKeyList()) {
            if (g->DrawMemoText() && IsMemoType(f->DataType()))
                text = NormaliseLineBreaks(f->AsString());
            else
                text = FieldEditText(f);
        } else {
            // Here a key that is not in the list gives empty text; FNotInKeyListIndex is not
            // consulted.
            const int i = KeyList()->IndexOf(f->Text());
            if (i >= 0 && FPickList && i < FPickList->Count()) text = FPickList->Strings(i);
        }
        if (f->FieldKind() == fkLookup && !f->KeyFields().isEmpty() && f->DataSet()) {
            const Variant keys = f->DataSet()->FieldValues(f->KeyFields());
            if (FDropDownSpecRow->Visible() &&
                (VariantsEqual(keys, FDropDownSpecRow->Value()) ||
                 (FDropDownSpecRow->ShowIfNotInKeyList() && !LookupKeyExists()))) {
                g->FEditKeyValue = FDropDownSpecRow->Value();
                text = FDropDownSpecRow->GetCellText(0);
            } else {
                g->FEditKeyValue = keys;
            }
        } else {
            g->FEditKeyValue = Null();
        }
    } else {
        g->FEditKeyValue = Null();
    }
    TAxisColCellParamsEh params;
    params.SetText(text);
    params.SetFont(g->Canvas()->Font());
    GetColCellParams(true, &params);
    g->FEditText = params.Text();
    return params.Text();
}

String TAxisBarEh::FieldEditText(TField* Field) {
    // The field's text as shaped by the column's effective edit mask.
    return FieldEditTextForMask(Field, GetEditMask());
}

void TAxisBarEh::SetCellEditText(const String& Text) {
    // Only the grid's copy of the edited text changes here. The field is written by
    // WriteValueToField.
    if (TCustomDBAxisGridEh* g = Grid()) g->FEditText = Text;
}

String TAxisBarEh::GetEditMask() {
    TCustomDBAxisGridEh* g = Grid();
    if (!g || !g->DataLink()->Active()) return String();
    // The column's own mask wins. A key-list column gets no field mask, since its edited text is a
    // pick entry and not the field's value.
    if (!FEditMask.isEmpty()) return FEditMask;
    TField* f = Field();
    if (!f || HasKeyList()) return String();
    return f->EditMask();
}

// ---------------------------------------------------------------------------------------------
// Check boxes

TCheckBoxState TAxisBarEh::CheckboxState() {
    // A Boolean or numeric field with a key list is read through the key list below.
    TField* f = Field();
    if (!f) return cbUnchecked;
    const TFieldType t = f->DataType();
    if (t == ftBoolean && !HasKeyList()) {
        if (f->IsNull()) return cbGrayed;
        return f->AsBoolean() ? cbChecked : cbUnchecked;
    }
    if (IsCheckNumericType(t) && !HasKeyList()) {
        if (f->IsNull()) return cbGrayed;
        // An FMTBcd value is 1 only when every one of its decimals is 0, past a double's 17 too.
        if (auto* fmt = dynamic_cast<TFMTBCDField*>(f)) {
            Decimal d;
            return fmt->GetValue(d) && d == Decimal(1) ? cbChecked : cbUnchecked;
        }
        // Only exactly 1 checks the box, so a value of 2 reads as unchecked.
        return f->AsFloat() == 1.0 ? cbChecked : cbUnchecked;
    }
    const String text = f->Text();
    TStrings* keys = KeyList();
    // Key-list entry 0 holds the values that read as checked and entry 1 those that read as
    // unchecked. With entries "Y;y" and "N", the text "n" reads unchecked, and "x" reads grayed.
    if (keys->Count() > 0 && MatchesListValue(keys->Strings(0), text)) return cbChecked;
    if (keys->Count() >= 2 && MatchesListValue(keys->Strings(1), text)) return cbUnchecked;
    return cbGrayed;
}

void TAxisBarEh::SetCheckboxState(TCheckBoxState Value) {
    TField* f = Field();
    if (!f) return;
    if (Value == cbGrayed) {
        // Grayed always means Null, whatever the field's kind.
        WriteValueToField(String(), Null(), false);
        return;
    }
    const bool checked = Value == cbChecked;
    const TFieldType t = f->DataType();
    if (t == ftBoolean) {
        // A key list only says how the stored value reads; the field still takes a Boolean.
        WriteValueToField(String(), Variant(checked), false);
    } else if (IsCheckNumericType(t) && !HasKeyList()) {
        WriteValueToField(String(), Variant(checked ? 1 : 0), false);
    } else {
        TStrings* keys = KeyList();
        String s;
        // Writes the first value of the matching entry. A missing entry writes empty text, and the
        // field parses the text because UseText is true.
        if (checked && keys->Count() > 0) s = FirstListValue(keys->Strings(0));
        if (!checked && keys->Count() >= 2) s = FirstListValue(keys->Strings(1));
        WriteValueToField(s, Variant(s), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Images and cell parameters

int TAxisBarEh::GetImageIndex() {
    // Without a field there is no image.
    TField* f = Field();
    if (!f) return -1;
    int r;
    // The image index is the value's position in the key list, else its position in the pick list,
    // else a numeric value as an integer. A float 1e12 gives -1.
    if (HasKeyList())
        r = KeyList()->IndexOf(f->Text());
    else if (HasPickList())
        r = PickList()->IndexOf(f->Text());
    else if (f->IsNull() || !IsStepNumericType(f->DataType()))
        r = -1;
    else
        r = FieldValueAsInteger(f, -1);
    // Every -1 falls back to FNotInKeyListIndex.
    return r == -1 ? FNotInKeyListIndex : r;
}

// Default cell parameters, before any hook sees them. Col and row are 0 when the column has no
// grid.
void TAxisBarEh::FillColCellParams(TAxisColCellParamsEh* Params) {
    TCustomDBAxisGridEh* g = Grid();
    int col = 0, row = 0;
    if (g) g->GetBarCellCoord(this, col, row);
    Params->SetCol(col);
    Params->SetRow(row);
    Params->SetState(TGridDrawState());
    Params->SetFont(g ? g->FDummiFont.get() : nullptr);
    Params->SetBackground(Color());
    Params->SetAlignment(Alignment());
    Params->SetImageIndex(GetImageIndex());
    Params->SetText(DisplayText());
    Params->SetCheckboxState(CheckboxState());
    Params->SetReadOnly(ReadOnly());
    Params->SetTextEditing(TextEditing());
    Params->SetBlankCell(false);
}

bool TAxisBarEh::IsCellTextEditing() {
    // Uses the same scratch parameter record as CanModify, so the two must not be in progress at
    // once.
    TAxisColCellParamsEh* p = FCheckModifyColCellParamsEh.get();
    FillColCellParams(p);
    TCustomDBAxisGridEh* g = Grid();
    // While the grid is loading, the hook is not asked and the defaults decide.
    if (!g || !g->ComponentState().Contains(csLoading)) GetColCellParams(false, p);
    return p->TextEditing();
}

// ---------------------------------------------------------------------------------------------
// Editing checks

bool TAxisBarEh::CanEditAcceptKey(QChar Key) {
    TField* f = Field();
    // A column without a field accepts keys only when an OnUpdateData handler can take the text.
    if (!f) return OnUpdateData.Assigned();
    // A key list takes any character, because its text is a pick entry.
    if (HasKeyList()) return true;
    return f->IsValidChar(Key);
}

String TAxisBarEh::GetAcceptableEditText(const String& InputEditText) {
    // CanEditAcceptKey per character, with the parts that do not depend on it looked up once.
    TField* f = Field();
    const bool all = f ? HasKeyList() : OnUpdateData.Assigned();
    auto accepts = [&](QChar c) { return all || (f && f->IsValidChar(c)); };
    // Usually every character passes: the text is then shared, not copied.
    const qsizetype n = InputEditText.size();
    qsizetype i = 0;
    while (i < n && accepts(InputEditText[i]))
        ++i;
    if (i == n) return InputEditText;
    String r;
    r.reserve(n);
    // Copies the accepted prefix; the first rejected character at i is skipped. With "12a3" in a
    // digit field, i stops at 2, r starts as "12", and the loop adds "3" to give "123".
    r.append(InputEditText.constData(), i);
    for (++i; i < n; ++i)
        if (accepts(InputEditText[i])) r += InputEditText[i];
    return r;
}

bool TAxisBarEh::CanModify(bool TryEdit) {
    TCustomDBAxisGridEh* g = Grid();
    // Without a grid, only the column and the field limit editing.
    bool result = g ? !g->ReadOnly() && g->DataLink()->Active() && !g->DataLink()->ReadOnly() : true;
    result = result && !ReadOnly();
    TField* f = Field();
    if (!f) result = false; // the cell hook below may still open the cell
    if (result) {
        TField* edited = f;
        // A lookup field is edited through its first key field, and only when all of its key
        // fields can take values.
        if (f->FieldKind() == fkLookup) {
            result = LookupKeysModifiable(f);
            edited = result ? FirstKeyField(f) : nullptr;
        }
        if (result) result = edited->CanModify();
        if (result) {
            // A blob field is editable only when it has an OnSetText handler, or when it is a memo
            // the grid shows as text.
            if (!edited->IsBlob() || edited->OnSetText.Assigned())
                result = !g || g->IsDataEditAllowed();
            else
                result = g && g->DrawMemoText() && IsMemoType(edited->DataType()) && g->IsDataEditAllowed();
        }
    }
    // Filling the parameters reads the value several times over: done only for a hook to see.
    if (AdjustsColCellParams()) {
        TAxisColCellParamsEh* p = FCheckModifyColCellParamsEh.get();
        FillColCellParams(p);
        p->SetReadOnly(!result);
        // The hook sees ReadOnly as the inverse of the answer so far and may turn it either way.
        GetColCellParams(true, p);
        result = !p->ReadOnly();
    }
    if (TryEdit && result && g) {
        // Editing is granted only if the data set really enters edit state. Modified then marks
        // the record as changed.
        g->DataLink()->Edit();
        result = g->DataLink()->Editing();
        if (result) g->DataLink()->Modified();
    }
    return result;
}

bool TAxisBarEh::CanEditField() {
    TCustomDBAxisGridEh* g = Grid();
    TField* f = Field();
    // Calculated fields are never edited in place.
    return Visible() && !ReadOnly() && g && g->DataLink()->Active() && f && f->FieldKind() != fkCalculated &&
           !IsFieldReadOnlyForEdit(f);
}

// ---------------------------------------------------------------------------------------------
// Writing and stepping values

void TAxisBarEh::WriteValueToField(const String& Text, const Variant& Value, bool UseText) {
    TCustomDBAxisGridEh* g = Grid();
    if (!g) return;
    TAxisGridDataLinkEh* link = g->DataLink();
    // The flag is set only when it is not set yet, so a nested call does not clear an outer call's
    // flag. The guard clears it on every way out, exceptions included.
    const bool setFlag = !link->InUpdateData();
    if (setFlag) link->SetInUpdateData(true);
    struct Clear {
        TAxisGridDataLinkEh* l;
        bool on;
        ~Clear() {
            if (on) l->SetInUpdateData(false);
        }
    } guard{link, setFlag};

    // A masked date's elements left blank at its end are no part of the text the field reads.
    String text = UseText ? FieldTextFromMask(Field(), GetEditMask(), Text) : Text;
    Variant value = Value;
    bool useText = UseText;
    bool handled = false;
    // The handler may change the text, the value or useText, or set handled so that nothing is
    // written to the field.
    if (OnUpdateData.Assigned()) OnUpdateData(this, text, value, useText, handled);
    TField* f = Field();
    if (handled || !f) return;
    if (useText) {
        // A memo drawn as text takes the text as a plain string, not through SetText.
        if (g->DrawMemoText() && IsMemoType(f->DataType()))
            f->SetAsString(text);
        else
            f->SetText(text);
    } else if (f->FieldKind() == fkLookup && !f->KeyFields().isEmpty()) {
        // A lookup field's value goes into its key fields, not into the lookup field itself.
        SetFieldValuesFromVariant(f->DataSet(), f->KeyFields(), value);
    } else {
        f->SetValue(value);
    }
    TInplaceEdit* ed = g->InplaceEditor();
    // The text joins the MRU list only when its auto-add is on and the in-place editor is visible
    // and showing.
    if (FMRUList->AutoAdd() && FMRUList->Active() && ed && ed->Visible() && ed->Showing())
        FMRUList->Add(text);
}

void TAxisBarEh::CycleValue(Extended Step) {
    TCustomDBAxisGridEh* g = Grid();
    if (!g) return;
    TAxisGridDataLinkEh* link = g->DataLink();
    TField* f = Field();
    // These are the same grid, column, field and blob checks as CanModify, followed by the hook on
    // the grid's shared cell-parameter record.
    if (g->ReadOnly() || !link->Active() || link->ReadOnly() || ReadOnly() || !f) return;
    TField* edited = f;
    if (f->FieldKind() == fkLookup) {
        if (!LookupKeysModifiable(f)) return;
        edited = FirstKeyField(f);
    }
    if (!edited->CanModify()) return;
    if (edited->IsBlob() && !edited->OnSetText.Assigned()) return;
    if (!g->IsDataEditAllowed()) return;
    TAxisColCellParamsEh* s = g->GetCellParamsRecord();
    FillColCellParams(s);
    s->SetReadOnly(!CanModify(false));
    GetColCellParams(true, s);
    if (s->ReadOnly()) return;
    link->Edit();
    if (!link->Editing()) return;
    link->Modified();

    // Any Step other than exactly 1, such as -1 or 2, steps backward.
    const bool forward = Step == 1.0L;
    TInplaceEdit* ed = g->InplaceEditor();
    // The editor's text when it is visible. With UseText false below, this text reaches only
    // OnUpdateData and the MRU list.
    const String curText = ed && ed->Visible() ? ed->Text() : f->Text();

    switch (GetColumnType()) {
    case ctCheckboxes:
        SetCheckboxState(CheckboxState() == cbChecked ? cbUnchecked : cbChecked);
        return;
    case ctKeyPickList:
    case ctKeyImageList: {
        if (!HasKeyList()) return;
        TStrings* keys = KeyList();
        const int i = keys->IndexOf(f->Text());
        const int n = keys->Count();
        int k;
        if (forward)
            k = (i == -1 || i == n - 1) ? 0 : i + 1;
        else
            k = (i == -1 || i == 0) ? n - 1 : i - 1;
        WriteValueToField(curText, Variant(keys->Strings(k)), false);
        return;
    }
    case ctPickList: {
        TStrings* picks = PickList();
        const int i = picks->IndexOf(f->Text());
        const int n = picks->Count();
        // The wrap-around cases set the field's text directly, outside WriteValueToField and its
        // OnUpdateData handler. The other cases go through WriteValueToField.
        if (forward && (i == -1 || i == n - 1)) {
            f->SetText(picks->Strings(0));
        } else if (!forward && (i == -1 || i == 0)) {
            f->SetText(picks->Strings(n - 1));
        } else {
            const String s = picks->Strings(forward ? i + 1 : i - 1);
            WriteValueToField(s, Variant(s), true);
        }
        return;
    }
    case ctLookupField: {
        TDataSet* list = GetListDataSet();
        if (!list) return;
        // A Null key, or a key not found in the list, starts again from the first record.
        // Otherwise the cursor moves one record, wrapping at Eof or Bof.
        if (edited->IsNull()) {
            list->First();
        } else if (!list->Locate(f->LookupKeyFields(), f->DataSet()->FieldValues(f->KeyFields()), {})) {
            list->First();
        } else if (forward) {
            if (list->Eof())
                list->First();
            else {
                list->Next();
                if (list->Eof()) list->First();
            }
        } else {
            if (list->Bof())
                list->Last();
            else {
                list->Prior();
                if (list->Bof()) list->Last();
            }
        }
        // The key values are written first, and then the lookup text comes from the list's result
        // field.
        WriteValueToField(curText, list->FieldValues(f->LookupKeyFields()), false);
        f->SetText(list->FieldByName(f->LookupResultField())->Text());
        return;
    }
    default:
        break;
    }
    if (!IsStepNumericType(f->DataType())) return;
    // A value the field refuses raises EDatabaseError, and the step then changes nothing.
    try {
        WriteValueToField(curText, SteppedValue(f, Step), false);
    } catch (const EDatabaseError&) {
    }
}

// ---------------------------------------------------------------------------------------------
// Lookup support

TDataSet* TAxisBarEh::GetListDataSet() {
    // The drop-down's own list source wins over the lookup field's data set.
    if (FDropDownBox->ListSource() && FDropDownBox->ListSource()->DataSet())
        return FDropDownBox->ListSource()->DataSet();
    return GetLookupDataSet();
}

TDataSet* TAxisBarEh::GetLookupDataSet() {
    TField* f = Field();
    return f ? f->LookupDataSet() : nullptr;
}

bool TAxisBarEh::LookupKeyExists() {
    TField* f = Field();
    if (!f) return false;
    TDataSet* lds = f->LookupDataSet();
    if (!lds || !lds->Active()) return false;
    // Locates the current key values in the lookup data set, comparing without regard to case.
    return lds->Locate(f->LookupKeyFields(), f->DataSet()->FieldValues(f->KeyFields()), {loCaseInsensitive});
}

void TAxisBarEh::DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName,
                                            const String& FilterText, TLSAutoFilterTypeEh Operation) {
    // Applies the default filter.
    DefaultDropDownBoxApplyTextFilter(DataSet, FieldName, FilterText, Operation);
}

void TAxisBarEh::DefaultDropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName,
                                                   const String& FilterText, TLSAutoFilterTypeEh Operation) {
    const String wildcard = FDropDownBox->GetLikeWildcardForSeveralCharacters();
    // Contains puts the wildcard on both sides; any other operation puts it only at the end.
    const String leading = Operation == lsftContainsEh ? wildcard : String();
    if (!DataSet) return;
    if (FilterText.isEmpty()) {
        // Empty filter text clears the filter but leaves Filtered as it was.
        DataSet->SetFilter(String());
        return;
    }
    String quoted = FilterText;
    // With field City, text O'Hare, contains and wildcard "*", the filter becomes [City] like
    // '*O''Hare*'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    DataSet->SetFilter(QStringLiteral("[") + FieldName + QStringLiteral("] like '") + leading + quoted +
                       wildcard + QStringLiteral("'"));
    DataSet->SetFiltered(true);
}

// ---------------------------------------------------------------------------------------------
// TColumnDropDownBoxEh

TColumnDropDownBoxEh::TColumnDropDownBoxEh(TPersistent* Owner) : FOwner(Owner) {}

TColumnDropDownBoxEh::~TColumnDropDownBoxEh() = default;

void TColumnDropDownBoxEh::SetListSource(TDataSource* Value) {
    // Setting the same source again does nothing.
    if (Value == FListSource) return;
    FListSource = Value;
    // An owner that implements ILookupGridOwner is registered for free notification of the new
    // source.
    if (auto* owner = dynamic_cast<ILookupGridOwner*>(FOwner)) owner->FreeNotification(Value);
}

String TColumnDropDownBoxEh::GetLikeWildcardForSeveralCharacters() {
    String result = QStringLiteral("*");
    TDataSet* ds = FListSource ? FListSource->DataSet() : nullptr;
    // Without a list source the list shows the lookup field's data set: its filter syntax counts.
    if (!ds)
        if (auto* column = dynamic_cast<TAxisBarEh*>(FOwner)) ds = column->GetListDataSet();
    IMemTableEh* mt = nullptr;
    // A memory table may replace the default "*" with its own wildcard.
    if (ds && Supports(ds, &mt)) mt->GetLikeWildcardForSeveralCharacters(result);
    // Data-set adapters of other classes come with the data grid's behaviour centre.
    return result;
}

void TColumnDropDownBoxEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TColumnDropDownBoxEh*>(Source);
    // A source of any other class is left to the base class.
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    FAlign = src->FAlign;
    FAutoDrop = src->FAutoDrop;
    FAutoFitColWidths = src->FAutoFitColWidths;
    FRows = src->FRows;
    FWidth = src->FWidth;
    FSizable = src->FSizable;
    FShowTitles = src->FShowTitles;
    FUseMultiTitle = src->FUseMultiTitle;
    // The source goes through the setter so that the owner is registered for free notification of
    // it.
    SetListSource(src->FListSource);
    // The list grid's settings. Asking for them makes a list grid; while neither column has one
    // both hold the defaults a new list grid starts with, and there is nothing to copy.
    if (!src->HasListGrid() && !HasListGrid()) return;
    if (TCustomColumnDefValuesEh* d = src->ColumnDefValues()) SetColumnDefValues(d);
    if (TBaseColumnsEh* c = Columns()) {
        TBaseColumnsEh* sc = src->Columns();
        // Columns are copied only when the source's columns are customized; otherwise this box's
        // columns are cleared.
        if (sc && sc->State() == csCustomized)
            c->Assign(sc);
        else
            c->Clear();
    }
    SetOptions(src->Options());
}
