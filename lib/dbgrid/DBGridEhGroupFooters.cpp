// Group footers: the footer definitions of the grid and of each level, one column item per
// grid column, and how an item accumulates, finalises and shows its aggregate.
//
// Sums and averages take numbers, currency and date-times only; Nulls and values of other
// kinds (texts, and Booleans for averages) are skipped as Nulls are, so a sum never
// concatenates texts and an average never divides by a count of zero. A sum over a Boolean
// column counts its True values.

#include "lib/dbgrid/DBGridEhGrouping.h"

#include "lib/dbgrid/DBGridEh.h"

#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/db/DB.h"
#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"

#include <QScopeGuard>

#include <cmath>
#include <typeinfo>
#include <unordered_set>

namespace {

// A date-time passes on its type alone; numeric kinds pass except Boolean, so a Boolean reaches a
// sum only after AccumulateValue turns it into one or zero, and an average skips it like a Null.
bool IsSummable(const Variant& V) {
    const TVarType t = V.VType();
    return t == varDate || (VarIsNumeric(V) && t != varBoolean);
}

// A null grid counts as not loading, so items without a grid still sync and fire events as far as
// their link allows.
bool GridLoading(TComponent* Grid) {
    return Grid && Grid->ComponentState().Contains(csLoading);
}

// A + V for a sum footer, which never fails: an integer sum past the Int64 range (or a currency
// one past its own) goes on as a double, and one past the double range becomes an infinity,
// which the finished value shows as no value.
Variant SumWithoutOverflow(const Variant& A, const Variant& V) {
    // The plain variant addition keeps the operands' kind (Int64 plus Int64 stays Int64, currency
    // plus currency stays currency) as long as it fits.
    try {
        return A + V;
    } catch (const EMathError&) {
    } catch (const EVariantOverflowError&) {
    }
    // Only overflow and math errors get here; any other exception from the addition propagates.
    // Two Int64 values near the top of the range give about 1.8e19 as a double here.
    return Variant(A.AsDouble() + V.AsDouble());
}

// A finished sum or average beyond the double range (an infinity, or what two of them make)
// has no value.
void DropNonFinite(Variant& AValue) {
    // A date-time is a double underneath, so it is tested too; a NaN is also not finite and is
    // dropped the same way.
    const TVarType t = AValue.VType();
    if ((t == varDouble || t == varSingle || t == varDate) && !std::isfinite(AValue.AsDouble()))
        AValue = Null();
}

// A decimal total past the Currency range, whose variant is only the nearest double, as a BCD
// field shows its values.
String ExactDecimalText(const Decimal& D, TField* Field, const String& Format) {
    // The process-wide format settings supply the currency symbol, separators and currency digit
    // count.
    const TFormatSettings& fs = FormatSettings();
    // The footer's own or the column's format, when given, wins over anything the field defines.
    if (!Format.isEmpty()) return FormatDecimal(Format, D, fs);
    // Either BCD field kind supplies its own DisplayFormat and currency flag; any other field has
    // neither, so it falls through to general formatting.
    auto* bcd = dynamic_cast<TBCDField*>(Field);
    auto* fmt = dynamic_cast<TFMTBCDField*>(Field);
    const String fieldFormat = bcd ? bcd->DisplayFormat() : fmt ? fmt->DisplayFormat() : String();
    if (!fieldFormat.isEmpty()) return FormatDecimal(fieldFormat, D, fs);
    // A currency field gets the currency format with CurrencyDecimals digits; otherwise general
    // format with all Decimal::MaxDigits digits.
    const bool cur = bcd ? bcd->currency() : fmt && fmt->currency();
    return DecimalToStrF(D, cur ? ffCurrency : ffGeneral, Decimal::MaxDigits, cur ? fs.CurrencyDecimals : 0,
                         fs);
}

// Only float variants can carry a NaN; integers, currency and date-times always count as not NaN
// here.
bool IsNaN(const Variant& V) {
    const TVarType t = V.VType();
    return (t == varDouble || t == varSingle) && std::isnan(V.AsDouble());
}

// AValue < V; values that cannot be compared count as not less.
bool VarLess(const Variant& A, const Variant& B) {
    // A comparison between unlike kinds (a text against a number, say) may raise; swallowing it
    // makes Max and Min keep their current value instead of failing the whole aggregation.
    try {
        return A < B;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TGridDataGroupFootersEh

TGridDataGroupFootersEh::TGridDataGroupFootersEh(TPersistent* AOwner, TCollectionItemClass FooterClass)
    : TCollection(FooterClass), FOwner(AOwner) {}

// The flag is set in this body, which runs before the base collection's destructor frees the
// items, so every notification the items send while going returns early.
TGridDataGroupFootersEh::~TGridDataGroupFootersEh() {
    // Footers leaving now must not rebuild anything: the owner is going too. The collection
    // frees them without notifications (Clear would run Update overrides, which may raise).
    FDestroying = true;
}

// The cast relies on the item class given to the constructor being this footer class or one
// derived from it.
TGridDataGroupFooterEh* TGridDataGroupFootersEh::Add() {
    return static_cast<TGridDataGroupFooterEh*>(TCollection::Add());
}

TGridDataGroupFooterEh* TGridDataGroupFootersEh::Footer(int Index) const {
    return static_cast<TGridDataGroupFooterEh*>(Items(Index));
}

void TGridDataGroupFootersEh::SetFooter(int Index, TGridDataGroupFooterEh* Value) {
    Items(Index)->Assign(Value);
}

// The bound is the visible list, not Count, and that list is rebuilt only by StructureChanged, so
// an index is valid only against the last rebuild.
TGridDataGroupFooterEh* TGridDataGroupFootersEh::GetVisibleFooter(int Index) const {
    if (Index < 0 || Index >= VisibleItemsCount())
        TList::Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return FVisibleFooters[size_t(Index)];
}

// The owner is either a group level or the grid's groups object; at most one of these two casts
// succeeds.
TGridDataGroupLevelEh* TGridDataGroupFootersEh::GroupLevel() const {
    return dynamic_cast<TGridDataGroupLevelEh*>(FOwner);
}

TGridDataGroupsEh* TGridDataGroupFootersEh::Groups() const {
    return dynamic_cast<TGridDataGroupsEh*>(FOwner);
}

// Grid-wide footers reach the groups directly; a level's footers go through the level, and null
// means neither owner is reachable.
TGridDataGroupsEh* TGridDataGroupFootersEh::GetMasterGroups() const {
    if (TGridDataGroupsEh* groups = Groups()) return groups;
    TGridDataGroupLevelEh* level = GroupLevel();
    return level ? level->DataGroups() : nullptr;
}

// Null when no groups object is reachable, which GridLoading and the callers treat as no grid.
TComponent* TGridDataGroupFootersEh::GetGrid() const {
    TGridDataGroupsEh* groups = GetMasterGroups();
    return groups ? groups->Grid() : nullptr;
}

IDataGroupsGridEh* TGridDataGroupFootersEh::Link() const {
    TGridDataGroupsEh* groups = GetMasterGroups();
    return groups ? groups->Link() : nullptr;
}

// The visible list keeps collection order and holds only footers whose Visible is set.
void TGridDataGroupFootersEh::RebuildVisibleFooters() {
    FVisibleFooters.clear();
    for (int i = 0; i < Count(); ++i)
        if (Footer(i)->Visible()) FVisibleFooters.push_back(Footer(i));
}

// The list is rebuilt before the groups hear of the change, so a relayout there already sees the
// new set of shown footers.
void TGridDataGroupFootersEh::StructureChanged() {
    if (FDestroying) return;
    RebuildVisibleFooters();
    if (TGridDataGroupsEh* groups = GetMasterGroups()) groups->FooterStructureChanged();
}

// Only values changed, so the visible list is left as it is.
void TGridDataGroupFootersEh::ValuesChanged() {
    if (FDestroying) return;
    if (TGridDataGroupsEh* groups = GetMasterGroups()) groups->FooterValuesChanged();
}

// A level's footers tell their level; grid-wide footers tell the groups; a footer with neither
// owner notifies nobody.
void TGridDataGroupFootersEh::AppearanceChanged() {
    if (FDestroying) return;
    if (TGridDataGroupLevelEh* level = GroupLevel())
        level->AppearanceChanged();
    else if (TGridDataGroupsEh* groups = Groups())
        groups->AppearanceChanged();
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupFooterEh

TGridDataGroupFooterEh::TGridDataGroupFooterEh(TCollection* Collection)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()) {
    // The column items exist before any font work, because RefreshDefaultFont and FontChanged walk
    // them.
    FColumnItems = std::make_unique<TGridDataGroupFooterColumnItemsEh>(
        this, CollectionItemClassOf<TGridDataGroupFooterColumnItemEh>());
    // The base constructor has already set the collection, so DefaultFont can reach the level or
    // groups; with no owner the font keeps its own defaults.
    if (TFont* def = DefaultFont()) {
        FFontChanging = true;
        FFont->Assign(def);
        FFontChanging = false;
    }
    // The change handler is attached only after the first copy, so taking the default font does
    // not count as a user edit that clears ParentFont.
    FFont->OnChange = TNotifyEvent(this, &TGridDataGroupFooterEh::FontChanged);
}

// While the grid is loading its columns may not exist yet, so items are not synced then; grid-wide
// footers instead tell the groups that columns are unbound. The structure change is sent in both
// cases.
void TGridDataGroupFooterEh::AfterConstruction() {
    TCollectionItem::AfterConstruction();
    TGridDataGroupFootersEh* footers = Footers();
    if (!footers) return;
    if (!GridLoading(footers->GetGrid()))
        SyncColumnItems(footers->Link());
    else if (TGridDataGroupsEh* groups = footers->Groups())
        groups->ColumnsUnbound();
    footers->StructureChanged();
}

// When the whole collection is being destroyed no relayout is asked for, since the owner goes too.
void TGridDataGroupFooterEh::BeforeDestruction() {
    TGridDataGroupFootersEh* footers = Footers();
    TCollectionItem::BeforeDestruction();
    if (footers && !footers->Destroying()) footers->StructureChanged();
}

// The font handler is cleared first so that no font change during teardown calls back into this
// half-destroyed footer.
TGridDataGroupFooterEh::~TGridDataGroupFooterEh() {
    FFont->OnChange = nullptr;
    FColumnItems.reset();
    // A footer deleted without Free leaves here; its collection learns of it all the same,
    // and a relayout that raises is reported.
    if (TGridDataGroupFootersEh* footers = Footers())
        DestructorCleanup(this, [this, footers] {
            // Leaving the collection before the notice means the rebuilt visible list no longer
            // holds this footer.
            SetCollection(nullptr);
            if (!footers->Destroying()) footers->StructureChanged();
        });
}

TGridDataGroupFootersEh* TGridDataGroupFooterEh::Footers() const {
    return static_cast<TGridDataGroupFootersEh*>(Collection());
}

// Other sources go to the base Assign. The order matters: SetColor and SetFont clear the parent
// flags, and SetParentColor and SetParentFont after them restore the source's flags; likewise the
// Stored setters run after the value setters, so an unstored source ends with the default value.
void TGridDataGroupFooterEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TGridDataGroupFooterEh*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    SetColor(src->Color());
    SetFont(src->Font());
    SetVisible(src->Visible());
    SetColumnItems(src->ColumnItems());
    SetParentColor(src->ParentColor());
    SetParentFont(src->ParentFont());
    SetShowFunctionName(src->ShowFunctionName());
    SetShowFunctionNameStored(src->ShowFunctionNameStored());
    SetRunTimeCustomizable(src->RunTimeCustomizable());
    SetRunTimeCustomizableStored(src->RunTimeCustomizableStored());
}

// A grid-wide footer is named after the grid, for example Grid1.DataGrouping.Footers[0]; a level's
// footer extends the level's own name; without either the base name is used.
String TGridDataGroupFooterEh::GetDisplayName() {
    TGridDataGroupFootersEh* footers = Footers();
    if (footers) {
        const String index = QStringLiteral(".Footers[") + IntToStr(Index()) + QStringLiteral("]");
        if (footers->Groups() && footers->GetGrid())
            return footers->GetGrid()->Name() + QStringLiteral(".DataGrouping") + index;
        if (TGridDataGroupLevelEh* level = footers->GroupLevel()) return level->GetDisplayName() + index;
    }
    return TCollectionItem::GetDisplayName();
}

// The default comes from the level first, then from the groups, and is clWindow when the footer
// has no owner.
TColor TGridDataGroupFooterEh::DefaultColor() {
    TGridDataGroupFootersEh* footers = Footers();
    if (!footers) return clWindow;
    if (TGridDataGroupLevelEh* level = footers->GroupLevel()) return level->DefaultFooterColor();
    if (TGridDataGroupsEh* groups = footers->Groups()) return groups->DefaultFooterColor();
    return clWindow;
}

// Null when no owner is reachable; callers have to check before copying from it.
TFont* TGridDataGroupFooterEh::DefaultFont() {
    TGridDataGroupFootersEh* footers = Footers();
    if (!footers) return nullptr;
    if (TGridDataGroupLevelEh* level = footers->GroupLevel()) return level->DefaultFooterFont();
    if (TGridDataGroupsEh* groups = footers->Groups()) return groups->DefaultFooterFont();
    return nullptr;
}

// Defaults come from the groups' footer default values; false when no groups are reachable.
bool TGridDataGroupFooterEh::DefaultShowFunctionName() {
    TGridDataGroupsEh* groups = Footers() ? Footers()->GetMasterGroups() : nullptr;
    return groups ? groups->FootersDefValues()->ShowFunctionName() : false;
}

bool TGridDataGroupFooterEh::DefaultRunTimeCustomizable() {
    TGridDataGroupsEh* groups = Footers() ? Footers()->GetMasterGroups() : nullptr;
    return groups ? groups->FootersDefValues()->RunTimeCustomizable() : false;
}

// With ParentColor set the stored FColor is ignored and the level's or groups' color is returned.
TColor TGridDataGroupFooterEh::Color() {
    return FParentColor ? DefaultColor() : FColor;
}

// When the parent flag is set, even an equal value goes through, so that it clears the flag.
void TGridDataGroupFooterEh::SetColor(TColor Value) {
    if (Value == FColor && !FParentColor) return;
    FColor = Value;
    FParentColor = false;
    AppearanceChanged();
}

void TGridDataGroupFooterEh::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    AppearanceChanged();
}

// A parented font is copied again whenever its handle differs from the default's, so reading the
// font follows later changes of the default.
TFont* TGridDataGroupFooterEh::Font() {
    if (FParentFont)
        if (TFont* def = DefaultFont(); def && def->Handle() != FFont->Handle()) RefreshDefaultFont();
    return FFont.get();
}

// The copy fires FontChanged through the OnChange handler, which turns ParentFont off.
void TGridDataGroupFooterEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

// Turning the flag off copies nothing here but still refreshes the column items, which follow this
// footer's font.
void TGridDataGroupFooterEh::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    RefreshDefaultFont();
    AppearanceChanged();
}

