// Graphics: TGraphic, TBitmap (over QImage), TIcon, pictures of other formats, TPicture.

#include "platform/ui/GraphicsInternal.h"

#include "platform/classes/ComponentStreams.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>

#include <map>

namespace {

// Reads everything from the current position to the end as one block. A position at or past the
// end gives an empty array, so callers see no data rather than a read error.
QByteArray ReadRest(TStream* stream) {
    const Int64 n = stream->Size() - stream->Position();
    QByteArray data;
    if (n <= 0) return data;
    data.resize(qsizetype(n));
    stream->ReadBuffer(data.data(), Integer(n));
    return data;
}

// An empty array writes nothing, so a failed encode leaves the stream as it was.
void WriteBytes(TStream* stream, const QByteArray& data) {
    if (!data.isEmpty()) stream->WriteBuffer(data.constData(), Integer(data.size()));
}

// Encodes into an in-memory buffer through QImageWriter. If the writer cannot produce the format,
// the array stays empty; TIcon::SaveToStream relies on that to fall back to PNG.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.write(image);
    return data;
}

// Only pf32bit with afDefined or afPremultiplied gets a format that carries alpha. Every other
// pair maps to opaque RGB32, including pf1bit; for example (pf24bit, afDefined) gives
// Format_RGB32.
QImage::Format FormatFor(TPixelFormat pf, TAlphaFormat af) {
    if (pf == pf32bit && af == afDefined) return QImage::Format_ARGB32;
    if (pf == pf32bit && af == afPremultiplied) return QImage::Format_ARGB32_Premultiplied;
    return QImage::Format_RGB32;
}

// Draws an image into a logical rectangle of a canvas with a raster operation.
void PutImage(TCanvas* canvas, const TRect& r, const QImage& img, DWORD rop, bool blend,
              uint8_t opacity = 255) {
    HDC dc = canvas->Handle();
    // If the context cannot prepare its painter, or the image is null, nothing is drawn.
    if (!dc->Prepare() || img.isNull()) return;
    QPainter* p = dc->Painter;
    bool ok = true;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Blended draws always use SourceOver with the given opacity. Otherwise the raster op picks a
    // Qt raster mode; for example SRCINVERT becomes an XOR of source and destination. Unknown ops
    // draw like SRCCOPY.
    if (!blend) {
        switch (rop) {
        case SRCAND:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
        case SRCPAINT:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        case SRCINVERT:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case NOTSRCCOPY:
            mode = QPainter::RasterOp_NotSource;
            break;
        default:
            ok = rop == SRCCOPY;
            break;
        }
    }
    (void)ok;
    p->setCompositionMode(mode);
    // Opacity 0–255 is scaled to 0.0–1.0, so 128 draws at about 0.5.
    p->setOpacity(opacity / 255.0);
    // Smoothing is off, so a stretched image keeps hard pixel edges.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), img);
    // The painter belongs to the canvas's context and is used by its later drawing, so opacity and
    // mode are put back.
    p->setOpacity(1.0);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A registry built on first use, keyed by upper-cased name so lookups ignore case.
std::map<QString, QImage>& Resources() {
    static std::map<QString, QImage> m;
    return m;
}

} // namespace

// A bitmap's canvas: its context draws on the bitmap's image.
class TBitmapCanvas : public TCanvas {
    KVT_CLASS(TBitmapCanvas, TCanvas)
public:
    explicit TBitmapCanvas(TBitmap* b) : FBitmap(b) {}

protected:
    // The context is a memory DC bound to the bitmap's own image, so drawing on this canvas writes
    // straight into the bitmap's pixels; the canvas then owns the DC.
    void CreateHandle() override {
        HDC dc = CreateCompatibleDC(nullptr);
        dc->Canvas = this;
        dc->BeginImage(FBitmap->FImage.get());
        SetOwnedHandle(dc);
    }

private:
    // Not owned: the bitmap owns this canvas through FCanvas and destroys it first in its
    // destructor.
    TBitmap* FBitmap;
};

// ---------------------------------------------------------------------------------------------
TGraphic::TGraphic() = default;
TGraphic::~TGraphic() = default;

