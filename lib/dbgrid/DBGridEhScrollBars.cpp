// The scroll-bar settings objects of the data grid and the routing of the base grid's scroll
// writes to the bar each axis uses.

#include "lib/dbgrid/DBGridEhScrollBars.h"

#include "lib/grids/DBAxisGridsEh.h"

#include "platform/classes/TypInfo.h"
#include "platform/ui/WinApi.h"

#include <algorithm>

KVT_ENUM_TYPE(TScrollBarVisibleModeEh, sbAlwaysShowEh, sbNeverShowEh, sbAutoShowEh)
KVT_ENUM_TYPE(TNavigateBtnEh, nbFirstEh, nbPriorEh, nbNextEh, nbLastEh, nbInsertEh, nbDeleteEh, nbEditEh,
              nbPostEh, nbCancelEh, nbRefreshEh)
KVT_ENUM_TYPE(TGridSBItemEh, gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh)

namespace {

// Used only while the vertical bar is in sbAlwaysShowEh mode. SIF_DISABLENOSCROLL makes the
// window's bar turn disabled, not hidden, when its range no longer exceeds its page.
constexpr UINT SifAllNoScroll = SIF_ALL | SIF_DISABLENOSCROLL;

// True only when the range is wider than the page. Min 0, Max 10: Page 9 gives true, Page 10 gives
// false. A reversed or empty range is never scrollable.
bool Scrollable(int Min, int Max, int Page) {
    return Min < Max && Max - Min > Page;
}

// A bar control refuses a page larger than its range; such a page is left out, as the platform's
// own bar ignores it, so that a range narrower than one page never raises.
void SetBarPageSize(TScrollBar* Bar, int Page) {
    // The span counts both ends, so Min 0 and Max 9 take pages 0..10. A page of 11 is skipped and
    // the bar keeps its old page. A negative page is skipped as well.
    if (Page >= 0 && Page <= Bar->Max() - Bar->Min() + 1) Bar->SetPageSize(Page);
}

// The bar control raises for a position outside the range; the position is kept inside instead.
void SetBarParams(TScrollBar* Bar, int Pos, int Min, int Max) {
    // The upper bound is raised to Min so std::clamp always gets lo <= hi. Pos 50, Min 0, Max -1
    // becomes the range 0..0 with position 0.
    Bar->SetParams(std::clamp(Pos, Min, std::max(Min, Max)), Min, std::max(Min, Max));
}

// Starts from the current values and overwrites only the groups named in Mask. A write of SIF_POS
// alone keeps the range and the page. fMask stays as in Current. A negative page is stored as 0.
SCROLLINFO WithMask(const SCROLLINFO& Current, UINT Mask, int Pos, int Page, int Max, int Min) {
    SCROLLINFO n = Current;
    if (Mask & SIF_RANGE) {
        n.nMin = Min;
        n.nMax = Max;
    }
    if (Mask & SIF_PAGE) n.nPage = UINT(std::max(0, Page));
    if (Mask & SIF_POS) n.nPos = Pos;
    return n;
}

// What the bar control answers to SBM_GETSCROLLINFO, also before its window exists. Its window
// knows where a held thumb is: the track position, in full, whatever a scroll message carries.
bool ControlBarInfo(TScrollBar* Bar, SCROLLINFO& Info) {
    // Without a window the values come from the control's properties. No thumb can be held then,
    // so the track position is the plain position. The result is true whenever the caller asked
    // for any of the SIF_ALL groups.
    if (Bar->HandleAllocated()) return ::GetScrollInfo(Bar->Handle(), SB_CTL, &Info) != 0;
    if (Info.fMask & SIF_RANGE) {
        Info.nMin = Bar->Min();
        Info.nMax = Bar->Max();
    }
    if (Info.fMask & SIF_PAGE) Info.nPage = UINT(Bar->PageSize());
    if (Info.fMask & SIF_POS) Info.nPos = Bar->Position();
    if (Info.fMask & SIF_TRACKPOS) Info.nTrackPos = Bar->Position();
    return (Info.fMask & SIF_ALL) != 0;
}

// Compares only the four values that get written. fMask and nTrackPos are ignored, so a moving
// track position alone never counts as a change.
bool SameInfo(const SCROLLINFO& A, const SCROLLINFO& B) {
    return A.nMin == B.nMin && A.nMax == B.nMax && A.nPage == B.nPage && A.nPos == B.nPos;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDBGridEhScrollBarPanel

TDBGridEhScrollBarPanel::TDBGridEhScrollBarPanel(TDBGridEhScrollBar* ScrollBar) : FScrollBar(ScrollBar) {}

// The navigator settings are forwarded to the navigator panel of the horizontal panel control.
// While no such control exists they are dropped, and only Visible is copied.
void TDBGridEhScrollBarPanel::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TDBGridEhScrollBarPanel*>(Source)) {
        SetNavigatorButtons(src->NavigatorButtons());
        SetVisibleItems(src->VisibleItems());
        SetVisible(src->Visible());
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridEhScrollBarPanel::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    // A change of panel visibility moves the vertical values between the window's bar and the
    // panel bar, so Changed refreshes the vertical bar and asks for a new layout.
    FScrollBar->Changed();
}

TDBGridEhNavigatorPanel* TDBGridEhScrollBarPanel::NavigatorPanel() const {
    // Reached through the host of the owning scroll-bar object. Null while the host has no
    // horizontal panel control.
    TDBGridEhScrollBarPanelControl* pc = FScrollBar->Host()->HorzScrollBarPanelControl();
    return pc ? pc->ExtraPanel() : nullptr;
}

TNavButtonSetEh TDBGridEhScrollBarPanel::NavigatorButtons() const {
    TDBGridEhNavigatorPanel* np = NavigatorPanel();
    // With no navigator panel the answer is the published default, so an unset value is not
    // stored.
    return np ? np->VisibleButtons() : AllNavButtonsEh;
}

void TDBGridEhScrollBarPanel::SetNavigatorButtons(TNavButtonSetEh Value) {
    if (TDBGridEhNavigatorPanel* np = NavigatorPanel()) np->SetVisibleButtons(Value);
}

TGridSBItemsEh TDBGridEhScrollBarPanel::VisibleItems() const {
    TDBGridEhNavigatorPanel* np = NavigatorPanel();
    // Same fallback as NavigatorButtons: AllGridSBItemsEh, the published default.
    return np ? np->VisibleItems() : AllGridSBItemsEh;
}

void TDBGridEhScrollBarPanel::SetVisibleItems(TGridSBItemsEh Value) {
    if (TDBGridEhNavigatorPanel* np = NavigatorPanel()) np->SetVisibleItems(Value);
}

TCustomDBAxisGridEh* TDBGridEhScrollBarPanel::Grid() const {
    return FScrollBar->Grid();
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhScrollBar

TDBGridEhScrollBar::TDBGridEhScrollBar(IDBGridEhScrollBarHost* AGrid, TScrollBarKind AKind)
    : FDBGridEh(AGrid), FKind(AKind) {}

// A bar hooked in design mode never got the grid's window procedure, so none is put back then.
TDBGridEhScrollBar::~TDBGridEhScrollBar() {
    // The grid may be half torn down: only the external bar gets its window procedure back.
    if (FExtScrollBar && !FExtScrollBar->ComponentState().Contains(csDestroying) && !GridDesigning())
        FExtScrollBar->WindowProc = TWndMethod(FExtScrollBar, &TControl::WndProc);
    FExtScrollBar = nullptr;
}

TCustomDBAxisGridEh* TDBGridEhScrollBar::Grid() const {
    return FDBGridEh->ScrollBarGrid();
}

bool TDBGridEhScrollBar::GridDesigning() const {
    // In design mode no window procedure is swapped on an external bar.
    return Grid()->ComponentState().Contains(csDesigning);
}

void TDBGridEhScrollBar::Assign(TPersistent* Source) {
    // Outside design mode, copying a source whose external bar is still hooked by that source
    // raises in SetExtScrollBar. That bar's window procedure is no longer the control's own.
    if (auto* src = dynamic_cast<TDBGridEhScrollBar*>(Source)) {
        SetVisible(src->Visible());
        SetTracking(src->Tracking());
        SetExtScrollBar(src->ExtScrollBar());
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridEhScrollBar::SetVisible(bool Value) {
    // Only two modes come out of this. SetVisible(true) on a bar in sbAlwaysShowEh mode turns it
    // into sbAutoShowEh.
    SetVisibleMode(Value ? sbAutoShowEh : sbNeverShowEh);
    UpdateExtScrollBar();
}

void TDBGridEhScrollBar::SetVisibleMode(TScrollBarVisibleModeEh Value) {
    if (FVisibleMode == Value) return;
    FVisibleMode = Value;
    // Only the vertical object writes its own values. The horizontal one relies on the new layout.
    if (FKind == sbVertical) FDBGridEh->UpdateVertScrollBar();
    Grid()->RequestLayoutUpdate();
}

void TDBGridEhScrollBar::SetSmoothStep(bool Value) {
    if (FSmoothStep == Value) return;
    FSmoothStep = Value;
    // Virtual, so each axis tells the host which axis now scrolls by pixels or by lines.
    SmoothStepChanged();
}

void TDBGridEhScrollBar::Changed() {
    // Called for either axis, as panel visibility decides where the vertical values go.
    FDBGridEh->UpdateVertScrollBar();
    Grid()->RequestLayoutUpdate();
}

void TDBGridEhScrollBar::SetExtScrollBar(TScrollBar* Value) {
    if (FExtScrollBar == Value) return;
    const bool designing = GridDesigning();
    // A bar whose window procedure is not its own is taken to be hooked by another grid's object.
    // Hooking it too would lose that object's procedure.
    if (Value && !designing && !(Value->WindowProc == TWndMethod(Value, &TControl::WndProc)))
        throw Exception(QStringLiteral("Possible ") + Value->Name() +
                        QStringLiteral(" already attached to the other control."));
    // A bar that is being freed needs no window procedure back.
    if (FExtScrollBar && !designing && !FExtScrollBar->ComponentState().Contains(csDestroying))
        FExtScrollBar->WindowProc = TWndMethod(FExtScrollBar, &TControl::WndProc);
    // The old bar is released before the new one is taken, so assigning a new bar never leaves two
    // bars hooked.
    FExtScrollBar = Value;
    if (Value) {
        // The grid is told when the bar is freed, so it can drop the pointer before it dangles.
        Value->FreeNotification(Grid());
        if (!designing) Value->WindowProc = TWndMethod(this, &TDBGridEhScrollBar::ExtScrollBarWndProc);
    }
    UpdateExtScrollBar();
    TCustomDBAxisGridEh* g = Grid();
    // A grid being torn down gets no scroll write or layout request.
    if (g->ComponentState().Contains(csDestroying)) return;
    if (g->HandleAllocated() && FKind == sbVertical) FDBGridEh->UpdateVertScrollBar();
    if (g->HandleAllocated()) g->RequestLayoutUpdate();
}

void TDBGridEhScrollBar::ExtScrollBarWndProc(TMessage& Message) {
    // Captured before the grid handles the message, because the grid may clear or replace
    // FExtScrollBar meanwhile.
    TScrollBar* bar = FExtScrollBar;
    if (Message.Msg == WM_MOUSEWHEEL || Message.Msg == WM_MOUSEHWHEEL) {
        // The wheel over the grid's bar is the grid's wheel, as over its own and its panels' bars;
        // the bar control alone would pass it to its parent, which scrolls nothing.
        Message.Result = Grid()->Perform(Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    // The bar's reflected scroll notification becomes the grid's own WM_HSCROLL or WM_VSCROLL,
    // with the same code and position. The grid scrolls exactly as if its window bar had been
    // used.
    if (Message.Msg == CN_HSCROLL || Message.Msg == CN_VSCROLL)
        Grid()->Perform(FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL, Message.WParam, Message.LParam);
    // The grid may have let the bar go while it scrolled.
    if (bar) bar->WndProc(Message);
    // The bar steps its own position after the grid has set it: put it back where the grid is,
    // or it shows one step past.
    if ((Message.Msg == CN_HSCROLL || Message.Msg == CN_VSCROLL) && bar && bar == FExtScrollBar &&
        Grid()->HandleAllocated()) {
        // Only when the bar is still the one attached, so a bar let go during scrolling is left
        // alone.
        if (FKind == sbVertical)
            FDBGridEh->UpdateVertScrollBar();
        else
            FDBGridEh->UpdateHorzExtScrollBar();
    }
}

void TDBGridEhScrollBar::UpdateExtScrollBar() {
    // The external bar follows Visible, not the mode: sbAlwaysShowEh and sbAutoShowEh both show
    // it.
    if (FExtScrollBar) FExtScrollBar->SetVisible(Visible());
}

bool TDBGridEhScrollBar::IsScrollBarVisible() {
    // Panel bars are not consulted here. Without an external bar the answer is the WS_VSCROLL or
    // WS_HSCROLL style bit of the grid window.
    if (FExtScrollBar) return FExtScrollBar->Visible();
    TCustomDBAxisGridEh* g = Grid();
    if (!Visible() || !g->HandleAllocated()) return false;
    const LONG_PTR style = GetWindowLong(g->Handle(), GWL_STYLE);
    return (style & (FKind == sbVertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

bool TDBGridEhScrollBar::IsScrollBarShowing() {
    switch (FVisibleMode) {
    case sbAlwaysShowEh:
        return true;
    case sbNeverShowEh:
        return false;
    case sbAutoShowEh:
        break;
    }
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(si);
    // Auto mode compares with >=, a step looser than Scrollable. Min 0, Max 10, page 10 shows the
    // bar, while Max 9 hides it.
    return si.nMin < si.nMax && si.nMax - si.nMin >= int(si.nPage);
}

bool TDBGridEhScrollBar::CanIntScrollBarBeShown() {
    // The window's own bar is never wanted while an external bar takes the values.
    return !FExtScrollBar && IsScrollBarShowing();
}

bool TDBGridEhScrollBar::GetScrollInfo(SCROLLINFO& ScrollInfo) {
    // The order matches the write routing: external bar, then panel bar, then the window's bar.
    if (FExtScrollBar) return ControlBarInfo(FExtScrollBar, ScrollInfo);
    if (FDBGridEh->ScrollBarPanel()) {
        TDBGridEhScrollBarPanelControl* pc = FKind == sbHorizontal ? FDBGridEh->HorzScrollBarPanelControl()
                                                                   : FDBGridEh->VertScrollBarPanelControl();
        return ControlBarInfo(pc->ScrollBar(), ScrollInfo);
    }
    TCustomDBAxisGridEh* g = Grid();
    // Without a window there is nothing to read, and the caller's SCROLLINFO stays as it was.
    if (!g->HandleAllocated()) return false;
    return ::GetScrollInfo(g->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &ScrollInfo) != 0;
}

// ---------------------------------------------------------------------------------------------
// THorzDBGridEhScrollBar

THorzDBGridEhScrollBar::THorzDBGridEhScrollBar(IDBGridEhScrollBarHost* AGrid)
    : TDBGridEhScrollBar(AGrid, sbHorizontal) {
    // In the derived constructor body this reaches THorzDBGridEhScrollBar::SmoothStepChanged. The
    // host must already accept ScrollBarSmoothStepChanged while the object is being built.
    SetSmoothStep(true);
    // Owned by this object. SetExtraPanel copies into it and never replaces it.
    FExtraPanel = std::make_unique<TDBGridEhScrollBarPanel>(this);
}

THorzDBGridEhScrollBar::~THorzDBGridEhScrollBar() {
    FExtraPanel.reset();
}

void THorzDBGridEhScrollBar::SmoothStepChanged() {
    FDBGridEh->ScrollBarSmoothStepChanged(sbHorizontal);
}

bool THorzDBGridEhScrollBar::ScrollBarPanel() {
    // This flag is what the host's ScrollBarPanel is meant to report.
    return FExtraPanel && FExtraPanel->Visible();
}

// ---------------------------------------------------------------------------------------------
// TVertDBGridEhScrollBar

TVertDBGridEhScrollBar::TVertDBGridEhScrollBar(IDBGridEhScrollBarHost* AGrid)
    : TDBGridEhScrollBar(AGrid, sbVertical) {
    // The window's bar is assumed in use until an external or panel bar takes the values.
    FSysScrollBar = true;
}

void TVertDBGridEhScrollBar::SmoothStepChanged() {
    FDBGridEh->ScrollBarSmoothStepChanged(sbVertical);
    // The vertical axis also asks for a layout, as its data size in lines or pixels changes the
    // scroll range.
    if (Grid()->HandleAllocated()) Grid()->RequestLayoutUpdate();
}

void TVertDBGridEhScrollBar::SetParams(int APosition, int AMin, int AMax, int APageSize) {
    TCustomDBAxisGridEh* g = Grid();
    // In sbAlwaysShowEh mode the read and the write both carry SIF_DISABLENOSCROLL.
    const UINT mask = FVisibleMode == sbAlwaysShowEh ? SifAllNoScroll : SIF_ALL;
    SCROLLINFO info;
    info.fMask = mask;
    GetScrollInfo(info);
    SCROLLINFO n = info;
    n.fMask = mask;
    n.nMin = AMin;
    n.nPage = UINT(std::max(0, APageSize));
    n.nPos = APosition;
    // A hidden axis gets the empty range AMin..AMin. Nothing is scrollable then, so the window's
    // bar hides or, in sbAlwaysShowEh mode, disables. AMin 0, AMax 50 gives the range 0..0.
    n.nMax = Visible() && !FExtScrollBar ? AMax : AMin;

    if (FExtScrollBar) {
        // The page is cleared first so the new range is never refused for being narrower than the
        // old page. The page then goes on last, if it fits.
        FExtScrollBar->SetPageSize(0);
        SetBarParams(FExtScrollBar, APosition, std::min(AMin, AMax), AMax);
        SetBarPageSize(FExtScrollBar, APageSize);
        // The bar is disabled, not hidden, when the range is narrower than a page.
        FExtScrollBar->SetEnabled(AMin < AMax && AMax - AMin >= APageSize);
        if (g->HandleAllocated()) ShowScrollBar(g->Handle(), SB_VERT, FALSE);
        // Marks the window's bar as hidden, so the next write that falls through to it shows it
        // again.
        FSysScrollBar = false;
        return;
    }
    if (FDBGridEh->ScrollBarPanel()) {
        FDBGridEh->VertScrollBarPanelControl()->SetParams(APosition, AMin, AMax, APageSize);
        FDBGridEh->UpdateScrollBarPanels();
        if (g->HandleAllocated()) ShowScrollBar(g->Handle(), SB_VERT, FALSE);
        FSysScrollBar = false;
        return;
    }
    if (!g->HandleAllocated()) return;
    HWND h = g->Handle();
    // On the way back from an external or panel bar the window's bar is shown only if it has
    // something to scroll. Min 0, Max 20, page 20 leaves it hidden.
    if (!FSysScrollBar) {
        if (n.nMin < n.nMax && n.nMax - n.nMin > APageSize) ShowScrollBar(h, SB_VERT, TRUE);
        FSysScrollBar = true;
    }
    // Skips the write when neither the values nor the mode changed, which avoids repainting the
    // window's bar for every scroll step.
    if (n.nMin == info.nMin && n.nMax == info.nMax && n.nPage == info.nPage && n.nPos == info.nPos &&
        FVertScrollBarVisibleMode == FVisibleMode)
        return;
    const bool scrollable = Scrollable(n.nMin, n.nMax, int(n.nPage));
    if (FVisibleMode == sbAlwaysShowEh) {
        if (!scrollable) EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH);
        ShowScrollBar(h, SB_VERT, TRUE);
    } else if (FVisibleMode != FVertScrollBarVisibleMode) {
        FVertScrollBarVisibleMode = FVisibleMode;
        // After leaving sbAlwaysShowEh, a bar it left disabled is enabled again and hidden.
        // Otherwise it would stay visible and greyed in auto mode.
        if (!scrollable) {
            EnableScrollBar(h, SB_VERT, ESB_ENABLE_BOTH);
            ShowScrollBar(h, SB_VERT, FALSE);
        }
    }
    ::SetScrollInfo(h, SB_VERT, &n, TRUE);
    // Remembers the mode of this write, so the next call can tell a mode change from a value
    // change.
    FVertScrollBarVisibleMode = FVisibleMode;
}

// ---------------------------------------------------------------------------------------------
// Routing

bool DBGridEhGetScrollBarInfo(IDBGridEhScrollBarHost* Host, int Bar, SCROLLINFO& ScrollInfo) {
    // Every axis other than SB_VERT reads from the horizontal object.
    if (Bar == SB_VERT) return Host->VertScrollBar()->GetScrollInfo(ScrollInfo);
    return Host->HorzScrollBar()->GetScrollInfo(ScrollInfo);
}

int DBGridEhGetScrollBarSize(IDBGridEhScrollBarHost* Host, int Bar) {
    TDBGridEhScrollBar* sb =
        Bar == SB_HORZ ? static_cast<TDBGridEhScrollBar*>(Host->HorzScrollBar()) : Host->VertScrollBar();
    if (sb->VisibleMode() != sbAutoShowEh) return 0;
    // The qualified call runs the base grid's version without virtual dispatch, so the grid's own
    // override is not entered again.
    return Host->ScrollBarGrid()->TCustomGridEh::GetScrollBarSize(Bar);
}

void DBGridEhSetScrollBarInfo(IDBGridEhScrollBarHost* Host, int Bar, UINT Mask, int Pos, int Page, int Max,
                              int Min) {
    // While the grid shows its loading status, writes are dropped and the bars keep their old
    // values.
    if (Host->ShowingLoadingMode()) return;
    TCustomDBAxisGridEh* g = Host->ScrollBarGrid();
    if (Bar == SB_HORZ) {
        TScrollBar* target = Host->HorzScrollBar()->ExtScrollBar();
        // The external bar wins over the panel bar. With neither present, the base grid writes the
        // window's bar.
        if (!target && Host->ScrollBarPanel()) target = Host->HorzScrollBarPanelControl()->ScrollBar();
        if (!target) {
            g->TCustomGridEh::SetScrollBarInfo(Bar, Mask, Pos, Page, Max, Min);
            return;
        }
        SCROLLINFO cur;
        cur.fMask = SIF_ALL;
        // The current values are read through the grid, so a partial write only changes the groups
        // named in Mask.
        g->GetScrollBarInfo(SB_HORZ, cur);
        const SCROLLINFO n = WithMask(cur, Mask, Pos, Page, Max, Min);
        // Unchanged values cause no bar update and no panel relayout.
        if (!SameInfo(n, cur)) {
            if (Scrollable(n.nMin, n.nMax, int(n.nPage))) {
                target->SetEnabled(true);
                // The page goes on last: the bar refuses a page wider than the range it has.
                const int page = int(n.nPage);
                // The range end is never below the page, so the page always fits the range that
                // SetBarPageSize checks.
                const int m = std::max(n.nMax, page);
                target->SetPageSize(0);
                // Right to left the grid writes the mirrored position already: the bar shows it
                // as it is, as the window's own bar does.
                SetBarParams(target, n.nPos, n.nMin, m);
                SetBarPageSize(target, page);
            } else {
                target->SetEnabled(false);
            }
            Host->UpdateScrollBarPanels();
        }
        // The window's own horizontal bar is hidden on every routed write, changed or not, as the
        // external or panel bar takes its place.
        if (g->HandleAllocated()) ShowScrollBar(g->Handle(), SB_HORZ, FALSE);
        return;
    }
    TVertDBGridEhScrollBar* vsb = Host->VertScrollBar();
    TScrollBar* target = vsb->ExtScrollBar();
    if (!target && Host->ScrollBarPanel()) target = Host->VertScrollBarPanelControl()->ScrollBar();
    if (target) {
        SCROLLINFO cur;
        cur.fMask = SIF_ALL;
        g->GetScrollBarInfo(Bar, cur);
        const SCROLLINFO n = WithMask(cur, Mask, Pos, Page, Max, Min);
        // SetParams chooses among the external bar, the panel bar and the window's bar itself, and
        // it also hides the window's bar.
        vsb->SetParams(n.nPos, n.nMin, n.nMax, int(n.nPage));
        return;
    }
    if (vsb->VisibleMode() == sbAlwaysShowEh) {
        // The base write, with the bar kept visible and disabled when there is nothing to scroll.
        if (!g->HandleAllocated()) return;
        SCROLLINFO cur;
        cur.fMask = SifAllNoScroll;
        g->GetScrollBarInfo(Bar, cur);
        SCROLLINFO n = WithMask(cur, Mask, Pos, Page, Max, Min);
        if (!SameInfo(n, cur)) {
            // Written with SIF_DISABLENOSCROLL, so the window's bar stays visible in
            // sbAlwaysShowEh mode even when there is nothing to scroll.
            n.fMask = SifAllNoScroll;
            ::SetScrollInfo(g->Handle(), Bar, &n, TRUE);
        }
        return;
    }
    g->TCustomGridEh::SetScrollBarInfo(Bar, Mask, Pos, Page, Max, Min);
}

int DBGridEhLastPageLeftCol(TCustomGridEh* Grid) {
    TGridDrawInfoEh di;
    Grid->CalcDrawInfo(di);
    const TGridAxisDrawInfoEh& a = di.Horz;
    const int last = Grid->ColCount() - 1;
    const int first = Grid->FixedCols();
    int line = a.GridExtent + a.EffectiveLineWidth;
    int result = std::max(last, first);
    for (int i = last; i >= first; --i) {
        const int size = Grid->ColWidths(i);
        // Hidden columns take no room and never become the result.
        if (size <= 0) continue;
        line -= size + a.EffectiveLineWidth;
        if (line < a.FixedBoundary) break;
        result = i;
    }
    return result;
}

namespace {
// Gives the external horizontal bar a range 0..Max, a page and a position, unless it has them.
void SetHorzExtBar(THorzDBGridEhScrollBar* Bar, TScrollBar* Ext, int Pos, int Max, int Page) {
    SCROLLINFO cur;
    cur.fMask = SIF_ALL;
    Bar->GetScrollInfo(cur);
    // Compares against the external bar's current values, so an unchanged state causes no flicker.
    if (cur.nMin == 0 && cur.nMax == Max && int(cur.nPage) == Page && cur.nPos == Pos) return;
    Ext->SetPageSize(0);
    SetBarParams(Ext, Pos, 0, Max);
    SetBarPageSize(Ext, Page);
}
} // namespace

void DBGridEhUpdateHorzExtScrollBar(IDBGridEhScrollBarHost* Host) {
    THorzDBGridEhScrollBar* hsb = Host->HorzScrollBar();
    TScrollBar* ext = hsb->ExtScrollBar();
    if (!ext) return;
    TCustomDBAxisGridEh* g = Host->ScrollBarGrid();
    // max is 0 when every non-fixed column is visible, which leaves the thumb nothing to travel.
    const int page = g->VisibleColCount();
    const int max = page + g->FixedCols() == g->ColCount() ? 0 : 127;
    const int m = DBGridEhLastPageLeftCol(g);
    // The thumb's far end (the range less its page) stands for the last page, so that the
    // thumb reaches every column; right to left the scale runs from the right end.
    const int end = DBGridEhExtBarEndPos(max, page);
    // The left column is scaled linearly onto 0..end. Example: one fixed column, m 11, LeftCol 6,
    // page 5. end is 123, and MulDiv(5, 123, 10) rounds 61.5 to 62. Right to left, pos becomes 61.
    int pos = m == g->FixedCols() ? 0 : MulDiv(g->LeftCol() - g->FixedCols(), end, m - g->FixedCols());
    if (g->UseRightToLeftAlignment()) pos = end - pos;
    SetHorzExtBar(hsb, ext, std::clamp(pos, 0, max), max, page);
}

void IDBGridEhScrollBarHost::UpdateHorzExtScrollBar() {
    DBGridEhUpdateHorzExtScrollBar(this);
}

int DBGridEhExtBarEndPos(int Max, int Page) {
    // Max 127 with Page 5 gives 123. Max 0 gives 1, the floor.
    return std::max(1, Max - std::max(Page - 1, 0));
}

void DBGridEhUpdateHorzExtScrollBarByPixels(IDBGridEhScrollBarHost* Host, int Pos, int Last, int Shown) {
    THorzDBGridEhScrollBar* hsb = Host->HorzScrollBar();
    TScrollBar* ext = hsb->ExtScrollBar();
    if (!ext) return;
    // The page is the share of the columns' width shown, on the bar's scale: it stays while the
    // view scrolls (a count of the columns shown would not, as their edges come and go), so the
    // thumb's far end, which stands for the last position, stays under a held thumb.
    const int page = Last > 0 ? std::clamp(int(128LL * Shown / (Last + std::max(0, Shown))), 1, 127)
                              : Host->ScrollBarGrid()->VisibleColCount();
    const int max = Last > 0 ? 127 : 0;
    const int pos = Last > 0 ? std::clamp(MulDiv(Pos, DBGridEhExtBarEndPos(max, page), Last), 0, max) : 0;
    SetHorzExtBar(hsb, ext, pos, max, page);
}

void DBGridEhUpdateScrollBarPanels(IDBGridEhScrollBarHost* Host) {
    TCustomDBAxisGridEh* g = Host->ScrollBarGrid();
    TDBGridEhScrollBarPanelControl* hpc = Host->HorzScrollBarPanelControl();
    TDBGridEhScrollBarPanelControl* vpc = Host->VertScrollBarPanelControl();
    TSizeGripPanelEh* corner = Host->CornerScrollBarPanelControl();
    TGridOutBoundaryDataEh* ob = g->OutBoundaryData();
    // Without panels both margins go to zero and all three controls collapse to empty bounds, so
    // no stale panel covers the grid.
    if (!Host->ScrollBarPanel()) {
        ob->SetBottomIndent(0);
        hpc->SetBounds(0, 0, 0, 0);
        hpc->SetVisible(false);
        ob->SetRightIndent(0);
        vpc->SetBounds(0, 0, 0, 0);
        vpc->SetVisible(false);
        corner->SetBounds(0, 0, 0, 0);
        corner->SetVisible(false);
        return;
    }
    // The navigator gets the data source even before the grid has a window.
    hpc->ExtraPanel()->SetDataSource(g->DataSource());
    if (!g->HandleAllocated()) return;
    const TScrollBarVisibleModeEh vm = Host->VertScrollBar()->VisibleMode();
    // The vertical strip takes no width in sbNeverShowEh mode, or in auto mode while the panel bar
    // is disabled for lack of anything to scroll.
    const int w = vm == sbNeverShowEh || (vm == sbAutoShowEh && !vpc->ScrollBar()->Enabled())
                      ? 0
                      : GetSystemMetrics(SM_CXVSCROLL);
    const int b = GetSystemMetrics(SM_CYHSCROLL);
    // The margins are set before the bounds, which read them back as the vertical strip's width
    // and the horizontal strip's height.
    ob->SetRightIndent(w);
    ob->SetBottomIndent(b);
    const int cw = g->ClientWidth(), ch = g->ClientHeight();
    // Right to left, the vertical strip and the corner move to the left edge. The horizontal strip
    // starts after them and its navigator aligns right.
    if (g->UseRightToLeftAlignment()) {
        vpc->SetBounds(0, 0, ob->RightIndent(), ch - b);
        hpc->SetBounds(w, ch - b, cw - w, ob->BottomIndent());
        corner->SetBounds(0, ch - b, w, b);
        hpc->ExtraPanel()->SetAlign(alRight);
    } else {
        vpc->SetBounds(cw - w, 0, ob->RightIndent(), ch - b);
        hpc->SetBounds(0, ch - b, cw - w, ob->BottomIndent());
        corner->SetBounds(cw - w, ch - b, w, b);
        hpc->ExtraPanel()->SetAlign(alLeft);
    }
    hpc->ExtraPanel()->SetBorderColor(g->GridLineColors()->BrightColor());
    vpc->SetVisible(true);
    hpc->SetVisible(true);
    // Done after the control is shown and placed, so its width is worked out in its final bounds.
    hpc->ExtraPanel()->ResetWidth();
    corner->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Stored properties

KVT_PUBLISHED(TDBGridEhScrollBarPanel) {
    // These values are kept by the navigator panel. Without one, reading gives the default, so
    // nothing is stored.
    P.Prop("NavigatorButtons", &TDBGridEhScrollBarPanel::NavigatorButtons,
           &TDBGridEhScrollBarPanel::SetNavigatorButtons)
        .Default(AllNavButtonsEh);
    P.Prop("Visible", &TDBGridEhScrollBarPanel::Visible, &TDBGridEhScrollBarPanel::SetVisible).Default(false);
    P.Prop("VisibleItems", &TDBGridEhScrollBarPanel::VisibleItems, &TDBGridEhScrollBarPanel::SetVisibleItems)
        .Default(AllGridSBItemsEh);
}

KVT_PUBLISHED(TDBGridEhScrollBar) {
    // No default is given, so an attached bar is stored.
    P.Prop("ExtScrollBar", &TDBGridEhScrollBar::ExtScrollBar, &TDBGridEhScrollBar::SetExtScrollBar);
    P.Prop("Tracking", &TDBGridEhScrollBar::Tracking, &TDBGridEhScrollBar::SetTracking).Default(true);
    P.Prop("Visible", &TDBGridEhScrollBar::Visible, &TDBGridEhScrollBar::SetVisible).Default(true);
}

KVT_PUBLISHED(THorzDBGridEhScrollBar) {
    // Streamed as a nested object. Loading assigns into the existing panel.
    P.Prop("ExtraPanel", &THorzDBGridEhScrollBar::ExtraPanel, &THorzDBGridEhScrollBar::SetExtraPanel);
    P.Prop("SmoothStep", &THorzDBGridEhScrollBar::SmoothStep, &THorzDBGridEhScrollBar::SetSmoothStep)
        .Default(true);
}

// The vertical axis defaults SmoothStep to false, the horizontal to true. VisibleMode is published
// only for the vertical axis.
KVT_PUBLISHED(TVertDBGridEhScrollBar) {
    P.Prop("SmoothStep", &TVertDBGridEhScrollBar::SmoothStep, &TVertDBGridEhScrollBar::SetSmoothStep)
        .Default(false);
    P.Prop("VisibleMode", &TVertDBGridEhScrollBar::VisibleMode, &TVertDBGridEhScrollBar::SetVisibleMode)
        .Default(sbAutoShowEh);
}
