#pragma once
// The ID field of every record the grid has selected, in the selection's own order; the data
// set's cursor is back where it was afterwards.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "platform/db/DB.h"

#include <QString>

#include <vector>

inline std::vector<int> SelectedRecordIds(TCustomDBGridEh* Grid, TDataSet* Table) {
    std::vector<int> ids;
    TBookmarkListEh* rows = Grid->SelectedRows();
    const TBookmark keep = Table->Bookmark();
    for (int i = 0; i < rows->Count(); ++i) {
        Table->SetBookmark(rows->Items(i));
        ids.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
    }
    Table->SetBookmark(keep);
    return ids;
}
