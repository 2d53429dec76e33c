// The grids' shared style: registration of grids, colour policy of data and
// fixed cells, fixed-cell backgrounds and sort markers.

#include "lib/dbgrid/DBGridEhStyle.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinGdi.h"

#include "platform/ui/ImgList.h"
#include "platform/ui/WinApi.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Starts true and is rewritten by UpdateColorDepth whenever a style is constructed or the system
// colours change; the colour methods read it through RichColorDisplay to choose between lightened
// tints and flat system colours.
bool GRichColorDisplay = true;

// The default style sits behind a function-local static pointer, created on first use with no
// owner; returning a reference lets SetDefaultGridStyle and the destructors overwrite the slot in
// place.
TDBGridEhStyle*& DefaultStyleSlot() {
    static TDBGridEhStyle* style = new TDBGridEhStyle(nullptr);
    return style;
}

// The kinds of the axis grid's cell background painter.
int ThemedKind(TGridCellFillStyleEh FillStyle) {
    // The result goes to DrawThemedCellBackground as its first argument; every fill style other
    // than themed or gradient, cfstDefaultEh included, maps to 2.
    switch (FillStyle) {
    case cfstThemedEh:
        return 1;
    case cfstGradientEh:
        return 3;
    default:
        return 2;
    }
}

TColor DarkLineColor(TCustomDBGridEh* Grid) {
    return Grid->GridLineColors()->GetDarkColor();
}

TColor BrightLineColor(TCustomDBGridEh* Grid) {
    return Grid->GridLineColors()->GetBrightColor();
}

} // namespace

bool RichColorDisplay() {
    return GRichColorDisplay;
}

void SetRichColorDisplay(bool Value) {
    GRichColorDisplay = Value;
}

TDBGridEhStyle* DefaultGridStyle() {
    return DefaultStyleSlot();
}

void SetDefaultGridStyle(TDBGridEhStyle* Style) {
    // Only the pointer is replaced: grids registered with the previous default stay with it, and a
    // null here makes grids released later just relayout instead of being handed over.
    DefaultStyleSlot() = Style;
}

TDBGridEhStyle& FallbackGridStyle() {
    // A separate static instance from the default slot, so it exists even after
    // SetDefaultGridStyle(nullptr).
    static TDBGridEhStyle style(nullptr);
    return style;
}

// ---------------------------------------------------------------------------------------------
// Life and registration

TDBGridEhStyle::TDBGridEhStyle(TComponent* AOwner) : TComponent(AOwner) {
    // System colour changes reach the style through a window of its own.
    FWindowHandle = AllocateHWnd([this](TMessage& m) { StyleWndProc(m); });
    // The global colour-depth flag is refreshed before any grid paints with this style.
    UpdateColorDepth();
}

TDBGridEhStyle::~TDBGridEhStyle() {
    // The message window goes first, so no WM_SYSCOLORCHANGE can reach a style that is being torn
    // down.
    if (FWindowHandle) DeallocateHWnd(FWindowHandle);
    FWindowHandle = nullptr;
    // The slot is cleared before the grids are released; otherwise ReleaseLastGrid would find this
    // style as the default and hand each grid straight back to it.
    if (DefaultStyleSlot() == this) DefaultStyleSlot() = nullptr;
    // After a plain delete the grids still go over to the default style as Free() hands them
    // over; what a grid's new layout raises is reported here, and the next grid is handed over.
    while (!FGrids.Empty())
        DestructorCleanup(this, [this] { ReleaseLastGrid(); });
}

void TDBGridEhStyle::BeforeDestruction() {
    // Same reason as in the destructor: with the slot cleared, the grids go to another default
    // style or are only relaid out.
    if (DefaultStyleSlot() == this) DefaultStyleSlot() = nullptr;
    // Last first: a grid leaving the list on SetStyle must not disturb the walk. The rest of
    // the teardown runs also when a grid's relayout raised.
    TryFinally([this] { ReleaseGrids(); }, [this] { TComponent::BeforeDestruction(); });
}

void TDBGridEhStyle::ReleaseGrids() {
    // Each call removes exactly one entry before anything can raise, so the loop ends once the
    // list is empty.
    while (!FGrids.Empty())
        ReleaseLastGrid();
}

void TDBGridEhStyle::ReleaseLastGrid() {
    // Off the list first: a grid whose relayout raises is not handed over twice.
    TCustomDBGridEh* g = FGrids.Item(FGrids.Count() - 1);
    FGrids.Remove(g);
    // The grid's link to this style is cut before SetStyle, so the grid no longer points at a
    // style that is going away.
    g->FStyle = nullptr;
    if (TDBGridEhStyle* d = DefaultGridStyle())
        g->SetStyle(d);
    else
        g->RequestLayoutUpdate();
}

void TDBGridEhStyle::Changed() {
    // Every grid follows the change, whatever another one's new layout raised; a grid freed
    // meanwhile is not reached.
    FGrids.NotifyAll([](TCustomDBGridEh* g) { g->RequestLayoutUpdate(); });
}

void TDBGridEhStyle::AddChangeNotification(TCustomDBGridEh* Grid) {
    // Duplicates are ignored, so a grid registered twice is still relaid out once per change.
    if (!GridInChangeNotification(Grid)) FGrids.Add(Grid);
}

void TDBGridEhStyle::RemoveChangeNotification(TCustomDBGridEh* Grid) {
    FGrids.Remove(Grid);
}

bool TDBGridEhStyle::GridInChangeNotification(TCustomDBGridEh* Grid) const {
    return FGrids.Contains(Grid);
}

bool TDBGridEhStyle::IsCustomStyleActive() const {
    return ::IsCustomStyleActive();
}

