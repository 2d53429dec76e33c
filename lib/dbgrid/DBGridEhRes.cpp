// The shared grid resources. The glyphs are drawn here on a 10-unit grid and scaled to the list's
// size; the masked lists get them on a key colour that AddMasked turns transparent.

#include "lib/dbgrid/DBGridEhRes.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Each kind has its own case in DrawGlyph. glDelete and glCross share one shape, and so do glEdit
// and glFaintPencil, so each pair differs only by the colour it is added with. glBlank draws
// nothing and leaves the image's background.
enum TGlyphEh {
    glFirst,
    glPrior,
    glNext,
    glLast,
    glInsert,
    glDelete,
    glEdit,
    glPost,
    glCancel,
    glRefresh,
    glCross,
    glDown,
    glUp,
    glDots,
    glFunnel,
    glChequer,
    glFaintPencil,
    glBlank
};

const QColor kInk(0x30, 0x30, 0x30);
const QColor kGrey(0xA0, 0xA0, 0xA0);
const QColor kKey(0xFF, 0x00, 0xFF); // the masked lists' transparent colour

// Fills with the painter's current brush, not with a colour argument, so callers must have set the
// brush first; this is why the refresh glyph sets it back to C after drawing its arc with no
// brush.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, p.brush());
}

// Draws glyph G in a 10 x 10 unit square with colour C.
void DrawGlyph(QPainter& p, TGlyphEh G, const QColor& C) {
    // Pen and brush both take C. The pen width is in glyph units, so after GlyphImage's scaling a
    // 12-pixel list strokes at 1.44 pixels. Flat caps stop each line at its given end points.
    p.setBrush(C);
    QPen pen(C, 1.2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    switch (G) {
    case glFirst:
        p.fillRect(QRectF(1.5, 1.5, 1.5, 7), C);
        Triangle(p, {8.5, 1.5}, {8.5, 8.5}, {3.5, 5});
        break;
    case glPrior:
        Triangle(p, {7.5, 1.5}, {7.5, 8.5}, {2.5, 5});
        break;
    case glNext:
        Triangle(p, {2.5, 1.5}, {2.5, 8.5}, {7.5, 5});
        break;
    case glLast:
        Triangle(p, {1.5, 1.5}, {1.5, 8.5}, {6.5, 5});
        p.fillRect(QRectF(7, 1.5, 1.5, 7), C);
        break;
    case glInsert:
        p.drawLine(QPointF(5, 1), QPointF(5, 9));
        p.drawLine(QPointF(1.5, 3), QPointF(8.5, 7));
        p.drawLine(QPointF(1.5, 7), QPointF(8.5, 3));
        break;
    case glDelete:
    case glCross:
        // The wider pen lasts only for this call, because each image gets a new painter.
        pen.setWidthF(1.6);
        p.setPen(pen);
        p.drawLine(QPointF(2, 2), QPointF(8, 8));
        p.drawLine(QPointF(2, 8), QPointF(8, 2));
        break;
    case glEdit:
    case glFaintPencil: {
        QPainterPath path;
        path.moveTo(1.5, 8.5);
        path.lineTo(2, 6.5);
        path.lineTo(6.5, 2);
        path.lineTo(8, 3.5);
        path.lineTo(3.5, 8);
        path.closeSubpath();
        p.fillPath(path, C);
        break;
    }
    case glPost:
        pen.setWidthF(1.6);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(1.5, 5), QPointF(4, 7.5), QPointF(8.5, 2.5)}));
        break;
    case glCancel:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 7, 7));
        p.drawLine(QPointF(2.8, 7.2), QPointF(7.2, 2.8));
        break;
    case glRefresh: {
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree: the arc starts at 60 degrees and runs 270,
        // which leaves the upper right quarter open for the arrowhead drawn next.
        p.drawArc(QRectF(1.5, 1.5, 7, 7), 60 * 16, 270 * 16);
        p.setBrush(C);
        Triangle(p, {5.5, 0.5}, {8.5, 2.2}, {5.5, 4});
        break;
    }
    case glDown:
        Triangle(p, {1.5, 3}, {8.5, 3}, {5, 7.5});
        break;
    case glUp:
        Triangle(p, {1.5, 7}, {8.5, 7}, {5, 2.5});
        break;
    case glDots:
        for (double x : {1.5, 4.5, 7.5})
            p.fillRect(QRectF(x, 6.5, 1.5, 1.5), C);
        break;
    case glFunnel: {
        QPainterPath path;
        path.moveTo(1, 1.5);
        path.lineTo(9, 1.5);
        path.lineTo(6, 5);
        path.lineTo(6, 9);
        path.lineTo(4, 8);
        path.lineTo(4, 5);
        path.closeSubpath();
        p.fillPath(path, C);
        break;
    }
    case glChequer:
        // x starts at y's parity, so only units where x + y is even are filled: 50 of the 100.
        for (int y = 0; y < 10; ++y)
            for (int x = (y & 1); x < 10; x += 2)
                p.fillRect(QRectF(x, y, 1, 1), C);
        break;
    case glBlank:
        break;
    }
}

