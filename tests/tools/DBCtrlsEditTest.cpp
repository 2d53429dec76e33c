// The field data link and the data-aware edit bound to a memory table.

#include "DBCtrlsTestUtil.h"
#include "ToolsTestUtil.h"

#include "lib/toolscore/DynVarsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <QLineEdit>

namespace {

// ---------------------------------------------------------------------------------------------
// Field data link

struct LinkProbe {
    TFieldDataLinkEh Link;
    int DataChanges = 0;
    LinkProbe() {
        Link.OnDataChange = TNotifyEvent::Callable([this](TObject*) { ++DataChanges; });
    }
};

TEST_F(EditorFixture, LinkModesFollowSourceAndFieldName) {
    LinkProbe p;
    EXPECT_TRUE(p.Link.DataIndepended());
    EXPECT_TRUE(p.Link.Active());
    p.Link.SetText(QStringLiteral("12"));
    EXPECT_EQ(p.Link.DataIndependentValue, Variant(QStringLiteral("12")));
    EXPECT_EQ(p.DataChanges, 1);

    // A field name without a data source: bound, inactive, no field.
    p.Link.SetFieldName(QStringLiteral("Name"));
    EXPECT_FALSE(p.Link.DataIndepended());
    EXPECT_FALSE(p.Link.Active());
    EXPECT_FALSE(p.Link.DataSetActive());
    EXPECT_EQ(p.Link.Field(), nullptr);
    p.Link.SetText(QStringLiteral("ignored")); // nothing to write to, and no crash

    p.Link.SetDataSource(DS);
    EXPECT_TRUE(p.Link.Active());
    EXPECT_EQ(p.Link.Field(), F("Name"));

    // Back to no source and no name: data-independent with a Null value, owner reloaded once.
    p.Link.SetFieldName(String());
    p.DataChanges = 0;
    p.Link.SetDataSource(nullptr);
    EXPECT_TRUE(p.Link.DataIndepended());
    EXPECT_TRUE(VarIsNull(p.Link.DataIndependentValue));
    EXPECT_GE(p.DataChanges, 1);
}

TEST_F(EditorFixture, LinkMultiFieldValueArrays) {
    LinkProbe p;
    p.Link.SetDataSource(DS);
    p.Link.SetMultiFields(true);
    p.Link.SetFieldName(QStringLiteral("Name;Qty"));
    ASSERT_EQ(p.Link.FieldsCount(), 2);
    EXPECT_EQ(p.Link.GetFieldsField(1), F("Qty"));
    EXPECT_EQ(p.Link.GetFieldsField(2), nullptr);
    EXPECT_EQ(p.Link.GetFieldsField(-1), nullptr);
    EXPECT_TRUE(p.Link.DataSetActive());
    T->Edit();
    p.Link.SetValue(VarArrayOf({Variant(QStringLiteral("Петров")), Variant(7)}));
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Петров"));
    EXPECT_EQ(F("Qty")->AsInteger(), 7);
    // A value of the wrong shape is refused and writes nothing.
    EXPECT_THROW(p.Link.SetValue(Variant(3)), EDatabaseError);
    EXPECT_THROW(p.Link.SetValue(VarArrayOf({Variant(1)})), EDatabaseError);
    EXPECT_EQ(F("Qty")->AsInteger(), 7);
    p.Link.SetValue(Variant::FromNull());
    EXPECT_TRUE(F("Name")->IsNull());
    EXPECT_TRUE(F("Qty")->IsNull());
    T->Cancel();

    // With an owner control the names go through the same splitting: empty parts are skipped.
    LinkProbe owned;
    owned.Link.SetControl(Form);
    owned.Link.SetDataSource(DS);
    owned.Link.SetMultiFields(true);
    owned.Link.SetFieldName(QStringLiteral("Name; Qty;"));
    EXPECT_EQ(owned.Link.FieldsCount(), 2);
}

TEST_F(EditorFixture, LinkIgnoresOtherFieldsAndEmptiesWhileControlsDisabled) {
    LinkProbe p;
    p.Link.SetDataSource(DS);
    p.Link.SetFieldName(QStringLiteral("Name"));
    T->Edit();
    p.DataChanges = 0;
    F("Qty")->SetAsInteger(9);
    EXPECT_EQ(p.DataChanges, 0);
    F("Name")->SetAsString(QStringLiteral("x"));
    EXPECT_EQ(p.DataChanges, 1);
    T->Cancel();

    T->DisableControls();
    EXPECT_EQ(p.Link.Field(), nullptr);
    p.DataChanges = 0;
    T->EnableControls();
    EXPECT_EQ(p.Link.Field(), F("Name"));
    EXPECT_GE(p.DataChanges, 1);
}

TEST_F(EditorFixture, LinkUnknownFieldNamesTheControl) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    e->SetName(QStringLiteral("NameEdit"));
    e->SetDataSource(DS);
    try {
        e->SetDataField(QStringLiteral("Nope"));
        FAIL() << "no error";
    } catch (const EDatabaseError& x) {
        EXPECT_EQ(x.Message(), QStringLiteral("NameEdit: Field 'Nope' not found"));
    }

