// Resolving a store's change log through the data driver against the plain work: the same
// records resolved by the same handler and merged, in log order, by a loop over the log. N
// records (an integer key and a name), every one edited, so the log holds N changes. Both sides
// must resolve the same rows in the same order and leave the store without changes, or the run
// fails. Prints, per size, the ratio driver / plain.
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
        Rows.emplace_back(Rec->GetDataValue(0, dvvValueEh).AsInteger(), Rec->GetDataValue(1, dvvValueEh).AsString());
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

template <void (*Apply)(TMemTableDataEh*, Resolved&)> void Run(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<TMemTableDataEh> store = EditedStore(n);
        Resolved out;
        out.Rows.reserve(size_t(n));
        const auto start = std::chrono::steady_clock::now();
        Apply(store.get(), out);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (int(out.Rows.size()) != n || store->RecordsList()->HasCachedChanges())
            state.SkipWithError("the log was not resolved whole");
    }
}

void Driver_ApplyUpdates(benchmark::State& state) {
    Run<ApplyThroughDriver>(state);
}
void Plain_ResolveAndMerge(benchmark::State& state) {
    Run<ApplyPlainly>(state);
}

const std::vector<int64_t> Sizes = {25000, 100000};

// Both sides resolve the same rows in the same order and leave the same store behind.
bool SameResults(int N) {
    std::unique_ptr<TMemTableDataEh> a = EditedStore(N), b = EditedStore(N);
    Resolved ra, rb;
    ApplyThroughDriver(a.get(), ra);
    ApplyPlainly(b.get(), rb);
    if (ra.Rows != rb.Rows || int(ra.Rows.size()) != N) return false;
    TRecordsListEh *la = a->RecordsList(), *lb = b->RecordsList();
    if (la->HasCachedChanges() || lb->HasCachedChanges() || la->Count() != lb->Count()) return false;
    for (int i = 0; i < la->Count(); ++i)
        if (la->Rec(i)->UpdateStatus() != usUnmodified || lb->Rec(i)->UpdateStatus() != usUnmodified ||
            la->Rec(i)->GetDataValue(1, dvvValueEh).AsString() != lb->Rec(i)->GetDataValue(1, dvvValueEh).AsString())
            return false;
    return true;
}

} // namespace

BENCHMARK(Driver_ApplyUpdates)->ArgsProduct({Sizes})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_ResolveAndMerge)->ArgsProduct({Sizes})->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int64_t n : Sizes)
        if (!SameResults(int(n))) {
            std::printf("the driver and the plain loop resolved different rows at %lld\n", (long long)n);
            return 1;
        }
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %12s %12s %8s\n", "changes", "driver ms", "plain ms", "ratio");
    for (int64_t n : Sizes) {
        const std::string suffix = "/" + std::to_string(n) + "/manual_time";
        const auto a = reporter.RealTimes.find("Driver_ApplyUpdates" + suffix);
        const auto b = reporter.RealTimes.find("Plain_ResolveAndMerge" + suffix);
        if (a != reporter.RealTimes.end() && b != reporter.RealTimes.end() && b->second > 0)
            std::printf("%-8lld %12.2f %12.2f %7.2fx\n", (long long)n, a->second, b->second, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
