// Scrolling: the top-left cell and pixel offsets, moving the window contents, and the window
// scroll bars. An axis scrolls by whole lines (a 0..127 proportional bar) or by pixels (a bar in
// pixels with a page), as IsSmoothHorzScroll / IsSmoothVertScroll say.
//
// MoveTopLeft and ScrollDataBy are the only ways the view moves; both end in TopLeftMoved, which
// scrolls the window contents, updates the bars and re-places the editor and the hot track.

#include "lib/grids/GridsEh.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cassert>

namespace {

// MulDiv with a zero divisor answers 0: a bar whose data all fits has nowhere to go.
int SafeMulDiv(int a, int b, int c) {
    return c == 0 ? 0 : MulDiv(a, b, c);
}

struct TScopeCounter {
    int& c;
    explicit TScopeCounter(int& counter) : c(counter) { ++c; }
    ~TScopeCounter() { --c; }
};

} // namespace

bool TCustomGridEh::IsSmoothHorzScroll() {
    return FOptions.Contains(goRowSelect);
}

bool TCustomGridEh::IsSmoothVertScroll() {
    return false;
}

int TCustomGridEh::GetHorzScrollStep() {
    return std::max(1, FDataPageSize.cx / 20);
}

int TCustomGridEh::GetVertScrollStep() {
    return std::max(1, FDataPageSize.cy / 20);
}

bool TCustomGridEh::GridExceedsExtent(int Extent, bool Vertical) {
    const bool lines = Vertical ? (FOptions.Contains(goFixedHorzLine) || FOptions.Contains(goHorzLine))
                                : (FOptions.Contains(goFixedVertLine) || FOptions.Contains(goVertLine));
    const int lw = lines ? FGridLineWidth : 0;
    const int n = Vertical ? GetFullRowCount() : GetFullColCount();
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += (Vertical ? GetRowHeights(i) : GetColWidths(i)) + lw;
        if (sum > Extent) return true;
    }
    return false;
}

// Called before the new size is stored: the data size follows a data line's change in smooth
// mode, the data page a fixed or contra line's change.
void TCustomGridEh::ColWidthChanging(int Index, int OldWidth, int NewWidth) {
    InvalidateGrid();
    // The data page of a fixed or contra line's change is recomputed once the size is stored.
    if (Index >= FFixedCols && Index < FColCount && IsSmoothHorzScroll())
        FGridDataSize.cx += NewWidth - OldWidth;
}

// Rows follow the same rule as columns, but FGridDataSize.cy changes only while IsSmoothVertScroll
// answers true.
void TCustomGridEh::RowHeightChanging(int Index, int OldHeight, int NewHeight) {
    InvalidateGrid();
    if (Index >= FFixedRows && Index < FRowCount && IsSmoothVertScroll())
        FGridDataSize.cy += NewHeight - OldHeight;
}

// The bar ranges are recalculated before the editor is re-placed, so UpdateEdit sees any top-left
// clamp that the range update made.
void TCustomGridEh::ColWidthsChanged() {
    UpdateScrollRange();
    UpdateEdit();
}

void TCustomGridEh::RowHeightsChanged() {
    UpdateScrollRange();
    UpdateEdit();
}

// ---------------------------------------------------------------------------------------------
// Moving the view

void TCustomGridEh::MoveTopLeft(int ALeft, int ATop) {
    // Asking for the current top-left does nothing, so there is no repaint and no bar update.
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
    // Pending painting is flushed before the view changes, so the window scroll in TopLeftMoved
    // moves pixels that are up to date.
    Update();
    const TGridCoord oldTopLeft = FTopLeft;
    const TSize oldOffset = FDataOffset;
    FTopLeft = {ALeft, ATop};
    // An axis whose top-left line changes restarts at that line's edge; an unchanged axis keeps
    // its pixel offset.
    if (ALeft != oldTopLeft.X) FDataOffset.cx = 0;
    if (ATop != oldTopLeft.Y) FDataOffset.cy = 0;
    TopLeftMoved(oldTopLeft, oldOffset);
}

