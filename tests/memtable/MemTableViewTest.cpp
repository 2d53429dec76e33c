// Master-detail, the tree view, instant read and the companions.

#include "ErrorText.h"
#include "MemTableFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

TEST(MemTableMasterDetail, DetailFollowsTheMaster) {
    for (bool indexed : {false, true}) {
        auto master = MakeTable({"ID:i", "Name:s"});
        AppendRow(master.get(), {1, "one"});
        AppendRow(master.get(), {2, "two"});
        auto detail = MakeTable({"MasterID:i", "V:i"});
        if (indexed) {
            detail->Close();
            detail->IndexDefs()->Add("ixM", "MasterID", {});
            detail->Open();
        }
        for (int i = 0; i < 6; ++i)
            AppendRow(detail.get(), {1 + i % 2, i});
        CompPtr<TDataSource> ds(Create<TDataSource>(nullptr));
        ds->SetDataSet(master.get());
        detail->SetMasterSource(ds.get());
        detail->SetMasterFields("ID");
        detail->SetDetailFields("MasterID");
        EXPECT_TRUE(detail->DetailMode());

        master->First();
        EXPECT_EQ(Column(detail.get(), "V"), Ints({0, 2, 4})) << indexed;
        master->Next();
        EXPECT_EQ(Column(detail.get(), "V"), Ints({1, 3, 5})) << indexed;

        // A new detail record takes the master key.
        detail->Append();
        detail->FieldByName("V")->SetAsInteger(7);
        detail->Post();
        EXPECT_EQ(detail->FieldByName("MasterID")->AsInteger(), 2);
        EXPECT_EQ(detail->RecordCount(), 4);

        detail->SetMasterSource(nullptr);
        EXPECT_FALSE(detail->DetailMode());
        EXPECT_EQ(detail->RecordCount(), 7);
    }
}

// A field of the master or of the detail leaves its open table's list and is freed; a new detail
// record then raises that the field is not found instead of reading or writing the freed one.
TEST(MemTableMasterDetail, ANewDetailRecordAfterALinkedFieldWasFreed) {
    for (const bool masterSide : {true, false}) {
        SCOPED_TRACE(masterSide ? "the master's field" : "the detail's field");
        auto master = MakeTable({"ID:i", "Name:s"});
        AppendRow(master.get(), {1, "one"});
        auto detail = MakeTable({"MasterID:i", "V:i"});
        AppendRow(detail.get(), {1, 10});
        CompPtr<TDataSource> ds(Create<TDataSource>(nullptr));
        ds->SetDataSet(master.get());
        detail->SetMasterSource(ds.get());
        detail->SetMasterFields("ID");
        detail->SetDetailFields("MasterID");
        ASSERT_TRUE(detail->DetailMode());
        delete (masterSide ? master->FieldByName("ID") : detail->FieldByName("MasterID"));
        EXPECT_EQ(ErrorOf([&] { detail->Append(); }),
                  masterSide ? "Field 'ID' not found" : "Field 'MasterID' not found");
        if (detail->State() != dsBrowse) detail->Cancel();
    }
}

namespace {

// ID / Parent tree: 1 (2 (4), 3), 5
CompPtr<TMemTableEh> Tree() {
    auto t = MakeTable({"ID:i", "Parent:i", "Name:s"});
    AppendRow(t.get(), {1, Null(), "a"});
    AppendRow(t.get(), {2, 1, "b"});
    AppendRow(t.get(), {3, 1, "c"});
    AppendRow(t.get(), {4, 2, "d"});
    AppendRow(t.get(), {5, Null(), "e"});
    t->TreeList()->SetKeyFieldName("ID");
    t->TreeList()->SetRefParentFieldName("Parent");
    t->TreeList()->SetActive(true);
    return t;
}

} // namespace