    // An edit renamed to a field that is not there no longer writes to the field it had.
    auto* bound = Editor<TCustomDBEditEh>("Name", 40);
    EXPECT_THROW(bound->SetDataField(QStringLiteral("Nope")), EDatabaseError);
    EXPECT_EQ(bound->Field(), nullptr);
    EXPECT_EQ(bound->Text(), String());
    bound->SetText(QStringLiteral("Overwritten"));
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов"));
}

// ---------------------------------------------------------------------------------------------
// Edit

TEST_F(EditorFixture, BoundEditTypesIntoFieldThroughKeys) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    EXPECT_EQ(e->Text(), QStringLiteral("Иванов"));
    Show(e);
    EXPECT_EQ(T->State(), dsBrowse);
    e->SelectAll();
    TypeText(e, QStringLiteral("Pe"));
    // The first character put the table into edit state.
    EXPECT_EQ(T->State(), dsEdit);
    TypeText(e, QStringLiteral("trov"));
    EXPECT_EQ(e->Text(), QStringLiteral("Petrov"));
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов")); // not yet written
    FocusOther();
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Petrov"));
    T->Post();
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Petrov"));
}

TEST_F(EditorFixture, EscapeRestoresFieldText) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    Show(e);
    e->SelectAll();
    TypeText(e, QStringLiteral("Zzz"));
    EXPECT_EQ(e->Text(), QStringLiteral("Zzz"));
    SendKey(e, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(e->Text(), QStringLiteral("Иванов"));
    EXPECT_EQ(e->SelLength(), 6);
    FocusOther();
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("Иванов"));
}

TEST_F(EditorFixture, CharactersTheFieldRefusesBeepAndAreDropped) {
    auto* e = Editor<TCustomDBEditEh>("Qty");
    Show(e);
    e->SelectAll();
    int beeps = MessageBeepCount();
    TypeText(e, QStringLiteral("4x2"));
    EXPECT_EQ(e->Text(), QStringLiteral("42"));
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    FocusOther();
    EXPECT_EQ(F("Qty")->AsInteger(), 42);
}

// The user's OnKeyPress sees each key before the edit's own checks: it can map a key the field
// would refuse, drop a key before it starts editing, and it sees Escape.
TEST_F(EditorFixture, OnKeyPressRunsBeforeTheEditsOwnChecks) {
    auto* e = Editor<TCustomDBEditEh>("Qty");
    QString seen;
    bool drop = false;
    e->OnKeyPress = TKeyPressEvent::Callable([&](TObject*, Char& Key) {
        seen += Key;
        if (drop)
            Key = Char(0);
        else if (Key == QLatin1Char('k'))
            Key = QLatin1Char('7');
    });
    Show(e);
    drop = true;
    TypeText(e, QStringLiteral("9"));
    EXPECT_EQ(T->State(), dsBrowse); // a dropped key does not start editing
    EXPECT_EQ(e->Text(), QStringLiteral("5"));
    drop = false;
    e->SelectAll();
    const int beeps = MessageBeepCount();
    TypeText(e, QStringLiteral("4k"));
    EXPECT_EQ(e->Text(), QStringLiteral("47"));
    EXPECT_EQ(MessageBeepCount(), beeps);
    SendKey(e, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(seen, QStringLiteral("94k\x1b"));
    EXPECT_EQ(e->Text(), QStringLiteral("5"));
}

TEST_F(EditorFixture, TextThatDoesNotConvertRaisesAndLeavesFieldUnchanged) {
    auto* e = Editor<TCustomDBEditEh>("Qty");
    // The field's own conversion error (the data-set layer raises it as a database error).
    EXPECT_THROW(e->SetText(QStringLiteral("abc")), EDatabaseError);
    EXPECT_EQ(F("Qty")->AsInteger(), 5);
    // The edit shows the data again.
    EXPECT_EQ(e->Text(), QStringLiteral("5"));
    e->SetText(QStringLiteral("8"));
    EXPECT_EQ(F("Qty")->AsInteger(), 8);
}

// Leaving the edit with typed text the field refuses: the error is reported, the edit keeps the
// focus and the text, and the field keeps its value until the text is corrected.
TEST_F(EditorFixture, LeavingWithTextTheFieldRefusesKeepsTheFocus) {
    auto* e = Editor<TCustomDBEditEh>("Qty");
    std::vector<String> errors;
    const TExceptionEvent saved = Application->OnException;
    ScopeExit restore([&]() noexcept { Application->OnException = saved; });
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* x) { errors.push_back(x->Message()); });
    Show(e);
    e->SelectAll();
    TypeText(e, QStringLiteral("99999999999"));
    FocusOther();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->Text(), QStringLiteral("99999999999"));
    EXPECT_EQ(F("Qty")->AsInteger(), 5);
    e->SelectAll();
    TypeText(e, QStringLiteral("12"));
    FocusOther();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(F("Qty")->AsInteger(), 12);
}

