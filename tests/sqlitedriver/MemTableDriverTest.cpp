// A memory table over the data drivers: opening reads the rows, cached changes go to the
// server with ApplyUpdates, uncached ones at once, and a record refresh reads the row again.

#include "DriverFixture.h"

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"

namespace {

class TEventLink : public TDataLink {
public:
    std::vector<TDataEvent> Events;
    void DataEvent(TDataEvent Event, NativeInt Info) override {
        Events.push_back(Event);
        TDataLink::DataEvent(Event, Info);
    }
};

class MemTableDriverTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        provider = new TSQLiteConnectionProviderEh(owner.get());
        provider->SetConnection(conn);
        driver = Create<TSQLiteDataDriverEh>(owner.get());
        driver->SetConnectionProvider(provider);
        driver->SetServerSpecOperations(&ops);
        driver->SpecParams()->SetValues(QStringLiteral("AUTO_INCREMENT_FIELD"), QStringLiteral("ID"));
        driver->SelectSQL()->SetText(QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS ORDER BY ID"));
        driver->GetrecSQL()->SetText(QStringLiteral("SELECT ID, NAME, PRICE FROM GOODS WHERE ID = :OLD_ID"));
        TDynaSQLParamsEh* p = driver->DynaSQLParams();
        p->SetUpdateTable(QStringLiteral("GOODS"));
        p->SetKeyFields(QStringLiteral("ID"));
        p->SetUpdateFields(QStringLiteral("ID, NAME, PRICE"));
        p->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
        mt = Create<TMemTableEh>(owner.get());
        mt->SetDataDriver(driver);
    }
    QString Names() {
        QStringList out;
        mt->First();
        for (; !mt->Eof(); mt->Next())
            out << mt->FieldByName(QStringLiteral("ID"))->AsString() + QLatin1Char(':') +
                       mt->FieldByName(QStringLiteral("NAME"))->AsString();
        return out.join(QLatin1Char('|'));
    }
    TSQLiteSpecOperationsEh ops;
    TSQLiteConnectionProviderEh* provider = nullptr;
    TSQLiteDataDriverEh* driver = nullptr;
    TMemTableEh* mt = nullptr;
};

TEST_F(MemTableDriverTest, OpenReadsTheRowsOnDemandOrAllAtOnce) {
    mt->Open();
    EXPECT_EQ(mt->FieldCount(), 3);
    EXPECT_FALSE(driver->ProviderEOF()); // rows arrive as the cursor needs them
    mt->Last();
    EXPECT_EQ(mt->RecordCount(), 3);
    EXPECT_TRUE(driver->ProviderEOF());
    EXPECT_EQ(Names(), QStringLiteral("1:Bread|2:Milk|3:Хлеб"));
    mt->Close();

    mt->SetFetchAllOnOpen(true);
    mt->Open();
    EXPECT_TRUE(driver->ProviderEOF());
    EXPECT_EQ(mt->RecordCount(), 3);
}

TEST_F(MemTableDriverTest, CachedChangesAreAppliedThroughTheDriver) {
    mt->SetFetchAllOnOpen(true);
    mt->SetCachedUpdates(true);
    mt->Open();
    mt->Locate(QStringLiteral("ID"), 2, {});
    mt->Edit();
    mt->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Kefir"));
    mt->Post();
    mt->Locate(QStringLiteral("ID"), 1, {});
    mt->Delete();
    mt->Append();
    mt->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Tea"));
    mt->Post();
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("1:Bread|2:Milk|3:Хлеб")); // nothing sent yet

    EXPECT_EQ(mt->ApplyUpdates(-1), 3);
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("2:Kefir|3:Хлеб|4:Tea"));
    EXPECT_FALSE(mt->HasCachedChanges());
    // The key the server gave the new row is in the table.
    EXPECT_EQ(Names(), QStringLiteral("2:Kefir|3:Хлеб|4:Tea"));
}

