// The edit window's model: the text, the selection, the undo step and the edit control's own
// rules; see EditModel.h.

#include "platform/ui/EditModel.h"

#include "platform/ui/Messages.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Every line break as CR LF.
String WithCrLf(const String& Text) {
    if (!Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n'))) return Text;
    String r;
    r.reserve(Text.size() + 8);
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\r')) {
            r += QStringLiteral("\r\n");
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('\n')) {
            r += QStringLiteral("\r\n");
        } else {
            r += c;
        }
    }
    return r;
}

// The platform's edit holds a zero-terminated text: a NUL character, by whatever route it comes,
// is left out (a settings file written from the text could not be read back with one).
String WithoutNul(const String& Text) {
    if (!Text.contains(QChar(0))) return Text;
    String r = Text;
    r.remove(QChar(0));
    return r;
}

} // namespace

void TEditModel::EmptyUndo() {
    FUndoValid = false;
    FUndoPos = FUndoInserted = 0;
    FUndoRemoved.clear();
    FRun = TEditCause::Code;
}

void TEditModel::BeginUndoGroup() {
    if (FGroup++ == 0) FGroupChanged = false;
}

void TEditModel::EndUndoGroup() {
    if (FGroup == 0 || --FGroup > 0 || !FGroupChanged) return;
    // The group's changes as one step: what differs between the text before and after.
    const String& now = FText;
    const String& was = FGroupText;
    int pre = 0;
    while (pre < now.size() && pre < was.size() && now[pre] == was[pre])
        ++pre;
    int suf = 0;
    while (suf < now.size() - pre && suf < was.size() - pre && now[now.size() - 1 - suf] == was[was.size() - 1 - suf])
        ++suf;
    FUndoValid = true;
    FUndoPos = pre;
    FUndoInserted = int(now.size()) - pre - suf;
    FUndoRemoved = was.mid(pre, was.size() - pre - suf);
    FRun = TEditCause::Code;
    FGroupText.clear();
}

// --- positions ---------------------------------------------------------------------------------

int TEditModel::ValidPos(int Pos) const {
    const int n = int(FText.size());
    Pos = std::clamp(Pos, 0, n);
    if (Pos > 0 && Pos < n) {
        if (FMultiLine && FText[Pos - 1] == QLatin1Char('\r') && FText[Pos] == QLatin1Char('\n')) return Pos - 1;
        if (FText[Pos - 1].isHighSurrogate() && FText[Pos].isLowSurrogate()) return Pos - 1;
    }
    return Pos;
}

int TEditModel::PrevPos(int Pos) const {
    Pos = ValidPos(Pos);
    if (Pos == 0) return 0;
    int p = Pos - 1;
    if (p > 0 && FMultiLine && FText[p] == QLatin1Char('\n') && FText[p - 1] == QLatin1Char('\r')) return p - 1;
    if (p > 0 && FText[p].isLowSurrogate() && FText[p - 1].isHighSurrogate()) return p - 1;
    return p;
}

int TEditModel::NextPos(int Pos) const {
    Pos = ValidPos(Pos);
    const int n = int(FText.size());
    if (Pos >= n) return n;
    if (Pos + 1 < n && FMultiLine && FText[Pos] == QLatin1Char('\r') && FText[Pos + 1] == QLatin1Char('\n'))
        return Pos + 2;
    if (Pos + 1 < n && FText[Pos].isHighSurrogate() && FText[Pos + 1].isLowSurrogate()) return Pos + 2;
    return Pos + 1;
}

bool TEditModel::IsBreak(int Pos) const {
    return FMultiLine && Pos >= 0 && Pos < FText.size() && IsLineBreak(FText[Pos]);
}

int TEditModel::LineCount() const {
    if (!FMultiLine) return 1;
    return 1 + int(FText.count(QStringLiteral("\r\n")));
}

int TEditModel::LineOf(int Pos) const {
    if (!FMultiLine) return 0;
    Pos = ValidPos(Pos);
    int line = 0;
    for (int i = 0; i + 1 < Pos; ++i)
        if (FText[i] == QLatin1Char('\r') && FText[i + 1] == QLatin1Char('\n')) ++line;
    return line;
}