TEST_F(EditorFixture, UnboundEditKeepsItsValueInTheLink) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    EXPECT_TRUE(e->DataLink()->DataIndepended());
    e->SetValue(Variant(5));
    EXPECT_EQ(e->Text(), QStringLiteral("5"));
    EXPECT_EQ(e->DataLink()->DataIndependentValue, Variant(QStringLiteral("5")));
    EXPECT_EQ(e->Value(), Variant(QStringLiteral("5")));
    Show(e);
    e->SelectAll();
    TypeText(e, QStringLiteral("Ёж"));
    FocusOther();
    EXPECT_EQ(e->DataLink()->DataIndependentValue, Variant(QStringLiteral("Ёж")));
}

TEST_F(EditorFixture, TextSetInsideUpdateDataDoesNotRecurse) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    int calls = 0;
    e->OnUpdateData = TUpdateDataEventEh::Callable([&](TObject*, bool& handled) {
        ++calls;
        e->SetText(QStringLiteral("from handler"));
        handled = false;
    });
    e->SetText(QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(F("Name")->AsString(), QStringLiteral("from handler"));
}

// Code that holds the edit as a plain control (a form's generic code, a caption loop) writes
// its text by the same rules as the edit's own setter: the record goes into edit, the field
// takes the text at once, and a text the field refuses raises and shows the data again.
TEST_F(EditorFixture, TextWrittenThroughTheBaseControlReachesTheField) {
    const struct {
        const char* Route;
        void (*Write)(TControl&, const String&);
    } routes[] = {
        {"Text", [](TControl& c, const String& v) { c.SetText(v); }},
        {"Caption", [](TControl& c, const String& v) { c.SetCaption(v); }},
    };
    int top = 10;
    for (const auto& r : routes) {
        SCOPED_TRACE(r.Route);
        auto* e = Editor<TCustomDBEditEh>("Qty", top += 30);
        TControl& control = *e;
        ASSERT_EQ(T->State(), dsBrowse);
        r.Write(control, QStringLiteral("8"));
        EXPECT_EQ(T->State(), dsEdit);
        EXPECT_EQ(F("Qty")->AsInteger(), 8);
        EXPECT_THROW(r.Write(control, QStringLiteral("abc")), EDatabaseError);
        EXPECT_EQ(F("Qty")->AsInteger(), 8);
        EXPECT_EQ(e->Text(), QStringLiteral("8"));
        T->Cancel();
    }
    // A data-independent edit keeps the text in its link.
    auto* own = Editor<TCustomDBEditEh>(nullptr);
    static_cast<TControl*>(own)->SetText(QStringLiteral("Ёж"));
    EXPECT_EQ(own->DataLink()->DataIndependentValue, Variant(QStringLiteral("Ёж")));
}

