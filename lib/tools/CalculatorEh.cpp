// The calculator: its stored key layout built in code, the key-driven state machine over an
// extended operand, and the drop-down variant that asks its editor to close.

#include "lib/tools/CalculatorEh.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <cmath>

namespace {
// One row of the key layout: Tag is both the key's slot in FKeys and its index into TagChars, the
// bounds are at 96 ppi and text height 13, and Blue picks a blue caption over a red one.
struct KeyDef {
    const char* Name;
    const char* Caption;
    int Tag;
    int Left, Top, Width, Height;
    bool Blue;
};
// The layout of the class: 96 ppi, text height 13. "Cancel" lies under "C", which comes later.
const KeyDef Keys[] = {
    {"SpeedButton24", "Cancel", 12, 151, 52, 27, 23, false},
    {"SpeedButton1", "7", 1, 6, 29, 27, 22, true},
    {"SpeedButton12", "8", 2, 35, 29, 27, 22, true},
    {"SpeedButton11", "9", 3, 64, 29, 27, 22, true},
    {"SpeedButton16", "/", 4, 93, 29, 27, 22, false},
    {"SpeedButton20", "sqrt", 5, 122, 29, 27, 22, true},
    {"SpeedButton23", "C", 6, 151, 29, 27, 46, false},
    {"SpeedButton10", "4", 7, 6, 53, 27, 22, true},
    {"SpeedButton9", "5", 8, 35, 53, 27, 22, true},
    {"SpeedButton8", "6", 9, 64, 53, 27, 22, true},
    {"SpeedButton15", "*", 10, 93, 53, 27, 22, false},
    {"SpeedButton19", "%", 11, 122, 53, 27, 22, true},
    {"SpeedButton7", "1", 13, 6, 77, 27, 22, true},
    {"SpeedButton6", "2", 14, 35, 77, 27, 22, true},
    {"SpeedButton5", "3", 15, 64, 77, 27, 22, true},
    {"SpeedButton14", "-", 16, 93, 77, 27, 22, false},
    {"SpeedButton18", "1/x", 17, 122, 77, 27, 22, true},
    {"SpeedButton22", "<-", 18, 151, 77, 27, 22, false},
    {"SpeedButton4", "0", 19, 6, 101, 27, 22, true},
    {"SpeedButton3", "+/-", 20, 35, 101, 27, 22, true},
    {"SpeedButton2", ".", 21, 64, 101, 27, 22, true},
    {"SpeedButton13", "+", 22, 93, 101, 27, 22, false},
    {"spEqual", "Ok", 23, 122, 101, 56, 22, false},
};
// The character each tag sends (tag 0 sends character 0).
const char16_t TagChars[] = {0,    u'7', u'8', u'9', u'/', u'S', u'C', u'4', u'5', u'6', u'*', u'%',
                             u'A', u'1', u'2', u'3', u'-', u'R', 8,    u'0', u'I', u'.', u'+', u'='};

// Formats in general form with 15 significant digits, so 1/3 shows as 0.333333333333333. A result
// the formatter writes as "-0" shows as "0", so negating a zero display leaves "0".
String Fmt(long double v) {
    String s = FloatToStrF(v, ffGeneral, 15, 0);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}
} // namespace

TCalculatorEh::TCalculatorEh(TComponent* AOwner) : TCustomControl(AOwner) {
    FPixelsPerInch = Screen ? Screen->PixelsPerInch() : 96;
    SetColor(clBtnFace);
    Font()->SetHeight(-11);
    // Sized before ReadState stores each key at FKeys[Tag]; tags run 1..23, so slot 0 stays null.
    FKeys.assign(24, nullptr);
    ReadState();
    // Skips the null slot 0; each key built by ReadState gets the glyph style and is made active.
    for (TSpeedButtonEh* k : FKeys)
        if (k) {
            k->SetStyle(ebsGlyphEh);
            k->SetActive(true);
        }
    // The size comes from the layout client size as ReadState scaled it. Here ExtraBorder() and
    // CreateParams resolve to this class's versions even in the drop-down's construction, because
    // a base constructor makes virtual calls to the base versions.
    SetAutoSize(true);
    int w = 0, h = 0;
    CanAutoSize(w, h);
    SetBounds(0, 0, w, h);
}

