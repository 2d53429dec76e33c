#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the view's events as text: "moved 2>0", "changed@0", "added@1", "deleted@3", "list".
struct ViewLog {
    std::vector<std::string> Events;
    void Attach(TRecordsViewEh& view) {
        view.OnViewDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [this](TMemoryRecordEh*, int Index, TRecordsListNotification a) {
                const char* name = a == rlnRecAddedEh          ? "added"
                                   : a == rlnRecChangedEh      ? "changed"
                                   : a == rlnRecDeletedEh      ? "deleted"
                                   : a == rlnListChangedEh     ? "list"
                                   : a == rlnRecMarkedForDelEh ? "marked"
                                                               : "other";
                Events.push_back(a == rlnListChangedEh ? std::string(name)
                                                       : std::string(name) + "@" + std::to_string(Index));
            });
        view.OnViewRecordMovedEvent =
            TRecordsListRecordMovedEventEh::Callable([this](TMemoryRecordEh*, int o, int n) {
                Events.push_back("moved " + std::to_string(o) + ">" + std::to_string(n));
            });
    }
};

std::vector<QString> Names(const TRecordsViewEh& view) {
    std::vector<QString> out;
    for (int i = 0; i < view.Count(); ++i)
        out.push_back(VarToStr(view.Rec(i)->GetDataValue(0, dvvValueEh)));
    return out;
}

std::vector<QString> L(std::initializer_list<const char*> items) {
    std::vector<QString> out;
    for (const char* s : items)
        out.push_back(QString::fromLatin1(s));
    return out;
}

class MemViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        md = MakeStore({{"Name", ftString}, {"Qty", ftInteger}});
        a = AddRec(md.get(), {AnsiString("a"), 1});
        c = AddRec(md.get(), {AnsiString("c"), 3});
        b = AddRec(md.get(), {AnsiString("b"), 2});
        view.SetMemTableData(md.get());
        log.Attach(view);
    }
    std::unique_ptr<TMemTableDataEh> md;
    TMemoryRecordEh *a, *b, *c;
    TRecordsViewEh view;
    ViewLog log;
};

} // namespace

TEST_F(MemViewTest, NaturalAndSortedOrder) {
    EXPECT_EQ(Names(view), L({"a", "c", "b"}));
    view.SetSortOrder(QStringLiteral("Name DESC"));
    EXPECT_EQ(Names(view), L({"c", "b", "a"}));
    // A posted change of a sort field moves the row, then reports the change at the new row.
    log.Events.clear();
    EditRec(a, 0, AnsiString("d"));
    EXPECT_EQ(Names(view), L({"d", "c", "b"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"moved 2>0", "changed@0"}));
    // New records go to their sorted place.
    log.Events.clear();
    AddRec(md.get(), {AnsiString("bb"), 9});
    EXPECT_EQ(Names(view), L({"d", "c", "bb", "b"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"added@2"}));
    view.SetSortOrder(QStringLiteral("Qty"));
    EXPECT_EQ(Names(view), L({"d", "b", "c", "bb"}));
    view.SetSortOrder(QString());
    EXPECT_EQ(Names(view), L({"d", "c", "b", "bb"}));
    EXPECT_EQ(view.IndexOf(b), 2);
    EXPECT_THROW(view.SetSortOrder(QStringLiteral("Nope")), Exception);
}

TEST_F(MemViewTest, FilterAndStatusFilter) {
    // A record edited out of the filter leaves at its old row; edited back, it comes in again.
    view.OnFilterRecord = [](TMemoryRecordEh* r, TMemRecViewEh*) {
        return r->GetDataValue(1, dvvValueEh).AsInteger() < 5;
    };
    view.RefreshFilteredRecsList();
    log.Events.clear();
    EditRec(c, 1, 10);
    EXPECT_EQ(Names(view), L({"a", "b"}));
    EditRec(c, 1, 3);
    EXPECT_EQ(Names(view), L({"a", "c", "b"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"deleted@1", "added@1"}));

    // Marking deleted under cached updates hides the row; the deleted filter shows only those.
    view.OnFilterRecord = nullptr;
    md->RecordsList()->SetCachedUpdates(true);
    log.Events.clear();
    md->RecordsList()->DeleteRecord(c->Index());
    EXPECT_EQ(Names(view), L({"a", "b"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"deleted@1"}));
    view.SetStatusFilter(TUpdateStatusSet{usDeleted});
    EXPECT_EQ(Names(view), L({"c"}));
    view.SetStatusFilter(TUpdateStatusSet{usUnmodified, usModified, usInserted});
    md->RecordsList()->CancelUpdates();
    EXPECT_EQ(Names(view), L({"a", "c", "b"}));
}