// Pixels the view moves back (positive) from (OldIndex, OldOffset) to (NewIndex, NewOffset);
// stops adding once the distance passes the data extent, which repaints everything anyway.
int TCustomGridEh::AxisDistance(const TGridAxisDrawInfoEh& A, int OldIndex, int OldOffset, int NewIndex,
                                int NewOffset) {
    // The limit is the data area's extent plus one. A distance beyond it makes TopLeftMoved
    // repaint instead of scroll, so later lines need not be summed.
    const int limit = std::max(0, A.GridExtent - A.FixedBoundary) + 1;
    long long d = (long long)OldOffset - NewOffset;
    const int lo = std::min(OldIndex, NewIndex), hi = std::max(OldIndex, NewIndex);
    long long sum = 0;
    for (int i = lo; i < hi && sum - std::llabs(OldOffset - NewOffset) <= limit; ++i)
        sum += A.GetExtent(i) + A.EffectiveLineWidth;
    d += NewIndex > OldIndex ? -sum : sum;
    // The clamp keeps the int conversion and the std::abs in TopLeftMoved clear of overflow.
    if (d > 0x3FFFFFFF) d = 0x3FFFFFFF;
    if (d < -0x3FFFFFFF) d = -0x3FFFFFFF;
    return int(d);
}

// The result is the view's pixel position within the data: sizes plus line width of the data lines
// before TopLeft, plus Offset. With one fixed column, widths 50 and 60, line width 1, TopLeft 3
// and offset 10, it is 51 + 61 + 10 = 122.
int TCustomGridEh::SmoothLinePos(int TopLeft, int Offset, bool Rows) {
    const int lw =
        Rows ? ((FOptions.Contains(goFixedHorzLine) || FOptions.Contains(goHorzLine)) ? FGridLineWidth : 0)
             : ((FOptions.Contains(goFixedVertLine) || FOptions.Contains(goVertLine)) ? FGridLineWidth : 0);
    const int fixed = Rows ? FFixedRows : FFixedCols;
    long long pos = Offset;
    for (int i = fixed; i < TopLeft; ++i)
        pos += (Rows ? GetRowHeights(i) : GetColWidths(i)) + lw;
    return int(std::min<long long>(pos, 0x7FFFFFFF));
}

void TCustomGridEh::TopLeftMoved(const TGridCoord& OldTopLeft, const TSize& OldOffset) {
    // The bars are updated first. The distance each axis moved is then measured on the new layout.
    // A move larger than the data area on either axis repaints the whole grid, and a smaller one
    // moves the pixels that stay visible.
    UpdateScrollPos();
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const int dx = AxisDistance(di.Horz, OldTopLeft.X, OldOffset.cx, FTopLeft.X, FDataOffset.cx);
    const int dy = AxisDistance(di.Vert, OldTopLeft.Y, OldOffset.cy, FTopLeft.Y, FDataOffset.cy);
    if (std::abs(dx) > di.Horz.GridExtent - di.Horz.FixedBoundary ||
        std::abs(dy) > di.Vert.GridExtent - di.Vert.FixedBoundary)
        InvalidateGrid();
    else if (dx != 0 || dy != 0)
        ScrollDataInfo(dx, dy, di);
    // The editor and hot track are re-placed on every call, even when nothing was scrolled.
    UpdateEditAndHotTrack();
}

void TCustomGridEh::ScrollData(int DX, int DY) {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    ScrollDataInfo(DX, DY, di);
}

void TCustomGridEh::ScrollDataInfo(int DX, int DY, const TGridDrawInfoEh& DrawInfo) {
    if (!HandleAllocated()) return;
    // While a background is showing, the grid is repainted in full instead of having its pixels
    // moved.
    if (IsBackgroundShowing()) {
        InvalidateGrid();
        return;
    }
    const auto& H = DrawInfo.Horz;
    const auto& V = DrawInfo.Vert;
    // SW_INVALIDATE marks the strip uncovered by the scroll for repainting; without default
    // drawing the strip is erased as well.
    UINT flags = SW_INVALIDATE;
    if (!FDefaultDrawing) flags |= SW_ERASE;
    auto scroll = [&](TRect r, int dx, int dy) {
        // Empty rectangles are skipped, for example when there are no fixed lines or no contra
        // area.
        if (r.Left >= r.Right || r.Top >= r.Bottom) return;
        ScrollWindowEx(FHandle, dx, dy, &r, &r, nullptr, nullptr, flags);
    };
    // A diagonal move is split into five rectangles. The fixed-row strip moves only sideways and
    // the fixed-column strip only up or down. The data area moves both ways, and the strips
    // between GridExtent and FullGridExtent move along their own axis.
    if (DY != 0 && DX != 0) {
        scroll({H.FixedBoundary, V.NullBorderIndent, H.GridExtent, V.FixedBoundary}, DX, 0);
        scroll({H.NullBorderIndent, V.FixedBoundary, H.FixedBoundary, V.GridExtent}, 0, DY);
        scroll({H.FixedBoundary, V.FixedBoundary, H.GridExtent, V.GridExtent}, DX, DY);
        scroll({H.FixedBoundary, V.GridExtent, H.GridExtent, V.FullGridExtent}, DX, 0);
        scroll({H.GridExtent, V.FixedBoundary, H.FullGridExtent, V.GridExtent}, 0, DY);
    } else if (DY != 0) {
        scroll({H.NullBorderIndent, V.FixedBoundary, H.FullGridExtent, V.GridExtent}, 0, DY);
    } else if (DX != 0) {
        // Right to left, the rectangle is mirrored against the client width and the delta is
        // negated.
        if (UseRightToLeftAlignment()) {
            const int w = ClientWidth();
            scroll({w - H.GridExtent, V.NullBorderIndent, w - H.FixedBoundary, V.FullGridExtent}, -DX, 0);
        } else {
            scroll({H.FixedBoundary, V.NullBorderIndent, H.GridExtent, V.FullGridExtent}, DX, 0);
        }
    }
    // With row selection, the selection is repainted after the move.
    if (FOptions.Contains(goRowSelect)) InvalidateCellRect(GetSelection());
}