TCalculatorEh::~TCalculatorEh() = default;

// Builds the display (a label inside a window-coloured panel) and the 23 keys at their 96-ppi
// bounds. Alignment stays disabled until everything is placed and scaled.
void TCalculatorEh::ReadState() {
    DisableAlign();
    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetParent(this);
    Panel1->SetBounds(6, 4, 171, 19);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetBorderWidth(2);
    Panel1->SetParentColor(false);
    Panel1->SetColor(clWindow);
    Panel1->SetShowCaption(false);
    Panel1->SetParentBackground(false);
    TextBox = new TLabel(this);
    TextBox->SetName(QStringLiteral("TextBox"));
    TextBox->SetParent(Panel1);
    TextBox->SetAutoSize(false);
    TextBox->SetBounds(2, 1, 166, 17);
    TextBox->SetAlignment(taRightJustify);
    TextBox->SetLayout(tlCenter);
    TextBox->SetParentColor(false);
    TextBox->SetColor(clWindow);
    TextBox->SetCaption(QStringLiteral("0"));
    // Each Keys row becomes one flat key whose click goes to SpeedButtonClick.
    for (const KeyDef& d : Keys) {
        auto* b = new TSpeedButtonEh(this);
        b->SetName(QString::fromLatin1(d.Name));
        b->SetParent(this);
        b->SetBounds(d.Left, d.Top, d.Width, d.Height);
        b->SetCaption(QString::fromLatin1(d.Caption));
        b->SetFlat(true);
        b->SetTransparent(false);
        b->SetLayout(blGlyphRight);
        b->SetTag(d.Tag);
        b->SetParentFont(false);
        b->Font()->Assign(Font());
        b->Font()->SetColor(d.Blue ? clBlue : clRed);
        b->OnClick = TNotifyEvent(this, &TCalculatorEh::SpeedButtonClick);
        FKeys[size_t(d.Tag)] = b;
        // The tag-23 key, first captioned "Ok", is the one UpdateEqualKey relabels.
        if (d.Tag == 23) spEqual = b;
    }
    // The layout was made for text height 13: scale it to the height of "0" in the font in use.
    TSize ext;
    // Measures "0" in this control's font on the screen DC and puts the old object back.
    HDC dc = ScreenDC();
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    GetTextExtentPoint32(dc, QStringLiteral("0"), &ext);
    SelectObject(dc, old);
    const int newHeight = ext.cy;
    // Scales every child by newHeight / FTextHeight with MulDiv, which rounds. For newHeight 16,
    // Left 151 becomes 186 (185.8 rounded) and the client width 184 becomes 226. FTextHeight then
    // becomes 16, so a second call with the same font changes nothing.
    if (newHeight > 0 && newHeight != FTextHeight) {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            c->SetBounds(MulDiv(c->Left(), newHeight, FTextHeight), MulDiv(c->Top(), newHeight, FTextHeight),
                         MulDiv(c->Width(), newHeight, FTextHeight),
                         MulDiv(c->Height(), newHeight, FTextHeight));
        }
        // TextBox is a child of Panel1, not of this control, so the loop above misses it; it is
        // scaled here from its layout bounds.
        TextBox->SetBounds(MulDiv(2, newHeight, FTextHeight), MulDiv(1, newHeight, FTextHeight),
                           MulDiv(166, newHeight, FTextHeight), MulDiv(17, newHeight, FTextHeight));
        FClientWidth = MulDiv(FClientWidth, newHeight, FTextHeight);
        FClientHeight = MulDiv(FClientHeight, newHeight, FTextHeight);
        FTextHeight = newHeight;
    }
    EnableAlign();
}

// Null for tag 0 and for any tag outside the vector.
TSpeedButtonEh* TCalculatorEh::KeyByTag(int Tag) const {
    return Tag > 0 && Tag < int(FKeys.size()) ? FKeys[size_t(Tag)] : nullptr;
}