TEST(MemTableTree, ExpandCollapseAndLevels) {
    auto t = Tree();
    ASSERT_TRUE(t->GetViewAsTreeList());
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 5})); // collapsed roots
    t->First();
    EXPECT_EQ(t->TreeNodeLevel(), 1);
    EXPECT_TRUE(t->TreeNodeHasChildren());
    int asked = 0;
    t->OnTreeNodeExpanding = TMTTreeNodeExpandingEventEh::Callable([&](TObject*, int RecNo, bool& allow) {
        ++asked;
        allow = RecNo == 1;
    });
    t->SetTreeNodeExpanded(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 5}));
    t->SetRecNo(2);
    t->SetTreeNodeExpanded(true); // refused by the handler
    EXPECT_EQ(t->RecordCount(), 4);
    t->OnTreeNodeExpanding = nullptr;
    t->SetTreeNodeExpanded(true);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 4, 3, 5}));

    t->SetRecNo(3); // ID 4, level 3
    EXPECT_EQ(t->TreeNodeLevel(), 3);
    EXPECT_EQ(t->GetPriorRowTreeNodeLevel(), 2);
    EXPECT_EQ(t->GetNextRowTreeNodeLevel(), 2);
    EXPECT_TRUE(t->GetTreeNodeHasNextVisibleSibling(2)); // 2 is followed by 3
    EXPECT_FALSE(t->GetTreeNodeHasNextVisibleSibling(3));
    // Collapsing the parent of the current node answers the parent's row + 1.
    EXPECT_EQ(t->SetRowTreeNodeExpanded(1, false), 2);
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
    t->Last();
    EXPECT_EQ(t->GetNextRowTreeNodeLevel(), -1);
    t->First();
    EXPECT_EQ(t->GetPriorRowTreeNodeLevel(), -1);
}

// A program's expanding handler may delete the current record while its node, or a node below
// it, is expanding: that expand ends there and a full expand goes on with the nodes left.
TEST(MemTableTree, ExpandingHandlerThatDeletesTheRecord) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full expand" : "current node");
        auto t = Tree();
        t->First(); // ID 1
        t->OnTreeNodeExpanding = TMTTreeNodeExpandingEventEh::Callable([&](TObject*, int RecNo, bool& allow) {
            allow = true;
            if (RecNo == (full ? 2 : 1)) t->Delete(); // full: while 2 (a child of 1) expands
        });
        if (full)
            t->TreeList()->FullExpand();
        else
            t->SetTreeNodeExpanded(true);
        // The deleted record's children stand at the top, not expanded.
        EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3, 5}));
    }
}

// Writing the node flags: the current record's node takes them at once; a record being inserted
// keeps them until its node is made.
TEST(MemTableTree, WritingTheNodeFlags) {
    auto t = Tree();
    t->Last(); // ID 5, no children
    EXPECT_FALSE(t->TreeNodeHasChildren());
    t->SetTreeNodeHasChildren(true);
    EXPECT_TRUE(t->TreeNodeHasChildren());
    t->SetTreeNodeHasChildren(false);
    EXPECT_FALSE(t->TreeNodeHasChildren());

    // A new child of 5 (expanded, so that it shows) written expanded and with children before
    // it is posted.
    t->SetTreeNodeExpanded(true);
    t->Append();
    t->FieldByName("ID")->SetAsInteger(6);
    t->FieldByName("Parent")->SetAsInteger(5);
    EXPECT_EQ(t->TreeNode(), nullptr);
    t->SetTreeNodeExpanded(true);
    t->SetTreeNodeHasChildren(true);
    EXPECT_FALSE(t->TreeNodeHasChildren()); // still no node to read
    t->Post();
    ASSERT_EQ(t->FieldByName("ID")->AsInteger(), 6);
    EXPECT_TRUE(t->TreeNodeExpanded());
    EXPECT_TRUE(t->TreeNodeHasChildren());
    // The next record's node starts as the tree starts every node.
    AppendRow(t.get(), {8, 5, "h"});
    ASSERT_EQ(t->FieldByName("ID")->AsInteger(), 8);
    EXPECT_FALSE(t->TreeNodeExpanded());
    EXPECT_FALSE(t->TreeNodeHasChildren());
    AppendRow(t.get(), {7, 6, "g"});
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 5, 6, 7, 8})); // 6 was posted expanded
}

