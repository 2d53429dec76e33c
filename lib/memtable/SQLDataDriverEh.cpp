// The SQL data driver, its commands and the process-wide resolver.

#include "lib/memtable/SQLDataDriverEh.h"
#include "platform/rtl/TryFinally.h"

#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/DynVarsEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

namespace {
// The resolver is freed with the process, whichever one is installed then.
struct ResolverHolder {
    // Created on the first call to Resolvers(), so a resolver is installed from first use on. The
    // destructor deletes whatever pointer the holder has at process exit. A resolver replaced
    // through SetSQLDataDriverResolver is not deleted here, because the setter hands it back to
    // its caller.
    TSQLDataDriverResolver* Resolver = new TSQLDataDriverResolver;
    ~ResolverHolder() { delete Resolver; }
};
ResolverHolder& Resolvers() {
    // A function-local static is built on its first call and destroyed at exit. A Get or Set made
    // from another static's initialization therefore still finds the holder constructed.
    static ResolverHolder holder;
    return holder;
}

// Runs Operation, then frees a cursor that the executing side handed over, also when the
// operation failed (freeing a data set may raise: no destructor's work).
template <class F> void FreeCursorAfter(TDataSet*& Cursor, bool& FreeOnEof, F&& Operation) {
    // The cleanup lambda runs after Operation, both on return and on an exception. Only a cursor
    // with FreeOnEof true is freed; one that the executing side keeps is left alone. Cursor is set
    // to nullptr before Free, so the caller's reference is already cleared if Free itself raises.
    TryFinally(Operation, [&] {
        if (Cursor && FreeOnEof) {
            TDataSet* c = Cursor;
            Cursor = nullptr;
            c->Free();
        }
    });
}
} // namespace

TSQLDataDriverResolver* GetSQLDataDriverResolver() {
    return Resolvers().Resolver;
}

// Swaps the pointer without deleting anything, and the returned resolver becomes the caller's to
// free. Installing nullptr removes the resolver step from command execution, record updates, the
// fetch of returned values and the choice of operations in this file.
TSQLDataDriverResolver* SetSQLDataDriverResolver(TSQLDataDriverResolver* Resolver) {
    TSQLDataDriverResolver* old = Resolvers().Resolver;
    Resolvers().Resolver = Resolver;
    return old;
}

// ---------------------------------------------------------------------------------------------
// TCustomSQLCommandEh

TCustomSQLCommandEh::TCustomSQLCommandEh(TCustomSQLDataDriverEh* ADataDriver)
    : FCommandText(std::make_unique<TStringList>()), FDataDriver(ADataDriver),
      FFinalCommandText(std::make_unique<TStringList>()) {
    // Every change to the text runs CommandTextChanged, whether it comes through SetCommandText or
    // through edits to the list returned by CommandText(). That handler marks the final text
    // obsolete and tells the driver.
    FCommandText->OnChange = TNotifyEvent(this, &TCustomSQLCommandEh::CommandTextChanged);
}

TCustomSQLCommandEh::~TCustomSQLCommandEh() {
    // Cleared before the members are destroyed, so the string list keeps no handler pointing into
    // this command once the destructor body has run.
    FCommandText->OnChange = TNotifyEvent();
}

// Copies only the text and the type; the driver, final text and flags of the target stay its own.
// A Source that is not a command is ignored without an error.
void TCustomSQLCommandEh::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TCustomSQLCommandEh*>(Source)) {
        SetCommandText(src->CommandText());
        SetCommandType(src->CommandType());
    }
}

// Reports the driver as owner, or nullptr when the command was made without one.
TPersistent* TCustomSQLCommandEh::GetOwner() {
    return FDataDriver;
}

TSQLCommandTypeEh TCustomSQLCommandEh::DefaultCommandType() {
    // Without a driver, every command defaults to a select query. With a driver, the driver
    // decides by which slot the command fills.
    return FDataDriver ? FDataDriver->DefaultCommandType(this) : cthSelectQuery;
}

TStrings* TCustomSQLCommandEh::GetCommandText() const {
    return FCommandText.get();
}

void TCustomSQLCommandEh::CommandTextChanged(TObject*) {
    // Only marks the final text. The macros are substituted again on the next FinalCommandText
    // call, not here.
    FFinalCommandTextObsolete = true;
    if (FDataDriver) FDataDriver->CommandTextChanged(this);
}

void TCustomSQLCommandEh::SetCommandText(TStrings* Value) {
    FCommandText->Assign(Value);
}

