// Buttons, check boxes, radio buttons and the scroll-bar control.

#include "platform/ui/StdCtrls.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WindowBridge.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {
// Qt shows "&&" as "&" and "&x" as an underlined x, like the platform.
void NotifyClicked(TWinControl* c) {
    // Reports a click the way a native button does. With a parent, the parent gets WM_COMMAND with
    // BN_CLICKED in the high word and the control's handle in LPARAM. Without one, the control
    // gets CN_COMMAND itself, which its CNCommand handles.
    GuardedCall([c] {
        // Nothing is sent once the control has no window handle, so Handle() below is only read
        // for a live window.
        if (!c->HandleAllocated()) return;
        if (c->Parent())
            c->Parent()->Perform(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), LPARAM(c->Handle()));
        else
            c->Perform(CN_COMMAND, MAKEWPARAM(0, BN_CLICKED), LPARAM(c->Handle()));
    });
}
} // namespace

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {}

// Answers nullptr while there is no widget or when the widget is not a Qt button, since
// qobject_cast gives nullptr for both.
QAbstractButton* TButtonControl::Button() const {
    return qobject_cast<QAbstractButton*>(FWidget);
}

void TButtonControl::SetWordWrap(bool v) {
    FWordWrap = v;
}

// The Qt button takes FText before the base handling runs, so whatever that handling triggers
// already sees the new caption.
void TButtonControl::CMTextChanged(TMessage& Message) {
    if (QAbstractButton* b = Button()) b->setText(FText);
    TWinControl::CMTextChanged(Message);
}

// ---------------------------------------------------------------------------------------------
TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    // Default size is 75 x 25, and a button is a tab stop from the start.
    FControlStyle = {csSetCaption, csDoubleClicks};
    FTabStop = true;
    SetBounds(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& Params) {
    TButtonControl::CreateParams(Params);
    // Only ORs in the default-button bit; the style bits the base set stay as they are.
    Params.Style |= FDefault ? 1u /*BS_DEFPUSHBUTTON*/ : 0u;
}

QWidget* TButton::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* b = new QPushButton(ParentWidget);
    b->setFocusPolicy(Qt::StrongFocus);
    // Qt's auto-default would let any focused push button become the default on its own; here the
    // default frame is driven only by FActive (InitWidget, CMFocusChanged).
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this] { NotifyClicked(this); });
    return b;
}

void TButton::InitWidget() {
    auto* b = static_cast<QPushButton*>(FWidget);
    b->setText(FText);
    // Until focus moves, the Default button is the one Enter presses.
    FActive = FDefault;
    b->setDefault(FActive);
}

void TButton::SetDefault(bool v) {
    FDefault = v;
    // With a window, the form is sent CM_FOCUSCHANGED for its current active control as though
    // focus had just moved, the message CMFocusChanged recomputes FActive from.
    if (HandleAllocated())
        if (TCustomForm* f = GetParentForm(this)) f->Perform(CM_FOCUSCHANGED, 0, LPARAM(f->ActiveControl()));
}

void TButton::Click() {
    // ModalResult reaches the form before the base Click, so an OnClick handler run from there
    // finds it set and may still change it.
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
    TButtonControl::Click();
}

void TButton::CMDialogKey(TMessage& Message) {
    TWMKey k(Message);
    // Enter clicks only the active button and Escape only a Cancel button. Neither works with
    // Shift, Ctrl or Alt down, or when the button cannot take focus. Result 1 tells the sender the
    // key was used.
    if (((k.CharCode() == VK_RETURN && FActive) || (k.CharCode() == VK_ESCAPE && FCancel)) &&
        KeyDataToShiftState(k.KeyData()).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
    }
    // Goes to the base Dispatch, not this class's, which would route CM_DIALOGKEY straight back
    // here.
    TButtonControl::Dispatch(Message);
}

void TButton::CMFocusChanged(TMessage& Message) {
    TCMFocusChanged f(Message);
    // When focus lands on any TButton, exactly that button is active; on anything else, or a null
    // sender, the Default button is. Example: OK is Default and Cancel is not. Focus on Cancel
    // makes Cancel active and OK not; focus on an edit makes OK active again.
    if (dynamic_cast<TButton*>(f.Sender()))
        FActive = f.Sender() == this;
    else
        FActive = FDefault;
    if (auto* b = qobject_cast<QPushButton*>(FWidget)) b->setDefault(FActive);
}

void TButton::CNCommand(TMessage& Message) {
    if (HiWord(Message.WParam) == BN_CLICKED) Click();
}

