#pragma once
// Makes a table the detail of a new master table that holds one record, both owned by Owner.

#include "lib/memtable/MemTableEh.h"

#include <QString>

inline void MakeDetailOfAFilledMaster(TComponent* Owner, TMemTableEh* Detail) {
    auto* master = Create<TMemTableEh>(Owner);
    master->FieldDefs()->Add(QStringLiteral("K"), ftInteger);
    master->CreateDataSet();
    master->AppendRecord({Variant(1)});
    auto* source = new TDataSource(Owner);
    source->SetDataSet(master);
    Detail->SetMasterSource(source);
}
