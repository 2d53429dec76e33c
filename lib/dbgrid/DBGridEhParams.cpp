// The data grid's appearance objects: defaults that follow the grid, stored
// flags, actual fill styles and fonts that follow the grid's font.

#include "lib/dbgrid/DBGridEhParams.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Shared default for the title, indicator and footer line colors, both horizontal and vertical.
// Any of those whose own color is clDefault follows the dark color of the grid's line-color
// object, so changing that one object recolors all of them.
TColor DarkLine(TCustomDBGridEh* Grid) {
    return Grid->GridLineColors()->GetDarkColor();
}

// True while the grid is streamed in. The font handlers check it so that a stored font being read
// does not clear the parent-font flag that was read with it.
bool Loading(TCustomDBGridEh* Grid) {
    return Grid->ComponentState().Contains(csLoading);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Titles

TDBGridTitleParamsEh::TDBGridTitleParamsEh(TCustomDBGridEh* AGrid)
    : FGrid(AGrid), FImageChangeLink(std::make_unique<TChangeLink>()), FFont(std::make_unique<TFont>()) {
    // The grid's font is copied before OnChange is attached, so this first copy, made when
    // FParentFont starts true, never reaches TitleFontChanged while the object is still being
    // built.
    FImageChangeLink->OnChange = TNotifyEvent(this, &TDBGridTitleParamsEh::ImagesChanged);
    RefreshParentFont();
    FFont->OnChange = TNotifyEvent(this, &TDBGridTitleParamsEh::TitleFontChanged);
}

TDBGridTitleParamsEh::~TDBGridTitleParamsEh() {
    // Unregistering the link stops the list from calling ImagesChanged on this object after it is
    // gone. Notification nulls FImages when the list itself is freed, so a freed list is not
    // touched here.
    if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TDBGridTitleParamsEh::Assign(TPersistent* Source) {
    // A source of any other type is passed to the base Assign, which decides what to do with it.
    auto* s = dynamic_cast<TDBGridTitleParamsEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Fields are copied directly rather than through their setters. This avoids a repaint or
    // layout request per field; the single LayoutUpdate at the end covers them all.
    FVTitleMargin = s->FVTitleMargin;
    FColor = s->FColor;
    FSecondColor = s->FSecondColor;
    FRowLines = s->FRowLines;
    FRowHeight = s->FRowHeight;
    FMultiTitle = s->FMultiTitle;
    FSortMarkerStyle = s->FSortMarkerStyle;
    FHorzLineColor = s->FHorzLineColor;
    FVertLineColor = s->FVertLineColor;
    FFillStyle = s->FFillStyle;
    FBorderInFillStyle = s->FBorderInFillStyle;
    FHorzLines = s->FHorzLines;
    FVertLines = s->FVertLines;
    // The menu and the image list are watched for their freeing; the setters arrange that.
    SetPopupMenu(s->FPopupMenu);
    // These are the same steps as SetImages without its own layout request. The old list stops
    // notifying this object before the pointer is replaced, and the new list is asked to notify
    // the grid when it is freed.
    if (FImages != s->FImages) {
        if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages = s->FImages;
        if (FImages) {
            FImages->RegisterChanges(FImageChangeLink.get());
            FImages->FreeNotification(FGrid);
        }
    }
    // A font that follows the grid's is taken from this grid, not from the other one.
    FParentFont = s->FParentFont;
    if (FParentFont) {
        RefreshParentFont();
    } else {
        // The flag makes TitleFontChanged ignore the change events fired by Assign. The scope
        // guard resets it even if Assign throws, so later direct edits are still seen.
        FRefreshingFont = true;
        const auto done = qScopeGuard([&] { FRefreshingFont = false; });
        FFont->Assign(s->FFont.get());
    }
    // One request covers every copied value that sizes the title row: the margin, row lines, row
    // height, multi-title and font.
    LayoutUpdate();
}

void TDBGridTitleParamsEh::Repaint() {
    // Invalidates the whole grid. It is used for changes that alter only colors or drawing, not
    // sizes.
    FGrid->Invalidate();
}

void TDBGridTitleParamsEh::LayoutUpdate() {
    // Used where a value can change the title row's height or the width of its bands, which a
    // plain repaint would not recompute.
    FGrid->RequestLayoutUpdate();
}

void TDBGridTitleParamsEh::LinesChanged() {
    // The title row's height holds its own bottom line when the grid draws no row lines, and the
    // bands of multi-level titles are as wide as their columns with the lines between them: both
    // are laid out anew, or the row and the bands would be painted at their old sizes.
    LayoutUpdate();
    Repaint();
}

// Reached from the row-count and row-height setters. Only one of the two updates is requested,
// never both.
void TDBGridTitleParamsEh::TopPanelsOrLayoutUpdate() {
    // The grouping panel shows column titles at the title height: it is laid out anew with them.
    if (FGrid->DataGrouping() && FGrid->DataGrouping()->GroupPanelVisible())
        FGrid->UpdateGroupingPanelLayout();
    else
        LayoutUpdate();
}

void TDBGridTitleParamsEh::SetVTitleMargin(int Value) {
    // Each setter compares before storing, so writing the current value requests no layout or
    // repaint.
    if (FVTitleMargin == Value) return;
    FVTitleMargin = Value;
    LayoutUpdate();
}

void TDBGridTitleParamsEh::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    // The old list is released before the pointer changes; otherwise its later changes would still
    // call ImagesChanged.
    if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages = Value;
    if (FImages) {
        FImages->RegisterChanges(FImageChangeLink.get());
        FImages->FreeNotification(FGrid);
    }
    LayoutUpdate();
}

void TDBGridTitleParamsEh::ImagesChanged(TObject*) {
    LayoutUpdate();
}

// Only removals matter. A freed menu or image list is dropped so no dangling pointer is kept.
// Losing the image list can change the title layout; losing the menu cannot, so only the former
// asks for layout.
void TDBGridTitleParamsEh::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation != opRemove) return;
    if (AComponent == FPopupMenu) FPopupMenu = nullptr;
    // The list is being freed: it has let go of the change link already, and is not asked again.
    if (AComponent == FImages) {
        FImages = nullptr;
        LayoutUpdate();
    }
}