// The height that the frame styles from CreateParams add to an empty rectangle. CanAutoSize adds
// the same extent to the width too.
int TCalculatorEh::BorderExtent() {
    TCreateParams p;
    CreateParams(p);
    TRect r(0, 0, 0, 0);
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    return r.Height();
}

void TCalculatorEh::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    if (FBorderStyle == bsSingle) {
        if (Ctl3D())
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
}

// The drop-down adds twice its FBorderWidth: with Ctl3D that is 2, so 4 more pixels each way.
bool TCalculatorEh::CanAutoSize(int& NewWidth, int& NewHeight) {
    NewWidth = BorderExtent() + FClientWidth + 2 * ExtraBorder();
    NewHeight = BorderExtent() + FClientHeight + 2 * ExtraBorder();
    return true;
}

// The border style reaches the window only through CreateParams, so the window is rebuilt.
void TCalculatorEh::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    RecreateWnd();
}

// A stored 0 means "follow the screen".
int TCalculatorEh::PixelsPerInch() const {
    return FPixelsPerInch ? FPixelsPerInch : (Screen ? Screen->PixelsPerInch() : 96);
}

// Takes 0 or a value above 35 that differs from the current one. While loading it is taken only if
// FPixelsPerInch is already nonzero. For example, 30 is refused, and the screen's own value is
// ignored when FPixelsPerInch is 0.
void TCalculatorEh::SetPixelsPerInch(int Value) {
    if (Value != PixelsPerInch() && (Value == 0 || Value > 35) &&
        (!ComponentState().Contains(csLoading) || FPixelsPerInch != 0))
        FPixelsPerInch = Value;
}

// With AutoSize on, a new layout width resizes the control at once through ApplyLayoutSize.
void TCalculatorEh::SetLayoutClientWidth(int Value) {
    FClientWidth = Value;
    ApplyLayoutSize();
}

void TCalculatorEh::SetLayoutClientHeight(int Value) {
    FClientHeight = Value;
    ApplyLayoutSize();
}

void TCalculatorEh::ApplyLayoutSize() {
    int w = 0, h = 0;
    if (AutoSize() && CanAutoSize(w, h)) SetBounds(Left(), Top(), w, h);
}

void TCalculatorEh::DefineProperties(TFiler* Filer) {
    TCustomControl::DefineProperties(Filer);
    // The text height the stored layout was made at: read, never written (the layout is built
    // here and scaled to the font in use, so a stored value changes nothing).
    Filer->DefineProperty(
        QStringLiteral("TextHeight"), [](TReader* R) { R->ReadInteger(); }, nullptr, false);
}

String TCalculatorEh::DisplayText() const {
    return TextBox->Caption();
}

void TCalculatorEh::SetDisplayText(const String& Value) {
    TextBox->SetCaption(Value);
}

// Reads the value back from the text, so it has only the digits shown. It gives 0 in the error
// state instead of parsing "Error".
long double TCalculatorEh::DisplayValue() const {
    if (FStatus == csErrorEh) return 0;
    return StrToFloat(Trim(DisplayText()));
}

// An exact text match with Fmt: a typed "1.50" does not show 1.5, because Fmt(1.5) is "1.5".
bool TCalculatorEh::ShowsValue(const Variant& Value) const {
    if (FStatus == csErrorEh) return false;
    const long double v = Value.AsExtended();
    return std::isfinite(v) && DisplayText() == Fmt(v);
}

// Parses with the locale's decimal separator, the one the separator key inserts. A math error
// while parsing counts as no number.
bool TCalculatorEh::DisplayDecimal(Decimal& D) const {
    if (FStatus == csErrorEh) return false;
    try {
        return Decimal::TryParse(Trim(DisplayText()), D, FormatSettings().DecimalSeparator);
    } catch (const EMathError&) {
        return false;
    }
}

void TCalculatorEh::SetDisplayValue(long double Value) {
    // An overflow shows as an error: "INF" or "NAN" would be a display no key could read back.
    if (!std::isfinite(Value))
        Error();
    else
        SetDisplayText(Fmt(Value));
}

