// Records inserted at a row, appended, cancelled and deleted by program code under a grouped
// grid on a shown form, for tables of one record to some hundreds, filled before the grid is
// grouped or after: after every step the group tree passes its own checks (which the test build
// asserts inside every change as well), the grid's rows follow it and the footers hold the
// records' sum.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhGrouping.h"

#include <map>

namespace {

struct GroupTreeEdits : DBGridFormFixture<TDBGridEh> {
    // A grid of a few rows: every change is painted as it comes, and the tree, not the painting,
    // is what these tests follow through some hundreds of changes.
    GroupTreeEdits() : DBGridFormFixture(160, 100) {}

    // Filled: the records are appended before the grid is grouped, or else one by one to the
    // grouped grid.
    void Make(int Records, bool FilledFirst = true) {
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"ID"_qs, ftInteger);
        Table->FieldDefs()->Add(u"Grp"_qs, ftString, 4);
        Table->FieldDefs()->Add(u"V"_qs, ftInteger);
        Table->CreateDataSet();
        if (FilledFirst) Fill(Records);
        Table->First();
        // The last size's grouping goes before its columns.
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->SetActive(false);
        g->GroupLevels()->Clear();
        g->Footers()->Clear();
        Grid->Columns()->Clear();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        for (const char* f : {"ID", "Grp", "V"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(1));
        TGridDataGroupFooterEh* footer = g->Footers()->Add();
        footer->ColumnItems()->Item(2)->SetValueType(gfvSumEh);
        footer->SetVisible(true);
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Grid->SetFocus();
        Pump();
        if (!FilledFirst) {
            // The grid follows each record as it comes, scrolling to it; what it paints is not
            // looked at here and painting hundreds of steps is most of the time the steps take.
            Grid->Widget()->setUpdatesEnabled(false);
            Fill(Records);
            Grid->Widget()->setUpdatesEnabled(true);
            ExpectInStep();
            Pump(1);
        }
    }
    void Fill(int Records) {
        for (int i = 1; i <= Records; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("G%1").arg(i % 3)), Variant(i)});
    }
    void ExpectInStep() {
        TGridGroupDataTreeEh* tree = Grid->DataGrouping()->GroupDataTree();
        String problem;
        EXPECT_TRUE(tree->CheckConsistency(&problem)) << problem.toStdString();
        EXPECT_TRUE(Grid->CheckDataConsistency());
        // The record being inserted has its row already; walking the table would end the insert.
        if (Table->State() != dsBrowse) return;
        int sum = 0, records = 0;
        for (int i = 0; i < tree->Root()->Count(); ++i)
            records += tree->Root()->GetDataItem(i)->Count();
        const int keep = Table->RecNo();
        for (Table->First(); !Table->Eof(); Table->Next())
            sum += Table->FieldByName(u"V"_qs)->AsInteger();
        if (keep > 0) Table->SetRecNo(keep);
        EXPECT_EQ(records, Table->RecordCount());
        const Variant total = tree->Root()->GetFooterItem(0)->GetFooterValues(2);
        EXPECT_EQ(total.IsNull() ? 0 : total.AsInteger(), sum);
    }
};

TEST_F(GroupTreeEdits, InsertAtARowAndDeleteInEveryPlace) {
    for (const int records : {1, 2, 9, 70}) {
        SCOPED_TRACE(records);
        Make(records);
        int id = 1000;
        for (const int at : {1, (records + 1) / 2, records}) {
            SCOPED_TRACE(at);
            Table->SetRecNo(at);
            Table->Insert(); // the tree hears of the record being inserted here
            ExpectInStep();
            Table->FieldByName(u"ID"_qs)->SetAsInteger(++id);
            Table->FieldByName(u"Grp"_qs)->SetAsString(u"G1"_qs);
            Table->FieldByName(u"V"_qs)->SetAsInteger(at);
            Table->Post();
            ExpectInStep();
            Table->SetRecNo(at);
            Table->Insert();
            Table->Cancel();
            ExpectInStep();
            Table->Append();
            Table->FieldByName(u"V"_qs)->SetAsInteger(1);
            Table->Post();
            ExpectInStep();
        }
        for (const int at : {1, Table->RecordCount() / 2, Table->RecordCount() - 1}) {
            SCOPED_TRACE(at);
            Table->SetRecNo(std::max(at, 1));
            Table->Delete();
            ExpectInStep();
        }
        Pump(1);
    }
}

