// Building a data grid's two-level group tree with footers over a memory table: the build must
// stay n log n (one sort of the rows' keys, no per-record scans of the groups), however many
// groups the keys make. Reported with the fitted complexity. Its peer is SQLite over the same
// rows: SELECT region, city, SUM(amount) ... GROUP BY region, city ordered by the locale's
// collation, stepped; both sides' groups (their count, and every group's sum in order) must
// agree, or the run fails. The regions are names as people type them (bench/BenchCommon.h).
// Each side runs three times a size: first runs are compared (the tree's nodes take fresh
// memory in its first), and best runs.
// Single changes in a shown grouped grid (no peer) are timed per size, each as the mean of one
// change: an edit that keeps the record in its groups (EditInGroupedGrid), one that moves it to
// another group of its region (EditMovesGroup), an insert into a group (InsertInGroupedGrid) and
// a delete (DeleteInGroupedGrid). After each, the grid's tree must be consistent and be what a
// fresh build makes of the table, or the run fails; their growth from 10^3 to 10^5 rows is
// printed last.

#include "BenchCommon.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Forms.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct SourceRow {
    std::string Region;
    int City;
    double Amount;
};

// The rows of a size: Region (100 names), City (a key per ~3 rows), Amount in cents.
const std::vector<SourceRow>& RowsOf(int rows) {
    static std::map<int, std::vector<SourceRow>> all;
    std::vector<SourceRow>& out = all[rows];
    if (!out.empty()) return out;
    std::vector<std::string> regions;
    bench::NameMaker names(31);
    while (regions.size() < 100) {
        std::string r = names.Next();
        if (std::find(regions.begin(), regions.end(), r) == regions.end()) regions.push_back(r);
    }
    std::mt19937 rng(7);
    out.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        SourceRow r;
        r.Region = regions[rng() % 100];
        r.City = int(rng() % uint32_t(std::max(1, rows / 3)));
        r.Amount = double(rng() % 1000) / 10;
        out.push_back(std::move(r));
    }
    return out;
}

// One table per size, filled once.
TMemTableEh* TableOf(int rows) {
    static std::map<int, TMemTableEh*> tables;
    TMemTableEh*& t = tables[rows];
    if (t) return t;
    t = Create<TMemTableEh>(nullptr);
    t->FieldDefs()->Add(QStringLiteral("Region"), ftWideString, 40);
    t->FieldDefs()->Add(QStringLiteral("City"), ftInteger);
    t->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    t->CreateDataSet();
    t->DisableControls();
    for (const SourceRow& r : RowsOf(rows)) {
        t->Append();
        t->Fields()->Fields(0)->SetAsString(QString::fromStdString(r.Region));
        t->Fields()->Fields(1)->SetAsInteger(r.City);
        t->Fields()->Fields(2)->SetAsFloat(r.Amount);
        t->Post();
    }
    t->EnableControls();
    return t;
}

// What a build gave: the groups in order with their sums, folded.
struct Groups {
    long long Count = 0;
    double SumCheck = 0; // the sum over groups of (group index + 1) * group sum
    bool operator==(const Groups& o) const {
        return Count == o.Count &&
               std::fabs(SumCheck - o.SumCheck) <= 1e-9 * std::max(1.0, std::fabs(SumCheck));
    }
};
// Each side's first run (the tree's memory is new then) and its best run.
struct Times {
    double First = 0, Best = 0;
    void Add(double Seconds) {
        if (First == 0) First = Seconds;
        Best = Best == 0 ? Seconds : std::min(Best, Seconds);
    }
};
struct SizeResult {
    Times Grid, Sqlite;
    Groups GridGroups, SqliteGroups;
};
std::map<int, SizeResult> Results;

Groups TreeGroups(TDBGridEhDataGroupsEh* G) {
    Groups out;
    TGridDataGroupFooterColumnItemEh* sum = G->Footers()->Footer(0)->ColumnItems()->Item(2);
    TGroupDataTreeNodeEh* root = G->GroupDataTree()->Root();
    for (int i = 0; i < root->Count(); ++i) {
        TGroupDataTreeNodeEh* region = root->GetDataItem(i);
        for (int j = 0; j < region->Count(); ++j) {
            const Variant v = sum->AggrValue(region->GetDataItem(j)->GetFooterItem(0));
            ++out.Count;
            out.SumCheck += double(out.Count) * (v.IsNull() ? 0.0 : v.AsDouble());
        }
    }
    return out;
}

