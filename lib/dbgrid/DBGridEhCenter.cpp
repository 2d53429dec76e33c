// The grid behaviour centre, the data set adapter registry and the filter string built from the
// grid's column filters.

#include "lib/dbgrid/DBGridEhCenter.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Adapters

bool TDataSetAdapterEh::LocateText(TCustomDBGridEh*, const String&, const String&, TLocateTextOptionsEh,
                                   TLocateTextDirectionEh, TLocateTextMatchingEh,
                                   TLocateTextTreeFindRangeEh) {
    // A found adapter's answer is final. DefaultLocateText does not fall back to the built-in
    // search when this returns false.
    return false;
}
bool TDataSetAdapterEh::MoveRecords(TCustomDBGridEh*, TBMListEh*, int, int, bool) {
    return false;
}
// These do nothing. Because a found adapter takes each call, the fallbacks in the centre (the find
// dialog procedure, the standard filter list fill) are skipped for a data set whose adapter keeps
// these.
void TDataSetAdapterEh::ApplyFilter(TCustomDBGridEh*, TDataSet*, bool) {}
void TDataSetAdapterEh::PassTexts(TDataSet*, const String&, const String&, bool) {}
void TDataSetAdapterEh::ApplySorting(TCustomDBGridEh*, TDataSet*, bool) {}
void TDataSetAdapterEh::ShowFindDialog(TCustomDBGridEh*, const String&, bool, const String&) {}
void TDataSetAdapterEh::FillSTFilterListDataValues(TCustomDBGridEh*, TColumnEh*, TStrings*) {}

namespace {

// Each name is a data set class name, and its object is the adapter, which the registry deletes
// when it is destroyed.
struct AdapterRegistry {
    TStringList List{dupError, false, false};
    ~AdapterRegistry() {
        for (int i = 0; i < List.Count(); ++i)
            delete List.Objects(i);
    }
};

// A function-local static is built on first use, so registering from another unit's static
// initialisation finds it ready.
AdapterRegistry& Registry() {
    static AdapterRegistry r;
    return r;
}

} // namespace

// The list still owns its adapters; UnregisterDataSetAdapterEh is the way to remove one.
TStringList* DataSetAdapterRegistry() {
    return &Registry().List;
}

// Takes ownership of Adapter. On a duplicate class name, the adapter is deleted before the throw,
// so the caller must not use it afterwards.
void RegisterDataSetAdapterEh(TDataSetAdapterEh* Adapter) {
    TStringList& list = Registry().List;
    // The list refuses duplicates only while sorted; check the name by hand.
    const String name = Adapter->DataSetClass()->ClassName();
    // Duplicates are judged by class name, so an adapter for a subclass can sit beside one for its
    // parent.
    if (list.IndexOf(name) >= 0) {
        delete Adapter;
        throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    }
    list.AddObject(name, Adapter);
}

void UnregisterDataSetAdapterEh(TDataSetAdapterEh* Adapter) {
    TStringList& list = Registry().List;
    const int i = list.IndexOfObject(Adapter);
    // An adapter that was never registered is left alone and is not deleted.
    if (i < 0) return;
    list.Delete(i);
    delete Adapter;
}

