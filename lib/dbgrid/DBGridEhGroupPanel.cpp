// The grouping panel above the titles: its layout (a staircase of level boxes), its painting,
// pressing, dragging and dropping of level boxes and column titles, and the grid's context
// menus (the aggregate menu of group footer cells, the title and column menus).

#include "lib/dbgrid/DBGridEh.h"

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"

#include <QFontMetrics>

#include <algorithm>

namespace {
QFontMetrics Metrics(TFont* Font) {
    return QFontMetrics(Font->ToQFont());
}

const char* const GroupPanelHint = "Перетащите сюда заголовок, чтобы сгруппировать по столбцу";
const char* const GroupingNotPossible = "Группировка по этому полю невозможна";
const char* const AggregateCaptions[] = {"Sum", "Max", "Min", "Count", "Average"};
const TGroupFooterValueTypeEh AggregateKinds[] = {gfvSumEh, gfvMaxEh, gfvMinEh, gfvCountEh, gfvAvgEh};
} // namespace

// The grid's menu items carry their grid, the indicator title menu entry they stand for, and
// the object they act on (the aggregate menu's footer column item).
class TDBGridEhMenuItem : public TMenuItem {
    KVT_CLASS(TDBGridEhMenuItem, TMenuItem)
public:
    using TMenuItem::TMenuItem;
    TCustomDBGridEh* Grid = nullptr;
    TDBGridEhStyleIndicatorTitleMenuEh TitleMenu = itmVisibleColumnsEh;
    TObject* TagObject = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Layout

int TCustomDBGridEh::FontTextLinesHeight(TFont* Font, int Lines, int Extra) {
    const QFontMetrics fm = Metrics(Font);
    return Extra + Lines * (fm.height() + fm.leading());
}

int TCustomDBGridEh::GroupPanelHeight() {
    int bottom = -1;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i)
        bottom = std::max(bottom, FDataGrouping->ActiveGroupLevels(i)->GroupPanelRect().Bottom);
    if (bottom >= 0) return bottom + 5;
    const QFontMetrics fm = Metrics(Font());
    return fm.horizontalAdvance(QLatin1Char('o')) * 2 / 3 + fm.height() + Interlinear() + 8;
}

void TCustomDBGridEh::LayoutGroupPanelTitles() {
    // The boxes are measured on the window's canvas: without a window they wait for its creation.
    if (!HandleAllocated()) return;
    const QFontMetrics fm = Metrics(Font());
    const int w = fm.horizontalAdvance(QLatin1Char('o'));
    const int s = w * 2 / 3;
    // As high as the title row in pixels, at most one line of the title font; a grid that never
    // laid its titles out takes its standard row height.
    const int titleH = FTitleRowHeight > 0 ? FTitleRowHeight : FStdDefaultRowHeight;
    const int H = std::min(titleH, FontTextLinesHeight(TitleFont(), 1, 7));
    TPoint at{w, s};
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        TGridDataGroupLevelEh* level = FDataGrouping->ActiveGroupLevels(i);
        auto* col = dynamic_cast<TColumnEh*>(level->Column());
        if (!col) continue;
        TRect r{at.X, at.Y, 0, at.Y + H + 2};
        r.Right = r.Left + fm.horizontalAdvance(col->Title()->Caption()) + Interlinear() + 7 + 16 +
                  col->GetFilterButtonAreaWidth();
        level->SetGroupPanelRect(r);
        at = TPoint{r.Right + s, r.Top + (r.Bottom - r.Top) / 2};
    }
}

