// Hints of the data grid's cells: a column title's own hint, a tool tip with the full text of a
// title or footer that does not fit, and data hints that the application or the column fill (by default the
// cell's full text), with no pause before tool-tip cells.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhPress.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// The part of the empty area (past the last column, below the last row) that holds P and no
// cell: the hint manager asks again as soon as the mouse is over a cell.
TRect EmptyAreaAt(TCustomGridEh& Grid, const TPoint& P) {
    TGridDrawInfoEh di;
    Grid.CalcDrawInfo(di);
    const TGridCoord c = Grid.CalcCoordFromPoint(P.X, P.Y, di);
    TRect r{0, 0, Grid.ClientWidth(), Grid.ClientHeight()};
    auto gap = [](const TGridAxisDrawInfoEh& A, int Pos, int& Lo, int& Hi) {
        Lo = A.GridBoundary;
        Hi = A.ContraCelCount > 0 ? A.ContraExtent : A.ClientAreaExtent;
        if (Pos < Lo || Pos >= Hi) Lo = Pos, Hi = Pos + 1;
    };
    if (c.X < 0) {
        const bool rtl = Grid.UseRightToLeftAlignment();
        const int pos = rtl ? di.Horz.ClientAreaExtent - P.X : P.X;
        int lo = 0, hi = 0;
        gap(di.Horz, pos, lo, hi);
        r.Left = rtl ? di.Horz.ClientAreaExtent - hi + 1 : lo;
        r.Right = rtl ? di.Horz.ClientAreaExtent - lo + 1 : hi;
    }
    if (c.Y < 0) gap(di.Vert, P.Y, r.Top, r.Bottom);
    return r;
}

// R as a client area ClientWidth wide seen mirrored has it (and back again).
TRect Mirrored(TRect R, int ClientWidth) {
    R.Offset(ClientWidth - R.Right - R.Left, 0);
    return R;
}

} // namespace

bool TCustomDBGridEh::HintCellAt(const TPoint& P, TGridCoord& Cell, TColumnEh*& Column) {
    Cell = MouseCoord(P.X, P.Y);
    Column = nullptr;
    if (Cell.X < FIndicatorOffset || Cell.Y < 0) return false;
    Column = DataColumn(Cell.X - FIndicatorOffset);
    return Column != nullptr;
}

void TCustomDBGridEh::HandleHintShowPause(TMessage& Message) {
    int* pause = reinterpret_cast<int*>(Message.LParam);
    if (!pause) return;
    // The point the mouse was last seen at over the client area.
    const TPoint p = FHitTest;
    TGridCoord cell;
    TColumnEh* column = nullptr;
    if (!HintCellAt(p, cell, column)) return;
    const TRect r = CellRect(cell.X, cell.Y);
    const TPoint inCell{p.X - r.Left, p.Y - r.Top};
    const int appPause = Application ? Application->HintPause() : 500;
    int value = appPause;
    bool processed = false;
    if (OnHintShowPause) OnHintShowPause(this, p, cell, inCell, column, value, processed);
    if (!processed && column->OnHintShowPause)
        column->OnHintShowPause(this, p, cell, inCell, column, value, processed);
    if (!processed) {
        const int top = TopDataOffset();
        const bool title = FOptions.Contains(dgTitles) && cell.Y == 0;
        const bool data = DataLink()->Active() && cell.Y >= top && cell.Y < top + DataRowCount();
        const bool footer = cell.Y >= RowCount() && FullFooterRowCount() > 0;
        TColumnFooterEh* f = footer ? column->UsedFooter(cell.Y - RowCount()) : nullptr;
        if ((f && f->ToolTips()) || (data && column->ToolTips()) ||
            (title && column->Title()->ToolTips() && column->Title()->Hint().isEmpty()))
            value = 0;
        else
            value = appPause;
    }
    *pause = value;
}

