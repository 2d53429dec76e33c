#include "StoreFixture.h"
#include "lib/memtable/MemTableDataEh.h"
#include "platform/classes/ComponentStreams.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <random>
#include <string>

#include <set>

namespace {

// The events table's store: ID (auto-increment) and two integer columns.
std::unique_ptr<TMemTableDataEh> MakeEventsStore() {
    auto md = std::make_unique<TMemTableDataEh>(nullptr);
    md->SetName(QStringLiteral("MemTableData"));
    auto* id = md->DataStruct()->CreateField<TMTNumericDataFieldEh>();
    id->SetNumericDataType(fdtAutoIncEh);
    id->SetFieldName(QStringLiteral("ID"));
    for (const char* n : {"bt1", "bt2"})
        md->DataStruct()->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QString::fromLatin1(n));
    return md;
}

TMemoryRecordEh* Add(TRecordsListEh* rl, std::initializer_list<Variant> values) {
    TMemoryRecordEh* r = rl->NewRecord();
    int i = 0;
    for (const Variant& v : values)
        r->SetDataValue(i++, dvvValueEh, v);
    rl->AddRecord(r);
    return r;
}

QByteArray Bytes(TMemoryStream& s) {
    return QByteArray(static_cast<const char*>(s.Memory()), int(s.Size()));
}

} // namespace

TEST(MemStoreStream, WorkedExampleBytesAndRoundTrip) {
    auto md = MakeEventsStore();
    TRecordsListEh* rl = md->RecordsList();
    // IDs are numbered -1, -2, -3; bt1/bt2 are set explicitly.
    Add(rl, {Null(), 8, 1});
    Add(rl, {Null(), 16, 2});
    Add(rl, {Null(), 24, 3});
    EXPECT_EQ(rl->Rec(2)->GetDataValue(0, dvvValueEh), Variant(-3));
    md->SetAutoIncCurValue(-9);

    TMemoryStream s;
    md->SaveToStream(&s);
    const QByteArray exact = QByteArray::fromHex("010102FF0208020100"
                                                 "0102FE0210020200"
                                                 "0102FD0218020300"
                                                 "00");
    EXPECT_EQ(exact.size(), 26);
    EXPECT_TRUE(Bytes(s).contains(QByteArray("\x04"
                                             "Data",
                                             5) +
                                  exact))
        << Bytes(s).toHex().toStdString();

    s.SetPosition(0);
    auto loaded = std::make_unique<TMemTableDataEh>(nullptr);
    loaded->LoadFromStream(&s);
    ASSERT_EQ(loaded->DataStruct()->Count(), 3);
    EXPECT_EQ(loaded->DataStruct()->DataFields(0)->DataType(), ftAutoInc);
    TRecordsListEh* lr = loaded->RecordsList();
    ASSERT_EQ(lr->Count(), 3);
    EXPECT_EQ(lr->Rec(1)->GetDataValue(0, dvvValueEh), Variant(-2));
    EXPECT_EQ(lr->Rec(1)->GetDataValue(1, dvvValueEh), Variant(16));
    EXPECT_EQ(lr->Rec(1)->UpdateStatus(), usUnmodified);
    EXPECT_FALSE(lr->HasCachedChanges());
    EXPECT_EQ(loaded->AutoIncCurValue(), -9);
    TMemoryRecordEh* next = Add(lr, {Null(), 1, 1});
    EXPECT_EQ(next->GetDataValue(0, dvvValueEh), Variant(-9));
}

TEST(MemStoreStream, LoadingIntoAFilledStoreReplacesItsStructure) {
    auto md = MakeEventsStore();
    Add(md->RecordsList(), {Null(), 1, 2});
    TMemoryStream s;
    md->SaveToStream(&s);
    s.SetPosition(0);
    auto target = MakeEventsStore();
    target->LoadFromStream(&s);
    EXPECT_EQ(target->DataStruct()->Count(), 3);
    EXPECT_EQ(target->RecordsList()->Count(), 1);
}

// A stream written without records replaces the structure and keeps the store's records,
// matched by field name and converted to the new types.
TEST(MemStoreStream, StructureOnlyStreamKeepsRecordsByFieldName) {
    auto target = MakeEventsStore();
    Add(target->RecordsList(), {Null(), 100000, 1});
    Add(target->RecordsList(), {Null(), 7, 2});

    // The same structure: the records stay as they are.
    auto same = MakeEventsStore();
    same->SetStoreRecordsInStream(false);
    TMemoryStream s;
    same->SaveToStream(&s);
    s.SetPosition(0);
    target->LoadFromStream(&s);
    ASSERT_EQ(target->RecordsList()->Count(), 2);
    EXPECT_EQ(target->RecordsList()->Rec(0)->GetDataValue(1, dvvValueEh), Variant(100000));
    EXPECT_EQ(target->RecordsList()->Rec(1)->GetDataValue(2, dvvValueEh), Variant(2));

    // Another structure: bt2 first and as text, bt1 gone, a new field; values follow the names.
    auto other = std::make_unique<TMemTableDataEh>(nullptr);
    other->SetName(QStringLiteral("MemTableData"));
    other->SetStoreRecordsInStream(false);
    auto* bt2 = other->DataStruct()->CreateField<TMTStringDataFieldEh>();
    bt2->SetFieldName(QStringLiteral("bt2"));
    other->DataStruct()->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QStringLiteral("ID"));
    other->DataStruct()->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QStringLiteral("New"));
    TMemoryStream o;
    other->SaveToStream(&o);
    o.SetPosition(0);
    target->LoadFromStream(&o);
    ASSERT_EQ(target->DataStruct()->Count(), 3);
    EXPECT_EQ(target->DataStruct()->DataFields(0)->FieldName(), QStringLiteral("bt2"));
    ASSERT_EQ(target->RecordsList()->Count(), 2);
    const TMemoryRecordEh* r = target->RecordsList()->Rec(1);
    EXPECT_EQ(r->GetDataValue(0, dvvValueEh).AsString(), QStringLiteral("2"));
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(-2));
    EXPECT_TRUE(r->GetDataValue(2, dvvValueEh).IsNull());

    // A value the new type cannot hold fails the read; the store stays as it was.
    auto narrow = MakeEventsStore();
    narrow->SetStoreRecordsInStream(false);
    auto* small = narrow->DataStruct()->CreateField<TMTNumericDataFieldEh>();
    small->SetNumericDataType(fdtSmallintEh);
    small->SetFieldName(QStringLiteral("Small"));
    TMemoryStream n;
    narrow->SaveToStream(&n);
    auto wide = MakeEventsStore();
    auto* big = wide->DataStruct()->CreateField<TMTNumericDataFieldEh>();
    big->SetFieldName(QStringLiteral("Small"));
    Add(wide->RecordsList(), {Null(), 1, 2, 5});
    Add(wide->RecordsList(), {Null(), 3, 4, 100000});
    n.SetPosition(0);
    EXPECT_THROW(wide->LoadFromStream(&n), Exception);
    ASSERT_EQ(wide->DataStruct()->Count(), 4);
    EXPECT_EQ(wide->DataStruct()->DataFields(3)->DataType(), ftInteger);
    ASSERT_EQ(wide->RecordsList()->Count(), 2);
    EXPECT_EQ(wide->RecordsList()->Rec(1)->GetDataValue(3, dvvValueEh), Variant(100000));
}

