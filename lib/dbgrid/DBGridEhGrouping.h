#pragma once
// Grouping of a data grid's records: the settings (levels, default values, panel), the group
// data tree built over a memory table's view, and the group footers with their aggregates.
//
// The tree holds one group node per distinct key of each active level, one record node per view
// row and, as the last children of every group and of the root, one footer node per footer of
// the level (the root: per grid-level footer). Invariants kept by every operation:
//   - a node's footer children are its last FooterItemCount children;
//   - the data children of a group are ordered by key in the level's sort order, record nodes
//     by view row number, and no two data children of a node have equal keys;
//   - a group node has at least one data child once a build or a row event has finished;
//   - FlatVisibleList holds exactly the rows the grid shows, in display order.
// CheckConsistency() walks the tree and answers whether these hold.
//
// The settings talk to their grid only through IDataGroupsGridEh, which the grid implements
// (a grid without it gets no reactions and no columns). Columns are opaque TPersistent objects
// here; the grid answers their field, name, caption and display text.

#include "lib/grids/GridsEh.h"
#include "lib/memtable/HugePageAllocatorEh.h"
#include "lib/memtable/MemRecordPool.h"
#include "lib/memtable/MemTreeEh.h"
#include "lib/memtable/TwoEndedVectorEh.h"
#include "lib/toolscore/ToolCtrlsEhTypes.h"
#include "platform/classes/TypInfo.h"
#include "platform/ui/Graphics.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class Decimal;
class TCustomDBGridEh;
class TColumnEh;
class TDataSet;
class TField;
class TGridDataGroupsEh;
class TDBGridEhDataGroupsEh;
class TGridDataGroupLevelEh;
class TDBGridEhDataGroupLevelEh;
class TGridDataGroupLevelsEh;
class TGridDataGroupFootersEh;
class TGridDataGroupFooterEh;
class TGridDataGroupFooterColumnItemsEh;
class TGridDataGroupFooterColumnItemEh;
class TGridDataGroupRowDefValuesEh;
class TGridDataGroupFootersDefValuesEh;
class TGridGroupLinePenEh;
class TDBGridEhGroupingPanelEh;
class TGroupDataTreeNodeEh;
class TGroupKeyTextsEh;
class TGridGroupDataTreeEh;
class TGroupNodeArenaEh;

// Memory of a group tree's arena, which keeps it for the tree's next build (of the pools for a
// node without one): the lists of its footer nodes come from there as the nodes do.
void* GroupTreeTake(TGroupNodeArenaEh* Arena, size_t Bytes);
void GroupTreeGive(TGroupNodeArenaEh* Arena, void* Block, size_t Bytes) noexcept;
template <class T> class TGroupTreeAllocatorEh {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    explicit TGroupTreeAllocatorEh(TGroupNodeArenaEh* Arena = nullptr) noexcept : FArena(Arena) {}
    template <class U>
    TGroupTreeAllocatorEh(const TGroupTreeAllocatorEh<U>& Other) noexcept : FArena(Other.Arena()) {}
    T* allocate(size_t n) { return static_cast<T*>(GroupTreeTake(FArena, n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { GroupTreeGive(FArena, p, n * sizeof(T)); }
    TGroupNodeArenaEh* Arena() const noexcept { return FArena; }
    template <class U> bool operator==(const TGroupTreeAllocatorEh<U>& Other) const noexcept {
        return FArena == Other.Arena();
    }

private:
    TGroupNodeArenaEh* FArena;
};
// A footer row's values, one per column item.
using TFooterValuesEh = std::vector<Variant, TGroupTreeAllocatorEh<Variant>>;
struct TFooterSumsEh;

// One change of a group tree's flat list in place: Removed rows from Index on gave way to
// Inserted others.
struct TGroupRowSpliceEh {
    int Index = 0;
    int Removed = 0;
    int Inserted = 0;
};

enum TGroupDataTreeNodeTypeEh { dntDataSetRecordEh, dntDataGroupEh, dntDataGroupFooterEh };
enum TGroupFooterValueTypeEh {
    gfvNonEh,
    gfvSumEh,
    gfvAvgEh,
    gfvCountEh,
    gfvMaxEh,
    gfvMinEh,
    gfvStaticTextEh,
    gfvCustomEh
};
KVT_ENUM_DECL(TGroupFooterValueTypeEh)

// Events of the grid, its columns and its levels (the grid and the columns hold theirs).
using TDBGridEhNotifyEvent = TEvent<void(TCustomDBGridEh* Sender)>;
using TDBGridEhDataGroupGetKeyValueEvent =
    TEvent<void(TCustomDBGridEh* Sender, TDBGridEhDataGroupLevelEh* GroupLevel, Variant& KeyValue)>;
using TDBGridEhDataGroupGetGroupRowTextEvent =
    TEvent<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* GroupDataTreeNode, String& GroupRowText)>;
using TDBGridEhDataGroupGetKeyValueAsTextEvent =
    TEvent<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* GroupDataTreeNode, const Variant& KeyValue,
                String& KeyValueAsText)>;
using TDBGridEhColumnGroupGetKeyValueEvent =
    TEvent<void(TCustomDBGridEh* Sender, TColumnEh* Column, Variant& KeyValue)>;
using TGridDataGroupFooterItemAggregateValueEvent =
    TEvent<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue,
                TGroupDataTreeNodeEh* Node, bool& Processed)>;
using TGridDataGroupFooterItemFinalizeValueEvent =
    TEvent<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue, bool& Processed)>;
using TGridDataGroupFooterItemToDisplayTextEvent =
    TEvent<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue, String& DisplayValue,
                bool& Processed)>;

// ---------------------------------------------------------------------------------------------
// What grouping needs of its grid. Every answer has a neutral default, so that a grid can
// implement what it has; the data grid implements all of it.
class IDataGroupsGridEh {
public:
    virtual ~IDataGroupsGridEh() = default;

    // The grid as the Sender of its events; nullptr outside a data grid.
    virtual TCustomDBGridEh* DGGrid() { return nullptr; }
    virtual TColor DGColor() { return clWindow; }
    virtual TFont* DGFont() { return nullptr; }
    virtual TColor DGFooterColor() { return DGColor(); }
    virtual TFont* DGFooterFont() { return DGFont(); }
    // The grid style's grouping-panel colour for this grid.
    virtual TColor DGGroupingPanelColor() { return clBtnFace; }
    virtual IMemTableEh* DGMemTable() { return nullptr; }
    virtual TDataSet* DGDataSet() { return nullptr; }
    virtual bool DGDataLinkActive() { return false; }

    // Columns, in grid order.
    virtual int DGColumnCount() { return 0; }
    virtual TPersistent* DGColumn(int) { return nullptr; }
    virtual TPersistent* DGFindColumnByName(const String&) { return nullptr; }
    virtual bool DGColumnsCustomized() { return false; }
    virtual TField* DGColumnField(TPersistent*) { return nullptr; }
    virtual String DGColumnFieldName(TPersistent*) { return {}; }
    virtual String DGColumnName(TPersistent*) { return {}; }
    virtual String DGColumnTitleCaption(TPersistent*) { return {}; }
    virtual String DGColumnDisplayFormat(TPersistent*) { return {}; }
    // The cell text of the column for the record being read.
    virtual String DGColumnDisplayText(TPersistent*) { return {}; }

