// TSQLiteQuery: runs its SQL, keeps the rows it answered and shows them through the data-set
// layer's record buffers (read-only).

#include "lib/sqlite/SQLiteInternal.h"

#include <atomic>
#include <cstring>

using namespace sqlite_detail;

namespace {
// A generation no other query's rows had in this process: a bookmark of one open of a query is
// never taken for a row of another.
uint32_t NewRowsGeneration() {
    // One counter shared by every query in the process; the atomic increment gives two opens on
    // different threads different generations, and the first call answers 1.
    static std::atomic<uint32_t> last{0};
    return ++last;
}

// A bookmark: the row number, then the generation of the rows it was taken on.
struct TRowMark {
    // These defaults are what ReadMark answers for a bookmark too short to hold both parts; a Row
    // of -1 makes RowOfBookmark reject it.
    Integer Row = -1;
    uint32_t Generation = 0;
};

// Reads the row, then the generation, in the byte layout GetBookmarkData writes; memcpy copies
// them out of a byte buffer, which need not be aligned for either type.
TRowMark ReadMark(const TBookmark& Bookmark) {
    TRowMark m;
    if (Bookmark.size() >= sizeof m.Row + sizeof m.Generation) {
        std::memcpy(&m.Row, Bookmark.data(), sizeof m.Row);
        std::memcpy(&m.Generation, Bookmark.data() + sizeof m.Row, sizeof m.Generation);
    }
    return m;
}
} // namespace

// A record buffer handle is this buffer's index in FBufs plus one. Row is a row number in the
// result's Rows, or -1 for none.
struct TSQLiteQuery::TBuf {
    bool InUse = false;
    int Row = -1;
    TBookmarkFlag Flag = bfCurrent;
    std::vector<Variant> Calc; // calculated and lookup fields, by field offset
};

TSQLiteQuery::TSQLiteQuery(TComponent* AOwner)
    : TDataSet(AOwner), FSQL(std::make_unique<TStringList>()), FParams(std::make_unique<TParams>(this)) {
    // Every change of the text goes through SQLChanged, which closes the query and rebuilds its
    // parameters.
    FSQL->OnChange = TNotifyEvent(this, &TSQLiteQuery::SQLChanged);
}

TSQLiteQuery::~TSQLiteQuery() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!ComponentState().Contains(csDestroying)) DestructorCleanup(this, [this] { BeforeDestruction(); });
    // From here on, a change of the string list no longer reaches SQLChanged on a query being torn
    // down.
    FSQL->OnChange = nullptr;
}

void TSQLiteQuery::BeforeDestruction() {
    TDataSet::BeforeDestruction();
    // Unregisters from the connection; while the query is destroying, SetConnection skips its
    // Close.
    SetConnection(nullptr);
}

void TSQLiteQuery::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    // The connection is going away, so the query closes and drops it without unregistering from
    // it.
    if (Operation == opRemove && AComponent == FConnection) {
        Close();
        FConnection = nullptr;
    }
}

void TSQLiteQuery::SetConnection(TSQLiteConnection* Value) {
    if (Value == FConnection) return;
    // The open rows belong to the old connection, so the query closes before switching.
    // FreeNotification below makes Notification hear when the new connection is freed.
    if (!ComponentState().Contains(csDestroying)) Close();
    if (FConnection) {
        FConnection->UnregisterDataSet(this);
        FConnection->RemoveFreeNotification(this);
    }
    FConnection = Value;
    if (FConnection) {
        FConnection->RegisterDataSet(this);
        FConnection->FreeNotification(this);
    }
}

TStrings* TSQLiteQuery::SQL() const {
    return FSQL.get();
}

void TSQLiteQuery::SetSQL(TStrings* Value) {
    FSQL->Assign(Value);
}

void TSQLiteQuery::SetParams(TParams* Value) {
    FParams->Assign(Value);
}

void TSQLiteQuery::SQLChanged(TObject*) {
    Close();
    // The definitions are marked stale, so the next open or field-definition update builds them
    // anew.
    FieldDefs()->SetUpdated(false);
    if (!FParamCheck) return;
    // New parameters from the text; those that keep their names keep their values and types.
    const TSQLiteParsedSQL parsed = ParseSQLParams(FSQL->Text());
    TParams fresh;
    // Each name appears once: "a = :x OR b = :x" gives one parameter x, and an unnamed "?" creates
    // none.
    for (const String& name : parsed.Names)
        if (!name.isEmpty() && !fresh.FindParam(name)) fresh.CreateParam(ftUnknown, name, ptInput);
    fresh.AssignValues(FParams.get());
    FParams->Assign(&fresh);
}

