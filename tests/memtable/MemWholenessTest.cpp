// The store, its key indexes, the records view and its tree stay whole when a change is asked
// while another is under way, when a change or a sort is refused half-way, and when a tree is
// built again after a deletion under cached updates.
#include "ErrorText.h"
#include "MemTableFixture.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The shown rows of a view as "id/level" items (the first column is the id).
std::string TreeRows(TRecordsViewEh* view) {
    std::string s;
    for (int i = 0; i < view->Count(); ++i) {
        TMemRecViewEh* n = view->RecordView(i);
        if (!s.empty()) s += ' ';
        s += std::to_string(n->Rec()->GetDataValue(0, dvvValueEh).AsInteger()) + "/" +
             std::to_string(n->NodeLevel());
    }
    return s;
}

// The ids of a view's rows, flat or tree.
std::string ViewIds(TRecordsViewEh* view) {
    std::string s;
    for (int i = 0; i < view->Count(); ++i)
        s += (s.empty() ? "" : " ") + std::to_string(view->Rec(i)->GetDataValue(0, dvvValueEh).AsInteger());
    return s;
}

// A table of ID and P (the parent's ID) shown as a tree, every node open.
CompPtr<TMemTableEh> TreeTable(std::initializer_list<std::pair<int, int>> Rows) {
    auto t = MakeTable({"ID:i", "P:i"});
    for (const auto& [id, parent] : Rows)
        AppendRow(t.get(), {id, parent ? Variant(parent) : Variant()});
    t->TreeList()->SetKeyFieldName("ID");
    t->TreeList()->SetRefParentFieldName("P");
    t->TreeList()->SetDefaultNodeExpanded(true);
    t->TreeList()->SetActive(true);
    return t;
}

// Every record of the store that is not marked deleted has exactly one node, and no node holds
// a record the store lacks.
void ExpectNodePerRecord(TRecordsViewEh* view) {
    TRecordsListEh* rl = view->MemTableData()->RecordsList();
    std::vector<TMemoryRecordEh*> inTree;
    view->MemoryTreeList()->GetRecordsList(inTree, nullptr, true);
    int live = 0;
    for (TMemoryRecordEh* r : rl->RecList()) {
        if (r->UpdateStatus() == usDeleted) continue;
        ++live;
        EXPECT_EQ(std::count(inTree.begin(), inTree.end(), r), 1)
            << "record " << r->GetDataValue(0, dvvValueEh).AsInteger();
    }
    EXPECT_EQ(int(inTree.size()), live);
}

} // namespace

// A parent deleted under cached updates stays out of the tree however the tree is built again.
TEST(MemWholeness, DeletedParentStaysOutOfARebuiltTree) {
    const struct {
        const char* How;
        std::function<void(TMemTableEh*)> Rebuild;
    } routes[] = {
        {"tree off and on",
         [](TMemTableEh* t) {
             t->TreeList()->SetActive(false);
             t->TreeList()->SetActive(true);
         }},
        {"end of the store's update bracket",
         [](TMemTableEh* t) {
             TRecordsListEh* rl = t->MemTableData()->RecordsList();
             rl->BeginUpdate();
             rl->EndUpdate();
         }},
        {"rebuild of the tree",
         [](TMemTableEh* t) {
             t->RecordsView()->RebuildMemoryTreeList();
             t->RecordsView()->RefreshFilteredRecsList();
         }},
        {"filter held off", [](TMemTableEh*) {}},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.How);
        auto t = TreeTable({{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 0}});
        t->SetCachedUpdates(true);
        TRecordsViewEh* view = t->RecordsView();
        ASSERT_EQ(TreeRows(view), "1/1 2/2 3/3 4/2 5/1");
        const bool heldOff = std::string(r.How) == "filter held off";
        if (heldOff) view->InstantDisableFilter();
        t->MemTableData()->RecordsList()->DeleteRecord(1);
        if (heldOff) {
            view->InstantEnableFilter();
            view->RefreshFilteredRecsList();
        }
        EXPECT_EQ(TreeRows(view), "1/1 4/2 3/1 5/1");
        r.Rebuild(t.get());
        EXPECT_EQ(TreeRows(view), "1/1 4/2 3/1 5/1");
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 3, 5}));
        ExpectNodePerRecord(view);
        // Taken back, the record is its children's parent again.
        t->CancelUpdates();
        EXPECT_EQ(TreeRows(view), "1/1 2/2 3/3 4/2 5/1");
    }
}