int TCustomSQLCommandEh::Execute(TDataSet*& Cursor, bool& FreeOnEof) {
    // Cleared first, so a caller never sees a cursor left from an earlier call when nothing runs
    // the command.
    Cursor = nullptr;
    int result = -1;
    bool processed = false;
    // Reset on each call, then set again at the end from whether anything processed the command.
    FNothingExecuted = false;
    if (FDataDriver) {
        if (IConnectionProviderEh* provider = FDataDriver->GetConnectionProvider()) {
            result = provider->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, processed);
            // A provider that reports Processed ends the call with its own result, and the
            // resolver is not asked.
            if (processed) return result;
        }
    }
    // Reached when there is no driver, no provider, or a provider that left Processed false, so
    // processed is still false here. With no resolver installed, result stays -1 or whatever the
    // provider returned.
    if (TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver())
        result = resolver->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, processed);
    // DoUpdateRecord reads this flag to tell an unapplied change from a statement that actually
    // ran.
    FNothingExecuted = !processed;
    return result;
}

void TCustomSQLCommandEh::FormFinalCommandText() {
    String text = FCommandText->Text();
    if (FDataDriver) {
        // MacroVars is created in the driver's constructor, so mv is never null here.
        TMacroVarsEh* mv = FDataDriver->MacroVars();
        const TSpecMacrosUsagesEh usages = mv->SpecMacrosUsages();
        TSpecMacrosEh* sm = mv->SpecMacros();
        if (usages.Contains(smuUseFilterMacroEh))
            text = TMacroVarsEh::SubstituteMacro(text, sm->FilterMacroName(), sm->FilterMacroValue());
        if (usages.Contains(smuUseSortOrderMacroEh))
            text = TMacroVarsEh::SubstituteMacro(text, sm->SortOrderMacroName(), sm->SortOrderMacroValue());
        TStringVarsEh* macros = mv->Macros();
        for (int i = 0; i < macros->Count(); ++i)
            text = TMacroVarsEh::SubstituteMacro(text, macros->Items(i)->Name(), macros->Items(i)->Value());
    }
    FFinalCommandText->SetText(text);
    // Cleared only after the text is stored, so a substitution that raises leaves the command
    // marked obsolete and the next call tries again.
    FFinalCommandTextObsolete = false;
}

// Cached: repeated calls return the same list without substituting again. A new macro value
// reaches the final text only after a text change or a CommandsChanged call marks the command
// obsolete.
TStrings* TCustomSQLCommandEh::FinalCommandText() {
    if (FFinalCommandTextObsolete) FormFinalCommandText();
    return FFinalCommandText.get();
}

// ---------------------------------------------------------------------------------------------
// TCustomSQLDataDriverEh

TCustomSQLDataDriverEh::TCustomSQLDataDriverEh(TComponent* AOwner)
    : TDataDriverEh(AOwner), FSpecParams(std::make_unique<TStringList>()) {
    // With this off, DoUpdateRecord and DefaultRefreshRecord go through the SQL commands rather
    // than through the base class.
    FResolveToDataSet = false;
    // Both get this driver as a back pointer, and the driver owns them through unique_ptr.
    FDynaSQLParams = std::make_unique<TDynaSQLParamsEh>(this);
    FMacroVars = std::make_unique<TMacroVarsEh>(this);
}

TCustomSQLDataDriverEh::~TCustomSQLDataDriverEh() {
    // After a plain delete; Free() ran it already, where an error reaches the caller.
    if (!ComponentState().Contains(csDestroying)) DestructorCleanup(this, [this] { BeforeDestruction(); });
    // Cancels the free notification requested in SetDesignDataBase, so the design database does
    // not call Notification on a destroyed driver.
    if (FDesignDataBase) FDesignDataBase->RemoveFreeNotification(this);
    FDesignDataBase = nullptr;
}

void TCustomSQLDataDriverEh::AfterConstruction() {
    TDataDriverEh::AfterConstruction();
    // The base class runs first and the commands are created after it.
    EnsureCommands();
}

void TCustomSQLDataDriverEh::EnsureCommands() {
    // Returns once the select command exists. FCreatingCommands stops re-entry when a
    // Create...Command override or a command constructor reaches an accessor such as
    // SelectCommand(), which would call this method again.
    if (FSelectCommand || FCreatingCommands) return;
    FCreatingCommands = true;
    try {
        auto make = [this](std::unique_ptr<TCustomSQLCommandEh>& slot, TCustomSQLCommandEh* cmd) {
            // The slot is filled before DefaultCommandType is asked, because the driver finds the
            // select and getrec commands by comparing with the slot pointers. Asked earlier, the
            // select command would get cthUpdateQuery.
            slot.reset(cmd);
            cmd->SetCommandType(cmd->DefaultCommandType());
        };
        make(FSelectCommand, CreateSelectCommand());
        make(FUpdateCommand, CreateUpdateCommand());
        make(FInsertCommand, CreateInsertCommand());
        make(FDeleteCommand, CreateDeleteCommand());
        make(FGetrecCommand, CreateGetrecCommand());
        // The service command gets no SetCommandType call and keeps its initial cthSelectQuery.
        FServiceCommand.reset(CreateCommand());
    } catch (...) {
        // The guard is cleared before rethrowing, so it never stays set after a failure. Commands
        // made before the failing one are kept.
        FCreatingCommands = false;
        throw;
    }
    FCreatingCommands = false;
}

