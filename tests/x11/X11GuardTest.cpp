// A handler that raises where Qt called the code (a scroll bar, a timer, a menu, a paint, a
// queued call) gives its error to the application and the program goes on: also inside a modal
// form's loop and an open pop-up menu.

#include "X11DbGridFixture.h"
#include "XInput.h"

#include "lib/tools/DBCtrlsEh.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace xinput;

namespace {

// Records the scroll codes the grid gets.
class TScrollGrid : public TDBGridEh {
    KVT_CLASS(TScrollGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    std::vector<int> Codes;
    void WndProc(TMessage& M) override {
        if (M.Msg == WM_VSCROLL) Codes.push_back(LOWORD(M.WParam));
        TDBGridEh::WndProc(M);
    }
};

class X11Guard : public XInputTest {
public:
    std::vector<std::string> Errors;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 260);
        // The errors are this test's subject: collected here instead of failing the test.
        Application->OnException = TExceptionEvent::Callable([this](TObject*, Exception* E) {
            Errors.push_back(E ? E->Message().toStdString() : std::string());
        });
    }
    size_t Count(const std::string& Message) const {
        return std::count(Errors.begin(), Errors.end(), Message);
    }

    // A grid of 100 records on Parent whose OnTopLeftChanged raises.
    TScrollGrid* RaisingGrid(TWinControl* Parent) {
        auto* table = Create<TMemTableEh>(Parent);
        table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        table->CreateDataSet();
        for (int i = 1; i <= 100; ++i)
            table->AppendRecord({Variant(i)});
        table->First();
        auto* source = new TDataSource(Parent);
        source->SetDataSet(table);
        auto* grid = Create<TScrollGrid>(Parent);
        grid->SetParent(Parent);
        grid->SetBounds(10, 10, 200, 200);
        grid->SetDataSource(source);
        grid->OnTopLeftChanged =
            TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("top left failed")); });
        return grid;
    }
    static QScrollBar* VertBar(TWinControl* c) {
        for (QScrollBar* b : c->Widget()->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical && b->isVisible()) return b;
        return nullptr;
    }
    static QRect PartOf(QScrollBar* b, QStyle::SubControl Part) {
        QStyleOptionSlider o;
        o.initFrom(b);
        o.orientation = b->orientation();
        o.minimum = b->minimum();
        o.maximum = b->maximum();
        o.sliderPosition = b->sliderPosition();
        o.sliderValue = b->value();
        o.pageStep = b->pageStep();
        o.singleStep = b->singleStep();
        const QRect r = b->style()->subControlRect(QStyle::CC_ScrollBar, &o, Part, b);
        return QRect(b->mapToGlobal(r.topLeft()), r.size());
    }
    // The down arrow clicked; answers whether the step and its SB_ENDSCROLL arrived.
    static bool ClickDownArrow(TScrollGrid* g) {
        QScrollBar* b = VertBar(g);
        if (!b) return false;
        g->Codes.clear();
        MoveToScreen(PartOf(b, QStyle::SC_ScrollBarAddLine).center());
        Press();
        Release();
        const auto& c = g->Codes;
        auto down = std::find(c.begin(), c.end(), SB_LINEDOWN);
        return down != c.end() && std::find(down, c.end(), SB_ENDSCROLL) != c.end();
    }
};

int gTimerCalls = 0;
void RaisingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (++gTimerCalls <= 2) throw Exception(QStringLiteral("timer failed"));
}

// A timer proc that raises twice: both errors are reported and the timer keeps firing.
bool TimerRaisesAndGoesOn(X11Guard* t, size_t (X11Guard::*count)(const std::string&) const) {
    gTimerCalls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 10, RaisingTimerProc);
    const bool fired = WaitUntil([] { return gTimerCalls >= 4; });
    KillTimer(nullptr, id);
    return fired && (t->*count)("timer failed") == 2;
}

} // namespace

