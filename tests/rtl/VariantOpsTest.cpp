// Variant comparison, arithmetic and logic under the default Null rules.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The fixture switches to ru_RU format settings, in which the decimal separator is the comma and
// dates read dd.MM.yyyy, and every expected text depends on that. TearDown restores the saved
// settings and resets the collation locale to an empty String.
class VariantOps : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        SetFormatSettings(TFormatSettings::Create("ru_RU"));
        // Text comparison follows this collation, so "a" sorts before "B" here, although by code
        // point 'B' comes first.
        SetCollationLocale("ru_RU");
    }
    void TearDown() override {
        SetFormatSettings(FSaved);
        SetCollationLocale(String());
    }

private:
    TFormatSettings FSaved;
};

// Renders "TypeName:text"; for example, Variant(2) + Variant(3) shows as "Integer:5", and Null
// shows as "Null:" with nothing after the colon.
std::string Show(const Variant& v) {
    return (VarTypeAsText(VarType(v)) + ":" + VarToStr(v)).toStdString();
}

// The default branch covers the not-equal, unordered result and prints it as "<>".
const char* RelText(TVariantRelationship r) {
    switch (r) {
    case vrEqual:
        return "=";
    case vrLessThan:
        return "<";
    case vrGreaterThan:
        return ">";
    default:
        return "<>";
    }
}

