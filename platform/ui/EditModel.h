#pragma once
// Internal to the window layer: what an edit window holds, apart from the Qt window that shows
// it. Each edit window (an edit, a memo, the edit part of a combo box) has one model: its text,
// the selection (anchor and caret), the one undo step, the limit, read-only, password, the
// character case, the line rules (single or multi-line, WantReturns, WantTabs) and the modified
// mark.
//
// Every change of the text is one operation, Replace: a range of the text replaced by a text.
// A user's change (typing, Delete and Backspace, paste, cut, clear, undo) first passes the
// model's own rules and the control's (its host): the host may rewrite the change or refuse it,
// and is asked for leave only once the change would really alter the text, so that a key with
// nothing to change prepares nothing. Keys and characters act on the model as they do on the
// platform's edit; the commands among them (cut, copy, paste, undo) go to the host as the
// control's messages, so that a descendant handling the message sees every route.
//
// Positions count UTF-16 units. A multi-line text keeps its line breaks as CR LF, each break two
// positions as on the platform; the caret never stands inside one.

#include "platform/rtl/System.h"
#include "platform/ui/Types.h"

#include <functional>

// Modifiers of a key as the edit sees them.
enum : unsigned char { kmNone = 0, kmShift = 1, kmCtrl = 2, kmAlt = 4 };

// What a change of the text is for.
enum class TEditCause : unsigned char {
    Type,      // a typed character (or a memo's line break or tab)
    Delete,    // the selection, or the character after the caret
    Backspace, // the selection, or the character before the caret
    Paste,     // the clipboard, a middle-button paste or a drop
    Cut,       // the selection goes to the clipboard and out of the text
    Clear,     // the selection goes
    Undo,      // the undo step
    Code,      // a program's replacement of the selection (EM_REPLACESEL)
};

enum class TCaretMove : unsigned char {
    Left,
    Right,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
};

struct TEditChange {
    TEditCause Cause = TEditCause::Code;
    int Start = 0, End = 0; // the range replaced
    String Text;            // what takes its place
    // The selection afterwards; -1: the caret right after Text.
    int Anchor = -1, Caret = -1;
    // The control's rules made the change already (a mask's typing): the model's own rules and
    // the host's shaping are not applied again.
    bool Shaped = false;
    // False: the change empties the undo step instead of being its step.
    bool CanUndo = true;
};

// The control an edit model belongs to: its rules and what it does about a change.
class TEditModelHost {
public:
    virtual ~TEditModelHost() = default;
    // A pasted character by the control's rules, as typing it would give it (0: it is left out).
    virtual Char EditInputChar(Char C) { return C; }
    // The control's rules on a user's change, after the model's own character rules: the host may
    // rewrite it (range, text, selection afterwards) or refuse it.
    virtual bool EditShapeChange(TEditChange&) { return true; }
    // Asked once a change is about to alter the text: whether it may now. The host may prepare
    // for it (a data-aware control puts its record into edit).
    virtual bool EditMayChange(const TEditChange&) { return true; }
    // After the text (TextChanged) or only the selection changed.
    virtual void EditChanged(bool /*TextChanged*/) {}
    // A key's command (WM_CUT, WM_COPY, WM_PASTE, WM_UNDO) as the control's message; false when
    // there is no control to send it to: the model carries it out itself.
    virtual bool EditCommand(UINT /*Msg*/) { return false; }
    virtual String EditClipboardText() { return String(); }
    virtual void EditSetClipboardText(const String&) {}
    virtual void EditBeep() {}
    // Where a move that needs the laid-out text takes the caret from From (a memo's line and page
    // moves, and its line start and end where lines wrap); -1: the model goes by its own lines.
    virtual int EditLayoutMove(TCaretMove /*Move*/, int /*From*/) { return -1; }
};

class TEditModel {
public:
    enum TCase : unsigned char { NormalCase, UpperCase, LowerCase };

    explicit TEditModel(bool MultiLine = false) : FMultiLine(MultiLine) {}
    TEditModel(const TEditModel&) = delete;
    TEditModel& operator=(const TEditModel&) = delete;

    void SetHost(TEditModelHost* Host) { FHost = Host; }