// The guard resets FFontChanging even if Assign raises, so later edits are still seen as user
// changes.
void TGridDataGroupFooterEh::RefreshDefaultFont() {
    TFont* def = DefaultFont();
    if (FParentFont && def) {
        FFontChanging = true;
        const auto done = qScopeGuard([this] { FFontChanging = false; });
        FFont->Assign(def);
    }
    for (int i = 0; i < FColumnItems->Count(); ++i)
        FColumnItems->Item(i)->RefreshDefaultFont();
}

// A direct edit makes the font the footer's own; column items that follow it pick up the new font
// before the repaint.
void TGridDataGroupFooterEh::FontChanged(TObject*) {
    if (FFontChanging) return;
    FParentFont = false;
    for (int i = 0; i < FColumnItems->Count(); ++i)
        FColumnItems->Item(i)->RefreshDefaultFont();
    AppearanceChanged();
}

// Visibility changes the visible list, so this is a structure change rather than an appearance
// one.
void TGridDataGroupFooterEh::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    if (Footers()) Footers()->StructureChanged();
}

// The stored flag chooses between the footer's own value and the groups' default.
bool TGridDataGroupFooterEh::ShowFunctionName() {
    return FShowFunctionNameStored ? FShowFunctionName : DefaultShowFunctionName();
}

