// The navigator panel: its buttons' actions and enabled states, the records-info and
// selection-info panels, the layout beside the horizontal scroll bar and the keyboard.

#include "lib/dbgrid/DBGridEhNavigator.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhRes.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/TryFinally.h"
#include "lib/tools/ToolCtrlsEh.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <QPainter>

#include <algorithm>

namespace {
// Ten default hints, one per button in enum order from First to Refresh, so entry i becomes the
// hint of button i in InitHints.
const char16_t* const DefaultNavHints[10] = {
    u"Первая запись",           u"Предыдущая запись", u"Следующая запись",     u"Последняя запись",
    u"Вставить запись",         u"Удалить запись",    u"Редактировать запись", u"Подтвердить редактирование",
    u"Отменить редактирование", u"Обновить данные"};
// Labels are paired with the five aggregate slots by position: slot i of the values array in
// GetSelectionInfoPanelText is shown as AggregateLabels[i].
const char16_t* const AggregateLabels[5] = {u"Sum", u"Count", u"Average", u"Min", u"Max"};
} // namespace

// ---------------------------------------------------------------------------------------------
// TNavButtonEh

TNavButtonEh::TNavButtonEh(TComponent* AOwner) : TSpeedButton(AOwner) {
    // This colour is the fill that Paint uses for a flat themed button at rest and for every
    // unthemed button.
    SetColor(clMenu);
}

TNavButtonEh::~TNavButtonEh() = default;

void TNavButtonEh::SetImageIndex(int Value) {
    // An unchanged index returns early, so the button is not repainted for nothing.
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    Invalidate();
}

void TNavButtonEh::SetImages(TCustomImageList* Value) {
    FImages = Value;
    Invalidate();
}

void TNavButtonEh::SetDisabledImages(TCustomImageList* Value) {
    FDisabledImages = Value;
    Invalidate();
}

// A set OnPaint replaces all default drawing. The panel uses this for its info panels and
// dividers, which are TNavButtonEh objects that draw themselves as text or a line.
void TNavButtonEh::Paint() {
    if (OnPaint) {
        OnPaint(this);
        return;
    }
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // Both the down and the exclusive states count as pressed. This chooses the sunken look and
    // shifts the image and focus rectangle by one pixel.
    const bool pressed = FState == bsDown || FState == bsExclusive;
    if (ThemesInUse()) {
        TThemedButton part = !Enabled() ? tbPushButtonDisabled
                             : pressed  ? tbPushButtonPressed
                                        : tbPushButtonNormal;
        // A flat, enabled button that is not pressed gets only a plain fill. The theme frame is
        // drawn only when the button is disabled or pressed, or when it is not flat.
        if (Flat() && Enabled() && !pressed) {
            c->Brush()->SetColor(Color());
            c->FillRect(r);
        } else {
            StyleServices()->DrawElement(c->Handle(), TCustomStyleServices::GetElementDetails(part), r);
        }
    } else {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
        // Without themes a pressed button gets a sunken edge, a raised button that is not flat
        // gets a raised edge, and a flat button at rest gets no edge.
        if (pressed)
            DrawEdge(c->Handle(), r, BDR_SUNKENOUTER, BF_RECT);
        else if (!Flat())
            DrawEdge(c->Handle(), r, BDR_RAISEDINNER, BF_RECT);
    }
    // An enabled button uses FImages. A disabled one uses FDisabledImages as drawn; when there is
    // none it uses FImages with the enabled flag false, so the list draws the image in its
    // disabled style.
    TCustomImageList* images = Enabled() ? FImages : (FDisabledImages ? FDisabledImages : FImages);
    // An index outside the list draws no image, so a short list leaves the later buttons blank.
    if (images && FImageIndex >= 0 && FImageIndex < images->Count()) {
        const int shift = pressed ? 1 : 0;
        // The image is centred, for example a 16-pixel image in a 24-pixel button starts at
        // (24-16)/2 = 4, or 5 while pressed.
        images->Draw(c, (r.Width() - images->Width()) / 2 + shift,
                     (r.Height() - images->Height()) / 2 + shift, FImageIndex, Enabled() || FDisabledImages);
    }
    // The keyboard focus of the panel sits on one of its buttons.
    auto* nav = dynamic_cast<TDBGridEhNavigatorPanel*>(Parent());
    // The last check compares the button stored at FIndex with this part, so only the real
    // navigation button for the focused index draws the focus rectangle.
    if (nav && nav->Focused() && nav->FocusedButton() == FIndex && nav->Button(FIndex) == this) {
        TRect fr = r;
        // The focus rectangle sits three pixels inside the edge and moves with the pressed shift.
        InflateRect(fr, -3, -3);
        if (pressed) OffsetRect(fr, 1, 1);
        DrawFocusRect(c->Handle(), fr);
    }
}

