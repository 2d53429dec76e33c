// Keyboard, mouse and the grid's timer: navigation keys, selecting with auto-scroll, sizing and
// moving lines, hot tracking, the cell mouse events and the window messages of the grid.
//
// FGridState is gsNormal except between a button press and its release (or a cancel mode); the
// timer (id 1) runs only while selecting or moving.

#include "lib/grids/GridsEh.h"

#include "platform/ui/Forms.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Dispatch routes a WM_TIMER to TimerScroll only for this id; any other timer id goes to the base
// handler. Calling SetTimer again with the same id replaces the running timer's interval instead
// of adding a second timer.
constexpr UINT_PTR GridTimerId = 1;

// Converts the key flags in a mouse message's WParam into a shift state; only the low word is
// passed on.
TShiftState ShiftOfKeys(WPARAM Keys) {
    return KeysToShiftState(Word(Keys));
}

// The signed macros keep points left of or above the client area negative, which matters while the
// mouse is captured.
TPoint PointOfLParam(LPARAM LParam) {
    return {GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Defaults of the overridable decisions

void TCustomGridEh::HideMoveLine() {
    GetGridMoveLine()->SetVisible(false);
}

// These defaults accept every drag unchanged. An override may rewrite the origin or destination
// through the references, or return false: Begin* then prevents the move from starting, Check*
// keeps the marker where it was, and End* cancels the final move.
bool TCustomGridEh::BeginColumnDrag(int&, int&, const TPoint&) {
    return true;
}
bool TCustomGridEh::BeginRowDrag(int&, int&, const TPoint&) {
    return true;
}
bool TCustomGridEh::CheckColumnDrag(int&, int&, const TPoint&) {
    return true;
}
bool TCustomGridEh::CheckRowDrag(int&, int&, const TPoint&) {
    return true;
}
// FMovePos names the column whose side carries the marker. In a move to the right with the marker
// on the target's left side, the column goes in before the target. Example: origin 2, marker on
// the left of column 5 gives destination 4; on the right of column 5 it stays 5.
bool TCustomGridEh::EndColumnDrag(int& Origin, int& Destination, const TPoint&) {
    if (Origin < Destination && !FMovePosRightSite) --Destination;
    return true;
}
bool TCustomGridEh::EndRowDrag(int&, int&, const TPoint&) {
    return true;
}
// KeyDown sets the key to 0 and does nothing else when this returns false.
bool TCustomGridEh::CanGridAcceptKey(Word, TShiftState) {
    return true;
}
// Dispatch calls this before the base handler has processed the release, while MouseUp has not yet
// reset the state. A release that ends a selecting, sizing or moving press is therefore not a cell
// click. A point left of or above the client area is refused too.
bool TCustomGridEh::CanCellClick(TMessage& Message) {
    const TPoint p = PointOfLParam(Message.LParam);
    return FGridState == gsNormal && p.X >= 0 && p.Y >= 0;
}
bool TCustomGridEh::CanCellDblClick(const TGridCoord&, TMouseButton, const TPoint&, const TPoint&,
                                    TShiftState) {
    return true;
}
// With this default, hot tracking never marks a cell: UpdateHotTrackInfo and FillHotTrackSpot keep
// -1 unless a subclass allows it.
bool TCustomGridEh::CanHotTrackCell(int, int) {
    return false;
}
bool TCustomGridEh::CanSelectCell(int, int) {
    return true;
}
// During a drag the state of that drag is returned unchanged. Otherwise the result comes from
// freshly computed draw info, and the offset, position and index that CalcSizingState finds are
// discarded.
TGridState TCustomGridEh::CalcSizingStateAt(int X, int Y) {
    if (FGridState != gsNormal) return FGridState;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    int ofs = 0, pos = 0, index = -1;
    TGridState st = gsNormal;
    CalcSizingState(X, Y, di, ofs, pos, index, st);
    return st;
}
bool TCustomGridEh::CanSizeAt(int X, int Y) {
    return CalcSizingStateAt(X, Y) != gsNormal;
}
TGridHotTrackSpotEh* TCustomGridEh::CreateHotTrackSpot() {
    return new TGridHotTrackSpotEh();
}
// Only column and row are compared, so moving within the same cell causes no repaint even though
// the in-cell offsets change.
bool TCustomGridEh::HotTrackSpotsEqual(TGridHotTrackSpotEh* Spot1, TGridHotTrackSpotEh* Spot2) {
    return Spot1->Col() == Spot2->Col() && Spot1->Row() == Spot2->Row();
}
void TCustomGridEh::ColumnMoved(int, int) {}
void TCustomGridEh::RowMoved(int, int) {}
void TCustomGridEh::CurrentCellMoved(const TGridCoord&) {}
void TCustomGridEh::FlatChanged() {}
void TCustomGridEh::SizeChanged(int, int) {}
void TCustomGridEh::OutBoundaryDataChanged() {
    InvalidateGrid();
}
void TCustomGridEh::DefaultCellMouseClick(const TGridCoord&, TMouseButton, TShiftState, int, int) {}
void TCustomGridEh::DefaultCellMouseDown(const TGridCoord&, TMouseButton, TShiftState, int, int) {}

// Works out which button was double clicked and the cell under the point. A point outside every
// cell is always allowed. For a point in a cell, the overridable check gets the point relative to
// the cell's CellRect, the client point, and the shift state with ssDouble added. When this
// returns false, WndProc lets the message through as a plain press.
bool TCustomGridEh::IsDblClickAllowed(TMessage& Message) {
    TMouseButton button = mbLeft;
    if (Message.Msg == WM_RBUTTONDBLCLK)
        button = mbRight;
    else if (Message.Msg == WM_MBUTTONDBLCLK)
        button = mbMiddle;
    TShiftState shift = ShiftOfKeys(Message.WParam);
    shift.Include(ssDouble);
    const TPoint p = PointOfLParam(Message.LParam);
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord cell = CalcCoordFromPoint(p.X, p.Y, di);
    if (cell.X < 0 || cell.Y < 0) return true;
    const TRect r = CellRect(cell.X, cell.Y);
    return CanCellDblClick(cell, button, {p.X - r.Left, p.Y - r.Top}, p, shift);
}

// ---------------------------------------------------------------------------------------------
// Cell mouse events

void TCustomGridEh::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X,
                                   int Y) {
    // A handler can set processed to true to suppress the default reaction.
    bool processed = false;
    if (OnCellMouseClick) OnCellMouseClick(this, Cell, Button, Shift, X, Y, processed);
    if (!processed) DefaultCellMouseClick(Cell, Button, Shift, X, Y);
}

void TCustomGridEh::CellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X,
                                  int Y) {
    bool processed = false;
    if (OnCellMouseDown) OnCellMouseDown(this, Cell, Button, Shift, X, Y, processed);
    if (!processed) DefaultCellMouseDown(Cell, Button, Shift, X, Y);
}

