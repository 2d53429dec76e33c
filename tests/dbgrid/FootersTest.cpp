// Column footers of the data grid: sums, averages and counts over the records that follow
// inserts, edits, deletes and filters; the text of each kind of footer; the aggregate entries a
// footer keeps in the sum list; and a screenshot of footers with sums.

#include "DBGridTestFixture.h"
#include "ErrorText.h"
#include "StreamText.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBSumLst.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Menus.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// A grid over Grp (text), Amount (float), Qty (integer), Price (currency) with three footers.
struct Footers : DBGridFormFixture<TDBGridEh> {
    Footers() : DBGridFormFixture(300, 280) {}

    void SetUp() override {
        DBGridFormFixture::SetUp();
        SetFormatSettings(TFormatSettings::Invariant());
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"Grp"_qs, ftString, 20);
        Table->FieldDefs()->Add(u"Amount"_qs, ftFloat);
        Table->FieldDefs()->Add(u"Qty"_qs, ftInteger);
        Table->FieldDefs()->Add(u"Price"_qs, ftCurrency);
        Table->CreateDataSet();
        for (const char* f : {"Grp", "Amount", "Qty", "Price"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Add(u"a"_qs, 10.0, 1, 1.25);
        Add(u"b"_qs, Null(), 2, 2.5);
        Add(u"a"_qs, 2.5, Null(), Null());
        Add(u"c"_qs, 4.0, 4, 8.75);
        Table->First();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Grid->SetFooterRowCount(1);
        Col(0)->Footer()->SetValueType(fvtCount);
        Col(1)->Footer()->SetValueType(fvtSum);
        Col(2)->Footer()->SetValueType(fvtAvg);
        Col(3)->Footer()->SetValueType(fvtSum);
        Grid->SumList()->SetActive(true);
        Pump();
    }
    void Add(const Variant& grp, const Variant& amount, const Variant& qty, const Variant& price) {
        Table->Append();
        Table->FieldByName(u"Grp"_qs)->SetAsVariant(grp);
        Table->FieldByName(u"Amount"_qs)->SetAsVariant(amount);
        Table->FieldByName(u"Qty"_qs)->SetAsVariant(qty);
        Table->FieldByName(u"Price"_qs)->SetAsVariant(price);
        Table->Post();
    }
    TColumnEh* Col(int i) { return Grid->Columns()->Columns(i); }
    String Text(int col, int row = 0) { return Grid->GetFooterValue(row, Col(col)); }
    // Count, Amount sum, Qty average, Price sum.
    String Texts() { return QStringList{Text(0), Text(1), Text(2), Text(3)}.join(u'|'); }
    int SumEntries() { return Grid->SumList()->SumCollection()->Count(); }
};

TEST_F(Footers, ValuesFollowInsertsEditsDeletesAndFilters) {
    // Qty averages 7 / 3 = 2.33 over its three non-Null values: an integer field truncates. The
    // currency field's sum takes the currency format (invariant settings: "¤", two decimals).
    EXPECT_EQ(Texts(), u"4|16.5|2|¤12.50"_qs);

    Add(u"d"_qs, 3.5, 9, 0.5);
    EXPECT_EQ(Texts(), u"5|20|4|¤13.00"_qs);

    Table->First();
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->Clear(); // 10 -> Null
    Table->Post();
    EXPECT_EQ(Text(1), u"10"_qs);
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(1);
    Table->Post();
    EXPECT_EQ(Text(1), u"11"_qs);

    Table->Last();
    Table->Delete();
    EXPECT_EQ(Texts(), u"4|7.5|2|¤12.50"_qs);

    Table->SetFilter(u"Grp = 'a'"_qs);
    Table->SetFiltered(true);
    Table->First();
    EXPECT_EQ(Texts(), u"2|3.5|1|¤1.25"_qs);
    Table->SetFiltered(false);
    Table->Last();
    EXPECT_EQ(Texts(), u"4|7.5|2|¤12.50"_qs);

    // A table with no records shows zeros, never a division by zero.
    Table->SetFilter(u"Grp = 'none'"_qs);
    Table->SetFiltered(true);
    Table->First();
    EXPECT_EQ(Texts(), u"0|0|0|¤0.00"_qs);
}

// Totals past the Currency range are shown, and the table's posts, deletes, closing and
// opening go through with the application's own handlers.
TEST_F(Footers, TotalsPastTheCurrencyRangeFailNothing) {
    std::vector<std::string> ran;
    Grid->SumList()->SetActive(false);
    Table->AfterPost = TDataSetNotifyEvent::Callable([&](TDataSet*) { ran.push_back("post"); });
    Table->BeforeDelete = TDataSetNotifyEvent::Callable([&](TDataSet*) { ran.push_back("delete"); });
    Table->AfterClose = TDataSetNotifyEvent::Callable([&](TDataSet*) { ran.push_back("close"); });
    Table->AfterOpen = TDataSetNotifyEvent::Callable([&](TDataSet*) { ran.push_back("open"); });
    Grid->SumList()->SetActive(true);
    Add(u"e"_qs, 9.3e14, 3, 9e14);
    Add(u"f"_qs, 1.0, 3, 9e14);
    // Number columns show as many digits as their precision (15) allows.
    EXPECT_EQ(Texts().toStdString(), "6|930000000000018|2|1.80000000000001E15");
    Grid->Repaint();
    Pump();
    EXPECT_TRUE(Grid->Widget()->grab().toImage().save(ScreenshotPath(u"dbgrid_footers_big_totals"_qs)));
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(1e16);
    Table->Post();
    EXPECT_EQ(Text(1).toStdString(), "1.093E16");
    Table->Delete();
    Table->Last();
    Table->Delete();
    EXPECT_EQ(Texts(), u"4|16.5|2|¤12.50"_qs);
    Table->Close();
    Table->Open();
    EXPECT_EQ(Texts(), u"4|16.5|2|¤12.50"_qs);
    EXPECT_EQ(ran, (std::vector<std::string>{"post", "post", "post", "delete", "delete", "close", "open"}));
    // Beyond the double range the sum has no value to show.
    Add(u"f"_qs, 1.7e308, 1, Null());
    Add(u"g"_qs, 1.7e308, 1, Null());
    EXPECT_EQ(Text(1), String());
    EXPECT_TRUE(Col(1)->Footer()->SumValue().IsNull());
}

// An integer column's total keeps every digit of a 64-bit integer, and past that range it is
// shown in whole digits.
TEST_F(Footers, LargeIntegerTotalsKeepEveryDigit) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(u"Big"_qs, ftLargeint);
    t->CreateDataSet();
    auto add = [t](Int64 v) {
        t->Append();
        t->FieldByName(u"Big"_qs)->SetAsVariant(v);
        t->Post();
    };
    for (int i = 0; i < 4; ++i)
        Col(i)->Footer()->SetValueType(fvtNon);
    Col(2)->SetFieldName(u"Big"_qs);
    Source->SetDataSet(t);
    Col(2)->Footer()->SetValueType(fvtSum);
    add((Int64(1) << 53) + 1); // not a double
    add(1);
    EXPECT_EQ(Text(2), u"9007199254740994"_qs);
    t->EmptyTable();
    add(Int64(1) << 62);
    add(Int64(1) << 62);
    EXPECT_EQ(Text(2), u"9223372036854775808"_qs);
    Col(2)->Footer()->SetValueType(fvtAvg);
    EXPECT_EQ(Text(2), u"4611686018427387904"_qs);
    // An average whose whole part a double does not hold is the exact quotient.
    t->EmptyTable();
    add((Int64(1) << 60) + 1);
    add((Int64(1) << 60) + 3);
    EXPECT_EQ(Text(2), u"1152921504606846978"_qs);
    EXPECT_EQ(Col(2)->Footer()->SumValue(), Variant((Int64(1) << 60) + 2));
    add(-1);
    EXPECT_EQ(Text(2), u"768614336404564651"_qs); // (2^61 + 3) / 3, truncated
    // Under the footer's or the field's display format the sum keeps its nineteenth digit.
    t->EmptyTable();
    add(Int64(1) << 62);
    add((Int64(1) << 62) - 1);
    Col(2)->Footer()->SetValueType(fvtSum);
    Col(2)->Footer()->SetDisplayFormat(u"#,##0"_qs);
    EXPECT_EQ(Text(2), u"9,223,372,036,854,775,807"_qs);
    Col(2)->Footer()->SetDisplayFormat(String());
    dynamic_cast<TNumericField*>(t->FieldByName(u"Big"_qs))->SetDisplayFormat(u"0 'pcs'"_qs);
    EXPECT_EQ(Text(2), u"9223372036854775807 pcs"_qs);
}