// Setting the value always marks it stored, even when it equals the default.
void TGridDataGroupFooterEh::SetShowFunctionName(bool Value) {
    if (FShowFunctionNameStored && Value == FShowFunctionName) return;
    FShowFunctionNameStored = true;
    FShowFunctionName = Value;
    AppearanceChanged();
}

// Unstoring resets the value to the default; it is reported as a values change, not an appearance
// one.
void TGridDataGroupFooterEh::SetShowFunctionNameStored(bool Value) {
    if (Value == FShowFunctionNameStored) return;
    FShowFunctionNameStored = Value;
    FShowFunctionName = DefaultShowFunctionName();
    ValuesChanged();
}

bool TGridDataGroupFooterEh::RunTimeCustomizable() {
    return FRunTimeCustomizableStored ? FRunTimeCustomizable : DefaultRunTimeCustomizable();
}

// Unlike the other setters this one notifies nobody.
void TGridDataGroupFooterEh::SetRunTimeCustomizable(bool Value) {
    if (FRunTimeCustomizableStored && Value == FRunTimeCustomizable) return;
    FRunTimeCustomizableStored = true;
    FRunTimeCustomizable = Value;
}

void TGridDataGroupFooterEh::SetRunTimeCustomizableStored(bool Value) {
    if (Value == FRunTimeCustomizableStored) return;
    FRunTimeCustomizableStored = Value;
    FRunTimeCustomizable = DefaultRunTimeCustomizable();
}

