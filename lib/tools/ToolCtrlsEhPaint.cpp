// Colour maths, gradients, images in rectangles, tree outline glyphs, graphic providers and the
// small input and field routines of the tool controls.

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace {
// Callers pass int channel arithmetic here; any result outside 0..255 is pinned to the nearer end,
// so -3 gives 0 and 300 gives 255.
int Clamp255(Int64 v) {
    return int(std::clamp<Int64>(v, 0, 255));
}
// Each channel is clamped before the narrowing uint8_t cast, so 256 becomes 255 instead of
// wrapping round to 0.
TColor MakeRGB(int r, int g, int b) {
    return TColor(RGB(uint8_t(Clamp255(r)), uint8_t(Clamp255(g)), uint8_t(Clamp255(b))));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Colours

TColor InterpolateColor(TColor Color1, TColor Color2, double Weight) {
    const COLORREF a = COLORREF(ColorToRGB(Color1)), b = COLORREF(ColorToRGB(Color2));
    // Weight is on a 0..255 scale: 0 keeps Color1 and 255 reaches Color2. For example, c1=0,
    // c2=200 and Weight=128 give Round(200/255*128)=Round(100.39)=100.
    auto ch = [&](int c1, int c2) { return Clamp255(c1 + Round((c2 - c1) / 255.0 * Weight)); };
    return MakeRGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
                   ch(GetBValue(a), GetBValue(b)));
}

TColor MixColorsPercent(TColor Color1, TColor Color2, int Percent) {
    const COLORREF a = COLORREF(ColorToRGB(Color1)), b = COLORREF(ColorToRGB(Color2));
    // Percent 0 keeps Color1 and 100 gives Color2. For example, c1=100, c2=200 and Percent=25 give
    // 125. Percents outside 0..100 extrapolate, and the clamp then pins the channel.
    auto ch = [&](int c1, int c2) { return Clamp255(Round(c1 + Percent * (c2 - c1) / 100.0)); };
    return MakeRGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
                   ch(GetBValue(a), GetBValue(b)));
}

int ColorLuminance(TColor Color) {
    const COLORREF c = COLORREF(ColorToRGB(Color));
    // The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by 256: white maps to
    // exactly 255 and black to 0. Pure red (255,0,0) gives 19635>>8 = 76.
    return (77 * GetRValue(c) + 150 * GetGValue(c) + 29 * GetBValue(c)) >> 8;
}

TColor ColorToGray(TColor Color) {
    const int l = ColorLuminance(Color);
    // The grey has all three channels equal to the luminance, so a grey input comes back
    // unchanged.
    return MakeRGB(l, l, l);
}

TColor DarkerColor(TColor Color1, TColor Color2) {
    // On equal luminance, Color1 is returned.
    return ColorLuminance(Color2) < ColorLuminance(Color1) ? Color2 : Color1;
}

void PaintVerticalGradient(TCanvas* Canvas, const TRect& Rect, TColor TopColor, TColor BottomColor) {
    const int h = Rect.Height();
    // An empty rectangle gets nothing, also when it is only empty across.
    if (h < 2 || Rect.Width() < 1) return;
    const COLORREF t = COLORREF(ColorToRGB(TopColor)), b = COLORREF(ColorToRGB(BottomColor));
    auto ch = [&](int top, int bottom, int k) {
        // The early return leaves h at 2 or more, so h-1 is never zero. Row k=0 gets TopColor and
        // row h-1 gets BottomColor exactly. With h=3, top=0 and bottom=100, the rows get 0, 50 and
        // 100.
        return Clamp255(Round(top - k * double(top - bottom) / (h - 1)));
    };
    TPen* pen = Canvas->Pen();
    // Each row is drawn as one horizontal pen line from Rect.Left to Rect.Right in that row's
    // colour.
    for (int k = 0; k < h; ++k) {
        pen->SetColor(MakeRGB(ch(GetRValue(t), GetRValue(b), k), ch(GetGValue(t), GetGValue(b), k),
                              ch(GetBValue(t), GetBValue(b), k)));
        const int y = Rect.Top + k;
        if (Rect.Width() > 1) {
            // A one-pixel-high rectangle drawn with the pen alone.
            Canvas->MoveTo(Rect.Left, y);
            Canvas->LineTo(Rect.Right, y);
        } else {
            Canvas->MoveTo(Rect.Left, y);
            Canvas->LineTo(Rect.Right, y);
        }
    }
}