// The data grid a user groups (on a form that is not shown: no painting is timed), its tree
// built as the grid builds it when the grouping is switched on.
void BuildTwoLevelTree(benchmark::State& state) {
    const int rows = int(state.range(0));
    TMemTableEh* table = TableOf(rows);
    auto* form = new TForm(nullptr);
    auto* grid = Create<TDBGridEh>(form);
    grid->SetParent(form);
    auto* source = new TDataSource(form);
    source->SetDataSet(table);
    for (const char* f : {"Region", "City", "Amount"})
        grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    grid->SetDataSource(source);
    TDBGridEhDataGroupsEh* groups = grid->DataGrouping();
    for (int i = 0; i < 2; ++i)
        groups->GroupLevels()->Add()->SetColumn(grid->Columns()->Columns(i));
    TGridDataGroupFooterEh* footer = groups->Footers()->Add();
    footer->ColumnItems()->Item(2)->SetValueType(gfvSumEh);
    footer->SetVisible(true);
    for (auto _ : state) {
        bench::Timer t;
        groups->GroupDataTree()->Clear();
        groups->GroupDataTree()->RebuildDataTreeEx(table);
        benchmark::DoNotOptimize(groups->GroupDataTree()->FlatVisibleCount());
        Results[rows].Grid.Add(t.Seconds());
    }
    Results[rows].GridGroups = TreeGroups(groups);
    state.SetComplexityN(rows);
    form->Free();
}

BENCHMARK(BuildTwoLevelTree)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The same groups and footers from SQLite in memory over the same rows.
void SqliteGroupBy(benchmark::State& state) {
    const int rows = int(state.range(0));
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    bench::Exec(db, "PRAGMA temp_store=MEMORY");
    bench::RegisterLocaleCollation(db);
    bench::Exec(db, "CREATE TABLE t(region TEXT, city INTEGER, amount REAL)");
    bench::Exec(db, "BEGIN");
    sqlite3_stmt* ins = bench::Prepare(db, "INSERT INTO t VALUES(?, ?, ?)");
    for (const SourceRow& r : RowsOf(rows)) {
        sqlite3_bind_text(ins, 1, r.Region.data(), int(r.Region.size()), SQLITE_STATIC);
        sqlite3_bind_int(ins, 2, r.City);
        sqlite3_bind_double(ins, 3, r.Amount);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    bench::Exec(db, "COMMIT");
    Groups g;
    for (auto _ : state) {
        bench::Timer t;
        g = Groups();
        sqlite3_stmt* st = bench::Prepare(db, "SELECT region, city, SUM(amount) FROM t GROUP BY region "
                                              "COLLATE LOCALE, city ORDER BY region COLLATE LOCALE, city");
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++g.Count;
            g.SumCheck += double(g.Count) * sqlite3_column_double(st, 2);
        }
        sqlite3_finalize(st);
        Results[rows].Sqlite.Add(t.Seconds());
    }
    Results[rows].SqliteGroups = g;
    state.SetComplexityN(rows);
    sqlite3_close(db);
}

BENCHMARK(SqliteGroupBy)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// A shown grid grouped by two levels (Region, City) with a footer summing Amount, every group
// expanded, over the table of a size: the single-record changes below are timed in it, each
// as a user makes it, and their mean times are printed with their growth from 10^3 to 10^5.
struct ShownGroupedGrid {
    TMemTableEh* Table;
    TForm* Form;
    TDBGridEh* Grid;
    TDBGridEhDataGroupsEh* Groups;

    explicit ShownGroupedGrid(int Rows) : Table(TableOf(Rows)), Form(new TForm(nullptr)) {
        Form->SetBounds(0, 0, 600, 400);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, 580, 380);
        auto* source = new TDataSource(Form);
        source->SetDataSet(Table);
        for (const char* f : {"Region", "City", "Amount"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Grid->SetDataSource(source);
        Form->Show();
        Groups = Grid->DataGrouping();
        for (int i = 0; i < 2; ++i)
            Groups->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(i));
        TGridDataGroupFooterEh* footer = Groups->Footers()->Add();
        footer->ColumnItems()->Item(2)->SetValueType(gfvSumEh);
        footer->SetVisible(true);
        Groups->SetDefaultStateExpanded(true);
        Groups->SetActive(true);
        Table->First();
    }
    ~ShownGroupedGrid() {
        DestructorCleanup(Form, [this] {
            TryFinally([this] { Groups->SetActive(false); }, [this] { Form->Free(); });
        });
    }
    TField* Field(int i) const { return Table->Fields()->Fields(i); }

