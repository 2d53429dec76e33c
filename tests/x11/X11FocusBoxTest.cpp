// Boxes asked while the focus moves, under real X input and without a window manager: once the
// box is answered, the form has the keyboard again and the next key lands in the control the
// focus was going to, whatever kind of box it was and whether it was asked on leaving a field or
// on entering one.

#include "XInput.h"

#include "lib/lang/LangUnit.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/StdCtrls.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace xinput;

namespace {

class X11FocusBox : public XInputTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetMessageBoxHook(nullptr);
        ShowForm(400, 200);
        Application->SetMainForm(Form);
        Left = Edit(10);
        Right = Edit(150);
        Dialog = new TForm(nullptr);
        Dialog->SetBounds(120, 100, 200, 100);
        auto* ok = new TButton(Dialog);
        ok->SetParent(Dialog);
        ok->SetBounds(10, 40, 80, 25);
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        Settle();
    }
    void TearDown() override {
        delete Dialog;
        Application->SetMainForm(nullptr);
        XInputTest::TearDown();
    }
    TEdit* Edit(int Left) {
        auto* e = Create<TEdit>(Form);
        e->SetParent(Form);
        e->SetBounds(Left, 20, 120, 24);
        return e;
    }
    static TWinControl* Focused() { return FindControlOfWidget(QApplication::focusWidget()); }
    std::string NameOf(TWinControl* c) const {
        return c == Left ? "the left edit" : c == Right ? "the right edit" : c ? c->ClassName().toStdString() : "none";
    }

    // Runs Step; a box it opens is answered by Answer from inside the box's own loop. A box that
    // does not take the keyboard, or is still there a while after the answer, fails the test and
    // is closed, so that the test goes on. Answers whether a box opened.
    static bool AnswerBox(const std::function<void()>& Step, const std::function<void(QWidget*)>& Answer) {
        bool asked = false, answered = false;
        QTimer watch;
        watch.setInterval(20);
        QElapsedTimer waiting;
        QObject::connect(&watch, &QTimer::timeout, Guarded([&] {
                             QWidget* box = QApplication::activeModalWidget();
                             if (!box || !box->isVisible()) return;
                             asked = true;
                             if (!waiting.isValid()) waiting.start();
                             if (!answered && QApplication::activeWindow() == box) {
                                 answered = true;
                                 waiting.start();
                                 Answer(box);
                                 return;
                             }
                             if (waiting.elapsed() < 5000) return;
                             ADD_FAILURE() << (answered ? "the box stayed after its answer"
                                                        : "the box did not take the keyboard");
                             watch.stop();
                             if (auto* d = qobject_cast<QDialog*>(box))
                                 d->reject();
                             else
                                 box->close();
                         }));
        watch.start();
        Step();
        // A window manager may hand the input on a little later (a click that focuses its window).
        WaitUntil([&] { return asked && !QApplication::activeModalWidget(); });
        Settle();
        return asked;
    }

    // Every kind of box, asked.
    struct TBox {
        const char* Name;
        std::function<void()> Ask;
    };
    std::vector<TBox> Boxes() {
        return {
            {"message box", [] { Application->MessageBox(QStringLiteral("Go on?"), QStringLiteral("Q"), MB_YESNO); }},
            {"ShowMessage", [] { ShowMessage(QStringLiteral("Noted.")); }},
            {"MessageDlg", [] { MessageDlg(QStringLiteral("Go on?"), mtConfirmation, mbYesNo, 0); }},
            {"ShowMsgBox", [] { ShowMsgBox(QStringLiteral("Go on?"), QStringLiteral("Q"), MsgBoxQuestionYesNo, "T", 1); }},
            {"InputQuery",
             [] {
                 String v = QStringLiteral("1");
                 InputQuery(QStringLiteral("Value"), QStringLiteral("Value:"), v);
             }},
            {"modal form", [this] { Dialog->ShowModal(); }},
        };
    }

    TEdit* Left = nullptr;
    TEdit* Right = nullptr;
    TForm* Dialog = nullptr;
};

} // namespace

