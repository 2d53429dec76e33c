// The event editor: composes one control event from a condition, an action kind and the
// action's parameter.

#include "events/EventEditUnit.h"
#include "events/DecimalText.h"

#include "lib/lang/LangUnit.h"
#include "lib/lang/LayoutHelpers.h"

#include "platform/rtl/TryFinally.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <utility>

// Points at the open editor when some caller sets it; the destructor resets it to null only when
// it still names this form, so another editor held there is left alone.
TEventEditForm* EventEditForm = nullptr;

namespace {

// Unit name handed to ShowMsgBox together with __LINE__ in ShowRangeError.
const char* const UnitName = "EventEditUnit";

// A parameterised item: its key, the text shown at first, the template and the first value.
struct ParamItemDef {
    // Message key: GetMsg looks up the template under it and GetMsgFmt the first list text, each
    // with the built-in text as fallback.
    const char* Key;
    // Built-in first list text; its %s is filled with Argument, not with Value.
    const char* Display;
    // Built-in template kept in ParamItemData and refilled by ItemText on each change; null for
    // plain items, which never read it.
    const char* Template;
    // Zero makes a plain item with no data; any other value is copied to ParamItemData::kind,
    // which ValueText and PromptValue compare with pkTimer, pkEvent and pkDelay.
    Byte Kind;
    // Starting value copied to ParamItemData::value; SetEvent overwrites it when it loads an event
    // that uses the item.
    Byte Value;
    // Text shown in place of %s until UpdateParamItem first writes the item's value.
    const char* Argument;
};

// Control items 16..23 (after the sixteen plain commands).
const ParamItemDef ControlParamItems[] = {
    {"sHEvents1_17", "Установить значение F=%s", "Установить значение F=%s", '%', 0, "0"},
    {"sHEvents1_18", "Сбросить биты F по маске %s", "Сбросить биты F по маске %s", '%', 0, "0"},
    {"sHEvents1_19", "Установить биты F по маске %s", "Установить биты F по маске %s", '%', 0, "0"},
    {"sHEvents1_20", "Пропустить след.соб.если F=%s", "Пропустить след.соб.если F=%s", '%', 0, "0"},
    {"sHEvents1_21", "Пропустить след.соб.если побит. И маска (%s)",
     "Пропустить след.соб.если побит.И маска (%s)", '%', 0, "0"},
    {"sHEvents1_22", "Пропустить след.соб.если побит. ИЛИ маска (%s)",
     "Пропустить след.соб.если побит.ИЛИ маска (%s)", '%', 0, "0"},
    {"sHEvents1_23", "Передать в качестве параметра значение (%s)",
     "Передать в качестве параметра значение (%s)", '%', 0, "0"},
    {"sHEvents1_24", "Перейти к событию № %s", "Перейти к событию № %s", '?', 1, "1"},
};

// Code and timer items; Kind 0 marks a plain item.
const ParamItemDef CodeTimerItems[] = {
    {"sTimerCode1", "Передать пришедший код", nullptr, 0, 0, nullptr},
    {"sTimerCode2", "Добавить задержку передачи %s таймаутов", "Добавить задержку передачи %s таймаутов", '$',
     1, "1"},
    {"sTimerCode3", "Сбросить таймер1", nullptr, 0, 0, nullptr},
    {"sTimerCode4", "Установить таймер1 на %s сек", "Установить таймер1 на %s сек ", '!', 1, "0.1"},
    {"sTimerCode5", "Сбросить таймер2", nullptr, 0, 0, nullptr},
    {"sTimerCode6", "Установить таймер2 на %s сек", "Установить таймер2 на %s сек ", '!', 1, "0.1"},
    {"sTimerCode7", "Сбросить таймер3", nullptr, 0, 0, nullptr},
    {"sTimerCode8", "Установить таймер3 на %s сек", "Установить таймер3 на %s сек ", '!', 1, "0.1"},
};

// For the timer kind the value counts tenths and is shown with one decimal, so 23 reads "2.3" and
// 5 reads "0.5"; every other kind shows the plain decimal value.
String ValueText(Byte Kind, int Value) {
    if (Kind == ParamItemData::pkTimer)
        return QString::number(Value / 10) + u'.' + QString::number(Value % 10);
    return QString::number(Value);
}

// Every %s in the item's template takes the value text, so a timer template with value 23 gets
// "2.3" in that place.
String ItemText(const ParamItemData& d) {
    String t = d.Template;
    return t.replace(QStringLiteral("%s"), ValueText(d.kind, d.value));
}

// The edit's number: an empty edit reads as 0; false when the text is not a decimal integer.
bool ReadNumber(TCustomEdit* Edit, int& Value) {
    // Surrounding blanks are dropped first, so " 12 " reads as 12.
    const String text = Edit->Text().trimmed();
    if (text.isEmpty()) {
        Value = 0;
        return true;
    }
    // A sign is accepted, but hexadecimal forms, decimal points or other characters fail.
    return ReadDecimal(text, Value);
}

// Gives 0 both for empty and for undecodable text, so callers that mask the result with 7 get 0
// rather than stray bits.
int Number(TCustomEdit* Edit) {
    int v = 0;
    return ReadNumber(Edit, v) ? v : 0;
}

// Warning box with the translated caption; UnitName and __LINE__ are passed along with it.
void ShowRangeError(const String& Text) {
    ShowMsgBox(Text, GetMsg("EventsErrorCaption", "Ошибка"), MsgBoxWarning, UnitName, __LINE__);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TEventEditForm::TEventEditForm(TComponent* AOwner) : TForm(AOwner, 0) {
    // The controls must exist and carry their names before ApplyLanguage runs on this form; the
    // lists are filled afterwards from the event vocabulary and the translated messages.
    CreateLayout();
    ApplyLanguage(this, QString::fromLatin1(LanguageFileName));
    FillLists();
}

TEventEditForm::~TEventEditForm() {
    // The window that made the editor may free it: the global then names none.
    if (EventEditForm == this) EventEditForm = nullptr;
    // After BeforeDestruction has already run it, this call does nothing because of
    // FListsReleased.
    ReleaseLists();
}

void TEventEditForm::BeforeDestruction() {
    // Free() destroys the lists with the form's other components before this form's destructor.
    ReleaseLists();
    TForm::BeforeDestruction();
}

// The lists stop calling into the form, which is being freed; it no longer looks at them.
void TEventEditForm::ReleaseLists() {
    // The flag turns a second call into a no-op.
    if (FListsReleased) return;
    FListsReleased = true;
    // A null list is skipped; each other list gets back its own WndProc in place of the lambda
    // from CreateLayout that captured this form.
    for (TCheckListBox* list : {StateCheckListBox, ControlCheckListBox, CodeTimerCheckListBox})
        if (list) list->WindowProc = TWndMethod(list, &TControl::WndProc);
}

void TEventEditForm::CreateLayout() {
    SetName("EventEditForm");
    SetCaption("Редактирование события");
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    // Key preview lets FormKeyPress see Escape whichever control has the focus.
    SetKeyPreview(true);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    // The three columns fill this width exactly: conditions 0 to 344, action box 344 to 755,
    // buttons 755 to 846.
    SetClientWidth(846);
    SetClientHeight(527);
    OnKeyPress = TKeyPressEvent(this, &TEventEditForm::FormKeyPress);

    ConditionRadioGroup = new TRadioGroup(this);
    layout::Place(ConditionRadioGroup, this, "ConditionRadioGroup", 0, 0, 344, 527);
    ConditionRadioGroup->SetAlign(alLeft);
    ConditionRadioGroup->SetCaption("Условие");

    ButtonPanel = new TPanel(this);
    layout::Place(ButtonPanel, this, "ButtonPanel", 755, 0, 91, 527);
    ButtonPanel->SetAlign(alRight);
    ButtonPanel->SetCaption(String());

    LoadAllDeviceParamButton = new TButton(this);
    layout::Place(LoadAllDeviceParamButton, ButtonPanel, "LoadAllDeviceParamButton", 8, 8, 75, 25);
    LoadAllDeviceParamButton->SetCaption("Сохранить");
    // Saving composes the two event bytes in LoadAllDeviceParamButtonClick.
    LoadAllDeviceParamButton->OnClick = TNotifyEvent(this, &TEventEditForm::LoadAllDeviceParamButtonClick);

    CloseButton = new TButton(this);
    // Top 494 plus height 25 leaves an 8-pixel margin at the bottom of the 527-pixel panel, and
    // the bottom anchor keeps it there.
    layout::Place(CloseButton, ButtonPanel, "CloseButton", 8, 494, 75, 25);
    CloseButton->SetAnchors({akLeft, akBottom});
    CloseButton->SetCaption("Отмена");
    CloseButton->OnClick = TNotifyEvent(this, &TEventEditForm::CloseButtonClick);

    JobsGroupBox = new TGroupBox(this);
    layout::Place(JobsGroupBox, this, "JobsGroupBox", 344, 0, 411, 527);
    JobsGroupBox->SetAlign(alClient);
    JobsGroupBox->SetCaption("Действие");

    JobsRadioGroup = new TRadioGroup(this);
    layout::Place(JobsRadioGroup, JobsGroupBox, "JobsRadioGroup", 2, 15, 407, 166);
    JobsRadioGroup->SetAlign(alTop);
    // A click shows the parameter page whose index equals the chosen action's item index.
    JobsRadioGroup->OnClick = TNotifyEvent(this, &TEventEditForm::JobsRadioGroupClick);

    JobParamPageControl = new TPageControl(this);
    // Pages are indexed by JobsRadioGroup's item index, so the order they are added in below must
    // follow the order of the action list; eight pages cover every value of the low three bits of
    // the first event byte.
    layout::Place(JobParamPageControl, JobsGroupBox, "JobParamPageControl", 2, 181, 407, 344);
    JobParamPageControl->SetAlign(alClient);

    auto checkList = [&](TTabSheet* ts, const char* name) {
        // Every check list gets the same handlers, which tell the lists apart through Sender.
        auto* lb = layout::Add<TCheckListBox>(this, ts, name, 0, 0, 399, 316);
        lb->SetAlign(alClient);
        lb->SetShowHint(true);
        lb->OnClick = TNotifyEvent(this, &TEventEditForm::CheckListBoxClick);
        lb->OnClickCheck = TNotifyEvent(this, &TEventEditForm::CheckListBoxClickCheck);
        lb->OnMouseMove = TMouseMoveEvent(this, &TEventEditForm::CheckListBoxMouseMove);
        // The list's previous window procedure is captured as the inherited one; CheckListWndProc
        // watches mouse clicks and forwards each message to it, and ReleaseLists later restores
        // the list's own procedure.
        lb->WindowProc = TWndMethod::Callable(
            [this, lb, inherited = lb->WindowProc](TMessage& Message) { CheckListWndProc(lb, inherited, Message); });
        return lb;
    };
    // MaxLength caps the digit count to the field: 3 for codes 0..255 and event numbers, 2 for the
    // 0..15 constant, 1 for the bit digits.
    auto numberEdit = [](TCustomEdit* e, int maxLength, const char* text) {
        e->SetNumbersOnly(true);
        e->SetMaxLength(maxLength);
        e->SetText(QString::fromLatin1(text));
    };
    auto labeledEdit = [&](TTabSheet* ts, const char* name, const char* label) {
        // The label sits left of the edit, 6 pixels away; each such edit takes up to three digits
        // and starts at "0".
        auto* e = layout::Add<TLabeledEdit>(this, ts, name, 160, 16, 57, 21);
        e->SetLabelPosition(lpLeft);
        e->SetLabelSpacing(6);
        e->EditLabel()->SetCaption(QString::fromUtf8(label));
        numberEdit(e, 3, "0");
        return e;
    };
    auto edit = [&](TWinControl* parent, const char* name, int l, int t, int w, int maxLength,
                    const char* text) {
        // All plain number edits share the 21-pixel height; only position, width, length and
        // starting text differ.
        auto* e = layout::Add<TEdit>(this, parent, name, l, t, w, 21);
        numberEdit(e, maxLength, text);
        return e;
    };

    StateTabSheet = layout::Page(this, JobParamPageControl, "StateTabSheet", "Состояние");
    StateCheckListBox = checkList(StateTabSheet, "StateCheckListBox");
    ControlTabSheet = layout::Page(this, JobParamPageControl, "ControlTabSheet", "Управление");
    ControlCheckListBox = checkList(ControlTabSheet, "ControlCheckListBox");
    CodeTimerTabSheet = layout::Page(this, JobParamPageControl, "CodeTimerTabSheet", "Код или таймер");
    CodeTimerCheckListBox = checkList(CodeTimerTabSheet, "CodeTimerCheckListBox");

    SendCodeTabSheet = layout::Page(this, JobParamPageControl, "SendCodeTabSheet", "Передать код");
    CodeLabeledEdit = labeledEdit(SendCodeTabSheet, "CodeLabeledEdit", "Код для передачи");
    SendResultTabSheet = layout::Page(this, JobParamPageControl, "SendResultTabSheet", "Передать результат");
    ResultCodeLabeledEdit =
        labeledEdit(SendResultTabSheet, "ResultCodeLabeledEdit", "Добавить код для передачи");
    SendErrorCodeTabSheet =
        layout::Page(this, JobParamPageControl, "SendErrorCodeTabSheet", "Передать код ошибки");
    ErrorCodeLabeledEdit =
        labeledEdit(SendErrorCodeTabSheet, "ErrorCodeLabeledEdit", "Добавить код для передачи");

    UnBlockEventTabSheet =
        layout::Page(this, JobParamPageControl, "UnBlockEventTabSheet", "Блокировка событий");
    UnBlockEventComboBox = new TComboBox(this);
    layout::Place(UnBlockEventComboBox, UnBlockEventTabSheet, "UnBlockEventComboBox", 16, 16, 185, 21);
    // Drop-down list style allows only the two entries; index 1 becomes bit 7 of the parameter
    // when saving.
    UnBlockEventComboBox->SetStyle(csDropDownList);
    UnBlockEventComboBox->Items()->Add("Разблокировать событие");
    UnBlockEventComboBox->Items()->Add("Заблокировать событие");
    UnBlockEventComboBox->SetItemIndex(0);
    // Event numbers are shown from 1 while the parameter stores them from 0, hence the starting
    // "1".
    UnBlockEventNumberEdit = edit(UnBlockEventTabSheet, "UnBlockEventNumberEdit", 216, 16, 49, 3, "1");

    WiegandFTabSheet = layout::Page(this, JobParamPageControl, "WiegandFTabSheet", "Формула Wiegand");
    // Item order is the formula operation in bits 7..6 of the parameter and also the page order of
    // WiegandFPageControl.
    WiegandFRadioGroup = layout::RadioGroup(
        this, WiegandFTabSheet, "WiegandFRadioGroup", "Формула",
        {"Сбросить", "Вставить 4-х битную константу", "Вставить значение", "Передать"}, 0, 0, 399, 89);
    WiegandFRadioGroup->SetAlign(alTop);
    WiegandFRadioGroup->SetItemIndex(0);
    WiegandFRadioGroup->OnClick = TNotifyEvent(this, &TEventEditForm::WiegandFRadioGroupClick);
    WiegandFPageControl = new TPageControl(this);
    layout::Place(WiegandFPageControl, WiegandFTabSheet, "WiegandFPageControl", 0, 89, 399, 227);
    WiegandFPageControl->SetAlign(alClient);

    WiegandResetTabSheet = layout::Page(this, WiegandFPageControl, "WiegandResetTabSheet", "Сбросить");
    ResetContinueCheckBox = layout::Check(this, WiegandResetTabSheet, "ResetContinueCheckBox",
                                          "Продолжить редактирование формулы", 8, 8, 370);
    ResetCodeCheckBox = layout::Check(this, WiegandResetTabSheet, "ResetCodeCheckBox",
                                      "Для события \"Передать код\"", 8, 34, 370);
    ResetResultCheckBox = layout::Check(this, WiegandResetTabSheet, "ResetResultCheckBox",
                                        "Для события \"Передать результат + код\"", 8, 56, 370);
    ResetErrorCheckBox = layout::Check(this, WiegandResetTabSheet, "ResetErrorCheckBox",
                                       "Для события \"Передать код ошибки + код\"", 8, 78, 370);
    ResetCardCheckBox =
        layout::Check(this, WiegandResetTabSheet, "ResetCardCheckBox", "Для карты", 8, 104, 120);
    // One digit, 0..7, whose bits stand for the three per-event boxes; enabled only while the card
    // box is checked.
    ResetCardBitsEdit = edit(WiegandResetTabSheet, "ResetCardBitsEdit", 136, 102, 33, 1, "0");
    ResetCardBitsEdit->SetEnabled(false);
    // All three boxes write their combined bits into the digit edit through one handler.
    ResetCodeCheckBox->OnClick = TNotifyEvent(this, &TEventEditForm::ResetCodeCheckBoxClick);
    ResetResultCheckBox->OnClick = TNotifyEvent(this, &TEventEditForm::ResetCodeCheckBoxClick);
    ResetErrorCheckBox->OnClick = TNotifyEvent(this, &TEventEditForm::ResetCodeCheckBoxClick);
    ResetCardCheckBox->OnClick = TNotifyEvent(this, &TEventEditForm::ResetCardCheckBoxClick);
    // The edit and the three boxes mirror each other: a change of the digit sets the boxes, and
    // leaving the edit brings its value back into 0..7.
    ResetCardBitsEdit->OnChange = TNotifyEvent(this, &TEventEditForm::ResetCardBitsEditChange);
    ResetCardBitsEdit->OnExit = TNotifyEvent(this, &TEventEditForm::ResetCardBitsEditExit);

    WiegandInsertConstTabSheet =
        layout::Page(this, WiegandFPageControl, "WiegandInsertConstTabSheet", "Вставить константу");
    WiegandFInsertConstShiftComboBox = new TComboBox(this);
    layout::Place(WiegandFInsertConstShiftComboBox, WiegandInsertConstTabSheet,
                  "WiegandFInsertConstShiftComboBox", 8, 10, 145, 21);
    // Index 0..3 is stored in bits 5..4 of the parameter.
    WiegandFInsertConstShiftComboBox->SetStyle(csDropDownList);
    for (const char* s : {"Смещение 1 бит", "Смещение 2 бит", "Смещение 3 бит", "Смещение 4 бит"})
        WiegandFInsertConstShiftComboBox->Items()->Add(QString::fromUtf8(s));
    WiegandFInsertConstShiftComboBox->SetItemIndex(0);
    WiegandFInsertConstValueLabel = layout::Label(this, WiegandInsertConstTabSheet,
                                                  "WiegandFInsertConstValueLabel", "Константа", 168, 14);
    // Two digits; the save refuses anything above 15 because the constant takes bits 3..0.
    WiegandFInsertConstValueEdit =
        edit(WiegandInsertConstTabSheet, "WiegandFInsertConstValueEdit", 232, 10, 41, 2, "0");

    WiegandInsertValueTabSheet =
        layout::Page(this, WiegandFPageControl, "WiegandInsertValueTabSheet", "Вставить значение");
    WiegandFInsertShiftCheckBox =
        layout::Check(this, WiegandInsertValueTabSheet, "WiegandFInsertShiftCheckBox",
                      "Сместить по размеру данных", 8, 6, 370);
    WiegandFInsertBinAddCheckBox =
        layout::Check(this, WiegandInsertValueTabSheet, "WiegandFInsertBinAddCheckBox",
                      "Вставить бинарное дополнение", 8, 28, 370);
    WiegandFInsertValueRadioGroup =
        layout::RadioGroup(this, WiegandInsertValueTabSheet, "WiegandFInsertValueRadioGroup",
                           "Использовать значение", {"Код", "Аргумент", "Код + аргумент"}, 8, 50, 180, 110);
    WiegandFInsertDigitRadioGroup = layout::RadioGroup(
        this, WiegandInsertValueTabSheet, "WiegandFInsertDigitRadioGroup", "Число",
        {"Значение", "Разряд единиц", "Разряд десятков", "Разряд сотен"}, 196, 50, 180, 110);
    // The byte edit starts at "0": code, whole value.
    WiegandFInsertValueRadioGroup->SetItemIndex(0);
    WiegandFInsertDigitRadioGroup->SetItemIndex(0);
    WiegandFInsertByteLabel =
        layout::Label(this, WiegandInsertValueTabSheet, "WiegandFInsertByteLabel", "Байт", 8, 172);
    // One digit mirroring both radio groups, value source times four plus digit position, kept in
    // step by WiegandFInsertByteEditChange and WiegandFInsertRadioGroupClick.
    WiegandFInsertByteEdit = edit(WiegandInsertValueTabSheet, "WiegandFInsertByteEdit", 48, 168, 33, 1, "0");
    WiegandFInsertValueRadioGroup->OnClick =
        TNotifyEvent(this, &TEventEditForm::WiegandFInsertRadioGroupClick);
    WiegandFInsertDigitRadioGroup->OnClick =
        TNotifyEvent(this, &TEventEditForm::WiegandFInsertRadioGroupClick);
    WiegandFInsertByteEdit->OnChange = TNotifyEvent(this, &TEventEditForm::WiegandFInsertByteEditChange);

    WiegandSendTabSheet = layout::Page(this, WiegandFPageControl, "WiegandSendTabSheet", "Передать");
    WiegandFSendContinueCheckBox = layout::Check(this, WiegandSendTabSheet, "WiegandFSendContinueCheckBox",
                                                 "Продолжить редактирование формулы", 8, 8, 370);
    WiegandFSendParityCheckBox = layout::Check(this, WiegandSendTabSheet, "WiegandFSendParityCheckBox",
                                               "Добавить биты четности", 8, 32, 370);
}

// Must follow CreateLayout, since it writes into the lists and page controls made there.
void TEventEditForm::FillLists() {
    const TEventVocabulary& v = EventVocabulary();

    // BeginUpdate and EndUpdate batch the additions so the group is redrawn once.
    ConditionRadioGroup->Items()->BeginUpdate();
    for (const String& s : v.sLEvents)
        ConditionRadioGroup->Items()->Add(s);
    ConditionRadioGroup->Items()->EndUpdate();
    ConditionRadioGroup->SetItemIndex(0);
    JobsRadioGroup->Items()->BeginUpdate();
    for (const String& s : v.sJobs)
        JobsRadioGroup->Items()->Add(s);
    JobsRadioGroup->Items()->EndUpdate();
    JobsRadioGroup->SetItemIndex(0);
    // Tabs are hidden on every page: the page is chosen through the action radio group, not by the
    // user.
    for (int i = 0; i < JobParamPageControl->PageCount(); ++i)
        JobParamPageControl->Pages(i)->SetTabVisible(false);
    // Without tabs the page control has nothing to show the focus on: Tab passes it by.
    JobParamPageControl->SetTabStop(false);
    ShowOnlyPage(JobParamPageControl, 0);

    auto addParam = [&](TCheckListBox* list, const ParamItemDef& def) {
        const String key = QString::fromLatin1(def.Key);
        // Kind 0 gives a plain text item with no object, for which ItemData later returns null.
        if (!def.Kind) {
            list->Items()->Add(GetMsg(key, QString::fromUtf8(def.Display)));
            return;
        }
        // The list holds only the raw pointer; FParamData owns the data for the form's lifetime,
        // so the pointer stays valid while the list exists.
        auto data = std::make_unique<ParamItemData>();
        data->kind = def.Kind;
        data->value = def.Value;
        // One text serves for both when translated; a template that does not take one text
        // argument would lose the value, so the built-in one is used instead.
        const String tmplDefault = QString::fromUtf8(def.Template);
        data->Template = GetMsg(key, tmplDefault);
        if (!SameConversions(data->Template, tmplDefault)) data->Template = tmplDefault;
        list->Items()->AddObject(
            GetMsgFmt(key, QString::fromUtf8(def.Display), QString::fromLatin1(def.Argument)), data.get());
        FParamData.push_back(std::move(data));
    };

    StateCheckListBox->Items()->BeginUpdate();
    for (const String& s : v.sHEvents0)
        StateCheckListBox->Items()->Add(s);
    StateCheckListBox->Items()->EndUpdate();
    // Each of the three lists starts with its first item checked.
    StateCheckListBox->SetChecked(0, true);

    ControlCheckListBox->Items()->BeginUpdate();
    for (const String& s : v.sHEvents1)
        ControlCheckListBox->Items()->Add(s);
    // Parameterised control items follow the plain ones, so they sit at 16..23 only when sHEvents1
    // holds sixteen entries, as SetEvent and the save code assume.
    for (const ParamItemDef& d : ControlParamItems)
        addParam(ControlCheckListBox, d);
    ControlCheckListBox->Items()->EndUpdate();
    ControlCheckListBox->SetChecked(0, true);

    CodeTimerCheckListBox->Items()->BeginUpdate();
    // Eight items in pairs, even index plain and odd index with a value, which SetEvent and the
    // save code read as bits 7..6 and a nonzero bits 5..0.
    for (const ParamItemDef& d : CodeTimerItems)
        addParam(CodeTimerCheckListBox, d);
    CodeTimerCheckListBox->Items()->EndUpdate();
    CodeTimerCheckListBox->SetChecked(0, true);

    for (int i = 0; i < WiegandFPageControl->PageCount(); ++i)
        WiegandFPageControl->Pages(i)->SetTabVisible(false);
    // Same hidden-tab setup for the formula's pages.
    WiegandFPageControl->SetTabStop(false);
    ShowOnlyPage(WiegandFPageControl, 0);
}

void TEventEditForm::DoShow() {
    // Every opening starts at the first tab stop (the chosen condition), not where the focus was
    // when the dialog last closed.
    TWinControl* first = FindNextControl(nullptr, true, true, false);
    // Null is passed when that control cannot take the focus.
    SetActiveControl(first && first->CanFocus() ? first : nullptr);
    TForm::DoShow();
}

// ---------------------------------------------------------------------------------------------
// Helpers

void TEventEditForm::ShowOnlyPage(TPageControl* Pages, int Index) {
    // Every page except Index is hidden; an Index out of range, such as -1 when the radio group
    // has no selection, hides them all and leaves the active page as it was.
    for (int i = 0; i < Pages->PageCount(); ++i)
        Pages->Pages(i)->SetVisible(i == Index);
    if (Index >= 0 && Index < Pages->PageCount()) Pages->SetActivePage(Pages->Pages(Index));
}

void TEventEditForm::SelectItem(TCheckListBox* List, int Index) {
    // An index outside the list, such as a state parameter beyond the last state, clears the
    // selection instead.
    List->SetItemIndex(Index >= 0 && Index < List->Items()->Count() ? Index : -1);
}

ParamItemData* TEventEditForm::ItemData(TCheckListBox* List, int Index) {
    // Null for an index outside the list and for a plain item, whose object is not a
    // ParamItemData.
    if (Index < 0 || Index >= List->Items()->Count()) return nullptr;
    return dynamic_cast<ParamItemData*>(List->Items()->Objects(Index));
}

// ---------------------------------------------------------------------------------------------
// Loading an event

void TEventEditForm::SetEvent(Byte Abt1, Byte Abt2) {
    // Fbt1 and Fbt2 keep the loaded pair so the save can fall back to them; Fbt1 holds the
    // condition in bits 7..3 and the action kind in bits 2..0.
    Fbt1 = Abt1;
    Fbt2 = Abt2;
    // For example, Abt1 = 43 gives condition 5 and kind 3.
    ConditionRadioGroup->SetItemIndex(Abt1 >> 3);
    JobsRadioGroup->SetItemIndex(Abt1 & 7);
    JobsRadioGroupClick(JobsRadioGroup); // the page must show even when the kind is unchanged

    const int p = Abt2;
    switch (Abt1 & 7) {
    case cekState:
        // A parameter that names no state leaves the list without a selection.
        SelectItem(StateCheckListBox, p);
        // Runs the click path so the selected item becomes the only checked one; with no selection
        // every item ends unchecked.
        CheckListBoxClick(StateCheckListBox);
        break;
    case cekControl: {
        // Below 16 the parameter names a plain item; 16..127 picks item 15 + p/16 with the low
        // four bits as value; 128 and up is the go-to-event item. So p = 53 gives item 18 with
        // value 5, and p = 129 gives item 23 with event 2.
        int item = p < 16 ? p : p < 128 ? 15 + (p >> 4) : 23;
        SelectItem(ControlCheckListBox, item);
        if (ParamItemData* d = ItemData(ControlCheckListBox, item))
            d->value = Byte(p < 128 ? p & 15 : (p & 0x7F) + 1);
        // Rewrites the item's text with the loaded value and checks only it, without a prompt.
        UpdateParamItem(ControlCheckListBox, true);
        break;
    }
    case cekCodeTimer: {
        // Bits 7..6 choose the pair of items (pass on or delay, timer 1, 2, 3), bits 5..0 set or not.
        int item = (p >> 6) * 2 + ((p & 63) != 0 ? 1 : 0);
        SelectItem(CodeTimerCheckListBox, item);
        if (ParamItemData* d = ItemData(CodeTimerCheckListBox, item)) d->value = Byte(p & 63);
        UpdateParamItem(CodeTimerCheckListBox, true);
        break;
    }
    case cekSendCode:
        CodeLabeledEdit->SetText(QString::number(p));
        break;
    case cekSendResult:
        ResultCodeLabeledEdit->SetText(QString::number(p));
        break;
    case cekSendError:
        ErrorCodeLabeledEdit->SetText(QString::number(p));
        break;
    case cekLockEvent:
        // Bit 7 picks block (1) or unblock (0); bits 6..0 hold the event number less one, so p =
        // 131 means block event 4.
        UnBlockEventComboBox->SetItemIndex(p >> 7);
        UnBlockEventNumberEdit->SetText(QString::number((p & 0x7F) + 1));
        break;
    case cekWiegandFormula:
        WiegandFRadioGroup->SetItemIndex(p >> 6);
        // Shows the operation's page, as JobsRadioGroupClick did above for the action's page.
        WiegandFRadioGroupClick(WiegandFRadioGroup);
        switch (p >> 6) {
        case 0:
            // Checked first, so that the bits edit is enabled while it is written.
            ResetCardCheckBox->SetChecked(true);
            // Bits 2..0; the edit's OnChange handler sets the three per-event boxes from them.
            ResetCardBitsEdit->SetText(QString::number(p & 7));
            // Bit 3 is the card flag and bit 5 the continue flag.
            ResetCardCheckBox->SetChecked((p & 0x08) != 0);
            ResetContinueCheckBox->SetChecked((p & 0x20) != 0);
            break;
        case 1:
            // Bits 3..0 hold the constant, bits 5..4 the shift index.
            WiegandFInsertConstValueEdit->SetText(QString::number(p & 15));
            WiegandFInsertConstShiftComboBox->SetItemIndex((p >> 4) & 3);
            break;
        case 2:
            // Bits 5 and 4 are the two options, bits 3..2 the value source and bits 1..0 the
            // digit.
            WiegandFInsertShiftCheckBox->SetChecked((p & 0x20) != 0);
            WiegandFInsertBinAddCheckBox->SetChecked((p & 0x10) != 0);
            WiegandFInsertDigitRadioGroup->SetItemIndex(p & 3);
            WiegandFInsertValueRadioGroup->SetItemIndex((p >> 2) & 3);
            break;
        default:
            // Bit 0 is parity and bit 5 continue, the same continue bit as the reset operation
            // uses.
            WiegandFSendParityCheckBox->SetChecked((p & 0x01) != 0);
            WiegandFSendContinueCheckBox->SetChecked((p & 0x20) != 0);
            break;
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameterised items

bool TEventEditForm::PromptValue(TCheckListBox* List, int Index, ParamItemData* Data, int& Value) {
    // The caption is the item's current text, so the dialog shows what is being changed.
    const String caption = List->Items()->Strings(Index);
    int v = 0;
    int lo = 0, hi = 0;
    String error;
    if (Data->kind == ParamItemData::pkTimer) {
        String answer =
            InputBox(caption, GetMsg("EventsInputValue", "Значение:"), ValueText(Data->kind, Data->value));
        // A comma is read as the decimal point, so "2,3" and "2.3" both give 2.3.
        answer.replace(u',', u'.');
        Extended f = 0;
        // Text that does not parse counts as 0, which then fails the range check.
        if (!TryStrToFloat(answer, f, TFormatSettings::Invariant())) f = 0;
        // Tenths, truncated toward zero; computed in extended precision so that "2.3" is 23.
        Extended tenths = f * 10;
        // Clamping to ±1,000,000 before the int conversion keeps huge inputs in int range; they
        // then fail the check like any other value above 63.
        v = tenths >= 1e6L ? 1000000 : tenths <= -1e6L ? -1000000 : int(tenths);
        lo = 1;
        hi = 63;
        error = GetMsg("EventsFloatErrorMsg", "Допустимые значения от 0.1 до 6.3!");
    } else {
        const bool event = Data->kind == ParamItemData::pkEvent;
        String prompt = event ? GetMsg("EventsInputNumber", "Номер события:")
                              : GetMsg("EventsInputValueMask", "Значение / Маска:");
        // Non-decimal answers become -1, below every lower bound, so they are refused.
        v = DecimalOr(InputBox(caption, prompt, QString::number(Data->value)).trimmed(), -1);
        lo = event ? 1 : 0;
        // Event numbers take 1..128, delays 0..63, and every other parameterised item 0..15
        // because it fills four bits of the parameter.
        hi = event ? 128 : Data->kind == ParamItemData::pkDelay ? 63 : 15;
        error = event ? GetMsg("EventsIntErrorMsg", "Допустимые значения от 1 до 128!")
                      : GetMsgFmt("EventsIntFErrorMsg", "Допустимые значения от 0 до %d!", hi);
    }
    // On a refused value the warning shows and the caller keeps the old one.
    if (v < lo || v > hi) {
        ShowRangeError(error);
        return false;
    }
    Value = v;
    return true;
}

void TEventEditForm::UpdateParamItem(TCheckListBox* List, bool WithoutPrompt) {
    if (FUpdatingItem) return; // rewriting an item's text is no click on it
    const int sel = List->ItemIndex();
    if (ParamItemData* d = ItemData(List, sel)) {
        int v = d->value;
        // A refused prompt keeps the stored value, but the text is still rewritten from it.
        if (!WithoutPrompt && !PromptValue(List, sel, d, v)) v = d->value;
        // A value from PromptValue is at most 128, so it fits the byte.
        d->value = Byte(v);
        // Holds only while the text is replaced; the guard at the top turns away any reentry
        // during it.
        FUpdatingItem = true;
        List->Items()->SetStrings(sel, ItemText(*d));
        FUpdatingItem = false;
    }
    // Exactly the selected item ends up checked.
    for (int i = 0; i < List->Items()->Count(); ++i)
        List->SetChecked(i, i == sel);
}

// ---------------------------------------------------------------------------------------------
// Saving

bool TEventEditForm::CheckedNumber(TCustomEdit* Edit, int Min, int Max, int& Value) {
    // Empty counts as 0; a text that is not a decimal number, or a number that does not fit its
    // field, is refused rather than read some other way or cut to its low bits.
    int v = 0;
    // Text that is not decimal, below Min or above Max all fail the same way; the message names
    // 1..128 for that exact range and 0..Max otherwise.
    if (!ReadNumber(Edit, v) || v < Min || v > Max) {
        ShowRangeError(Min == 1 && Max == 128
                           ? GetMsg("EventsIntErrorMsg", "Допустимые значения от 1 до 128!")
                           : GetMsgFmt("EventsIntFErrorMsg", "Допустимые значения от 0 до %d!", Max));
        // Focus moves to the offending edit and the save stops, leaving the dialog open.
        if (Edit->CanFocus()) Edit->SetFocus();
        return false;
    }
    Value = v;
    return true;
}

void TEventEditForm::LoadAllDeviceParamButtonClick(TObject*) {
    // With no condition selected, the loaded condition is kept; the kind below falls back the same
    // way.
    const int condition =
        ConditionRadioGroup->ItemIndex() >= 0 ? ConditionRadioGroup->ItemIndex() : Fbt1 >> 3;
    const int kind = JobsRadioGroup->ItemIndex() >= 0 ? JobsRadioGroup->ItemIndex() & 7 : Fbt1 & 7;
    int p = Fbt2; // kept when the kind's list has no selected item
    int n = 0;
    switch (kind) {
    case cekState:
        if (StateCheckListBox->ItemIndex() >= 0) p = StateCheckListBox->ItemIndex();
        break;
    case cekControl: {
        const int i = ControlCheckListBox->ItemIndex();
        ParamItemData* d = ItemData(ControlCheckListBox, i);
        // Inverse of SetEvent: plain items 0..15 are the parameter itself, item 18 with value 5
        // gives 3 × 16 + 5 = 53, and item 23 with event 2 gives 1 | 128 = 129.
        if (i >= 0 && i <= 15)
            p = i;
        else if (i >= 16 && i <= 22 && d)
            p = ((i - 15) << 4) | (d->value & 15);
        else if (i == 23 && d)
            p = ((d->value - 1) & 0x7F) | 0x80;
        break;
    }
    case cekCodeTimer: {
        const int i = CodeTimerCheckListBox->ItemIndex();
        ParamItemData* d = ItemData(CodeTimerCheckListBox, i);
        // Pair index times 64 plus, for odd items, the six-bit value: item 3 with value 5 gives
        // 69, item 2 gives 64.
        if (i >= 0 && i <= 7) p = (i / 2) * 64 + ((i & 1) && d ? d->value & 63 : 0);
        break;
    }
    case cekSendCode:
        // Codes fill a whole byte, 0..255.
        if (!CheckedNumber(CodeLabeledEdit, 0, 255, p)) return;
        break;
    case cekSendResult:
        if (!CheckedNumber(ResultCodeLabeledEdit, 0, 255, p)) return;
        break;
    case cekSendError:
        if (!CheckedNumber(ErrorCodeLabeledEdit, 0, 255, p)) return;
        break;
    case cekLockEvent:
        if (!CheckedNumber(UnBlockEventNumberEdit, 1, MaxControlEvents, n)) return;
        // For example, block with event 4 gives 128 | 3 = 131.
        p = ((UnBlockEventComboBox->ItemIndex() == 1 ? 1 : 0) << 7) | ((n - 1) & 0x7F);
        break;
    case cekWiegandFormula: {
        // No selection counts as operation 0.
        const int o = std::max(WiegandFRadioGroup->ItemIndex(), 0) & 3;
        p = o << 6;
        switch (o) {
        case 0:
            if (ResetCardCheckBox->Checked()) p |= 0x08;
            if (ResetContinueCheckBox->Checked()) p |= 0x20;
            // The bits edit is not checked: text that is not a number gives 0, and a larger digit
            // keeps its low three bits.
            p |= Number(ResetCardBitsEdit) & 7;
            break;
        case 1:
            // Only the constant is checked, since the shift comes from a fixed list.
            if (!CheckedNumber(WiegandFInsertConstValueEdit, 0, 15, n)) return;
            p |= n | ((std::max(WiegandFInsertConstShiftComboBox->ItemIndex(), 0) & 3) << 4);
            break;
        case 2:
            if (WiegandFInsertShiftCheckBox->Checked()) p |= 0x20;
            if (WiegandFInsertBinAddCheckBox->Checked()) p |= 0x10;
            p |= WiegandFInsertDigitRadioGroup->ItemIndex() & 3;
            p |= (WiegandFInsertValueRadioGroup->ItemIndex() & 3) << 2;
            break;
        default:
            if (WiegandFSendParityCheckBox->Checked()) p |= 0x01;
            if (WiegandFSendContinueCheckBox->Checked()) p |= 0x20;
            break;
        }
        break;
    }
    }
    // For example, condition 5 and kind 3 give 43; an error above returns before here, so both
    // bytes stay as loaded.
    Fbt1 = Byte((condition << 3) + kind);
    Fbt2 = Byte(p);
    // Closes the modal dialog with mrOk while Fbt1 and Fbt2 hold the new pair.
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TEventEditForm::JobsRadioGroupClick(TObject*) {
    // With no action selected (-1) every page is hidden.
    ShowOnlyPage(JobParamPageControl, JobsRadioGroup->ItemIndex());
}

void TEventEditForm::WiegandFRadioGroupClick(TObject*) {
    // The same for the formula's pages.
    ShowOnlyPage(WiegandFPageControl, WiegandFRadioGroup->ItemIndex());
}

void TEventEditForm::CheckListBoxMouseMove(TObject* Sender, TShiftState, int X, int Y) {
    auto* list = dynamic_cast<TCheckListBox*>(Sender);
    if (!list) return;
    // True asks for an existing item only, so the empty area below the last item gives -1 and
    // hides the hint.
    const int i = list->ItemAtPos(TPoint{X, Y}, true);
    if (i < 0) {
        Application->CancelHint();
        return;
    }
    const String text = list->Items()->Strings(i);
    // The hint is reset only when the pointer reaches another item, so moving within one item
    // leaves its hint up.
    if (text != list->Hint()) {
        Application->CancelHint();
        list->SetHint(text);
    }
}

void TEventEditForm::CheckListBoxClick(TObject* Sender) {
    auto* list = dynamic_cast<TCheckListBox*>(Sender);
    if (!list) return;
    // Selecting an item also checks it, then the check path decides whether to prompt.
    if (list->ItemIndex() >= 0) list->SetChecked(list->ItemIndex(), true);
    CheckListBoxClickCheck(Sender);
}

// Reached directly for a check-box toggle and through CheckListBoxClick for a selection; keyboard
// changes prompt at once, mouse ones wait for CheckListWndProc.
void TEventEditForm::CheckListBoxClickCheck(TObject* Sender) {
    auto* list = dynamic_cast<TCheckListBox*>(Sender);
    if (!list) return;
    // A mouse click reports its pick more than once (the press selects, the release toggles the
    // box and clicks the list): the item is asked for once, when the click is over.
    const bool inClick = list == FClickList && (FClickReleasing || GetKeyState(VK_LBUTTON) < 0);
    if (inClick) {
        FClickPicked = true;
        return;
    }
    UpdateParamItem(list, false);
}

// Brackets each mouse click on a list: the press records the list and clears the pick, the release
// runs the default handling with FClickReleasing set so handlers it raises only note a pick, and
// afterwards one prompt follows if any was noted.
void TEventEditForm::CheckListWndProc(TCheckListBox* List, const TWndMethod& Inherited, TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        FClickList = List;
        FClickPicked = false;
        Inherited(Message);
        return;
    case WM_LBUTTONUP:
        // A release without a press on this list gets only the default handling.
        if (FClickList != List) break;
        FClickReleasing = true;
        // TryFinally clears the click state even when the default handling throws.
        TryFinally([&] { Inherited(Message); },
                   [&] {
                       FClickList = nullptr;
                       FClickReleasing = false;
                   });
        // std::exchange reads the flag and clears it, so each click leads to at most one prompt.
        if (std::exchange(FClickPicked, false)) UpdateParamItem(List, false);
        return;
    }
    Inherited(Message);
}

void TEventEditForm::ResetCardCheckBoxClick(TObject*) {
    // Card mode enables only the bits edit; otherwise only the three per-event boxes can be
    // changed.
    const bool card = ResetCardCheckBox->Checked();
    ResetCodeCheckBox->SetEnabled(!card);
    ResetResultCheckBox->SetEnabled(!card);
    ResetErrorCheckBox->SetEnabled(!card);
    ResetCardBitsEdit->SetEnabled(card);
}

void TEventEditForm::ResetCardBitsEditChange(TObject*) {
    // Bit 2 is the code event, bit 1 the result event, bit 0 the error event, so 6 checks the
    // first two.
    const int n = Number(ResetCardBitsEdit) & 7;
    ResetCodeCheckBox->SetChecked((n & 4) != 0);
    ResetResultCheckBox->SetChecked((n & 2) != 0);
    ResetErrorCheckBox->SetChecked((n & 1) != 0);
}

void TEventEditForm::ResetCodeCheckBoxClick(TObject*) {
    // While the bits edit is enabled, in card mode, it is the source and the boxes do not write
    // back.
    if (ResetCardBitsEdit->Enabled()) return;
    // For example, code and error checked give 5.
    const int n = (ResetCodeCheckBox->Checked() ? 4 : 0) + (ResetResultCheckBox->Checked() ? 2 : 0) +
                  (ResetErrorCheckBox->Checked() ? 1 : 0);
    ResetCardBitsEdit->SetText(QString::number(n));
}

void TEventEditForm::ResetCardBitsEditExit(TObject*) {
    // Brings the digit back into 0..7 when the edit loses the focus: "9" becomes 1 and unreadable
    // text 0.
    ResetCardBitsEdit->SetText(QString::number(Number(ResetCardBitsEdit) & 7));
}

void TEventEditForm::WiegandFInsertByteEditChange(TObject*) {
    // Bits 1..0 pick the digit and bit 2 the argument source, so 6 selects the tens digit and the
    // argument.
    const int n = Number(WiegandFInsertByteEdit) & 7;
    WiegandFInsertDigitRadioGroup->SetItemIndex(n & 3);
    if (n & 4) {
        // Clearing bit 2 only moves off the argument choice; code plus argument (index 2) is left
        // as it is.
        if (WiegandFInsertValueRadioGroup->ItemIndex() != 1) WiegandFInsertValueRadioGroup->SetItemIndex(1);
    } else if (WiegandFInsertValueRadioGroup->ItemIndex() == 1) {
        WiegandFInsertValueRadioGroup->SetItemIndex(0);
    }
}

void TEventEditForm::WiegandFInsertRadioGroupClick(TObject*) {
    const int n =
        (WiegandFInsertValueRadioGroup->ItemIndex() * 4 + WiegandFInsertDigitRadioGroup->ItemIndex()) & 7;
    WiegandFInsertByteEdit->SetText(QString::number(n));
}

void TEventEditForm::CloseButtonClick(TObject*) {
    // Closes without touching Fbt1 and Fbt2.
    SetModalResult(mrCancel);
}

void TEventEditForm::FormKeyPress(TObject*, Char& Key) {
    // 27 is the Escape character; key preview brings it here from any control.
    if (Key.unicode() == 27) SetModalResult(mrCancel);
}
