// The platform's main menu and list view under real X input: a sub-menu's item runs when it is
// picked, and a click on a list view's column header reports the column.

#include "XInput.h"

#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

using namespace xinput;

namespace {

class X11CommonControls : public XInputTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(400, 300);
    }
    static TMenuItem* Item(TComponent* Owner, const char* Caption, std::vector<std::string>* Clicks) {
        auto* i = new TMenuItem(Owner);
        i->SetCaption(QString::fromLatin1(Caption));
        if (Clicks)
            i->OnClick = TNotifyEvent::Callable([Clicks, Caption](TObject*) { Clicks->push_back(Caption); });
        return i;
    }
    // The open pop-up menu's action whose text is Text (nullptr when none is open or has it).
    static QAction* OpenAction(const QString& Text) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == Text) return a;
        return nullptr;
    }
    static void ClickAction(QAction* Action) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        MoveToScreen(menu->mapToGlobal(menu->actionGeometry(Action).center()));
        Press();
        Release();
    }
};

} // namespace

// Items of the main menu's drop-down menus, and of a sub-menu inside one, run when the user
// picks them; the bar's own item opens its menu and runs nothing.
TEST_F(X11CommonControls, MainMenuSubItemsRunWhenPicked) {
    std::vector<std::string> clicks;
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = Item(Form, "File", &clicks);
    TMenuItem* recent = Item(Form, "Recent", &clicks);
    file->Add(Item(Form, "Open", &clicks));
    file->Add(recent);
    recent->Add(Item(Form, "First", &clicks));
    menu->Items()->Add(file);
    Form->SetMenu(menu);
    Settle();
    auto* bar = Form->Widget()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    const auto openFile = [&] {
        MoveToScreen(bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).center()));
        Press();
        Release();
        return WaitUntil([] { return OpenAction(QStringLiteral("Open")) != nullptr; });
    };

    ASSERT_TRUE(openFile());
    ClickAction(OpenAction(QStringLiteral("Open")));
    EXPECT_TRUE(WaitUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, std::vector<std::string>{"Open"});

    clicks.clear();
    ASSERT_TRUE(openFile());
    ClickAction(OpenAction(QStringLiteral("Recent")));
    ASSERT_TRUE(WaitUntil([] { return OpenAction(QStringLiteral("First")) != nullptr; }));
    ClickAction(OpenAction(QStringLiteral("First")));
    EXPECT_TRUE(WaitUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, std::vector<std::string>{"First"});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A click on a column's header reports that column once.
TEST_F(X11CommonControls, ListViewHeaderClickReportsTheColumn) {
    auto* list = Create<TListView>(Form);
    list->SetViewStyle(vsReport);
    for (const char* caption : {"Name", "Size"}) {
        TListColumn* c = list->Columns()->Add();
        c->SetCaption(QString::fromLatin1(caption));
        c->SetWidth(120);
    }
    list->Items()->Add()->SetCaption(QStringLiteral("a.txt"));
    list->SetBounds(10, 10, 300, 150);
    list->SetParent(Form);
    std::vector<int> clicked;
    list->OnColumnClick =
        TLVColumnClickEvent::Callable([&](TObject*, TListColumn* Column) { clicked.push_back(Column->Index()); });
    Settle();
    QHeaderView* header = static_cast<QTreeWidget*>(list->Widget())->header();
    for (int column : {1, 0}) {
        SCOPED_TRACE(column);
        clicked.clear();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        MoveToScreen(header->mapToGlobal(QPoint(x, header->height() / 2)));
        Press();
        Release();
        EXPECT_EQ(clicked, std::vector<int>{column});
    }
}
