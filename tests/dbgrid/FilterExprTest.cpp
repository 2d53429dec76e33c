// Filter-cell texts: what each text parses to, how a condition is shown, that the shown text
// parses back to the same condition, and the errors of malformed texts.

#include "lib/dbgrid/DBGridEhFilterExpr.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Turns the UTF-8 literals of the case tables into String, so the tables can stay plain char
// arrays while holding Cyrillic text.
String Q(const char* s) {
    return String::fromUtf8(s);
}

// A compact picture of an expression: "op1 operand1 [rel op2 operand2]", arrays as [a|b],
// strings in quotes, numbers and dates by their kind.
String OperandPicture(const Variant& v) {
    // Null is tested first, so an operand left unset, as in the blank-text case "0 null", pictures
    // as null and not as a quoted empty string.
    if (VarIsNull(v)) return u"null"_qs;
    if (VarIsArray(v)) {
        String s = u"["_qs;
        // Elements are walked over the array's own bounds, and a '|' goes before every element
        // whose index is above zero, so a two-element list from 0 to 1 pictures as [n:1|n:5].
        for (Integer i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) {
            if (i > 0) s += u'|';
            s += OperandPicture(v[i]);
        }
        return s + u']';
    }
    // Checked before the float test so a date gets its own d: picture; the fixed yyyy-mm-dd
    // pattern keeps the picture the same whatever date separator the format settings use.
    if (VarType(v) == varDate) return u"d:"_qs + FormatDateTime(u"yyyy-mm-dd hh:nn:ss"_qs, v.AsDateTime());
    // Numbers are written with invariant settings, so a value parsed as 1.5 under the comma
    // settings still pictures as n:1.5.
    if (VarIsFloat(v)) return u"n:"_qs + FloatToStr(v.AsExtended(), TFormatSettings::Invariant());
    // Everything else is quoted, including texts such as "now" or "True" that the parser keeps as
    // strings.
    return u'"' + VarToStr(v) + u'"';
}

// Operators appear as the enum ordinals listed above the case table; the second half is added only
// when a relation joins two conditions, so ">5 AND <10" pictures as "3 n:5 13 4 n:10".
String Picture(const TSTFilterExpressionEh& e) {
    String s = QString::number(e.Operator1) + u' ' + OperandPicture(e.Operand1);
    if (e.Relation != foNon)
        s += u' ' + QString::number(e.Relation) + u' ' + QString::number(e.Operator2) + u' ' +
             OperandPicture(e.Operand2);
    return s;
}

// The operand type is set before parsing because the same text parses differently per column kind:
// "1,5" is a list of numbers under botNumber, while "5" on a string column would stay text; def is
// the operator a bare value takes.
TSTFilterExpressionEh Parse(const String& text, TSTOperandTypeEh type,
                            TSTFilterDefaultOperatorEh def = fdoAuto) {
    TSTFilterExpressionEh e;
    e.ExpressionType = type;
    ParseSTFilterExpression(text, e, def);
    return e;
}

class FilterExprTest : public ::testing::Test {
protected:
    // Each test starts and ends under invariant settings, so comma settings switched on inside one
    // test cannot leak into the next.
    void SetUp() override { SetFormatSettings(TFormatSettings::Invariant()); }
    void TearDown() override { SetFormatSettings(TFormatSettings::Invariant()); }
    // A decimal comma, a space as thousands separator and day-first dotted dates; under these
    // "1,5" is one number, not a two-element list.
    static void UseRussianSettings() {
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.DecimalSeparator = u',';
        fs.ThousandSeparator = u' ';
        fs.DateSeparator = u'.';
        fs.ShortDateFormat = u"dd.mm.yyyy"_qs;
        SetFormatSettings(fs);
    }
};

// One parse expectation: the text, the column kind, the default operator for a bare value, and the
// expected picture.
struct ParseCase {
    const char* text;
    TSTOperandTypeEh type;
    TSTFilterDefaultOperatorEh def;
    const char* picture; // Picture() of the result
};