void TNavButtonEh::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TSpeedButton::MouseDown(Button, Shift, X, Y);
    // Only buttons styled nsAllowTimer (Prior and Next, set in CreateParts) auto-repeat, and only
    // for the left mouse button.
    if (!FNavStyle.Contains(nsAllowTimer) || Button != mbLeft) return;
    // The repeat timer is created once, on the first press, and is owned by the button.
    if (!FRepeatTimer) {
        FRepeatTimer = new TTimer(this);
        FRepeatTimer->OnTimer = TNotifyEvent(this, &TNavButtonEh::TimerExpired);
    }
    // The first repeat waits 400 ms. TimerExpired then shortens the interval to 100 ms, and the
    // next press resets it to 400 ms.
    FRepeatTimer->SetInterval(400);
    FRepeatTimer->SetEnabled(true);
}

void TNavButtonEh::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Releasing the mouse stops the repeat before the base class turns the release into a normal
    // click.
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
    TSpeedButton::MouseUp(Button, Shift, X, Y);
}

void TNavButtonEh::TimerExpired(TObject*) {
    FRepeatTimer->SetInterval(100);
    // A repeat clicks only while the button is still down and holds the mouse capture.
    if (FState == bsDown && MouseCapture()) {
        try {
            Click();
        } catch (...) {
            // A failing action stops the timer before the error propagates, so it is not retried
            // every 100 ms.
            FRepeatTimer->SetEnabled(false);
            throw;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TNavDataLinkEh

TNavDataLinkEh::TNavDataLinkEh(TDBGridEhNavigatorPanel* ANav) : FNavigator(ANav) {
    SetVisualControl(true);
}

void TNavDataLinkEh::EditingChanged() {
    // Each notification from the link is forwarded only while it has a navigator.
    if (FNavigator) FNavigator->EditingChanged();
}

void TNavDataLinkEh::DataSetChanged() {
    // Any data set change, such as a record move or a refresh, re-evaluates the buttons and the
    // info panels.
    if (FNavigator) FNavigator->UpdateButtonStates();
}

void TNavDataLinkEh::ActiveChanged() {
    if (FNavigator) FNavigator->ActiveChanged();
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhNavigatorPanel: creation, properties

TDBGridEhNavigatorPanel::TDBGridEhNavigatorPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // csOpaque is set because Paint fills the whole client area itself. csSetCaption is removed so
    // the panel does not show its name as a caption.
    TControlStyle cs = ControlStyle();
    cs.Include(csOpaque);
    cs.Exclude(csSetCaption);
    SetControlStyle(cs);
    // The link and the hints list must exist before CreateParts and InitHints run, because
    // InitHints reads FHints and ActiveChanged reads the link and the buttons.
    FDataLink = std::make_unique<TNavDataLinkEh>(this);
    FHints = std::make_unique<TStringList>();
    FHints->OnChange = TNotifyEvent(this, &TDBGridEhNavigatorPanel::HintsChanged);
    CreateParts();
    InitHints();
    // With no data source yet, this disables every button.
    ActiveChanged();
}

TDBGridEhNavigatorPanel::~TDBGridEhNavigatorPanel() {
    // After a plain delete the link leaves its source in its own destructor, which calls
    // nothing back and reports what raises.
    FDataLink->Detach();
    // Clearing the handler keeps later changes to the list from calling InitHints on a panel that
    // is being torn down.
    FHints->OnChange = nullptr;
}

void TDBGridEhNavigatorPanel::BeforeDestruction() {
    // Leaving the source resizes the data set's buffers, which may raise: here the error
    // reaches the caller of Free().
    FDataLink->Detach();
    // TryFinally lets the base BeforeDestruction run even when clearing the source raises.
    TryFinally([this] { FDataLink->SetDataSource(nullptr); },
               [this] { TCustomControl::BeforeDestruction(); });
}

// This walks up the chain of owners and returns the nearest one that is a grid, or null. Callers
// treat null as having no grid and fall back to defaults.
TCustomDBGridEh* TDBGridEhNavigatorPanel::Grid() const {
    for (TComponent* o = Owner(); o; o = o->Owner())
        if (auto* g = dynamic_cast<TCustomDBGridEh*>(o)) return g;
    return nullptr;
}

void TDBGridEhNavigatorPanel::CreateParts() {
    // Each part is a child TNavButtonEh that takes the panel's flat setting. Passing a paint
    // handler makes the part draw itself instead of acting as a button.
    auto make = [this](TNotifyEvent paint) {
        auto* b = new TNavButtonEh(this);
        b->SetFlat(FFlat);
        b->SetParent(this);
        b->OnPaint = paint;
        return b;
    };
    RecordsInfoPanel = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::PaintInfoPanel));
    NavButtonsDivider = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::PaintDivider));
    // The button's enum value also serves as its image index, so image lists must hold their
    // images in the order First to Refresh.
    for (int i = nbFirstEh; i <= nbRefreshEh; ++i) {
        TNavButtonEh* b = make(nullptr);
        b->SetIndex(TNavigateBtnEh(i));
        b->SetImageIndex(i);
        // This is the first visibility only: UpdateVisibleItems later also requires the
        // gsbiNavigator item.
        b->SetVisible(FVisibleButtons.Contains(TNavigateBtnEh(i)));
        b->OnClick = TNotifyEvent(this, &TDBGridEhNavigatorPanel::ClickHandler);
        b->OnMouseDown = TMouseEvent(this, &TDBGridEhNavigatorPanel::ButtonMouseDown);
        b->SetShowHint(true);
        NavButtons[i] = b;
    }
    NavButtons[nbPriorEh]->SetNavStyle(TNavButtonStyle{nsAllowTimer});
    NavButtons[nbNextEh]->SetNavStyle(TNavButtonStyle{nsAllowTimer});
    // The search divider stays hidden until UpdateVisibleItems finds a search panel control.
    FindEditDivider = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::PaintDivider));
    FindEditDivider->SetVisible(false);
    SelectionInfoDivider = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::PaintDivider));
    SelectionInfoPanel = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::PaintInfoPanel));
    // Left-clicking a value in the selection panel offers to copy it; see SelectionInfoMouseUp.
    SelectionInfoPanel->OnMouseUp = TMouseEvent(this, &TDBGridEhNavigatorPanel::SelectionInfoMouseUp);
    SelectionInfoDivider->SetVisible(false);
    SelectionInfoPanel->SetVisible(false);
}

