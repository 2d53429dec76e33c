// Page control with hidden tabs, status bar panels, list view selection, speed-button groups,
// check list boxes and pop-up menus.

#include "UiTestUtil.h"

#include "platform/ui/Buttons.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Themes.h"

#include <QImage>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a fresh form at (60,60), 400 by 300. The tests create their
// controls with this form as owner and never free them one by one.
struct ComFixture : ::testing::Test {
    TForm* Form = nullptr;
    void SetUp() override {
        Form = new TForm(nullptr);
        Form->SetBounds(60, 60, 400, 300);
    }
    void TearDown() override {
        // The tests install hook lambdas that capture test locals by reference. Those locals are
        // gone once the test body returns, so the hook is cleared before the form is freed.
        SetPopupMenuHook(nullptr);
        Form->Free();
        // Processes the events left by freeing the form before the next test starts.
        PumpEvents();
    }
};

using PageControlTest = ComFixture;

TEST_F(PageControlTest, HiddenTabsKeepPageIndexesButLeaveTheTabBar) {
    auto* pc = new TPageControl(Form);
    pc->SetParent(Form);
    pc->SetAlign(alClient);
    TTabSheet* sheets[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(Form);
        sheets[i]->SetCaption(QStringLiteral("Page %1").arg(i));
        // Sheets join the control in the order added, so their page indexes are 0, 1 and 2, and
        // the first one added becomes the active page.
        sheets[i]->SetPageControl(pc);
    }
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    // Hiding a tab keeps the sheet's page index, but its tab index becomes -1. Tab indexes count
    // only visible tabs, so sheet 2 moves from tab 2 to tab 1.
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(sheets[1]->PageIndex(), 1);
    EXPECT_EQ(sheets[1]->TabIndex(), -1);
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    ShowAndActivate(Form);
    // The tab bar lives inside the control's widget. With one tab hidden it holds 2 tabs, not 3.
    auto* bar = pc->Widget()->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 2);
    // A hidden page can still be made active by code; no OnChange for that.
    int changes = 0;
    // The counter is installed only now, so SetActivePageIndex below must leave it at 0:
    // activation by code raises no OnChange.
    pc->OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    pc->SetActivePageIndex(1);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_TRUE(sheets[1]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    EXPECT_EQ(changes, 0);
    // The user's tab choice asks OnChanging and then reports OnChange.
    bool allow = false;
    // While allow is false, the handler vetoes the switch. Bar index 1 is sheet 2's tab, yet
    // sheets[1] stays the active page.
    pc->OnChanging = TTabChangingEvent::Callable([&](TObject*, bool& a) { a = allow; });
    bar->setCurrentIndex(1);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    allow = true;
    bar->setCurrentIndex(1);
    // The expected total of 1 means that only the move to tab 0 counts as a change. The second
    // request for index 1 just before it produces no OnChange.
    bar->setCurrentIndex(0);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_EQ(changes, 1);
    // Sheets fill the display area.
    EXPECT_EQ(sheets[0]->BoundsRect(), pc->DisplayRect());
}

