// Field classes: conversions through the buffers, errors, text and validation events,
// calculated and lookup fields, blobs, definitions and parameters.

#include "ErrorText.h"
#include "db/DbFixture.h"
#include "platform/classes/ComponentStreams.h"

#include <functional>

using S = std::vector<String>;

// Fixture for tests that need DbFixture's data set ds, source src, owner and Fill; it adds nothing
// of its own.
class Fields : public DbFixture {};

// Sets every field kind from text in one appended record, posts it and reads it back. The text
// reads back normalised: "abcdefgh" is cut to the five-character size and "t" reads as "True".
// Value carries the listed Variant type. Then each field is cleared, posted and must read as null.
TEST_F(Fields, EveryTypeRoundTripsThroughItsBufferForm) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    struct Case {
        const char* field;
        TFieldType type;
        int size;
        const char* input;
        const char* asString;
        TVarType varType;
    } cases[] = {
        {"S", ftString, 5, "abcdefgh", "abcde", varUString},
        {"W", ftWideString, 10, "Привет", "Привет", varUString},
        {"I", ftInteger, 0, "42", "42", varInteger},
        {"SI", ftSmallint, 0, "-7", "-7", varSmallint},
        {"W2", ftWord, 0, "65535", "65535", varWord},
        {"SH", ftShortint, 0, "-128", "-128", varShortInt},
        {"BT", ftByte, 0, "255", "255", varByte},
        {"LW", ftLongWord, 0, "4000000000", "4000000000", varLongWord},
        {"L", ftLargeint, 0, "9000000000", "9000000000", varInt64},
        {"B", ftBoolean, 0, "t", "True", varBoolean},
        {"F", ftFloat, 0, "1.5", "1.5", varDouble},
        {"C", ftCurrency, 0, "2.25", "2.25", varCurrency}, // the Currency the text reads as
        {"BCD", ftBCD, 4, "12.3456", "12.3456", varCurrency},
        {"FB", ftFMTBcd, 8, "-123.456", "-123.456", varFMTBcd},
        {"D", ftDate, 0, "03/15/2024", "03/15/2024", varDate},
        {"T", ftTime, 0, "10:20:30", "10:20:30", varDate},
        {"DT", ftDateTime, 0, "03/15/2024 10:20:30", "03/15/2024 10:20:30", varDate},
        {"TS", ftTimeStamp, 0, "03/15/2024 10:20:30", "03/15/2024 10:20:30", varDate},
        {"M", ftMemo, 0, "memo text", "memo text", varString},
        {"WM", ftWideMemo, 0, "широкий", "широкий", varUString},
        {"VB", ftVarBytes, 8, "abc", "abc", varArray | varByte},
        {"V", ftVariant, 0, "anything", "anything", varUString},
    };
    // The size argument matters only for kinds with a length or scale, so it is 0 for the others.
    for (const Case& c : cases)
        t->FieldDefs()->Add(c.field, c.type, c.size);
    t->Open();
    // Append puts the data set into insert state, which the SetAsString writes below need.
    t->Append();
    for (const Case& c : cases)
        t->FieldByName(c.field)->SetAsString(QString::fromUtf8(c.input));
    t->Post();
    // First moves back onto the posted record so the reads come from stored data and not the
    // insert buffer.
    t->First();
    for (const Case& c : cases) {
        TField* f = t->FieldByName(c.field);
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString)) << c.field;
        EXPECT_EQ(f->Value().VType(), c.varType) << c.field;
        EXPECT_FALSE(f->IsNull()) << c.field;
    }
    EXPECT_EQ(t->FieldByName("I")->AsFloat(), 42.0);
    // The BCD value 12.3456 as a Currency has scaled value 123456, four implied decimals.
    EXPECT_EQ(t->FieldByName("BCD")->AsCurrency(), Currency::FromScaled(123456));
    EXPECT_EQ(t->FieldByName("D")->AsDateTime(), EncodeDate(2024, 3, 15));
    EXPECT_EQ(t->FieldByName("VB")->AsBytes(), (TBytes{'a', 'b', 'c'}));
    // A memo with data shows "(MEMO)" in capitals; once it is null, the check at the end shows
    // "(Memo)".
    EXPECT_EQ(t->FieldByName("M")->DisplayText(), "(MEMO)");
    EXPECT_TRUE(t->FieldByName("M")->IsBlob());
    // A true boolean reads as the integer 1.
    EXPECT_EQ(t->FieldByName("B")->AsInteger(), 1);

    t->Edit();
    for (const Case& c : cases)
        t->FieldByName(c.field)->Clear();
    // Blank text written to an integer field clears it to null instead of raising a conversion
    // error.
    t->FieldByName("I")->SetAsString("  ");
    t->Post();
    for (const Case& c : cases) {
        EXPECT_TRUE(t->FieldByName(c.field)->IsNull()) << c.field;
        EXPECT_TRUE(VarIsNull(t->FieldByName(c.field)->Value())) << c.field;
    }
    EXPECT_EQ(t->FieldByName("M")->DisplayText(), "(Memo)");
}

