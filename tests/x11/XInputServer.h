#pragma once
// The fixture's own connection to the X server (Xlib and XTest stay behind this header).

#include <cstdint>
#include <string>
#include <vector>

namespace xserver {

bool Open(const std::string& display);
void Close();
unsigned long MarkAtom();
void Motion(int x, int y);
void Button(int button, bool press);
// A key symbol by its X name ("Return", "Control_L"), 0 when unknown.
unsigned long KeySymOf(const std::string& name);
unsigned long KeySymOfChar(char32_t c);
// Whether the symbol has no key yet (one is bound now, so that Qt may see the new map first).
bool NeedsNewKey(unsigned long sym);
// Forgets which spare keys were bound (the keyboard was loaded anew): they are looked up again.
void ForgetSpareKeys();
// The key as the keyboard has it (modifiers stay as they are).
bool PlainKey(unsigned long sym, bool press);
// The key giving the symbol, with Shift around it when the symbol needs it.
bool SymKey(unsigned long sym, bool press);
// A key event of the plain key giving the symbol, sent to the window as the X server sends the
// halves of a held key's repeat (a release and a press with one time stamp), each on its own.
bool SendKeyEvent(unsigned long window, unsigned long sym, bool press, unsigned long time);
// A client message that Qt's connection reads after everything sent before it.
void SendMark(unsigned long window, long serial);
void Focus(unsigned long window);
// Whether a window manager runs on the display (it owns the WM_S0 selection).
bool WindowManagerRunning();
// The major opcode of the X input extension (its generic events carry it), 0 when absent.
int InputExtensionOpcode();
// A window for the window manager to frame (mapped at once), or 0 to destroy the one made; a
// window manager that has framed it manages new windows.
unsigned long ProbeWindow(bool Create);
// Whether the window manager has put the top-level window into a frame of its own (its parent is
// no longer the root).
bool Framed(unsigned long window);
// Where the window's top-left corner lies on the screen, as the X server has it.
void ScreenPosition(unsigned long window, int& x, int& y);
// The window's size as the X server has it; false when there is no such window.
bool WindowSize(unsigned long window, int& width, int& height);
// The window that the window is transient for (its owner for the window manager), 0 if none.
unsigned long TransientFor(unsigned long window);
// The pixels the screen shows in the rectangle (the root window's contents, whatever window lies
// there), row by row as 0xRRGGBB; empty when the rectangle is not on the screen.
std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height);
// Whether the window Upper is stacked above Lower: their top-level windows (the window manager's
// frames, or the windows themselves without one).
bool StackedAbove(unsigned long upper, unsigned long lower);
// The top-level window of the screen (a window manager's frame, or a window of the root) that
// shows at the point, 0 for the bare root; and the one that holds the window (0 if it is gone).
unsigned long TopLevelAt(int x, int y);
unsigned long TopLevelOf(unsigned long window);

} // namespace xserver
