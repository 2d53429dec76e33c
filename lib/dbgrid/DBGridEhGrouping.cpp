// Grouping settings: the groups object of a grid, its levels, the default values of group rows
// and footers, the bottom-line pen and the grouping panel settings. Changes reach the group
// tree and the grid here: a change of the levels rebuilds the tree from the first level that
// changed, keeping the nodes and expanded states of the levels above it. The published
// properties of all of them are here too, so that they are linked whenever grouping is.

#include "lib/dbgrid/DBGridEhGrouping.h"

#include "lib/dbgrid/DBGridEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Dialogs.h"

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QScopeGuard>

#include <typeinfo>

namespace {
bool GridLoading(TComponent* Grid) {
    return Grid && Grid->ComponentState().Contains(csLoading);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Small settings objects

// Assign comes from the base pen: any grid line pen is copied through the writers below.
TGridGroupLinePenEh::TGridGroupLinePenEh(TGridDataGroupRowDefValuesEh* AOwner)
    : TGridLinePenEh(AOwner), FRowDefValues(AOwner) {}

// Returns early on an equal value, so setting the same color causes no repaint. Otherwise Changed
// sends the change to the groups object, which repaints the grid.
void TGridGroupLinePenEh::WriteColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

// Same pattern as WriteColor: an equal width is ignored, and a new width only triggers a repaint,
// not a rebuild of the group tree.
void TGridGroupLinePenEh::WriteWidth(int Value) {
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

// Quietly does nothing when the pen has no row-defaults owner, or that owner has no groups object;
// the new value is simply kept until something repaints.
void TGridGroupLinePenEh::Changed() {
    if (FRowDefValues && FRowDefValues->DataGroups()) FRowDefValues->DataGroups()->AppearanceChanged();
}

// The bottom line is created with this object as its owner, so pen changes travel back through
// DataGroups to the grid.
TGridDataGroupRowDefValuesEh::TGridDataGroupRowDefValuesEh(TGridDataGroupsEh* ADataGroups)
    : FBottomLine(std::make_unique<TGridGroupLinePenEh>(this)), FDataGroups(ADataGroups) {}

TGridDataGroupRowDefValuesEh::~TGridDataGroupRowDefValuesEh() = default;

// Copies the given pen's values into the pen this object already owns; the pointer is not kept, so
// ownership of FBottomLine never changes.
void TGridDataGroupRowDefValuesEh::SetBottomLine(TGridGroupLinePenEh* Value) {
    FBottomLine->Assign(Value);
}

// Reports the groups object as owner, so this settings object is placed under it in the
// persistence owner chain.
TPersistent* TGridDataGroupRowDefValuesEh::GetOwner() {
    return FDataGroups;
}

// Copies through the setters rather than the fields, so each value that differs fires its own
// footer-structure change; equal values cost nothing.
void TGridDataGroupRowDefValuesEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TGridDataGroupRowDefValuesEh*>(Source)) {
        SetFooterInGroupRow(src->FooterInGroupRow());
        SetRowHeight(src->RowHeight());
        SetRowLines(src->RowLines());
        SetBottomLine(src->BottomLine());
        return;
    }
    TPersistent::Assign(Source);
}

// A new value asks the groups object to rebuild the footer structure of the tree; an equal value
// returns before any rebuild.
void TGridDataGroupRowDefValuesEh::SetFooterInGroupRow(bool Value) {
    if (Value == FFooterInGroupRow) return;
    FFooterInGroupRow = Value;
    if (FDataGroups) FDataGroups->FooterStructureChanged();
}

// The default row height feeds every level whose own height is not stored, so a change rebuilds
// the footer structure for all of them.
void TGridDataGroupRowDefValuesEh::SetRowHeight(int Value) {
    if (Value == FRowHeight) return;
    FRowHeight = Value;
    if (FDataGroups) FDataGroups->FooterStructureChanged();
}

// Same rule as SetRowHeight, but for the default line count of group rows.
void TGridDataGroupRowDefValuesEh::SetRowLines(int Value) {
    if (Value == FRowLines) return;
    FRowLines = Value;
    if (FDataGroups) FDataGroups->FooterStructureChanged();
}

TPersistent* TGridDataGroupFootersDefValuesEh::GetOwner() {
    return FDataGroups;
}

void TGridDataGroupFootersDefValuesEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TGridDataGroupFootersDefValuesEh*>(Source)) {
        SetShowFunctionName(src->ShowFunctionName());
        SetRunTimeCustomizable(src->RunTimeCustomizable());
        return;
    }
    TPersistent::Assign(Source);
}

// Unlike the row defaults, showing function names changes only the footer texts, so this asks for
// a value recalculation rather than a structure rebuild.
void TGridDataGroupFootersDefValuesEh::SetShowFunctionName(bool Value) {
    if (Value == FShowFunctionName) return;
    FShowFunctionName = Value;
    if (FDataGroups) FDataGroups->FooterValuesChanged();
}

TPersistent* TDBGridEhGroupingPanelEh::GetOwner() {
    return FDataGroups;
}

void TDBGridEhGroupingPanelEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TDBGridEhGroupingPanelEh*>(Source)) {
        SetColor(src->FColor);
        return;
    }
    TPersistent::Assign(Source);
}

// clDefault means "follow the grid". Example: FColor == clDefault with a linked grid returns the
// grid's DGGroupingPanelColor; with no link it falls back to clBtnFace. Any other stored color is
// returned as is.
TColor TDBGridEhGroupingPanelEh::Color() {
    if (FColor != clDefault) return FColor;
    IDataGroupsGridEh* link = FDataGroups ? FDataGroups->Link() : nullptr;
    return link ? link->DGGroupingPanelColor() : clBtnFace;
}

// A panel color change only needs a repaint; no layout or tree update follows.
void TDBGridEhGroupingPanelEh::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    if (IDataGroupsGridEh* link = FDataGroups ? FDataGroups->Link() : nullptr) link->DGInvalidate();
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupLevelEh

TGridDataGroupLevelEh::TGridDataGroupLevelEh(TCollection* Collection)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()) {
    // The level's own footers collection is owned by the level, and is used only when
    // ParentFooters is off (see UsedFooters).
    FFooters =
        std::make_unique<TGridDataGroupFootersEh>(this, CollectionItemClassOf<TGridDataGroupFooterEh>());
    // A level built inside a groups' levels collection starts with the groups' font. OnChange is
    // hooked only after this copy, so the copy is not taken as a change of the level's own and
    // does not clear FParentFont.
    if (TGridDataGroupsEh* groups = DataGroups()) {
        FFontChanging = true;
        FFont->Assign(groups->Font());
        FFontChanging = false;
    }
    FFont->OnChange = TNotifyEvent(this, &TGridDataGroupLevelEh::FontChanged);
}

