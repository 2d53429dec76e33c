// The SQL data driver against SQLite: reading through the select command with macros, applying
// cached changes with fixed and generated statements, server-generated keys, refreshing a
// record, and update errors.

#include "DriverFixture.h"

#include "lib/toolscore/DynVarsEh.h"
#include "platform/classes/ComponentStreams.h"

namespace {

// Joins every line of the list with a newline, so a multi-line command text can be compared as one
// string; an empty list gives an empty string.
QString Lines(TStrings* s) {
    QStringList out;
    for (int i = 0; i < s->Count(); ++i)
        out << s->Strings(i);
    return out.join(QLatin1Char('\n'));
}

void SetText(TStrings* s, const QString& text) {
    s->SetText(text);
}

// Builds on DriverFixture's connection and store: a SQLite connection provider and driver, both
// owned by the fixture's owner, are wired together. The default select orders by ID, so Rec(0),
// Rec(1) and Rec(2) are the rows with IDs 1, 2 and 3, which later expectations rely on.
class SQLDriverTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        provider = new TSQLiteConnectionProviderEh(owner.get());
        provider->SetConnection(conn);
        driver = Create<TSQLiteDataDriverEh>(owner.get());
        driver->SetConnectionProvider(provider);
        // The expectations show the fixture rows as ID 1 Bread 1.5, ID 2 Milk 0.9 and ID 3 Хлеб
        // 2.25.
        SetText(driver->SelectSQL(), QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS ORDER BY ID"));
    }
    // The order matters: the reader is opened first, the structure is built from it, and then
    // every row is read (the three-row expectations show that -1 sets no limit). Cached updates
    // are switched on only after the read, so the delta log starts empty and holds only the test's
    // own changes.
    void ReadAll() {
        driver->GetDataReader();
        driver->BuildDataStruct(store->DataStruct());
        driver->ReadData(store.get(), -1);
        store->RecordsList()->SetCachedUpdates(true);
    }
    // Hand-written statements. The update and delete find the row by :OLD_ID, the key as it was
    // before the edit, so a record whose ID itself changed is still found.
    void FixedStatements() {
        SetText(driver->InsertSQL(),
                QStringLiteral("INSERT INTO GOODS (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)"));
        SetText(driver->UpdateSQL(),
                QStringLiteral("UPDATE GOODS SET ID = :ID, NAME = :NAME, PRICE = :PRICE WHERE ID = :OLD_ID"));
        SetText(driver->DeleteSQL(), QStringLiteral("DELETE FROM GOODS WHERE ID = :OLD_ID"));
    }
    // Asks the driver to generate all three statement kinds from the table name, the key list and
    // the field list, instead of using fixed text.
    void DynamicStatements() {
        TDynaSQLParamsEh* p = driver->DynaSQLParams();
        p->SetUpdateTable(QStringLiteral("GOODS"));
        p->SetKeyFields(QStringLiteral("ID"));
        p->SetUpdateFields(QStringLiteral("ID, NAME, PRICE"));
        p->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
    }
    TSQLiteConnectionProviderEh* provider = nullptr;
    TSQLiteDataDriverEh* driver = nullptr;
};

TEST(SQLCommandTest, DefaultsAndNoExecutor) {
    // A bare driver with no connection provider, no resolver handler and no execute event.
    std::unique_ptr<TCustomSQLDataDriverEh> d(Create<TCustomSQLDataDriverEh>(nullptr));
    EXPECT_FALSE(d->ResolveToDataSet());
    EXPECT_EQ(d->SelectCommand()->CommandType(), cthSelectQuery);
    EXPECT_EQ(d->GetrecCommand()->CommandType(), cthSelectQuery);
    // Only the select and the getrec commands default to cthSelectQuery; the three change commands
    // default to cthUpdateQuery.
    for (TCustomSQLCommandEh* c : {d->UpdateCommand(), d->InsertCommand(), d->DeleteCommand()}) {
        EXPECT_EQ(c->CommandType(), cthUpdateQuery);
        // A command type equal to its command's default is not stored; the stream test below shows
        // that only a changed type is written.
        EXPECT_FALSE(c->IsCommandTypeStored());
    }
    d->SelectCommand()->SetCommandType(cthTable);
    EXPECT_TRUE(d->SelectCommand()->IsCommandTypeStored());
    EXPECT_EQ(d->SelectCommand()->GetNamePath(), QStringLiteral("SQLCommand"));

    SetText(d->SelectSQL(), QStringLiteral("SELECT 1"));
    // The cursor starts as a non-null pointer that is never dereferenced, so the test can show
    // that ExecuteCommand sets it to nullptr when nothing produces a cursor.
    TDataSet* cursor = reinterpret_cast<TDataSet*>(1);
    bool freeOnEof = false;
    // With nothing to run the command, the result is -1.
    EXPECT_EQ(d->ExecuteCommand(d->SelectCommand(), cursor, freeOnEof), -1);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(d->HaveDataConnection());

    // With no reader open, BuildDataStruct runs the select command, and a missing cursor is raised
    // with the message below.
    std::unique_ptr<TMemTableDataEh> md(new TMemTableDataEh(nullptr));
    try {
        d->BuildDataStruct(md->DataStruct());
        ADD_FAILURE() << "structure built without a cursor";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SelectCommand.Execute does not get DataSet"));
    }
}