TEST_F(MemTableDriverTest, UncachedPostGoesToTheServerAtOnce) {
    mt->SetFetchAllOnOpen(true);
    mt->Open();
    mt->Locate(QStringLiteral("ID"), 3, {});
    mt->Edit();
    mt->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(2.5);
    mt->Post();
    EXPECT_EQ(Column(QStringLiteral("PRICE")), QStringLiteral("1:1.5|2:0.9|3:2.5"));

    // A rejected change raises and leaves the server as it was.
    mt->Edit();
    mt->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Milk"));
    EXPECT_THROW(mt->Post(), EDatabaseError);
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("1:Bread|2:Milk|3:Хлеб"));
}

// The plain driver over a query of the same database: the application resolves the changes
// with its own statements and then refreshes the query, which keeps its cursor's row number.
// The table, still reading that query on demand, gets every row once.
TEST_F(MemTableDriverTest, QueryProviderRefreshedAfterAnApplyGivesEveryRowOnce) {
    conn->ExecSQL(QStringLiteral("INSERT INTO GOODS VALUES (4, 'Salt', 0.5), (5, 'Tea', 3.0)"));
    TSQLiteQuery* q = NewQuery(QStringLiteral("SELECT ID, NAME FROM GOODS ORDER BY ID"));
    auto* plain = new TDataDriverEh(owner.get());
    plain->SetProviderDataSet(q);
    plain->OnUpdateRecord =
        TDataDriverRecordEhEvent::Callable([&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh* r) {
            if (r->UpdateStatus() == usDeleted)
                conn->ExecSQL(QStringLiteral("DELETE FROM GOODS WHERE ID = ?"),
                              {r->GetDataValue(0, dvvOldestValue)});
        });
    mt->SetDataDriver(plain);
    mt->SetCachedUpdates(true);
    mt->Open();
    ASSERT_FALSE(plain->ProviderEOF());
    mt->First();
    mt->Delete();
    EXPECT_EQ(mt->ApplyUpdates(-1), 1);
    q->Refresh();
    EXPECT_EQ(Names(), QStringLiteral("2:Milk|3:Хлеб|4:Salt|5:Tea"));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("2:Milk|3:Хлеб|4:Salt|5:Tea"));
}

