// TSQLiteConnection: opening the database, running statements, transactions; and the parameter
// parser shared with the query.

#include "lib/sqlite/SQLiteInternal.h"

#include <algorithm>

using namespace sqlite_detail;

// ---------------------------------------------------------------------------------------------
// Parameters in SQL texts

namespace {
// Letters, digits (in any script, as Qt classifies them) and the underscore can make up an
// unquoted ":name".
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

// The text is scanned once, left to right, and copied to result.SQL, with each parameter replaced
// by "?". For example, "WHERE a = :id AND b = ? -- :x" gives "WHERE a = ? AND b = ? -- :x" with
// Names ["id", ""]; the ":x" in the comment stays as it is.
TSQLiteParsedSQL ParseSQLParams(const String& SQL) {
    TSQLiteParsedSQL result;
    String& out = result.SQL;
    out.reserve(SQL.size());
    const qsizetype n = SQL.size();
    qsizetype i = 0;
    // Appends SQL from i up to end, clamped to the text's length, and moves i there. The skipped
    // parts below use it.
    auto copyUntil = [&](qsizetype end) {
        end = std::min(end, n);
        out += QStringView(SQL).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = SQL[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A quoted text or identifier; a doubled quote inside it just ends and restarts it.
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = SQL.indexOf(close, i + 1);
            // An unclosed quote or bracket copies the rest of the text unchanged.
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'-' && i + 1 < n && SQL[i + 1] == u'-') {
            // A line comment is copied up to and including its newline, or to the end of the text.
            const qsizetype end = SQL.indexOf(u'\n', i);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'/' && i + 1 < n && SQL[i + 1] == u'*') {
            const qsizetype end = SQL.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == u'?') {
            result.Names.push_back(String());
            out += u'?';
            ++i;
        } else if (c == u':' && i + 1 < n && SQL[i + 1] == u':') {
            out += u':';
            i += 2;
        } else if (c == u':' && i + 1 < n && SQL[i + 1] == u'"') {
            const qsizetype end = SQL.indexOf(u'"', i + 2);
            if (end < 0) {
                copyUntil(n);
            } else {
                result.Names.push_back(SQL.mid(i + 2, end - i - 2));
                out += u'?';
                i = end + 1;
            }
        } else if (c == u':' && i + 1 < n && IsNameChar(SQL[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && IsNameChar(SQL[end]))
                ++end;
            result.Names.push_back(SQL.mid(i + 1, end - i - 1));
            out += u'?';
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}

void sqlite_detail::MissingParamError(const String& Name, int Index, TComponent* Component) {
    // An empty name marks a "?" parameter, so it is reported by its 1-based position: Index 0
    // reads "parameter 1".
    if (Name.isEmpty()) DatabaseError(QStringLiteral("No value for parameter %1").arg(Index + 1), Component);
    DatabaseErrorFmt(DBConsts::SParameterNotFound, {Name}, Component);
}

// ---------------------------------------------------------------------------------------------
// TSQLiteConnection

TSQLiteConnection::TSQLiteConnection(TComponent* AOwner) : TComponent(AOwner) {}

TSQLiteConnection::~TSQLiteConnection() {
    // Each registered query loses its pointer to this connection, and a handle still open is
    // closed.
    FDataSets.ForEach([](TSQLiteQuery* ds) { ds->FConnection = nullptr; });
    if (FHandle) sqlite3_close_v2(FHandle);
}

void TSQLiteConnection::BeforeDestruction() {
    // Destroying() runs before the disconnect; SetConnected skips the disconnect handlers while
    // the state contains csDestroying.
    Destroying();
    try {
        SetConnected(false);
    } catch (...) {
        // The connection goes anyway: the failed disconnect is reported, the freeing goes on.
        HandleCleanupException(this);
    }
    FDataSets.ForEach([](TSQLiteQuery* ds) { ds->SetConnection(nullptr); });
    TComponent::BeforeDestruction();
}

void TSQLiteConnection::SetDatabaseName(const String& Value) {
    // Setting the same name leaves an open connection open.
    if (Value == FDatabaseName) return;
    Close();
    FDatabaseName = Value;
}

void TSQLiteConnection::SetConnected(bool Value) {
    if (Value == Connected()) return;
    if (Value) {
        // With SQLITE_OPEN_CREATE a missing file is created, and SQLITE_OPEN_URI lets the name be
        // a "file:" URI.
        if (FDatabaseName.isEmpty()) DatabaseError(QStringLiteral("Database name missing"), this);
        if (BeforeConnect) BeforeConnect(this);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(FDatabaseName.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite may hand back a handle even when opening fails. The message is then read from
            // that handle before it is closed; without one it comes from the result code.
            const String msg =
                db ? String::fromUtf8(sqlite3_errmsg(db)) : String::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            DatabaseError(QStringLiteral("Cannot open database '%1': %2").arg(FDatabaseName, msg), this);
        }
        // Another process holding a lock is waited for a while rather than failing at once.
        sqlite3_busy_timeout(db, 5000);
        // The handle is stored only after a successful open, so Connected() stays false after a
        // failure.
        FHandle = db;
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect && !ComponentState().Contains(csDestroying)) BeforeDisconnect(this);
        // A query freed by another one's close handler is not reached.
        FDataSets.ForEach([](TSQLiteQuery* ds) { ds->Close(); });
        // FHandle is cleared before the close, so Connected() is already false while SQLite closes
        // the handle.
        sqlite3* db = FHandle;
        FHandle = nullptr;
        // An open transaction is rolled back by SQLite when the handle closes.
        sqlite3_close_v2(db);
        if (AfterDisconnect && !ComponentState().Contains(csDestroying)) AfterDisconnect(this);
    }
}

void TSQLiteConnection::RaiseError(TComponent* Component) const {
    const String msg =
        FHandle ? String::fromUtf8(sqlite3_errmsg(FHandle)) : QStringLiteral("Database not connected");
    // With no Component given, the error names the connection itself.
    DatabaseError(msg, Component ? Component : const_cast<TSQLiteConnection*>(this));
}

int TSQLiteConnection::Execute(const String& SQL, const std::vector<TSQLiteBindValue>& Values,
                               TComponent* Component) {
    // Statements are prepared and run one at a time, and the tail pointer moves past each one.
    // Values are taken across statements in order: with "INSERT … (?); DELETE … WHERE id = ?" and
    // two values, the first goes to the INSERT and the second to the DELETE. Values left over
    // raise no error here.
    Open();
    const QByteArray utf8 = SQL.toUtf8();
    const char* tail = utf8.constData();
    const char* end = tail + utf8.size();
    size_t next = 0;
    Int64 changed = 0;
    while (tail < end) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FHandle, tail, int(end - tail), &raw, &tail) != SQLITE_OK)
            RaiseError(Component);
        TSQLiteStmt stmt(raw);
        if (!raw) break; // only blanks or comments were left
        const int count = sqlite3_bind_parameter_count(raw);
        // SQLite numbers the parameters of a statement from 1.
        for (int p = 1; p <= count; ++p) {
            if (next >= Values.size())
                DatabaseError(QStringLiteral("Not enough parameter values for the statement"), Component);
            if (BindValue(raw, p, Values[next++]) != SQLITE_OK) RaiseError(Component);
        }
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE. Comparing the
        // totals stops a SELECT from adding a count left over from an earlier statement.
        const Int64 before = sqlite3_total_changes64(FHandle);
        int rc;
        // Any rows a statement returns are stepped through and dropped.
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) RaiseError(Component);
        // Only INSERT, UPDATE and DELETE move the change counter; triggers do not count.
        if (sqlite3_total_changes64(FHandle) != before) changed += sqlite3_changes64(FHandle);
    }
    // The total is clamped to the int range: 3,000,000,000 changes answer 2147483647.
    return int(std::min<Int64>(changed, std::numeric_limits<int>::max()));
}

