// The masked edit: mask parsing, EditText/Text conversion, overwrite typing and validation.

#include "platform/ui/Mask.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/WinApi.h"


namespace {
bool IsMaskChar(QChar c) {
    switch (c.unicode()) {
    case 'L':
    case 'l':
    case 'A':
    case 'a':
    case 'C':
    case 'c':
    case '0':
    case '9':
    case '#':
        return true;
    }
    return false;
}
bool IsRequired(QChar c) {
    return c == QLatin1Char('L') || c == QLatin1Char('A') || c == QLatin1Char('C') || c == QLatin1Char('0');
}

// Splits "mask;save;blank" at separators that are not escaped.
std::vector<String> Fields(const String& m) {
    std::vector<String> r(1);
    for (int i = 0; i < m.size(); ++i) {
        if (m[i] == QLatin1Char('\\') && i + 1 < m.size()) {
            r.back() += m[i];
            r.back() += m[++i];
            continue;
        }
        if (m[i] == QLatin1Char(';') && r.size() < 3) {
            r.emplace_back();
            continue;
        }
        r.back() += m[i];
    }
    return r;
}
} // namespace

TParsedMask ParseEditMask(const TEditMask& EditMask) {
    TParsedMask pm;
    auto f = Fields(EditMask);
    if (f.size() > 1 && !f[1].isEmpty()) pm.SaveLiterals = f[1][0] != QLatin1Char('0');
    if (f.size() > 2 && !f[2].isEmpty()) pm.Blank = f[2][0];
    const String& m = f[0];
    int caseMode = 0;
    for (int i = 0; i < m.size(); ++i) {
        QChar c = m[i];
        if (c == QLatin1Char('\\') && i + 1 < m.size()) {
            pm.Positions.push_back({mcLiteral, m[++i], 0});
        } else if (c == QLatin1Char('!')) {
            pm.Reverse = true;
        } else if (c == QLatin1Char('>')) {
            if (i + 1 < m.size() && m[i + 1] == QLatin1Char('<')) {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 1;
            }
        } else if (c == QLatin1Char('<')) {
            if (i + 1 < m.size() && m[i + 1] == QLatin1Char('>')) {
                caseMode = 0;
                ++i;
            } else {
                caseMode = -1;
            }
        } else if (IsMaskChar(c)) {
            pm.Positions.push_back({IsRequired(c) ? mcMask : mcMaskOpt, c, caseMode});
        } else if (c == QLatin1Char(':')) {
            pm.Positions.push_back({mcIntlLiteral, FormatSettings().TimeSeparator, 0});
        } else if (c == QLatin1Char('/')) {
            pm.Positions.push_back({mcIntlLiteral, FormatSettings().DateSeparator, 0});
        } else {
            pm.Positions.push_back({mcLiteral, c, 0});
        }
    }
    return pm;
}

bool MaskCharAccepts(QChar m, QChar ch) {
    switch (m.unicode()) {
    case 'L':
    case 'l':
        return ch.isLetter();
    case 'A':
    case 'a':
        return ch.isLetterOrNumber();
    case 'C':
    case 'c':
        // A position holds one 16-bit character: half of a wider one is no character.
        return !ch.isNull() && !ch.isSurrogate();
    case '0':
    case '9':
        return ch.isDigit();
    case '#':
        return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-');
    }
    return false;
}

namespace {
bool IsLiteral(const TMaskPosition& p) {
    return p.Type == mcLiteral || p.Type == mcIntlLiteral;
}
QChar ApplyCase(const TMaskPosition& p, QChar c) {
    return p.Case > 0 ? c.toUpper() : p.Case < 0 ? c.toLower() : c;
}

// Value without literals placed into the positions; missing characters become `empty`.
String Place(const TParsedMask& pm, const String& value, QChar empty) {
    String r;
    int maskCount = 0;
    for (auto& p : pm.Positions)
        maskCount += !IsLiteral(p);
    int skip = pm.Reverse ? std::max(0, maskCount - int(value.size())) : 0;
    int vi = pm.Reverse ? std::max(0, int(value.size()) - maskCount) : 0;
    int mi = 0;
    for (auto& p : pm.Positions) {
        if (IsLiteral(p)) {
            r += p.Char;
            continue;
        }
        if (mi++ < skip || vi >= value.size()) {
            r += empty;
            continue;
        }
        QChar c = value[vi++];
        r += c == QLatin1Char(' ') ? empty : c;
    }
    return r;
}
} // namespace

