// The tool's main window under real X input: Tab walks each page the way it is laid out.

#include "X11ToolFixture.h"

#include "app/ControlEventsTable.h"
#include "app/MainUnit.h"
#include "app/Rs485Unit.h"
#include "app/UnitsUnit.h"
#include "app/Wiegant26Unit.h"
#include "events/EventEditUnit.h"
#include "lib/dbgrid/DBGridEh.h"
#include "lib/lang/LangUnit.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace xinput;

namespace {

class X11MainWindow : public X11ToolWindowsTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OpenToolWindows();
        if (HasFatalFailure()) return;
        ShowAndActivate(Main);
    }

    // The controls real Tab presses reach from Start, Start first, until the focus leaves Page
    // or comes back.
    std::vector<TWinControl*> TabWalk(TWinControl* Start, TWinControl* Page) {
        Start->SetFocus();
        Settle();
        std::vector<TWinControl*> seen{Start};
        for (int i = 0; i < 200; ++i) {
            Key("Tab");
            TWinControl* f = FindControlOfWidget(QApplication::focusWidget());
            bool inside = false;
            for (TControl* c = f; c; c = c->Parent())
                inside = inside || c == Page;
            if (!f || !inside || f == Start) break;
            seen.push_back(f);
        }
        return seen;
    }

    static int Position(const std::vector<TWinControl*>& Walk, TWinControl* Control) {
        auto it = std::find(Walk.begin(), Walk.end(), Control);
        return it == Walk.end() ? -1 : int(it - Walk.begin());
    }

    // The order in which the walk reached the given controls, as their index in Controls.
    template <class Range>
    static std::vector<int> ReachedOrder(const std::vector<TWinControl*>& Walk, const Range& Controls) {
        std::vector<std::pair<int, int>> at; // (position in the walk, index)
        int index = 0;
        for (TWinControl* c : Controls)
            at.emplace_back(Position(Walk, c), index++);
        std::sort(at.begin(), at.end());
        std::vector<int> order;
        for (const auto& [pos, i] : at)
            order.push_back(pos < 0 ? -1 : i);
        return order;
    }

    // Indexes of Controls sorted left to right on the screen.
    template <class Range> static std::vector<int> ScreenOrder(const Range& Controls) {
        std::vector<std::pair<int, int>> at;
        int index = 0;
        for (TWinControl* c : Controls)
            at.emplace_back(c->ClientToScreen({0, 0}).X, index++);
        std::sort(at.begin(), at.end());
        std::vector<int> order;
        for (const auto& [x, i] : at)
            order.push_back(i);
        return order;
    }
};

} // namespace

TEST_F(X11MainWindow, TabFollowsTheScreenOnEveryPage) {
    // Gas analyser: the edits of the settings column, then its check boxes.
    Main->MainPageControl->SetActivePageIndex(0);
    Settle();
    auto walk = TabWalk(Main->DevBlowTimeoutLabeledEdit, Main->MainDeviceTabSheet);
    const int threshold = Position(walk, Main->DevMinResValueLabeledEdit);
    ASSERT_GE(threshold, 0);
    EXPECT_LT(threshold, Position(walk, Main->DevDispOnCheckBox));
    EXPECT_LT(Position(walk, Main->DevDispOnCheckBox), Position(walk, Main->DevSoundOnCheckBox));
    // The units edit, then the button beside it that opens the units dialog.
    EXPECT_LT(Position(walk, Main->DevUnitsLabeledEdit), Position(walk, Main->UnitsBitBtn));
    EXPECT_LT(Position(walk, Main->UnitsBitBtn), Position(walk, Main->DevDispOnCheckBox));

    // Interface block: the test card's and the base code's bytes left to right.
    Main->MainPageControl->SetActivePageIndex(1);
    Main->ControlPageControl->SetActivePageIndex(0);
    Settle();
    walk = TabWalk(Main->ControlTestCardEdit[0], Main->ControlOpenTabSheet);
    EXPECT_EQ(ReachedOrder(walk, Main->ControlTestCardEdit), ScreenOrder(Main->ControlTestCardEdit));
    EXPECT_EQ(ReachedOrder(walk, Main->ControlTestCardOutEdit), ScreenOrder(Main->ControlTestCardOutEdit));

    // RS-485: the keypad's keys row by row, F1 to F4 forwards.
    Main->MainPageControl->SetActivePageIndex(2);
    Main->RS485PageControl->SetActivePageIndex(0);
    Settle();
    walk = TabWalk(Main->WiegandKeyEdit[0], Main->RS485MainTabSheet);
    const std::array<TWinControl*, 4> fKeys = {Main->WiegandKeyEdit[12], Main->WiegandKeyEdit[13],
                                               Main->WiegandKeyEdit[14], Main->WiegandKeyEdit[15]};
    EXPECT_EQ(ReachedOrder(walk, fKeys), ScreenOrder(fKeys));
    EXPECT_LT(Position(walk, Main->WiegandKeyEdit[3]), Position(walk, Main->WiegandKeyEdit[4]));

    // Ethernet: speed and mode first, the IP settings below it after.
    Main->MainPageControl->SetActivePageIndex(3);
    Settle();
    walk = TabWalk(Main->EthModeComboBox, Main->EthTabSheet);
    ASSERT_GE(Position(walk, Main->EthStaticIPComboBox), 0);
    EXPECT_LT(Position(walk, Main->EthModeComboBox), Position(walk, Main->EthStaticIPComboBox));
}

