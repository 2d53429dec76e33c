#pragma once
// The window system's clock, to order input against the program's own steps: a press the user
// made before the program did something, or after it.

#include "platform/ui/Types.h"

// When the user made the input of the message being dispatched, in the window system's time
// (the X server's milliseconds); 0 when the message is no input or the time is unknown.
DWORD GetMessageInputTime();
// The window system's time now (a round trip to the X server); 0 when it cannot be known.
DWORD GetWindowSystemTime();