// Clamps a pixel delta so that the view stays between the first data line and the last
// position (see the class comment of the scroll state).
int TCustomGridEh::ClampSmoothDelta(int D, const TGridAxisDrawInfoEh& A, int Offset) {
    const int lw = A.EffectiveLineWidth;
    // Going forward, e starts where the data would begin after the move and adds lines from
    // FirstGridCell until it reaches GridExtent. Example: FixedBoundary 20, Offset 0, D 100 and
    // remaining lines summing to 150 give e = -80 + 150 = 70, so D shrinks by 30 to 70.
    if (D >= 0) {
        long long e = (long long)A.FixedBoundary - Offset - D;
        for (int i = A.FirstGridCell; i < A.GridCellCount && e < A.GridExtent; ++i)
            e += A.GetExtent(i) + lw;
        if (e < A.GridExtent) D += int(e - A.GridExtent);
    } else {
        // Going back, r is how far the move reaches before the top-left line's edge, consumed by
        // earlier data lines. Example: Offset 5, D -50 and one earlier line of 30 leave r = 15, so
        // D becomes -35.
        long long r = -(long long)Offset - D;
        for (int i = A.FirstGridCell - 1; i >= A.FixedCellCount && r > 0; --i) {
            const int s = A.GetExtent(i) + lw;
            if (s >= r) {
                r = 0;
                break;
            }
            r -= s;
        }
        if (r > 0) D += int(r);
    }
    return D;
}

void TCustomGridEh::ApplySmoothDelta(int D, const TGridAxisDrawInfoEh& A, int& TopLeft, int& Offset) {
    const int lw = A.EffectiveLineWidth;
    // b is the new offset into the current top-left line, before it is carried over to other
    // lines.
    int b = Offset + D;
    if (D > 0) {
        // A step that ends on a line's far edge stays on that line.
        while (TopLeft < A.GridCellCount - 1 && A.GetExtent(TopLeft) + lw < b) {
            b -= A.GetExtent(TopLeft) + lw;
            ++TopLeft;
        }
    }
    // A negative b walks back over earlier lines. With b = -5 and a previous line of 31, TopLeft
    // drops by one and b becomes 26.
    if (b < 0) {
        int i = TopLeft - 1;
        for (; i >= A.FixedCellCount; --i) {
            const int s = A.GetExtent(i) + lw;
            if (s >= -b) {
                b = s + b;
                break;
            }
            b += s;
        }
        TopLeft = std::max(i, A.FixedCellCount);
        // Moving back past the first data line pins the view at FixedCellCount with offset 0.
        if (i < A.FixedCellCount) b = 0;
    }
    Offset = std::max(0, b);
}

void TCustomGridEh::SmoothScrollBy(int DX, int DY) {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    // Only smooth axes keep their delta, each clamped against that axis's current offset, so the
    // view cannot leave the data.
    DX = IsSmoothHorzScroll() ? ClampSmoothDelta(DX, di.Horz, FDataOffset.cx) : 0;
    DY = IsSmoothVertScroll() ? ClampSmoothDelta(DY, di.Vert, FDataOffset.cy) : 0;
    if (DX != 0 || DY != 0) ScrollDataBy(DX, DY);
}

