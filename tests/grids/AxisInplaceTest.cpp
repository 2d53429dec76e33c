// The axis grid's in-place editor over a memory table, driven through window messages: the edit
// style a cell gets, each drop-down opened, picked from and cancelled, typing completion, the
// recently-used list and paste; and pictures of each drop-down.

#include "AxisGridFixture.h"

#include "lib/tools/CalculatorEh.h"
#include "lib/tools/DropDownFormEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Grid columns for the table's fields in their order ID, Name, Amount, Flag, Code, Born, each one
// more than its bar index because column 0 is the indicator. kBorn holds only when Build adds the
// date field without the calculated one, which would take column 6 first.
constexpr int kName = 2, kAmount = 3, kCode = 5, kBorn = 6; // grid columns (0 is the indicator)
// The lParam flag that makes WM_SYSKEYDOWN read as a key pressed with Alt held.
constexpr LPARAM kAlt = 0x20000000;

// A drop-down form that records each value it is given, as 'Name=Value', every time it opens. On
// return it writes Answer into the value called Name, or into the first value given when there is
// no such value; AlsoReturn can then overwrite any value.
class TTestDropDownForm : public TCustomDropDownFormEh {
    KVT_CLASS(TTestDropDownForm, TCustomDropDownFormEh)
public:
    using TCustomDropDownFormEh::TCustomDropDownFormEh;
    // What the form was given, and what it gives back on accept.
    std::vector<QString> Given;
    QString Answer;
    // Gives back more than the answer when set.
    std::function<void(TDynVarsEh*)> AlsoReturn;
    void InitForm(TComponent* Host, TDynVarsEh* DynParams) override {
        TCustomDropDownFormEh::InitForm(Host, DynParams);
        // Cleared on each opening, so Given shows only what the last opening passed.
        Given.clear();
        for (int i = 0; i < DynParams->Count(); ++i)
            Given.push_back(DynParams->Items(i)->Name() + "=" + VarToStr(DynParams->Items(i)->Value()));
    }
    void ReturnParams(TComponent* Host, TDynVarsEh* DynParams) override {
        TCustomDropDownFormEh::ReturnParams(Host, DynParams);
        // With nothing passed there is nowhere to put the answer, so only AlsoReturn runs.
        if (DynParams->Count() > 0) {
            // The value goes back under the name the editor passed for the column.
            if (TDynVarEh* v = DynParams->FindDynVar(QStringLiteral("Name")))
                v->SetValue(Variant(Answer));
            else
                DynParams->Items(0)->SetValue(Variant(Answer));
        }
        // Runs after the answer is placed, so it can also replace it.
        if (AlsoReturn) AlsoReturn(DynParams);
    }
};

} // namespace

class AxisInplaceTest : public AxisGridFixture {
protected:
    // Null until the grid has made its editor, or when the editor is of another class.
    TDBAxisGridInplaceEdit* Ed() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
    TAxisBarEh* Bar(int gridCol) { return Grid->AxisBars()->AxisBar(gridCol - 1); }
    // Options, focus and column are set before ShowEditor asks for the editor. An ASSERT in a
    // helper returns only from the helper, so a failed Open does not stop the calling test by
    // itself.
    void Open(int gridCol) {
        Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
        Grid->SetFocus();
        Grid->SetCol(gridCol);
        Grid->ShowEditor();
        PumpGridEvents();
        ASSERT_NE(Ed(), nullptr);
        ASSERT_TRUE(Ed()->Visible());
    }
    // Presses the open editor's first edit button and runs what the press posts.
    TEditButtonControlEh* PressEditButton() {
        // The first entry of the editor's button controls is the main button that the column's
        // button style makes; extra edit buttons follow it.
        TEditButtonControlEh* b = Ed()->EditButtonControls()[0].EditButtonControl;
        bool autoRepeat = false;
        // Only the press is sent; autoRepeat is an out-value that is not read afterwards.
        b->EditButtonDown(true, autoRepeat);
        PumpGridEvents();
        return b;
    }
    // Alt+Down toggles the list.
    void AltDown() {
        // Sent straight to the editor with Perform rather than through the window system; the pump
        // then runs whatever the handler posted.
        Ed()->Perform(WM_SYSKEYDOWN, VK_DOWN, kAlt);
        PumpGridEvents();
    }
    void EdKey(Word vk) {
        Ed()->Perform(WM_KEYDOWN, vk, 0);
        PumpGridEvents();
    }
    void EdChar(QChar ch) {
        Ed()->Perform(WM_CHAR, ch.unicode(), 0);
        PumpGridEvents();
    }
    // Backspace as the keyboard sends it: the key, then its character.
    // (through the window system: a Backspace sent by code is not applied by the edit itself).
    void Back() {
        // The event carries the backspace character as its text as well as the key code, as a
        // keyboard press would.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCoreApplication::sendEvent(Ed()->Widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCoreApplication::sendEvent(Ed()->Widget(), &release);
        PumpGridEvents();
    }
    void Type(const QString& s) {
        for (QChar ch : s)
            EdChar(ch);
    }
    void Shot(TWinControl* c, const char* name) {
        // The picture shows the fixture's form with the control over it; an empty path means the
        // shot failed.
        const QString path = SaveDroppedDownScreenshot(Form.get(), c, QString::fromLatin1(name));
        EXPECT_FALSE(path.isEmpty());
    }
};

TEST_F(AxisInplaceTest, EditStyleFollowsTheButtonStyleAndTheField) {
    // Three rows, no calculated field, the form shown and the date field added, so kBorn is valid.
    Build(3, false, true, true);
    struct Case {
        const char* name;
        int col;
        TCellButtonStyleEh button;
        std::function<void(TAxisBarEh*)> setup;
        TEditStyle style;
        bool hasList;
    };
    // Owned by the fixture's form; only the read-only date case with a form hands it to a column.
    auto* form = new TTestDropDownForm(Form.get(), 0);
    const std::vector<Case> cases = {
        {"plain text", kName, cbsAuto, nullptr, esSimple, false},
        {"pick list", kName, cbsAuto, [](TAxisBarEh* c) { c->PickList()->Add(QStringLiteral("x")); },
         esPickList, true},
        {"read-only pick list", kName, cbsAuto,
         [](TAxisBarEh* c) {
             c->PickList()->Add(QStringLiteral("x"));
             // Read-only turns the pick list back into plain text with no list.
             c->SetReadOnly(true);
         },
         esSimple, false},
        {"date", kBorn, cbsAuto, nullptr, esDateCalendar, true},
        {"read-only date with a form", kBorn, cbsAuto,
         [form](TAxisBarEh* c) {
             // With a form, a read-only date still gets a drop-down button but no calendar.
             c->SetReadOnly(true);
             c->DropDownFormParams()->SetDropDownForm(form);
         },
         esDropDown, false},
        {"read-only date without a form", kBorn, cbsAuto, [](TAxisBarEh* c) { c->SetReadOnly(true); },
         esSimple, false},
        {"alt drop-down on a date", kBorn, cbsAltDropDown, nullptr, esAltCalendar, true},
        {"alt drop-down on text", kName, cbsAltDropDown, nullptr, esAltDropDown, false},
        {"drop-down on a number: calculator", kAmount, cbsDropDown, nullptr, esDropDown, true},
        {"ellipsis", kName, cbsEllipsis, nullptr, esEllipsis, false},
        {"up-down", kAmount, cbsUpDown, nullptr, esUpDown, false},
    };
    // Each case starts from a closed editor and a bar put back to its defaults before its button
    // style and setup are applied. The checks are the edit style, whether the editor has a popup
    // list, and that every style but esSimple takes up button width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid->HideEditor();
        TAxisBarEh* bar = Bar(c.col);
        bar->RestoreDefaults();
        bar->SetButtonStyle(c.button);
        if (c.setup) c.setup(bar);
        Open(c.col);
        EXPECT_EQ(Ed()->EditStyle(), c.style);
        EXPECT_EQ(Ed()->ActiveList() != nullptr, c.hasList);
        EXPECT_EQ(Ed()->ButtonsWidth() > 0, c.style != esSimple);
        // The drop-down form is taken off again so the next case starts without it.
        bar->DropDownFormParams()->SetDropDownForm(nullptr);
    }
}

