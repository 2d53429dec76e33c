// Sorting, filtering (with the texts the data grid writes), searching and aggregates.

#include "ErrorText.h"
#include "MemTableFixture.h"

#include "lib/memtable/MemTableDataEh.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

CompPtr<TMemTableEh> People() {
    auto t = MakeTable({"ID:i", "Name:s", "Qty:i", "Price:f"});
    AppendRow(t.get(), {1, "beta", 3, 1.5});
    AppendRow(t.get(), {2, "Alpha", Null(), 2.0});
    AppendRow(t.get(), {3, "alpha", 1, 0.5});
    AppendRow(t.get(), {4, "Gamma", 3, 4.0});
    AppendRow(t.get(), {5, "ABC", 2, Null()});
    return t;
}

// An integer field of the given kind named Name, owned by Owner, put into Table's field list.
TIntegerField* AddIntField(TComponent* Owner, TDataSet* Table, const char* Name, TFieldKind Kind) {
    TIntegerField* f = Create<TIntegerField>(Owner);
    f->SetFieldName(QString::fromLatin1(Name));
    f->SetFieldKind(Kind);
    f->SetDataSet(Table);
    return f;
}

} // namespace

TEST(MemTableSort, SortOrderTexts) {
    auto t = People();
    t->SetSortOrder("Qty DESC, ID");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5, 3, 2})); // Null last when descending
    t->SetSortOrder("Qty");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3, 5, 1, 4})); // Null first, equal keys in store order
    t->SetSortOrder("Qty asc desc");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5, 3, 2}));
    t->SetSortOrder("");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));

    try {
        t->SortByFields("Qty foo");
        FAIL();
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), " Invalid token - \"foo\"");
    }
    try {
        t->SortByFields("Nope");
        FAIL();
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), " Field - \"Nope\" not found.");
    }
    // A posted change moves the row to its sorted place; the cursor follows the record.
    t->SetSortOrder("Name");
    t->Locate("ID", 4, {});
    t->Edit();
    t->FieldByName("Name")->SetAsString("aaa");
    t->Post();
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(Column(t.get(), "ID").front(), Variant(4));
}

// Rows with equal sort keys stand in the order of their records in the store, after a resort
// from another order and when a posted row joins a group of equals.
TEST(MemTableSort, EqualKeysKeepStoreOrder) {
    auto t = MakeTable({"ID:i", "bt1:i", "bt2:i"});
    AppendRow(t.get(), {1, 1, 5});
    AppendRow(t.get(), {2, 2, 1});
    AppendRow(t.get(), {3, 1, 2});
    AppendRow(t.get(), {4, Null(), 0});
    AppendRow(t.get(), {5, 2, 1});
    t->SetSortOrder("bt1 DESC, bt2");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 5, 3, 1, 4}));
    t->SetSortOrder("bt1");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4, 1, 3, 2, 5}));

    auto u = MakeTable({"ID:i", "bt1:i", "bt2:i"});
    for (const auto& row :
         std::vector<std::vector<Variant>>{{1, 1, 5}, {2, 2, 1}, {3, 1, 2}, {4, Null(), 0}, {5, 2, 1}})
        AppendRow(u.get(), {row[0], row[1], row[2]});
    u->SetSortOrder("bt1");
    ASSERT_TRUE(u->Locate("ID", 3, {}));
    u->Edit();
    u->FieldByName("bt1")->SetAsInteger(2);
    u->Post();
    EXPECT_EQ(Column(u.get(), "ID"), Ints({4, 1, 2, 3, 5}));
    // Back to its old key, the row returns to its old place among equals.
    ASSERT_TRUE(u->Locate("ID", 3, {}));
    u->Edit();
    u->FieldByName("bt1")->SetAsInteger(1);
    u->Post();
    EXPECT_EQ(Column(u.get(), "ID"), Ints({4, 1, 3, 2, 5}));
}

// A sort order may name calculated and lookup fields; their keys are computed per record.
TEST(MemTableSort, SortOrderNamesCalculatedField) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(owner.get()));
    auto add = [&](auto* f, const char* name, TFieldKind kind) {
        f->SetFieldName(QString::fromLatin1(name));
        f->SetFieldKind(kind);
        f->SetDataSet(t.get());
        return f;
    };
    TIntegerField* id = add(Create<TIntegerField>(owner.get()), "ID", fkData);
    TIntegerField* a = add(Create<TIntegerField>(owner.get()), "A", fkData);
    TIntegerField* c = add(Create<TIntegerField>(owner.get()), "C", fkCalculated);
    t->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) {
        c->SetAsInteger(a->IsNull() ? 0 : (a->AsInteger() * 7) % 10); // not the order of A
    });
    t->CreateDataSet();
    for (int i = 1; i <= 6; ++i) {
        t->Append();
        id->SetAsInteger(i);
        a->SetAsInteger(i);
        t->Post();
    }
    // C: 7 4 1 8 5 2
    t->SetSortOrder("C");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({3, 6, 2, 5, 1, 4}));
    t->SetSortOrder("C DESC, ID");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4, 1, 5, 2, 6, 3}));
    // A posted row goes to its computed place.
    ASSERT_TRUE(t->Locate("ID", 4, {}));
    t->Edit();
    a->SetAsInteger(10); // C = 0
    t->Post();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 5, 2, 6, 3, 4}));
    t->Append();
    id->SetAsInteger(7);
    a->SetAsInteger(9); // C = 3
    t->Post();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 5, 2, 7, 6, 3, 4}));
    try {
        t->SetSortOrder("Nope");
        FAIL();
    } catch (Exception& e) {
        EXPECT_EQ(e.Message(), " Field - \"Nope\" not found.");
    }
    t->SetSortOrder("A DESC");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4, 7, 6, 5, 3, 2, 1}));
}

