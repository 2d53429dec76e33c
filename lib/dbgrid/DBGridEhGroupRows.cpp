// The data grid's side of grouping: the answers the grouping settings and the group tree ask of
// their grid, the mapping of data rows to the tree's flat list of visible nodes, and the
// painting of group rows, group footer rows, the level indents of record rows and the
// grand-total group footers in the footer area.
//
// In grouping mode data row d is item d of the tree's flat list; RowCount = TopDataOffset + the
// list's count and the current row is the flat index of FCurGroupDataNode. FCurGroupDataNode is
// only dereferenced after it was found in the flat list or reached from the tree's root: the
// tree frees nodes on every record change, so a stale pointer is compared, never followed.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinGdi.h"

#include <QFontMetrics>

#include <algorithm>
#include <cassert>
#include <tuple>
#include <utility>

namespace {

// The text margins of a data cell of that look, as the cell painter puts them into the grid's
// cell parameters: footer cells of groups write their texts with them.
void DataCellMargins(bool The3D, bool Flat, int& Top, int& Left) {
    Left = The3D ? 1 : 2;
    Top = Left - (Flat ? 1 : 0);
}

} // namespace

namespace {
constexpr int LevelIndent = 18;

int TextHeightWg(TFont* Font) {
    return QFontMetrics(Font->ToQFont()).height();
}

// The text height of a group footer row: its tallest item font decides, so that no value is
// clipped; a footer without items falls back to the grid's footer font.
int GroupFooterTextHeight(TGridDataGroupFooterEh* Footer, TFont* Fallback) {
    int th = 0;
    if (Footer)
        for (int i = 0; i < Footer->ColumnItems()->Count(); ++i)
            th = std::max(th, TextHeightWg(Footer->ColumnItems()->Item(i)->Font()));
    return th > 0 ? th : TextHeightWg(Fallback);
}

bool NodeIn(const std::vector<TGroupDataTreeNodeEh*>& List, TGroupDataTreeNodeEh* Node) {
    return std::find(List.begin(), List.end(), Node) != List.end();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// What grouping asks of its grid

TColor TCustomDBGridEh::DGGroupingPanelColor() {
    return PaintStyle().GetGroupPanelColor(this);
}

TDataSet* TCustomDBGridEh::DGDataSet() {
    return DataLink() ? DataLink()->DataSet() : nullptr;
}

int TCustomDBGridEh::DGColumnCount() {
    return Columns() ? Columns()->Count() : 0;
}

TPersistent* TCustomDBGridEh::DGColumn(int Index) {
    return Columns()->Columns(Index);
}

TPersistent* TCustomDBGridEh::DGFindColumnByName(const String& Name) {
    return Columns()->FindColumnByName(Name);
}

bool TCustomDBGridEh::DGColumnsCustomized() {
    return Columns()->State() == csCustomized;
}

TField* TCustomDBGridEh::DGColumnField(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->Field() : nullptr;
}

String TCustomDBGridEh::DGColumnFieldName(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->FieldName() : String();
}

String TCustomDBGridEh::DGColumnName(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->Name() : String();
}

String TCustomDBGridEh::DGColumnTitleCaption(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->Title()->Caption() : String();
}

String TCustomDBGridEh::DGColumnDisplayFormat(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->DisplayFormat() : String();
}

String TCustomDBGridEh::DGColumnDisplayText(TPersistent* Column) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c ? c->DisplayText() : String();
}

void TCustomDBGridEh::DGUpdateAllDataRowHeights() {
    // A font or layout change of the grouping settings: the tree's nodes measure again.
    if (!FDestroying) UpdateAllDataRowHeights();
}

void TCustomDBGridEh::DGLinkActiveChanged() {
    // Grouping switched on or off changes what the rows stand for: the grid reacts as to its
    // link going active or inactive (selection reset, sum list, rows rebuilt).
    LinkActiveChanged(DataLink() && DataLink()->Active());
    UpdateExtraFirstColumnWidth();
    LayoutChanged();
}

void TCustomDBGridEh::DGUpdateDataRowHeight(int DataRow) {
    UpdateDataRowHeight(DataRow);
}

void TCustomDBGridEh::DGActiveGroupingStructChanged() {
    UpdateExtraFirstColumnWidth();
    LayoutChanged();
    if (OnActiveGroupingStructChanged) OnActiveGroupingStructChanged(this);
}

void TCustomDBGridEh::DGSetCurGroupNodeByViewRow(int ViewRow, bool Expand) {
    SetCurGroupNodeByViewRow(ViewRow, Expand);
}

void TCustomDBGridEh::DGDataGroupGetRowText(TGroupDataTreeNodeEh* Node, String& Text) {
    if (OnDataGroupGetRowText) OnDataGroupGetRowText(this, Node, Text);
}

void TCustomDBGridEh::DGColumnGroupGetKeyValue(TPersistent* Column, Variant& KeyValue) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    if (c && c->OnGroupGetKeyValue) c->OnGroupGetKeyValue(this, c, KeyValue);
}

void TCustomDBGridEh::DGColumnGroupGetKeyValueAsText(TPersistent* Column, TGroupDataTreeNodeEh* Node,
                                                     const Variant& KeyValue, String& Text) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    if (c && c->OnGroupGetKeyValueAsText) c->OnGroupGetKeyValueAsText(this, Node, KeyValue, Text);
}

void TCustomDBGridEh::DGFooterAggregateValue(TPersistent* Column, TGridDataGroupFooterEh* Footer,
                                             TGridDataGroupFooterColumnItemEh* Item, Variant& AValue,
                                             TGroupDataTreeNodeEh* Node, bool& Processed) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    if (c && c->OnDataGroupFooterAggregateValue)
        c->OnDataGroupFooterAggregateValue(this, c, Footer, Item, AValue, Node, Processed);
    if (!Processed && OnDataGroupFooterAggregateValue)
        OnDataGroupFooterAggregateValue(this, c, Footer, Item, AValue, Node, Processed);
}

void TCustomDBGridEh::DGFooterFinalizeValue(TPersistent* Column, TGridDataGroupFooterEh* Footer,
                                            TGridDataGroupFooterColumnItemEh* Item, Variant& AValue,
                                            bool& Processed) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    if (c && c->OnDataGroupFooterFinalizeValue)
        c->OnDataGroupFooterFinalizeValue(this, c, Footer, Item, AValue, Processed);
    if (!Processed && OnDataGroupFooterFinalizeValue)
        OnDataGroupFooterFinalizeValue(this, c, Footer, Item, AValue, Processed);
}

void TCustomDBGridEh::DGFooterToDisplayText(TPersistent* Column, TGridDataGroupFooterEh* Footer,
                                            TGridDataGroupFooterColumnItemEh* Item, Variant& AValue,
                                            String& DisplayValue, bool& Processed) {
    auto* c = dynamic_cast<TColumnEh*>(Column);
    if (c && c->OnDataGroupFooterToDisplayText)
        c->OnDataGroupFooterToDisplayText(this, c, Footer, Item, AValue, DisplayValue, Processed);
    if (!Processed && OnDataGroupFooterToDisplayText)
        OnDataGroupFooterToDisplayText(this, c, Footer, Item, AValue, DisplayValue, Processed);
}

// ---------------------------------------------------------------------------------------------
// Row mapping

bool TCustomDBGridEh::GroupingShowsRows() {
    return FDataGrouping && FDataGrouping->IsGroupingWorksWithLevel() &&
           FDataGrouping->GroupDataTree()->FlatVisibleCount() > 0;
}

