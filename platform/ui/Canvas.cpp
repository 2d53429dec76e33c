// TCanvas: the platform's canvas over a device context.

#include "platform/ui/GraphicsInternal.h"

// Each of the font, pen and brush reports its changes back, and each report clears only that
// object's valid flag. FCopyMode starts as SRCCOPY and is the raster operation CopyRect passes to
// StretchBlt.
TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()),
      FCopyMode(SRCCOPY) {
    // Without these handlers a changed font, pen or brush would stay stale in the context until
    // something else cleared its flag, because RequiredState skips objects whose flag is still
    // set.
    FFont->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
    FPen->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
    FBrush->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

// Setting a null handle goes through SetHandle. It takes this canvas's pen and brush out of the
// context and deletes the context if the canvas owns it.
TCanvas::~TCanvas() {
    SetHandle(nullptr);
}

// Only the flag is cleared here; the new object is selected on the next call that asks
// RequiredState for csFontValid.
void TCanvas::FontChanged(TObject*) {
    FState.Exclude(csFontValid);
}
void TCanvas::PenChanged(TObject*) {
    FState.Exclude(csPenValid);
}
void TCanvas::BrushChanged(TObject*) {
    FState.Exclude(csBrushValid);
}

// The previous context is released first, so a null painter leaves the canvas with none. The new
// context is owned and is deleted by the next SetHandle. State drops to csHandleValid alone, so
// the font, pen and brush are all selected again on first use.
void TCanvas::BindPainter(QPainter* painter) {
    SetHandle(nullptr);
    if (!painter) return;
    FHandle = CreatePainterDC(painter);
    FHandle->Canvas = this;
    FOwnsHandle = true;
    FState = {csHandleValid};
}

void TCanvas::ReleasePainter() {
    SetHandle(nullptr);
}

// No context is made here, so Handle and RequiredState throw EInvalidOperation unless a context
// was bound or set beforehand.
void TCanvas::CreateHandle() {}

// Only the font is brought up to date; the pen and brush stay as the context last had them.
HDC TCanvas::Handle() {
    if (!FHandle) CreateHandle();
    if (!FHandle) throw EInvalidOperation(QStringLiteral("Canvas does not allow drawing"));
    // Callers draw and measure on the context directly, and outside painting the context is the
    // screen's, which every control canvas shares: it must hold this canvas's font, not the one
    // the last canvas left selected there.
    RequiredState({csFontValid});
    return FHandle;
}

// Setting the same handle again returns at once and keeps the valid flags. Otherwise the old
// context is deselected before any deletion, and ownership is always reset to false, which is why
// SetOwnedHandle and BindPainter set it afterwards.
void TCanvas::SetHandle(HDC dc) noexcept {
    if (FHandle == dc) return;
    if (FHandle) {
        DeselectHandles();
        if (FOwnsHandle) DeleteDC(FHandle);
    }
    FHandle = dc;
    FOwnsHandle = false;
    FState = dc ? TCanvasStates{csHandleValid} : TCanvasStates{};
}

// Ownership must be set after SetHandle, because SetHandle clears it. The context is tagged with
// this canvas only when no canvas has claimed it yet.
void TCanvas::SetOwnedHandle(HDC dc) {
    SetHandle(dc);
    FOwnsHandle = dc != nullptr;
    if (dc && !dc->Canvas) dc->Canvas = this;
}

// Going through Handle means this throws when there is no context, and it selects the font first.
QPainter* TCanvas::Painter() {
    return DCPainter(Handle());
}

void TCanvas::DeselectHandles() noexcept {
    if (!FHandle) return;
    // Leave the context with stock objects so our shared objects can go away. Only the objects
    // already made are compared: making one (a pattern brush reads its bitmap) may raise, and a
    // context the canvas never had one in cannot hold it.
    if (HGDIOBJ pen = FPen->MadeHandle(); pen && FHandle->S.Pen == pen) FHandle->S.Pen = nullptr;
    if (HGDIOBJ brush = FBrush->MadeHandle(); brush && FHandle->S.Brush == brush) FHandle->S.Brush = nullptr;
    // All three flags are cleared, the font's included, so the next use selects everything again.
    FState -= TCanvasStates{csFontValid, csPenValid, csBrushValid};
}

// An object is selected when its flag is clear or when the context now holds a different object.
// For example, canvas A selects font FA, then canvas B selects FB on the same shared context. A's
// flag is still set, but S.Font is no longer FA, so A selects FA again. A csHandleValid request
// only needs a context to exist.
void TCanvas::RequiredState(TCanvasStates req) {
    if (!FHandle) CreateHandle();
    if (!FHandle) throw EInvalidOperation(QStringLiteral("Canvas does not allow drawing"));
    HDC dc = FHandle;
    if (req.Contains(csFontValid) && (!FState.Contains(csFontValid) || dc->S.Font != FFont->Handle())) {
        SelectObject(dc, FFont->Handle());
        // The mask keeps the low 24 colour bits and drops the COLORREF's high byte.
        SetTextColor(dc, ColorToRef(FFont->Color()) & 0xFFFFFF);
        FState += csFontValid;
    }
    if (req.Contains(csPenValid) && (!FState.Contains(csPenValid) || dc->S.Pen != FPen->Handle())) {
        SelectObject(dc, FPen->Handle());
        // The table is indexed by the pen mode in this order, so Mode() must lie between 0 and 15.
        static const int rop[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                  R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                  R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                  R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
        SetROP2(dc, rop[FPen->Mode()]);
        FState += csPenValid;
    }
    if (req.Contains(csBrushValid) && (!FState.Contains(csBrushValid) || dc->S.Brush != FBrush->Handle())) {
        SelectObject(dc, FBrush->Handle());
        SetBkColor(dc, ColorToRef(FBrush->Color()) & 0xFFFFFF);
        // Only a solid brush paints the background behind text; any other style leaves it as it
        // is.
        SetBkMode(dc, FBrush->Style() == bsSolid ? OPAQUE : TRANSPARENT);
        FState += csBrushValid;
    }
}

// Drawing calls are wrapped in Changing and Changed. MoveTo and the reading calls fire neither
// event.
void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

// With no context this returns a default TPoint and does not make a context or throw.
TPoint TCanvas::PenPos() {
    TPoint p;
    if (FHandle) GetCurrentPositionEx(FHandle, &p);
    return p;
}

TRect TCanvas::ClipRect() {
    TRect r;
    GetClipBox(Handle(), &r);
    return r;
}

TColor TCanvas::Pixels(int x, int y) {
    const COLORREF c = GetPixel(Handle(), x, y);
    // A failed read (CLR_INVALID) is returned as TColor(-1).
    return c == CLR_INVALID ? TColor(-1) : TColor(c);
}

void TCanvas::SetPixels(int x, int y, TColor c) {
    Changing();
    RequiredState({csHandleValid, csPenValid});
    SetPixel(FHandle, x, y, ColorToRef(c));
    Changed();
}

// The lock count is only counted here. Unlock stops at zero, so an extra Unlock cannot make it
// negative.
void TCanvas::Lock() {
    ++FLockCount;
}
void TCanvas::Unlock() {
    if (FLockCount > 0) --FLockCount;
}

// The canvas forgets what it has selected without touching the context, so the next drawing call
// selects everything again.
void TCanvas::Refresh() {
    FState = FHandle ? TCanvasStates{csHandleValid} : TCanvasStates{};
}

// Both canvases need a context; the source's RequiredState throws if it has none. Each rectangle's
// own size is used, so a 100x50 dest from a 50x25 source doubles the image.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    source->RequiredState({csHandleValid, csBrushValid});
    StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), source->FHandle, sourceRect.Left,
               sourceRect.Top, sourceRect.Width(), sourceRect.Height(), FCopyMode);
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    // A null or empty graphic returns before Changing, so no change events fire.
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    // The target rectangle takes the graphic's own size, so nothing is scaled. StretchDraw passes
    // the caller's rectangle instead.
    graphic->Draw(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic, uint8_t opacity) {
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    graphic->DrawTransparent(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()), opacity);
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    ::DrawFocusRect(FHandle, rect);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Ellipse(FHandle, x1, y1, x2, y2);
    Changed();
}