TEST_F(AxisInplaceTest, PickListOpensPicksAndCancelsByKeysAndMouse) {
    Build(3);
    TAxisBarEh* bar = Bar(kName);
    for (const char* s : {"Anna", "Boris", "Vera"})
        bar->PickList()->Add(QString::fromLatin1(s));
    Open(kName);
    ASSERT_EQ(Ed()->EditStyle(), esPickList);

    // Keys: Alt+Down opens, Down moves and the text follows, Escape puts the text back.
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible());
    EXPECT_TRUE(Ed()->PickList()->Visible());
    EXPECT_TRUE(Ed()->EditButtonControls()[0].EditButtonControl->AlwaysDown());
    EXPECT_EQ(Ed()->PickList()->Items()->Count(), 3);
    // The first Down selects the first entry, Anna, and the text follows the selection.
    EdKey(VK_DOWN);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Anna"));
    Shot(Ed()->PickList(), "axis-inplace-picklist");
    EdKey(VK_ESCAPE);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_FALSE(Ed()->EditButtonControls()[0].EditButtonControl->AlwaysDown());
    // Escape restores the record's own value and leaves the table browsing.
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Name 1"));
    EXPECT_EQ(Data->T->State(), dsBrowse);

    // Enter accepts: the text goes through the grid into the record.
    AltDown();
    // Two Downs select Boris, the second entry; Enter then writes it through the grid into Name.
    EdKey(VK_DOWN);
    EdKey(VK_DOWN);
    EdKey(VK_RETURN);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Boris"));

    // Mouse: a release inside the list picks the row under it; outside it cancels.
    AltDown();
    TPopupListboxEh* list = Ed()->PickList();
    // The middle of the third row: with a 16-pixel item height, y = 32 + 8 = 40, which is Vera.
    const int y = list->ItemHeight() * 2 + list->ItemHeight() / 2;
    list->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(5, y)); // the row under the mouse is selected
    list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
    list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, y));
    PumpGridEvents();
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Vera"));
    AltDown();
    // y = -40 lies above the list, so the release is outside it and the list closes without
    // changing Name.
    list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, -40));
    PumpGridEvents();
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Vera"));
}

TEST_F(AxisInplaceTest, KeyPickListWritesTheKeyOfThePickedEntry) {
    Build(3);
    TAxisBarEh* bar = Bar(kCode);
    // Three entries but only two keys: entry i pairs with key i, and Gamma has none.
    for (const char* s : {"Alpha", "Beta", "Gamma"})
        bar->PickList()->Add(QString::fromLatin1(s));
    bar->KeyList()->Add(QStringLiteral("A"));
    bar->KeyList()->Add(QStringLiteral("B"));
    Open(kCode);
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible());
    EXPECT_EQ(Ed()->PickList()->Items()->Count(), 2) << "only entries with a key are offered";
    // Index 1 is Beta with key B; the text shows the entry and the field gets the key.
    Ed()->PickList()->SetItemIndex(1);
    EdKey(VK_RETURN);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Beta"));
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("B"));
}

// Amount is an integer field, so the entry 'lots' cannot be written to it.
TEST_F(AxisInplaceTest, PickedValueThatDoesNotConvertRaisesAndLeavesTheRecord) {
    Build(3);
    TAxisBarEh* bar = Bar(kAmount);
    bar->PickList()->Add(QStringLiteral("20"));
    bar->PickList()->Add(QStringLiteral("lots"));
    Open(kAmount);
    AltDown();
    Ed()->PickList()->SetItemIndex(1);
    // The refusal comes out of CloseUp, and the list is closed all the same.
    EXPECT_THROW(Ed()->CloseUp(true), Exception);
    EXPECT_FALSE(Ed()->ListVisible());
    // Cancel drops whatever edit the pick began, leaving record 1's amount at 10.
    Data->T->Cancel();
    EXPECT_EQ(Data->Amount->AsInteger(), 10);
}

TEST_F(AxisInplaceTest, CalendarReplacesTheDateAndKeepsTheTime) {
    Build(3, false, true, true);
    // Record 1 first gets 5 March 2020 at 12:30, so the calendar has a time part to keep.
    Data->T->Edit();
    Data->Born->SetAsDateTime(EncodeDate(2020, 3, 5) + EncodeTime(12, 30, 0, 0));
    Data->T->Post();
    Open(kBorn);
    ASSERT_EQ(Ed()->EditStyle(), esDateCalendar);
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible());
    TPopupMonthCalendarEh* cal = Ed()->PopupMonthCalendar();
    EXPECT_EQ(cal->Date(), EncodeDate(2020, 3, 5));
    Shot(cal, "axis-inplace-calendar");
    // The date chosen before Escape is dropped, and the field keeps both its date and its time.
    cal->SetDate(EncodeDate(2020, 3, 10));
    EdKey(VK_ESCAPE);
    EXPECT_DOUBLE_EQ(Data->Born->AsDateTime(), EncodeDate(2020, 3, 5) + EncodeTime(12, 30, 0, 0));

    AltDown();
    cal->SetDate(EncodeDate(2020, 3, 10));
    // Enter writes 10 March with the 12:30 time part kept; the sum is compared within a millionth
    // of a day, under a tenth of a second, because date-time values are floating point.
    EdKey(VK_RETURN);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_NEAR(Data->Born->AsDateTime(), EncodeDate(2020, 3, 10) + EncodeTime(12, 30, 0, 0), 1e-6);

    // Text that is no date opens the calendar on the field's date.
    Ed()->SetText(QStringLiteral("31.02.x"));
    AltDown();
    EXPECT_EQ(cal->Date(), EncodeDate(2020, 3, 10));
    EdKey(VK_ESCAPE);
}

TEST_F(AxisInplaceTest, CalculatorOpensOnUnreadableTextAndWritesItsValue) {
    Build(3);
    Bar(kAmount)->SetButtonStyle(cbsDropDown);
    Open(kAmount);
    // A lone '-' does not read as a number.
    Ed()->SetText(QStringLiteral("-"));
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible()) << "a lone sign must not keep the calculator shut";
    auto* calc = dynamic_cast<TPopupCalculatorEh*>(Ed()->ActiveList());
    ASSERT_NE(calc, nullptr);
    Variant v;
    calc->GetValue(v);
    EXPECT_EQ(VarToStr(v), QStringLiteral("10")) << "the field's value";
    Shot(calc, "axis-inplace-calculator");
    // Escape goes to the calculator, which closes without a value.
    EdKey(VK_ESCAPE);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Data->Amount->AsInteger(), 10);

    AltDown();
    // A value set in the calculator and accepted with CloseUp(true) goes into both the text and
    // the field.
    calc->SetValue(Variant(42));
    Ed()->CloseUp(true);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("42"));
    EXPECT_EQ(Data->Amount->AsInteger(), 42);
}

