// Page control and tab sheets, status bar, list view and month calendar.

#include "platform/ui/ComCtrls.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"
#include "platform/ui/WinApi.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

// ---------------------------------------------------------------------------------------------
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    // A sheet accepts child controls and is client-aligned, so it fills the page control's
    // DisplayRect.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents,
                     csSetCaption,      csDoubleClicks, csParentBackground};
    FColor = clBtnFace;
    FBrush->SetColor(FColor);
    // A sheet starts hidden. ShowActivePage makes only the active sheet visible.
    FVisible = false;
    FAlign = alClient;
}

TTabSheet::~TTabSheet() {
    // A sheet still registered with a page control leaves it here, so the control keeps no pointer
    // to a destroyed sheet and picks another active page.
    if (FPageControl) DestructorCleanup(this, [this] { FPageControl->RemovePage(this); });
}

// Leaves the old control before reparenting. If reparenting also inserts the sheet through
// CM_CONTROLLISTCHANGE, InsertPage's duplicate check makes the second insertion do nothing.
void TTabSheet::SetPageControl(TPageControl* v) {
    if (FPageControl == v) return;
    if (FPageControl) FPageControl->RemovePage(this);
    SetParent(v);
    if (v) v->InsertPage(this);
}

// Counts every page, including those with hidden tabs. For pages A (tab hidden), B and C, C has
// PageIndex 2 but TabIndex 1.
int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    auto& p = FPageControl->FPages;
    auto it = std::find(p.begin(), p.end(), this);
    return it == p.end() ? -1 : int(it - p.begin());
}

int TTabSheet::TabIndex() const {
    // A page whose tab is hidden has no tab position, so -1 is returned. Only earlier pages with
    // visible tabs are counted.
    if (!FPageControl || !FTabVisible) return -1;
    int n = 0;
    for (auto* p : FPageControl->FPages) {
        if (p == this) return n;
        if (p->FTabVisible) ++n;
    }
    return -1;
}

// The tab bar is rebuilt, but the active page is not changed, even when its own tab is hidden.
void TTabSheet::SetTabVisible(bool v) {
    if (FTabVisible == v) return;
    FTabVisible = v;
    if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    // The base handler runs first so Caption() already holds the new text when the tabs are
    // rebuilt.
    case CM_TEXTCHANGED:
        TWinControl::Dispatch(Message);
        if (FPageControl) FPageControl->UpdateTabs();
        return;
    case CM_SHOWINGCHANGED:
        // FShowing is updated by the base handler, so OnShow or OnHide is chosen from the new
        // state.
        TWinControl::Dispatch(Message);
        if (FShowing) {
            if (OnShow) OnShow(this);
        } else if (OnHide) {
            OnHide(this);
        }
        return;
    }
    TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
namespace {
// The tab bar never takes the focus itself; while its page control has it, the current tab shows
// the focus rectangle, so that a keyboard user sees where the arrows will act.
class TPageTabBar : public QTabBar {
public:
    TPageTabBar(QWidget* parent, TPageControl* owner) : QTabBar(parent), FOwner(owner) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QTabBar::paintEvent(e);
        const int i = currentIndex();
        // Draws nothing extra when no tab is current or the page control lacks the focus.
        if (i < 0 || !GuardedAnswer([this] { return FOwner->Focused(); })) return;
        QPainter p(this);
        QStyleOptionFocusRect o;
        o.initFrom(this);
        // The focus rectangle is inset 3 px on each side of the current tab.
        o.rect = tabRect(i).adjusted(3, 3, -3, -3);
        o.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }

private:
    // The page control that created the bar; it is not owned here.
    TPageControl* FOwner;
};
} // namespace

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
    FControlStyle = {csDoubleClicks, csOpaque, csParentBackground};
    // Tab stop lets the control itself take the focus, so arrow keys and Ctrl+Tab reach its
    // WM_KEYDOWN handling.
    FTabStop = true;
    FColor = clBtnFace;
    FBrush->SetColor(FColor);
    SetBounds(0, 0, 289, 193);
}

// Pages are detached first so their destructors do not call RemovePage on this control while it is
// going away.
TPageControl::~TPageControl() {
    for (auto* p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
}

void TPageControl::CreateWnd() {
    TCustomControl::CreateWnd();
    // The bar is a child of the control's widget and is made anew with each window.
    FTabBar = new TPageTabBar(FWidget, this);
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    // NoFocus keeps the focus on the page control, which handles the keys itself.
    FTabBar->setFocusPolicy(Qt::NoFocus);
    FTabBar->setFont(Font()->ToQFont());
    // Only selections made on the bar itself reach UserSelectedTab. Programmatic setCurrentIndex
    // calls raise FSyncing first, so they do not loop back.
    QObject::connect(FTabBar, &QTabBar::currentChanged, FTabBar, Guarded([this](int i) {
                         if (!FSyncing) UserSelectedTab(i);
                     }));
    UpdateTabs();
}

// Before the bar exists, the height is estimated from the font (its height plus 10), so
// DisplayRect works before a window is made.
int TPageControl::TabHeight() {
    if (FTabBar) return FTabBar->sizeHint().height();
    QFontMetrics fm(Font()->ToQFont());
    return fm.height() + 10;
}

// For a 289x193 client with 20 px tabs, the top becomes 20. Inflate gives 4,24,285,189, and the
// top is then raised to 22.
TRect TPageControl::DisplayRect() {
    TRect r = ClientRect();
    r.Top += TabHeight();
    r.Inflate(-4, -4);
    r.Top -= 2;
    return r;
}

void TPageControl::AdjustClientRect(TRect& Rect) {
    // Aligned children are placed within DisplayRect, under the tabs, instead of the whole client
    // area.
    Rect = DisplayRect();
}

// A page already present is ignored. New pages go last. The first page with a visible tab becomes
// active when none is.
void TPageControl::InsertPage(TTabSheet* Page) {
    if (std::find(FPages.begin(), FPages.end(), Page) != FPages.end()) return;
    FPages.push_back(Page);
    Page->FPageControl = this;
    UpdateTabs();
    if (!FActivePage && Page->FTabVisible) SetActivePage(Page);
}

void TPageControl::RemovePage(TTabSheet* Page) {
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end()) return;
    TTabSheet* next = nullptr;
    // The successor is found while the page is still listed, because FindNextPage starts from its
    // position.
    if (FActivePage == Page) next = FindNextPage(Page, true, true);
    // FindNextPage returns the page itself when it is the only one with a visible tab, and that
    // must not stay active.
    if (next == Page) next = nullptr;
    FPages.erase(it);
    Page->FPageControl = nullptr;
    if (FActivePage == Page) {
        // Cleared first so SetActivePage does not stop on equality and does not treat the removed
        // page as holding the focus.
        FActivePage = nullptr;
        SetActivePage(next);
    }
    UpdateTabs();
}

