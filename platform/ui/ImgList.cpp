// Image lists: images of one size kept with alpha, drawn normal, blended or disabled.

#include "platform/ui/ImgList.h"

#include "platform/ui/GraphicsInternal.h"

TChangeLink::~TChangeLink() {
    if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (OnChange) OnChange(FSender);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::TCustomImageList(int width, int height)
    : TComponent(nullptr), FWidth(width), FHeight(height) {}

// Links are not owned, so the destructor only detaches each one; clearing its sender keeps a link
// destroyed later from calling UnRegisterChanges on a list that no longer exists.
TCustomImageList::~TCustomImageList() {
    for (TChangeLink* l : FLinks)
        l->SetSender(nullptr);
}

// Each image is copied, so the two lists share no pixels. Assigning a list to itself returns
// early, because FImages.clear() would otherwise destroy the source before the copy. Colour depth
// and registered links are not copied. Any other kind of source goes to TComponent::Assign.
void TCustomImageList::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TCustomImageList*>(source)) {
        if (src == this) return;
        FWidth = src->FWidth;
        FHeight = src->FHeight;
        FBkColor = src->FBkColor;
        FBlendColor = src->FBlendColor;
        FDrawingStyle = src->FDrawingStyle;
        FImageType = src->FImageType;
        FMasked = src->FMasked;
        FImages.clear();
        for (const auto& img : src->FImages)
            FImages.push_back(std::make_unique<QImage>(*img));
        Change();
        return;
    }
    TComponent::Assign(source);
}

void TCustomImageList::SetWidth(int v) {
    SetSize(v, FHeight);
}
void TCustomImageList::SetHeight(int v) {
    SetSize(FWidth, v);
}
// The equality test uses the raw arguments, so SetSize(0, 0) on a 1x1 list still clamps, clears
// the images and notifies. Clamping to at least 1 keeps Split from dividing by zero.
void TCustomImageList::SetSize(int w, int h) {
    if (w == FWidth && h == FHeight) return;
    FWidth = std::max(1, w);
    FHeight = std::max(1, h);
    FImages.clear();
    Change();
}
void TCustomImageList::SetBkColor(TColor c) {
    if (c == FBkColor) return;
    FBkColor = c;
    Change();
}

// A strip yields width / FWidth cells, and never fewer than one. For example, a 40-pixel strip
// with FWidth 16 gives 2 images and drops its last 8 columns, while a 10-pixel strip gives one
// image padded with transparency. Source mode copies alpha exactly instead of blending it onto the
// transparent fill.
std::vector<QImage> TCustomImageList::Split(const QImage& strip) const {
    std::vector<QImage> out;
    if (strip.isNull()) return out;
    const int n = std::max(1, strip.width() / FWidth);
    for (int i = 0; i < n; ++i) {
        QImage img(FWidth, FHeight, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, strip, i * FWidth, 0, FWidth, FHeight);
        p.end();
        out.push_back(img);
    }
    return out;
}

namespace {
// A mask pixel with grey of at least 128 sets the image pixel to 0, fully transparent. Only the
// area both images cover is tested, so pixels beyond a smaller mask keep their own alpha.
QImage WithMask(const QImage& src, TBitmap* mask) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    if (!mask || mask->Empty()) return img;
    const QImage m = mask->Image().convertToFormat(QImage::Format_RGB32);
    // Mask pixels that are set (white) make the image transparent.
    for (int y = 0; y < img.height() && y < m.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < img.width() && x < m.width(); ++x)
            if (qGray(ml[x]) >= 128) line[x] = 0;
    }
    return img;
}

// Only RGB is compared and alpha is ignored. Every pixel whose colour equals the key becomes
// transparent, whatever its own alpha was.
QImage KeyedOut(const QImage& src, QRgb key) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
    return img;
}

// With clDefault or clNone the key is the bitmap's bottom-left pixel, and a null image gives 0.
// Any other colour is converted through ColorToRef.
QRgb KeyOf(TBitmap* image, TColor maskColor) {
    if (maskColor == clDefault || maskColor == clNone) {
        const QImage& img = image->Image();
        return img.isNull() ? 0 : img.pixel(0, img.height() - 1);
    }
    const COLORREF c = ColorToRef(maskColor);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

// One bitmap may add several images; the result is the index of the first. A null image returns -1
// and leaves the list unchanged.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image) return -1;
    const int first = Count();
    for (QImage& img : Split(WithMask(image->Image(), mask)))
        FImages.push_back(std::make_unique<QImage>(img));
    Change();
    return first;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image) return -1;
    const int first = Count();
    for (QImage& img : Split(KeyedOut(image->Image(), KeyOf(image, maskColor))))
        FImages.push_back(std::make_unique<QImage>(img));
    Change();
    return first;
}