TEST_F(AxisInplaceTest, DropDownFormReturnsTheColumnsValueAndIsNotReopenedByItsClosingPress) {
    Build(3);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    bar->DropDownFormParams()->SetDropDownForm(form);
    // All record values go to the form: the column's own one must come back, not the first (ID).
    bar->DropDownFormParams()->SetPassParams(pspRecordValuesEh);
    Open(kName);
    TEditButtonControlEh* b = PressEditButton();
    // The press opens the form and keeps the button held down while the form shows.
    ASSERT_TRUE(form->Visible());
    EXPECT_TRUE(b->AlwaysDown());
    // With record values passed, every field of record 1 is given to the form, Name among them.
    EXPECT_NE(std::find(form->Given.begin(), form->Given.end(), QStringLiteral("Name=Name 1")),
              form->Given.end());
    Shot(form, "axis-inplace-dropdown-form");

    // Cancel: nothing written.
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(b->AlwaysDown());
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
    // The press that closed it is still queued: it does not reopen the form.
    bool handled = false;
    // handled comes back true, telling the caller that the press was taken, while the form stays
    // shut.
    Ed()->ShowDropDownForm(nullptr, b, handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(form->Visible());
    PumpGridEvents();

    // Accept: the value named after the column's field is written and the record posted.
    ASSERT_EQ(PressEditButton(), b);
    ASSERT_TRUE(form->Visible());
    form->Answer = QStringLiteral("Olga");
    // mrOk before Close makes the close an accept; without it, as above, the close is a cancel.
    form->SetModalResult(mrOk);
    form->Close();
    PumpGridEvents();
    EXPECT_EQ(Data->T->State(), dsBrowse);
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Olga"));
    // ID is still 1: the answer went into the Name value and not into the first value given, which
    // is ID.
    EXPECT_EQ(Data->ID->AsInteger(), 1);
}

// The fields named for the form go to it once each, with those it is to give back. Values it
// gives back that a field refuses leave the record as it was, in edit or not before; the form is
// hidden, the button released and the close announced all the same.
TEST_F(AxisInplaceTest, DropDownFormGetsTheNamedFieldsAndARefusedAnswerChangesNothing) {
    Build(3);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    TDropDownFormCallParamsEh* params = bar->DropDownFormParams();
    params->SetDropDownForm(form);
    // Name appears twice in different case; the form still gets it only once.
    params->SetPassFieldNames(QStringLiteral("ID;Name;name"));
    // Amount is to be given back, so the form gets it too even though it is not in the pass list.
    params->SetAssignBackFieldNames(QStringLiteral("Name;Amount"));
    int closes = 0;
    bar->OnCloseDropDownForm =
        TDBAxisGridCloseDropDownFormEventEh::Callable([&](TCustomDBAxisGridEh*, TAxisBarEh*, TEditButtonEh*,
                                                          bool, TCustomForm*, TDynVarsEh*) { ++closes; });
    Open(kName);
    // The same refusal is tried once with the table browsing and once in edit; the state
    // afterwards must match the state before.
    for (const bool inEdit : {false, true}) {
        SCOPED_TRACE(inEdit ? "in edit" : "browsing");
        if (inEdit) Data->T->Edit();
        TEditButtonControlEh* b = PressEditButton();
        ASSERT_TRUE(form->Visible());
        EXPECT_EQ(form->Given, (std::vector<QString>{QStringLiteral("ID=1"), QStringLiteral("Name=Name 1"),
                                                     QStringLiteral("Amount=10")}));
        form->Answer = QStringLiteral("Olga");
        // 'xyz' is no integer, so the Amount field refuses it even though Name could take 'Olga'.
        form->AlsoReturn = [](TDynVarsEh* p) {
            p->FindDynVar(QStringLiteral("Amount"))->SetValue(Variant(QStringLiteral("xyz")));
        };
        const int before = closes;
        bool raised = false;
        try {
            // The refusal may come out of the close or out of what the pump runs, so both sit
            // inside the try.
            form->SetModalResult(mrOk);
            form->Close();
            PumpGridEvents();
        } catch (const Exception&) {
            raised = true;
        }
        EXPECT_TRUE(raised) << "the refusal reaches the caller";
        EXPECT_FALSE(form->Visible());
        EXPECT_FALSE(b->AlwaysDown());
        EXPECT_EQ(closes, before + 1);
        EXPECT_EQ(Data->T->State(), inEdit ? dsEdit : dsBrowse);
        // Neither value is written, not even the Name that would have converted.
        EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
        EXPECT_EQ(Data->Amount->AsInteger(), 10);
        // Reset so the next pass gives back only the answer.
        form->AlsoReturn = nullptr;
        PumpGridEvents();
    }
    // Ends the edit that the second pass began.
    Data->T->Cancel();
}

TEST_F(AxisInplaceTest, ColumnHandlersMayReplaceTheDropDownFormAndHearItClose) {
    Build(3);
    // The column names a plain form; its handler puts a drop-down form in its place.
    auto* plain = new TForm(Form.get());
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    bar->DropDownFormParams()->SetDropDownForm(plain);
    std::vector<QString> heard;
    bar->OnOpenDropDownForm = TDBAxisGridShowDropDownFormEventEh::Callable(
        [&](TCustomDBAxisGridEh* g, TAxisBarEh* c, TEditButtonEh* b, TCustomForm*& f, TDynVarsEh* p) {
            EXPECT_EQ(g, Grid);
            EXPECT_EQ(c, bar);
            // The handler is called with a null edit button for the main button's press.
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(f, plain);
            EXPECT_NE(p, nullptr);
            // Replacing f makes the editor show this form in place of the plain one.
            f = form;
            heard.push_back(QStringLiteral("open"));
        });
    bar->OnCloseDropDownForm = TDBAxisGridCloseDropDownFormEventEh::Callable(
        [&](TCustomDBAxisGridEh* g, TAxisBarEh* c, TEditButtonEh*, bool accept, TCustomForm* f, TDynVarsEh*) {
            EXPECT_EQ(g, Grid);
            EXPECT_EQ(c, bar);
            // The close handler gets the form the column names, not the one that was shown in its
            // place.
            EXPECT_EQ(f, plain) << "the form the column names";
            EXPECT_FALSE(form->Visible()) << "told after the form is hidden";
            heard.push_back(accept ? QStringLiteral("accepted") : QStringLiteral("cancelled"));
        });
    Open(kName);
    PressEditButton();
    ASSERT_TRUE(form->Visible());
    EXPECT_FALSE(plain->Visible());
    // No modal result is set, so this close is a cancel and Name stays as it was.
    form->Close();
    PumpGridEvents();
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("open"), QStringLiteral("cancelled")}));
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
}

TEST_F(AxisInplaceTest, FormClassThatIsNotRegisteredRaises) {
    Build(2);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    // Only a class name is given, and no class is registered under it.
    bar->DropDownFormParams()->SetDropDownFormClassName(QStringLiteral("TNoSuchFormEh"));
    Open(kName);
    bool handled = false;
    try {
        Ed()->ShowDropDownForm(nullptr, nullptr, handled);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the missing class; handled stays false after the throw.
        EXPECT_EQ(e.Message(), QStringLiteral("Class 'TNoSuchFormEh' is not registered"));
    }
    EXPECT_FALSE(handled);
}

TEST_F(AxisInplaceTest, EditorFreedWhileItsFormIsOpenIsForgotten) {
    Build(2);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    bar->DropDownFormParams()->SetDropDownForm(form);
    Open(kName);
    bool handled = false;
    Ed()->ShowDropDownForm(nullptr, nullptr, handled);
    ASSERT_TRUE(form->Visible());
    // The editor is freed directly while its form is up, with no HideEditor first.
    Ed()->Free();
    form->Close(); // must not call into the freed editor
    EXPECT_FALSE(form->Visible());
}