TEST_F(PageControlTest, FocusedControlOnAPageCanBeFocusedAfterActivation) {
    auto* pc = new TPageControl(Form);
    pc->SetParent(Form);
    pc->SetAlign(alClient);
    auto* s1 = new TTabSheet(Form);
    s1->SetPageControl(pc);
    auto* s2 = new TTabSheet(Form);
    s2->SetPageControl(pc);
    auto* e = new TEdit(Form);
    e->SetParent(s2);
    ShowAndActivate(Form);
    // The edit sits on s2, which is not the active page, so it cannot take the focus until s2 is
    // activated.
    EXPECT_FALSE(e->CanFocus());
    pc->SetActivePage(s2);
    EXPECT_TRUE(e->CanFocus());
    e->SetFocus();
    // Focus arrives through the event loop, so events are pumped before Focused is checked.
    PumpEvents(10);
    EXPECT_TRUE(e->Focused());
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is anywhere on them; the arrows
// turn them while the page control itself has the focus (reached with Tab).
TEST_F(PageControlTest, KeyboardTurnsThePages) {
    auto* pc = new TPageControl(Form);
    pc->SetParent(Form);
    // The page control starts at y=40, below the edit "before" (y 0 to 24), so "before" comes
    // first on the form.
    pc->SetBounds(0, 40, 400, 200);
    TTabSheet* sheets[3];
    TEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(Form);
        sheets[i]->SetCaption(QStringLiteral("Page %1").arg(i));
        sheets[i]->SetPageControl(pc);
        edits[i] = new TEdit(Form);
        edits[i]->SetParent(sheets[i]);
        edits[i]->SetBounds(10, 10, 100, 24);
    }
    auto* before = new TEdit(Form);
    before->SetParent(Form);
    before->SetBounds(0, 0, 100, 24);
    // Tab order 0 puts "before" first, so a plain Tab from it lands on the page control.
    before->SetTabOrder(0);
    ShowAndActivate(Form);
    edits[0]->SetFocus();
    PumpEvents(10);
    // Ctrl+Tab sent to the edit on page 0 turns to page 1. The focus follows to that page's edit.
    SendKey(edits[0], Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_TRUE(edits[1]->Focused());
    // Qt reports Shift+Tab as Key_Backtab, so Ctrl+Shift+Tab is sent as Backtab with both
    // modifiers. It turns back to page 0.
    SendKey(edits[1], Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_TRUE(edits[0]->Focused());
    // Ctrl+Tab outside the page control leaves the pages alone.
    before->SetFocus();
    PumpEvents(10);
    SendKey(before, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    // Tab from the edit before it reaches the page control; Right turns the page.
    SendKey(before, Qt::Key_Tab);
    EXPECT_TRUE(pc->Focused());
    SendKey(pc, Qt::Key_Right);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_TRUE(pc->Focused());
    // The focused page control marks its current tab: the tab bar looks different with and
    // without the focus.
    auto* bar = pc->Widget()->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    PumpEvents(10);
    // The tab bar is captured while the page control has the focus, then compared with a capture
    // taken after the focus moves to "before".
    const QImage focused = bar->grab().toImage();
    before->SetFocus();
    PumpEvents(10);
    EXPECT_NE(bar->grab().toImage(), focused);
}

using StatusBarTest = ComFixture;

TEST_F(StatusBarTest, PanelsTakeTheirWidthsAndTheLastFillsTheRest) {
    auto* sb = new TStatusBar(Form);
    sb->SetParent(Form);
    // Panel 0 is 100 wide and panel 1 is set to 50. Being last, panel 1 still runs from x=100 to
    // the bar's full width.
    auto* p0 = sb->Panels()->Add();
    p0->SetWidth(100);
    p0->SetText(QStringLiteral("ready"));
    sb->Panels()->Add()->SetWidth(50);
    // No alignment is set, yet the bar is bottom-aligned. It therefore spans the client width and
    // its bottom edge meets the client height.
    EXPECT_EQ(sb->Align(), alBottom);
    EXPECT_EQ(sb->Width(), Form->ClientWidth());
    EXPECT_EQ(sb->Top() + sb->Height(), Form->ClientHeight());
    EXPECT_EQ(sb->PanelRect(0).Left, 0);
    EXPECT_EQ(sb->PanelRect(1).Left, 100);
    EXPECT_EQ(sb->PanelRect(1).Right, sb->Width());
    EXPECT_EQ(sb->Panels()->Items(0)->Text(), QStringLiteral("ready"));
}

using ListViewTest = ComFixture;

TEST_F(ListViewTest, ReportItemsSelectionAndOutOfRangeIndex) {
    auto* lv = new TListView(Form);
    lv->SetParent(Form);
    lv->SetViewStyle(vsReport);
    lv->SetRowSelect(true);
    lv->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    lv->Columns()->Add()->SetCaption(QStringLiteral("Size"));
    // The three adds are bracketed by BeginUpdate and EndUpdate. Each item gets one sub item,
    // i*10, so item 2's column 1 reads "20".
    lv->Items()->BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        TListItem* it = lv->Items()->Add();
        it->SetCaption(QStringLiteral("file%1").arg(i));
        it->SubItems()->Add(QString::number(i * 10));
    }
    lv->Items()->EndUpdate();
    EXPECT_EQ(lv->Selected(), nullptr);
    std::vector<std::pair<int, bool>> events;
    // Records (index, selected) pairs. Selecting item 1 and then clicking item 2 must yield
    // (1,true), (1,false), (2,true), in that order.
    lv->OnSelectItem = TLVSelectItemEvent::Callable([&](TObject*, TListItem* it, bool s) {
        events.push_back({it->Index(), s});
    });
    ShowAndActivate(Form);
    // In report style the list view's widget is a QTreeWidget, one top-level row per item.
    auto* tree = qobject_cast<QTreeWidget*>(lv->Widget());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("20"));
    lv->SetItemIndex(1);
    EXPECT_EQ(lv->Selected(), lv->Items()->Item(1));
    // The user's click moves the selection.
    tree->setCurrentItem(tree->topLevelItem(2));
    EXPECT_EQ(lv->ItemIndex(), 2);
    // Index 5 is past the 3 items. It clears the selection instead of failing.
    lv->SetItemIndex(5);
    EXPECT_EQ(lv->Selected(), nullptr);
    // Only the first three events are pinned. SetItemIndex(5) may add more after them.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], (std::pair<int, bool>{1, true}));
    EXPECT_EQ(events[1], (std::pair<int, bool>{1, false}));
    EXPECT_EQ(events[2], (std::pair<int, bool>{2, true}));
    lv->Items()->Clear();
    // Clearing the items also empties the tree widget.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

using SpeedButtonTest = ComFixture;

TEST_F(SpeedButtonTest, GroupedButtonsStayDownExclusivelyAndClickOnRelease) {
    TSpeedButton* b[2];
    int clicks = 0;
    for (int i = 0; i < 2; ++i) {
        b[i] = new TSpeedButton(Form);
        b[i]->SetParent(Form);
        // Button 0 spans x 10 to 35 and button 1 spans x 40 to 65, both at y 10 to 35. The clicks
        // at (20,20) and (50,20) hit them.
        b[i]->SetBounds(10 + 30 * i, 10, 25, 25);
        // The shared group index 1 makes the two buttons exclusive: pushing one down releases the
        // other.
        b[i]->SetGroupIndex(1);
        b[i]->OnClick = TNotifyEvent::Callable([&](TObject*) { ++clicks; });
    }
    ShowAndActivate(Form);
    Click(Form, QPoint(20, 20));
    EXPECT_TRUE(b[0]->Down());
    EXPECT_EQ(clicks, 1);
    Click(Form, QPoint(50, 20));
    EXPECT_TRUE(b[1]->Down());
    EXPECT_FALSE(b[0]->Down());
    // Without AllowAllUp the down button stays down.
    Click(Form, QPoint(50, 20));
    EXPECT_TRUE(b[1]->Down());
    // A press released outside does not click.
    MousePress(Form, QPoint(20, 20));
    MouseMoveTo(Form, QPoint(200, 200), Qt::LeftButton);
    MouseRelease(Form, QPoint(200, 200));
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(b[1]->Down());
}

using CheckListTest = ComFixture;

TEST_F(CheckListTest, UserToggleFiresClickCheckCodeDoesNot) {
    auto* cl = new TCheckListBox(Form);
    cl->SetParent(Form);
    cl->Items()->SetCommaText(QStringLiteral("a,b,c"));
    int clickChecks = 0;
    cl->OnClickCheck = TNotifyEvent::Callable([&](TObject*) { ++clickChecks; });
    // A check set by code before the widget exists does not fire OnClickCheck.
    cl->SetChecked(1, true);
    EXPECT_TRUE(cl->Checked(1));
    ShowAndActivate(Form);
    auto* l = qobject_cast<QListWidget*>(cl->Widget());
    EXPECT_EQ(l->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(clickChecks, 0);
    // Setting the state on the QListWidget item stands for a user's click. It must fire
    // OnClickCheck exactly once.
    l->item(0)->setCheckState(Qt::Checked); // as the user's click does
    EXPECT_TRUE(cl->Checked(0));
    EXPECT_EQ(clickChecks, 1);
    // Inserting "z" at 0 shifts the states with their items. The checks on "a" and "b" move to
    // indexes 1 and 2, and "z" starts unchecked.
    cl->Items()->Insert(0, QStringLiteral("z"));
    EXPECT_TRUE(cl->Checked(1));
    EXPECT_TRUE(cl->Checked(2));
    EXPECT_FALSE(cl->Checked(0));
    // Index 9 is past the 4 items and throws EListError.
    EXPECT_THROW(cl->Checked(9), EListError);
}

TEST_F(CheckListTest, StatesMoveWithTheirItems) {
    auto* cl = new TCheckListBox(Form);
    cl->SetParent(Form);
    cl->Items()->SetCommaText(QStringLiteral("c,a,b"));
    cl->SetChecked(0, true);      // c
    // Starting state: "c" at 0 is checked and "b" at 2 is disabled. Each step below must keep both
    // with their item, wherever the item goes.
    cl->SetItemEnabled(2, false); // b
    // Concatenates the texts of the checked items in list order. Only "c" is checked, so it must
    // always yield "c".
    auto checkedText = [&] {
        QString r;
        for (int i = 0; i < cl->Items()->Count(); ++i)
            if (cl->Checked(i)) r += cl->Items()->Strings(i);
        return r;
    };
    auto verify = [&](const char* order, const char* step) {
        EXPECT_EQ(cl->Items()->CommaText(), QString::fromLatin1(order)) << step;
        EXPECT_EQ(checkedText(), QStringLiteral("c")) << step;
        EXPECT_FALSE(cl->ItemEnabled(cl->Items()->IndexOf(QStringLiteral("b")))) << step;
        EXPECT_TRUE(cl->ItemEnabled(cl->Items()->IndexOf(QStringLiteral("a")))) << step;
    };
    // Exchange(0,1) turns "c,a,b" into "a,c,b". Move(1,2) then turns it into "a,b,c".
    cl->Items()->Exchange(0, 1);
    verify("a,c,b", "exchange");
    cl->Items()->Move(1, 2);
    verify("a,b,c", "move");
    ShowAndActivate(Form); // from here the widget shows them too
    // With the widget shown, Move(2,0) turns "a,b,c" back into "c,a,b". The widget has to move the
    // states too.
    cl->Items()->Move(2, 0);
    verify("c,a,b", "move with a window");
    // The inserted "d" at index 1 starts unchecked and enabled, giving "c,d,a,b".
    cl->Items()->Insert(1, QStringLiteral("d"));
    verify("c,d,a,b", "insert");
    // Deleting "c" leaves "d,a,b", and index 1 is then "a". Sorting gives "a,b,d", with "a"
    // checked at 0, "b" disabled at 1 and "d" unchecked at 2.
    cl->Items()->Delete(0);
    cl->SetChecked(1, true); // a
    cl->SetSorted(true);
    EXPECT_EQ(cl->Items()->CommaText(), QStringLiteral("a,b,d"));
    EXPECT_TRUE(cl->Checked(0));
    EXPECT_FALSE(cl->Checked(2));
    EXPECT_FALSE(cl->ItemEnabled(1));
    auto* l = qobject_cast<QListWidget*>(cl->Widget());
    EXPECT_EQ(l->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(l->item(2)->checkState(), Qt::Unchecked);
}

TEST_F(CheckListTest, ChangingItemTextByCodeIsNoToggle) {
    auto* cl = new TCheckListBox(Form);
    cl->SetParent(Form);
    cl->Items()->SetCommaText(QStringLiteral("a,b"));
    cl->SetChecked(1, true);
    int clickChecks = 0;
    cl->OnClickCheck = TNotifyEvent::Callable([&](TObject*) { ++clickChecks; });
    ShowAndActivate(Form);
    // Replacing the texts keeps each row's state: "x" stays unchecked and "y" stays checked, with
    // no OnClickCheck.
    cl->Items()->SetStrings(0, QStringLiteral("x"));
    cl->Items()->SetStrings(1, QStringLiteral("y"));
    EXPECT_FALSE(cl->Checked(0));
    EXPECT_TRUE(cl->Checked(1));
    EXPECT_EQ(clickChecks, 0);
    // Space on the focused item is the user's toggle.
    cl->SetFocus();
    cl->SetItemIndex(0);
    PumpEvents(5);
    // Space, with text " ", on the focused item 0 is a user toggle. It checks the item and fires
    // OnClickCheck once.
    SendKey(cl, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(cl->Checked(0));
    EXPECT_EQ(clickChecks, 1);
}

using MenuTest = ComFixture;

TEST_F(MenuTest, PopupRunsTheChosenItemAndShortCutsFindItems) {
    auto* pm = new TPopupMenu(Form);
    auto* a = new TMenuItem(pm);
    a->SetCaption(QStringLiteral("&Copy"));
    a->SetShortCut(ShortCut('C', {ssCtrl}));
    auto* sep = new TMenuItem(pm);
    sep->SetCaption(QStringLiteral("-"));
    auto* b = new TMenuItem(pm);
    b->SetCaption(QStringLiteral("Paste"));
    // One call adds all three items: Copy, the "-" separator and Paste.
    pm->Items()->Add({a, sep, b});
    int ran = 0;
    a->OnClick = TNotifyEvent::Callable([&](TObject*) { ++ran; });
    TPoint at;
    // The hook stands in for showing the menu. It records the position and returns a as the chosen
    // item, so Popup runs a's OnClick once.
    SetPopupMenuHook([&](TPopupMenu*, int x, int y) {
        at = {x, y};
        return a;
    });
    pm->Popup(100, 120);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(at, TPoint(100, 120));
    EXPECT_TRUE(sep->IsLine());
    // "copy" finds the "&Copy" item: the assertion requires Find to ignore the '&' and the case.
    EXPECT_EQ(pm->Items()->Find(QStringLiteral("copy")), a);
    EXPECT_EQ(ShortCutToText(a->ShortCut()), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+C")), a->ShortCut());
    // A WM_KEYDOWN for 'C' with Control marked down matches a's Ctrl+C. IsShortCut runs a's
    // OnClick, bringing the count to 2.
    TMessage key{WM_KEYDOWN, 'C', 0, 0};
    SetKeyDown(VK_CONTROL, true);
    EXPECT_TRUE(pm->IsShortCut(key));
    // Control is marked up again so the key state does not carry into later checks.
    SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(ran, 2);
    // The menu holds 3 items, so index 5 throws. Adding a, already in the menu, throws EMenuError
    // too.
    EXPECT_THROW(pm->Items()->Items(5), EMenuError);
    EXPECT_THROW(pm->Items()->Add(a), EMenuError);
}

TEST_F(MenuTest, RightClickOpensTheControlsPopupMenuAtTheCursor) {
    auto* pm = new TPopupMenu(Form);
    pm->Items()->Add(new TMenuItem(pm));
    auto* p = new TPanel(Form);
    p->SetParent(Form);
    p->SetBounds(10, 10, 100, 100);
    p->SetPopupMenu(pm);
    TPoint at;
    int shown = 0;
    // The hook returns nullptr, so nothing is chosen. It checks that the right-clicked panel is
    // named as the popup component.
    SetPopupMenuHook([&](TPopupMenu* m, int x, int y) {
        ++shown;
        at = {x, y};
        EXPECT_EQ(m->PopupComponent(), p);
        return nullptr;
    });
    ShowAndActivate(Form);
    Click(p, QPoint(20, 30), Qt::RightButton);
    EXPECT_EQ(shown, 1);
    // The position is in screen coordinates: the client point (20,30) mapped through the panel's
    // ClientToScreen.
    EXPECT_EQ(at, p->ClientToScreen({20, 30}));
}

// A control that popped a shared menu up, and the focused item of a list view, freed by Free() or
// by delete: neither the menu nor the list view names it after, and the list view's other items
// stay whole.
TEST_F(MenuTest, FreedPopupComponentAndFocusedListItemAreLetGo) {
    auto* pm = new TPopupMenu(Form);
    pm->Items()->Add(new TMenuItem(pm));
    // The hook picks nothing, so the right clicks below return at once.
    SetPopupMenuHook([](TPopupMenu*, int, int) { return nullptr; });
    auto* lv = new TListView(Form);
    lv->SetParent(Form);
    lv->SetBounds(120, 10, 200, 120);
    lv->SetViewStyle(vsReport);
    lv->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    ShowAndActivate(Form);
    // Both passes run the same steps, freeing with Free() in the first and with delete in the
    // second.
    for (const bool byDelete : {false, true}) {
        SCOPED_TRACE(byDelete ? "delete" : "Free()");
        const auto free = [byDelete](TObject* O) {
            if (byDelete)
                delete O;
            else
                O->Free();
        };
        auto* p = new TPanel(Form);
        p->SetParent(Form);
        p->SetBounds(10, 10, 100, 100);
        p->SetPopupMenu(pm);
        Click(p, QPoint(20, 30), Qt::RightButton);
        ASSERT_EQ(pm->PopupComponent(), p);
        free(p);
        EXPECT_EQ(pm->PopupComponent(), nullptr);

        // The items are cleared and refilled so each pass starts from item0, item1 and item2.
        lv->Items()->Clear();
        for (int i = 0; i < 3; ++i)
            lv->Items()->Add()->SetCaption(QStringLiteral("item%1").arg(i));
        TListItem* focused = lv->Items()->Item(1);
        // Selecting item1 also makes it the focused item, as the assertion requires.
        lv->SetSelected(focused);
        ASSERT_EQ(lv->ItemFocused(), focused);
        // Freeing item1 leaves 2 items, with item2 now at index 1. Both the focus and the
        // selection must become null.
        free(focused);
        EXPECT_EQ(lv->ItemFocused(), nullptr);
        ASSERT_EQ(lv->Items()->Count(), 2);
        EXPECT_EQ(lv->Items()->Item(1)->Caption(), QStringLiteral("item2"));
        EXPECT_EQ(lv->Selected(), nullptr);
        auto* tree = qobject_cast<QTreeWidget*>(lv->Widget());
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        PumpEvents();
    }
}


// Named by a program rather than by a right click: a menu's component owned elsewhere or by no
// one, a list view's focus given an item of another list, and a style hook's control, each
// freed: nothing names it after, and a popup that follows names no component.
TEST_F(MenuTest, ComponentsNamedByAProgramAreLetGoWhenFreed) {
    auto* pm = new TPopupMenu(Form);
    pm->Items()->Add(new TMenuItem(pm));
    // shownWith starts as Form, not null. A popup that names no component therefore shows up as a
    // change to null.
    TComponent* shownWith = Form;
    SetPopupMenuHook([&](TPopupMenu* m, int, int) {
        shownWith = m->PopupComponent();
        return nullptr;
    });
    auto* elsewhere = new TForm(nullptr);
    // The panel is owned by no one in one pass and by another form in the other. Each is deleted
    // by hand while it is still the menu's popup component.
    for (TComponent* owner : {static_cast<TComponent*>(nullptr), static_cast<TComponent*>(elsewhere)}) {
        SCOPED_TRACE(owner ? "owned by another form" : "owned by no one");
        auto* p = new TPanel(owner);
        pm->SetPopupComponent(p);
        delete p;
        EXPECT_EQ(pm->PopupComponent(), nullptr);
        // A popup after the deletion must pass the hook a null component.
        pm->Popup(10, 10);
        EXPECT_EQ(shownWith, nullptr);
    }
    elsewhere->Free();

    auto* lv = new TListView(Form);
    auto* other = new TListView(Form);
    lv->Items()->Add()->SetCaption(QStringLiteral("mine"));
    TListItem* foreign = other->Items()->Add();
    // lv's focus is given an item that belongs to "other". Deleting that item from "other" must
    // clear lv's focus all the same.
    lv->SetItemFocused(foreign);
    foreign->Delete();
    EXPECT_EQ(lv->ItemFocused(), nullptr);

    auto* hooked = new TPanel(nullptr);
    // The style hook lives on the stack. When its panel is freed, Control() must become null.
    TScrollBoxStyleHook hook(hooked);
    ASSERT_EQ(hook.Control(), hooked);
    hooked->Free();
    EXPECT_EQ(hook.Control(), nullptr);
}

} // namespace