// A sort on a calculated field goes by that field after another field leaves the open table's
// list, and by no other field once the sorted field itself leaves it.
TEST(MemTableSort, CalculatedSortKeyAfterAFieldLeavesTheList) {
    for (const bool sortedFieldLeaves : {false, true}) {
        SCOPED_TRACE(sortedFieldLeaves ? "the sorted field leaves" : "a field in front leaves");
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        CompPtr<TMemTableEh> t(Create<TMemTableEh>(owner.get()));
        auto add = [&](const char* name, TFieldKind kind) {
            return AddIntField(owner.get(), t.get(), name, kind);
        };
        TIntegerField* id = add("ID", fkData);
        TIntegerField* x = add("X", fkData);
        TIntegerField* neg = add("Neg", fkCalculated);
        TIntegerField* same = add("Same", fkCalculated); // takes Neg's place when Neg leaves
        t->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) {
            if (neg->DataSet()) neg->SetAsInteger(-id->AsInteger());
            same->SetAsInteger(id->AsInteger());
        });
        t->CreateDataSet();
        for (int i = 1; i <= 4; ++i)
            AppendRow(t.get(), {i});
        t->SetSortOrder("Neg");
        ASSERT_EQ(Column(t.get(), "ID"), Ints({4, 3, 2, 1}));
        t->Fields()->Remove(sortedFieldLeaves ? static_cast<TField*>(neg) : x);
        ASSERT_TRUE(t->Active());
        AppendRow(t.get(), {0});
        AppendRow(t.get(), {9});
        // Without its field every key is empty: new records stand after the others.
        EXPECT_EQ(Column(t.get(), "ID"),
                  sortedFieldLeaves ? Ints({4, 3, 2, 1, 0, 9}) : Ints({9, 4, 3, 2, 1, 0}));
    }
}

// In a tree the children of each node follow a calculated sort key too.
TEST(MemTableSort, TreeSortOrderNamesCalculatedField) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(owner.get()));
    auto add = [&](const char* name, TFieldKind kind) {
        return AddIntField(owner.get(), t.get(), name, kind);
    };
    TIntegerField* id = add("ID", fkData);
    TIntegerField* parent = add("Parent", fkData);
    TIntegerField* neg = add("Neg", fkCalculated);
    t->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) { neg->SetAsInteger(-id->AsInteger()); });
    t->CreateDataSet();
    // 1 (2 (4), 3), 5
    for (const auto& [i, p] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}}) {
        t->Append();
        id->SetAsInteger(i);
        if (p) parent->SetAsInteger(p);
        t->Post();
    }
    t->TreeList()->SetKeyFieldName("ID");
    t->TreeList()->SetRefParentFieldName("Parent");
    t->TreeList()->SetActive(true);
    t->SetSortOrder("Neg");
    t->TreeList()->FullExpand();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({5, 1, 3, 2, 4}));
    t->SetSortOrder("ID");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 4, 3, 5}));
}

// The calculation of a sort key appends records through a second table over the store, or
// deletes them all, while the rows or the tree are sorted. The sort raises instead of reading
// moved or freed records, and the table then shows the store's records, each once.
TEST(MemTableSort, AKeyCalculationThatAddsOrDeletesRecordsStopsTheSort) {
    for (const bool tree : {false, true})
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(tree ? "tree, " : "flat, ") + (deleting ? "deleting" : "appending"));
            CompPtr<TComponent> owner(Create<TComponent>(nullptr));
            CompPtr<TMemTableEh> t(Create<TMemTableEh>(owner.get()));
            auto add = [&](const char* name, TFieldKind kind) {
                return AddIntField(owner.get(), t.get(), name, kind);
            };
            TIntegerField* id = add("ID", fkData);
            add("Parent", fkData);
            TIntegerField* neg = add("Neg", fkCalculated);
            CompPtr<TMemTableEh> b(Create<TMemTableEh>(nullptr));
            int calls = 0;
            bool armed = false;
            t->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) {
                neg->SetAsInteger(-id->AsInteger());
                if (!armed || ++calls != 3) return;
                if (deleting) {
                    b->First();
                    while (!b->Eof())
                        b->Delete();
                } else {
                    for (int i = 0; i < 40; ++i)
                        AppendRow(b.get(), {100 + i});
                }
            });
            t->CreateDataSet();
            for (int i = 1; i <= 6; ++i)
                AppendRow(t.get(), {i, i > 1 ? Variant(1) : Variant()});
            b->SetExternalMemData(t.get());
            b->Open();
            if (tree) {
                t->TreeList()->SetKeyFieldName("ID");
                t->TreeList()->SetRefParentFieldName("Parent");
                t->TreeList()->SetActive(true);
            }
            armed = true;
            EXPECT_EQ(ErrorOf([&] { t->SetSortOrder("Neg"); }),
                      "Records were added or deleted while the view was being sorted");
            armed = false;
            if (tree) t->TreeList()->FullExpand();
            std::vector<Variant> ids = Column(t.get(), "ID");
            EXPECT_EQ(int(ids.size()), b->RecordCount());
            std::sort(ids.begin(), ids.end(),
                      [](const Variant& x, const Variant& y) { return x.AsInteger() < y.AsInteger(); });
            EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
        }
}

TEST(MemTableSort, SortByFieldsReordersTheStoreAndCaseInsensitiveTexts) {
    auto t = People();
    t->SortByFields("Name");
    EXPECT_EQ(t->MemTableData()->RecordsList()->Rec(0)->GetDataValue(0, dvvValueEh), Variant(5));
    EXPECT_EQ(t->SortOrder(), "");

    auto u = People();
    u->SetOptions({mtoTextFieldsCaseInsensitive});
    EXPECT_TRUE(u->FilterOptions().Contains(foCaseInsensitive));
    u->SetSortOrder("Name");
    EXPECT_EQ(Column(u.get(), "ID"), Ints({5, 2, 3, 1, 4})); // Alpha and alpha keep store order
    u->SetOptions({});
    EXPECT_FALSE(u->FilterOptions().Contains(foCaseInsensitive));
}

namespace {
// Counts the record buffers handed out; refuses new ones when told to.
class BufferCountingTable : public TMemTableEh {
public:
    using TMemTableEh::TMemTableEh;
    int Allocated = 0;
    bool Refuse = false;

protected:
    TRecordBuffer AllocRecordBuffer() override {
        if (Refuse) throw Exception(QStringLiteral("no buffers"));
        ++Allocated;
        return TMemTableEh::AllocRecordBuffer();
    }
};
} // namespace

// Sorting the store renews the record buffers; when that fails the table closes.
TEST(MemTableSort, SortByFieldsRenewsTheRecordBuffers) {
    CompPtr<BufferCountingTable> t(Create<BufferCountingTable>(nullptr));
    t->FieldDefs()->Add("N", ftInteger);
    t->CreateDataSet();
    for (int n : {3, 1, 2})
        AppendRow(t.get(), {n});
    const int before = t->Allocated;
    t->SortByFields("N");
    EXPECT_EQ(t->Allocated - before, t->BufferCount() + 1);
    EXPECT_EQ(Column(t.get(), "N"), Ints({1, 2, 3}));
    t->Refuse = true;
    EXPECT_THROW(t->SortByFields("N DESC"), Exception);
    EXPECT_FALSE(t->Active());
}