void TCustomSQLDataDriverEh::Notification(TComponent* AComponent, TOperation Operation) {
    TDataDriverEh::Notification(AComponent, Operation);
    // Clears the pointer when the design database is freed, so it never dangles.
    if (Operation == opRemove && AComponent == FDesignDataBase) FDesignDataBase = nullptr;
}

TCustomSQLCommandEh* TCustomSQLDataDriverEh::CreateCommand() {
    return new TCustomSQLCommandEh(this);
}

TSQLCommandTypeEh TCustomSQLDataDriverEh::DefaultCommandType(TCustomSQLCommandEh* Command) {
    // Matched by pointer identity. The update, insert, delete and service commands, and a null
    // Command, all get cthUpdateQuery.
    if (Command && (Command == FSelectCommand.get() || Command == FGetrecCommand.get()))
        return cthSelectQuery;
    return cthUpdateQuery;
}

TStrings* TCustomSQLDataDriverEh::SpecParams() const {
    return FSpecParams.get();
}

void TCustomSQLDataDriverEh::SetSpecParams(TStrings* Value) {
    FSpecParams->Assign(Value);
}

void TCustomSQLDataDriverEh::SetDynaSQLParams(TDynaSQLParamsEh* Value) {
    FDynaSQLParams->Assign(Value);
}

void TCustomSQLDataDriverEh::SetMacroVars(TMacroVarsEh* Value) {
    FMacroVars->Assign(Value);
}

void TCustomSQLDataDriverEh::CommandsChanged() {
    // The service command is left out because its text is generated before each use.
    for (auto* c : {FSelectCommand.get(), FUpdateCommand.get(), FInsertCommand.get(), FDeleteCommand.get(),
                    FGetrecCommand.get()})
        if (c) c->FinalCommandTextObsolete();
}

void TCustomSQLDataDriverEh::CommandTextChanged(TCustomSQLCommandEh* Command) {
    // Only the select command's text decides the structure. The consumer is told only when it is a
    // memory table; any other consumer hears nothing.
    if (!Command || Command != FSelectCommand.get()) return;
    if (auto* mt = dynamic_cast<TCustomMemTableEh*>(FDataDriverConsumer)) mt->DriverStructChanged();
}

bool TCustomSQLDataDriverEh::ConnectionIsPostponed() {
    IConnectionProviderEh* p = GetConnectionProvider();
    // Without a provider, a connection is never postponed.
    return p ? p->ConnectionIsPostponed() : false;
}

void TCustomSQLDataDriverEh::AddPostponedActivationDataSet(TDataSet* ADataSet) {
    // Dropped when there is no provider.
    if (IConnectionProviderEh* p = GetConnectionProvider()) p->AddPostponedActivationDataSet(ADataSet);
}

void TCustomSQLDataDriverEh::AdjustDataStruct(TFields*, TMTDataStructEh* DataStruct) {
    // A line "AUTO_INCREMENT_FIELD=ID" marks the structure's field ID as auto-increment. A missing
    // line, an unknown name or a field that is not a numeric data field leaves the structure
    // unchanged.
    const String name = FSpecParams->Values(QStringLiteral("AUTO_INCREMENT_FIELD"));
    if (name.isEmpty()) return;
    if (auto* f = dynamic_cast<TMTNumericDataFieldEh*>(DataStruct->FindField(name)))
        f->SetAutoIncrement(true);
}

bool TCustomSQLDataDriverEh::UpdateFieldAllowed(TUpdateStatus UpdateStatus, const String& FieldName) {
    // Example: with "AUTO_INCREMENT_FIELD=ID", an inserted record does not write ID, while a
    // modified record may still write it.
    return !(UpdateStatus == usInserted &&
             FieldName == FSpecParams->Values(QStringLiteral("AUTO_INCREMENT_FIELD")));
}

void TCustomSQLDataDriverEh::DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) {
    // A driver that reads through a provider data set takes the base class path instead of the
    // select command.
    if (FProviderDataSet) {
        TDataDriverEh::DefaultProduceDataReader(DataSet, FreeOnEof);
        return;
    }
    ExecuteCommand(SelectCommand(), DataSet, FreeOnEof);
    // An inactive cursor is opened here. If Open raises, an owned cursor is freed and the
    // reference cleared, so the caller never receives a half-opened data set.
    if (DataSet && !DataSet->Active()) {
        try {
            DataSet->Open();
        } catch (...) {
            if (FreeOnEof) DataSet->Free();
            DataSet = nullptr;
            throw;
        }
    }
}

