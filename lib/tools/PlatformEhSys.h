#pragma once
// The window-system half of the library's platform layer: thin forwards to the window layer's
// calls (text drawing, messages, invalidation, scrolling, regions), the cursor position and
// bitmap resources. Kept apart from lib/toolscore/PlatformEh.h because the memory table below
// does not link the window layer.

#include "lib/toolscore/PlatformEh.h"

#include <vector>

struct TDeviceContext;
struct TGdiObject;
class TBitmap;

using HDCEh = TDeviceContext*;
using HRGNEh = TGdiObject*;

// The mouse cursor in screen coordinates; (0, 0) when it cannot be told.
void CursorScreenPos(TPoint& P);
// Loads the bitmap registered under ResName (the module's resources) into Bitmap.
void LoadBitmapFromResource(TBitmap* Bitmap, NativeUInt Instance, const String& ResName);
// The handle of a bitmap registered under Name; nullptr when there is none.
TGdiObject* SysLoadBitmap(NativeUInt Instance, const String& Name);

struct DRAWTEXTPARAMS;
int SysDrawText(HDCEh DC, const String& Text, int Count, TRect& Rect, UINT Format);
int SysDrawTextEx(HDCEh DC, const String& Text, int Count, TRect& Rect, UINT Format,
                  const DRAWTEXTPARAMS* Params);
void SysExtTextOut(HDCEh DC, int X, int Y, UINT Options, const TRect* Rect, const String& Text, int Count);
struct OUTLINETEXTMETRICW;
UINT SysGetOutlineTextMetrics(HDCEh DC, UINT BufferSize, OUTLINETEXTMETRICW* Buffer);
LRESULT SysSendMessage(HWND Handle, UINT Msg, WPARAM WParam, LPARAM LParam);
void SysSendTextMessage(HWND Handle, UINT Msg, WPARAM WParam, const String& Text);
BOOL SysInvalidateRect(HWND Handle, const TRect* Rect, bool Erase);
BOOL SysValidateRect(HWND Handle, const TRect* Rect);
BOOL SysScrollWindowEx(HWND Handle, int DX, int DY, const TRect* ScrollRect, const TRect* ClipRect,
                       HRGNEh UpdateRegion, UINT Flags);
BOOL SysScrollWindow(HWND Handle, int DX, int DY, const TRect* Rect, const TRect* ClipRect);
// Maps the two corners of a rectangle.
BOOL SysLPtoDP(HDCEh DC, TPoint (&Points)[2]);
HRGNEh SysCreatePolygonRgn(const std::vector<TPoint>& Points, int Count, int FillMode);
void SysGetEditSelection(HWND Handle, int* SelStart, int* SelEnd);