// Goes through the two virtual setters in turn, so a subclass without its own SetSize sees a
// width-only change in between.
void TGraphic::SetSize(int w, int h) {
    SetWidth(w);
    SetHeight(h);
}
void TGraphic::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    Changed(this);
}
// True goes through Changed, so OnChange fires; false clears the flag without notifying.
void TGraphic::SetModified(bool v) {
    if (v)
        Changed(this);
    else
        FModified = false;
}
// Every change marks the graphic modified and notifies; TPicture hooks OnChange here to pass
// changes on.
void TGraphic::Changed(TObject*) {
    FModified = true;
    if (OnChange) OnChange(this);
}

// The file stream lives only for this call and closes when it leaves scope.
void TGraphic::LoadFromFile(const String& fileName) {
    TFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&s);
}
void TGraphic::SaveToFile(const String& fileName) {
    TFileStream s(fileName, fmCreate);
    SaveToStream(&s);
}

// The base class draws whatever ToImage returns, blended SourceOver at full opacity.
void TGraphic::Draw(TCanvas* canvas, const TRect& rect) {
    PutImage(canvas, rect, ToImage(), SRCCOPY, true);
}

void TGraphic::DrawTransparent(TCanvas* canvas, const TRect& rect, uint8_t opacity) {
    PutImage(canvas, rect, ToImage(), SRCCOPY, true, opacity);
}

// ---------------------------------------------------------------------------------------------
TBitmap::TBitmap() : FImage(std::make_unique<QImage>()) {}
TBitmap::TBitmap(int width, int height) : TBitmap() {
    SetSize(width, height);
}

// The canvas goes first because its DC draws into FImage. The shared handle is detached from the
// image before DeleteObject, since FImage is owned here.
TBitmap::~TBitmap() {
    FCanvas.reset();
    ForgetImage(FImage.get());
    if (FHandle) {
        FHandle->Image = nullptr;
        FHandle->Shared = false;
        DeleteObject(FHandle);
    }
}

// Called before any direct use of FImage, so the image is not read, copied or replaced while a
// canvas painter is still active on it.
void TBitmap::ReleaseCanvasPainter() const {
    SuspendPaintersOn(FImage.get());
}

// A null source empties the bitmap, and another bitmap is copied whole with its formats and
// transparency. Any other graphic is flattened onto white RGB32, losing alpha: a red pixel at
// alpha 128 comes out near (255,127,127).
void TBitmap::Assign(TPersistent* source) {
    if (!source) {
        SetSize(0, 0);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this) return;
        // Both images are about to be touched, so painters on both are released.
        ReleaseCanvasPainter();
        b->ReleaseCanvasPainter();
        *FImage = *b->FImage;
        FPixelFormat = b->FPixelFormat;
        FAlphaFormat = b->FAlphaFormat;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        TGraphic::SetTransparent(b->Transparent());
        Changed(this);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        ReleaseCanvasPainter();
        const QImage img = g->ToImage();
        *FImage = QImage(img.size(), QImage::Format_RGB32);
        FImage->fill(Qt::white);
        QPainter p(FImage.get());
        p.drawImage(0, 0, img);
        p.end();
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

// Resize makes a zero-sized image null, so Empty also covers zero width or height.
bool TBitmap::Empty() const {
    return FImage->isNull();
}
int TBitmap::Width() const {
    return FImage->width();
}
int TBitmap::Height() const {
    return FImage->height();
}
void TBitmap::SetWidth(int v) {
    SetSize(v, Height());
}
void TBitmap::SetHeight(int v) {
    SetSize(Width(), v);
}
// Negative sizes clamp to 0. For example SetSize(-5, 10) becomes (0, 10), which Resize turns into
// a null image, so both Width and Height then read 0. An unchanged size returns without notifying.
void TBitmap::SetSize(int w, int h) {
    w = std::max(0, w), h = std::max(0, h);
    if (w == Width() && h == Height()) return;
    Resize(w, h);
    Changed(this);
}

// Resize does not notify; SetSize calls Changed after it.
void TBitmap::Resize(int w, int h) {
    ReleaseCanvasPainter();
    if (w == 0 || h == 0) {
        *FImage = QImage();
        return;
    }
    // The new image takes the current pixel and alpha format, so a resize never changes the
    // format.
    QImage img(w, h, FormatFor(FPixelFormat, FAlphaFormat));
    // New pixels are white; the old picture keeps its place at the top left.
    img.fill(img.hasAlphaChannel() ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    if (!FImage->isNull()) {
        QPainter p(&img);
        // Source mode copies old pixels, alpha included, rather than blending them onto the fill.
        // A smaller size crops at the right and bottom.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, *FImage);
    }
    *FImage = img;
}

// The canvas is made on first request. Its OnChange goes through SetModified(true), so canvas
// drawing marks the bitmap modified and fires the bitmap's OnChange.
TCanvas* TBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TBitmapCanvas>(this);
        FCanvas->OnChange = TNotifyEvent::Callable([this](TObject*) { SetModified(true); }, this);
    }
    return FCanvas.get();
}

