// The column's drop-down list grid: made on first use by the factory the data grid registers,
// and the drop-down box settings that live in that grid.

#include "lib/grids/DBAxisGridsEh.h"

// Builds a column's drop-down list grid on first use, through a factory hook that stays null until
// set, and passes the drop-down box's settings (columns, column defaults, options, local sorting)
// through to that grid. The grid is reached as IPopupDataListEh, from the column directly or from
// the box's owner as an ILookupGridOwner. With no factory, no grid or an owner of another kind,
// getters return null, false or default options, and setters change nothing.
TDataListFactoryEh DataListFactoryEh = nullptr;

namespace {
IPopupDataListEh* ListOf(TPersistent* Owner) {
    auto* owner = dynamic_cast<ILookupGridOwner*>(Owner);
    return owner ? dynamic_cast<IPopupDataListEh*>(owner->GetDataList()) : nullptr;
}
} // namespace

// The grid is made once and kept in FDataList; if the factory is unset or returns null, a later
// call tries again.
TComponent* TAxisBarEh::GetDataList() {
    if (!FDataList && DataListFactoryEh) {
        FDataList = DataListFactoryEh(this);
        if (FDataList) FDataList->SetName(QStringLiteral("DataList"));
    }
    return FDataList;
}

TDBLookupGridEhOptions TAxisBarEh::GetLookupGridOptions() {
    auto* list = dynamic_cast<IPopupDataListEh*>(GetDataList());
    return list ? list->ListOptions() : TDBLookupGridEhOptions{};
}

void TAxisBarEh::SetLookupGridOptions(TDBLookupGridEhOptions Value) {
    if (auto* list = dynamic_cast<IPopupDataListEh*>(GetDataList())) list->SetListOptions(Value);
}

TBaseColumnsEh* TColumnDropDownBoxEh::Columns() {
    IPopupDataListEh* list = ListOf(FOwner);
    return list ? list->ListColumns() : nullptr;
}

void TColumnDropDownBoxEh::SetColumns(TBaseColumnsEh* Value) {
    if (TBaseColumnsEh* c = Columns()) c->Assign(Value);
}

bool TColumnDropDownBoxEh::HasListGrid() const {
    auto* column = dynamic_cast<TAxisBarEh*>(FOwner);
    return column && column->DataListIfAny();
}

// HasListGrid is checked before Columns(), whose GetDataList call may otherwise create the grid
// just to answer this question; only columns in the customized state count as stored.
bool TColumnDropDownBoxEh::IsColumnsStored() {
    if (!HasListGrid()) return false;
    TBaseColumnsEh* c = Columns();
    return c && c->State() == csCustomized;
}

TCustomColumnDefValuesEh* TColumnDropDownBoxEh::ColumnDefValues() {
    IPopupDataListEh* list = ListOf(FOwner);
    return list ? list->ListColumnDefValues() : nullptr;
}

void TColumnDropDownBoxEh::SetColumnDefValues(TCustomColumnDefValuesEh* Value) {
    if (TCustomColumnDefValuesEh* d = ColumnDefValues()) d->Assign(Value);
}

TDBLookupGridEhOptions TColumnDropDownBoxEh::Options() {
    auto* owner = dynamic_cast<ILookupGridOwner*>(FOwner);
    return owner ? owner->GetLookupGridOptions() : TDBLookupGridEhOptions{};
}

void TColumnDropDownBoxEh::SetOptions(TDBLookupGridEhOptions Value) {
    if (auto* owner = dynamic_cast<ILookupGridOwner*>(FOwner)) owner->SetLookupGridOptions(Value);
}

bool TColumnDropDownBoxEh::SortLocal() {
    IPopupDataListEh* list = ListOf(FOwner);
    return list && list->ListSortLocal();
}

void TColumnDropDownBoxEh::SetSortLocal(bool Value) {
    if (IPopupDataListEh* list = ListOf(FOwner)) list->SetListSortLocal(Value);
}