// Counts parent steps from AClass up to a class with Ancestor's name, ignoring case, and returns
// -1 when none matches. For example, C derived from B derived from A gives distance(C, A) = 2 and
// distance(C, C) = 0.
int ClassDistance(TClass AClass, TClass Ancestor) {
    const String name = Ancestor->ClassName().toUpper();
    int steps = 0;
    for (TClass c = AClass; c; c = c->Parent, ++steps)
        if (c->ClassName().toUpper() == name) return steps;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Unit-level state

TGridLocateTextProcEh GridBuiltInLocateTextEh;
// Each of these hooks is checked for being set before this file calls it.
TGridFindDialogProcEh GridFindDialogProcEh;
TGridEditActionAllowedEh GridEditActionAllowedEh;
TGridEditActionRunEh GridEditActionRunEh;
TGridIndicatorTitleMouseDownEh GridIndicatorTitleMouseDownEh;

namespace {

// A reference to the stored pointer lets SetDefaultGridCenter and the centre's own teardown
// overwrite it.
TDBGridEhCenter*& DefaultCenterSlot() {
    static TDBGridEhCenter* center = new TDBGridEhCenter();
    return center;
}

} // namespace

TDBGridEhCenter* DefaultGridCenter() {
    return DefaultCenterSlot();
}

// Returns the previous centre without deleting it; the caller decides what happens to it.
TDBGridEhCenter* SetDefaultGridCenter(TDBGridEhCenter* Value) {
    TDBGridEhCenter* old = DefaultCenterSlot();
    DefaultCenterSlot() = Value;
    return old;
}

// ---------------------------------------------------------------------------------------------
// The centre

TDBGridEhCenter::TDBGridEhCenter() = default;

// Clearing the slot keeps DefaultGridCenter from handing out a destroyed centre. Each pass removes
// one grid before touching it, so the loop ends even when a grid raises.
TDBGridEhCenter::~TDBGridEhCenter() {
    if (DefaultCenterSlot() == this) DefaultCenterSlot() = nullptr;
    // After a plain delete the grids still leave as Free() has them leave; what a grid's new
    // layout raises is reported here, and the next grid still leaves.
    while (!FGrids.empty())
        DestructorCleanup(this, [this] { ReleaseLastGrid(); });
}

// Errors from all grids are collected and raised together after every grid has been released. The
// centre is deleted in the finally either way, so it is gone even when Free throws.
void TDBGridEhCenter::Free() {
    TryFinally(
        [this] {
            if (DefaultCenterSlot() == this) DefaultCenterSlot() = nullptr;
            TNoticeErrors errors;
            while (!FGrids.empty())
                errors.Run([this] { ReleaseLastGrid(); });
            errors.Raise();
        },
        [this] { delete this; });
}

void TDBGridEhCenter::ReleaseLastGrid() {
    // Off the list first: a grid whose new layout raises has left all the same.
    TCustomDBGridEh* g = FGrids.back();
    FGrids.pop_back();
    g->SetCenter(nullptr);
}

bool TDBGridEhCenter::GridInChangeNotification(TCustomDBGridEh* Grid) const {
    return std::find(FGrids.begin(), FGrids.end(), Grid) != FGrids.end();
}

// A grid is listed at most once.
void TDBGridEhCenter::AddChangeNotification(TCustomDBGridEh* Grid) {
    if (!GridInChangeNotification(Grid)) FGrids.push_back(Grid);
}

// Removes every occurrence; a grid that is not listed is ignored.
void TDBGridEhCenter::RemoveChangeNotification(TCustomDBGridEh* Grid) {
    FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), Grid), FGrids.end());
}

