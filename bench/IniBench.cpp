// Reading a section of an ini file as the language file is read (TIniFile::ReadSectionValues:
// names case-insensitive, the first of duplicate names wins, one pair of quotes dropped) against
// a plain reader over QString and QHash doing the same, at two sizes: the time of each and how
// it grows with the file. Both sides' lines are checked equal before the run.
//
//     ini_bench [lines...]      (default 20000 200000)

#include "platform/classes/IniFiles.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Benchmarks two readers of one ini section that both return Name=Value lines:
// TIniFile::ReadSectionValues and a hand-written parser over QString and QHash. For each size,
// main writes a generated file into a shared temporary directory and checks that both readers
// return identical lists with one line per generated key. It then registers one benchmark per
// reader that rereads that file on every iteration. TimeReporter keeps each run's real time by
// benchmark name, so main can print per-size ratios and the growth between successive sizes after
// the run.
const QString SectionName = QStringLiteral("Msg");

// A language file: a window's section, then [Msg] with Lines messages. One key in fifty repeats
// an earlier one in other letter case, one value in ten is quoted to keep its leading blanks.
QByteArray MakeFile(int Lines) {
    // Fixed seed, so for a given Lines every run and both readers see the same file.
    std::mt19937 rng(7);
    QString text = QStringLiteral("; language file\r\n[MainForm]\r\n");
    // Fifty lines in another section come first, so each reader has to skip a section before
    // reaching [Msg].
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("Button%1 = Кнопка %1\r\n").arg(i);
    text += QStringLiteral("\r\n[Msg]\r\n");
    std::vector<QString> keys;
    for (int i = 0; i < Lines; ++i) {
        QString key;
        // About one key in fifty repeats an earlier key in upper case. The first key is never a
        // repeat because keys is still empty, and a repeat is stored too, so it can be picked
        // again later.
        if (!keys.empty() && rng() % 50 == 0)
            key = keys[rng() % keys.size()].toUpper();
        else
            key = QStringLiteral("Msg%1Text").arg(i);
        keys.push_back(key);
        QString value = QStringLiteral("Сообщение номер %1 для пользователя").arg(i);
        // One value in ten gets wrapped in double quotes with two leading blanks, which survive
        // only if quotes are stripped after trimming.
        if (rng() % 10 == 0) value = QStringLiteral("\"  %1\"").arg(value);
        text += key + QStringLiteral("=") + value + QStringLiteral("\r\n");
    }
    // The text uses CRLF line ends and is stored as UTF-8, which the plain reader decodes with
    // fromUtf8.
    return text.toUtf8();
}

// Drops one pair of matching single or double quotes. A one-character string or mismatched ends
// are returned unchanged, so "\"  a\"" becomes "  a" but "\"a'" stays as it is.
String Unquoted(const String& s) {
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.mid(1, s.size() - 2);
    return s;
}

// The plain reader: the section's Name=Value lines, each name with its first value.
QStringList PlainSectionValues(const QString& Path, const QString& Section) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    bool inside = false, found = false;
    QHash<QString, QString> first;
    QStringList names;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n) {
        const qsizetype start = p;
        while (p < n && text[p] != '\r' && text[p] != '\n')
            ++p;
        const QString s = QStringView(text).sliced(start, p - start).trimmed().toString();
        // CR and then LF are consumed, so CRLF counts as one line end; a lone CR or a lone LF also
        // ends a line.
        if (p < n && text[p] == '\r') ++p;
        if (p < n && text[p] == '\n') ++p;
        if (s.isEmpty() || s[0] == ';') continue;
        if (s.size() >= 2 && s[0] == '[' && s.back() == ']') {
            // Only the first section whose trimmed name matches case-insensitively is read. A
            // later [Msg] leaves inside false because found is already set.
            inside = !found && s.mid(1, s.size() - 2).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
            found = found || inside;
            continue;
        }
        const qsizetype eq = s.indexOf('=');
        // Skips lines outside the section, lines without '=', and lines starting with '=', whose
        // name would be empty.
        if (!inside || eq <= 0) continue;
        const QString name = s.left(eq).trimmed();
        const QString folded = name.toCaseFolded();
        // The case-folded name keys the first value, so MSG3TEXT after Msg3Text keeps Msg3Text's
        // value. The value is trimmed here and unquoted only when the lines are built, so blanks
        // inside the quotes are kept.
        if (!first.contains(folded)) first.insert(folded, s.mid(eq + 1).trimmed());
        // Every name is kept in file order, duplicates included, so the line count equals the
        // number of generated keys, as main checks.
        names.push_back(name);
    }
    QStringList lines;
    lines.reserve(names.size());
    for (const QString& name : names)
        lines.push_back(name + '=' + Unquoted(first.value(name.toCaseFolded())));
    return lines;
}

