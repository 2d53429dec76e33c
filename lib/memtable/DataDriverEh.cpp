// The data driver: readers, structure building, reading rows, refreshing records and resolving
// the change log into a provider data set.

#include "lib/memtable/DataDriverEh.h"
#include "platform/rtl/TryFinally.h"

#include "lib/memtable/MemTableEh.h"
#include "platform/classes/TypInfo.h"

TFieldTypes KeyFieldDataTypes{
    ftUnknown,  ftString,       ftSmallint,    ftInteger,  ftWord,      ftBoolean, ftFloat,
    ftCurrency, ftBCD,          ftDate,        ftTime,     ftDateTime,  ftBytes,   ftVarBytes,
    ftAutoInc,  ftFixedChar,    ftWideString,  ftLargeint, ftADT,       ftArray,   ftReference,
    ftVariant,  ftInterface,    ftIDispatch,   ftGuid,     ftTimeStamp, ftFMTBcd,  ftFixedWideChar,
    ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint,  ftByte,    ftExtended};

int DataSetCompareBookmarks(TDataSet* DataSet, const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    return DataSet->CompareBookmarks(Bookmark1, Bookmark2);
}

bool DataSetBookmarkValid(TDataSet* DataSet, const TBookmark& Bookmark) {
    return DataSet->BookmarkValid(Bookmark);
}

TDataDriverEh::TDataDriverEh(TComponent* AOwner) : TComponent(AOwner) {}

TDataDriverEh::~TDataDriverEh() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!ComponentState().Contains(csDestroying)) DestructorCleanup(this, [this] { BeforeDestruction(); });
}

void TDataDriverEh::BeforeDestruction() {
    if (!ComponentState().Contains(csDestroying)) {
        Destroying();
        SetProviderEOF(true);
    }
    TComponent::BeforeDestruction();
}

void TDataDriverEh::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FProviderDataSet) SetProviderDataSet(nullptr);
    if (AComponent == FReaderDataSet) {
        FReaderDataSet = nullptr;
        FReaderDataSetFreeOnEof = false;
    }
    if (AComponent == FDataDriverConsumer) FDataDriverConsumer = nullptr;
}

void TDataDriverEh::SetProviderDataSet(TDataSet* Value) {
    if (Value == FProviderDataSet) return;
    if (auto* mt = dynamic_cast<TCustomMemTableEh*>(Value); mt && mt->DataDriver() == this)
        DatabaseError(QStringLiteral(
            "Circular of ProviderDataSet and TMemTableEh.DataDriver assigning is not allowed"));
    if (FProviderDataSet) FProviderDataSet->RemoveFreeNotification(this);
    if (FReaderDataSet == FProviderDataSet) {
        FReaderDataSet = nullptr;
        DropReadAhead();
    }
    FProviderDataSet = Value;
    if (Value) Value->FreeNotification(this);
}

void TDataDriverEh::SetProviderEOF(bool Value) {
    if (Value) DropReadAhead();
    if (FProviderEOF == Value) return;
    FProviderEOF = Value;
    if (Value && FReaderDataSetFreeOnEof && FReaderDataSet) {
        TDataSet* r = FReaderDataSet;
        FReaderDataSet = nullptr;
        FReaderDataSetFreeOnEof = false;
        r->RemoveFreeNotification(this);
        r->Free();
    }
}

TDataSet* TDataDriverEh::GetDataReader() {
    FDataToRecFields.clear();
    if (FReaderDataSet && !FProviderEOF) return FReaderDataSet;
    FReaderDataSetFreeOnEof = false;
    SetProviderEOF(false);
    DropReadAhead();
    TDataSet* reader = nullptr;
    bool freeOnEof = false;
    if (OnProduceDataReader)
        OnProduceDataReader(this, reader, freeOnEof);
    else
        DefaultProduceDataReader(reader, freeOnEof);
    if (FReaderDataSet && FReaderDataSet != reader) FReaderDataSet->RemoveFreeNotification(this);
    FReaderDataSet = reader;
    FReaderDataSetFreeOnEof = freeOnEof;
    if (reader) reader->FreeNotification(this);
    return reader;
}

void TDataDriverEh::DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) {
    if (!FProviderDataSet) return;
    FProviderDataSet->Open();
    FProviderDataSet->First();
    DataSet = FProviderDataSet;
    FreeOnEof = false;
}