// Unhooks the font's OnChange before FFont is destroyed with the members, so the font cannot call
// FontChanged on a level that is being torn down.
TGridDataGroupLevelEh::~TGridDataGroupLevelEh() {
    FFont->OnChange = nullptr;
}

// Runs once the whole item exists. It releases any Changed that the levels collection held back
// while the item was inserted during construction.
void TGridDataGroupLevelEh::AfterConstruction() {
    TCollectionItem::AfterConstruction();
    // The collection could not look at the item while it was being built; it does now.
    if (auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(Collection())) levels->ItemConstructed();
}

TGridDataGroupsEh* TGridDataGroupLevelEh::DataGroups() const {
    // Asked for by every group a build makes: the collection's own class is known without a
    // search of the class tree.
    TCollection* c = Collection();
    if (!c) return nullptr;
    // An exact type match takes the cheap static cast; subclasses of the levels collection go
    // through dynamic_cast, and any other collection gives null.
    if (typeid(*c) == typeid(TGridDataGroupLevelsEh))
        return static_cast<TGridDataGroupLevelsEh*>(c)->DataGroups();
    auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(c);
    return levels ? levels->DataGroups() : nullptr;
}

IDataGroupsGridEh* TGridDataGroupLevelEh::Link() const {
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->Link() : nullptr;
}

// Returns the level's position among the active levels, or -1 when there is no groups object or
// the level is not active (for example, it has no column).
int TGridDataGroupLevelEh::ActiveIndex() const {
    TGridDataGroupsEh* groups = DataGroups();
    if (!groups) return -1;
    for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i)
        if (groups->ActiveGroupLevels(i) == this) return i;
    return -1;
}

// With ParentColor on, the groups' color wins; a level without a groups object falls back to its
// own FColor.
TColor TGridDataGroupLevelEh::Color() {
    if (FParentColor) {
        TGridDataGroupsEh* groups = DataGroups();
        return groups ? groups->Color() : FColor;
    }
    return FColor;
}

void TGridDataGroupLevelEh::SetColor(TColor Value) {
    // An equal color is not skipped while ParentColor is on, because the call must still detach
    // the level. Example: ParentColor true and FColor clWindow; SetColor(clWindow) sets
    // ParentColor false and repaints.
    if (Value == FColor && !FParentColor) return;
    FColor = Value;
    FParentColor = false;
    AppearanceChanged();
}

void TGridDataGroupLevelEh::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    AppearanceChanged();
}

TFont* TGridDataGroupLevelEh::Font() {
    TGridDataGroupsEh* groups = DataGroups();
    // Lazy refresh: a parented font is copied again only when its handle no longer matches the
    // groups' font, so repeated reads do not reassign it.
    if (FParentFont && groups && groups->Font()->Handle() != FFont->Handle()) RefreshDefaultFont();
    return FFont.get();
}

void TGridDataGroupLevelEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

// Turning ParentFont on copies the groups' font at once, instead of waiting for the next Font()
// read.
void TGridDataGroupLevelEh::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    RefreshDefaultFont();
    AppearanceChanged();
}

// Does nothing unless the font is parented and a groups object exists. FFontChanging marks the
// copy as inherited, and the scope guard clears the flag even if Assign throws.
void TGridDataGroupLevelEh::RefreshDefaultFont() {
    TGridDataGroupsEh* groups = DataGroups();
    if (!FParentFont || !FFont || !groups) return;
    FFontChanging = true;
    const auto done = qScopeGuard([this] { FFontChanging = false; });
    FFont->Assign(groups->Font());
}

// Any font change not made by RefreshDefaultFont counts as the level's own font, so it stops
// following the groups' font.
void TGridDataGroupLevelEh::FontChanged(TObject*) {
    if (FFontChanging) return;
    FParentFont = false;
    AppearanceChanged();
}

// Changed(false) reaches the levels collection's Update, which runs CheckActiveGroupLevels. Giving
// a level a column, or taking it away, therefore rebuilds the active levels and the tree.
void TGridDataGroupLevelEh::SetColumn(TPersistent* Value) {
    if (Value == FColumn) return;
    FColumn = Value;
    Changed(false);
}

// A new sort order resorts only this level's nodes in place, with no rebuild; for a level that is
// not active, nothing else happens.
void TGridDataGroupLevelEh::SetSortOrder(TSortOrderEh Value) {
    if (Value == FSortOrder) return;
    FSortOrder = Value;
    if (auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(Collection()))
        levels->LevelSortOrderChanged(this);
}

// The Stored flag picks between the level's own height and the groups' default; without a groups
// object the height is 0.
int TGridDataGroupLevelEh::RowHeight() {
    if (FRowHeightStored) return FRowHeight;
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->GroupRowDefValues()->RowHeight() : 0;
}

// An equal value is only skipped once the height is stored. Example: default 20, not stored;
// SetRowHeight(20) sets stored to true, keeps 20 and rebuilds the footer structure.
void TGridDataGroupLevelEh::SetRowHeight(int Value) {
    if (FRowHeightStored && Value == FRowHeight) return;
    FRowHeightStored = true;
    FRowHeight = Value;
    if (TGridDataGroupsEh* groups = DataGroups()) groups->FooterStructureChanged();
}

// The shown height is read before the flag switches. Example: own 30, default 20; turning Stored
// off gives 20, which differs from 30, so a rebuild follows. Turning Stored on copies the default
// into FRowHeight, so the shown value stays the same and nothing is rebuilt.
void TGridDataGroupLevelEh::SetRowHeightStored(bool Value) {
    if (Value == FRowHeightStored) return;
    const int shown = RowHeight();
    FRowHeightStored = Value;
    TGridDataGroupsEh* groups = DataGroups();
    FRowHeight = groups ? groups->GroupRowDefValues()->RowHeight() : 0;
    // Back on the default: the rows follow when it differs from the level's own value.
    if (groups && RowHeight() != shown) groups->FooterStructureChanged();
}

// Same stored-or-default rule as RowHeight, for the number of lines in a group row.
int TGridDataGroupLevelEh::RowLines() {
    if (FRowLinesStored) return FRowLines;
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->GroupRowDefValues()->RowLines() : 0;
}