TEST(MemStoreStream, TruncatedOrCorruptStreamRaisesAndLeavesStoreAlone) {
    auto md = MakeEventsStore();
    Add(md->RecordsList(), {Null(), 5, 6});
    TMemoryStream s;
    md->SaveToStream(&s);
    const QByteArray full = Bytes(s);
    for (int cut : {10, int(full.size()) / 2, int(full.size()) - 3}) {
        TMemoryStream t;
        t.Write(full.constData(), cut);
        t.SetPosition(0);
        auto target = MakeEventsStore();
        Add(target->RecordsList(), {Null(), 7, 8});
        EXPECT_THROW(target->LoadFromStream(&t), Exception) << cut;
        ASSERT_EQ(target->RecordsList()->Count(), 1);
        EXPECT_EQ(target->RecordsList()->Rec(0)->GetDataValue(1, dvvValueEh), Variant(7));
        EXPECT_EQ(target->DataStruct()->Count(), 3);
    }
}

TEST(MemStoreStream, NullsEmptyValuesAndBlobs) {
    auto md = std::make_unique<TMemTableDataEh>(nullptr);
    md->DataStruct()->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QStringLiteral("N"));
    auto* blob = md->DataStruct()->CreateField<TMTBlobDataFieldEh>();
    blob->SetFieldName(QStringLiteral("B"));
    blob->AssignDataType(ftBlob);
    TRecordsListEh* rl = md->RecordsList();
    Add(rl, {Null(), Null()});
    TMemoryStream s;
    md->SaveToStream(&s);
    s.SetPosition(0);
    auto loaded = std::make_unique<TMemTableDataEh>(nullptr);
    loaded->LoadFromStream(&s);
    ASSERT_EQ(loaded->RecordsList()->Count(), 1);
    EXPECT_TRUE(loaded->RecordsList()->Rec(0)->GetDataValue(0, dvvValueEh).IsNull());
    const Variant b = loaded->RecordsList()->Rec(0)->GetDataValue(1, dvvValueEh);
    EXPECT_TRUE(b.IsArray()); // a Null blob comes back as an empty byte array
    EXPECT_TRUE(VarToBytes(b).empty());

    // An unassigned value cannot be written.
    rl->SetValue(0, 0, Variant());
    TMemoryStream t;
    try {
        md->SaveToStream(&t);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("\"TMemoryRecordEh.WriteData\" - Invalid variant type - varEmpty"));
    }
}

TEST(MemStoreStream, NoRecordsNoDataAndUnpromotedCounterNotWritten) {
    auto md = MakeEventsStore();
    TMemoryStream s;
    md->SaveToStream(&s);
    EXPECT_FALSE(Bytes(s).contains("AutoIncCurValue"));
    EXPECT_FALSE(Bytes(s).contains(QByteArray("\x04"
                                              "Data",
                                              5)));
}

// ---------------------------------------------------------------------------------------------
// Change log

struct ChangeLogFixture : ::testing::Test {
    std::unique_ptr<TMemTableDataEh> md = MakeEventsStore();
    TRecordsListEh* rl = md->RecordsList();
    TMemoryRecordEh* Fetch(int a, int b) {
        TMemoryRecordEh* r = rl->NewRecord();
        r->SetDataValue(1, dvvValueEh, a);
        r->SetDataValue(2, dvvValueEh, b);
        rl->FetchRecord(r);
        return r;
    }
    void EditPost(TMemoryRecordEh* r, int a) {
        r->Edit();
        r->SetDataValue(1, dvvValueEh, a);
        r->Post();
    }
};

TEST_F(ChangeLogFixture, StatesThroughEditDeleteRevertAndMerge) {
    TMemoryRecordEh* r = Fetch(1, 1);
    rl->SetCachedUpdates(true);
    EditPost(r, 2);
    EditPost(r, 3);
    EXPECT_EQ(r->UpdateStatus(), usModified);
    EXPECT_EQ(r->OldData()[1], Variant(1)); // the values before the first edit

    TMemoryRecordEh* ins = Add(rl, {Null(), 9, 9});
    EXPECT_EQ(ins->UpdateStatus(), usInserted);
    EditPost(ins, 10);
    EXPECT_EQ(ins->UpdateStatus(), usInserted);
    EXPECT_FALSE(ins->HasOldData());
    rl->DeleteRecord(ins->Index());
    EXPECT_EQ(rl->Count(), 1);
    EXPECT_TRUE(rl->HasCachedChanges());

    rl->RevertRecord(0);
    EXPECT_EQ(r->UpdateStatus(), usUnmodified);
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(1));
    rl->MergeChangeLog();
    EXPECT_FALSE(rl->HasCachedChanges());
    EditPost(r, 4);
    EXPECT_EQ(r->UpdateStatus(), usModified);
    EXPECT_EQ(r->UpdateIndex(), 0);
}