// Operator ordinals: 1 =, 2 <>, 3 >, 4 <, 5 >=, 6 <=, 7 LIKE, 8 NOT LIKE, 9 IN, 10 NOT IN,
// 11 NULL, 12 NOT NULL, 13 AND, 14 OR.
const ParseCase kParseCases[] = {
    {"abc", botString, fdoAuto, "7 \"abc\""},
    {"abc", botString, fdoContains, "7 \"%abc%\""},
    {"abc", botString, fdoBeginsWith, "7 \"abc%\""},
    {"abc", botString, fdoEndsWith, "7 \"%abc\""},
    {"abc", botString, fdoDoesntContain, "8 \"%abc%\""},
    {"%abc", botString, fdoBeginsWith, "7 \"%abc\""},
    {"John Smith", botString, fdoEqual, "1 \"John Smith\""},
    {"5", botNumber, fdoAuto, "1 n:5"},
    {"1,5", botNumber, fdoAuto, "9 [n:1|n:5]"},
    {"=5", botNumber, fdoAuto, "1 n:5"},
    {"<> 5", botNumber, fdoAuto, "2 n:5"},
    {"!=5", botNumber, fdoAuto, "2 n:5"},
    {">5", botNumber, fdoAuto, "3 n:5"},
    {"<5", botNumber, fdoAuto, "4 n:5"},
    {">= -2.5", botNumber, fdoAuto, "5 n:-2.5"},
    {"<=5", botNumber, fdoAuto, "6 n:5"},
    {"~ab%", botString, fdoAuto, "7 \"ab%\""},
    {"like 'ab%'", botString, fdoAuto, "7 \"ab%\""},
    {"!~ab", botString, fdoAuto, "8 \"ab\""},
    {"not like ab", botString, fdoAuto, "8 \"ab\""},
    {"in (1, 2)", botNumber, fdoAuto, "9 [n:1|n:2]"},
    {"IN('a', 'b''c')", botString, fdoAuto, "9 [\"a\"|\"b'c\"]"},
    {"in (a, b)", botString, fdoAuto, "9 [\"a\"|\" b\"]"},
    {"!In (3)", botNumber, fdoAuto, "10 n:3"},
    {"not in (3,4)", botNumber, fdoAuto, "10 [n:3|n:4]"},
    {"=Null", botNumber, fdoAuto, "11 null"},
    {"<>null", botString, fdoAuto, "12 null"},
    {">Null", botNumber, fdoAuto, "7 \">Null\""},
    {">5 AND <10", botNumber, fdoAuto, "3 n:5 13 4 n:10"},
    {">5 & <10", botNumber, fdoAuto, "3 n:5 13 4 n:10"},
    {">5 and <10", botNumber, fdoAuto, "3 n:5 13 4 n:10"},
    {"=1 | =2", botNumber, fdoAuto, "1 n:1 14 1 n:2"},
    {"=1 OR 2", botNumber, fdoAuto, "1 n:1 14 1 n:2"},
    {"abc OR x", botString, fdoAuto, "7 \"abc\" 14 7 \"x\""},
    {"=5 OR =Null", botNumber, fdoAuto, "1 n:5 14 11 null"},
    {"=5 OR in (6,7)", botNumber, fdoAuto, "1 n:5 14 9 [n:6|n:7]"},
    {"=5 (x", botNumber, fdoAuto, "7 \"=5 (x\""},
    {"in (1,2", botNumber, fdoAuto, "7 \"in (1,2\""},
    {"'O''Brien'", botString, fdoAuto, "7 \"O'Brien\""},
    {"= 'a AND b'", botString, fdoAuto, "1 \"a AND b\""},
    {"=now", botDateTime, fdoAuto, "1 \"now\""},
    {"=01/02/2024", botDateTime, fdoAuto, "1 d:2024-01-02 00:00:00"},
    {">= 01/02/2024 10:30:00", botDateTime, fdoAuto, "5 d:2024-01-02 10:30:00"},
    {"Иванов", botString, fdoAuto, "7 \"Иванов\""},
    {"= Пётр Иванович", botString, fdoAuto, "1 \"Пётр Иванович\""},
    {"~ Ив% or ~ Пе%", botString, fdoAuto, "7 \"Ив%\" 14 7 \"Пе%\""},
    {"True", botBoolean, fdoAuto, "1 \"True\""},
    // A bare list under an equality default means one of its values.
    {"Один,Два", botString, fdoEqual, "9 [\"Один\"|\"Два\"]"},
    {"1,2", botNumber, fdoNotEqual, "10 [n:1|n:2]"},
    {"=1 OR not like x%", botString, fdoAuto, "1 \"1\" 14 8 \"x%\""},
    {"   ", botString, fdoAuto, "0 null"},
};