TColor TDBGridTitleParamsEh::Color() const {
    // Read is given the grid's FixedColor as its fallback, so the titles and the indicator share
    // the same default.
    return FColor.Read(FGrid->FixedColor());
}

void TDBGridTitleParamsEh::SetColor(TColor Value) {
    if (FColor.Write(Value)) Repaint();
}

void TDBGridTitleParamsEh::SetColorStored(bool Value) {
    // The stored-flag write gets the same fallback that Color reads with, so both agree on the
    // value in effect.
    if (FColor.WriteStored(Value, FGrid->FixedColor())) Repaint();
}

TColor TDBGridTitleParamsEh::DefaultSecondColor() const {
    // The second color defaults to the grid's own background color, not to the fixed color used by
    // Color.
    return FGrid->Color();
}

TColor TDBGridTitleParamsEh::SecondColor() const {
    return FSecondColor.Read(DefaultSecondColor());
}

void TDBGridTitleParamsEh::SetSecondColor(TColor Value) {
    if (FSecondColor.Write(Value)) Repaint();
}

void TDBGridTitleParamsEh::SetSecondColorStored(bool Value) {
    if (FSecondColor.WriteStored(Value, DefaultSecondColor())) Repaint();
}

void TDBGridTitleParamsEh::SetRowLines(int Value) {
    // Negative counts are clamped before the comparison. For example, SetRowLines(-3) stores 0,
    // and if 0 is already stored nothing is laid out.
    Value = std::max(0, Value);
    if (FRowLines == Value) return;
    FRowLines = Value;
    TopPanelsOrLayoutUpdate();
}

