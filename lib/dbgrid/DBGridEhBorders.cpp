// The data grid's cell borders (per area, the right and bottom edges of the data, no column
// lines inside multi-level titles) and the header tree built from the columns and measured for
// the title row.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilter.h"

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/WinGdi.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Left and right borders count as vertical. GetCellBorderParams and FooterCellBorder use this to
// choose between the column-line settings and the row-line settings.
bool Vertical(TGridCellBorderTypeEh Border) {
    return Border == cbtLeftEh || Border == cbtRightEh;
}

// The darker of two line colours (the first on a tie); the dark line colour when that is none.
TColor EdgeColor(TColor A, TColor B, TColor Dark) {
    const TColor c = DarkerColor(A, B);
    return c == clNone ? Dark : c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Header tree

void THeadTreeNode::CreateFieldTree(TCustomDBGridEh* AGrid) {
    // The tree is built anew from the columns on each call, so any children it had are dropped
    // first.
    FreeAllChild();
    PTLeafCol& arr = AGrid->LeafFieldArr();
    TDBGridColumnsEh* columns = AGrid->Columns();
    // The leaf array holds one entry per column, hidden columns included, so column index i maps
    // directly to arr[i].
    arr.assign(size_t(columns->Count()), TLeafCol{});
    const bool colLines = AGrid->Options().Contains(dgColLines);
    const bool titleVertLines = AGrid->TitleParams()->VertLines();
    std::vector<THeadTreeNode*> leaves;
    THeadTreeNode* last = nullptr;
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* column = columns->Columns(i);
        // A hidden column starts at 0, or at -1 when the grid draws column lines. After the line
        // adjustment below, a hidden leaf ends at -1 when title vertical lines are on and at 0
        // when they are off.
        int width = column->Visible() ? column->FullWidth() : (colLines ? -1 : 0);
        // Each leaf starts at the height of row 0. CalcHeadTreeHeights replaces this height later.
        const int height = AGrid->RowHeights(0);
        // The first leaf becomes this node's child and each later leaf becomes a sibling of the
        // one before it, so the leaves keep column order.
        THeadTreeNode* leaf = last ? Add(last, column->Title()->Caption(), height, width)
                                   : AddChild(this, column->Title()->Caption(), height, width);
        leaf->Column = column;
        // The sort marker's room and the filter button added below form WIndent.
        // CalcHeadTreeHeights takes WIndent off the width that the caption is wrapped in.
        leaf->WIndent = column->Title()->SortMarker() != smNoneEh ? 16 : 0;
        // An always shown filter button keeps its room free of the caption too.
        const int filterButton = column->GetFilterButtonAreaWidth();
        if (filterButton > 0 && AGrid->STFilter()->FilterButtonDrawTime() == fbdtAlwaysEh)
            leaf->WIndent += filterButton;
        // Width plus VLineWidth always equals FullWidth plus one pixel when column lines are on.
        // For example, FullWidth 64 with title lines and no column lines gives 63 + 1. Without
        // title lines but with column lines it gives 65 + 0.
        if (titleVertLines) {
            leaf->VLineWidth = 1;
            if (!colLines) leaf->Width -= 1;
        } else {
            leaf->VLineWidth = 0;
            if (colLines) leaf->Width += 1;
        }
        arr[size_t(i)] = TLeafCol{leaf, column};
        leaves.push_back(leaf);
        last = leaf;
    }
    // Grouping starts only after every column has its leaf, and it receives all the leaves in
    // column order.
    UnionLeavesByWords(leaves);
}