// With an empty image only the setting changes. Otherwise the pixels are converted; pf1bit is
// thresholded to black and white and then stored again as RGB32, so storage stays 32-bit.
void TBitmap::SetPixelFormat(TPixelFormat v) {
    if (v == FPixelFormat) return;
    FPixelFormat = v;
    ReleaseCanvasPainter();
    if (!FImage->isNull()) {
        QImage img = FImage->convertToFormat(FormatFor(v, FAlphaFormat));
        if (v == pf1bit)
            img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                      .convertToFormat(QImage::Format_RGB32);
        *FImage = img;
    }
    Changed(this);
}

// In fixed mode an explicit color is returned as set. Otherwise the color is taken from the
// bottom-left pixel (x 0, last row), and a null image gives clDefault.
TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (FImage->isNull()) return clDefault;
    ReleaseCanvasPainter();
    return TColor(QColorToRef(FImage->pixelColor(0, FImage->height() - 1))) | 0x02000000;
}

// The handle is created once and shared, and its image pointer is set again on every call.
HBITMAP TBitmap::Handle() {
    ReleaseCanvasPainter();
    if (!FHandle) {
        FHandle = NewBitmapObject(FImage.get(), false);
        FHandle->Shared = true;
    }
    FHandle->Image = FImage.get();
    return FHandle;
}

// Turns the image into a mask: pixels whose RGB matches the color become opaque white, all others
// opaque black. Alpha is ignored in the match, and rows are read as 32-bit pixels, as FormatFor
// and SetImage produce.
void TBitmap::Mask(TColor transparentColor) {
    ReleaseCanvasPainter();
    const QRgb key = QRgb(ColorToRef(transparentColor));
    const QColor kc = RefToQColor(key);
    for (int y = 0; y < FImage->height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(FImage->scanLine(y));
        for (int x = 0; x < FImage->width(); ++x)
            line[x] = (line[x] & 0xFFFFFF) == (kc.rgb() & 0xFFFFFF) ? 0xFFFFFFFF : 0xFF000000;
    }
    Changed(this);
}

// A row outside 0..Height-1 throws ERangeError. The pointer points into FImage and is good only
// until the image is next replaced or resized.
void* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= Height()) throw ERangeError(QStringLiteral("Scan line index out of range"));
    ReleaseCanvasPainter();
    return FImage->scanLine(row);
}

void TBitmap::LoadFromStream(TStream* stream) {
    // A bitmap stream says its own size; read just that much so the stream may go on.
    const Int64 start = stream->Position();
    unsigned char head[14] = {};
    QByteArray data;
    // In a BM header, bytes 2–5 hold the total size, little-endian. For example 36 00 01 00 gives
    // 0x00010036 = 65590 bytes, and exactly that many are read.
    if (stream->Read(head, 14) == 14 && head[0] == 'B' && head[1] == 'M') {
        const uint32_t size =
            uint32_t(head[2]) | uint32_t(head[3]) << 8 | uint32_t(head[4]) << 16 | uint32_t(head[5]) << 24;
        const Int64 avail = stream->Size() - start;
        // A size under 14, or larger than what is left after start, falls back to reading the rest
        // of the stream.
        const Int64 n = size >= 14 && size <= avail ? size : avail;
        data = QByteArray(reinterpret_cast<const char*>(head), 14);
        data.resize(qsizetype(n));
        if (n > 14) stream->ReadBuffer(data.data() + 14, Integer(n - 14));
    } else {
        // Any other data is read again from the start, to the end.
        stream->SetPosition(start);
        data = ReadRest(stream);
    }
    QImage img;
    // Empty or undecodable data throws; SetImage then chooses the stored format.
    if (data.isEmpty() || !img.loadFromData(data))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    SetImage(img);
}