// The footers follow the records of the table's view by every route that changes them: a post
// that a filter then hides, a revert under cached updates, a second table over the same store
// posting, deleting and appending. What the grid shows is read as it paints it.
TEST_F(Footers, FollowEveryRouteThatChangesTheStore) {
    const String start = u"4|16.5|2|¤12.50"_qs;
    // The first record leaves the filter by its own post: the cursor moves on, and the footers
    // count the three records shown.
    Table->SetFilter(u"Grp <> 'z'"_qs);
    Table->SetFiltered(true);
    Table->First();
    Table->Edit();
    Table->FieldByName(u"Grp"_qs)->SetAsString(u"z"_qs);
    Table->Post();
    ASSERT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Texts(), u"3|6.5|3|¤11.25"_qs);
    // A record hidden by the search filter of the grid's own table in the same way.
    Table->SetFiltered(false);
    EXPECT_EQ(Texts(), start);

    // A revert of a cached change.
    Table->SetCachedUpdates(true);
    Table->First();
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(100);
    Table->Post();
    EXPECT_EQ(Text(1), u"106.5"_qs);
    Table->RevertRecord();
    EXPECT_EQ(Text(1), u"16.5"_qs);
    Table->SetCachedUpdates(false);

    // A second table over the same store.
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Table);
    second->Open();
    ASSERT_TRUE(second->Locate(u"Grp"_qs, u"c"_qs, {}));
    second->Edit();
    second->FieldByName(u"Amount"_qs)->SetAsFloat(40);
    second->Post();
    EXPECT_EQ(Texts(), u"4|52.5|2|¤12.50"_qs);
    second->Delete();
    EXPECT_EQ(Texts(), u"3|12.5|1|¤3.75"_qs);
    second->AppendRecord({Variant(u"d"_qs), Variant(1.0), Variant(4), Variant(1.0)});
    EXPECT_EQ(Texts(), u"4|13.5|2|¤4.75"_qs);
}

