// FMTBcd columns keep every digit their precision and size give: in the field, the store, both
// file forms, copies, filters, sorts and aggregates.

#include "MemTableFixture.h"

#include "lib/memtable/MemTableDataEh.h"
#include "platform/db/DB.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

Decimal D(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(text), d)) << text;
    return d;
}

// A table with an FMTBcd column V of that precision and size, and an integer key K.
CompPtr<TMemTableEh> DecimalTable(int Precision, int Size) {
    CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
    t->FieldDefs()->Add("K", ftInteger);
    t->FieldDefs()->Add("V", ftFMTBcd, Size)->SetPrecision(Precision);
    t->CreateDataSet();
    return t;
}

const char* const kValues[] = {"0.12345678", "-0.00000001", "123456789012.12345678", "0.00000001",
                               "-99999999999.99999999"};

CompPtr<TMemTableEh> FilledTable() {
    auto t = DecimalTable(20, 8);
    int k = 0;
    for (const char* v : kValues)
        AppendRow(t.get(), {++k, Variant(QString::fromLatin1(v))});
    return t;
}

std::vector<std::string> Texts(TDataSet* t, const char* Name = "V") {
    std::vector<std::string> r;
    for (const Variant& v : Column(t, Name))
        r.push_back(VarToStr(v).toStdString());
    return r;
}

std::vector<std::string> All() {
    return std::vector<std::string>(std::begin(kValues), std::end(kValues));
}

} // namespace

// Every route into the field keeps the decimals the field's size gives, and rounds only past
// them; digits past the precision are refused with the field's range.
TEST(MemFMTBcd, FieldKeepsItsDigits) {
    struct Case {
        int Precision, Size;
        Variant Given;
        const char* Stored; // nullptr: refused
    };
    const Case cases[] = {
        {20, 8, Variant(u"0.12345678"_s), "0.12345678"},
        {20, 8, Variant(0.12345678), "0.12345678"},
        {20, 8, Variant(D("-0.00000001")), "-0.00000001"},
        {20, 8, Variant(-0.00000001), "-0.00000001"},
        {20, 8, Variant(u"123456789012.12345678"_s), "123456789012.12345678"},
        {20, 8, Variant(u"1234567890123456.5"_s), nullptr},
        {24, 8, Variant(u"1234567890123456.5"_s), "1234567890123456.5"},
        {32, 8, Variant(u"123456789012345678901234.12345678"_s), "123456789012345678901234.12345678"},
        {20, 6, Variant(u"0.000001"_s), "0.000001"},
        {20, 6, Variant(0.000001), "0.000001"},
        {20, 2, Variant(u"1.005"_s), "1.01"},
        {20, 2, Variant(u"-1.005"_s), "-1.01"},
        {20, 8, Variant(Currency::FromScaled(12345)), "1.2345"},
        {20, 8, Variant(Int64(9007199254740993)), nullptr}, // 16 digits before the point
        {24, 8, Variant(Int64(9007199254740993)), "9007199254740993"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.Precision << "/" << c.Size << " " << VarToStr(c.Given).toStdString());
        auto t = DecimalTable(c.Precision, c.Size);
        t->Append();
        TField* f = t->FieldByName("V");
        if (!c.Stored) {
            EXPECT_THROW(f->SetAsVariant(c.Given), EDatabaseError);
            t->Cancel();
            continue;
        }
        f->SetAsVariant(c.Given);
        t->Post();
        EXPECT_EQ(f->AsString().toStdString(), c.Stored);
        EXPECT_EQ(f->DisplayText().toStdString(), c.Stored);
        EXPECT_EQ(f->AsVariant().VType(), varFMTBcd);
        EXPECT_EQ(f->AsVariant().AsDecimal(), D(c.Stored));
        EXPECT_EQ(BcdToStr(f->AsBCD()).toStdString(), c.Stored);
        // The store holds the decimal itself.
        EXPECT_EQ(t->MemTableData()->RecordsList()->Rec(0)->Data().VType(1), varFMTBcd);
    }
}

