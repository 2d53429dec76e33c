// The search panel: its settings and visibility rules, the panel window with the search box and
// the find buttons, and its placement at the grid's top or in the navigator panel.

#include "lib/dbgrid/DBGridEhSearch.h"

#include "lib/dbgrid/DBGridEhRes.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/tools/ToolCtrlsEh.h"

#include "platform/classes/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {
const char16_t SSearchPlaceholder[] = u"Поиск...";
const char16_t SFilterHint[] = u"Показать все записи, которые содержат текст";
const char16_t SCancelFilterHint[] = u"Отменить фильтр и очистить строку поиска";
const char16_t SFindNextHint[] = u"Искать следующее совпадение";
const char16_t SFindPrevHint[] = u"Искать предыдущее совпадение";
const char16_t SOptionsHint[] = u"Показать опции поиска";
constexpr TColor SearchPanelFrameColor = TColor(0x00C5DEE2);
} // namespace

// ---------------------------------------------------------------------------------------------
// TDBGridSearchPanelEh

TDBGridSearchPanelEh::TDBGridSearchPanelEh(TCustomDBGridEh* AGrid) : FGrid(AGrid) {}

// Only the six stored settings are copied: ShortCut, Enabled, PersistentShowing, Location,
// FilterOnTyping and FilterEnabled. Each one goes through its setter, so the target's visibility
// and placement follow at once. The run-time state (visibility, activity, searching text) is left
// as it is, and a source of another type goes to the base class.
void TDBGridSearchPanelEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TDBGridSearchPanelEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    SetShortCut(src->ShortCut());
    SetEnabled(src->Enabled());
    SetPersistentShowing(src->PersistentShowing());
    SetLocation(src->Location());
    SetFilterOnTyping(src->FilterOnTyping());
    SetFilterEnabled(src->FilterEnabled());
}

// Nothing happens when the value is unchanged. Otherwise the grid places the panel again:
// UpdateSearchPanel hides it and collapses it to zero size, or positions it at the grid top or in
// the navigator panel.
void TDBGridSearchPanelEh::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    FGrid->UpdateSearchPanel();
}

// Visibility is worked out again by the panel's rule: it is shown only while enabled and either
// persistently showing or holding text. For example, with PersistentShowing off and no text,
// enabling gives SetVisible(false), so the panel stays hidden until SetActive brings it up.
void TDBGridSearchPanelEh::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    SetVisible((FPersistentShowing || !FSearchingText.isEmpty()) && Value);
}

// Switching it on shows the panel only if it is enabled; a disabled panel keeps its visibility.
// Switching it off with text present still shows it through the first branch. It is hidden only
// when there is no text, or the panel is disabled, and the search box does not have the focus
// (Active).
void TDBGridSearchPanelEh::SetPersistentShowing(bool Value) {
    if (FPersistentShowing == Value) return;
    FPersistentShowing = Value;
    if ((Value || !FSearchingText.isEmpty()) && FEnabled)
        SetVisible(true);
    else if (!Value && !Active())
        SetVisible(false);
}

// The control is moved by UpdateSearchPanel: to the grid top, into the navigator panel, or hidden
// and sized to zero for splExternal.
void TDBGridSearchPanelEh::SetLocation(TSearchPanelLocationEh Value) {
    if (FLocation == Value) return;
    FLocation = Value;
    FGrid->UpdateSearchPanel();
}

// ResetVisibleControls shows or hides the filter button to match this flag, and then the grid lays
// the panel out again.
void TDBGridSearchPanelEh::SetFilterEnabled(bool Value) {
    if (FFilterEnabled == Value) return;
    FFilterEnabled = Value;
    FGrid->SearchPanelControl()->ResetVisibleControls();
    FGrid->UpdateSearchPanel();
}

// The built-in search box mirrors the text only when the panel lives in the grid or the navigator;
// SetIsEmpty decides whether the placeholder shows. Setting empty text never hides the panel here;
// only non-empty text or PersistentShowing shows it. The grid is repainted so its cells are drawn
// against the new text.
void TDBGridSearchPanelEh::SetSearchingText(const String& Value) {
    if (FSearchingText == Value) return;
    FSearchingText = Value;
    if (FLocation != splExternal) {
        TNavFindEditEh* e = FGrid->SearchPanelControl()->FindEditor();
        e->SetText(Value);
        e->SetIsEmpty(Value.isEmpty());
    }
    if (FPersistentShowing || !Value.isEmpty()) SetVisible(true);
    FGrid->Invalidate();
}

// For an external panel this is the flag kept by SetActive. Otherwise it is worked out each time:
// the panel is visible and its search box has the focus, so FActive is not read for the built-in
// locations.
bool TDBGridSearchPanelEh::Active() const {
    if (FLocation == splExternal) return FActive;
    return FVisible && FGrid->SearchPanelControl()->FindEditor()->Focused();
}

