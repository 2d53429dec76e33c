// A memory table fed by the data driver from another memory table: the rows it reads on demand
// while its changes go back into that same provider, and the rows its store refuses.

#include "MemTableFixture.h"
#include "lib/memtable/DataDriverEh.h"

#include <QStringList>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct DriverTables {
    CompPtr<TComponent> Owner{Create<TComponent>(nullptr)};
    TMemTableEh* Provider = nullptr;
    TDataDriverEh* Driver = nullptr;
    TMemTableEh* T = nullptr;

    // Rows 1..6 named A..F in the provider; the table reads them one at a time.
    explicit DriverTables(const String& ProviderSort = String()) {
        Provider = Create<TMemTableEh>(Owner.get());
        Provider->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Provider->FieldDefs()->Add(QStringLiteral("NAME"), ftString, 10);
        Provider->CreateDataSet();
        for (int i = 1; i <= 6; ++i)
            AppendRow(Provider, {i, QString(QChar(u'A' + i - 1))});
        Provider->SetSortOrder(ProviderSort);
        Driver = new TDataDriverEh(Owner.get());
        Driver->SetProviderDataSet(Provider);
        Driver->SetKeyFields(QStringLiteral("ID"));
        T = Create<TMemTableEh>(Owner.get());
        T->SetDataDriver(Driver);
    }

    // "id:name" of every row of a data set, in its order (the table reads the rest on the way).
    static QString Rows(TDataSet* ds) {
        QStringList out;
        ds->First();
        for (; !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                       ds->FieldByName(QStringLiteral("NAME"))->AsString();
        return out.join(u' ');
    }
};

// Changes applied while the table has read only part of its provider: the provider is also
// the reader, so the apply changes the rows the reader has yet to hand out. Each provider row
// still reaches the table once, whatever the change did to the provider's order and positions.
TEST(MemDataDriver, RowsReadOnDemandArriveOnceWhateverTheApplyChanged) {
    struct Case {
        const char* Name;
        const char* ProviderSort;
        bool Cached;
        void (*Change)(TMemTableEh* T);
        const char* Table;
        const char* Provider;
    };
    auto deleteFirst = [](TMemTableEh* T) {
        T->First();
        T->Delete();
    };
    auto renameFirstToLast = [](TMemTableEh* T) {
        T->First();
        T->Edit();
        T->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Z"));
        T->Post();
    };
    // Append would read the rest first; an insert does not.
    auto insertFirst = [](TMemTableEh* T) {
        T->First();
        T->Insert();
        T->FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
        T->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("C2"));
        T->Post();
    };
    const Case cases[] = {
        {"delete the first row", "", false, deleteFirst, "2:B 3:C 4:D 5:E 6:F", "2:B 3:C 4:D 5:E 6:F"},
        {"delete the first row, cached", "", true, deleteFirst, "2:B 3:C 4:D 5:E 6:F", "2:B 3:C 4:D 5:E 6:F"},
        {"edit moves the row to the end", "NAME", false, renameFirstToLast, "1:Z 2:B 3:C 4:D 5:E 6:F",
         "2:B 3:C 4:D 5:E 6:F 1:Z"},
        {"edit moves the row to the end, cached", "NAME", true, renameFirstToLast, "1:Z 2:B 3:C 4:D 5:E 6:F",
         "2:B 3:C 4:D 5:E 6:F 1:Z"},
        {"insert among the unread rows", "NAME", false, insertFirst, "7:C2 1:A 2:B 3:C 4:D 5:E 6:F",
         "1:A 2:B 3:C 7:C2 4:D 5:E 6:F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        DriverTables d{String::fromLatin1(c.ProviderSort)};
        d.T->SetCachedUpdates(c.Cached);
        d.T->Open();
        ASSERT_FALSE(d.Driver->ProviderEOF());
        c.Change(d.T);
        if (c.Cached) d.T->ApplyUpdates(-1);
        EXPECT_FALSE(d.Driver->ProviderEOF()); // the rest still comes on demand
        EXPECT_EQ(DriverTables::Rows(d.T), QString::fromLatin1(c.Table));
        EXPECT_TRUE(d.Driver->ProviderEOF());
        EXPECT_EQ(DriverTables::Rows(d.Provider), QString::fromLatin1(c.Provider));
    }
}

