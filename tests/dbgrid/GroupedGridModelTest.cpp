// The group tree of a data grid against a plain model of its table: seeded random inserts,
// appends, edits of group keys and values, deletes, sorts, table filters and search filters,
// and after every step the whole tree (groups in order, records in view-row order) and every
// footer value compared with what the visible rows of the table give.

#include "DBGridTestFixture.h"
#include "memtable/MemTableFixture.h"

#include "platform/rtl/SysUtils.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

// One visible row of the table as the model reads it.
struct ModelRow {
    int ViewRow = 0;
    Variant Id, Grp, Sub, Val;
};

// The footers' items as a plain computation gives them: Nulls skipped, a sum or extreme of
// nothing is Null, a count of nothing 0, an average the sum over the count.
struct ModelAgg {
    struct Column {
        int Count = 0;
        double Sum = 0, Min = 0, Max = 0;
        void Add(const Variant& V) {
            if (V.IsNull()) return;
            const double v = V.AsDouble();
            Min = Count ? std::min(Min, v) : v;
            Max = Count ? std::max(Max, v) : v;
            Sum += v;
            ++Count;
        }
    };
    Column Id, Sub, Val;
    void Add(const ModelRow& R) {
        Id.Add(R.Id);
        Sub.Add(R.Sub);
        Val.Add(R.Val);
    }
    String Text() const {
        auto num = [](const Column& c, double v) { return c.Count ? QString::number(v) : u"Null"_qs; };
        return QStringLiteral("sum=%1 cnt=%2 max=%3 | min=%4 avg=%5 max=%6")
            .arg(num(Val, Val.Sum))
            .arg(Sub.Count)
            .arg(num(Id, Id.Max), num(Val, Val.Min), num(Id, Id.Sum / std::max(1, Id.Count)),
                 num(Sub, Sub.Max));
    }
};

// Keys of the model's groups, ordered as the levels order them (Null first, ascending).
struct KeyLess {
    bool operator()(const Variant& A, const Variant& B) const {
        if (A.IsNull() || B.IsNull()) return A.IsNull() && !B.IsNull();
        return VariantsRelation(A, B) == vrLessThan;
    }
};

struct GroupedGridModel : DBGridFormFixture<TDBGridEh> {
    TGridDataGroupFooterEh* Footer = nullptr;
    TGridDataGroupFooterEh* Second = nullptr;
    IMemTableEh* Mt = nullptr;
    int NextId = 1;

    void SetUp() override {
        DBGridFormFixture::SetUp();
        SetFormatSettings(TFormatSettings::Invariant());
        Table = MakeTable({"ID:i", "Grp:s", "Sub:i", "Val:f"}, Form).release();
        for (const char* f : {"ID", "Grp", "Sub", "Val"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Mt = dynamic_cast<IMemTableEh*>(Table);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(1));
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(2));
        // Items over Val in the grid-level footer (which every level shows too); the ID column
        // carries the maximum, which needs the other items' records as well.
        Footer = g->Footers()->Add();
        Footer->ColumnItems()->Item(3)->SetValueType(gfvSumEh);
        Footer->ColumnItems()->Item(2)->SetValueType(gfvCountEh);
        Footer->ColumnItems()->Item(0)->SetValueType(gfvMaxEh);
        Footer->SetVisible(true);
        Second = g->Footers()->Add();
        Second->ColumnItems()->Item(3)->SetValueType(gfvMinEh);
        Second->ColumnItems()->Item(0)->SetValueType(gfvAvgEh);
        Second->ColumnItems()->Item(2)->SetValueType(gfvMaxEh);
        Second->SetVisible(true);
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Pump();
    }

    TGridGroupDataTreeEh* Tree() { return Grid->DataGrouping()->GroupDataTree(); }

    std::vector<ModelRow> VisibleRows() {
        std::vector<ModelRow> rows;
        for (int r = 0; r < Mt->InstantReadRowCount(); ++r) {
            Mt->InstantReadEnter(r);
            rows.push_back({r, Table->FieldByName(u"ID"_qs)->Value(), Table->FieldByName(u"Grp"_qs)->Value(),
                            Table->FieldByName(u"Sub"_qs)->Value(), Table->FieldByName(u"Val"_qs)->Value()});
            Mt->InstantReadLeave();
        }
        return rows;
    }

