#pragma once
// Internal to the window layer: what the edits, the memo and the combo box's edit part share
// about their Qt windows. The text lives in the control's model (EditModel.h); the Qt window
// only shows it. Keys become the model's, pointer selection is the control's, and whatever way
// text comes in besides typing (a clipboard key, the X11 middle-button paste, text dropped on the
// window) reaches the control's paste message, where its own paste rules decide.

#include "platform/ui/EditModel.h"
#include "platform/ui/Messages.h"

class QLineEdit;
class QPoint;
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
    Caret,     // moves the caret or extends the selection (the model's move)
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

// The modifiers held now (Shift, Ctrl, Alt), by the key state the control sees.
unsigned char HeldEditModifiers();

// Hands Window a caret key of the platform's choosing (no text, only Shift and Ctrl): a memo's
// moves that need its layout. Nothing else reaches a Qt text window as a key.
void SendCaretKey(QWidget* Window, int QtKey, unsigned char Mods);

// The X11 primary selection to paste at a middle-button release; false when the system has none.
bool PrimarySelectionText(String& Text);

// Sends the control WM_PASTE while its clipboard reads as holding Text only (text the user
// pastes from elsewhere), so that the control's paste rules apply to it.
void PasteAsClipboard(TWinControl* Control, const String& Text);

// Makes Window (a line edit, a memo or its viewport, a combo box's line edit) a window that only
// shows the control's model: the keys, mouse buttons and drags Qt would act on never reach it
// (the control takes them as messages), and text dropped on it becomes the control's paste at the
// drop point. Writable tells whether the control takes text now: a window read-only for now, a
// file or URL list and an image take no drop. PlaceCaret puts the caret at a point of Window.
void ShowOnlyEditWindow(QWidget* Window, TWinControl* Control, std::function<bool()> Writable,
                        std::function<void(QPoint)> PlaceCaret);

// Window shows the model's text, selection and read-only state.
void ShowModelIn(QLineEdit* Window, const TEditModel& Model, bool HideSelection = true);

// What an edit window's own context menu offers, as the edit stands.
struct TEditMenuState {
    bool Writable = true; // the text may change now
    bool Secret = false;  // a password: neither cut nor copied
    bool CanUndo = false;
    bool CanPaste = false; // the clipboard holds text
    int SelStart = 0, SelEnd = 0, Length = 0;
};
// Runs the edit window's context menu at the screen point At (the menu's own loop); answers the
// command chosen: WM_UNDO, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, EM_SETSEL (Select All), or 0.
UINT RunEditMenu(const TEditMenuState& State, TPoint At);

// Holds a flag set for a scope: a window being brought up to its model, text being set.
struct TFlagScope {
    explicit TFlagScope(bool& Flag) : F(Flag) { F = true; }
    ~TFlagScope() { F = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
    bool& F;
};

// While set, the clipboard reads as holding this text only (nullptr: the real clipboard again).
// Answers the text set before (Clipbrd.cpp).
const String* SetClipboardTextOverride(const String* Text);
