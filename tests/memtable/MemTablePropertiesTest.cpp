// Properties a caller writes on a memory table: object properties are copied, with what a
// write of each brings about, and a field's new value goes to the record being edited.

#include "ErrorText.h"
#include "MemTableFixture.h"
#include "platform/classes/TypInfo.h"

// Written through the published properties, as a form or a caller sets them: each object is a
// copy of the one given, definitions mark the table's definitions as its own, and the tree
// list's settings are in place before it builds the tree.
TEST(MemTableProperties, WrittenObjectPropertiesAreCopies) {
    auto src = MakeTable({"ID:i", "Parent:i", "S:s"});
    src->IndexDefs()->Add("ByID", "ID", {ixUnique});
    src->Params()->CreateParam(ftInteger, "P", ptInput)->SetValue(Variant(5));
    TMemTableTreeListEh* tree = src->TreeList();
    tree->SetKeyFieldName("ID");
    tree->SetRefParentFieldName("Parent");
    tree->SetDefaultNodeExpanded(true);
    tree->SetFullBuildCheck(false);
    tree->SetFilterNodeIfParentVisible(false);
    tree->SetActive(true);

    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    SetObjectProp(t.get(), "FieldDefs", src->FieldDefs());
    SetObjectProp(t.get(), "IndexDefs", src->IndexDefs());
    SetObjectProp(t.get(), "Params", src->Params());
    EXPECT_TRUE(t->StoreDefs());
    ASSERT_EQ(t->FieldDefs()->Count(), 3);
    EXPECT_NE(t->FieldDefs()->Items(0), src->FieldDefs()->Items(0));
    ASSERT_EQ(t->Params()->Count(), 1);
    EXPECT_NE(t->Params()->Items(0), src->Params()->Items(0));
    EXPECT_EQ(t->Params()->ParamByName("P")->AsInteger(), 5);

    t->CreateDataSet();
    // 1 (2 (3))
    for (const auto& [id, parent] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}})
        AppendRow(t.get(), {id, parent ? Variant(parent) : Variant(), "s"});
    EXPECT_EQ(ErrorOf([&] { AppendRow(t.get(), {1, Variant(), "dup"}); }), "Unical key violation 1");
    t->Cancel();

    SetObjectProp(t.get(), "TreeList", tree);
    TMemTableTreeListEh* copy = t->TreeList();
    EXPECT_NE(copy, tree);
    EXPECT_TRUE(copy->Active());
    EXPECT_EQ(copy->KeyFieldName(), "ID");
    EXPECT_EQ(copy->RefParentFieldName(), "Parent");
    EXPECT_TRUE(copy->DefaultNodeExpanded());
    EXPECT_FALSE(copy->FullBuildCheck());
    EXPECT_FALSE(copy->FilterNodeIfParentVisible());
    // Built expanded: every row is shown, one level below the other.
    std::vector<int> levels;
    for (t->First(); !t->Eof(); t->Next())
        levels.push_back(t->TreeNodeLevel());
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3}));
}

// A new value is written in the record being edited, as the field's value, without the
// field-change notice an edit brings; it is stored with the post.
TEST(MemTableProperties, NewValueGoesToTheEditedRecord) {
    auto t = MakeTable({"ID:i", "N:i"});
    AppendRow(t.get(), {1, 10});
    CompPtr<TDataSource> src(Create<TDataSource>(nullptr));
    src->SetDataSet(t.get());
    int fieldChanges = 0;
    src->OnDataChange =
        TDataChangeEvent::Callable([&](TObject*, TField* f) { fieldChanges += f != nullptr; });
    TField* n = t->FieldByName("N");
    t->Edit();
    n->SetNewValue(Variant(20));
    EXPECT_EQ(t->State(), dsEdit);
    EXPECT_EQ(n->AsInteger(), 20);
    EXPECT_EQ(n->NewValue(), Variant(20));
    EXPECT_EQ(fieldChanges, 0);
    n->SetAsInteger(30);
    EXPECT_EQ(fieldChanges, 1);
    t->Cancel();
    EXPECT_EQ(n->AsInteger(), 10);
    t->Edit();
    n->SetNewValue(Variant(40));
    t->Post();
    EXPECT_EQ(t->MemTableData()->RecordsList()->Rec(0)->GetDataValue(1, dvvValueEh), Variant(40));

    CompPtr<TIntegerField> loose(Create<TIntegerField>(nullptr));
    loose->SetFieldName("X");
    EXPECT_EQ(ErrorOf([&] { loose->SetNewValue(Variant(1)); }), "Field 'X' has no dataset");
}
