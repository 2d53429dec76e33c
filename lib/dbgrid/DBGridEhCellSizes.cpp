// Small pieces of the data grid's model: cell sizes as the columns and rows store them, the
// grid's cell-parameter record, which selections the grid allows, the reset of the cell editors
// and the release of a data set whose record filter the search panel took over.
//
// The base grid keeps its grid lines outside the sizes of its cells (a column advances by its
// width plus the line), so the size of a cell without its line is the stored size itself.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"

int TCustomDBGridEh::GetCellColWidths(int Index) {
    return ColWidths(Index);
}

void TCustomDBGridEh::SetCellColWidths(int Index, int Value) {
    SetColWidths(Index, Value);
}

int TCustomDBGridEh::GetCellRowHeights(int Index) {
    return RowHeights(Index);
}

void TCustomDBGridEh::SetCellRowHeights(int Index, int Value) {
    SetRowHeights(Index, Value);
}

TColCellParamsEh* TCustomDBGridEh::CreateCellParamsRecord() {
    return new TColCellParamsEh();
}

TColCellParamsEh* TCustomDBGridEh::GetCellParamsRecord() {
    // The record was made by CreateCellParamsRecord above.
    return static_cast<TColCellParamsEh*>(TCustomDBAxisGridEh::GetCellParamsRecord());
}

void TCustomDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections Value) {
    if (FAllowedSelections == Value) return;
    FAllowedSelections = Value;
    // A selection of a kind the grid no longer offers cannot stay.
    if (TDBGridEhSelection* sel = Selection();
        sel && sel->SelectionType() != gstNon && !Value.Contains(sel->SelectionType()))
        ClearSelection();
}

void TCustomDBGridEh::InvalidateEditor() {
    // The row panel's editor loads again when it shows next, as the base editor does; the
    // user's text kept over disabled controls stays (see the axis grid's), and so does an open
    // list that still answers for its cell.
    if (!DataLink()->PendingEditKept() && !OpenListKeepsItsCell()) {
        FInplaceColInRowPanel = -1;
        FInplaceRow = -1;
    }
    TCustomDBAxisGridEh::InvalidateEditor();
    if (FFilterEditMode) {
        // The filter cell's editor, focused on its column, keeps what the user is typing while
        // nobody else changed that column's condition since it was loaded (the typing applies
        // each text that parses): loading it again would drop unfinished text, or select it so
        // that the next key replaces it. A condition the program set is loaded.
        TInplaceFilterEditEh* e = FFilterEdit;
        const String condition = GetColumnFilterText(FFilterCol);
        const bool typing =
            e && e->Visible() && e->Focused() && e->FColumn && e->FColumn == DataColumn(FFilterCol) &&
            (condition == e->Text() || (e->FEntryColumn == e->FColumn && condition == e->FEntryText));
        UpdateFilterEdit(!typing);
    }
}

void TCustomDBGridEh::ReleaseLastDataSet() {
    if (!FSearchData) return;
    TDataSet* last = FSearchData->FLastDataSet;
    if (!last) return;
    // Still shown and open: the search filter on it stays.
    if (last == DataLink()->DataSet() && last->Active()) return;
    RestoreDataSetFilterEvent();
}