// Stamps the editor with the click time, then stores the pressed cell in FMouseDownCell.
// HandleCellMouseUp compares the release against that cell. The point passed to CellMouseDown is
// relative to the cell's screen rectangle.
void TCustomGridEh::HandleCellMouseDown(TMessage& Message, TMouseButton Button) {
    if (FInplaceEdit) FInplaceEdit->FClickTime = GetMessageTime();
    const TPoint p = PointOfLParam(Message.LParam);
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    FMouseDownCell = CalcCoordFromPoint(p.X, p.Y, di);
    if (FMouseDownCell.X >= 0 || FMouseDownCell.Y >= 0) {
        const TRect r = GridRectToScreenRect(
            {FMouseDownCell.X, FMouseDownCell.Y, FMouseDownCell.X, FMouseDownCell.Y}, di, false);
        CellMouseDown(FMouseDownCell, Button, ShiftOfKeys(Message.WParam), p.X - r.Left, p.Y - r.Top);
    } else {
        // When both coordinates are negative the stored cell is normalised to {-1,-1}, which no
        // later release can match.
        FMouseDownCell = {-1, -1};
    }
}

// A click is raised only when the release lands in the same cell as the press. Example: a press in
// (3,5) with a release in (3,6) raises nothing. A double click adds ssDouble to the shift state.
void TCustomGridEh::HandleCellMouseUp(TMessage& Message, TMouseButton Button, bool Dbl) {
    const TPoint p = PointOfLParam(Message.LParam);
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord cell = CalcCoordFromPoint(p.X, p.Y, di);
    if (cell.X >= 0 && cell.Y >= 0 && cell == FMouseDownCell) {
        TShiftState shift = ShiftOfKeys(Message.WParam);
        if (Dbl) shift.Include(ssDouble);
        const TRect r = GridRectToScreenRect({cell.X, cell.Y, cell.X, cell.Y}, di, false);
        CellMouseClick(cell, Button, shift, p.X - r.Left, p.Y - r.Top);
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TCustomGridEh::KeyDown(Word& Key, TShiftState Shift) {
    // The base handler runs first, so an OnKeyDown handler can consume the key by setting it to 0.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    if (!CanGridAcceptKey(Key, Shift)) {
        Key = 0;
        return;
    }
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    // c is the intended current cell and t the intended top-left. The switch adjusts both, and the
    // code after it clamps them before anything moves.
    TGridCoord c = FCurrent, t = FTopLeft;
    // Example: TopLeft.X 2 and LastFullVisibleCell 9 give a step of 7 columns. The minimum of 1
    // keeps a page key moving when not even one column fits fully.
    const int pageWidth = std::max(1, di.Horz.LastFullVisibleCell - FTopLeft.X);
    const int pageHeight = std::max(1, di.Vert.LastFullVisibleCell - FTopLeft.Y);
    // Mirrors the arrow keys in a right-to-left layout, so Left still moves toward the screen's
    // left.
    const int d = UseRightToLeftAlignment() ? -1 : 1;
    const bool rowSelect = FOptions.Contains(goRowSelect);
    // With Ctrl, PgUp and PgDn jump to the first or last fully visible row without scrolling. Home
    // and End jump to the first data cell or the last cell. Left and Right move the view and the
    // cell by a page together. Up and Down scroll the view one row and leave the cell where it is.
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_PRIOR:
            c.Y = FTopLeft.Y;
            break;
        case VK_NEXT:
            c.Y = di.Vert.LastFullVisibleCell;
            break;
        case VK_END:
            c = {FColCount - 1, FRowCount - 1};
            break;
        case VK_HOME:
            c = {FFixedCols, FFixedRows};
            break;
        case VK_LEFT:
            if (!rowSelect) {
                c.X -= d * pageWidth;
                t.X -= d * pageWidth;
            }
            break;
        case VK_RIGHT:
            if (!rowSelect) {
                c.X += d * pageWidth;
                t.X += d * pageWidth;
            }
            break;
        case VK_UP:
            t.Y -= 1;
            break;
        case VK_DOWN:
            t.Y += 1;
            break;
        default:
            break;
        }
    } else {
        switch (Key) {
        // Alt+Tab falls through to the break and leaves the grid unchanged. Any other Tab returns
        // early, so the clamping below never runs for it. MoveToCell always gets true as its third
        // argument here, whether or not Shift is held.
        case VK_TAB:
            if (!Shift.Contains(ssAlt)) {
                // Steps over the columns that are no tab stops, wrapping over the rows.
                TGridCoord n = FCurrent;
                do {
                    if (Shift.Contains(ssShift)) {
                        if (--n.X < FFixedCols) {
                            n.X = FColCount - 1;
                            if (--n.Y < FFixedRows) n.Y = FRowCount - 1;
                        }
                    } else {
                        if (++n.X > FColCount - 1) {
                            n.X = FFixedCols;
                            if (++n.Y > FRowCount - 1) n.Y = FFixedRows;
                        }
                    }
                } while (!GetTabStops(n.X) && n.X != FCurrent.X);
                // Back at the current column: it is the only tab stop and the cell stays.
                c = n.X == FCurrent.X ? FCurrent : n;
                if (c != FCurrent) MoveToCell(c.X, c.Y, true);
                Key = 0;
                return;
            }
            break;
        // The cell and the view move by the same page, so the current row keeps its place on
        // screen unless the clamping below stops the view.
        case VK_PRIOR:
            c.Y -= pageHeight;
            t.Y -= pageHeight;
            break;
        case VK_NEXT:
            c.Y += pageHeight;
            t.Y += pageHeight;
            break;
        // In row-select mode the columns are not navigated, so Home and End work on rows.
        case VK_END:
            if (rowSelect)
                c.Y = FRowCount - 1;
            else
                c.X = FColCount - 1;
            break;
        case VK_HOME:
            if (rowSelect)
                c.Y = FFixedRows;
            else
                c.X = FFixedCols;
            break;
        case VK_LEFT:
            // In row-select mode Left and Right only scroll the view by the horizontal step. The
            // return skips the clamping and leaves the current cell alone.
            if (rowSelect) {
                SmoothScrollBy(-GetHorzScrollStep(), 0);
                return;
            }
            c.X -= d;
            break;
        case VK_RIGHT:
            if (rowSelect) {
                SmoothScrollBy(GetHorzScrollStep(), 0);
                return;
            }
            c.X += d;
            break;
        case VK_UP:
            c.Y -= 1;
            break;
        case VK_DOWN:
            c.Y += 1;
            break;
        // F2 only switches the editor on. c is unchanged, so no cell move follows.
        case VK_F2:
            SetEditorMode(true);
            break;
        default:
            break;
        }
    }
    // CalcMaxTopLeft gives the furthest top-left that still fills the view. The max with the fixed
    // count keeps the upper bound of std::clamp from falling below its lower bound (which
    // std::clamp does not allow) when every line fits.
    const TGridCoord m = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
    t.X = std::clamp(t.X, FFixedCols, std::max(FFixedCols, m.X));
    t.Y = std::clamp(t.Y, FFixedRows, std::max(FFixedRows, m.Y));
    if (t != FTopLeft) MoveTopLeft(t.X, t.Y);
    // The current cell may enter the frozen part of the fixed lines. Example: 2 fixed columns with
    // 1 frozen allow column 1 as the lowest.
    c.X = std::clamp(c.X, std::max(0, FFixedCols - FFrozenColCount), FColCount - 1);
    c.Y = std::clamp(c.Y, std::max(0, FFixedRows - FFrozenRowCount), FRowCount - 1);
    // Holding Shift passes false as MoveToCell's third argument, and leaving Shift up passes true.
    if (c != FCurrent) MoveToCell(c.X, c.Y, !Shift.Contains(ssShift));
    // Ctrl+Home or Ctrl+End in a right-to-left layout repaints the whole grid.
    if (Shift.Contains(ssCtrl) && (Key == VK_END || Key == VK_HOME) && UseRightToLeftAlignment())
        InvalidateGrid();
}