// Does nothing until CreateWnd has made the bar.
void TPageControl::UpdateTabs() {
    if (!FTabBar) return;
    // Removing and adding tabs moves the bar's current index. FSyncing keeps those moves from
    // reaching UserSelectedTab.
    ++FSyncing;
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    for (auto* p : FPages)
        if (p->FTabVisible) FTabBar->addTab(p->Caption());
    FTabBar->setCurrentIndex(TabIndex());
    QSize s = FTabBar->sizeHint();
    // The bar keeps its natural size but is clipped to the control width less 4 px, starting 2 px
    // in. With width 100 and a 150 px hint it gets 96 px.
    FTabBar->setGeometry(2, 0, std::min(s.width(), std::max(0, FWidth - 4)), s.height());
    // With no visible tabs the bar is hidden rather than shown empty.
    FTabBar->setVisible(FTabBar->count() > 0);
    --FSyncing;
    // Realign is needed because the tab height, and with it DisplayRect, may have changed.
    Realign();
    Invalidate();
}

void TPageControl::ShowActivePage() {
    // Every other page is hidden first, so only one sheet is ever shown.
    for (auto* p : FPages)
        if (p != FActivePage) p->SetVisible(false);
    if (FActivePage) {
        FActivePage->BringToFront();
        FActivePage->SetVisible(true);
    }
}

void TPageControl::SetActivePage(TTabSheet* Page) {
    // A page of another control is ignored. OnChanging and OnChange are not fired here; only
    // SelectNextPage and UserSelectedTab fire them.
    if (Page && Page->FPageControl != this) return;
    if (FActivePage == Page) return;
    // Moving away from a page that holds the focus keeps the focus in the form.
    TCustomForm* form = GetParentForm(this);
    // This is decided before switching, while the old page still counts as containing the form's
    // active control.
    bool hadFocus = form && FActivePage && FActivePage->ContainsControl(form->ActiveControl());
    FActivePage = Page;
    ShowActivePage();
    if (hadFocus && form) {
        // Focus goes to the first tab-stop control of the new page. If it has none or cannot be
        // focused, the focus is not moved.
        if (Page && Page->CanFocus())
            if (TWinControl* c = Page->FindNextControl(nullptr, true, true, false)) c->SetFocus();
    }
    if (FTabBar) {
        ++FSyncing;
        FTabBar->setCurrentIndex(TabIndex());
        --FSyncing;
    }
    Invalidate();
}

int TPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}
void TPageControl::SetActivePageIndex(int v) {
    // An out-of-range index leaves no page active and all pages hidden.
    SetActivePage(v >= 0 && v < int(FPages.size()) ? FPages[size_t(v)] : nullptr);
}
int TPageControl::TabIndex() const {
    return FActivePage ? FActivePage->TabIndex() : -1;
}
void TPageControl::SetTabIndex(int v) {
    // Counts only pages with visible tabs. An index past them leaves no page active.
    int n = 0;
    for (auto* p : FPages)
        if (p->FTabVisible) {
            if (n == v) {
                SetActivePage(p);
                return;
            }
            ++n;
        }
    SetActivePage(nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) {
    int n = int(FPages.size());
    if (n == 0) return nullptr;
    // A page not in the list gives start n, which is replaced so the first step lands on index 0
    // going forward or on the last page going back.
    int start = int(std::find(FPages.begin(), FPages.end(), CurPage) - FPages.begin());
    if (start == n) start = GoForward ? n - 1 : 0;
    int i = start;
    for (int k = 0; k < n; ++k) {
        // Adding n before subtracting keeps the modulo non-negative. With 3 pages, going back from
        // 0 gives 2.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TTabSheet* p = FPages[size_t(i)];
        // May return CurPage itself after a full turn. Returns nullptr when no page has a visible
        // tab and the check is on.
        if (!CheckTabVisible || p->FTabVisible) return p;
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
    TTabSheet* p = FindNextPage(FActivePage, GoForward, CheckTabVisible);
    // OnChanging is consulted only when a different page exists. OnChange follows the switch.
    if (p && p != FActivePage && CanChange()) {
        SetActivePage(p);
        Change();
    }
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}
void TPageControl::Change() {
    if (OnChange) OnChange(this);
}

// The bar has already moved when this runs. On a veto it is set back to the active tab under
// FSyncing, so the restore is not taken as another selection.
void TPageControl::UserSelectedTab(int Tab) {
    if (!CanChange()) {
        ++FSyncing;
        FTabBar->setCurrentIndex(TabIndex());
        --FSyncing;
        return;
    }
    SetTabIndex(Tab);
    Change();
}

void TPageControl::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(FColor);
    c->FillRect(ClientRect());
    TRect frame = ClientRect();
    // The frame starts 2 px above the bottom of the tabs, so the tabs overlap its top edge.
    frame.Top += TabHeight() - 2;
    QPainter* p = DCPainter(c->Handle());
    // The platform style's tab-widget frame is used when themes are on and the canvas has a
    // painter; otherwise a raised edge is drawn.
    if (ThemesInUse() && p && QApplication::style()) {
        QStyleOptionTabWidgetFrame opt;
        opt.rect = QRect(frame.Left, frame.Top, frame.Width(), frame.Height());
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled;
        opt.shape = QTabBar::RoundedNorth;
        opt.lineWidth = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        if (FTabBar) opt.tabBarSize = FTabBar->sizeHint();
        opt.tabBarRect = FTabBar ? FTabBar->geometry() : QRect();
        QApplication::style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, p, nullptr);
    } else {
        DrawEdge(c->Handle(), &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
}

void TPageControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SIZE:
        TCustomControl::Dispatch(Message);
        // The tab bar's width depends on the control's width, so it is laid out again after a
        // resize.
        if (FTabBar) UpdateTabs();
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(Message);
        if (FTabBar) FTabBar->setFont(Font()->ToQFont()), UpdateTabs();
        return;
    // Sheets added or removed as children become or stop being pages. The message is consumed for
    // every control and is not passed on.
    case CM_CONTROLLISTCHANGE: {
        TCMControlListChange m(Message);
        if (auto* s = dynamic_cast<TTabSheet*>(m.Control())) {
            if (m.Inserting())
                InsertPage(s);
            else
                RemovePage(s);
        }
        return;
    }
    case WM_GETDLGCODE:
        // Asking for arrows keeps dialog navigation from taking Left and Right, which switch pages
        // here.
        Message.Result = DLGC_WANTARROWS;
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::Dispatch(Message);
        // The bar repaints so the focus rectangle appears or disappears with the control's focus.
        if (FTabBar) FTabBar->update();
        return;
    case CM_DIALOGKEY: {
        // Ctrl+Tab reaches the form as a dialog key when a control on a page has the focus.
        TWMKey k(Message);
        TShiftState s = KeyDataToShiftState(k.KeyData());
        TCustomForm* form = GetParentForm(this);
        // Ctrl+Tab moves forward and Ctrl+Shift+Tab back, but only while this control or a control
        // inside it is the form's focus. Result 1 marks the key as taken.
        if (k.CharCode() == VK_TAB && s.Contains(ssCtrl) && form &&
            (Focused() || ContainsControl(form->ActiveControl()))) {
            SelectNextPage(!s.Contains(ssShift));
            Message.Result = 1;
            return;
        }
        break;
    }
    case WM_KEYDOWN: {
        TWMKey k(Message);
        TShiftState s = KeyDataToShiftState(k.KeyData());
        // Keys reaching the control directly: Ctrl+Tab as above, and Left and Right step to the
        // previous or next page.
        if (k.CharCode() == VK_TAB && s.Contains(ssCtrl)) {
            SelectNextPage(!s.Contains(ssShift));
            return;
        }
        if (k.CharCode() == VK_LEFT || k.CharCode() == VK_RIGHT) {
            SelectNextPage(k.CharCode() == VK_RIGHT);
            return;
        }
        break;
    }
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TStatusPanel::TStatusPanel(TCollection* Collection) : TCollectionItem(Collection) {}
void TStatusPanel::Assign(TPersistent* Source) {
    // Fields are copied directly so one Changed call covers all of them.
    if (auto* s = dynamic_cast<TStatusPanel*>(Source)) {
        FText = s->FText, FWidth = s->FWidth, FAlignment = s->FAlignment, FBevel = s->FBevel,
        FStyle = s->FStyle;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}
void TStatusPanel::SetText(const String& v) {
    if (FText == v) return;
    FText = v;
    Changed(false);
}
void TStatusPanel::SetWidth(int v) {
    // There is no equality check, so setting the same width still notifies.
    FWidth = v;
    Changed(true);
}
void TStatusPanel::SetAlignment(TAlignment v) {
    FAlignment = v;
    Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    FStyle = v;
    Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* StatusBar)
    : TCollection(CollectionItemClassOf<TStatusPanel>()), FStatusBar(StatusBar) {}
TPersistent* TStatusPanels::GetOwner() {
    return FStatusBar;
}
void TStatusPanels::Update(TCollectionItem*) {
    // Any change to any panel repaints the whole bar.
    if (FStatusBar) FStatusBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner) {
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    FColor = clBtnFace;
    FBrush->SetColor(FColor);
    FPanels = std::make_unique<TStatusPanels>(this);
    QFontMetrics fm(Font()->ToQFont());
    // The height is at least 19 px, or the font height plus 6 when that is larger.
    SetBounds(0, 0, 0, std::max(19, fm.height() + 6));
    SetAlign(alBottom);
}
TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool v) {
    FSimplePanel = v;
    Invalidate();
}

TRect TStatusBar::PanelRect(int Index) {
    int x = 0;
    int n = FPanels->Count();
    for (int i = 0; i < n; ++i) {
        TStatusPanel* p = FPanels->Items(i);
        int w = i == n - 1 ? std::max(p->Width(), FWidth - x) : p->Width();
        if (i == Index) return {x, 2, x + w - (i == n - 1 ? 0 : 2), FHeight};
        x += w;
    }
    // An index past the panels gives an empty rectangle.
    return {};
}

void TStatusBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(FColor);
    c->FillRect(ClientRect());
    c->Font()->Assign(Font());
    HDC dc = c->Handle();
    auto text = [&](TRect r, const String& s, TAlignment a) {
        // 3 px of horizontal padding. The text is single-line and vertically centred, ends in an
        // ellipsis when cut, and shows '&' literally.
        r.Inflate(-3, 0);
        UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                 (a == taRightJustify ? UINT(DT_RIGHT)
                  : a == taCenter     ? UINT(DT_CENTER)
                                      : UINT(DT_LEFT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SelectObject(dc, Font()->Handle());
        DrawText(dc, s, -1, &r, f);
    };
    // Simple mode, or a bar without panels, draws one text across the full width: SimpleText in
    // simple mode, Text otherwise.
    if (FSimplePanel || FPanels->Count() == 0) {
        TRect r{0, 2, FWidth, FHeight};
        text(r, FSimplePanel ? FSimpleText : FText, taLeftJustify);
    } else {
        for (int i = 0; i < FPanels->Count(); ++i) {
            TStatusPanel* p = FPanels->Items(i);
            TRect r = PanelRect(i);
            if (p->Bevel() != pbNone) {
                TRect e = r;
                DrawEdge(dc, &e, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
            }
            // Owner-draw panels fall back to plain text when no OnDrawPanel handler is set.
            if (p->Style() == psOwnerDraw && OnDrawPanel)
                OnDrawPanel(this, p, r);
            else
                text(r, p->Text(), p->Alignment());
        }
    }
    TCustomForm* f = GetParentForm(this);
    // The grip is drawn only on resizable forms, as a square of at most 16 px in the bottom-right
    // corner.
    if (FSizeGrip && f && (f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSizeToolWin) &&
        QApplication::style()) {
        if (QPainter* p = DCPainter(dc)) {
            QStyleOption opt;
            int g = std::min(FHeight, 16);
            opt.rect = QRect(FWidth - g, FHeight - g, g, g);
            opt.palette = QApplication::palette();
            QApplication::style()->drawControl(QStyle::CE_SizeGrip, &opt, p, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------------
TListColumn::TListColumn(TCollection* Collection) : TCollectionItem(Collection) {}
void TListColumn::SetCaption(const String& v) {
    FCaption = v;
    Changed(false);
}
// While the tree exists its live width is returned, which the user may have dragged. Otherwise the
// stored width is returned.
int TListColumn::Width() const {
    if (auto* cols = dynamic_cast<TListColumns*>(Collection()))
        if (TListView* lv = cols->ListView(); lv && lv->HandleAllocated())
            if (auto* t = qobject_cast<QTreeWidget*>(lv->Widget())) return t->columnWidth(Index());
    return FWidth;
}
void TListColumn::SetWidth(int v) {
    // DestroyWnd writes live widths back through this setter before the tree goes, so a recreated
    // tree gets them.
    FWidth = v;
    Changed(false);
}
void TListColumn::SetAlignment(TAlignment v) {
    FAlignment = v;
    Changed(false);
}

TListColumns::TListColumns(TListView* Owner)
    : TCollection(CollectionItemClassOf<TListColumn>()), FOwner(Owner) {}
TPersistent* TListColumns::GetOwner() {
    return FOwner;
}
void TListColumns::Update(TCollectionItem*) {
    // Any column change resynchronises both the columns and all rows.
    if (FOwner) FOwner->ItemsChanged();
}

TListItem::TListItem(TListItems* Owner) : FOwner(Owner) {
    FSubItems = std::make_unique<TStringList>();
    // Editing SubItems refreshes the item's row through Update.
    FSubItems->OnChange = TNotifyEvent(this, &TListItem::SubItemsChanged);
}
// Freed on its own, the item leaves its list and the list view's focus first: Free() does so
// while the item is whole, where the list view's update may raise; a plain delete only in the
// destructor, which reports what the update raises.
void TListItem::BeforeDestruction() {
    // LeaveList clears FOwner, so the destructor that follows finds nothing left to do.
    LeaveList();
    TPersistent::BeforeDestruction();
}
TListItem::~TListItem() {
    // Acts only when BeforeDestruction did not already detach the item.
    if (FOwner) DestructorCleanup(this, [this] { LeaveList(); });
}
void TListItem::LeaveList() {
    if (!FOwner) return;
    TListItems* list = FOwner;
    // FOwner is cleared first, so a second call during ItemsChanged returns at once.
    FOwner = nullptr;
    const auto it = std::find(list->FItems.begin(), list->FItems.end(), this);
    if (it == list->FItems.end()) return;
    list->FItems.erase(it);
    if (TListView* lv = list->FOwner) {
        // The view must not keep focusing an item that is leaving.
        if (lv->FFocused == this) lv->FFocused = nullptr;
        lv->ItemsChanged();
    }
}
TListView* TListItem::ListView() const {
    return FOwner ? FOwner->Owner() : nullptr;
}
void TListItem::SubItemsChanged(TObject*) {
    Update();
}
void TListItem::Update() {
    // Only the item's own row is refreshed, not the whole list.
    if (TListView* lv = ListView()) lv->ItemChanged(this);
}
void TListItem::SetCaption(const String& v) {
    if (FCaption == v) return;
    FCaption = v;
    Update();
}
int TListItem::Index() const {
    return FOwner ? FOwner->IndexOf(this) : -1;
}
void TListItem::SetImageIndex(int v) {
    FImageIndex = v;
    Update();
}
void TListItem::SetChecked(bool v) {
    FChecked = v;
    Update();
}
bool TListItem::Selected() const {
    TListView* lv = ListView();
    // While the tree exists its row selection is authoritative. FSelected holds the state without
    // a handle and is kept in step by SelectionFromWidget and DestroyWnd.
    if (lv && lv->HandleAllocated()) {
        auto* t = qobject_cast<QTreeWidget*>(lv->Widget());
        int i = Index();
        if (t && i >= 0 && i < t->topLevelItemCount()) return t->topLevelItem(i)->isSelected();
    }
    return FSelected;
}
void TListItem::SetSelected(bool v) {
    TListView* lv = ListView();
    // In single-select mode every other selected item is deselected first, each with its own
    // OnSelectItem(false).
    if (v && lv && !lv->MultiSelect())
        for (auto* o : FOwner->FItems)
            if (o != this && o->FSelected) {
                o->FSelected = false;
                if (lv->OnSelectItem) lv->OnSelectItem(lv, o, false);
            }
    bool changed = FSelected != v;
    FSelected = v;
    if (lv) {
        lv->SyncSelection();
        // OnSelectItem reports this item only when its state actually changed.
        if (changed && lv->OnSelectItem) lv->OnSelectItem(lv, this, v);
    }
}
bool TListItem::Focused() const {
    return ListView() && ListView()->ItemFocused() == this;
}
void TListItem::Delete() {
    // Destroys the item. An item outside any list is left alone.
    if (FOwner) FOwner->Delete(Index());
}
TRect TListItem::DisplayRect() {
    TListView* lv = ListView();
    if (!lv || !lv->HandleAllocated()) return {};
    auto* t = qobject_cast<QTreeWidget*>(lv->Widget());
    if (!t || Index() < 0) return {};
    // The row rectangle is in viewport coordinates. Adding the viewport's offset inside the tree
    // (header, frame) makes it relative to the control's widget.
    QRect r = t->visualItemRect(t->topLevelItem(Index()));
    QPoint o = t->viewport()->mapTo(t, QPoint(0, 0));
    return Bounds(r.x() + o.x(), r.y() + o.y(), r.width(), r.height());
}

TListItems::~TListItems() {
    for (auto* i : FItems) {
        // Clearing FOwner first makes LeaveList do nothing, so deleting does not erase from the
        // vector being iterated.
        i->FOwner = nullptr;
        delete i;
    }
}
TListItem* TListItems::Add() {
    // Insert at Count() appends. AddItem also clamps any out-of-range index to the end, so
    // Insert(-1) appends too.
    return Insert(Count());
}
TListItem* TListItems::Insert(int Index) {
    auto* i = new TListItem(this);
    return AddItem(i, Index);
}
TListItem* TListItems::AddItem(TListItem* Item, int Index) {
    if (Index < 0 || Index > Count()) Index = Count();
    // The list takes ownership; the item is deleted by Delete or by the list's destructor.
    Item->FOwner = this;
    FItems.insert(FItems.begin() + Index, Item);
    if (FOwner) FOwner->ItemsChanged();
    return Item;
}
void TListItems::Delete(int Index) {
    // A bad index throws EListError here, before anything is changed.
    TListItem* i = Item(Index);
    if (FOwner && FOwner->FFocused == i) FOwner->FFocused = nullptr;
    FItems.erase(FItems.begin() + Index);
    // FOwner is cleared before delete so the item's destruction does not try to leave the list
    // again.
    i->FOwner = nullptr;
    delete i;
    if (FOwner) FOwner->ItemsChanged();
}
void TListItems::Clear() {
    // The view is rebuilt once, at EndUpdate, not after every deletion.
    BeginUpdate();
    while (!FItems.empty())
        Delete(Count() - 1);
    EndUpdate();
}
TListItem* TListItems::Item(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)];
}
int TListItems::IndexOf(const TListItem* Value) const {
    auto it = std::find(FItems.begin(), FItems.end(), Value);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}
void TListItems::BeginUpdate() {
    // Calls nest, and rows are not resynchronised while the count is above zero.
    ++FUpdateCount;
}
void TListItems::EndUpdate() {
    // An unmatched EndUpdate is ignored. Only the outermost one resynchronises the view.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner) FOwner->ItemsChanged();
}
void TListItems::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TListItems*>(Source)) {
        BeginUpdate();
        Clear();
        // Caption, sub items, data, image and check state are copied. Selection and focus are not.
        for (auto* i : s->FItems) {
            TListItem* n = Add();
            n->FCaption = i->FCaption;
            n->FSubItems->Assign(i->FSubItems.get());
            n->FData = i->FData;
            n->FImageIndex = i->FImageIndex;
            n->FChecked = i->FChecked;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks};
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FBrush->SetColor(FColor);
    FColumns = std::make_unique<TListColumns>(this);
    FItems = std::make_unique<TListItems>(this);
    SetBounds(0, 0, 250, 150);
}
TListView::~TListView() {
    // The handle goes while the items still exist, because DestroyWnd reads their selection.
    DestructorCleanup(this, [this] { DestroyHandle(); });
    FItems.reset();
}

QTreeWidget* TListView::Tree() const {
    return qobject_cast<QTreeWidget*>(FWidget);
}

QWidget* TListView::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* t = new QTreeWidget(ParentWidget);
    // No root decoration or expansion, so the tree behaves as a flat list of rows.
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    t->setFocusPolicy(Qt::StrongFocus);
    t->setContextMenuPolicy(Qt::NoContextMenu);
    t->setUniformRowHeights(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->viewport()->setMouseTracking(true);
    // Selection changes made on the widget update the items. Those caused by SyncItems or
    // SyncSelection run under FSyncing and are skipped.
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, Guarded([this] {
                         if (!FSyncing) SelectionFromWidget();
                     }));
    // The header's buttons report their clicks, as the native list view's do.
    t->header()->setSectionsClickable(true);
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t, Guarded([this](int i) {
                         // Clicks on header sections beyond the defined columns, such as the
                         // single filler column, are ignored.
                         if (OnColumnClick && i < FColumns->Count()) OnColumnClick(this, FColumns->Items(i));
                     }));
    return t;
}

// Reapplies every display property. The style setters call it whenever the widget exists.
void TListView::InitWidget() {
    QTreeWidget* t = Tree();
    t->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    // Single cells are selectable only in report view without RowSelect; every other combination
    // selects whole rows.
    t->setSelectionBehavior(FRowSelect || FViewStyle != vsReport ? QAbstractItemView::SelectRows
                                                                 : QAbstractItemView::SelectItems);
    t->setAllColumnsShowFocus(FRowSelect);
    t->setHeaderHidden(FViewStyle != vsReport || !FShowColumnHeaders);
    t->setFrameShape(FBorderStyle == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    QPalette pal = t->palette();
    pal.setColor(QPalette::Base, ColorToQColor(FColor));
    pal.setColor(QPalette::Text, ColorToQColor(FFont->Color()));
    // With HideSelection off, the inactive highlight copies the active one, so the selection stays
    // visible after the focus leaves.
    if (!FHideSelection)
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     pal.color(QPalette::Active, QPalette::Highlight));
    if (!FHideSelection)
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
    t->setPalette(pal);
    SyncColumns();
    SyncItems();
}

void TListView::DestroyWnd() {
    // Live selection and column widths are stored before the tree is destroyed, so a recreated
    // tree restores them.
    for (auto* i : FItems->FItems)
        i->FSelected = i->Selected();
    for (int c = 0; c < FColumns->Count(); ++c)
        FColumns->Items(c)->SetWidth(FColumns->Items(c)->Width());
    TWinControl::DestroyWnd();
}

void TListView::SyncColumns() {
    QTreeWidget* t = Tree();
    if (!t) return;
    // At least one column is kept, so captions show even with no columns defined.
    int n = std::max(1, FColumns->Count());
    t->setColumnCount(n);
    QStringList labels;
    for (int c = 0; c < FColumns->Count(); ++c)
        labels << FColumns->Items(c)->Caption();
    t->setHeaderLabels(labels);
    for (int c = 0; c < FColumns->Count(); ++c) {
        TListColumn* col = FColumns->Items(c);
        // Auto-size columns start at MinWidth, or 50 px when that is larger. Others get their
        // defined width.
        t->setColumnWidth(c, col->AutoSize() ? std::max(col->MinWidth(), 50) : col->DefinedWidth());
        Qt::Alignment a = col->Alignment() == taRightJustify ? Qt::AlignRight
                          : col->Alignment() == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
        t->headerItem()->setTextAlignment(c, a | Qt::AlignVCenter);
    }
}

void TListView::SyncItems() {
    QTreeWidget* t = Tree();
    // Skipped while an update is open; EndUpdate rebuilds instead.
    if (!t || FItems->FUpdateCount > 0) return;
    ++FSyncing;
    // Rows are rebuilt from scratch. Sub item s goes to column s + 1, after the caption.
    t->clear();
    for (auto* i : FItems->FItems) {
        auto* it = new QTreeWidgetItem(t);
        it->setText(0, i->Caption());
        for (int s = 0; s < i->SubItems()->Count(); ++s)
            it->setText(s + 1, i->SubItems()->Strings(s));
        for (int c = 0; c < FColumns->Count(); ++c) {
            TAlignment al = FColumns->Items(c)->Alignment();
            it->setTextAlignment(c, (al == taRightJustify ? Qt::AlignRight
                                     : al == taCenter     ? Qt::AlignHCenter
                                                          : Qt::AlignLeft) |
                                        Qt::AlignVCenter);
        }
        if (FCheckboxes) it->setCheckState(0, i->FChecked ? Qt::Checked : Qt::Unchecked);
        it->setSelected(i->FSelected);
    }
    // The focused item is restored with NoUpdate, so making it current does not change the
    // selection.
    if (FFocused)
        t->setCurrentItem(t->topLevelItem(FItems->IndexOf(FFocused)), 0, QItemSelectionModel::NoUpdate);
    --FSyncing;
}

void TListView::SyncSelection() {
    QTreeWidget* t = Tree();
    if (!t) return;
    ++FSyncing;
    // Only rows present in both the items and the tree are touched.
    for (int i = 0; i < FItems->Count() && i < t->topLevelItemCount(); ++i)
        t->topLevelItem(i)->setSelected(FItems->FItems[size_t(i)]->FSelected);
    --FSyncing;
}

void TListView::ItemsChanged() {
    // FItems is checked because ItemsChanged may run while the items are being destroyed.
    if (FItems && FItems->FUpdateCount == 0) {
        SyncColumns();
        SyncItems();
    }
}

void TListView::ItemChanged(TListItem* Item) {
    QTreeWidget* t = Tree();
    int i = FItems->IndexOf(Item);
    if (!t || i < 0 || FItems->FUpdateCount > 0) return;
    // A row missing from the tree means it has not been built yet, so everything is rebuilt
    // instead.
    if (i >= t->topLevelItemCount()) {
        SyncItems();
        return;
    }
    QTreeWidgetItem* it = t->topLevelItem(i);
    it->setText(0, Item->Caption());
    // Runs to the larger of the sub item count and the column count less one, so shrunken sub
    // items clear their cells. With 3 columns and 1 sub item, column 2 is emptied.
    for (int s = 0; s < std::max(Item->SubItems()->Count(), t->columnCount() - 1); ++s)
        it->setText(s + 1, s < Item->SubItems()->Count() ? Item->SubItems()->Strings(s) : String());
    if (FCheckboxes) it->setCheckState(0, Item->FChecked ? Qt::Checked : Qt::Unchecked);
    // Fires for every in-place refresh, including image and check changes, and not on the rebuild
    // path.
    if (OnChange) OnChange(this, Item, ctText);
}

void TListView::SelectionFromWidget() {
    QTreeWidget* t = Tree();
    if (!t) return;
    std::vector<std::pair<TListItem*, bool>> changes;
    // Every FSelected is updated before any event fires, so handlers see the whole new selection.
    for (int i = 0; i < FItems->Count() && i < t->topLevelItemCount(); ++i) {
        TListItem* li = FItems->FItems[size_t(i)];
        bool sel = t->topLevelItem(i)->isSelected();
        if (sel != li->FSelected) changes.push_back({li, sel});
        li->FSelected = sel;
    }
    if (QTreeWidgetItem* cur = t->currentItem()) {
        int i = t->indexOfTopLevelItem(cur);
        // The focus follows the widget's current row when there is one.
        FFocused = i >= 0 && i < FItems->Count() ? FItems->FItems[size_t(i)] : nullptr;
    }
    // Deselections first, as the platform reports them.
    std::stable_sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return !a.second && b.second; });
    for (auto& [li, sel] : changes) {
        if (OnSelectItem) OnSelectItem(this, li, sel);
        if (OnChange) OnChange(this, li, ctState);
    }
}

void TListView::SetViewStyle(TViewStyle v) {
    FViewStyle = v;
    // Only an existing widget is reconfigured; CreateWnd applies the stored value later.
    if (FWidget) InitWidget();
}
void TListView::SetRowSelect(bool v) {
    FRowSelect = v;
    if (FWidget) InitWidget();
}
void TListView::SetMultiSelect(bool v) {
    FMultiSelect = v;
    if (FWidget) InitWidget();
}
void TListView::SetCheckboxes(bool v) {
    FCheckboxes = v;
    // SyncItems does nothing without a widget, so the value takes effect when one is made.
    SyncItems();
}
void TListView::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    if (FWidget) InitWidget();
}