TEST(MemTableTree, TreeLocateAndFullExpand) {
    auto t = Tree();
    EXPECT_TRUE(t->TreeList()->Locate("Name", "d", {}));
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 4, 3, 5}));
    t->TreeList()->FullCollapse();
    EXPECT_EQ(t->RecordCount(), 2);
    t->TreeList()->FullExpand();
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_FALSE(t->TreeList()->Locate("Name", "zz", {}));
    t->TreeList()->SetActive(false);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));
}

TEST(MemTableInstantRead, EmptyTableAndNesting) {
    auto t = MakeTable({"A:i"});
    EXPECT_EQ(t->GetInstantReadCurRow(), -1);
    t->InstantReadEnter(0);
    EXPECT_TRUE(t->FieldByName("A")->IsNull());
    t->InstantReadLeave();
    for (int i = 0; i < 6; ++i)
        AppendRow(t.get(), {i * 10});
    t->InstantReadEnter(2);
    t->InstantReadEnter(5);
    EXPECT_EQ(t->FieldByName("A")->AsInteger(), 50);
    EXPECT_EQ(t->RecNo(), 6);
    t->InstantReadLeave();
    EXPECT_EQ(t->FieldByName("A")->AsInteger(), 20);
    EXPECT_EQ(t->InstantReadViewRow(), 2);
    // A row outside the view reads as an empty row.
    t->InstantReadEnter(99);
    EXPECT_TRUE(t->FieldByName("A")->IsNull());
    t->InstantReadLeave();
    t->InstantReadLeave();
    EXPECT_EQ(t->FieldByName("A")->AsInteger(), 50); // the cursor did not move
    EXPECT_EQ(t->InstantReadIndexOfBookmark(t->RecNoToBookmark(4)), 3);
    // Sorting is refused while instant reading.
    t->InstantReadEnter(0);
    EXPECT_THROW(t->SortByFields("A DESC"), Exception);
    t->InstantReadLeave();
}

TEST(MemTableCompanions, BlobStreams) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("B", ftBlob);
    t->FieldDefs()->Add("W", ftWideMemo);
    t->FieldDefs()->Add("M", ftMemo);
    t->CreateDataSet();
    t->Append();
    {
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("B"), bmWrite));
        const char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        s->Write(bytes, 10);
    }
    {
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("W"), bmWrite));
        const char16_t text[] = u"héllo";
        s->Write(text, 10);
    }
    { std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("M"), bmWrite)); }
    t->Post();
    Variant b;
    ASSERT_TRUE(t->GetFieldValue(t->FieldByName("B"), b));
    ASSERT_TRUE(VarIsArray(b));
    EXPECT_EQ(VarArrayHighBound(b, 1), 9);
    EXPECT_EQ(t->FieldByName("W")->AsString(), QString::fromUtf16(u"héllo"));
    EXPECT_TRUE(t->FieldByName("M")->IsNull());
    {
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("B"), bmRead));
        EXPECT_EQ(s->Size(), 10);
    }
    try {
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("B"), bmWrite));
        FAIL();
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }
}

TEST(MemTableCompanions, BlobStreamStoreThatFailsIsRaisedOrReported) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("B", ftBlob);
    t->CreateDataSet();
    t->Append();
    t->FieldByName("B")->OnChange =
        TFieldNotifyEvent::Callable([](TField*) { throw Exception("blob refused"); });
    const char bytes[] = {1, 2};
    TStream* s = t->CreateBlobStream(t->FieldByName("B"), bmWrite);
    s->Write(bytes, 2);
    try {
        s->Free();
        ADD_FAILURE() << "the failed store did not reach the caller";
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), "blob refused");
    }
    s->Free(); // nothing left to store

    static String reported;
    const auto saved = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) {
        try {
            throw;
        } catch (Exception& e) {
            reported = e.Message();
        }
    };
    {
        std::unique_ptr<TStream> w(t->CreateBlobStream(t->FieldByName("B"), bmWrite));
        w->Write(bytes, 2);
    }
    ApplicationHandleException = saved;
    EXPECT_EQ(reported, "blob refused");
}