void TCustomDBGridEh::HandleHintShow(TMessage& Message) {
    auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
    if (!info) return;
    const TPoint p = FHitTest;
    TGridCoord cell;
    TColumnEh* column = nullptr;
    const bool onColumn = HintCellAt(p, cell, column);
    // Each cell has a hint of its own, or none: the hint manager asks again once the mouse
    // leaves the cell, also when this cell shows nothing.
    if (cell.X >= 0 && cell.Y >= 0)
        info->CursorRect = CellRect(cell.X, cell.Y);
    else
        info->CursorRect = EmptyAreaAt(*this, p);
    if (!onColumn) return;
    const bool title = FOptions.Contains(dgTitles) && cell.Y == 0;
    const int top = TopDataOffset();
    const bool data = DataLink()->Active() && cell.Y >= top && cell.Y < top + DataRowCount();

    // A title's own hint, in the ordinary hint window.
    if (title && !column->Title()->Hint().isEmpty()) {
        info->HintStr = GetShortHint(column->Title()->Hint());
        info->CursorRect = CellRect(cell.X, cell.Y);
        return;
    }
    if (MouseCapture() || GetKeyState(VK_CONTROL) < 0) return;

    TRect r = CellRect(cell.X, cell.Y);
    if (RowPanelMode()) {
        // The panel column under the point, placed as a title only on the title row; none gives
        // no hint.
        TPoint inPanel{p.X - r.Left + LeftColOffset(), p.Y - r.Top};
        if (UseRightToLeftAlignment()) inPanel.X = FGridMasterCellWidth - (r.Right - p.X + LeftColOffset());
        column = GetColumnInRowPanelAtPos(inPanel, title);
        if (!column) return;
        r = RowPanelColumnRect(cell.Y, column, title);
        info->CursorRect = r;
    }
    const TPoint inCell{p.X - r.Left, p.Y - r.Top};
    // Under the current row the detail panel's strip is not the cell's.
    if (data && FRowDetailPanel && FRowDetailPanel->Visible() && cell.Y == Row())
        r.Bottom = std::min(r.Bottom, r.Top + GetDataRowHeight(cell.Y - top));
    if (!FHintFont) FHintFont = std::make_unique<TFont>();
    // Right to left the cell is worked out as the mirrored canvas paints it, left to right, and
    // so is the pointer; what goes back to the hint manager is mirrored back.
    const bool rtl = column->UseRightToLeftAlignment();
    if (rtl) r = Mirrored(r, ClientWidth());
    int fullRight = column->Width() + r.Left;

    if (data) {
        if (!FillDataHint(*info, p, cell, inCell, column, r)) return;
    } else if (title && column->Title()->ToolTips()) {
        FillTitleToolTip(*info, rtl ? TPoint{ClientWidth() - 1 - p.X, p.Y} : p, column, r, fullRight);
    } else if (const int footerIndex = cell.Y - RowCount(); footerIndex >= 0 && FullFooterRowCount() >= 1) {
        FillFooterToolTip(*info, cell, column, footerIndex, r, fullRight);
    } else {
        return;
    }
    info->HintWindowClass = &TGridToolTipsWindowEh::StaticClassInfo();
    info->HintData = FHintFont.get();
}

bool TCustomDBGridEh::FillDataHint(THintInfo& Info, const TPoint& p, const TGridCoord& cell,
                                   const TPoint& inCell, TColumnEh* column, const TRect& r) {
    const int dataRow = cell.Y - TopDataOffset();
    InstantReadScope read(this, dataRow);
    auto params = std::make_unique<TDBGridEhDataHintParams>();
    // Group rows and group footers show their own texts, never a record's hint.
    if (GroupingShowsRows()) {
        TGroupDataTreeNodeEh* node = CurInstantReadNode();
        if (!node || node->NodeType() == dntDataGroupEh || node->NodeType() == dntDataGroupFooterEh) {
            Info.HintStr.clear();
            return false;
        }
    }
    params->HintPos = ScreenToClient(Info.HintPos);
    params->HintMaxWidth = Info.HintMaxWidth;
    params->HintColor = Info.HintColor;
    params->ReshowTimeout = Info.ReshowTimeout;
    params->HideTimeout = Info.HideTimeout;
    params->HintStr.clear();
    params->CursorRect = r;
    if (Screen) FHintFont->Assign(Screen->HintFont());
    params->HintFont = FHintFont.get();
    bool processed = false;
    // A handler may hand back params of its own (it keeps them); the results come from
    // whatever the events leave in the variable.
    TDBGridEhDataHintParams* given = params.get();
    if (OnDataHintShow) {
        // The handler may free the columns: a gone column has no hint.
        const uint64_t serial = column->Serial();
        OnDataHintShow(this, p, cell, inCell, column, given, processed);
        column = ColumnWithSerial(this, serial);
        if (!column) {
            Info.HintStr.clear();
            return false;
        }
    }
    if (!processed && given && column->OnDataHintShow)
        column->OnDataHintShow(this, p, cell, inCell, column, given, processed);
    if (!given) {
        Info.HintStr.clear();
        return false;
    }
    if (!processed && column->ToolTips()) DefaultFillDataHintShowInfo(p, cell, given, column);
    Info.CursorRect =
        column->UseRightToLeftAlignment() ? Mirrored(given->CursorRect, ClientWidth()) : given->CursorRect;
    Info.HintPos = ClientToScreen(given->HintPos);
    Info.HintMaxWidth = given->HintMaxWidth;
    Info.HintColor = given->HintColor;
    Info.ReshowTimeout = given->ReshowTimeout;
    Info.HideTimeout = given->HideTimeout;
    Info.HintStr = given->HintStr;
    return true;
}

