// The data grid's row detail panel: its settings, its window with the sizing bar, opening and
// closing under the current record, placing the window, the current row's extra height, the
// expand button in the record's first cell and the cell editor that makes room for it.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/WinApi.h"

#include <QPainter>
#include <QWidget>
#include <QScopeGuard>

#include <algorithm>

namespace {

// The point of a mouse message's LParam (signed coordinates).
TPoint PointOfLParam(LPARAM LParam) {
    return TPoint{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
}

// Pixel width of the expand button in the first visible column. Drawing, hit testing, the cell
// editor's rectangle and the panel's left edge all offset by it and must stay in step.
constexpr int DetailButtonWidth = 18;
// Glyphs of the tree painter without connector lines.
constexpr int GlyphExpandedAlone = 3;
constexpr int GlyphCollapsedAlone = 7;

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings

TRowDetailPanelEh::TRowDetailPanelEh(TCustomDBGridEh* AGrid) : FGrid(AGrid), FColor(AGrid->FixedColor()) {}

// Only Active is taken from another panel; any other source goes to the base class.
void TRowDetailPanelEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TRowDetailPanelEh*>(Source)) {
        SetActive(s->Active());
        return;
    }
    TPersistent::Assign(Source);
}

// Before the grid has a window there is nothing to place; the settings are read again the next
// time UpdateRowDetailPanel runs.
void TRowDetailPanelEh::Replace() {
    if (FGrid->HandleAllocated()) FGrid->UpdateRowDetailPanel();
}

// Turning the panel off hides it. Turning it on shows it only in the designer outside loading; at
// run time it stays hidden until SetVisible(true). The layout is rebuilt in either case.
void TRowDetailPanelEh::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    const TComponentState cs = FGrid->ComponentState();
    if (!Value)
        SetVisible(false);
    else if (cs.Contains(csDesigning) && !cs.Contains(csLoading))
        SetVisible(true);
    FGrid->UpdateRowDetailPanel();
    FGrid->LayoutChanged();
}

void TRowDetailPanelEh::SetVisible(bool Value) {
    if (Value == FVisible) return;
    TCustomDBGridEh* g = FGrid;
    TGridDataLinkEh* link = g->DataLink();
    // Showing needs an active link on a non-empty data set. Otherwise the call returns quietly and
    // Visible stays false.
    if (Value && !(link && link->Active() && !link->DataSet()->IsEmpty())) return;
    const bool destroying = g->FDestroying || g->ComponentState().Contains(csDestroying);
    if (!destroying) {
        bool can = true;
        // Either handler may set can to false to veto the change. Neither handler is called while
        // the grid is being destroyed.
        if (Value && g->OnRowDetailPanelShow) g->OnRowDetailPanelShow(g, can);
        if (!Value && g->OnRowDetailPanelHide) g->OnRowDetailPanelHide(g, can);
        if (!can) return;
    }
    // A hidden window must not keep the focus: it goes back to the grid.
    if (!Value && !destroying && g->FRowDetailControl &&
        g->FRowDetailControl->ContainsControl(FindControl(GetFocus())))
        if (g->CanFocus()) g->SetFocus();
    FVisible = Value;
    // During destruction only the flag changes: no bookmark, layout or scrolling work is done on a
    // grid being torn down.
    if (destroying) return;
    // Records the record the panel was opened under; RowDetailFollowRecord hides the panel once
    // the current record differs from it.
    g->FRowDetailBookmark = Value ? link->DataSet()->Bookmark() : TBookmark();
    g->UpdateRowDetailPanel();
    // Showing the panel grows the current row by the panel's height, so the page may need to
    // scroll. Hiding it shrinks the row, and the top row is then clamped.
    if (Value)
        g->ScrollRowDetailIntoView();
    else if (g->HandleAllocated())
        g->ClampTopRow();
    g->UpdateVertScrollBar();
}

// A width of 0 or less makes UpdateRowDetailPanel stretch the window to the grid's boundary.
void TRowDetailPanelEh::SetWidth(int Value) {
    if (Value == FWidth) return;
    FWidth = Value;
    Replace();
}