// Defaults are applied first, then non-empty custom hints override them by position. For example,
// FHints {"", "Back"} keeps button 0's default and gives button 1 "Back". Entries past the tenth
// are ignored.
void TDBGridEhNavigatorPanel::InitHints() {
    // The default list is built once and then reused.
    if (!FDefHints) {
        FDefHints = std::make_unique<TStringList>();
        for (const char16_t* h : DefaultNavHints)
            FDefHints->Add(String::fromUtf16(h));
    }
    for (int i = 0; i < 10; ++i)
        NavButtons[i]->SetHint(FDefHints->Strings(i));
    for (int i = 0; i < std::min(10, FHints->Count()); ++i)
        if (!FHints->Strings(i).isEmpty()) NavButtons[i]->SetHint(FHints->Strings(i));
}

void TDBGridEhNavigatorPanel::HintsChanged(TObject*) {
    InitHints();
}

TStrings* TDBGridEhNavigatorPanel::Hints() {
    // At design time an empty custom list is reported as the defaults, so the property editor
    // starts from them.
    if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csReading) &&
        FHints->Count() == 0) {
        InitHints();
        return FDefHints.get();
    }
    return FHints.get();
}

void TDBGridEhNavigatorPanel::SetHints(TStrings* Value) {
    // InitHints runs first so that FDefHints exists before the comparison.
    InitHints();
    // A list whose text equals the defaults is stored as empty, so FHints holds only real
    // customisations. Either change fires OnChange, which reapplies the hints.
    if (Value && Value->Text() == FDefHints->Text())
        FHints->Clear();
    else
        FHints->Assign(Value);
}

void TDBGridEhNavigatorPanel::SetVisibleButtons(TNavButtonSetEh Value) {
    if (FVisibleButtons == Value) return;
    FVisibleButtons = Value;
    UpdateVisibleItems();
}

void TDBGridEhNavigatorPanel::SetVisibleItems(TGridSBItemsEh Value) {
    if (FVisibleItems == Value) return;
    FVisibleItems = Value;
    UpdateVisibleItems();
    // The grid is repainted because the parts shown beside its scroll bar have changed.
    if (TCustomDBGridEh* g = Grid()) g->Invalidate();
}

TDataSource* TDBGridEhNavigatorPanel::DataSource() const {
    return FDataLink->DataSource();
}

void TDBGridEhNavigatorPanel::SetDataSource(TDataSource* Value) {
    if (DataSource() == Value) return;
    // Free notifications move from the old source to the new one, so Notification can drop the
    // source if it is freed.
    if (TDataSource* old = DataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
    // While loading, this is skipped because Loaded calls ActiveChanged once at the end.
    if (!ComponentState().Contains(csLoading)) ActiveChanged();
}

void TDBGridEhNavigatorPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Freed components are forgotten here so that no dangling pointer is used later.
    if (FDataLink && AComponent == DataSource()) FDataLink->SetDataSource(nullptr);
    if (AComponent == FImages) FImages = nullptr;
    if (AComponent == FDisabledImages) FDisabledImages = nullptr;
    if (AComponent == FSearchPanelControl) FSearchPanelControl = nullptr;
}

void TDBGridEhNavigatorPanel::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    FImages = Value;
    if (Value) Value->FreeNotification(this);
    UpdateVisibleItems();
}

void TDBGridEhNavigatorPanel::SetDisabledImages(TCustomImageList* Value) {
    if (FDisabledImages == Value) return;
    FDisabledImages = Value;
    if (Value) Value->FreeNotification(this);
    UpdateVisibleItems();
}

void TDBGridEhNavigatorPanel::SetFlat(bool Value) {
    if (FFlat == Value) return;
    FFlat = Value;
    // The flat setting reaches every TNavButtonEh child, including the info panels and dividers.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TNavButtonEh*>(Controls(i))) b->SetFlat(Value);
    Invalidate();
}

void TDBGridEhNavigatorPanel::SetBorderColor(TColor Value) {
    if (FBorderColor == Value) return;
    FBorderColor = Value;
    Invalidate();
}