TEST(MemTableCompanions, DistinctValueLists) {
    auto t = MakeTable({"S:s", "N:i"});
    AppendRow(t.get(), {"B", 3});
    AppendRow(t.get(), {"a", 1});
    AppendRow(t.get(), {"A", 3});
    AppendRow(t.get(), {"B", Null()});
    std::shared_ptr<IMemTableDataFieldValueListEh> list;
    t->GetFieldValueList("S", list);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetValues()->Count(), 3);
    list.reset();
    t->SetFilterOptions({foCaseInsensitive});
    t->GetFieldValueList("S", list);
    EXPECT_EQ(list->GetValues()->Count(), 2);

    t->GetFieldValueList("N", list);
    TStrings* v = list->GetValues();
    ASSERT_EQ(v->Count(), 3);
    EXPECT_EQ(v->Strings(0), "");
    EXPECT_EQ(v->Strings(1), "1");
    EXPECT_EQ(v->Strings(2), "3");
    // The list follows the data lazily.
    AppendRow(t.get(), {"C", 7});
    EXPECT_EQ(list->GetValues()->Count(), 4);
    list->SetFilter("N > 2");
    EXPECT_EQ(list->GetValues()->Count(), 2);

    std::shared_ptr<IMemTableDataFieldValueListEh> none;
    t->GetFieldValueList("Nope", none);
    EXPECT_FALSE(none);
}

TEST(MemTableCompanions, SortedValueListAndObjectFields) {
    TSortedVarlistEh l;
    l.Add(new TSortedVarItemEh(5));
    l.Add(new TSortedVarItemEh(1));
    l.Add(new TSortedVarItemEh(3));
    l.Add(new TSortedVarItemEh(3));
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Items(0)->Value, Variant(1));
    EXPECT_EQ(l.Items(3)->Value, Variant(5));
    EXPECT_TRUE(l.ValueExists(3));
    EXPECT_FALSE(l.ValueExists(4));
    EXPECT_THROW(l.ValueExists(VarArrayOf({1, 2})), Exception);

    // An object reference survives the round trip through the table at full pointer width.
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("Obj", ftUnknown);
    t->FieldDefs()->Add("N", ftInteger);
    t->CreateDataSet();
    auto* f = dynamic_cast<TRefObjectField*>(t->FieldByName("Obj"));
    ASSERT_NE(f, nullptr);
    CompPtr<TComponent> obj(Create<TComponent>(nullptr));
    t->Append();
    f->SetValue(obj.get());
    t->Post();
    EXPECT_EQ(f->Value(), obj.get());
    EXPECT_EQ(f->AsVariant().AsObject(), obj.get());
    TRefObjectField loose(nullptr);
    EXPECT_THROW(loose.Value(), EDatabaseError);
}