TEST_F(VariantOps, ComparisonTable) {
    // NaN against NaN is neither equal nor ordered, so <, >, <= and >= are all false, != is true
    // and VarCompareValue answers "<>".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The "date vs text" case depends on the fixture's short date format reading "05.03.2024" as
    // this same day.
    const TDateTime day = EncodeDate(2024, 3, 5);
    // Rel is kept apart from Eq, Lt and Gt because VarCompareValue can disagree with the
    // operators: Null against 5 is < under the operators but "<>" under VarCompareValue.
    struct Case {
        const char* Name;
        Variant A, B;
        // Results of = < > (then <>, <=, >= follow from them) and of VarCompareValue.
        bool Eq, Lt, Gt;
        const char* Rel;
    };
    const Case cases[] = {
        {"ints", Variant(1), Variant(2), false, true, false, "<"},
        {"equal ints", Variant(3), Variant(short(3)), true, false, false, "="},
        {"double vs int", Variant(2.5), Variant(2), false, false, true, ">"},
        {"int64 vs double", Variant(Int64(1) << 53), Variant(9007199254740992.0), true, false, false, "="},
        {"uint64 vs int64", Variant(UINT64_MAX), Variant(INT64_MAX), false, false, true, ">"},
        {"currency vs double", Variant(Currency(1.5)), Variant(1.5), true, false, false, "="},
        {"currency vs int", Variant(Currency(2)), Variant(3), false, true, false, "<"},
        {"numeric text vs int", Variant("10"), Variant(9), false, false, true, ">"},
        {"texts", Variant("abc"), Variant("abd"), false, true, false, "<"},
        {"texts by locale", Variant("a"), Variant("B"), false, true, false, "<"},
        {"case matters", Variant("a"), Variant("A"), false, true, false, "<"},
        {"cyrillic", Variant(QString::fromUtf8("ёж")), Variant(QString::fromUtf8("жук")), false, true, false,
         "<"},
        {"ansi vs wide", Variant(AnsiString("x")), Variant("x"), true, false, false, "="},
        {"booleans", Variant(true), Variant(false), false, false, true, ">"},
        {"true is -1", Variant(true), Variant(-1), true, false, false, "="},
        {"text vs boolean", Variant("True"), Variant(true), true, false, false, "="},
        {"dates", Variant::FromDate(day), Variant::FromDate(day + 1), false, true, false, "<"},
        {"date vs text", Variant::FromDate(day), Variant("05.03.2024"), true, false, false, "="},
        {"nan", Variant(nan), Variant(nan), false, false, false, "<>"},
        // Null equals only Null and sorts first; VarCompareValue answers <> against it.
        {"null null", Null(), Null(), true, false, false, "="},
        {"null vs int", Null(), Variant(5), false, true, false, "<>"},
        {"int vs null", Variant(-5), Null(), false, false, true, "<>"},
        {"null vs empty text", Null(), Variant(""), false, true, false, "<>"},
        {"null vs empty", Null(), Variant(), false, true, false, "<>"},
        // Unassigned is the zero / empty text of the other side.
        {"empty empty", Variant(), Variant(), true, false, false, "="},
        {"empty vs zero", Variant(), Variant(0), true, false, false, "<>"},
        {"empty vs text", Variant(), Variant(""), true, false, false, "<>"},
        {"empty vs 5", Variant(), Variant(5), false, true, false, "<>"},
        {"-5 vs empty", Variant(-5), Variant(), false, true, false, "<>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.A == c.B, c.Eq);
        EXPECT_EQ(c.A != c.B, !c.Eq);
        EXPECT_EQ(c.A < c.B, c.Lt);
        EXPECT_EQ(c.A > c.B, c.Gt);
        // <= and >= are checked as derived from the three base flags, so any case where they are
        // not the plain union shows up here.
        EXPECT_EQ(c.A <= c.B, c.Lt || c.Eq);
        EXPECT_EQ(c.A >= c.B, c.Gt || c.Eq);
        // Against Null or Unassigned, VarCompareValue answers "<>" unless both sides are of that
        // same kind, while the operators still treat Unassigned as zero or empty text; so
        // Unassigned against 0 is == yet "<>".
        EXPECT_STREQ(RelText(VarCompareValue(c.A, c.B)), c.Rel);
    }
}

// An integer, a Currency or a decimal against a double: exactly, never through a double. The
// exact value equals the double when it is the double's own value or its shortest text
// (Currency 5000000.1 and the double 5000000.1, whose own value has 36 digits); otherwise the
// double's own value orders them where a decimal holds it, else its shortest text.
TEST_F(VariantOps, ExactValuesCompareExactlyWithDoubles) {
    // 2^53 and 2^63 written as doubles. 2^53 is where doubles stop holding every integer, so the
    // Int64 2^53 + 1 must still compare above it instead of being rounded onto it.
    const double two53 = 9007199254740992.0, two63 = 9223372036854775808.0;
    // The parse is checked and the failing text is streamed into the message, so a bad literal in
    // the table is reported rather than compared as a default Decimal.
    const auto dec = [](const char* Text) {
        Decimal d;
        EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(Text), d)) << Text;
        return Variant(d);
    };
    // FromScaled takes the value times 10000: curr(1000) is 0.1 and curr(50000001000) is
    // 5000000.1.
    const auto curr = [](Int64 Scaled) { return Variant(Currency::FromScaled(Scaled)); };
    // Worked case: curr(5629499534213119375) is exactly 562949953421311.9375, the double's own
    // value, so the result is "=". curr(...9400) is .94, the double's shortest text, so also "=".
    // curr(...9380) lies between the two and is ordered by the own value, so ">". Likewise 0.1 +
    // 0.2 is a double whose shortest text is not 0.3, so Currency 0.3 is "<" it. Near 2^62
    // adjacent doubles are 1024 apart, so 2^62 + 96 is ">".
    struct Case {
        const char* Name;
        Variant A, B;
        const char* Rel; // VarCompareValue(A, B); the operators agree
    } cases[] = {
        {"int64 past 2^53", Variant((Int64(1) << 53) + 1), Variant(two53), ">"},
        {"double past 2^53", Variant(two53), Variant((Int64(1) << 53) + 1), "<"},
        {"negative int64", Variant(-(Int64(1) << 53) - 1), Variant(-two53), "<"},
        {"int64 at 2^62", Variant(Int64(1) << 62), Variant(4611686018427387904.0), "="},
        {"int64 by 2^62", Variant((Int64(1) << 62) + 96), Variant(4611686018427387904.0), ">"},
        {"largest int64", Variant(INT64_MAX), Variant(two63), "<"},
        {"uint64 vs 2^64", Variant(UINT64_MAX), Variant(two63 * 2), "<"},
        {"int vs fraction", Variant(2), Variant(2.5), "<"},
        {"int vs infinity", Variant(INT64_MAX), Variant(std::numeric_limits<double>::infinity()), "<"},
        {"int vs nan", Variant(1), Variant(std::numeric_limits<double>::quiet_NaN()), "<>"},
        // A Currency every digit of which a double holds.
        {"currency held by a double", curr(5629499534213119375), Variant(562949953421311.9375), "="},
        {"currency of the shortest text", curr(5629499534213119400), Variant(562949953421311.9375), "="},
        {"currency past the shortest text", curr(5629499534213119401), Variant(562949953421311.9375), ">"},
        {"currency between own value and text", curr(5629499534213119380), Variant(562949953421311.9375),
         ">"},
        {"currency below it", curr(5629499534213119374), Variant(562949953421311.9375), "<"},
        {"currency 0.1", curr(1000), Variant(0.1), "="},
        {"currency 0.3 vs 0.1+0.2", curr(3000), Variant(0.1 + 0.2), "<"},
        {"double vs currency", Variant(-0.0625), curr(-625), "="},
        {"currency vs large double", curr(INT64_MAX), Variant(1e300), "<"},
        // Decimals: a double's own value where it has more digits than its shortest text.
        {"decimal held by a double", dec("562949953421311.9375"), Variant(562949953421311.9375), "="},
        {"decimal of the shortest text", dec("562949953421311.94"), Variant(562949953421311.9375), "="},
        {"decimal past the shortest text", dec("562949953421311.9400001"), Variant(562949953421311.9375),
         ">"},
        // 5000000.1 as a double is 5000000.09999999962747097015380859375: its text is meant.
        {"currency 5000000.1", curr(50000001000), Variant(5000000.1), "="},
        {"double 5000000.1 vs currency", Variant(5000000.1), curr(50000001000), "="},
        {"currency 5000000.1 by a unit", curr(50000001001), Variant(5000000.1), ">"},
        {"currency 5000000.0999", curr(50000000999), Variant(5000000.1), "<"},
        {"currency 1234.5678", curr(12345678), Variant(1234.5678), "="},
        {"decimal 5000000.1", dec("5000000.1"), Variant(5000000.1), "="},
        {"double 5000000.1 vs decimal", Variant(5000000.1), dec("5000000.1"), "="},
        {"decimal of its own value", dec("5000000.09999999962747097015380859375"), Variant(5000000.1), "="},
        {"decimal beside its own value", dec("5000000.09999999962747097015380859374"), Variant(5000000.1),
         "<"},
        {"decimal between own value and text", dec("5000000.09999999999"), Variant(5000000.1), ">"},
        // 1e-40 has neither a 38-decimal value nor a text that reads back as it.
        {"currency 0 vs 1e-40", curr(0), Variant(1e-40), "<"},
        {"currency 0 vs -1e-40", curr(0), Variant(-1e-40), ">"},
        {"decimal 0.1", dec("0.1"), Variant(0.1), "="},
        {"decimal 2^100", dec("1267650600228229401496703205376"), Variant(std::ldexp(1.0, 100)), "="},
        {"decimal past 2^100", dec("1267650600228229401496703205377"), Variant(std::ldexp(1.0, 100)), ">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case is checked from both sides as well: swapping the operands must flip < and >
        // and keep =.
        const std::string rel = RelText(VarCompareValue(c.A, c.B));
        EXPECT_EQ(rel, c.Rel);
        EXPECT_EQ(c.A == c.B, rel == "=");
        EXPECT_EQ(c.A < c.B, rel == "<");
        EXPECT_EQ(c.A > c.B, rel == ">");
        // The other way round.
        EXPECT_EQ(c.B < c.A, rel == ">");
        EXPECT_EQ(c.B == c.A, rel == "=");
    }
}