// Every change of positions leaves each record knowing its place in the list and in the change
// log; no record can be put at another's place by hand.
TEST_F(ChangeLogFixture, PositionsAndLogPlacesHoldThroughEveryChange) {
    for (int i = 0; i < 6; ++i)
        Fetch(i, 10 - i);
    rl->SetCachedUpdates(true);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"insert", [&] { rl->InsertRecord(2, rl->NewRecord()); }},
        {"append", [&] { rl->AddRecord(rl->NewRecord()); }},
        {"move", [&] { rl->Move(0, 4); }},
        {"edit", [&] { EditPost(rl->Rec(3), 42); }},
        {"mark deleted", [&] { rl->DeleteRecord(1); }},
        {"remove", [&] { rl->PersistRemoveRecord(0); }},
        {"delete", [&] { rl->PersistDeleteRecord(rl->Count() - 1); }},
        {"sort",
         [&] {
             rl->SortData(nullptr, [](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
                 const TVariantRelationship r =
                     VarCompareValue(a->GetDataValue(2, dvvValueEh), b->GetDataValue(2, dvvValueEh));
                 return r == vrLessThan ? -1 : r == vrGreaterThan ? 1 : 0;
             });
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_TRUE(rl->CheckConsistency()) << name;
    }
    TMemoryRecordEh* a = rl->Rec(0);
    TMemoryRecordEh* b = rl->Rec(1);
    // No empty slot, no record of another list, no record of another row (one record in two
    // slots) and no new record (the slot's record lost to the log and the listeners).
    auto other = MakeStore({{"X", ftInteger}});
    TMemoryRecordEh* foreign = AddRec(other.get(), {1});
    TMemoryRecordEh* fresh = rl->NewRecord();
    EXPECT_THROW(rl->SetRec(0, nullptr), Exception);
    EXPECT_THROW(rl->SetRec(0, foreign), Exception);
    EXPECT_THROW(rl->SetRec(0, b), Exception);
    EXPECT_THROW(rl->SetRec(0, fresh), Exception);
    rl->SetRec(0, a); // its own record: nothing changes
    fresh->Cancel();
    EXPECT_EQ(rl->Rec(0), a);
    EXPECT_EQ(rl->Rec(1), b);
    EXPECT_TRUE(rl->CheckConsistency());
}

// Inserts and deletes do not write the positions of the records after them at once: a record
// read only now and then, long after many changes before it, and one put in or moved meanwhile,
// must still name its place, through marks, reverts, a merge and a cancel as well.
TEST_F(ChangeLogFixture, PositionsReadAfterManyChangesAtVariedPlaces) {
    std::vector<TMemoryRecordEh*> model;
    for (int i = 0; i < 400; ++i)
        model.push_back(Fetch(i, 0));
    rl->SetCachedUpdates(true);
    std::mt19937 rng(5);
    auto pick = [&] { return int(rng() % uint32_t(model.size())); };
    auto check = [&](const std::string& what) {
        ASSERT_EQ(rl->Count(), int(model.size())) << what;
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(rl->Rec(int(i)), model[i]) << what << " at " << i;
        // A few records are read; the rest stay unread for many steps.
        const int i = pick(), j = pick();
        ASSERT_EQ(model[size_t(i)]->Index(), i) << what;
        ASSERT_EQ(rl->IndexOf(model[size_t(j)]), j) << what;
        ASSERT_TRUE(rl->CheckConsistency()) << what;
    };
    // The model without the records of a status (read before the store frees them).
    auto drop = [&](TUpdateStatus Status) {
        std::erase_if(model, [&](TMemoryRecordEh* r) { return r->UpdateStatus() == Status; });
    };
    for (int step = 0; step < 1200; ++step) {
        const int at = pick();
        TMemoryRecordEh* r = model[size_t(at)];
        const bool added = r->UpdateStatus() == usInserted;
        std::string what;
        switch (rng() % 6) {
        case 0:
        case 1: {
            what = "insert";
            TMemoryRecordEh* n = rl->NewRecord();
            const int to = int(rng() % uint32_t(model.size() + 1));
            rl->InsertRecord(to, n);
            model.insert(model.begin() + to, n);
            break;
        }
        case 2:
            what = "delete";
            if (r->UpdateStatus() == usDeleted) {
                rl->PersistRemoveRecord(at);
                model.erase(model.begin() + at);
            } else {
                rl->DeleteRecord(at); // an inserted one goes, any other is marked
                if (added) model.erase(model.begin() + at);
            }
            break;
        case 3:
            what = "move";
            if (const int to = pick(); to != at) {
                rl->Move(at, to);
                model.erase(model.begin() + at);
                model.insert(model.begin() + to, r);
            }
            break;
        case 4:
            what = "revert";
            rl->RevertRecord(at); // an inserted one goes
            if (added) model.erase(model.begin() + at);
            break;
        default:
            what = "edit";
            EditPost(r, step);
            break;
        }
        check(what + " in step " + std::to_string(step));
        if (model.size() < 50) break;
    }
    drop(usInserted);
    rl->CancelUpdates();
    check("cancel");
    for (int i = int(model.size()) - 1; i >= 0; i -= 7)
        rl->DeleteRecord(i);
    drop(usDeleted);
    rl->MergeChangeLog();
    check("merge");
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(model[i]->Index(), int(i));
}