// The copy goes through AddQImage, so an image from a list with another cell size is split again
// to this list's size.
int TCustomImageList::AddImage(TCustomImageList* source, int index) {
    if (!source || index < 0 || index >= source->Count()) return -1;
    return AddQImage(source->Image(index));
}

int TCustomImageList::AddQImage(const QImage& image) {
    const int first = Count();
    for (QImage& img : Split(image.convertToFormat(QImage::Format_ARGB32)))
        FImages.push_back(std::make_unique<QImage>(img));
    Change();
    return first;
}

void TCustomImageList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EInvalidOperation(QStringLiteral("Invalid ImageList Index"));
}

// An index equal to Count appends. The cells of a strip go in one after another, starting at
// index.
void TCustomImageList::Insert(int index, TBitmap* image, TBitmap* mask) {
    if (index < 0 || index > Count()) throw EInvalidOperation(QStringLiteral("Invalid ImageList Index"));
    auto imgs = Split(WithMask(image->Image(), mask));
    for (size_t i = 0; i < imgs.size(); ++i)
        FImages.insert(FImages.begin() + index + int(i), std::make_unique<QImage>(imgs[i]));
    Change();
}

// Only the first cell of a strip is used, and it is written into the existing slot; any further
// cells are dropped.
void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
    CheckIndex(index);
    auto imgs = Split(WithMask(image->Image(), mask));
    if (!imgs.empty()) *FImages[size_t(index)] = imgs.front();
    Change();
}

// An index of -1 clears the whole list instead of raising.
void TCustomImageList::Delete(int index) {
    if (index == -1) return Clear();
    CheckIndex(index);
    FImages.erase(FImages.begin() + index);
    Change();
}

// Both indices are checked against the count before the move. Because the image is erased and then
// inserted at dest, it ends at index dest. For example, with 4 images, Move(0, 3) inserts into the
// 3 remaining images at position 3, the end.
void TCustomImageList::Move(int cur, int dest) {
    CheckIndex(cur);
    CheckIndex(dest);
    if (cur == dest) return;
    auto img = std::move(FImages[size_t(cur)]);
    FImages.erase(FImages.begin() + cur);
    FImages.insert(FImages.begin() + dest, std::move(img));
    Change();
}

void TCustomImageList::Clear() {
    FImages.clear();
    Change();
}

// Returns a copy; an index out of range gives a null QImage instead of raising.
QImage TCustomImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return QImage();
    return *FImages[size_t(index)];
}

namespace {
// A solid silhouette of the image's visible pixels that are not white (the disabled look).
QImage Silhouette(const QImage& img, const QColor& color) {
    QImage out(img.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < img.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(in[x]) >= 128 && qGray(in[x]) < 0xF0) o[x] = color.rgba();
    }
    return out;
}

// Each visible pixel's RGB moves toward the colour by percent, and its alpha is kept. For example,
// red 200 toward 0 at 25 gives (200*75 + 0*25)/100 = 150. Fully transparent pixels are skipped.
QImage Blend(const QImage& img, const QColor& color, int percent) {
    QImage out = img;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (!qAlpha(line[x])) continue;
            auto mix = [&](int a, int b) { return (a * (100 - percent) + b * percent) / 100; };
            line[x] = qRgba(mix(qRed(line[x]), color.red()), mix(qGreen(line[x]), color.green()),
                            mix(qBlue(line[x]), color.blue()), qAlpha(line[x]));
        }
    }
    return out;
}
} // namespace