// Column items are stored only when the grid's columns are customized.
bool TGridDataGroupFooterEh::IsColumnItemsStored() {
    IDataGroupsGridEh* link = Footers() ? Footers()->Link() : nullptr;
    return link && link->DGColumnsCustomized();
}

void TGridDataGroupFooterEh::AppearanceChanged() {
    if (Footers()) Footers()->AppearanceChanged();
}

void TGridDataGroupFooterEh::ValuesChanged() {
    if (Footers()) Footers()->ValuesChanged();
}

// Binding is by position: item i gets column i, adding items as needed; items past the column
// count stay as they are.
void TGridDataGroupFooterEh::BindColumnItems(IDataGroupsGridEh* Columns) {
    if (!Columns) return;
    for (int i = 0; i < Columns->DGColumnCount(); ++i) {
        TPersistent* column = Columns->DGColumn(i);
        TGridDataGroupFooterColumnItemEh* item =
            i < FColumnItems->Count() ? FColumnItems->Item(i) : FColumnItems->AddItem();
        item->BindColumn(column, Columns->DGColumnFieldName(column));
    }
}

// Items whose column is gone are freed first, walking backwards so that freeing does not shift
// indexes still to be visited. Then each column position is filled: for items A, B, C and columns
// C, A, item B is freed, C moves to 0 and A ends at 1. The result is true when a field name
// changed or an item was added or moved.
bool TGridDataGroupFooterEh::SyncColumnItems(IDataGroupsGridEh* Columns) {
    if (!Columns) return false;
    const int n = Columns->DGColumnCount();
    std::vector<TPersistent*> columns;
    for (int i = 0; i < n; ++i)
        columns.push_back(Columns->DGColumn(i));
    const std::unordered_set<TPersistent*> present(columns.begin(), columns.end());
    for (int i = FColumnItems->Count() - 1; i >= 0; --i)
        if (!present.count(FColumnItems->Item(i)->Column())) FColumnItems->Item(i)->Free();
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        TPersistent* column = columns[size_t(i)];
        const String fieldName = Columns->DGColumnFieldName(column);
        const int at = FColumnItems->ItemIndexByColumn(column);
        if (at == i) {
            if (FColumnItems->Item(i)->FieldName() != fieldName) {
                FColumnItems->Item(i)->SetFieldName(fieldName);
                changed = true;
            }
        } else if (at < 0) {
            TGridDataGroupFooterColumnItemEh* item = FColumnItems->AddItem();
            item->BindColumn(column, fieldName);
            item->SetIndex(i);
            changed = true;
        } else {
            FColumnItems->Item(at)->SetIndex(i);
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupFooterColumnItemsEh

TGridDataGroupFooterColumnItemsEh::TGridDataGroupFooterColumnItemsEh(TGridDataGroupFooterEh* AOwner,
                                                                     TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(AOwner) {}

// The footer is the owner that persistence and naming paths go through.
TPersistent* TGridDataGroupFooterColumnItemsEh::GetOwner() {
    return FOwner;
}

TGridDataGroupFooterColumnItemEh* TGridDataGroupFooterColumnItemsEh::AddItem() {
    return static_cast<TGridDataGroupFooterColumnItemEh*>(Add());
}

TGridDataGroupFooterColumnItemEh* TGridDataGroupFooterColumnItemsEh::Item(int Index) const {
    return static_cast<TGridDataGroupFooterColumnItemEh*>(Items(Index));
}

void TGridDataGroupFooterColumnItemsEh::SetItem(int Index, TGridDataGroupFooterColumnItemEh* Value) {
    Items(Index)->Assign(Value);
}

// Linear search returning the first match, or -1 when no item has that column.
int TGridDataGroupFooterColumnItemsEh::ItemIndexByColumn(TPersistent* Column) const {
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Column() == Column) return i;
    return -1;
}

// Items are paired by position and only the shorter count is copied; none are added or removed.
// EndUpdate runs even if an Assign raises.
void TGridDataGroupFooterColumnItemsEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TGridDataGroupFooterColumnItemsEh*>(Source);
    if (!src) {
        TCollection::Assign(Source);
        return;
    }
    BeginUpdate();
    TryFinally(
        [&] {
            for (int i = 0; i < Count() && i < src->Count(); ++i)
                Item(i)->Assign(src->Item(i));
        },
        [&] { EndUpdate(); });
}

// Column item value changes reach the groups through the owning footer.
void TGridDataGroupFooterColumnItemsEh::ValuesChanged() {
    if (FOwner) FOwner->ValuesChanged();
}

// ---------------------------------------------------------------------------------------------
// TGridDataGroupFooterColumnItemEh

TGridDataGroupFooterColumnItemEh::TGridDataGroupFooterColumnItemEh(TCollection* Collection)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()) {
    // As in the footer, the collection is already set, so the item starts from the footer's font
    // before its handler is attached.
    if (TGridDataGroupFooterEh* footer = Footer()) {
        FFontChanging = true;
        FFont->Assign(footer->Font());
        FFontChanging = false;
    }
    FFont->OnChange = TNotifyEvent(this, &TGridDataGroupFooterColumnItemEh::FontChanged);
}