// A form answers for the record and the column it was opened on. A column that leaves closes its
// form unanswered; a program that moved to another record, or appended one, meanwhile has the
// answer refused with a message. Nothing is written either way.
TEST_F(AxisInplaceTest, DropDownFormAnswerIsRefusedOnceItsRecordOrColumnIsGone) {
    Build(3);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    // columnGoes marks the changes that take the edited column away; change runs while the form
    // shows, and after undoes whatever the change left pending.
    struct Case {
        const char* what;
        bool columnGoes;
        std::function<void()> change, after;
    };
    const std::vector<Case> cases = {
        {"the columns set back to the generated ones", true,
         [this] { Grid->AxisBars()->SetState(csDefault); }},
        {"the column deleted", true, [this] { delete Bar(kName); }, {}},
        {"the program moved to the next record", false, [this] { Data->T->Next(); }, {}},
        {"the same with controls off", false,
         [this] {
             Data->T->DisableControls();
             Data->T->Next();
         },
         [this] { Data->T->EnableControls(); }},
        {"the program appended a record", false,
         [this] {
             Data->T->Append();
             Data->ID->SetAsInteger(9);
         },
         [this] { Data->T->Cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on record 1, with the column state set to default and then to
        // customized, the layout updated and the queues run, whatever the previous case changed.
        Grid->HideEditor();
        Data->T->First();
        Grid->AxisBars()->SetState(csDefault);
        Grid->AxisBars()->SetState(csCustomized);
        Grid->RequestLayoutUpdate();
        PumpGridEvents();
        int closes = 0;
        // The column is set up after the reset because the previous case may have deleted or
        // replaced the bar at kName.
        Bar(kName)->SetButtonStyle(cbsEllipsis);
        Bar(kName)->DropDownFormParams()->SetDropDownForm(form);
        Bar(kName)->OnCloseDropDownForm = TDBAxisGridCloseDropDownFormEventEh::Callable(
            [&](TCustomDBAxisGridEh*, TAxisBarEh*, TEditButtonEh*, bool, TCustomForm*, TDynVarsEh*) {
                ++closes;
            });
        Open(kName);
        TEditButtonControlEh* b = PressEditButton();
        ASSERT_TRUE(form->Visible());
        // The names are read before the change by walking the table; the cursor then goes back to
        // record 1, the record the form was opened on.
        std::vector<QString> before;
        for (Data->T->First(); !Data->T->Eof(); Data->T->Next())
            before.push_back(Data->Name->AsString());
        Data->T->First();
        c.change();
        PumpGridEvents();
        // A leaving column closes the form at once, so there is no answer to give.
        if (c.columnGoes) {
            EXPECT_FALSE(form->Visible()) << "the leaving column closes its form";
            EXPECT_EQ(closes, 1) << "and its handler hears the close";
        } else {
            ASSERT_TRUE(form->Visible());
            form->Answer = QStringLiteral("Olga");
            form->SetModalResult(mrOk);
            try {
                form->Close();
                PumpGridEvents();
                ADD_FAILURE() << "the answer is taken";
            } catch (const Exception& e) {
                // The refusal arrives as an exception whose message says the record is no longer
                // the current one.
                EXPECT_TRUE(e.Message().contains(QStringLiteral("no longer the current one"))) << e.Message();
            }
            EXPECT_FALSE(form->Visible());
            EXPECT_FALSE(b->AlwaysDown());
            EXPECT_EQ(closes, 1);
        }
        // after undoes what the change left pending, such as the appended record or the disabled
        // controls, before the table is checked.
        if (c.after) c.after();
        EXPECT_NE(Data->T->State(), dsEdit);
        std::vector<QString> now;
        for (Data->T->First(); !Data->T->Eof(); Data->T->Next())
            now.push_back(Data->Name->AsString());
        // No record was written to, whichever way the case ended.
        EXPECT_EQ(now, before);
        PumpGridEvents();
    }
}

// A form given only other fields than the column's has no answer for it: the column's field is
// not written, nor the record put into edit.
TEST_F(AxisInplaceTest, DropDownFormGivenOnlyOtherFieldsWritesNothingToTheColumn) {
    Build(3);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    bar->DropDownFormParams()->SetDropDownForm(form);
    // Name is not among the fields passed, so the form gets no value for the column.
    bar->DropDownFormParams()->SetPassFieldNames(QStringLiteral("Code;Amount"));
    Open(kName);
    PressEditButton();
    ASSERT_TRUE(form->Visible());
    // Record 1's code is B and its amount 10.
    EXPECT_EQ(form->Given, (std::vector<QString>{QStringLiteral("Code=B"), QStringLiteral("Amount=10")}));
    // With no Name value, the test form puts this answer into the first value given, Code, which
    // already holds B.
    form->Answer = QStringLiteral("B");
    form->SetModalResult(mrOk);
    form->Close();
    PumpGridEvents();
    // The table stays browsing: nothing put it into edit.
    EXPECT_EQ(Data->T->State(), dsBrowse);
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("B"));
}

// A form open on record 1 (or on a record being inserted) while the program or a second table
// over the store changes things: an answer whose record and column are still there goes to that
// record's Name, wherever the record and the column now stand; one whose record is not the
// current one any more is refused with a message, and nothing is written.
TEST_F(AxisInplaceTest, DropDownFormAnswerGoesToItsRecordAndColumnOrIsRefused) {
    Build(4);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    // A second table opened on the first one's records, so the store can change without Data's
    // cursor moving.
    CompPtr<TMemTableEh> second(Create<TMemTableEh>(nullptr));
    second->SetExternalMemData(Data->T);
    second->Open();
    // Moves the second table to the record with the given ID, answering true when it is found.
    auto locate = [&](int id) { return second->Locate(QStringLiteral("ID"), id, {}); };
    struct Case {
        const char* what;
        int answeredId; // 0: refused; -1: the form closes unanswered at the change
        // before runs before the editor opens, change while the form shows, and after once the
        // answer is in.
        std::function<void()> before, change, after;
    };
    const auto appendId = [&](int id) {
        Data->T->Append();
        Data->ID->SetAsInteger(id);
    };
    // The insert begun with ID 9 is cancelled and another begun with ID 10, controls off meanwhile
    // if asked.
    const auto anotherInsert = [&](bool controlsOff) -> std::function<void()> {
        // controlsOff is copied into the returned function; everything else is reached by
        // reference.
        return [&, controlsOff] {
            if (controlsOff) Data->T->DisableControls();
            Data->T->Cancel();
            appendId(10);
            if (controlsOff) Data->T->EnableControls();
        };
    };
    const std::vector<Case> cases = {
        {"a record inserted in front by the second table", 1, {},
         [&] {
             // A record with ID 0 and no name or code goes in ahead of record 1, and record 1
             // still takes the answer.
             second->First();
             second->Insert();
             second->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
             second->Post();
         },
         {}},
        {"the record after deleted by the second table", 1, {},
         [&] {
             // Record 2 goes; the form's record 1 stays and takes the answer.
             if (locate(2)) second->Delete();
         },
         {}},
        {"the record deleted by the second table", 0, {},
         [&] {
             // The form's own record goes, so its answer is refused.
             if (locate(1)) second->Delete();
         },
         {}},
        {"the column moved to the front", 1, {}, [&] { Bar(kName)->SetIndex(0); }, {}},
        {"a column moved across it", 1, {}, [&] { Bar(kCode)->SetIndex(0); }, {}},
        {"the column bound to Code", -1, {}, [&] { Bar(kName)->SetFieldName(QStringLiteral("Code")); },
         [&] { Grid->AxisBars()->SetState(csDefault); }},
        {"away and back with controls off", 1, {},
         [&] {
             // Leaving and coming back with controls off still counts as the same record.
             Data->T->DisableControls();
             Data->T->Next();
             Data->T->Prior();
             Data->T->EnableControls();
         },
         {}},
        {"the program's edit posted", 1, [&] { Data->T->Edit(); }, [&] { Data->T->Post(); }, {}},
        {"the insert cancelled and another begun", 0, [&] { appendId(9); }, anotherInsert(false),
         [&] { Data->T->Cancel(); }},
        {"the same with controls off", 0, [&] { appendId(9); }, anotherInsert(true),
         [&] { Data->T->Cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid->HideEditor();
        // Each case starts from exactly four records, IDs 1 to 4, all with code B and the flag
        // off, with the cursor on record 1 and the columns freshly reset; the Cancel first drops
        // any insert that a previous case left open.
        Data->T->Cancel();
        // The records back as they were.
        Data->T->EmptyTable();
        for (int i = 1; i <= 4; ++i)
            Data->Append(i, QStringLiteral("Name %1").arg(i), Variant(i * 10), Variant(false), QStringLiteral("B"));
        Data->T->First();
        Grid->AxisBars()->SetState(csDefault);
        Grid->AxisBars()->SetState(csCustomized);
        Grid->RequestLayoutUpdate();
        PumpGridEvents();
        TAxisBarEh* bar = Bar(kName);
        bar->SetButtonStyle(cbsEllipsis);
        bar->DropDownFormParams()->SetDropDownForm(form);
        // before can start an edit or an insert before the editor opens.
        if (c.before) c.before();
        PumpGridEvents();
        Open(kName);
        PressEditButton();
        ASSERT_TRUE(form->Visible());
        c.change();
        PumpGridEvents();
        // Only the case that rebinds the column to Code, answeredId -1, has the form closed by the
        // change itself.
        ASSERT_EQ(form->Visible(), c.answeredId >= 0);
        form->Answer = QStringLiteral("Olga");
        form->SetModalResult(mrOk);
        String error;
        try {
            // A form already closed by the change is not closed again; the pump still runs inside
            // the try, so a refusal raised from a queued step is caught as well.
            if (c.answeredId >= 0) form->Close();
            PumpGridEvents();
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_FALSE(form->Visible());
        if (c.answeredId == 0)
            EXPECT_TRUE(error.contains(QStringLiteral("no longer the current one"))) << error;
        else
            EXPECT_EQ(error, String());
        if (c.after) c.after();
        // Ends any edit or insert left open, so the walk below reads posted values.
        Data->T->CheckBrowseMode();
        for (Data->T->First(); !Data->T->Eof(); Data->T->Next()) {
            const int id = Data->ID->AsInteger();
            // Olga is expected for the answered ID, an empty name and code for the ID-0 record the
            // second table inserts in one case, and otherwise the record's own 'Name i' and code
            // B. In the refused and unanswered cases no record carries an ID equal to answeredId,
            // so none expects Olga.
            EXPECT_EQ(Data->Name->AsString(),
                      id == c.answeredId ? QStringLiteral("Olga")
                      : id == 0          ? QString()
                                         : QStringLiteral("Name %1").arg(id))
                << "record " << id;
            EXPECT_EQ(Data->Code->AsString(), id == 0 ? QString() : QStringLiteral("B")) << "record " << id;
        }
        PumpGridEvents();
    }
}

TEST_F(AxisInplaceTest, TypingCompletesFromThePickList) {
    Build(3);
    TAxisBarEh* bar = Bar(kName);
    bar->PickList()->Add(QStringLiteral("Monday"));
    bar->PickList()->Add(QStringLiteral("Moscow"));
    Open(kName);
    // Selecting everything makes the first typed character replace the whole text.
    Ed()->SelectAll();
    // 'Mo' completes to the first entry that starts with it, Monday, with the completed part
    // 'nday' selected after the caret at 2.
    Type(QStringLiteral("Mo"));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Monday"));
    EXPECT_EQ(Ed()->SelStart(), 2);
    EXPECT_EQ(Ed()->SelLength(), 4) << "nday selected";
    // 's' goes in over the selection; 'Mos' now matches only Moscow, whose tail 'cow' is selected.
    Type(QStringLiteral("s"));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Moscow"));
    // A plain pick list lets other text through.
    Type(QStringLiteral("z"));
    // 'z' replaces the selected 'cow' and, since it matches no entry, stays as typed: 'Mosz'.
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Mosz"));
}

TEST_F(AxisInplaceTest, KeyPickListTakesOnlyListValuesAndBackspaceAtTheStartIsSafe) {
    Build(3);
    TAxisBarEh* bar = Bar(kCode);
    bar->PickList()->Add(QStringLiteral("Abc"));
    bar->KeyList()->Add(QStringLiteral("K"));
    Open(kCode);
    Ed()->SelectAll();
    // Code has keys, so free text is refused: 'z' matches no entry and the text is not replaced.
    Type(QStringLiteral("z"));
    EXPECT_NE(Ed()->Text(), QStringLiteral("z")) << "free text needs OnNotInList";
    bool called = false;
    bar->OnNotInList =
        TColumnNotInListEventEh::Callable([&](TObject*, const String&, bool&) { called = true; });
    // The caret goes before the first character with an empty selection, now with an OnNotInList
    // handler assigned.
    Ed()->SetSelStart(0);
    Ed()->SetSelLength(0);
    const String before = Ed()->Text();
    EdKey(VK_BACK);
    EXPECT_EQ(Ed()->Text(), before) << "nothing before the caret to delete";
    EXPECT_EQ(Ed()->SelStart(), 0);
    (void)called;
}

TEST_F(AxisInplaceTest, PasteMatchesListsAndRespectsTheLimit) {
    Build(3);
    Open(kCode); // a string field of size 5
    Ed()->SetText(QStringLiteral("abc"));
    Ed()->SetSelStart(3);
    Ed()->SetSelLength(0);
    Clipboard()->SetAsText(QStringLiteral("0123456789"));
    // Of the ten pasted characters only '01' fit after 'abc', and the caret goes to their end at
    // 5.
    Ed()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("abc01"));
    EXPECT_EQ(Ed()->SelStart(), 5);
    // Already at the limit: nothing more goes in.
    Ed()->SetSelStart(5);
    Ed()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("abc01"));
    // Drops the edit the paste began on record 1.
    Data->T->Cancel();

    Grid->HideEditor();
    TAxisBarEh* bar = Bar(kCode);
    // A key list makes pasted text go through the list just as typed text does.
    bar->PickList()->Add(QStringLiteral("Abc"));
    bar->KeyList()->Add(QStringLiteral("K"));
    Open(kCode);
    Ed()->SetText(String());
    Clipboard()->SetAsText(QStringLiteral("zz"));
    // No entry starts with 'zz' and there is no OnNotInList, so the paste is refused and the text
    // stays empty.
    Ed()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(Ed()->Text(), String()) << "no list value starts so, no OnNotInList";
    Clipboard()->SetAsText(QStringLiteral("ab"));
    Ed()->Perform(WM_PASTE, 0, 0);
    // 'ab' matches 'Abc' regardless of case; the text becomes the entry and only the completed 'c'
    // stays selected, at caret 2 with length 1.
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Abc"));
    EXPECT_EQ(Ed()->SelStart(), 2);
    EXPECT_EQ(Ed()->SelLength(), 1);
}

TEST_F(AxisInplaceTest, RecentlyUsedListOffersMatchingEntries) {
    Build(3);
    TMRUListEh* mru = Bar(kName)->MRUList();
    // The list must be active for typing to open it.
    mru->SetActive(true);
    for (const char* s : {"abc", "abd", "x"})
        mru->Items()->Add(QString::fromLatin1(s));
    Open(kName);
    Ed()->SelectAll();
    // 'ab' offers the two entries that start with it, abc and abd, and not x.
    Type(QStringLiteral("ab"));
    ASSERT_TRUE(mru->DroppedDown());
    TMRUListboxEh* list = Ed()->MRUListControlIfAny();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items()->Count(), 2);
    Shot(list, "axis-inplace-mru");
    // Down picks, Enter accepts.
    EdKey(VK_DOWN);
    // Character 13, the Enter character, accepts the highlighted entry and closes the list.
    EdChar(QChar(13));
    EXPECT_FALSE(mru->DroppedDown());
    EXPECT_EQ(Ed()->Text(), list->Items()->Strings(list->ItemIndex()));
    // Deleting back to empty closes it.
    Ed()->SelectAll();
    Type(QStringLiteral("a"));
    EXPECT_TRUE(mru->DroppedDown());
    // Deleting the only character leaves the text empty and closes the list.
    Back();
    EXPECT_EQ(Ed()->Text(), String());
    EXPECT_FALSE(mru->DroppedDown());
    // Backspace in the empty text offers everything.
    Back();
    EXPECT_TRUE(mru->DroppedDown());
    EXPECT_EQ(list->Items()->Count(), 3);
    // Character 27, the Escape character, closes the list.
    EdChar(QChar(27));
    EXPECT_FALSE(mru->DroppedDown());
}

TEST_F(AxisInplaceTest, ColumnOpensItsEditorsList) {
    Build(3);
    TAxisBarEh* bar = Bar(kName);
    bar->PickList()->Add(QStringLiteral("Anna"));
    Open(kName);
    // The column asks its editor to open; the editor's list opens and the column reports its
    // button as pressed.
    bar->DropDown();
    EXPECT_TRUE(Ed()->ListVisible());
    EXPECT_TRUE(bar->EditButtonPressed());
    // Reloading the editor under an open list keeps it open.
    Grid->InvalidateEditorPublic();
    EXPECT_TRUE(Ed()->ListVisible());
    // CloseUp(false) closes the list without accepting and releases the button.
    Ed()->CloseUp(false);
    EXPECT_FALSE(bar->EditButtonPressed());
}

// A lookup column completes typed text from its list data set and takes that record's key.
TEST(AxisInplaceLookupTest, TypingCompletesFromTheListDataSet) {
    InitForms();
    // The lookup list: two days, IDs 1 and 2, named Monday and Moscow.
    AxisTable days(0);
    days.Append(1, QStringLiteral("Monday"), Variant(0), Variant(false), QStringLiteral("x"));
    days.Append(2, QStringLiteral("Moscow"), Variant(0), Variant(false), QStringLiteral("x"));
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* orders = Create<TMemTableEh>(owner.get());
    // The orders table has an integer Day and a DayName lookup field that shows the days' Name
    // where the days' ID matches Day.
    auto* id = Create<TIntegerField>(owner.get());
    id->SetFieldName(QStringLiteral("Day"));
    id->SetDataSet(orders);
    auto* look = Create<TStringField>(owner.get());
    look->SetFieldName(QStringLiteral("DayName"));
    look->SetSize(20);
    look->SetFieldKind(fkLookup);
    look->SetLookupDataSet(days.T);
    look->SetLookupKeyFields(QStringLiteral("ID"));
    look->SetLookupResultField(QStringLiteral("Name"));
    look->SetKeyFields(QStringLiteral("Day"));
    look->SetDataSet(orders);
    orders->CreateDataSet();
    // One empty order, so the grid has a row to edit while Day is still unset.
    orders->Append();
    orders->Post();
    auto* src = Create<TDataSource>(owner.get());
    src->SetDataSet(orders);

    // The grid gets its own form here; the fixture's Build is not used.
    CompPtr<TForm> form(new TForm(nullptr));
    form->SetBounds(0, 0, 320, 140);
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 300, 120);
    grid->SetDataSource(src);
    form->Show();
    PumpGridEvents();
    // The grid's generated column for the lookup field.
    TAxisBarEh* c = grid->FindFieldColumn(QStringLiteral("DayName"));
    ASSERT_NE(c, nullptr);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetFocus();
    grid->SetCol(c->Index() + 1);
    grid->ShowEditor();
    PumpGridEvents();
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(grid->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->EditStyle(), esDataList);
    EXPECT_EQ(ed->ActiveList(), nullptr) << "the lookup drop-down grid belongs to the data grid";
    auto type = [&](QChar ch) {
        ed->Perform(WM_CHAR, ch.unicode(), 0);
        PumpGridEvents();
    };
    // 'Mo' completes to Monday, the first match, and the edit key becomes its ID, 1.
    type(QChar('M'));
    type(QChar('o'));
    EXPECT_EQ(ed->Text(), QStringLiteral("Monday"));
    EXPECT_EQ(ed->SelText(), QStringLiteral("nday"));
    EXPECT_EQ(grid->EditKeyValue().AsInteger(), 1);
    // Text that matches no list value cannot be typed without OnNotInList.
    type(QChar('x'));
    // The refused 'x' leaves Monday with 'nday' still selected, so the next character replaces the
    // same part.
    EXPECT_EQ(ed->Text(), QStringLiteral("Monday"));
    EXPECT_EQ(ed->SelText(), QStringLiteral("nday"));
    // With it, the typed text stays and the key becomes Null.
    c->OnNotInList = TColumnNotInListEventEh::Callable([](TObject*, const String&, bool&) {});
    // The accepted 'x' replaces the selected 'nday', giving 'Mox'.
    type(QChar('x'));
    EXPECT_EQ(ed->Text(), QStringLiteral("Mox"));
    EXPECT_TRUE(VarIsNull(grid->EditKeyValue()));
    // The special row's shortcut puts its text and value in.
    c->DropDownSpecRow()->SetCellsText(QStringLiteral("(none)"));
    c->DropDownSpecRow()->SetValue(Variant(0));
    c->DropDownSpecRow()->SetShortCut(ShortCut(VK_F4, TShiftState()));
    c->DropDownSpecRow()->SetVisible(true);
    // F4 is the special row's shortcut.
    ed->Perform(WM_KEYDOWN, VK_F4, 0);
    EXPECT_EQ(ed->Text(), QStringLiteral("(none)"));
    EXPECT_EQ(grid->EditKeyValue().AsInteger(), 0);
    // Drops the edit that the typing began.
    orders->Cancel();
}

