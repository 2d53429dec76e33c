// The data grid's row panel: the placement of the columns inside the master cell, their hit
// tests, horizontal scrolling inside the panel, the painting of the panel's title, data and
// footer cells, the cell editor placed over a panel cell, the panel's keys and mouse, and the
// sizing of the panel's columns in the title row.
//
// In row-panel mode the grid has one data column (the master cell, grid column
// IndicatorOffset); the column that holds the current cell is FInRowPanelCol, an index into the
// grid's columns, which SelectedIndex answers.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhPress.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhInplace.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/rtl/TryFinally.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <QFontMetrics>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Settings

void TGridRowPanelEh::Assign(TPersistent* Source) {
    // Only the Active flag is copied from another row panel; any other kind of source goes to the
    // base Assign.
    if (auto* s = dynamic_cast<TGridRowPanelEh*>(Source)) {
        SetActive(s->Active());
        return;
    }
    TPersistent::Assign(Source);
}

void TGridRowPanelEh::SetActive(bool Value) {
    // A change of value lays the grid out once, inside this branch; setting the value it already
    // has still rebuilds the layout (see the last line).
    if (Value != FActive) {
        TCustomDBGridEh* g = FGrid;
        // The column that had the current cell keeps it inside the panel and back outside.
        const int selected = g->SelectedIndex();
        FActive = Value;
        if (Value) {
            // With no column selected (index -1) the panel starts on column 0.
            g->FInRowPanelCol = std::max(0, selected);
            // The grid's current column becomes the master cell, the only data column in panel
            // mode; a grid with no column past the indicator keeps its column.
            if (g->ColCount() > g->IndicatorOffset()) g->SetCol(g->IndicatorOffset());
        }
        g->LayoutChanged();
        // The index is restored only after LayoutChanged has laid the columns out again without
        // the panel, so it selects the same column as before; with none selected (-1) nothing is
        // restored.
        if (!Value && selected >= 0) g->SetSelectedIndex(selected);
        return;
    }
    // Same value: no state changes, but the layout is still rebuilt.
    FGrid->LayoutChanged();
}

void TCustomDBGridEh::TRowPanelDeleter::operator()(TGridRowPanelEh* P) const {
    delete P;
}

void TCustomDBGridEh::TRowPanelDeleter::operator()(TRowDetailPanelEh* P) const {
    delete P;
}

// Creates the two owned settings objects and the detail control; the control is parented to the
// grid, named, hidden, and given empty bounds.
void TCustomDBGridEh::CreateRowPanelParts() {
    FGridRowPanel.reset(new TGridRowPanelEh(this));
    FRowDetailPanel.reset(new TRowDetailPanelEh(this));
    FRowDetailControl = new TRowDetailPanelControlEh(this);
    FRowDetailControl->SetName(QStringLiteral("RowDetailData"));
    FRowDetailControl->SetVisible(false);
    FRowDetailControl->SetParent(this);
    FRowDetailControl->SetBounds(0, 0, 0, 0);
}

// False before CreateRowPanelParts has made the panel object, so this can be asked at any time.
bool TCustomDBGridEh::RowPanelMode() const {
    return FGridRowPanel && FGridRowPanel->Active();
}

// A null value while loading switches the panel on; a null value at any other time changes
// nothing; otherwise the panel copies Value's Active flag through Assign.
void TCustomDBGridEh::SetRowPanel(TGridRowPanelEh* Value) {
    if (!Value) {
        if (ComponentState().Contains(csLoading)) FGridRowPanel->SetActive(true);
        return;
    }
    FGridRowPanel->Assign(Value);
}

void TCustomDBGridEh::SetRowDetailPanel(TRowDetailPanelEh* Value) {
    FRowDetailPanel->Assign(Value);
}

// One panel line is the title font's height plus 4 pixels, plus 1 more when not flat; a font 16
// pixels high gives 20 flat and 21 otherwise.
int TCustomDBGridEh::InRowPanelLineHeight() {
    QFontMetrics fm(TitleFont()->ToQFont());
    return fm.height() + 4 + (Flat() ? 0 : 1);
}

