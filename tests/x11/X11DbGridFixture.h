#pragma once
// The data grid the X tests drive: a memory table of ID, Name and Qty (ID mod 7) and a data grid
// over it, placed on the test's form.

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"

#include <QPoint>
#include <QString>

#include <functional>

namespace xinput {

struct DbGridOnForm {
    TMemTableEh* Table = nullptr;
    TDataSource* Source = nullptr;
    TDBGridEh* Grid = nullptr;
};

// Names are "Name n" unless Name gives another for record n (from 1).
inline DbGridOnForm PlaceIdNameQtyGrid(TForm* Form, int Records,
                                       const std::function<String(int)>& Name = {}) {
    DbGridOnForm g;
    g.Table = Create<TMemTableEh>(Form);
    g.Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    g.Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    g.Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
    g.Table->CreateDataSet();
    for (int i = 1; i <= Records; ++i)
        g.Table->AppendRecord(
            {Variant(i), Variant(Name ? Name(i) : QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
    g.Table->First();
    g.Source = new TDataSource(Form);
    g.Source->SetDataSet(g.Table);
    g.Grid = Create<TDBGridEh>(Form);
    g.Grid->SetParent(Form);
    g.Grid->SetBounds(10, 10, 500, 320);
    g.Grid->SetDataSource(g.Source);
    return g;
}

// The middle of the cell of the column (from 0) on the data row (from 0) as the grid shows it
// now: the rows count from the first one scrolled into view.
inline QPoint ShownCell(TDBGridEh* Grid, int Column, int DataRow) {
    const TRect rc = Grid->CellRect(Column + Grid->IndicatorOffset(), DataRow + Grid->TopRow());
    return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
}

} // namespace xinput
