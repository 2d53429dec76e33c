// The units dialog and the conversions of the alarm threshold.

#include "app/UnitsUnit.h"

#include "lib/lang/LayoutHelpers.h"
#include "lib/lang/LangUnit.h"

#include <cmath>

using namespace layout;

// Global pointer to the dialog; the destructor clears it only when it still points at the form
// being destroyed.
TUnitsForm* UnitsForm = nullptr;

namespace {

// One row per unit: each key is looked up through GetMsg with the Russian text beside it as
// fallback. Factor and ToRaw are reciprocals, e.g. mg/l turns raw 25 into 25 × 0.01 = 0.25 and
// 0.25 back into 0.25 × 100 = 25.
struct UnitInfo {
    const char* NameKey;
    const char* Name;
    const char* ShortKey;
    const char* Short;
    // Marks a blood unit, whose text and caption carry the blood/breath ratio.
    bool Blood;
    long double Factor; // raw -> shown value
    long double ToRaw;  // shown value -> raw
    int Decimals;       // 0: "%d"
    // One step of the shown value; in every row it is five raw units (mg/l 5 × 0.01 = 0.05, мкг/л
    // 5 × 10 = 50).
    float Step;
    const char* TextKey;
    const char* Text;
};

// A unit's place here is its index in the combo box and the high nibble of the units code;
// UnitsComboBoxChange enables the ratio from index 3 on, which are exactly the blood rows.
const UnitInfo Units[UnitsCount] = {
    {"UnitMGL", "Миллиграмм на литр (мг/л)", "ShortUnitMGL", "мг/л", false, 0.01L, 100, 2, 0.05f,
     "DeviceDefValuesMgl", "   #.## мг/л"},
    {"UnitMkgL", "Микрограмм на литр (мкг/л)", "ShortUnitMkgL", "мкг/л", false, 10, 0.1L, 0, 50,
     "DeviceDefValuesMkgl", "   $$$0 мкг/л"},
    {"UnitMkg100", "Микрограмм на 100 миллилитров (мкг/100мл)", "ShortUnitMkg100", "мкг/100мл", false, 1, 1,
     0, 5, "DeviceDefValuesMkg100ml", " $$# мкг/100мл"},
    // "ShortUniPromilt" is the key language files carry.
    {"UnitPromil", "Промилле объемная: грамм на литр (промилле)", "ShortUniPromilt", "промилле", true, 0.01L,
     100, 2, 0.05f, "DeviceDefValuesPromil", " #.## промилле"},
    {"UnitsGKG", "Промилле весовая: грамм на килограмм (г/кг)", "ShortUnitGKG", "г/кг", true, 0.01L, 100, 2,
     0.05f, "DeviceDefValuesGkg", "   #.## г/кг"},
    {"UnitsMG100", "Миллиграмм на 100 миллилитров (мг/100мл)", "ShortUnitMG100", "мг/100мл", true, 1, 1, 0, 5,
     "DeviceDefValuesMg100ml", "  $$# мг/100мл"},
    {"UnitsG100Ml", "Грамм на 100 миллилитров (г/100мл)", "ShortUnitG100Ml", "г/100мл", true, 0.001L, 1000, 3,
     0.005f, "DeviceDefValuesG100ml", " 0.### г/100мл"},
};

// With no unit selected the conversions are those of the raw unit.
const UnitInfo NoUnit = {"", "", "", "", false, 1, 1, 0, 5, "", ""};

// A ratio's place here is its radio button index and the low nibble of the units code.
const char* const Ratios[RatioCount] = {"2100", "2000", "2150", "2200", "2300"};

// Index -1 (no selection) or any other index outside the table gives NoUnit, so conversions and
// captions still work with factor 1.
const UnitInfo& Info(int Index) {
    return Index >= 0 && Index < UnitsCount ? Units[Index] : NoUnit;
}

String ShortName(int Index) {
    const UnitInfo& u = Info(Index);
    return GetMsg(QString::fromLatin1(u.ShortKey), QString::fromUtf8(u.Short));
}

} // namespace