void TButton::WMGetDlgCode(TMessage& Message) {
    // Tells the dialog code whether this button is the default push button at this moment.
    Message.Result = DLGC_BUTTON | (FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void TButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGKEY:
        CMDialogKey(Message);
        return;
    case CM_FOCUSCHANGED:
        CMFocusChanged(Message);
        return;
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(Message);
        return;
    case CM_DIALOGCHAR:
        // The caption's accelerator clicks the button when it can take focus. A character that
        // does not match also returns here, without reaching the base Dispatch.
        if (IsAccel(Word(Message.WParam), FText) && CanFocus()) {
            Click();
            Message.Result = 1;
        }
        return;
    }
    TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    FControlStyle = {csSetCaption, csDoubleClicks};
    FTabStop = true;
    SetBounds(0, 0, 97, 17);
}

QWidget* TCustomCheckBox::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* b = new QCheckBox(ParentWidget);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QCheckBox::clicked, b, [this] { NotifyClicked(this); });
    return b;
}

void TCustomCheckBox::InitWidget() {
    auto* b = static_cast<QCheckBox*>(FWidget);
    b->setText(FText);
    // The box is tristate whenever graying is allowed or the state already is grayed, so a grayed
    // state set by code shows even with AllowGrayed off.
    b->setTristate(FAllowGrayed || FState == cbGrayed);
    b->setCheckState(FState == cbChecked  ? Qt::Checked
                     : FState == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
    // Left-justify puts the caption left of the box, which is what mirroring the widget
    // right-to-left gives.
    b->setLayoutDirection(FAlignment == lrLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    // An unchanged state returns here, so OnClick fires only on a real change.
    if (FState == v) return;
    FState = v;
    if (auto* b = qobject_cast<QCheckBox*>(FWidget)) {
        QSignalBlocker block(b);
        // Setting grayed by code turns tristate on; nothing here turns it off again.
        if (v == cbGrayed) b->setTristate(true);
        b->setCheckState(v == cbChecked ? Qt::Checked : v == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    }
    // OnClick fires for changes made by code too, unless ClicksDisabled is set.
    if (!FClicksDisabled) Click();
}

void TCustomCheckBox::SetAlignment(TLeftRight v) {
    FAlignment = v;
    // InitWidget also rewrites the caption, tristate and check state, all from the fields, so they
    // stay as they were.
    if (FWidget) InitWidget();
}

// With AllowGrayed the state cycles Unchecked, Grayed, Checked, Unchecked; without it, Unchecked
// and Checked swap. A Grayed state set by code goes to Checked either way.
void TCustomCheckBox::Toggle() {
    switch (FState) {
    case cbUnchecked:
        SetState(FAllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

// Qt has already flipped its own box when BN_CLICKED arrives, but Toggle decides from FState.
// Because Toggle goes through SetState, a user click fires OnClick there.
void TCustomCheckBox::CNCommand(TMessage& Message) {
    if (HiWord(Message.WParam) == BN_CLICKED) {
        Toggle();
        // The widget toggled itself; it shows the state decided here.
        if (auto* b = qobject_cast<QCheckBox*>(FWidget)) {
            QSignalBlocker block(b);
            b->setCheckState(FState == cbChecked  ? Qt::Checked
                             : FState == cbGrayed ? Qt::PartiallyChecked
                                                  : Qt::Unchecked);
        }
    }
}

void TCustomCheckBox::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_BUTTON;
}

void TCustomCheckBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(Message);
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(Word(Message.WParam), FText) && CanFocus()) {
            // The box toggles only if focus really arrived; Result is 1 whether it did or not.
            SetFocus();
            if (Focused()) Toggle();
            Message.Result = 1;
        }
        return;
    }
    TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    // No tab stop at first: SetChecked makes a radio button a tab stop only while it is checked.
    FControlStyle = {csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 113, 17);
}

QWidget* TRadioButton::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* b = new QRadioButton(ParentWidget);
    // Qt's own exclusion is off, so the widget never unchecks siblings behind the fields' back;
    // SetChecked does that over the parent's controls.
    b->setAutoExclusive(false);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QRadioButton::clicked, b, [this] { NotifyClicked(this); });
    return b;
}

