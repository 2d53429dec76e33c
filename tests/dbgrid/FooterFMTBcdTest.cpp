// Footers over an FMTBcd column: column and group footers sum every digit exactly, past the
// Currency range, and round an average once.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhGrouping.h"

namespace {

struct AverageCase {
    std::vector<Variant> Values;
    const char* Avg;
};

// A grid over Grp (text) and V (FMTBcd, 24 digits, 8 decimals) shown twice, grouped by Grp; the
// column footers and a group footer sum the first V column and average the second.
struct FMTBcdFooters : DBGridFormFixture<TDBGridEh> {
    FMTBcdFooters() : DBGridFormFixture(400, 280) {}
    void SetUp() override {
        DBGridFormFixture::SetUp();
        SetFormatSettings(TFormatSettings::Invariant());
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"Grp"_qs, ftString, 4);
        if (Kind == ftFMTBcd)
            Table->FieldDefs()->Add(u"V"_qs, ftFMTBcd, 8)->SetPrecision(24);
        else
            Table->FieldDefs()->Add(u"V"_qs, Kind);
        Table->CreateDataSet();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        for (const char* f : {"Grp", "V", "V"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Grid->SetFooterRowCount(1);
        Col(1)->Footer()->SetValueType(fvtSum);
        Col(2)->Footer()->SetValueType(fvtAvg);
        Grid->SumList()->SetActive(true);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        g->GroupLevels()->Add()->SetColumn(Col(0));
        TGridDataGroupFooterEh* f = g->Footers()->Add();
        f->ColumnItems()->Item(1)->SetValueType(gfvSumEh);
        f->ColumnItems()->Item(2)->SetValueType(gfvAvgEh);
        f->SetVisible(true);
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Pump();
    }
    void Add(const char* V) {
        Table->Append();
        Table->FieldByName(u"Grp"_qs)->SetAsString(u"A"_qs);
        Table->FieldByName(u"V"_qs)->SetAsString(QString::fromLatin1(V));
        Table->Post();
    }
    void Add(const Variant& V) {
        Table->Append();
        Table->FieldByName(u"Grp"_qs)->SetAsString(u"A"_qs);
        Table->FieldByName(u"V"_qs)->SetValue(V);
        Table->Post();
    }
    TColumnEh* Col(int i) { return Grid->Columns()->Columns(i); }
    std::string Text(int col) { return Grid->GetFooterValue(0, Col(col)).toStdString(); }
    // The column's total as its sum entry holds it; a Currency total past its range by its exact
    // decimal.
    std::string ColumnTotal(TGroupOperation Op) {
        TDBSum* s = Grid->SumList()->SumCollection()->GetSumByOpAndFName(Op, u"V"_qs);
        if (!s) return "no entry";
        Decimal exact;
        if (s->SumValue.VType() == varDouble && s->DecimalTotal(exact)) return exact.ToString().toStdString();
        return VarToStr(s->SumValue).toStdString();
    }
    std::string Group(int Column) {
        TGroupDataTreeNodeEh* group = Grid->DataGrouping()->GroupDataTree()->Root()->GetDataItem(0);
        return VarToStr(group->GetFooterItem(0)->GetFooterValues(Column)).toStdString();
    }
    // The group footer's text as the grid shows it.
    std::string GroupText(int Column) {
        TGroupDataTreeNodeEh* group = Grid->DataGrouping()->GroupDataTree()->Root()->GetDataItem(0);
        TGridDataGroupFooterColumnItemEh* item = 
            Grid->DataGrouping()->Footers()->Footer(0)->ColumnItems()->Item(Column);
        TGroupDataTreeNodeEh* node = group->GetFooterItem(0);
        return item->ConvertToDisplayText(item->AggrValue(node), node).toStdString();
    }
    // The group footer's average of each case, first as the grid computes it alone, then with a
    // finalizing handler assigned that leaves the value to the grid: the same exact text both
    // ways, and the handler is asked.
    void CheckAveragesWithAndWithoutAHandler(const std::vector<AverageCase>& Cases) {
        int calls = 0;
        for (const bool handler : {false, true}) {
            if (handler)
                Grid->OnDataGroupFooterFinalizeValue = TGridDataGroupFooterItemFinalizeValueEvent::Callable(
                    [&](TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*, TGridDataGroupFooterColumnItemEh*,
                        Variant&, bool&) { ++calls; });
            for (const AverageCase& c : Cases) {
                SCOPED_TRACE(::testing::Message() << c.Avg << (handler ? " with a handler" : " alone"));
                Table->EmptyTable();
                for (const Variant& v : c.Values)
                    Add(v);
                Pump();
                EXPECT_EQ(GroupText(2), c.Avg);
            }
        }
        EXPECT_GT(calls, 0);
    }
    TFieldType Kind = ftFMTBcd;
};

// The same grid over a variant field V.
struct VariantDecimalFooters : FMTBcdFooters {
    VariantDecimalFooters() { Kind = ftVariant; }
};

// The same grid over a currency field V.
struct CurrencyFooters : FMTBcdFooters {
    CurrencyFooters() { Kind = ftCurrency; }
};

// The same grid over a 64-bit integer field V.
struct LargeintFooters : FMTBcdFooters {
    LargeintFooters() { Kind = ftLargeint; }
};


} // namespace

TEST_F(FMTBcdFooters, SumsAndAveragesKeepEveryDigit) {
    for (const char* v : {"900000000000000", "900000000000000", "0.0001", "0.00000001"})
        Add(v);
    Pump();
    EXPECT_EQ(Text(1), "1800000000000000.00010001");
    EXPECT_EQ(Text(2), "450000000000000.0000250025");
    EXPECT_EQ(Group(1), "1800000000000000.00010001");
    EXPECT_EQ(Group(2), "450000000000000.0000250025");
    // An edit takes the old value out exactly.
    Table->First();
    Table->Edit();
    Table->FieldByName(u"V"_qs)->SetAsString(u"0.00000002"_qs);
    Table->Post();
    Pump();
    EXPECT_EQ(Text(1), "900000000000000.00010003");
    EXPECT_EQ(Group(1), "900000000000000.00010003");
}

TEST_F(FMTBcdFooters, AnAverageIsRoundedOnce) {
    for (const char* v : {"0.00000001", "0.00000002"})
        Add(v);
    Pump();
    EXPECT_EQ(Text(1), "0.00000003");
    EXPECT_EQ(Text(2), "0.000000015");
    EXPECT_EQ(Group(2), "0.000000015");
    // A display format cuts the digits from the exact value.
    Col(1)->Footer()->SetDisplayFormat(u"0.0000000"_qs);
    EXPECT_EQ(Text(1), "0.0000000");
    Add("0.00000005");
    Pump();
    EXPECT_EQ(Text(1), "0.0000001");
}

// Integers among the decimals of a variant field join their sum exactly, not as doubles. The
// column footer of a variant field shows "0" whatever its total (only the listed numeric kinds
// are formatted), so the column's total is read from its sum entry.
TEST_F(VariantDecimalFooters, IntegersJoinTheDecimalSumExactly) {
    Decimal d;
    ASSERT_TRUE(Decimal::TryParse(u"0.12345678", d));
    struct Case {
        Variant Decimal, Big;
        const char *Sum, *Avg, *SumWithoutBig;
    } cases[] = {
        {Variant(d), Variant(Int64(1) << 60), "1152921504606846977.12345678",
         "384307168202282325.707818926667", "1.12345678"},
        // Currency values: an average rounded once at four decimals; a total past the Currency
        // range keeps its digits.
        {Variant(Currency::FromScaled(12345)), Variant(Int64(1) << 40), "1099511627778.2345",
         "366503875926.0782", "2.2345"},
        {Variant(Currency::FromScaled(12345)), Variant(Int64(1) << 60), "1152921504606846978.2345",
         "384307168202282326.0782", "2.2345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sum);
        Table->EmptyTable();
        Add(c.Decimal);
        Add(Variant(1));
        Add(c.Big);
        Pump();
        EXPECT_EQ(ColumnTotal(goSum), c.Sum);
        EXPECT_EQ(ColumnTotal(goAvg), c.Avg);
        EXPECT_EQ(GroupText(1), c.Sum);
        EXPECT_EQ(GroupText(2), c.Avg);
        EXPECT_EQ(Text(1), "0");
        // The integer leaves the sum as exactly as it came.
        Table->Last();
        Table->Delete();
        Pump();
        EXPECT_EQ(ColumnTotal(goSum), c.SumWithoutBig);
        EXPECT_EQ(GroupText(1), c.SumWithoutBig);
    }
}

// An unsigned 64-bit integer past Int64's range joins the column's sum as exactly.
TEST_F(VariantDecimalFooters, AnUnsignedIntegerPastInt64JoinsTheSumExactly) {
    Decimal d;
    ASSERT_TRUE(Decimal::TryParse(u"0.12345678", d));
    Add(Variant(d));
    Add(Variant(UInt64(18446744073709551615ull)));
    Add(Variant(1));
    Pump();
    EXPECT_EQ(ColumnTotal(goSum), "18446744073709551616.12345678");
}

// A currency column's totals are Currency values; column and group footers show them from their
// own digits, where a wider float would have cut the nineteenth.
TEST_F(CurrencyFooters, TotalsAreShownFromTheirOwnDigits) {
    auto* f = dynamic_cast<TCurrencyField*>(Table->FieldByName(u"V"_qs));
    ASSERT_NE(f, nullptr);
    f->SetDisplayFormat(u"#,##0.0000"_qs);
    Add("922337203685477.5");
    Add("0.0807");
    Pump();
    EXPECT_EQ(Text(1), "922,337,203,685,477.5807");
    EXPECT_EQ(Text(2), "461,168,601,842,738.7904");
    EXPECT_EQ(GroupText(1), "922,337,203,685,477.5807");
    EXPECT_EQ(GroupText(2), "461168601842738.7904");
    // A column format shows a value from its own digits too.
    Table->Edit();
    f->SetAsCurrency(Currency::FromScaled(INT64_MAX));
    EXPECT_EQ(FormatFieldValue(f, u"0.0000"_qs).toStdString(), "922337203685477.5807");
    Table->Cancel();
}

// Past the Currency range a currency column's totals keep their last decimal too.
TEST_F(CurrencyFooters, TotalsPastTheCurrencyRangeKeepTheirDigits) {
    auto* f = dynamic_cast<TCurrencyField*>(Table->FieldByName(u"V"_qs));
    ASSERT_NE(f, nullptr);
    f->SetDisplayFormat(u"0.0000"_qs);
    for (const char* v : {"900000000000000", "900000000000000", "0.0001"})
        Add(v);
    Pump();
    EXPECT_EQ(Text(1), "1800000000000000.0001");
    EXPECT_EQ(Text(2), "600000000000000.0000");
    EXPECT_EQ(GroupText(1), "1800000000000000.0001");
}

// A column's display format shows an FMTBcd value from its own digits, every one of its 24.
TEST_F(FMTBcdFooters, AColumnFormatShowsTheValueFromItsOwnDigits) {
    Add("9876543210987654.12345678");
    Pump();
    TField* f = Table->FieldByName(u"V"_qs);
    EXPECT_EQ(FormatFieldValue(f, u"#,##0.00000000"_qs).toStdString(), "9,876,543,210,987,654.12345678");
    Col(1)->SetDisplayFormat(u"0.0000000#"_qs);
    EXPECT_EQ(Col(1)->DisplayText().toStdString(), "9876543210987654.12345678");
}

// A check box over an FMTBcd column is checked for 1 only, not for a value a double takes as 1.
TEST_F(FMTBcdFooters, ACheckBoxIsCheckedForExactlyOne) {
    // The same columns over a table whose V has 20 decimals.
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(u"Grp"_qs, ftString, 4);
    t->FieldDefs()->Add(u"V"_qs, ftFMTBcd, 20)->SetPrecision(24);
    t->CreateDataSet();
    Source->SetDataSet(t);
    const struct {
        const char* Value;
        TCheckBoxState State;
    } cases[] = {{"1", cbChecked},
                 {"1.00000000000000000001", cbUnchecked},
                 {"0.99999999999999999999", cbUnchecked},
                 {"0", cbUnchecked}};
    for (const auto& c : cases) {
        t->Append();
        t->FieldByName(u"Grp"_qs)->SetAsString(u"A"_qs);
        t->FieldByName(u"V"_qs)->SetAsString(QString::fromLatin1(c.Value));
        t->Post();
        EXPECT_EQ(Col(1)->CheckboxState(), c.State) << c.Value;
    }
}

// An average of Currency values is rounded once to four decimals, a 64-bit integer average keeps
// every digit, also when a footer handler is assigned and the grid finalizes for it.
TEST_F(CurrencyFooters, AveragesStayExactWhenAHandlerIsAssigned) {
    auto c = [](Int64 Scaled) { return Variant(Currency::FromScaled(Scaled)); };
    CheckAveragesWithAndWithoutAHandler(
        {
                   {{c(123456789012345678), c(123456789012345678)}, "12345678901234.5678"},
                   {{c(-123456789012345677), c(-123456789012345678)}, "-12345678901234.5678"},
                   {{c(1), c(2), c(2)}, "0.0002"},
               });
}

TEST_F(LargeintFooters, AveragesStayExactWhenAHandlerIsAssigned) {
    auto i = [](Int64 V) { return Variant(V); };
    CheckAveragesWithAndWithoutAHandler(
        {
                   {{i(9007199254740993), i(9007199254740993)}, "9007199254740993"},
                   {{i(-9007199254740993), i(-9007199254740995)}, "-9007199254740994"},
                   {{i(1000000000000001), i(1000000000000002)}, "1000000000000001.5"},
                   {{i(-3), i(4)}, "0.5"},
               });
}

// Columns of the small and unsigned integer kinds are summed and averaged as the other integer
// columns are: the whole number, or a format's digits.
TEST_F(FMTBcdFooters, SmallAndUnsignedIntegerColumnsShowTheirTotals) {
    struct Case {
        TFieldType Kind;
        const char* Name;
        std::vector<Variant> Values;
        const char *Sum, *Avg, *AvgFormatted;
    };
    const Case cases[] = {
        {ftLongWord, "long word", {Variant(4294967295u), Variant(4294967294u)}, "8589934589", "4294967294",
         "4294967294.5"},
        {ftShortint, "short int", {Variant(-128), Variant(-125)}, "-253", "-126", "-126.5"},
        {ftByte, "byte", {Variant(255), Variant(254)}, "509", "254", "254.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Source->SetDataSet(nullptr);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"Grp"_qs, ftString, 4);
        Table->FieldDefs()->Add(u"V"_qs, c.Kind);
        Table->CreateDataSet();
        Source->SetDataSet(Table);
        for (const Variant& v : c.Values)
            Add(v);
        Pump();
        ASSERT_EQ(Table->FieldByName(u"V"_qs)->DataType(), c.Kind);
        Col(2)->Footer()->SetDisplayFormat(String());
        EXPECT_EQ(Text(1), c.Sum);
        EXPECT_EQ(Text(2), c.Avg);
        Col(2)->Footer()->SetDisplayFormat(u"0.0"_qs);
        EXPECT_EQ(Text(2), c.AvgFormatted);
    }
}
