// The data grid's model beyond its options: further properties, the legacy properties of old
// form streams, the core reactions (editing permission, column enter and exit, the deletion
// question, window creation), the values every grid of the unit shares, and what the grid stores
// in component streams.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/tools/ToolCtrlsEh.h"

#include "lib/dbgrid/DBGridEhSearch.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ControlsTypInfo.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <QFontMetrics>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Unit-level values

TShortCut InplaceSearchStartShortCut = ShortCut(Word('F'), TShiftState{ssCtrl});
// The next and prior steps share Ctrl+Enter and differ only in Shift, so the prior step is
// Ctrl+Shift+Enter.
TShortCut InplaceSearchNextShortCut = ShortCut(VK_RETURN, TShiftState{ssCtrl});
TShortCut InplaceSearchPriorShortCut = ShortCut(VK_RETURN, TShiftState{ssCtrl, ssShift});
TShortCut PriorRecordValueShortCut = ShortCut(0xDE, TShiftState{ssCtrl});
// This is the same Ctrl+F combination as InplaceSearchStartShortCut. Both are plain mutable
// globals, so an application can reassign either one to give them different keys.
TShortCut FindDialogShortCut = ShortCut(Word('F'), TShiftState{ssCtrl});
TShortCut FilterListShortCut = ShortCut(Word('T'), TShiftState{ssCtrl});
// This value is shared by every grid in the program, like the shortcuts and colours around it.
// Because it is a mutable global, a change reaches every grid that reads it afterwards.
int InplaceSearchTimeOutDefault = 1500;
// PaintInplaceSearchMatch passes this colour to PaintTextRanges as the background of the matched
// beginning of a cell's text. The next value is the font colour of that matched text.
TColor InplaceSearchMatchColor = clYellow;
TColor InplaceSearchMatchFontColor = clBlack;

namespace {
// The detail panel scrolls like a scroll box: under a custom style it takes the scroll box's
// hook. No custom style exists here, so the hook is registered and never put in place.
const bool RowDetailStyleHookRegistered = [] {
    // This runs once, during static initialization. The lambda's result only gives the call a
    // place to run from; nothing reads RowDetailStyleHookRegistered.
    TStyleManager::RegisterStyleHook(&TRowDetailPanelControlEh::StaticClassInfo(),
                                     &TScrollBoxStyleHook::StaticClassInfo());
    return true;
}();
} // namespace

// This builds a name from the owner chain. A null component gives an empty string, and a form
// gives its class name. For a grid Grid1 owned by Frame1, which is owned by a form of class
// TMainForm, the loop builds Frame1.Grid1 and returns TMainFormFrame1.Grid1, with the form's class
// name joined without a dot.
String LayoutSectionName(TComponent* Component) {
    if (!Component) return String();
    if (dynamic_cast<TCustomForm*>(Component)) return Component->ClassName();
    String name = Component->Name();
    // The walk stops at the first form among the owners, so owners above that form never enter the
    // name. With no form at all, the result is every owner's name joined by dots.
    for (TComponent* o = Component->Owner(); o; o = o->Owner()) {
        if (dynamic_cast<TCustomForm*>(o)) return o->ClassName() + name;
        name = o->Name() + QLatin1Char('.') + name;
    }
    return name;
}

// The top-left corner stays put while width and height trade places. For example, (10, 20, 40, 30)
// has width 30 and height 10 and becomes (10, 20, 20, 50).
void SwapRectExtent(TRect& Rect) {
    const int w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    Rect.Right = Rect.Left + h;
    Rect.Bottom = Rect.Top + w;
}

namespace {
// This is the nesting depth of StartWaitCursor calls. SavedCursor holds the cursor that was
// current when the outermost call began.
int WaitCursorCount = 0;
TCursor SavedCursor = crDefault;
} // namespace

// Only the outermost call saves the screen cursor and shows the hourglass; nested calls only
// count. For example, Start, Start, Stop leaves the count at 1 with the hourglass still shown, and
// the second Stop restores the saved cursor.
void StartWaitCursor() {
    // The count rises even when there is no Screen, so every Start still needs its Stop to keep
    // the depth right.
    if (WaitCursorCount++ == 0 && Screen) {
        SavedCursor = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
    }
}

void StopWaitCursor() {
    // A Stop with no matching Start finds the count at zero and is ignored, so the count never
    // goes negative.
    if (WaitCursorCount == 0) return;
    if (--WaitCursorCount == 0 && Screen) Screen->SetCursor(SavedCursor);
}

// ---------------------------------------------------------------------------------------------
// The filter row's view of the grid

namespace {
// This adapter lets the filter row ask the grid for its font, colours, line colours and metrics,
// and passes the filter row's changes back to the grid as layout, visibility and repaint requests.
// It keeps a raw pointer to the grid, which owns it through FSTFilterHost.
class TDBGridSTFilterHost : public ISTFilterGridEh {
public:
    explicit TDBGridSTFilterHost(TCustomDBGridEh* Grid) : FGrid(Grid) {}
    TFont* STFilterGridFont() override { return FGrid->Font(); }
    TColor STFilterGridFixedColor() override { return FGrid->FixedColor(); }
    // Horz chooses the data area's horizontal line colour; false chooses the vertical one.
    TColor STFilterGridDataLineColor(bool Horz) override {
        return Horz ? FGrid->GridLineParams()->GetDataHorzColor()
                    : FGrid->GridLineParams()->GetDataVertColor();
    }
    bool STFilterGridLoading() override { return FGrid->ComponentState().Contains(csLoading); }
    bool STFilterGridChangingFonts() override { return false; }
    void STFilterGridLayoutChanged() override { FGrid->FilterRowLayoutChanged(); }
    void STFilterGridInvalidate() override { FGrid->Invalidate(); }
    void STFilterGridVisibleChanged(bool Visible) override { FGrid->FilterRowVisibleChanged(Visible); }
    // One line is the font's height plus 1 on a flat grid or 3 otherwise, multiplied by at least
    // one row line, and never less than RowHeight. For example, a font height of 13 on a non-flat
    // grid gives 16. With 2 lines and RowHeight 20 the result is 32; with 0 lines it is max(20,
    // 16) = 20.
    int STFilterGridRowHeight(TFont* Font, int RowLines, int RowHeight) override {
        const int text = QFontMetrics(Font->ToQFont()).height() + (FGrid->Flat() ? 1 : 3);
        return std::max(RowHeight, text * std::max(1, RowLines));
    }
    int STFilterGridStdRowHeight() override { return FGrid->StdDefaultRowHeight(); }
    // The height is that of the text's bounding box laid out as a single line in the given font.
    int STFilterGridTextHeight(TFont* Font, const String& Text) override {
        return QFontMetrics(Font->ToQFont()).boundingRect(Text).height();
    }
    int STFilterGridInterlineSpacing() override { return FGrid->Interlinear(); }
    int STFilterGridEditButtonWidth() override { return FGrid->InplaceEditorButtonWidth(); }
    bool STFilterGridFlat() override { return FGrid->Flat(); }

private:
    TCustomDBGridEh* FGrid;
};
} // namespace