TEST_F(GroupTreeEdits, InsertAndDeleteInAGridGroupedBeforeItsRecordsCame) {
    for (const int records : {1, 2, 9, 70, 300}) {
        SCOPED_TRACE(records);
        Make(records, false);
        Table->SetRecNo(1);
        Table->Insert();
        ExpectInStep();
        Table->FieldByName(u"ID"_qs)->SetAsInteger(1000);
        Table->FieldByName(u"Grp"_qs)->SetAsString(u"G1"_qs);
        Table->FieldByName(u"V"_qs)->SetAsInteger(7);
        Table->Post();
        ExpectInStep();
        for (const int at : {1, Table->RecordCount() / 2, Table->RecordCount() - 2}) {
            SCOPED_TRACE(at);
            if (Table->IsEmpty()) break;
            Table->SetRecNo(std::max(at, 1));
            Table->Delete();
            ExpectInStep();
        }
        Pump(1);
    }
}

// Footers of a grid grouped before its records came, followed through appends, inserts, edits
// that change a value or move a record to another group, and deletes: after every step each
// group's count, sum, average, minimum and maximum are those a fresh count gives.
TEST_F(GroupTreeEdits, FootersFollowedThroughChangesMatchAFreshCount) {
    Make(0, false);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridDataGroupFooterEh* more = g->Footers()->Add();
    more->ColumnItems()->Item(0)->SetValueType(gfvCountEh);
    more->ColumnItems()->Item(1)->SetValueType(gfvMaxEh);
    more->ColumnItems()->Item(2)->SetValueType(gfvMinEh);
    more->SetVisible(true);
    g->Footers()->Footer(0)->ColumnItems()->Item(0)->SetValueType(gfvAvgEh);
    g->Footers()->Footer(0)->ColumnItems()->Item(1)->SetValueType(gfvMaxEh);
    Pump();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    // Every footer's values, the root's and each group's, by the group's key.
    const auto footers = [&] {
        std::map<QString, std::vector<Variant>> all;
        const auto take = [&](const QString& key, TGroupDataTreeNodeEh* node) {
            std::vector<Variant>& values = all[key];
            for (int f = 0; f < node->FooterItemCount(); ++f)
                for (int k = 0; k < 3; ++k)
                    values.push_back(node->GetFooterItem(f)->GetFooterValues(k));
        };
        take(QStringLiteral("all"), tree->Root());
        for (int i = 0; i < tree->Root()->Count(); ++i) {
            TGroupDataTreeNodeEh* group = tree->Root()->GetDataItem(i);
            take(VarToStr(group->FullKey()), group);
        }
        return all;
    };
    const auto expectFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        ExpectInStep();
        const auto followed = footers();
        tree->RecalculateFootersValues();
        const auto fresh = footers();
        ASSERT_EQ(followed.size(), fresh.size());
        for (const auto& [key, values] : fresh) {
            ASSERT_TRUE(followed.count(key)) << key.toStdString();
            const std::vector<Variant>& kept = followed.at(key);
            ASSERT_EQ(kept.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_TRUE(kept[i].IsNull() ? values[i].IsNull() : VarToStr(kept[i]) == VarToStr(values[i]))
                    << key.toStdString() << " value " << i << ": " << VarToStr(kept[i]).toStdString() << " against "
                    << VarToStr(values[i]).toStdString();
        }
    };
    const auto edit = [&](int id, const char* group, int v) {
        ASSERT_TRUE(Table->Locate(u"ID"_qs, id, {}));
        Table->Edit();
        if (group) Table->FieldByName(u"Grp"_qs)->SetAsString(QString::fromLatin1(group));
        Table->FieldByName(u"V"_qs)->SetAsInteger(v);
        Table->Post();
    };
    for (int i = 1; i <= 12; ++i)
        Table->AppendRecord({Variant(i), Variant(QStringLiteral("G%1").arg(i % 3)), Variant(10 * i)});
    expectFresh("appended");
    Table->SetRecNo(4);
    Table->Insert();
    Table->FieldByName(u"ID"_qs)->SetAsInteger(100);
    Table->FieldByName(u"Grp"_qs)->SetAsString(u"G1"_qs);
    Table->FieldByName(u"V"_qs)->SetAsInteger(-5); // the group's new minimum
    Table->Post();
    expectFresh("inserted a minimum");
    edit(100, nullptr, 500); // the minimum gone, the maximum new
    expectFresh("the minimum raised to a maximum");
    edit(3, "G1", 7); // from G0 to G1
    expectFresh("moved to another group");
    edit(6, nullptr, 60);
    expectFresh("a value written again as it was");
    for (const int id : {100, 1, 12}) { // the maximum, the first record, the last
        ASSERT_TRUE(Table->Locate(u"ID"_qs, id, {}));
        Table->Delete();
        expectFresh("deleted");
    }
    while (!Table->IsEmpty()) {
        Table->First();
        Table->Delete();
    }
    expectFresh("all deleted");
    Table->AppendRecord({Variant(1), Variant(u"G2"_qs), Variant(3)});
    expectFresh("one again");
}

