// The record store container and its component-stream form.
#include "lib/memtable/MemTableDataEh.h"

#include <QScopeGuard>
#include <algorithm>

#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/db/DB.h"

TMemTableDataEh::TMemTableDataEh(TComponent* AOwner) : TComponent(AOwner) {
    FAutoIncrement = std::make_unique<TAutoIncrementEh>();
    FDataStruct = new TMTDataStructEh(this);
    FDataStruct->SetName(QStringLiteral("DataStruct"));
    FNewDataStruct = new TMTDataStructEh(nullptr);
    FRecordsList = new TRecordsListEh(this);
    FRecordsList->SetName(QStringLiteral("RecordsList"));
}

void TMemTableDataEh::BeforeDestruction() {
    while (!FNotificators.Empty())
        FNotificators.Item(0)->SetDataObject(nullptr);
    TComponent::BeforeDestruction();
}

TMemTableDataEh::~TMemTableDataEh() {
    while (!FNotificators.Empty()) {
        TRecordsListNotificatorEh* n = FNotificators.Item(0);
        // Its handler is told and may raise: reported, not passed on.
        DestructorCleanup(this, [n] { n->SetDataObject(nullptr); });
        if (!FNotificators.Empty() && FNotificators.Item(0) == n) FNotificators.Remove(n);
    }
    delete FNewDataStruct;
    FNewDataStruct = nullptr;
    // The records list and the structure are owned components and go with them.
}

void TMemTableDataEh::SetAutoIncrement(TAutoIncrementEh* Value) {
    FAutoIncrement->Assign(Value);
}

void TMemTableDataEh::RegisterNotificator(TRecordsListNotificatorEh* AObject) {
    FNotificators.Add(AObject);
}

void TMemTableDataEh::UnregisterNotificator(TRecordsListNotificatorEh* AObject) {
    FNotificators.Remove(AObject);
}

bool TMemTableDataEh::HasApplyUpdatesHandlers() const {
    return FNotificators.Any([](TRecordsListNotificatorEh* n) { return bool(n->OnApplyUpdates); });
}

// Applying is a request, not a notice: the first handler that fails stops it.
void TMemTableDataEh::ApplyUpdates(TMemTableDataEh* AMemTableData) {
    FNotificators.ForEach([&](TRecordsListNotificatorEh* n) {
        if (n->OnApplyUpdates) n->OnApplyUpdates(AMemTableData);
    });
}

void TMemTableDataEh::DataEvent(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action) {
    const auto tell = [&](TRecordsListNotificatorEh* n) { n->DataEvent(MemRec, Index, Action); };
    if (!ChangeAlreadyMade(Action))
        FNotificators.ForEach(tell); // a question before the change: the first refusal answers it
    else
        FNotificators.NotifyAll(tell); // every view over the data follows a change already made
}

void TMemTableDataEh::RecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    FNotificators.NotifyAll([&](TRecordsListNotificatorEh* n) { n->RecordMoved(Item, OldIndex, NewIndex); });
}

void TMemTableDataEh::SetAutoIncValue(TMemoryRecordEh* Rec) {
    TMTDataStructEh* ds = DataStruct();
    bool promoted = false;
    Integer value = 0;
    for (int i = 0; i < ds->Count(); ++i) {
        TMTDataFieldEh* f = ds->DataFields(i);
        if (f->DataType() != ftAutoInc && !f->AutoIncrement()) continue;
        if (!promoted) {
            value = FAutoIncrement->Promote();
            promoted = true;
        }
        Rec->SetDataValue(i, dvvValueEh, Variant(value));
    }
}

void TMemTableDataEh::StructChanged() {
    FIncFieldIndexes.clear();
    TMTDataStructEh* ds = DataStruct();
    for (int i = 0; i < ds->Count(); ++i)
        if (ds->DataFields(i)->DataType() == ftAutoInc) FIncFieldIndexes.push_back(i);
    FNotificators.NotifyAll([this](TRecordsListNotificatorEh* n) { n->StructChanged(this); });
}

TMTDataStructEh* TMemTableDataEh::BeginRestruct() {
    if (FRestructMode) throw Exception(QStringLiteral("MemTableData already in RestructMode."));
    FNewDataStruct->Clear();
    for (int i = 0; i < DataStruct()->Count(); ++i) {
        TMTDataFieldEh* s = DataStruct()->DataFields(i);
        TMTDataFieldEh* f = FNewDataStruct->CreateFieldOfClass(s->ClassType());
        f->Assign(s);
    }
    FRestructMode = true;
    return FNewDataStruct;
}

int TMemTableDataEh::FetchRecords(int Count) {
    int sum = 0;
    FNotificators.ForEach([&](TRecordsListNotificatorEh* n) { sum += n->FetchRecords(Count); });
    return sum;
}

void TMemTableDataEh::CancelRestruct() {
    FRestructMode = false;
    FNewDataStruct->Clear();
}

