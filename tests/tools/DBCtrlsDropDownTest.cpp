// Edit buttons and drop-downs of the editors: layout, opening through the keyboard and the mouse,
// picking, accepting, cancelling, MRU completion and drop-down forms.

#include "DBCtrlsTestUtil.h"

#include "lib/tools/CalculatorEh.h"
#include "lib/toolscore/DynVarsEh.h"
#include "platform/ui/Menus.h"

namespace {

// A click on a button control of the edit (they are drawn on the edit's button panel).
void ClickButton(TCustomDBEditEh* e, int index) {
    TEditButtonControlEh* b = e->EditButtonControl(index);
    Click(e->ButtonsPanel(), QPoint(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2));
    PumpEvents(5);
}

void AltDown(TWinControl* c) {
    SendKey(c, Qt::Key_Down, Qt::AltModifier);
    PumpEvents(5);
}

TEST_F(EditorFixture, ButtonLayoutFollowsTheRoomAndTheLook) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    Show(e);
    // No visible button: no button area, the text reaches the edge.
    EXPECT_EQ(e->ButtonWidth(), 0);
    EXPECT_FALSE(e->ButtonsPanel()->Visible());

    e->EditButton()->SetVisible(true);
    e->EditButton()->SetWidth(17);
    e->SetBounds(10, 10, 200, 34); // 30 pixels of room inside the frame
    EXPECT_EQ(e->ButtonWidth(), 17);
    EXPECT_EQ(e->EditButtonControl(0)->Height(), 17);
    e->SetFlat(true);
    e->EditButton()->SetWidth(17);
    e->SetBounds(10, 10, 200, 34);
    EXPECT_EQ(e->EditButtonControl(0)->Height(), 23);
    e->SetBounds(10, 10, 200, 28); // 24 pixels: the whole room
    EXPECT_EQ(e->EditButtonControl(0)->Height(), 24);

    // Extra buttons line up after the main one.
    TEditButtonEh* extra = e->EditButtons()->Add();
    extra->SetStyle(ebsEllipsisEh);
    extra->SetWidth(15);
    EXPECT_EQ(e->EditButtonControlCount(), 2);
    EXPECT_EQ(e->EditButtonControl(1)->Left(),
              e->EditButtonControl(0)->Width() + e->EditButtonLine(0)->Width());
    TRect text;
    text = e->ClientRect();
    EXPECT_TRUE(e->ButtonsPanel()->Visible());
    EXPECT_LE(e->ButtonsPanel()->Left() + e->ButtonsPanel()->Width(), text.Right);
}