void TCustomDBGridEh::UpdateGroupingPanelLayout() {
    if (!FDataGrouping || FDestroying) return;
    RequestLayoutUpdate();
    const bool visible = FDataGrouping->GroupPanelVisible();
    if (visible) LayoutGroupPanelTitles();
    LayoutTopPanels();
    UpdateExtraFirstColumnWidth();
    RequestLayoutUpdate();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TCustomDBGridEh::DrawTopOutBoundaryData(const TRect& ARect) {
    TCustomDBAxisGridEh::DrawTopOutBoundaryData(ARect);
    if (!FDataGrouping || !FDataGrouping->GroupPanelVisible()) return;
    TCanvas* c = Canvas();
    TRect band = ARect;
    band.Top += FDataGrouping->Top();
    c->Brush()->SetColor(FDataGrouping->GroupPanel()->Color());
    c->FillRect(band);
    c->Pen()->SetColor(FTitleParams->GetHorzLineColor());
    c->MoveTo(band.Left, band.Bottom - 1);
    c->LineTo(band.Right, band.Bottom - 1);
    c->Font()->Assign(Font());
    const QFontMetrics fm = Metrics(Font());
    const int w = fm.horizontalAdvance(QLatin1Char('o'));
    const int s = w * 2 / 3;
    const int n = FDataGrouping->ActiveGroupLevelsCount();
    if (n == 0) {
        const int h = band.Bottom - band.Top;
        c->Font()->SetColor(InterpolateColor(GridLineParams()->GetDarkColor(), Font()->Color(), 128));
        c->Brush()->SetStyle(bsClear);
        c->TextOut(band.Left + h / 6, band.Top + h / 6, QString::fromUtf8(GroupPanelHint));
        c->Brush()->SetStyle(bsSolid);
        return;
    }
    for (int i = 0; i < n; ++i) {
        TGridDataGroupLevelEh* level = FDataGrouping->ActiveGroupLevels(i);
        if (!level->Column()) continue;
        TRect r = level->GroupPanelRect();
        r.Offset(0, FDataGrouping->Top());
        DrawGroupPanelTitle(r, level);
        if (i < n - 1) {
            c->Pen()->SetColor(GridLineParams()->GetDarkColor());
            c->MoveTo(r.Right - w, r.Bottom);
            c->LineTo(r.Right - w, r.Bottom + s);
            c->LineTo(r.Right + s, r.Bottom + s);
        }
    }
}

void TCustomDBGridEh::DrawGroupPanelTitle(const TRect& ARect, TGridDataGroupLevelEh* Level) {
    auto* col = dynamic_cast<TColumnEh*>(Level->Column());
    if (!col) return;
    TCanvas* c = Canvas();
    c->Brush()->SetColor(GridLineParams()->GetDarkColor());
    c->FrameRect(ARect);
    TRect inner = ARect;
    inner.Inflate(-1, -1);
    const int levelIdx = [&] {
        for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i)
            if (FDataGrouping->ActiveGroupLevels(i) == Level) return i;
        return -1;
    }();
    TDBGirdDrawTitleStateEh state;
    state.Down =
        FDBGridEhState == dgsGroupPanelTitleDown && Level->Serial() == FPressedGroupLevelSerial && FPressed;
    state.Caption = col->Title()->Caption();
    state.BackColor = col->Title()->Color();
    state.SortMarker = Level->SortOrder() == soAscEh ? smUpEh : smDownEh;
    state.DrawFilterButton = FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterEh;
    state.DrawByThemes = FTitleParams->GetActualFillStyle() == cfstThemedEh && ThemesInUse();
    state.DrawByThemesOverLines =
        state.DrawByThemes && PaintStyle().ThemeTitleFillElement() == gtfeSplitButtonEh;
    state.The3DRect = true;
    state.FontCharset = Font()->Charset();
    state.FontColor = Font()->Color();
    state.FontHeight = Font()->Height();
    state.FontName = Font()->Name();
    state.FontStyle = Font()->Style();
    TGridDrawState ds{gdFixed};
    if (levelIdx >= 0 && levelIdx == FDataGrouping->HotTrackGroupLevelIdx()) ds.Include(gdHotTrack);
    DrawColumnTitle(col, inner, state, ds);
}

