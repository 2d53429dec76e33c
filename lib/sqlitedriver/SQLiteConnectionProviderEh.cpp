// SQL data drivers over SQLite: the connection provider, parameter binding and generated keys.

#include "lib/sqlitedriver/SQLiteConnectionProviderEh.h"

#include "lib/sqlite/SQLiteDB.h"
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

#include <map>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// TSQLiteConnectionProviderEh

TSQLiteConnectionProviderEh::TSQLiteConnectionProviderEh(TComponent* AOwner) : TComponent(AOwner) {}

TSQLiteConnectionProviderEh::~TSQLiteConnectionProviderEh() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!ComponentState().Contains(csDestroying)) DestructorCleanup(this, [this] { BeforeDestruction(); });
    // Passing nullptr removes the free notification this provider registered on its connection, so
    // the connection no longer refers back to a provider being destroyed.
    SetConnection(nullptr);
}

void TSQLiteConnectionProviderEh::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // When the connection is freed, the pointer is cleared here. A later ExecuteCommand then
    // raises "Missing Connection" instead of using a freed object.
    if (Operation == opRemove && AComponent == FConnection) FConnection = nullptr;
}

void TSQLiteConnectionProviderEh::SetConnection(TSQLiteConnection* Value) {
    // Setting the same connection again returns early, so its notification is not removed and
    // re-added.
    if (Value == FConnection) return;
    // The old connection's notification is dropped before the new one is registered, so only the
    // current connection notifies this provider.
    if (FConnection) FConnection->RemoveFreeNotification(this);
    FConnection = Value;
    if (Value) Value->FreeNotification(this);
}

// Table and select commands open a new TSQLiteQuery and hand it to the caller as Cursor, with
// FreeOnEof set. Update queries run through ExecSQL and answer its row count.
int TSQLiteConnectionProviderEh::ExecuteCommand(TCustomSQLDataDriverEh*, TCustomSQLCommandEh* Command,
                                                TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) {
    if (!FConnection) DatabaseError(QStringLiteral("Missing Connection"), this);
    String text = Command->FinalCommandText()->Text();
    TParams* params = Command->GetParams();
    switch (Command->CommandType()) {
    case cthStoredProc:
        DatabaseError(QStringLiteral("Stored procedures are not supported by SQLite"), this);
    case cthTable:
        // The table name is trimmed and prefixed. For example, the text " Orders " runs as "SELECT
        // * FROM Orders".
        text = QStringLiteral("SELECT * FROM ") + text.trimmed();
        [[fallthrough]];
    case cthSelectQuery: {
        // The query has no owner, so until it is handed out as Cursor, this code alone must free
        // it.
        auto* q = new TSQLiteQuery(nullptr);
        try {
            q->SetConnection(FConnection);
            q->SQL()->SetText(text);
            // Values come from the command's parameters, which RefreshParams has filled from the
            // record.
            if (params) q->Params()->AssignValues(params);
            q->Open();
        } catch (...) {
            // If SetConnection, the SQL text, the parameters or Open throw, the unopened query is
            // freed and the error passes on to the caller.
            q->Free();
            throw;
        }
        Cursor = q;
        FreeOnEof = true;
        Processed = true;
        // -1 stands for "no row count" when the answer is a cursor.
        return -1;
    }
    case cthUpdateQuery:
        break;
    }
    // Update queries reach here after the switch, and so does any command type the switch does not
    // handle.
    const int rows = FConnection->ExecSQL(text, params);
    Processed = true;
    return rows;
}

// ---------------------------------------------------------------------------------------------
// TSQLiteCommandEh

TSQLiteCommandEh::TSQLiteCommandEh(TCustomSQLDataDriverEh* ADataDriver)
    : TCustomSQLCommandEh(ADataDriver), FParams(std::make_unique<TParams>(this)) {}

TSQLiteCommandEh::~TSQLiteCommandEh() = default;

TParams* TSQLiteCommandEh::GetParams() {
    // Parameters are rebuilt lazily in three cases: on first use, when the base class marks the
    // final text obsolete, and when the text differs from the text parsed last time. Each caller
    // therefore sees parameters matching the current text.
    if (!FParamsBuilt || IsFinalCommandTextObsolete() || FinalCommandText()->Text() != FParamsText)
        RebuildParams();
    return FParams.get();
}

