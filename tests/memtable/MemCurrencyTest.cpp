// Currency columns keep every digit a Currency holds: through the field's readers and writers,
// its display and edit text, its range, filters, sorts, locate and aggregate fields.

#include "MemTableFixture.h"

#include "lib/memtable/MemTableDataEh.h"
#include "platform/db/DB.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr Int64 kTop = INT64_MAX; // 922337203685477.5807

Currency C(Int64 Scaled) {
    return Currency::FromScaled(Scaled);
}

// A table with an integer key K and a currency column C.
CompPtr<TMemTableEh> CurrencyTable() {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("K", ftInteger);
    t->FieldDefs()->Add("C", ftCurrency);
    t->CreateDataSet();
    return t;
}

// Known format settings for the texts, put back afterwards.
class SettingsScope {
public:
    SettingsScope() : FSaved(FormatSettings()) {
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.CurrencyString = u"$"_s;
        SetFormatSettings(fs);
    }
    ~SettingsScope() { SetFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

Decimal D(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(text), d)) << text;
    return d;
}

} // namespace

// Every route into the field stores the value itself, and every reader but AsFloat gives it back
// as it is: digits past a double's fifteenth and the Currency's own ends included.
TEST(MemCurrency, FieldTakesAndGivesTheExactValue) {
    SettingsScope settings;
    auto t = CurrencyTable();
    TField* f = t->FieldByName("C");
    ASSERT_NE(dynamic_cast<TCurrencyField*>(f), nullptr);
    struct Case {
        const char* Route;
        std::function<void()> Write;
        Int64 Scaled;
        const char* Text;
        Int64 Whole; // AsLargeInt: rounded half to even
    };
    const Case cases[] = {
        {"currency", [&] { f->SetAsCurrency(C(1234567890123457)); }, 1234567890123457, "123456789012.3457",
         123456789012},
        {"currency top", [&] { f->SetAsCurrency(C(kTop)); }, kTop, "922337203685477.5807", 922337203685478},
        {"currency bottom", [&] { f->SetAsCurrency(C(INT64_MIN)); }, INT64_MIN, "-922337203685477.5808",
         -922337203685478},
        {"currency -0.0001", [&] { f->SetAsCurrency(C(-1)); }, -1, "-0.0001", 0},
        {"text", [&] { f->SetAsString("922337203685477.5807"); }, kTop, "922337203685477.5807", 922337203685478},
        {"text rounded", [&] { f->SetAsString("123456789012.34565"); }, 1234567890123456, "123456789012.3456",
         123456789012},
        {"variant currency", [&] { f->SetAsVariant(Variant(C(kTop - 1))); }, kTop - 1, "922337203685477.5806",
         922337203685478},
        {"variant fmtbcd", [&] { f->SetAsVariant(Variant(D("-922337203685477.5807"))); }, -kTop,
         "-922337203685477.5807", -922337203685478},
        {"variant int64", [&] { f->SetAsVariant(Variant((long long)922337203685477)); }, 9223372036854770000,
         "922337203685477", 922337203685477},
        {"large int", [&] { f->SetAsLargeInt(-922337203685477); }, -9223372036854770000, "-922337203685477",
         -922337203685477},
        {"half to even", [&] { f->SetAsCurrency(C(25000)); }, 25000, "2.5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Route);
        AppendRow(t.get(), {1});
        t->Edit();
        c.Write();
        t->Post();
        EXPECT_EQ(f->AsCurrency().Scaled(), c.Scaled);
        EXPECT_EQ(f->AsString().toStdString(), c.Text);
        const Variant v = f->AsVariant();
        EXPECT_EQ(v.VType(), varCurrency);
        EXPECT_EQ(v.AsCurrency().Scaled(), c.Scaled);
        EXPECT_EQ(f->AsLargeInt(), c.Whole);
        EXPECT_EQ(f->AsFloat(), C(c.Scaled).ToDouble());
    }
    // Past the Currency's range a value is refused as before (when the record is posted), and
    // the stored one stays.
    const std::function<void()> past[] = {
        [&] { f->SetAsLargeInt(922337203685478); },
        [&] { f->SetAsString("1e20"); },
        [&] { f->SetAsVariant(Variant(D("922337203685477.58075"))); },
    };
    for (const auto& write : past) {
        t->Edit();
        write();
        EXPECT_ANY_THROW(t->Post());
        t->Cancel();
        EXPECT_EQ(f->AsCurrency().Scaled(), 25000);
    }
    t->Edit();
    // A double goes in as the Currency it rounds to.
    f->SetAsFloat(0.1);
    EXPECT_EQ(f->AsCurrency().Scaled(), 1000);
    t->Cancel();
}

// Display and edit texts are made from the exact value: a format's digits, and the currency
// format's decimals, round the value itself (a double of x.xx5 lies below it); Precision still
// limits the significant digits as a float field's does.
TEST(MemCurrency, TextsComeFromTheExactValue) {
    SettingsScope settings;
    auto t = CurrencyTable();
    auto* f = dynamic_cast<TCurrencyField*>(t->FieldByName("C"));
    ASSERT_NE(f, nullptr);
    struct Case {
        Int64 Scaled;
        const char* DisplayFormat;
        int Precision;
        bool Currency;
        const char* Display;
        const char* Edit;
    };
    const Case cases[] = {
        {10050, "", 15, true, "$1.01", "1.01"},
        {-10050, "", 15, true, "($1.01)", "-1.01"},
        {kTop, "#,##0.0000", 15, true, "922,337,203,685,477.5807", "922,337,203,685,477.5807"},
        {20005, "0.000", 15, true, "2.001", "2.001"},
        {1234567890123457, "", 15, true, "$123,456,789,012.35", "123456789012.35"},
        {kTop, "", 15, true, "$922,337,203,685,478.00", "922337203685478.00"},
        {1234567890123457, "", 15, false, "123456789012.346", "123456789012.346"},
        {1234567890123457, "", 10, false, "1.23456789E11", "1.23456789E11"},
        {-1, "", 15, false, "-0.0001", "-0.0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scaled);
        f->SetDisplayFormat(QString::fromLatin1(c.DisplayFormat));
        f->SetPrecision(c.Precision);
        f->SetCurrency(c.Currency);
        AppendRow(t.get(), {1, Variant(C(c.Scaled))});
        EXPECT_EQ(f->DisplayText().toStdString(), c.Display);
        EXPECT_EQ(f->Text().toStdString(), c.Edit);
    }
}

// MinValue and MaxValue bound the value itself: one past a bound a double cannot tell from it is
// refused too.
TEST(MemCurrency, RangeBoundsTheExactValue) {
    auto t = CurrencyTable();
    auto* f = dynamic_cast<TCurrencyField*>(t->FieldByName("C"));
    ASSERT_NE(f, nullptr);
    f->SetMinValue(-0.5);
    f->SetMaxValue(922337203685477.5);
    struct Case {
        Int64 Scaled;
        bool Taken;
    };
    const Case cases[] = {
        {9223372036854775000, true},  {9223372036854775001, false}, {kTop, false},
        {-5000, true},                {-5001, false},               {0, true},
    };
    t->Append();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scaled);
        if (c.Taken) {
            f->SetAsCurrency(C(c.Scaled));
            EXPECT_EQ(f->AsCurrency().Scaled(), c.Scaled);
        } else {
            EXPECT_THROW(f->SetAsCurrency(C(c.Scaled)), EDatabaseError);
        }
    }
    EXPECT_THROW(f->SetAsString("-0.5001"), EDatabaseError);
    EXPECT_THROW(f->SetAsVariant(Variant(C(-5001))), EDatabaseError);
    t->Cancel();
}