// A number text against an integer or a Currency is read as the decimal it spells, never as a
// double (the fixture's decimal separator is the comma).
TEST_F(VariantOps, NumberTextsCompareExactlyWithIntegersAndCurrency) {
    // Same scaling as before: the value times 10000.
    const auto curr = [](Int64 Scaled) { return Variant(Currency::FromScaled(Scaled)); };
    // The text is parsed with the comma separator: " 18446744073709551615 " with blanks still
    // equals UINT64_MAX; "0,00005" lies past Currency's fourth decimal, is not rounded to 0, and
    // so is ">" curr(0); "1E40" is beyond any Int64 and is ">" INT64_MAX.
    struct Case {
        const char* Name;
        Variant A, B;
        const char* Rel;
    } cases[] = {
        {"int64 past 2^53", Variant("9007199254740993"), Variant(Int64(9007199254740993)), "="},
        {"int64 beside it", Variant("9007199254740993"), Variant(Int64(9007199254740992)), ">"},
        {"int64 first", Variant(Int64(9007199254740992)), Variant(AnsiString("9007199254740993")), "<"},
        {"largest uint64", Variant(" 18446744073709551615 "), Variant(UINT64_MAX), "="},
        {"uint64 below it", Variant("18446744073709551614"), Variant(UINT64_MAX), "<"},
        {"smallest int64", Variant("-9223372036854775808"), Variant(INT64_MIN), "="},
        {"exponent", Variant("9,007199254740993E15"), Variant(Int64(9007199254740993)), "="},
        {"fraction vs int64", Variant("9007199254740992,5"), Variant(Int64(9007199254740992)), ">"},
        {"currency 5000000.1", Variant("5000000,1"), curr(50000001000), "="},
        {"currency first", curr(50000001000), Variant("5000000,1"), "="},
        {"currency 15 digits", Variant("12345678901234,5678"), curr(123456789012345678), "="},
        {"currency by a unit", Variant("12345678901234,5678"), curr(123456789012345677), ">"},
        {"currency past four decimals", Variant("0,00005"), curr(0), ">"},
        {"text past 38 digits", Variant("1E40"), Variant(INT64_MAX), ">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string rel = RelText(VarCompareValue(c.A, c.B));
        EXPECT_EQ(rel, c.Rel);
        EXPECT_EQ(c.A == c.B, rel == "=");
        EXPECT_EQ(c.A < c.B, rel == "<");
        EXPECT_EQ(c.B > c.A, rel == "<");
    }
    // Texts that are no number (here "." is no decimal separator) fail as before.
    for (const char* text : {"abc", "1.5", ""}) {
        SCOPED_TRACE(text);
        for (const Variant& exact : {Variant(Int64(1)), curr(15000)}) {
            try {
                (void)(Variant(text) == exact);
                // Reached only when the comparison fails to throw.
                ADD_FAILURE();
            } catch (const EVariantTypeCastError& e) {
                // The message still names Double as the target type, although number texts that do
                // parse are compared exactly.
                EXPECT_EQ(e.Message(),
                          "Could not convert variant of type (UnicodeString) into type (Double)");
            }
        }
    }
}

// A non-number text against an integer raises EVariantTypeCastError from == and from
// VarCompareValue alike; arrays raise EVariantInvalidOpError, both when ordered against a scalar
// and when compared with another array.
TEST_F(VariantOps, IncomparableValuesRaise) {
    try {
        (void)(Variant("abc") == Variant(5));
        ADD_FAILURE();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (UnicodeString) into type (Double)");
    }
    EXPECT_THROW(VarCompareValue(Variant("abc"), Variant(5)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) < Variant(1)), EVariantInvalidOpError);
    EXPECT_THROW(VarCompareValue(VarArrayOf({1}), VarArrayOf({1})), EVariantInvalidOpError);
    // Null short-cuts before any conversion.
    EXPECT_FALSE(Null() == VarArrayOf({1}));
}