TListItem* TListView::Selected() const {
    // Returns the first selected item in list order, or nullptr.
    for (auto* i : FItems->FItems)
        if (i->Selected()) return i;
    return nullptr;
}
void TListView::SetSelected(TListItem* v) {
    // Passing nullptr only clears the selection.
    ClearSelection();
    if (v) {
        v->SetSelected(true);
        SetItemFocused(v);
    }
}
TListItem* TListView::ItemFocused() const {
    return FFocused;
}
void TListView::SetItemFocused(TListItem* v) {
    // Only an item of this list is focused here: the list learns when its own items go, not
    // when another list's do.
    if (v && v->FOwner != FItems.get()) return;
    // Setting nullptr clears the focus without touching the tree.
    FFocused = v;
    if (QTreeWidget* t = Tree(); t && v) {
        ++FSyncing;
        t->setCurrentItem(t->topLevelItem(FItems->IndexOf(v)), 0, QItemSelectionModel::NoUpdate);
        --FSyncing;
    }
}
int TListView::ItemIndex() const {
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}
void TListView::SetItemIndex(int v) {
    // An out-of-range index clears the selection rather than throwing.
    if (v < 0 || v >= FItems->Count()) {
        ClearSelection();
        return;
    }
    SetSelected(FItems->Item(v));
}
int TListView::SelCount() const {
    int n = 0;
    for (auto* i : FItems->FItems)
        n += i->Selected();
    return n;
}
void TListView::ClearSelection() {
    for (auto* i : FItems->FItems)
        if (i->Selected()) i->SetSelected(false);
}
void TListView::SelectAll() {
    // Does nothing in single-select mode.
    if (!FMultiSelect) return;
    for (auto* i : FItems->FItems)
        i->SetSelected(true);
}
int TListView::VisibleRowCount() {
    QTreeWidget* t = Tree();
    if (!t || t->topLevelItemCount() == 0) return 0;
    int h = t->visualItemRect(t->topLevelItem(0)).height();
    // Rows are uniform, so the viewport height divided by the first row's height gives whole
    // visible rows. With 200 and 20 px this is 10; a partial row is not counted.
    return h > 0 ? t->viewport()->height() / h : 0;
}