TEST_F(ChangeLogFixture, DeletingAModifiedRecordKeepsItsOriginalValues) {
    TMemoryRecordEh* r = Fetch(1, 1);
    rl->SetCachedUpdates(true);
    EditPost(r, 2);
    rl->DeleteRecord(0);
    EXPECT_EQ(r->UpdateStatus(), usDeleted);
    EXPECT_EQ(r->GetDataValue(1, dvvOldestValue), Variant(1));
    EXPECT_THROW(rl->DeleteRecord(0), Exception);
    rl->CancelUpdates();
    EXPECT_EQ(r->UpdateStatus(), usUnmodified);
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(1));
}

TEST_F(ChangeLogFixture, CancelUpdatesFreesInsertedAndAlwaysEndsWithListChanged) {
    Fetch(1, 1);
    rl->SetCachedUpdates(true);
    Add(rl, {Null(), 2, 2});
    TMemoryRecordEh* odd = Fetch(3, 3);
    odd->SetUpdateStatus(usModified); // no old values: must not stop the walk
    Add(rl, {Null(), 4, 4});
    std::vector<TRecordsListNotification> seen;
    TRecordsListNotificatorEh listener;
    listener.SetDataObject(md.get());
    listener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
        [&](TMemoryRecordEh*, int, TRecordsListNotification a) { seen.push_back(a); });
    rl->CancelUpdates();
    EXPECT_EQ(rl->Count(), 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), rlnListChangedEh);
    listener.SetDataObject(nullptr);
}

TEST_F(ChangeLogFixture, ValueVersionsAndErrors) {
    TMemoryRecordEh* r = Fetch(1, 2);
    EXPECT_THROW(r->GetDataValue(0, dvvEditValueEh), Exception);
    EXPECT_THROW(r->GetDataValue(0, dvvOldValueEh), Exception);
    EXPECT_THROW(r->GetDataValue(3, dvvValueEh), EListError);
    r->Edit();
    r->SetDataValue(1, dvvValueEh, 5);
    EXPECT_EQ(r->GetDataValue(1, dvvCurValueEh), Variant(1));
    EXPECT_EQ(r->GetDataValue(1, dvvEditValueEh), Variant(5));
    r->Cancel();
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(1));
    const Variant both = r->GetDataValues(QStringLiteral("bt1;bt2"), dvvValueEh);
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[1], Variant(2));
    // A text is cast to the column's type.
    r->SetDataValue(2, dvvValueEh, QStringLiteral("42"));
    EXPECT_EQ(r->GetDataValue(2, dvvValueEh).VType(), varInteger);
    EXPECT_THROW(r->Free(), Exception); // still in the list
}

TEST_F(ChangeLogFixture, UpdateBracketDropsEventsAndIndexesSeeOneListChange) {
    std::vector<TRecordsListNotification> seen;
    TRecordsListNotificatorEh listener;
    listener.SetDataObject(md.get());
    listener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
        [&](TMemoryRecordEh*, int, TRecordsListNotification a) { seen.push_back(a); });
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("bt1"));
    idx->SetActive(true);
    rl->BeginUpdate();
    for (int i = 0; i < 3; ++i)
        Add(rl, {Null(), 3 - i, 0});
    rl->EndUpdate();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], rlnListChangedEh);
    EXPECT_EQ(idx->Count(), 3);
    int recIndex = -1;
    EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(1), recIndex));
    EXPECT_EQ(recIndex, 2);
    listener.SetDataObject(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Indexes

TEST_F(ChangeLogFixture, IndexFollowsTheRightRecordAmongDuplicateKeys) {
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("bt1"));
    idx->SetActive(true);
    TMemoryRecordEh* a = Fetch(5, 0);
    TMemoryRecordEh* b = Fetch(5, 1);
    Fetch(5, 2);
    // Change the middle record's key: its own entry moves, not another's.
    EditPost(b, 7);
    std::vector<TMemoryRecordEh*> recs;
    idx->FillMatchedRecsList(Variant(7), recs);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], b);
    recs.clear();
    idx->FillMatchedRecsList(Variant(5), recs);
    EXPECT_EQ(recs.size(), 2u);
    // Delete the first: the others keep pointing at themselves.
    rl->DeleteRecord(a->Index());
    recs.clear();
    idx->FillMatchedRecsList(Variant(7), recs);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], b);
    // Insert in the middle shifts every later position.
    TMemoryRecordEh* c = rl->NewRecord();
    c->SetDataValue(1, dvvValueEh, 9);
    rl->InsertRecord(0, c);
    int pos = -1;
    ASSERT_TRUE(idx->FindRecordIndexByKey(Variant(7), pos));
    EXPECT_EQ(rl->Rec(pos), b);
}

TEST_F(ChangeLogFixture, MarkedDeletedRecordsAndUniqueKeys) {
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("bt1"));
    idx->SetUnical(true);
    idx->SetActive(true);
    Fetch(1, 0);
    TMemoryRecordEh* two = Fetch(2, 0);
    try {
        Fetch(2, 5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unical key violation 2"));
    }
    EXPECT_EQ(rl->Count(), 2);
    rl->SetCachedUpdates(true);
    rl->DeleteRecord(two->Index());
    idx->RebuildIndex(); // a rebuild leaves marked-deleted records out as well
    EXPECT_EQ(idx->Count(), 1);
    rl->RevertRecord(two->Index());
    EXPECT_EQ(idx->Count(), 2);
    int pos = -1;
    EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(2), pos));
    EXPECT_EQ(rl->Rec(pos), two);
    EXPECT_THROW(idx->FindKeyValueIndex(Variant(QStringLiteral("x")), pos), Exception);
}