// The deltas are applied without bounds of their own; callers that need clamping go through
// SmoothScrollBy. TopLeftMoved runs only when the top-left or an offset actually changed.
void TCustomGridEh::ScrollDataBy(int DX, int DY) {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord oldTopLeft = FTopLeft;
    const TSize oldOffset = FDataOffset;
    if (DX != 0) {
        int t = FTopLeft.X, o = FDataOffset.cx;
        ApplySmoothDelta(DX, di.Horz, t, o);
        FTopLeft.X = t;
        FDataOffset.cx = o;
    }
    if (DY != 0) {
        int t = FTopLeft.Y, o = FDataOffset.cy;
        ApplySmoothDelta(DY, di.Vert, t, o);
        FTopLeft.Y = t;
        FDataOffset.cy = o;
    }
    if (FTopLeft != oldTopLeft || FDataOffset.cx != oldOffset.cx || FDataOffset.cy != oldOffset.cy)
        TopLeftMoved(oldTopLeft, oldOffset);
}

void TCustomGridEh::ScrollCellInView(const TGridCoord& Cell, bool Horz, bool Vert) {
    if (!HandleAllocated()) return;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    // A line counts as shown when it lies between the top-left and the last fully visible line,
    // unless it is the top-left line partly scrolled out by an offset.
    auto inView = [](int c, int first, int last, int offset) {
        return c >= first && c <= last && !(c == first && offset > 0);
    };
    // Fixed cells, and axes the caller did not ask about, count as shown.
    const bool hIn = !Horz || Cell.X < FFixedCols ||
                     inView(Cell.X, FTopLeft.X, di.Horz.LastFullVisibleCell, FDataOffset.cx);
    const bool vIn = !Vert || Cell.Y < FFixedRows ||
                     inView(Cell.Y, FTopLeft.Y, di.Vert.LastFullVisibleCell, FDataOffset.cy);
    if (hIn && vIn) return;
    const TGridCoord oldTopLeft = FTopLeft;
    const TSize oldOffset = FDataOffset;
    // Both targets are computed from the layout before anything moves: m is the top-left that
    // leaves Cell as the last line, and mo is the matching pixel offset.
    const TGridCoord m = CalcMaxTopLeft(Cell, di);
    const TGridCoord mo = CalcMaxTopLeftOffset(Cell, di);
    Update();
    auto axis = [&](int c, int fixed, int& tl, int& ofs, int last, int mx, int mofs, bool smooth) {
        if (c < fixed) return;
        // A top-left cell that is only partly hidden needs just its offset reset.
        if (c == tl && ofs > 0) {
            ofs = 0;
        } else if (c < tl) {
            tl = c;
            ofs = 0;
        } else if (c > last) {
            tl = mx;
            ofs = 0;
            // In smooth mode a nonzero mo puts the line before mx at that offset, instead of
            // snapping to whole lines.
            if (smooth && mx > fixed && mofs != 0) {
                tl = mx - 1;
                ofs = mofs;
            }
        }
    };
    if (Horz)
        axis(Cell.X, FFixedCols, FTopLeft.X, FDataOffset.cx, di.Horz.LastFullVisibleCell, m.X, mo.X,
             IsSmoothHorzScroll());
    if (Vert)
        axis(Cell.Y, FFixedRows, FTopLeft.Y, FDataOffset.cy, di.Vert.LastFullVisibleCell, m.Y, mo.Y,
             IsSmoothVertScroll());
    if (FTopLeft != oldTopLeft || FDataOffset.cx != oldOffset.cx || FDataOffset.cy != oldOffset.cy)
        TopLeftMoved(oldTopLeft, oldOffset);
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

bool TCustomGridEh::GetScrollBarInfo(int Bar, SCROLLINFO& ScrollInfo) {
    if (!HandleAllocated()) return false;
    return ::GetScrollInfo(FHandle, Bar, &ScrollInfo) != 0;
}

// The current info is read, only the fields in Mask are replaced, and SetScrollInfo is called only
// if something differs. A negative page is stored as 0.
void TCustomGridEh::SetScrollBarInfo(int Bar, UINT Mask, int Pos, int Page, int Max, int Min) {
    if (!HandleAllocated()) return;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollBarInfo(Bar, si);
    SCROLLINFO ni = si;
    if (Mask & SIF_RANGE) {
        ni.nMin = Min;
        ni.nMax = Max;
    }
    if (Mask & SIF_PAGE) ni.nPage = UINT(std::max(0, Page));
    if (Mask & SIF_POS) ni.nPos = Pos;
    if (ni.nMin != si.nMin || ni.nMax != si.nMax || ni.nPage != si.nPage || ni.nPos != si.nPos) {
        ni.fMask = SIF_ALL;
        ::SetScrollInfo(FHandle, Bar, &ni, TRUE);
    }
}

// The result is 0 when the style lacks the bar or the window reports it invisible; otherwise it is
// the system thickness for that bar.
int TCustomGridEh::GetScrollBarSize(int Bar) {
    const bool configured = Bar == SB_HORZ ? (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
                                           : (FScrollBars == ssVertical || FScrollBars == ssBoth);
    if (!configured) return 0;
    if (HandleAllocated()) {
        SCROLLBARINFO sbi;
        if (::GetScrollBarInfo(FHandle, Bar == SB_HORZ ? OBJID_HSCROLL : OBJID_VSCROLL, &sbi) &&
            (sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE))
            return 0;
    }
    return GetSystemMetrics(Bar == SB_HORZ ? SM_CYHSCROLL : SM_CXVSCROLL);
}

void TCustomGridEh::ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos, bool UseRightToLeft) {
    const bool horz = ScrollBar == SB_HORZ;
    // dir is -1 only for a horizontal bar in right-to-left layout when the caller asks for it.
    const int dir = (horz && UseRightToLeft && UseRightToLeftAlignment()) ? -1 : 1;
    // A grid with a single column also scrolls horizontally by pixels.
    const bool smooth = horz ? (IsSmoothHorzScroll() || FColCount == 1) : IsSmoothVertScroll();
    if (smooth) {
        const int step = horz ? GetHorzScrollStep() : GetVertScrollStep();
        const int page = horz ? FDataPageSize.cx : FDataPageSize.cy;
        const int pos = horz ? FSmoothPos.X : FSmoothPos.Y;
        int d = 0;
        switch (ScrollCode) {
        case SB_LINEUP:
            d = -step * dir;
            break;
        case SB_LINEDOWN:
            d = step * dir;
            break;
        case SB_PAGEUP:
            d = -page * dir;
            break;
        case SB_PAGEDOWN:
            d = page * dir;
            break;
        case SB_THUMBTRACK:
            if (!FOptions.Contains(goThumbTracking)) break;
            [[fallthrough]];
        case SB_THUMBPOSITION:
            // Right to left the bar holds the mirrored position (UpdateScrollPos): its thumb at
            // the left end shows the last columns.
            d = (horz && dir < 0) ? (FGridDataSize.cx - FDataPageSize.cx - Pos) - pos : Pos - pos;
            break;
        case SB_TOP:
            // SB_TOP and SB_BOTTOM send oversized deltas that SmoothScrollBy clamps to the ends of
            // the data.
            d = -0x3FFFFFFF;
            break;
        case SB_BOTTOM:
            d = 0x3FFFFFFF;
            break;
        default:
            break;
        }
        if (d != 0) SmoothScrollBy(horz ? d : 0, horz ? 0 : d);
        return;
    }

    // Line mode takes focus first when the control can have it and is not being designed.
    if (Visible() && CanFocus() && TabStop() && !ComponentState().Contains(csDesigning) && HandleAllocated())
        SetFocus();
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    // mx is the largest top-left that still shows the last line.
    const TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    const int fixed = horz ? FFixedCols : FFixedRows;
    const int mx = horz ? m.X : m.Y;
    const TGridAxisDrawInfoEh& A = horz ? di.Horz : di.Vert;
    const int t = horz ? FTopLeft.X : FTopLeft.Y;
    int n = t;
    auto stepBy = [&](int delta) {
        // Hidden lines are skipped: keep stepping while the new line has no size.
        int prev;
        n = t + delta;
        do {
            prev = n;
            // Stepping stops at the fixed boundary and at mx, so hidden lines at either end are
            // not skipped past.
            if (n > fixed && n < mx && A.GetExtent(n) <= 0) n += delta > 0 ? 1 : -1;
        } while (n != prev && n > fixed && n < mx);
    };
    switch (ScrollCode) {
    case SB_LINEUP:
        stepBy(-dir);
        break;
    case SB_LINEDOWN:
        stepBy(dir);
        break;
    case SB_PAGEUP: {
        // Page up moves back by as many lines as fit before t, as AxisCalcMaxTopLeft reports, and
        // by at least one line.
        const int back = std::max(1, t - AxisCalcMaxTopLeft(t, A));
        stepBy(-dir * back);
        break;
    }
    case SB_PAGEDOWN:
        // Page down makes the last fully visible line the new top-left, moving at least one line.
        stepBy(dir * std::max(1, A.LastFullVisibleCell - t));
        break;
    case SB_THUMBTRACK:
        if (!FOptions.Contains(goThumbTracking)) break;
        [[fallthrough]];
    case SB_THUMBPOSITION: {
        // The thumb maps 0..127 onto fixed..mx. With fixed 1, mx 41 and Pos 32, MulDiv(32, 40,
        // 127) = 10 gives 11, or 41 - 10 = 31 right to left.
        const int v = SafeMulDiv(Pos, mx - fixed, 127);
        n = (horz && dir < 0) ? mx - v : fixed + v;
        break;
    }
    case SB_TOP:
        n = fixed;
        break;
    case SB_BOTTOM:
        n = mx;
        break;
    default:
        break;
    }
    // The result is kept within fixed..mx; when mx is below fixed, fixed wins.
    n = std::clamp(n, fixed, std::max(fixed, mx));
    if (n != t) {
        if (horz)
            MoveTopLeft(n, FTopLeft.Y);
        else
            MoveTopLeft(FTopLeft.X, n);
    }
}

void TCustomGridEh::UpdateScrollPos() {
    if (!HandleAllocated() || FScrollBars == ssNone) return;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        if (IsSmoothHorzScroll()) {
            FSmoothPos.X = SmoothLinePos(FTopLeft.X, FDataOffset.cx, false);
            int pos = FSmoothPos.X;
            // Right to left, the bar holds the position mirrored within the data, so its thumb
            // starts at the right end.
            if (UseRightToLeftAlignment()) pos = FGridDataSize.cx - pos - FDataPageSize.cx;
            SetScrollBarInfo(SB_HORZ, SIF_ALL, pos, FDataPageSize.cx, FGridDataSize.cx - 1, 0);
        } else if (FColCount == 1) {
            // A single-column bar shows FColOffset directly.
            SetScrollBarInfo(SB_HORZ, SIF_POS, FColOffset, 0, 0, 0);
        } else {
            // Example: top-left 11 with fixed 1 and max 41 gives MulDiv(10, 127, 40) = 32 on the
            // 0..127 bar.
            int pos = SafeMulDiv(FTopLeft.X - FFixedCols, 127, m.X - FFixedCols);
            if (UseRightToLeftAlignment()) pos = 127 - pos;
            SetScrollBarInfo(SB_HORZ, SIF_POS, pos, 0, 0, 0);
        }
    }
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        if (IsSmoothVertScroll()) {
            FSmoothPos.Y = SmoothLinePos(FTopLeft.Y, FDataOffset.cy, true);
            SetScrollBarInfo(SB_VERT, SIF_ALL, FSmoothPos.Y, FDataPageSize.cy, FGridDataSize.cy - 1, 0);
        } else {
            const int pos = SafeMulDiv(FTopLeft.Y - FFixedRows, 127, m.Y - FFixedRows);
            SetScrollBarInfo(SB_VERT, SIF_POS, pos, 0, 0, 0);
        }
    }
}

