// The fixed-point form footer sums keep doubles in, read from the double's bits: it must accept
// and convert exactly the values the arithmetic definition does (finite, below 2^32 in
// magnitude, not minus zero, a whole number of 2^-64 steps).

#include "lib/dbgrid/DBGridEhExactSum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// The rule as arithmetic states it.
bool ByArithmetic(double X, __int128& Out) {
    if (!std::isfinite(X) || std::fabs(X) >= 0x1p32 || (X == 0 && std::signbit(X))) return false;
    const double y = std::ldexp(X, 64);
    if (y != std::trunc(y)) return false;
    Out = static_cast<__int128>(y);
    return true;
}

void ExpectSameAsArithmetic(double X) {
    __int128 bits = 7, arithmetic = 7;
    const bool a = GroupFooterFixedPoint(X, bits);
    const bool b = ByArithmetic(X, arithmetic);
    ASSERT_EQ(a, b) << "x = " << X << " (bits " << std::hex << std::bit_cast<uint64_t>(X) << ")";
    if (a) {
        ASSERT_TRUE(bits == arithmetic) << "x = " << X;
    }
}

TEST(FooterFixedPoint, EdgeValuesAsArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             -12.34,
                             0x1p-64,
                             -0x1p-64,
                             0x1p-65,
                             0x1.8p-64,
                             0x1p-12,
                             3 * 0x1p-64,
                             0x1p31,
                             -0x1p31,
                             std::nextafter(0x1p32, 0.0),
                             -std::nextafter(0x1p32, 0.0),
                             0x1p32,
                             -0x1p32,
                             0x1p52,
                             0x1p60,
                             1e300,
                             std::numeric_limits<double>::min(),
                             -std::numeric_limits<double>::min(),
                             tiny,
                             -tiny,
                             std::numeric_limits<double>::max(),
                             inf,
                             -inf,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             // The finest steps a double of each size still keeps whole.
                             0x1p-12 + 0x1p-64,
                             0x1p-11 + 0x1p-63,
                             0x1p-11 + 0x1p-64 * 3,
                             1.0 + 0x1p-52,
                             0x1p31 + 0x1p-21};
    for (double v : values)
        ExpectSameAsArithmetic(v);
    __int128 out = 0;
    ASSERT_TRUE(GroupFooterFixedPoint(-2.5, out));
    EXPECT_TRUE(out == -(__int128(5) << 63));
}

TEST(FooterFixedPoint, RandomBitPatternsAsArithmetic) {
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        // Most random patterns are far out of range: half of them are drawn with an exponent
        // near the accepted range (2^-64 .. 2^32), and some with few fraction bits set.
        if (i % 2) {
            const uint64_t exponent = 1023 - 70 + random() % 106;
            bits = (bits & ~(uint64_t(0x7ff) << 52)) | (exponent << 52);
        }
        if (i % 4 == 1) bits &= ~((uint64_t(1) << (random() % 53)) - 1);
        ExpectSameAsArithmetic(std::bit_cast<double>(bits));
    }
}

} // namespace