int TEditModel::LineStart(int Line) const {
    if (!FMultiLine || Line <= 0) return 0;
    int line = 0;
    for (int i = 0; i + 1 < FText.size(); ++i)
        if (FText[i] == QLatin1Char('\r') && FText[i + 1] == QLatin1Char('\n') && ++line == Line) return i + 2;
    return int(FText.size());
}

int TEditModel::LineLength(int Line) const {
    const int start = LineStart(Line);
    if (!FMultiLine) return int(FText.size());
    const int end = int(FText.indexOf(QStringLiteral("\r\n"), start));
    return (end < 0 ? int(FText.size()) : end) - start;
}

// The platform's word moves: a word ends at white space; a line break is a word of its own.
int TEditModel::WordLeftOf(int Pos) const {
    Pos = ValidPos(Pos);
    if (Pos == 0) return 0;
    if (IsBreak(Pos - 1)) return PrevPos(Pos);
    while (Pos > 0 && !IsBreak(Pos - 1) && FText[Pos - 1].isSpace())
        --Pos;
    while (Pos > 0 && !FText[Pos - 1].isSpace())
        --Pos;
    return ValidPos(Pos);
}

int TEditModel::WordRightOf(int Pos) const {
    Pos = ValidPos(Pos);
    const int n = int(FText.size());
    if (Pos >= n) return n;
    if (IsBreak(Pos)) return NextPos(Pos);
    while (Pos < n && !FText[Pos].isSpace())
        ++Pos;
    while (Pos < n && !IsBreak(Pos) && FText[Pos].isSpace())
        ++Pos;
    return Pos;
}

int TEditModel::OwnMove(TCaretMove Move, int From, int Column) const {
    const int n = int(FText.size());
    switch (Move) {
    case TCaretMove::Left:
        return PrevPos(From);
    case TCaretMove::Right:
        return NextPos(From);
    case TCaretMove::WordLeft:
        return WordLeftOf(From);
    case TCaretMove::WordRight:
        return WordRightOf(From);
    case TCaretMove::LineStart:
        return LineStart(LineOf(From));
    case TCaretMove::LineEnd: {
        const int line = LineOf(From);
        return LineStart(line) + LineLength(line);
    }
    case TCaretMove::TextStart:
        return 0;
    case TCaretMove::TextEnd:
        return n;
    case TCaretMove::LineUp:
    case TCaretMove::LineDown:
    case TCaretMove::PageUp:
    case TCaretMove::PageDown: {
        if (!FMultiLine) return From;
        const int line = LineOf(From);
        const int column = Column >= 0 ? Column : ValidPos(From) - LineStart(line);
        const int step = Move == TCaretMove::LineUp || Move == TCaretMove::LineDown ? 1 : FPageLines;
        const bool up = Move == TCaretMove::LineUp || Move == TCaretMove::PageUp;
        const int to = std::clamp(line + (up ? -step : step), 0, LineCount() - 1);
        return ValidPos(LineStart(to) + std::min(column, LineLength(to)));
    }
    }
    return From;
}

void TEditModel::Move(TCaretMove Move, bool Extend) {
    const bool vertical = Move == TCaretMove::LineUp || Move == TCaretMove::LineDown ||
                          Move == TCaretMove::PageUp || Move == TCaretMove::PageDown;
    // A run of line moves keeps to the column it started from.
    const int column = vertical && FMultiLine ? (FGoalColumn >= 0 ? FGoalColumn : FCaret - LineStart(LineOf(FCaret)))
                                              : -1;
    int to;
    if (!Extend && FAnchor != FCaret && (Move == TCaretMove::Left || Move == TCaretMove::Right)) {
        // A selection closes at its near edge.
        to = Move == TCaretMove::Left ? SelStart() : SelEnd();
    } else {
        const bool layout =
            vertical || (FMultiLine && (Move == TCaretMove::LineStart || Move == TCaretMove::LineEnd));
        to = layout && FMultiLine && FHost ? FHost->EditLayoutMove(Move, FCaret) : -1;
        if (to < 0) to = OwnMove(Move, FCaret, column);
    }
    SetSelection(Extend ? FAnchor : to, to);
    if (vertical) FGoalColumn = column;
}