// AsFloat is a double by nature; AsCurrency rounds to four decimals, or refuses what Currency
// cannot hold; AsInteger and AsLargeInt truncate.
TEST(MemFMTBcd, ConversionsOutOfTheField) {
    auto t = DecimalTable(24, 8);
    AppendRow(t.get(), {1, Variant(u"0.12345678"_s)});
    TField* f = t->FieldByName("V");
    EXPECT_EQ(f->AsFloat(), 0.12345678);
    EXPECT_EQ(f->AsCurrency().Scaled(), 1235);
    t->Edit();
    f->SetAsString("1234567890123456.5");
    t->Post();
    EXPECT_EQ(f->AsLargeInt(), 1234567890123456);
    EXPECT_THROW(f->AsCurrency(), EVariantOverflowError);
    EXPECT_THROW(f->AsInteger(), EVariantOverflowError);
    t->Edit();
    f->SetAsString("-7.99999999");
    t->Post();
    EXPECT_EQ(f->AsInteger(), -7);
    // A display format shows the digits it asks for, from the exact value.
    static_cast<TFMTBCDField*>(f)->SetDisplayFormat("0.00000000");
    t->Edit();
    f->SetAsString("123456789012.12345678");
    t->Post();
    EXPECT_EQ(f->DisplayText().toStdString(),
              (u"123456789012"_s + FormatSettings().DecimalSeparator + u"12345678"_s).toStdString());
}

// Both of the table's file forms give back every digit; a file holding the Currency values such
// columns were written as before loads too.
TEST(MemFMTBcd, FilesKeepTheDigits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (TDfmStreamFormatEh format : {dfmBinaryEh, dfmTextEh}) {
        SCOPED_TRACE(int(format));
        auto t = FilledTable();
        AppendRow(t.get(), {6, Variant(u"-12345678901.2345"_s)}); // written as a Currency
        const String name = dir.filePath(QStringLiteral("t%1.dat").arg(int(format)));
        t->SaveToFile(name, format);
        auto u = DecimalTable(20, 8);
        u->LoadFromFile(name);
        std::vector<std::string> expected = All();
        expected.push_back("-12345678901.2345");
        EXPECT_EQ(Texts(u.get()), expected);
        EXPECT_EQ(u->FieldByName("V")->AsVariant().VType(), varFMTBcd);
    }
}

