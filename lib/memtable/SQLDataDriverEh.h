/*
 * Declares an SQL data driver together with the command, settings, macro, resolver and
 * server-operation classes it works with. Each command belongs to one driver and reports text
 * changes back to it. The driver owns its six commands, the dynamic SQL settings and the macro
 * variables, and builds the commands on first use or after construction so that derived factories
 * apply. Every pluggable step reports through a Processed flag, and a step that leaves the flag
 * false passes the work on. Server operation classes are registered under a static type name with
 * a factory, so one can be created from its name.
 */
#pragma once
// The SQL data driver: a data driver that reads and resolves through SQL commands. It runs
// nothing itself: every execution and record update is offered, in order, to a connection
// provider, to the process-wide resolver and to the application's events. Server-specific
// operations write the dynamic statements and fetch keys the server generates; macro variables
// are substituted into the command texts before execution.

#include "lib/memtable/DataDriverEh.h"

#include <functional>
#include <memory>

// Forward declarations, because the driver, its commands, the resolver and the operation classes
// refer to one another.
class TStrings;
class TStringList;
class TStringVarsEh;
class TCustomSQLDataDriverEh;
class TCustomSQLCommandEh;
class TServerSpecOperationsEh;
class TSQLDataDriverResolver;
class TDynaSQLParamsEh;
class TMacroVarsEh;

// By default the driver gives the select and getrec commands cthSelectQuery, and every other
// command cthUpdateQuery.
enum TSQLCommandTypeEh { cthSelectQuery, cthUpdateQuery, cthTable, cthStoredProc };

// Each option moves one kind of record change (insert, update or delete) from its static command
// to a statement generated into the service command.
enum TDynaSQLOptionEh { dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh };
using TDynaSQLOptionsEh = TSet<TDynaSQLOptionEh>;

// smuUseFilterMacroEh and smuUseSortOrderMacroEh switch substitution of the two macros on. The
// other two pairs choose the prefix that the driver puts before a filter ("WHERE " or "AND (...)")
// or before a sort order ("ORDER BY " or ", ").
enum TSpecMacrosUsageEh {
    smuUseFilterMacroEh,
    smuFilterAsWhereClauseEh,
    smuFilterWithANDPrecedingEh,
    smuUseSortOrderMacroEh,
    smuSortOrderAsOrderByClauseEh,
    smuSortOrderWithCommaPrecedingEh
};
using TSpecMacrosUsagesEh = TSet<TSpecMacrosUsageEh>;

// A database connection that SQL drivers delegate to. A method that leaves Processed False lets
// the driver go on with the resolver and its own defaults.
class IConnectionProviderEh {
public:
    static constexpr TGUID IID{0xC5744985, 0xA67B, 0x4786, {0x91, 0x65, 0xDB, 0x99, 0xA7, 0xCA, 0x48, 0x31}};
    virtual ~IConnectionProviderEh() = default;
    // A result returned with Processed true becomes the command's result, and the resolver is not
    // asked.
    virtual int ExecuteCommand(TCustomSQLDataDriverEh* SQLDataDriver, TCustomSQLCommandEh* Command,
                               TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) = 0;
    // No row count comes back, so the driver counts 0 for a change that the provider processed.
    virtual void UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                              TMemoryRecordEh* MemRec, bool& Processed) = 0;
    // Called after a statement has run, before an owned result cursor is freed.
    virtual void GetBackUpdatedValues(TCustomSQLDataDriverEh* SQLDataDriver, TMemoryRecordEh* MemRec,
                                      TCustomSQLCommandEh* Command, TDataSet* ResDataSet,
                                      bool& Processed) = 0;
    virtual void AddPostponedActivationDataSet(TDataSet* ADataSet) = 0;
    virtual bool ConnectionIsPostponed() = 0;
    // When a provider exists, its design database takes precedence over the one set on the driver.
    virtual TComponent* GetDesignDataBase() = 0;
};

// ---------------------------------------------------------------------------------------------
// Commands

class TCustomSQLCommandEh : public TPersistent {
    // A command is owned by one driver. It keeps its raw text, a type, and a copy of the text with
    // the macros substituted that is rebuilt lazily.
    KVT_CLASS(TCustomSQLCommandEh, TPersistent)
public:
    explicit TCustomSQLCommandEh(TCustomSQLDataDriverEh* ADataDriver);
    ~TCustomSQLCommandEh() override;

    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override;
    // Every command has the same name path, whichever slot it fills.
    String GetNamePath() override { return QStringLiteral("SQLCommand"); }