// The RS-485 speed box entered by Tab or Shift+Tab selects the speed it shows, so a speed typed
// then replaces it (with the caret at the end, its six-character limit kept «960019»).
TEST_F(X11MainWindow, Rs485SpeedTypedAfterTabReplacesTheSpeed) {
    Main->MainPageControl->SetActivePage(Main->RS485TabSheet);
    Main->RS485PageControl->SetActivePage(Main->RS485MainTabSheet);
    Settle();
    TComboBox* speed = Main->RS485SpeedComboBox;
    // The control Tab comes from, found by going back from the box.
    Main->RS485Addr1Edit->SetFocus();
    Settle();
    Key("shift+Tab");
    ASSERT_TRUE(WaitUntil([&] { return speed->Focused(); }));
    Key("shift+Tab");
    TWinControl* before = FindControlOfWidget(QApplication::focusWidget());
    ASSERT_TRUE(before && before != speed);
    for (bool back : {true, false}) {
        SCOPED_TRACE(back ? "shift+Tab" : "Tab");
        speed->SetItemIndex(speed->Items()->IndexOf(QStringLiteral("9600")));
        ASSERT_EQ(speed->Text().toStdString(), "9600");
        (back ? static_cast<TWinControl*>(Main->RS485Addr1Edit) : before)->SetFocus();
        Settle();
        Key(back ? "shift+Tab" : "Tab");
        ASSERT_TRUE(WaitUntil([&] { return speed->Focused(); }));
        Type(QStringLiteral("19200"));
        EXPECT_EQ(speed->Text().toStdString(), "19200");
    }
}

// The RS-485 speed box has the edit's own menu: Copy, Cut, Undo and Paste act on the speed it
// shows, a pasted speed within its six characters.
TEST_F(X11MainWindow, Rs485SpeedBoxHasTheEditMenu) {
    Main->MainPageControl->SetActivePage(Main->RS485TabSheet);
    Main->RS485PageControl->SetActivePage(Main->RS485MainTabSheet);
    Settle();
    TComboBox* speed = Main->RS485SpeedComboBox;
    speed->SetItemIndex(speed->Items()->IndexOf(QStringLiteral("9600")));
    speed->SetFocus();
    Settle();
    speed->SelectAll();
    Clipboard()->SetAsText(QStringLiteral("zz"));
    ASSERT_TRUE(ChooseFromContextMenu(speed, QStringLiteral("edit-copy")));
    EXPECT_EQ(Clipboard()->AsText().toStdString(), "9600");
    ASSERT_TRUE(ChooseFromContextMenu(speed, QStringLiteral("edit-cut")));
    EXPECT_EQ(speed->Text().toStdString(), "");
    ASSERT_TRUE(ChooseFromContextMenu(speed, QStringLiteral("edit-undo")));
    EXPECT_EQ(speed->Text().toStdString(), "9600");
    speed->SelectAll();
    Clipboard()->SetAsText(QStringLiteral("1152000"));
    ASSERT_TRUE(ChooseFromContextMenu(speed, QStringLiteral("edit-paste")));
    EXPECT_EQ(speed->Text().toStdString(), "115200");
}