void TListView::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        // Arrows and characters are wanted so dialog navigation does not take them from the list.
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
namespace {
QDate ToQDate(TDate d) {
    // Day 0 is 30 Dec 1899. The cast truncates any time-of-day fraction.
    return QDate(1899, 12, 30).addDays(qint64(d));
}
TDate FromQDate(const QDate& d) {
    return TDate(QDate(1899, 12, 30).daysTo(d));
}
} // namespace

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner) {
    // Click comes from the calendar's own date click (after it took the date), not from every
    // release over it: a release on the month arrows or before the new date is no click.
    FControlStyle = {csCaptureMouse, csDoubleClicks, csOpaque};
    FTabStop = true;
    // Starts on the current date.
    FDate = FromQDate(QDate::currentDate());
    SetBounds(0, 0, 225, 160);
}

QCalendarWidget* TMonthCalendar::Calendar() const {
    return qobject_cast<QCalendarWidget*>(FWidget);
}

QWidget* TMonthCalendar::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* c = new QCalendarWidget(ParentWidget);
    c->setFocusPolicy(Qt::StrongFocus);
    c->setGridVisible(false);
    // Qt's selection change feeds UserChangedDate (OnChange) and its date click feeds
    // UserClickedDate (Click).
    QObject::connect(c, &QCalendarWidget::selectionChanged, c,
                     Guarded([this, c] { UserChangedDate(FromQDate(c->selectedDate())); }));
    QObject::connect(c, &QCalendarWidget::clicked, c,
                     Guarded([this](const QDate& d) { UserClickedDate(FromQDate(d)); }));
    return c;
}