// Outside design time the grid's own options hold. At design time column sizing is always on,
// column moving only with customized columns, and line sizing only with customized columns in
// row-panel mode; CalcRowPanelSizingState reads these.
TGridOptions TCustomDBGridEh::GetEffectiveOptions() {
    if (!ComponentState().Contains(csDesigning)) return BaseOptions();
    TGridOptions o{goColSizing};
    if (Columns()->State() == csCustomized) o.Include(goColMoving);
    if (Columns()->State() == csCustomized && RowPanelMode()) o.Include(goRowSizing);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Placement of the columns

void TDBGridColumnsEh::RelayoutCellsInRowPanel() {
    TCustomDBGridEh* g = FDBGrid;
    if (!g) return;
    // L is one panel line's height and W the grid-line width; every line of the panel takes L + W
    // pixels vertically.
    const int L = g->InRowPanelLineHeight();
    const int W = g->GridLineWidth();
    // The right edge reached so far on each line.
    std::vector<int> edges(1, 0);
    for (int i = 0; i < Count(); ++i) {
        TColumnEh* c = Columns(i);
        const int first = c->InRowLinePos();
        const int last = first + c->InRowLineHeight() - 1;
        // The edges vector grows to cover this column's last line; new lines start at 0.
        if (int(edges.size()) <= last) edges.resize(size_t(last) + 1, 0);
        // A column spanning several lines starts right of the widest of them, so it never overlaps
        // a column already placed on any of its lines.
        int m = 0;
        for (int line = first; line <= last; ++line)
            m = std::max(m, edges[size_t(line)]);
        TColumnEhInRowPanelPlacement& p = c->FRowPlacement;
        p.Left = m;
        p.Top = first * (W + L);
        // Hidden columns still get a placement, with no width.
        p.Width = c->Visible() ? c->Width() : 0;
        p.Height = c->InRowLineHeight() * (W + L) - 1;
        p.DataCellLeft = p.Left;
        p.DataCellWidth = p.Width;
        // A column starting at the panel's left edge also takes the extra first-column width: its
        // title spans it, while its data cell starts after it.
        if (p.Left == 0) {
            p.Width += g->FExtraFirstColumnWidth;
            p.DataCellLeft += g->FExtraFirstColumnWidth;
        }
        // A shown column pushes its lines' edge past itself and one grid line; a hidden one only
        // lifts them to m. With W = 1, a 100-wide column at Left 0 leaves edge 101, so the next
        // column on that line starts at 101.
        for (int line = first; line <= last; ++line)
            edges[size_t(line)] = c->Visible() ? W + m + p.Width : m;
    }
    // The master cell is at least one line high. Its size is the farthest right and bottom reached
    // by any shown column, without the trailing grid line.
    g->FGridMasterCellHeight = L;
    g->FGridMasterCellWidth = 0;
    for (int i = 0; i < Count(); ++i) {
        TColumnEh* c = Columns(i);
        if (!c->Visible()) continue;
        const TColumnEhInRowPanelPlacement& p = c->RowPlacement();
        g->FGridMasterCellWidth = std::max(g->FGridMasterCellWidth, p.Width + p.Left);
        g->FGridMasterCellHeight = std::max(g->FGridMasterCellHeight, p.Top + p.Height);
    }
}

// Reorders the columns by their placement: by Left, then by Top. The sort is stable, so columns in
// the same place keep their relative order after the hidden-first rule. In index order the columns
// then read leftmost stack first, each stack top down.
void TCustomDBGridEh::SortColumnsByRowPanelPlacement() {
    // The flag makes a call that arrives while the indices are being set return at once.
    if (!RowPanelMode() || FSortingRowPanelColumns) return;
    TDBGridColumnsEh* cols = Columns();
    std::vector<TColumnEh*> order;
    for (int i = 0; i < cols->Count(); ++i)
        order.push_back(cols->Columns(i));
    std::stable_sort(order.begin(), order.end(), [](TColumnEh* a, TColumnEh* b) {
        const TColumnEhInRowPanelPlacement& p = a->RowPlacement();
        const TColumnEhInRowPanelPlacement& q = b->RowPlacement();
        if (p.Left != q.Left) return p.Left < q.Left;
        if (p.Top != q.Top) return p.Top < q.Top;
        // Hidden columns before shown ones at the same place.
        return !a->Visible() && b->Visible();
    });
    // An order that already matches costs no SetIndex calls and no update round.
    bool same = true;
    for (int i = 0; i < cols->Count() && same; ++i)
        same = order[size_t(i)] == cols->Columns(i);
    if (same) return;
    FSortingRowPanelColumns = true;
    const auto done = qScopeGuard([this] { FSortingRowPanelColumns = false; });
    cols->BeginUpdate();
    TryFinally(
        [&] {
            // The indices are set from 0 upward: once column k has been put at k, later moves only
            // change positions after it, so every earlier slot stays settled.
            for (int i = 0; i < int(order.size()); ++i)
                order[size_t(i)]->SetIndex(i);
        },
        [&] { cols->EndUpdate(); });
}

void TCustomDBGridEh::ScaleRowPanelToClient() {
    // The indicator's width counts only when the grid has an indicator column and at least one
    // column.
    const int indicator = FIndicatorOffset > 0 && ColCount() > 0 ? ColWidths(0) : 0;
    // The target is the client width left after the indicator, less 1 pixel for the column line
    // when column lines are shown.
    const int to = GridClientWidth() - indicator - (FOptions.Contains(dgColLines) ? 1 : 0);
    const int from = FGridMasterCellWidth + GridLineWidth();
    // Scaling keeps the cells' edges, so a panel already as wide as the client stays as it is;
    // scaling it again would only start another layout round.
    if (from == to || to <= 0) return;
    Columns()->ScaleWidths(from, to);
}

void TCustomDBGridEh::RowPanelRebuildLayout() {
    // Only runs in row-panel mode.
    if (!RowPanelMode()) return;
    TDBGridColumnsEh* cols = Columns();
    // Placements depend on column order, because edges build up in index order. The first pass
    // gives the places to sort by, and the second lays the columns out again in their new order.
    cols->RelayoutCellsInRowPanel();
    SortColumnsByRowPanelPlacement();
    cols->RelayoutCellsInRowPanel();
    FColWidthsChanged = true;
}

namespace {

// Title-type rectangles span the whole placement, including any extra first-column width; data
// rectangles start at the data cell. Right and Bottom are exclusive.
TRect PlacementRect(const TColumnEhInRowPanelPlacement& p, bool TitleType) {
    return TitleType ? TRect(p.Left, p.Top, p.Left + p.Width, p.Top + p.Height)
                     : TRect(p.DataCellLeft, p.Top, p.DataCellLeft + p.DataCellWidth, p.Top + p.Height);
}

} // namespace

// InCellPos is relative to the master cell. In right-to-left mode it is mirrored across the master
// cell's width first.
TColumnEh* TCustomDBGridEh::GetColumnInRowPanelAtPos(TPoint InCellPos, bool IsTitleTypeCell) {
    if (UseRightToLeftAlignment()) InCellPos.X = FGridMasterCellWidth - InCellPos.X;
    TDBGridColumnsEh* cols = Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        TColumnEh* c = cols->Columns(i);
        if (!c->Visible()) continue;
        TRect r = PlacementRect(c->RowPlacement(), IsTitleTypeCell);
        // With lines shown, each hit rectangle takes in the line to its right and below, so a
        // point on a line belongs to the cell left of it or above it.
        if (FOptions.Contains(dgColLines)) r.Right += GridLineWidth();
        if (FOptions.Contains(dgRowLines)) r.Bottom += GridLineWidth();
        // The first shown column in index order that holds the point wins. A point in the blank
        // area after a shorter line hits no column, and the result is null.
        if (r.Contains(InCellPos)) return c;
    }
    return nullptr;
}

// Works like GetColumnInRowPanelAtPos, but always uses title-type rectangles, does not mirror
// right-to-left points, takes in lines only on request, and hands back the matched rectangle.
TColumnEh* TCustomDBGridEh::GetCellRectInRowPanelAtPos(TPoint InCellPos, TRect& ACellRect,
                                                       bool IncludeLines) {
    TDBGridColumnsEh* cols = Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        TColumnEh* c = cols->Columns(i);
        if (!c->Visible()) continue;
        TRect r = PlacementRect(c->RowPlacement(), true);
        if (IncludeLines) {
            if (FOptions.Contains(dgColLines)) r.Right += GridLineWidth();
            if (FOptions.Contains(dgRowLines)) r.Bottom += GridLineWidth();
        }
        if (r.Contains(InCellPos)) {
            ACellRect = r;
            return c;
        }
    }
    return nullptr;
}