// The brush handle goes straight to FillRect and no pen is needed. FrameRect works the same way.
void TCanvas::FillRect(const TRect& rect) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    ::FillRect(FHandle, rect, FBrush->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    ::FrameRect(FHandle, rect, FBrush->Handle());
    Changed();
}

// MoveTo fires no change events, since moving the position alters no pixels.
void TCanvas::MoveTo(int x, int y) {
    RequiredState({csHandleValid});
    MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::LineTo(FHandle, x, y);
    Changed();
}

void TCanvas::Polygon(const TPoint* points, int count) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Polygon(FHandle, points, count);
    Changed();
}

void TCanvas::Polyline(const TPoint* points, int count) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Polyline(FHandle, points, count);
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Rectangle(FHandle, x1, y1, x2, y2);
    Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
    Changed();
}

// This works even without a context. In that case the screen's context borrows the canvas font for
// the measurement and then gets its old object back. No change events fire.
TSize TCanvas::TextExtent(const String& text) {
    TSize s;
    if (!FHandle) CreateHandle();
    if (FHandle) {
        RequiredState({csHandleValid, csFontValid});
        GetTextExtentPoint32(FHandle, text, &s);
    } else {
        // No context to draw on: measure as the screen would.
        HDC dc = ScreenDC();
        HGDIOBJ old = SelectObject(dc, FFont->Handle());
        GetTextExtentPoint32(dc, text, &s);
        SelectObject(dc, old);
    }
    return s;
}

void TCanvas::TextOut(int x, int y, const String& text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    ExtTextOut(FHandle, x, y, UINT(FTextFlags), nullptr, text);
    // The current position moves to the end of the text on the same y, so the next TextOut
    // continues from there.
    MoveToEx(FHandle, x + TextWidth(text), y, nullptr);
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const String& text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // Output is always clipped to rect. Any ETO_OPAQUE in FTextFlags is dropped and set again only
    // when the brush is not bsClear, so a clear brush draws text over what is already there.
    UINT options = ETO_CLIPPED | (UINT(FTextFlags) & ~UINT(ETO_OPAQUE));
    if (FBrush->Style() != bsClear) options |= ETO_OPAQUE;
    ExtTextOut(FHandle, x, y, options, &rect, text);
    Changed();
}

void TCanvas::TextRect(TRect& rect, String& text, TTextFormat format) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    UINT flags = TextFormatFlags(format);
    // For a clear brush the background mode is made transparent for this call only. SetBkMode
    // returns the previous mode, and -1 marks that there is nothing to restore.
    const int oldMode = FBrush->Style() == bsClear ? SetBkMode(FHandle, TRANSPARENT) : -1;
    DrawTextEx(FHandle, text, -1, &rect, flags, nullptr);
    if (oldMode >= 0) SetBkMode(FHandle, oldMode);
    Changed();
}