// SCOPED_TRACE tags every failure with the text being parsed, since all cases run in one test.
TEST_F(FilterExprTest, ParsesEachFormOfText) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Picture(Parse(Q(c.text), c.type, c.def)), Q(c.picture));
    }
}

// With the decimal comma the comma binds into the number; an IN list still splits on commas, and
// quoting keeps a comma inside one element.
TEST_F(FilterExprTest, DecimalCommaMakesCommaPartOfANumber) {
    UseRussianSettings();
    EXPECT_EQ(Picture(Parse(u"1,5"_qs, botNumber)), u"1 n:1.5"_qs);
    // An IN list still separates by commas; a quoted element keeps its decimal comma.
    EXPECT_EQ(Picture(Parse(u"in ('1,5',2)"_qs, botNumber)), u"9 [n:1.5|n:2]"_qs);
    // Text columns keep lists.
    EXPECT_EQ(Picture(Parse(u"a,b"_qs, botString)), u"9 [\"a\"|\"b\"]"_qs);
}

// Only the message prefix is stored; the test appends the trimmed input text, which the parser's
// message is expected to end with.
struct ErrorCase {
    const char* text;
    TSTOperandTypeEh type;
    const char* message;
    // Defaults to fdoAuto so most cases give only three fields; the list cases that must fail
    // under a non-equality default set it.
    TSTFilterDefaultOperatorEh def = fdoAuto;
};

const ErrorCase kErrorCases[] = {
    {"'abc", botString, "Отсутствует кавычка: "},
    {"= 'a' OR 'b", botString, "Отсутствует кавычка: "},
    {"in 1,2", botNumber, "'(' пропущена: "},
    {"(5)", botNumber, "Ошибка в выражении: "},
    {">5 AND", botNumber, "Ошибка в выражении: "},
    {"OR 5", botNumber, "Ошибка в выражении: "},
    {"AND =5", botNumber, "Ошибка в выражении: "},
    {"=5 OR AND 6", botNumber, "Ошибка в выражении: "},
    {"Null", botNumber, "Пропущено выражение после оператора: "},
    {"=", botNumber, "Пропущено выражение после оператора: "},
    {"in ()", botNumber, "Пропущено выражение после оператора: "},
    {"=5 OR >", botNumber, "Пропущено выражение после оператора: "},
    {"=5 OR >Null", botNumber, "Пропущено выражение перед Null: "},
    {">5 <10", botNumber, "Пропущен AND или OR: "},
    {"= 'Пётр' или 'Иван'", botString, "Пропущен AND или OR: "},
    {"=1 OR =2 OR =3", botNumber, "Неверное выражение: "},
    {"=1 OR in (2) x", botNumber, "Неверное выражение: "},
    {"=1 OR (2)", botNumber, "Неверное выражение: "},
    // A list where one value is compared.
    {"=a,b", botString, "Пропущено выражение после оператора: "},
    {">1,2", botNumber, "Пропущено выражение после оператора: "},
    {"=1 OR <>a,b", botString, "Пропущено выражение после оператора: "},
    {"a,b", botString, "Ошибка в выражении: ", fdoBeginsWith},
    {"1,2", botNumber, "Ошибка в выражении: ", fdoGreaterThan},
    // "!" and NOT before anything but LIKE, IN or NULL leave what follows unread.
    {"!x", botString, "Ошибка в выражении: "},
    {"=1 OR !x", botNumber, "Неверное выражение: "},
    {"=1 OR not 5", botNumber, "Неверное выражение: "},
    {"=1 OR !", botNumber, "Ошибка в выражении: "},
    {"not in 5", botNumber, "'(' пропущена: "},
};

TEST_F(FilterExprTest, MalformedTextsFailWithTheirMessageAndTheText) {
    for (const auto& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        // A conversion error is caught before the general Exception branch so it is reported as a
        // failure: these texts must fail on their syntax, not on converting an operand.
        try {
            Parse(Q(c.text), c.type, c.def);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            ADD_FAILURE() << "conversion error " << e.what();
        } catch (const Exception& e) {
            // The text is trimmed, so surrounding spaces typed in the cell do not appear in the
            // expected message.
            EXPECT_EQ(e.Message(), Q(c.message) + Trim(Q(c.text)));
        }
    }
}

