// Case-insensitive search in 8-bit code-page bytes through a table of folded characters.

#include "lib/dbgrid/DBGridEhTextMatch.h"

#include "platform/rtl/SysUtils.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Each byte's decoded character, case-folded as Qt folds it for a case-insensitive compare.
const std::array<char16_t, 256>& FoldedBytes() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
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

// The high bit of each byte of X that is zero, and no other bit.
inline uint64_t ZeroBytes(uint64_t X) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((X & low7) + low7) | X | low7);
}

} // namespace

TAnsiTextFinderEh::TAnsiTextFinderEh() = default;

void TAnsiTextFinderEh::SetNeedle(const String& Needle) {
    if (FPrepared && Needle == FNeedle) return;
    FPrepared = true;
    FNeedle = Needle;
    FFolded.clear();
    FSearchable = true;
    FMatchable = true;
    FHasNul = false;
    const auto& fold = FoldedBytes();
    FFold = fold.data();
    for (const QChar c : Needle) {
        if (c.isSurrogate()) {
            FSearchable = false;
            return;
        }
        FFolded.push_back(char16_t(QChar::toCaseFolded(c.unicode())));
    }
    // A unit that no byte folds to can never be matched.
    for (const char16_t u : FFolded) {
        bool some = false;
        for (int b = 0; b < 256 && !some; ++b)
            some = fold[size_t(b)] == u;
        if (!some) FMatchable = false;
        if (u == fold[0]) FHasNul = true;
    }
    for (int b = 0; b < 256; ++b) {
        FFirst[b] = !FFolded.empty() && fold[size_t(b)] == FFolded[0];
        FClass[b] = FFirst[b] ? ByteFirst : ByteOther;
    }
    FClass[0] = ByteStop;
    int firstCount = 0;
    for (int b = 1; b < 256; ++b)
        if (FFirst[b]) {
            if (firstCount == 0) FByte1 = FByte2 = (unsigned char)b;
            else FByte2 = (unsigned char)b;
            ++firstCount;
        }
    FTwoBytes = FFolded.size() == 1 && firstCount >= 1 && firstCount <= 2;
}

bool TAnsiTextFinderEh::ContainedIn(const char* P, size_t N) const {
    const size_t m = FFolded.size();
    if (m == 0) return true;
    if (!FMatchable || N < m) return false;
    const char16_t* fold = FFold;
    const char16_t* const needle = FFolded.data();
    const auto* s = reinterpret_cast<const unsigned char*>(P);
    const size_t last = N - m;
    for (size_t i = 0; i <= last; ++i) {
        if (!FFirst[s[i]]) continue;
        size_t k = 1;
        while (k < m && fold[s[i + k]] == needle[k])
            ++k;
        if (k == m) return true;
    }
    return false;
}

bool TAnsiTextFinderEh::ContainedInUpToNul(const char* P, size_t N) const {
    const size_t m = FFolded.size();
    if (m == 0) return true;
    if (!FMatchable || FHasNul || N < m) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(P);
    const unsigned char* const cls = FClass;
    if (m == 1) {
        // One character: the first byte that is either one of its forms or the end decides.
        size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (FTwoBytes) {
                const uint64_t ones = 0x0101010101010101ULL;
                const uint64_t b1 = ones * FByte1, b2 = ones * FByte2;
                for (; i + 8 <= N; i += 8) {
                    uint64_t w;
                    std::memcpy(&w, s + i, 8);
                    if (const uint64_t hit = ZeroBytes(w) | ZeroBytes(w ^ b1) | ZeroBytes(w ^ b2))
                        return cls[s[i + size_t(std::countr_zero(hit) >> 3)]] == ByteFirst;
                }
            }
        }
        for (; i < N; ++i)
            if (const unsigned char c = cls[s[i]]) return c == ByteFirst;
        return false;
    }
    const char16_t* fold = FFold;
    const char16_t* const needle = FFolded.data();
    const size_t last = N - m;
    for (size_t i = 0; i <= last; ++i) {
        const unsigned char c = cls[s[i]];
        if (c == ByteOther) continue;
        if (c == ByteStop) return false;
        // A NUL inside the window folds to U+0000, which the needle does not hold: no match
        // runs past the end of the text.
        size_t k = 1;
        while (k < m && fold[s[i + k]] == needle[k])
            ++k;
        if (k == m) return true;
    }
    return false;
}