// W and H are the client size to plan against, which can differ from the current one while bars
// are being decided.
void TCustomGridEh::CalcHorzScrollRange(int W, int H, const TGridCoord& OldTopLeft, bool& Updated) {
    (void)OldTopLeft;
    TGridDrawInfoEh di;
    if (IsSmoothHorzScroll()) {
        CalcDrawInfoXY(di, W, H);
        long long sum = 0;
        for (int i = FFixedCols; i < FColCount; ++i)
            sum += GetColWidths(i) + di.Horz.EffectiveLineWidth;
        // The data show between the fixed columns and the grid's extent: margins kept free of
        // cells (a panel's bar) and contra columns take their room from the page.
        const int last = int(sum + di.Horz.FixedBoundary - di.Horz.GridExtent);
        if (FSmoothPos.X > last && FHorzScotllingLockCount == 0) SmoothScrollBy(last - FSmoothPos.X, 0);
        // The page is the data area between the fixed boundary and the grid's extent.
        FDataPageSize.cx = std::max(0, di.Horz.GridExtent - di.Horz.FixedBoundary);
        SetScrollBarInfo(SB_HORZ, SIF_ALL, FSmoothPos.X, FDataPageSize.cx, FGridDataSize.cx - 1, 0);
    } else if (FColCount == 1) {
        ::SetScrollRange(FHandle, SB_HORZ, 0, std::max(GetColWidths(0) - ClientWidth(), 0), TRUE);
    } else {
        CalcDrawInfoXY(di, W, H);
        const TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
        // The range is 0..127 when there is room to scroll and 0..0 otherwise; position 0 is
        // written here and replaced later by UpdateScrollPos.
        SetScrollBarInfo(SB_HORZ, SIF_ALL, 0, 0, m.X > FFixedCols ? 127 : 0, 0);
        // A top-left past the new maximum is pulled back. Updated makes sure Update is called at
        // most once across both axes.
        if (FTopLeft.X > m.X) {
            if (!Updated) {
                Update();
                Updated = true;
            }
            FTopLeft.X = m.X;
            FDataOffset.cx = 0;
        }
    }
}

