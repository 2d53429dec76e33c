#pragma once
// What the benchmarks share: the rows both sides load (names as people type them), a timer,
// SQLite calls that end the program on an error, and the locale's collation for SQLite.

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define KVT_BENCH_SQLITE 1
#endif

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Row {
    int Key;
    std::string Name;
    double Price;
    double Date;
};

// The collation locale both sides order texts by.
inline const char* CollationLocaleName() {
    return "en_US";
}

// Names as a customer list holds them, in UTF-8: many share a prefix ("client ", "Client ",
// "Клиент ", "order #"...), then a word of 3 to 12 letters in Latin or Cyrillic, capitalised
// or not, and now and then a number; 4 to about 30 characters. Some names repeat.
class NameMaker {
public:
    explicit NameMaker(uint64_t Seed) : FRng(Seed) {}

    std::string Next() {
        static const char* const Prefixes[] = {
            "client ", "Client ", "clientele ", "customer-", "Customer ", "Клиент ", "клиент ", "ООО ",
            "order #", "Order #", "",           "",          "",          "",        "Иванов ", "ivanov "};
        static const char* const Latin = "abcdefghijklmnopqrstuvwxyz";
        static const char* const Cyrillic[] = {"а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й",
                                               "к", "л", "м", "н", "о", "п", "р", "с", "т", "у", "ф",
                                               "х", "ц", "ч", "ш", "щ", "ы", "э", "ю", "я"};
        static const char* const CyrillicUpper[] = {"А", "Б", "В", "Г", "Д", "Е", "Ё", "Ж", "З", "И", "Й",
                                                    "К", "Л", "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф",
                                                    "Х", "Ц", "Ч", "Ш", "Щ", "Ы", "Э", "Ю", "Я"};
        if (!FNames.empty() && Pick(20) == 0) return FNames[Pick(uint32_t(FNames.size()))]; // a repeat
        std::string s = Prefixes[Pick(16)];
        const bool cyrillic = Pick(3) == 0;
        const bool capital = Pick(2) == 0;
        const uint32_t len = 3 + Pick(10);
        for (uint32_t i = 0; i < len; ++i) {
            if (cyrillic)
                s += (i == 0 && capital) ? CyrillicUpper[Pick(31)] : Cyrillic[Pick(31)];
            else
                s += char((i == 0 && capital) ? Latin[Pick(26)] - 'a' + 'A' : Latin[Pick(26)]);
        }
        if (Pick(4) == 0) s += " " + std::to_string(Pick(1000));
        if (FNames.size() < 4096) FNames.push_back(s);
        return s;
    }

private:
    uint32_t Pick(uint32_t n) { return uint32_t(FRng() % n); }
    std::mt19937_64 FRng;
    std::vector<std::string> FNames;
};

// The same data for both engines: keys 0..n-1 in shuffled order, names from NameMaker.
inline std::vector<Row> MakeRows(int n) {
    std::mt19937_64 rng(12345);
    std::vector<Row> rows(static_cast<size_t>(n));
    std::vector<int> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[size_t(i)] = i;
    std::shuffle(keys.begin(), keys.end(), rng);
    std::uniform_real_distribution<double> price(0, 1000);
    NameMaker names(6789);
    for (int i = 0; i < n; ++i) {
        Row& r = rows[size_t(i)];
        r.Key = keys[size_t(i)];
        r.Name = names.Next();
        r.Price = price(rng);
        r.Date = 45000 + (i % 3650);
    }
    return rows;
}

// UTF-8 to UTF-16 without checks (the texts are ours); Out has room for N code units, which
// is never too few.
inline qsizetype Utf8ToUtf16(const unsigned char* P, int N, char16_t* Out) {
    qsizetype o = 0;
    for (int i = 0; i < N;) {
        const unsigned c = P[i];
        if (c < 0x80) {
            Out[o++] = char16_t(c);
            ++i;
        } else if (c < 0xE0) {
            Out[o++] = char16_t(((c & 0x1F) << 6) | (P[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            Out[o++] = char16_t(((c & 0x0F) << 12) | ((P[i + 1] & 0x3F) << 6) | (P[i + 2] & 0x3F));
            i += 3;
        } else {
            const unsigned u =
                ((c & 0x07) << 18) | ((P[i + 1] & 0x3F) << 12) | ((P[i + 2] & 0x3F) << 6) | (P[i + 3] & 0x3F);
            Out[o++] = char16_t(0xD800 + ((u - 0x10000) >> 10));
            Out[o++] = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    return o;
}

// The collation "LOCALE" in SQLite: the locale's collator, case-sensitive, and texts it cannot
// tell apart ordered by code units, as the library orders texts. Written as an application
// would: the collator compares the two texts, decoded into buffers on the stack.
inline int LocaleCollate(void* Collator, int N1, const void* P1, int N2, const void* P2) {
    const QCollator& c = *static_cast<const QCollator*>(Collator);
    char16_t small1[256], small2[256];
    std::vector<char16_t> big1, big2;
    char16_t* b1 = small1;
    char16_t* b2 = small2;
    if (N1 > 256) {
        big1.resize(size_t(N1));
        b1 = big1.data();
    }
    if (N2 > 256) {
        big2.resize(size_t(N2));
        b2 = big2.data();
    }
    const QStringView a(b1, Utf8ToUtf16(static_cast<const unsigned char*>(P1), N1, b1));
    const QStringView b(b2, Utf8ToUtf16(static_cast<const unsigned char*>(P2), N2, b2));
    const int r = c.compare(a, b);
    if (r != 0) return r;
    return a.compare(b);
}

#ifdef KVT_BENCH_SQLITE
inline void RegisterLocaleCollation(sqlite3* db) {
    static QCollator* collator = [] {
        auto* c = new QCollator(QLocale(QString::fromLatin1(CollationLocaleName())));
        c->setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    sqlite3_create_collation(db, "LOCALE", SQLITE_UTF8, collator, &LocaleCollate);
}
#endif

class Timer {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

#ifdef KVT_BENCH_SQLITE
inline void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(2);
    }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    return st;
}
#endif

} // namespace bench