// With ParentShowHint the edit follows its form's ShowHint and then shows its own hint.
TEST_F(EditorFixture, ParentShowHintReachesTheEdit) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->SetHint(QStringLiteral("Фамилия"));
    Form->SetShowHint(true);
    EXPECT_TRUE(e->ShowHint());
    EXPECT_TRUE(e->ParentShowHint());
    THintInfo info;
    info.HintStr = e->Hint();
    EXPECT_EQ(e->Perform(CM_HINTSHOW, 0, LPARAM(&info)), 0);
    Form->SetShowHint(false);
    EXPECT_FALSE(e->ShowHint());
    EXPECT_NE(e->Perform(CM_HINTSHOW, 0, LPARAM(&info)), 0);
    // An own setting ends the following.
    e->SetShowHint(true);
    Form->SetShowHint(false);
    EXPECT_TRUE(e->ShowHint());
    EXPECT_FALSE(e->ParentShowHint());
}

namespace {
// An action for data sources: it records the target it ran or was updated on.
class SourceAction : public TBasicAction {
public:
    using TBasicAction::TBasicAction;
    TObject* Executed = nullptr;
    TObject* Updated = nullptr;
    bool HandlesTarget(TObject* Target) override { return dynamic_cast<TDataSource*>(Target) != nullptr; }
    void ExecuteTarget(TObject* Target) override { Executed = Target; }
    void UpdateTarget(TObject* Target) override { Updated = Target; }
};
} // namespace

TEST_F(EditorFixture, ActionsFallBackToTheBoundDataSource) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    auto* box = Editor<TDBCheckBoxEh>("Flag", 40);
    SourceAction action(nullptr);
    for (TComponent* c : {static_cast<TComponent*>(e), static_cast<TComponent*>(box)}) {
        action.Executed = action.Updated = nullptr;
        EXPECT_TRUE(c->ExecuteAction(&action));
        EXPECT_TRUE(c->UpdateAction(&action));
        EXPECT_EQ(action.Executed, DS);
        EXPECT_EQ(action.Updated, DS);
    }
}

TEST_F(EditorFixture, AlwaysShowBorderAtRunTimeActivatesTheButtons) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->EditButton()->SetVisible(true);
    Show(Other());
    ASSERT_FALSE(e->EditButtonControl(0)->Active());
    e->SetAlwaysShowBorder(true);
    EXPECT_TRUE(e->EditButtonControl(0)->Active());
    e->SetAlwaysShowBorder(false);
    EXPECT_FALSE(e->EditButtonControl(0)->Active());
}

TEST_F(EditorFixture, RightAlignedTextIsEditedFromTheLeft) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->SetAlignment(taRightJustify);
    Show(Other());
    EXPECT_EQ(static_cast<TCustomEdit*>(e)->Alignment(), taRightJustify);
    e->SetFocus();
    PumpEvents(5);
    EXPECT_EQ(static_cast<TCustomEdit*>(e)->Alignment(), taLeftJustify);
    FocusOther();
    EXPECT_EQ(static_cast<TCustomEdit*>(e)->Alignment(), taRightJustify);
}

TEST_F(EditorFixture, RequiredMarkOnEmptyRequiredFieldWhileEditing) {
    F("Name")->SetRequired(true);
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->SetHighlightRequired(true);
    Show(Other());
    EXPECT_FALSE(e->RequiredMarkShowing());
    T->Edit();
    F("Name")->Clear();
    EXPECT_EQ(e->Text(), QString());
    EXPECT_TRUE(e->RequiredMarkShowing());
    SaveFormWithPopups(Form, QStringLiteral("dbedit-required"));
    F("Name")->SetAsString(QStringLiteral("Ким"));
    EXPECT_FALSE(e->RequiredMarkShowing());
    T->Cancel();
}

TEST_F(EditorFixture, TooltipShowsTextThatDoesNotFit) {
    auto* e = Editor<TCustomDBEditEh>(nullptr, 10, 80);
    e->SetTooltips(true);
    e->SetHint(QStringLiteral("подсказка"));
    Show(Other());
    auto hintFor = [&](const QString& text) {
        e->SetText(text);
        THintInfo info;
        info.HintStr = e->Hint();
        e->Perform(CM_HINTSHOW, 0, LPARAM(&info));
        return info.HintStr;
    };
    EXPECT_EQ(hintFor(QStringLiteral("Кратко")), QStringLiteral("подсказка"));
    const QString longText = QStringLiteral("Очень длинный текст, который не помещается");
    EXPECT_EQ(hintFor(longText), longText);
}

