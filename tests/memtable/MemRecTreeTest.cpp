#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Id, Parent and a Name column; the view shows them as a tree.
class MemRecTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        md = MakeStore({{"Id", ftInteger}, {"Parent", ftInteger}, {"Name", ftString}});
        view.SetMemTableData(md.get());
        view.SetTreeViewKeyFieldName(QStringLiteral("Id"));
        view.SetTreeViewRefParentFieldName(QStringLiteral("Parent"));
        tree()->DefaultNodeExpanded = true;
    }
    TMemoryTreeListEh* tree() { return view.MemoryTreeList(); }
    TMemoryRecordEh* Add(int id, const Variant& parent) {
        return AddRec(md.get(), {id, parent, AnsiString(QByteArray::number(id))});
    }
    // The shown rows as "id/level" items.
    std::string Rows() {
        std::string s;
        for (int i = 0; i < view.Count(); ++i) {
            TMemRecViewEh* n = view.RecordView(i);
            if (!s.empty()) s += ' ';
            s += std::to_string(n->Rec()->GetDataValue(0, dvvValueEh).AsInteger()) + "/" +
                 std::to_string(n->NodeLevel());
        }
        return s;
    }
    std::unique_ptr<TMemTableDataEh> md;
    TRecordsViewEh view;
};

} // namespace

TEST_F(MemRecTreeTest, BuildsFromKeysAndFollowsChanges) {
    Add(1, Null());
    Add(2, 1);
    Add(3, 2);
    Add(4, 1);
    TMemoryRecordEh* r5 = Add(5, Null());
    view.SetViewAsTreeList(true);
    EXPECT_EQ(Rows(), "1/1 2/2 3/3 4/2 5/1");
    // Records added in tree order find their parents; a record inserted in the middle of the
    // list stands between the siblings around it.
    Add(6, 5);
    md->RecordsList()->InsertRecord(3, [&] {
        TMemoryRecordEh* r = md->RecordsList()->NewRecord();
        r->SetDataValue(0, dvvValueEh, 7);
        r->SetDataValue(1, dvvValueEh, 1);
        return r;
    }());
    EXPECT_EQ(Rows(), "1/1 2/2 3/3 7/2 4/2 5/1 6/2");
    // Changing a parent reference moves the node with its subtree.
    EditRec(md->RecordsList()->Rec(1), 1, 5);
    EXPECT_EQ(Rows(), "1/1 7/2 4/2 5/1 2/2 3/3 6/2");
    // Deleting a parent re-adds its children by key: with no other parent they go to the top.
    md->RecordsList()->DeleteRecord(r5->Index());
    EXPECT_EQ(Rows(), "1/1 7/2 4/2 2/1 3/2 6/1");
    // Collapsing hides the children from the shown rows but not from the accountable ones.
    tree()->Collapse(view.RecordView(0), false);
    EXPECT_EQ(Rows(), "1/1 2/1 3/2 6/1");
    EXPECT_EQ(view.AccountableItemsCount(), 6);
    EXPECT_EQ(tree()->GetVisibleExpandedItem(-1), nullptr);
    EXPECT_EQ(tree()->GetVisibleExpandedItem(tree()->GetVisibleExpandedCount()), nullptr);
    EXPECT_NE(tree()->GetVisibleExpandedItem(tree()->GetVisibleExpandedCount() - 1), nullptr);
}

TEST_F(MemRecTreeTest, ReferenceLoopsAreRefused) {
    view.SetViewAsTreeList(true);
    TMemoryRecordEh* r1 = Add(1, Null());
    TMemoryRecordEh* r2 = Add(2, 1);
    Add(3, 2);
    // Its own parent.
    try {
        Add(4, 4);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Reference-loop found"));
    }
    EXPECT_EQ(md->RecordsList()->Count(), 3);
    // A parent under its own descendant.
    r1->Edit();
    r1->SetDataValue(1, dvvValueEh, 3);
    EXPECT_THROW(r1->Post(), Exception);
    r1->Cancel();
    EXPECT_TRUE(tree()->CheckReferenceLoop(r1, Variant(2)));
    EXPECT_FALSE(tree()->CheckReferenceLoop(r2, Null()));
    EXPECT_FALSE(tree()->CheckReferenceLoop(r1, Unassigned()));
    Add(5, Null());
    EXPECT_EQ(Rows(), "1/1 2/2 3/3 5/1");
}

