/*
 * Checks the date and time routines against fixed results: serial days with the time as a
 * fraction, decoding back, calendar helpers, formatting by format letters, parsing text into a
 * TDateTime, and the EConvertError texts. Before each fixture test, SetUp installs a clock
 * override that returns FixedNow, and TearDown clears it afterwards. This keeps Date() and the
 * parser's default year independent of the real clock. En() and Ru() build their settings once, on
 * first call, and return the same object after that. One test compares FormatDateTime, which keeps
 * a parsed form per format, with FormatDateTimeReadingEveryLetter across many formats, settings
 * and stamps.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDateCheck.h"
#include "rtl/SysUtilsTestPrint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A function-local static is built on the first call, and the same object is returned every time
// after. This means the locale lookup runs once for all cases.
const TFormatSettings& En() {
    static const TFormatSettings fs = TFormatSettings::Create(QStringLiteral("en_US"));
    return fs;
}
const TFormatSettings& Ru() {
    static const TFormatSettings fs = TFormatSettings::Create(QStringLiteral("ru_RU"));
    return fs;
}

// The serial day plus 10/24 of a day. Date() is expected to drop that fraction and keep only the
// day.
TDateTime FixedNow() {
    return EncodeDate(2024, 6, 1) + EncodeTime(10, 0, 0, 0);
}

// SetUp runs before every test in this fixture and TearDown after it, so each test starts with the
// fixed clock. TearDown passes nullptr to remove the override.
class SysUtilsDate : public ::testing::Test {
protected:
    void SetUp() override { SetNowOverride(&FixedNow); }
    void TearDown() override { SetNowOverride(nullptr); }
};

// Day 0 is the 30 December 1899 base, so 45351 is the count of days from there. The range runs
// from year 1 (-693593) to the end of year 9999 (2958465). A time is a fraction of a day: 6 hours
// is 6/24 = 0.25.
TEST_F(SysUtilsDate, EncodeDecodeAndCalendar) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Each tuple is an invalid date: the 29th in a non-leap February, month 13, year 0, and a 31st
    // in a 30-day month. Each one must throw with the same message, and ADD_FAILURE flags any case
    // that returns normally.
    for (auto [y, m, d] : {std::tuple{2023, 2, 29}, {2024, 13, 1}, {0, 1, 1}, {2024, 4, 31}}) {
        try {
            EncodeDate(Word(y), Word(m), Word(d));
            ADD_FAILURE() << y << "-" << m << "-" << d;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);

    Word y, m, d, h, n, s, ms;
    // Before 1899-12-30 the time is the absolute value of the fraction.
    DecodeDate(-1.25, y, m, d);
    // The day part of -1.25 is -1, one day before day 0. The fraction 0.25 gives 06:00.
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(std::tuple(y, m, d, h, n), std::tuple(1899, 12, 29, 6, 0));
    // Rounding to the millisecond carries into the next day rather than showing 24:00.
    DecodeDate(45351.99999999999, y, m, d);
    // 45351.99999999999 falls short of day 45352 by 1e-11 of a day, under a millisecond. Rounding
    // reaches 86400000 ms, which carries into day 45352, the day after the leap day.
    DecodeTime(45351.99999999999, h, n, s, ms);
    EXPECT_EQ(std::tuple(y, m, d, h, n, s, ms), std::tuple(2024, 3, 1, 0, 0, 0, 0));
    // A round trip must keep the 999 ms, not lose one to the binary fraction.
    DecodeTime(EncodeTime(13, 45, 30, 999), h, n, s, ms);
    EXPECT_EQ(std::tuple(h, n, s, ms), std::tuple(13, 45, 30, 999));

    // DayOfWeek counts Sunday as 1. The second date lies six days before day 0, which checks
    // negative serials.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);   // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // a Sunday before the epoch
    // 1900 is divisible by 100 but not by 400, so it is not a leap year. 2000 is divisible by 400,
    // so it is.
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    // When the target month is shorter, IncMonth clamps to its last day. The 31st plus one month
    // becomes the 29th, and the 31st minus 13 months becomes the 28th of a common-year February.
    // The .5 time of day survives a move across the year end.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -13), EncodeDate(2023, 2, 28));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 12, 15) + 0.5, 1), EncodeDate(2025, 1, 15) + 0.5);
    // Only the day part of FixedNow is returned.
    EXPECT_EQ(Date(), EncodeDate(2024, 6, 1));
}

// Covers year, month, day, hour, minute, second and millisecond letters, name forms, and the
// whole-format letters c, ddddd, dddddd, t and tt. It also covers the am/pm forms that switch to a
// 12-hour clock, and quoted literals. As the cases show, m right after h means minutes ("hh:mm"),
// while elsewhere it means the month.
TEST_F(SysUtilsDate, FormatDateTimeLetters) {
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"d/m/yy", "5/3/24"},
        {"y", "24"},
        {"dddd, mmmm d", "Tuesday, March 5"},
        {"ddd mmm", "Tue Mar"},
        {"DDD MMM YYYY", "Tue Mar 2024"},
        {"h:m:s z", "14:7:9 45"},
        {"hh:mm", "14:07"},
        {"h:mm am/pm", "2:07 pm"},
        {"hh:nn AM/PM", "02:07 PM"},
        {"h A/P", "2 P"},
        {"h:nn ampm", "2:07 PM"},
        {"c", "3/5/2024 2:07:09 PM"},
        {"", "3/5/2024 2:07:09 PM"},
        {"ddddd", "3/5/2024"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"t", "2:07 PM"},
        {"tt", "2:07:09 PM"},
        {"'at' hh\"h\" mm", "at 14h 07"},
        {"mm/dd", "03/05"},
        {"\"mm\"", "mm"},
    };
    // Each failing case carries its own format in the message.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.Format), dt, En()), c.Expected) << c.Format;

    // On the 12-hour clock, hour 0 shows as 12 am and noon as 12 pm.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h am/pm"), EncodeTime(0, 30, 0, 0), En()), "12 am");
    EXPECT_EQ(FormatDateTime(QStringLiteral("h am/pm"), EncodeTime(12, 0, 0, 0), En()), "12 pm");
    // Under Ru, "/" in a format is written as the settings' DateSeparator, so "dd/mm/yyyy" gives
    // dots. Names come from that locale.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), dt, Ru()), "05.03.2024 14:07:09");
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dt, Ru()), "05.03.2024 14:07");
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm, dddd"), dt, Ru()), QString::fromUtf8("Март, вторник"));
}

// FormatDateTime keeps a parsed form per format; it must write what reading the format letter by
// letter writes, whatever the format, the settings and the stamp.
TEST_F(SysUtilsDate, ParsedFormatsWriteWhatTheLettersDo) {
    // These settings are built to strain the parser. The date separator is non-ASCII. The time
    // separator is 'h', itself a format letter. The short date names c, which refers back to it.
    // The long date format and the PM string are empty. The long time format mixes quotes with
    // upper-case letters.
    TFormatSettings odd = En();
    odd.DateSeparator = QChar(0x2215);
    odd.TimeSeparator = 'h';
    odd.ShortDateFormat = QStringLiteral("c yy/m/d"); // names itself: nesting stops two levels down
    odd.LongDateFormat = QString();
    odd.ShortTimeFormat = QStringLiteral("hh:mm a/p");
    odd.LongTimeFormat = QStringLiteral("tt 'quoted ' H:N:S.ZZZ AMPM");
    odd.TimeAMString = QStringLiteral("vorm.");
    odd.TimePMString = QString();
    const TFormatSettings* settings[] = {&En(), &Ru(), &odd};
    const TFormatSettings inv = TFormatSettings::Invariant();
    // Formats that repeat letters past their known counts, mix case, and use partial or odd am/pm
    // forms. Also unclosed and doubled quotes, plain symbols and non-ASCII text.
    const char* formats[] = {
        "", "c", "C", "cc", "d", "dd", "ddd", "dddd", "ddddd", "dddddd", "ddddddd", "D/M/Y",
        "e", "ee", "eeee", "g", "gg", "GG e", "m", "mm", "mmm", "mmmm", "mmmmm", "MmMm", "y", "yy",
        "yyy", "yyyy", "yyyyy", "h", "hh", "hhh", "n", "nn", "s", "ss", "z", "zz", "zzz", "t", "tt",
        "ttt", "h:m", "hh:mm:ss", "h m", "hh c mm", "h 'x' m", "h\"m\"m", "m h m", "h am/pm",
        "hh:nn AM/PM", "h aM/Pm", "h a/p", "h A/P", "h ampm", "h AmPm", "ampm h", "am/pm hh",
        "a", "am", "am/p", "a/", "h am/ m", "h 'am/pm'", "hh tt am/pm", "'literal", "\"open",
        "''", "'a''b'", "\"d\"d'd'", "yyyy-mm-dd hh:nn:ss.zzz", "dddd, mmmm d, yyyy",
        "ddd/mmm/yy", "x%*", "\u00e4 \u0434\u0434 dd", "t c ddddd dddddd tt",
    };
    // Stamps include zero, negatives including -1.25, the year-1 boundary and values below it, the
    // last day of year 9999 with a fraction, noon and just before it, a leap day plus 1 ms, and
    // just before midnight.
    const TDateTime stamps[] = {
        0, 1, -1, -1.25, -693593, -693594, -700000, 2958465.99999, 0.5, 0.4999999999,
        EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45), EncodeDate(2024, 2, 29) + EncodeTime(0, 0, 0, 1),
        EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999),
        EncodeDate(2000, 12, 31) + EncodeTime(12, 0, 0, 0), EncodeDate(1999, 1, 9) + EncodeTime(11, 59, 59, 0),
        EncodeDate(2005, 10, 2) + 0.99999999,
    };
    // Each format runs under all three settings and every stamp, twice per stamp. The second call
    // must give the same text once the parsed form for that format is kept.
    for (const char* f : formats) {
        const String format = QString::fromUtf8(f);
        for (const TFormatSettings* fs : settings) {
            for (TDateTime d : stamps) {
                const String letters = FormatDateTimeReadingEveryLetter(format, d, *fs);
                EXPECT_EQ(FormatDateTime(format, d, *fs), letters) << f << " at " << d;
                EXPECT_EQ(FormatDateTime(format, d, *fs), letters) << f << " again at " << d;
            }
        }
        // The same format under other settings: the parsed form holds none of them.
        EXPECT_EQ(FormatDateTime(format, 45000.75, inv), FormatDateTimeReadingEveryLetter(format, 45000.75, inv))
            << f;
    }
    // Many more dates in the formats a grid uses most.
    for (const char* f : {"", "ddddd", "dd/mm/yyyy", "yyyy-mm-dd hh:nn", "mmmm d, yyyy h:nn am/pm"}) {
        const String format = QString::fromLatin1(f);
        // About 2184 days per format, 37 apart. In C++ the remainder keeps the sign of a negative
        // day: for day -800, -800 % 97 is -24, so d is about -800.247. ASSERT stops at the first
        // mismatch instead of reporting thousands.
        for (int day = -800; day < 80000; day += 37) {
            const TDateTime d = day + (day % 97) / 97.0;
            ASSERT_EQ(FormatDateTime(format, d, Ru()), FormatDateTimeReadingEveryLetter(format, d, Ru()))
                << f << " at " << d;
        }
    }
}

// The time is left out only when the fraction is exactly zero. One millisecond past midnight
// already shows "0:00:00" under Ru's H:mm:ss.
TEST_F(SysUtilsDate, DateTimeToStrLeavesOutMidnight) {
    const TDateTime day = EncodeDate(2024, 3, 5);
    EXPECT_EQ(DateTimeToStr(day, Ru()), "05.03.2024");
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 1), Ru()), "05.03.2024 0:00:00");
    EXPECT_EQ(DateToStr(day + 0.5, En()), "3/5/2024");
    EXPECT_EQ(TimeToStr(day + 0.5, En()), "12:00:00 PM");
    EXPECT_EQ(DateTimeToStr(-1.25, En()), "12/29/1899 6:00:00 AM");
    String s;
    // DateTimeToString writes its result into the String passed first.
    DateTimeToString(s, QStringLiteral("yyyy"), day, En());
    EXPECT_EQ(s, "2024");
}

// The short date format fixes the field order. En reads month/day/year and Ru reads
// day.month.year, each with its own separator.
TEST_F(SysUtilsDate, ParsersFollowTheShortDateOrder) {
    struct Case {
        const char* Text;
        const TFormatSettings* Fs;
        bool Ok;
        TDateTime Expected;
    };
    const TDateTime d0305 = EncodeDate(2024, 3, 5);
    // Two-digit years map into a window: 24 gives 2024, 80 gives 1980 and 73 gives 2073. Four
    // digits such as "0024" keep year 24. The false cases cover month 13, the 30th of February, a
    // wrong separator, 13 PM, trailing text, hour 25, Ru text under En, and empty text.
    const Case cases[] = {
        {"3/5/2024", &En(), true, d0305},
        {" 3 / 5 / 2024 ", &En(), true, d0305},
        {"3/5/24", &En(), true, d0305},
        {"3/5/80", &En(), true, EncodeDate(1980, 3, 5)},
        {"3/5/73", &En(), true, EncodeDate(2073, 3, 5)}, // the window starts at 1974
        {"3/5", &En(), true, d0305},                     // the current year
        {"03/05/0024", &En(), true, EncodeDate(24, 3, 5)},
        {"3/5/2024 2:07 PM", &En(), true, d0305 + EncodeTime(14, 7, 0, 0)},
        {"3/5/2024 12:00 AM", &En(), true, d0305},
        {"3/5/2024 pm 1:00", &En(), true, d0305 + EncodeTime(13, 0, 0, 0)},
        {"12/29/1899 6:00", &En(), true, -1.25},
        {"05.03.2024", &Ru(), true, d0305},
        {"5.3.2024 14:07:09", &Ru(), true, d0305 + EncodeTime(14, 7, 9, 0)},
        {"14:07", &Ru(), true, EncodeTime(14, 7, 0, 0)},
        {"13/5/2024", &En(), false, 0},
        {"2/30/2024", &En(), false, 0},
        {"3-5-2024", &En(), false, 0},
        {"3/5/2024 13:00 PM", &En(), false, 0},
        {"3/5/2024 10:00 junk", &En(), false, 0},
        {"3/5/2024 25:00", &En(), false, 0},
        {"05.03.2024", &En(), false, 0},
        {"", &En(), false, 0},
    };
    for (const auto& c : cases) {
        // The -999 start value shows that a successful parse overwrote v. The 1e-9 tolerance
        // covers time fractions that binary cannot hold exactly.
        TDateTime v = -999;
        EXPECT_EQ(TryStrToDateTime(QString::fromLatin1(c.Text), v, *c.Fs), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_NEAR(v, c.Expected, 1e-9) << c.Text;
        }
    }
}

// A table of function pointers lets one loop check each thrower's message, which quotes the input.
// StrToDate rejects text that carries a time, and StrToTime rejects a bare date.
TEST_F(SysUtilsDate, ParserErrorTexts) {
    struct Case {
        TDateTime (*Fn)(const String&, const TFormatSettings&);
        const char* Text;
        const char* Message;
    } cases[] = {
        {&StrToDate, "3/5/2024 1:00", "'3/5/2024 1:00' is not a valid date"},
        {&StrToDate, "x", "'x' is not a valid date"},
        {&StrToTime, "25:00", "'25:00' is not a valid time"},
        {&StrToTime, "3/5/2024", "'3/5/2024' is not a valid time"},
        {&StrToDateTime, "x", "'x' is not a valid date and time"},
    };
    for (const auto& c : cases) {
        try {
            c.Fn(QString::fromLatin1(c.Text), En());
            ADD_FAILURE() << c.Text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // The ".5" after the seconds is read as 5 milliseconds, not half a second.
    EXPECT_NEAR(StrToTime(QStringLiteral("1:02:03.5 pm"), En()), EncodeTime(13, 2, 3, 5), 1e-12);
    EXPECT_EQ(StrToDate(QStringLiteral("3/5/2024"), En()), EncodeDate(2024, 3, 5));
}

// Settings come from locale names, with patterns in the locale's own letters (MM, H).
// FormatDateTime still reads them: de gives "05.03.2024 12:00:00". Ru groups thousands with a
// no-break space. Invariant writes two-digit month and day with slashes, a 24-hour time, and a '.'
// decimal point.
TEST(SysUtilsSettings, LocalesAndInvariant) {
    const TFormatSettings c = TFormatSettings::Create(QStringLiteral("C"));
    EXPECT_EQ(c.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(c.DecimalSeparator, '.');
    EXPECT_EQ(c.TimeAMString, "AM");
    const TFormatSettings ru = Ru();
    EXPECT_EQ(ru.DecimalSeparator, ',');
    EXPECT_EQ(ru.ThousandSeparator, QChar(0x00A0));
    EXPECT_EQ(ru.DateSeparator, '.');
    EXPECT_EQ(ru.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(ru.LongTimeFormat, "H:mm:ss");
    const TFormatSettings de = TFormatSettings::Create(QStringLiteral("de_DE"));
    EXPECT_EQ(de.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(de.DecimalSeparator, ',');
    EXPECT_EQ(de.ThousandSeparator, '.');
    EXPECT_EQ(de.DateSeparator, '.');
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2024, 3, 5) + 0.5, de), "05.03.2024 12:00:00");
    const TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2024, 3, 5) + 0.5, inv), "03/05/2024 12:00:00");
    EXPECT_EQ(FloatToStr(1.5, inv), "1.5");
}

} // namespace
