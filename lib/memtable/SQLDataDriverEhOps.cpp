// Server-specific operations (dynamic statements, server-generated keys), their registry, the
// dynamic-SQL settings and the macro variables of the SQL data driver.

#include "lib/memtable/SQLDataDriverEh.h"

#include "lib/toolscore/DynVarsEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {
struct ServerTypeEntry {
    String Name;
    TServerSpecOperationsEhClass Class;
};

// Returns the one process-wide registry, built on first call from the eight built-in operation
// classes in the listed order; each entry is keyed by the name the class reports through
// GetServerTypeName.
std::vector<ServerTypeEntry>& ServerTypes() {
    static std::vector<ServerTypeEntry> list = [] {
        std::vector<ServerTypeEntry> l;
        for (const TServerSpecOperationsEhClass& c :
             {ServerSpecOperationsClassOf<TServerSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TOracleSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TMSSQLSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TInterbaseSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TInfromixSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TDB2SpecOperationsEh>(),
              ServerSpecOperationsClassOf<TSybaseSpecOperationsEh>(),
              ServerSpecOperationsClassOf<TMSAccessSpecOperationsEh>()})
            l.push_back({c.GetServerTypeName(), c});
        return l;
    }();
    return list;
}

// Splits a comma-separated list such as "ID,NAME" into its items through a TStringList; an empty
// text yields an empty vector.
std::vector<String> CommaTextNames(const String& Text) {
    TStringList sl;
    sl.SetCommaText(Text);
    std::vector<String> names;
    for (int i = 0; i < sl.Count(); ++i)
        names.push_back(sl.Strings(i));
    return names;
}

// Looks a name up in the driver's SpecParams name=value list; every caller treats an empty result
// as "not configured" and skips its server call.
String SpecParam(TCustomSQLDataDriverEh* Driver, const char* Name) {
    return Driver->SpecParams()->Values(QString::fromLatin1(Name));
}
} // namespace

// Names are compared with QString equality, so the check is case-sensitive; a second class with an
// existing name throws and leaves the registry unchanged.
void RegisterServerSpecOperations(const TServerSpecOperationsEhClass& ServerSpecOperationsClass) {
    const String name = ServerSpecOperationsClass.GetServerTypeName();
    for (const ServerTypeEntry& e : ServerTypes())
        if (e.Name == name)
            throw Exception(QStringLiteral("Server type with name: \"") + name +
                            QStringLiteral("\" is already registered"));
    ServerTypes().push_back({name, ServerSpecOperationsClass});
}

// Names come back in registration order: the built-ins first, then any added by
// RegisterServerSpecOperations.
std::vector<String> RegisteredServerTypeNames() {
    std::vector<String> names;
    for (const ServerTypeEntry& e : ServerTypes())
        names.push_back(e.Name);
    return names;
}

// The first entry whose name matches exactly creates a new instance; an unknown name returns
// nullptr.
TServerSpecOperationsEh* CreateServerSpecOperations(const String& ServerTypeName) {
    for (const ServerTypeEntry& e : ServerTypes())
        if (e.Name == ServerTypeName) return e.Class.Create();
    return nullptr;
}

// One shared static instance is handed out, so callers receive a pointer they do not own.
TServerSpecOperationsEh* DefaultServerSpecOperations() {
    static TServerSpecOperationsEh ops;
    return &ops;
}

// ---------------------------------------------------------------------------------------------
// TServerSpecOperationsEh

void TServerSpecOperationsEh::GenerateWhereClause(const std::vector<String>& KeyFields, TStrings* Text) {
    // An empty key list adds nothing, not even the "where" keyword.
    if (KeyFields.empty()) return;
    Text->Add(QStringLiteral("where"));
    for (size_t i = 0; i < KeyFields.size(); ++i) {
        // The "%0:s" reuses the first argument, so key ID gives " ID = :OLD_ID", and every key but
        // the last gets a trailing " and".
        String line = Format(QStringLiteral(" %s = :OLD_%0:s"), {KeyFields[i]});
        if (i + 1 < KeyFields.size()) line = Format(QStringLiteral("%s and"), {line});
        Text->Add(line);
    }
}