// A positive dx or dy crops the image from its top-left corner; zero or less draws the full image.
// FALSE means nothing was drawn.
BOOL ImageList_DrawEx(TCustomImageList* list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style) {
    if (!list || !dc || index < 0 || index >= list->Count() || !dc->Prepare()) return FALSE;
    QImage img = list->Image(index);
    const int w = dx > 0 ? std::min(dx, img.width()) : img.width();
    const int h = dy > 0 ? std::min(dy, img.height()) : img.height();
    QPainter* p = dc->Painter;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The mask path returns before the background fill and the blend, so neither applies to it.
    if (style & ILD_MASK) {
        // The mask alone: black where the image shows, white where it is transparent.
        QImage m(img.size(), QImage::Format_RGB32);
        for (int yy = 0; yy < img.height(); ++yy)
            for (int xx = 0; xx < img.width(); ++xx)
                m.setPixel(xx, yy, qAlpha(img.pixel(xx, yy)) >= 128 ? 0xFF000000 : 0xFFFFFFFF);
        p->drawImage(QPoint(x, y), m, QRect(0, 0, w, h));
        return TRUE;
    }
    // The background is filled unless ILD_TRANSPARENT is set or bk is CLR_NONE. CLR_DEFAULT uses
    // the list's BkColor, which is itself skipped when it converts to CLR_INVALID.
    if (!(style & ILD_TRANSPARENT) && bk != CLR_NONE) {
        const COLORREF back = bk == CLR_DEFAULT ? ColorToRef(list->BkColor()) : bk;
        if (back != CLR_INVALID) p->fillRect(QRect(x, y, w, h), RefToQColor(back));
    }
    if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        // An explicit fg wins. With CLR_DEFAULT, the list's BlendColor is used when one is set.
        // Otherwise the system highlight is used. If both blend bits are set, 50 percent wins.
        COLORREF c = fg == CLR_DEFAULT || fg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : fg;
        if (fg == CLR_DEFAULT && list->BlendColor() != clNone && list->BlendColor() != clDefault)
            c = ColorToRef(list->BlendColor());
        img = Blend(img, RefToQColor(c), (style & ILD_BLEND50) ? 50 : 25);
    }
    p->drawImage(QPoint(x, y), img, QRect(0, 0, w, h));
    return TRUE;
}

// An enabled image goes through ImageList_DrawEx with the list's own colours. A disabled one
// ignores style and draws only the two-tone silhouette.
void TCustomImageList::DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled) {
    if (index < 0 || index >= Count() || !canvas) return;
    HDC dc = canvas->Handle();
    if (enabled) {
        ImageList_DrawEx(this, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
        return;
    }
    // Disabled: an embossed silhouette, highlight offset by one pixel under the shadow.
    if (!dc->Prepare()) return;
    const QImage& img = *FImages[size_t(index)];
    QPainter* p = dc->Painter;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The highlight is drawn first so that the shadow, drawn one pixel up and left, covers it
    // wherever the two overlap.
    p->drawImage(QPoint(x + 1, y + 1), Silhouette(img, ColorToQColor(clBtnHighlight)));
    p->drawImage(QPoint(x, y), Silhouette(img, ColorToQColor(clBtnShadow)));
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    Draw(canvas, x, y, index, FDrawingStyle, FImageType, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
                            bool enabled) {
    // Indexed by TDrawingStyle's order: dsFocus maps to the 25 percent blend bit and dsSelected to
    // the 50 percent bit.
    static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
    UINT s = styles[style];
    if (type == itMask) s |= ILD_MASK;
    // A list with no background colour is always drawn transparent, whatever the style.
    if (FBkColor == clNone) s |= ILD_TRANSPARENT;
    DoDraw(index, canvas, x, y, s, enabled);
}

// With no BkColor the bitmap is filled white and the image is drawn transparently over it;
// otherwise the fill uses BkColor.
bool TCustomImageList::GetBitmap(int index, TBitmap* image) {
    if (!image || index < 0 || index >= Count()) return false;
    image->SetSize(FWidth, FHeight);
    TCanvas* c = image->Canvas();
    c->Brush()->SetColor(FBkColor == clNone ? clWhite : FBkColor);
    c->FillRect(Rect(0, 0, FWidth, FHeight));
    Draw(c, 0, 0, index, dsNormal, itImage, true);
    return true;
}

// A link already in the list is not added twice, but its sender is set either way.
void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link) return;
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
    link->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    auto it = std::find(FLinks.begin(), FLinks.end(), link);
    if (it == FLinks.end()) return;
    FLinks.erase(it);
    link->SetSender(nullptr);
}

void TCustomImageList::BeginUpdate() {
    ++FUpdateCount;
}

// An EndUpdate without a matching BeginUpdate is ignored. Only the outermost EndUpdate sends one
// Change, and only if something changed while updates were held.
void TCustomImageList::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
        FChanged = false;
        Change();
    }
}

void TCustomImageList::Change() {
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    // A link may unregister itself while being told.
    const std::vector<TChangeLink*> links = FLinks;
    for (TChangeLink* l : links)
        if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end()) l->Change();
    if (OnChange) OnChange(this);
}