String FormatMaskText(const TEditMask& EditMask, const String& Value) {
    TParsedMask pm = ParseEditMask(EditMask);
    if (pm.Empty()) return Value;
    // A value that carries its literals is aligned on them first.
    String v = Value;
    if (pm.SaveLiterals) {
        String raw;
        int vi = 0;
        for (auto& p : pm.Positions) {
            if (IsLiteral(p)) {
                if (vi < v.size() && v[vi] == p.Char) ++vi;
                continue;
            }
            raw += vi < v.size() ? v[vi++] : QLatin1Char(' ');
        }
        v = raw;
    }
    // No value is no text: the literals alone stand for nothing.
    if (v.trimmed().isEmpty()) return String();
    return Place(pm, v, QLatin1Char(' '));
}

bool MaskTextFits(const TEditMask& EditMask, const String& Text) {
    const TParsedMask pm = ParseEditMask(EditMask);
    int vi = 0;
    for (const TMaskPosition& p : pm.Positions) {
        if (IsLiteral(p) && !pm.SaveLiterals) continue;
        if (vi >= Text.size()) return !pm.SaveLiterals || Text.isEmpty();
        const QChar c = Text[vi++];
        if (IsLiteral(p) ? c != p.Char : c != QLatin1Char(' ') && !MaskCharAccepts(p.Char, c)) return false;
    }
    return vi == Text.size();
}

namespace {
enum TDateElement { deYear, deMonth, deDay, deHour, deMin, deSec, deMSec };

// The numbers Format writes, in order, with the settings' own formats it names (c, ddddd, t, tt)
// written out; c stands for the date and the long time whatever the value. False when the format
// writes a name (a day or month name, the era), which no digit of a mask can hold. Quoted text,
// separators and am/pm marks are no numbers: the mask has its own literals, and an hour goes into
// it as the 24-hour clock reads it back.
bool DateFormatElements(const String& f, std::vector<TDateElement>& out, int level) {
    const TFormatSettings& fs = FormatSettings();
    const auto nested = [&](const String& n) { return level < 2 && DateFormatElements(n, out, level + 1); };
    const auto startsWith = [&f](int i, const char* s) {
        return QStringView(f).mid(i).startsWith(QLatin1String(s), Qt::CaseInsensitive);
    };
    char16_t last = 0;
    for (int i = 0; i < f.size();) {
        const QChar ch = f[i];
        const char16_t up = ch.unicode() < 0x80 ? ch.toUpper().unicode() : 0;
        if (up == '"' || up == '\'') {
            const int j = int(f.indexOf(ch, i + 1));
            i = j < 0 ? int(f.size()) : j + 1;
            continue;
        }
        if (up == 'A') {
            i += startsWith(i, "am/pm") ? 5 : startsWith(i, "ampm") ? 4 : startsWith(i, "a/p") ? 3 : 1;
            continue;
        }
        int j = i;
        while (j < f.size() && f[j].toUpper() == ch.toUpper())
            ++j;
        const int n = j - i;
        bool element = true;
        switch (up) {
        case 'C':
            if (!nested(fs.ShortDateFormat) || !nested(fs.LongTimeFormat)) return false;
            break;
        case 'D':
            if (n == 5) {
                if (!nested(fs.ShortDateFormat)) return false;
            } else if (n <= 2) {
                out.push_back(deDay);
            } else {
                return false; // day names, the long date
            }
            break;
        case 'E':
        case 'Y':
            out.push_back(deYear);
            break;
        case 'M':
            if (last == 'H')
                out.push_back(deMin);
            else if (n <= 2)
                out.push_back(deMonth);
            else
                return false; // month names
            break;
        case 'H':
            out.push_back(deHour);
            break;
        case 'N':
            out.push_back(deMin);
            break;
        case 'S':
            out.push_back(deSec);
            break;
        case 'Z':
            out.push_back(deMSec);
            break;
        case 'T':
            if (!nested(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat)) return false;
            break;
        case 'G':
            return false;
        default:
            element = false;
            j = i + 1;
            break;
        }
        if (element) last = up;
        i = j;
    }
    return true;
}
} // namespace