TGridDataGroupFooterColumnItemEh::~TGridDataGroupFooterColumnItemEh() {
    FFont->OnChange = nullptr;
}

// The cast relies on the collection being a column items collection.
TGridDataGroupFooterEh* TGridDataGroupFooterColumnItemEh::Footer() const {
    auto* items = static_cast<TGridDataGroupFooterColumnItemsEh*>(Collection());
    return items ? items->Footer() : nullptr;
}

IDataGroupsGridEh* TGridDataGroupFooterColumnItemEh::Link() const {
    TGridDataGroupFooterEh* footer = Footer();
    return footer && footer->Footers() ? footer->Footers()->Link() : nullptr;
}

// The field is looked up through the link on every call; null without a link or a bound column.
TField* TGridDataGroupFooterColumnItemEh::ColumnField() const {
    IDataGroupsGridEh* link = Link();
    return link && FColumn ? link->DGColumnField(FColumn) : nullptr;
}

// Binding changes nothing visible and sends no notification.
void TGridDataGroupFooterColumnItemEh::BindColumn(TPersistent* AColumn, const String& AFieldName) {
    FColumn = AColumn;
    FFieldName = AFieldName;
}

// As in the footer, the parent flags and Stored flags are copied after the values they would
// otherwise reset.
void TGridDataGroupFooterColumnItemEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TGridDataGroupFooterColumnItemEh*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    SetAlignment(src->Alignment());
    SetColor(src->Color());
    SetDisplayFormat(src->DisplayFormat());
    SetFont(src->Font());
    SetParentColor(src->ParentColor());
    SetParentFont(src->ParentFont());
    SetValueType(src->ValueType());
    SetShowFunctionName(src->ShowFunctionName());
    SetShowFunctionNameStored(src->ShowFunctionNameStored());
    SetRunTimeCustomizable(src->RunTimeCustomizable());
    SetRunTimeCustomizableStored(src->RunTimeCustomizableStored());
}

// The item is named by its footer's name plus its field, for example
// Grid1.DataGrouping.Footers[0][Amount].
String TGridDataGroupFooterColumnItemEh::GetDisplayName() {
    if (TGridDataGroupFooterEh* footer = Footer())
        return footer->GetDisplayName() + QStringLiteral("[") + FFieldName + QStringLiteral("]");
    return TCollectionItem::GetDisplayName();
}

void TGridDataGroupFooterColumnItemEh::AppearanceChanged() {
    if (TGridDataGroupFooterEh* footer = Footer()) footer->AppearanceChanged();
}

void TGridDataGroupFooterColumnItemEh::SetAlignment(TAlignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    AppearanceChanged();
}

// A parented item follows the footer's effective color, which may itself come from the level or
// groups; without a footer its own color is used.
TColor TGridDataGroupFooterColumnItemEh::Color() {
    if (FParentColor) {
        TGridDataGroupFooterEh* footer = Footer();
        return footer ? footer->Color() : FColor;
    }
    return FColor;
}