// The output vector is cleared first, then filled in the order of Fields with each name whose
// current value differs from its old value.
void TServerSpecOperationsEh::GetChangedFields(TMemoryRecordEh* MemRec, const std::vector<String>& Fields,
                                               std::vector<String>& ChangedFields) {
    ChangedFields.clear();
    for (const String& name : Fields) {
        const int i = MemRec->DataStruct()->FieldIndex(name);
        // An unknown name stops the whole scan, and the message quotes the full list as comma
        // text.
        if (i < 0) {
            TStringList sl;
            for (const String& f : Fields)
                sl.Add(f);
            throw Exception(QStringLiteral("Invalid field name \"") + name +
                            QStringLiteral("\" in field list \"") + sl.CommaText() + QStringLiteral("\""));
        }
        if (!VariantsEqual(MemRec->GetDataValue(i, dvvValueEh), MemRec->GetDataValue(i, dvvOldValueEh)))
            ChangedFields.push_back(name);
    }
}

int TServerSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver,
                                          TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

// Builds an insert, update or delete statement from the DynaSQLParams settings and the record's
// update status; any other status leaves the command text empty.
void TServerSpecOperationsEh::GenerateDynaSQLCommand(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    TDynaSQLParamsEh* p = driver->DynaSQLParams();
    Command->SetCommandType(cthUpdateQuery);
    const TUpdateStatus st = MemRec->UpdateStatus();
    const std::vector<String> u = CommaTextNames(p->UpdateFields());
    std::vector<String> w = u;
    // A value the record only read is never written back: an update sets the changed fields
    // alone, whatever SkipUnchangedFields says (the table's copy of a value, such as a date
    // with more digits than it keeps, is not always the value in the database).
    if (st == usModified) GetChangedFields(MemRec, u, w);
    // Key fields come only from the KeyFields setting; they drive the where clause and, on insert,
    // the columns that are written even if absent from UpdateFields.
    const std::vector<String> k = CommaTextNames(p->KeyFields());

    TStrings* text = Command->CommandText();
    // BeginUpdate is paired with EndUpdate on both the normal and the exception path, so a failed
    // build never leaves the text list locked.
    text->BeginUpdate();
    try {
        text->Clear();
        // One parenthesised list: keys that are not written, then the written fields; a line
        // that grows past 70 characters is continued on the next.
        auto fieldList = [&](const String& prefix) {
            std::vector<String> keysOnly;
            for (const String& key : k) {
                bool inW = false;
                for (const String& f : w)
                    if (AnsiCompareText(f, key) == 0) inW = true;
                if (!inW) keysOnly.push_back(key);
            }
            String line = QStringLiteral("  (");
            String sep;
            auto walk = [&](const std::vector<String>& names, const String& fmt) {
                for (size_t i = 0; i < names.size(); ++i) {
                    // Both the column list and the value list pass through the same
                    // UpdateFieldAllowed filter, so columns and parameters stay paired one for
                    // one.
                    if (!driver->UpdateFieldAllowed(st, names[i])) continue;
                    line = Format(fmt, {line, sep, String(), prefix, String(), names[i]});
                    sep = QStringLiteral(", ");
                    // The break is never taken after the last name of a list, so no line holds
                    // only the closing parenthesis.
                    if (line.size() > 70 && i + 1 < names.size()) {
                        text->Add(line);
                        line = QStringLiteral("   ");
                    }
                }
            };
            // Both formats reduce to line, separator, prefix and name: with prefix ":" and name
            // ID, "  (" becomes "  (:ID".
            walk(keysOnly, QStringLiteral("%s%s%s%s%s%s%4:s"));
            walk(w, QStringLiteral("%s%s%s%s%s%4:s%5:s"));
            text->Add(line + QStringLiteral(")"));
        };
        if (st == usInserted) {
            text->Add(Format(QStringLiteral("insert into %s"), {p->UpdateTable()}));
            // Called twice: once with no prefix for "(ID, NAME)", then with ":" for "(:ID,
            // :NAME)".
            fieldList(String());
            text->Add(QStringLiteral("values"));
            fieldList(QStringLiteral(":"));
        } else if (st == usModified) {
            // A modified record with no changed fields produces an empty command text.
            if (!w.empty()) {
                text->Add(Format(QStringLiteral("update %s"), {p->UpdateTable()}));
                text->Add(QStringLiteral("set"));
                for (size_t i = 0; i < w.size(); ++i)
                    text->Add(Format(QStringLiteral(" %s = :%0:s%1:s"),
                                     {w[i], i + 1 < w.size() ? QStringLiteral(",") : String()}));
                GenerateWhereClause(k, text);
            }
        } else if (st == usDeleted) {
            text->Add(Format(QStringLiteral("delete from %s"), {p->UpdateTable()}));
            GenerateWhereClause(k, text);
        }
    } catch (...) {
        text->EndUpdate();
        throw;
    }
    text->EndUpdate();
}