void TSQLiteCommandEh::RebuildParams() {
    // The parsed text is recorded first, so the comparison in GetParams matches until the text
    // changes again.
    FParamsText = FinalCommandText()->Text();
    FParamsBuilt = true;
    const TSQLiteParsedSQL parsed = ParseSQLParams(FParamsText);
    auto fresh = std::make_unique<TParams>(this);
    // Empty names are skipped, and a repeated name yields one parameter. For example, "ID = :ID OR
    // PARENT = :ID" gives a single ID. Types stay ftUnknown until RefreshParams sets them.
    for (const String& name : parsed.Names)
        if (!name.isEmpty() && !fresh->FindParam(name)) fresh->CreateParam(ftUnknown, name, ptInput);
    // Values of the old set are carried over to the fresh set, so a parameter that keeps its name
    // keeps its value.
    fresh->AssignValues(FParams.get());
    FParams = std::move(fresh);
}

namespace {
// Whether the record holds in field FieldIndex what it read: both forms bind alike.
bool HoldsWhatItRead(TMemoryRecordEh* MemRec, int FieldIndex, TFieldType DataType) {
    try {
        // Both values are compared in the form SQLite would store. A change that binds the same
        // counts as no change.
        return SQLiteSameStored(SQLiteStoredForm(MemRec->GetDataValue(FieldIndex, dvvValueEh), DataType),
                                SQLiteStoredForm(MemRec->GetDataValue(FieldIndex, dvvOldestValue), DataType));
    } catch (const Exception&) {
        // If either value cannot be put in stored form, the field is treated as changed by the
        // record.
        return false; // a value SQLite cannot take is the record's own
    }
}

// The parameter type that binds a stored value as it is.
TFieldType StoredClassType(const Variant& Stored) {
    // An array value (blob bytes) binds as a blob. Int64, double and string map to their own
    // parameter types, and anything else becomes ftUnknown.
    if (Stored.IsArray()) return ftBlob;
    switch (Stored.VType()) {
    case varInt64:
        return ftLargeint;
    case varDouble:
        return ftFloat;
    case varUString:
        return ftWideString;
    default:
        return ftUnknown;
    }
}

qsizetype CharacterCount(const String& Text) {
    qsizetype n = 0;
    // A surrogate pair counts once because only its high half is counted. For example, "a"
    // followed by one character outside the BMP is 3 QChars but counts 2.
    for (QChar c : Text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}
} // namespace

void TSQLiteCommandEh::RefreshParams(TMemoryRecordEh* MemRecord, TDataValueVersionEh DataValueVersion) {
    TParams* params = GetParams();
    TMTDataStructEh* ds = MemRecord->DataStruct();
    // The cast yields null for a driver of another class. Stored values and width checks are then
    // skipped, and the record's values bind as they are.
    auto* driver = dynamic_cast<TSQLiteDataDriverEh*>(DataDriver());
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        const String name = p->Name();
        int fi = -1;
        TDataValueVersionEh version = DataValueVersion;
        // OLD_ is stripped only when the rest names a field. For example, OLD_ID binds the oldest
        // value of ID, while a field literally named OLD_X with no field X binds under its own
        // name.
        if (name.startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive) &&
            ds->FieldIndex(name.mid(4)) >= 0) {
            fi = ds->FieldIndex(name.mid(4));
            version = dvvOldestValue;
        } else
            fi = ds->FieldIndex(name);
        // A parameter that names no field keeps whatever value it already had.
        if (fi < 0) continue;
        const TFieldType type = ds->DataFields(fi)->DataType();
        // A value the record only read goes back as the file held it, whoever names it.
        Variant stored;
        if (driver && driver->StoredAsRead(MemRecord, fi, stored) &&
            (version == dvvOldestValue || HoldsWhatItRead(MemRecord, fi, type))) {
            // The type follows the stored value, not the field, so the file's value and class go
            // back unchanged.
            p->SetDataType(StoredClassType(stored));
            p->SetValue(stored);
            continue;
        }
        const Variant v = MemRecord->GetDataValue(fi, version);
        if (driver && version != dvvOldestValue && VarIsStr(v) && !HoldsWhatItRead(MemRecord, fi, type)) {
            // SQLite keeps any length; the table's text fields do too. A width the column
            // declares is the program's rule: a longer text the record brings is refused,
            // never cut (one it only read goes back as it was).
            const int width = driver->DeclaredWidth(ds->DataFields(fi)->FieldName());
            // With no declared width, n stays 0 and the check never fails. For example, with width
            // 10, a 12-character text raises "A text of 12 characters does not fit column …".
            const qsizetype n = width > 0 ? CharacterCount(VarToStr(v)) : 0;
            if (n > width)
                DatabaseError(
                    QStringLiteral("A text of %1 characters does not fit column '%2' (declared width %3)")
                        .arg(n)
                        .arg(ds->DataFields(fi)->FieldName())
                        .arg(width));
        }
        p->SetDataType(type);
        p->SetValue(v);
    }
}