TEST(MemTableFilter, GridWrittenFilterTexts) {
    auto t = People();
    struct Case {
        const char* Filter;
        std::vector<int> Ids;
    };
    const Case cases[] = {
        {"[Qty] = 3", {1, 4}},
        {"[Qty] IS NULL", {2}},
        {"[Qty] IS NOT NULL AND [Price] > 1.25", {1, 4}},
        {"[Name] LIKE 'a%'", {3}},
        {"([Qty] = 1) OR ([Qty] = 2)", {3, 5}},
        {"[Name] IN ('beta', 'Gamma')", {1, 4}},
        {"Price >= 2", {2, 4}},
    };
    for (const Case& c : cases) {
        t->SetFilter(c.Filter);
        t->SetFiltered(true);
        std::vector<Variant> want;
        for (int id : c.Ids)
            want.emplace_back(id);
        EXPECT_EQ(Column(t.get(), "ID"), want) << c.Filter;
        t->SetFiltered(false);
    }
    // Changing Filter while Filtered is off changes no rows.
    t->SetFilter("[Qty] = 3");
    EXPECT_EQ(t->RecordCount(), 5);

    // Case-insensitive filter options.
    t->SetFilter("[Name] = 'alpha'");
    t->SetFilterOptions({foCaseInsensitive});
    t->SetFiltered(true);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3}));
}

TEST(MemTableFilter, OnFilterRecordAndCursorAfterRefilter) {
    auto t = People();
    t->Last();
    t->SetOnFilterRecord(TFilterRecordEvent::Callable(
        [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 2 == 1; }));
    t->SetFiltered(true);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 3, 5}));

    // A post that leaves the record outside the filter leaves the cursor on the first row.
    t->SetRecNo(2);
    t->Edit();
    t->FieldByName("ID")->SetAsInteger(30);
    t->Post();
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(t->RecordCount(), 2);

    // An exception in the filter goes to the application's handler and the record stays in.
    int handled = 0;
    auto saved = DBHandleExceptionProc;
    static int* counter = nullptr;
    counter = &handled;
    DBHandleExceptionProc = [](TObject*) { ++*counter; };
    t->SetOnFilterRecord(TFilterRecordEvent::Callable([](TDataSet*, bool&) { throw Exception("boom"); }));
    DBHandleExceptionProc = saved;
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_EQ(handled, 5);
}

// A filter or sort text the table refuses leaves its filter, its order and its rows as they
// were, and the table still opens.
TEST(MemTableFilter, RefusedTextsLeaveTheTableAsItWas) {
    auto t = People();
    t->SetFilter("Qty >"); // nothing is compiled while the table does not filter
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_THROW(t->SetFiltered(true), Exception);
    EXPECT_FALSE(t->Filtered());

    t->SetFilter("Qty = 3");
    t->SetFiltered(true);
    EXPECT_THROW(t->SetFilter("Qty >>"), Exception);
    EXPECT_EQ(t->Filter(), "Qty = 3");
    t->Refresh();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4}));
    t->SetFiltered(false);

    t->SetSortOrder("Qty");
    EXPECT_THROW(t->SetSortOrder("Qty foo"), Exception);
    EXPECT_EQ(t->SortOrder(), "Qty");
    t->Close();
    t->Open();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3, 5, 1, 4}));
}

// A filter that reads a calculated field reads the value of the record it tests: in the
// filter handler, in the filter text and in an extra filter's text (the grid's column filters).
TEST(MemTableFilter, CalculatedFieldsAreThoseOfTheTestedRecord) {
    EventsTable e;
    for (int i = 1; i <= 3; ++i)
        e.AppendPair(i * 8, i);
    e.T->SetOnFilterRecord(TFilterRecordEvent::Callable(
        [&](TDataSet*, bool& accept) { accept = e.bt1String->AsString() != QStringLiteral("cond 2"); }));
    e.T->SetFiltered(true);
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{1, 3}));
    e.T->SetOnFilterRecord(nullptr);

    e.T->SetFilter("bt1String = 'cond 2'");
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{2}));
    e.T->SetFiltered(false);

    IMemTableEh* mt = e.T;
    TObject* item = mt->AddExtraFilter("bt2String = 'act 0/3'", nullptr);
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{3}));
    mt->RemoveExtraFilter(item);
    EXPECT_EQ(e.Bt2s(), (std::vector<int>{1, 2, 3}));
}

TEST(MemTableFilter, ExtraFiltersThroughTheGridInterface) {
    auto t = People();
    IMemTableEh* mt = t.get();
    TObject* item = mt->AddExtraFilter("[Qty] >= 2", nullptr);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
    EXPECT_TRUE(mt->UpdateExtraFilter(item, "[Qty] = 3", nullptr));
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4}));
    // Combined with the table's own filter.
    t->SetFilter("ID > 1");
    t->SetFiltered(true);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4}));
    TMemTableFilterItemEh other(nullptr);
    EXPECT_FALSE(mt->RemoveExtraFilter(&other));
    EXPECT_TRUE(mt->RemoveExtraFilter(item));
    EXPECT_EQ(Column(t.get(), "ID"), Ints({2, 3, 4, 5}));
    String w;
    mt->GetLikeWildcardForSeveralCharacters(w);
    EXPECT_EQ(w, "%");
    // An inactive item changes nothing until activated.
    t->SetFiltered(false);
    TMemTableFilterItemEh* it = t->ExtraFilters()->Add();
    it->SetFilter("ID = 3");
    EXPECT_EQ(t->RecordCount(), 5);
    it->SetActive(true);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({3}));
}

// Changes to the extra filters made between BeginUpdate and EndUpdate are in force after it: a
// new text of an item in force, an item switched off and another on.
TEST(MemTableFilter, ExtraFilterChangesInsideAnUpdateTakeEffectAtItsEnd) {
    auto t = People();
    TMemTableFiltersEh* filters = t->ExtraFilters();
    TMemTableFilterItemEh* a = filters->Add();
    a->SetFilter("ID <= 2");
    a->SetActive(true);
    ASSERT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
    filters->BeginUpdate();
    a->SetFilter("ID = 3");
    filters->EndUpdate();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({3}));

    TMemTableFilterItemEh* b = filters->Add();
    b->SetFilter("ID >= 4");
    filters->BeginUpdate();
    a->SetActive(false);
    b->SetActive(true);
    filters->EndUpdate();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4, 5}));
}