TEST(MemTableTree, MoveNodeAsChildAndAfter) {
    auto t = Tree();
    t->TreeList()->FullExpand();
    ASSERT_EQ(Column(t.get(), "ID"), Ints({1, 2, 4, 3, 5}));
    // Row 4 (ID 5, a root) moved up to row 2 at a level deeper than row 1 (ID 2): its child.
    EXPECT_TRUE(t->MoveRecord(4, 2, 4, true));
    EXPECT_TRUE(t->MoveRecord(4, 2, 4, false));
    t->Locate("ID", 5, {});
    EXPECT_EQ(t->FieldByName("Parent")->AsInteger(), 2);
    EXPECT_EQ(t->TreeNodeLevel(), 3);
    // A node cannot become a descendant of itself.
    t->TreeList()->FullExpand();
    const std::vector<Variant> order = Column(t.get(), "ID");
    ASSERT_EQ(order, Ints({1, 2, 4, 5, 3}));
    EXPECT_FALSE(t->MoveRecord(0, 3, 5, true));
    int asked = 0;
    t->OnRecordsViewCheckMoveNode =
        TRecordsViewCheckMoveNodeEventEh::Callable([&](TObject*, TMemRecViewEh*, TMemRecViewEh*, int) {
            ++asked;
            return false;
        });
    EXPECT_FALSE(t->MoveRecord(4, 0, 1, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Column(t.get(), "ID"), order);
}

TEST(MemTableLookup, LookupFieldReadsTheOtherTable) {
    auto names = MakeTable({"Code:i", "Text:s"});
    AppendRow(names.get(), {1, "one"});
    AppendRow(names.get(), {2, "two"});
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    auto* code = Create<TIntegerField>(owner.get());
    code->SetFieldName("Code");
    code->SetDataSet(t);
    auto* text = Create<TStringField>(owner.get());
    text->SetFieldName("CodeText");
    text->SetFieldKind(fkLookup);
    text->SetLookupDataSet(names.get());
    text->SetKeyFields("Code");
    text->SetLookupKeyFields("Code");
    text->SetLookupResultField("Text");
    text->SetDataSet(t);
    t->CreateDataSet();
    AppendRow(t, {2});
    AppendRow(t, {3});
    AppendRow(t, {1});
    std::vector<Variant> want{Variant("two"), Null(), Variant("one")};
    std::vector<Variant> got = Column(t, "CodeText");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_TRUE(VarIsNull(got[1]));
    EXPECT_EQ(got[2], want[2]);

    // A sort order may name it: the keys are the looked-up texts, not the codes.
    AppendRow(t, {0}); // looks up nothing, like 3
    t->SetSortOrder("CodeText DESC, Code");
    EXPECT_EQ(Column(t, "Code"), (std::vector<Variant>{2, 1, 0, 3}));
    t->SetSortOrder("CodeText");
    EXPECT_EQ(Column(t, "Code"), (std::vector<Variant>{3, 0, 1, 2})) << "equal keys in store order";
    t->SetSortOrder("");

    // Its distinct values are those of the lookup result field, and follow that table.
    std::shared_ptr<IMemTableDataFieldValueListEh> list;
    t->GetFieldValueList("CodeText", list);
    ASSERT_TRUE(list);
    AppendRow(names.get(), {3, "three"});
    AppendRow(names.get(), {4, "one"});
    TStrings* v = list->GetValues();
    ASSERT_EQ(v->Count(), 3);
    EXPECT_EQ(v->Strings(0), "one");
    EXPECT_EQ(v->Strings(1), "three");
    EXPECT_EQ(v->Strings(2), "two");
}

// Tree rows carry calculated values like flat rows, also after an edit.
TEST(MemTableTree, CalculatedFieldsOnTreeRows) {
    EventsTable e;
    e.AppendPair(0, 1);
    e.AppendPair(1, 2);
    e.AppendPair(1, 3);
    e.T->TreeList()->SetKeyFieldName("bt2");
    e.T->TreeList()->SetRefParentFieldName("bt1");
    e.T->TreeList()->SetDefaultNodeExpanded(true);
    e.T->TreeList()->SetActive(true);
    e.T->TreeList()->FullExpand();
    ASSERT_EQ(e.T->RecordCount(), 3);
    std::vector<Variant> texts = Column(e.T, "bt2String");
    EXPECT_EQ(texts, (std::vector<Variant>{Variant("act 0/1"), Variant("act 1/2"), Variant("act 1/3")}));
    e.T->SetRecNo(3);
    e.T->Edit();
    e.bt1->SetAsInteger(9);
    e.T->Post();
    EXPECT_TRUE(e.T->Locate("bt2", 3, {}));
    EXPECT_EQ(e.bt2String->AsString(), "act 1/3");
    EXPECT_EQ(e.bt1String->AsString(), "cond 1");
}

// A filter over many records is tested on several threads at once: the rows it keeps, and their
// order, are those the same filter keeps over the same records in two tables of half the size
// (walked on one thread), NaN (left to the ordinary test) and Nulls included.
TEST(MemTableFilter, ManyRecordsAreFilteredAsFewAre) {
    auto make = [](int From, int To) {
        CompPtr<TMemTableEh> t = MakeTable({"Id:i", "N:i", "F:f"});
        t->DisableControls();
        for (int i = From; i < To; ++i) {
            const Variant n = i % 13 == 0 ? Null() : Variant((i * 7919) % 20);
            const Variant f = i % 17 == 0   ? Variant(std::nan(""))
                              : i % 19 == 0 ? Null()
                                            : Variant((i % 1000) / 1000.0);
            t->AppendRecord({Variant(i), n, f});
        }
        t->EnableControls();
        return t;
    };
    constexpr int rows = 70000;
    CompPtr<TMemTableEh> whole = make(0, rows), first = make(0, rows / 2), second = make(rows / 2, rows);
    auto kept = [](TMemTableEh& t, const String& Filter) {
        t.SetFilter(Filter);
        t.SetFiltered(true);
        std::vector<int> ids;
        TField* id = t.FieldByName(QStringLiteral("Id"));
        for (t.First(); !t.Eof(); t.Next())
            ids.push_back(id->AsInteger());
        t.SetFiltered(false);
        return ids;
    };
    for (const char* f : {"N < 5 AND F > 0.5", "NOT (N >= 3) OR F < 0.25", "N = 7", "F <> 0.5 AND NOT (N < 10)"}) {
        const String filter = QString::fromLatin1(f);
        std::vector<int> want = kept(*first, filter);
        const std::vector<int> rest = kept(*second, filter);
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(kept(*whole, filter), want) << f;
        EXPECT_FALSE(want.empty()) << f;
    }
}

// The current node's visible child count, and -1 without a node.
TEST(MemTableTree, TreeNodeChildCountFollowsTheCurrentNode) {
    auto t = Tree();
    t->First(); // ID 1: children 2 and 3, collapsed
    EXPECT_EQ(t->TreeNodeChildCount(), 2);
    t->Last(); // ID 5: a leaf
    EXPECT_EQ(t->TreeNodeChildCount(), 0);
    t->EmptyTable();
    EXPECT_EQ(t->TreeNodeChildCount(), -1);
}

// A record edited with cached updates keeps its original values, read by view row; an
// unchanged one has none.
TEST(MemTableView, OldRecValsAreTheValuesBeforeTheEdit) {
    auto t = MakeTable({"ID:i", "Name:s"});
    AppendRow(t.get(), {1, "a"});
    AppendRow(t.get(), {2, "b"});
    t->SetCachedUpdates(true);
    t->Last();
    t->Edit();
    t->FieldByName("Name")->SetAsString("z");
    t->Post();
    const TRecDataValues old = t->RecordsView()->OldRecVals(1);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[1].AsString(), QStringLiteral("b"));
    EXPECT_TRUE(t->RecordsView()->OldRecVals(0).empty());
}