void TDataDriverEh::BuildDataStruct(TMTDataStructEh* DataStruct) {
    if (OnBuildDataStruct)
        OnBuildDataStruct(this, DataStruct);
    else if (OnProduceDataReader) {
        if (TDataSet* r = GetDataReader()) DataStruct->BuildStructFromFields(r->Fields());
    } else
        DefaultBuildDataStruct(DataStruct);
}

void TDataDriverEh::DefaultBuildDataStruct(TMTDataStructEh* DataStruct) {
    TFields* fields = nullptr;
    if (FReaderDataSet) {
        fields = FReaderDataSet->Fields();
        DataStruct->BuildStructFromFields(fields);
    } else if (FProviderDataSet) {
        const bool opened = FProviderDataSet->FieldCount() == 0 && !FProviderDataSet->Active();
        if (opened) FProviderDataSet->Open();
        try {
            fields = FProviderDataSet->Fields();
            DataStruct->BuildStructFromFields(fields);
        } catch (...) {
            if (opened) FProviderDataSet->Close();
            throw;
        }
        if (opened) FProviderDataSet->Close();
        fields = FProviderDataSet->Fields();
    }
    if (fields) AdjustDataStruct(fields, DataStruct);
}

// Answers the number of records actually added (the attempt that meets the end adds none).
int TDataDriverEh::ReadData(TMemTableDataEh* MemTableData, int Count) {
    if (FProviderEOF || Count == 0) return 0;
    int added = 0, attempts = 0;
    TRecordsListEh* list = MemTableData->RecordsList();
    for (;;) {
        TMemoryRecordEh* rec = list->NewRecord();
        bool eof = false;
        try {
            ReadNextRecord(MemTableData, rec, eof);
        } catch (...) {
            rec->Free();
            throw;
        }
        SetProviderEOF(eof);
        if (eof) {
            rec->Free();
            break;
        }
        try {
            list->FetchRecord(rec);
        } catch (...) {
            // Refused before it was attached (a listener of the store said no): nobody has it.
            if (!rec->Attached()) rec->Free();
            throw;
        }
        ++added;
        ++attempts;
        if (Count > 0 && attempts >= Count) break;
    }
    return added;
}

void TDataDriverEh::ReadFromReader(TMemTableDataEh* MemTableData, TMemoryRecordEh* Rec, bool& ProviderEOF) {
    if (OnReadRecord)
        OnReadRecord(this, MemTableData, Rec, ProviderEOF);
    else
        DefaultReadRecord(MemTableData, Rec, ProviderEOF);
}

void TDataDriverEh::ReadNextRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* Rec, bool& ProviderEOF) {
    if (!FReadAhead.empty()) {
        const std::vector<Variant>& values = FReadAhead.front();
        const int n = std::min(int(values.size()) - 1, Rec->DataStruct()->Count());
        for (int i = 0; i < n; ++i)
            Rec->SetDataValue(i, dvvValueEh, values[size_t(i)]);
        UnparkReadState(Rec, values.back());
        FReadAhead.pop_front();
        return;
    }
    if (FReadAheadToEnd)
        ProviderEOF = true;
    else
        ReadFromReader(MemTableData, Rec, ProviderEOF);
}

// The table may still be reading on demand when its changes are resolved, and the reader may
// show the rows they go into: the provider itself, a second table over the provider's store, a
// query of the same database. Resolving moves the rows under the reader (a deleted row shifts
// those after it, an edited row may sort elsewhere, a new one may land among the unread rows),
// and going back to the reader's bookmark, a row number in many data sets, then lands on
// another row. Which reader is such a one cannot be told, so the rows not read yet are read
// first and kept here for the table: every row reaches it once, as it stood before the apply.
void TDataDriverEh::ReadRestBeforeResolving(TMemTableDataEh* MemTableData) {
    if (FProviderEOF || FReadAheadToEnd || !FReaderDataSet) return;
    // Uncached changes come in a shadow of the table's store; the rows are read for the store.
    if (auto* shadow = dynamic_cast<TMemTableDataShadowEh*>(MemTableData))
        MemTableData = shadow->MasterTable();
    TRecordsListEh* list = MemTableData->RecordsList();
    for (;;) {
        TMemoryRecordEh* rec = list->NewRecord();
        bool eof = false;
        std::vector<Variant> values;
        try {
            ReadFromReader(MemTableData, rec, eof);
            const int n = eof ? 0 : rec->DataStruct()->Count();
            values.reserve(size_t(n) + 1);
            for (int i = 0; i < n; ++i)
                values.push_back(rec->GetDataValue(i, dvvValueEh));
            if (!eof) values.push_back(ParkReadState(rec));
        } catch (...) {
            // The rows read so far stay kept; the reader goes on from the failed one.
            rec->Free();
            throw;
        }
        rec->Free();
        if (eof) break;
        FReadAhead.push_back(std::move(values));
    }
    FReadAheadToEnd = true;
}

