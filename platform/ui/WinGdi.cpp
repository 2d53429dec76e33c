// Device contexts, GDI objects, coordinates, clipping, lines, shapes, blits and text output.

#include "platform/ui/GraphicsInternal.h"
#include "platform/ui/ScreenDepth.h"

#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// Registry of every context made by CreatePainterDC, CreateCompatibleDC, CreateImageDC and
// ScreenDC. DeleteDC removes a context and refuses handles it does not find here.
// SuspendPaintersOn, ForgetImage and DeleteObject walk it to find the contexts that use a given
// image or object. The function-local static is built on first use, so a context can register
// before any other global of this file is set up.
std::set<TDeviceContext*>& LiveDCs() {
    static std::set<TDeviceContext*> s;
    return s;
}
// The context whose painter state Prepare applied last. A context that is still clean can skip
// re-applying transform and clip only while it is this one, because another context may have
// changed a painter they share. SuspendPainter and EndPainter clear it when the painter of this
// context goes away.
const TDeviceContext* gLastPrepared = nullptr;

// The QRect takes the TRect's Width and Height, so the exclusive right and bottom edges of the
// TRect stay outside the QRect.
QRect QR(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
// Right and bottom are computed as left + width and top + height, which makes them exclusive.
// QRect::right() and QRect::bottom() are inclusive and are not used, because they are one smaller.
TRect TR(const QRect& r) {
    return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Turns a region into the platform's complexity codes, which the region and clip calls return. An
// empty region gives NULLREGION, a region of exactly one rectangle gives SIMPLEREGION and any
// other region gives COMPLEXREGION.
int RegionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The object is allocated on the heap, tagged with its kind and left otherwise at its defaults. It
// stays alive until DeleteObject deletes it.
HGDIOBJ NewObject(int kind) {
    auto* o = new TGdiObject;
    o->Kind = kind;
    return o;
}

// Dash patterns of cosmetic pens (on, off, ...) in pixels.
const std::vector<int>& DashPattern(int style) {
    // Solid, null and unknown styles get the empty pattern, which StrokeSegment treats as a solid
    // line. Entries alternate between on and off counts, and one count is used up per plotted
    // pixel.
    static const std::vector<int> none;
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3},
        alternate{1, 1};
    switch (style) {
    case PS_DASH:
        return dash;
    case PS_DOT:
        return dot;
    case PS_DASHDOT:
        return dashdot;
    case PS_DASHDOTDOT:
        return dashdotdot;
    case PS_ALTERNATE:
        return alternate;
    default:
        return none;
    }
}

// Applies the context's Rop2 to the painter as a composition mode for as long as the scope lives.
// Skip is set for R2_NOP, and Color is forced to black or white for R2_BLACK and R2_WHITE. The
// destructor puts SourceOver back on every way out, early returns included, so later drawing is
// not mixed with the raster operation.
struct TRopScope {
    QPainter* P;
    bool Skip = false;
    QColor Color;
    TRopScope(HDC dc, const QColor& c) : P(dc->Painter), Color(c) {
        bool black = false, white = false;
        P->setCompositionMode(Rop2Mode(dc->S.Rop2, Skip, black, white));
        if (black) Color = Qt::black;
        if (white) Color = Qt::white;
    }
    ~TRopScope() { P->setCompositionMode(QPainter::CompositionMode_SourceOver); }
};

// A context with no pen selected draws with the stock black pen. This is the same pen SelectObject
// reports as the old one in that case.
HGDIOBJ PenOf(HDC dc) {
    return dc->S.Pen ? dc->S.Pen : GetStockObject(BLACK_PEN);
}
// A context with no brush selected fills with the stock white brush, which matches what
// SelectObject reports.
HGDIOBJ BrushObjOf(HDC dc) {
    return dc->S.Brush ? dc->S.Brush : GetStockObject(WHITE_BRUSH);
}

// The stock DC_PEN has no colour of its own. It stands for the context's adjustable pen colour,
// S.DCPenColor.
QColor PenColor(HDC dc, HGDIOBJ pen) {
    if (pen == GetStockObject(DC_PEN)) return RefToQColor(dc->S.DCPenColor);
    return RefToQColor(pen->Color);
}

// Pixels of a one-pixel line from a to b, the end pixel excluded (Bresenham).
template <class F> void WalkLine(QPoint a, QPoint b, F&& plot) {
    // The error term mixes dx with a negated dy. A step moves x when 2*err >= dy and moves y when
    // 2*err <= dx, or both on a diagonal. The loop stops when it reaches b and before plotting it,
    // so a == b plots nothing. Example a=(0,0), b=(3,1): dx=3, dy=-1, err=2. The loop plots (0,0),
    // then (1,0) with err=1, then (2,1) with err=3, and stops at (3,1).
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    while (x != b.x() || y != b.y()) {
        plot(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

// Whether the window-to-viewport mapping turns x round (a right-to-left canvas).
bool MirroredMapping(HDC dc) {
    // Only the two scalable map modes use extents. The mapping is mirrored when exactly one of the
    // two x extents is negative. The LAYOUT_RTL mirroring that Mapping adds does not count here.
    const TDCState& s = dc->S;
    return (s.MapMode == MM_ANISOTROPIC || s.MapMode == MM_ISOTROPIC) &&
           (s.WindowExt.cx < 0) != (s.ViewportExt.cx < 0);
}

// Under a mirrored mapping a pen draws on the device pixel its point maps to, one pixel right of
// where a rectangle covering the same logical pixel lands; right-to-left painters count on that
// (they draw their lines one logical pixel further). The pixel is reached by stepping one logical
// pixel back, as the painter works on pixel cells.
QPoint PenPixel(HDC dc, QPoint p) {
    // Example: with a window x extent of 100 and a viewport x extent of -100, a pen point at
    // logical (5, y) is drawn at logical (4, y).
    return MirroredMapping(dc) ? QPoint(p.x() - 1, p.y()) : p;
}

// Strokes a segment with the current pen; the end pixel is left out as on the platform.
void StrokeSegment(HDC dc, QPoint a, QPoint b, int& dashPos) {
    // dashPos carries the dash phase from segment to segment of a polyline, so the pattern runs on
    // over corners. It only advances for dashed thin pens, by one per walked pixel.
    HGDIOBJ pen = PenOf(dc);
    // A zero-length segment draws nothing, because its only pixel is the excluded end pixel.
    if (pen->PenStyle == PS_NULL || a == b) return;
    a = PenPixel(dc, a);
    b = PenPixel(dc, b);
    // The raster scope is opened before any drawing so every path below uses the Rop2 colour.
    // R2_NOP leaves at once.
    TRopScope rop(dc, PenColor(dc, pen));
    if (rop.Skip) return;
    QPainter* p = dc->Painter;
    // A wide pen is drawn by Qt as one solid line with round caps and joins, through the pixel
    // centres (+0.5); the dash style does not apply to it.
    if (pen->PenWidth > 1) {
        QPen qp(rop.Color, pen->PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(qp);
        p->drawLine(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5));
        return;
    }
    const auto& pattern = DashPattern(pen->PenStyle);
    const bool solid = pattern.empty();
    // A solid horizontal or vertical thin line becomes a single fillRect instead of a pixel walk.
    if (solid && (a.y() == b.y() || a.x() == b.x())) {
        if (a.y() == b.y()) {
            // A line going right starts at a.x. A line going left starts just after b.x, so that a
            // is included and b is left out. Example a.x=10, b.x=4: l=5 and the width is 6, which
            // covers pixels 5 to 10.
            const int l = a.x() < b.x() ? a.x() : b.x() + 1;
            p->fillRect(QRect(l, a.y(), std::abs(b.x() - a.x()), 1), rop.Color);
        } else {
            // Same rule as the horizontal case, on the y axis.
            const int t = a.y() < b.y() ? a.y() : b.y() + 1;
            p->fillRect(QRect(a.x(), t, 1, std::abs(b.y() - a.y())), rop.Color);
        }
        return;
    }
    // The period of the pattern, used to fold dashPos. For a solid pen it stays 0 but is never
    // used, because the lookup below runs only for dashed pens.
    int total = 0;
    for (int v : pattern)
        total += v;
    // Runs of horizontal pixels are filled at once.
    int runX = 0, runY = 0, runLen = 0;
    auto flush = [&] {
        if (runLen) p->fillRect(QRect(runX, runY, runLen, 1), rop.Color);
        runLen = 0;
    };
    WalkLine(a, b, [&](int x, int y) {
        bool on = true;
        if (!solid) {
            // Finds the pattern entry that holds the phase by subtracting entries until the rest
            // falls inside one. An even index means on. Example dashdot (9,6,3,6), total 24,
            // dashPos 17: 17-9=8 at i=1, 8-6=2 at i=2, and 2<3 stops. Index 2 is even, so the
            // pixel is on: it is the dot.
            int pos = dashPos % total, i = 0;
            while (pos >= pattern[size_t(i)])
                pos -= pattern[size_t(i++)];
            on = (i % 2) == 0;
            ++dashPos;
        }
        // An off pixel ends the current run, so a gap is never filled.
        if (!on) return flush();
        // A run grows to the right, or to the left for lines walked right to left. Any other pixel
        // flushes the run and starts a new one.
        if (runLen && y == runY && x == runX + runLen)
            ++runLen;
        else if (runLen && y == runY && x == runX - 1)
            --runX, ++runLen;
        else
            flush(), runX = x, runY = y, runLen = 1;
    });
    // The last run is still buffered when the walk ends.
    flush();
}

void StrokePolyline(HDC dc, const TPoint* pts, int n, bool closed) {
    // Nothing is drawn unless the context can paint and has at least two points.
    if (!dc->Prepare() || n < 2) return;
    HGDIOBJ pen = PenOf(dc);
    // A wide pen draws the whole polyline as one Qt path so that the joins are rounded. A thin pen
    // goes segment by segment, sharing one dash phase.
    if (pen->PenWidth > 1 && pen->PenStyle != PS_NULL) {
        TRopScope rop(dc, PenColor(dc, pen));
        if (rop.Skip) return;
        QPolygonF poly;
        // -0.5 under a mirrored mapping is PenPixel's one-pixel step back plus the +0.5 move to
        // the pixel centre.
        const double dx = MirroredMapping(dc) ? -0.5 : 0.5;
        for (int i = 0; i < n; ++i)
            poly << QPointF(pts[i].X + dx, pts[i].Y + 0.5);
        dc->Painter->setPen(QPen(rop.Color, pen->PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without NoBrush, drawPolygon would also fill with whatever brush the painter still
        // holds.
        dc->Painter->setBrush(Qt::NoBrush);
        if (closed)
            dc->Painter->drawPolygon(poly);
        else
            dc->Painter->drawPolyline(poly);
        return;
    }
    int dash = 0;
    for (int i = 1; i < n; ++i)
        StrokeSegment(dc, QPoint(pts[i - 1].X, pts[i - 1].Y), QPoint(pts[i].X, pts[i].Y), dash);
    // The closing segment keeps the dash phase of the others, and like them it leaves out its end
    // pixel, which the first segment already drew.
    if (closed) StrokeSegment(dc, QPoint(pts[n - 1].X, pts[n - 1].Y), QPoint(pts[0].X, pts[0].Y), dash);
}

void FillWithRop(HDC dc, const QPainterPath& path) {
    // A null brush fills nothing. Any other brush is filled under the Rop2 composition, with the
    // forced black or white, and SourceOver is put back afterwards.
    HGDIOBJ brush = BrushObjOf(dc);
    if (brush->BrushStyle == BS_NULL) return;
    QBrush b = BrushOf(dc, brush);
    bool skip = false, black = false, white = false;
    dc->Painter->setCompositionMode(Rop2Mode(dc->S.Rop2, skip, black, white));
    if (black) b = QBrush(Qt::black);
    if (white) b = QBrush(Qt::white);
    if (!skip) dc->Painter->fillPath(path, b);
    dc->Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Device context
QRect TDeviceContext::DeviceBounds() const {
    // The drawing surface in the context's device pixels. The order is: the selected image, the
    // painter's device, the primary screen when a GUI application exists, and a fixed 1920 by 1080
    // when there is none.
    if (Image) return Image->rect();
    if (Painter && Painter->device())
        return QRect(0, 0, Painter->device()->width(), Painter->device()->height());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = app->primaryScreen()) return QRect(QPoint(0, 0), s->size());
    return QRect(0, 0, 1920, 1080);
}

// Logical-to-device mapping without the base transform. Modes other than the two scalable ones
// keep a scale of 1 and only move by the origins. A zero window extent leaves that axis at scale 1
// instead of dividing by zero. Example, anisotropic with window extent 100 and viewport extent 200
// on x: sx=2, and a WindowOrg x of 10 gives dx=-20, so logical 15 maps to 10.
QTransform TDeviceContext::Mapping() const {
    double sx = 1, sy = 1;
    if (S.MapMode == MM_ANISOTROPIC || S.MapMode == MM_ISOTROPIC) {
        if (S.WindowExt.cx) sx = double(S.ViewportExt.cx) / S.WindowExt.cx;
        if (S.WindowExt.cy) sy = double(S.ViewportExt.cy) / S.WindowExt.cy;
        // Both axes take the smaller magnitude and keep their own signs, so the scale is the same
        // on both. Example sx=2, sy=-3 becomes 2 and -2.
        if (S.MapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = sx < 0 ? -m : m;
            sy = sy < 0 ? -m : m;
        }
    }
    QTransform t(sx, 0, 0, sy, S.ViewportOrg.X - S.WindowOrg.X * sx, S.ViewportOrg.Y - S.WindowOrg.Y * sy);
    // The RTL layout turns x round about the device width after the mapping, so x becomes width -
    // x.
    if (S.Layout & LAYOUT_RTL) t = t * QTransform(-1, 0, 0, 1, DeviceBounds().width(), 0);
    return t;
}

bool TDeviceContext::Prepare() {
    // A painter is created here only for contexts that BeginImage set up for an image. A borrowed
    // painter is never replaced.
    if (!Painter && AutoPainter && Image && !Image->isNull()) {
        // One painter per image at a time: others working on it step back.
        SuspendPaintersOn(Image);
        Painter = new QPainter(Image);
        // Owned painters are ended and deleted by EndPainter and SuspendPainter.
        OwnsPainter = true;
        Dirty = true;
    }
    // Returns false, and drawing calls then skip, when there is no active painter.
    if (!Painter || !Painter->isActive()) return false;
    // Skipping is safe only when nothing changed and no other context has prepared since, because
    // a borrowed painter may be shared.
    if (!Dirty && gLastPrepared == this) return true;
    // Antialiasing stays off so that GDI-style drawing hits whole pixels.
    Painter->setRenderHint(QPainter::Antialiasing, false);
    // The clip is set while only the base transform is active. S.Clip is kept in the context's
    // device coordinates, and Qt maps a clip region through the painter transform in effect when
    // it is set.
    Painter->setTransform(BaseTransform);
    if (S.HasClip) {
        QRegion r = S.Clip;
        // Intersecting with the base clip keeps a borrowed painter inside the area its owner
        // clipped it to.
        if (BaseClipping) r &= BaseClip;
        Painter->setClipRegion(r);
    } else if (BaseClipping) {
        Painter->setClipRegion(BaseClip);
    } else {
        Painter->setClipping(false);
    }
    // Only now is the logical mapping put in front of the base transform, for the drawing that
    // follows.
    Painter->setTransform(Mapping() * BaseTransform);
    Dirty = false;
    gLastPrepared = this;
    return true;
}

QRect TDeviceContext::ToDevice(const TRect& r) const {
    // Maps both corners and orders them, so a mirrored or flipped mapping still gives a positive
    // size. The base transform is left out, giving coordinates of the same kind as S.Clip.
    // Example: with x mapped to 100 - x, TRect(10, _, 30, _) gives corners 90 and 70, so left=70
    // and width=20.
    const QTransform t = Mapping();
    const QPointF a = t.map(QPointF(r.Left, r.Top)), b = t.map(QPointF(r.Right, r.Bottom));
    const int l = int(std::lround(std::min(a.x(), b.x()))), rr = int(std::lround(std::max(a.x(), b.x())));
    const int tp = int(std::lround(std::min(a.y(), b.y()))), bt = int(std::lround(std::max(a.y(), b.y())));
    return QRect(l, tp, rr - l, bt - tp);
}

TRect TDeviceContext::ToLogical(const QRect& r) const {
    // The inverse of ToDevice. It maps the exclusive far corner and orders the results, so a
    // mirrored mapping still gives Left <= Right.
    const QTransform t = Mapping().inverted();
    const QPointF a = t.map(QPointF(r.left(), r.top())),
                  b = t.map(QPointF(r.left() + r.width(), r.top() + r.height()));
    return TRect(int(std::lround(std::min(a.x(), b.x()))), int(std::lround(std::min(a.y(), b.y()))),
                 int(std::lround(std::max(a.x(), b.x()))), int(std::lround(std::max(a.y(), b.y()))));
}

void TDeviceContext::BeginImage(QImage* image) {
    // Any previous painter is ended first. The new one is created lazily by the next Prepare. A
    // null image leaves AutoPainter off, so Prepare then fails.
    EndPainter();
    Image = image;
    AutoPainter = image != nullptr;
    // A painter on a fresh image starts untransformed and unclipped, so the base state is reset to
    // match.
    BaseTransform = QTransform();
    BaseClipping = false;
    Dirty = true;
}

void TDeviceContext::SuspendPainter() {
    // Only painters this context created for its image are ended. Image and AutoPainter stay, so
    // the next Prepare opens a new painter. A borrowed painter is left alone.
    if (!AutoPainter || !Painter) return;
    Painter->end();
    delete Painter;
    Painter = nullptr;
    OwnsPainter = false;
    if (gLastPrepared == this) gLastPrepared = nullptr;
    Dirty = true;
}

void SuspendPaintersOn(const QImage* image) {
    // QPainter allows only one active painter per paint device, so contexts already drawing on the
    // image end theirs first. The calling context has no painter yet at that point and is skipped
    // by SuspendPainter.
    for (TDeviceContext* dc : LiveDCs())
        if (dc->Image == image) dc->SuspendPainter();
}

void ForgetImage(const QImage* image) {
    // For an image about to go away, every context on it ends its painter and drops its bitmap.
    // EndPainter also clears Image and AutoPainter, so those contexts cannot draw until a new
    // bitmap is selected.
    for (TDeviceContext* dc : LiveDCs())
        if (dc->Image == image) {
            dc->EndPainter();
            dc->Bitmap = nullptr;
        }
}

void TDeviceContext::EndPainter() {
    // An owned painter is ended and deleted. A borrowed one is handed back with its owner's
    // transform, clip and composition mode.
    if (Painter && OwnsPainter) {
        Painter->end();
        delete Painter;
    } else if (Painter && Painter->isActive()) {
        // A borrowed painter goes back as it came.
        Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        Painter->setTransform(BaseTransform);
        if (BaseClipping)
            Painter->setClipRegion(BaseClip);
        else
            Painter->setClipping(false);
    }
    if (gLastPrepared == this) gLastPrepared = nullptr;
    // After this the context holds no painter or image, and it is marked dirty so a later Prepare
    // sets everything up again.
    Painter = nullptr;
    OwnsPainter = false;
    AutoPainter = false;
    Image = nullptr;
    Dirty = true;
}

HDC CreatePainterDC(QPainter* painter) {
    // Wraps a painter the caller owns and keeps painting with. The context does not create or
    // delete this painter; EndPainter only resets it to its base state.
    auto* dc = new TDeviceContext;
    LiveDCs().insert(dc);
    dc->Painter = painter;
    if (painter && painter->isActive()) {
        // The painter's current transform and clip become the base that Prepare builds on and that
        // EndPainter restores.
        dc->BaseTransform = painter->transform();
        dc->BaseClipping = painter->hasClipping();
        if (dc->BaseClipping) dc->BaseClip = painter->clipRegion();
        // When the painter draws on a QImage, the image is recorded so that GetPixel and blits
        // from this context can read its pixels.
        if (painter->device() && painter->device()->devType() == QInternal::Image)
            dc->Image = static_cast<QImage*>(painter->device());
    }
    return dc;
}

HDC CreateCompatibleDC(HDC) {
    // The reference context is ignored. A memory context has no image until a bitmap is selected,
    // and only memory contexts accept bitmaps in SelectObject.
    auto* dc = new TDeviceContext;
    LiveDCs().insert(dc);
    dc->Memory = true;
    return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // Negative sizes become 0. The new bitmap starts black and owns its image.
    auto* img = new QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    img->fill(Qt::black);
    return NewBitmapObject(img, true);
}

HGDIOBJ NewBitmapObject(QImage* image, bool own) {
    HGDIOBJ o = NewObject(OBJ_BITMAP);
    // With own set, OwnImage takes the image, so the image goes with the object.
    o->Image = image;
    if (own) o->OwnImage.reset(image);
    return o;
}

HDC CreateImageDC(const QImage& image) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Draws on a copy converted to RGB32, so the caller's image is never painted on.
    HGDIOBJ bmp = NewBitmapObject(new QImage(image.convertToFormat(QImage::Format_RGB32)), true);
    SelectObject(dc, bmp);
    // Recorded so that DeleteDC deletes this bitmap together with the context.
    dc->OwnBitmap = bmp;
    return dc;
}

BOOL DeleteDC(HDC dc) {
    // Handles that were never registered, or already deleted, give FALSE without being touched.
    if (!dc || !LiveDCs().count(dc)) return FALSE;
    dc->EndPainter();
    LiveDCs().erase(dc);
    // The context is deleted before its bitmap. Otherwise DeleteObject would still find the bitmap
    // selected in a live context and refuse to delete it.
    HGDIOBJ own = dc->OwnBitmap;
    delete dc;
    if (own) DeleteObject(own);
    return TRUE;
}

HDC ScreenDC() {
    // One shared context, made on the first call and never deleted. It has no painter, so drawing
    // calls on it fail Prepare. Queries still work: its bounds come from the primary screen.
    static HDC dc = [] {
        auto* d = new TDeviceContext;
        LiveDCs().insert(d);
        return d;
    }();
    return dc;
}

QPainter* DCPainter(HDC dc) {
    if (!dc) return nullptr;
    // Prepare sets the painter up first, so the caller gets the mapping and clip. A null painter
    // is passed back as it is.
    dc->Prepare();
    dc->Dirty = true; // the caller may change the painter
    return dc->Painter;
}

TCanvas* DCCanvas(HDC dc) {
    return dc ? dc->Canvas : nullptr;
}

int SaveDC(HDC dc) {
    if (!dc) return 0;
    // Pushes a copy of the whole state, and returns the new depth counting from 1.
    dc->Saved.push_back(dc->S);
    return int(dc->Saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    if (!dc) return FALSE;
    const int n = int(dc->Saved.size());
    // A negative value counts back from the top, so -1 is the latest save. Example with three
    // saves: -1 gives level 3 and -3 gives level 1. Level 0, or a level past the top, fails.
    const int level = saved < 0 ? n + saved + 1 : saved;
    if (level < 1 || level > n) return FALSE;
    dc->S = dc->Saved[size_t(level - 1)];
    // Restoring a level drops it and every save above it.
    dc->Saved.resize(size_t(level - 1));
    // Mapping and clip may have changed, so the next Prepare applies them again.
    dc->Dirty = true;
    return TRUE;
}

QPainter::CompositionMode Rop2Mode(int rop2, bool& skip, bool& black, bool& white) {
    // Maps ROP2 codes to Qt raster operations. R2_BLACK and R2_WHITE draw with the Source mode and
    // a forced colour given through the flags. R2_NOP asks the caller to skip. R2_COPYPEN and
    // unknown codes draw normally with SourceOver.
    skip = black = white = false;
    switch (rop2) {
    case R2_BLACK:
        black = true;
        return QPainter::CompositionMode_Source;
    case R2_WHITE:
        white = true;
        return QPainter::CompositionMode_Source;
    case R2_NOP:
        skip = true;
        return QPainter::CompositionMode_SourceOver;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

int SetROP2(HDC dc, int mode) {
    // The mode is stored without any check and only read at drawing time, so the context is not
    // marked dirty.
    if (!dc) return 0;
    const int old = dc->S.Rop2;
    dc->S.Rop2 = mode;
    return old;
}

// ---------------------------------------------------------------------------------------------
// Objects
HGDIOBJ GetStockObject(int index) {
    // The table is built exactly once, even if several threads call at the same time. Every entry
    // is Shared, so DeleteObject leaves it alone. Indexes without an entry, or outside 0 to 19,
    // give null.
    static TGdiObject* stock[20] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        auto brush = [](int style, COLORREF c) {
            HGDIOBJ o = NewObject(OBJ_BRUSH);
            o->BrushStyle = style;
            o->Color = c;
            o->Shared = true;
            return o;
        };
        auto pen = [](int style, COLORREF c) {
            HGDIOBJ o = NewObject(OBJ_PEN);
            o->PenStyle = style;
            o->Color = c;
            o->Shared = true;
            return o;
        };
        stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        stock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        stock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        stock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        stock[BLACK_BRUSH] = brush(BS_SOLID, 0);
        stock[NULL_BRUSH] = brush(BS_NULL, 0);
        stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        stock[BLACK_PEN] = pen(PS_SOLID, 0);
        stock[NULL_PEN] = pen(PS_NULL, 0);
        // The colours here are never used for drawing. BrushOf and PenColor take the context's
        // DCBrushColor and DCPenColor for these two objects.
        stock[DC_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        stock[DC_PEN] = pen(PS_SOLID, 0);
        HGDIOBJ def = DefaultFontObject();
        LOGFONTW fixed;
        fixed.lfHeight = -13;
        fixed.lfFaceName = QStringLiteral("Courier New");
        fixed.lfPitchAndFamily = FIXED_PITCH;
        HGDIOBJ fix = InternFont(fixed);
        // The fixed-pitch stock fonts are all one interned font, and the variable ones all share
        // the default font object.
        stock[OEM_FIXED_FONT] = stock[ANSI_FIXED_FONT] = stock[SYSTEM_FIXED_FONT] = fix;
        stock[ANSI_VAR_FONT] = stock[SYSTEM_FONT] = stock[DEVICE_DEFAULT_FONT] = stock[DEFAULT_GUI_FONT] =
            def;
    });
    return index >= 0 && index < 20 ? stock[index] : nullptr;
}

HBRUSH GetSysColorBrush(int index) {
    HGDIOBJ o = InternBrush(BS_SOLID, 0, GetSysColor(index));
    return o;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // The colour loses its high byte. Any width of 1 or less draws as a thin one-pixel pen. The
    // caller owns the pen, since it is not Shared.
    HGDIOBJ o = NewObject(OBJ_PEN);
    o->PenStyle = style;
    o->PenWidth = width;
    o->Color = color & 0xFFFFFF;
    return o;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
    // Returns the object that was selected before, so the caller can select it back.
    if (!dc || !obj) return nullptr;
    HGDIOBJ old = nullptr;
    switch (obj->Kind) {
    case OBJ_PEN:
        // A context that never had a pen or brush reports the stock default it draws with.
        old = dc->S.Pen ? dc->S.Pen : GetStockObject(BLACK_PEN);
        dc->S.Pen = obj;
        break;
    case OBJ_BRUSH:
        old = dc->S.Brush ? dc->S.Brush : GetStockObject(WHITE_BRUSH);
        dc->S.Brush = obj;
        break;
    case OBJ_FONT:
        old = CurrentFont(dc);
        dc->S.Font = obj;
        break;
    case OBJ_BITMAP: {
        // Bitmaps can only go into memory contexts.
        if (!dc->Memory) return nullptr;
        // A shared 1x1 placeholder that is reported as the old bitmap of a context that has none.
        // Selecting it back detaches the real bitmap and leaves the context with no image.
        static HGDIOBJ empty = [] {
            HGDIOBJ o = NewBitmapObject(new QImage(1, 1, QImage::Format_RGB32), true);
            o->Shared = true;
            return o;
        }();
        old = dc->Bitmap ? dc->Bitmap : empty;
        dc->Bitmap = obj == empty ? nullptr : obj;
        // BeginImage ends any painter on the previous bitmap and points the context at the new
        // image.
        dc->BeginImage(dc->Bitmap ? obj->Image : nullptr);
        break;
    }
    case OBJ_REGION:
        SelectClipRgn(dc, obj);
        // The clip takes a copy of the region, and the result is the region's complexity code cast
        // to a handle, not a previous object.
        return reinterpret_cast<HGDIOBJ>(intptr_t(RegionKind(dc->S.Clip)));
    default:
        return nullptr;
    }
    return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
    // Stock and other Shared objects report success but are never deleted. An object still
    // selected as pen, brush, font or bitmap in any live context is kept, and the call returns
    // FALSE.
    if (!obj) return FALSE;
    if (obj->Shared) return TRUE;
    for (TDeviceContext* dc : LiveDCs())
        if (dc->S.Pen == obj || dc->S.Brush == obj || dc->S.Font == obj || dc->Bitmap == obj) return FALSE;
    delete obj;
    return TRUE;
}

HGDIOBJ CurrentFont(HDC dc) {
    // Works with a null context and with no font selected: both give the default font object.
    return dc && dc->S.Font ? dc->S.Font : DefaultFontObject();
}

QBrush BrushOf(HDC dc, HGDIOBJ brush) {
    // The checks run in order: a missing or null brush gives no brush; DC_BRUSH uses the context's
    // colour; a system-colour brush follows the current system colour; the brush's own style comes
    // last.
    if (!brush || brush->BrushStyle == BS_NULL) return QBrush(Qt::NoBrush);
    if (dc && brush == GetStockObject(DC_BRUSH)) return QBrush(RefToQColor(dc->S.DCBrushColor));
    if (brush->SysColorIndex >= 0) return QBrush(RefToQColor(GetSysColor(brush->SysColorIndex)));
    switch (brush->BrushStyle) {
    case BS_HATCHED: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::BDiagPattern,
                                                 Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // A hatch index outside 0 to 5 is clamped into the table.
        return QBrush(RefToQColor(brush->Color), hatches[std::clamp(brush->Hatch, 0, 5)]);
    }
    case BS_PATTERN:
        return QBrush(brush->Pattern);
    default:
        return QBrush(RefToQColor(brush->Color));
    }
}

void FillLogicalRect(HDC dc, const QRect& r, HGDIOBJ brush) {
    // The rectangle is in logical coordinates and is mapped by the painter transform that Prepare
    // sets. Rop2 is not applied. Empty rectangles and null brushes paint nothing.
    if (!brush || brush->BrushStyle == BS_NULL || r.isEmpty()) return;
    if (!dc->Prepare()) return;
    // A hatch leaves gaps, so in OPAQUE mode the background colour is painted under it first.
    if (brush->BrushStyle == BS_HATCHED && dc->S.BkMode == OPAQUE)
        dc->Painter->fillRect(r, RefToQColor(dc->S.BkColor));
    dc->Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QBrush b = BrushOf(dc, brush);
    // The inverted transform keeps the pattern fixed to device pixels instead of moving and
    // scaling with the logical mapping.
    if (brush->BrushStyle == BS_PATTERN) b.setTransform(dc->Painter->transform().inverted());
    dc->Painter->fillRect(r, b);
}

// ---------------------------------------------------------------------------------------------
// Colours and modes
int SetBkMode(HDC dc, int mode) {
    // These setters swap the new value in and return the previous one. A null context gives the
    // call's failure value.
    if (!dc) return 0;
    std::swap(dc->S.BkMode, mode);
    return mode;
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
    if (!dc) return CLR_INVALID;
    // Only the low three bytes of a colour are kept, so the value returned is always in that
    // range.
    c &= 0xFFFFFF;
    std::swap(dc->S.BkColor, c);
    return c;
}
COLORREF SetTextColor(HDC dc, COLORREF c) {
    if (!dc) return CLR_INVALID;
    c &= 0xFFFFFF;
    std::swap(dc->S.TextColor, c);
    return c;
}
COLORREF GetTextColor(HDC dc) {
    return dc ? dc->S.TextColor : CLR_INVALID;
}
UINT SetTextAlign(HDC dc, UINT align) {
    if (!dc) return GDI_ERROR;
    std::swap(dc->S.TextAlign, align);
    return align;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    // Reads the image directly, without the painter, mapping through Mapping only. A point outside
    // the image or outside the clip gives CLR_INVALID.
    if (!dc || !dc->Image) return CLR_INVALID;
    const QPoint p = dc->Mapping().map(QPoint(x, y));
    if (!dc->Image->rect().contains(p)) return CLR_INVALID;
    if (dc->S.HasClip && !dc->S.Clip.contains(p)) return CLR_INVALID;
    return QColorToRef(dc->Image->pixelColor(p));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
    // Goes through the painter, so clip and mapping apply, and PenPixel shifts the pixel under a
    // mirrored mapping. The return value is the requested colour, masked, not a reading of the
    // pixel.
    if (!dc || !dc->Prepare()) return CLR_INVALID;
    const QPoint p = PenPixel(dc, QPoint(x, y));
    dc->Painter->fillRect(QRect(p.x(), p.y(), 1, 1), RefToQColor(c));
    return c & 0xFFFFFF;
}

namespace {
// 0 means no override. SetScreenColorDepthOverride clamps negative values to 0.
int ScreenDepthOverride = 0;

int ScreenBitsPerPixel() {
    // The screen is only queried when a GUI application exists. Without one, or with a screen that
    // reports no depth, the answer is 32.
    if (ScreenDepthOverride > 0) return ScreenDepthOverride;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen && screen->depth() > 0 ? screen->depth() : 32;
}
} // namespace

void SetScreenColorDepthOverride(int BitsPerPixel) {
    ScreenDepthOverride = std::max(0, BitsPerPixel);
}

int GetDeviceCaps(HDC dc, int index) {
    // The resolution is a fixed 96 whatever the screen is. The resolution answers of HORZRES and
    // VERTRES come from the context's own bounds, which is the image size for a memory context.
    // Unknown indexes give 0.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return ScreenBitsPerPixel();
    case PLANES:
        return 1;
    case NUMCOLORS: {
        // A palette screen counts its colours; a deeper one has more than a count can say.
        const int bits = ScreenBitsPerPixel();
        // Example: 8 bits gives 256 and 16 bits gives -1.
        return bits > 8 ? -1 : 1 << bits;
    }
    case HORZRES:
        return dc ? dc->DeviceBounds().width() : 0;
    case VERTRES:
        return dc ? dc->DeviceBounds().height() : 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Coordinates
int SetMapMode(HDC dc, int mode) {
    // The new mode is not checked. Extents keep their values, and the next Prepare rebuilds the
    // mapping.
    if (!dc) return 0;
    std::swap(dc->S.MapMode, mode);
    dc->Dirty = true;
    return mode;
}

// Shared setter for the origins. The old value is written before the change, and the context is
// marked dirty so the new mapping is applied.
static BOOL SetPt(HDC dc, TPoint& field, int x, int y, TPoint* old) {
    if (!dc) return FALSE;
    if (old) *old = field;
    field = TPoint(x, y);
    dc->Dirty = true;
    return TRUE;
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, TPoint* old) {
    return dc ? SetPt(dc, dc->S.ViewportOrg, x, y, old) : FALSE;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
    return dc ? SetPt(dc, dc->S.WindowOrg, x, y, old) : FALSE;
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old) {
    // Moves the window origin by an offset and reports the origin as it was before the move.
    return dc ? SetPt(dc, dc->S.WindowOrg, dc->S.WindowOrg.X + dx, dc->S.WindowOrg.Y + dy, old) : FALSE;
}
BOOL SetWindowExtEx(HDC dc, int x, int y, TSize* old) {
    // Extents are only stored under the two scalable modes. In other modes the call still returns
    // TRUE but changes nothing, so the mode has to be set before the extents.
    if (!dc) return FALSE;
    if (old) *old = dc->S.WindowExt;
    if (dc->S.MapMode == MM_ANISOTROPIC || dc->S.MapMode == MM_ISOTROPIC) dc->S.WindowExt = TSize(x, y);
    dc->Dirty = true;
    return TRUE;
}
BOOL SetViewportExtEx(HDC dc, int x, int y, TSize* old) {
    if (!dc) return FALSE;
    if (old) *old = dc->S.ViewportExt;
    if (dc->S.MapMode == MM_ANISOTROPIC || dc->S.MapMode == MM_ISOTROPIC) dc->S.ViewportExt = TSize(x, y);
    dc->Dirty = true;
    return TRUE;
}
BOOL LPtoDP(HDC dc, TPoint* points, int count) {
    // Uses Mapping without the base transform and rounds each point to the nearest integer. A
    // count of 0 or less changes nothing.
    if (!dc) return FALSE;
    const QTransform t = dc->Mapping();
    for (int i = 0; i < count; ++i) {
        const QPointF p = t.map(QPointF(points[i].X, points[i].Y));
        points[i] = TPoint(int(std::lround(p.x())), int(std::lround(p.y())));
    }
    return TRUE;
}
DWORD SetLayout(HDC dc, DWORD layout) {
    if (!dc) return GDI_ERROR;
    // The LAYOUT_RTL bit of this value is read by Mapping.
    std::swap(dc->S.Layout, layout);
    dc->Dirty = true;
    return layout;
}

// ---------------------------------------------------------------------------------------------
// Regions
HRGN CreateRegionFrom(const QRegion& region) {
    // The caller owns the new region object.
    HGDIOBJ o = NewObject(OBJ_REGION);
    o->Region = region;
    return o;
}
QRegion RegionOf(HRGN rgn) {
    // A null handle, or one that is not a region, reads as the empty region. This lets CombineRgn
    // accept a null second operand.
    return rgn && rgn->Kind == OBJ_REGION ? rgn->Region : QRegion();
}
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners in either order are accepted. Right and bottom are exclusive:
    // CreateRectRgn(0,0,10,5) covers 10 by 5 pixels.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return CreateRegionFrom(QRegion(left, top, right - left, bottom - top));
}
HRGN CreatePolygonRgn(const TPoint* points, int count, int fillMode) {
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].X, points[i].Y);
    // Any fill mode other than WINDING uses the odd-even rule.
    return CreateRegionFrom(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    // dest may be a or b, because the result is computed before it is stored. An unknown mode
    // gives ERROR and leaves dest as it was. RGN_COPY ignores b.
    if (!dest || !a) return ERROR;
    QRegion r;
    switch (mode) {
    case RGN_AND:
        r = RegionOf(a) & RegionOf(b);
        break;
    case RGN_OR:
        r = RegionOf(a) | RegionOf(b);
        break;
    case RGN_XOR:
        r = RegionOf(a) ^ RegionOf(b);
        break;
    case RGN_DIFF:
        r = RegionOf(a) - RegionOf(b);
        break;
    case RGN_COPY:
        r = RegionOf(a);
        break;
    default:
        return ERROR;
    }
    dest->Region = r;
    return RegionKind(r);
}
int GetRgnBox(HRGN rgn, TRect* r) {
    if (!rgn) return ERROR;
    // An empty region reports a default rectangle and NULLREGION.
    if (r) *r = rgn->Region.isEmpty() ? TRect() : TR(rgn->Region.boundingRect());
    return RegionKind(rgn->Region);
}

int GetClipRgn(HDC dc, HRGN rgn) {
    // Returns -1 on bad arguments, 0 when there is no clip (rgn is left untouched), and 1 when the
    // clip, in device coordinates, was copied into rgn.
    if (!dc || !rgn) return -1;
    if (!dc->S.HasClip) return 0;
    rgn->Region = dc->S.Clip;
    return 1;
}
int SelectClipRgn(HDC dc, HRGN rgn) {
    return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
    if (!dc) return ERROR;
    // Without a clip, the current area is the whole device, so combining modes work against the
    // full surface.
    const QRegion cur = dc->S.HasClip ? dc->S.Clip : QRegion(dc->DeviceBounds());
    // A null region can only remove the clip, and only with RGN_COPY.
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR;
        dc->S.HasClip = false;
        dc->S.Clip = QRegion();
        dc->Dirty = true;
        return SIMPLEREGION;
    }
    QRegion r;
    switch (mode) {
    case RGN_AND:
        r = cur & rgn->Region;
        break;
    case RGN_OR:
        r = cur | rgn->Region;
        break;
    case RGN_XOR:
        r = cur ^ rgn->Region;
        break;
    case RGN_DIFF:
        r = cur - rgn->Region;
        break;
    // Unknown modes act like RGN_COPY. The region is copied in device coordinates, without any
    // logical mapping, and the caller keeps its object.
    default:
        r = rgn->Region;
        break;
    }
    dc->S.HasClip = true;
    dc->S.Clip = r;
    dc->Dirty = true;
    return RegionKind(r);
}
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!dc) return ERROR;
    const QRegion cur = dc->S.HasClip ? dc->S.Clip : QRegion(dc->DeviceBounds());
    // The logical rectangle is mapped to device coordinates first, because the clip is always kept
    // in device coordinates.
    dc->S.Clip = cur & QRegion(dc->ToDevice(TRect(left, top, right, bottom)));
    dc->S.HasClip = true;
    dc->Dirty = true;
    return RegionKind(dc->S.Clip);
}
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!dc) return ERROR;
    const QRegion cur = dc->S.HasClip ? dc->S.Clip : QRegion(dc->DeviceBounds());
    // Same as IntersectClipRect, but the mapped rectangle is cut out of the current area.
    dc->S.Clip = cur - QRegion(dc->ToDevice(TRect(left, top, right, bottom)));
    dc->S.HasClip = true;
    dc->Dirty = true;
    return RegionKind(dc->S.Clip);
}