// The glyph as an image of Size x Size: on transparency, or on the key colour for masked lists.
QImage GlyphImage(TGlyphEh G, int Size, const QColor& C, bool Keyed) {
    QImage img(Size, Size, QImage::Format_ARGB32);
    // glBlank leaves the image as this fill: fully transparent, or all key colour for the masked
    // lists.
    img.fill(Keyed ? kKey : QColor(Qt::transparent));
    QPainter p(&img);
    // Masked images have no partial pixels: a blended edge would keep a tinge of the key colour.
    p.setRenderHint(QPainter::Antialiasing, !Keyed);
    // Maps the 10-unit drawing onto the image; Size 12 gives 1.2 pixels per unit.
    p.scale(Size / 10.0, Size / 10.0);
    DrawGlyph(p, G, C);
    return img;
}

void AddGlyph(TImageList* List, TGlyphEh G, const QColor& C) {
    // The list's width sets the image size, so each list gets its glyphs drawn at its own scale.
    List->AddQImage(GlyphImage(G, List->Width(), C, false));
}

void AddKeyedGlyph(TImageList* List, TGlyphEh G, const QColor& C) {
    TBitmap bmp;
    bmp.SetImage(GlyphImage(G, List->Width(), C, true));
    List->AddMasked(&bmp, TColor(0xFF00FF));
}

// The list belongs to Owner and is freed with it.
TImageList* MakeList(TComponent* Owner, const char* Name, int Size, bool Masked) {
    auto* l = new TImageList(Owner);
    l->SetName(QString::fromLatin1(Name));
    l->SetSize(Size, Size);
    l->SetMasked(Masked);
    return l;
}

// Every list starts with these ten in this order, so indices 0 to 9 name the same glyph in each
// list.
constexpr TGlyphEh kNavGlyphs[] = {glFirst,  glPrior, glNext, glLast,   glInsert,
                                   glDelete, glEdit,  glPost, glCancel, glRefresh};

// The one slot shared by DBGridEhRes and FreeDBGridEhRes. It is null until the first call and null
// again after a free.
TDBGridEhRes*& ResSlot() {
    static TDBGridEhRes* res = nullptr;
    return res;
}

} // namespace