// --- by code -----------------------------------------------------------------------------------

String TEditModel::Cased(const String& Text) const {
    return FCase == UpperCase ? Text.toUpper() : FCase == LowerCase ? Text.toLower() : Text;
}

void TEditModel::Changed(bool TextChanged) {
    if (FHost) FHost->EditChanged(TextChanged);
}

void TEditModel::SetText(const String& Text, bool CaretAtEnd, bool ApplyCase) {
    String t = WithoutNul(ApplyCase ? Cased(Text) : Text);
    if (FMultiLine) t = WithCrLf(t);
    const bool changed = t != FText;
    FText = t;
    EmptyUndo();
    if (FGroup > 0) FGroupChanged = false;
    FModified = false;
    FAnchor = FCaret = CaretAtEnd ? int(FText.size()) : 0;
    FGoalColumn = -1;
    Changed(changed);
}

void TEditModel::SetSelection(int Anchor, int Caret) {
    FAnchor = ValidPos(Anchor);
    FCaret = ValidPos(Caret);
    FRun = TEditCause::Code;
    FGoalColumn = -1;
    Changed(false);
}

bool TEditModel::ReplaceSelection(const String& Text, bool CanUndo) {
    return Run([&](TEditChange& c) {
        c.Cause = TEditCause::Code;
        c.Start = SelStart();
        c.End = SelEnd();
        c.Text = Text;
        c.CanUndo = CanUndo;
        return true;
    });
}

// --- the one operation -------------------------------------------------------------------------

bool TEditModel::Replace(const TEditChange& Change) {
    return Run([&](TEditChange& c) {
        c = Change;
        return true;
    });
}

int TEditModel::SeenLength(const String& Text) {
    int n = 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, Text);
    while (characters.toNextBoundary() > 0)
        ++n;
    // A CR LF is one character for the finder, two positions for the edit.
    return n + int(Text.count(QStringLiteral("\r\n")));
}

String TEditModel::InputText(const String& Text, TEditCause Cause) {
    String t = WithoutNul(Text);
    if (Cause == TEditCause::Paste) {
        // A single-line edit takes a pasted text up to its first line break.
        if (!FMultiLine) {
            const auto cut = std::find_if(t.cbegin(), t.cend(), IsLineBreak);
            if (cut != t.cend()) t.truncate(int(cut - t.cbegin()));
        }
        String r;
        r.reserve(t.size());
        for (int i = 0; i < t.size(); ++i) {
            const QChar c = t[i];
            if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
                // A surrogate pair is one character: both halves come in, or neither.
                const QChar low = t[++i];
                if (!FHost || (FHost->EditInputChar(c) == c && FHost->EditInputChar(low) == low)) {
                    r += c;
                    r += low;
                }
                continue;
            }
            // Half a character is none.
            if (c.isSurrogate()) continue;
            // Line breaks and tabs are no typed characters here: they stay as they are.
            const QChar k = c.unicode() < 32 || !FHost ? c : FHost->EditInputChar(c);
            if (!k.isNull()) r += k;
        }
        t = r;
    } else if (Cause == TEditCause::Type && FNumbersOnly) {
        String r;
        for (QChar c : t) {
            if (c.unicode() >= 32 && !c.isDigit()) {
                if (FHost) FHost->EditBeep();
                continue;
            }
            r += c;
        }
        t = r;
    }
    t = Cased(t);
    return FMultiLine ? WithCrLf(t) : t;
}