void TMemTableDataEh::CommitRestruct() {
    FRestructMode = false;
}

void TMemTableDataEh::DestroyTable() {
    TMTIndexesEh* idx = FRecordsList->Indexes();
    while (idx->Count() > 0)
        idx->Delete(idx->Count() - 1);
    FRecordsList->Clear();
    FAutoIncrement->Reset();
    FDataStruct->Clear();
}

void TMemTableDataEh::ResetRecords() {
    TMTIndexesEh* idx = FRecordsList->Indexes();
    while (idx->Count() > 0)
        idx->Delete(idx->Count() - 1);
    FRecordsList->Clear();
    FAutoIncrement->Reset();
}

void TMemTableDataEh::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
}

void TMemTableDataEh::GetChildren(TGetChildProc Proc, TComponent*) {
    if (FStoreStructInStream) Proc(FDataStruct);
    if (FStoreRecordsInStream) Proc(FRecordsList);
}

void TMemTableDataEh::ReadState(TReader* Reader) {
    const TCreateComponentEvent oldCreate = Reader->OnCreateComponent;
    const TAncestorNotFoundEvent oldAncestor = Reader->OnAncestorNotFound;
    bool structCleared = false;
    bool structBracketed = false;
    FStreamHadStruct = false;
    FStreamHadRecords = false;
    Reader->OnCreateComponent = TCreateComponentEvent::Callable(
        [this, &structCleared, &structBracketed](TReader*, TClass ComponentClass, TComponent*& Component) {
            if (ComponentClass->InheritsFrom(&TMTDataStructEh::StaticClassInfo())) {
                FStreamHadStruct = true;
                // A stream that carries a structure replaces the one the store has.
                if (!structCleared) {
                    // The counter was read already and stays.
                    TMTIndexesEh* idx = FRecordsList->Indexes();
                    while (idx->Count() > 0)
                        idx->Delete(idx->Count() - 1);
                    FRecordsList->Clear();
                    FDataStruct->Clear();
                    structCleared = true;
                    // The fields read next are one change of the structure, told when the
                    // store is read whole (tables closed by the clearing open on it then).
                    FDataStruct->BeginUpdate();
                    structBracketed = true;
                }
                Component = FDataStruct;
            } else if (ComponentClass->InheritsFrom(&TRecordsListEh::StaticClassInfo())) {
                FStreamHadRecords = true;
                Component = FRecordsList;
            }
        });
    Reader->OnAncestorNotFound = TAncestorNotFoundEvent::Callable(
        [this](TReader* R, const String& Name, TClass, TComponent*& Component) {
            if (!R->Root()) return;
            if (Name.compare(QLatin1String("DataStruct"), Qt::CaseInsensitive) == 0)
                Component = FDataStruct;
            else if (Name.compare(QLatin1String("RecordsList"), Qt::CaseInsensitive) == 0)
                Component = FRecordsList;
        });
    const auto restore = qScopeGuard([&] {
        Reader->OnCreateComponent = oldCreate;
        Reader->OnAncestorNotFound = oldAncestor;
    });
    TNoticeErrors errors;
    errors.Run([&] { TComponent::ReadState(Reader); });
    if (structBracketed) errors.Run([&] { FDataStruct->EndUpdate(true); });
    errors.Raise();
    // Read as part of another component (a form): the reader goes on after the store, and
    // nothing outside it can take the error any more, so it is reported.
    if (Reader->Root() != this)
        if (std::exception_ptr e = std::exchange(FRecordsList->FReadNoticeError, nullptr)) {
            try {
                std::rethrow_exception(e);
            } catch (...) {
                HandleCleanupException(this);
            }
        }
}

void TMemTableDataEh::SaveToStream(TStream* Stream) {
    ::WriteComponent(Stream, this);
}

