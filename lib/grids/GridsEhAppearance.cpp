// Appearance objects owned by the grid: line colours, a line pen description, the per-colour
// segment cache, the margins around the cells, the background picture and the hot-track spot.

#include "lib/grids/GridsEh.h"

#include "platform/classes/TypInfo.h"
#include "platform/ui/ControlsTypInfo.h"

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------------------------------------
// Line colours

TGridLineColorsEh::TGridLineColorsEh(TCustomGridEh* AGrid) : FGrid(AGrid) {}

// The copy goes straight into the fields rather than through the setters, so a full copy costs one
// grid repaint instead of one for each of the eighteen colours.
void TGridLineColorsEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TGridLineColorsEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FBrightColor = s->FBrightColor;
    FDarkColor = s->FDarkColor;
    FDataHorzColor = s->FDataHorzColor;
    FDataVertColor = s->FDataVertColor;
    FFixedHorzColor = s->FFixedHorzColor;
    FFixedVertColor = s->FFixedVertColor;
    FHorzAreaContraBorderColor = s->FHorzAreaContraBorderColor;
    FHorzAreaContraHorzColor = s->FHorzAreaContraHorzColor;
    FHorzAreaContraVertColor = s->FHorzAreaContraVertColor;
    FHorzAreaFrozenBorderColor = s->FHorzAreaFrozenBorderColor;
    FHorzAreaFrozenHorzColor = s->FHorzAreaFrozenHorzColor;
    FHorzAreaFrozenVertColor = s->FHorzAreaFrozenVertColor;
    FVertAreaContraBorderColor = s->FVertAreaContraBorderColor;
    FVertAreaContraHorzColor = s->FVertAreaContraHorzColor;
    FVertAreaContraVertColor = s->FVertAreaContraVertColor;
    FVertAreaFrozenBorderColor = s->FVertAreaFrozenBorderColor;
    FVertAreaFrozenHorzColor = s->FVertAreaFrozenHorzColor;
    FVertAreaFrozenVertColor = s->FVertAreaFrozenVertColor;
    if (FGrid) FGrid->InvalidateGrid();
}

// Shared by the colour setters: it repaints only on a real change, so setting a colour to the
// value it already has costs nothing.
void TGridLineColorsEh::SetColorField(TColor& Field, TColor Value) {
    if (Field == Value) return;
    Field = Value;
    if (FGrid) FGrid->InvalidateGrid();
}

// Cells past the last column or row take the contra colours, and being past the last row wins when
// both apply. Fixed cells that are not frozen get the dark colour. For example, with FixedCols 3
// and FrozenColCount 1, columns 0 and 1 are dark and column 2 gets the bright colour.
TColor TGridLineColorsEh::GetCellLineColor(int ACol, int ARow) {
    const auto* g = FGrid;
    if (ACol >= g->ColCount() || ARow >= g->RowCount()) {
        if (ARow >= g->RowCount()) return GetVertAreaContraVertColor();
        return GetHorzAreaContraHorzColor();
    }
    if (ACol < g->FixedCols() - g->FrozenColCount() || ARow < g->FixedRows() - g->FrozenRowCount())
        return GetDarkColor();
    return GetBrightColor();
}

// ACol equal to ColCount is the edge just after the last column, which gets the contra border
// colour.
TColor TGridLineColorsEh::GetColBorderColor(int ACol) {
    return ACol == FGrid->ColCount() ? GetVertAreaContraBorderColor() : GetBrightColor();
}

TColor TGridLineColorsEh::GetRowBorderColor(int, int ARow) {
    return ARow == FGrid->RowCount() ? GetHorzAreaContraBorderColor() : GetBrightColor();
}

// Only the last fixed column gets the frozen border colour, and only while there are frozen
// columns.
TColor TGridLineColorsEh::GetFrozenColBorderColor(int ACol) {
    if (FGrid->FrozenColCount() > 0 && ACol == FGrid->FixedCols() - 1) return GetVertAreaFrozenBorderColor();
    return GetBrightColor();
}

// The row counterpart of the frozen column border: it marks the last fixed row while there are
// frozen rows, but it falls back to the dark colour, not to a frozen area colour.
TColor TGridLineColorsEh::GetFrozenRowBorderColor(int, int ARow) {
    if (FGrid->FrozenRowCount() > 0 && ARow == FGrid->FixedRows() - 1) return GetDarkColor();
    return GetBrightColor();
}