TGroupDataTreeNodeEh* TCustomDBGridEh::FlatNode(int DataRow) const {
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    return DataRow >= 0 && DataRow < tree->FlatVisibleCount() ? tree->GetFlatVisibleItem(DataRow) : nullptr;
}

namespace {
// The view row a node's cells read: its own record, a group's first record, a footer's group's
// first record.
int ReadViewRowOf(TGroupDataTreeNodeEh* Node) {
    if (!Node) return 0;
    if (Node->NodeType() == dntDataGroupFooterEh && Node->Parent()) Node = Node->Parent();
    return std::max(0, Node->DataSetRecordViewNo());
}
} // namespace

int TCustomDBGridEh::GroupingReadRowEnter(int DataRow) {
    FInstantReadDataNodes.emplace_back(FInstantReadNode, FInstantReadStamp);
    if (!GroupingShowsRows()) {
        FInstantReadNode = nullptr;
        return DataRow;
    }
    FInstantReadNode = FlatNode(DataRow);
    FInstantReadStamp = FDataGrouping->GroupDataTree()->FlatStamp();
    return ReadViewRowOf(FInstantReadNode);
}

void TCustomDBGridEh::GroupingReadRowLeave() noexcept {
    if (FInstantReadDataNodes.empty()) return;
    std::tie(FInstantReadNode, FInstantReadStamp) = FInstantReadDataNodes.back();
    FInstantReadDataNodes.pop_back();
}

TGroupDataTreeNodeEh* TCustomDBGridEh::CurInstantReadNode() {
    if (FInstantReadNode && FDataGrouping->GroupDataTree()->FlatStamp() != FInstantReadStamp) {
        // Rows came or went since the read began (a handler changed the data): the node may be
        // gone.
        FInstantReadNode = nullptr;
    }
    return FInstantReadNode;
}

bool TCustomDBGridEh::GridRowHeightsFollowTree() {
    const int top = TopDataOffset();
    const int end = top + std::max(0, std::min(FullDataRowCount(), RowCount() - top));
    for (int r = top; r < end; ++r) {
        TGroupDataTreeNodeEh* node = FlatNode(r - top);
        if (node && RowHeights(r) != node->RowHeight()) return false;
    }
    return true;
}

void TCustomDBGridEh::GroupDataTreeChanged() {
    if (!FDataGrouping || !FDataGrouping->IsGroupingWorks() || ComponentState().Contains(csLoading) ||
        FDestroying)
        return;
    // Only the call the data set's notice makes right after such a row change may skip the walk.
    const bool heightsInStep = std::exchange(FGroupHeightsInStep, false);
    FGroupRowsMeasured = false;
    const int rowsBefore = RowCount();
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    const int top = TopDataOffset();
    const int n = FDataGrouping->IsGroupingWorksWithLevel() ? tree->FlatVisibleCount() : 0;
    const int rows = top + std::max(1, n > 0 ? n : FIntMemTable ? FIntMemTable->InstantReadRowCount() : 0);
    if (n > 0) {
        int idx = tree->IndexOfVisibleNode(FCurGroupDataNode);
        if (Row() >= rows) FocusCell(Col(), idx >= 0 ? idx + top : rows - 1, false, false, true);
        SetRowCount(rows);
        if (idx < 0) {
            // The current node went out of sight (collapsed or freed): the nearest visible node
            // of the cursor's record takes its place; the cursor stays where it is.
            CurGroupNodeFromCursor();
            idx = tree->IndexOfVisibleNode(FCurGroupDataNode);
        }
        if (idx >= 0 && Row() != idx + top) FocusCell(Col(), idx + top, false, false, true);
    } else {
        SafeSetRowCount(rows);
    }
    SetContraRowCount(FullFooterRowCount());
    if (HandleAllocated()) {
        // The tree keeps each row's height in its node; footers get theirs from their fonts.
        // After a change that kept every row, the tree has had the changed rows measured.
        if (heightsInStep && rows == rowsBefore) {
            assert(GridRowHeightsFollowTree() && "row heights after a row change that kept the rows");
            if (FRowDetailPanel && FRowDetailPanel->Visible() && Row() >= top)
                UpdateDataRowHeight(Row() - top);
        } else {
            UpdateAllGridDataRowHeights();
        }
        UpdateGroupFooterRowHeights();
        UpdateFooterRowHeights();
        if (n > 0) GroupRowsNowInStep();
    }
    UpdateVertScrollBar();
    Invalidate();
}

bool TCustomDBGridEh::GroupRowsStillInStep() const {
    const TGroupRowsInStepEh& s = FGroupRowsInStep;
    return s.Known && FDataGrouping && s.Tree == FDataGrouping->GroupDataTree()->RowsStamp() &&
           s.Total == FRowHeights.Total() && s.Count == FRowHeights.Count() &&
           s.Entries == FRowHeights.SparseEntryCount();
}

void TCustomDBGridEh::GroupRowsNowInStep() {
    FGroupRowsInStep = {true, FDataGrouping->GroupDataTree()->RowsStamp(), FRowHeights.Total(), FRowHeights.Count(),
                        FRowHeights.SparseEntryCount()};
}

void TCustomDBGridEh::DGGroupRowsSpliced(const std::vector<TGroupRowSpliceEh>& Splices) {
    if (FollowGroupRowSplices(Splices)) {
        // The data set's notice after this change finds the rows measured.
        FGroupRowsMeasured = true;
        return;
    }
    GroupDataTreeChanged();
}

// Only the rows that came (and those the tree names again) are measured; every other row keeps
// its height, moved along with the rows before it.
bool TCustomDBGridEh::FollowGroupRowSplices(const std::vector<TGroupRowSpliceEh>& Splices) {
    if (!FDataGrouping || !FDataGrouping->IsGroupingWorks() || ComponentState().Contains(csLoading) ||
        FDestroying || !HandleAllocated() || !GroupingShowsRows())
        return false;
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    const int top = TopDataOffset();
    int net = 0;
    for (const TGroupRowSpliceEh& s : Splices)
        net += s.Inserted - s.Removed;
    // The grid's rows must have been the tree's before, with the heights they had when they
    // last followed it.
    const int before = tree->FlatVisibleCount() - net;
    const TGroupRowsInStepEh& was = FGroupRowsInStep;
    if (before <= 0 || RowCount() != top + before || !was.Known || was.Total != FRowHeights.Total() ||
        was.Count != FRowHeights.Count() || was.Entries != FRowHeights.SparseEntryCount())
        return false;
    std::vector<TGroupRowSpliceEh> measured; // Index and Inserted: rows to measure
    bool all = false;
    for (const TGroupRowSpliceEh& s : Splices) {
        const int delta = s.Inserted - s.Removed;
        if (delta != 0) ShiftGroupRows(top + s.Index + std::min(s.Removed, s.Inserted), delta);
        for (TGroupRowSpliceEh& m : measured) {
            if (m.Index >= s.Index + s.Removed)
                m.Index += delta;
            else if (delta != 0 && m.Index + m.Inserted > s.Index)
                all = true; // rows to measure moved apart: measured all at once below
        }
        if (s.Inserted > 0) measured.push_back({s.Index, 0, s.Inserted});
    }
    if (all) {
        UpdateAllGridDataRowHeights();
    } else {
        for (const TGroupRowSpliceEh& m : measured)
            for (int r = m.Index; r < m.Index + m.Inserted; ++r)
                UpdateDataRowHeight(r);
    }
    // The current row follows its node; a node that went gives way to the cursor's record.
    int idx = tree->FlatIndexOfNode(FCurGroupDataNode);
    if (idx < 0) {
        CurGroupNodeFromCursor();
        idx = tree->FlatIndexOfNode(FCurGroupDataNode);
    }
    if (idx >= 0 && Row() != idx + top) FocusCell(Col(), idx + top, false, false, true);
    GroupRowsNowInStep();
    UpdateVertScrollBar();
    Invalidate();
    return true;
}