void TGridDataGroupFooterColumnItemEh::SetColor(TColor Value) {
    if (Value == FColor && !FParentColor) return;
    FColor = Value;
    FParentColor = false;
    AppearanceChanged();
}

void TGridDataGroupFooterColumnItemEh::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    AppearanceChanged();
}

void TGridDataGroupFooterColumnItemEh::SetDisplayFormat(const String& Value) {
    if (Value == FDisplayFormat) return;
    FDisplayFormat = Value;
    AppearanceChanged();
}

// Reading the footer's font may itself refresh it from the level or groups before the handles are
// compared.
TFont* TGridDataGroupFooterColumnItemEh::Font() {
    TGridDataGroupFooterEh* footer = Footer();
    if (FParentFont && footer && footer->Font()->Handle() != FFont->Handle()) RefreshDefaultFont();
    return FFont.get();
}

void TGridDataGroupFooterColumnItemEh::SetFont(TFont* Value) {
    FFont->Assign(Value);
}

void TGridDataGroupFooterColumnItemEh::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    RefreshDefaultFont();
    AppearanceChanged();
}

// Nothing is copied unless the item follows a footer.
void TGridDataGroupFooterColumnItemEh::RefreshDefaultFont() {
    TGridDataGroupFooterEh* footer = Footer();
    if (!FParentFont || !footer) return;
    FFontChanging = true;
    const auto done = qScopeGuard([this] { FFontChanging = false; });
    FFont->Assign(footer->Font());
}

// Any direct font edit detaches the item from the footer's font.
void TGridDataGroupFooterColumnItemEh::FontChanged(TObject*) {
    if (FFontChanging) return;
    FParentFont = false;
    AppearanceChanged();
}

// A new value type changes the computed values, not just the look, so the groups recalculate.
void TGridDataGroupFooterColumnItemEh::SetValueType(TGroupFooterValueTypeEh Value) {
    if (Value == FValueType) return;
    FValueType = Value;
    if (auto* items = static_cast<TGridDataGroupFooterColumnItemsEh*>(Collection())) items->ValuesChanged();
}

bool TGridDataGroupFooterColumnItemEh::ShowFunctionName() {
    if (FShowFunctionNameStored) return FShowFunctionName;
    TGridDataGroupFooterEh* footer = Footer();
    return footer ? footer->ShowFunctionName() : false;
}

void TGridDataGroupFooterColumnItemEh::SetShowFunctionName(bool Value) {
    if (FShowFunctionNameStored && Value == FShowFunctionName) return;
    FShowFunctionNameStored = true;
    FShowFunctionName = Value;
    AppearanceChanged();
}

// Unstoring takes the footer's effective value, which is itself either stored or the groups'
// default.
void TGridDataGroupFooterColumnItemEh::SetShowFunctionNameStored(bool Value) {
    if (Value == FShowFunctionNameStored) return;
    FShowFunctionNameStored = Value;
    TGridDataGroupFooterEh* footer = Footer();
    FShowFunctionName = footer ? footer->ShowFunctionName() : false;
    if (auto* items = static_cast<TGridDataGroupFooterColumnItemsEh*>(Collection())) items->ValuesChanged();
}

bool TGridDataGroupFooterColumnItemEh::DefaultRunTimeCustomizable() {
    TGridDataGroupFooterEh* footer = Footer();
    return footer ? footer->RunTimeCustomizable() : false;
}

bool TGridDataGroupFooterColumnItemEh::RunTimeCustomizable() {
    return FRunTimeCustomizableStored ? FRunTimeCustomizable : DefaultRunTimeCustomizable();
}

void TGridDataGroupFooterColumnItemEh::SetRunTimeCustomizable(bool Value) {
    if (FRunTimeCustomizableStored && Value == FRunTimeCustomizable) return;
    FRunTimeCustomizableStored = true;
    FRunTimeCustomizable = Value;
}

void TGridDataGroupFooterColumnItemEh::SetRunTimeCustomizableStored(bool Value) {
    if (Value == FRunTimeCustomizableStored) return;
    FRunTimeCustomizableStored = Value;
    FRunTimeCustomizable = DefaultRunTimeCustomizable();
}

// Events need a grid link and are never raised while the grid is loading.
bool TGridDataGroupFooterColumnItemEh::EventsAvailable() const {
    TGridDataGroupFooterEh* footer = Footer();
    TGridDataGroupFootersEh* footers = footer ? footer->Footers() : nullptr;
    return footers && footers->Link() && !GridLoading(footers->GetGrid());
}

// When the handler sets processed, its AValue is the result and the built-in accumulation is
// skipped.
bool TGridDataGroupFooterColumnItemEh::CheckCustomAggregateValue(Variant& AValue,
                                                                 TGroupDataTreeNodeEh* Node) {
    if (!EventsAvailable()) return false;
    bool processed = false;
    Link()->DGFooterAggregateValue(FColumn, Footer(), this, AValue, Node, processed);
    return processed;
}

bool TGridDataGroupFooterColumnItemEh::CheckCustomFinalizeValue(Variant& AValue) {
    if (!EventsAvailable()) return false;
    bool processed = false;
    Link()->DGFooterFinalizeValue(FColumn, Footer(), this, AValue, processed);
    return processed;
}