// Filters, sorts, locate and aggregates over a currency column tell apart values a double
// cannot.
TEST(MemCurrency, FiltersSortsLocateAndAggregatesAreExact) {
    auto t = CurrencyTable();
    const Int64 values[] = {kTop, kTop - 1, -1, 1234567890123457, 1234567890123456};
    int k = 0;
    for (const Int64 v : values)
        AppendRow(t.get(), {++k, Variant(C(v))});
    auto keys = [&] {
        std::vector<int> r;
        for (const Variant& v : Column(t.get(), "K"))
            r.push_back(v.AsInteger());
        return r;
    };
    t->SetFilter("C = 922337203685477.5806");
    t->SetFiltered(true);
    EXPECT_EQ(keys(), std::vector<int>{2});
    t->SetFilter("C > 123456789012.3456");
    EXPECT_EQ(keys(), (std::vector<int>{1, 2, 4}));
    t->SetFiltered(false);
    t->SetSortOrder("C");
    EXPECT_EQ(keys(), (std::vector<int>{3, 5, 4, 2, 1}));
    EXPECT_TRUE(t->Locate("C", Variant(C(kTop - 1)), {}));
    EXPECT_EQ(t->FieldByName("K")->AsInteger(), 2);
    EXPECT_TRUE(t->Locate("C", Variant(C(1234567890123456)), {}));
    EXPECT_EQ(t->FieldByName("K")->AsInteger(), 5);
    auto agg = [&](const char* expr) {
        TDataSetExprParserEh p(t.get(), dsptAggregateEh);
        p.ParseExpression(QString::fromLatin1(expr));
        return p.CalcAggregateValue(t->RecordsView());
    };
    EXPECT_EQ(agg("MAX(C)").AsCurrency().Scaled(), kTop);
    EXPECT_EQ(agg("MIN(C)").AsCurrency().Scaled(), -1);
}