void TBitmap::SaveToStream(TStream* stream) {
    ReleaseCanvasPainter();
    // An empty bitmap writes nothing; otherwise the image is always encoded as BMP.
    if (FImage->isNull()) return;
    WriteBytes(stream, Encode(*FImage, "BMP"));
}

void TBitmap::RegisterResource(const String& name, const QImage& image) {
    Resources()[name.toUpper()] = image;
}

// The instance argument is ignored. Registered images win, matched case-insensitively; otherwise
// the Qt resource ":/name" is tried with the name as given, and a missing one throws.
void TBitmap::LoadFromResourceName(NativeUInt, const String& name) {
    auto it = Resources().find(name.toUpper());
    if (it == Resources().end()) {
        QImage img(QStringLiteral(":/") + name);
        if (img.isNull()) throw EInvalidGraphic(QStringLiteral("Resource %1 not found").arg(name));
        SetImage(img);
        return;
    }
    SetImage(it->second);
}

// The result is always ARGB32. When Transparent, pixels whose RGB matches TransparentColor become
// fully transparent. With afIgnored, a pass through RGB32 forces alpha opaque, so a stored
// 0x80FF0000 comes out as 0xFFFF0000.
QImage TBitmap::ToImage() const {
    ReleaseCanvasPainter();
    if (FImage->isNull()) return QImage();
    QImage img = FImage->convertToFormat(QImage::Format_ARGB32);
    if (Transparent()) {
        const QRgb key = ColorToRef(TransparentColor() & 0xFFFFFF);
        const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == k) line[x] = 0;
        }
    } else if (FAlphaFormat == afIgnored) {
        img = FImage->convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    }
    return img;
}

// The painter is released first. Changes made through this reference do not fire OnChange.
QImage& TBitmap::Image() {
    ReleaseCanvasPainter();
    return *FImage;
}

// An image with alpha switches the bitmap to pf32bit and afDefined; for example a PNG with alpha
// loaded into a pf1bit bitmap becomes pf32bit. Opaque images take the current format, with no
// thresholding.
void TBitmap::SetImage(const QImage& image) {
    ReleaseCanvasPainter();
    if (image.hasAlphaChannel()) {
        FPixelFormat = pf32bit;
        FAlphaFormat = afDefined;
        *FImage = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        *FImage = image.convertToFormat(FormatFor(FPixelFormat, FAlphaFormat));
    }
    Changed(this);
}

// Transparent or alpha-aware bitmaps blend through ToImage and ignore CopyMode. Only plain opaque
// bitmaps use the canvas CopyMode as a raster op.
void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    if (Empty()) return;
    if (Transparent() || FAlphaFormat != afIgnored)
        PutImage(canvas, rect, ToImage(), SRCCOPY, true);
    else {
        ReleaseCanvasPainter();
        PutImage(canvas, rect, *FImage, DWORD(canvas->CopyMode()), false);
    }
}

// ---------------------------------------------------------------------------------------------
TIcon::TIcon() : FImage(std::make_unique<QImage>()) {}
// As with TBitmap, the shared handle is detached from FImage before it is deleted.
TIcon::~TIcon() {
    if (FHandle) {
        FHandle->Shared = false;
        FHandle->Image = nullptr;
        DeleteObject(FHandle);
    }
}
// Any graphic is taken as an ARGB32 copy of its ToImage; assigning to itself does nothing.
void TIcon::Assign(TPersistent* source) {
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        if (g == this) return;
        SetImage(g->ToImage());
        return;
    }
    TGraphic::Assign(source);
}
bool TIcon::Empty() const {
    return FImage->isNull();
}
// Before an image is loaded, the size set through SetWidth and SetHeight is reported; once loaded,
// the image's size is reported.
int TIcon::Width() const {
    return FImage->isNull() ? FWidth : FImage->width();
}
int TIcon::Height() const {
    return FImage->isNull() ? FHeight : FImage->height();
}
// Once an icon holds an image, its size is fixed and setting it throws.
void TIcon::SetWidth(int v) {
    if (!FImage->isNull())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
    FWidth = v;
}
void TIcon::SetHeight(int v) {
    if (!FImage->isNull())
        throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
    FHeight = v;
}
// The whole rest of the stream is read; Qt picks the decoder from the data itself.
void TIcon::LoadFromStream(TStream* stream) {
    const QByteArray data = ReadRest(stream);
    QImage img;
    if (!img.loadFromData(data)) throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    SetImage(img);
}
void TIcon::SaveToStream(TStream* stream) {
    if (FImage->isNull()) return;
    // ICO is tried first; when the writer produces nothing, PNG is written instead.
    QByteArray data = Encode(*FImage, "ICO");
    if (data.isEmpty()) data = Encode(*FImage, "PNG");
    WriteBytes(stream, data);
}
QImage TIcon::ToImage() const {
    return FImage->convertToFormat(QImage::Format_ARGB32);
}
void TIcon::SetImage(const QImage& image) {
    *FImage = image.convertToFormat(QImage::Format_ARGB32);
    // An existing handle is pointed at the image again before listeners are told.
    if (FHandle) FHandle->Image = FImage.get();
    Changed(this);
}
// Created once and shared; its image pointer is set here and by SetImage.
HICON TIcon::Handle() {
    if (!FHandle) {
        FHandle = NewBitmapObject(FImage.get(), false);
        FHandle->Shared = true;
    }
    return FHandle;
}