void TDBGridEhNavigatorPanel::SetSearchPanelControl(TDBGridSearchPanelControlEh* Value) {
    if (FSearchPanelControl == Value) return;
    if (FSearchPanelControl) FSearchPanelControl->RemoveFreeNotification(this);
    FSearchPanelControl = Value;
    if (Value) Value->FreeNotification(this);
    UpdateVisibleItems();
}

void TDBGridEhNavigatorPanel::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    if (!ComponentState().Contains(csLoading)) ActiveChanged();
}

void TDBGridEhNavigatorPanel::Loaded() {
    // Work skipped during loading runs once here: ArrangeControls returns 0 while csLoading is
    // set, and SetDataSource and SetEnabled skip ActiveChanged.
    TCustomControl::Loaded();
    ArrangeControls();
    InitHints();
    ActiveChanged();
}

// ---------------------------------------------------------------------------------------------
// Actions and states

void TDBGridEhNavigatorPanel::ClickHandler(TObject* Sender) {
    // Senders that are not navigation buttons are ignored.
    if (auto* b = dynamic_cast<TNavButtonEh*>(Sender)) NavBtnClick(b->Index());
}

void TDBGridEhNavigatorPanel::NavBtnClick(TNavigateBtnEh Index) {
    // The data set acts only when it is active. BeforeAction and OnNavClick fire only at run time,
    // and OnNavClick fires even when the data set is inactive.
    const bool designing = ComponentState().Contains(csDesigning);
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (ds && ds->Active()) {
        if (!designing && BeforeAction) BeforeAction(this, Index);
        TCustomDBGridEh* grid = Grid();
        switch (Index) {
        case nbFirstEh:
            ds->First();
            break;
        case nbPriorEh:
            ds->Prior();
            break;
        case nbNextEh:
            ds->Next();
            break;
        case nbLastEh:
            ds->Last();
            break;
        case nbInsertEh:
            // Without a grid, or when the grid does not allow insert, the new record is appended
            // at the end instead.
            if (grid && grid->AllowedOperations().Contains(alopInsertEh))
                ds->Insert();
            else
                ds->Append();
            break;
        case nbDeleteEh:
            // Selected records go by the grid's own rules and questions.
            if (grid && (grid->Selection()->SelectionType() == gstRecordBookmarks ||
                         grid->Selection()->SelectionType() == gstAll)) {
                DeleteGridSelection(grid, false);
                break;
            }
            // A refused question deletes nothing; the click is still reported below.
            if (!FConfirmDelete || MessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                                              TMsgDlgButtons{mbOK, mbCancel}) != mrCancel)
                ds->Delete();
            break;
        case nbEditEh:
            ds->Edit();
            break;
        case nbPostEh:
            ds->Post();
            break;
        case nbCancelEh:
            ds->Cancel();
            break;
        case nbRefreshEh:
            ds->Refresh();
            break;
        }
    }
    if (!designing && OnNavClick) OnNavClick(this, Index);
}

void TDBGridEhNavigatorPanel::UpdateButtonStates() {
    // Nothing is updated while the panel is being destroyed.
    if (ComponentState().Contains(csDestroying)) return;
    // Until the grid has a window nothing shows the buttons; its first layout sets them.
    if (!Grid() || !Grid()->HandleAllocated()) return;
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // With no active data set, or a disabled panel, every button is off. The info panels are still
    // refreshed, so the record count empties.
    if (!ds || !ds->Active() || !Enabled()) {
        for (TNavButtonEh* b : NavButtons)
            b->SetEnabled(false);
        UpdateInfoPanels();
        return;
    }
    // BOF and Eof are both true for an empty data set. This disables First, Prior, Next and Last,
    // and the !(b && e) term also disables Delete.
    const bool b = ds->BOF(), e = ds->Eof(), m = ds->CanModify();
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    TCustomDBGridEh* grid = Grid();
    // Without a grid, insert, update, delete and append are all taken as allowed.
    const TDBGridEhAllowedOperations ops =
        grid ? grid->AllowedOperations()
             : TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh};
    // A group row stands for no record: nothing to insert beside, edit or delete.
    // (The current node is looked at only while the tree still lists it: data events come in
    // while the tree is being rebuilt.)
    bool g = true;
    if (grid && grid->DataGrouping() && grid->DataGrouping()->IsGroupingWorks()) {
        TGroupDataTreeNodeEh* node = grid->CurGroupDataNode();
        if (node && grid->DataGrouping()->GroupDataTree()->IndexOfVisibleNode(node) >= 0)
            g = node->NodeType() != dntDataGroupEh;
    }
    NavButtons[nbFirstEh]->SetEnabled(!b);
    NavButtons[nbPriorEh]->SetEnabled(!b);
    NavButtons[nbNextEh]->SetEnabled(!e);
    NavButtons[nbLastEh]->SetEnabled(!e);
    // This amounts to m && g && (insert or append allowed). For example, append-only on a data row
    // gives true, and either operation on a group row gives false.
    const bool canInsert = m && (ops.Contains(alopInsertEh) ? g : ops.Contains(alopAppendEh) && g);
    NavButtons[nbInsertEh]->SetEnabled(canInsert);
    NavButtons[nbDeleteEh]->SetEnabled(m && ops.Contains(alopDeleteEh) && g && !(b && e));
    // Edit is off while already editing, and also when the set is empty and no record can be
    // added, because there is nothing to edit.
    NavButtons[nbEditEh]->SetEnabled(m && !editing && ops.Contains(alopUpdateEh) && g &&
                                     !(!canInsert && ds->IsEmpty()));
    // Post and Cancel are enabled only in the edit or insert state of a modifiable set.
    NavButtons[nbPostEh]->SetEnabled(m && editing);
    NavButtons[nbCancelEh]->SetEnabled(m && editing);
    // Refresh follows CanModify.
    NavButtons[nbRefreshEh]->SetEnabled(m);
    UpdateInfoPanels();
}