QStringList OursSectionValues(const QString& Path, const QString& Section) {
    // The ini object is built on every call, so each timed iteration includes opening and parsing
    // the file.
    TIniFile ini(Path);
    TStringList list;
    ini.ReadSectionValues(Section, &list);
    QStringList lines;
    lines.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

QTemporaryDir& Dir() {
    // Created on first use and destroyed at exit; QTemporaryDir removes itself and its files by
    // default.
    static QTemporaryDir dir;
    return dir;
}

QString FilePath(int Lines) {
    // One file per size, for example lang20000.ini.
    return Dir().filePath(QStringLiteral("lang%1.ini").arg(Lines));
}

void Ours(benchmark::State& state) {
    const QString path = FilePath(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OursSectionValues(path, SectionName));
}

void Plain(benchmark::State& state) {
    const QString path = FilePath(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSectionValues(path, SectionName));
}

class TimeReporter : public benchmark::ConsoleReporter {
public:
    // Records only iteration runs, not aggregates, keyed by full name such as
    // Ours_ReadSectionValues/20000/real_time. The times are in the milliseconds set at
    // registration.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    // argv[0] and every argument that is not a positive number are passed on to
    // benchmark::Initialize; anything starting with '-' always goes there.
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' && std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else
            args.push_back(argv[i]);
    }
    if (sizes.empty()) sizes = {20000, 200000};
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (!Dir().isValid()) return 1;
    for (int lines : sizes) {
        QFile f(FilePath(lines));
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeFile(lines)) < 0) return 1;
        f.close();
        const QStringList ours = OursSectionValues(FilePath(lines), SectionName);
        // The benchmarks are registered only after this check, so a disagreement stops the program
        // before any timing.
        if (ours != PlainSectionValues(FilePath(lines), SectionName) || ours.size() != lines) {
            std::printf("the readers differ at %d lines (%lld lines read)\n", lines, (long long)ours.size());
            return 1;
        }
        benchmark::RegisterBenchmark("Ours_ReadSectionValues", Ours)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Plain_ReadSectionValues", Plain)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const char* name, int lines) {
        // A run that is missing, for example one filtered out by a flag, yields 0 and is skipped
        // below.
        const auto it = reporter.Times.find(std::string(name) + "/" + std::to_string(lines) + "/real_time");
        return it == reporter.Times.end() ? 0.0 : it->second;
    };
    std::printf("\n%10s %12s %12s %8s\n", "lines", "ours ms", "plain ms", "ratio");
    for (int lines : sizes) {
        const double ours = time("Ours_ReadSectionValues", lines),
                     plain = time("Plain_ReadSectionValues", lines);
        if (plain > 0) std::printf("%10d %12.2f %12.2f %7.2fx\n", lines, ours, plain, ours / plain);
    }
    // Growth between consecutive sizes. For 20000 -> 200000 (10.0x), if ours takes 5 ms and then
    // 60 ms, it prints "ours grows 12.0x".
    for (size_t i = 1; i < sizes.size(); ++i) {
        const double a = time("Ours_ReadSectionValues", sizes[i - 1]),
                     b = time("Ours_ReadSectionValues", sizes[i]);
        const double c = time("Plain_ReadSectionValues", sizes[i - 1]),
                     d = time("Plain_ReadSectionValues", sizes[i]);
        if (a > 0 && c > 0)
            std::printf("%d -> %d lines (%.1fx): ours grows %.1fx, plain %.1fx\n", sizes[i - 1], sizes[i],
                        double(sizes[i]) / sizes[i - 1], b / a, d / c);
    }
    benchmark::Shutdown();
    return 0;
}