    virtual TSQLCommandTypeEh DefaultCommandType();
    virtual TStrings* GetCommandText() const;
    virtual TSQLCommandTypeEh GetCommandType() const { return FCommandType; }
    virtual void CommandTextChanged(TObject* Sender);
    virtual void CommandHook() {}
    virtual void SetCommandText(TStrings* Value);
    virtual void SetCommandType(TSQLCommandTypeEh Value) { FCommandType = Value; }
    // Offers the command to the connection provider, then to the resolver; -1 and no cursor
    // when neither runs it.
    virtual int Execute(TDataSet*& Cursor, bool& FreeOnEof);
    // Parameter binding belongs to commands that talk to a real database.
    virtual TParams* GetParams() { return nullptr; }
    virtual void FormFinalCommandText();
    // Does nothing in this class. DoUpdateRecord passes the current values and
    // DefaultRefreshRecord passes the oldest ones.
    virtual void RefreshParams(TMemoryRecordEh* /*MemRecord*/, TDataValueVersionEh /*DataValueVersion*/) {}
    virtual void RebuildParams() {}
    virtual void SetParams(TParams* /*AParams*/) {}

    TStrings* CommandText() const { return GetCommandText(); }
    TSQLCommandTypeEh CommandType() const { return GetCommandType(); }
    // A command type is written to a component stream only when it is not the default.
    bool IsCommandTypeStored() { return FCommandType != DefaultCommandType(); }
    TCustomSQLDataDriverEh* DataDriver() const { return FDataDriver; }
    // The text with the macros substituted; formed again when obsolete.
    TStrings* FinalCommandText();
    // Only marks the command. The text is rebuilt on the next FinalCommandText call, which is how
    // the driver's CommandsChanged reaches all the commands.
    void FinalCommandTextObsolete() { FFinalCommandTextObsolete = true; }
    bool IsFinalCommandTextObsolete() const { return FFinalCommandTextObsolete; }
    // True after an Execute that neither the connection provider nor the resolver processed:
    // nothing ran the command.
    bool NothingExecuted() const { return FNothingExecuted; }
    // DoUpdateRecord resets the flag before executing. An event or a resolver that runs the
    // command without calling Execute would otherwise leave the value from an earlier run.
    void ResetNothingExecuted() { FNothingExecuted = false; }

protected:
    // Its OnChange handler is set in the constructor, so any edit marks the final text obsolete.
    std::unique_ptr<TStringList> FCommandText;
    TSQLCommandTypeEh FCommandType = cthSelectQuery;
    // Not owned; the driver owns the command.
    TCustomSQLDataDriverEh* FDataDriver = nullptr;
    std::unique_ptr<TStringList> FFinalCommandText;
    // Starts true, so the first FinalCommandText call builds the text.
    bool FFinalCommandTextObsolete = true;
    bool FNothingExecuted = false;
};

// ---------------------------------------------------------------------------------------------
// Server-specific operations

class TServerSpecOperationsEh : public TObject {
    KVT_CLASS(TServerSpecOperationsEh, TObject)
public:
    TServerSpecOperationsEh() = default;

    // Appends the key condition lines for KeyFields to Text.
    virtual void GenerateWhereClause(const std::vector<String>& KeyFields, TStrings* Text);
    // The names of Fields whose current value differs from the old one.
    virtual void GetChangedFields(TMemoryRecordEh* MemRec, const std::vector<String>& Fields,
                                  std::vector<String>& ChangedFields);
    // Static, so the registry can read the name without an instance. Each subclass declares its
    // own, and GetServerTypeName returns it through an instance.
    static String ServerTypeName() { return QStringLiteral("AnsiServer"); }
    virtual String GetServerTypeName() const { return ServerTypeName(); }
    virtual int UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                             TMemoryRecordEh* MemRec);
    // Fetches nothing in this class.
    virtual void GetBackUpdatedValues(TMemoryRecordEh* /*MemRec*/, TCustomSQLCommandEh* /*Command*/,
                                      TDataSet* /*ResDataSet*/) {}
    virtual void GenerateDynaSQLCommand(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command);
    // These three generators do nothing in this class.
    virtual void GenerateDeleteCommand(TMemoryRecordEh*, TCustomSQLCommandEh*) {}
    virtual void GenerateUpdateCommand(TMemoryRecordEh*, TCustomSQLCommandEh*) {}
    virtual void GenerateInsertCommand(TMemoryRecordEh*, TCustomSQLCommandEh*) {}