void TDBGridTitleParamsEh::SetRowHeight(int Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    TopPanelsOrLayoutUpdate();
}

void TDBGridTitleParamsEh::SetMultiTitle(bool Value) {
    if (FMultiTitle == Value) return;
    FMultiTitle = Value;
    LayoutUpdate();
}

// Turning it on copies the grid's font at once. Turning it off keeps the current copy, which from
// then on changes only by direct edits.
void TDBGridTitleParamsEh::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    RefreshParentFont();
    Repaint();
}

// Does nothing unless the font follows the grid. The copy runs under FRefreshingFont, so
// TitleFontChanged does not mistake it for a user edit. Called from the constructor, Assign and
// SetParentFont.
void TDBGridTitleParamsEh::RefreshParentFont() {
    if (!FParentFont) return;
    FRefreshingFont = true;
    const auto done = qScopeGuard([&] { FRefreshingFont = false; });
    FFont->Assign(FGrid->Font());
}

void TDBGridTitleParamsEh::TitleFontChanged(TObject*) {
    // Changes from RefreshParentFont or Assign end here. Any other change is taken as a direct
    // edit and clears FParentFont without calling SetParentFont, unless the grid itself is
    // changing the font or loading. Layout is asked for only while titles are shown.
    if (FRefreshingFont) return;
    if (!FGrid->FSelfChangingTitleFont && !Loading(FGrid)) FParentFont = false;
    if (FGrid->Options().Contains(dgTitles)) LayoutUpdate();
}

void TDBGridTitleParamsEh::SetPopupMenu(TPopupMenu* Value) {
    FPopupMenu = Value;
    if (Value) Value->FreeNotification(FGrid);
}

TSortMarkerStyleEh TDBGridTitleParamsEh::SortMarkerStyle() const {
    // The default marker style comes from the grid's paint style, so it changes when the paint
    // style does.
    return FSortMarkerStyle.Read(FGrid->PaintStyle().SortMarkerStyle());
}

void TDBGridTitleParamsEh::SetSortMarkerStyle(TSortMarkerStyleEh Value) {
    if (FSortMarkerStyle.Write(Value)) Repaint();
}

void TDBGridTitleParamsEh::SetSortMarkerStyleStored(bool Value) {
    if (FSortMarkerStyle.WriteStored(Value, FGrid->PaintStyle().SortMarkerStyle())) Repaint();
}

// Both default line colors are the same dark color; they are kept as separate methods per
// direction.
TColor TDBGridTitleParamsEh::DefaultHorzLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridTitleParamsEh::DefaultVertLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridTitleParamsEh::GetHorzLineColor() {
    // clDefault is the marker meaning "follow the grid": GetHorzLineColor then returns the shared
    // dark color in place of the stored value.
    return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}

TColor TDBGridTitleParamsEh::GetVertLineColor() {
    return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}

void TDBGridTitleParamsEh::SetHorzLineColor(TColor Value) {
    if (FHorzLineColor == Value) return;
    FHorzLineColor = Value;
    Repaint();
}

void TDBGridTitleParamsEh::SetVertLineColor(TColor Value) {
    if (FVertLineColor == Value) return;
    FVertLineColor = Value;
    Repaint();
}

void TDBGridTitleParamsEh::SetFillStyle(TGridCellFillStyleEh Value) {
    if (FFillStyle == Value) return;
    FFillStyle = Value;
    Repaint();
}

void TDBGridTitleParamsEh::SetBorderInFillStyle(bool Value) {
    if (FBorderInFillStyle == Value) return;
    FBorderInFillStyle = Value;
    LayoutUpdate();
}

bool TDBGridTitleParamsEh::HorzLines() const {
    // The default follows the grid's dgRowLines option, the same option the indicator and footer
    // read.
    return FHorzLines.Read(FGrid->Options().Contains(dgRowLines));
}