    // Reactions.
    virtual void DGInvalidate() {}
    virtual void DGUpdateAllDataRowHeights() {}
    virtual void DGUpdateGroupingPanelLayout() {}
    virtual void DGLayoutChanged() {}
    virtual void DGSortMarkingChanged() {}
    virtual void DGLinkActiveChanged() {}
    // The grid's reaction to a whole-view change (it rebuilds the tree with RebuildDataTreeEx).
    virtual void DGViewDataChanged() {}
    virtual void DGActiveGroupingStructChanged() {}
    virtual void DGGroupDataTreeChanged() {}
    // The flat list changed in place: at each splice, in order, Removed rows at Index gave way
    // to Inserted new ones (each to be measured); every other row kept its node and height.
    // The default treats it as any change of the tree.
    virtual void DGGroupRowsSpliced(const std::vector<TGroupRowSpliceEh>&) { DGGroupDataTreeChanged(); }
    // Recomputes the height of the data row at this index of the flat list.
    virtual void DGUpdateDataRowHeight(int) {}
    virtual int DGGroupRowHeight(TGroupDataTreeNodeEh*) { return 0; }
    // The data row height of the record being read.
    virtual int DGDataRowHeight() { return 0; }
    virtual TGroupDataTreeNodeEh* DGCurDataNode() { return nullptr; }
    // The current node is about to be freed: the grid drops it (and finds its row again by the
    // data set's cursor).
    virtual void DGCurDataNodeGoing() {}
    virtual bool DGInternalUpdatingDatasetPos() { return false; }
    virtual void DGSetInternalUpdatingDatasetPos(bool) {}
    virtual void DGSetCurGroupNodeByViewRow(int, bool) {}

    // Events of the grid and its columns; each column event first, then the grid's unless the
    // column's handler set Processed.
    virtual void DGDataGroupGetRowText(TGroupDataTreeNodeEh*, String&) {}
    virtual void DGColumnGroupGetKeyValue(TPersistent*, Variant&) {}
    virtual void DGColumnGroupGetKeyValueAsText(TPersistent*, TGroupDataTreeNodeEh*, const Variant&,
                                                String&) {}
    virtual void DGFooterAggregateValue(TPersistent*, TGridDataGroupFooterEh*,
                                        TGridDataGroupFooterColumnItemEh*, Variant&, TGroupDataTreeNodeEh*,
                                        bool&) {}
    virtual void DGFooterFinalizeValue(TPersistent*, TGridDataGroupFooterEh*,
                                       TGridDataGroupFooterColumnItemEh*, Variant&, bool&) {}
    // Whether the column or the grid has an aggregate or finalize handler; footer passes skip
    // the per-record event calls when neither has one.
    virtual bool DGHasFooterValueHandlers(TPersistent*) { return true; }
    virtual void DGFooterToDisplayText(TPersistent*, TGridDataGroupFooterEh*,
                                       TGridDataGroupFooterColumnItemEh*, Variant&, String&, bool&) {}
};

// ---------------------------------------------------------------------------------------------
// Default values and small settings objects

// The line under group rows: a grid line pen whose changes repaint the grouped rows.
class TGridGroupLinePenEh : public TGridLinePenEh {
    KVT_CLASS(TGridGroupLinePenEh, TGridLinePenEh)
public:
    explicit TGridGroupLinePenEh(TGridDataGroupRowDefValuesEh* AOwner);

protected:
    void WriteColor(TColor Value) override;
    void WriteWidth(int Value) override;

private:
    void Changed();
    TGridDataGroupRowDefValuesEh* FRowDefValues;
};

class TGridDataGroupRowDefValuesEh : public TPersistent {
    KVT_CLASS(TGridDataGroupRowDefValuesEh, TPersistent)
public:
    explicit TGridDataGroupRowDefValuesEh(TGridDataGroupsEh* ADataGroups);
    ~TGridDataGroupRowDefValuesEh() override;
    void Assign(TPersistent* Source) override;

    bool FooterInGroupRow() const { return FFooterInGroupRow; }
    void SetFooterInGroupRow(bool Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    TGridGroupLinePenEh* BottomLine() const { return FBottomLine.get(); }
    void SetBottomLine(TGridGroupLinePenEh* Value);
    TGridDataGroupsEh* DataGroups() const { return FDataGroups; }

protected:
    TPersistent* GetOwner() override;

private:
    bool FFooterInGroupRow = false;
    int FRowHeight = 0;
    int FRowLines = 0;
    std::unique_ptr<TGridGroupLinePenEh> FBottomLine;
    TGridDataGroupsEh* FDataGroups;
};

class TGridDataGroupFootersDefValuesEh : public TPersistent {
    KVT_CLASS(TGridDataGroupFootersDefValuesEh, TPersistent)
public:
    explicit TGridDataGroupFootersDefValuesEh(TGridDataGroupsEh* ADataGroups) : FDataGroups(ADataGroups) {}
    void Assign(TPersistent* Source) override;
    bool ShowFunctionName() const { return FShowFunctionName; }
    void SetShowFunctionName(bool Value);
    bool RunTimeCustomizable() const { return FRunTimeCustomizable; }
    void SetRunTimeCustomizable(bool Value) { FRunTimeCustomizable = Value; }

protected:
    TPersistent* GetOwner() override;

private:
    bool FShowFunctionName = false;
    bool FRunTimeCustomizable = false;
    TGridDataGroupsEh* FDataGroups;
};

class TDBGridEhGroupingPanelEh : public TPersistent {
    KVT_CLASS(TDBGridEhGroupingPanelEh, TPersistent)
public:
    explicit TDBGridEhGroupingPanelEh(TDBGridEhDataGroupsEh* ADataGroups) : FDataGroups(ADataGroups) {}
    void Assign(TPersistent* Source) override;
    // clDefault reads as the grid style's grouping-panel colour.
    TColor Color();
    void SetColor(TColor Value);
    bool IsColorStored() const { return FColor != clDefault; }

protected:
    TPersistent* GetOwner() override;

private:
    TDBGridEhDataGroupsEh* FDataGroups;
    TColor FColor = clDefault;
};

// ---------------------------------------------------------------------------------------------
// Group footers

class TGridDataGroupFooterColumnItemEh : public TCollectionItem {
    KVT_CLASS(TGridDataGroupFooterColumnItemEh, TCollectionItem)
public:
    explicit TGridDataGroupFooterColumnItemEh(TCollection* Collection);
    ~TGridDataGroupFooterColumnItemEh() override;
    void Assign(TPersistent* Source) override;
    String GetDisplayName() override;

