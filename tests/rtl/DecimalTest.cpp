// Decimal: exact 38-digit decimals, their texts, rounding, arithmetic and variants holding them.
#include "platform/rtl/Decimal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A refused text fails the running test, but the Decimal is still returned as TryParse left it, so
// the caller's checks go on to run.
Decimal D(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(text), d)) << text;
    return d;
}

// Prints with ToString's default separator, as a std::string, so gtest can show expected and
// actual side by side.
std::string Str(const Decimal& d) {
    return d.ToString().toStdString();
}

TEST(Decimal, ParsesAndPrintsEveryDigit) {
    struct Case {
        const char* Text;
        const char* Shown;
        int Scale;
    };
    // Trailing zeros count toward the scale but not the text: " +1.50 " prints 1.5 with scale 2,
    // and "-0.000" prints 0 with scale 3. An exponent folds into the scale, so 1.5e3 has scale 0
    // and 25E-3 has scale 3.
    const Case cases[] = {
        {"0.12345678", "0.12345678", 8},
        {"-0.00000001", "-0.00000001", 8},
        {"123456789012.12345678", "123456789012.12345678", 8},
        {"1234567890123456.5", "1234567890123456.5", 1},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001", 38},
        {" +1.50 ", "1.5", 2},
        {"-0.000", "0", 3},
        {"1.5e3", "1500", 0},
        {"25E-3", "0.025", 3},
        {"7", "7", 0},
        {".5", "0.5", 1},
    };
    for (const Case& c : cases) {
        const Decimal d = D(c.Text);
        EXPECT_EQ(Str(d), c.Shown) << c.Text;
        EXPECT_EQ(d.Scale(), c.Scale) << c.Text;
    }
    Decimal d;
    // With the default separator, TryParse refuses a comma, a hex prefix, a space between digits,
    // a lone sign and a bare exponent. Spaces around the number were taken above.
    for (const char* bad : {"", "-", "1.2.3", "1e", "abc", "1,5", "0x10", "1 2"})
        EXPECT_FALSE(Decimal::TryParse(QString::fromLatin1(bad), d)) << bad;
    // The added argument sets the separator for reading, and ToString takes one for printing. The
    // value is the same as with '.', so Str still gives 1.5.
    EXPECT_TRUE(Decimal::TryParse(u"1,5", d, u','));
    EXPECT_EQ(Str(d), "1.5");
    EXPECT_EQ(d.ToString(u','), "1,5");
    // 39 integer digits do not fit; decimals past 38 digits are rounded away.
    EXPECT_THROW(Decimal::TryParse(u"999999999999999999999999999999999999999", d), EOverflow);
    // Coefficients hold 38 digits in all. With the integer digit 1, only 37 decimals remain, so
    // the trailing 5 rounds up. A 4 in the 39th decimal of a zero rounds away to 0.
    EXPECT_EQ(Str(D("1.00000000000000000000000000000000000005")), "1.0000000000000000000000000000000000001");
    EXPECT_EQ(Str(D("0.000000000000000000000000000000000000004")), "0");
}

TEST(Decimal, ComparesAcrossScalesAndSigns) {
    EXPECT_EQ(D("1.50"), D("1.5"));
    EXPECT_LT(D("-0.00000001"), D("0"));
    EXPECT_LT(D("123456789012.12345677"), D("123456789012.12345678"));
    EXPECT_GT(D("99999999999999999999999999999999999999"), D("0.99999999999999999999999999999999999999"));
    EXPECT_LT(D("-2"), D("-1.99999999999999999999999999999999999"));
    // Equality and Compare ignore both the scale and the sign of zero.
    EXPECT_EQ(Decimal::Compare(D("-0.0"), D("0")), 0);
}

TEST(Decimal, RoundsHalfAwayFromZeroOnce) {
    // Rescaled rounds the dropped half away from zero for both signs. RoundHalfEven sends ties to
    // the even integer (2.5 to 2, -3.5 to -4), and Trunc cuts toward zero.
    EXPECT_EQ(Str(D("0.125").Rescaled(2)), "0.13");
    EXPECT_EQ(Str(D("-0.125").Rescaled(2)), "-0.13");
    EXPECT_EQ(Str(D("0.1249999").Rescaled(2)), "0.12");
    EXPECT_EQ(D("2.5").RoundHalfEven(), 2);
    EXPECT_EQ(D("-3.5").RoundHalfEven(), -4);
    EXPECT_EQ(D("-3.9").Trunc(), -3);
    Currency c;
    // TryToCurrency rounds to four decimals, so 0.12345 becomes scaled 1235. It takes the lowest
    // Int64 scaled value but refuses its positive mirror, which is one past the Int64 maximum, and
    // it refuses 16 integer digits.
    ASSERT_TRUE(D("0.12345").TryToCurrency(c));
    EXPECT_EQ(c.Scaled(), 1235);
    ASSERT_TRUE(D("-922337203685477.5808").TryToCurrency(c));
    EXPECT_EQ(c.Scaled(), INT64_MIN);
    EXPECT_FALSE(D("922337203685477.5808").TryToCurrency(c));
    EXPECT_FALSE(D("1234567890123456.5").TryToCurrency(c));
    // A 38-digit integer has no room for one more decimal. Twenty nines are more than Trunc's
    // integer result holds.
    EXPECT_THROW(D("99999999999999999999999999999999999999").Rescaled(1), EOverflow);
    EXPECT_THROW(D("99999999999999999999").Trunc(), EOverflow);
}