void TCustomGridEh::CalcVertScrollRange(int W, int H, const TGridCoord& OldTopLeft, bool& Updated) {
    (void)OldTopLeft;
    TGridDrawInfoEh di;
    CalcDrawInfoXY(di, W, H);
    if (IsSmoothVertScroll()) {
        long long sum = 0;
        for (int i = FFixedRows; i < FRowCount; ++i)
            sum += GetRowHeights(i) + di.Vert.EffectiveLineWidth;
        const int last = int(sum + di.Vert.FixedBoundary - di.Vert.GridExtent);
        if (FSmoothPos.Y > last) SmoothScrollBy(0, last - FSmoothPos.Y);
        FDataPageSize.cy = std::max(0, di.Vert.GridExtent - di.Vert.FixedBoundary);
        SetScrollBarInfo(SB_VERT, SIF_ALL, FSmoothPos.Y, FDataPageSize.cy, FGridDataSize.cy - 1, 0);
    } else {
        const TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
        SetScrollBarInfo(SB_VERT, SIF_ALL, 0, 0, m.Y > FFixedRows ? 127 : 0, 0);
        if (FTopLeft.Y > m.Y) {
            if (!Updated) {
                Update();
                Updated = true;
            }
            FTopLeft.Y = m.Y;
            FDataOffset.cy = 0;
        }
    }
}