    // Every node in tree order (groups by key, records by view row) with each group's sum.
    std::string Fingerprint() const {
        std::string out;
        TGridGroupDataTreeEh* tree = Groups->GroupDataTree();
        TGridDataGroupFooterColumnItemEh* sum = Groups->Footers()->Footer(0)->ColumnItems()->Item(2);
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            out += std::to_string(n->Level()) + ":";
            if (n->NodeType() == dntDataSetRecordEh)
                out += "r" + std::to_string(n->DataSetRecordViewNo());
            else if (n->NodeType() == dntDataGroupEh)
                out += "g" + VarToStr(n->KeyValue()).toStdString();
            else
                out += "f" + VarToStr(sum->AggrValue(n)).toStdString();
            out += ' ';
        }
        return out;
    }

    // The tree kept in step by the changes is consistent (its flat list that of its expanded
    // groups, the grid's rows and current row in step) and is what a fresh build makes of the
    // table: otherwise the run fails.
    void CheckAgainstRebuild(const char* What);
};

bool ChangesFailed = false;

void ShownGroupedGrid::CheckAgainstRebuild(const char* What) {
    String problem;
    const bool consistent = Groups->GroupDataTree()->CheckConsistency(&problem) && Grid->CheckDataConsistency(true);
    const std::string kept = Fingerprint();
    Groups->SetActive(false);
    Groups->SetActive(true);
    if (!consistent || kept != Fingerprint()) {
        std::fprintf(stderr, "%s at %d rows: the grid's tree is not a fresh build's %s\n", What,
                     Table->RecordCount(), problem.toStdString().c_str());
        ChangesFailed = true;
    }
}

// The mean time of one change of each kind in the grouped grid, per size.
std::map<std::string, std::map<int, double>> ChangeSeconds;

void RecordMean(benchmark::State& state, const char* Kind, double Total, int Count) {
    if (Count > 0) ChangeSeconds[Kind][int(state.range(0))] = Total / Count;
    state.SetComplexityN(state.range(0));
}

// One record edited and posted in a shown grid grouped by two levels with a footer: the grid
// follows the tree (row count, row heights, current row) in time linear in the visible rows.
void EditInGroupedGrid(benchmark::State& state) {
    ShownGroupedGrid g(int(state.range(0)));
    double v = 0;
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        bench::Timer t;
        g.Table->Edit();
        g.Field(2)->SetAsFloat(v += 0.5);
        g.Table->Post();
        benchmark::DoNotOptimize(g.Grid->RowCount());
        total += t.Seconds();
        ++count;
    }
    g.CheckAgainstRebuild("EditInGroupedGrid");
    RecordMean(state, "edit in a group", total, count);
}

BENCHMARK(EditInGroupedGrid)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The first record's City edited and posted, back and forth between its own city and another
// city of its region: the record moves between two groups of its parent (a group left empty
// goes, and comes again on the way back).
void EditMovesGroup(benchmark::State& state) {
    ShownGroupedGrid g(int(state.range(0)));
    const int home = g.Field(1)->AsInteger();
    const String region = g.Field(0)->AsString();
    // Another city of the same region, from the tree.
    int other = home;
    TGroupDataTreeNodeEh* root = g.Groups->GroupDataTree()->Root();
    for (int i = 0; i < root->Count() && other == home; ++i) {
        TGroupDataTreeNodeEh* r = root->GetDataItem(i);
        if (r->KeyValue().AsString() != region) continue;
        for (int j = 0; j < r->Count() && other == home; ++j)
            if (r->GetDataItem(j)->KeyValue().AsInteger() != home)
                other = r->GetDataItem(j)->KeyValue().AsInteger();
    }
    bool away = false;
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        away = !away;
        bench::Timer t;
        g.Table->Edit();
        g.Field(1)->SetAsInteger(away ? other : home);
        g.Table->Post();
        benchmark::DoNotOptimize(g.Grid->RowCount());
        total += t.Seconds();
        ++count;
    }
    if (away) {
        g.Table->Edit();
        g.Field(1)->SetAsInteger(home);
        g.Table->Post();
    }
    g.CheckAgainstRebuild("EditMovesGroup");
    RecordMean(state, "edit moves the record to another group", total, count);
}