void TDBGridEhNavigatorPanel::EditingChanged() {
    UpdateButtonStates();
}

void TDBGridEhNavigatorPanel::ActiveChanged() {
    // This reaches the same disabled state as UpdateButtonStates, but it does not wait for the
    // grid's window. So the buttons go off even before the grid has a handle.
    if (ComponentState().Contains(csDestroying)) return;
    if (Enabled() && FDataLink->Active()) {
        UpdateButtonStates();
        return;
    }
    for (TNavButtonEh* b : NavButtons)
        b->SetEnabled(false);
    UpdateInfoPanels();
}

// ---------------------------------------------------------------------------------------------
// Info panels

String TDBGridEhNavigatorPanel::RecordsInfoText() {
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // An inactive or missing data set gives empty text, which shrinks the panel to its minimum
    // width.
    if (!ds || !ds->Active()) return String();
    String t = String::number(ds->RecordCount());
    TCustomDBGridEh* g = Grid();
    // A grid with selected rows adds their count in brackets, for example "120 (3)".
    if (g && g->SelectedRows()->Count() > 0)
        t += QStringLiteral(" (") + String::number(g->SelectedRows()->Count()) + QStringLiteral(")");
    return t;
}

int TDBGridEhNavigatorPanel::InfoWidth(const String& Text, TFont* Font) {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font);
    // The text gets one space of padding on each side.
    int w = c->TextWidth(QStringLiteral(" ") + Text + QStringLiteral(" "));
    TCustomDBGridEh* g = Grid();
    // With an indicator column the panel is at least as wide as it, for example text of 30 px
    // beside a 40 px indicator yields 40.
    if (g && g->Options().Contains(dgIndicator) && w < g->ColWidths(0)) w = g->ColWidths(0);
    return w;
}

int TDBGridEhNavigatorPanel::RecordsInfoWidth() {
    TCustomDBGridEh* g = Grid();
    TFont f;
    if (g) f.Assign(g->Font());
    // The font is one size smaller than the grid's, matching the reduction in PaintInfoPanel, so
    // the measured width fits the drawn text.
    f.SetSize(f.Size() - 1);
    return InfoWidth(RecordsInfoText(), &f);
}

int TDBGridEhNavigatorPanel::SelectionInfoWidth() {
    TCustomDBGridEh* g = Grid();
    // The selection panel is measured in the grid's font at full size, as PaintInfoPanel draws it.
    return InfoWidth(FSelectionInfoPanelText, g ? g->Font() : Font());
}

String TDBGridEhNavigatorPanel::GetSelectionInfoPanelText() {
    // The click spans are cleared first, so every early return below leaves none behind.
    SelectionInfoPanelDataEh.clear();
    TCustomDBGridEh* g = Grid();
    IMemTableEh* mt = g ? g->IntMemTable() : nullptr;
    // Aggregates need a grid backed by an internal mem table and an active data link. Without them
    // there is no text and the panel hides.
    if (!mt || !g->DataLink()->Active()) return String();
    TDBGridEhSelection* sel = g->Selection();
    const bool rect = sel->SelectionType() == gstRectangle;
    String fieldName;
    // Only rectangle and column selections are summarised: the rectangle's leftmost column or the
    // first selected column supplies the field. Any other selection type returns empty.
    if (rect) {
        if (TColumnEh* c = g->DataColumn(sel->Rect()->LeftCol())) fieldName = c->FieldName();
    } else if (sel->SelectionType() == gstColumns) {
        if (sel->Columns()->Count() > 0) fieldName = sel->Columns()->Columns(0)->FieldName();
    } else {
        return String();
    }
    if (fieldName.isEmpty()) return String();
    Variant values[5];
    // All five aggregates are requested. Slots that come back null or empty are skipped when the
    // text is built.
    const Byte funcs = Byte(agfSumEh | agfCountEh | agfAvgEh | agfMinEh | agfMaxEh);
    // A rectangle's records, wherever a sort has put other records between them; a selected
    // column's, every row.
    if (rect && sel->Rect()->HoldsRecords()) {
        const std::vector<TBookmark> rows = sel->Rect()->RowBookmarks();
        // Taking them drops the records that are gone, and with them a rectangle left empty.
        if (sel->SelectionType() != gstRectangle) return String();
        mt->GetAggregatedValuesForBookmarks(rows, fieldName, values, funcs);
    } else if (rect) {
        mt->GetAggregatedValuesForRange(sel->Rect()->TopRow(), sel->Rect()->BottomRow(), fieldName, values,
                                        funcs);
    } else {
        mt->GetAggregatedValuesForRange(TBookmark(), TBookmark(), fieldName, values, funcs);
    }
    TCanvas* c = Canvas();
    // Measuring in the grid's font, from the text's start, makes the spans line up with the text
    // that PaintInfoPanel draws at x = 0.
    c->Font()->Assign(g->Font());
    String text;
    for (int i = 0; i < 5; ++i) {
        if (values[i].IsNull() || values[i].IsEmpty()) continue;
        // Three spaces separate consecutive aggregates.
        if (!text.isEmpty()) text += QStringLiteral("   ");
        text += QStringLiteral(" ") + String::fromUtf16(AggregateLabels[i]) + QStringLiteral(": ");
        const String value = values[i].AsString();
        // Where the value sits in the drawn text, for copying it with a click.
        const int left = c->TextWidth(text);
        text += value;
        // For example, if " Sum: " measures 40 px and " Sum: 12.5" measures 70 px, the item is
        // {"12.5", 40, 70}.
        SelectionInfoPanelDataEh.push_back({value, left, c->TextWidth(text)});
    }
    if (!text.isEmpty()) text += QStringLiteral(" ");
    return text;
}