protected:
    // Runs Query through the driver's service command and answers the first field of its first
    // row; Unassigned when no row comes back.
    static Variant QueryServerValue(TCustomSQLDataDriverEh* Driver, const String& Query);
    // Runs Query and stores its value as the current value of FieldName, when that names a
    // field of the record.
    static void AssignServerValue(TCustomSQLDataDriverEh* Driver, TMemoryRecordEh* MemRec,
                                  const String& Query, const String& FieldName);
};

class TOracleSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TOracleSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("Oracle"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
    int UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                     TMemoryRecordEh* MemRec) override;
};

class TMSSQLSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TMSSQLSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("MSSQL"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
    void GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                              TDataSet* ResDataSet) override;
};

class TInterbaseSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TInterbaseSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("Interbase"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
    int UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                     TMemoryRecordEh* MemRec) override;
    void GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                              TDataSet* ResDataSet) override;
};

class TInfromixSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TInfromixSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("Infromix"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
    void GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                              TDataSet* ResDataSet) override;
};

class TDB2SpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TDB2SpecOperationsEh, TServerSpecOperationsEh)
public:
    // Differs from the base class only in its type name; base statement generation and update
    // apply unchanged.
    static String ServerTypeName() { return QStringLiteral("DB2"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
};

class TSybaseSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TSybaseSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("Sybase"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
};

class TMSAccessSpecOperationsEh : public TServerSpecOperationsEh {
    KVT_CLASS(TMSAccessSpecOperationsEh, TServerSpecOperationsEh)
public:
    static String ServerTypeName() { return QStringLiteral("MSAccess"); }
    String GetServerTypeName() const override { return ServerTypeName(); }
    void GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                              TDataSet* ResDataSet) override;
};

// A server-operations class as the registry keeps it: its type name and a factory.
struct TServerSpecOperationsEhClass {
    // Plain function pointers, so a registered entry needs no object and can be copied freely.
    String (*GetServerTypeName)() = nullptr;
    TServerSpecOperationsEh* (*Create)() = nullptr;
};
template <class T> TServerSpecOperationsEhClass ServerSpecOperationsClassOf() {
    // The lambda captures nothing, so it converts to the function pointer. Each call returns a new
    // object that the caller owns.
    return {&T::ServerTypeName, []() -> TServerSpecOperationsEh* { return new T; }};
}

// Fails with 'Server type with name: "<name>" is already registered' for a known name.
void RegisterServerSpecOperations(const TServerSpecOperationsEhClass& ServerSpecOperationsClass);
template <class T> void RegisterServerSpecOperations() {
    // Registers T under its static ServerTypeName.
    RegisterServerSpecOperations(ServerSpecOperationsClassOf<T>());
}
// The registered server type names, in registration order.
std::vector<String> RegisteredServerTypeNames();
// A new operations object of the named server type (the caller owns it); nullptr when unknown.
TServerSpecOperationsEh* CreateServerSpecOperations(const String& ServerTypeName);
// The operations used when neither a driver nor the resolver has any.
TServerSpecOperationsEh* DefaultServerSpecOperations();

// ---------------------------------------------------------------------------------------------
// Dynamic SQL settings and macros

class TDynaSQLParamsEh : public TPersistent {
    KVT_CLASS(TDynaSQLParamsEh, TPersistent)
public:
    // The driver is a back pointer and is not owned.
    explicit TDynaSQLParamsEh(TCustomSQLDataDriverEh* ADataDriver) : FDataDriver(ADataDriver) {}
    void Assign(TPersistent* Source) override;

    TCustomSQLDataDriverEh* DataDriver() const { return FDataDriver; }
    // The table named by DoUpdateRecord's error when a generated statement has no key fields.
    const String& UpdateTable() const { return FUpdateTable; }
    void SetUpdateTable(const String& Value) { FUpdateTable = Value; }
    // Comma-text lists: commas or blanks separate, double quotes group.
    const String& UpdateFields() const { return FUpdateFields; }
    void SetUpdateFields(const String& Value) { FUpdateFields = Value; }
    // DoUpdateRecord splits this as comma text. An empty list stops a generated update or delete
    // before it runs.
    const String& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const String& Value) { FKeyFields = Value; }
    // Kept for streams; a dynamic update writes only the fields a record changed in any case.
    bool SkipUnchangedFields() const { return FSkipUnchangedFields; }
    void SetSkipUnchangedFields(bool Value) { FSkipUnchangedFields = Value; }
    // Empty by default, so every change uses its static command until options are set.
    TDynaSQLOptionsEh Options() const { return FOptions; }
    void SetOptions(TDynaSQLOptionsEh Value) { FOptions = Value; }