void TRowDetailPanelEh::SetHeight(int Value) {
    if (Value == FHeight) return;
    // The minimum is applied first, then the maximum if it is positive. With min 20 and max 100,
    // 150 becomes 100 and 5 becomes 20. A maximum of 0 sets no upper limit.
    Value = std::max(Value, FMinHeight);
    if (FMaxHeight > 0) Value = std::min(Value, FMaxHeight);
    FHeight = Value;
    Replace();
}

void TRowDetailPanelEh::SetMinHeight(int Value) {
    FMinHeight = Value;
    // Raises the current height to the new minimum; a lower minimum leaves the height as it is.
    if (FHeight < Value) FHeight = Value;
    Replace();
}

void TRowDetailPanelEh::SetMaxHeight(int Value) {
    if (Value == FMaxHeight) return;
    FMaxHeight = Value;
    Replace();
}

void TRowDetailPanelEh::SetVertSizing(bool Value) {
    FVertSizing = Value;
    if (FMaxHeight > 0 && FHeight > FMaxHeight) FHeight = FMaxHeight;
    Replace();
}

TColor TRowDetailPanelEh::Color() const {
    // With ParentColor set, the grid's Color is used; the panel's own colour starts as the grid's
    // FixedColor.
    return FParentColor ? FGrid->Color() : FColor;
}

void TRowDetailPanelEh::SetColor(TColor Value) {
    FColor = Value;
    FParentColor = false;
    Replace();
}

bool TRowDetailPanelEh::ColorStored() const {
    // The colour is stored only when the own colour is in use and differs from the FixedColor
    // default the constructor gave.
    return !FParentColor && FColor != FGrid->FixedColor();
}

void TRowDetailPanelEh::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    Replace();
}

bool TRowDetailPanelEh::ParentPopupMenu() const {
    // The setting lives on the window. Without a window it reads as true and SetParentPopupMenu
    // does nothing.
    return FGrid->FRowDetailControl ? FGrid->FRowDetailControl->ParentPopupMenu() : true;
}

void TRowDetailPanelEh::SetParentPopupMenu(bool Value) {
    if (FGrid->FRowDetailControl) FGrid->FRowDetailControl->SetParentPopupMenu(Value);
}

// Each generated setter ignores an unchanged value; otherwise Replace lets UpdateRowDetailPanel
// copy the new value onto the window.
#define KVT_DETAIL_SETTER(Name, Type, Field)                                                                 \
    void TRowDetailPanelEh::Set##Name(Type Value) {                                                          \
        if (Value == Field) return;                                                                          \
        Field = Value;                                                                                       \
        Replace();                                                                                           \
    }
KVT_DETAIL_SETTER(BevelEdges, TBevelEdges, FBevelEdges)
KVT_DETAIL_SETTER(BevelInner, TBevelCut, FBevelInner)
KVT_DETAIL_SETTER(BevelOuter, TBevelCut, FBevelOuter)
KVT_DETAIL_SETTER(BevelKind, TBevelKind, FBevelKind)
KVT_DETAIL_SETTER(BevelWidth, TBevelWidth, FBevelWidth)
KVT_DETAIL_SETTER(BorderStyle, TBorderStyle, FBorderStyle)
KVT_DETAIL_SETTER(SizingBarHeight, int, FSizingBarHeight)
KVT_DETAIL_SETTER(SizingBarBeveled, bool, FSizingBarBeveled)
#undef KVT_DETAIL_SETTER

// ---------------------------------------------------------------------------------------------
// The window

TRowDetailPanelControlEh::TRowDetailPanelControlEh(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    // csAcceptsControls lets controls be placed on the panel. The bounds are only a starting size,
    // which UpdateRowDetailPanel overrides once the panel is shown.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents,
                     csSetCaption,      csDoubleClicks, csReplicatable};
    // This canvas is used only to paint the sizing bar on the frame's device context.
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
    SetBounds(0, 0, 185, 41);
}

TRowDetailPanelControlEh::~TRowDetailPanelControlEh() = default;