void TDBGridEhStyle::SetSelectionColor(TColor Value) {
    // Like the other setters here, an unchanged value returns early, so grids are relaid out only
    // on a real change.
    if (FSelectionColor == Value) return;
    FSelectionColor = Value;
    Changed();
}

void TDBGridEhStyle::SetSelectionFontColor(TColor Value) {
    if (FSelectionFontColor == Value) return;
    FSelectionFontColor = Value;
    Changed();
}

void TDBGridEhStyle::SetLuminateSelection(bool Value) {
    if (FLuminateSelection == Value) return;
    FLuminateSelection = Value;
    Changed();
}

void TDBGridEhStyle::SetSortMarkerStyle(TSortMarkerStyleEh Value) {
    if (FSortMarkerStyle == Value) return;
    FSortMarkerStyle = Value;
    Changed();
}

void TDBGridEhStyle::SetGradientEnabledInClassicTheme(bool Value) {
    if (FGradientEnabledInClassicTheme == Value) return;
    FGradientEnabledInClassicTheme = Value;
    Changed();
}

void TDBGridEhStyle::StyleWndProc(TMessage& Message) {
    if (Message.Msg != WM_SYSCOLORCHANGE) {
        // Messages other than WM_SYSCOLORCHANGE get the default window handling.
        Message.Result = DefWindowProc(FWindowHandle, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    try {
        UpdateColorDepth();
    } catch (Exception& E) {
        Application->ShowException(&E);
    }
}

void TDBGridEhStyle::UpdateColorDepth() {
    // Lightened tints need more colours than a palette screen has.
    // The screen's depth is asked for without a context (none is needed for it).
    const int colors = GetDeviceCaps(nullptr, NUMCOLORS);
    const int bits = GetDeviceCaps(nullptr, BITSPIXEL);
    // NUMCOLORS reports -1 on screens deeper than 8 bits, so a 32-bit screen gives true at once; a
    // palette screen reporting, say, 20 colours at 8 bits gives false, and the highlight code then
    // falls back to flat colours such as clBtnFace.
    GRichColorDisplay = colors == -1 || (colors > 1 && bits > 8);
    ResetButtonBitmapCache();
}

// ---------------------------------------------------------------------------------------------
// Colours

TColor TDBGridEhStyle::LightenColor(TColor AColor, TColor GlassColor, bool Ungray) {
    // Both colours are resolved to RGB first, so system colour constants blend by their actual
    // values.
    const int32_t a = ColorToRGB(AColor);
    const int32_t g = ColorToRGB(GlassColor);
    auto channel = [&](int shift) {
        const double ca = (a >> shift) & 0xFF;
        const double cg = (g >> shift) & 0xFF;
        // Worked channel, AColor 0 and GlassColor 255: halfway mix gives 127.5, pulling 60% toward
        // 225 gives 186, and Ungray pushes away from 122 to 202.
        double c = ca + (cg - ca) * 0.5;
        c = c + (225 - c) * 0.6;
        if (Ungray) c = c - (122 - c) * 0.25;
        // The clamp matters for bright input: a channel of 255 becomes 237 after lightening and
        // 265.75 with Ungray, which is clamped to 255.
        return std::clamp(int(std::nearbyint(c)), 0, 255);
    };
    // The shifts follow the RGB macro's layout, red in the low byte, so the channels are put back
    // in the same order.
    return TColor(RGB(channel(0), channel(8), channel(16)));
}

TColor TDBGridEhStyle::GetSelectionColor() {
    // clDefault means "follow the system": the highlight colour here, the highlight text colour
    // below.
    return FSelectionColor == clDefault ? clHighlight : FSelectionColor;
}

TColor TDBGridEhStyle::GetSelectionFontColor() {
    return FSelectionFontColor == clDefault ? clHighlightText : FSelectionFontColor;
}

TColor TDBGridEhStyle::GetSelectionInactiveColor() {
    // Left at default, the inactive selection is the gray form of the active selection colour, so
    // changing SelectionColor moves it as well.
    return FSelectionInactiveColor == clDefault ? ColorToGray(GetSelectionColor()) : FSelectionInactiveColor;
}

TColor TDBGridEhStyle::GetColumnColor(TColumnEh* Column) {
    // Without a custom style the column's own colour is used unchanged.
    if (!IsCustomStyleActive()) return Column->Color();
    const TColor grid = StyleServices()->GetStyleColor(scGrid);
    // A column that keeps the grid's colour takes the style's grid colour outright; only a column
    // with its own colour is blended toward it.
    if (Column->Color() == Column->Grid()->Color()) return grid;
    return InterpolateColor(grid, Column->Color(), 85);
}

TColor TDBGridEhStyle::GetColumnFontColor(TColumnEh* Column, TGridDrawState AState) {
    if (!IsCustomStyleActive()) return Column->Font()->Color();
    const TColor item = StyleServices()->GetStyleFontColor(AState.Contains(gdSelected) ? sfGridItemSelected
                                                                                       : sfGridItemNormal);
    // Same rule for fonts: a column font matching the grid font takes the style's item colour for
    // the cell's selected or normal state.
    if (Column->Font()->Color() == Column->Grid()->Font()->Color()) return item;
    return InterpolateColor(item, Column->Font()->Color(), 85);
}

TColor TDBGridEhStyle::DefaultGetSubtitleRowColor(TCustomDBGridEh* Grid) {
    return InterpolateColor(Grid->Color(), Grid->FixedColor(), 8);
}

TColor TDBGridEhStyle::GetSubtitleRowColor(TCustomDBGridEh* Grid) {
    TColor c = DefaultGetSubtitleRowColor(Grid);
    // The handler gets the computed default and may overwrite it before it is returned.
    if (OnGetSubtitleRowColor) OnGetSubtitleRowColor(Grid, c);
    return c;
}

TColor TDBGridEhStyle::GetGroupPanelColor(TCustomDBGridEh* Grid) {
    return InterpolateColor(Grid->FixedColor(), BrightLineColor(Grid), 128);
}

int TDBGridEhStyle::GetDataCellHorzOffset(TCustomDBGridEh*, TColumnEh*) {
    // A negative stored offset, the published default of -1, yields 3 pixels.
    return FDataCellHorzOffset < 0 ? 3 : FDataCellHorzOffset;
}

TTreeViewGlyphStyleEh TDBGridEhStyle::GetActualTreeGlyphStyle() {
    return ThemesInUse() ? tvgsThemedEh : tvgsClassicEh;
}

void TDBGridEhStyle::GetDefaultFixedGradientColor(TColor& StartColor, TColor& EndColor, bool Pressed,
                                                  bool HotTrack) {
    TColor fill = clNone;
    TColor text = clNone;
    // The gradient slots are passed end first: EndColor receives the style's second gradient
    // colour and StartColor its first; fill and text are read and dropped.
    GetCustomStyleFixedColors(fill, text, Pressed, HotTrack, cfstGradientEh, EndColor, StartColor);
}

void TDBGridEhStyle::GetCustomStyleFixedColors(TColor& FillColor, TColor& TextColor, bool Pressed,
                                               bool HotTrack, TGridCellFillStyleEh FillStyle,
                                               TColor& GradientColor2, TColor& GradientColor1) {
    // Every output is reset first, so without a custom style, or with the default fill style,
    // callers see clNone everywhere.
    FillColor = TextColor = GradientColor1 = GradientColor2 = clNone;
    if (!IsCustomStyleActive() || FillStyle == cfstDefaultEh) return;
    const TThemedGrid element = Pressed ? tgFixedCellPressed : HotTrack ? tgFixedCellHot : tgFixedCellNormal;
    const TThemedElementDetails details = TCustomStyleServices::GetElementDetails(element);
    StyleServices()->GetElementColor(details, ecFillColor, FillColor);
    StyleServices()->GetElementColor(details, ecTextColor, TextColor);
    // The gradient pair is read only for the gradient fill style; other fill styles leave both at
    // clNone.
    if (FillStyle == cfstGradientEh) {
        StyleServices()->GetElementColor(details, ecGradientColor1, GradientColor1);
        StyleServices()->GetElementColor(details, ecGradientColor2, GradientColor2);
    }
}

// ---------------------------------------------------------------------------------------------
// Data cells

bool TDBGridEhStyle::HighlightDataCellColors(TCustomDBGridEh* Grid, int ACol, TFont* AFont, TColor& AColor,
                                             bool Selected, TGridDrawState AState, int /*DataRow*/,
                                             int DataCol, int ARow) {
    // The incoming colour is kept for the whole-row hot-track blend near the end.
    const TColor original = AColor;
    const TDBGridOptions opts = Grid->Options();
    const TDBGridEhOptions optsEh = Grid->OptionsEh();
    const bool rowSelect = opts.Contains(dgRowSelect);
    const bool alwaysShow = opts.Contains(dgAlwaysShowSelection);
    const bool currentRow = ARow == Grid->Row();
    const bool currentCol = DataCol == Grid->SelectedIndex();
    const TGridCoord hot = Grid->HotTrackCell();
    const bool hotRow = ARow == hot.Y;
    const bool hotCol = ACol == hot.X;
    const bool hotTrack = optsEh.Contains(dghHotTrack);
    const bool rowHighlight = optsEh.Contains(dghRowHighlight);
    const bool searchPanelActive = Grid->SearchPanel()->Active();
    const bool noSelection = Grid->Selection()->SelectionType() == gstNon;

    // With an inactive data link no cell counts as selected from the caller's flag; only the rules
    // below can select it.
    if (!Grid->DataLink()->Active()) Selected = false;
    bool focusHighlight = false;
    if (!Selected) {
        const TInplaceEdit* editor = Grid->InplaceEditor();
        const bool editorFocused = editor && const_cast<TInplaceEdit*>(editor)->Focused();
        // Focus highlight needs the grid focused, the option set and the grid outside filter
        // editing.
        focusHighlight = Grid->Focused() && optsEh.Contains(dghHighlightFocus) && !Grid->FilterEditMode();
        // Row highlight marks the other cells of the current row as selected when there is no
        // multi-selection and the row is focused, always shown, or being edited.
        if (rowHighlight && currentRow && noSelection && !currentCol &&
            (focusHighlight || alwaysShow || editorFocused)) {
            focusHighlight = true;
            AState.Include(gdSelected);
        }
        if (AState.Contains(gdSelected))
            Selected = (alwaysShow || focusHighlight) && (Grid->UpdateLock() == 0 || rowSelect);
        else
            // A row panel shows whole-row selection through its cells' states, not by colouring all.
            Selected = currentRow && rowSelect && !Grid->RowPanelMode() && (alwaysShow || focusHighlight);
    }

    // Used only for lightened cells outside the current cell in the focused case.
    auto hotTint = [&](TColor Base) {
        // The hot-track tint of a selected cell, the cell itself or its whole row.
        if (hotTrack && rowHighlight && hotRow && ((hotCol && !currentCol) || rowSelect))
            return InterpolateColor(Base, GetSelectionColor(), 85.33);
        return Base;
    };

    // The selected path always ends by returning true; the caller learns the colours were set for
    // selection.
    if (Selected) {
        const TColor s = GetSelectionColor();
        const TColor sf = GetSelectionFontColor();
        if (Grid->IsFocusInside()) {
            // The current cell, or the whole current row in row-select mode, gets the full
            // selection colours, except while the search panel is active.
            if (currentRow && (currentCol || rowSelect) && !searchPanelActive) {
                AColor = s;
                if (AFont) AFont->SetColor(sf);
            } else if (FLuminateSelection && RichColorDisplay()) {
                // Off the current cell the lightened tint may also get the hot-track tint; on the
                // current row in the hot row, the lightened tint applies only where hot tracking
                // is allowed.
                if (!currentRow || (!currentCol && !rowSelect)) {
                    AColor = hotTint(LightenColor(AColor, s, true));
                } else if (hotRow && Grid->CanHotTrackCell(ACol, ARow)) {
                    AColor = LightenColor(AColor, s, true);
                }
                // With the search panel active, the lightened colour is further blended toward the
                // inactive selection colour.
                if (searchPanelActive) AColor = InterpolateColor(AColor, GetSelectionInactiveColor(), 85.33);
            }
        } else {
            // Without focus the hot-track tint blends toward a lightened selection instead of the
            // selection itself.
            auto inactiveTint = [&](TColor Base) {
                if (hotTrack && hotRow && (hotCol || rowSelect))
                    return InterpolateColor(Base, LightenColor(Base, s, true), 170.67);
                return Base;
            };
            // The current cell here is matched by Grid->Col(), the grid column, not by the data
            // column used in the focused case.
            if (currentRow && (ACol == Grid->Col() || rowSelect) && (focusHighlight || alwaysShow)) {
                AColor = inactiveTint(GetSelectionInactiveColor());
                if (AFont) AFont->SetColor(sf);
            } else if (RichColorDisplay()) {
                // Other selected cells without focus are lightened toward clBtnShadow, or become
                // flat clBtnFace on a palette screen.
                AColor = inactiveTint(LightenColor(AColor, clBtnShadow, false));
            } else {
                AColor = clBtnFace;
            }
        }
        // The search panel marks where its match stands in the current row.
        if (searchPanelActive && Grid->SearchPanel()->FoundColumnIndex() >= 0 && currentRow &&
            DataCol == Grid->SearchPanel()->FoundColumnIndex()) {
            // The found match overrides whatever colour was chosen above, focused or not.
            AColor = InterpolateColor(s, GetSelectionInactiveColor(), 170.67);
            if (AFont) AFont->SetColor(sf);
        }
        return true;
    }

    // Unselected cells are tinted only on the hot row, on a rich display, and when the hot column
    // lies at or past the indicator offset, so a hot indicator cell tints nothing.
    if (RichColorDisplay() && hotTrack && hotRow && Grid->CanHotTrackCell(ACol, ARow) &&
        hot.X >= Grid->IndicatorOffset()) {
        const TColor s = GetSelectionColor();
        if (rowHighlight || rowSelect) {
            const TColor l = LightenColor(AColor, s, true);
            AColor = l;
            // In row mode the hot cell keeps the full lightened tint and its row neighbours get a
            // blend of the lightened and original colours; with row-select every cell gets the
            // blend.
            if (!hotCol || rowSelect) AColor = InterpolateColor(l, original, 170.67);
        } else if (hotCol) {
            AColor = LightenColor(AColor, s, true);
        }
    }
    // False also when a hot-track tint changed AColor: the cell is tinted but not selected.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Fixed cells

bool TDBGridEhStyle::HighlightFixedCellColors(TCustomDBGridEh* Grid, TFont* AFont, TColor& AColor,
                                              bool Highlight, TPoint CellType) {
    // Nothing changes for cells not asked to be highlighted.
    if (!Highlight) return false;
    // CellType X 0 with any Y except 3, X 1 with Y 0 or 1, and X 1 with Y 4 when the footer colour
    // equals the fixed colour all take the dark blended colour with white text.
    const bool indicator = CellType.X == 0 && CellType.Y != 3;
    const bool titleOfData = CellType.X == 1 && (CellType.Y == 0 || CellType.Y == 1);
    const bool footerLikeFixed =
        CellType.X == 1 && CellType.Y == 4 && Grid->FooterParams()->GetColor() == Grid->FixedColor();
    if (indicator || titleOfData || footerLikeFixed) {
        AColor = InterpolateColor(TColor(RGB(64, 64, 64)), clHighlight, 63);
        if (AFont) AFont->SetColor(clWhite);
    } else if (Grid->IsFocusInside()) {
        if (FLuminateSelection && RichColorDisplay()) {
            AColor = LightenColor(AColor, clHighlight, true);
        } else {
            AColor = clHighlight;
            if (AFont) AFont->SetColor(clHighlightText);
        }
    } else {
        AColor = RichColorDisplay() ? LightenColor(AColor, clBtnShadow, false) : clBtnFace;
    }
    return true;
}

int TDBGridEhStyle::GetThemeTitleFillElement(bool IsDown, bool IsSelected) {
    const bool pressed = IsDown || IsSelected;
    // Down and selected titles both draw as pressed; the element is returned as a plain int from
    // either the split-button or the header-item set.
    if (FThemeTitleFillElement == gtfeSplitButtonEh)
        return pressed ? int(ttbSplitButtonPressed) : int(ttbSplitButtonNormal);
    return pressed ? int(thHeaderItemPressed) : int(thHeaderItemNormal);
}

void TDBGridEhStyle::GetThemeTitleFillRect(TRect& AFillRect, bool IncVertBoundary, bool IncHorzBoundary) {
    if (FThemeTitleFillElement == gtfeSplitButtonEh) {
        // The split-button element grows by one pixel on every side whatever the boundary flags
        // say.
        AFillRect.Inflate(1, 1);
        return;
    }
    // Header items grow by 2 pixels only past the boundaries asked for.
    if (IncHorzBoundary) AFillRect.Bottom += 2;
    if (IncVertBoundary) AFillRect.Right += 2;
}

void TDBGridEhStyle::DrawCustomStyleCellBackground(TCustomDBGridEh* Grid, TCanvas* Canvas,
                                                   const TRect& ClipRect, bool Pressed, TGridDrawState AState,
                                                   TColor FillColor, TGridCellFillStyleEh,
                                                   const TRect& FillRect) {
    // Without a custom style the cell is simply filled with FillColor; the fill-style argument is
    // not used either way.
    if (!IsCustomStyleActive()) {
        Canvas->Brush()->SetColor(FillColor);
        Canvas->FillRect(FillRect);
        return;
    }
    const TThemedGrid element = Pressed                       ? tgFixedCellPressed
                                : AState.Contains(gdHotTrack) ? tgFixedCellHot
                                                              : tgFixedCellNormal;
    const TThemedElementDetails details = TCustomStyleServices::GetElementDetails(element);
    // An empty clip rectangle means the fill rectangle itself.
    TRect clip = ClipRect.IsEmpty() ? FillRect : ClipRect;
    if (Grid->UseRightToLeftAlignment()) {
        const int w = Grid->ClientWidth();
        // In right-to-left layout the clip is mirrored on the client width: width 200 turns Left
        // 10, Right 50 into Left 150, Right 190.
        clip = TRect(w - clip.Right, clip.Top, w - clip.Left, clip.Bottom);
    }
    // DrawElement may alter the device context; saving and restoring keeps the canvas state for
    // the drawing that follows.
    const int saved = SaveDC(Canvas->Handle());
    StyleServices()->DrawElement(Canvas->Handle(), details, FillRect, clip);
    RestoreDC(Canvas->Handle(), saved);
    TColor text = clNone;
    // The font colour changes only when the style reports a text colour other than clNone.
    if (StyleServices()->GetElementColor(details, ecTextColor, text) && text != clNone)
        Canvas->Font()->SetColor(text);
}

void TDBGridEhStyle::DrawTitleCellBackground(TCustomDBGridEh* Grid, TColumnEh*, const TRect& ARect,
                                             TDBGirdDrawTitleStateEh& TitleState, TGridDrawState AState,
                                             TRect& AInnerRect, bool Fill, const TRect& AFillRect,
                                             TCanvas* Canvas) {
    TDBGridTitleParamsEh* tp = Grid->TitleParams();
    TDBGirdDrawFixedStateEh s;
    s.Pressed = TitleState.Down;
    s.Selected = TitleState.CellMultiSelected;
    s.HotTrack = AState.Contains(gdHotTrack);
    s.The3DRect = TitleState.The3DRect;
    s.FillStyle = tp->GetActualFillStyle();
    s.FillColor = TitleState.BackColor;
    // The title's second colour is used only when it is stored; otherwise clDefault is passed on.
    s.StartGradientColor = tp->SecondColorStored() ? tp->SecondColor() : clDefault;
    s.EndGradientColor = clDefault;
    s.DrawByThemesOverLines = TitleState.DrawByThemesOverLines;
    s.FontColor = TitleState.FontColor;
    s.VertBorderInFillStyle = TitleState.VertBorderInFillStyle;
    s.HorzBorderInFillStyle = TitleState.HorzBorderInFillStyle;
    s.HorzLineColor = tp->GetHorzLineColor();
    s.VertLineColor = tp->GetVertLineColor();
    s.ClipRect = ARect;
    DrawFixedCellBackground(Grid, Canvas, s, AState, AInnerRect, Fill, AFillRect);
    // DrawFixedCellBackground may set the style's text colour in s.FontColor; under a custom style
    // it is applied to the canvas font here.
    if (IsCustomStyleActive()) Canvas->Font()->SetColor(s.FontColor);
}

void TDBGridEhStyle::DrawFixedCellBackground(TCustomDBGridEh* Grid, TCanvas* Canvas,
                                             TDBGirdDrawFixedStateEh& State, TGridDrawState AState,
                                             TRect& ARect, bool Fill, const TRect& AFillRect) {
    // ARect is an output: it starts as the fill rectangle and is shrunk to the inner area left for
    // the cell's content.
    ARect = AFillRect;
    HRGN savedClip = nullptr;
    // An empty ClipRect skips clipping altogether.
    const bool clipped = !State.ClipRect.IsEmpty();
    if (clipped) savedClip = BeginClipToRect(Canvas, State.ClipRect);
    // Ending the clip reaches the canvas handle, which may raise: a finally, not a guard.
    TryFinally(
        [&] {
            const bool custom = IsCustomStyleActive();
            // Custom styles never draw the 3D edges, and this changes the caller's state too.
            if (custom) State.The3DRect = false;
            const bool flat = Grid->Flat();
            const bool gradient = State.FillStyle == cfstGradientEh;
            const bool anyBorder = State.VertBorderInFillStyle || State.HorzBorderInFillStyle;

            if (State.FillStyle == cfstThemedEh) {
                TRect f = AFillRect;
                TRect b;
                // With both borders in the fill style, or drawing over the lines, the border
                // rectangle is empty; otherwise the fill is widened past whichever borders the
                // fill style does not include.
                if ((State.VertBorderInFillStyle && State.HorzBorderInFillStyle) ||
                    State.DrawByThemesOverLines) {
                    b = TRect();
                } else {
                    b = AFillRect;
                    GetThemeTitleFillRect(f, !State.VertBorderInFillStyle, !State.HorzBorderInFillStyle);
                }
                if (custom) {
                    DrawCustomStyleCellBackground(Grid, Canvas, b, State.Pressed, AState, Grid->FixedColor(),
                                                  State.FillStyle, f);
                } else {
                    Canvas->Brush()->SetColor(State.FillColor);
                    Grid->DrawThemedCellBackground(ThemedKind(cfstThemedEh), f, State.StartGradientColor,
                                                   false, State.The3DRect, b, State.Selected, State.Pressed);
                }
                // Worked case with both borders in the fill style: 0,0,100,20 becomes 1,1,99,19,
                // then 1,1,98,18.
                ARect.Inflate(-1, -1);
                if (State.VertBorderInFillStyle) ARect.Right -= 1;
                if (State.HorzBorderInFillStyle) ARect.Bottom -= 1;
            } else {
                // The bottom line is drawn inside the rectangle, so the rectangle then loses that
                // row.
                if (State.HorzBorderInFillStyle && State.HorzLineColor != clNone) {
                    Canvas->Pen()->SetColor(State.HorzLineColor);
                    Canvas->MoveTo(ARect.Left, ARect.Bottom - 1);
                    Canvas->LineTo(ARect.Right, ARect.Bottom - 1);
                    ARect.Bottom -= 1;
                }
                if (State.The3DRect) {
                    Canvas->Brush()->SetColor(State.FillColor);
                    Grid->DrawButtonEdges(Canvas, ARect, flat, !anyBorder, true,
                                          State.Pressed || State.Selected, flat || gradient);
                    // Without borders the edges take a pixel on each side, the right one only for
                    // raised non-flat edges; with borders only top and bottom are taken.
                    if (!anyBorder) {
                        ARect.Top += 1;
                        ARect.Bottom -= 1;
                        ARect.Left += 1;
                        if (!flat && !gradient) ARect.Right -= 1;
                    } else {
                        ARect.Top += 1;
                        ARect.Bottom -= 1;
                    }
                }
                if (Fill) {
                    Canvas->Brush()->SetColor(State.FillColor);
                    // The non-themed fill paints the already-shrunk rectangle, so it does not
                    // cover the edges or the bottom line.
                    Grid->DrawThemedCellBackground(ThemedKind(State.FillStyle), ARect,
                                                   State.StartGradientColor, false, true, ARect,
                                                   State.Selected, State.Pressed);
                    if (State.VertBorderInFillStyle) {
                        Canvas->Pen()->SetColor(State.VertLineColor);
                        Canvas->MoveTo(ARect.Right - 1, ARect.Top + 2);
                        Canvas->LineTo(ARect.Right - 1, ARect.Bottom - 2);
                        ARect.Right -= 1;
                    }
                    // A highlight line on the left keeps the raised look when borders replace the
                    // button edges.
                    if (anyBorder && State.The3DRect && !custom && !flat && !gradient) {
                        Canvas->Pen()->SetColor(clBtnHighlight);
                        Canvas->MoveTo(ARect.Left, ARect.Top + 2);
                        Canvas->LineTo(ARect.Left, ARect.Bottom - 2);
                    }
                    ARect.Left += 1;
                    // Flat and gradient cells lose one more pixel on the right than raised ones.
                    ARect.Right -= (flat || gradient) ? 2 : 1;
                } else {
                    // Paints one pixel column: its top and bottom 2 pixels in the first colour,
                    // the rest in the second, so a border line stops short of the cell's corners.
                    auto column = [&](int X, TColor Ends, TColor Middle) {
                        Canvas->Pen()->SetColor(Ends);
                        Canvas->MoveTo(X, ARect.Top);
                        Canvas->LineTo(X, ARect.Top + 2);
                        Canvas->MoveTo(X, ARect.Bottom - 2);
                        Canvas->LineTo(X, ARect.Bottom);
                        Canvas->Pen()->SetColor(Middle);
                        Canvas->MoveTo(X, ARect.Top + 2);
                        Canvas->LineTo(X, ARect.Bottom - 2);
                    };
                    if (State.VertBorderInFillStyle) {
                        column(ARect.Right - 1, State.FillColor, State.VertLineColor);
                        ARect.Right -= 1;
                    }
                    if (anyBorder) {
                        const bool plain = !State.The3DRect || custom || flat || gradient;
                        // Without a raised look the left column is all fill colour, which only
                        // takes the pixel from the content.
                        column(ARect.Left, State.FillColor, plain ? State.FillColor : clBtnHighlight);
                        ARect.Left += 1;
                    }
                }
            }

            // The style's text colour for the cell's state is reported back through
            // State.FontColor; the fill and gradient colours are read only to be dropped.
            if (custom) {
                TColor fill = clNone;
                TColor text = clNone;
                TColor g1 = clNone;
                TColor g2 = clNone;
                GetCustomStyleFixedColors(fill, text, State.Pressed, State.HotTrack, State.FillStyle, g2, g1);
                if (text != clNone) State.FontColor = text;
            }
        },
        [&] {
            if (clipped) EndClipToRect(Canvas, savedClip);
        });
}

// ---------------------------------------------------------------------------------------------
// Sort markers

namespace {

// The marker bitmaps, 8 x 8 pixels on a transparent ground, in the list's order: the plain
// down and up markers, the small drop-down sign, and the classic down and up markers (a
// shadowed edge on the left and top, a lit edge on the right and bottom).
QImage SortMarkerBitmap(int Index) {
    QImage img(SortMarkerImageSize, SortMarkerImageSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const QRgb dark = qRgb(0x40, 0x40, 0x40);
    const QRgb shadow = qRgb(0x80, 0x80, 0x80);
    const QRgb light = qRgb(0xFF, 0xFF, 0xFF);
    // Steps by the longer axis and truncates the other, so every step sets one pixel; equal
    // endpoints set a single pixel.
    auto line = [&](int x0, int y0, int x1, int y1, QRgb c) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) {
            const int x = n ? x0 + (x1 - x0) * i / n : x0;
            const int y = n ? y0 + (y1 - y0) * i / n : y0;
            img.setPixel(x, y, c);
        }
    };
    switch (Index) {
    // Row y runs from x y to 6 - y: 7 pixels in row 0 down to 1 in row 3; case 1 mirrors this, 1
    // pixel in row 0 up to 7 in row 3.
    case 0: // down: rows narrowing from 7 to 1 pixels
        for (int y = 0; y < 4; ++y)
            line(y, y, 6 - y, y, dark);
        break;
    case 1: // up
        for (int y = 0; y < 4; ++y)
            line(3 - y, y, 3 + y, y, dark);
        break;
    case 2: // drop-down sign
        for (int y = 0; y < 3; ++y)
            line(1 + y, 3 + y, 5 - y, 3 + y, qRgb(0, 0, 0));
        break;
    // The top edge and left slope are in shadow gray and the right slope in white; the up marker
    // puts the lit base at the bottom.
    case 3: // classic down, 8 x 7
        line(0, 0, 7, 0, shadow);
        line(0, 0, 3, 6, shadow);
        line(7, 0, 4, 6, light);
        break;
    case 4: // classic up, 8 x 7
        line(0, 6, 7, 6, light);
        line(0, 6, 3, 0, shadow);
        line(7, 6, 4, 0, light);
        break;
    default:
        break;
    }
    return img;
}

} // namespace

TCustomImageList* SortMarkerImageList() {
    // Built once, on first call, and kept for the program's life.
    static TImageList* list = [] {
        auto* l = new TImageList();
        l->SetWidth(SortMarkerImageSize);
        l->SetHeight(SortMarkerImageSize);
        // The bitmaps go in by index 0 to 4; DrawSortMarker uses 3 and 4 for the classic style.
        for (int i = 0; i < 5; ++i)
            l->AddQImage(SortMarkerBitmap(i));
        return l;
    }();
    return list;
}

void TDBGridEhStyle::GetSortMarkerSize(TCanvas* Canvas, TSortMarkerStyleEh SMStyle, TSize& Size) {
    // The reported sizes describe the marker each style draws in DrawSortMarker.
    switch (ActualSortMarkerStyle(SMStyle)) {
    case smstClassicEh:
    case smst3DFrameEh:
        Size = TSize(8, 7);
        return;
    case smstFrameEh:
        Size = TSize(7, 8);
        return;
    case smstSolidEh:
        Size = TSize(9, 5);
        return;
    case smstThemeDefinedEh: {
        TSize s;
        StyleServices()->GetElementSize(Canvas ? Canvas->Handle() : nullptr,
                                        TCustomStyleServices::GetElementDetails(thHeaderSortArrowSortedUp),
                                        esActual, s);
        // The theme's arrow size is adjusted by two pixels narrower and one taller; without a
        // canvas the size is asked for with no device context.
        Size = TSize(s.cx - 2, s.cy + 1);
        return;
    }
    default:
        // A style with no known marker reports -1 by -1.
        Size = TSize(-1, -1);
    }
}

void TDBGridEhStyle::DrawSortMarker(TCanvas* Canvas, TSortMarkerStyleEh SMStyle, const TRect& ARect,
                                    bool Highlighted, TSortMarkerEh SortMarker, TColumnEh* Column) {
    // No marker means no drawing and no pen change.
    if (SortMarker == smNoneEh) return;
    TCustomDBGridEh* grid = Column ? Column->Grid() : nullptr;
    // The pen colour is restored afterwards, since the frame styles change it.
    const TColor savedPen = Canvas->Pen()->Color();
    // The pen comes back through its change handler, which may raise.
    TryFinally(
        [&] {
            const bool up = SortMarker == smUpEh;
            // Without a column, and so without a grid, the system shadow and face colours stand in
            // for the grid's line colours.
            const TColor dark = grid ? DarkLineColor(grid) : clBtnShadow;
            const TColor bright = grid ? BrightLineColor(grid) : clBtnFace;

            switch (ActualSortMarkerStyle(SMStyle)) {
            case smstClassicEh:
                // Classic markers are the list's bitmaps drawn at the rectangle's top-left corner,
                // without scaling.
                SortMarkerImageList()->Draw(Canvas, ARect.Left, ARect.Top, up ? 4 : 3);
                return;
            case smst3DFrameEh: {
                // mid is the rectangle's horizontal centre.
                const int mid = (ARect.Left + ARect.Right) / 2;
                const TColor shade = InterpolateColor(dark, cl3DDkShadow, 85);
                if (up) {
                    // The up marker's base and right slope are in the window colour and its left
                    // slope in the shaded dark colour; the down marker swaps these roles.
                    Canvas->Pen()->SetColor(clWindow);
                    const TPoint pts[] = {{ARect.Left + 1, ARect.Bottom},
                                          {ARect.Right, ARect.Bottom},
                                          {mid + 1, ARect.Top - 1}};
                    Canvas->Polyline(pts, 3);
                    Canvas->Pen()->SetColor(shade);
                    Canvas->MoveTo(ARect.Left, ARect.Bottom);
                    Canvas->LineTo(mid, ARect.Top - 1);
                } else {
                    Canvas->Pen()->SetColor(shade);
                    const TPoint pts[] = {
                        {mid, ARect.Bottom}, {ARect.Left, ARect.Top}, {ARect.Right, ARect.Top}};
                    Canvas->Polyline(pts, 3);
                    Canvas->Pen()->SetColor(clWindow);
                    Canvas->MoveTo(mid + 1, ARect.Bottom);
                    Canvas->LineTo(ARect.Right + 1, ARect.Top - 1);
                }
                return;
            }
            case smstFrameEh: {
                const int mid = (ARect.Left + ARect.Right) / 2;
                // A highlighted marker takes the selection font colour so it stays visible on the
                // selection.
                Canvas->Pen()->SetColor(Highlighted ? GetSelectionFontColor()
                                                    : InterpolateColor(dark, cl3DDkShadow, 50));
                if (up) {
                    const TPoint pts[] = {{mid, ARect.Top},
                                          {ARect.Right, ARect.Bottom},
                                          {ARect.Left, ARect.Bottom},
                                          {mid, ARect.Top}};
                    Canvas->Polyline(pts, 4);
                } else {
                    const TPoint pts[] = {{mid, ARect.Bottom},
                                          {ARect.Right, ARect.Top},
                                          {ARect.Left, ARect.Top},
                                          {mid, ARect.Bottom}};
                    Canvas->Polyline(pts, 4);
                }
                return;
            }
            case smstSolidEh: {
                TColor color;
                if (Highlighted) {
                    color = GetSelectionFontColor();
                } else if (grid && grid->TitleParams()->GetActualFillStyle() == cfstThemedEh &&
                           !grid->GridLineParams()->DarkColorAssigned()) {
                    color = dark;
                } else {
                    color = InterpolateColor(dark, bright, 128);
                }
                std::vector<TPoint> lines;
                // Points come in pairs, one pair per row, from x i to 9 - i: for a down marker row
                // 0 spans 0 to 9 and row 4 spans 4 to 5; up flips the rows.
                for (int i = 0; i < 5; ++i) {
                    const int y = up ? 4 - i : i;
                    lines.push_back(TPoint{i, y});
                    lines.push_back(TPoint{9 - i, y});
                }
                // Start and end colours are the same, so the marker is one flat colour.
                PaintGradientLines(Canvas, TPoint{ARect.Left, ARect.Top}, lines, color, color);
                return;
            }
            case smstThemeDefinedEh:
                // The theme's own arrow element is drawn into the given rectangle.
                StyleServices()->DrawElement(
                    Canvas->Handle(),
                    TCustomStyleServices::GetElementDetails(up ? thHeaderSortArrowSortedUp
                                                               : thHeaderSortArrowSortedDown),
                    ARect);
                return;
            default:
                return;
            }
        },
        [&] { Canvas->Pen()->SetColor(savedPen); });
}

// ---------------------------------------------------------------------------------------------
// A style placed on a form is stored and read with it.

KVT_ENUM_DECL(TEditButtonStyleEh)
KVT_ENUM_DECL(TSortMarkerStyleEh)
KVT_ENUM_TYPE(TGridThemeTitleFillElementEh, gtfeHeaderItemEh, gtfeSplitButtonEh)

KVT_PUBLISHED(TDBGridEhStyle) {
    using C = TDBGridEhStyle;
    // The stored default of -1 is what GetDataCellHorzOffset turns into 3.
    P.Prop("DataCellHorzOffset", &C::DataCellHorzOffset, &C::SetDataCellHorzOffset).Default(-1);
    P.Prop("DefaultSortMarkerStyle", &C::DefaultSortMarkerStyle, &C::SetDefaultSortMarkerStyle)
        .Default(smstFrameEh);
    P.Prop("FinishLoadingStatusRenderDuration", &C::FinishLoadingStatusRenderDuration,
           &C::SetFinishLoadingStatusRenderDuration);
    P.Prop("GradientEnabledInClassicTheme", &C::GradientEnabledInClassicTheme,
           &C::SetGradientEnabledInClassicTheme)
        .Default(false);
    P.Prop("InTitleFitlerButtonStyle", &C::InTitleFitlerButtonStyle, &C::SetInTitleFitlerButtonStyle);
    P.Prop("IsDrawFocusRect", &C::IsDrawFocusRect, &C::SetIsDrawFocusRect).Default(true);
    P.Prop("LuminateSelection", &C::LuminateSelection, &C::SetLuminateSelection).Default(true);
    // The event is exposed through the field itself, for both reading and writing.
    P.Prop("OnGetSubtitleRowColor", &C::OnGetSubtitleRowColor, &C::OnGetSubtitleRowColor);
    P.Prop("SelectionColor", &C::SelectionColor, &C::SetSelectionColor).Default(clDefault);
    P.Prop("SelectionFontColor", &C::SelectionFontColor, &C::SetSelectionFontColor).Default(clDefault);
    P.Prop("SelectionInactiveColor", &C::SelectionInactiveColor, &C::SetSelectionInactiveColor)
        .Default(clDefault);
    P.Prop("SortMarkerStyle", &C::SortMarkerStyle, &C::SetSortMarkerStyle);
    P.Prop("StartLoadingStatusRenderDuration", &C::StartLoadingStatusRenderDuration,
           &C::SetStartLoadingStatusRenderDuration);
    P.Prop("ThemeTitleFillElement", &C::ThemeTitleFillElement, &C::SetThemeTitleFillElement);
}

// Registers the class under its name so a stored style can be created when a form is read.
KVT_REGISTER_CLASS(TDBGridEhStyle)