static QRegion VisibleRegion(HDC dc) {
    // What drawing can actually reach: the device bounds, the context clip, the base clip and the
    // engine's system clip. All of it is in the context's device coordinates.
    QRegion r(dc->DeviceBounds());
    if (dc->S.HasClip) r &= dc->S.Clip;
    if (dc->BaseClipping) r &= dc->BaseClip;
    if (dc->Painter && dc->Painter->isActive() && dc->Painter->paintEngine()) {
        // The system clip is in the engine's pixels: for a child window that is the top-level
        // backing store (or the parent's grab), where the child stands at its offset. Bring it
        // back to the window's own coordinates before comparing.
        const QRegion sys = dc->Painter->paintEngine()->systemClip();
        if (!sys.isEmpty()) {
            // The device transform includes the painter's current world transform. Taking that out
            // and putting the base transform in gives the map from the context's device
            // coordinates to engine pixels.
            const QTransform toEngine =
                dc->BaseTransform * dc->Painter->transform().inverted() * dc->Painter->deviceTransform();
            r &= toEngine.inverted().map(sys);
        }
    }
    return r;
}

int GetClipBox(HDC dc, TRect* r) {
    // The bounding box of the visible region is turned into logical coordinates. An empty region
    // gives a default rectangle and NULLREGION.
    if (!dc) return ERROR;
    const QRegion v = VisibleRegion(dc);
    if (r) *r = v.isEmpty() ? TRect() : dc->ToLogical(v.boundingRect());
    return RegionKind(v);
}

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
    if (!dc || !rgn || !dc->Prepare()) return FALSE;
    // Region rectangles are in device coordinates, so only the base transform is used while
    // filling. save and restore give back the prepared mapping, and the clip still applies. A null
    // brush fills nothing.
    dc->Painter->save();
    dc->Painter->setTransform(dc->BaseTransform);
    for (const QRect& r : rgn->Region)
        dc->Painter->fillRect(r, BrushOf(dc, brush));
    dc->Painter->restore();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Lines and shapes
