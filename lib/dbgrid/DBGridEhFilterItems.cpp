// The row objects of the grid's filter drop-down lists: how each kind of row draws, reacts to
// the mouse and runs.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "platform/ui/WinApi.h"

namespace {

// One object of each row kind, shared by every drop-down list; lists point to these objects from
// their items, and other code tells value rows apart by comparing against
// PopupListboxItemEhData(), so rows keep no per-list state. PopupListboxItemEhSpec returns
// Spec[Type], so each entry must sit at the index equal to its own type's value, or a row would
// run another command.
struct SharedItems {
    // Made in this order; the order is the one the program has always used.
    TPopupListboxItemEhLine Line;
    TPopupListboxItemEhSort SortUp{smUpEh};
    TPopupListboxItemEhSort SortDown{smDownEh};
    TPopupListboxItemEhSpec Spec[6] = {TPopupListboxItemEhSpec(ptFilterSpecItemClearFilter),
                                       TPopupListboxItemEhSpec(ptFilterSpecItemAll),
                                       TPopupListboxItemEhSpec(ptFilterSpecItemEmpties),
                                       TPopupListboxItemEhSpec(ptFilterSpecItemNotEmties),
                                       TPopupListboxItemEhSpec(ptFilterSpecItemDialog),
                                       TPopupListboxItemEhSpec(ptFilterApply)};
    TPopupListboxItemEhData Data;
};

// A function-local static: built on the first call and kept until the program exits. Per-column
// state such as the pressed row and the check marks lives in the column's filter, not here.
SharedItems& Shared() {
    static SharedItems items;
    return items;
}

// Null-safe, so rows whose list has no column do nothing.
TCustomDBGridEh* GridOf(TColumnEh* Column) {
    return Column ? Column->Grid() : nullptr;
}

} // namespace

TPopupListboxItemEhLine* PopupListboxItemEhLine() {
    return &Shared().Line;
}
TPopupListboxItemEhSort* PopupListboxItemEhSort(TSortMarkerEh State) {
    // Any state other than smUpEh gives the descending row.
    return State == smUpEh ? &Shared().SortUp : &Shared().SortDown;
}
TPopupListboxItemEhSpec* PopupListboxItemEhSpec(TPopupListboxItemEhSpecType Type) {
    // There is no range check, so Type must be one of the six indices 0..5.
    return &Shared().Spec[Type];
}
TPopupListboxItemEhData* PopupListboxItemEhData() {
    return &Shared().Data;
}

// The margin every row reserves is as wide as the system check box.
int FilterCheckBoxWidth() {
    return CheckBoxSize().cx;
}

// ---------------------------------------------------------------------------------------------

TColumnEh* TDBGridFilterPopupListboxItemEh::GetFilterColumn(TPopupListboxEh* Sender) {
    // The list's owner decides the column: the grid for the in-title list, the filter editor for
    // the filter row's drop-down. Any other owner gives nullptr, and the rows then act as plain
    // text.
    if (!Sender) return nullptr;
    if (auto* grid = dynamic_cast<TCustomDBGridEh*>(Sender->Owner()))
        return grid->InTitleFilterListboxColumn();
    if (auto* edit = dynamic_cast<TInplaceFilterEditEh*>(Sender->Owner())) return edit->FColumn;
    return nullptr;
}

TRect TDBGridFilterPopupListboxItemEh::MarginRect(TPopupListboxEh* Sender, const TRect& ARect) {
    // The strip is the check box width plus 2 pixels, on the left or, right to left, on the right.
    // For example, a 13-pixel box gives a 15-pixel strip.
    const int margin = FilterCheckBoxWidth() + 2;
    return Sender->UseRightToLeftAlignment()
               ? TRect(ARect.Right - margin, ARect.Top, ARect.Right, ARect.Bottom)
               : TRect(ARect.Left, ARect.Top, ARect.Left + margin, ARect.Bottom);
}

void TDBGridFilterPopupListboxItemEh::DrawTextAfterMargin(TPopupListboxEh* Sender, int ItemIndex,
                                                          const TRect& ARect, TOwnerDrawState State) {
    // The text gets what is left of the row beside the strip.
    const TRect margin = MarginRect(Sender, ARect);
    TRect r = ARect;
    if (Sender->UseRightToLeftAlignment())
        r.Right = margin.Left;
    else
        r.Left = margin.Right;
    Sender->DefaultDrawItem(ItemIndex, r, State);
}

