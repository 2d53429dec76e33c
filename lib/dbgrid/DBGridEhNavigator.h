/*
 * Declares the navigator panel together with its button class and data link. The panel holds ten
 * TNavButtonEh buttons in NavButtons, indexed by TNavigateBtnEh. The dividers and the two info
 * panels are TNavButtonEh instances as well. The TNavDataLinkEh, owned by the panel through
 * FDataLink, receives the data set's editing, data and active notifications and keeps a back
 * pointer to the panel that Detach clears. Clicks reach NavBtnClick, and BeforeAction and
 * OnNavClick are the events raised around a navigator action.
 */
#pragma once
// The navigator panel that sits beside the horizontal scroll bar of a data grid's scroll-bar
// panel: a records-info panel (record count and selected records), ten data-set buttons, the
// search panel when it is placed there, and a selection-info panel with the aggregates of the
// selected cells of one column. A data link keeps the buttons' enabled states with the data set.

#include "platform/db/DB.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Controls.h"

#include <memory>
#include <vector>

class TDataSource;
class TCustomImageList;
class TTimer;
class TDBGridSearchPanelControlEh;
class TDBGridEhNavigatorPanel;
class TCustomDBGridEh;

// The values run from 0 to 9 and index NavButtons directly, so this list and the array size of 10
// must stay in step.
enum TNavigateBtnEh {
    nbFirstEh,
    nbPriorEh,
    nbNextEh,
    nbLastEh,
    nbInsertEh,
    nbDeleteEh,
    nbEditEh,
    nbPostEh,
    nbCancelEh,
    nbRefreshEh
};
using TNavButtonSetEh = TSet<TNavigateBtnEh>;

// The three parts of the panel that VisibleItems can switch on or off; all three are on by
// default.
enum TGridSBItemEh { gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh };
using TGridSBItemsEh = TSet<TGridSBItemEh>;

enum TNavButtonStyleItem { nsAllowTimer, nsFocusRect };
using TNavButtonStyle = TSet<TNavButtonStyleItem>;

// Holds every one of the ten buttons and is the default for FVisibleButtons, so a new panel shows
// the full set.
constexpr TNavButtonSetEh AllNavButtonsEh{nbFirstEh,  nbPriorEh, nbNextEh, nbLastEh,   nbInsertEh,
                                          nbDeleteEh, nbEditEh,  nbPostEh, nbCancelEh, nbRefreshEh};
constexpr TGridSBItemsEh AllGridSBItemsEh{gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh};

using ENavClickEh = TEvent<void(TObject* Sender, TNavigateBtnEh Button)>;

// A flat square button of the navigator and the search panel, drawn from an image list.
class TNavButtonEh : public TSpeedButton {
    KVT_CLASS(TNavButtonEh, TSpeedButton)
public:
    explicit TNavButtonEh(TComponent* AOwner);
    ~TNavButtonEh() override;
    // Starts as nbFirstEh, so a divider or info panel whose index is never set reports nbFirstEh.
    TNavigateBtnEh Index() const { return FIndex; }
    void SetIndex(TNavigateBtnEh Value) { FIndex = Value; }
    TNavButtonStyle NavStyle() const { return FNavStyle; }
    void SetNavStyle(TNavButtonStyle Value) { FNavStyle = Value; }
    // Starts at -1, below any valid image list index.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TCustomImageList* Value);
    // Null until a timer is created; the field starts as nullptr.
    TTimer* RepeatTimer() const { return FRepeatTimer; }
    // Replaces the button's own painting when assigned.
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // Has the shape of a TNotifyEvent, so it can serve as the repeat timer's handler.
    void TimerExpired(TObject* Sender);

    TNavigateBtnEh FIndex = nbFirstEh;
    TNavButtonStyle FNavStyle;
    TTimer* FRepeatTimer = nullptr;
    int FImageIndex = -1;
    TCustomImageList* FDisabledImages = nullptr;
    TCustomImageList* FImages = nullptr;
};

// Forwards the data set's notifications through a raw pointer to the panel, which owns the link.
class TNavDataLinkEh : public TDataLink {
    KVT_CLASS(TNavDataLinkEh, TDataLink)
public:
    explicit TNavDataLinkEh(TDBGridEhNavigatorPanel* ANav);
    // The panel going away stops hearing from the link.
    void Detach() { FNavigator = nullptr; }

protected:
    void EditingChanged() override;
    void DataSetChanged() override;
    void ActiveChanged() override;

private:
    // Not owned, and null after Detach, so each use has to allow for null.
    TDBGridEhNavigatorPanel* FNavigator;
};

// One piece of the selection-info text with a horizontal extent from Left to Right, both starting
// at 0.
struct TSelectionInfoPanelItemEh {
    String Text;
    int Left = 0;
    int Right = 0;
};