int TSQLiteConnection::ExecSQL(const String& SQL, const std::vector<Variant>& Params) {
    const TSQLiteParsedSQL parsed = ParseSQLParams(SQL);
    std::vector<TSQLiteBindValue> values;
    values.reserve(Params.size());
    for (const Variant& v : Params)
        values.push_back({v, ftUnknown});
    // Values match occurrences, not distinct names, so ":a OR :a" needs two values.
    if (values.size() != parsed.Names.size())
        DatabaseError(QStringLiteral("The statement has %1 parameters, %2 values were given")
                          .arg(parsed.Names.size())
                          .arg(values.size()),
                      this);
    return Execute(parsed.SQL, values, this);
}

int TSQLiteConnection::ExecSQL(const String& SQL, TParams* Params) {
    const TSQLiteParsedSQL parsed = ParseSQLParams(SQL);
    std::vector<TSQLiteBindValue> values;
    // A named occurrence is looked up by name. A "?" takes the Params item at its position among
    // all occurrences: in ":x = ?" the "?" is occurrence 1, so it takes Items(1).
    for (size_t i = 0; i < parsed.Names.size(); ++i) {
        TParam* p = nullptr;
        if (!parsed.Names[i].isEmpty())
            p = Params ? Params->ParamByName(parsed.Names[i]) : nullptr;
        else if (Params && int(i) < Params->Count())
            p = Params->Items(int(i));
        if (!p) MissingParamError(parsed.Names[i], int(i), this);
        values.push_back({p->Value(), p->DataType()});
    }
    return Execute(parsed.SQL, values, this);
}

Int64 TSQLiteConnection::LastInsertRowId() const {
    // Without a connection the answer is 0.
    return FHandle ? sqlite3_last_insert_rowid(FHandle) : 0;
}

bool TSQLiteConnection::InTransaction() const {
    // SQLite leaves autocommit mode while a BEGIN is open.
    return FHandle && !sqlite3_get_autocommit(FHandle);
}

void TSQLiteConnection::StartTransaction() {
    // Open() comes first, so a transaction can be started on a closed connection.
    Open();
    if (InTransaction()) DatabaseError(QStringLiteral("A transaction is already active"), this);
    Execute(QStringLiteral("BEGIN"), {}, this);
}

void TSQLiteConnection::Commit() {
    // With no connection InTransaction() is false, so this refuses.
    if (!InTransaction()) DatabaseError(QStringLiteral("No transaction is active"), this);
    Execute(QStringLiteral("COMMIT"), {}, this);
}

void TSQLiteConnection::Rollback() {
    if (!InTransaction()) DatabaseError(QStringLiteral("No transaction is active"), this);
    Execute(QStringLiteral("ROLLBACK"), {}, this);
}

void TSQLiteConnection::RegisterDataSet(TSQLiteQuery* DataSet) {
    // A query registered twice is kept once.
    if (!FDataSets.Contains(DataSet)) FDataSets.Add(DataSet);
}

void TSQLiteConnection::UnregisterDataSet(TSQLiteQuery* DataSet) {
    FDataSets.Remove(DataSet);
}