    TGridDataGroupFooterEh* Footer() const;
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TColor Color();
    void SetColor(TColor Value);
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& Value);
    TFont* Font();
    void SetFont(TFont* Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TGroupFooterValueTypeEh ValueType() const { return FValueType; }
    void SetValueType(TGroupFooterValueTypeEh Value);
    bool ShowFunctionName();
    void SetShowFunctionName(bool Value);
    bool ShowFunctionNameStored() const { return FShowFunctionNameStored; }
    void SetShowFunctionNameStored(bool Value);
    bool RunTimeCustomizable();
    void SetRunTimeCustomizable(bool Value);
    bool RunTimeCustomizableStored() const { return FRunTimeCustomizableStored; }
    void SetRunTimeCustomizableStored(bool Value);
    bool IsColorStored() const { return !FParentColor; }
    bool IsFontStored() const { return !FParentFont; }
    virtual bool IsShowFunctionNameStored() { return FShowFunctionNameStored; }
    bool IsRunTimeCustomizableStored() const { return FRunTimeCustomizableStored; }

    TPersistent* Column() const { return FColumn; }
    const String& FieldName() const { return FFieldName; }
    // Binds the item to a grid column and takes its field name.
    void BindColumn(TPersistent* AColumn, const String& AFieldName);
    void SetFieldName(const String& Value) { FFieldName = Value; }

    virtual void AppearanceChanged();
    virtual bool DefaultRunTimeCustomizable();
    // Feeds one record (or, at the upper levels, one group) into AValue.
    virtual void AggregateValue(Variant& AValue, TGroupDataTreeNodeEh* Node);
    virtual void FinalizeValue(Variant& AValue);
    // The value of this item in a footer node.
    Variant AggrValue(TGroupDataTreeNodeEh* FooterNode);
    // The text of a value; with its footer node, a decimal total past the Currency range
    // shows every digit it has.
    String ConvertToDisplayText(const Variant& AValue, TGroupDataTreeNodeEh* FooterNode = nullptr);
    // A sum or an average of Currency values in a footer node as its exact decimal.
    bool DecimalTotal(TGroupDataTreeNodeEh* FooterNode, Decimal& Out);
    bool CheckCustomAggregateValue(Variant& AValue, TGroupDataTreeNodeEh* Node);
    bool CheckCustomFinalizeValue(Variant& AValue);
    bool CheckCustomConvertToDisplayText(Variant& AValue, String& DisplayValue);
    void RefreshDefaultFont();

    // Footer passes: an item whose aggregation needs nothing but its field's value (no
    // handler, no overridden AggregateValue/FinalizeValue) is fed that value directly.
    bool AggregatesPlainly() const;
    TField* AggregatedField() const { return ColumnField(); }
    static void AccumulateValue(TGroupFooterValueTypeEh Type, Variant& AValue, const Variant& Value);
    static void FinalizeAccumulated(TGroupFooterValueTypeEh Type, Variant& AValue);

private:
    IDataGroupsGridEh* Link() const;
    bool EventsAvailable() const;
    void FontChanged(TObject* Sender);
    TField* ColumnField() const;

    TAlignment FAlignment = taRightJustify;
    std::unique_ptr<TFont> FFont;
    TColor FColor = clWindow;
    bool FParentColor = true;
    bool FParentFont = true;
    TGroupFooterValueTypeEh FValueType = gfvNonEh;
    TPersistent* FColumn = nullptr;
    String FFieldName;
    String FDisplayFormat;
    bool FShowFunctionName = false;
    bool FShowFunctionNameStored = false;
    bool FRunTimeCustomizable = false;
    bool FRunTimeCustomizableStored = false;
    bool FFontChanging = false;
};

class TGridDataGroupFooterColumnItemsEh : public TCollection {
    KVT_CLASS(TGridDataGroupFooterColumnItemsEh, TCollection)
public:
    TGridDataGroupFooterColumnItemsEh(TGridDataGroupFooterEh* AOwner, TCollectionItemClass ItemClass);
    TGridDataGroupFooterColumnItemEh* AddItem();
    TGridDataGroupFooterColumnItemEh* Item(int Index) const;
    void SetItem(int Index, TGridDataGroupFooterColumnItemEh* Value);
    int ItemIndexByColumn(TPersistent* Column) const;
    TGridDataGroupFooterEh* Footer() const { return FOwner; }
    // Item by item into the existing items (same index).
    void Assign(TPersistent* Source) override;
    virtual void ValuesChanged();

protected:
    TPersistent* GetOwner() override;

private:
    TGridDataGroupFooterEh* FOwner;
};

class TGridDataGroupFooterEh : public TCollectionItem {
    KVT_CLASS(TGridDataGroupFooterEh, TCollectionItem)
public:
    explicit TGridDataGroupFooterEh(TCollection* Collection);
    ~TGridDataGroupFooterEh() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Assign(TPersistent* Source) override;
    String GetDisplayName() override;

    TGridDataGroupFootersEh* Footers() const;
    TGridDataGroupFooterColumnItemsEh* ColumnItems() const { return FColumnItems.get(); }
    void SetColumnItems(TGridDataGroupFooterColumnItemsEh* Value) { FColumnItems->Assign(Value); }
    TColor Color();
    void SetColor(TColor Value);
    TFont* Font();
    void SetFont(TFont* Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool ShowFunctionName();
    void SetShowFunctionName(bool Value);
    bool ShowFunctionNameStored() const { return FShowFunctionNameStored; }
    void SetShowFunctionNameStored(bool Value);
    bool RunTimeCustomizable();
    void SetRunTimeCustomizable(bool Value);
    bool RunTimeCustomizableStored() const { return FRunTimeCustomizableStored; }
    void SetRunTimeCustomizableStored(bool Value);
    int RowHeight() const { return 0; }
    void SetRowHeight(int) {}
    bool RowHeightNeedUpdate() const { return FRowHeightNeedUpdate; }
    void SetRowHeightNeedUpdate(bool Value) { FRowHeightNeedUpdate = Value; }
    int AutoCalcHeight() const { return FAutoCalcHeight; }
    void SetAutoCalcHeight(int Value) { FAutoCalcHeight = Value; }
    bool IsColorStored() const { return !FParentColor; }
    bool IsFontStored() const { return !FParentFont; }
    bool IsColumnItemsStored();

    TColor DefaultColor();
    TFont* DefaultFont();
    bool DefaultShowFunctionName();
    // Brings the items in step with the grid's columns (item i for column i); true when an item
    // was added, moved or took a new field name.
    virtual bool SyncColumnItems(IDataGroupsGridEh* Columns);
    void BindColumnItems(IDataGroupsGridEh* Columns);
    virtual void AppearanceChanged();
    virtual void ValuesChanged();
    virtual bool DefaultRunTimeCustomizable();
    void RefreshDefaultFont();

private:
    void FontChanged(TObject* Sender);

    std::unique_ptr<TGridDataGroupFooterColumnItemsEh> FColumnItems;
    std::unique_ptr<TFont> FFont;
    TColor FColor = clWindow;
    bool FParentColor = true;
    bool FParentFont = true;
    bool FVisible = false;
    bool FRowHeightNeedUpdate = false;
    bool FShowFunctionName = false;
    bool FRunTimeCustomizable = false;
    bool FRunTimeCustomizableStored = false;
    bool FShowFunctionNameStored = false;
    bool FFontChanging = false;
    int FAutoCalcHeight = 0;
};

class TGridDataGroupFootersEh : public TCollection {
    KVT_CLASS(TGridDataGroupFootersEh, TCollection)
public:
    // AOwner: a level (its own footers) or the groups (the grid-level footers).
    TGridDataGroupFootersEh(TPersistent* AOwner, TCollectionItemClass FooterClass);
    ~TGridDataGroupFootersEh() override;
    TGridDataGroupFooterEh* Add();
    TGridDataGroupFooterEh* Footer(int Index) const;
    void SetFooter(int Index, TGridDataGroupFooterEh* Value);
    int VisibleItemsCount() const { return int(FVisibleFooters.size()); }
    TGridDataGroupFooterEh* GetVisibleFooter(int Index) const;
    TGridDataGroupLevelEh* GroupLevel() const;
    TGridDataGroupsEh* Groups() const;
    TGridDataGroupsEh* GetMasterGroups() const;
    TComponent* GetGrid() const;
    IDataGroupsGridEh* Link() const;
    bool Destroying() const { return FDestroying; }

