/*
 * Declares the classes behind four native-style controls, each backed by a Qt widget (tab bar,
 * tree widget, calendar widget) that is known here only by pointer. Tab sheets and the page
 * control point at each other: each sheet keeps its page control and the page control keeps the
 * ordered list of sheets and the active one. The status bar and list view own their collections
 * through unique_ptr, and each collection keeps a pointer back to the control. List items point to
 * their TListItems, which points to its TListView, and the view exposes ItemsChanged, ItemChanged
 * and SelectionFromWidget so items and widget can report changes to it. The month calendar keeps
 * its date range and selection as TDate fields, and MCHITTESTINFO is the record it uses for hit
 * tests.
 */
#pragma once
// Common controls: page control with tab sheets, status bar, list view (report style) and
// month calendar.

#include "platform/ui/StdCtrls.h"

// Only pointers to these classes appear below, so forward declarations are enough and the Qt
// headers are not needed in this header.
class QTabBar;
class QTreeWidget;
class QCalendarWidget;
class TPageControl;
class TCustomImageList;

// ---------------------------------------------------------------------------------------------
class TTabSheet : public TWinControl {
    KVT_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* v);
    // The index among the pages; TabIndex counts only visible tabs (-1 when hidden).
    int PageIndex() const;
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return FImageIndex; }
    // Stores any value as given, with no range check and no repaint from this inline code.
    void SetImageIndex(int v) { FImageIndex = v; }
    bool Highlighted() const { return FHighlighted; }
    void SetHighlighted(bool v) { FHighlighted = v; }
    void Dispatch(TMessage& Message) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

private:
    friend class TPageControl;
    // Back-pointer to the page control holding this sheet, nullptr until one is assigned;
    // TPageControl is a friend, so it can reach this and the other private fields directly.
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    // Starts at -1, the value a sheet has until SetImageIndex is called.
    int FImageIndex = -1;
    bool FHighlighted = false;
};

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

// Tabs of the visible sheets over a frame; OnChanging/OnChange fire on the user's tab changes,
// not when ActivePage is set by code.
class TPageControl : public TCustomControl {
    KVT_CLASS(TPageControl, TCustomControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return int(FPages.size()); }
    // Uses vector::at, so an Index outside 0..PageCount()-1 throws std::out_of_range instead of
    // returning nullptr.
    TTabSheet* Pages(int Index) const { return FPages.at(size_t(Index)); }
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* Page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int v);
    // The visible tab that shows the active page (-1 when none).
    int TabIndex() const;
    void SetTabIndex(int v);
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible);
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);
    TTabPosition TabPosition() const { return FTabPosition; }
    TTabStyle Style() const { return FStyle; }
    // These inline setters (Style, MultiLine, Images) only store the field; nothing here updates
    // the tab bar or repaints.
    void SetStyle(TTabStyle v) { FStyle = v; }
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v) { FMultiLine = v; }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* v) { FImages = v; }
    // The area the sheets fill (client coordinates).
    TRect DisplayRect();

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

    void Dispatch(TMessage& Message) override;
    // From the tab bar widget: the user chose a tab.
    void UserSelectedTab(int TabIndex);

protected:
    void CreateWnd() override;
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;
    virtual bool CanChange();
    virtual void Change();
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void UpdateTabs();
    void ShowActivePage();
    int TabHeight();

private:
    friend class TTabSheet;
    // The order of this vector is the page order: PageCount is its size and Pages(Index) reads
    // slot Index, so page 0 is FPages[0].
    std::vector<TTabSheet*> FPages;
    // nullptr when no page is active, so ActivePage() can return nullptr.
    TTabSheet* FActivePage = nullptr;
    TTabPosition FTabPosition = tpTop;
    TTabStyle FStyle = tsTabs;
    bool FMultiLine = false;
    TCustomImageList* FImages = nullptr;
    // Starts as nullptr, so code using the tab bar cannot assume it exists before it has been
    // assigned.
    QTabBar* FTabBar = nullptr;
    int FSyncing = 0;
};

// ---------------------------------------------------------------------------------------------
enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
class TStatusBar;

class TStatusPanel : public TCollectionItem {
    KVT_CLASS(TStatusPanel, TCollectionItem)
public:
    explicit TStatusPanel(TCollection* Collection);
    void Assign(TPersistent* Source) override;
    String Text() const { return FText; }
    void SetText(const String& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TStatusPanelBevel Bevel() const { return FBevel; }
    // Only a getter exists in this class, so every panel keeps the pbLowered default unless its
    // fields are set some other way, for example through Assign.
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle v);

private:
    String FText;
    // A new panel is 50 wide until SetWidth is called.
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelBevel FBevel = pbLowered;
    TStatusPanelStyle FStyle = psText;
};

