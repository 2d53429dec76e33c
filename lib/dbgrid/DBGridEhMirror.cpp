// Right-to-left painting: the canvas maps the client area mirrored, so that the painters work
// in left-to-right coordinates. Text lines come out upright on their own; highlighted text
// ranges and images are placed on the unmirrored device instead, or they would land at the
// wrong end of their text or come out reversed.

#include "lib/dbgrid/DBGridEh.h"

#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QScopeGuard>

namespace {

bool CanvasMirrored(TCanvas* Canvas) {
    return IsMirroredCanvasMapping(Canvas);
}

TAlignment Swapped(TAlignment A) {
    return A == taLeftJustify ? taRightJustify : A == taRightJustify ? taLeftJustify : A;
}

// Runs Draw with the canvas unmirrored, handing it ARect in device coordinates and the
// alignment that keeps the logical placement; mirroring is switched on again afterwards.
template <class F>
void DrawUnmirrored(TCanvas* Canvas, int Width, int Height, const TRect& ARect, TAlignment Alignment,
                    F&& Draw) {
    if (!CanvasMirrored(Canvas)) {
        Draw(ARect, Alignment);
        return;
    }
    TPoint p[2] = {TPoint{ARect.Left, ARect.Top}, TPoint{ARect.Right, ARect.Bottom}};
    LPtoDP(Canvas->Handle(), p, 2);
    const TRect device(std::min(p[0].X, p[1].X), p[0].Y, std::max(p[0].X, p[1].X), p[1].Y);
    SetMirroredCanvasMapping(Canvas, false, Width, Height);
    // Mapping the canvas again reaches its handle, which may raise: a finally, not a guard.
    TryFinally([&] { Draw(device, Swapped(Alignment)); },
               [&] { SetMirroredCanvasMapping(Canvas, true, Width, Height); });
}

} // namespace

TDBGridEhDesignTitleFrameProc DBGridEhDesignTitleFrame;

bool TCustomDBGridEh::IsCanvasMirrored(TCanvas* ACanvas) {
    return CanvasMirrored(ACanvas);
}

void TCustomDBGridEh::SetCanvasMirroring(bool Mirror) {
    SetMirroredCanvasMapping(Canvas(), Mirror, ClientWidth(), ClientHeight());
}

void TCustomDBGridEh::PaintTextRanges(TCanvas* ACanvas, TColumnEh* Column, const TRect& ARect, int DX, int DY,
                                      const String& Text, TAlignment Alignment, bool WordWrap,
                                      const std::vector<std::pair<int, int>>& Ranges, TColor Background,
                                      TColor FontColor) {
    // The alignment the cell text was written with.
    if (SwapsColumnAlignment(Column, ACanvas)) Alignment = Swapped(Alignment);
    const TTextLayout layout = Column ? Column->Layout() : tlTop;
    const bool endEllipsis = Column && Column->EndEllipsis();
    const bool rtlReading = Column && Column->UseRightToLeftReading();
    // The ranges are measured on the device context: bring the canvas font into it first.
    ACanvas->TextWidth(String());
    const bool mirrored = CanvasMirrored(ACanvas);
    DrawUnmirrored(ACanvas, ClientWidth(), ClientHeight(), ARect, Alignment,
                   [&](const TRect& r, TAlignment a) {
                       // The cell text was written with the offset DX as its margin on both sides too.
                       HighlightTextRanges(ACanvas, r, DX, DY, Text, a, layout, WordWrap, Ranges, Background,
                                           FontColor, DX, DX, endEllipsis, rtlReading, mirrored);
                   });
}

void TCustomDBGridEh::PaintHighlightedText(TCanvas* ACanvas, TColumnEh* Column, const TRect& ARect, int DX,
                                           int DY, const String& Text, TAlignment Alignment, bool WordWrap,
                                           const String& SearchText, bool CaseInsensitive,
                                           TColor HighlightColor) {
    PaintTextRanges(ACanvas, Column, ARect, DX, DY, Text, Alignment, WordWrap,
                    TextMatchRanges(Text, SearchText, CaseInsensitive), HighlightColor, clWindowText);
}

void TCustomDBGridEh::PaintCellImage(TColumnEh* Column, TCustomImageList* AImages, const TRect& ARect,
                                     int ImageIndex, TAlignment Alignment) {
    if (!AImages) return;
    TCanvas* c = Canvas();
    if (SwapsColumnAlignment(Column, c)) Alignment = Swapped(Alignment);
    DrawUnmirrored(c, ClientWidth(), ClientHeight(), ARect, Alignment, [&](const TRect& r, TAlignment a) {
        PaintImageInRect(AImages, nullptr, c, r, ImageIndex, 0, a, r);
    });
}

void TCustomDBGridEh::DrawNonClientBorder() {
    // The border belongs to the window, not to the mirrored client picture.
    const bool mirrored = CanvasMirrored(Canvas());
    if (mirrored) SetCanvasMirroring(false);
    TryFinally([this] { TCustomDBAxisGridEh::DrawNonClientBorder(); },
               [&] {
                   if (mirrored) SetCanvasMirroring(true);
               });
    // The square between the two window scroll bars gets a face-coloured edge at its left and top.
    if (FBorderWidth == 0 || UseRightToLeftReading() || !HandleAllocated()) return;
    const LONG_PTR style = GetWindowLong(Handle(), GWL_STYLE);
    if (!(style & WS_VSCROLL) || !(style & WS_HSCROLL) || HorzScrollBar()->ExtScrollBar()) return;
    // The window handle exists here (the style was read from it): the release cannot raise.
    const HWND wnd = Handle();
    HDC dc = GetWindowDC(wnd);
    if (!dc) return;
    const auto release = qScopeGuard([&]() noexcept { ReleaseDC(wnd, dc); });
    const int right = Width() - 1, bottom = Height() - 1;
    const int left = right - GetSystemMetrics(SM_CXVSCROLL), top = bottom - GetSystemMetrics(SM_CYHSCROLL);
    HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(ColorToRGB(clBtnFace)));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, left, bottom, nullptr);
    LineTo(dc, left, top);
    LineTo(dc, right, top);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void TCustomDBGridEh::PaintInplaceSearchMatch(TColumnEh* Column, const String& Text, const TRect& ARect,
                                              int DX, int DY, TAlignment Alignment, bool WordWrap) {
    const int n = int(std::min(InplaceSearchText().size(), Text.size()));
    if (n <= 0) return;
    // The matched beginning is lit where the cell text put it, like a search panel match.
    PaintTextRanges(Canvas(), Column, ARect, DX, DY, Text, Alignment, WordWrap, {{0, n}},
                    InplaceSearchMatchColor, InplaceSearchMatchFontColor);
}