// Turns a column's placement into client coordinates on row ARow: the master cell's left, minus
// the panel's horizontal scroll, plus the placement. Example: cell.Left 20, LeftColOffset 50,
// placement 100 to 180 gives 70 to 150.
TRect TCustomDBGridEh::RowPanelColumnRect(int ARow, TColumnEh* Column, bool TitleType) {
    const TRect cell = CellRect(FIndicatorOffset, ARow);
    TRect r = PlacementRect(Column->RowPlacement(), TitleType);
    if (UseRightToLeftAlignment()) {
        const int l = r.Left;
        // Right to left, the placement is mirrored against the master cell's right edge, and the
        // scroll offset moves it the other way.
        r.Left = cell.Right - r.Right;
        r.Right = cell.Right - l;
        r.Offset(LeftColOffset(), cell.Top);
    } else {
        r.Offset(cell.Left - LeftColOffset(), cell.Top);
    }
    return r;
}

TColumnEh* TCustomDBGridEh::RowPanelColumnAtPoint(int X, int Y, int ARow) {
    const TRect cell = CellRect(FIndicatorOffset, ARow);
    // Client point to in-cell point, with the panel's horizontal scroll added back.
    TPoint p{X - cell.Left + LeftColOffset(), Y - cell.Top};
    // The hit test mirrors right-to-left points itself: hand it the left-to-right position.
    if (UseRightToLeftAlignment()) p.X = FGridMasterCellWidth - (cell.Right - X + LeftColOffset());
    // Rows above the data or past the last data row (titles, filter row, footers) are hit-tested
    // with title-type rectangles, which include the extra first-column width.
    const bool titleType = ARow < TopDataOffset() || ARow >= TopDataOffset() + DataRowCount();
    return GetColumnInRowPanelAtPos(p, titleType);
}

// ---------------------------------------------------------------------------------------------
// Horizontal scrolling inside the panel and the current cell

void TCustomDBGridEh::ScrollRowPanelCellIntoView(int Index) {
    // Needs a window handle and row-panel mode. An index with no column does nothing.
    if (!HandleAllocated() || !RowPanelMode()) return;
    TColumnEh* c = DataColumn(Index);
    if (!c) return;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    // page is the visible width of the scrolling part; pos is how far the panel is scrolled now.
    const int page = std::max(0, di.Horz.GridBoundary - di.Horz.FixedBoundary);
    const int pos = LeftColOffset();
    const TColumnEhInRowPanelPlacement& p = c->RowPlacement();
    const int line = FOptions.Contains(dgColLines) ? GridLineWidth() : 0;
    int to = pos;
    if (p.DataCellLeft + p.DataCellWidth + line > pos + page)
        to = p.DataCellWidth + line > page ? p.DataCellLeft : p.DataCellLeft + p.DataCellWidth + line - page;
    // A cell starting left of the target is aligned by its left edge; this also covers cells
    // scrolled off to the left.
    if (p.DataCellLeft < to) to = p.DataCellLeft;
    // Scrolls only when the target differs from the current offset, and scrolls by the difference.
    if (to != pos) SmoothScrollBy(to - pos, 0);
}

void TCustomDBGridEh::SetInRowPanelCol(int Index) {
    // Choosing the column that is already current does nothing, so it causes no scroll and no
    // editor reload.
    if (Index == FInRowPanelCol) return;
    // The cell is scrolled into view before the column changes, so UpdateEdit places the editor
    // over the cell where it is now visible.
    ScrollRowPanelCellIntoView(Index);
    FInRowPanelCol = Index;
    UpdateEdit();
    InvalidateRow(Row());
}

void TCustomDBGridEh::MoveToCell(int ACol, int ARow, bool MoveAnchor) {
    if (!RowPanelMode()) {
        TCustomDBAxisGridEh::MoveToCell(ACol, ARow, MoveAnchor);
        return;
    }
    // The master cell is usually wider than the page: only the panel's own scrolling brings the
    // selected column into view.
    MoveCurrent(ACol, ARow, true, false, MoveAnchor);
    ScrollRowPanelCellIntoView(FInRowPanelCol);
    UpdateEdit();
    Click();
}

bool TCustomDBGridEh::IsSmoothHorzScroll() {
    // The horizontal bar's setting decides (pixels by default); the panel always scrolls by
    // pixels. Until the bar object stands the base grid's choice holds.
    if (!FHorzScrollBar) return TCustomDBAxisGridEh::IsSmoothHorzScroll();
    return FHorzScrollBar->SmoothStep() || RowPanelMode();
}

void TCustomDBGridEh::ScrollDataInfo(int DX, int DY, const TGridDrawInfoEh& DrawInfo) {
    // Scrolling sideways while the empty-data notice shows repaints the whole grid instead of
    // going through the base grid's scroll.
    if (DX != 0 && FEmptyDataInfo && FEmptyDataInfo->Showing()) {
        InvalidateGrid();
        return;
    }
    TCustomDBAxisGridEh::ScrollDataInfo(DX, DY, DrawInfo);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TCustomDBGridEh::DrawRowPanelTitleCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                            const TRect& ARect, int AreaCol, int AreaRow) {
    (void)ACol;
    (void)CellType;
    (void)AreaCol;
    // Vertical cell type 1 is the filter row and is drawn as kind 1; every other title-area row is
    // drawn as titles (kind 0).
    DrawRowPanelCells(ARow, CellType.Y == 1 ? 1 : 0, AState, ARect, AreaRow);
}

void TCustomDBGridEh::DrawRowPanelDataCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                           const TRect& ARect, int AreaCol, int AreaRow) {
    (void)AreaCol;
    TRect r = ARect;
    if (GroupingShowsRows()) {
        // A group row is drawn whole; a record row gets its levels' indent first.
        TRect area = ARect;
        // DrawGroupingDataCell returns true when it has drawn a group row whole. Otherwise it
        // leaves area.Left past the levels' indent.
        if (DrawGroupingDataCell(ACol, ARow, CellType, AState, area, 0, AreaRow)) return;
        // With an extra first-column width, the record's cells start at the indent's end, but
        // never left of the cell's own edge.
        if (FExtraFirstColumnWidth > 0) r.Left = std::max(r.Left, area.Left);
    }
    DrawRowPanelCells(ARow, 2, AState, r, AreaRow);
}

void TCustomDBGridEh::DrawRowPanelFooterCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                             const TRect& ARect, int AreaCol, int AreaRow) {
    (void)ACol;
    (void)CellType;
    (void)AreaCol;
    DrawRowPanelCells(ARow, 4, AState, ARect, AreaRow);
}

