/*
 * Exercises the expression parser of the in-memory tables as a filter and as an aggregate: a LIKE
 * table, Null rules, case and partial-compare options, arithmetic, text and date functions, error
 * messages, aggregates over records views, and a fast filter path checked against full tree
 * evaluation. The fixture builds a fresh nine-column store in SetUp. Rec fills a record's columns
 * by position. Eval and InFilter each build a new parser with no dataset, set the options, parse,
 * and evaluate against one record. The TESTs outside the fixture make their own stores with
 * MakeStore and AddRec and compare two routes to the same answer.
 */
#include "StoreFixture.h"

#include "platform/db/DB.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One row of the LIKE table shared by MatchTable and FilterAnswersAsTheMatch; Expected is the
// answer LikeMatch must give for Value against Pattern.
struct LikeCase {
    const char* Value;
    const char* Pattern;
    bool IgnoreCase;
    bool Expected;
};

class MemExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rec fills columns by position in this order, Name at 0 through D at 8, and leaves the
        // columns it is not given Null. The store is rebuilt for every test, so
        // AggregatesOverViewRows starts from no rows.
        md = MakeStore({{"Name", ftString},
                        {"Qty", ftInteger},
                        {"Price", ftFloat},
                        {"Tax", ftFloat},
                        {"First", ftString},
                        {"Id", ftInteger},
                        {"Flag", ftBoolean},
                        {"Pad", ftString},
                        {"D", ftDateTime}});
    }
    TMemoryRecordEh* Rec(std::initializer_list<Variant> values) { return AddRec(md.get(), values); }
    // Evaluate returns the raw Variant, so a Null result stays visible here, whereas InFilter
    // folds it into an answer.
    Variant Eval(const char* expr, TMemoryRecordEh* r, TFilterOptions opts = {}) {
        TDataSetExprParserEh p(nullptr, dsptFilterEh);
        p.SetFilterOptions(opts);
        p.ParseExpression(QString::fromUtf8(expr));
        return p.Evaluate(r);
    }
    // IsCurRecordInFilter answers a bool; as FiltersAndNullRules shows, a Null result counts as
    // not in the filter rather than raising.
    bool InFilter(const char* expr, TMemoryRecordEh* r, TFilterOptions opts = {}) {
        TDataSetExprParserEh p(nullptr, dsptFilterEh);
        p.SetFilterOptions(opts);
        p.ParseExpression(QString::fromUtf8(expr));
        return p.IsCurRecordInFilter(r);
    }
    std::unique_ptr<TMemTableDataEh> md;
};

} // namespace

// "_" stands for exactly one character and "%" for any run, the empty one included, and the whole
// value must be matched. Worked case: "xxabyyab" against "xx%ab%" takes "xx" as the prefix, finds
// "ab" at the third character, and the final "%" takes the rest.
const LikeCase LikeCases[] = {
        {"abc", "a_c", false, true},
        {"ac", "a_%c", false, true}, // "_%" is absorbed into "%"
        {"", "%", false, true},
        {"", "", false, true},
        {"x", "", false, false},
        {"xxabyyab", "xx%ab%", false, true},
        {"abc", "%bd", false, false},
        {"abcabc", "%abc", false, true},
        {"ab", "a%b", false, true},
        {"axxb", "a%b", false, true},
        {"Anna", "a%", true, true},
        {"Anna", "a%", false, false},
        // A pattern remainder after the value is used up matches only when it is a lone "%".
        {"a", "a%b", false, false},
        {"a", "a%", false, true},
        // The last segment may not overlap what was already matched.
        {"abcd", "ab%bcd", false, false},
        {"abbcd", "ab%bcd", false, true},
        // A literal "%" or "_" in the value is not taken for the wildcard.
        {"a%xc", "a%c", false, true},
        {"a_xc", "a_%c", false, true},
        {"abc", "abcd", false, false},
        {"abcd", "abc", false, false},
        {"\xc3\xa9t\xc3\xa9", "_t_", false, true},
        {"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", "\xd0\x81%", false, true},
        {"\xd0\xb5\xd0\xbb\xd0\xba\xd0\xb0", "\xd0\x95%", true, true},
};