// A row the store refuses as the driver hands it over: refused before it was attached, the new
// record is freed; refused once attached (the store has it), it stays with the store.
TEST(MemDataDriver, RowRefusedByTheStoreIsFreedUnlessItWasAttached) {
    for (const TRecordsListNotification refusedAt : {rlnRecAddingEh, rlnRecAddedEh}) {
        SCOPED_TRACE(int(refusedAt));
        DriverTables d;
        std::unique_ptr<TMemTableDataEh> store(new TMemTableDataEh(nullptr));
        d.Driver->GetDataReader();
        d.Driver->BuildDataStruct(store->DataStruct());
        std::vector<TMemoryRecordEh*> read;
        d.Driver->OnReadRecord = TDataDriverReadRecordEhEvent::Callable(
            [&](TDataDriverEh* dd, TMemTableDataEh* md, TMemoryRecordEh* r, bool& eof) {
                dd->DefaultReadRecord(md, r, eof);
                if (!eof) read.push_back(r);
            });
        TRecordsListNotificatorEh refuser;
        refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [&](TMemoryRecordEh* r, int, TRecordsListNotification a) {
                if (a == refusedAt && r->GetDataValue(0, dvvValueEh).AsInteger() == 2)
                    throw Exception(QStringLiteral("refused"));
            });
        refuser.SetDataObject(store.get());

        EXPECT_EQ(d.Driver->ReadData(store.get(), 1), 1);
        EXPECT_THROW(d.Driver->ReadData(store.get(), 1), Exception);
        ASSERT_EQ(read.size(), 2u);
        TMemoryRecordEh* refused = read[1];
        const bool attached = refusedAt == rlnRecAddedEh;
        EXPECT_EQ(store->RecordsList()->Count(), attached ? 2 : 1);
        if (attached) {
            EXPECT_EQ(store->RecordsList()->Rec(1), refused);
        }
#if defined(__SANITIZE_ADDRESS__)
        // The record's block goes back to the pool, which poisons it.
        EXPECT_EQ(__asan_address_is_poisoned(refused) != 0, !attached);
#endif
        refuser.SetDataObject(nullptr);
        EXPECT_EQ(d.Driver->ReadData(store.get(), -1), 4);
        EXPECT_EQ(store->RecordsList()->Count(), attached ? 6 : 5);
    }
}

// Cached deletions applied, through the driver or merged without one: few leave the store one
// at a time, many together. Either way the store, its unique index, a second table over it (with
// a filter and its own order) and the provider end up the same; a deletion a listener refuses
// stops the apply there, the deletions before it gone, it and the rest still logged.
TEST(MemDataDriver, AppliedDeletionsLeaveEveryViewOfTheStoreSound) {
    for (const bool driver : {true, false})
        for (const int count : {5, 45}) {
            SCOPED_TRACE(testing::Message()
                         << (driver ? "driver" : "merged") << ", " << count << " deletions");
            CompPtr<TComponent> owner(Create<TComponent>(nullptr));
            auto* provider = Create<TMemTableEh>(owner.get());
            provider->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
            provider->FieldDefs()->Add(QStringLiteral("NAME"), ftString, 10);
            provider->CreateDataSet();
            for (int i = 1; i <= 100; ++i)
                AppendRow(provider, {i, QStringLiteral("n%1").arg(i)});
            auto* t = Create<TMemTableEh>(owner.get());
            t->IndexDefs()->Add(QStringLiteral("byId"), QStringLiteral("ID"), {ixUnique});
            if (driver) {
                auto* d = new TDataDriverEh(owner.get());
                d->SetProviderDataSet(provider);
                d->SetKeyFields(QStringLiteral("ID"));
                t->SetDataDriver(d);
            } else {
                t->LoadFromMemTableEh(provider, -1, lmCopy, {});
            }
            t->SetFetchAllOnOpen(true);
            t->SetCachedUpdates(true);
            t->Open();
            auto* other = Create<TMemTableEh>(owner.get());
            other->SetExternalMemData(t);
            other->SetSortOrder(QStringLiteral("ID DESC"));
            other->SetFilter(QStringLiteral("ID > 90"));
            other->SetFiltered(true);
            other->Open();
            int lists = 0, singles = 0;
            TRecordsListNotificatorEh listener;
            listener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
                [&](TMemoryRecordEh*, int, TRecordsListNotification a) {
                    lists += a == rlnListChangedEh;
                    singles += a == rlnRecDeletedEh;
                });
            listener.SetDataObject(t->MemTableData());
            // The first `count` even IDs from the top (100, 98, ...), then 1 (refused) and 3.
            auto deleteId = [&](int id) {
                ASSERT_TRUE(t->Locate(QStringLiteral("ID"), id, {}));
                t->Delete();
            };
            for (int k = 0; k < count; ++k)
                deleteId(100 - 2 * k);
            const int refusedId = 1;
            deleteId(refusedId);
            deleteId(3);
            TRecordsListNotificatorEh refuser;
            refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
                [&](TMemoryRecordEh* r, int, TRecordsListNotification a) {
                    if (a == rlnRecDeletingEh && r->GetDataValue(0, dvvOldestValue).AsInteger() == refusedId)
                        throw Exception(QStringLiteral("refused"));
                });
            refuser.SetDataObject(t->MemTableData());
            lists = singles = 0;

            EXPECT_THROW(t->ApplyUpdates(-1), Exception);
            const int left = 100 - count;
            EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), left); // 1 and 3 still deleted there
            EXPECT_EQ(t->RecordCount(), left - 2);
            EXPECT_TRUE(t->HasCachedChanges());
            EXPECT_EQ(lists > 0, count > 32);
            EXPECT_EQ(singles, count > 32 ? 0 : count);
            if (driver) {
                EXPECT_EQ(provider->RecordCount(), left);
            }
            QStringList shown;
            for (other->First(); !other->Eof(); other->Next())
                shown << other->FieldByName(QStringLiteral("ID"))->AsString();
            EXPECT_EQ(shown.join(u' '), QStringLiteral("99 97 95 93 91"));
            // The index knows the records left, and the keys of the deleted ones are free.
            EXPECT_TRUE(t->Locate(QStringLiteral("ID"), 2 + (count > 32 ? 0 : 88), {}));
            EXPECT_FALSE(t->Locate(QStringLiteral("ID"), 100, {}));
            AppendRow(t, {100, QStringLiteral("again")});
            EXPECT_THROW(AppendRow(t, {99, QStringLiteral("twice")}), Exception);
            t->Cancel();

            refuser.SetDataObject(nullptr);
            EXPECT_EQ(t->ApplyUpdates(-1), driver ? 3 : 0);
            EXPECT_FALSE(t->HasCachedChanges());
            EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), left - 1);
            if (driver) {
                EXPECT_EQ(provider->RecordCount(), left - 1);
            }
            listener.SetDataObject(nullptr);
        }
}

} // namespace