// VarSameValue is stricter than == about kinds: Unassigned against 0 is false although == holds,
// and Null against Unassigned is false. Values equal across numeric types, such as 1 and 1.0,
// still match.
TEST_F(VariantOps, SameValue) {
    EXPECT_TRUE(VarSameValue(Null(), Null()));
    EXPECT_TRUE(VarSameValue(Variant(), Variant()));
    EXPECT_FALSE(VarSameValue(Variant(), Variant(0)));
    EXPECT_FALSE(VarSameValue(Variant(""), Variant()));
    EXPECT_FALSE(VarSameValue(Null(), Variant()));
    EXPECT_TRUE(VarSameValue(Variant(1), Variant(1.0)));
    EXPECT_FALSE(VarSameValue(Variant("a"), Variant("b")));
}

using BinOp = std::function<Variant(const Variant&, const Variant&)>;

// One operator case for RunTable, naming the two operands and the operator that joins them.
struct ArithCase {
    const char* Name;
    Variant A;
    BinOp Op;
    Variant B;
    const char* Expected; // "Type:text" or the error text
};

// If Op throws, the exception's class name and message are compared with Expected instead, so the
// text alone decides whether a case expects a value or an error; a case expecting a value fails if
// the operator throws, and the reverse.
void RunTable(const std::vector<ArithCase>& cases) {
    for (const ArithCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            EXPECT_EQ(Show(c.Op(c.A, c.B)), c.Expected);
        } catch (const Exception& e) {
            EXPECT_EQ((e.ClassName() + ": " + e.Message()).toStdString(), c.Expected);
        }
    }
}

