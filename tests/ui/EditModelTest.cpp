// The edit window's model without a window: the platform edit's keys and characters, with their
// modifiers, on a single-line edit and a memo, under read-only, password, the limit, the case and
// the line rules; and the one operation's order with the control's rules (shape, then leave only
// for a real change).

#include "platform/ui/EditModel.h"
#include "platform/ui/Messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A control with a clipboard of its own; it refuses or reshapes nothing unless told.
struct TTestHost : TEditModelHost {
    // The clipboard as the model sees it: a paste reads it and a cut or copy writes it. RunCase
    // fills it from TCase::Clip after loading the text and compares it with ClipAfter at the end.
    String Clip;
    // Counts each call the model makes to EditBeep.
    int Beeps = 0;
    std::vector<UINT> Commands; // the key commands sent as the control's messages
    // RunCase points this at the model it drives.
    TEditModel* Model = nullptr;
    String EditClipboardText() override { return Clip; }
    void EditSetClipboardText(const String& t) override { Clip = t; }
    void EditBeep() override { ++Beeps; }
    // Each key command is recorded and false is returned. In the last test Ctrl+V records WM_PASTE
    // and the model still pastes, so false leaves the work to the model.
    bool EditCommand(UINT Msg) override {
        Commands.push_back(Msg);
        return false;
    }
};

// One input: a key (WM_KEYDOWN) or a character (WM_CHAR), with its modifiers.
struct TInput {
    // RunCase sends the input by this flag: true gives VK to KeyDown, false gives Ch to KeyChar.
    bool IsKey;
    Word VK;
    char16_t Ch;
    // A mask of the km flags, combined with |, as in Ct | S for Ctrl+Shift.
    unsigned char Mods;
};
// A key press; Ch stays 0 because KeyDown reads only VK and the modifiers.
TInput K(Word vk, unsigned char mods = kmNone) {
    return {true, vk, 0, mods};
}
// A typed character, given by its code where it is a control character: C(8) is backspace, C(13)
// Enter, C(22, Ct) Ctrl+V.
TInput C(char16_t ch, unsigned char mods = kmNone) {
    return {false, 0, ch, mods};
}

// The rules an edit is set up with.
struct TRules {
    // Chosen when the model is constructed (TEditModel's argument), so RunCase cannot change it
    // later.
    bool Memo = false;
    bool ReadOnly = false;
    bool Password = false;
    // 0 means no limit: the last test sets 0 and then types a sixth character past an earlier
    // limit of 5.
    int Limit = 0;
    TEditModel::TCase Case = TEditModel::NormalCase;
    // True by default, so a memo breaks a line on Enter unless a row turns this off, as noReturns
    // does.
    bool WantReturns = true;
    bool WantTabs = false;
    bool NumbersOnly = false;
};
// Edit keeps every default and is a single line. Memo sets only the first field, Memo = true,
// through aggregate initialisation.
const TRules Edit{}, Memo{true};
// r is taken by value, so the shared Edit and Memo stay untouched. The lambdas passed here capture
// nothing, which lets them convert to this plain function pointer.
TRules With(TRules r, void (*f)(TRules&)) {
    f(r);
    return r;
}

// A state written as its text with the caret as '|' and, when something is selected, the anchor
// as '^' (a memo's line breaks as "\r\n").
void Load(TEditModel& m, const char* s) {
    String t = String::fromUtf8(s);
    // The caret is looked up in the original string, so '|' must be present. If '^' comes before
    // it, removing '^' shifts the caret one place left.
    const int caret = int(t.indexOf(QLatin1Char('|')));
    t.remove(caret, 1);
    int anchor = int(t.indexOf(QLatin1Char('^')));
    if (anchor >= 0) {
        t.remove(anchor, 1);
    }
    // Worked example: "a^bc|d" gives caret 4, then "a^bcd" gives anchor 1, then "abcd". Since 1 <
    // 4, c = 3 and the selection runs from 1 to 3, which is "bc". For "a|bc^d" the caret stays at
    // 1 and the anchor is 3.
    const int c = anchor >= 0 && anchor < caret ? caret - 1 : caret;
    // The text is set before the selection, because SetSelection positions only make sense in the
    // loaded text.
    m.SetText(t);
    // Without '^' the anchor equals the caret, which is an empty selection.
    m.SetSelection(anchor < 0 ? c : anchor, c);
}
// The inverse of Load, so a row's After compares directly with the state the model ended in.
std::string Show(const TEditModel& m) {
    String t = m.Text();
    const int a = m.Anchor(), c = m.Caret();
    if (a != c) {
        // The higher index is filled first, so the lower index is still valid. Example: anchor 1
        // and caret 3 on "abcd" give "abc|d", then "a^bc|d". When a > c, '^' goes at the higher
        // index instead.
        t.insert(std::max(a, c), a > c ? QLatin1Char('^') : QLatin1Char('|'));
        t.insert(std::min(a, c), a > c ? QLatin1Char('|') : QLatin1Char('^'));
    } else {
        t.insert(c, QLatin1Char('|'));
    }
    // The result is UTF-8, so an upper-cased é compares equal to the literal "QÉ|" in the rows.
    return t.toStdString();
}