// As in SetRowHeight, this also marks the value stored when it equals the inherited default.
void TGridDataGroupLevelEh::SetRowLines(int Value) {
    if (FRowLinesStored && Value == FRowLines) return;
    FRowLinesStored = true;
    FRowLines = Value;
    if (TGridDataGroupsEh* groups = DataGroups()) groups->FooterStructureChanged();
}

// Mirrors SetRowHeightStored: the footer structure is rebuilt only when the shown line count
// actually changes.
void TGridDataGroupLevelEh::SetRowLinesStored(bool Value) {
    if (Value == FRowLinesStored) return;
    const int shown = RowLines();
    FRowLinesStored = Value;
    TGridDataGroupsEh* groups = DataGroups();
    FRowLines = groups ? groups->GroupRowDefValues()->RowLines() : 0;
    if (groups && RowLines() != shown) groups->FooterStructureChanged();
}

// Same stored-or-default rule as RowHeight; with no groups object the answer is false.
bool TGridDataGroupLevelEh::FooterInGroupRow() {
    if (FFooterInGroupRowStored) return FFooterInGroupRow;
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->GroupRowDefValues()->FooterInGroupRow() : false;
}

void TGridDataGroupLevelEh::SetFooterInGroupRow(bool Value) {
    if (FFooterInGroupRowStored && Value == FFooterInGroupRow) return;
    FFooterInGroupRowStored = true;
    FFooterInGroupRow = Value;
    if (TGridDataGroupsEh* groups = DataGroups()) groups->FooterStructureChanged();
}

// Rebuilds only when the shown flag flips, and compares it with the value read before the switch.
void TGridDataGroupLevelEh::SetFooterInGroupRowStored(bool Value) {
    if (Value == FFooterInGroupRowStored) return;
    const bool shown = FooterInGroupRow();
    FFooterInGroupRowStored = Value;
    TGridDataGroupsEh* groups = DataGroups();
    FFooterInGroupRow = groups ? groups->GroupRowDefValues()->FooterInGroupRow() : false;
    if (groups && FooterInGroupRow() != shown) groups->FooterStructureChanged();
}

// Footers are written out only when the level has at least one footer of its own.
bool TGridDataGroupLevelEh::IsFootersStored() const {
    return FFooters->Count() > 0;
}

// With ParentFooters on and a groups object present, the groups' footers are used; otherwise the
// level's own are. Both GetVisibleFooter and VisibleFootersCount go through here, so they always
// agree.
TGridDataGroupFootersEh* TGridDataGroupLevelEh::UsedFooters() const {
    TGridDataGroupsEh* groups = DataGroups();
    return FParentFooters && groups ? groups->Footers() : FFooters.get();
}

TGridDataGroupFooterEh* TGridDataGroupLevelEh::GetVisibleFooter(int Index) const {
    return UsedFooters()->Footer(Index);
}

int TGridDataGroupLevelEh::VisibleFootersCount() const {
    return UsedFooters()->Count();
}

// Tree levels are numbered one above the active index. Example: the first active level (index 0)
// collapses tree level 1. An inactive level does nothing.
void TGridDataGroupLevelEh::CollapseNodes() {
    const int i = ActiveIndex();
    if (i >= 0) DataGroups()->GroupDataTree()->CollapseLevelNodes(i + 1);
}

void TGridDataGroupLevelEh::ExpandNodes() {
    const int i = ActiveIndex();
    if (i >= 0) DataGroups()->GroupDataTree()->ExpandLevelNodes(i + 1);
}

// Extracting is carried out as expanding the level's nodes.
void TGridDataGroupLevelEh::ExtractNodes() {
    ExpandNodes();
}

// Example: grid "Grid1" with a column whose field is "City" gives "Grid1.DataGrouping['City']".
// Without a grid the text starts empty, and without a field name the bracket part is left out.
String TGridDataGroupLevelEh::GetDisplayName() {
    String result;
    TGridDataGroupsEh* groups = DataGroups();
    if (groups && groups->Grid()) result = groups->Grid()->Name() + QStringLiteral(".DataGrouping");
    IDataGroupsGridEh* link = Link();
    const String fieldName = link && FColumn ? link->DGColumnFieldName(FColumn) : String();
    if (!fieldName.isEmpty()) result += QStringLiteral("['") + fieldName + QStringLiteral("']");
    return result;
}

TColor TGridDataGroupLevelEh::DefaultFooterColor() {
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->DefaultFooterColor() : clWindow;
}

TFont* TGridDataGroupLevelEh::DefaultFooterFont() {
    TGridDataGroupsEh* groups = DataGroups();
    return groups ? groups->DefaultFooterFont() : nullptr;
}

void TGridDataGroupLevelEh::AppearanceChanged() {
    if (IDataGroupsGridEh* link = Link()) link->DGInvalidate();
}

String TGridDataGroupLevelEh::GetGroupRowText(TGroupDataTreeNodeEh*) {
    return String();
}

Variant TGridDataGroupLevelEh::GetKeyValue() {
    if (OnGetKeyValue) {
        OnGetKeyValue(this);
        return Variant();
    }
    // The column's field is read only while its data set is active; otherwise the key is an empty
    // Variant.
    IDataGroupsGridEh* link = Link();
    TField* field = link && FColumn ? link->DGColumnField(FColumn) : nullptr;
    if (field && field->DataSet() && field->DataSet()->Active()) return field->Value();
    return Variant();
}