    virtual void AppearanceChanged();
    virtual void StructureChanged();
    virtual void ValuesChanged();
    void RebuildVisibleFooters();

protected:
    TPersistent* GetOwner() override { return FOwner; }

private:
    TPersistent* FOwner;
    std::vector<TGridDataGroupFooterEh*> FVisibleFooters;
    bool FDestroying = false;
};

// ---------------------------------------------------------------------------------------------
// Levels

class TGridDataGroupLevelEh : public TCollectionItem {
    KVT_CLASS(TGridDataGroupLevelEh, TCollectionItem)
public:
    explicit TGridDataGroupLevelEh(TCollection* Collection);
    ~TGridDataGroupLevelEh() override;
    void AfterConstruction() override;
    String GetDisplayName() override;

    TGridDataGroupsEh* DataGroups() const;
    TColor Color();
    void SetColor(TColor Value);
    TFont* Font();
    void SetFont(TFont* Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    bool ParentFooters() const { return FParentFooters; }
    void SetParentFooters(bool Value) { FParentFooters = Value; }
    TPersistent* Column() const { return FColumn; }
    void SetColumn(TPersistent* Value);
    const TRect& GroupPanelRect() const { return FGroupPanelRect; }
    void SetGroupPanelRect(const TRect& Value) { FGroupPanelRect = Value; }
    int RowHeight();
    void SetRowHeight(int Value);
    bool RowHeightStored() const { return FRowHeightStored; }
    void SetRowHeightStored(bool Value);
    int RowLines();
    void SetRowLines(int Value);
    bool RowLinesStored() const { return FRowLinesStored; }
    void SetRowLinesStored(bool Value);
    bool FooterInGroupRow();
    void SetFooterInGroupRow(bool Value);
    bool FooterInGroupRowStored() const { return FFooterInGroupRowStored; }
    void SetFooterInGroupRowStored(bool Value);
    TSortOrderEh SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrderEh Value);
    TGridDataGroupFootersEh* Footers() const { return FFooters.get(); }
    void SetFooters(TGridDataGroupFootersEh* Value) { FFooters->Assign(Value); }
    bool IsColorStored() const { return !FParentColor; }
    bool IsFontStored() const { return !FParentFont; }
    bool IsFootersStored() const;

    // The footers this level shows: the grid-level ones while ParentFooters is on.
    TGridDataGroupFootersEh* UsedFooters() const;
    TGridDataGroupFooterEh* GetVisibleFooter(int Index) const;
    // Every footer of UsedFooters, invisible ones included (they get nodes but no rows).
    int VisibleFootersCount() const;
    void CollapseNodes();
    void ExpandNodes();
    void ExtractNodes();
    void RefreshDefaultFont();

    virtual TColor DefaultFooterColor();
    virtual TFont* DefaultFooterFont();
    virtual void AppearanceChanged();
    virtual String GetGroupRowText(TGroupDataTreeNodeEh* GroupDataTreeNode);
    // The key of the record being read.
    virtual Variant GetKeyValue();
    virtual String GetKeyValueAsText(TGroupDataTreeNodeEh* GroupDataTreeNode);

    TNotifyEvent OnGetKeyValue;
    TNotifyEvent OnGetTitleText;

protected:
    IDataGroupsGridEh* Link() const;
    // The level's index among the active levels, -1 when it is not active.
    int ActiveIndex() const;

private:
    void FontChanged(TObject* Sender);

    TColor FColor = clWindow;
    TPersistent* FColumn = nullptr;
    std::unique_ptr<TFont> FFont;
    TRect FGroupPanelRect{};
    bool FParentColor = true;
    bool FParentFont = true;
    int FRowHeight = 0;
    int FRowLines = 0;
    TSortOrderEh FSortOrder = soAscEh;
    std::unique_ptr<TGridDataGroupFootersEh> FFooters;
    bool FParentFooters = true;
    bool FFooterInGroupRow = false;
    bool FFooterInGroupRowStored = false;
    bool FRowHeightStored = false;
    bool FRowLinesStored = false;
    bool FFontChanging = false;
};

class TDBGridEhDataGroupLevelEh : public TGridDataGroupLevelEh {
    KVT_CLASS(TDBGridEhDataGroupLevelEh, TGridDataGroupLevelEh)
public:
    using TGridDataGroupLevelEh::TGridDataGroupLevelEh;
    void Assign(TPersistent* Source) override;

    String ColumnName();
    void SetColumnName(const String& Value);
    const String& LoadingColumnName() const { return FLoadingColumnName; }

    void AppearanceChanged() override;
    String GetGroupRowText(TGroupDataTreeNodeEh* GroupDataTreeNode) override;
    Variant GetKeyValue() override;
    String GetKeyValueAsText(TGroupDataTreeNodeEh* GroupDataTreeNode) override;

    // Hides the generic level's notification of the same name.
    TDBGridEhDataGroupGetKeyValueEvent OnGetKeyValue;
    TDBGridEhDataGroupGetGroupRowTextEvent OnGetGroupRowText;
    TDBGridEhDataGroupGetKeyValueAsTextEvent OnGetKeyValueAsText;

private:
    String FLoadingColumnName;
};

class TGridDataGroupLevelsEh : public TCollection {
    KVT_CLASS(TGridDataGroupLevelsEh, TCollection)
public:
    TGridDataGroupLevelsEh(TGridDataGroupsEh* ADataGroups, TCollectionItemClass ItemClass);
    TGridDataGroupLevelEh* Add();
    TGridDataGroupsEh* DataGroups() const { return FDataGroups; }
    TGridDataGroupLevelEh* GetDataGroup(int Index) const;
    void SetDataGroup(int Index, TGridDataGroupLevelEh* Value);
    TGridDataGroupLevelEh* DataGroup(int Index) const { return GetDataGroup(Index); }
    TComponent* Grid() const;
    void Update(TCollectionItem* Item) override;
    virtual void LevelSortOrderChanged(TGridDataGroupLevelEh* Level);
    void RefreshParentFonts();
    // Called by a level once it is whole: the notification held back while it joined.
    void ItemConstructed();

protected:
    TPersistent* GetOwner() override;
    void InsertItem(TCollectionItem* Item) override;

private:
    TGridDataGroupsEh* FDataGroups;
    int FInserting = 0;
    bool FPendingUpdate = false;
};

// ---------------------------------------------------------------------------------------------
// The group data tree

class TGroupDataTreeNodeEh : public TBaseTreeNodeEh {
    KVT_CLASS(TGroupDataTreeNodeEh, TBaseTreeNodeEh)
public:
    TGroupDataTreeNodeEh() = default;
    ~TGroupDataTreeNodeEh() override;
    // A grouped table has a node per record: nodes come from their tree's arena, which keeps
    // its memory for the next build, or else from the record pool.
    static void* operator new(size_t Size);
    static void* operator new(size_t Size, TGroupNodeArenaEh* Arena);
    static void operator delete(void* P) noexcept;
    static void operator delete(void* P, TGroupNodeArenaEh* Arena) noexcept;