TEST_F(MemRecTreeTest, ChildBeforeParentWithAndWithoutFullBuildCheck) {
    for (bool full : {false, true}) {
        md->RecordsList()->Clear();
        view.SetViewAsTreeList(false);
        tree()->FullBuildCheck = full;
        view.SetViewAsTreeList(true);
        Add(2, 1);
        Add(3, 2);
        Add(1, Null());
        EXPECT_EQ(Rows(), full ? "1/1 2/2 3/3" : "2/1 3/2 1/1") << "FullBuildCheck " << full;
    }
    // Children taken in under a parent that comes late stand in the tree's sort order.
    md->RecordsList()->Clear();
    view.SetSortOrder(QStringLiteral("Id"));
    Add(30, 1);
    Add(10, 1);
    Add(20, 1);
    Add(1, Null());
    EXPECT_EQ(Rows(), "1/1 10/2 20/2 30/2");
}

TEST_F(MemRecTreeTest, FilterVisibility) {
    Add(1, Null());
    Add(2, 1);
    Add(3, 2);
    Add(4, 1);
    Add(5, Null());
    Add(6, 5);
    view.SetViewAsTreeList(true);
    auto onlyId = [](int id) {
        return [id](TMemoryRecordEh* r, TMemRecViewEh*) {
            return r->GetDataValue(0, dvvValueEh).AsInteger() == id;
        };
    };
    // A passing grandchild keeps its ancestors visible; everything else is hidden.
    view.OnFilterRecord = onlyId(3);
    view.RefreshFilteredRecsList();
    EXPECT_EQ(Rows(), "1/1 2/2 3/3");
    // Without filtering the children of shown nodes, a passing top node shows its subtree.
    view.OnFilterRecord = onlyId(5);
    tree()->FilterNodeIfParentVisible = false;
    view.RefreshFilteredRecsList();
    EXPECT_EQ(Rows(), "5/1 6/2");
    tree()->FilterNodeIfParentVisible = true;
    view.RefreshFilteredRecsList();
    EXPECT_EQ(Rows(), "5/1");
}

TEST_F(MemRecTreeTest, SortedChildrenAndDefaults) {
    tree()->DefaultNodeHasChildren = true;
    Add(1, Null());
    Add(30, 1);
    Add(10, 1);
    Add(20, 1);
    view.SetViewAsTreeList(true);
    view.SetSortOrder(QStringLiteral("Id"));
    EXPECT_EQ(Rows(), "1/1 10/2 20/2 30/2");
    // A new child goes to its sorted place; a moved record that sorts last becomes the last child.
    Add(15, 1);
    EXPECT_EQ(Rows(), "1/1 10/2 15/2 20/2 30/2");
    Add(2, Null());
    Add(40, 2);
    EditRec(md->RecordsList()->Rec(3), 1, 2); // 20 under 2
    EXPECT_EQ(Rows(), "1/1 10/2 15/2 30/2 2/1 20/2 40/2");
    view.SetSortOrder(QStringLiteral("Id DESC"));
    EXPECT_EQ(Rows(), "2/1 40/2 20/2 1/1 30/2 15/2 10/2");
    // A node without children still reports visible children when told to.
    TMemRecViewEh* leaf = view.RecordView(2);
    EXPECT_EQ(leaf->NodesCount(), 0);
    EXPECT_TRUE(leaf->NodeHasVisibleChildren());
}

// A deletion taken back under cached updates brings the node back where its key puts it, as
// the flat view brings back the row.
TEST_F(MemRecTreeTest, RevertedDeletionComesBack) {
    Add(1, Null());
    TMemoryRecordEh* r2 = Add(2, 1);
    Add(3, 2);
    TRecordsViewEh flat;
    flat.SetMemTableData(md.get());
    view.SetViewAsTreeList(true);
    md->RecordsList()->SetCachedUpdates(true);
    md->RecordsList()->DeleteRecord(r2->Index());
    EXPECT_EQ(Rows(), "1/1 3/1");
    EXPECT_EQ(flat.Count(), 2);
    md->RecordsList()->RevertRecord(r2->Index());
    EXPECT_EQ(flat.Count(), 3);
    EXPECT_EQ(Rows(), "1/1 2/2 3/1");
    EXPECT_EQ(view.AccountableItemsCount(), 3);
}

TEST_F(MemRecTreeTest, TreeSettingsAndParentReference) {
    EXPECT_EQ(tree()->KeyFieldNames(), QStringLiteral("Id"));
    EXPECT_EQ(tree()->ParentFieldNames(), QStringLiteral("Parent"));
    Add(1, Null());
    Add(2, Null());
    Add(3, 1);
    view.SetViewAsTreeList(true);
    TMemRecViewEh* n3 = view.RecordView(1);
    TMemRecViewEh* n2 = view.RecordView(2);
    TMemRecViewEh* n1 = n3->NodeParent();
    // Writing the parent reference moves nothing.
    n3->SetNodeParent(n2);
    EXPECT_EQ(n3->NodeParent(), n2);
    EXPECT_EQ(n1->NodesCount(), 1);
    EXPECT_EQ(n2->NodesCount(), 0);
    n3->SetNodeParent(n1);
    EXPECT_EQ(Rows(), "1/1 3/2 2/1");
}