// LIKE compares a date field's text with the pattern as the grid writes it for a text typed
// into a date column's filter; the column value lists take the same texts.
TEST(MemTableFilter, LikeOnADateFieldComparesItsText) {
    auto t = MakeTable({"ID:i", "Day:d"});
    AppendRow(t.get(), {1, Variant::FromDate(EncodeDate(2023, 5, 1))});
    AppendRow(t.get(), {2, Variant::FromDate(EncodeDate(2024, 1, 2))});
    AppendRow(t.get(), {3, Null()});
    const struct {
        const char* Filter;
        std::vector<Variant> Ids;
    } cases[] = {
        {" [Day] Like '%2023%'", Ints({1})},
        {" Not ( [Day] Like '%2023%')", Ints({2, 3})},
        {" [Day] Like '>Null'", Ints({})},
        {" [ID] Like '2' OR [Day] Like '%23'", Ints({1, 2})},
    };
    for (const auto& c : cases) {
        t->SetFilter(c.Filter);
        t->SetFiltered(true);
        EXPECT_EQ(Column(t.get(), "ID"), c.Ids) << c.Filter;
    }
    t->SetFiltered(false);
    std::shared_ptr<IMemTableDataFieldValueListEh> list;
    t->GetFieldValueList("ID", list);
    list->SetFilter(" [Day] Like '>Null'");
    EXPECT_EQ(list->GetValues()->Count(), 0);
    list->SetFilter(" [Day] Like '%2024%'");
    ASSERT_EQ(list->GetValues()->Count(), 1);
    EXPECT_EQ(list->GetValues()->Strings(0), "2");
}

// A column value list keeps its filter when a new text is refused: the values it lists after
// the data change are still those the old filter lets through.
TEST(MemTableFilter, ValueListKeepsItsFilterWhenATextIsRefused) {
    auto t = People();
    std::shared_ptr<IMemTableDataFieldValueListEh> list;
    t->GetFieldValueList("Name", list);
    const auto texts = [&] { return list->GetValues()->Text(); };
    list->SetFilter("[Qty] >= 2");
    const QString filtered = texts();
    ASSERT_EQ(list->GetValues()->Count(), 3) << filtered.toStdString();
    EXPECT_THROW(list->SetFilter("[Qty] >"), Exception);
    AppendRow(t.get(), {6, "Delta", 1, 1.0});
    EXPECT_EQ(texts(), filtered);
    AppendRow(t.get(), {7, "Epsilon", 2, 1.0});
    EXPECT_EQ(list->GetValues()->Count(), 4);
}

// An item handed out earlier may since have been freed, by a remove or by assigning the list:
// it is no longer the table's, so updating or removing it answers false and changes nothing.
TEST(MemTableFilter, FreedExtraFilterItemsAreRefused) {
    auto t = People();
    IMemTableEh* mt = t.get();
    TObject* gone = mt->AddExtraFilter("[Qty] >= 2", nullptr);
    ASSERT_TRUE(mt->RemoveExtraFilter(gone));
    EXPECT_FALSE(mt->RemoveExtraFilter(gone));
    EXPECT_FALSE(mt->UpdateExtraFilter(gone, "ID = 1", nullptr));
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));

    TObject* replaced = mt->AddExtraFilter("[Qty] >= 2", nullptr);
    auto other = People();
    TMemTableFilterItemEh* src = other->ExtraFilters()->Add();
    src->SetFilter("ID <= 2");
    src->SetActive(true);
    t->SetExtraFilters(other->ExtraFilters());
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
    EXPECT_FALSE(mt->UpdateExtraFilter(replaced, "ID = 5", nullptr));
    EXPECT_FALSE(mt->RemoveExtraFilter(replaced));
    ASSERT_EQ(t->ExtraFilters()->Count(), 1);
    EXPECT_EQ(t->ExtraFilters()->Items(0)->Filter(), "ID <= 2");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
}

// A filter item handed out stays a detached, inactive item after the table's filters were
// cleared, assigned or deleted, until its holder hands it in: no filter made meanwhile gets its
// address, so the holder cannot change or remove a filter that is not its own.
TEST(MemTableFilter, HandedOutExtraFilterKeepsItsAddressUntilHandedIn) {
    auto t = People();
    IMemTableEh* mt = t.get();
    auto none = People();
    const std::pair<const char*, std::function<void()>> replacements[] = {
        {"clear", [&] { t->ExtraFilters()->Clear(); }},
        {"assign", [&] { t->SetExtraFilters(none->ExtraFilters()); }},
        {"delete", [&] { t->ExtraFilters()->Delete(0); }},
        {"free", [&] { t->ExtraFilters()->Items(0)->Free(); }},
    };
    for (const auto& [how, replace] : replacements) {
        SCOPED_TRACE(how);
        TObject* held = mt->AddExtraFilter("[Qty] >= 2", nullptr);
        replace();
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));
        std::vector<TMemTableFilterItemEh*> own;
        for (int i = 0; i < 8; ++i) {
            own.push_back(t->ExtraFilters()->Add());
            EXPECT_NE(own.back(), held);
        }
        auto* kept = dynamic_cast<TMemTableFilterItemEh*>(held);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->Collection(), nullptr);
        EXPECT_FALSE(kept->Active());
        own[0]->SetFilter("ID <= 2");
        own[0]->SetActive(true);
        EXPECT_FALSE(mt->UpdateExtraFilter(held, "ID = 5", nullptr));
        EXPECT_FALSE(mt->RemoveExtraFilter(held));
        EXPECT_EQ(own[0]->Filter(), "ID <= 2");
        EXPECT_EQ(t->ExtraFilters()->Count(), 8);
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
        t->ExtraFilters()->Clear();
    }
    // A kept item not handed in goes with the table.
    mt->AddExtraFilter("[Qty] >= 2", nullptr);
    t->ExtraFilters()->Clear();
}

// Assigning a list of extra filters copies its items; the table filters by the copies.
TEST(MemTableFilter, AssignedExtraFiltersAreCopied) {
    auto t = People();
    auto other = People();
    TMemTableFilterItemEh* src = other->ExtraFilters()->Add();
    src->SetFilter("[Qty] >= 2");
    src->SetActive(true);
    t->SetExtraFilters(other->ExtraFilters());
    ASSERT_EQ(t->ExtraFilters()->Count(), 1);
    EXPECT_NE(t->ExtraFilters()->Items(0), src);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
    src->SetFilter("ID = 2");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
}