// Activating shows the panel, and it moves the focus to the search box only when the control is
// showing and the box can take it. Deactivating gives the focus back to the grid and hides the
// panel unless it shows persistently or holds text. When the requested state already matches
// Active(), only the flag is stored: for instance, after the box lost the focus by itself,
// SetActive(false) neither hides the panel nor repaints.
void TDBGridSearchPanelEh::SetActive(bool Value) {
    if (Value && !Active()) {
        if (FLocation != splExternal) {
            SetVisible(true);
            TDBGridSearchPanelControlEh* pc = FGrid->SearchPanelControl();
            if (pc->Showing() && pc->FindEditor()->CanFocus()) pc->FindEditor()->SetFocus();
        }
        FActive = true;
        FGrid->Invalidate();
    } else if (!Value && Active()) {
        if (FLocation != splExternal) {
            if (FGrid->CanFocus()) FGrid->SetFocus();
            if (!(FPersistentShowing || !FSearchingText.isEmpty())) SetVisible(false);
        }
        FActive = false;
        FGrid->Invalidate();
    } else {
        FActive = Value;
    }
}

// Value is a data column index: DataColumn(Value) looks it up, and the grid column is Value plus
// IndicatorOffset. For example, with an indicator offset of 1 and Value 3, grid column 4 of the
// current row is scrolled into view. Grids without row select simply move the current cell to that
// column. The current row is repainted in both cases.
void TDBGridSearchPanelEh::SetFoundColumnIndex(int Value) {
    if (FFoundColumnIndex == Value) return;
    if (FGrid->Options().Contains(dgRowSelect)) {
        // The found cell is scrolled into view; the row stays selected as a whole. Moving the
        // current cell would not do: a row-select grid keeps it in the first column.
        // In a row panel every column shares one grid column: the one after the indicator.
        if (FGrid->RowPanelMode())
            FGrid->ScrollCellInView(TGridCoord{FGrid->IndicatorOffset(), FGrid->Row()}, true, false);
        else if (TColumnEh* c = FGrid->DataColumn(Value); c && c->Visible())
            FGrid->ScrollCellInView(TGridCoord{Value + FGrid->IndicatorOffset(), FGrid->Row()}, true, false);
    } else {
        FGrid->SetSelectedIndex(Value);
    }
    FFoundColumnIndex = Value;
    FGrid->InvalidateRow(FGrid->Row());
}

// Searches every field, ignoring case, from the start position chosen by Direction. The options
// skip the current position, stay inside the selection and wrap around after the last hit. Empty
// text is matched as a whole value and non-empty text as any part. The result is whatever the
// grid's LocateText returns.
bool TDBGridSearchPanelEh::Find(TLocateTextDirectionEh Direction) {
    return FGrid->LocateText(FGrid, String(), FSearchingText,
                             TLocateTextOptionsEh{ltoCaseInsensitiveEh, ltoAllFieldsEh, ltoIgnoteCurrentPosEh,
                                                  ltoInsideSelection, ltoRestartAfterLastHit},
                             Direction, FSearchingText.isEmpty() ? ltmWholeEh : ltmAnyPartEh,
                             lttInAllNodesEh);
}

bool TDBGridSearchPanelEh::FindNext() {
    return Find(ltdDownEh);
}

bool TDBGridSearchPanelEh::FindPrev() {
    return Find(ltdUpEh);
}

// Uses the all-records direction. Change calls this after each user edit, so the search starts
// over for the new text instead of going on from the last hit.
bool TDBGridSearchPanelEh::RestartFind() {
    return Find(ltdAllEh);
}

void TDBGridSearchPanelEh::ApplySearchFilter() {
    FGrid->ApplySearchFilter(FSearchingText);
}

void TDBGridSearchPanelEh::CancelSearchFilter() {
    FGrid->CancelSearchFilter();
}

// The number of pixels the panel takes from the grid's top edge: the control's height while the
// panel is visible at splGridTopEh, and 0 in the navigator panel, when external or when hidden.
// LayoutTopPanels uses it as the start of the top indent.
int TDBGridSearchPanelEh::InGridVertCaptureSize() {
    return FVisible && FLocation == splGridTopEh ? FGrid->SearchPanelControl()->Height() : 0;
}

// ---------------------------------------------------------------------------------------------
// TNavFindEditEh

TNavFindEditEh::TNavFindEditEh(TComponent* AOwner) : TDBComboBoxEh(AOwner) {
    // The drop-down holds the history that ApplySearchFilter adds to. A sorted list that ignores
    // duplicates keeps it in order and keeps one entry for text applied twice.
    static_cast<TStringList*>(Items())->SetSorted(true);
    static_cast<TStringList*>(Items())->SetDuplicates(dupIgnore);
}