void TCustomDBGridEh::ShiftGroupRows(int At, int Count) {
    if (Count == 0) return;
    if (!FRowHeights.Empty()) ModifyExtents(FRowHeights, At, Count, FDefaultRowHeight);
    const int newCount = FRowCount + Count;
    // Lines after the change move with it; a line taken out gives way to the one after it.
    auto follow = [&](int& line) {
        if (Count > 0) {
            if (line >= At) line += Count;
        } else if (line >= At - Count) {
            line += Count;
        } else if (line >= At) {
            line = At;
        }
        line = std::max(0, std::min(line, newCount - 1));
    };
    follow(FCurrent.Y);
    follow(FAnchor.Y);
    FTopLeft.Y = std::max(FFixedRows, std::min(FTopLeft.Y, newCount - 1));
    FRowCount = newCount;
    UpdateVertDataSize();
    UpdateScrollRange();
}

bool TCustomDBGridEh::GroupingMTViewDataEvent(int RowNum, TMTViewEventTypeEh Event, int OldRowNum) {
    if (!FDataGrouping || !FDataGrouping->IsGroupingWorks()) return false;
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    FGroupRowsMeasured = false;
    switch (Event) {
    case mtRowInsertedEh:
        tree->RecordInserted(RowNum);
        break;
    case mtRowChangedEh:
        tree->RecordChanged(RowNum);
        // Every row stayed where it was and the tree has had the changed ones measured.
        if (tree->LastChangeKeptRows()) {
            FGroupRowsMeasured = true;
            return true;
        }
        break;
    case mtRowDeletedEh:
        tree->RecordDeleted(RowNum);
        break;
    case mtRowMovedEh:
        tree->RecordMoved(OldRowNum, RowNum);
        break;
    case mtViewDataChangedEh: {
        const bool saved = FWholeGridChanged;
        FWholeGridChanged = true;
        struct Restore {
            bool& f;
            bool v;
            ~Restore() { f = v; }
        } restore{FWholeGridChanged, saved};
        // The panel belongs to a row that the rebuilt view may no longer have where it was.
        if (FRowDetailPanel && FRowDetailPanel->Visible()) FRowDetailPanel->SetVisible(false);
        if (tree->UpdateCount() > 0) return true;
        tree->RebuildDataTreeEx(FIntMemTable);
        if (DataLink()->Active()) {
            if (FInternalUpdatingDatasetPos) return true;
            FInternalUpdatingDatasetPos = true;
            struct Clear {
                bool& f;
                ~Clear() { f = false; }
            } clear{FInternalUpdatingDatasetPos};
            SetCurGroupNodeByViewRow(FIntMemTable->GetInstantReadCurRow(), false);
        }
        GroupDataTreeChanged();
        return true;
    }
    }
    // The rows followed the tree's change in place (and the current row with them).
    if (FGroupRowsMeasured) return true;
    // A record event may have freed the current node: the table's cursor says where we are.
    if (tree->IndexOfVisibleNode(FCurGroupDataNode) < 0) CurGroupNodeFromCursor();
    GroupDataTreeChanged();
    return true;
}

void TCustomDBGridEh::CurGroupNodeFromCursor() {
    if (FInternalUpdatingDatasetPos || !FIntMemTable) return;
    const FlagScope busy(FInternalUpdatingDatasetPos);
    SetCurGroupNodeByViewRow(FIntMemTable->GetInstantReadCurRow(), false);
}