TEST_F(EditorFixture, EmptyDataInfoShowsOnlyUnfocusedAndEmpty) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    e->EmptyDataInfo()->SetText(QStringLiteral("Введите имя"));
    EXPECT_TRUE(e->EmptyDataInfo()->ParentFont());
    Show(Other());
    EXPECT_TRUE(e->EmptyDataInfo()->Showing());
    EXPECT_EQ(e->TextHint(), QStringLiteral("Введите имя"));
    SaveFormWithPopups(Form, QStringLiteral("dbedit-emptydatainfo"));
    e->SetFocus();
    PumpEvents(10);
    EXPECT_FALSE(e->EmptyDataInfo()->Showing());
    EXPECT_EQ(e->TextHint(), QString());
    FocusOther();
    e->SetText(QStringLiteral("a"));
    EXPECT_FALSE(e->EmptyDataInfo()->Showing());

    // Changing its font once cuts it from the edit's font.
    e->EmptyDataInfo()->Font()->SetColor(clRed);
    EXPECT_FALSE(e->EmptyDataInfo()->ParentFont());
    int size = e->EmptyDataInfo()->Font()->Size();
    e->Font()->SetSize(size + 4);
    EXPECT_EQ(e->EmptyDataInfo()->Font()->Size(), size);
}

// A grid stand-in that hosts the edit.
class Holder : public TCustomControl, public IInplaceEditHolderEh {
public:
    using TCustomControl::TCustomControl;
    bool CanModify = true;
    int KeyPresses = 0;
    TPoint DownPos; // screen position and message time of the holder's last press
    int DownTime = 0;
    bool InplaceEditCanModify(TControl*) override { return CanModify; }
    void GetMouseDownInfo(TPoint& Pos, int& Time) override {
        Pos = DownPos;
        Time = DownTime;
    }
    void InplaceEditWndProc(TControl*, TMessage&) override {}
    void InplaceEditKeyDown(TControl*, Word&, TShiftState) override {}
    void InplaceEditKeyPress(TControl*, Char& Key) override {
        ++KeyPresses;
        if (Key == QLatin1Char('#')) Key = Char(0);
    }
    void InplaceEditKeyUp(TControl*, Word&, TShiftState) override {}
};

TEST_F(EditorFixture, InplaceHolderDecidesAndSeesKeysFirst) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    EXPECT_THROW(e->SetInplaceEditHolder(Other()), Exception);
    auto* h = new Holder(Form);
    e->SetInplaceEditHolder(h);
    EXPECT_TRUE(e->InplaceMode());
    e->SetReadOnly(true);
    Show(e);
    // The holder says the cell can be modified: the window takes typing although the edit is
    // read-only.
    EXPECT_FALSE(static_cast<TCustomEdit*>(e)->ReadOnly());
    h->CanModify = false;
    e->SetReadOnly(false);
    e->SetReadOnly(true);
    EXPECT_TRUE(static_cast<TCustomEdit*>(e)->ReadOnly());
    h->CanModify = true;
    e->SetReadOnly(false);
    e->SetReadOnly(true);
    TypeText(e, QStringLiteral("a#b"));
    EXPECT_EQ(h->KeyPresses, 3);
    EXPECT_FALSE(e->Text().contains(QLatin1Char('#')));
    e->SetInplaceEditHolder(nullptr);
    EXPECT_FALSE(e->InplaceMode());
}

// A focused edit deleted outright, not through Free(): its window loses the focus while the
// edit's own parts are already gone, and that must not call into them.
TEST_F(EditorFixture, FocusedEditDeletedOutright) {
    auto* e = Editor<TCustomDBEditEh>("Name");
    Show(e);
    ASSERT_TRUE(e->Focused());
    delete e;
    PumpEvents();
    EXPECT_EQ(Form->ActiveControl(), nullptr);
}

// The holder's press (the one that showed the cell editor) and a press on the editor make a
// double click when they are within the system's double-click distance (4 pixels each way) and
// time. Under X, Qt pairs presses it sees close together by itself; this is the editor's own rule.
TEST_F(EditorFixture, InplacePressPairsWithTheHoldersPress) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    auto* h = new Holder(Form);
    e->SetInplaceEditHolder(h);
    Show(e);
    int doubles = 0;
    e->OnDblClick = TNotifyEvent::Callable([&](TObject*) { ++doubles; });
    struct Case {
        QPoint Offset;
        int Age; // milliseconds since the holder's press
        bool Pairs;
    };
    const int late = int(GetDoubleClickTime()) + 100;
    const Case cases[] = {{{0, 0}, 0, true},  {{3, 0}, 0, true},   {{-4, 4}, 0, true},
                          {{5, 0}, 0, false}, {{0, -5}, 0, false}, {{0, 0}, late, false}};
    const QPoint first(60, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Offset.x() << ", " << c.Offset.y() << " after " << c.Age << " ms");
        h->DownPos = e->ClientToScreen(TPoint(first.x(), first.y()));
        h->DownTime = int(GetTickCount()) - c.Age;
        doubles = 0;
        MousePress(e, first + c.Offset);
        MouseRelease(e, first + c.Offset);
        PumpEvents();
        EXPECT_EQ(doubles, c.Pairs ? 1 : 0);
    }
    e->SetInplaceEditHolder(nullptr);
}

} // namespace

