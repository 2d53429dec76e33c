// Exact decimal totals: sums that values leave again, averages rounded once, the text of
// decimals past the Currency range, and the average of integers past what a double holds.

#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TExactDecimal Cur(Int64 Scaled) {
    return TExactDecimal::OfCurrency(Currency::FromScaled(Scaled));
}

} // namespace

TEST(ExactDecimal, SumsAndAveragesStayExactPastTheCurrencyRange) {
    TExactDecimalSum s;
    s.Add(Cur(9000000000000000000));
    s.Add(Cur(9000000000000000000));
    s.Add(Cur(1));
    EXPECT_FALSE(s.Sum().FitsCurrency());
    const TFormatSettings fs = TFormatSettings::Invariant();
    EXPECT_EQ(DecimalToStrF(s.Sum(), ffGeneral, 0, fs), QStringLiteral("1800000000000000.0001"));
    EXPECT_EQ(FormatDecimal(QStringLiteral("#,##0.0000"), s.Sum(), fs),
              QStringLiteral("1,800,000,000,000,000.0001"));
    EXPECT_EQ(DecimalToStrF(s.Sum(), ffFixed, 2, fs), QStringLiteral("1800000000000000.00"));
    // A value leaves exactly as it came; the average is rounded once, half away from zero.
    s.Add(Cur(9000000000000000000), -1);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_TRUE(s.Sum().FitsCurrency());
    EXPECT_EQ(s.Sum().ToCurrency(), Currency::FromScaled(9000000000000000001));
    EXPECT_EQ(s.Average(2).ToCurrency(), Currency::FromScaled(4500000000000000001));
    TExactDecimalSum negative;
    negative.Add(Cur(-3));
    EXPECT_EQ(negative.Average(2).ToCurrency(), Currency::FromScaled(-2));
    // Values of a larger scale widen the sum's.
    TExactDecimal fine;
    ASSERT_TRUE(TryTextToDecimal(QStringLiteral("0.00000001"), fine));
    negative.Add(fine);
    EXPECT_EQ(DecimalToStrF(negative.Sum(), ffGeneral, 0, fs), QStringLiteral("-0.00029999"));
}

TEST(ExactDecimal, TextReadsExactly) {
    const struct {
        const char* Text;
        bool Ok;
        __int128 Units;
        int Scale;
    } cases[] = {
        {"1.1", true, 11, 1},         {"1.10", true, 11, 1},
        {"-2.3456", true, -23456, 4}, {"1000.0001", true, 10000001, 4},
        {"1e3", true, 1000, 0},       {"12.5e-3", true, 125, 4},
        {"007", true, 7, 0},          {"1,1", false, 0, 0},
        {"abc", false, 0, 0},         {"1e400", false, 0, 0},
    };
    for (const auto& c : cases) {
        TExactDecimal d;
        EXPECT_EQ(TryTextToDecimal(QString::fromLatin1(c.Text), d), c.Ok) << c.Text;
        if (!c.Ok) continue;
        EXPECT_TRUE(d.Units == c.Units) << c.Text;
        EXPECT_EQ(d.Scale, c.Scale) << c.Text;
    }
}

TEST(ExactDecimal, IntegerTotals) {
    const __int128 big = (__int128(1) << 60);
    EXPECT_EQ(ExactIntegerAverage(2 * big + 4, 2), Variant(Int64(big + 2)));
    EXPECT_EQ(ExactIntegerAverage(3, 2), Variant(1.5));
    EXPECT_EQ(ExactIntegerAverage(-3, 2), Variant(-1.5));
    // A quotient just short of a whole number that the double would round onto it.
    const __int128 total = (__int128(1) << 52) * 3 - 1;
    const Variant avg = ExactIntegerAverage(total, 3);
    EXPECT_EQ(std::trunc(avg.AsDouble()), double((__int128(1) << 52) - 1));
    EXPECT_EQ(ExactIntegerSum(2147483647, false).VType(), varInteger);
    EXPECT_EQ(ExactIntegerSum(2147483648, false), Variant(Int64(2147483648)));
    EXPECT_EQ(ExactIntegerSum(5, true).VType(), varInt64);
    EXPECT_EQ(ExactIntegerSum(__int128(1) << 64, false), Variant(std::ldexp(1.0, 64)));
}
