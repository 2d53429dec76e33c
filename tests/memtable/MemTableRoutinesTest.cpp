// Small public routines of the memory table and its store: bookmarks as strings, copying a
// structure, record ranges, several values at once, text filters and the last child of a node.

#include "MemTableFixture.h"

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTreeEh.h"

namespace {

// Builds an open table with Rows records where record i holds N = i * 10 and S = "r<i>", so record
// 3 has N = 30; CreateDataSet must run before the appends.
CompPtr<TMemTableEh> NumbersTable(int Rows) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("N", ftInteger);
    t->FieldDefs()->Add("S", ftString, 10);
    t->CreateDataSet();
    for (int i = 1; i <= Rows; ++i) {
        t->Append();
        t->FieldByName("N")->SetAsInteger(i * 10);
        t->FieldByName("S")->SetAsString(QStringLiteral("r%1").arg(i));
        t->Post();
    }
    return t;
}

} // namespace

TEST(MemTableRoutines, BookmarksAsStringsAndRecords) {
    auto t = NumbersTable(3);
    // A string bookmark carries the record number, so record 2 turns into a string and back into
    // 2.
    const TBookmarkStr second = t->RecNoToBookmarkStr(2);
    EXPECT_EQ(t->BookmarkStrToRecNo(second), 2);
    EXPECT_TRUE(t->BookmarkStrValid(second));
    // Only three records exist, so a string for record 4 does not name a valid record.
    EXPECT_FALSE(t->BookmarkStrValid(t->RecNoToBookmarkStr(4)));
    EXPECT_FALSE(t->BookmarkStrValid(TBookmarkStr()));

    t->SetRecNo(3);
    const TBookmark third = t->GetBookmark();
    TMemRecViewEh* node = t->BookmarkToRec(third);
    ASSERT_NE(node, nullptr);
    // Field index 0 is N, so the third record's node reads 30.
    EXPECT_EQ(node->Rec()->GetDataValue(0, dvvValueEh).AsInteger(), 30);

    // The provider-side helpers answer as the data set does.
    t->SetRecNo(1);
    const TBookmark first = t->GetBookmark();
    // The first record stands before the third, so the comparison is negative.
    EXPECT_LT(DataSetCompareBookmarks(t.get(), first, third), 0);
    EXPECT_EQ(DataSetCompareBookmarks(t.get(), third, third), 0);
    EXPECT_TRUE(DataSetBookmarkValid(t.get(), third));
    t->Last();
    // Last and Delete remove record 3, and with it the record the bookmark named.
    t->Delete();
    EXPECT_FALSE(DataSetBookmarkValid(t.get(), third));
}

TEST(MemTableRoutines, CopyStructureTakesTheFieldsButNoRecords) {
    auto source = NumbersTable(2);
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("Old", ftInteger);
    // The copied definitions replace the "Old" one, so the created table has only N and S.
    t->CopyStructure(source.get());
    t->CreateDataSet();
    EXPECT_EQ(t->FieldCount(), 2);
    EXPECT_NE(t->FindField("N"), nullptr);
    EXPECT_EQ(t->FieldByName("S")->Size(), 10);
    EXPECT_EQ(t->FindField("Old"), nullptr);
    EXPECT_EQ(t->RecordCount(), 0);
    // Only a closed table takes another structure.
    EXPECT_THROW(t->CopyStructure(source.get()), EDatabaseError);
}

TEST(MemTableRoutines, RecordRangesAndSeveralValuesAtOnce) {
    auto t = NumbersTable(5);
    TRecordsListEh* list = t->MemTableData()->RecordsList();
    TMemoryRecordEh* rec = list->Rec(0);
    rec->Edit();
    rec->SetDataIndexValues({0, 1}, dvvValueEh, VarArrayOf({Variant(7), Variant(QStringLiteral("x"))}));
    rec->Post();
    EXPECT_EQ(rec->GetDataValue(0, dvvValueEh).AsInteger(), 7);
    EXPECT_EQ(rec->GetDataValue(1, dvvValueEh).AsString(), "x");

    // Inclusive ranges; overlapping ones name a record once.
    list->DeleteRecords({{1, 2}, {2, 3}});
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Rec(1)->GetDataValue(0, dvvValueEh).AsInteger(), 50);
    // Index 5 lies past the two remaining records: the call raises and deletes none of them.
    EXPECT_THROW(list->DeleteRecords({{1, 5}}), EListError);
    EXPECT_EQ(list->Count(), 2);
}

TEST(MemTableRoutines, TextFilterActiveOnlyWhenOnAndNotEmpty) {
    auto t = NumbersTable(3);
    TMemTableFiltersEh* filters = t->ExtraFilters();
    TMemTableFilterItemEh* f = filters->Add();
    EXPECT_FALSE(filters->HasTextActiveFilter());
    f->SetFilter(QStringLiteral("N > 10"));
    // The text alone does not count until the item is active.
    EXPECT_FALSE(filters->HasTextActiveFilter());
    f->SetActive(true);
    EXPECT_TRUE(filters->HasTextActiveFilter());
    f->SetFilter(String());
    EXPECT_FALSE(filters->HasTextActiveFilter());
}

TEST(MemTableRoutines, LastChildOfATreeNode) {
    TTreeListEh tree(nullptr);
    TBaseTreeNodeEh* root = tree.Root();
    EXPECT_EQ(tree.GetLastChild(root), nullptr);
    EXPECT_EQ(tree.GetLastChild(nullptr), nullptr);
    tree.AddChild(String(), root, nullptr);
    TBaseTreeNodeEh* last = tree.AddChild(String(), root, nullptr);
    // After two additions the second child is the last one.
    EXPECT_EQ(tree.GetLastChild(root), last);
}