// A filter text the parser refuses poisons the later rebuilds of the extra filters: an item
// added after it raises the parser's error while it joins, and is not left listed (freed) for
// the table to free again.
TEST(MemTableFilter, ExtraFilterAddedAfterARefusedTextLeavesNothingListed) {
    // A refused text leaves the filters as they were: a refused add lists nothing, a refused
    // update keeps the item's text, and the next add works.
    const struct {
        const char* how;
        std::function<void(IMemTableEh*)> refuse;
        std::vector<String> left;
        std::vector<Variant> rows;
    } refusals[] = {
        {"add", [](IMemTableEh* mt) { mt->AddExtraFilter("[Qty] >", nullptr); }, {}, Ints({1, 2, 3, 4, 5})},
        {"update",
         [](IMemTableEh* mt) {
             mt->UpdateExtraFilter(mt->AddExtraFilter("[Qty] >= 2", nullptr), "[Qty] >", nullptr);
         },
         {"[Qty] >= 2"},
         Ints({1, 4, 5})},
        // Given to an item directly, the refused text leaves that item as it was and every other
        // one in force.
        {"item's text",
         [](IMemTableEh* mt) {
             mt->AddExtraFilter("[Qty] >= 2", nullptr);
             auto* item = dynamic_cast<TMemTableFilterItemEh*>(mt->AddExtraFilter("ID > 1", nullptr));
             item->SetFilter("[Qty] >");
         },
         {"[Qty] >= 2", "ID > 1"},
         Ints({4, 5})},
        {"item switched on",
         [](IMemTableEh* mt) {
             mt->AddExtraFilter("[Qty] >= 2", nullptr);
             TMemTableFilterItemEh* item = dynamic_cast<TCustomMemTableEh*>(mt)->ExtraFilters()->Add();
             item->SetFilter("[Qty] >"); // not read while the item is off
             item->SetActive(true);
         },
         {"[Qty] >= 2", "[Qty] >"},
         Ints({1, 4, 5})},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.how);
        auto t = People();
        IMemTableEh* mt = t.get();
        EXPECT_THROW(r.refuse(mt), Exception);
        std::vector<String> left;
        for (int i = 0; i < t->ExtraFilters()->Count(); ++i)
            left.push_back(t->ExtraFilters()->Items(i)->Filter());
        EXPECT_EQ(left, r.left);
        EXPECT_EQ(Column(t.get(), "ID"), r.rows);
        mt->AddExtraFilter("ID > 1", nullptr);
        EXPECT_EQ(t->ExtraFilters()->Count(), int(r.left.size()) + 1);
        t.reset(); // freeing the table frees what its filters list
    }
}

// The extra filters' texts are compiled when the table opens: after Close and Open, and for a
// filter added while the table was closed.
TEST(MemTableFilter, ExtraFilterTextsFilterOnceTheTableOpens) {
    auto t = People();
    IMemTableEh* mt = t.get();
    mt->AddExtraFilter("[Qty] >= 2", nullptr);
    t->Close();
    t->Open();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
    t->Close();
    mt->AddExtraFilter("ID > 1", nullptr);
    t->Open();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({4, 5}));
}

// The items that test records are taken again after every change of the items, also after
// changes made inside an update of the collection; their events read the record being tested.
TEST(MemTableFilter, ExtraFilterEventsFollowChangesOfTheItems) {
    auto t = People();
    IMemTableEh* mt = t.get();
    TObject* a = mt->AddExtraFilter(String(), TFilterRecordEvent::Callable([](TDataSet* ds, bool& accept) {
                                        accept = ds->FieldByName("Qty")->AsInteger() >= 2;
                                    }));
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
    TMemTableFiltersEh* fs = t->ExtraFilters();
    fs->BeginUpdate();
    TMemTableFilterItemEh* b = fs->Add();
    b->SetOnFilterRecord(TFilterRecordEvent::Callable(
        [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() != 4; }));
    b->SetActive(true);
    fs->EndUpdate();
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 5}));
    EXPECT_TRUE(mt->RemoveExtraFilter(a));
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 5}));
    // Without its event the item no longer filters; with a text it filters by the text alone.
    b->SetOnFilterRecord(nullptr);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));
    b->SetFilter("ID <= 2");
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
    b->SetActive(false);
    EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2, 3, 4, 5}));
}

