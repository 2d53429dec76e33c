// Panels, radio groups, shapes, bevels, labeled edits, timers and images.

#include "platform/ui/ExtCtrls.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"

// ---------------------------------------------------------------------------------------------
TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // Replaces the inherited style set as a whole: the panel hosts child controls, takes clicks
    // and double-clicks, and may use its parent's background, which Paint checks before filling.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents,  csSetCaption,
                     csOpaque,          csDoubleClicks, csReplicatable, csParentBackground};
    FColor = clBtnFace;
    // FColor is written directly here, so the inherited brush is given the same colour by hand to
    // keep the two in step.
    FBrush->SetColor(FColor);
    // The default look is one raised outer bevel, one pixel wide, and no inner bevel; the border
    // width keeps its inherited value.
    FBevelOuter = bvRaised;
    FBevelInner = bvNone;
    FBevelWidth = 1;
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // The bsSingle border is a window-style border outside the client area, which is why
    // AdjustClientRect does not subtract it.
    if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
}

// The panel's bevels are drawn in the client area and reduce the area for aligned children.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
    // The border width and each bevel that is not bvNone come off every side. With BorderWidth 2,
    // both bevels set and BevelWidth 1, the default 185x41 client becomes 177x33 for aligned
    // children.
    Rect.Inflate(-FBorderWidth, -FBorderWidth);
    int bevel = 0;
    if (FBevelOuter != bvNone) bevel += FBevelWidth;
    if (FBevelInner != bvNone) bevel += FBevelWidth;
    Rect.Inflate(-bevel, -bevel);
}

void TCustomPanel::SetAlignment(TAlignment v) {
    FAlignment = v;
    Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle v) {
    if (FBorderStyle == v) return;
    FBorderStyle = v;
    Perform(CM_BORDERCHANGED, 0, 0);
}
void TCustomPanel::SetShowCaption(bool v) {
    FShowCaption = v;
    Invalidate();
}

void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // Raised bevels are light on top and dark below; any cut other than bvLowered gets the raised
    // colours.
    auto colors = [](TBevelCut b, TColor& top, TColor& bottom) {
        top = clBtnHighlight;
        bottom = clBtnShadow;
        if (b == bvLowered) std::swap(top, bottom);
    };
    TColor top, bottom;
    // The outer bevel, the border band and the inner bevel are framed in that order, the same
    // layers AdjustClientRect subtracts, each passing the same r to Frame3D.
    if (FBevelOuter != bvNone) {
        colors(FBevelOuter, top, bottom);
        Frame3D(c, r, top, bottom, FBevelWidth);
    }
    // The border is framed in the panel colour on both edges, so it shows as a flat band.
    if (FBorderWidth > 0) Frame3D(c, r, FColor, FColor, FBorderWidth);
    if (FBevelInner != bvNone) {
        colors(FBevelInner, top, bottom);
        Frame3D(c, r, top, bottom, FBevelWidth);
    }
    // With ParentBackground on and a parent present, the inside is not filled and the parent's
    // background shows through.
    if (!ParentBackground() || !FParent) {
        c->Brush()->SetColor(FColor);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
    }
    if (FShowCaption && !FText.isEmpty()) {
        // A clear brush and the TRANSPARENT background mode keep the caption from painting a box
        // behind its letters.
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(Font());
        UINT flags = DT_EXPANDTABS | DT_SINGLELINE;
        // Anything other than left or right justification, taCenter included, centres the text;
        // vertically, anything but top or bottom gives DT_VCENTER.
        flags |= FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
        flags |= FVerticalAlignment == taAlignTop      ? DT_TOP
                 : FVerticalAlignment == taAlignBottom ? DT_BOTTOM
                                                       : DT_VCENTER;
        // DrawTextBiDiModeFlags adjusts the flags to the control's BiDi mode.
        flags = DrawTextBiDiModeFlags(flags);
        HDC dc = c->Handle();
        // DrawText runs on the raw device context, so the control font is selected into it
        // directly as well as assigned to the canvas.
        SelectObject(dc, Font()->Handle());
        SetBkMode(dc, TRANSPARENT);
        // A disabled panel draws its caption in clGrayText instead of the font colour.
        SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
        DrawText(dc, FText, -1, &r, flags);
    }
}