namespace {
TRect LevelBox(TDBGridEhDataGroupsEh* Groups, TGridDataGroupLevelEh* Level) {
    TRect r = Level->GroupPanelRect();
    r.Offset(0, Groups->Top());
    return r;
}

// A box where the mouse finds it: painting mirrors a right-to-left grid.
TRect ShownBox(TCustomDBGridEh* Grid, const TRect& Box) {
    if (!Grid->UseRightToLeftAlignment()) return Box;
    const int w = Grid->ClientWidth();
    return TRect(w - Box.Right, Box.Top, w - Box.Left, Box.Bottom);
}
} // namespace

int TCustomDBGridEh::PressedGroupLevelIndex() {
    if (!FDataGrouping || FPressedGroupLevelSerial == 0) return -1;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i)
        if (FDataGrouping->ActiveGroupLevels(i)->Serial() == FPressedGroupLevelSerial) return i;
    return -1;
}

int TCustomDBGridEh::GroupPanelLevelAt(int X, int Y) {
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        const TRect r = ShownBox(this, LevelBox(FDataGrouping.get(), FDataGrouping->ActiveGroupLevels(i)));
        if (r.Contains(TPoint{X, Y})) return i;
    }
    return -1;
}

void TCustomDBGridEh::GroupPanelHotTrack(int X, int Y) {
    const bool inPanel = FDataGrouping->GroupPanelVisible() && Y >= FDataGrouping->Top() &&
                         Y < OutBoundaryData()->TopIndent() && X >= 0 && X < ClientWidth();
    const int idx = inPanel ? GroupPanelLevelAt(X, Y) : -1;
    if (idx == FDataGrouping->HotTrackGroupLevelIdx()) return;
    FDataGrouping->SetHotTrackGroupLevelIdx(idx);
    OutBoundaryData()->InvalidateOutBoundary(cbtTopEh);
}

// ---------------------------------------------------------------------------------------------
// Pressing, dragging and dropping

void TCustomDBGridEh::GroupPanelMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft) return;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        TGridDataGroupLevelEh* level = FDataGrouping->ActiveGroupLevels(i);
        auto* col = dynamic_cast<TColumnEh*>(level->Column());
        if (!col) continue;
        const TRect box = ShownBox(this, LevelBox(FDataGrouping.get(), level));
        TRect r = box;
        r.Inflate(-1, -1);
        if (!r.Contains(TPoint{X, Y})) continue;
        TRect button;
        if (FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterEh &&
            !ComponentState().Contains(csDesigning) && InCellButtonHit(TPoint{X, Y}, r, button)) {
            FTrackingStateRect = button;
            // A press while any filter list is open only closes that list.
            if (FInTitleFilterListboxVisible) {
                CloseInTitleFilterListbox(false);
            } else {
                FInTitleFilterListboxGroupLevel = level;
                ShowInTitleFilterListbox(col, box);
            }
            OutBoundaryData()->InvalidateOutBoundary(cbtTopEh);
            return;
        }
        bool enabled = col->Title()->TitleButton();
        // The level is kept by its serial: the button's handler, and later a program before the
        // release, may change the levels under the mouse.
        FPressedGroupLevelSerial = level->Serial();
        CheckButton(col->Index(), enabled);
        const int at = PressedGroupLevelIndex();
        if (at < 0) return;
        col = dynamic_cast<TColumnEh*>(FDataGrouping->ActiveGroupLevels(at)->Column());
        if (!col) return;
        if (!enabled || ComponentState().Contains(csDesigning)) {
            FGroupDataMovingIndex = at;
            BeginGroupPanelTitleMoving(TShiftState(), X, Y);
            return;
        }
        SetMouseCapture(true);
        FTracking = true;
        FPressedCol = -1;
        FPressedDataCol = col->Index();
        FPressedDataGroupLevelIdx = at;
        FGroupPanelDownPos = TPoint{X, Y};
        FDBGridEhState = dgsGroupPanelTitleDown;
        // The box shows down while the mouse stays on it.
        TrackTitleButton(X, Y);
        return;
    }
}