// A record whose parent reference would close a loop through a record that waits for its
// parent is refused before it is stored, whichever table over the store adds or changes it.
TEST(MemWholeness, ReferenceLoopThroughAWaitingRecordIsRefusedBeforeTheChange) {
    const struct {
        const char* How;
        bool ThroughFlatTable;
        bool Edit; // record 7 takes key 3 and parent 2; otherwise 3 with parent 2 is appended
    } cases[] = {
        {"append to the tree table", false, false},
        {"append to a flat table over the store", true, false},
        {"edit in the tree table", false, true},
        {"edit in a flat table over the store", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        // 1 waits for its parent 3; 2 stands under 1.
        auto t = TreeTable({{1, 3}, {2, 1}, {7, 0}});
        auto flat = MakeTable({"ID:i", "P:i"});
        flat->Close();
        flat->SetExternalMemData(t.get());
        flat->Open();
        TMemTableEh* target = c.ThroughFlatTable ? flat.get() : t.get();
        const String error = ErrorOf([&] {
            if (c.Edit) {
                ASSERT_TRUE(target->Locate("ID", 7, {}));
                target->Edit();
            } else {
                target->Append();
            }
            target->FieldByName("ID")->SetAsInteger(3);
            target->FieldByName("P")->SetAsInteger(2);
            target->Post();
        });
        EXPECT_EQ(error, QStringLiteral("Reference-loop found"));
        target->Cancel();
        EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), 3);
        EXPECT_EQ(Column(flat.get(), "ID"), Ints({1, 2, 7}));
        EXPECT_EQ(TreeRows(t->RecordsView()), "1/1 2/2 7/1");
        // The tree built again from the store holds every record once.
        t->TreeList()->SetActive(false);
        t->TreeList()->SetActive(true);
        EXPECT_EQ(TreeRows(t->RecordsView()), "1/1 2/2 7/1");
    }
}

// A store whose references already go round (read from a file, say) still gets one node per
// record when the tree is built with the full check: the record that would close the loop
// stays where it stands.
TEST(MemWholeness, TreeOverALoopInTheDataHoldsEveryRecordOnce) {
    auto md = MakeStore({{"Id", ftInteger}, {"Parent", ftInteger}});
    AddRec(md.get(), {1, 3});
    AddRec(md.get(), {2, 1});
    AddRec(md.get(), {3, 2});
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    view.SetTreeViewKeyFieldName("Id");
    view.SetTreeViewRefParentFieldName("Parent");
    view.MemoryTreeList()->FullBuildCheck = true;
    view.MemoryTreeList()->DefaultNodeExpanded = true;
    view.SetViewAsTreeList(true);
    ExpectNodePerRecord(&view);
    EXPECT_EQ(view.Count(), 3);
}