private:
    TCustomSQLDataDriverEh* FDataDriver = nullptr;
    String FUpdateTable;
    String FUpdateFields;
    String FKeyFields;
    bool FSkipUnchangedFields = false;
    // Starts as the empty set, matching the published default, so a stream omits it until an
    // option is set.
    TDynaSQLOptionsEh FOptions;
};

class TSpecMacrosEh : public TPersistent {
    KVT_CLASS(TSpecMacrosEh, TPersistent)
public:
    // Back pointer to the owning macro variables; not owned.
    explicit TSpecMacrosEh(TMacroVarsEh* AMacroVars) : FMacroVars(AMacroVars) {}
    void Assign(TPersistent* Source) override;

    const String& FilterMacroName() const { return FFilterMacroName; }
    void SetFilterMacroName(const String& Value);
    // Must agree with the initializers below, because a name equal to its default is not written
    // to a stream.
    bool IsFilterMacroNameStored() const { return FFilterMacroName != QStringLiteral("%Filter%"); }
    const String& SortOrderMacroName() const { return FSortOrderMacroName; }
    void SetSortOrderMacroName(const String& Value);
    bool IsSortOrderMacroNameStored() const { return FSortOrderMacroName != QStringLiteral("%SortOrder%"); }
    const String& FilterMacroValue() const { return FFilterMacroValue; }
    // Set by the driver's ApplyFilterText. It is substituted only when smuUseFilterMacroEh is
    // among the usages.
    void SetFilterMacroValue(const String& Value);
    const String& SortOrderMacroValue() const { return FSortOrderMacroValue; }
    void SetSortOrderMacroValue(const String& Value);

private:
    String FFilterMacroName = QStringLiteral("%Filter%");
    String FSortOrderMacroName = QStringLiteral("%SortOrder%");
    String FSortOrderMacroValue;
    String FFilterMacroValue;
    TMacroVarsEh* FMacroVars = nullptr;
};

class TMacroVarsEh : public TPersistent {
    KVT_CLASS(TMacroVarsEh, TPersistent)
public:
    explicit TMacroVarsEh(TCustomSQLDataDriverEh* ADataDriver);
    ~TMacroVarsEh() override;
    void Assign(TPersistent* Source) override;
    virtual void MacrosChanged();

    // Replaces every occurrence of MacroName in Text by MacroValue. An occurrence directly
    // followed by "%" stays, and that "%" is dropped.
    static String SubstituteMacro(const String& Text, const String& MacroName, const String& MacroValue);
    void ScanAllForMacros(std::vector<String>& sl);
    void ScanStrForMacros(const String& SrcStr, std::vector<String>& sl);

    TCustomSQLDataDriverEh* DataDriver() const { return FDataDriver; }
    TStringVarsEh* Macros() const { return FMacros.get(); }
    void SetMacros(TStringVarsEh* Value);
    TSpecMacrosEh* SpecMacros() const { return FSpecMacros.get(); }
    void SetSpecMacros(TSpecMacrosEh* Value) { FSpecMacros->Assign(Value); }
    TSpecMacrosUsagesEh SpecMacrosUsages() const { return FSpecMacrosUsages; }
    void SetSpecMacrosUsages(TSpecMacrosUsagesEh Value);

private:
    // Forwards the list's change notification and discards the sender.
    void MacrosChangeEvent(TObject* Sender) { (void)Sender, MacrosChanged(); }

    TCustomSQLDataDriverEh* FDataDriver = nullptr;
    std::unique_ptr<TStringVarsEh> FMacros;
    // By default a filter becomes a WHERE clause and a sort order an ORDER BY clause. Neither
    // macro is substituted until its smuUse...Eh flag is added.
    TSpecMacrosUsagesEh FSpecMacrosUsages{smuFilterAsWhereClauseEh, smuSortOrderAsOrderByClauseEh};
    std::unique_ptr<TSpecMacrosEh> FSpecMacros;
};

// ---------------------------------------------------------------------------------------------
// The SQL data driver