void TDBGridTitleParamsEh::SetHorzLines(bool Value) {
    // Title line changes call LinesChanged, which lays out and repaints. The indicator and footer
    // setters only repaint.
    if (FHorzLines.Write(Value)) LinesChanged();
}

void TDBGridTitleParamsEh::SetHorzLinesStored(bool Value) {
    if (FHorzLines.WriteStored(Value, FGrid->Options().Contains(dgRowLines))) LinesChanged();
}

bool TDBGridTitleParamsEh::VertLines() const {
    return FVertLines.Read(FGrid->Options().Contains(dgColLines));
}

void TDBGridTitleParamsEh::SetVertLines(bool Value) {
    if (FVertLines.Write(Value)) LinesChanged();
}

void TDBGridTitleParamsEh::SetVertLinesStored(bool Value) {
    if (FVertLines.WriteStored(Value, FGrid->Options().Contains(dgColLines))) LinesChanged();
}

// The stored style is mapped to one that can be drawn now. Default gives themed, or gradient on a
// flat grid, only with dghFixed3D and themes, and otherwise solid. Example: Themed with themes
// off, dghFixed3D on and gradients enabled gives gradient; if either of the last two is off it
// gives solid. Unknown styles give solid.
TGridCellFillStyleEh TDBGridTitleParamsEh::GetActualFillStyle() {
    const bool themes = ThemesInUse();
    const bool gradientOk = FGrid->PaintStyle().GradientEnabledInClassicTheme();
    const bool fixed3D = FGrid->OptionsEh().Contains(dghFixed3D);
    switch (FFillStyle) {
    case cfstDefaultEh:
        if (fixed3D && themes) return FGrid->Flat() ? cfstGradientEh : cfstThemedEh;
        return cfstSolidEh;
    case cfstThemedEh:
        if (themes) return cfstThemedEh;
        return fixed3D && gradientOk ? cfstGradientEh : cfstSolidEh;
    case cfstGradientEh:
        return themes || gradientOk ? cfstGradientEh : cfstSolidEh;
    default:
        return cfstSolidEh;
    }
}

// ---------------------------------------------------------------------------------------------
// Indicator

void TDBGridIndicatorParamsEh::Repaint() {
    FGrid->Invalidate();
}

// Assign ends in a repaint only, since none of the indicator values copied here size anything.
void TDBGridIndicatorParamsEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridIndicatorParamsEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FColor = s->FColor;
    FHorzLineColor = s->FHorzLineColor;
    FVertLineColor = s->FVertLineColor;
    FFillStyle = s->FFillStyle;
    FHorzLines = s->FHorzLines;
    FVertLines = s->FVertLines;
    // The step is copied as is; SetRecNoShowStep applies no range either.
    FRecNoShowStep = s->FRecNoShowStep;
    Repaint();
}

TColor TDBGridIndicatorParamsEh::Color() const {
    return FColor.Read(FGrid->FixedColor());
}

void TDBGridIndicatorParamsEh::SetColor(TColor Value) {
    if (FColor.Write(Value)) Repaint();
}

void TDBGridIndicatorParamsEh::SetColorStored(bool Value) {
    if (FColor.WriteStored(Value, FGrid->FixedColor())) Repaint();
}

TColor TDBGridIndicatorParamsEh::DefaultHorzLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridIndicatorParamsEh::DefaultVertLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridIndicatorParamsEh::GetHorzLineColor() {
    return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}

TColor TDBGridIndicatorParamsEh::GetVertLineColor() {
    return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}

void TDBGridIndicatorParamsEh::SetHorzLineColor(TColor Value) {
    if (FHorzLineColor == Value) return;
    FHorzLineColor = Value;
    Repaint();
}

void TDBGridIndicatorParamsEh::SetVertLineColor(TColor Value) {
    if (FVertLineColor == Value) return;
    FVertLineColor = Value;
    Repaint();
}