TEST_F(AxisInplaceTest, ReadOnlyFromTheCellHooksRefusesEditing) {
    Build(3);
    auto* col = Grid->Column(kName - 1);
    // The hook makes the cell read-only only when asked for editing.
    col->OnParams = [](bool edit, TAxisColCellParamsEh* p) {
        if (edit) p->FReadOnly = true;
    };
    Open(kName);
    EXPECT_TRUE(Ed()->ReadOnlyStored());
    EXPECT_TRUE(Ed()->ReadOnly());
    // Preparing the cell for editing is refused, so typed text never reaches the record.
    EXPECT_FALSE(Grid->PrepareCellEditPublic());
    Type(QStringLiteral("zz"));
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
    EXPECT_EQ(Data->T->State(), dsBrowse);

    // Without the hook the same cell is editable again.
    Grid->HideEditor();
    col->OnParams = nullptr;
    // Moving to another column first makes Open's move back to Name a real move.
    Grid->SetCol(kAmount);
    Open(kName);
    EXPECT_FALSE(Ed()->ReadOnly());
    Ed()->SelectAll();
    Type(QStringLiteral("zz"));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("zz"));
    // The typing put record 1 into edit.
    EXPECT_EQ(Data->T->State(), dsEdit);
    Data->T->Cancel();
}