// A data set may lend the Variants it stores instead of filling the field's buffer: every
// getter must read exactly what the buffer would have given, errors included.
TEST_F(Fields, LentStoredValuesReadAsThroughTheBuffer) {
    // Each stored Variant is read through three data sets: one that fills the field's buffer, one
    // that lends its values and one that lends copies. The lent reads must match the buffered ones
    // text for text and error for error.
    struct Case {
        TFieldType type;
        int size;
        Variant stored;
    } cases[] = {
        {ftString, 5, String("abc")},
        {ftString, 5, String("abcdefgh")},                   // truncated
        {ftString, 5, String("abcde")},                      // exactly fits
        {ftString, 8, String("Привет")},                     // through the code page
        {ftString, 8, String::fromUtf8("a\u20ACb")},         // a code-page character above 0x7F
        {ftString, 8, String::fromUtf8("a\u4E2Db")},         // none in the code page
        {ftString, 8, QStringView(u"ab\0cd", 5).toString()}, // zero-terminated
        {ftString, 8, String("")},
        {ftString, 8, AnsiString("xyz")},
        {ftString, 8, AnsiString("\xC0\xC1z")},
        {ftString, 8, 42},
        {ftFixedChar, 6, String("ab  ")},
        {ftInteger, 0, 42},
        {ftInteger, 0, String("17")},
        {ftInteger, 0, String("x")},
        {ftInteger, 0, 3.7},
        {ftInteger, 0, Variant((long long)5000000000)},
        {ftSmallint, 0, 70000},
        {ftWord, 0, -1},
        {ftLargeint, 0, Variant((long long)9000000000)},
        {ftShortint, 0, 300},
        {ftByte, 0, 300},
        {ftBoolean, 0, true},
        {ftFloat, 0, 1.5},
        {ftFloat, 0, String("2.25")},
        {ftFloat, 0, 3},
        {ftCurrency, 0, Currency::FromScaled(12345)},
        {ftWideString, 5, String("abc")},
        {ftWideString, 5, String("abcdefgh")},       // truncated
        {ftWideString, 5, String("abcde")},          // exactly fits
        {ftWideString, 5, String("abcd\U0001F600")}, // no half character
        {ftWideString, 8, String("Привет")},
        {ftWideString, 8, QStringView(u"ab\0cd", 5).toString()}, // zero-terminated
        {ftWideString, 8, QStringView(u"\0ab", 3).toString()},   // nothing before the zero
        {ftWideString, 8, String("")},
        {ftWideString, 8, Variant::FromOleStr(String("ole"))},
        {ftWideString, 8, AnsiString("xyz")},
        {ftWideString, 8, 42},
        {ftFixedWideChar, 4, String("ab  ")},
    };
    // Builds one string from five reads. Each read appends its result, then "|" and the text
    // ErrorOf gives for what it throws. A read that throws appends nothing of its own, so the
    // string records both values and failures in order.
    auto describe = [](TField* f) {
        String out;
        const std::vector<std::function<String()>> reads = {
            [f] { return f->AsString(); },
            [f] {
                const Variant v = f->Value();
                // Type name and text are both recorded, so a lent Variant with the same text but
                // another type still shows as a mismatch.
                return VarTypeAsText(v.VType()) + ":" + VarToStr(v);
            },
            [f] { return FloatToStr(f->AsFloat()); },
            [f] { return IntToStr(f->AsLargeInt()); },
            [f] { return IntToStr(f->AsInteger()); },
        };
        for (const auto& read : reads)
            out += "|" + ErrorOf([&] { out += read(); });
        return out;
    };
    int n = 0;
    for (const Case& c : cases) {
        TTestDataSet* sets[3] = {new TTestDataSet(owner.get()), new TTestDataSet(owner.get()),
                                 new TTestDataSet(owner.get())};
        // The lending flags are set before Open so the fields read through the lending path from
        // the first record on.
        sets[1]->LendValues = true;
        sets[2]->LendCopies = true;
        for (TTestDataSet* t : sets) {
            t->FieldDefs()->Add("F", c.type, c.size);
            // AddRecord before Open makes c.stored the data set's only record.
            t->AddRecord({c.stored});
            t->Open();
        }
        // The buffer-filling data set gives the expected string for this case.
        const String expected = describe(sets[0]->Fields()->Fields(0));
        for (int lent : {1, 2}) {
            EXPECT_EQ(describe(sets[lent]->Fields()->Fields(0)), expected)
                << "case " << n << " lent " << lent << ": " << c.stored;
            // LentCount must have grown, or the lent sets might have filled the buffer after all
            // and the equality would prove nothing.
            EXPECT_GT(sets[lent]->LentCount, 0) << "case " << n;
        }
        // n only labels failure messages with the case's position in the table.
        ++n;
    }
}

TEST_F(Fields, BadTextsAndOutOfRangeValuesFailWithThePlatformsTexts) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("I", ftInteger);
    t->FieldDefs()->Add("SI", ftSmallint);
    t->FieldDefs()->Add("BT", ftByte);
    t->FieldDefs()->Add("B", ftBoolean);
    t->FieldDefs()->Add("F", ftFloat);
    t->Open();
    t->Append();
    struct Case {
        const char* field;
        const char* input;
        const char* message;
    } cases[] = {
        {"I", "abc", "'abc' is not a valid integer value for field 'I'"},
        {"SI", "40000", "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"BT", "-1", "-1 is not a valid value for field 'BT'. The allowed range is 0 to 255"},
        {"B", "maybe", "'maybe' is not a valid boolean value for field 'B'"},
        {"F", "x1", "'x1' is not a valid floating point value for field 'F'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { t->FieldByName(c.field)->SetAsString(c.input); }),
                  QString::fromUtf8(c.message));
        // A rejected text leaves the field null; no part of the bad input is stored.
        EXPECT_TRUE(t->FieldByName(c.field)->IsNull()) << c.field;
    }
    auto* i = static_cast<TIntegerField*>(t->FieldByName("I"));
    // Narrowing the range to 1..10 makes 11 fail, and the message quotes the new bounds rather
    // than the integer type's limits.
    i->SetMinValue(1);
    i->SetMaxValue(10);
    EXPECT_EQ(ErrorOf([&] { i->SetAsInteger(11); }),
              "11 is not a valid value for field 'I'. The allowed range is 1 to 10");
    // A boolean has no DateTime form, so the read throws with the field's name and the requested
    // type.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("B")->AsDateTime(); }),
              "Cannot access field 'B' as type DateTime");
}

