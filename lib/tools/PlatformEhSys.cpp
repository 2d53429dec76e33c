// The window-system half of PlatformEh: thin forwards to the window layer's calls.

#include "lib/tools/PlatformEhSys.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <algorithm>

// When GetCursorPos fails, P is set to the origin, so callers never read a point that was left
// unfilled.
void CursorScreenPos(TPoint& P) {
    if (!GetCursorPos(&P)) P = TPoint(0, 0);
}

void LoadBitmapFromResource(TBitmap* Bitmap, NativeUInt Instance, const String& ResName) {
    Bitmap->LoadFromResourceName(Instance, ResName);
}

// A missing resource makes LoadFromResourceName throw; the Exception is caught and turned into the
// nullptr result.
TGdiObject* SysLoadBitmap(NativeUInt Instance, const String& Name) {
    TBitmap bmp;
    try {
        bmp.LoadFromResourceName(Instance, Name);
    } catch (const Exception&) {
        return nullptr;
    }
    // The handle outlives this bitmap: hand out a copy the caller frees with DeleteObject.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP h = CreateCompatibleBitmap(dc, bmp.Width(), bmp.Height());
    HGDIOBJ old = SelectObject(dc, h);
    BitBlt(dc, 0, 0, bmp.Width(), bmp.Height(), bmp.Canvas()->Handle(), 0, 0, SRCCOPY);
    // The previous object is selected back before DeleteDC, so h is no longer held by the memory
    // context when the caller takes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return h;
}

int SysDrawText(HDCEh DC, const String& Text, int Count, TRect& Rect, UINT Format) {
    // DrawText is given a local copy, so the caller's const Text stays exactly as passed.
    String s = Text;
    return DrawText(DC, s, Count, &Rect, Format);
}

int SysDrawTextEx(HDCEh DC, const String& Text, int Count, TRect& Rect, UINT Format,
                  const DRAWTEXTPARAMS* Params) {
    String s = Text;
    if (!Params) return DrawTextEx(DC, s, Count, &Rect, Format, nullptr);
    // DrawTextEx may write into its parameter block, such as the drawn length, so it gets a copy
    // and the caller's struct is left unchanged.
    DRAWTEXTPARAMS p = *Params;
    return DrawTextEx(DC, s, Count, &Rect, Format, &p);
}

void SysExtTextOut(HDCEh DC, int X, int Y, UINT Options, const TRect* Rect, const String& Text, int Count) {
    // A count past the text's end draws the whole text and reads nothing beyond it.
    const int n = Count < 0 ? int(Text.size()) : std::min(Count, int(Text.size()));
    // A negative Count also draws the whole text: for "abcd", -1 gives 4, 9 gives 4 and 2 gives 2.
    ExtTextOut(DC, X, Y, Options, Rect, Text.constData(), n, nullptr);
}

UINT SysGetOutlineTextMetrics(HDCEh DC, UINT BufferSize, OUTLINETEXTMETRICW* Buffer) {
    return GetOutlineTextMetrics(DC, BufferSize, Buffer);
}

LRESULT SysSendMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return SendMessage(Handle, Msg, WParam, LParam);
}

void SysSendTextMessage(HWND Handle, UINT Msg, WPARAM WParam, const String& Text) {
    // The pointer to Text's characters is valid only during the call, since SendMessage returns
    // only after the receiver has handled the message.
    SendMessage(Handle, Msg, WParam, LPARAM(reinterpret_cast<intptr_t>(Text.constData())));
}

BOOL SysInvalidateRect(HWND Handle, const TRect* Rect, bool Erase) {
    return InvalidateRect(Handle, Rect, Erase);
}

BOOL SysValidateRect(HWND Handle, const TRect* Rect) {
    return ValidateRect(Handle, Rect);
}

BOOL SysScrollWindowEx(HWND Handle, int DX, int DY, const TRect* ScrollRect, const TRect* ClipRect,
                       HRGNEh UpdateRegion, UINT Flags) {
    // No update rectangle is asked for; only UpdateRegion receives the uncovered area.
    return ScrollWindowEx(Handle, DX, DY, ScrollRect, ClipRect, UpdateRegion, nullptr, Flags);
}

BOOL SysScrollWindow(HWND Handle, int DX, int DY, const TRect* Rect, const TRect* ClipRect) {
    return ScrollWindow(Handle, DX, DY, Rect, ClipRect);
}

BOOL SysLPtoDP(HDCEh DC, TPoint (&Points)[2]) {
    return LPtoDP(DC, Points, 2);
}

HRGNEh SysCreatePolygonRgn(const std::vector<TPoint>& Points, int Count, int FillMode) {
    const std::vector<TPoint> copy(Points);
    // Count is capped at the points supplied: a Count of 5 with 3 points builds the region from 3.
    return CreatePolygonRgn(copy.data(), std::min<int>(Count, int(copy.size())), FillMode);
}

void SysGetEditSelection(HWND Handle, int* SelStart, int* SelEnd) {
    // EM_GETSEL writes the selection start and end through the two pointers carried in WParam and
    // LParam.
    SendMessage(Handle, EM_GETSEL, WPARAM(reinterpret_cast<uintptr_t>(SelStart)),
                LPARAM(reinterpret_cast<intptr_t>(SelEnd)));
}