class TStatusPanels : public TCollection {
    KVT_CLASS(TStatusPanels, TCollection)
public:
    explicit TStatusPanels(TStatusBar* StatusBar);
    // static_cast does no runtime check, so this needs the base collection to create TStatusPanel
    // items; Items(Index) has the same requirement.
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
    TStatusPanel* Items(int Index) const { return static_cast<TStatusPanel*>(TCollection::Items(Index)); }
    TPersistent* GetOwner() override;
    void Update(TCollectionItem* Item) override;

private:
    // The status bar passed to the constructor; GetOwner and Update can reach the bar through it.
    TStatusBar* FStatusBar;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TCustomControl {
    KVT_CLASS(TStatusBar, TCustomControl)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    // Returns the pointer held by FPanels; the status bar keeps ownership, so the pointer is valid
    // only while the bar exists.
    TStatusPanels* Panels() const { return FPanels.get(); }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool v);
    String SimpleText() const { return FSimpleText; }
    // Read-only here; FSizeGrip defaults to true and has no setter in this class.
    bool SizeGrip() const { return FSizeGrip; }
    // The rectangle of a panel (client coordinates).
    TRect PanelRect(int Index);
    TDrawPanelEvent OnDrawPanel;

protected:
    void Paint() override;

private:
    // Owned by the bar and destroyed with it.
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    // No setter is declared here; SimpleText() returns a copy of this string.
    String FSimpleText;
    bool FSizeGrip = true;
};

// ---------------------------------------------------------------------------------------------
class TListView;
class TListItems;

class TListColumn : public TCollectionItem {
    KVT_CLASS(TListColumn, TCollectionItem)
public:
    explicit TListColumn(TCollection* Collection);
    String Caption() const { return FCaption; }
    void SetCaption(const String& v);
    int Width() const;
    void SetWidth(int v);
    // The width set (the list view's header may have been dragged since).
    int DefinedWidth() const { return FWidth; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v) { FMinWidth = v; }
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int v) { FMaxWidth = v; }

private:
    String FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    // Both default to 0; the inline setters store any value without comparing it with FWidth or
    // with each other.
    int FMinWidth = 0, FMaxWidth = 0;
};

class TListColumns : public TCollection {
    KVT_CLASS(TListColumns, TCollection)
public:
    explicit TListColumns(TListView* Owner);
    // Same requirement as the status panels: the collection must create TListColumn items, since
    // static_cast does not check the type.
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int Index) const { return static_cast<TListColumn*>(TCollection::Items(Index)); }
    TPersistent* GetOwner() override;
    void Update(TCollectionItem* Item) override;
    TListView* ListView() const { return FOwner; }

private:
    // The list view given to the constructor, returned as is by ListView().
    TListView* FOwner;
};

class TListItem : public TPersistent {
    KVT_CLASS(TListItem, TPersistent)
public:
    explicit TListItem(TListItems* Owner);
    ~TListItem() override;
    void BeforeDestruction() override;
    TListItems* Owner() const { return FOwner; }
    TListView* ListView() const;
    String Caption() const { return FCaption; }
    void SetCaption(const String& v);
    TStrings* SubItems() const { return FSubItems.get(); }
    // Hands v to Assign on the item's own list rather than replacing the pointer, so the item
    // never stores v and the caller keeps ownership of it.
    void SetSubItems(TStrings* v) { FSubItems->Assign(v); }
    int Index() const;
    // An opaque pointer the item stores and returns unchanged.
    void* Data() const { return FData; }
    void SetData(void* v) { FData = v; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const;
    void Delete();
    TRect DisplayRect();
    void Update();

private:
    friend class TListItems;
    friend class TListView;
    void SubItemsChanged(TObject*);
    // Leaves the list it is in, and the list view's focus; the list view shows the rest.
    void LeaveList();
    TListItems* FOwner;
    String FCaption;
    // Owned by the item; SubItems() hands out the raw pointer, which is valid only while the item
    // exists.
    std::unique_ptr<TStringList> FSubItems;
    void* FData = nullptr;
    int FImageIndex = -1;
    bool FChecked = false;
    bool FSelected = false;
};

class TListItems : public TPersistent {
    KVT_CLASS(TListItems, TPersistent)
public:
    // Only stores the owning list view; the item list starts empty.
    explicit TListItems(TListView* Owner) : FOwner(Owner) {}
    ~TListItems() override;
    TListView* Owner() const { return FOwner; }
    TListItem* Add();
    TListItem* Insert(int Index);
    TListItem* AddItem(TListItem* Item, int Index = -1);
    void Delete(int Index);
    void Clear();
    // The vector size, so the order in FItems is the index order Count counts over.
    int Count() const { return int(FItems.size()); }
    TListItem* Item(int Index) const;
    TListItem* operator[](int Index) const { return Item(Index); }
    int IndexOf(const TListItem* Value) const;
    void BeginUpdate();
    void EndUpdate();
    void Assign(TPersistent* Source) override;

private:
    friend class TListItem;
    friend class TListView;
    TListView* FOwner;
    // Raw item pointers in index order; TListItem and TListView are friends and can change this
    // vector directly.
    std::vector<TListItem*> FItems;
    int FUpdateCount = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
using TLVSelectItemEvent = TEvent<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVChangeEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVColumnClickEvent = TEvent<void(TObject* Sender, TListColumn* Column)>;

class TListView : public TWinControl {
    KVT_CLASS(TListView, TWinControl)
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;
    TListColumns* Columns() const { return FColumns.get(); }
    // Forwards to FColumns->Items, so it carries the same unchecked cast as TListColumns::Items.
    TListColumn* Column(int Index) const { return FColumns->Items(Index); }
    // The view keeps ownership of both collections; the returned pointers are valid only while the
    // view exists.
    TListItems* Items() const { return FItems.get(); }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle v);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v) { FHideSelection = v; }
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v);
    bool GridLines() const { return FGridLines; }
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool v);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    TCustomImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* v) { FSmallImages = v; }
    // The first selected item, or nullptr.
    TListItem* Selected() const;
    void SetSelected(TListItem* v);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* v);
    int ItemIndex() const;
    // Out of range: nothing selected, no error.
    void SetItemIndex(int v);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();
    int VisibleRowCount();

    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;

    void Dispatch(TMessage& Message) override;

    // From the items: keep the widget in step.
    void ItemsChanged();
    void ItemChanged(TListItem* Item);
    void SelectionFromWidget();