// Null when no grid is set; callers test FGrid before using the result.
TDBGridSearchPanelEh* TNavFindEditEh::Settings() const {
    return FGrid ? FGrid->SearchPanel() : nullptr;
}

// True only while the box sits on the search panel control. The special Tab, Up and Down handling
// is limited to that case.
bool TNavFindEditEh::InSearchPanel() const {
    return dynamic_cast<TDBGridSearchPanelControlEh*>(Parent()) != nullptr;
}

// The style sheet is built again because its top and bottom border widths depend on this flag.
void TNavFindEditEh::SetMiniHeight(bool Value) {
    if (FMiniHeight == Value) return;
    FMiniHeight = Value;
    PaintBorder();
}

// The hover colour and style sheet are applied once the window exists, since PaintBorder does
// nothing without the line edit.
void TNavFindEditEh::CreateWnd() {
    TDBComboBoxEh::CreateWnd();
    UpdateHoverColor();
    PaintBorder();
}

// The height of "Wg" (a tall letter and one that descends) in the edit's font, plus 3 pixels, plus
// 2 more for the top and bottom frame when MiniHeight is off. For example, a text height of 13
// gives 18, or 16 in the navigator panel. CalcAutoHeight adds 7 to this.
int TNavFindEditEh::RequiredHeight() {
    TBitmap bmp;
    bmp.Canvas()->Font()->Assign(Font());
    return bmp.Canvas()->TextHeight(QStringLiteral("Wg")) + 3 + (FMiniHeight ? 0 : 2);
}

// The flag makes Change skip storing the text and restarting the search, so text set by code does
// not count as typing. The Reset guard clears the flag when the scope ends, even if SetText
// throws.
void TNavFindEditEh::SetTextInternally(const String& Value) {
    FInternalChanging = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FInternalChanging};
    SetText(Value);
}

// Handles an edit by the user. The text colour goes back from the placeholder gray, the text is
// stored in the settings, and a search starts over when the text is non-empty. The text is marked
// as not yet applied as a filter, and OnUpdateModified lets UpdateFindButton turn the first button
// back into the apply button.
void TNavFindEditEh::Change() {
    TDBComboBoxEh::Change();
    if (FInternalChanging || !FGrid) return;
    TDBGridSearchPanelEh* sp = Settings();
    Font()->SetColor(clWindowText);
    sp->StoreSearchingText(Text());
    if (!Text().isEmpty()) sp->RestartFind();
    FTextAppliedAsFilter = false;
    FGrid->Invalidate();
    if (OnUpdateModified) OnUpdateModified(this);
}

// Filters the grid by the box's text and marks it applied, so UpdateFindButton shows the cancel
// state of the first button.
void TNavFindEditEh::ApplySearchFilter() {
    if (!FGrid) return;
    FGrid->ApplySearchFilter(Text());
    SetModified(false);
    FTextAppliedAsFilter = true;
    if (OnUpdateModified) OnUpdateModified(this);
    // An empty box removes the filter; there is nothing to find again in the history.
    if (!Text().isEmpty()) Items()->Add(Text());
}

// Empties the box without going through Change, stores the empty text, leaves search editor mode
// and removes the filter. Marking the text as applied makes the first button show its cancel
// state, which UpdateFindButton then enables only if search mode or a filter is still active.
void TNavFindEditEh::CancelSearchEditorMode() {
    if (!FGrid) return;
    SetTextInternally(String());
    Settings()->StoreSearchingText(Text());
    FGrid->SetSearchEditorMode(false);
    FGrid->CancelSearchFilter();
    SetModified(false);
    FTextAppliedAsFilter = true;
    FGrid->Invalidate();
    if (OnUpdateModified) OnUpdateModified(this);
}

// A click in the box puts the grid into search editor mode after the base handling.
void TNavFindEditEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDBComboBoxEh::MouseDown(Button, Shift, X, Y);
    if (FGrid) FGrid->SetSearchEditorMode(true);
}

// Without Shift, Ctrl or Alt, Down finds the next match and Up the previous one instead of
// reaching the combo box. The modified flag and undo are cleared, and Key is zeroed so the base
// class does not see the key. Tab leaves search editor mode, and WndProc asks for Tab so that it
// arrives here.
void TNavFindEditEh::KeyDown(Word& Key, TShiftState Shift) {
    if (InSearchPanel() && FGrid && Shift.Empty()) {
        if (Key == VK_DOWN || Key == VK_UP) {
            if (Key == VK_DOWN)
                Settings()->FindNext();
            else
                Settings()->FindPrev();
            SetModified(false);
            ClearUndo();
            Key = 0;
            return;
        }
        if (Key == VK_TAB) {
            FGrid->SetSearchEditorMode(false);
            Key = 0;
            return;
        }
    }
    TDBComboBoxEh::KeyDown(Key, Shift);
}

