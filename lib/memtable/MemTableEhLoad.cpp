// Loading, saving and copying of the memory table, store sharing, data-driver fetching and
// moving records.

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/TryFinally.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/classes/ComponentStreams.h"

#include <QSaveFile>

#include <climits>

namespace {
bool IsAutoIncField(TField* f) {
    return f->AutoGenerateValue() == arAutoInc || dynamic_cast<TAutoIncField*>(f) != nullptr;
}

// A copied record keeps its numbers; the store's counter goes past them, so that a record added
// afterwards never takes a number that a record already has.
void CountPastNumbersOf(TMemTableDataEh* Store, TMemoryRecordEh* Rec) {
    TAutoIncrementEh* counter = Store->AutoIncrement();
    const Int64 step = counter->Step();
    if (step == 0) return;
    TMTDataStructEh* ds = Store->DataStruct();
    for (int i = 0; i < ds->Count(); ++i) {
        TMTDataFieldEh* f = ds->DataFields(i);
        if (f->DataType() != ftAutoInc && !f->AutoIncrement()) continue;
        const Variant v = Rec->GetDataValue(i, dvvValueEh);
        if (!VarIsOrdinal(v) || v.VType() == varBoolean) continue;
        const Int64 n = v.AsInt64();
        const Int64 cur = counter->CurValue();
        if (step < 0 ? n < cur : n > cur) continue;
        const Int64 next = n + step;
        if (next >= INT_MIN && next <= INT_MAX) counter->SetCurValue(Integer(next));
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and saving data sets

// A table that shares this table's store is refused like the table itself: copying would
// destroy the records being read, and appending would never reach the end.
int TCustomMemTableEh::LoadFromDataSet(TDataSet* Source, int RecordCount, TLoadMode Mode,
                                       bool UseCachedUpdates) {
    if (!Source || Source == this) return 0;
    if (auto* mt = dynamic_cast<TCustomMemTableEh*>(Source); mt && mt->MemTableData() == MemTableData())
        return 0;
    const bool srcActive = Source->Active();
    int count = 0;
    Source->DisableControls();
    DisableControls();
    try {
        Source->Open();
        Source->CheckBrowseMode();
        Source->UpdateCursorPos();
        TMemTableDataEh* md = MemTableData();
        if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
            TDataSet::Close();
            // Empties the store once the source's fields are found fit for it.
            md->DataStruct()->BuildStructFromFields(Source->Fields());
            FieldDefs()->SetUpdated(false);
            FieldDefs()->Update();
        }
        if (Mode != lmCopyStructureOnly) {
            if (!Active()) TDataSet::Open();
            CheckBrowseMode();
            if (RecordCount <= 0) Source->First();
            std::vector<std::pair<int, TField*>> map; // store field, source field
            std::vector<int> autoInc;
            for (TField* f : *Fields()) {
                if (f->FieldNo() <= 0) continue;
                if (Mode == lmAppend && IsAutoIncField(f)) {
                    autoInc.push_back(f->FieldNo() - 1);
                    continue;
                }
                if (TField* sf = Source->FindField(f->FieldName())) map.emplace_back(f->FieldNo() - 1, sf);
            }
            const bool viaAppend = UseCachedUpdates && CachedUpdates();
            // A record the table stored stays stored when a listener of it raises: the load goes
            // on, and the first such error is raised at its end. A refused record ends it.
            TNoticeErrors stored;
            const auto keep = [&stored](std::exception_ptr e) {
                stored.Run([&] { std::rethrow_exception(e); });
            };
            BeginRecordsViewUpdate();
            try {
                TRecordsListEh* list = md->RecordsList();
                while (!Source->Eof()) {
                    if (viaAppend) {
                        Append();
                        for (auto& [i, sf] : map)
                            FieldByNumber(i + 1)->SetAsVariant(sf->AsVariant());
                        try {
                            Post();
                        } catch (...) {
                            if (State() != dsBrowse) throw;
                            keep(std::current_exception());
                        }
                    } else {
                        CheckBrowseMode();
                        TMemoryRecordEh* rec = list->NewRecord();
                        try {
                            for (auto& [i, sf] : map)
                                rec->SetDataValue(i, dvvValueEh, sf->AsVariant());
                            for (int i : autoInc)
                                rec->SetDataValue(i, dvvValueEh, Variant(md->AutoIncrement()->Promote()));
                            list->FetchRecord(rec);
                            CountPastNumbersOf(md, rec);
                        } catch (...) {
                            if (!rec->Attached()) {
                                rec->Free();
                                throw;
                            }
                            keep(std::current_exception());
                        }
                    }
                    ++count;
                    if (RecordCount > 0 && count >= RecordCount) break;
                    Source->Next();
                }
            } catch (...) {
                keep(std::current_exception());
                EndLoad(stored, !viaAppend && count > 0);
                stored.Raise();
            }
            EndLoad(stored, !viaAppend && count > 0);
            stored.Raise();
        }
    } catch (...) {
        EnableControls();
        if (!srcActive) Source->Close();
        Source->EnableControls();
        throw;
    }
    EnableControls();
    if (!srcActive) Source->Close();
    Source->EnableControls();
    return count;
}

// Records put into the store directly are a new view for those who follow the table's view as
// a whole (a single one would be announced as a row, which they take for the post that added it).
void TCustomMemTableEh::EndLoad(TNoticeErrors& Errors, bool ViewChanged) {
    Errors.Run([&] { EndRecordsViewUpdate(true); });
    if (ViewChanged) Errors.Run([&] { NotifyViewDataEvent(-1, mtViewDataChangedEh, -1); });
    Errors.Run([&] { First(); });
}

int TCustomMemTableEh::SaveToDataSet(TDataSet* Dest, int RecordCount) {
    if (!Dest || Dest == this) return 0;
    CheckBrowseMode();
    UpdateCursorPos();
    int count = 0;
    Dest->DisableControls();
    DisableControls();
    try {
        if (Dest->Active())
            Dest->CheckBrowseMode();
        else
            Dest->Open();
        if (RecordCount <= 0) First();
        try {
            while (!Eof()) {
                Dest->Append();
                for (TField* df : *Dest->Fields()) {
                    if (df->FieldNo() <= 0) continue;
                    if (TField* f = FindField(df->FieldName())) df->SetAsVariant(f->AsVariant());
                }
                Dest->Post();
                ++count;
                if (RecordCount > 0 && count >= RecordCount) break;
                Next();
            }
        } catch (...) {
            if (dsEditModes.Contains(Dest->State())) Dest->Cancel();
            Dest->First();
            throw;
        }
        Dest->First();
    } catch (...) {
        EnableControls();
        Dest->EnableControls();
        throw;
    }
    EnableControls();
    Dest->EnableControls();
    return count;
}

// A source that is this table or shares its store answers 0 and changes nothing.
int TCustomMemTableEh::LoadFromMemTableEh(TCustomMemTableEh* Source, int RecordCount, TLoadMode Mode,
                                          TMemTableLoadOptionsEh LoadOptions) {
    if (!Source || Source == this || Source->MemTableData() == MemTableData()) return 0;
    const bool wasActive = Active();
    int count = 0;
    DisableControls();
    try {
        TMemTableDataEh* md = MemTableData();
        TMemTableDataEh* smd = Source->MemTableData();
        if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
            TDataSet::Close();
            md->DestroyTable();
            md->DataStruct()->Assign(smd->DataStruct());
            for (TField* f : *Source->Fields())
                if (TMTDataFieldEh* df = md->DataStruct()->FindField(f->FieldName())) {
                    df->SetDisplayLabel(f->DisplayLabel());
                    df->SetAlignment(f->Alignment());
                    df->SetVisible(f->Visible());
                }
        }
        std::vector<TMemoryRecordEh*> recs;
        if (Mode != lmCopyStructureOnly) {
            TRecordsViewEh* sv = Source->RecordsView();
            const bool tree = sv->ViewAsTreeList();
            std::vector<TMemoryRecordEh*> all;
            TMemoryRecordEh* cur = nullptr;
            if (LoadOptions.Contains(tloDisregardFilterEh)) {
                all.assign(smd->RecordsList()->RecList().begin(), smd->RecordsList()->RecList().end());
            } else if (tree) {
                TMemoryTreeListEh* t = sv->MemoryTreeList();
                for (int i = 0; i < t->GetAccountableCount(); ++i)
                    all.push_back(t->GetAccountableItem(i)->Rec());
            } else {
                for (int i = 0; i < sv->Count(); ++i)
                    all.push_back(sv->Rec(i));
            }
            if (RecordCount <= 0) {
                recs = all;
            } else {
                if (Source->Active()) {
                    Source->UpdateCursorPos();
                    cur = Source->Rec();
                }
                auto it = std::find(all.begin(), all.end(), cur);
                for (; it != all.end() && int(recs.size()) < RecordCount; ++it)
                    recs.push_back(*it);
            }
        }
        if (!recs.empty()) {
            TRecordsListEh* list = md->RecordsList();
            TMTDataStructEh* ss = smd->DataStruct();
            TMTDataStructEh* ds = md->DataStruct();
            std::vector<int> target(size_t(ss->Count()), -1);
            for (int i = 0; i < ss->Count(); ++i)
                target[size_t(i)] = Mode == lmAppend ? ds->FieldIndex(ss->DataFields(i)->FieldName())
                                                     : (i < ds->Count() ? i : -1);
            const bool viaView = LoadOptions.Contains(tloUseCachedUpdatesEh);
            BeginRecordsViewUpdate();
            list->BeginUpdate();
            // The list's one notice of the new records and the resync come in any case; what
            // raises first is raised after both.
            TNoticeErrors errors;
            errors.Run([&] {
                for (TMemoryRecordEh* src : recs) {
                    TMemoryRecordEh* rec = list->NewRecord();
                    try {
                        for (int i = 0; i < ss->Count(); ++i)
                            if (target[size_t(i)] >= 0)
                                rec->SetDataValue(target[size_t(i)], dvvValueEh,
                                                  src->GetDataValue(i, dvvValueEh));
                        if (viaView) {
                            FRecordsView->AddRecord(rec);
                        } else {
                            // Appended records are new to this store: they are numbered by its
                            // counter, as records added any other way (a copy keeps its numbers).
                            if (Mode == lmAppend) md->SetAutoIncValue(rec);
                            list->FetchRecord(rec);
                            CountPastNumbersOf(md, rec);
                        }
                    } catch (...) {
                        if (!rec->Attached()) rec->Free();
                        throw;
                    }
                    ++count;
                }
            });
            errors.Run([&] { list->EndUpdate(); });
            errors.Run([&] { EndRecordsViewUpdate(true); });
            errors.Raise();
        }
        if (LoadOptions.Contains(tloOpenOnLoad))
            TDataSet::Open();
        else if (Active() != wasActive)
            TDataSet::SetActive(wasActive);
        if (Active())
            for (TField* f : *Source->Fields())
                if (TField* mine = FindField(f->FieldName()); mine && f->Index() < FieldCount())
                    mine->SetIndex(f->Index());
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return count;
}

// ---------------------------------------------------------------------------------------------
// Files

// The file is replaced only when the whole store was written.
void TCustomMemTableEh::SaveToFile(const String& FileName, TDfmStreamFormatEh Format) {
    TMemoryStream bin;
    MemTableData()->SaveToStream(&bin);
    TMemoryStream out;
    bin.SetPosition(0);
    if (Format == dfmTextEh)
        ObjectBinaryToText(&bin, &out);
    else
        out.CopyFrom(&bin, 0);
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
    file.write(static_cast<const char*>(out.Memory()), qint64(out.Size()));
    if (!file.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

void TCustomMemTableEh::LoadFromFile(const String& FileName) {
    TFileStream fs(FileName, fmOpenRead);
    const bool wasActive = Active();
    TMemoryStream bin;
    switch (TestStreamFormat(&fs)) {
    case sofUnknown:
        throw EReadError(QStringLiteral("Invalid stream format."));
    case sofText:
    case sofUTF8Text:
        ObjectTextToBinary(&fs, &bin);
        break;
    default:
        bin.CopyFrom(&fs, 0);
        break;
    }
    bin.SetPosition(0);
    // A structure the table could not open on is refused before the store changes, so that a
    // bad file never leaves the table closed with its rows gone.
    auto check = [this](TMemTableDataEh* Loaded) {
        if (!Loaded->StreamHadStruct()) return;
        TMTDataStructEh* ds = Loaded->DataStruct();
        if (ds->Count() == 0 && (MemTableData()->DataStruct()->Count() > 0 || FieldCount() > 0))
            DatabaseError(QStringLiteral("MemTable doesn't have data."), this);
        if (!DefaultFields())
            for (TField* f : *Fields())
                if (f->FieldKind() == fkData && !ds->FindField(f->FieldName()))
                    DatabaseErrorFmt(QString::fromLatin1(DBConsts::SFieldNotFound), {f->FieldName()}, this);
    };
    try {
        MemTableData()->LoadFromStream(&bin, check);
    } catch (...) {
        // Reopening may raise too; that error then stands for the failed load.
        if (Active() != wasActive) TDataSet::SetActive(wasActive);
        throw;
    }
    if (Active() != wasActive) TDataSet::SetActive(wasActive);
}

// ---------------------------------------------------------------------------------------------
// Store sharing and drivers

void TCustomMemTableEh::SetExternalMemData(TCustomMemTableEh* Value) {
    if (Value == FExternalMemData) return;
    if (Value == this) DatabaseError(DBConsts::SCircularDataLink);
    if (Value && FDataDriver)
        DatabaseError(
            QStringLiteral("Assigning to ExternalMemData is not allowed if DataDriver is assigned"));
    const bool wasActive = Active();
    if (!ComponentState().Contains(csLoading)) TDataSet::Close();
    if (FExternalMemData) DropExternalNotification();
    FExternalMemData = Value;
    if (Value) Value->FreeNotification(this);
    FRecordsView->SetMemTableData(Value ? Value->FInternMemTableData : FInternMemTableData);
    if (wasActive) TDataSet::Open();
}

void TCustomMemTableEh::SetDataDriver(TDataDriverEh* Value) {
    if (Value == FDataDriver) return;
    if (Value && FExternalMemData)
        DatabaseError(
            QStringLiteral("Assigning to DataDriver is not allowed if ExternalMemData is assigned"));
    if (FDataDriver) {
        FDataDriver->SetDataDriverConsumer(nullptr);
        FDataDriver->RemoveFreeNotification(this);
    }
    if (Value) {
        if (auto* other = dynamic_cast<TCustomMemTableEh*>(Value->GetDataDriverConsumer());
            other && other != this)
            other->SetDataDriver(nullptr);
        Value->SetDataDriverConsumer(this);
    }
    FDataDriver = Value;
    DriverStructChanged();
    if (Value) {
        FRecordsView->OnApplyUpdates =
            TRecordsListApplyUpdatesEventEh(this, &TCustomMemTableEh::RecordsViewApplyUpdates);
        Value->FreeNotification(this);
    } else {
        FRecordsView->OnApplyUpdates = nullptr;
    }
}

int TCustomMemTableEh::FetchRecordsFromDriver(int Count) {
    if (!FDataDriver) return 0;
    // A sorted view places each row read among the rows it shows, maybe before the cursor, which
    // then stands on another row: a sorted table reads all the rows at once.
    if (FActive && !FSortOrder.isEmpty()) Count = -1;
    const int r = ViewRowCount();
    int n = FDataDriver->ReadData(MemTableData(), Count);
    while (!FDataDriver->ProviderEOF() && Count > 0 && ViewRowCount() < r + Count) {
        const int k = FDataDriver->ReadData(MemTableData(), 1);
        if (k == 0) break;
        n += k;
    }
    return n;
}

int TCustomMemTableEh::FetchRecords(int Count) {
    if (!Active()) return 0;
    int n = 0;
    BeginRecordsViewUpdate();
    try {
        n = MemTableData()->FetchRecords(Count);
    } catch (...) {
        EndRecordsViewUpdate(true);
        throw;
    }
    EndRecordsViewUpdate(n > 0);
    return n;
}

void TCustomMemTableEh::Refresh() {
    if (Active() && FDataDriver &&
        (HasCachedChanges() || (CachedUpdates() && dsEditModes.Contains(State()) && Modified())))
        DatabaseError(QStringLiteral("The table has changes not applied: apply or cancel them before "
                                     "refreshing it"),
                      this);
    TDataSet::Refresh();
}

void TCustomMemTableEh::InternalRefresh() {
    DisableControls();
    try {
        if (FDataDriver) {
            FDataDriver->RefreshReader();
            if (MasterSource() &&
                (FMasterDetailSide == mdsOnProviderEh || FMasterDetailSide == mdsOnSelfAfterProviderEh))
                SetReaderParamsFromMaster();
            FDataSetReader = FDataDriver->GetDataReader();
            if (FDataSetReader) FDataSetReader->FreeNotification(this);
            BeginRecordsViewUpdate();
            try {
                ClearRecords();
                FetchRecordsFromDriver(FFetchAllOnOpen ? -1 : 1);
            } catch (...) {
                EndRecordsViewUpdate(false);
                throw;
            }
            EndRecordsViewUpdate(false);
        }
        UpdateDetailRecList();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TCustomMemTableEh::RefreshRecord() {
    CheckActive();
    UpdateCursorPos();
    if (FDataDriver && ViewRowCount() > 0) {
        // An edit's record goes by itself: another table may have moved it.
        TMemoryRecordEh* r = State() == dsEdit ? EditedRec(RecBuf(ActiveBuffer())) : ViewRowRec(FRecordPos);
        if (!r) {
            Resync({});
            return;
        }
        // The values read again reach the record as a post's do: the indexes, the view's order,
        // filter and tree, and the calculated values follow them, and the cursor stays on the
        // record wherever it now stands.
        const TBookmark bm = GetBookmark();
        TRecordsListEh* rl = MemTableData()->RecordsList();
        rl->NotifyDataEvent(r, r->Index(), rlnRecChangingEh);
        TryFinally([&] { FDataDriver->RefreshRecord(r); },
                   [&] { rl->NotifyDataEvent(r, r->Index(), rlnRecChangedEh); });
        Resync({});
        if (BookmarkValid(bm) && CompareBookmarks(bm, GetBookmark()) != 0) GotoBookmark(bm);
    }
}

// ---------------------------------------------------------------------------------------------
// Moving records

bool TCustomMemTableEh::DoMoveNode(TMemRecViewEh* Source, const Variant& NewRef,
                                   TMemRecViewEh* AppointedParent, int AppointedIndex, int MoveToListIndex,
                                   bool CheckOnly) {
    if (OnRecordsViewCheckMoveNode &&
        !OnRecordsViewCheckMoveNode(this, Source, AppointedParent, AppointedIndex))
        return false;
    TMemoryRecordEh* s = Source->Rec();
    TMemoryTreeListEh* tree = FRecordsView->MemoryTreeList();
    if (CheckOnly) return !tree->CheckReferenceLoop(s, NewRef);
    const String parentFields = FRecordsView->TreeViewRefParentFieldName();
    s->Edit();
    // A new parent the store took stands: the record still goes to its place in the list when
    // a listener of the change raised, and the error comes after.
    TNoticeErrors errors;
    try {
        s->SetDataValues(parentFields, dvvValueEh, NewRef);
        s->Post();
    } catch (...) {
        if (s->EditState() == resEditEh) {
            s->Cancel();
            throw;
        }
        errors.Run([e = std::current_exception()] { std::rethrow_exception(e); });
    }
    if (MoveToListIndex >= 0) {
        errors.Run([&] {
            TRecordsListEh* list = MemTableData()->RecordsList();
            MoveToListIndex = std::min(MoveToListIndex, list->Count() - 1);
            list->Move(s->Index(), MoveToListIndex);
        });
    }
    errors.Raise();
    return true;
}

bool TCustomMemTableEh::MoveNodeAfter(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly) {
    TMemoryRecordEh* s = Source->Rec();
    TMemoryRecordEh* t = Target->Rec();
    const Variant ref = t->GetDataValues(FRecordsView->TreeViewRefParentFieldName(), dvvValueEh);
    const int appointed = t->Index() + (s->Index() >= t->Index() ? 1 : 0);
    const int moveTo = s->Index() < t->Index() ? t->Index() : t->Index() + 1;
    return DoMoveNode(Source, ref, Target->NodeParent(), appointed, moveTo, CheckOnly);
}

bool TCustomMemTableEh::MoveNodeBefore(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly) {
    TMemoryRecordEh* s = Source->Rec();
    TMemoryRecordEh* t = Target->Rec();
    const Variant ref = t->GetDataValues(FRecordsView->TreeViewRefParentFieldName(), dvvValueEh);
    const int appointed = t->Index() - (s->Index() < t->Index() ? 1 : 0);
    const int moveTo = s->Index() < t->Index() ? t->Index() - 1 : t->Index();
    return DoMoveNode(Source, ref, Target->NodeParent(), appointed, moveTo, CheckOnly);
}

bool TCustomMemTableEh::MoveNodeAsChild(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly) {
    const Variant ref = Target->Rec()->GetDataValues(FRecordsView->TreeViewKeyFieldName(), dvvValueEh);
    return DoMoveNode(Source, ref, Target, 0, -1, CheckOnly);
}

// Only existing rows can be moved; a target past the end means the last row.
bool TCustomMemTableEh::MoveRecord(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly) {
    const int count = Active() ? ViewRowCount() : 0;
    if (!Active()) return true;
    if (FromIndex < 0 || FromIndex >= count) return false;
    ToIndex = std::clamp(ToIndex, 0, count - 1);
    TMemoryRecordEh* cur = Rec();
    if (!FRecordsView->ViewAsTreeList()) {
        if (!CheckOnly && FromIndex != ToIndex) {
            // Moved is moved: the current record stays current also when a listener raised.
            TRecordsListEh* list = MemTableData()->RecordsList();
            ChangeStoreThenResync([&] {
                TryFinally([&] { list->Move(ViewRowRec(FromIndex)->Index(), ViewRowRec(ToIndex)->Index()); },
                           [&] {
                               if (cur) FRecordPos = ViewRowOfRec(cur);
                           });
            });
        }
        return true;
    }
    if (!CheckOnly) BeginRecordsViewUpdate();
    bool result = true;
    // What a node's move made stands: the current record and the buffers follow it also when
    // the move raised.
    TNoticeErrors errors;
    errors.Run([&] {
        TMemRecViewEh* source = ViewRowNode(FromIndex);
        TMemRecViewEh* prev = nullptr;
        TMemRecViewEh* next = nullptr;
        if (FromIndex < ToIndex) {
            prev = ViewRowNode(ToIndex);
            if (ToIndex + 1 < count) next = ViewRowNode(ToIndex + 1);
        } else {
            if (ToIndex > 0) prev = ViewRowNode(ToIndex - 1);
            next = ViewRowNode(ToIndex);
        }
        if (prev && prev->NodeLevel() == TreeLevel)
            result = MoveNodeAfter(source, prev, CheckOnly);
        else if (next && next->NodeLevel() == TreeLevel)
            result = MoveNodeBefore(source, next, CheckOnly);
        else if (prev && prev->NodeLevel() < TreeLevel)
            result = MoveNodeAsChild(source, prev, CheckOnly);
        else if (prev && prev->NodeLevel() > TreeLevel) {
            TMemRecViewEh* a = prev;
            while (a && a->NodeLevel() > TreeLevel)
                a = a->NodeParent();
            // The tree's hidden root (level 0) holds no record to go after.
            if (a && a->NodeLevel() == TreeLevel && a->Rec()) result = MoveNodeAfter(source, a, CheckOnly);
        }
    });
    if (!CheckOnly) {
        if (cur) {
            const int row = ViewRowOfRec(cur);
            if (row >= 0) FRecordPos = row;
        }
        FRecordsViewUpdated = true;
        errors.Run([&] { EndRecordsViewUpdate(true); });
    }
    errors.Raise();
    return result;
}

bool TCustomMemTableEh::MoveRecords(std::vector<TBookmark>& BookmarkList, int ToRecNo, int TreeLevel,
                                    bool CheckOnly) {
    // Each bookmark keeps its record (none for one that designates no row) so that it designates
    // that record's new row afterwards.
    std::vector<TMemoryRecordEh*> marked;
    std::vector<TMemoryRecordEh*> recs;
    for (const TBookmark& b : BookmarkList) {
        marked.push_back(ViewRowRec(BookmarkToRecNo(b) - 1));
        if (marked.back()) recs.push_back(marked.back());
    }
    if (!CheckOnly) BeginRecordsViewUpdate();
    bool result = true;
    // The rows moved before a failure stay moved: the bookmarks and the buffers follow them.
    TNoticeErrors errors;
    errors.Run([&] {
        int target = ToRecNo - 1;
        for (int i = int(recs.size()) - 1; i >= 0 && result; --i) {
            const int from = ViewRowOfRec(recs[size_t(i)]);
            if (i != int(recs.size()) - 1 && from < target) --target;
            result = MoveRecord(from, target, TreeLevel, CheckOnly) && result;
        }
    });
    if (!CheckOnly) {
        for (size_t i = 0; i < BookmarkList.size(); ++i)
            if (TMemoryRecordEh* r = marked[i]) BookmarkList[i] = RecBookmark(ViewRowOfRec(r) + 1, r);
        std::sort(BookmarkList.begin(), BookmarkList.end(),
                  [this](const TBookmark& a, const TBookmark& b) { return CompareBookmarks(a, b) < 0; });
        errors.Run([&] { EndRecordsViewUpdate(true); });
    }
    errors.Raise();
    return result;
}

bool TCustomMemTableEh::MoveRecords(TBMListEh* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) {
    if (!BookmarkList) return false;
    std::vector<TBookmark> marks;
    marks.reserve(size_t(BookmarkList->Count()));
    for (int i = 0; i < BookmarkList->Count(); ++i)
        marks.push_back(BookmarkList->GetItem(i));
    const bool result = MoveRecords(marks, ToRecNo, TreeLevel, CheckOnly);
    // The vector comes back in the table's bookmark order, so the list stays sorted.
    if (!CheckOnly)
        for (int i = 0; i < BookmarkList->Count() && size_t(i) < marks.size(); ++i)
            BookmarkList->SetItem(i, marks[size_t(i)]);
    return result;
}