protected:
    QWidget* CreateWidget(const TCreateParams& Params, QWidget* ParentWidget) override;
    void InitWidget() override;
    void DestroyWnd() override;
    QTreeWidget* Tree() const;
    void SyncColumns();
    void SyncItems();
    void SyncSelection();

private:
    friend class TListItem;
    friend class TListItems;
    std::unique_ptr<TListColumns> FColumns;
    std::unique_ptr<TListItems> FItems;
    // A new list view starts in vsIcon style, with no focused item and the flag defaults below,
    // until the setters change them.
    TViewStyle FViewStyle = vsIcon;
    bool FRowSelect = false, FReadOnly = false, FHideSelection = true, FMultiSelect = false,
         FGridLines = false;
    bool FCheckboxes = false, FShowColumnHeaders = true;
    TBorderStyle FBorderStyle = bsSingle;
    TCustomImageList* FSmallImages = nullptr;
    // Raw pointer to one of the view's items, or nullptr; according to LeaveList, an item that
    // leaves its list also leaves the view's focus, so this should not go on naming an item that
    // has left the list.
    TListItem* FFocused = nullptr;
    int FSyncing = 0;
};

// ---------------------------------------------------------------------------------------------
class TMonthCalendar : public TWinControl {
    KVT_CLASS(TMonthCalendar, TWinControl)
public:
    explicit TMonthCalendar(TComponent* AOwner);
    TDate Date() const { return FDate; }
    void SetDate(TDate v);
    TDate MinDate() const { return FMinDate; }
    // Both bounds default to 0 and only have getters in this class.
    TDate MaxDate() const { return FMaxDate; }
    bool WeekNumbers() const { return FWeekNumbers; }
    bool ShowToday() const { return FShowToday; }
    void SetShowToday(bool v) { FShowToday = v; }
    // The smallest size that shows a whole month.
    TRect MinRequiredRect();
    void SetAutoSize(bool v) override;
    TNotifyEvent OnChange;
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;
    void UserChangedDate(TDate v);
    // Moves the selected date for a navigation key (arrows, page keys, Home, End) as the
    // keyboard does; false for other keys.
    bool MoveDateByKey(Word Key);
    void UserClickedDate(TDate v);

protected:
    QWidget* CreateWidget(const TCreateParams& Params, QWidget* ParentWidget) override;
    void InitWidget() override;
    QCalendarWidget* Calendar() const;

private:
    // Day is an out parameter for the date found at Point, and ShownMonth is passed through to the
    // lookup.
    bool DayAt(LPARAM Point, TDate& Day, bool ShownMonth);
    void UserSelectedDay(TDate Day);
    // 0 until SetDate or a user change stores a date.
    TDate FDate = 0;
    TDate FMinDate = 0, FMaxDate = 0;
    bool FWeekNumbers = false;
    bool FShowToday = true;
    bool FHandedPress = false; // a press sent by code is held until its release
};

// MCM_HITTEST record
struct MCHITTESTINFO {
    // Defaults to the record's own size, so a default-constructed record already carries the size
    // field filled in.
    UINT cbSize = sizeof(MCHITTESTINFO);
    TPoint pt;
    // 0 until a hit test stores its result here.
    UINT uHit = 0;
    TDate st = 0; // the date hit
};