void TMemTableDataEh::LoadFromStream(TStream* Stream,
                                     const std::function<void(TMemTableDataEh*)>& CheckLoaded) {
    // Read into a scratch store first: a truncated, corrupted or unusable stream raises and
    // leaves this store as it was.
    std::unique_ptr<TMemTableDataEh> scratch(new TMemTableDataEh(nullptr));
    const Int64 start = Stream->Position();
    {
        TReader reader(Stream, 4096);
        reader.ReadRootComponent(scratch.get());
    }
    TMTDataStructEh* loaded = scratch->DataStruct();
    if (scratch->StreamHadStruct())
        for (int i = 0; i < loaded->Count(); ++i)
            if (loaded->DataFields(i)->FieldName().isEmpty())
                DatabaseError(QString::fromLatin1(DBConsts::SFieldNameMissing), this);
    if (CheckLoaded) CheckLoaded(scratch.get());
    if (scratch->StreamHadStruct() && !scratch->StreamHadRecords()) {
        // A structure without records: the records stay, moved over to the new structure by
        // field name (a value that does not convert fails here, before anything changed).
        // Indexes go with the old structure, as when a stream replaces it with records.
        FDataStruct->AssignByFieldNames(loaded, [this] {
            TMTIndexesEh* idx = FRecordsList->Indexes();
            while (idx->Count() > 0)
                idx->Delete(idx->Count() - 1);
        });
        if (scratch->IsAutoIncCurValueStored()) SetAutoIncCurValue(scratch->AutoIncCurValue());
        FStreamHadStruct = true;
        FStreamHadRecords = false;
        return;
    }
    Stream->SetPosition(start);
    TReader reader(Stream, 4096);
    FRecordsList->FReadNoticeError = nullptr;
    // A listener that raised while the records joined: the load is done, then its error raised.
    TNoticeErrors errors;
    bool read = false;
    errors.Run([&] {
        reader.ReadRootComponent(this);
        read = true;
    });
    if (read) errors.Run([&] { reader.FlushBuffer(); });
    errors.Run([e = std::exchange(FRecordsList->FReadNoticeError, nullptr)] {
        if (e) std::rethrow_exception(e);
    });
    errors.Raise();
}

TMemTableDataShadowEh::TMemTableDataShadowEh(TMemTableDataEh* AMasterTable)
    : TMemTableDataEh(AMasterTable), FMasterTable(AMasterTable) {}

TMTDataStructEh* TMemTableDataShadowEh::DataStruct() const {
    return FMasterTable ? FMasterTable->DataStruct() : TMemTableDataEh::DataStruct();
}

// ---------------------------------------------------------------------------------------------
// The records list's "Data" property

void TRecordsListEh::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    bool hasData;
    if (auto* anc = dynamic_cast<TRecordsListEh*>(Filer->Ancestor())) {
        TMemoryStream a, b;
        {
            TWriter w(&a, 1024);
            WriteData(&w);
            w.FlushBuffer();
        }
        {
            TWriter w(&b, 1024);
            anc->WriteData(&w);
            w.FlushBuffer();
        }
        hasData = a.Size() != b.Size() || std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())) != 0;
    } else {
        hasData = !Filer->Ancestor()
                      ? std::any_of(FRecList.begin(), FRecList.end(),
                                    [](const TMemoryRecordEh* r) { return r->UpdateStatus() != usDeleted; })
                      : true;
    }
    Filer->DefineProperty(
        QStringLiteral("Data"), [this](TReader* R) { ReadData(R); }, [this](TWriter* W) { WriteData(W); },
        hasData);
}

void TRecordsListEh::WriteData(TWriter* Writer) {
    Writer->WriteListBegin();
    // A stream has no update status: a record deleted under cached updates would come back
    // from it as an ordinary one.
    for (TMemoryRecordEh* r : FRecList)
        if (r->UpdateStatus() != usDeleted) r->WriteData(Writer);
    Writer->WriteListEnd();
}

// A listener that raises once the list is cleared or a record has joined does not stop the
// read: the stream is read to its end and the store raises the first such error after the
// reader (FReadNoticeError). A record a listener refuses ends the read.
void TRecordsListEh::ReadData(TReader* Reader) {
    TNoticeErrors errors;
    FReadNoticeError = nullptr;
    errors.Run([&] { Clear(); });
    Reader->ReadListBegin();
    while (!Reader->EndOfList()) {
        TMemoryRecordEh* r = NewRecord();
        try {
            r->ReadData(Reader);
        } catch (...) {
            delete r;
            throw;
        }
        try {
            FetchRecord(r);
        } catch (...) {
            const bool refused = !r->Attached();
            if (refused) delete r;
            errors.Run([e = std::current_exception()] { std::rethrow_exception(e); });
            if (refused) errors.Raise();
        }
    }
    Reader->ReadListEnd();
    FReadNoticeError = errors.Take();
}

KVT_PUBLISHED(TMemTableDataEh) {
    P.Prop("AutoIncCurValue", &TMemTableDataEh::AutoIncCurValue, &TMemTableDataEh::SetAutoIncCurValue)
        .NoDefault()
        .Stored(&TMemTableDataEh::IsAutoIncCurValueStored);
}

KVT_REGISTER_CLASS(TMemTableDataEh)

namespace {
TObject* CreateStructForStream(TComponent* Owner) {
    return new TMTDataStructEh(dynamic_cast<TMemTableDataEh*>(Owner));
}
TObject* CreateRecordsListForStream(TComponent* Owner) {
    return new TRecordsListEh(dynamic_cast<TMemTableDataEh*>(Owner));
}
const bool kvtRegisteredStoreParts =
    (RegisterClass(TMTDataStructEh::StaticClassInfo(), &CreateStructForStream),
     RegisterClass(TRecordsListEh::StaticClassInfo(), &CreateRecordsListForStream), true);
} // namespace