void TCustomDBGridEh::FillTitleToolTip(THintInfo& Info, const TPoint& p, TColumnEh* column, TRect r,
                                       int fullRight) {
    TColumnTitleEh* t = column->Title();
    int margin = 0;
    if (t->Alignment() != taCenter)
        margin =
            FOptionsEh.Contains(dghFixed3D) && FTitleParams->GetActualFillStyle() != cfstThemedEh ? 2 : 3;
    r.Right -= margin;
    fullRight -= margin;
    const int sortWidth = column->GetSortMarkingWidth();
    if (sortWidth > 2) {
        r.Right -= sortWidth - 2;
        fullRight -= sortWidth - 2;
    }
    if (const int fb = column->GetFilterButtonAreaWidth(); fb > 0) {
        const int cut = std::min(r.Width() / 2, fb);
        r.Right -= cut;
        fullRight -= cut;
    }
    String text;
    bool shown = p.X <= r.Right;
    if (shown) {
        text = t->Caption();
        if (IsUseMultiTitle())
            if (THeadTreeNode* leaf = LeafOf(column)) {
                text = leaf->Text;
                r.Top = r.Bottom - leaf->Height + 1;
                if (p.Y < r.Top) shown = false;
            }
    }
    if (!shown) {
        Info.HintStr.clear();
        // No tip over the sort marker or the filter button, nor above the leaf: the answer
        // holds for that part of the cell only, so the text beside it is asked for again.
        const bool rtl = column->UseRightToLeftAlignment();
        TRect rest = rtl ? Mirrored(Info.CursorRect, ClientWidth()) : Info.CursorRect;
        if (p.X > r.Right)
            rest.Left = std::max(rest.Left, r.Right + 1);
        else
            rest.Bottom = std::min(rest.Bottom, r.Top);
        if (!rest.IsEmpty()) Info.CursorRect = rtl ? Mirrored(rest, ClientWidth()) : rest;
    } else {
        bool wrap = IsUseMultiTitle() || TitleHeight() != 0 || TitleLines() != 0;
        Canvas()->Font()->Assign(t->Font());
        if (t->Orientation() == tohVertical) {
            wrap = false;
            SwapRectExtent(r);
        }
        FillToolTipHint(Info, column, r, fullRight, text, wrap, t->Alignment(),
                        t->Orientation() != tohVertical && !t->EndEllipsis());
    }
}

void TCustomDBGridEh::FillFooterToolTip(THintInfo& Info, const TGridCoord& cell, TColumnEh* column,
                                        int footerIndex, const TRect& r, int fullRight) {
    TColumnFooterEh* f = column->UsedFooter(footerIndex);
    if (!f || !f->ToolTips()) {
        Info.HintStr.clear();
    } else {
        // The footer's text and look as the painter gets them, handlers included.
        TFont* font = Canvas()->Font();
        font->Assign(f->Font());
        TAlignment alignment = f->Alignment();
        TColor colour = f->Color();
        String text = GetFooterValue(footerIndex, column);
        const int dataCol = RowPanelMode() ? column->Index() : cell.X - FIndicatorOffset;
        GetFooterParams(dataCol, footerIndex, column, font, colour, alignment, TGridDrawState{}, text);
        FillToolTipHint(Info, column, r, fullRight, text, f->WordWrap(), alignment, !f->EndEllipsis());
    }
}

void TCustomDBGridEh::FillToolTipHint(THintInfo& Info, TColumnEh* Column, TRect R, int FullRight,
                                      const String& Text, bool WordWrap, TAlignment Alignment, bool Cut) {
    int h = 0, w = 0;
    const bool overflow = MeasureCellText(DrawTextBiDiModeFlagsReadingOnly(), Canvas(), WordWrap ? 2 : 0, h,
                                          w, WordWrap, R, Text, FInterlinear);
    // A right-aligned text whose cell the grid's edge cuts loses its end even when it would fit.
    if (!overflow && !(Alignment == taRightJustify && R.Right < FullRight - 2)) {
        Info.HintStr.clear();
        return;
    }
    const int m = Flat() ? 2 : 1;
    const bool rtl = Column->UseRightToLeftAlignment();
    // The mirrored canvas keeps the beginning of a line too long for its cell in view: a
    // left-aligned one goes against the cell's far end, where the tip's text has to stand too.
    if (rtl && overflow && Cut && !WordWrap && Alignment == taLeftJustify) Alignment = taRightJustify;
    TPoint pos;
    switch (Alignment) {
    case taRightJustify:
        pos = {FullRight - w - 6, R.Top - m};
        break;
    case taCenter:
        pos = {FullRight + w / 2 - w - (FullRight - R.Left - 4) / 2 - 5, R.Top - m};
        break;
    default:
        pos = {R.Left - 1, R.Top - m};
        break;
    }
    Info.HintStr = Text;
    Info.CursorRect = rtl ? Mirrored(R, ClientWidth()) : R;
    if (WordWrap) Info.HintMaxWidth = R.Width() - 4;
    FHintFont->Assign(Canvas()->Font());
    if (rtl)
        pos.X = TGridToolTipsWindowEh::MirroredLeft(pos.X, ClientWidth(), Info.HintMaxWidth, Text,
                                                    FHintFont.get());
    Info.HintPos = ClientToScreen(pos);
}