TEST_F(MemViewTest, DisabledFilterAndCachedUpdatesLock) {
    view.InstantDisableFilter();
    AddRec(md.get(), {AnsiString("x"), 0});
    EXPECT_EQ(view.Count(), 3);
    view.InstantEnableFilter();
    view.RefreshFilteredRecsList();
    EXPECT_EQ(view.Count(), 4);
    // A record that leaves the store takes its row with it even while the filter is held off.
    view.InstantDisableFilter();
    md->RecordsList()->DeleteRecord(a->Index());
    EXPECT_EQ(Names(view), L({"c", "b", "x"}));
    view.InstantEnableFilter();

    // Unlocking gives the list back its own flag, not a flag the view made up.
    TRecordsListEh* rl = md->RecordsList();
    ASSERT_FALSE(rl->CachedUpdates());
    view.LockCachedUpdates();
    view.LockCachedUpdates();
    view.UnlockCachedUpdates();
    view.UnlockCachedUpdates();
    view.UnlockCachedUpdates();
    EXPECT_FALSE(rl->CachedUpdates());
    rl->SetCachedUpdates(true);
    view.LockCachedUpdates();
    EXPECT_FALSE(rl->CachedUpdates());
    view.UnlockCachedUpdates();
    EXPECT_TRUE(rl->CachedUpdates());
}

TEST_F(MemViewTest, RowsFollowListMovesAndRangeDeletes) {
    TRecordsListEh* rl = md->RecordsList();
    rl->Move(2, 0);
    EXPECT_EQ(Names(view), L({"b", "a", "c"}));
    rl->Move(0, 2);
    EXPECT_EQ(Names(view), L({"a", "c", "b"}));
    AddRec(md.get(), {AnsiString("d"), 4});
    AddRec(md.get(), {AnsiString("e"), 5});

    // Overlapping ranges delete each record once; bad ranges are refused before anything goes.
    EXPECT_THROW(rl->PersistDeleteRecords({{1, 2}, {4, 7}}), EListError);
    EXPECT_EQ(rl->Count(), 5);
    EXPECT_THROW(rl->PersistDeleteRecords({{3, 1}}), EListError);
    log.Events.clear();
    rl->PersistDeleteRecords({{1, 2}, {2, 3}});
    EXPECT_EQ(Names(view), L({"a", "e"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"list"}));

    // A handler that refuses an offered record stops the delete with nothing removed.
    TRecordsListNotificatorEh refuser;
    refuser.OnApplyUpdates = TRecordsListApplyUpdatesEventEh::Callable(
        [](TMemTableDataEh*) { throw Exception(QStringLiteral("refused")); });
    refuser.SetDataObject(md.get());
    EXPECT_THROW(rl->PersistDeleteRecords({{0, 1}}), Exception);
    EXPECT_EQ(Names(view), L({"a", "e"}));
    refuser.SetDataObject(nullptr);
}