// Text, font and border changes are handled by the base class first, then the panel is invalidated
// so Paint shows the new state.
void TCustomPanel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_BORDERCHANGED:
        TCustomControl::Dispatch(Message);
        Invalidate();
        return;
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
namespace {
// A radio button that belongs to a group rather than to the form. It is created with no owner, is
// freed by the group, and reports being checked back through ButtonClick.
class TGroupButton : public TRadioButton {
    KVT_CLASS(TGroupButton, TRadioButton)
public:
    TGroupButton(TCustomRadioGroup* group) : TRadioButton(nullptr), FGroup(group) {}
    void Click() override {
        // FInClick stops re-entry while the group handles this click; the local R resets it on
        // every exit, exceptions included.
        if (FInClick) return;
        FInClick = true;
        struct R {
            bool& b;
            ~R() { b = false; }
        } r{FInClick};
        // Only a click that leaves the button checked is reported to the group.
        if (Checked()) FGroup->ButtonClick(this);
        TRadioButton::Click();
    }
    void KeyPress(Char& Key) override {
        TRadioButton::KeyPress(Key);
        // After the button's own handling, the key goes to the group as CM_DIALOGCHAR with its
        // Unicode value in WParam.
        FGroup->Perform(CM_DIALOGCHAR, Key.unicode(), 0);
    }

private:
    TCustomRadioGroup* FGroup;
    bool FInClick = false;
};
} // namespace

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
    // csAcceptsControls is left out of the style set. Every edit of Items reaches ItemsChange
    // through OnChange, which rebuilds the buttons.
    FControlStyle = {csSetCaption, csDoubleClicks, csParentBackground};
    FItems = std::make_unique<TStringList>();
    FItems->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChange);
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // Each button is freed through DestructorCleanup before the list is emptied.
    for (auto* b : FButtons)
        DestructorCleanup(this, [b] { b->Free(); });
    FButtons.clear();
}

void TCustomRadioGroup::ItemsChange(TObject*) {
    if (FReading) return;
    // ItemIndex is pulled back to the last item when the list shrinks: index 4 with 3 items
    // becomes 2, and an emptied list gives -1.
    if (FItemIndex >= FItems->Count()) FItemIndex = FItems->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // The buttons are laid out once loading has finished, after the base class's Loaded.
    ArrangeButtons();
}

void TCustomRadioGroup::UpdateButtons() {
    // FUpdating makes ButtonClick ignore the checks done here, so a rebuild neither changes
    // ItemIndex nor fires OnClick.
    FUpdating = true;
    // Existing buttons are reused and only the count is brought to Items->Count(), adding or
    // freeing at the end, so button i always shows item i.
    while (int(FButtons.size()) < FItems->Count()) {
        auto* b = new TGroupButton(this);
        b->SetParent(this);
        b->SetParentFont(true);
        FButtons.push_back(b);
    }
    while (int(FButtons.size()) > FItems->Count()) {
        FButtons.back()->Free();
        FButtons.pop_back();
    }
    for (int i = 0; i < int(FButtons.size()); ++i) {
        TRadioButton* b = FButtons[size_t(i)];
        b->SetCaption(FItems->Strings(i));
        // Every button takes the caption of the item at its index and the group's enabled state.
        b->SetEnabled(Enabled());
    }
    // The selection is re-applied only when it names an existing button.
    if (FItemIndex >= 0 && FItemIndex < int(FButtons.size())) {
        FButtons[size_t(FItemIndex)]->SetChecked(true);
    }
    FUpdating = false;
    // Tab stops are set after the check so they follow the checked button.
    UpdateTabStops();
    ArrangeButtons();
    Invalidate();
}

// The group is one tab stop: its checked button, or the first while none is checked. Has to be
// called after the checked button or the number of buttons changed.
void TCustomRadioGroup::UpdateTabStops() {
    for (int i = 0; i < int(FButtons.size()); ++i) {
        TRadioButton* b = FButtons[size_t(i)];
        // With ItemIndex -1 and no button checked, only button 0 is a tab stop; once item 2 is
        // checked, button 2 is.
        b->SetTabStop(b->Checked() || (i == 0 && FItemIndex < 0));
    }
}

void TCustomRadioGroup::ArrangeButtons() {
    // Nothing is laid out without buttons, which also keeps perCol above zero.
    if (FButtons.empty()) return;
    TRect r = ClientRect();
    AdjustClientRect(r);
    // Columns are filled top to bottom using a ceiling division: 5 buttons in 2 columns give 3 per
    // column, so button 3 starts column 1 at row 0.
    int cols = std::max(1, FColumns);
    int perCol = (int(FButtons.size()) + cols - 1) / cols;
    // A client 200 wide gives columns (200-8)/2 = 96 wide, and a client 62 high gives rows of
    // (62-2)/3 = 20 for three per column.
    int colWidth = (r.Width() - 8) / cols;
    int rowHeight = perCol > 0 ? (r.Height() - 2) / perCol : 0;
    int top = r.Top + 1;
    for (int i = 0; i < int(FButtons.size()); ++i) {
        int col = i / perCol, row = i % perCol;
        int x = r.Left + 6 + col * colWidth;
        int h = std::min(rowHeight, std::max(17, rowHeight));
        // Each button is at most 20 high and centred in its row: a 30-pixel row gives a 20-pixel
        // button placed 5 pixels down.
        FButtons[size_t(i)]->SetBounds(x, top + row * rowHeight + (rowHeight - std::min(h, 20)) / 2,
                                       colWidth - 2, std::min(h, 20));
        FButtons[size_t(i)]->SetVisible(true);
    }
}

