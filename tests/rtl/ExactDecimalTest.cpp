// Exact decimal totals: sums that values leave again, averages rounded once, the text of
// decimals past the Currency range, and the average of integers past what a double holds.

#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Decimal Cur(Int64 Scaled) {
    return Decimal::FromCurrency(Currency::FromScaled(Scaled));
}

} // namespace

TEST(ExactDecimal, SumsAndAveragesStayExactPastTheCurrencyRange) {
    TExactDecimalSum s;
    s.Add(Cur(9000000000000000000));
    s.Add(Cur(9000000000000000000));
    s.Add(Cur(1));
    Currency c;
    EXPECT_FALSE(s.Sum().TryToCurrency(c));
    const TFormatSettings fs = TFormatSettings::Invariant();
    EXPECT_EQ(DecimalToStrF(s.Sum(), ffGeneral, Decimal::MaxDigits, 0, fs),
              QStringLiteral("1800000000000000.0001"));
    EXPECT_EQ(FormatDecimal(QStringLiteral("#,##0.0000"), s.Sum(), fs),
              QStringLiteral("1,800,000,000,000,000.0001"));
    EXPECT_EQ(DecimalToStrF(s.Sum(), ffFixed, Decimal::MaxDigits, 2, fs),
              QStringLiteral("1800000000000000.00"));
    // A value leaves exactly as it came; the average is rounded once, half away from zero.
    s.Add(Cur(9000000000000000000), -1);
    EXPECT_EQ(s.Count(), 2);
    ASSERT_TRUE(s.Sum().TryToCurrency(c));
    EXPECT_EQ(c, Currency::FromScaled(9000000000000000001));
    ASSERT_TRUE(s.Average(2).TryToCurrency(c));
    EXPECT_EQ(c, Currency::FromScaled(4500000000000000001));
    TExactDecimalSum negative;
    negative.Add(Cur(-3));
    ASSERT_TRUE(negative.Average(2).TryToCurrency(c));
    EXPECT_EQ(c, Currency::FromScaled(-2));
    // Values of a larger scale widen the sum's.
    Decimal fine;
    ASSERT_TRUE(Decimal::TryParse(u"0.00000001", fine));
    negative.Add(fine);
    EXPECT_EQ(DecimalToStrF(negative.Sum(), ffGeneral, Decimal::MaxDigits, 0, fs),
              QStringLiteral("-0.00029999"));
    // A sum past 38 digits is lost, not rounded or wrapped.
    TExactDecimalSum huge;
    Decimal big;
    ASSERT_TRUE(Decimal::TryParse(u"6e37", big));
    huge.Add(big);
    huge.Add(big);
    EXPECT_TRUE(huge.Overflowed());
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
