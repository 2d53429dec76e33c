// Measuring the data grid's content: column widths fitted to titles and data, the auto-fit
// switches, data row heights from wrapped texts and footer row heights from their fonts.
//
// The content walk goes over the data set's records (not only the rows the grid holds), so it
// disables the data set's controls and puts the cursor back afterwards, also on failure.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhParams.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/WinApi.h"

#include <QFontMetrics>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

// A text's extent on one line, or wrapped into Width.
int TextExtent(TCanvas* Canvas, const String& Text, bool WordWrap, int Width, int Interlinear, bool Height) {
    // An empty text measures 0 without calling the measuring routine, so a blank caption or cell
    // contributes only the margin its caller adds.
    if (Text.isEmpty()) return 0;
    int h = 0, w = 0;
    // Without wrapping the rectangle is 1 << 20 pixels wide, so the text stays on one line; with
    // wrapping, the caller's Width bounds each line and the height grows instead.
    const int avail = WordWrap ? Width : 1 << 20;
    MeasureCellText(0, Canvas, WordWrap ? 2 : 0, h, w, WordWrap, TRect(0, 0, avail, 1 << 20), Text,
                    Interlinear);
    // One measurement yields both extents; Height picks the wrapped height for row heights or the
    // width for column widths.
    return Height ? h : w;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Auto-fit switches and tree area

int TCustomDBGridEh::GetCellTreeElmentsAreaWidth() {
    // A grid that shows its data as a tree reserves 18 pixels per node level, e.g. level 3 gives
    // 54; any other grid reserves none.
    if (!FIntMemTable || !FIntMemTable->GetViewAsTreeList()) return 0;
    return std::max(0, 18 * FIntMemTable->GetTreeNodeLevel());
}

// The answer is fixed at true for this class.
bool TCustomDBGridEh::IsFindDialogShowAsModal() {
    return true;
}

// ---------------------------------------------------------------------------------------------
// Column widths from the content

int TCustomDBGridEh::MeasureTitleWidth(TColumnEh* Column) {
    // The title margin starts at 5; a sort marking at least 3 wide replaces it with its width plus
    // 3, e.g. a width of 10 gives 13, and the filter button area is added on top.
    int m = 5;
    const int sortWidth = Column->GetSortMarkingWidth();
    if (sortWidth >= 3) m = sortWidth + 3;
    m += Column->GetFilterButtonAreaWidth();
    TCanvas* c = Canvas();
    // The canvas font is copied so the finally step can put it back even when reading a title or
    // measuring throws.
    TFont saved;
    saved.Assign(c->Font());
    return TryFinally(
        [&] {
            // A title that shows an image instead of its caption is as wide as the image.
            if (TCustomImageList* images = FTitleParams->Images();
                images && Column->Title()->ImageIndex() != -1)
                return m + images->Width();
            // The measurement uses the title's own font, which can differ from the column's data
            // font.
            c->Font()->Assign(Column->Title()->Font());
            String text = Column->Title()->Caption();
            const bool multi = IsUseMultiTitle();
            // With multi-line titles the text measured is the column's leaf caption in the header
            // tree, not the title caption.
            if (multi)
                if (THeadTreeNode* leaf = LeafOf(Column)) text = leaf->Text;
            // The title wraps when headers are multi-line or when the title has a set height or
            // line count; otherwise it is measured on one line.
            const bool wrap = multi || TitleHeight() != 0 || TitleLines() != 0;
            // Vertical text is rotated, so its one-line height becomes the width it needs.
            if (Column->Title()->Orientation() == tohVertical)
                return m + TextExtent(c, text, false, 0, 0, true);
            // The room for wrapping is the column width less the margin, never below 1; e.g. width
            // 80 and margin 13 leave 67.
            const int room = std::max(1, Column->Width() - m);
            return TextExtent(c, text, wrap, room, FInterlinear, false) + m;
        },
        [&] { c->Font()->Assign(&saved); });
}

int TCustomDBGridEh::MeasureDataWidth(TColumnEh* Column) {
    // An edit button that is always shown adds its width plus 5 to the data margin; otherwise the
    // margin is 5.
    int e = Column->AlwaysShowEditButton() ? Column->EditButtonsWidth() + 5 : 5;
    // Only the first visible column carries the tree indent.
    if (VisibleColumnCount() > 0 && VisibleColumn(0) == Column) e += GetCellTreeElmentsAreaWidth();
    if (Column->ShowImageAndText() && Column->ImageList()) e += Column->ImageList()->Width() + 4;
    // Image-list and checkbox columns are as wide as their glyph plus the margin; their text is
    // not measured.
    switch (Column->GetColumnType()) {
    case ctKeyImageList:
        return e + (Column->ImageList() ? Column->ImageList()->Width() : 0);
    case ctCheckboxes:
        return e + ClassicCheckBoxSize;
    default:
        break;
    }
    TCanvas* c = Canvas();
    TFont saved;
    saved.Assign(c->Font());
    return TryFinally(
        [&] {
            c->Font()->Assign(Column->Font());
            // The shared cell-params record is filled as for drawing, so the grid's and column's
            // cell-params handlers can change the text and font before the width is taken.
            TAxisColCellParamsEh* params = GetCellParamsRecord();
            params->FText = Column->DisplayText();
            params->FFont = c->Font();
            params->FBackground = c->Brush()->Color();
            params->FBlankCell = false;
            params->FAlignment = Column->Alignment();
            // FCol counts grid columns, so the indicator column's offset is added to the
            // collection index.
            params->FCol = Column->Index() + FIndicatorOffset;
            params->FRow = 0;
            params->FState = TGridDrawState();
            GetCellParams(Column, c->Font(), params->FBackground, params->FState);
            Column->GetColCellParams(false, params);
            // The current record's text is measured on one line; OptimizeColsWidth calls this once
            // per record it visits.
            return TextExtent(c, params->FText, false, 0, 0, false) + e;
        },
        [&] { c->Font()->Assign(&saved); });
}

int TCustomDBGridEh::MeasureFooterWidth(TColumnEh* Column) {
    // The footer width is the largest over all footer rows.
    int result = 0;
    TCanvas* c = Canvas();
    TFont saved;
    saved.Assign(c->Font());
    // The brush colour is changed for each footer row, so it is saved alongside the font.
    const TColor savedBrush = c->Brush()->Color();
    return TryFinally(
        [&] {
            for (int r = 0; r < FooterRowCount(); ++r) {
                TColumnFooterEh* f = Column->UsedFooter(r);
                c->Font()->Assign(f->Font());
                c->Brush()->SetColor(f->Color());
                String text = GetFooterValue(r, Column);
                TColor color = f->Color();
                TAlignment alignment = f->Alignment();
                // The footer-params call may rewrite the text, colour and alignment; only the
                // resulting text is measured.
                GetFooterParams(Column->Index(), r, Column, c->Font(), color, alignment, TGridDrawState(),
                                text);
                // A footer wraps only when both the footer and the grid allow word wrap.
                const bool wrap = f->WordWrap() && FAllowWordWrap;
                // Each footer row's text is measured against the column's current width (at least
                // 1) and padded by 5.
                result = std::max(
                    result, TextExtent(c, text, wrap, std::max(1, Column->Width()), FInterlinear, false) + 5);
            }
            return result;
        },
        [&] { TryFinally([&] { c->Font()->Assign(&saved); }, [&] { c->Brush()->SetColor(savedBrush); }); });
}

void TCustomDBGridEh::OptimizeColsWidth(TColumnsEhList* ColumnsList, int CheckRowCount) {
    // A missing or empty list, or an inactive data link, leaves every width unchanged.
    const int n = ColumnsList ? ColumnsList->Count() : 0;
    if (n == 0 || !DataLink()->Active()) return;
    std::vector<int> widths(size_t(n), 0);
    // A MaxWidth of 0 means no limit, so such a column never counts as full.
    auto atMax = [&](int i) {
        const int mx = ColumnsList->Columns(i)->MaxWidth();
        return mx != 0 && widths[size_t(i)] >= mx;
    };
    // Measured widths are clamped to a non-zero MaxWidth, so one long value cannot exceed the
    // limit.
    auto cut = [&](int i) {
        const int mx = ColumnsList->Columns(i)->MaxWidth();
        if (mx != 0) widths[size_t(i)] = std::min(widths[size_t(i)], mx);
    };
    // Titles are measured first, so a column is never fitted narrower than its title.
    for (int i = 0; i < n; ++i) {
        widths[size_t(i)] = MeasureTitleWidth(ColumnsList->Columns(i));
        cut(i);
    }
    TDataSet* ds = DataLink()->DataSet();
    ds->DisableControls();
    bool layoutEntered = false;
    // The record, the layout and the controls are given back also when a scroll event raised.
    TryFinally(
        [&] {
            // The cursor position is kept so the walk below can return to it.
            TBookmark saved = ds->GetBookmark();
            TryFinally(
                [&] {
                    ds->First();
                    // The record count is read once; it only bounds the walk for data sets that
                    // report themselves as sequenced.
                    const int count = ds->RecordCount();
                    int recNo = 0;
                    while (!ds->Eof()) {
                        bool allAtMax = true;
                        for (int i = 0; i < n; ++i) {
                            // Columns already at their maximum are not measured again.
                            if (atMax(i)) continue;
                            widths[size_t(i)] =
                                std::max(widths[size_t(i)], MeasureDataWidth(ColumnsList->Columns(i)));
                            cut(i);
                            if (!atMax(i)) allAtMax = false;
                        }
                        ++recNo;
                        // The walk stops when every column is at its maximum, after CheckRowCount
                        // records (a negative value means no limit; e.g. 10 stops after the tenth
                        // record), or once a sequenced data set has given RecordCount records.
                        if (allAtMax || (CheckRowCount >= 0 && recNo >= CheckRowCount) ||
                            (ds->IsSequenced() && recNo >= count))
                            break;
                        ds->Next();
                    }
                },
                [&] {
                    TryFinally(
                        [&] {
                            // The cursor returns only to a bookmark that is still valid; the
                            // bookmark is freed in either case.
                            if (ds->BookmarkValid(saved)) ds->GotoBookmark(saved);
                        },
                        [&] { ds->FreeBookmark(saved); });
                });
            // BeginLayout is entered only when the grid does not auto-fit columns, and the flag
            // makes sure EndLayout is called only if it was entered.
            if (!FAutoFitColWidths) {
                BeginLayout();
                layoutEntered = true;
            }
            for (int i = 0; i < n; ++i) {
                TColumnEh* col = ColumnsList->Columns(i);
                // The width setter applies the column's limits; footers are not cut before it.
                col->SetWidth(std::max(widths[size_t(i)], MeasureFooterWidth(col)));
            }
        },
        [&] {
            TryFinally(
                [&] {
                    // EndLayout runs before the controls are enabled, and EnableControls still
                    // runs if EndLayout throws.
                    if (layoutEntered) EndLayout();
                },
                [&] { ds->EnableControls(); });
        });
}

// The list holds every column in the collection, including columns that are not visible.
void TCustomDBGridEh::OptimizeAllColsWidth(int CheckRowCount) {
    TColumnsEhList list;
    for (int i = 0; i < Columns()->Count(); ++i)
        list.Add(Columns()->Columns(i));
    OptimizeColsWidth(&list, CheckRowCount);
}

void TCustomDBGridEh::OptimizeColumnWidthsForClick(TColumnEh* Column) {
    // A divider double-clicked inside a selection fits every selected column with it.
    TColumnsEhList list;
    TDBGridEhSelection* sel = Selection();
    // Selected columns, or every column when the whole grid is selected, are fitted along with the
    // clicked one; any other selection fits only the clicked column.
    if (sel->SelectionType() == gstColumns) {
        for (int i = 0; i < sel->Columns()->Count(); ++i)
            list.Add(sel->Columns()->Columns(i));
    } else if (sel->SelectionType() == gstAll) {
        for (int i = 0; i < Columns()->Count(); ++i)
            list.Add(Columns()->Columns(i));
    }
    // The clicked column is added only if the selection does not already hold it, so it is not
    // measured twice.
    if (Column && list.IndexOf(Column) < 0) list.Add(Column);
    // Passing -1 makes the walk read every record.
    OptimizeColsWidth(&list, -1);
}

// ---------------------------------------------------------------------------------------------
// Row heights

// The height a picture cell needs: the picture's own height, shrunk in proportion when the
// picture is wider than the column (it is drawn scaled down to the column's width).
int TCustomDBGridEh::GraphicRowHeight(TColumnEh* Column) {
    try {
        std::unique_ptr<TPicture> pic(GetPictureFromBlobField(Column));
        // A missing picture, an empty one, or one with no width falls back to the standard row
        // height.
        if (!pic || pic->Empty() || pic->Width() <= 0) return FStdDefaultRowHeight;
        // A picture that fits the column keeps its own height.
        if (pic->Width() <= Column->Width()) return pic->Height();
        // A wider picture is scaled down; e.g. 200 by 100 in a 50-wide column needs round(100 * 50
        // / 200) = 25.
        return int(std::lround(double(pic->Height()) * Column->Width() / pic->Width()));
    } catch (const Exception&) {
        // A blob that is no readable picture is shown as a message on one line.
        return FStdDefaultRowHeight;
    }
}

int TCustomDBGridEh::CalcColumnRowHeight(TColumnEh* Column) {
    // Without row fitting, and in tree view, every row has the standard height.
    if (!FOptionsEh.Contains(dghAutoFitRowHeight) || (FIntMemTable && FIntMemTable->GetViewAsTreeList()))
        return FStdDefaultRowHeight;
    if (Column->GetColumnType() == ctGraphicData && DrawGraphicData()) return GraphicRowHeight(Column);
    TCanvas* c = Canvas();
    TFont saved;
    saved.Assign(c->Font());
    return TryFinally(
        [&] {
            c->Font()->Assign(Column->Font());
            String text = Column->DisplayText();
            // The cell-params record is filled only when a handler can change the text, which
            // saves the extra work on every row otherwise.
            if (OnGetCellParams || Column->OnGetCellParams()) {
                TAxisColCellParamsEh* params = GetCellParamsRecord();
                params->FText = text;
                params->FFont = c->Font();
                params->FBackground = Column->Color();
                params->FState = TGridDrawState();
                GetCellParams(Column, c->Font(), params->FBackground, params->FState);
                Column->GetColCellParams(false, params);
                text = params->FText;
            }
            // The text's room excludes a permanently shown edit button, the first visible column's
            // tree indent and an image shown beside the text.
            int margin = Column->AlwaysShowEditButton() ? Column->EditButtonsWidth() + 4 : 4;
            if (VisibleColumnCount() > 0 && VisibleColumn(0) == Column)
                margin += GetCellTreeElmentsAreaWidth();
            if (Column->ShowImageAndText() && Column->ImageList()) margin += Column->ImageList()->Width() + 4;
            const int room = std::max(1, Column->Width() - margin);
            const int h = TextExtent(c, text, Column->WordWrap(), room, FInterlinear, true);
            // Rows never shrink below the standard height.
            if (h <= FStdDefaultRowHeight) return FStdDefaultRowHeight;
            // Above the standard height, padding is added: 1, plus 2 unless the grid is flat, plus
            // the line width when row lines show; e.g. text 30 high in a raised grid with 1-pixel
            // lines gives 34.
            return h + 1 + (Flat() ? 0 : 2) + (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
        },
        [&] { c->Font()->Assign(&saved); });
}

// The row height is the tallest visible column's height, starting from the standard height; the
// OnGetRowHeight handler may then change the final value.
int TCustomDBGridEh::CalcDataRowHeight() {
    int h = FStdDefaultRowHeight;
    if (FOptionsEh.Contains(dghAutoFitRowHeight))
        for (int i = 0; i < VisibleColumnCount(); ++i)
            h = std::max(h, VisibleColumn(i)->CalcRowHeight());
    if (OnGetRowHeight) OnGetRowHeight(this, h);
    return h;
}

int TCustomDBGridEh::GetDataRowHeight(int DataRow) {
    // In row-panel mode, a set master cell height overrides every other rule.
    if (RowPanelMode() && FGridMasterCellHeight > 0) return FGridMasterCellHeight;
    if (!DataLink()->Active()) return FStdDefaultRowHeight;
    const bool grouping = FDataGrouping && FDataGrouping->IsGroupingWorks();
    if (!grouping && !FOptionsEh.Contains(dghAutoFitRowHeight)) return FStdDefaultRowHeight;
    // Data rows outside the full data row count get the standard height.
    if (DataRow < 0 || DataRow >= FullDataRowCount()) return FStdDefaultRowHeight;
    // A group tree keeps each row's height in its node (recomputed when the node changes).
    if (grouping && GroupingShowsRows())
        if (TGroupDataTreeNodeEh* node = FlatNode(DataRow)) return node->RowHeight();
    // The height is computed while the read scope created for DataRow is alive; the scope ends
    // when the function returns.
    InstantReadScope read(this, DataRow);
    return CalcDataRowHeight();
}

bool TCustomDBGridEh::UniformDataRowHeight(int& Height) {
    // A descendant may give each row its own height.
    const std::type_info& self = typeid(*this);
    // Only an object whose exact class is TDBGridEh or TCustomDBGridEh can report one shared
    // height; any derived class always answers per row.
    if (self != typeid(TDBGridEh) && self != typeid(TCustomDBGridEh)) return false;
    if (RowPanelMode() && FGridMasterCellHeight > 0) {
        Height = FGridMasterCellHeight;
        return true;
    }
    const bool grouping = FDataGrouping && FDataGrouping->IsGroupingWorks();
    // With an active link, grouping or row fitting makes heights vary per row, so there is no
    // single height.
    if (DataLink()->Active() && (grouping || FOptionsEh.Contains(dghAutoFitRowHeight))) return false;
    Height = FStdDefaultRowHeight;
    return true;
}

int TCustomDBGridEh::NextRowHeightOtherThan(int From, int To, int Height) const {
    // Asked of the height store, which keeps only the rows of another height than its fill.
    const int stored = FRowHeights.Count();
    // Rows at or beyond the store's count hold no entry; clamping keeps the search inside the
    // requested range, and max guards against a To below From.
    const int inStore = std::clamp(stored, From, std::max(From, To));
    const int r = FRowHeights.NextOtherThan(From, inStore, Height);
    if (r < inStore) return r;
    // Past the stored rows every row has the default row height, so the first of them differs
    // exactly when that default is not Height; e.g. 10 stored rows, From 3, To 20, default 20,
    // Height 25 with no stored row differing returns 10. No differing row gives max(From, To).
    return inStore < To && DefaultRowHeight() != Height ? inStore : std::max(From, To);
}

void TCustomDBGridEh::UpdateAllGridDataRowHeights() {
    const int top = TopDataOffset();
    if (DataLink()->Active() && FIntMemTable && !FIntMemTable->GetViewAsTreeList()) {
        // Painting is locked during the updates, and the scope guard unlocks it on every exit,
        // including exceptions.
        LockPaint();
        const auto unlock = qScopeGuard([&] { UnlockPaint(); });
        // The end is the top row plus the smaller of the data row count and the rows the grid has,
        // never going below the top row.
        const int end = top + std::max(0, std::min(FullDataRowCount(), RowCount() - top));
        int h = 0;
        if (UniformDataRowHeight(h)) {
            // Over many records only the rows that differ are touched.
            for (int r = NextRowHeightOtherThan(top, end, h); r < end; r = NextRowHeightOtherThan(r + 1, end, h))
                SetRowHeights(r, h);
        } else {
            // Otherwise each row's height is computed; only rows whose height changed are written.
            for (int r = top; r < end; ++r) {
                const int dh = GetDataRowHeight(r - top);
                if (RowHeights(r) != dh) SetRowHeights(r, dh);
            }
        }
    } else if (top < RowCount()) {
        // Without an active in-memory table in list view, only the first data row is reset to the
        // standard height.
        SetRowHeights(top, FStdDefaultRowHeight);
    }
    // The current row keeps the room of an open detail panel.
    if (FRowDetailPanel && FRowDetailPanel->Visible() && Row() >= top) UpdateDataRowHeight(Row() - top);
}

void TCustomDBGridEh::FollowViewEventRowHeights(int RowNum, TMTViewEventTypeEh Event) {
    // Without fitting every row has the standard height, which the default row height gives.
    if (!FOptionsEh.Contains(dghAutoFitRowHeight) || !FIntMemTable || FIntMemTable->GetViewAsTreeList())
        return;
    // A changed row affects only its own height, so only that row is recomputed, and only if it
    // lies within the data rows.
    if (Event == mtRowChangedEh) {
        if (RowNum >= 0 && RowNum < FullDataRowCount()) UpdateDataRowHeight(RowNum);
        return;
    }
    // Rows came, went or moved: the rows below take other records' heights.
    UpdateAllDataRowHeights();
}

void TCustomDBGridEh::UpdateAllDataRowHeights() {
    // Nothing is updated while the grid is loading or before its window exists.
    if (ComponentState().Contains(csLoading) || !HandleAllocated()) return;
    // The group tree's heights come first; the group footer heights set below are read when the
    // footer rows are applied last.
    if (FDataGrouping && FDataGrouping->IsGroupingWorks())
        FDataGrouping->GroupDataTree()->UpdateAllDataRowHeights();
    UpdateAllGridDataRowHeights();
    UpdateGroupFooterRowHeights();
    UpdateFooterRowHeights();
}

void TCustomDBGridEh::UpdateFooterRowHeights() {
    std::vector<int>& heights = FFooterParams->CalculatedRowHeights();
    const int n = FooterRowCount();
    // Heights are reset each time, so a removed footer row leaves no stale value behind.
    heights.assign(size_t(n), FStdDefaultRowHeight);
    TFont* ff = FooterFont();
    const QFontMetrics fm(ff->ToQFont());
    for (int i = 0; i < n; ++i) {
        // A set row height or line count wins; e.g. RowHeight 4, RowLines 2, font height 16 and
        // leading 2 give 4 + 2 * 18 = 40.
        if (FFooterParams->RowLines() != 0 || FFooterParams->RowHeight() != 0)
            heights[size_t(i)] =
                FFooterParams->RowHeight() + FFooterParams->RowLines() * (fm.height() + fm.leading());
        else if (ff->Size() == Font()->Size())
            heights[size_t(i)] = FStdDefaultRowHeight;
        else
            heights[size_t(i)] = fm.height() + FInterlinear;
    }
    // The computed heights are pushed to the grid rows right away.
    ApplyFooterRowHeights();
}

void TCustomDBGridEh::UpdateGroupFooterRowHeights() {
    if (!FDataGrouping) return;
    // With column footer rows too, every visible grand-total footer still gets its own height:
    // the group footers take the first footer rows and the column footers follow them.
    TGridDataGroupFootersEh* footers = FDataGrouping->Footers();
    for (int k = 0; k < footers->VisibleItemsCount(); ++k) {
        TGridDataGroupFooterEh* footer = footers->GetVisibleFooter(k);
        // The height is kept at least 1, since ApplyFooterRowHeights skips heights of zero or
        // less.
        footer->SetAutoCalcHeight(std::max(1, GroupFooterRowHeight(footer)));
    }
}

void TCustomDBGridEh::ApplyFooterRowHeights() {
    if (!HandleAllocated()) return;
    const int groupFooters = FDataGrouping ? FDataGrouping->Footers()->VisibleItemsCount() : 0;
    const std::vector<int>& heights = FFooterParams->CalculatedRowHeights();
    const int full = GetFullRowCount();
    auto put = [&](int FooterRow, int H) {
        // Footer rows follow the data rows; rows beyond the grid's full count are skipped, as are
        // zero heights and heights that are already set.
        const int row = RowCount() + FooterRow;
        if (row < full && H > 0 && RowHeights(row) != H) SetRowHeights(row, H);
    };
    // Group footers occupy the first footer rows, and column footers come after them.
    for (int k = 0; k < groupFooters; ++k)
        put(k, FDataGrouping->Footers()->GetVisibleFooter(k)->AutoCalcHeight());
    for (int i = 0; i < FooterRowCount(); ++i)
        put(groupFooters + i, size_t(i) < heights.size() ? heights[size_t(i)] : FStdDefaultRowHeight);
}

// ---------------------------------------------------------------------------------------------
// Row-panel widths

void TDBGridColumnsEh::ScaleWidths(int M, int D) {
    // A panel without width has nothing to scale from.
    if (M <= 0 || Count() == 0) return;
    // Without a grid, the line width is taken as 1.
    const int w = FDBGrid ? FDBGrid->GridLineWidth() : 1;
    BeginUpdate();
    TryFinally(
        [&] {
            for (int i = 0; i < Count(); ++i) {
                TColumnEh* c = Columns(i);
                const int left = c->RowPlacement().Left;
                const long long right = std::llround(double(c->Width() + left + w) / M * D);
                const long long start = std::llround(double(D) * left / M);
                c->SetWidth(int(right - start - w));
            }
            // The cells are placed again from their new widths before the update ends.
            RelayoutCellsInRowPanel();
        },
        [&] { EndUpdate(); });
}

void TDBGridColumnsEh::FixupAutoFitColWidths(int GridWidth) {
    if (Count() == 0) return;
    const int w = FDBGrid ? FDBGrid->GridLineWidth() : 1;
    // Row-panel lines are numbered from 0 up to the largest line position of any column.
    int lastLine = 0;
    for (int i = 0; i < Count(); ++i)
        lastLine = std::max(lastLine, Columns(i)->InRowLinePos());
    BeginUpdate();
    TryFinally(
        [&] {
            for (int line = 0; line <= lastLine; ++line) {
                long long fitSum = 0;
                // On each line, the room left for fitting is the grid width less the widths and
                // lines of the non-fitting columns.
                int rest = GridWidth;
                for (int i = 0; i < Count(); ++i) {
                    TColumnEh* c = Columns(i);
                    if (c->InRowLinePos() != line) continue;
                    if (c->GetAutoFitColWidth())
                        fitSum += c->Width() + w;
                    else
                        rest -= c->Width() + w;
                }
                // A line with no fitting column is left as it is.
                if (fitSum <= 0) continue;
                // Running sums keep the shares adding up to what is left, whatever the rounding.
                long long run = 0;
                for (int i = 0; i < Count(); ++i) {
                    TColumnEh* c = Columns(i);
                    if (c->InRowLinePos() != line || !c->GetAutoFitColWidth()) continue;
                    const int old = c->Width();
                    const long long to = std::llround(double(rest) * double(run + old) / double(fitSum));
                    const long long from = std::llround(double(rest) * double(run) / double(fitSum));
                    const int nw = int(to - from);
                    // A share that rounds to 0 is raised to 1.
                    c->SetWidth(nw == 0 ? 1 : nw);
                    run += old;
                }
            }
            RelayoutCellsInRowPanel();
        },
        [&] { EndUpdate(); });
}