// Turns the key's tag into the character its keyboard key would send, so clicks and typing share
// ProcessKey. For example, tag 18 ("<-") sends backspace (8) and tag 5 ("sqrt") sends 'S'. A tag
// outside 0..23 sends 0, which no case takes.
void TCalculatorEh::SpeedButtonClick(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    const int tag = c ? int(c->Tag()) : 0;
    ProcessKey(tag >= 0 && tag < 24 ? QChar(TagChars[tag]) : QChar(0));
}

// Operator '=' with operand 0 means the next operator key finds nothing pending to compute.
void TCalculatorEh::Clear() {
    FStatus = csFirstEh;
    SetDisplayText(QStringLiteral("0"));
    FOperator = QLatin1Char('=');
    FOperand = 0;
}

// Only 'C' gets through ProcessKey from this state, so Escape does not leave it, while Delete does
// (KeyDown maps it to 'C').
void TCalculatorEh::Error() {
    FStatus = csErrorEh;
    SetDisplayText(QStringLiteral("Error"));
}

// After an operator or a result the display is still shown, but the first digit or separator
// starts a new number. For example, "12 +" followed by 3 shows "3", not "123".
void TCalculatorEh::CheckFirst() {
    if (FStatus == csFirstEh) {
        FStatus = csValidEh;
        SetDisplayText(QStringLiteral("0"));
    }
}

void TCalculatorEh::UpdateEqualKey() {
    // "=" whenever a binary operation waits for its right operand, also when the left one is 0,
    // so that the drop-down computes instead of accepting the right operand alone.
    const bool pending =
        FStatus == csValidEh && (FOperator == QLatin1Char('*') || FOperator == QLatin1Char('+') ||
                                 FOperator == QLatin1Char('-') || FOperator == QLatin1Char('/'));
    spEqual->SetCaption(pending ? QStringLiteral("=") : QStringLiteral("Ok"));
}