// Every field kind with an exact value of its own takes and gives a Currency exactly: digits a
// double would change (past the fifteenth) come back as they went in.
TEST_F(Fields, ExactKindsTakeAndGiveCurrenciesExactly) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("L", ftLargeint);
    t->FieldDefs()->Add("B", ftBCD, 4);
    // Precision 24 is more than the 19 digits the extreme Currency values carry.
    t->FieldDefs()->Add("F", ftFMTBcd, 8)->SetPrecision(24);
    t->FieldDefs()->Add("V", ftVariant);
    t->FieldDefs()->Add("S", ftString, 30);
    t->Open();
    t->Append();
    const Currency big = Currency::FromScaled(922337203685477580), top = Currency::FromScaled(INT64_MAX);
    for (const char* name : {"B", "F", "V", "S"}) {
        TField* f = t->FieldByName(name);
        // Each field takes big, top and -top in turn. The last write is -top, which is why every
        // field, the string field included, then reads as that exact text.
        for (const Currency c : {big, top, -top}) {
            f->SetAsCurrency(c);
            EXPECT_EQ(f->AsCurrency().Scaled(), c.Scaled()) << name;
        }
        EXPECT_EQ(f->AsString(), "-922337203685477.5807") << name;
    }
    // A whole-number field rounds the decimals away, half to even.
    TField* l = t->FieldByName("L");
    // Scaled 1234567890125000 is 123456789012.5; half to even goes down to the even 123456789012,
    // and reading it back as Currency gives scaled 1234567890120000.
    l->SetAsCurrency(Currency::FromScaled(1234567890125000));
    EXPECT_EQ(l->AsLargeInt(), 123456789012);
    EXPECT_EQ(l->AsCurrency().Scaled(), 1234567890120000);
    // A variant field gives the Currency of the value it holds, whatever its kind.
    TField* v = t->FieldByName("V");
    Decimal d;
    // The fifth decimal is an exact half after the odd digit 1, so rounding half to even at four
    // decimals gives .7582, scaled 922337203685477582.
    ASSERT_TRUE(Decimal::TryParse(u"92233720368547.75815", d));
    const struct {
        Variant Value;
        // Each held value is written through SetValue and must read back as the scaled Currency
        // next to it: an Int64 as its whole value times 10000, a string by its own digits.
        Int64 Scaled;
    } held[] = {
        {Variant(d), 922337203685477582},
        {Variant(Int64(922337203685477)), 9223372036854770000},
        {Variant(QStringLiteral("92233720368547.7581")), 922337203685477581},
    };
    for (const auto& h : held) {
        v->SetValue(h.Value);
        EXPECT_EQ(v->AsCurrency().Scaled(), h.Scaled) << VarToStr(h.Value).toStdString();
    }
    // Cancel drops the appended record so nothing is posted.
    t->Cancel();
}

// A currency field is exact wherever its data set keeps a Currency: one lending its stored values,
// one filling the field's buffer, and the buffer OnValidate reads. A data set keeping a double
// gives the double's value as before; a buffer whose double was changed without its Currency
// reads as the double.
TEST_F(Fields, CurrencyFieldIsExactWhereItsDataSetKeepsACurrency) {
    const Currency top = Currency::FromScaled(INT64_MAX), mid = Currency::FromScaled(1234567890123457);
    struct Case {
        const char* Store;
        bool Lend;
        Variant Held;
        TVarType Kind;
        const char* Text;
    } cases[] = {
        {"lent currency", true, Variant(top), varCurrency, "922337203685477.5807"},
        {"buffered currency", false, Variant(mid), varCurrency, "123456789012.3457"},
        {"lent double", true, Variant(123456789012.3457), varDouble, "123456789012.346"},
        {"buffered double", false, Variant(1.005), varDouble, "1.005"},
        {"buffered integer", false, Variant((long long)922337203685477), varDouble, "922337203685477"},
    };
    // Each case gets its own single-record data set; Lend picks between the lending path and the
    // buffer path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Store);
        TTestDataSet* t = new TTestDataSet(owner.get());
        t->FieldDefs()->Add("C", ftCurrency);
        t->LendValues = c.Lend;
        t->AddRecord({c.Held});
        t->Open();
        TField* f = t->FieldByName("C");
        const Variant v = f->AsVariant();
        EXPECT_EQ(v.VType(), c.Kind);
        // A double keeps about fifteen significant digits in its text, so 123456789012.3457 reads
        // as "123456789012.346", while a held Currency gives every decimal.
        EXPECT_EQ(f->AsString().toStdString(), c.Text);
        // When the stored kind is Currency, the Currency must come back exactly; otherwise it must
        // equal the Currency made from the double.
        const Currency expected = c.Kind == varCurrency ? c.Held.AsCurrency() : Currency(c.Held.AsDouble());
        EXPECT_EQ(f->AsCurrency().Scaled(), expected.Scaled());
        // AsFloat gives the held value as a double in every case, whatever the stored kind.
        EXPECT_EQ(f->AsFloat(), c.Held.AsDouble());
    }
    // Written through the buffer and kept by the data set as the Variant the buffer reads as.
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("C", ftCurrency);
    t->Open();
    TField* f = t->FieldByName("C");
    std::vector<Int64> validated;
    // Records what OnValidate reads on each write, to show that the buffer it sees already holds
    // the exact Currency.
    f->OnValidate = TFieldNotifyEvent::Callable([&](TField* s) { validated.push_back(s->AsCurrency().Scaled()); });
    t->Append();
    f->SetAsCurrency(-top);
    f->SetAsVariant(Variant(mid));
    t->Post();
    // -top scaled is -INT64_MAX, which only comes back because it never went through a double.
    EXPECT_EQ(validated, (std::vector<Int64>{-INT64_MAX, mid.Scaled()}));
    // Records gives the test data set's raw storage, so this checks what was posted, not what a
    // field reads.
    EXPECT_EQ(t->Records[0].Values[0].VType(), varCurrency);
    EXPECT_EQ(t->Records[0].Values[0].AsCurrency(), mid);

    TValueBuffer b;
    // A Currency written into a buffer and read back keeps all its digits.
    ASSERT_TRUE(VariantToFieldBuffer(f, Variant(top), b, true));
    Variant back;
    ASSERT_TRUE(FieldBufferToVariant(f, b, back, true));
    EXPECT_EQ(back.AsCurrency(), top);
    // Put<double> rewrites only the buffer's double, so the read now gives varDouble 1.5 and not
    // the Currency written before it.
    b.Put<double>(1.5);
    ASSERT_TRUE(FieldBufferToVariant(f, b, back, true));
    EXPECT_EQ(back.VType(), varDouble);
    EXPECT_EQ(back.AsDouble(), 1.5);
}