// The scroll bar of a window: an arrow click and a thumb drag whose handler raises report the
// error, the window still gets SB_ENDSCROLL, and the next click works the same.
TEST_F(X11Guard, ScrollBarHandlerRaisesAndEndScrollArrives) {
    TScrollGrid* g = RaisingGrid(Form);
    Settle();
    ASSERT_NE(VertBar(g), nullptr);
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        EXPECT_TRUE(ClickDownArrow(g));
        EXPECT_EQ(Count("top left failed"), size_t(click));
    }
    // The thumb dragged down and released: the release's SB_THUMBPOSITION raises too.
    QScrollBar* b = VertBar(g);
    const QPoint thumb = PartOf(b, QStyle::SC_ScrollBarSlider).center();
    g->Codes.clear();
    Errors.clear();
    MoveToScreen(thumb);
    Press();
    MoveToScreen(thumb + QPoint(0, 20));
    MoveToScreen(thumb + QPoint(0, 40));
    Release();
    const auto& c = g->Codes;
    auto pos = std::find(c.begin(), c.end(), SB_THUMBPOSITION);
    ASSERT_NE(pos, c.end());
    EXPECT_NE(std::find(pos, c.end(), SB_ENDSCROLL), c.end());
    EXPECT_GE(Count("top left failed"), size_t(1));
    EXPECT_FALSE(b->isSliderDown());
}

// A timer proc that raises is reported each time and fires again.
TEST_F(X11Guard, TimerProcRaisesAndFiresAgain) {
    EXPECT_TRUE(TimerRaisesAndGoesOn(this, &X11Guard::Count));
}

// Inside a modal form's loop: a scroll bar and a timer that raise are reported, the form stays
// modal and closes normally afterwards.
TEST_F(X11Guard, ModalFormLoopGoesOnAfterRaises) {
    Application->SetMainForm(Form);
    auto* dialog = new TForm(nullptr);
    dialog->SetBounds(100, 80, 260, 240);
    TScrollGrid* g = RaisingGrid(dialog);
    bool arrow = false, timer = false, stillModal = false;
    dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
        QTimer::singleShot(0, [&] {
            WaitUntil([&] { return dialog->Active(); }, std::chrono::milliseconds(3000));
            Settle();
            arrow = ClickDownArrow(g) && Count("top left failed") == 1;
            timer = TimerRaisesAndGoesOn(this, &X11Guard::Count);
            stillModal = dialog->Visible() && dialog->ModalResult() == mrNone;
            dialog->SetModalResult(mrOk);
        });
    });
    const TModalResult result = dialog->ShowModal();
    delete dialog;
    Application->SetMainForm(nullptr);
    EXPECT_TRUE(arrow);
    EXPECT_TRUE(timer);
    EXPECT_TRUE(stillModal);
    EXPECT_EQ(result, mrOk);
}

// While a pop-up menu is open: a timer and a scroll bar that raise are reported and the menu
// stays open; a keep-open item whose click raises reports it and leaves the menu open too.
TEST_F(X11Guard, PopupMenuStaysOpenAfterRaises) {
    TScrollGrid* g = RaisingGrid(Form);
    Settle();
    auto* menu = new TPopupMenuEh(Form);
    auto* keep = new TMenuItemEh(menu);
    keep->SetCaption(QStringLiteral("Keep"));
    keep->SetCloseMenuOnClick(false);
    keep->OnClick = TNotifyEvent::Callable([](TObject*) { throw Exception(QStringLiteral("item failed")); });
    menu->Items()->Add(keep);
    bool timer = false, bar = false, item = false;
    QTimer::singleShot(0, [&] {
        QMenu* open = nullptr;
        WaitUntil([&] {
            open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return open && open->isVisible();
        });
        if (!open) return;
        Settle();
        timer = TimerRaisesAndGoesOn(this, &X11Guard::Count) && open->isVisible();
        // A click outside would close the menu: the grid's bar takes a step by itself.
        g->Codes.clear();
        VertBar(g)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        Settle();
        bar = Count("top left failed") == 1 && !g->Codes.empty() && g->Codes.back() == SB_ENDSCROLL &&
              open->isVisible();
        const QRect at = open->actionGeometry(open->actions().first());
        MoveToScreen(open->mapToGlobal(at.center()));
        Press();
        Release();
        item = Count("item failed") == 1 && open->isVisible();
        Key("Escape");
    });
    const TPoint p = Form->ClientToScreen({300, 40});
    menu->Popup(p.X, p.Y);
    EXPECT_TRUE(timer);
    EXPECT_TRUE(bar);
    EXPECT_TRUE(item);
    Settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The in-title filter list closes at an outside press (through a queued call and a timer) also
// when the window holding the capture fails to cancel its mode.
TEST_F(X11Guard, InTitleFilterListClosesWhenCancelModeRaises) {
    class TCaptureProbe : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        void Dispatch(TMessage& M) override {
            if (M.Msg == WM_CANCELMODE) throw Exception(QStringLiteral("cancel failed"));
            TCustomControl::Dispatch(M);
        }
    };
    DbGridOnForm d = PlaceIdNameQtyGrid(Form, 10);
    d.Grid->SetBounds(10, 10, 300, 200);
    d.Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    auto* probe = new TCaptureProbe(Form);
    probe->SetParent(Form);
    probe->SetBounds(330, 10, 60, 60);
    probe->SetControlStyle(probe->ControlStyle() + TControlStyle{csCaptureMouse});
    Settle();
    d.Grid->DropDownInTitleFilterListbox(d.Grid->Columns()->Columns(2));
    Settle();
    ASSERT_TRUE(d.Grid->InTitleFilterListboxVisible());
    TPopupListboxEh* list = d.Grid->GetInTitleFilterListbox();
    MoveTo(probe, {30, 30});
    Press(); // the probe takes the capture
    EXPECT_TRUE(WaitUntil([&] { return !d.Grid->InTitleFilterListboxVisible(); }));
    Release();
    EXPECT_EQ(Count("cancel failed"), size_t(1));
    EXPECT_TRUE(WaitUntil([&] { return !list->Widget()->isVisible(); }));
}

