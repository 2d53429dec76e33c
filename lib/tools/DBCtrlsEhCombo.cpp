// The combo box: a text combo (KeyItems empty: the text is the value, Items offer texts and
// complete what is typed) or a key-based combo (Items are the texts shown, KeyItems the values
// stored, pairwise; typing only selects items).
//
// Invariants: FKeyBased is true exactly when KeyItems has an entry; FItemIndex is -1 or below
// FItemsCount (the smaller list's count in a key-based combo).

#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/DBCtrlsEhPublish.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/WinApi.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cassert>

void TDropDownBoxEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDropDownBoxEh*>(Source)) {
        Align = s->Align;
        Rows = s->Rows;
        Width = s->Width;
        Sizable = s->Sizable;
        return;
    }
    TPersistent::Assign(Source);
}

TCustomDBComboBoxEh::TCustomDBComboBoxEh(TComponent* AOwner) : TCustomDBEditEh(AOwner) {
    FItems = std::make_unique<TStringList>();
    FItems->OnChange = TNotifyEvent(this, &TCustomDBComboBoxEh::ItemsChanged);
    FKeyItems = std::make_unique<TStringList>();
    FKeyItems->SetCaseSensitive(true);
    FKeyItems->OnChange = TNotifyEvent(this, &TCustomDBComboBoxEh::KeyItemsChanged);
}

TCustomDBComboBoxEh::~TCustomDBComboBoxEh() {
    FItems->OnChange = nullptr;
    FKeyItems->OnChange = nullptr;
}

TDropDownBoxEh* TCustomDBComboBoxEh::DropDownBox() const {
    if (!FDropDownBox) {
        FDropDownBox.reset(const_cast<TCustomDBComboBoxEh*>(this)->CreateDropDownBox());
        FDropDownBox->Rows = 7;
    }
    return FDropDownBox.get();
}

void TCustomDBComboBoxEh::SetDropDownBox(TDropDownBoxEh* Value) {
    DropDownBox()->Assign(Value);
}

void TCustomDBComboBoxEh::SetItems(TStrings* Value) {
    FItems->Assign(Value);
}

void TCustomDBComboBoxEh::SetKeyItems(TStrings* Value) {
    FKeyItems->Assign(Value);
}

int TCustomDBComboBoxEh::FindItem(const String& Text) const {
    for (int i = 0; i < FItems->Count(); ++i)
        if (AnsiCompareText(FItems->Strings(i), Text) == 0) return i;
    return -1;
}

void TCustomDBComboBoxEh::Recount() {
    FItemsCount = FItems->Count();
    FKeyBased = false;
    if (FKeyItems->Count() > 0) {
        FKeyBased = true;
        FItemsCount = std::min(FItems->Count(), FKeyItems->Count());
        TCustomDBEditEh::PutText(String());
    }
    if (FItemIndex >= FItemsCount) FItemIndex = -1;
    UpdateEditReadOnly();
    UpdateTextCursor();
}

// A key combo's text is picked, not edited: the arrow shows over it.
void TCustomDBComboBoxEh::UpdateTextCursor() {
    if (!FKeyBased) {
        TCustomDBEditEh::UpdateTextCursor();
    } else if (QLineEdit* e = LineEdit()) {
        e->setCursor(Qt::ArrowCursor);
    }
}

void TCustomDBComboBoxEh::InitWidget() {
    TCustomDBEditEh::InitWidget();
    UpdateTextCursor();
}

namespace {
// An item's text as far as the combo's field takes it: cut after its last whole character that
// fits, as typed or pasted text is, so that the combo shows what is stored.
String FittedItemText(const TEditModel& Model, const String& Text) {
    const auto fits = [&Model](const String& T) {
        return (Model.UnitLimit() <= 0 || T.size() <= Model.UnitLimit()) &&
               (Model.Limit() <= 0 || TEditModel::SeenLength(T) <= Model.Limit());
    };
    if (fits(Text)) return Text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, Text);
    int kept = 0;
    for (int at = int(characters.toNextBoundary()); at > 0 && fits(Text.left(at));
         at = int(characters.toNextBoundary()))
        kept = at;
    return Text.left(kept);
}
} // namespace