void TCustomSQLDataDriverEh::DefaultBuildDataStruct(TMTDataStructEh* DataStruct) {
    // With a reader or provider data set, the structure comes from the base class instead.
    if (FReaderDataSet || FProviderDataSet) {
        TDataDriverEh::DefaultBuildDataStruct(DataStruct);
        return;
    }
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    ExecuteCommand(SelectCommand(), cursor, freeOnEof);
    // A missing cursor is an error, because there are no fields to build the structure from.
    if (!cursor) throw Exception(QStringLiteral("SelectCommand.Execute does not get DataSet"));
    // Open, build, adjust and close run inside FreeCursorAfter, so an owned cursor is freed even
    // when Open or the build raises. AdjustDataStruct runs after the build because it looks the
    // auto-increment field up in the built structure.
    FreeCursorAfter(cursor, freeOnEof, [&] {
        cursor->Open();
        DataStruct->BuildStructFromFields(cursor->Fields());
        AdjustDataStruct(cursor->Fields(), DataStruct);
        cursor->Close();
    });
}

// Answers true as soon as one select parameter differs from the same-named field in DataSet's
// current row; parameters with no such field are skipped. The base command has no parameters, so
// for it this answers false.
bool TCustomSQLDataDriverEh::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
    if (FProviderDataSet) return TDataDriverEh::RefreshReaderParamsFromCursor(DataSet);
    TParams* params = SelectCommand()->GetParams();
    if (!params) return false;
    for (int i = 0; i < params->Count(); ++i) {
        TParam* p = params->Items(i);
        if (TField* f = DataSet->FindField(p->Name()))
            if (!VariantsEqual(p->Value(), f->AsVariant())) return true;
    }
    return false;
}

void TCustomSQLDataDriverEh::SetReaderParamsFromCursor(TDataSet* DataSet) {
    if (FProviderDataSet) {
        TDataDriverEh::SetReaderParamsFromCursor(DataSet);
        return;
    }
    TParams* params = SelectCommand()->GetParams();
    if (params) {
        DataSet->FieldDefs()->Update();
        for (int i = 0; i < params->Count(); ++i) {
            TParam* p = params->Items(i);
            p->AssignField(DataSet->FieldByName(p->Name()));
            p->SetBound(false);
        }
    }
    // Called even when params is null, which the base command's SetParams ignores.
    SelectCommand()->SetParams(params);
}

int TCustomSQLDataDriverEh::ExecuteCommand(TCustomSQLCommandEh* Command, TDataSet*& Cursor, bool& FreeOnEof) {
    // An assigned event replaces the default path entirely, and its return value is the result.
    if (OnExecuteCommand) return OnExecuteCommand(this, Command, Cursor, FreeOnEof);
    return DefaultExecuteCommand(Command, Cursor, FreeOnEof);
}

int TCustomSQLDataDriverEh::DefaultExecuteCommand(TCustomSQLCommandEh* Command, TDataSet*& Cursor,
                                                  bool& FreeOnEof) {
    // With a connection, the command's own Execute asks the provider and then the resolver.
    if (HaveDataConnection()) return Command->Execute(Cursor, FreeOnEof);
    // A design-time database has no meaning without a form designer; nothing is registered.
    bool processed = false;
    int result = -1;
    // Without a connection, the resolver is asked first.
    if (TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver())
        result = resolver->ExecuteCommand(this, Command, Cursor, FreeOnEof, processed);
    // When the resolver leaves the command unprocessed, Command->Execute offers it once more and
    // sets NothingExecuted. When the resolver does process it here, Execute is never called and
    // NothingExecuted keeps its earlier value; DoUpdateRecord resets the flag beforehand for that
    // reason.
    if (!processed) result = Command->Execute(Cursor, FreeOnEof);
    return result;
}

// The change goes to the provider, then the resolver, then server-specific operations or
// DoUpdateRecord. The provider and resolver report no row count, so the result is 0 whenever
// either processes it. The base resolver always ends with Processed true, so the last step runs
// only when no resolver is installed or an overriding one leaves Processed false.
int TCustomSQLDataDriverEh::DefaultUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    bool processed = false;
    int result = 0;
    if (IConnectionProviderEh* p = GetConnectionProvider())
        p->UpdateRecord(this, MemTableData, MemRec, processed);
    if (!processed)
        if (TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver())
            resolver->UpdateRecord(this, MemTableData, MemRec, processed);
    if (!processed) {
        if (TServerSpecOperationsEh* ops = InternalGetServerSpecOperations())
            result = ops->UpdateRecord(this, MemTableData, MemRec);
        else
            result = DoUpdateRecord(MemTableData, MemRec);
    }
    return result;
}