// Reverting a change whose key another record has taken since is refused before anything
// changes: the record keeps its status, its values and its place in the change log.
TEST_F(ChangeLogFixture, RefusedRevertLeavesTheRecordAsItWas) {
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("bt1"));
    idx->SetUnical(true);
    idx->SetActive(true);
    TMemoryRecordEh* del = Fetch(1, 0);
    TMemoryRecordEh* mod = Fetch(2, 0);
    TMemoryRecordEh* other = Fetch(3, 0);
    rl->SetCachedUpdates(true);
    rl->DeleteRecord(del->Index());
    EditPost(mod, 5);
    EditPost(other, 1);      // takes the deleted record's key
    Add(rl, {Null(), 2, 0}); // takes the modified record's first key
    struct Case {
        TMemoryRecordEh* rec;
        TUpdateStatus status;
        int value;
        const char* message;
    };
    for (const Case& c : {Case{del, usDeleted, 1, "Unical key violation 1"},
                          Case{mod, usModified, 5, "Unical key violation 2"}}) {
        const int logPos = c.rec->UpdateIndex();
        try {
            rl->RevertRecord(c.rec->Index());
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        EXPECT_EQ(c.rec->UpdateStatus(), c.status);
        EXPECT_EQ(c.rec->UpdateIndex(), logPos);
        EXPECT_GE(logPos, 0);
        EXPECT_EQ(c.rec->GetDataValue(1, dvvValueEh), Variant(c.value));
    }
    EXPECT_EQ(idx->Count(), 3);
    int pos = -1;
    ASSERT_TRUE(idx->FindRecordIndexByKey(Variant(5), pos));
    EXPECT_EQ(rl->Rec(pos), mod);
    // Once the key is free again the revert goes through.
    EditPost(other, 3);
    rl->RevertRecord(del->Index());
    EXPECT_EQ(del->UpdateStatus(), usUnmodified);
    EXPECT_EQ(idx->Count(), 4);
}

// Activating a unique index, or making an active one unique, over duplicate keys is refused
// with the key error, as appending the duplicate would be; the index stays as it was.
TEST_F(ChangeLogFixture, UniqueIndexOverDuplicateKeysIsRefused) {
    for (int i = 0; i < 1000; ++i)
        Fetch(i == 999 ? 0 : i, i == 999 ? 0 : i % 10);
    struct Case {
        const char* Fields;
        const char* Message;
    };
    for (const Case& c :
         {Case{"bt1", "Unical key violation 0"}, Case{"bt1;bt2", "Unical key violation 0;0"}}) {
        TMTIndexEh* idx = rl->Indexes()->Add();
        idx->SetFields(QString::fromLatin1(c.Fields));
        idx->SetUnical(true);
        try {
            idx->SetActive(true);
            FAIL() << c.Fields;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        EXPECT_FALSE(idx->Active());
        EXPECT_TRUE(idx->Unical());

        idx->SetUnical(false);
        idx->SetActive(true);
        EXPECT_THROW(idx->SetUnical(true), Exception);
        EXPECT_FALSE(idx->Unical());
        EXPECT_TRUE(idx->Active());
        EXPECT_THROW(idx->SetPrimary(true), Exception);
        EXPECT_FALSE(idx->Primary());
        ASSERT_EQ(idx->Count(), 1000); // still a working non-unique index
        std::vector<TMemoryRecordEh*> recs;
        idx->FillMatchedRecsList(c.Fields == std::string("bt1") ? Variant(0) : VarArrayOf({0, 0}), recs);
        EXPECT_EQ(recs.size(), 2u);
    }
    // Without the duplicate the index activates; changing its fields to duplicate keys keeps
    // its old fields.
    rl->DeleteRecord(999);
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("bt1"));
    idx->SetUnical(true);
    idx->SetActive(true);
    EXPECT_EQ(idx->Count(), 999);
    EXPECT_THROW(idx->SetFields(QStringLiteral("bt2")), Exception);
    EXPECT_EQ(idx->Fields(), QStringLiteral("bt1"));
    EXPECT_TRUE(idx->Active());
    EXPECT_EQ(idx->Count(), 999);
    EXPECT_THROW(Fetch(5, 0), Exception);
}

// ---------------------------------------------------------------------------------------------
// Structure