TEST_F(SQLDriverTest, ReadsThroughTheSelectCommandWithMacros) {
    TMacroVarsEh* mv = driver->MacroVars();
    // %TABLE% is an ordinary macro; %Filter% and %SortOrder% are the special filter and sort
    // macros.
    SetText(driver->SelectSQL(), QStringLiteral("SELECT ID, NAME, PRICE FROM %TABLE% %Filter% %SortOrder%"));
    mv->Macros()->CreateDynVar(QStringLiteral("%TABLE%"), QStringLiteral("GOODS"));
    // Scanning the command texts collects nothing: the list is left as it was.
    std::vector<String> found{QStringLiteral("kept")};
    mv->ScanAllForMacros(found);
    EXPECT_EQ(found, std::vector<String>{QStringLiteral("kept")});
    // The filter and sort texts are stored as special macro values even while the usages do not
    // allow them to be substituted.
    driver->ApplyFilterText(QStringLiteral("PRICE > 1"));
    driver->ApplyOrderByText(QStringLiteral("PRICE DESC"));
    // At the default usages the special macros are prepared but not substituted.
    EXPECT_FALSE(driver->FilterTextSupported());
    // At the default usages the filter value gets a "WHERE " prefix.
    EXPECT_EQ(mv->SpecMacros()->FilterMacroValue(), QStringLiteral("WHERE PRICE > 1"));
    EXPECT_EQ(Lines(driver->FinalSelectSQL()),
              QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS %Filter% %SortOrder%"));

    // Adding both usages switches substitution on: %Filter% becomes "WHERE PRICE > 1" and
    // %SortOrder% becomes "ORDER BY PRICE DESC" in the final text.
    mv->SetSpecMacrosUsages(mv->SpecMacrosUsages() +
                            TSpecMacrosUsagesEh{smuUseFilterMacroEh, smuUseSortOrderMacroEh});
    EXPECT_TRUE(driver->FilterTextSupported());
    EXPECT_TRUE(driver->OrderByTextSupported());
    EXPECT_EQ(Lines(driver->FinalSelectSQL()),
              QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS WHERE PRICE > 1 ORDER BY PRICE DESC"));

    ReadAll();
    // The filter drops ID 2 (price 0.9), and descending price puts ID 3 (2.25) before ID 1 (1.5),
    // giving this order of names.
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Хлеб|Bread"));
    EXPECT_TRUE(driver->ProviderEOF());

    // A changed macro value forms the final text again.
    driver->ApplyFilterText(QString());
    mv->Macros()->DynVar(QStringLiteral("%TABLE%"))->SetValue(QStringLiteral("GOODS G"));
    EXPECT_EQ(Lines(driver->FinalSelectSQL()),
              QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS G  ORDER BY PRICE DESC"));

    // The other prefixes.
    mv->SetSpecMacrosUsages(
        {smuUseFilterMacroEh, smuFilterWithANDPrecedingEh, smuSortOrderWithCommaPrecedingEh});
    driver->ApplyFilterText(QStringLiteral("ID = 1"));
    driver->ApplyOrderByText(QStringLiteral("NAME"));
    // The AND prefix wraps the filter in parentheses, and the comma prefix goes before the sort
    // text.
    EXPECT_EQ(mv->SpecMacros()->FilterMacroValue(), QStringLiteral("AND (ID = 1)"));
    EXPECT_EQ(mv->SpecMacros()->SortOrderMacroValue(), QStringLiteral(", NAME"));

    // A final text already formed follows a new macro name, set directly or by Assign.
    SetText(driver->SelectSQL(), QStringLiteral("SELECT * FROM GOODS WHERE 1=1 %F%"));
    EXPECT_EQ(Lines(driver->FinalSelectSQL()), QStringLiteral("SELECT * FROM GOODS WHERE 1=1 %F%"));
    // Renaming the filter macro forms the final text again without setting SelectSQL again, so %F%
    // is now replaced with the AND-prefixed filter.
    mv->SpecMacros()->SetFilterMacroName(QStringLiteral("%F%"));
    EXPECT_EQ(Lines(driver->FinalSelectSQL()), QStringLiteral("SELECT * FROM GOODS WHERE 1=1 AND (ID = 1)"));
    TSpecMacrosEh defaults(nullptr);
    // Assigning a default-constructed instance brings back the default filter macro name, so %F%
    // is left as literal text again.
    mv->SpecMacros()->Assign(&defaults);
    EXPECT_EQ(Lines(driver->FinalSelectSQL()), QStringLiteral("SELECT * FROM GOODS WHERE 1=1 %F%"));
}

TEST(MacroTest, SubstituteMacro) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // Worked example for "%Filter%%%Filter%": the first name followed by "%" is kept as "%Filter%"
    // and that "%" is consumed, then the second "%Filter%" is substituted. In "%Filter%%Filter%"
    // the consumed "%" is the first character of the second name, so only "Filter%" is left after
    // it.
    const Case cases[] = {
        {"select * from t %Filter% order by 1", "select * from t WHERE a=1 order by 1"},
        {"where x like '%Filter%%'", "where x like '%Filter%'"}, // a following "%" keeps the name
        {"%Filter%%Filter%", "%Filter%Filter%"},                 // adjacent names read as the escape
        {"%Filter%%%Filter%", "%Filter%WHERE a=1"},
        {"no macro here", "no macro here"},
        {"%filter% is case-sensitive", "%filter% is case-sensitive"},
        {"", ""},
    };
    // Matching is case-sensitive and an empty text stays empty, as the last two cases show.
    for (const Case& c : cases)
        EXPECT_EQ(TMacroVarsEh::SubstituteMacro(QString::fromUtf8(c.Text), QStringLiteral("%Filter%"),
                                                QStringLiteral("WHERE a=1")),
                  QString::fromUtf8(c.Expected))
            << c.Text;
    // The value is not searched again, and an empty name changes nothing.
    EXPECT_EQ(TMacroVarsEh::SubstituteMacro(QStringLiteral("%M% %M%"), QStringLiteral("%M%"),
                                            QStringLiteral("%M%x")),
              QStringLiteral("%M%x %M%x"));
    // With an empty macro name the text is returned unchanged.
    EXPECT_EQ(TMacroVarsEh::SubstituteMacro(QStringLiteral("abc"), QString(), QStringLiteral("x")),
              QStringLiteral("abc"));
}

TEST_F(SQLDriverTest, StructureFromTheSelectMarksTheAutoIncrementField) {
    // SpecParams holds name=value pairs; AUTO_INCREMENT_FIELD names the column the server fills
    // in.
    driver->SpecParams()->SetValues(QStringLiteral("AUTO_INCREMENT_FIELD"), QStringLiteral("ID"));
    driver->BuildDataStruct(store->DataStruct()); // no reader yet: the select runs for the structure
    ASSERT_EQ(store->DataStruct()->Count(), 3);
    EXPECT_TRUE(store->DataStruct()->FieldByName(QStringLiteral("ID"))->AutoIncrement());
    EXPECT_FALSE(store->DataStruct()->FieldByName(QStringLiteral("PRICE"))->AutoIncrement());
    // The auto-increment field may be written by updates but is refused for inserts; the name
    // match is case-sensitive.
    EXPECT_TRUE(driver->UpdateFieldAllowed(usModified, QStringLiteral("ID")));
    EXPECT_FALSE(driver->UpdateFieldAllowed(usInserted, QStringLiteral("ID")));
    EXPECT_TRUE(driver->UpdateFieldAllowed(usInserted, QStringLiteral("id"))); // exact comparison
}

// ---------------------------------------------------------------------------------------------
// Generated statements

TEST_F(SQLDriverTest, GeneratedStatements) {
    ReadAll();
    TDynaSQLParamsEh* p = driver->DynaSQLParams();
    p->SetUpdateTable(QStringLiteral("GOODS"));
    p->SetKeyFields(QStringLiteral("ID"));
    p->SetUpdateFields(QStringLiteral("NAME,PRICE"));
    // The service command is used as a scratch target for each generated statement; every
    // generated kind is an update-type command.
    TCustomSQLCommandEh* cmd = driver->ServiceCommand();
    auto generate = [&](TMemoryRecordEh* r) {
        driver->GenerateDynamicSQLCommand(r, cmd);
        EXPECT_EQ(cmd->CommandType(), cthUpdateQuery);
        return Lines(cmd->CommandText());
    };

    TMemoryRecordEh* ins =
        InsertRec({{QStringLiteral("ID"), 9}, {QStringLiteral("NAME"), QStringLiteral("Tea")}});
    // The insert lists ID as well as NAME and PRICE, although UpdateFields names only NAME and
    // PRICE.
    EXPECT_EQ(generate(ins),
              QStringLiteral("insert into GOODS\n  (ID, NAME, PRICE)\nvalues\n  (:ID, :NAME, :PRICE)"));

    // With unchanged fields skipped, only NAME, the field that was edited, goes into the set part;
    // the row is found by the old key.
    p->SetSkipUnchangedFields(true);
    EditRec(Rec(0), QStringLiteral("NAME"), QStringLiteral("Rye"));
    EXPECT_EQ(generate(Rec(0)), QStringLiteral("update GOODS\nset\n NAME = :NAME\nwhere\n ID = :OLD_ID"));
    // A value the record only read is not written back, whatever the setting says.
    p->SetSkipUnchangedFields(false);
    EXPECT_EQ(generate(Rec(0)), QStringLiteral("update GOODS\nset\n NAME = :NAME\nwhere\n ID = :OLD_ID"));
    // A space-separated key list is accepted; each key gives its own OLD_ condition, joined with
    // "and".
    p->SetKeyFields(QStringLiteral("ID NAME"));
    store->RecordsList()->DeleteRecord(1);
    // The deleted record is the last entry of the delta log, and its statement is a delete.
    EXPECT_EQ(generate(store->RecordsList()->DeltaList().back()),
              QStringLiteral("delete from GOODS\nwhere\n ID = :OLD_ID and\n NAME = :OLD_NAME"));
    // No key: no where part.
    p->SetKeyFields(QString());
    EXPECT_EQ(generate(Rec(0)), QStringLiteral("update GOODS\nset\n NAME = :NAME"));

    // An unchanged modified record with unchanged fields skipped gives no statement.
    p->SetSkipUnchangedFields(true);
    // Setting NAME back to its read value leaves no changed field, so nothing is generated.
    EditRec(Rec(0), QStringLiteral("NAME"), QStringLiteral("Bread"));
    EXPECT_EQ(generate(Rec(0)), QString());
    // A listed field the record lacks is refused when changes are looked for.
    p->SetUpdateFields(QStringLiteral("NAME,\"NO SUCH\""));
    try {
        generate(Rec(0));
        ADD_FAILURE() << "unknown field accepted";
    } catch (const Exception& e) {
        // The message quotes both the bad name and the whole field list.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Invalid field name \"NO SUCH\" in field list \"NAME,\"NO SUCH\"\""));
    }
}

TEST_F(SQLDriverTest, GeneratedColumnListsWrapAndLeaveOutTheAutoIncrementField) {
    ReadAll();
    TDynaSQLParamsEh* p = driver->DynaSQLParams();
    p->SetUpdateTable(QStringLiteral("T"));
    p->SetUpdateFields(
        QStringLiteral("FIELD00001,FIELD00002,FIELD00003,FIELD00004,FIELD00005,FIELD00006,FIELD00007"));
    TMemoryRecordEh* ins = InsertRec({{QStringLiteral("ID"), 9}});
    // None of the FIELD0000n names exist in the record, yet the insert is generated from the
    // listed names.
    driver->GenerateDynamicSQLCommand(ins, driver->ServiceCommand());
    // The column and value lists wrap: here the seventh name goes to a continuation line that
    // starts with "   , ".
    EXPECT_EQ(
        Lines(driver->ServiceCommand()->CommandText()),
        QStringLiteral("insert into T\n"
                       "  (FIELD00001, FIELD00002, FIELD00003, FIELD00004, FIELD00005, FIELD00006\n"
                       "   , FIELD00007)\n"
                       "values\n"
                       "  (:FIELD00001, :FIELD00002, :FIELD00003, :FIELD00004, :FIELD00005, :FIELD00006\n"
                       "   , :FIELD00007)"));

    // Once ID is the auto-increment field, it is left out of the generated insert even though
    // UpdateFields lists it.
    driver->SpecParams()->SetValues(QStringLiteral("AUTO_INCREMENT_FIELD"), QStringLiteral("ID"));
    p->SetKeyFields(QStringLiteral("ID"));
    p->SetUpdateFields(QStringLiteral("ID,NAME"));
    driver->GenerateDynamicSQLCommand(ins, driver->ServiceCommand());
    EXPECT_EQ(Lines(driver->ServiceCommand()->CommandText()),
              QStringLiteral("insert into T\n  (NAME)\nvalues\n  (:NAME)"));
}

// ---------------------------------------------------------------------------------------------
// Applying cached changes to SQLite

TEST_F(SQLDriverTest, AppliesChangesWithFixedStatements) {
    ReadAll();
    FixedStatements();
    EditRec(Rec(0), QStringLiteral("ID"), 10); // the key itself changes: found by :OLD_ID
    EditRec(Rec(0), QStringLiteral("NAME"), QStringLiteral("Rye"));
    store->RecordsList()->DeleteRecord(1);
    InsertRec({{QStringLiteral("ID"), 4},
               {QStringLiteral("NAME"), QStringLiteral("Tea")},
               {QStringLiteral("PRICE"), Null()}});

    // One edited record, one delete and one insert are applied, so the count is 3.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 3);
    EXPECT_FALSE(store->RecordsList()->HasCachedChanges());
    // Column reads the table as "ID:value" pairs. ID 1 became 10 with its new name, ID 2 was
    // deleted, 4 was inserted, and 3 is untouched.
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("3:Хлеб|4:Tea|10:Rye"));
    // The Null price of the inserted row shows as an empty value.
    EXPECT_EQ(Column(QStringLiteral("PRICE")), QStringLiteral("3:2.25|4:|10:1.5"));
}

TEST_F(SQLDriverTest, AppliesGeneratedStatementsAndTakesTheServerKey) {
    driver->SpecParams()->SetValues(QStringLiteral("AUTO_INCREMENT_FIELD"), QStringLiteral("ID"));
    // The SQLite server-specific operations let the driver fetch the key the server gave the
    // inserted row.
    TSQLiteSpecOperationsEh ops;
    driver->SetServerSpecOperations(&ops);
    ReadAll();
    DynamicStatements();
    driver->DynaSQLParams()->SetSkipUnchangedFields(true);

    TMemoryRecordEh* ins =
        InsertRec({{QStringLiteral("NAME"), QStringLiteral("Tea")}, {QStringLiteral("PRICE"), 3.5}});
    EditRec(Rec(0), QStringLiteral("PRICE"), 1.75);
    // Rec(1) already holds "Milk", so with unchanged fields skipped no statement runs for it, yet
    // it is still counted below.
    EditRec(Rec(1), QStringLiteral("NAME"), QStringLiteral("Milk")); // unchanged: nothing to run
    store->RecordsList()->DeleteRecord(2);

    // The insert, two edits and one delete make 4, including the edit that ran no statement.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 4);
    EXPECT_FALSE(store->RecordsList()->HasCachedChanges());
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("1:Bread|2:Milk|4:Tea"));
    EXPECT_EQ(Column(QStringLiteral("PRICE")), QStringLiteral("1:1.75|2:0.9|4:3.5"));
    // The key the server assigned to the new row is copied back into the record's ID field.
    EXPECT_EQ(ins->GetDataValue(Fi(QStringLiteral("ID")), dvvValueEh).AsInteger(), 4);
}

