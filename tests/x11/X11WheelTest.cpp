// The mouse wheel under real X input over every scrollable control of the platform: the control
// under the pointer scrolls, a turn nothing takes goes on to the window around it, and a
// wrapped control that has a value (a closed combo box) keeps it.

#include "XInput.h"

#include "lib/grids/GridsEh.h"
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
    explicit TWheelGrid(TComponent* AOwner) : TCustomGridEh(AOwner) {
        SetColCount(40);
        SetRowCount(60);
    }
    void DrawCell(int, int, const TRect&, TGridDrawState) override {}
};

// The position of a wrapped scroll area's bar, as Qt shows it.
int AreaPos(TWinControl* Control, Qt::Orientation Orientation) {
    auto* area = qobject_cast<QAbstractScrollArea*>(Control->Widget());
    if (!area) return -1;
    return (Orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar())->value();
}

class X11Wheel : public XInputTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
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
             panel->SetWidth(200);
             over = box; // beside the panel, on the box itself
             pos = [box] { return box->VertScrollBar()->Position(); };
         }},
        {"scroll box, over its content", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             TPanel* panel = nullptr;
             TScrollBox* box = ScrollBoxWithPanel(&panel);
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
             stays = [box] { EXPECT_EQ(box->VertScrollBar()->Position(), 0) << "the box around stays"; };
         }},
        {"grid", false,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>&) {
             auto* g = Put<TWheelGrid>(Form, 10, 10, 300, 200);
             over = g;
             pos = [g] { return g->Row(); };
         }},
        {"memo, tilted", true,
         [&](TControl*& over, std::function<int()>& pos, std::function<void()>& stays) {
             auto* m = Put<TMemo>(Form, 10, 10, 200, 150);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TControl* over = nullptr;
        std::function<int()> pos;
        std::function<void()> stays = [] {};
        c.Make(over, pos, stays);
        Settle();
        MoveTo(over, {over->Width() / 2 + 2, over->Height() / 2 + 2});
        const int start = pos();
        const auto turn = [&](int notches) { c.Sideways ? WheelSideways(notches) : Wheel(notches); };
        turn(-1 + 2 * c.Sideways); // down, or to the right
        EXPECT_TRUE(WaitUntil([&] { return pos() > start; })) << start << " -> " << pos();
        stays();
        const int moved = pos();
        turn(1 - 2 * c.Sideways); // up, or to the left
        EXPECT_TRUE(WaitUntil([&] { return pos() < moved; })) << moved << " -> " << pos();
        EXPECT_EQ(pos(), start);
        while (Form->ControlCount() > 0)
            delete Form->Controls(Form->ControlCount() - 1);
        Settle();
    }
}

// A closed combo box keeps its item under the wheel; its open list scrolls without choosing.
TEST_F(X11Wheel, ComboBoxListScrollsAndTheItemStays) {
    auto* combo = Put<TComboBox>(Form, 10, 10, 200, 24);
    combo->SetStyle(csDropDownList);
    // More than the screen holds: a style may show every item of a closed-list combo.
    for (int i = 0; i < 300; ++i)
        combo->Items()->Add(QStringLiteral("Item %1").arg(i));
    combo->SetItemIndex(5);
    int changes = 0;
    combo->OnChange = TNotifyEvent::Callable([&](TObject*) { ++changes; });
    combo->SetFocus();
    Settle();
    MoveTo(combo, {20, 12});
    Wheel(-1);
    Wheel(1);
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(changes, 0);

    Key("alt+Down");
    auto* view = static_cast<QComboBox*>(combo->Widget())->view();
    ASSERT_TRUE(WaitUntil([&] { return combo->DroppedDown() && view->isVisible(); }));
    const int top = view->verticalScrollBar()->value();
    MoveToScreen(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
    Wheel(-2);
    EXPECT_TRUE(WaitUntil([&] { return view->verticalScrollBar()->value() > top; }));
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(changes, 0);
}