// A text field read as a Currency gives the text's own digits, rounded once at the fourth
// decimal, where a double would have changed the digits past the fifteenth.
TEST_F(Fields, TextReadAsCurrencyKeepsItsDigits) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("S", ftString, 30);
    t->FieldDefs()->Add("W", ftWideString, 30);
    t->Open();
    t->Append();
    const struct {
        const char* Text;
        Int64 Scaled;
    } cases[] = {
        {"12345678901234.5678", 123456789012345678},
        {"-922337203685477.5808", INT64_MIN},
        {"0.00015", 2}, // half to even, as a Currency rounds
        {"0.00025", 2},
        {"1e-4", 1},
    };
    // String and wide string fields must agree on every case.
    for (const auto& c : cases)
        for (const char* name : {"S", "W"}) {
            TField* f = t->FieldByName(name);
            f->SetAsString(QString::fromLatin1(c.Text));
            // Trace: "0.00015" is 1.5 ten-thousandths and rounds to the even 2; "0.00025" is 2.5
            // and also gives 2; "1e-4" is exactly 1.
            EXPECT_EQ(f->AsCurrency().Scaled(), c.Scaled) << name << " " << c.Text;
        }
    // Set as a Currency, the text is the value's every decimal.
    t->FieldByName("S")->SetAsCurrency(Currency::FromScaled(123456789012345678));
    EXPECT_EQ(t->FieldByName("S")->AsString(), "12345678901234.5678");
    t->FieldByName("S")->SetAsString("x1");
    // The read fails with a message that, unlike the write errors earlier, names no field.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("S")->AsCurrency(); }),
              "'x1' is not a valid floating point value");
    t->Cancel();
}

TEST_F(Fields, TextEventsDisplayFormatsAndBooleanDisplayValues) {
    Fill(1);
    ds->Open();
    auto* price = static_cast<TFloatField*>(ds->FieldByName("Price"));
    price->SetDisplayFormat("0.00");
    // Price is 1.5 in the first filled record; the display format pads it to two decimals.
    EXPECT_EQ(price->DisplayText(), "1.50");
    EXPECT_EQ(price->Text(), "1.50"); // without an edit format the display format serves
    price->SetEditFormat("0.0##");
    // The '#' places are optional, so the edit text drops the unused ones and keeps "1.5".
    EXPECT_EQ(price->Text(), "1.5");
    EXPECT_EQ(price->Alignment(), taRightJustify);

    TField* name = ds->FieldByName("Name");
    // The display flag is true for DisplayText and false for Text, so the same handler gives
    // "<N1>" or "[N1]" around the first record's name.
    name->OnGetText = TFieldGetTextEvent::Callable([](TField* f, String& text, bool display) {
        text = (display ? "<" : "[") + f->AsString() + (display ? ">" : "]");
    });
    EXPECT_EQ(name->DisplayText(), "<N1>");
    EXPECT_EQ(name->Text(), "[N1]");
    S written;
    // OnSetText replaces the field's own text conversion: the handler sees the raw text and stores
    // it in upper case itself.
    name->OnSetText = TFieldSetTextEvent::Callable([&](TField* f, const String& text) {
        written.push_back(text);
        f->SetAsString(text.toUpper());
    });
    ds->Edit();
    name->SetText("abc");
    EXPECT_EQ(written, S{"abc"});
    EXPECT_EQ(name->AsString(), "ABC");
    ds->Cancel();

    auto* b = new TBooleanField(owner.get());
    // The text before ';' is shown for true and the text after it for false; DisplayWidth follows
    // the longer one, 3.
    b->SetDisplayValues("Yes;No");
    EXPECT_EQ(b->DisplayWidth(), 3);
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("B", ftBoolean);
    b->SetFieldName("B");
    b->SetDataSet(t);
    t->Open();
    t->Append();
    // Input is matched to the display values by prefix and without regard to case: "n" gives false
    // and "YE" gives true.
    b->SetAsString("n");
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_EQ(b->AsString(), "No");
    b->SetAsString("YE");
    EXPECT_EQ(b->DisplayText(), "Yes");
}

TEST_F(Fields, ValidateSeesTheNewValueAndCanRejectItAndChangeFollows) {
    Fill(1);
    ds->Open();
    TField* qty = ds->FieldByName("Qty");
    S log;
    // OnValidate reads the new value through the field before it is kept; throwing rejects the
    // write.
    qty->OnValidate = TFieldNotifyEvent::Callable([&](TField* f) {
        log.push_back("validate " + f->AsString());
        if (f->AsInteger() < 0) DatabaseError("negative");
    });
    qty->OnChange = TFieldNotifyEvent::Callable([&](TField* f) { log.push_back("change " + f->AsString()); });
    ds->Edit();
    qty->SetAsInteger(5);
    EXPECT_EQ(ErrorOf([&] { qty->SetAsInteger(-1); }), "negative");
    EXPECT_EQ(qty->AsInteger(), 5);
    // The rejected -1 got no change notice and left 5 in place, so OnChange runs only after a
    // value passes validation.
    EXPECT_EQ(log, (S{"validate 5", "change 5", "validate -1"}));
    // The accepted 5 keeps the record modified even though the second write failed.
    EXPECT_TRUE(ds->Modified());
}

TEST_F(Fields, IndexReordersTheFieldsAndTellsTheControls) {
    Fill(1);
    TRecordingLink* grid = Link(1);
    ds->Open();
    grid->Log.clear();
    TField* price = ds->FieldByName("Price");
    // The field moves to position 0 and ID shifts to 1; linked controls hear exactly one layout
    // notice.
    price->SetIndex(0);
    EXPECT_EQ(ds->Fields()->Fields(0), price);
    EXPECT_EQ(ds->FieldByName("ID")->Index(), 1);
    EXPECT_EQ(grid->Log, S{"layout"});
    price->SetIndex(99);
    // An index past the end puts the field last, which is 3 among four fields.
    EXPECT_EQ(price->Index(), 3);
    price->SetDisplayLabel("Cost");
    // DisplayName follows DisplayLabel once one is set.
    EXPECT_EQ(price->DisplayName(), "Cost");
    price->SetDisplayLabel("Price");
    EXPECT_EQ(price->DisplayLabel(), "Price");
    // An integer field accepts digits and refuses letters, while the string field below accepts a
    // non-Latin character.
    EXPECT_TRUE(ds->FieldByName("Qty")->IsValidChar(u'5'));
    EXPECT_FALSE(ds->FieldByName("Qty")->IsValidChar(u'a'));
    EXPECT_TRUE(ds->FieldByName("Name")->IsValidChar(QChar(0x0416)));
    EXPECT_TRUE(ds->FieldByName("Qty")->CanModify());
}

