#pragma once
// Handing a press in the grid on to a window of its own (the editor's button, the filter row's
// combo box), as if the user had pressed there.

#include "platform/ui/Types.h"

class TWinControl;

// The pressed cell's column after a program moved, added or freed columns before the release:
// the cell may be another column's now, so the release clicks no title and cycles no value.
inline constexpr int ColumnsChangedSincePress = -2;

// Sends a left-button press at ScreenPos to the control of Target under that point (a button
// inside it), or to Target itself, in that control's client coordinates.
void ForwardPressToControlAt(TWinControl* Target, TPoint ScreenPos);