// A posted edit leaves the view's rows in order: a record whose sort key stays between its
// neighbours' keeps its row, one that passes a neighbour moves, equal keys keep the store's
// order, and without a sort order no edit moves a row. Each row's view number follows.
TEST(MemTableView, PostedEditsKeepTheRowsInOrder) {
    auto t = MakeTable({"ID:i", "N:i"});
    for (int i = 0; i < 5; ++i)
        AppendRow(t.get(), {i, i * 10}); // N: 0 10 20 30 40
    t->SetSortOrder("N");
    auto edit = [&](int id, int n) {
        ASSERT_TRUE(t->Locate("ID", id, TLocateOptions()));
        t->Edit();
        t->FieldByName("N")->SetAsInteger(n);
        t->Post();
    };
    struct Step {
        int Id, N;
        std::vector<Variant> Ids; // the view's order after the edit
    };
    const Step steps[] = {
        {2, 25, {0, 1, 2, 3, 4}},  // still between 10 and 30
        {2, 30, {0, 1, 2, 3, 4}},  // equal to the next: the store's order puts it first
        {3, 30, {0, 1, 2, 3, 4}},  // unchanged
        {1, 35, {0, 2, 3, 1, 4}},  // past two rows
        {4, -5, {4, 0, 2, 3, 1}},  // to the front
        {0, 99, {4, 2, 3, 1, 0}},  // to the end
        {2, 30, {4, 2, 3, 1, 0}},  // equal to its neighbour, earlier in the store
        {3, 29, {4, 3, 2, 1, 0}},  // before its equal neighbour
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Id);
        edit(s.Id, s.N);
        EXPECT_EQ(t->RecNo(), 1 + int(std::find(s.Ids.begin(), s.Ids.end(), Variant(s.Id)) - s.Ids.begin()));
        EXPECT_EQ(Column(t.get(), "ID"), s.Ids);
    }
    t->SetSortOrder("");
    edit(3, -100);
    EXPECT_EQ(Column(t.get(), "ID"), (std::vector<Variant>{0, 1, 2, 3, 4}));
}