TEST_F(AxisInplaceTest, UpDownButtonStepsNumbersUpAndListsTowardsTheirStart) {
    Build(3);
    Bar(kAmount)->SetButtonStyle(cbsUpDown);
    Open(kAmount);
    ASSERT_EQ(Ed()->EditStyle(), esUpDown);
    Ed()->DropDownByButton(false); // the upper half
    // Each step is 1: 10 goes up to 11, then two steps down give 9.
    EXPECT_EQ(Data->Amount->AsInteger(), 11);
    Ed()->DropDownByButton(true);
    Ed()->DropDownByButton(true);
    EXPECT_EQ(Data->Amount->AsInteger(), 9);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("9"));
    // Drops the stepped amount, leaving record 1 at 10.
    Data->T->Cancel();

    Grid->HideEditor();
    TAxisBarEh* bar = Bar(kName);
    for (const char* s : {"Anna", "Boris", "Vera"})
        bar->PickList()->Add(QString::fromLatin1(s));
    bar->SetButtonStyle(cbsUpDown);
    // Record 1 is set to Boris, the middle entry, before the editor opens.
    Data->T->Edit();
    Data->Name->SetAsString(QStringLiteral("Boris"));
    Data->T->Post();
    Open(kName);
    // An upper-half press steps towards the start of the list, from Boris to Anna.
    Ed()->DropDownByButton(false);
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Anna")) << "the upper half goes to the previous entry";
    Data->T->Cancel();
}

