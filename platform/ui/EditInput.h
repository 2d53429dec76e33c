#pragma once
// Internal to the window layer: the ways text reaches an edit window besides typing, shared by
// the edits, the memo and the combo box's edit part. Whatever the way (a clipboard key, the X11
// middle-button paste, text dropped on the window), the control gets its paste message and its
// own paste rules decide; Qt's line edit never takes text around them.

#include "platform/ui/Messages.h"

class QLineEdit;
class QWidget;
class TWinControl;

// The edit command a key stands for, as the native edit turns its keys into its messages:
// WM_PASTE, WM_COPY, WM_CUT or WM_UNDO; 0 for other keys.
UINT EditCommandOfKey(const TMessage& Message);

// Whether the key message being dispatched to the window is one of Qt's redo keys (Ctrl+Y,
// Ctrl+Shift+Z), which the native edit does not have: the window must not get it.
bool IsRedoKey(HWND Window, const TMessage& Message);

// Undo and the clipboard messages on a Qt line edit: Room is how many characters a paste may add
// over the selection (INT_MAX without a limit). False for other messages.
bool LineEditCommand(QLineEdit* Edit, TMessage& Message, bool ReadOnly, int Room);

// Sends the control WM_PASTE while its clipboard reads as holding Text only (text the user
// pastes from elsewhere), so that the control's paste rules apply to it.
void PasteAsClipboard(TWinControl* Control, const String& Text);

// The X11 middle-button paste: at the release of the middle button over an edit window of the
// control (a line edit or a memo's text), the window does not paste the primary selection
// itself; the caret goes to the pointer and the selection is pasted through the control's paste
// message. True when Message was that release.
bool PasteSelectionOnMiddleRelease(TWinControl* Control, TMessage& Message);

// Text dropped on Window (a line edit or a memo's viewport) is pasted through the control's paste
// message at the drop point. A window that is read-only for now still takes the drop: the
// control's paste decides, as it does for Ctrl+V.
void PasteDroppedText(QWidget* Window, TWinControl* Control);

// While set, the clipboard reads as holding this text only (nullptr: the real clipboard again).
// Answers the text set before (Clipbrd.cpp).
const String* SetClipboardTextOverride(const String* Text);