bool TGridDataGroupFooterColumnItemEh::CheckCustomConvertToDisplayText(Variant& AValue,
                                                                       String& DisplayValue) {
    if (!EventsAvailable()) return false;
    bool processed = false;
    Link()->DGFooterToDisplayText(FColumn, Footer(), this, AValue, DisplayValue, processed);
    return processed;
}

// The value read is the field's value on the current record; an item without a field accumulates
// Null.
void TGridDataGroupFooterColumnItemEh::AggregateValue(Variant& AValue, TGroupDataTreeNodeEh* Node) {
    TField* field = ColumnField();
    const Variant value = field ? field->Value() : Null();
    if (FValueType != gfvNonEh && CheckCustomAggregateValue(AValue, Node)) return;
    AccumulateValue(FValueType, AValue, value);
}

void TGridDataGroupFooterColumnItemEh::AccumulateValue(TGroupFooterValueTypeEh Type, Variant& AValue,
                                                       const Variant& value) {
    if (Type == gfvNonEh) {
        // Null for the first record, the empty text after it (once there, it stays).
        if (AValue.IsEmpty())
            AValue = Null();
        else if (AValue.VType() != varUString || !AValue.AsString().isEmpty())
            AValue = Variant(String());
        return;
    }
    const bool skip = value.IsNull() || value.IsEmpty();
    // For True, False, True the sum goes 1, then 1, then 2. Booleans for other types go on as they
    // are: counted by Count, compared by Max and Min, skipped by average.
    if (Type == gfvSumEh && !skip && value.VType() == varBoolean) {
        // True adds one, False nothing (a Variant True would add minus one).
        AccumulateValue(Type, AValue, Variant(Integer(value.AsBoolean() ? 1 : 0)));
        return;
    }
    const bool summable = !skip && IsSummable(value);
    // An unassigned accumulator marks the first record of the group and starts the state for the
    // type.
    if (AValue.IsEmpty()) {
        switch (Type) {
        case gfvNonEh:
            AValue = Null();
            break;
        case gfvSumEh:
            AValue = summable ? value : Null();
            break;
        case gfvMaxEh:
        case gfvMinEh:
            AValue = skip ? Null() : value;
            break;
        case gfvAvgEh:
            // An average keeps a two-element array of sum and count: a first value 5 gives [5, 1],
            // a first Null gives [Null, 0].
            AValue = VarArrayOf({summable ? value : Null(), Variant(Integer(summable ? 1 : 0))});
            break;
        case gfvCountEh:
            AValue = Variant(Integer(skip ? 0 : 1));
            break;
        case gfvStaticTextEh:
            // Static text and custom items only keep a marker; their shown text comes from
            // elsewhere.
            AValue = Variant(QStringLiteral("StaticText"));
            break;
        case gfvCustomEh:
            AValue = Variant(QStringLiteral("Custom"));
            break;
        }
        return;
    }
    switch (Type) {
    case gfvNonEh:
        break;
    case gfvSumEh:
        // A Null sum, left by skipped leading values, is replaced by the first summable value.
        if (summable) AValue = AValue.IsNull() ? value : SumWithoutOverflow(AValue, value);
        break;
    case gfvAvgEh:
        if (summable && AValue.IsArray()) {
            const Variant sum = AValue[0];
            // Continuing the example, a value 7 turns [5, 1] into [12, 2].
            AValue.ArrayPut({0}, sum.IsNull() ? value : SumWithoutOverflow(sum, value));
            AValue.ArrayPut({1}, AValue[1] + Variant(Integer(1)));
        }
        break;
    case gfvCountEh:
        // Nulls are not counted, so three records with one Null give 2.
        if (!skip) AValue = AValue + Variant(Integer(1));
        break;
    // A NaN among the values stays: the extreme has no value, whatever the order.
    case gfvMaxEh:
        // For 3, NaN, 9 the maximum becomes NaN at the second value and stays, and finalising
        // turns it into Null.
        if (!skip && !IsNaN(AValue) && (AValue.IsNull() || IsNaN(value) || VarLess(AValue, value)))
            AValue = value;
        break;
    case gfvMinEh:
        if (!skip && !IsNaN(AValue) && (AValue.IsNull() || IsNaN(value) || VarLess(value, AValue)))
            AValue = value;
        break;
    case gfvStaticTextEh:
        AValue = Variant(QStringLiteral("StaticText"));
        break;
    case gfvCustomEh:
        AValue = Variant(QStringLiteral("Custom"));
        break;
    }
}

// True when the built-in accumulation is all that happens: the exact item class, and either no
// value type, no events, or no aggregate or finalize handler for the column.
bool TGridDataGroupFooterColumnItemEh::AggregatesPlainly() const {
    using Item = TGridDataGroupFooterColumnItemEh;
    // An application's own item class may aggregate its own way.
    if (typeid(*this) != typeid(Item)) return false;
    if (FValueType == gfvNonEh || !EventsAvailable()) return true;
    return !Link()->DGHasFooterValueHandlers(FColumn);
}