// Runs a one-off select through the driver's ServiceCommand and returns the first field of the
// first row, or an empty Variant when there is no cursor, no row or no field.
Variant TServerSpecOperationsEh::QueryServerValue(TCustomSQLDataDriverEh* Driver, const String& Query) {
    TCustomSQLCommandEh* cmd = Driver->ServiceCommand();
    cmd->CommandText()->SetText(Query);
    cmd->SetCommandType(cthSelectQuery);
    // Any parameters left over from the service command's earlier use are cleared before the new
    // query runs.
    if (TParams* params = cmd->GetParams()) {
        params->Clear();
        cmd->SetParams(params);
    }
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    Variant value;
    try {
        // Execute reports through freeOnEof whether this code must free the cursor; it is freed
        // only when that flag is set, on both the normal and the exception path.
        cmd->Execute(cursor, freeOnEof);
        if (cursor) {
            if (!cursor->Active()) cursor->Open();
            if (!cursor->IsEmpty() && cursor->FieldCount() > 0) {
                cursor->First();
                value = cursor->Fields()->Fields(0)->AsVariant();
            }
        }
    } catch (...) {
        if (cursor && freeOnEof) cursor->Free();
        throw;
    }
    if (cursor && freeOnEof) cursor->Free();
    return value;
}

void TServerSpecOperationsEh::AssignServerValue(TCustomSQLDataDriverEh* Driver, TMemoryRecordEh* MemRec,
                                                const String& Query, const String& FieldName) {
    const Variant v = QueryServerValue(Driver, Query);
    // An empty result leaves the record untouched, as does a field name that is empty or not found
    // in the record's structure.
    if (VarIsEmpty(v)) return;
    if (!FieldName.isEmpty() && MemRec->DataStruct()->FindField(FieldName))
        MemRec->SetDataValues(FieldName, dvvValueEh, v);
}

int TOracleSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver,
                                          TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    // The current sequence value is read and written into SEQUENCE_FIELD before the base class
    // performs the insert.
    const String seq = SpecParam(SQLDataDriver, "SEQUENCE");
    if (MemRec->UpdateStatus() == usInserted && !seq.isEmpty())
        AssignServerValue(SQLDataDriver, MemRec, Format(QStringLiteral("SELECT %s.currval FROM dual"), {seq}),
                          SpecParam(SQLDataDriver, "SEQUENCE_FIELD"));
    return TServerSpecOperationsEh::UpdateRecord(SQLDataDriver, MemTableData, MemRec);
}

void TMSSQLSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                  TDataSet*) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    // After an insert, @@IDENTITY is read back into the field named by AUTO_INCREMENT_FIELD.
    const String f = SpecParam(driver, "AUTO_INCREMENT_FIELD");
    if (MemRec->UpdateStatus() == usInserted && !f.isEmpty())
        AssignServerValue(driver, MemRec, QStringLiteral("SELECT @@IDENTITY"), f);
}