void TDBGridIndicatorParamsEh::SetFillStyle(TGridCellFillStyleEh Value) {
    if (FFillStyle == Value) return;
    FFillStyle = Value;
    Repaint();
}

bool TDBGridIndicatorParamsEh::HorzLines() const {
    return FHorzLines.Read(FGrid->Options().Contains(dgRowLines));
}

void TDBGridIndicatorParamsEh::SetHorzLines(bool Value) {
    if (FHorzLines.Write(Value)) Repaint();
}

void TDBGridIndicatorParamsEh::SetHorzLinesStored(bool Value) {
    if (FHorzLines.WriteStored(Value, FGrid->Options().Contains(dgRowLines))) Repaint();
}

bool TDBGridIndicatorParamsEh::VertLines() const {
    return FVertLines.Read(FGrid->Options().Contains(dgColLines));
}

void TDBGridIndicatorParamsEh::SetVertLines(bool Value) {
    if (FVertLines.Write(Value)) Repaint();
}

void TDBGridIndicatorParamsEh::SetVertLinesStored(bool Value) {
    if (FVertLines.WriteStored(Value, FGrid->Options().Contains(dgColLines))) Repaint();
}

void TDBGridIndicatorParamsEh::SetRecNoShowStep(int Value) {
    if (FRecNoShowStep == Value) return;
    FRecNoShowStep = Value;
    Repaint();
}

// Unlike the titles, Themed is returned as themed even when themes are off, and Default ignores
// whether gradients are enabled in the classic theme.
TGridCellFillStyleEh TDBGridIndicatorParamsEh::GetActualFillStyle() {
    const bool themes = ThemesInUse();
    switch (FFillStyle) {
    case cfstDefaultEh:
        // As the titles do by default.
        if (FGrid->OptionsEh().Contains(dghFixed3D) && themes)
            return FGrid->Flat() ? cfstGradientEh : cfstThemedEh;
        return cfstSolidEh;
    case cfstThemedEh:
        return cfstThemedEh;
    case cfstGradientEh:
        return themes || FGrid->PaintStyle().GradientEnabledInClassicTheme() ? cfstGradientEh : cfstSolidEh;
    default:
        return cfstSolidEh;
    }
}

// ---------------------------------------------------------------------------------------------
// Footers

TDBGridFooterParamsEh::TDBGridFooterParamsEh(TCustomDBGridEh* AGrid)
    : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
    // As with the titles, the grid's font is copied before the handler is attached, so the first
    // copy never reaches FooterFontChanged.
    RefreshParentFont();
    FFont->OnChange = TNotifyEvent(this, &TDBGridFooterParamsEh::FooterFontChanged);
}

// Nothing to release by hand: the footer holds no image list or change link.
TDBGridFooterParamsEh::~TDBGridFooterParamsEh() = default;

void TDBGridFooterParamsEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridFooterParamsEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FColor = s->FColor;
    FFillStyle = s->FFillStyle;
    FHorzLineColor = s->FHorzLineColor;
    FVertLineColor = s->FVertLineColor;
    FRowHeight = s->FRowHeight;
    FRowLines = s->FRowLines;
    FHorzLines = s->FHorzLines;
    FVertLines = s->FVertLines;
    FParentFont = s->FParentFont;
    if (FParentFont) {
        RefreshParentFont();
    } else {
        FRefreshingFont = true;
        const auto done = qScopeGuard([&] { FRefreshingFont = false; });
        FFont->Assign(s->FFont.get());
    }
    // A single layout request follows all copied values, including font, row height and row lines.
    FGrid->RequestLayoutUpdate();
}

void TDBGridFooterParamsEh::Repaint() {
    FGrid->Invalidate();
}

void TDBGridFooterParamsEh::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    Repaint();
}

TColor TDBGridFooterParamsEh::GetColor() const {
    // clDefault makes the footer follow the grid's own color. FColor is a plain value here, not a
    // stored-flag object as in the titles.
    return FColor == clDefault ? FGrid->Color() : FColor;
}