void TDataDriverEh::DropReadAhead() {
    FReadAhead.clear();
    FReadAheadToEnd = false;
}

void TDataDriverEh::DefaultReadRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* Rec,
                                      bool& ProviderEOF) {
    TDataSet* r = FReaderDataSet;
    if (!r || !r->Active() || r->Eof()) {
        ProviderEOF = true;
        return;
    }
    const int n = Rec->DataStruct()->Count();
    for (int i = 0; i < n; ++i)
        AssignFieldValue(MemTableData, Rec, i, dvvValueEh, r);
    r->Next();
}

void TDataDriverEh::AssignFieldValue(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec,
                                     int DataFieldIndex, TDataValueVersionEh DataValueVersion,
                                     TDataSet* ReaderDataSet) {
    if (OnAssignFieldValue)
        OnAssignFieldValue(this, MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
    else
        DefaultAssignFieldValue(MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
}

void TDataDriverEh::DefaultAssignFieldValue(TMemTableDataEh*, TMemoryRecordEh* MemRec, int DataFieldIndex,
                                            TDataValueVersionEh DataValueVersion, TDataSet* ReaderDataSet) {
    TMTDataStructEh* ds = MemRec->DataStruct();
    if (FDataToRecFields.empty() || int(FDataToRecFields.size()) != ds->Count()) {
        FDataToRecFields.assign(size_t(ds->Count()), -1);
        for (int i = 0; i < ds->Count(); ++i)
            if (TField* f = ReaderDataSet->FindField(ds->DataFields(i)->FieldName()))
                FDataToRecFields[size_t(i)] = f->Index();
    }
    const int fi = FDataToRecFields[size_t(DataFieldIndex)];
    if (fi < 0) return;
    const Variant v = ReaderDataSet->Fields()->Fields(fi)->AsVariant();
    // A text longer than the table's field would be cut where it is shown and written back
    // cut: the read is refused instead, naming the field.
    TMTDataFieldEh* df = ds->DataFields(DataFieldIndex);
    if (df->Size() > 0 && dynamic_cast<TMTStringDataFieldEh*>(df) && VarIsStr(v) &&
        VarToStr(v).size() > df->Size())
        DatabaseError(QStringLiteral("A text of %1 characters does not fit field '%2' (size %3)")
                          .arg(VarToStr(v).size())
                          .arg(df->FieldName())
                          .arg(df->Size()));
    MemRec->SetDataValue(DataFieldIndex, DataValueVersion, v);
}

void TDataDriverEh::RefreshRecord(TMemoryRecordEh* MemRecord) {
    if (OnRefreshRecord)
        OnRefreshRecord(this, MemRecord->RecordsList()->MemTableData(), MemRecord);
    else
        DefaultRefreshRecord(MemRecord);
}

namespace {
// Remembers the provider's row; Restore returns to it when it still exists (run from a
// TryFinally: moving may raise, so it is no destructor's work).
struct BookmarkKeeper {
    TDataSet* DS;
    TBookmark BM;
    explicit BookmarkKeeper(TDataSet* ds) : DS(ds), BM(ds->Active() ? ds->GetBookmark() : TBookmark()) {}
    void Restore() const {
        if (!BM.empty() && DS->Active() && DS->BookmarkValid(BM)) DS->GotoBookmark(BM);
    }
};
} // namespace

void TDataDriverEh::DefaultRefreshRecord(TMemoryRecordEh* MemRecord) {
    if (!FProviderDataSet) return;
    if (FKeyFields.isEmpty())
        throw Exception(
            QStringLiteral("It is required to set DataDriver.KeyFields to refresh record values"));
    BookmarkKeeper keep(FProviderDataSet);
    TryFinally(
        [&] {
            const TDataValueVersionEh v =
                MemRecord->UpdateStatus() == usModified ? dvvOldValueEh : dvvValueEh;
            const Variant key = MemRecord->GetDataValues(FKeyFields, v);
            if (!FProviderDataSet->Locate(FKeyFields, key, {}))
                throw Exception(QStringLiteral("Key is not found in ProviderDataSet"));
            FDataToRecFields.clear();
            TMemTableDataEh* md = MemRecord->RecordsList()->MemTableData();
            for (int i = 0; i < MemRecord->DataStruct()->Count(); ++i)
                AssignFieldValue(md, MemRecord, i, dvvRefreshValue, FProviderDataSet);
            FDataToRecFields.clear();
        },
        [&] { keep.Restore(); });
}

void TDataDriverEh::UpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    if (OnUpdateRecord)
        OnUpdateRecord(this, MemTableData, MemRec);
    else
        DefaultUpdateRecord(MemTableData, MemRec);
}

void TDataDriverEh::DefaultUpdateError(TMemTableDataEh*, TMemoryRecordEh*, TUpdateErrorActionEh& Action) {
    Action = ueaBreakRaiseEh;
}

int TDataDriverEh::ApplyUpdates(TMemTableDataEh* MemTableData) {
    TRecordsListEh* list = MemTableData->RecordsList();
    if (list->HasCachedChanges()) ReadRestBeforeResolving(MemTableData);
    int applied = 0;
    ++FApplyDepth;
    std::exception_ptr outerRowError = std::exchange(FAppliedRowError, nullptr);
    // Deletions sent on leave the list together once the log is walked, also when the walk
    // stops at an error: taking them out one by one would move the records after each.
    TNoticeErrors errors;
    errors.Run([&] {
        // A record leaves the log by emptying its place, so the places stand while the log is
        // walked; records logged meanwhile come after them and wait for the next apply.
        const size_t logged = list->DeltaList().size();
        for (size_t i = 0; i < logged && i < list->DeltaList().size(); ++i) {
            TMemoryRecordEh* rec = list->DeltaList()[i];
            if (!rec) continue; // left the log through an earlier merge
            // A deletion the store's listeners refuse reaches neither the provider nor the log.
            rec->AskMerge();
            TUpdateErrorActionEh action = ueaBreakRaiseEh;
            bool ok = false;
            for (;;) {
                try {
                    UpdateRecord(MemTableData, rec);
                    ok = true;
                    ++applied;
                    break;
                } catch (EDatabaseError& e) {
                    action = ueaBreakRaiseEh;
                    if (OnUpdateError)
                        OnUpdateError(this, MemTableData, rec, action);
                    else
                        DefaultUpdateError(MemTableData, rec, action);
                    if (action == ueaBreakRaiseEh) throw;
                    rec->SetUpdateError(new TUpdateErrorEh(e.Clone()));
                    if (action == ueaRetryEh) continue;
                    break;
                }
            }
            if (!ok && action == ueaBreakAbortEh) break;
            if (ok || action != ueaCountinueSkip) {
                if (rec->UpdateStatus() == usDeleted)
                    list->PutAsideDeletion(rec);
                else
                    rec->MergeChanges(true);
            }
        }
    });
    errors.Run([&] { list->MergeAsideDeletions(); });
    errors.Run([&] { list->CleanupChangedRecs(); });
    --FApplyDepth;
    errors.Run([e = std::exchange(FAppliedRowError, outerRowError)] {
        if (e) std::rethrow_exception(e);
    });
    errors.Raise();
    return applied;
}

// A modified or deleted record whose provider row is gone is an update error, not a silent success.
int TDataDriverEh::DefaultUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    if (!FResolveToDataSet || !FProviderDataSet) return 0;
    TDataSet* p = FProviderDataSet;
    BookmarkKeeper keep(p);
    return TryFinally(
        [&] {
            String key = FKeyFields;
            if (key.isEmpty())
                for (TField* f : *p->Fields())
                    if (KeyFieldDataTypes.Contains(f->DataType()))
                        key += (key.isEmpty() ? "" : ";") + f->FieldName();
            const TUpdateStatus st = MemRec->UpdateStatus();
            if (st == usModified || st == usDeleted) {
                const Variant kv = MemRec->GetDataValues(key, dvvOldestValue);
                if (!p->Locate(key, kv, {})) DatabaseError(QStringLiteral("Record not found or changed"), p);
                if (st == usDeleted && !keep.BM.empty() &&
                    p->CompareBookmarks(keep.BM, p->GetBookmark()) == 0)
                    keep.BM.clear();
            }
            TMTDataStructEh* ds = MemTableData->DataStruct();
            try {
                if (st == usModified)
                    p->Edit();
                else if (st == usInserted)
                    p->Insert();
                else if (st == usDeleted) {
                    p->Delete();
                    return 1;
                }
                for (int i = 0; i < ds->Count(); ++i) {
                    TField* f = p->FindField(ds->DataFields(i)->FieldName());
                    if (!f || f->ReadOnly()) continue;
                    const Variant v = MemRec->GetDataValue(i, dvvValueEh);
                    // A value the record only read stays as the provider holds it.
                    if (st == usModified && VariantsEqual(v, MemRec->GetDataValue(i, dvvOldestValue)))
                        continue;
                    f->SetAsVariant(v);
                }
                p->Post();
            } catch (EDatabaseError&) {
                if (dsEditModes.Contains(p->State())) p->Cancel();
                throw;
            }
            // Values the provider computed (defaults, generated keys) come back to the record.
            // The provider holds the row now: a store that refuses them leaves the record as it
            // was, and the row still counts as applied, so that no later apply stores it again.
            const bool editing = MemRec->EditState() == resEditEh;
            if (!editing) MemRec->Edit();
            try {
                for (int i = 0; i < ds->Count(); ++i)
                    if (TField* f = p->FindField(ds->DataFields(i)->FieldName()))
                        MemRec->SetDataValue(i, dvvValueEh, f->AsVariant());
                if (!editing) MemRec->Post();
            } catch (...) {
                if (!editing && MemRec->EditState() == resEditEh) MemRec->Cancel();
                if (FApplyDepth == 0) throw;
                if (!FAppliedRowError)
                    FAppliedRowError = std::current_exception();
                else
                    HandleCleanupException(this);
            }
            return 1;
        },
        [&] { keep.Restore(); });
}