TEST_F(SQLDriverTest, GeneratedUpdateOrDeleteWithoutAKeyIsRefused) {
    ReadAll();
    DynamicStatements();
    // With no key fields, a generated update or delete would have no where part.
    driver->DynaSQLParams()->SetKeyFields(QString());
    EditRec(Rec(0), QStringLiteral("PRICE"), 9.5);
    store->RecordsList()->DeleteRecord(1);
    // The handler answers every failure with ueaCountinueSkip, so the apply goes on and each
    // failed record stays in the log.
    driver->OnUpdateError =
        TDataDriverUpdateErrorEhEvent::Callable([&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*,
                                                    TUpdateErrorActionEh& a) { a = ueaCountinueSkip; });
    // Run, either statement would have changed or deleted every row of the table.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 0);
    EXPECT_EQ(Column(QStringLiteral("PRICE")), QStringLiteral("1:1.5|2:0.9|3:2.25"));
    ASSERT_EQ(store->RecordsList()->DeltaList().size(), 2u);
    for (TMemoryRecordEh* r : store->RecordsList()->DeltaList()) {
        ASSERT_NE(r->UpdateError(), nullptr);
        const QString msg = r->UpdateError()->ExceptionObject()->Message();
        // Each record keeps its own error object, whose message names the empty key list.
        EXPECT_NE(msg.indexOf(QStringLiteral("KeyFields is empty")), -1) << msg.toStdString();
    }
}