bool TCustomDBGridEh::GroupingFollowCursor() {
    if (!GroupingShowsRows() || !FIntMemTable) return false;
    if (FInternalUpdatingDatasetPos) return true;
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    const int viewRow = FIntMemTable->GetInstantReadCurRow();
    // The current row stays while it already stands for the cursor's record.
    const int idx = tree->IndexOfVisibleNode(FCurGroupDataNode);
    if (idx >= 0 && FCurGroupDataNode->NodeType() == dntDataSetRecordEh &&
        FCurGroupDataNode->DataSetRecordViewNo() == viewRow) {
        if (Row() != idx + TopDataOffset()) FocusCell(Col(), idx + TopDataOffset(), true, false, true);
        return true;
    }
    if (idx >= 0 && FCurGroupDataNode->NodeType() != dntDataSetRecordEh) {
        TGroupDataTreeNodeEh* n = FCurGroupDataNode;
        if (n->NodeType() == dntDataGroupFooterEh) n = n->Parent();
        while (n && n->NodeType() == dntDataGroupEh && n->Count() > 0)
            n = n->GetDataItem(0);
        if (n && n->DataSetRecordViewNo() == viewRow) return true;
    }
    FInternalUpdatingDatasetPos = true;
    struct Clear {
        bool& f;
        ~Clear() { f = false; }
    } clear{FInternalUpdatingDatasetPos};
    SetCurGroupNodeByViewRow(viewRow, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Painting

bool TCustomDBGridEh::DrawGroupingDataCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                           TRect& ARect, int DataCol, int DataRow) {
    if (!GroupingShowsRows() || !DataLink()->Active()) return false;
    TGroupDataTreeNodeEh* node = FlatNode(DataRow);
    if (!node) return false;
    switch (node->NodeType()) {
    case dntDataGroupEh:
        GroupingReadRowEnter(DataRow); // positions FInstantReadNode for the painters
        {
            struct Leave {
                TCustomDBGridEh* g;
                ~Leave() { g->GroupingReadRowLeave(); }
            } leave{this};
            DrawGroupRow(ACol, ARow, CellType, AState, ARect, DataCol, DataRow);
        }
        return true;
    case dntDataGroupFooterEh:
        if (RowPanelMode()) {
            // A row panel lays the footer's cells out as it lays out a record's: the level indent
            // comes first, then each placed column shows its own footer item.
            if (FExtraFirstColumnWidth > 0) {
                DrawGroupLevelsIndent(ACol, ARow, true, CellType, ARect, AState, node->Level(), DataCol,
                                      DataRow);
                ARect.Left += FExtraFirstColumnWidth;
            }
            return false;
        }
        GroupingReadRowEnter(DataRow);
        {
            struct Leave {
                TCustomDBGridEh* g;
                ~Leave() { g->GroupingReadRowLeave(); }
            } leave{this};
            DrawGroupFooterCell(ACol, ARow, CellType, AState, ARect, DataCol, DataRow);
        }
        return true;
    case dntDataSetRecordEh:
        if (FExtraFirstColumnWidth > 0 && DataColumn(DataCol) == VisibleColumn(0)) {
            // The current row's open detail panel continues the row: no line under its indent.
            const bool lineBelow = !(ARow == Row() && FRowDetailPanel && FRowDetailPanel->Visible());
            DrawGroupLevelsIndent(ACol, ARow, lineBelow, CellType, ARect, AState, node->Level(), DataCol,
                                  DataRow);
            ARect.Left += FExtraFirstColumnWidth;
        }
        return false;
    }
    return false;
}

namespace {
// The level of the flat-list row after DataRow; 0 after the last row.
int NextRowLevel(TGridGroupDataTreeEh* Tree, int DataRow, TGroupDataTreeNodeEh** Next = nullptr) {
    TGroupDataTreeNodeEh* n =
        DataRow + 1 < Tree->FlatVisibleCount() ? Tree->GetFlatVisibleItem(DataRow + 1) : nullptr;
    if (Next) *Next = n;
    return n ? n->Level() : 0;
}

TColor LevelColor(TGridDataGroupsEh* Groups, int ActiveIndex) {
    if (ActiveIndex < 0 || ActiveIndex >= Groups->ActiveGroupLevelsCount()) return Groups->Color();
    return Groups->ActiveGroupLevels(ActiveIndex)->Color();
}
} // namespace

// Paints one group row: the band across the columns with the upper levels' indent boxes, the
// expand sign, the row's image and text, footer values shown in the row, the group's bottom line
// and the focus frame. The steps share what the first of them work out.
class TGroupRowPainterEh {
public:
    TGroupRowPainterEh(TCustomDBGridEh& Grid, TGroupDataTreeNodeEh* Node, int ARow, TGridDrawState AState,
                       const TRect& ARect, int DataCol, int DataRow)
        : G(Grid), c(Grid.Canvas()), node(Node), level(Node->DataGroupLevel()), ARow(ARow), AState(AState),
          ARect(ARect), DataCol(DataCol), DataRow(DataRow) {
        TGridDataGroupRowDefValuesEh* defs = G.FDataGrouping->GroupRowDefValues();
        lineColor = defs->BottomLine()->Color();
        const bool lineSet = lineColor != clDefault;
        if (!lineSet) lineColor = G.GridLineParams()->GetBrightColor();
        lineInForce = G.FOptions.Contains(dgRowLines) || lineSet;
        lineWidth = defs->BottomLine()->Width();
    }

    // A contra cell: filled in the level's colours, with the group's bottom line.
    void FillContraCell() {
        c->Font()->Assign(level->Font());
        c->Font()->SetColor(G.GroupStyledFontColor(c->Font()->Color()));
        TColor color = G.GroupStyledColor(level->Color());
        G.HighlightGroupDataCellColor(DataCol, DataRow, String(), AState, color, c->Font());
        c->Brush()->SetColor(color);
        TRect r = ARect;
        if (lineInForce) r.Bottom -= lineWidth;
        c->FillRect(r);
        if (lineInForce) {
            c->Brush()->SetColor(lineColor);
            c->FillRect(TRect{ARect.Left, r.Bottom, ARect.Right, ARect.Bottom});
        }
    }

    // The whole band, painted once for the row from whichever of its cells ACol is.
    void Paint(int ACol) {
        text = level->GetGroupRowText(node);
        if (G.IsActiveControl() && ARow == G.Row()) AState.Include(gdFocused);
        PlaceBand(ACol);
        const int savedDC = SaveDC(c->Handle());
        TryFinally(
            [&] {
                IntersectClipRect(c->Handle(), frozen ? di.Horz.NoFrozenBoundary : di.Horz.FixedBoundary, top,
                                  R, bottom);
                DrawLevelIndent();
                TakeRowParams();
                if (Gone()) return;
                DrawSign();
                DrawFooterCells();
                if (gone) return;
                DrawImageAndText();
                DrawBottomLineAndFocus();
            },
            [&] { RestoreDC(c->Handle(), savedDC); });
    }

    // Whether a handler changed the rows (and so may have freed the row's node) since the
    // painting began: nothing more of the row is painted; the grid paints the frame again.
    bool Gone() {
        if (!gone && G.CurInstantReadNode() != node) gone = true;
        return gone;
    }

private:
    // The band starts at the first scrollable column whichever of its cells is painted, also
    // when that column is scrolled out of view: the band then scrolls with the columns and is
    // clipped at the fixed boundary. Over frozen columns the sign and the text start in the
    // frozen part and stay there.
    void PlaceBand(int ACol) {
        G.CalcDrawInfo(di);
        frozen = G.FrozenColCount() > 0;
        L = ARect.Left;
        if (frozen)
            L = di.Horz.NoFrozenBoundary;
        else
            for (int col = G.FixedCols(); col < ACol; ++col)
                L -= G.ColWidths(col) + di.Horz.EffectiveLineWidth;
        // The band ends where the last visible column ends; that column's right line is drawn after
        // it, not covered by the band.
        R = di.Horz.GridBoundary > 0 && di.Horz.GridBoundary < G.ClientWidth()
                ? di.Horz.GridBoundary - di.Horz.EffectiveLineWidth
                : G.ClientWidth();
        top = ARect.Top;
        bottom = ARect.Bottom;
    }

    // Level indent: one box per upper level, in that level's colour.
    void DrawLevelIndent() {
        TGroupDataTreeNodeEh* nextNode = nullptr;
        const int nextLevel = NextRowLevel(G.FDataGrouping->GroupDataTree(), DataRow, &nextNode);
        const int lvl = node->Level();
        if (lvl <= 1) return;
        const int right = L + LevelIndent * lvl - LevelIndent;
        for (int u = 0; u <= lvl - 2; ++u) {
            const TRect box{right - LevelIndent * u - LevelIndent, top, right - LevelIndent * u, bottom};
            c->Brush()->SetColor(G.GroupStyledColor(LevelColor(G.FDataGrouping.get(), lvl - u - 2)));
            c->FillRect(box);
            if (lineInForce) {
                c->Pen()->SetColor(G.GridLineParams()->GetDataVertColor());
                c->MoveTo(box.Right - 1, top);
                c->LineTo(box.Right - 1, bottom);
                const bool footerNext = nextNode && nextNode->NodeType() == dntDataGroupFooterEh;
                if (u + nextLevel < lvl ||
                    (footerNext && u + nextLevel == lvl && !G.FDataGrouping->ShiftFolldataGroupRow())) {
                    c->Pen()->SetColor(G.GridLineParams()->GetDataHorzColor());
                    c->MoveTo(box.Right - 1, bottom - 1);
                    c->LineTo(box.Left - 1, bottom - 1);
                }
            }
        }
        L = right;
    }

    // The row's colours, font, text and image as the program's handler leaves them, and the text's
    // layout.
    void TakeRowParams() {
        c->Font()->Assign(level->Font());
        c->Font()->SetColor(G.GroupStyledFontColor(c->Font()->Color()));
        TColor color = G.GroupStyledColor(level->Color());
        G.HighlightGroupDataCellColor(DataCol, DataRow, text, AState, color, c->Font());
        c->Brush()->SetColor(color);
        TGroupRowParamsEh& params = G.FGroupRowParams;
        params.FColor = color;
        params.FImageList = nullptr;
        params.FImageIndex = 0;
        params.FGroupRowText = text;
        params.FFont = c->Font();
        params.FState = AState;
        if (G.OnDataGroupGetRowParams) G.OnDataGroupGetRowParams(&G, node, &params);
        // The handler may have taken the row's level away with its node.
        if (Gone()) return;
        c->Brush()->SetColor(params.FColor);
        text = params.FGroupRowText;
        hasImage = params.FImageList && params.FImageIndex >= 0;

        vMargin = G.Flat() ? 1 : 2;
        if ((level->RowHeight() > 0 || level->RowLines() > 0) && !hasImage) {
            layout = tlBottom;
            vMargin *= 2;
        }
        if (lineInForce) bottom -= lineWidth;
    }

    // The expand sign, level with the text's last line when the text sits at the bottom.
    void DrawSign() {
        signBox = TRect{L, top, L + LevelIndent, bottom};
        c->FillRect(signBox);
        TRect glyph = signBox;
        if (layout == tlBottom) {
            const int th = TextHeightWg(c->Font());
            const int gTop = bottom - th - vMargin;
            if (gTop > glyph.Top) glyph = TRect{glyph.Left, gTop, glyph.Right, gTop + th};
        }
        G.DrawTreeElement(c, glyph, node->Expanded() ? 3 : 7, false, 1, 1, false, false,
                          G.FTreeViewParams->GetActualGlyphStyle());
        if (lineInForce) {
            c->Brush()->SetColor(node->Expanded() && G.FDataGrouping->ShiftFolldataGroupRow()
                                     ? G.GroupStyledColor(level->Color())
                                     : lineColor);
            c->FillRect(TRect{signBox.Left, bottom, signBox.Right, bottom + lineWidth});
            c->Brush()->SetColor(G.FGroupRowParams.FColor);
        }
        textRect = TRect{signBox.Right, top, R, bottom};
    }

    // Where a column's cell begins in this row, also for a column scrolled out of view: fixed
    // columns stay in place, the others are counted from the left column.
    int ColumnLeft(int GridCol) {
        if (GridCol < G.FixedCols()) return G.CellRect(GridCol, ARow).Left;
        int x = G.CellRect(G.LeftCol(), ARow).Left;
        for (int col = G.LeftCol(); col < GridCol; ++col)
            x += G.ColWidths(col) + di.Horz.EffectiveLineWidth;
        for (int col = GridCol; col < G.LeftCol(); ++col)
            x -= G.ColWidths(col) + di.Horz.EffectiveLineWidth;
        return x;
    }

    // Footer values inside the group row. Over frozen columns a first footer cell in the frozen
    // part ends the frozen text too; one in the scrolling part never reaches the frozen part.
    void DrawFooterCells() {
        if (!level->FooterInGroupRow() || level->VisibleFootersCount() <= 0 || node->FooterItemCount() <= 0)
            return;
        TGroupDataTreeNodeEh* footerNode = node->GetFooterItem(0);
        TGridDataGroupFooterEh* footer = footerNode->DataGroupFooter();
        TFont saved;
        saved.Assign(c->Font());
        bool started = false;
        for (int i = 0; footer && i < G.Columns()->Count(); ++i) {
            TColumnEh* col = G.Columns()->Columns(i);
            if (!col->Visible()) continue;
            const int itemIdx = footer->ColumnItems()->ItemIndexByColumn(col);
            TGridDataGroupFooterColumnItemEh* item =
                itemIdx >= 0 ? footer->ColumnItems()->Item(itemIdx) : nullptr;
            if (!started && (col == G.VisibleColumn(0) || !item || item->ValueType() == gfvNonEh)) continue;
            const int gc = i + G.FIndicatorOffset;
            const int cellLeft = ColumnLeft(gc);
            const TRect cell{cellLeft, top, cellLeft + G.ColWidths(gc), bottom};
            if (!started) {
                // Also a cell scrolled out of view ends the group text where it begins.
                started = true;
                textRect.Right = std::max(textRect.Left, cell.Left);
                footerFrozen = gc < G.FixedCols();
                // The gaps between the footer cells belong to the band as well.
                c->Brush()->SetColor(G.FGroupRowParams.FColor);
                c->FillRect(TRect{footerFrozen ? cell.Left : std::max(cell.Left, di.Horz.FixedBoundary), top,
                                  R, ARect.Bottom});
            }
            // Cells out of view are skipped; a cell without an item keeps the band's colour.
            if (cell.Right <= di.Horz.FixedBoundary || cell.Left >= R || !item) continue;
            DrawFooterCell(footerNode, item, col, gc, cell);
            if (Gone()) break;
        }
        c->Font()->Assign(&saved);
        c->Brush()->SetColor(G.FGroupRowParams.FColor);
    }

    void DrawFooterCell(TGroupDataTreeNodeEh* FooterNode, TGridDataGroupFooterColumnItemEh* Item,
                        TColumnEh* Col, int GridCol, const TRect& r) {
        const Variant value = Item->AggrValue(FooterNode);
        String ftext = Item->ConvertToDisplayText(value, FooterNode);
        c->Font()->Assign(Item->Font());
        c->Font()->SetColor(G.GroupStyledFontColor(c->Font()->Color()));
        TColor fc = G.GroupStyledColor(Item->Color());
        G.HighlightGroupDataCellColor(DataCol, DataRow, ftext, AState, fc, c->Font());
        TGroupFooterParamsEh& params = G.FGroupFooterParams;
        params.FColor = fc;
        params.FText = ftext;
        params.FFont = c->Font();
        params.FState = AState;
        params.FValue = value;
        if (G.OnDataGroupGetFooterParams) G.OnDataGroupGetFooterParams(&G, FooterNode, Item, &params);
        // The handler may have taken the footer away, its items with it.
        if (Gone()) return;
        c->Brush()->SetColor(params.FColor);
        // A cell of a scrolling column that is partly under the frozen columns must not paint
        // over them.
        const bool clipped = frozen && GridCol >= G.FixedCols() && r.Left < di.Horz.FixedBoundary;
        const int cellDC = clipped ? SaveDC(c->Handle()) : 0;
        if (clipped) IntersectClipRect(c->Handle(), di.Horz.FixedBoundary, top, R, ARect.Bottom);
        // The handler may replace the text as well as the colours. The cells keep the
        // margins of ordinary cells, whatever the group text's layout asks for.
        int mTop = 0, mLeft = 0;
        DataCellMargins(G.IsFixedStyleCell(TGridCoord{GridCol, ARow}, AState), G.Flat(), mTop, mLeft);
        G.WriteCellText(Col, c, Col->EndEllipsis(), false, layout, Item->Alignment(), params.FText, mTop,
                        mLeft, true, r);
        // The group's bottom line stops where the footer cells begin: under them the cell
        // goes on to the row's end.
        if (ARect.Bottom > r.Bottom) c->FillRect(TRect{r.Left, r.Bottom, r.Right, ARect.Bottom});
        if (clipped) RestoreDC(c->Handle(), cellDC);
    }

    void DrawImageAndText() {
        // Over the background picture a row in the internal colour lets the picture show through.
        const bool fillText = !(G.IsBackgroundShowing() && G.FGroupRowParams.FColor == G.FInternalColor);
        if (hasImage) {
            TCustomImageList* images = G.FGroupRowParams.FImageList;
            const TRect imgBox{textRect.Left, top, textRect.Left + images->Width() + 4, bottom};
            c->FillRect(imgBox);
            PaintImageInRect(images, nullptr, c, imgBox, G.FGroupRowParams.FImageIndex, 0, taCenter, imgBox);
            textRect.Left = imgBox.Right;
        }
        // Where the text ends in the frozen part.
        const int frozenRight =
            di.Horz.FixedBoundary - (G.FOptions.Contains(dgColLines) ? G.GridLineWidth() : 0);
        frozenTextRight = footerFrozen ? std::min(textRect.Right, frozenRight) : frozenRight;
        if (frozen) {
            // The frozen part shows the text's start; the scrolling part goes on with it as if it ran
            // on under the frozen columns, and moves with the scrolled columns.
            const TRect frozenText{textRect.Left, top, frozenTextRight, bottom};
            if (frozenText.Right > frozenText.Left) {
                G.WriteCellText(nullptr, c, false, false, layout, taLeftJustify, text, vMargin, hMargin,
                                fillText, frozenText);
                if (G.FOptions.Contains(dgRowLines)) {
                    c->Brush()->SetColor(G.GridLineParams()->GetBrightColor());
                    c->FillRect(TRect{frozenText.Left, bottom, frozenText.Right, bottom + 1});
                    c->Brush()->SetColor(G.FGroupRowParams.FColor);
                }
            }
            int leftColOffset = di.Horz.DataOffset;
            for (int col = G.FixedCols(); col < G.LeftCol(); ++col)
                leftColOffset += G.ColWidths(col) + di.Horz.EffectiveLineWidth;
            const TRect scrollText{textRect.Left - leftColOffset, top, textRect.Right, bottom};
            if (scrollText.Right > di.Horz.FixedBoundary) {
                const int saved = SaveDC(c->Handle());
                IntersectClipRect(c->Handle(), di.Horz.FixedBoundary, top, scrollText.Right, bottom);
                if (fillText) c->FillRect(TRect{di.Horz.FixedBoundary, top, scrollText.Right, bottom});
                // Cut at the boundary, the text goes on from the hidden part without a margin.
                G.WriteCellText(nullptr, c, false, false, layout, taLeftJustify, text, vMargin,
                                scrollText.Left < di.Horz.FixedBoundary ? 0 : hMargin, fillText, scrollText);
                RestoreDC(c->Handle(), saved);
            }
        } else if (textRect.Right > textRect.Left) {
            // Text whose area scrolled in under the fixed columns is cut at the boundary and goes
            // on from the hidden part without a margin.
            G.WriteCellText(nullptr, c, false, false, layout, taLeftJustify, text, vMargin,
                            textRect.Left < di.Horz.FixedBoundary ? 0 : hMargin, fillText, textRect);
        }
    }

    void DrawBottomLineAndFocus() {
        if (lineInForce) {
            c->Brush()->SetColor(lineColor);
            // Over frozen columns the frozen part has its own line under the text. The line ends with
            // the text, where footer cells in the row begin.
            const int from = frozen && G.FOptions.Contains(dgRowLines)
                                 ? std::max(signBox.Right - 1, di.Horz.FixedBoundary)
                                 : signBox.Right - 1;
            const int to = frozen ? std::max(textRect.Right, frozenTextRight) : textRect.Right;
            if (to > from) c->FillRect(TRect{from, bottom, to, bottom + lineWidth});
        }
        TCustomForm* form = GetParentForm(&G);
        if (AState.Contains(gdFocused) && G.IsActiveControl() && !G.ComponentState().Contains(csDesigning) &&
            G.UpdateLock() == 0 && form && form->ActiveControl() == &G && G.PaintStyle().IsDrawFocusRect())
            G.DrawCellFocusRect(c, TRect{signBox.Left, top, R, bottom});
    }

    TCustomDBGridEh& G;
    TCanvas* c;
    TGroupDataTreeNodeEh* node;
    TGridDataGroupLevelEh* level;
    const int ARow;
    TGridDrawState AState;
    const TRect ARect;
    const int DataCol, DataRow;

    TColor lineColor = clNone;
    bool lineInForce = false;
    int lineWidth = 0;
    String text;
    TGridDrawInfoEh di;
    bool frozen = false;
    int L = 0, R = 0, top = 0, bottom = 0;
    bool hasImage = false;
    static constexpr int hMargin = 2;
    int vMargin = 2;
    TTextLayout layout = tlTop;
    TRect signBox, textRect;
    bool footerFrozen = false;
    int frozenTextRight = 0;
    bool gone = false;
};

void TCustomDBGridEh::DrawGroupRow(int ACol, int ARow, TPoint, TGridDrawState AState, const TRect& ARect,
                                   int DataCol, int DataRow) {
    TGroupDataTreeNodeEh* node = CurInstantReadNode();
    if (!node || !node->DataGroupLevel()) return;
    TGroupRowPainterEh painter(*this, node, ARow, AState, ARect, DataCol, DataRow);
    if (ACol >= ColCount()) {
        painter.FillContraCell();
        return;
    }
    if (NodeIn(FDrawnGroupList, node)) return;
    FDrawnGroupList.push_back(node);
    painter.Paint(ACol);
}

void TCustomDBGridEh::DrawGroupLevelsIndent(int ACol, int ARow, bool LineBelow, TPoint, TRect& ARect,
                                            TGridDrawState, int Level, int, int DataRow) {
    TCanvas* c = Canvas();
    const TRect strip{ARect.Left, ARect.Top, ARect.Left + FExtraFirstColumnWidth, ARect.Bottom};
    c->Brush()->SetColor(GroupStyledColor(Color()));
    c->FillRect(strip);
    TGridGroupDataTreeEh* tree = FDataGrouping->GroupDataTree();
    TGroupDataTreeNodeEh* nextNode = nullptr;
    const int nextLevel = NextRowLevel(tree, DataRow, &nextNode);
    TDBGridLineParamsEh* lines = GridLineParams();

    // The bottom line under the indent.
    bool drawLine = false;
    TColor lineColor = clNone;
    const TColor horz = lines->GetDataHorzColor();
    const TColor vert = lines->GetDataVertColor();
    auto borderColor = [&] {
        bool cover = true, drawn = true;
        TColor color = clNone;
        GetCellBorderParams(ACol, ARow, cbtBottomEh, cover, color, drawn);
        return color;
    };
    if (lines->DataHorzLines()) {
        drawLine = LineBelow;
        lineColor = borderColor();
    } else if (nextNode && nextNode->NodeType() == dntDataGroupEh) {
        drawLine = true;
        lineColor = horz;
    } else if (nextNode && nextNode->NodeType() == dntDataGroupFooterEh) {
        drawLine = FFooterParams->HorzLines() && FFooterParams->GetHorzLineColor() != clNone;
        lineColor = ARow + 1 == RowCount() - 1
                        ? DarkerColor(FFooterParams->GetHorzLineColor(), FFooterParams->GetVertLineColor())
                        : FFooterParams->GetHorzLineColor();
    } else if (!nextNode) {
        // Under the last data row the line closes the data area.
        drawLine = true;
        if (!lines->GridBoundaries())
            lineColor = DarkerColor(vert, horz);
        else if (lines->DataBoundaryColor() != clDefault && lines->DataBoundaryColor() != clNone)
            lineColor = lines->DataBoundaryColor();
        else if (vert == horz && vert != clNone)
            lineColor = lines->GetDarkColor();
        else
            lineColor = borderColor();
    }
    if (lineColor == clNone) lineColor = lines->GetBrightColor();
    if (drawLine) {
        const bool horzDarker = horz != clNone && ColorLuminance(horz) < ColorLuminance(vert);
        c->Pen()->SetColor(lineColor);
        c->MoveTo(strip.Right, ARect.Bottom - 1);
        c->LineTo(ARect.Right + (lines->DataVertLines() && horzDarker ? 1 : 0), ARect.Bottom - 1);
    }

    // One box per group level above the record.
    const bool shift = FDataGrouping->ShiftFolldataGroupRow();
    const int W = FExtraFirstColumnWidth + (shift ? 0 : LevelIndent);
    TGridDataGroupRowDefValuesEh* defs = FDataGrouping->GroupRowDefValues();
    const bool groupLineInForce = FOptions.Contains(dgRowLines) || defs->BottomLine()->Color() != clDefault;
    for (int g = shift ? 0 : 1; g <= Level - 2; ++g) {
        const TRect box{ARect.Left + W - LevelIndent * g - LevelIndent, ARect.Top,
                        ARect.Left + W - LevelIndent * g - 1, ARect.Bottom};
        c->Brush()->SetColor(GroupStyledColor(LevelColor(FDataGrouping.get(), Level - g - 2)));
        c->FillRect(box);
        if (groupLineInForce) {
            c->Pen()->SetColor(lines->GetDataVertColor());
            c->MoveTo(box.Right, box.Top);
            c->LineTo(box.Right, box.Bottom);
            if (FOptions.Contains(dgRowLines) && g + nextLevel < Level && drawLine) {
                c->Pen()->SetColor(lines->GetDataHorzColor());
                c->MoveTo(box.Left, box.Bottom - 1);
                c->LineTo(box.Right + 1, box.Bottom - 1);
            }
        }
    }
    if (drawLine) ARect.Bottom -= 1;
}

void TCustomDBGridEh::DrawGroupFooterIndent(int, int DataRow, bool, const TRect& ARect, TGridDrawState,
                                            int Level) {
    TCanvas* c = Canvas();
    const bool shift = FDataGrouping->ShiftFolldataGroupRow();
    const int K = shift ? Level : Level - 1;
    const int W =
        std::max(0, shift ? LevelIndent * Level - LevelIndent : LevelIndent * Level - 2 * LevelIndent);
    c->Brush()->SetColor(GroupStyledColor(Color()));
    if (W > 0) c->FillRect(TRect{ARect.Left, ARect.Top, ARect.Left + W, ARect.Bottom});
    const TColor lc = FFooterParams->GetHorzLineColor();
    const bool rowLines = FOptions.Contains(dgRowLines);
    // The cell gives up its last pixel row to this line (also without an indent): it is drawn
    // here or not at all.
    if (rowLines) {
        c->Pen()->SetColor(lc);
        c->MoveTo(std::max(ARect.Left, ARect.Left + W - 1), ARect.Bottom - 1);
        c->LineTo(ARect.Right, ARect.Bottom - 1);
    }
    TGroupDataTreeNodeEh* nextNode = nullptr;
    const int N = NextRowLevel(FDataGrouping->GroupDataTree(), DataRow, &nextNode);
    const bool nextIsFooter = nextNode && nextNode->NodeType() == dntDataGroupFooterEh;
    const int S = !nextIsFooter && !shift ? 1 : 0;
    for (int e = 0; e <= K - 2; ++e) {
        const TRect box{ARect.Left + W - LevelIndent * e - LevelIndent, ARect.Top,
                        ARect.Left + W - LevelIndent * e - 1, ARect.Bottom};
        c->Brush()->SetColor(GroupStyledColor(LevelColor(FDataGrouping.get(), Level - e - 2)));
        c->FillRect(box);
        if (rowLines) {
            c->Pen()->SetColor(lc);
            const int b = e > 0 && nextIsFooter ? box.Bottom - GridLineWidth() : box.Bottom;
            c->MoveTo(box.Right, box.Top);
            c->LineTo(box.Right, b);
            if (e + N + S < Level) {
                c->MoveTo(box.Left, box.Bottom - 1);
                c->LineTo(box.Right + 1, box.Bottom - 1);
            }
        }
    }
}

void TCustomDBGridEh::DrawGroupFooterCell(int ACol, int ARow, TPoint, TGridDrawState AState,
                                          const TRect& ARect, int DataCol, int DataRow) {
    TCanvas* c = Canvas();
    TGroupDataTreeNodeEh* node = CurInstantReadNode();
    if (!node) return;
    // In a row panel the current cell is the panel's selected column.
    const bool currentCell = RowPanelMode() ? DataCol == FInRowPanelCol : ACol == Col();
    if (IsActiveControl() && ARow == Row() && currentCell) AState.Include(gdFocused);
    TRect r = ARect;
    // The cell's look and text margins go into the grid's cell parameters, as for a data cell.
    TAxisColCellParamsEh* params = GetCellParamsRecord();
    params->FThe3DRect = IsFixedStyleCell(TGridCoord{ACol, ARow}, AState);
    {
        int mTop = 0, mLeft = 0;
        DataCellMargins(params->FThe3DRect, Flat(), mTop, mLeft);
        params->FXFrameOffs = Byte(mLeft);
        params->FYFrameOffs = Byte(mTop);
    }
    if (!RowPanelMode() && DataColumn(DataCol) == VisibleColumn(0)) {
        DrawGroupFooterIndent(DataCol, DataRow, params->FThe3DRect, ARect, AState, node->Level());
        r.Left += FDataGrouping->ShiftFolldataGroupRow() ? LevelIndent * node->Level() - LevelIndent
                                                         : LevelIndent * node->Level() - 2 * LevelIndent;
        r.Left = std::min(std::max(r.Left, ARect.Left), ARect.Right);
        if (FOptions.Contains(dgRowLines)) r.Bottom -= 1;
    }
    TColumnEh* column = DataColumn(DataCol);
    TGridDataGroupFooterEh* footer = node->DataGroupFooter();
    const int itemIdx = footer && column ? footer->ColumnItems()->ItemIndexByColumn(column) : -1;
    TGridDataGroupFooterColumnItemEh* item = itemIdx >= 0 ? footer->ColumnItems()->Item(itemIdx) : nullptr;
    Variant value;
    String text;
    if (item) {
        value = item->AggrValue(node);
        text = item->ConvertToDisplayText(value, node);
        c->Font()->Assign(item->Font());
        c->Font()->SetColor(GroupStyledFontColor(c->Font()->Color()));
        c->Brush()->SetColor(GroupStyledColor(item->Color()));
    } else {
        c->Font()->Assign(footer ? footer->Font() : FooterFont());
        c->Brush()->SetColor(footer ? footer->Color() : FooterColor());
    }
    TColor color = c->Brush()->Color();
    HighlightDataCellColor(DataCol, DataRow, c->Font(), color, AState, text);
    FGroupFooterParams.FColor = color;
    FGroupFooterParams.FText = text;
    FGroupFooterParams.FFont = c->Font();
    FGroupFooterParams.FState = AState;
    FGroupFooterParams.FValue = value;
    if (item && OnDataGroupGetFooterParams) {
        OnDataGroupGetFooterParams(this, node, item, &FGroupFooterParams);
        // The handler changed the rows (the footer and its items may be gone): the frame is
        // painted again.
        if (CurInstantReadNode() != node) return;
    }
    c->Brush()->SetColor(FGroupFooterParams.FColor);
    // The handler's text is written (its changes would otherwise be lost).
    WriteCellText(column, c, column && column->EndEllipsis(), false, column ? column->Layout() : tlCenter,
                  item ? item->Alignment() : taRightJustify, FGroupFooterParams.FText, params->FYFrameOffs,
                  params->FXFrameOffs, true, r);
}

bool TCustomDBGridEh::DrawGroupGrandTotalCell(int ACol, int ARow, TGridDrawState AState, const TRect& ARect,
                                              int DataCol, int FooterRow) {
    if (!FDataGrouping) return false;
    TGridDataGroupFootersEh* footers = FDataGrouping->Footers();
    if (FooterRow >= footers->VisibleItemsCount()) return false;
    TCanvas* c = Canvas();
    TGridDataGroupFooterEh* footer = footers->GetVisibleFooter(FooterRow);
    TColumnEh* column = DataColumn(DataCol);
    const int itemIdx = column ? footer->ColumnItems()->ItemIndexByColumn(column) : -1;
    TGridDataGroupFooterColumnItemEh* item = itemIdx >= 0 ? footer->ColumnItems()->Item(itemIdx) : nullptr;
    // The grand totals live in the root's footer node of this footer.
    TGroupDataTreeNodeEh* root = FDataGrouping->GroupDataTree()->Root();
    TGroupDataTreeNodeEh* footerNode = nullptr;
    for (int i = 0; root && i < root->FooterItemCount(); ++i)
        if (root->GetFooterItem(i)->DataGroupFooter() == footer) footerNode = root->GetFooterItem(i);
    Variant value;
    String text;
    if (item && footerNode && FDataGrouping->IsGroupingWorks()) {
        value = item->AggrValue(footerNode);
        text = item->ConvertToDisplayText(value, footerNode);
    }
    c->Font()->Assign(item ? item->Font() : footer->Font());
    TColor color = item ? item->Color() : footer->Color();
    FGroupFooterParams.FColor = color;
    FGroupFooterParams.FText = text;
    FGroupFooterParams.FFont = c->Font();
    FGroupFooterParams.FState = AState;
    FGroupFooterParams.FValue = value;
    if (item && footerNode && OnDataGroupGetFooterParams) {
        OnDataGroupGetFooterParams(this, footerNode, item, &FGroupFooterParams);
        // The handler may have taken the footer or the column away: the cell is written with
        // what is there now (the frame is painted again when the rows changed).
        if (!FDataGrouping || FooterRow >= FDataGrouping->Footers()->VisibleItemsCount()) return true;
        footer = FDataGrouping->Footers()->GetVisibleFooter(FooterRow);
        column = DataColumn(DataCol);
        const int now = column ? footer->ColumnItems()->ItemIndexByColumn(column) : -1;
        item = now >= 0 ? footer->ColumnItems()->Item(now) : nullptr;
    }
    c->Brush()->SetColor(FGroupFooterParams.FColor);
    const bool the3D = IsFixedStyleCell(TGridCoord{ACol, ARow}, AState);
    TRect r = ARect;
    if (the3D) r.Inflate(-1, -1);
    int mTop = 0, mLeft = 0;
    DataCellMargins(the3D, Flat(), mTop, mLeft);
    WriteCellText(column, c, true, false, column ? column->Layout() : tlCenter,
                  item ? item->Alignment() : taRightJustify, FGroupFooterParams.FText, mTop, mLeft, true, r);
    if (the3D) DrawButtonEdges(c, ARect, Flat(), true, true, false, Flat() && ThemesInUse());
    return true;
}

bool TCustomDBGridEh::HighlightGroupDataCellColor(int, int DataRow, const String&, TGridDrawState AState,
                                                  TColor& AColor, TFont* AFont) {
    bool focusHighlight = Focused() && FOptionsEh.Contains(dghHighlightFocus);
    const bool current = DataRow + TopDataOffset() == Row();
    if (current) {
        focusHighlight = true;
        AState.Include(gdSelected);
    }
    const bool result = (AState.Contains(gdSelected) || current) &&
                        (FOptions.Contains(dgAlwaysShowSelection) || focusHighlight) && UpdateLock() == 0;
    if (!result) return false;
    TDBGridEhStyle& style = PaintStyle();
    if (IsFocusInside()) {
        AColor = style.GetSelectionColor();
        if (AFont) AFont->SetColor(style.GetSelectionFontColor());
        if (style.IsCustomStyleActive()) {
            // A custom visual style paints a selected group row as it paints a selected cell.
            const TThemedElementDetails details = TCustomStyleServices::GetElementDetails(tgCellSelected);
            TColor fill = clNone;
            TColor text = clNone;
            if (StyleServices()->GetElementColor(details, ecFillColor, fill) && fill != clNone) AColor = fill;
            if (StyleServices()->GetElementColor(details, ecTextColor, text) && text != clNone && AFont)
                AFont->SetColor(text);
        }
    } else if (current) {
        AColor = style.GetSelectionInactiveColor();
        if (AFont) AFont->SetColor(style.GetSelectionFontColor());
    } else {
        AColor = clBtnFace;
    }
    return true;
}

int TCustomDBGridEh::CalcGroupRowHeight(TGroupDataTreeNodeEh* Node) {
    if (!HandleAllocated() || !Node) return 0;
    const int lineExtra = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
    if (Node->NodeType() == dntDataGroupEh) {
        TGridDataGroupLevelEh* level = Node->DataGroupLevel();
        if (!level) return DefaultRowHeight();
        const int th = TextHeightWg(level->Font());
        int h;
        if (level->RowHeight() == 0 && level->RowLines() == 0)
            h = th + (Flat() ? 1 : 3) + lineExtra;
        else
            h = (level->RowLines() > 0 ? level->RowLines() * th : 0) + level->RowHeight();
        if (OnDataGroupGetRowParams && FIntMemTable) {
            FIntMemTable->InstantReadEnter(std::max(0, Node->DataSetRecordViewNo()));
            TryFinally(
                [&] {
                    FGroupRowParams.FColor = 0;
                    FGroupRowParams.FImageList = nullptr;
                    FGroupRowParams.FImageIndex = 0;
                    FGroupRowParams.FGroupRowText = level->GetGroupRowText(Node);
                    FGroupRowParams.FFont = Canvas()->Font();
                    FGroupRowParams.FState = TGridDrawState();
                    OnDataGroupGetRowParams(this, Node, &FGroupRowParams);
                    if (FGroupRowParams.FImageList) h = std::max(h, FGroupRowParams.FImageList->Height() + 2);
                },
                [&] { FIntMemTable->InstantReadLeave(); });
        }
        return h;
    }
    if (Node->NodeType() == dntDataGroupFooterEh) return GroupFooterRowHeight(Node->DataGroupFooter());
    return DefaultRowHeight();
}

// A group footer row, inside the tree or as a grand total, is as high as its tallest item font
// needs (the footer rows' line count and height when they are set).
int TCustomDBGridEh::GroupFooterRowHeight(TGridDataGroupFooterEh* Footer) {
    const int th = GroupFooterTextHeight(Footer, FooterFont());
    if (FFooterParams->RowLines() > 0 || FFooterParams->RowHeight() > 0)
        return FFooterParams->RowLines() * th + FFooterParams->RowHeight();
    return th + (Flat() ? 1 : 3) + (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
}

void TCustomDBGridEh::GroupingCellBorder(int ACol, int ARow, int DataCol, int DataRow,
                                         TGridCellBorderTypeEh Border, TColor& Color, bool& Drawn) {
    if (Border == cbtTopEh || !GroupingShowsRows() || !DataLink()->Active()) return;
    TGroupDataTreeNodeEh* node = FlatNode(DataRow);
    if (!node) return;
    if (node->NodeType() == dntDataGroupEh) {
        // A group row is one band: no column lines inside it; it draws its own line below.
        if (Border == cbtRightEh && ACol != FLastVisibleCol && ACol != GetFullColCount() - 1) Drawn = false;
        if (Border == cbtBottomEh) Drawn = false;
        return;
    }
    if (node->NodeType() == dntDataGroupFooterEh) {
        FooterCellBorder(ARow, Border, Color, Drawn);
    } else if (Border == cbtBottomEh) {
        // A record closes off the group row or group footer that follows it, also without
        // horizontal data lines.
        const TColor horz = GridLineParams()->GetDataHorzColor();
        if (DataRow < FullDataRowCount() - 1) {
            TGroupDataTreeNodeEh* next = FlatNode(DataRow + 1);
            if (next && next->NodeType() == dntDataGroupEh) {
                Color = horz;
                Drawn = horz != clNone;
            } else if (next && next->NodeType() == dntDataGroupFooterEh) {
                FooterCellBorder(ARow, Border, Color, Drawn);
            }
        } else if (!GridLineParams()->GridBoundaries()) {
            Color = horz;
            Drawn = horz != clNone;
        }
    }
    // The first column carries the level indents, which draw their own lines.
    if (Border == cbtBottomEh && VisibleColumnCount() > 0 && DataColumn(DataCol) == VisibleColumn(0))
        Drawn = false;
}