// A record's parent node is looked up only while records are being inserted in tree order (the
// inserted-node stack holds a path); through an index on the key field a parent that is not
// found is no node at all, while the walk of the tree answers the root.
TEST_F(MemRecTreeTest, ParentNodeForRecordByIndexOrByWalk) {
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index on Id" : "no index");
        md->RecordsList()->Clear();
        view.SetViewAsTreeList(false);
        TMTIndexEh* idx = nullptr;
        if (indexed) {
            idx = md->RecordsList()->Indexes()->Add();
            idx->SetFields(QStringLiteral("Id"));
            idx->SetActive(true);
        }
        view.SetViewAsTreeList(true);
        TMemoryRecordEh* r1 = Add(1, Null());
        TMemoryRecordEh* r2 = Add(2, 1);
        TMemoryRecordEh* r3 = Add(3, 2);
        TMemoryRecordEh* r6 = Add(6, 99);
        ASSERT_EQ(Rows(), "1/1 2/2 3/3 6/1");
        TMemRecViewEh* root = tree()->Root();
        TMemRecViewEh* n1 = tree()->NodeOfRecord(r1);
        TMemRecViewEh* n2 = tree()->NodeOfRecord(r2);
        ASSERT_TRUE(n1 && n2);
        const struct {
            TMemoryRecordEh* Rec;
            TMemRecViewEh* Walked; // without an index
            TMemRecViewEh* Indexed;
        } cases[] = {
            {r2, n1, n1},
            {r3, n2, n2},
            {r6, root, nullptr}, // its parent does not exist
            {r1, root, nullptr}, // no parent reference
        };
        for (const auto& c : cases)
            EXPECT_EQ(tree()->GetParentNodeForRec(c.Rec), indexed ? c.Indexed : c.Walked)
                << "record " << c.Rec->GetDataValue(0, dvvValueEh).AsInteger();
        // Freeing a node of the path empties the stack: no lookup then.
        md->RecordsList()->DeleteRecord(r6->Index());
        EXPECT_EQ(Rows(), "1/1 2/2 3/3");
        EXPECT_EQ(tree()->GetParentNodeForRec(r3), nullptr);
        if (idx) idx->SetActive(false);
    }
}

// A posted change is followed by the tree whatever the view's filter raises; values read and
// written by row position address the same shown row.
TEST_F(MemRecTreeTest, ChangeFollowedWhenFilterRaisesAndValuesByShownRow) {
    Add(1, Null());
    TMemoryRecordEh* r2 = Add(2, Null());
    Add(3, Null());
    view.SetViewAsTreeList(true);
    bool raise = false;
    view.OnFilterRecord = [&](TMemoryRecordEh*, TMemRecViewEh*) {
        if (raise) throw Exception(QStringLiteral("filter"));
        return true;
    };
    view.RefreshFilteredRecsList();
    raise = true;
    EXPECT_THROW(EditRec(r2, 1, 1), Exception);
    raise = false;
    EXPECT_EQ(Rows(), "1/1 2/2 3/1");

    EXPECT_EQ(view.GetValue(1, 0).AsInteger(), 2);
    view.SetValue(2, 2, AnsiString("x"));
    EXPECT_EQ(VarToStr(view.GetValue(2, 2)), QStringLiteral("x"));
    EXPECT_EQ(view.CalcAggrFieldFunc(QStringLiteral("Id"), QStringLiteral("SUM")).AsInteger(), 6);
    EXPECT_THROW(view.GetValue(3, 0), Exception);
}

// A sort comparison that raises while a changed node is placed again among its siblings leaves
// the node in the tree where it stood.
TEST_F(MemRecTreeTest, RaisingComparisonKeepsTheChangedNode) {
    Add(1, Null());
    TMemoryRecordEh* r2 = Add(2, Null());
    Add(3, Null());
    view.SetViewAsTreeList(true);
    view.SetSortOrder(QStringLiteral("Id"));
    bool raise = false;
    view.OnCompareRecords = [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
        if (raise) throw Exception(QStringLiteral("compare"));
        return a->GetDataValue(0, dvvValueEh).AsInteger() - b->GetDataValue(0, dvvValueEh).AsInteger();
    };
    raise = true;
    EXPECT_THROW(EditRec(r2, 2, AnsiString("two")), Exception);
    raise = false;
    EXPECT_EQ(tree()->Root()->NodesCount(), 3);
    EXPECT_EQ(Rows(), "1/1 2/1 3/1");
    EXPECT_EQ(tree()->GetNode(nullptr, r2), view.RecordView(1));
    EditRec(r2, 0, 9);
    EXPECT_EQ(Rows(), "1/1 3/1 9/1");
}