TEST(MemExprLike, MatchTable) {
    for (const LikeCase& c : LikeCases)
        EXPECT_EQ(TDataSetExprParserEh::LikeMatch(QString::fromUtf8(c.Value), QString::fromUtf8(c.Pattern),
                                                  c.IgnoreCase),
                  c.Expected)
            << c.Value << " LIKE " << c.Pattern;
    // WildPos gives the 1-based position of the first place the pattern fits: "a_y" fits "aby"
    // starting at the third character of "xxabyy", so the answer is 3. No fit gives 0.
    EXPECT_EQ(TDataSetExprParserEh::WildPos(QStringLiteral("xxabyy"), QStringLiteral("a_y")), 3);
    EXPECT_EQ(TDataSetExprParserEh::WildPos(QStringLiteral("xx"), QStringLiteral("a_y")), 0);
}

// A filter's LIKE reads single-byte and wide values in place and keeps the folded pattern: it
// answers as LikeMatch does, also with one parser going from pattern to pattern.
TEST(MemExprLike, FilterAnswersAsTheMatch) {
    // One single-byte column and one wide column, so the filter's in-place LIKE is tried on both
    // stored forms.
    auto md = MakeStore({{"A", ftString}, {"W", ftWideString}});
    // One parser is reused for every pattern and option, so a folded pattern kept from the
    // previous parse would show as a wrong answer.
    TDataSetExprParserEh p(nullptr, dsptFilterEh);
    for (const char* column : {"A", "W"})
        for (const LikeCase& c : LikeCases) {
            // The same text goes into both columns; the patterns hold no quote, so splicing them
            // into the expression below needs no escaping.
            TMemoryRecordEh* r = AddRec(md.get(), {String::fromUtf8(c.Value), String::fromUtf8(c.Value)});
            p.SetFilterOptions(c.IgnoreCase ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
            p.ParseExpression(String::fromLatin1(column) + QStringLiteral(" LIKE '") + String::fromUtf8(c.Pattern) +
                              QStringLiteral("'"));
            // The expected answer is taken from the value read back out of the record, so the
            // check still holds if storing it in the single-byte column changes the text.
            const bool expected = TDataSetExprParserEh::LikeMatch(VarToStr(r->GetDataValue(column[0] == 'A' ? 0 : 1, dvvValueEh)),
                                                                  String::fromUtf8(c.Pattern), c.IgnoreCase);
            EXPECT_EQ(p.IsCurRecordInFilter(r), expected) << column << ": " << c.Value << " LIKE " << c.Pattern;
        }
}

TEST_F(MemExprTest, FiltersAndNullRules) {
    // Name "Anna", Qty 7, Price 10, Tax 2, First "Jo", Id 2, Flag true; Pad and D stay Null. So
    // "Price + Tax = 12" is 10 + 2, and "Qty * 2 = 14" is 7 * 2.
    TMemoryRecordEh* full = Rec({AnsiString("Anna"), 7, 10.0, 2.0, AnsiString("Jo"), 2, true});
    // Every column Null: a number comparison gives not in the filter, while a text compares as the
    // empty text.
    TMemoryRecordEh* nulls = Rec({});
    struct Case {
        const char* Expr;
        TMemoryRecordEh* R;
        bool Expected;
    } cases[] = {
        {"Qty > 5", full, true},
        {"Qty > 5", nulls, false},
        {"Name = ''", nulls, true}, // texts: Null compares as the empty text
        {"Name IS NULL", nulls, true},
        {"Name IS NOT NULL", full, true},
        {"Id IN (1, 2, 3)", full, true},
        {"Id IN (4, 5)", full, false},
        {"Id NOT IN (4, 5)", full, true},
        {"Name LIKE 'A%' AND Qty > 5", full, true},
        {"Name LIKE 'A%' AND Qty > 7", full, false},
        {"Qty * 2 = 14 OR Price < 0", full, true},
        {"Price + Tax = 12", full, true},
        {"UPPER(SUBSTRING(Name, 1, 2)) = 'AN'", full, true},
        {"Qty >= 7 AND Qty <= 7 AND Qty <> 8", full, true},
        // A Null result is "not in the filter", never an error.
        {"Flag", nulls, false},
        {"Flag AND Qty > 1", nulls, false},
        {"NOT Flag", nulls, false},
        {"Flag", full, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InFilter(c.Expr, c.R), c.Expected) << c.Expr;
}

// Only Name is set, to "Anna"; the cases compare it under each filter option.
TEST_F(MemExprTest, CaseOptionsAndPartialCompare) {
    TMemoryRecordEh* r = Rec({AnsiString("Anna")});
    EXPECT_TRUE(InFilter("Name LIKE 'a%'", r, TFilterOptions{foCaseInsensitive}));
    EXPECT_FALSE(InFilter("Name LIKE 'a%'", r));
    EXPECT_TRUE(InFilter("Name = 'ANNA'", r, TFilterOptions{foCaseInsensitive}));
    EXPECT_FALSE(InFilter("Name = 'ANNA'", r));
    // A trailing "*" compares the leading characters only.
    EXPECT_TRUE(InFilter("Name = 'An*'", r));
    EXPECT_FALSE(InFilter("Name = 'Ab*'", r));
    // "<>" with a trailing "*" is the negation of the partial compare: "Anna" does not start with
    // "Ab", so the record is in.
    EXPECT_TRUE(InFilter("Name <> 'Ab*'", r));
    // With foNoPartialCompare the "*" is taken as a literal character, so "Anna" no longer equals
    // "An*".
    EXPECT_FALSE(InFilter("Name = 'An*'", r, TFilterOptions{foNoPartialCompare}));
}

TEST_F(MemExprTest, ArithmeticAndFunctions) {
    // Only Tax (2.0) and Pad ("x") are set; the other columns are Null.
    TMemoryRecordEh* nulls = Rec({Null(), Null(), Null(), 2.0, Null(), Null(), Null(), AnsiString("x")});
    // Name "xxAnnaxx", Qty 3, Price 1.5, Tax Null, First "Jo", Id 1, Flag false, Pad "x", and D a
    // date-time that the date-part cases below take apart.
    TMemoryRecordEh* r =
        Rec({AnsiString("xxAnnaxx"), 3, 1.5, Null(), AnsiString("Jo"), 1, false, AnsiString("x"),
             VarFromDateTime(EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 0))});
    // A Null operand makes the whole sum Null, even when the other side (Tax 2.0) has a value.
    EXPECT_TRUE(Eval("Price + Tax", nulls).IsNull());
    EXPECT_TRUE(Eval("Price + Price", nulls).IsNull());
    // For texts, a Null First joins as the empty text, giving " ", unlike the numbers above.
    EXPECT_EQ(VarToStr(Eval("First + ' '", nulls)), QStringLiteral(" "));
    EXPECT_EQ(VarToStr(Eval("First + '-' + Name", r)), QStringLiteral("Jo-xxAnnaxx"));
    // 3 * 1.5 - 1 = 3.5.
    EXPECT_DOUBLE_EQ(Eval("Qty * Price - 1", r).AsDouble(), 3.5);
    // Integer Qty 3 divided by 2 gives 1.5, so "/" is not integer division.
    EXPECT_DOUBLE_EQ(Eval("Qty / 2", r).AsDouble(), 1.5);

    // SUBSTRING counts from 1 and a start past the end gives the empty text. "TRIM(Name,
    // UPPER(Pad))" trims "X" from "xxAnnaxx" and removes nothing, so the trim characters are
    // matched by case.
    struct TextCase {
        const char* Expr;
        const char* Expected;
    } texts[] = {
        {"TRIM('  ab  ')", "ab"},
        {"TRIMLEFT('xxab', 'x')", "ab"},
        {"TRIMRIGHT('abxx', 'x')", "ab"},
        {"TRIM('ab', 'xy')", "ab"},
        {"TRIM('xxx', 'x')", ""},
        {"SUBSTRING('abcdef', 3)", "cdef"},
        {"SUBSTRING('abcdef', 3, 2)", "cd"},
        {"SUBSTRING('abc', 5)", ""},
        {"UPPER('abc')", "ABC"},
        {"LOWER('ÀBC')", "àbc"},
        {"TRIM(Name, UPPER(Pad))", "xxAnnaxx"},
        {"TRIM(Name, Pad)", "Anna"},
        {"UPPER(SUBSTRING(Name, 3, 2))", "AN"},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(VarToStr(Eval(c.Expr, r)), QString::fromUtf8(c.Expected)) << c.Expr;
    // A function of a Null argument gives Null rather than a text.
    EXPECT_TRUE(Eval("UPPER(First)", nulls).IsNull());

    struct IntCase {
        const char* Expr;
        int Expected;
    } parts[] = {{"YEAR(D)", 2024}, {"MONTH(D)", 5},   {"DAY(D)", 17},
                 {"HOUR(D)", 13},   {"MINUTE(D)", 45}, {"SECOND(D)", 30}};
    for (const IntCase& c : parts)
        EXPECT_EQ(Eval(c.Expr, r).AsInteger(), c.Expected) << c.Expr;
    // Date-times are counted in days, so DATE keeps the whole days and equals EncodeDate of the
    // same day.
    EXPECT_DOUBLE_EQ(Eval("DATE(D)", r).AsDouble(), EncodeDate(2024, 5, 17));
    EXPECT_NEAR(Eval("TIME(D)", r).AsDouble(), EncodeTime(13, 45, 30, 0), 1e-9);
    EXPECT_TRUE(Eval("YEAR(D)", nulls).IsNull());
    // The tolerance 1.0 / 24 is one hour in days, leaving room for the time between the call and
    // Now.
    EXPECT_NEAR(Eval("GETDATE()", r).AsDouble(), Now(), 1.0 / 24);
}

TEST_F(MemExprTest, EvaluationErrors) {
    TMemoryRecordEh* r = Rec({AnsiString("a")});
    // The messages keep the function name as written ("trim" stays lower-case); FOO is an unknown
    // function.
    struct Case {
        const char* Expr;
        const char* Message;
    } cases[] = {
        {"SUBSTRING(Name)", "Incorrect number of arguments in function <SUBSTRING>"},
        {"trim(Name, 'a', 'b')", "Incorrect number of arguments in function <trim>"},
        {"FOO(1) = 1", "Unsupported function: FOO"},
    };
    for (const Case& c : cases) {
        try {
            Eval(c.Expr, r);
            // Reached only when Eval returned normally, so a case that does not raise is reported
            // rather than passing silently.
            ADD_FAILURE() << c.Expr << " did not fail";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message)) << c.Expr;
        }
    }
    // A syntax error keeps the tree compiled before.
    TDataSetExprParserEh p(nullptr, dsptFilterEh);
    p.ParseExpression(QStringLiteral("Name = 'a'"));
    // The failed parse raises EDatabaseError and leaves the tree from the line above in place.
    EXPECT_THROW(p.ParseExpression(QStringLiteral("Name = ")), EDatabaseError);
    EXPECT_TRUE(p.HasData());
    EXPECT_TRUE(p.IsCurRecordInFilter(r));
    // Nothing compiled: not in the filter.
    TDataSetExprParserEh empty(nullptr, dsptFilterEh);
    // A parser that never compiled anything answers not in the filter instead of raising.
    EXPECT_FALSE(empty.IsCurRecordInFilter(r));
}