// The operators are wrapped as BinOp values so that one table can mix them freely.
const BinOp Add = [](const Variant& a, const Variant& b) { return a + b; };
const BinOp Sub = [](const Variant& a, const Variant& b) { return a - b; };
const BinOp Mul = [](const Variant& a, const Variant& b) { return a * b; };
const BinOp Div = [](const Variant& a, const Variant& b) { return a / b; };
const BinOp IntDiv = [](const Variant& a, const Variant& b) { return VarIntDiv(a, b); };
const BinOp Mod = [](const Variant& a, const Variant& b) { return a % b; };
const BinOp And = [](const Variant& a, const Variant& b) { return a & b; };
const BinOp Or = [](const Variant& a, const Variant& b) { return a | b; };
const BinOp Xor = [](const Variant& a, const Variant& b) { return a ^ b; };

// Integer results widen to Int64 on overflow (INT32_MAX + 1 gives Int64:2147483648), while Int64
// overflow raises. True counts as -1, so true + true is -2. Numeric text converts to Double ("1" +
// 2 is Double:3), whereas two texts concatenate. A Currency product keeps four decimals: 0.0001 *
// 0.5 = 0.00005 becomes 0.
TEST_F(VariantOps, Arithmetic) {
    // Dates add and subtract days: day - 0.5 lands at noon on the 4th, and date minus date gives a
    // plain Double.
    const TDateTime day = EncodeDate(2024, 3, 5);
    RunTable({
        {"ints", Variant(2), Add, Variant(3), "Integer:5"},
        {"small ints widen", Variant(short(1)), Add, Variant(static_cast<unsigned char>(2)), "Integer:3"},
        {"overflow to int64", Variant(INT32_MAX), Add, Variant(1), "Int64:2147483648"},
        {"underflow to int64", Variant(INT32_MIN), Sub, Variant(1), "Int64:-2147483649"},
        {"product to int64", Variant(100000), Mul, Variant(100000), "Int64:10000000000"},
        {"int64 stays", Variant(Int64(1)), Add, Variant(1), "Int64:2"},
        {"int64 overflow", Variant(INT64_MAX), Add, Variant(1), "EVariantOverflowError: Variant overflow"},
        {"uint64", Variant(UINT64_MAX - 1), Add, Variant(1), "UInt64:18446744073709551615"},
        {"booleans", Variant(true), Add, Variant(true), "Integer:-2"},
        {"int and double", Variant(1), Add, Variant(1.5), "Double:2,5"},
        {"numeric text", Variant("1"), Add, Variant(2), "Double:3"},
        {"text minus text", Variant("5"), Sub, Variant("2,5"), "Double:2,5"},
        {"bad text", Variant("abc"), Sub, Variant(1),
         "EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type (Double)"},
        {"concatenation", Variant("ab"), Add, Variant("cd"), "UnicodeString:abcd"},
        {"ansi concatenation", Variant(AnsiString("ab")), Add, Variant(AnsiString("cd")), "String:abcd"},
        {"mixed concatenation", Variant(AnsiString("ab")), Add, Variant("cd"), "UnicodeString:abcd"},
        {"currency", Variant(Currency(1.5)), Add, Variant(2), "Currency:3,5"},
        {"currency product rounds", Variant(Currency::FromScaled(1)), Mul, Variant(Currency(0.5)),
         "Currency:0"},
        {"currency overflow", Variant(Currency::FromScaled(INT64_MAX)), Add, Variant(Currency(1)),
         "EVariantOverflowError: Variant overflow"},
        {"currency and double", Variant(Currency(1.5)), Add, Variant(0.25), "Double:1,75"},
        {"date plus days", Variant::FromDate(day), Add, Variant(1), "Date:06.03.2024"},
        {"date minus date", Variant::FromDate(day + 1), Sub, Variant::FromDate(day), "Double:1"},
        {"date minus days", Variant::FromDate(day), Sub, Variant(0.5), "Date:04.03.2024 12:00:00"},
        {"double overflow", Variant(1e308), Mul, Variant(10), "EOverflow: Floating point overflow"},
        {"array", VarArrayOf({1}), Add, Variant(1), "EVariantInvalidOpError: Invalid variant operation"},
        {"object", Variant::FromObject(nullptr), Mul, Variant(1),
         "EVariantInvalidOpError: Invalid variant operation"},
        // Null propagates, Unassigned is the other side's zero.
        {"null left", Null(), Add, Variant(1), "Null:"},
        {"null right", Variant("x"), Add, Null(), "Null:"},
        {"null times", Variant(2.5), Mul, Null(), "Null:"},
        {"null and empty", Null(), Sub, Variant(), "Null:"},
        {"empty plus int", Variant(), Add, Variant(5), "Integer:5"},
        {"int minus empty", Variant(5), Sub, Variant(), "Integer:5"},
        {"empty plus text", Variant(), Add, Variant("x"), "UnicodeString:x"},
        {"empty plus empty", Variant(), Add, Variant(), "Empty:"},
    });
}