void TMonthCalendar::InitWidget() {
    QCalendarWidget* c = Calendar();
    // Signals are blocked so applying stored values does not fire OnChange. A MinDate or MaxDate
    // of 0 means no limit.
    QSignalBlocker block(c);
    c->setVerticalHeaderFormat(FWeekNumbers ? QCalendarWidget::ISOWeekNumbers
                                            : QCalendarWidget::NoVerticalHeader);
    if (FMinDate != 0) c->setMinimumDate(ToQDate(FMinDate));
    if (FMaxDate != 0) c->setMaximumDate(ToQDate(FMaxDate));
    c->setSelectedDate(ToQDate(FDate));
}

void TMonthCalendar::SetDate(TDate v) {
    // Drops the time of day and clamps to the set limits. The widget is updated silently and
    // OnChange is not fired.
    v = TDate(int64_t(v));
    if (FMinDate != 0 && v < FMinDate) v = FMinDate;
    if (FMaxDate != 0 && v > FMaxDate) v = FMaxDate;
    FDate = v;
    if (QCalendarWidget* c = Calendar()) {
        QSignalBlocker block(c);
        c->setSelectedDate(ToQDate(v));
    }
}
TRect TMonthCalendar::MinRequiredRect() {
    // The handle must exist because the size comes from the widget's size hint.
    HandleNeeded();
    QSize s = FWidget->sizeHint();
    return {0, 0, s.width(), s.height()};
}
void TMonthCalendar::SetAutoSize(bool v) {
    TWinControl::SetAutoSize(v);
    // Auto-size only takes effect once the control has a parent.
    if (v && FParent) {
        TRect r = MinRequiredRect();
        SetBounds(FLeft, FTop, r.Width(), r.Height());
    }
}
void TMonthCalendar::UserChangedDate(TDate v) {
    // OnChange fires only when the date actually changes.
    if (v == FDate) return;
    FDate = v;
    if (OnChange) OnChange(this);
}
void TMonthCalendar::UserClickedDate(TDate v) {
    // Click fires even when the clicked date is already selected.
    FDate = v;
    Click();
}

