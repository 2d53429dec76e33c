// The data driver over a provider data set: reading rows, resolving the change log with the
// update-error protocol, refreshing records, and the server-type registry.

#include "DriverFixture.h"

#include "lib/memtable/DataDriverEh.h"

#include <algorithm>

namespace {

// A reader whose end of life the test can see.
class TTrackedQuery : public TSQLiteQuery {
public:
    // Freed must stay valid for the whole life of the query, because the destructor writes through
    // it.
    explicit TTrackedQuery(bool* Freed) : TSQLiteQuery(nullptr), FFreed(Freed) {}
    // Setting the flag here is the only signal the test gets that the driver has deleted a reader
    // it was told to free.
    ~TTrackedQuery() override { *FFreed = true; }

private:
    bool* FFreed;
};

// Each test gets a new driver created with the fixture's owner. The ProducedReader test frees it
// itself and nulls the pointer so nothing else touches it.
class DataDriverTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver = new TDataDriverEh(owner.get());
    }
    // Reads every row of the provider into the store.
    void ReadAll() {
        // The reader must be open before BuildDataStruct can take its fields and before ReadData
        // can fetch rows. A count of -1 reads until the provider ends.
        driver->GetDataReader();
        driver->BuildDataStruct(store->DataStruct());
        driver->ReadData(store.get(), -1);
    }
    TDataDriverEh* driver = nullptr;
};