void TCalculatorEh::ProcessKey(QChar Key) {
    // Folds lower-case letters so that typed c, s, r and i reach the letter cases.
    if (Key >= QLatin1Char('a') && Key <= QLatin1Char('z')) Key = Key.toUpper();
    // In the error state every key but 'C' becomes 0, which no case takes.
    if (FStatus == csErrorEh && Key != QLatin1Char('C')) Key = QChar(0);
    const QChar sep = FormatSettings().DecimalSeparator;
    // The locale separator, '.' and ',' all insert the locale separator, and only once per number.
    if (Key == sep || Key == QLatin1Char('.') || Key == QLatin1Char(',')) {
        CheckFirst();
        // A display in exponent form takes no separator, as it takes no digit.
        if (!DisplayText().contains(sep) && !DisplayText().contains(QLatin1Char('E')))
            SetDisplayText(DisplayText() + sep);
        return;
    }
    const char16_t k = Key.unicode();
    switch (k) {
    // Ctrl+C and Ctrl+V arrive as the control characters 3 and 22.
    case 3:
        DoCopy();
        break;
    case 22:
        Paste();
        break;
    // Backspace keeps at least "0": "7" and "-5" both become "0", while "12" becomes "1".
    case 8: {
        CheckFirst();
        const String t = DisplayText();
        if (t.size() == 1 || (t.size() == 2 && t.at(0) == QLatin1Char('-')))
            SetDisplayText(QStringLiteral("0"));
        else {
            String r = t.left(t.size() - 1);
            // An exponent losing its last digit loses its marker too: "1E-" is no number.
            if (r.endsWith(QLatin1Char('-')) && r.size() > 1 && r.at(r.size() - 2) == QLatin1Char('E'))
                r.chop(1);
            if (r.endsWith(QLatin1Char('E'))) r.chop(1);
            SetDisplayText(r);
        }
        break;
    }
    case u'0':
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9': {
        CheckFirst();
        String t = DisplayText();
        // Only a bare "0" is cleared, so the first digit replaces it, while "0." keeps its zero.
        if (t == QStringLiteral("0")) t.clear();
        // A display in exponent form takes no digits, so the text is shown again unchanged.
        if (t.contains(QLatin1Char('E'))) {
            SetDisplayText(t.isEmpty() ? QStringLiteral("0") : t);
            break;
        }
        // Up to 15 characters, 16 with a minus sign. The separator counts, so "123456789012345"
        // takes no more digits.
        if (t.size() < 15 || (t.size() < 16 && t.contains(QLatin1Char('-')))) t += Key;
        SetDisplayText(t);
        break;
    }
    // Enter acts like '='.
    case 13:
    case u'%':
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'=': {
        // A computation happens only when a number was entered after the last operator. Operators
        // pressed in a row just replace each other: "5 + *" leaves '*' pending with operand 5. The
        // status is set to csFirstEh before computing, so Error can still override it.
        if (FStatus == csValidEh) {
            FStatus = csFirstEh;
            long double v = DisplayValue();
            // Percent of a pending + or - is taken of the left operand: "200 + 10 %" gives v = 20
            // and then 220. With * or / the value is only divided by 100; with nothing pending it
            // is unchanged.
            if (k == u'%') {
                if (FOperator == QLatin1Char('*') || FOperator == QLatin1Char('/'))
                    v = v / 100;
                else if (FOperator == QLatin1Char('+') || FOperator == QLatin1Char('-'))
                    v = FOperand * v / 100;
            }
            // A pending '=', '%' or Enter computes nothing, and the display stays.
            switch (FOperator.unicode()) {
            case u'*':
                SetDisplayValue(FOperand * v);
                break;
            case u'+':
                SetDisplayValue(FOperand + v);
                break;
            case u'-':
                SetDisplayValue(FOperand - v);
                break;
            case u'/':
                if (v == 0)
                    Error();
                else
                    SetDisplayValue(FOperand / v);
                break;
            default:
                break;
            }
        }
        // The pending operator is the key itself, even '=', '%' or 13. The left operand is the
        // display just computed, or 0 after an error.
        FOperator = Key;
        FOperand = FStatus == csErrorEh ? 0 : DisplayValue();
        break;
    }
    case u'C':
    // Escape clears like 'C', though not from the error state (see above).
    case 27:
        Clear();
        break;
    case u'I':
        // Negation leaves the status alone, so a negated result is still replaced by the next
        // digit.
        if (FStatus != csErrorEh) SetDisplayValue(-DisplayValue());
        break;
    case u'R':
        // Reciprocal and square root end the number like an operator does. A zero divisor or a
        // negative root shows "Error".
        if (FStatus != csErrorEh) {
            FStatus = csFirstEh;
            const long double v = DisplayValue();
            if (v == 0)
                Error();
            else
                SetDisplayValue(1 / v);
        }
        break;
    case u'S':
        if (FStatus != csErrorEh) {
            FStatus = csFirstEh;
            const long double v = DisplayValue();
            if (v < 0)
                Error();
            else
                SetDisplayValue(std::sqrt(v));
        }
        break;
    default:
        break;
    }
    // Runs after every key, even one no case took, so the equal key's caption always follows the
    // state.
    UpdateEqualKey();
}

void TCalculatorEh::DoCopy() {
    Clipboard()->SetAsText(DisplayText());
}

// Only text on the clipboard is taken. It goes through SetDisplayValue, so it shows in Fmt's form,
// and a non-finite value shows "Error".
void TCalculatorEh::Paste() {
    if (!Clipboard()->HasFormat(CF_TEXT)) return;
    SetDisplayValue(StrToFloat(Trim(Clipboard()->AsText())));
}

// The inherited handling runs first, then the key goes to ProcessKey.
void TCalculatorEh::KeyPress(Char& Key) {
    TCustomControl::KeyPress(Key);
    ProcessKey(Key);
}

// Delete clears even from the error state, because it arrives as 'C'.
void TCalculatorEh::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    if (Key == VK_DELETE) ProcessKey(QLatin1Char('C'));
}

// The wheel steps the shown value by 1 unless the inherited handler took it. It always reports the
// wheel as handled.
bool TCalculatorEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
    if (FStatus != csErrorEh) SetDisplayValue(DisplayValue() - 1);
    return true;
}

