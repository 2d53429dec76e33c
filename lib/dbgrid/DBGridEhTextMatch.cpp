// Case-insensitive search in stored texts (code-page bytes, Latin-1 bytes, UTF-16 units)
// through tables of folded characters.

#include "lib/dbgrid/DBGridEhTextMatch.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using TFoldTable = std::array<char16_t, 256>;

// Each code-page byte's decoded character, case-folded as Qt folds it for a case-insensitive
// compare.
const TFoldTable& FoldedAnsiBytes() {
    static const TFoldTable table = [] {
        TFoldTable t{};
        AnsiString all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const String decoded = FromAnsiBytes(all);
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = decoded.size() == 256 ? char16_t(QChar::toCaseFolded(decoded[b].unicode())) : 0;
        return t;
    }();
    return table;
}

// The same for Latin-1 bytes (the characters U+0000 to U+00FF).
const TFoldTable& FoldedLatin1Bytes() {
    static const TFoldTable table = [] {
        TFoldTable t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = char16_t(QChar::toCaseFolded(char16_t(b)));
        return t;
    }();
    return table;
}

// The high bit of each byte of X that is zero, and no other bit.
inline uint64_t ZeroBytes(uint64_t X) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((X & low7) + low7) | X | low7);
}

// The same for each 16-bit lane of X.
inline uint64_t ZeroUnits(uint64_t X) {
    const uint64_t low15 = 0x7FFF7FFF7FFF7FFFULL;
    return ~(((X & low15) + low15) | X | low15);
}

enum : unsigned char { ByteOther = 0, ByteFirst = 1, ByteStop = 2 };

// The I-th UTF-16 unit at P, which need not be aligned.
inline char16_t UnitAt(const char* P, size_t I) {
    char16_t u;
    std::memcpy(&u, P + 2 * I, 2);
    return u;
}

} // namespace

TTextFinderEh::TTextFinderEh() = default;

void TTextFinderEh::PrepareForm(TByteForm& Form, const char16_t* Fold) {
    Form.Fold = Fold;
    // A unit that no byte folds to can never be matched.
    Form.Matchable = true;
    for (const char16_t u : FFolded)
        if (std::find(Fold, Fold + 256, u) == Fold + 256) Form.Matchable = false;
    int firstCount = 0;
    for (int b = 0; b < 256; ++b) {
        const bool first = b > 0 && !FFolded.empty() && Fold[b] == FFolded[0];
        Form.Class[b] = b == 0 ? ByteStop : first ? ByteFirst : ByteOther;
        if (first) {
            if (firstCount == 0) Form.Byte1 = Form.Byte2 = (unsigned char)b;
            else Form.Byte2 = (unsigned char)b;
            ++firstCount;
        }
    }
    Form.TwoBytes = firstCount >= 1 && firstCount <= 2;
}

void TTextFinderEh::SetNeedle(const String& Needle) {
    if (FPrepared && Needle == FNeedle) return;
    FPrepared = true;
    FNeedle = Needle;
    FFolded.clear();
    FWideFirst.clear();
    FSearchable = true;
    FHasNul = false;
    for (const QChar c : Needle) {
        if (c.isSurrogate()) {
            FSearchable = false;
            return;
        }
        FFolded.push_back(char16_t(QChar::toCaseFolded(c.unicode())));
        if (FFolded.back() == 0) FHasNul = true;
    }
    PrepareForm(FAnsi, FoldedAnsiBytes().data());
    PrepareForm(FLatin1, FoldedLatin1Bytes().data());
    if (!FFolded.empty())
        for (char32_t u = 0x100; u <= 0xFFFF; ++u)
            if (!QChar::isSurrogate(u) && QChar::toCaseFolded(u) == FFolded[0]) FWideFirst.push_back(char16_t(u));
    // Every unit that folds to the first one: the Latin-1 bytes (U+0000 is never one) and FWideFirst.
    std::vector<char16_t> first;
    for (int b = 1; b < 256; ++b)
        if (FLatin1.Class[b] == ByteFirst) first.push_back(char16_t(b));
    first.insert(first.end(), FWideFirst.begin(), FWideFirst.end());
    FTwoUnits = !first.empty() && first.size() <= 2;
    if (FTwoUnits) {
        FUnit1 = first.front();
        FUnit2 = first.back();
    }
}

