/*
 * Declares the extended controls: a bevelled panel, a radio group, shapes, bevels, an edit with an
 * attached label, a timer and an image. The drawing controls paint in Paint, and many of their
 * setters invalidate to trigger it. Pens, brushes and pictures are held through unique_ptr, and
 * their OnChange handlers also invalidate. The radio group builds one radio button per entry of
 * its Items list and keeps ItemIndex and the checked button in step through ButtonClick. The
 * labeled edit creates a TBoundLabel and repositions it whenever its bounds, parent, label
 * position or spacing change. The timer drives OnTimer from WM_TIMER messages sent to a hidden
 * window.
 */
#pragma once
// Panels, radio groups, shapes, bevels, labeled edits, timers and images.

#include "platform/ui/StdCtrls.h"

class TCustomRadioGroup;

// ---------------------------------------------------------------------------------------------
class TCustomPanel : public TCustomControl {
    KVT_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* AOwner);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool v);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    // Shrinks the client area by the border width and by each visible bevel.
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;

private:
    TAlignment FAlignment = taCenter;
    TVerticalAlignment FVerticalAlignment = taVerticalCenter;
    // bsNone by default; bsSingle adds a window border in CreateParams.
    TBorderStyle FBorderStyle = bsNone;
    bool FShowCaption = true;
    bool FFullRepaint = true;
};

class TPanel : public TCustomPanel {
    KVT_CLASS(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};

// ---------------------------------------------------------------------------------------------
// A radio group: its buttons are made from Items; OnClick fires when ItemIndex changes, by code
// too. ItemIndex is kept within -1..Count-1 (a larger value selects the last item).
class TCustomRadioGroup : public TCustomGroupBox {
    KVT_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* AOwner);
    ~TCustomRadioGroup() override;
    // The group owns this list, and changing it rebuilds the buttons through ItemsChange.
    TStrings* Items() const { return FItems.get(); }
    // Copies the strings into the owned list rather than taking the pointer.
    void SetItems(TStrings* v) { FItems->Assign(v); }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { FWordWrap = v; }
    int ButtonCount() const { return int(FButtons.size()); }
    // Uses at(), so an index outside 0..ButtonCount()-1 throws std::out_of_range.
    TRadioButton* Buttons(int i) const { return FButtons.at(size_t(i)); }
    void Dispatch(TMessage& Message) override;
    // Called by the group's buttons when one becomes checked; it updates ItemIndex and fires
    // Changed and Click.
    void ButtonClick(TRadioButton* Sender);

protected:
    bool CanModify() { return true; }
    void Loaded() override;
    // Brings the buttons in line with Items, re-applies the selection and lays the buttons out
    // again.
    void UpdateButtons();
    void UpdateTabStops();
    // Lays the buttons out in columns inside the adjusted client area.
    void ArrangeButtons();
    void ItemsChange(TObject* Sender);

private:
    std::unique_ptr<TStringList> FItems;
    // Created and freed by the group; button i shows item i.
    std::vector<TRadioButton*> FButtons;
    // -1 means nothing is selected.
    int FItemIndex = -1;
    // Kept within 1..16 by SetColumns.
    int FColumns = 1;
    bool FWordWrap = false;
    // Set while UpdateButtons runs, so ButtonClick ignores the checks it makes.
    bool FUpdating = false;
    // While set, SetItemIndex stores values as given and ItemsChange does nothing.
    bool FReading = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KVT_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

// ---------------------------------------------------------------------------------------------
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// Draws a rectangle, rounded rectangle or ellipse, or their square forms, with its own pen and
// brush.
class TShape : public TGraphicControl {
    KVT_CLASS(TShape, TGraphicControl)
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType v);
    TPen* Pen() const { return FPen.get(); }
    // The pen and brush setters copy into the owned objects, whose OnChange repaints.
    void SetPen(TPen* v) { FPen->Assign(v); }
    TBrush* Brush() const { return FBrush.get(); }
    void SetBrush(TBrush* v) { FBrush->Assign(v); }

protected:
    void Paint() override;
    void StyleChanged(TObject* Sender);

private:
    TShapeType FShape = stRectangle;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
};

// ---------------------------------------------------------------------------------------------
enum TBevelStyle { bsLowered, bsRaised };
// bsSpacer paints nothing; the line shapes are two pixels thick along one edge.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

// Draws a 3D box, frame or edge line in the system button colours, lowered by default.
class TBevel : public TGraphicControl {
    KVT_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

// ---------------------------------------------------------------------------------------------
// The label of a labeled edit: a sub-component of the edit, not a component of the form.
class TBoundLabel : public TCustomLabel {
    KVT_CLASS(TBoundLabel, TCustomLabel)
public:
    explicit TBoundLabel(TComponent* AOwner);
    void Dispatch(TMessage& Message) override;
};

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

class TCustomLabeledEdit : public TCustomEdit {
    KVT_CLASS(TCustomLabeledEdit, TCustomEdit)
public:
    explicit TCustomLabeledEdit(TComponent* AOwner);
    ~TCustomLabeledEdit() override;
    // Returns nullptr once the label has been destroyed.
    TBoundLabel* EditLabel() const { return FEditLabel; }
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition v);
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int v);
    // Overridden so that each move or resize of the edit also moves its label.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Puts the label on the same parent as the edit and shows it.
    void SetParent(TWinControl* AParent) override;
    void Dispatch(TMessage& Message) override;
    // Places the label next to the edit.
    void SetupInternalLabel();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Created with the edit as its owner; set to nullptr by Notification when the label is
    // removed.
    TBoundLabel* FEditLabel = nullptr;
    TLabelPosition FLabelPosition = lpAbove;
    // The gap in pixels between the edit and the label.
    int FLabelSpacing = 3;
};

class TLabeledEdit : public TCustomLabeledEdit {
    KVT_CLASS(TLabeledEdit, TCustomLabeledEdit)
public:
    using TCustomLabeledEdit::TCustomLabeledEdit;
};

// ---------------------------------------------------------------------------------------------
class TTimer : public TComponent {
    // Fires OnTimer every Interval milliseconds while enabled.
    KVT_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    Cardinal Interval() const { return FInterval; }
    void SetInterval(Cardinal v);
    // Checked by UpdateTimer: without a handler, no Windows timer is set.
    TNotifyEvent OnTimer;

protected:
    // Called on each WM_TIMER; the default just calls OnTimer if it is set.
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage& Msg);
    // Enabled with a one-second interval by default.
    bool FEnabled = true;
    Cardinal FInterval = 1000;
    // The hidden window from AllocateHWnd that receives WM_TIMER.
    HWND FWindowHandle = nullptr;
};

// ---------------------------------------------------------------------------------------------
class TImage : public TGraphicControl {
    // Shows a TPicture, optionally stretched, scaled to fit or centred.
    KVT_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return FPicture.get(); }
    // Copies the given picture into the owned one.
    void SetPicture(TPicture* v);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v) { FStretch = v, Invalidate(); }
    bool Center() const { return FCenter; }
    void SetCenter(bool v) { FCenter = v, Invalidate(); }
    bool Proportional() const { return FProportional; }
    void SetProportional(bool v) { FProportional = v, Invalidate(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v, Invalidate(); }

protected:
    void Paint() override;

private:
    // Owned by the image; its OnChange invalidates the image.
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false, FCenter = false, FProportional = false, FTransparent = false;
};