void TCustomDBComboBoxEh::SyncIndexFromText() {
    const String text = ReadText();
    int i = FindItem(text);
    // The item chosen shows cut when it is longer than the field holds: it is still the item.
    if (i < 0 && !FKeyBased && FItemIndex >= 0 && FItemIndex < FItemsCount &&
        FittedItemText(EditModel(), FItems->Strings(FItemIndex)) == text)
        i = FItemIndex;
    FItemIndex = i < FItemsCount ? i : -1;
    UpdateImageIndex();
    SyncShownList();
}

// An open list shows the current item, so that Enter takes what the edit shows.
void TCustomDBComboBoxEh::SyncShownList() {
    if (FListVisible && FPopupListbox) static_cast<TPopupListboxEh*>(FPopupListbox)->SetItemIndex(FItemIndex);
}

void TCustomDBComboBoxEh::ItemsChanged(TObject*) {
    Recount();
    SyncIndexFromText();
    ResetMaxLengthFromField();
}

void TCustomDBComboBoxEh::KeyItemsChanged(TObject*) {
    Recount();
    SyncIndexFromText();
    ResetMaxLengthFromField();
    RefreshFromField();
}

void TCustomDBComboBoxEh::RequestItems() {
    if (FItems->Count() == 0 && OnGetItemsList) OnGetItemsList(this);
}

void TCustomDBComboBoxEh::ApplyItemIndex(int Index) {
    if (Index == FItemIndex) return;
    RequestItems();
    if (Index < 0 || Index >= FItemsCount) {
        FItemIndex = -1;
        FVarValue = Variant::FromNull();
    } else {
        FItemIndex = Index;
        if (FKeyBased) FVarValue = Variant(FKeyItems->Strings(Index));
    }
    assert(FItemIndex == -1 || FItemIndex < FItemsCount);
    UpdateImageIndex();
    SyncShownList();
    const String item = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String();
    TCustomDBEditEh::PutText(FKeyBased ? item : FittedItemText(EditModel(), item));
}

void TCustomDBComboBoxEh::SetItemIndex(int Value) {
    if (!FDataLink->DataIndepended()) {
        if (ComponentState().Contains(csDesigning)) return;
        if (TDataSource* ds = FDataLink->DataSource())
            if (TDataSet* d = ds->DataSet()) d->Edit();
    }
    ApplyItemIndex(Value);
    try {
        UpdateData();
    } catch (...) {
        FDataLink->Reset();
        throw;
    }
}

void TCustomDBComboBoxEh::PutText(const String& Text) {
    if (FKeyBased) {
        int i = FindItem(Text);
        if (i < 0 || i >= FItemsCount) return;
        FItemIndex = i;
        FVarValue = Variant(FKeyItems->Strings(i));
        UpdateImageIndex();
        SyncShownList();
        TCustomDBEditEh::PutText(Text);
        return;
    }
    TCustomDBEditEh::PutText(Text);
    SyncIndexFromText();
}

void TCustomDBComboBoxEh::PutValue(const Variant& Value) {
    if (!FKeyBased) {
        TCustomDBEditEh::PutValue(Value);
        SyncIndexFromText();
        return;
    }
    FVarValue = Value;
    if (VarIsNull(Value) || Value.IsEmpty()) {
        FItemIndex = -1;
        TCustomDBEditEh::PutText(String());
    } else {
        String key;
        try {
            key = VarToStr(Value);
        } catch (const Exception&) {
        }
        int i = FKeyItems->IndexOf(key);
        FItemIndex = i < FItemsCount ? i : -1;
        // A value with no matching key shows nothing but stays the value.
        TCustomDBEditEh::PutText(FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String());
    }
    UpdateImageIndex();
    SyncShownList();
}