int TCustomSQLDataDriverEh::DoUpdateRecord(TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec) {
    // With FResolveToDataSet set, the base class resolves the change instead of SQL.
    if (FResolveToDataSet) return TDataDriverEh::DefaultUpdateRecord(MemTableData, MemRec);
    const TUpdateStatus st = MemRec->UpdateStatus();
    const TDynaSQLOptionsEh opts = FDynaSQLParams->Options();
    // Example: a modified record with dsoDynamicSQLUpdateEh in Options gets a generated statement,
    // and one without it uses UpdateCommand. Any other status, such as an unmodified record,
    // selects no command.
    const bool dynamic = (st == usModified && opts.Contains(dsoDynamicSQLUpdateEh)) ||
                         (st == usInserted && opts.Contains(dsoDynamicSQLInsertEh)) ||
                         (st == usDeleted && opts.Contains(dsoDynamicSQLDeleteEh));
    TCustomSQLCommandEh* command = nullptr;
    if (dynamic) {
        GenerateDynamicSQLCommand(MemRec, ServiceCommand());
        // A generated text with no lines leaves command null, so the change is skipped with result
        // 0.
        if (ServiceCommand()->CommandText()->Count() > 0) command = ServiceCommand();
    } else if (st == usModified)
        command = UpdateCommand();
    else if (st == usInserted)
        command = InsertCommand();
    else if (st == usDeleted)
        command = DeleteCommand();
    // Returns 0 without executing or raising anything.
    if (!command) return 0;
    // A generated update or delete without a key condition would change every row of the
    // table, not the one record.
    if (dynamic && st != usInserted) {
        TStringList keys;
        // Example: "ID, CODE" gives two names and passes, while an empty string gives none and
        // raises before anything is executed. The check applies only to generated updates and
        // deletes, after the statement has been generated.
        keys.SetCommaText(FDynaSQLParams->KeyFields());
        if (keys.Count() == 0)
            DatabaseError(QStringLiteral("DynaSQLParams.KeyFields is empty: a generated statement would "
                                         "change every row of table ") +
                          FDynaSQLParams->UpdateTable());
    }
    // Parameters take the record's current values.
    command->RefreshParams(MemRec, dvvValueEh);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    int result = 0;
    FreeCursorAfter(cursor, freeOnEof, [&] {
        // Cleared first, because when an event or the resolver runs the command, Execute is never
        // called and an earlier command's flag would otherwise remain.
        command->ResetNothingExecuted();
        // The result is read as the number of rows changed. A result of 0 raises for each status,
        // while a negative count such as -1 passes these checks.
        result = ExecuteCommand(command, cursor, freeOnEof);
        // Without a connection, a resolver or an event that runs it, the change was not made.
        if (command->NothingExecuted())
            DatabaseError(QStringLiteral("No connection executed the statement: the record was not applied"));
        // A statement that changed no row did not apply the change: the row is gone or was
        // changed by someone else, or the database ignored the insert (a conflict clause, a
        // trigger). Reported as a database error so that the change is kept, and no key of
        // another row is taken for the record.
        if (result == 0 && st == usInserted)
            DatabaseError(QStringLiteral("The database inserted no row: the record was not applied"));
        if (result == 0 && (st == usModified || st == usDeleted))
            DatabaseError(QStringLiteral("Record not found or changed"));
        // Fetched inside the lambda while the cursor is still alive; FreeCursorAfter frees an
        // owned cursor only after this.
        GetBackUpdatedValues(MemRec, command, cursor);
    });
    return result;
}

void TCustomSQLDataDriverEh::GetBackUpdatedValues(TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                  TDataSet* ResDataSet) {
    // An assigned event replaces the default fetch.
    if (OnGetBackUpdatedValues)
        OnGetBackUpdatedValues(this, MemRec, Command, ResDataSet);
    else
        DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
}

void TCustomSQLDataDriverEh::DefaultGetUpdatedServerValues(TMemoryRecordEh* MemRec,
                                                           TCustomSQLCommandEh* Command,
                                                           TDataSet* ResDataSet) {
    // Offered to the provider, then the resolver, then the driver's own operations, each only if
    // the previous step left Processed false. With no operations anywhere, nothing is fetched.
    bool processed = false;
    if (IConnectionProviderEh* p = GetConnectionProvider())
        p->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, processed);
    if (!processed)
        if (TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver())
            resolver->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, processed);
    if (!processed)
        if (TServerSpecOperationsEh* ops = InternalGetServerSpecOperations())
            ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
}

void TCustomSQLDataDriverEh::AssignRecordFromCursor(TMemoryRecordEh* MemRec, TDataValueVersionEh Version,
                                                    TDataSet* Cursor) {
    // The name map belongs to the reader; this cursor gets its own and leaves none behind.
    FDataToRecFields.clear();
    // The map is cleared on the error path as well, so a failing assignment leaves nothing from
    // this cursor for the next reader.
    try {
        // md is null when the record belongs to no list, and is passed on as it is.
        TMemTableDataEh* md = MemRec->RecordsList() ? MemRec->RecordsList()->MemTableData() : nullptr;
        for (int i = 0; i < MemRec->DataStruct()->Count(); ++i)
            AssignFieldValue(md, MemRec, i, Version, Cursor);
    } catch (...) {
        FDataToRecFields.clear();
        throw;
    }
    FDataToRecFields.clear();
}

