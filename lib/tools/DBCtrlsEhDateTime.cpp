// The date-time edit and its edit-format engine.
//
// An edit format names the elements Y, M, D, H, N, S in runs of two letters (the year also four);
// the engine turns it into a mask of digits, a display format for FormatDateTime and a template
// that tells which element lies under each text position. The edit keeps its value in FValue
// (Null or a date-time): typing re-parses it without normalising (an incomplete date gives
// Null), leaving the edit normalises (missing parts from today, out-of-range parts clamped), and
// only the elements the format contains are written into the field.

#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/DBCtrlsEhPublish.h"

#include "lib/toolscore/PlatformEh.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Mask.h"

#include <algorithm>

namespace {
// Turns a date-time edit format into the mask, display format and position template the edit runs
// on, and moves values between the edit text, the held value and the field. UpdateMask runs the
// engine whenever the kind, the format or the locale's year width changes. PutValue, PutText,
// Change, ValidateEdit, StoreTextToLink and CloseUp then pass element values through
// ParseDateTimeTextEh and ApplyDateTimeElementsEh, both keyed by the element table
// FDateTimeMaskPos. FInternalTextSetting marks text the edit sets itself, so Change does not
// re-parse it. The calendar flags FCalendarVisible, FTypedAfterCalendar and FTakeTypedDate are
// shared by DropDown, CloseUp, KeyPress, Change and WndProc, and decide whether Enter takes the
// calendar's date or the typed one.
constexpr char kElementLetters[] = "YMDHNS";

// Maps an upper-case element letter to its slot 0..5 (Y=0 … S=5, so 'N' gives 4), else -1.
// Lower-case letters give -1, so callers pass toUpper(). The *p test rejects the terminating NUL
// that strchr finds for a zero char, which is what toLatin1 yields for non-Latin-1 input.
int ElementIndex(QChar upper) {
    const char* p = std::strchr(kElementLetters, upper.toLatin1());
    return (p && upper.unicode() < 128 && *p) ? int(p - kElementLetters) : -1;
}

// Characters that the mask language reads as input or case directives, compared
// case-insensitively. Literal format text matching one of these is escaped so it cannot add an
// input position.
bool IsMaskSpecial(QChar c) {
    switch (c.toUpper().unicode()) {
    case '!':
    case '#':
    case '0':
    case '9':
    case ';':
    case '<':
    case '>':
    case 'A':
    case 'C':
    case 'L':
        return true;
    default:
        return false;
    }
}

// Expects an upper-case character. The element letters plus '/' and ':', which the display format
// leaves unquoted so FormatDateTime handles them as separators rather than as literal text.
bool IsDisplaySpecifier(QChar upper) {
    switch (upper.unicode()) {
    case '/':
    case ':':
    case 'D':
    case 'H':
    case 'M':
    case 'N':
    case 'S':
    case 'Y':
        return true;
    default:
        return false;
    }
}

int CurrentYear() {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

// The first of D, M or Y in the locale's short date format fixes the default element order. For
// example, "yyyy-MM-dd" gives 'Y'. A format without any of them falls back to day-first.
QChar FirstDateOrderLetter() {
    for (QChar c : FormatSettingsProxy().ShortDateFormat()) {
        QChar u = c.toUpper();
        if (u == QLatin1Char('D') || u == QLatin1Char('M') || u == QLatin1Char('Y')) return u;
    }
    return QLatin1Char('D');
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Format engine

bool ShortDateFormatHasFourDigitYearEh() {
    // Case-insensitive: "yyyy" counts as four-digit, "yy" does not.
    String f = FormatSettingsProxy().ShortDateFormat().toUpper();
    return f.contains(QStringLiteral("YYY"));
}

// Only the element order follows the locale; the format text always uses '/', which the display
// format turns into the locale's separator. For example, month-first with four digits gives
// "MM/DD/YYYY".
String DefaultDateFormatEh(bool FourDigitYear) {
    String y = FourDigitYear ? QStringLiteral("YYYY") : QStringLiteral("YY");
    switch (FirstDateOrderLetter().unicode()) {
    case 'M':
        return QStringLiteral("MM/DD/") + y;
    case 'Y':
        return y + QStringLiteral("/MM/DD");
    default:
        return QStringLiteral("DD/MM/") + y;
    }
}

String DefaultTimeFormatEh() {
    return QStringLiteral("HH:NN:SS");
}

// Each run of one element letter becomes that many '9' digits in the mask, and Pos records where
// the run sits in the edit text. For "DD/MM/YYYY" the result is D at 1 (length 2), M at 4 (2), Y
// at 7 (4), and the mask "!99/99/9999;1; ". The ";1; " tail keeps literals in the text and shows
// empty positions as blanks. Throws on a run of any length other than 2 (or 4 for Y), on a
// repeated element, or on an over-long run. Pos is only partly filled when it throws.
String DateTimeEditFormatToMaskEh(const String& EditFormat, TDateTimeElementsMaskPosEh& Pos) {
    Pos = TDateTimeElementsMaskPosEh();
    String body;
    // 1-based position in the edit text, not in the format: a backslash takes no text position.
    int textPos = 1;
    QChar runLetter;
    int runLen = 0;
    auto closeRun = [&] {
        if (runLen == 0) return;
        int e = ElementIndex(runLetter);
        bool ok = runLen == 2 || (runLetter == QLatin1Char('Y') && runLen == 4);
        if (!ok)
            throw Exception(QStringLiteral("Invalid datetime format element length: \"%1\"").arg(runLetter));
        if (Pos[e].Present)
            throw Exception(QStringLiteral("Duplicating datetime format element: \"%1\"").arg(runLetter));
        // textPos has already moved past the run, so subtracting its length gives the run's first
        // position.
        Pos[e].Pos = textPos - runLen;
        Pos[e].Length = runLen;
        Pos[e].Present = true;
        body += String(runLen, QLatin1Char('9'));
        runLen = 0;
        runLetter = QChar();
    };
    bool escaped = false;
    for (int i = 0; i < EditFormat.size(); ++i) {
        QChar c = EditFormat[i];
        QChar u = c.toUpper();
        // A backslash ends any open run, so "D\D" fails on a one-letter D instead of reading DD.
        if (!escaped && c == QLatin1Char('\\')) {
            closeRun();
            escaped = true;
            continue;
        }
        if (!escaped && ElementIndex(u) >= 0) {
            if (runLen > 0 && u == runLetter) {
                ++runLen;
                // Checked while the run is still growing, so "DDD" fails at its third letter and
                // reports that letter's 1-based position.
                if (runLen > (u == QLatin1Char('Y') ? 4 : 2))
                    throw Exception(QStringLiteral("Element in EditFormat: \"%1\" is too long. Pos: %2")
                                        .arg(EditFormat)
                                        .arg(i + 1));
            } else {
                closeRun();
                runLetter = u;
                runLen = 1;
            }
            ++textPos;
            continue;
        }
        closeRun();
        // Mask characters are kept literal, escaped or not, so that no format text can add an
        // input position the element table does not know of.
        if (IsMaskSpecial(c)) body += QLatin1Char('\\');
        body += c;
        escaped = false;
        ++textPos;
    }
    closeRun();
    // A trailing lone backslash adds nothing to the mask.
    return QStringLiteral("!") + body + QStringLiteral(";1; ");
}

// Specifier characters are written upper-case and unquoted. Every other character, including
// escaped letters, is collected into single-quoted literals with inner quotes doubled, so
// FormatDateTime prints it verbatim. For example, "DD.MM \at HH" gives "DD'.'MM' at 'HH".
String DateTimeEditFormatToDisplayFormatEh(const String& EditFormat) {
    String out;
    String literal;
    auto flush = [&] {
        if (literal.isEmpty()) return;
        out += QLatin1Char('\'') + String(literal).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
        literal.clear();
    };
    bool escaped = false;
    for (QChar c : EditFormat) {
        if (!escaped && c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        QChar u = c.toUpper();
        if (!escaped && IsDisplaySpecifier(u)) {
            flush();
            out += u;
        } else {
            literal += c;
        }
        escaped = false;
    }
    flush();
    return out;
}

// Yields one character per edit-text position, the same positions the mask uses because
// backslashes take none. Specifiers are kept upper-case and everything else becomes a blank:
// "dd.mm.yy" gives "DD MM YY". IncrementElement and InputChar use this to find the element under
// the caret.
String DateTimeEditFormatToTemplateEh(const String& EditFormat) {
    String out;
    bool escaped = false;
    for (QChar c : EditFormat) {
        if (!escaped && c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        QChar u = c.toUpper();
        out += (!escaped && IsDisplaySpecifier(u)) ? u : QLatin1Char(' ');
        escaped = false;
    }
    return out;
}

// Places a two-digit year in the hundred-year window that starts 60 years before CurrentYear. With
// CurrentYear 2024 the base is 1964: 70 gives 1970, while 30 gives 1930, which is below the base
// and becomes 2030. Values outside 0..99 are returned unchanged.
int ExpandTwoDigitYearEh(int Year, int CurrentYear) {
    if (Year < 0 || Year >= 100) return Year;
    int base = CurrentYear - 60;
    int y = Year + 100 * (base / 100);
    if (y < base) y += 100;
    return y;
}

// Reads each present element from its slice of Text, skipping blanks, so " 5" and "1 2" read as 5
// and 12. A slice that is empty or holds any other character leaves -1, and absent elements also
// stay -1. Returns false only when a present element could not be read. The year is then expanded,
// so a typed "0024" is treated like "24".
bool ParseDateTimeTextEh(const String& Text, const TDateTimeElementsMaskPosEh& Pos,
                         TDateTimeElementValuesEh& Values) {
    bool ok = true;
    for (int e = 0; e < 6; ++e) {
        Values[e] = -1;
        if (!Pos[e].Present) continue;
        String part = Text.mid(Pos[e].Pos - 1, Pos[e].Length);
        String digits;
        bool bad = false;
        for (QChar c : part) {
            if (c == QLatin1Char(' ')) continue;
            // isDigit also accepts other scripts' digits; the upper bound keeps only ASCII 0..9.
            if (!c.isDigit() || c.unicode() > '9') {
                bad = true;
                break;
            }
            digits += c;
        }
        if (!bad && !digits.isEmpty()) {
            bool conv = false;
            int v = digits.toInt(&conv);
            if (conv) Values[e] = v;
        }
        if (Values[e] < 0) ok = false;
    }
    if (Values[0] >= 0) Values[0] = ExpandTwoDigitYearEh(Values[0], CurrentYear());
    return ok;
}

// Returns true with Null when no element has a value, and false with Null when the elements cannot
// form a real date and time. Otherwise only the elements the format contains are written over V's
// current date-time, or over 1900-01-01 00:00 when V is Null. With Normalize, missing date parts
// come from today and parts are clamped: day 31, month 2 of 2023 becomes day 28. Without it, only
// elements absent from the format get defaults; a present but empty one stays -1 and fails the
// check.
bool ApplyDateTimeElementsEh(Variant& V, const TDateTimeElementValuesEh& Values,
                             const TDateTimeElementsMaskPosEh& Pos, bool Normalize) {
    TDateTimeElementValuesEh v = Values;
    bool allMissing = std::all_of(std::begin(v.V), std::end(v.V), [](int x) { return x == -1; });
    if (allMissing) {
        V = Variant::FromNull();
        return true;
    }
    if (Normalize) {
        Word ty, tm, td;
        DecodeDate(Date(), ty, tm, td);
        if (v[0] < 1) v[0] = ty;
        if (v[1] < 1) v[1] = tm;
        if (v[2] < 1) v[2] = td;
        v[1] = std::min(v[1], 12);
        v[0] = std::min(ExpandTwoDigitYearEh(v[0], CurrentYear()), 9999);
        v[2] = std::min(v[2], int(DaysInAMonth(Word(v[0]), Word(v[1]))));
        for (int e = 3; e < 6; ++e)
            v[e] = std::max(v[e], 0);
        v[3] = std::min(v[3], 23);
        v[4] = std::min(v[4], 59);
        v[5] = std::min(v[5], 59);
    } else {
        for (int e = 0; e < 3; ++e)
            if (!Pos[e].Present && v[e] < 1) v[e] = 1;
        for (int e = 3; e < 6; ++e)
            if (!Pos[e].Present && v[e] < 0) v[e] = 0;
    }
    // The elements must form a real date and time; an impossible one (31 February) is refused.
    bool noDate = v[0] < 0 && v[1] < 0 && v[2] < 0;
    TDateTime probe;
    bool valid = noDate || (v[0] >= 1 && v[0] <= 9999 && v[1] >= 1 && v[2] >= 1 &&
                            TryEncodeDate(Word(v[0]), Word(v[1]), Word(v[2]), probe));
    valid = valid && v[3] >= 0 && v[4] >= 0 && v[5] >= 0 &&
            TryEncodeTime(Word(v[3]), Word(v[4]), Word(v[5]), 0, probe);
    if (!valid) {
        V = Variant::FromNull();
        return false;
    }
    // Milliseconds come from the current value and survive, since no element edits them.
    Word y = 1900, m = 1, d = 1, h = 0, n = 0, s = 0, ms = 0;
    if (!VarIsNull(V) && !V.IsEmpty()) {
        TDateTime cur = VarToDateTime(V);
        DecodeDate(cur, y, m, d);
        DecodeTime(cur, h, n, s, ms);
    }
    int parts[6] = {y, m, d, h, n, s};
    for (int e = 0; e < 6; ++e) {
        // An element overwrites the current value only when the format has it and its value is
        // usable, so a time-only edit keeps the date V already held.
        bool ok = e < 3 ? v[e] > 0 : v[e] >= 0;
        if (Pos[e].Present && ok) parts[e] = v[e];
    }
    TDateTime date = 0, time = 0;
    if (!(parts[0] == 0 && parts[1] == 0 && parts[2] == 0) &&
        !TryEncodeDate(Word(parts[0]), Word(parts[1]), Word(parts[2]), date)) {
        V = Variant::FromNull();
        return false;
    }
    // The time parts were either checked above or decoded from a valid value.
    TryEncodeTime(Word(parts[3]), Word(parts[4]), Word(parts[5]), ms, time);
    // A negative TDateTime stores the time as a fraction away from zero. Day -1 at 06:00 is
    // therefore -1.25, so the time is subtracted there.
    V = VarFromDateTime(date >= 0 ? date + time : date - time);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TCustomDBDateTimeEditEh

TCustomDBDateTimeEditEh::TCustomDBDateTimeEditEh(TComponent* AOwner) : TCustomDBEditEh(AOwner) {
    // Without csSetCaption the component name is not copied into the text. The year width is read
    // before UpdateMask so the default date format is built with it.
    FControlStyle -= csSetCaption;
    FFourDigitYear = ShortDateFormatHasFourDigitYearEh();
    UpdateMask();
}

TCustomDBDateTimeEditEh::~TCustomDBDateTimeEditEh() = default;

// Called on entry so a change in the locale's short date format after creation reaches the default
// formats; nothing is rebuilt while the width is unchanged.
void TCustomDBDateTimeEditEh::UpdateFourDigitYear() {
    bool four = ShortDateFormatHasFourDigitYearEh();
    if (four == FFourDigitYear) return;
    FFourDigitYear = four;
    UpdateMask();
}

// A custom kind keeps FEditFormat as set. If the engine throws, FDateTimeMaskPos, FDateTimeFormat
// and the mask all stay as they were, because they are only assigned after it returns. An empty
// format leaves the edit without a mask.
void TCustomDBDateTimeEditEh::UpdateMask() {
    switch (FKind) {
    case dtkDateEh:
        FEditFormat = DefaultDateFormatEh(FFourDigitYear);
        break;
    case dtkTimeEh:
        FEditFormat = DefaultTimeFormatEh();
        break;
    case dtkDateTimeEh:
        FEditFormat = DefaultDateFormatEh(FFourDigitYear) + QLatin1Char(' ') + DefaultTimeFormatEh();
        break;
    case dtkCustomEh:
        break;
    }
    if (FEditFormat.isEmpty()) {
        FDateTimeFormat.clear();
        FDateTimeMaskPos = TDateTimeElementsMaskPosEh();
        TCustomMaskEdit::SetEditMask(String());
        return;
    }
    TDateTimeElementsMaskPosEh pos;
    String mask = DateTimeEditFormatToMaskEh(FEditFormat, pos);
    FDateTimeMaskPos = pos;
    FDateTimeFormat = DateTimeEditFormatToDisplayFormatEh(FEditFormat);
    TCustomMaskEdit::SetEditMask(mask);
}

void TCustomDBDateTimeEditEh::SetKind(TDateTimeKindEh Value) {
    if (Value == FKind) return;
    FKind = Value;
    UpdateMask();
    FDataLink->Reset();
}

// Any assignment switches to the custom kind, even one equal to the current format.
void TCustomDBDateTimeEditEh::SetEditFormat(const String& Value) {
    FKind = dtkCustomEh;
    if (Value == FEditFormat) return;
    String old = FEditFormat;
    FEditFormat = Value;
    try {
        UpdateMask();
    } catch (...) {
        // A bad format leaves the edit with the one it had.
        FEditFormat = old;
        // Rebuilding with the old format restores the mask and tables, which the failed build left
        // untouched, but also puts FEditFormat back.
        UpdateMask();
        throw;
    }
    FDataLink->Reset();
}

void TCustomDBDateTimeEditEh::SetInternalText(const String& Text) {
    // Re-entry is ignored. The guard clears the flag even when PutText throws, so Change never
    // stays blind to user typing.
    if (FInternalTextSetting) return;
    FInternalTextSetting = true;
    struct Guard {
        bool& f;
        ~Guard() { f = false; }
    } g{FInternalTextSetting};
    TCustomDBEditEh::PutText(Text);
}

bool TCustomDBDateTimeEditEh::ParseText(const String& Text, TDateTimeElementValuesEh& Values) const {
    return ParseDateTimeTextEh(Text, FDateTimeMaskPos, Values);
}

void TCustomDBDateTimeEditEh::RefreshFromField() {
    // A move to another record or a program's write of the field ends the user's unfinished
    // choice in the calendar, as it ends typed text: the calendar closes without an answer.
    if (FCalendarVisible && !DropDownAnswerBelongs()) CloseUp(false);
    // A change of the field's alignment needs a repaint, which setting the text would not trigger.
    if (TField* f = Field()) {
        if (f->Alignment() != FAlignment) Invalidate();
        PutValue(f->Value());
    } else if (FDataLink->DataIndepended()) {
        PutValue(FDataLink->DataIndependentValue);
    } else {
        PutValue(Variant::FromNull());
    }
    UpdateEditReadOnly();
    // The text just loaded mirrors the source and is not a user edit.
    SetModified(false);
}

void TCustomDBDateTimeEditEh::PutValue(const Variant& Value) {
    if (VarIsNull(Value) || Value.IsEmpty()) {
        FValue = Variant::FromNull();
        SetInternalText(String());
        return;
    }
    TDateTime d = VarToDateTime(Value);
    FValue = VarFromDateTime(d);
    // The masked text is formatted with the display format so each element lands at the positions
    // the mask and element table expect.
    SetInternalText(IsMasked() ? FormatDateTime(FDateTimeFormat, d) : DateTimeToStr(d));
}

void TCustomDBDateTimeEditEh::PutText(const String& Text) {
    Variant v = FValue;
    if (IsMasked()) {
        TDateTimeElementValuesEh values;
        // Parse the text as the mask shows it, so that element positions line up. A text in
        // another shape is read as the locale writes dates and times (3/5/2020, 9:05): its
        // elements fill the edit's, whatever widths the short formats give them.
        String shown = FormatMaskText(EditMask(), Text);
        // MaskTextFits is tested first, so text already in the mask's shape is never reinterpreted
        // through the locale.
        const bool locale = !MaskTextFits(EditMask(), Text) && LocaleTextElements(Text, values);
        if (!locale) ParseText(shown, values);
        // Elements are merged without normalising, so an incomplete masked text throws instead of
        // being filled from today.
        if (!ApplyDateTimeElementsEh(v, values, FDateTimeMaskPos, false))
            throw Exception(QStringLiteral("Invalid datetime: \"%1\"").arg(Text));
        // Locale text is shown again in the edit's own format. With "DD/MM/YYYY", day-first
        // "3/5/2020" becomes "03/05/2020" with the locale separator.
        if (locale) shown = VarIsNull(v) ? String() : FormatDateTime(FDateTimeFormat, VarToDateTime(v));
        FValue = v;
        SetInternalText(shown);
    } else {
        // Blank text clears the value; any other text must parse, or StrToDateTime throws.
        FValue = Text.trimmed().isEmpty() ? Variant::FromNull() : VarFromDateTime(StrToDateTime(Text));
        SetInternalText(Text);
    }
}

// Time is tried first, so "9:05" is read as a time rather than failing as a date-time. All six
// slots are filled; ApplyDateTimeElementsEh later uses only those the format contains. A time
// alone on a Null value keeps the date part of zero, 1899-12-30.
bool TCustomDBDateTimeEditEh::LocaleTextElements(const String& Text, TDateTimeElementValuesEh& Values) const {
    TDateTime d;
    const bool timeOnly = TryStrToTime(Text, d);
    if (!timeOnly && !TryStrToDateTime(Text, d)) return false;
    Word parts[7];
    DecodeDate(d, parts[0], parts[1], parts[2]);
    DecodeTime(d, parts[3], parts[4], parts[5], parts[6]);
    // A time alone keeps the date the edit holds.
    if (timeOnly && !VarIsNull(FValue) && !FValue.IsEmpty())
        DecodeDate(VarToDateTime(FValue), parts[0], parts[1], parts[2]);
    for (int e = 0; e < 6; ++e)
        Values[e] = parts[e];
    return true;
}

// Succeeds only for a masked edit whose locale-parsed text gives a non-Null value and whose
// reformatted text fits the mask; Shown is meaningful only then.
bool TCustomDBDateTimeEditEh::DateTimeTextForMask(const String& Text, String& Shown) {
    TDateTimeElementValuesEh values;
    Variant v = FValue;
    if (!IsMasked() || !LocaleTextElements(Text, values) ||
        !ApplyDateTimeElementsEh(v, values, FDateTimeMaskPos, false) || VarIsNull(v))
        return false;
    Shown = FormatDateTime(FDateTimeFormat, VarToDateTime(v));
    return MaskTextFits(EditMask(), Shown);
}

void TCustomDBDateTimeEditEh::Change() {
    // Typing while the calendar is open makes the typed date Enter's answer; see KeyPress.
    if (!FInternalTextSetting && FCalendarVisible) FTypedAfterCalendar = true;
    if (!FInternalTextSetting) {
        Variant v = FValue;
        if (IsMasked()) {
            TDateTimeElementValuesEh values;
            ParseText(EditText(), values);
            // The result is ignored: an incomplete or impossible text simply leaves FValue Null
            // until it is completed.
            ApplyDateTimeElementsEh(v, values, FDateTimeMaskPos, false);
        } else {
            TDateTime d;
            v = TryStrToDateTime(ReadText(), d) ? VarFromDateTime(d) : Variant::FromNull();
        }
        FValue = v;
    }
    TCustomDBEditEh::Change();
}

void TCustomDBDateTimeEditEh::ValidateEdit() {
    // The base validation may set text or re-enter; the flag, cleared by the guard on any exit,
    // stops recursion.
    if (FEditValidating) return;
    FEditValidating = true;
    struct Guard {
        bool& f;
        ~Guard() { f = false; }
    } g{FEditValidating};
    TCustomDBEditEh::ValidateEdit();
    if (!IsMasked()) return;
    TDateTimeElementValuesEh values;
    ParseText(EditText(), values);
    Variant v = FValue;
    // Leaving the edit is the one place typed text is normalised, and the text is rewritten from
    // the completed value.
    ApplyDateTimeElementsEh(v, values, FDateTimeMaskPos, true);
    FValue = v;
    SetInternalText(VarIsNull(FValue) ? String() : FormatDateTime(FDateTimeFormat, VarToDateTime(FValue)));
}

void TCustomDBDateTimeEditEh::StoreTextToLink() {
    // Starting from the stored value lets elements outside the format keep what the field holds. A
    // date-only edit leaves the field's time alone.
    Variant base = Field() ? Field()->Value() : FDataLink->DataIndependentValue;
    if (IsMasked()) {
        TDateTimeElementValuesEh values;
        if (!VarIsNull(FValue) && !FValue.IsEmpty()) {
            Word y, m, d, h, n, s, ms;
            TDateTime dt = VarToDateTime(FValue);
            DecodeDate(dt, y, m, d);
            DecodeTime(dt, h, n, s, ms);
            int parts[6] = {y, m, d, h, n, s};
            for (int e = 0; e < 6; ++e)
                values[e] = parts[e];
        }
        // Normalising again covers elements left empty in FValue.
        ApplyDateTimeElementsEh(base, values, FDateTimeMaskPos, true);
    } else {
        String t = ReadText();
        // Unmasked text goes to the link as it parses; bad text throws from StrToDateTime before
        // SetValue.
        base = t.trimmed().isEmpty() ? Variant::FromNull() : VarFromDateTime(StrToDateTime(t));
    }
    FDataLink->SetValue(base);
}

String TCustomDBDateTimeEditEh::ReadDisplayTextForPaintCopy() {
    // At design time with no active link the control shows its name.
    if (ComponentState().Contains(csDesigning) && !FDataLink->Active()) return Name();
    // When painting a copy (csPaintCopy), the text comes from the field, not from this edit's own
    // state.
    if (FControlState.Contains(csPaintCopy) && Field()) {
        if (Field()->IsNull()) return String();
        TDateTime d = Field()->AsDateTime();
        return IsMasked() ? FormatDateTime(FDateTimeFormat, d) : DateTimeToStr(d);
    }
    return EditText();
}

void TCustomDBDateTimeEditEh::IncrementElement(bool Up) {
    // The caret picks the element: a separator under it means the next position. Since each
    // element appears once, the first occurrence of its letter in the template marks the whole
    // run. Values wrap: month 12 up gives 1, hour 0 down gives 23. The day's top is 31 for every
    // month; the new text is judged by Change like typed text. Blank text reads as 0, so up gives
    // 1.
    String tmpl = DateTimeEditFormatToTemplateEh(FEditFormat);
    if (tmpl.isEmpty()) return;
    int p = std::min(SelStart() + 1, int(tmpl.size()));
    if (p < 1) p = 1;
    QChar at = tmpl[p - 1];
    const TFormatSettings& fs = FormatSettings();
    if (at == QLatin1Char('/') || at == QLatin1Char(':') || at == fs.DateSeparator ||
        at == fs.TimeSeparator) {
        ++p;
        if (p > tmpl.size()) return;
        at = tmpl[p - 1];
    }
    int e = ElementIndex(at);
    if (e < 0) return;
    int start = int(tmpl.indexOf(at));
    int len = 0;
    while (start + len < tmpl.size() && tmpl[start + len] == at)
        ++len;
    String text = EditText();
    bool ok = false;
    int num = text.mid(start, len).trimmed().toInt(&ok);
    if (!ok) num = 0;
    static const int tops[6] = {9999, 12, 31, 23, 59, 59};
    int top = tops[e], bottom = e < 3 ? 1 : 0;
    // Date elements count from 1, time elements from 0.
    if (Up)
        num = num < top ? num + 1 : bottom;
    else if (e < 3)
        num = num > 1 ? num - 1 : top;
    else
        num = num < 1 ? top : num - 1;
    String digits = QString::number(num).rightJustified(len, QLatin1Char('0'));
    // A two-digit year at 99 goes up to 100, and keeping the right two digits shows "00".
    if (digits.size() > len) digits = digits.right(len);
    text.replace(start, len, digits);
    // The user's change: the value follows the text (Change), so what shows is what is stored.
    SetEditText(text);
    // The changed element stays selected so repeated steps act on it.
    SetSelStart(start);
    SetSelLength(len);
}

TEditButtonEh* TCustomDBDateTimeEditEh::CreateMainEditButton() {
    return new TVisibleEditButtonEh(this);
}

// The up-down button styles step the element under the caret instead of dropping down, and only
// when the edit is editable and the link can enter edit mode.
void TCustomDBDateTimeEditEh::DropDownOnButtonPress(bool TopButton) {
    TEditButtonStyleEh st = EditButton()->Style();
    if (st == ebsUpDownEh || st == ebsAltUpDownEh) {
        if (IsMasked() && !FReadOnly && FDataLink->Edit()) IncrementElement(!TopButton);
        return;
    }
    TCustomDBEditEh::DropDownOnButtonPress(TopButton);
}

TWinControl* TCustomDBDateTimeEditEh::OpenDropDownControl() const {
    return FCalendarVisible ? FDropDownCalendar : nullptr;
}

void TCustomDBDateTimeEditEh::DropDown() {
    TCustomDBEditEh::DropDown();
    // An open calendar is not rebuilt or re-dated.
    if (FCalendarVisible) return;
    if (OnDropDown) OnDropDown(this);
    // The calendar is created once, on the first drop-down, and reused hidden afterwards.
    if (!FDropDownCalendar) {
        auto* cal = new TPopupMonthCalendarEh(this);
        cal->SetParent(this);
        cal->SetVisible(false);
        cal->OnChange = TNotifyEvent(this, &TCustomDBDateTimeEditEh::CalendarChosen);
        FDropDownCalendar = cal;
    }
    auto* cal = static_cast<TPopupMonthCalendarEh*>(FDropDownCalendar);
    // The calendar gets the day part of the value, or today when the value is Null.
    cal->SetDate(VarIsNull(FValue) || FValue.IsEmpty() ? Date() : std::floor(VarToDateTime(FValue)));
    NoteDropDownRecord();
    // A fresh drop-down starts with the calendar's date as Enter's answer.
    FTypedAfterCalendar = false;
    FCalendarVisible = true;
    FDroppedDown = true;
    ShowDropDownUnder(cal, daLeft);
}

void TCustomDBDateTimeEditEh::CloseUp(bool Accept) {
    // Three outcomes: the typed date stands, the calendar's date replaces the date part, or
    // nothing changes. FCalendarVisible is cleared before the base CloseUp so the calendar is not
    // closed twice.
    if (FCalendarVisible) {
        // With controls off the edit heard of no move nor write: its answer is checked here.
        if (Accept && !FTakeTypedDate && !DropDownAnswerBelongs()) Accept = false;
        FCalendarVisible = false;
        HideDropDown(FDropDownCalendar);
        FDroppedDown = false;
        TCustomDBEditEh::CloseUp(Accept);
        if (Accept && FTakeTypedDate) {
            // The date typed after the calendar's last choice stands, as typed: leaving the edit
            // completes and stores it as it does any typed date.
            if (FFocused) SelectAll();
        } else if (Accept && !FReadOnly && FDataLink->Edit()) {
            // The calendar's date is merged with the current time. With FValue at 14:30 on 5 March
            // and 20 March chosen, the value becomes 20 March 14:30. A Null value gives -1 time
            // parts, which normalising turns into 00:00:00.
            Word y, m, d, h = 0, n = 0, sec = 0, ms = 0;
            DecodeDate(static_cast<TPopupMonthCalendarEh*>(FDropDownCalendar)->Date(), y, m, d);
            bool hasTime = !VarIsNull(FValue) && !FValue.IsEmpty();
            if (hasTime) DecodeTime(VarToDateTime(FValue), h, n, sec, ms);
            TDateTimeElementValuesEh values;
            int parts[6] = {y, m, d, hasTime ? h : -1, hasTime ? n : -1, hasTime ? sec : -1};
            for (int e = 0; e < 6; ++e)
                values[e] = parts[e];
            Variant v = FValue;
            ApplyDateTimeElementsEh(v, values, FDateTimeMaskPos, true);
            PutValue(v);
            FDataLink->Modified();
            if (FFocused) SelectAll();
        }
        // Reported once: the outside press that closed the calendar may ask again.
        if (OnCloseUp) OnCloseUp(this, Accept);
    } else {
        TCustomDBEditEh::CloseUp(Accept);
    }
}

// Dragging from the pressed button into the calendar ends the button's capture and replays the
// press as a left-button down at the same point inside the calendar.
void TCustomDBDateTimeEditEh::HandleButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    TCustomDBEditEh::HandleButtonMouseMove(Sender, Shift, X, Y);
    auto* c = dynamic_cast<TControl*>(Sender);
    if (!FCalendarVisible || !c || !c->MouseCapture()) return;
    // Pressing the button and dragging into the calendar picks a date there.
    TPoint p = FDropDownCalendar->ScreenToClient(c->ClientToScreen(TPoint(X, Y)));
    if (FDropDownCalendar->ClientRect().Contains(p)) {
        c->Perform(WM_CANCELMODE, 0, 0);
        FDropDownCalendar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(p.X), WORD(p.Y)));
    }
}

// Trailing mask blanks and date separators are dropped before the case-insensitive prefix test.
// With '/' as the separator, "05/  /    " becomes "05", which matches "05/03/2024".
void TCustomDBDateTimeEditEh::ItemStartsWithText(const String& Item, bool& Accept) {
    String text = ReadText();
    const QChar sep = FormatSettings().DateSeparator;
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == sep))
        text.chop(1);
    Accept = AnsiCompareText(Item.left(int(text.size())), text) == 0;
}

void TCustomDBDateTimeEditEh::KeyDown(Word& Key, TShiftState Shift) {
    // Up and Down step the element rather than moving the caret. OnKeyDown and the in-place holder
    // see the key first and can cancel it by zeroing Key.
    if (IsMasked() && Shift.Empty()) {
        if ((Key == VK_UP || Key == VK_DOWN) && !FReadOnly) {
            if (OnKeyDown) OnKeyDown(this, Key, Shift);
            if (Key != 0 && FInplaceMode && FIntfInplaceEditHolder)
                FIntfInplaceEditHolder->InplaceEditKeyDown(this, Key, Shift);
            if (Key == 0) return;
            if (FDataLink->Edit()) IncrementElement(Key == VK_UP);
        } else if ((Key == VK_LEFT || Key == VK_RIGHT) && std::abs(SelLength()) > 1) {
            if (OnKeyDown) OnKeyDown(this, Key, Shift);
            if (Key != 0 && FInplaceMode && FIntfInplaceEditHolder)
                FIntfInplaceEditHolder->InplaceEditKeyDown(this, Key, Shift);
            if (Key == 0) return;
            int s = SelStart(), l = SelLength();
            // A negative SelLength means the selection runs backwards from SelStart. With SelStart
            // 3 and SelLength 2, the first and last characters are at 3 and 4.
            int first = l >= 0 ? s : s + l, last = l >= 0 ? s + l - 1 : s - 1;
            SetSelLength(0);
            // A selection wider than one character collapses to its start or end instead of being
            // extended.
            SetSelStart(Key == VK_LEFT ? first : last);
        }
    }
    TCustomDBEditEh::KeyDown(Key, Shift);
}

// A choice in the calendar makes its date Enter's answer again.
void TCustomDBDateTimeEditEh::CalendarChosen(TObject*) {
    FTypedAfterCalendar = false;
}

void TCustomDBDateTimeEditEh::KeyPress(Char& Key) {
    if (FCalendarVisible && (Key == QChar(13) || Key == QChar(27))) {
        // Enter takes what the user did last: the calendar's date, or the date typed after it.
        const bool typed = Key == QChar(13) && FTypedAfterCalendar;
        FTakeTypedDate = typed;
        // The flag lives only for this CloseUp call and is reset even if it throws. Zeroing Key
        // stops the base handler from acting on the key.
        TryFinally([&] { CloseUp(Key == QChar(13)); }, [&]() noexcept { FTakeTypedDate = false; });
        Key = Char(0);
        return;
    }
    TCustomDBEditEh::KeyPress(Key);
}

bool TCustomDBDateTimeEditEh::InputChar(Char& Key, int SelStart, int SelStop) {
    const String tmpl = DateTimeEditFormatToTemplateEh(FEditFormat);
    const auto isElement = [&tmpl](int i) { return i >= 0 && i < tmpl.size() && ElementIndex(tmpl[i]) >= 0; };
    // A full element moves the caret on past the literal after it; that literal typed now (a
    // separator, the blank before the time) is the one just passed: the caret stays where it is.
    const String text = EditText();
    // Example with "DD/MM/YYYY": after "12" the caret sits at 3 on the first M, the template holds
    // '/' at 2, and a typed '/' there is swallowed.
    if (SelStop - SelStart <= 1 && SelStart > 0 && SelStart <= text.size() && isElement(SelStart) &&
        !isElement(SelStart - 1) && text[SelStart - 1] == Key)
        return true;
    const TFormatSettings& fs = FormatSettings();
    if (Key != fs.DateSeparator && Key != fs.TimeSeparator) return TCustomDBEditEh::InputChar(Key, SelStart, SelStop);
    // Any other separator ends a short element: what is left of it after the caret (digits of
    // the value typed over) is blanked, so «5.» is day 5 whatever the day was.
    if (SelStop - SelStart <= 1 && isElement(SelStart) && isElement(SelStart - 1) &&
        tmpl[SelStart] == tmpl[SelStart - 1]) {
        int end = SelStart;
        while (end < tmpl.size() && tmpl[end] == tmpl[SelStart])
            ++end;
        String str = text;
        DeleteSelection(str, SelStart, end - SelStart);
        // Returning false refuses the key when the mask rejects the blanked text.
        if (str != text && !ReplaceMaskText(str, SelStart, TEditCause::Type)) return false;
    }
    // Then the element after the next such separator in the text is selected (the first one
    // when none follows).
    const int at = int(text.indexOf(Key, SelStart));
    int target = at >= 0 ? at + 1 : 0;
    if (!isElement(target)) target = 0;
    while (target < tmpl.size() && !isElement(target))
        ++target;
    if (target < tmpl.size()) {
        const QChar letter = tmpl[target];
        const int start = int(tmpl.indexOf(letter));
        int len = 0;
        while (start + len < tmpl.size() && tmpl[start + len] == letter)
            ++len;
        SetSelStart(start);
        SetSelLength(len);
    }
    return true;
}

void TCustomDBDateTimeEditEh::DefineProperties(TFiler* Filer) {
    // EditFormat is stored only for the custom kind, and Kind only for the others, so a stream
    // holds exactly one. Reading EditFormat goes through SetEditFormat, which also sets the custom
    // kind.
    TCustomDBEditEh::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("EditFormat"), [this](TReader* R) { SetEditFormat(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(FEditFormat); }, FKind == dtkCustomEh);
}

void TCustomDBDateTimeEditEh::DoEnter() {
    // The year width is refreshed before the base entry logic shows or selects the text.
    UpdateFourDigitYear();
    TCustomDBEditEh::DoEnter();
}

bool TCustomDBDateTimeEditEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    // The base handler gets the wheel first. The element is stepped only without shift keys, for a
    // masked, editable edit whose link can enter edit mode.
    if (TCustomDBEditEh::DoMouseWheelDown(Shift, MousePos)) return true;
    if (!Shift.Empty() || !IsMasked() || FReadOnly || !FDataLink->Edit()) return false;
    IncrementElement(false);
    return true;
}

bool TCustomDBDateTimeEditEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (TCustomDBEditEh::DoMouseWheelUp(Shift, MousePos)) return true;
    if (!Shift.Empty() || !IsMasked() || FReadOnly || !FDataLink->Edit()) return false;
    IncrementElement(true);
    return true;
}

void TCustomDBDateTimeEditEh::WndProc(TMessage& Message) {
    // The calendar's year field, once open, takes the keys the edit is handed.
    if (FCalendarVisible && static_cast<TPopupMonthCalendarEh*>(FDropDownCalendar)->RouteYearKey(Message))
        return;
    if (FCalendarVisible &&
        (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_CHAR)) {
        const Word code = Word(Message.WParam);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        // The button's own key (Alt+Down) closes the calendar as a press on the button does.
        const bool buttonKey =
            EditButton() && EditButton()->ShortCut() == ::ShortCut(code, CurrentShiftKeys());
        // Arrows move by a day or a week, Page Up and Page Down by a month (with Ctrl, a year),
        // and Ctrl+Home and Ctrl+End go to the month's first and last day. Home and End without
        // Ctrl fall through to the edit.
        if (Message.Msg != WM_CHAR && !buttonKey &&
            (code == VK_PRIOR || code == VK_NEXT || code == VK_UP || code == VK_DOWN || code == VK_LEFT ||
             code == VK_RIGHT || ((code == VK_HOME || code == VK_END) && ctrl))) {
            // The calendar never has the focus: the edit moves its date.
            auto* cal = static_cast<TPopupMonthCalendarEh*>(FDropDownCalendar);
            TDateTime d = cal->Date();
            Word y, m, dd;
            DecodeDate(d, y, m, dd);
            auto addMonths = [&](int n) {
                // The month is counted from year 0 so carries between years need no special case.
                // 31 January 2024 plus one month gives February 2024, and the day is clamped to
                // 29.
                int mi = int(y) * 12 + int(m) - 1 + n;
                Word ny = Word(mi / 12), nm = Word(mi % 12 + 1);
                return EncodeDate(ny, nm, std::min(dd, DaysInAMonth(ny, nm)));
            };
            switch (code) {
            case VK_LEFT:
                d -= 1;
                break;
            case VK_RIGHT:
                d += 1;
                break;
            case VK_UP:
                d -= 7;
                break;
            case VK_DOWN:
                d += 7;
                break;
            case VK_PRIOR:
                d = addMonths(ctrl ? -12 : -1);
                break;
            case VK_NEXT:
                d = addMonths(ctrl ? 12 : 1);
                break;
            case VK_HOME:
                d = EncodeDate(y, m, 1);
                break;
            case VK_END:
                d = EncodeDate(y, m, DaysInAMonth(y, m));
                break;
            }
            cal->SetDate(d);
            // Moving the calendar's date makes it Enter's answer, as a click on the calendar does.
            FTypedAfterCalendar = false;
            return;
        }
    }
    if (FCalendarVisible && Message.Msg == CM_WANTSPECIALKEY &&
        (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        // A non-zero result claims Enter and Escape for the edit, so they reach KeyPress while the
        // calendar is open.
        Message.Result = 1;
        return;
    }
    TCustomDBEditEh::WndProc(Message);
}

// ---------------------------------------------------------------------------------------------
// Stored properties (EditFormat is a defined property, written only for the custom kind)

KVT_ENUM_TYPE(TDateTimeKindEh, dtkDateEh, dtkTimeEh, dtkDateTimeEh, dtkCustomEh)

KVT_PUBLISHED(TDBDateTimeEditEh) {
    using C = TDBDateTimeEditEh;
    PublishDBEditCommon(P);
    // Kind is stored only when not custom, pairing with the EditFormat defined property.
    P.Prop("Kind", &C::Kind, &C::SetKind).Stored([](C* e) { return e->Kind() != dtkCustomEh; });
    P.Prop("Value", &C::Value, &C::SetValue).Stored([](C* e) { return DBEditValueStored(e); });
    PublishDBEditControl(P);
    P.Prop("OnCloseUp", &C::OnCloseUp, &C::OnCloseUp);
    P.Prop("OnDropDown", &C::OnDropDown, &C::OnDropDown);
}