// The base text is the node's key value converted to a string; a null node gives an empty string.
String TGridDataGroupLevelEh::GetKeyValueAsText(TGroupDataTreeNodeEh* GroupDataTreeNode) {
    return GroupDataTreeNode ? VarToStr(GroupDataTreeNode->KeyValue()) : String();
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhDataGroupLevelEh

void TDBGridEhDataGroupLevelEh::Assign(TPersistent* Source) {
    // The order matters. SetColor and SetFont clear the parent flags, so the ParentColor and
    // ParentFont copies come after them and restore the source's flags. SetRowHeight marks the
    // height stored, and the following SetRowHeightStored(false) then returns it to the default
    // when the source inherits it.
    auto* src = dynamic_cast<TDBGridEhDataGroupLevelEh*>(Source);
    if (!src) {
        TGridDataGroupLevelEh::Assign(Source);
        return;
    }
    SetColor(src->Color());
    // A source whose column has not been resolved yet still carries the name read during loading,
    // so that name is copied instead.
    SetColumnName(src->Column() ? src->ColumnName() : src->LoadingColumnName());
    SetFont(src->Font());
    SetParentColor(src->ParentColor());
    SetParentFont(src->ParentFont());
    SetSortOrder(src->SortOrder());
    SetRowHeight(src->RowHeight());
    SetRowHeightStored(src->RowHeightStored());
    SetRowLines(src->RowLines());
    SetRowLinesStored(src->RowLinesStored());
    OnGetKeyValue = src->OnGetKeyValue;
    OnGetKeyValueAsText = src->OnGetKeyValueAsText;
    OnGetGroupRowText = src->OnGetGroupRowText;
}

// Empty when there is no link or no column.
String TDBGridEhDataGroupLevelEh::ColumnName() {
    IDataGroupsGridEh* link = Link();
    return link && Column() ? link->DGColumnName(Column()) : String();
}

// While the grid loads, its columns may not exist yet, so only the name is kept.
// ResolveLoadedColumnNames applies it after loading; an empty name or a missing link clears the
// column.
void TDBGridEhDataGroupLevelEh::SetColumnName(const String& Value) {
    TGridDataGroupsEh* groups = DataGroups();
    if (groups && GridLoading(groups->Grid())) {
        FLoadingColumnName = Value;
        return;
    }
    IDataGroupsGridEh* link = Link();
    SetColumn(link && !Value.isEmpty() ? link->DGFindColumnByName(Value) : nullptr);
}

// Besides the repaint, a level with a column makes the grid recompute data row heights, since a
// level's font or lines can change their size.
void TDBGridEhDataGroupLevelEh::AppearanceChanged() {
    TGridDataGroupLevelEh::AppearanceChanged();
    if (IDataGroupsGridEh* link = Link(); link && Column()) link->DGUpdateAllDataRowHeights();
}

// Example: column title "City", display value "Paris" and 3 records give "City: Paris (3)". The
// grid's column hook may then edit the text, and after it the level's own event, which fires only
// when the level has a column.
String TDBGridEhDataGroupLevelEh::GetGroupRowText(TGroupDataTreeNodeEh* GroupDataTreeNode) {
    if (!GroupDataTreeNode) return String();
    IDataGroupsGridEh* link = Link();
    String text;
    TGridDataGroupLevelEh* level = GroupDataTreeNode->DataGroupLevel();
    if (link && level && level->Column())
        text = link->DGColumnTitleCaption(level->Column()) + QStringLiteral(": ");
    text += GroupDataTreeNode->DisplayValue() + QStringLiteral(" (") + IntToStr(GroupDataTreeNode->Count()) +
            QStringLiteral(")");
    if (link) link->DGDataGroupGetRowText(GroupDataTreeNode, text);
    if (OnGetGroupRowText && Column())
        OnGetGroupRowText(link ? link->DGGrid() : nullptr, GroupDataTreeNode, text);
    return text;
}

// The base key passes through the grid's column hook and then the level's event; each may replace
// the value in place.
Variant TDBGridEhDataGroupLevelEh::GetKeyValue() {
    Variant value = TGridDataGroupLevelEh::GetKeyValue();
    IDataGroupsGridEh* link = Link();
    if (link && Column()) link->DGColumnGroupGetKeyValue(Column(), value);
    if (OnGetKeyValue && Column()) OnGetKeyValue(link ? link->DGGrid() : nullptr, this, value);
    return value;
}

// With a column, the text starts from the column's display text rather than the raw key. The
// column hook and then the event may rewrite it; the event runs even when there is no column.
String TDBGridEhDataGroupLevelEh::GetKeyValueAsText(TGroupDataTreeNodeEh* GroupDataTreeNode) {
    IDataGroupsGridEh* link = Link();
    const Variant key = GroupDataTreeNode ? GroupDataTreeNode->KeyValue() : Variant();
    String text = link && Column() ? link->DGColumnDisplayText(Column()) : VarToStr(key);
    if (link && Column()) link->DGColumnGroupGetKeyValueAsText(Column(), GroupDataTreeNode, key, text);
    if (OnGetKeyValueAsText)
        OnGetKeyValueAsText(link ? link->DGGrid() : nullptr, GroupDataTreeNode, key, text);
    return text;
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupLevelsEh

TGridDataGroupLevelsEh::TGridDataGroupLevelsEh(TGridDataGroupsEh* ADataGroups, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FDataGroups(ADataGroups) {}

TPersistent* TGridDataGroupLevelsEh::GetOwner() {
    return FDataGroups;
}

// The cast holds because the collection is created with a level item class.
TGridDataGroupLevelEh* TGridDataGroupLevelsEh::Add() {
    return static_cast<TGridDataGroupLevelEh*>(TCollection::Add());
}

TGridDataGroupLevelEh* TGridDataGroupLevelsEh::GetDataGroup(int Index) const {
    return static_cast<TGridDataGroupLevelEh*>(Items(Index));
}

// Copies into the existing item; the collection keeps its own item and does not take Value.
void TGridDataGroupLevelsEh::SetDataGroup(int Index, TGridDataGroupLevelEh* Value) {
    Items(Index)->Assign(Value);
}

TComponent* TGridDataGroupLevelsEh::Grid() const {
    return FDataGroups ? FDataGroups->Grid() : nullptr;
}

// A counter rather than a flag lets inserts nest. The guard decrements it even if the base insert
// throws, so Update can never stay blocked.
void TGridDataGroupLevelsEh::InsertItem(TCollectionItem* Item) {
    ++FInserting;
    const auto done = qScopeGuard([this] { --FInserting; });
    TCollection::InsertItem(Item);
}

// Fires at most one deferred Changed per insert, and only if an Update arrived while the item was
// incomplete.
void TGridDataGroupLevelsEh::ItemConstructed() {
    if (!FPendingUpdate) return;
    FPendingUpdate = false;
    Changed();
}

void TGridDataGroupLevelsEh::Update(TCollectionItem* Item) {
    // An item joins the collection before its own fields exist; it reports once it is whole.
    if (FInserting > 0) {
        FPendingUpdate = true;
        return;
    }
    TCollection::Update(Item);
    if (FDataGroups) FDataGroups->CheckActiveGroupLevels();
}

// Only active levels are resorted, and the tree is given the active index, not the index in the
// collection.
void TGridDataGroupLevelsEh::LevelSortOrderChanged(TGridDataGroupLevelEh* Level) {
    if (!FDataGroups) return;
    for (int i = 0; i < FDataGroups->ActiveGroupLevelsCount(); ++i)
        if (FDataGroups->ActiveGroupLevels(i) == Level) {
            FDataGroups->ResortGroupLevel(i, Level->SortOrder());
            return;
        }
}

// Each level decides for itself: RefreshDefaultFont returns early for levels with their own font.
void TGridDataGroupLevelsEh::RefreshParentFonts() {
    for (int i = 0; i < Count(); ++i)
        GetDataGroup(i)->RefreshDefaultFont();
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupsEh

TGridDataGroupsEh::TGridDataGroupsEh(TComponent* AGrid, TCollectionItemClass LevelClass)
    : FGrid(AGrid), FLink(dynamic_cast<IDataGroupsGridEh*>(AGrid)) {
    FFootersDefValues = std::make_unique<TGridDataGroupFootersDefValuesEh>(this);
    FGroupRowDefValues = std::make_unique<TGridDataGroupRowDefValuesEh>(this);
    FFont = std::make_unique<TFont>();
    if (TFont* def = DefaultFont()) FFont->Assign(def);
    FFont->OnChange = TNotifyEvent(this, &TGridDataGroupsEh::FontChanged);
    FGroupLevels = std::make_unique<TGridDataGroupLevelsEh>(this, LevelClass);
    FGroupDataTree = std::make_unique<TGridGroupDataTreeEh>(this);
    FFooters =
        std::make_unique<TGridDataGroupFootersEh>(this, CollectionItemClassOf<TGridDataGroupFooterEh>());
}

TGridDataGroupsEh::~TGridDataGroupsEh() {
    // FDestroying is set first so that CheckActiveGroupLevels and FooterStructureChanged return
    // early while levels and footers are freed. The tree is cleared before the levels it points to
    // are destroyed.
    FDestroying = true;
    FGroupDataTree->Clear();
    FGroupLevels.reset();
    FGroupDataTree.reset();
    FFooters.reset();
    FActiveGroupLevels.clear();
    FActiveGroupColumns.clear();
    // The font is unhooked before being freed, so its destruction cannot call FontChanged.
    FFont->OnChange = nullptr;
    FFont.reset();
    FGroupRowDefValues.reset();
    FFootersDefValues.reset();
}

// Only Active, the levels and the panel visibility are copied; the colors, fonts, footers and
// defaults are not.
void TGridDataGroupsEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TGridDataGroupsEh*>(Source)) {
        SetActive(src->Active());
        SetGroupLevels(src->GroupLevels());
        SetGroupPanelVisible(src->GroupPanelVisible());
        return;
    }
    TPersistent::Assign(Source);
}

void TGridDataGroupsEh::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    ActiveChanged();
}

// With ParentColor on, the grid's color is used, or clWindow when there is no link.
TColor TGridDataGroupsEh::Color() {
    return FParentColor ? DefaultColor() : FColor;
}

void TGridDataGroupsEh::SetColor(TColor Value) {
    // As in the level's SetColor, an equal value still detaches a parented color.
    if (Value == FColor && !FParentColor) return;
    FColor = Value;
    FParentColor = false;
    AppearanceChanged();
}

void TGridDataGroupsEh::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    AppearanceChanged();
}