using TDataDriverExecuteCommandEhEvent = TEvent<int(
    TCustomSQLDataDriverEh* DataDriver, TCustomSQLCommandEh* Command, TDataSet*& Cursor, bool& FreeOnEof)>;
using TDataDriverGetBackUpdatedValuesEhEvent =
    TEvent<void(TCustomSQLDataDriverEh* DataDriver, TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                TDataSet* ResDataSet)>;

// Owns its six commands, SpecParams, DynaSQLParams and MacroVars. It only references the design
// database and the server operations.
class TCustomSQLDataDriverEh : public TDataDriverEh {
    KVT_CLASS(TCustomSQLDataDriverEh, TDataDriverEh)
public:
    explicit TCustomSQLDataDriverEh(TComponent* AOwner = nullptr);
    ~TCustomSQLDataDriverEh() override;
    // Creates the commands through the Create...Command operations of the most derived class.
    void AfterConstruction() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    void AdjustDataStruct(TFields* Fields, TMTDataStructEh* DataStruct) override;
    bool ConnectionIsPostponed() override;
    void AddPostponedActivationDataSet(TDataSet* ADataSet) override;
    int DefaultUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) override;
    bool RefreshReaderParamsFromCursor(TDataSet* DataSet) override;
    void DefaultBuildDataStruct(TMTDataStructEh* DataStruct) override;
    void DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) override;
    void DefaultRefreshRecord(TMemoryRecordEh* MemRecord) override;
    void SetReaderParamsFromCursor(TDataSet* DataSet) override;

    virtual void SetDesignDataBase(TComponent* Value);
    virtual void CommandsChanged();
    virtual TCustomSQLDataDriverEh* CreateDesignCopy();
    // Creates nothing in this class.
    virtual TComponent* CreateDesignDataBase() { return nullptr; }
    virtual TComponent* ForceGetNewDesignDataBase();
    virtual TComponent* GetDesignDataBase();
    virtual void AssignFromDesignDriver(TCustomSQLDataDriverEh* DesignDataDriver);
    // The base factory. The five Create...Command methods default to it, so overriding this one
    // alone changes the class of all six commands.
    virtual TCustomSQLCommandEh* CreateCommand();
    virtual TCustomSQLCommandEh* CreateDeleteCommand() { return CreateCommand(); }
    virtual TCustomSQLCommandEh* CreateInsertCommand() { return CreateCommand(); }
    virtual TCustomSQLCommandEh* CreateSelectCommand() { return CreateCommand(); }
    virtual TCustomSQLCommandEh* CreateGetrecCommand() { return CreateCommand(); }
    virtual TCustomSQLCommandEh* CreateUpdateCommand() { return CreateCommand(); }
    virtual TSQLCommandTypeEh DefaultCommandType(TCustomSQLCommandEh* Command);
    virtual bool UpdateFieldAllowed(TUpdateStatus UpdateStatus, const String& FieldName);
    virtual void CommandTextChanged(TCustomSQLCommandEh* Command);
    virtual void DriverHook() {}
    // Returns the operations set through SetServerSpecOperations. An override can supply others,
    // which the update, fetch and generation paths then use.
    virtual TServerSpecOperationsEh* InternalGetServerSpecOperations() { return FServerSpecOperations; }
    virtual int DoUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec);
    virtual int ExecuteCommand(TCustomSQLCommandEh* Command, TDataSet*& Cursor, bool& FreeOnEof);
    virtual int DefaultExecuteCommand(TCustomSQLCommandEh* Command, TDataSet*& Cursor, bool& FreeOnEof);
    // In this class it is true only when GetConnectionProvider returns a provider, which here it
    // never does. The base driver therefore runs commands through the resolver.
    virtual bool HaveDataConnection() { return GetConnectionProvider() != nullptr; }
    virtual IConnectionProviderEh* GetConnectionProvider() { return nullptr; }
    virtual bool OrderByTextSupported();
    virtual bool FilterTextSupported();
    virtual void ApplyOrderByText(const String& OrderByText);
    virtual void ApplyFilterText(const String& FilterText);
    virtual void GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                      TDataSet* ResDataSet);
    virtual void DefaultGetUpdatedServerValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                               TDataSet* ResDataSet);
    virtual void GenerateDynamicSQLCommand(TMemoryRecordEh* MemRecord, TCustomSQLCommandEh* Command);

    // Each accessor first calls EnsureCommands through the comma operator, so the commands exist
    // on first use, even before AfterConstruction.
    TCustomSQLCommandEh* SelectCommand() { return EnsureCommands(), FSelectCommand.get(); }
    TCustomSQLCommandEh* UpdateCommand() { return EnsureCommands(), FUpdateCommand.get(); }
    TCustomSQLCommandEh* InsertCommand() { return EnsureCommands(), FInsertCommand.get(); }
    TCustomSQLCommandEh* DeleteCommand() { return EnsureCommands(), FDeleteCommand.get(); }
    TCustomSQLCommandEh* GetrecCommand() { return EnsureCommands(), FGetrecCommand.get(); }
    // Receives the generated statements and the key queries.
    TCustomSQLCommandEh* ServiceCommand() { return EnsureCommands(), FServiceCommand.get(); }
    // Copies the text and type of Value into the driver's own command; Value itself is not taken
    // over.
    void SetSelectCommand(TCustomSQLCommandEh* Value) { SelectCommand()->Assign(Value); }
    void SetUpdateCommand(TCustomSQLCommandEh* Value) { UpdateCommand()->Assign(Value); }
    void SetInsertCommand(TCustomSQLCommandEh* Value) { InsertCommand()->Assign(Value); }
    void SetDeleteCommand(TCustomSQLCommandEh* Value) { DeleteCommand()->Assign(Value); }
    void SetGetrecCommand(TCustomSQLCommandEh* Value) { GetrecCommand()->Assign(Value); }

    TStrings* SelectSQL() { return SelectCommand()->CommandText(); }
    void SetSelectSQL(TStrings* Value) { SelectCommand()->SetCommandText(Value); }
    TStrings* UpdateSQL() { return UpdateCommand()->CommandText(); }
    void SetUpdateSQL(TStrings* Value) { UpdateCommand()->SetCommandText(Value); }
    TStrings* InsertSQL() { return InsertCommand()->CommandText(); }
    void SetInsertSQL(TStrings* Value) { InsertCommand()->SetCommandText(Value); }
    TStrings* DeleteSQL() { return DeleteCommand()->CommandText(); }
    void SetDeleteSQL(TStrings* Value) { DeleteCommand()->SetCommandText(Value); }
    TStrings* GetrecSQL() { return GetrecCommand()->CommandText(); }
    void SetGetrecSQL(TStrings* Value) { GetrecCommand()->SetCommandText(Value); }
    // The text with the macros substituted, rebuilt only when obsolete.
    TStrings* FinalSelectSQL() { return SelectCommand()->FinalCommandText(); }
    TStrings* FinalUpdateSQL() { return UpdateCommand()->FinalCommandText(); }
    TStrings* FinalInsertSQL() { return InsertCommand()->FinalCommandText(); }
    TStrings* FinalDeleteSQL() { return DeleteCommand()->FinalCommandText(); }
    TStrings* FinalGetrecSQL() { return GetrecCommand()->FinalCommandText(); }

    // "name=value" lines read by the server-specific operations: AUTO_INCREMENT_FIELD,
    // SEQUENCE, SEQUENCE_FIELD, GENERATOR, GENERATOR_FIELD.
    TStrings* SpecParams() const;
    void SetSpecParams(TStrings* Value);
    TServerSpecOperationsEh* ServerSpecOperations() const { return FServerSpecOperations; }
    // Not owned, and the destructor never frees it, so the caller must keep it alive while it is
    // set.
    void SetServerSpecOperations(TServerSpecOperationsEh* Value) { FServerSpecOperations = Value; }
    TDynaSQLParamsEh* DynaSQLParams() const { return FDynaSQLParams.get(); }
    void SetDynaSQLParams(TDynaSQLParamsEh* Value);
    TMacroVarsEh* MacroVars() const { return FMacroVars.get(); }
    void SetMacroVars(TMacroVarsEh* Value);
    TComponent* DesignDataBase() { return GetDesignDataBase(); }

    // When assigned, it replaces DefaultExecuteCommand entirely. Its return value is the command's
    // result, which DoUpdateRecord reads as the number of rows changed.
    TDataDriverExecuteCommandEhEvent OnExecuteCommand;
    // When assigned, it replaces DefaultGetUpdatedServerValues.
    TDataDriverGetBackUpdatedValuesEhEvent OnGetBackUpdatedValues;