bool TCalculatorEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
    if (FStatus != csErrorEh) SetDisplayValue(DisplayValue() + 1);
    return true;
}

// Right-to-left alignment puts the display's digits at the left.
void TCalculatorEh::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_BIDIMODECHANGED) {
        TCustomControl::Dispatch(Message);
        TextBox->SetAlignment(UseRightToLeftAlignment() ? taLeftJustify : taRightJustify);
        return;
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TPopupCalculatorEh

TPopupCalculatorEh::TPopupCalculatorEh(TComponent* AOwner) : TCalculatorEh(AOwner) {
    TControlStyle cs = ControlStyle();
    cs.Include(csReplicatable);
    SetControlStyle(cs);
    SetCtl3D(true);
    SetParentCtl3D(false);
    SetTabStop(false);
    // A drop-down starts hidden; its editor shows it.
    SetVisible(false);
    Panel1->SetParentBackground(false);
    // Sized again now that ExtraBorder and CreateParams are this class's: the base constructor
    // sized the control with the base versions, without the 2-pixel frame.
    int w = 0, h = 0;
    CanAutoSize(w, h);
    SetBounds(Left(), Top(), w, h);
}

// Null when the owner does not implement IComboEditEh; every close-up path then does nothing.
IComboEditEh* TPopupCalculatorEh::ComboEdit() const {
    return dynamic_cast<IComboEditEh*>(Owner());
}

void TPopupCalculatorEh::CreateParams(TCreateParams& Params) {
    TCalculatorEh::CreateParams(Params);
    Params.Style |= WS_POPUP;
    Params.Style &= ~DWORD(WS_CHILD);
    if (!Ctl3D()) Params.Style |= WS_BORDER;
    // A drop-down never takes the focus from its editor: on the window system it is a
    // no-activate topmost tool window.
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    Params.WindowClass.style = CS_SAVEBITS | CS_DROPSHADOW;
}

// Enter or '=' closes the drop-down and accepts its value only when nothing is pending. After "2 +
// 3", Enter computes 5 and the key reads "Ok" again (the pending operator is now 13); a second
// Enter closes it. A click on the equal key sends '=' and reaches this override too.
void TPopupCalculatorEh::ProcessKey(QChar Key) {
    if ((Key == QChar(13) || Key == QLatin1Char('=')) && GetEqualKeyShowsOk()) {
        if (IComboEditEh* c = ComboEdit()) c->CloseUp(true);
        return;
    }
    TCalculatorEh::ProcessKey(Key);
}

// Escape closes without accepting, after the base's handling. The key is zeroed so nothing else
// handles it.
void TPopupCalculatorEh::KeyDown(Word& Key, TShiftState Shift) {
    TCalculatorEh::KeyDown(Key, Shift);
    if (Key == VK_ESCAPE) {
        if (IComboEditEh* c = ComboEdit()) c->CloseUp(false);
        Key = 0;
    }
}

void TPopupCalculatorEh::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    // Here Return accepts and Escape cancels before they reach the key handlers, without regard to
    // the equal key's caption. Without an editor the message passes on to the base.
    case CM_WANTSPECIALKEY:
        if (IComboEditEh* c = ComboEdit()) {
            if (Message.WParam == VK_RETURN) {
                c->CloseUp(true);
                Message.Result = 1;
                return;
            }
            if (Message.WParam == VK_ESCAPE) {
                c->CloseUp(false);
                Message.Result = 1;
                return;
            }
        }
        break;
    // Posted by the outside-click watch, so the close happens after the click's own handling.
    case WM_USER_CLOSEUP:
        if (IComboEditEh* c = ComboEdit()) c->CloseUp(false);
        return;
    // The drop-down asks for arrows, tabs and characters in addition to what the base answers.
    case WM_GETDLGCODE:
        TCalculatorEh::Dispatch(Message);
        Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
        return;
    // A click on the drop-down never activates it, so the editor keeps the focus.
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        return;
    case CM_SHOWINGCHANGED:
        // The watch lives only while the drop-down is showing. Resetting FWatch when it hides ends
        // the watching.
        TCalculatorEh::Dispatch(Message);
        // A click anywhere but on the calculator or its editor closes it without taking its value.
        if (Showing())
            FWatch = std::make_unique<TPopupWatchEh>(this, dynamic_cast<TControl*>(Owner()), [this] {
                PostMessage(Handle(), WM_USER_CLOSEUP, 0, 0);
            });
        else
            FWatch.reset();
        return;
    // The frame width follows Ctl3D, and the window is rebuilt because its border styles depend on
    // it.
    case CM_CTL3DCHANGED:
        TCalculatorEh::Dispatch(Message);
        FBorderWidth = Ctl3D() ? 2 : 0;
        RecreateWnd();
        return;
    case WM_NCPAINT:
        TCalculatorEh::Dispatch(Message);
        PaintBorder(reinterpret_cast<HDC>(Message.WParam));
        return;
    default:
        break;
    }
    TCalculatorEh::Dispatch(Message);
}