TFont* TGridDataGroupsEh::Font() {
    if (FParentFont)
        if (TFont* def = DefaultFont(); def && def->Handle() != FFont->Handle()) RefreshDefaultFont();
    return FFont.get();
}

void TGridDataGroupsEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

void TGridDataGroupsEh::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    RefreshDefaultFont();
    AppearanceChanged();
}

// The levels are refreshed even when this font is not parented, because parented levels follow
// this font whatever its source.
void TGridDataGroupsEh::RefreshDefaultFont() {
    TFont* def = DefaultFont();
    if (FParentFont && def) {
        FFontChanging = true;
        const auto done = qScopeGuard([this] { FFontChanging = false; });
        FFont->Assign(def);
    }
    if (FGroupLevels) FGroupLevels->RefreshParentFonts();
}

// A change of this font by the user detaches it from the grid, then pushes the new font to the
// parented levels and footers.
void TGridDataGroupsEh::FontChanged(TObject*) {
    if (FFontChanging) return;
    FParentFont = false;
    if (FGroupLevels) FGroupLevels->RefreshParentFonts();
    if (FFooters)
        for (int i = 0; i < FFooters->Count(); ++i)
            FFooters->Footer(i)->RefreshDefaultFont();
    AppearanceChanged();
}

void TGridDataGroupsEh::SetGroupPanelVisible(bool Value) {
    if (Value == FGroupPanelVisible) return;
    FGroupPanelVisible = Value;
    // Panel visibility changes the grid's layout, so the link relays out the grouping panel rather
    // than just repainting.
    if (FLink) FLink->DGUpdateGroupingPanelLayout();
}

void TGridDataGroupsEh::SetShiftFolldataGroupRow(bool Value) {
    if (Value == FShiftFolldataGroupRow) return;
    FShiftFolldataGroupRow = Value;
    if (FLink) FLink->DGLayoutChanged();
}

// Levels are written only when at least one exists.
bool TGridDataGroupsEh::IsGroupLevelsStored() const {
    return FGroupLevels->Count() > 0;
}

bool TGridDataGroupsEh::IsFootersStored() const {
    return FFooters->Count() > 0;
}

// Builds an array of n+1 slots: the key of each active level, then the record number. Example: two
// levels at record 7 give [key0, key1, 7]. Instant read is entered only when the memtable is on
// another row, and left in the finally step only if it was entered.
Variant TGridDataGroupsEh::GetKeyValueForViewRecNo(int ViewRecNo) {
    const int n = ActiveGroupLevelsCount();
    Variant key = VarArrayCreate({0, n}, varVariant);
    IMemTableEh* mt = FLink ? FLink->DGMemTable() : nullptr;
    const bool enter = mt && mt->GetInstantReadCurRow() != ViewRecNo;
    if (enter) mt->InstantReadEnter(ViewRecNo);
    return TryFinally(
        [&] {
            for (int i = 0; i < n; ++i)
                key.ArrayPut({i}, ActiveGroupLevels(i)->GetKeyValue());
            key.ArrayPut({n}, Variant(Integer(ViewRecNo)));
            return key;
        },
        [&] {
            if (enter) mt->InstantReadLeave();
        });
}

TColor TGridDataGroupsEh::DefaultColor() {
    return FLink ? FLink->DGColor() : clWindow;
}

TFont* TGridDataGroupsEh::DefaultFont() {
    return FLink ? FLink->DGFont() : nullptr;
}

TColor TGridDataGroupsEh::DefaultFooterColor() {
    return DefaultColor();
}

TFont* TGridDataGroupsEh::DefaultFooterFont() {
    return DefaultFont();
}