TEST(MemTableSearch, LocateLookupLookupAll) {
    auto t = People();
    int scrolls = 0;
    t->AfterScroll = TDataSetNotifyEvent::Callable([&](TDataSet*) { ++scrolls; });
    t->BeforeScroll = t->AfterScroll;
    EXPECT_TRUE(t->Locate("Name", "Gamma", {}));
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_EQ(scrolls, 0); // Locate sends no scroll events
    EXPECT_TRUE(t->Locate("Name", "gam", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_FALSE(t->Locate("Name", "Gammas", {loPartialKey}));
    EXPECT_TRUE(t->Locate("Name", "AB", {loPartialKey}));
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
    EXPECT_FALSE(t->Locate("Name", "ABCD", {loPartialKey}));
    EXPECT_TRUE(t->Locate("Qty;Price", VarArrayOf({3, 4.0}), {}));
    EXPECT_EQ(t->RecNo(), 4);

    t->First();
    const Variant v = t->Lookup("ID", 3, "Name");
    EXPECT_EQ(v, Variant("alpha"));
    EXPECT_EQ(t->RecNo(), 1); // the cursor does not move
    EXPECT_TRUE(VarIsEmpty(t->Lookup("ID", 99, "Name")));

    const Variant all = t->LookupAll("Qty", 3, "ID", {});
    ASSERT_TRUE(VarIsArray(all));
    EXPECT_EQ(VarArrayHighBound(all, 1), 1);
    EXPECT_EQ(all[0], Variant(1));
    EXPECT_EQ(all[1], Variant(4));
    EXPECT_EQ(t->LookupAll("Qty", 1, "ID", {}), Variant(3));

    auto empty = MakeTable({"ID:i"});
    EXPECT_FALSE(empty->Locate("ID", 1, {}));
}

// With an index the key is found through it; a key whose indexed record the view hides still
// finds a visible record with the same key.
TEST(MemTableSearch, IndexedLocateFallsBackToTheView) {
    auto t = MakeTable({"K:i", "V:i"});
    t->Close();
    t->IndexDefs()->Add("ixK", "K", {});
    t->Open();
    for (int i = 0; i < 50; ++i)
        AppendRow(t.get(), {i % 10, i});
    ASSERT_NE(t->MemTableData()->RecordsList()->Indexes()->GetIndexForFields("K"), nullptr);
    EXPECT_TRUE(t->Locate("K", 7, {}));
    EXPECT_EQ(t->FieldByName("V")->AsInteger(), 7);
    t->SetFilter("V > 30");
    t->SetFiltered(true);
    EXPECT_TRUE(t->Locate("K", 7, {}));
    EXPECT_EQ(t->FieldByName("V")->AsInteger(), 37);
    EXPECT_FALSE(t->Locate("K", 10, {}));
}

TEST(MemTableAggregates, RangeValues) {
    auto t = People();
    Variant r[5];
    t->GetAggregatedValuesForRange({}, {}, "Qty", r, agfSumEh | agfCountEh | agfAvgEh | agfMinEh | agfMaxEh);
    EXPECT_EQ(r[0], Variant(9));
    EXPECT_EQ(r[1], Variant(4)); // Null not counted
    EXPECT_DOUBLE_EQ(r[2].AsDouble(), 2.25);
    EXPECT_EQ(r[3], Variant(1));
    EXPECT_EQ(r[4], Variant(3));
    // The grid asks for the average alone.
    t->GetAggregatedValuesForRange(t->RecNoToBookmark(1), t->RecNoToBookmark(2), "Price", r, agfAvgEh);
    EXPECT_DOUBLE_EQ(r[2].AsDouble(), 1.75);
    EXPECT_TRUE(VarIsNull(r[0]));
    t->GetAggregatedValuesForRange({}, {}, "", r, agfCountEh);
    EXPECT_EQ(r[1], Variant(5));
    t->GetAggregatedValuesForRange(t->RecNoToBookmark(9), {}, "Qty", r, agfSumEh);
    EXPECT_TRUE(VarIsNull(r[0]));
    EXPECT_EQ(r[1], Variant(0));
}

namespace {

// Same type and same value; doubles to the bit.
bool Identical(const Variant& a, const Variant& b) {
    if (a.VType() != b.VType()) return false;
    if (a.VType() == varDouble)
        return std::bit_cast<uint64_t>(a.AsDouble()) == std::bit_cast<uint64_t>(b.AsDouble());
    return VarSameValue(a, b);
}

// A column of every kind the aggregates treat differently; row 2 is all Null.
CompPtr<TMemTableEh> TypedTable() {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("K", ftInteger);
    t->FieldDefs()->Add("I", ftInteger);
    t->FieldDefs()->Add("L", ftLargeint);
    t->FieldDefs()->Add("F", ftFloat);
    t->FieldDefs()->Add("C", ftCurrency);
    t->FieldDefs()->Add("B", ftBoolean);
    t->FieldDefs()->Add("D", ftDate);
    t->FieldDefs()->Add("S", ftString, 10);
    t->FieldDefs()->Add("W", ftSmallint);
    t->CreateDataSet();
    const Variant n = Null();
    const Variant d1 = Variant::FromDate(45000), d2 = Variant::FromDate(44000);
    // The Integer sum passes the Integer range and comes back into it; the doubles give 1 added
    // in row order and 0 in the reverse order.
    AppendRow(t.get(), {1, 2147483000, Int64(4000000000), 1e16, Currency(1.2345), true, d1, "x", short(3)});
    AppendRow(t.get(), {2, n, n, n, n, n, n, n, n});
    AppendRow(t.get(), {3, 1000, Int64(-7), 1.0, Currency(2.5), false, d2, "y", short(-1)});
    AppendRow(t.get(), {4, -2000, Int64(1), -1e16, Currency(-0.0001), true, n, "z", short(5)});
    AppendRow(t.get(), {5, 7, n, 1.0, n, n, d2, n, n});
    return t;
}

const TMTFieldAggregatesEh* Find(const std::vector<TMTFieldAggregatesEh>& asks, const char* name,
                                 Byte flags) {
    for (const TMTFieldAggregatesEh& a : asks)
        if (a.FieldName == name && a.AggrFuncs == flags) return &a;
    return nullptr;
}

} // namespace

// Several fields aggregated in one walk answer exactly as each field asked alone, whatever the
// view: the whole table, a range, a filter, an empty view and a sorted one.
TEST(MemTableAggregates, FieldsTogetherAnswerAsEachAlone) {
    auto t = TypedTable();
    const Byte all = agfSumEh | agfCountEh | agfAvgEh | agfMinEh | agfMaxEh;
    const std::vector<Byte> flagSets = {all, agfSumEh, agfCountEh, agfAvgEh, agfMinEh | agfMaxEh};
    auto together = [&](const char* what, const TBookmark& from, const TBookmark& to) {
        SCOPED_TRACE(what);
        std::vector<TMTFieldAggregatesEh> asks;
        for (const char* name : {"K", "I", "L", "F", "C", "B", "D", "S", "W"})
            for (Byte f : flagSets)
                asks.push_back({name, f});
        asks.push_back({"", agfCountEh});
        asks.push_back({"Nope", all});
        t->GetAggregatedValuesForFields(from, to, asks);
        for (const TMTFieldAggregatesEh& a : asks) {
            Variant alone[5];
            t->GetAggregatedValuesForRange(from, to, a.FieldName, alone, a.AggrFuncs);
            for (int k = 0; k < 5; ++k)
                EXPECT_TRUE(Identical(a.Results[k], alone[k]))
                    << a.FieldName.toStdString() << " flags " << int(a.AggrFuncs) << " slot " << k << ": "
                    << a.Results[k] << " vs " << alone[k];
        }
        return asks;
    };

    auto whole = together("whole table", {}, {});
    const TMTFieldAggregatesEh* i = Find(whole, "I", all);
    EXPECT_TRUE(Identical(i->Results[0], Variant(Int64(2147482007)))); // stays Int64 once past Integer
    EXPECT_TRUE(Identical(i->Results[1], Variant(4)));
    EXPECT_DOUBLE_EQ(i->Results[2].AsDouble(), 2147482007 / 4.0);
    EXPECT_TRUE(Identical(i->Results[3], Variant(-2000)));
    EXPECT_TRUE(Identical(Find(whole, "F", agfSumEh)->Results[0], Variant(1.0)));
    EXPECT_TRUE(Identical(Find(whole, "C", agfSumEh)->Results[0], Variant(Currency(3.7344))));
    EXPECT_TRUE(Identical(Find(whole, "L", agfSumEh)->Results[0], Variant(Int64(3999999994))));
    // Smallints add up as Integers.
    EXPECT_TRUE(Identical(Find(whole, "W", agfSumEh)->Results[0], Variant(7)));
    const TMTFieldAggregatesEh* d = Find(whole, "D", all); // dates are counted and ordered, not added
    EXPECT_TRUE(VarIsNull(d->Results[0]));
    EXPECT_TRUE(VarIsNull(d->Results[2]));
    EXPECT_TRUE(Identical(d->Results[1], Variant(3)));
    EXPECT_TRUE(Identical(Find(whole, "S", agfCountEh)->Results[1], Variant(3)));
    EXPECT_TRUE(Identical(Find(whole, "", agfCountEh)->Results[1], Variant(5)));

    together("rows 2 to 4", t->RecNoToBookmark(2), t->RecNoToBookmark(4));
    t->SetFilter("K > 2");
    t->SetFiltered(true);
    auto filtered = together("filtered", {}, {});
    EXPECT_TRUE(Identical(Find(filtered, "I", agfSumEh)->Results[0], Variant(-993)));
    t->SetFilter("K > 100");
    auto empty = together("empty view", {}, {});
    const TMTFieldAggregatesEh* f = Find(empty, "F", all);
    EXPECT_TRUE(VarIsNull(f->Results[0]));
    EXPECT_TRUE(Identical(f->Results[1], Variant(0)));
    EXPECT_TRUE(VarIsNull(f->Results[2])); // no division by a zero count
    t->SetFiltered(false);
    t->SetSortOrder("K DESC");
    auto sorted = together("sorted", {}, {});
    EXPECT_TRUE(Identical(Find(sorted, "F", agfSumEh)->Results[0], Variant(0.0))); // added in view order
}

// Booleans and texts are counted but neither added nor ordered; dates are ordered only.
TEST(MemTableAggregates, OnlyNumbersAreAddedAndOrdered) {
    auto t = TypedTable();
    const Byte all = agfSumEh | agfCountEh | agfAvgEh | agfMinEh | agfMaxEh;
    for (const char* name : {"B", "S"}) {
        Variant r[5];
        t->GetAggregatedValuesForRange({}, {}, name, r, all);
        EXPECT_TRUE(Identical(r[1], Variant(3))) << name;
        for (int slot : {0, 2, 3, 4})
            EXPECT_TRUE(VarIsNull(r[slot])) << name << " slot " << slot;
    }
    Variant d[5];
    t->GetAggregatedValuesForRange({}, {}, "D", d, all);
    EXPECT_TRUE(VarIsNull(d[0]));
    EXPECT_TRUE(Identical(d[3], Variant::FromDate(44000)));
    EXPECT_TRUE(Identical(d[4], Variant::FromDate(45000)));
}

// A count or a range of values never fails because the sum of the same values would overflow.
TEST(MemTableAggregates, CountWithoutTheOverflowingSum) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("L", ftLargeint);
    t->CreateDataSet();
    for (Int64 v : {INT64_MAX, Int64(1), Int64(5)})
        AppendRow(t.get(), {v});
    std::vector<TMTFieldAggregatesEh> asks{{"L", agfCountEh}, {"L", agfMinEh | agfMaxEh}};
    t->GetAggregatedValuesForFields({}, {}, asks);
    EXPECT_TRUE(Identical(asks[0].Results[1], Variant(3)));
    EXPECT_TRUE(Identical(asks[1].Results[3], Variant(Int64(1))));
    Variant r[5];
    t->GetAggregatedValuesForRange({}, {}, "L", r, agfCountEh);
    EXPECT_TRUE(Identical(r[1], Variant(3)));
    // Asked for, the sum raises the overflow as the Variant addition does.
    asks.push_back({"L", agfSumEh});
    EXPECT_THROW(t->GetAggregatedValuesForFields({}, {}, asks), EVariantOverflowError);
}

// The average of a Currency, BCD or 64-bit integer column is exact and rounded once, as the
// grid's footers give it, by the expression, the view and the walk over fields alike.
TEST(MemTableAggregates, AveragesOfExactColumnsAreExact) {
    const Int64 p60 = Int64(1) << 60;
    const struct {
        TFieldType Type;
        std::vector<Variant> Values;
        Variant Average;
    } cases[] = {
        {ftBCD, {Currency::FromScaled(5497558138880003)}, Currency::FromScaled(5497558138880003)},
        // 0.00015 rounded half away from zero; a double gives 0.0001 for it.
        {ftBCD, {Currency::FromScaled(1), Currency::FromScaled(2)}, Currency::FromScaled(2)},
        {ftCurrency, {Currency::FromScaled(-1), Currency::FromScaled(-2)}, Currency::FromScaled(-2)},
        {ftLargeint, {Int64(p60 + 1), Int64(p60 + 3)}, Int64(p60 + 2)},
        // The truncated quotient past what a double holds.
        {ftLargeint, {Int64(p60 + 1), Int64(p60 + 2)}, Int64(p60 + 1)},
        {ftInteger, {1, 2}, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.Type) << ", average " << c.Average);
        CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
        t->FieldDefs()->Add("V", c.Type);
        t->CreateDataSet();
        for (const Variant& v : c.Values)
            AppendRow(t.get(), {v});
        AppendRow(t.get(), {Null()});
        TDataSetExprParserEh p(t.get(), dsptAggregateEh);
        p.ParseExpression("AVG(V)");
        const Variant byExpr = p.CalcAggregateValue(t->RecordsView());
        EXPECT_TRUE(Identical(byExpr, c.Average)) << byExpr;
        const Variant byView = t->RecordsView()->CalcAggrFieldFunc("V", "AVG");
        EXPECT_TRUE(Identical(byView, c.Average)) << byView;
        Variant r[5];
        t->GetAggregatedValuesForRange({}, {}, "V", r, agfAvgEh);
        EXPECT_TRUE(Identical(r[2], c.Average)) << r[2];
    }
}