void TCustomRadioGroup::SetItemIndex(int v) {
    // While reading, the value is stored as given, without clamping or touching any button.
    if (FReading) {
        FItemIndex = v;
        return;
    }
    // Clamping is against the buttons, not Items: -5 becomes -1, and 10 with three buttons becomes
    // 2. With no buttons, any value becomes -1.
    if (v < -1) v = -1;
    if (v >= int(FButtons.size())) v = int(FButtons.size()) - 1;
    if (FItemIndex == v) return;
    // The old button is unchecked explicitly. FItemIndex is set before the new check, whose
    // ButtonClick then computes the same index.
    if (FItemIndex >= 0 && FItemIndex < int(FButtons.size())) FButtons[size_t(FItemIndex)]->SetChecked(false);
    FItemIndex = v;
    if (v >= 0) FButtons[size_t(v)]->SetChecked(true); // the button's click reaches OnClick
    UpdateTabStops();
}

void TCustomRadioGroup::SetColumns(int v) {
    // Columns are kept in 1..16, so 0 becomes 1 and 20 becomes 16; an unchanged value does
    // nothing.
    v = std::clamp(v, 1, 16);
    if (FColumns == v) return;
    FColumns = v;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ButtonClick(TRadioButton* Sender) {
    // Checks made while UpdateButtons rebuilds the buttons are ignored.
    if (FUpdating) return;
    auto it = std::find(FButtons.begin(), FButtons.end(), Sender);
    // The index is the sender's position in FButtons; a button not in the list gives -1.
    FItemIndex = it == FButtons.end() ? -1 : int(it - FButtons.begin());
    UpdateTabStops();
    // Changed and then Click run for every reported check, including those caused by SetItemIndex.
    Changed();
    Click();
}

void TCustomRadioGroup::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
        // The base class updates the group's own state first, then every button is set to match
        // it.
        TCustomGroupBox::Dispatch(Message);
        for (auto* b : FButtons)
            b->SetEnabled(Enabled());
        return;
    case WM_SIZE:
        // Size and font changes are handled by the base class before the buttons are laid out
        // again.
        TCustomGroupBox::Dispatch(Message);
        ArrangeButtons();
        return;
    case CM_FONTCHANGED:
        TCustomGroupBox::Dispatch(Message);
        ArrangeButtons();
        return;
    }
    TCustomGroupBox::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Adds csReplicatable to the inherited styles. A change to the owned pen or brush invalidates
    // the shape through StyleChanged.
    FControlStyle += csReplicatable;
    FPen = std::make_unique<TPen>();
    FBrush = std::make_unique<TBrush>();
    FPen->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
    FBrush->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
    SetBounds(0, 0, 65, 65);
}
TShape::~TShape() = default;
void TShape::StyleChanged(TObject*) {
    Invalidate();
}
void TShape::SetShape(TShapeType v) {
    FShape = v;
    Invalidate();
}
void TShape::Paint() {
    TCanvas* c = Canvas();
    c->Pen()->Assign(FPen.get());
    c->Brush()->Assign(FBrush.get());
    int pw = c->Pen()->Width();
    // The shape is inset by half the pen width so the stroke stays inside the control. A 65x65
    // shape with pen width 4 draws from 2 to 64; with pen width 1 it spans 0 to 65.
    int x = pw / 2, y = x;
    int w = FWidth - pw + 1, h = FHeight - pw + 1;
    // A zero pen width draws one pixel smaller, 0 to 64 for a 65x65 shape.
    if (pw == 0) --w, --h;
    // Square forms use the shorter side and are centred along the longer one: w 100 and h 60 give
    // x += 20 and w 60.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        if (w < h) {
            y += (h - w) / 2;
            h = w;
        } else {
            x += (w - h) / 2;
            w = h;
        }
    }
    switch (FShape) {
    case stRectangle:
    case stSquare:
        c->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare:
        // The corner ellipses are a quarter of the shorter side, 15 for a 60-pixel square.
        c->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4);
        break;
    case stEllipse:
    case stCircle:
        c->Ellipse(x, y, x + w, y + h);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    FControlStyle += csReplicatable;
    SetBounds(0, 0, 50, 50);
}
void TBevel::SetShape(TBevelShape v) {
    FShape = v;
    Invalidate();
}
void TBevel::SetStyle(TBevelStyle v) {
    FStyle = v;
    Invalidate();
}
void TBevel::Paint() {
    TCanvas* c = Canvas();
    // Lowered bevels draw the shadow colour first and the highlight second; raised ones swap them.
    TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
        c->Pen()->SetColor(col);
        c->Pen()->SetWidth(1);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    int w = FWidth, h = FHeight;
    switch (FShape) {
    case bsBox: {
        TRect r{0, 0, w, h};
        Frame3D(c, r, c1, c2, 1);
        break;
    }
    case bsFrame: {
        // The frame is two one-pixel rectangles: c2 offset to (1,1) underneath and c1 at (0,0) on
        // top.
        TRect r{0, 0, w - 1, h - 1};
        TRect r2{1, 1, w, h};
        Frame3D(c, r2, c2, c2, 1);
        Frame3D(c, r, c1, c1, 1);
        break;
    }
    case bsTopLine:
        // Line shapes are two adjacent one-pixel lines, c1 then c2. Bottom and right lines use the
        // last two rows or columns, so for h 50 they sit at 48 and 49.
        line(c1, 0, 0, w, 0);
        line(c2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(c1, 0, h - 2, w, h - 2);
        line(c2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(c1, 0, 0, 0, h);
        line(c2, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(c1, w - 2, 0, w - 2, h);
        line(c2, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        // bsSpacer paints nothing.
        break;
    }
}

// ---------------------------------------------------------------------------------------------
TBoundLabel::TBoundLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
    // The label follows its parent's font unless that is changed later.
    SetSubComponent(true);
    FParentFont = true;
}
void TBoundLabel::Dispatch(TMessage& Message) {
    TCustomLabel::Dispatch(Message);
    // A new caption or font can change the label's size, so the owning edit repositions it; an
    // owner that is not a labeled edit is ignored.
    if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED)
        if (auto* e = dynamic_cast<TCustomLabeledEdit*>(Owner())) e->SetupInternalLabel();
}

TCustomLabeledEdit::TCustomLabeledEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    // The label belongs to the edit, so it never appears among the form's components.
    FEditLabel = new TBoundLabel(this);
    // FreeNotification makes the label's destruction reach Notification, which clears FEditLabel;
    // SetFocusControl ties the label to the edit.
    FEditLabel->FreeNotification(this);
    FEditLabel->SetFocusControl(this);
    FEditLabel->SetName(QStringLiteral("SubLabel"));
}
TCustomLabeledEdit::~TCustomLabeledEdit() = default;

void TCustomLabeledEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomEdit::Notification(AComponent, Operation);
    // Once the label is removed, every use of FEditLabel sees nullptr, which SetupInternalLabel
    // and Dispatch check first.
    if (AComponent == FEditLabel && Operation == opRemove) FEditLabel = nullptr;
}