// Escape and Enter are taken only while the drop-down list is closed, so with the list open they
// still reach the base combo box. Enter applies the filter when filtering is enabled; otherwise it
// behaves like Escape, emptying the box and leaving search mode.
void TNavFindEditEh::KeyPress(Char& Key) {
    if (FGrid && !ListVisible()) {
        if (Key == QChar(VK_ESCAPE)) {
            CancelSearchEditorMode();
            Key = QChar(0);
            return;
        }
        if (Key == QChar(VK_RETURN)) {
            if (Settings()->FilterEnabled())
                ApplySearchFilter();
            else
                CancelSearchEditorMode();
            Key = QChar(0);
            return;
        }
    }
    TDBComboBoxEh::KeyPress(Key);
}

// CM_WANTSPECIALKEY answers 1 for Tab inside the panel, so Tab reaches KeyDown instead of moving
// the focus. Mouse enter and leave update the hover flag before the colour is worked out again,
// and a font change builds the style sheet again.
void TNavFindEditEh::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case CM_WANTSPECIALKEY:
        if (Message.WParam == VK_TAB && InSearchPanel()) {
            Message.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        FMouseInside = Message.Msg == CM_MOUSEENTER;
        TDBComboBoxEh::WndProc(Message);
        UpdateHoverColor();
        return;
    case CM_FONTCHANGED:
        TDBComboBoxEh::WndProc(Message);
        PaintBorder();
        return;
    default:
        break;
    }
    TDBComboBoxEh::WndProc(Message);
    // Filter-on-typing runs after the base handling, once WM_CHAR has already changed the text. It
    // reacts to character codes above 32 (space itself is excluded) and to backspace (8) when
    // neither Ctrl nor Alt is held down. For example, typing "a" applies the filter for the new
    // text, and a backspace that empties the box cancels it.
    if (Message.Msg == WM_CHAR && FGrid) {
        const int code = int(Message.WParam);
        const bool ctrlOrAlt = (GetKeyState(VK_CONTROL) < 0) || (GetKeyState(VK_MENU) < 0);
        TDBGridSearchPanelEh* sp = Settings();
        if ((code > 32 || code == 8) && !ctrlOrAlt && sp->FilterOnTyping() && sp->FilterEnabled()) {
            if (!Text().isEmpty())
                ApplySearchFilter();
            else
                FGrid->CancelSearchFilter();
        }
    }
}

// The box is drawn in the window colour while the mouse is over it or it has the focus. Otherwise
// its colour is a blend of the parent's colour and the window colour, using InterpolateColor with
// 170. The early return keeps the style sheet from being rebuilt when nothing changed.
void TNavFindEditEh::UpdateHoverColor() {
    const bool hot = FMouseInside || Focused();
    TColor parentColor = Parent() ? Parent()->Color() : clBtnFace;
    const TColor c = hot ? clWindow : InterpolateColor(parentColor, clWindow, 170);
    if (c == Color()) return;
    SetColor(c);
    PaintBorder();
}

// On entry the empty state is cleared so the placeholder goes away, and the font returns to the
// normal text colour.
void TNavFindEditEh::DoEnter() {
    Font()->SetColor(clWindowText);
    FIsEmpty = false;
    UpdateHoverColor();
    if (FGrid) FGrid->Invalidate();
    TDBComboBoxEh::DoEnter();
}

// On exit the empty state is set again from the text, so an empty box shows the placeholder again.
void TNavFindEditEh::DoExit() {
    FIsEmpty = Text().isEmpty();
    UpdateHoverColor();
    if (FGrid) FGrid->Invalidate();
    TDBComboBoxEh::DoExit();
}

// The frame uses the grid's dark line colour, or the button shadow colour when no grid is set.
// Nothing is styled before the line edit exists.
void TNavFindEditEh::PaintBorder() {
    QLineEdit* e = LineEdit();
    if (!e) return;
    const QColor frame = ColorToQColor(FGrid ? FGrid->GridLineColors()->DarkColor() : clBtnShadow);
    // One pixel of frame and one of padding beside the text; without MiniHeight a pixel of
    // frame above and below it as well. The text colour is named too: a style sheet set again
    // brings back the palette the widget had when it was first styled, which would show the
    // placeholder's gray for typed text.
    const int v = FMiniHeight ? 0 : 1;
    e->setStyleSheet(QStringLiteral("QLineEdit { border-style: solid; border-color: %1;"
                                    " border-width: %2px 1px %2px 1px; padding: 0px 1px;"
                                    " background-color: %3; }"
                                    " QLineEdit:enabled { color: %4; }")
                         .arg(frame.name(), QString::number(v), ColorToQColor(Color()).name(),
                              ColorToQColor(Font()->Color()).name()));
}

