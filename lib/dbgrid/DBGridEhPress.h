#pragma once
// Handing a press in the grid on to a window of its own (the editor's button, the filter row's
// combo box), as if the user had pressed there.

#include "platform/ui/Types.h"

class TWinControl;

// Sends a left-button press at ScreenPos to the control of Target under that point (a button
// inside it), or to Target itself, in that control's client coordinates.
void ForwardPressToControlAt(TWinControl* Target, TPoint ScreenPos);
