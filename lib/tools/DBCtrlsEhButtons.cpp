// The edit's buttons and what pressing them does: the row of button controls at the edge of the
// edit, their layout and state, short cuts, drop-down menus, drop-down forms, and the MRU list
// that drops down under the text while the user types.
//
// The button controls sit on a panel child of the edit; the edit's text area is narrowed by the
// panel's width (and the image's), so text never runs under a button.

#include "lib/tools/DBCtrlsEh.h"

#include "lib/tools/DropDownFormEh.h"
#include "lib/toolscore/DynVarsEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <QWidget>

#include <climits>

namespace {
// The rounding of the layout's "one and a half widths" test.
int RoundHalfEvenInt(double v) {
    // Used only by the layout's height test below. For w = 16 the threshold is 24, so an area 40
    // pixels high counts as roomy and one 20 pixels high does not.
    return int(Round(v));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction of the button parts

void TCustomDBEditEh::AfterConstruction() {
    TCustomMaskEdit::AfterConstruction();
    // The buttons are made here, when the descendants' factories can be reached.
    FEditButton.reset(CreateMainEditButton());
    // The main button and the extra-button collection both report changes through
    // EditButtonChanged. That handler rebuilds the button controls only once a window handle
    // exists.
    FEditButton->FOnChanged = TNotifyEvent(this, &TCustomDBEditEh::EditButtonChanged);
    FEditButton->FOnRefComponentChanged =
        TRefComponentNotifyEventEh(this, &TCustomDBEditEh::EditButtonRefComponentChanged);
    FEditButtons.reset(CreateExtraEditButtons());
    FEditButtons->OnChanged = TNotifyEvent(this, &TCustomDBEditEh::EditButtonChanged);
    FEditButtons->OnRefComponentChanged =
        TRefComponentNotifyEventEh(this, &TCustomDBEditEh::EditButtonRefComponentChanged);
    // If the handle existed before the buttons did, the layout done then found no FEditButton and
    // returned early. So it is redone here.
    if (HandleAllocated()) {
        UpdateEditButtonControlList();
        UpdateEditButtonsState();
        UpdateFormattingRect();
    }
}

TEditButtonEh* TCustomDBEditEh::CreateMainEditButton() {
    return new TEditButtonEh(this);
}

TEditButtonsEh* TCustomDBEditEh::CreateExtraEditButtons() {
    // Each item of the extra-button collection is made as a TVisibleEditButtonEh.
    return new TEditButtonsEh(this, CollectionItemClassOf<TVisibleEditButtonEh>());
}

TEditButtonControlEh* TCustomDBEditEh::CreateEditButtonControl() {
    auto* c = new TEditButtonControlEh(this);
    {
        TControlStyle cs = c->ControlStyle();
        cs.Include(csReplicatable);
        c->SetControlStyle(cs);
    }
    // The size is a placeholder until UpdateEditButtonControlList sets the real width and height.
    // The control is moved onto FButtonsPanel right after it is created there.
    c->SetBounds(0, 0, 10, 17);
    c->SetParent(this);
    return c;
}

// MRUListDropDown casts this result to TMRUListboxEh with static_cast, so an override must return
// that type.
TWinControl* TCustomDBEditEh::CreateMRUListbox() {
    return new TMRUListboxEh(this);
}

void TCustomDBEditEh::EditButtonChanged(TObject*) {
    if (!HandleAllocated()) return;
    // The order matters: the control list sets FButtonWidth, which the formatting rectangle then
    // reads through TextAreaRect.
    UpdateEditButtonControlList();
    UpdateEditButtonsState();
    UpdateFormattingRect();
    Invalidate();
}

void TCustomDBEditEh::EditButtonRefComponentChanged(TObject*, TComponent* RefComponent) {
    // The free notification tells the edit when a component a button refers to is destroyed.
    if (RefComponent) RefComponent->FreeNotification(this);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Layout and state

void TCustomDBEditEh::UpdateEditButtonControlList() {
    // Until AfterConstruction has made the buttons, or while there is no panel, there is nothing
    // to lay out.
    if (!FEditButton || !FButtonsPanel) return;
    const int cw = ClientWidth(), ch = ClientHeight();
    const bool rtl = UseRightToLeftAlignment();
    // The edit's frame is drawn inside the client area here: the buttons stay inside it.
    const int inset = BorderStyle() == bsSingle ? (Ctl3D() ? 2 : 1) : 0;
    auto buttonRect = [&] {
        TRect r(cw - inset - FButtonWidth, inset, cw - inset, ch - inset);
        // Right to left, the strip moves to the left edge. For cw = 100, inset = 2 and width 20,
        // the rectangle (78,2,98) shifts by -76 to (2,2,22).
        if (rtl) r.Offset(-(cw - 2 * inset - FButtonWidth), 0);
        return r;
    };
    const int room = std::max(0, buttonRect().Height());

    // There is one control per button: index 0 is the main button and index i is
    // FEditButtons->Items(i-1).
    const size_t count = 1 + size_t(FEditButtons->Count());
    // Surplus controls are freed from the end together with their separator shapes. Missing ones
    // are appended below.
    while (FEditButtonControlList.size() > count) {
        TEditButtonControlLineRec rec = FEditButtonControlList.back();
        FEditButtonControlList.pop_back();
        rec.EditButtonControl->Free();
        rec.ButtonLine->Free();
    }
    while (FEditButtonControlList.size() < count) {
        TEditButtonControlLineRec rec;
        rec.EditButtonControl = CreateEditButtonControl();
        rec.EditButtonControl->SetParent(FButtonsPanel);
        rec.ButtonLine = new TShape(this);
        rec.ButtonLine->SetParent(FButtonsPanel);
        FEditButtonControlList.push_back(rec);
    }

    // Separator lines show only for flat buttons without themes.
    const bool flatLines = FFlat && !ThemesInUse();
    // The height starts at INT_MAX so the loop can take the minimum over visible buttons. Every
    // button then gets that one shared height.
    FButtonHeight = INT_MAX;
    int total = 0;
    for (size_t i = 0; i < count; ++i) {
        TEditButtonEh* item = i == 0 ? FEditButton.get() : FEditButtons->Items(int(i) - 1);
        TEditButtonControlEh* c = FEditButtonControlList[i].EditButtonControl;
        TShape* line = FEditButtonControlList[i].ButtonLine;
        c->SetVisible(item->Visible());
        c->SetEnabled(item->Enabled());
        c->SetStyle(item->Style());
        c->Glyph()->Assign(item->Glyph());
        c->SetNumGlyphs(item->NumGlyphs());
        c->SetHint(item->Hint());
        c->SetFlat(FFlat);
        c->SetEditButtonImages(item->Images());
        int w = 0;
        // A width of 0 or less means the default: DefaultEditButtonWidth for flat buttons,
        // otherwise the system scroll-bar width. Hidden buttons get width 0 and take no space.
        if (item->Visible())
            w = item->Width() > 0 ? item->Width()
                                  : (FFlat ? DefaultEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL));
        int h = room;
        if (item->Visible()) {
            // A button fills the whole height unless the room exceeds one and a half widths. Then
            // ButtonHeightForWidth decides: for w = 16 and room 40 it applies, while room 20 keeps
            // h = 20.
            if (room > RoundHalfEvenInt(1.5 * w)) h = ButtonHeightForWidth(w, FFlat);
            FButtonHeight = std::min(FButtonHeight, h);
        }
        c->SetWidth(w);
        const bool showLine = item->Visible() && flatLines;
        line->SetVisible(showLine);
        // A hidden separator gets width 0, so it adds nothing to the total or to the x positions.
        line->SetWidth(showLine ? 1 : 0);
        c->OnDown = TButtonDownEventEh(this, &TCustomDBEditEh::HandleButtonDown);
        c->OnClick = TNotifyEvent(this, &TCustomDBEditEh::HandleButtonClick);
        c->OnMouseMove = TMouseMoveEvent(this, &TCustomDBEditEh::HandleButtonMouseMove);
        c->OnMouseUp = TMouseEvent(this, &TCustomDBEditEh::HandleButtonMouseUp);
        // The tag is the button's index. The down, click and mouse-up handlers map it back to the
        // main button (0) or to Items(tag-1).
        c->SetTag(NativeInt(i));
        total += c->Width() + line->Width();
    }
    FButtonWidth = total;
    // One separator pixel is dropped from the total. With two visible 17-pixel buttons the total
    // is 36 and the panel is 35 wide, so the last line lands at x = 35, just outside the panel.
    if (flatLines && total > 0) FButtonWidth -= 1;
    // With no visible button, the height falls back to the full room.
    if (FButtonHeight == INT_MAX) FButtonHeight = room;

    // Right to left, placing starts at the panel's right edge and walks leftward. Either way the
    // main button ends up next to the text.
    int x = rtl ? FButtonWidth : 0;
    for (const TEditButtonControlLineRec& rec : FEditButtonControlList) {
        TEditButtonControlEh* c = rec.EditButtonControl;
        if (rtl) {
            x -= c->Width();
            c->SetBounds(x, 0, c->Width(), FButtonHeight);
            x -= rec.ButtonLine->Width();
            rec.ButtonLine->SetBounds(x, 0, rec.ButtonLine->Width(), FButtonHeight);
        } else {
            c->SetBounds(x, 0, c->Width(), FButtonHeight);
            x += c->Width();
            rec.ButtonLine->SetBounds(x, 0, rec.ButtonLine->Width(), FButtonHeight);
            x += rec.ButtonLine->Width();
        }
    }
    // The panel is hidden when no button takes any width, so the text area gets the full client
    // width.
    if (FButtonWidth >= 1) {
        FButtonsPanel->SetBoundsRect(buttonRect());
        FButtonsPanel->SetVisible(true);
    } else {
        FButtonsPanel->SetVisible(false);
    }
}

void TCustomDBEditEh::UpdateEditButtonsState() {
    for (size_t i = 0; i < FEditButtonControlList.size(); ++i) {
        TEditButtonEh* item = i == 0 ? FEditButton.get() : FEditButtons->Items(int(i) - 1);
        TEditButtonControlEh* c = FEditButtonControlList[i].EditButtonControl;
        // A button is enabled only when its item is enabled and the edit is either enabled or
        // IsEnabledWithData allows it.
        c->SetEnabled(item->Enabled() && (Enabled() || IsEnabledWithData()));
        c->SetActive(FBorderActive);
        TShape* line = FEditButtonControlList[i].ButtonLine;
        // Separators take clBtnFace while the border is active, and the edit's own color
        // otherwise.
        line->Pen()->SetColor(FBorderActive ? clBtnFace : Color());
    }
}

void TCustomDBEditEh::UpdateFormattingRect() {
    if (!HandleAllocated()) return;
    TRect r;
    // TextAreaRect gives the client area minus the button panel. EM_SETRECTNP applies it without a
    // repaint, and EM_SCROLLCARET brings the caret back into view after the narrowing.
    TextAreaRect(r);
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TCustomDBEditEh::UpdateActiveBorder() {
    // While the component is loading, the state is left alone. It is recomputed once later calls
    // come.
    if (ComponentState().Contains(csLoading)) return;
    // The border is active in design mode, with focus, with the mouse over the edit, or when
    // FAlwaysShowBorder is set.
    bool active =
        ComponentState().Contains(csDesigning) || FFocused || FMouseAboveControl || FAlwaysShowBorder;
    if (active == FBorderActive) return;
    FBorderActive = active;
    // A repaint is asked for only with a flat, 3D, single border and no themes. The button state
    // is refreshed in every case.
    if (FFlat && BorderStyle() == bsSingle && Ctl3D() && !ThemesInUse()) Invalidate();
    UpdateEditButtonsState();
}

void TCustomDBEditEh::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomMaskEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (HandleAllocated()) {
        // A size change reflows the buttons and the text rectangle. Enabled state and colors are
        // unaffected.
        UpdateEditButtonControlList();
        UpdateFormattingRect();
    }
}

void TCustomDBEditEh::ReleaseButtonControls() {
    // Every held-down button is released, whichever one opened the closing drop-down form.
    for (const TEditButtonControlLineRec& rec : FEditButtonControlList)
        rec.EditButtonControl->SetAlwaysDown(false);
}

// ---------------------------------------------------------------------------------------------
// Pressing buttons

void TCustomDBEditEh::HandleButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
    if (CanFocus() && !Focused()) SetFocus();
    Handled = false;
    auto* control = dynamic_cast<TEditButtonControlEh*>(Sender);
    // A sender that is not a button control is treated as the main button.
    const int index = control ? int(control->Tag()) : 0;
    // For the main button the order is: OnButtonDown, then a drop-down form, then its drop-down
    // menu, else the edit's own drop-down. The own drop-down is skipped when an Action is
    // assigned. Setting Handled stops the chain.
    if (index == 0) {
        if (OnButtonDown) OnButtonDown(Sender, TopButton, AutoRepeat, Handled);
        if (!Handled) ShowDropDownForm(FEditButton.get(), Sender, Handled);
        if (Handled) return;
        if (FEditButton->DropdownMenu()) {
            PopupButtonMenu(FEditButton.get(), control);
        } else if (!FEditButton->Action()) {
            DropDownOnButtonPress(!TopButton);
        }
        return;
    }
    // Extra buttons have no own drop-down: only OnDown, a drop-down form or a menu.
    TEditButtonEh* item = FEditButtons->Items(index - 1);
    if (item->OnDown) item->OnDown(Sender, TopButton, AutoRepeat, Handled);
    if (!Handled) ShowDropDownForm(item, Sender, Handled);
    if (!Handled && item->DropdownMenu()) PopupButtonMenu(item, control);
}

void TCustomDBEditEh::PopupButtonMenu(TEditButtonEh* Item, TEditButtonControlEh* Control) {
    TPopupMenu* menu = Item->DropdownMenu();
    if (!menu || !Control) return;
    // The menu opens under the button's bottom edge. A right-aligned menu is anchored at the
    // button's right edge.
    TPoint p = Control->ClientToScreen(
        TPoint(menu->Alignment() == paRight ? Control->Width() : 0, Control->Height()));
    menu->SetPopupComponent(this);
    menu->Popup(p.X, p.Y);
    // The click that closed the menu must not open it again.
    TakePendingClickOnControl(Control);
    // The control is sent a left button-up so it leaves its pressed state once the menu has
    // closed.
    Control->Perform(WM_LBUTTONUP, 0, 0);
}

void TCustomDBEditEh::DropDownOnButtonPress(bool) {
    // Up-down styles step the value instead of dropping anything down.
    if (FEditButton && (FEditButton->Style() == ebsUpDownEh || FEditButton->Style() == ebsAltUpDownEh))
        return;
    if (FDroppedDown) return;
    DropDown();
    // The flag keeps the click that ends this same press from closing the drop-down it just opened
    // (see HandleButtonClick).
    FNoClickCloseUp = true;
}

void TCustomDBEditEh::HandleButtonClick(TObject* Sender) {
    bool handled = false;
    auto* control = dynamic_cast<TEditButtonControlEh*>(Sender);
    const int index = control ? int(control->Tag()) : 0;
    if (index == 0) {
        // The main button's own Click runs first. OnButtonClick runs only if that left the click
        // unhandled.
        FEditButton->Click(Sender, handled);
        if (!handled && OnButtonClick) OnButtonClick(Sender, handled);
    } else {
        FEditButtons->Items(index - 1)->Click(Sender, handled);
    }
    // Only the main button's click closes the edit's drop-down, and never the click of the press
    // that opened it.
    if (!handled && FDroppedDown && !FNoClickCloseUp && index == 0) CloseUp(false);
    if (index == 0) ReleaseUndroppedButton();
    // The flag lives for one press only, and is reset after each click.
    FNoClickCloseUp = false;
}

// A press that dropped nothing down (the plain edit has no list of its own) must not leave the
// main button held: nothing would ever close up to let it go.
void TCustomDBEditEh::ReleaseUndroppedButton() {
    // This acts only after a press that tried to drop down, and only when nothing is down.
    if (!FNoClickCloseUp || FDroppedDown || FEditButtonControlList.empty()) return;
    FEditButtonControlList[0].EditButtonControl->SetAlwaysDown(false);
}

void TCustomDBEditEh::HandleButtonMouseMove(TObject*, TShiftState, int, int) {}

void TCustomDBEditEh::HandleButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    auto* c = dynamic_cast<TControl*>(Sender);
    if (!c) return;
    // A release outside the control brings no click, so the cleanup the click would do happens
    // here.
    if (X < 0 || X >= c->ClientWidth() || Y < 0 || Y > c->ClientHeight()) {
        if (c->Tag() == 0) ReleaseUndroppedButton();
        FNoClickCloseUp = false;
    }
}