TEST_F(AxisInplaceTest, ColumnImageIsDrawnLeftOfTheText) {
    Build(3);
    CompPtr<TCustomImageList> images(Create<TCustomImageList>(nullptr));
    images->SetWidth(12);
    images->SetHeight(12);
    // Three 12 x 12 images in red, green and blue, at indexes 0, 1 and 2.
    for (QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage img(12, 12, QImage::Format_ARGB32);
        img.fill(color);
        images->AddQImage(img);
    }
    ASSERT_EQ(images->Count(), 3);
    TAxisBarEh* bar = Bar(kCode);
    for (const char* s : {"A", "B", "C"})
        bar->PickList()->Add(QString::fromLatin1(s));
    // Here the entries B and C show images 1 and 2.
    bar->SetImageList(images.get());
    bar->SetShowImageAndText(true);
    Open(kCode);
    // Record 1's code is B, the second entry, so image 1, the green one, shows.
    ASSERT_EQ(Ed()->Text(), QStringLiteral("B"));
    ASSERT_EQ(Ed()->ImageIndex(), 1);
    TWinControl* box = Ed()->ImageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Visible());
    const TRect r = Ed()->GetImageRect();
    // The image box stands exactly on the rectangle the editor reports, 2 pixels in and 12 wide.
    EXPECT_EQ(TRect(box->Left(), box->Top(), box->Left() + box->Width(), box->Top() + box->Height()), r);
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Width(), 12);
    // The text starts after the image.
    TRect text;
    Ed()->GetEditingRect(text);
    EXPECT_GE(text.Left, r.Right);
    // The middle pixel of the grabbed box is green, the colour of image 1.
    const QImage shot = box->Widget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::green));
    Shot(Grid, "axis-inplace-image");

    // Choosing another entry changes the image; a value outside the list shows none.
    AltDown();
    // Down from B selects C, and Enter takes it, so image 2 shows.
    EdKey(VK_DOWN);
    EdKey(VK_RETURN);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("C"));
    EXPECT_EQ(Ed()->ImageIndex(), 2);
    // No image for values outside the list; 'x' replaces the selected text and matches no entry.
    bar->SetNotInKeyListIndex(-1);
    Ed()->SelectAll();
    EdChar(QChar('x'));
    EXPECT_EQ(Ed()->ImageIndex(), -1);
    EXPECT_FALSE(box->Visible());
    // Drops the edit the choice began.
    Data->T->Cancel();
}

TEST_F(AxisInplaceTest, CellHookMayOpenAReadOnlyColumnForEditing) {
    Build(3);
    auto* col = Grid->Column(kName - 1);
    // The column itself is read-only; the hook opens it only for editing.
    col->SetReadOnly(true);
    col->OnParams = [](bool edit, TAxisColCellParamsEh* p) {
        if (edit) p->FReadOnly = false;
    };
    Open(kName);
    EXPECT_TRUE(Ed()->ReadOnlyStored());
    EXPECT_FALSE(Ed()->ReadOnly());
    // With the hook's answer the grid takes keys and can put the record into edit.
    EXPECT_TRUE(Grid->CanEditAcceptKeyPublic(QLatin1Char('z')));
    EXPECT_TRUE(Grid->PrepareCellEditPublic());
    EXPECT_EQ(Data->T->State(), dsEdit);
    // The edit that PrepareCellEdit began is dropped before the typing check.
    Data->T->Cancel();
    Ed()->SelectAll();
    Type(QStringLiteral("zz"));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("zz"));
    EXPECT_EQ(Data->T->State(), dsEdit);
    Data->T->Cancel();

    // A column without a field takes keys only when the hook opened its editor.
    Grid->HideEditor();
    // The bar list is made customized before a bar is added by hand; the new bar has no field.
    Grid->AxisBars()->SetState(csCustomized);
    auto* bare = static_cast<TTestAxisColumn*>(Grid->AxisBars()->Add());
    Grid->SetSelectedIndex(bare->Index());
    Grid->ShowEditor();
    PumpGridEvents();
    ASSERT_NE(Ed(), nullptr);
    // A bar with no field refuses keys while no hook opens it.
    EXPECT_FALSE(Grid->CanEditAcceptKeyPublic(QLatin1Char('z')));
    bare->OnParams = [](bool edit, TAxisColCellParamsEh* p) {
        // FTextEditing is set on every call, while FReadOnly is cleared only on the editing call.
        p->FTextEditing = true;
        if (edit) p->FReadOnly = false;
    };
    Grid->SetFocus();
    // Reloading the editor makes it ask the hook again.
    Grid->InvalidateEditorPublic();
    PumpGridEvents();
    EXPECT_TRUE(Ed()->Visible());
    EXPECT_TRUE(Ed()->ReadOnlyStored());
    EXPECT_FALSE(Ed()->ReadOnly());
    EXPECT_TRUE(Grid->CanEditAcceptKeyPublic(QLatin1Char('z')));
}

TEST_F(AxisInplaceTest, DeleteInAKeyPickListWithNotInListDeletesTheNextCharacterOrTheSelection) {
    Build(3);
    TAxisBarEh* bar = Bar(kCode);
    // Keys A, B and C pair with Alpha, Beta and Gamma, so record 1's code B shows as Beta.
    for (const char* k : {"A", "B", "C"})
        bar->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        bar->PickList()->Add(QString::fromLatin1(p));
    // An empty OnNotInList handler lets text that is no entry stay.
    bar->OnNotInList = TColumnNotInListEventEh::Callable([](TObject*, const String&, bool&) {});
    Open(kCode);
    ASSERT_EQ(Ed()->Text(), QStringLiteral("Beta"));
    Ed()->SetSelStart(1);
    Ed()->SetSelLength(0);
    // Delete with no selection removes the character after the caret: 'Beta' loses its 'e' and
    // becomes 'Bta', the caret stays at 1, and the grid's edit text follows.
    EdKey(VK_DELETE);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Bta"));
    EXPECT_EQ(Ed()->SelStart(), 1);
    EXPECT_EQ(Grid->EditTextValue(), QStringLiteral("Bta"));
    Ed()->SetSelStart(3);
    EdKey(VK_DELETE);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Bta")) << "nothing after the caret";
    Ed()->SetSelStart(0);
    // With two characters, 'Bt', selected, Delete removes only them, leaving 'a'.
    Ed()->SetSelLength(2);
    EdKey(VK_DELETE);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("a")) << "a selection goes alone";
    EXPECT_EQ(Ed()->SelStart(), 0);
    Data->T->Cancel();
}