String FormatDateTimeForMask(const TEditMask& EditMask, const String& Format, TDateTime Value) {
    const TParsedMask pm = ParseEditMask(EditMask);
    // The mask's elements: the runs of positions between its literals, each taking digits.
    struct TRun {
        int Start, Width;
    };
    std::vector<TRun> runs;
    bool digits = !pm.Empty();
    for (int i = 0; i < int(pm.Positions.size()); ++i) {
        const TMaskPosition& p = pm.Positions[size_t(i)];
        if (IsLiteral(p)) continue;
        if (!MaskCharAccepts(p.Char, QLatin1Char('0'))) digits = false;
        if (i > 0 && !IsLiteral(pm.Positions[size_t(i - 1)]))
            ++runs.back().Width;
        else
            runs.push_back({i, 1});
    }
    std::vector<TDateElement> elements;
    const String format = Format.isEmpty() ? QStringLiteral("c") : Format;
    if (!digits || !DateFormatElements(format, elements, 0)) return FormatDateTime(Format, Value);
    // A time the mask has no room for is left out (a date mask over a date and time); a date
    // part is not: such a mask does not hold the value.
    if (elements.size() > runs.size()) {
        for (size_t k = runs.size(); k < elements.size(); ++k)
            if (elements[k] < deHour) return FormatDateTime(Format, Value);
        elements.resize(runs.size());
    }
    Word parts[7];
    DecodeDate(Value, parts[deYear], parts[deMonth], parts[deDay]);
    DecodeTime(Value, parts[deHour], parts[deMin], parts[deSec], parts[deMSec]);
    // Each element filled to its width; elements the format does not name stay blank.
    String shown;
    for (const TMaskPosition& p : pm.Positions)
        shown += IsLiteral(p) ? p.Char : QLatin1Char(' ');
    for (size_t k = 0; k < elements.size(); ++k) {
        const TRun& r = runs[k];
        int n = parts[elements[k]];
        if (elements[k] == deYear && r.Width < 4) n %= 100;
        const String number = QString::number(n).rightJustified(r.Width, QLatin1Char('0'));
        if (number.size() > r.Width) return FormatDateTime(Format, Value);
        shown.replace(r.Start, r.Width, number);
    }
    if (pm.SaveLiterals) return shown;
    String value;
    for (int i = 0; i < int(pm.Positions.size()); ++i)
        if (!IsLiteral(pm.Positions[size_t(i)])) value += shown[i];
    return value;
}

// ---------------------------------------------------------------------------------------------
TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
TCustomMaskEdit::~TCustomMaskEdit() = default;

void TCustomMaskEdit::SetEditMask(const TEditMask& v) {
    if (FEditMask == v) return;
    String value = IsMasked() ? GetText() : TCustomEdit::GetText();
    FEditMask = v;
    FMask = ParseEditMask(v);
    if (IsMasked())
        SetMaxLength(int(FMask.Positions.size()));
    else
        SetMaxLength(0);
    // The value is kept and shown through the new mask.
    if (IsMasked())
        SetRawEditText(FMask.SaveLiterals ? PadInputLiterals(value) : AddEditFormat(value, true));
    else
        SetRawEditText(value);
}

String TCustomMaskEdit::EditText() const {
    return TCustomEdit::GetText();
}