    // The tree as the model writes it: a line per group with its footer's sum and count, the
    // records' view rows under the last level; the grand total last.
    String ModelText() {
        const std::vector<ModelRow> rows = VisibleRows();
        std::map<Variant, std::map<Variant, std::vector<const ModelRow*>, KeyLess>, KeyLess> groups;
        for (const ModelRow& r : rows)
            groups[r.Grp][r.Sub].push_back(&r);
        QStringList out;
        ModelAgg total;
        for (const auto& [grp, subs] : groups) {
            ModelAgg top;
            QStringList inner;
            for (const auto& [sub, recs] : subs) {
                ModelAgg agg;
                QStringList rowNos;
                for (const ModelRow* r : recs) {
                    agg.Add(*r);
                    top.Add(*r);
                    total.Add(*r);
                    rowNos << QString::number(r->ViewRow);
                }
                inner << QStringLiteral("  %1 [%2] %3").arg(VarToStr(sub), rowNos.join(u' '), agg.Text());
            }
            out << QStringLiteral("%1 %2").arg(VarToStr(grp), top.Text());
            out += inner;
        }
        out << QStringLiteral("total ") + total.Text();
        return out.join(u'\n');
    }

    // Every footer value of the tree with its type and, for a double, its bits.
    String FooterBits() {
        QStringList out;
        std::function<void(TGroupDataTreeNodeEh*)> walk = [&](TGroupDataTreeNodeEh* node) {
            for (int f = 0; f < node->FooterItemCount(); ++f) {
                TGroupDataTreeNodeEh* item = node->GetFooterItem(f);
                for (int k = 0; k <= item->FooterValueCount(); ++k) {
                    const Variant v = item->GetFooterValues(k);
                    out << QStringLiteral("%1:%2").arg(v.VType()).arg(
                        v.VType() == varDouble ? QString::number(std::bit_cast<quint64>(v.AsDouble()), 16)
                                               : VarToStr(v));
                }
            }
            for (int i = 0; i < node->Count(); ++i)
                walk(node->GetDataItem(i));
        };
        walk(Tree()->Root());
        return out.join(u' ');
    }

    // The same from the tree's nodes and footer values.
    String TreeText() {
        auto footerText = [&](TGroupDataTreeNodeEh* node) {
            if (node->FooterItemCount() < 2) return QStringLiteral("no footer");
            auto num = [](const Variant& v) {
                return v.IsNull() || v.IsEmpty() ? QStringLiteral("Null") : QString::number(v.AsDouble());
            };
            auto item = [&](TGridDataGroupFooterEh* f, int col, int footer) {
                return f->ColumnItems()->Item(col)->AggrValue(node->GetFooterItem(footer));
            };
            return QStringLiteral("sum=%1 cnt=%2 max=%3 | min=%4 avg=%5 max=%6")
                .arg(num(item(Footer, 3, 0)), VarToStr(item(Footer, 2, 0)), num(item(Footer, 0, 0)),
                     num(item(Second, 3, 1)), num(item(Second, 0, 1)), num(item(Second, 2, 1)));
        };
        QStringList out;
        TGroupDataTreeNodeEh* root = Tree()->Root();
        for (int i = 0; i < root->Count(); ++i) {
            TGroupDataTreeNodeEh* grp = root->GetDataItem(i);
            out << QStringLiteral("%1 %2").arg(VarToStr(grp->KeyValue()), footerText(grp));
            for (int j = 0; j < grp->Count(); ++j) {
                TGroupDataTreeNodeEh* sub = grp->GetDataItem(j);
                QStringList rowNos;
                for (int k = 0; k < sub->Count(); ++k)
                    rowNos << QString::number(sub->GetDataItem(k)->DataSetRecordViewNo());
                out << QStringLiteral("  %1 [%2] %3")
                           .arg(VarToStr(sub->KeyValue()), rowNos.join(u' '), footerText(sub));
            }
        }
        out << QStringLiteral("total ") + footerText(root);
        return out.join(u'\n');
    }
};

} // namespace

// An append into a table sorted so that the new record takes the first view row: the group it
// joins sums both its subgroups.
TEST_F(GroupedGridModel, AppendThatShiftsTheRowsSumsTheWholeGroup) {
    for (bool search : {false, true}) {
        SCOPED_TRACE(search ? "search filter" : "no filter");
        Table->EmptyTable();
        AppendRow(Table, {1, u"A"_qs, 3, 47.0});
        AppendRow(Table, {2, u"B"_qs, 1, 10.0});
        AppendRow(Table, {3, u"B"_qs, Null(), 7.0});
        Table->SetSortOrder(u"ID DESC"_qs);
        if (search) Grid->ApplySearchFilter(u"A"_qs);
        Pump();
        AppendRow(Table, {4, u"A"_qs, Null(), 25.0});
        Pump();
        EXPECT_EQ(ModelText().toStdString(), TreeText().toStdString());
        TGroupDataTreeNodeEh* a = Tree()->Root()->GetDataItem(0);
        ASSERT_EQ(a->KeyValue(), Variant(u"A"_qs));
        EXPECT_EQ(Footer->ColumnItems()->Item(3)->AggrValue(a->GetFooterItem(0)), Variant(72.0));
        Grid->CancelSearchFilter();
        Table->SetSortOrder(String());
    }
}