TEST_F(MemTableDriverTest, RefreshRecordAndSelectChanges) {
    mt->SetFetchAllOnOpen(true);
    mt->Open();
    TEventLink link;
    auto* src = new TDataSource(owner.get());
    src->SetDataSet(mt);
    link.SetDataSource(src);

    conn->ExecSQL(QStringLiteral("UPDATE GOODS SET NAME = 'Rye' WHERE ID = 1"));
    mt->First();
    mt->RefreshRecord();
    EXPECT_EQ(mt->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Rye"));

    // A new select text tells the open table that its structure may have changed.
    link.Events.clear();
    driver->SelectSQL()->SetText(QStringLiteral("SELECT ID, NAME FROM GOODS"));
    EXPECT_NE(std::find(link.Events.begin(), link.Events.end(), dePropertyChange), link.Events.end());
    link.SetDataSource(nullptr);
}

TEST_F(MemTableDriverTest, DetailRowsAreSelectedWithTheMastersValues) {
    conn->ExecSQL(QStringLiteral("CREATE TABLE ITEMS (GOODS_ID INTEGER, QTY INTEGER)"));
    conn->ExecSQL(QStringLiteral("INSERT INTO ITEMS VALUES (1, 10), (1, 11), (3, 30)"));
    const QString select = QStringLiteral("SELECT GOODS_ID, QTY FROM ITEMS WHERE GOODS_ID = :ID");
    mt->SetFetchAllOnOpen(true);
    mt->Open();
    auto* src = new TDataSource(owner.get());
    src->SetDataSet(mt);

    // The SQL driver's select command, and a provider query of the plain driver.
    auto* sqlDriver = Create<TSQLiteDataDriverEh>(owner.get());
    sqlDriver->SetConnectionProvider(provider);
    sqlDriver->SelectSQL()->SetText(select);
    auto* plainDriver = new TDataDriverEh(owner.get());
    plainDriver->SetProviderDataSet(NewQuery(select));
    for (TDataDriverEh* d : {static_cast<TDataDriverEh*>(sqlDriver), plainDriver}) {
        SCOPED_TRACE(d->ClassName().toStdString());
        mt->First();
        auto* detail = Create<TMemTableEh>(owner.get());
        detail->SetDataDriver(d);
        detail->SetFetchAllOnOpen(true);
        detail->SetMasterDetailSide(mdsOnProviderEh);
        detail->SetMasterSource(src);
        detail->Open();
        auto qty = [&] {
            QStringList out;
            for (detail->First(); !detail->Eof(); detail->Next())
                out << detail->FieldByName(QStringLiteral("QTY"))->AsString();
            return out.join(QLatin1Char('|'));
        };
        EXPECT_EQ(qty(), QStringLiteral("10|11"));
        mt->Next();
        EXPECT_EQ(qty(), QString());
        mt->Next();
        EXPECT_EQ(qty(), QStringLiteral("30"));
        detail->Free();
    }
    src->SetDataSet(nullptr);
}

// A file another program wrote: its texts in Windows-1251 (not UTF-8), a date with more digits
// than the table keeps and one as a day number. Changing only QTY writes back nothing else of
// the row, by the dynamic update that lists every field and by the program's own statement; a
// text key of that kind finds its row to delete.
TEST_F(MemTableDriverTest, ValuesOnlyReadGoBackToTheFileAsTheyWere) {
    conn->ExecSQL(QStringLiteral("CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, NAME TEXT, QTY INTEGER, "
                                 "MADE DATETIME)"));
    const QString rows = QStringLiteral("1:CCEEEBEEEAEE:text:6:2024-05-01T13:45:00.123456Z|"
                                        "2:D5EBE5E1:text:7:2460432.5");
    auto raw = [&] {
        std::unique_ptr<TSQLiteQuery> q(new TSQLiteQuery(nullptr));
        q->SetConnection(conn);
        q->SQL()->SetText(
            QStringLiteral("SELECT ID || ':' || hex(NAME) || ':' || typeof(NAME) || ':' || QTY || "
                           "':' || MADE FROM STOCK ORDER BY ID"));
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->Fields()->Fields(0)->AsString();
        return out.join(QLatin1Char('|'));
    };
    struct Route {
        const char* Name;
        bool Dynamic;
        bool Cached;
    };
    for (const Route& route :
         {Route{"dynamic, cached", true, true}, Route{"dynamic, at once", true, false},
          Route{"own statements, cached", false, true}, Route{"own statements, at once", false, false}}) {
        SCOPED_TRACE(route.Name);
        conn->ExecSQL(QStringLiteral("DELETE FROM STOCK"));
        conn->ExecSQL(QStringLiteral("INSERT INTO STOCK VALUES "
                                     "(1, CAST(X'CCEEEBEEEAEE' AS TEXT), 5, '2024-05-01T13:45:00.123456Z'), "
                                     "(2, CAST(X'D5EBE5E1' AS TEXT), 7, 2460432.5)"));
        driver->SelectSQL()->SetText(QStringLiteral("SELECT ID, NAME, QTY, MADE FROM STOCK ORDER BY ID"));
        TDynaSQLParamsEh* p = driver->DynaSQLParams();
        p->SetUpdateTable(QStringLiteral("STOCK"));
        p->SetUpdateFields(QStringLiteral("ID, NAME, QTY, MADE"));
        p->SetSkipUnchangedFields(false);
        p->SetKeyFields(QStringLiteral("ID"));
        if (route.Dynamic) {
            p->SetOptions({dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
        } else {
            p->SetOptions({});
            driver->UpdateSQL()->SetText(
                QStringLiteral("UPDATE STOCK SET NAME = :NAME, QTY = :QTY WHERE ID = :OLD_ID"));
            driver->DeleteSQL()->SetText(QStringLiteral("DELETE FROM STOCK WHERE NAME = :OLD_NAME"));
        }
        mt->SetFetchAllOnOpen(true);
        mt->SetCachedUpdates(route.Cached);
        mt->Open();
        mt->First();
        mt->Edit();
        mt->FieldByName(QStringLiteral("QTY"))->SetAsInteger(6);
        mt->Post();
        if (route.Cached) {
            EXPECT_EQ(mt->ApplyUpdates(-1), 1);
        }
        EXPECT_EQ(raw(), rows);

        p->SetKeyFields(QStringLiteral("NAME"));
        mt->Last();
        mt->Delete();
        if (route.Cached) {
            EXPECT_EQ(mt->ApplyUpdates(-1), 1);
        }
        EXPECT_EQ(raw(), rows.section(QLatin1Char('|'), 0, 0));
        mt->Close();
        driver->UpdateSQL()->Clear();
        driver->DeleteSQL()->Clear();
    }
}

// The row after a deleted one still waits in the database; the table reads it to stand on, and a
// listener of the store refuses it. The deletion stands, the error reaches the caller, and the
// table is left browsing rows it has, none of its buffers on the deleted record.
TEST_F(MemTableDriverTest, DeleteWhoseNextRowIsRefusedLeavesTheTableSound) {
    const QString rows =
        QStringLiteral("(1, 'Bread', 1.5), (2, 'Milk', 0.9), (3, 'Хлеб', 2.25), (4, 'Salt', 0.5), "
                       "(5, 'Tea', 3.0), (6, 'Rye', 1.2)");
    conn->ExecSQL(QStringLiteral("DELETE FROM GOODS"));
    conn->ExecSQL(QStringLiteral("INSERT INTO GOODS VALUES ") + rows);
    for (const bool cached : {false, true})
        for (const int buffers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << (cached ? "cached" : "at once") << ", buffers " << buffers);
            mt->SetCachedUpdates(cached);
            mt->Open();
            TEventLink link;
            auto* src = new TDataSource(owner.get());
            src->SetDataSet(mt);
            link.SetDataSource(src);
            link.SetBufferCount(buffers);
            mt->First();
            ASSERT_EQ(mt->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bread"));
            ASSERT_FALSE(driver->ProviderEOF());
            TRecordsListNotificatorEh refuser;
            refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
                [](TMemoryRecordEh*, int, TRecordsListNotification a) {
                    if (a == rlnRecAddingEh) throw Exception("refused");
                });
            refuser.SetDataObject(mt->MemTableData());
            const int loaded = mt->MemTableData()->RecordsList()->Count();

            EXPECT_THROW(mt->Delete(), Exception);
            EXPECT_EQ(mt->State(), dsBrowse);
            const QString shown =
                mt->IsEmpty() ? QString() : mt->FieldByName(QStringLiteral("NAME"))->AsString();
            EXPECT_NE(shown, QStringLiteral("Bread"));
            EXPECT_EQ(mt->RecordCount(), loaded - 1);
            if (!cached) {
                EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("2:Milk|3:Хлеб|4:Salt|5:Tea|6:Rye"));
            }

            refuser.SetDataObject(nullptr);
            QStringList rest;
            for (mt->First(); !mt->Eof(); mt->Next())
                rest << mt->FieldByName(QStringLiteral("NAME"))->AsString();
            EXPECT_FALSE(rest.contains(QStringLiteral("Bread")));
            EXPECT_TRUE(rest.contains(QStringLiteral("Rye")));
            link.SetDataSource(nullptr);
            src->Free();
            mt->Close();
            conn->ExecSQL(QStringLiteral("DELETE FROM GOODS"));
            conn->ExecSQL(QStringLiteral("INSERT INTO GOODS VALUES ") + rows);
        }
}

// A sorted table over rows read on demand: a row read later may sort before those shown. It
// reads them all and shows each once in its order, the sort set before or after opening; a
// Delete whose next row a listener of the store refuses leaves it sound, cached or not.
TEST_F(MemTableDriverTest, SortedTableReadingOnDemandShowsEveryRowOnce) {
    const QString rows =
        QStringLiteral("(1, 'Bread', 1.5), (2, 'Milk', 0.9), (3, 'Tea', 2.25), (4, 'Salt', 0.5), "
                       "(5, 'Tea2', 3.0), (6, 'Rye', 1.2), (7, 'Zest', 5)");
    const QString all = QStringLiteral("Zest|Tea2|Tea|Salt|Rye|Milk|Bread");
    auto shown = [&] {
        QStringList out;
        for (mt->First(); !mt->Eof() && out.size() < 20; mt->Next())
            out << mt->FieldByName(QStringLiteral("NAME"))->AsString();
        return out.join(QLatin1Char('|'));
    };
    struct Case {
        const char* Name;
        bool SortAfterOpen;
        bool Delete;
        bool Cached;
        int Buffers;
    };
    for (const Case& c : {Case{"sorted, one buffer", false, false, false, 1},
                          Case{"sorted, three buffers", false, false, false, 3},
                          Case{"sorted once open", true, false, false, 3},
                          Case{"delete, next row refused", false, true, false, 3},
                          Case{"delete, next row refused, cached", false, true, true, 1}}) {
        SCOPED_TRACE(c.Name);
        conn->ExecSQL(QStringLiteral("DELETE FROM GOODS"));
        conn->ExecSQL(QStringLiteral("INSERT INTO GOODS VALUES ") + rows);
        mt->SetSortOrder(c.SortAfterOpen ? QString() : QStringLiteral("NAME DESC"));
        mt->SetCachedUpdates(c.Cached);
        mt->Open();
        TEventLink link;
        auto* src = new TDataSource(owner.get());
        src->SetDataSet(mt);
        link.SetDataSource(src);
        link.SetBufferCount(c.Buffers);
        mt->First();
        if (c.SortAfterOpen) {
            ASSERT_FALSE(driver->ProviderEOF());
            mt->SetSortOrder(QStringLiteral("NAME DESC"));
        }
        if (c.Delete) {
            TRecordsListNotificatorEh refuser;
            refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
                [](TMemoryRecordEh*, int, TRecordsListNotification a) {
                    if (a == rlnRecAddingEh) throw Exception("refused");
                });
            refuser.SetDataObject(mt->MemTableData());
            mt->Delete(); // the rows are all read: none to refuse
            EXPECT_EQ(mt->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Tea2"));
            refuser.SetDataObject(nullptr);
            if (c.Cached) {
                EXPECT_EQ(mt->ApplyUpdates(-1), 1);
            }
            EXPECT_EQ(shown(), all.section(QLatin1Char('|'), 1));
            EXPECT_EQ(Column(QStringLiteral("NAME")),
                      QStringLiteral("1:Bread|2:Milk|3:Tea|4:Salt|5:Tea2|6:Rye"));
        } else {
            EXPECT_EQ(shown(), all);
        }
        link.SetDataSource(nullptr);
        src->Free();
        mt->Close();
        mt->SetSortOrder(QString());
    }
}

// A plain driver resolving into a table over the database (this fixture's table, which writes
// each change through at once): the applying table's store refuses the values that come back
// from the stored row. The row is in the database once, the record leaves the log, and the
// refusal reaches the caller after the apply, not as an update error a handler could retry.
TEST_F(MemTableDriverTest, RowWhoseValuesTheStoreRefusesIsStoredOnce) {
    conn->ExecSQL(QStringLiteral("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, NAME TEXT)"));
    driver->SelectSQL()->SetText(QStringLiteral("SELECT ID, NAME FROM NOTES ORDER BY ID"));
    TDynaSQLParamsEh* p = driver->DynaSQLParams();
    p->SetUpdateTable(QStringLiteral("NOTES"));
    p->SetUpdateFields(QStringLiteral("ID, NAME"));
    auto notes = [&] {
        std::unique_ptr<TSQLiteQuery> q(new TSQLiteQuery(nullptr));
        q->SetConnection(conn);
        q->SQL()->SetText(QStringLiteral("SELECT ID || ':' || NAME FROM NOTES ORDER BY ID"));
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->Fields()->Fields(0)->AsString();
        return out.join(QLatin1Char('|'));
    };
    for (const bool asUpdateError : {false, true}) {
        SCOPED_TRACE(asUpdateError ? "refused with a database error, retried" : "refused");
        conn->ExecSQL(QStringLiteral("DELETE FROM NOTES"));
        conn->ExecSQL(QStringLiteral("INSERT INTO NOTES VALUES (1, 'a')"));
        mt->SetFetchAllOnOpen(true);
        mt->Open();
        auto* plain = new TDataDriverEh(owner.get());
        plain->SetProviderDataSet(mt);
        plain->SetKeyFields(QStringLiteral("ID"));
        if (asUpdateError)
            plain->OnUpdateError =
                TDataDriverUpdateErrorEhEvent::Callable([](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*,
                                                           TUpdateErrorActionEh& a) { a = ueaRetryEh; });
        auto* t = Create<TMemTableEh>(owner.get());
        t->SetDataDriver(plain);
        t->SetCachedUpdates(true);
        t->SetFetchAllOnOpen(true);
        t->Open();
        t->Append();
        t->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("b"));
        t->Post();
        TRecordsListNotificatorEh refuser;
        refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [&](TMemoryRecordEh*, int, TRecordsListNotification a) {
                if (a != rlnRecChangingEh) return;
                if (asUpdateError) DatabaseError(QStringLiteral("refused"));
                throw Exception("refused");
            });
        refuser.SetDataObject(t->MemTableData());

        EXPECT_THROW(t->ApplyUpdates(-1), Exception);
        EXPECT_EQ(notes(), QStringLiteral("1:a|2:b"));
        EXPECT_FALSE(t->HasCachedChanges());
        EXPECT_EQ(t->UpdateStatus(), usUnmodified);
        EXPECT_EQ(t->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("b"));
        refuser.SetDataObject(nullptr);
        EXPECT_EQ(t->ApplyUpdates(-1), 0);
        EXPECT_EQ(notes(), QStringLiteral("1:a|2:b"));
        t->Free();
        plain->Free();
        mt->Close();
    }
}