// The event editor: a click on the box of a parameterised item asks for that item's value (not
// the one selected before) and leaves only it checked; a click on the selected item asks again.
// The events table shows the whole text of a condition that its column cuts off as a tool tip,
// steady while the pointer moves inside the cell.
TEST_F(X11MainWindow, EventsGridShowsACutOffCondition) {
    Application->SetHintPause(50);
    Application->SetHintHidePause(60000);
    Main->MainPageControl->SetActivePageIndex(1);
    Main->ControlPageControl->SetActivePage(Main->ControlEventsTabSheet);
    TDBGridEh* grid = Main->ControlEventsDBGridEh;
    // The widest condition text, in the first row.
    const QFontMetrics fm(grid->Font()->ToQFont());
    int widest = 0;
    for (int c = 1; c < 32; ++c)
        if (fm.horizontalAdvance(GetConditionText(c)) > fm.horizontalAdvance(GetConditionText(widest)))
            widest = c;
    const String text = GetConditionText(widest);
    AppendControlEvent(Main->ControlEventsMemTableEh, widest << 3, 0);
    Main->ControlEventsMemTableEh->First();
    Settle();
    auto* condition = static_cast<TColumnEh*>(grid->Columns()->Items(0));
    ASSERT_GT(fm.horizontalAdvance(text), condition->Width()) << "the text does not fit its column";
    const TRect cell = grid->CellRect(1, 1);
    MoveTo(grid, {cell.Left + 20, (cell.Top + cell.Bottom) / 2});
    auto tip = [] {
        THintWindow* h = Application->HintWindow();
        return h && h->HandleAllocated() && IsWindowVisible(h->Handle()) ? h->Caption() : String();
    };
    ASSERT_TRUE(WaitUntil([&] { return !tip().isEmpty(); })) << "no tool tip";
    EXPECT_EQ(tip(), text);
    MoveTo(grid, {cell.Left + 24, (cell.Top + cell.Bottom) / 2 + 1});
    EXPECT_EQ(tip(), text) << "the tip stays while the pointer moves inside the cell";
}

// The wheel over the events grid moves through the events, and over the Ethernet block's file
// list scrolls the list; neither changes the chosen file or event's text.
TEST_F(X11MainWindow, WheelScrollsTheListsUnderThePointer) {
    TMemTableEh* events = Main->ControlEventsMemTableEh;
    for (int i = 0; i < 60; ++i)
        AppendControlEvent(events, (i % 32) << 3, 0);
    events->First();
    Main->MainPageControl->SetActivePageIndex(baInterface);
    Main->ControlPageControl->SetActivePage(Main->ControlEventsTabSheet);
    Settle();
    TDBGridEh* grid = Main->ControlEventsDBGridEh;
    MoveTo(grid, {grid->Width() / 2, grid->Height() / 2});
    const auto place = [&] { return std::make_pair(grid->TopRow(), events->RecNo()); };
    const auto start = place();
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return place() > start; }));
    Wheel(1);
    EXPECT_TRUE(WaitUntil([&] { return place() == start; }));

    TListView* files = Main->EthFilesListView;
    for (int i = 0; i < 60; ++i)
        files->Items()->Add()->SetCaption(QStringLiteral("file%1.bin").arg(i));
    files->SetItemIndex(0);
    Main->MainPageControl->SetActivePageIndex(baEthernet);
    Settle();
    QScrollBar* bar = static_cast<QAbstractScrollArea*>(files->Widget())->verticalScrollBar();
    MoveTo(files, {files->Width() / 2, files->Height() / 2});
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return bar->value() > 0; }));
    EXPECT_EQ(files->ItemIndex(), 0);
    Wheel(1);
    EXPECT_TRUE(WaitUntil([&] { return bar->value() == 0; }));
}

class X11EventEditor : public XInputTest {};

// The event editor's list of actions (more than it shows) scrolls under the wheel, and the
// wheel chooses nothing.
TEST_F(X11EventEditor, WheelScrollsTheActionList) {
    auto* editor = new TEventEditForm(nullptr);
    editor->SetEvent(0, 0);
    ShowAndActivate(editor);
    TCheckListBox* list = editor->StateCheckListBox;
    ASSERT_TRUE(list->Showing());
    ASSERT_GT(list->Items()->Count(), 80);
    ASSERT_EQ(list->TopIndex(), 0);
    const int chosen = list->ItemIndex();
    MoveTo(list, {list->Width() / 2, list->Height() / 2});
    Wheel(-2);
    EXPECT_TRUE(WaitUntil([&] { return list->TopIndex() > 0; }));
    Wheel(-30);
    const auto lastShown = [&] {
        const TRect r = list->ItemRect(list->Items()->Count() - 1);
        return r.Top >= 0 && r.Bottom <= list->ClientHeight();
    };
    EXPECT_TRUE(WaitUntil(lastShown)) << "the wheel reaches the last action: top " << list->TopIndex();
    Wheel(30);
    EXPECT_TRUE(WaitUntil([&] { return list->TopIndex() == 0; }));
    EXPECT_EQ(list->ItemIndex(), chosen);
    EXPECT_TRUE(list->Checked(0));
    for (int i = 1; i < list->Items()->Count(); ++i)
        EXPECT_FALSE(list->Checked(i)) << i;
    editor->Hide();
    delete editor;
}

