// TDateTime arithmetic, FormatDateTime and the platform's date and time parsers.

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsDateCheck.h"

#include <algorithm>

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Milliseconds in a day (24 * 60 * 60 * 1000). splitStamp scales a date-time's fraction up by it,
// and TryEncodeTime scales milliseconds back down by it.
constexpr Int64 kMSecsPerDay = 86400000;
// TryEncodeDate subtracts this from dayNumber's count, and splitStamp adds it back, so the
// date-time 0.0 is day 693594.
constexpr int kDaysBefore1899 = 693594; // days from 0001-01-01 (day 1) to 1899-12-30

// The clock that SetNowOverride installs and Now reads. It is atomic so that a store on one thread
// and a load on another do not race on the pointer; null means the system clock.
std::atomic<TDateTime (*)()> gClock{nullptr};

// Takes ints, so no value is wrapped by a Word cast before the check. DaysInAMonth handles
// February: 2023-02-29 fails and 2024-02-29 passes.
bool validDate(int y, int m, int d) {
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInAMonth(Word(y), Word(m));
}

// Day number (0001-01-01 = 1) of a Gregorian date.
Int64 dayNumber(int y, int m, int d) {
    // Days in the months before month m in a common year. The leap day is added separately, and
    // only after February.
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const Int64 yy = y - 1;
    // Whole years, then the Julian and Gregorian leap days, then the months, then the day. For
    // 1899-12-30: yy = 1898, 692770 + 474 - 18 + 4 = 693230, + 334 + 30 = 693594, which is
    // kDaysBefore1899.
    Int64 days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + d;
    // The leap day of year y falls at the end of February, so it counts only for March and later.
    if (m > 2 && IsLeapYear(Word(y))) ++days;
    return days;
}

// The platform's split of a date-time into a day number and milliseconds of the day: rounded to
// the millisecond first, so 23:59:59.9999 becomes the next midnight; the time of a negative
// date-time is the absolute value of its fraction.
void splitStamp(TDateTime dt, Int64& day, Int64& msec) {
    // llround rounds half away from zero, in long double. For example, 0.99999999884 days becomes
    // 86399999.9 ms, which rounds to 86400000, so the day moves on by one and the time is 0.
    const Int64 ms = Int64(std::llround((long double)dt * kMSecsPerDay));
    // Integer division truncates toward zero, so a negative stamp keeps its whole-day part. For
    // -1.25: ms = -108000000, day = -1 + 693594 (1899-12-29), and msec = |-21600000|, which is
    // 06:00.
    day = ms / kMSecsPerDay + kDaysBefore1899;
    msec = std::llabs(ms % kMSecsPerDay);
}

// The inverse of dayNumber. Check with day 1: z = 306, doe = 306, yoe = 0, doy = 306, mp = 10, d =
// 1, m = 1, y = 1, which is 0001-01-01.
void civilFromDay(Int64 dayNo, int& y, int& m, int& d) {
    // Counted from 0000-03-01, so that leap days fall at the end of a year.
    const Int64 z = dayNo + 305;
    // The 400-year cycle (146097 days), with division that floors for negative z.
    const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
    // The day within the cycle, always 0..146096.
    const Int64 doe = z - era * 146097;
    // The year within the cycle (0..399), after taking out the leap days counted so far in it.
    const Int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day of the year counted from March 1, 0..365.
    const Int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March, with 153 days per five months: doy 0..30 gives 0 (March) and doy 306
    // gives 10 (January).
    const Int64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp 0..9 is March..December (3..12); mp 10 and 11 are January and February.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

} // namespace

void SetNowOverride(TDateTime (*now)()) {
    // Later Now, Date, Time and date-parser calls see the new clock; nullptr goes back to
    // QDateTime.
    gClock.store(now);
}

