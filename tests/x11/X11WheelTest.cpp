// The mouse wheel under real X input over every scrollable control of the platform: the control
// under the pointer scrolls, a turn nothing takes goes on to the window around it, and a
// wrapped control that has a value (a closed combo box) keeps it.

#include "XInput.h"

#include "lib/grids/GridsEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include <functional>

using namespace xinput;

namespace {

// A grid of 40 columns and 60 rows that draws nothing.
class TWheelGrid : public TCustomGridEh {
    KVT_CLASS(TWheelGrid, TCustomGridEh)
public:
    // The grid's column and row counts are set in the constructor, so every test that places the
    // grid finds them in place before the form is settled and the pointer moves over it.
    explicit TWheelGrid(TComponent* AOwner) : TCustomGridEh(AOwner) {
        SetColCount(40);
        SetRowCount(60);
    }
    // Cells draw nothing because the tests read only Row, LeftCol and TopRow, never the pixels on
    // the screen.
    void DrawCell(int, int, const TRect&, TGridDrawState) override {}
};

// The position of a wrapped scroll area's bar, as Qt shows it.
int AreaPos(TWinControl* Control, Qt::Orientation Orientation) {
    // Answers -1 when the control's widget is not a Qt scroll area; a case reading such a control
    // would then never see its position grow, and its wait would time out.
    auto* area = qobject_cast<QAbstractScrollArea*>(Control->Widget());
    if (!area) return -1;
    // Reads the bar that the orientation picks. The value is in the bar's own units, so the tests
    // only compare readings with each other.
    return (Orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar())->value();
}

class X11Wheel : public XInputTest {
protected:
    // The fixture's setup shows an active 500 by 400 form for each test, and the test builds its
    // controls on that form.
    void SetUp() override {
        XInputTest::SetUp();
        // When the base setup skipped the test (no Xvfb) or failed it, no display can be relied
        // on, so no form is shown.
        if (IsSkipped() || HasFatalFailure()) return;
        // ShowForm waits until the window is exposed, framed by any window manager, placed and
        // active, so screen points computed from ClientToScreen land where the controls really
        // show.
        ShowForm(500, 400);
    }
    template <class T>
    static T* Put(TWinControl* Parent, int Left, int Top, int Width, int Height) {
        auto* c = Create<T>(Parent);
        c->SetParent(Parent);
        c->SetBounds(Left, Top, Width, Height);
        return c;
    }
    static String Lines(int Count, int Width) {
        String s;
        for (int i = 0; i < Count; ++i)
            s += QStringLiteral("Line %1 ").arg(i) + String(Width, QLatin1Char('x')) + QStringLiteral("\r\n");
        return s;
    }
    // A hundred items, so a 150-high list holds more than it shows and TopIndex has room to grow.
    static void FillList(TCustomListBox* List) {
        for (int i = 0; i < 100; ++i)
            List->Items()->Add(QStringLiteral("Item %1").arg(i));
    }
    // A scroll box whose content reaches beyond it both ways; the content is a panel.
    TScrollBox* ScrollBoxWithPanel(TPanel** Content = nullptr) {
        auto* box = Put<TScrollBox>(Form, 10, 10, 300, 200);
        box->SetAutoScroll(true);
        auto* panel = Put<TPanel>(box, 0, 0, 1000, 1000);
        if (Content) *Content = panel;
        return box;
    }
};

} // namespace