void TCustomDBComboBoxEh::TextAsVariant(Variant& Value) {
    if (FKeyBased)
        Value = FVarValue;
    else
        TCustomDBEditEh::TextAsVariant(Value);
}

bool TCustomDBComboBoxEh::AcceptsChar(Char Key) {
    return FKeyBased || TCustomDBEditEh::AcceptsChar(Key);
}

TAlignment TCustomDBComboBoxEh::FieldAlignment() {
    return FKeyBased ? taLeftJustify : TCustomDBEditEh::FieldAlignment();
}

void TCustomDBComboBoxEh::StoreTextToLink() {
    if (!FDataLink->DataIndepended() || FKeyBased) {
        Variant v = ReadValue();
        // A key combo without a value clears the field rather than storing an empty text.
        if (FKeyBased && VarIsNull(v))
            FDataLink->SetValue(v);
        else if (FKeyBased)
            FDataLink->SetText(v.IsEmpty() ? String() : VarToStr(v));
        else
            FDataLink->SetText(TextForField(VarIsNull(v) || v.IsEmpty() ? String() : VarToStr(v)));
    } else {
        FDataLink->SetText(EditText());
    }
}

void TCustomDBComboBoxEh::Clear() {
    if (FKeyBased)
        SetValue(Variant::FromNull());
    else
        TCustomDBEditEh::Clear();
}

void TCustomDBComboBoxEh::RefreshFromField() {
    // A move to another record or a program's write of the field ends the user's unfinished
    // choice in the open list, as it ends typed text: the list closes without an answer. A list
    // that still answers for its record keeps the item the user highlighted.
    if (FListVisible && !DropDownAnswerBelongs()) CloseUp(false);
    const int highlighted = FListVisible && FPopupListbox ? PopupListbox()->ItemIndex() : -2;
    TField* f = Field();
    // As in the data-aware edit: a wide text field's size counts 16-bit units, and the text
    // takes no more (a combo of keys shows the list's texts, not the field's).
    FModel->SetUnitLimit(f && !FKeyBased && f->DataType() == ftWideString && f->Size() > 0 ? f->Size() : 0);
    if (f) {
        if (f->Alignment() != FAlignment) Invalidate();
        if (!FAssignedValues.Contains(evEditMaskEh)) TCustomMaskEdit::SetEditMask(f->EditMask());
        if (!ComponentState().Contains(csDesigning) &&
            (f->DataType() == ftString || f->DataType() == ftWideString) && MaxLength() == 0 && !FKeyBased)
            SetMaxLength(f->Size());
        if ((FFocused && FDataLink->CanModify()) || FKeyBased)
            PutValue(Variant(f->Text()));
        else
            SetEditWindowTextDirect(f->DisplayText());
    } else if (FDataLink->DataIndepended()) {
        if (!FAssignedValues.Contains(evEditMaskEh)) TCustomMaskEdit::SetEditMask(String());
        if (FKeyBased)
            PutValue(FDataLink->DataIndependentValue);
        else
            SetEditWindowTextDirect(VarIsNull(FDataLink->DataIndependentValue)
                                        ? String()
                                        : VarToStr(FDataLink->DataIndependentValue));
    } else {
        if (!FAssignedValues.Contains(evEditMaskEh)) TCustomMaskEdit::SetEditMask(String());
        SetEditWindowTextDirect(String());
    }
    if (!FKeyBased) SyncIndexFromText();
    SetModified(false);
    // Put back after the text's own item was found (a setter that may raise: never in a guard).
    if (highlighted != -2 && FListVisible && FPopupListbox) PopupListbox()->SetItemIndex(highlighted);
}

void TCustomDBComboBoxEh::ResetMaxLengthFromField() {
    if (MaxLength() <= 0) return;
    if (FKeyBased)
        SetMaxLength(0);
    else
        TCustomDBEditEh::ResetMaxLengthFromField();
}

