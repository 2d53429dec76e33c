// The edit windows' own context menu, opened with the right button or from the keyboard, in every
// kind of editor: its commands act on the edit window's model by the control's own rules.

#include "X11EditorFixture.h"

#include "platform/ui/Guarded.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace xinput;

namespace {

class X11EditMenus : public X11EditorTest {
protected:
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        X11EditorTest::TearDown();
    }
};

// The names of the items of the menu Step opens, and the menu closed without a choice.
std::vector<std::string> MenuItemsOpenedBy(const std::function<void()>& Step) {
    std::vector<std::string> names;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) names.push_back(a->objectName().toStdString());
        menu->close();
    }));
    poll.start();
    Step();
    WaitUntil([&] { return !names.empty() && !QApplication::activePopupWidget(); },
              std::chrono::milliseconds(3000));
    Settle();
    return names;
}

} // namespace

// The combo box's edit part has the edit's menu: Undo, Cut, Copy, Paste, Delete and Select All act
// on its text by the box's rules (the limit, its change report). A right click on the box's
// button, or on a list-only box, asks the form for its menu instead.
TEST_F(X11EditMenus, ComboBoxEditPartHasTheEditMenu) {
    auto* c = Editor<TComboBox>();
    c->Items()->SetText(QStringLiteral("one\ntwo"));
    c->SetMaxLength(5);
    int changes = 0;
    c->OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    c->SetText(QStringLiteral("abc"));
    Focus(c);
    c->SelectAll();
    Clipboard()->SetAsText(QStringLiteral("zz"));
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-copy")));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("abc"));
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-cut")));
    EXPECT_EQ(c->Text(), QString());
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-undo")));
    EXPECT_EQ(c->Text(), QStringLiteral("abc"));
    c->SetSelStart(1);
    c->SetSelLength(1);
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-delete")));
    EXPECT_EQ(c->Text(), QStringLiteral("ac"));
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("select-all")));
    EXPECT_EQ(c->SelLength(), 2);
    c->SetSelStart(2);
    Clipboard()->SetAsText(QStringLiteral("XYZWV"));
    ASSERT_TRUE(ChooseFromContextMenu(c, QStringLiteral("edit-paste")));
    EXPECT_EQ(c->Text(), QStringLiteral("acXYZ")) << "the limit holds";
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(c->ItemIndex(), -1);

    // Over the button, and on a list-only box: the form's menu.
    auto* formMenu = Create<TPopupMenu>(Form);
    Form->SetPopupMenu(formMenu);
    int asked = 0;
    SetPopupMenuHook([&](TPopupMenu* m, int, int) -> TMenuItem* {
        if (m == formMenu) ++asked;
        return nullptr;
    });
    Click(c, {c->Width() - 6, c->Height() / 2}, 3);
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
    auto* list = Editor<TComboBox>(40);
    list->SetStyle(csDropDownList);
    list->Items()->SetText(QStringLiteral("one\ntwo"));
    Settle();
    Click(list, {20, list->Height() / 2}, 3);
    EXPECT_TRUE(WaitUntil([&] { return asked == 2; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Every editor has the edit menu, by the right button, the menu key and Shift+F10, and its
// Copy takes the selected text: the edit, the memo, the masked edit, the combo box, the data-aware
// edit, its text combo, its date edit and its number edit.
TEST_F(X11EditMenus, EveryEditorHasTheEditMenu) {
    const std::vector<std::pair<TWinControl*, QString>> editors = {
        {Editor<TEdit>(10), QStringLiteral("abc")},
        {Editor<TMemo>(40), QStringLiteral("abc")},
        {[&] {
             auto* m = Editor<TMaskEdit>(70);
             m->SetEditMask(QStringLiteral("00-00;1;_"));
             return m;
         }(),
         QStringLiteral("12-34")},
        {Editor<TComboBox>(100), QStringLiteral("abc")},
        {Editor<TCustomDBEditEh>(130), QStringLiteral("abc")},
        {Editor<TDBComboBoxEh>(160), QStringLiteral("abc")},
        {Editor<TDBDateTimeEditEh>(190), QString()},
        {Editor<TDBNumberEditEh>(220), QString()},
    };
    auto* date = static_cast<TDBDateTimeEditEh*>(editors[6].first);
    date->SetValue(VarFromDateTime(EncodeDate(2020, 3, 5)));
    auto* number = static_cast<TDBNumberEditEh*>(editors[7].first);
    number->SetValue(Variant(42.0));
    for (const auto& [e, text] : editors) {
        SCOPED_TRACE(e->ClassName().toStdString());
        if (auto* data = dynamic_cast<TCustomDBEditEh*>(e); data && !text.isEmpty())
            data->SetText(text);
        else if (!text.isEmpty())
            e->SetText(text);
        Focus(e);
        e->Perform(EM_SETSEL, 0, -1);
        if (auto* combo = dynamic_cast<TComboBox*>(e)) combo->SelectAll();
        Settle();
        const String shown = e->Text();
        Clipboard()->SetAsText(QStringLiteral("zz"));
        ASSERT_TRUE(ChooseFromContextMenu(e, QStringLiteral("edit-copy")));
        EXPECT_EQ(Clipboard()->AsText(), shown);
        const std::vector<std::string> all{"edit-undo",  "edit-cut",    "edit-copy",
                                           "edit-paste", "edit-delete", "select-all"};
        EXPECT_EQ(MenuItemsOpenedBy([] { Key("Menu"); }), all);
        EXPECT_EQ(MenuItemsOpenedBy([] { Key("shift+F10"); }), all) << "Shift+F10";
    }
}