// Refreshing the current record through the driver: the values read again reach the view as a
// post's do. The calculated values are worked out again, the row takes its sorted place and the
// cursor stays on the record; a filter the new values fail takes the row out.
TEST(MemDataDriver, RefreshedRecordIsPlacedAndCalculatedAgain) {
    EventsTable e;
    e.AppendPair(8, 1);
    e.AppendPair(16, 2);
    auto* driver = Create<TDataDriverEh>(e.Owner.get());
    driver->OnRefreshRecord =
        TDataDriverRecordEhEvent::Callable([](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh* r) {
            r->SetDataValue(1, dvvRefreshValue, 24);
        });
    e.T->SetDataDriver(driver);
    ASSERT_TRUE(e.T->Active());
    e.T->SetSortOrder(QStringLiteral("bt1"));
    e.T->First();
    EXPECT_EQ(e.bt1String->AsString(), QStringLiteral("cond 1"));
    e.T->RefreshRecord();
    EXPECT_EQ(e.bt1->AsInteger(), 24);
    EXPECT_EQ(e.bt2->AsInteger(), 1);
    EXPECT_EQ(e.T->RecNo(), 2);
    EXPECT_EQ(e.bt1String->AsString(), QStringLiteral("cond 3"));
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{2, 1}));
    e.T->First();
    e.T->Last();
    EXPECT_EQ(e.bt1String->AsString(), QStringLiteral("cond 3"));

    e.T->SetFilter(QStringLiteral("bt1 < 20"));
    e.T->SetFiltered(true);
    e.T->First();
    e.T->RefreshRecord();
    EXPECT_EQ(e.T->RecordCount(), 0);
}

// Last reads the rest of the rows; a row the store refuses on the way ends the read with its
// error, raised once, and the table stands on the last row it holds, which the fields show. The
// rows after the refused one come with the next read.
TEST(MemDataDriver, LastWhoseReadIsRefusedStaysOnTheLastRowHeld) {
    DriverTables d;
    d.T->Open();
    TRecordsListNotificatorEh refuser;
    refuser.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
        [&](TMemoryRecordEh* r, int, TRecordsListNotification a) {
            if (a == rlnRecAddingEh && r->GetDataValue(0, dvvValueEh).AsInteger() == 4)
                throw Exception(QStringLiteral("refused"));
        });
    refuser.SetDataObject(d.T->MemTableData());
    int scrolls = 0;
    d.T->AfterScroll = TDataSetNotifyEvent::Callable([&](TDataSet*) { ++scrolls; });
    EXPECT_THROW(d.T->Last(), Exception);
    EXPECT_EQ(d.T->RecNo(), 3);
    EXPECT_EQ(d.T->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("C"));
    EXPECT_TRUE(d.T->Eof());
    EXPECT_EQ(scrolls, 1);
    d.T->Prior();
    EXPECT_EQ(d.T->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    refuser.SetDataObject(nullptr);
    d.T->Last();
    EXPECT_EQ(d.T->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("F"));
    EXPECT_EQ(DriverTables::Rows(d.T), QStringLiteral("1:A 2:B 3:C 5:E 6:F"));
}