TEST_F(MemViewTest, FieldsCannotBeRemovedOrMovedUnderRecords) {
    TMTDataStructEh* ds = md->DataStruct();
    TMTDataFieldEh* qty = ds->FieldByName(QStringLiteral("Qty"));
    EXPECT_THROW(ds->RemoveField(qty), EDatabaseError);
    EXPECT_THROW(qty->SetIndex(0), EDatabaseError);
    EXPECT_EQ(ds->Count(), 2);
    EXPECT_EQ(c->GetDataValue(1, dvvValueEh).AsInteger(), 3);
    // Changing a column's type keeps the values in place.
    ds->ChangeFieldType(QStringLiteral("Qty"), DefaultDataFieldClasses(ftFloat));
    EXPECT_EQ(ds->FieldIndex(QStringLiteral("Qty")), 1);
    EXPECT_EQ(c->GetDataValue(1, dvvValueEh).AsInteger(), 3);
    // A field added later reads as Null in existing records.
    TMTDataFieldEh* extra = ds->CreateField(DefaultDataFieldClasses(ftInteger));
    extra->SetFieldName(QStringLiteral("Extra"));
    EXPECT_TRUE(a->GetDataValue(2, dvvValueEh).IsNull());
    // Its values outgrow the room the record was made with; an edit cancelled puts them back.
    const Variant qtyBefore = a->GetDataValue(1, dvvValueEh);
    EditRec(a, 2, 7);
    a->Edit();
    a->SetDataValue(2, dvvValueEh, 8);
    a->SetDataValue(1, dvvValueEh, 9);
    a->Cancel();
    EXPECT_EQ(a->GetDataValue(2, dvvValueEh).AsInteger(), 7);
    EXPECT_EQ(a->GetDataValue(1, dvvValueEh), qtyBefore);
    md->RecordsList()->Clear();
    ds->RemoveField(extra);
    delete extra;
    EXPECT_EQ(ds->Count(), 2);
}