// The filter host must be created before the filter, because the filter receives the host's raw
// pointer. The sum list's three notifications are pointed at this grid's handlers as soon as the
// list exists.
void TCustomDBGridEh::CreateOwnedParts() {
    FSumList = std::make_unique<TDBGridEhSumList>(this);
    FSumList->OnRecalcAll = TNotifyEvent(this, &TCustomDBGridEh::SumListRecalcAll);
    FSumList->OnAfterRecalcAll = TNotifyEvent(this, &TCustomDBGridEh::SumListAfterRecalcAll);
    FSumList->SumListChanged = TNotifyEvent(this, &TCustomDBGridEh::SumListChanged);
    FSTFilterHost = std::make_unique<TDBGridSTFilterHost>(this);
    FSTFilter = std::make_unique<TSTDBGridEhFilter>(FSTFilterHost.get());
    FDataGrouping = std::make_unique<TDBGridEhDataGroupsEh>(this);
    FDataGrouping->ColumnsLoaded();
}

// The font lives in the title parameters. The layout is rebuilt only while titles are shown;
// without them the title font appears nowhere on screen.
void TCustomDBGridEh::SetTitleFont(TFont* Value) {
    FTitleParams->SetFont(Value);
    if (FOptions.Contains(dgTitles)) LayoutChanged();
}

// The vertical scroll bar is updated only when the data link is active and its dataset's controls
// are enabled. The footer is repainted in every case, since it shows the sums.
void TCustomDBGridEh::SumListChanged(TObject*) {
    if (DataLink() && DataLink()->Active() && !DataLink()->DataSet()->ControlsDisabled())
        UpdateVertScrollBar();
    InvalidateFooter();
}

// The application's handlers hear of the recalculation from the sum list itself.
void TCustomDBGridEh::SumListRecalcAll(TObject*) {
    if (OnSumListRecalcAll) OnSumListRecalcAll(FSumList.get());
}

void TCustomDBGridEh::SumListAfterRecalcAll(TObject*) {
    if (OnSumListAfterRecalcAll) OnSumListAfterRecalcAll(FSumList.get());
}

void TCustomDBGridEh::SetSumList(TDBGridEhSumList* Value) {
    FSumList->Assign(Value);
    // The settings are copied, not the notifications: the grid's own list keeps reporting to
    // this grid, whatever list the settings came from.
    FSumList->OnRecalcAll = TNotifyEvent(this, &TCustomDBGridEh::SumListRecalcAll);
    FSumList->OnAfterRecalcAll = TNotifyEvent(this, &TCustomDBGridEh::SumListAfterRecalcAll);
    FSumList->SumListChanged = TNotifyEvent(this, &TCustomDBGridEh::SumListChanged);
}

// The second argument is ignored; the result is always a TDBGridEh owned by AOwner.
// FNoDesignController is set on it, not on this grid.
TCustomDBGridEh* TCustomDBGridEh::CreateNew(TComponent* AOwner, int) {
    auto* g = Create<TDBGridEh>(AOwner);
    g->FNoDesignController = true;
    return g;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomDBGridEh::SetAutoFitColWidths(bool Value) {
    if (FAutoFitColWidths == Value) return;
    FAutoFitColWidths = Value;
    // At design time only the flag changes. Column widths stay as they are and no layout rebuild
    // runs.
    if (ComponentState().Contains(csDesigning)) return;
    if (!Value) {
        // Switched off, the columns get back the widths they had when fitting began.
        Columns()->BeginUpdate();
        // EndUpdate sits in the finally step, so a SetWidth that raises still closes the
        // BeginUpdate.
        TryFinally(
            [&] {
                for (int i = 0; i < Columns()->Count(); ++i)
                    Columns()->Columns(i)->SetWidth(Columns()->Columns(i)->FInitWidth);
            },
            [&] { Columns()->EndUpdate(); });
    } else if (!ComponentState().Contains(csLoading)) {
        // Auto-fit scales every column from the width it had when fitting began.
        for (int i = 0; i < Columns()->Count(); ++i)
            Columns()->Columns(i)->FInitWidth = Columns()->Columns(i)->Width();
    }
    // The layout rebuild chooses the bars again for the new mode.
    SetScrollBars(ssHorizontal);
    // With fitting switched on, the view returns to the first column after the fixed ones,
    // provided such a column exists (ColCount is greater than FixedCols).
    if (Value && ColCount() > FixedCols()) SetLeftCol(FixedCols());
    LayoutChanged();
}

void TCustomDBGridEh::SetMinAutoFitWidth(int Value) {
    if (FMinAutoFitWidth == Value) return;
    FMinAutoFitWidth = Value;
    LayoutChanged();
}

void TCustomDBGridEh::SetEditButtonsShowOptions(TEditButtonsShowOptionsEh Value) {
    if (FEditButtonsShowOptions == Value) return;
    FEditButtonsShowOptions = Value;
    // Which cells show their edit buttons changes on screen at once.
    Invalidate();
}

void TCustomDBGridEh::SetContraColCount(int Value) {
    // Negative counts are stored as 0. For example, -3 becomes 0, and if the count is already 0
    // nothing further happens, so no layout runs and no message is shown.
    Value = std::max(0, Value);
    if (FContraColCount == Value) return;
    FContraColCount = Value;
    LayoutChanged();
    // The row panel lays all columns out in one cell: the designer is told the count is idle.
    if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) && RowPanelMode())
        ShowMessage(QStringLiteral("ContraColCount is not suppored when RowPanel mode is Activated (See "
                                   "RowPanel.Active property)."));
}

void TCustomDBGridEh::SetFrozenCols(int Value) {
    // Unlike the contra column count, a negative value is not clamped. It is ignored, and the old
    // frozen count stays in place.
    if (Value < 0 || FFrozenCols == Value) return;
    FFrozenCols = Value;
    LayoutChanged();
}