void TCustomGridEh::UpdateScrollRange() {
    if (FScrollBars == ssNone || !HandleAllocated() || !Showing() || IsPaintLocked() ||
        IsScrollRangeUpdating())
        return;
    // w and h are the client size as if neither bar were shown.
    int w = ClientWidth() + GetScrollBarSize(SB_VERT);
    int h = ClientHeight() + GetScrollBarSize(SB_HORZ);
    const TGridCoord oldTopLeft = FTopLeft;
    const TSize oldOffset = FDataOffset;
    const TScrollStyle oldScrollBars = FScrollBars;
    const bool hasHorz = oldScrollBars == ssHorizontal || oldScrollBars == ssBoth;
    const bool hasVert = oldScrollBars == ssVertical || oldScrollBars == ssBoth;
    const int hBar = GetSystemMetrics(SM_CYHSCROLL), vBar = GetSystemMetrics(SM_CXVSCROLL);
    bool updated = false;
    {
        BeginScrollRangeUpdate();
        struct Restore {
            TCustomGridEh* g;
            TScrollStyle s;
            ~Restore() {
                g->FScrollBars = s;
                g->EndScrollRangeUpdate();
            }
        } restore{this, oldScrollBars};
        // While FScrollBars is ssNone, UpdateScrollPos returns at once if it is reached through
        // SmoothScrollBy. Restore's destructor puts the style back and ends the update even if an
        // exception leaves the block.
        FScrollBars = ssNone;
        // Which bars are needed depends on each other: a horizontal bar takes height from the
        // vertical range and the other way round.
        if (hasVert && GridExceedsExtent(h, true)) {
            // When the rows need a vertical bar, the horizontal bar's height is taken first; the
            // width is then re-read from the client, which now reflects the vertical bar.
            if (hasHorz) h -= hBar;
            CalcVertScrollRange(w, h, oldTopLeft, updated);
            w = ClientWidth();
            if (hasHorz) CalcHorzScrollRange(w, h, oldTopLeft, updated);
        } else {
            if (hasHorz && hasVert && GridExceedsExtent(w, false)) w -= vBar;
            if (hasHorz) CalcHorzScrollRange(w, h, oldTopLeft, updated);
            h = ClientHeight();
            if (hasVert) CalcVertScrollRange(w, h, oldTopLeft, updated);
        }
    }
    // Positions are written after FScrollBars is restored, so this call is not skipped.
    UpdateScrollPos();
    if (FTopLeft != oldTopLeft) {
        // A smooth axis moves only through SmoothScrollBy, which already ran TopLeftMoved.
        // Line-mode clamps changed FTopLeft directly and need TopLeftMoved here.
        if (IsSmoothHorzScroll() && FTopLeft.Y == oldTopLeft.Y) return;
        if (IsSmoothVertScroll() && FTopLeft.X == oldTopLeft.X) return;
        TopLeftMoved(oldTopLeft, oldOffset);
    }
}