TEST(MemTableAggregates, AggregateFieldFollowsTheView) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    auto* qty = Create<TIntegerField>(owner.get());
    qty->SetFieldName("Qty");
    qty->SetDataSet(t);
    auto* sum = Create<TAggregateField>(owner.get());
    sum->SetFieldName("Total");
    sum->SetFieldKind(fkAggregate);
    sum->SetExpression("SUM(Qty)");
    sum->SetActive(true);
    sum->SetDataSet(t);
    t->CreateDataSet();
    for (int q : {1, 2, 3})
        AppendRow(t, {q});
    EXPECT_TRUE(VarIsNull(sum->AsVariant())); // aggregates are off
    t->SetAggregatesActive(true);
    EXPECT_EQ(sum->AsVariant().AsDouble(), 6.0);
    t->SetFilter("Qty > 1");
    t->SetFiltered(true);
    EXPECT_EQ(sum->AsVariant().AsDouble(), 5.0);
    t->Close();
    EXPECT_TRUE(VarIsNull(sum->AsVariant()));
    t->Open(); // still filtered
    EXPECT_EQ(sum->AsVariant().AsDouble(), 5.0);
}

// An aggregate field changed on an open table takes its new expression at once; the item it is
// bound to is its handle while it lives.
TEST(MemTableAggregates, AggregateFieldChangesOnAnOpenTable) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    auto* qty = Create<TIntegerField>(owner.get());
    qty->SetFieldName("Qty");
    qty->SetDataSet(t);
    auto* agg = Create<TAggregateField>(owner.get());
    agg->SetFieldName("Total");
    agg->SetExpression("SUM(Qty)");
    agg->SetActive(true);
    agg->SetDataSet(t);
    t->CreateDataSet();
    for (int q : {1, 2, 3})
        AppendRow(t, {q});
    t->SetAggregatesActive(true);
    ASSERT_EQ(t->RecordsView()->Aggregates()->Count(), 1);
    TMTAggregateEh* item = t->RecordsView()->Aggregates()->Items(0);
    EXPECT_EQ(item->Field, agg);
    EXPECT_EQ(agg->Handle(), static_cast<void*>(item));
    EXPECT_EQ(item->DataType(), ftFloat);
    EXPECT_EQ(agg->ResultType(), ftFloat);
    agg->SetExpression("MAX(Qty)");
    EXPECT_EQ(item->Expression(), QStringLiteral("MAX(Qty)"));
    EXPECT_EQ(agg->AsVariant().AsDouble(), 3.0);
    // An expression that does not compile is refused and leaves no value of the one before.
    EXPECT_THROW(agg->SetExpression("SUM(Qty"), Exception);
    EXPECT_TRUE(VarIsNull(agg->AsVariant()));
    agg->SetExpression("MAX(Qty)");
    EXPECT_EQ(agg->AsVariant().AsDouble(), 3.0);
    agg->SetActive(false);
    EXPECT_FALSE(item->Active());
    EXPECT_TRUE(VarIsNull(agg->AsVariant()));
    t->RecordsView()->Aggregates()->Clear();
    EXPECT_EQ(agg->Handle(), nullptr);
}