bool TMonthCalendar::MoveDateByKey(Word Key) {
    const QDate d = ToQDate(FDate);
    // Control held turns Page Up and Page Down into moves of a whole year.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    QDate to;
    switch (Key) {
    case VK_LEFT:
        to = d.addDays(-1);
        break;
    case VK_RIGHT:
        to = d.addDays(1);
        break;
    case VK_UP:
        to = d.addDays(-7);
        break;
    case VK_DOWN:
        to = d.addDays(7);
        break;
    case VK_PRIOR:
        to = d.addMonths(ctrl ? -12 : -1);
        break;
    case VK_NEXT:
        // Qt shortens the day when needed, so 31 Jan plus a month is the last day of February.
        to = d.addMonths(ctrl ? 12 : 1);
        break;
    case VK_HOME:
        to = QDate(d.year(), d.month(), 1);
        break;
    case VK_END:
        to = QDate(d.year(), d.month(), d.daysInMonth());
        break;
    default:
        // Other keys return false so the caller passes them on.
        return false;
    }
    const TDate old = FDate;
    SetDate(FromQDate(to));
    // SetDate may clamp the move away, and OnChange fires only if the date moved.
    if (FDate != old && OnChange) OnChange(this);
    return true;
}

// The day under a client point, when the point lies on one (of the month shown only when
// ShownMonth is set).
bool TMonthCalendar::DayAt(LPARAM Point, TDate& Day, bool ShownMonth) {
    MCHITTESTINFO hi;
    hi.pt = TPoint(GET_X_LPARAM(Point), GET_Y_LPARAM(Point));
    Perform(MCM_HITTEST, 0, LPARAM(&hi));
    // All MCHT_CALENDARDATE bits must be set for the point to be on a day.
    if ((hi.uHit & MCHT_CALENDARDATE) != MCHT_CALENDARDATE) return false;
    // With ShownMonth, any extra bit (a day of the month before or after) rejects the point.
    if (ShownMonth && hi.uHit != MCHT_CALENDARDATE) return false;
    Day = hi.st;
    return true;
}