int TInterbaseSpecOperationsEh::UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver,
                                             TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    // GEN_ID with step 1 advances the generator and stores the new value in GENERATOR_FIELD before
    // the record is inserted.
    const String gen = SpecParam(SQLDataDriver, "GENERATOR");
    if (MemRec->UpdateStatus() == usInserted && !gen.isEmpty())
        AssignServerValue(SQLDataDriver, MemRec,
                          Format(QStringLiteral("SELECT GEN_ID(%s, %d) FROM RDB$DATABASE"), {gen, 1}),
                          SpecParam(SQLDataDriver, "GENERATOR_FIELD"));
    return TServerSpecOperationsEh::UpdateRecord(SQLDataDriver, MemTableData, MemRec);
}

void TInterbaseSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                      TDataSet*) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    const String gen = SpecParam(driver, "GENERATOR");
    const String field = SpecParam(driver, "GENERATOR_FIELD");
    // After the insert, step 0 reads the generator's current value without advancing it; the extra
    // field lookup skips the query when the field is absent.
    if (MemRec->UpdateStatus() == usInserted && !gen.isEmpty() && !field.isEmpty() &&
        MemRec->DataStruct()->FindField(field))
        AssignServerValue(driver, MemRec,
                          Format(QStringLiteral("SELECT GEN_ID(%s, %d) FROM RDB$DATABASE"), {gen, 0}), field);
}

void TInfromixSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                     TDataSet*) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    const String f = SpecParam(driver, "AUTO_INCREMENT_FIELD");
    // After an insert, the serial value reported through DBINFO is copied into
    // AUTO_INCREMENT_FIELD.
    if (MemRec->UpdateStatus() == usInserted && !f.isEmpty())
        AssignServerValue(driver, MemRec,
                          QStringLiteral("select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"),
                          f);
}

void TMSAccessSpecOperationsEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                     TDataSet*) {
    TCustomSQLDataDriverEh* driver = Command->DataDriver();
    const String f = SpecParam(driver, "AUTO_INCREMENT_FIELD");
    if (MemRec->UpdateStatus() == usInserted && !f.isEmpty())
        AssignServerValue(driver, MemRec, QStringLiteral("SELECT @@IDENTITY"), f);
}

// ---------------------------------------------------------------------------------------------
// Dynamic-SQL settings and macros

void TDynaSQLParamsEh::Assign(TPersistent* Source) {
    // Fields are copied directly, with no change notification; a source of any other type goes to
    // the base Assign.
    if (auto* src = dynamic_cast<TDynaSQLParamsEh*>(Source)) {
        FUpdateTable = src->FUpdateTable;
        FUpdateFields = src->FUpdateFields;
        FKeyFields = src->FKeyFields;
        FSkipUnchangedFields = src->FSkipUnchangedFields;
        FOptions = src->FOptions;
        return;
    }
    TPersistent::Assign(Source);
}

void TSpecMacrosEh::Assign(TPersistent* Source) {
    // Copying goes through the setters, so each name that actually changes notifies the owning
    // macro set.
    if (auto* src = dynamic_cast<TSpecMacrosEh*>(Source)) {
        SetFilterMacroName(src->FFilterMacroName);
        SetSortOrderMacroName(src->FSortOrderMacroName);
        return;
    }
    TPersistent::Assign(Source);
}

// A new name changes what the final texts substitute.
void TSpecMacrosEh::SetFilterMacroName(const String& Value) {
    // An unchanged name returns early, so no CommandsChanged notification is sent.
    if (FFilterMacroName == Value) return;
    FFilterMacroName = Value;
    if (FMacroVars) FMacroVars->MacrosChanged();
}

void TSpecMacrosEh::SetSortOrderMacroName(const String& Value) {
    if (FSortOrderMacroName == Value) return;
    FSortOrderMacroName = Value;
    if (FMacroVars) FMacroVars->MacrosChanged();
}