// ---------------------------------------------------------------------------------------------
TImageGraphic::TImageGraphic() : FImage(std::make_unique<QImage>()) {}
TImageGraphic::~TImageGraphic() = default;
// From the same class, the original bytes and format name are kept, so saving reproduces the
// original encoding. From any other graphic the bytes are dropped and the format is "png",
// matching what SaveToStream then encodes.
void TImageGraphic::Assign(TPersistent* source) {
    if (auto* g = dynamic_cast<TImageGraphic*>(source)) {
        if (g == this) return;
        *FImage = *g->FImage;
        FData = g->FData;
        FFormat = g->FFormat;
        Changed(this);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        *FImage = g->ToImage();
        FData.clear();
        FFormat = QStringLiteral("png");
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}
bool TImageGraphic::Empty() const {
    return FImage->isNull();
}
int TImageGraphic::Width() const {
    return FImage->width();
}
int TImageGraphic::Height() const {
    return FImage->height();
}
// The size comes from the decoded data, so these setters do nothing.
void TImageGraphic::SetWidth(int) {}
void TImageGraphic::SetHeight(int) {}
// The raw bytes are kept for saving, and the format name is read from the header before decoding.
void TImageGraphic::LoadFromStream(TStream* stream) {
    FData = ReadRest(stream);
    QBuffer buf(&FData);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    FFormat = QString::fromLatin1(r.format());
    QImage img = r.read();
    if (img.isNull()) throw EInvalidGraphic(QStringLiteral("Unsupported image format"));
    *FImage = img.convertToFormat(QImage::Format_ARGB32);
    Changed(this);
}
void TImageGraphic::SaveToStream(TStream* stream) {
    // Bytes loaded from a stream are written back unchanged; otherwise the image is encoded as
    // PNG.
    WriteBytes(stream, FData.isEmpty() ? Encode(*FImage, "PNG") : FData);
}
QImage TImageGraphic::ToImage() const {
    return *FImage;
}

// ---------------------------------------------------------------------------------------------
TGraphicClass DetectGraphicClass(const QByteArray& h) {
    // The length check comes first, so a header shorter than a signature never matches it.
    // Signatures are tried in order, the first match wins, and no match gives null.
    auto starts = [&](const char* sig, int n) {
        return h.size() >= n && memcmp(h.constData(), sig, size_t(n)) == 0;
    };
    if (starts("BM", 2)) return &TBitmap::StaticClassInfo();
    if (starts("\0\0\1\0", 4)) return &TIcon::StaticClassInfo();
    if (starts("\x89PNG\r\n\x1a\n", 8) || starts("\xFF\xD8", 2) || starts("GIF8", 4))
        return &TImageGraphic::StaticClassInfo();
    if (starts("\xD7\xCD\xC6\x9A", 4) || starts("\1\0\0\0", 4)) return &TMetafile::StaticClassInfo();
    return nullptr;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Only forwards the change; a picture keeps no modified flag of its own.
void TPicture::Changed(TObject*) {
    if (OnChange) OnChange(this);
}

// Takes ownership and deletes the previous graphic. The new one's OnChange is routed to the
// picture, and listeners are told even when it is null.
void TPicture::Replace(TGraphic* g) {
    FGraphic.reset(g);
    if (g) g->OnChange = TNotifyEvent(this, &TPicture::Changed);
    Changed(this);
}

// Makes a fresh, empty graphic of the same kind; kinds not listed become TImageGraphic.
static TGraphic* NewGraphicLike(TGraphic* g) {
    if (dynamic_cast<TBitmap*>(g)) return new TBitmap;
    if (dynamic_cast<TIcon*>(g)) return new TIcon;
    if (dynamic_cast<TMetafile*>(g)) return new TMetafile;
    return new TImageGraphic;
}

// The picture never keeps the caller's object: it stores a copy. Passing the current graphic does
// nothing, and null clears the picture.
void TPicture::SetGraphic(TGraphic* g) {
    if (g == FGraphic.get()) return;
    if (!g) return Replace(nullptr);
    TGraphic* copy = NewGraphicLike(g);
    copy->Assign(g);
    Replace(copy);
}

void TPicture::Assign(TPersistent* source) {
    if (!source) return SetGraphic(nullptr);
    if (auto* p = dynamic_cast<TPicture*>(source)) return SetGraphic(p->Graphic());
    if (auto* g = dynamic_cast<TGraphic*>(source)) return SetGraphic(g);
    TPersistent::Assign(source);
}

// Copies into a graphic; an empty picture leaves the destination unchanged.
void TPicture::AssignTo(TPersistent* dest) {
    if (auto* g = dynamic_cast<TGraphic*>(dest)) {
        if (FGraphic) g->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

// Other content is converted, not discarded. For example a picture holding a PNG becomes a TBitmap
// flattened onto white by TBitmap::Assign.
TBitmap* TPicture::Bitmap() {
    if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get())) return b;
    auto* b = new TBitmap;
    if (FGraphic && !FGraphic->Empty()) b->Assign(FGraphic.get());
    Replace(b);
    return b;
}

// Unlike Bitmap, any previous content is dropped, leaving an empty icon.
TIcon* TPicture::Icon() {
    if (auto* i = dynamic_cast<TIcon*>(FGraphic.get())) return i;
    auto* i = new TIcon;
    Replace(i);
    return i;
}

int TPicture::Width() const {
    return FGraphic ? FGraphic->Width() : 0;
}
int TPicture::Height() const {
    return FGraphic ? FGraphic->Height() : 0;
}

// Peeks at up to 16 bytes and rewinds, so the chosen loader reads from the start. An empty stream
// clears the picture, and unknown data throws.
void TPicture::LoadFromStream(TStream* stream) {
    const Int64 start = stream->Position();
    QByteArray head(16, '\0');
    head.resize(stream->Read(head.data(), 16));
    stream->SetPosition(start);
    if (head.isEmpty()) return SetGraphic(nullptr);
    TGraphicClass cls = DetectGraphicClass(head);
    if (!cls) throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(QString()));
    TGraphic* g = cls == &TBitmap::StaticClassInfo()     ? static_cast<TGraphic*>(new TBitmap)
                  : cls == &TIcon::StaticClassInfo()     ? static_cast<TGraphic*>(new TIcon)
                  : cls == &TMetafile::StaticClassInfo() ? static_cast<TGraphic*>(new TMetafile)
                                                         : static_cast<TGraphic*>(new TImageGraphic);
    // On failure the new graphic is deleted and the picture keeps its previous graphic.
    try {
        g->LoadFromStream(stream);
    } catch (...) {
        delete g;
        throw;
    }
    Replace(g);
}

void TPicture::SaveToStream(TStream* stream) {
    if (FGraphic) FGraphic->SaveToStream(stream);
}

// The "Data" property is written only when Empty() is false. Reading it goes through
// LoadFromStream, so the stored bytes decide the graphic's class.
void TPicture::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    filer->DefineBinaryProperty(
        QStringLiteral("Data"), [this](TStream* s) { LoadFromStream(s); },
        [this](TStream* s) { SaveToStream(s); }, !Empty());
}

void TPicture::LoadFromFile(const String& fileName) {
    TFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&s);
}

void TPicture::SaveToFile(const String& fileName) {
    TFileStream s(fileName, fmCreate);
    SaveToStream(&s);
}