// An aggregate field whose result is a Currency, an FMTBcd or an integer gives it exactly as a
// Currency; a result a Currency cannot hold is refused.
TEST(MemCurrency, AggregateFieldGivesExactResultsAsCurrency) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    t->FieldDefs()->Add("C", ftCurrency);
    t->FieldDefs()->Add("L", ftLargeint);
    t->FieldDefs()->Add("F", ftFMTBcd, 8)->SetPrecision(30);
    struct Case {
        const char* Expr;
        Int64 Scaled; // INT64_MIN: refused
    };
    const Case cases[] = {
        {"MAX(C)", kTop},
        {"MIN(C)", -1},
        {"MAX(L)", 922337203685477 * 10000},
        {"SUM(L)", 922337203685472 * 10000},
        {"MAX(F)", kTop},
        {"SUM(F)", INT64_MIN},
    };
    std::vector<TAggregateField*> fields;
    for (const Case& c : cases) {
        auto* a = Create<TAggregateField>(owner.get());
        a->SetFieldName(QStringLiteral("A%1").arg(fields.size()));
        a->SetExpression(QString::fromLatin1(c.Expr));
        a->SetActive(true);
        a->SetDataSet(t);
        fields.push_back(a);
    }
    t->CreateDataSet();
    t->SetAggregatesActive(true);
    AppendRow(t, {Variant(C(1234567890123457)), Variant((long long)922337203685477),
                  Variant(D("123456789012.3457"))});
    AppendRow(t, {Variant(C(-1)), Variant((long long)-5), Variant(D("-1"))});
    AppendRow(t, {Variant(C(kTop)), Variant((long long)0), Variant(D("922337203685477.5807"))});
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(cases[i].Expr);
        if (cases[i].Scaled == INT64_MIN) {
            EXPECT_THROW(fields[i]->AsCurrency(), EDatabaseError);
        } else {
            EXPECT_EQ(fields[i]->AsCurrency().Scaled(), cases[i].Scaled);
        }
    }
}