// A key combo's text is one of its items, picked by typing or from the list: no change of the
// text by the user's other routes (cut, clear, undo) makes it something else.
bool TCustomDBComboBoxEh::ShapeEditChange(TEditChange& Change) {
    return !FKeyBased && TCustomDBEditEh::ShapeEditChange(Change);
}

void TCustomDBComboBoxEh::UpdateEditReadOnly() {
    if (FKeyBased)
        TCustomEdit::SetReadOnly(true);
    else
        TCustomDBEditEh::UpdateEditReadOnly();
}

void TCustomDBComboBoxEh::UpdateImageIndex() {
    FDefaultItemIndex = FItemIndex;
    if (OnGetItemImageIndex) OnGetItemImageIndex(this, FItemIndex, FDefaultItemIndex);
    TCustomDBEditEh::UpdateImageIndex();
}

void TCustomDBComboBoxEh::UpdateData() {
    if (OnNotInList && FItemIndex == -1) {
        bool recheck = false;
        OnNotInList(this, ReadText(), recheck);
    }
    TCustomDBEditEh::UpdateData();
}

String TCustomDBComboBoxEh::ReadDisplayTextForPaintCopy() {
    if (ComponentState().Contains(csDesigning) && !FDataLink->Active()) return Name();
    if (FControlState.Contains(csPaintCopy) && Field()) {
        String s;
        if (FKeyBased) {
            int i = FKeyItems->IndexOf(Field()->Text());
            if (i >= 0 && i < FItemsCount) s = FItems->Strings(i);
        } else {
            s = Field()->DisplayText();
        }
        if (CharCase() == ecUpperCase) return AnsiUpperCase(s);
        if (CharCase() == ecLowerCase) return AnsiLowerCase(s);
        return s;
    }
    return EditText();
}

// The steps, typed letters and pastes below go from the item the user sees: putting the record
// into edit may load another value (a program's AfterEdit), which they do not act on. One that
// leaves the item as it is leaves the record alone.

void TCustomDBComboBoxEh::SelectNextValue(bool IsPrior) {
    const int seen = FItemIndex;
    int next = seen;
    if (IsPrior) {
        if (seen > 0)
            next = seen - 1;
        else if (seen == -1 && FItemsCount > 0)
            next = FItemsCount - 1;
    } else if (seen < FItemsCount - 1) {
        next = seen + 1;
    }
    if (next == seen || !EditCanModify()) return;
    ApplyItemIndex(next);
    if (FItemIndex != seen) SelectAll();
}

bool TCustomDBComboBoxEh::LocateItemByText(const String& Text, bool Partial) {
    if (FReadOnly || !LinkMayEdit()) return false;
    const int old = FItemIndex;
    try {
        int found = -1;
        for (int i = 0; i < FItemsCount; ++i) {
            String item = FItems->Strings(i);
            if (Partial) item = item.left(int(Text.size()));
            if (AnsiCompareText(item, Text) == 0) {
                found = i;
                break;
            }
        }
        // A key combo keeps its item when the text names none.
        if (found < 0 && FKeyBased) return false;
        if (found != old) {
            if (!EditCanModify()) return false;
            ApplyItemIndex(found);
        }
        if (found >= 0 && FItemIndex == found) {
            int len = int(EditText().size());
            SetSelStart(len);
            SetSelLength(int(Text.size()) - len);
        }
        return FItemIndex != old;
    } catch (const Exception&) {
        FItemIndex = old;
        return false;
    }
}

bool TCustomDBComboBoxEh::AutoCompleteTypedChar(const String& Text) {
    if (!(FDataLink->DataIndepended() || Field()) || FReadOnly || !LinkMayEdit()) return false;
    if (Text == QString(QChar(8))) {
        int len = int(EditText().size());
        int s = SelStart(), l = SelLength();
        int selStart = l < 0 ? s + l : s;
        int selLen = std::abs(l);
        if (selStart == 0 && selLen == len) {
            SetSelStart(len);
            SetSelLength(-1);
        } else {
            SetSelStart(len);
            SetSelLength(-(selLen + 1));
        }
        return false;
    }
    int s = SelStart(), l = SelLength();
    int caret = l < 0 ? s + l : s;
    String cand = EditText().left(caret) + Text;
    RequestItems();
    if (cand.isEmpty()) return false;
    return LocateItemByText(cand, true);
}