// One row: the rules, the start state, the inputs in order, the expected state, the expected
// Modified flag and the clipboard.
struct TCase {
    const char* Name;
    TRules Rules;
    const char* Before;
    std::vector<TInput> Inputs;
    const char* After;
    // Checked after all inputs. An undo back to the first text still leaves it true ("typing is
    // one step" ends at "|" with true).
    bool Modified;
    const char* Clip = "clip"; // the clipboard before and what it holds after
    // nullptr means the clipboard must still hold Clip afterwards.
    const char* ClipAfter = nullptr;
};

void RunCase(const TCase& tc) {
    // All rows share one test, so this labels a failure with the row's name.
    SCOPED_TRACE(tc.Name);
    TEditModel m(tc.Rules.Memo);
    TTestHost host;
    host.Model = &m;
    // The host is attached before any rule or text is set.
    m.SetHost(&host);
    m.SetReadOnly(tc.Rules.ReadOnly);
    m.SetPassword(tc.Rules.Password);
    m.SetLimit(tc.Rules.Limit);
    m.SetCase(tc.Rules.Case);
    m.SetWantReturns(tc.Rules.WantReturns);
    m.SetWantTabs(tc.Rules.WantTabs);
    m.SetNumbersOnly(tc.Rules.NumbersOnly);
    // The text is loaded after the rules, so loading already applies them; ByCode shows SetCase
    // followed by SetText upper-casing the text.
    Load(m, tc.Before);
    // Set after Load, so only the inputs can read or change it.
    host.Clip = String::fromUtf8(tc.Clip);
    for (const TInput& i : tc.Inputs) {
        if (i.IsKey)
            m.KeyDown(i.VK, i.Mods);
        else
            m.KeyChar(QChar(i.Ch), i.Mods);
    }
    // The expected state is compared through Show, which writes the selection's direction with '^'
    // and '|'.
    EXPECT_EQ(Show(m), tc.After);
    EXPECT_EQ(m.Modified(), tc.Modified);
    EXPECT_EQ(host.Clip.toStdString(), tc.ClipAfter ? tc.ClipAfter : tc.Clip);
}

// Short names keep the rows on one line. It is Ct, not C, because C is the character builder.
constexpr unsigned char S = kmShift, Ct = kmCtrl, A = kmAlt;

} // namespace