TEST_F(SQLDriverTest, RefreshesARecordThroughTheGetrecCommand) {
    ReadAll();
    // The getrec statement finds the row by the record's old ID.
    SetText(driver->GetrecSQL(), QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS WHERE ID = :OLD_ID"));
    // The row is changed directly on the server, behind the store's back.
    conn->ExecSQL(QStringLiteral("UPDATE GOODS SET NAME = 'Kefir', PRICE = 1.1 WHERE ID = 2"));
    // RefreshRecord replaces the store values of Rec(1) with the row the getrec command returned.
    driver->RefreshRecord(Rec(1));
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Bread|Kefir|Хлеб"));
    EXPECT_EQ(StoreColumn(QStringLiteral("PRICE")), QStringLiteral("1.5|1.1|2.25"));

    // Once the row is gone, the refresh raises and the store keeps the values of the last refresh.
    conn->ExecSQL(QStringLiteral("DELETE FROM GOODS WHERE ID = 2"));
    try {
        driver->RefreshRecord(Rec(1));
        ADD_FAILURE() << "refresh of a missing row succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("There are no fresh record on server"));
    }
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Bread|Kefir|Хлеб"));
}

TEST_F(SQLDriverTest, UpdateErrorsFromTheServer) {
    ReadAll();
    FixedStatements();
    EditRec(Rec(0), QStringLiteral("PRICE"), 1.6);
    // The delta log now holds the edit of ID 1, this insert, and the edit of ID 3, in that order.
    InsertRec(
        {{QStringLiteral("ID"), 5}, {QStringLiteral("NAME"), QStringLiteral("Milk")}}); // duplicate name
    EditRec(Rec(2), QStringLiteral("PRICE"), 2.5);
    conn->ExecSQL(QStringLiteral("DELETE FROM GOODS WHERE ID = 3")); // the edited row is gone

    // Default: the first failure is raised; what was applied before it stays applied.
    EXPECT_THROW(driver->ApplyUpdates(store.get()), EDatabaseError);
    EXPECT_EQ(Column(QStringLiteral("PRICE")), QStringLiteral("1:1.6|2:0.9"));
    EXPECT_EQ(Rec(0)->UpdateStatus(), usUnmodified);
    EXPECT_EQ(Rec(2)->UpdateStatus(), usModified);

    std::vector<QString> errors;
    // The handler records the ID of each failing record and skips it.
    driver->OnUpdateError = TDataDriverUpdateErrorEhEvent::Callable(
        [&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh* r, TUpdateErrorActionEh& a) {
            errors.push_back(VarToStr(r->GetDataValue(Fi(QStringLiteral("ID")), dvvValueEh)));
            a = ueaCountinueSkip;
        });
    // Both remaining changes fail, so 0 are applied.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 0);
    // The constraint failure and the update that changed no row both stay in the log.
    EXPECT_EQ(errors, (std::vector<QString>{QStringLiteral("5"), QStringLiteral("3")}));
    EXPECT_EQ(Rec(2)->UpdateStatus(), usModified);
    ASSERT_NE(Rec(2)->UpdateError(), nullptr);
    // An update that changed no row is reported with a "not found" message.
    EXPECT_NE(Rec(2)->UpdateError()->ExceptionObject()->Message().indexOf(QStringLiteral("not found")), -1);
    EXPECT_EQ(store->RecordsList()->DeltaList().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Key queries of the other server types, answered by the resolver

class ServerKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary directory is only checked; the database lives in memory.
        ASSERT_TRUE(dir.isValid());
        conn = new TSQLiteConnection(nullptr);
        conn->SetDatabaseName(QStringLiteral(":memory:"));
        resolver = GetSQLDataDriverResolver();
        resolver->OnExecuteCommand = TResolverExecuteCommandEhEvent::Callable(
            [this](TCustomSQLDataDriverEh*, TCustomSQLCommandEh* c, TDataSet*& cursor, bool& freeOnEof,
                   bool& processed) -> int {
                const QString text = Lines(c->FinalCommandText());
                log.push_back(text);
                processed = true;
                // Non-select commands report one affected row and return no cursor.
                if (c->CommandType() != cthSelectQuery) return 1;
                auto* q = new TSQLiteQuery(nullptr);
                q->SetConnection(conn);
                q->SQL()->SetText(QStringLiteral("SELECT 77"));
                q->Open();
                cursor = q;
                freeOnEof = true;
                return -1;
            });
    }
    void TearDown() override {
        // The resolver comes from a global getter and outlives the fixture, so the handler that
        // captures this is cleared before the fixture goes away.
        resolver->OnExecuteCommand = TResolverExecuteCommandEhEvent();
        delete conn;
    }
    QTemporaryDir dir;
    TSQLiteConnection* conn = nullptr;
    TSQLDataDriverResolver* resolver = nullptr;
    std::vector<QString> log;
};

TEST_F(ServerKeyTest, QueriesBeforeAndAfterTheInsert) {
    struct Case {
        const char* Server;
        const char* Params;
        std::vector<QString> Log;
    };
    const QString ins = QStringLiteral("insert-statement");
    // Each server kind lists the statements it runs, in order, around the insert: Oracle and
    // Interbase query their sequence or generator before the insert, MSSQL, MSAccess and Infromix
    // query the identity after it, Interbase also queries the generator after it, and AnsiServer
    // and DB2 run only the insert.
    const Case cases[] = {
        {"AnsiServer", "AUTO_INCREMENT_FIELD=ID", {ins}},
        {"Oracle",
         "SEQUENCE=S_GOODS\nSEQUENCE_FIELD=ID",
         {QStringLiteral("SELECT S_GOODS.currval FROM dual"), ins}},
        {"MSSQL", "AUTO_INCREMENT_FIELD=ID", {ins, QStringLiteral("SELECT @@IDENTITY")}},
        {"MSAccess", "AUTO_INCREMENT_FIELD=ID", {ins, QStringLiteral("SELECT @@IDENTITY")}},
        {"Interbase",
         "GENERATOR=G_GOODS\nGENERATOR_FIELD=ID",
         {QStringLiteral("SELECT GEN_ID(G_GOODS, 1) FROM RDB$DATABASE"), ins,
          QStringLiteral("SELECT GEN_ID(G_GOODS, 0) FROM RDB$DATABASE")}},
        {"Infromix",
         "AUTO_INCREMENT_FIELD=ID",
         {ins, QStringLiteral("select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1")}},
        {"DB2", "AUTO_INCREMENT_FIELD=ID", {ins}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Server);
        log.clear();
        std::unique_ptr<TServerSpecOperationsEh> ops(
            CreateServerSpecOperations(QString::fromLatin1(c.Server)));
        ASSERT_NE(ops, nullptr);
        std::unique_ptr<TCustomSQLDataDriverEh> d(Create<TCustomSQLDataDriverEh>(nullptr));
        d->SetServerSpecOperations(ops.get());
        d->SpecParams()->SetText(QString::fromLatin1(c.Params));
        SetText(d->InsertSQL(), ins);
        std::unique_ptr<TMemTableDataEh> md(new TMemTableDataEh(nullptr));
        // Two integer fields: ID at index 0 and NAME at index 1.
        for (const char* name : {"ID", "NAME"}) {
            TMTDataFieldEh* f = md->DataStruct()->CreateField(DefaultDataFieldClasses(ftInteger));
            f->AssignDataType(ftInteger);
            f->SetFieldName(QString::fromLatin1(name));
        }
        md->RecordsList()->SetCachedUpdates(true);
        TMemoryRecordEh* r = md->RecordsList()->NewRecord();
        // Only NAME is set, so ID starts empty and can show whether a key was copied in.
        r->SetDataValue(1, dvvValueEh, 5);
        r->Post();

        EXPECT_EQ(d->ApplyUpdates(md.get()), 1);
        EXPECT_EQ(log, c.Log);
        // A key is expected only when some query ran beside the insert; then the 77 returned by
        // the handler's select lands in ID.
        const bool keyed = c.Log.size() > 1;
        EXPECT_EQ(VarToStr(r->GetDataValue(0, dvvValueEh)), keyed ? QStringLiteral("77") : QString());
    }
}

} // namespace