bool TTextFinderEh::ContainedIn(const char* P, size_t N) const {
    const size_t m = FFolded.size();
    if (m == 0) return true;
    if (!FAnsi.Matchable || N < m) return false;
    const char16_t* fold = FAnsi.Fold;
    const char16_t* const needle = FFolded.data();
    const auto* s = reinterpret_cast<const unsigned char*>(P);
    const size_t last = N - m;
    for (size_t i = 0; i <= last; ++i) {
        if (fold[s[i]] != needle[0]) continue;
        size_t k = 1;
        while (k < m && fold[s[i + k]] == needle[k])
            ++k;
        if (k == m) return true;
    }
    return false;
}

bool TTextFinderEh::ContainedInUpToNul(const char* P, size_t N) const {
    return FormContainedInUpToNul(FAnsi, P, N);
}

bool TTextFinderEh::Latin1ContainedInUpToNul(const char* P, size_t N) const {
    return FormContainedInUpToNul(FLatin1, P, N);
}

bool TTextFinderEh::FormContainedInUpToNul(const TByteForm& Form, const char* P, size_t N) const {
    const size_t m = FFolded.size();
    if (m == 0) return true;
    if (!Form.Matchable || FHasNul || N < m) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(P);
    const unsigned char* const cls = Form.Class;
    const char16_t* fold = Form.Fold;
    const char16_t* const needle = FFolded.data();
    // Whether the match that starts at I (with a first unit there) is whole. A NUL inside the
    // window folds to U+0000, which the needle does not hold: no match runs past the text's end.
    auto whole = [&](size_t I) {
        size_t k = 1;
        while (k < m && fold[s[I + k]] == needle[k])
            ++k;
        return k == m;
    };
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (Form.TwoBytes) {
            // Eight bytes at a time to the next NUL or first unit.
            const uint64_t ones = 0x0101010101010101ULL;
            const uint64_t b1 = ones * Form.Byte1, b2 = ones * Form.Byte2;
            for (; i + 8 <= N; i += 8) {
                uint64_t w;
                std::memcpy(&w, s + i, 8);
                for (uint64_t hit = ZeroBytes(w) | ZeroBytes(w ^ b1) | ZeroBytes(w ^ b2); hit; hit &= hit - 1) {
                    const size_t at = i + size_t(std::countr_zero(hit) >> 3);
                    if (s[at] == 0 || at + m > N) return false;
                    if (whole(at)) return true;
                }
            }
        }
    }
    for (; i + m <= N; ++i) {
        const unsigned char c = cls[s[i]];
        if (c == ByteOther) continue;
        if (c == ByteStop) return false;
        if (whole(i)) return true;
    }
    return false;
}

bool TTextFinderEh::Utf16ContainedInUpToNul(const char* P, size_t N) const {
    const size_t m = FFolded.size();
    if (m == 0) return true;
    if (FHasNul || N < m) return false;
    const unsigned char* const cls = FLatin1.Class;
    const char16_t* const latin = FLatin1.Fold;
    const char16_t* const wide = FWideFirst.data();
    const char16_t* const wideEnd = wide + FWideFirst.size();
    const char16_t* const needle = FFolded.data();
    // As in the byte forms: a U+0000 inside the window ends every match there.
    auto whole = [&](size_t I) {
        size_t k = 1;
        for (; k < m; ++k) {
            const char16_t u = UnitAt(P, I + k);
            if ((u < 0x100 ? latin[u] : char16_t(QChar::toCaseFolded(u))) != needle[k]) break;
        }
        return k == m;
    };
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (FTwoUnits) {
            // Four units at a time to the next U+0000 or first unit.
            const uint64_t ones = 0x0001000100010001ULL;
            const uint64_t u1 = ones * FUnit1, u2 = ones * FUnit2;
            for (; i + 4 <= N; i += 4) {
                uint64_t w;
                std::memcpy(&w, P + 2 * i, 8);
                for (uint64_t hit = ZeroUnits(w) | ZeroUnits(w ^ u1) | ZeroUnits(w ^ u2); hit; hit &= hit - 1) {
                    const size_t at = i + size_t(std::countr_zero(hit) >> 4);
                    if (UnitAt(P, at) == 0 || at + m > N) return false;
                    if (whole(at)) return true;
                }
            }
        }
    }
    for (; i + m <= N; ++i) {
        const char16_t u = UnitAt(P, i);
        if (u < 0x100) {
            const unsigned char c = cls[u];
            if (c == ByteOther) continue;
            if (c == ByteStop) return false;
        } else if (wide == wideEnd || std::find(wide, wideEnd, u) == wideEnd) {
            continue;
        }
        if (whole(i)) return true;
    }
    return false;
}