// Kind: 0 titles, 1 filter row, 2 data, 4 footers (the vertical cell kinds of GetCellType).
void TCustomDBGridEh::DrawRowPanelCells(int ARow, int Kind, TGridDrawState AState, const TRect& ARect,
                                        int AreaRow) {
    TCanvas* c = Canvas();
    // Data and footer rows fill with the grid's color; titles and the filter row fill with the
    // title color.
    const bool data = Kind == 2;
    const bool titleType = Kind == 0 || Kind == 1;
    c->Brush()->SetColor(titleType ? ColumnDefValues()->Title()->Color() : Color());
    c->FillRect(ARect);
    // The cell's rectangle before the group indent moved its left edge.
    TRect master = ARect;
    // The data placements already include the extra first-column width (see
    // RelayoutCellsInRowPanel). Moving the left edge back keeps the extra width from counting
    // twice after DrawRowPanelDataCell moved it.
    if (data && GroupingShowsRows() && FExtraFirstColumnWidth > 0) master.Left -= FExtraFirstColumnWidth;
    const int lw = GridLineWidth();
    // The panel's cells are always parted by lines, whatever the grid's line options: they are
    // the only sign of where one cell of the record ends and the next begins.
    TColor horzColor, vertColor;
    if (titleType) {
        horzColor = FTitleParams->GetHorzLineColor();
        vertColor = FTitleParams->GetVertLineColor();
    } else if (Kind == 4) {
        horzColor = FFooterParams->GetHorzLineColor();
        vertColor = FFooterParams->GetVertLineColor();
    } else {
        horzColor = GridLineColors()->DataHorzColor();
        vertColor = GridLineColors()->DataVertColor();
    }
    // Only the grid's current row, and only a data row, shows the current cell.
    const bool current = Row() == ARow && data;
    // A group footer row shows its footer items in the columns' places.
    TGroupDataTreeNodeEh* flatNode = data && GroupingShowsRows() ? FlatNode(AreaRow) : nullptr;
    const bool footerRow = flatNode && flatNode->NodeType() == dntDataGroupFooterEh;
    const TGridCoord hot = HotTrackCell();
    // Hot tracking shows only in the hot row, on the panel column the mouse is over.
    const int hotCol = hot.Y == ARow ? FHotTrackRowPanelCol : -1;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnEh* col = Columns()->Columns(i);
        if (!col->Visible()) continue;
        // Data rows use data rectangles, which start after the extra width; the other kinds use
        // the whole placement.
        const TRect p = PlacementRect(col->RowPlacement(), !data);
        // Right to left, the placement is mirrored against the master cell's right edge.
        TRect r = UseRightToLeftAlignment() ? TRect(master.Right - p.Right, master.Top + p.Top,
                                                    master.Right - p.Left, master.Top + p.Bottom)
                                            : TRect(master.Left + p.Left, master.Top + p.Top,
                                                    master.Left + p.Right, master.Top + p.Bottom);
        // A shown column with no width or height draws neither lines nor content.
        if (r.IsEmpty()) continue;
        // The lines between the panel's cells.
        if (lw > 0) {
            // A horizontal line is drawn only below cells that stop short of the master cell's
            // bottom. It runs lw past the right edge so it also fills the crossing with the
            // vertical line.
            if (r.Bottom < master.Bottom) {
                c->Brush()->SetColor(horzColor);
                c->FillRect(TRect(r.Left, r.Bottom, r.Right + lw, r.Bottom + lw));
            }
            // A vertical line is drawn only for cells that stop short of the master cell's far
            // edge. It goes right of the cell, or left of it when right to left.
            if (r.Right < master.Right) {
                c->Brush()->SetColor(vertColor);
                const int x = UseRightToLeftAlignment() ? r.Left - lw : r.Right;
                c->FillRect(TRect(x, r.Top, x + lw, r.Bottom));
            }
        }
        TGridDrawState state;
        if (AState.Contains(gdFixed)) state.Include(gdFixed);
        // Whole-row selection focuses every cell of the record; the selected mark stays on the
        // current column, so the user still sees which cell the keys and the editor act on.
        if (current && (i == FInRowPanelCol || FOptions.Contains(dgRowSelect)) &&
            (Focused() || FOptions.Contains(dgAlwaysShowSelection)))
            state.Include(gdFocused);
        // gdSelected marks only the current panel column, even under whole-row selection.
        if (current && i == FInRowPanelCol) state.Include(gdSelected);
        if (hotCol == i) state.Include(gdHotTrack);
        const TPoint cellType{1, Kind};
        // Each cell is drawn into its own rectangle, and the column index i is passed where a grid
        // would pass the column.
        const TRect clip = r;
        if (data && footerRow) {
            // A group footer row's values are read from that row; the guard leaves the row even if
            // drawing throws.
            GroupingReadRowEnter(AreaRow);
            const auto leave = qScopeGuard([this] { GroupingReadRowLeave(); });
            DrawGroupFooterCell(FIndicatorOffset, ARow, cellType, state, clip, i, AreaRow);
        } else if (Kind == 4)
            DrawGridFooterCell(FIndicatorOffset, ARow, cellType, state, clip, i, AreaRow);
        else if (data)
            DrawGridDataCell(FIndicatorOffset, ARow, cellType, state, clip, i, AreaRow);
        else
            DrawTitleCell(FIndicatorOffset, ARow, cellType, state, clip, i, AreaRow);
    }
}

// ---------------------------------------------------------------------------------------------
// The cell editor over a panel cell

void TCustomDBGridEh::ShowEditor() {
    // An open filter editor is closed first. In row-panel mode the selected column is scrolled
    // into view before the base grid places the editor.
    if (FFilterEditMode) SetFilterEditMode(false);
    if (RowPanelMode()) ScrollRowPanelCellIntoView(SelectedIndex());
    TCustomDBAxisGridEh::ShowEditor();
}

void TCustomDBGridEh::HideEditor() {
    // While FListFollowsItsRecord is set, the editor is not hidden at all.
    if (FListFollowsItsRecord) return;
    TCustomDBAxisGridEh::HideEditor();
    if (RowPanelMode()) {
        // The master cell is repainted, and the panel column and row are forgotten, so the next
        // show loads the editor again.
        InvalidateCell(Col(), Row());
        FInplaceColInRowPanel = -1;
        FInplaceRow = -1;
    }
}

