// The data grid's selection holders, the keyboard and mouse extension of a selection, the edit
// actions and the delete / clear of what is selected.

#include "lib/dbgrid/DBGridEhSelection.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/dbgrid/DBGridEhLayout.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/PlatformEh.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QStringList>

#include <algorithm>

namespace {

// All four sides are -1; callers test Left < 0 for "no rectangle".
constexpr TGridRect kNoRect{-1, -1, -1, -1};

TDataSet* GridDataSet(TCustomDBGridEh* Grid) {
    if (!Grid || !Grid->DataSource()) return nullptr;
    return Grid->DataSource()->DataSet();
}

bool GridLinkActive(TCustomDBGridEh* Grid) {
    return Grid && Grid->DataLink() && Grid->DataLink()->Active();
}

// The bounds are inclusive, so rectangles that share only an edge cell count as overlapping:
// {0,0,2,2} and {2,2,4,4} meet at cell (2,2).
bool RectsIntersect(const TGridRect& A, const TGridRect& B) {
    return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

// Clears one column's value(s) on the current record: lookup columns clear their key fields.
void ClearColumnValue(TColumnEh* Column) {
    if (!Column->CanModify(false)) return;
    TField* field = Column->Field();
    if (!field) return;
    std::vector<TField*> targets;
    if (field->FieldKind() == fkLookup) {
        TDataSet* ds = field->DataSet();
        for (const String& name : field->KeyFields().split(';', Qt::SkipEmptyParts))
            if (TField* f = ds->FindField(name.trimmed())) targets.push_back(f);
    } else {
        targets.push_back(field);
    }
    for (TField* f : targets) {
        TDataSet* ds = f->DataSet();
        if (!ds->CanModify()) continue;
        ds->Edit();
        if (ds->State() == dsEdit || ds->State() == dsInsert) f->Clear();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TBookmarkListEh

TDataSet* TBookmarkListEh::ReadDataSet() {
    return GridDataSet(FGrid);
}

void TBookmarkListEh::NotifyListChanged() {
    if (FGrid) FGrid->Invalidate();
}

// Selecting the current row is refused when there is no data set or it is empty; deselecting
// always goes through. The current row is repainted either way.
void TBookmarkListEh::WriteCurrentRowSelected(bool Value) {
    TDataSet* ds = ReadDataSet();
    if (Value && (!ds || ds->IsEmpty())) return;
    TBMListEh::WriteCurrentRowSelected(Value);
    if (FGrid) FGrid->InvalidateRow(FGrid->Row());
}

// After the base handling, a non-empty list takes over the grid's selection: any other selection
// kind is cleared and the type becomes record bookmarks. UpdateState then falls back to no
// selection if the list is empty.
void TBookmarkListEh::DropFindCache(const TBookmark& Bookmark) {
    TBMListEh::DropFindCache(Bookmark);
    if (!FGrid) return;
    TDBGridEhSelection* sel = FGrid->Selection();
    if (sel->SelectionType() != gstRecordBookmarks && Count() > 0) {
        sel->Clear();
        sel->SetSelectionType(gstRecordBookmarks);
    }
    sel->UpdateState();
    sel->NotifyChanged();
}

void TBookmarkListEh::UpdateOwnerState() {
    if (FGrid) FGrid->Selection()->UpdateState();
}

// The base references are always dropped; the base list is cleared only when it holds items.
void TBookmarkListEh::Clear() {
    FRowsRef.clear();
    if (Count() > 0) TBMListEh::Clear();
}

// Only the rows on screen are scanned. The result spans from the first to the last selected row
// among them, across all columns 0 to ColCount - 1, unselected rows in between included. Over a
// memory table the scan reads from TopRow - TopDataOffset through one row past the visible count,
// bounded by the row count: TopRow 5, offset 1 and 20 visible rows read rows 4 to 24.
TGridRect TBookmarkListEh::SelectionToGridRect() {
    TGridRect r = kNoRect;
    if (!FGrid || !GridLinkActive(FGrid) || Count() == 0) return r;
    TDataSet* ds = ReadDataSet();
    int first = -1, last = -1;
    const int offset = FGrid->TopDataOffset();
    auto visit = [&](int dataRow, const TBookmark& bm) {
        int index = 0;
        if (Find(bm, index)) {
            if (first < 0) first = dataRow;
            last = dataRow;
        }
    };
    if (FGrid->IntMemTable()) {
        const int top = std::max(0, FGrid->TopRow() - offset);
        const int rows =
            std::min(FGrid->IntMemTable()->InstantReadRowCount(), top + FGrid->VisibleRowCount() + 1);
        for (int i = top; i < rows; ++i) {
            FGrid->InstantReadRowEnter(i);
            const TBookmark bm = ds->Bookmark();
            FGrid->InstantReadRowLeave();
            visit(i, bm);
        }
    } else {
        TDataLink* link = FGrid->DataLink();
        const int saved = link->ActiveRecord();
        struct Back {
            TDataLink* l;
            int a;
            ~Back() { l->SetActiveRecord(a); }
        } back{link, saved};
        for (int i = 0; i < link->RecordCount(); ++i) {
            link->SetActiveRecord(i);
            visit(i, ds->Bookmark());
        }
    }
    if (first < 0) return r;
    return TGridRect{0, first + offset, FGrid->ColCount() - 1, last + offset};
}

void TBookmarkListEh::Assign(TBookmarkListEh* Source) {
    Clear();
    for (int i = 0; i < Source->Count(); ++i)
        AppendItem(Source->Items(i));
}

// The result holds only FRowsRef: for each row of the source's memory table whose bookmark is
// selected in the source, the row's record reference. The own bookmark list is left empty. A
// source without a grid, a memory table or an active link gives an empty result. Each instant read
// is left in the cleanup, even when Find throws.
void TBookmarkListEh::AssignAsBaseRef(TBookmarkListEh* Source) {
    Clear();
    TCustomDBGridEh* src = Source->FGrid;
    if (!src || !src->IntMemTable() || !GridLinkActive(src)) return;
    IMemTableEh* mt = src->IntMemTable();
    TDataSet* ds = GridDataSet(src);
    for (int i = 0; i < mt->InstantReadRowCount(); ++i) {
        mt->InstantReadEnter(i);
        TryFinally(
            [&] {
                int index = 0;
                if (Source->Find(ds->Bookmark(), index)) FRowsRef.push_back(mt->GetRec());
            },
            [&] { mt->InstantReadLeave(); });
    }
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhSelectionRect

bool TDBGridEhSelectionRect::IsDataAvailable() {
    return GridDataSet(FGrid) && GridLinkActive(FGrid);
}

// LeftCol and RightCol are the smaller and larger corner column; both raise when there is no data
// set or no active link.
int TDBGridEhSelectionRect::LeftCol() {
    if (!IsDataAvailable())
        RaiseInvalidGridOperation(QStringLiteral("Error in TDBGridEhSelectionRect.GetLeftCol"));
    return std::min(FAnchor.Col, FShiftCell.Col);
}

int TDBGridEhSelectionRect::RightCol() {
    if (!IsDataAvailable())
        RaiseInvalidGridOperation(QStringLiteral("Error in TDBGridEhSelectionRect.GetRightCol"));
    return std::max(FAnchor.Col, FShiftCell.Col);
}

// Held rows are kept in view order, so the first one is the top. Otherwise the corners' records
// are compared, and a tie goes to the anchor.
TBookmark TDBGridEhSelectionRect::TopRow() {
    if (!IsDataAvailable())
        RaiseInvalidGridOperation(QStringLiteral("Error in TDBGridEhSelectionRect.GetTopRow"));
    if (HoldsRows()) return FRows.front();
    TDataSet* ds = GridDataSet(FGrid);
    return CompareRecordBookmarks(ds, FAnchor.Row, FShiftCell.Row) <= 0 ? FAnchor.Row : FShiftCell.Row;
}

TBookmark TDBGridEhSelectionRect::BottomRow() {
    if (!IsDataAvailable())
        RaiseInvalidGridOperation(QStringLiteral("Error in TDBGridEhSelectionRect.GetBottomRow"));
    if (HoldsRows()) return FRows.back();
    TDataSet* ds = GridDataSet(FGrid);
    return CompareRecordBookmarks(ds, FAnchor.Row, FShiftCell.Row) < 0 ? FShiftCell.Row : FAnchor.Row;
}

// With held rows, lower_bound needs FRows ordered as CompareRecordBookmarks orders them; the
// column must also lie between the corners. Without held rows the test is inclusive on both
// records and both columns.
bool TDBGridEhSelectionRect::DataCellSelected(int ColumnIndex, const TBookmark& Bookmark) {
    if (!IsDataAvailable())
        RaiseInvalidGridOperation(QStringLiteral("Error in function TDBGridEhSelectionRect.CellSelected"));
    TDataSet* ds = GridDataSet(FGrid);
    if (HoldsRows()) {
        if (ColumnIndex < LeftCol() || ColumnIndex > RightCol()) return false;
        const auto it = std::lower_bound(
            FRows.begin(), FRows.end(), Bookmark,
            [ds](const TBookmark& A, const TBookmark& B) { return CompareRecordBookmarks(ds, A, B) < 0; });
        return it != FRows.end() && CompareRecordBookmarks(ds, *it, Bookmark) == 0;
    }
    return CompareRecordBookmarks(ds, TopRow(), Bookmark) <= 0 &&
           CompareRecordBookmarks(ds, Bookmark, BottomRow()) <= 0 && LeftCol() <= ColumnIndex &&
           ColumnIndex <= RightCol();
}

// FRowsFirst of -1 means no known run of view rows, so the next TakeRows rebuilds fully.
void TDBGridEhSelectionRect::Clear() {
    FAnchor = TDBCell();
    FShiftCell = TDBCell();
    FRows.clear();
    FRowsFirst = -1;
    if (FGrid) {
        FGrid->Invalidate();
        FGrid->Selection()->NotifyChanged();
    }
}

// Copies the corners, the held rows, their starting row and the change count, after clearing the
// target, which repaints and notifies.
void TDBGridEhSelectionRect::Assign(TDBGridEhSelectionRect* Source) {
    Clear();
    FAnchor = Source->FAnchor;
    FShiftCell = Source->FShiftCell;
    FRows = Source->FRows;
    FRowsFirst = Source->FRowsFirst;
    FRowsCount = Source->FRowsCount;
}

// The view rows between the corners, taken as the records standing there now.
void TDBGridEhSelectionRect::TakeRows() {
    // Both corners' rows in the memory table's view. When either is not found (no memory table, no
    // anchor, no data), the held rows are dropped.
    IMemTableEh* mt = FGrid ? FGrid->IntMemTable() : nullptr;
    int a = -1, b = -1;
    if (mt && FAnchor.Col >= 0 && IsDataAvailable()) {
        a = mt->InstantReadIndexOfBookmark(FAnchor.Row);
        b = mt->InstantReadIndexOfBookmark(FShiftCell.Row);
    }
    if (a < 0 || b < 0) {
        FRows.clear();
        FRowsFirst = -1;
        return;
    }
    if (a > b) std::swap(a, b);
    TDataSet* ds = GridDataSet(FGrid);
    auto* table = dynamic_cast<TCustomMemTableEh*>(ds);
    // The table's view change count at this take. The held rows are reused only while this count
    // stays the same, since any other view change may have moved rows.
    const uint64_t count = table ? table->ViewChangeCount() : 0;
    auto at = [&](int Row) {
        TBookmark bm;
        mt->InstantReadEnter(Row);
        TryFinally([&] { bm = ds->Bookmark(); }, [&] { mt->InstantReadLeave(); });
        return bm;
    };
    // A corner dragged over rows that stayed where they were: only the rows it passed change,
    // so that a drag over many rows costs what it passes, not the whole rectangle each step.
    const int last = FRowsFirst + int(FRows.size()) - 1;
    // The incremental path needs a known previous run, an unchanged view and old and new ranges
    // that overlap. For example, old rows 10 to 20 and new corners at rows 12 and 25: 10 and 11
    // are popped from the front, nothing leaves the back, and rows 21 to 25 are read and pushed at
    // the back.
    if (table && FRowsFirst >= 0 && !FRows.empty() && FRowsCount == count && FRowsFirst <= b && a <= last) {
        for (int r = FRowsFirst; r < a; ++r)
            FRows.pop_front();
        for (int r = last; r > b; --r)
            FRows.pop_back();
        for (int r = std::max(FRowsFirst, a) - 1; r >= a; --r)
            FRows.push_front(at(r));
        for (int r = std::min(last, b) + 1; r <= b; ++r)
            FRows.push_back(at(r));
    } else {
        FRows.clear();
        FRowsFirst = -1;
        for (int r = a; r <= b; ++r)
            FRows.push_back(at(r));
    }
    // The run start is kept only with a memory table; otherwise -1 forces a full rebuild next
    // time.
    FRowsFirst = table ? a : -1;
    FRowsCount = count;
}

// Drops held records no longer found in the view or no longer valid, reads each bookmark again at
// its row, and puts them back in view order. The selection is repainted and notified only when the
// list differs from before.
void TDBGridEhSelectionRect::RefreshRows() {
    if (!HoldsRows() || !IsDataAvailable()) return;
    TDataSet* ds = GridDataSet(FGrid);
    IMemTableEh* mt = FGrid->IntMemTable();
    // Each record's row once, and its bookmark taken anew there, so later reads find it at once.
    std::vector<std::pair<int, TBookmark>> rows;
    rows.reserve(FRows.size());
    for (const TBookmark& bm : FRows) {
        const int row = mt ? mt->InstantReadIndexOfBookmark(bm) : -1;
        if (row < 0 || !ds->BookmarkValid(bm)) continue;
        if (mt) {
            mt->InstantReadEnter(row);
            TryFinally([&] { rows.emplace_back(row, ds->Bookmark()); }, [&] { mt->InstantReadLeave(); });
        }
    }
    std::sort(rows.begin(), rows.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    const bool changed =
        rows.size() != FRows.size() ||
        !std::equal(rows.begin(), rows.end(), FRows.begin(), [ds](const auto& A, const TBookmark& B) {
            return CompareRecordBookmarks(ds, A.second, B) == 0;
        });
    FRows.clear();
    for (auto& r : rows)
        FRows.push_back(std::move(r.second));
    // Still a run of rows when none left and none moved apart.
    const bool run = !rows.empty() && rows.back().first - rows.front().first + 1 == int(rows.size());
    auto* table = dynamic_cast<TCustomMemTableEh*>(ds);
    FRowsFirst = run && table ? rows.front().first : -1;
    FRowsCount = table ? table->ViewChangeCount() : 0;
    if (FRows.empty()) {
        // None of the selected records is left.
        if (FGrid->Selection()->SelectionType() == gstRectangle)
            FGrid->Selection()->Clear();
        else
            Clear();
        return;
    }
    if (changed) {
        FGrid->Invalidate();
        FGrid->Selection()->NotifyChanged();
    }
}

// Held rows are refreshed and then copied. Otherwise the data set is walked from the top corner to
// the bottom one, which leaves it positioned at the last record read; callers restore the position
// themselves. The walk stops at Eof if the bottom record is never matched.
std::vector<TBookmark> TDBGridEhSelectionRect::RowBookmarks() {
    if (HoldsRows()) {
        RefreshRows();
        return std::vector<TBookmark>(FRows.begin(), FRows.end());
    }
    std::vector<TBookmark> rows;
    if (!IsDataAvailable() || FAnchor.Col < 0) return rows;
    TDataSet* ds = GridDataSet(FGrid);
    const TBookmark bottom = BottomRow();
    ds->GotoBookmark(TopRow());
    while (!ds->Eof()) {
        rows.push_back(ds->Bookmark());
        if (CompareRecordBookmarks(ds, rows.back(), bottom) == 0) break;
        ds->Next();
    }
    return rows;
}

namespace {
// The data row that shows a memory-table view row while group rows are shown: the record's own
// row, or the row of the nearest expanded group that hides it; -1 when it is not in the tree.
int GroupedDataRow(TCustomDBGridEh* Grid, int ViewRow) {
    TGridGroupDataTreeEh* tree = Grid->DataGrouping()->GroupDataTree();
    for (TGroupDataTreeNodeEh* n = tree->GetNodeByRecordViewNo(ViewRow); n; n = n->Parent())
        if (const int i = tree->IndexOfVisibleNode(n); i >= 0) return i;
    return -1;
}
} // namespace

// The grid row of a record: by instant-read index over a memory table (through the group rows
// while they are shown), else among the buffered records (before the first gives the first
// row, not found gives the last).
int TDBGridEhSelectionRect::BookmarkToGridRow(const TBookmark& Bookmark) {
    const int offset = FGrid->TopDataOffset();
    if (IMemTableEh* mt = FGrid->IntMemTable()) {
        const int viewRow = mt->InstantReadIndexOfBookmark(Bookmark);
        if (viewRow >= 0 && FGrid->GroupingShowsRows()) return GroupedDataRow(FGrid, viewRow) + offset;
        return viewRow + offset;
    }
    TDataSet* ds = GridDataSet(FGrid);
    TDataLink* link = FGrid->DataLink();
    const int saved = link->ActiveRecord();
    struct Back {
        TDataLink* l;
        int a;
        ~Back() { l->SetActiveRecord(a); }
    } back{link, saved};
    // The buffered records are scanned in order. For example, with an offset of 1, a bookmark
    // equal to the third buffered record gives row 3, and one before the first gives row 1. Back
    // restores the active record on every return.
    const int n = link->RecordCount();
    for (int i = 0; i < n; ++i) {
        link->SetActiveRecord(i);
        const int c = CompareRecordBookmarks(ds, Bookmark, ds->Bookmark());
        if (c == 0) return i + offset;
        if (c < 0 && i == 0) return offset;
    }
    return std::max(0, n - 1) + offset;
}

// Either corner without a column gives no rectangle. Columns are shifted by the indicator offset
// and both axes are normalized.
TGridRect TDBGridEhSelectionRect::CellsToGridRect(const TDBCell& Cell1, const TDBCell& Cell2) {
    if (!IsDataAvailable() || Cell1.Col < 0 || Cell2.Col < 0) return kNoRect;
    const int io = FGrid->IndicatorOffset();
    const int r1 = BookmarkToGridRow(Cell1.Row);
    const int r2 = BookmarkToGridRow(Cell2.Row);
    return TGridRect{std::min(Cell1.Col, Cell2.Col) + io, std::min(r1, r2),
                     std::max(Cell1.Col, Cell2.Col) + io, std::max(r1, r2)};
}

// Repaints the parts of the two rectangles that are not in both.
void TDBGridEhSelectionRect::InvalidateDifference(TGridRect O, TGridRect N) {
    if (O.Left < 0) {
        if (N.Left >= 0) FGrid->InvalidateCellRect(N);
        return;
    }
    if (N.Left < 0 || !RectsIntersect(O, N)) {
        FGrid->InvalidateCellRect(O);
        if (N.Left >= 0) FGrid->InvalidateCellRect(N);
        return;
    }
    const TGridRect u{std::min(O.Left, N.Left), std::min(O.Top, N.Top), std::max(O.Right, N.Right),
                      std::max(O.Bottom, N.Bottom)};
    const TGridRect i{std::max(O.Left, N.Left), std::max(O.Top, N.Top), std::min(O.Right, N.Right),
                      std::min(O.Bottom, N.Bottom)};
    if (u.Top < i.Top) FGrid->InvalidateCellRect(TGridRect{u.Left, u.Top, u.Right, i.Top - 1});
    if (i.Bottom < u.Bottom) FGrid->InvalidateCellRect(TGridRect{u.Left, i.Bottom + 1, u.Right, u.Bottom});
    if (u.Left < i.Left) FGrid->InvalidateCellRect(TGridRect{u.Left, i.Top, i.Left - 1, i.Bottom});
    if (i.Right < u.Right) FGrid->InvalidateCellRect(TGridRect{i.Right + 1, i.Top, u.Right, i.Bottom});
}

// Column and record selections are cleared first. The anchor moves to the clicked cell when not
// extending, when it was never set, or when its record is gone. A single cell leaves the type at
// none and holds no rows, since the grid shows it as the current cell. Listeners are notified only
// when a corner moved.
void TDBGridEhSelectionRect::Select(int ColumnIndex, const TBookmark& Bookmark, bool ExtendSelection) {
    TDBGridEhSelection* sel = FGrid->Selection();
    if (sel->SelectionType() != gstRectangle && sel->SelectionType() != gstNon) sel->Clear();
    const TDBCell oldAnchor = FAnchor, oldShift = FShiftCell;
    // An anchor whose record left the data set starts the rectangle anew.
    TDataSet* ds = GridDataSet(FGrid);
    if (FAnchor.Col < 0 || FAnchor.Row.empty() || !ExtendSelection ||
        (FGrid->IntMemTable() && ds && !ds->BookmarkValid(FAnchor.Row)))
        FAnchor = TDBCell{ColumnIndex, Bookmark};
    FShiftCell = TDBCell{ColumnIndex, Bookmark};
    const bool single =
        FAnchor.Col == FShiftCell.Col &&
        (ds ? CompareRecordBookmarks(ds, FAnchor.Row, FShiftCell.Row) == 0 : FAnchor.Row == FShiftCell.Row);
    if (single)
        FRows.clear();
    else
        TakeRows();
    sel->SetSelectionType(single ? gstNon : gstRectangle);
    if (FGrid->HandleAllocated() && IsDataAvailable()) {
        TGridRect o = CellsToGridRect(oldAnchor, oldShift);
        const TGridRect n = CellsToGridRect(FAnchor, FShiftCell);
        // A single cell is painted as the current cell, a row strip as selected cells.
        if (o.Left >= 0 && o.Left == o.Right && o.Top == o.Bottom && n.Top == n.Bottom) {
            o.Left = FGrid->IndicatorOffset();
            o.Right = FGrid->ColCount() - 1;
        }
        InvalidateDifference(o, n);
    }
    if (!(oldAnchor == FAnchor) || !(oldShift == FShiftCell)) sel->NotifyChanged();
}

// Over a memory table the corners' view rows are used, and a corner not found gives no rectangle.
// Over buffered records the top is the first record at or after the top corner and the bottom is
// the last one at or before the bottom corner. The result is thus clipped to the rows on screen,
// and it is empty when bottom ends above top.
TGridRect TDBGridEhSelectionRect::SelectionToGridRect() {
    if (!IsDataAvailable() || FAnchor.Col < 0) return kNoRect;
    const int io = FGrid->IndicatorOffset();
    const int offset = FGrid->TopDataOffset();
    int top = -1, bottom = -1;
    if (IMemTableEh* mt = FGrid->IntMemTable()) {
        top = mt->InstantReadIndexOfBookmark(TopRow());
        bottom = mt->InstantReadIndexOfBookmark(BottomRow());
        if (top >= 0 && bottom >= 0 && FGrid->GroupingShowsRows()) {
            // Group rows reorder the records on screen: the rows between the two corners' rows.
            const int a = GroupedDataRow(FGrid, top), b = GroupedDataRow(FGrid, bottom);
            top = std::min(a, b);
            bottom = std::max(a, b);
        }
    } else {
        TDataSet* ds = GridDataSet(FGrid);
        TDataLink* link = FGrid->DataLink();
        const TBookmark t = TopRow(), b = BottomRow();
        const int saved = link->ActiveRecord();
        struct Back {
            TDataLink* l;
            int a;
            ~Back() { l->SetActiveRecord(a); }
        } back{link, saved};
        for (int i = 0; i < link->RecordCount(); ++i) {
            link->SetActiveRecord(i);
            const TBookmark bm = ds->Bookmark();
            if (top < 0 && CompareRecordBookmarks(ds, bm, t) >= 0) top = i;
            if (CompareRecordBookmarks(ds, bm, b) <= 0) bottom = i;
        }
    }
    if (top < 0 || bottom < 0 || bottom < top) return kNoRect;
    return TGridRect{LeftCol() + io, top + offset, RightCol() + io, bottom + offset};
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhSelectionCols

TDBGridEhSelection* TDBGridEhSelectionCols::Owner() {
    return FGrid ? FGrid->Selection() : nullptr;
}

// Hidden columns are skipped. DataColOf gives the column's data index, shifted here by the
// indicator offset.
void TDBGridEhSelectionCols::InvalidateColumn(TColumnEh* Column) {
    if (!FGrid || !Column || !Column->Visible()) return;
    const int vi = FGrid->DataColOf(Column);
    if (vi >= 0) FGrid->InvalidateCol(vi + FGrid->IndicatorOffset());
}

// Removed columns are repainted first. Resetting the type notifies through SetSelectionType; when
// the type was already none, listeners are told only if something was removed. Selection::Clear
// sets the type to none before calling this, so that second branch is the one it takes.
void TDBGridEhSelectionCols::Clear() {
    const bool had = Count() > 0;
    for (int i = 0; i < Count(); ++i)
        InvalidateColumn(Columns(i));
    TColumnsEhList::Clear();
    FAnchor = nullptr;
    TDBGridEhSelection* sel = Owner();
    if (!sel) return;
    if (sel->SelectionType() != gstNon)
        sel->SetSelectionType(gstNon);
    else if (had)
        sel->NotifyChanged();
}

// Keeps the list ordered by column Index, inserting before the first column with a higher index.
void TDBGridEhSelectionCols::AddSorted(TColumnEh* Column) {
    for (int i = 0; i < Count(); ++i)
        if (Columns(i)->Index() > Column->Index()) {
            Insert(i, Column);
            return;
        }
    Add(Column);
    if (TDBGridEhSelection* sel = Owner()) sel->NotifyChanged();
}

// Other selection kinds are cleared first. Without AddSel the list is replaced by this column. The
// column becomes both anchor and last shift column, and emptying FShiftSelectedCols starts a new
// shift range.
void TDBGridEhSelectionCols::Select(TColumnEh* Column, bool AddSel) {
    TDBGridEhSelection* sel = Owner();
    if (sel && sel->SelectionType() != gstColumns) sel->Clear();
    if (!AddSel) {
        for (int i = 0; i < Count(); ++i)
            InvalidateColumn(Columns(i));
        TColumnsEhList::Clear();
    }
    if (IndexOf(Column) < 0) AddSorted(Column);
    InvalidateColumn(Column);
    FAnchor = FShiftCol = Column;
    if (sel) sel->SetSelectionType(gstColumns);
    FShiftSelectedCols.Clear();
}

// Toggles one column. The type falls back to none when the list becomes empty.
void TDBGridEhSelectionCols::InvertSelect(TColumnEh* Column) {
    TDBGridEhSelection* sel = Owner();
    if (sel && sel->SelectionType() != gstColumns) sel->Clear();
    if (IndexOf(Column) >= 0) {
        Remove(Column);
        if (sel) sel->NotifyChanged();
    } else {
        AddSorted(Column);
    }
    InvalidateColumn(Column);
    FAnchor = FShiftCol = Column;
    if (sel) sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
    FShiftSelectedCols.Clear();
}

// Extends from the anchor to Column the way a shift-click does. If the anchor is selected, passing
// columns are added; if not, they are removed. FShiftSelectedCols records what this shift range
// changed, so moving back undoes only those columns. With no anchor this is a plain added
// selection.
void TDBGridEhSelectionCols::SelectShift(TColumnEh* Column) {
    TDBGridEhSelection* sel = Owner();
    if (sel && sel->SelectionType() != gstColumns) sel->Clear();
    if (!FAnchor) {
        Select(Column, true);
        FAnchor = Column;
        return;
    }
    TDBGridColumnsEh* cols = FGrid->Columns();
    const int a = FAnchor->Index();
    const int s = FShiftCol ? FShiftCol->Index() : a;
    const int c = Column->Index();
    const bool anchorSelected = IndexOf(FAnchor) >= 0;

    // On the way out, columns are added (visible ones only) or removed, following the anchor's
    // state. On the way back, a column is restored only if this shift range changed it, though it
    // is still repainted. The anchor itself is never removed.
    auto visit = [&](int index, bool extending) {
        TColumnEh* col = cols->Columns(index);
        const bool selected = IndexOf(col) >= 0;
        bool changed = false;
        if (extending) {
            if (anchorSelected && !selected && col->Visible()) {
                AddSorted(col);
                FShiftSelectedCols.Add(col);
                changed = true;
            } else if (!anchorSelected && selected && col != FAnchor) {
                Remove(col);
                FShiftSelectedCols.Add(col);
                changed = true;
            }
        } else {
            if (anchorSelected && selected && col != FAnchor) {
                changed = true;
                if (FShiftSelectedCols.IndexOf(col) >= 0) {
                    Remove(col);
                    FShiftSelectedCols.Remove(col);
                }
            } else if (!anchorSelected && !selected && col->Visible()) {
                changed = true;
                if (FShiftSelectedCols.IndexOf(col) >= 0) {
                    AddSorted(col);
                    FShiftSelectedCols.Remove(col);
                }
            }
        }
        if (changed) {
            InvalidateColumn(col);
            if (sel) sel->NotifyChanged();
        }
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };

    // With anchor 2 selected, shift to 5 adds 3 to 5 and records them. Shift back to 3 runs the
    // last branch from 5 downwards and removes 5 and 4. Shift on to 0 crosses the anchor: 3 is
    // removed, 2 stays, and 1 and 0 are added.
    if (c == s) {
        visit(c, true);
    } else if (s == a) {
        for (int i = a, step = sign(c - a);; i += step) {
            visit(i, true);
            if (i == c) break;
        }
    } else if (sign(s - a) == sign(c - s)) {
        // Further out on the same side: extend from the last shift column.
        for (int i = s, step = sign(c - s);; i += step) {
            visit(i, true);
            if (i == c) break;
        }
    } else {
        // Back towards the anchor or past it: undo down to the anchor, then extend beyond.
        const int step = sign(c - s);
        const bool crosses = sign(c - a) != sign(s - a) && c != a;
        for (int i = s;; i += step) {
            if (!crosses && i == c) break;
            const bool extending = crosses && sign(i - a) != sign(s - a);
            visit(i, extending || (crosses && i == a));
            if (i == c) break;
        }
    }
    FShiftCol = Column;
    if (sel) sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

// Drops every reference to a column that is going away, so no anchor or shift reference is left
// pointing at it.
void TDBGridEhSelectionCols::ColumnLeaving(TColumnEh* Column) {
    if (FAnchor == Column) FAnchor = nullptr;
    if (FShiftCol == Column) FShiftCol = nullptr;
    FShiftSelectedCols.Remove(Column);
    Remove(Column);
}

// Removes columns that no longer belong to the grid's collection, then sorts the rest by Index,
// the comparator returning the difference of the two indexes.
void TDBGridEhSelectionCols::Refresh() {
    if (!FGrid) return;
    for (int i = Count() - 1; i >= 0; --i)
        if (Columns(i)->Collection() != FGrid->Columns()) Delete(i);
    Sort([](void* A, void* B) {
        return static_cast<TColumnEh*>(A)->Index() - static_cast<TColumnEh*>(B)->Index();
    });
}

// Spans from the lowest to the highest selected column index, over all rows, shifted by the
// indicator offset.
TGridRect TDBGridEhSelectionCols::SelectionToGridRect() {
    if (!FGrid || Count() == 0) return kNoRect;
    int lo = INT_MAX, hi = -1;
    for (int i = 0; i < Count(); ++i) {
        lo = std::min(lo, Columns(i)->Index());
        hi = std::max(hi, Columns(i)->Index());
    }
    const int io = FGrid->IndicatorOffset();
    return TGridRect{lo + io, 0, hi + io, FGrid->RowCount()};
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhSelection

TDBGridEhSelection::TDBGridEhSelection(TCustomDBGridEh* AGrid)
    : FColumns(std::make_unique<TDBGridEhSelectionCols>(AGrid)), FGrid(AGrid),
      FRect(std::make_unique<TDBGridEhSelectionRect>(AGrid)),
      FBMList(std::make_unique<TBookmarkListEh>(nullptr)) {
    // Every grid makes a selection: this keeps the column interceptors in any program with a grid
    // (they are registered at start-up; the call does nothing after that).
    RegisterDBGridEhPropertyInterceptors();
}

TDBGridEhSelection::~TDBGridEhSelection() = default;

// The grid's own bookmark list when there is a grid; the private list only when the selection has
// none.
TBookmarkListEh* TDBGridEhSelection::Rows() const {
    return FGrid ? FGrid->SelectedRows() : FBMList.get();
}

void TDBGridEhSelection::NotifyChanged() {
    if (FGrid) FGrid->SelectionChanged();
}

// A change of type notifies listeners and repaints the in-place editor.
void TDBGridEhSelection::SetSelectionType(TDBGridEhSelectionType Value) {
    if (FSelectionType == Value) return;
    FSelectionType = Value;
    if (FGrid) {
        FGrid->SelectionChanged();
        FGrid->InvalidateEditor();
    }
}

// The type is set to none before the holders are cleared, so their own notifications see no
// selection; the column holder then notifies instead of resetting the type again. The gstAll kind
// has no holder, so it notifies and repaints here.
void TDBGridEhSelection::Clear() {
    const TDBGridEhSelectionType old = FSelectionType;
    // The in-place editor comes back afterwards whether or not clearing succeeds.
    TryFinally(
        [&] {
            FSelectionType = gstNon;
            switch (old) {
            case gstRecordBookmarks:
                Rows()->Clear();
                break;
            case gstRectangle:
                FRect->Clear();
                break;
            case gstColumns:
                FColumns->Clear();
                break;
            case gstAll:
                if (FGrid) {
                    FGrid->SelectionChanged();
                    FGrid->Invalidate();
                }
                break;
            case gstNon:
                break;
            }
        },
        [&] {
            TCustomDBGridEh* g = FGrid;
            if (!g || !g->Options().Contains(dgAlwaysShowEditor) || !g->IsEditorAlwaysShown()) return;
            // A failure to show it again is the user's to see, not the caller's: clearing worked.
            try {
                g->ShowEditor();
            } catch (...) {
                HandleCleanupException(g);
            }
        });
}

// The all-records kind holds no data: DataCellSelected is true for every cell while it is set.
void TDBGridEhSelection::SelectAll() {
    if (FSelectionType == gstAll) return;
    if (FSelectionType != gstNon) Clear();
    FSelectionType = gstAll;
    if (FGrid) {
        FGrid->Invalidate();
        FGrid->SelectionChanged();
    }
}

// A record or column selection with nothing left in it falls back to none.
void TDBGridEhSelection::UpdateState() {
    if ((FSelectionType == gstRecordBookmarks && Rows()->Count() == 0) ||
        (FSelectionType == gstColumns && FColumns->Count() == 0)) {
        SetSelectionType(gstNon);
        if (FGrid) FGrid->Invalidate();
    }
}

// Refreshes the holder of the current kind and the columns, then drops to none if the record or
// column holder is empty.
void TDBGridEhSelection::Refresh() {
    if (FSelectionType == gstRecordBookmarks) Rows()->Refresh();
    if (FSelectionType == gstRectangle) FRect->RefreshRows();
    FColumns->Refresh();
    UpdateState();
}

void TDBGridEhSelection::ResetForLink(bool Active) {
    Rows()->ResetForLink(Active);
    Clear();
}

// For columns, ColumnIndex is a position in the grid's Columns collection.
bool TDBGridEhSelection::DataCellSelected(int ColumnIndex, const TBookmark& Bookmark) {
    switch (FSelectionType) {
    case gstRecordBookmarks: {
        int index = 0;
        return Rows()->Find(Bookmark, index);
    }
    case gstRectangle:
        return ColumnIndex >= 0 && FRect->DataCellSelected(ColumnIndex, Bookmark);
    case gstColumns:
        return ColumnIndex >= 0 && FGrid && ColumnIndex < FGrid->Columns()->Count() &&
               FColumns->IndexOf(FGrid->Columns()->Columns(ColumnIndex)) >= 0;
    case gstAll:
        return true;
    case gstNon:
        return false;
    }
    return false;
}

TGridRect TDBGridEhSelection::SelectionToGridRect() {
    switch (FSelectionType) {
    case gstRecordBookmarks:
        return Rows()->SelectionToGridRect();
    case gstRectangle:
        return FRect->SelectionToGridRect();
    case gstColumns:
        return FColumns->SelectionToGridRect();
    case gstAll:
        return FGrid ? TGridRect{0, 0, FGrid->ColCount(), FGrid->RowCount()} : kNoRect;
    case gstNon:
        break;
    }
    return kNoRect;
}

// Clears only when the kinds differ. The type is set at the end without a notification, except for
// gstAll, where SelectAll notifies unless the type was already all.
void TDBGridEhSelection::Assign(TDBGridEhSelection* Source) {
    if (Source->FSelectionType != FSelectionType) Clear();
    switch (Source->FSelectionType) {
    case gstRecordBookmarks:
        Rows()->Assign(Source->Rows());
        break;
    case gstRectangle:
        FRect->Assign(Source->FRect.get());
        break;
    case gstColumns:
        FColumns->Clear();
        for (int i = 0; i < Source->FColumns->Count(); ++i)
            FColumns->Add(Source->FColumns->Columns(i));
        break;
    case gstAll:
        SelectAll();
        break;
    case gstNon:
        break;
    }
    FSelectionType = Source->FSelectionType;
}

// Record selections copy memory-table row references instead of bookmarks; every other kind is
// copied as Assign does.
void TDBGridEhSelection::AssignAsBaseRef(TDBGridEhSelection* Source) {
    if (Source->FSelectionType == gstRecordBookmarks) {
        if (FSelectionType != gstRecordBookmarks) Clear();
        Rows()->AssignAsBaseRef(Source->Rows());
        FSelectionType = gstRecordBookmarks;
        return;
    }
    // Rectangle corners are copied as Assign does.
    Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// Grid operations

void TCustomDBGridEh::TSelectionDeleter::operator()(TDBGridEhSelection* P) const {
    delete P;
}
void TCustomDBGridEh::TSelectionDeleter::operator()(TBookmarkListEh* P) const {
    delete P;
}

// Created on first use; Selection creates it first, before the selection object.
TBookmarkListEh* TCustomDBGridEh::SelectedRows() {
    if (!FBookmarks) FBookmarks.reset(new TBookmarkListEh(this));
    return FBookmarks.get();
}

TDBGridEhSelection* TCustomDBGridEh::Selection() {
    if (!FSelection) {
        SelectedRows();
        FSelection.reset(new TDBGridEhSelection(this));
    }
    return FSelection.get();
}

// Nothing is sent while the grid is being destroyed. Scroll bar panels hear about the change only
// while visible, then OnSelectionChanged runs.
void TCustomDBGridEh::SelectionChanged() {
    if (ComponentState().Contains(csDestroying)) return;
    if (FVertScrollBarPanelControl && FVertScrollBarPanelControl->Visible())
        FVertScrollBarPanelControl->GridSelectionChanged();
    if (FHorzScrollBarPanelControl && FHorzScrollBarPanelControl->Visible())
        FHorzScrollBarPanelControl->GridSelectionChanged();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

// Without a selection object, only the bookmark list is reset, so none is created here.
void TCustomDBGridEh::SelectionLinkActiveChanged(bool Active) {
    if (FSelection)
        FSelection->ResetForLink(Active);
    else
        SelectedRows()->ResetForLink(Active);
}

// No selection is always allowed. Other kinds need dgMultiSelect and a place in the allowed set,
// and rectangles and columns are also refused under dgRowSelect. For example, with row select and
// multi-select on and rectangles allowed, a rectangle is still refused.
bool TCustomDBGridEh::IsSelectionTypeAllowed(TDBGridEhSelectionType SelType) {
    if (SelType == gstNon) return true;
    if (!FOptions.Contains(dgMultiSelect) || !FAllowedSelections.Contains(SelType)) return false;
    if (SelType == gstRecordBookmarks || SelType == gstAll) return true;
    return !FOptions.Contains(dgRowSelect);
}

void TCustomDBGridEh::ClearSelection() {
    if (FOptions.Contains(dgMultiSelect)) SelectedRows()->Clear();
    FSelecting = false;
    if (Selection()->SelectionType() != gstNon) {
        Selection()->Clear();
        Invalidate();
        InvalidateEditor();
    }
}

// The selection is cleared only with dghClearSelection, but FSelecting resets either way, so the
// next shift-move sets a new anchor.
void TCustomDBGridEh::ClearSelectionOnMove() {
    if (FOptionsEh.Contains(dghClearSelection)) ClearSelection();
    FSelecting = false;
}

// With rows, the grid moves one record per pass and marks rows. The first pass takes the anchor
// and its old state, and marks it. Each later pass unmarks the current row before moving back
// towards the anchor, or marks the new row after moving away. For example, with the anchor at
// record 10 and the current record at 12, moving up unmarks 12. ToEnd loops until MoveBy moves
// nothing.
void TCustomDBGridEh::MoveAndSelect(bool Select, int Distance, bool RowSelection, bool ToEnd) {
    TDataSet* ds = GridDataSet(this);
    if (RowSelection || FOptions.Contains(dgRowSelect)) {
        Select = Select && IsSelectionTypeAllowed(gstRecordBookmarks);
        LockUpdate();
        TryFinally(
            [&] {
                TBookmarkListEh* rows = SelectedRows();
                // With FAntiSelection, marking gives rows the opposite of the anchor's old state
                // and unmarking gives them that state back. So extending from a selected anchor
                // deselects the rows it passes.
                auto mark = [&](bool on) {
                    rows->SetCurrentRowSelected(
                        FAntiSelection ? (on ? !FSelectionAnchorSelected : FSelectionAnchorSelected) : on);
                };
                while (Distance != 0) {
                    bool markReached = false;
                    if (FOptions.Contains(dgMultiSelect) && DataLink()->Active()) {
                        if (!Select) {
                            ClearSelectionOnMove();
                        } else if (!FSelecting) {
                            FSelectionAnchor = ds->Bookmark();
                            FSelectionAnchorSelected = rows->CurrentRowSelected();
                            mark(true);
                            FSelecting = true;
                            markReached = true;
                        } else {
                            const int cmp = CompareRecordBookmarks(ds, ds->Bookmark(), FSelectionAnchor);
                            const int step = Distance > 0 ? 1 : -1;
                            const int cmpSign = (cmp > 0) - (cmp < 0);
                            if (step == -cmpSign) {
                                mark(false);
                            } else {
                                markReached = true;
                            }
                        }
                    }
                    if (MoveBy(Distance > 0 ? 1 : -1) == 0) break;
                    if (markReached) mark(true);
                    if (!ToEnd) Distance += Distance > 0 ? -1 : 1;
                }
            },
            [&] {
                UnlockUpdate();
                if (UpdateLock() == 0) UpdateVertScrollBar();
            });
        return;
    }
    // Starts a rectangle at the current cell when none is active. It then moves (Last or First for
    // ToEnd with Distance 1 or other) and extends the rectangle to the new record in the same
    // column. The scroll bar is updated only when the outermost update lock ends.
    if (Select && IsSelectionTypeAllowed(gstRectangle) && ds && DataLink()->Active()) {
        LockUpdate();
        TryFinally(
            [&] {
                TDBGridEhSelection* sel = Selection();
                const int col = SelectedIndex();
                if (sel->SelectionType() != gstRectangle) {
                    sel->Clear();
                    sel->Rect()->Select(col, ds->Bookmark(), false);
                }
                if (ToEnd) {
                    if (Distance == 1)
                        ds->Last();
                    else
                        ds->First();
                } else {
                    MoveBy(Distance);
                }
                sel->Rect()->Select(col, ds->Bookmark(), true);
            },
            [&] {
                UnlockUpdate();
                if (UpdateLock() == 0) UpdateVertScrollBar();
            });
        return;
    }
    if (!ds) return;
    if (ToEnd) {
        if (Distance == 1)
            ds->Last();
        else
            ds->First();
    } else {
        MoveBy(Distance);
    }
    if (UpdateLock() == 0) UpdateVertScrollBar();
}

TRect TCustomDBGridEh::DataRect() {
    const TGridRect b = DataBox();
    return BoxRect(b.Left, b.Top, b.Right, b.Bottom);
}

// The data cells only, without the indicator column and the rows above the data.
TGridRect TCustomDBGridEh::DataBox() {
    return TGridRect{IndicatorOffset(), TopDataOffset(), ColCount() - 1, RowCount() - 1};
}

// Runs from the timer while dragging outside the data area, scrolling and extending the selection.
// The timer interval drops by 10 ms for each pixel when dragging columns and by 15 ms otherwise,
// down to 0. For example, 15 pixels right of the data area in column mode gives 50 ms.
void TCustomDBGridEh::TrackMouseSelection() {
    TPoint p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    const TRect data = DataRect();
    if (FDBGridEhState == dgsColSelecting) {
        const int last = ColCount() - 1;
        // Past the right edge, the grid scrolls one column when more lie beyond and extends to the
        // column just past the visible ones. Past the left edge it scrolls back and extends to the
        // column before the new left column while one is left.
        if (p.X >= data.Right) {
            const int distance = p.X - data.Right;
            const int lastVisible = std::min(last, LeftCol() + VisibleColCount() - 1);
            int target = lastVisible;
            if (lastVisible < last) {
                SetLeftCol(LeftCol() + 1);
                target = std::min(last, LeftCol() + VisibleColCount());
            }
            if (TColumnEh* c = DataColumn(target - IndicatorOffset()); c && c->Visible())
                Selection()->Columns()->SelectShift(c);
            StartTimer(std::max(0, 200 - 10 * distance));
        } else if (p.X < data.Left) {
            const int distance = data.Left - p.X;
            if (LeftCol() > FixedCols()) {
                SetLeftCol(LeftCol() - 1);
                const int target = LeftCol() > FixedCols() ? LeftCol() - 1 : LeftCol();
                if (TColumnEh* c = DataColumn(target - IndicatorOffset()); c && c->Visible())
                    Selection()->Columns()->SelectShift(c);
            }
            StartTimer(std::max(0, 200 - 10 * distance));
        }
        return;
    }
    // Direction and distance past each edge. The step is a sixth of the larger distance, at most
    // 8: 30 pixels below the data gives a step of 5 rows, and under 6 pixels gives 0.
    // Right-to-left mirrors the horizontal direction.
    int vdir = 0, vdist = 0, hdir = 0, hdist = 0;
    if (p.Y < data.Top) {
        vdir = -1;
        vdist = data.Top - p.Y;
    } else if (p.Y >= data.Bottom) {
        vdir = 1;
        vdist = p.Y - data.Bottom + 1;
    }
    if (p.X < data.Left) {
        hdir = -1;
        hdist = data.Left - p.X;
    } else if (p.X >= data.Right) {
        hdir = 1;
        hdist = p.X - data.Right + 1;
    }
    if (UseRightToLeftAlignment()) hdir = -hdir;
    const int d = std::max(vdist, hdist);
    const int step = std::min(d / 6, 8);
    if (vdir == 0 && hdir == 0) {
        StopTimer();
        return;
    }
    LockUpdate();
    {
        TryFinally(
            [&] {
                TDataSet* ds = GridDataSet(this);
                // Row drags select rows while the left button is held; rectangle drags move with
                // MoveBy below and extend the rectangle instead.
                if (vdir != 0 && FDBGridEhState != dgsRectSelecting)
                    MoveAndSelect(GetKeyState(VK_LBUTTON) < 0, vdir * step, true, false);
                if (hdir != 0) {
                    if (FDataTracking) {
                        if (hdir > 0 && LeftCol() + VisibleColCount() < ColCount())
                            SetLeftCol(LeftCol() + 1);
                        else if (hdir < 0 && LeftCol() > FixedCols())
                            SetLeftCol(LeftCol() - 1);
                    }
                    if (FDBGridEhState != dgsRowSelecting) {
                        // Hidden columns' cells are stepped over.
                        int next = Col() + hdir;
                        // Zero-width columns are passed over, and the current column moves only if
                        // a column is found inside the grid.
                        while (next >= IndicatorOffset() && next < ColCount() && ColWidths(next) <= 0)
                            next += hdir;
                        if (next >= IndicatorOffset() && next < ColCount()) SetCol(next);
                    }
                }
                if (FDBGridEhState == dgsRectSelecting && ds) {
                    if (vdir != 0) MoveBy(vdir * step);
                    // Scrolled fully left and moving left, the rectangle reaches data column 0;
                    // otherwise it uses the current column.
                    const int col = LeftCol() <= FixedCols() && hdir < 0 ? 0 : SelectedIndex();
                    Selection()->Rect()->Select(col, ds->Bookmark(), true);
                }
            },
            [&] { UnlockUpdate(); });
    }
    UpdateVertScrollBar();
    StartTimer(std::max(0, 200 - 15 * d));
}

// ---------------------------------------------------------------------------------------------
// Edit actions

bool TCustomDBGridEh::CheckCopyAction() {
    return DataLink()->Active();
}

// Pasting needs the grid's own clipboard format or plain text. It also needs an insert in progress
// or permission to update.
bool TCustomDBGridEh::CheckPasteAction() {
    TDataSet* ds = GridDataSet(this);
    if (!DataLink()->Active() || ReadOnly() || !ds || !ds->CanModify()) return false;
    if (!Clipboard()->HasFormat(VCLDBIFClipboardFormat()) && !Clipboard()->HasFormat(CF_TEXT)) return false;
    return ds->State() == dsInsert || AllowedOperations().Contains(alopUpdateEh);
}

bool TCustomDBGridEh::CheckCutAction() {
    return CheckCopyAction() && CheckDeleteAction();
}

bool TCustomDBGridEh::CheckSelectAllAction() {
    TDataSet* ds = GridDataSet(this);
    return DataLink()->Active() && ds && !ds->IsEmpty() && IsSelectionTypeAllowed(gstAll);
}

// Record and whole-grid selections are deleted, so they need delete permission; rectangles and
// columns only clear values, so they need update permission. With no selection, deletion is
// refused.
bool TCustomDBGridEh::CheckDeleteAction() {
    TDataSet* ds = GridDataSet(this);
    if (!DataLink()->Active() || ReadOnly() || !ds || ds->IsEmpty() || !ds->CanModify()) return false;
    const TDBGridEhSelectionType kind = Selection()->SelectionType();
    if (kind == gstRecordBookmarks || kind == gstAll) return AllowedOperations().Contains(alopDeleteEh);
    if (kind == gstRectangle || kind == gstColumns) return AllowedOperations().Contains(alopUpdateEh);
    return false;
}

namespace {
// The grid edit action a standard edit action stands for.
bool GridEditActionOf(TBasicAction* Action, TDBGridEhEditAction& Kind) {
    if (dynamic_cast<TEditCopy*>(Action))
        Kind = geaCopyEh;
    else if (dynamic_cast<TEditPaste*>(Action))
        Kind = geaPasteEh;
    else if (dynamic_cast<TEditCut*>(Action))
        Kind = geaCutEh;
    else if (dynamic_cast<TEditSelectAll*>(Action))
        Kind = geaSelectAllEh;
    else if (dynamic_cast<TEditDelete*>(Action))
        Kind = geaDeleteEh;
    else
        return false;
    return true;
}
} // namespace

// The data link gets the action first. The grid handles it only while focused and only for a
// standard edit action whose kind is allowed.
bool TCustomDBGridEh::ExecuteAction(TBasicAction* Action) {
    if (DataLink() && DataLink()->ExecuteAction(Action)) return true;
    if (!Focused()) return false;
    TDBGridEhEditAction kind;
    if (!GridEditActionOf(Action, kind) || !EditActionAllowed(kind)) return false;
    RunEditAction(kind);
    return true;
}

// Only kinds listed in FEditActions are claimed; their enabled state comes from EditActionAllowed.
bool TCustomDBGridEh::UpdateAction(TBasicAction* Action) {
    if (DataLink() && DataLink()->UpdateAction(Action)) return true;
    if (!Focused()) return false;
    auto* a = dynamic_cast<TCustomAction*>(Action);
    TDBGridEhEditAction kind;
    if (!a || !GridEditActionOf(Action, kind) || !FEditActions.Contains(kind)) return false;
    a->SetEnabled(EditActionAllowed(kind));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Delete and clear

void DeleteGridSelection(TCustomDBGridEh* Grid, bool WholeGrid) {
    // WholeGrid treats the request as deleting every record whatever is selected. Records that are
    // gone are dropped before counting, and an empty list ends the call.
    TDataSet* ds = GridDataSet(Grid);
    TDBGridEhSelection* sel = Grid->Selection();
    const TDBGridEhSelectionType kind = WholeGrid ? gstAll : sel->SelectionType();
    if (kind == gstNon || !ds) return;
    // Selected records that are gone leave before the question counts them.
    if (kind == gstRecordBookmarks) {
        sel->Rows()->DropGone();
        if (sel->Rows()->Count() == 0) return;
    }

    // The question's text depends on the kind; column selections get none and are cleared without
    // asking. Cancel ends the call before anything changes.
    if (Grid->Options().Contains(dgConfirmDelete)) {
        String text;
        if (kind == gstRecordBookmarks) {
            const int n = sel->Rows()->Count();
            text = n == 1 ? QStringLiteral("Delete record?")
                          : Format(QStringLiteral("Удалить %d выбранных записей?"), {n});
        } else if (kind == gstAll) {
            text = QStringLiteral("Удалить все записи?");
        } else if (kind == gstRectangle) {
            text = QStringLiteral("Очистить выделенные ячейки?");
        }
        if (!text.isEmpty() && MessageDlg(text, mtConfirmation, mbOKCancel) == mrCancel) return;
    }

    // The position is saved for the clearing kinds to restore. Controls stay disabled until the
    // cleanup enables them, even if a delete or post throws.
    Grid->SaveBookmark();
    ds->DisableControls();
    TryFinally(
        [&] {
            switch (kind) {
            case gstRecordBookmarks: {
                // The list changes while records go: work on a copy, last record first.
                std::vector<TBookmark> marks;
                for (int i = 0; i < sel->Rows()->Count(); ++i)
                    marks.push_back(sel->Rows()->Items(i));
                // Records are deleted from the last selected one back, and each bookmark is
                // checked first. Afterwards the grid clears its selection.
                for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
                    if (!ds->BookmarkValid(*it)) continue;
                    ds->GotoBookmark(*it);
                    ds->Delete();
                }
                Grid->ClearSelection();
                break;
            }
            case gstRectangle: {
                TDBGridEhSelectionRect* r = sel->Rect();
                // For each record, the values of the visible columns from the left to the right
                // corner are cleared, then posted once.
                const int left = r->LeftCol(), right = r->RightCol();
                // Each record by its bookmark: a cleared sort key may move it among the others.
                for (const TBookmark& bm : r->RowBookmarks()) {
                    if (!ds->BookmarkValid(bm)) continue;
                    ds->GotoBookmark(bm);
                    for (int c = left; c <= right; ++c)
                        if (TColumnEh* col = Grid->DataColumn(c); col && col->Visible())
                            ClearColumnValue(col);
                    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
                }
                Grid->RestoreBookmark();
                break;
            }
            case gstColumns: {
                TDBGridEhSelectionCols* cols = sel->Columns();
                // The records are taken first: a cleared value may move a record (a sort key) or
                // hide it (a filter), and the next one is then not the one after it.
                std::vector<TBookmark> marks;
                ds->First();
                while (!ds->Eof()) {
                    marks.push_back(ds->Bookmark());
                    ds->Next();
                }
                for (const TBookmark& bm : marks) {
                    if (!ds->BookmarkValid(bm)) continue;
                    ds->GotoBookmark(bm);
                    for (int i = 0; i < cols->Count(); ++i)
                        ClearColumnValue(cols->Columns(i));
                    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Post();
                }
                Grid->RestoreBookmark();
                break;
            }
            // Deletes the first record until the data set is empty; no position is restored.
            case gstAll:
                ds->First();
                while (!ds->IsEmpty())
                    ds->Delete();
                break;
            case gstNon:
                break;
            }
        },
        [&] { ds->EnableControls(); });
}