// A sort on a calculated field keeps sorting by that field after the program moves it, or another
// field across it: a record appended or edited afterwards takes its place by that field's value.
TEST(MemTableView, SortOnACalculatedFieldFollowsTheFieldWhenFieldsMove) {
    EventsTable e; // bt2String is "act <bt1 & 7>/<bt2>"; Static is "->" on every record
    for (int b2 : {5, 3, 7})
        e.AppendPair(0, b2);
    e.T->SetSortOrder(QStringLiteral("bt2String"));
    ASSERT_EQ(e.Bt2s(), (std::vector<int>{3, 5, 7}));
    e.bt2String->SetIndex(0);
    e.AppendPair(0, 4);
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{3, 4, 5, 7}));
    e.Static->SetIndex(5);
    ASSERT_TRUE(e.T->Locate(QStringLiteral("bt2"), 7, {}));
    e.T->Edit();
    e.bt2->SetAsInteger(1);
    e.T->Post();
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{1, 3, 4, 5}));
}

// A blob written through a stream belongs to the edit the stream was opened in: once the program
// posted or cancelled that edit, or moved on and edits another record, storing it is refused and
// no record takes it.
TEST(MemTableCompanions, BlobStreamOutlivingItsEditStoresNothing) {
    struct Step {
        const char* What;
        std::function<void(TMemTableEh*)> Run;
    };
    const Step steps[] = {
        {"posted", [](TMemTableEh* t) { t->Post(); }},
        {"cancelled", [](TMemTableEh* t) { t->Cancel(); }},
        {"posted, the next record in edit", [](TMemTableEh* t) {
             t->Post();
             t->Next();
             t->Edit();
         }},
        {"cancelled, the same record in edit again", [](TMemTableEh* t) {
             t->Cancel();
             t->Edit();
         }},
        {"cancelled, a record appended", [](TMemTableEh* t) {
             t->Cancel();
             t->Append();
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
        t->FieldDefs()->Add("ID", ftInteger);
        t->FieldDefs()->Add("M", ftWideMemo);
        t->CreateDataSet();
        for (int i = 1; i <= 2; ++i)
            AppendRow(t.get(), {i, QStringLiteral("m%1").arg(i)});
        t->First();
        t->Edit();
        std::unique_ptr<TStream> stream(t->CreateBlobStream(t->FieldByName("M"), bmWrite));
        const char16_t text[] = u"late";
        stream->Write(text, 8);
        s.Run(t.get());
        EXPECT_NE(ErrorOf([&] { static_cast<TMemBlobStreamEh*>(stream.get())->Commit(); }), "<no error>");
        stream.reset();
        t->Cancel();
        std::vector<Variant> memos = Column(t.get(), "M");
        EXPECT_EQ(memos, (std::vector<Variant>{Variant(QStringLiteral("m1")), Variant(QStringLiteral("m2"))}));
    }
}