protected:
    void EnsureCommands();
    // Assigns the fields of Cursor's current row to every data field of MemRec as Version.
    void AssignRecordFromCursor(TMemoryRecordEh* MemRec, TDataValueVersionEh Version, TDataSet* Cursor);

    std::unique_ptr<TCustomSQLCommandEh> FDeleteCommand;
    // Registered for free notification, so Notification clears it when that component is freed.
    TComponent* FDesignDataBase = nullptr;
    std::unique_ptr<TCustomSQLCommandEh> FGetrecCommand;
    std::unique_ptr<TCustomSQLCommandEh> FInsertCommand;
    std::unique_ptr<TCustomSQLCommandEh> FSelectCommand;
    std::unique_ptr<TStringList> FSpecParams;
    std::unique_ptr<TCustomSQLCommandEh> FUpdateCommand;
    std::unique_ptr<TCustomSQLCommandEh> FServiceCommand;
    TServerSpecOperationsEh* FServerSpecOperations = nullptr;
    std::unique_ptr<TDynaSQLParamsEh> FDynaSQLParams;
    std::unique_ptr<TMacroVarsEh> FMacroVars;

private:
    // Set while EnsureCommands runs, which stops it from re-entering.
    bool FCreatingCommands = false;
};

// ---------------------------------------------------------------------------------------------
// The process-wide resolver