// The view is attached to the fixture's store and follows the records added to it later. The
// lambda builds a fresh aggregate-mode parser on each call.
TEST_F(MemExprTest, AggregatesOverViewRows) {
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    auto agg = [&view](const char* expr) {
        TDataSetExprParserEh p(nullptr, dsptAggregateEh);
        p.ParseExpression(QString::fromUtf8(expr));
        return p.CalcAggregateValue(&view);
    };
    // Over no rows: Null, and the counts are 0.
    EXPECT_TRUE(agg("SUM(Qty)").IsNull());
    EXPECT_TRUE(agg("MIN(Qty)").IsNull());
    EXPECT_TRUE(agg("AVG(Qty)").IsNull());
    EXPECT_EQ(agg("COUNT(Qty)"), Variant(0));
    EXPECT_EQ(agg("COUNT(*)"), Variant(0));

    // Three rows with Qty 2, Null and 4, so SUM is 6, COUNT(Qty) is 2 and COUNT(*) is 3.
    Rec({AnsiString("b"), 2});
    Rec({AnsiString("c"), Null()});
    Rec({AnsiString("a"), 4});
    EXPECT_EQ(agg("SUM(Qty)").AsInteger(), 6);
    EXPECT_EQ(agg("COUNT(Qty)").AsInteger(), 2);
    EXPECT_EQ(agg("COUNT(*)").AsInteger(), 3);
    // The mean of the non-Null values; MIN skips Nulls as MAX does.
    EXPECT_DOUBLE_EQ(agg("AVG(Qty)").AsDouble(), 3.0);
    EXPECT_EQ(agg("MAX(Qty)").AsInteger(), 4);
    EXPECT_EQ(agg("MIN(Qty)").AsInteger(), 2);
    EXPECT_EQ(VarToStr(agg("MIN(Name)")), QStringLiteral("a"));
    EXPECT_EQ(VarToStr(agg("MAX(Name)")), QStringLiteral("c"));
    // Aggregates combine in arithmetic: 6 / 3 = 2.0, since COUNT(*) counts the Null row.
    EXPECT_DOUBLE_EQ(agg("SUM(Qty) / COUNT(*)").AsDouble(), 2.0);
    // Qty * 2 on the Null row is Null and skipped: (2 + 4) * 2 = 12.
    EXPECT_EQ(agg("SUM(Qty * 2)").AsInteger(), 12);
    // SUM takes one argument; a second one raises.
    EXPECT_THROW(agg("SUM(Qty, Qty)"), Exception);
    // Without a view an aggregate is Null.
    TDataSetExprParserEh p(nullptr, dsptAggregateEh);
    p.ParseExpression(QStringLiteral("SUM(Qty)"));
    // With no view to read, the aggregate gives Null and does not raise.
    EXPECT_TRUE(p.CalcAggregateValue(nullptr).IsNull());
}