void TCustomGridEh::KeyPress(Char& Key) {
    TCustomControl::KeyPress(Key);
    // Enter toggles the editor only when editing is allowed and the editor is not always shown.
    // Setting the key to 0 stops further handling of that Enter.
    if (Key == Char(VK_RETURN) && FOptions.Contains(goEditing) && !FOptions.Contains(goAlwaysShowEditor)) {
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        Key = Char(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Sizing

TGridOptions TCustomGridEh::EffectiveOptions() {
    TGridOptions o = FOptions;
    // At design time DesignOptionsBoost is added, so the sizing and moving checks see those extra
    // options in the designer.
    if (ComponentState().Contains(csDesigning)) o += DesignOptionsBoost;
    return o;
}

// Finds which line border along one axis lies under position P. On a hit it fills State, Pos (the
// border's position), Ofs (border minus pointer) and Index (the line that would be resized). On a
// miss it leaves every output untouched, so the caller's defaults remain.
void TCustomGridEh::CalcAxisSizingState(int P, int Zone, const TGridAxisDrawInfoEh& A, TGridState AxisState,
                                        int& Ofs, int& Pos, int& Index, TGridState& State) {
    const int l = A.EffectiveLineWidth;
    // When the zone is wider than the line, the hit window is centred on the border. Example: Zone
    // 7 and line width 1 give h 3, so a border at e is hit from e-3 to e+4.
    int h = 0, zone = l;
    if (Zone > l) {
        zone = Zone;
        h = (Zone - l) / 2;
    }
    auto hit = [&](int e, int index) {
        if (e - h <= P && P <= e - h + zone) {
            State = AxisState;
            Pos = e;
            Ofs = e - P;
            Index = index;
            return true;
        }
        return false;
    };
    // 1. frozen lines
    int e = A.NoFrozenBoundary;
    // Frozen cells are the last FrozenCelCount fixed cells. An index below 0 (more frozen than
    // fixed) is skipped, and the walk stops once a border passes the grid boundary.
    for (int i = A.FixedCellCount - A.FrozenCelCount; i < A.FixedCellCount; ++i) {
        if (i < 0) continue;
        e += A.GetExtent(i);
        if (e > A.GridBoundary) break;
        if (hit(e, i)) return;
        e += l;
    }
    // 2. data lines
    e = A.FixedBoundary - A.DataOffset;
    for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
        e += A.GetExtent(i);
        if (e > A.GridBoundary) break;
        if (e >= A.FixedBoundary && hit(e, i)) return;
        e += l;
    }
    // 3. the last visible data line cut at the grid's end
    if (A.GridBoundary == A.GridExtent && A.GridExtent - h <= P && P <= A.GridExtent) {
        State = AxisState;
        Pos = A.GridExtent;
        Ofs = A.GridExtent - P;
        const bool someFull = A.FullVisBoundary > A.FixedBoundary;
        Index = someFull ? A.LastFullVisibleCell + 1 : A.LastFullVisibleCell;
        if (Index >= A.GridCellCount) Index = A.GridCellCount - 1;
        return;
    }
    if (A.ContraCelCount > 0) {
        // 4. the left (top) border of the first contra line
        if (A.ContraExtent <= P && P <= A.GridExtent + h) {
            State = AxisState;
            Pos = A.GridExtent;
            Ofs = A.GridExtent - P;
            // GridCellCount is the index of the first contra line. CalcNewLineSize sizes a contra
            // line from its left (top) border, keeping its far edge fixed.
            Index = A.GridCellCount;
            return;
        }
        // 5. borders between contra lines size the line after them
        e = A.ContraExtent + l;
        // The walk starts after the first contra line's border. The border after cell i is the
        // near border of line i+1, which is why i+1 is the line resized.
        for (int i = A.GridCellCount; i < A.FullGridCellCount - 1; ++i) {
            e += A.GetExtent(i);
            if (e > A.FullGridBoundary) break;
            if (hit(e, i + 1)) return;
            e += l;
        }
    }
}

void TCustomGridEh::CalcSizingState(int X, int Y, const TGridDrawInfoEh& DrawInfo, int& Ofs, int& Pos,
                                    int& Index, TGridState& State) {
    // These defaults are what the caller sees when no border is hit.
    State = gsNormal;
    Index = -1;
    const TGridOptions o = EffectiveOptions();
    if (!o.Contains(goColSizing) && !o.Contains(goRowSizing)) return;
    const auto& H = DrawInfo.Horz;
    const auto& V = DrawInfo.Vert;
    const bool rtl = UseRightToLeftAlignment();
    // In a right-to-left layout the X is mirrored, so the axis walk can measure from the start
    // side.
    const int px = rtl ? ClientWidth() - X : X;
    // Columns are sized only with the pointer in the fixed-row band and past the frozen horizontal
    // area. Rows are sized only in the fixed-column band. The two bands get zones of 7 and 5
    // pixels.
    if (px > H.NoFrozenBoundary && o.Contains(goColSizing) && Y >= V.NullBorderIndent &&
        Y < V.NoFrozenBoundary) {
        CalcAxisSizingState(px, 7, H, gsColSizing, Ofs, Pos, Index, State);
    } else if (Y > V.NoFrozenBoundary && o.Contains(goRowSizing) && px < H.NoFrozenBoundary) {
        CalcAxisSizingState(Y, 5, V, gsRowSizing, Ofs, Pos, Index, State);
    }
}

int TCustomGridEh::CalcNewLineSize(const TGridDrawInfoEh& DrawInfo) {
    const bool rows = FGridState == gsRowSizing;
    const auto& A = rows ? DrawInfo.Vert : DrawInfo.Horz;
    const int l = A.EffectiveLineWidth;
    const int idx = FSizingIndex;
    if (idx < A.FixedCellCount) {
        int s = A.NullBorderIndent;
        for (int i = 0; i < idx; ++i)
            s += A.GetExtent(i) + l;
        return FSizingPos - s;
    }
    if (idx < A.GridCellCount) {
        int s = A.FixedBoundary - A.DataOffset;
        for (int i = A.FirstGridCell; i < idx; ++i)
            s += A.GetExtent(i) + l;
        return FSizingPos - s;
    }
    int s = A.ContraExtent - l;
    for (int i = A.GridCellCount; i <= idx; ++i)
        s += A.GetExtent(i) + l;
    return s - FSizingPos;
}

void TCustomGridEh::CalcSizingLineExtent(const TGridDrawInfoEh& DrawInfo, int& Start, int& Finish) {
    // A column line runs down the full grid height, or down the whole client height with
    // goExtendVertLines. In a right-to-left layout a row line gives a Start larger than its
    // Finish, which DrawSizingLine swaps.
    if (FGridState == gsColSizing) {
        Start = DrawInfo.Vert.NullBorderIndent;
        Finish = FOptions.Contains(goExtendVertLines) ? DrawInfo.Vert.FullGridExtent
                                                      : DrawInfo.Vert.FullGridBoundary;
    } else {
        if (UseRightToLeftAlignment()) {
            Start = DrawInfo.Horz.FullGridExtent;
            Finish = DrawInfo.Horz.FullGridExtent - DrawInfo.Horz.FullGridBoundary;
        } else {
            Start = DrawInfo.Horz.NullBorderIndent;
            Finish = DrawInfo.Horz.FullGridBoundary;
        }
    }
}

// The line is kept as state and drawn in XOR at the end of the paint: drawing it again erases it.
void TCustomGridEh::DrawSizingLine(const TGridDrawInfoEh& DrawInfo) {
    int start = 0, finish = 0;
    CalcSizingLineExtent(DrawInfo, start, finish);
    if (start > finish) std::swap(start, finish);
    TRect r = FGridState == gsColSizing ? TRect{FSizingPos, start, FSizingPos + 1, finish}
                                        : TRect{start, FSizingPos, finish, FSizingPos + 1};
    // The call toggles. A shown line is always erased first, and when the new rectangle equals the
    // old one it stays erased. MouseMove relies on this: its first call erases the old line, it
    // then moves FSizingPos, and its second call shows the new line.
    if (FSizingLineShown) {
        InvalidateClientRect(FSizingLineRect);
        FSizingLineShown = false;
        if (FSizingLineRect == r) return;
    }
    FSizingLineRect = r;
    FSizingLineShown = true;
    InvalidateClientRect(r);
}

// Unlike DrawSizingLine, this only ever hides the line.
void TCustomGridEh::HideSizingLine() {
    if (!FSizingLineShown) return;
    FSizingLineShown = false;
    InvalidateClientRect(FSizingLineRect);
}

// ---------------------------------------------------------------------------------------------
// Moving

void TCustomGridEh::ShowMoveLine() {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    auto* ml = GetGridMoveLine();
    TPoint pos;
    int size;
    bool vert;
    // Moving a row downward puts the marker on the target row's bottom edge. Moving it upward puts
    // the marker on the target's top edge.
    if (FGridState == gsRowMoving) {
        const TRect r = GridRectToScreenRect({0, FMovePos, 0, FMovePos}, di, false);
        int top = LinePos(di.Vert, FMovePos);
        if (FMoveIndex < FMovePos) top = top + GetRowHeights(FMovePos);
        (void)r;
        pos = {di.Horz.NullBorderIndent, top};
        size = di.Horz.FullGridBoundary - di.Horz.NullBorderIndent;
        vert = false;
    } else {
        const int left = LinePos(di.Horz, FMovePos);
        // Right side puts the marker just past the target column's width. Left side puts it one
        // pixel before the column's start. In a right-to-left layout the X is then mirrored to
        // client space.
        int x = FMovePosRightSite ? left + GetColWidths(FMovePos) : left - 1;
        if (UseRightToLeftAlignment()) x = ClientWidth() - x - 1;
        pos = {x, di.Vert.NullBorderIndent};
        size = (FOptions.Contains(goExtendVertLines) ? di.Vert.FullGridExtent : di.Vert.FullGridBoundary) -
               di.Vert.NullBorderIndent;
        vert = true;
    }
    // A marker already shown in the same orientation is only moved. Otherwise it is started afresh
    // with its length.
    if (ml->Visible() && ml->IsVert() == vert)
        ml->MoveToFor(this, pos);
    else
        ml->StartShow(this, pos, size, vert);
}

// Returns true when the marker belongs on the target's right (bottom) side, which is the case for
// a move forward. The zero-width case below can override that. Example: column 3 has width 0 and
// columns 4 and 5 have width 0 too, so column 6 is the first. A pointer in column 6's left half
// then gives the left side.
bool TCustomGridEh::MoveCandidateSide(int Target, int MouseAlongAxis, const TGridDrawInfoEh& DrawInfo,
                                      bool IsCols) {
    bool r = FMoveIndex < Target;
    if (IsCols && GetColWidths(FMoveIndex) < 1) {
        // A zero-width moved column: the first column after the zero-width run that follows it,
        // pressed in its left half, takes the marker on its near side.
        int first = FMoveIndex + 1;
        while (first < FColCount && GetColWidths(first) <= 0)
            ++first;
        if (Target == first) {
            const int left = LinePos(DrawInfo.Horz, Target);
            if (MouseAlongAxis < left + GetColWidths(Target) / 2) r = false;
        }
    }
    return r;
}

void TCustomGridEh::StartColumnMoving(int ACol, int X, const TGridDrawInfoEh& DrawInfo, int Y) {
    (void)Y;
    FMoveIndex = ACol;
    const int px = UseRightToLeftAlignment() ? ClientWidth() - X : X;
    // The target is the column under X, kept no further left than the top-left column, so the
    // marker never starts inside the fixed columns.
    int target = CalcAxisCoord(X, DrawInfo.Horz, true);
    if (target < FTopLeft.X) target = FTopLeft.X;
    FMovePos = target;
    FMovePosRightSite = MoveCandidateSide(FMovePos, px, DrawInfo, true);
    FGridState = gsColMoving;
    Update();
    ShowMoveLine();
    // The 60 ms timer lets TimerScroll scroll the view while the pointer rests beyond an edge.
    StartGridTimer(60);
}

void TCustomGridEh::StartRowMoving(int ARow) {
    // The marker starts at the row being moved.
    FMoveIndex = FMovePos = ARow;
    FGridState = gsRowMoving;
    Update();
    ShowMoveLine();
    StartGridTimer(60);
}

void TCustomGridEh::MoveAndScroll(int Mouse, int CellHit, TGridDrawInfoEh& DrawInfo,
                                  TGridAxisDrawInfoEh& Axis, bool IsCols, const TPoint& MousePt) {
    (void)Axis;
    // Mirrors a right-to-left column pointer, so the boundary tests below compare unmirrored
    // positions.
    if (IsCols && UseRightToLeftAlignment()) Mouse = ClientWidth() - Mouse;
    auto axis = [&]() -> const TGridAxisDrawInfoEh& { return IsCols ? DrawInfo.Horz : DrawInfo.Vert; };
    int v = CellHit;
    bool r = MoveCandidateSide(v, Mouse, DrawInfo, IsCols);
    const int offset = axis().DataOffset;
    const int lastData = (IsCols ? FColCount : FRowCount) - 1;
    // Nothing is redrawn when neither the target nor its side has changed. The same holds when the
    // marker is already at the first line of an unscrolled view with the pointer over the fixed
    // area, or already at the last line with the pointer past the grid.
    if (v == FMovePos && r == FMovePosRightSite) return;
    if (offset == 0 && FMovePos == axis().FirstGridCell && Mouse < axis().FixedBoundary) return;
    if (FMovePos == lastData && Mouse > axis().GridBoundary) return;
    ShowMoveLine();
    // Over the fixed area the view scrolls back one line while it can, and the marker goes to the
    // first data line. Past the full-visible boundary the view scrolls forward when the marker
    // sits on the last fully visible line. The draw info is computed again after a scroll because
    // axis() reads it.
    if (Mouse < axis().FixedBoundary) {
        if (FMovePos > axis().FirstGridCell || offset > 0) {
            ModifyScrollBar(IsCols ? SB_HORZ : SB_VERT, SB_LINEUP, 0, false);
            Update();
            CalcDrawInfo(DrawInfo);
        }
        v = axis().FirstGridCell;
    } else if (Mouse >= axis().FullVisBoundary) {
        if (FMovePos == axis().LastFullVisibleCell && axis().LastFullVisibleCell < lastData) {
            ModifyScrollBar(IsCols ? SB_HORZ : SB_VERT, SB_LINEDOWN, 0, false);
            Update();
            CalcDrawInfo(DrawInfo);
        }
        v = axis().LastFullVisibleCell;
    } else if (v < 0) {
        v = FMovePos;
    }
    r = MoveCandidateSide(v, Mouse, DrawInfo, IsCols);
    int origin = FMoveIndex, dest = v;
    // A refused check keeps the old target and side, but the marker is still redrawn.
    const bool ok = IsCols ? CheckColumnDrag(origin, dest, MousePt) : CheckRowDrag(origin, dest, MousePt);
    if (ok) {
        FMovePos = v;
        FMovePosRightSite = r;
    }
    ShowMoveLine();
}

// ---------------------------------------------------------------------------------------------
// Timer

void TCustomGridEh::StartGridTimer(UINT Interval) {
    // No timer is started without a window handle. Re-arming at the interval already running is
    // skipped, so TimerScroll can ask for its interval on every tick.
    if (!HandleAllocated()) return;
    if (FTimerActive && FTimerInterval == Interval) return;
    SetTimer(FHandle, GridTimerId, Interval);
    FTimerActive = true;
    FTimerInterval = Interval;
}

void TCustomGridEh::StopGridTimer() {
    // The flags are reset even when there is no handle, so the next start always calls SetTimer.
    if (FTimerActive && HandleAllocated()) KillTimer(FHandle, GridTimerId);
    FTimerActive = false;
    FTimerInterval = 0;
}

// WM_TIMER carries no pointer position, so the timer code reads the cursor itself.
TPoint TCustomGridEh::CursorClientPos() {
    TPoint p;
    GetCursorPos(&p);
    return ScreenToClient(p);
}

// The farther the cursor is outside the data area, the faster the view follows. A distance of 0
// or less (the edge lies off the screen) keeps the 60 ms pace rather than a negative interval.
UINT TCustomGridEh::ColMoveScrollInterval(int D, int B) {
    // D is the room available and B the distance the pointer has travelled past the edge. Example:
    // D 200 and B 110 give 60 + 1.5*200/100 = 63 ms. B 5 gives a divisor of 1 and 360 ms.
    if (D <= 0) return 60;
    const int b2 = B > 10 ? B - 10 : 1;
    const long long v = 60 + (long long)std::trunc(1.5 * D / b2);
    return UINT(std::max<long long>(v, 60));
}

// The bits are 1 left, 2 right, 4 up and 8 down. The anchor steps one cell per tick and stops at
// the first data line and at the last line.
void TCustomGridEh::ExtendSelectionByTimer(int Directions) {
    TGridCoord a = FAnchor;
    if ((Directions & 1) && a.X > FFixedCols) --a.X;
    if ((Directions & 2) && a.X < FColCount - 1) ++a.X;
    if ((Directions & 4) && a.Y > FFixedRows) --a.Y;
    if ((Directions & 8) && a.Y < FRowCount - 1) ++a.Y;
    if (a != FAnchor) MoveAnchor(a, true);
}

void TCustomGridEh::TimerScroll() {
    if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving) return;
    const TPoint p = CursorClientPos();
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord cell = CalcCoordFromPoint(p.X, p.Y, di);
    // While selecting, a pointer beyond the fixed or full-visible boundary extends the selection
    // toward it. In a right-to-left layout the left and right tests are mirrored against the
    // client width.
    if (FGridState == gsSelecting) {
        int flags = 0;
        if (UseRightToLeftAlignment()) {
            const int w = ClientWidth();
            if (p.X < w - di.Horz.FullVisBoundary) flags |= 2;
            if (p.X > w - di.Horz.FixedBoundary) flags |= 1;
        } else {
            if (p.X < di.Horz.FixedBoundary) flags |= 1;
            if (p.X > di.Horz.FullVisBoundary) flags |= 2;
        }
        if (p.Y < di.Vert.FixedBoundary) flags |= 4;
        if (p.Y > di.Vert.FullVisBoundary) flags |= 8;
        if (flags) ExtendSelectionByTimer(flags);
        return;
    }
    if (FGridState == gsRowMoving) {
        MoveAndScroll(p.Y, cell.Y, di, di.Vert, false, p);
        return;
    }
    // For column moving the timer interval is tuned after every step.
    const int oldLeft = FTopLeft.X, oldSmooth = FSmoothPos.X;
    MoveAndScroll(p.X, cell.X, di, di.Horz, true, p);
    CalcDrawInfo(di);
    UINT interval = 60;
    if (FMovePos < FFixedCols) {
        interval = 60;
    } else {
        const TPoint screen = ClientToScreen(p);
        const int s = screen.X;
        auto adaptive = [](int D, int B) { return ColMoveScrollInterval(D, B); };
        // Left of the fixed area, d is the room (at most 200) from the screen's left edge to the
        // fixed boundary, and b is how far the pointer lies past that boundary, capped at d.
        if (p.X < di.Horz.FixedBoundary) {
            const int e = ClientToScreen({di.Horz.FixedBoundary, p.Y}).X;
            const int d = std::min(e, 200);
            const int b = std::min(e - s, d);
            interval = adaptive(d, b);
        } else if (p.X < di.Horz.GridExtent) {
            // Inside the data area the interval is 360 ms right after a scroll, which slows
            // repeated scrolling, and 60 ms otherwise.
            interval = (FTopLeft.X > oldLeft || FSmoothPos.X > oldSmooth) ? 360 : 60;
        } else if (p.X > di.Horz.GridExtent) {
            // Right of the grid the room is measured to the width of the virtual screen. A pointer
            // exactly on GridExtent keeps 60 ms.
            const int e = ClientToScreen({di.Horz.GridExtent, p.Y}).X;
            const int desktop = GetSystemMetrics(SM_CXVIRTUALSCREEN);
            const int d = std::min(desktop - e, 200);
            const int b = std::min(s - e, d);
            interval = adaptive(d, b);
        }
    }
    StartGridTimer(interval);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TCustomGridEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // HideEdit runs first. When focusing leaves the grid inactive, the mouse capture is released
    // and the press is ignored.
    HideEdit();
    if (!ComponentState().Contains(csDesigning) && (CanFocus() || !GetParentForm(this))) {
        SetFocus();
        if (!IsActiveControl()) {
            SetMouseCapture(false);
            return;
        }
    }
    bool rowMovingStarted = false;
    // A left double click raises DblClick and nothing else.
    if (Button == mbLeft && Shift.Contains(ssDouble)) {
        DblClick();
    } else if (Button == mbLeft) {
        TGridDrawInfoEh di;
        CalcDrawInfo(di);
        int ofs = 0, pos = 0, index = -1;
        TGridState st = gsNormal;
        CalcSizingState(X, Y, di, ofs, pos, index, st);
        // A press on a border starts sizing. In a right-to-left layout the stored position is
        // mirrored back to client X, since the sizing line is drawn at that position.
        if (st != gsNormal) {
            FGridState = st;
            FSizingOfs = ofs;
            FSizingPos = pos;
            FSizingIndex = index;
            if (st == gsColSizing && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
            DrawSizingLine(di);
        } else {
            const TGridCoord cell = CalcCoordFromPoint(X, Y, di);
            const int firstCol = FFixedCols - FFrozenColCount, firstRow = FFixedRows - FFrozenRowCount;
            const bool outside =
                cell.X < firstCol || cell.Y < firstRow || cell.X >= FColCount || cell.Y >= FRowCount;
            if (outside) {
                const TGridOptions o = EffectiveOptions();
                // A press in the fixed column beside a data row starts a row move. A press in the
                // fixed row above a data column starts a column move. In both cases the Begin*
                // check can refuse or change the origin.
                if (o.Contains(goRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows &&
                    cell.Y < FRowCount) {
                    int origin = cell.Y, dest = cell.Y;
                    if (BeginRowDrag(origin, dest, {X, Y})) {
                        StartRowMoving(origin);
                        rowMovingStarted = true;
                    }
                } else if (o.Contains(goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows &&
                           cell.X >= FFixedCols && cell.X < FColCount) {
                    int origin = cell.X, dest = cell.X;
                    if (BeginColumnDrag(origin, dest, {X, Y})) StartColumnMoving(origin, X, di, Y);
                }
            } else if (FOptions.Contains(goEditing)) {
                if (cell == FCurrent) {
                    ShowEditor();
                } else {
                    MoveCurrent(cell.X, cell.Y, true, true, true);
                    UpdateEdit();
                }
                Click();
            } else {
                // Without editing the press starts selecting, with the timer for auto-scroll.
                // Shift moves only the anchor, which extends the current selection.
                FGridState = gsSelecting;
                StartGridTimer(60);
                if (Shift.Contains(ssShift))
                    MoveAnchor(cell, true);
                else
                    MoveCurrent(cell.X, cell.Y, true, true, true);
            }
        }
    }
    // The base handler raises OnMouseDown. When it throws, a row move started in this call has its
    // marker hidden before the exception continues.
    try {
        TCustomControl::MouseDown(Button, Shift, X, Y);
    } catch (...) {
        if (rowMovingStarted) HideMoveLine();
        throw;
    }
}

void TCustomGridEh::MouseMove(TShiftState Shift, int X, int Y) {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    switch (FGridState) {
    case gsRowSizing:
    case gsColSizing:
        // The first call erases the line at the old position and the second draws it at the new
        // one; see DrawSizingLine.
        DrawSizingLine(di);
        // A column line right to left is kept on screen while its offset is a mirrored one.
        if (FGridState == gsRowSizing)
            FSizingPos = Y + FSizingOfs;
        else
            FSizingPos = UseRightToLeftAlignment() ? X - FSizingOfs : X + FSizingOfs;
        DrawSizingLine(di);
        break;
    case gsNormal:
        UpdateHotTrackInfo(X, Y);
        break;
    case gsSelecting:
    case gsRowMoving:
    case gsColMoving: {
        const TGridCoord cell = CalcCoordFromPoint(X, Y, di);
        const bool designing = ComponentState().Contains(csDesigning);
        // Selecting may reach one cell past the last fully visible one, so the partly shown cell
        // can be selected. At design time any cell counts.
        const int lastX = std::min(di.Horz.LastFullVisibleCell + 1, FColCount - 1);
        const int lastY = std::min(di.Vert.LastFullVisibleCell + 1, FRowCount - 1);
        const bool counts =
            designing || (cell.X >= FFixedCols - FFrozenColCount && cell.Y >= FFixedRows - FFrozenRowCount &&
                          cell.X <= lastX && cell.Y <= lastY);
        if (FGridState == gsSelecting) {
            // The anchor moves only to a real cell that differs from the current anchor.
            if (counts && cell.X >= 0 && cell.Y >= 0 && cell != FAnchor) MoveAnchor(cell, true);
        } else if (FGridState == gsRowMoving) {
            MoveAndScroll(Y, cell.Y, di, di.Vert, false, {X, Y});
        } else {
            MoveAndScroll(X, cell.X, di, di.Horz, true, {X, Y});
        }
        break;
    }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGridEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Resets the state on every exit, including an exception. The explicit reset further down
    // makes the base MouseUp and its handlers already see gsNormal.
    struct BackToNormal {
        TCustomGridEh* g;
        ~BackToNormal() { g->FGridState = gsNormal; }
    } backToNormal{this};
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    switch (FGridState) {
    case gsSelecting:
        // Applies the release position before selection ends.
        MouseMove(Shift, X, Y);
        StopGridTimer();
        UpdateEdit();
        Click();
        break;
    case gsRowSizing:
    case gsColSizing: {
        // Called with the unchanged rectangle, this erases the line.
        DrawSizingLine(di);
        if (FGridState == gsColSizing && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
        const int size = CalcNewLineSize(di);
        // A new size of 1 pixel or less is ignored, so a release at or before the line's start
        // changes nothing.
        if (size > 1) {
            if (FGridState == gsColSizing)
                SetColWidths(FSizingIndex, size);
            else
                SetRowHeights(FSizingIndex, size);
        }
        break;
    }
    case gsRowMoving: {
        HideMoveLine();
        StopGridTimer();
        int from = FMoveIndex, to = FMovePos;
        // The End* check may adjust or refuse the move. An origin equal to the destination moves
        // nothing.
        if (EndRowDrag(from, to, {X, Y}) && from != to) MoveRow(from, to);
        UpdateEdit();
        break;
    }
    case gsColMoving: {
        HideMoveLine();
        StopGridTimer();
        int from = FMoveIndex, to = FMovePos;
        if (EndColumnDrag(from, to, {X, Y}) && from != to) MoveColumn(from, to);
        UpdateEdit();
        break;
    }
    default:
        UpdateEdit();
        break;
    }
    FGridState = gsNormal;
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGridEh::CancelMode() {
    switch (FGridState) {
    case gsSelecting:
        StopGridTimer();
        break;
    case gsRowSizing:
    case gsColSizing: {
        TGridDrawInfoEh di;
        CalcDrawInfo(di);
        // The line is drawn again to erase it, but only when shown, since drawing it when hidden
        // would show it.
        if (FSizingLineShown) DrawSizingLine(di);
        break;
    }
    case gsRowMoving:
    case gsColMoving:
        HideMoveLine();
        StopGridTimer();
        break;
    default:
        break;
    }
    FGridState = gsNormal;
}

void TCustomGridEh::DoExit() {
    TCustomControl::DoExit();
    // Leaving the grid hides the editor unless the options always show it.
    if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
}

// ---------------------------------------------------------------------------------------------
// Hot tracking

void TCustomGridEh::UpdateHotTrackInfo(int X, int Y) {
    // Two trackers share this path. FHotTrackCell holds the hot cell and FHotTrackInCellPos the
    // pointer's offset inside it. FNewHotTrackSpot and FOldHotTrackSpot hold the richer spot,
    // which overrides can compare. Whenever the cell or the spot changes, both the old and the new
    // one are repainted.
    if (ComponentState().Contains(csDesigning)) return;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    TGridCoord cell = CalcCoordFromPoint(X, Y, di);
    if (cell.X < 0 || cell.Y < 0 || !CanHotTrackCell(cell.X, cell.Y)) cell = {-1, -1};
    if (cell != FHotTrackCell) {
        if (FHotTrackCell.X >= 0 && FHotTrackCell.Y >= 0) InvalidateCell(FHotTrackCell.X, FHotTrackCell.Y);
        FHotTrackCell = cell;
        if (cell.X >= 0) InvalidateCell(cell.X, cell.Y);
    }
    if (FHotTrackCell.X >= 0 && FHotTrackCell.Y >= 0) {
        const TRect r = GridRectToScreenRect({cell.X, cell.Y, cell.X, cell.Y}, di, false);
        FHotTrackInCellPos = {X - r.Left, Y - r.Top};
    } else {
        FHotTrackInCellPos = {-1, -1};
    }
    FillHotTrackSpot(FNewHotTrackSpot.get(), X, Y);
    if (!HotTrackSpotsEqual(FNewHotTrackSpot.get(), FOldHotTrackSpot.get())) {
        if (FOldHotTrackSpot->Col() >= 0 && FOldHotTrackSpot->Row() >= 0)
            InvalidateHotTrackSpot(FOldHotTrackSpot.get());
        if (FNewHotTrackSpot->Col() >= 0 && FNewHotTrackSpot->Row() >= 0)
            InvalidateHotTrackSpot(FNewHotTrackSpot.get());
        // The new spot is copied into the old one, so the next call compares against what is now
        // painted.
        FOldHotTrackSpot->Assign(FNewHotTrackSpot.get());
    }
}

void TCustomGridEh::FillHotTrackSpot(TGridHotTrackSpotEh* Spot, int X, int Y) {
    if (ComponentState().Contains(csDesigning)) return;
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridCoord cell = CalcCoordFromPoint(X, Y, di);
    if (cell.X < 0 || cell.Y < 0 || !CanHotTrackCell(cell.X, cell.Y)) {
        Spot->SetCol(-1);
        Spot->SetRow(-1);
        return;
    }
    Spot->SetCol(cell.X);
    Spot->SetRow(cell.Y);
    const TRect r = GridRectToScreenRect({cell.X, cell.Y, cell.X, cell.Y}, di, false);
    // The top-left cell may be partly scrolled off, so the data offset is added to measure from
    // the cell's true origin. Example: a cell scrolled 12 pixels out, with the pointer 5 pixels
    // into its visible part, gives 17.
    Spot->SetInCellX(X - r.Left + (cell.X == FTopLeft.X ? FDataOffset.cx : 0));
    Spot->SetInCellY(Y - r.Top + (cell.Y == FTopLeft.Y ? FDataOffset.cy : 0));
}

void TCustomGridEh::InvalidateHotTrackSpot(TGridHotTrackSpotEh* Spot) {
    InvalidateCell(Spot->Col(), Spot->Row());
}

// Moves the open editor to the current cell's rectangle, then recomputes hot tracking at the
// cursor, since different cells may now lie under it.
void TCustomGridEh::UpdateEditAndHotTrack() {
    if (FEditorMode && FInplaceEdit && CanEditShow())
        FInplaceEdit->UpdateLoc(GetEditRect(FCurrent.X, FCurrent.Y));
    if (HandleAllocated()) {
        const TPoint p = CursorClientPos();
        UpdateHotTrackInfo(p.X, p.Y);
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

void TCustomGridEh::WndProc(TMessage& Message) {
    const UINT m = Message.Msg;
    if ((m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK) &&
        !IsDblClickAllowed(Message)) {
        // The second press acts as a plain press while double clicks are refused here.
        TControlStyle keep = ControlStyle();
        TControlStyle without = keep;
        without.Exclude(csDoubleClicks);
        SetControlStyle(without);
        // Only csDoubleClicks is put back, and only if it was set before. Other style changes made
        // during the dispatch are kept.
        struct Restore {
            TCustomGridEh* g;
            TControlStyle s;
            ~Restore() {
                TControlStyle cur = g->ControlStyle();
                if (s.Contains(csDoubleClicks)) cur.Include(csDoubleClicks);
                g->SetControlStyle(cur);
            }
        } restore{this, keep};
        TCustomControl::WndProc(Message);
        return;
    }
    TCustomControl::WndProc(Message);
}

// The cursor, hit testing, hot tracking and the mouse buttons.
bool TCustomGridEh::DispatchPointerMessage(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SETCURSOR: {
        TWMSetCursor s(Message);
        // Over a child window (the cell editor) the grid is only asked first: its lines are not
        // there to be sized.
        if (s.HitTest() == HTCLIENT && s.CursorWnd() == FHandle) {
            // The layer does not send WM_NCHITTEST on moves; take the cursor's client point.
            FHitTest = CursorClientPos();
            // During a drag the state of that drag decides the cursor. In the normal state a
            // border under the cursor does.
            TGridState st = FGridState;
            if (st == gsNormal) st = CalcSizingStateAt(FHitTest.X, FHitTest.Y);
            if (st == gsRowSizing || st == gsColSizing) {
                ::SetCursor(st == gsRowSizing ? crVSplit : crHSplit);
                // Result 1 marks the message handled, so the default cursor does not replace the
                // split cursor.
                Message.Result = 1;
                return true;
            }
        }
        TCustomControl::Dispatch(Message);
        return true;
    }
    case WM_NCHITTEST:
        TCustomControl::Dispatch(Message);
        // The client point is kept in FHitTest for later use.
        FHitTest = ScreenToClient(PointOfLParam(Message.LParam));
        return true;
    case WM_NCMOUSEMOVE:
        TCustomControl::Dispatch(Message);
        // The point is a screen point: over the frame or a bar no cell is hot.
        if (!FPanning && (FHotTrackCell.X >= 0 || FOldHotTrackSpot->Col() >= 0)) UpdateHotTrackInfo(-1, -1);
        return true;
    case CM_MOUSELEAVE: {
        TCustomControl::Dispatch(Message);
        const TPoint p = CursorClientPos();
        // After the pointer leaves, hot tracking is recomputed at the cursor's real position.
        UpdateHotTrackInfo(p.X, p.Y);
        return true;
    }
    case CM_DESIGNHITTEST: {
        const TPoint p = PointOfLParam(Message.LParam);
        // Result 1 is returned over a sizing border, so lines can be sized in the designer.
        Message.Result = CanSizeAt(p.X, p.Y) ? 1 : 0;
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const TMouseButton b = Message.Msg == WM_LBUTTONDOWN   ? mbLeft
                               : Message.Msg == WM_RBUTTONDOWN ? mbRight
                                                               : mbMiddle;
        // The base handler runs MouseDown first, and then the cell mouse-down event is raised.
        TCustomControl::Dispatch(Message);
        HandleCellMouseDown(Message, b);
        return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        const UINT m = Message.Msg;
        const bool dbl = m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
        const TMouseButton b = (m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK)   ? mbLeft
                               : (m == WM_RBUTTONUP || m == WM_RBUTTONDBLCLK) ? mbRight
                                                                              : mbMiddle;
        // Checked before the base handler, because MouseUp resets the state that CanCellClick
        // reads.
        const bool can = CanCellClick(Message);
        TCustomControl::Dispatch(Message);
        if (can) HandleCellMouseUp(Message, b, dbl);
        return true;
    }
    default:
        return false;
    }
}

// The focus, the keys the grid asks for, typing into a cell and the editor's change notice.
bool TCustomGridEh::DispatchFocusAndKeyMessage(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        // The grid always wants the arrow keys. Tab and typed characters are claimed only outside
        // row-select mode, and only when their options are set.
        Message.Result = DLGC_WANTARROWS;
        if (!FOptions.Contains(goRowSelect)) {
            if (FOptions.Contains(goTabs)) Message.Result |= DLGC_WANTTAB;
            if (FOptions.Contains(goEditing)) Message.Result |= DLGC_WANTCHARS;
        }
        return true;
    case WM_CHAR: {
        const Word ch = LoWord(Message.WParam);
        // The editor judges the character: nothing is prepared for a key it refuses.
        if (FOptions.Contains(goEditing) && (ch == VK_BACK || ch >= 32) && MayEditModify()) {
            ShowEditor();
            if (FInplaceEdit && FInplaceEdit->Visible())
                PostMessage(FInplaceEdit->Handle(), WM_CHAR, Message.WParam, Message.LParam);
            return true;
        }
        return false;
    }
    case CM_WANTSPECIALKEY: {
        TWMKey k(Message);
        // Claiming Enter while editing keeps it with the grid, so KeyPress can toggle the editor.
        if (k.CharCode() == VK_RETURN && FOptions.Contains(goEditing)) {
            Message.Result = 1;
            return true;
        }
        return false;
    }
    case WM_KILLFOCUS: {
        TWMKillFocus k(Message);
        TCustomControl::Dispatch(Message);
        // The selection is repainted on losing focus. The editor stays when focus moves into the
        // editor itself.
        InvalidateCellRect(GetSelection());
        if (!FInplaceEdit || !FInplaceEdit->HandleAllocated() || k.FocusedWnd() != FInplaceEdit->Handle())
            HideEdit();
        return true;
    }
    case WM_SETFOCUS: {
        TWMSetFocus s(Message);
        TCustomControl::Dispatch(Message);
        // When focus comes back from the editor, nothing is repainted or updated.
        if (!FInplaceEdit || !FInplaceEdit->HandleAllocated() || s.FocusedWnd() != FInplaceEdit->Handle()) {
            InvalidateCellRect(GetSelection());
            UpdateEdit();
        }
        return true;
    }
    case WM_COMMAND: {
        TWMCommand c(Message);
        // Text changes from the editor update the grid, except while FLoadingEditor is set.
        // Returning false lets the base dispatch handle WM_COMMAND too.
        if (FInplaceEdit && FInplaceEdit->HandleAllocated() && c.Ctl() == FInplaceEdit->Handle() &&
            c.NotifyCode() == EN_CHANGE && !FLoadingEditor)
            UpdateText();
        return false;
    }
    default:
        return false;
    }
}

void TCustomGridEh::Dispatch(TMessage& Message) {
    // Pointer messages are tried first, then focus and key messages, then the cases below.
    // Anything unclaimed reaches the base dispatch.
    if (DispatchPointerMessage(Message) || DispatchFocusAndKeyMessage(Message)) return;
    switch (Message.Msg) {
    case WM_HSCROLL:
        HandleWMHScroll(Message);
        return;
    case WM_VSCROLL:
        HandleWMVScroll(Message);
        return;
    case WM_SIZE:
        TCustomControl::Dispatch(Message);
        HandleWMSize(Message);
        return;
    case CM_SHOWINGCHANGED:
        TCustomControl::Dispatch(Message);
        // The scroll range is updated only when the grid becomes visible.
        if (Showing()) UpdateScrollRange();
        return;
    case WM_TIMER:
        // Timers with another id fall through to the base handler.
        if (Message.WParam == GridTimerId) {
            TimerScroll();
            return;
        }
        break;
    case CM_CTL3DCHANGED:
        TCustomControl::Dispatch(Message);
        RecreateWnd();
        return;
    case CM_STYLECHANGED:
        TCustomControl::Dispatch(Message);
        UpdateInternalColors();
        InvalidateGrid();
        return;
    case WM_CANCELMODE:
        TCustomControl::Dispatch(Message);
        CancelMode();
        return;
    case CM_CANCELMODE:
        // The editor gets the cancel first, then the grid ends its own drag.
        if (FInplaceEdit) FInplaceEdit->WindowProc(Message);
        TCustomControl::Dispatch(Message);
        CancelMode();
        return;
    case CM_FONTCHANGED:
        // Controls inside the grid (the navigator) write in its internal font colour and may
        // paint before the grid does: they must not keep the colour of the grid's last paint.
        UpdateInternalColors();
        TCustomControl::Dispatch(Message);
        if (FInplaceEdit) FInplaceEdit->SetFont(Font());
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}