using TResolverExecuteCommandEhEvent =
    TEvent<int(TCustomSQLDataDriverEh* SQLDataDriver, TCustomSQLCommandEh* Command, TDataSet*& Cursor,
               bool& FreeOnEof, bool& Processed)>;
using TResolverGetBackUpdatedValuesEhEvent =
    TEvent<void(TCustomSQLDataDriverEh* SQLDataDriver, TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                TDataSet* ResDataSet, bool& Processed)>;
using TResolverGetServerSpecOperationsEh = TEvent<TServerSpecOperationsEh*(bool& Processed)>;
using TResolverUpdateRecordEhEvent =
    TEvent<void(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec,
                bool& Processed)>;

// Asked after the connection provider. Each method reports through Processed whether it handled
// the work.
class TSQLDataDriverResolver : public TPersistent {
    KVT_CLASS(TSQLDataDriverResolver, TPersistent)
public:
    virtual int ExecuteCommand(TCustomSQLDataDriverEh* SQLDataDriver, TCustomSQLCommandEh* Command,
                               TDataSet*& Cursor, bool& FreeOnEof, bool& Processed);
    // The driver's statement generation reads the ServerSpecOperations field directly and does not
    // call this.
    virtual TServerSpecOperationsEh* GetServerSpecOperations(bool& Processed);
    virtual void UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                              TMemoryRecordEh* MemRec, bool& Processed);
    virtual void DefaultUpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver, TMemTableDataEh* MemTableData,
                                     TMemoryRecordEh* MemRec, bool& Processed);
    virtual void GetBackUpdatedValues(TCustomSQLDataDriverEh* SQLDataDriver, TMemoryRecordEh* MemRec,
                                      TCustomSQLCommandEh* Command, TDataSet* ResDataSet, bool& Processed);
    virtual void DefaultGetUpdatedServerValues(TCustomSQLDataDriverEh* SQLDataDriver, TMemoryRecordEh* MemRec,
                                               TCustomSQLCommandEh* Command, TDataSet* ResDataSet,
                                               bool& Processed);

    // Used by the default update and fetch before the driver's own operations, and by the driver
    // when it generates statements.
    TServerSpecOperationsEh* ServerSpecOperations() const { return FServerSpecOperations; }
    void SetServerSpecOperations(TServerSpecOperationsEh* Value) { FServerSpecOperations = Value; }

    TResolverExecuteCommandEhEvent OnExecuteCommand;
    TResolverGetBackUpdatedValuesEhEvent OnGetBackUpdatedValues;
    TResolverGetServerSpecOperationsEh OnGetServerSpecOperations;
    TResolverUpdateRecordEhEvent OnUpdateRecord;

private:
    // Not owned; the resolver never frees it.
    TServerSpecOperationsEh* FServerSpecOperations = nullptr;
};

// The installed resolver (one is installed from the start; nullptr after installing nullptr).
// Whatever resolver is installed when the process ends is freed then.
TSQLDataDriverResolver* GetSQLDataDriverResolver();
// Installs Resolver and answers the previous one, which the caller then owns.
TSQLDataDriverResolver* SetSQLDataDriverResolver(TSQLDataDriverResolver* Resolver);