void TCustomMaskEdit::SetRawEditText(const String& v) {
    TCustomEdit::SetTextCore(v);
}

void TCustomMaskEdit::SetEditText(const String& v) {
    if (!IsMasked()) {
        SetTextDirect(v);
        return;
    }
    // Shown as given, padded or cut to the mask, literals in place.
    String r;
    for (int i = 0; i < int(FMask.Positions.size()); ++i) {
        const TMaskPosition& p = FMask.Positions[size_t(i)];
        if (IsLiteral(p))
            r += p.Char;
        else
            r += i < v.size() ? v[i] : FMask.Blank;
    }
    if (r != EditText()) SetRawEditText(r);
}

String TCustomMaskEdit::RemoveEditFormat(const String& Value) const {
    String r;
    for (int i = 0; i < int(FMask.Positions.size()) && i < Value.size(); ++i)
        if (!IsLiteral(FMask.Positions[size_t(i)])) r += Value[i];
    if (FMask.Reverse) {
        int k = 0;
        while (k < r.size() && r[k] == FMask.Blank)
            ++k;
        r = r.mid(k);
    } else {
        while (!r.isEmpty() && r.back() == FMask.Blank)
            r.chop(1);
    }
    if (FMask.Blank != QLatin1Char(' ')) r.replace(FMask.Blank, QLatin1Char(' '));
    return r;
}

String TCustomMaskEdit::AddEditFormat(const String& Value, bool Active) const {
    return Place(FMask, Value, Active ? FMask.Blank : QLatin1Char(' '));
}

String TCustomMaskEdit::PadInputLiterals(const String& Value) const {
    String raw;
    int vi = 0;
    for (auto& p : FMask.Positions) {
        if (IsLiteral(p)) {
            if (vi < Value.size() && Value[vi] == p.Char) ++vi;
            continue;
        }
        // A literal met early ends the field: the field's remaining positions stay empty.
        raw += vi < Value.size() ? Value[vi++] : QLatin1Char(' ');
    }
    return Place(FMask, raw, FMask.Blank);
}

String TCustomMaskEdit::GetText() const {
    if (!IsMasked()) return TCustomEdit::GetText();
    String r = RemoveEditFormat(EditText());
    // Nothing entered at any position is an empty value, not the literals between blanks.
    if (r.trimmed().isEmpty()) return String();
    if (FMask.SaveLiterals) r = AddEditFormat(r, false);
    return r;
}

void TCustomMaskEdit::SetTextCore(const String& v) {
    if (!IsMasked()) {
        TCustomEdit::SetTextCore(v);
        return;
    }
    String shown = FMask.SaveLiterals ? PadInputLiterals(v) : AddEditFormat(v, true);
    if (shown != EditText()) SetRawEditText(shown);
}

bool TCustomMaskEdit::EditCanModify() {
    return !ReadOnly();
}

int TCustomMaskEdit::InvalidPosition() const {
    String t = EditText();
    for (int i = 0; i < int(FMask.Positions.size()); ++i) {
        const TMaskPosition& p = FMask.Positions[size_t(i)];
        if (IsLiteral(p)) continue;
        QChar c = i < t.size() ? t[i] : FMask.Blank;
        bool empty = c == FMask.Blank || c == QLatin1Char(' ');
        if (p.Type == mcMask && empty) return i;
        if (!empty && !MaskCharAccepts(p.Char, c)) return i;
    }
    return -1;
}

