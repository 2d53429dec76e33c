/*
 * Checks float and currency text: FloatToStr, FloatToStrF under each TFloatFormat, the currency
 * layouts chosen by CurrencyFormat and NegCurrFormat, FormatFloat section strings, and CurrToStr
 * with its variants. It also checks parsing back with TryStrToFloat and TryStrToCurr, and the
 * rounding helpers Round, MulDiv and SameValue. Currency values are built with FromScaled, so each
 * scaled unit is 1/10000. The final test compares FloatToDecimal against ReferenceDecimal, a slow
 * path from printf's 18 digits, on fixed tie cases plus thousands of values from a seeded
 * generator.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsFloatRec.h"
#include "rtl/SysUtilsTestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Built once on first call and then shared, as in the date tests.
const TFormatSettings& En() {
    static const TFormatSettings fs = TFormatSettings::Create(QStringLiteral("en_US"));
    return fs;
}
const TFormatSettings& Ru() {
    static const TFormatSettings fs = TFormatSettings::Create(QStringLiteral("ru_RU"));
    return fs;
}

// long double lets cases hold values beyond double's precision where the platform's long double is
// wider.
struct FloatCase {
    long double Value;
    const char* Expected;
};

// FloatToStr keeps 15 significant digits. 1/3 is cut at 15 digits, 2/3 rounds its last digit up,
// and 0.1 + 0.2 (0.30000000000000004) prints 0.3. 1e15 needs a 16th integer digit, so it switches
// to exponent form. So does 999999999999999.9, which rounds up to 1E15. 0.0001 stays plain, but
// 0.00001 switches. Negative zero prints without its sign.
TEST(SysUtilsFloat, FloatToStrUsesFifteenDigitsAndSwitchesToExponentForm) {
    const FloatCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {-2.5e-300, "-2.5E-300"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value, En()), c.Expected) << double(c.Value);
    // Ru writes a decimal comma and no grouping.
    EXPECT_EQ(FloatToStr(-1234.5, Ru()), "-1234,5");
}

// Precision counts significant digits, and Digits counts decimals for fixed, number and currency.
// In ffExponent, Digits is the minimum exponent width: 3 gives "E+003". In ffGeneral, Digits pads
// the exponent ("E04"). ffFixed falls back to exponent form when the integer digits exceed
// Precision: 123456.789 has 6 integer digits against a precision of 4.
TEST(SysUtilsFloat, FloatToStrFFormats) {
    struct Case {
        long double Value;
        TFloatFormat Format;
        int Precision, Digits;
        const char* Expected;
    } cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {0.125, ffFixed, 15, 2, "0.13"}, // half away from zero on the decimal digits
        {-0.125, ffFixed, 15, 2, "-0.13"},
        {-0.001, ffFixed, 15, 2, "0.00"}, // no "-0.00"
        {2, ffFixed, 15, 0, "2"},
        {123456.789, ffFixed, 4, 2, "1.235E05"}, // more integer digits than the precision
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-999.5, ffNumber, 15, 0, "-1,000"},
        {1000, ffExponent, 15, 3, "1.00000000000000E+003"},
        {-0.00012345, ffExponent, 3, 2, "-1.23E-04"},
        {0, ffExponent, 4, 2, "0.000E+00"},
        {12345, ffGeneral, 3, 0, "1.23E4"},
        {12345, ffGeneral, 3, 2, "1.23E04"},
        {0.000123, ffGeneral, 15, 0, "0.000123"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
        {-0.004, ffCurrency, 15, 2, "$0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, En()), c.Expected) << double(c.Value);
}

// Ru puts the symbol after the number with a space, groups with a no-break space, and writes
// negatives with a leading minus. fs is a copy, so the loops change NegCurrFormat (0..15) and
// CurrencyFormat (0..3) without touching En(). Each value selects the layout at the same index in
// its array.
TEST(SysUtilsFloat, CurrencyLayoutsFollowTheSettings) {
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, Ru()), QString::fromUtf8("1\u00A0234,50 ₽"));
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, Ru()), QString::fromUtf8("-1\u00A0234,50 ₽"));
    TFormatSettings fs = En();
    const char* negative[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    for (int i = 0; i < 16; ++i) {
        fs.NegCurrFormat = Byte(i);
        EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 0, fs), negative[i]) << i;
    }
    const char* positive[4] = {"$1", "1$", "$ 1", "1 $"};
    for (int i = 0; i < 4; ++i) {
        fs.CurrencyFormat = Byte(i);
        EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 0, fs), positive[i]) << i;
    }
}

// '0' is a forced digit, '#' an optional one, and a ',' turns on grouping. 'E+' always shows the
// exponent sign, 'E-' only when it is negative. ';' splits the positive, negative and zero
// sections. Rounding is half away from zero, so 0.5 gives "1" and -2.5 gives "-3". An empty
// negative section uses the positive one with a minus. The zero section also takes values that
// round to zero, such as 0.001 at two decimals.
TEST(SysUtilsFloat, FormatFloatSectionsPlaceholdersAndLiterals) {
    struct Case {
        const char* Format;
        long double Value;
        const char* Expected;
    } cases[] = {
        {"0", 1234, "1234"},
        {"0", -1234, "-1234"},
        {"0", 0.5, "1"},
        {"0", -2.5, "-3"},
        {"0.00", 1234, "1234.00"},
        {"0.00", 0.5, "0.50"},
        {"#.##", 1234, "1234"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#,##0.00", -1234, "-1,234.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
        {"#,##0.00;;Zero", 0, "Zero"},
        {"#,##0.00;;Zero", 0.001, "Zero"},
        {"#,##0.00;;Zero", -1234, "-1,234.00"},
        {"0.000E+00", 1234, "1.234E+03"},
        {"0.000E+00", 0.5, "5.000E-01"},
        {"0.000E+00", 0, "0.000E+00"},
        {"#.###E-0", 1234, "1.234E3"},
        {"#.###E-0", 0.5, "5E-1"},
        {"#.###E-0", 0, "0E0"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"00000", 42, "00042"},
        {"00-00", 1234, "12-34"},
        {"0.###", 1.23456, "1.235"},
        {"0.0", -0.04, "0.0"},
        {"#,##0.00 'руб.'", 1234.5, "1,234.50 руб."},
        {"\"x=\"0.0", 2, "x=2.0"},
        {"", 1.5, "1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Format), c.Value, En()), QString::fromUtf8(c.Expected))
            << c.Format << " " << double(c.Value);
    // The output uses Ru's separators even though the format is written with ',' and '.'.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, Ru()), QString::fromUtf8("1\u00A0234,50"));
}

TEST(SysUtilsFloat, CurrencyText) {
    // FromScaled(15000) is 1.5. INT64_MAX / 10000 is 922337203685477.5807. -12345678 is
    // -1234.5678, which rounds to 1,234.57 in parentheses. -1 is -0.0001.
    EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), En()), "1.5");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(-12345678901234), En()), "-1234567890.1234");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(0), En()), "0");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(INT64_MAX), En()), "922337203685477.5807");
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(15000), ffFixed, 2, En()), "1.50");
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(-12345678), ffCurrency, 2, En()), "($1,234.57)");
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00"), Currency::FromScaled(12345678), En()), "1,234.57");
    EXPECT_EQ(FormatCurr(QStringLiteral("0.0000"), Currency::FromScaled(-1), En()), "-0.0001");
}

// A Currency laid out as a float: the same text FloatToStrF gives a double holding the same
// value, exponent form past Precision included; digits a double would change are the
// Currency's own.
TEST(SysUtilsFloat, CurrencyInAFloatsLayout) {
    // A null Text means the expected string is FloatToStrF of the same value as a double. Texts
    // are given where the double differs. 10050 is exactly 1.005, so it rounds to 1.01, while the
    // double 1.005 sits just below that. INT64_MAX has 19 significant digits, and rounding to 18
    // turns .5807 into .581.
    struct Case {
        Int64 Scaled;
        TFloatFormat Format;
        int Precision, Digits;
        const char* Text;
    } cases[] = {
        {12345, ffGeneral, 15, 0, nullptr},          {-1, ffGeneral, 15, 0, nullptr},
        {15000, ffFixed, 15, 2, nullptr},            {-12345678, ffCurrency, 15, 2, nullptr},
        {1234567890123457, ffGeneral, 10, 0, nullptr}, {1234567890120000, ffCurrency, 10, 2, nullptr},
        {1234567890123457, ffNumber, 15, 2, nullptr},  {0, ffCurrency, 15, 2, nullptr},
        {10050, ffFixed, 15, 2, "1.01"},             {-10050, ffCurrency, 15, 2, "($1.01)"},
        {INT64_MAX, ffGeneral, 18, 0, "922337203685477.581"},
        {INT64_MAX, ffFixed, 18, 4, "922337203685477.5810"},
    };
    for (const Case& c : cases) {
        const Currency v = Currency::FromScaled(c.Scaled);
        const String expected =
            c.Text ? QString::fromLatin1(c.Text) : FloatToStrF(v.ToDouble(), c.Format, c.Precision, c.Digits, En());
        EXPECT_EQ(CurrToStrFAsFloat(v, c.Format, c.Precision, c.Digits, En()), expected) << c.Scaled;
    }
}

// Accepted: an optional sign, digits with a leading or trailing point, an optional exponent, and
// blanks around the number. Rejected: grouping separators, a bare point or sign, an exponent with
// no digits, trailing text, a doubled sign, and overflow. Equality is exact, so "0.1" must parse
// to the long double 0.1L.
TEST(SysUtilsFloat, StrToFloatAcceptsThePlatformsGrammarOnly) {
    struct Case {
        const char* Text;
        bool Ok;
        long double Value;
    } cases[] = {
        {"1.5", true, 1.5}, {" 1.5 ", true, 1.5}, {"-1.5e3", true, -1500}, {"+2E-2", true, 0.02L},
        {".5", true, 0.5},  {"5.", true, 5},      {"1,5", false, 0},       {"1,000.5", false, 0},
        {"", false, 0},     {" ", false, 0},      {".", false, 0},         {"1e", false, 0},
        {"1.5x", false, 0}, {"--1", false, 0},    {"1e99999", false, 0},   {"0.1", true, 0.1L},
    };
    for (const auto& c : cases) {
        Extended v = -42;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.Text), v, En()), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    // The decimal separator comes from the settings: Ru reads "1,5" and refuses "1.5".
    EXPECT_EQ(StrToFloat(QStringLiteral("1,5"), Ru()), 1.5L);
    Extended e;
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), e, Ru()));
    double d;
    // The double overload fails when the value is outside double's range.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e400"), d, En())); // out of Double range
    try {
        StrToFloat(QStringLiteral("abc"), En());
        FAIL();
    } catch (const EConvertError& ex) {
        EXPECT_EQ(ex.Message(), "'abc' is not a valid floating point value");
    }
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), 7, En()), 7);
}

// Text is rounded exactly to four decimals, ties to even. 1.23456 is 12345.6 units, which gives
// 12346. 0.00005 is 0.5, which gives 0. 0.00015 is 1.5, which gives 2. -0.00025 is -2.5, which
// gives -2. 0.000051 is above half, which gives 1. The exponent is applied first: 1.5e2 is 150.
// The int64 limits are accepted, and one unit past them fails.
TEST(SysUtilsFloat, StrToCurrIsExactAndRoundsHalfToEven) {
    struct Case {
        const char* Text;
        bool Ok;
        Int64 Scaled;
    } cases[] = {
        {"1.23456", true, 12346},
        {"0.00005", true, 0},
        {"0.00015", true, 2},
        {"-0.00025", true, -2},
        {"0.000051", true, 1},
        {"1.5e2", true, 1500000},
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.5808", false, 0},
        {"1e20", false, 0},
        {"12a", false, 0},
    };
    for (const auto& c : cases) {
        Currency v;
        EXPECT_EQ(TryStrToCurr(QString::fromLatin1(c.Text), v, En()), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v.Scaled(), c.Scaled) << c.Text;
        }
    }
}

// Round sends ties to the even neighbour. 1e15 + 0.5 is exact in binary and goes down to the even
// 1e15. 1e19 is above INT64_MAX (about 9.22e18), and it and NaN raise EInvalidOp. Trunc and Frac
// keep the sign. Int returns the whole part as a float.
TEST(SysUtilsFloat, RoundIsBankersAndChecksRange) {
    const std::pair<long double, Int64> cases[] = {
        {0.5, 0},   {1.5, 2}, {2.5, 2},   {-0.5, 0},
        {-1.5, -2}, {2.6, 3}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000}};
    for (auto [v, r] : cases)
        EXPECT_EQ(Round(v), r) << double(v);
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Frac(-2.75L), -0.75L);
    EXPECT_EQ(Int(2.75L), 2.0L);
}

// 10*3/4 is 7.5, which gives 8, and -7.5 gives -8. 1/3 gives 0 and 2/3 gives 1. A zero divisor
// returns -1. INT32_MAX squared fits the 64-bit product and divides back to INT32_MAX. A quotient
// beyond 32 bits returns -1.
TEST(SysUtilsFloat, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDiv(10, 3, 4), 8);
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    EXPECT_EQ(MulDiv(10, 3, -4), -8);
    EXPECT_EQ(MulDiv(1, 1, 3), 0);
    EXPECT_EQ(MulDiv(2, 1, 3), 1);
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
    EXPECT_EQ(MulDiv(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX); // 64-bit intermediate
    EXPECT_EQ(MulDiv(INT32_MAX, 2, 1), -1);                        // result out of range
}

TEST(SysUtilsFloat, SameValue) {
    // The default tolerance absorbs the rounding error in 0.1L + 0.2L but not a gap of 0.001,
    // which needs an explicit 0.01.
    EXPECT_TRUE(SameValue(0.1L + 0.2L, 0.3L));
    EXPECT_FALSE(SameValue(1.0, 1.001));
    EXPECT_TRUE(SameValue(1.0, 1.001, 0.01));
}

// The decimal form taken the long way: the exact binary value to 18 digits, then rounded half
// away from zero. Short decimal values take a quicker route that must end in the same digits.
TFloatDec ReferenceDecimal(double v, int precision, int decimals) {
    TFloatDec r;
    // Taken from the sign bit, so -0.0 starts negative. The digit check below clears it.
    r.Negative = std::signbit(v);
    char buf[64];
    // %.17e gives 18 significant digits, rounded from the exact binary value. 0.15 prints as
    // 1.49999999999999994e-01.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    // Plus one so that the value is 0.digits times 10^exponent. 0.15 gets exponent 0.
    int exponent = std::atoi(p + 1) + 1;
    // Digits kept are capped by the precision (at most 18) and by the exponent plus decimals. For
    // 0.15 with decimals 1 this is min(15, 1) = 1. The next digit is '4', so the result is 0.1,
    // because the double lies below 0.15.
    const long keep = std::min<long>(std::min(precision, 18), long(exponent) + decimals);
    // A negative count means the value is below the last kept place by more than a digit, so it
    // rounds to zero. A count of zero can still round up.
    if (keep < 0) {
        digits.clear();
    } else if (keep < long(digits.size())) {
        // Only the first dropped digit decides, which is half away from zero.
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            long i = keep - 1;
            // A carry turns trailing 9s into 0s, moving left.
            while (i >= 0 && digits[size_t(i)] == '9')
                digits[size_t(i--)] = '0';
            // All nines: for 9.5 with decimals 0, "9" carries to "10" and the exponent becomes 2.
            // Trimmed, that is "1" times 10^2, which is 10.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[size_t(i)];
            }
        }
    }
    // Trailing zeros are stripped, so both sides compare the shortest digit string.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    r.Digits = digits;
    // No digits means zero, with exponent 0 and no sign.
    r.Exponent = digits.empty() ? 0 : exponent;
    if (digits.empty()) r.Negative = false;
    return r;
}

// Fixed cases are ties whose doubles fall either side of the decimal half, plus 1e22, the smallest
// subnormal and the largest double. The loop adds prices with two decimals, six-decimal values,
// and raw bit patterns. The seed is fixed, so every run tests the same values.
TEST(SysUtilsFloat, DecimalDigitsMatchTheExactConversion) {
    std::vector<double> values = {0.15,  0.25,   2.5,     9.5,    0.95,   999999999999999.5, 0.1,
                                   1e-5,  123.45, 1.005,   -0.005, 1e22,   9.999999999999999,
                                   5e-324, 1.7976931348623157e308, 4.35, 0.3, 1234567.891};
    std::mt19937_64 rng(20261211);
    for (int i = 0; i < 4000; ++i) {
        values.push_back(double(int64_t(rng() % 2000000) - 1000000) / 100);   // prices
        values.push_back(double(int64_t(rng() % 100000000)) / 1000000);       // six decimals
        uint64_t bits = rng();
        double d;
        // memcpy reinterprets the bits without an aliasing violation. Zero, infinities and NaN are
        // skipped.
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && d != 0) values.push_back(d);                   // anything at all
    }
    // A decimals value of 9999 leaves only the precision to limit the digits. ASSERT stops at the
    // first mismatch.
    for (const double v : values)
        for (const int precision : {1, 2, 7, 15, 18})
            for (const int decimals : {9999, 4, 2, 0}) {
                const TFloatDec got = FloatToDecimal(v, precision, decimals);
                const TFloatDec want = ReferenceDecimal(v, precision, decimals);
                ASSERT_EQ(got.Digits, want.Digits) << v << " precision " << precision << " decimals " << decimals;
                ASSERT_EQ(got.Exponent, want.Exponent) << v << " precision " << precision;
                ASSERT_EQ(got.Negative, want.Negative) << v;
            }
}

} // namespace