// Here the syntax is valid but the operand does not convert to the column's kind, which must raise
// EConvertError rather than a syntax error.
TEST_F(FilterExprTest, OperandThatDoesNotConvertIsRefused) {
    EXPECT_THROW(Parse(u">abc"_qs, botNumber), EConvertError);
    EXPECT_THROW(Parse(u"in (1, x)"_qs, botNumber), EConvertError);
    EXPECT_THROW(Parse(u"=32/13/2024"_qs, botDateTime), EConvertError);
}

// A single comparison shows with a space after the operator ("= 5.5") while Null comparisons show
// without one ("=Null"); an expression of kind botNon shows as an empty string.
TEST_F(FilterExprTest, DisplayText) {
    TSTFilterExpressionEh e;
    e.ExpressionType = botNumber;
    e.Operator1 = foEqual;
    e.Operand1 = 5.5;
    e.Relation = foOR;
    e.Operator2 = foNull;
    EXPECT_EQ(STFilterExpressionAsText(e), u"= 5.5 OR =Null"_qs);
    e.ExpressionType = botNon;
    EXPECT_EQ(STFilterExpressionAsText(e), String());
    EXPECT_EQ(STFilterOperatorAsText(foIn, VarArrayOf({u"a"_qs, u"b"_qs})), u"In ('a','b')"_qs);
    EXPECT_EQ(STFilterOperatorAsText(foNotIn, 3.0), u"!In (3)"_qs);
    EXPECT_EQ(STFilterOperatorAsText(foNotNull, Null()), u"<>Null"_qs);
    EXPECT_EQ(STFilterOperatorAsText(foLike, u"ab%"_qs), u"~ 'ab%'"_qs);
    EXPECT_EQ(STFilterValueAsText(u"O'Brien"_qs), u"'O''Brien'"_qs);
    // Under the invariant settings a date shows month first, the same form the case table parses
    // back to 2024-01-02.
    EXPECT_EQ(STFilterValueAsText(Variant::FromDate(EncodeDate(2024, 1, 2))), u"01/02/2024"_qs);
}

// Every text parses, shows, and parses back to the same condition and the same shown text.
TEST_F(FilterExprTest, ShownTextParsesBackToTheSameCondition) {
    struct RoundTrip {
        const char* text;
        TSTOperandTypeEh type;
        bool russian;
    };
    const RoundTrip cases[] = {
        {"=5", botNumber, false},
        {">5 AND <10", botNumber, false},
        {"in (1,2.5,3)", botNumber, false},
        {"!In (3)", botNumber, false},
        {"=Null", botNumber, false},
        {"<>Null OR =5", botNumber, false},
        {"=1 OR =2", botNumber, false},
        {"'O''Brien'", botString, false},
        {"in ('a''b','c,d',' x')", botString, false},
        {"= 'a AND b'", botString, false},
        {"!~ 'x%' AND <> 'y'", botString, false},
        {"= ' lead'", botString, false},
        {"~ 'Ив%' OR = 'Пётр'", botString, false},
        {">= 01/02/2024 10:30:00", botDateTime, false},
        {"=01/02/2024 OR =Null", botDateTime, false},
        {"=now", botDateTime, false},
        {"=True", botBoolean, false},
        {">Null", botNumber, false},
        {"=5 (x", botNumber, false},
        {">Null", botDateTime, false},
        {"= 0.30000000000000004", botNumber, false},
        {"in (0.1,0.30000000000000004)", botNumber, false},
        {"=1,5", botNumber, true},
        {"in ('1,5','2,25')", botNumber, true},
        {">= 02.01.2024 10:30:00", botDateTime, true},
    };
    // Settings are chosen per case because the comma cases need the comma settings and every other
    // case must run under invariant ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.russian)
            UseRussianSettings();
        else
            SetFormatSettings(TFormatSettings::Invariant());
        const TSTFilterExpressionEh e1 = Parse(Q(c.text), c.type);
        const String shown = STFilterExpressionAsText(e1);
        // Guards against a vacuous pass where an empty shown text would parse to an empty
        // condition on both sides.
        ASSERT_FALSE(shown.isEmpty());
        const TSTFilterExpressionEh e2 = Parse(shown, c.type);
        EXPECT_EQ(Picture(e2), Picture(e1)) << shown.toStdString();
        // Showing the reparsed condition must give the same text again, so the shown form is
        // stable after one round.
        EXPECT_EQ(STFilterExpressionAsText(e2), shown);
    }
}