// Unlike the name setters, a value assignment always notifies, even when the value is the same.
void TSpecMacrosEh::SetFilterMacroValue(const String& Value) {
    FFilterMacroValue = Value;
    if (FMacroVars) FMacroVars->MacrosChanged();
}

void TSpecMacrosEh::SetSortOrderMacroValue(const String& Value) {
    FSortOrderMacroValue = Value;
    if (FMacroVars) FMacroVars->MacrosChanged();
}

// Both macro objects are owned by this instance and are created with it as their owner; edits to
// the plain macros reach MacrosChangeEvent.
TMacroVarsEh::TMacroVarsEh(TCustomSQLDataDriverEh* ADataDriver)
    : FDataDriver(ADataDriver), FMacros(std::make_unique<TStringVarsEh>(this)),
      FSpecMacros(std::make_unique<TSpecMacrosEh>(this)) {
    FMacros->OnChange = TNotifyEvent(this, &TMacroVarsEh::MacrosChangeEvent);
}

TMacroVarsEh::~TMacroVarsEh() {
    // The handler is detached first, so no change event reaches this object while its members are
    // destroyed.
    FMacros->OnChange = TNotifyEvent();
}

void TMacroVarsEh::Assign(TPersistent* Source) {
    // A source of any other type is ignored without error.
    auto* src = dynamic_cast<TMacroVarsEh*>(Source);
    if (!src) return;
    FSpecMacros->Assign(src->FSpecMacros.get());
    FSpecMacrosUsages = src->FSpecMacrosUsages;
    FMacros->Assign(src->FMacros.get());
    // One final notification covers the plain macros and the usage set; the special macro setters
    // may already have notified too.
    MacrosChanged();
}

void TMacroVarsEh::MacrosChanged() {
    // Without a data driver, a change is recorded but nobody is told.
    if (FDataDriver) FDataDriver->CommandsChanged();
}

// Copies the contents into the owned object; ownership of Value stays with the caller.
void TMacroVarsEh::SetMacros(TStringVarsEh* Value) {
    FMacros->Assign(Value);
}

void TMacroVarsEh::SetSpecMacrosUsages(TSpecMacrosUsagesEh Value) {
    if (FSpecMacrosUsages == Value) return;
    FSpecMacrosUsages = Value;
    // The final texts depend on which special macros are used.
    MacrosChanged();
}

// Replaces each case-sensitive occurrence of the name with the value; a name followed by "%" is
// kept as the name itself. With name "%F" and value "x=1", "a %F b %F% c" becomes "a x=1 b %F c".
String TMacroVarsEh::SubstituteMacro(const String& Text, const String& MacroName, const String& MacroValue) {
    // An empty name returns the text as it is and never reaches indexOf with an empty pattern.
    if (MacroName.isEmpty()) return Text;
    String result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = Text.indexOf(MacroName, from, Qt::CaseSensitive);
        if (p < 0) break;
        const qsizetype after = p + MacroName.size();
        if (after < Text.size() && Text[after] == QLatin1Char('%')) {
            // "%Name%%" stands for the name itself.
            result += Text.mid(from, after - from);
            // Skipping the extra "%" keeps it out of the result, and the search resumes after it.
            from = after + 1;
        } else {
            result += Text.mid(from, p - from);
            result += MacroValue;
            from = after;
        }
    }
    result += Text.mid(from);
    return result;
}

// The select, insert, update, delete and getrec command texts are scanned in that order into the
// same list.
void TMacroVarsEh::ScanAllForMacros(std::vector<String>& sl) {
    if (!FDataDriver) return;
    for (TCustomSQLCommandEh* c :
         {FDataDriver->SelectCommand(), FDataDriver->InsertCommand(), FDataDriver->UpdateCommand(),
          FDataDriver->DeleteCommand(), FDataDriver->GetrecCommand()})
        ScanStrForMacros(c->CommandText()->Text(), sl);
}

void TMacroVarsEh::ScanStrForMacros(const String&, std::vector<String>&) {
    // Nothing is collected from a command text.
}