TEST_F(X11EventEditor, AsksForTheClickedItem) {
    auto* editor = new TEventEditForm(nullptr);
    std::vector<std::pair<String, String>> prompts; // caption, default
    SetInputQueryHook([&](const String& caption, const String&, String& value) {
        prompts.push_back({caption, value});
        value = QStringLiteral("3");
        return true;
    });
    editor->SetEvent(0x01, 0x35); // control: "set the F bits by the mask 5", item 18
    ShowAndActivate(editor);
    TCheckListBox* list = editor->ControlCheckListBox;
    ASSERT_EQ(list->ItemIndex(), 18);
    String item17 = list->Items()->Strings(17);
    while (!item17.isEmpty() && item17.back().isDigit())
        item17.chop(1);
    Click(list, ListItemPoint(list, 17, true));
    ASSERT_EQ(prompts.size(), 1u) << "the press selects, the release toggles: one click";
    EXPECT_TRUE(prompts.front().first.startsWith(item17)) << prompts.front().first.toStdString();
    EXPECT_EQ(list->ItemIndex(), 17);
    for (int i = 0; i < list->Items()->Count(); ++i)
        EXPECT_EQ(list->Checked(i), i == 17) << i;
    EXPECT_EQ(list->Items()->Strings(17), item17 + QStringLiteral("3"));
    const size_t asked = prompts.size();
    Click(list, ListItemPoint(list, 17, false));
    ASSERT_EQ(prompts.size(), asked + 1) << "the selected item asks again";
    EXPECT_EQ(prompts.back().second, QStringLiteral("3"));
    EXPECT_TRUE(list->Checked(17));
    SetInputQueryHook(nullptr);
    editor->Hide();
    delete editor;
}

// One click on a parameterised item of the action list, or one key that reaches it, asks for its
// value once, with the real question box answered by Escape (the value stays): a click on the
// box or the text of an item not selected or already selected, Space on the item, an arrow key
// onto it.
TEST_F(X11EventEditor, OneQuestionPerClickOrKey) {
    auto* editor = new TEventEditForm(nullptr);
    editor->SetEvent(0x01, 0x35); // control: "set the F bits by the mask 5", item 18
    ShowAndActivate(editor);
    TCheckListBox* list = editor->ControlCheckListBox;
    ASSERT_EQ(list->ItemIndex(), 18);
    std::vector<String> asked; // the captions of the boxes shown
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QPointer<QInputDialog> box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        asked.push_back(box->windowTitle());
        // The box takes the keyboard once it is shown.
        WaitUntil([&] { return !box || box->isActiveWindow(); });
        Key("Escape");
        WaitUntil([&] { return !box || !box->isVisible(); });
    });
    answer.start();
    const struct {
        const char* Route;
        std::function<void()> Do;
        int Item;
    } routes[] = {
        {"box of an item not selected", [&] { Click(list, ListItemPoint(list, 17, true)); }, 17},
        {"box of the selected item", [&] { Click(list, ListItemPoint(list, 17, true)); }, 17},
        {"quick click on the box of an item not selected",
         [&] { QuickClick(list, ListItemPoint(list, 18, true)); }, 18},
        {"quick click on the box of the selected item",
         [&] { QuickClick(list, ListItemPoint(list, 18, true)); }, 18},
        {"text of an item not selected", [&] { Click(list, ListItemPoint(list, 16, false)); }, 16},
        {"text of the selected item", [&] { Click(list, ListItemPoint(list, 16, false)); }, 16},
        {"Down onto an item", [] { Key("Down"); }, 17},
        {"Space on the selected item", [] { Key("space"); }, 17},
        {"Up onto an item", [] { Key("Up"); }, 16},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.Route);
        asked.clear();
        r.Do();
        Settle();
        const String item = list->Items()->Strings(r.Item);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.empty() ? String() : asked.front(), item);
        EXPECT_EQ(list->ItemIndex(), r.Item);
        for (int i = 0; i < list->Items()->Count(); ++i)
            EXPECT_EQ(list->Checked(i), i == r.Item) << i;
    }
    answer.stop();
    editor->Hide();
    delete editor;
}