    TGridGroupDataTreeEh* Owner() const;
    TGroupDataTreeNodeEh* Parent() const { return static_cast<TGroupDataTreeNodeEh*>(FParent); }
    // Data children: all children but the footer items, never below 0.
    int Count() const { return std::max(0, GetCount() - FFooterItemCount); }
    int FullItemCount() const { return GetCount(); }
    TGroupDataTreeNodeEh* GetDataItem(int Index) const;
    TGroupDataTreeNodeEh* GetFooterItem(int Index) const;
    Variant GetFooterValues(int Index) const;
    int FooterValueCount() const { return int(FFooterValue.size()) - 1; }
    TFooterValuesEh& FooterValues() { return FFooterValue; }
    TFooterSumsEh* FooterSums() const { return FSums; }
    TFooterSumsEh* MadeFooterSums();

    TGridDataGroupLevelEh* DataGroupLevel() const { return FDataGroupLevel; }
    TGridDataGroupFooterEh* DataGroupFooter() const { return FDataGroupFooter; }
    int DataSetRecordViewNo() const;
    const String& DisplayValue() const {
        if (FTextFromTree) TakeTextFromTree();
        return FDisplayValue;
    }
    // A record node's group keys followed by its view row (as of now, like KeyValue).
    const Variant& FullKey() const;
    // A record node's key is its view row.
    const Variant& KeyValue() const {
        if (FGroupDataTreeNodeType == dntDataSetRecordEh) DataSetRecordViewNo();
        return FKeyValue;
    }
    TGroupDataTreeNodeTypeEh NodeType() const { return FGroupDataTreeNodeType; }
    int FooterItemCount() const { return FFooterItemCount; }
    void SetFooterItemCount(int Value);
    void SetExpanded(bool Value) { WriteExpanded(Value); }
    int RowHeight();
    void SetRowHeight(int Value);
    bool RowHeightNeedUpdate() const { return FRowHeightNeedUpdate; }
    void RowDataChanged();
    void UpdateRowHeight();
    void ResetFooters();
    bool RecordNodeLastInGroup() const;
    bool CanAppendDataRec() const;
    void AppendDataRec(IMemTableEh* AIntMemTable, TDataSet* ADataSet);
    void SortChildren(TObject* ParamSort, bool ARecurse, const TCompareNodesEh& Compare) override;
    // Sorts the data children by key; footer items stay last.
    void SortDataChildren(TSortOrderEh SortOrder, bool ARecurse);

private:
    friend class TGridGroupDataTreeEh;
    // Replaces the children wholesale (bulk builds); the caller frees the nodes left out.
    void SetChildren(std::vector<TGroupDataTreeNodeEh*>&& Items);
    void SetViewNo(int ViewNo);
    // Stores a view row number as of now (no shift made before applies to it).
    void SetRowNo(int ViewNo);
    // Applies the view-row shifts logged since the number was last brought up to date.
    void CatchUpViewNo() const;
    // Puts record child Child back in view-row order among the data children.
    void PlaceDataChildByViewNo(TGroupDataTreeNodeEh* Child);
    // Makes a record's key array from the keys of Group and the groups above it; above Via
    // (a group taken out of the tree) the path goes on at ViaParent.
    void MakeFullKey(const TGroupDataTreeNodeEh* Group, const TGroupDataTreeNodeEh* Via = nullptr,
                     const TGroupDataTreeNodeEh* ViaParent = nullptr) const;
    // Copies the group's text from the texts its tree's last build made per key value.
    void TakeTextFromTree() const noexcept;

    // A grouped table has about three nodes a record: the small members come first, where
    // they fill the base's last word, and a record's key array is held apart (most have none).
    mutable bool FFullKeyFromGroups = false;
    bool FRowHeightNeedUpdate = false;
    // A group made by a whole build whose text is its key's text in the tree's table, copied
    // in when first asked for.
    mutable bool FTextFromTree = false;
    TGroupDataTreeNodeTypeEh FGroupDataTreeNodeType = dntDataSetRecordEh;
    // As of the tree's shift epoch FViewNoEpoch (see TGridGroupDataTreeEh::FViewNoShifts).
    mutable int FDataSetRecordViewNo = -1;
    mutable unsigned FViewNoEpoch = 0;
    int FFooterItemCount = 0;
    int FRowHeight = 0;
    TGridDataGroupLevelEh* FDataGroupLevel = nullptr;
    TGridDataGroupFooterEh* FDataGroupFooter = nullptr;
    mutable String FDisplayValue;
    TFooterValuesEh FFooterValue;
    // A footer item's exact running totals, kept so that one record's change can be applied
    // by difference (see the implementation).
    TFooterSumsEh* FSums = nullptr;
    // Where the node stood in its tree's flat list when last placed or found there (rows put in
    // or taken out before it since then may have moved it a little).
    mutable int FFlatIndex = -1;
    // A record node's place in its tree's store of the values last fed to the footers.
    int FFedSlot = -1;
    // Left unmade by whole builds while the record's keys are those of its groups; made from
    // them on first use or when the node leaves its group.
    mutable std::unique_ptr<Variant> FFullKey;
    mutable Variant FKeyValue;
};

class TGridGroupDataTreeEh : public TTreeListEh {
    KVT_CLASS(TGridGroupDataTreeEh, TTreeListEh)
public:
    explicit TGridGroupDataTreeEh(TGridDataGroupsEh* AGridDataGroups);
    ~TGridGroupDataTreeEh() override;

    TGridDataGroupsEh* GridDataGroups() const { return FGridDataGroups; }
    TGroupDataTreeNodeEh* Root() const { return static_cast<TGroupDataTreeNodeEh*>(FRoot); }
    // Puts a node of this tree (not yet attached) in the root's place; the old root and its
    // subtree are freed.
    void SetRoot(TGroupDataTreeNodeEh* Value);
    int FlatVisibleCount() const { return int(FFlatVisibleList.size()); }
    TGroupDataTreeNodeEh* GetFlatVisibleItem(int Index) const;
    int IndexOfVisibleNode(TGroupDataTreeNodeEh* Node) const;
    // The same for a node known to be alive, found from where it last stood; -1 when it has no
    // row.
    int FlatIndexOfNode(const TGroupDataTreeNodeEh* Node) const;
    int IndexOfVisibleRecordViewNo(int RecordViewNo) const;
    TGroupDataTreeNodeEh* GetNodeByRecordViewNo(int RecordViewNo) const;
    int UpdateCount() const { return FUpateCount; }
    // Changes whenever rows come, go or move, or a node's row is to be measured again: a grid
    // whose heights followed the tree at one stamp needs no new walk while it stays.
    unsigned RowsStamp() const { return FRowsStamp; }
    // Changes whenever rows come, go or move (not when one is only to be measured again): a node
    // taken from the flat list before is still there, at its place, while it stays.
    unsigned FlatStamp() const { return FFlatStamp; }
    void BeginUpdate() { ++FUpateCount; }
    void EndUpdate() { --FUpateCount; }