// Paints two pixels inside the window's bounds: a 1-pixel dark frame, then a raised inner edge one
// pixel in. These match FBorderWidth 2.
void TPopupCalculatorEh::PaintBorder(HDC DC) {
    if (!Ctl3D() || !DC) return;
    // On the whole window, round the client area.
    TRect r(0, 0, Width(), Height());
    FrameRect(DC, r, GetSysColorBrush(COLOR_3DDKSHADOW));
    InflateRect(r, -1, -1);
    DrawEdge(DC, r, BDR_RAISEDINNER, BF_RECT);
}

// Reads the caption UpdateEqualKey last set.
bool TPopupCalculatorEh::GetEqualKeyShowsOk() {
    return spEqual->Caption() == QStringLiteral("Ok");
}

void TPopupCalculatorEh::GetValue(Variant& Value) {
    // A value beyond the range of a double is no value an editor can take: it reads as the error.
    const double v = FStatus == csErrorEh ? 0 : double(DisplayValue());
    if (FStatus == csErrorEh || !std::isfinite(v))
        Value = Variant::FromError(Integer(0xFFFFFFFF));
    else
        Value = Variant(v);
}

// Applies to every key, since each is a TSpeedButtonEh owned by this control.
void TPopupCalculatorEh::SetFlat(bool Value) {
    if (FFlat == Value) return;
    FFlat = Value;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButtonEh*>(Components(i))) b->SetFlat(Value);
}

void TPopupCalculatorEh::SetValue(const Variant& Value) {
    // 'C' passes through the error filter, so the calculator resets from any state before showing
    // Value.
    ProcessKey(QLatin1Char('C'));
    SetDisplayValue(Value.AsExtended());
}

// ---------------------------------------------------------------------------------------------
// Stored properties

KVT_ENUM_DECL(TFormBorderStyle)

KVT_PUBLISHED(TCalculatorEh) {
    using C = TCalculatorEh;
    P.Prop("BorderStyle", &C::BorderStyle, &C::SetBorderStyle).Default(bsNone);
    // Setting a stored client size resizes the control when AutoSize is on.
    P.Prop("ClientHeight", &C::LayoutClientHeight, &C::SetLayoutClientHeight);
    P.Prop("ClientWidth", &C::LayoutClientWidth, &C::SetLayoutClientWidth);
    P.Prop("Color", &C::Color, &C::SetColor).Default(clBtnFace);
    P.Prop(
        "Font", [](C* c) { return c->Font(); }, [](C* c, TFont* v) { c->Font()->Assign(v); });
    // Accepted from old streams and ignored.
    P.Prop(
         "OldCreateOrder", [](C*) { return false; }, [](C*, bool) {})
        .Stored(false);
    // Stored so that a stream can give its ppi; SetPixelsPerInch applies the rules for what it
    // accepts.
    P.Prop("PixelsPerInch", &C::PixelsPerInch, &C::SetPixelsPerInch);
}

// The keys' click handler, for layouts that bind the keys by name.
KVT_PUBLISHED_METHODS(TCalculatorEh) {
    // Published so that a stream naming the handler binds the keys to SpeedButtonClick.
    M.Method("SpeedButtonClick", &TCalculatorEh::SpeedButtonClick);
}