void TRadioButton::InitWidget() {
    auto* b = static_cast<QRadioButton*>(FWidget);
    b->setText(FText);
    b->setChecked(FChecked);
    b->setLayoutDirection(FAlignment == lrLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TRadioButton::SetChecked(bool v) {
    // An unchanged state returns, so unchecking siblings that are already off does nothing and
    // fires nothing.
    if (FChecked == v) return;
    FChecked = v;
    SetTabStop(v);
    if (auto* b = qobject_cast<QRadioButton*>(FWidget)) {
        QSignalBlocker block(b);
        b->setChecked(v);
    }
    // Checking turns off every other TRadioButton among the parent's controls. Changed and OnClick
    // come only for the button turned on. Example: A is checked and B and C are off in one panel.
    // Checking B unchecks A with no OnClick for A, then B's OnClick fires.
    if (v) {
        // Turn the siblings off.
        if (FParent)
            for (int i = 0; i < FParent->ControlCount(); ++i)
                if (auto* r = dynamic_cast<TRadioButton*>(FParent->Controls(i)); r && r != this)
                    r->SetChecked(false);
        Changed();
        if (!FClicksDisabled) Click();
    }
}

void TRadioButton::CNCommand(TMessage& Message) {
    if (HiWord(Message.WParam) == BN_CLICKED) {
        // Clicking an already checked button changes nothing in SetChecked, but Qt, without
        // exclusion, has unchecked its widget. Setting the widget back to FChecked keeps it shown
        // as checked.
        SetChecked(true);
        if (auto* b = qobject_cast<QRadioButton*>(FWidget)) {
            QSignalBlocker block(b);
            b->setChecked(FChecked);
        }
    } else if (HiWord(Message.WParam) == BN_DOUBLECLICKED) {
        DblClick();
    }
}

void TRadioButton::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_BUTTON | DLGC_RADIOBUTTON;
}

void TRadioButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(Message);
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(Word(Message.WParam), FText) && CanFocus()) {
            SetFocus();
            // Checking fires OnClick only if the button was off.
            SetChecked(true);
            Message.Result = 1;
        }
        return;
    case CM_ENTER:
        // Moving into a radio button with the arrow keys checks it.
        TButtonControl::Dispatch(Message);
        return;
    }
    TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csFramed, csDoubleClicks, csOpaque};
    FTabStop = true;
    // Default width is 121, and the height is the system's horizontal scroll-bar height.
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
}

QWidget* TScrollBar::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* sb = new QScrollBar(FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, ParentWidget);
    sb->setFocusPolicy(Qt::NoFocus);
    // Each step goes out as WM_HSCROLL or WM_VSCROLL, with the code in the low word and the
    // position cut to 16 bits in the high word. Without a parent the control gets the CN_ form,
    // which Dispatch hands to DoScroll. Example: position 70000 travels as 4464.
    auto send = [this](int code, int pos) {
        GuardedCall([this, code, pos] {
            if (!HandleAllocated()) return;
            UINT m = FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
            WPARAM wp = MAKEWPARAM(Word(code), Word(SmallInt(pos)));
            if (FParent)
                FParent->Perform(m, wp, LPARAM(Handle()));
            else
                Perform(CN_BASE + m, wp, LPARAM(Handle()));
        });
    };
    // Each message is sent through the guard on its own: a handler that raises on a step still
    // gets its SB_ENDSCROLL.
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, Guarded([this, sb, send](int action) {
                         // While the thumb is dragged only SB_THUMBTRACK goes out, carrying the
                         // thumb's place; FPosition is untouched until the thumb is let go.
                         if (action == QAbstractSlider::SliderMove) {
                             send(SB_THUMBTRACK, sb->sliderPosition());
                             return;
                         }
                         // A result below 0 means the action has no scroll code, and it is
                         // dropped.
                         const int code = ScrollCodeOfSliderAction(action);
                         if (code < 0) return;
                         // Qt has already stepped the thumb, so it goes back to FPosition and the
                         // handler alone decides the step. Example: at position 10 with
                         // SmallChange 1, a line down sends SB_LINEDOWN with 10. Once DoScroll
                         // moves to 11 through SetParams, SB_ENDSCROLL carries 11.
                         sb->setSliderPosition(FPosition);
                         send(code, FPosition);
                         send(SB_ENDSCROLL, FPosition);
                     }));
    // When sliderReleased is emitted Qt no longer counts the thumb as held, so SyncWidget moves it
    // to FPosition, undoing a drop that a handler clamped or refused.
    QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, Guarded([sb, send, this] {
                         send(SB_THUMBPOSITION, sb->sliderPosition());
                         send(SB_ENDSCROLL, FPosition);
                         SyncWidget();
                     }));
    return sb;
}

void TScrollBar::InitWidget() {
    SyncWidget();
}