TCustomDBGridEh* TRowDetailPanelControlEh::Grid() const {
    // Returns nullptr unless the window's parent is a grid; the message handlers check for this.
    return dynamic_cast<TCustomDBGridEh*>(Parent());
}

void TRowDetailPanelControlEh::CreateParams(TCreateParams& Params) {
    TScrollingWinControl::CreateParams(Params);
    // Extended styles take effect only when the window is made, so SetBorderStyle recreates the
    // window.
    if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TRowDetailPanelControlEh::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    RecreateWnd();
}

// The sizing bar is part of the window's frame: the window is made again around it.
void TRowDetailPanelControlEh::SetVertSizing(bool Value) {
    if (Value == FVertSizing) return;
    FVertSizing = Value;
    RecreateWnd();
    Realign();
}

void TRowDetailPanelControlEh::SetSizingBarHeight(int Value) {
    if (Value == FSizingBarHeight) return;
    FSizingBarHeight = Value;
    RecreateWnd();
    Realign();
}

void TRowDetailPanelControlEh::SetSizingBarBeveled(bool Value) {
    if (Value == FSizingBarBeveled) return;
    FSizingBarBeveled = Value;
    Invalidate();
}

TRect TRowDetailPanelControlEh::NonClientMargins() {
    // The bar takes its height from the bottom of the client area. Without vertical sizing there
    // is no frame margin.
    return FVertSizing ? TRect(0, 0, 0, FSizingBarHeight) : TRect();
}

TPoint TRowDetailPanelControlEh::ScreenToWindow(const TPoint& P) {
    // With a widget, the point is taken in window coordinates, frame included; the fallback gives
    // client coordinates.
    if (QWidget* w = Widget()) {
        const QPoint p = w->mapFromGlobal(QPoint(P.X, P.Y));
        return TPoint{p.x(), p.y()};
    }
    return ScreenToClient(P);
}

TRect TRowDetailPanelControlEh::SizingBarRect() {
    // The border is as wide on every side: the client's origin in the window gives it.
    const TPoint border = ScreenToWindow(ClientOrigin());
    // Example: border 2, window height 60 and bar 6 give bottom 58 and a rect from (2, 52) to
    // (width - 2, 58). A bar taller than the window stops at the top border.
    const int bottom = Height() - border.Y;
    return TRect(border.X, std::max(border.Y, bottom - FSizingBarHeight), Width() - border.X, bottom);
}

bool TRowDetailPanelControlEh::SizingBarHitTest(int X, int Y) {
    const TRect bar = SizingBarRect();
    // The hit area runs the full window width and from the bar's top down to the window's bottom,
    // border included.
    return FVertSizing && X >= 0 && X < Width() && Y >= bar.Top && Y < Height();
}

void TRowDetailPanelControlEh::PaintSizingBar(HDC DC) {
    if (!FVertSizing || !DC) return;
    TCanvas* c = FCanvas.get();
    // The canvas is locked and bound to DC for this paint only; the guard unbinds and unlocks it
    // even if drawing throws.
    c->Lock();
    c->SetHandle(DC);
    const auto release = qScopeGuard([c] {
        c->SetHandle(nullptr);
        c->Unlock();
    });
    TRect r = SizingBarRect();
    // A bevel is a shadow line above a highlight line, and the face then starts two pixels lower.
    if (FSizingBarBeveled) {
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(r.Left, r.Top);
        c->LineTo(r.Right, r.Top);
        c->Pen()->SetColor(clBtnHighlight);
        c->MoveTo(r.Left, r.Top + 1);
        c->LineTo(r.Right, r.Top + 1);
        r.Top += 2;
    }
    c->Brush()->SetColor(clBtnFace);
    // The face leaves one pixel free on the left, the right and the bottom.
    c->FillRect(TRect(r.Left + 1, r.Top, r.Right - 1, r.Bottom - 1));
}