void PaintGradientLines(TCanvas* Canvas, const TPoint& Origin, const std::vector<TPoint>& Points,
                        TColor FromColor, TColor ToColor) {
    // Points are read as consecutive start/end pairs, so a trailing odd point is ignored. With n=0
    // nothing is drawn.
    const int n = int(Points.size()) / 2;
    if (n == 0) return;
    const COLORREF f = COLORREF(ColorToRGB(FromColor)), t = COLORREF(ColorToRGB(ToColor));
    // When there is a single segment, div is 1 instead of 0, and that segment gets FromColor. With
    // three segments from 0 to 100, the segments get 0, 50 and 100.
    const int div = std::max(n - 1, 1);
    auto ch = [&](int from, int to, int k) { return Clamp255(Round(from - double(from - to) * k / div)); };
    for (int k = 0; k < n; ++k) {
        Canvas->Pen()->SetColor(MakeRGB(ch(GetRValue(f), GetRValue(t), k), ch(GetGValue(f), GetGValue(t), k),
                                        ch(GetBValue(f), GetBValue(t), k)));
        const TPoint& a = Points[size_t(2 * k)];
        const TPoint& b = Points[size_t(2 * k + 1)];
        // The points are offsets from Origin.
        Canvas->MoveTo(Origin.X + a.X, Origin.Y + a.Y);
        Canvas->LineTo(Origin.X + b.X, Origin.Y + b.Y);
    }
}

// ---------------------------------------------------------------------------------------------
// Images

void PaintImageInRect(TCustomImageList* Images, TBitmap* Bitmap, TCanvas* Canvas, const TRect& ARect,
                      int ImageIndex, int DX, TAlignment Alignment, const TRect& VisibleRect) {
    TRect visible;
    // Nothing is drawn when ARect lies wholly outside VisibleRect. The intersection itself is used
    // only as this test.
    if (!IntersectRect(visible, ARect, VisibleRect)) return;
    int w, h;
    // When both are given, the image list wins, and its common image size is used. With neither,
    // nothing is drawn.
    if (Images) {
        w = Images->Width(), h = Images->Height();
    } else if (Bitmap) {
        w = Bitmap->Width(), h = Bitmap->Height();
    } else {
        return;
    }
    int x;
    switch (Alignment) {
    case taRightJustify:
        // DX shifts the image in every alignment. Centred example: ARect from 10 to 50 and w=16
        // give (60-16)/2 = 22, plus DX.
        x = ARect.Right - w + DX;
        break;
    case taCenter:
        x = (ARect.Left + ARect.Right - w) / 2 + DX;
        break;
    default:
        x = ARect.Left + DX;
    }
    // The image is always centred vertically, whatever the alignment. When h is taller than ARect,
    // y lies above ARect.Top.
    const int y = (ARect.Top + ARect.Bottom - h) / 2;
    auto draw = [&] {
        if (Images)
            Images->Draw(Canvas, x, y, ImageIndex, true);
        else
            Canvas->Draw(x, y, Bitmap);
    };
    const TRect img(x, y, x + w, y + h);
    // A clip region is set up only when the image overhangs ARect. An image that fits is drawn
    // directly.
    if (img.Left >= ARect.Left && img.Top >= ARect.Top && img.Right <= ARect.Right &&
        img.Bottom <= ARect.Bottom) {
        draw();
    } else {
        HRGN saved = BeginClipToRect(Canvas, ARect);
        // The clip is restored even when drawing throws.
        TryFinally([&] { draw(); }, [&] { EndClipToRect(Canvas, saved); });
    }
}