void TScrollBar::SyncWidget() {
    auto* sb = qobject_cast<QScrollBar*>(FWidget);
    if (!sb) return;
    // Signals are blocked, so setting the range and value here starts no scroll messages.
    QSignalBlocker block(sb);
    // A thumb the user holds stays under the pointer, as the platform's bar keeps its track
    // position; it takes the position set meanwhile when it is let go.
    const bool held = sb->isSliderDown();
    const int heldAt = sb->sliderPosition();
    sb->setOrientation(FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    // Qt's maximum is the last place the thumb can start: Max minus (PageSize - 1), never below
    // Min. Example: Min 0, Max 100 and PageSize 10 give 0..91; PageSize 0 gives 0..100; Max 9 with
    // PageSize 10 gives 0..0.
    sb->setRange(FMin, std::max(FMin, FMax - std::max(FPageSize - 1, 0)));
    sb->setPageStep(std::max(1, FPageSize));
    sb->setSingleStep(std::max(1, FSmallChange));
    // A held thumb keeps its place; otherwise the thumb takes FPosition.
    sb->setValue(held ? heldAt : FPosition);
}

void TScrollBar::SetKind(TScrollBarKind v) {
    if (FKind == v) return;
    FKind = v;
    SetBounds(FLeft, FTop, FHeight, FWidth);
    SyncWidget();
}

void TScrollBar::SetPageSize(int v) {
    if (v == FPageSize) return;
    // The page may span the whole range of Max - Min + 1 values; Min 0 and Max 100 allow 0..101.
    if (v < 0 || v > FMax - FMin + 1)
        throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
    FPageSize = v;
    SyncWidget();
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
    if (AMax < AMin || APosition < AMin || APosition > AMax)
        throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
    // The current page must also fit the new range.
    if (FPageSize > AMax - AMin + 1)
        throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
    // Only a new position counts as a change; a new range alone fires no OnChange.
    bool changed = APosition != FPosition;
    FMin = AMin;
    FMax = AMax;
    FPosition = APosition;
    // The widget is updated before Change, so OnChange handlers see the bar already moved.
    SyncWidget();
    if (changed) Change();
}

void TScrollBar::Change() {
    TControl::Changed();
    if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
    if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::DoScroll(TMessage& Message) {
    TWMScroll s(Message);
    // Starts from the current position. Codes with no rule here, such as end-of-scroll, keep it:
    // OnScroll still sees them, but nothing moves.
    int pos = FPosition;
    auto code = TScrollCode(s.ScrollCode());
    switch (code) {
    case scLineUp:
        pos -= FSmallChange;
        break;
    case scLineDown:
        pos += FSmallChange;
        break;
    case scPageUp:
        pos -= FLargeChange;
        break;
    case scPageDown:
        pos += FLargeChange;
        break;
    case scPosition:
    case scTrack:
        // The 32-bit position: the message carries only 16 bits.
        if (auto* sb = qobject_cast<QScrollBar*>(FWidget))
            pos = sb->sliderPosition();
        else
            pos = s.Pos();
        break;
    case scTop:
        pos = FMin;
        break;
    case scBottom:
        pos = FMax;
        break;
    default:
        break;
    }
    // The position is clamped before OnScroll, so the handler sees an in-range value, and again
    // after, since the handler may set any value. Example: Min 0, Max 100, position 98 and
    // LargeChange 10; a page down makes 108, which becomes 100. A handler answering 150 also gets
    // 100.
    pos = std::clamp(pos, FMin, FMax);
    Scroll(code, pos);
    pos = std::clamp(pos, FMin, FMax);
    // SetParams runs only on a real move, so OnChange fires once for each change.
    if (pos != FPosition) SetParams(pos, FMin, FMax);
}

void TScrollBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
        DoScroll(Message);
        return;
    case SBM_SETSCROLLINFO:
        // Only the fields named in fMask are taken; the rest keep their current values. The page
        // is cut to the range's count, and the position is clamped to the last thumb start, unlike
        // SetParams. Example: nMin 0, nMax 99, nPage 10 and nPos 95 give position 90, which is
        // returned as Result.
        if (auto* si = reinterpret_cast<const SCROLLINFO*>(Message.LParam)) {
            int mn = si->fMask & SIF_RANGE ? si->nMin : FMin, mx = si->fMask & SIF_RANGE ? si->nMax : FMax;
            if (si->fMask & SIF_PAGE) FPageSize = int(std::min<long>(si->nPage, long(mx) - mn + 1));
            int pos = si->fMask & SIF_POS ? si->nPos : FPosition;
            int maxPos = std::max(mn, mx - std::max(FPageSize - 1, 0));
            FMin = mn;
            FMax = mx;
            FPosition = std::clamp(pos, mn, maxPos);
            SyncWidget();
            Message.Result = FPosition;
        }
        return;
    case SBM_GETSCROLLINFO:
        // Fills only the fields fMask asks for. The track position is the Qt thumb's place, so it
        // can differ from nPos while the thumb is held.
        if (auto* si = reinterpret_cast<SCROLLINFO*>(Message.LParam)) {
            if (si->fMask & SIF_RANGE) si->nMin = FMin, si->nMax = FMax;
            if (si->fMask & SIF_PAGE) si->nPage = UINT(FPageSize);
            if (si->fMask & SIF_POS) si->nPos = FPosition;
            if (si->fMask & SIF_TRACKPOS) {
                auto* sb = qobject_cast<QScrollBar*>(FWidget);
                si->nTrackPos = sb ? sb->sliderPosition() : FPosition;
            }
            Message.Result = 1;
        }
        return;
    }
    TWinControl::Dispatch(Message);
}