void TSQLiteQuery::CheckConnection() {
    // Opening the connection here may raise in turn; callers go on only with an open connection.
    if (!FConnection) DatabaseError(QStringLiteral("Missing connection"), this);
    FConnection->Open();
}

std::vector<TSQLiteBindValue> TSQLiteQuery::BindValues(const TSQLiteParsedSQL& Parsed) const {
    std::vector<TSQLiteBindValue> values;
    values.reserve(Parsed.Names.size());
    // One value for each occurrence in Parsed.Names, in order. A named occurrence is looked up by
    // name, so a repeated name binds the same value twice; an unnamed "?" at occurrence i takes
    // item i of the parameter list. Example: "a = ? AND b = :n AND c = ?" takes item 0, parameter
    // n, then item 2.
    for (size_t i = 0; i < Parsed.Names.size(); ++i) {
        TParam* p = nullptr;
        if (!Parsed.Names[i].isEmpty())
            p = FParams->FindParam(Parsed.Names[i]);
        else if (int(i) < FParams->Count())
            p = FParams->Items(int(i));
        if (!p) MissingParamError(Parsed.Names[i], int(i), const_cast<TSQLiteQuery*>(this));
        values.push_back({p->Value(), p->DataType()});
    }
    return values;
}

void TSQLiteQuery::ExecSQL() {
    CheckConnection();
    const TSQLiteParsedSQL parsed = ParseSQLParams(FSQL->Text());
    // No rows are kept; only the count that Execute answers.
    FRowsAffected = FConnection->Execute(parsed.SQL, BindValues(parsed), this);
}

// ---------------------------------------------------------------------------------------------
// Running the query

namespace {
// Makes the column names unique the way the platform names repeated fields: "ID", "ID_1", ...
String UniqueName(const String& Name, const std::vector<TSQLiteColumn>& Columns) {
    auto taken = [&](const String& n) {
        for (const TSQLiteColumn& c : Columns)
            if (AnsiCompareText(c.Name, n) == 0) return true;
        return false;
    };
    const String base = Name.isEmpty() ? QStringLiteral("COLUMN") : Name;
    if (!taken(base)) return base;
    for (int i = 1;; ++i) {
        const String n = QStringLiteral("%1_%2").arg(base).arg(i);
        if (!taken(n)) return n;
    }
}

void ReadColumnInfo(sqlite3* Db, sqlite3_stmt* Stmt, std::vector<TSQLiteColumn>& Columns) {
    const int n = sqlite3_column_count(Stmt);
    // Each column is appended before the next is named, so UniqueName sees every name taken so
    // far.
    for (int i = 0; i < n; ++i) {
        TSQLiteColumn c;
        c.Name = UniqueName(String::fromUtf8(sqlite3_column_name(Stmt, i)), Columns);
        if (const char* d = sqlite3_column_decltype(Stmt, i)) c.DeclType = String::fromUtf8(d);
        const char* dbName = sqlite3_column_database_name(Stmt, i);
        const char* table = sqlite3_column_table_name(Stmt, i);
        const char* origin = sqlite3_column_origin_name(Stmt, i);
        // SQLite gives no table or origin name for a column that is an expression, so only columns
        // read straight from a table get an origin, key and autoincrement flags. A failing
        // metadata lookup leaves both flags false.
        if (table && origin) {
            c.OriginTable = String::fromUtf8(table);
            c.OriginColumn = String::fromUtf8(origin);
            int notNull = 0, primaryKey = 0, autoInc = 0;
            if (sqlite3_table_column_metadata(Db, dbName, table, origin, nullptr, nullptr, &notNull,
                                              &primaryKey, &autoInc) == SQLITE_OK) {
                c.PrimaryKey = primaryKey != 0;
                c.AutoInc = autoInc != 0;
            }
        }
        Columns.push_back(std::move(c));
    }
}
} // namespace