void TCustomSQLDataDriverEh::DefaultRefreshRecord(TMemoryRecordEh* MemRecord) {
    // With FResolveToDataSet set, the base class does the refresh.
    if (FResolveToDataSet) {
        TDataDriverEh::DefaultRefreshRecord(MemRecord);
        return;
    }
    // Parameters come from the record's oldest version, and the fresh row is written back to that
    // same version.
    GetrecCommand()->RefreshParams(MemRecord, dvvOldestValue);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    FreeCursorAfter(cursor, freeOnEof, [&] {
        ExecuteCommand(GetrecCommand(), cursor, freeOnEof);
        // The cursor is opened if needed. A missing or empty cursor raises inside FreeCursorAfter,
        // so an owned cursor is still freed.
        if (cursor && !cursor->Active()) cursor->Open();
        if (!cursor || cursor->IsEmpty())
            throw Exception(QStringLiteral("There are no fresh record on server"));
        AssignRecordFromCursor(MemRecord, dvvOldestValue, cursor);
    });
}

bool TCustomSQLDataDriverEh::OrderByTextSupported() {
    return FMacroVars->SpecMacrosUsages().Contains(smuUseSortOrderMacroEh);
}

bool TCustomSQLDataDriverEh::FilterTextSupported() {
    return FMacroVars->SpecMacrosUsages().Contains(smuUseFilterMacroEh);
}

void TCustomSQLDataDriverEh::ApplyFilterText(const String& FilterText) {
    TSpecMacrosEh* sm = FMacroVars->SpecMacros();
    const TSpecMacrosUsagesEh usages = FMacroVars->SpecMacrosUsages();
    // Example: "A=1" becomes "WHERE A=1" with smuFilterAsWhereClauseEh, or "AND (A=1)" with
    // smuFilterWithANDPrecedingEh; when both are set, WHERE wins. With neither flag, the macro
    // value keeps its previous content. An empty text clears the value.
    if (FilterText.isEmpty())
        sm->SetFilterMacroValue(String());
    else if (usages.Contains(smuFilterAsWhereClauseEh))
        sm->SetFilterMacroValue(QStringLiteral("WHERE ") + FilterText);
    else if (usages.Contains(smuFilterWithANDPrecedingEh))
        sm->SetFilterMacroValue(QStringLiteral("AND (") + FilterText + QStringLiteral(")"));
}

void TCustomSQLDataDriverEh::ApplyOrderByText(const String& OrderByText) {
    TSpecMacrosEh* sm = FMacroVars->SpecMacros();
    const TSpecMacrosUsagesEh usages = FMacroVars->SpecMacrosUsages();
    // Example: "NAME" becomes "ORDER BY NAME" or ", NAME". Precedence, empty text and the case
    // with no flag work as in ApplyFilterText.
    if (OrderByText.isEmpty())
        sm->SetSortOrderMacroValue(String());
    else if (usages.Contains(smuSortOrderAsOrderByClauseEh))
        sm->SetSortOrderMacroValue(QStringLiteral("ORDER BY ") + OrderByText);
    else if (usages.Contains(smuSortOrderWithCommaPrecedingEh))
        sm->SetSortOrderMacroValue(QStringLiteral(", ") + OrderByText);
}

void TCustomSQLDataDriverEh::GenerateDynamicSQLCommand(TMemoryRecordEh* MemRecord,
                                                       TCustomSQLCommandEh* Command) {
    // Operations come from the driver first, then from the resolver's field (its
    // OnGetServerSpecOperations event is not consulted), then from the process default.
    TServerSpecOperationsEh* ops = InternalGetServerSpecOperations();
    if (!ops)
        if (TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver())
            ops = resolver->ServerSpecOperations();
    if (!ops) ops = DefaultServerSpecOperations();
    ops->GenerateDynaSQLCommand(MemRecord, Command);
}

void TCustomSQLDataDriverEh::SetDesignDataBase(TComponent* Value) {
    // Setting the same value again does nothing, so the notification is never registered twice.
    if (Value == FDesignDataBase) return;
    if (FDesignDataBase) FDesignDataBase->RemoveFreeNotification(this);
    FDesignDataBase = Value;
    if (Value) Value->FreeNotification(this);
}

TComponent* TCustomSQLDataDriverEh::GetDesignDataBase() {
    // A provider's design database takes precedence over the one set here.
    if (IConnectionProviderEh* p = GetConnectionProvider()) return p->GetDesignDataBase();
    return FDesignDataBase;
}

TComponent* TCustomSQLDataDriverEh::ForceGetNewDesignDataBase() {
    // No design-database getters exist without a form designer.
    return FDesignDataBase;
}

TCustomSQLDataDriverEh* TCustomSQLDataDriverEh::CreateDesignCopy() {
    // The copy has no owner, so the caller must free it. Values are copied through the Set...
    // methods, which Assign into the copy's own commands and lists.
    auto* copy = Create<TCustomSQLDataDriverEh>(nullptr);
    copy->SetSelectCommand(SelectCommand());
    copy->SetUpdateCommand(UpdateCommand());
    copy->SetInsertCommand(InsertCommand());
    copy->SetDeleteCommand(DeleteCommand());
    copy->SetGetrecCommand(GetrecCommand());
    copy->SetSpecParams(SpecParams());
    copy->SetDynaSQLParams(DynaSQLParams());
    return copy;
}