// Returns the largest total among Node's children, where a total is the child's caption height
// plus the height returned for its own subtree. Each child with children keeps that largest total
// minus its subtree's height, and each leaf gets the whole of it, so all columns reach the same
// bottom.
int TCustomDBGridEh::CalcHeadTreeHeights(THeadTreeNode* Node) {
    TCanvas* c = Canvas();
    // Before the window exists the texts are measured on a borrowed screen context, given back
    // however the measuring ends.
    const bool borrow = !HandleAllocated() && !c->HandleAllocated();
    // Text measuring needs a device context; the screen's is lent until the guard runs.
    if (borrow) c->SetHandle(ScreenDC());
    const auto giveBack = qScopeGuard([&] {
        if (borrow) c->SetHandle(nullptr);
    });
    // This check comes after the guard, so the early return still gives the borrowed context back.
    // A node without children returns 0 and its Height is left as it is.
    if (!Node->Child) return 0;
    TFont saved;
    saved.Assign(c->Font());
    // The font's change handler may raise: the font comes back in a finally, not a guard.
    return TryFinally(
        [&]() -> int {
            std::vector<int> totals;
            bool firstWithoutColumn = true;
            THeadTreeNode* n = Node->Child;
            do {
                // Children are measured first. The recursive call stores their height in
                // n->Height, and the second loop below reads it from there.
                const int sub = n->Child ? CalcHeadTreeHeights(n) : 0;
                if (n->Column) {
                    c->Font()->Assign(n->Column->Title()->Font());
                } else if (firstWithoutColumn) {
                    c->Font()->Assign(FTitleParams->Font());
                    firstWithoutColumn = false;
                }
                // An empty caption is measured as one space, so it still takes up one line.
                const String text = n->Text.isEmpty() ? QStringLiteral(" ") : n->Text;
                // The wrap width drops the indent and 4 more pixels, but never goes below 1. For
                // example, Width 64 with WIndent 16 wraps at 44.
                TRect r(0, 0, std::max(1, n->Width - n->WIndent - 4), 0);
                int h;
                if (n->Column && n->Column->Title()->Orientation() == tohVertical) {
                    // A vertical caption measures its text and adds 6. A node of width 0 or less,
                    // such as a hidden column, measures 0.
                    h = n->Width > 0
                            ? PaintVerticalText(c, r, false, 0, 0, text, taLeftJustify, tlTop, false, true) +
                                  6
                            : 0;
                } else {
                    // With DT_CALCRECT, DrawText only computes the wrapped rectangle and returns
                    // its height. The title margin is added even to a node whose width is 0.
                    h = n->Width > 0 ? DrawText(c->Handle(), text, -1, &r, DT_CALCRECT | DT_WORDBREAK) : 0;
                    h += FTitleParams->VTitleMargin();
                }
                int total = sub + std::max(0, h);
                // In fill style, each top-level node's total gets one extra pixel.
                if (FTitleParams->BorderInFillStyle() && Node == FHeadTree.get()) total += 1;
                totals.push_back(total);
                // Siblings form a ring: following Next from the last child leads back to
                // Node->Child, which ends both loops.
                n = n->Next;
            } while (n != Node->Child);

            // totals is never empty, because Node->Child is non-null here. For example, a band
            // with text height 20 whose leaves return 30 totals 50, and a sibling leaf with height
            // 40 totals 40. Then a is 50, the band keeps 50 - 30 = 20, and the sibling leaf gets
            // 50.
            const int a = *std::max_element(totals.begin(), totals.end());
            n = Node->Child;
            do {
                // A band keeps what its children leave; the recursive call left their height in it.
                n->Height = n->Child ? a - n->Height : a;
                n = n->Next;
            } while (n != Node->Child);
            Node->Height = a;
            return a;
        },
        [&] { c->Font()->Assign(&saved); });
}

// ---------------------------------------------------------------------------------------------
// Cell borders