TEditButtonEh* TCustomDBComboBoxEh::CreateMainEditButton() {
    return new TVisibleEditButtonEh(this);
}

void TCustomDBComboBoxEh::DropDownOnButtonPress(bool TopButton) {
    TEditButtonStyleEh st = EditButton()->Style();
    if (st == ebsUpDownEh || st == ebsAltUpDownEh) {
        if (!FReadOnly && LinkMayEdit()) SelectNextValue(!TopButton);
        return;
    }
    TCustomDBEditEh::DropDownOnButtonPress(TopButton);
}

TWinControl* TCustomDBComboBoxEh::OpenDropDownControl() const {
    return FListVisible ? FPopupListbox : nullptr;
}

TPopupListboxEh* TCustomDBComboBoxEh::PopupListbox() {
    if (!FPopupListbox) {
        TWinControl* list = nullptr;
        if (FPopupListboxClass && FPopupListboxClass->Factory)
            list = dynamic_cast<TWinControl*>(FPopupListboxClass->Factory(this));
        if (!list) list = new TPopupListboxEh(this);
        list->SetParent(this);
        list->SetVisible(false);
        list->SetCtl3D(true);
        list->OnMouseUp = TMouseEvent(this, &TCustomDBComboBoxEh::ListMouseUp);
        if (auto* pl = dynamic_cast<TPopupListboxEh*>(list))
            pl->OnGetImageIndex = TListGetImageIndexEventEh::Callable(
                [this](TObject*, int Index, int& ImageIndex) {
                    if (OnGetItemImageIndex) OnGetItemImageIndex(this, Index, ImageIndex);
                },
                this);
        FPopupListbox = list;
    }
    return static_cast<TPopupListboxEh*>(FPopupListbox);
}

void TCustomDBComboBoxEh::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !FListVisible) return;
    TPopupListboxEh* list = PopupListbox();
    if (list->IsMouseUpCloseListbox()) CloseUp(list->ClientRect().Contains(TPoint(X, Y)));
}

void TCustomDBComboBoxEh::DropDown() {
    if (FListVisible) return;
    TCustomDBEditEh::DropDown();
    if (OnDropDown) OnDropDown(this);
    RequestItems();
    TPopupListboxEh* list = PopupListbox();
    list->SetColor(ListColor());
    list->TControl::SetFont(ListFont());
    TCustomImageList* images = Images();
    list->SetImageList(images);
    int itemHeight = list->GetTextHeight();
    if (images && EditImage()->UseImageHeight() && itemHeight < images->Height() + 1)
        itemHeight = images->Height() + 1;
    list->SetItemHeight(itemHeight);
    list->SetExtItems(FItems.get());
    list->SetCount(FItemsCount);
    list->SetItemIndex(FItemIndex);
    int rows = DropDownBox()->Rows;
    if (FItemsCount < rows) rows = FItemsCount;
    int width = DropDownBox()->Width;
    if (width == -1) {
        TCanvas* c = list->Canvas();
        c->Font()->Assign(Font());
        int widest = 0;
        for (int i = 0; i < FItemsCount; ++i)
            widest = std::max(widest, c->TextWidth(FItems->Strings(i)));
        width = widest + 5 + (images ? images->Width() + 4 : 0) + (list->Width() - list->ClientWidth());
    } else if (width < 1) {
        width = Width();
    }
    width = std::max(width, Width());
    list->SetWidth(width);
    list->SetRowCount(rows);
    list->SizeGrip()->SetVisible(DropDownBox()->Sizable);
    FListVisible = true;
    FDroppedDown = true;
    NoteDropDownRecord();
    ShowDropDownUnder(list, DropDownBox()->Align);
    list->FSizeGripResized = false;
}