void TCustomDBGridEh::GroupPanelInsertPosition(int X, int, int& Index, int& MarkerHeight, TPoint& MarkerPos) {
    if (UseRightToLeftAlignment()) X = ClientWidth() - X;
    const QFontMetrics fm = Metrics(Font());
    const int w = fm.horizontalAdvance(QLatin1Char('o'));
    MarkerHeight = fm.height() + Interlinear() + 3;
    MarkerPos = TPoint{w - w / 2, w * 2 / 3 + FDataGrouping->Top()};
    Index = 0;
    const int n = FDataGrouping->ActiveGroupLevelsCount();
    for (int i = 0; i < n; ++i) {
        const TRect r = LevelBox(FDataGrouping.get(), FDataGrouping->ActiveGroupLevels(i));
        if (X < (r.Left + r.Right) / 2) break;
        Index = i + 1;
        if (i + 1 < n) {
            const TRect next = LevelBox(FDataGrouping.get(), FDataGrouping->ActiveGroupLevels(i + 1));
            MarkerPos = TPoint{next.Left - w / 2, next.Top};
        } else {
            MarkerPos = TPoint{r.Right + w / 2, r.Top};
        }
    }
    if (UseRightToLeftAlignment()) MarkerPos.X = ClientWidth() - MarkerPos.X;
}

void TCustomDBGridEh::BeginGroupPanelTitleMoving(TShiftState, int X, int Y) {
    // Whatever the mouse did before (a held box, a title button) ends here.
    CancelMode();
    int index = 0, markerHeight = 0;
    TPoint pos;
    GroupPanelInsertPosition(X, Y, index, markerHeight, pos);
    if (!MouseCapture()) SetMouseCapture(true);
    // The shared move line marks where the box would go.
    GetGridMoveLine()->StartShow(this, pos, markerHeight, true);
    FDBGridEhState = dgsGroupPanelTitleMoving;
    Invalidate();
}

namespace {
// A change of the grouping rebuilds the rows under an open row detail panel: it closes first.
void HideRowDetailPanel(TCustomDBGridEh* Grid) {
    if (TRowDetailPanelEh* panel = Grid->RowDetailPanel())
        if (panel->Visible()) panel->SetVisible(false);
}
} // namespace

void TCustomDBGridEh::TrackGroupPanelTitleMoving(TShiftState Shift, int X, int Y) {
    if (Y <= OutBoundaryData()->TopIndent()) {
        int index = 0, markerHeight = 0;
        TPoint pos;
        GroupPanelInsertPosition(X, Y, index, markerHeight, pos);
        GetGridMoveLine()->MoveToFor(this, pos);
        OutBoundaryData()->InvalidateOutBoundary(cbtTopEh);
        return;
    }
    // Out of the panel the drag goes on as a column move: of the level's column when a box was
    // dragged (a drop shows it again in place of the level), else of the moved title's column.
    TColumnEh* col = nullptr;
    if (FGroupDataMovingIndex >= 0) {
        const int at = PressedGroupLevelIndex();
        if (at < 0) return;
        FGroupDataMovingIndex = at;
        col = dynamic_cast<TColumnEh*>(FDataGrouping->ActiveGroupLevels(at)->Column());
    } else {
        col = RowPanelMode() ? DataColumn(FPressedDataCol) : DataColumn(FMoveIndex - FIndicatorOffset);
    }
    if (!col) return;
    EndGroupPanelTitleMoving(Shift, X, false, Y);
    if (RowPanelMode()) {
        // The row panel moves columns by its own placement, from the point reached.
        FPressedDataCol = col->Index();
        FDownMousePos = FMoveMousePos = TPoint{X, Y};
        SetMouseCapture(true);
        BeginRowPanelColMoving(Shift, X, FPressedDataCol, Y);
        return;
    }
    if (FGroupDataMovingIndex < 0 && !FOptionsEh.Contains(dghColumnMove)) return;
    SetMouseCapture(true);
    TGridDrawInfoEh drawInfo;
    CalcDrawInfo(drawInfo);
    // Every column has its grid column, a hidden one at no width.
    StartColumnMoving(col->Index() + FIndicatorOffset, X, drawInfo, Y);
}

