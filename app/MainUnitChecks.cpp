// Checks of the values typed into the block pages: integers, decimals and IPv4 addresses, with
// the offending control flagged (its page brought up, focused, coloured red).

#include "app/MainUnit.h"
#include "app/MainUnitPriv.h"
#include "app/UnitsUnit.h"
#include "events/DecimalText.h"

#include "lib/lang/LangUnit.h"
#include "platform/classes/Classes.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Compares the exact run-time class name, so a subclass of TEdit or TComboBox does not match; a
// null object or a class without a name gives false.
bool IsClass(const TObject* Object, const char* Name) {
    return Object && Object->ClassType()->Name && std::strcmp(Object->ClassType()->Name, Name) == 0;
}

// These are the three kinds of control whose text the checks read and whose colour they turn red
// and back; any other control keeps its colour.
bool IsEditClass(const TObject* Object) {
    return IsClass(Object, "TComboBox") || IsClass(Object, "TEdit") || IsClass(Object, "TLabeledEdit");
}

} // namespace

// Exported form of the exact-name test, with the same answer for null objects and subclasses.
bool IsExactClass(const TObject* Object, const char* Name) {
    return IsClass(Object, Name);
}

// Walks the parents upward, so the nearest page control and sheet fill the inner slots and any
// further one found replaces the outer slot. For an edit on sheet S2 of pages P2, which sits on
// sheet S1 of pages P1, S1 is brought up in P1 first and then S2 in P2.
void TMainForm::FlagControl(TControl* Control) {
    if (!Control) return;
    TPageControl* innerPages = nullptr;
    TPageControl* outerPages = nullptr;
    TTabSheet* innerSheet = nullptr;
    TTabSheet* outerSheet = nullptr;
    for (TControl* p = Control->Parent(); p; p = p->Parent()) {
        if (IsClass(p, "TPageControl")) {
            if (!innerPages)
                innerPages = static_cast<TPageControl*>(p);
            else
                outerPages = static_cast<TPageControl*>(p);
        } else if (IsClass(p, "TTabSheet")) {
            if (!innerSheet)
                innerSheet = static_cast<TTabSheet*>(p);
            else
                outerSheet = static_cast<TTabSheet*>(p);
        }
    }
    // A single level of pages is the outer one.
    if (!outerPages && innerPages) std::swap(outerPages, innerPages);
    if (!outerSheet && innerSheet) std::swap(outerSheet, innerSheet);
    if (outerPages && outerSheet) outerPages->SetActivePage(outerSheet);
    if (innerPages && innerSheet) innerPages->SetActivePage(innerSheet);
    if (auto* wc = dynamic_cast<TWinControl*>(Control)) {
        try {
            if (wc->CanFocus()) wc->SetFocus();
        } catch (const Exception&) {
            // A window that is not shown cannot take the focus; the colour still tells.
        }
    }
    // Only the edit kinds are coloured, so a flagged check box or other control is only brought
    // into view and, if windowed, focused.
    if (IsEditClass(Control)) Control->SetColor(clRed);
}

// Returns the decimal value of the control's text. When there is no control or the text does not
// read as a decimal, it flags the control and returns -1, so callers test for -1 alone.
int32_t TMainForm::GetIntFromControl(TControl* Control) {
    int32_t v = 0;
    // "-1" is the failure value; it is flagged like any unreadable text.
    if (!Control || !ReadDecimal(Control->Text(), v) || v == -1) {
        FlagControl(Control);
        return -1;
    }
    return v;
}

// Value is written even on failure and holds -1 or the out-of-range number. With Min 1 and Max 10,
// the text "12" flags the control and leaves Value at 12.
bool TMainForm::GetIntInRange(TControl* Control, int32_t Min, int32_t Max, int32_t& Value) {
    Value = GetIntFromControl(Control);
    if (Value == -1) return false;
    if (Value < Min || Value > Max) {
        FlagControl(Control);
        return false;
    }
    return true;
}