// Every kind of box, asked on leaving the field by a click into another, on entering the clicked
// field, or on leaving by Tab; answered with the keyboard or, for a message box, by a click on
// its button.
TEST_F(X11FocusBox, NextKeyGoesWhereTheFocusWasGoing) {
    // The box comes up while the button that moved the focus is still down: the user lets it go
    // first.
    const auto byKey = [](QWidget*) {
        Release();
        Key("Return");
    };
    const auto byClick = [](QWidget* box) {
        Release();
        auto* b = qobject_cast<QMessageBox*>(box);
        QAbstractButton* yes = b ? static_cast<QAbstractButton*>(b->defaultButton()) : nullptr;
        if (!yes && b && !b->buttons().isEmpty()) yes = b->buttons().first();
        ASSERT_TRUE(yes);
        MoveToScreen(yes->mapToGlobal(yes->rect().center()));
        Press();
        Release();
    };
    enum TWhen { OnLeavingByClick, OnEnteringByClick, OnLeavingByTab };
    for (const TBox& box : Boxes())
        for (TWhen when : {OnLeavingByClick, OnEnteringByClick, OnLeavingByTab})
            for (bool click : {false, true}) {
                if (click && std::string(box.Name) != "message box") continue;
                SCOPED_TRACE(std::string(box.Name) + (when == OnLeavingByClick    ? ", on leaving by a click"
                                                      : when == OnEnteringByClick ? ", on entering"
                                                                                  : ", on leaving by Tab") +
                             (click ? ", answered by a click" : ", answered by a key"));
                Right->SetText(String());
                Left->SetFocus();
                Settle();
                ASSERT_EQ(Focused(), Left);
                bool once = true;
                const TNotifyEvent ask = TNotifyEvent::Callable([&](TObject*) {
                    if (once) box.Ask();
                    once = false;
                });
                (when == OnEnteringByClick ? Right->OnEnter : Left->OnExit) = ask;
                const bool asked = AnswerBox(
                    [&] {
                        if (when == OnLeavingByTab)
                            Key("Tab");
                        else
                            Click(Right, {20, Right->Height() / 2});
                    },
                    click ? std::function<void(QWidget*)>(byClick) : std::function<void(QWidget*)>(byKey));
                Left->OnExit = nullptr;
                Right->OnEnter = nullptr;
                EXPECT_TRUE(asked);
                EXPECT_EQ(Form->ActiveControl(), Right) << NameOf(Form->ActiveControl());
                EXPECT_TRUE(WaitUntil([&] { return Form->Active() && Focused() == Right; }))
                    << "focused: " << NameOf(Focused()) << (Form->Active() ? "" : ", the form is not active");
                // The pointer is away from the window: the key goes where the keyboard is.
                MoveToScreen({1200, 1000});
                Type(QStringLiteral("7"));
                EXPECT_EQ(Right->Text().toStdString(), "7");
                // The next case starts from an active form, also after a failure here.
                if (!Form->Active()) ShowAndActivate(Form);
            }
}

// A box asked while the press of a click into a field moves the focus takes that click's
// release: the field is not left thinking its button is still down, so entered by Tab later it
// selects its text as ever, and what is typed replaces it. The same for an editable combo box.
TEST_F(X11FocusBox, FieldClickedIntoDuringABoxSelectsItsTextWhenTabbedIntoLater) {
    auto* combo = Create<TComboBox>(Form);
    combo->SetParent(Form);
    combo->SetBounds(150, 80, 120, 24);
    combo->SetStyle(csDropDown);
    Settle();
    for (TWinControl* target : {static_cast<TWinControl*>(Right), static_cast<TWinControl*>(combo)}) {
        SCOPED_TRACE(target == Right ? "edit" : "combo box");
        target->SetText(QStringLiteral("9600"));
        Left->SetFocus();
        Settle();
        bool once = true;
        Left->OnExit = TNotifyEvent::Callable([&](TObject*) {
            if (once) Application->MessageBox(QStringLiteral("Go on?"), QStringLiteral("Q"), MB_YESNO);
            once = false;
        });
        const bool asked = AnswerBox([&] { Click(target, {20, target->Height() / 2}); },
                                     [](QWidget*) {
                                         Release();
                                         Key("Return");
                                     });
        Left->OnExit = nullptr;
        ASSERT_TRUE(asked);
        ASSERT_TRUE(WaitUntil([&] { return Form->Active() && Focused() == target; }));
        Key("shift+Tab");
        ASSERT_TRUE(WaitUntil([&] { return Focused() != target; }));

        Key("Tab");
        ASSERT_TRUE(WaitUntil([&] { return Focused() == target; })) << NameOf(Focused());
        Type(QStringLiteral("5"));
        EXPECT_EQ(target->Text().toStdString(), "5");
    }
}

namespace {

using X11FocusBoxWm = UnderWindowManager<X11FocusBox>;

// Runs Step when Box has been hidden, before the program goes on.
class TOnHide : public QObject {
public:
    TOnHide(QWidget* Box, std::function<void()> Step) : FStep(std::move(Step)) { Box->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide && FStep) std::exchange(FStep, nullptr)();
        return false;
    }

private:
    std::function<void()> FStep;
};

} // namespace