namespace {
// An edit that stays usable while disabled as long as it shows data (as a grid's cell editor).
class DataEnabledEdit : public TCustomDBEditEh {
public:
    using TCustomDBEditEh::TCustomDBEditEh;
    bool IsEnabledWithData() override {
        return DataSource() && DataSource()->DataSet() && DataSource()->DataSet()->Active() && Field();
    }
};
} // namespace

// A disabled edit asks whether it is enabled with data: its buttons follow the link's state
// when the table opens and closes and when the bound field is renamed.
TEST_F(EditorFixture, ButtonsOfADisabledEditFollowTheLink) {
    auto* e = Create<DataEnabledEdit>(Form);
    e->SetParent(Form);
    e->SetBounds(10, 10, 200, 24);
    e->EditButton()->SetVisible(true);
    e->SetEnabled(false);
    e->SetDataSource(DS);
    e->SetDataField(QStringLiteral("Name"));
    Show(Other());
    EXPECT_TRUE(e->EditButtonControl(0)->Enabled());
    T->Close();
    EXPECT_FALSE(e->EditButtonControl(0)->Enabled());
    T->Open();
    EXPECT_TRUE(e->EditButtonControl(0)->Enabled());
    e->SetDataField(QString());
    EXPECT_FALSE(e->EditButtonControl(0)->Enabled());
    e->SetDataField(QStringLiteral("Code"));
    EXPECT_TRUE(e->EditButtonControl(0)->Enabled());
}

// The edit's image is drawn in its strip before the text; the text starts after it.
TEST_F(EditorFixture, ImageIsDrawnInItsStrip) {
    TCustomImageList images(8, 8);
    for (TColor c : {clRed, clBlue}) {
        TBitmap bmp;
        bmp.SetSize(8, 8);
        bmp.Canvas()->Brush()->SetColor(c);
        bmp.Canvas()->FillRect(TRect(0, 0, 8, 8));
        images.Add(&bmp, nullptr);
    }
    auto* e = Editor<TCustomDBEditEh>("Qty");
    e->EditImage()->SetImages(&images);
    e->EditImage()->SetVisible(true);
    e->SetOnGetImageIndex(TGetImageIndexEventEh::Callable(
        [e](TObject*, int& Index) { Index = e->Text() == QLatin1String("1") ? 1 : -1; }));
    Show(Other());
    const TRect strip = e->ImageRect();
    ASSERT_EQ(strip.Width(), 12);
    const QPoint mid((strip.Left + strip.Right) / 2, (strip.Top + strip.Bottom) / 2);
    // No image for 5.
    EXPECT_NE(e->Widget()->grab().toImage().pixelColor(mid), ColorToQColor(clBlue));
    T->Edit();
    F("Qty")->SetAsInteger(1);
    PumpEvents(5);
    QImage img = e->Widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(mid), ColorToQColor(clBlue));
    EXPECT_EQ(img.pixelColor(strip.Left + 2, mid.y()), ColorToQColor(clBlue)) << "inset by 2";
    EXPECT_NE(img.pixelColor(strip.Left + 1, mid.y()), ColorToQColor(clBlue));
    T->Cancel();
}

// A flat edit without themes paints its own frame: button face at rest, a sunken outer ring
// while active; the inner ring stays button face.
TEST_F(EditorFixture, FlatFrameWithoutThemes) {
    ThemeScope classic(false);
    auto* e = Editor<TCustomDBEditEh>("Name");
    e->SetFlat(true);
    Show(Other());
    const int w = e->Width(), h = e->Height();
    QImage rest = e->Widget()->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(1, 1), QPoint(w - 2, h - 2)})
        EXPECT_EQ(rest.pixelColor(p), ColorToQColor(clBtnFace)) << p.x() << "," << p.y();
    e->SetFocus();
    PumpEvents(10);
    QImage active = e->Widget()->grab().toImage();
    EXPECT_EQ(active.pixelColor(0, 0), ColorToQColor(clBtnShadow));
    EXPECT_EQ(active.pixelColor(w - 1, h - 1), ColorToQColor(clBtnHighlight));
    EXPECT_EQ(active.pixelColor(1, 1), ColorToQColor(clBtnFace));
}