// / always gives a Double, even for 6 / 3. VarIntDiv truncates toward zero (-7 div 2 = -3) but
// rounds a float first (7.6 becomes 8, and 8 div 2 = 4). INT32_MIN div -1 widens to Int64, while
// INT64_MIN div -1 overflows. Unassigned counts as zero: 0.0 / Unassigned is an invalid operation,
// and 7 mod Unassigned is division by zero. Mod takes the sign of the dividend: -7 mod 3 = -1.
TEST_F(VariantOps, Division) {
    RunTable({
        {"ints give double", Variant(7), Div, Variant(2), "Double:3,5"},
        {"exact", Variant(6), Div, Variant(3), "Double:2"},
        {"currency", Variant(Currency(1)), Div, Variant(Currency(4)), "Double:0,25"},
        {"by zero", Variant(1), Div, Variant(0), "EZeroDivide: Floating point division by zero"},
        {"zero by zero", Variant(0.0), Div, Variant(), "EInvalidOp: Invalid floating point operation"},
        {"null", Null(), Div, Variant(0), "Null:"},
        {"div", Variant(7), IntDiv, Variant(2), "Integer:3"},
        {"div truncates", Variant(-7), IntDiv, Variant(2), "Integer:-3"},
        {"div rounds floats first", Variant(7.6), IntDiv, Variant(2), "Integer:4"},
        {"div of int64", Variant(Int64(10)), IntDiv, Variant(3), "Int64:3"},
        {"div of min by -1", Variant(INT32_MIN), IntDiv, Variant(-1), "Int64:2147483648"},
        {"div of int64 min by -1", Variant(INT64_MIN), IntDiv, Variant(-1),
         "EVariantOverflowError: Variant overflow"},
        {"div by zero", Variant(7), IntDiv, Variant(0), "EDivByZero: Division by zero"},
        {"mod", Variant(7), Mod, Variant(3), "Integer:1"},
        {"mod sign", Variant(-7), Mod, Variant(3), "Integer:-1"},
        {"mod of text", Variant("9"), Mod, Variant(4), "Integer:1"},
        {"mod by zero", Variant(7), Mod, Variant(), "EDivByZero: Division by zero"},
        {"mod null", Variant(7), Mod, Null(), "Null:"},
    });
}