void TCustomDBGridEh::GetCellBorderParams(int ACol, int ARow, TGridCellBorderTypeEh Border,
                                          bool& CoverCrossing, TColor& Color, bool& Drawn) {
    const bool vertical = Vertical(Border);
    // A zero-width column draws no vertical line, whatever the area settings are.
    if (vertical && ColWidths(ACol) == 0) {
        Drawn = false;
        return;
    }
    TDBGridLineParamsEh* lines = GridLineParams();
    Drawn = vertical ? FOptions.Contains(dgColLines) : FOptions.Contains(dgRowLines);
    CoverCrossing = true;
    // Before any area-specific setting applies, fixed cells take the dark line colour and other
    // cells take the bright one.
    Color = ACol < FixedCols() || ARow < FixedRows() ? lines->GetDarkColor() : lines->GetBrightColor();

    TPoint type;
    int areaCol = 0, areaRow = 0;
    // As the branches below read it, type.Y 0 is the title, 1 is the filter row, 2 is the data, 4
    // is the footer, and type.X 0 is the indicator column.
    GetCellType(ACol, ARow, type, areaCol, areaRow);
    if (type.Y == 0) {
        TDBGridTitleParamsEh* tp = FTitleParams.get();
        if (tp->BorderInFillStyle()) {
            // In fill style, a title cell draws only vertical lines, and only in the indicator
            // column.
            Drawn = type.X == 0 && vertical;
        } else if (vertical) {
            Drawn = tp->VertLines();
            Color = tp->GetVertLineColor();
            TDBGridIndicatorParamsEh* ip = FIndicatorParams.get();
            // In the indicator's title cell, the indicator's vertical colour replaces the title's
            // when the title's vertical colour is lighter than the indicator's horizontal colour.
            if (type.X == 0 && ip->GetVertLineColor() != clNone &&
                ColorLuminance(tp->GetVertLineColor()) > ColorLuminance(ip->GetHorzLineColor()))
                Color = ip->GetVertLineColor();
        } else if (tp->HorzLines()) {
            Drawn = true;
            Color = tp->GetHorzLineColor();
        }
    } else if (type.X == 0) {
        TDBGridIndicatorParamsEh* ip = FIndicatorParams.get();
        if (vertical) {
            if (!ip->VertLines())
                Drawn = false;
            else if (ip->GetVertLineColor() != clNone) {
                Drawn = true;
                Color = ip->GetVertLineColor();
            }
        } else {
            if (!ip->HorzLines())
                Drawn = false;
            else if (ip->GetHorzLineColor() != clNone) {
                Drawn = true;
                Color = ip->GetHorzLineColor();
            }
        }
        // The indicator cell of the first footer row, at index RowCount, always draws its top line
        // in the indicator's horizontal colour.
        if (type.Y == 4 && Border == cbtTopEh && ARow == RowCount()) {
            Drawn = true;
            Color = ip->GetHorzLineColor();
        }
        const bool boundary = (Border == cbtTopEh && ARow == RowCount()) ||
                              (Border == cbtBottomEh && ARow == GetFullRowCount() - 1);
        // On the top line of the first footer row and the bottom line of the last row, the darker
        // of the indicator's two colours is used.
        if (boundary && ColorLuminance(ip->GetHorzLineColor()) > ColorLuminance(ip->GetVertLineColor()))
            Color = ip->GetVertLineColor();
    } else if (type.Y == 2) {
        if (vertical)
            Color = lines->DataVertLines() ? lines->GetDataVertColor() : clNone;
        else
            Color = lines->DataHorzLines() ? lines->GetDataHorzColor() : clNone;
        // In the data area, a line is drawn only when it has a colour; clNone switches it off.
        Drawn = Color != clNone;
    } else if (type.Y == 4) {
        FooterCellBorder(ARow, Border, Color, Drawn);
    } else if (type.Y == 1) {
        // The filter row under the titles has line colours of its own.
        const TColor own = vertical ? FSTFilter->GetVertLineColor() : FSTFilter->GetHorzLineColor();
        if (own != clNone) {
            Drawn = true;
            Color = own;
        }
    }

    // The right and bottom edges of the data.
    bool edgeDrawn = false;
    // Scans back from the last index to the first non-fixed one and returns the first index whose
    // size is not the hidden value. If every one is hidden, it returns From. For example, with 5
    // columns, 1 fixed, and columns 3 and 4 at -1, the result is 2.
    auto lastShown = [](int From, int To, int Hidden, auto Size) {
        for (int i = From; i >= To; --i)
            if (Size(i) != Hidden) return i;
        return From;
    };
    const int lastCol = lastShown(ColCount() - 1, FixedCols(), FOptions.Contains(dgColLines) ? -1 : 0,
                                  [&](int i) { return ColWidths(i); });
    const int lastRow = lastShown(RowCount() - 1, FixedRows(), FOptions.Contains(dgRowLines) ? -1 : 0,
                                  [&](int i) { return RowHeights(i); });
    const TColor dark = lines->GetDarkColor();
    // An explicit boundary colour wins, and clNone hides the edge. Otherwise, equal data colours
    // give the dark colour and different ones give the darker of the two.
    auto dataBoundary = [&] {
        const TColor boundary = lines->DataBoundaryColor();
        if (boundary != clDefault) {
            Color = boundary;
            if (boundary == clNone) {
                Drawn = false;
                return;
            }
        } else {
            const TColor v = lines->GetDataVertColor();
            const TColor h = lines->GetDataHorzColor();
            Color = v == h && v != clNone ? dark : DarkerColor(v, h);
        }
        edgeDrawn = true;
    };
    // The right edge is the vertical border of the last shown column, or the left border of the
    // column just past the last one.
    const bool rightEdge = (vertical && ACol == lastCol) || (Border == cbtLeftEh && ACol == ColCount());
    const bool autoFit = AutoFitColWidthsEh();
    // Each area draws the edge when grid boundaries are on, or, when widths are not auto-fitted,
    // when its own horizontal lines are on.
    if (rightEdge) {
        if (type.Y == 0) {
            if (lines->GridBoundaries() || (!autoFit && FTitleParams->HorzLines())) {
                Color = EdgeColor(FTitleParams->GetVertLineColor(), FTitleParams->GetHorzLineColor(), dark);
                edgeDrawn = true;
            }
        } else if (type.Y == 2) {
            if (lines->GridBoundaries()) dataBoundary();
        } else if (type.Y == 4) {
            if (lines->GridBoundaries() || (!autoFit && FFooterParams->HorzLines())) {
                Color = EdgeColor(FFooterParams->GetVertLineColor(), FFooterParams->GetHorzLineColor(), dark);
                edgeDrawn = true;
            }
        } else if (type.Y == 1) {
            if (lines->GridBoundaries() || (!autoFit && lines->DataHorzLines())) {
                Color = EdgeColor(FSTFilter->GetVertLineColor(), FSTFilter->GetHorzLineColor(), dark);
                edgeDrawn = true;
            }
        }
    } else if (lines->GridBoundaries() && !vertical && ARow == lastRow &&
               lines->VertEmptySpaceStyle() == dessNonEh) {
        if (type.X == 0) {
            Color = dark;
            edgeDrawn = true;
        } else {
            dataBoundary();
        }
    }
    // An edge is drawn even where the area's own settings switched the line off.
    if (edgeDrawn) Drawn = true;

    // Upper title levels draw their own lines from the header tree.
    if (ARow < GetTitleRowCount() && ACol >= IndicatorOffset() && IsUseMultiTitle() && vertical &&
        !edgeDrawn) {
        Drawn = false;
        return;
    }
    // Data cells of the column area pass through grouping last, so grouping can override
    // everything decided above.
    if (type.X == 1 && type.Y == 2) GroupingCellBorder(ACol, ARow, areaCol, areaRow, Border, Color, Drawn);
}