class CalcFields : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // Creating fields for every definition before Open makes them persistent, so the
        // calculated Total can sit beside them.
        for (int i = 0; i < ds->FieldDefs()->Count(); ++i)
            ds->FieldDefs()->Items(i)->CreateField(ds);
        total = new TFloatField(ds);
        total->SetFieldName("Total");
        total->SetFieldKind(fkCalculated);
        total->SetDataSet(ds);
        ds->OnCalcFields = TDataSetNotifyEvent::Callable([this](TDataSet* d) {
            ++calcCount;
            // The handler runs in calc state while browsing, and in edit or insert state when a
            // value changes during editing.
            EXPECT_TRUE(d->State() == dsCalcFields || d->State() == dsEdit || d->State() == dsInsert);
            TField* q = d->FieldByName("Qty");
            TField* p = d->FieldByName("Price");
            // Total stays null whenever Qty or Price is null, as on a freshly appended record.
            if (!q->IsNull() && !p->IsNull()) total->SetAsFloat(q->AsFloat() * p->AsFloat());
        });
    }
    TFloatField* total = nullptr;
    int calcCount = 0;
};

TEST_F(CalcFields, FollowTheRecordAndTheEditedValues) {
    Fill(3);
    ds->Open();
    // False because SetUp created the fields itself rather than leaving Open to build default
    // ones.
    EXPECT_FALSE(ds->DefaultFields());
    EXPECT_EQ(total->AsFloat(), 15.0); // 10 * 1.5
    ds->Next();
    EXPECT_EQ(total->AsFloat(), 60.0); // 20 * 3.0
    EXPECT_FALSE(total->CanModify());
    // A calculated field has no stored column, so it has a negative FieldNo and cannot be
    // modified.
    EXPECT_LT(total->FieldNo(), 0);

    ds->Edit();
    ds->FieldByName("Qty")->SetAsInteger(100);
    EXPECT_EQ(total->AsFloat(), 300.0); // recalculated while editing

    // With automatic calculation off, an edited value no longer triggers the handler, so Total
    // keeps 300.
    ds->SetAutoCalcFields(false);
    ds->FieldByName("Qty")->SetAsInteger(200);
    EXPECT_EQ(total->AsFloat(), 300.0);
    ds->Post();
    // Post recalculates anyway: 200 * 3.0 = 600.
    EXPECT_EQ(total->AsFloat(), 600.0);

    ds->Append();
    EXPECT_TRUE(total->IsNull());
    ds->Cancel();
    EXPECT_GT(calcCount, 0);
}

TEST_F(CalcFields, LookupFieldsReadTheirResultFromAnotherDataSet) {
    auto* names = new TTestDataSet(owner.get());
    names->SetName("Names");
    names->FieldDefs()->Add("Key", ftInteger);
    names->FieldDefs()->Add("Text", ftString, 10);
    names->AddRecord({10, QStringLiteral("ten")});
    names->AddRecord({20, QStringLiteral("twenty")});
    names->Open();

    auto* look = new TStringField(ds);
    look->SetFieldName("QtyText");
    look->SetFieldKind(fkLookup);
    look->SetDataSet(ds);
    Fill(3);
    // Opening checks lookup fields first; the message is prefixed with the data set's name and the
    // open is abandoned.
    EXPECT_EQ(ErrorOf([&] { ds->Open(); }), "T1: Lookup information for field 'QtyText' is incomplete");
    EXPECT_FALSE(ds->Active());

    // Qty in ds is matched against Key in names, and the result is taken from Text.
    look->SetLookupDataSet(names);
    look->SetKeyFields("Qty");
    look->SetLookupKeyFields("Key");
    look->SetLookupResultField("Text");
    ds->Open();
    EXPECT_EQ(look->AsString(), "ten");
    ds->Next();
    EXPECT_EQ(look->AsString(), "twenty");
    ds->Next();
    // The third record's Qty matches no Key, so the lookup result is null.
    EXPECT_TRUE(look->IsNull());

    look->SetLookupCache(true);
    ds->Close();
    ds->Open();
    // With the cache on, reopening fills a list with one entry per record of the lookup data set,
    // here 2.
    EXPECT_EQ(look->LookupList()->Count(), 2);
    ds->Next();
    EXPECT_EQ(look->AsString(), "twenty");

    ds->Close();
    names->Free(); // the field forgets its lookup data set
    EXPECT_EQ(look->LookupDataSet(), nullptr);
}

TEST_F(Fields, BlobStreamsReadAndWriteTheFieldsBytes) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("Data", ftBlob);
    t->FieldDefs()->Add("Note", ftMemo);
    t->Open();
    t->Append();
    {
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("Data"), bmWrite));
        // The zero byte inside shows the blob is handled by length and not cut at a terminator.
        const char bytes[] = {1, 2, 3, 0, 5};
        s->WriteBuffer(bytes, 5);
    }
    t->FieldByName("Note")->SetAsString("hello");
    t->Post();
    EXPECT_EQ(t->FieldByName("Data")->AsBytes(), (TBytes{1, 2, 3, 0, 5}));
    EXPECT_EQ(static_cast<TBlobField*>(t->FieldByName("Data"))->BlobSize(), 5);
    std::unique_ptr<TStream> r(t->CreateBlobStream(t->FieldByName("Note"), bmRead));
    char buf[8] = {};
    // Read returns the count actually read, 5 of the 8 asked; buf starts zeroed, so
    // QByteArray(buf) ends after the memo text.
    EXPECT_EQ(r->Read(buf, 8), 5);
    EXPECT_EQ(QByteArray(buf), "hello");
    // A stream opened for reading refuses writes.
    EXPECT_THROW(r->WriteBuffer(buf, 1), EStreamError);
    // After Post the data set is browsing, so opening a write stream fails.
    EXPECT_EQ(ErrorOf([&] { t->CreateBlobStream(t->FieldByName("Note"), bmWrite); }),
              "Dataset not in edit or insert mode");
}