void TRowDetailPanelControlEh::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CONTEXTMENU:
        // Without ParentPopupMenu, the message is not passed on to the base class.
        if (!FParentPopupMenu) return;
        break;
    case CM_CTL3DCHANGED:
        // The single border is drawn by the window's style, which follows the 3-D look.
        if (FBorderStyle == bsSingle) RecreateWnd();
        break;
    case WM_NCPAINT:
        // The bar is drawn over the frame's own painting.
        TScrollingWinControl::WndProc(Message);
        PaintSizingBar(reinterpret_cast<HDC>(Message.WParam));
        return;
    case WM_NCHITTEST:
        // While the mouse is held the last answer stands.
        if (MouseCapture()) break;
        TScrollingWinControl::WndProc(Message);
        // The point is kept in window coordinates. FSizeArea then steers the cursor, press and
        // move handling below.
        FHitTest = ScreenToWindow(PointOfLParam(Message.LParam));
        FSizeArea = SizingBarHitTest(FHitTest.X, FHitTest.Y);
        // Answering HTBORDER makes presses and moves over the bar arrive as non-client messages.
        if (FSizeArea) Message.Result = HTBORDER;
        return;
    case WM_SETCURSOR:
        if (FSizeArea && LoWord(Message.LParam) == HTBORDER) {
            ::SetCursor(crVSplit);
            Message.Result = 1;
            return;
        }
        break;
    case CM_DESIGNHITTEST:
        // The designer leaves a press on the bar to the panel.
        Message.Result = FSizeArea ? 1 : 0;
        return;
    case WM_NCLBUTTONDOWN: {
        const TPoint screen = PointOfLParam(Message.LParam);
        FDownGlobPos = screen;
        TCustomDBGridEh* g = Grid();
        // The starting height comes from the panel settings when there is a grid, and from the
        // window's own height otherwise.
        FRowDetailPanelHeight = g ? g->RowDetailPanel()->Height() : Height();
        // Client moves size the panel from the press: its height follows the mouse's Y.
        const TPoint client = ScreenToClient(screen);
        // Example: panel height 100 and a press at client Y 103 give FYDelta 3; a captured move to
        // client Y 130 then sets height 127 in MouseMove.
        FYDelta = client.Y - FRowDetailPanelHeight;
        // Capture starts only for a press that is below the client area and inside the bar.
        if (FVertSizing && client.Y >= ClientHeight() && FSizeArea) SetMouseCapture(true);
        break;
    }
    case WM_NCMOUSEMOVE:
        // Non-client moves size the panel by the screen distance: start height 100, a press at
        // screen Y 500 and a move to 540 ask for 140, which SetHeight then clamps.
        if (FSizeArea && MouseCapture()) {
            if (TCustomDBGridEh* g = Grid())
                g->RowDetailPanel()->SetHeight(FRowDetailPanelHeight + PointOfLParam(Message.LParam).Y -
                                               FDownGlobPos.Y);
            return;
        }
        break;
    case WM_NCLBUTTONUP:
        if (FSizeArea && MouseCapture()) SetMouseCapture(false);
        break;
    case CM_CHILDKEY: {
        // Ctrl+Up in a hosted control hands the focus back to the grid.
        const Word key = Word(Message.WParam);
        TCustomDBGridEh* g = Grid();
        // Only Ctrl with Up counts. GetKeyState is negative while a key is down, so holding Shift
        // or Alt lets the key through.
        if (key == VK_UP && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 &&
            GetKeyState(VK_MENU) >= 0 && g && !g->ComponentState().Contains(csDesigning) && g->CanFocus()) {
            g->SetFocus();
            Message.Result = 1;
            return;
        }
        break;
    }
    }
    TScrollingWinControl::WndProc(Message);
}

void TRowDetailPanelControlEh::MouseMove(TShiftState Shift, int X, int Y) {
    // While sizing, moves set the panel's height and are not passed to the base class; SetHeight
    // clamps the value.
    if (FSizeArea && MouseCapture()) {
        if (TCustomDBGridEh* g = Grid()) g->RowDetailPanel()->SetHeight(Y - FYDelta);
        return;
    }
    TScrollingWinControl::MouseMove(Shift, X, Y);
}

void TRowDetailPanelControlEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (FSizeArea && MouseCapture()) {
        SetMouseCapture(false);
        // Clearing FSizeArea ends sizing until the next hit test finds the bar again.
        FSizeArea = false;
        return;
    }
    TScrollingWinControl::MouseUp(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------------
// Placing the window and the current row's height

void TCustomDBGridEh::UpdateRowDetailPanel() {
    if (!FRowDetailControl || !FRowDetailPanel || !HandleAllocated()) return;
    TRowDetailPanelEh* p = FRowDetailPanel.get();
    TRowDetailPanelControlEh* w = FRowDetailControl;
    const int top = TopDataOffset();
    const bool designing = ComponentState().Contains(csDesigning);
    // With frozen columns the panel starts at the first data column after the indicator. Otherwise
    // it starts at the leftmost scrolled-in column, never left of the indicator.
    const int col = FFrozenCols > 0 ? FIndicatorOffset : std::max(LeftCol(), int(FIndicatorOffset));
    TRect R;
    bool rowShown = false;
    // An empty cell rectangle means the current row is out of view, and the window is then hidden.
    if (col < ColCount() && Row() >= top && Row() < RowCount()) {
        R = CellRect(col, Row());
        rowShown = !R.IsEmpty();
    }
    // The row's height includes the panel (see UpdateDataRowHeight), so the bottom is cut back to
    // the data part and the window sits just under it.
    if (rowShown && !FWholeGridChanged) R.Bottom = R.Top + GetDataRowHeight(Row() - top);
    if (p->Active() && (p->Visible() || designing) && rowShown) {
        w->SetVertSizing(p->VertSizing());
        w->SetSizingBarHeight(p->SizingBarHeight());
        w->SetSizingBarBeveled(p->SizingBarBeveled());
        w->Constraints()->SetMinHeight(p->MinHeight());
        w->Constraints()->SetMaxHeight(p->MaxHeight());
        const int cw = ClientWidth();
        // The left offset lies past the tree area, the extra first-column width and the button:
        // tree 0, extra 0 and a cell at 12 give 30. Right to left, the cell's distance from the
        // right edge is used instead.
        int a = GetCellTreeElmentsAreaWidth() + FExtraFirstColumnWidth + DetailButtonWidth +
                (UseRightToLeftAlignment() ? cw - R.Right : R.Left);
        int width;
        if (p->Width() > 0) {
            // A set width is capped at the space left: client width 400, offset 30 and width 500
            // give 370.
            width = p->Width() <= cw - a ? p->Width() : cw - a;
        } else {
            TGridDrawInfoEh di;
            CalcDrawInfo(di);
            // A width of 0 or less stretches to the grid's boundary, less the left offset and one
            // grid line.
            width = di.Horz.GridBoundary - a - GridLineWidth();
        }
        width = std::max(0, width);
        const int left = UseRightToLeftAlignment() ? cw - a - width : a;
        const int wtop = R.Bottom;
        int height = p->Height();
        // The window is cut to fit the client area: client height 300, top 250 and height 100 give
        // 50. The panel's own height setting is unchanged.
        if (wtop + height > ClientHeight()) height = std::max(0, ClientHeight() - wtop);
        w->SetBounds(left, wtop, width, height);
        w->SetBevelEdges(p->BevelEdges());
        w->SetBevelInner(p->BevelInner());
        w->SetBevelOuter(p->BevelOuter());
        w->SetBevelKind(p->BevelKind());
        w->SetBevelWidth(p->BevelWidth());
        w->SetBorderStyle(p->BorderStyle());
        w->SetColor(p->Color());
        w->SetVisible(true);
    } else {
        w->SetVisible(false);
        // In the designer, an inactive panel is shrunk to nothing.
        if (designing && !p->Active()) w->SetBounds(0, 0, 0, 0);
    }
    // The row height is brought into step after placing, adding or dropping the panel's height.
    if (!FWholeGridChanged && Row() >= top && Row() < RowCount()) UpdateDataRowHeight(Row() - top);
}

void TCustomDBGridEh::RowDetailFollowRecord() {
    if (!FRowDetailPanel || !FRowDetailPanel->Visible() || !DataLink()->Active()) return;
    TDataSet* ds = DataLink()->DataSet();
    // Moving to another record, or emptying the data set, hides the panel.
    if (ds->IsEmpty() || ds->CompareBookmarks(ds->Bookmark(), FRowDetailBookmark) != 0)
        FRowDetailPanel->SetVisible(false);
}

void TCustomDBGridEh::UpdateDataRowHeight(int DataRow) {
    const int row = DataRow + TopDataOffset();
    if (row < TopDataOffset() || row >= RowCount()) return;
    int h = GetDataRowHeight(DataRow);
    if (FRowDetailPanel && FRowDetailPanel->Active() && FRowDetailPanel->Visible() && row == Row())
        h += FRowDetailPanel->Height();
    if (RowHeights(row) != h) SetRowHeights(row, h);
}

void TCustomDBGridEh::ScrollRowDetailIntoView() {
    if (!HandleAllocated() || Row() < TopDataOffset()) return;
    // Rows below the current one leave the page until it shows the current row with its panel.
    const int client = ClientHeight();
    const int lw = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
    // Sums the fixed rows plus the rows from TopRow to the current one, each with its line width.
    // The result is the current row's bottom edge in client pixels.
    auto bottomOfCurrent = [&] {
        int y = 0;
        for (int r = 0; r < TopDataOffset(); ++r)
            y += RowHeights(r) + lw;
        for (int r = TopRow(); r <= Row(); ++r)
            y += RowHeights(r) + lw;
        return y;
    };
    if (UsesMemTable()) {
        // Scrolls one row at a time until the current row's bottom fits or it becomes the top row.
        // The break stops the loop when SafeMoveTop cannot move.
        while (bottomOfCurrent() > client && TopRow() < Row()) {
            const int before = TopRow();
            SafeMoveTop(TopRow() + 1, false);
            if (TopRow() == before) break;
        }
    } else {
        RecalcDataRowCount();
    }
    UpdateRowDetailPanel();
}

void TCustomDBGridEh::DrawRowDetailStrip(int ACol, int ARow, TRect& ARect) {
    if (!FRowDetailPanel || !FRowDetailPanel->Visible() || ARow != Row() || ARow < TopDataOffset()) return;
    const int h = GetDataRowHeight(ARow - TopDataOffset());
    // Only a row taller than its data part has a strip. Example: a 138-pixel cell with data height
    // 18 gets a 120-pixel strip filled with InternalColor.
    if (h >= ARect.Height()) return;
    TCanvas* c = Canvas();
    c->Brush()->SetColor(InternalColor());
    const TRect strip(ARect.Left, ARect.Top + h, ARect.Right, ARect.Bottom);
    c->FillRect(strip);
    (void)ACol;
    // The caller draws the cell's content in the narrowed rectangle, over the data part only.
    ARect.Bottom = ARect.Top + h;
}

// ---------------------------------------------------------------------------------------------
// The expand button

bool TCustomDBGridEh::RowDetailPanelActive() const {
    return FRowDetailPanel && FRowDetailPanel->Active();
}

bool TCustomDBGridEh::CheckRowHaveDetailPanel() {
    bool have = FRowDetailPanel && FRowDetailPanel->Active();
    // The handler may turn the button off for the record being checked. When the panel is
    // inactive, the value starts false.
    if (OnCheckRowHaveDetailPanel) OnCheckRowHaveDetailPanel(this, have);
    return have;
}

void TCustomDBGridEh::DrawTreeElement(TCanvas* ACanvas, const TRect& ARect, int Kind, bool DotPhase,
                                      double ScaleX, double ScaleY, bool ShiftBox, bool UseSystemColors,
                                      TTreeViewGlyphStyleEh GlyphStyle) {
    // A mirrored canvas already puts the glyph at its place and turns it round.
    if (!UseRightToLeftAlignment() || IsCanvasMirrored(ACanvas)) {
        PaintTreeNodeGlyph(ACanvas, ARect, Kind, DotPhase, ScaleX, ScaleY, ShiftBox, UseSystemColors,
                           GlyphStyle);
        return;
    }
    // The glyph is drawn mirrored: at the mirrored place, itself mirrored.
    const int w = ClientWidth();
    // Example: client width 200 and ARect from 10 to 28 give r from 172 to 190. The flip below
    // maps x to 200 - x, so r lands back on 10 to 28 with the glyph turned round.
    const TRect r(w - ARect.Right, ARect.Top, w - ARect.Left, ARect.Bottom);
    QPainter* p = ACanvas->Painter();
    // Without a painter, the glyph is drawn unmirrored at ARect.
    if (!p) {
        PaintTreeNodeGlyph(ACanvas, ARect, Kind, DotPhase, ScaleX, ScaleY, ShiftBox, UseSystemColors,
                           GlyphStyle);
        return;
    }
    p->save();
    p->translate(w, 0);
    p->scale(-1, 1);
    const auto restore = qScopeGuard([p] { p->restore(); });
    PaintTreeNodeGlyph(ACanvas, r, Kind, DotPhase, ScaleX, ScaleY, ShiftBox, UseSystemColors, GlyphStyle);
}

int TCustomDBGridEh::DrawRowDetailButton(const TRect& ARect, int DataRow, TGridDrawState AState) {
    // Returns the width used, so callers shift the cell's left edge by it; returns 0 when the
    // panel is off.
    if (!FRowDetailPanel || !FRowDetailPanel->Active()) return 0;
    TCanvas* c = Canvas();
    // A highlighted row keeps its colour under the button.
    TColor back = Color();
    TFont font;
    HighlightDataCellColor(0, DataRow, &font, back, AState, String());
    const TRect r(ARect.Left, ARect.Top, ARect.Left + DetailButtonWidth, ARect.Bottom);
    c->Brush()->SetColor(back);
    c->FillRect(r);
    // The expanded glyph shows only on the current row with the panel open; every other row gets
    // the collapsed glyph.
    const bool open = FRowDetailPanel->Visible() && IsDataRowCurrent(DataRow);
    // The dot phase is set only when the default row height and the top row are both odd.
    const bool phase = (FStdDefaultRowHeight % 2 != 0) && (TopRow() % 2 != 0);
    DrawTreeElement(c, r, open ? GlyphExpandedAlone : GlyphCollapsedAlone, phase, 1.0, 1.0, false, false,
                    FTreeViewParams->GetActualGlyphStyle());
    return DetailButtonWidth;
}

void TCustomDBGridEh::RowDetailButtonArea(TRect& ARect, int DataRow, TGridDrawState AState) {
    if (!FRowDetailPanel || !FRowDetailPanel->Active()) return;
    // Rows without a panel still give up the button's width to a plain fill with the canvas's
    // current brush, so ARect.Left moves by the same amount in every row.
    if (CheckRowHaveDetailPanel()) {
        ARect.Left += DrawRowDetailButton(ARect, DataRow, AState);
    } else {
        TCanvas* c = Canvas();
        c->FillRect(TRect(ARect.Left, ARect.Top, ARect.Left + DetailButtonWidth, ARect.Bottom));
        ARect.Left += DetailButtonWidth;
    }
}

bool TCustomDBGridEh::GetRowDetailButtonRect(int ACol, int ARow, const TRect& CellRect, TPoint InCellPos) {
    const int dataRow = ARow - TopDataOffset();
    bool have = false;
    // The handler is asked about the hovered row's record under an InstantReadScope for that data
    // row. Rows outside the data range have no button.
    if (DataLink()->Active() && dataRow >= 0 && dataRow < FullDataRowCount()) {
        InstantReadScope read(this, dataRow);
        have = CheckRowHaveDetailPanel();
    }
    if (!have) return false;
    TRect area = CellRect;
    if (RowPanelMode()) {
        TColumnEh* first = VisibleColumn(0);
        if (!first) return false;
        // In row panel mode, the button sits in the first visible column's rectangle; the point is
        // moved into that rectangle and must fall within its height.
        area = RowPanelColumnRect(ARow, first, false);
        const TPoint p{CellRect.Left + InCellPos.X, CellRect.Top + InCellPos.Y};
        if (p.Y < area.Top || p.Y >= area.Bottom) return false;
        InCellPos = TPoint{p.X - area.Left, p.Y - area.Top};
    } else if (DataColumn(ACol - FIndicatorOffset) != VisibleColumn(0)) {
        return false;
    }
    int x = InCellPos.X;
    // Right to left, x is measured from the area's right edge.
    if (UseRightToLeftAlignment()) x = area.Width() - x;
    const int b = GetCellTreeElmentsAreaWidth() + (RowPanelMode() ? 0 : FExtraFirstColumnWidth);
    // Example: a tree area of 16 and no extra width put the button at x 16 to 33.
    return x >= b && x < b + DetailButtonWidth;
}

bool TCustomDBGridEh::RowDetailButtonHitTest(TMouseButton Button, TShiftState Shift, int X, int Y) {
    (void)Button;
    (void)Shift;
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.X < FIndicatorOffset || cell.Y < TopDataOffset() || cell.X >= ColCount() || cell.Y >= RowCount())
        return false;
    // With grouping shown, nodes other than data set records have no button.
    if (GroupingShowsRows())
        if (TGroupDataTreeNodeEh* node = FlatNode(cell.Y - TopDataOffset()))
            if (node->NodeType() != dntDataSetRecordEh) return false;
    const TRect r = CellRect(cell.X, cell.Y);
    return GetRowDetailButtonRect(cell.X, cell.Y, r, TPoint{X - r.Left, Y - r.Top});
}

