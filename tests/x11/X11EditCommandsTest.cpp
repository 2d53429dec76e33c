// The clipboard and undo keys, and the commands of an edit's own context menu, reach the editors
// as their messages: each control's rules for pasting, cutting and undoing apply to what the user
// does, and what the control leaves alone is done by the edit itself.

#include "X11EditorFixture.h"

#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"

using namespace xinput;

namespace {

// A data-aware edit whose changes the test allows or refuses (the edit's own permission).
class TGuardedEditEh : public TCustomDBEditEh {
public:
    using TCustomDBEditEh::TCustomDBEditEh;
    bool Locked = false;
    bool EditCanModify() override { return !Locked && TCustomDBEditEh::EditCanModify(); }
};

class X11EditCommands : public X11EditorTest {};

} // namespace

// Pasted text that is no number is undone: the old text comes back, selected, and no error shows.
// Every way of pasting goes through the number edit's own paste.
TEST_F(X11EditCommands, NumberEditUndoesAPasteThatIsNoNumber) {
    auto* n = Editor<TDBNumberEditEh>();
    n->SetValue(Variant(5.0));
    Focus(n);
    const String old = n->Text();
    for (const char* how : {"ctrl+v", "shift+Insert", "menu"}) {
        SCOPED_TRACE(how);
        n->SetSelStart(int(old.size()));
        n->SetSelLength(0);
        Clipboard()->SetAsText(QStringLiteral("12abc"));
        if (std::string(how) == "menu")
            ASSERT_TRUE(ChooseFromContextMenu(n, QStringLiteral("edit-paste")));
        else
            Key(how);
        Settle();
        EXPECT_EQ(n->Text(), old);
        EXPECT_EQ(n->SelStart(), 0);
        EXPECT_EQ(n->SelLength(), int(old.size()));
        EXPECT_EQ(n->Value().AsDouble(), 5.0);
    }
}

// A combo of key values takes pasted text as typed text: it completes to the item it begins.
TEST_F(X11EditCommands, KeyComboCompletesPastedText) {
    auto* c = Editor<TDBComboBoxEh>();
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    c->SetValue(Variant(QStringLiteral("A")));
    Focus(c);
    c->SelectAll();
    Clipboard()->SetAsText(QStringLiteral("ban"));
    Key("ctrl+v");
    EXPECT_TRUE(WaitUntil([&] { return c->Text() == QStringLiteral("Banana"); })) << c->Text().toStdString();
    EXPECT_EQ(VarToStr(c->Value()), QStringLiteral("B"));
}

// An edit that may not change refuses pasting, cutting and undoing from the keyboard and from its
// menu; copying still works. Allowed again, the same keys and items do their work.
TEST_F(X11EditCommands, EditThatMayNotChangeRefusesClipboardChanges) {
    auto* e = Editor<TGuardedEditEh>();
    Focus(e);
    Type(QStringLiteral("abc"));
    ASSERT_EQ(e->Text(), QStringLiteral("abc"));
    e->Locked = true;
    const struct {
        const char* Key; // or a menu item
        bool Menu;
    } refused[] = {{"ctrl+v", false}, {"shift+Insert", false}, {"ctrl+x", false},  {"shift+Delete", false},
                   {"ctrl+z", false}, {"edit-paste", true},    {"edit-cut", true}, {"edit-undo", true}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Key);
        Clipboard()->SetAsText(QStringLiteral("zz"));
        e->SelectAll();
        if (r.Menu)
            ChooseFromContextMenu(e, QString::fromLatin1(r.Key));
        else
            Key(r.Key);
        Settle();
        EXPECT_EQ(e->Text(), QStringLiteral("abc"));
        EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("zz"));
    }
    for (const char* copy : {"ctrl+c", "ctrl+Insert", "edit-copy"}) {
        SCOPED_TRACE(copy);
        Clipboard()->SetAsText(QStringLiteral("zz"));
        e->SelectAll();
        if (QString::fromLatin1(copy).startsWith(QLatin1String("edit-")))
            ASSERT_TRUE(ChooseFromContextMenu(e, QString::fromLatin1(copy)));
        else
            Key(copy);
        EXPECT_TRUE(WaitUntil([&] { return Clipboard()->AsText() == QStringLiteral("abc"); }));
    }

    e->Locked = false;
    e->SetSelStart(1);
    e->SetSelLength(1);
    Key("shift+Delete");
    EXPECT_EQ(e->Text(), QStringLiteral("ac"));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("b"));
    Key("End");
    Key("shift+Insert");
    EXPECT_EQ(e->Text(), QStringLiteral("acb"));
    Key("ctrl+z");
    EXPECT_EQ(e->Text(), QStringLiteral("ac"));
    e->SelectAll();
    ASSERT_TRUE(ChooseFromContextMenu(e, QStringLiteral("edit-delete")));
    EXPECT_EQ(e->Text(), QString());
}

