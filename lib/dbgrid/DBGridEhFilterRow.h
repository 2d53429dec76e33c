#pragma once
// The grid's filter editor (the combo box that edits a filter row cell) and the row objects of
// the filter drop-down lists: sort commands, the separator, the filter commands and the value
// rows with their check boxes. One object of each row kind serves every grid.

#include "lib/dbgrid/DBGridEhFilterExpr.h"
#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/ToolCtrlsEh.h"

class TCustomDBGridEh;
class TColumnEh;

class TInplaceFilterEditEh : public TDBComboBoxEh {
    KVT_CLASS(TInplaceFilterEditEh, TDBComboBoxEh)
public:
    explicit TInplaceFilterEditEh(TComponent* AOwner);
    TCustomDBGridEh* GetGrid() const;
    // The column whose filter is edited; nullptr while the editor is hidden.
    TColumnEh* FColumn = nullptr;
    // The field FColumn was over when the editor was loaded: the text typed is that field's.
    String FColumnField;
    // The condition of the cell as the editor was loaded with it (its column is nullptr once the
    // column is gone).
    TColumnEh* FEntryColumn = nullptr;
    TSTFilterExpressionEh FEntryExpression;
    String FEntryText;
    Variant FEntryKeys;

    // The grid drops the list down from its filter-list shortcut.
    using TDBComboBoxEh::DropDown;
    void CloseUp(bool Accept) override;
    void SelectNextValue(bool IsPrior) override;

    // The cell's column goes while the user types into it (the editor has just closed). When
    // the columns are being remade (InColumnsUpdate) and the rebuild brings a column over the
    // same field, that column's cell takes the text typed so far and the rest of the typing;
    // otherwise the keys still coming are the grid's to drop.
    void ColumnGoneWhileTyping(TColumnEh* Column, bool InColumnsUpdate);
    // Once the columns are rebuilt: the cell of the field typed into comes back if a column over
    // it is there again; if none is, the typing stays cut off.
    void ResumeTypingAfterRebuild();
    // Keys typed for a cell that went: the grid drops them (they belong to no record) until the
    // user moves elsewhere.
    bool DroppingKeys() const { return FDroppingKeys; }
    void StopDroppingKeys() { FDroppingKeys = false; }

protected:
    void TextAreaRect(TRect& Rect) override;
    TColor ListColor() override;
    TFont* ListFont() override;

private:
    // The typing cut off by its column going: its field, text and selection, while a rebuild
    // of the columns is awaited.
    String FCutField;
    String FCutText;
    int FCutSelStart = 0;
    int FCutSelLength = 0;
    bool FAwaitingColumns = false;
    bool FDroppingKeys = false;
};

class TDBGridFilterPopupListboxItemEh : public TPopupListboxItemEh {
    KVT_CLASS(TDBGridFilterPopupListboxItemEh, TPopupListboxItemEh)
public:
    // The column the list belongs to: the grid's in-title list column, else the editor's column.
    TColumnEh* GetFilterColumn(TPopupListboxEh* Sender);
    // No row of a filter list draws the focus rectangle; the keys still move the selection.
    bool IsSelectable(TPopupListboxEh*, int) override { return false; }

protected:
    // The margin of the check-box glyph before the text (after it right to left).
    TRect MarginRect(TPopupListboxEh* Sender, const TRect& ARect);
    // The text drawn in the row beside the margin.
    void DrawTextAfterMargin(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect,
                             TOwnerDrawState State);
};

class TPopupListboxItemEhSort : public TDBGridFilterPopupListboxItemEh {
    KVT_CLASS(TPopupListboxItemEhSort, TDBGridFilterPopupListboxItemEh)
public:
    explicit TPopupListboxItemEhSort(TSortMarkerEh ASortState) : FSortState(ASortState) {}
    TSortMarkerEh SortState() const { return FSortState; }
    // The grouping level the in-title list was opened for; nullptr otherwise.
    TObject* GetGroupLevel(TPopupListboxEh* Sender);
    void DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect, TOwnerDrawState State) override;
    bool CloseOnExecute(TPopupListboxEh*, int) override { return true; }
    void Execute(TPopupListboxEh* Sender, int ItemIndex, TPoint InItemPos, TShiftState Shift) override;

private:
    TSortMarkerEh FSortState;
};

class TPopupListboxItemEhLine : public TDBGridFilterPopupListboxItemEh {
    KVT_CLASS(TPopupListboxItemEhLine, TDBGridFilterPopupListboxItemEh)
public:
    void DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect, TOwnerDrawState State) override;
    bool CloseOnExecute(TPopupListboxEh*, int) override { return false; }
};

enum TPopupListboxItemEhSpecType {
    ptFilterSpecItemClearFilter,
    ptFilterSpecItemAll,
    ptFilterSpecItemEmpties,
    ptFilterSpecItemNotEmties,
    ptFilterSpecItemDialog,
    ptFilterApply
};

class TPopupListboxItemEhSpec : public TDBGridFilterPopupListboxItemEh {
    KVT_CLASS(TPopupListboxItemEhSpec, TDBGridFilterPopupListboxItemEh)
public:
    explicit TPopupListboxItemEhSpec(TPopupListboxItemEhSpecType AType) : FType(AType) {}
    TPopupListboxItemEhSpecType SpecType() const { return FType; }
    void DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect, TOwnerDrawState State) override;
    bool CloseOnExecute(TPopupListboxEh*, int) override { return true; }
    void Execute(TPopupListboxEh* Sender, int ItemIndex, TPoint InItemPos, TShiftState Shift) override;

private:
    TPopupListboxItemEhSpecType FType;
};

class TPopupListboxItemEhData : public TDBGridFilterPopupListboxItemEh {
    KVT_CLASS(TPopupListboxItemEhData, TDBGridFilterPopupListboxItemEh)
public:
    void DrawItem(TPopupListboxEh* Sender, int ItemIndex, const TRect& ARect, TOwnerDrawState State) override;
    void HandleMouseDown(TPopupListboxEh* Sender, int ItemIndex, TPoint MousePos, TMouseButton Button,
                         TShiftState Shift) override;
    void HandleMouseMove(TPopupListboxEh* Sender, int ItemIndex, TPoint MousePos, TShiftState Shift) override;
    void HandleMouseUp(TPopupListboxEh* Sender, int ItemIndex, TPoint MousePos, TMouseButton Button,
                       TShiftState Shift, bool& IsCloseListbox) override;
    bool CloseOnExecute(TPopupListboxEh*, int) override { return false; }
    void Execute(TPopupListboxEh* Sender, int ItemIndex, TPoint InItemPos, TShiftState Shift) override;
};

// The shared row objects (made on first use, in the order line, sort up, sort down, the six spec
// kinds, data; they live as long as the program).
TPopupListboxItemEhLine* PopupListboxItemEhLine();
TPopupListboxItemEhSort* PopupListboxItemEhSort(TSortMarkerEh State);
TPopupListboxItemEhSpec* PopupListboxItemEhSpec(TPopupListboxItemEhSpecType Type);
TPopupListboxItemEhData* PopupListboxItemEhData();
// The width of the system's check-box glyph.
int FilterCheckBoxWidth();