TEST_F(MemExprTest, FloatAggregatesOverASortedView) {
    // Enough rows to read well past the rows fetched ahead; one Null that is skipped.
    for (int i = 0; i < 60; ++i)
        Rec({AnsiString(QByteArray(1, char('a' + (i * 7) % 26))), i,
             i == 30 ? Null() : Variant(0.1 * ((i * 13) % 60))});
    // Sorted by Name and then Qty, so rows are read in an order other than insertion order.
    TRecordsViewEh view;
    view.SetMemTableData(md.get());
    view.SetSortOrder(QStringLiteral("Name; Qty"));
    // The reference sum is added in the view's row order, the order the aggregate is expected to
    // follow, which is why the doubles can be compared exactly below.
    double sum = 0;
    int n = 0;
    for (int i = 0; i < view.Count(); ++i) {
        const Variant v = view.Rec(i)->GetDataValue(2, dvvValueEh);
        if (v.IsNull()) continue;
        sum += v.AsDouble();
        ++n;
    }
    auto agg = [&view](const char* expr) {
        TDataSetExprParserEh p(nullptr, dsptAggregateEh);
        p.ParseExpression(QString::fromUtf8(expr));
        return p.CalcAggregateValue(&view);
    };
    // A sum over a float column comes back as a double.
    EXPECT_EQ(agg("SUM(Price)").VType(), varDouble);
    EXPECT_EQ(agg("SUM(Price)").AsDouble(), sum);
    EXPECT_EQ(agg("AVG(Price)").AsDouble(), sum / n);
    // 60 rows less the one Null at i == 30.
    EXPECT_EQ(agg("COUNT(Price)").AsInteger(), 59);
}