// A written blob is stored when the stream is freed: Free() gives a failed store to the caller;
// a plain delete cannot, and reports it instead of dropping the write silently.
TEST_F(Fields, BlobStreamStoreThatFailsIsRaisedOrReported) {
    TTestDataSet* t = new TTestDataSet(owner.get());
    t->FieldDefs()->Add("Data", ftBlob);
    t->Open();
    t->Append();
    // Making OnChange throw is what makes the store at stream release fail.
    t->FieldByName("Data")->OnChange =
        TFieldNotifyEvent::Callable([](TField*) { throw Exception("blob refused"); });
    const char bytes[] = {1, 2};
    TStream* s = t->CreateBlobStream(t->FieldByName("Data"), bmWrite);
    s->WriteBuffer(bytes, 2);
    EXPECT_EQ(ErrorOf([&] { s->Free(); }), "blob refused");
    s->Free(); // nothing left to store

    String reported;
    // Saved and restored at the end so later tests get the original handler back.
    const auto saved = ApplicationHandleException;
    // The handler takes no captures, so it reaches the local string through this static pointer.
    static String* sink = nullptr;
    sink = &reported;
    ApplicationHandleException = [](TObject*) {
        try {
            // Rethrowing the exception in flight is how the handler gets at the message of what
            // was caught.
            throw;
        } catch (Exception& e) {
            *sink = e.Message();
        }
    };
    {
        // Destroyed by unique_ptr at the end of the block; the failed store then goes to
        // ApplicationHandleException.
        std::unique_ptr<TStream> w(t->CreateBlobStream(t->FieldByName("Data"), bmWrite));
        w->WriteBuffer(bytes, 2);
    }
    ApplicationHandleException = saved;
    EXPECT_EQ(reported, "blob refused");
}