TEST_F(EditorFixture, ButtonShortCutsAndClicks) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    TEditButtonEh* extra = e->EditButtons()->Add();
    extra->SetShortCut(ShortCut(VK_F4, {}));
    int clicks = 0;
    extra->OnClick = TButtonClickEventEh::Callable([&](TObject*, bool& handled) {
        ++clicks;
        handled = true;
    });
    Show(e);
    SendKey(e, Qt::Key_F4);
    EXPECT_EQ(clicks, 1);
    extra->SetEnabled(false);
    SendKey(e, Qt::Key_F4);
    EXPECT_EQ(clicks, 1);
    extra->SetEnabled(true);
    ClickButton(e, 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(EditorFixture, ComboListPickAcceptAndCancel) {
    auto* c = Editor<TDBComboBoxEh>("Name", 40);
    c->Items()->SetText(QStringLiteral("Иванов\nПетров\nСидоров"));
    Show(c);
    AltDown(c);
    ASSERT_TRUE(c->ListVisible());
    EXPECT_TRUE(c->Focused()); // the list never takes the focus
    EXPECT_EQ(c->PopupListbox()->ItemIndex(), 0);
    SendKey(c, Qt::Key_Down);
    SendKey(c, Qt::Key_Down);
    EXPECT_EQ(c->PopupListbox()->ItemIndex(), 2);
    SaveFormWithPopups(Form, QStringLiteral("dbcombo-dropped"));
    SendKey(c, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Сидоров"));
    FocusOther();
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Сидоров"));
    T->Post();

    // Typed text survives a list that opens and is cancelled.
    c->SetFocus();
    PumpEvents(5);
    c->SelectAll();
    TypeText(c, QStringLiteral("Ко"));
    AltDown(c);
    ASSERT_TRUE(c->ListVisible());
    SendKey(c, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Ко"));

    // The button opens the list and a second click closes it.
    ClickButton(c, 0);
    EXPECT_TRUE(c->ListVisible());
    ClickButton(c, 0);
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Ко"));
}

// The open list shows the item the typed text completed to, so Enter takes that item.
TEST_F(EditorFixture, OpenListFollowsTheCompletedItem) {
    auto* c = Editor<TDBComboBoxEh>(nullptr, 40);
    c->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    c->DropDownBox()->AutoDrop = true;
    Show(c);
    TypeText(c, QStringLiteral("b"));
    ASSERT_TRUE(c->ListVisible());
    EXPECT_EQ(c->PopupListbox()->ItemIndex(), 1);
    SendKey(c, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Banana"));

    auto* k = Editor<TDBComboBoxEh>(nullptr, 80);
    k->Items()->SetText(QStringLiteral("Apple\nBanana\nCherry"));
    k->KeyItems()->SetText(QStringLiteral("A\nB\nC"));
    k->SetValue(Variant(QStringLiteral("A")));
    k->SetFocus();
    PumpEvents(5);
    AltDown(k);
    ASSERT_TRUE(k->ListVisible());
    TypeText(k, QStringLiteral("c"));
    EXPECT_EQ(k->Text(), QStringLiteral("Cherry"));
    EXPECT_EQ(k->PopupListbox()->ItemIndex(), 2);
    SendKey(k, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(k->Text(), QStringLiteral("Cherry"));
    EXPECT_EQ(k->Value(), Variant(QStringLiteral("C")));
}

TEST_F(EditorFixture, ClickElsewhereClosesDropDownsAndKeepsTheText) {
    auto* c = Editor<TDBComboBoxEh>("Name", 40);
    c->Items()->SetText(QStringLiteral("Иванов\nПетров"));
    auto* d = Editor<TDBDateTimeEditEh>("Born", 80);
    Show(c);
    c->SelectAll();
    TypeText(c, QStringLiteral("Пе"));
    AltDown(c);
    ASSERT_TRUE(c->ListVisible());
    Click(Other(), QPoint(5, 5));
    PumpEvents(20);
    EXPECT_FALSE(c->ListVisible());
    EXPECT_EQ(c->Text(), QStringLiteral("Петров")); // completed while typing, not picked

    d->SetFocus();
    PumpEvents(5);
    AltDown(d);
    ASSERT_TRUE(d->CalendarVisible());
    Click(Form, QPoint(300, 200));
    PumpEvents(20);
    EXPECT_FALSE(d->CalendarVisible());
}

TEST_F(EditorFixture, ComboListWidthAndClosingUpVeto) {
    auto* c = Editor<TDBComboBoxEh>("Name", 40, 60);
    c->Items()->SetText(QStringLiteral("Очень длинное значение списка\nКоротко"));
    c->DropDownBox()->Width = -1;
    bool veto = true;
    c->OnClosingUp = TAcceptEventEh::Callable([&](TObject*, bool& accept) {
        if (veto) accept = false;
    });
    Show(c);
    AltDown(c);
    EXPECT_GT(c->PopupListbox()->Width(), c->Width());
    SendKey(c, Qt::Key_Down);
    SendKey(c, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(c->Text(), QStringLiteral("Иванов")); // vetoed: the previous text stays
}

TEST_F(EditorFixture, CalendarPickKeepsTheTime) {
    PinnedFormat ru("ru_RU");
    auto* e = Editor<TDBDateTimeEditEh>("Stamp", 10);
    e->SetKind(dtkDateTimeEh);
    Show(e);
    AltDown(e);
    ASSERT_TRUE(e->CalendarVisible());
    EXPECT_TRUE(e->Focused());
    SendKey(e, Qt::Key_Right); // the calendar moves one day on
    SaveFormWithPopups(Form, QStringLiteral("dbdatetime-dropped"));
    SendKey(e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(e->CalendarVisible());
    EXPECT_EQ(e->EditText(), QStringLiteral("08.06.2020 08:09:10"));
    FocusOther();
    EXPECT_EQ(F("Stamp")->AsDateTime(), EncodeDate(2020, 6, 8) + EncodeTime(8, 9, 10, 0));

    // Escape leaves what was typed.
    e->SetFocus();
    PumpEvents(5);
    e->SetSelStart(0);
    TypeText(e, QStringLiteral("1"));
    String typed = e->EditText();
    AltDown(e);
    SendKey(e, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_FALSE(e->CalendarVisible());
    EXPECT_EQ(e->EditText(), typed);
}

TEST_F(EditorFixture, CalculatorResultGoesToTheField) {
    auto* e = Editor<TDBNumberEditEh>("Price", 10);
    e->EditButton()->SetVisible(true);
    Show(e);
    AltDown(e);
    ASSERT_TRUE(e->CalculatorVisible());
    TypeText(e, QStringLiteral("*2="));
    SaveFormWithPopups(Form, QStringLiteral("dbnumber-dropped"));
    SendKey(e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(e->CalculatorVisible());
    EXPECT_EQ(e->Value(), Variant(25.0));
    FocusOther();
    EXPECT_DOUBLE_EQ(F("Price")->AsFloat(), 25.0);

    // An "Error" display accepted leaves the value.
    e->SetFocus();
    PumpEvents(5);
    AltDown(e);
    TypeText(e, QStringLiteral("/0="));
    SendKey(e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    e->CloseUp(true);
    EXPECT_EQ(e->Value(), Variant(25.0));
}

TEST_F(EditorFixture, MRUListCompletesTypedText) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->MRUList()->SetActive(true);
    Show(e);
    for (const char* city : {"Москва", "Мурманск", "Казань"}) {
        e->SetFocus();
        PumpEvents(5);
        e->SelectAll();
        TypeText(e, QString::fromUtf8(city));
        if (e->MRUListControl() && e->MRUListControl()->Visible()) SendKey(e, Qt::Key_Escape);
        FocusOther();
    }
    EXPECT_EQ(e->MRUList()->Items()->Count(), 3);
    e->SetFocus();
    PumpEvents(5);
    e->SelectAll();
    TypeText(e, QStringLiteral("м"));
    ASSERT_NE(e->MRUListControl(), nullptr);
    ASSERT_TRUE(e->MRUListControl()->Visible());
    auto* list = static_cast<TPopupListboxEh*>(e->MRUListControl());
    EXPECT_EQ(list->Items()->Count(), 2);
    SaveFormWithPopups(Form, QStringLiteral("dbedit-mru-dropped"));
    SendKey(e, Qt::Key_Down);
    SendKey(e, Qt::Key_Down);
    // With an entry picked the edit claims Enter and Escape from a dialog's buttons.
    EXPECT_EQ(e->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 1);
    EXPECT_EQ(e->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 1);
    SendKey(e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(e->MRUListControl()->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("Мурманск"));
}

// A drop-down form that hands its callback back on demand.
class PickForm : public TForm, public IDropDownFormEh {
public:
    using TForm::TForm;
    TDropDownFormCallbackProcEh Callback;
    TDynVarsEh* Params = nullptr;
    TDropDownFormSysParams* Sys = nullptr;
    bool ReadOnlyFlag = false;
    bool Execute(TControl*, TControl*, TDropDownAlign, TDynVarsEh*) override { return false; }
    bool GetReadOnly() override { return ReadOnlyFlag; }
    void ExecuteNomodal(TControl*, TControl*, TDropDownAlign, TDynVarsEh* DynParams,
                        TDropDownFormSysParams* SysParams,
                        const TDropDownFormCallbackProcEh& CallbackProc) override {
        Params = DynParams;
        Sys = SysParams;
        Callback = CallbackProc;
    }
    void Close() override {}
    void SetReadOnly(bool Value) override { ReadOnlyFlag = Value; }
    void Finish(bool accept) {
        auto cb = Callback;
        Callback = nullptr;
        cb(this, accept, Params, Sys);
    }
};

TEST_F(EditorFixture, DropDownFormPassesAndReturnsValues) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    auto* form = new PickForm(Form);
    e->EditButton()->SetVisible(true);
    e->EditButton()->DropDownFormParams()->SetDropDownForm(form);
    Show(e);
    ClickButton(e, 0);
    ASSERT_TRUE(form->Callback);
    EXPECT_TRUE(e->EditButtonControl(0)->AlwaysDown());
    EXPECT_EQ(static_cast<TDynVarEh*>(form->Params->Items(0))->Value(), Variant(QStringLiteral("Иванов")));
    // The value goes under the field's name, for a form that reads it by that name.
    EXPECT_EQ(static_cast<TDynVarEh*>(form->Params->Items(0))->Name(), QStringLiteral("Name"));
    static_cast<TDynVarEh*>(form->Params->Items(0))->SetValue(Variant(QStringLiteral("Орлов")));
    form->Finish(true);
    EXPECT_FALSE(e->EditButtonControl(0)->AlwaysDown());
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Орлов"));
    EXPECT_EQ(T->State(), dsBrowse); // put into edit state and posted by the write-back

    // Fields named for the way back that the form did not return keep their values.
    e->EditButton()->DropDownFormParams()->SetPassFieldNames(QStringLiteral("Name;Qty"));
    e->EditButton()->DropDownFormParams()->SetAssignBackFieldNames(QStringLiteral("Name;Qty"));
    PumpEvents(5);
    ClickButton(e, 0);
    ASSERT_TRUE(form->Callback);
    EXPECT_EQ(form->Params->Count(), 2);
    form->Params->DeleteDynVar(QStringLiteral("Qty"));
    form->Finish(true);
    EXPECT_EQ(F("Qty")->AsInteger(), 5);

    // An edit freed while its form is open is not touched by the late callback.
    PumpEvents(5);
    ClickButton(e, 0);
    ASSERT_TRUE(form->Callback);
    e->Free();
    form->Finish(true);
    EXPECT_EQ(F("Qty")->AsInteger(), 5);
}

// Values a drop-down form gives back that a field refuses leave the record as it was, in or out
// of edit before; the form is hidden and its close announced all the same. A field named twice
// is passed to the form once.
TEST_F(EditorFixture, RefusedDropDownFormValuesLeaveTheRecordAndCloseTheForm) {
    auto* e = Editor<TCustomDBEditEh>("Qty");
    auto* form = new PickForm(Form);
    TDropDownFormCallParamsEh* params = e->EditButton()->DropDownFormParams();
    e->EditButton()->SetVisible(true);
    params->SetDropDownForm(form);
    int closes = 0;
    e->OnCloseDropDownForm = TEditControlCloseDropDownFormEventEh::Callable(
        [&](TControl*, TEditButtonEh*, bool, TCustomForm*, TDynVarsEh*) { ++closes; });
    Show(e);
    const struct {
        const char* Fields;
        bool InEdit;
    } cases[] = {{"", false}, {"Name;Qty", false}, {"Name;Qty", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Fields) + (c.InEdit ? ", in edit" : ""));
        params->SetPassFieldNames(QString::fromLatin1(c.Fields));
        params->SetAssignBackFieldNames(QString::fromLatin1(c.Fields));
        if (c.InEdit) T->Edit();
        PumpEvents(5);
        ClickButton(e, 0);
        ASSERT_TRUE(form->Callback);
        form->Show();
        if (*c.Fields) {
            form->Params->FindDynVar(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("Петров")));
            form->Params->FindDynVar(QStringLiteral("Qty"))->SetValue(Variant(QStringLiteral("xyz")));
        } else {
            form->Params->Items(0)->SetValue(Variant(QStringLiteral("xyz")));
        }
        const int before = closes;
        EXPECT_THROW(form->Finish(true), Exception);
        EXPECT_EQ(T->State(), c.InEdit ? dsEdit : dsBrowse);
        EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов"));
        EXPECT_EQ(F("Qty")->AsInteger(), 5);
        EXPECT_FALSE(form->Visible());
        EXPECT_FALSE(e->EditButtonControl(0)->AlwaysDown());
        EXPECT_EQ(closes, before + 1);
        if (c.InEdit) T->Cancel();
    }
    params->SetPassFieldNames(QStringLiteral("Name;name;Qty"));
    params->SetAssignBackFieldNames(QStringLiteral("Qty"));
    PumpEvents(5);
    ClickButton(e, 0);
    ASSERT_TRUE(form->Callback);
    EXPECT_EQ(form->Params->Count(), 2);
    form->Finish(false);
}

// A form's answer belongs to the record it was opened on: the program moved to another record
// (controls on or off) or appended one meanwhile, and the answer is refused with a message. A form
// given only other fields than the edit's has no answer for it.
TEST_F(EditorFixture, DropDownFormAnswersOnlyForItsRecordAndField) {
    T->AppendRecord({Variant(QStringLiteral("Петров")), Variant(7)});
    T->First();
    auto* e = Editor<TCustomDBEditEh>("Name");
    auto* form = new PickForm(Form);
    TDropDownFormCallParamsEh* params = e->EditButton()->DropDownFormParams();
    e->EditButton()->SetVisible(true);
    params->SetDropDownForm(form);
    Show(e);
    const auto names = [&] {
        std::vector<QString> n;
        T->DisableControls();
        const TBookmark at = T->GetBookmark();
        for (T->First(); !T->Eof(); T->Next())
            n.push_back(F("Name")->AsString());
        T->GotoBookmark(at);
        T->EnableControls();
        return n;
    };
    const std::vector<QString> before = names();
    struct Case {
        const char* what;
        std::function<void()> move, after;
    };
    const Case cases[] = {
        {"Next", [&] { T->Next(); }, {}},
        {"Next with controls off",
         [&] {
             T->DisableControls();
             T->Next();
         },
         [&] { T->EnableControls(); }},
        {"Append", [&] { T->Append(); }, [&] { T->Cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T->First();
        PumpEvents(5);
        ClickButton(e, 0);
        ASSERT_TRUE(form->Callback);
        form->Params->FindDynVar(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("Орлов")));
        c.move();
        try {
            form->Finish(true);
            ADD_FAILURE() << "the answer is taken";
        } catch (const Exception& x) {
            EXPECT_TRUE(x.Message().contains(QStringLiteral("no longer the current one"))) << x.Message();
        }
        if (c.after) c.after();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(names(), before);
    }

    T->First();
    params->SetPassFieldNames(QStringLiteral("Qty;Code"));
    PumpEvents(5);
    ClickButton(e, 0);
    ASSERT_TRUE(form->Callback);
    form->Finish(true);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов"));

    // A button taken away while its form is open: the answer is refused, nothing read of it.
    TEditButtonEh* extra = e->EditButtons()->Add();
    extra->DropDownFormParams()->SetDropDownForm(form);
    PumpEvents(5);
    ClickButton(e, 1);
    ASSERT_TRUE(form->Callback);
    form->Params->FindDynVar(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("Орлов")));
    delete extra;
    EXPECT_THROW(form->Finish(true), Exception);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов"));
}

// A menu or a drop-down form that a button names and that is freed elsewhere is forgotten: the
// button then opens nothing and touches nothing freed.
TEST_F(EditorFixture, ButtonsForgetTheirFreedMenuAndForm) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->EditButton()->SetVisible(true);
    TEditButtonEh* extra = e->EditButtons()->Add();
    auto* menu = new TPopupMenu(nullptr);
    auto* form = new PickForm(nullptr);
    e->EditButton()->SetDropdownMenu(menu);
    extra->DropDownFormParams()->SetDropDownForm(form);
    Show(e);
    delete menu;
    delete form;
    EXPECT_EQ(e->EditButton()->DropdownMenu(), nullptr);
    EXPECT_EQ(extra->DropDownFormParams()->DropDownForm(), nullptr);
    ClickButton(e, 0);
    ClickButton(e, 1);
    EXPECT_FALSE(e->EditButtonControl(1)->AlwaysDown());
}

// Opens the edit's drop-down form directly, as a press of its main button does.
struct FormOpener : TCustomDBEditEh {
    static void Open(TCustomDBEditEh* e, bool& handled) {
        (e->*(&FormOpener::ShowDropDownForm))(nullptr, nullptr, handled);
    }
};

TEST_F(EditorFixture, UnregisteredDropDownFormClassRaisesOnPress) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    // Naming the class is fine; pressing the button finds it missing.
    e->EditButton()->DropDownFormParams()->SetDropDownFormClassName(QStringLiteral("TNoSuchFormEh"));
    bool handled = false;
    try {
        FormOpener::Open(e, handled);
        FAIL();
    } catch (const Exception& x) {
        EXPECT_EQ(x.Message(), QStringLiteral("Class 'TNoSuchFormEh' is not registered"));
    }
}

} // namespace