namespace {

// Built once on first use. Parsing always takes a point as the decimal separator and accepts no
// grouping, whatever the system locale, so "1.5" reads as 1.5 everywhere.
const TFormatSettings& PointSettings() {
    static const TFormatSettings fs = [] {
        TFormatSettings f = TFormatSettings::Invariant();
        f.DecimalSeparator = '.';
        f.ThousandSeparator = QChar();
        return f;
    }();
    return fs;
}

// Only the edit kinds give their text; any other control gives an empty string, which the float
// and address checks then reject.
String EditText(TControl* Control) {
    return IsEditClass(Control) ? Control->Text() : String();
}

} // namespace

bool ReadPointFloat(const String& Text, float& Value) {
    Extended v = 0;
    if (!TryStrToFloat(Text, v, PointSettings())) return false;
    // A number beyond single precision ("1e40") does not convert: the original's rounding
    // to single raised, which counts as a failed conversion.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    Value = float(v);
    return true;
}

// A Minimum of 0 or below sets no lower bound. With Minimum 0.5, the text "0.2" is flagged and
// -1.0f is returned.
float TMainForm::GetFloatFromControl(TControl* Control, float Minimum) {
    float v = 0;
    if (!ReadPointFloat(EditText(Control), v) || (Minimum > 0 && v < Minimum)) {
        FlagControl(Control);
        return -1.0f;
    }
    return v;
}

bool TMainForm::GetIpFromEdit(TControl* Edit, uint32_t& Value) {
    TStringList items;
    items.SetDelimiter('.');
    items.SetStrictDelimiter(false);
    items.SetDelimitedText(EditText(Edit));
    bool ok = items.Count() == 4;
    uint32_t v = 0;
    for (int i = 3; ok && i >= 0; --i) {
        const int32_t item = DecimalOr(items.Strings(i), -1);
        if (item < 0 || item > 255)
            ok = false;
        else
            v = v * 256 + uint32_t(item);
    }
    if (!ok) {
        FlagControl(Edit);
        return false;
    }
    Value = v;
    return true;
}

// Runs the same check and returns the packed address as a signed number, or -1 when the check
// fails.
int32_t TMainForm::GetIpFromEdit(TControl* Edit) {
    uint32_t v = 0;
    return GetIpFromEdit(Edit, v) ? int32_t(v) : -1;
}

// Editing a combo box or edit clears its red flag. For the negative-result display-time edit,
// non-empty text whose DecimalOr value is below 2 first asks the user; text that yields the -1
// fallback also counts. Answering No puts the focus back and leaves the colour as it was.
void TMainForm::ChangeControlColor(TObject* Sender) {
    if (IsClass(Sender, "TComboBox") || IsClass(Sender, "TEdit")) {
        static_cast<TControl*>(Sender)->SetColor(clWindow);
        return;
    }
    if (!IsClass(Sender, "TLabeledEdit")) return;
    auto* edit = static_cast<TLabeledEdit*>(Sender);
    if (edit == DevLowResViewLabeledEdit) {
        const String text = Trim(edit->Text());
        if (!text.isEmpty() && DecimalOr(text, -1) < 2) {
            const int answer = ShowMsgBox(
                GetMsg("TimeWarning", "Рекомендуемое изготовителем время предъявления отрицательного "
                                      "результата не менее 2 с.\rВсе равно продолжить?"),
                GetMsg("TimeWarningCaption", "Время предъявления отрицательного результата"),
                MsgBoxQuestionYesNo, "MainUnit", __LINE__);
            if (answer == IDNO) {
                try {
                    if (edit->CanFocus()) edit->SetFocus();
                } catch (const Exception&) {
                }
                return;
            }
        }
    }
    edit->SetColor(clWindow);
}