namespace {
// clDefault in a field means unset. The getters below then derive the colour from the bright or
// dark colour, so changing those two also moves every unset colour.
TColor Or(TColor field, TColor fallback) {
    return field == clDefault ? fallback : field;
}
} // namespace

TColor TGridLineColorsEh::GetVertAreaFrozenVertColor() {
    return Or(FVertAreaFrozenVertColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetVertAreaFrozenHorzColor() {
    return Or(FVertAreaFrozenHorzColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetHorzAreaFrozenVertColor() {
    return Or(FHorzAreaFrozenVertColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetHorzAreaFrozenHorzColor() {
    return Or(FHorzAreaFrozenHorzColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetVertAreaFrozenBorderColor() {
    return Or(FVertAreaFrozenBorderColor, GetDarkColor());
}
TColor TGridLineColorsEh::GetHorzAreaFrozenBorderColor() {
    return Or(FHorzAreaFrozenBorderColor, GetDarkColor());
}
TColor TGridLineColorsEh::GetDataVertColor() {
    return Or(FDataVertColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetDataHorzColor() {
    return Or(FDataHorzColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetDarkColor() {
    // The dark colour defaults to mid grey.
    return Or(FDarkColor, TColor(RGB(128, 128, 128)));
}
// The grid colour goes through ColorToRGB, so a system colour that resolves to silver also
// switches the lines to grey.
TColor TGridLineColorsEh::GetBrightColor() {
    if (FBrightColor != clDefault) return FBrightColor;
    const TColor silver = RGB(192, 192, 192); // the base grid is never themed
    // On a silver grid silver lines would vanish: they go grey.
    if (FGrid && ColorToRGB(FGrid->Color()) == silver) return TColor(RGB(128, 128, 128));
    return silver;
}
TColor TGridLineColorsEh::GetFixedVertColor() {
    return Or(FFixedVertColor, GetDarkColor());
}
TColor TGridLineColorsEh::GetFixedHorzColor() {
    return Or(FFixedHorzColor, GetDarkColor());
}
TColor TGridLineColorsEh::GetVertAreaContraVertColor() {
    return Or(FVertAreaContraVertColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetVertAreaContraHorzColor() {
    return Or(FVertAreaContraHorzColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetHorzAreaContraVertColor() {
    return Or(FHorzAreaContraVertColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetHorzAreaContraHorzColor() {
    return Or(FHorzAreaContraHorzColor, GetBrightColor());
}
TColor TGridLineColorsEh::GetVertAreaContraBorderColor() {
    return Or(FVertAreaContraBorderColor, GetDarkColor());
}
TColor TGridLineColorsEh::GetHorzAreaContraBorderColor() {
    return Or(FHorzAreaContraBorderColor, GetDarkColor());
}

// ---------------------------------------------------------------------------------------------
// Line pen

TGridLinePenEh::TGridLinePenEh(TPersistent* AOwner) : FOwner(AOwner) {}

// Both values go through the write methods. Nothing here asks the owner to repaint.
void TGridLinePenEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridLinePenEh*>(Source)) {
        WriteColor(s->ReadColor());
        WriteWidth(s->ReadWidth());
        return;
    }
    TPersistent::Assign(Source);
}
TColor TGridLinePenEh::ReadColor() {
    return FColor;
}
int TGridLinePenEh::ReadWidth() {
    return FWidth;
}
void TGridLinePenEh::WriteColor(TColor Value) {
    FColor = Value;
}
void TGridLinePenEh::WriteWidth(int Value) {
    FWidth = Value;
}

// ---------------------------------------------------------------------------------------------
// Line cache

void TGridLinesCacheEh::Clear() {
    // Removes every colour list, so the next pass rebuilds the lists in the order it first meets
    // each colour.
    FItems.clear();
}

// Linear search over a handful of colours. A colour met for the first time gets a new empty list,
// so the returned pointer is never null and stays valid until Clear.
TGridLinesEh* TGridLinesCacheEh::GetGridLines(TColor Color) {
    for (auto& l : FItems)
        if (l->Color == Color) return l.get();
    FItems.push_back(std::make_unique<TGridLinesEh>());
    FItems.back()->Color = Color;
    return FItems.back().get();
}

void TGridLinesCacheEh::AddLine(TColor Color, int X1, int Y1, int X2, int Y2) {
    auto* l = GetGridLines(Color);
    // Each line is stored as a pair of points, so every list holds an even number of points.
    l->Points.push_back({X1, Y1});
    l->Points.push_back({X2, Y2});
}

// Draws each colour's segments in one poly-polyline call, changing the pen only once per colour
// rather than once per line.
void TGridLinesCacheEh::Draw(TCustomGridEh* Grid, TCanvas* Canvas) {
    size_t longest = 0;
    for (auto& l : FItems)
        longest = std::max(longest, l->Points.size());
    // An empty cache returns before touching the pen.
    if (longest == 0) return;
    // Every stroke is a two-point segment. The count array is sized for the longest list, so one
    // buffer serves every colour. For example, 40 points need 20 entries of 2.
    FStrokes.assign(longest / 2, 2);
    for (auto& l : FItems) {
        if (l->Points.empty()) continue;
        Canvas->Pen()->SetColor(l->Color);
        // The width and style are reset for each colour, so whatever pen state the canvas had
        // before cannot leak into the grid lines.
        Canvas->Pen()->SetWidth(1);
        Canvas->Pen()->SetStyle(psSolid);
        Grid->CanvasPolyPolyline(l->Points.data(), FStrokes.data(), int(l->Points.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Margins

TGridOutBoundaryDataEh::TGridOutBoundaryDataEh(TCustomGridEh* AGrid) : FGrid(AGrid) {}

void TGridOutBoundaryDataEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TGridOutBoundaryDataEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FLeftIndent = s->FLeftIndent;
    FTopIndent = s->FTopIndent;
    FRightIndent = s->FRightIndent;
    FBottomIndent = s->FBottomIndent;
    FLeftTopDrawPriority = s->FLeftTopDrawPriority;
    FRightTopDrawPriority = s->FRightTopDrawPriority;
    FLeftBottomDrawPriority = s->FLeftBottomDrawPriority;
    FRightBottomDrawPriority = s->FRightBottomDrawPriority;
    // One notification after all eight fields are copied.
    Changed();
}

// Every margin change is reported to the grid, which decides how to relayout and repaint.
void TGridOutBoundaryDataEh::Changed() {
    if (FGrid) FGrid->OutBoundaryDataChanged();
}

// Each generated setter returns early when the value is unchanged, so the grid is told only about
// real changes.
#define KVT_OUTBOUNDARY_SETTER(Name, Field, Type)                                                            \
    void TGridOutBoundaryDataEh::Set##Name(Type v) {                                                         \
        if (Field == v) return;                                                                              \
        Field = v;                                                                                           \
        Changed();                                                                                           \
    }
KVT_OUTBOUNDARY_SETTER(LeftIndent, FLeftIndent, int)
KVT_OUTBOUNDARY_SETTER(TopIndent, FTopIndent, int)
KVT_OUTBOUNDARY_SETTER(RightIndent, FRightIndent, int)
KVT_OUTBOUNDARY_SETTER(BottomIndent, FBottomIndent, int)
KVT_OUTBOUNDARY_SETTER(LeftTopDrawPriority, FLeftTopDrawPriority, TCornerDrawPriorityEh)
KVT_OUTBOUNDARY_SETTER(RightTopDrawPriority, FRightTopDrawPriority, TCornerDrawPriorityEh)
KVT_OUTBOUNDARY_SETTER(RightBottomDrawPriority, FRightBottomDrawPriority, TCornerDrawPriorityEh)
#undef KVT_OUTBOUNDARY_SETTER

bool TGridOutBoundaryDataEh::GetOutBoundaryRect(TRect& ARect, TGridCellBorderTypeEh OutBoundaryType) {
    // Before the window exists there is no client size, so the outer size stands in.
    const int w = FGrid->HandleAllocated() ? FGrid->ClientWidth() : FGrid->Width();
    const int h = FGrid->HandleAllocated() ? FGrid->ClientHeight() : FGrid->Height();
    // A vertical priority gives a corner to the side strip. The top or bottom strip is then
    // shortened, and the side strip runs to the edge.
    auto vertical = [](TCornerDrawPriorityEh p) { return p == crpVerticalDataPriorityEh; };
    switch (OutBoundaryType) {
    // For example, with w 500, left 10, right 20 and top 30, a vertical left-top corner and a
    // non-vertical right-top corner give {10, 0, 500, 30}.
    case cbtTopEh:
        // A zero or negative indent means the strip does not exist.
        if (FTopIndent <= 0) return false;
        ARect = {vertical(FLeftTopDrawPriority) ? FLeftIndent : 0, 0,
                 vertical(FRightTopDrawPriority) ? w - FRightIndent : w, FTopIndent};
        return true;
    case cbtBottomEh:
        if (FBottomIndent <= 0) return false;
        ARect = {vertical(FLeftBottomDrawPriority) ? FLeftIndent : 0, h - FBottomIndent,
                 vertical(FRightBottomDrawPriority) ? w - FRightIndent : w, h};
        return true;
    // Mirrors the top and bottom cases: with the left-top corner not vertical, the left strip
    // starts below the top indent, at FTopIndent.
    case cbtLeftEh:
        if (FLeftIndent <= 0) return false;
        ARect = {0, vertical(FLeftTopDrawPriority) ? 0 : FTopIndent, FLeftIndent,
                 vertical(FLeftBottomDrawPriority) ? h : h - FBottomIndent};
        return true;
    case cbtRightEh:
        if (FRightIndent <= 0) return false;
        ARect = {w - FRightIndent, vertical(FRightTopDrawPriority) ? 0 : FTopIndent, w,
                 vertical(FRightBottomDrawPriority) ? h : h - FBottomIndent};
        return true;
    }
    return false;
}

void TGridOutBoundaryDataEh::InvalidateOutBoundary(TGridCellBorderTypeEh OutBoundaryType) {
    TRect r;
    // Invalidates without erasing the background, and only once a window handle exists.
    if (GetOutBoundaryRect(r, OutBoundaryType) && FGrid->HandleAllocated())
        InvalidateRect(FGrid->Handle(), &r, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Background picture

TGridBackgroundDataEh::TGridBackgroundDataEh(TCustomGridEh* AGrid)
    : FPicture(std::make_unique<TPicture>()), FGrid(AGrid) {
    // Edits made directly on the picture object are routed into Changed, so they repaint the grid
    // too.
    FPicture->OnChange = TNotifyEvent(this, &TGridBackgroundDataEh::PictureChanged);
}

TGridBackgroundDataEh::~TGridBackgroundDataEh() = default;

void TGridBackgroundDataEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TGridBackgroundDataEh*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The picture is copied first, then the placement fields, then one Changed for the whole copy.
    FPicture->Assign(s->FPicture.get());
    FImageHorzMargin = s->FImageHorzMargin;
    FImageVertMargin = s->FImageVertMargin;
    FImagePlacement = s->FImagePlacement;
    FVisible = s->FVisible;
    Changed();
}

void TGridBackgroundDataEh::PictureChanged(TObject*) {
    Changed();
}

void TGridBackgroundDataEh::Changed() {
    if (FGrid) FGrid->InvalidateGrid();
}

// There is no Changed call here: the repaint relies on the OnChange hook set in the constructor.
void TGridBackgroundDataEh::SetPicture(TPicture* v) {
    FPicture->Assign(v);
}
void TGridBackgroundDataEh::SetPlacement(TImagePlacementEh v) {
    if (FImagePlacement == v) return;
    FImagePlacement = v;
    Changed();
}
void TGridBackgroundDataEh::SetHorzMargin(int v) {
    if (FImageHorzMargin == v) return;
    FImageHorzMargin = v;
    Changed();
}
void TGridBackgroundDataEh::SetVertMargin(int v) {
    if (FImageVertMargin == v) return;
    FImageVertMargin = v;
    Changed();
}
void TGridBackgroundDataEh::SetVisible(bool v) {
    if (FVisible == v) return;
    FVisible = v;
    Changed();
}

// Showing depends on the visible flag alone, not on whether a picture is loaded.
bool TGridBackgroundDataEh::Showing() {
    return FVisible;
}

// The background area runs from the null border indents to the full extent of the grid's cells.
void TGridBackgroundDataEh::BoundRect(const TGridDrawInfoEh& DrawInfo, TRect& Rect) {
    Rect = {DrawInfo.Horz.NullBorderIndent, DrawInfo.Vert.NullBorderIndent, DrawInfo.Horz.FullGridExtent,
            DrawInfo.Vert.FullGridExtent};
}

// Computes the picture's size for the placement, then its offset inside Area, then adds the
// margins. Placements that keep the natural size start with the picture's own width and height.
TRect TGridBackgroundDataEh::CalcPictureRect(const TRect& Area) const {
    const int w = FPicture->Width(), h = FPicture->Height();
    const int aw = Area.Width(), ah = Area.Height();
    int pw = w, ph = h;
    switch (FImagePlacement) {
    // Fill scales the picture to cover the whole area, overflowing one side. For example, a 100x50
    // picture in a 300x300 area: pw = 300*100/50 = 600 and ph = 300. The 64-bit products keep
    // large sizes from overflowing.
    case ipFillEh:
        // A picture with no size has no aspect ratio, so the area is used as is.
        if (w <= 0 || h <= 0) {
            pw = aw;
            ph = ah;
        } else {
            pw = int((long long)ah * w / h);
            ph = ah;
            if (pw < aw) {
                pw = aw;
                ph = int((long long)aw * h / w);
            }
        }
        break;
    // Fit scales the picture to lie wholly inside the area. For example, a 100x50 picture in
    // 300x300 gives pw 300 and ph 150. If the height were too big, the height is pinned instead.
    case ipFitEh:
        if (w <= 0 || h <= 0) {
            pw = aw;
            ph = ah;
        } else {
            pw = aw;
            ph = int((long long)aw * h / w);
            if (ph > ah) {
                ph = ah;
                pw = int((long long)ah * w / h);
            }
        }
        break;
    case ipStretchEh:
        pw = aw;
        ph = ah;
        break;
    default:
        break;
    }
    // dx and dy can be negative, as for Fill, and the offsets then move the picture left or up.
    const int dx = aw - pw, dy = ah - ph;
    int ox = 0, oy = 0;
    switch (FImagePlacement) {
    case ipTopLeftEh:
        break;
    case ipTopCenterEh:
        ox = dx / 2;
        break;
    case ipTopRightEh:
        ox = dx;
        break;
    case ipCenterLeftEh:
        oy = dy / 2;
        break;
    case ipCenterCenterEh:
        ox = dx / 2;
        oy = dy / 2;
        break;
    case ipCenterRightEh:
        ox = dx;
        oy = dy / 2;
        break;
    case ipBottomLeftEh:
        oy = dy;
        break;
    case ipBottomCenterEh:
        ox = dx / 2;
        oy = dy;
        break;
    case ipBottomRightEh:
        ox = dx;
        oy = dy;
        break;
    // Fill centres along the side that overflows. In the 600x300 example, dx is -300, so ox is
    // -150 and the middle of the picture shows.
    case ipFillEh:
        if (ph != ah)
            oy = dy / 2;
        else
            ox = dx / 2;
        break;
    // Fit centres along the side with slack. In the 300x150 example, oy is (300-150)/2 = 75.
    case ipFitEh:
        if (pw == aw)
            oy = dy / 2;
        else
            ox = dx / 2;
        break;
    default:
        break;
    }
    // A margin may put the picture anywhere, even beyond the coordinate range: such a picture is
    // off the client area and is kept at the range's edge rather than wrapping around.
    auto clip = [](Int64 v) { return int(std::clamp<Int64>(v, INT_MIN, INT_MAX)); };
    // 64-bit sums let a margin plus an offset exceed the int range before clip brings them back.
    const Int64 left = Int64(Area.Left) + FImageHorzMargin + ox,
                top = Int64(Area.Top) + FImageVertMargin + oy;
    return {clip(left), clip(top), clip(left + pw), clip(top + ph)};
}

// The whole control is filled with the grid colour first, so with no picture, or one that is
// hidden from drawing, the background is still plain and not stale.
void TGridBackgroundDataEh::PaintBackgroundData() {
    TGridDrawInfoEh di;
    FGrid->CalcDrawInfo(di);
    TCanvas* c = FGrid->Canvas();
    c->Pen()->SetStyle(psSolid);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetColor(FGrid->Color());
    c->Brush()->SetColor(FGrid->Color());
    c->FillRect({0, 0, FGrid->Width(), FGrid->Height()});
    TGraphic* g = FPicture->Graphic();
    // A missing or empty graphic leaves only that fill.
    if (!g || g->Empty()) return;
    TRect area;
    BoundRect(di, area);
    const TRect r = CalcPictureRect(area);
    // Tiling ignores the computed size and repeats the picture at its natural size from the placed
    // corner, until the client area's right and bottom edges are reached.
    if (FImagePlacement == ipTileEh) {
        const int w = FPicture->Width(), h = FPicture->Height();
        // The tile size is a loop step, so a zero size would never advance.
        if (w <= 0 || h <= 0) return;
        const int cw = FGrid->ClientWidth(), ch = FGrid->ClientHeight();
        // Tiles that end left of or above the client area are never seen: the first one drawn is
        // the first that reaches into it, so a large negative margin costs no more than none.
        auto firstVisible = [](int start, int size) {
            // For example, start -250 and size 100: the tile would end at -150, so it skips
            // 250/100 = 2 tiles, to -50, whose tile reaches 50 inside the area.
            if (start + Int64(size) > 0) return start;
            return int(start + (-Int64(start) / size) * size);
        };
        for (int y = firstVisible(r.Top, h); y < ch; y += h)
            for (int x = firstVisible(r.Left, w); x < cw; x += w)
                c->Draw(x, y, g);
        return;
    }
    // Every placement except Tile draws once, stretched to the computed rectangle.
    c->StretchDraw(r, g);
}

// ---------------------------------------------------------------------------------------------
// Hot-track spot

void TGridHotTrackSpotEh::Assign(TPersistent* Source) {
    // Copies the column, row and in-cell point. Nothing is invalidated, so the caller repaints if
    // the spot is shown.
    if (auto* s = dynamic_cast<TGridHotTrackSpotEh*>(Source)) {
        FCol = s->FCol;
        FRow = s->FRow;
        FInCellX = s->FInCellX;
        FInCellY = s->FInCellY;
        return;
    }
    TPersistent::Assign(Source);
}

void TCustomGridEh::UnlockPaint() {
    // The count never drops below zero, so an extra unlock is harmless.
    if (FLockPaint > 0) --FLockPaint;
    // The window would keep what it showed before the lock: paint what was skipped. Only asks
    // for a paint, so the unlocking guards stay free of anything that may raise.
    if (FLockPaint == 0 && FPaintSkipped) {
        FPaintSkipped = false;
        // The whole window is invalidated once, however many paints were skipped.
        TWinControl::Invalidate();
    }
}

TGridLineColorsEh* TCustomGridEh::CreateGridLineColors() {
    // Returns a new object bound to this grid, and the caller takes the pointer.
    return new TGridLineColorsEh(this);
}

TGridBackgroundDataEh* TCustomGridEh::CreateBackgroundData() {
    return new TGridBackgroundDataEh(this);
}

// ---------------------------------------------------------------------------------------------
// Stored properties of the background picture (the data grid publishes its background object).

KVT_ENUM_TYPE(TImagePlacementEh, ipTopLeftEh, ipTopCenterEh, ipTopRightEh, ipCenterLeftEh, ipCenterCenterEh,
              ipCenterRightEh, ipBottomLeftEh, ipBottomCenterEh, ipBottomRightEh, ipFillEh, ipFitEh,
              ipStretchEh, ipTileEh)

KVT_PUBLISHED(TGridBackgroundDataEh) {
    using C = TGridBackgroundDataEh;
    P.Prop("HorzMargin", &C::HorzMargin, &C::SetHorzMargin).Default(0);
    // The picture is written only when it is not empty.
    P.Prop("Picture", &C::Picture, &C::SetPicture).Stored([](C* b) { return !b->Picture()->Empty(); });
    P.Prop("Placement", &C::Placement, &C::SetPlacement).Default(ipCenterCenterEh);
    P.Prop("VertMargin", &C::VertMargin, &C::SetVertMargin).Default(0);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(false);
}