// Top borders are always drawn in the horizontal colour, while bottom borders follow HorzLines.
// When the footer's colour is clNone, the caller's colour stays.
void TCustomDBGridEh::FooterCellBorder(int ARow, TGridCellBorderTypeEh Border, TColor& Color, bool& Drawn) {
    TDBGridFooterParamsEh* fp = FFooterParams.get();
    if (Vertical(Border)) {
        if (!fp->VertLines())
            Drawn = false;
        else if (fp->GetVertLineColor() != clNone) {
            Drawn = true;
            Color = fp->GetVertLineColor();
        }
    } else if (Border == cbtTopEh) {
        Drawn = true;
        Color = fp->GetHorzLineColor();
    } else if (!fp->HorzLines()) {
        Drawn = false;
    } else if (fp->GetHorzLineColor() != clNone) {
        Drawn = true;
        Color = fp->GetHorzLineColor();
    }
    const bool boundary = (Border == cbtTopEh && ARow == RowCount()) ||
                          (Border == cbtBottomEh && ARow == GetFullRowCount() - 1);
    // As for the indicator, the darker of the footer's two colours goes on the footer's top and
    // the grid's last line.
    if (boundary && ColorLuminance(fp->GetHorzLineColor()) > ColorLuminance(fp->GetVertLineColor()))
        Color = fp->GetVertLineColor();
}