TEST_F(MemViewTest, DirectAggregatesAndErrors) {
    AddRec(md.get(), {AnsiString("n"), Null()});
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("SUM")).AsInteger(), 6);
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("COUNT")).AsInteger(), 3);
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("*"), QStringLiteral("COUNT")).AsInteger(), 4);
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("MIN")).AsInteger(), 1);
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("MAX")).AsInteger(), 3);
    EXPECT_DOUBLE_EQ(view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("AVG")).AsDouble(), 2.0);
    try {
        view.CalcAggrFieldFunc(QStringLiteral("Nope"), QStringLiteral("SUM"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid field name: Nope"));
    }
    try {
        view.CalcAggrFieldFunc(QStringLiteral("Qty"), QStringLiteral("sum"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported aggrigate function: sum"));
    }
    // Aggregate items without an open data set hold Null.
    TMTAggregateEh* item = view.Aggregates()->Add();
    item->SetExpression(QStringLiteral("SUM(Qty)"));
    item->SetActive(true);
    EXPECT_TRUE(item->Value().IsNull());
}

TEST_F(MemViewTest, ViewDetachesWhenStoreGoes) {
    md.reset();
    EXPECT_EQ(view.MemTableData(), nullptr);
    EXPECT_EQ(view.Count(), 0);
    EXPECT_EQ(view.IndexOf(nullptr), -1);
    EXPECT_THROW(view.Rec(0), EListError);
}

// A sort comparison that raises while a changed record is placed again leaves its row where it
// was; a new record is shown last.
TEST_F(MemViewTest, RaisingComparisonKeepsTheChangedRow) {
    view.SetSortOrder(QStringLiteral("Qty"));
    ASSERT_EQ(Names(view), L({"a", "b", "c"}));
    int calls = 0;
    view.OnCompareRecords = [&](TMemoryRecordEh* r1, TMemoryRecordEh* r2, TObject*) {
        if (++calls > 2) throw Exception(QStringLiteral("compare"));
        return r1->GetDataValue(1, dvvValueEh).AsInteger() - r2->GetDataValue(1, dvvValueEh).AsInteger();
    };
    log.Events.clear();
    EXPECT_THROW(EditRec(b, 1, 5), Exception);
    view.OnCompareRecords = nullptr;
    EXPECT_EQ(Names(view), L({"a", "b", "c"}));
    EXPECT_EQ(view.IndexOf(b), 1);
    // The row did not move, but its values did change: the listeners hear of it there.
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changed@1"}));
    // A record added meanwhile is shown all the same, last.
    view.OnCompareRecords = [&](TMemoryRecordEh*, TMemoryRecordEh*, TObject*) -> int {
        throw Exception(QStringLiteral("compare"));
    };
    log.Events.clear();
    EXPECT_THROW(AddRec(md.get(), {AnsiString("d"), 0}), Exception);
    view.OnCompareRecords = nullptr;
    EXPECT_EQ(Names(view), L({"a", "b", "c", "d"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"added@3"}));
}

// Inserting at a row puts the record in the store before that row's record (after the record of
// the row before, in tree mode), whatever the view hides or how it sorts.
TEST_F(MemViewTest, InsertAtRowAndLookupBuffers) {
    auto make = [&](const char* name, int qty) {
        TMemoryRecordEh* r = md->RecordsList()->NewRecord();
        r->SetDataValue(0, dvvValueEh, AnsiString(name));
        r->SetDataValue(1, dvvValueEh, qty);
        return r;
    };
    auto store = [&] {
        std::vector<QString> out;
        for (int i = 0; i < md->RecordsList()->Count(); ++i)
            out.push_back(VarToStr(md->RecordsList()->Rec(i)->GetDataValue(0, dvvValueEh)));
        return out;
    };
    view.OnFilterRecord = [](TMemoryRecordEh* r, TMemRecViewEh*) {
        return r->GetDataValue(1, dvvValueEh).AsInteger() != 3;
    };
    view.RefreshFilteredRecsList();
    ASSERT_EQ(Names(view), L({"a", "b"}));
    view.InsertRecord(1, make("x", 1));
    EXPECT_EQ(store(), L({"a", "c", "x", "b"}));
    EXPECT_EQ(Names(view), L({"a", "x", "b"}));
    TMemoryRecordEh* y = make("y", 1);
    EXPECT_THROW(view.InsertRecord(3, y), Exception);
    EXPECT_FALSE(y->Attached());
    y->Free();

    // Tree mode: all records at the top level, in store order.
    view.SetViewAsTreeList(true);
    view.MemoryTreeList()->DefaultNodeExpanded = true;
    view.InsertRecord(2, make("t", 7));
    EXPECT_EQ(store(), L({"a", "c", "x", "t", "b"}));
    view.InsertRecord(0, make("s", 7));
    EXPECT_EQ(store()[0], QStringLiteral("s"));

    // Every shown row's lookup buffer is made again.
    int calls = 0;
    view.OnCalcLookupBuffer = [&](TMemoryRecordEh*, TMemRecViewEh* n) {
        ++calls;
        EXPECT_TRUE(n->LookupBuffer().empty());
        n->LookupBuffer().push_back(Variant(calls));
    };
    view.UpdateAllLookupBuffer();
    view.UpdateAllLookupBuffer();
    EXPECT_EQ(calls, 2 * view.Count());
}

// A lookup calculation that raises does not keep a record's row out of the view.
TEST_F(MemViewTest, RaisingLookupCalculationKeepsTheRows) {
    bool raise = true;
    view.OnCalcLookupBuffer = [&](TMemoryRecordEh*, TMemRecViewEh*) {
        if (raise) throw Exception(QStringLiteral("lookup"));
    };
    EXPECT_THROW(view.RefreshFilteredRecsList(), Exception);
    EXPECT_EQ(Names(view), L({"a", "c", "b"}));
    log.Events.clear();
    EXPECT_THROW(AddRec(md.get(), {AnsiString("d"), 4}), Exception);
    EXPECT_EQ(Names(view), L({"a", "c", "b", "d"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"added@3"}));
    raise = false;
    EXPECT_EQ(view.RecordView(3)->Rec(), view.Rec(3));
}

// A filter that raises part way through a refresh leaves no row out: the records from the one it
// raised on are kept without asking it again, the listeners hear of the new rows, and the error
// reaches the caller once.
TEST_F(MemViewTest, FilterRaisingDuringARefreshKeepsTheRowsWhole) {
    int calls = 0;
    view.OnFilterRecord = [&](TMemoryRecordEh* r, TMemRecViewEh*) {
        if (++calls == 2) throw Exception(QStringLiteral("filter"));
        return r != a;
    };
    log.Events.clear();
    EXPECT_THROW(view.RefreshFilteredRecsList(), Exception);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Names(view), L({"c", "b"}));
    EXPECT_EQ(log.Events, (std::vector<std::string>{"list"}));
}