// A blob written through a stream belongs to the edit it was opened in: once that edit is
// posted or cancelled, whatever the data set does next, the store is refused and no record takes
// the bytes.
TEST_F(Fields, BlobStreamOutlivingItsEditStoresNothing) {
    const struct {
        const char* What;
        std::function<void(TDataSet*)> Run;
    } steps[] = {
        {"posted", [](TDataSet* t) { t->Post(); }},
        {"posted, the next record in edit", [](TDataSet* t) {
             t->Post();
             t->Next();
             t->Edit();
         }},
        {"cancelled, the same record in edit again", [](TDataSet* t) {
             t->Cancel();
             t->Edit();
         }},
        {"cancelled, a record appended", [](TDataSet* t) {
             t->Cancel();
             t->Append();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        TTestDataSet* t = new TTestDataSet(owner.get());
        t->FieldDefs()->Add("Data", ftBlob);
        t->AddRecord({Variant(TBytes{1})});
        t->AddRecord({Variant(TBytes{2})});
        t->Open();
        // Each case edits the first record, writes two late bytes through a stream and then ends
        // that edit in one of four ways.
        t->Edit();
        std::unique_ptr<TStream> s(t->CreateBlobStream(t->FieldByName("Data"), bmWrite));
        const char late[] = {9, 9};
        s->WriteBuffer(late, 2);
        step.Run(t);
        // Commit is called directly to see the refusal text; without it the failure would only
        // surface when the stream is released.
        EXPECT_EQ(ErrorOf([&] { static_cast<TDataSetBlobStream*>(s.get())->Commit(); }),
                  "The edit this blob stream was opened in has ended: its value is not stored");
        // Releasing the stream after the refusal must not store the bytes either.
        s.reset();
        // Steps that leave an edit or insert open are posted, so both records can be read in
        // browse state.
        if (t->State() != dsBrowse) t->Post();
        t->First();
        // Both original records still hold their first bytes, so neither the ended edit's record
        // nor the next one took the late write.
        EXPECT_EQ(t->FieldByName("Data")->AsBytes(), (TBytes{1}));
        t->Next();
        EXPECT_EQ(t->FieldByName("Data")->AsBytes(), (TBytes{2}));
        t->Free();
    }
}

TEST_F(Fields, DefinitionsIndexesAndParameters) {
    // Definition names are compared without case, so "id" collides with the fixture's "ID".
    EXPECT_EQ(ErrorOf([&] { ds->FieldDefs()->Add("id", ftInteger); }),
              "T1: Duplicate name 'id' in TFieldDefs");
    // The refused Add leaves the four fixture definitions unchanged.
    EXPECT_EQ(ds->FieldDefs()->Count(), 4);
    EXPECT_EQ(ds->FieldDefs()->Find("price")->DataType(), ftFloat);
    EXPECT_EQ(ErrorOf([&] { ds->FieldDefs()->Find("x"); }), "T1: Field 'x' not found");
    EXPECT_EQ(ds->FieldDefList()->Count(), 4);

    TIndexDefs* ix = ds->IndexDefs();
    ix->Add("ByName", "Name;ID", {ixCaseInsensitive});
    ix->Add("Primary", "ID", {ixPrimary, ixUnique});
    // Asked without the second argument, "ID" finds Primary. With it true, only the
    // ixCaseInsensitive ByName answers, so "ID" then finds nothing although Primary covers ID.
    EXPECT_EQ(ix->GetIndexForFields("ID", false)->Name(), "Primary");
    EXPECT_EQ(ix->GetIndexForFields("name", true)->Name(), "ByName");
    EXPECT_EQ(ix->GetIndexForFields("ID", true), nullptr);
    // FindIndexForFields throws where GetIndexForFields returns nullptr.
    EXPECT_EQ(ErrorOf([&] { ix->FindIndexForFields("Qty"); }), "T1: No index for fields 'Qty'");
    // Index names are also compared without case, so "primary" collides with "Primary".
    EXPECT_EQ(ErrorOf([&] { ix->Add("primary", "Qty", {}); }), "T1: Duplicate index name 'primary'");

    TParams params;
    params.CreateParam(ftInteger, "A", ptInput)->SetValue(Variant(5));
    // A parameter created as ftUnknown still accepts a string value.
    params.CreateParam(ftUnknown, "B", ptInput)->SetAsString("x");
    EXPECT_EQ(params.ParamByName("a")->AsInteger(), 5);
    // A ';' separated name list gives a Variant array in that order, so element 1 is B's value.
    const Variant both = params.ParamValues("A;B");
    EXPECT_EQ(both.ArrayGet({1}).AsString(), "x");
    EXPECT_EQ(ErrorOf([&] { params.ParamByName("C"); }), "Parameter 'C' not found");
    TParams other;
    other.CreateParam(ftInteger, "A", ptInput)->SetValue(Variant(9));
    // Values are copied by name: A takes 9 from other.
    params.AssignValues(&other);
    EXPECT_EQ(params.ParamByName("A")->AsInteger(), 9);
    // The two lists still differ: params keeps B, which other lacks.
    EXPECT_FALSE(params.IsEqual(&other));
}

// Calculated and Lookup write the field's kind: false takes back only the kind it names, and the
// kind changes only while the data set is closed.
TEST_F(Fields, CalculatedAndLookupWriteTheKind) {
    TField* f = Create<TIntegerField>(owner.get());
    f->SetFieldName("Extra");
    const struct {
        void (TField::*Write)(bool);
        bool Value;
        TFieldKind Kind;
    } steps[] = {
        {&TField::SetCalculated, true, fkCalculated}, {&TField::SetLookup, false, fkCalculated},
        {&TField::SetLookup, true, fkLookup},         {&TField::SetCalculated, false, fkLookup},
        {&TField::SetLookup, false, fkData},          {&TField::SetCalculated, true, fkCalculated},
        {&TField::SetCalculated, false, fkData},
    };
    // Trace: turning off the kind a field does not have changes nothing, as SetLookup(false) on a
    // calculated field shows; only turning off the field's current kind returns it to fkData.
    for (const auto& s : steps) {
        (f->*s.Write)(s.Value);
        EXPECT_EQ(f->FieldKind(), s.Kind);
        EXPECT_EQ(f->Calculated(), s.Kind == fkCalculated);
        EXPECT_EQ(f->Lookup(), s.Kind == fkLookup);
    }
    Fill(1);
    ds->Open();
    TField* qty = ds->FieldByName("Qty");
    // On an open data set both writes throw and the kind stays fkData.
    EXPECT_EQ(ErrorOf([&] { qty->SetCalculated(true); }),
              "T1: Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { qty->SetLookup(true); }), "T1: Cannot perform this operation on an open dataset");
    EXPECT_EQ(qty->FieldKind(), fkData);
}

TEST(Params, DateAndTimeWritesAndSeveralValuesAtOnce) {
    TParams params;
    TParam* d = params.CreateParam(ftString, "D", ptInput);
    TParam* t = params.CreateParam(ftUnknown, "T", ptInput);
    const TDateTime day = EncodeDate(2024, 3, 5), time = EncodeTime(10, 30, 15, 0);
    d->SetAsDate(day);
    t->SetAsTime(time);
    // Writing a date or a time also sets the parameter's type, overriding ftString and ftUnknown
    // alike.
    EXPECT_EQ(d->DataType(), ftDate);
    EXPECT_EQ(t->DataType(), ftTime);
    EXPECT_TRUE(d->Bound());
    EXPECT_EQ(d->AsDateTime(), day);
    EXPECT_EQ(t->AsDateTime(), time);

    params.CreateParam(ftInteger, "A", ptInput);
    params.CreateParam(ftString, "B", ptInput);
    Variant both = VarArrayCreate({0, 1}, varVariant);
    both.ArrayPut({0}, Variant(7));
    both.ArrayPut({1}, Variant(String("x")));
    // Names in the list may carry spaces and any case; "A; b" reaches A and B.
    params.SetParamValues("A; b", both);
    EXPECT_EQ(params.ParamByName("A")->AsInteger(), 7);
    EXPECT_EQ(params.ParamByName("B")->AsString(), "x");
    EXPECT_EQ(params.ParamValues("A;B").ArrayGet({1}).AsString(), "x");
    // A single name takes a plain Variant rather than an array.
    params.SetParamValues("a", Variant(8));
    EXPECT_EQ(params.ParamByName("A")->AsInteger(), 8);
    EXPECT_EQ(ErrorOf([&] { params.SetParamValues("A;C", both); }), "Parameter 'C' not found");
    // A keeps 8, so no value is written when any name in the list is missing.
    EXPECT_EQ(params.ParamByName("A")->AsInteger(), 8);
}

// Assigning definitions copies them; the data set is told its definitions changed.
TEST_F(Fields, AssignedDefinitionsAreCopies) {
    ds->IndexDefs()->Add("ByID", "ID", {ixUnique});
    auto* other = new TTestDataSet(owner.get());
    other->SetFieldDefs(ds->FieldDefs());
    other->SetIndexDefs(ds->IndexDefs());
    ASSERT_EQ(other->FieldDefs()->Count(), 4);
    // The copied definitions are separate objects, which is why clearing the source's definitions
    // below leaves other with four.
    EXPECT_NE(other->FieldDefs()->Items(1), ds->FieldDefs()->Items(1));
    EXPECT_EQ(other->FieldDefs()->Items(1)->Name(), "Name");
    EXPECT_EQ(other->FieldDefs()->Items(1)->Size(), 20);
    ASSERT_EQ(other->IndexDefs()->Count(), 1);
    EXPECT_TRUE(other->IndexDefs()->Items(0)->Options().Contains(ixUnique));
    ds->FieldDefs()->Clear();
    EXPECT_EQ(other->FieldDefs()->Count(), 4);
    other->Open();
    // Open builds its four fields from the copied definitions alone.
    EXPECT_EQ(other->FieldCount(), 4);
}

TEST(DBTypes, FieldTypeOrderNamesAndDefaultClasses) {
    // The ordinal values of these field types are fixed, so code that stores or compares them by
    // number keeps working.
    EXPECT_EQ(int(ftFMTBcd), 37);
    EXPECT_EQ(int(ftWideMemo), 39);
    EXPECT_EQ(int(ftSingle), 51);
    EXPECT_EQ(FieldTypeName(ftWideMemo), "WideMemo");
    EXPECT_EQ(FieldTypeName(ftDBaseOle), "dBaseOle");
    EXPECT_EQ(DefaultFieldClass(ftUnknown), nullptr);
    EXPECT_EQ(DefaultFieldClass(ftOraClob)->ClassName(), "TMemoField");
    EXPECT_EQ(DefaultFieldClass(ftAutoInc)->ClassName(), "TAutoIncField");
    EXPECT_EQ(DefaultFieldClass(ftFixedWideChar)->ClassName(), "TWideStringField");
    EXPECT_TRUE(dsInactive < dsBrowse && dsBrowse < dsEdit);

    const TBcd b = StrToBcd("-0012.3400");
    // Leading zeros and trailing zeros after the point are dropped in the text.
    EXPECT_EQ(BcdToStr(b), "-12.34");
    Currency c;
    ASSERT_TRUE(BCDToCurr(b, c));
    // -12.34 as a Currency is scaled -123400.
    EXPECT_EQ(c, Currency::FromScaled(-123400));
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency::FromScaled(50001))), "5.0001");
    // Twenty digits do not fit a Currency, so the conversion reports failure instead of wrapping.
    EXPECT_FALSE(BCDToCurr(StrToBcd("99999999999999999999"), c));
    const TDateTime d = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 250);
    // A date with milliseconds survives both timestamp forms to within double precision.
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(DateTimeToTimeStamp(d)), d);
    EXPECT_DOUBLE_EQ(SQLTimeStampToDateTime(DateTimeToSQLTimeStamp(d)), d);
    EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
}