// ---------------------------------------------------------------------------------------------
// TDBGridSearchPanelControlEh

TDBGridSearchPanelControlEh::TDBGridSearchPanelControlEh(TComponent* AOwner, TCustomDBGridEh* AGrid)
    : TCustomControl(AOwner), FGrid(AGrid) {
    // Without csSetCaption and with an empty caption, the panel shows no text of its own. Double
    // buffering draws the gradient off screen before showing it.
    TControlStyle cs = ControlStyle();
    cs.Exclude(csSetCaption);
    SetControlStyle(cs);
    SetDoubleBuffered(true);
    SetCaption(String());
    InitItems();
}

// The editor and the buttons get provisional bounds here; ArrangeControls places them for real.
// OnUpdateModified ties the editor to UpdateFindButton, which keeps the first button in step with
// the filter state.
void TDBGridSearchPanelControlEh::InitItems() {
    FFindEditor = Create<TNavFindEditEh>(this);
    FFindEditor->SetFlat(true);
    FFindEditor->SetBounds(0, 1, 100, MinBtnSize.Y - 1);
    // A flat bevel without inner or outer edges: the panel draws the frame.
    FFindEditor->SetBevelEdges(TBevelEdges{beLeft, beTop, beRight, beBottom});
    FFindEditor->SetBevelKind(bkFlat);
    FFindEditor->SetBevelInner(bvNone);
    FFindEditor->SetBevelOuter(bvNone);
    FFindEditor->SetBorderStyle(bsNone);
    FFindEditor->SetCtl3D(true);
    FFindEditor->SetTabStop(false);
    // The placeholder is the edit's empty-data text: shown while the box is empty and unfocused.
    FFindEditor->EmptyDataInfo()->SetText(String::fromUtf16(SSearchPlaceholder));
    FFindEditor->SetParent(this);
    FFindEditor->SetIsEmpty(true);
    FFindEditor->Font()->SetColor(clGrayText);
    FFindEditor->SetGrid(FGrid);
    FFindEditor->OnUpdateModified = TNotifyEvent(this, &TDBGridSearchPanelControlEh::UpdateFindButton);
    FFindEditor->EditButton()->SetVisible(false);
    // Button i gets navigator find index i and image 10 + i: 0 is the filter button, 1 find next,
    // 2 find previous and 3 options, going by the hints set below. UpdateFindButton later switches
    // button 0 between images 14 and 10.
    for (int i = 0; i < 4; ++i) {
        auto* b = new TNavFindButtonEh(this);
        b->SetParent(this);
        b->SetIndex(TDBGridEhNavigatorFindBtn(i));
        b->SetFlat(true);
        b->SetImageIndex(10 + i);
        b->SetBounds(85 + i * MinBtnSize.X, 0, MinBtnSize.X, MinBtnSize.Y);
        b->OnClick = TNotifyEvent(this, &TDBGridSearchPanelControlEh::FindButtonClick);
        b->OnMouseDown = TMouseEvent(this, &TDBGridSearchPanelControlEh::FindButtonMouseDown);
        b->SetShowHint(true);
        FindButtons[i] = b;
    }
    FindButtons[0]->SetHint(String::fromUtf16(SFilterHint));
    FindButtons[1]->SetHint(String::fromUtf16(SFindNextHint));
    FindButtons[2]->SetHint(String::fromUtf16(SFindPrevHint));
    FindButtons[3]->SetHint(String::fromUtf16(SOptionsHint));
    ResetVisibleControls();
}

// Picks the themed or the plain image lists. The filter button follows FilterEnabled and counts as
// visible while the grid has no settings object yet. The layout is redone only when that button's
// visibility changes. The options button is always hidden.
void TDBGridSearchPanelControlEh::ResetVisibleControls() {
    TDBGridEhRes* res = DBGridEhRes();
    const bool themes = ThemesInUse();
    for (TNavFindButtonEh* b : FindButtons) {
        b->SetImages(themes ? res->IMList10 : res->IMList10Bmp);
        b->SetDisabledImages(themes ? res->IMList10D : res->IMList10DBmp);
    }
    const bool filterButton = FGrid->SearchPanel() ? FGrid->SearchPanel()->FilterEnabled() : true;
    if (FindButtons[0]->Visible() != filterButton) {
        FindButtons[0]->SetVisible(filterButton);
        ArrangeControls();
    }
    FindButtons[3]->SetVisible(false);
}