std::unique_ptr<TSQLiteQuery::TResultSet> TSQLiteQuery::RunQuery() {
    // The SQL is prepared and bound afresh, and every row is read into memory; TSQLiteStmt
    // finalizes the statement on each way out, including a raise.
    CheckConnection();
    sqlite3* db = FConnection->Handle();
    const TSQLiteParsedSQL parsed = ParseSQLParams(FSQL->Text());
    const std::vector<TSQLiteBindValue> values = BindValues(parsed);

    const QByteArray utf8 = parsed.SQL.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK)
        FConnection->RaiseError(this);
    TSQLiteStmt stmt(raw);
    // A null statement comes from SQL holding no statement, such as only whitespace or comments;
    // no columns means a statement such as INSERT.
    if (!raw || sqlite3_column_count(raw) == 0)
        DatabaseError(QStringLiteral("The query does not return a result set"), this);
    const int count = sqlite3_bind_parameter_count(raw);
    // Parameters are 1-based and bound in the order they were parsed; a statement parameter past
    // the last value stays unbound, which SQLite reads as NULL.
    for (int p = 1; p <= count && size_t(p) <= values.size(); ++p)
        if (BindValue(raw, p, values[size_t(p - 1)]) != SQLITE_OK) FConnection->RaiseError(this);

    auto result = std::make_unique<TResultSet>();
    ReadColumnInfo(db, raw, result->Columns);
    const size_t cols = result->Columns.size();
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        std::vector<Variant> row(cols);
        for (size_t c = 0; c < cols; ++c)
            row[c] = RawColumnValue(raw, int(c));
        result->Rows.push_back(std::move(row));
    }
    // Any end other than SQLITE_DONE is an error; the partly read result is freed as the raise
    // leaves.
    if (rc != SQLITE_DONE) FConnection->RaiseError(this);

    // Stored is copied before the loop below converts Rows, so it keeps each value in the form the
    // file holds it.
    result->Stored = result->Rows;

    // Field types: the declared type, else the first value that is not NULL. Then every value
    // takes the form of its field type, and text fields are made wide enough for their values.
    for (size_t c = 0; c < cols; ++c) {
        TSQLiteColumn& col = result->Columns[c];
        if (!FieldTypeOfDecl(col.DeclType, col)) {
            // This type remains when every value of the column is NULL.
            col.DataType = ftWideString;
            for (const auto& row : result->Rows)
                if (!row[c].IsNull()) {
                    FieldTypeOfValue(row[c], col);
                    break;
                }
        }
        // Example: a NUMERIC column holding 3 and 4.5 sees 4.5 as a double, becomes ftFloat, and 3
        // is then converted to 3.0.
        if (col.NumericByValues)
            for (const auto& row : result->Rows)
                if (!row[c].IsNull() && row[c].VType() != varInt64) {
                    col.DataType = ftFloat;
                    break;
                }
        // Lengths are counted in UTF-16 code units of the converted text. Example: VARCHAR(5)
        // holding an 8-character value ends with size 8.
        int longest = 0;
        for (auto& row : result->Rows) {
            row[c] = ConvertValue(row[c], col);
            if (col.DataType == ftWideString && !row[c].IsNull())
                longest = std::max(longest, int(VariantAccess::Str(row[c]).size()));
        }
        // A text column without a declared width takes any length (size 0); a declared one
        // grows to the longest value, because SQLite does not enforce it and a field would cut
        // what does not fit.
        if (col.DataType == ftWideString && col.Size > 0) col.Size = std::max(col.Size, longest);
    }
    return result;
}

void TSQLiteQuery::DefineFields(const TResultSet& Result) {
    TFieldDefs* defs = FieldDefs();
    // EndUpdate runs on every path, the error one included, before the error goes on to the
    // caller.
    defs->BeginUpdate();
    try {
        defs->Clear();
        for (const TSQLiteColumn& c : Result.Columns) {
            TFieldDef* d = defs->Add(c.Name, c.DataType, c.Size, false);
            if (c.Precision > 0) d->SetPrecision(c.Precision);
        }
    } catch (...) {
        defs->EndUpdate();
        throw;
    }
    defs->EndUpdate();
}

void TSQLiteQuery::InternalInitFieldDefs() {
    if (FResult) {
        DefineFields(*FResult);
    } else {
        // With the query closed, the definitions cost a full run of the query, rows included,
        // whose result is then dropped.
        const std::unique_ptr<TResultSet> result = RunQuery();
        DefineFields(*result);
    }
}