void PaintImageCentred(HDC DC, const TRect& Rect, TCustomImageList* Images, int ImageIndex, bool Selected) {
    // A missing list or an index outside 0..Count-1 draws nothing.
    if (!Images || ImageIndex < 0 || ImageIndex >= Images->Count()) return;
    // A paint context handed to a control's canvas belongs to no canvas of its own: draw through
    // a temporary one bound to it, leaving the context's state as it was.
    TCanvas* canvas = DCCanvas(DC);
    std::unique_ptr<TCanvas> temp;
    int savedDC = 0;
    // Only when DCCanvas finds no canvas for DC is a temporary one made; a null DC then draws
    // nothing.
    if (!canvas) {
        if (!DC) return;
        // This snapshot of the context is restored by release below.
        savedDC = SaveDC(DC);
        temp = std::make_unique<TCanvas>();
        temp->SetHandle(DC);
        canvas = temp.get();
    }
    // release runs on every way out, exceptions included. It unbinds DC from the temporary canvas
    // before restoring the saved state, and it does nothing when an existing canvas was used.
    ScopeExit release([&]() noexcept {
        if (!temp) return;
        temp->SetHandle(nullptr);
        RestoreDC(DC, savedDC);
    });
    const int w = Images->Width(), h = Images->Height();
    // An image larger than Rect gets a negative offset; for example, width 10 and w=16 give x =
    // Left-3. The fits test below then clips it.
    const int x = Rect.Left + (Rect.Width() - w) / 2;
    const int y = Rect.Top + (Rect.Height() - h) / 2;
    const bool fits = w <= Rect.Width() && h <= Rect.Height();
    HRGN saved = nullptr;
    if (!fits) saved = BeginClipToRect(canvas, Rect);
    // clNone and clDefault become the image-list constants CLR_NONE and CLR_DEFAULT. Other colours
    // become plain RGB values.
    auto toRef = [](TColor c) {
        if (c == clNone) return CLR_NONE;
        if (c == clDefault) return CLR_DEFAULT;
        return COLORREF(ColorToRGB(c));
    };
    TryFinally(
        [&] {
            UINT style = Images->ImageType() == itMask ? ILD_MASK : ILD_NORMAL;
            // A selected image is drawn 50% blended with the system highlight colour. Otherwise it
            // is drawn with the list's own blend colour.
            if (Selected) style |= ILD_BLEND50;
            const COLORREF blend = Selected ? GetSysColor(COLOR_HIGHLIGHT) : toRef(Images->BlendColor());
            // Width and height 0 draw the image at its own size.
            ImageList_DrawEx(Images, ImageIndex, canvas->Handle(), x, y, 0, 0, toRef(Images->BkColor()),
                             blend, style);
        },
        [&] {
            if (!fits) EndClipToRect(canvas, saved);
        });
}

// ---------------------------------------------------------------------------------------------
// Small routines

int FindStringIndex(TStrings* Strings, const String& Text, int Options) {
    if (!Strings) return -1;
    // The bit with value 2 in Options turns on prefix matching, which cuts each string to Text's
    // length before the LocaleCompareText comparison. The first match is returned; no match or a
    // null list gives -1.
    const bool prefix = (Options & 2) != 0;
    for (int i = 0; i < Strings->Count(); ++i) {
        const String s = prefix ? Strings->Strings(i).left(Text.size()) : Strings->Strings(i);
        if (LocaleCompareText(s, Text) == 0) return i;
    }
    return -1;
}

bool CanModifyAllFields(const std::vector<TField*>& Fields) {
    // An empty vector gives true.
    return std::all_of(Fields.begin(), Fields.end(), [](TField* f) { return f->CanModify(); });
}

TShiftState CurrentShiftKeys() {
    TShiftState s;
    // The high bit of GetAsyncKeyState is set while the key is physically down at the moment of
    // the call.
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) s.Include(ssShift);
    if (GetAsyncKeyState(VK_MENU) & 0x8000) s.Include(ssAlt);
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) s.Include(ssCtrl);
    return s;
}

