#pragma once
// Edit control with an input mask, in the platform's mask syntax:
//   "mask;save-literals;blank"
// mask characters: L/l letter (required/optional), A/a letter or digit, C/c any character,
// 0/9 digit (required/optional), # digit or sign (optional); ! keeps optional blanks at the
// start (text right-aligned); > upper case and < lower case for what follows (<> ends both);
// \ makes the next character a literal; : and / are the locale's time and date separators;
// anything else is a literal. save-literals "0" leaves the literals out of Text; blank is the
// character shown for empty positions ("_" when not given).
//
// EditText is what the control shows (literals and blanks included); Text is the value:
// blanks become spaces, trailing (or, with !, leading) empty positions are dropped, and the
// literals are kept only when the mask saves them; with no position filled it is empty.
// Typing overwrites one position at a time and skips literals; ValidateEdit raises
// EDBEditError when a required position is empty.

#include "platform/ui/StdCtrls.h"

KVT_EXCEPTION(EDBEditError, Exception)

enum TMaskCharType {
    mcNone,
    mcLiteral,
    mcIntlLiteral,
    mcDirective,
    mcMask,
    mcMaskOpt,
    mcFieldSeparator,
    mcField
};
enum TMaskDirective { mdReverseDir, mdUpperCase, mdLowerCase, mdLiteralChar };
using TMaskDirectives = TSet<TMaskDirective>;
using TEditMask = String;

// A parsed mask: one entry per character the control shows.
struct TMaskPosition {
    TMaskCharType Type = mcLiteral; // mcLiteral / mcIntlLiteral / mcMask / mcMaskOpt
    QChar Char;                     // the literal shown, or the mask character
    int Case = 0;                   // 0 as typed, 1 upper, -1 lower
};
struct TParsedMask {
    std::vector<TMaskPosition> Positions;
    bool Reverse = false;
    bool SaveLiterals = true;
    QChar Blank = QLatin1Char('_');
    bool Empty() const { return Positions.empty(); }
};
TParsedMask ParseEditMask(const TEditMask& EditMask);
// The platform's FormatMaskText: Value (without literals unless the mask saves them) shown
// through the mask, blanks as spaces; empty when Value fills no position.
String FormatMaskText(const TEditMask& EditMask, const String& Value);
// A date and time put into a mask, as the masked edit's Text takes it: the numbers Format writes
// (a field's format, or "c": the date and the long time), in its order, fill the mask's elements,
// each as wide as its element and the hour on the 24-hour clock, whatever widths the format gives
// them: M/d/yyyy under «!99/99/9999» is 03/05/2020, c under «!99/99/9999 99:99» 03/05/2020 10:30
// (00:00 at midnight). Seconds the mask has no room for are left out; elements the format does
// not name stay blank. Written by Format alone when it writes names or a mask digit cannot hold
// what it writes.
String FormatDateTimeForMask(const TEditMask& EditMask, const String& Format, TDateTime Value);
// Whether Text is already in the form the masked edit's Text gives: the mask's literals in their
// places when it saves them, and at every other position a blank or a character it takes there.
bool MaskTextFits(const TEditMask& EditMask, const String& Text);
// Whether Ch may stand at a mask character (case directives not applied).
bool MaskCharAccepts(QChar MaskChar, QChar Ch);

class TCustomMaskEdit : public TCustomEdit {
    KVT_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* AOwner);
    ~TCustomMaskEdit() override;

    TEditMask EditMask() const { return FEditMask; }
    void SetEditMask(const TEditMask& v);
    bool IsMasked() const { return !FMask.Empty(); }
    // What the control shows, literals and blanks included.
    String EditText() const;
    void SetEditText(const String& v);
    // Raises EDBEditError "Invalid input value.  Use escape key to abandon changes" when a
    // required position is empty (only after the user changed the text), and puts the caret there.
    virtual void ValidateEdit();
    // The first position that fails the mask (-1 when valid).
    int InvalidPosition() const;
    // Whether the text may be changed now (not read-only); descendants add their own rule.
    bool EditCanModify() override;
    void Reset(); // undoes the user's changes (Esc)

    void Dispatch(TMessage& Message) override;

protected:
    String GetText() const override;
    void SetTextCore(const String& v) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void DoEnter() override;
    void DoExit() override;
    virtual void ValidateError();
    // Editing the shown text in place.
    String RemoveEditFormat(const String& Value) const;
    String AddEditFormat(const String& Value, bool Active) const;
    String PadInputLiterals(const String& Value) const;
    // Types Key over the selection SelStart..SelStop (typing and pasting alike); false when
    // the mask refuses it (after a beep). An edit whose literals mean more may take Key itself.
    // What the mask makes of the key goes through the edit's one change (ReplaceMaskText).
    virtual bool InputChar(Char& Key, int SelStart, int SelStop);
    // Whether the mask holds a date, a time or both (a date field's): a separator typed where an
    // element is left short completes it («3/» is 03/), and the one the caret has just passed is
    // taken as that one.
    virtual bool MaskHoldsDateTime() { return false; }
    // Text, a date or time as the locale writes it, in the form the mask's Text takes; false when
    // Text is none (or the mask holds no date). A whole date pasted so fills the elements.
    virtual bool DateTimeTextForMask(const String& /*Text*/, String& /*Shown*/) { return false; }
    // Makes the text Str, the caret at Pos with the overwrite selection (SetCursor), as a change
    // the mask worked out: leave is asked only when the text changes. False when it did not.
    bool ReplaceMaskText(const String& Str, int Pos, TEditCause Cause);
    // A date's separator typed at SelStart (MaskHoldsDateTime); false when the rules of dates
    // have nothing to do with it.
    bool InputDateSeparator(Char Key, int SelStart, int SelStop);
    // A paste of a whole date (DateTimeTextForMask); false when Text is none or leaves part of the
    // value standing.
    bool PasteDateTime(const String& Text);
    void DeleteSelection(String& Str, int SelStart, int Len);
    int NextMaskPos(int Pos) const; // first mask position at or after Pos (length when none)
    int PrevMaskPos(int Pos) const; // last mask position before Pos (-1 when none)
    void SetCursor(int Pos);        // caret at Pos with the overwrite selection
    void CheckCursor();
    void GetSel(int& SelStart, int& SelStop);
    void SetSel(int SelStart, int SelStop);
    void SetRawEditText(const String& v);
    // While a paste types its characters through KeyPress: handlers of the user's keys (the
    // control's OnKeyPress, a grid's) are not asked.
    bool TypingPaste() const { return FTypingPaste; }

private:
    TEditMask FEditMask;
    TParsedMask FMask;
    String FOldValue; // the edit text when editing started (Reset)
    bool FSettingCursor = false;
    bool FTypingPaste = false;
};

class TMaskEdit : public TCustomMaskEdit {
    KVT_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    using TCustomMaskEdit::TCustomMaskEdit;
};