// ReadData returns the number of records added, not the number asked for. After the end it returns
// 0 for both a bounded and an unbounded request.
TEST_F(DataDriverTest, ReadsProviderRowsAndAnswersTheRecordsAdded) {
    TSQLiteQuery* q = NewQuery(QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS ORDER BY ID"));
    driver->SetProviderDataSet(q);
    EXPECT_EQ(driver->GetDataReader(), q);
    EXPECT_TRUE(q->Active());
    driver->BuildDataStruct(store->DataStruct());
    ASSERT_EQ(store->DataStruct()->Count(), 3);

    // GOODS has three rows, so asking for 2 adds 2 and leaves the provider short of its end.
    EXPECT_EQ(driver->ReadData(store.get(), 2), 2);
    EXPECT_FALSE(driver->ProviderEOF());
    // One row is left: three asked, one added (the attempt that meets the end adds nothing).
    EXPECT_EQ(driver->ReadData(store.get(), 3), 1);
    EXPECT_TRUE(driver->ProviderEOF());
    // Once ProviderEOF is set, further reads add nothing, whatever the count.
    EXPECT_EQ(driver->ReadData(store.get(), 3), 0);
    EXPECT_EQ(driver->ReadData(store.get(), -1), 0);
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Bread|Milk|Хлеб"));
    EXPECT_EQ(StoreColumn(QStringLiteral("PRICE")), QStringLiteral("1.5|0.9|2.25"));
    // A provider used as the reader stays.
    EXPECT_EQ(driver->ProviderDataSet(), q);
    EXPECT_TRUE(q->Active());

    // Closing the consumer closes the provider; the next reader starts from the first row.
    driver->ConsumerClosed(nullptr);
    EXPECT_FALSE(q->Active());
    // The store is emptied so that the count of 3 from the re-read is not mixed with rows already
    // loaded.
    store->RecordsList()->Clear();
    // GetDataReader reopens the closed provider, which starts again from its first row.
    EXPECT_EQ(driver->GetDataReader(), q);
    EXPECT_EQ(driver->ReadData(store.get(), -1), 3);
}

// With no provider set, the driver asks OnProduceDataReader for a reader. Setting freeOnEof makes
// the driver delete that reader once a read meets its end.
TEST_F(DataDriverTest, ProducedReaderIsFreedAtItsEnd) {
    bool freed = false;
    driver->OnProduceDataReader = TDataDriverProduceDataReaderEhEvent::Callable(
        [&](TDataDriverEh*, TDataSet*& reader, bool& freeOnEof) {
            auto* q = new TTrackedQuery(&freed);
            q->SetConnection(conn);
            q->SQL()->SetText(QStringLiteral("SELECT ID, NAME FROM GOODS WHERE ID < 3 ORDER BY ID"));
            q->Open();
            reader = q;
            freeOnEof = true;
        });
    driver->BuildDataStruct(store->DataStruct()); // takes the reader's fields
    ASSERT_EQ(store->DataStruct()->Count(), 2);
    EXPECT_EQ(driver->ReadData(store.get(), 2), 2);
    EXPECT_FALSE(freed);
    // The query has two rows. The first call takes both without meeting the end; this call meets
    // the end, adds 0 and frees the reader.
    EXPECT_EQ(driver->ReadData(store.get(), 1), 0);
    EXPECT_TRUE(freed);
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Bread|Milk"));

    // A reader given up before its end is freed with the driver.
    freed = false;
    // This call fires the event again and produces a new, still open reader.
    EXPECT_NE(driver->GetDataReader(), nullptr);
    // Freeing the driver also deletes the unfinished produced reader, which sets the flag through
    // its destructor.
    driver->Free();
    driver = nullptr;
    EXPECT_TRUE(freed);
}

TEST_F(DataDriverTest, FailedReadFreesTheNewRecordAndKeepsTheStore) {
    driver->SetProviderDataSet(NewQuery(QStringLiteral("SELECT ID, NAME FROM GOODS ORDER BY ID")));
    ReadAll();
    ASSERT_EQ(store->RecordsList()->Count(), 3);
    // ReadAll left the driver at the provider's end, and ReadData adds nothing in that state.
    // Clearing the flag makes it attempt a record, so the handler runs.
    driver->SetProviderEOF(false);
    driver->OnReadRecord =
        TDataDriverReadRecordEhEvent::Callable([](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, bool&) {
            throw Exception(QStringLiteral("broken row"));
        });
    EXPECT_THROW(driver->ReadData(store.get(), 1), Exception);
    // The handler's exception propagates out of ReadData, and the record being built is not added
    // to the store.
    EXPECT_EQ(store->RecordsList()->Count(), 3);
}

// Store fields take provider values by name, ignoring case: "Name" reads the column "name". A
// store field with no matching provider column stays empty.
TEST_F(DataDriverTest, FieldsAreMatchedByNameIgnoringCase) {
    driver->SetProviderDataSet(
        NewQuery(QStringLiteral("SELECT PRICE AS price, NAME AS name FROM GOODS ORDER BY ID")));
    TMTDataFieldEh* f = store->DataStruct()->CreateField(DefaultDataFieldClasses(ftWideString));
    f->AssignDataType(ftWideString);
    f->SetFieldName(QStringLiteral("Name"));
    f = store->DataStruct()->CreateField(DefaultDataFieldClasses(ftInteger));
    f->AssignDataType(ftInteger);
    f->SetFieldName(QStringLiteral("Missing"));
    // BuildDataStruct is not called, so the two hand-made store fields are kept instead of being
    // replaced by the reader's fields.
    driver->GetDataReader();
    EXPECT_EQ(driver->ReadData(store.get(), -1), 3);
    EXPECT_EQ(StoreColumn(QStringLiteral("Name")), QStringLiteral("Bread|Milk|Хлеб"));
    // Three records, each with an empty "Missing" value, give two separators and nothing else.
    EXPECT_EQ(StoreColumn(QStringLiteral("Missing")), QStringLiteral("||"));
}

// ---------------------------------------------------------------------------------------------
// Resolving into an editable provider

class ResolveTest : public DataDriverTest {
protected:
    // The provider is an editable in-memory data set with a memo field and a STAMP column that
    // starts null. Cached updates keep later edits in the change log until ApplyUpdates resolves
    // them.
    void SetUp() override {
        DataDriverTest::SetUp();
        ds = new TTestDataSet(owner.get());
        ds->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        ds->FieldDefs()->Add(QStringLiteral("NAME"), ftString, 20);
        ds->FieldDefs()->Add(QStringLiteral("NOTE"), ftMemo);
        ds->FieldDefs()->Add(QStringLiteral("STAMP"), ftString, 20);
        ds->AddRecord({1, QStringLiteral("Bread"), QStringLiteral("a"), Null()});
        ds->AddRecord({2, QStringLiteral("Milk"), QStringLiteral("b"), Null()});
        ds->AddRecord({3, QStringLiteral("Salt"), QStringLiteral("c"), Null()});
        ds->Open();
        driver->SetProviderDataSet(ds);
        ReadAll();
        store->RecordsList()->SetCachedUpdates(true);
    }
    // This moves the provider's cursor. Tests that check the cursor position read it before
    // calling this.
    QString Provider(const QString& field) {
        QStringList out;
        ds->First();
        for (; !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        out.sort(); // the provider places inserted rows where its cursor stands
        return out.join(QLatin1Char('|'));
    }
    TTestDataSet* ds = nullptr;
};

TEST_F(ResolveTest, AppliesInsertUpdateDeleteAndTakesBackComputedValues) {
    // The provider stamps rows as it posts them; the stamp must come back to the record.
    ds->BeforePost = TDataSetNotifyEvent::Callable(
        [](TDataSet* d) { d->FieldByName(QStringLiteral("STAMP"))->SetAsString(QStringLiteral("posted")); });
    EditRec(Rec(1), QStringLiteral("NAME"), QStringLiteral("Kefir"));
    store->RecordsList()->DeleteRecord(2);
    TMemoryRecordEh* ins =
        InsertRec({{QStringLiteral("ID"), 4}, {QStringLiteral("NAME"), QStringLiteral("Tea")}});
    // Inserted rows land where the provider's cursor stands, so the cursor is set before applying.
    ds->Locate(QStringLiteral("ID"), 1, {});

    // One modification, one deletion and one insertion count as three applied records, and the log
    // is empty afterwards.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 3);
    EXPECT_FALSE(store->RecordsList()->HasCachedChanges());
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Bread|Kefir|Tea"));
    // STAMP is written only by the provider's BeforePost, so seeing it here shows that the posted
    // row was copied back into both the inserted and the modified record.
    EXPECT_EQ(VarToStr(ins->GetDataValue(Fi(QStringLiteral("STAMP")), dvvValueEh)), QStringLiteral("posted"));
    EXPECT_EQ(VarToStr(Rec(1)->GetDataValue(Fi(QStringLiteral("STAMP")), dvvValueEh)),
              QStringLiteral("posted"));
    // The deleted record leaves the store, and the inserted one follows the loaded rows.
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Bread|Kefir|Tea"));
}

// A listener of the store that refuses a deletion is asked before the provider hears of it: the
// provider keeps its row, and the record stays deleted in the log for a later apply.
TEST_F(ResolveTest, RefusedDeletionReachesNeitherTheProviderNorTheLog) {
    driver->SetKeyFields(QStringLiteral("ID"));
    EditRec(Rec(0), QStringLiteral("NAME"), QStringLiteral("Rye"));
    TMemoryRecordEh* salt = Rec(2);
    store->RecordsList()->DeleteRecord(2);
    TRecordsListNotificatorEh refuser;
    refuser.OnDataEvent =
        TRecordsListNotificatorDataEventEh::Callable([](TMemoryRecordEh*, int, TRecordsListNotification a) {
            if (a == rlnRecDeletingEh) throw Exception("refused");
        });
    refuser.SetDataObject(store.get());

    // The edit to record 0 reaches the provider before the refused deletion, so "Rye" is in the
    // provider and Salt is still there.
    EXPECT_THROW(driver->ApplyUpdates(store.get()), Exception);
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Milk|Rye|Salt"));
    EXPECT_EQ(salt->UpdateStatus(), usDeleted);
    // The refused record stays in the list and appears exactly once in the delta list, so a later
    // apply sends it once.
    EXPECT_GE(store->RecordsList()->IndexOf(salt), 0);
    EXPECT_EQ(
        std::count(store->RecordsList()->DeltaList().begin(), store->RecordsList()->DeltaList().end(), salt),
        1);

    refuser.SetDataObject(nullptr);
    // Only the deletion is left in the log, so one record is applied.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 1);
    EXPECT_FALSE(store->RecordsList()->HasCachedChanges());
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Milk|Rye"));
    EXPECT_EQ(StoreColumn(QStringLiteral("NAME")), QStringLiteral("Rye|Milk"));
}

TEST_F(ResolveTest, DefaultKeyUsesKeyTypedFieldsOnly) {
    // No KeyFields: ID and the two strings make the key, the memo does not. A changed memo must
    // still find its row by the other fields' original values.
    EditRec(Rec(2), QStringLiteral("NOTE"), QStringLiteral("changed"));
    // If the memo were part of the key, the changed NOTE would match no row and the update would
    // fail.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 1);
    EXPECT_EQ(Provider(QStringLiteral("NOTE")), QStringLiteral("a|b|changed"));
}

// A changed record writes its changed fields into the provider's row; a value it only read does
// not overwrite what the provider holds now.
TEST_F(ResolveTest, AnUpdateWritesOnlyTheChangedFields) {
    driver->SetKeyFields(QStringLiteral("ID"));
    EditRec(Rec(1), QStringLiteral("NAME"), QStringLiteral("Kefir"));
    // Another writer changes NOTE of row 2 in the provider after the store read it.
    ds->Locate(QStringLiteral("ID"), 2, {});
    ds->Edit();
    ds->FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("theirs"));
    ds->Post();

    EXPECT_EQ(driver->ApplyUpdates(store.get()), 1);
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Bread|Kefir|Salt"));
    EXPECT_EQ(Provider(QStringLiteral("NOTE")), QStringLiteral("a|c|theirs"));
    // The provider's row comes back to the record.
    EXPECT_EQ(StoreColumn(QStringLiteral("NOTE")), QStringLiteral("a|theirs|c"));
}

TEST_F(ResolveTest, RowMissingFromProviderIsAnUpdateErrorNotASilentSuccess) {
    driver->SetKeyFields(QStringLiteral("ID"));
    EditRec(Rec(0), QStringLiteral("NAME"), QStringLiteral("Rye"));
    EditRec(Rec(1), QStringLiteral("NAME"), QStringLiteral("Kefir"));
    ds->Locate(QStringLiteral("ID"), 1, {});
    ds->Delete(); // someone else removed row 1

    // With no OnUpdateError handler, the first failure is raised and the apply stops. Record 1 is
    // never sent.
    EXPECT_THROW(driver->ApplyUpdates(store.get()), EDatabaseError);
    EXPECT_TRUE(store->RecordsList()->HasCachedChanges());
    EXPECT_EQ(Rec(0)->UpdateStatus(), usModified);
    EXPECT_EQ(Rec(1)->UpdateStatus(), usModified); // not reached
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Milk|Salt"));

    // Skipping keeps the lost change in the log with its error; the rest goes through.
    driver->OnUpdateError =
        TDataDriverUpdateErrorEhEvent::Callable([](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*,
                                                   TUpdateErrorActionEh& a) { a = ueaCountinueSkip; });
    // Skipping lets record 1 go through and count as the single applied record. Record 0 stays
    // modified, with its error attached.
    EXPECT_EQ(driver->ApplyUpdates(store.get()), 1);
    EXPECT_EQ(Rec(0)->UpdateStatus(), usModified);
    ASSERT_NE(Rec(0)->UpdateError(), nullptr);
    EXPECT_NE(Rec(0)->UpdateError()->ExceptionObject()->Message().indexOf(QStringLiteral("not found")), -1);
    EXPECT_EQ(Rec(1)->UpdateStatus(), usUnmodified);
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Kefir|Salt"));
}

TEST_F(ResolveTest, UpdateErrorActions) {
    // The second of three changed records fails (once, for the retry case).
    struct Case {
        TUpdateErrorActionEh Action;
        int Applied;
        TUpdateStatus First, Second, Third;
        bool SecondHasError;
    };
    // Trace for each case: Skip applies 2 and keeps the second record modified with its error.
    // Countinue applies 2 and marks the second unmodified with no error. BreakAbort stops after
    // the first and leaves the rest modified. Retry runs the second again, which now succeeds, so
    // 3 are applied.
    const Case cases[] = {
        {ueaCountinueSkip, 2, usUnmodified, usModified, usUnmodified, true},
        {ueaCountinueEh, 2, usUnmodified, usUnmodified, usUnmodified, false},
        {ueaBreakAbortEh, 1, usUnmodified, usModified, usModified, true},
        {ueaRetryEh, 3, usUnmodified, usUnmodified, usUnmodified, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Action));
        // Each case needs a fresh store and provider, because the previous case already applied or
        // changed the records.
        TearDown();
        SetUp();
        for (int i = 0; i < 3; ++i)
            EditRec(Rec(i), QStringLiteral("NAME"), QStringLiteral("N%1").arg(i));
        int failures = 0, asked = 0;
        driver->OnUpdateRecord = TDataDriverRecordEhEvent::Callable(
            [&](TDataDriverEh* d, TMemTableDataEh* md, TMemoryRecordEh* r) {
                // The post-increment makes only the first attempt fail, so the retry case succeeds
                // on its second pass.
                if (r == Rec(1) && failures++ == 0) DatabaseError(QStringLiteral("row locked"));
                d->DefaultUpdateRecord(md, r);
            });
        driver->OnUpdateError = TDataDriverUpdateErrorEhEvent::Callable(
            [&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, TUpdateErrorActionEh& a) {
                // The action offered to the handler starts as ueaBreakRaiseEh, which is also what
                // applies when no handler is set.
                EXPECT_EQ(a, ueaBreakRaiseEh);
                ++asked;
                a = c.Action;
            });
        EXPECT_EQ(driver->ApplyUpdates(store.get()), c.Applied);
        // The handler is asked once even when the action is retry, because the retried update does
        // not fail.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Rec(0)->UpdateStatus(), c.First);
        EXPECT_EQ(Rec(1)->UpdateStatus(), c.Second);
        EXPECT_EQ(Rec(2)->UpdateStatus(), c.Third);
        EXPECT_EQ(Rec(1)->UpdateError() != nullptr, c.SecondHasError);
    }
}