namespace {

TEST_F(SQLDriverTest, SettingsTravelInAComponentStream) {
    driver->SetName(QStringLiteral("GoodsDriver"));
    provider->SetName(QStringLiteral("Provider"));
    driver->GetrecCommand()->SetCommandType(cthTable);
    driver->SetKeyFields(QStringLiteral("ID"));
    driver->DynaSQLParams()->SetUpdateTable(QStringLiteral("GOODS"));
    driver->DynaSQLParams()->SetOptions({dsoDynamicSQLDeleteEh});
    driver->MacroVars()->SetSpecMacrosUsages({smuUseFilterMacroEh, smuFilterWithANDPrecedingEh});
    driver->MacroVars()->SpecMacros()->SetFilterMacroName(QStringLiteral("%F%"));
    driver->MacroVars()->Macros()->CreateDynVar(QStringLiteral("%T%"), QStringLiteral("GOODS"));

    // The driver is written in binary, then converted to text only so the form can be searched.
    TMemoryStream bin;
    WriteComponent(&bin, driver);
    bin.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(&bin, &text);
    const QString form =
        QString::fromUtf8(QByteArray(static_cast<const char*>(text.Memory()), int(text.Size())));
    // Only the command type that differs from its command's default is written.
    EXPECT_EQ(form.count(QStringLiteral("CommandType")), 1) << form.toStdString();
    EXPECT_NE(form.indexOf(QStringLiteral("GetrecCommand.CommandType = cthTable")), -1) << form.toStdString();
    // The sort macro name still has its default value, so it is not written.
    EXPECT_EQ(form.indexOf(QStringLiteral("SortOrderMacroName")), -1);
    // The connection provider is written as a reference by its component name.
    EXPECT_NE(form.indexOf(QStringLiteral("ConnectionProvider = Provider")), -1);

    // The original is renamed before the copy, created under the same owner, reads the stream that
    // carries the name GoodsDriver.
    driver->SetName(QStringLiteral("Written"));
    auto* copy = Create<TSQLiteDataDriverEh>(owner.get());
    bin.SetPosition(0);
    ReadComponent(&bin, copy);
    EXPECT_EQ(copy->GetrecCommand()->CommandType(), cthTable);
    // The update command's type was not written, so the copy keeps the default.
    EXPECT_EQ(copy->UpdateCommand()->CommandType(), cthUpdateQuery);
    EXPECT_EQ(copy->KeyFields(), QStringLiteral("ID"));
    EXPECT_EQ(copy->DynaSQLParams()->UpdateTable(), QStringLiteral("GOODS"));
    EXPECT_EQ(copy->DynaSQLParams()->Options(), TDynaSQLOptionsEh{dsoDynamicSQLDeleteEh});
    EXPECT_EQ(copy->MacroVars()->SpecMacrosUsages(),
              (TSpecMacrosUsagesEh{smuUseFilterMacroEh, smuFilterWithANDPrecedingEh}));
    EXPECT_EQ(copy->MacroVars()->SpecMacros()->FilterMacroName(), QStringLiteral("%F%"));
    EXPECT_EQ(copy->MacroVars()->Macros()->Str(QStringLiteral("%T%")), QStringLiteral("GOODS"));
}

} // namespace