BOOL MoveToEx(HDC dc, int x, int y, TPoint* old) {
    // Only moves the current position. Nothing is drawn and the painter is not prepared.
    if (!dc) return FALSE;
    if (old) *old = dc->S.CurPos;
    dc->S.CurPos = TPoint(x, y);
    return TRUE;
}
BOOL LineTo(HDC dc, int x, int y) {
    if (!dc) return FALSE;
    const TPoint from = dc->S.CurPos;
    // The position moves even when the context cannot draw, so the next LineTo starts from the
    // right place. The result is TRUE either way, and the end pixel is not drawn.
    dc->S.CurPos = TPoint(x, y);
    if (!dc->Prepare()) return TRUE;
    const TPoint pts[2] = {from, TPoint(x, y)};
    StrokePolyline(dc, pts, 2, false);
    return TRUE;
}
BOOL GetCurrentPositionEx(HDC dc, TPoint* p) {
    if (!dc || !p) return FALSE;
    *p = dc->S.CurPos;
    return TRUE;
}
BOOL Polyline(HDC dc, const TPoint* points, int count) {
    // Fewer than two points is an error here, while StrokePolyline alone would just do nothing.
    if (!dc || count < 2) return FALSE;
    StrokePolyline(dc, points, count, false);
    return TRUE;
}
BOOL PolyPolyline(HDC dc, const TPoint* points, const DWORD* counts, int polylines) {
    if (!dc) return FALSE;
    // The polylines lie one after another in points, counts[i] points each. One with fewer than
    // two points draws nothing but is still skipped over.
    for (int i = 0; i < polylines; ++i) {
        StrokePolyline(dc, points, int(counts[i]), false);
        points += counts[i];
    }
    return TRUE;
}
BOOL Polygon(HDC dc, const TPoint* points, int count) {
    // The fill always uses the odd-even rule. The outline is drawn afterwards, closed, so it lies
    // on top of the fill.
    if (!dc || count < 2 || !dc->Prepare()) return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].X, points[i].Y);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(QPolygonF(poly));
    path.closeSubpath();
    FillWithRop(dc, path);
    StrokePolyline(dc, points, count, true);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (!dc || !dc->Prepare()) return FALSE;
    // Corners in either order are accepted.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    HGDIOBJ pen = PenOf(dc);
    const bool nullPen = pen->PenStyle == PS_NULL;
    // The interior: with a null pen the platform leaves the right and bottom edge out.
    const int w = nullPen ? 0 : std::max(1, pen->PenWidth);
    const int in = nullPen ? 0 : (w + 1) / 2;
    QPainterPath path;
    if (nullPen)
        path.addRect(QRectF(left, top, right - left - 1, bottom - top - 1));
    else
        path.addRect(QRectF(left + in, top + in, right - left - 2 * in, bottom - top - 2 * in));
    FillWithRop(dc, path);
    if (nullPen) return TRUE;
    // Example Rectangle(0,0,10,5) with a thin pen: the outline runs through x 0..9 and y 0..4, and
    // the fill is the QRectF(1,1,8,3) inside it. Each segment leaves out its end pixel, and the
    // fifth point comes back to the start, which the first segment drew.
    if (w <= 1) {
        const TPoint pts[5] = {
            {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
        StrokePolyline(dc, pts, 5, false);
        // Close the corner the half-open walk leaves out.
        if (right - left == 1 || bottom - top == 1) {
            const TPoint p[2] = {{left, top}, {right, bottom}};
            int dash = 0;
            StrokeSegment(dc, QPoint(p[0].X, p[0].Y), QPoint(p[0].X, p[1].Y), dash);
        }
    } else {
        // A wide pen is drawn as four bands of w/2+1 pixels along the inside of the edges, for
        // example 2 pixels for a width of 3. Dash styles are not applied.
        TRopScope rop(dc, PenColor(dc, pen));
        if (rop.Skip) return TRUE;
        const QColor c = rop.Color;
        dc->Painter->fillRect(QRect(left, top, right - left, w / 2 + 1), c);
        dc->Painter->fillRect(QRect(left, bottom - (w / 2 + 1), right - left, w / 2 + 1), c);
        dc->Painter->fillRect(QRect(left, top, w / 2 + 1, bottom - top), c);
        dc->Painter->fillRect(QRect(right - (w / 2 + 1), top, w / 2 + 1, bottom - top), c);
    }
    return TRUE;
}

static void ShapeWithPen(HDC dc, const QPainterPath& path) {
    // Fills first and strokes afterwards, each with the Rop2 composition. A pen of width 1 or less
    // is cosmetic, one device pixel under any mapping; a wider one is in logical units and scales
    // with the mapping. The dash style is not applied.
    FillWithRop(dc, path);
    HGDIOBJ pen = PenOf(dc);
    if (pen->PenStyle == PS_NULL) return;
    TRopScope rop(dc, PenColor(dc, pen));
    if (rop.Skip) return;
    QPen qp(rop.Color, std::max(1, pen->PenWidth));
    qp.setCosmetic(pen->PenWidth <= 1);
    dc->Painter->setPen(qp);
    dc->Painter->setBrush(Qt::NoBrush);
    dc->Painter->drawPath(path);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int w, int h) {
    if (!dc || !dc->Prepare()) return FALSE;
    QPainterPath path;
    // w and h are the full size of the corner ellipse, so Qt gets half of each as the radius. The
    // rectangle is shrunk by one so the outline stays inside the exclusive right and bottom edges.
    path.addRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), w / 2.0, h / 2.0);
    ShapeWithPen(dc, path);
    return TRUE;
}
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (!dc || !dc->Prepare()) return FALSE;
    QPainterPath path;
    // The box is shrunk by one for the same reason as in RoundRect.
    path.addEllipse(QRectF(left, top, right - left - 1, bottom - top - 1));
    ShapeWithPen(dc, path);
    return TRUE;
}