void TDBGridFooterParamsEh::SetFillStyle(TGridCellFillStyleEh Value) {
    if (FFillStyle == Value) return;
    FFillStyle = Value;
    Repaint();
}

void TDBGridFooterParamsEh::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    RefreshParentFont();
    Repaint();
}

void TDBGridFooterParamsEh::RefreshParentFont() {
    if (!FParentFont) return;
    FRefreshingFont = true;
    const auto done = qScopeGuard([&] { FRefreshingFont = false; });
    FFont->Assign(FGrid->Font());
}

void TDBGridFooterParamsEh::FooterFontChanged(TObject*) {
    if (FRefreshingFont) return;
    // The same rule as TitleFontChanged, but a layout is requested on every direct edit, with no
    // check of a grid option.
    if (!FGrid->FSelfChangingFooterFont && !Loading(FGrid)) FParentFont = false;
    FGrid->RequestLayoutUpdate();
}

void TDBGridFooterParamsEh::SetRowHeight(int Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    FGrid->RequestLayoutUpdate();
}

// Unlike the titles' row count, no lower bound is applied here.
void TDBGridFooterParamsEh::SetRowLines(int Value) {
    if (FRowLines == Value) return;
    FRowLines = Value;
    FGrid->RequestLayoutUpdate();
}

TColor TDBGridFooterParamsEh::DefaultHorzLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridFooterParamsEh::DefaultVertLineColor() {
    return DarkLine(FGrid);
}

TColor TDBGridFooterParamsEh::GetHorzLineColor() {
    return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}

TColor TDBGridFooterParamsEh::GetVertLineColor() {
    return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}

void TDBGridFooterParamsEh::SetHorzLineColor(TColor Value) {
    if (FHorzLineColor == Value) return;
    FHorzLineColor = Value;
    Repaint();
}

void TDBGridFooterParamsEh::SetVertLineColor(TColor Value) {
    if (FVertLineColor == Value) return;
    FVertLineColor = Value;
    Repaint();
}

bool TDBGridFooterParamsEh::HorzLines() const {
    return FHorzLines.Read(FGrid->Options().Contains(dgRowLines));
}

void TDBGridFooterParamsEh::SetHorzLines(bool Value) {
    if (FHorzLines.Write(Value)) Repaint();
}

void TDBGridFooterParamsEh::SetHorzLinesStored(bool Value) {
    if (FHorzLines.WriteStored(Value, FGrid->Options().Contains(dgRowLines))) Repaint();
}

bool TDBGridFooterParamsEh::VertLines() const {
    return FVertLines.Read(FGrid->Options().Contains(dgColLines));
}

void TDBGridFooterParamsEh::SetVertLines(bool Value) {
    if (FVertLines.Write(Value)) Repaint();
}

void TDBGridFooterParamsEh::SetVertLinesStored(bool Value) {
    if (FVertLines.WriteStored(Value, FGrid->Options().Contains(dgColLines))) Repaint();
}