    void RebuildDataTree(IMemTableEh* AIntMemTable);
    void RebuildDataTreeEx(IMemTableEh* AIntMemTable);
    void RecordInserted(int RecNum);
    void RecordChanged(int RecNum);
    void RecordDeleted(int RecNum);
    // A record whose view row went from OldRecNum to NewRecNum (a sorted table reorders a
    // changed record); the rows between shift by one.
    void RecordMoved(int OldRecNum, int NewRecNum);
    // Whether the last RecordChanged left every row where it was (the record kept its groups):
    // the grid then has only the rows it was told of to measure again.
    bool LastChangeKeptRows() const { return FRowsKept; }
    void RebuildFooters();
    void RecalculateFootersValues();
    void RebuildFlatVisibleList();
    void UpdateAllDataRowHeights();
    void ResortLevel(int LevelIndex, TSortOrderEh SortOrder);
    void DeleteRecordNodesUpToLevel(int Level);
    void ExpandNodePathToView(TGroupDataTreeNodeEh* Node);
    void SetDataSetkeyValue();

    TGroupDataTreeNodeEh* AddRecordNodeForKey(const Variant& AKey, int RecViewNo);
    TGroupDataTreeNodeEh* AddChildDataNode(const String& Text, TGroupDataTreeNodeEh* Parent, TObject* Data);
    void AddDataNode(TGroupDataTreeNodeEh* Node, TGroupDataTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                     bool ReIndex);
    void DeleteRecordNode(TGroupDataTreeNodeEh* RecNode);
    void DeleteEmptyNodes();
    void DeleteRecordNodes();
    TGroupDataTreeNodeEh* GetFirstNodeAtLevel(int Level) const;
    TGroupDataTreeNodeEh* GetNextNodeAtLevel(TGroupDataTreeNodeEh* Node, int Level) const;
    void CollapseLevelNodes(int Level);
    void ExpandLevelNodes(int Level);
    int CompareNodes(TGroupDataTreeNodeEh* Node1, TGroupDataTreeNodeEh* Node2, TSortOrderEh ParamSort) const;
    // Where Key1 goes among ParentNode's data children; nullptr with naAddChildEh when it
    // becomes the last data child.
    TGroupDataTreeNodeEh* GetNodeToInsertForKey1(TGroupDataTreeNodeEh* ParentNode, const Variant& Key1,
                                                 TSortOrderEh SortOrder, TNodeAttachModeEh& InsertMode) const;

    void ExpandedChanged(TBaseTreeNodeEh* Node) override;
    void MoveTo(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                bool ReIndex) override;
    void NodeMoved(TBaseTreeNodeEh* Node, bool Removed, int OldIndex, TBaseTreeNodeEh* OldParent) override;
    // Walks the whole tree and answers whether the invariants of this unit hold.
    bool CheckConsistency(String* Problem = nullptr) const;

    // The grid's memory table (the one of the last build when the grid has none).
    IMemTableEh* MemTable() const;
    IDataGroupsGridEh* Link() const;

private:
    friend class TGroupDataTreeNodeEh;
    TGroupDataTreeNodeEh* NewNode();
    // Text: the group's display text when the build already knows it (else it is asked for).
    // TextFromTree: the text is the key's in the build's table, taken when first asked for.
    void FillGroupNode(TGroupDataTreeNodeEh* Node, TGridDataGroupLevelEh* Level, const Variant& Key,
                       int RecViewNo, const String* Text = nullptr, bool TextFromTree = false);
    void FillRecordNode(TGroupDataTreeNodeEh* Node, int RecViewNo, const Variant& FullKey);
    Variant RecordKey(int RecViewNo);
    // True when it left every row's record node in FRecordNodeIndex.
    bool BuildSorted(IMemTableEh* AIntMemTable, bool Reuse);
    class TSortedBuild;
    // Answers the highest node made for the record's new place (a group, or the record's node).
    TGroupDataTreeNodeEh* UpdateRecordNodePosInTree(TGroupDataTreeNodeEh* Node, const Variant& NewKey);
    // Incremental footer updates: only the given groups' values, each from its own records.
    // Answers false (and does nothing) when a handler or an item class of the application
    // takes part, which sees every record of a full pass.
    bool RecalculateFootersOf(const std::vector<TGroupDataTreeNodeEh*>& Groups);
    bool FootersAggregatePlainly() const;
    // The ancestors of Node that removing it leaves standing, nearest first.
    std::vector<TGroupDataTreeNodeEh*> GroupsKeptAfterRemoving(TGroupDataTreeNodeEh* Node) const;
    // True when it counted every footer again, which also tells the grid; else Touched (when
    // given) receives the groups whose footers it recomputed.
    bool FootersChanged(std::vector<TGroupDataTreeNodeEh*> Groups, TGroupDataTreeNodeEh* Record,
                        std::vector<TGroupDataTreeNodeEh*>* Touched = nullptr);
    // Rows that keep their places but show new values: the record's row and the rows of Groups
    // and of their footers are measured again and the grid repainted.
    void ShownRowsChanged(TGroupDataTreeNodeEh* Record, const std::vector<TGroupDataTreeNodeEh*>& Groups);
    bool AnyFooters() const;
    void ComputeAllFooterValues();
    // After a footer pass raised: the footers it was working on show no value (rather than a
    // half-made one), and the next change counts every footer again.
    void BlankFooter(TGroupDataTreeNodeEh* Footer) noexcept;
    void FootersNeedCounting() noexcept;
    // Debug check: a full pass gives the values the footers hold now (they are kept).
    bool FootersMatchFullPass();
    // While a record is being inserted, records another table over the same store adds before
    // its row move that row but not the table's reads of the others: footer values worked out
    // then are not to be trusted. (The insert's own post takes the row's place first.)
    bool ReadsMayBeShifted() const;
    // Debug check: every node below the root is marked for a new row height.
    bool AllRowsMarked() const;
    void CollectFlatVisible(TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& List) const;
    void TreeChanged();