void TCustomDBGridEh::FlatChanged() {
    TCustomDBAxisGridEh::FlatChanged();
    // The air around a row's text depends on the flat look.
    if (ComponentState().Contains(csLoading)) return;
    // The standard row height is recomputed before the layout is rebuilt, so the rebuild sees the
    // new height.
    UpdateStdDefaultRowHeight();
    LayoutChanged();
}

// The flag is mirrored into goRowSizing among the base grid's own options, which are read and
// written through TCustomGridEh so that the DB grid's option set is left untouched.
void TCustomDBGridEh::SetRowSizingAllowed(bool Value) {
    if (FRowSizingAllowed == Value) return;
    FRowSizingAllowed = Value;
    TGridOptions o = TCustomGridEh::Options();
    if (Value)
        o += goRowSizing;
    else
        o -= goRowSizing;
    TCustomGridEh::SetOptions(o);
}

void TCustomDBGridEh::SetRowHeight(int Value) {
    // Negative heights are stored as 0. After a change, both the layout and every data row's
    // height are recomputed.
    Value = std::max(0, Value);
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    LayoutChanged();
    UpdateAllDataRowHeights();
}

void TCustomDBGridEh::SetRowLines(int Value) {
    // This follows the same clamping and recalculation as SetRowHeight, but for the number of text
    // lines per row.
    Value = std::max(0, Value);
    if (FRowLines == Value) return;
    FRowLines = Value;
    LayoutChanged();
    UpdateAllDataRowHeights();
}

TDBGridLineParamsEh* TCustomDBGridEh::GridLineParams() const {
    // The cast is unchecked, so the object GridLineColors returns must be a TDBGridLineParamsEh.
    // The const_cast lets this const getter call the non-const base accessor.
    return static_cast<TDBGridLineParamsEh*>(const_cast<TCustomDBGridEh*>(this)->GridLineColors());
}

void TCustomDBGridEh::SetGridLineParams(TDBGridLineParamsEh* Value) {
    // Like the other parameter setters below, this takes over Value's settings through Assign. The
    // grid keeps pointing at the object it already holds.
    GridLineParams()->Assign(Value);
}

void TCustomDBGridEh::SetTitleParams(TDBGridTitleParamsEh* Value) {
    FTitleParams->Assign(Value);
}

void TCustomDBGridEh::SetIndicatorParams(TDBGridIndicatorParamsEh* Value) {
    FIndicatorParams->Assign(Value);
}

void TCustomDBGridEh::SetFooterParams(TDBGridFooterParamsEh* Value) {
    FFooterParams->Assign(Value);
}

void TCustomDBGridEh::SetTreeViewParams(TGridTreeViewParamsEh* Value) {
    FTreeViewParams->Assign(Value);
}

void TCustomDBGridEh::SetEmptyDataInfo(TGridEmptyDataInfoEh* Value) {
    FEmptyDataInfo->Assign(Value);
}

void TCustomDBGridEh::SetColumnDefValues(TColumnDefValuesEh* Value) {
    ColumnDefValues()->Assign(Value);
}

void TCustomDBGridEh::SetFooterFont(TFont* Value) {
    // Unlike SetTitleFont, this asks for no layout rebuild; the font is only handed to the footer
    // parameters.
    FFooterParams->SetFont(Value);
}

void TCustomDBGridEh::SetDefaultDrawing(bool Value) {
    // The field belongs to the axis grid and is named through that base class. A change repaints
    // the whole grid.
    if (TCustomDBAxisGridEh::FDefaultDrawing == Value) return;
    TCustomDBAxisGridEh::FDefaultDrawing = Value;
    Invalidate();
}

void TCustomDBGridEh::SetBackgroundData(TDBGridBackgroundDataEh* Value) {
    DBBackgroundData()->Assign(Value);
}

// ---------------------------------------------------------------------------------------------
// Legacy properties: read from old streams into the parameter objects, never written.

void TCustomDBGridEh::DefineProperties(TFiler* Filer) {
    TCustomDBAxisGridEh::DefineProperties(Filer);
    // This writer does nothing. The last argument of each DefineProperty is false, so these legacy
    // names are only read; they disappear from a stream once it is saved again, and their values
    // are then written under the parameter objects' own properties.
    auto never = [](TWriter*) {};
    Filer->DefineProperty(
        QStringLiteral("VTitleMargin"),
        [this](TReader* r) { FTitleParams->SetVTitleMargin(r->ReadInteger()); }, never, false);
    Filer->DefineProperty(
        QStringLiteral("UseMultiTitle"),
        [this](TReader* r) { FTitleParams->SetMultiTitle(r->ReadBoolean()); }, never, false);
    Filer->DefineProperty(
        QStringLiteral("TitleHeight"), [this](TReader* r) { FTitleParams->SetRowHeight(r->ReadInteger()); },
        never, false);
    Filer->DefineProperty(
        QStringLiteral("TitleLines"), [this](TReader* r) { FTitleParams->SetRowLines(r->ReadInteger()); },
        never, false);
    Filer->DefineProperty(
        QStringLiteral("FooterColor"),
        [this](TReader* r) {
            // NextValue looks at the next value without consuming it. This lets an old stream hold
            // the footer colour either as a colour identifier, turned into a colour by
            // StringToColor, or as a plain integer.
            if (r->NextValue() == vaIdent)
                FFooterParams->SetColor(StringToColor(r->ReadIdent()));
            else
                FFooterParams->SetColor(TColor(r->ReadInteger()));
        },
        never, false);
}

// ---------------------------------------------------------------------------------------------
// Core reactions

bool TCustomDBGridEh::ConfirmDeleteRecords() {
    // With fewer than two selected rows, including none, the question names one record.
    const String text = SelectedRows()->Count() < 2 ? QStringLiteral("Delete record?")
                                                    : QStringLiteral("Delete all selected records?");
    // Without dgConfirmDelete, deletion goes ahead with no dialog.
    if (!FOptions.Contains(dgConfirmDelete)) return true;
    // The modal dialog can leave the focus elsewhere. The window that had the focus before gets it
    // back, but only if the focus actually moved.
    HWND focused = GetFocus();
    const int answer = MessageDlg(text, mtConfirmation, TMsgDlgButtons{mbOK, mbCancel});
    if (focused && GetFocus() != focused) ::SetFocus(focused);
    // Every answer except Cancel counts as a yes.
    return answer != mrCancel;
}

void TCustomDBGridEh::CellClick(TColumnEh* Column) {
    if (OnCellClick) OnCellClick(Column);
}