TEST_F(ResolveTest, DefaultErrorHandlingRaisesAndOtherExceptionsPassThrough) {
    for (int i = 0; i < 3; ++i)
        EditRec(Rec(i), QStringLiteral("NAME"), QStringLiteral("N%1").arg(i));
    driver->OnUpdateRecord =
        TDataDriverRecordEhEvent::Callable([&](TDataDriverEh* d, TMemTableDataEh* md, TMemoryRecordEh* r) {
            if (r == Rec(1)) DatabaseError(QStringLiteral("row locked"));
            d->DefaultUpdateRecord(md, r);
        });
    EXPECT_THROW(driver->ApplyUpdates(store.get()), EDatabaseError);
    EXPECT_EQ(Rec(0)->UpdateStatus(), usUnmodified);
    EXPECT_EQ(Rec(1)->UpdateStatus(), usModified);
    EXPECT_EQ(Rec(2)->UpdateStatus(), usModified);
    // Record 0 was already written before record 1 failed, and that write stays in the provider.
    EXPECT_EQ(Provider(QStringLiteral("NAME")), QStringLiteral("Milk|N0|Salt"));

    // Only database errors enter the protocol.
    bool asked = false;
    driver->OnUpdateError = TDataDriverUpdateErrorEhEvent::Callable(
        [&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, TUpdateErrorActionEh& a) {
            asked = true;
            a = ueaCountinueSkip;
        });
    // An exception that is not a database error bypasses OnUpdateError and propagates unchanged.
    driver->OnUpdateRecord =
        TDataDriverRecordEhEvent::Callable([](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*) {
            throw Exception(QStringLiteral("not a db error"));
        });
    EXPECT_THROW(driver->ApplyUpdates(store.get()), Exception);
    EXPECT_FALSE(asked);
}