// The applying table reads on demand from a second table over the provider's store (handed out
// by OnProduceDataReader). A deletion of its first row applied before it read the rest makes it
// miss none of them, with cached updates or at once.
TEST_F(MemTableDriverTest, DeletionAppliedMidFetchThroughASecondTableLosesNoRow) {
    const QString rows =
        QStringLiteral("(1, 'Bread', 1.5), (2, 'Milk', 0.9), (3, 'Хлеб', 2.25), (4, 'Salt', 0.5), "
                       "(5, 'Tea', 3.0), (6, 'Rye', 1.2)");
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cached" : "at once");
        conn->ExecSQL(QStringLiteral("DELETE FROM GOODS"));
        conn->ExecSQL(QStringLiteral("INSERT INTO GOODS VALUES ") + rows);
        mt->SetFetchAllOnOpen(true);
        mt->Open();
        auto* r = Create<TMemTableEh>(owner.get());
        r->SetExternalMemData(mt);
        r->Open();
        auto* plain = new TDataDriverEh(owner.get());
        plain->SetProviderDataSet(mt);
        plain->SetKeyFields(QStringLiteral("ID"));
        plain->OnProduceDataReader = TDataDriverProduceDataReaderEhEvent::Callable(
            [&](TDataDriverEh*, TDataSet*& ds, bool& freeOnEof) {
                r->First();
                ds = r;
                freeOnEof = false;
            });
        auto* t = Create<TMemTableEh>(owner.get());
        t->SetDataDriver(plain);
        t->SetCachedUpdates(cached);
        t->Open();
        t->First();
        ASSERT_FALSE(plain->ProviderEOF());
        t->Delete();
        if (cached) {
            EXPECT_EQ(t->ApplyUpdates(-1), 1);
        }
        QStringList names;
        for (t->First(); !t->Eof(); t->Next())
            names << t->FieldByName(QStringLiteral("NAME"))->AsString();
        EXPECT_EQ(names.join(QLatin1Char('|')), QStringLiteral("Milk|Хлеб|Salt|Tea|Rye"));
        EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("2:Milk|3:Хлеб|4:Salt|5:Tea|6:Rye"));
        t->Free();
        plain->Free();
        r->Free();
        mt->Close();
    }
}

TEST_F(MemTableDriverTest, ProviderDataSetDriverFillsTheTable) {
    auto* plain = new TDataDriverEh(owner.get());
    plain->SetProviderDataSet(NewQuery(QStringLiteral("SELECT NAME, PRICE FROM GOODS WHERE PRICE > 1")));
    mt->SetDataDriver(plain);
    EXPECT_EQ(driver->GetDataDriverConsumer(), nullptr);
    EXPECT_EQ(plain->GetDataDriverConsumer(), mt);
    mt->SetFetchAllOnOpen(true);
    mt->Open();
    EXPECT_EQ(mt->RecordCount(), 2);
    EXPECT_EQ(mt->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bread"));
    // The table cannot be the provider of its own driver.
    EXPECT_THROW(plain->SetProviderDataSet(mt), EDatabaseError);
}

} // namespace