// ---------------------------------------------------------------------------------------------
// Sort rows

TObject* TPopupListboxItemEhSort::GetGroupLevel(TPopupListboxEh* Sender) {
    // Only the grid's in-title list can be sorting a group level; the filter editor's list never
    // is.
    if (auto* grid = dynamic_cast<TCustomDBGridEh*>(Sender->Owner()))
        return grid->InTitleFilterListboxGroupLevel();
    return nullptr;
}

void TPopupListboxItemEhSort::DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect,
                                       TOwnerDrawState State) {
    TColumnEh* column = GetFilterColumn(Sender);
    TCustomDBGridEh* grid = GridOf(column);
    // Without a grid there is no paint style to draw with, so only the text is drawn.
    if (grid && (FSortState == smUpEh || FSortState == smDownEh)) {
        TCanvas* c = Sender->Canvas();
        TDBGridEhStyle& style = grid->PaintStyle();
        const TSortMarkerStyleEh smStyle = grid->TitleParams()->SortMarkerStyle();
        TSize size;
        style.GetSortMarkerSize(c, smStyle, size);
        const int w = FilterCheckBoxWidth();
        // In the margin, which reads from the right right to left: the text does not cover it.
        TRect m;
        // This centres the marker in the check-box-wide strip: L + (w - cx + 2) / 2. With L=0,
        // w=13 and cx=9 that gives (0+13-9+2)/2 = 3, and then Right = 3+9-1 = 11.
        m.Left = (2 * MarginRect(Sender, ARect).Left + w - size.cx + 2) / 2;
        // The marker is centred vertically in the row.
        m.Top = (ARect.Top + ARect.Bottom - size.cy) / 2;
        m.Right = m.Left + size.cx - 1;
        m.Bottom = m.Top + size.cy - 1;
        style.DrawSortMarker(c, smStyle, m, false, FSortState, column);
    }
    DrawTextAfterMargin(Sender, ItemIndex, ARect, State);
}

void TPopupListboxItemEhSort::Execute(TPopupListboxEh* Sender, int, TPoint, TShiftState) {
    TColumnEh* column = GetFilterColumn(Sender);
    TCustomDBGridEh* grid = GridOf(column);
    // A group level wins over the column: it is sorted and the column's own marker is left as it
    // was.
    if (TObject* level = GetGroupLevel(Sender)) {
        if (auto* groupLevel = dynamic_cast<TGridDataGroupLevelEh*>(level)) {
            if (FSortState == smUpEh) groupLevel->SetSortOrder(soAscEh);
            if (FSortState == smDownEh) groupLevel->SetSortOrder(soDescEh);
        }
        return;
    }
    if (!column || !grid) return;
    // The marker is set before the grid is told, so the grid re-sorts by the new state.
    column->Title()->SetSortMarker(FSortState);
    grid->SortMarkingChanged();
}

// ---------------------------------------------------------------------------------------------
// The separator

void TPopupListboxItemEhLine::DrawItem(TPopupListboxEh* Sender, int, const TRect& ARect, TOwnerDrawState) {
    TCanvas* c = Sender->Canvas();
    // The whole row is filled with the list's colour, so the separator never shows the selection
    // highlight.
    c->Brush()->SetColor(Sender->Color());
    c->FillRect(ARect);
    c->Pen()->SetColor(clSilver);
    c->Pen()->SetWidth(1);
    const int y = (ARect.Top + ARect.Bottom) / 2;
    c->MoveTo(ARect.Left, y);
    c->LineTo(ARect.Right, y);
}

// ---------------------------------------------------------------------------------------------
// Filter commands

void TPopupListboxItemEhSpec::DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect,
                                       TOwnerDrawState State) {
    // Only the margin is filled, with the brush the list set for this row, so command rows show an
    // empty strip where value rows have a box.
    Sender->Canvas()->FillRect(MarginRect(Sender, ARect));
    DrawTextAfterMargin(Sender, ItemIndex, ARect, State);
}