    // --- rules ---
    bool MultiLine() const { return FMultiLine; }
    // The most characters the user may type or paste in (0: no limit); text set by code may be
    // longer. It counts the characters a user sees (SeenLength): input is cut after its last
    // whole character that fits.
    int Limit() const { return FLimit; }
    void SetLimit(int v) { FLimit = v < 0 ? 0 : v; }
    // The most UTF-16 units the text may take in the same way (0: no bound), for a control whose
    // store counts units (a wide string field): it holds no more than that.
    int UnitLimit() const { return FUnitLimit; }
    void SetUnitLimit(int v) { FUnitLimit = v < 0 ? 0 : v; }
    // The characters a user sees in Text: a surrogate pair, a letter with its combining marks
    // and an emoji sequence count once each; a line break counts as its positions.
    static int SeenLength(const String& Text);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    // A password's text is neither cut nor copied.
    bool Password() const { return FPassword; }
    void SetPassword(bool v) { FPassword = v; }
    TCase Case() const { return FCase; }
    // The new case applies to what comes in from now on (a control converts its text itself).
    void SetCase(TCase v) { FCase = v; }
    // Typing takes digits only (a paste may bring in others, as on the platform).
    bool NumbersOnly() const { return FNumbersOnly; }
    void SetNumbersOnly(bool v) { FNumbersOnly = v; }
    // A memo: Enter breaks the line (Ctrl+Enter breaks it anyway), Tab types a tab.
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool v) { FWantReturns = v; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool v) { FWantTabs = v; }
    // Lines a page move goes when the host knows no layout.
    void SetPageLines(int v) { FPageLines = v < 1 ? 1 : v; }

    // --- state ---
    const String& Text() const { return FText; }
    int Anchor() const { return FAnchor; }
    int Caret() const { return FCaret; }
    int SelStart() const { return FAnchor < FCaret ? FAnchor : FCaret; }
    int SelEnd() const { return FAnchor < FCaret ? FCaret : FAnchor; }
    String SelText() const { return FText.mid(SelStart(), SelEnd() - SelStart()); }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    bool CanUndo() const { return FUndoValid; }
    void EmptyUndo();
    // Changes made between BeginUndoGroup and EndUndoGroup (pairs may nest) are one undo step:
    // a paste that a control types in character by character.
    void BeginUndoGroup();
    void EndUndoGroup();

    // --- by code ---
    // The whole text (WM_SETTEXT): the case applies (unless Cased is false) and a memo's line
    // breaks become CR LF; the undo step is emptied and the text is not modified. The caret goes
    // to the end, or to the start (CaretAtEnd false).
    void SetText(const String& Text, bool CaretAtEnd = true, bool Cased = true);
    // The selection from Anchor to Caret, each kept within the text and out of a line break.
    void SetSelection(int Anchor, int Caret);
    // EM_REPLACESEL: the selection replaced by Text (the case applies; read-only does not).
    bool ReplaceSelection(const String& Text, bool CanUndo);

    // The one operation that changes the text: see the file's head. True when the text changed.
    bool Replace(const TEditChange& Change);

    // --- the user's actions ---
    bool TypeText(const String& Text);  // typed characters over the selection
    bool DeleteChar(bool Forward);      // Delete (Forward) or Backspace
    bool Paste();                       // the host's clipboard
    bool PasteText(const String& Text); // Text as if it were the clipboard
    bool Cut();
    void Copy();
    bool Clear();
    bool Undo();
    void SelectAll() { SetSelection(0, int(FText.size())); }
    void Move(TCaretMove Move, bool Extend);
    // A key (WM_KEYDOWN) and a character (WM_CHAR) as the platform's edit takes them. Keys it has
    // no use for change nothing.
    void KeyDown(Word VK, unsigned char Mods);
    void KeyChar(Char C, unsigned char Mods);

    // --- positions ---
    // The position one character before or after Pos (a line break or a surrogate pair is one).
    int PrevPos(int Pos) const;
    int NextPos(int Pos) const;
    // Pos moved out of a line break or a surrogate pair, within the text.
    int ValidPos(int Pos) const;
    // Logical lines (a multi-line text's lines between its breaks).
    int LineCount() const;
    int LineOf(int Pos) const;
    int LineStart(int Line) const;
    int LineLength(int Line) const;

private:
    using TBuild = std::function<bool(TEditChange&)>;
    // Builds the change from the present state, passes it through the rules and makes it. When
    // the host's leave loaded the text anew, the change is made on the text it was built on.
    bool Run(const TBuild& Build);
    bool Shape(TEditChange& Change);
    void Apply(const TEditChange& Change);
    void RecordUndo(const TEditChange& Change, int Pos, const String& In, const String& Out);
    String Cased(const String& Text) const;
    String InputText(const String& Text, TEditCause Cause);
    int WordLeftOf(int Pos) const;
    int WordRightOf(int Pos) const;
    // Where Move goes from From by the model's own lines; Column: a line move's column (-1: From's).
    int OwnMove(TCaretMove Move, int From, int Column) const;
    bool IsBreak(int Pos) const;
    void Changed(bool TextChanged);
    // A key's command: the host's message, or the model's own action.
    void Command(UINT Msg);

    TEditModelHost* FHost = nullptr;
    bool FMultiLine;
    int FLimit = 0, FUnitLimit = 0;
    // The high half of a character beyond 16 bits, typed as two characters: its low half follows.
    Char FHighHalf;
    bool FReadOnly = false, FPassword = false, FNumbersOnly = false;
    bool FWantReturns = true, FWantTabs = false;
    TCase FCase = NormalCase;
    int FPageLines = 10;

    String FText;
    int FAnchor = 0, FCaret = 0;
    bool FModified = false;
    // The undo step: the range [FUndoPos, FUndoPos + FUndoInserted) came in for FUndoRemoved.
    bool FUndoValid = false;
    int FUndoPos = 0, FUndoInserted = 0;
    String FUndoRemoved;
    // The run of typing or deleting the undo step gathers (Code: none).
    TEditCause FRun = TEditCause::Code;
    // The column a run of line moves keeps to (-1: none running).
    int FGoalColumn = -1;
    // An undo group: its depth, and the text before its first change.
    int FGroup = 0;
    bool FGroupChanged = false;
    String FGroupText;
};