// On a flat grid, dghFooter3D alone gives gradient, even without themes. On other grids it gives
// themed only with themes in use. Example: a non-flat grid with dghFooter3D on and themes off
// gives solid.
TGridCellFillStyleEh TDBGridFooterParamsEh::GetActualFillStyle() {
    const bool themes = ThemesInUse();
    const bool footer3D = FGrid->OptionsEh().Contains(dghFooter3D);
    switch (FFillStyle) {
    case cfstDefaultEh:
        if (FGrid->Flat()) return footer3D ? cfstGradientEh : cfstSolidEh;
        return footer3D && themes ? cfstThemedEh : cfstSolidEh;
    case cfstThemedEh:
        return cfstThemedEh;
    case cfstGradientEh:
        return themes || FGrid->PaintStyle().GradientEnabledInClassicTheme() ? cfstGradientEh : cfstSolidEh;
    default:
        return cfstSolidEh;
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

TDBGridLineParamsEh::TDBGridLineParamsEh(TCustomDBGridEh* AGrid) : TDBAxisGridLineParamsEh(AGrid) {}

TCustomDBGridEh* TDBGridLineParamsEh::DBGrid() const {
    // The constructor only accepts a TCustomDBGridEh, which is what this downcast of the base's
    // grid pointer relies on.
    return static_cast<TCustomDBGridEh*>(FGrid);
}

bool TDBGridLineParamsEh::DefaultDataHorzLines() {
    // The data-area lines default to the same grid options the titles, indicator and footer fall
    // back on.
    return DBGrid()->Options().Contains(dgRowLines);
}

bool TDBGridLineParamsEh::DefaultDataVertLines() {
    return DBGrid()->Options().Contains(dgColLines);
}

// Checked in order: an explicit scheme wins, then a themed actual title fill gives the themed
// scheme, then themes or a flat grid give flat, and otherwise classic. The result therefore
// depends on the title fill rules above.
TDBGridLinesColorSchemeEh TDBGridLineParamsEh::GetActualColorScheme() {
    if (FColorScheme != glcsDefaultEh) return FColorScheme;
    TCustomDBGridEh* g = DBGrid();
    if (g->TitleParams()->GetActualFillStyle() == cfstThemedEh) return glcsThemedEh;
    if (ThemesInUse() || g->Flat()) return glcsFlatEh;
    return glcsClassicEh;
}

// An explicit color wins. Otherwise the bright color is used only when the footer is not 3D and
// its actual color is clWindow, for example a footer with clDefault on a grid colored clWindow;
// every other case uses the dark color.
TColor TDBGridLineParamsEh::GetVertAreaContraVertColor() {
    if (FVertAreaContraVertColor != clDefault) return FVertAreaContraVertColor;
    TCustomDBGridEh* g = DBGrid();
    if (!g->OptionsEh().Contains(dghFooter3D) && g->FooterParams()->GetColor() == clWindow)
        return GetBrightColor();
    return GetDarkColor();
}

void TDBGridLineParamsEh::WriteVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) {
    // The old style is saved before the base stores the new one, since the option change below
    // depends on the transition.
    const TDrawEmptySpaceStyle old = FVertEmptySpaceStyle;
    TDBAxisGridLineParamsEh::WriteVertEmptySpaceStyle(Value);
    TCustomDBGridEh* g = DBGrid();
    // Without a grid, only the style is stored.
    if (!g) return;
    // Only a move into or out of dessNonEh toggles dghExtendVertLines. Switching between two
    // non-none styles leaves a hand-set option as it is.
    if (old == dessNonEh && Value != dessNonEh)
        g->FOptionsEh.Include(dghExtendVertLines);
    else if (old != dessNonEh && Value == dessNonEh)
        g->FOptionsEh.Exclude(dghExtendVertLines);
    // The base grid's goExtendVertLines is made to mirror dghExtendVertLines on every call,
    // whether or not the toggle above changed it.
    TGridOptions base = g->GridOptions();
    if (g->FOptionsEh.Contains(dghExtendVertLines))
        base.Include(goExtendVertLines);
    else
        base.Exclude(goExtendVertLines);
    g->SetGridOptions(base);
    g->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Tree view

void TGridTreeViewParamsEh::Assign(TPersistent* Source) {
    // Only the glyph style and the tree-lines flag are copied, followed by one repaint.
    auto* s = dynamic_cast<TGridTreeViewParamsEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FGlyphStyle = s->FGlyphStyle;
    FShowTreeLines = s->FShowTreeLines;
    FGrid->Invalidate();
}

void TGridTreeViewParamsEh::SetGlyphStyle(TTreeViewGlyphStyleEh Value) {
    if (FGlyphStyle == Value) return;
    FGlyphStyle = Value;
    FGrid->Invalidate();
}

void TGridTreeViewParamsEh::SetShowTreeLines(bool Value) {
    if (FShowTreeLines == Value) return;
    FShowTreeLines = Value;
    FGrid->Invalidate();
}

TTreeViewGlyphStyleEh TGridTreeViewParamsEh::GetActualGlyphStyle() {
    // tvgsDefaultEh defers to the grid's paint style, so the actual glyph style follows that style
    // until one is set here.
    if (FGlyphStyle != tvgsDefaultEh) return FGlyphStyle;
    return FGrid->PaintStyle().GetActualTreeGlyphStyle();
}

// ---------------------------------------------------------------------------------------------
// Background

void TDBGridBackgroundDataEh::Assign(TPersistent* Source) {
    // The exclusion flags are taken only from a source of the same type. The base Assign runs for
    // any source, so the picture settings still come across from a plain background object.
    if (auto* s = dynamic_cast<TDBGridBackgroundDataEh*>(Source)) {
        FExcludeIndicator = s->FExcludeIndicator;
        FExcludeTitle = s->FExcludeTitle;
        FExcludeFooter = s->FExcludeFooter;
    }
    // The picture and its placement; the base tells the grid once.
    TGridBackgroundDataEh::Assign(Source);
}

// Each exclusion setter calls Changed only on a real change, so writing the current value does not
// notify.
void TDBGridBackgroundDataEh::SetExcludeIndicator(bool Value) {
    if (FExcludeIndicator == Value) return;
    FExcludeIndicator = Value;
    Changed();
}

void TDBGridBackgroundDataEh::SetExcludeTitle(bool Value) {
    if (FExcludeTitle == Value) return;
    FExcludeTitle = Value;
    Changed();
}

void TDBGridBackgroundDataEh::SetExcludeFooter(bool Value) {
    if (FExcludeFooter == Value) return;
    FExcludeFooter = Value;
    Changed();
}

// The base rectangle is trimmed per flag. Excluding the footer ends it where the grid's rows end,
// excluding the indicator moves the left edge by the frozen boundary, and excluding the title
// moves the top by the fixed boundary. Example: a top of 0 with a fixed boundary of 20 gives a top
// of 20.
void TDBGridBackgroundDataEh::BoundRect(const TGridDrawInfoEh& DrawInfo, TRect& Rect) {
    TGridBackgroundDataEh::BoundRect(DrawInfo, Rect);
    if (FExcludeFooter) Rect.Bottom = DrawInfo.Vert.GridExtent;
    if (FExcludeIndicator) Rect.Left += DrawInfo.Horz.NoFrozenBoundary;
    if (FExcludeTitle) Rect.Top += DrawInfo.Vert.FixedBoundary;
}

// ---------------------------------------------------------------------------------------------
// Highlighted texts

TGridHighlightTextParamsEh::TGridHighlightTextParamsEh() : FColumnsList(std::make_unique<TColumnsEhList>()) {}

TGridHighlightTextParamsEh::~TGridHighlightTextParamsEh() = default;

// The items are copied into this object's own list rather than keeping Value. A null Value leaves
// the list empty.
void TGridHighlightTextParamsEh::SetColumnsList(TColumnsEhList* Value) {
    FColumnsList->Clear();
    if (!Value) return;
    for (int i = 0; i < Value->Count(); ++i)
        FColumnsList->Add(Value->Items(i));
}

// ---------------------------------------------------------------------------------------------
// The grid's factories of the line and background objects

TGridLineColorsEh* TCustomDBGridEh::CreateGridLineColors() {
    // The line-color object made here is the type that DarkLine and GetActualColorScheme read
    // through GridLineColors.
    return new TDBGridLineParamsEh(this);
}

// The background object is made of the data grid's type, so the title, indicator and footer
// exclusions take effect in BoundRect.
TGridBackgroundDataEh* TCustomDBGridEh::CreateBackgroundData() {
    return new TDBGridBackgroundDataEh(this);
}