BENCHMARK(EditMovesGroup)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A record added to a group as a user adds one in the grid: with a group picked at random
// (not timed), the group opens a row for a new record (after the group's last record in the
// table, which is seldom the table's last row), its Amount is typed and it is posted. The
// records added are deleted again afterwards (not timed).
void InsertInGroupedGrid(benchmark::State& state) {
    const int rows = int(state.range(0));
    ShownGroupedGrid g(rows);
    std::mt19937 rng(11);
    TGridGroupDataTreeEh* tree = g.Groups->GroupDataTree();
    std::vector<TMemoryRecordEh*> added;
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        TGroupDataTreeNodeEh* rec = tree->GetNodeByRecordViewNo(int(rng() % uint32_t(rows)));
        TGroupDataTreeNodeEh* group = rec->Parent();
        bench::Timer t;
        group->AppendDataRec(dynamic_cast<IMemTableEh*>(g.Table), g.Table);
        g.Field(2)->SetAsFloat(0.5);
        g.Table->Post();
        benchmark::DoNotOptimize(g.Grid->RowCount());
        total += t.Seconds();
        ++count;
        added.push_back(g.Table->Rec());
    }
    g.CheckAgainstRebuild("InsertInGroupedGrid");
    RecordMean(state, "insert into a group", total, count);
    g.Groups->SetActive(false);
    g.Table->DisableControls();
    for (TMemoryRecordEh* r : added)
        if (g.Table->GotoRec(r)) g.Table->Delete();
    g.Table->EnableControls();
}

BENCHMARK(InsertInGroupedGrid)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A record at random deleted in the grouped grid; a copy of it is appended again afterwards
// (not timed), so that the table keeps its size.
void DeleteInGroupedGrid(benchmark::State& state) {
    const int rows = int(state.range(0));
    ShownGroupedGrid g(rows);
    std::mt19937 rng(13);
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        g.Table->SetRecNo(int(rng() % uint32_t(rows)) + 1);
        const String region = g.Field(0)->AsString();
        const int city = g.Field(1)->AsInteger();
        const double amount = g.Field(2)->AsFloat();
        bench::Timer t;
        g.Table->Delete();
        benchmark::DoNotOptimize(g.Grid->RowCount());
        total += t.Seconds();
        ++count;
        g.Table->Append();
        g.Field(0)->SetAsString(region);
        g.Field(1)->SetAsInteger(city);
        g.Field(2)->SetAsFloat(amount);
        g.Table->Post();
    }
    g.CheckAgainstRebuild("DeleteInGroupedGrid");
    RecordMean(state, "delete in a group", total, count);
}

BENCHMARK(DeleteInGroupedGrid)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    SetCollationLocale(QString::fromLatin1(bench::CollationLocaleName()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int failed = 0;
    // First runs against first runs, best against best (three runs a side).
    std::printf("\n%-10s %12s %12s %8s %12s %12s %8s\n", "rows", "tree first", "SQL first", "ratio",
                "tree best", "SQL best", "ratio");
    for (const auto& [n, r] : Results) {
        if (r.Grid.Best == 0 || r.Sqlite.Best == 0) continue;
        std::printf("%-10d %12.2f %12.2f %7.2fx %12.2f %12.2f %7.2fx\n", n, r.Grid.First * 1e3,
                    r.Sqlite.First * 1e3, r.Grid.First / r.Sqlite.First, r.Grid.Best * 1e3,
                    r.Sqlite.Best * 1e3, r.Grid.Best / r.Sqlite.Best);
        if (!(r.GridGroups == r.SqliteGroups)) {
            std::printf("  groups differ: %lld groups (check %.6f) / %lld (check %.6f)\n", r.GridGroups.Count,
                        r.GridGroups.SumCheck, r.SqliteGroups.Count, r.SqliteGroups.SumCheck);
            failed = 1;
        }
    }
    // Each change's mean time per size, and its growth from the smallest size to the largest.
    for (const auto& [kind, bySize] : ChangeSeconds) {
        std::printf("\n%-10s %12s   %s\n", "rows", "ms", kind.c_str());
        for (const auto& [n, sec] : bySize)
            std::printf("%-10d %12.4f\n", n, sec * 1e3);
        const auto& [n0, s0] = *bySize.begin();
        const auto& [n1, s1] = *bySize.rbegin();
        if (n1 > n0 && s0 > 0)
            std::printf("%s: growth from %d to %d rows %.1fx (rows %.0fx)\n", kind.c_str(), n0, n1, s1 / s0,
                        double(n1) / n0);
    }
    if (ChangesFailed) failed = 1;
    return failed;
}