void TCustomSQLDataDriverEh::AssignFromDesignDriver(TCustomSQLDataDriverEh* DesignDataDriver) {
    SetSelectCommand(DesignDataDriver->SelectCommand());
    SetUpdateCommand(DesignDataDriver->UpdateCommand());
    SetInsertCommand(DesignDataDriver->InsertCommand());
    SetDeleteCommand(DesignDataDriver->DeleteCommand());
    SetGetrecCommand(DesignDataDriver->GetrecCommand());
    SetSpecParams(DesignDataDriver->SpecParams());
    SetDynaSQLParams(DesignDataDriver->DynaSQLParams());
    SetMacroVars(DesignDataDriver->MacroVars());
}

// ---------------------------------------------------------------------------------------------
// TSQLDataDriverResolver

int TSQLDataDriverResolver::ExecuteCommand(TCustomSQLDataDriverEh* SQLDataDriver,
                                           TCustomSQLCommandEh* Command, TDataSet*& Cursor, bool& FreeOnEof,
                                           bool& Processed) {
    // Without an event, the resolver runs nothing and reports Processed false with -1; an assigned
    // event sets Processed itself.
    if (OnExecuteCommand) return OnExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
    Processed = false;
    return -1;
}

TServerSpecOperationsEh* TSQLDataDriverResolver::GetServerSpecOperations(bool& Processed) {
    // With an event, the event decides. Without one, Processed becomes true only when operations
    // are set; a null field leaves Processed as the caller had it.
    if (OnGetServerSpecOperations) return OnGetServerSpecOperations(Processed);
    if (FServerSpecOperations) Processed = true;
    return FServerSpecOperations;
}

void TSQLDataDriverResolver::UpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver,
                                          TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec,
                                          bool& Processed) {
    // When the event leaves Processed false, DefaultUpdateRecord runs and in this class always
    // sets it true, so this resolver processes every change offered to it.
    if (OnUpdateRecord) OnUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
    if (!Processed) DefaultUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
}

void TSQLDataDriverResolver::DefaultUpdateRecord(TCustomSQLDataDriverEh* SQLDataDriver,
                                                 TMemTableDataEh* MemTableData, TMemoryRecordEh* MemRec,
                                                 bool& Processed) {
    // The resolver's operations come before the driver's, and the row count from either call is
    // dropped.
    TServerSpecOperationsEh* ops = FServerSpecOperations;
    if (!ops) ops = SQLDataDriver->InternalGetServerSpecOperations();
    if (ops)
        ops->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
    else
        SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
    Processed = true;
}

void TSQLDataDriverResolver::GetBackUpdatedValues(TCustomSQLDataDriverEh* SQLDataDriver,
                                                  TMemoryRecordEh* MemRec, TCustomSQLCommandEh* Command,
                                                  TDataSet* ResDataSet, bool& Processed) {
    if (OnGetBackUpdatedValues)
        OnGetBackUpdatedValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
    else
        DefaultGetUpdatedServerValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
}

void TSQLDataDriverResolver::DefaultGetUpdatedServerValues(TCustomSQLDataDriverEh* SQLDataDriver,
                                                           TMemoryRecordEh* MemRec,
                                                           TCustomSQLCommandEh* Command, TDataSet* ResDataSet,
                                                           bool& Processed) {
    TServerSpecOperationsEh* ops = FServerSpecOperations;
    // Falls back from the resolver's operations to the driver's field, then to its
    // InternalGetServerSpecOperations. With none of them, Processed is left unchanged and nothing
    // is fetched.
    if (!ops) ops = SQLDataDriver->ServerSpecOperations();
    if (!ops) ops = SQLDataDriver->InternalGetServerSpecOperations();
    if (!ops) return;
    ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
    Processed = true;
}

// ---------------------------------------------------------------------------------------------
// Published properties (component streams)

KVT_ENUM_TYPE(TSQLCommandTypeEh, cthSelectQuery, cthUpdateQuery, cthTable, cthStoredProc)
KVT_ENUM_TYPE(TDynaSQLOptionEh, dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh)
KVT_ENUM_TYPE(TSpecMacrosUsageEh, smuUseFilterMacroEh, smuFilterAsWhereClauseEh, smuFilterWithANDPrecedingEh,
              smuUseSortOrderMacroEh, smuSortOrderAsOrderByClauseEh, smuSortOrderWithCommaPrecedingEh)