void TDBGridEhNavigatorPanel::UpdateInfoPanels() {
    if (ComponentState().Contains(csDestroying)) return;
    // The records panel is measured only when it is shown and a window exists for the canvas.
    if (RecordsInfoPanel->Visible() && HandleAllocated()) {
        const int w = RecordsInfoWidth();
        const bool changed = w != RecordsInfoPanel->Width();
        RecordsInfoPanel->SetWidth(w);
        RecordsInfoPanel->Invalidate();
        // The panel is resized only when the width actually changed, so moving between records
        // does not re-lay it out.
        if (changed) ResetWidth();
    }
    // When the selection item is off, or there is no window, the selection panel and its divider
    // hide together.
    if (!FVisibleItems.Contains(gsbiSelAggregationInfoEh) || !HandleAllocated()) {
        SelectionInfoPanel->SetVisible(false);
        SelectionInfoDivider->SetVisible(false);
        return;
    }
    FSelectionInfoPanelText = GetSelectionInfoPanelText();
    const bool show = !FSelectionInfoPanelText.isEmpty();
    SelectionInfoPanel->SetVisible(show);
    SelectionInfoDivider->SetVisible(show);
    // The width is set even when the panel is hidden. OptimalWidth then ignores the hidden panel.
    SelectionInfoPanel->SetWidth(SelectionInfoWidth());
    ResetWidth();
}

void TDBGridEhNavigatorPanel::PaintInfoPanel(TObject* Sender) {
    auto* b = static_cast<TNavButtonEh*>(Sender);
    TCanvas* c = b->Canvas();
    TCustomDBGridEh* g = Grid();
    const TRect r = b->ClientRect();
    // Clear brush style draws the text over the existing background without filling a box behind
    // it.
    c->Brush()->SetStyle(bsClear);
    if (g) c->Font()->Assign(g->Font());
    if (g) c->Font()->SetColor(g->InternalFontColor());
    if (b == RecordsInfoPanel) {
        // Record counts use a font one size smaller and are centred. Selection text is
        // left-aligned at 0, so the click spans from GetSelectionInfoPanelText match what is
        // drawn.
        c->Font()->SetSize(c->Font()->Size() - 1);
        const String t = RecordsInfoText();
        const int x = (r.Width() - c->TextWidth(t)) / 2;
        // "Wg" gives a height that includes both ascender and descender, so the text is centred
        // vertically.
        c->TextOut(x, (r.Height() - c->TextHeight(QStringLiteral("Wg"))) / 2, t);
    } else {
        c->TextOut(0, (r.Height() - c->TextHeight(QStringLiteral("Wg"))) / 2, FSelectionInfoPanelText);
    }
    c->Brush()->SetStyle(bsSolid);
}

void TDBGridEhNavigatorPanel::PaintDivider(TObject* Sender) {
    auto* b = static_cast<TNavButtonEh*>(Sender);
    TCanvas* c = b->Canvas();
    c->Pen()->SetColor(FBorderColor);
    // A divider is a single vertical line on its left edge, in the border colour.
    c->MoveTo(0, 0);
    c->LineTo(0, b->Height());
}

