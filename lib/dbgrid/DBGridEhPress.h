#pragma once
// Handing a press in the grid on to a window of its own (the editor's button, the filter row's
// combo box), as if the user had pressed there.

#include "platform/ui/Types.h"

#include <cstdint>

class TColumnEh;
class TCustomDBGridEh;
class TWinControl;

// The pressed cell's column after a program moved, added or freed columns before the release:
// the cell may be another column's now, so the release clicks no title and cycles no value.
inline constexpr int ColumnsChangedSincePress = -2;

// The grid's column whose serial is Serial, or nullptr once it is freed: a column kept across a
// handler (a click, a column entered) is looked up again this way, never through its address,
// which a column made by the handler may have taken.
TColumnEh* ColumnWithSerial(TCustomDBGridEh* Grid, uint64_t Serial);

// Sends a left-button press at ScreenPos to the control of Target under that point (a button
// inside it), or to Target itself, in that control's client coordinates.
void ForwardPressToControlAt(TWinControl* Target, TPoint ScreenPos);