void TCustomLabeledEdit::SetLabelPosition(TLabelPosition v) {
    FLabelPosition = v;
    SetupInternalLabel();
}
void TCustomLabeledEdit::SetLabelSpacing(int v) {
    FLabelSpacing = v;
    SetupInternalLabel();
}
void TCustomLabeledEdit::SetupInternalLabel() {
    if (!FEditLabel) return;
    TBoundLabel* l = FEditLabel;
    // Take an edit at left 100, top 100, 21 high, with a 40x13 label and spacing 3. Placing the
    // label above gives top 84; placing it left gives x 57 and y 104, centring the label on the
    // edit.
    int x = FLeft, y = FTop;
    switch (FLabelPosition) {
    case lpAbove:
        x = FLeft;
        y = FTop - l->Height() - FLabelSpacing;
        break;
    case lpBelow:
        x = FLeft;
        y = FTop + FHeight + FLabelSpacing;
        break;
    case lpLeft:
        x = FLeft - l->Width() - FLabelSpacing;
        y = FTop + (FHeight - l->Height()) / 2;
        break;
    case lpRight:
        x = FLeft + FWidth + FLabelSpacing;
        y = FTop + (FHeight - l->Height()) / 2;
        break;
    }
    // The label keeps its own size; only its position moves.
    l->SetBounds(x, y, l->Width(), l->Height());
}
void TCustomLabeledEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Every move or resize of the edit also moves the label.
    SetupInternalLabel();
}
void TCustomLabeledEdit::SetParent(TWinControl* AParent) {
    TCustomEdit::SetParent(AParent);
    if (FEditLabel) {
        // The label is placed on the same parent as the edit and shown.
        FEditLabel->SetParent(AParent);
        FEditLabel->SetVisible(true);
    }
    SetupInternalLabel();
}
void TCustomLabeledEdit::Dispatch(TMessage& Message) {
    // The edit's visibility, enabled state and BiDi mode are copied to the label after the base
    // class has applied them.
    TCustomEdit::Dispatch(Message);
    if (!FEditLabel) return;
    switch (Message.Msg) {
    case CM_VISIBLECHANGED:
        FEditLabel->SetVisible(Visible());
        break;
    case CM_ENABLEDCHANGED:
        FEditLabel->SetEnabled(Enabled());
        break;
    case CM_BIDIMODECHANGED:
        FEditLabel->SetBiDiMode(BiDiMode());
        break;
    }
}