// A comparison that raises while the children of a deleted parent are placed again, or while
// records are placed in a tree built anew, leaves every record with its node.
TEST(MemWholeness, RaisingComparisonLeavesEveryRecordItsNode) {
    ReportedErrors reported; // the comparison raises for several records: the first error is raised
    auto md = MakeStore({{"Id", ftInteger}, {"Parent", ftInteger}});
    TMemoryRecordEh* r1 = AddRec(md.get(), {1, Null()});
    for (int id = 2; id <= 5; ++id)
        AddRec(md.get(), {id, 1});
    AddRec(md.get(), {6, Null()});
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    view.SetTreeViewKeyFieldName("Id");
    view.SetTreeViewRefParentFieldName("Parent");
    view.MemoryTreeList()->DefaultNodeExpanded = true;
    view.SetViewAsTreeList(true);
    view.SetSortOrder("Id DESC");
    bool raise = false;
    view.OnCompareRecords = [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
        if (raise) throw Exception("compare");
        return b->GetDataValue(0, dvvValueEh).AsInteger() - a->GetDataValue(0, dvvValueEh).AsInteger();
    };
    ASSERT_EQ(TreeRows(&view), "6/1 1/1 5/2 4/2 3/2 2/2");

    raise = true;
    EXPECT_EQ(ErrorOf([&] { md->RecordsList()->DeleteRecord(r1->Index()); }), "compare");
    EXPECT_EQ(md->RecordsList()->Count(), 5);
    ExpectNodePerRecord(&view);
    EXPECT_EQ(ErrorOf([&] { view.RebuildMemoryTreeList(); }), "compare");
    ExpectNodePerRecord(&view);
    raise = false;
    view.SetSortOrder("");
    view.SetSortOrder("Id DESC");
    EXPECT_EQ(TreeRows(&view), "6/1 5/1 4/1 3/1 2/1");
}

// An aggregate whose expression compiles but cannot be worked out has no value; reading it never
// raises, and the other aggregates keep theirs.
TEST(MemWholeness, AggregateThatCannotBeComputedHasNoValue) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    auto* qty = Create<TIntegerField>(owner.get());
    qty->SetFieldName("Qty");
    qty->SetDataSet(t);
    auto addAggregate = [&](const char* name, const char* expr) {
        auto* a = Create<TAggregateField>(owner.get());
        a->SetFieldName(name);
        a->SetExpression(expr);
        a->SetActive(true);
        a->SetDataSet(t);
        return a;
    };
    TAggregateField* foo = addAggregate("Foo", "FOO(Qty)");
    TAggregateField* sum = addAggregate("Total", "SUM(Qty)");
    t->CreateDataSet();
    for (int q : {1, 2, 3})
        AppendRow(t, {q});
    t->SetAggregatesActive(true);
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(VarIsNull(foo->AsVariant())); }), "<no error>");
        EXPECT_EQ(sum->AsVariant().AsDouble(), 6.0);
        AppendRow(t, {4});
        EXPECT_EQ(sum->AsVariant().AsDouble(), 10.0);
        t->Last();
        t->Delete();
    }
}

// A store listener that changes another record while a change is asked: the index is right
// afterwards, and a unique key is refused whoever took it first.
TEST(MemWholeness, ChangeMadeByAListenerWhileAnotherIsAsked) {
    for (bool unique : {false, true}) {
        SCOPED_TRACE(unique ? "unique index" : "index");
        auto md = MakeStore({{"k", ftInteger}});
        TRecordsListEh* rl = md->RecordsList();
        TMTIndexEh* idx = rl->Indexes()->Add();
        idx->SetFields("k");
        idx->SetUnical(unique);
        idx->SetActive(true);
        TMemoryRecordEh* r10 = AddRec(md.get(), {10});
        AddRec(md.get(), {20});
        TMemoryRecordEh* r30 = AddRec(md.get(), {30});
        TRecordsViewEh view;
        view.SetMemTableData(md.get());
        TRecordsListNotificatorEh listener;
        std::function<void(TMemoryRecordEh*, TRecordsListNotification)> act;
        listener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [&](TMemoryRecordEh* r, int, TRecordsListNotification a) {
                if (act) std::exchange(act, nullptr)(r, a);
            });
        listener.SetDataObject(md.get());

        // Editing record 30 while record 10's edit to 15 is asked.
        act = [&](TMemoryRecordEh*, TRecordsListNotification) { EditRec(r30, 0, 35); };
        EditRec(r10, 0, 15);
        EXPECT_EQ(idx->Count(), 3);
        EXPECT_TRUE(idx->CheckConsistency());
        std::vector<TMemoryRecordEh*> found;
        idx->FillMatchedRecsList(10, found);
        EXPECT_TRUE(found.empty());
        idx->FillMatchedRecsList(15, found);
        idx->FillMatchedRecsList(35, found);
        EXPECT_EQ(found, (std::vector<TMemoryRecordEh*>{r10, r30}));

        // Appending a second key 50 while an append of 50 is asked.
        act = [&](TMemoryRecordEh*, TRecordsListNotification a) {
            ASSERT_EQ(a, rlnRecAddingEh);
            AddRec(md.get(), {50});
        };
        const String error = ErrorOf([&] { AddRec(md.get(), {50}); });
        EXPECT_EQ(error, unique ? "Unical key violation 50" : "<no error>");
        EXPECT_EQ(rl->Count(), unique ? 4 : 5);
        EXPECT_EQ(idx->Count(), rl->Count());
        EXPECT_EQ(view.Count(), rl->Count());
        EXPECT_TRUE(idx->CheckConsistency());
        listener.SetDataObject(nullptr);
    }
}