// Two booleans stay Boolean; otherwise the operation is bitwise on integers. True is -1, with all
// bits set, so true and 6 is 6. Floats round first: 2.6 becomes 3, and 3 and 1 = 1. An Int64
// operand keeps the result Int64. Null wins over any other side, while Unassigned takes the other
// side's kind.
TEST_F(VariantOps, Logic) {
    RunTable({
        {"and", Variant(true), And, Variant(false), "Boolean:False"},
        {"or", Variant(true), Or, Variant(false), "Boolean:True"},
        {"xor", Variant(true), Xor, Variant(true), "Boolean:False"},
        {"bitwise and", Variant(12), And, Variant(10), "Integer:8"},
        {"bitwise or", Variant(12), Or, Variant(3), "Integer:15"},
        {"bitwise xor", Variant(12), Xor, Variant(10), "Integer:6"},
        {"boolean with int", Variant(true), And, Variant(6), "Integer:6"},
        {"int64", Variant(Int64(1) << 40 | 1), And, Variant(3), "Int64:1"},
        {"floats round", Variant(2.6), And, Variant(1), "Integer:1"},
        {"text boolean", Variant("True"), And, Variant(true), "Boolean:True"},
        {"text number", Variant("12"), And, Variant(10), "Integer:8"},
        {"bad text", Variant("x"), Or, Variant(true),
         "EVariantTypeCastError: Could not convert variant of type (UnicodeString) into type (Boolean)"},
        {"null and", Null(), And, Variant(true), "Null:"},
        {"and null", Variant(false), And, Null(), "Null:"},
        {"null or", Null(), Or, Variant(true), "Null:"},
        {"empty and boolean", Variant(), Or, Variant(true), "Boolean:True"},
        {"array", VarArrayOf({}), And, Variant(1), "EVariantInvalidOpError: Invalid variant operation"},
    });
}

// ~ acts as a logical not on booleans and boolean texts and as a bitwise not on integers: ~5 = -6,
// and ~0u is the LongWord 4294967295. Negation widens -INT32_MIN to Int64, turns a number text
// into a Double, and leaves Null and Unassigned unchanged.
TEST_F(VariantOps, UnaryOperators) {
    struct Case {
        const char* Name;
        Variant V;
        bool Negate; // else not
        const char* Expected;
    };
    const Case cases[] = {
        {"-int", Variant(5), true, "Integer:-5"},
        {"-min int", Variant(INT32_MIN), true, "Int64:2147483648"},
        {"-double", Variant(1.5), true, "Double:-1,5"},
        {"-single", Variant(1.5f), true, "Single:-1,5"},
        {"-currency", Variant(Currency(1.5)), true, "Currency:-1,5"},
        {"-text", Variant("2"), true, "Double:-2"},
        {"-null", Null(), true, "Null:"},
        {"-empty", Variant(), true, "Empty:"},
        {"not true", Variant(true), false, "Boolean:False"},
        {"not int", Variant(5), false, "Integer:-6"},
        {"not int64", Variant(Int64(0)), false, "Int64:-1"},
        {"not longword", Variant(0u), false, "LongWord:4294967295"},
        {"not text", Variant("False"), false, "Boolean:True"},
        {"not null", Null(), false, "Null:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Show(c.Negate ? -c.V : ~c.V), c.Expected);
    }
    EXPECT_THROW(-VarArrayOf({}), EVariantInvalidOpError);
    // The lowest scaled Currency has no positive counterpart, so negating it overflows.
    EXPECT_THROW(-Variant(Currency::FromScaled(INT64_MIN)), EVariantOverflowError);
}

// Traced: 1 + 2 = 3, 3 * 3 = 9, 9 - 1.5 = 7.5 as a Double, and 7.5 / 3 = 2.5; Null += 1 stays
// Null.
TEST_F(VariantOps, CompoundAssignment) {
    Variant v = 1;
    v += 2;
    v *= 3;
    v -= Variant(1.5);
    EXPECT_EQ(Show(v), "Double:7,5");
    v /= 3;
    EXPECT_EQ(Show(v), "Double:2,5");
    Variant n = Null();
    n += 1;
    EXPECT_TRUE(VarIsNull(n));
}

} // namespace