// Unlike Info, an index outside the table gives no fallback row but an empty text.
String UnitDefaultText(int UnitIndex) {
    if (UnitIndex < 0 || UnitIndex >= UnitsCount) return String();
    return GetMsg(QString::fromLatin1(Units[UnitIndex].TextKey), QString::fromUtf8(Units[UnitIndex].Text));
}

TUnitsForm::TUnitsForm(TComponent* AOwner) : TForm(AOwner, 0) {
    SetName(QStringLiteral("UnitsForm"));
    SetCaption(QStringLiteral("Единицы измерения"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-11);
    SetClientWidth(330);
    SetClientHeight(124);
    // Esc closes the dialog as its close box does, also where no window manager draws one.
    SetKeyPreview(true);
    OnKeyPress = TKeyPressEvent(this, &TUnitsForm::FormKeyPress);
    UnitsComboBox = Combo(this, this, QStringLiteral("UnitsComboBox"), 8, 8, 314, {});
    UnitsComboBox->OnChange = TNotifyEvent(this, &TUnitsForm::UnitsComboBoxChange);
    RatioRadioGroup = Add<TRadioGroup>(this, this, QStringLiteral("RatioRadioGroup"), 8, 36, 314, 46);
    RatioRadioGroup->SetCaption(QStringLiteral("Коэффициент пересчета:"));
    RatioRadioGroup->SetColumns(5);
    for (const char* r : Ratios)
        RatioRadioGroup->Items()->Add(QString::fromLatin1(r));
    RatioRadioGroup->SetItemIndex(0);
    SaveButton = Button(this, this, QStringLiteral("SaveButton"), QStringLiteral("Сохранить"), 122, 91, 86);
    SaveButton->SetModalResult(mrOk);
    SaveButton->OnClick = TNotifyEvent(this, &TUnitsForm::SaveButtonClick);

    // The combo's items are built after ApplyLanguage, each name through GetMsg, and the first
    // unit is selected.
    ApplyLanguage(this, LanguageFileName);
    UnitsComboBox->Items()->Clear();
    for (const UnitInfo& u : Units)
        UnitsComboBox->Items()->Add(GetMsg(QString::fromLatin1(u.NameKey), QString::fromUtf8(u.Name)));
    UnitsComboBox->SetItemIndex(0);
}

TUnitsForm::~TUnitsForm() {
    if (UnitsForm == this) UnitsForm = nullptr;
}

int TUnitsForm::UnitIndex() const {
    return UnitsComboBox->ItemIndex();
}

int TUnitsForm::RatioIndex() const {
    return RatioRadioGroup->ItemIndex();
}

// E.g. code 0x32 selects unit 3 and ratio 2 ("2150"); a nibble at or past its count clears that
// selection. The change handler is called so the ratio group's enabled state follows the new unit.
void TUnitsForm::SetUnitsCode(uint8_t Code) {
    const int unit = Code >> 4, ratio = Code & 0x0F;
    UnitsComboBox->SetItemIndex(unit < UnitsCount ? unit : -1);
    RatioRadioGroup->SetItemIndex(ratio < RatioCount ? ratio : -1);
    UnitsComboBoxChange(this);
}

// A missing selection is -1, which masks to 15: no unit and no ratio give 0xFF, and SetUnitsCode
// reads 15 back as no selection.
uint8_t TUnitsForm::GetUnitsCode() const {
    return uint8_t(((UnitIndex() * 16) & 0xF0) + (RatioIndex() & 0x0F));
}

void TUnitsForm::UnitsComboBoxChange(TObject*) {
    RatioRadioGroup->SetEnabled(UnitIndex() >= 3);
}

// Saving leaves a units code the device can run with. A breath unit does not use the ratio, so
// one outside the list (as a device may hold) becomes the first; a missing unit, or a blood unit
// without its ratio, keeps the dialog open for the user to choose.
void TUnitsForm::SaveButtonClick(TObject*) {
    const int unit = UnitIndex();
    const bool ratio = RatioIndex() >= 0 && RatioIndex() < RatioCount;
    if (unit >= 0 && unit < UnitsCount && !Info(unit).Blood) {
        // The code saved with a breath unit then has ratio 0.
        if (!ratio) RatioRadioGroup->SetItemIndex(0);
        return;
    }
    if (unit >= 0 && unit < UnitsCount && ratio) return;
    // Overrides the mrOk the Save button carries, so the dialog stays open.
    SetModalResult(mrNone);
    const bool noUnit = unit < 0 || unit >= UnitsCount;
    ShowMsgBox(noUnit ? GetMsg("UnitsNotChosen", "Выберите единицы измерения.")
                      : GetMsg("RatioNotChosen", "Выберите коэффициент пересчета."),
               Caption(), MsgBoxWarning, "UnitsUnit", __LINE__);
    // The ratio group's first button, so that the arrow keys pick a ratio.
    TWinControl* missing = noUnit ? static_cast<TWinControl*>(UnitsComboBox)
                                  : RatioRadioGroup->FindNextControl(nullptr, true, true, false);
    if (missing && missing->CanFocus()) missing->SetFocus();
}

// 27 is Esc; KeyPreview lets the form see it before the focused control.
void TUnitsForm::FormKeyPress(TObject*, Char& Key) {
    if (Key.unicode() == 27) SetModalResult(mrCancel);
}

// E.g. unit 3 with ratio 0 gives "BAC (2100:1), " and its short name; a blood unit without a ratio
// gives "BAC (:1)", and no unit gives "BrAC" alone.
String TUnitsForm::GetUnitsCaption() const {
    const int unit = UnitIndex();
    String s;
    if (Info(unit).Blood) {
        const int ratio = RatioIndex();
        s = QStringLiteral("BAC (") +
            (ratio >= 0 && ratio < RatioCount ? QString::fromLatin1(Ratios[ratio]) : String()) +
            QStringLiteral(":1)");
    } else {
        s = QStringLiteral("BrAC");
    }
    if (unit >= 0 && unit < UnitsCount) s += QStringLiteral(", ") + ShortName(unit);
    return s;
}

// With no unit the parentheses stay empty: the caption ends in " ():".
String TUnitsForm::GetThresholdCaption() const {
    const int unit = UnitIndex();
    String s = GetMsg("TriggerMSg", "Порог срабатывания") + QStringLiteral(" (");
    if (unit >= 0 && unit < UnitsCount)
        s += ShortName(unit) + (Units[unit].Blood ? QStringLiteral(" BAC") : QStringLiteral(" BrAC"));
    return s + QStringLiteral("):");
}

bool TUnitsForm::SetThreshold(float Value) {
    // E.g. 0.25 mg/l × 100 = 25; 3 mg/l gives 300 and is refused. The negated test also refuses
    // NaN, which fails both comparisons.
    const long double raw = std::nearbyint(static_cast<long double>(Value) * Info(UnitIndex()).ToRaw);
    if (!(raw >= 0 && raw <= 255)) return false;
    ThresholdRaw = uint8_t(raw);
    return true;
}

String TUnitsForm::GetThresholdText() const {
    return ThresholdTextOf(ThresholdRaw);
}

String TUnitsForm::ThresholdTextOf(uint8_t Raw) const {
    const UnitInfo& u = Info(UnitIndex());
    // Whole-number units are rounded, e.g. мкг/л raw 25 × 10 = "250"; the others keep their
    // decimals, e.g. г/100мл raw 25 × 0.001 = "0.025".
    if (u.Decimals == 0) return IntToStr(int64_t(std::llround(Raw * u.Factor)));
    return QString::number(double(Raw * u.Factor), 'f', u.Decimals);
}

float TUnitsForm::GetThresholdStep() const {
    return Info(UnitIndex()).Step;
}