bool IsLeapYear(Word year) {
    // Gregorian rule: 1900 is not a leap year and 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

Word DaysInAMonth(Word year, Word month) {
    static const Word days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives 0, so validDate rejects it instead of indexing past the table.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& d) {
    // On failure d is left untouched.
    if (!validDate(year, month, day)) return false;
    // For 1900-01-01 this gives 693596 - 693594 = 2.0.
    d = TDateTime(dayNumber(year, month, day) - kDaysBefore1899);
    return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& t) {
    // The bounds are exclusive, and Word is unsigned, so there are no negative parts to check.
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
    // The whole milliseconds are converted to TDateTime before the division, so it is floating:
    // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    t = TDateTime(((Int64(hour) * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return d;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return t;
}

// The return value is the leap-year flag of the decoded year, not success. Stamps whose rounded
// day number is <= 0 (before 0001-01-01) zero every output and also return false.
bool DecodeDateFully(TDateTime dt, Word& year, Word& month, Word& day, Word& dow) {
    Int64 dayNo, ms;
    splitStamp(dt, dayNo, ms);
    if (dayNo <= 0) {
        year = month = day = dow = 0;
        return false;
    }
    int y, m, d;
    civilFromDay(dayNo, y, m, d);
    year = Word(y);
    month = Word(m);
    day = Word(d);
    // Day 1 gives 2 (Monday, with 1 = Sunday). 1899-12-30 is day 693594; 693594 % 7 = 6, which
    // gives 7 (Saturday).
    dow = Word(dayNo % 7 + 1); // day 1 (0001-01-01) was a Monday
    return IsLeapYear(year);
}

void DecodeDate(TDateTime d, Word& year, Word& month, Word& day) {
    Word dow;
    DecodeDateFully(d, year, month, day, dow);
}

// Shares splitStamp's rounding and sign rule: 0.75 gives 64800000 ms, which is 18:00:00.000, and
// -1.25 gives 06:00.
void DecodeTime(TDateTime t, Word& hour, Word& min, Word& sec, Word& msec) {
    Int64 day, ms;
    splitStamp(t, day, ms);
    hour = Word(ms / 3600000);
    min = Word(ms / 60000 % 60);
    sec = Word(ms / 1000 % 60);
    msec = Word(ms % 1000);
}

Word DayOfWeek(TDateTime d) {
    Int64 day, ms;
    splitStamp(d, day, ms);
    // The double modulo keeps the result in 1..7 even for day numbers <= 0, which DecodeDateFully
    // rejects.
    return Word(((day % 7) + 7) % 7 + 1);
}

TDateTime IncMonth(TDateTime d, int months) {
    Word y, m, day;
    DecodeDate(d, y, m, day);
    // Months counted from year 0. For 2024-01-31 plus 1: total = 24289, ny = 2024, nm = 2.
    int total = int(y) * 12 + (m - 1) + months;
    const int ny = total / 12;
    const int nm = total % 12 + 1;
    int nd = day;
    // Clamps to the new month's length, so the 31st of January becomes the 29th of February in a
    // leap year.
    if (nd > DaysInAMonth(Word(ny), Word(nm))) nd = DaysInAMonth(Word(ny), Word(nm));
    // EncodeDate throws when the result leaves years 1..9999.
    TDateTime r = EncodeDate(Word(ny), Word(nm), Word(nd));
    const TDateTime frac = d - std::trunc(d);
    // The time of day of a negative stamp is stored as the size of its fraction, so it is
    // subtracted when the new date is below zero.
    return r >= 0 ? r + std::fabs(frac) : r - std::fabs(frac);
}

TDateTime Now() {
    // With an override installed, its value is returned unchanged.
    if (auto f = gClock.load()) return f();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // The local wall-clock date and time, to the millisecond.
    return EncodeDate(Word(date.year()), Word(date.month()), Word(date.day())) +
           EncodeTime(Word(time.hour()), Word(time.minute()), Word(time.second()), Word(time.msec()));
}

TDateTime Date() {
    return std::trunc(Now());
}
TDateTime Time() {
    // Only the fraction, which is the time of day.
    return Now() - std::trunc(Now());
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime
namespace {

// The number's digits (after a minus sign, before which the zeros go, as a padded text of the
// number would have them) written straight into out: a date text is made of a few of them, and
// grids make one per group.
void appendNumber(String& out, int v, int minDigits) {
    // Twelve slots fit the ten digits of any int plus a sign.
    char16_t digits[12];
    int n = 0;
    // 0u - unsigned(v) gives the size even for the most negative int, whose negation would
    // overflow as an int.
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        digits[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    // The sign is written after the reversed digits, so it comes first once they are turned
    // around. Padding counts it: -5 with minDigits 3 gives "0-5".
    if (v < 0) digits[n++] = u'-';
    for (int pad = minDigits - n; pad > 0; --pad)
        out += QChar(u'0');
    char16_t text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    out.append(reinterpret_cast<const QChar*>(text), n);
}

bool startsWithCI(const String& s, int i, const char* lit) {
    const int len = int(std::strlen(lit));
    // The bounds test comes first, so a literal running past the end of the format never matches.
    return i + len <= s.size() &&
           QStringView(s).mid(i, len).compare(QLatin1String(lit), Qt::CaseInsensitive) == 0;
}

// An am/pm marker later in the format makes the hours 12-hour ones.
bool hasAmPmAfter(const String& f, int i) {
    // Text between quotes is skipped; an unterminated quote ends the search with false.
    for (; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == '\'' || c == '"') {
            const int j = f.indexOf(c, i + 1);
            if (j < 0) return false;
            i = j;
        } else if (startsWithCI(f, i, "am/pm") || startsWithCI(f, i, "a/p") || startsWithCI(f, i, "ampm")) {
            return true;
        } else if (c == 'h' || c == 'H') {
            // Only a marker before the next hour token counts, so in "h am/pm h" only the first h
            // is 12-hour.
            return false; // the next hour specifier decides for itself
        }
    }
    return false;
}

// A format letter as its tokens are looked up: ASCII letters in upper case, anything past ASCII
// none (0).
char16_t tokenLetter(QChar ch) {
    const char16_t c = ch.unicode();
    // Non-ASCII characters give 0, which no token case takes, so they are copied as literals.
    return c > 0x7F ? 0 : (c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
}

// The length of the run of one letter (either case) at i in the format; moves i past it.
int letterRun(const String& f, int& i, QChar c) {
    // Either case counts: for "dDm" at 0 with 'd' the run is 2, and i moves to the m.
    int k = i;
    const QChar up = c.toUpper();
    while (k < f.size() && (f[k] == c || f[k].toUpper() == up))
        ++k;
    const int r = k - i;
    i = k;
    return r;
}

// The decoded fields. The date fields stay 0 for a day number <= 0 (see partsOf).
struct DateParts {
    Word Year, Month, Day, Dow, Hour, Min, Sec, MSec;
};

// DateFormatRun::nested and appendFormat call each other.
void appendFormat(String& out, const String& f, const DateParts& p, const TFormatSettings& fs, int level);

// One format text written into out. The settings' own formats that a token stands for (c, ddddd,
// t, ...) are written one level deeper, two levels at most, so a format that names itself ends.
class DateFormatRun {
public:
    DateFormatRun(String& out, const String& f, const DateParts& p, const TFormatSettings& fs, int level)
        : out_(out), f_(f), p_(p), fs_(fs), level_(level) {}

    void Run() {
        // Each branch consumes at least one character (a letter run, a quoted section or a single
        // character), so the loop always ends.
        while (i_ < f_.size()) {
            const QChar ch = f_[i_];
            const char16_t up = tokenLetter(ch);
            if (!dateToken(up, ch) && !timeToken(up, ch)) other(up, ch);
        }
    }

private:
    int count(QChar c) { return letterRun(f_, i_, c); }
    void nested(const String& f) {
        // Past level 2 a settings format writes nothing, so a settings format that names itself
        // cannot recurse forever.
        if (level_ < 2) appendFormat(out_, f, p_, fs_, level_ + 1);
    }

    // c, d, e, g, y and m (month, or minutes right after an hour).
    bool dateToken(char16_t up, QChar ch) {
        switch (up) {
        case 'C':
            count(ch);
            if (level_ < 2) {
                nested(fs_.ShortDateFormat);
                // A stamp at exactly midnight writes the short date only, which is what
                // DateTimeToStr relies on.
                if (p_.Hour || p_.Min || p_.Sec || p_.MSec) {
                    out_ += ' ';
                    nested(fs_.LongTimeFormat);
                }
            }
            // Returning here skips the lastToken_ update, so an m after "h c" still reads as
            // minutes, as DateFormatParser does.
            return true;
        case 'D': {
            const int c = count(ch);
            // d and dd are the day number; ddd and dddd are names; ddddd is the short date format
            // and six or more d the long one.
            if (c <= 2)
                appendNumber(out_, p_.Day, c);
            else if (c == 3)
                out_ += fs_.ShortDayNames[(p_.Dow + 6) % 7];
            else if (c == 4)
                out_ += fs_.LongDayNames[(p_.Dow + 6) % 7];
            else
                nested(c == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat);
            break;
        }
        case 'E': {
            const int c = count(ch);
            // e is the full year with no padding; ee and longer is the two-digit year.
            appendNumber(out_, c <= 1 ? p_.Year : p_.Year % 100, c <= 1 ? 1 : 2);
            break;
        }
        case 'G':
            count(ch);
            out_ += QStringLiteral("A.D.");
            break;
        case 'Y':
            // y and yy write two digits; three or more write at least four.
            if (count(ch) <= 2)
                appendNumber(out_, p_.Year % 100, 2);
            else
                appendNumber(out_, p_.Year, 4);
            break;
        case 'M': {
            const int c = count(ch);
            // lastToken_ is the last token letter only; separators do not change it. So "hh:mm"
            // gives minutes, while "hh:nn dd/mm" gives the month, because the d comes in between.
            if (lastToken_ == 'H') {
                appendNumber(out_, p_.Min, c >= 2 ? 2 : 1);
            } else if (c <= 2) {
                appendNumber(out_, p_.Month, c);
            } else if (c == 3) {
                // Month 0 (stamps before year 1) writes no name instead of reading index -1.
                if (p_.Month) out_ += fs_.ShortMonthNames[p_.Month - 1];
            } else if (p_.Month) {
                out_ += fs_.LongMonthNames[p_.Month - 1];
            }
            break;
        }
        default:
            return false;
        }
        lastToken_ = up;
        return true;
    }

    // h, n, s, z and t.
    bool timeToken(char16_t up, QChar ch) {
        switch (up) {
        case 'H': {
            const int c = count(ch);
            int h = p_.Hour;
            // i_ already points past the h run, so the search starts at the following characters.
            if (hasAmPmAfter(f_, i_)) {
                // 0 becomes 12 and 13 becomes 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            appendNumber(out_, h, c >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            appendNumber(out_, p_.Min, count(ch) >= 2 ? 2 : 1);
            break;
        case 'S':
            appendNumber(out_, p_.Sec, count(ch) >= 2 ? 2 : 1);
            break;
        case 'Z':
            // z writes the milliseconds unpadded; zz or more pads them to 3 digits.
            appendNumber(out_, p_.MSec, count(ch) >= 2 ? 3 : 1);
            break;
        case 'T':
            // t is the short time format; tt and longer is the long time format.
            nested(count(ch) == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
            break;
        default:
            return false;
        }
        lastToken_ = up;
        return true;
    }

    // Quoted text, am/pm markers, separators and everything else, copied.
    void other(char16_t up, QChar ch) {
        switch (up) {
        case '"':
        case '\'': {
            int j = f_.indexOf(ch, i_ + 1);
            // An unterminated quote takes the rest of the format; i_ then goes past its end and
            // Run stops.
            if (j < 0) j = f_.size();
            out_ += QStringView(f_).mid(i_ + 1, j - i_ - 1);
            i_ = j + 1;
            return;
        }
        case 'A':
            amPm(ch);
            return;
        case '/':
            out_ += fs_.DateSeparator;
            break;
        case ':':
            out_ += fs_.TimeSeparator;
            break;
        default:
            out_ += ch;
            break;
        }
        ++i_;
    }

    void amPm(QChar ch) {
        const bool pm = p_.Hour >= 12;
        if (startsWithCI(f_, i_, "am/pm")) {
            // The format's own letters, in its own case: "AM/PM" writes "AM" or "PM", and "am/pm"
            // writes "am" or "pm".
            out_ += pm ? f_.mid(i_ + 3, 2) : f_.mid(i_, 2);
            i_ += 5;
        } else if (startsWithCI(f_, i_, "a/p")) {
            // a/p writes one letter, the first or the third of the marker.
            out_ += pm ? f_[i_ + 2] : f_[i_];
            i_ += 3;
        } else if (startsWithCI(f_, i_, "ampm")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            i_ += 4;
        } else {
            // A lone a that starts no marker is copied as text.
            out_ += ch;
            ++i_;
        }
    }

    String& out_;
    const String& f_;
    const DateParts& p_;
    const TFormatSettings& fs_;
    const int level_;
    int i_ = 0;
    char16_t lastToken_ = 0;
};

void appendFormat(String& out, const String& f, const DateParts& p, const TFormatSettings& fs, int level) {
    if (f.isEmpty()) {
        // The empty format becomes c at the same level, not one deeper.
        appendFormat(out, QStringLiteral("C"), p, fs, level);
        return;
    }
    DateFormatRun(out, f, p, fs, level).Run();
}

// ---------------------------------------------------------------------------------------------
// A format read once: its letters become steps kept per thread for the formats last used, so a
// grid that writes thousands of dates in one format reads that format once. The steps write
// what DateFormatRun writes for the same format, settings and level.

enum class DateStepOp : unsigned char {
    Text,         // the format's own characters (literals, quoted text)
    Number,       // a part of the date with at least Min digits
    ShortDay,     // day names, month names
    LongDay,
    ShortMonth,
    LongMonth,
    DateSep,      // the settings' separators
    TimeSep,
    Nested,       // one of the settings' formats, one level deeper
    WholeStamp,   // c: the short date, then the long time unless it is midnight
    AmPmLetters,  // am/pm or a/p: the format's own letters for the half of the day
    AmPmSettings, // ampm: the settings' texts
};

// Year2 is the year modulo 100; Hour12 is the hour on a 1..12 clock.
enum class DatePart : unsigned char { Day, Month, Year, Year2, Hour, Hour12, Min, Sec, MSec };
enum class SettingsFormat : unsigned char { ShortDate, LongDate, ShortTime, LongTime };

struct DateStep {
    DateStepOp Op;
    // Min is the minimum digit count for Number steps.
    unsigned char Arg = 0; // DatePart or SettingsFormat
    unsigned char Min = 0;
    // Length is the length of the am text; the pm text has the same length (2 for am/pm, 1 for
    // a/p).
    int At = 0; // Text: where in the step list's texts; AmPmLetters: the am text, pm after it
    int Length = 0;
};

// Format is the cache key. Texts holds all literal and am/pm text end to end; Steps index into it.
struct ParsedDateFormat {
    String Format;
    String Texts;
    std::vector<DateStep> Steps;
};

class DateFormatParser {
public:
    // f_ refers to into.Format, so Format must be filled before this is built, as parsedFormat
    // does.
    explicit DateFormatParser(ParsedDateFormat& into) : r_(into), f_(into.Format) {}

    // Reads the tokens by the same rules as DateFormatRun, but records steps instead of writing
    // text, so they can be replayed with any date and settings.
    void Parse() {
        while (i_ < f_.size()) {
            const QChar ch = f_[i_];
            const char16_t up = tokenLetter(ch);
            if (!dateToken(up, ch) && !timeToken(up, ch)) other(up, ch);
        }
    }

private:
    int count(QChar c) { return letterRun(f_, i_, c); }
    void step(DateStepOp op, int arg = 0, int min = 0) {
        DateStep s{op};
        // Args are enum values and Min is at most 4, so both fit in a byte.
        s.Arg = static_cast<unsigned char>(arg);
        s.Min = static_cast<unsigned char>(min);
        r_.Steps.push_back(s);
    }
    void number(DatePart part, int min) { step(DateStepOp::Number, int(part), min); }
    void nested(SettingsFormat which) { step(DateStepOp::Nested, int(which)); }
    // Literal text; joins the text step right before it.
    void text(QStringView t) {
        if (t.isEmpty()) return;
        // Merges text only when the previous Text step ends at the current end of Texts. In "d-x"
        // the '-' and the 'x' become one step of length 2. After an AmPmLetters step a new Text
        // step starts.
        if (!r_.Steps.empty() && r_.Steps.back().Op == DateStepOp::Text &&
            r_.Steps.back().At + r_.Steps.back().Length == r_.Texts.size()) {
            r_.Steps.back().Length += int(t.size());
        } else {
            DateStep s{DateStepOp::Text};
            s.At = int(r_.Texts.size());
            s.Length = int(t.size());
            r_.Steps.push_back(s);
        }
        r_.Texts += t;
    }

    bool dateToken(char16_t up, QChar ch) {
        switch (up) {
        case 'C':
            // c leaves the token before it standing (an m after "h c" is still minutes).
            count(ch);
            // The level check is left to appendParsed, because the same steps serve any nesting
            // level.
            step(DateStepOp::WholeStamp);
            return true;
        case 'D': {
            const int c = count(ch);
            if (c <= 2)
                number(DatePart::Day, c);
            else if (c == 3)
                step(DateStepOp::ShortDay);
            else if (c == 4)
                step(DateStepOp::LongDay);
            else
                nested(c == 5 ? SettingsFormat::ShortDate : SettingsFormat::LongDate);
            break;
        }
        case 'E': {
            const int c = count(ch);
            if (c <= 1)
                number(DatePart::Year, 1);
            else
                number(DatePart::Year2, 2);
            break;
        }
        case 'G':
            count(ch);
            text(u"A.D.");
            break;
        case 'Y':
            if (count(ch) <= 2)
                number(DatePart::Year2, 2);
            else
                number(DatePart::Year, 4);
            break;
        case 'M': {
            const int c = count(ch);
            if (lastToken_ == 'H')
                number(DatePart::Min, c >= 2 ? 2 : 1);
            else if (c <= 2)
                number(DatePart::Month, c);
            else
                step(c == 3 ? DateStepOp::ShortMonth : DateStepOp::LongMonth);
            break;
        }
        default:
            return false;
        }
        lastToken_ = up;
        return true;
    }

    bool timeToken(char16_t up, QChar ch) {
        switch (up) {
        case 'H': {
            const int c = count(ch);
            // The 12-hour choice is made once here, from the rest of the format.
            number(hasAmPmAfter(f_, i_) ? DatePart::Hour12 : DatePart::Hour, c >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            number(DatePart::Min, count(ch) >= 2 ? 2 : 1);
            break;
        case 'S':
            number(DatePart::Sec, count(ch) >= 2 ? 2 : 1);
            break;
        case 'Z':
            number(DatePart::MSec, count(ch) >= 2 ? 3 : 1);
            break;
        case 'T':
            nested(count(ch) == 1 ? SettingsFormat::ShortTime : SettingsFormat::LongTime);
            break;
        default:
            return false;
        }
        lastToken_ = up;
        return true;
    }

    void other(char16_t up, QChar ch) {
        switch (up) {
        case '"':
        case '\'': {
            int j = f_.indexOf(ch, i_ + 1);
            if (j < 0) j = f_.size();
            text(QStringView(f_).mid(i_ + 1, j - i_ - 1));
            i_ = j + 1;
            return;
        }
        case 'A':
            amPm(ch);
            return;
        case '/':
            step(DateStepOp::DateSep);
            break;
        case ':':
            step(DateStepOp::TimeSep);
            break;
        default:
            // The character is copied into Texts at once, so the view of the parameter does not
            // outlive it.
            text(QStringView(&ch, 1));
            break;
        }
        ++i_;
    }

    void amPm(QChar ch) {
        if (startsWithCI(f_, i_, "am/pm")) {
            letters(QStringView(f_).mid(i_, 2), QStringView(f_).mid(i_ + 3, 2));
            i_ += 5;
        } else if (startsWithCI(f_, i_, "a/p")) {
            letters(QStringView(f_).mid(i_, 1), QStringView(f_).mid(i_ + 2, 1));
            i_ += 3;
        } else if (startsWithCI(f_, i_, "ampm")) {
            step(DateStepOp::AmPmSettings);
            i_ += 4;
        } else {
            text(QStringView(&ch, 1));
            ++i_;
        }
    }
    void letters(QStringView am, QStringView pm) {
        // The am and pm texts are stored next to each other, so one At and one Length locate both.
        DateStep s{DateStepOp::AmPmLetters};
        s.At = int(r_.Texts.size());
        s.Length = int(am.size());
        r_.Texts += am;
        r_.Texts += pm;
        r_.Steps.push_back(s);
    }

    ParsedDateFormat& r_;
    const String& f_;
    int i_ = 0;
    char16_t lastToken_ = 0;
};

// The parsed forms of the formats this thread used last, the latest first.
std::shared_ptr<const ParsedDateFormat> parsedFormat(const String& f) {
    // At most 16 formats are kept per thread. Being thread-local, the list needs no lock.
    constexpr size_t kKept = 16;
    thread_local std::vector<std::shared_ptr<const ParsedDateFormat>> kept;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->Format == f) {
            if (i == 0) return kept[0];
            // A hit moves up one place (a hit at 5 swaps with 4), so formats in steady use drift
            // to the front.
            std::swap(kept[i], kept[i - 1]); // often used ones move to the front
            return kept[i - 1];
        }
    }
    auto parsed = std::make_shared<ParsedDateFormat>();
    parsed->Format = f;
    DateFormatParser(*parsed).Parse();
    // A miss puts the new format first and drops the one at the back.
    if (kept.size() == kKept) kept.pop_back();
    kept.insert(kept.begin(), std::move(parsed));
    return kept.front();
}

int partValue(DatePart part, const DateParts& p) {
    switch (part) {
    case DatePart::Day:
        return p.Day;
    case DatePart::Month:
        return p.Month;
    case DatePart::Year:
        return p.Year;
    case DatePart::Year2:
        return p.Year % 100;
    case DatePart::Hour:
        return p.Hour;
    case DatePart::Hour12:
        // 0 becomes 12 and 15 becomes 3.
        return p.Hour % 12 == 0 ? 12 : p.Hour % 12;
    case DatePart::Min:
        return p.Min;
    case DatePart::Sec:
        return p.Sec;
    case DatePart::MSec:
        return p.MSec;
    }
    // Reached only for a value outside the enum.
    return 0;
}

const String& settingsFormat(SettingsFormat which, const TFormatSettings& fs) {
    switch (which) {
    case SettingsFormat::ShortDate:
        return fs.ShortDateFormat;
    case SettingsFormat::LongDate:
        return fs.LongDateFormat;
    case SettingsFormat::ShortTime:
        return fs.ShortTimeFormat;
    case SettingsFormat::LongTime:
        // LongTime shares the return after the switch, so every path returns a reference.
        break;
    }
    return fs.LongTimeFormat;
}

void appendParsed(String& out, const String& f, const DateParts& p, const TFormatSettings& fs, int level) {
    if (f.isEmpty()) {
        // Static, so the empty-format case does not build a new "C" string each time.
        static const String whole = QStringLiteral("C");
        appendParsed(out, whole, p, fs, level);
        return;
    }
    // Held: a nested format may push this one out of the thread's list.
    const std::shared_ptr<const ParsedDateFormat> parsed = parsedFormat(f);
    const String& texts = parsed->Texts;
    for (const DateStep& s : parsed->Steps) {
        switch (s.Op) {
        case DateStepOp::Text:
            out += QStringView(texts).mid(s.At, s.Length);
            break;
        case DateStepOp::Number:
            appendNumber(out, partValue(DatePart(s.Arg), p), s.Min);
            break;
        case DateStepOp::ShortDay:
            out += fs.ShortDayNames[(p.Dow + 6) % 7];
            break;
        case DateStepOp::LongDay:
            out += fs.LongDayNames[(p.Dow + 6) % 7];
            break;
        case DateStepOp::ShortMonth:
            if (p.Month) out += fs.ShortMonthNames[p.Month - 1];
            break;
        case DateStepOp::LongMonth:
            if (p.Month) out += fs.LongMonthNames[p.Month - 1];
            break;
        case DateStepOp::DateSep:
            out += fs.DateSeparator;
            break;
        case DateStepOp::TimeSep:
            out += fs.TimeSeparator;
            break;
        case DateStepOp::Nested:
            // The depth limit is applied at replay, two levels at most, as in DateFormatRun.
            if (level < 2) appendParsed(out, settingsFormat(SettingsFormat(s.Arg), fs), p, fs, level + 1);
            break;
        case DateStepOp::WholeStamp:
            // Midnight writes the short date alone, as the c case of DateFormatRun does.
            if (level < 2) {
                appendParsed(out, fs.ShortDateFormat, p, fs, level + 1);
                if (p.Hour || p.Min || p.Sec || p.MSec) {
                    out += QChar(u' ');
                    appendParsed(out, fs.LongTimeFormat, p, fs, level + 1);
                }
            }
            break;
        case DateStepOp::AmPmLetters:
            // The pm text starts right after the am text.
            out += QStringView(texts).mid(p.Hour >= 12 ? s.At + s.Length : s.At, s.Length);
            break;
        case DateStepOp::AmPmSettings:
            out += p.Hour >= 12 ? fs.TimePMString : fs.TimeAMString;
            break;
        }
    }
}

// What DecodeDateFully and DecodeTime give, from one split of the stamp.
DateParts partsOf(TDateTime d) {
    // One split serves date and time alike, so rounding cannot carry the time to midnight without
    // also moving the day.
    DateParts p{};
    Int64 dayNo, ms;
    splitStamp(d, dayNo, ms);
    // The date fields stay 0 before year 1, as DecodeDateFully gives, but the time is still filled
    // in.
    if (dayNo > 0) {
        int y, m, day;
        civilFromDay(dayNo, y, m, day);
        p.Year = Word(y);
        p.Month = Word(m);
        p.Day = Word(day);
        p.Dow = Word(dayNo % 7 + 1);
    }
    p.Hour = Word(ms / 3600000);
    p.Min = Word(ms / 60000 % 60);
    p.Sec = Word(ms / 1000 % 60);
    p.MSec = Word(ms % 1000);
    return p;
}

} // namespace

String FormatDateTime(const String& format, TDateTime d) {
    return FormatDateTime(format, d, FormatSettings());
}

String FormatDateTime(const String& format, TDateTime d, const TFormatSettings& fs) {
    String out;
    out.reserve(32);
    // Goes through the thread's parsed-format list.
    appendParsed(out, format, partsOf(d), fs, 0);
    return out;
}

// Same arguments and output route as FormatDateTime, but reads every letter through DateFormatRun
// instead of the cached steps.
String FormatDateTimeReadingEveryLetter(const String& format, TDateTime d, const TFormatSettings& fs) {
    String out;
    appendFormat(out, format, partsOf(d), fs, 0);
    return out;
}

void DateTimeToString(String& result, const String& format, TDateTime d) {
    result = FormatDateTime(format, d);
}
void DateTimeToString(String& result, const String& format, TDateTime d, const TFormatSettings& fs) {
    result = FormatDateTime(format, d, fs);
}

String DateTimeToStr(TDateTime d) {
    return DateTimeToStr(d, FormatSettings());
}
String DateTimeToStr(TDateTime d, const TFormatSettings& fs) {
    // The empty format is c: the short date, then the long time unless it is midnight.
    return FormatDateTime(String(), d, fs);
}
String DateToStr(TDateTime d) {
    return DateToStr(d, FormatSettings());
}
String DateToStr(TDateTime d, const TFormatSettings& fs) {
    // ddddd is the settings' short date format.
    return FormatDateTime(QStringLiteral("ddddd"), d, fs);
}
String TimeToStr(TDateTime d) {
    return TimeToStr(d, FormatSettings());
}
String TimeToStr(TDateTime d, const TFormatSettings& fs) {
    // tt is the settings' long time format.
    return FormatDateTime(QStringLiteral("tt"), d, fs);
}

// ---------------------------------------------------------------------------------------------
// Parsing
namespace {

enum TDateOrder { doMDY, doDMY, doYMD };

// The first E/Y, M or D outside quotes decides the order: "dd.MM.yyyy" is DMY and "yyyy-MM-dd" is
// YMD. With none of them, or at an unterminated quote, it is MDY.
TDateOrder dateOrder(const String& f) {
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i].toUpper();
        if (c == '\'' || c == '"') {
            const int j = f.indexOf(f[i], i + 1);
            if (j < 0) break;
            i = j;
            continue;
        }
        if (c == 'E' || c == 'Y') return doYMD;
        if (c == 'M') return doMDY;
        if (c == 'D') return doDMY;
    }
    return doMDY;
}

void scanBlanks(const String& s, int& pos) {
    // Only spaces are skipped, not tabs.
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
}

bool scanNumber(const String& s, int& pos, int& n, int& len) {
    scanBlanks(s, pos);
    const int start = pos;
    n = 0;
    // Digits stop once n reaches 1000, so n never exceeds 9999. "12345" reads 1234 and leaves the
    // 5 unread; "00001" reads all five digits.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < 1000)
        n = n * 10 + (s[pos++].unicode() - '0');
    len = pos - start;
    // len counts digits, not value, so "0024" is a four-digit year 24 and is not moved by the
    // century window.
    return len > 0;
}

bool scanChar(const String& s, int& pos, QChar ch) {
    scanBlanks(s, pos);
    if (pos < s.size() && s[pos] == ch) {
        ++pos;
        return true;
    }
    return false;
}

bool scanString(const String& s, int& pos, const String& symbol) {
    // An empty symbol matches nothing, so settings without AM/PM texts fall through to the literal
    // "AM"/"PM" checks.
    if (symbol.isEmpty()) return false;
    scanBlanks(s, pos);
    // Near the end mid gives a shorter view, which does not compare equal.
    if (QStringView(s).mid(pos, symbol.size()).compare(symbol, Qt::CaseInsensitive) == 0) {
        pos += symbol.size();
        return true;
    }
    return false;
}

int currentYear() {
    Word y, m, d;
    // Goes through Now, so SetNowOverride also fixes the year the parser assumes.
    DecodeDate(Now(), y, m, d);
    return y;
}

bool scanDate(const String& s, int& pos, TDateTime& date, const TFormatSettings& fs) {
    // The settings' short date format, not the text, decides which number is which.
    const TDateOrder order = dateOrder(fs.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3 = 0;
    if (!(scanNumber(s, pos, n1, l1) && scanChar(s, pos, fs.DateSeparator) && scanNumber(s, pos, n2, l2)))
        return false;
    int y, m, d, yLen;
    // A third number makes a full date; otherwise the text gives only month and day.
    if (scanChar(s, pos, fs.DateSeparator)) {
        if (!scanNumber(s, pos, n3, l3)) return false;
        switch (order) {
        case doMDY:
            y = n3, m = n1, d = n2, yLen = l3;
            break;
        case doDMY:
            y = n3, m = n2, d = n1, yLen = l3;
            break;
        default:
            y = n1, m = n2, d = n3, yLen = l1;
            break;
        }
        // Two digits are placed in the window ending at the current year. With a current year of
        // 2030 and a window of 50, centuryBase is 1980: 85 gives 1985, and 30 gives 1930, which is
        // below 1980 and so becomes 2030. With a window of 0, the current century is used.
        if (yLen <= 2) {
            const int window = fs.TwoDigitYearCenturyWindow;
            const int centuryBase = currentYear() - window;
            y += centuryBase / 100 * 100;
            if (window > 0 && y < centuryBase) y += 100;
        }
    } else {
        // Only DMY puts the day first; YMD and MDY both read month, then day.
        y = currentYear();
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // A trailing separator is accepted, so "1/2/" parses.
    scanChar(s, pos, fs.DateSeparator);
    scanBlanks(s, pos);
    // The year and month are checked before the Word casts so that no negative or large value
    // wraps; validDate checks the day.
    if (y < 1 || y > 9999 || m < 1 || m > 12) return false;
    return TryEncodeDate(Word(y), Word(m), Word(d), date);
}

bool scanTime(const String& s, int& pos, TDateTime& time, const TFormatSettings& fs) {
    int baseHour = -1;
    // An AM/PM marker may come before the time; the settings' strings are tried before the literal
    // ones.
    if (scanString(s, pos, fs.TimeAMString) || scanString(s, pos, QStringLiteral("AM")))
        baseHour = 0;
    else if (scanString(s, pos, fs.TimePMString) || scanString(s, pos, QStringLiteral("PM")))
        baseHour = 12;
    if (baseHour >= 0) scanBlanks(s, pos);
    int hour, min = 0, sec = 0, msec = 0, len;
    // The hour is required. Each later part is optional, but a separator with no number after it
    // fails: "12:" is rejected.
    if (!scanNumber(s, pos, hour, len)) return false;
    if (scanChar(s, pos, fs.TimeSeparator)) {
        if (!scanNumber(s, pos, min, len)) return false;
        if (scanChar(s, pos, fs.TimeSeparator)) {
            if (!scanNumber(s, pos, sec, len)) return false;
            // Milliseconds come only after seconds, and are read as a whole number: "12:00:00.5"
            // is 5 ms, not 500.
            if (scanChar(s, pos, fs.DecimalSeparator))
                if (!scanNumber(s, pos, msec, len)) return false;
        }
    }
    if (baseHour < 0) {
        if (scanString(s, pos, fs.TimeAMString) || scanString(s, pos, QStringLiteral("AM")))
            baseHour = 0;
        else if (scanString(s, pos, fs.TimePMString) || scanString(s, pos, QStringLiteral("PM")))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, and 3 PM becomes
        // 15.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    scanBlanks(s, pos);
    // Checked before the Word casts; a 24-hour "24:00" fails here.
    if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
    return TryEncodeTime(Word(hour), Word(min), Word(sec), Word(msec), time);
}

[[noreturn]] void convertError(const char* text, const String& s) {
    // The %1 placeholder is filled with the text by QString::arg.
    throw EConvertError(QString::fromLatin1(text).arg(s));
}

} // namespace

bool TryStrToDate(const String& s, TDateTime& d) {
    return TryStrToDate(s, d, FormatSettings());
}
bool TryStrToDate(const String& s, TDateTime& d, const TFormatSettings& fs) {
    int pos = 0;
    TDateTime r;
    // The whole text must be consumed; d is changed only on success.
    if (!scanDate(s, pos, r, fs) || pos < s.size()) return false;
    d = r;
    return true;
}

bool TryStrToTime(const String& s, TDateTime& d) {
    return TryStrToTime(s, d, FormatSettings());
}
bool TryStrToTime(const String& s, TDateTime& d, const TFormatSettings& fs) {
    int pos = 0;
    TDateTime r;
    // The whole text must be consumed; d is changed only on success.
    if (!scanTime(s, pos, r, fs) || pos < s.size()) return false;
    d = r;
    return true;
}

bool TryStrToDateTime(const String& s, TDateTime& d) {
    return TryStrToDateTime(s, d, FormatSettings());
}
bool TryStrToDateTime(const String& s, TDateTime& d, const TFormatSettings& fs) {
    int pos = 0;
    TDateTime date, time = 0;
    // First tries a date with an optional time that must reach the end of the text. If that fails,
    // the whole text is tried as a time alone, giving date 0.
    if (!scanDate(s, pos, date, fs) || !(pos >= s.size() || (scanTime(s, pos, time, fs) && pos >= s.size())))
        return TryStrToTime(s, d, fs);
    // Follows splitStamp's sign rule. Date -2 with time 0.25 gives -2.25, which splits back into
    // 1899-12-28 06:00.
    d = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime StrToDate(const String& s) {
    return StrToDate(s, FormatSettings());
}
TDateTime StrToDate(const String& s, const TFormatSettings& fs) {
    TDateTime d;
    // The exception message quotes the rejected text.
    if (!TryStrToDate(s, d, fs)) convertError("'%1' is not a valid date", s);
    return d;
}
TDateTime StrToTime(const String& s) {
    return StrToTime(s, FormatSettings());
}
TDateTime StrToTime(const String& s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToTime(s, d, fs)) convertError("'%1' is not a valid time", s);
    return d;
}
TDateTime StrToDateTime(const String& s) {
    return StrToDateTime(s, FormatSettings());
}
TDateTime StrToDateTime(const String& s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDateTime(s, d, fs)) convertError("'%1' is not a valid date and time", s);
    return d;
}