// ---------------------------------------------------------------------------------------------
// Scroll sources

void TCustomGridEh::HandleWMHScroll(TMessage& Message) {
    TWMScroll m(Message);
    int pos = m.Pos();
    // The message holds 16 bits of the position: a smooth bar over more pixels than that would
    // send a dragged thumb's view back to the start. The bar's own track position has them all.
    if (m.ScrollCode() == SB_THUMBPOSITION || m.ScrollCode() == SB_THUMBTRACK) {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollBarInfo(SB_HORZ, si)) pos = si.nTrackPos;
    }
    ModifyScrollBar(SB_HORZ, m.ScrollCode(), pos, true);
}

void TCustomGridEh::HandleWMVScroll(TMessage& Message) {
    TWMScroll m(Message);
    int pos = m.Pos();
    // The vertical bar gets the same full track position as the horizontal one.
    if (m.ScrollCode() == SB_THUMBPOSITION || m.ScrollCode() == SB_THUMBTRACK) {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollBarInfo(SB_VERT, si)) pos = si.nTrackPos;
    }
    ModifyScrollBar(SB_VERT, m.ScrollCode(), pos, true);
}

void TCustomGridEh::HandleWMSize(TMessage&) {
    // Bars appearing during a range update resize the client, and the check keeps that from
    // starting a nested update.
    if (!IsScrollRangeUpdating()) UpdateScrollRange();
    // Right-to-left and contra layouts are repainted in full on each size change.
    if (UseRightToLeftAlignment() || FContraColCount > 0 || FContraRowCount > 0) InvalidateGrid();
}

bool TCustomGridEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    // The inherited handler gets the wheel first. Line mode moves the current row by one instead
    // of only the view.
    if (!TCustomControl::DoMouseWheelDown(Shift, MousePos)) {
        if (IsSmoothVertScroll())
            SmoothScrollBy(0, GetVertScrollStep());
        else if (Row() < FRowCount - 1)
            SetRow(Row() + 1);
    }
    // The wheel is reported as handled even when the grid is already at its last row.
    return true;
}

bool TCustomGridEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (!TCustomControl::DoMouseWheelUp(Shift, MousePos)) {
        if (IsSmoothVertScroll())
            SmoothScrollBy(0, -GetVertScrollStep());
        else if (Row() > FFixedRows)
            SetRow(Row() - 1);
    }
    return true;
}

void TCustomGridEh::DoGesture(const TGestureEventInfo& EventInfo, bool& Handled) {
    // Only pan gestures are taken; a pan's begin and end just record or clear the tracking state.
    if (EventInfo.GestureID != igiPan) return;
    Handled = true;
    if (EventInfo.Flags.Contains(gfBegin)) {
        FPanPoint = EventInfo.Location;
        FPanning = true;
        return;
    }
    if (EventInfo.Flags.Contains(gfEnd)) {
        FPanning = false;
        return;
    }
    const int dy = EventInfo.Location.Y - FPanPoint.Y;
    const int dx = EventInfo.Location.X - FPanPoint.X;
    // Vertical movement of more than 1 pixel takes precedence over horizontal movement.
    if (std::abs(dy) > 1) {
        const int h = std::max(1, GetRowHeights(FTopLeft.Y));
        // One line is scrolled per full height of the top-left row. Example: dy 45 with a row
        // height of 20 scrolls 2 lines and advances the pan point by 40, carrying 5 over. Dragging
        // down scrolls up.
        const int lines = std::abs(dy) / h;
        for (int i = 0; i < lines; ++i)
            ModifyScrollBar(SB_VERT, dy > 0 ? SB_LINEUP : SB_LINEDOWN, 0, true);
        FPanPoint.Y += (dy > 0 ? 1 : -1) * lines * h;
    } else if (std::abs(dx) >= 2) {
        const int w = std::max(1, GetColWidths(FTopLeft.X));
        // Horizontal panning steps by the width of the top-left column, carrying any remainder in
        // FPanPoint.X.
        const int lines = std::abs(dx) / w;
        for (int i = 0; i < lines; ++i)
            ModifyScrollBar(SB_HORZ, dx > 0 ? SB_LINEUP : SB_LINEDOWN, 0, true);
        FPanPoint.X += (dx > 0 ? 1 : -1) * lines * w;
    }
}