// A 64-bit integer under a display or edit format shows all nineteen digits, in the field and in
// an aggregate of it, where a float's eighteen would round the last away.
TEST(MemCurrency, LargeintTextsUnderAFormatKeepEveryDigit) {
    SettingsScope settings;
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    t->FieldDefs()->Add("L", ftLargeint);
    auto* sum = Create<TAggregateField>(owner.get());
    sum->SetFieldName(u"S"_s);
    sum->SetExpression(u"SUM(L)"_s);
    sum->SetDisplayFormat(u"#,##0"_s);
    sum->SetActive(true);
    sum->SetDataSet(t);
    t->CreateDataSet();
    t->SetAggregatesActive(true);
    AppendRow(t, {Variant((long long)4611686018427387903)});
    AppendRow(t, {Variant((long long)4611686018427387904)});
    auto* l = dynamic_cast<TLargeintField*>(t->FieldByName(u"L"_s));
    ASSERT_NE(l, nullptr);
    l->SetDisplayFormat(u"#,##0"_s);
    l->SetEditFormat(u"0"_s);
    EXPECT_EQ(l->DisplayText().toStdString(), "4,611,686,018,427,387,904");
    EXPECT_EQ(l->Text().toStdString(), "4611686018427387904");
    t->Edit();
    l->SetAsLargeInt(-9223372036854775807);
    EXPECT_EQ(l->DisplayText().toStdString(), "-9,223,372,036,854,775,807");
    t->Cancel();
    EXPECT_EQ(sum->DisplayText().toStdString(), "9,223,372,036,854,775,807");
}

// A number compared with a calculated exact field, or with arithmetic over exact fields, is
// taken as written, as it is against a stored one: a double would miss digits past its
// fifteenth. A float operand keeps the double.
TEST(MemCurrency, FilterLiteralsAgainstCalculatedFieldsAndExpressionsAreExact) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(owner.get()));
    auto add = [&](auto* f, const char* name, TFieldKind kind) {
        f->SetFieldName(QString::fromLatin1(name));
        f->SetFieldKind(kind);
        f->SetDataSet(t.get());
        return f;
    };
    auto* k = add(Create<TIntegerField>(owner.get()), "K", fkData);
    auto* price = add(Create<TCurrencyField>(owner.get()), "Price", fkData);
    auto* id = add(Create<TLargeintField>(owner.get()), "ID", fkData);
    auto* f = add(Create<TFMTBCDField>(owner.get()), "F", fkData);
    f->SetSize(20);
    f->SetPrecision(24);
    auto* r = add(Create<TFloatField>(owner.get()), "R", fkData);
    auto* calc = add(Create<TCurrencyField>(owner.get()), "Calc", fkCalculated);
    auto* calcId = add(Create<TLargeintField>(owner.get()), "CalcID", fkCalculated);
    t->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) {
        calc->SetAsVariant(price->AsVariant());
        calcId->SetAsVariant(id->AsVariant());
    });
    t->CreateDataSet();
    auto row = [&](int key, Int64 scaled, long long whole, const char* dec, double real) {
        t->Append();
        k->SetAsInteger(key);
        price->SetAsCurrency(C(scaled));
        id->SetAsLargeInt(whole);
        f->SetAsVariant(Variant(D(dec)));
        r->SetAsFloat(real);
        t->Post();
    };
    row(1, 123456789012345678, 9007199254740993, "0.12345678901234567890", 1.1);
    row(2, -11000, -9007199254740993, "-0.12345678901234567890", -1.1);
    struct Case {
        const char* Filter;
        std::vector<int> Keys;
    };
    const Case cases[] = {
        {"Price = 12345678901234.5678", {1}},
        {"Calc = 12345678901234.5678", {1}},
        {"Price * 1 = 12345678901234.5678", {1}},
        {"12345678901234.5678 = Calc + 0", {1}},
        {"Calc - Price + Price >= 12345678901234.5678", {1}},
        {"Calc IN (12345678901234.5678, -1.1)", {1, 2}},
        {"Price = -1.1", {2}},
        {"Calc * 2 = -2.2", {2}},
        {"CalcID = 9.007199254740993e15", {1}},
        {"ID + 0 = -9.007199254740993e15", {2}},
        {"F * 1 = 0.12345678901234567890", {1}},
        {"F - 0 >= -0.1234567890123456789", {1, 2}},
        // A float keeps its double on both sides.
        {"R * 1 = 1.1", {1}},
        {"R + 0 = -1.1", {2}},
    };
    t->SetFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        t->SetFilter(QString::fromLatin1(c.Filter));
        std::vector<int> keys;
        for (const Variant& v : Column(t.get(), "K"))
            keys.push_back(v.AsInteger());
        EXPECT_EQ(keys, c.Keys);
    }
}