// SWP_FRAMECHANGED makes the window work out its non-client area again, so the one-pixel top
// margin from NonClientMargins appears or goes away. MiniHeight is set on every call, including
// when the location is unchanged, and is on only in the navigator panel.
void TDBGridSearchPanelControlEh::SetLocation(TSearchPanelLocationEh Value) {
    if (FLocation != Value) {
        FLocation = Value;
        // The frame line comes and goes with the place.
        if (HandleAllocated())
            SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    FFindEditor->SetMiniHeight(Value == splHorzScrollBarExtraPanelEh);
}

// The 7 pixels match what ArrangeControls takes off the editor at the grid top: it starts 3 pixels
// down and ends 4 pixels above the bottom.
int TDBGridSearchPanelControlEh::CalcAutoHeight() {
    return FFindEditor->RequiredHeight() + 7;
}

String TDBGridSearchPanelControlEh::GetSearchingText() {
    return FFindEditor->Text();
}

// True only while the box has the focus and holds text.
bool TDBGridSearchPanelControlEh::IsSearchingState() {
    return FFindEditor->Focused() && !FFindEditor->Text().isEmpty();
}

// Skipped while loading and before the last button exists, because WM_SIZE can arrive during
// construction. Buttons are square with side ClientHeight - 1 and are placed from the right edge
// inward in the order 3, 2, 1, 0 (from the left in right-to-left mode), skipping hidden ones; x
// starts at a 3-pixel margin and grows by one button width each time.
void TDBGridSearchPanelControlEh::ArrangeControls() {
    if (ComponentState().Contains(csLoading) || !FindButtons[3]) return;
    ButtonWidth = ClientHeight() - 1;
    const bool rtl = UseRightToLeftAlignment();
    const int cw = ClientWidth();
    int x = 3;
    for (int i = 3; i >= 0; --i) {
        TNavFindButtonEh* b = FindButtons[i];
        if (!b->Visible()) continue;
        if (rtl)
            b->SetBounds(x, 0, ButtonWidth, ButtonWidth);
        else
            b->SetBounds(cw - x - ButtonWidth, 0, ButtonWidth, ButtonWidth);
        x += ButtonWidth;
    }
    // The editor fills what is left. For example, with ClientWidth 300, ClientHeight 25 and
    // buttons 0 to 2 visible, the buttons are 24 wide and x ends at 75. The buttons stand at 273,
    // 249 and 225, w is 221, and the editor spans from 3 to 221, leaving 4 pixels before the
    // filter button. At the grid top the editor also keeps 3 pixels above it and 4 below it.
    const bool top = FLocation == splGridTopEh;
    const int w = std::max(0, cw - x - 4 - 3 + 3);
    const int y = top ? 3 : 0;
    const int h = top ? ClientHeight() - 7 : ClientHeight();
    if (rtl)
        FFindEditor->SetBounds(x + 4, y, std::max(0, cw - 3 - x - 4), h);
    else
        FFindEditor->SetBounds(3, y, std::max(0, w - 3), h);
}

void TDBGridSearchPanelControlEh::FindButtonClick(TObject* Sender) {
    ButtonClick(static_cast<TNavFindButtonEh*>(Sender)->Index());
}

void TDBGridSearchPanelControlEh::FindButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    // A panel placed in the tab order takes the focus itself; otherwise the grid keeps it.
    if (TabStop() && CanFocus())
        SetFocus();
    else
        static_cast<TCustomDBAxisGridEh*>(FGrid)->TryAcquireFocus();
}

// Nothing happens unless the grid's data set is open. Search editor mode is switched on first, so
// that the filter state handled next is seen as search mode. The filter button toggles: it cancels
// when the current text is already applied and applies it otherwise. The options index reaches the
// default case and does nothing.
void TDBGridSearchPanelControlEh::ButtonClick(int Index) {
    TDataSource* src = FGrid->DataSource();
    if (!src || !src->DataSet() || !src->DataSet()->Active()) return;
    if (!FGrid->SearchEditorMode()) FGrid->SetSearchEditorMode(true);
    switch (Index) {
    case gnfbCancelSearchFilterEh:
        if (FFindEditor->TextAppliedAsFilter())
            FFindEditor->CancelSearchEditorMode();
        else
            FFindEditor->ApplySearchFilter();
        break;
    case gnfbFindNextEh:
    case gnfbFindPrevEh:
        if (Index == gnfbFindNextEh)
            FGrid->SearchPanel()->FindNext();
        else
            FGrid->SearchPanel()->FindPrev();
        // Cleared the same way KeyDown does after Up or Down, so a find does not count as an edit
        // of the box.
        FFindEditor->SetModified(false);
        FFindEditor->ClearUndo();
        break;
    default:
        break;
    }
}

// Runs whenever the editor reports a change of its modified or applied state. Text not yet applied
// shows the apply image (14), always enabled. Applied text shows the cancel image (10), enabled
// only while search editor mode is on or a search filter is active.
void TDBGridSearchPanelControlEh::UpdateFindButton(TObject*) {
    TNavFindButtonEh* b = FindButtons[0];
    if (!FFindEditor->TextAppliedAsFilter()) {
        b->SetImageIndex(14);
        b->SetEnabled(true);
        b->SetHint(String::fromUtf16(SFilterHint));
    } else {
        b->SetImageIndex(10);
        b->SetEnabled(FGrid->SearchEditorMode() || FGrid->SearchFilterActive());
        b->SetHint(String::fromUtf16(SCancelFilterHint));
        FFindEditor->ClearUndo();
    }
}