// Cancelling the log refuses to bring back a unique key another record took while changes were
// not logged: nothing changes, as a revert of that record refuses too.
TEST(MemWholeness, CancelRefusesAUniqueKeyTakenMeanwhile) {
    auto md = MakeStore({{"k", ftInteger}});
    TRecordsListEh* rl = md->RecordsList();
    TMTIndexEh* idx = rl->Indexes()->Add();
    idx->SetFields("k");
    idx->SetUnical(true);
    idx->SetActive(true);
    TMemoryRecordEh* r1 = AddRec(md.get(), {1});
    AddRec(md.get(), {2});
    TMemoryRecordEh* r3 = AddRec(md.get(), {3});
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    rl->SetCachedUpdates(true);
    EditRec(r1, 0, 9);
    rl->SetCachedUpdates(false);
    EditRec(r3, 0, 1);
    rl->SetCachedUpdates(true);
    TMemoryRecordEh* added = AddRec(md.get(), {4});

    EXPECT_EQ(ErrorOf([&] { rl->CancelUpdates(); }), "Unical key violation 1");
    EXPECT_EQ(ErrorOf([&] { rl->RevertRecord(r1->Index()); }), "Unical key violation 1");
    ASSERT_EQ(rl->Count(), 4); // the added record is still there
    EXPECT_EQ(r1->GetDataValue(0, dvvValueEh), Variant(9));
    EXPECT_EQ(r1->UpdateStatus(), usModified);
    EXPECT_EQ(added->UpdateStatus(), usInserted);
    EXPECT_EQ(rl->DeltaList().size(), 2u);
    EXPECT_EQ(view.Count(), 4);
    EXPECT_EQ(idx->Count(), 4);
    // Once the key is free again (a change not logged either) the cancel goes through.
    rl->SetCachedUpdates(false);
    EditRec(r3, 0, 3);
    rl->SetCachedUpdates(true);
    rl->CancelUpdates();
    EXPECT_EQ(rl->Count(), 3);
    EXPECT_EQ(r1->GetDataValue(0, dvvValueEh), Variant(1));
    EXPECT_TRUE(idx->CheckConsistency());
}

// Records appended out of key order wait apart in the index; a deletion merges them with the
// others before the list and the entries are checked against each other.
TEST(MemWholeness, DeletionAfterAppendsOutOfKeyOrder) {
    for (bool unique : {false, true}) {
        SCOPED_TRACE(unique ? "unique index" : "index");
        auto md = MakeStore({{"k", ftInteger}, {"s", ftString}});
        TRecordsListEh* rl = md->RecordsList();
        TMTIndexEh* idx = rl->Indexes()->Add();
        idx->SetFields("k");
        idx->SetUnical(unique);
        idx->SetActive(true);
        for (int k : {5, 3, 8, 2})
            AddRec(md.get(), {k, AnsiString("x")});
        rl->DeleteRecord(0);
        ASSERT_EQ(idx->Count(), 3);
        EXPECT_TRUE(idx->CheckConsistency());
        for (const auto& [key, pos] : {std::pair{3, 0}, {8, 1}, {2, 2}}) {
            int at = -1;
            EXPECT_TRUE(idx->FindRecordIndexByKey(key, at));
            EXPECT_EQ(at, pos) << "key " << key;
        }
        int at = -1;
        EXPECT_FALSE(idx->FindRecordIndexByKey(5, at));
    }
}