bool TEditModel::Shape(TEditChange& c) {
    if (c.Shaped) return true;
    const bool input = c.Cause == TEditCause::Type || c.Cause == TEditCause::Paste;
    if (input || c.Cause == TEditCause::Code) {
        const bool had = !c.Text.isEmpty();
        c.Text = InputText(c.Text, c.Cause);
        if (c.Cause == TEditCause::Type && had && c.Text.isEmpty()) return false;
    }
    if (c.Cause != TEditCause::Code && FHost && !FHost->EditShapeChange(c)) return false;
    if (input && (FLimit > 0 || FUnitLimit > 0)) {
        const int n = int(FText.size());
        const int start = std::clamp(c.Start, 0, n), end = std::clamp(c.End, start, n);
        // Whether the text with the first Keep units of the input fits.
        const auto fits = [&](int Keep) {
            String t = FText;
            t.replace(start, end - start, c.Text.left(Keep));
            return (FUnitLimit <= 0 || t.size() <= FUnitLimit) && (FLimit <= 0 || SeenLength(t) <= FLimit);
        };
        if (!fits(int(c.Text.size()))) {
            if (c.Cause == TEditCause::Type && FHost) FHost->EditBeep();
            // The input is cut after its last whole character that fits: a surrogate pair, a
            // letter with its marks or a line break comes in whole or not at all.
            std::vector<int> cuts;
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, c.Text);
            for (int at = int(characters.toNextBoundary()); at > 0 && at < c.Text.size();
                 at = int(characters.toNextBoundary()))
                cuts.push_back(at);
            // The longest that fits (a longer input is taken to fit no better than a shorter one).
            const auto over = std::partition_point(cuts.begin(), cuts.end(), fits);
            c.Text.truncate(over == cuts.begin() ? 0 : *std::prev(over));
            c.Anchor = c.Caret = -1;
        }
    }
    return true;
}

bool TEditModel::Run(const TBuild& Build) {
    TEditChange c;
    if (!Build(c) || !Shape(c)) return false;
    const int n = int(FText.size());
    c.Start = std::clamp(c.Start, 0, n);
    c.End = std::clamp(c.End, c.Start, n);
    if (FText.mid(c.Start, c.End - c.Start) == c.Text) {
        // Nothing to change: the selection goes where the change would have left it (a read-only
        // window's stays).
        if (FReadOnly && c.Cause != TEditCause::Code) return false;
        const int anchor = c.Anchor >= 0 ? c.Anchor : c.Start + int(c.Text.size());
        SetSelection(anchor, c.Caret >= 0 ? c.Caret : anchor);
        return false;
    }
    const String seen = FText;
    const bool user = c.Cause != TEditCause::Code;
    if (user && FHost && !FHost->EditMayChange(c)) return false;
    if (user && FReadOnly) return false;
    if (FText != seen) {
        // The text was loaded anew while leave was asked (a grid's record put into edit): the
        // change is made on the text the user saw when making it.
        String made = seen;
        made.replace(c.Start, c.End - c.Start, c.Text);
        if (c.Anchor < 0) c.Anchor = c.Start + int(c.Text.size());
        if (c.Caret < 0) c.Caret = c.Anchor;
        c.Start = 0;
        c.End = int(FText.size());
        c.Text = made;
    }
    // What a cut takes goes to the clipboard once it is certain to go.
    if (c.Cause == TEditCause::Cut && FHost && !FPassword)
        FHost->EditSetClipboardText(FText.mid(c.Start, c.End - c.Start));
    Apply(c);
    return true;
}

