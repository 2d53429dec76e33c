// The number edit: number texts, limits and rounding, typing filters and formats under pinned
// locales, stepping, paste.

#include "DBCtrlsTestUtil.h"

#include "platform/ui/Clipbrd.h"

namespace {

// Under en_US, NormalizeNumberText trims the spaces and drops the thousands comma.
// AddThousandSeparators groups only the integer digits: "1234E5" becomes "1,234E5" because the
// exponent is left alone, a three-digit number is unchanged, and a false second argument returns
// the text as given.
TEST(NumberTexts, NormalizeSeparatorsAndFormats) {
    {
        PinnedFormat en("en_US");
        EXPECT_EQ(NormalizeNumberText(QStringLiteral(" 1,234.5 ")), QStringLiteral("1234.5"));
        EXPECT_EQ(AddThousandSeparators(QStringLiteral("-1234567.25"), true),
                  QStringLiteral("-1,234,567.25"));
        EXPECT_EQ(AddThousandSeparators(QStringLiteral("123"), true), QStringLiteral("123"));
        EXPECT_EQ(AddThousandSeparators(QStringLiteral("1234E5"), true), QStringLiteral("1,234E5"));
        EXPECT_EQ(AddThousandSeparators(QStringLiteral("1234"), false), QStringLiteral("1234"));
        EXPECT_EQ(DefaultCurrencyEditFormat(), QStringLiteral(",#.00"));
    }
    {
        // The ru_RU thousands separator is read from FormatSettings and not written out, so the
        // expectations follow whatever character the locale supplies.
        PinnedFormat ru("ru_RU");
        const QChar thou = FormatSettings().ThousandSeparator;
        // "." and "," both become the decimal comma; the thousands separator goes.
        EXPECT_EQ(NormalizeNumberText(QStringLiteral("1") + thou + QStringLiteral("234.5")),
                  QStringLiteral("1234,5"));
        EXPECT_EQ(AddThousandSeparators(QStringLiteral("1234,5"), true),
                  QStringLiteral("1") + thou + QStringLiteral("234,5"));
        // Under ru_RU, NumberTextToFloat accepts a lone "-" as 0. It fails on "12.5", where the
        // point is not the decimal separator, and on empty text.
        Extended v = 0;
        EXPECT_TRUE(NumberTextToFloat(QStringLiteral("-12,5"), v));
        EXPECT_EQ(v, -12.5);
        EXPECT_TRUE(NumberTextToFloat(QStringLiteral("-"), v));
        EXPECT_EQ(v, 0);
        EXPECT_FALSE(NumberTextToFloat(QStringLiteral("12.5"), v));
        EXPECT_FALSE(NumberTextToFloat(QString(), v));
    }
    // Each display format reduces to its edit format: a quoted suffix or prefix is dropped, an
    // exponent part is cut off, and of semicolon-separated sections only the first is kept.
    struct Case {
        const char* Display;
        const char* Edit;
    } cases[] = {
        {"#,##0.00 'руб.'", "#,##0.00"},
        {"0.00E+000", "0.00"},
        {"#,##0;-#,##0;zero", "#,##0"},
        {"\"x\"0.0", "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditFormatFromDisplayFormat(QString::fromUtf8(c.Display)), QString::fromLatin1(c.Edit))
            << c.Display;
}

// A number written with either decimal separator takes the locale's, as typing it does; a text
// that has the locale's own, or more than one of the other, keeps its thousands separators.
TEST(NumberTexts, EitherDecimalSeparator) {
    // "1.234.5" under ru_RU keeps its points because it has more than one. "1,234.50" under en_US
    // keeps its comma because it also holds the locale's own point.
    struct Case {
        const char* Locale;
        const char* In;
        const char* Out;
    } cases[] = {
        {"ru_RU", "1234.5", "1234,5"},
        {"ru_RU", "1234,5", "1234,5"},
        {"ru_RU", "-.5", "-,5"},
        {"ru_RU", "1.234.5", "1.234.5"},
        {"en_US", "1234,5", "1234.5"},
        {"en_US", "1,234.50", "1,234.50"},
        {"en_US", "1,234,567", "1,234,567"},
        {"de_DE", "1234.5", "1234,5"},
        {"de_DE", "1.234,5", "1.234,5"},
        {"en_US", "12", "12"},
    };
    // PinnedFormat is built and destroyed within each iteration, so each case runs under only its
    // own locale.
    for (const Case& c : cases) {
        PinnedFormat f(c.Locale);
        EXPECT_EQ(DecimalSeparatorText(QString::fromLatin1(c.In)).toStdString(), c.Out)
            << c.Locale << " " << c.In;
    }
}

// A whole text written by code or by a field's format keeps digits grouped by threes as
// thousands; any other text takes either decimal separator.
TEST(NumberTexts, WrittenTextKeepsGroupedThousands) {
    // Only groups of exactly three digits count as thousands. "123,4" and "1,2345" break that, so
    // their comma is read as the decimal separator.
    struct Case {
        const char* Locale;
        const char* In;
        const char* Out;
    } cases[] = {
        {"en_US", "1,234", "1,234"},   {"en_US", "-12,345,678", "-12,345,678"}, {"en_US", "1234,5", "1234.5"},
        {"en_US", "123,4", "123.4"},   {"en_US", "1,2345", "1.2345"},           {"de_DE", "1.234", "1.234"},
        {"de_DE", "1234.5", "1234,5"}, {"en_US", "1,234.5", "1,234.5"},
    };
    for (const Case& c : cases) {
        PinnedFormat f(c.Locale);
        EXPECT_EQ(WrittenNumberText(QString::fromLatin1(c.In)).toStdString(), c.Out)
            << c.Locale << " " << c.In;
    }
}

// The cases show how the bounds interact. With Min 10 and Max 0 only the lower bound acts, so 5
// becomes 10 and 1000 stays. With Min 0 and Max -10, 5 becomes -10. Equal bounds of 5 leave 1e6 as
// it is.
TEST_F(EditorFixture, LimitValueBoundsAndRounding) {
    auto* e = Editor<TDBNumberEditEh>(nullptr);
    struct Case {
        double Min, Max;
        unsigned Places;
        double In, Out;
    } cases[] = {
        {0, 100, 2, 150, 100},
        {0, 100, 2, -3, 0},
        {10, 0, 2, 5, 10},
        {10, 0, 2, 1000, 1000},
        {0, -10, 2, 5, -10},
        {5, 5, 2, 1e6, 1e6},
        {0, 0, 2, 2.125, 2.12}, // half to even
        {0, 0, 0, 2.5, 2},
        {0, 0, 40, 1.23456, 1.23456},
        // Values too large to round through 64 bits keep their value.
        {0, 0, 20, 12345.678, 12345.678},
    };
    for (const Case& c : cases) {
        e->SetMinValue(c.Min);
        e->SetMaxValue(c.Max);
        e->SetDecimalPlaces(c.Places);
        EXPECT_DOUBLE_EQ(double(e->LimitValue(c.In)), c.Out) << c.Min << " " << c.Max << " " << c.In;
    }
}

TEST_F(EditorFixture, NumberTypingFilters) {
    auto* e = Editor<TDBNumberEditEh>(nullptr);
    Show(e);
    // Each text is typed into an emptied, focused editor with everything selected, so it replaces
    // any earlier text.
    auto typeFresh = [&](const char* text) {
        e->SetValue(Variant::FromNull());
        e->SetFocus();
        e->SelectAll();
        TypeText(e, QString::fromLatin1(text));
        return e->Text();
    };
    // With the default two places the third decimal digit is refused. With zero places the point
    // itself is refused, so "12.5" becomes "125".
    EXPECT_EQ(typeFresh("1.234"), QStringLiteral("1.23"));
    e->SetDecimalPlaces(0);
    EXPECT_EQ(typeFresh("12.5"), QStringLiteral("125"));
    e->SetDecimalPlaces(2);
    e->SetMinValue(0);
    e->SetMaxValue(100);
    // Under a minimum of 0 the minus sign is taken but the following 5 is refused.
    EXPECT_EQ(typeFresh("-5"), QStringLiteral("-"));
    // A value above the maximum can still be typed: the text stays "150" while Value reports the
    // clamped 100.
    EXPECT_EQ(typeFresh("150"), QStringLiteral("150"));
    EXPECT_EQ(e->Value(), Variant(100.0));
    // With many decimal places integer digits can still be typed.
    e->SetMinValue(0);
    e->SetMaxValue(0);
    e->SetDecimalPlaces(20);
    EXPECT_EQ(typeFresh("7"), QStringLiteral("7"));
}

TEST_F(EditorFixture, NumberOnKeyPressMapsKeysBeforeTheyAreChecked) {
    auto* e = Editor<TDBNumberEditEh>("Qty");
    // The handler may rewrite a key before the editor checks it. 'k' arrives as '7', and 'x' is
    // turned into the null character and swallowed.
    e->OnKeyPress = TKeyPressEvent::Callable([&](TObject*, Char& Key) {
        if (Key == QLatin1Char('k'))
            Key = QLatin1Char('7');
        else if (Key == QLatin1Char('x'))
            Key = Char(0);
    });
    Show(e);
    TypeText(e, QStringLiteral("x"));
    // The swallowed key leaves the dataset in browse state, not in edit.
    EXPECT_EQ(T->State(), dsBrowse);
    e->SelectAll();
    TypeText(e, QStringLiteral("4k"));
    EXPECT_EQ(e->Text(), QStringLiteral("47"));
    // Moving focus away writes the text "47" into the field.
    FocusOther();
    EXPECT_EQ(F("Qty")->AsInteger(), 47);
}

TEST_F(EditorFixture, NumberFormatsUnderRussianLocale) {
    PinnedFormat ru("ru_RU");
    const QChar thou = FormatSettings().ThousandSeparator;
    static_cast<TFloatField*>(F("Price"))->SetDisplayFormat(QStringLiteral("#,##0.00 'руб.'"));
    // The editor derives its edit format from the field's display format. It shows the suffixed
    // display text at first and the plain edit text after Show.
    auto* e = Editor<TDBNumberEditEh>("Price");
    EXPECT_EQ(e->EditFormat(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(e->Text(), QStringLiteral("12,50 руб."));
    Show(e);
    EXPECT_EQ(e->Text(), QStringLiteral("12,50"));
    e->SelectAll();
    // The typed point turns into the ru_RU decimal comma, and thousands grouping is added while
    // typing.
    TypeText(e, QStringLiteral("1234.5"));
    EXPECT_EQ(e->Text(), QStringLiteral("1") + thou + QStringLiteral("234,5"));
    FocusOther();
    EXPECT_DOUBLE_EQ(F("Price")->AsFloat(), 1234.5);
    // Once focus leaves, the display format with its suffix comes back, and Post keeps 1234.5.
    EXPECT_EQ(e->Text(), QStringLiteral("1") + thou + QStringLiteral("234,50 руб."));
    T->Post();
    EXPECT_DOUBLE_EQ(F("Price")->AsFloat(), 1234.5);
}

TEST_F(EditorFixture, NumberArrowsStepFromEmptyAndRespectLimits) {
    auto* e = Editor<TDBNumberEditEh>("Qty");
    e->SetMaxValue(6);
    e->SetMinValue(0);
    Show(e);
    // Qty starts at 5, as the paste test also shows. The first Up gives 6, and the second is held
    // at the maximum of 6.
    SendKey(e, Qt::Key_Up);
    SendKey(e, Qt::Key_Up);
    EXPECT_EQ(e->Value(), Variant(6.0));
    FocusOther();
    EXPECT_EQ(F("Qty")->AsInteger(), 6);

    auto* n = Editor<TDBNumberEditEh>(nullptr, 40);
    n->SetFocus();
    PumpEvents(5);
    // From an empty value, both Down and Up step to 1.
    SendKey(n, Qt::Key_Down);
    EXPECT_EQ(n->Value(), Variant(1.0));
    n->SetValue(Variant::FromNull());
    SendKey(n, Qt::Key_Up);
    EXPECT_EQ(n->Value(), Variant(1.0));
}

TEST_F(EditorFixture, PastedTextThatIsNoNumberIsUndone) {
    auto* e = Editor<TDBNumberEditEh>("Qty");
    Show(e);
    // Pasting "12abc" over the whole text is undone, so the earlier "5" and its value return. A
    // numeric paste such as "42" is kept.
    Clipboard()->SetAsText(QStringLiteral("12abc"));
    e->SelectAll();
    e->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(e->Text(), QStringLiteral("5"));
    EXPECT_EQ(e->Value(), Variant(5.0));
    Clipboard()->SetAsText(QStringLiteral("42"));
    e->SelectAll();
    e->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(e->Value(), Variant(42.0));
}

} // namespace