// A sort whose view listener raises keeps the new order with its text (the error reaches the
// caller once); a sort whose comparison raises keeps the old order with its text. Either way
// the order can be changed and taken off afterwards.
TEST(MemWholeness, SortTextAlwaysNamesTheOrderTheRowsAreIn) {
    auto t = MakeTable({"ID:i", "Name:s"});
    for (int id : {2, 3, 1})
        AppendRow(t.get(), {id, "n"});
    TRecordsListNotificatorEh listener;
    bool raise = false;
    listener.OnDataEvent =
        TRecordsListNotificatorDataEventEh::Callable([&](TMemoryRecordEh*, int, TRecordsListNotification a) {
            if (raise && a == rlnListChangedEh) throw Exception("listener failed");
        });
    listener.SetDataObject(t->RecordsView());
    raise = true;
    EXPECT_EQ(ErrorOf([&] { t->SetSortOrder("ID"); }), "listener failed");
    raise = false;
    EXPECT_EQ(t->SortOrder(), "ID");
    EXPECT_EQ(t->RecordsView()->SortOrder(), "ID");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3}));
    t->SetSortOrder("");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3, 1}));
    listener.SetDataObject(nullptr);

    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "flat");
        auto md = MakeStore({{"Id", ftInteger}, {"Parent", ftInteger}});
        for (int id : {2, 3, 1})
            AddRec(md.get(), {id, Null()});
        TRecordsViewEh view;
        view.SetMemTableData(md.get());
        view.SetTreeViewKeyFieldName("Id");
        view.SetTreeViewRefParentFieldName("Parent");
        view.SetViewAsTreeList(tree);
        view.SetSortOrder("Id");
        int calls = 0;
        view.OnCompareRecords = [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
            if (++calls == 2) throw Exception("compare");
            return b->GetDataValue(0, dvvValueEh).AsInteger() - a->GetDataValue(0, dvvValueEh).AsInteger();
        };
        EXPECT_EQ(ErrorOf([&] { view.SetSortOrder("Id DESC"); }), "compare");
        EXPECT_EQ(view.SortOrder(), "Id");
        EXPECT_EQ(ViewIds(&view), "1 2 3");
        view.SetSortOrder("Id DESC");
        EXPECT_EQ(ViewIds(&view), "3 2 1");
        view.OnCompareRecords = nullptr;
        view.SetSortOrder("");
        EXPECT_EQ(ViewIds(&view), "2 3 1");
    }
}

// Sorting the store itself: a comparison that raises leaves the records where they were, each
// knowing its place; one that is no order sorts without reading past the list.
TEST(MemWholeness, StoreSortWithARaisingOrFalseComparison) {
    auto md = MakeStore({{"k", ftInteger}});
    TRecordsListEh* rl = md->RecordsList();
    for (int k : {4, 2, 5, 1, 3})
        AddRec(md.get(), {k});
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    const auto keys = [&] {
        std::string s;
        for (int i = 0; i < rl->Count(); ++i)
            s += std::to_string(rl->Rec(i)->GetDataValue(0, dvvValueEh).AsInteger());
        return s;
    };
    int calls = 0;
    EXPECT_EQ(ErrorOf([&] {
                  rl->SortData(nullptr, [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
                      if (++calls == 4) throw Exception("compare");
                      return a->GetDataValue(0, dvvValueEh).AsInteger() -
                             b->GetDataValue(0, dvvValueEh).AsInteger();
                  });
              }),
              "compare");
    EXPECT_EQ(keys(), "42513");
    EXPECT_TRUE(rl->CheckConsistency());
    for (int answer : {-1, 1}) {
        rl->SortData(nullptr, [answer](TMemoryRecordEh*, TMemoryRecordEh*, TObject*) { return answer; });
        EXPECT_EQ(rl->Count(), 5);
        EXPECT_TRUE(rl->CheckConsistency());
        EXPECT_EQ(view.Count(), 5);
    }
}
