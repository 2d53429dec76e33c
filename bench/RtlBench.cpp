// Runtime costs against plain C++: Variant comparison vs std::variant, FloatToStr vs
// std::to_chars with the same 15 significant digits, Format vs snprintf; the text baselines end
// in the same QString ours returns, and their texts are checked equal to ours before the run.
// Prints the ratio of each pair after the run.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include "BenchReporter.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <variant>

namespace {

using StdVar = std::variant<int64_t, double, std::string>;
// Compares the runtime's Variant, FloatToStr and Format with std::variant, std::to_chars and
// snprintf using Google Benchmark. A lazily built Data holds N random values, each stored in both
// forms, so the two benchmarks of a pair work on the same sequence. Comparison benchmarks apply eq
// or lt to each pair of neighbours, and text benchmarks turn one value per iteration into a
// String. main fixes en_US format settings and collation, checks that both sides produce equal
// texts for all N values, runs everything, and then prints the ours/baseline CPU-time ratio for
// each pair from the reporter's CpuTimes.
constexpr size_t N = 1024;

// Each vector holds N entries; index i in every vector comes from the same random draws, so the
// Variant and std::variant sides compare equal data.
struct Data {
    std::vector<Variant> VInts, VDoubles, VStrings;
    std::vector<StdVar> SInts, SDoubles, SStrings;
    std::vector<double> Doubles;
    Data() {
        // Fixed seed, so the values are the same from run to run.
        std::mt19937 rng(42);
        // The narrow range 0..50 makes equal neighbours common, so eq yields both true and false.
        std::uniform_int_distribution<int> small(0, 50);
        std::uniform_real_distribution<double> real(-1000, 1000);
        static const char* words[] = {"alpha",  "beta", "gamma", "delta", "epsilon",
                                      "zeta",   "eta",  "theta", "iota",  "kappa",
                                      "lambda", "mu",   "nu",    "xi",    "omicron"};
        for (size_t i = 0; i < N; ++i) {
            int n = small(rng);
            double d = real(rng);
            // For example, n = 17 gives words[17 % 15] = "gamma" plus "1", that is "gamma1".
            std::string s = std::string(words[n % 15]) + std::to_string(n % 4);
            VInts.emplace_back(n);
            // Cast to int64_t so the std::variant holds its int64_t alternative.
            SInts.emplace_back(int64_t(n));
            VDoubles.emplace_back(d);
            SDoubles.emplace_back(d);
            VStrings.emplace_back(String::fromStdString(s));
            SStrings.emplace_back(s);
            Doubles.push_back(d);
        }
    }
};

const Data& data() {
    // Built once on first call; main's text check calls it before any benchmark, so construction
    // is not timed.
    static const Data d;
    return d;
}

template <class V, class Op> void Compare(benchmark::State& state, const std::vector<V>& values, Op op) {
    // hits accumulates across iterations, and DoNotOptimize keeps the comparisons from being
    // dropped.
    size_t hits = 0;
    for (auto _ : state) {
        // N - 1 = 1023 comparisons of neighbours per iteration.
        for (size_t i = 0; i + 1 < N; ++i)
            hits += op(values[i], values[i + 1]);
        benchmark::DoNotOptimize(hits);
    }
    // The items counter lets the output report comparisons per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * (N - 1));
}

// These generic lambdas call Variant's operators on one side and std::variant's on the other.
auto eq = [](const auto& a, const auto& b) { return a == b; };
auto lt = [](const auto& a, const auto& b) { return a < b; };

void Variant_EqInt(benchmark::State& s) {
    Compare(s, data().VInts, eq);
}
void Std_EqInt(benchmark::State& s) {
    Compare(s, data().SInts, eq);
}
void Variant_LtInt(benchmark::State& s) {
    Compare(s, data().VInts, lt);
}
void Std_LtInt(benchmark::State& s) {
    Compare(s, data().SInts, lt);
}
void Variant_EqDouble(benchmark::State& s) {
    Compare(s, data().VDoubles, eq);
}
void Std_EqDouble(benchmark::State& s) {
    Compare(s, data().SDoubles, eq);
}
void Variant_LtDouble(benchmark::State& s) {
    Compare(s, data().VDoubles, lt);
}
void Std_LtDouble(benchmark::State& s) {
    Compare(s, data().SDoubles, lt);
}
void Variant_EqString(benchmark::State& s) {
    Compare(s, data().VStrings, eq);
}
void Std_EqString(benchmark::State& s) {
    Compare(s, data().SStrings, eq);
}
void Variant_LtString(benchmark::State& s) {
    Compare(s, data().VStrings, lt);
}
void Std_LtString(benchmark::State& s) {
    Compare(s, data().SStrings, lt);
}

void Variant_Copy(benchmark::State& state) {
    const auto& v = data().VDoubles;
    for (auto _ : state) {
        // Each iteration copies all 1024 double-holding Variants, including the vector's
        // allocation.
        std::vector<Variant> copy(v);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}
void Std_Copy(benchmark::State& state) {
    const auto& v = data().SDoubles;
    for (auto _ : state) {
        std::vector<StdVar> copy(v);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}

// The baselines' texts, made as plain C++ makes them and turned into the QString ours returns.
String StdFloatText(char* buf, size_t size, double v) {
    // Uses general format with precision 15, as printf's %.15g does.
    const auto r = std::to_chars(buf, buf + size, v, std::chars_format::general, 15);
    // The text is ASCII, so the Latin-1 conversion keeps it exactly; r.ptr marks its end, since no
    // terminator is written.
    return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
}
String StdFormatText(char* buf, size_t size, size_t i, double v) {
    // n, the length written, sets the String's size; the buffer has 64 bytes.
    const int n = std::snprintf(buf, size, "%d %s %.2f", int(i), "value", v);
    return QString::fromLatin1(buf, n);
}

void Rtl_FloatToStr(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps modulo N, walking the values in order.
        String s = FloatToStr(data().Doubles[i++ % N]);
        benchmark::DoNotOptimize(s);
    }
}
void Std_FloatToChars15(benchmark::State& state) {
    size_t i = 0;
    char buf[32];
    for (auto _ : state) {
        // 15 significant digits, as FloatToStr
        String s = StdFloatText(buf, sizeof buf, data().Doubles[i++ % N]);
        benchmark::DoNotOptimize(s);
    }
}

void Rtl_Format(benchmark::State& state) {
    size_t i = 0;
    const String fmt = QStringLiteral("%d %s %.2f"), word = QStringLiteral("value");
    for (auto _ : state) {
        // The arguments int, String and double match %d, %s and %.2f.
        String s = Format(fmt, {int(i), word, data().Doubles[i % N]});
        ++i;
        benchmark::DoNotOptimize(s);
    }
}
void Std_Snprintf(benchmark::State& state) {
    size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        String s = StdFormatText(buf, sizeof buf, i, data().Doubles[i % N]);
        ++i;
        benchmark::DoNotOptimize(s);
    }
}

BENCHMARK(Variant_EqInt);
BENCHMARK(Std_EqInt);
BENCHMARK(Variant_LtInt);
BENCHMARK(Std_LtInt);
BENCHMARK(Variant_EqDouble);
BENCHMARK(Std_EqDouble);
BENCHMARK(Variant_LtDouble);
BENCHMARK(Std_LtDouble);
BENCHMARK(Variant_EqString);
BENCHMARK(Std_EqString);
BENCHMARK(Variant_LtString);
BENCHMARK(Std_LtString);
BENCHMARK(Variant_Copy);
BENCHMARK(Std_Copy);
BENCHMARK(Rtl_FloatToStr);
BENCHMARK(Std_FloatToChars15);
BENCHMARK(Rtl_Format);
BENCHMARK(Std_Snprintf);

} // namespace