    TGridDataGroupsEh* FGridDataGroups;
    TTwoEndedVectorEh<TGroupDataTreeNodeEh*> FFlatVisibleList;
    // Empties the flat list before nodes are freed; the rows are no longer those of the stamp.
    void DropFlatList() {
        FFlatVisibleList.clear();
        ++FFlatStamp;
    }
    // Where IndexOfVisibleNode last found a node: the grid asks about its current node often.
    mutable size_t FLastVisibleIndex = 0;
    IMemTableEh* FIntMemTable = nullptr;
    int FUpateCount = 0;
    // Record lookup by view row: rebuilt on demand after record nodes were created, renumbered
    // or freed (any tree's, see the stamp in the implementation).
    mutable TTwoEndedVectorEh<TGroupDataTreeNodeEh*> FRecordNodeIndex;
    mutable unsigned FRecordNodeIndexStamp = 0;
    // Made with the first node after the root; outlives the tree until its last node is freed.
    TGroupNodeArenaEh* FNodeArena = nullptr;
    // The group texts the last whole build made per key value, for the levels that share
    // them; its groups copy theirs in when asked (see TakeTextFromTree).
    std::vector<std::pair<const TGridDataGroupLevelEh*, std::unique_ptr<TGroupKeyTextsEh>>> FLevelTexts;
    // Gives every group waiting for its text the text, before the tables change.
    void TakeAllTextsFromTree();
    // The footers' field values, read row by row together with the keys by a whole build that
    // keeps the groups, for the footer pass right after it (which takes them and clears them).
    IMemTableEh* FReadAheadTable = nullptr;
    std::vector<TField*> FReadAheadFields;
    TBigVectorEh<Variant> FReadAheadValues;
    // Set by a whole build that also worked out every footer's values, and by one whose nodes
    // are all marked for new row heights (no handler ran while they were made).
    bool FFootersByBuild = false;
    bool FBuildMarkedRows = false;
    // Some footer values were worked out while reads may have been shifted.
    bool FFootersUnsure = false;
    bool FRowsKept = false;
    // The values the footers were last fed, per record node (see FedValuesValid).
    struct TFedValues;
    TFedValues* FFed = nullptr;
    bool FedValuesValid() const;
    void ForgetFedValues() noexcept;
    // Row's values of the kept fields, put where the kept values have them.
    void ReadFedRow(int Row, Variant* Out);
    // The node's place in the flat list, or -1; Node must be alive.
    int FlatIndexOfLiveNode(const TGroupDataTreeNodeEh* Node) const { return FlatIndexOfNode(Node); }

    // -- Single-record changes in place. The flat list takes out and puts in only the rows of the
    // nodes that went or came (each change noted for the grid, which measures only those), and
    // view rows shift by a log that each node applies when its number is read.
    friend class TGroupDataTreeNodeEh;
    struct TViewNoShift {
        int From, To, Delta; // Delta: rows from From on move by it; 0: row From moves to To
    };
    std::vector<TViewNoShift> FViewNoShifts;
    unsigned FViewNoEpoch = 0; // shifts logged so far; the log holds the last ones
    // The log's shifts made into one function for numbers as of its first entry (while it holds
    // no move): from each step's row on, numbers move by its offset.
    std::vector<std::pair<int, int>> FViewNoSteps;
    bool FViewNoStepsValid = true;
    int ViewNoAfterLog(int ViewNo) const;
    void ShiftViewNos(int From, int Delta);
    void MoveViewNo(int From, int To);
    void LogViewNoShift(const TViewNoShift& Shift);
    std::vector<TGroupRowSpliceEh> FSplices;
    unsigned FRowsStamp = 0;
    unsigned FFlatStamp = 0;
    // How far rows may have moved down (rows put in before them) and up (rows taken out) since
    // every node's flat index was last written.
    size_t FFlatDrift = 0;
    size_t FFlatDriftUp = 0;
    // Rows that keep their places but are to be measured again (their footers changed).
    std::vector<TGroupDataTreeNodeEh*> FTouchedRows;
    // Whether Node gets a row of its own under its parent (the flat list's rules).
    bool ShowsRow(const TGroupDataTreeNodeEh* Node) const;
    void AppendChildRows(TGroupDataTreeNodeEh* Parent, TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& List) const;
    // The rows Node and its subtree take while Node has a row.
    void RowsOf(TGroupDataTreeNodeEh* Node, TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& Out) const;
    bool HasRowsUnder(const TGroupDataTreeNodeEh* Parent) const;
    int FlatPositionFor(const TGroupDataTreeNodeEh* Node) const;
    void SpliceFlat(int Index, int Removed, const TTwoEndedVectorEh<TGroupDataTreeNodeEh*>& Inserted);
    // Top (about to leave the tree, with its subtree) gives up its rows; Top (just attached)
    // gets them.
    void TakeOutRows(TGroupDataTreeNodeEh* Top);
    void PutInRows(TGroupDataTreeNodeEh* Top);
    // Tells the grid of the splices made since it was last told (or of the whole list).
    void RowsChanged();
    // The record index brought up to date, before a change edits it in place.
    void EnsureRecordIndex() const;
    // Before Top and its subtree (but Kept) are freed: the grid lets go of its current node if
    // it is one of them.
    void NodesGoing(TGroupDataTreeNodeEh* Top, TGroupDataTreeNodeEh* Kept = nullptr);
    // Made: the highest node made for the record (its first new group, or the record's node).
    TGroupDataTreeNodeEh* AddRecordNode(const Variant& AKey, int RecViewNo, TGroupDataTreeNodeEh** Made);
    // The record node filled, and put in the record index when that is up to date.
    void FillIndexedRecordNode(TGroupDataTreeNodeEh* Node, int RecViewNo, const Variant& FullKey);
    // The record node and the groups it leaves empty freed, and its row taken out of the index.
    void DeleteIndexedRecordNode(TGroupDataTreeNodeEh* RecNode, int RecViewNo);
    void RemoveRecordNode(TGroupDataTreeNodeEh* RecNode);
    // Deletes a node below the root: only the siblings after it are numbered again.
    void DeleteChildNode(TGroupDataTreeNodeEh* Node);
    // The highest node a record's removal frees: the record's, or the highest group it empties.
    TGroupDataTreeNodeEh* TopOfRemoval(TGroupDataTreeNodeEh* RecNode) const;
    // Opens the node's path; true when it opened a group.
    bool ExpandPathToView(TGroupDataTreeNodeEh* Node);
    bool FedSlotValid(const TGroupDataTreeNodeEh* Record) const;
    // The footers of the groups and of those above Record counted again (FootersChanged); the
    // rows that show them are measured again.
    void CountFootersAgain(std::vector<TGroupDataTreeNodeEh*> Groups, TGroupDataTreeNodeEh* Record);
    // Footers of one record's change in place (see the implementation): false when they must
    // be counted again from the records instead.
    bool FootersFollowRecord(TGroupDataTreeNodeEh* Record, const std::vector<TGroupDataTreeNodeEh*>& Left,
                             const Variant* Before, const std::vector<TGroupDataTreeNodeEh*>& Joined,
                             const Variant* After, const std::vector<TGroupDataTreeNodeEh*>& Made);
    // The groups from Node's parent up to the root, nearest first.
    static std::vector<TGroupDataTreeNodeEh*> GroupsAbove(TGroupDataTreeNodeEh* Node);
    // One record's values changed and it kept its groups: every footer above it follows by
    // difference; false (nothing done) when that cannot give what a full pass would.
    bool FootersByDifference(TGroupDataTreeNodeEh* Record, std::vector<TGroupDataTreeNodeEh*>& Touched);
};

inline void TGroupDataTreeNodeEh::RowDataChanged() {
    FRowHeightNeedUpdate = true;
    if (FOwner) ++static_cast<TGridGroupDataTreeEh*>(FOwner)->FRowsStamp;
}

inline int TGroupDataTreeNodeEh::DataSetRecordViewNo() const {
    if (FOwner && FViewNoEpoch != static_cast<const TGridGroupDataTreeEh*>(FOwner)->FViewNoEpoch)
        CatchUpViewNo();
    return FDataSetRecordViewNo;
}

// ---------------------------------------------------------------------------------------------
// The grouping settings

class TGridDataGroupsEh : public TPersistent {
    KVT_CLASS(TGridDataGroupsEh, TPersistent)
public:
    // AGrid answers IDataGroupsGridEh when it can; LevelClass stands in for the virtual
    // constructor of the level collection.
    explicit TGridDataGroupsEh(
        TComponent* AGrid, TCollectionItemClass LevelClass = CollectionItemClassOf<TGridDataGroupLevelEh>());
    ~TGridDataGroupsEh() override;
    void Assign(TPersistent* Source) override;

