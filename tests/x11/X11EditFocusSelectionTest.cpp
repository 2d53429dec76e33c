// An edit window that does not select all when it is entered keeps its selection while the focus
// is elsewhere; when the focus comes back the window shows that selection, the one the next key
// acts on.

#include "X11EditorFixture.h"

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