TEST_F(GroupTreeEdits, ColumnsClearedUnderAGroupFooter) {
    Make(9);
    Grid->Columns()->Clear();
    Pump();
    Table->SetRecNo(2);
    Table->Edit();
    Table->FieldByName(u"V"_qs)->SetAsInteger(50);
    Table->Post();
    Table->Append();
    Table->FieldByName(u"V"_qs)->SetAsInteger(1);
    Table->Post();
    Pump();
    EXPECT_TRUE(Grid->CheckDataConsistency());
    // Columns that come again are the footer's again.
    for (const char* f : {"ID", "Grp", "V"})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    Pump();
    TGridDataGroupFooterColumnItemsEh* items = Grid->DataGrouping()->Footers()->Footer(0)->ColumnItems();
    ASSERT_EQ(items->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items->Item(i)->Column(), Grid->Columns()->Columns(i));
}

// A group's integer sum and average have one type and value however the tree came to them:
// kept through edits or counted again by a rebuild (the type follows the total, not the order
// the values were added in).
TEST_F(GroupTreeEdits, IntegerTotalsHaveOneTypeKeptOrRebuilt) {
    Make(6);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->Footers()->Footer(0)->ColumnItems()->Item(0)->SetValueType(gfvAvgEh);
    Pump();
    auto set = [&](int id, int v) {
        ASSERT_TRUE(Table->Locate(u"ID"_qs, id, {}));
        Table->Edit();
        Table->FieldByName(u"V"_qs)->SetAsInteger(v);
        Table->Post();
        Pump();
    };
    auto values = [&] {
        TGroupDataTreeNodeEh* root = g->GroupDataTree()->Root();
        for (int i = 0; i < root->Count(); ++i)
            if (root->GetDataItem(i)->KeyValue() == Variant(u"G1"_qs)) {
                TGroupDataTreeNodeEh* footer = root->GetDataItem(i)->GetFooterItem(0);
                return std::pair(footer->GetFooterValues(2), footer->GetFooterValues(0));
            }
        return std::pair(Variant(), Variant());
    };
    set(1, 2147483647);
    set(4, -10);
    const auto kept = values();
    g->SetActive(false);
    g->SetActive(true);
    Pump();
    const auto rebuilt = values();
    EXPECT_EQ(kept.first.VType(), varInteger);
    EXPECT_EQ(rebuilt.first.VType(), varInteger);
    EXPECT_EQ(kept.first, Variant(2147483637));
    EXPECT_EQ(rebuilt.first, Variant(2147483637));
    EXPECT_EQ(kept.second.VType(), rebuilt.second.VType());
    EXPECT_EQ(kept.second, Variant(2.5)); // the IDs 1 and 4
}

} // namespace