TEST(DBErrors, ThePrefixNamesANamedComponentOnly) {
    TComponent named(nullptr);
    named.SetName("Table1");
    TComponent unnamed(nullptr);
    // Only a component with a name adds "name: " before the message.
    EXPECT_EQ(ErrorOf([&] { DatabaseError("Record not found", &named); }), "Table1: Record not found");
    EXPECT_EQ(ErrorOf([&] { DatabaseError("Record not found", &unnamed); }), "Record not found");
    EXPECT_EQ(ErrorOf([&] { DatabaseErrorFmt("Field '%s' not found", {"X"}, &named); }),
              "Table1: Field 'X' not found");
}

TEST(FieldStreaming, PersistentFieldsStreamTheirPublishedProperties) {
    TComponent owner(nullptr);
    auto* f = new TFloatField(&owner);
    f->SetName("T1Price");
    f->SetFieldName("Price");
    f->SetDisplayLabel("Cost");
    f->SetCurrency(true);
    f->SetVisible(false);
    TMemoryStream bin;
    WriteComponent(&bin, f);
    bin.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(&bin, &text);
    const QByteArray t(static_cast<const char*>(text.Memory()), int(text.Size()));
    EXPECT_TRUE(t.startsWith("object T1Price: TFloatField")) << t.constData();
    EXPECT_TRUE(t.contains("currency = True")) << t.constData();
    EXPECT_TRUE(t.contains("DisplayLabel = 'Cost'")) << t.constData();
    EXPECT_TRUE(t.contains("FieldName = 'Price'")) << t.constData();
    EXPECT_TRUE(t.contains("Visible = False")) << t.constData();
    // Only properties that differ from their defaults are written, so Precision and Alignment are
    // absent.
    EXPECT_FALSE(t.contains("Precision")) << t.constData();
    EXPECT_FALSE(t.contains("Alignment")) << t.constData();

    bin.SetPosition(0);
    // With no root given, ReadComponent creates a new component of the class named in the stream;
    // the test frees it itself.
    TComponent* read = ReadComponent(&bin, nullptr);
    ASSERT_NE(read, nullptr);
    auto* g = dynamic_cast<TFloatField*>(read);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FieldName(), "Price");
    EXPECT_EQ(g->DisplayLabel(), "Cost");
    EXPECT_TRUE(g->currency());
    EXPECT_FALSE(g->Visible());
    read->Free();
}

// A published Currency property keeps every digit through the component stream, its text form
// and the property values, also where scaled / 10000 in a long double would lose the last one.
TEST(FieldStreaming, CurrencyPropertiesKeepEveryDigit) {
    const Int64 cases[] = {5702204625218798641, INT64_MAX, INT64_MIN, -5702204625218798641, 1};
    for (const Int64 scaled : cases) {
        SCOPED_TRACE(scaled);
        const Currency value = Currency::FromScaled(scaled);
        TComponent owner(nullptr);
        auto* f = new TBCDField(&owner);
        f->SetName("T1Amount");
        f->SetMaxValue(value);
        // The minimum is one below the maximum except at INT64_MIN, where subtracting 1 would
        // overflow.
        f->SetMinValue(Currency::FromScaled(scaled - (scaled == INT64_MIN ? 0 : 1)));

        TMemoryStream bin;
        WriteComponent(&bin, f);
        // Through the text form and back.
        bin.SetPosition(0);
        TMemoryStream text, again;
        ObjectBinaryToText(&bin, &text);
        text.SetPosition(0);
        ObjectTextToBinary(&text, &again);
        // The binary written directly and the one rebuilt from the text form must both read back
        // exactly.
        for (TMemoryStream* s : {&bin, &again}) {
            s->SetPosition(0);
            TComponent* read = ReadComponent(s, nullptr);
            ASSERT_NE(read, nullptr);
            auto* g = dynamic_cast<TBCDField*>(read);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->MaxValue().Scaled(), scaled);
            EXPECT_EQ(g->MinValue().Scaled(), f->MinValue().Scaled());
            read->Free();
        }

        auto* h = new TBCDField(&owner);
        // The value is copied through GetPropValue and SetPropValue; it stays varCurrency on the
        // way, so no double comes between them.
        SetPropValue(h, "MaxValue", GetPropValue(f, "MaxValue"));
        EXPECT_EQ(h->MaxValue().Scaled(), scaled);
        EXPECT_EQ(GetPropValue(f, "MaxValue").VType(), varCurrency);
        SetPropValue(h, "MinValue", Variant(value));
        EXPECT_EQ(h->MinValue().Scaled(), scaled);
    }
}