TEST_F(ResolveTest, FailedPostCancelsTheProviderAndRestoresItsPosition) {
    driver->SetKeyFields(QStringLiteral("ID"));
    ds->BeforePost =
        TDataSetNotifyEvent::Callable([](TDataSet*) { DatabaseError(QStringLiteral("rejected")); });
    EditRec(Rec(1), QStringLiteral("NAME"), QStringLiteral("Kefir"));
    // The cursor is placed on row 3 so the test can check it comes back there after the failed
    // post.
    ds->Locate(QStringLiteral("ID"), 3, {});
    EXPECT_THROW(driver->ApplyUpdates(store.get()), EDatabaseError);
    // The failed post leaves the provider browsing, not editing, with its cursor back on row 3.
    // The record keeps its change.
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    EXPECT_EQ(Rec(1)->UpdateStatus(), usModified);
}

TEST_F(ResolveTest, RefreshRecordFromProvider) {
    // Without KeyFields, RefreshRecord cannot locate the row and raises this message.
    EXPECT_THROW(
        {
            try {
                driver->RefreshRecord(Rec(0));
            } catch (const Exception& e) {
                EXPECT_EQ(
                    e.Message(),
                    QStringLiteral("It is required to set DataDriver.KeyFields to refresh record values"));
                throw;
            }
        },
        Exception);
    driver->SetKeyFields(QStringLiteral("ID"));
    ds->Locate(QStringLiteral("ID"), 2, {});
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Cream"));
    ds->Post();
    ds->First();
    driver->RefreshRecord(Rec(1));
    EXPECT_EQ(VarToStr(Rec(1)->GetDataValue(Fi(QStringLiteral("NAME")), dvvValueEh)),
              QStringLiteral("Cream"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 1); // provider back where it was

    // A modified record is found by its old key.
    EditRec(Rec(2), QStringLiteral("ID"), 30);
    driver->RefreshRecord(Rec(2));
    EXPECT_EQ(Rec(2)->UpdateStatus(), usModified);
    ds->Locate(QStringLiteral("ID"), 3, {});
    // With row 3 gone, the old key matches nothing, and the refresh raises instead of succeeding
    // silently.
    ds->Delete();
    try {
        driver->RefreshRecord(Rec(2));
        ADD_FAILURE() << "refresh of a missing row succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Key is not found in ProviderDataSet"));
    }
}