void TSQLiteQuery::InternalOpen() {
    // The query runs before the definitions are made, because text widths come from its rows. Any
    // failure after it drops the rows so a closed query holds none.
    FResult = RunQuery();
    try {
        // The widths of text fields follow the rows, so the definitions are made on every open.
        FieldDefs()->SetUpdated(false);
        FieldDefs()->Update();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        for (TField* f : *Fields()) {
            // Calculated and lookup fields have no field number; the others index Columns from 1.
            if (f->FieldNo() <= 0) continue;
            const TSQLiteColumn& c = FResult->Columns[size_t(f->FieldNo() - 1)];
            // An origin the user set is kept; only an empty one is filled.
            if (f->Origin().isEmpty() && !c.OriginTable.isEmpty())
                f->SetOrigin(c.OriginTable + u'.' + c.OriginColumn);
            // A definition of size 0 makes a field of the default size; the column has none.
            if (DefaultFields() && c.DataType == ftWideString && c.Size == 0 && f->DataType() == ftWideString)
                f->SetSize(0);
            // The key flag is added to the flags already set, and autoincrement is set only while
            // the field has no other setting.
            if (c.PrimaryKey) f->SetProviderFlags(f->ProviderFlags() + TProviderFlags{pfInKey});
            if (c.AutoInc && f->AutoGenerateValue() == arNone) f->SetAutoGenerateValue(arAutoInc);
        }
    } catch (...) {
        FResult.reset();
        throw;
    }
    // A bookmark is the row number followed by the generation; the new generation makes bookmarks
    // of an earlier open fail to resolve.
    SetBookmarkSize(int(sizeof(Integer) + sizeof(uint32_t)));
    FRowsGeneration = NewRowsGeneration();
    FCursor = -1;
}

void TSQLiteQuery::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FResult.reset();
    FCursor = -1;
}

void TSQLiteQuery::InternalRefresh() {
    // The field definitions stay, so the new answer must fit them: the same count and types, and
    // text no wider than a field with a declared width. Example: field size 10 and a new longest
    // value of 12 raises; a longest value of 8 passes.
    std::unique_ptr<TResultSet> result = RunQuery();
    const TResultSet& old = *FResult;
    if (result->Columns.size() != old.Columns.size())
        DatabaseError(QStringLiteral("The query's columns changed; close and open it again"), this);
    for (size_t c = 0; c < old.Columns.size(); ++c) {
        const TSQLiteColumn &a = old.Columns[c], &b = result->Columns[c];
        if (a.DataType != b.DataType || (a.DataType == ftWideString && a.Size > 0 && b.Size > a.Size))
            DatabaseError(QStringLiteral("The query's columns changed; close and open it again"), this);
        // The old size is kept so the next refresh compares with the fields as they are.
        result->Columns[c].Size = a.Size;
    }
    // Bookmarks taken before stand for the same rows only when the answer is the same.
    if (result->Rows != old.Rows) FRowsGeneration = NewRowsGeneration();
    FResult = std::move(result);
    // The cursor stays at its row number, within the new rows.
    FCursor = std::min(FCursor, int(FResult->Rows.size()) - 1);
}

// ---------------------------------------------------------------------------------------------
// Record buffers and navigation

TRecordBuffer TSQLiteQuery::AllocRecordBuffer() {
    // Freed slots are reused before the list grows; the handle is the index plus one, so 0 stands
    // for no buffer. Each TBuf is heap-held, so its address stays while FBufs grows.
    for (size_t i = 0; i < FBufs.size(); ++i)
        if (!FBufs[i]->InUse) {
            FBufs[i]->InUse = true;
            return TRecordBuffer(i + 1);
        }
    FBufs.push_back(std::make_unique<TBuf>());
    FBufs.back()->InUse = true;
    return TRecordBuffer(FBufs.size());
}

void TSQLiteQuery::FreeRecordBuffer(TRecordBuffer& Buffer) {
    // The slot is reset to a default TBuf, which also marks it free; a handle outside the list is
    // ignored.
    if (Buffer > 0 && size_t(Buffer) <= FBufs.size()) *FBufs[size_t(Buffer - 1)] = TBuf();
    Buffer = 0;
}

TSQLiteQuery::TBuf* TSQLiteQuery::Buf(TRecordBuffer Handle) const {
    // Unchecked: the handle must come from AllocRecordBuffer and not be 0.
    return FBufs[size_t(Handle - 1)].get();
}

void TSQLiteQuery::InternalInitRecord(TRecordBuffer Buffer) {
    TBuf* b = Buf(Buffer);
    b->Row = -1;
    b->Calc.assign(size_t(CalcFieldsCount()), Null());
}