void TCustomDBGridEh::EndGroupPanelTitleMoving(TShiftState, int X, bool Apply, int Y) {
    int P = 0, markerHeight = 0;
    TPoint pos;
    GroupPanelInsertPosition(X, Y, P, markerHeight, pos);
    GetGridMoveLine()->SetVisible(false);
    FDBGridEhState = dgsNormal;
    if (MouseCapture()) SetMouseCapture(false);
    Invalidate();
    if (!Apply) return;
    TGridDataGroupLevelsEh* levels = FDataGrouping->GroupLevels();
    if (FGroupDataMovingIndex < 0) {
        TColumnEh* col =
            RowPanelMode() ? DataColumn(FPressedDataCol) : DataColumn(FMoveIndex - IndicatorOffset());
        if (!col) return;
        int L = -1;
        for (int i = 0; i < levels->Count(); ++i)
            if (levels->GetDataGroup(i)->Column() == col) {
                L = i;
                break;
            }
        HideRowDetailPanel(this);
        if (L < 0) {
            // The grid's center decides which values can be ordered into groups; a column
            // without a field has none to group by.
            TDBGridEhCenter* center = Center();
            TField* f = col->Field();
            const bool comparable =
                f && (center ? center->ColumnValueTypeIsComparable(this, col)
                             : f->DataType() != ftBlob && f->DataType() != ftMemo &&
                                   f->DataType() != ftGraphic && f->DataType() != ftWideMemo);
            if (!comparable) throw Exception(QString::fromUtf8(GroupingNotPossible));
            TGridDataGroupLevelEh* level = levels->Add();
            level->SetIndex(std::min(P, levels->Count() - 1));
            level->SetColumn(col);
            if (VisibleColumnCount() > 1) col->SetVisible(false);
        } else {
            if (L < P) --P;
            levels->GetDataGroup(L)->SetIndex(std::clamp(P, 0, levels->Count() - 1));
        }
        return;
    }
    // The level dragged, wherever the program put it meanwhile; none once it left the grouping.
    const int M = PressedGroupLevelIndex();
    if (M < 0) return;
    if (M < P) --P;
    if (P != M && M < FDataGrouping->ActiveGroupLevelsCount()) {
        HideRowDetailPanel(this);
        FDataGrouping->ActiveGroupLevels(M)->SetIndex(std::clamp(P, 0, levels->Count() - 1));
    }
}

void TCustomDBGridEh::GroupPanelTitleMouseUp() {
    const bool wasPressed = FPressed;
    const int idx = FPressedDataGroupLevelIdx < 0 ? -1 : PressedGroupLevelIndex();
    FDBGridEhState = dgsNormal;
    CancelTracking();
    FPressedDataGroupLevelIdx = -1;
    Invalidate();
    if (!wasPressed || idx < 0 || idx >= FDataGrouping->ActiveGroupLevelsCount()) return;
    TGridDataGroupLevelEh* level = FDataGrouping->ActiveGroupLevels(idx);
    auto* col = dynamic_cast<TColumnEh*>(level->Column());
    if (col) {
        // The handler may take the level out of the grouping (or free it): the order then
        // changes nowhere.
        const uint64_t serial = level->Serial();
        TitleBtnClick(col->Index(), col);
        level = nullptr;
        for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount() && !level; ++i)
            if (FDataGrouping->ActiveGroupLevels(i)->Serial() == serial)
                level = FDataGrouping->ActiveGroupLevels(i);
        if (!level) return;
    }
    level->SetSortOrder(level->SortOrder() == soAscEh ? soDescEh : soAscEh);
    if (FDataGrouping->GroupDataTree()->IndexOfVisibleNode(FCurGroupDataNode) >= 0)
        SelectNearestVisibleNode(FCurGroupDataNode, true);
}