int main(int argc, char** argv) {
    // Set before the text check, so the check and the runs use the same settings.
    SetFormatSettings(TFormatSettings::Create("en_US"));
    SetCollationLocale("en_US");
    benchmark::Initialize(&argc, argv);
    // Both sides of a text pair must make the same texts.
    {
        char buf[64];
        const String fmt = QStringLiteral("%d %s %.2f"), word = QStringLiteral("value");
        for (size_t i = 0; i < N; ++i) {
            const double v = data().Doubles[i];
            const String a = FloatToStr(v), b = StdFloatText(buf, sizeof buf, v);
            const String c = Format(fmt, {int(i), word, v}), d = StdFormatText(buf, sizeof buf, i, v);
            // The first mismatch stops the program with exit code 1 before any timing.
            if (a != b || c != d) {
                std::printf("texts differ: '%s' / '%s', '%s' / '%s'\n", qPrintable(a), qPrintable(b),
                            qPrintable(c), qPrintable(d));
                return 1;
            }
        }
    }
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"Variant_EqInt", "Std_EqInt"},       {"Variant_LtInt", "Std_LtInt"},
        {"Variant_EqDouble", "Std_EqDouble"}, {"Variant_LtDouble", "Std_LtDouble"},
        {"Variant_EqString", "Std_EqString"}, {"Variant_LtString", "Std_LtString"},
        {"Variant_Copy", "Std_Copy"},         {"Rtl_FloatToStr", "Std_FloatToChars15"},
        {"Rtl_Format", "Std_Snprintf"},
    };
    std::printf("\n%-20s %-20s %8s\n", "ours", "baseline", "ratio");
    for (const auto& [ours, base] : pairs) {
        // A pair is skipped if either run is missing, for example filtered out by a flag, or if
        // the baseline time is zero.
        auto a = reporter.CpuTimes.find(ours), b = reporter.CpuTimes.find(base);
        if (a != reporter.CpuTimes.end() && b != reporter.CpuTimes.end() && b->second > 0)
            std::printf("%-20s %-20s %8.2fx\n", ours, base, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