// Children of a deleted parent all find their new place whatever the filter raises meanwhile.
TEST_F(MemRecTreeTest, DeletedParentsChildrenStayWhenFilterRaises) {
    TMemoryRecordEh* r1 = Add(1, Null());
    Add(2, 1);
    Add(3, 1);
    view.SetViewAsTreeList(true);
    bool raise = false;
    view.OnFilterRecord = [&](TMemoryRecordEh*, TMemRecViewEh*) {
        if (raise) throw Exception(QStringLiteral("filter"));
        return true;
    };
    view.RefreshFilteredRecsList();
    raise = true;
    try {
        md->RecordsList()->DeleteRecord(r1->Index());
    } catch (const Exception&) {
    }
    raise = false;
    EXPECT_EQ(md->RecordsList()->Count(), 2);
    EXPECT_EQ(tree()->Root()->NodesCount(), 2);
    view.RefreshFilteredRecsList();
    EXPECT_EQ(Rows(), "2/1 3/1");
}

// While the filter is held off for bulk work, a record deleted from the store leaves the tree at
// once (no row keeps a freed record); records added meanwhile get their nodes at the next refresh,
// and a node the user closed stays closed.
TEST_F(MemRecTreeTest, HeldOffFilterDropsDeletedRecordsAndPlacesAddedOnesAtRefresh) {
    Add(1, Null());
    Add(2, 1);
    Add(3, Null());
    TMemoryRecordEh* r6 = Add(6, 3);
    view.SetViewAsTreeList(true);
    tree()->Collapse(view.RecordView(0), false);
    EXPECT_EQ(Rows(), "1/1 3/1 6/2");

    view.InstantDisableFilter();
    Add(4, 3);
    Add(5, Null());
    md->RecordsList()->DeleteRecord(r6->Index());
    EXPECT_EQ(Rows(), "1/1 3/1");
    view.InstantEnableFilter();
    view.RefreshFilteredRecsList();
    EXPECT_EQ(Rows(), "1/1 3/1 4/2 5/1");
    EXPECT_EQ(tree()->Root()->NodesCount(), 3);
}

// A sort comparison that raises part way leaves the siblings partly sorted: the shown rows are
// the tree's children as they now stand, whichever way the sort was asked for.
TEST_F(MemRecTreeTest, RaisingSortShowsTheChildrenAsTheyStand) {
    for (int id = 1; id <= 5; ++id)
        Add(id, Null());
    view.SetViewAsTreeList(true);
    auto childOrder = [&] {
        std::string s;
        for (int i = 0; i < tree()->Root()->NodesCount(); ++i)
            s += (s.empty() ? "" : " ") +
                 std::to_string(tree()->Root()->Items(i)->Rec()->GetDataValue(0, dvvValueEh).AsInteger()) +
                 "/1";
        return s;
    };
    int calls = 0;
    auto descending = [&](TMemoryRecordEh* a, TMemoryRecordEh* b) {
        if (++calls == 4) throw Exception(QStringLiteral("compare"));
        return b->GetDataValue(0, dvvValueEh).AsInteger() - a->GetDataValue(0, dvvValueEh).AsInteger();
    };
    view.OnCompareRecords = [&](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject*) {
        return descending(a, b);
    };
    EXPECT_THROW(view.SetSortOrder(QStringLiteral("Id DESC")), Exception);
    EXPECT_EQ(Rows(), childOrder());
    EXPECT_EQ(tree()->Root()->NodesCount(), 5);

    view.OnParseOrderByStr = [](const String&) { return new TOrderByList(); };
    view.OnCompareTreeNode = [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject*) {
        return -descending(static_cast<TMemRecViewEh*>(a)->Rec(), static_cast<TMemRecViewEh*>(b)->Rec());
    };
    calls = 0;
    EXPECT_THROW(static_cast<TMemRecViewEh*>(tree()->Root())->SortByFields(QStringLiteral("Id")), Exception);
    EXPECT_EQ(Rows(), childOrder());
    EXPECT_EQ(tree()->Root()->NodesCount(), 5);
}