TEST(Decimal, AddsSubtractsMultipliesAndDividesExactly) {
    // 0.1 + 0.2 is exactly 0.3. Integer sums well past 2^53 keep their last digit.
    EXPECT_EQ(Str(D("0.1") + D("0.2")), "0.3");
    EXPECT_EQ(Str(D("900000000000000") + D("900000000000000") + D("0.0001")), "1800000000000000.0001");
    EXPECT_EQ(Str(D("1152921504606846977") + D("1152921504606846979")), "2305843009213693956");
    // Operands of 8 and 9 decimals align, giving a result with 9 decimals.
    EXPECT_EQ(Str(D("0.00000001") - D("0.000000011")), "-0.000000001");
    EXPECT_EQ(Str(D("1.5") * D("-0.25")), "-0.375");
    // Two 38-digit coefficients still add (one decimal given up); integers past 38 digits do not.
    EXPECT_EQ(Str(D("9999999999999999999999999999999999999.9") + D("0.1")),
              "10000000000000000000000000000000000000");
    EXPECT_THROW(D("99999999999999999999999999999999999999") + D("1"), EOverflow);
    // Aligning a long integer part with many decimals rounds the decimals, once.
    EXPECT_EQ(Str(D("10000000000000000000000000000000") + D("0.123456789")),
              "10000000000000000000000000000000.123457");
    // DivRounded takes the divisor and then the decimals to keep, rounding half away from zero.
    // For example, 2 / 3 at 5 decimals gives 0.66667, and 0.00005 / -1 at 4 decimals rounds the
    // half to -0.0001.
    EXPECT_EQ(Str(D("549755813888.0003").DivRounded(1, 4)), "549755813888.0003");
    EXPECT_EQ(Str(D("2305843009213693956").DivRounded(2, 0)), "1152921504606846978");
    EXPECT_EQ(Str(D("1").DivRounded(3, 5)), "0.33333");
    EXPECT_EQ(Str(D("2").DivRounded(3, 5)), "0.66667");
    EXPECT_EQ(Str(D("-2").DivRounded(3, 5)), "-0.66667");
    EXPECT_EQ(Str(D("0.00005").DivRounded(-1, 4)), "-0.0001");
    EXPECT_THROW(D("1").DivRounded(0, 2), EZeroDivide);
}