    TComponent* Grid() const { return FGrid; }
    IDataGroupsGridEh* Link() const { return FLink; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TColor Color();
    void SetColor(TColor Value);
    TFont* Font();
    void SetFont(TFont* Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TGridDataGroupLevelsEh* GroupLevels() const { return FGroupLevels.get(); }
    void SetGroupLevels(TGridDataGroupLevelsEh* Value) { FGroupLevels->Assign(Value); }
    TGridDataGroupFootersEh* Footers() const { return FFooters.get(); }
    void SetFooters(TGridDataGroupFootersEh* Value) { FFooters->Assign(Value); }
    TGridDataGroupFootersDefValuesEh* FootersDefValues() const { return FFootersDefValues.get(); }
    void SetFootersDefValues(TGridDataGroupFootersDefValuesEh* Value) { FFootersDefValues->Assign(Value); }
    TGridDataGroupRowDefValuesEh* GroupRowDefValues() const { return FGroupRowDefValues.get(); }
    void SetGroupRowDefValues(TGridDataGroupRowDefValuesEh* Value) { FGroupRowDefValues->Assign(Value); }
    bool GroupPanelVisible() const { return FGroupPanelVisible; }
    void SetGroupPanelVisible(bool Value);
    bool DefaultStateExpanded() const { return FDefaultStateExpanded; }
    void SetDefaultStateExpanded(bool Value) { FDefaultStateExpanded = Value; }
    bool ShiftFolldataGroupRow() const { return FShiftFolldataGroupRow; }
    void SetShiftFolldataGroupRow(bool Value);
    bool IsColorStored() const { return !FParentColor; }
    bool IsFontStored() const { return !FParentFont; }
    bool IsGroupLevelsStored() const;
    bool IsFootersStored() const;

    int ActiveGroupLevelsCount() const { return int(FActiveGroupLevels.size()); }
    TGridDataGroupLevelEh* ActiveGroupLevels(int Index) const { return FActiveGroupLevels.at(size_t(Index)); }
    TPersistent* ActiveGroupColumns(int Index) const { return FActiveGroupColumns.at(size_t(Index)); }
    TGridGroupDataTreeEh* GroupDataTree() const { return FGroupDataTree.get(); }
    bool ColumsLoaded() const { return FColumsLoaded; }
    // A grid-level footer read from a stream holds column items not yet bound to columns: until
    // ColumnsLoaded binds them, a change of the columns must not resynchronise (and so drop) them.
    void ColumnsUnbound() { FColumsLoaded = false; }
    const Variant& InsertingKeyValue() const { return FInsertingKeyValue; }
    void SetInsertingKeyValue(const Variant& KeyValue) { FInsertingKeyValue = KeyValue; }
    // [key of active level 0 .. n-1, ViewRecNo] for a view row of the grid's memory table.
    Variant GetKeyValueForViewRecNo(int ViewRecNo);
    void CheckActiveGroupLevels();
    void RefreshDefaultFont();

    virtual TColor DefaultColor();
    virtual TColor DefaultFooterColor();
    virtual TFont* DefaultFooterFont();
    virtual TFont* DefaultFont();
    virtual void ActiveChanged() {}
    virtual void GroupingStructChanged() {}
    virtual void AppearanceChanged();
    virtual void RebuildActiveGroupLevels();
    virtual void ResortGroupLevel(int LevelIndex, TSortOrderEh SortOrder);
    virtual bool IsGroupingWorks();
    virtual void FooterStructureChanged();
    virtual void FooterValuesChanged();
    virtual void ColumnsChanged();
    virtual void ColumnsLoaded();

protected:
    void FontChanged(TObject* Sender);
    bool FooterStructureChangedLocked() const { return FDestroying; }

    bool FActive = false;
    std::vector<TPersistent*> FActiveGroupColumns;
    std::vector<TGridDataGroupLevelEh*> FActiveGroupLevels;
    TColor FColor = clWindow;
    std::unique_ptr<TFont> FFont;
    TComponent* FGrid;
    IDataGroupsGridEh* FLink;
    std::unique_ptr<TGridDataGroupFootersDefValuesEh> FFootersDefValues;
    std::unique_ptr<TGridDataGroupRowDefValuesEh> FGroupRowDefValues;
    std::unique_ptr<TGridGroupDataTreeEh> FGroupDataTree;
    std::unique_ptr<TGridDataGroupLevelsEh> FGroupLevels;
    std::unique_ptr<TGridDataGroupFootersEh> FFooters;
    bool FGroupPanelVisible = false;
    Variant FInsertingKeyValue;
    bool FParentColor = true;
    bool FParentFont = true;
    bool FDefaultStateExpanded = false;
    bool FShiftFolldataGroupRow = true;
    bool FColumsLoaded = false;
    bool FFontChanging = false;
    bool FDestroying = false;
};

class TDBGridEhDataGroupsEh : public TGridDataGroupsEh {
    KVT_CLASS(TDBGridEhDataGroupsEh, TGridDataGroupsEh)
public:
    explicit TDBGridEhDataGroupsEh(TComponent* AGrid);
    ~TDBGridEhDataGroupsEh() override;

    TCustomDBGridEh* Grid() const { return FLink ? FLink->DGGrid() : nullptr; }
    TGroupDataTreeNodeEh* CurDataNode() const { return FLink ? FLink->DGCurDataNode() : nullptr; }
    TDBGridEhGroupingPanelEh* GroupPanel() const { return FGroupPanel.get(); }
    void SetGroupPanel(TDBGridEhGroupingPanelEh* Value) { FGroupPanel->Assign(Value); }
    int Top() const { return FTop; }
    void SetTop(int Value) { FTop = Value; }
    int HotTrackGroupLevelIdx() const { return FHotTrackGroupLevelIdx; }
    void SetHotTrackGroupLevelIdx(int Value) { FHotTrackGroupLevelIdx = Value; }
    bool IsGroupingWorksWithLevel();
    void ResolveLoadedColumnNames();
    virtual void ColumnRemoved(TPersistent* Column);

    TColor DefaultFooterColor() override;
    TFont* DefaultFooterFont() override;
    void ActiveChanged() override;
    void GroupingStructChanged() override;
    void AppearanceChanged() override;
    void RebuildActiveGroupLevels() override;
    void ResortGroupLevel(int LevelIndex, TSortOrderEh SortOrder) override;
    bool IsGroupingWorks() override;

private:
    std::unique_ptr<TDBGridEhGroupingPanelEh> FGroupPanel;
    int FTop = 0;
    int FHotTrackGroupLevelIdx = -1;
};