void TCustomDBGridEh::FocusRowDetailControl() {
    if (!FRowDetailControl || !FRowDetailControl->Visible()) return;
    const TComponentState cs = ComponentState();
    if (cs.Contains(csLoading) || cs.Contains(csDesigning)) return;
    // The panel's active control is tried first. Otherwise the first control in tab order that can
    // take focus and is a tab stop gets the focus.
    if (TWinControl* a = FRowDetailPanel->ActiveControl(); a && a->CanFocus()) {
        a->SetFocus();
        return;
    }
    std::vector<TWinControl*> list;
    FRowDetailControl->GetTabOrderList(list);
    for (TWinControl* c : list)
        if (c->CanFocus() && c->TabStop()) {
            c->SetFocus();
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// The cell editor's rectangle

TRect TCustomDBGridEh::GetEditRect(int ACol, int ARow) {
    // In row panel mode, the editor's rectangle comes from the row panel alone, with none of the
    // adjustments below.
    if (RowPanelMode()) return RowPanelEditRect();
    TRect r = TCustomDBAxisGridEh::GetEditRect(ACol, ARow);
    const bool firstCol = VisibleColumnCount() > 0 &&
                          DataColumn(ACol - FIndicatorOffset) == VisibleColumn(0) && !RowPanelMode();
    // With grouping shown and data present, the first column's editor skips the extra first-column
    // width and stays above the row line.
    if (firstCol && GroupingShowsRows() && FullDataRowCount() > 0) {
        r.Left += FExtraFirstColumnWidth;
        if (FOptions.Contains(dgRowLines)) r.Bottom -= GridLineWidth();
    }
    // Space for the button is taken only when the cell is wider than the button, and from the
    // right side when right to left.
    if (FRowDetailPanel && FRowDetailPanel->Active() && firstCol && r.Width() > DetailButtonWidth) {
        if (UseRightToLeftAlignment())
            r.Right -= DetailButtonWidth;
        else
            r.Left += DetailButtonWidth;
    }
    // On the current row with the panel shown, the editor stops at the data part: a 138-pixel row
    // with data height 18 gives an 18-pixel editor.
    if (FRowDetailPanel && FRowDetailPanel->Visible() && ARow == Row() && ARow >= TopDataOffset())
        r.Bottom = std::min(r.Bottom, r.Top + GetDataRowHeight(ARow - TopDataOffset()));
    return r;
}