bool TCustomDBGridEh::GroupingMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FGroupDataMovingIndex = -1;
    if (!FDataGrouping) return false;
    if (FDataGrouping->GroupPanelVisible() && Y < OutBoundaryData()->TopIndent() &&
        Y >= FDataGrouping->Top()) {
        GroupPanelMouseDown(Button, Shift, X, Y);
        return true;
    }
    // A press on a group row belongs to the row, not to the cell under it.
    const auto groupRowAt = [&]() -> TGroupDataTreeNodeEh* {
        if (!GroupingShowsRows() || !DataLink()->Active()) return nullptr;
        const TGridCoord cell = MouseCoord(X, Y);
        if (cell.X < 0 || cell.Y < 0) return nullptr;
        int areaCol = 0, areaRow = 0;
        if (GetCellType(cell.X, cell.Y, areaCol, areaRow) != catDataEh) return nullptr;
        TGroupDataTreeNodeEh* node = FlatNode(areaRow);
        return node && node->NodeType() == dntDataGroupEh ? node : nullptr;
    };
    TGroupDataTreeNodeEh* node = groupRowAt();
    if (!node) return false;
    if (FilterEditMode()) {
        // The typed filter is applied first; that makes the group rows anew, so the row under
        // the mouse is read again (it may be a record's row now, which the press then takes).
        StopFilterEdit();
        node = groupRowAt();
        if (!node) return false;
    }
    GroupRowMouseDown(Button, Shift, node, X, Y);
    return true;
}

bool TCustomDBGridEh::GroupingMouseMove(TShiftState Shift, int X, int Y) {
    if (!FDataGrouping) return false;
    GroupPanelHotTrack(FDBGridEhState == dgsNormal ? X : -1, Y);
    if (FDBGridEhState == dgsGroupPanelTitleDown) {
        TrackTitleButton(X, Y);
        if (std::abs(X - FGroupPanelDownPos.X) > 3 || std::abs(Y - FGroupPanelDownPos.Y) > 3) {
            FGroupDataMovingIndex = PressedGroupLevelIndex();
            FPressed = false;
            if (FGroupDataMovingIndex < 0) {
                // The level pressed left the grouping: nothing is left to drag.
                FDBGridEhState = dgsNormal;
                FPressedDataGroupLevelIdx = -1;
                CancelTracking();
                Invalidate();
                return true;
            }
            BeginGroupPanelTitleMoving(Shift, X, Y);
            // A quick move may leave the panel with its first step: then it is a column move.
            TrackGroupPanelTitleMoving(Shift, X, Y);
        }
        return true;
    }
    if (FDBGridEhState == dgsGroupPanelTitleMoving) {
        TrackGroupPanelTitleMoving(Shift, X, Y);
        return true;
    }
    return false;
}