// Picks the registered adapter whose class is the nearest ancestor of the data set's class. On a
// tie, the one registered first stays, because the comparison is strict. For example, adapters at
// distances 2 and 1 give the one at 1.
TDataSetAdapterEh* TDBGridEhCenter::FindDataSetAdapter(TDataSet* DataSet) {
    if (!DataSet) return nullptr;
    TStringList& list = Registry().List;
    TDataSetAdapterEh* best = nullptr;
    int bestDistance = -1;
    for (int i = 0; i < list.Count(); ++i) {
        auto* a = static_cast<TDataSetAdapterEh*>(list.Objects(i));
        const int d = ClassDistance(DataSet->ClassType(), a->DataSetClass());
        if (d >= 0 && (bestDistance < 0 || d < bestDistance)) {
            best = a;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

// A missing grid or data link gives null, and FindDataSetAdapter then returns null.
TDataSet* GridDataSet(TCustomDBGridEh* Grid) {
    return Grid && Grid->DataLink() ? Grid->DataLink()->DataSet() : nullptr;
}

} // namespace

TSTFilterDefaultOperatorEh
TDBGridEhCenter::GetSTFilterDefaultOperator(TCustomDBGridEh*, TColumnEh* Column,
                                            const TSTFilterExpressionEh& Expression) {
    // A column with a key field always defaults to equality, whatever its operand type.
    if (Column && !Column->STFilter()->KeyField().isEmpty()) return fdoEqual;
    switch (Expression.ExpressionType) {
    case botNumber:
        return STFilterDefaultNumberOperator;
    case botDateTime:
        return STFilterDefaultDateTimeOperator;
    case botBoolean:
        return STFilterDefaultBooleanOperator;
    default:
        return STFilterDefaultStringOperator;
    }
}

namespace {

// Types not listed here, such as blobs, count as neither readable as text nor comparable.
bool IsReadableFieldType(TFieldType t) {
    switch (t) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftLargeint:
    case ftADT:
    case ftVariant:
    case ftGuid:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftFixedWideChar:
    case ftWideMemo:
    case ftOraTimeStamp:
    case ftOraInterval:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    // Filtered as numbers too (see FieldTypeToSTOperandType), so readable and comparable alike.
    case ftSingle:
        return true;
    default:
        return false;
    }
}

} // namespace

// A column without a field counts as readable.
bool ColumnValueReadsAsTextEh(TColumnEh* Column) {
    TField* f = Column ? Column->Field() : nullptr;
    return !f || IsReadableFieldType(f->DataType());
}

bool TDBGridEhCenter::CanColumnValueReadAsText(TCustomDBGridEh*, TColumnEh* Column) {
    return ColumnValueReadsAsTextEh(Column);
}

// Uses the same type list as CanColumnValueReadAsText, so a comparable column is exactly a
// readable one.
bool TDBGridEhCenter::ColumnValueTypeIsComparable(TCustomDBGridEh*, TColumnEh* Column) {
    TField* f = Column ? Column->Field() : nullptr;
    return !f || IsReadableFieldType(f->DataType());
}

// String and memo fields start at smUpEh; every other field, and a column without a field, starts
// at smDownEh.
TSortMarkerEh TDBGridEhCenter::GetFirstSortMarkerState(TCustomDBGridEh*, TColumnEh* Column) {
    TField* f = Column ? Column->Field() : nullptr;
    if (!f) return smDownEh;
    if (dynamic_cast<TStringField*>(f)) return smUpEh;
    const TFieldType t = f->DataType();
    return t == ftMemo || t == ftFmtMemo || t == ftWideMemo ? smUpEh : smDownEh;
}

// Only the two markers have an order: smDownEh gives 1, smUpEh gives 0, and any other marker
// throws.
int TDBGridEhCenter::GetSortOrderForSortMarker(TCustomDBGridEh*, TColumnEh*, TSortMarkerEh SortMarker) {
    switch (SortMarker) {
    case smDownEh:
        return 1;
    case smUpEh:
        return 0;
    default:
        throw Exception(QStringLiteral("SortOrder for SortMarker None is not defined."));
    }
}

void TDBGridEhCenter::CellMouseClick(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                     TShiftState Shift, int X, int Y) {
    bool processed = false;
    // The handler sets processed to skip the default.
    if (OnCellMouseClick) OnCellMouseClick(Grid, Cell, Button, Shift, X, Y, processed);
    if (!processed) DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridEhCenter::IndicatorTitleMouseDown(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                              TShiftState Shift, int X, int Y) {
    bool processed = false;
    if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y, processed);
    if (!processed) DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridEhCenter::DefaultCellMouseClick(TCustomDBGridEh*, TGridCoord, TMouseButton, TShiftState, int,
                                            int) {}

void TDBGridEhCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridEh* Grid, TGridCoord Cell,
                                                     TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (GridIndicatorTitleMouseDownEh) GridIndicatorTitleMouseDownEh(Grid, Cell, Button, Shift, X, Y);
}

// Unlike the mouse events, a set handler replaces the default entirely.
void TDBGridEhCenter::BuildIndicatorTitleMenu(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu) {
    if (OnBuildIndicatorTitleMenu)
        OnBuildIndicatorTitleMenu(Grid, PopupMenu);
    else
        DefaultBuildIndicatorTitleMenu(Grid, PopupMenu);
}

void TDBGridEhCenter::ApplyFilter(TCustomDBGridEh* Grid) {
    if (OnApplyFilter)
        OnApplyFilter(Grid);
    else
        DefaultApplyFilter(Grid);
}

void TDBGridEhCenter::ApplySorting(TCustomDBGridEh* Grid) {
    if (OnApplySorting)
        OnApplySorting(Grid);
    else
        DefaultApplySorting(Grid);
}

void TDBGridEhCenter::DefaultApplyFilter(TCustomDBGridEh* Grid) {
    TDataSet* ds = GridDataSet(Grid);
    // The adapter also receives whether the data set is active.
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds)) a->ApplyFilter(Grid, ds, ds->Active());
}

void TDBGridEhCenter::DefaultApplySorting(TCustomDBGridEh* Grid) {
    TDataSet* ds = GridDataSet(Grid);
    // Without an adapter the markers stay as they are shown and the data keeps its order: an
    // application sorts through OnApplySorting (a memory table by SortMemTableByMarkers).
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds)) a->ApplySorting(Grid, ds, ds->Active());
}

bool TDBGridEhCenter::LocateText(TCustomDBGridEh* Grid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsEh Options, TLocateTextDirectionEh Direction,
                                 TLocateTextMatchingEh Matching, TLocateTextTreeFindRangeEh TreeFindRange) {
    if (OnLocateText) return OnLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
    return DefaultLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
}

// The adapter comes first, then the built-in search hook, and otherwise the result is false.
bool TDBGridEhCenter::DefaultLocateText(TCustomDBGridEh* Grid, const String& FieldName, const String& Text,
                                        TLocateTextOptionsEh Options, TLocateTextDirectionEh Direction,
                                        TLocateTextMatchingEh Matching,
                                        TLocateTextTreeFindRangeEh TreeFindRange) {
    TDataSet* ds = GridDataSet(Grid);
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds))
        return a->LocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
    if (GridBuiltInLocateTextEh)
        return GridBuiltInLocateTextEh(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
    return false;
}