// The base class runs first. On WM_SIZE the buttons and the editor are laid out for the new client
// size. On WM_NCPAINT the top frame line is drawn through the device context passed in WParam.
void TDBGridSearchPanelControlEh::WndProc(TMessage& Message) {
    TCustomControl::WndProc(Message);
    if (Message.Msg == WM_SIZE) ArrangeControls();
    if (Message.Msg == WM_NCPAINT) PaintBorder(reinterpret_cast<HDC>(Message.WParam));
}

// With themes the background is a vertical gradient from the grid's colour to its fixed colour;
// without them it is a plain fill in the fixed colour. While the search box has the focus, both
// ends use the grid colour lightened towards the highlight colour. At the grid top the bottom and
// right edges get a line in the grid's dark line colour.
void TDBGridSearchPanelControlEh::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    TColor from = FGrid->InternalColor(), to = FGrid->FixedColor();
    if (FFindEditor->Focused()) {
        TColor hl = clHighlight;
        from = to = FGrid->PaintStyle().LightenColor(FGrid->InternalColor(), hl, false);
    }
    if (ThemesInUse())
        PaintVerticalGradient(c, r, from, to);
    else {
        c->Brush()->SetColor(to);
        c->FillRect(r);
    }
    const TColor dark = FGrid->GridLineColors()->DarkColor();
    c->Pen()->SetColor(dark);
    if (FLocation == splGridTopEh) {
        c->MoveTo(0, r.Bottom - 1);
        c->LineTo(r.Right - 1, r.Bottom - 1);
        c->MoveTo(r.Right - 1, 0);
        c->LineTo(r.Right - 1, r.Bottom);
    }
}

// A single top pixel of non-client area at the grid top, which PaintBorder draws.
TRect TDBGridSearchPanelControlEh::NonClientMargins() {
    // Inside the navigator panel that panel's own border frames it.
    return FLocation == splGridTopEh ? TRect(0, 1, 0, 0) : TRect();
}

void TDBGridSearchPanelControlEh::PaintBorder(HDC DC) {
    QPainter* p = DC ? DCPainter(DC) : nullptr;
    // Nothing is drawn without a painter for the context or when the location leaves no top
    // margin.
    if (!p || NonClientMargins().Top == 0) return;
    p->save();
    p->setPen(ColorToQColor(SearchPanelFrameColor));
    p->drawLine(0, 0, Width() - 1, 0);
    p->restore();
}

// ---------------------------------------------------------------------------------------------
// Placement in the grid

void TCustomDBGridEh::UpdateSearchPanel() {
    // The panel is placed in one of three ways. When hidden or external, the control is collapsed
    // to zero size and hidden, and the navigator's width is reset if it held the control.
    // LayoutTopPanels is called before changed is tested, so the top indent is always brought up
    // to date; LayoutChanged follows when the indent moved or the control had been visible or
    // sized.
    if (!FSearchData || !FSearchData->FSearchPanelControl) return;
    TDBGridSearchPanelEh* sp = SearchPanel();
    TDBGridSearchPanelControlEh* pc = SearchPanelControl();
    TDBGridEhNavigatorPanel* nav =
        FHorzScrollBarPanelControl ? FHorzScrollBarPanelControl->ExtraPanel() : nullptr;
    bool changed = false;
    if (!sp->Visible() || sp->Location() == splExternal) {
        changed = pc->Visible() || !pc->BoundsRect().IsEmpty();
        pc->SetBounds(0, 0, 0, 0);
        pc->SetVisible(false);
        if (nav && nav->SearchPanelControl() == pc) nav->ResetWidth();
        if (LayoutTopPanels() || changed) LayoutChanged();
        return;
    }
    // Placing it at the grid top or in the navigator needs the grid's window, so until then only
    // the hidden case is handled.
    if (!HandleAllocated()) return;
    pc->SetLocation(sp->Location());
    // In the navigator panel the control is moved there once and then laid out by the navigator,
    // which resizes itself to fit. The grid's top indent goes back to the group panel alone, since
    // InGridVertCaptureSize is 0 for this location.
    if (sp->Location() == splHorzScrollBarExtraPanelEh && nav) {
        if (nav->SearchPanelControl() != pc) {
            pc->SetParent(nav);
            nav->SetSearchPanelControl(pc);
        }
        pc->ResetVisibleControls();
        pc->SetVisible(true);
        nav->UpdateInfoPanels();
        nav->ArrangeControls();
        nav->ResetWidth();
        if (LayoutTopPanels()) LayoutChanged();
        return;
    }
    // Moving away from the navigator panel detaches the control there first, so the navigator no
    // longer counts it in its width.
    if (nav && nav->SearchPanelControl() == pc) {
        nav->SetSearchPanelControl(nullptr);
        nav->ResetWidth();
    }
    if (pc->Parent() != this) pc->SetParent(this);
    // Assigning the grid's font also resets the colour, so the placeholder gray is set again while
    // the box is empty and does not have the focus.
    pc->FindEditor()->Font()->Assign(Font());
    if (!pc->FindEditor()->Focused() && pc->FindEditor()->Text().isEmpty())
        pc->FindEditor()->Font()->SetColor(clGrayText);
    pc->ResetVisibleControls();
    // The panel spans the client width less the grid's right indent, with a height from
    // CalcAutoHeight. For example, with ClientWidth 500 and a right indent of 17, the
    // left-to-right bounds are 0 to 483. A change of bounds or visibility forces LayoutChanged.
    const int h = pc->CalcAutoHeight();
    const int r = OutBoundaryData()->RightIndent();
    const TRect b =
        UseRightToLeftAlignment() ? TRect(r, 0, ClientWidth() - r, h) : TRect(0, 0, ClientWidth() - r, h);
    if (pc->BoundsRect() != b) {
        pc->SetBounds(b.Left, b.Top, b.Width(), b.Height());
        changed = true;
    }
    if (!pc->Visible()) {
        pc->SetVisible(true);
        changed = true;
    }
    pc->ArrangeControls();
    if (LayoutTopPanels() || changed) LayoutChanged();
}