// Each control turned or tilted under the pointer scrolls that way and back; nothing else moves.
TEST_F(X11Wheel, ScrollsTheControlUnderThePointer) {
    // Sideways picks the tilt buttons instead of the turn buttons. Make fills in the control to
    // point at and the two checks.
    struct Case {
        const char* Name;
        bool Sideways;
        // Builds the controls; answers the control to point at and the position that must move,
        // and checks what must stay.
        std::function<void(TControl*& Over, std::function<int()>& Pos, std::function<void()>& Stays)> Make;
    };
    const Case cases[] = {
        {"list box", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* l = Put<TListBox>(Form, 10, 10, 200, 150);
             FillList(l);
             over = l;
             pos = [l] { return l->TopIndex(); };
             stays = [l] { EXPECT_EQ(l->ItemIndex(), -1) << "the wheel selects nothing"; };
         }},
        {"check-list box", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* l = Put<TCheckListBox>(Form, 10, 10, 200, 150);
             FillList(l);
             over = l;
             pos = [l] { return l->TopIndex(); };
             stays = [l] {
                 EXPECT_EQ(l->ItemIndex(), -1);
                 for (int i = 0; i < l->Count(); ++i)
                     EXPECT_FALSE(l->Checked(i)) << i;
             };
         }},
        {"memo", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             auto* m = Put<TMemo>(Form, 10, 10, 200, 150);
             m->SetScrollBars(ssVertical);
             m->Lines()->SetText(Lines(100, 2));
             over = m;
             pos = [m] { return AreaPos(m, Qt::Vertical); };
         }},
        {"memo without scroll bars", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             auto* m = Put<TMemo>(Form, 10, 10, 200, 150);
             m->Lines()->SetText(Lines(100, 2));
             over = m;
             pos = [m] { return AreaPos(m, Qt::Vertical); };
         }},
        {"list view", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             auto* v = Put<TListView>(Form, 10, 10, 250, 150);
             v->SetViewStyle(vsReport);
             v->Columns()->Add()->SetWidth(200);
             for (int i = 0; i < 100; ++i)
                 v->Items()->Add()->SetCaption(QStringLiteral("Item %1").arg(i));
             over = v;
             pos = [v] { return AreaPos(v, Qt::Vertical); };
         }},
        {"scroll box", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             TPanel* panel = nullptr;
             TScrollBox* box = ScrollBoxWithPanel(&panel);
             // Narrowed to 200 inside the 300-wide box, the panel no longer overflows sideways, so
             // the box is left with vertical range only.
             panel->SetWidth(200);
             over = box; // beside the panel, on the box itself
             pos = [box] { return box->VertScrollBar()->Position(); };
         }},
        {"scroll box, over its content", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             TPanel* panel = nullptr;
             TScrollBox* box = ScrollBoxWithPanel(&panel);
             // The label sits at 10,10 on the panel, at the box's top left, and gets no wheel of
             // its own, so a turn over it can only reach the box.
             over = Put<TLabel>(panel, 10, 10, 80, 20); // a graphic control on the panel
             pos = [box] { return box->VertScrollBar()->Position(); };
         }},
        {"list box in a scroll box", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             TPanel* panel = nullptr;
             TScrollBox* box = ScrollBoxWithPanel(&panel);
             auto* l = Put<TListBox>(panel, 10, 10, 200, 150);
             FillList(l);
             over = l;
             pos = [l] { return l->TopIndex(); };
             // The inner list takes the turn: the surrounding box, which also has range, must stay
             // at its top.
             stays = [box] { EXPECT_EQ(box->VertScrollBar()->Position(), 0) << "the box around stays"; };
         }},
        {"grid", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             auto* g = Put<TWheelGrid>(Form, 10, 10, 300, 200);
             over = g;
             // For the grid the wheel is read through Row, the current row, and not through
             // TopRow.
             pos = [g] { return g->Row(); };
         }},
        {"memo, tilted", true,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* m = Put<TMemo>(Form, 10, 10, 200, 150);
             // Both bars, no wrapping and three very long lines give the memo horizontal range but
             // no vertical range. That is why the vertical position must stay 0.
             m->SetScrollBars(ssBoth);
             m->SetWordWrap(false);
             m->Lines()->SetText(Lines(3, 200));
             over = m;
             pos = [m] { return AreaPos(m, Qt::Horizontal); };
             stays = [m] { EXPECT_EQ(AreaPos(m, Qt::Vertical), 0); };
         }},
        {"list view, tilted", true,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* v = Put<TListView>(Form, 10, 10, 250, 150);
             v->SetViewStyle(vsReport);
             for (int c = 0; c < 3; ++c)
                 v->Columns()->Add()->SetWidth(300);
             for (int i = 0; i < 100; ++i)
                 v->Items()->Add()->SetCaption(QStringLiteral("Item %1").arg(i));
             over = v;
             pos = [v] { return AreaPos(v, Qt::Horizontal); };
             stays = [v] { EXPECT_EQ(AreaPos(v, Qt::Vertical), 0); };
         }},
        {"scroll box, tilted", true,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             // The full 1000 by 1000 panel overflows both ways. The tilt must move only the
             // horizontal bar.
             TScrollBox* box = ScrollBoxWithPanel();
             over = box; // on the panel that fills it
             pos = [box] { return box->HorzScrollBar()->Position(); };
             stays = [box] { EXPECT_EQ(box->VertScrollBar()->Position(), 0); };
         }},
        {"grid, tilted", true,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* g = Put<TWheelGrid>(Form, 10, 10, 300, 200);
             over = g;
             pos = [g] { return g->LeftCol(); };
             stays = [g] { EXPECT_EQ(g->TopRow(), 1); };
         }},
    };
    // Each case builds fresh controls on the form and removes them again at the end, so no case
    // sees another's controls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TControl* over = nullptr;
        std::function<int()> pos;
        // Cases that leave stays unset check nothing beyond the position.
        std::function<void()> stays = [] {};
        c.Make(over, pos, stays);
        // Settle sends a mark through the X server and waits for it, so the layout and showing of
        // the new controls are handled before the pointer comes.
        Settle();
        MoveTo(over, {over->Width() / 2 + 2, over->Height() / 2 + 2});
        // The start is read only after the pointer is over the control and the motion has been
        // handled.
        const int start = pos();
        const auto turn = [&](int notches) { c.Sideways ? WheelSideways(notches) : Wheel(notches); };
        // With Sideways false this is Wheel(-1), one press of button 5 (down). With Sideways true
        // it is WheelSideways(1), one press of button 7 (to the right).
        turn(-1 + 2 * c.Sideways); // down, or to the right
        // WaitUntil also answers false as soon as an exception has reached the application, and
        // the failure carries both readings.
        EXPECT_TRUE(WaitUntil([&] { return pos() > start; })) << start << " -> " << pos();
        stays();
        const int moved = pos();
        // The opposite notch: Wheel(1) is button 4 (up), and WheelSideways(-1) is button 6 (to the
        // left).
        turn(1 - 2 * c.Sideways); // up, or to the left
        EXPECT_TRUE(WaitUntil([&] { return pos() < moved; })) << moved << " -> " << pos();
        // One notch each way must come back exactly to the start, so the step down and the step up
        // have to be equal.
        EXPECT_EQ(pos(), start);
        // Deleting the last child each time keeps the remaining indexes valid. The count drops
        // with each deletion until the form is empty.
        while (Form->ControlCount() > 0)
            delete Form->Controls(Form->ControlCount() - 1);
        // Settles the deletions before the next case shows its controls at the same place.
        Settle();
    }
}