void TSQLiteQuery::ClearCalcFields(TRecordBuffer Buffer) {
    Buf(Buffer)->Calc.assign(size_t(CalcFieldsCount()), Null());
}

void TSQLiteQuery::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    // The layout matches ReadMark and the bookmark size InternalOpen sets.
    const TRowMark m{Buf(Buffer)->Row, FRowsGeneration};
    Data.resize(sizeof m.Row + sizeof m.Generation);
    std::memcpy(Data.data(), &m.Row, sizeof m.Row);
    std::memcpy(Data.data() + sizeof m.Row, &m.Generation, sizeof m.Generation);
}

void TSQLiteQuery::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    // Only the row part is taken; the generation stays out of the buffer.
    if (Data.size() >= sizeof(Integer)) std::memcpy(&Buf(Buffer)->Row, Data.data(), sizeof(Integer));
}

TBookmarkFlag TSQLiteQuery::GetBookmarkFlag(TRecordBuffer Buffer) {
    return Buf(Buffer)->Flag;
}

void TSQLiteQuery::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    Buf(Buffer)->Flag = Value;
}

TGetResult TSQLiteQuery::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    // The cursor runs from -1, before the first row, to n, after the last. Example: with n = 3 and
    // the cursor at 2, gmNext moves it to 3 and answers grEOF; gmPrior then returns to 2. With no
    // rows, gmNext sets it to 0 and answers grEOF.
    const int n = FResult ? int(FResult->Rows.size()) : 0;
    TGetResult r = grOK;
    switch (GetMode) {
    case gmCurrent:
        if (FCursor < 0 || FCursor >= n) r = grError;
        break;
    case gmNext:
        if (FCursor >= n - 1) {
            FCursor = n;
            r = grEOF;
        } else {
            ++FCursor;
        }
        break;
    case gmPrior:
        if (FCursor <= 0) {
            FCursor = -1;
            r = grBOF;
        } else {
            --FCursor;
        }
        break;
    }
    if (r == grOK) {
        TBuf* b = Buf(Buffer);
        b->Row = FCursor;
        b->Flag = bfCurrent;
        // Calculated fields start as NULL and GetCalcFields fills them through SetFieldData.
        b->Calc.assign(size_t(CalcFieldsCount()), Null());
        GetCalcFields(Buffer);
    } else if (r == grError && DoCheck) {
        DatabaseError(DBConsts::SRecordNotFound, this);
    }
    return r;
}

void TSQLiteQuery::InternalFirst() {
    // Parked before the first row, so the next gmNext lands on row 0.
    FCursor = -1;
}

void TSQLiteQuery::InternalLast() {
    // Parked after the last row, so the next gmPrior lands on it.
    FCursor = FResult ? int(FResult->Rows.size()) : 0;
}

int TSQLiteQuery::RowOfBookmark(const TBookmark& Bookmark) const {
    const TRowMark m = ReadMark(Bookmark);
    // A bookmark of another open, or of rows a refresh changed, answers -1 like an out-of-range
    // row.
    if (m.Generation != FRowsGeneration) return -1;
    return FResult && m.Row >= 0 && m.Row < int(FResult->Rows.size()) ? m.Row : -1;
}

void TSQLiteQuery::InternalGotoBookmark(const TBookmark& Bookmark) {
    const int row = RowOfBookmark(Bookmark);
    if (row < 0) DatabaseError(DBConsts::SRecordNotFound, this);
    FCursor = row;
}

void TSQLiteQuery::InternalSetToRecord(TRecordBuffer Buffer) {
    FCursor = Buf(Buffer)->Row;
}

bool TSQLiteQuery::BookmarkValid(const TBookmark& Bookmark) {
    return Active() && RowOfBookmark(Bookmark) >= 0;
}

int TSQLiteQuery::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() || Bookmark2.empty()) return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
    const TRowMark a = ReadMark(Bookmark1), b = ReadMark(Bookmark2);
    // Bookmarks of different generations are ordered by generation only to keep the order
    // consistent; their rows are not compared.
    if (a.Generation != b.Generation) return a.Generation < b.Generation ? -1 : 1;
    return a.Row < b.Row ? -1 : (a.Row > b.Row ? 1 : 0);
}

int TSQLiteQuery::GetRecordCount() {
    CheckActive();
    return int(FResult->Rows.size());
}