void TCustomDBGridEh::UpdateText() {
    // In row-panel mode the text goes to the row the editor was loaded for (FInplaceRow), which
    // need not be the current row; Col() is the master cell.
    if (RowPanelMode() && FInRowPanelCol != -1 && FInplaceRow != -1 && InplaceEditor()) {
        SetEditText(Col(), FInplaceRow, InplaceEditor()->Text());
        return;
    }
    TCustomDBAxisGridEh::UpdateText();
}

void TDBGridInplaceEdit::Invalidate() {
    // Each repaint of the editor decides on the required-value mark again.
    if (Visible()) DrawRequiredHighlight();
    TCustomDBGridEh* g = DBGrid();
    // In row-panel mode the axis grid editor's own Invalidate is skipped: only the mask edit's is
    // used, and only once the editor has a window handle.
    if (g && g->RowPanelMode()) {
        if (HandleAllocated()) TCustomMaskEdit::Invalidate();
        return;
    }
    TDBAxisGridInplaceEdit::Invalidate();
}

void TCustomDBGridEh::ReloadRowPanelEditor() {
    // The base editor reloads whenever it stands on another cell than it was loaded for.
    FInplaceCol = -1;
    FInplaceRow = -1;
    // Records the panel column that the next load is for.
    FInplaceColInRowPanel = FInRowPanelCol;
}

void TCustomDBGridEh::PlaceRowPanelEditor() {
    // Where editing is not allowed here, the editor is hidden and nothing is placed.
    if (!CanEditShow()) {
        HideEdit();
        return;
    }
    // Another panel column or record: the old text goes back before the editor reloads.
    if (InplaceEditor() && (FInRowPanelCol != FInplaceColInRowPanel || Row() != FInplaceRow)) {
        HideEdit();
        ReloadRowPanelEditor();
    }
    // Once the base grid has placed or reloaded the editor, the column it now stands on is
    // recorded, so a later change of column can be noticed.
    TCustomDBAxisGridEh::UpdateEdit();
    FInplaceColInRowPanel = FInRowPanelCol;
}