void TDataDriverEh::ConsumerClosed(TDataSet*) {
    if (FProviderDataSet) FProviderDataSet->Close();
    SetProviderEOF(true);
}

void TDataDriverEh::RefreshReader() {
    DropReadAhead();
    // A reader made for the last read stands where that read stopped: it goes, and the next
    // read gets a new one, which starts at the first row.
    if (FReaderDataSet && FReaderDataSetFreeOnEof) {
        SetProviderEOF(true);
        return;
    }
    if (FReaderDataSet && FReaderDataSet != FProviderDataSet && FReaderDataSet->Active()) {
        FReaderDataSet->Refresh();
        FReaderDataSet->First();
    }
    if (!FProviderDataSet) return;
    FProviderDataSet->Refresh();
    FProviderDataSet->First();
}

bool TDataDriverEh::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
    TParams* params = FProviderDataSet ? FProviderDataSet->PSGetParams() : nullptr;
    if (!params) return false;
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        if (TField* f = DataSet->FindField(p->Name()))
            if (!VariantsEqual(p->Value(), f->AsVariant())) return true;
    }
    return false;
}

void TDataDriverEh::SetReaderParamsFromCursor(TDataSet* DataSet) {
    TParams* params = FProviderDataSet ? FProviderDataSet->PSGetParams() : nullptr;
    if (!params) return;
    DataSet->FieldDefs()->Update();
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        if (p->Bound()) continue;
        p->AssignField(DataSet->FieldByName(p->Name()));
        p->SetBound(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Published properties

KVT_PUBLISHED(TDataDriverEh) {
    using T = TDataDriverEh;
    P.Prop(
        "KeyFields", [](T* d) { return d->KeyFields(); }, [](T* d, String v) { d->SetKeyFields(v); });
    P.Prop(
        "ProviderDataSet", [](T* d) { return d->ProviderDataSet(); },
        [](T* d, TDataSet* v) { d->SetProviderDataSet(v); });
}

KVT_REGISTER_CLASS(TDataDriverEh)