void TPopupListboxItemEhSpec::Execute(TPopupListboxEh* Sender, int, TPoint, TShiftState) {
    TColumnEh* column = GetFilterColumn(Sender);
    if (!column) return;
    TCustomDBGridEh* grid = GridOf(column);
    TSTColumnFilterEh* filter = column->STFilter();
    // The dialog case returns on its own; every other case falls through to the apply rule below.
    switch (FType) {
    case ptFilterSpecItemClearFilter:
        if (grid) grid->ClearFilter();
        break;
    case ptFilterSpecItemAll:
        // An empty expression removes this column's condition.
        filter->SetExpressionStr(String());
        break;
    case ptFilterSpecItemEmpties:
        filter->SetExpressionStr(QStringLiteral("=Null"));
        break;
    case ptFilterSpecItemNotEmties:
        filter->SetExpressionStr(QStringLiteral("<>Null"));
        break;
    case ptFilterSpecItemDialog:
        // Text still typed into the visible filter editor is taken first, so the dialog opens on
        // that condition.
        if (grid && grid->FilterCol() != -1 && grid->FilterEdit() && grid->FilterEdit()->Visible())
            grid->ApplyFilterEditText(grid->FilterCol());
        // The filter is applied here only when the dialog was accepted and the grid applies
        // instantly.
        if (ShowSimpleFilterDialog(filter, column->GetCurrentFieldValueList()) && grid &&
            grid->STFilter()->InstantApply())
            grid->ApplyFilter();
        return;
    case ptFilterApply:
        if (grid) grid->ApplyFilter();
        break;
    }
    if (!grid) return;
    TDBGridEhCenter* center = grid->Center();
    // Clearing always re-applies. The other commands re-apply only when the centre applies on
    // close-up or the filter is instant, so Apply may run ApplyFilter a second time here.
    if (FType == ptFilterSpecItemClearFilter || (center && center->FilterEditCloseUpApplyFilter) ||
        grid->STFilter()->InstantApply())
        grid->ApplyFilter();
}

// ---------------------------------------------------------------------------------------------
// Value rows

void TPopupListboxItemEhData::DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect,
                                       TOwnerDrawState State) {
    TColumnEh* column = GetFilterColumn(Sender);
    if (column) {
        TSTColumnFilterEh* filter = column->STFilter();
        const std::vector<bool>& checks = filter->ListValuesCheckingState();
        // The check list can be shorter than the list's items, because Execute only grows it, so a
        // row past its end draws unchecked.
        const bool checked = ItemIndex >= 0 && ItemIndex < int(checks.size()) && checks[size_t(ItemIndex)];
        // Mirrored within the row: its right end is where the list's client area ends, beside a
        // scroll bar the list may show.
        const int w = FilterCheckBoxWidth();
        const TRect box = Sender->UseRightToLeftAlignment()
                              ? TRect(ARect.Right - w, ARect.Top, ARect.Right, ARect.Bottom)
                              : TRect(ARect.Left, ARect.Top, ARect.Left + w, ARect.Bottom);
        // A row is hot only under the mouse and while no window holds the capture, such as during
        // a drag.
        const bool hot = Sender->MouseIndex() == ItemIndex && !GetCapture();
        // The box draws pressed from mouse down until the press is released or moves off this row.
        const bool pressed = filter->PopupListboxDownIndex() == ItemIndex;
        TCanvas* c = Sender->Canvas();
        // The box stands on the list's colour; the row's text keeps the row's own (the
        // highlight of the chosen row).
        const TColor rowColor = c->Brush()->Color();
        c->Brush()->SetColor(Sender->Color());
        c->FillRect(box);
        DrawStyledButton(c, box, clNone, bcsCheckboxEh, pressed ? 1 : 0, false, hot, true,
                         checked ? cbChecked : cbUnchecked);
        c->Brush()->SetColor(rowColor);
    }
    DrawTextAfterMargin(Sender, ItemIndex, ARect, State);
}