// The limit of an edit and of a memo applies to typing and pasting; a longer text set by code
// stays whole.
TEST_F(X11EditCommands, MaxLengthLimitsTypingOnly) {
    auto* edit = Editor<TEdit>(10);
    auto* memo = Editor<TMemo>(40);
    for (TCustomEdit* e : {static_cast<TCustomEdit*>(edit), static_cast<TCustomEdit*>(memo)}) {
        SCOPED_TRACE(e->ClassName().toStdString());
        e->SetMaxLength(5);
        e->SetText(QStringLiteral("B-long"));
        EXPECT_EQ(e->Text(), QStringLiteral("B-long"));
        Focus(e);
        Key("ctrl+End");
        Type(QStringLiteral("x"));
        EXPECT_EQ(e->Text(), QStringLiteral("B-long"));
        e->SetText(QStringLiteral("ab"));
        Key("ctrl+End");
        Type(QStringLiteral("cdef"));
        EXPECT_EQ(e->Text(), QStringLiteral("abcde"));
        e->SetSelStart(1);
        e->SetSelLength(2);
        Clipboard()->SetAsText(QStringLiteral("XYZW"));
        Key("ctrl+v");
        EXPECT_EQ(e->Text(), QStringLiteral("aXYde"));
    }
}

// There is one undo step, and an undo undoes itself: a second Ctrl+Z brings back what the first
// took, in the platform edit, the memo, the combo box and the bound edit, which stores it.
TEST_F(X11EditCommands, SecondUndoUndoesTheFirst) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    table->AppendRecord({Variant(QString())});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* edit = Editor<TEdit>(10);
    auto* memo = Editor<TMemo>(40);
    auto* combo = Editor<TComboBox>(70);
    auto* bound = Editor<TCustomDBEditEh>(100);
    bound->SetDataSource(source);
    bound->SetDataField(QStringLiteral("Name"));
    auto* away = Editor<TEdit>(130);
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, memo, combo, bound}) {
        SCOPED_TRACE(c->ClassName().toStdString());
        Focus(c);
        Type(QStringLiteral("abc"));
        Key("Home");
        Type(QStringLiteral("x"));
        ASSERT_EQ(c->Text().toStdString(), "xabc");
        Key("ctrl+z");
        EXPECT_EQ(c->Text().toStdString(), "abc");
        Key("ctrl+z");
        EXPECT_EQ(c->Text().toStdString(), "xabc");
        Key("alt+BackSpace");
        EXPECT_EQ(c->Text().toStdString(), "abc");
    }
    Focus(bound);
    Key("ctrl+z");
    Focus(away);
    table->CheckBrowseMode();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString().toStdString(), "xabc");
}

// In a password edit the cut and copy keys do nothing, as the edit's menu greys Cut and Copy:
// the text stays and the clipboard keeps what it held. The plain edit and the data-aware edit.
TEST_F(X11EditCommands, PasswordEditsNeitherCutNorCopy) {
    auto* edit = Editor<TEdit>(10);
    auto* bound = Editor<TCustomDBEditEh>(40);
    for (TCustomEdit* e : {static_cast<TCustomEdit*>(edit), static_cast<TCustomEdit*>(bound)}) {
        SCOPED_TRACE(e->ClassName().toStdString());
        e->SetPasswordChar(QLatin1Char('*'));
        Focus(e);
        e->SetText(QStringLiteral("secret"));
        for (const char* chord : {"ctrl+x", "shift+Delete", "ctrl+c", "ctrl+Insert"}) {
            SCOPED_TRACE(chord);
            Clipboard()->SetAsText(QStringLiteral("zz"));
            e->SelectAll();
            Key(chord);
            EXPECT_EQ(e->Text().toStdString(), "secret");
            EXPECT_EQ(Clipboard()->AsText().toStdString(), "zz");
        }
        EXPECT_FALSE(ChooseFromContextMenu(e, QStringLiteral("edit-cut")));
        EXPECT_FALSE(ChooseFromContextMenu(e, QStringLiteral("edit-copy")));
    }
}