void TGridDataGroupsEh::AppearanceChanged() {
    if (FLink) FLink->DGInvalidate();
}

// p counts the leading levels with columns that still match the active list, both by level and by
// column. A level that kept its place but got another column stops the match.
void TGridDataGroupsEh::CheckActiveGroupLevels() {
    if (FDestroying || !FGroupLevels) return;
    size_t p = 0;
    bool matched = true;
    for (int i = 0; i < FGroupLevels->Count(); ++i) {
        TGridDataGroupLevelEh* level = FGroupLevels->GetDataGroup(i);
        if (!level->Column()) continue;
        if (p < FActiveGroupLevels.size() && FActiveGroupLevels[p] == level &&
            FActiveGroupColumns[p] == level->Column()) {
            ++p;
            continue;
        }
        matched = false;
        break;
    }
    // Nothing changed only when every level with a column matched and none were dropped. Example:
    // active [A, B, C] where C lost its column gives p 2 with size 3, so the tree is rebuilt.
    if (matched && p == FActiveGroupLevels.size()) return;
    // Example: active [A, B, C] where B's column changed gives p 1, so the call receives 2 and the
    // nodes of A are left in place.
    FGroupDataTree->DeleteRecordNodesUpToLevel(int(p) + 1);
    {
        IMemTableEh* mt = FLink ? FLink->DGMemTable() : nullptr;
        FGroupDataTree->BeginUpdate();
        if (mt) mt->MTDisableControls();
        // The nested finally steps re-enable the memtable controls and then end the tree update;
        // EndUpdate runs even if re-enabling throws.
        TryFinally([this] { RebuildActiveGroupLevels(); },
                   [&] {
                       TryFinally(
                           [mt] {
                               if (mt) mt->MTEnableControls(false);
                           },
                           [this] { FGroupDataTree->EndUpdate(); });
                   });
    }
    // The grid is told about the new structure only while grouping is active.
    if (FActive) GroupingStructChanged();
}

// The two vectors stay parallel: the same index holds a level and the column it had when the list
// was built, which CheckActiveGroupLevels compares later.
void TGridDataGroupsEh::RebuildActiveGroupLevels() {
    FActiveGroupLevels.clear();
    FActiveGroupColumns.clear();
    for (int i = 0; i < FGroupLevels->Count(); ++i) {
        TGridDataGroupLevelEh* level = FGroupLevels->GetDataGroup(i);
        if (!level->Column()) continue;
        FActiveGroupLevels.push_back(level);
        FActiveGroupColumns.push_back(level->Column());
    }
}

void TGridDataGroupsEh::ResortGroupLevel(int LevelIndex, TSortOrderEh SortOrder) {
    FGroupDataTree->ResortLevel(LevelIndex, SortOrder);
}

// The base class counts grouping as working whenever it is active; the grid subclass also asks for
// a memtable and an active data link.
bool TGridDataGroupsEh::IsGroupingWorks() {
    return FActive;
}

void TGridDataGroupsEh::FooterStructureChanged() {
    if (FDestroying || !FGroupDataTree || !FFooters) return;
    // An active tree rebuilds its footer nodes. An inactive tree that still holds nodes is
    // emptied, its footer item count is zeroed and the flat visible list is rebuilt.
    if (FActive) {
        FGroupDataTree->RebuildFooters();
    } else if (FGroupDataTree->Root()->GetCount() > 0) {
        // An inactive tree is not shown; it goes rather than keep nodes of removed footers.
        FGroupDataTree->Clear();
        FGroupDataTree->Root()->SetFooterItemCount(0);
        FGroupDataTree->RebuildFlatVisibleList();
    }
}

// Footer values and row heights are recalculated only while grouping works, because otherwise the
// tree holds no valid data.
void TGridDataGroupsEh::FooterValuesChanged() {
    if (FDestroying || !FGroupDataTree) return;
    if (IsGroupingWorks()) {
        FGroupDataTree->RecalculateFootersValues();
        FGroupDataTree->UpdateAllDataRowHeights();
    }
}

// Sets the flag that lets ColumnsChanged run, and binds each footer's column items to the grid's
// columns.
void TGridDataGroupsEh::ColumnsLoaded() {
    FColumsLoaded = true;
    for (int i = 0; i < FFooters->Count(); ++i)
        FFooters->Footer(i)->BindColumnItems(FLink);
}