void TMonthCalendar::Dispatch(TMessage& Message) {
    TDate day = 0;
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS;
        return;
    case WM_LBUTTONDOWN:
        // A press handed over by code (a button's press dragged into its drop-down calendar) goes
        // on as a press of the window system's calendar: the day under the pointer is selected
        // while it moves, and the release on a day picks that day.
        FHandedPress = HandleAllocated() && !CurrentInputEvent(Handle(), WM_LBUTTONDOWN);
        if (FHandedPress && DayAt(Message.LParam, day, true)) UserSelectedDay(day);
        break;
    case WM_MOUSEMOVE:
        // Passing over a day of the month before or after does not turn the page.
        if (FHandedPress && DayAt(Message.LParam, day, true)) UserSelectedDay(day);
        break;
    case WM_LBUTTONUP:
        // The day is taken before the base handler runs, and the click is reported after it. Days
        // of neighbouring months count here.
        if (FHandedPress) {
            FHandedPress = false;
            const bool onDay = DayAt(Message.LParam, day, false);
            TWinControl::Dispatch(Message);
            if (onDay) UserClickedDate(day);
            return;
        }
        break;
    case WM_CANCELMODE:
        // A cancelled mouse mode ends the handed press, so later moves select nothing.
        FHandedPress = false;
        break;
    }
    TWinControl::Dispatch(Message);
}

void TMonthCalendar::UserSelectedDay(TDate Day) {
    if (QCalendarWidget* c = Calendar()) {
        // Signals are blocked so the widget's own selection change does not report twice.
        // UserChangedDate fires OnChange once.
        QSignalBlocker block(c);
        c->setSelectedDate(ToQDate(Day));
    }
    UserChangedDate(Day);
}

void TMonthCalendar::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case WM_KEYDOWN:
        // A key sent by code (an editor handing its keys to its drop-down calendar) moves the
        // selection as the window system's calendar does; real keys reach the widget itself.
        if (HandleAllocated() && !CurrentInputEvent(Handle(), WM_KEYDOWN) &&
            MoveDateByKey(Word(Message.WParam))) {
            Message.Result = 0;
            return;
        }
        break;
    case MCM_GETMINREQRECT:
        // A null rectangle pointer is tolerated; the result is 1 either way.
        if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) *r = MinRequiredRect();
        Message.Result = 1;
        return;
    case MCM_GETCURRENTVIEW:
        Message.Result = MCMV_MONTH; // the calendar shows months only
        return;
    case MCM_GETCURSEL:
        // Reads FDate, which every selection path keeps up to date.
        if (auto* d = reinterpret_cast<TDate*>(Message.LParam)) *d = FDate;
        Message.Result = 1;
        return;
    case MCM_SETCURSEL:
        if (auto* d = reinterpret_cast<const TDate*>(Message.LParam)) SetDate(*d);
        Message.Result = 1;
        return;
    case MCM_HITTEST: {
        auto* hi = reinterpret_cast<MCHITTESTINFO*>(Message.LParam);
        Message.Result = MCHT_NOWHERE;
        QCalendarWidget* c = Calendar();
        if (!hi || !c) return;
        hi->uHit = MCHT_NOWHERE;
        // The day grid is the calendar's internal table view. The point is mapped into it from
        // calendar coordinates.
        auto* view = c->findChild<QTableView*>();
        QPoint p(hi->pt.X, hi->pt.Y);
        if (view && view->geometry().contains(view->parentWidget()->mapFrom(c, p))) {
            QPoint vp = view->viewport()->mapFrom(c, p);
            QModelIndex idx = view->indexAt(vp);
            // The weekday header row and any week-number column are not days and are subtracted
            // from the cell position.
            int headerRows = c->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
            int weekCol = c->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
            if (idx.isValid() && idx.row() >= headerRows && idx.column() >= weekCol) {
                QDate first(c->yearShown(), c->monthShown(), 1);
                // Days from the start of the week to the 1st. A zero offset becomes 7, so the
                // first row is a full week of the previous month. For a Monday week and a month
                // starting Wednesday, the grid starts two days before the 1st.
                int offset = (first.dayOfWeek() - int(c->firstDayOfWeek()) + 7) % 7;
                if (offset == 0) offset = 7;
                QDate start = first.addDays(-offset);
                QDate d = start.addDays((idx.row() - headerRows) * 7 + (idx.column() - weekCol));
                hi->st = FromQDate(d);
                hi->uHit = MCHT_CALENDARDATE;
                // Days outside the shown month add MCHT_PREV or MCHT_NEXT, which DayAt uses to
                // reject them when asked.
                if (d.month() != c->monthShown()) hi->uHit |= d < first ? MCHT_PREV : MCHT_NEXT;
            } else {
                // Points on the grid but not on a day cell, such as headers, report the calendar
                // background.
                hi->uHit = MCHT_CALENDARBK;
            }
        } else if (c->rect().contains(p)) {
            // Elsewhere in the widget (navigation bar) reports the title. Points outside it stay
            // MCHT_NOWHERE.
            hi->uHit = MCHT_TITLE;
        }
        Message.Result = hi->uHit;
        return;
    }
    }
    TWinControl::DefaultHandler(Message);
}