void TEditModel::Apply(const TEditChange& c) {
    const String removed = FText.mid(c.Start, c.End - c.Start);
    const int anchor = c.Anchor >= 0 ? c.Anchor : c.Start + int(c.Text.size());
    const int caret = c.Caret >= 0 ? c.Caret : anchor;
    // Only what differs is replaced (a mask replaces its whole text), and is the undo step.
    int pre = 0;
    while (pre < removed.size() && pre < c.Text.size() && removed[pre] == c.Text[pre])
        ++pre;
    int suf = 0;
    while (suf < removed.size() - pre && suf < c.Text.size() - pre &&
           removed[removed.size() - 1 - suf] == c.Text[c.Text.size() - 1 - suf])
        ++suf;
    const int pos = c.Start + pre;
    const String in = c.Text.mid(pre, c.Text.size() - pre - suf);
    const String out = removed.mid(pre, removed.size() - pre - suf);
    if (FGroup > 0 && !FGroupChanged) {
        FGroupChanged = true;
        FGroupText = FText;
    }
    const bool run =
        c.Cause == TEditCause::Type || c.Cause == TEditCause::Backspace || c.Cause == TEditCause::Delete;
    if (c.CanUndo && c.Shaped && run && FUndoValid && FRun == c.Cause) {
        // A mask's run of typing or deleting overwrites its positions one by one, stepping over
        // literals: the run's one step grows to span the new change and what lies between.
        const int from = std::min(FUndoPos, pos);
        const int to = std::max(FUndoPos + FUndoInserted, pos + int(out.size()));
        FUndoRemoved = FText.mid(from, FUndoPos - from) + FUndoRemoved +
                       FText.mid(FUndoPos + FUndoInserted, to - (FUndoPos + FUndoInserted));
        FUndoPos = from;
        FUndoInserted = to - from + int(in.size()) - int(out.size());
        FText.replace(pos, out.size(), in);
    } else {
        FText.replace(pos, out.size(), in);
        RecordUndo(c, pos, in, out);
    }
    FRun = c.CanUndo && run ? c.Cause : TEditCause::Code;
    FModified = true;
    FAnchor = ValidPos(anchor);
    FCaret = ValidPos(caret);
    FGoalColumn = -1;
    Changed(true);
}

// The undo step after a change of out at pos into in: a run of typing or deleting gathers.
void TEditModel::RecordUndo(const TEditChange& c, int pos, const String& in, const String& out) {
    if (!c.CanUndo) {
        EmptyUndo();
    } else if (FUndoValid && FRun == c.Cause && c.Cause == TEditCause::Type && out.isEmpty() &&
               pos == FUndoPos + FUndoInserted) {
        FUndoInserted += int(in.size());
    } else if (FUndoValid && FRun == c.Cause && c.Cause == TEditCause::Backspace && in.isEmpty() &&
               FUndoInserted == 0 && pos + out.size() == FUndoPos) {
        FUndoRemoved.prepend(out);
        FUndoPos = pos;
    } else if (FUndoValid && FRun == c.Cause && c.Cause == TEditCause::Delete && in.isEmpty() &&
               FUndoInserted == 0 && pos == FUndoPos) {
        FUndoRemoved.append(out);
    } else {
        FUndoValid = true;
        FUndoPos = pos;
        FUndoInserted = int(in.size());
        FUndoRemoved = out;
    }
}

// --- the user's actions ------------------------------------------------------------------------

bool TEditModel::TypeText(const String& Text) {
    return Run([&](TEditChange& c) {
        c.Cause = TEditCause::Type;
        c.Start = SelStart();
        c.End = SelEnd();
        c.Text = Text;
        return true;
    });
}

bool TEditModel::DeleteChar(bool Forward) {
    return Run([&](TEditChange& c) {
        c.Cause = Forward ? TEditCause::Delete : TEditCause::Backspace;
        c.Start = SelStart();
        c.End = SelEnd();
        if (c.Start == c.End) {
            if (Forward)
                c.End = NextPos(c.Start);
            else
                c.Start = PrevPos(c.End);
        }
        return c.Start != c.End;
    });
}

bool TEditModel::Paste() {
    return PasteText(FHost ? FHost->EditClipboardText() : String());
}

bool TEditModel::PasteText(const String& Text) {
    if (WithoutNul(Text).isEmpty()) return false; // as an empty clipboard
    return Run([&](TEditChange& c) {
        c.Cause = TEditCause::Paste;
        c.Start = SelStart();
        c.End = SelEnd();
        c.Text = Text;
        return true;
    });
}

void TEditModel::Copy() {
    if (FPassword || FAnchor == FCaret || !FHost) return;
    FHost->EditSetClipboardText(SelText());
}

bool TEditModel::Cut() {
    if (FPassword || FAnchor == FCaret) return false;
    return Run([&](TEditChange& c) {
        c.Cause = TEditCause::Cut;
        c.Start = SelStart();
        c.End = SelEnd();
        return c.Start != c.End;
    });
}

bool TEditModel::Clear() {
    return Run([&](TEditChange& c) {
        c.Cause = TEditCause::Clear;
        c.Start = SelStart();
        c.End = SelEnd();
        return c.Start != c.End;
    });
}