namespace {

// A connection provider that records what it is offered and processes nothing.
class TDecliningProvider : public IConnectionProviderEh {
public:
    std::vector<QString>* Log = nullptr;
    int ExecuteCommand(TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*&, bool&, bool&) override {
        Log->push_back(QStringLiteral("provider execute"));
        // This return value is dropped because processed stays false; the driver's result below
        // comes from the resolver.
        return 5;
    }
    void UpdateRecord(TCustomSQLDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, bool&) override {
        Log->push_back(QStringLiteral("provider update"));
    }
    void GetBackUpdatedValues(TCustomSQLDataDriverEh*, TMemoryRecordEh*, TCustomSQLCommandEh*, TDataSet*,
                              bool&) override {
        Log->push_back(QStringLiteral("provider values"));
    }
    void AddPostponedActivationDataSet(TDataSet*) override {}
    // Reported through the driver: ConnectionIsPostponed on the driver below is true.
    bool ConnectionIsPostponed() override { return true; }
    TComponent* GetDesignDataBase() override { return nullptr; }
};

// Overrides the lookup to return an embedded provider, so no SetConnectionProvider call is needed.
class TProviderDriver : public TCustomSQLDataDriverEh {
public:
    using TCustomSQLDataDriverEh::TCustomSQLDataDriverEh;
    TDecliningProvider Provider;
    IConnectionProviderEh* GetConnectionProvider() override { return &Provider; }
};

TEST(SQLChainTest, ProviderFirstThenResolverThenTheDriver) {
    std::vector<QString> log;
    std::unique_ptr<TProviderDriver> d(Create<TProviderDriver>(nullptr));
    d->Provider.Log = &log;
    EXPECT_TRUE(d->ConnectionIsPostponed());
    TSQLDataDriverResolver* resolver = GetSQLDataDriverResolver();
    // Clears both handlers on the global resolver when the test ends, including an early return
    // from a failed assertion, so later tests start without them.
    struct Restore {
        TSQLDataDriverResolver* R;
        ~Restore() {
            R->OnExecuteCommand = TResolverExecuteCommandEhEvent();
            R->OnUpdateRecord = TResolverUpdateRecordEhEvent();
        }
    } restore{resolver};
    resolver->OnExecuteCommand = TResolverExecuteCommandEhEvent::Callable(
        [&](TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*&, bool&, bool& processed) {
            log.push_back(QStringLiteral("resolver execute"));
            processed = true;
            return 7;
        });
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    // The provider is asked first and declines; the resolver processes the command and its 7 is
    // the result.
    EXPECT_EQ(d->ExecuteCommand(d->SelectCommand(), cursor, freeOnEof), 7);
    EXPECT_EQ(log, (std::vector<QString>{"provider execute", "resolver execute"}));

    // Resolving: the provider declines, the resolver's handler takes the record.
    log.clear();
    resolver->OnUpdateRecord = TResolverUpdateRecordEhEvent::Callable(
        [&](TCustomSQLDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, bool& processed) {
            log.push_back(QStringLiteral("resolver update"));
            processed = true;
        });
    std::unique_ptr<TMemTableDataEh> md(new TMemTableDataEh(nullptr));
    TMTDataFieldEh* f = md->DataStruct()->CreateField(DefaultDataFieldClasses(ftInteger));
    f->AssignDataType(ftInteger);
    f->SetFieldName(QStringLiteral("ID"));
    md->RecordsList()->SetCachedUpdates(true);
    TMemoryRecordEh* r = md->RecordsList()->NewRecord();
    r->SetDataValue(0, dvvValueEh, 1);
    r->Post();
    // The provider declines the update and the resolver's handler takes the record, so one change
    // is applied.
    EXPECT_EQ(d->ApplyUpdates(md.get()), 1);
    EXPECT_EQ(log, (std::vector<QString>{"provider update", "resolver update"}));

    // Without the handler the default resolver runs the driver's own statement.
    log.clear();
    // With no update handler, the default resolver runs the driver's delete statement itself.
    resolver->OnUpdateRecord = TResolverUpdateRecordEhEvent();
    SetText(d->DeleteSQL(), QStringLiteral("delete"));
    md->RecordsList()->DeleteRecord(0);
    EXPECT_EQ(d->ApplyUpdates(md.get()), 1);
    // Running the delete asks the provider and then the resolver's execute handler, and afterwards
    // the provider is offered the updated values.
    EXPECT_EQ(log, (std::vector<QString>{"provider update", "provider execute", "resolver execute",
                                         "provider values"}));
}

TEST(SQLChainTest, ChangeThatNothingExecutesStaysInTheLog) {
    std::unique_ptr<TCustomSQLDataDriverEh> d(Create<TCustomSQLDataDriverEh>(nullptr));
    SetText(d->UpdateSQL(), QStringLiteral("UPDATE T SET ID = :ID WHERE ID = :OLD_ID"));
    std::unique_ptr<TMemTableDataEh> md(new TMemTableDataEh(nullptr));
    TMTDataFieldEh* f = md->DataStruct()->CreateField(DefaultDataFieldClasses(ftInteger));
    f->AssignDataType(ftInteger);
    f->SetFieldName(QStringLiteral("ID"));
    TMemoryRecordEh* r = md->RecordsList()->NewRecord();
    r->SetDataValue(0, dvvValueEh, 1);
    r->Post();
    // Cached updates are switched on after the first post, so only the following edit enters the
    // log.
    md->RecordsList()->SetCachedUpdates(true);
    r->Edit();
    r->SetDataValue(0, dvvValueEh, 2);
    r->Post();
    // No provider, no resolver handler, no event: nothing ran the statement.
    EXPECT_THROW(d->ApplyUpdates(md.get()), EDatabaseError);
    EXPECT_EQ(r->UpdateStatus(), usModified);
    EXPECT_TRUE(md->RecordsList()->HasCachedChanges());

    // An event that runs the statement applies it.
    d->OnExecuteCommand = TDataDriverExecuteCommandEhEvent::Callable(
        [](TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*&, bool&) { return 1; });
    EXPECT_EQ(d->ApplyUpdates(md.get()), 1);
    EXPECT_FALSE(md->RecordsList()->HasCachedChanges());
}

TEST(SQLChainTest, InstallingAnotherResolver) {
    auto* mine = new TSQLDataDriverResolver;
    // SetSQLDataDriverResolver returns the resolver it replaces, which is restored at the end.
    TSQLDataDriverResolver* old = SetSQLDataDriverResolver(mine);
    EXPECT_EQ(GetSQLDataDriverResolver(), mine);
    bool asked = false;
    mine->OnExecuteCommand = TResolverExecuteCommandEhEvent::Callable(
        [&](TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*&, bool&, bool& processed) {
            asked = true;
            processed = true;
            return 0;
        });
    std::unique_ptr<TCustomSQLDataDriverEh> d(Create<TCustomSQLDataDriverEh>(nullptr));
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    // Execute on a command goes through the installed resolver, whose handler returns 0.
    EXPECT_EQ(d->SelectCommand()->Execute(cursor, freeOnEof), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(SetSQLDataDriverResolver(nullptr), mine);
    // With no resolver installed, nothing runs the command and the result is -1.
    EXPECT_EQ(d->SelectCommand()->Execute(cursor, freeOnEof), -1);
    // The resolver was created here and is deleted here, after it has been uninstalled.
    delete mine;
    // Restoring the old resolver returns the current one, which is nullptr at this point.
    EXPECT_EQ(SetSQLDataDriverResolver(old), nullptr);
}

} // namespace