int FillRect(HDC dc, const TRect& r, HBRUSH brush) {
    // Pen and Rop2 are not involved. The result is 1 even when nothing is painted, for example for
    // an empty rectangle.
    if (!dc) return 0;
    FillLogicalRect(dc, QR(r), brush);
    return 1;
}
int FrameRect(HDC dc, const TRect& r, HBRUSH brush) {
    // Four one-pixel strips inside the rectangle. Example (0,0,10,5): rows 0 and 4, columns 0 and
    // 9. The corners are painted twice.
    if (!dc || r.IsEmpty()) return 0;
    FillLogicalRect(dc, QRect(r.Left, r.Top, r.Width(), 1), brush);
    FillLogicalRect(dc, QRect(r.Left, r.Bottom - 1, r.Width(), 1), brush);
    FillLogicalRect(dc, QRect(r.Left, r.Top, 1, r.Height()), brush);
    FillLogicalRect(dc, QRect(r.Right - 1, r.Top, 1, r.Height()), brush);
    return 1;
}
BOOL DrawFocusRect(HDC dc, const TRect& r) {
    if (!dc || r.IsEmpty() || !dc->Prepare()) return FALSE;
    // Every other pixel of the frame, inverted, so a second call restores the pixels.
    QPainter* p = dc->Painter;
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    const QTransform t = dc->Mapping();
    // The parity is taken from the device pixel, so the dotted pattern stays fixed on the device
    // whatever the logical origin. Inverting the same pixels twice gives back the original.
    auto plot = [&](int x, int y) {
        const QPoint d = t.map(QPoint(x, y));
        if (((d.x() + d.y()) & 1) == 0) p->fillRect(QRect(x, y, 1, 1), Qt::black);
    };
    for (int x = r.Left; x < r.Right; ++x) {
        plot(x, r.Top);
        // Rows or columns that coincide are drawn once, so a rectangle one pixel tall or wide is
        // not inverted twice, which would cancel out.
        if (r.Bottom - 1 > r.Top) plot(x, r.Bottom - 1);
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        plot(r.Left, y);
        if (r.Right - 1 > r.Left) plot(r.Right - 1, y);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
    if (!dc || !dc->Prepare()) return FALSE;
    // Negative sizes go the other way from x and y. Example x=10, w=-4 covers 6 to 9.
    const QRect r = QRect(std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h));
    QPainter* p = dc->Painter;
    switch (rop) {
    case PATCOPY:
        // FillLogicalRect also paints the opaque background under a hatch.
        FillLogicalRect(dc, r, BrushObjOf(dc));
        return TRUE;
    case BLACKNESS:
        p->fillRect(r, Qt::black);
        return TRUE;
    case WHITENESS:
        p->fillRect(r, Qt::white);
        return TRUE;
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(r, Qt::black);
        break;
    case PATINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->fillRect(r, BrushOf(dc, BrushObjOf(dc)));
        break;
    default:
        return FALSE;
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps
namespace {
// The source pixels of a logical rectangle of a context.
bool SourcePixels(HDC src, int sx, int sy, int sw, int sh, QImage& out) {
    // Reads the source image directly, so the source needs no painter. The logical rectangle goes
    // through the source's mapping. Because ToDevice orders the corners, a negative source size is
    // applied afterwards as a flip.
    if (!src || !src->Image || src->Image->isNull()) return false;
    const QRect dr = src->ToDevice(TRect(sx, sy, sx + sw, sy + sh));
    out = src->Image->copy(dr);
    if (sw < 0 || sh < 0) out = out.mirrored(sw < 0, sh < 0);
    return true;
}

QPainter::CompositionMode BltMode(DWORD rop, bool& ok) {
    // Only these source raster operations are supported. For any other code ok is false and the
    // caller fails.
    ok = true;
    switch (rop) {
    case SRCCOPY:
        return QPainter::CompositionMode_Source;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    case SRCERASE:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCERASE:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case MERGEPAINT:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        ok = false;
        return QPainter::CompositionMode_Source;
    }
}
} // namespace

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!dest) return FALSE;
    // Operations that use no source go to PatBlt and ignore src entirely.
    switch (rop) {
    case PATCOPY:
    case PATINVERT:
    case DSTINVERT:
    case BLACKNESS:
    case WHITENESS:
        return PatBlt(dest, x, y, w, h, rop);
    default:
        break;
    }
    QImage img;
    // The source is copied before the destination is prepared. When both use one image, the blit
    // reads the pixels as they were before drawing starts.
    if (!SourcePixels(src, sx, sy, sw, sh, img)) return FALSE;
    if (!dest->Prepare()) return FALSE;
    bool ok;
    const QPainter::CompositionMode mode = BltMode(rop, ok);
    if (!ok) return FALSE;
    // Alpha is dropped, so raster operations and the Source mode work on opaque pixels.
    if (img.hasAlphaChannel()) img = img.convertToFormat(QImage::Format_RGB32);
    // A negative destination size flips the image too. Negative source and destination sizes on
    // the same axis cancel out.
    if (w < 0 || h < 0) img = img.mirrored(w < 0, h < 0);
    QPainter* p = dest->Painter;
    p->setCompositionMode(mode);
    // Stretching uses nearest-neighbour sampling, so scaled pixels keep their exact colours.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->drawImage(QRect(std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h)), img);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    // The source size is the destination size, so nothing is stretched.
    return StretchBlt(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    // Negative sizes are rejected; there is no mirroring here.
    if (!dest || w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
    QImage img;
    if (!SourcePixels(src, sx, sy, sw, sh, img) || !dest->Prepare()) return FALSE;
    // With AC_SRC_ALPHA, the per-pixel alpha of the source counts. Otherwise the source is opaque
    // and only SourceConstantAlpha, 0 to 255, becomes the painter opacity. Rop2 is not applied.
    img = blend.AlphaFormat & AC_SRC_ALPHA ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : img.convertToFormat(QImage::Format_RGB32);
    QPainter* p = dest->Painter;
    p->setOpacity(blend.SourceConstantAlpha / 255.0);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRect(x, y, w, h), img);
    p->setOpacity(1.0);
    return TRUE;
}

BOOL GradientFill(HDC dc, const TRIVERTEX* v, uint32_t nVertices, const GRADIENT_RECT* rects, uint32_t nRects,
                  uint32_t mode) {
    // Only the rectangle modes are drawn; a mode beyond GRADIENT_FILL_RECT_V is rejected.
    if (!dc || !dc->Prepare() || mode > GRADIENT_FILL_RECT_V) return FALSE;
    for (uint32_t i = 0; i < nRects; ++i) {
        // A bad vertex index stops with FALSE, but the rectangles before it have already been
        // drawn.
        if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices) return FALSE;
        const TRIVERTEX& a = v[rects[i].UpperLeft];
        const TRIVERTEX& b = v[rects[i].LowerRight];
        const int l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y),
                  btm = std::max(a.y, b.y);
        const bool horz = mode == GRADIENT_FILL_RECT_H;
        const int n = horz ? r - l : btm - t;
        for (int k = 0; k < n; ++k) {
            // TRIVERTEX channels are 16-bit, so >> 8 brings them to 8 bits. Example: Red from 0 to
            // 0xFF00 over n=4 stripes gives, at k=2, 0x7F80 >> 8 = 127.
            auto lerp = [&](int c1, int c2) { return (c1 + (c2 - c1) * k / std::max(1, n)) >> 8; };
            const QColor c(lerp(a.Red, b.Red), lerp(a.Green, b.Green), lerp(a.Blue, b.Blue));
            // One stripe per logical column (horizontal mode) or row (vertical mode). A zero-sized
            // rectangle draws no stripes.
            dc->Painter->fillRect(horz ? QRect(l + k, t, 1, btm - t) : QRect(l, t + k, r - l, 1), c);
        }
    }
    return TRUE;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
    // Only bitmaps and fonts are answered, and only when size is large enough for the structure.
    // Any other case returns 0.
    if (!obj || !out) return 0;
    if (obj->Kind == OBJ_BITMAP && size >= int(sizeof(BITMAP))) {
        auto* bm = static_cast<BITMAP*>(out);
        *bm = BITMAP();
        if (obj->Image) {
            bm->bmWidth = obj->Image->width();
            bm->bmHeight = obj->Image->height();
            bm->bmWidthBytes = LONG(obj->Image->bytesPerLine());
            // bmBits points into the image's own pixel buffer, not into a copy. The other fields
            // stay zero.
            bm->bmBits = obj->Image->bits();
        }
        return int(sizeof(BITMAP));
    }
    if (obj->Kind == OBJ_FONT && size >= int(sizeof(LOGFONTW))) {
        *static_cast<LOGFONTW*>(out) = obj->Log;
        return int(sizeof(LOGFONTW));
    }
    return 0;
}