void TSQLiteCommandEh::SetParams(TParams* AParams) {
    // Values are copied into this command's own set rather than replacing it. Passing null, or the
    // command's own set, does nothing.
    if (AParams && AParams != FParams.get()) FParams->AssignValues(AParams);
}

// ---------------------------------------------------------------------------------------------
// TSQLiteDataDriverEh

TSQLiteDataDriverEh::TSQLiteDataDriverEh(TComponent* AOwner) : TCustomSQLDataDriverEh(AOwner) {}

TSQLiteDataDriverEh::~TSQLiteDataDriverEh() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!ComponentState().Contains(csDestroying)) DestructorCleanup(this, [this] { BeforeDestruction(); });
    // Removes the notification registered on the provider before the driver goes away.
    SetConnectionProvider(nullptr);
}

void TSQLiteDataDriverEh::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomSQLDataDriverEh::Notification(AComponent, Operation);
    // A freed provider is forgotten, and GetConnectionProvider then answers null.
    if (Operation == opRemove && AComponent == FConnectionProvider) FConnectionProvider = nullptr;
}

void TSQLiteDataDriverEh::SetConnectionProvider(TSQLiteConnectionProviderEh* Value) {
    if (Value == FConnectionProvider) return;
    if (FConnectionProvider) FConnectionProvider->RemoveFreeNotification(this);
    FConnectionProvider = Value;
    if (Value) Value->FreeNotification(this);
}

TCustomSQLCommandEh* TSQLiteDataDriverEh::CreateCommand() {
    // Every command is a TSQLiteCommandEh, whose RefreshParams finds this driver again by
    // dynamic_cast.
    return new TSQLiteCommandEh(this);
}

// Created lazily by AdjustDataStruct or DefaultAssignFieldValue. While FStored is null, every
// lookup answers "nothing stored".
struct TSQLiteDataDriverEh::TStoredEh {
    // By the record's tag (which no other record ever gets): field index and value as stored.
    std::unordered_map<uint64_t, std::vector<std::pair<int, Variant>>> Values;
    // When Values reaches this size, entries for records that no longer exist are swept. The
    // threshold then becomes twice the survivors, but never less than 1024.
    size_t PruneAt = 1024;
    // Values of rows read ahead, waiting for the record that takes the row (see ParkReadState).
    std::unordered_map<Int64, std::vector<std::pair<int, Variant>>> Parked;
    // Incremented before use, so tickets start at 1 and none repeats while the driver lives.
    Int64 LastTicket = 0;
    // Declared widths by field name (upper case).
    std::map<String, int> Widths;
};

namespace {
// A change made without cached updates reaches the driver in a record of a shadow store; the
// values it read belong to the table's own record.
TMemoryRecordEh* RecordThatRead(TMemoryRecordEh* MemRec) {
    // A record in a shadow store is mapped to the record it shadows, which owns the entries.
    if (TRecordsListEh* list = MemRec->RecordsList())
        if (auto* shadow = dynamic_cast<TMemTableDataShadowEh*>(list->MemTableData()))
            if (TMemoryRecordEh* r = shadow->ShadowedRecord()) return r;
    return MemRec;
}
} // namespace

bool TSQLiteDataDriverEh::StoredAsRead(TMemoryRecordEh* MemRec, int FieldIndex, Variant& Value) const {
    if (!FStored) return false;
    const uint64_t tag = RecordThatRead(MemRec)->TagIfAny();
    // A record without a tag has no entries.
    if (!tag) return false;
    const auto it = FStored->Values.find(tag);
    if (it == FStored->Values.end()) return false;
    for (const auto& [fi, v] : it->second)
        if (fi == FieldIndex) {
            Value = v;
            return true;
        }
    return false;
}

void TSQLiteDataDriverEh::ForgetStoredAsRead(TMemoryRecordEh* MemRec, int FieldIndex) {
    if (!FStored) return;
    const uint64_t tag = RecordThatRead(MemRec)->TagIfAny();
    const auto it = tag ? FStored->Values.find(tag) : FStored->Values.end();
    if (it == FStored->Values.end()) return;
    // A negative FieldIndex removes every field of the record. An emptied list is erased, so
    // Values holds only records with something stored.
    std::erase_if(it->second, [&](const auto& e) { return FieldIndex < 0 || e.first == FieldIndex; });
    if (it->second.empty()) FStored->Values.erase(it);
}

