// Painting: area by area (fixed, frozen, data, contra), lines first through the per-colour segment
// cache, then the cells. Every loop runs over the visible lines only, from the top-left cell to
// the far edge, so the cost of a paint does not depend on the number of rows or columns.

#include "lib/grids/GridsEh.h"

#include "lib/grids/GridsEhDraw.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinGdi.h"

#include <QPainter>

#include <algorithm>

namespace {

bool HasOffset(int Offset) {
    return Offset > 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Colours and state

void TCustomGridEh::UpdateInternalColors() {
    // Paint calls this before any area is drawn, so every area in one pass reads the same
    // snapshot. The fixed-cell font colour is taken from the general font colour, not from a
    // separate fixed font.
    FInternalColor = Color();
    FInternalFontColor = Font()->Color();
    FInternalFixedColor = FFixedColor;
    FInternalFixedFontColor = Font()->Color();
    // No custom application style exists here: the control's own colours stand.
}

// Focus decides whether the current cell gets gdFocused and whether the focus rectangles are
// drawn. A grid without a window handle never counts as active.
bool TCustomGridEh::IsActiveControl() {
    if (!HandleAllocated()) return false;
    if (auto* form = GetParentForm(this)) {
        // The form's active control counts even while the form itself is not focused.
        if (form->ActiveControl() == this) return true;
        return false;
    }
    // With no parent form, the grid counts as active when the system focus is its own window or
    // any child window of it.
    const HWND f = GetFocus();
    return f && (f == FHandle || IsChild(FHandle, f));
}

// Both the background object and its Showing flag are needed. When they hold, cells whose brush
// equals the control colour skip their fill, so the background shows through.
bool TCustomGridEh::IsBackgroundShowing() {
    return FBackgroundData && FBackgroundData->Showing();
}

void TCustomGridEh::GetCellBorderParams(int ACol, int ARow, TGridCellBorderTypeEh Border, bool& CoverCrossing,
                                        TColor& Color, bool& Drawn) {
    // CoverCrossing always leaves here as true. Only DrawLinesArea may clear it, when two crossing
    // borders differ in colour.
    CoverCrossing = true;
    // The tests run in order, so the contra separators win over the fixed/data split. For example,
    // with FRowCount = 10 and contra rows present, the top border of row 10 takes the row-border
    // colour, while row 9's top border falls to the dark or bright branch.
    if (Border == cbtTopEh && ARow == FRowCount && FContraRowCount > 0)
        Color = FGridLineColors->GetRowBorderColor(ACol, ARow); // the separator above the contra rows
    else if (Border == cbtLeftEh && ACol == FColCount && FContraColCount > 0)
        Color = FGridLineColors->GetColBorderColor(ACol); // the separator left of the contra columns
    else if (ACol < FFixedCols || ARow < FFixedRows)
        Color = FGridLineColors->GetDarkColor();
    else
        Color = FGridLineColors->GetBrightColor();
    // Fixed cells also follow goVertLine and goHorzLine here. The fixed line options are applied
    // by the callers, which pass them as DrawLinesArea's HorzOption and VertOption.
    if (Border == cbtLeftEh || Border == cbtRightEh)
        Drawn = FOptions.Contains(goVertLine);
    else
        Drawn = FOptions.Contains(goHorzLine);
    // The contra separators stand whatever the line options say.
    if ((Border == cbtTopEh && ARow == FRowCount && FContraRowCount > 0) ||
        (Border == cbtLeftEh && ACol == FColCount && FContraColCount > 0))
        Drawn = true;
}

TGridDrawState TCustomGridEh::CellDrawState(int ACol, int ARow, bool Focused) {
    TGridDrawState s;
    if (ACol == FHotTrackCell.X && ARow == FHotTrackCell.Y) s.Include(gdHotTrack);
    bool current;
    // Under row select, every column of the current row counts from the first frozen column up to
    // the last data column. For example, with FFixedCols = 2 and FFrozenColCount = 1, that is
    // columns 1 to FColCount-1; fixed columns proper and contra columns are left out.
    if (FOptions.Contains(goRowSelect))
        current = ARow == FCurrent.Y && ACol >= FFixedCols - FFrozenColCount && ACol < FColCount;
    else
        current = ACol == FCurrent.X && ARow == FCurrent.Y;
    if (current) {
        s.Include(gdCurrent);
        // Focus is only ever added to a cell that is current.
        if (Focused) s.Include(gdFocused);
    }
    // The selection is inclusive on all four sides, so a one-cell selection has Left == Right and
    // Top == Bottom.
    const TGridRect sel = GetSelection();
    if (ACol >= sel.Left && ACol <= sel.Right && ARow >= sel.Top && ARow <= sel.Bottom) s.Include(gdSelected);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Primitives

void TCustomGridEh::CanvasPolyline(const TPoint* Points, int Count) {
    std::vector<TPoint> pts(Points, Points + Count + 1);
    Canvas()->Polyline(Points, 0);
    if (UseRightToLeftAlignment())
        for (auto& p : pts)
            p.X += 1;
    ::Polyline(Canvas()->Handle(), pts.data(), int(pts.size()));
}

void TCustomGridEh::CanvasPolyPolyline(const TPoint* Points, const DWORD* Strokes, int PointCount) {
    // Points are read in pairs, giving PointCount / 2 strokes. Strokes must hold at least that
    // many entries; DrawLineSet gives each entry the value 2. Fewer than two points draw nothing.
    if (PointCount < 2) return;
    // An empty canvas polyline selects the canvas pen into the context for the raw call.
    Canvas()->Polyline(Points, 0);
    HDC dc = Canvas()->Handle();
    // In mirrored layout, the one-pixel shift to the right is applied to a local vector, so the
    // caller's array is left unchanged.
    if (UseRightToLeftAlignment()) {
        std::vector<TPoint> pts(Points, Points + PointCount);
        for (auto& p : pts)
            p.X += 1;
        ::PolyPolyline(dc, pts.data(), Strokes, PointCount / 2);
    } else {
        ::PolyPolyline(dc, Points, Strokes, PointCount / 2);
    }
}

void TCustomGridEh::DrawLineSet(int X1, int Y1, int N, int Y2, int X2) {
    // N parallel one-pixel lines are drawn, one pixel apart, and Y1 != Y2 chooses the direction.
    // For example, (10, 0, 3, 50, any) gives vertical lines at x = 10, 11 and 12 from y 0 to 50,
    // and X2 is ignored. With Y1 == Y2, the lines run from X1 to X2 on rows Y1 to Y1+N-1.
    if (N <= 0) return;
    std::vector<TPoint> pts;
    std::vector<DWORD> strokes(size_t(N), 2);
    pts.reserve(size_t(N) * 2);
    for (int i = 0; i < N; ++i) {
        if (Y1 != Y2) { // vertical lines side by side
            pts.push_back({X1 + i, Y1});
            pts.push_back({X1 + i, Y2});
        } else { // horizontal lines one below the other
            pts.push_back({X1, Y1 + i});
            pts.push_back({X2, Y1 + i});
        }
    }
    CanvasPolyPolyline(pts.data(), strokes.data(), int(pts.size()));
}

void TCustomGridEh::PaintGradientRect(TCanvas* ACanvas, const TRect& ARect, TColor TopColor,
                                      TColor BottomColor) {
    TRect r = ARect;
    // The same one-pixel shift to the right as in the polyline primitives, so gradients stay
    // aligned with the grid lines in mirrored layout.
    if (UseRightToLeftAlignment()) OffsetRect(r, 1, 0);
    GridsEhDraw::PaintVerticalGradient(ACanvas, r, TopColor, BottomColor);
}

void TCustomGridEh::DrawCellEdge(TCanvas* ACanvas, const TRect& ARect, bool RightBottom, bool LeftTop) {
    (void)RightBottom;
    (void)LeftTop;
    TRect r = ARect;
    HDC dc = ACanvas->Handle();
    // In flat mode, one pixel is filled along the bottom and the right edge with the current
    // brush, and then only the top edge and one side get the raised edge. Otherwise all four sides
    // are raised.
    if (FFlat) {
        // The bottom and right edge pixels take the cell's colour; only left and top are raised.
        const TColor save = ACanvas->Brush()->Color();
        ACanvas->FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
        ACanvas->FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
        ACanvas->Brush()->SetColor(save);
        ::DrawEdge(dc, &r, BDR_RAISEDINNER, UseRightToLeftAlignment() ? (BF_TOP | BF_RIGHT) : BF_TOPLEFT);
    } else {
        ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
}

void TCustomGridEh::SetCanvasClip(const TRect& R) {
    // Each call saves the DC state and intersects the clip, so nested calls narrow the area
    // further. For example, Paint's contra clip stays in force under the data-offset clips. Every
    // call needs a matching RestoreCanvasClip; FClipDepth counts the saves that are still open.
    HDC dc = Canvas()->Handle();
    ::SaveDC(dc);
    ++FClipDepth;
    ::IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
}

void TCustomGridEh::RestoreCanvasClip() {
    // With no open save, the call does nothing, so an unmatched restore does not pop a DC state
    // saved elsewhere.
    if (FClipDepth == 0) return;
    --FClipDepth;
    ::RestoreDC(Canvas()->Handle(), -1);
}

// ---------------------------------------------------------------------------------------------
// Line pass

void TCustomGridEh::DrawLinesArea(const TRect& Area, int FirstCol, int FirstRow, TColor Background,
                                  TColor LineColor, bool HorzOption, bool VertOption) {
    // The right and bottom border of each visible cell in Area, starting at FirstCol and FirstRow,
    // is collected into the colour-grouped line cache and drawn in one pass at the end. An empty
    // or inverted Area returns before the cache is touched.
    if (Area.Left >= Area.Right || Area.Top >= Area.Bottom) return;
    const auto& H = FPaintDrawInfo.Horz;
    const auto& V = FPaintDrawInfo.Vert;
    const int glw = FGridLineWidth;
    // A vertical line reaches down across the horizontal line below its cell, whose thickness
    // comes from the vertical track. For example, with y = 0, h = 20 and a width of 1, a covering
    // line ends at 21 and a non-covering line at 20.
    const int horzLineWidth = V.EffectiveLineWidth; // width of horizontal lines
    // The cache is cleared for each area, so lines already drawn for an earlier area are not drawn
    // a second time.
    FGridLinesCache->Clear();
    const int fullCols = GetFullColCount(), fullRows = GetFullRowCount();
    int x = Area.Left;
    // Both loops stop at the total line count, which includes the contra lines, or at the area's
    // far edge, whichever comes first.
    for (int col = FirstCol; col < fullCols && x < Area.Right; ++col) {
        const int w = GetColWidths(col);
        int y = Area.Top;
        for (int row = FirstRow; row < fullRows && y < Area.Bottom; ++row) {
            const int h = GetRowHeights(row);
            bool rCover = true, bCover = true, rDrawn = false, bDrawn = false;
            TColor rColor = VertOption ? LineColor : Background;
            TColor bColor = HorzOption ? LineColor : Background;
            GetCellBorderParams(col, row, cbtRightEh, rCover, rColor, rDrawn);
            GetCellBorderParams(col, row, cbtBottomEh, bCover, bColor, bDrawn);
            // Only a crossing where both lines are drawn and both would cover the pixel needs this
            // tie-break. For example, if the right border has luminance 200 and the bottom border
            // 50, the right line stops short and the bottom line takes the pixel.
            if (rDrawn && bDrawn && rCover && bCover && rColor != bColor) {
                // The lighter border gives the crossing pixel to the darker one; the right one
                // keeps it between equals.
                if (GridsEhDraw::ColorLuminance(rColor) > GridsEhDraw::ColorLuminance(bColor))
                    rCover = false;
                else
                    bCover = false;
            }
            if (rDrawn && w >= 0) {
                // With the option off, the line moves glw pixels left, into the cell's own width.
                // For example, with x = 0, w = 64 and glw = 1, the line sits at 64 with the option
                // on and at 63 with it off.
                const int lx = x + w - (VertOption ? 0 : glw);
                const int k = rCover ? horzLineWidth : horzLineWidth - 1;
                FGridLinesCache->AddLine(rColor, lx, y, lx, y + h + k);
            }
            if (bDrawn && h >= 0) {
                const int ly = y + h - (HorzOption ? 0 : glw);
                // For example, with x = 0 and w = 64, the option on and covering gives an end of
                // 65, and not covering gives 64. With the option off, covering gives 64 and not
                // covering gives 63.
                int k = HorzOption ? (bCover ? 1 : 0) : (bCover ? 0 : -1);
                // A column line that is not drawn leaves its crossing to the row line, which
                // would otherwise stop short of it and leave a pixel unpainted.
                if (!HorzOption && VertOption && !rDrawn && w >= 0) ++k;
                FGridLinesCache->AddLine(bColor, x, ly, x + w + k, ly);
            }
            // The row and column steps match DrawCellsArea's, so the lines land in the gaps
            // between the cell rectangles painted later.
            y += h + V.EffectiveLineWidth;
        }
        x += w + H.EffectiveLineWidth;
    }
    FGridLinesCache->Draw(this, Canvas());
}

// ---------------------------------------------------------------------------------------------
// Cell pass

void TCustomGridEh::DrawCellsArea(int FirstCol, int FirstRow, int StartX, int StartY,
                                  TGridDrawState BaseState, TColor AColor, int RightLimit, int BottomLimit,
                                  bool ContraPass) {
    const auto& H = FPaintDrawInfo.Horz;
    const auto& V = FPaintDrawInfo.Vert;
    // Only the contra pass reaches past FColCount and FRowCount. The main areas stop there, so
    // they never paint contra cells.
    const int colLimit = ContraPass ? GetFullColCount() : FColCount;
    const int rowLimit = ContraPass ? GetFullRowCount() : FRowCount;
    const bool focused = IsActiveControl();
    const bool designing = ComponentState().Contains(csDesigning);
    const bool vertLine = FOptions.Contains(goVertLine), horzLine = FOptions.Contains(goHorzLine);
    TCanvas* c = Canvas();
    int y = StartY;
    for (int row = FirstRow; row < rowLimit && y < BottomLimit; ++row) {
        const int h = GetRowHeights(row);
        int x = StartX;
        for (int col = FirstCol; col < colLimit && x < RightLimit; ++col) {
            const int w = GetColWidths(col);
            // Hidden columns draw nothing but still advance by the line width, keeping the x
            // positions in step with DrawLinesArea.
            if (w <= 0) {
                x += w + H.EffectiveLineWidth;
                continue;
            }
            TGridDrawState state = BaseState + CellDrawState(col, row, focused);
            // Fixed cells never show selection, current or focus, even when row select includes
            // their row.
            if (state.Contains(gdFixed)) {
                state.Exclude(gdSelected);
                state.Exclude(gdCurrent);
                state.Exclude(gdFocused);
            }
            TRect r{x, y, x + w, y + h};
            bool cover, rDrawn, bDrawn;
            TColor lc;
            // Only the drawn flags are used here; the cover and colour results are discarded.
            GetCellBorderParams(col, row, cbtRightEh, cover, lc, rDrawn);
            GetCellBorderParams(col, row, cbtBottomEh, cover, lc, bDrawn);
            // A border that is not drawn, while its option reserves a gap, lets the cell grow over
            // that gap. A border that is drawn while its option is off (the contra separators)
            // shrinks the cell by glw to leave room for the line drawn inside it. For example,
            // with w = 64 and a width of 1, r.Right becomes 65 or 63.
            if (!rDrawn && vertLine) r.Right += H.EffectiveLineWidth;
            if (rDrawn && !vertLine) r.Right -= FGridLineWidth;
            if (!bDrawn && horzLine) r.Bottom += V.EffectiveLineWidth;
            if (bDrawn && !horzLine) r.Bottom -= FGridLineWidth;
            // In the contra pass, a focused cell is skipped entirely while the editor is open at
            // run time: it gets no fill, no DrawCell and no focus rectangle.
            if (ContraPass && state.Contains(gdFocused) && FOptions.Contains(goEditing) && FEditorMode &&
                !designing) {
                x += w + H.EffectiveLineWidth;
                continue;
            }
            if (FDefaultDrawing || (ContraPass && designing)) {
                c->SetFont(Font());
                const bool sel = state.Contains(gdSelected);
                // The focused cell keeps its normal colour unless goDrawFocusSelected or
                // goRowSelect is set. Other selected cells are always highlighted.
                if (sel && (!state.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
                            FOptions.Contains(goRowSelect))) {
                    c->Brush()->SetColor(clHighlight);
                    c->Font()->SetColor(clHighlightText);
                } else {
                    c->Brush()->SetColor(AColor);
                }
                c->Brush()->SetStyle(bsSolid);
                // With a background showing, a cell whose brush matches the control colour is left
                // unfilled. Highlighted cells are still filled.
                if (!(IsBackgroundShowing() && c->Brush()->Color() == Color())) c->FillRect(r);
            }
            if (!FDefaultDrawing) c->SetFont(Font());
            TRect inter;
            // FPaintClipRect is captured at the start of Paint, so DrawCell runs only for cells
            // that touch the invalidated region. Cells outside it are only filled.
            if (IntersectRect(inter, r, FPaintClipRect)) DrawCell(col, row, r, state);
            // When exactly one fixed line option is set, the edge rectangle grows over the gap of
            // the other direction. For example, with only goFixedHorzLine set, er.Right grows by
            // the column line width.
            if (FDefaultDrawing && state.Contains(gdFixed) && Ctl3D() &&
                (FOptions.Contains(goFixedVertLine) || FOptions.Contains(goFixedHorzLine))) {
                TRect er = r;
                if (!FOptions.Contains(goFixedVertLine))
                    er.Right += H.EffectiveLineWidth;
                else if (!FOptions.Contains(goFixedHorzLine))
                    er.Bottom += V.EffectiveLineWidth;
                DrawCellEdge(c, er, true, true);
            }
            // Under row select, Paint draws a single rectangle around the whole selection instead
            // of one per cell.
            if (FDefaultDrawing && !designing && state.Contains(gdFocused) &&
                !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor)) &&
                !FOptions.Contains(goRowSelect)) {
                // A mirrored canvas mirrors the rectangle itself.
                c->DrawFocusRect(r);
            }
            x += w + H.EffectiveLineWidth;
        }
        y += h + V.EffectiveLineWidth;
    }
}

// ---------------------------------------------------------------------------------------------
// Empty space and extended lines

void TCustomGridEh::DrawEmptySpace(int ACol, int ARow, const TGridDrawInfoEh& DrawInfo, int Left, int Top,
                                   int Right, int Bottom) {
    (void)ARow;
    // The +1 on Right and Bottom treats both as inclusive; Paint passes FixedBoundary - 1 as one
    // such Right.
    if (!IsBackgroundShowing()) {
        Canvas()->Brush()->SetColor(FInternalColor);
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->FillRect({Left, Top, Right + 1, Bottom + 1});
    }
    // Paint passes ACol = -1 for the space to the right of the grid and 0 for the space below it,
    // so only the space below gets extended lines.
    if (FOptions.Contains(goExtendVertLines) && ACol >= 0)
        PaintExtendedVertLines(DrawInfo, Left, clNone, Right);
}

void TCustomGridEh::PaintExtendedVertLines(const TGridDrawInfoEh& DrawInfo, int Left, TColor Fill,
                                           int Right) {
    // The vertical lines are continued from the bottom of the data (GridBoundary) down to
    // ContraExtent. Each one is a one-pixel gradient from the line colour to the grid colour.
    if (!FOptions.Contains(goVertLine)) return;
    const auto& H = DrawInfo.Horz;
    const auto& V = DrawInfo.Vert;
    const int top = V.GridBoundary, bottom = V.ContraExtent;
    if (top >= bottom) return;
    TCanvas* c = Canvas();
    // Whether each extended line is drawn is judged by the right border of that column's cell in
    // the last data row.
    const int lastRow = FRowCount - 1;
    int prevX = Left;
    // Lines outside Left to Right are skipped. With a Fill colour, the gap from the previous line
    // (prevX, shared across calls) to this one is filled first.
    auto line = [&](int col, int x, TColor color) {
        bool cover, drawn;
        TColor lc;
        GetCellBorderParams(col, lastRow, cbtRightEh, cover, lc, drawn);
        if (!drawn || x < Left || x > Right) return;
        if (Fill != clNone && !IsBackgroundShowing()) {
            c->Brush()->SetColor(Fill);
            c->FillRect({prevX, top, x, bottom});
        }
        PaintGradientRect(c, {x, top, x + 1, bottom}, color, FInternalColor);
        prevX = x + 1;
    };
    auto* lc = FGridLineColors.get();
    // Fixed columns proper, frozen columns, visible data columns, contra columns.
    int x = H.NullBorderIndent;
    for (int col = 0; col < FFixedCols; ++col) {
        x += GetColWidths(col);
        TColor color;
        // Fixed columns proper get the dark colour. Frozen columns get the bright colour, except
        // the last fixed column, whose line is the frozen border and stays dark.
        if (col < FFixedCols - FFrozenColCount)
            color = lc->GetDarkColor();
        else
            color = col == FFixedCols - 1 ? lc->GetDarkColor() : lc->GetBrightColor();
        line(col, x, color);
        x += H.EffectiveLineWidth;
    }
    // FixedBoundary - DataOffset is the x of column FTopLeft.X, which may start under the fixed
    // area when it is partly scrolled. For example, with FixedBoundary = 100, DataOffset = 30 and
    // a width of 20, that column's line at 90 is skipped.
    x = H.FixedBoundary - H.DataOffset;
    for (int col = FTopLeft.X; col <= H.LastFullVisibleCell && col < FColCount; ++col) {
        const int w = GetColWidths(col);
        x += w;
        if (w != 0 && x >= H.FixedBoundary) line(col, x, lc->GetBrightColor());
        x += H.EffectiveLineWidth;
    }
    if (FContraColCount > 0) {
        // Contra columns start after the separator gap. The first one's right line is dark, like
        // the frozen border.
        x = H.ContraExtent + H.EffectiveLineWidth;
        for (int col = FColCount; col < GetFullColCount(); ++col) {
            x += GetColWidths(col);
            line(col, x, col == FColCount ? lc->GetDarkColor() : lc->GetBrightColor());
            x += H.EffectiveLineWidth;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Margins

void TCustomGridEh::DrawOutBoundaryData() {
    TRect r;
    // Each of the four margins is painted only when FOutBoundaryData returns a rectangle for it.
    // All four are filled with the fixed colour.
    if (FOutBoundaryData->GetOutBoundaryRect(r, cbtTopEh)) DrawTopOutBoundaryData(r);
    if (FOutBoundaryData->GetOutBoundaryRect(r, cbtLeftEh)) DrawLeftOutBoundaryData(r);
    if (FOutBoundaryData->GetOutBoundaryRect(r, cbtBottomEh)) DrawBottomOutBoundaryData(r);
    if (FOutBoundaryData->GetOutBoundaryRect(r, cbtRightEh)) DrawRightOutBoundaryData(r);
}

namespace {
void FillMargin(TCanvas* c, const TRect& r, TColor color) {
    c->Brush()->SetColor(color);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
}
} // namespace

void TCustomGridEh::DrawTopOutBoundaryData(const TRect& ARect) {
    FillMargin(Canvas(), ARect, FFixedColor);
}
void TCustomGridEh::DrawLeftOutBoundaryData(const TRect& ARect) {
    FillMargin(Canvas(), ARect, FFixedColor);
}
void TCustomGridEh::DrawBottomOutBoundaryData(const TRect& ARect) {
    FillMargin(Canvas(), ARect, FFixedColor);
}
void TCustomGridEh::DrawRightOutBoundaryData(const TRect& ARect) {
    FillMargin(Canvas(), ARect, FFixedColor);
}

// ---------------------------------------------------------------------------------------------
// Contra areas

void TCustomGridEh::PaintContraSeparators(const TGridDrawInfoEh& DrawInfo) {
    const auto& H = DrawInfo.Horz;
    const auto& V = DrawInfo.Vert;
    // The separators are glw pixels thick at ContraExtent, drawn in three pieces each: the fixed
    // part, the scrolled data part and the part alongside the contra corner.
    FGridLinesCache->Clear();
    const int glw = FGridLineWidth;
    // The separators belong to the first contra line: its cells' top (left) borders say whether
    // and in which colour each piece is drawn.
    auto border = [&](int col, int row, TGridCellBorderTypeEh side, TColor& color) {
        bool cover = true, drawn = false;
        // The colour is reset on every call, so an undrawn piece never carries a colour left from
        // an earlier border.
        color = clNone;
        GetCellBorderParams(col, row, side, cover, color, drawn);
        return drawn;
    };
    if (FContraRowCount > 0) {
        // Under the data rows: one piece per visible column.
        const int y = V.ContraExtent;
        auto segs = [&](int firstCol, int x, int right) {
            for (int col = firstCol; col < FColCount && x < right; ++col) {
                const int w = GetColWidths(col);
                // Each piece spans its column plus the following line gap, cut off at the piece's
                // right end.
                const int e = std::min(x + w + H.EffectiveLineWidth, right);
                // In the data piece, the start is clamped to FixedBoundary, so a partly scrolled
                // column does not draw over the fixed area. For example, x = 90 with FixedBoundary
                // = 100 gives s = 100.
                const int s = std::max(x, firstCol >= FFixedCols && col >= FFixedCols ? H.FixedBoundary : x);
                TColor color;
                if (e > s && border(col, FRowCount, cbtTopEh, color))
                    for (int i = 0; i < glw; ++i)
                        FGridLinesCache->AddLine(color, s, y + i, e, y + i);
                x += w + H.EffectiveLineWidth;
            }
        };
        segs(0, H.NullBorderIndent, H.FixedBoundary);
        segs(FTopLeft.X, H.FixedBoundary - H.DataOffset, H.GridBoundary);
        TColor color;
        // The corner piece, from GridBoundary to FullGridExtent, takes its colour and drawn flag
        // from the corner cell (FColCount, FRowCount).
        if (H.GridBoundary < H.FullGridExtent && border(FColCount, FRowCount, cbtTopEh, color))
            for (int i = 0; i < glw; ++i)
                FGridLinesCache->AddLine(color, H.GridBoundary, y + i, H.FullGridExtent, y + i);
    }
    if (FContraColCount > 0) {
        // Left of the contra columns: one piece per visible row in that row's colour. The
        // pixel where a row's bottom line meets the separator takes the colour the two share;
        // where they differ it stays this row's.
        const int x = H.ContraExtent;
        auto segs = [&](int firstRow, int y, int bottom) {
            for (int row = firstRow; row < FRowCount && y < bottom; ++row) {
                const int h = GetRowHeights(row);
                // The same clamp as for columns: a partly scrolled data row starts at
                // V.FixedBoundary.
                const int s = std::max(y, row >= FFixedRows && firstRow >= FFixedRows ? V.FixedBoundary : y);
                TColor color;
                if (border(FColCount, row, cbtLeftEh, color)) {
                    int e = std::min(y + h, bottom);
                    if (e > s)
                        for (int i = 0; i < glw; ++i)
                            FGridLinesCache->AddLine(color, x + i, s, x + i, e);
                    TColor next = clNone, below = clNone;
                    const bool nextDrawn = row + 1 < FRowCount && border(FColCount, row + 1, cbtLeftEh, next);
                    const bool belowDrawn = border(FColCount, row, cbtBottomEh, below);
                    // For example, if this row is red, and both the next row's separator and this
                    // row's bottom line are red, the crossing is red. If the next row is blue, the
                    // crossing keeps this row's red.
                    const TColor cross = nextDrawn && belowDrawn && next == below ? next : color;
                    // The crossing piece covers the horizontal line gap directly below the row,
                    // cut off at the piece's bottom.
                    const int cs = std::max(s, y + h), ce = std::min(y + h + V.EffectiveLineWidth, bottom);
                    if (ce > cs)
                        for (int i = 0; i < glw; ++i)
                            FGridLinesCache->AddLine(cross, x + i, cs, x + i, ce);
                }
                y += h + V.EffectiveLineWidth;
            }
        };
        segs(0, V.NullBorderIndent, V.FixedBoundary);
        segs(FTopLeft.Y, V.FixedBoundary - V.DataOffset, V.GridBoundary);
        TColor color;
        if (V.GridBoundary < V.FullGridExtent && border(FColCount, FRowCount, cbtLeftEh, color))
            for (int i = 0; i < glw; ++i)
                FGridLinesCache->AddLine(color, x + i, V.GridBoundary, x + i, V.FullGridExtent);
    }
    FGridLinesCache->Draw(this, Canvas());
}

void TCustomGridEh::PaintContraAreas(const TGridDrawInfoEh& DrawInfo) {
    // Without contra lines there is nothing to draw. The order is: empty gaps, the contra rows,
    // the contra columns, the corner, and then the separators over them all.
    if (FContraColCount == 0 && FContraRowCount == 0) return;
    const auto& H = DrawInfo.Horz;
    const auto& V = DrawInfo.Vert;
    const bool fv = FOptions.Contains(goFixedVertLine), fh = FOptions.Contains(goFixedHorzLine);
    const bool dv = FOptions.Contains(goVertLine), dh = FOptions.Contains(goHorzLine);
    const int frozenCol0 = FFixedCols - FFrozenColCount, frozenRow0 = FFixedRows - FFrozenRowCount;
    auto* lc = FGridLineColors.get();
    // Empty space between the data and the contra lines.
    if (!IsBackgroundShowing()) {
        Canvas()->Brush()->SetColor(FInternalColor);
        Canvas()->Brush()->SetStyle(bsSolid);
        if (FContraRowCount > 0 && H.GridBoundary < H.ContraExtent)
            Canvas()->FillRect({H.GridBoundary, V.ContraExtent, H.ContraExtent, V.FullGridExtent});
        if (FContraColCount > 0 && V.GridBoundary < V.ContraExtent)
            Canvas()->FillRect({H.ContraExtent, V.GridBoundary, H.FullGridExtent, V.ContraExtent});
    }
    if (FContraRowCount > 0) {
        // The contra rows begin one line width below the separator at ContraExtent.
        const int y = V.ContraExtent + V.EffectiveLineWidth;
        const int bottom = V.FullGridExtent;
        // under the fixed columns proper, the frozen columns, the data columns
        DrawLinesArea({H.NullBorderIndent, y, H.NoFrozenBoundary, bottom}, 0, FRowCount, FFixedColor,
                      lc->GetCellLineColor(0, FRowCount), fh, fv);
        DrawCellsArea(0, FRowCount, H.NullBorderIndent, y, {gdFixed}, FFixedColor, H.NoFrozenBoundary, bottom,
                      true);
        DrawLinesArea({H.NoFrozenBoundary, y, H.FixedBoundary, bottom}, frozenCol0, FRowCount, Color(),
                      lc->GetCellLineColor(frozenCol0, FRowCount), dh, dv);
        DrawCellsArea(frozenCol0, FRowCount, H.NoFrozenBoundary, y, {}, FInternalColor, H.FixedBoundary,
                      bottom, true);
        const bool clip = HasOffset(H.DataOffset);
        if (clip) SetCanvasClip({H.FixedBoundary, y, H.GridBoundary, bottom});
        // The data part starts at OutViewVisCellStart, where the partly hidden first column
        // begins, and the clip keeps it off the fixed part.
        DrawLinesArea({H.OutViewVisCellStart, y, H.GridBoundary, bottom}, FTopLeft.X, FRowCount, Color(),
                      lc->GetCellLineColor(FTopLeft.X, FRowCount), dh, dv);
        DrawCellsArea(FTopLeft.X, FRowCount, H.OutViewVisCellStart, y, {}, FInternalColor, H.GridBoundary,
                      bottom, true);
        if (clip) RestoreCanvasClip();
    }
    if (FContraColCount > 0) {
        const int x = H.ContraExtent + H.EffectiveLineWidth;
        const int right = H.FullGridExtent;
        DrawLinesArea({x, V.NullBorderIndent, right, V.NoFrozenBoundary}, FColCount, 0, FFixedColor,
                      lc->GetCellLineColor(FColCount, 0), fh, fv);
        DrawCellsArea(FColCount, 0, x, V.NullBorderIndent, {gdFixed}, FFixedColor, right, V.NoFrozenBoundary,
                      true);
        DrawLinesArea({x, V.NoFrozenBoundary, right, V.FixedBoundary}, FColCount, frozenRow0, Color(),
                      lc->GetCellLineColor(FColCount, frozenRow0), dh, dv);
        DrawCellsArea(FColCount, frozenRow0, x, V.NoFrozenBoundary, {}, FInternalColor, right,
                      V.FixedBoundary, true);
        const bool clip = HasOffset(V.DataOffset);
        if (clip) SetCanvasClip({x, V.FixedBoundary, right, V.GridBoundary});
        DrawLinesArea({x, V.OutViewVisCellStart, right, V.GridBoundary}, FColCount, FTopLeft.Y, Color(),
                      lc->GetCellLineColor(FColCount, FTopLeft.Y), dh, dv);
        DrawCellsArea(FColCount, FTopLeft.Y, x, V.OutViewVisCellStart, {}, FInternalColor, right,
                      V.GridBoundary, true);
        if (clip) RestoreCanvasClip();
        // Left = ContraExtent limits this to the extended lines of the contra columns, and only
        // when the data rows end above the contra rows.
        if (FOptions.Contains(goExtendVertLines) && V.GridBoundary < V.ContraExtent)
            PaintExtendedVertLines(DrawInfo, H.ContraExtent, clNone, H.FullGridExtent);
    }
    // The corner cells, where contra rows and contra columns meet.
    if (FContraColCount > 0 && FContraRowCount > 0) {
        const int x = H.ContraExtent + H.EffectiveLineWidth, y = V.ContraExtent + V.EffectiveLineWidth;
        DrawLinesArea({x, y, H.FullGridExtent, V.FullGridExtent}, FColCount, FRowCount, Color(),
                      lc->GetCellLineColor(FColCount, FRowCount), dh, dv);
        DrawCellsArea(FColCount, FRowCount, x, y, {}, FInternalColor, H.FullGridExtent, V.FullGridExtent,
                      true);
    }
    PaintContraSeparators(DrawInfo);
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void TCustomGridEh::Paint() {
    // While painting is locked, the skip is only recorded in FPaintSkipped and nothing is drawn.
    if (IsPaintLocked()) {
        FPaintSkipped = true;
        return;
    }
    TCanvas* c = Canvas();
    const bool rtl = UseRightToLeftAlignment();
    const int cw = ClientWidth();
    QPainter* painter = c->Painter();
    // The transform maps x to cw - x, so all the drawing below uses left-to-right coordinates. For
    // example, with cw = 300, x = 10 lands at 290. The painter state is restored at the end.
    if (rtl && painter) {
        painter->save();
        painter->setTransform(QTransform(-1, 0, 0, 1, cw, 0), true);
    }
    // Colours and geometry are recalculated on every paint, before any area reads FPaintDrawInfo.
    UpdateInternalColors();
    CalcDrawInfo(FPaintDrawInfo);
    const auto& H = FPaintDrawInfo.Horz;
    const auto& V = FPaintDrawInfo.Vert;
    auto* lc = FGridLineColors.get();

    // The background is painted first, so lines and cells are drawn over it.
    if (IsBackgroundShowing()) FBackgroundData->PaintBackgroundData();
    // This must be set before DrawCellsArea runs, because it is used for the DrawCell intersection
    // test.
    FPaintClipRect = c->ClipRect();
    DrawOutBoundaryData();

    const bool contra = FContraColCount > 0 || FContraRowCount > 0;
    // This clip keeps the main areas out of the contra strips. It is restored before
    // PaintContraAreas.
    if (contra) SetCanvasClip({0, 0, H.ContraExtent, V.ContraExtent});

    const bool fv = FOptions.Contains(goFixedVertLine), fh = FOptions.Contains(goFixedHorzLine);
    const bool dv = FOptions.Contains(goVertLine), dh = FOptions.Contains(goHorzLine);
    const int frozenCol0 = FFixedCols - FFrozenColCount, frozenRow0 = FFixedRows - FFrozenRowCount;
    const bool hOfs = HasOffset(H.DataOffset), vOfs = HasOffset(V.DataOffset);

    // 6. Lines
    DrawLinesArea({H.NullBorderIndent, V.NullBorderIndent, H.FixedBoundary, V.NoFrozenBoundary}, 0, 0,
                  FFixedColor, lc->GetCellLineColor(0, 0), fh, fv);
    // All lines are drawn before any cell. Cells fill only their own rectangles, which leave the
    // drawn gaps alone. These calls cover the fixed strip beside the frozen rows and then the
    // frozen block, which is inset by one pixel to leave room for the frozen borders drawn next.
    DrawLinesArea({H.NullBorderIndent, V.NoFrozenBoundary, H.NoFrozenBoundary, V.FixedBoundary}, 0,
                  frozenRow0, FFixedColor, lc->GetCellLineColor(0, frozenRow0), fh, fv);
    DrawLinesArea({H.NoFrozenBoundary, V.NoFrozenBoundary, H.FixedBoundary - 1, V.FixedBoundary - 1},
                  frozenCol0, frozenRow0, Color(), lc->GetCellLineColor(frozenCol0, frozenRow0), dh, dv);
    if (FFrozenRowCount > 0) {
        // The frozen row border is a single line on the last pixel row above FixedBoundary, across
        // the fixed columns.
        c->Pen()->SetColor(lc->GetFrozenRowBorderColor(FFixedCols - 1, FFixedRows - 1));
        DrawLineSet(H.NoFrozenBoundary, V.FixedBoundary - 1, 1, V.FixedBoundary - 1, H.FixedBoundary);
    }
    if (FFrozenColCount > 0) {
        c->Pen()->SetColor(lc->GetFrozenColBorderColor(FFixedCols - 1));
        DrawLineSet(H.FixedBoundary - 1, V.NoFrozenBoundary, 1, V.FixedBoundary, H.FixedBoundary - 1);
    }
    // The top strips over the scrolled columns are clipped only when their first column is partly
    // hidden under the fixed area.
    if (hOfs) SetCanvasClip({H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary});
    DrawLinesArea({H.OutViewVisCellStart, V.NullBorderIndent, H.GridBoundary, V.NoFrozenBoundary}, FTopLeft.X,
                  0, FFixedColor, lc->GetCellLineColor(FTopLeft.X, 0), fh, fv);
    DrawLinesArea({H.OutViewVisCellStart, V.NoFrozenBoundary, H.GridBoundary, V.FixedBoundary}, FTopLeft.X,
                  frozenRow0, Color(), lc->GetCellLineColor(FTopLeft.X, frozenRow0), dh, dv);
    if (FFrozenRowCount > 0) {
        c->Pen()->SetColor(lc->GetFrozenRowBorderColor(FTopLeft.X, FFixedRows - 1));
        DrawLineSet(H.FixedBoundary, V.FixedBoundary - 1, 1, V.FixedBoundary - 1, H.GridBoundary);
    }
    if (hOfs) RestoreCanvasClip();
    // The same for the left strips beside the scrolled rows, when the first of those rows is
    // partly hidden.
    if (vOfs) SetCanvasClip({0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary});
    DrawLinesArea({H.NullBorderIndent, V.OutViewVisCellStart, H.NoFrozenBoundary, V.GridBoundary}, 0,
                  FTopLeft.Y, FFixedColor, lc->GetCellLineColor(0, FTopLeft.Y), fh, fv);
    if (FFrozenColCount > 0) {
        DrawLinesArea({H.NoFrozenBoundary, V.OutViewVisCellStart, H.FixedBoundary - 1, V.GridBoundary},
                      frozenCol0, FTopLeft.Y, Color(), lc->GetCellLineColor(frozenCol0, FTopLeft.Y), dh, dv);
        c->Pen()->SetColor(lc->GetFrozenColBorderColor(FFixedCols - 1));
        DrawLineSet(H.FixedBoundary - 1, V.OutViewVisCellStart, 1, V.GridBoundary, H.FixedBoundary - 1);
    }
    if (vOfs) RestoreCanvasClip();
    // The main data area is clipped if either direction is partly scrolled.
    if (hOfs || vOfs) SetCanvasClip({H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary});
    DrawLinesArea({H.OutViewVisCellStart, V.OutViewVisCellStart, H.GridBoundary, V.GridBoundary}, FTopLeft.X,
                  FTopLeft.Y, Color(), lc->GetCellLineColor(FTopLeft.X, FTopLeft.Y), dh, dv);
    if (hOfs || vOfs) RestoreCanvasClip();

    // 7. Cells
    DrawCellsArea(0, 0, H.NullBorderIndent, V.NullBorderIndent, {gdFixed}, FFixedColor, H.FixedBoundary,
                  V.NoFrozenBoundary);
    // Cells follow the same area order and the same clips as the lines. Fixed areas get gdFixed
    // and the fixed colour; frozen and data areas get the grid colour.
    DrawCellsArea(0, frozenRow0, H.NullBorderIndent, V.NoFrozenBoundary, {gdFixed}, FFixedColor,
                  H.NoFrozenBoundary, V.FixedBoundary);
    DrawCellsArea(frozenCol0, frozenRow0, H.NoFrozenBoundary, V.NoFrozenBoundary, {}, FInternalColor,
                  H.FixedBoundary, V.FixedBoundary);
    if (hOfs) SetCanvasClip({H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary});
    DrawCellsArea(FTopLeft.X, 0, H.OutViewVisCellStart, V.NullBorderIndent, {gdFixed}, FFixedColor,
                  H.GridBoundary, V.NoFrozenBoundary);
    DrawCellsArea(FTopLeft.X, frozenRow0, H.OutViewVisCellStart, V.NoFrozenBoundary, {}, FInternalColor,
                  H.GridBoundary, V.FixedBoundary);
    if (hOfs) RestoreCanvasClip();
    if (vOfs) SetCanvasClip({0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary});
    DrawCellsArea(0, FTopLeft.Y, H.NullBorderIndent, V.OutViewVisCellStart, {gdFixed}, FFixedColor,
                  H.NoFrozenBoundary, V.GridBoundary);
    DrawCellsArea(frozenCol0, FTopLeft.Y, H.NoFrozenBoundary, V.OutViewVisCellStart, {}, FInternalColor,
                  H.FixedBoundary, V.GridBoundary);
    if (vOfs) RestoreCanvasClip();
    if (hOfs || vOfs) SetCanvasClip({H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary});
    DrawCellsArea(FTopLeft.X, FTopLeft.Y, H.OutViewVisCellStart, V.OutViewVisCellStart, {}, FInternalColor,
                  H.GridBoundary, V.GridBoundary);
    if (hOfs || vOfs) RestoreCanvasClip();

    // 8. Row-select focus rectangle
    if (FOptions.Contains(goRowSelect) && FDefaultDrawing && !ComponentState().Contains(csDesigning) &&
        IsActiveControl()) {
        TRect r = GridRectToScreenRect(GetSelection(), FPaintDrawInfo, false);
        if (rtl) {
            const int l = cw - r.Right, rr = cw - r.Left;
            r.Left = l;
            r.Right = rr;
        }
        // An empty rectangle, as for a selection scrolled out of view, draws no focus rectangle.
        if (!IsRectEmpty(r)) c->DrawFocusRect(r);
    }

    // 9. Empty space
    if (H.GridBoundary < H.GridExtent)
        DrawEmptySpace(-1, 0, FPaintDrawInfo, H.GridBoundary, V.NullBorderIndent, H.GridExtent,
                       V.GridBoundary);
    // The space below the grid is painted in two pieces split at the fixed boundary. Both pass
    // ACol = 0, so both can get extended lines.
    if (V.GridBoundary < V.GridExtent) {
        DrawEmptySpace(0, -1, FPaintDrawInfo, H.NullBorderIndent, V.GridBoundary, H.FixedBoundary - 1,
                       V.GridExtent);
        DrawEmptySpace(0, -1, FPaintDrawInfo, H.FixedBoundary, V.GridBoundary, H.GridExtent, V.GridExtent);
    }

    // 10. Contra areas
    if (contra) RestoreCanvasClip();
    // The contra areas set their own clips after the main contra clip is gone.
    PaintContraAreas(FPaintDrawInfo);
    // Any clip still open is unwound, so the DC's saved states end balanced after each paint.
    while (FClipDepth > 0)
        RestoreCanvasClip();

    // The sizing line of a drag in progress, in XOR so that it shows on any colour.
    if (FSizingLineShown) {
        // In XOR mode with clWindow, drawing the same line a second time puts the pixels back.
        const TPenMode mode = c->Pen()->Mode();
        c->Brush()->SetColor(clWindow);
        c->Pen()->SetColor(clWindow);
        c->Pen()->SetMode(pmXor);
        c->MoveTo(FSizingLineRect.Left, FSizingLineRect.Top);
        // A rectangle one pixel wide gives a vertical line; anything else gives a horizontal line
        // along the top. The previous pen mode is restored afterwards.
        if (FSizingLineRect.Width() == 1)
            c->LineTo(FSizingLineRect.Left, FSizingLineRect.Bottom);
        else
            c->LineTo(FSizingLineRect.Right, FSizingLineRect.Top);
        c->Pen()->SetMode(mode);
    }

    // 11.
    if (rtl && painter) painter->restore();
}