// Copies of the table, its store or its structure keep the column's precision, size and digits.
TEST(MemFMTBcd, CopiesKeepTheDigits) {
    auto src = FilledTable();
    auto byStore = DecimalTable(2, 0);
    byStore->LoadFromMemTableEh(src.get(), -1, lmCopy, {});
    EXPECT_EQ(Texts(byStore.get()), All());
    auto appended = DecimalTable(20, 8);
    appended->LoadFromMemTableEh(src.get(), -1, lmAppend, {});
    EXPECT_EQ(Texts(appended.get()), All());
    CompPtr<TMemTableEh> byDataSet(Create<TMemTableEh>(nullptr));
    byDataSet->LoadFromDataSet(src.get(), -1, lmCopy, false);
    EXPECT_EQ(Texts(byDataSet.get()), All());
    CompPtr<TMemTableEh> structure(Create<TMemTableEh>(nullptr));
    structure->CopyStructure(src.get());
    structure->CreateDataSet();
    auto* f = dynamic_cast<TFMTBCDField*>(structure->FieldByName("V"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Precision(), 20);
    EXPECT_EQ(f->Size(), 8);
    AppendRow(structure.get(), {1, Variant(u"123456789012.12345678"_s)});
    EXPECT_EQ(Texts(structure.get()), std::vector<std::string>{"123456789012.12345678"});
}

// A literal compared with the column is taken as written, not as the double it reads as.
TEST(MemFMTBcd, FiltersCompareExactly) {
    auto t = FilledTable();
    struct Case {
        const char* Filter;
        std::vector<int> Keys;
    };
    const Case cases[] = {
        {"V = 123456789012.12345678", {3}},
        {"V = '123456789012.12345678'", {3}},
        {"V = 123456789012.12345677", {}},
        {"V = -0.00000001", {2}},
        {"V > 0.00000001", {1, 3}},
        {"V >= 0.00000001", {1, 3, 4}},
        {"V < 0", {2, 5}},
        {"V = 0.12345678", {1}},
        {"V in (0.00000001, -99999999999.99999999)", {4, 5}},
        {"V > 123456789012", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        t->SetFilter(QString::fromLatin1(c.Filter));
        t->SetFiltered(true);
        std::vector<int> keys;
        for (const Variant& k : Column(t.get(), "K"))
            keys.push_back(k.AsInteger());
        EXPECT_EQ(keys, c.Keys);
        t->SetFiltered(false);
    }
}

// Sorting orders by the exact values; sums and averages are exact, the average rounded once.
TEST(MemFMTBcd, SortsAndAggregatesExactly) {
    auto t = FilledTable();
    AppendRow(t.get(), {6, Variant(u"123456789012.12345677"_s)});
    t->SetSortOrder("V");
    EXPECT_EQ(Texts(t.get()),
              (std::vector<std::string>{"-99999999999.99999999", "-0.00000001", "0.00000001", "0.12345678",
                                        "123456789012.12345677", "123456789012.12345678"}));
    t->SetSortOrder("V DESC");
    EXPECT_EQ(Texts(t.get()).front(), "123456789012.12345678");

    auto s = DecimalTable(20, 8);
    for (const char* v : {"0.00000001", "0.00000001", "0.00000002", "900000000000.00000001"})
        AppendRow(s.get(), {1, Variant(QString::fromLatin1(v))});
    auto agg = [&s](const char* expr) {
        TDataSetExprParserEh p(s.get(), dsptAggregateEh);
        p.ParseExpression(QString::fromLatin1(expr));
        return VarToStr(p.CalcAggregateValue(s->RecordsView())).toStdString();
    };
    EXPECT_EQ(agg("SUM(V)"), "900000000000.00000005");
    EXPECT_EQ(agg("AVG(V)"), "225000000000.0000000125");
}

// The limits of a 64-bit integer, of a long word (past 2^31) and of a BCD field go through the
// store as they are: a copy of the table, a table sharing the copy's store and one reading the
// file the copy wrote refuse exactly what the first field refuses.
TEST(MemFieldLimits, LargeintLongWordAndBCDLimitsKeepTheirDigits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* t = Create<TMemTableEh>(owner.get());
    auto* l = Create<TLargeintField>(owner.get());
    l->SetFieldName("L");
    l->SetMaxValue(9007199254740993);
    l->SetMinValue(-9007199254740993);
    l->SetDataSet(t);
    auto* b = Create<TBCDField>(owner.get());
    b->SetFieldName("B");
    b->SetSize(4);
    b->SetMaxValue(Currency::FromScaled(123456789012345679));
    b->SetMinValue(Currency::FromScaled(-1));
    b->SetDataSet(t);
    auto* w = Create<TLongWordField>(owner.get());
    w->SetFieldName("W");
    w->SetMaxValue(4000000000);
    w->SetMinValue(3000000000);
    w->SetDataSet(t);
    t->CreateDataSet();

    auto check = [](TDataSet* d) {
        auto* l = dynamic_cast<TLargeintField*>(d->FieldByName("L"));
        auto* b = dynamic_cast<TBCDField*>(d->FieldByName("B"));
        auto* w = dynamic_cast<TLongWordField*>(d->FieldByName("W"));
        ASSERT_TRUE(l && b && w);
        EXPECT_EQ(w->MaxValue(), 4000000000);
        EXPECT_EQ(w->MinValue(), 3000000000);
        EXPECT_EQ(l->MaxValue(), 9007199254740993);
        EXPECT_EQ(l->MinValue(), -9007199254740993);
        EXPECT_EQ(b->MaxValue(), Currency::FromScaled(123456789012345679));
        EXPECT_EQ(b->MinValue(), Currency::FromScaled(-1));
        d->Append();
        EXPECT_NO_THROW(l->SetAsLargeInt(9007199254740993));
        EXPECT_THROW(l->SetAsLargeInt(9007199254740994), EDatabaseError);
        EXPECT_NO_THROW(b->SetAsCurrency(Currency::FromScaled(123456789012345679)));
        EXPECT_THROW(b->SetAsCurrency(Currency::FromScaled(123456789012345680)), EDatabaseError);
        EXPECT_NO_THROW(w->SetAsLargeInt(4000000000));
        EXPECT_THROW(w->SetAsLargeInt(4000000001), EDatabaseError);
        EXPECT_THROW(w->SetAsLargeInt(2999999999), EDatabaseError);
        d->Cancel();
    };
    CompPtr<TMemTableEh> copy(Create<TMemTableEh>(nullptr));
    copy->LoadFromDataSet(t, -1, lmCopy, false);
    {
        SCOPED_TRACE("a copy");
        check(copy.get());
    }
    CompPtr<TMemTableEh> shared(Create<TMemTableEh>(nullptr));
    shared->SetExternalMemData(copy.get());
    shared->Open();
    {
        SCOPED_TRACE("sharing the copy's store");
        check(shared.get());
    }
    for (TDfmStreamFormatEh format : {dfmBinaryEh, dfmTextEh}) {
        SCOPED_TRACE(int(format));
        const String file = dir.filePath(QStringLiteral("limits%1.dat").arg(int(format)));
        copy->SaveToFile(file, format);
        CompPtr<TMemTableEh> loaded(Create<TMemTableEh>(nullptr));
        loaded->LoadFromFile(file);
        loaded->Open();
        check(loaded.get());
    }
}