// A filter of comparisons joined by AND, OR and NOT reads stored numbers in place; it must
// answer exactly as the tree evaluation does (Evaluate), errors included, over every kind of
// stored value: Null, negatives, floats against integers, NaN, 64-bit integers, texts, dates.
TEST(MemExprFilterChain, AnswersAsTheTree) {
    auto md = MakeStore({{"I", ftInteger},
                         {"F", ftFloat},
                         {"S", ftSmallint},
                         {"L", ftLargeint},
                         {"V", ftVariant},
                         {"T", ftString}});
    const double nan = std::nan("");
    // Record 0 is all Null. Record 4 holds NaN in F and a date-time in V; V also takes texts,
    // 64-bit integers, a boolean and a Currency across the records.
    std::vector<TMemoryRecordEh*> recs = {
        AddRec(md.get(), {}),
        AddRec(md.get(), {5, 5.0, -3, Int64(5), 5, AnsiString("5")}),
        AddRec(md.get(), {-7, -0.5, 0, Int64(1000000000000), 4.5, AnsiString("abc")}),
        AddRec(md.get(), {500, 500.01, 500, Int64(-1), AnsiString("10"), AnsiString("")}),
        AddRec(md.get(), {0, nan, 4, Null(), VarFromDateTime(45000.5), Null()}),
        AddRec(md.get(), {4, 4.5, 5, Int64(500), Int64(5), AnsiString("x")}),
        AddRec(md.get(), {Null(), -3.0, Null(), Int64(0), true, AnsiString("a")}),
        AddRec(md.get(), {1, 0.0, 1, Int64(4), Variant(Currency(4.5)), AnsiString("b")}),
    };
    // Each of 5 fields, 6 operators and 5 numbers, on both sides of the operator: 300 plain
    // comparisons.
    std::vector<std::string> exprs;
    for (const char* field : {"I", "F", "S", "L", "V"})
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
            for (const char* number : {"5", "-3", "4.5", "500", "0"}) {
                exprs.push_back(std::string(field) + " " + op + " " + number);
                exprs.push_back(std::string(number) + " " + op + " " + field);
            }
    for (const char* e : {"I < 5 AND F > 0", "I < 5 OR F > 0", "NOT (I = 5) OR F <= -0.5",
                          "NOT (I > 0 AND (F < 1 OR T LIKE 'a%'))", "I IN (5, 500) AND F > 1",
                          "T = 'abc' OR I >= 500", "S > 0 AND T IS NULL", "I > 1 AND I + 1 > 2",
                          "I = S OR NOT F = 4.5", "(I > 0 OR S > 0) AND NOT (F < 0 OR L > 100)",
                          "T > 3 AND I > 0", "V > 4 OR T <> ''", "I", "I = 5 AND I", "NOT (V < 5)"})
        exprs.push_back(e);

    // Both parsers get the same text: chain is checked through IsCurRecordInFilter, tree through
    // Evaluate.
    TDataSetExprParserEh chain(nullptr, dsptFilterEh);
    TDataSetExprParserEh tree(nullptr, dsptFilterEh);
    for (const std::string& e : exprs) {
        const String text = String::fromStdString(e);
        chain.ParseExpression(text);
        tree.ParseExpression(text);
        for (size_t r = 0; r < recs.size(); ++r) {
            bool expected = false, failed = false;
            try {
                const Variant v = tree.Evaluate(recs[r]);
                // A Null or Empty result counts as not in the filter, matching what the filter
                // answers.
                expected = !v.IsNull() && !v.IsEmpty() && v.AsBoolean();
            } catch (const Exception&) {
                failed = true;
            }
            // Where the tree raises, the filter must raise too rather than give an answer.
            if (failed)
                EXPECT_THROW(chain.IsCurRecordInFilter(recs[r]), Exception) << e << ", record " << r;
            else
                EXPECT_EQ(chain.IsCurRecordInFilter(recs[r]), expected) << e << ", record " << r;
        }
        // The test other threads may run answers the same, or leaves the record (-1): always
        // where the tree fails.
        if (const auto shared = chain.SharedFilterTest(md->DataStruct()))
            for (size_t r = 0; r < recs.size(); ++r) {
                // 1 is in and 0 is out; a negative answer leaves the record to the full evaluation
                // and is skipped.
                const int v = shared(recs[r]);
                if (v < 0) continue;
                Variant want;
                // Wherever the shared test gave an answer, the tree must evaluate without raising.
                ASSERT_NO_THROW(want = tree.Evaluate(recs[r])) << e << ", record " << r;
                EXPECT_EQ(v == 1, !want.IsNull() && !want.IsEmpty() && want.AsBoolean()) << e << ", record " << r;
            }
    }
    // Only number comparisons are shared; a text, LIKE or arithmetic test is not.
    for (const auto& [expr, shared] : std::vector<std::pair<const char*, bool>>{{"I < 5 AND F > 0", true},
                                                                               {"NOT (I = 5) OR F <= -0.5", true},
                                                                               {"T = 'abc' OR I >= 500", false},
                                                                               {"I > 1 AND I + 1 > 2", false}}) {
        chain.ParseExpression(QString::fromLatin1(expr));
        // A test is offered only for the number-only expressions; the text, LIKE and arithmetic
        // ones give an empty function.
        EXPECT_EQ(bool(chain.SharedFilterTest(md->DataStruct())), shared) << expr;
    }

    // A few answers fixed by hand: Null orders below every number, an integer equals the same
    // float, NaN follows the variant rules.
    struct Case {
        const char* Expr;
        size_t Rec;
        bool Expected;
    } cases[] = {
        {"I < 5", 0, true},      {"5 > I", 0, true},   {"I >= -3", 0, false}, {"I <> 0", 0, true},
        {"F = 5", 1, true},      {"S = -3", 1, true},  {"I < -3", 2, true},   {"-3 > I", 2, true},
        {"F > 500", 3, true},    {"L > 500", 2, true}, {"V > 4", 2, true},    {"NOT (I = 5)", 1, false},
        {"I < 5 AND F > 0", 5, true}, {"I < 5 AND F > 0", 6, false},
    };
    // Worked answers: record 0 has I Null, below every number, so "I >= -3" is false and "I <> 0"
    // is true. Record 5 (I 4, F 4.5) passes "I < 5 AND F > 0". Record 6 (I Null, F -3.0) meets "I
    // < 5" but fails "F > 0".
    for (const Case& c : cases) {
        chain.ParseExpression(QString::fromLatin1(c.Expr));
        EXPECT_EQ(chain.IsCurRecordInFilter(recs[c.Rec]), c.Expected) << c.Expr << ", record " << c.Rec;
    }
}

// The chain reads columns by position: one parser run over records of two stores that hold the
// columns in different orders reads each record's own column.
TEST(MemExprFilterChain, FollowsTheRecordsStructure) {
    // The same two columns in opposite positions, so a column position learnt from one store is
    // wrong for the other.
    auto ab = MakeStore({{"A", ftInteger}, {"B", ftInteger}});
    auto ba = MakeStore({{"B", ftInteger}, {"A", ftInteger}});
    TMemoryRecordEh* r1 = AddRec(ab.get(), {1, 9});
    // Values go in by position: in ba this makes B 1 and A 9, so "A < 5" fails for r2 while r1 (A
    // 1, B 9) passes.
    TMemoryRecordEh* r2 = AddRec(ba.get(), {1, 9});
    TDataSetExprParserEh p(nullptr, dsptFilterEh);
    p.ParseExpression(QStringLiteral("A < 5 AND B > 5"));
    // The second pass shows whether a position kept from the first record leaked to the other
    // store's record.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(p.IsCurRecordInFilter(r1));
        EXPECT_FALSE(p.IsCurRecordInFilter(r2));
    }
}