HBITMAP LoadBitmap(NativeUInt, int id) {
    // Only OBM_CHECKBOXES is provided. It is drawn once, on the first call, with the system
    // colours and DrawFrameControl of that moment, and then shared for the rest of the program.
    if (id != OBM_CHECKBOXES) return nullptr;
    static HGDIOBJ boxes = [] {
        // Row 0: check boxes, row 1: radio buttons, row 2: three-state boxes; columns: unchecked,
        // checked, pushed unchecked, pushed checked.
        auto* img = new QImage(4 * ClassicCheckBoxSize, 3 * ClassicCheckBoxSize, QImage::Format_RGB32);
        img->fill(RefToQColor(GetSysColor(COLOR_BTNFACE)));
        HGDIOBJ o = NewBitmapObject(img, true);
        o->Shared = true;
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, o);
        const UINT kinds[3] = {DFCS_BUTTONCHECK, DFCS_BUTTONRADIO, DFCS_BUTTON3STATE};
        const UINT states[4] = {0, DFCS_CHECKED, DFCS_PUSHED, DFCS_PUSHED | DFCS_CHECKED};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) {
                TRect r = Bounds(col * ClassicCheckBoxSize, row * ClassicCheckBoxSize, ClassicCheckBoxSize,
                                 ClassicCheckBoxSize);
                DrawFrameControl(dc, &r, DFC_BUTTON, kinds[row] | states[col]);
            }
        // The temporary context lets go of the bitmap, which lives on as the shared result.
        dc->Bitmap = nullptr;
        DeleteDC(dc);
        return o;
    }();
    return boxes;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT, HBRUSH, UINT) {
    // A width or height of 0 or less uses the icon's own size. The flags and brush arguments are
    // ignored, and the icon is drawn with its alpha over the destination.
    if (!dc || !icon || !icon->Image || !dc->Prepare()) return FALSE;
    const QImage& img = *icon->Image;
    dc->Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->Painter->drawImage(QRect(x, y, w > 0 ? w : img.width(), h > 0 ? h : img.height()), img);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Text
BOOL GetTextMetrics(HDC dc, TEXTMETRICW* tm) {
    // The result is cached in the font object the first time it is computed, and later calls copy
    // the cached value.
    if (!tm) return FALSE;
    HGDIOBJ f = CurrentFont(dc);
    if (f->TextMetrics) {
        *tm = *f->TextMetrics;
        return TRUE;
    }
    // The height is ascent plus descent. Internal leading is that height minus the font's pixel
    // size, and never goes below 0.
    const QFontMetrics& fm = f->FontMetrics();
    *tm = TEXTMETRICW();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f->Font.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    // A weight of 0 in the logical font is reported as FW_NORMAL.
    tm->tmWeight = f->Log.lfWeight ? f->Log.lfWeight : FW_NORMAL;
    tm->tmItalic = f->Log.lfItalic;
    tm->tmUnderlined = f->Log.lfUnderline;
    tm->tmStruckOut = f->Log.lfStrikeOut;
    tm->tmCharSet = f->Log.lfCharSet;
    // The platform's flag is set for variable pitch fonts.
    tm->tmPitchAndFamily = QFontInfo(f->Font).fixedPitch() ? 0 : 1;
    f->TextMetrics = *tm;
    return TRUE;
}

UINT GetOutlineTextMetrics(HDC dc, UINT size, OUTLINETEXTMETRICW* otm) {
    // A null structure only asks for the size, and the size argument itself is not used.
    if (!otm) return UINT(sizeof(OUTLINETEXTMETRICW));
    (void)size;
    HGDIOBJ f = CurrentFont(dc);
    const QFontMetrics& fm = f->FontMetrics();
    *otm = OUTLINETEXTMETRICW();
    otm->otmSize = UINT(sizeof(OUTLINETEXTMETRICW));
    // The embedded text metrics and the slope come from the same calls applications use, so the
    // values agree with them. The italic angle is a fixed value, not a measurement.
    GetTextMetrics(dc, &otm->otmTextMetrics);
    GetCharSlope(dc, &otm->otmsCharSlopeRise, &otm->otmsCharSlopeRun);
    otm->otmItalicAngle = f->Log.lfItalic ? -120 : 0;
    otm->otmAscent = fm.ascent();
    otm->otmDescent = fm.descent();
    otm->otmsCapEmHeight = UINT(fm.capHeight());
    otm->otmsXHeight = UINT(fm.xHeight());
    otm->otmsUnderscoreSize = std::max(1, fm.lineWidth());
    otm->otmsUnderscorePosition = -fm.underlinePos();
    return otm->otmSize;
}

BOOL GetCharSlope(HDC dc, int* rise, int* run) {
    // Upright fonts report a rise of 1 and a run of 0. Italic fonts report a fixed 100 by 21, not
    // a measured slant.
    HGDIOBJ f = CurrentFont(dc);
    const bool italic = f->Log.lfItalic != 0;
    if (rise) *rise = italic ? 100 : 1;
    if (run) *run = italic ? 21 : 0;
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const QChar* text, int count, TSize* size) {
    // The width goes through the cached TextLineWidth with tabs not expanded. The height is ascent
    // plus descent, the same as tmHeight.
    if (!size) return FALSE;
    const QFontMetrics& fm = CurrentFont(dc)->FontMetrics();
    size->cx = TextLineWidth(CurrentFont(dc)->Font, fm, QString(text, count), 0);
    size->cy = fm.ascent() + fm.descent();
    return TRUE;
}
BOOL GetTextExtentPoint32(HDC dc, const String& text, TSize* size) {
    return GetTextExtentPoint32(dc, text.constData(), int(text.size()), size);
}

BOOL GetTextExtentExPoint(HDC dc, const QChar* text, int count, int maxExtent, int* fit, int* extents,
                          TSize* size) {
    const QFontMetrics& fm = CurrentFont(dc)->FontMetrics();
    const QString s(text, count);
    // e grows with every character, so n ends as the count of the longest prefix that fits.
    // Example: advances 5, 6 and 7 with maxExtent 12 give extents 5, 11, 18 and fit 2. A surrogate
    // pair gets the same extent in both slots and is never split by fit.
    int n = 0, e = 0;
    for (int i = 0; i < count; ++i) {
        // Kerning is off, so extents add up; a surrogate pair is measured as one character.
        if (s[i].isHighSurrogate() && i + 1 < count && s[i + 1].isLowSurrogate()) {
            e += fm.horizontalAdvance(s.mid(i, 2));
            if (extents) extents[i] = extents[i + 1] = e;
            if (e <= maxExtent) n = i + 2;
            ++i;
            continue;
        }
        e += fm.horizontalAdvance(s[i]);
        if (extents) extents[i] = e;
        if (e <= maxExtent) n = i + 1;
    }
    if (fit) *fit = n;
    if (size) {
        // size is the advance of the whole string, measured in one go.
        size->cx = fm.horizontalAdvance(s);
        size->cy = fm.ascent() + fm.descent();
    }
    return TRUE;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const TRect* r, const QChar* text, int count,
                const int* dx) {
    if (!dc) return FALSE;
    HGDIOBJ f = CurrentFont(dc);
    const QFontMetrics& fm = f->FontMetrics();
    const QString s(text, std::max(0, count));
    int width = 0;
    // With dx, the width is the sum of the given advances; without it, the cached measured width
    // is used.
    if (dx)
        for (int i = 0; i < count; ++i)
            width += dx[i];
    else
        width = TextLineWidth(f->Font, fm, s, 0);
    const int height = fm.ascent() + fm.descent();
    const UINT align = dc->S.TextAlign;
    // With TA_UPDATECP, the text starts at the current position and x and y are ignored.
    if (align & TA_UPDATECP) x = dc->S.CurPos.X, y = dc->S.CurPos.Y;
    int left = x;
    // TA_CENTER and TA_BASELINE are compared as whole masks before TA_RIGHT and TA_BOTTOM, because
    // in the platform's constants they share bits with those. Example: x=100, width 40, centred
    // gives left=80.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - fm.ascent();
    else if (align & TA_BOTTOM)
        top = y - height;
    // Centred text leaves the position where it is, right-aligned text moves it left by the width,
    // and any other text moves it right. Y never changes.
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) == TA_CENTER) {
        } else if (align & TA_RIGHT)
            dc->S.CurPos.X = x - width;
        else
            dc->S.CurPos.X = x + width;
    }
    // The current position has already been moved, even when nothing can be drawn.
    if (!dc->Prepare()) return TRUE;
    QPainter* p = dc->Painter;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // ETO_CLIPPED only works with a rectangle. The clip is added to the context's own clip, in
    // logical coordinates, and save and restore take it off again afterwards.
    const bool clipped = (options & ETO_CLIPPED) && r;
    if (clipped) {
        p->save();
        p->setClipRect(QR(*r), Qt::IntersectClip);
    }
    // ETO_OPAQUE fills the rectangle whatever the background mode is.
    if ((options & ETO_OPAQUE) && r) p->fillRect(QR(*r), RefToQColor(dc->S.BkColor));
    const int angle = f->Log.lfEscapement;
    // The OPAQUE background box is only painted for unrotated, non-empty text.
    if (dc->S.BkMode == OPAQUE && angle == 0 && !s.isEmpty())
        p->fillRect(QRect(left, top, width, height), RefToQColor(dc->S.BkColor));
    p->setFont(f->Font);
    p->setPen(RefToQColor(dc->S.TextColor));
    const bool rtl = (options & ETO_RTLREADING) || (align & TA_RTLREADING);
    if (angle != 0) {
        p->save();
        p->translate(x, y);
        // lfEscapement is in tenths of a degree and counts counterclockwise; Qt turns clockwise on
        // a y-down surface, hence the negation. Rotated text turns about (x, y) and ignores
        // alignment, dx and right-to-left reading.
        p->rotate(-angle / 10.0);
        p->drawText(QPointF(0, fm.ascent()), s);
        p->restore();
    } else if (dx) {
        // Each character is drawn on its own at the running sum of dx, so no shaping happens
        // across characters.
        int cx = left;
        for (int i = 0; i < count; ++i) {
            p->drawText(QPointF(cx, top + fm.ascent()), QString(s[i]));
            cx += dx[i];
        }
    } else {
        // No tab width is passed, so tabs are not expanded.
        DrawTextLine(dc, left, top, s, 0, rtl);
    }
    if (clipped) p->restore();
    return TRUE;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const TRect* r, const String& text, const int* dx) {
    return ExtTextOut(dc, x, y, options, r, text.constData(), int(text.size()), dx);
}
BOOL TextOut(HDC dc, int x, int y, const QChar* text, int count) {
    return ExtTextOut(dc, x, y, 0, nullptr, text, count, nullptr);
}
BOOL TextOut(HDC dc, int x, int y, const String& text) {
    return TextOut(dc, x, y, text.constData(), int(text.size()));
}