// An aggregate field shown as a currency writes a whole-number result with all its digits, where
// a float's fifteen would round them or turn to an exponent.
TEST(MemCurrency, AggregateFieldShowsWholeResultsAsCurrencyWithEveryDigit) {
    SettingsScope settings;
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    TMemTableEh* t = Create<TMemTableEh>(owner.get());
    t->FieldDefs()->Add("ID", ftLargeint);
    t->FieldDefs()->Add("I", ftInteger);
    struct Case {
        const char* Expr;
        const char* Display;
    };
    const Case cases[] = {
        {"MAX(ID)", "$1,234,567,890,123,456,789.00"},
        {"SUM(ID)", "$1,233,333,322,233,333,334.00"},
        {"MIN(ID)", "($1,234,567,890,123,455.00)"},
        {"SUM(I)", "$4,294,967,294.00"},
    };
    std::vector<TAggregateField*> fields;
    for (const Case& c : cases) {
        auto* a = Create<TAggregateField>(owner.get());
        a->SetFieldName(QStringLiteral("A%1").arg(fields.size()));
        a->SetExpression(QString::fromLatin1(c.Expr));
        a->SetCurrency(true);
        a->SetActive(true);
        a->SetDataSet(t);
        fields.push_back(a);
    }
    t->CreateDataSet();
    t->SetAggregatesActive(true);
    AppendRow(t, {Variant((long long)1234567890123456789), Variant(2147483647)});
    AppendRow(t, {Variant((long long)-1234567890123455), Variant(2147483647)});
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(cases[i].Expr);
        EXPECT_EQ(fields[i]->DisplayText().toStdString(), cases[i].Display);
    }
}

// Locate by a double or a number text finds the exact value the key spells: a double is met at
// its own value or its shortest text, a text is read as the decimal it writes.
TEST(MemCurrency, LocateByDoubleOrTextKeyFindsTheExactValue) {
    SettingsScope settings;
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("K", ftInteger);
    t->FieldDefs()->Add("C", ftCurrency);
    t->FieldDefs()->Add("L", ftLargeint);
    t->FieldDefs()->Add("F", ftFMTBcd, 8)->SetPrecision(30);
    t->CreateDataSet();
    AppendRow(t.get(),
              {1, Variant(C(50000000999)), Variant(Int64(9007199254740992)), Variant(D("5000000.0999"))});
    AppendRow(t.get(),
              {2, Variant(C(50000001000)), Variant(Int64(9007199254740993)), Variant(D("5000000.1"))});
    struct Case {
        const char* Field;
        Variant Key;
        TLocateOptions Options;
        int K; // 0: not found
    };
    const Case cases[] = {
        {"C", Variant(5000000.1), {}, 2},
        {"C", Variant(5000000.1), {loCaseInsensitive}, 2},
        {"C", Variant(5000000.0999), {}, 1},
        {"F", Variant(5000000.1), {}, 2},
        {"C", Variant(u"5000000.1"_s), {loCaseInsensitive}, 2},
        {"L", Variant(u"9007199254740993"_s), {}, 2},
        {"L", Variant(u"9007199254740993"_s), {loCaseInsensitive}, 2},
        {"L", Variant(u"9007199254740994"_s), {loCaseInsensitive}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + VarToStr(c.Key).toStdString());
        t->First();
        const bool found = t->Locate(QString::fromLatin1(c.Field), c.Key, c.Options);
        EXPECT_EQ(found, c.K != 0);
        if (found) EXPECT_EQ(t->FieldByName("K")->AsInteger(), c.K);
    }
}