// A program reading the footers while it hears of a post (the data source's change notice
// comes after the store took the values, before the post's own handlers) sees the totals of
// the new values, and they stay right after the post.
TEST_F(Footers, ReadInThePostsChangeNoticeTheyCountTheNewValuesOnce) {
    std::vector<String> heard;
    Source->OnDataChange = TDataChangeEvent::Callable([&](TObject*, TField* f) {
        if (!f && Table->State() == dsBrowse) heard.push_back(VarToStr(Col(1)->Footer()->SumValue()));
    });
    ASSERT_TRUE(Table->Locate(u"Grp"_qs, u"c"_qs, {}));
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(40); // 16.5 - 4 + 40
    Table->Post();
    EXPECT_EQ(Texts(), u"4|52.5|2|¤12.50"_qs);
    Table->AppendRecord({Variant(u"d"_qs), Variant(1.5), Variant(6), Variant(1.0)});
    EXPECT_EQ(Texts(), u"5|54|3|¤13.50"_qs);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), u"54"_qs);
    Source->OnDataChange = TDataChangeEvent();
}

// A deletion that a listener of the store refuses leaves the record, and the footers count it
// still; once nothing refuses, it goes from them.
TEST_F(Footers, ADeletionTheStoreRefusesLeavesThemAsTheyWere) {
    TRecordsListNotificatorEh refuser;
    refuser.OnDataEvent =
        TRecordsListNotificatorDataEventEh::Callable([](TMemoryRecordEh*, int, TRecordsListNotification a) {
            if (a == rlnRecDeletingEh) throw Exception("refused");
        });
    refuser.SetDataObject(Table->MemTableData());
    ASSERT_TRUE(Table->Locate(u"Grp"_qs, u"c"_qs, {}));
    EXPECT_THROW(Table->Delete(), Exception);
    ASSERT_EQ(Table->RecordCount(), 4);
    EXPECT_EQ(Texts(), u"4|16.5|2|¤12.50"_qs);

    refuser.SetDataObject(nullptr);
    ASSERT_TRUE(Table->Locate(u"Grp"_qs, u"c"_qs, {}));
    Table->Delete();
    EXPECT_EQ(Texts(), u"3|12.5|1|¤3.75"_qs);
}

// An integer column's sum past the 32-bit range stays a 64-bit integer.
TEST_F(Footers, IntegerSumPastTheIntegerRangeStaysAnInt64) {
    Col(2)->Footer()->SetValueType(fvtSum);
    Add(u"x"_qs, Null(), 2147483647, Null());
    Add(u"y"_qs, Null(), 2147483647, Null());
    const Variant sum = Col(2)->Footer()->SumValue();
    EXPECT_EQ(sum.VType(), varInt64);
    EXPECT_EQ(Text(2), u"4294967301"_qs);
    Table->Last();
    Table->Delete();
    EXPECT_EQ(Text(2), u"2147483654"_qs);
    EXPECT_EQ(Col(2)->Footer()->SumValue().VType(), varInt64);
}

// Emptied and filled again, the table shows the totals of its new records.
TEST_F(Footers, AnEmptiedTableIsSummedAnew) {
    Table->EmptyTable();
    EXPECT_EQ(Texts(), u"0|0|0|¤0.00"_qs);
    Add(u"a"_qs, 0.1, 1, 0.1);
    EXPECT_EQ(Texts(), u"1|0.1|1|¤0.10"_qs);
}