// A closed combo box keeps its item under the wheel; its open list scrolls without choosing.
TEST_F(X11Wheel, ComboBoxListScrollsAndTheItemStays) {
    auto* combo = Put<TComboBox>(Form, 10, 10, 200, 24);
    // A drop-down list has no edit part: the closed combo shows only the chosen item.
    combo->SetStyle(csDropDownList);
    // More than the screen holds: a style may show every item of a closed-list combo.
    for (int i = 0; i < 300; ++i)
        combo->Items()->Add(QStringLiteral("Item %1").arg(i));
    // Item 5 leaves room on both sides, so a wheel the combo took would change the item either
    // way.
    combo->SetItemIndex(5);
    int changes = 0;
    // Counting OnChange catches a change and its return: down then up would leave ItemIndex at 5
    // but count two changes.
    combo->OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    combo->SetFocus();
    Settle();
    MoveTo(combo, {20, 12});
    // One notch down, then one up. Only the change count tells whether either notch chose an item.
    Wheel(-1);
    Wheel(1);
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(changes, 0);

    // Key presses Alt, then Down, releases them in reverse order, and settles.
    Key("alt+Down");
    // The combo's Qt widget is a QComboBox; its view is the list shown when the combo is open.
    auto* view = static_cast<QComboBox*>(combo->Widget())->view();
    // ASSERT, because every step after this one needs the open list.
    ASSERT_TRUE(WaitUntil([&] { return combo->DroppedDown() && view->isVisible(); }));
    const int top = view->verticalScrollBar()->value();
    // The open list is not a platform control, so the pointer goes to the centre of its viewport
    // in screen coordinates.
    MoveToScreen(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
    Wheel(-2);
    EXPECT_TRUE(WaitUntil([&] { return view->verticalScrollBar()->value() > top; }));
    // Escape closes the list without choosing. Even after scrolling, the item must still be 5 and
    // no change must have been heard.
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(changes, 0);
}

// A disabled list or memo takes no wheel; with Shift or Ctrl held an enabled one leaves the
// turn to its parent, so neither scrolls (no page step, no zoom behind the platform's back).
TEST_F(X11Wheel, DisabledOrWithShiftOrCtrlTheControlDoesNotScroll) {
    auto* l = Put<TListBox>(Form, 10, 10, 200, 150);
    FillList(l);
    auto* m = Put<TMemo>(Form, 220, 10, 200, 150);
    m->Lines()->SetText(Lines(100, 2));
    // Ctrl with the wheel could change the memo's text size; the size is compared at the end.
    const int fontSize = m->Font()->Size();
    // Each reader is paired with the control of the same index in controls.
    const std::function<int()> pos[] = {[l] { return l->TopIndex(); }, [m] { return AreaPos(m, Qt::Vertical); }};
    TWinControl* controls[] = {l, m};
    for (int k = 0; k < 2; ++k) {
        TWinControl* c = controls[k];
        SCOPED_TRACE(k == 0 ? "list box" : "memo");
        // The middle of the 200 by 150 control.
        MoveTo(c, {100, 75});
        c->SetEnabled(false);
        Settle();
        Wheel(-1);
        // Nothing is expected to change, so there is no condition to wait on. Settle makes sure
        // the turn was read and handled before the position is checked.
        Settle();
        EXPECT_EQ(pos[k](), 0) << "disabled";
        c->SetEnabled(true);
        Settle();
        for (const char* mod : {"Shift_L", "Control_L"}) {
            // The modifier is held only around the turn and released before the check.
            KeyDown(mod);
            Wheel(-1);
            KeyUp(mod);
            Settle();
            EXPECT_EQ(pos[k](), 0) << mod;
        }
        // A plain turn that scrolls shows the control had range all along, so the zeros above were
        // not just nothing to scroll.
        Wheel(-1);
        EXPECT_TRUE(WaitUntil([&] { return pos[k]() > 0; })) << "without a modifier it scrolls";
    }
    EXPECT_EQ(m->Font()->Size(), fontSize);
}

// Over a disabled control, whatever its kind, or over one in a disabled parent, the turn goes to
// the window around: the scroll box holding it scrolls, and the control neither moves nor hears
// of the turn.
TEST_F(X11Wheel, OverADisabledControlTheWindowAroundScrolls) {
    struct Case {
        const char* Name;
        bool Sideways;
        bool InDisabledParent; // else the control itself is disabled
        // Builds the control on Parent; answers it and sets what must stay as it is.
        std::function<TWinControl*(TWinControl* Parent, std::function<int()>& Value)> Make;
    };
    const Case cases[] = {
        {"list box", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* l = Put<TListBox>(p, 10, 10, 200, 150);
             FillList(l);
             // Packs both values into one number so a single comparison covers them. For example,
             // TopIndex 3 and no selection give 2999. ItemIndex stays below 1000 with 100 items,
             // so no two states share a number.
             value = [l] { return l->TopIndex() * 1000 + l->ItemIndex(); };
             return l;
         }},
        {"memo", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* m = Put<TMemo>(p, 10, 10, 200, 150);
             m->SetScrollBars(ssVertical);
             m->Lines()->SetText(Lines(100, 2));
             value = [m] { return AreaPos(m, Qt::Vertical); };
             return m;
         }},
        {"list view", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* v = Put<TListView>(p, 10, 10, 250, 150);
             v->SetViewStyle(vsReport);
             v->Columns()->Add()->SetWidth(200);
             for (int i = 0; i < 100; ++i)
                 v->Items()->Add()->SetCaption(QStringLiteral("Item %1").arg(i));
             value = [v] { return AreaPos(v, Qt::Vertical); };
             return v;
         }},
        {"edit", false, false,
         [](TWinControl* p, std::function<int()>&) { return Put<TEdit>(p, 10, 10, 150, 24); }},
        {"combo box", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* c = Put<TComboBox>(p, 10, 10, 150, 24);
             c->SetStyle(csDropDownList);
             for (int i = 0; i < 20; ++i)
                 c->Items()->Add(QStringLiteral("Item %1").arg(i));
             c->SetItemIndex(5);
             value = [c] { return c->ItemIndex(); };
             return c;
         }},
        {"button", false, false,
         [](TWinControl* p, std::function<int()>&) { return Put<TButton>(p, 10, 10, 100, 25); }},
        {"check box", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* c = Put<TCheckBox>(p, 10, 10, 100, 20);
             value = [c] { return int(c->Checked()); };
             return c;
         }},
        {"grid", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* g = Put<TWheelGrid>(p, 10, 10, 250, 150);
             // Row times 1000 plus TopRow; 60 rows keep TopRow below 1000, so the parts cannot
             // overlap.
             value = [g] { return g->Row() * 1000 + g->TopRow(); };
             return g;
         }},
        {"number editor", false, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* n = Put<TDBNumberEditEh>(p, 10, 10, 150, 24);
             n->SetValue(Variant(5));
             value = [n] { return n->Value().AsInteger(); };
             return n;
         }},
        {"list box in a disabled panel", false, true,
         [](TWinControl* p, std::function<int()>& value) {
             auto* l = Put<TListBox>(p, 10, 10, 200, 150);
             FillList(l);
             value = [l] { return l->TopIndex(); };
             return l;
         }},
        {"memo, tilted", true, false,
         [](TWinControl* p, std::function<int()>& value) {
             auto* m = Put<TMemo>(p, 10, 10, 200, 150);
             m->SetScrollBars(ssBoth);
             m->SetWordWrap(false);
             m->Lines()->SetText(Lines(3, 200));
             value = [m] { return AreaPos(m, Qt::Horizontal); };
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPanel* content = nullptr;
        TScrollBox* box = ScrollBoxWithPanel(&content);
        TWinControl* parent = content;
        if (c.InDisabledParent) {
            // The disabled panel sits at 5,5 inside the content and holds the control, which
            // itself stays enabled.
            parent = Put<TPanel>(content, 5, 5, 280, 180);
            parent->SetEnabled(false);
        }
        // Cases without a value keep this reader, which always answers 0.
        std::function<int()> value = [] { return 0; };
        TWinControl* over = c.Make(parent, value);
        // The control is disabled only after Make has built and filled it.
        if (!c.InDisabledParent) over->SetEnabled(false);
        int heard = 0;
        // A disabled control must not even get OnMouseWheel; each call adds one to heard.
        over->OnMouseWheel = TMouseWheelEvent::Callable([&](TObject*, TShiftState, int, TPoint, bool&) { ++heard; });
        Settle();
        const int before = value();
        // The box bar that must move is chosen by the case's direction. It starts at 0, as the new
        // box is at its origin.
        TControlScrollBar* bar = c.Sideways ? box->HorzScrollBar() : box->VertScrollBar();
        MoveTo(over, {over->Width() / 2, over->Height() / 2});
        // WheelSideways(1) sends button 7 (to the right), and Wheel(-1) sends button 5 (down).
        c.Sideways ? WheelSideways(1) : Wheel(-1); // to the right, or down
        EXPECT_TRUE(WaitUntil([&] { return bar->Position() > 0; })) << "the box around stays";
        EXPECT_EQ(value(), before);
        EXPECT_EQ(heard, 0);
        // Deleting the form's children removes the box, its panel and the control under test
        // together.
        while (Form->ControlCount() > 0)
            delete Form->Controls(Form->ControlCount() - 1);
        Settle();
    }
}