TRect TCustomDBGridEh::RowPanelEditRect() {
    // With no selected column the editor gets an empty rectangle.
    TColumnEh* c = SelectedColumn();
    if (!c) return TRect();
    TRect r = RowPanelColumnRect(Row(), c, false);
    // With the detail panel on, the first shown column gives up 18 pixels on its leading side, but
    // only if it is more than 18 wide. Example: 20 to 120 becomes 38 to 120; a cell 18 wide keeps
    // its full width.
    if (FRowDetailPanel->Active() && c == VisibleColumn(0) && r.Left + 18 < r.Right) {
        if (UseRightToLeftAlignment())
            r.Right -= 18;
        else
            r.Left += 18;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TCustomDBGridEh::RowPanelKeyDown(Word& Key, TShiftState Shift) {
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool shift = Shift.Contains(ssShift);
    TRowDetailPanelEh* detail = FRowDetailPanel.get();
    // Ctrl+Down opens the current record's detail panel. Every other Ctrl key is left unhandled.
    if (ctrl) {
        if (Key == VK_DOWN && detail->Active()) {
            // Without Shift the row selection is cleared before the move.
            if (!shift) ClearSelectionOnMove();
            // A record without a panel takes the key and does nothing.
            if (CheckRowHaveDetailPanel()) {
                detail->SetVisible(true);
                // Focus moves into the panel only if it really became visible.
                if (detail->Visible()) FocusRowDetailControl();
            }
            Key = 0;
            return true;
        }
        return false;
    }
    // The asterisk, plus and minus keys are left for the tree when a memory table is shown as a
    // tree list.
    if ((Key == VK_MULTIPLY || Key == VK_ADD || Key == VK_SUBTRACT) &&
        !(FIntMemTable && FIntMemTable->GetViewAsTreeList())) {
        if (!detail->Active() || !CheckRowHaveDetailPanel()) return false;
        // The asterisk toggles the panel, plus shows it, and minus hides it.
        const bool want = Key == VK_MULTIPLY ? !detail->Visible() : Key == VK_ADD;
        detail->SetVisible(want);
        Key = 0;
        return true;
    }
    // Down on a record whose detail panel is open goes into that panel instead of the next record.
    if (Key == VK_DOWN && detail->Visible()) {
        FocusRowDetailControl();
        Key = 0;
        return true;
    }
    // The arrow keys move between panel cells only with cell-to-cell navigation; otherwise they
    // are left to the caller.
    if (!RowPanelMode() || FGridRowPanel->NavKeysNavigationType() != rpntCellToCellEh) return false;
    const bool multi = FOptions.Contains(dgMultiSelect);
    TDBGridColumnsEh* cols = Columns();
    TColumnEh* cur = SelectedColumn();
    if (!cur) return false;
    auto select = [&](TColumnEh* c) {
        const int i = DataColOf(c);
        if (i >= 0) SelectDataColumn(i, 0, false);
    };
    switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
        // Left and Right under row selection, or Shift with multi-select, are left to the caller.
        if (FOptions.Contains(dgRowSelect) || (shift && multi)) return false;
        ClearSelectionOnMove();
        // Moves to the next shown column across the panel, to the right or to the left.
        select(cols->GetNextHorzColumn(cur, Key == VK_RIGHT, false, false));
        Key = 0;
        return true;
    case VK_UP:
    case VK_DOWN: {
        const bool down = Key == VK_DOWN;
        // Up and Down keep one base column across a run of presses: the first press records the
        // current column, later presses reuse it.
        TColumnEh* base = cols->UpDownBaseColumn() ? cols->UpDownBaseColumn() : cur;
        cols->SetUpDownBaseColumn(base);
        TColumnEh* next = cols->GetNextVertColumn(cur, down);
        // Moves within the column's stack on the same record. The same branch runs when at the end
        // (or start) of the data, where nothing can be stepped past.
        if (next != cur || (down ? DataLink()->Eof() : DataLink()->BOF())) {
            select(next);
        } else {
            // Past the panel's edge: the other end of this column's stack on the next record.
            select(down ? cols->GetTopColumn(next) : cols->GetBottomColumn(next));
            if (down) {
                // Keeps the grid from scrolling the current cell into view while it steps to the
                // next record; the old setting comes back on leaving the scope.
                const bool was = FLockAutoShowCurCell;
                FLockAutoShowCurCell = true;
                const auto restore = qScopeGuard([&] { FLockAutoShowCurCell = was; });
                StepDownOrAppend(true, shift);
                // If the step ends at the end of the data, the column goes back to the one the
                // first lookup gave, which is the starting column at the stack's bottom.
                if (DataLink()->Eof()) select(cols->GetNextVertColumn(cur, true));
            } else {
                StepUp(true, shift);
                if (DataLink()->BOF()) select(cols->GetNextVertColumn(cur, false));
            }
        }
        // The base is set again after the selection made here, so the next press still uses it.
        cols->SetUpDownBaseColumn(base);
        Key = 0;
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TCustomDBGridEh::RowPanelDataCellMouseDown(const TGridCoord& Cell, TShiftState Shift, int X, int Y) {
    // Pending edits are posted before the cursor moves to another record.
    DataLink()->UpdateData();
    TColumnEh* c = RowPanelColumnAtPoint(X, Y, Cell.Y);
    const int i = c ? DataColOf(c) : -1;
    const int cur = Row() - TopDataOffset();
    const int clicked = Cell.Y - TopDataOffset();
    // Pressed again where the cursor already stands: that opens the editor.
    const bool sameCell = clicked == cur && i == FInRowPanelCol;
    if (c) {
        // The editor is hidden only when the press hit a column.
        HideEditor();
        FPressedDataCol = i;
    }
    // The cursor moves only to a fully shown data row, by the distance from the current one.
    // Example: current 2, clicked 5 gives MoveBy(3).
    if (clicked >= 0 && clicked < FullDataRowCount() && clicked != cur) {
        const bool was = FLockAutoShowCurCell;
        FLockAutoShowCurCell = true;
        const auto restore = qScopeGuard([&] { FLockAutoShowCurCell = was; });
        MoveBy(clicked - cur);
    }
    if (!c || i < 0) return;
    SelectDataColumn(i, 0, false);
    // With both multi-select and row select on, Ctrl toggles the pressed record's mark; a plain
    // press leaves that record as the only one marked.
    if (FOptions.Contains(dgMultiSelect) && FOptions.Contains(dgRowSelect) && DataLink()->Active()) {
        TBookmarkListEh* rows = SelectedRows();
        if (Shift.Contains(ssCtrl)) {
            rows->SetCurrentRowSelected(!rows->CurrentRowSelected());
        } else {
            rows->Clear();
            rows->SetCurrentRowSelected(true);
        }
    }
    if (sameCell || FOptions.Contains(dgAlwaysShowEditor))
        ShowEditor();
    else
        InvalidateEditor();
    const TRect r = RowPanelColumnRect(Row(), c, false);
    const int bw = c->EditButtonsWidth();
    // The edit buttons sit on the trailing side of the cell, which is the left side when right to
    // left. The press must also fall inside the cell.
    const bool inButtons = bw > 0 && (UseRightToLeftAlignment() ? X < r.Left + bw : X >= r.Right - bw) &&
                           X >= r.Left && X < r.Right;
    // A press on the buttons opens a hidden editor first, so the press can reach the button.
    if (inButtons && !(InplaceEditor() && InplaceEditor()->Visible())) ShowEditor();
    if (inButtons && InplaceEditor() && InplaceEditor()->Visible()) {
        // The press belongs to the editor's button under the mouse.
        CancelTracking();
        ForwardPressToControlAt(InplaceEditor(), ClientToScreen(TPoint(X, Y)));
    }
    const TAxisBarEhType kind = c->GetColumnType();
    // For check-box and image columns the press is recorded as (data column, grid row).
    // RowPanelMouseUp compares this when it cycles the value.
    if (kind == ctCheckboxes || kind == ctKeyImageList) FPressedCell = TGridCoord{i, Row()};
}

bool TCustomDBGridEh::RowPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TGridCoord cell = MouseCoord(X, Y);
    int areaCol = 0, areaRow = 0;
    // areaRow is the data row inside the data area; it is compared against the number of full data
    // rows.
    const TCellAreaTypeEh type = GetCellType(cell.X, cell.Y, areaCol, areaRow);
    // The detail button toggles the panel of the clicked record.
    if (type == catDataEh && FRowDetailPanel->Active() && DataLink()->Active() &&
        areaRow < FullDataRowCount() && RowDetailButtonHitTest(Button, Shift, X, Y)) {
        const int cur = Row() - TopDataOffset();
        // MoveBy can stop short. The panel is toggled only if the cursor reached the clicked
        // record.
        if (areaRow != cur) MoveBy(areaRow - cur);
        if (Row() - TopDataOffset() == areaRow) FRowDetailPanel->SetVisible(!FRowDetailPanel->Visible());
        return true;
    }
    // Everything past the detail button needs row-panel mode and the left button.
    if (!RowPanelMode() || Button != mbLeft) return false;
    FStartShiftState = Shift;
    // The press position is the origin for drag distances in RowPanelMouseMove and for size
    // changes in RowPanelTitleSizingEnd.
    FRowPanelDownPos = TPoint{X, Y};
    if (type == catTitleEh && IsRowPanelTitleCell(X, Y)) {
        int ofs = 0, pos = 0, index = -1;
        TGridState state = gsNormal;
        if (CalcRowPanelSizingState(X, Y, ofs, pos, index, state)) {
            // A double click on a column's right border fits that column's width instead of
            // starting a drag.
            if (Shift.Contains(ssDouble) && state == gsColSizing) {
                FitRowPanelColumnWidth(index);
                return true;
            }
            DataLink()->UpdateData();
            FRowPanelSizing = true;
            FRowPanelLineSizing = state == gsRowSizing;
            FRowPanelSizingIndex = index;
            // The column's serial is kept so the drop finds the same column even if the columns
            // are reordered meanwhile.
            FSizingColumnSerial = DataColumn(index) ? DataColumn(index)->Serial() : 0;
            FGridState = state;
            FSizingOfs = ofs;
            FSizingPos = pos;
            FSizingIndex = index;
            SetMouseCapture(true);
            TGridDrawInfoEh di;
            CalcDrawInfo(di);
            // The sizing line is drawn once here. Each mouse move draws it again at the old place,
            // then at the new one.
            DrawSizingLine(di);
            return true;
        }
        // The in-title filter button, then the title as that column's button.
        if (FilterMouseDown(cell, areaCol, X, Y)) return true;
        TColumnEh* c = RowPanelColumnAtPoint(X, Y, cell.Y);
        if (!c) return true;
        FPressedDataCol = DataColOf(c);
        // The press is remembered for the drag test in RowPanelMouseMove and the title click on
        // release.
        FPressedCell = cell;
        // Only a title that acts as a button is tracked.
        bool button = c->Title()->TitleButton();
        CheckButton(FPressedDataCol, button);
        if (!button || ComponentState().Contains(csDesigning) || !MouseCapture()) return true;
        FTracking = true;
        FPressed = true;
        FPressedCol = cell.X;
        FPressedDataCol = DataColOf(c);
        // Only the title row is repainted, to show the button pressed.
        InvalidateCell(cell.X, 0);
        return true;
    }
    if (type == catDataEh && DataLink()->Active()) {
        RowPanelDataCellMouseDown(cell, Shift, X, Y);
        // A double click runs DblClick after the usual press handling.
        if (Shift.Contains(ssDouble)) DblClick();
        return true;
    }
    return false;
}

bool TCustomDBGridEh::RowPanelMouseMove(TShiftState Shift, int X, int Y) {
    if (!RowPanelMode()) return false;
    if (FRowPanelMoving) {
        TrackRowPanelColMoving(Shift, X, Y);
        return true;
    }
    if (FRowPanelSizing) {
        // The line is taken away at its old place and drawn at the new one.
        TGridDrawInfoEh di;
        CalcDrawInfo(di);
        DrawSizingLine(di);
        // The offset keeps the line the same distance from the mouse as the border was when
        // pressed.
        FSizingPos = (FRowPanelLineSizing ? Y : X) + FSizingOfs;
        DrawSizingLine(di);
        return true;
    }
    // A title pressed and dragged more than 3 pixels starts moving its column, a button or not.
    if (FPressedDataCol >= 0 && FPressedCell.Y == 0 && TopDataOffset() > 0 && GridState() == gsNormal &&
        FDBGridEhState == dgsNormal && MouseCapture() && FOptions.Contains(dgTitles) &&
        FOptionsEh.Contains(dghColumnMove) &&
        (std::abs(X - FRowPanelDownPos.X) > 3 || std::abs(Y - FRowPanelDownPos.Y) > 3)) {
        BeginRowPanelColMoving(Shift, X, FPressedDataCol, Y);
        return true;
    }
    return false;
}

bool TCustomDBGridEh::RowPanelMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!RowPanelMode()) return false;
    if (FRowPanelMoving) {
        // Ends a column drag in the panel and applies it, then lets the base control finish the
        // release.
        EndColMoving(Shift, X, true, Y);
        TCustomControl::MouseUp(Button, Shift, X, Y);
        return true;
    }
    if (FRowPanelSizing) {
        RowPanelTitleSizingEnd(Shift, X, Y);
        return true;
    }
    if (FTracking && FPressedDataCol >= 0) {
        const int pressed = FPressedDataCol;
        CancelTracking();
        const TGridCoord cell = MouseCoord(X, Y);
        // A title button clicks only when released with the left button, in the title row, over
        // the same column.
        if (Button == mbLeft && cell.Y == 0 && RowPanelColumnAtPoint(X, Y, 0) == DataColumn(pressed))
            if (TColumnEh* col = DataColumn(pressed)) {
                // Each handler may free the columns: the next step goes to the pressed column
                // only while it is there.
                const uint64_t serial = col->Serial();
                TitleBtnClick(pressed, col);
                col = ColumnWithSerial(this, serial);
                if (col) TitleClick(col);
                col = ColumnWithSerial(this, serial);
                if (!col) {
                    TCustomControl::MouseUp(Button, Shift, X, Y);
                    return true;
                }
                // With Ctrl the column joins the sort marks. Without it SortMarkingChanged applies
                // the marks at once.
                FSortMarking = Shift.Contains(ssCtrl);
                if (FOptionsEh.Contains(dghAutoSortMarking))
                    col->Title()->SetNextSortMarkerValue(FSortMarking);
                if (!FSortMarking) SortMarkingChanged();
            }
        TCustomControl::MouseUp(Button, Shift, X, Y);
        return true;
    }
    if (Button == mbLeft) {
        const TGridCoord cell = MouseCoord(X, Y);
        int areaCol = 0, areaRow = 0;
        const TGridCoord pressed = FPressedCell;
        const int pressedCol = FPressedDataCol;
        // The pressed state is cleared before any handler runs, so a handler never sees a stale
        // press.
        FPressedCell = TGridCoord{-1, -1};
        FPressedDataCol = -1;
        const TCellAreaTypeEh type = GetCellType(cell.X, cell.Y, areaCol, areaRow);
        // A title that is not a button still counts as clicked when released over the column it
        // was pressed on.
        if (type == catTitleEh && pressed.Y == 0 && pressedCol >= 0 &&
            RowPanelColumnAtPoint(X, Y, cell.Y) == DataColumn(pressedCol))
            TitleClick(DataColumn(pressedCol));
        if (type == catDataEh && areaRow < DataRowCount())
            if (TColumnEh* col = RowPanelColumnAtPoint(X, Y, cell.Y)) {
                const uint64_t serial = col->Serial();
                // CellClick gets the column under the mouse at release, whatever was pressed.
                CellClick(col);
                // The click's handler may free the columns: a value is cycled only in the
                // column clicked.
                col = ColumnWithSerial(this, serial);
                if (!col) {
                    TCustomControl::MouseUp(Button, Shift, X, Y);
                    return true;
                }
                // A check box or image cell released where it was pressed takes its next value.
                const TAxisBarEhType kind = col->GetColumnType();
                if ((kind == ctCheckboxes || kind == ctKeyImageList) &&
                    pressed == TGridCoord{DataColOf(col), cell.Y} && !col->DblClickNextVal() &&
                    !Shift.Contains(ssDouble) && col->CanModify(true))
                    col->CycleValue(Shift.Contains(ssShift) ? -1 : 1);
            }
        TCustomControl::MouseUp(Button, Shift, X, Y);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Sizing the panel's columns in the title row

bool TCustomDBGridEh::CalcRowPanelSizingState(int X, int Y, int& Ofs, int& Pos, int& Index,
                                              TGridState& State) {
    State = gsNormal;
    // Sizing needs titles and at least one row. The grip is looked for only in title row 0,
    // including the line below it, and right of the master cell's left edge.
    if (!FOptions.Contains(dgTitles) || RowCount() == 0) return false;
    const TGridOptions o = GetEffectiveOptions();
    const bool colSizing = o.Contains(goColSizing);
    const bool rowSizing = o.Contains(goRowSizing);
    const TRect cell = CellRect(FIndicatorOffset, 0);
    if (Y < cell.Top || Y >= cell.Bottom + GridLineWidth() || X < cell.Left) return false;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnEh* c = Columns()->Columns(i);
        if (!c->Visible()) continue;
        const TRect r = RowPanelColumnRect(0, c, true);
        // A column's right border within 3 pixels starts column sizing. It is tested before that
        // column's bottom border, and columns are tested in index order, so the first match wins.
        if (colSizing && Y >= r.Top && Y < r.Bottom && std::abs(r.Right - X) <= 3) {
            Pos = r.Right;
            // Ofs is the border's distance from the mouse. Example: border at 150, mouse at 147,
            // gives Pos 150 and Ofs 3.
            Ofs = r.Right - X;
            Index = i;
            State = gsColSizing;
            return true;
        }
        // The bottom border within 3 pixels, inside the column's width, starts line sizing.
        if (rowSizing && X >= r.Left && X < r.Right && std::abs(r.Bottom - Y) <= 3) {
            Pos = r.Bottom;
            Ofs = r.Bottom - Y;
            Index = i;
            State = gsRowSizing;
            return true;
        }
    }
    return false;
}

void TCustomDBGridEh::RowPanelTitleSizingEnd(TShiftState Shift, int X, int Y) {
    // The drag line goes first, and the sizing state is cleared before the column is looked up, so
    // an early return leaves no drag behind.
    HideRowPanelDragFeedback();
    FRowPanelSizing = false;
    FGridState = gsNormal;
    if (MouseCapture()) SetMouseCapture(false);
    // The border dragged is the pressed column's wherever the program put that column meanwhile:
    // it takes the change dragged while it is still shown; no other column does.
    TColumnEh* sized = ColumnWithSerial(this, FSizingColumnSerial);
    FRowPanelSizingIndex = -1;
    FSizingColumnSerial = 0;
    // A column that was freed or hidden during the drag takes no change.
    if (!sized || !sized->Visible()) return;
    TDBGridColumnsEh* cols = Columns();
    // Shift at the release keeps the other columns where they are.
    const bool alone = Shift.Contains(ssShift);
    if (FRowPanelLineSizing) {
        const int h = InRowPanelLineHeight();
        // The new height in lines is the old height in pixels plus the vertical drag, divided by
        // the line height. Example: h 20, one line, 35 dragged gives 2.75, rounded to 3; 30
        // dragged gives 2.5, rounded to 2.
        const double lines = double(h * sized->InRowLineHeight() + Y - FRowPanelDownPos.Y) / h;
        const int n = int(std::nearbyint(lines)); // halves to the even number
        // A drag that leaves no line changes nothing.
        if (n <= 0) return;
        cols->BeginUpdate();
        TryFinally(
            [&] {
                const int old = sized->InRowLineHeight();
                const int bottom = sized->InRowLinePos() + old;
                // Other columns whose stacks end on the same line as this one grow or shrink by
                // the same number of lines, but only while they keep at least one line.
                if (!alone)
                    for (int i = 0; i < cols->Count(); ++i) {
                        TColumnEh* c = cols->Columns(i);
                        if (c == sized || c->InRowLinePos() + c->InRowLineHeight() != bottom) continue;
                        const int v = c->InRowLineHeight() + n - old;
                        if (v > 0) c->SetInRowLineHeight(v);
                    }
                sized->SetInRowLineHeight(n);
                // With a memory table the data row heights are worked out again for the new line
                // count.
                if (FIntMemTable) UpdateAllDataRowHeights();
            },
            [cols] { cols->EndUpdate(); });
        return;
    }
    const int lw = FOptions.Contains(dgColLines) ? GridLineWidth() : 0;
    // Right to left, a drag to the left widens the column.
    const int dx = UseRightToLeftAlignment() ? FRowPanelDownPos.X - X : X - FRowPanelDownPos.X;
    int width = sized->Width() + dx;
    const TColumnEhInRowPanelPlacement& sp = sized->RowPlacement();
    if (!Shift.Contains(ssCtrl)) {
        // The new edge snaps onto another column's edge less than 4 pixels away. The placement
        // of a column starting the panel also holds the extra first-column width.
        const int edge = sp.Left + sp.Width + dx + lw;
        // Only the first shown column found within reach is snapped to. Example: new edge 203,
        // another edge 205 gives width + 2.
        for (int i = 0; i < Columns()->Count(); ++i) {
            TColumnEh* c = Columns()->Columns(i);
            if (!c->Visible()) continue;
            if (c == sized) continue;
            const int other = c->RowPlacement().Left + c->RowPlacement().Width + lw;
            if (std::abs(other - edge) < 4) {
                width += other - edge;
                break;
            }
        }
    }
    // A width of 1 or less is ignored, and nothing changes.
    if (width <= 1) return;
    const int delta = width - sized->Width();
    const int right = sp.Left + sp.Width;
    cols->BeginUpdate();
    TryFinally(
        [&] {
            if (!alone)
                for (int i = 0; i < Columns()->Count(); ++i) {
                    TColumnEh* c = Columns()->Columns(i);
                    if (!c->Visible()) continue;
                    // Other shown columns whose right edge matches the sized one's old edge change
                    // by the same amount, but only while they stay wider than 1.
                    if (c == sized || c->RowPlacement().Left + c->RowPlacement().Width != right) continue;
                    if (c->Width() + delta > 1) c->SetWidth(c->Width() + delta);
                }
            sized->SetWidth(sized->Width() + delta);
        },
        [&] { cols->EndUpdate(); });
}

// Widens the column up to the nearest left edge of a shown column that shares one of its lines and
// starts at or past its right border. With none, it widens up to the master cell's width, plus 1.
void TCustomDBGridEh::FitRowPanelColumnWidth(int Index) {
    TColumnEh* c = DataColumn(Index);
    if (!c) return;
    const TColumnEhInRowPanelPlacement& p = c->RowPlacement();
    const int right = p.Left + p.Width + (FOptions.Contains(dgColLines) ? GridLineWidth() : 0);
    int limit = FGridMasterCellWidth;
    const int first = c->InRowLinePos(), last = first + c->InRowLineHeight() - 1;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnEh* o = Columns()->Columns(i);
        if (!o->Visible()) continue;
        const int of = o->InRowLinePos(), ol = of + o->InRowLineHeight() - 1;
        // Columns on none of this column's lines cannot block it.
        if (ol < first || of > last) continue;
        const int left = o->RowPlacement().Left;
        if (left >= right && left < limit) limit = left;
    }
    // When a neighbour already touches the border there is no room, and the width stays.
    if (right >= limit) return;
    c->SetWidth(c->Width() + limit - right + (limit == FGridMasterCellWidth ? 1 : 0));
}