void TPopupListboxItemEhData::HandleMouseDown(TPopupListboxEh* Sender, int ItemIndex, TPoint, TMouseButton,
                                              TShiftState) {
    TColumnEh* column = GetFilterColumn(Sender);
    if (!column) return;
    // The pressed row is remembered in the column's filter and repainted to show the pressed box.
    column->STFilter()->SetPopupListboxDownIndex(ItemIndex);
    Sender->InvalidateIndex(ItemIndex);
}

void TPopupListboxItemEhData::HandleMouseMove(TPopupListboxEh* Sender, int ItemIndex, TPoint, TShiftState) {
    TColumnEh* column = GetFilterColumn(Sender);
    if (!column) return;
    TSTColumnFilterEh* filter = column->STFilter();
    const int down = filter->PopupListboxDownIndex();
    // Moving off the pressed row cancels the press, so releasing elsewhere toggles nothing.
    if (down >= 0 && down != ItemIndex) {
        Sender->InvalidateIndex(down);
        filter->SetPopupListboxDownIndex(-1);
    }
}

void TPopupListboxItemEhData::HandleMouseUp(TPopupListboxEh* Sender, int ItemIndex, TPoint MousePos,
                                            TMouseButton, TShiftState Shift, bool& IsCloseListbox) {
    // A click on a value row never closes the list, so several values can be ticked in one
    // drop-down.
    IsCloseListbox = false;
    TColumnEh* column = GetFilterColumn(Sender);
    if (!column) return;
    TSTColumnFilterEh* filter = column->STFilter();
    // Only a release over the same row that was pressed toggles it.
    if (filter->PopupListboxDownIndex() == ItemIndex && ItemIndex >= 0) {
        // Keeping the data makes Execute toggle this row and leave the other checks as they were.
        filter->SetEnterNotClearData(true);
        Execute(Sender, ItemIndex, MousePos, Shift);
        // The highlight follows the mouse again, since running the row may have changed the list.
        const TPoint p = Sender->ScreenToClient(Mouse->CursorPos());
        Sender->SetItemIndex(Sender->ItemAtPos(p, true));
    }
    // The item may have lost its column while running (the grid rebuilt its columns).
    if (TColumnEh* c = GetFilterColumn(Sender)) c->STFilter()->SetPopupListboxDownIndex(-1);
    Sender->InvalidateIndex(ItemIndex);
}

void TPopupListboxItemEhData::Execute(TPopupListboxEh* Sender, int ItemIndex, TPoint, TShiftState) {
    TColumnEh* column = GetFilterColumn(Sender);
    if (!column) return;
    TSTColumnFilterEh* filter = column->STFilter();
    // While this flag is set, CloseUp and UpdateFilterEdit keep the list open and the editor as it
    // is. Reset clears the flag even when running raises, and it looks the column up anew because
    // the column may have gone meanwhile.
    filter->SetInFilterListBox(true);
    struct Reset {
        TDBGridFilterPopupListboxItemEh* self;
        TPopupListboxEh* list;
        ~Reset() {
            if (TColumnEh* c = self->GetFilterColumn(list)) c->STFilter()->SetInFilterListBox(false);
        }
    } reset{this, Sender};
    std::vector<bool>& checks = filter->ListValuesCheckingState();
    // The list's extended items, when it has them, are the ones the checks follow.
    const int count = Sender->ExtItems() ? Sender->ExtItems()->Count() : Sender->Items()->Count();
    // The checks only grow to the item count, never shrink; new entries start unchecked.
    if (int(checks.size()) < count) checks.resize(size_t(count), false);
    // Without the keep flag only the clicked row stays ticked. With checks {1,0,1} and a click on
    // row 1, the result is {0,1,0}; with the flag it is {1,1,1}.
    if (!filter->EnterNotClearData()) std::fill(checks.begin(), checks.end(), false);
    if (ItemIndex >= 0 && ItemIndex < int(checks.size()))
        checks[size_t(ItemIndex)] = !checks[size_t(ItemIndex)];
    // The filter rebuilds its condition from the ticked rows, with the shared data-row object as
    // the marker of value rows.
    filter->SetFilterFromCheckedItems(Sender->ExtItems() ? Sender->ExtItems() : Sender->Items(),
                                      PopupListboxItemEhData());
    Sender->InvalidateIndex(ItemIndex);
}