int TextLineWidth(const QFontMetrics& fm, const QString& s, int tabWidth) {
    // Each tab moves to the next multiple of tabWidth that is strictly greater than the current
    // position. Example with tabWidth 32 and "ab" 14 wide: after the tab, x is 32, then the next
    // part's width is added.
    if (tabWidth <= 0 || !s.contains('\t')) return fm.horizontalAdvance(s);
    int x = 0;
    const QStringList parts = s.split('\t');
    for (int i = 0; i < parts.size(); ++i) {
        x += fm.horizontalAdvance(parts[i]);
        if (i + 1 < parts.size()) x = (x / tabWidth + 1) * tabWidth;
    }
    return x;
}

namespace {
// Cache key for measured widths: two keys are equal only when both the text and the font are
// equal.
struct TWidthKey {
    QFont Font;
    QString Text;
    bool operator==(const TWidthKey& o) const { return Text == o.Text && Font == o.Font; }
};
size_t qHash(const TWidthKey& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.Font, k.Text);
}
} // namespace

int TextLineWidth(const QFont& font, const QFontMetrics& fm, const QString& s, int tabWidth) {
    // Texts with tabs bypass the cache. The caller must pass the metrics of font itself, because
    // the cache is keyed by the font alone.
    if (tabWidth > 0 && s.contains('\t')) return TextLineWidth(fm, s, tabWidth);
    // Painting runs on the GUI thread; the bound keeps texts of long-gone views from piling up.
    thread_local QHash<TWidthKey, int> cache;
    TWidthKey key{font, s};
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    // When the cache reaches 8192 entries it is emptied all at once rather than trimmed.
    if (cache.size() >= 8192) cache.clear();
    const int w = fm.horizontalAdvance(s);
    cache.insert(std::move(key), w);
    return w;
}