bool TEditModel::Undo() {
    return Run([&](TEditChange& c) {
        if (!FUndoValid) return false;
        c.Cause = TEditCause::Undo;
        c.Start = FUndoPos;
        c.End = FUndoPos + FUndoInserted;
        c.Text = FUndoRemoved;
        c.Anchor = c.Start;
        c.Caret = c.Start + int(c.Text.size());
        return true;
    });
}

// --- keys --------------------------------------------------------------------------------------

void TEditModel::Command(UINT Msg) {
    if (FHost && FHost->EditCommand(Msg)) return;
    switch (Msg) {
    case WM_CUT:
        Cut();
        break;
    case WM_COPY:
        Copy();
        break;
    case WM_PASTE:
        Paste();
        break;
    case WM_UNDO:
        Undo();
        break;
    }
}

void TEditModel::KeyDown(Word VK, unsigned char Mods) {
    FHighHalf = Char();
    const bool shift = Mods & kmShift, ctrl = Mods & kmCtrl, alt = Mods & kmAlt;
    switch (VK) {
    case VK_LEFT:
    case VK_RIGHT:
        if (!alt)
            Move(VK == VK_LEFT ? (ctrl ? TCaretMove::WordLeft : TCaretMove::Left)
                               : (ctrl ? TCaretMove::WordRight : TCaretMove::Right),
                 shift);
        return;
    case VK_HOME:
    case VK_END:
        if (!alt)
            Move(VK == VK_HOME ? (ctrl ? TCaretMove::TextStart : TCaretMove::LineStart)
                               : (ctrl ? TCaretMove::TextEnd : TCaretMove::LineEnd),
                 shift);
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // A memo's lines; Ctrl scrolls nothing here, and a single line has none to go to.
        if (FMultiLine && !alt && !ctrl)
            Move(VK == VK_UP     ? TCaretMove::LineUp
                 : VK == VK_DOWN ? TCaretMove::LineDown
                 : VK == VK_PRIOR ? TCaretMove::PageUp
                                  : TCaretMove::PageDown,
                 shift);
        return;
    case VK_DELETE:
        if (alt || ctrl) return; // no word deletion
        if (shift)
            Command(WM_CUT);
        else
            DeleteChar(true);
        return;
    case VK_INSERT:
        if (alt) return;
        if (shift && !ctrl) Command(WM_PASTE);
        if (ctrl && !shift) Command(WM_COPY);
        return;
    case VK_BACK:
        if (alt && !shift && !ctrl) Command(WM_UNDO);
        return;
    }
}

void TEditModel::KeyChar(Char C, unsigned char Mods) {
    // A character beyond 16 bits comes as two (its surrogate halves, as the platform sends it):
    // the high half waits for the low one, and the two are typed as one character. A half alone
    // types nothing.
    if (C.isHighSurrogate()) {
        FHighHalf = C;
        return;
    }
    const Char high = std::exchange(FHighHalf, Char());
    if (C.isLowSurrogate()) {
        if (!high.isNull()) TypeText(String(high) + C);
        return;
    }
    switch (C.unicode()) {
    case 1:
        SelectAll();
        return;
    case 3:
        Command(WM_COPY);
        return;
    case 22:
        Command(WM_PASTE);
        return;
    case 24:
        Command(WM_CUT);
        return;
    case 26:
        // Ctrl+Shift+Z is no redo here: there is one undo step, which undoes itself.
        if (!(Mods & kmShift)) Command(WM_UNDO);
        return;
    case 8:
        DeleteChar(false);
        return;
    case 9:
        if (FMultiLine && FWantTabs) TypeText(QStringLiteral("\t"));
        return;
    case 13:
        if (FMultiLine && FWantReturns) TypeText(QStringLiteral("\r\n"));
        return;
    case 10:
        // Ctrl+Enter breaks a memo's line whether Enter does or not.
        if (FMultiLine) TypeText(QStringLiteral("\r\n"));
        return;
    }
    if (C.unicode() >= 32 && C.unicode() != 0x7F) TypeText(String(C));
}