// No event covers moving records, so this always goes to the adapter.
bool TDBGridEhCenter::MoveRecords(TCustomDBGridEh* Grid, TBMListEh* BookmarkList, int ToRecNo, int TreeLevel,
                                  bool CheckOnly) {
    return DefaultMoveRecords(Grid, BookmarkList, ToRecNo, TreeLevel, CheckOnly);
}

bool TDBGridEhCenter::DefaultMoveRecords(TCustomDBGridEh* Grid, TBMListEh* BookmarkList, int ToRecNo,
                                         int TreeLevel, bool CheckOnly) {
    TDataSet* ds = GridDataSet(Grid);
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds))
        return a->MoveRecords(Grid, BookmarkList, ToRecNo, TreeLevel, CheckOnly);
    return false;
}

void TDBGridEhCenter::PassTextsToAdapter(TCustomDBGridEh* Grid, const String& Text1, const String& Text2,
                                         bool Flag) {
    TDataSet* ds = GridDataSet(Grid);
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds)) a->PassTexts(ds, Text1, Text2, Flag);
}

void TDBGridEhCenter::ShowFindDialog(TCustomDBGridEh* Grid, const String& Text, bool Flag,
                                     const String& Text2) {
    TDataSet* ds = GridDataSet(Grid);
    // The fallback procedure does not receive Text2.
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds))
        a->ShowFindDialog(Grid, Text, Flag, Text2);
    else if (GridFindDialogProcEh)
        GridFindDialogProcEh(Grid, Text, Flag);
}

// ---------------------------------------------------------------------------------------------
// Filling the filter list

void TDBGridEhCenter::DefaultFillSTFilterListValues(TCustomDBGridEh* Grid, TColumnEh* Column,
                                                    TStrings* Items) {
    Grid->DefaultFillSTFilterListValues(Column, Items);
}

void TDBGridEhCenter::DefaultFillSTFilterListCommandValues(TCustomDBGridEh* Grid, TColumnEh* Column,
                                                           TStrings* Items) {
    // The updating block ends in a finally, so the list leaves update mode even when an addition
    // raises.
    Items->BeginUpdate();
    TryFinally(
        [&] {
            // Sort items appear only when the grid marks sorting automatically and the title acts
            // as a button.
            if (Grid->OptionsEh().Contains(dghAutoSortMarking) && Column->Title()->TitleButton()) {
                Items->AddObject(QStringLiteral("(Сортировка по возрастанию)"),
                                 PopupListboxItemEhSort(smUpEh));
                Items->AddObject(QStringLiteral("(Сортировка по убыванию)"),
                                 PopupListboxItemEhSort(smDownEh));
                Items->AddObject(QStringLiteral("-"), PopupListboxItemEhLine());
            }
            Items->AddObject(QStringLiteral("(Очистить фильтр)"),
                             PopupListboxItemEhSpec(ptFilterSpecItemClearFilter));
            // The apply item appears only when the filter is not applied instantly.
            if (!Grid->STFilter()->InstantApply())
                Items->AddObject(QStringLiteral("(Применить фильтр)"), PopupListboxItemEhSpec(ptFilterApply));
            Items->AddObject(QStringLiteral("(Условие...)"), PopupListboxItemEhSpec(ptFilterSpecItemDialog));
            Items->AddObject(QStringLiteral("(Все)"), PopupListboxItemEhSpec(ptFilterSpecItemAll));
            Items->AddObject(QStringLiteral("(Не пустые)"),
                             PopupListboxItemEhSpec(ptFilterSpecItemNotEmties));
            Items->AddObject(QStringLiteral("(Пустые)"), PopupListboxItemEhSpec(ptFilterSpecItemEmpties));
        },
        [&] { Items->EndUpdate(); });
}

void TDBGridEhCenter::DefaultFillSTFilterListDataValues(TCustomDBGridEh* Grid, TColumnEh* Column,
                                                        TStrings* Items) {
    TDataSet* ds = GridDataSet(Grid);
    if (TDataSetAdapterEh* a = FindDataSetAdapter(ds))
        a->FillSTFilterListDataValues(Grid, Column, Items);
    else
        StandardFillSTFilterListDataValues(Grid, Column, Items);
}