void DrawTextLine(HDC dc, int x, int y, const QString& s, int tabWidth, bool rtl) {
    // Uses the painter's current world transform, so the context must already have been prepared.
    QPainter* p = dc->Painter;
    HGDIOBJ f = CurrentFont(dc);
    const QFontMetrics& fm = f->FontMetrics();
    const QTransform t = p->worldTransform();
    // Only a pure horizontal flip, a negative x scale with no shear, takes this path.
    if (t.m11() < 0 && t.m12() == 0 && t.m21() == 0) {
        // A mirrored mapping mirrors where a text line goes, not its glyphs: the line is drawn
        // upright in the box its logical extent maps to.
        const int w = TextLineWidth(fm, s, tabWidth);
        const QRectF box = t.mapRect(QRectF(x, y, w, 1));
        p->save();
        // The new transform keeps the y scale and offset but uses device x unscaled. The recursive
        // call therefore takes the upright path and starts at the box's left edge.
        p->setWorldTransform(QTransform(1, 0, 0, t.m22(), 0, t.dy()));
        DrawTextLine(dc, int(std::lround(box.left())), y, s, tabWidth, rtl);
        p->restore();
        return;
    }
    p->setFont(f->Font);
    p->setPen(RefToQColor(dc->S.TextColor));
    if (rtl) {
        const int w = TextLineWidth(fm, s, tabWidth);
        // Absolute: a right-to-left text would take "left" as its leading side and end up against
        // the box's right end, a pixel off the place it was measured for.
        p->drawText(QRect(x, y, w + 1, fm.ascent() + fm.descent()),
                    Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextForceRightToLeft, s);
        return;
    }
    if (tabWidth <= 0 || !s.contains('\t')) {
        // y is the top of the line, so the baseline is placed at y plus the ascent.
        p->drawText(QPointF(x, y + fm.ascent()), s);
        return;
    }
    // Tab stops are measured from x, the start of the line, by the same rule as TextLineWidth, so
    // the drawn text matches the measured width.
    int cx = 0;
    const QStringList parts = s.split('\t');
    for (int i = 0; i < parts.size(); ++i) {
        p->drawText(QPointF(x + cx, y + fm.ascent()), parts[i]);
        cx += fm.horizontalAdvance(parts[i]);
        if (i + 1 < parts.size()) cx = (cx / tabWidth + 1) * tabWidth;
    }
}