TEST_F(EditorFixture, PasswordCharIsTheOneShown) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    e->SetText(QStringLiteral("abc"));
    e->SetPasswordChar(QLatin1Char('*'));
    Show(Other());
    auto* line = qobject_cast<QLineEdit*>(e->Widget());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->displayText(), QStringLiteral("***"));
    e->SetPasswordChar(QLatin1Char('#'));
    EXPECT_EQ(line->displayText(), QStringLiteral("###"));
    e->SetPasswordChar(Char(0));
    EXPECT_EQ(line->displayText(), QStringLiteral("abc"));
}

// Leaving a masked edit whose caret has nothing selected puts the caret two positions back,
// with the position selected; a caret on the mask's own selection stays.
TEST_F(EditorFixture, MaskCursorOnExit) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    e->SetEditMask(QStringLiteral("00-00;1;_"));
    e->SetText(QStringLiteral("12-34"));
    Show(e);
    e->SetSelStart(5);
    e->SetSelLength(0);
    FocusOther();
    EXPECT_EQ(e->SelStart(), 3);
    e->SetFocus();
    PumpEvents(10);
    e->SetSelStart(1);
    e->SetSelLength(1);
    FocusOther();
    EXPECT_EQ(e->SelStart(), 1);
}

// The shown placeholder follows its alignment and, with ParentFont, the edit's font at once.
TEST_F(EditorFixture, PlaceholderFollowsAlignmentAndFontAtOnce) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    e->EmptyDataInfo()->SetText(QStringLiteral("Введите имя"));
    Show(Other());
    auto* line = qobject_cast<QLineEdit*>(e->Widget());
    ASSERT_TRUE(line);
    ASSERT_TRUE(e->EmptyDataInfo()->Showing());
    e->EmptyDataInfo()->SetAlignment(taRightJustify);
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    e->EmptyDataInfo()->SetAlignment(taCenter);
    EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
    const int size = e->Font()->Size() + 6;
    e->Font()->SetSize(size);
    EXPECT_EQ(line->font().pixelSize(), e->Font()->ToQFont().pixelSize());
    EXPECT_TRUE(line->font().italic());
}

// The editors' object properties are written by copying: the editor keeps its own object.
TEST_F(EditorFixture, WritingObjectPropertiesCopiesThem) {
    auto* e = Editor<TCustomDBEditEh>(nullptr);
    auto* other = Editor<TCustomDBEditEh>(nullptr, 40);
    other->EmptyDataInfo()->SetText(QStringLiteral("Введите имя"));
    e->SetEmptyDataInfo(other->EmptyDataInfo());
    EXPECT_NE(e->EmptyDataInfo(), other->EmptyDataInfo());
    EXPECT_EQ(e->EmptyDataInfo()->Text(), QStringLiteral("Введите имя"));
    Show(Other());
    EXPECT_TRUE(e->EmptyDataInfo()->Showing());

    other->DynProps()->CreateDynVar(QStringLiteral("Kind"), Variant(3));
    e->SetDynProps(other->DynProps());
    ASSERT_TRUE(e->DynProps()->VarExists(QStringLiteral("Kind")));
    EXPECT_NE(e->DynProps()->FindDynVar(QStringLiteral("Kind")),
              other->DynProps()->FindDynVar(QStringLiteral("Kind")));

    auto* combo = Editor<TDBComboBoxEh>(nullptr, 70);
    TDropDownBoxEh box;
    box.Rows = 3;
    box.Sizable = true;
    combo->SetDropDownBox(&box);
    EXPECT_EQ(combo->DropDownBox()->Rows, 3);
    EXPECT_TRUE(combo->DropDownBox()->Sizable);

    auto* check = Editor<TDBCheckBoxEh>(nullptr, 100);
    check->SetDynProps(other->DynProps());
    EXPECT_TRUE(check->DynProps()->VarExists(QStringLiteral("Kind")));
}