TEST(MemStoreStruct, NamesCountersAndRestructure) {
    TAutoIncrementEh c;
    EXPECT_EQ(c.Promote(), -1);
    EXPECT_EQ(c.Promote(), -2);
    TAutoIncrementEh d;
    d.SetInitValue(100);
    EXPECT_EQ(d.Promote(), 100);
    d.SetInitValue(5);
    EXPECT_EQ(d.CurValue(), 99);

    auto md = MakeEventsStore();
    md->SetName(QStringLiteral("MemTableData"));
    TMTDataStructEh* ds = md->DataStruct();
    EXPECT_EQ(ds->FieldIndex(QStringLiteral("id")), 0);
    EXPECT_EQ(ds->FieldIndex(QStringLiteral("none")), -1);
    EXPECT_THROW(ds->FieldByName(QStringLiteral("none")), EDatabaseError);
    std::vector<int> positions;
    ds->FieldsIndex(QStringLiteral("bt2;ID"), positions);
    EXPECT_EQ(positions, (std::vector<int>{2, 0}));
    EXPECT_THROW(ds->FieldsIndex(QStringLiteral("ID;none"), positions), EDatabaseError);
    ds->FieldsIndex(QStringLiteral("none"), positions);
    EXPECT_EQ(positions, (std::vector<int>{2, 0})); // nothing written
    try {
        ds->DataFields(1)->SetFieldName(QStringLiteral("ID"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("MemTableData: Duplicate field name 'ID'"));
    }
    EXPECT_EQ(ds->DataFields(1)->FieldName(), QStringLiteral("bt1"));
    ds->DataFields(1)->SetFieldName(QStringLiteral("BT1"));
    EXPECT_EQ(ds->DataFields(1)->Name(), QStringLiteral("BT1")); // its own name is free to it
    auto* s = ds->CreateField<TMTStringDataFieldEh>();
    s->SetFieldName(QStringLiteral("1st"));
    EXPECT_EQ(s->Name(), QStringLiteral("MTStringDataFieldEh1st"));
    EXPECT_EQ(s->Size(), 20);

    Add(md->RecordsList(), {Null(), 12, 3, QStringLiteral("long text")});
    Add(md->RecordsList(), {Null(), 13, 4, QStringLiteral("42")});
    // Restructure through a copy: a shortened string column cuts its values; a text that is no
    // number becomes Null in a numeric column; a new column is Null.
    TMTDataStructEh* copy = ds->GetCopy();
    static_cast<TMTStringDataFieldEh*>(copy->DataFields(3))->SetSize(4);
    copy->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QStringLiteral("extra"));
    ds->EndRestructure(copy, true);
    TMemoryRecordEh* r = md->RecordsList()->Rec(0);
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(12));
    EXPECT_EQ(r->GetDataValue(3, dvvValueEh).AsString(), QStringLiteral("long"));
    EXPECT_TRUE(r->GetDataValue(4, dvvValueEh).IsNull());
    const String guid = ds->DataFields(3)->GUID();
    const Int64 id = ds->DataFields(3)->FieldId();
    ds->ChangeFieldType(QStringLiteral("1st"), &DataFieldClassOf<TMTNumericDataFieldEh>);
    EXPECT_EQ(ds->DataFields(3)->Alignment(), taRightJustify);
    EXPECT_EQ(ds->DataFields(3)->GUID(), guid); // the same column for a restructure
    EXPECT_GT(ds->DataFields(3)->FieldId(), id);
    TMTDataStructEh* copy2 = ds->GetCopy();
    ds->EndRestructure(copy2, true);
    EXPECT_TRUE(md->RecordsList()->Rec(0)->GetDataValue(3, dvvValueEh).IsNull());
    EXPECT_EQ(md->RecordsList()->Rec(1)->GetDataValue(3, dvvValueEh), Variant(42));
    auto* bcd = ds->CreateField<TMTNumericDataFieldEh>();
    bcd->SetNumericDataType(fdtBCDEh);
    bcd->SetPrecision(8);
    EXPECT_EQ(bcd->DisplayWidth(), 9);
}

// A rename whose component name the field's owner refuses leaves the field both its names.
TEST(MemStoreStruct, RefusedRenameKeepsBothNames) {
    auto md = MakeEventsStore();
    TComponent owner(nullptr);
    Create<TComponent>(&owner)->SetName(QStringLiteral("Taken"));
    auto* f = Create<TMTStringDataFieldEh>(&owner);
    md->DataStruct()->InsertField(f);
    f->SetFieldName(QStringLiteral("Free"));
    EXPECT_THROW(f->SetFieldName(QStringLiteral("Taken")), EComponentError);
    EXPECT_EQ(f->FieldName(), QStringLiteral("Free"));
    EXPECT_EQ(f->Name(), QStringLiteral("Free"));
    EXPECT_EQ(md->DataStruct()->FindField(QStringLiteral("Taken")), nullptr);
    md->DataStruct()->RemoveField(f);
}

// A bytes or dispatch column keeps its type and size through a copy, a restructure and a
// structure-only stream.
TEST(MemStoreStruct, SubtypesOfVariantAndInterfaceColumnsAreKept) {
    auto md = std::make_unique<TMemTableDataEh>(nullptr);
    md->SetName(QStringLiteral("MemTableData"));
    auto* bytes = md->DataStruct()->CreateField<TMTVariantDataFieldEh>();
    bytes->SetVariantDataType(fdtBytes);
    bytes->SetSize(8);
    bytes->SetFieldName(QStringLiteral("B"));
    auto* disp = md->DataStruct()->CreateField<TMTInterfaceDataFieldEh>();
    disp->SetInterfaceDataType(fdtIDispatchEh);
    disp->SetFieldName(QStringLiteral("D"));
    auto check = [](TMTDataStructEh* ds, const char* how) {
        ASSERT_EQ(ds->Count(), 2) << how;
        EXPECT_EQ(ds->DataFields(0)->DataType(), ftBytes) << how;
        EXPECT_EQ(ds->DataFields(0)->Size(), 8) << how;
        EXPECT_EQ(ds->DataFields(0)->GetVarDataType(), TVarType(varArray | varByte)) << how;
        EXPECT_EQ(ds->DataFields(1)->DataType(), ftIDispatch) << how;
        EXPECT_EQ(ds->DataFields(1)->GetVarDataType(), varDispatch) << how;
    };
    std::unique_ptr<TMTDataStructEh> copy(md->DataStruct()->GetCopy());
    check(copy.get(), "copy");
    md->DataStruct()->EndRestructure(md->DataStruct()->BeginRestructure(), true);
    check(md->DataStruct(), "restructure");

    md->SetStoreRecordsInStream(false);
    TMemoryStream s;
    md->SaveToStream(&s);
    s.SetPosition(0);
    auto target = MakeEventsStore();
    target->LoadFromStream(&s);
    check(target->DataStruct(), "stream");
}

// Fields read from a stream are numbered as created ones are: no two share an id, and a field
// added later takes a new one.
TEST(MemStoreStruct, StreamedFieldsGetFreshIdsAndSizesStayWithSizableClasses) {
    auto src = MakeEventsStore();
    Add(src->RecordsList(), {Null(), 1, 2});
    TMemoryStream s;
    src->SaveToStream(&s);
    s.SetPosition(0);
    auto md = std::make_unique<TMemTableDataEh>(nullptr);
    md->LoadFromStream(&s);
    TMTDataStructEh* ds = md->DataStruct();
    ASSERT_EQ(ds->Count(), 3);
    ds->CreateField<TMTNumericDataFieldEh>()->SetFieldName(QStringLiteral("More"));
    std::set<Int64> ids;
    for (int i = 0; i < ds->Count(); ++i)
        ids.insert(ds->DataFields(i)->FieldId());
    EXPECT_EQ(ids.size(), size_t(4));

    // A class whose size is fixed refuses any size, its current one included.
    for (int size : {0, 4}) {
        try {
            ds->DataFields(1)->SetSize(size);
            ADD_FAILURE() << size;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid field size"));
        }
    }
}