void TDBGridEhNavigatorPanel::SelectionInfoMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft) return;
    for (const TSelectionInfoPanelItemEh& item : SelectionInfoPanelDataEh) {
        // A span's left edge is inclusive and its right edge exclusive. Clicks between values
        // match nothing and do nothing.
        if (X < item.Left || X >= item.Right) continue;
        TDBGridEhRes* res = DBGridEhRes();
        // The value is handed to the copy menu item through its hint. The menu then opens at the
        // cursor in screen coordinates.
        res->Copy1->SetHint(item.Text);
        const TPoint p = SelectionInfoPanel->ClientToScreen(TPoint(X, Y));
        res->PopupMenu1->Popup(p.X, p.Y);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

int TDBGridEhNavigatorPanel::VisibleButtonCount() const {
    int n = 0;
    // Only the ten navigation buttons are counted, not the info panels or dividers.
    for (TNavButtonEh* b : NavButtons)
        if (b->Visible()) ++n;
    return n;
}

void TDBGridEhNavigatorPanel::UpdateVisibleItems() {
    RecordsInfoPanel->SetVisible(FVisibleItems.Contains(gsbiRecordsInfoEh));
    bool anyButton = false;
    for (int i = 0; i < 10; ++i) {
        // A button shows only when it is in FVisibleButtons and the navigator item is on. Image
        // lists are pushed to every button, whether shown or not.
        const bool v = FVisibleButtons.Contains(TNavigateBtnEh(i)) && FVisibleItems.Contains(gsbiNavigator);
        NavButtons[i]->SetVisible(v);
        NavButtons[i]->SetImages(FImages);
        NavButtons[i]->SetDisabledImages(FDisabledImages);
        anyButton = anyButton || v;
    }
    // The divider between the records panel and the buttons appears only when both are shown.
    NavButtonsDivider->SetVisible(RecordsInfoPanel->Visible() && anyButton);
    FindEditDivider->SetVisible(FSearchPanelControl && (RecordsInfoPanel->Visible() || anyButton));
    UpdateInfoPanels();
    ArrangeControls();
    // ResetWidth needs a parent and a window, because OptimalWidth returns 0 without a handle.
    if (Parent() && HandleAllocated()) ResetWidth();
    Invalidate();
}

int TDBGridEhNavigatorPanel::ArrangeControls() {
    // The method returns 0 while loading or before the parts exist. Otherwise it returns the total
    // width laid out.
    if (ComponentState().Contains(csLoading) || !NavButtons[nbRefreshEh]) return 0;
    // Buttons are square: their width is the client height.
    ButtonWidth = Height();
    const int h = ClientHeight();
    const bool rtl = UseRightToLeftAlignment();
    const int cw = ClientWidth();
    int x = 0;
    // Places a part of width W at the running position (mirrored in right-to-left layout).
    auto place = [&](TControl* c, int w) {
        if (rtl)
            c->SetBounds(cw - x - w, 0, w, h);
        else
            c->SetBounds(x, 0, w, h);
        x += w;
    };
    if (RecordsInfoPanel->Visible()) place(RecordsInfoPanel, RecordsInfoPanel->Width());
    if (NavButtonsDivider->Visible()) place(NavButtonsDivider, DividerWidth());
    static const TNavigateBtnEh ltrOrder[10] = {nbFirstEh,  nbPriorEh, nbNextEh, nbLastEh,   nbInsertEh,
                                                nbDeleteEh, nbEditEh,  nbPostEh, nbCancelEh, nbRefreshEh};
    // Parts are placed from the right in right-to-left mode, so this order puts Last at the far
    // right. The four movement buttons then read First, Prior, Next, Last from left to right, as
    // in left-to-right mode.
    static const TNavigateBtnEh rtlOrder[10] = {nbLastEh,   nbNextEh, nbPriorEh, nbFirstEh,  nbInsertEh,
                                                nbDeleteEh, nbEditEh, nbPostEh,  nbCancelEh, nbRefreshEh};
    for (TNavigateBtnEh i : rtl ? rtlOrder : ltrOrder) {
        TNavButtonEh* b = NavButtons[i];
        if (b->Visible())
            place(b, h);
        else
            b->SetBounds(cw + 10, 0, h, h);
    }
    // The search divider goes with the search panel: without it, it would end the buttons in
    // an empty line.
    if (FindEditDivider->Visible() && SearchPanelShown())
        place(FindEditDivider, DividerWidth());
    else
        FindEditDivider->SetBounds(cw + 10, 0, DividerWidth(), h);
    // The search panel's width comes from its own autosize for this height. When it is hidden it
    // is collapsed to an empty rectangle.
    if (FSearchPanelControl) {
        if (FSearchPanelControl->Visible())
            place(FSearchPanelControl, FSearchPanelControl->CalcAutoWidthForHeight(h));
        else
            FSearchPanelControl->SetBounds(0, 0, 0, 0);
    }
    // The selection divider and panel are placed as a pair, keyed on the divider, because
    // UpdateInfoPanels toggles them together.
    if (SelectionInfoDivider->Visible()) {
        place(SelectionInfoDivider, DividerWidth());
        place(SelectionInfoPanel, SelectionInfoPanel->Width());
    }
    return x;
}

bool TDBGridEhNavigatorPanel::SearchPanelShown() const {
    return FSearchPanelControl && FSearchPanelControl->Visible();
}

// The visible widths are added in the same way ArrangeControls lays them out, plus the difference
// between outer and client width. For example, records 50, divider 1 and four 20-pixel buttons
// give 131 plus that border.
int TDBGridEhNavigatorPanel::OptimalWidth() {
    if (!HandleAllocated()) return 0;
    int w = 0;
    if (RecordsInfoPanel->Visible()) w += RecordsInfoPanel->Width();
    if (NavButtonsDivider->Visible()) w += DividerWidth();
    w += ClientHeight() * VisibleButtonCount();
    if (SelectionInfoPanel->Visible()) w += DividerWidth() + SelectionInfoPanel->Width();
    if (SearchPanelShown()) {
        if (FindEditDivider->Visible()) w += DividerWidth();
        w += FSearchPanelControl->CalcAutoWidthForHeight(ClientHeight());
    }
    return w + (Width() - ClientWidth());
}

void TDBGridEhNavigatorPanel::ResetWidth() {
    int w = OptimalWidth();
    // The width is capped by the room the scroll bar panel has left, and a negative room counts as
    // 0.
    if (auto* pc = dynamic_cast<TDBGridEhScrollBarPanelControl*>(Parent()))
        w = std::min(w, std::max(0, pc->MaxSizeForExtraPanel()));
    SetWidth(w);
}

// ---------------------------------------------------------------------------------------------
// Keyboard, painting

void TDBGridEhNavigatorPanel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        // Asking for arrow keys makes Left and Right reach KeyDown instead of moving focus between
        // controls.
        Message.Result = DLGC_WANTARROWS;
        return;
    case WM_SIZE:
    case CM_BIDIMODECHANGED: // the parts run from the other side now
        TCustomControl::WndProc(Message);
        ArrangeControls();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::WndProc(Message);
        // Focus changes repaint the focused button, so its focus rectangle appears or disappears.
        NavButtons[FFocusedButton]->Invalidate();
        return;
    case WM_NCPAINT:
        TCustomControl::WndProc(Message);
        // The border is drawn after the default non-client painting so that it is not painted
        // over.
        PaintBorder(reinterpret_cast<HDC>(Message.WParam));
        return;
    case CM_PARENTFONTCHANGED:
        TCustomControl::WndProc(Message);
        // The search box writes in the grid's typeface.
        if (FSearchPanelControl && Grid()) {
            TFont* f = FSearchPanelControl->FindEditor()->Font();
            f->SetName(Grid()->Font()->Name());
            f->SetCharset(Grid()->Font()->Charset());
        }
        return;
    }
    TCustomControl::WndProc(Message);
}

