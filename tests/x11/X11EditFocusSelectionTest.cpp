// An edit window that does not select all when it is entered keeps its selection while the focus
// is elsewhere; when the focus comes back the window shows that selection, the one the next key
// acts on.

#include "X11EditorFixture.h"

#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/StdCtrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <functional>
#include <string>
#include <vector>

using namespace xinput;

namespace {

class X11EditFocusSelection : public X11EditorTest {};

// The selected text the edit's Qt window shows.
QString ShownSelection(TWinControl* Edit) {
    if (auto* line = qobject_cast<QLineEdit*>(Edit->Widget())) return line->selectedText();
    if (auto* combo = qobject_cast<QComboBox*>(Edit->Widget()); combo && combo->lineEdit())
        return combo->lineEdit()->selectedText();
    if (auto* text = qobject_cast<QPlainTextEdit*>(Edit->Widget())) return text->textCursor().selectedText();
    return QStringLiteral("(no window)");
}

} // namespace

// «cd» selected in «abcdef», the focus away and back by Tab, by a click on another field and code,
// and by the window losing and getting back the activation: «cd» shows selected, and a key typed
// then replaces it. An edit without AutoSelect and a memo; a combo box, which selects all when it
// is entered, coming back with its window.
TEST_F(X11EditFocusSelection, SelectionShowsWhenTheFocusComesBack) {
    auto* edit = Editor<TEdit>(10);
    edit->SetAutoSelect(false);
    auto* memo = Editor<TMemo>(40);
    auto* combo = Editor<TComboBox>(70);
    auto* other = Editor<TEdit>(100);
    auto* dialog = new TForm(Form);
    dialog->SetBounds(300, 300, 120, 60);
    const std::vector<std::pair<const char*, std::function<void(TWinControl*)>>> ways = {
        {"Tab",
         [](TWinControl* e) {
             Key("Tab");
             WaitUntil([e] { return !e->Focused(); });
             Key("shift+Tab");
         }},
        {"click away, code back",
         [other](TWinControl* e) {
             Click(other, {10, other->Height() / 2});
             WaitUntil([e] { return !e->Focused(); });
             e->SetFocus();
         }},
        {"another window",
         [this, dialog](TWinControl*) {
             ShowAndActivate(dialog);
             dialog->Hide();
             ShowAndActivate(Form);
         }},
    };
    for (TWinControl* e :
         {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(memo), static_cast<TWinControl*>(combo)})
        for (const auto& [way, away] : ways) {
            if (e == combo && std::string(way) != "another window") continue;
            SCOPED_TRACE(e->ClassName().toStdString() + ", " + way);
            e->SetText(QStringLiteral("abcdef"));
            Focus(e);
            Key("ctrl+Home");
            Key("Right");
            Key("Right");
            Key("shift+Right");
            Key("shift+Right");
            ASSERT_EQ(ShownSelection(e), QStringLiteral("cd"));
            away(e);
            ASSERT_TRUE(WaitUntil([e] { return e->Focused(); }));
            Settle();
            EXPECT_EQ(ShownSelection(e), QStringLiteral("cd"));
            Type(QStringLiteral("X"));
            EXPECT_EQ(e->Text(), QStringLiteral("abXef"));
        }
}

// An edit or a memo the focus has left shows no selection, like Qt's own line edit, however the selection
// came: selected on entry and left by Tab, or set by code while the focus is elsewhere. The
// selection is still the model's: the focus coming back by code shows it, and a key replaces it
// (a combo box selects all when it is entered).
TEST_F(X11EditFocusSelection, NoSelectionShowsWithoutTheFocus) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 20);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("abcdef"))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* edit = Editor<TEdit>(10);
    auto* combo = Editor<TComboBox>(40);
    auto* bound = Editor<TCustomDBEditEh>(70);
    auto* memo = Editor<TMemo>(130);
    bound->SetDataSource(source);
    bound->SetDataField(QStringLiteral("Name"));
    edit->SetAutoSelect(false);
    bound->SetAutoSelect(false);
    Editor<TEdit>(100);
    struct Case {
        TWinControl* E;
        std::function<void(int, int)> Select;
        QString Back, Typed; // shown when the focus is back; the text after a key
    };
    const QString bcd = QStringLiteral("bcd"), typed = QStringLiteral("aXef");
    const std::vector<Case> cases = {
        {edit, [edit](int start, int length) { edit->SetSelStart(start), edit->SetSelLength(length); }, bcd,
         typed},
        {combo, [combo](int start, int length) { combo->SetSelStart(start), combo->SetSelLength(length); },
         QStringLiteral("abcdef"), QStringLiteral("X")},
        {bound, [bound](int start, int length) { bound->SetSelStart(start), bound->SetSelLength(length); },
         bcd, typed},
        {memo, [memo](int start, int length) { memo->SetSelStart(start), memo->SetSelLength(length); }, bcd,
         typed},
    };
    for (const auto& [e, select, back, afterKey] : cases) {
        SCOPED_TRACE(e->ClassName().toStdString());
        if (e != bound) e->SetText(QStringLiteral("abcdef"));
        Focus(e);
        Key("ctrl+a");
        ASSERT_EQ(ShownSelection(e), QStringLiteral("abcdef"));
        Key("Tab");
        ASSERT_TRUE(WaitUntil([e] { return !e->Focused(); }));
        Settle();
        EXPECT_EQ(ShownSelection(e), QString());
        select(1, 3);
        Settle();
        EXPECT_EQ(ShownSelection(e), QString());
        e->SetFocus();
        ASSERT_TRUE(WaitUntil([e] { return e->Focused(); }));
        Settle();
        EXPECT_EQ(ShownSelection(e), back);
        Type(QStringLiteral("X"));
        EXPECT_EQ(e->Text(), afterKey);
    }
}