// Records keep their values packed by kind; every kind must read back as it was written: the
// same type (a wide text is not an ANSI one, an OLE text not a Unicode one), the same value, a
// null text still null, and nothing shared with the Variant it came from.
TEST(MemStoreValues, EveryKindReadsBackAsWritten) {
    TMemTableDataEh md(nullptr);
    TMTDataFieldEh* f = md.DataStruct()->CreateField(DefaultDataFieldClasses(ftVariant));
    f->AssignDataType(ftVariant);
    f->SetFieldName(QStringLiteral("V"));
    TRecordsListEh* rl = md.RecordsList();
    TObject obj;
    const String wide = QStringLiteral("Клиент Иванов");
    const std::vector<Variant> cases = {
        Variant(),
        Null(),
        Variant(true),
        Variant(short(-7)),
        Variant(-123456),
        Variant(Int64(1) << 40),
        Variant(UInt64(~UInt64(0))),
        Variant(1.5f),
        Variant(-0.0),
        Variant(Currency::FromScaled(123456)),
        Variant::FromDate(45000.25),
        Variant(&obj),
        Variant(QStringLiteral("client Ägir")), // 8-bit characters
        Variant(wide),
        Variant(QString::fromUtf16(u"a\U0001F600b")), // a surrogate pair
        Variant(String()),                            // a null text
        Variant(QStringLiteral("")),                  // an empty one
        Variant::FromOleStr(QStringLiteral("ole")),
        Variant::FromOleStr(wide),
        Variant(AnsiString("ansi\xE9")),
        Variant(AnsiString()),
        // Texts of up to 7 bytes sit in the cell; one byte more takes a block.
        Variant(QStringLiteral("1234567")),
        Variant(QStringLiteral("12345678")),
        Variant(QStringLiteral("Жжж")),
        Variant(QStringLiteral("Жжжж")),
        Variant::FromOleStr(QStringLiteral("é")),
        Variant(AnsiString("ab")),
        Variant(AnsiString("")),
        VarArrayOf({1, QStringLiteral("x")}),
        Variant(TBytes{1, 2, 3}),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Variant& in = cases[i];
        TMemoryRecordEh* r = rl->NewRecord();
        r->SetDataValue(0, dvvValueEh, in);
        rl->FetchRecord(r);
        const Variant out = rl->Rec(int(i))->GetDataValue(0, dvvValueEh);
        ASSERT_EQ(out.VType(), in.VType());
        EXPECT_EQ(rl->Rec(int(i))->Data().VType(0), in.VType());
        if (VarIsStr(in)) {
            EXPECT_EQ(out.AsString(), in.AsString());
            if (in.VType() != varString) {
                EXPECT_EQ(VariantAccess::Str(out).isNull(), VariantAccess::Str(in).isNull());
            }
        } else if (in.IsArray()) {
            EXPECT_EQ(VarArrayHighBound(out, 1), VarArrayHighBound(in, 1));
            EXPECT_EQ(out[0], in[0]);
        } else if (!in.IsEmpty() && !in.IsNull()) {
            EXPECT_EQ(VariantAccess::Bits(out), VariantAccess::Bits(in));
        }
    }
    // Overwriting values of one kind with another frees the old ones (checked by the sanitizer)
    // and keeps the new.
    TMemoryRecordEh* r = rl->Rec(13);
    r->SetDataValue(0, dvvValueEh, Variant(5));
    r->SetDataValue(0, dvvValueEh, Variant(QStringLiteral("again")));
    EXPECT_EQ(r->GetDataValue(0, dvvValueEh), Variant(QStringLiteral("again")));
}

// A record made before fields were added keeps its values when they outgrow its own room, and
// an edit given up brings the packed values back.
TEST(MemStoreValues, ValuesOutgrowTheRoomAndSurviveACancelledEdit) {
    TMemTableDataEh md(nullptr);
    auto addField = [&](const char* name, TFieldType type) {
        TMTDataFieldEh* f = md.DataStruct()->CreateField(DefaultDataFieldClasses(type));
        f->AssignDataType(type);
        f->SetFieldName(QString::fromLatin1(name));
    };
    addField("Name", ftWideString);
    addField("Price", ftFloat);
    TRecordsListEh* rl = md.RecordsList();
    TMemoryRecordEh* r = rl->NewRecord();
    r->SetDataValue(0, dvvValueEh, Variant(QStringLiteral("Клиент")));
    r->SetDataValue(1, dvvValueEh, Variant(2.5));
    rl->FetchRecord(r);
    addField("Code", ftInteger);
    addField("Note", ftWideString);
    r->SetDataValue(3, dvvValueEh, Variant(QStringLiteral("note")));
    r->SetDataValue(2, dvvValueEh, Variant(7));
    EXPECT_EQ(r->GetDataValue(0, dvvValueEh).AsString(), QStringLiteral("Клиент"));
    EXPECT_EQ(r->GetDataValue(1, dvvValueEh), Variant(2.5));
    EXPECT_EQ(r->GetDataValue(2, dvvValueEh), Variant(7));
    EXPECT_EQ(r->GetDataValue(3, dvvValueEh).AsString(), QStringLiteral("note"));

    r->Edit();
    r->SetDataValue(0, dvvValueEh, Variant(QStringLiteral("client")));
    r->SetDataValue(3, dvvValueEh, Null());
    EXPECT_EQ(r->GetDataValue(0, dvvCurValueEh).AsString(), QStringLiteral("Клиент"));
    r->Cancel();
    EXPECT_EQ(r->GetDataValue(0, dvvValueEh).AsString(), QStringLiteral("Клиент"));
    EXPECT_EQ(r->GetDataValue(3, dvvValueEh).AsString(), QStringLiteral("note"));
}