void TDBGridEhNavigatorPanel::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    const TNavigateBtnEh old = FFocusedButton;
    switch (Key) {
    case VK_SPACE:
        // Space clicks the focused button only if it is enabled.
        if (NavButtons[FFocusedButton]->Enabled()) NavButtons[FFocusedButton]->Click();
        return;
    case VK_LEFT:
        // Left and Right move to the nearest visible button in enum order and stop at the ends
        // without wrapping. Other keys leave the focus where it is.
        for (int i = int(FFocusedButton) - 1; i >= nbFirstEh; --i)
            if (NavButtons[i]->Visible()) {
                FFocusedButton = TNavigateBtnEh(i);
                break;
            }
        break;
    case VK_RIGHT:
        for (int i = int(FFocusedButton) + 1; i <= nbRefreshEh; ++i)
            if (NavButtons[i]->Visible()) {
                FFocusedButton = TNavigateBtnEh(i);
                break;
            }
        break;
    default:
        return;
    }
    if (old != FFocusedButton) {
        NavButtons[old]->Invalidate();
        NavButtons[FFocusedButton]->Invalidate();
    }
}

void TDBGridEhNavigatorPanel::ButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
    const TNavigateBtnEh old = FFocusedButton;
    // The grid is offered focus first. The pressed button then becomes the focused one, and the
    // panel takes focus only when it is a tab stop and can be focused.
    if (TCustomDBGridEh* g = Grid()) static_cast<TCustomDBAxisGridEh*>(g)->TryAcquireFocus();
    FFocusedButton = static_cast<TNavButtonEh*>(Sender)->Index();
    if (TabStop() && CanFocus()) {
        SetFocus();
        NavButtons[old]->Invalidate();
        NavButtons[FFocusedButton]->Invalidate();
    }
}

void TDBGridEhNavigatorPanel::Paint() {
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    TCustomDBGridEh* g = Grid();
    if (g && g->Flat()) {
        // A flat grid gets a vertical gradient from its internal colour to its fixed colour.
        // Otherwise the panel uses a plain fill.
        PaintVerticalGradient(c, r, g->InternalColor(), g->FixedColor());
    } else {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
}

TRect TDBGridEhNavigatorPanel::NonClientMargins() {
    // One pixel is reserved at the top and on the right, for the two lines that PaintBorder draws
    // there.
    return TRect(0, 1, 1, 0);
}

void TDBGridEhNavigatorPanel::PaintBorder(HDC DC) {
    // The top and right border lines, outside the client area.
    QPainter* p = DC ? DCPainter(DC) : nullptr;
    // Without a device context, or a painter for it, no border is drawn.
    if (!p) return;
    p->save();
    p->setPen(ColorToQColor(FBorderColor));
    p->drawLine(0, 0, Width() - 1, 0);
    p->drawLine(Width() - 1, 0, Width() - 1, Height() - 1);
    p->restore();
}

KVT_REGISTER_CLASS(TNavButtonEh)
KVT_REGISTER_CLASS(TDBGridEhNavigatorPanel)