void TCustomDBComboBoxEh::CloseUp(bool Accept) {
    if (!FListVisible) return;
    TPopupListboxEh* list = PopupListbox();
    HideDropDown(list);
    if (list->FSizeGripResized) {
        DropDownBox()->Rows = list->RowCount();
        DropDownBox()->Width = list->Width();
    }
    FListVisible = false;
    // With controls off the combo heard of no move nor write: its answer is checked here.
    if (Accept && !DropDownAnswerBelongs()) Accept = false;
    TCustomDBEditEh::CloseUp(Accept);
    FDroppedDown = false;
    if (OnClosingUp) OnClosingUp(this, Accept);
    // The item shown already, taken again, changes nothing: the record is left alone.
    if (Accept && !FReadOnly && (list->ItemIndex() == FItemIndex ? LinkMayEdit() : FDataLink->Edit())) {
        if (list->ItemIndex() != FItemIndex) {
            ApplyItemIndex(list->ItemIndex());
            FDataLink->Modified();
        }
        if (FFocused) SelectAll();
    }
    if (OnCloseUp) OnCloseUp(this, Accept);
}

void TCustomDBComboBoxEh::HandleButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    TCustomDBEditEh::HandleButtonMouseMove(Sender, Shift, X, Y);
    auto* c = dynamic_cast<TControl*>(Sender);
    if (FListVisible && c && c->MouseCapture()) HandPressToList(c, X, Y);
}

// Once the pointer of a press on the text or on the button reaches the open list, the list takes
// the press over: it selects under the pointer from then on and gets the release, which picks.
bool TCustomDBComboBoxEh::HandPressToList(TControl* From, int X, int Y) {
    const TPoint p = FPopupListbox->ScreenToClient(From->ClientToScreen(TPoint(X, Y)));
    if (!FPopupListbox->ClientRect().Contains(p)) return false;
    From->Perform(WM_CANCELMODE, 0, 0);
    FPopupListbox->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(p.X), WORD(p.Y)));
    FPopupListbox->SetMouseCapture(true);
    return true;
}

void TCustomDBComboBoxEh::WndProc(TMessage& Message) {
    if (FListVisible && (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)) {
        const Word code = Word(Message.WParam);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool isShortCut =
            EditButton() && EditButton()->ShortCut() == ::ShortCut(code, CurrentShiftKeys());
        if (!isShortCut && (code == VK_PRIOR || code == VK_NEXT || code == VK_UP || code == VK_DOWN ||
                            ((code == VK_HOME || code == VK_END) && ctrl))) {
            MoveListSelection(PopupListbox(), code);
            return;
        }
    }
    if (FListVisible && Message.Msg == CM_WANTSPECIALKEY &&
        (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        Message.Result = 1;
        return;
    }
    TCustomDBEditEh::WndProc(Message);
}

void TCustomDBComboBoxEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomDBEditEh::MouseDown(Button, Shift, X, Y);
    FPressOpenedList = false;
    if (Button != mbLeft || !FKeyBased || Shift.Contains(ssDouble)) return;
    TRect text;
    TextAreaRect(text);
    if (!text.Contains(TPoint(X, Y)) || !IsEnabledWithData() || FDroppedDown) return;
    if (CanFocus()) SetFocus();
    FPressOpenedList = true;
    DropDown();
}

void TCustomDBComboBoxEh::MouseMove(TShiftState Shift, int X, int Y) {
    if (FListVisible && FPopupListbox && MouseCapture() && HandPressToList(this, X, Y)) return;
    TCustomDBEditEh::MouseMove(Shift, X, Y);
}