KVT_PUBLISHED(TCustomSQLCommandEh) {
    using T = TCustomSQLCommandEh;
    // Reading a stream assigns into the existing text, which fires CommandTextChanged.
    P.Prop(
        "CommandText", [](T* c) { return c->CommandText(); },
        [](T* c, TStrings* v) { c->SetCommandText(v); });
    // Written only when it differs from the default type of the command's slot.
    P.Prop(
         "CommandType", [](T* c) { return c->CommandType(); },
         [](T* c, TSQLCommandTypeEh v) { c->SetCommandType(v); })
        .NoDefault()
        .Stored([](T* c) { return c->IsCommandTypeStored(); });
}

KVT_PUBLISHED(TDynaSQLParamsEh) {
    using T = TDynaSQLParamsEh;
    P.Prop(
        "KeyFields", [](T* p) { return p->KeyFields(); }, [](T* p, String v) { p->SetKeyFields(v); });
    P.Prop(
        "UpdateFields", [](T* p) { return p->UpdateFields(); },
        [](T* p, String v) { p->SetUpdateFields(v); });
    P.Prop(
        "UpdateTable", [](T* p) { return p->UpdateTable(); }, [](T* p, String v) { p->SetUpdateTable(v); });
    P.Prop(
         "SkipUnchangedFields", [](T* p) { return p->SkipUnchangedFields(); },
         [](T* p, bool v) { p->SetSkipUnchangedFields(v); })
        .Default(false);
    // These defaults must match the members' initial values, because a stream omits a property
    // equal to its default and reading relies on the initial value.
    P.Prop(
         "Options", [](T* p) { return p->Options(); }, [](T* p, TDynaSQLOptionsEh v) { p->SetOptions(v); })
        .Default(TDynaSQLOptionsEh{});
}

KVT_PUBLISHED(TSpecMacrosEh) {
    using T = TSpecMacrosEh;
    // Written only when it differs from "%Filter%" or "%SortOrder%", the initial names.
    P.Prop(
         "FilterMacroName", [](T* m) { return m->FilterMacroName(); },
         [](T* m, String v) { m->SetFilterMacroName(v); })
        .Stored([](T* m) { return m->IsFilterMacroNameStored(); });
    P.Prop(
         "SortOrderMacroName", [](T* m) { return m->SortOrderMacroName(); },
         [](T* m, String v) { m->SetSortOrderMacroName(v); })
        .Stored([](T* m) { return m->IsSortOrderMacroNameStored(); });
}

KVT_PUBLISHED(TMacroVarsEh) {
    using T = TMacroVarsEh;
    P.Prop(
        "SpecMacros", [](T* m) { return m->SpecMacros(); },
        [](T* m, TSpecMacrosEh* v) { m->SetSpecMacros(v); });
    // Matches the initializer of FSpecMacrosUsages.
    P.Prop(
         "SpecMacrosUsages", [](T* m) { return m->SpecMacrosUsages(); },
         [](T* m, TSpecMacrosUsagesEh v) { m->SetSpecMacrosUsages(v); })
        .Default(TSpecMacrosUsagesEh{smuFilterAsWhereClauseEh, smuSortOrderAsOrderByClauseEh});
    P.Prop(
        "Macros", [](T* m) { return m->Macros(); }, [](T* m, TStringVarsEh* v) { m->SetMacros(v); });
}

KVT_PUBLISHED(TCustomSQLDataDriverEh) {
    using T = TCustomSQLDataDriverEh;
    P.Prop(
        "SelectCommand", [](T* d) { return d->SelectCommand(); },
        [](T* d, TCustomSQLCommandEh* v) { d->SetSelectCommand(v); });
    P.Prop(
        "UpdateCommand", [](T* d) { return d->UpdateCommand(); },
        [](T* d, TCustomSQLCommandEh* v) { d->SetUpdateCommand(v); });
    P.Prop(
        "InsertCommand", [](T* d) { return d->InsertCommand(); },
        [](T* d, TCustomSQLCommandEh* v) { d->SetInsertCommand(v); });
    P.Prop(
        "DeleteCommand", [](T* d) { return d->DeleteCommand(); },
        [](T* d, TCustomSQLCommandEh* v) { d->SetDeleteCommand(v); });
    P.Prop(
        "GetrecCommand", [](T* d) { return d->GetrecCommand(); },
        [](T* d, TCustomSQLCommandEh* v) { d->SetGetrecCommand(v); });
    P.Prop(
        "SpecParams", [](T* d) { return d->SpecParams(); }, [](T* d, TStrings* v) { d->SetSpecParams(v); });
    P.Prop(
        "DynaSQLParams", [](T* d) { return d->DynaSQLParams(); },
        [](T* d, TDynaSQLParamsEh* v) { d->SetDynaSQLParams(v); });
    P.Prop(
        "MacroVars", [](T* d) { return d->MacroVars(); }, [](T* d, TMacroVarsEh* v) { d->SetMacroVars(v); });
}

// Registers the class by name so that component streams can create it.
KVT_REGISTER_CLASS(TCustomSQLDataDriverEh)