// An expression that cannot be worked out is reported when the item is switched on, and the
// item stays off; reading it later raises nothing.
TEST(MemTableAggregates, FailingExpressionSwitchesTheItemOff) {
    auto t = MakeTable({"Qty:i", "S:s"});
    AppendRow(t.get(), {1, "x"});
    t->SetAggregatesActive(true);
    TMTAggregateEh* item = t->RecordsView()->Aggregates()->Add();
    item->SetExpression("SUM(Qty * S)");
    EXPECT_THROW(item->SetActive(true), EVariantTypeCastError);
    EXPECT_FALSE(item->Active());
    EXPECT_TRUE(VarIsNull(item->Value()));
    item->SetExpression("SUM(Qty)");
    item->SetActive(true);
    EXPECT_EQ(item->Value().AsDouble(), 1.0);
}

// A filter text that another table refuses (it names a field that table does not have) reaches
// it through the collection's routes too: assigned with the rest of the filters, or an item
// moved into its collection. The refusal leaves both tables' filters as they were.
TEST(MemTableFilter, ItemsAnotherTableRefusesLeaveItsFiltersAsTheyWere) {
    const struct {
        const char* how;
        std::function<void(TMemTableEh* t, TMemTableFilterItemEh* foreign)> refuse;
    } refusals[] = {
        {"filters assigned",
         [](TMemTableEh* t, TMemTableFilterItemEh* foreign) {
             t->SetExtraFilters(dynamic_cast<TMemTableFiltersEh*>(foreign->Collection()));
         }},
        {"item moved in",
         [](TMemTableEh* t, TMemTableFilterItemEh* foreign) { foreign->SetCollection(t->ExtraFilters()); }},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.how);
        auto t = People();
        IMemTableEh* mt = t.get();
        mt->AddExtraFilter("[Qty] >= 2", nullptr);
        auto other = MakeTable({"ID:i", "Code:i"});
        AppendRow(other.get(), {1, 10});
        AppendRow(other.get(), {2, 20});
        TMemTableFilterItemEh* foreign = other->ExtraFilters()->Add();
        foreign->SetFilter("[Code] > 10");
        foreign->SetActive(true);
        ASSERT_EQ(Column(other.get(), "ID"), Ints({2}));

        EXPECT_THROW(r.refuse(t.get(), foreign), Exception);
        ASSERT_EQ(t->ExtraFilters()->Count(), 1);
        EXPECT_EQ(t->ExtraFilters()->Items(0)->Filter(), "[Qty] >= 2");
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5}));
        EXPECT_EQ(other->ExtraFilters()->Count(), 1);
        EXPECT_EQ(Column(other.get(), "ID"), Ints({2}));
        other.reset();
        AppendRow(t.get(), {6, "delta", 1, 1.0});
        AppendRow(t.get(), {7, "eps", 5, 1.0});
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 4, 5, 7}));
    }
}

// A number in a filter compared with a column held exactly (Currency, BCD, 64-bit integers)
// is taken as that exact value, as written or quoted, alone or in a list: records holding
// values that are no binary fraction are found, and orderings hold at the last decimal.
TEST(MemTableFilter, NumbersComparedWithExactColumnsAreTakenExactly) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    t->FieldDefs()->Add(QStringLiteral("Cur"), ftCurrency);
    t->FieldDefs()->Add(QStringLiteral("Bcd"), ftBCD, 4);
    t->FieldDefs()->Add(QStringLiteral("Big"), ftLargeint);
    t->CreateDataSet();
    const Int64 big = (Int64(1) << 53) + 1;
    auto cur = [](Int64 scaled) { return Variant(Currency::FromScaled(scaled)); };
    AppendRow(t.get(), {1, cur(11000), cur(11000), big});
    AppendRow(t.get(), {2, cur(23456), cur(23456), big + 1});
    AppendRow(t.get(), {3, cur(10000001), cur(10000001), big - 1});
    AppendRow(t.get(), {4, cur(10000), cur(10000), 0});
    struct Case {
        const char* Filter;
        std::vector<Variant> IDs;
    };
    const Case cases[] = {
        {"Cur = 1.1", Ints({1})},
        {"Bcd = 1.1", Ints({1})},
        {"Cur = '1.10'", Ints({1})},
        {"Bcd = 2.3456", Ints({2})},
        {"Cur = 1000.0001", Ints({3})},
        {"Bcd in (1000.0001, 1.1)", Ints({1, 3})},
        {"Bcd >= 2.3456", Ints({2, 3})},
        {"Cur < 1000.0001", Ints({1, 2, 4})},
        {"Cur = 1.00001", Ints({})}, // no Currency value is that number
        {"Cur > 1.00001", Ints({1, 2, 3})},
        {"Big = 9007199254740993.0", Ints({1})},
        {"Big > 9007199254740993.0", Ints({2})},
    };
    for (const Case& c : cases) {
        t->SetFilter(QString::fromLatin1(c.Filter));
        t->SetFiltered(true);
        EXPECT_EQ(Column(t.get(), "ID"), c.IDs) << c.Filter;
    }
}