void TDBGridEhCenter::StandardFillSTFilterListDataValues(TCustomDBGridEh* Grid, TColumnEh* Column,
                                                         TStrings* Items) {
    // Without a value list, only the key-to-display step below runs, on Items as given.
    std::shared_ptr<IMemTableDataFieldValueListEh> list = Column->GetCurrentFieldValueList();
    TSTColumnFilterEh* filter = Column->STFilter();
    if (list) {
        // The column's own condition must not narrow its own list: switch it off meanwhile.
        TSTFilterExpressionEh saved = filter->Expression();
        String filterString;
        {
            TSTFilterExpressionEh off = saved;
            off.Operator1 = foNon;
            off.Relation = foNon;
            filter->SetExpressionSilently(off);
            // The destructor restores the expression even when building the string raises.
            struct Restore {
                TSTColumnFilterEh* f;
                const TSTFilterExpressionEh& e;
                ~Restore() { f->SetExpressionSilently(e); }
            } restore{filter, saved};
            filterString = STFilterGridFilterString(Grid);
        }
        // With the column's own condition off, the list offers the values that the other columns'
        // filters leave.
        list->SetFilter(filterString);
        TStrings* values = list->GetValues();
        for (int i = 0; i < values->Count(); ++i)
            if (!values->Strings(i).isEmpty()) Items->AddObject(values->Strings(i), PopupListboxItemEhData());
    }
    TStrings* keys = Column->HasKeyList() ? Column->KeyList() : nullptr;
    TStrings* picks = Column->HasPickList() ? Column->PickList() : nullptr;
    // Without a list source, each item equal to a key becomes the pick at that key's index. For
    // example, keys 1,2 with picks A,B turn item 2 into B. Items that are not keys stay, and so do
    // keys beyond the pick list's end.
    if (!filter->ListSource() && keys && picks && keys->Count() > 0 && picks->Count() > 0) {
        for (int i = 0; i < Items->Count(); ++i) {
            const int k = keys->IndexOf(Items->Strings(i));
            if (k >= 0 && k < picks->Count()) Items->SetStrings(i, picks->Strings(k));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The indicator title menu

namespace {

// These three tables run in step, indexed by menu kind from itmVisibleColumnsEh to itmSelectAll,
// like the six slots in IndicatorMenuState.
const char* const IndicatorMenuCaptions[] = {"Видимые столбцы", "Вырезать", "Копировать",
                                             "Вставить",        "Удалить",  "Выбрать все"};
const char* const IndicatorMenuShortCuts[] = {"", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+D", "Ctrl+A"};
const TDBGridEhEditAction IndicatorMenuActions[] = {geaCutEh,   geaCutEh,    geaCopyEh,
                                                    geaPasteEh, geaDeleteEh, geaSelectAllEh};

// All grids share one menu. Grid is the grid it was built for last, and the six items are kept and
// reused across builds.
struct IndicatorMenuState {
    TPopupMenu* Menu = nullptr;
    TMenuItem* Items[6] = {};
    TCustomDBGridEh* Grid = nullptr;
};

IndicatorMenuState& MenuState() {
    static IndicatorMenuState s;
    return s;
}

// The last visible column is never hidden by this toggle, and the check mark follows the column's
// actual visibility. For example, with one column shown, clicking it leaves it shown and checked.
void ToggleColumnVisible(TMenuItem* Item, TCustomDBGridEh* Grid, TColumnEh* Column) {
    if (Column->Visible()) {
        int visible = 0;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            if (Grid->Columns()->Columns(i)->Visible()) ++visible;
        if (visible > 1) Column->SetVisible(false);
    } else {
        Column->SetVisible(true);
    }
    Item->SetChecked(Column->Visible());
}

} // namespace

void TDBGridEhCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu) {
    IndicatorMenuState& st = MenuState();
    if (!st.Menu) {
        // The menu is made once, owned by Screen, and rebuilt on each call.
        st.Menu = new TPopupMenu(Screen);
        st.Menu->SetName(QStringLiteral("DBGridEhIndicatorTitlePopupMenu"));
    }
    // The kept items are not owned by the menu while detached; take them out before clearing.
    for (TMenuItem* item : st.Items)
        if (item && item->Parent()) item->Parent()->Remove(item);
    st.Menu->Items()->Clear();
    st.Grid = Grid;
    PopupMenu = st.Menu;

    // Shared items appear only when the grid asks for them, and each kind only when it is in
    // IndicatorTitleMenus.
    if (Grid->IndicatorTitle()->UseGlobalMenu()) {
        for (int k = itmVisibleColumnsEh; k <= itmSelectAll; ++k) {
            const auto kind = TDBGridEhStyleIndicatorTitleMenuEh(k);
            if (!IndicatorTitleMenus.Contains(kind)) continue;
            TMenuItem*& item = st.Items[k];
            if (!item) item = new TMenuItem(Screen);
            // Clearing the kept item drops the column list built for the previous grid.
            item->Clear();
            item->SetCaption(QString::fromUtf8(IndicatorMenuCaptions[k]));
            if (kind == itmVisibleColumnsEh) {
                item->SetEnabled(true);
                for (int i = 0; i < Grid->Columns()->Count(); ++i) {
                    TColumnEh* column = Grid->Columns()->Columns(i);
                    // Columns without a caption are left out of the list.
                    if (column->Title()->Caption().isEmpty()) continue;
                    auto* sub = new TMenuItem(item);
                    sub->SetCaption(column->Title()->Caption());
                    sub->SetChecked(column->Visible());
                    // The menu stays open, so several columns can be toggled in a row.
                    sub->SetCloseMenuOnClick(false);
                    sub->OnClick = TNotifyEvent::Callable(
                        [sub, Grid, column](TObject*) { ToggleColumnVisible(sub, Grid, column); }, sub);
                    item->Add(sub);
                }
            } else {
                // The item is enabled only when the grid allows the action and the global check
                // exists and agrees; without that hook it stays disabled.
                const bool allowed = Grid->EditActions().Contains(IndicatorMenuActions[k]) &&
                                     GridEditActionAllowedEh && GridEditActionAllowedEh(Grid, kind);
                item->SetEnabled(allowed);
                item->SetShortCut(TextToShortCut(QString::fromLatin1(IndicatorMenuShortCuts[k])));
                item->OnClick = TNotifyEvent::Callable(
                    [Grid, kind](TObject*) {
                        // The run hook is looked up at click time, not when the menu is built.
                        if (GridEditActionRunEh) GridEditActionRunEh(Grid, kind);
                    },
                    item);
            }
            st.Menu->Items()->Add(item);
        }
    }

    if (TPopupMenu* own = Grid->IndicatorTitle()->DropdownMenu()) {
        // A separator goes in only when shared items come before the grid's own items.
        if (st.Menu->Items()->Count() > 0) {
            auto* line = new TMenuItem(st.Menu);
            line->SetCaption(QStringLiteral("-"));
            st.Menu->Items()->Add(line);
        }
        for (int i = 0; i < own->Items()->Count(); ++i) {
            TMenuItem* src = own->Items()->Items(i);
            // Only top-level items are copied, property by property, and the grid's menu keeps its
            // originals.
            auto* copy = new TMenuItem(st.Menu);
            copy->SetAction(src->Action());
            copy->SetAutoCheck(src->AutoCheck());
            copy->SetAutoHotkeys(src->AutoHotkeys());
            copy->SetAutoLineReduction(src->AutoLineReduction());
            if (src->HasBitmap()) copy->SetBitmap(src->Bitmap());
            copy->SetBreak(src->Break());
            copy->SetCaption(src->Caption());
            copy->SetChecked(src->Checked());
            copy->SetSubMenuImages(src->SubMenuImages());
            copy->SetDefault(src->Default());
            copy->SetEnabled(src->Enabled());
            copy->SetGroupIndex(src->GroupIndex());
            copy->SetHelpContext(src->HelpContext());
            copy->SetHint(src->Hint());
            copy->SetImageIndex(src->ImageIndex());
            copy->SetRadioItem(src->RadioItem());
            copy->SetShortCut(src->ShortCut());
            copy->SetVisible(src->Visible());
            copy->OnClick = src->OnClick;
            copy->OnDrawItem = src->OnDrawItem;
            copy->OnAdvancedDrawItem = src->OnAdvancedDrawItem;
            copy->OnMeasureItem = src->OnMeasureItem;
            st.Menu->Items()->Add(copy);
        }
        // The copies' image indexes refer to the grid menu's images.
        st.Menu->SetImages(own->Images());
    }
}

// ---------------------------------------------------------------------------------------------
// The filter string

namespace {

TFormatSettings PointSettings() {
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
}

// Quotes are doubled inside, so O'Neil becomes 'O''Neil'.
String Quoted(const String& s) {
    String r = s;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

} // namespace

// Decimal and currency are tested before the general float test, so they keep their own text.
String STFilterValueString(const Variant& Value, const TSTFilterStringOptionsEh& Options) {
    // An exact decimal by its own digits: a double's would find other values.
    if (VarType(Value) == varFMTBcd) return VariantAccess::Dec(Value).ToString(u'.');
    if (VarType(Value) == varCurrency) return CurrToStr(Value.AsCurrency(), PointSettings());
    if (VarIsFloat(Value)) return STFilterFloatText(Value.AsExtended(), PointSettings());
    if (VarType(Value) == varDate) {
        // A caller-supplied date writer replaces the quoted default.
        if (Options.DateValueToStr) return Options.DateValueToStr(Value);
        return Quoted(DateTimeToStr(Value.AsDateTime()));
    }
    return Quoted(VarToStr(Value));
}

String STFilterConditionString(const String& FieldName, TSTFilterOperatorEh Operator, const Variant& Operand,
                               const TSTFilterStringOptionsEh& Options) {
    const String f = QStringLiteral(" [") + FieldName + QStringLiteral("] ");
    switch (Operator) {
    // Values are joined with OR. For example, Name with 1 and 2 gives " ([Name] = 1 OR [Name] =
    // 2)", and foNotIn puts NOT before the bracket.
    case foIn:
    case foNotIn: {
        String s = Operator == foNotIn ? QStringLiteral(" NOT (") : QStringLiteral(" (");
        std::vector<Variant> values;
        if (VarIsArray(Operand)) {
            for (Integer i = VarArrayLowBound(Operand, 1); i <= VarArrayHighBound(Operand, 1); ++i)
                values.push_back(Operand[i]);
        } else {
            values.push_back(Operand);
        }
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) s += QStringLiteral(" OR ");
            s += u'[' + FieldName + QStringLiteral("] = ") + STFilterValueString(values[i], Options);
        }
        return s + u')';
    }
    // Without Like support, the pattern is compared for equality, and foNotLike for inequality.
    case foLike:
        return Options.SupportsLike ? f + QStringLiteral("Like ") + STFilterValueString(Operand, Options)
                                    : f + QStringLiteral("= ") + STFilterValueString(Operand, Options);
    case foNotLike:
        return Options.SupportsLike ? QStringLiteral(" Not (") + f + QStringLiteral("Like ") +
                                          STFilterValueString(Operand, Options) + u')'
                                    : f + QStringLiteral("<> ") + STFilterValueString(Operand, Options);
    case foNull:
    case foNotNull:
    case foEqualToNull:
    case foNotEqualToNull: {
        TSTFilterOperatorEh op = Operator;
        // When nulls are compared, the null tests become their comparison forms.
        if (Options.NullAsComparison && op == foNull) op = foEqualToNull;
        if (Options.NullAsComparison && op == foNotNull) op = foNotEqualToNull;
        return f + String::fromUtf8(STFilterOperatorSQLText[op]);
    }
    default:
        return f + String::fromUtf8(STFilterOperatorSQLText[Operator]) + u' ' +
               STFilterValueString(Operand, Options);
    }
}

namespace {

// The word now typed on a date column stands for the moment the filter is applied.
Variant OperandAtApplyTime(const Variant& Operand, TSTOperandTypeEh Type) {
    // Only date-time operands change; arrays change element by element.
    if (Type != botDateTime) return Operand;
    if (VarIsArray(Operand)) {
        Variant result = Operand;
        for (Integer i = VarArrayLowBound(Operand, 1); i <= VarArrayHighBound(Operand, 1); ++i)
            result.ArrayPut({i}, OperandAtApplyTime(Operand[i], Type));
        return result;
    }
    // Case and surrounding spaces are ignored, and Now() is read each time the filter string is
    // built.
    if (VarIsStr(Operand) && UpperCase(Trim(Operand.AsString())) == u"NOW") return Variant::FromDate(Now());
    return Operand;
}

// The values a list item or a typed value stands for: every double shown as its text, every
// date-time shown as it (milliseconds are not shown). Lo..Hi, Hi taken in (HiIncluded) or not;
// false when the value stands for itself only.
bool ShownRange(const Variant& V, TFieldType Type, Variant& Lo, Variant& Hi, bool& HiIncluded) {
    // Steps to neighbouring doubles while FloatToStr still shows the same text, up to 64 steps
    // each way.
    if (V.VType() == varDouble && (Type == ftFloat || Type == ftExtended)) {
        const double v = V.AsDouble();
        const TFormatSettings& fs = FormatSettings();
        const String shown = FloatToStr(v, fs);
        // A value written with more digits than are shown means that very double.
        if (!std::isfinite(v) || STFilterFloatText(v, fs) != shown) return false;
        double lo = v, hi = v;
        // Fifteen digits leave a handful of doubles at most.
        for (int i = 0; i < 64; ++i) {
            const double d = std::nextafter(lo, -HUGE_VAL);
            if (FloatToStr(d, fs) != shown) break;
            lo = d;
        }
        for (int i = 0; i < 64; ++i) {
            const double d = std::nextafter(hi, HUGE_VAL);
            if (FloatToStr(d, fs) != shown) break;
            hi = d;
        }
        // When no neighbour shares the text, the value is exact and no range is needed.
        if (lo == hi) return false;
        Lo = Variant(lo);
        Hi = Variant(hi);
        HiIncluded = true;
        return true;
    }
    // Adding a second must change the text and adding 999 ms must not. For example, 12:30:05
    // covers [12:30:05, 12:30:06).
    if (V.VType() == varDate && (Type == ftDateTime || Type == ftTimeStamp || Type == ftTime)) {
        const TDateTime d = V.AsDateTime();
        Word h, m, sec, ms;
        DecodeTime(d, h, m, sec, ms);
        const TDateTime next = d + 1.0 / 86400.0;
        // Only a whole second whose text leaves the milliseconds out stands for that second.
        if (ms != 0 || DateTimeToStr(next) == DateTimeToStr(d) ||
            DateTimeToStr(d + 999.0 / 86400000.0) != DateTimeToStr(d))
            return false;
        Lo = V;
        Hi = Variant::FromDate(next);
        HiIncluded = false;
        return true;
    }
    return false;
}

// As STFilterConditionString, with "equal to a value" meaning "shown as that value" on columns
// of doubles and date-times: a value ticked in the filter list keeps every record it stands for.
String ShownValueCondition(const String& FieldName, TSTFilterOperatorEh Operator, const Variant& Operand,
                           TFieldType Type, const TSTFilterStringOptionsEh& Options) {
    // Only equality and set operators are widened; every other operator goes through unchanged.
    if (Operator != foEqual && Operator != foNotEqual && Operator != foIn && Operator != foNotIn)
        return STFilterConditionString(FieldName, Operator, Operand, Options);
    std::vector<Variant> values;
    if (VarIsArray(Operand)) {
        for (Integer i = VarArrayLowBound(Operand, 1); i <= VarArrayHighBound(Operand, 1); ++i)
            values.push_back(Operand[i]);
    } else {
        values.push_back(Operand);
    }
    bool widened = false;
    QStringList parts;
    const String f = u'[' + FieldName + u']';
    for (const Variant& v : values) {
        Variant lo, hi;
        bool hiIncluded = false;
        if (ShownRange(v, Type, lo, hi, hiIncluded)) {
            widened = true;
            // A widened value becomes a range, for example "([Price] >= lo AND [Price] <= hi)"; a
            // date-time range's upper end is excluded.
            parts << u'(' + f + QStringLiteral(" >= ") + STFilterValueString(lo, Options) +
                         QStringLiteral(" AND ") + f +
                         (hiIncluded ? QStringLiteral(" <= ") : QStringLiteral(" < ")) +
                         STFilterValueString(hi, Options) + u')';
        } else {
            parts << f + QStringLiteral(" = ") + STFilterValueString(v, Options);
        }
    }
    // When nothing was widened, the text is the same as STFilterConditionString gives.
    if (!widened) return STFilterConditionString(FieldName, Operator, Operand, Options);
    const bool negated = Operator == foNotEqual || Operator == foNotIn;
    return (negated ? QStringLiteral(" NOT (") : QStringLiteral(" (")) + parts.join(QStringLiteral(" OR ")) +
           u')';
}

} // namespace

String STFilterColumnFilterString(TColumnEh* Column, const TSTFilterStringOptionsEh& Options) {
    TSTColumnFilterEh* filter = Column->STFilter();
    const TSTFilterExpressionEh e = filter->Expression();
    // With no field, no expression or no first operator, the result is empty, and
    // STFilterGridFilterString skips it.
    if (!Column->Field() || e.ExpressionType == botNon || e.Operator1 == foNon) return String();
    String name = filter->GetFilterFieldName();
    // The field's origin replaces the name only when asked, when no DataField is set, and when the
    // origin is not empty.
    if (Options.UseFieldOrigin && filter->DataField().isEmpty() && !Column->Field()->Origin().isEmpty())
        name = Column->Field()->Origin();
    // With a key field the keys the display values stand for are compared.
    const TSTOperandTypeEh type = e.ExpressionType;
    // A lookup column's keys are compared as they are.
    const TFieldType fieldType =
        filter->CurrentKeyField().isEmpty() ? Column->Field()->DataType() : ftUnknown;
    String s = ShownValueCondition(name, e.Operator1, OperandAtApplyTime(filter->GetOperand1(), type),
                                   fieldType, Options);
    // A second condition is added only for AND or OR. OR is bracketed so it binds before the AND
    // that joins the columns.
    if (e.Relation == foAND || e.Relation == foOR) {
        s += u' ' + String::fromUtf8(STFilterOperatorSQLText[e.Relation]) +
             ShownValueCondition(name, e.Operator2, OperandAtApplyTime(filter->GetOperand2(), type),
                                 fieldType, Options);
        if (e.Relation == foOR) s = u'(' + s + u')';
    }
    return s;
}

String STFilterGridFilterString(TCustomDBGridEh* Grid, const TSTFilterStringOptionsEh& Options) {
    String s;
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
        const String piece = STFilterColumnFilterString(Grid->Columns()->Columns(i), Options);
        if (!piece.isEmpty()) s += piece + QStringLiteral(" AND ");
    }
    // Column conditions are joined with AND and the last connector's word is cut; with no
    // conditions the result is empty.
    if (s.endsWith(QStringLiteral("AND "))) s.chop(4);
    return s;
}