void TMainForm::ClearCheckFlags(TWinControl* Container) {
    if (!Container) return;
    for (int i = 0; i < Container->ControlCount(); ++i) {
        TControl* c = Container->Controls(i);
        // A control still holding a value the page cannot show keeps its flag. The others go back
        // to the colour recorded when the form was built, or to clWindow if none was recorded.
        if (IsEditClass(c) && !HoldsUnshownValue(c)) c->SetColor(BuiltColor(c));
        if (auto* inner = dynamic_cast<TWinControl*>(c)) ClearCheckFlags(inner);
    }
}

// Appends one entry for each edit-kind control in the whole nested tree, recursing through every
// windowed child.
void TMainForm::RecordBuiltColors(TWinControl* Container) {
    for (int i = 0; i < Container->ControlCount(); ++i) {
        TControl* c = Container->Controls(i);
        if (IsEditClass(c)) FBuiltColors.emplace_back(c, c->Color());
        if (auto* inner = dynamic_cast<TWinControl*>(c)) RecordBuiltColors(inner);
    }
}

// Linear search that returns the first recorded entry, or clWindow for a control that was never
// recorded.
TColor TMainForm::BuiltColor(TControl* Control) const {
    for (const auto& [c, color] : FBuiltColors)
        if (c == Control) return color;
    return clWindow;
}

void TMainForm::MarkUnshownValue(TControl* Control, int Value) {
    MarkUnshownValue(Control, IntToStr(Value));
}

// Keeps one entry per control: any earlier value for it is dropped before the new one is stored,
// and then the control is flagged.
void TMainForm::MarkUnshownValue(TControl* Control, const String& Value) {
    ClearUnshownValue(Control);
    FUnshownValues.emplace_back(Control, Value);
    FlagControl(Control);
}

void TMainForm::ClearUnshownValue(TControl* Control) {
    std::erase_if(FUnshownValues, [Control](const auto& v) { return v.first == Control; });
}

bool TMainForm::HoldsUnshownValue(TControl* Control) const {
    return std::any_of(FUnshownValues.begin(), FUnshownValues.end(),
                       [Control](const auto& v) { return v.first == Control; });
}

// Gives the text "-1" when the control holds no pending value.
String TMainForm::UnshownValue(TControl* Control) const {
    for (const auto& v : FUnshownValues)
        if (v.first == Control) return v.second;
    return QStringLiteral("-1");
}

// Returns true when nothing is pending. Otherwise the units edit counts as set once the units
// dialog has both a unit and a ratio chosen, and a combo box once it has a selection. Any other
// kind of control is never counted as set and stays flagged.
bool TMainForm::CheckShownValue(TControl* Control) {
    if (!HoldsUnshownValue(Control)) return true;
    // Marking leaves the control without a choice; having one again means the user set it.
    bool chosen = false;
    if (Control == DevUnitsLabeledEdit)
        chosen = UnitsForm->UnitIndex() >= 0 && UnitsForm->RatioIndex() >= 0;
    else if (IsClass(Control, "TComboBox"))
        chosen = static_cast<TComboBox*>(Control)->ItemIndex() >= 0;
    if (chosen) {
        ClearUnshownValue(Control);
        return true;
    }
    FlagControl(Control);
    return false;
}

// Index 5 in a three-item box shows no selection; unless NoneIsValue is set, 5 is remembered as
// the unshown value and the box is flagged. An index the box can show, or no choice when
// NoneIsValue allows it, drops any earlier mark and restores the built colour.
void TMainForm::ShowListValue(TComboBox* Box, int Index, bool NoneIsValue) {
    const bool holds = Index >= 0 && Index < Box->Items()->Count();
    Box->SetItemIndex(holds ? Index : -1);
    if (!holds && !NoneIsValue) {
        MarkUnshownValue(Box, Index);
    } else if (HoldsUnshownValue(Box)) {
        Box->SetColor(BuiltColor(Box));
        ClearUnshownValue(Box);
    }
}