TEST(EditModel, CaretKeys) {
    // Caret keys never change the text, so every row expects Modified false.
    const TCase cases[] = {
        {"left and right", Edit, "ab|cd", {K(VK_LEFT), K(VK_LEFT), K(VK_LEFT), K(VK_RIGHT)}, "a|bcd", false},
        {"shift selects, a move without it closes the selection at its near edge", Edit, "ab|cd",
         {K(VK_RIGHT, S), K(VK_RIGHT, S)}, "ab^cd|", false},
        {"left closes at the start", Edit, "a^bc|d", {K(VK_LEFT)}, "a|bcd", false},
        {"right closes at the end", Edit, "a|bc^d", {K(VK_RIGHT)}, "abc|d", false},
        {"word moves", Edit, "|one two  three", {K(VK_RIGHT, Ct), K(VK_RIGHT, Ct)}, "one two  |three", false},
        {"word moves back", Edit, "one two  thr|ee", {K(VK_LEFT, Ct), K(VK_LEFT, Ct)}, "one |two  three", false},
        {"word selection", Edit, "one |two three", {K(VK_RIGHT, Ct | S)}, "one ^two |three", false},
        {"home and end", Edit, "ab|cd", {K(VK_HOME)}, "|abcd", false},
        {"shift+end", Edit, "ab|cd", {K(VK_END, S)}, "ab^cd|", false},
        {"ctrl+home", Edit, "ab|cd", {K(VK_HOME, Ct)}, "|abcd", false},
        {"ctrl+end", Edit, "ab|cd", {K(VK_END, Ct)}, "abcd|", false},
        {"ctrl+shift+home selects to the start", Edit, "ab|cd", {K(VK_HOME, Ct | S)}, "|ab^cd", false},
        {"ctrl+shift+end selects to the end", Edit, "ab|cd", {K(VK_END, Ct | S)}, "ab^cd|", false},
        {"up and down are no single line's keys", Edit, "ab|cd", {K(VK_UP), K(VK_DOWN, S), K(VK_NEXT)}, "ab|cd", false},
        {"alt with an arrow moves nothing", Edit, "ab|cd", {K(VK_LEFT, A), K(VK_HOME, A)}, "ab|cd", false},
        {"a memo's home and end go to its line's", Memo, "ab\r\ncd|e\r\nf", {K(VK_HOME)}, "ab\r\n|cde\r\nf", false},
        {"a memo's ctrl+end goes to the text's end", Memo, "a|b\r\ncd", {K(VK_END, Ct)}, "ab\r\ncd|", false},
        {"a memo's ctrl+shift+home", Memo, "ab\r\nc|d", {K(VK_HOME, Ct | S)}, "|ab\r\nc^d", false},
        {"a line break is one step", Memo, "ab|\r\ncd", {K(VK_RIGHT), K(VK_RIGHT)}, "ab\r\nc|d", false},
        {"and one step back", Memo, "ab\r\n|cd", {K(VK_LEFT)}, "ab|\r\ncd", false},
        {"up and down keep the column", Memo, "abcd\r\nx\r\nef|gh", {K(VK_UP), K(VK_UP)}, "ab|cd\r\nx\r\nefgh",
         false},
        {"shift+down selects", Memo, "a|b\r\ncd", {K(VK_DOWN, S)}, "a^b\r\nc|d", false},
        {"ctrl+up is no caret key", Memo, "ab\r\nc|d", {K(VK_UP, Ct)}, "ab\r\nc|d", false},
        {"page down", Memo, "|a\r\nb\r\nc", {K(VK_NEXT)}, "a\r\nb\r\n|c", false},
        {"select all", Edit, "ab|cd", {C(1, Ct)}, "^abcd|", false},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(EditModel, TypingAndDeleting) {
    // Read-only refuses typing, backspace and Delete alike; the row expects the text unchanged.
    const TRules readOnly = With(Edit, [](TRules& r) { r.ReadOnly = true; });
    // A limit of 4: on "abc" only the 'x' fits. Over the selection "bcd", the three letters
    // replace it and "axyz" is exactly 4.
    const TRules limited = With(Edit, [](TRules& r) { r.Limit = 4; });
    // A limit of 5: "abc" takes 'x' and 'y'. On "abcd" a line break would make 6, because it
    // counts as "\r\n", so it is refused whole.
    const TRules limitedMemo = With(Memo, [](TRules& r) { r.Limit = 5; });
    const TRules upper = With(Edit, [](TRules& r) { r.Case = TEditModel::UpperCase; });
    const TRules lower = With(Memo, [](TRules& r) { r.Case = TEditModel::LowerCase; });
    // Only digits go in by typing: 'a' is dropped and '2' is taken.
    const TRules digits = With(Edit, [](TRules& r) { r.NumbersOnly = true; });
    const TCase cases[] = {
        {"typing replaces the selection", Edit, "a^bc|d", {C('x'), C('y')}, "axy|d", true},
        {"read-only takes nothing", readOnly, "ab|c", {C('x'), C(8), K(VK_DELETE)}, "ab|c", false},
        {"the limit", limited, "abc|", {C('x'), C('y')}, "abcx|", true},
        {"the limit counts the selection", limited, "a^bcd|", {C('x'), C('y'), C('z')}, "axyz|", true},
        {"a memo's limit holds for typing", limitedMemo, "abc|", {C('x'), C('y'), C('z')}, "abcxy|", true},
        {"a line break takes two of a memo's limit", limitedMemo, "abcd|", {C(13)}, "abcd|", false},
        {"upper case", upper, "|", {C('q'), C(0x00E9)}, "QÉ|", true},
        {"lower case in a memo", lower, "|", {C('Q')}, "q|", true},
        {"digits only for typing", digits, "1|", {C('a'), C('2')}, "12|", true},
        {"delete and backspace", Edit, "ab|cd", {K(VK_DELETE), C(8)}, "a|d", true},
        {"nothing after the end or before the start", Edit, "|ab", {C(8)}, "|ab", false},
        {"nothing after the end", Edit, "ab|", {K(VK_DELETE)}, "ab|", false},
        {"ctrl+delete deletes no word", Edit, "ab|cd", {K(VK_DELETE, Ct), K(VK_DELETE, Ct | S)}, "ab|cd", false},
        {"backspace takes the selection", Edit, "a^bc|d", {C(8)}, "a|d", true},
        {"a line break goes at once", Memo, "ab\r\n|cd", {C(8)}, "ab|cd", true},
        {"and forward", Memo, "ab|\r\ncd", {K(VK_DELETE)}, "ab|cd", true},
        {"DEL and other control characters type nothing", Edit, "ab|", {C(0x7F), C(2), C(27)}, "ab|", false},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(EditModel, LineBreaksAndTabs) {
    // Without WantReturns plain Enter (13) types nothing, but Ctrl+Enter, which arrives as
    // character 10 with Ctrl, still breaks the line.
    const TRules noReturns = With(Memo, [](TRules& r) { r.WantReturns = false; });
    const TRules tabs = With(Memo, [](TRules& r) { r.WantTabs = true; });
    const TCase cases[] = {
        {"enter breaks a memo's line", Memo, "ab|cd", {C(13)}, "ab\r\n|cd", true},
        {"ctrl+enter too", Memo, "ab|cd", {C(10, Ct)}, "ab\r\n|cd", true},
        {"without WantReturns enter does not", noReturns, "ab|cd", {C(13)}, "ab|cd", false},
        {"but ctrl+enter does", noReturns, "ab|cd", {C(10, Ct)}, "ab\r\n|cd", true},
        {"a single line breaks nowhere", Edit, "ab|cd", {C(13), C(10, Ct), C(9)}, "ab|cd", false},
        {"tab in a memo that wants it", tabs, "ab|", {C(9)}, "ab\t|", true},
        {"and not otherwise", Memo, "ab|", {C(9)}, "ab|", false},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(EditModel, ClipboardKeys) {
    const TRules password = With(Edit, [](TRules& r) { r.Password = true; });
    const TRules readOnly = With(Edit, [](TRules& r) { r.ReadOnly = true; });
    // A limit of 5: "ab" plus "clip" would be 6, so the paste is cut to "cli".
    const TRules limited = With(Edit, [](TRules& r) { r.Limit = 5; });
    // A limit of 4: of "a\r\nbc" only "a" fits. Adding the "\r\n" would make 5, and the break is
    // never split to take "\r" alone.
    const TRules limitedMemo = With(Memo, [](TRules& r) { r.Limit = 4; });
    const TRules upper = With(Edit, [](TRules& r) { r.Case = TEditModel::UpperCase; });
    // Rows without their own clipboard start with "clip" and must end with it. A single line stops
    // a paste at its first line break, so "\nab" inserts nothing. A memo turns "\n" into "\r\n".
    const TCase cases[] = {
        {"ctrl+c", Edit, "a^bc|d", {C(3, Ct)}, "a^bc|d", false, "clip", "bc"},
        {"ctrl+insert", Edit, "a^bc|d", {K(VK_INSERT, Ct)}, "a^bc|d", false, "clip", "bc"},
        {"ctrl+x", Edit, "a^bc|d", {C(24, Ct)}, "a|d", true, "clip", "bc"},
        {"shift+delete", Edit, "a^bc|d", {K(VK_DELETE, S)}, "a|d", true, "clip", "bc"},
        {"a password is neither cut nor copied", password, "a^bc|d",
         {C(24, Ct), K(VK_DELETE, S), C(3, Ct), K(VK_INSERT, Ct)}, "a^bc|d", false},
        {"a password's other keys", password, "a^bc|d", {C(8)}, "a|d", true},
        {"nothing selected, nothing cut", Edit, "ab|cd", {C(24, Ct)}, "ab|cd", false},
        {"read-only: copy only", readOnly, "a^bc|d", {C(24, Ct), C(22, Ct)}, "a^bc|d", false},
        {"read-only copies", readOnly, "a^bc|d", {C(3, Ct)}, "a^bc|d", false, "clip", "bc"},
        {"ctrl+v", Edit, "a^b|c", {C(22, Ct)}, "aclip|c", true},
        {"shift+insert", Edit, "ab|", {K(VK_INSERT, S)}, "abclip|", true},
        {"ctrl+shift+insert pastes no X selection", Edit, "ab|", {K(VK_INSERT, Ct | S)}, "ab|", false},
        {"a single line takes a paste up to its first line break", Edit, "x|y", {C(22, Ct)}, "xab|y", true,
         "ab\r\ncd", nullptr},
        {"also when it starts with one", Edit, "x|y", {C(22, Ct)}, "x|y", false, "\nab", nullptr},
        {"a memo takes the lines", Memo, "x|y", {C(22, Ct)}, "xab\r\ncd\r\n|y", true, "ab\ncd\r\n", nullptr},
        {"the limit cuts a paste", limited, "ab|", {C(22, Ct)}, "abcli|", true},
        {"nor a memo's line break in half", limitedMemo, "ab|", {C(22, Ct)}, "aba|", true, "a\r\nbc", nullptr},
        {"the case of a paste", upper, "|", {C(22, Ct)}, "CLIP|", true},
        {"alt+insert is nothing", Edit, "ab|", {K(VK_INSERT, A)}, "ab|", false},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

// Each undo restores the step and selects what it put back. A caret move closes the current step.
// A second undo reverses the first, and a third reverses it again. Modified stays true after any
// undo.
TEST(EditModel, OneUndoStepThatUndoesItself) {
    const TCase cases[] = {
        {"typing is one step", Edit, "|", {C('a'), C('b'), C('c'), C(26, Ct)}, "|", true},
        {"a caret move starts another", Edit, "|", {C('a'), C('b'), K(VK_HOME), C('x'), C(26, Ct)}, "|ab", true},
        {"the second undo undoes the first", Edit, "|",
         {C('a'), C('b'), K(VK_HOME), C('x'), C(26, Ct), C(26, Ct)}, "^x|ab", true},
        {"and the third again", Edit, "|", {C('a'), K(VK_HOME), C('x'), C(26, Ct), C(26, Ct), C(26, Ct)}, "|a",
         true},
        {"alt+backspace undoes", Edit, "ab|", {C(8), K(VK_BACK, A)}, "a^b|", true},
        {"backspaces are one step", Edit, "abcd|", {C(8), C(8), C(8), C(26, Ct)}, "a^bcd|", true},
        {"deletes are one step", Edit, "|abcd", {K(VK_DELETE), K(VK_DELETE), C(26, Ct)}, "^ab|cd", true},
        {"typing over a selection", Edit, "a^bc|d", {C('x'), C('y'), C(26, Ct)}, "a^bc|d", true},
        {"a paste", Edit, "ab|", {C(22, Ct), C(26, Ct)}, "ab|", true},
        {"a cut", Edit, "a^bc|d", {C(24, Ct), C(26, Ct)}, "a^bc|d", true, "clip", "bc"},
        {"ctrl+shift+z and ctrl+y are no redo", Edit, "|", {C('a'), C(26, Ct), C(26, Ct | S), C(25, Ct)}, "|",
         true},
        {"a memo's", Memo, "ab|", {C(13), C('c'), C(26, Ct), C(26, Ct)}, "ab^\r\nc|", true},
        {"read-only undoes nothing", With(Edit, [](TRules& r) { r.ReadOnly = true; }), "ab|", {C(26, Ct)}, "ab|",
         false},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

// The model's own state by code: the text and the selection set by a program, the undo step
// emptied by a new text, a replacement the program makes of a read-only edit.
TEST(EditModel, ByCode) {
    // The constructor argument true makes a memo.
    TEditModel memo(true);
    // Every line-break form ("\n", "\r", "\r\n") is stored as "\r\n", which gives 4 lines.
    memo.SetText(QStringLiteral("a\nb\rc\r\nd"));
    EXPECT_EQ(memo.Text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
    EXPECT_EQ(memo.LineCount(), 4);
    memo.SetSelection(2, 2); // inside the first line break: before it
    EXPECT_EQ(memo.Caret(), 1);
    EXPECT_EQ(memo.LineOf(3), 1);
    EXPECT_EQ(memo.LineStart(2), 6);

    TEditModel edit;
    edit.SetCase(TEditModel::UpperCase);
    edit.SetText(QStringLiteral("ab"));
    // The case is applied to text set by code as well. The caret ends after the text, and the load
    // does not count as modified.
    EXPECT_EQ(edit.Text(), QStringLiteral("AB"));
    EXPECT_EQ(edit.Caret(), 2);
    EXPECT_FALSE(edit.Modified());
    edit.SetReadOnly(true);
    edit.SetLimit(2);
    edit.SetSelection(1, 1);
    // The program's replacement passes read-only and a limit of 2 (the result has 5 characters)
    // but is still upper-cased. It marks the edit modified and can be undone.
    EXPECT_TRUE(edit.ReplaceSelection(QStringLiteral("xyz"), true));
    EXPECT_EQ(edit.Text(), QStringLiteral("AXYZB"));
    EXPECT_TRUE(edit.Modified());
    EXPECT_TRUE(edit.CanUndo());
    // A new text drops the undo step and clears Modified.
    edit.SetText(QStringLiteral("c"));
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.Modified());
}

// The control's rules on the one operation: its characters and its shaping come first, and its
// leave is asked only for a change that alters the text; a reload during the leave does not move
// the change off the text it was made on; the key commands go out as the control's messages.
TEST(EditModel, TheControlsRulesOnTheOneOperation) {
    struct THost : TTestHost {
        int Asked = 0;
        bool Allow = true;
        bool RefuseCuts = false;
        std::function<void()> OnAsk;
        // Maps '.' to ',' on every incoming character, pasted ones included, so a pasted "3.5"
        // arrives as "3,5".
        Char EditInputChar(Char c) override { return c == QLatin1Char('.') ? QLatin1Char(',') : c; }
        // Returning false refuses the change; here only cuts are refused, and only while
        // RefuseCuts is set.
        bool EditShapeChange(TEditChange& c) override { return !(RefuseCuts && c.Cause == TEditCause::Cut); }
        // Counts each time leave is asked. OnAsk runs inside the ask, which lets a test reload the
        // text mid-change.
        bool EditMayChange(const TEditChange&) override {
            ++Asked;
            if (OnAsk) OnAsk();
            return Allow;
        }
    };
    TEditModel m;
    THost host;
    m.SetHost(&host);
    m.SetText(QStringLiteral("12"));
    host.Clip = QStringLiteral("3.5");
    // SetText left the caret at the end, so the paste goes after "12". WM_PASTE goes to the host
    // first, and leave is asked exactly once.
    m.KeyChar(QChar(22), kmCtrl);
    EXPECT_EQ(m.Text(), QStringLiteral("123,5"));
    EXPECT_EQ(host.Commands, std::vector<UINT>{WM_PASTE});
    EXPECT_EQ(host.Asked, 1);

    // Nothing to change asks nothing: a paste of what is selected, a full edit, a refused cut.
    m.SetSelection(0, 3);
    host.Clip = QStringLiteral("123");
    // Pasting "123" over the selected "123" changes nothing, so there is no ask; the caret still
    // ends after the paste.
    m.Paste();
    EXPECT_EQ(m.Caret(), 3);
    m.SetLimit(5);
    m.SetSelection(5, 5);
    // The text already has the 5 characters the limit allows, so 'x' makes no change and nothing
    // is asked.
    m.KeyChar(QLatin1Char('x'), kmNone);
    host.RefuseCuts = true;
    m.SetSelection(0, 2);
    m.Cut();
    EXPECT_EQ(m.Text(), QStringLiteral("123,5"));
    EXPECT_EQ(host.Asked, 1);

    // Leave refused: nothing changes.
    host.Allow = false;
    // The selection from the refused cut is still "12"; the refused leave keeps it in the text.
    m.KeyDown(VK_DELETE, kmNone);
    EXPECT_EQ(m.Text(), QStringLiteral("123,5"));

    // The text loaded anew while leave is asked: the key acts on the text it was pressed over.
    host.Allow = true;
    host.OnAsk = [&] {
        // Cleared first so the reload runs only once.
        host.OnAsk = nullptr;
        m.SetText(QStringLiteral("abc"), false);
    };
    // Lifts the limit of 5 so the typed 'x' can make a sixth character.
    m.SetLimit(0);
    m.SetSelection(5, 5);
    m.KeyChar(QLatin1Char('x'), kmNone);
    // The 'x' lands at 5 in "123,5", the text it was typed over, and not in the reloaded "abc".
    EXPECT_EQ(m.Text(), QStringLiteral("123,5x"));
    EXPECT_EQ(m.Caret(), 6);
}