// Records appended from another data set, through the store or by Append, are summed too.
TEST_F(Footers, RecordsLoadedIntoTheTableAreSummed) {
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "through the store");
        Table->EmptyTable();
        Table->SetCachedUpdates(cached);
        Add(u"a"_qs, 0.1, 1, 0.1);
        auto* src = Create<TMemTableEh>(Form);
        src->FieldDefs()->Assign(Table->FieldDefs());
        src->CreateDataSet();
        src->Append();
        src->FieldByName(u"Grp"_qs)->SetAsVariant(u"b"_qs);
        src->FieldByName(u"Amount"_qs)->SetAsVariant(0.1);
        src->FieldByName(u"Qty"_qs)->SetAsVariant(1);
        src->FieldByName(u"Price"_qs)->SetAsVariant(0.1);
        src->Post();
        Table->LoadFromDataSet(src, -1, lmAppend, cached);
        EXPECT_EQ(Table->RecordCount(), 2);
        EXPECT_EQ(Texts(), u"2|0.2|1|¤0.20"_qs);
        Add(u"c"_qs, 0.1, 1, 0.1);
        EXPECT_EQ(Texts(), u"3|0.3|1|¤0.30"_qs);
        src->Free();
        Table->SetCachedUpdates(false);
    }
}

TEST_F(Footers, EachKindOfFooterFormatsItsValue) {
    struct Case {
        int Col;
        TFooterValueType Type;
        const char* FieldName;
        const char* Format;
        const char* Value;
        const char* Expected;
    };
    const Case cases[] = {
        {2, fvtAvg, "", "", "", "2"},                  // integer average truncated
        {2, fvtSum, "", "0.00", "", "7.00"},           // the footer's own format
        {1, fvtAvg, "", "", "", "5.5"},                // float average: general format
        {0, fvtCount, "", "0.0", "", "4.0"},           // a count shows decimals only when asked
        {1, fvtCount, "Amount", "", "", "4"},          // a count takes every record, Nulls too
        {0, fvtSum, "", "", "", "0"},                  // a text field has no sum
        {0, fvtSum, "Amount", "", "", "16.5"},         // the footer's field overrides the column's
        {1, fvtSum, "NoSuchField", "", "", "0"},       // a field the data set lacks: 0
        {1, fvtFieldValue, "Grp", "", "", "a"},        // the current record's field
        {1, fvtFieldValue, "NoSuchField", "", "", ""}, // no failure while painting
        {3, fvtStaticText, "", "", "Итого", "Итого"},
        {3, fvtNon, "", "", "x", ""},
    };
    for (const Case& c : cases) {
        TColumnFooterEh* f = Col(c.Col)->Footer();
        f->SetValueType(c.Type);
        f->SetFieldName(QString::fromLatin1(c.FieldName));
        f->SetDisplayFormat(QString::fromLatin1(c.Format));
        f->SetValue(QString::fromUtf8(c.Value));
        EXPECT_EQ(Text(c.Col), QString::fromUtf8(c.Expected))
            << c.Col << " " << int(c.Type) << " " << c.FieldName;
    }
    // A currency field shows its sum in the currency format.
    static_cast<TFloatField*>(Table->FieldByName(u"Price"_qs))->SetCurrency(true);
    Col(3)->Footer()->SetValueType(fvtSum);
    Col(3)->Footer()->SetDisplayFormat(String());
    EXPECT_EQ(Text(3), FloatToStrF(12.5, ffCurrency, 15, FormatSettings().CurrencyDecimals));
}

TEST_F(Footers, AggregateEntriesFollowTheFooters) {
    EXPECT_EQ(SumEntries(), 4);
    Col(1)->Footer()->SetValueType(fvtStaticText);
    EXPECT_EQ(SumEntries(), 3);
    EXPECT_TRUE(VarIsNull(Col(1)->Footer()->SumValue()));
    Col(1)->Footer()->SetValueType(fvtSum);
    EXPECT_EQ(SumEntries(), 4);
    EXPECT_EQ(Col(1)->Footer()->SumValue().AsDouble(), 16.5);

    // A second footer row served by the column's Footers collection.
    Grid->SetFooterRowCount(2);
    TColumnFooterEh* second = Col(1)->Footers()->Add();
    EXPECT_EQ(Col(1)->UsedFooter(0), second);
    EXPECT_EQ(Col(1)->UsedFooter(1), Col(1)->Footer());
    second->SetValueType(fvtAvg);
    EXPECT_EQ(SumEntries(), 5);
    EXPECT_EQ(Text(1, 0), u"5.5"_qs);
    EXPECT_EQ(Text(1, 1), u"16.5"_qs);
    second->Free();
    EXPECT_EQ(SumEntries(), 4);

    // A column that leaves takes its entries along; the application clearing the list leaves
    // the footers without dangling entries.
    Col(3)->Free();
    EXPECT_EQ(SumEntries(), 3);
    Grid->SumList()->SumCollection()->Clear();
    EXPECT_TRUE(VarIsNull(Col(1)->Footer()->SumValue()));
    EXPECT_EQ(Text(1), u"0"_qs);
    Col(1)->EnsureSumValues();
    EXPECT_EQ(SumEntries(), 1);
}