void TCustomDBComboBoxEh::DefaultHandler(TMessage& Message) {
    if (FKeyBased) {
        switch (Message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONUP:
            // The read-only text keeps its caret: the window never sees the buttons. The right
            // button's release still brings the context menu, once: the control's mouse
            // handling asks for it after this default handling. The middle button's release
            // pastes the X11 selection, as Ctrl+V pastes the clipboard (PasteAt).
            return;
        default:
            break;
        }
    }
    TCustomDBEditEh::DefaultHandler(Message);
}

void TCustomDBComboBoxEh::Click() {
    TCustomDBEditEh::Click();
    if (FKeyBased && IsEnabledWithData() && FDroppedDown && !FPressOpenedList) CloseUp(false);
    FPressOpenedList = false;
}

void TCustomDBComboBoxEh::Change() {
    if (!FKeyBased) SyncIndexFromText();
    TCustomDBEditEh::Change();
}

void TCustomDBComboBoxEh::KeyDown(Word& Key, TShiftState Shift) {
    TCustomDBEditEh::KeyDown(Key, Shift);
    if (Key == 0) return;
    if ((Key == VK_UP || Key == VK_DOWN) && Shift.Empty() && !FReadOnly && !FListVisible) {
        if (!FWordWrap || std::abs(SelLength()) == int(EditText().size())) {
            if (LinkMayEdit()) {
                SelectNextValue(Key == VK_UP);
                Key = 0;
            }
        }
    } else if (Key == VK_DELETE && Shift.Empty() && FKeyBased && !FReadOnly) {
        // Delete alone clears the value; with Shift it is the cut, with Ctrl no key of the edit.
        if (ClearValue()) Key = 0;
    }
}

bool TCustomDBComboBoxEh::ClearValue() {
    bool required = Field() && Field()->Required();
    if (FReadOnly || (required && !FDataLink->DataIndepended())) return false;
    // No value to clear: nothing changes and the record is left alone.
    const bool noValue =
        VarIsNull(FVarValue) || FVarValue.IsEmpty() || (VarIsStr(FVarValue) && VarToStr(FVarValue).isEmpty());
    if (FItemIndex == -1 && noValue && ReadText().isEmpty()) return LinkMayEdit();
    if (!EditCanModify()) return false;
    FItemIndex = -1;
    FVarValue = Variant::FromNull();
    TCustomDBEditEh::PutText(String());
    UpdateImageIndex();
    SyncShownList();
    return true;
}

// A key combo's item is cut or cleared whole, as Delete clears it; a part of it, never.
void TCustomDBComboBoxEh::CutItem(bool Cut) {
    const String text = ReadText();
    if (text.isEmpty() || std::abs(SelLength()) != int(text.size())) return;
    if (ClearValue() && Cut && ReadText().isEmpty()) Clipboard()->SetAsText(text);
}

void TCustomDBComboBoxEh::PasteAt(const String& Text, const std::function<void()>& PlaceCaret) {
    if (!FKeyBased) {
        TCustomDBEditEh::PasteAt(Text, PlaceCaret);
        return;
    }
    // The pointer places no caret in a key combo's text: what is dropped or pasted with the
    // middle button names an item, as a paste over the whole item does.
    TCustomDBEditEh::PasteAt(Text, [this] { SelectAll(); });
}

void TCustomDBComboBoxEh::KeyPress(Char& Key) {
    if (FListVisible && (Key == QChar(13) || Key == QChar(27))) {
        CloseUp(Key == QChar(13));
        Key = Char(0);
        return;
    }
    TCustomDBEditEh::KeyPress(Key);
    if (Key == Char(0)) return;
    bool writable = !FReadOnly;
    if (Key == QChar(8) && FKeyBased && writable) {
        AutoCompleteTypedChar(String(QChar(8)));
        Key = Char(0);
        return;
    }
    if (Key.unicode() > 31) {
        if (DropDownBox()->AutoDrop && !FListVisible) DropDown();
        if (FKeyBased && writable) {
            AutoCompleteTypedChar(String(Key));
            Key = Char(0);
        }
    }
}