TEST(Decimal, ConvertsWithDoubles) {
    // FromDouble gives 0.1 for the double 0.1, a value TryFromDoubleExactly below refuses.
    EXPECT_EQ(Str(Decimal::FromDouble(0.1)), "0.1");
    EXPECT_EQ(Str(Decimal::FromDouble(-1.5e-7)), "-0.00000015");
    EXPECT_EQ(Str(Decimal::FromDouble(1e22)), "10000000000000000000000");
    EXPECT_THROW(Decimal::FromDouble(1e40), EOverflow);
    EXPECT_THROW(Decimal::FromDouble(std::nan("")), EInvalidOp);
    EXPECT_EQ(D("0.12345678").ToDouble(), 0.12345678);
    EXPECT_EQ(D("123456789012.12345678").ToDouble(), 123456789012.12345678);
    EXPECT_EQ(D("0.30000000000000000000000000001").ToDouble(), 0.3);
    // A double's own value, where 38 digits and 38 decimals hold it.
    const struct {
        double V;
        const char* Exact; // nullptr: no decimal holds it
    } exact[] = {
        {0.0, "0"},
        {-0.0625, "-0.0625"},
        {562949953421311.9375, "562949953421311.9375"}, // its shortest text is …311.94
        {std::ldexp(1.0, 126), "85070591730234615865843651857942052864"},
        {std::ldexp(1.0, -38), "0.00000000000363797880709171295166015625"},
        {std::ldexp(1.0, 127), nullptr},
        {std::ldexp(1.0, -39), nullptr},
        {0.1, nullptr},
        {std::numeric_limits<double>::denorm_min(), nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
        {std::nan(""), nullptr},
    };
    // Succeeds only when the double's binary value fits 38 digits and 38 decimals. 2^126 has 38
    // digits and 2^-38 has 38 decimals, while 2^127 and 2^-39 each need a 39th.
    for (const auto& c : exact) {
        SCOPED_TRACE(c.V);
        Decimal d;
        ASSERT_EQ(Decimal::TryFromDoubleExactly(c.V, d), c.Exact != nullptr);
        if (c.Exact) EXPECT_EQ(Str(d), c.Exact);
    }
}

TEST(Decimal, VariantHoldsItExactly) {
    // Held as varFMTBcd, a Decimal keeps all its digits through a copy. It rounds to four decimals
    // for AsCurrency, and AsInt64 here yields only the integer part.
    const Variant v(D("123456789012.12345678"));
    EXPECT_EQ(v.VType(), varFMTBcd);
    EXPECT_EQ(VarTypeAsText(v.VType()), "FMTBcd");
    EXPECT_EQ(v.AsString(), "123456789012.12345678");
    EXPECT_EQ(v.AsDecimal(), D("123456789012.12345678"));
    Variant copy = v;
    EXPECT_EQ(copy.AsDecimal(), D("123456789012.12345678"));
    EXPECT_EQ(v.AsCurrency().Scaled(), 1234567890121235);
    EXPECT_EQ(v.AsDouble(), 123456789012.12345678);
    EXPECT_EQ(v.AsInt64(), 123456789012);
    // Values that do not fit the target throw EVariantOverflowError: 16 integer digits for
    // Currency, and 3000000000 for AsInteger.
    EXPECT_THROW(Variant(D("1234567890123456.5")).AsCurrency(), EVariantOverflowError);
    EXPECT_THROW(Variant(D("3000000000")).AsInteger(), EVariantOverflowError);
    // VarAsType to varFMTBcd keeps values exact. Scaled Currency 15 becomes 0.0015, and an Int64
    // past 2^53 keeps its odd last digit.
    EXPECT_EQ(VarAsType(Variant(u"-0.00000001"), varFMTBcd).AsDecimal(), D("-0.00000001"));
    EXPECT_EQ(VarAsType(Variant(Currency::FromScaled(15)), varFMTBcd).AsString(), "0.0015");
    EXPECT_EQ(VarAsType(Variant(Int64(9007199254740993)), varFMTBcd).AsString(), "9007199254740993");
    EXPECT_FALSE(VariantAccess::IsPlain(v)); // stores that keep 8 bytes must not take it
}

TEST(Decimal, VariantComparesAndComputesExactly) {
    // Scale does not affect equality. The Decimal against an Int64 one below it is both unequal
    // and greater.
    const Variant a(D("0.00000001")), b(D("0.000000010")), z(D("0"));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(z < a);
    EXPECT_TRUE(a != z); // a double would not tell 1e-8 from a neighbour; nothing here rounds
    EXPECT_TRUE(Variant(D("9007199254740993")) != Variant(Int64(9007199254740992)));
    EXPECT_TRUE(Variant(D("9007199254740993")) > Variant(Int64(9007199254740992)));
    EXPECT_TRUE(Variant(D("1.0001")) == Variant(Currency::FromScaled(10001)));
    // Decimal equals Currency, a double and text of the same value. Null orders before a negative
    // decimal, and NaN compares as vrNotEqual.
    EXPECT_TRUE(Variant(D("0.1")) == Variant(0.1)); // a double literal is taken as written
    EXPECT_TRUE(Variant(D("0.1")) == Variant(u"0.1"));
    EXPECT_TRUE(Variant(D("-1")) < Variant(-0.5));
    EXPECT_TRUE(Variant(D("1")) < Variant(1e300));
    EXPECT_TRUE(Null() < Variant(D("-5")));
    EXPECT_EQ(VarCompareValue(Variant(D("2")), Variant(std::nan(""))), vrNotEqual);
    // Decimal sums pass the Currency range. Decimal with an integer stays varFMTBcd, 0.5 times
    // scaled Currency 30000 gives 1.5, and Decimal with a double becomes varDouble.
    EXPECT_EQ((Variant(D("900000000000000")) + Variant(D("900000000000000.0001"))).AsString(),
              "1800000000000000.0001");
    EXPECT_EQ((Variant(D("0.00000001")) + Variant(1)).VType(), varFMTBcd);
    EXPECT_EQ((Variant(D("0.5")) * Variant(Currency::FromScaled(30000))).AsString(), "1.5");
    EXPECT_EQ((-Variant(D("0.00000001"))).AsString(), "-0.00000001");
    EXPECT_EQ((Variant(D("0.5")) + Variant(0.25)).VType(), varDouble);
}

TEST(Decimal, FormatsEveryDigit) {
    // Separators are set by hand so the expected texts hold under any locale. The half rounds up
    // (0.125 to 0.13), and a negative rounding to zero formats as FormatFloat would.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    EXPECT_EQ(FormatDecimal("#,##0.00000000", D("123456789012.12345678"), fs), "123,456,789,012.12345678");
    EXPECT_EQ(FormatDecimal("0.00", D("0.125"), fs), "0.13");
    EXPECT_EQ(FormatDecimal("0.00;(0.00)", D("-0.00000001"), fs),
              FormatFloat("0.00;(0.00)", -0.00000001, fs));
    EXPECT_EQ(DecimalToStrF(D("1234567890123456.5"), ffFixed, 20, 1, fs), "1234567890123456.5");
    EXPECT_EQ(DecimalToStrF(D("-0.00000001"), ffFixed, 20, 8, fs), "-0.00000001");
}

} // namespace