void TCustomDBGridEh::ColEnter() {
    // The column's IME settings are applied before the handler runs, so OnColEnter already sees
    // them.
    ApplyImeSettings();
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGridEh::ColExit() {
    if (OnColExit) OnColExit(this);
}

bool TCustomDBGridEh::IsColumnEditable(TAxisBarEh* Column) {
    // A null column is never editable. Otherwise the column must allow modification and the grid
    // must have dgEditing.
    return Column && Column->CanModify(false) && FOptions.Contains(dgEditing);
}

namespace {
// A group row or a group footer is current: no field to edit.
bool OnGroupRow(TCustomDBGridEh* Grid) {
    return Grid->GroupingShowsRows() && Grid->CurGroupDataNode() &&
           Grid->CurGroupDataNode()->NodeType() != dntDataSetRecordEh;
}
} // namespace

namespace {
// Whether the current cell takes text at all: check-box columns change their value by clicks
// and the space key, never by typing; typed keys feed the search while an in-place search runs.
bool TakesText(TCustomDBGridEh* Grid) {
    // A group row or an in-place search in progress refuses typing before the current column is
    // even looked at.
    if (OnGroupRow(Grid) || Grid->InplaceSearching()) return false;
    TColumnEh* c = Grid->SelectedColumn();
    return !(c && c->GetColumnType() == ctCheckboxes);
}
} // namespace

bool TCustomDBGridEh::CanEditModify() {
    // This applies the same gate as MayEditModify. After the gate, this method goes through
    // PrepareCellEdit, while MayEditModify only asks CanPrepareCellEdit.
    return TakesText(this) && PrepareCellEdit();
}

bool TCustomDBGridEh::MayEditModify() {
    return TakesText(this) && CanPrepareCellEdit();
}

bool TCustomDBGridEh::CanEditShow() {
    // The inherited refusal comes first. Then a selection, an in-place search and a group row each
    // keep the editor closed in turn.
    if (!TCustomDBAxisGridEh::CanEditShow()) return false;
    // A selection that a click would clear keeps the editor closed.
    if (FSelection && Selection()->SelectionType() != gstNon && FOptionsEh.Contains(dghClearSelection) &&
        FAllowedSelections.Contains(gstRectangle))
        return false;
    if (InplaceSearching()) return false;
    return !OnGroupRow(this);
}

void TCustomDBGridEh::DefaultHandler(TMessage& Message) {
    TCustomDBAxisGridEh::DefaultHandler(Message);
}

void TCustomDBGridEh::NotifyRowChange(TAxisBarEh* Item) {
    TCustomDBAxisGridEh::NotifyRowChange(Item);
    // While the grid is being destroyed, the visible lists are left alone.
    if (FDestroying || ComponentState().Contains(csDestroying)) return;
    // The lists do not own their columns: a column on its way out must not stay in them until
    // the next layout rebuild.
    auto* c = static_cast<TColumnEh*>(Item);
    FVisibleColumns->Remove(c);
    FVisibleAxisBars->Remove(c);
}

bool TCustomDBGridEh::IsEditorAlwaysShown() {
    // While the filter editor is active, dgAlwaysShowEditor no longer forces the in-place editor
    // open.
    return FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditMode;
}

int TCustomDBGridEh::GetFixedCellStyle() {
    // A flat grid gives 3 with dghFixed3D and 2 without it. A non-flat grid gives 1 while themes
    // are in use and 2 otherwise.
    if (Flat()) return FOptionsEh.Contains(dghFixed3D) ? 3 : 2;
    return ThemesInUse() ? 1 : 2;
}

String TCustomDBGridEh::GetEditMask(int ACol, int) {
    // In row panel mode the selected column answers for every cell, whatever ACol is. Otherwise
    // the grid column is shifted by the indicator. For example, with the indicator shown (offset
    // 1), ACol 3 reads data column 2.
    TColumnEh* c = RowPanelMode() ? SelectedColumn() : DataColumn(ACol - FIndicatorOffset);
    return c ? c->GetEditMask() : String();
}

String TCustomDBGridEh::GetEditText(int ACol, int) {
    // With an inactive data link there is no record to show, so the text is empty.
    if (!DataLink()->Active()) return String();
    TColumnEh* c = RowPanelMode() ? SelectedColumn() : DataColumn(ACol - FIndicatorOffset);
    return c ? c->GetCellEditText() : String();
}

void TCustomDBGridEh::CreateWnd() {
    TCustomDBAxisGridEh::CreateWnd();
    // The edit button fits the row when the row is not much taller than a button is wide;
    // otherwise it keeps the height a button of its width has.
    const int bw = InplaceEditorButtonWidth();
    // For example, with a button width of 16 the limit is lround(24) = 24. A default row of 20
    // gives a button 20 high, while a row of 30 takes ButtonHeightForWidth(16, Flat()).
    if (FStdDefaultRowHeight <= int(std::lround(bw * 1.5)))
        FInplaceEditorButtonHeight = FStdDefaultRowHeight;
    else
        FInplaceEditorButtonHeight = ButtonHeightForWidth(bw, Flat());
    // Auto-fit and an active row panel only ask for a layout update here. Otherwise widths, data
    // row count and data are brought up to date at once, unless the layout is locked or the grid
    // is loading.
    if (FAutoFitColWidths || (FGridRowPanel && FGridRowPanel->Active())) {
        RequestLayoutUpdate();
    } else if (LayoutLock() == 0 && !ComponentState().Contains(csLoading)) {
        UpdateColumnWidths();
        RecalcDataRowCount();
        LinkDataChanged();
    }
    UpdateVertScrollBar();
    // The search and grouping panels take their room at the top once the window exists.
    RequestLayoutUpdate();
    if (FDataGrouping && FDataGrouping->GroupPanelVisible()) LayoutGroupPanelTitles();
    LayoutTopPanels();
    RequestLayoutUpdate();
}

// ---------------------------------------------------------------------------------------------
// Cell hooks

void TCustomDBGridEh::DrawColumnCell(const TRect& Rect, int DataCol, TColumnEh* Column,
                                     TGridDrawState State) {
    if (OnDrawColumnCell) OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

void TCustomDBGridEh::DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
    if (OnDrawDataCell) OnDrawDataCell(this, Rect, Field, State);
}

void TCustomDBGridEh::GetCellParams(TColumnEh* Column, TFont* AFont, TColor& Background,
                                    TGridDrawState State) {
    if (OnGetCellParams) OnGetCellParams(this, Column, AFont, Background, State);
}

TCustomImageList* TCustomDBGridEh::TitleImages() const {
    // Title images live in the title parameters, which is why TitleImages is published with
    // Stored(false) below.
    return FTitleParams->Images();
}

void TCustomDBGridEh::SetTitleImages(TCustomImageList* Value) {
    FTitleParams->SetImages(Value);
}

// ---------------------------------------------------------------------------------------------
// Column sizing

void TCustomDBGridEh::ResizeColumnsRightOf(int Index) {
    // The sized column's new width is taken from its current cell width, and the visible auto-fit
    // columns to its right absorb the difference. For example, with those columns summing to 300,
    // wOld 100 and wNew 130, each FInitWidth is scaled by 270/300, so 150 becomes 135.
    TColumnEh* sized = DataColumn(Index);
    if (!sized) return;
    TDBGridColumnsEh* cols = Columns();
    const int cell = ColWidths(Index + FIndicatorOffset);
    const int wOld = sized->Width();
    const int wNew = CellWidthToColumnWidth(sized, cell);
    // An auto-fit column keeps its width and only rescales its starting width by cell/wOld. For
    // example, with cell 120, FInitWidth 90 and wOld 100, it becomes 108.
    if (sized->AutoFitColWidth())
        // A column that had no width starts again from its new one.
        sized->FInitWidth = wOld > 0 ? MulDiv(cell, sized->FInitWidth, wOld) : wNew;
    else
        sized->SetWidth(wNew);
    int sum = 0;
    for (int i = Index + 1; i < cols->Count(); ++i)
        if (TColumnEh* c = cols->Columns(i); c->Visible() && c->AutoFitColWidth()) sum += c->Width();
    for (int i = Index + 1; i < cols->Count(); ++i) {
        TColumnEh* c = cols->Columns(i);
        if (!c->Visible() || !c->AutoFitColWidth()) continue;
        // With nothing to share from (sum 0) every column keeps the narrowest width.
        const int w = sum > 0 ? MulDiv(sum + wOld - wNew, c->FInitWidth, sum) : 0;
        // A computed width of 0 or less is stored as 1, so no auto-fit column ends with a zero
        // starting width.
        c->FInitWidth = w > 0 ? w : 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Component streams: the grid's published properties and events, and those of its appearance
// objects. A value left at its default, or one that still follows the grid (a colour never
// assigned, a font that follows the grid's font), is not written. A value with a stored flag is
// written while the flag is set; the flag is published too, so that an assigned value equal to
// its default survives the round trip.

KVT_ENUM_TYPE(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
              dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit,
              dgMultiSelect)
KVT_ENUM_TYPE(TDBGridEhOption, dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart,
              dghHighlightFocus, dghClearSelection, dghFitRowHeightToText, dghAutoSortMarking,
              dghMultiSortMarking, dghEnterAsTab, dghTraceColSizing, dghIncSearch, dghPreferIncSearch,
              dghRowHighlight, dghDblClickOptimizeColWidth, dghDialogFind, dghRecordMoving, dghShowRecNo,
              dghColumnResize, dghColumnMove, dghAutoFitRowHeight, dghHotTrack, dghExtendVertLines)
KVT_ENUM_TYPE(TDBGridEhSelectionType, gstRecordBookmarks, gstRectangle, gstColumns, gstAll, gstNon)
KVT_ENUM_TYPE(TDBGridEhIndicatorOption, gioShowRowIndicatorEh, gioShowRecNoEh, gioShowRowselCheckboxesEh)
KVT_ENUM_TYPE(TDBGridEhEditAction, geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh)
KVT_ENUM_TYPE(TEditButtonsShowOptionEh, sebShowOnlyForCurCellEh, sebShowOnlyForCurRowEh,
              sebShowOnlyWhenGridActiveEh, sebShowOnlyWhenDataEditingEh)
KVT_ENUM_TYPE(TDBGridEhAllowedOperation, alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh)
KVT_ENUM_TYPE(TSortMarkerStyleEh, smstDefaultEh, smstSolidEh, smstFrameEh, smstThemeDefinedEh, smstClassicEh,
              smst3DFrameEh)
KVT_ENUM_TYPE(TDBGridLinesColorSchemeEh, glcsDefaultEh, glcsClassicEh, glcsFlatEh, glcsThemedEh)
KVT_ENUM_TYPE(TDrawEmptySpaceStyle, dessNonEh, dessSolidEh, dessGradiendEh)
KVT_ENUM_TYPE(TGridCellFillStyleEh, cfstDefaultEh, cfstThemedEh, cfstGradientEh, cfstSolidEh)
KVT_ENUM_TYPE(TTreeViewGlyphStyleEh, tvgsDefaultEh, tvgsClassicEh, tvgsThemedEh, tvgsExplorerThemedEh)

// ---------------------------------------------------------------------------------------------
// Appearance objects. A value with a stored flag is written while the flag is set; the flag is
// published too, so that an assigned value equal to its default survives the round trip.

KVT_PUBLISHED(TDBGridTitleParamsEh) {
    using C = TDBGridTitleParamsEh;
    // Each object lists its properties in alphabetical order. A Default value is left out of the
    // stream, and a Stored predicate decides per object whether the value is written.
    P.Prop("BorderInFillStyle", &C::BorderInFillStyle, &C::SetBorderInFillStyle).Default(false);
    P.Prop("Color", &C::Color, &C::SetColor).Stored(&C::ColorStored);
    P.Prop("ColorStored", &C::ColorStored, &C::SetColorStored).Default(false);
    P.Prop("FillStyle", &C::FillStyle, &C::SetFillStyle).Default(cfstDefaultEh);
    // The font is written only after ParentFont has been switched off. While ParentFont is true,
    // the font follows the grid's and is left out.
    P.Prop("Font", &C::Font, &C::SetFont).Stored([](C* p) { return !p->ParentFont(); });
    // The predicate reads the field itself, so it sees clDefault exactly as assigned, whatever the
    // getter returns for it.
    P.Prop("HorzLineColor", &C::HorzLineColor, &C::SetHorzLineColor).Stored([](C* p) {
        return p->FHorzLineColor != clDefault;
    });
    P.Prop("HorzLines", &C::HorzLines, &C::SetHorzLines).Stored(&C::HorzLinesStored);
    P.Prop("HorzLinesStored", &C::HorzLinesStored, &C::SetHorzLinesStored).Default(false);
    P.Prop("Images", &C::Images, &C::SetImages);
    // The legacy UseMultiTitle, read by DefineProperties, lands on this same setter. The
    // TitleHeight, TitleLines and VTitleMargin values below are handled the same way, through
    // RowHeight, RowLines and VTitleMargin.
    P.Prop("MultiTitle", &C::MultiTitle, &C::SetMultiTitle).Default(false);
    P.Prop("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Prop("PopupMenu", &C::PopupMenu, &C::SetPopupMenu);
    P.Prop("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Prop("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Prop("SecondColor", &C::SecondColor, &C::SetSecondColor).Stored(&C::SecondColorStored);
    P.Prop("SecondColorStored", &C::SecondColorStored, &C::SetSecondColorStored).Default(false);
    P.Prop("SortMarkerStyle", &C::SortMarkerStyle, &C::SetSortMarkerStyle).Stored(&C::SortMarkerStyleStored);
    P.Prop("SortMarkerStyleStored", &C::SortMarkerStyleStored, &C::SetSortMarkerStyleStored).Default(false);
    P.Prop("VertLineColor", &C::VertLineColor, &C::SetVertLineColor).Stored([](C* p) {
        return p->FVertLineColor != clDefault;
    });
    P.Prop("VertLines", &C::VertLines, &C::SetVertLines).Stored(&C::VertLinesStored);
    P.Prop("VertLinesStored", &C::VertLinesStored, &C::SetVertLinesStored).Default(false);
    P.Prop("VTitleMargin", &C::VTitleMargin, &C::SetVTitleMargin).Default(10);
}

KVT_PUBLISHED(TDBGridIndicatorParamsEh) {
    using C = TDBGridIndicatorParamsEh;
    P.Prop("Color", &C::Color, &C::SetColor).Stored(&C::ColorStored);
    P.Prop("ColorStored", &C::ColorStored, &C::SetColorStored).Default(false);
    P.Prop("FillStyle", &C::FillStyle, &C::SetFillStyle).Default(cfstDefaultEh);
    P.Prop("HorzLineColor", &C::HorzLineColor, &C::SetHorzLineColor).Stored([](C* p) {
        return p->FHorzLineColor != clDefault;
    });
    P.Prop("HorzLines", &C::HorzLines, &C::SetHorzLines).Stored(&C::HorzLinesStored);
    P.Prop("HorzLinesStored", &C::HorzLinesStored, &C::SetHorzLinesStored).Default(false);
    // A step of 1 is the default and is not written.
    P.Prop("RecNoShowStep", &C::RecNoShowStep, &C::SetRecNoShowStep).Default(1);
    P.Prop("VertLineColor", &C::VertLineColor, &C::SetVertLineColor).Stored([](C* p) {
        return p->FVertLineColor != clDefault;
    });
    P.Prop("VertLines", &C::VertLines, &C::SetVertLines).Stored(&C::VertLinesStored);
    P.Prop("VertLinesStored", &C::VertLinesStored, &C::SetVertLinesStored).Default(false);
}

// The legacy FooterColor of old streams reaches this object's Color through DefineProperties. Once
// saved again, it is written here under FooterParams.
KVT_PUBLISHED(TDBGridFooterParamsEh) {
    using C = TDBGridFooterParamsEh;
    // Left at clDefault the colour reads as the grid's; only a colour that was set is stored.
    P.Prop("Color", &C::Color, &C::SetColor).Stored([](C* p) { return p->FColor != clDefault; });
    P.Prop("FillStyle", &C::FillStyle, &C::SetFillStyle).Default(cfstDefaultEh);
    P.Prop("Font", &C::Font, &C::SetFont).Stored([](C* p) { return !p->ParentFont(); });
    P.Prop("HorzLineColor", &C::HorzLineColor, &C::SetHorzLineColor).Stored([](C* p) {
        return p->FHorzLineColor != clDefault;
    });
    P.Prop("HorzLines", &C::HorzLines, &C::SetHorzLines).Stored(&C::HorzLinesStored);
    P.Prop("HorzLinesStored", &C::HorzLinesStored, &C::SetHorzLinesStored).Default(false);
    P.Prop("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Prop("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Prop("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Prop("VertLineColor", &C::VertLineColor, &C::SetVertLineColor).Stored([](C* p) {
        return p->FVertLineColor != clDefault;
    });
    P.Prop("VertLines", &C::VertLines, &C::SetVertLines).Stored(&C::VertLinesStored);
    P.Prop("VertLinesStored", &C::VertLinesStored, &C::SetVertLinesStored).Default(false);
}

KVT_PUBLISHED(TDBGridLineParamsEh) {
    using C = TDBGridLineParamsEh;
    // The four line colours are registered by the axis grid's line parameters.
    P.Prop("ColorScheme", &C::ColorScheme, &C::SetColorScheme).Default(glcsDefaultEh);
    // Unlike the line colours, the boundary colour uses a fixed default: clDefault is left out of
    // the stream and any other colour is written.
    P.Prop("DataBoundaryColor", &C::DataBoundaryColor, &C::SetDataBoundaryColor).Default(clDefault);
    P.Prop("DataHorzLines", &C::DataHorzLines, &C::SetDataHorzLines).Stored(&C::DataHorzLinesStored);
    P.Prop("DataHorzLinesStored", &C::DataHorzLinesStored, &C::SetDataHorzLinesStored).Default(false);
    P.Prop("DataVertLines", &C::DataVertLines, &C::SetDataVertLines).Stored(&C::DataVertLinesStored);
    P.Prop("DataVertLinesStored", &C::DataVertLinesStored, &C::SetDataVertLinesStored).Default(false);
    P.Prop("GridBoundaries", &C::GridBoundaries, &C::SetGridBoundaries).Default(false);
    // The style follows dghExtendVertLines until it is set apart from it.
    P.Prop("VertEmptySpaceStyle", &C::VertEmptySpaceStyle, &C::SetVertEmptySpaceStyle).Stored([](C* p) {
        // Without a grid the expected style is dessNonEh. With dghExtendVertLines set, a gradient
        // style is not written but a solid one is.
        TCustomDBGridEh* g = p->DBGrid();
        const bool ext = g && g->OptionsEh().Contains(dghExtendVertLines);
        return p->VertEmptySpaceStyle() != (ext ? dessGradiendEh : dessNonEh);
    });
}

KVT_PUBLISHED(TGridTreeViewParamsEh) {
    using C = TGridTreeViewParamsEh;
    P.Prop("GlyphStyle", &C::GlyphStyle, &C::SetGlyphStyle).Default(tvgsDefaultEh);
    P.Prop("ShowTreeLines", &C::ShowTreeLines, &C::SetShowTreeLines).Default(true);
}

KVT_PUBLISHED(TDBGridBackgroundDataEh) {
    using C = TDBGridBackgroundDataEh;
    P.Prop("ExcludeFooter", &C::ExcludeFooter, &C::SetExcludeFooter).Default(false);
    P.Prop("ExcludeIndicator", &C::ExcludeIndicator, &C::SetExcludeIndicator).Default(false);
    P.Prop("ExcludeTitle", &C::ExcludeTitle, &C::SetExcludeTitle).Default(false);
}

KVT_PUBLISHED(TGridEmptyDataInfoEh) {
    using C = TGridEmptyDataInfoEh;
    P.Prop("Active", &C::Active, &C::SetActive).Default(false);
    P.Prop("Font", &C::Font, &C::SetFont).Stored([](C* p) { return !p->ParentFont(); });
    P.Prop("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Prop("Text", &C::Text, &C::SetText);
}

KVT_PUBLISHED(TDBGridEhIndicatorTitle) {
    using C = TDBGridEhIndicatorTitle;
    P.Prop("DropdownMenu", &C::DropdownMenu, &C::SetDropdownMenu);
    P.Prop("ShowDropDownSign", &C::ShowDropDownSign, &C::SetShowDropDownSign).Default(false);
    P.Prop("TitleButton", &C::TitleButton, &C::SetTitleButton).Default(false);
    P.Prop("UseGlobalMenu", &C::UseGlobalMenu, &C::SetUseGlobalMenu).Default(true);
}

// ---------------------------------------------------------------------------------------------
// The grid. The columns are written by the axis grid's DefineProperties, the legacy title and
// footer values are read by the grid's.

KVT_PUBLISHED(TDBGridEh) {
    using C = TDBGridEh;
    // All four operations are the default, so only a reduced set is written.
    P.Prop("AllowedOperations", &C::AllowedOperations, &C::SetAllowedOperations)
        .Default(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh});
    // Every selection type except gstNon is allowed by default.
    P.Prop("AllowedSelections", &C::AllowedSelections, &C::SetAllowedSelections)
        .Default(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    P.Prop("AutoFitColWidths", &C::AutoFitColWidths, &C::SetAutoFitColWidths).Default(false);
    P.Prop("BackgroundData", &C::DBBackgroundData, &C::SetBackgroundData);
    P.Prop("Border", &C::Border, &C::SetBorder);
    P.Prop("BorderStyle", &C::BorderStyle, &C::SetBorderStyle).Default(bsSingle);
    // The inherited Color is republished with clWindow as its default, so only other colours are
    // written.
    P.Publish("Color").Default(clWindow);
    P.Prop("ColumnDefValues", &C::ColumnDefValues, &C::SetColumnDefValues);
    P.Prop("ContraColCount", &C::ContraColCount, &C::SetContraColCount).Default(0);
    P.Prop("DataGrouping", &C::DataGrouping, &C::SetDataGrouping);
    P.Prop("DataSource", &C::DataSource, &C::SetDataSource);
    P.Prop("DefaultDrawing", &C::DefaultDrawing, &C::SetDefaultDrawing).Default(true);
    P.Prop("DrawGraphicData", &C::DrawGraphicData, &C::SetDrawGraphicData).Default(false);
    P.Prop("DrawMemoText", &C::DrawMemoText, &C::SetDrawMemoText).Default(false);
    // Dynamic properties are written only while there is at least one entry.
    P.Prop("DynProps", &C::DynProps, &C::SetDynProps).Stored([](C* g) { return g->DynProps()->Count() > 0; });
    P.Prop("EditActions", &C::EditActions, &C::SetEditActions).Default(TDBGridEhEditActions{});
    P.Prop("EditButtonsShowOptions", &C::EditButtonsShowOptions, &C::SetEditButtonsShowOptions)
        .Default(TEditButtonsShowOptionsEh{});
    P.Prop("EmptyDataInfo", &C::EmptyDataInfo, &C::SetEmptyDataInfo);
    // Until assigned the row colours follow Color.
    P.Prop("EvenRowColor", &C::EvenRowColor, &C::SetEvenRowColor).Stored(&C::EvenRowColorStored);
    P.Prop("FixedColor", &C::FixedColor, &C::SetFixedColor).Default(clBtnFace);
    P.Prop("Flat", &C::Flat, &C::SetFlat).Default(false);
    // The footer and title fonts are the parameter objects' fonts, stored there.
    P.Prop("FooterFont", &C::FooterFont, &C::SetFooterFont).Stored(false);
    P.Prop("FooterParams", &C::FooterParams, &C::SetFooterParams);
    P.Prop("FooterRowCount", &C::FooterRowCount, &C::SetFooterRowCount).Default(0);
    P.Prop("FrozenCols", &C::FrozenCols, &C::SetFrozenCols).Default(0);
    P.Prop("GridLineParams", &C::GridLineParams, &C::SetGridLineParams);
    P.Prop("HorzScrollBar", &C::HorzScrollBar, &C::SetHorzScrollBar);
    P.Prop("IncludeImageModules", &C::IncludeImageModules, &C::SetIncludeImageModules)
        .Default(TIncludeImageModulesEh{});
    // With NoDefault, no value counts as the default, so the indicator options are written
    // whatever they are.
    P.Prop("IndicatorOptions", &C::IndicatorOptions, &C::SetIndicatorOptions).NoDefault();
    P.Prop("IndicatorParams", &C::IndicatorParams, &C::SetIndicatorParams);
    P.Prop("IndicatorTitle", &C::IndicatorTitle);
    P.Prop("MinAutoFitWidth", &C::MinAutoFitWidth, &C::SetMinAutoFitWidth).Default(0);
    P.Prop("OddRowColor", &C::OddRowColor, &C::SetOddRowColor).Stored(&C::OddRowColorStored);
    P.Prop("Options", &C::Options, &C::SetOptions).Default(DefaultDBGridOptions);
    P.Prop("OptionsEh", &C::OptionsEh, &C::SetOptionsEh).Default(DefaultDBGridEhOptions);
    // ReadOnly is reached through lambdas that call the grid's getter and setter instead of member
    // pointers.
    P.Prop(
         "ReadOnly", [](C* g) { return g->ReadOnly(); }, [](C* g, bool v) { g->SetReadOnly(v); })
        .Default(false);
    P.Prop("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Prop("RowDetailPanel", &C::RowDetailPanel, &C::SetRowDetailPanel);
    P.Prop("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Prop("RowPanel", &C::RowPanel, &C::SetRowPanel);
    P.Prop("RowSizingAllowed", &C::RowSizingAllowed, &C::SetRowSizingAllowed).Default(false);
    P.Prop("SearchPanel", &C::SearchPanel, &C::SetSearchPanel);
    P.Prop("SortLocal", &C::SortLocal, &C::SetSortLocal).Default(false);
    P.Prop("STFilter", &C::STFilter, &C::SetSTFilter);
    P.Prop("SumList", &C::SumList, &C::SetSumList);
    // The title font and images are written inside TitleParams, so writing them here as well would
    // store them twice.
    P.Prop("TitleFont", &C::TitleFont, &C::SetTitleFont).Stored(false);
    P.Prop("TitleImages", &C::TitleImages, &C::SetTitleImages).Stored(false);
    P.Prop("TitleParams", &C::TitleParams, &C::SetTitleParams);
    P.Prop("TreeViewParams", &C::TreeViewParams, &C::SetTreeViewParams);
    P.Prop("VertScrollBar", &C::VertScrollBar, &C::SetVertScrollBar);
    // Each event names a single member for both reading and writing, namely the handler field
    // itself.
    P.Prop("OnActiveGroupingStructChanged", &C::OnActiveGroupingStructChanged,
           &C::OnActiveGroupingStructChanged);
    P.Prop("OnAdvDrawDataCell", &C::OnAdvDrawDataCell, &C::OnAdvDrawDataCell);
    P.Prop("OnApplyFilter", &C::OnApplyFilter, &C::OnApplyFilter);
    P.Prop("OnBuildIndicatorTitleMenu", &C::OnBuildIndicatorTitleMenu, &C::OnBuildIndicatorTitleMenu);
    P.Prop("OnCellClick", &C::OnCellClick, &C::OnCellClick);
    P.Prop("OnCellMouseClick", &C::OnCellMouseClick, &C::OnCellMouseClick);
    P.Prop("OnCheckButton", &C::OnCheckButton, &C::OnCheckButton);
    P.Prop("OnCheckRowHaveDetailPanel", &C::OnCheckRowHaveDetailPanel, &C::OnCheckRowHaveDetailPanel);
    P.Prop("OnColEnter", &C::OnColEnter, &C::OnColEnter);
    P.Prop("OnColExit", &C::OnColExit, &C::OnColExit);
    P.Prop("OnColumnMoved", &C::OnColumnMoved, &C::OnColumnMoved);
    P.Prop("OnColWidthsChanged", &C::OnColWidthsChanged, &C::OnColWidthsChanged);
    P.Prop("OnDataGroupFooterAggregateValue", &C::OnDataGroupFooterAggregateValue,
           &C::OnDataGroupFooterAggregateValue);
    P.Prop("OnDataGroupFooterFinalizeValue", &C::OnDataGroupFooterFinalizeValue,
           &C::OnDataGroupFooterFinalizeValue);
    P.Prop("OnDataGroupFooterToDisplayText", &C::OnDataGroupFooterToDisplayText,
           &C::OnDataGroupFooterToDisplayText);
    P.Prop("OnDataGroupGetRowText", &C::OnDataGroupGetRowText, &C::OnDataGroupGetRowText);
    P.Prop("OnDataGroupGetRowParams", &C::OnDataGroupGetRowParams, &C::OnDataGroupGetRowParams);
    P.Prop("OnDataGroupGetFooterParams", &C::OnDataGroupGetFooterParams, &C::OnDataGroupGetFooterParams);
    P.Prop("OnDataHintShow", &C::OnDataHintShow, &C::OnDataHintShow);
    P.Prop("OnDrawColumnCell", &C::OnDrawColumnCell, &C::OnDrawColumnCell);
    P.Prop("OnDrawDataCell", &C::OnDrawDataCell, &C::OnDrawDataCell);
    P.Prop("OnDrawFooterCell", &C::OnDrawFooterCell, &C::OnDrawFooterCell);
    P.Prop("OnEditButtonClick", &C::OnEditButtonClick, &C::OnEditButtonClick);
    P.Prop("OnFillSTFilterListValues", &C::OnFillSTFilterListValues, &C::OnFillSTFilterListValues);
    P.Prop("OnGetBtnParams", &C::OnGetBtnParams, &C::OnGetBtnParams);
    P.Prop("OnGetCellParams", &C::OnGetCellParams, &C::OnGetCellParams);
    P.Prop("OnGetFooterParams", &C::OnGetFooterParams, &C::OnGetFooterParams);
    P.Prop("OnGetRowHeight", &C::OnGetRowHeight, &C::OnGetRowHeight);
    P.Prop("OnHintShowPause", &C::OnHintShowPause, &C::OnHintShowPause);
    P.Prop("OnIndicatorTitleMouseDown", &C::OnIndicatorTitleMouseDown, &C::OnIndicatorTitleMouseDown);
    P.Prop("OnMoveRecords", &C::OnMoveRecords, &C::OnMoveRecords);
    P.Prop("OnRowDetailPanelHide", &C::OnRowDetailPanelHide, &C::OnRowDetailPanelHide);
    P.Prop("OnRowDetailPanelShow", &C::OnRowDetailPanelShow, &C::OnRowDetailPanelShow);
    P.Prop("OnSelectionChanged", &C::OnSelectionChanged, &C::OnSelectionChanged);
    P.Prop("OnSortMarkingChanged", &C::OnSortMarkingChanged, &C::OnSortMarkingChanged);
    P.Prop("OnSumListAfterRecalcAll", &C::OnSumListAfterRecalcAll, &C::OnSumListAfterRecalcAll);
    P.Prop("OnSumListRecalcAll", &C::OnSumListRecalcAll, &C::OnSumListRecalcAll);
    P.Prop("OnTitleBtnClick", &C::OnTitleBtnClick, &C::OnTitleBtnClick);
    P.Prop("OnTitleClick", &C::OnTitleClick, &C::OnTitleClick);
    // These inherited properties are published as they stand, with their inherited defaults.
    // TabStop is given its own default just after this list.
    P.Publish({"Align",          "Anchors",     "BiDiMode",    "Constraints", "Ctl3D",          "DragCursor",
               "DragKind",       "DragMode",    "Enabled",     "Font",        "ImeMode",        "ImeName",
               "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont",  "ParentShowHint", "PopupMenu",
               "ShowHint",       "TabOrder",    "TabStop",     "Touch",       "Visible"});
    // The grid is a tab stop from its creation on: only leaving the tab order is stored.
    P.Publish("TabStop").Default(true);
    P.Publish({"OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
               "OnEnter", "OnExit", "OnGesture", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
               "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
}

// TDBGridEh, the class whose properties and events are published above, is registered here;
// CreateNew also builds a TDBGridEh.
KVT_REGISTER_CLASS(TDBGridEh)