bool TCustomDBComboBoxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    if (TCustomDBEditEh::DoMouseWheelDown(Shift, MousePos)) return true;
    if (!Shift.Empty() || FReadOnly || !LinkMayEdit()) return false;
    SelectNextValue(false);
    return true;
}

bool TCustomDBComboBoxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (TCustomDBEditEh::DoMouseWheelUp(Shift, MousePos)) return true;
    if (!Shift.Empty() || FReadOnly || !LinkMayEdit()) return false;
    SelectNextValue(true);
    return true;
}

void TCustomDBComboBoxEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CHAR: {
        ushort c = ushort(Message.WParam);
        const String before = EditText();
        TCustomDBEditEh::Dispatch(Message);
        // Completion of a text combo happens after the window took the character; a character
        // that changed nothing (no room left, Backspace at the start) completes nothing.
        if (FKeyBased || c == 0 || c == '.' || GetKeyState(VK_CONTROL) < 0 || c == 13 || c == 27 || c == 9 ||
            EditText() == before)
            return;
        int len = int(EditText().size());
        if (SelStart() != len || SelLength() != 0 || c == 8) {
            int caret = SelStart();
            RequestItems();
            if (LocateItemByText(ReadText(), false)) {
                SetSelStart(int(EditText().size()));
                SetSelLength(caret - int(EditText().size()));
            }
        } else {
            AutoCompleteTypedChar(String());
        }
        return;
    }
    case WM_PASTE:
        if (FKeyBased) {
            // As in any single-line editor, the text up to its first line break: a cell copied
            // from a spreadsheet ends with one.
            String t = Clipboard()->AsText();
            const auto cut = std::find_if(t.cbegin(), t.cend(), [](QChar c) {
                return c == QLatin1Char('\r') || c == QLatin1Char('\n');
            });
            t.truncate(int(cut - t.cbegin()));
            if (!t.isEmpty()) AutoCompleteTypedChar(t);
            return;
        }
        break;
    case WM_CUT:
    case WM_CLEAR:
        if (FKeyBased) {
            CutItem(Message.Msg == WM_CUT);
            return;
        }
        break;
    }
    TCustomDBEditEh::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// Stored properties

KVT_PUBLISHED(TDropDownBoxEh) {
    using C = TDropDownBoxEh;
    P.Prop("Align", &C::Align, &C::Align).Default(daLeft);
    P.Prop("AutoDrop", &C::AutoDrop, &C::AutoDrop).Default(false);
    P.Prop("Rows", &C::Rows, &C::Rows).Default(7);
    P.Prop("Sizable", &C::Sizable, &C::Sizable).Default(false);
    P.Prop("Width", &C::Width, &C::Width).Default(0);
}

KVT_PUBLISHED(TDBComboBoxEh) {
    using C = TDBComboBoxEh;
    PublishDBEditCommon(P);
    P.Prop("CharCase", &C::CharCase, &C::SetCharCase).Default(ecNormal);
    P.Prop("DropDownBox", &C::DropDownBox, [](C* e, TDropDownBoxEh* v) { e->DropDownBox()->Assign(v); });
    P.Prop("MaxLength", &C::MaxLength, &C::SetMaxLength).Default(0);
    // The lists come before the text, which is looked up in them when read back.
    P.Prop("Items", &C::Items, &C::SetItems);
    P.Prop("KeyItems", &C::KeyItems, &C::SetKeyItems);
    P.Prop("Text", &C::Text, &C::SetText).Stored([](C* e) { return DBEditTextStored(e); });
    P.Prop("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(false);
    PublishDBEditControl(P);
    P.Prop("OnCloseUp", &C::OnCloseUp, &C::OnCloseUp);
    P.Prop("OnDropDown", &C::OnDropDown, &C::OnDropDown);
    P.Prop("OnGetItemImageIndex", &C::OnGetItemImageIndex, &C::OnGetItemImageIndex);
    P.Prop("OnNotInList", &C::OnNotInList, &C::OnNotInList);
}
