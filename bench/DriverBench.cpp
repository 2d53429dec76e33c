// Resolving a store's change log through the data driver against the plain work: the same
// records resolved by the same handler and merged, in log order, by a loop over the log.
// Edits: N records (an integer key and a name), every one edited, so the log holds N changes.
// Deletions: 2N records, every other one deleted, so the log holds N deletions; the plain side
// takes the deleted records out of the list in one pass. Both sides must resolve the same rows in
// the same order and leave the same store without changes, or the run fails. Prints, per size,
// the ratio driver / plain, and for the deletions how the time grows with their number.
#include "BenchReporter.h"
#include "lib/memtable/DataDriverEh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Resolved {
    std::vector<std::pair<int, String>> Rows;
    void Take(TMemoryRecordEh* Rec) {
        Rows.emplace_back(Rec->GetDataValue(0, dvvValueEh).AsInteger(),
                          Rec->GetDataValue(1, dvvValueEh).AsString());
    }
};

// A store of N fetched records, each then edited with cached updates.
std::unique_ptr<TMemTableDataEh> EditedStore(int N) {
    auto store = std::make_unique<TMemTableDataEh>(nullptr);
    TMTDataStructEh* ds = store->DataStruct();
    TMTDataFieldEh* id = ds->CreateField(DefaultDataFieldClasses(ftInteger));
    id->AssignDataType(ftInteger);
    id->SetFieldName(QStringLiteral("ID"));
    TMTDataFieldEh* name = ds->CreateField(DefaultDataFieldClasses(ftWideString));
    name->AssignDataType(ftWideString);
    name->SetFieldName(QStringLiteral("NAME"));
    TRecordsListEh* list = store->RecordsList();
    for (int i = 0; i < N; ++i) {
        TMemoryRecordEh* r = list->NewRecord();
        r->SetDataValue(0, dvvValueEh, i);
        r->SetDataValue(1, dvvValueEh, QStringLiteral("name %1").arg(i));
        list->FetchRecord(r);
    }
    list->SetCachedUpdates(true);
    for (int i = 0; i < N; ++i) {
        TMemoryRecordEh* r = list->Rec(i);
        r->Edit();
        r->SetDataValue(1, dvvValueEh, QStringLiteral("edited %1").arg(i));
        r->Post();
    }
    return store;
}

// A store of 2N fetched records, every other one then deleted with cached updates.
std::unique_ptr<TMemTableDataEh> DeletedStore(int N) {
    std::unique_ptr<TMemTableDataEh> store = EditedStore(0);
    TRecordsListEh* list = store->RecordsList();
    list->SetCachedUpdates(false);
    for (int i = 0; i < 2 * N; ++i) {
        TMemoryRecordEh* r = list->NewRecord();
        r->SetDataValue(0, dvvValueEh, i);
        r->SetDataValue(1, dvvValueEh, QStringLiteral("name %1").arg(i));
        list->FetchRecord(r);
    }
    list->SetCachedUpdates(true);
    for (int i = 2 * N - 1; i >= 0; i -= 2)
        list->DeleteRecord(i);
    return store;
}

void ApplyThroughDriver(TMemTableDataEh* Store, Resolved& Out) {
    TDataDriverEh driver(nullptr);
    driver.OnUpdateRecord = TDataDriverRecordEhEvent::Callable(
        [&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh* Rec) { Out.Take(Rec); });
    driver.ApplyUpdates(Store);
}

void ApplyPlainly(TMemTableDataEh* Store, Resolved& Out) {
    TRecordsListEh* list = Store->RecordsList();
    const std::vector<TMemoryRecordEh*> log = list->DeltaList();
    for (TMemoryRecordEh* rec : log) {
        if (!rec) continue;
        Out.Take(rec);
        rec->MergeChanges();
    }
    list->CleanupChangedRecs();
}

// The deletions resolved by the same handler, and the deleted records taken out of the list in
// one pass.
void DeletePlainly(TMemTableDataEh* Store, Resolved& Out) {
    TRecordsListEh* list = Store->RecordsList();
    const std::vector<TMemoryRecordEh*> log = list->DeltaList();
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(log.size());
    for (TMemoryRecordEh* rec : log) {
        if (!rec) continue;
        Out.Take(rec);
        ranges.emplace_back(rec->Index(), rec->Index());
    }
    list->PersistDeleteRecords(ranges);
    list->CleanupChangedRecs();
}