bool TCustomDBGridEh::GroupingMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!FDataGrouping) return false;
    if (GroupingShowsRows() && DataLink()->Active() && FDBGridEhState == dgsNormal &&
        GridState() == gsNormal) {
        // The release of a press on a group row clicks no cell.
        const TGridCoord cell = MouseCoord(X, Y);
        int areaCol = 0, areaRow = 0;
        if (cell.X >= 0 && cell.Y >= 0 && GetCellType(cell.X, cell.Y, areaCol, areaRow) == catDataEh) {
            TGroupDataTreeNodeEh* node = FlatNode(areaRow);
            if (node && node->NodeType() == dntDataGroupEh) {
                if (FDataTracking) CancelTracking();
                return true;
            }
        }
    }
    if (FDBGridEhState == dgsGroupPanelTitleDown) {
        // The box under the release may be another level's since the last move (the program
        // changed the levels): only a release on the pressed level's box clicks it.
        TrackTitleButton(X, Y);
        GroupPanelTitleMouseUp();
        return true;
    }
    if (FDBGridEhState == dgsGroupPanelTitleMoving) {
        EndGroupPanelTitleMoving(Shift, X, true, Y);
        FGroupDataMovingIndex = -1;
        FPressedDataCol = -1;
        return true;
    }
    if (RowPanelMode() && FRowPanelMoving && FGroupDataMovingIndex >= 0) {
        // A level's box carried out of the panel and dropped in the row panel: its column takes
        // the place reached, shows again, and the level goes.
        EndColMoving(Shift, X, true, Y);
        TCustomControl::MouseUp(Button, Shift, X, Y);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Context menus

TPopupMenu* TCustomDBGridEh::BuildGroupFooterPopupMenu(TGridDataGroupFooterColumnItemEh* Item) {
    if (!FGroupFooterPopupMenu) FGroupFooterPopupMenu = new TPopupMenu(this);
    FGroupFooterPopupMenu->Items()->Clear();
    auto* col = dynamic_cast<TColumnEh*>(Item->Column());
    auto add = [&](const String& caption, TGroupFooterValueTypeEh kind) {
        auto* mi = new TDBGridEhMenuItem(FGroupFooterPopupMenu);
        mi->SetCaption(caption);
        mi->Grid = this;
        mi->TagObject = Item;
        mi->SetTag(int(kind));
        mi->OnClick = TNotifyEvent(this, &TCustomDBGridEh::GroupFooterMenuItemClick);
        FGroupFooterPopupMenu->Items()->Add(mi);
    };
    for (size_t i = 0; i < std::size(AggregateKinds); ++i)
        if (col && col->CanApplyAggregateFunction(AggregateKinds[i]))
            add(QString::fromLatin1(AggregateCaptions[i]), AggregateKinds[i]);
    add(QStringLiteral("(Empty)"), gfvNonEh);
    return FGroupFooterPopupMenu;
}

void TCustomDBGridEh::GroupFooterMenuItemClick(TObject* Sender) {
    auto* mi = dynamic_cast<TDBGridEhMenuItem*>(Sender);
    if (!mi) return;
    if (auto* item = dynamic_cast<TGridDataGroupFooterColumnItemEh*>(mi->TagObject))
        item->SetValueType(TGroupFooterValueTypeEh(mi->Tag()));
}

void TCustomDBGridEh::DoContextPopup(TPoint MousePos, bool& Handled) {
    TPoint P = MousePos;
    TGridCoord cell;
    if (P.X == -1 && P.Y == -1) {
        const TRect r = CellRect(Col(), Row());
        P = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        cell = TGridCoord{Col(), Row()};
    } else {
        cell = MouseCoord(P.X, P.Y);
    }
    if (cell.X >= 0 && cell.Y >= 0) {
        int areaCol = 0, areaRow = 0;
        const TCellAreaTypeEh type = GetCellType(cell.X, cell.Y, areaCol, areaRow);
        if (type == catDataEh && GroupingShowsRows()) {
            TGroupDataTreeNodeEh* node = FlatNode(areaRow);
            TColumnEh* col = DataColumn(areaCol);
            if (node && col && node->NodeType() == dntDataGroupFooterEh && node->DataGroupFooter()) {
                TGridDataGroupFooterColumnItemsEh* items = node->DataGroupFooter()->ColumnItems();
                const int idx = items->ItemIndexByColumn(col);
                if (idx >= 0 && items->Item(idx)->RunTimeCustomizable()) {
                    const TPoint sp = ClientToScreen(P);
                    BuildGroupFooterPopupMenu(items->Item(idx))->Popup(sp.X, sp.Y);
                    // One menu per request: the column's own menu does not follow.
                    Handled = true;
                    return;
                }
            }
        }
        if (cell.X >= IndicatorOffset()) {
            TColumnEh* col = DataColumn(cell.X - IndicatorOffset());
            TPopupMenu* menu = nullptr;
            if (col) {
                if (cell.Y == 0 && FOptions.Contains(dgTitles))
                    menu = col->Title()->PopupMenu() ? col->Title()->PopupMenu() : FTitleParams->PopupMenu();
                if (!menu) menu = col->PopupMenu();
            }
            if (menu && menu->AutoPopup()) {
                SendCancelMode(nullptr);
                menu->SetPopupComponent(this);
                const TPoint sp = ClientToScreen(P);
                menu->Popup(sp.X, sp.Y);
                Handled = true;
            }
        }
    }
    TCustomDBAxisGridEh::DoContextPopup(P, Handled);
}