TEST_F(Footers, StoredPropertiesAndDefaults) {
    TColumnFooterEh* f = Col(1)->Footer();
    EXPECT_EQ(f->Alignment(), taRightJustify); // the float field's alignment
    f->SetAlignment(taRightJustify);
    EXPECT_FALSE(f->IsAlignmentStored());
    f->SetToolTips(false);
    EXPECT_FALSE(f->IsToolTipsStored());
    f->SetToolTips(true);
    EXPECT_TRUE(f->IsToolTipsStored());
    TFont big;
    big.SetSize(20);
    f->SetFont(&big);
    EXPECT_TRUE(f->IsFontStored());
    f->RestoreDefaults();
    EXPECT_FALSE(f->IsFontStored());
    EXPECT_EQ(f->Font()->Size(), Grid->FooterFont()->Size());
}

// Footers whose colour was never set take the grid's colour wherever it is read (the column's
// footer, the grid's footer colour, what exports write) and store nothing; a colour that was set
// is stored and read back.
TEST_F(Footers, UnsetColourReadsAsTheGridsAndIsNotStored) {
    Grid->SetColor(clYellow);
    EXPECT_EQ(Grid->FooterParams()->Color(), clYellow);
    EXPECT_EQ(Grid->FooterColor(), clYellow);
    EXPECT_EQ(Col(1)->Footer()->Color(), clYellow);
    EXPECT_FALSE(StreamText(Grid).contains(QLatin1String("FooterParams.Color")));

    Grid->FooterParams()->SetColor(clInfoBk);
    EXPECT_EQ(Col(1)->Footer()->Color(), clInfoBk);
    const String text = StreamText(Grid);
    EXPECT_TRUE(text.contains(QStringLiteral("FooterParams.Color = %1").arg(int(clInfoBk))))
        << text.toStdString();
    Grid->FooterParams()->SetColor(clDefault);
    EXPECT_EQ(Grid->FooterColor(), clYellow);
}