void TCustomMaskEdit::ValidateError() {
    MessageBeep(0);
    throw EDBEditError(QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
}

void TCustomMaskEdit::ValidateEdit() {
    if (!IsMasked() || !Modified()) return;
    int pos = InvalidPosition();
    if (pos < 0) return;
    if (CanFocus() && !Focused()) SetFocus();
    SetCursor(pos);
    ValidateError();
}

void TCustomMaskEdit::Reset() {
    if (!Modified()) return;
    SetRawEditText(FOldValue);
    SetModified(false);
}

int TCustomMaskEdit::NextMaskPos(int Pos) const {
    int n = int(FMask.Positions.size());
    for (int i = std::max(0, Pos); i < n; ++i)
        if (!IsLiteral(FMask.Positions[size_t(i)])) return i;
    return n;
}
int TCustomMaskEdit::PrevMaskPos(int Pos) const {
    for (int i = std::min(Pos, int(FMask.Positions.size())) - 1; i >= 0; --i)
        if (!IsLiteral(FMask.Positions[size_t(i)])) return i;
    return -1;
}

void TCustomMaskEdit::GetSel(int& SelStart, int& SelStop) {
    SelStart = this->SelStart();
    SelStop = SelStart + SelLength();
}
void TCustomMaskEdit::SetSel(int SelStart, int SelStop) {
    Perform(EM_SETSEL, WPARAM(SelStart), LPARAM(SelStop));
}

// The caret sits on a position with that position selected: typing overwrites it.
void TCustomMaskEdit::SetCursor(int Pos) {
    int n = int(FMask.Positions.size());
    Pos = std::clamp(Pos, 0, n);
    FSettingCursor = true;
    if (Pos < n && !ReadOnly())
        SetSel(Pos, Pos + 1);
    else
        SetSel(Pos, Pos);
    FSettingCursor = false;
}

void TCustomMaskEdit::CheckCursor() {
    if (!IsMasked() || !Focused()) return;
    int s, e;
    GetSel(s, e);
    if (s == e) SetCursor(s);
}

void TCustomMaskEdit::DeleteSelection(String& Str, int SelStart, int Len) {
    for (int i = SelStart; i < SelStart + Len && i < Str.size(); ++i)
        if (i < int(FMask.Positions.size()) && !IsLiteral(FMask.Positions[size_t(i)])) Str[i] = FMask.Blank;
}

bool TCustomMaskEdit::InputDateSeparator(Char Key, int SelStart, int SelStop) {
    const int n = int(FMask.Positions.size());
    const auto literal = [this, n](int i) {
        return i >= 0 && i < n && IsLiteral(FMask.Positions[size_t(i)]);
    };
    if (!MaskHoldsDateTime() || SelStop - SelStart > 1 || SelStart >= n || literal(SelStart)) return false;
    // The separator the caret has just passed on a full element: that one, typed as written.
    if (literal(SelStart - 1)) return FMask.Positions[size_t(SelStart - 1)].Char == Key;
    // Inside an element: what is typed of it goes to its end, zeros before («3/» is 03/), and the
    // caret past the separator that ends it.
    int start = SelStart, end = SelStart;
    while (start > 0 && !literal(start - 1))
        --start;
    while (end < n && !literal(end))
        ++end;
    if (end >= n || FMask.Positions[size_t(end)].Char != Key) return false;
    String str = EditText();
    String digits = str.mid(start, SelStart - start);
    digits.remove(FMask.Blank).remove(QLatin1Char(' '));
    if (digits.isEmpty()) return false;
    str.replace(start, end - start, digits.rightJustified(end - start, QLatin1Char('0')));
    if (str == EditText()) {
        SetCursor(NextMaskPos(end + 1));
        return true;
    }
    ReplaceMaskText(str, NextMaskPos(end + 1), TEditCause::Type);
    return true;
}

bool TCustomMaskEdit::PasteDateTime(const String& Text) {
    // Only a paste that leaves nothing of the value standing: the selection holds all of it.
    int s, e;
    GetSel(s, e);
    String rest = EditText();
    DeleteSelection(rest, s, e - s);
    for (int i = 0; i < int(FMask.Positions.size()) && i < rest.size(); ++i)
        if (!IsLiteral(FMask.Positions[size_t(i)]) && rest[i] != FMask.Blank && rest[i] != QLatin1Char(' '))
            return false;
    String shown;
    if (!DateTimeTextForMask(Text.trimmed(), shown)) return false;
    const String str = FMask.SaveLiterals ? PadInputLiterals(shown) : AddEditFormat(shown, true);
    const int n = int(FMask.Positions.size());
    if (str == EditText())
        SetCursor(n);
    else
        ReplaceMaskText(str, n, TEditCause::Paste);
    return true;
}

bool TCustomMaskEdit::InputChar(Char& Key, int SelStart, int SelStop) {
    if (InputDateSeparator(Key, SelStart, SelStop)) return true;
    String str = EditText();
    int n = int(FMask.Positions.size());
    if (SelStop > SelStart + 1) DeleteSelection(str, SelStart, SelStop - SelStart);
    // A literal typed where it stands moves past it.
    int pos = SelStart;
    if (pos < n && IsLiteral(FMask.Positions[size_t(pos)])) {
        for (int i = pos; i < n && IsLiteral(FMask.Positions[size_t(i)]); ++i)
            if (FMask.Positions[size_t(i)].Char == Key) {
                if (str == EditText()) {
                    SetCursor(NextMaskPos(i + 1));
                    return true;
                }
                return ReplaceMaskText(str, NextMaskPos(i + 1), TEditCause::Type);
            }
        pos = NextMaskPos(pos);
    }
    if (pos >= n) {
        MessageBeep(0);
        return false;
    }
    const TMaskPosition& p = FMask.Positions[size_t(pos)];
    if (!MaskCharAccepts(p.Char, Key) && !(p.Type == mcMaskOpt && Key == QLatin1Char(' '))) {
        MessageBeep(0);
        return false;
    }
    // Whether the text may change is asked only now that the mask takes the character: a
    // descendant may prepare its data for the change (a grid cell, a data-aware edit).
    str[pos] = Key == QLatin1Char(' ') ? FMask.Blank : ApplyCase(p, Key);
    if (str == EditText()) {
        SetCursor(NextMaskPos(pos + 1));
        return true;
    }
    return ReplaceMaskText(str, NextMaskPos(pos + 1), TEditCause::Type);
}

bool TCustomMaskEdit::ReplaceMaskText(const String& Str, int Pos, TEditCause Cause) {
    const int n = int(FMask.Positions.size());
    Pos = std::clamp(Pos, 0, n);
    TEditChange c;
    c.Cause = Cause;
    c.Start = 0;
    c.End = int(EditText().size());
    c.Text = Str;
    // The caret where SetCursor puts it: on the position, selected, for typing over it.
    c.Anchor = Pos;
    c.Caret = Pos < n && !ReadOnly() ? Pos + 1 : Pos;
    c.Shaped = true;
    return ReplaceEditText(c);
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
    TCustomEdit::KeyDown(Key, Shift);
    if (!IsMasked() || Key == 0) return;
    int s, e;
    GetSel(s, e);
    int n = int(FMask.Positions.size());
    if (Key == VK_ESCAPE && Shift.Empty()) {
        Reset();
        return;
    }
    // With a modifier held a key is the edit's own (Shift+Delete cuts, Ctrl+Delete does nothing,
    // Shift+arrows select): the mask's rules meet it where it changes the text.
    if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
    switch (Key) {
    case VK_LEFT: {
        int prev = PrevMaskPos(s);
        SetCursor(prev < 0 ? s : prev);
        Key = 0;
        break;
    }
    case VK_RIGHT: {
        int next = e > s + 1 ? e : NextMaskPos(s + 1);
        SetCursor(std::min(next, n));
        Key = 0;
        break;
    }
    case VK_HOME:
        SetCursor(NextMaskPos(0));
        Key = 0;
        break;
    case VK_END: {
        int last = PrevMaskPos(n);
        SetCursor(last < 0 ? n : last + 1);
        Key = 0;
        break;
    }
    case VK_DELETE: {
        // Only a deletion that blanks something asks whether the text may change: past the last
        // position, or over blanks and literals, the key changes nothing.
        String str = EditText();
        DeleteSelection(str, s, std::max(1, e - s));
        if (str != EditText()) ReplaceMaskText(str, s, TEditCause::Delete);
        Key = 0;
        break;
    }
    }
}

void TCustomMaskEdit::KeyPress(Char& Key) {
    if (!FTypingPaste) TCustomEdit::KeyPress(Key);
    if (!IsMasked() || Key == Char(0)) return;
    int s, e;
    GetSel(s, e);
    if (Key == QChar(8)) {
        // Backspace blanks the position before the caret (or the selection); at the start, or over
        // a blank, it changes nothing and asks nothing (the caret still steps back).
        const int from = e > s + 1 ? s : PrevMaskPos(s);
        if (from >= 0) {
            String str = EditText();
            DeleteSelection(str, from, e > s + 1 ? e - s : 1);
            if (str == EditText())
                SetCursor(from);
            else
                ReplaceMaskText(str, from, TEditCause::Backspace);
        }
        Key = Char(0);
        return;
    }
    if (Key == QChar(27) || Key == QChar(13) || Key == QChar(9)) return;
    if (Key.unicode() < 32) {
        // Select-all, the clipboard and undo keys keep their meaning; other control characters do
        // nothing.
        const ushort k = Key.unicode();
        if (k != 1 && k != 3 && k != 22 && k != 24 && k != 26) Key = Char(0);
        return;
    }
    InputChar(Key, s, e);
    Key = Char(0);
}

void TCustomMaskEdit::DoEnter() {
    if (IsMasked()) FOldValue = EditText();
    TCustomEdit::DoEnter();
    if (IsMasked() && !AutoSelect()) CheckCursor();
}

void TCustomMaskEdit::DoExit() {
    ValidateEdit();
    TCustomEdit::DoExit();
}

void TCustomMaskEdit::Dispatch(TMessage& Message) {
    if (IsMasked()) {
        switch (Message.Msg) {
        case WM_LBUTTONUP:
            TCustomEdit::Dispatch(Message);
            CheckCursor();
            return;
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
            if (Message.Msg != WM_PASTE) {
                int s, e;
                GetSel(s, e);
                String str = EditText();
                DeleteSelection(str, s, e - s);
                // Nothing selected, or only blanks and literals: nothing to take.
                if (str == EditText()) return;
                // A password's text is not cut; what is cut is on the clipboard once it is out.
                const bool cut = Message.Msg == WM_CUT;
                if (cut && PasswordChar() != Char(0)) return;
                const String taken = SelText();
                if (ReplaceMaskText(str, s, cut ? TEditCause::Cut : TEditCause::Clear) && cut)
                    Clipboard()->SetAsText(taken);
                return;
            }
            {
                // Pasted text is typed in, character by character, through the control's own
                // typing (the mask, its case, a descendant's rules such as a date's separators):
                // what typing the same characters gives, up to the text's first line break. A
                // character typing refuses is left out, as a refused key is; the user's key
                // handlers hear nothing of a paste, which is one undo step.
                // The control's clipboard, which may stand for a selection or a drop.
                String clip = Clipboard()->AsText();
                for (int i = 0; i < clip.size(); ++i)
                    if (clip[i] == QLatin1Char('\r') || clip[i] == QLatin1Char('\n')) {
                        clip.truncate(i);
                        break;
                    }
                // A whole date as the locale writes it fills the elements (3/5/2020 10:30 PM).
                if (!FTypingPaste && PasteDateTime(clip)) return;
                const bool outer = !FTypingPaste;
                FTypingPaste = true;
                EditModel().BeginUndoGroup();
                TryFinally(
                    [&] {
                        for (QChar c : clip) {
                            if (c.unicode() < 32) continue;
                            Char k = c;
                            KeyPress(k);
                        }
                    },
                    [&] {
                        EditModel().EndUndoGroup();
                        if (outer) FTypingPaste = false;
                    });
            }
            return;
        }
    }
    TCustomEdit::Dispatch(Message);
}