// A program changes the column list while the user types: the text goes into the field it was
// typed for, not into the column that now stands at the edited place, and the editor keeps
// nothing (the recently-used list) of a column that is gone. A stored column moved, by itself or
// by another moved across it, or a column given another field, changes neither the edited field
// nor the record: the text is written to that field. A generated column moved moves its field,
// and the record in edit keeps the text through it.
TEST_F(AxisInplaceTest, ColumnsChangedWhileTypingKeepTheTextInItsField) {
    Build(3);
    struct Case {
        const char* what;
        bool stored; // the grid's own columns, not the generated ones
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"the columns made anew", false, [this] { Grid->AxisBars()->SetState(csCustomized); }},
        {"a column left of the edited one freed", false, [this] { Grid->AxisBars()->AxisBar(0)->Free(); }},
        {"the edited column deleted", false, [this] { delete Grid->AxisBars()->AxisBar(kName - 1); }},
        {"a stored column moved across the edited one", true, [this] { Bar(kCode)->SetIndex(0); }},
        {"the edited stored column moved", true, [this] { Bar(kName)->SetIndex(kCode - 1); }},
        {"the edited column bound to another field", false,
         [this] { Bar(kName)->SetFieldName(QStringLiteral("Code")); }},
        {"the edited stored column bound to another field", true,
         [this] { Bar(kName)->SetFieldName(QStringLiteral("Code")); }},
        // A generated column moves its field: the record in edit keeps its values meanwhile.
        {"a generated column moved across the edited one", false, [this] { Bar(kCode)->SetIndex(0); }},
        {"the edited generated column moved", false, [this] { Bar(kName)->SetIndex(kCode - 1); }},
    };
    // The fields' starting order is kept and put back before each case, because moving a generated
    // column moves its field.
    std::vector<TField*> fieldOrder;
    for (int i = 0; i < Data->T->Fields()->Count(); ++i)
        fieldOrder.push_back(Data->T->Fields()->Fields(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid->HideEditor();
        for (size_t i = 0; i < fieldOrder.size(); ++i)
            fieldOrder[i]->SetIndex(int(i));
        Grid->AxisBars()->SetState(csDefault);
        // Stored cases get customized columns; the others keep the generated ones.
        if (c.stored) Grid->AxisBars()->SetState(csCustomized);
        Grid->RequestLayoutUpdate();
        // With the recently-used list on, the editor holds a list belonging to a column that the
        // case may take away.
        Bar(kName)->MRUList()->SetActive(true);
        Open(kName);
        // 'Zed' goes into Name of record 1 and puts the table into edit.
        Type(QStringLiteral("Zed"));
        c.change();
        PumpGridEvents();
        // Hiding the editor writes the typed text and Post stores it; Name must hold it, while
        // Amount and Code keep record 1's 10 and B.
        Grid->HideEditor();
        PumpGridEvents();
        Data->T->Post();
        EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Zed"));
        EXPECT_EQ(Data->Amount->AsInteger(), 10);
        EXPECT_EQ(Data->Code->AsString(), QStringLiteral("B"));
        // Name is put back for the next case.
        Data->T->Edit();
        Data->Name->SetAsString(QStringLiteral("Name 1"));
        Data->T->Post();
    }
}

// The cell's buttons stand at the editor's far edge in reading order: at the right edge with the
// main button first from the left, in right-to-left layout at the left edge running leftwards.
TEST_F(AxisInplaceTest, EditButtonsStandAtTheFarEdgeInReadingOrder) {
    Build(3);
    TAxisBarEh* bar = Bar(kName);
    bar->SetButtonStyle(cbsEllipsis);
    // The button style makes the main ellipsis button, and one plus button is added after it.
    bar->EditButtons()->Add()->SetStyle(ebsPlusEh);
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        SCOPED_TRACE(int(mode));
        Grid->HideEditor();
        Grid->SetBiDiMode(mode);
        Open(kName);
        TPanel* panel = Ed()->ButtonsPanel();
        const auto& buttons = Ed()->EditButtonControls();
        ASSERT_EQ(buttons.size(), 2u);
        TEditButtonControlEh* main = buttons[0].EditButtonControl;
        TEditButtonControlEh* extra = buttons[1].EditButtonControl;
        EXPECT_EQ(main->Style(), ebsEllipsisEh);
        EXPECT_EQ(extra->Style(), ebsPlusEh);
        ASSERT_TRUE(panel->Visible());
        // The panel is exactly as wide as the two buttons.
        EXPECT_EQ(panel->Width(), main->Width() + extra->Width());
        // Left to right, the panel sits flush with the editor's right edge and the main button is
        // left of the plus; right to left, the panel is at 0 and the main button is right of the
        // plus.
        if (mode == bdLeftToRight) {
            EXPECT_EQ(panel->Left(), Ed()->ClientWidth() - panel->Width());
            EXPECT_LT(main->Left(), extra->Left());
        } else {
            EXPECT_EQ(panel->Left(), 0);
            EXPECT_GT(main->Left(), extra->Left());
        }
    }
}

// An edit button that leaves while the cell editor shows it takes its control's images away and
// closes the form it opened, unanswered; the editor goes on with the buttons that stay.
TEST_F(AxisInplaceTest, EditButtonDeletedWhileShownLetsGoOfItsControlAndForm) {
    Build(3);
    auto* form = new TTestDropDownForm(Form.get(), 0);
    form->SetBounds(0, 0, 200, 120);
    // Two ways for the button to leave: through the collection's Delete, or by being freed
    // directly.
    const std::vector<std::pair<const char*, std::function<void(TEditButtonsEh*)>>> ways = {
        {"deleted by the collection", [](TEditButtonsEh* b) { b->Delete(0); }},
        {"freed with delete", [](TEditButtonsEh* b) { delete b->Items(0); }},
    };
    for (const auto& [what, remove] : ways) {
        SCOPED_TRACE(what);
        Grid->HideEditor();
        TAxisBarEh* bar = Bar(kName);
        bar->SetButtonStyle(cbsEllipsis);
        TEditButtonsEh* buttons = bar->EditButtons();
        // The column's extra buttons are cleared and remade on each pass: the ellipsis with the
        // form, then a plus.
        buttons->Clear();
        TEditButtonEh* leaving = buttons->Add();
        leaving->SetStyle(ebsEllipsisEh);
        leaving->DropDownFormParams()->SetDropDownForm(form);
        buttons->Add()->SetStyle(ebsPlusEh);
        Open(kName);
        // Three controls: the main one from the button style, then the two edit buttons; index 1
        // is the one that opens the form.
        ASSERT_EQ(Ed()->EditButtonControls().size(), 3u);
        TEditButtonControlEh* opener = Ed()->EditButtonControls()[1].EditButtonControl;
        bool autoRepeat = false;
        opener->EditButtonDown(true, autoRepeat);
        PumpGridEvents();
        ASSERT_TRUE(form->Visible());
        ASSERT_TRUE(opener->AlwaysDown());

        // The form-opening button leaves while its form shows and its control is held down.
        remove(buttons);
        PumpGridEvents();
        EXPECT_FALSE(form->Visible()) << "the leaving button closes its form";
        // Whatever still shows is drawn from live buttons only.
        for (const TEditButtonControlLineRec& rec : Ed()->EditButtonControls()) {
            rec.EditButtonControl->Repaint();
            EXPECT_FALSE(rec.EditButtonControl->AlwaysDown());
        }
        std::vector<TEditButtonStyleEh> shown;
        for (const TEditButtonControlLineRec& rec : Ed()->EditButtonControls())
            if (rec.EditButtonControl->Visible()) shown.push_back(rec.EditButtonControl->Style());
        // The controls left visible are the main ellipsis and the plus.
        EXPECT_EQ(shown, (std::vector<TEditButtonStyleEh>{ebsEllipsisEh, ebsPlusEh}));
        // An answer given now (the form reopened by hand) reaches nothing of the gone button.
        form->Answer = QStringLiteral("Olga");
        // The answer comes after the button has left, and Name of record 1 must stay as it was.
        form->SetModalResult(mrOk);
        form->Close();
        PumpGridEvents();
        EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
    }
}