// The lists differ in size (10 or 12 pixels), in ink (kInk, or kGrey in the D-named lists) and in
// whether they are masked. Past the first ten, their images differ from list to list, so an index
// above 9 must be read against the list it is used with.
TDBGridEhRes::TDBGridEhRes(TComponent* AOwner) : TDataModule(AOwner) {
    SetName(QStringLiteral("DBGridEhRes"));
    const QColor faint(0xD0, 0xD0, 0xD0);

    IMList10 = MakeList(this, "IMList10", 10, false);
    for (TGlyphEh g : kNavGlyphs)
        AddGlyph(IMList10, g, kInk);
    for (TGlyphEh g : {glCross, glDown, glUp, glDots, glFunnel})
        AddGlyph(IMList10, g, kInk);
    AddGlyph(IMList10, glChequer, faint);
    AddGlyph(IMList10, glFaintPencil, faint);

    IMList10D = MakeList(this, "IMList10D", 10, false);
    for (TGlyphEh g : kNavGlyphs)
        AddGlyph(IMList10D, g, kGrey);
    // i only counts here: four grey crosses follow the navigator glyphs.
    for (int i = 10; i < 14; ++i)
        AddGlyph(IMList10D, glCross, kGrey);

    IMList12_D = MakeList(this, "IMList12_D", 12, false);
    for (TGlyphEh g : kNavGlyphs)
        AddGlyph(IMList12_D, g, kGrey);
    for (TGlyphEh g : {glCross, glDown, glUp, glDots, glFunnel, glCross, glCross})
        AddGlyph(IMList12_D, g, kGrey);

    IMList12 = MakeList(this, "IMList12", 12, false);
    for (TGlyphEh g : kNavGlyphs)
        AddGlyph(IMList12, g, kInk);
    for (TGlyphEh g : {glCross, glDown, glUp, glDots, glFunnel, glChequer, glFaintPencil, glCross, glBlank})
        AddGlyph(IMList12, g, g == glChequer || g == glFaintPencil ? faint : kInk);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName(QStringLiteral("PopupMenu1"));
    Copy1 = new TMenuItem(this);
    Copy1->SetName(QStringLiteral("Copy1"));
    Copy1->SetCaption(QStringLiteral("Copy"));
    Copy1->OnClick = TNotifyEvent(this, &TDBGridEhRes::Copy1Click);
    PopupMenu1->Items()->Add(Copy1);

    IMList10Bmp = MakeList(this, "IMList10Bmp", 10, true);
    for (TGlyphEh g : kNavGlyphs)
        AddKeyedGlyph(IMList10Bmp, g, kInk);
    for (TGlyphEh g : {glCross, glDown, glUp, glDots, glFunnel, glBlank})
        AddKeyedGlyph(IMList10Bmp, g, kInk);

    IMList10DBmp = MakeList(this, "IMList10DBmp", 10, true);
    for (TGlyphEh g : kNavGlyphs)
        AddKeyedGlyph(IMList10DBmp, g, kGrey);
    // Five grey crosses and then a blank bring this list to 16 images, the same count as
    // IMList10Bmp.
    for (int i = 10; i < 15; ++i)
        AddKeyedGlyph(IMList10DBmp, glCross, kGrey);
    AddKeyedGlyph(IMList10DBmp, glBlank, kGrey);
}

TDBGridEhRes::~TDBGridEhRes() = default;

// Copies the menu item's hint as text, using whatever hint the item holds at the moment it is
// clicked.
void TDBGridEhRes::Copy1Click(TObject*) {
    Clipboard()->SetAsText(Copy1->Hint());
}

// Creates the module on first use. The clean-up routine is registered only if an application
// object exists at that moment; otherwise the module lives until FreeDBGridEhRes is called. A
// module made again after a free registers one more routine, and each such routine either frees
// the current module or finds the slot empty.
TDBGridEhRes* DBGridEhRes() {
    TDBGridEhRes*& res = ResSlot();
    if (!res) {
        res = new TDBGridEhRes(nullptr);
        // Freed while the application still stands: the menu's window goes with it.
        // Runs inside Qt's application destructor: an error there is reported, never let out.
        if (QCoreApplication::instance()) qAddPostRoutine([] { GuardedCall(FreeDBGridEhRes); });
    }
    return res;
}

// The slot is emptied before Free, so a second call, such as the post routine running after an
// explicit free, finds nothing to do.
void FreeDBGridEhRes() {
    TDBGridEhRes*& res = ResSlot();
    TDBGridEhRes* r = res;
    res = nullptr;
    if (r) r->Free();
}

// With themes the antialiased transparent list is used; without them the masked one is used. Both
// are 10 pixels.
TImageList* DBGridEhResImages() {
    return ThemesInUse() ? DBGridEhRes()->IMList10 : DBGridEhRes()->IMList10Bmp;
}

TImageList* DBGridEhResDisabledImages() {
    return ThemesInUse() ? DBGridEhRes()->IMList10D : DBGridEhRes()->IMList10DBmp;
}

KVT_REGISTER_CLASS(TDBGridEhRes)