template <std::unique_ptr<TMemTableDataEh> (*Make)(int), void (*Apply)(TMemTableDataEh*, Resolved&)>
void Run(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<TMemTableDataEh> store = Make(n);
        Resolved out;
        out.Rows.reserve(size_t(n));
        const auto start = std::chrono::steady_clock::now();
        Apply(store.get(), out);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (int(out.Rows.size()) != n || store->RecordsList()->HasCachedChanges())
            state.SkipWithError("the log was not resolved whole");
    }
}

void Driver_ApplyUpdates(benchmark::State& state) {
    Run<EditedStore, ApplyThroughDriver>(state);
}
void Plain_ResolveAndMerge(benchmark::State& state) {
    Run<EditedStore, ApplyPlainly>(state);
}
void Driver_ApplyDeletions(benchmark::State& state) {
    Run<DeletedStore, ApplyThroughDriver>(state);
}
void Plain_ResolveAndRemove(benchmark::State& state) {
    Run<DeletedStore, DeletePlainly>(state);
}

const std::vector<int64_t> Sizes = {25000, 100000};
const std::vector<int64_t> Deletions = {12500, 25000, 50000, 100000};

// Both sides resolve the same rows in the same order and leave the same store behind.
bool SameResults(int N, std::unique_ptr<TMemTableDataEh> (*Make)(int),
                 void (*Plain)(TMemTableDataEh*, Resolved&)) {
    std::unique_ptr<TMemTableDataEh> a = Make(N), b = Make(N);
    Resolved ra, rb;
    ApplyThroughDriver(a.get(), ra);
    Plain(b.get(), rb);
    if (ra.Rows != rb.Rows || int(ra.Rows.size()) != N) return false;
    TRecordsListEh *la = a->RecordsList(), *lb = b->RecordsList();
    if (la->HasCachedChanges() || lb->HasCachedChanges() || la->Count() != lb->Count()) return false;
    for (int i = 0; i < la->Count(); ++i)
        if (la->Rec(i)->UpdateStatus() != usUnmodified || lb->Rec(i)->UpdateStatus() != usUnmodified ||
            la->Rec(i)->GetDataValue(1, dvvValueEh).AsString() !=
                lb->Rec(i)->GetDataValue(1, dvvValueEh).AsString())
            return false;
    return true;
}

} // namespace

BENCHMARK(Driver_ApplyUpdates)->ArgsProduct({Sizes})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_ResolveAndMerge)->ArgsProduct({Sizes})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Driver_ApplyDeletions)->ArgsProduct({Deletions})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_ResolveAndRemove)->ArgsProduct({Deletions})->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {
// Per size: both times, their ratio and, from the second size on, how many times the driver's
// time grew against how many times the size did.
void PrintPairs(const bench::TimesReporter& Reporter, const char* Title, const std::vector<int64_t>& Counts,
                const std::string& Driver, const std::string& Plain) {
    std::printf("\n%-10s %12s %12s %8s %14s\n", Title, "driver ms", "plain ms", "ratio", "driver growth");
    double first = 0;
    for (int64_t n : Counts) {
        const std::string suffix = "/" + std::to_string(n) + "/manual_time";
        const auto a = Reporter.RealTimes.find(Driver + suffix);
        const auto b = Reporter.RealTimes.find(Plain + suffix);
        if (a == Reporter.RealTimes.end() || b == Reporter.RealTimes.end() || b->second <= 0) continue;
        std::printf("%-10lld %12.2f %12.2f %7.2fx", (long long)n, a->second, b->second,
                    a->second / b->second);
        if (first > 0)
            std::printf(" %6.1fx for %lldx", a->second / first, (long long)(n / Counts.front()));
        else
            first = a->second;
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int64_t n : Sizes)
        if (!SameResults(int(n), EditedStore, ApplyPlainly)) {
            std::printf("the driver and the plain loop resolved different rows at %lld\n", (long long)n);
            return 1;
        }
    for (int64_t n : Deletions)
        if (!SameResults(int(n), DeletedStore, DeletePlainly)) {
            std::printf("the driver and the plain loop resolved different deletions at %lld\n", (long long)n);
            return 1;
        }
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintPairs(reporter, "changes", Sizes, "Driver_ApplyUpdates", "Plain_ResolveAndMerge");
    PrintPairs(reporter, "deletions", Deletions, "Driver_ApplyDeletions", "Plain_ResolveAndRemove");
    benchmark::Shutdown();
    return 0;
}