class TDBGridEhNavigatorPanel : public TCustomControl {
    KVT_CLASS(TDBGridEhNavigatorPanel, TCustomControl)
public:
    explicit TDBGridEhNavigatorPanel(TComponent* AOwner);
    ~TDBGridEhNavigatorPanel() override;
    void BeforeDestruction() override;

    TNavButtonSetEh VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TNavButtonSetEh Value);
    TGridSBItemsEh VisibleItems() const { return FVisibleItems; }
    void SetVisibleItems(TGridSBItemsEh Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TCustomImageList* Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }
    // One line per button; an empty line keeps the default hint.
    TStrings* Hints();
    void SetHints(TStrings* Value);
    TDBGridSearchPanelControlEh* SearchPanelControl() const { return FSearchPanelControl; }
    void SetSearchPanelControl(TDBGridSearchPanelControlEh* Value);
    // Does no range check. Each entry is null until a button is stored there, because the array
    // starts zeroed.
    TNavButtonEh* Button(TNavigateBtnEh Index) const { return NavButtons[Index]; }
    TNavButtonEh* RecordsInfo() const { return RecordsInfoPanel; }
    TNavButtonEh* SelectionInfo() const { return SelectionInfoPanel; }
    const std::vector<TSelectionInfoPanelItemEh>& SelectionInfoItems() const {
        return SelectionInfoPanelDataEh;
    }
    TNavigateBtnEh FocusedButton() const { return FFocusedButton; }
    // The grid the panel serves: the owner of the scroll-bar panel it sits in.
    TCustomDBGridEh* Grid() const;

    ENavClickEh BeforeAction;
    ENavClickEh OnNavClick;

    // A fixed 7 pixels that subclasses may override.
    virtual int DividerWidth() { return 7; }
    virtual void NavBtnClick(TNavigateBtnEh Index);
    int OptimalWidth();
    // The search panel is held and shown.
    bool SearchPanelShown() const;
    void ResetWidth();
    void UpdateInfoPanels();
    void UpdateButtonStates();
    void EditingChanged();
    void ActiveChanged();
    String GetSelectionInfoPanelText();
    String RecordsInfoText();
    int ArrangeControls();

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Loaded() override;
    void SetEnabled(bool Value) override;
    void WndProc(TMessage& Message) override;
    TRect NonClientMargins() override;

protected:
    void Paint() override;
    void PaintBorder(HDC DC);
    void KeyDown(Word& Key, TShiftState Shift) override;
    void CreateParts();
    void InitHints();
    void UpdateVisibleItems();
    void HintsChanged(TObject* Sender);
    // Takes only a Sender, so it can be shared by all buttons, which are then told apart through
    // each button's Index.
    void ClickHandler(TObject* Sender);
    void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PaintInfoPanel(TObject* Sender);
    void PaintDivider(TObject* Sender);
    void SelectionInfoMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    int RecordsInfoWidth();
    int SelectionInfoWidth();
    // Takes the font as a parameter, so each info panel can be measured with its own font.
    int InfoWidth(const String& Text, TFont* Font);
    int VisibleButtonCount() const;

    // Owned by the panel, so the link is destroyed together with it.
    std::unique_ptr<TNavDataLinkEh> FDataLink;
    TNavButtonSetEh FVisibleButtons = AllNavButtonsEh;
    // The user's hints and the default hints are kept apart, so that an empty user line can fall
    // back to its default.
    std::unique_ptr<TStringList> FHints;
    std::unique_ptr<TStringList> FDefHints;
    int ButtonWidth = 0;
    // Lower bound on a button's size, 10 by 10 pixels.
    TPoint MinBtnSize{10, 10};
    TNavigateBtnEh FFocusedButton = nbFirstEh;
    bool FConfirmDelete = true;
    bool FFlat = false;
    TCustomImageList* FDisabledImages = nullptr;
    TCustomImageList* FImages = nullptr;
    // Defaults to the system button-shadow colour.
    TColor FBorderColor = clBtnShadow;
    String FSelectionInfoPanelText;
    TGridSBItemsEh FVisibleItems = AllGridSBItemsEh;
    // Held as a raw pointer, not through a unique_ptr like the data link and the hint lists.
    TDBGridSearchPanelControlEh* FSearchPanelControl = nullptr;
    // Ten slots, one for each TNavigateBtnEh value.
    TNavButtonEh* NavButtons[10] = {};
    // The dividers are TNavButtonEh instances too. PaintDivider and PaintInfoPanel take a Sender
    // like the button's OnPaint event, so they can fit that event.
    TNavButtonEh* NavButtonsDivider = nullptr;
    TNavButtonEh* FindEditDivider = nullptr;
    TNavButtonEh* RecordsInfoPanel = nullptr;
    TNavButtonEh* SelectionInfoDivider = nullptr;
    TNavButtonEh* SelectionInfoPanel = nullptr;
    // Exposed read-only through SelectionInfoItems.
    std::vector<TSelectionInfoPanelItemEh> SelectionInfoPanelDataEh;
};