TEST_F(Footers, PaintedUnderTheData) {
    Grid->FooterParams()->SetColor(clInfoBk);
    Col(0)->Footer()->SetValueType(fvtStaticText);
    Col(0)->Footer()->SetValue(u"Итого"_qs);
    Grid->Repaint();
    Pump();
    const QImage img = Grid->Widget()->grab().toImage();
    EXPECT_TRUE(img.save(ScreenshotPath(u"dbgrid_footers_sums"_qs)));
    // The footer row is the grid's last row: its cells use the footer colour.
    const TRect r = Grid->CellRect(2, Grid->RowCount());
    ASSERT_GT(r.Right, r.Left);
    const TColor rgb = ColorToRGB(clInfoBk);
    EXPECT_EQ(QColor(img.pixel(r.Left + 3, r.Top + 3)),
              QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
}

// A handler painting a footer cell through DefaultDrawFooterCell: the text comes from the
// Footers item serving the row, alignment and the rest from the column's single Footer, and
// OnGetFooterParams may change text and background on the way.
TEST_F(Footers, DefaultDrawnFooterTakesTheSingleFootersLayout) {
    TColumnEh* col = Col(1);
    TColumnFooterEh* item = col->Footers()->Add();
    item->SetValueType(fvtStaticText);
    item->SetValue(u"1"_qs);
    item->SetAlignment(taLeftJustify);
    col->Footer()->SetAlignment(taRightJustify);
    struct Seen {
        int DataCol = -1, Row = -1;
        TColumnEh* Column = nullptr;
        TAlignment Alignment = taCenter;
        String Text;
    } seen;
    bool inHandler = false;
    Grid->OnGetFooterParams = TGetFooterParamsEvent::Callable(
        [&](TObject*, int DataCol, int Row, TColumnEh* Column, TFont*, TColor& Background,
            TAlignment& Alignment, TGridDrawState, String& Text) {
            if (!inHandler || Column != col) return;
            seen = Seen{DataCol, Row, Column, Alignment, Text};
            Background = clYellow;
            Text = u"2"_qs + Text;
        },
        Form);
    Grid->OnDrawFooterCell = TDrawFooterCellEvent::Callable(
        [&](TObject*, int DataCol, int Row, TColumnEh* Column, TRect Rect, TGridDrawState State) {
            inHandler = true;
            Grid->DefaultDrawFooterCell(Rect, DataCol, Row, Column, State);
            inHandler = false;
        },
        Form);
    Grid->Repaint();
    Pump();
    const QImage img = Grid->Widget()->grab().toImage();
    EXPECT_EQ(seen.DataCol, 1);
    EXPECT_EQ(seen.Row, 0);
    EXPECT_EQ(seen.Column, col);
    EXPECT_EQ(seen.Text, u"1"_qs);
    EXPECT_EQ(seen.Alignment, taRightJustify);

    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const TRect r = Grid->CellRect(2, Grid->RowCount());
    ASSERT_GT(r.Width(), 40);
    int darkLeft = 0, darkRight = 0, yellow = 0;
    for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
        for (int x = r.Left + 2; x < r.Right - 2; ++x) {
            const QColor px(img.pixel(frame + x, frame + y));
            if (px == QColor(Qt::yellow)) ++yellow;
            if (qGray(px.rgb()) < 100) (x < (r.Left + r.Right) / 2 ? darkLeft : darkRight)++;
        }
    EXPECT_GT(yellow, 0) << "the handler's background";
    EXPECT_GT(darkRight, 0);
    EXPECT_EQ(darkLeft, 0) << "the text stands right, as the single footer says";
}

// A grid over Region (text), Done (Boolean) and Cost (BCD): field types whose sums the sum list
// cannot take from the table's own aggregation or formats its own way.
struct OtherFieldFooters : DBGridFormFixture<TDBGridEh> {
    OtherFieldFooters() : DBGridFormFixture(300, 280) {}

    void SetUp() override {
        DBGridFormFixture::SetUp();
        SetFormatSettings(TFormatSettings::Invariant());
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(u"Region"_qs, ftString, 20);
        Table->FieldDefs()->Add(u"Done"_qs, ftBoolean);
        Table->FieldDefs()->Add(u"Cost"_qs, ftBCD, 4);
        Table->CreateDataSet();
        for (const char* f : {"Region", "Done", "Cost"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        const Variant N = Null();
        AppendRow(u"A"_qs, true, 1.25);
        AppendRow(u"A"_qs, false, 2.5);
        AppendRow(u"A"_qs, N, N);
        AppendRow(u"B"_qs, true, 10.0);
        AppendRow(u"B"_qs, true, 0.0001);
        Table->First();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Grid->SetFooterRowCount(1);
        Col(1)->Footer()->SetValueType(fvtSum);
        Col(2)->Footer()->SetValueType(fvtSum);
        Grid->SumList()->SetActive(true);
        Pump();
    }
    void AppendRow(const Variant& region, const Variant& done, const Variant& cost) {
        Table->Append();
        Table->FieldByName(u"Region"_qs)->SetAsVariant(region);
        Table->FieldByName(u"Done"_qs)->SetAsVariant(done);
        Table->FieldByName(u"Cost"_qs)->SetAsVariant(cost);
        Table->Post();
    }
    TColumnEh* Col(int i) { return Grid->Columns()->Columns(i); }
    String Text(int col) { return Grid->GetFooterValue(0, Col(col)); }
};

// A Boolean column sums to the number of its True values, in the column footer as in a group
// footer, and both follow edits.
TEST_F(OtherFieldFooters, BooleanSumCountsTrueValues) {
    EXPECT_EQ(Text(1), u"3"_qs);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Add()->SetColumn(Col(0));
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    TGridDataGroupFooterColumnItemEh* item = footer->ColumnItems()->Item(1);
    footer->SetVisible(true);
    g->SetActive(true);
    Pump();
    // The aggregate menu offers the sum of a Boolean column, and it is a real one.
    TPopupMenu* menu = Grid->BuildGroupFooterPopupMenu(item);
    ASSERT_GT(menu->Items()->Count(), 0);
    ASSERT_EQ(menu->Items()->Items(0)->Caption(), u"Sum"_qs);
    menu->Items()->Items(0)->Click();
    ASSERT_EQ(item->ValueType(), gfvSumEh);

    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    auto shown = [&](TGroupDataTreeNodeEh* group) {
        return item->ConvertToDisplayText(item->AggrValue(group->GetFooterItem(0)));
    };
    ASSERT_EQ(tree->Root()->Count(), 2);
    TGroupDataTreeNodeEh* a = tree->Root()->GetDataItem(0);
    TGroupDataTreeNodeEh* b = tree->Root()->GetDataItem(1);
    EXPECT_EQ(shown(a), u"1"_qs); // True, False, Null
    EXPECT_EQ(shown(b), u"2"_qs);
    EXPECT_EQ(shown(tree->Root()), u"3"_qs);
    item->SetDisplayFormat(u"0.0"_qs);
    EXPECT_EQ(shown(b), u"2.0"_qs);
    item->SetDisplayFormat(String());

    // A False record turned True, then a True one deleted.
    ASSERT_TRUE(Table->Locate(u"Region;Done"_qs, VarArrayOf({u"A"_qs, false}), {}));
    Table->Edit();
    Table->FieldByName(u"Done"_qs)->SetAsBoolean(true);
    Table->Post();
    Pump();
    EXPECT_EQ(Text(1), u"4"_qs);
    EXPECT_EQ(shown(tree->Root()->GetDataItem(0)), u"2"_qs);
    ASSERT_TRUE(Table->Locate(u"Region"_qs, u"B"_qs, {}));
    Table->Delete();
    Pump();
    EXPECT_EQ(Text(1), u"3"_qs);
    EXPECT_EQ(shown(tree->Root()), u"3"_qs);
}

TEST_F(OtherFieldFooters, BCDSumsKeepTheirDecimals) {
    auto* cost = static_cast<TBCDField*>(Table->FieldByName(u"Cost"_qs));
    TColumnFooterEh* f = Col(2)->Footer();
    struct Case {
        bool Currency;
        const char* FieldFormat;
        const char* FooterFormat;
        String Expected;
    };
    const Case cases[] = {
        {false, "", "", u"13.7501"_qs},
        {true, "", "", CurrToStrF(Currency(13.7501), ffCurrency, FormatSettings().CurrencyDecimals)},
        {false, "0.00", "", u"13.75"_qs},           // the field's format
        {false, "0.00", "#,##0.000", u"13.750"_qs}, // the footer's wins
    };
    for (const Case& c : cases) {
        cost->SetCurrency(c.Currency);
        cost->SetDisplayFormat(QString::fromLatin1(c.FieldFormat));
        f->SetDisplayFormat(QString::fromLatin1(c.FooterFormat));
        EXPECT_EQ(Text(2), c.Expected)
            << c.Currency << " '" << c.FieldFormat << "' '" << c.FooterFormat << "'";
    }
}

// A BCD total past the Currency range keeps its digits.
TEST_F(OtherFieldFooters, BCDTotalPastTheCurrencyRangeKeepsItsDigits) {
    AppendRow(u"C"_qs, true, 9e14);
    AppendRow(u"C"_qs, true, 9e14);
    EXPECT_EQ(Text(2), u"1800000000000013.7501"_qs);
    static_cast<TBCDField*>(Table->FieldByName(u"Cost"_qs))->SetCurrency(true);
    EXPECT_EQ(Text(2), u"¤1,800,000,000,000,013.75"_qs);
}

// A BCD column sums its decimals exactly, as a group footer does; a group footer past the
// Currency range is shown as its number, without an error, however often it is painted.
TEST_F(OtherFieldFooters, BCDSumsAreExactAndNoFooterRaises) {
    Table->EmptyTable();
    AppendRow(u"A"_qs, true, Variant(Currency::FromScaled(5497558138880003)));
    EXPECT_EQ(Text(2), u"549755813888.0003"_qs);
    AppendRow(u"A"_qs, true, Variant(Currency::FromScaled(1)));
    AppendRow(u"A"_qs, true, Variant(Currency::FromScaled(1)));
    EXPECT_EQ(Text(2), u"549755813888.0005"_qs);

    AppendRow(u"B"_qs, true, 9e14);
    AppendRow(u"B"_qs, true, 9e14);
    AppendRow(u"B"_qs, true, Variant(Currency::FromScaled(1)));
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Add()->SetColumn(Col(0));
    TGridDataGroupFooterEh* footer = g->Footers()->Add();
    TGridDataGroupFooterColumnItemEh* item = footer->ColumnItems()->Item(2);
    item->SetValueType(gfvSumEh);
    footer->SetVisible(true);
    g->SetDefaultStateExpanded(true);
    g->SetActive(true);
    const ReportedErrors reported;
    Grid->Repaint();
    Pump();
    TGroupDataTreeNodeEh* b = g->GroupDataTree()->Root()->GetDataItem(1);
    EXPECT_EQ(item->ConvertToDisplayText(item->AggrValue(b->GetFooterItem(0))), u"1800000000000000.0001"_qs);
    EXPECT_TRUE(ReportedErrors::Messages.empty());
}

// A sum or an average over a field the table lacks shows 0; the other footers keep theirs, also
// where the sums walk the records (a Boolean column among them).
TEST_F(OtherFieldFooters, AFooterOverAMissingFieldLeavesTheOthersTheirValues) {
    Col(0)->Footer()->SetValueType(fvtCount);
    for (const TFooterValueType type : {fvtSum, fvtAvg}) {
        Col(2)->Footer()->SetValueType(type);
        Col(2)->Footer()->SetFieldName(u"NoSuchField"_qs);
        Grid->SumList()->RecalcAll();
        EXPECT_EQ(Text(2), u"0"_qs);
        EXPECT_EQ(Text(1), u"3"_qs);
        EXPECT_EQ(Text(0), u"5"_qs);
    }
}

// BCD sums and averages are the exact decimals, column and group footers alike: an average
// keeps the fourth decimal of a value past 2^39, and a total past the Currency range every digit.
TEST_F(OtherFieldFooters, BCDAveragesAndTotalsPastTheCurrencyRangeAreExact) {
    Table->EmptyTable();
    AppendRow(u"A"_qs, true, Variant(Currency::FromScaled(5497558138880003)));
    AppendRow(u"B"_qs, true, 9e14);
    AppendRow(u"B"_qs, true, 9e14);
    AppendRow(u"B"_qs, true, Variant(Currency::FromScaled(1)));
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Add()->SetColumn(Col(0));
    TGridDataGroupFooterColumnItemEh* sum = g->Footers()->Add()->ColumnItems()->Item(2);
    TGridDataGroupFooterColumnItemEh* avg = g->Footers()->Add()->ColumnItems()->Item(2);
    sum->SetValueType(gfvSumEh);
    avg->SetValueType(gfvAvgEh);
    g->Footers()->Footer(0)->SetVisible(true);
    g->Footers()->Footer(1)->SetVisible(true);
    g->SetActive(true);
    Pump();
    auto shown = [&](TGridDataGroupFooterColumnItemEh* item, int group) {
        TGroupDataTreeNodeEh* node =
            g->GroupDataTree()->Root()->GetDataItem(group)->GetFooterItem(item == sum ? 0 : 1);
        return item->ConvertToDisplayText(item->AggrValue(node), node);
    };
    EXPECT_EQ(shown(avg, 0), u"549755813888.0003"_qs);
    EXPECT_EQ(shown(sum, 1), u"1800000000000000.0001"_qs);
    EXPECT_EQ(shown(avg, 1), u"600000000000000"_qs);
    EXPECT_EQ(Text(2), u"1800549755813888.0004"_qs);
    Col(2)->Footer()->SetValueType(fvtAvg);
    EXPECT_EQ(Text(2), u"450137438953472.0001"_qs);
    Table->Last();
    Table->Delete();
    Table->Delete();
    Table->Delete();
    Pump();
    EXPECT_EQ(Text(2), u"549755813888.0003"_qs);
    // The current record's value under a format keeps its last decimal too.
    AppendRow(u"C"_qs, true, Variant(Currency::FromScaled(9000000000000000001)));
    Col(2)->Footer()->SetValueType(fvtFieldValue);
    Col(2)->Footer()->SetFieldName(u"Cost"_qs);
    Col(2)->Footer()->SetDisplayFormat(u"0.0000"_qs);
    EXPECT_EQ(Text(2), u"900000000000000.0001"_qs);
}

// The other BCD type follows its own Currency flag just the same.
TEST_F(OtherFieldFooters, FMTBcdSumTakesTheCurrencyFormat) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(u"Cost"_qs, ftFMTBcd, 4);
    t->CreateDataSet();
    for (double v : {1.25, 2.5}) {
        t->Append();
        t->FieldByName(u"Cost"_qs)->SetAsVariant(v);
        t->Post();
    }
    Col(0)->SetFieldName(String());
    Col(1)->Footer()->SetValueType(fvtNon);
    Col(1)->SetFieldName(String());
    auto* cost = dynamic_cast<TFMTBCDField*>(t->FieldByName(u"Cost"_qs));
    ASSERT_NE(cost, nullptr);
    cost->SetCurrency(true);
    Source->SetDataSet(t);
    Pump();
    EXPECT_EQ(Text(2), CurrToStrF(Currency(3.75), ffCurrency, FormatSettings().CurrencyDecimals));
}

// The sum list reports its recalculations with itself as the sender, also after settings were
// copied into it from another list; the copy leaves the grid its own list.
TEST_F(OtherFieldFooters, RecalcEventsComeFromTheSumList) {
    TObject* before = nullptr;
    TObject* after = nullptr;
    Grid->OnSumListRecalcAll = TNotifyEvent::Callable([&](TObject* s) { before = s; }, Form);
    Grid->OnSumListAfterRecalcAll = TNotifyEvent::Callable([&](TObject* s) { after = s; }, Form);
    TDBGridEhSumList* own = Grid->SumList();
    own->RecalcAll(); // the Boolean sum is walked, which reports
    EXPECT_EQ(before, own);
    EXPECT_EQ(after, own);

    TDBGridEhSumList other(Form);
    other.SetActive(true);
    other.SetVirtualRecords(true);
    auto* count = static_cast<TDBSum*>(other.SumCollection()->Add());
    count->SetGroupOperation(goCount);
    before = after = nullptr;
    Grid->SetSumList(&other);
    EXPECT_EQ(Grid->SumList(), own);
    EXPECT_TRUE(own->VirtualRecords());
    EXPECT_EQ(own->DataSet(), nullptr);
    ASSERT_EQ(own->SumCollection()->Count(), 1);
    EXPECT_EQ(own->SumCollection()->Items(0)->GroupOperation(), goCount);
    own->SetDataSet(Table);
    Col(1)->EnsureSumValues();
    own->RecalcAll();
    EXPECT_EQ(before, own);
    EXPECT_EQ(after, own);
    EXPECT_EQ(Text(1), u"3"_qs);
    EXPECT_EQ(other.SumCollection()->Count(), 1) << "the source list is left as it was";
}

} // namespace