int TSQLiteQuery::GetRecNo() {
    CheckActive();
    if (IsEmpty()) return -1;
    // Record numbers count from 1.
    return Buf(ActiveBuffer())->Row + 1;
}

void TSQLiteQuery::SetRecNo(int Value) {
    CheckBrowseMode();
    // A number out of range, or the current one, is ignored without scrolling or raising.
    if (!FResult || Value < 1 || Value > int(FResult->Rows.size()) || Value == RecNo()) return;
    DoBeforeScroll();
    FCursor = Value - 1;
    Resync({rmCenter});
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Field data

Variant TSQLiteQuery::StoredValue(TField* Field) const {
    const TBuf* b = CurrentBuf();
    // An empty Variant, not Null, stands for no current row or a field of no column.
    if (!b || !FResult || !Field || Field->DataSet() != this || Field->FieldNo() <= 0) return Variant();
    if (b->Row < 0 || b->Row >= int(FResult->Stored.size())) return Variant();
    return FResult->Stored[size_t(b->Row)][size_t(Field->FieldNo() - 1)];
}

Variant TSQLiteQuery::RowValue(TField* Field) const {
    const TBuf* b = CurrentBuf();
    // The converted value, in the form of the column's field type.
    if (!b || !FResult || !Field || Field->DataSet() != this || Field->FieldNo() <= 0) return Variant();
    if (b->Row < 0 || b->Row >= int(FResult->Rows.size())) return Variant();
    return FResult->Rows[size_t(b->Row)][size_t(Field->FieldNo() - 1)];
}

int TSQLiteQuery::DeclaredWidth(TField* Field) const {
    // 0 also for a field without a column or a closed query.
    if (!FResult || !Field || Field->DataSet() != this || Field->FieldNo() <= 0) return 0;
    return FResult->Columns[size_t(Field->FieldNo() - 1)].DeclaredWidth;
}

TSQLiteQuery::TBuf* TSQLiteQuery::CurrentBuf() const {
    // Browse-like states read the active buffer, the calculation states read the calculation
    // buffer, and any other state has none.
    switch (State()) {
    case dsBrowse:
    case dsOldValue:
    case dsCurValue:
        return IsEmpty() ? nullptr : Buf(ActiveBuffer());
    case dsCalcFields:
    case dsInternalCalc:
        return CalcBuffer() ? Buf(CalcBuffer()) : nullptr;
    default:
        return nullptr;
    }
}

bool TSQLiteQuery::GetFieldData(TField* Field, TValueBuffer* Buffer) {
    const TBuf* b = CurrentBuf();
    // Answering false marks the field NULL; a null Buffer only asks whether a value is there.
    if (!b || !FResult) return false;
    const Variant* v = nullptr;
    if (Field->FieldNo() > 0) {
        if (b->Row < 0 || b->Row >= int(FResult->Rows.size())) return false;
        v = &FResult->Rows[size_t(b->Row)][size_t(Field->FieldNo() - 1)];
    } else if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
        if (Field->Offset() < 0 || size_t(Field->Offset()) >= b->Calc.size()) return false;
        v = &b->Calc[size_t(Field->Offset())];
    }
    if (!v || v->IsNull() || v->IsEmpty()) return false;
    if (Buffer) VariantToFieldBuffer(Field, *v, *Buffer, true);
    return true;
}

bool TSQLiteQuery::GetFieldData(TField* Field, TValueBuffer* Buffer, bool NativeFormat) {
    return TDataSet::GetFieldData(Field, Buffer, NativeFormat);
}

void TSQLiteQuery::SetFieldData(TField* Field, const TValueBuffer* Buffer) {
    // Only calculated and lookup fields are written, while their values are worked out.
    if (Field->FieldKind() != fkCalculated && Field->FieldKind() != fkLookup)
        DatabaseError(DBConsts::SDataSetReadOnly, this);
    TBuf* b = CurrentBuf();
    // A NULL value is stored when Buffer is null.
    if (!b || Field->Offset() < 0 || size_t(Field->Offset()) >= b->Calc.size()) return;
    Variant v = Null();
    if (Buffer) FieldBufferToVariant(Field, *Buffer, v, true);
    b->Calc[size_t(Field->Offset())] = v;
}

void TSQLiteQuery::SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) {
    TDataSet::SetFieldData(Field, Buffer, NativeFormat);
}