// A record's block is as large as its room; records are freed through their own class, through
// the object base (Free), and after their values moved to the heap, each exactly once (the
// sanitizer sees a double free of the boxed array or the heap block).
TEST(MemStoreValues, RecordsAreFreedOnceWhicheverWay) {
    TMemTableDataEh md(nullptr);
    TMTDataFieldEh* f = md.DataStruct()->CreateField(DefaultDataFieldClasses(ftVariant));
    f->AssignDataType(ftVariant);
    f->SetFieldName(QStringLiteral("V"));
    TRecordsListEh* rl = md.RecordsList();
    auto make = [&] {
        TMemoryRecordEh* r = rl->NewRecord();
        r->SetDataValue(0, dvvValueEh, VarArrayOf({1, QStringLiteral("Клиент")}));
        return r;
    };
    TMemoryRecordEh* a = make();
    static_cast<TObject*>(a)->Free();
    delete static_cast<TObject*>(make());
    TMemoryRecordEh* b = make();
    b->Cancel(); // an inserted record not yet in the list frees itself
    TMemoryRecordEh* c = make();
    rl->FetchRecord(c);
    TMTDataFieldEh* g = md.DataStruct()->CreateField(DefaultDataFieldClasses(ftInteger));
    g->AssignDataType(ftInteger);
    g->SetFieldName(QStringLiteral("N"));
    c->SetDataValue(1, dvvValueEh, Variant(3)); // beyond the room: the values move to the heap
    EXPECT_EQ(c->GetDataValue(0, dvvValueEh)[1], Variant(QStringLiteral("Клиент")));
    rl->DeleteRecord(0);
    EXPECT_EQ(rl->Count(), 0);
}

// Searches over duplicate keys, and a key of a kind that does not compare with the index's keys:
// refused before the record goes in or the change is stored, by an index that is not unique too.
TEST(MemStoreIndex, SearchesAndKeysThatDoNotCompare) {
    auto md = MakeStore({{"K", ftVariant}, {"N", ftString}});
    TRecordsListEh* rl = md->RecordsList();
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("K;N"));
    idx->SetFields(QStringLiteral("K"));
    idx->SetActive(true);
    EXPECT_EQ(rl->Indexes()->GetIndexForFields(QStringLiteral("k")), idx);
    for (int k : {3, 2, 1, 2, 2})
        AddRec(md.get(), {k});
    int pos = -1;
    EXPECT_TRUE(idx->FindKeyValueIndex(Variant(2), pos));
    EXPECT_TRUE(pos >= 1 && pos <= 3) << pos;
    std::vector<const TIndexItemEh*> matched;
    idx->FillMatchedKeyList(Variant(2), matched);
    ASSERT_EQ(matched.size(), 3u);
    for (const TIndexItemEh* e : matched)
        EXPECT_EQ(rl->Rec(e->RecIndex)->GetDataValue(0, dvvValueEh), Variant(2));
    EXPECT_FALSE(idx->FindKeyValueIndex(Variant(0), pos));
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(idx->FindKeyValueIndex(Variant(9), pos));
    EXPECT_EQ(pos, 5);

    const Variant text(QStringLiteral("x"));
    EXPECT_THROW(AddRec(md.get(), {text}), Exception);
    TMemoryRecordEh* inserted = rl->NewRecord();
    inserted->SetDataValue(0, dvvValueEh, text);
    EXPECT_THROW(rl->InsertRecord(0, inserted), Exception);
    if (!inserted->Attached()) delete inserted;
    TMemoryRecordEh* first = rl->Rec(0);
    EXPECT_THROW(EditRec(first, 0, text), Exception);
    if (first->EditState() == resEditEh) first->Cancel();
    EXPECT_EQ(rl->Count(), 5);
    EXPECT_EQ(idx->Count(), 5);
    EXPECT_TRUE(idx->CheckConsistency());
    ASSERT_TRUE(idx->FindRecordIndexByKey(Variant(3), pos));
    EXPECT_EQ(rl->Rec(pos), first);
    EXPECT_EQ(first->GetDataValue(0, dvvValueEh), Variant(3));
}

// A bulk load whose keys do not all compare: the load reports it and the views still follow;
// the index, which cannot be built, says so at every read until the record at fault is mended.
TEST(MemStoreIndex, BulkLoadWithKeysThatDoNotCompare) {
    auto md = MakeStore({{"K", ftVariant}});
    TRecordsListEh* rl = md->RecordsList();
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields(QStringLiteral("K"));
    idx->SetActive(true);
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    rl->BeginUpdate();
    for (int k = 0; k < 20; ++k)
        AddRec(md.get(), {k == 10 ? Variant(QStringLiteral("x")) : Variant(double(k % 7))});
    EXPECT_THROW(rl->EndUpdate(), Exception);
    EXPECT_EQ(view.Count(), 20);
    EXPECT_THROW(idx->Count(), Exception);
    rl->DeleteRecord(3);
    AddRec(md.get(), {Variant(1.0)});
    EXPECT_EQ(view.Count(), 20);
    TMemoryRecordEh* bad = rl->Rec(9);
    ASSERT_EQ(bad->GetDataValue(0, dvvValueEh), Variant(QStringLiteral("x")));
    EditRec(bad, 0, Variant(5.0));
    EXPECT_EQ(idx->Count(), 20);
    EXPECT_TRUE(idx->CheckConsistency());
    std::vector<TMemoryRecordEh*> recs;
    idx->FillMatchedRecsList(Variant(5.0), recs);
    EXPECT_EQ(recs.size(), 4u);
    EXPECT_NE(std::find(recs.begin(), recs.end(), bad), recs.end());
}