bool TCustomDBEditEh::ShortCutKeyDown(Word& Key, TShiftState Shift) {
    if (!FEditButton) return false;
    // The main button is checked first, then the extras in order, and the first match wins. A
    // shortcut value of 0 never fires a button.
    const TShortCut sc = ::ShortCut(Key, Shift);
    int found = -1;
    if (FEditButton->ShortCut() == sc)
        found = 0;
    else
        for (int i = 0; i < FEditButtons->Count(); ++i)
            if (FEditButtons->Items(i)->ShortCut() == sc) {
                // The control list is offset by one: a match on Items(2) gives found = 3, the
                // fourth control.
                found = i + 1;
                break;
            }
    if (found < 0 || sc == 0) return false;
    TEditButtonEh* item = found == 0 ? FEditButton.get() : FEditButtons->Items(found - 1);
    if (!item->Enabled() || size_t(found) >= FEditButtonControlList.size()) return false;
    TEditButtonControlEh* c = FEditButtonControlList[size_t(found)].EditButtonControl;
    bool autoRepeat = false;
    // The shortcut plays a full press: button-down, then click. It consumes the key by zeroing it.
    c->EditButtonDown(false, autoRepeat);
    c->Click();
    Key = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drop-downs of descendants

void TCustomDBEditEh::DropDown() {
    // The main button stays held while dropped down. An open MRU list is closed so two drop-downs
    // never show at once.
    if (FEditButtonControlList.size() > 0) FEditButtonControlList[0].EditButtonControl->SetAlwaysDown(true);
    if (FMRUListVisible) MRUListCloseUp(this, false);
}

void TCustomDBEditEh::NoteDropDownRecord() {
    // A data-independent edit notes no data set. The field value is kept to compare against later.
    NoteDropDownFormRecord(FDataLink->DataIndepended() ? nullptr : FDataLink->DataSet(), FDropDownRecord,
                           FDropDownInserting);
    TField* f = Field();
    FDropDownFieldValue = f ? f->Value() : Variant::FromNull();
}

bool TCustomDBEditEh::DropDownAnswerBelongs() {
    // An unbound edit always takes the answer. A bound one takes it only if the same record is
    // still current and the field value has not changed since the drop-down opened.
    if (FDataLink->DataIndepended()) return true;
    TDataSet* ds = FDataLink->DataSet();
    TField* f = Field();
    // With the data set's controls off the link holds no field: nothing to answer into.
    if (!ds || !ds->Active() || !f) return false;
    return DropDownFormRecordIsCurrent(ds, FDropDownRecord, FDropDownInserting) &&
           VarSameValue(f->Value(), FDropDownFieldValue);
}

void TCustomDBEditEh::CloseUp(bool) {
    // The main button is released when the drop-down closes.
    if (FEditButtonControlList.size() > 0) FEditButtonControlList[0].EditButtonControl->SetAlwaysDown(false);
}

// Drop-downs that wrap a standard widget (list, calendar) get a child widget from the window
// layer although they ask for a pop-up window: make it the no-activate pop-up it must be, placed
// at screen positions.
static void EnsurePopupWindow(TWinControl* DropDown) {
    // The handle is forced so that a widget exists to retype.
    DropDown->HandleNeeded();
    QWidget* w = DropDown->Widget();
    if (!w || w->isWindow()) return;
    // A tool-tip-type, frameless, always-on-top window that takes no focus, so the edit keeps the
    // keyboard while it is shown.
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                      Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setFocusPolicy(Qt::NoFocus);
}

void TCustomDBEditEh::ShowDropDownUnder(TWinControl* DropDown, TDropDownAlign Align) {
    EnsurePopupWindow(DropDown);
    TPoint pos;
    // Right to left, left and right alignment swap so the drop-down mirrors the edit.
    if (UseRightToLeftAlignment() && Align == daLeft)
        Align = daRight;
    else if (UseRightToLeftAlignment() && Align == daRight)
        Align = daLeft;
    PlaceDropDownUnderControl(this, DropDown, Align, pos);
    // The bounds are recorded in the control first. SetWindowPos then shows it at that point on
    // top without activating it.
    DropDown->SetBounds(pos.X, pos.Y, DropDown->Width(), DropDown->Height());
    SetWindowPos(DropDown->Handle(), HWND_TOP, pos.X, pos.Y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DropDown->SetVisible(true);
    // A press anywhere else (or the application losing activation) closes the drop-down; the
    // edit's own clicks are its own.
    FDropDownWatch =
        std::make_unique<TPopupWatchEh>(DropDown, this, [this, alive = std::weak_ptr<bool>(FAlive)] {
            // The weak pointer to FAlive makes the callback do nothing once the edit is gone. The
            // cancel is posted, so it is handled from the message loop.
            if (alive.lock()) PostMessage(Handle(), CM_CANCELMODE, 0, 0);
        });
}

void TCustomDBEditEh::HideDropDown(TWinControl* DropDown) {
    // Dropping the watch ends outside-press tracking for this drop-down before it is hidden.
    FDropDownWatch.reset();
    // A mouse capture held by the drop-down or by the edit is cancelled, so no drag outlives the
    // drop-down.
    if (GetCapture() && (GetCapture() == DropDown->Handle() || GetCapture() == Handle()))
        SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
    // Focus is read before hiding. If the drop-down had focus, the edit takes it back.
    bool hadFocus = DropDown->Focused();
    SetWindowPos(DropDown->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    DropDown->SetVisible(false);
    if (hadFocus && CanFocus()) SetFocus();
}

// The list keys a drop-down list gets from its edit (the list never has the focus itself).
void MoveListSelection(TPopupListboxEh* List, Word Key) {
    const int count = List->Count();
    // An empty list keeps no selection.
    if (count == 0) return;
    // A page is one less than the visible rows, and at least 1. With 8 rows, index 3 and PageDown,
    // the index goes to min(count-1, 10).
    const int page = std::max(1, List->RowCount() - 1);
    int i = List->ItemIndex();
    switch (Key) {
    case VK_UP:
        // With nothing selected, Up and Down both select the first item.
        i = i < 0 ? 0 : std::max(0, i - 1);
        break;
    case VK_DOWN:
        i = i < 0 ? 0 : std::min(count - 1, i + 1);
        break;
    case VK_PRIOR:
        i = std::max(0, (i < 0 ? 0 : i) - page);
        break;
    case VK_NEXT:
        i = std::min(count - 1, (i < 0 ? 0 : i) + page);
        break;
    case VK_HOME:
        i = 0;
        break;
    case VK_END:
        i = count - 1;
        break;
    default:
        // Any other key leaves the selection as it was.
        return;
    }
    List->SetItemIndex(i);
}

// ---------------------------------------------------------------------------------------------
// Drop-down forms

void TCustomDBEditEh::ShowDropDownForm(TEditButtonEh* EditButton, TObject* Sender, bool& Handled) {
    // A null button means the main button.
    if (!EditButton) EditButton = FEditButton.get();
    auto* control = dynamic_cast<TEditButtonControlEh*>(Sender);
    // A press on a button already held down means its form is open. It is only noted, for
    // PressMayFollowClose, and opens nothing.
    if (control && control->AlwaysDown()) {
        FClosingPress.PressWhileOpen(EditButton);
        return;
    }
    // A press that FClosingPress counts as the one that closed the form is swallowed as handled,
    // so it does not reopen it.
    if (FClosingPress.TakeClosingPress(EditButton)) {
        Handled = true;
        return;
    }
    TDropDownFormCallParamsEh* params = EditButton->DropDownFormParams();
    bool freeOnClose = false;
    TCustomForm* form = DropDownFormOfCall(params, this, freeOnClose);
    // Without a form, Handled stays false and HandleButtonDown goes on to the menu or the own
    // drop-down.
    if (!form) return;

    // Both parameter blocks are owned here until the form call. Every early return frees them.
    auto dynParams = std::make_unique<TDynVarsEh>(this);
    auto sysParams = std::make_unique<TEditControlDropDownFormSysParams>();
    sysParams->FFreeFormOnClose = freeOnClose;
    sysParams->FEditControl = this;
    sysParams->FEditButton = EditButton;
    TDataSet* ds = FDataLink->DataSet();
    // The record position is noted so the callback can check it with CheckDropDownFormRecord
    // before storing answers.
    NoteDropDownFormRecord(ds, sysParams->FRecord, sysParams->FInserting);
    PassDropDownFormValues(params, ds, ReadDataField(), ReadText(), dynParams.get());
    auto* intf = dynamic_cast<IDropDownFormEh*>(form);
    if (intf) {
        // Read-only is reset for each opening, then set when the edit's field is read-only.
        intf->SetReadOnly(false);
        if (Field() && Field()->ReadOnly()) intf->SetReadOnly(true);
    }
    if (OnOpenDropDownForm) OnOpenDropDownForm(this, nullptr, form, dynParams.get());
    // The interface is looked up again after OnOpenDropDownForm. A form without it is not shown.
    intf = dynamic_cast<IDropDownFormEh*>(form);
    if (!intf) return;
    // The form's own size is kept for restoring on close, and the size saved from the last use is
    // applied.
    if (params->SaveFormSize()) {
        params->FOldFormWidth = form->Width();
        params->FOldFormHeight = form->Height();
        if (params->FormWidth() > 0) form->SetWidth(params->FormWidth());
        if (params->FormHeight() > 0) form->SetHeight(params->FormHeight());
    }
    // Holding the button down marks the form as open for the next press.
    if (control) control->SetAlwaysDown(true);
    // Ownership passes to the callback, which wraps both blocks at once.
    TDynVarsEh* dp = dynParams.release();
    TEditControlDropDownFormSysParams* sp = sysParams.release();
    intf->ExecuteNomodal(
        this, control, params->Align(), dp, sp,
        DropDownCallbackWhileAlive(
            this, FAlive, [this](TCustomForm* f, bool accept, TDynVarsEh* d, TDropDownFormSysParams* s) {
                DropDownFormCallback(f, accept, d, s);
            }));
    // Handled stops HandleButtonDown from also opening a menu or drop-down.
    Handled = true;
}

void TCustomDBEditEh::DropDownFormCallback(TCustomForm* DropDownForm, bool Accept, TDynVarsEh* DynParams,
                                           TDropDownFormSysParams* SysParams) {
    // Both blocks are freed on every exit, including the throw below.
    std::unique_ptr<TDynVarsEh> dp(DynParams);
    std::unique_ptr<TDropDownFormSysParams> sp(SysParams);
    ReleaseButtonControls();
    auto* esp = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams);
    // The button comes from the system parameters, or is the main one when they name none.
    TEditButtonEh* button = esp && esp->FEditButton ? esp->FEditButton : FEditButton.get();
    // The answer is used only if the button still belongs to the edit, as the main button or in
    // the collection.
    bool listed = button == FEditButton.get();
    for (int i = 0; i < FEditButtons->Count() && !listed; ++i)
        listed = FEditButtons->Items(i) == button;
    if (!listed) {
        // The button was taken away while its form was open: its parameters went with it.
        if (DropDownForm) DropDownForm->Hide();
        FClosingPress.Clear();
        // The form is hidden and the closing-press state cleared before the refusal is raised.
        if (Accept)
            throw Exception(
                QStringLiteral("The button this form was opened for is gone: its answer is not stored"));
        return;
    }
    // Asked before the form hides: a hidden form is no longer active.
    const bool pressMayFollow = PressMayFollowClose(button, DropDownForm);
    TDropDownFormCallParamsEh* params = button->DropDownFormParams();
    // The form is closed whether or not its values could be stored: a value the field refuses
    // reaches the user as an error once the form is hidden and the close is announced.
    TryFinally(
        [&] {
            // Values are stored only on accept, and only when the parameters pass the field or
            // record value or name fields to assign back.
            if (Accept &&
                (params->PassParams() == pspFieldValueEh || params->PassParams() == pspRecordValuesEh ||
                 !params->AssignBackFieldNames().isEmpty())) {
                if (esp) CheckDropDownFormRecord(FDataLink->DataSet(), esp->FRecord, esp->FInserting);
                AssignDropDownFormValues(params, DynParams);
            }
        },
        [&] {
            // The form's size as the user left it is saved. Its own earlier size is restored for
            // other users of the form.
            if (DropDownForm) DropDownForm->Hide();
            if (params->SaveFormSize() && DropDownForm) {
                params->SetFormWidth(DropDownForm->Width());
                params->SetFormHeight(DropDownForm->Height());
                if (params->FOldFormWidth > 0) DropDownForm->SetWidth(params->FOldFormWidth);
                if (params->FOldFormHeight > 0) DropDownForm->SetHeight(params->FOldFormHeight);
            }
            TryFinally(
                [&] {
                    // Nested so the closing-press bookkeeping and the posted message happen even
                    // if OnCloseDropDownForm throws.
                    if (OnCloseDropDownForm)
                        OnCloseDropDownForm(this, nullptr, Accept, params->DropDownForm(), DynParams);
                },
                [&] {
                    // Until the events now waiting are handled, a click on this button belongs to
                    // the close.
                    FClosingPress.Closed(button, pressMayFollow);
                    // The edit's handle and the button travel in the message parameters.
                    if (HandleAllocated()) PostMessage(Handle(), WM_USER, WPARAM(Handle()), LPARAM(button));
                });
        });
}

// Whether the press that took the activation from the form may still be on its way to the form's
// button: the form closed inactive, no press on the button came while it was open, and the
// pointer rests on the button.
bool TCustomDBEditEh::PressMayFollowClose(TEditButtonEh* Button, TCustomForm* DropDownForm) {
    // An edit out of its window takes no press.
    if (FClosingPress.PressedWhileOpen(Button) || !DropDownForm || DropDownForm->Active() ||
        !HandleAllocated())
        return false;
    // The control of the given button is found by index. A hidden control, or no match, answers
    // false.
    for (size_t i = 0; i < FEditButtonControlList.size(); ++i) {
        TEditButtonEh* item = i == 0 ? FEditButton.get() : FEditButtons->Items(int(i) - 1);
        TEditButtonControlEh* c = FEditButtonControlList[i].EditButtonControl;
        if (item != Button || !c->Visible()) continue;
        TPoint p;
        GetCursorPos(&p);
        // The cursor is tested in the control's client coordinates.
        return c->ClientRect().Contains(c->ScreenToClient(p));
    }
    return false;
}

// The edit's own value among a form's answers: the one named after its field. A form given only
// other fields has none; an edit bound to no field takes the first.
TDynVarEh* TCustomDBEditEh::EditFormAnswer(TDynVarsEh* DynParams) {
    if (!DynParams || DynParams->Count() == 0) return nullptr;
    const String field = ReadDataField();
    // For example, field "Name" with answers "Name" and "Code" gives "Name". An empty field name
    // gives Items(0).
    if (field.isEmpty()) return static_cast<TDynVarEh*>(DynParams->Items(0));
    return DynParams->VarExists(field) ? static_cast<TDynVarEh*>(DynParams->FindDynVar(field)) : nullptr;
}

// The values a drop-down form gave back go into the record whole or not at all: a value a field
// refuses leaves the record as it was before the form's values came.
void TCustomDBEditEh::AssignDropDownFormValues(TDropDownFormCallParamsEh* Params, TDynVarsEh* DynParams) {
    StoreDropDownFormValues(FDataLink->DataSet(), [&](const TNoteFieldEh& Note) {
        // Named assign-back fields take precedence. Only without them is the edit's own answer set
        // as its value.
        if (!Params->AssignBackFieldNames().isEmpty())
            AssignBackDropDownFormFields(FDataLink->DataSet(), Params->AssignBackFieldNames(), DynParams,
                                         Note);
        else if (TDynVarEh* v = EditFormAnswer(DynParams))
            SetValue(v->Value());
    });
}

// ---------------------------------------------------------------------------------------------
// MRU list

void TCustomDBEditEh::UpdateMRUList() {
    if (!FMRUList) return;
    // An empty masked text closes the list instead of showing every entry.
    if (IsMaskedEmpty()) {
        if (FMRUListVisible) MRUListCloseUp(this, false);
        return;
    }
    // The list drops only while active, showing, focused and with no other drop-down open.
    if (FMRUList->Active() && Showing() && !FDroppedDown && FFocused) MRUListDropDown(this);
}

void TCustomDBEditEh::MRUListDropDown(TObject*) {
    // The list control is made once, on first use, and reused after that.
    if (!FMRUListControl) {
        FMRUListControl = static_cast<TMRUListboxEh*>(CreateMRUListbox());
        FMRUListControl->SetParent(this);
        FMRUListControl->OnMouseUp = TMouseEvent::Callable(
            [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
                if (Button != mbLeft) return;
                // A left release accepts only when it lands inside the list.
                MRUListCloseUp(this, FMRUListControl->ClientRect().Contains(TPoint(X, Y)));
            },
            this);
    }
    TStrings* items = FMRUListControl->Items();
    items->BeginUpdate();
    items->Clear();
    // Each entry is asked through ItemStartsWithText, which descendants refine.
    for (int i = 0; i < FMRUList->Items()->Count(); ++i) {
        const String item = FMRUList->Items()->Strings(i);
        bool accept = false;
        // An entry is added only if the filter accepts it.
        ItemStartsWithText(item, accept);
        if (accept) items->Add(item);
    }
    items->EndUpdate();
    // When nothing matches, the list closes rather than showing empty.
    if (items->Count() == 0) {
        if (FMRUListVisible) MRUListCloseUp(this, false);
        return;
    }
    // Visible rows are capped by FMRUList->Rows().
    FMRUListControl->SetRowCount(std::min(items->Count(), FMRUList->Rows()));
    // An open list is only moved under the edit after refiltering. Its colors and width stay as
    // they are.
    if (FMRUListVisible) {
        TPoint pos;
        PlaceDropDownUnderControl(this, FMRUListControl, daLeft, pos);
        FMRUListControl->SetBounds(pos.X, pos.Y, FMRUListControl->Width(), FMRUListControl->Height());
        return;
    }
    // At first showing the list takes the edit's color and font, an item height from its text, no
    // selection, and either the stored width or the text area's width.
    FMRUListControl->SetColor(Color());
    FMRUListControl->TControl::SetFont(Font());
    FMRUListControl->SetItemHeight(FMRUListControl->GetTextHeight());
    FMRUListControl->SetItemIndex(-1);
    TRect r;
    TextAreaRect(r);
    FMRUListControl->SetWidth(FMRUList->Width() > 0 ? FMRUList->Width() : r.Width());
    FMRUListControl->SetRowCount(std::min(items->Count(), FMRUList->Rows()));
    // The visible flags are set before showing, which is what the close path checks.
    FMRUListVisible = true;
    FMRUList->SetDroppedDown(true);
    ShowDropDownUnder(FMRUListControl, daLeft);
    // Resizing by the grip writes rows and width back to FMRUList, so the next opening keeps them.
    FMRUListControl->SizeGrip()->OnParentResized = TNotifyEvent(this, &TCustomDBEditEh::SyncMRUListSize);
}

void TCustomDBEditEh::MRUListCloseUp(TObject*, bool Accept) {
    if (!FMRUListVisible) return;
    // The list is hidden first. Text is written only on accept, when the edit is not read-only and
    // FDataLink->Edit() returns true.
    HideDropDown(FMRUListControl);
    FMRUListVisible = false;
    FMRUList->SetDroppedDown(false);
    if (Accept && !FReadOnly && FDataLink->Edit()) {
        int i = FMRUListControl->ItemIndex();
        // With no selected item the text stays as typed.
        if (i >= 0) {
            PutText(FMRUListControl->Items()->Strings(i));
            if (FFocused) SelectAll();
        }
    }
}

void TCustomDBEditEh::SyncMRUListSize(TObject*) {
    // Sizes are copied only while the list is shown.
    if (!FMRUListVisible) return;
    FMRUList->SetRows(FMRUListControl->RowCount());
    FMRUList->SetWidth(FMRUListControl->Width());
}

void TCustomDBEditEh::ItemStartsWithText(const String& Item, bool& Accept) {
    const String text = ReadText();
    // Only the item's leading part, as long as the text, is compared. Text "ab" matches "Abc"
    // unless CaseSensitive is set. OnFilterItem may then change the verdict.
    Accept = LocaleCompareWideStrN(Item.left(int(text.size())), text, 0, !FMRUList->CaseSensitive()) == 0;
    if (FMRUList->OnFilterItem) FMRUList->OnFilterItem(this, Accept);
}

bool TCustomDBEditEh::RouteKeyToMRUList(TMessage& Message) {
    // The return value tells whether the message is consumed. Only key-down and character messages
    // are looked at.
    if (Message.Msg != WM_KEYDOWN && Message.Msg != WM_SYSKEYDOWN && Message.Msg != WM_CHAR) return false;
    const Word code = Word(Message.WParam);
    if (!FMRUListVisible) {
        // The character of the Enter or Escape that closed the list does not reach the edit: an
        // Escape would reset the text the user typed.
        const bool closeChar = Message.Msg == WM_CHAR && FMRUCloseKey != 0 && code == FMRUCloseKey;
        FMRUCloseKey = 0;
        return closeChar;
    }
    // Bit 29 of lParam is set while Alt is held.
    const bool alt = (Message.LParam & (1 << 29)) != 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (Message.Msg != WM_CHAR) {
        // Paging and arrow keys go to the list unless Alt is held. Home and End go there only with
        // Ctrl, since plain Home and End move the caret in the text.
        if (((code == VK_PRIOR || code == VK_NEXT || code == VK_UP || code == VK_DOWN) && !alt) ||
            ((code == VK_HOME || code == VK_END) && ctrl)) {
            MoveListSelection(FMRUListControl, code);
            return true;
        }
    }
    // Enter (13) accepts and Escape (27) discards. Only the key-down closes the list. Its later
    // character message is swallowed through FMRUCloseKey.
    if (code == 13 || code == 27) {
        if (Message.Msg == WM_KEYDOWN) {
            MRUListCloseUp(this, code == 13);
            FMRUCloseKey = code;
        }
        return true;
    }
    return false;
}
