/*
 * Tests ApplyLanguage, which reads a language file from the directory given to SetLanguageDir and
 * rewrites texts of a form and the components it owns from the section named after the form. Each
 * test builds a form called MainForm, adds components through Add, writes SetupKvt.ini into a
 * temporary directory, applies it and checks every text. Together the tests pin down which classes
 * are translated, when an empty caption or value leaves a text alone, how list items are keyed,
 * and how other classes join in through a hook registered by class name. TearDown clears the hook
 * and the directory so no global state reaches the next test.
 */
#include "lib/lang/LangUnit.h"

#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A descendant of a translated class keeps its texts: only exact class names match.
class TMyButton : public TButton {
    KVT_CLASS(TMyButton, TButton)
public:
    using TButton::TButton;
};

// Stands in for the data grid, which plugs in through a hook.
class TDBGridEh : public TComponent {
    KVT_CLASS(TDBGridEh, TComponent)
public:
    using TComponent::TComponent;
    // Built-in text that the hook replaces; it must survive when no language file exists.
    String Title = "Условие";
};

class ApplyLanguageTest : public ::testing::Test {
protected:
    // The form has no owner, and every component below is created with the form as owner. TearDown
    // deletes only the form.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetLanguageDir(Dir.path());
        Form = new TForm(nullptr, 0);
        Form->SetName("MainForm");
        Form->SetCaption("Конфигуратор");
    }
    void TearDown() override {
        delete Form;
        // Hooks are registered globally by class name, so passing nullptr unregisters the one a
        // test installed.
        RegisterApplyLanguageHook("TDBGridEh", nullptr);
        SetLanguageDir(String());
    }
    void WriteLanguage(const char* text) {
        QFile f(Dir.filePath("SetupKvt.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A null caption leaves the component's caption unset, while "" sets it to empty. Tests use
    // this to tell "no caption" apart from "empty caption".
    template <class T> T* Add(const char* name, const char* caption) {
        auto* c = new T(Form);
        c->SetName(name);
        // Only controls take a parent, and if constexpr lets non-control types such as components
        // compile without SetParent.
        if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(Form);
        if (caption) c->SetCaption(QString::fromUtf8(caption));
        return c;
    }
    QTemporaryDir Dir;
    TForm* Form = nullptr;
};

// Covers the control classes that are translated and shows that an empty caption is looked up for
// TButton, TLabel and TCheckBox but not for TBitBtn or TGroupBox. It also checks that keys are
// case-insensitive and that separators, radio items and descendant classes are skipped.
TEST_F(ApplyLanguageTest, CaptionsByExactClass) {
    auto* button = Add<TButton>("ReadButton", "Прочитать");
    auto* emptyButton = Add<TButton>("EmptyButton", "");
    auto* bitBtn = Add<TBitBtn>("UnitsBitBtn", "");
    auto* bitBtn2 = Add<TBitBtn>("WriteBitBtn", "Записать");
    auto* label = Add<TLabel>("Label1", "");
    auto* check = Add<TCheckBox>("VerifyCheckBox", "Проверять");
    auto* group = Add<TGroupBox>("EmptyGroupBox", "");
    auto* radio = Add<TRadioGroup>("ModeRadioGroup", "Режим");
    radio->Items()->Add("Один");
    auto* mine = Add<TMyButton>("MyButton", "Мой");
    // Menu items are not controls, so they are created directly instead of through Add. A "-"
    // caption marks a separator, and it must stay even though an N2 key exists.
    auto* sep = new TMenuItem(Form);
    sep->SetName("N2");
    sep->SetCaption("-");
    auto* item = new TMenuItem(Form);
    item->SetName("ReadDeviceItem");
    item->SetCaption("Устройство");
    auto* edit = Add<TLabeledEdit>("ThresholdLabeledEdit", nullptr);
    edit->EditLabel()->SetCaption("Порог");
    auto* pages = Add<TPageControl>("Pages", nullptr);
    auto* sheet = new TTabSheet(Form);
    sheet->SetName("EventsTabSheet");
    sheet->SetPageControl(pages);
    sheet->SetCaption("События");
    // The [Other] section repeats ReadButton to show that only the section named after the form is
    // read.
    WriteLanguage("[MainForm]\n"
                  "MainForm=Configurator\n"
                  "ReadButton=\"  Read\"\n"
                  "EmptyButton=Now has text\n"
                  "UnitsBitBtn=Never looked up\n"
                  "WriteBitBtn=Write\n"
                  "Label1=Label text\n"
                  "VerifyCheckBox=\n"
                  "EmptyGroupBox=Never looked up\n"
                  "ModeRadioGroup=Mode\n"
                  "ModeRadioGroup0=Items are not translated\n"
                  "MyButton=Descendant\n"
                  "N2=Separator\n"
                  "readdeviceitem=Device\n"
                  "ThresholdLabeledEdit=Threshold\n"
                  "EventsTabSheet=Events\n"
                  "[Other]\nReadButton=wrong section\n");
    // Only a file name is passed; it is looked up in the directory set in SetUp.
    ApplyLanguage(Form, "SetupKvt.ini");
    EXPECT_EQ(Form->Caption(), "Configurator");
    EXPECT_EQ(button->Caption(), "  Read"); // quotes kept the blanks
    EXPECT_EQ(emptyButton->Caption(), "Now has text");
    EXPECT_EQ(bitBtn->Caption(), "");
    EXPECT_EQ(bitBtn2->Caption(), "Write");
    EXPECT_EQ(label->Caption(), "Label text");
    // The key is present but its value is empty, so the original text stays.
    EXPECT_EQ(check->Caption(), "Проверять");
    EXPECT_EQ(group->Caption(), "");
    EXPECT_EQ(radio->Caption(), "Mode");
    // ModeRadioGroup0 exists, yet radio group items keep their texts; only the group's caption
    // changes.
    EXPECT_EQ(radio->Items()->Strings(0), "Один");
    EXPECT_EQ(mine->Caption(), "Мой");
    EXPECT_EQ(sep->Caption(), "-");
    EXPECT_EQ(item->Caption(), "Device");
    EXPECT_EQ(edit->EditLabel()->Caption(), "Threshold");
    EXPECT_EQ(sheet->Caption(), "Events");
}

// The numeric suffix on a combo box key is the zero-based item index. EthStaticIPComboBox1
// replaces item 1, and EthStaticIPComboBox2 matches no item and adds none. Only csDropDownList
// combos are translated.
TEST_F(ApplyLanguageTest, DropDownListItemsKeepTheSelection) {
    auto* list = Add<TComboBox>("EthStaticIPComboBox", nullptr);
    list->SetStyle(csDropDownList);
    list->Items()->Add("Статический");
    list->Items()->Add("Динамический");
    // The selection must point at the same item after its text is replaced.
    list->SetItemIndex(1);
    auto* editable = Add<TComboBox>("SpeedComboBox", nullptr);
    editable->SetStyle(csDropDown);
    editable->Items()->Add("9600");
    WriteLanguage("[MainForm]\nEthStaticIPComboBox1=Dynamic\nEthStaticIPComboBox2=No such item\n"
                  "SpeedComboBox0=Other style\n");
    ApplyLanguage(Form, "SetupKvt.ini");
    EXPECT_EQ(list->Items()->Strings(0), "Статический");
    EXPECT_EQ(list->Items()->Strings(1), "Dynamic");
    // Still 2, so an index past the end is ignored rather than appended.
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(editable->Items()->Strings(0), "9600");
}

TEST_F(ApplyLanguageTest, GridsPlugInThroughAHookAndNoFileChangesNothing) {
    auto* grid = new TDBGridEh(Form);
    grid->SetName("ControlEventsDBGridEh");
    auto* button = Add<TButton>("ReadButton", "Прочитать");
    // The hook receives the component and the form's section. GetLangValue falls back to the
    // current title when the key is missing or empty.
    RegisterApplyLanguageHook("TDBGridEh", [](TComponent* c, TStrings* section) {
        auto* g = static_cast<TDBGridEh*>(c);
        g->Title = GetLangValue(section, "Column_0_bt1String", g->Title);
    });
    // With no file present, every text including the grid title must stay as built.
    ApplyLanguage(Form, "SetupKvt.ini"); // no file yet
    EXPECT_EQ(Form->Caption(), "Конфигуратор");
    EXPECT_EQ(button->Caption(), "Прочитать");
    EXPECT_EQ(grid->Title, "Условие");
    WriteLanguage("[MainForm]\nColumn_0_bt1String=Condition\n");
    ApplyLanguage(Form, "SetupKvt.ini");
    EXPECT_EQ(grid->Title, "Condition");
}

} // namespace