int TSQLiteDataDriverEh::DeclaredWidth(const String& FieldName) const {
    if (!FStored) return 0;
    // Names are upper-cased, matching how AdjustDataStruct stores them, so lookups ignore case.
    const auto it = FStored->Widths.find(FieldName.toUpper());
    return it == FStored->Widths.end() ? 0 : it->second;
}

void TSQLiteDataDriverEh::AdjustDataStruct(TFields* Fields, TMTDataStructEh* DataStruct) {
    // Width and size handling applies only when the fields come from a TSQLiteQuery. Widths are
    // rebuilt on each call.
    TCustomSQLDataDriverEh::AdjustDataStruct(Fields, DataStruct);
    auto* query = Fields ? dynamic_cast<TSQLiteQuery*>(Fields->DataSet()) : nullptr;
    if (!query) return;
    if (!FStored) FStored = std::make_unique<TStoredEh>();
    FStored->Widths.clear();
    for (TField* f : *Fields) {
        if (f->FieldKind() != fkData) continue;
        // Only nonzero declared widths are kept, so DeclaredWidth answers 0 for the rest.
        if (const int w = query->DeclaredWidth(f)) FStored->Widths[f->FieldName().toUpper()] = w;
        // The table holds texts of any length, as SQLite does: a width seen at open would cut
        // a longer text written later or brought by a refresh.
        if (auto* sf = dynamic_cast<TMTStringDataFieldEh*>(DataStruct->FindField(f->FieldName()));
            sf && sf->Size() > 0) {
            // Unless a display width was stored, it is set to the default while Size still holds
            // its open-time value. Only then is Size cleared.
            if (!sf->DisplayWidthStored()) sf->SetDisplayWidth(sf->GetDefaultWidth());
            sf->SetSize(0);
        }
    }
}

void TSQLiteDataDriverEh::DefaultAssignFieldValue(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec,
                                                  int DataFieldIndex, TDataValueVersionEh DataValueVersion,
                                                  TDataSet* ReaderDataSet) {
    TCustomSQLDataDriverEh::DefaultAssignFieldValue(MemTableData, MemRec, DataFieldIndex, DataValueVersion,
                                                    ReaderDataSet);
    // After the base class assigns the value, the query's stored value is compared with the
    // record's value in stored form.
    auto* query = dynamic_cast<TSQLiteQuery*>(ReaderDataSet);
    if (!query) return;
    TMTDataFieldEh* df = MemRec->DataStruct()->DataFields(DataFieldIndex);
    TField* f = query->FindField(df->FieldName());
    if (!f) return;
    const Variant stored = query->StoredValue(f);
    // An empty stored value leaves nothing to keep.
    if (stored.IsEmpty()) return;
    // A text holding a NUL reads whole into the record (a field shows it only up to the NUL).
    Variant value = f->AsVariant();
    if (VarIsStr(value) && !f->IsNull()) {
        const Variant whole = query->RowValue(f);
        // Only a text containing a NUL is replaced by the whole row value.
        if (VarIsStr(whole) && VarToStr(whole).contains(QChar(0))) {
            MemRec->SetDataValue(DataFieldIndex, DataValueVersion, whole);
            value = whole;
        }
    }
    bool same = false;
    try {
        same = SQLiteSameStored(SQLiteStoredForm(value, df->DataType()), stored);
    } catch (const Exception&) {
        same = false;
    }
    if (same) {
        // When the value would be written back identically, any earlier entry for the field is
        // dropped.
        ForgetStoredAsRead(MemRec, DataFieldIndex);
        return;
    }
    if (!FStored) FStored = std::make_unique<TStoredEh>();
    auto& values = FStored->Values;
    // Sweeps tags whose records can no longer be found by bookmark tag.
    if (values.size() >= FStored->PruneAt) {
        // Records freed since (a refresh, a close) leave their entries behind.
        std::erase_if(values, [](const auto& e) { return !TMemoryRecordEh::FromBookmarkTag(e.first); });
        FStored->PruneAt = std::max<size_t>(1024, values.size() * 2);
    }
    auto& list = values[MemRec->BookmarkTag()];
    // An existing entry for the field is overwritten in place, so each field appears at most once
    // per record.
    for (auto& [fi, v] : list)
        if (fi == DataFieldIndex) {
            v = stored;
            return;
        }
    list.emplace_back(DataFieldIndex, stored);
}

