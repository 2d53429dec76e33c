// The axis grid's line colours (a colour scheme, data-line switches with "stored" flags and the
// data boundary colour) and its self-drawn one-pixel border.

#include "lib/grids/DBAxisGridsEh.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/ui/ControlsTypInfo.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <QtMath>

#include <cassert>
#include <cmath>
#include <utility>

namespace {

int Luminance(TColor c) {
    const COLORREF rgb = ColorToRGB(c);
    const int r = int(rgb & 0xFF), g = int((rgb >> 8) & 0xFF), b = int((rgb >> 16) & 0xFF);
    return (77 * r + 150 * g + 29 * b) / 256;
}

// The mapping of a device context over a Width x Height area, from logical to device points
// (a descendant may have mirrored the canvas for a right-to-left layout).
QTransform MappingOf(HDC Dc, int Width, int Height) {
    TPoint p[2] = {TPoint{0, 0}, TPoint{Width, Height}};
    LPtoDP(Dc, p, 2);
    return QTransform(qreal(p[1].X - p[0].X) / Width, 0, 0, qreal(p[1].Y - p[0].Y) / Height, p[0].X, p[0].Y);
}

// Maps the device context so (in the form SetMirroredCanvasMapping gives a mirrored canvas, so
// that it maps it back the same way).
void SetMapping(HDC Dc, const QTransform& Mapping, int Width, int Height) {
    if (Mapping.isIdentity() || Mapping.m11() == 0 || Mapping.m22() == 0) return;
    SetMapMode(Dc, MM_ANISOTROPIC);
    SetWindowOrgEx(Dc, int(std::lround(-Mapping.dx() / Mapping.m11())),
                   int(std::lround(-Mapping.dy() / Mapping.m22())));
    SetViewportExtEx(Dc, Width, Height);
    SetWindowExtEx(Dc, int(std::lround(Width / Mapping.m11())), int(std::lround(Height / Mapping.m22())));
}

// The image the painter's engine draws on, where it is one of the formats the grid draws on
// straight; nullptr for other devices.
QImage* ImageUnder(QPainter* Shown) {
    QPaintEngine* engine = Shown->paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

// Whether the painter draws on the backing store the toolkit shows the window from, rather than
// on a picture the window is rendered into.
bool DrawsOnWindowStore(QPainter* Shown, QWidget* Window) {
    QBackingStore* store = Window ? Window->backingStore() : nullptr;
    QPaintEngine* engine = Shown->paintEngine();
    return store && engine && engine->paintDevice() == store->paintDevice();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDBAxisGridLineParamsEh

TDBAxisGridLineParamsEh::TDBAxisGridLineParamsEh(TCustomGridEh* Grid) : TGridLineColorsEh(Grid) {}

// The line switches as they are kept (a switch not stored goes on following its default); the
// empty-space style through its writer, which a grid may follow with options of its own.
void TDBAxisGridLineParamsEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBAxisGridLineParamsEh*>(Source)) {
        FColorScheme = s->FColorScheme;
        FDataBoundaryColor = s->FDataBoundaryColor;
        FDataHorzLines = s->FDataHorzLines;
        FDataHorzLinesStored = s->FDataHorzLinesStored;
        FDataVertLines = s->FDataVertLines;
        FDataVertLinesStored = s->FDataVertLinesStored;
        FGridBoundaries = s->FGridBoundaries;
        WriteVertEmptySpaceStyle(s->FVertEmptySpaceStyle);
    }
    TGridLineColorsEh::Assign(Source);
}

void TDBAxisGridLineParamsEh::Repaint() {
    if (FGrid) FGrid->Invalidate();
}

bool TDBAxisGridLineParamsEh::DataHorzLines() {
    return FDataHorzLinesStored ? FDataHorzLines : DefaultDataHorzLines();
}

bool TDBAxisGridLineParamsEh::DataVertLines() {
    return FDataVertLinesStored ? FDataVertLines : DefaultDataVertLines();
}

bool TDBAxisGridLineParamsEh::DefaultDataHorzLines() {
    throw Exception(QStringLiteral("Realize DefaultDataHorzLines in an inherited class"));
}

bool TDBAxisGridLineParamsEh::DefaultDataVertLines() {
    throw Exception(QStringLiteral("Realize DefaultDataVertLines in an inherited class"));
}

TDBGridLinesColorSchemeEh TDBAxisGridLineParamsEh::GetActualColorScheme() {
    throw Exception(QStringLiteral("Realize GetActualColorScheme in an inherited class"));
}

void TDBAxisGridLineParamsEh::WriteDataHorzLines(bool Value) {
    if (FDataHorzLinesStored && Value == FDataHorzLines) return;
    FDataHorzLinesStored = true;
    FDataHorzLines = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteDataHorzLinesStored(bool Value) {
    if (Value == FDataHorzLinesStored) return;
    FDataHorzLines = DefaultDataHorzLines();
    FDataHorzLinesStored = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteDataVertLines(bool Value) {
    if (FDataVertLinesStored && Value == FDataVertLines) return;
    FDataVertLinesStored = true;
    FDataVertLines = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteDataVertLinesStored(bool Value) {
    if (Value == FDataVertLinesStored) return;
    FDataVertLines = DefaultDataVertLines();
    FDataVertLinesStored = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteGridBoundaries(bool Value) {
    if (Value == FGridBoundaries) return;
    FGridBoundaries = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteColorScheme(TDBGridLinesColorSchemeEh Value) {
    if (Value == FColorScheme) return;
    FColorScheme = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::WriteVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) {
    if (Value == FVertEmptySpaceStyle) return;
    FVertEmptySpaceStyle = Value;
    Repaint();
}

void TDBAxisGridLineParamsEh::SetDataBoundaryColor(TColor Value) {
    if (Value == FDataBoundaryColor) return;
    FDataBoundaryColor = Value;
    Repaint();
}

TColor TDBAxisGridLineParamsEh::GetBrightColor() {
    if (FBrightColor != clDefault) return TGridLineColorsEh::GetBrightColor();
    // No custom visual styles here.
    if (ThemesInUse() && GetActualColorScheme() == glcsThemedEh) return clBtnFace;
    return TGridLineColorsEh::GetBrightColor();
}

TColor TDBAxisGridLineParamsEh::GetDarkColor() {
    if (FDarkColor != clDefault) return TGridLineColorsEh::GetDarkColor();
    const TDBGridLinesColorSchemeEh scheme = GetActualColorScheme();
    // The themed edge fill colour of the system's grid part is not available here; the scheme's
    // own colours answer.
    switch (scheme) {
    case glcsFlatEh:
        return TColor(0x808080);
    case glcsThemedEh:
        return TColor(0xB8C7CB);
    case glcsClassicEh:
        if (ThemesInUse()) return cl3DDkShadow;
        break;
    default:
        break;
    }
    return clBlack;
}

TColor TDBAxisGridLineParamsEh::GetDataBoundaryColor() {
    if (FDataBoundaryColor != clDefault) return FDataBoundaryColor;
    const TColor v = GetDataVertColor();
    const TColor h = GetDataHorzColor();
    if (v == h && v != clNone) return GetDarkColor();
    return Luminance(h) < Luminance(v) ? h : v;
}

// The colours a program set are stored as set: a colour left at clDefault follows the scheme and
// the grid, so it is not written.
KVT_PUBLISHED(TDBAxisGridLineParamsEh) {
    using C = TDBAxisGridLineParamsEh;
    P.Prop("BrightColor", &C::BrightColor, &C::SetBrightColor).Stored([](C* p) {
        return p->FBrightColor != clDefault;
    });
    P.Prop("DarkColor", &C::DarkColor, &C::SetDarkColor).Stored([](C* p) {
        return p->FDarkColor != clDefault;
    });
    P.Prop("DataHorzColor", &C::DataHorzColor, &C::SetDataHorzColor).Stored([](C* p) {
        return p->FDataHorzColor != clDefault;
    });
    P.Prop("DataVertColor", &C::DataVertColor, &C::SetDataVertColor).Stored([](C* p) {
        return p->FDataVertColor != clDefault;
    });
}

// ---------------------------------------------------------------------------------------------
// TControlBorderEh

TControlBorderEh::TControlBorderEh(TCustomDBAxisGridEh* Grid) : FGrid(Grid) {}

void TControlBorderEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TControlBorderEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    SetColor(src->FColor);
    SetEdgeBorders(src->FEdgeBorders);
    if (src->FExtendedDrawStored) SetExtendedDraw(src->FExtendedDraw);
}

bool TControlBorderEh::DefaultExtendedDraw() {
    const TEdgeBorders all{ebLeft, ebTop, ebRight, ebBottom};
    return FGrid->Flat() && (FGrid->Ctl3D() || FColor != clDefault || FEdgeBorders != all);
}

bool TControlBorderEh::ExtendedDraw() {
    return FExtendedDrawStored ? FExtendedDraw : DefaultExtendedDraw();
}

void TControlBorderEh::SetExtendedDraw(bool Value) {
    if (FExtendedDrawStored && Value == FExtendedDraw) return;
    FExtendedDrawStored = true;
    FExtendedDraw = Value;
    ++FRecreateCount;
    FGrid->RecreateWnd();
}

void TControlBorderEh::SetExtendedDrawStored(bool Value) {
    if (Value == FExtendedDrawStored) return;
    FExtendedDraw = DefaultExtendedDraw();
    FExtendedDrawStored = Value;
    FGrid->Invalidate();
}

bool TControlBorderEh::IsCtl3DStored() const {
    return !FGrid->ParentCtl3D();
}

TBorderStyle TControlBorderEh::Style() const {
    return FGrid->BorderStyle();
}

void TControlBorderEh::SetStyle(TBorderStyle Value) {
    FGrid->SetBorderStyle(Value);
}

bool TControlBorderEh::Ctl3D() const {
    return FGrid->Ctl3D();
}

void TControlBorderEh::SetCtl3D(bool Value) {
    FGrid->SetCtl3D(Value);
}

void TControlBorderEh::UpdateExtendedDraw() {
    if (DefaultExtendedDraw() != FOldExtendedDraw) {
        ++FRecreateCount;
        FGrid->RecreateWnd();
    }
}

void TControlBorderEh::SetColor(TColor Value) {
    if (Value == FColor) return;
    FOldExtendedDraw = DefaultExtendedDraw();
    FColor = Value;
    FGrid->FrameChanged();
    UpdateExtendedDraw();
}

void TControlBorderEh::SetEdgeBorders(TEdgeBorders Value) {
    if (Value == FEdgeBorders) return;
    FOldExtendedDraw = DefaultExtendedDraw();
    FEdgeBorders = Value;
    FGrid->FrameChanged();
    UpdateExtendedDraw();
}

// ---------------------------------------------------------------------------------------------
// The grid's side of the border

void TCustomDBAxisGridEh::CreateParams(TCreateParams& Params) {
    TCustomGridEh::CreateParams(Params);
    if (FBorder && FBorder->ExtendedDraw()) {
        Params.Style &= ~DWORD(WS_BORDER);
        Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
        FBorderWidth = BorderStyle() == bsSingle ? 1 : 0;
    } else {
        FBorderWidth = 0;
    }
    Params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBAxisGridEh::FrameChanged() {
    if (!HandleAllocated()) return;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    // The client area may have changed with the frame while the window kept its size.
    UpdateScrollRange();
    Invalidate();
}

TRect TCustomDBAxisGridEh::NonClientMargins() {
    if (FBorderWidth == 0 || !FBorder) return TRect();
    const TEdgeBorders eb = FBorder->EdgeBorders();
    const int w = FBorderWidth;
    return TRect(eb.Contains(ebLeft) ? w : 0, eb.Contains(ebTop) ? w : 0, eb.Contains(ebRight) ? w : 0,
                 eb.Contains(ebBottom) ? w : 0);
}

bool GridPaintUnbufferedEh = false;

void TCustomDBAxisGridEh::Paint() {
    if (IsPaintLocked()) {
        FPaintSkipped = true;
        return;
    }
    FBufferedPaint = (PrefersBufferedPaint() || DoubleBuffered()) && !GridPaintUnbufferedEh;
    QPainter* shown = Canvas()->Painter();
    if (!FBufferedPaint || !shown || ClientWidth() <= 0 || ClientHeight() <= 0) {
        TCustomGridEh::Paint();
        DrawNonClientBorder();
        return;
    }
    // A cell whose drawing raises must not leave the window with the cells drawn up to it: the
    // window keeps the last whole frame.
    if (QImage* target = ImageUnder(shown))
        PaintOverShownFrame(shown, target);
    else
        PaintAside(shown);
    DrawNonClientBorder();
}

// Drawn straight onto the image under the window's painter (the toolkit's backing store, or the
// picture the window is rendered into). The damaged part of what the window showed there is put
// aside first and laid back if the frame fails. Where the window shows no frame of the grid yet
// (the first paint since it showed, or a picture rendered from it) nothing is worth keeping: a
// failed frame leaves the damage in the grid's colour.
void TCustomDBAxisGridEh::PaintOverShownFrame(QPainter* Shown, QImage* Target) {
    const QRect client(0, 0, ClientWidth(), ClientHeight()); // the painter works in client points
    QRegion damage(client);
    if (Shown->hasClipping()) damage &= Shown->clipRegion();
    if (damage.isEmpty()) return;
    const QTransform world = Shown->transform(), device = Shown->deviceTransform();
    const QRect onTarget = device.mapRect(damage.boundingRect()) & Target->rect();
    const bool onWindow = DrawsOnWindowStore(Shown, Widget());
    QImage kept;
    if (onWindow && FFrameShown) kept = Target->copy(onTarget);
    const QColor background = ColorToQColor(Color());
    try {
        // The grid covers its cells; what it leaves shows its colour, as on a fresh frame.
        Shown->fillRect(damage.boundingRect(), background); // within the damage: the painter clips
        TCustomGridEh::Paint();
    } catch (...) {
        Shown->save();
        Shown->setClipping(false);
        Shown->setOpacity(1);
        Shown->setCompositionMode(QPainter::CompositionMode_Source);
        if (kept.isNull()) {
            Shown->setTransform(world);
            Shown->setClipRegion(damage);
            Shown->fillRect(client, background);
            FFrameShown = false;
        } else {
            // Laid back pixel for pixel where it was taken.
            Shown->setTransform(device.inverted() * world);
            Shown->drawImage(onTarget.topLeft(), kept);
        }
        Shown->restore();
        throw;
    }
    if (onWindow && damage.contains(client)) FFrameShown = true;
}

void TCustomDBAxisGridEh::PaintAside(QPainter* Shown) {
    // Only the damaged part is drawn aside and copied over once: the rest of the window keeps
    // what it shows.
    const int w = ClientWidth(), h = ClientHeight();
    HDC windowDc = Canvas()->Handle();
    // The window's painter works in the canvas's logical points; the frame is laid on its
    // device points.
    const QTransform mapping = MappingOf(windowDc, w, h);
    QRegion damage;
    QRect area = mapping.mapRect(QRect(0, 0, w, h));
    if (Shown->hasClipping()) {
        damage = mapping.map(Shown->clipRegion());
        area &= damage.boundingRect();
    }
    if (area.isEmpty()) return;
    const qreal ratio = Shown->device() ? Shown->device()->devicePixelRatioF() : 1.0;
    QImage frame(QSize(qCeil(area.width() * ratio), qCeil(area.height() * ratio)), QImage::Format_RGB32);
    frame.setDevicePixelRatio(ratio);
    frame.fill(ColorToQColor(Color()));
    {
        QPainter aside(&frame);
        aside.translate(-area.topLeft());
        if (Shown->hasClipping()) aside.setClipRegion(damage);
        HDC frameDc = CreatePainterDC(&aside);
        SetMapping(frameDc, mapping, w, h);
        Canvas()->SetHandle(frameDc);
        // Going back cannot raise: the canvas tells no one of a new context and makes no drawing
        // object for it, and the frame's context is not the canvas's own, so it is freed here.
        static_assert(noexcept(std::declval<TCanvas&>().SetHandle(windowDc)),
                      "the canvas's way back must not raise");
        ScopeExit back{[&]() noexcept {
            assert(Canvas()->AttachedHandle() == frameDc && "the cells give the canvas back on the frame");
            Canvas()->SetHandle(windowDc);
            DeleteDC(frameDc);
        }};
        TCustomGridEh::Paint();
    }
    Shown->save();
    Shown->setTransform(mapping.inverted() * Shown->transform());
    Shown->drawImage(QPointF(area.topLeft()), frame);
    Shown->restore();
}

bool TCustomDBAxisGridEh::BorderCoversCrossing(int ACol, int ARow, TGridCellBorderTypeEh Border) {
    bool cover = false;
    TColor color = clNone;
    bool drawn = false;
    GetCellBorderParams(ACol, ARow, Border, cover, color, drawn);
    return cover;
}

// The border lies in the window's own margins (NonClientMargins), outside the cells: it is drawn
// on the window's device context in window coordinates.
void TCustomDBAxisGridEh::DrawNonClientBorder() {
    if (FBorderWidth == 0 || !HandleAllocated()) return;
    HDC dc = GetWindowDC(Handle());
    if (!dc) return;
    const TRect r(0, 0, Width(), Height());
    const TEdgeBorders eb = FBorder->EdgeBorders();
    if (FBorder->Color() == clDefault) {
        UINT flags = 0;
        if (eb.Contains(ebLeft)) flags |= BF_LEFT;
        if (eb.Contains(ebTop)) flags |= BF_TOP;
        if (eb.Contains(ebRight)) flags |= BF_RIGHT;
        if (eb.Contains(ebBottom)) flags |= BF_BOTTOM;
        if (!Ctl3D()) flags |= BF_MONO;
        TRect er = r;
        DrawEdge(dc, er, BDR_SUNKENOUTER, flags);
    } else if (QPainter* p = DCPainter(dc)) {
        // One-pixel lines along the chosen edges, each the full length of its side.
        const QColor color = ColorToQColor(FBorder->Color());
        if (eb.Contains(ebLeft)) p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), color);
        if (eb.Contains(ebTop)) p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), color);
        if (eb.Contains(ebRight)) p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), color);
        if (eb.Contains(ebBottom)) p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), color);
    }
    ReleaseDC(Handle(), dc);
}