// Every kind of box, asked on leaving a field by a click into another or on entering the clicked
// field, answered with Enter, and a digit at once: sent with the Enter (the X server gives it to
// the box still there) or as soon as the box is hidden. The digit goes where the focus was going.
TEST_P(X11FocusBoxWm, KeyTypedRightAfterTheAnswerGoesWhereTheFocusWasGoing) {
    for (const auto& box : Boxes())
        for (bool entering : {false, true})
            for (bool withTheEnter : {true, false}) {
                SCOPED_TRACE(std::string(box.Name) + (entering ? ", on entering" : ", on leaving") +
                             (withTheEnter ? ", sent with the Enter" : ", sent once the box is hidden"));
                Right->SetText(String());
                Left->SetFocus();
                Settle();
                ASSERT_EQ(Focused(), Left) << NameOf(Focused());
                bool once = true;
                (entering ? Right->OnEnter : Left->OnExit) = TNotifyEvent::Callable([&](TObject*) {
                    if (once) box.Ask();
                    once = false;
                });
                std::unique_ptr<TOnHide> onHide;
                const bool asked = AnswerBox([&] { Click(Right, {20, Right->Height() / 2}); },
                                             [&](QWidget* b) {
                                                 Release();
                                                 // The key goes where the keyboard is.
                                                 MoveToScreen({1200, 1000});
                                                 if (withTheEnter) {
                                                     SendKeys({"Return", "7"});
                                                     return;
                                                 }
                                                 onHide = std::make_unique<TOnHide>(b, [] { SendKeys({"7"}); });
                                                 Key("Return");
                                             });
                Left->OnExit = nullptr;
                Right->OnEnter = nullptr;
                EXPECT_TRUE(asked) << "focused: " << NameOf(Focused())
                                   << (Form->Active() ? "" : ", the form is not active");
                EXPECT_TRUE(WaitUntil([&] { return Right->Text() == QLatin1String("7"); }))
                    << "right: \"" << Right->Text().toStdString() << "\", focused: " << NameOf(Focused());
                EXPECT_EQ(Left->Text().toStdString(), "");
                if (!Form->Active()) ShowAndActivate(Form);
            }
}

// A click into a field whose press moves the focus while a box is asked on leaving the other
// field: the keys typed at once with the box's answer go where the click put the caret, into the
// text («10» clicked between its digits gives «1980», at its end «1098»), in an edit that selects
// all on entry, an editable combo box, a memo and a data-aware edit on a record's field.
TEST_P(X11FocusBoxWm, KeysTypedWithTheAnswerGoWhereTheClickPutTheCaret) {
    auto* combo = Create<TComboBox>(Form);
    combo->SetParent(Form);
    combo->SetBounds(150, 80, 120, 24);
    combo->SetStyle(csDropDown);
    auto* memo = Create<TMemo>(Form);
    memo->SetParent(Form);
    memo->SetBounds(150, 110, 120, 40);
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    table->AppendRecord({Variant(QStringLiteral("10"))});
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* bound = Create<TCustomDBEditEh>(Form);
    bound->SetParent(Form);
    bound->SetBounds(150, 160, 120, 24);
    bound->SetDataSource(source);
    bound->SetDataField(QStringLiteral("Name"));
    Settle();
    const std::pair<TWinControl*, const char*> targets[] = {
        {Right, "edit"}, {combo, "combo box"}, {memo, "memo"}, {bound, "data-aware edit"}};
    for (const auto& [target, name] : targets)
        for (bool between : {true, false}) {
            SCOPED_TRACE(std::string(name) + (between ? ", clicked between the digits" : ", clicked after the text"));
            if (target == bound) {
                table->Cancel();
                table->Edit();
                table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("10"));
                table->Post();
            } else {
                target->SetText(QStringLiteral("10"));
            }
            Left->SetFocus();
            ASSERT_TRUE(WaitUntil([&] { return Form->Active() && Focused() == Left; })) << NameOf(Focused());
            bool once = true;
            Left->OnExit = TNotifyEvent::Callable([&](TObject*) {
                if (once) Application->MessageBox(QStringLiteral("Go on?"), QStringLiteral("Q"), MB_YESNO);
                once = false;
            });
            // Between «1» and «0», or well after the text.
            const QFontMetrics metrics(target->Font()->ToQFont());
            const int x = between ? 4 + metrics.horizontalAdvance(QStringLiteral("1")) : 90;
            // The last box has left the screen there (a window manager takes its frame away a
            // little later): the user clicks the field, not the box.
            const int y = target == memo ? 8 : target->Height() / 2; // on the memo's first line
            const TPoint spot = target->ClientToScreen({x, y});
            ASSERT_TRUE(WaitUntil([&] {
                return FindControlOfWidget(QApplication::widgetAt(QPoint(spot.X, spot.Y))) == target;
            }));
            // The box comes up while the button is down; the keys follow the Enter at once.
            const auto answerAndType = [](QWidget*) {
                Release();
                MoveToScreen({1200, 1000});
                SendKeys({"Return", "9", "8"});
            };
            const bool asked = AnswerBox([&] { Click(target, {x, y}); }, answerAndType);
            Left->OnExit = nullptr;
            ASSERT_TRUE(asked);
            const std::string expected = between ? "1980" : "1098";
            EXPECT_TRUE(WaitUntil([&] { return target->Text().toStdString() == expected; }))
                << "\"" << target->Text().toStdString() << "\", focused: " << NameOf(Focused());
            if (target == bound) {
                Left->SetFocus();
                Settle();
                table->CheckBrowseMode();
                EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString().toStdString(), expected);
            }
            if (!Form->Active()) ShowAndActivate(Form);
        }
}

INSTANTIATE_TEST_SUITE_P(, X11FocusBoxWm, ::testing::Values("", "openbox"), WindowManagerName);