// Seeded random steps over a grid grouped by two levels. After each one the tree and every
// footer are what the model gives, the tree's invariants hold, and a rebuild of the whole tree
// changes nothing.
TEST_F(GroupedGridModel, RandomStepsKeepTheTreeAndFootersAsTheTableSays) {
    const Variant grps[] = {Null(), u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
    const Variant subs[] = {Null(), 1, 2, 3};
    const char* const sorts[] = {"", "ID DESC", "Val", "Grp DESC, ID", "Sub DESC"};
    const char* const filters[] = {"Val > 10", "Sub <> 2", "ID < 30"};
    const char* const searches[] = {"A", "1", "B"};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        // Tenths: their sums depend on the order of a left-to-right addition, so footers kept by
        // difference must come out as a whole pass gives them, to the bit.
        auto value = [&]() { return pick(8) == 0 ? Null() : Variant(double(pick(2000)) / 10); };
        Table->SetFiltered(false);
        Grid->CancelSearchFilter();
        Table->SetSortOrder(String());
        Table->EmptyTable();
        Pump();
        // A visible record, by its id, with the cursor on it.
        auto locateVisible = [&]() {
            const std::vector<ModelRow> rows = VisibleRows();
            if (rows.empty()) return false;
            return Table->Locate(u"ID"_qs, rows[size_t(pick(int(rows.size())))].Id, TLocateOptions());
        };
        auto fill = [&]() {
            Table->FieldByName(u"ID"_qs)->SetValue(NextId++);
            Table->FieldByName(u"Grp"_qs)->SetValue(grps[pick(5)]);
            Table->FieldByName(u"Sub"_qs)->SetValue(subs[pick(4)]);
            Table->FieldByName(u"Val"_qs)->SetValue(value());
        };
        for (int step = 0; step < 100; ++step) {
            const int what = step < 12 ? 0 : pick(20);
            String did;
            if (what <= 4) {
                did = u"append"_qs;
                Table->Append();
                fill();
                Table->Post();
            } else if (what <= 6) {
                did = u"insert"_qs;
                locateVisible();
                Table->Insert();
                fill();
                Table->Post();
            } else if (what <= 11) {
                if (!locateVisible()) continue;
                const int field = pick(3);
                did = QStringLiteral("edit %1").arg(field);
                Table->Edit();
                if (field == 0) Table->FieldByName(u"Grp"_qs)->SetValue(grps[pick(5)]);
                if (field == 1) Table->FieldByName(u"Sub"_qs)->SetValue(subs[pick(4)]);
                if (field == 2) Table->FieldByName(u"Val"_qs)->SetValue(value());
                Table->Post();
            } else if (what <= 14) {
                if (!locateVisible()) continue;
                did = u"delete"_qs;
                Table->Delete();
            } else if (what <= 16) {
                did = QStringLiteral("sort '%1'").arg(QString::fromLatin1(sorts[pick(5)]));
                Table->SetSortOrder(did.mid(6, did.size() - 7));
            } else if (what == 17) {
                if (Table->Filtered()) {
                    did = u"table filter off"_qs;
                    Table->SetFiltered(false);
                } else {
                    did = QStringLiteral("table filter %1").arg(QString::fromLatin1(filters[pick(3)]));
                    Table->SetFilter(did.mid(13));
                    Table->SetFiltered(true);
                }
            } else {
                if (Grid->SearchFilterActive() && pick(2) == 0) {
                    did = u"search filter off"_qs;
                    Grid->CancelSearchFilter();
                } else {
                    did = QStringLiteral("search %1").arg(QString::fromLatin1(searches[pick(3)]));
                    Grid->ApplySearchFilter(did.mid(7));
                }
            }
            Pump();
            SCOPED_TRACE(QStringLiteral("step %1: %2").arg(step).arg(did).toStdString());
            const String tree = TreeText();
            ASSERT_EQ(ModelText().toStdString(), tree.toStdString());
            String problem;
            ASSERT_TRUE(Tree()->CheckConsistency(&problem)) << problem.toStdString();
            ASSERT_TRUE(Grid->CheckDataConsistency());
            const String bits = FooterBits();
            Tree()->RebuildDataTreeEx(Mt);
            ASSERT_EQ(tree.toStdString(), TreeText().toStdString());
            ASSERT_EQ(bits.toStdString(), FooterBits().toStdString());
        }
    }
}