namespace {
// An edit whose painting over the window raises while Raise is set.
class TRaisingPaintEdit : public TCustomDBEditEh {
    KVT_CLASS(TRaisingPaintEdit, TCustomDBEditEh)
public:
    using TCustomDBEditEh::TCustomDBEditEh;
    bool Raise = false;
    int Painted = 0;

protected:
    void PaintOverWindow(TCanvas* Canvas) override {
        ++Painted;
        if (Raise) throw Exception(QStringLiteral("paint failed"));
        TCustomDBEditEh::PaintOverWindow(Canvas);
    }
};
} // namespace

// The data-aware edit's painting over its window and its reading of the selection when the focus
// leaves report their errors; the edits go on painting and taking keys.
TEST_F(X11Guard, DataAwareEditPaintAndFocusOutRaise) {
    auto* edit = Create<TRaisingPaintEdit>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 150, 24);
    auto* other = Create<TCustomDBEditEh>(Form);
    other->SetParent(Form);
    other->SetBounds(10, 50, 150, 24);
    Settle();
    // Shared with the hook, which lives as long as the edit does.
    auto raiseSel = std::make_shared<bool>(false);
    TWndMethod old = edit->WindowProc;
    edit->WindowProc = TWndMethod::Callable([raiseSel, old](TMessage& M) {
        if (*raiseSel && M.Msg == EM_GETSEL) throw Exception(QStringLiteral("selection failed"));
        old(M);
    });
    Click(edit, {20, 10});
    ASSERT_TRUE(edit->Focused());
    *raiseSel = true;
    Click(other, {20, 10});
    *raiseSel = false;
    EXPECT_EQ(Count("selection failed"), size_t(1));
    EXPECT_TRUE(other->Focused());
    Type(QStringLiteral("ab"));
    EXPECT_EQ(other->Text(), QStringLiteral("ab"));

    edit->Raise = true;
    edit->Widget()->update();
    EXPECT_TRUE(WaitUntil([&] { return Count("paint failed") >= 1; }));
    edit->Raise = false;
    const int before = edit->Painted;
    edit->Widget()->update();
    EXPECT_TRUE(WaitUntil([&] { return edit->Painted > before; }));
    edit->WindowProc = old;
}

// A program built on the library names its windows after itself (the X window class).
TEST_F(X11Guard, WindowClassIsTheProgramsName) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xinput::Display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=X11GuardChild.DISABLED_PrintWindowClass")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("window class: x11_tests\n"))) << out.toStdString();
}

// Run by the test above in a process of its own, where the application makes the Qt application.
TEST(X11GuardChild, DISABLED_PrintWindowClass) {
    InitForms();
    Application->Initialize();
    auto* f = new TForm(nullptr);
    f->SetBounds(10, 10, 100, 80);
    f->Show();
    QCoreApplication::processEvents();
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(conn), 0);
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(conn,
                               xcb_get_property(conn, 0, xcb_window_t(f->Widget()->winId()),
                                                XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                               nullptr);
    ASSERT_NE(reply, nullptr);
    // The instance name, then the class name, each ending in a zero.
    const char* value = static_cast<const char*>(xcb_get_property_value(reply));
    std::printf("window class: %s\n",
                std::string(value, strnlen(value, xcb_get_property_value_length(reply))).c_str());
    std::fflush(stdout);
    std::free(reply);
    xcb_disconnect(conn);
    delete f;
}