// The sync call comes before "|| changed" so that short-circuiting never skips a footer. The
// footers are rebuilt once, after all are synced.
void TGridDataGroupsEh::ColumnsChanged() {
    if (!FColumsLoaded || !FActive) return;
    bool changed = false;
    for (int i = 0; i < FFooters->Count(); ++i)
        changed = FFooters->Footer(i)->SyncColumnItems(FLink) || changed;
    if (changed) FGroupDataTree->RebuildFooters();
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhDataGroupsEh

TDBGridEhDataGroupsEh::TDBGridEhDataGroupsEh(TComponent* AGrid)
    : TGridDataGroupsEh(AGrid, CollectionItemClassOf<TDBGridEhDataGroupLevelEh>()),
      FGroupPanel(std::make_unique<TDBGridEhGroupingPanelEh>(this)) {}

TDBGridEhDataGroupsEh::~TDBGridEhDataGroupsEh() = default;

// Grouping needs, besides Active, a linked grid whose data set offers a memtable and whose data
// link is active.
bool TDBGridEhDataGroupsEh::IsGroupingWorks() {
    return FActive && FLink && FLink->DGMemTable() && FLink->DGDataLinkActive();
}

bool TDBGridEhDataGroupsEh::IsGroupingWorksWithLevel() {
    return IsGroupingWorks() && ActiveGroupLevelsCount() > 0;
}

// Group footers default to the grid's footer color and font, not the grid's body color.
TColor TDBGridEhDataGroupsEh::DefaultFooterColor() {
    return FLink ? FLink->DGFooterColor() : clWindow;
}

TFont* TDBGridEhDataGroupsEh::DefaultFooterFont() {
    return FLink ? FLink->DGFooterFont() : nullptr;
}

// Group appearance also changes row sizes, so data row heights are recomputed after the repaint.
void TDBGridEhDataGroupsEh::AppearanceChanged() {
    TGridDataGroupsEh::AppearanceChanged();
    if (FLink) FLink->DGUpdateAllDataRowHeights();
}

// The message appears only in the designer, outside loading, when the data link is active but the
// data set has no memtable. The three grid notifications below follow on every change.
void TDBGridEhDataGroupsEh::ActiveChanged() {
    if (!FLink) return;
    // At run time grouping over another data set simply does nothing; the designer is told.
    if (TCustomDBGridEh* grid = FLink->DGGrid())
        if (Active() && grid->ComponentState().Contains(csDesigning) &&
            !grid->ComponentState().Contains(csLoading) && FLink->DGDataLinkActive() && !FLink->DGMemTable())
            ShowMessage(
                QStringLiteral("DataSet doesn't support IMemTableEh interface. Grouping won't work."));
    FLink->DGLinkActiveChanged();
    FLink->DGUpdateGroupingPanelLayout();
    FLink->DGActiveGroupingStructChanged();
}

// Unlike ActiveChanged, a structure change reloads the view data before the panel layout is
// updated.
void TDBGridEhDataGroupsEh::GroupingStructChanged() {
    if (!FLink) return;
    FLink->DGViewDataChanged();
    FLink->DGUpdateGroupingPanelLayout();
    FLink->DGActiveGroupingStructChanged();
}

// Active indices may have moved, so the hot-tracked level index is cleared, and the sort marks are
// redrawn while the data link is active.
void TDBGridEhDataGroupsEh::RebuildActiveGroupLevels() {
    TGridDataGroupsEh::RebuildActiveGroupLevels();
    FHotTrackGroupLevelIdx = -1;
    if (FLink && FLink->DGDataLinkActive()) FLink->DGSortMarkingChanged();
}

void TDBGridEhDataGroupsEh::ResortGroupLevel(int LevelIndex, TSortOrderEh SortOrder) {
    TGridDataGroupsEh::ResortGroupLevel(LevelIndex, SortOrder);
    if (FLink && FLink->DGDataLinkActive()) FLink->DGSortMarkingChanged();
}

// Footer items keep their field name when unbound, so they can be bound again by name later.
void TDBGridEhDataGroupsEh::ColumnRemoved(TPersistent* Column) {
    if (!Column) return;
    // The footers' items let go of it first: a level that loses its column builds the tree
    // again at once, while the columns that left before this one are freed already.
    for (int f = 0; f < Footers()->Count(); ++f) {
        TGridDataGroupFooterColumnItemsEh* items = Footers()->Footer(f)->ColumnItems();
        for (int i = 0; i < items->Count(); ++i)
            if (items->Item(i)->Column() == Column)
                items->Item(i)->BindColumn(nullptr, items->Item(i)->FieldName());
    }
    // SetColumn(nullptr) goes through the levels' Update and rebuilds the active levels right
    // away.
    for (int i = 0; i < GroupLevels()->Count(); ++i) {
        TGridDataGroupLevelEh* level = GroupLevels()->GetDataGroup(i);
        if (level->Column() == Column) level->SetColumn(nullptr);
    }
}

// Must run after loading ends: while the grid is still loading, SetColumnName would only store the
// name again. After the names are applied, the footers are bound.
void TDBGridEhDataGroupsEh::ResolveLoadedColumnNames() {
    for (int i = 0; i < GroupLevels()->Count(); ++i)
        if (auto* level = dynamic_cast<TDBGridEhDataGroupLevelEh*>(GroupLevels()->GetDataGroup(i)))
            level->SetColumnName(level->LoadingColumnName());
    ColumnsLoaded();
}

// ---------------------------------------------------------------------------------------------
// Published properties

// Defined with the data-set fields.
KVT_ENUM_DECL(TAlignment)

KVT_ENUM_TYPE(TGroupFooterValueTypeEh, gfvNonEh, gfvSumEh, gfvAvgEh, gfvCountEh, gfvMaxEh, gfvMinEh,
              gfvStaticTextEh, gfvCustomEh)

namespace {
// The sort order's names, kept local: other units publish sort orders of their own.
PTypeInfo SortOrderTypeInfo() {
    // The sort-order type information is built once, on first use, and the same instance is
    // returned on every later call.
    static const PTypeInfo ti = MakeEnumTypeInfo("TSortOrderEh", "soAscEh, soDescEh");
    return ti;
}
} // namespace

// The pen's color defaults to clDefault and its width to 1.
KVT_PUBLISHED(TGridGroupLinePenEh) {
    P.Prop("Color", &TGridGroupLinePenEh::Color, &TGridGroupLinePenEh::SetColor).Default(clDefault);
    P.Prop("Width", &TGridGroupLinePenEh::Width, &TGridGroupLinePenEh::SetWidth).Default(1);
}

KVT_PUBLISHED(TGridDataGroupRowDefValuesEh) {
    P.Prop("FooterInGroupRow", &TGridDataGroupRowDefValuesEh::FooterInGroupRow,
           &TGridDataGroupRowDefValuesEh::SetFooterInGroupRow)
        .Default(false);
    P.Prop("RowHeight", &TGridDataGroupRowDefValuesEh::RowHeight, &TGridDataGroupRowDefValuesEh::SetRowHeight)
        .Default(0);
    P.Prop("RowLines", &TGridDataGroupRowDefValuesEh::RowLines, &TGridDataGroupRowDefValuesEh::SetRowLines)
        .Default(0);
    P.Prop("BottomLine", &TGridDataGroupRowDefValuesEh::BottomLine,
           &TGridDataGroupRowDefValuesEh::SetBottomLine);
}

KVT_PUBLISHED(TGridDataGroupFootersDefValuesEh) {
    P.Prop("ShowFunctionName", &TGridDataGroupFootersDefValuesEh::ShowFunctionName,
           &TGridDataGroupFootersDefValuesEh::SetShowFunctionName)
        .Default(false);
    P.Prop("RunTimeCustomizable", &TGridDataGroupFootersDefValuesEh::RunTimeCustomizable,
           &TGridDataGroupFootersDefValuesEh::SetRunTimeCustomizable)
        .Default(false);
}

// The panel color is saved only when IsColorStored allows it.
KVT_PUBLISHED(TDBGridEhGroupingPanelEh) {
    P.Prop("Color", &TDBGridEhGroupingPanelEh::Color, &TDBGridEhGroupingPanelEh::SetColor)
        .Stored(&TDBGridEhGroupingPanelEh::IsColorStored);
}

KVT_PUBLISHED(TGridDataGroupFooterColumnItemEh) {
    using I = TGridDataGroupFooterColumnItemEh;
    P.Prop("Alignment", &I::Alignment, &I::SetAlignment).Default(taRightJustify);
    P.Prop("Color", &I::Color, &I::SetColor).Stored(&I::IsColorStored);
    P.Prop("DisplayFormat", &I::DisplayFormat, &I::SetDisplayFormat);
    P.Prop("Font", &I::Font, &I::SetFont).Stored(&I::IsFontStored);
    P.Prop("ParentColor", &I::ParentColor, &I::SetParentColor).Default(true);
    P.Prop("ParentFont", &I::ParentFont, &I::SetParentFont).Default(true);
    P.Prop("ValueType", &I::ValueType, &I::SetValueType).Default(gfvNonEh);
    // Each value with a companion Stored flag is written only when that flag says so, and the flag
    // itself is published too, so reading the data back restores whether the value is the item's
    // own.
    P.Prop("ShowFunctionName", &I::ShowFunctionName, &I::SetShowFunctionName).Stored([](I* i) {
        return i->IsShowFunctionNameStored();
    });
    P.Prop("ShowFunctionNameStored", &I::ShowFunctionNameStored, &I::SetShowFunctionNameStored)
        .Default(false);
    P.Prop("RunTimeCustomizable", &I::RunTimeCustomizable, &I::SetRunTimeCustomizable)
        .Stored(&I::IsRunTimeCustomizableStored);
    P.Prop("RunTimeCustomizableStored", &I::RunTimeCustomizableStored, &I::SetRunTimeCustomizableStored)
        .Default(false);
}

KVT_PUBLISHED(TGridDataGroupFooterEh) {
    using F = TGridDataGroupFooterEh;
    P.Prop("Color", &F::Color, &F::SetColor).Stored(&F::IsColorStored);
    P.Prop("Font", &F::Font, &F::SetFont).Stored(&F::IsFontStored);
    P.Prop("Visible", &F::Visible, &F::SetVisible).Default(false);
    // Column items are saved only when the footer says they are stored.
    P.Prop("ColumnItems", &F::ColumnItems, &F::SetColumnItems).Stored([](F* f) {
        return f->IsColumnItemsStored();
    });
    P.Prop("ParentColor", &F::ParentColor, &F::SetParentColor).Default(true);
    P.Prop("ParentFont", &F::ParentFont, &F::SetParentFont).Default(true);
    P.Prop("ShowFunctionName", &F::ShowFunctionName, &F::SetShowFunctionName).Stored([](F* f) {
        return f->ShowFunctionNameStored();
    });
    P.Prop("ShowFunctionNameStored", &F::ShowFunctionNameStored, &F::SetShowFunctionNameStored)
        .Default(false);
    P.Prop("RunTimeCustomizable", &F::RunTimeCustomizable, &F::SetRunTimeCustomizable).Stored([](F* f) {
        return f->RunTimeCustomizableStored();
    });
    P.Prop("RunTimeCustomizableStored", &F::RunTimeCustomizableStored, &F::SetRunTimeCustomizableStored)
        .Default(false);
}

KVT_PUBLISHED(TDBGridEhDataGroupLevelEh) {
    using L = TDBGridEhDataGroupLevelEh;
    P.Prop("Color", &L::Color, &L::SetColor).Stored(&L::IsColorStored);
    P.Prop("ColumnName", &L::ColumnName, &L::SetColumnName);
    P.Prop("Font", &L::Font, &L::SetFont).Stored(&L::IsFontStored);
    P.Prop("ParentColor", &L::ParentColor, &L::SetParentColor).Default(true);
    P.Prop("ParentFont", &L::ParentFont, &L::SetParentFont).Default(true);
    // SortOrder uses the local type information, so its names are the two listed in
    // SortOrderTypeInfo.
    P.Typed("SortOrder", SortOrderTypeInfo(), &L::SortOrder, &L::SetSortOrder).Default(soAscEh);
    // The height and line count are written only when the level holds its own value; otherwise the
    // groups' default applies again after loading.
    P.Prop("RowHeight", &L::RowHeight, &L::SetRowHeight).Stored([](L* l) { return l->RowHeightStored(); });
    P.Prop("RowHeightStored", &L::RowHeightStored, &L::SetRowHeightStored).Default(false);
    P.Prop("RowLines", &L::RowLines, &L::SetRowLines).Stored([](L* l) { return l->RowLinesStored(); });
    P.Prop("RowLinesStored", &L::RowLinesStored, &L::SetRowLinesStored).Default(false);
    // The events are published with the same member serving as getter and setter.
    P.Prop("OnGetKeyValue", &L::OnGetKeyValue, &L::OnGetKeyValue);
    P.Prop("OnGetKeyValueAsText", &L::OnGetKeyValueAsText, &L::OnGetKeyValueAsText);
    P.Prop("OnGetGroupRowText", &L::OnGetGroupRowText, &L::OnGetGroupRowText);
}

KVT_PUBLISHED(TGridDataGroupsEh) {
    using G = TGridDataGroupsEh;
    P.Prop("Active", &G::Active, &G::SetActive).Default(false);
    P.Prop("Color", &G::Color, &G::SetColor).Stored(&G::IsColorStored);
    P.Prop("Font", &G::Font, &G::SetFont).Stored(&G::IsFontStored);
    P.Prop("GroupLevels", &G::GroupLevels, &G::SetGroupLevels).Stored(&G::IsGroupLevelsStored);
    P.Prop("Footers", &G::Footers, &G::SetFooters).Stored(&G::IsFootersStored);
    P.Prop("FootersDefValues", &G::FootersDefValues, &G::SetFootersDefValues);
    P.Prop("GroupPanelVisible", &G::GroupPanelVisible, &G::SetGroupPanelVisible).Default(false);
    P.Prop("ParentColor", &G::ParentColor, &G::SetParentColor).Default(true);
    P.Prop("ParentFont", &G::ParentFont, &G::SetParentFont).Default(true);
    P.Prop("DefaultStateExpanded", &G::DefaultStateExpanded, &G::SetDefaultStateExpanded).Default(false);
    P.Prop("GroupRowDefValues", &G::GroupRowDefValues, &G::SetGroupRowDefValues);
    // ShiftFolldataGroupRow defaults to true; changing it relays out the grid.
    P.Prop("ShiftFolldataGroupRow", &G::ShiftFolldataGroupRow, &G::SetShiftFolldataGroupRow).Default(true);
}

KVT_PUBLISHED(TDBGridEhDataGroupsEh) {
    // Only the grid-bound groups object publishes the grouping panel settings.
    P.Prop("GroupPanel", &TDBGridEhDataGroupsEh::GroupPanel, &TDBGridEhDataGroupsEh::SetGroupPanel);
}