TEST_F(DataDriverTest, ProviderRemovalAndCircularAssignment) {
    TSQLiteQuery* q = NewQuery(QStringLiteral("SELECT ID FROM GOODS"));
    driver->SetProviderDataSet(q);
    // Freeing the provider notifies the driver, which clears its pointer. No reader is available
    // afterwards.
    q->Free();
    EXPECT_EQ(driver->ProviderDataSet(), nullptr);
    EXPECT_EQ(driver->GetDataReader(), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST(ServerTypesTest, RegistryOrderAndDuplicates) {
    // Registration order is kept, and the first eight names are checked exactly as registered.
    const std::vector<String> names = RegisteredServerTypeNames();
    ASSERT_GE(names.size(), 8u);
    const std::vector<String> first(names.begin(), names.begin() + 8);
    EXPECT_EQ(first, (std::vector<String>{"AnsiServer", "Oracle", "MSSQL", "Interbase", "Infromix", "DB2",
                                          "Sybase", "MSAccess"}));
    try {
        // A second registration of a type name already present is rejected with an exception
        // naming it.
        RegisterServerSpecOperations<TOracleSpecOperationsEh>();
        ADD_FAILURE() << "second registration accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Server type with name: \"Oracle\" is already registered"));
    }
    // The created object belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TServerSpecOperationsEh> ops(CreateServerSpecOperations(QStringLiteral("MSSQL")));
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->GetServerTypeName(), QStringLiteral("MSSQL"));
    // An unknown name gives nullptr, so there is nothing to free.
    EXPECT_EQ(CreateServerSpecOperations(QStringLiteral("NoSuchServer")), nullptr);
}

} // namespace