// Whatever the column's kind and the operator a bare value takes, the text a condition is
// shown in, typed again, gives that condition (a pattern is not widened by a second "%").
TEST_F(FilterExprTest, ShownTextTypedAgainUnderEveryDefaultOperator) {
    // Mixed texts, some valid only for certain column kinds or defaults; each is tried under every
    // kind and default operator.
    const char* const texts[] = {"N",      "abc",     "%ab",        "ab%",       "5",          "1.5",
                                 "a b",    "a,b",     "01/02/2024", "True",      "=5",         "~ 'x%'",
                                 "!~ 'x'", "=Null",   "<>Null",     "in (1,2)",  ">5 AND <10", ">Null",
                                 "=5 (x",  "N (x",    "'O''Brien'", "N OR =x",   "!In (3)",    "a%b"};
    const TSTOperandTypeEh types[] = {botString, botNumber, botDateTime, botBoolean};
    for (const TSTOperandTypeEh type : types)
        for (int d = fdoAuto; d <= fdoDoesntContain; ++d)
            for (const char* text : texts) {
                const auto def = TSTFilterDefaultOperatorEh(d);
                TSTFilterExpressionEh typed;
                try {
                    typed = Parse(Q(text), type, def);
                } catch (const Exception&) {
                    // Only texts that parse under this combination are checked; a refusal here is
                    // expected, not a failure.
                    continue; // not a condition on this column
                }
                const String shown = STFilterExpressionAsText(typed);
                // The trace is set after the shown text is known, so a failure reports both what
                // was typed and what was shown.
                SCOPED_TRACE(testing::Message() << "type " << type << ", default " << d << ", typed " << text
                                                << ", shown " << shown.toStdString());
                // Unlike the first parse, an exception on reparsing the shown text is a failure: a
                // shown condition must always be typeable again.
                try {
                    EXPECT_EQ(Picture(Parse(shown, type, def)), Picture(typed));
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.Message().toStdString();
                }
            }
}

// Shown and applied, a number keeps every digit it needs to be itself.
TEST_F(FilterExprTest, NumbersKeepTheirLastDigits) {
    SetFormatSettings(TFormatSettings::Invariant());
    // 0.1 + 0.2 is not exactly 0.3 in binary; telling them apart takes 17 significant digits.
    const double x = 0.1 + 0.2; // 0.30000000000000004
    for (const double v : {x, 1.0 / 3.0, 123456789.12345679, 0.3, 5.0}) {
        SCOPED_TRACE(v);
        TSTFilterExpressionEh e;
        e.ExpressionType = botNumber;
        e.Operator1 = foEqual;
        e.Operand1 = Variant(v);
        const TSTFilterExpressionEh back = Parse(STFilterExpressionAsText(e), botNumber);
        // Exact equality: the shown text must carry enough digits for the parsed value to be the
        // same double.
        EXPECT_EQ(double(back.Operand1.AsExtended()), v);
        Double read = 0;
        // STFilterFloatText must give text that reads back to exactly the same double, while
        // staying short where it can: 0.3 stays "0.3" and the sum keeps all of its digits.
        EXPECT_TRUE(TryStrToFloat(STFilterFloatText(v, TFormatSettings::Invariant()), read,
                                  TFormatSettings::Invariant()));
        EXPECT_EQ(read, v);
    }
    EXPECT_EQ(STFilterFloatText(0.3, TFormatSettings::Invariant()), u"0.3"_qs);
    EXPECT_EQ(STFilterFloatText(x, TFormatSettings::Invariant()), u"0.30000000000000004"_qs);
}

// Text, integer, float, timestamp and boolean fields each map to their operand kind; a blob gets
// botNon, which is not a filterable kind.
TEST_F(FilterExprTest, FieldTypesMapToOperandTypes) {
    EXPECT_EQ(FieldTypeToSTOperandType(ftWideString), botString);
    EXPECT_EQ(FieldTypeToSTOperandType(ftLargeint), botNumber);
    EXPECT_EQ(FieldTypeToSTOperandType(ftSingle), botNumber);
    EXPECT_EQ(FieldTypeToSTOperandType(ftTimeStamp), botDateTime);
    EXPECT_EQ(FieldTypeToSTOperandType(ftBoolean), botBoolean);
    EXPECT_EQ(FieldTypeToSTOperandType(ftBlob), botNon);
}

} // namespace
