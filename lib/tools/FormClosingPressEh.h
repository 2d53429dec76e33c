#pragma once
// Which press on an edit button belongs to the close of the drop-down form that button opened.

#include "platform/ui/Types.h"

class TObject;

// Tells the press that closed a button's drop-down form from a later press or key on that
// button: the click that closes the form must not open it again, a click after the form closed
// some other way must. A button is known by a key of the editor's choice (its item or column).
class TFormClosingPressEh {
public:
    // A press on Key's button came while its form was open: the close comes after it.
    void PressWhileOpen(TObject* Key) { FPressWhileOpen = Key; }
    bool PressedWhileOpen(TObject* Key) const { return FPressWhileOpen == Key; }
    // Key's form has closed; the editor posts its close marker next. PressMayFollow: the form
    // lost the activation while the pointer rested on its button and no press came while it was
    // open, so the press that took the activation (a window manager holds it until it has
    // focused the editor's window) may reach the button only now.
    void Closed(TObject* Key, bool PressMayFollow) noexcept;
    // The close marker of Key came back: the input waiting at the close has been handled.
    void MarkerHandled(TObject* Key) noexcept;
    // Whether the press or key now handled on Key's button is the one that closed its form; the
    // mark is gone afterwards.
    bool TakeClosingPress(TObject* Key);
    void Clear() noexcept;

private:
    TObject* FButton = nullptr;
    TObject* FPressWhileOpen = nullptr;
    bool FPressMayFollow = false;
    DWORD FClosedAt = 0;  // the window system's time of the close, 0 unknown
    DWORD FWaitUntil = 0; // without the times: the tick count up to which a press is the closing one
};