// When the finalize handler reports processed, its AValue is kept as it is.
void TGridDataGroupFooterColumnItemEh::FinalizeValue(Variant& AValue) {
    if (FValueType != gfvNonEh && CheckCustomFinalizeValue(AValue)) return;
    FinalizeAccumulated(FValueType, AValue);
}

void TGridDataGroupFooterColumnItemEh::FinalizeAccumulated(TGroupFooterValueTypeEh Type, Variant& AValue) {
    // A count that saw no records is still unassigned and becomes 0.
    if (Type == gfvCountEh && AValue.IsEmpty()) {
        AValue = Variant(Integer(0));
    } else if (Type == gfvAvgEh && AValue.IsArray()) {
        const Variant sum = AValue[0];
        const Variant count = AValue[1];
        // A Null sum or a zero count gives no average. Exact kinds (BCD, currency, integers) go
        // through ExactAverage, so [12, 2] of integers averages without a float division; doubles
        // divide plainly, [7.5, 3] giving 2.5.
        if (sum.IsNull() || count.IsNull() || count.AsInteger() == 0)
            AValue = Null();
        else if (sum.VType() == varFMTBcd || sum.VType() == varCurrency || VarTypeFitsInt64(sum.VType()) ||
                 sum.VType() == varUInt64)
            // Exact sums give their mean rounded once, as the footers without handlers do.
            AValue = ExactAverage(sum, count.AsInt64());
        else
            AValue = sum / count;
        // An average of overflowed double sums can be infinite and is dropped here.
        DropNonFinite(AValue);
    } else if (Type == gfvSumEh) {
        DropNonFinite(AValue);
    } else if ((Type == gfvMaxEh || Type == gfvMinEh) && IsNaN(AValue)) {
        // A NaN extreme left by AccumulateValue has no value.
        AValue = Null();
    }
}

// The item's position in its collection is the index into the node's footer values; without a node
// or with a negative index the result is unassigned.
Variant TGridDataGroupFooterColumnItemEh::AggrValue(TGroupDataTreeNodeEh* FooterNode) {
    const int index = Index();
    if (!FooterNode || index < 0 || index > FooterNode->FooterValueCount()) return Variant();
    return FooterNode->GetFooterValues(index);
}

// Formats come from the item's own DisplayFormat first, then the column's display format.
String TGridDataGroupFooterColumnItemEh::ConvertToDisplayText(const Variant& AValue,
                                                              TGroupDataTreeNodeEh* FooterNode) {
    Variant value = AValue;
    String display;
    if (FValueType != gfvNonEh && CheckCustomConvertToDisplayText(value, display)) return display;
    IDataGroupsGridEh* link = Link();
    const String format = !FDisplayFormat.isEmpty()
                              ? FDisplayFormat
                              : (link && FColumn ? link->DGColumnDisplayFormat(FColumn) : String());
    TField* field = ColumnField();
    Decimal exact;
    // The exact path serves sums and averages whose variant is a double, or a currency field's
    // FMTBcd value, when the node yields a decimal total; an average without a format then shows
    // up to four decimals.
    if (FooterNode && field && (FValueType == gfvSumEh || FValueType == gfvAvgEh) &&
        (value.VType() == varDouble || (value.VType() == varFMTBcd && field->DataType() == ftCurrency)) &&
        DecimalTotal(FooterNode, exact))
        display = ExactDecimalText(exact, field,
                                   FValueType == gfvAvgEh && format.isEmpty() ? u"0.####"_qs : format);
    else if (field && FValueType == gfvSumEh && field->DataType() == ftBoolean)
        // The count of True values is a number: the field's True/False texts do not apply.
        display = FDisplayFormat.isEmpty() || !VarIsNumeric(value)
                      ? VarToStr(value)
                      : FormatFloat(FDisplayFormat, value.AsDouble());
    else if (field && (FValueType == gfvSumEh || FValueType == gfvMaxEh || FValueType == gfvMinEh))
        display = FieldValueDisplayText(value, field, format);
    else if (field && FValueType == gfvAvgEh)
        display = FieldValueDisplayText(value, field,
                                        FDisplayFormat.isEmpty() ? QStringLiteral("0.####") : FDisplayFormat);
    else
        display = VarToStr(value);
    // Count, static text, custom and no-value items get no prefix.
    if (ShowFunctionName()) {
        // The table's order must match the value types from gfvSumEh through gfvMinEh: Max gives
        // index 3 and so "Max = ".
        static const char* const prefixes[] = {"Sum = ", "Avg = ", "Cnt = ", "Max = ", "Min = "};
        if (FValueType >= gfvSumEh && FValueType <= gfvMinEh)
            display = QString::fromLatin1(prefixes[FValueType - gfvSumEh]) + display;
    }
    return display;
}

// Grid-wide aggregate or finalize handlers apply to every column; a column's own handlers count
// only for TColumnEh columns. Display-text handlers do not count, since they leave the values
// alone.
bool TCustomDBGridEh::DGHasFooterValueHandlers(TPersistent* Column) {
    if (OnDataGroupFooterAggregateValue || OnDataGroupFooterFinalizeValue) return true;
    auto* c = dynamic_cast<TColumnEh*>(Column);
    return c && (c->OnDataGroupFooterAggregateValue || c->OnDataGroupFooterFinalizeValue);
}
