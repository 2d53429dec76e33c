#pragma once
// Internal to the window layer: the ways text reaches an edit window besides typing, shared by
// the edits, the memo and the combo box's edit part. Whatever the way (a clipboard key, the X11
// middle-button paste, text dropped on the window), the control gets its paste message and its
// own paste rules decide; Qt's line edit never takes text around them.

#include "platform/ui/Messages.h"

class QLineEdit;
class QWidget;
class TWinControl;

#include <functional>
#include <span>

// --- Keys --------------------------------------------------------------------------------------
// Qt's line edit and plain text edit act on many keys by themselves on X11: the standard key
// bindings of the desktops and keys they handle in their own code. Our edit windows never let
// them: a key reaches an edit window only as its control's messages, and the control does what
// the platform's edit does with that key, or nothing. QtEditKeys is the list of those keys with
// what the platform makes of each.

// What the platform's edit does with a key.
enum class TEditKeyRoute : unsigned char {
    Caret,     // moves the caret or extends the selection; the Qt window moves it (the same move)
    Delete,    // the selection, or the character after the caret, goes (WM_KEYDOWN VK_DELETE)
    Backspace, // the selection, or the character before the caret, goes (its character, 8)
    NewLine,   // a memo breaks the line (its character, 13)
    Tab,       // a memo that wants tabs types one (its character, 9)
    SelectAll, // its character (1) selects the whole text
    Command,   // the control's message (WM_COPY, WM_CUT, WM_PASTE, WM_UNDO)
    Nothing,   // the platform's edit has no such key: nothing changes
};

// Which of Qt's windows act on a key.
enum : unsigned char { qtLineEdit = 1, qtTextEdit = 2, qtBothEdits = 3 };
// Modifiers of the table: Shift, Ctrl, Alt (the key state the control sees).
enum : unsigned char { kmNone = 0, kmShift = 1, kmCtrl = 2, kmAlt = 4 };

struct TQtEditKey {
    int Key;                // Qt::Key
    unsigned char Mods;     // kmShift | kmCtrl | kmAlt
    unsigned char QtWindows; // qtLineEdit | qtTextEdit
    const char* QtDoes;     // what Qt's window would do
    TEditKeyRoute Route;    // what the platform's edit does
    UINT Command = 0;       // the message of a Command
};

// Every key Qt's line or text edit acts on by itself on X11, with the platform's meaning.
std::span<const TQtEditKey> QtEditKeys();
// The entry of a Qt key (KeypadModifier aside) with these modifiers; nullptr when Qt's edits do not
// act on it.
const TQtEditKey* FindQtEditKey(int QtKey, unsigned char Mods);

// What a key message of an edit window (WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR) does, by
// the platform's rules: a key down by the table above (the key state gives the modifiers), a
// character by the platform's edit (the clipboard and undo characters, Backspace, Ctrl+A, line
// breaks and tabs in a memo, printable characters typed). Typed is the route of a character
// to type; QtKey and Mods tell a Caret route's key.
struct TEditKeyAction {
    enum TKind : unsigned char { Route, Typed, NotAKey } Kind = NotAKey;
    TEditKeyRoute Do = TEditKeyRoute::Nothing;
    UINT Command = 0;
    int QtKey = 0;
    unsigned char Mods = 0;
    const TQtEditKey* Entry = nullptr; // the key's entry in Qt's table, if any
};
TEditKeyAction EditKeyAction(const TMessage& Message, bool MultiLine);

// The edit command a key stands for, as the native edit turns its keys into its messages:
// WM_PASTE, WM_COPY, WM_CUT or WM_UNDO; 0 for other keys.
UINT EditCommandOfKey(const TMessage& Message);

// Hands Window a caret key of the platform's choosing (no text, only Shift and Ctrl): the one
// way a key reaches a Qt text window.
void SendCaretKey(QWidget* Window, int QtKey, unsigned char Mods);

// What pasting Text gives where typing applies Typed to each character (0 drops it): the text
// typing the same characters would leave.
String TypedText(const String& Text, const std::function<Char(Char)>& Typed);

// Undo and the clipboard messages on a Qt line edit: Room is how many characters a paste may add
// over the selection (INT_MAX without a limit); Typed, when given, is the rule of typed characters
// that pasted ones follow too (the character case). False for other messages.
bool LineEditCommand(QLineEdit* Edit, TMessage& Message, bool ReadOnly, int Room,
                     const std::function<Char(Char)>& Typed = {});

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