// ---------------------------------------------------------------------------------------------
TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    // A hidden window made by AllocateHWnd receives the WM_TIMER messages. The timer is armed here
    // only if OnTimer is already set.
    FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    UpdateTimer();
}
TTimer::~TTimer() {
    // FEnabled is cleared first, then the timer is killed and its window freed; the timer id is 1
    // throughout.
    FEnabled = false;
    if (FWindowHandle) {
        KillTimer(FWindowHandle, 1);
        DeallocateHWnd(FWindowHandle);
    }
}
void TTimer::WndProc(TMessage& Msg) {
    // Only WM_TIMER is acted on; Timer runs through GuardedCall with this as the second argument.
    if (Msg.Msg == WM_TIMER) GuardedCall([this] { Timer(); }, this);
}
void TTimer::UpdateTimer() {
    // The old timer is always killed first, so a new interval starts counting afresh. A new timer
    // is set only when the interval is nonzero, the timer is enabled and OnTimer is assigned.
    KillTimer(FWindowHandle, 1);
    if (FInterval != 0 && FEnabled && OnTimer) SetTimer(FWindowHandle, 1, FInterval, nullptr);
}
void TTimer::SetEnabled(bool v) {
    // Unchanged values return early without restarting the count.
    if (FEnabled == v) return;
    FEnabled = v;
    UpdateTimer();
}
void TTimer::SetInterval(Cardinal v) {
    if (FInterval == v) return;
    FInterval = v;
    UpdateTimer();
}
void TTimer::Timer() {
    // Timer is virtual, so a subclass can act on ticks; the default only calls OnTimer if it is
    // set.
    if (OnTimer) OnTimer(this);
}

// ---------------------------------------------------------------------------------------------
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    FControlStyle += csReplicatable;
    FPicture = std::make_unique<TPicture>();
    // Any change to the owned picture invalidates the image.
    FPicture->OnChange = TNotifyEvent::Callable([this](TObject*) { Invalidate(); }, this);
    SetBounds(0, 0, 105, 105);
}
TImage::~TImage() = default;
void TImage::SetPicture(TPicture* v) {
    // The given picture is copied into the owned one; FPicture keeps pointing to the same object.
    FPicture->Assign(v);
}
void TImage::Paint() {
    TGraphic* g = FPicture->Graphic();
    // Nothing is painted without a graphic or with an empty one.
    if (!g || g->Empty()) return;
    int w = g->Width(), h = g->Height();
    TRect r{0, 0, w, h};
    // Stretch always scales. Proportional alone scales only when the graphic is larger than the
    // control, so small images are never enlarged.
    if (FStretch || (FProportional && (w > FWidth || h > FHeight))) {
        if (FProportional && w > 0 && h > 0) {
            // Proportional scaling uses the smaller ratio: 400x200 into 105x105 gives k = 0.2625
            // and a 105x52 image. A zero side falls back to the control size.
            double k = std::min(double(FWidth) / w, double(FHeight) / h);
            w = int(w * k), h = int(h * k);
        } else {
            w = FWidth, h = FHeight;
        }
        r = {0, 0, w, h};
    }
    // Centring offsets the image by half the leftover space; a 105x52 image in a 105x105 control
    // moves down 26.
    if (FCenter) r.Offset((FWidth - w) / 2, (FHeight - h) / 2);
    // Draw is used at natural size, and StretchDraw whenever the target differs from the graphic's
    // size.
    if (r.Width() == g->Width() && r.Height() == g->Height())
        Canvas()->Draw(r.Left, r.Top, g);
    else
        Canvas()->StretchDraw(r, g);
}