bool IsNumericFieldKind(TFieldType FieldType) {
    // Only the seven listed types count as numeric. Every other type gives false.
    switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

int ButtonHeightForWidth(int Width, bool Flat) {
    // A flat button is 4/3 of its width, rounded: width 12 gives 16 and width 10 gives 13. A
    // non-flat button is square.
    return Flat ? int(Round(Width * 4 / 3.0)) : Width;
}

bool IsDoubleClickPair(const TPoint& P1, const TPoint& P2, int Elapsed) {
    // All three limits are inclusive. Elapsed must be in the same units as GetDoubleClickTime.
    return Elapsed <= int(GetDoubleClickTime()) &&
           std::abs(P1.X - P2.X) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
           std::abs(P1.Y - P2.Y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

namespace {
// The waiting left press or double click for the window of Control (its parent for a graphic
// control), when one is first in the queue.
bool PeekPendingClick(TControl* Control, MSG& Msg, TWinControl*& Window) {
    // A control that is not a window takes its mouse messages through its parent's window, so that
    // window is searched instead.
    Window = dynamic_cast<TWinControl*>(Control);
    if (!Window) Window = Control->Parent();
    if (!Window || !Window->HandleAllocated()) return false;
    // PM_NOREMOVE only looks at the message. The range also covers WM_LBUTTONUP, which lies
    // between the two, so the next line drops that case.
    if (!PeekMessage(&Msg, Window->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE)) return false;
    return Msg.message == WM_LBUTTONDOWN || Msg.message == WM_LBUTTONDBLCLK;
}
TPoint MsgClientPoint(const MSG& Msg) {
    // lParam packs x in the low word and y in the high word. The SmallInt casts keep negative
    // coordinates negative.
    return TPoint(SmallInt(LoWord(uintptr_t(Msg.lParam))), SmallInt(HiWord(uintptr_t(Msg.lParam))));
}
void RemovePendingClick(TWinControl* Window) {
    MSG m;
    // This removes the first message in the same range that PeekPendingClick looked at.
    PeekMessage(&m, Window->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE);
}
} // namespace

bool TakePendingClickInside(TControl* Control) {
    if (!Control) return false;
    MSG msg;
    TWinControl* window;
    if (!PeekPendingClick(Control, msg, window)) return false;
    TPoint p = MsgClientPoint(msg);
    // For a graphic control, the point is in the parent's client coordinates. The control must be
    // the one ControlAtPos finds there before the point is converted to its own coordinates.
    if (window != Control) {
        if (window->ControlAtPos(p, true, false) != Control) return false;
        p = Control->ParentToClient(p, window);
    }
    const TRect cr = Control->ClientRect();
    // A press outside the client rectangle stays in the queue and gives false.
    if (!PtInRect(cr, p)) return false;
    RemovePendingClick(window);
    return true;
}

bool TakePendingClickOnControl(TControl* Control) {
    if (!Control) return false;
    MSG msg;
    TWinControl* window;
    if (!PeekPendingClick(Control, msg, window)) return false;
    // This accepts only a control that is not itself the window, hit through its parent by
    // ControlAtPos. Unlike TakePendingClickInside, it has no client-rectangle test.
    if (window == Control || window->ControlAtPos(MsgClientPoint(msg), true, false) != Control) return false;
    RemovePendingClick(window);
    return true;
}

bool CustomStyleInUse() {
    return IsCustomStyleActive();
}

// ---------------------------------------------------------------------------------------------
// Drop-down placement

void PlaceDropDownNearRect(const TRect& ScreenRect, TWinControl* DropDown, TDropDownAlign Align,
                           TPoint& Pos) {
    InitForms();
    // The work area of the monitor nearest the rectangle is used. When no monitor is returned, the
    // screen's work area is used instead.
    TMonitor* mon = Screen->MonitorFromRect(ScreenRect, MONITOR_DEFAULTTONEAREST);
    const TRect wa = mon ? mon->WorkareaRect() : Screen->WorkAreaRect();
    int h = DropDown->Height();
    int w = DropDown->Width();
    int y;
    const int roomBelow = wa.Bottom - ScreenRect.Bottom;
    const int roomAbove = ScreenRect.Top - wa.Top;
    bool below;
    // The drop-down goes below if it fits there, otherwise above if it fits there, otherwise on
    // the roomier side, with ties going below. For example, roomBelow=100, roomAbove=300 and h=250
    // go above; h=400 also goes above, cut to 300.
    if (h <= roomBelow)
        below = true;
    else if (h <= roomAbove)
        below = false;
    else
        below = roomBelow >= roomAbove;
    if (below) {
        y = ScreenRect.Bottom;
        // When below was chosen without enough room, the height is cut so the bottom meets the
        // work area.
        if (y + h > wa.Bottom) h = wa.Bottom - y;
    } else {
        if (h > roomAbove) h = roomAbove;
        y = ScreenRect.Top - h;
    }
    if (h != DropDown->Height()) DropDown->SetHeight(h);
    // The drop-down is told which edge the size grip goes to, matching the side it opened on.
    DropDown->Perform(WM_USER_SIZEGRIPSIDE, below ? sgcpToBottom : sgcpToTop, 0);

    int x;
    switch (Align) {
    case daRight:
        x = ScreenRect.Right - w;
        break;
    case daCenter:
        // The drop-down is centred on the rectangle: a rectangle 100 wide and w=160 give x =
        // Left-30.
        x = ScreenRect.Left - (w - ScreenRect.Width()) / 2;
        break;
    default:
        x = ScreenRect.Left;
    }
    // The width is cut to the work area before the horizontal clamp, so the clamp below can always
    // keep the drop-down inside.
    if (wa.Width() < w) {
        w = wa.Width();
        DropDown->SetWidth(w);
    }
    WPARAM side;
    // Overflow on the right pulls the drop-down left, and overflow on the left pushes it right.
    // The grip then goes to the side away from the clamped edge.
    if (x + w > wa.Right) {
        x = wa.Right - w;
        side = sgcpToLeft;
    } else if (x < wa.Left) {
        x = wa.Left;
        side = sgcpToRight;
    } else {
        side = Align == daRight ? sgcpToLeft : sgcpToRight;
    }
    DropDown->Perform(WM_USER_SIZEGRIPSIDE, side, 0);
    Pos = TPoint(x, y);
}

void PlaceDropDownUnderControl(TControl* Control, TWinControl* DropDown, TDropDownAlign Align, TPoint& Pos) {
    // BoundsRect is in the parent's client coordinates, so it is moved to screen coordinates. A
    // control without a parent is used as is.
    TRect r = Control->BoundsRect();
    if (Control->Parent()) {
        const TPoint tl = Control->Parent()->ClientToScreen(TPoint(r.Left, r.Top));
        r = TRect(tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height());
    }
    PlaceDropDownNearRect(r, DropDown, Align, Pos);
}

// ---------------------------------------------------------------------------------------------
// Tree glyphs

namespace {
// Dotted line from (x1,y1) along one axis: dots every 2 × pen width, in phase with the
// neighbouring cells.
void DottedLine(std::vector<TPoint>& pts, int x1, int y1, int x2, int y2, bool DotPhase, int penWidth) {
    // Only x1==x2 counts as vertical; anything else is drawn horizontally along y1.
    const bool vertical = x1 == x2;
    int len = vertical ? y2 - y1 : x2 - x1;
    if (len <= 0) return;
    // DotPhase is compared with the parity of x1+y1. On a mismatch the line starts one pixel
    // later, so dots keep the same checkerboard phase across neighbouring cells.
    const bool onStart = DotPhase == (((x1 & 1) != 0) != ((y1 & 1) != 0));
    int x = x1, y = y1;
    if (!onStart) {
        (vertical ? y : x) += 1;
        --len;
    }
    const int step = 2 * penWidth;
    int count = len / step + (len % 2 != 0 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const int px = vertical ? x : x + i * step;
        const int py = vertical ? y + i * step : y;
        // The loop stops before a dot would reach the end coordinate.
        if ((vertical && py >= y2) || (!vertical && px >= x2)) break;
        // Each dot is stored as a two-point segment, matching the counts of 2 passed to
        // PolyPolyline.
        pts.emplace_back(px, py);
        pts.emplace_back(vertical ? px + 1 : px + 1, py);
    }
}

HTHEME ExplorerTreeTheme() {
    // The theme is looked up once, on the first call, and the result is kept for later calls,
    // including a null result when themes were off then. "Treeview" is the fallback class.
    static HTHEME theme = [] {
        if (!ThemesInUse()) return HTHEME(0);
        HTHEME t = OpenThemeData(nullptr, QStringLiteral("Explorer::Treeview"));
        if (!t) t = OpenThemeData(nullptr, QStringLiteral("Treeview"));
        return t;
    }();
    return theme;
}
} // namespace

void PaintTreeNodeGlyph(TCanvas* Canvas, const TRect& Rect, int Kind, bool DotPhase, double ScaleX,
                        double ScaleY, bool ShiftBox, bool UseSystemColors,
                        TTreeViewGlyphStyleEh GlyphStyle) {
    // Only kinds 0..11 are drawn; other values draw nothing.
    if (Kind < 0 || Kind > 11) return;
    const int cx = (Rect.Left + Rect.Right) / 2;
    const int cy = (Rect.Top + Rect.Bottom) / 2;
    const int rx4 = int(Round(4 * ScaleX)), ry4 = int(Round(4 * ScaleY));
    // The box is centred on the cell: at scale 1 it runs from cx-4 to cx+5, which is 9 by 9
    // pixels.
    const TRect box(cx - rx4, cy - ry4, cx + rx4 + 1, cy + ry4 + 1);
    const int sx = int(Round(ScaleX)), sy = int(Round(ScaleY));
    const TColor oldBrush = Canvas->Brush()->Color();
    TryFinally(
        [&] {
            // Kinds 0..7 draw the box: 0..3 are expanded and 4..7 are collapsed. Kinds 3 and 7
            // draw no lines. Kinds 8..11 draw only lines through the centre.
            const bool hasGlyph = Kind <= 7;
            bool up = false, down = false, right = false;
            switch (Kind) {
            case 0:
            case 4:
                up = down = right = true;
                break;
            case 1:
            case 5:
                up = right = true;
                break;
            case 2:
            case 6:
                down = right = true;
                break;
            case 8:
                up = down = right = true;
                break;
            case 9:
                up = right = true;
                break;
            case 10:
                down = right = true;
                break;
            case 11:
                up = down = true;
                break;
            default:
                break;
            }

            if (UseSystemColors) {
                Canvas->Pen()->SetStyle(psSolid);
                Canvas->Pen()->SetColor(clBtnShadow);
            }
            const int penWidth = std::max(1, Canvas->Pen()->Width());
            std::vector<TPoint> dots;
            // With a box, the lines stop at its edges, and the lower and right lines start one
            // scaled pixel past the box.
            const int upEnd = hasGlyph ? box.Top : cy;
            const int downStart = hasGlyph ? box.Bottom + sy : cy;
            const int rightStart = hasGlyph ? box.Right + sx : cx;
            if (up) DottedLine(dots, cx, Rect.Top, cx, upEnd, DotPhase, penWidth);
            if (down) DottedLine(dots, cx, downStart, cx, Rect.Bottom, DotPhase, penWidth);
            if (right) DottedLine(dots, rightStart, cy, Rect.Right, cy, DotPhase, penWidth);
            if (!dots.empty()) {
                std::vector<DWORD> counts(dots.size() / 2, 2);
                // The dots go straight to the device context: the canvas selects its current pen into
                // it first (a polyline of one point draws nothing).
                Canvas->Polyline(dots.data(), 1);
                PolyPolyline(Canvas->Handle(), dots.data(), counts.data(), int(counts.size()));
            }
            if (!hasGlyph) return;

            const bool collapsed = Kind >= 4;
            // The themed styles draw the whole glyph and return early, before the hand-drawn sign.
            if ((GlyphStyle == tvgsThemedEh || GlyphStyle == tvgsExplorerThemedEh) && ThemesInUse()) {
                if (GlyphStyle == tvgsThemedEh) {
                    StyleServices()->DrawElement(
                        Canvas->Handle(),
                        TCustomStyleServices::GetElementDetails(collapsed ? ttGlyphClosed : ttGlyphOpened),
                        box);
                } else {
                    HTHEME theme = ExplorerTreeTheme();
                    int side = std::min(Rect.Width(), Rect.Height());
                    TRect sq(cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side);
                    // Small cells get the square grown by 17-side on each side; side 9 grows by 8
                    // to 25 by 25. The clip keeps drawing inside Rect.
                    if (side <= 15) InflateRect(sq, 17 - side, 17 - side);
                    TRect clip = Rect;
                    DrawThemeBackground(theme, Canvas->Handle(), TVP_GLYPH,
                                        collapsed ? GLPS_CLOSED : GLPS_OPENED, &sq, &clip);
                }
                return;
            }
            // Only the classic style draws a framed box. Other non-themed styles draw just the
            // sign.
            if (GlyphStyle == tvgsClassicEh) {
                TRect b = box;
                // ShiftBox moves only the frame one pixel left; the sign stays centred on cx.
                if (ShiftBox) OffsetRect(b, -1, 0);
                if (UseSystemColors) {
                    Canvas->Brush()->SetColor(StyleServices()->GetSystemColor(clWindow));
                    Canvas->Pen()->SetColor(clBtnShadow);
                }
                Canvas->Rectangle(b);
            }
            if (UseSystemColors) Canvas->Pen()->SetColor(StyleServices()->GetSystemColor(clWindowText));
            // The minus is inset by two scaled pixels from the box edges. A collapsed node also
            // gets the vertical bar, making a plus.
            const int rx2 = int(Round(2 * ScaleX)), ry2 = int(Round(2 * ScaleY));
            Canvas->MoveTo(box.Left + rx2, cy);
            Canvas->LineTo(box.Right - rx2, cy);
            if (collapsed) {
                Canvas->MoveTo(cx, box.Top + ry2);
                Canvas->LineTo(cx, box.Bottom - ry2);
            }
        },
        [&] {
            // Only the brush is restored, and only when UseSystemColors changed it.
            if (UseSystemColors) Canvas->Brush()->SetColor(oldBrush);
        });
}

// ---------------------------------------------------------------------------------------------
// Graphic providers

TGraphicClass TGraphicProviderEh::GetImageClassForStream(const uint8_t*, int) const {
    // The base provider recognises no stream.
    return nullptr;
}

TGraphicClass TBMPGraphicProviderEh::GetImageClassForStream(const uint8_t* Start, int Count) const {
    // At least two bytes are needed to read the signature.
    if (!Start || Count < 2) return nullptr;
    // The first two bytes are read as a little-endian 16-bit value and compared with a fixed
    // constant.
    const uint16_t magic = uint16_t(Start[0] | (Start[1] << 8));
    return magic == 19778 ? &TBitmap::StaticClassInfo() : nullptr;
}

namespace {
std::vector<const TGraphicProviderEh*>& Providers() {
    // The BMP provider is built in and is in the list from its first use.
    static TBMPGraphicProviderEh bmp;
    static std::vector<const TGraphicProviderEh*> list{&bmp};
    return list;
}
} // namespace

void RegisterGraphicProvider(const TGraphicProviderEh* Provider) {
    auto& list = Providers();
    if (!Provider || std::find(list.begin(), list.end(), Provider) != list.end()) return;
    // A new provider is inserted at the front, so the latest one is asked first and the BMP
    // provider last. Null and repeated providers are ignored.
    list.insert(list.begin(), Provider);
}

TGraphicClass GraphicClassForStream(const uint8_t* Start, int Count) {
    // The first provider returning a class wins. When none does, the result is nullptr.
    for (const TGraphicProviderEh* p : Providers())
        if (TGraphicClass c = p->GetImageClassForStream(Start, Count)) return c;
    return nullptr;
}

int GraphicProviderCount() {
    // The built-in BMP provider is counted, so the result is at least 1.
    return int(Providers().size());
}