int TSQLiteDataDriverEh::DoUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    // After the base class writes the record, a deleted record loses all its entries. A modified
    // record loses entries only for fields it changed, and fields still as read keep binding the
    // file's form. Inserted records are untouched.
    const int result = TCustomSQLDataDriverEh::DoUpdateRecord(MemTableData, MemRec);
    // The file now holds the record's own values where it changed them.
    if (MemRec->UpdateStatus() == usDeleted)
        ForgetStoredAsRead(MemRec, -1);
    else if (MemRec->UpdateStatus() == usModified)
        for (int i = 0; i < MemRec->DataStruct()->Count(); ++i)
            if (!HoldsWhatItRead(MemRec, i, MemRec->DataStruct()->DataFields(i)->DataType()))
                ForgetStoredAsRead(MemRec, i);
    return result;
}

void TSQLiteDataDriverEh::ConsumerClosed(TDataSet* ConsumerDataSet) {
    TCustomSQLDataDriverEh::ConsumerClosed(ConsumerDataSet);
    if (FStored) {
        // Closing drops stored and parked values. Widths stay until the next AdjustDataStruct.
        FStored->Values.clear();
        FStored->Parked.clear();
    }
}

Variant TSQLiteDataDriverEh::ParkReadState(TMemoryRecordEh* Rec) {
    const uint64_t tag = Rec->TagIfAny();
    // The iterator is only compared after the checks on the next line pass, since those checks
    // return first.
    const auto it = FStored && tag ? FStored->Values.find(tag) : decltype(FStored->Values)::iterator();
    if (!FStored || !tag || it == FStored->Values.end()) return Variant();
    // The record's entries move out under a new ticket. The caller gets the ticket as an Int64
    // variant, or an empty Variant when nothing was stored.
    const Int64 ticket = ++FStored->LastTicket;
    FStored->Parked[ticket] = std::move(it->second);
    FStored->Values.erase(it);
    return Variant(static_cast<long long>(ticket));
}

void TSQLiteDataDriverEh::UnparkReadState(TMemoryRecordEh* Rec, const Variant& State) {
    // A state that is not an Int64 ticket, or a ticket already used, is ignored.
    if (!FStored || State.VType() != varInt64) return;
    const auto it = FStored->Parked.find(State.AsInt64());
    if (it == FStored->Parked.end()) return;
    // The entries attach to Rec under its bookmark tag, and each ticket works once.
    FStored->Values[Rec->BookmarkTag()] = std::move(it->second);
    FStored->Parked.erase(it);
}

// ---------------------------------------------------------------------------------------------
// TSQLiteSpecOperationsEh

void TSQLiteSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                   TDataSet*) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    // Only an inserted record with AUTO_INCREMENT_FIELD set fetches a key. last_insert_rowid()
    // gives the rowid of the latest insert on that connection, which is passed with the field name
    // to AssignServerValue.
    const String f = driver->SpecParams()->Values(QStringLiteral("AUTO_INCREMENT_FIELD"));
    if (MemRec->UpdateStatus() == usInserted && !f.isEmpty())
        AssignServerValue(driver, MemRec, QStringLiteral("SELECT last_insert_rowid()"), f);
}

// ---------------------------------------------------------------------------------------------
// Published properties (component streams)

KVT_PUBLISHED(TSQLiteConnectionProviderEh) {
    using T = TSQLiteConnectionProviderEh;
    // Streaming sets the value through SetConnection, so a loaded connection also registers its
    // free notification.
    P.Prop(
        "Connection", [](T* p) { return p->Connection(); },
        [](T* p, TSQLiteConnection* v) { p->SetConnection(v); });
}

KVT_PUBLISHED(TSQLiteDataDriverEh) {
    using T = TSQLiteDataDriverEh;
    // Like Connection, the setter goes through SetConnectionProvider to keep notifications paired.
    P.Prop(
        "ConnectionProvider", [](T* d) { return d->ConnectionProvider(); },
        [](T* d, TSQLiteConnectionProviderEh* v) { d->SetConnectionProvider(v); });
}

// Both components are registered so that streams can create them by class name.
KVT_REGISTER_CLASS(TSQLiteConnectionProviderEh)
KVT_REGISTER_CLASS(TSQLiteDataDriverEh)