// Places the panel at once when the layout is not locked and the scroll range is not being
// updated. Otherwise it posts WM_PLACESEARCHPANELEH to the grid. PeekMessage with PM_NOREMOVE only
// checks the queue, so at most one such message waits at a time. Without a window handle nothing
// is done.
void PlaceSearchPanelBesideBar(TCustomDBGridEh* Grid) {
    if (Grid->LayoutLock() == 0 && !Grid->IsScrollRangeUpdating()) {
        Grid->UpdateSearchPanel();
        return;
    }
    if (!Grid->HandleAllocated()) return;
    MSG msg{};
    if (!PeekMessage(&msg, Grid->Handle(), WM_PLACESEARCHPANELEH, WM_PLACESEARCHPANELEH,
                     PM_NOREMOVE | PM_NOYIELD))
        PostMessage(Grid->Handle(), WM_PLACESEARCHPANELEH, 0, 0);
}

// The top indent is the search panel's height at the grid top plus the group panel's height when
// that is shown; the group panel is moved to start right below the search panel. For example, a
// 25-pixel search panel and a 30-pixel group panel put the group panel at 25 and give an indent of
// 55. The result tells whether the indent changed, which callers use to decide on LayoutChanged.
bool TCustomDBGridEh::LayoutTopPanels() {
    if (!HandleAllocated()) return false;
    int indent = FSearchData ? SearchPanel()->InGridVertCaptureSize() : 0;
    // The grouping panel, when shown, lies below the search panel.
    if (FDataGrouping && FDataGrouping->GroupPanelVisible()) {
        FDataGrouping->SetTop(indent);
        indent += GroupPanelHeight();
    }
    if (OutBoundaryData()->TopIndent() == indent) return false;
    OutBoundaryData()->SetTopIndent(indent);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The settings a form stores with its grid. The run-time state (Visible, Active, the searching
// text and the found column) is not stored.

KVT_ENUM_TYPE(TSearchPanelLocationEh, splGridTopEh, splHorzScrollBarExtraPanelEh, splExternal)

// Location before Enabled: a panel switched on while being read is placed where it belongs.
KVT_PUBLISHED(TDBGridSearchPanelEh) {
    using C = TDBGridSearchPanelEh;
    P.Prop("Location", &C::Location, &C::SetLocation).Default(splGridTopEh);
    P.Prop("PersistentShowing", &C::PersistentShowing, &C::SetPersistentShowing).Default(true);
    // Enabled defaults to off, so a grid shows no panel until it is enabled. With
    // PersistentShowing on by default, enabling then makes the panel visible at once, through
    // SetEnabled.
    P.Prop("Enabled", &C::Enabled, &C::SetEnabled).Default(false);
    P.Prop("FilterEnabled", &C::FilterEnabled, &C::SetFilterEnabled).Default(true);
    P.Prop("FilterOnTyping", &C::FilterOnTyping, &C::SetFilterOnTyping).Default(false);
    P.Prop("ShortCut", &C::ShortCut, &C::SetShortCut).Default(16454);
}

KVT_REGISTER_CLASS(TNavFindButtonEh)
KVT_REGISTER_CLASS(TNavFindEditEh)
