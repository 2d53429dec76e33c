// BCD numbers and the platform's time-stamp forms.

#include "platform/db/DBTypes.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace {
constexpr int DateDelta = 693594; // days from 0001-01-01 to 1899-12-30
constexpr double MSecsPerDay = 86400000.0;
constexpr int MaxBcdDigits = 64;

struct BcdDigits {
    bool Negative = false;
    String Int;  // digits, no leading zeros
    String Frac; // digits
};

// Reads Precision nibbles, high nibble first within each byte, and puts the last `places` of them
// in Frac. Example: Precision 5, places 2, bytes 0x01 0x23 0x40 give "01234", so Int is "012",
// trimmed to "12", and Frac is "34". A nibble above 9 reads as 9.
BcdDigits FromBcd(const TBcd& b) {
    BcdDigits d;
    d.Negative = (b.SignSpecialPlaces & 0x80) != 0;
    const int places = b.SignSpecialPlaces & 63;
    // Capped at 64 digits, which is what the 32-byte Fraction holds at two digits per byte.
    const int prec = std::min<int>(b.Precision, MaxBcdDigits);
    String digits;
    for (int i = 0; i < prec; ++i) {
        const Byte byte = b.Fraction[size_t(i / 2)];
        const int nib = (i % 2 == 0) ? (byte >> 4) : (byte & 15);
        digits += QChar(u'0' + std::min(nib, 9));
    }
    // When places exceeds Precision, Int stays empty and every digit goes to Frac.
    const int intLen = std::max(0, prec - places);
    d.Int = digits.left(intLen);
    d.Frac = digits.mid(intLen);
    while (d.Int.startsWith(u'0'))
        d.Int.remove(0, 1);
    return d;
}

// Too many integer digits throw, while surplus decimals are cut off, not rounded. Example: 60
// integer digits and 10 decimals keep 4 decimals. Empty input packs as a single "0" with no
// decimals.
TBcd ToBcd(BcdDigits d) {
    while (d.Int.startsWith(u'0'))
        d.Int.remove(0, 1);
    if (d.Int.size() > MaxBcdDigits) throw EConvertError(QStringLiteral("BCD overflow"));
    if (d.Int.size() + d.Frac.size() > MaxBcdDigits) d.Frac.truncate(MaxBcdDigits - d.Int.size());
    String digits = d.Int + d.Frac;
    if (digits.isEmpty()) {
        digits = QStringLiteral("0");
        d.Frac.clear();
    }
    TBcd b;
    b.Precision = Byte(digits.size());
    bool zero = true;
    for (int i = 0; i < digits.size(); ++i) {
        const int nib = digits[i].unicode() - u'0';
        if (nib) zero = false;
        // The even digit assigns the whole byte, so the odd digit after it only ORs into a low
        // nibble that is already clear.
        if (i % 2 == 0)
            b.Fraction[size_t(i / 2)] = Byte(nib << 4);
        else
            b.Fraction[size_t(i / 2)] |= Byte(nib);
    }
    // An all-zero value never keeps the sign bit, so "-0.00" packs the same as "0.00" apart from
    // its places.
    b.SignSpecialPlaces = Byte(d.Frac.size()) | ((d.Negative && !zero) ? 0x80 : 0);
    return b;
}

// Accepts an optional sign, digits and at most one separator, either "." or the locale's. A second
// separator, any other character or no digit at all returns false. "1." and ".5" both pass. d is
// appended to, so callers pass a fresh one.
bool ParseDecimal(const String& text, BcdDigits& d) {
    const String s = Trim(text);
    int i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) d.Negative = s[i++] == u'-';
    bool point = false, any = false;
    const QChar sep = FormatSettings().DecimalSeparator;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit()) {
            (point ? d.Frac : d.Int) += c;
            any = true;
        } else if ((c == u'.' || c == sep) && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return any;
}
} // namespace

TBcd StrToBcd(const String& s) {
    BcdDigits d;
    if (!ParseDecimal(s, d)) throw EConvertError(Format("'%s' is not a valid BCD value", {s}));
    return ToBcd(d);
}

// Trailing decimal zeros are dropped, so 1.50 prints "1.5" and 2.000 prints "2". A negative zero
// prints "0".
String BcdToStr(const TBcd& bcd) {
    BcdDigits d = FromBcd(bcd);
    while (d.Frac.endsWith(u'0'))
        d.Frac.chop(1);
    String s = d.Int.isEmpty() ? QStringLiteral("0") : d.Int;
    if (!d.Frac.isEmpty()) s += "." + d.Frac;
    if (d.Negative && s != u"0") s = "-" + s;
    return s;
}

double BcdToDouble(const TBcd& bcd) {
    return BcdToStr(bcd).toDouble();
}

// Fixed notation with 15 decimals, then trailing zeros and a bare point are stripped: 2.5 becomes
// "2.500000000000000" and then "2.5". ParseDecimal accepts the locale separator as well as ".", so
// the swapped text still parses.
TBcd DoubleToBcd(double v) {
    if (!std::isfinite(v)) throw EConvertError(QStringLiteral("Invalid BCD value"));
    String s = QString::number(v, 'f', 15);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    BcdDigits d;
    ParseDecimal(s.replace(u'.', FormatSettings().DecimalSeparator), d);
    return ToBcd(d);
}

// Takes the digits from d.ToString(): one leading character is skipped when the value is negative,
// and the rest splits at the first ".".
TBcd DecimalToBcd(const Decimal& d) {
    const String text = d.ToString();
    BcdDigits parts;
    const qsizetype point = text.indexOf(u'.');
    const qsizetype from = d.IsNegative() ? 1 : 0;
    parts.Negative = d.IsNegative();
    parts.Int = point < 0 ? text.mid(from) : text.mid(from, point - from);
    if (point >= 0) parts.Frac = text.mid(point + 1);
    return ToBcd(parts);
}

// Rebuilds signed text such as "-12.34" from the unpacked digits and lets Decimal parse it.
Decimal BcdToDecimal(const TBcd& bcd) {
    const BcdDigits parts = FromBcd(bcd);
    String text = parts.Int.isEmpty() ? QStringLiteral("0") : parts.Int;
    if (!parts.Frac.isEmpty()) text += u'.' + parts.Frac;
    if (parts.Negative) text.prepend(u'-');
    Decimal d;
    Decimal::TryParse(text, d);
    return d;
}

// Scaled() carries four implied decimals. Example: raw -123450 gives Int "12" and Frac "3450", and
// with decimals 2 zeros are trimmed only while Frac is longer than 2, leaving "345", so the result
// is -12.345. The precision argument is ignored.
TBcd CurrToBCD(const Currency& c, int, int decimals) {
    const Int64 raw = c.Scaled();
    BcdDigits d;
    d.Negative = raw < 0;
    // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN.
    const UInt64 a = raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw);
    d.Int = QString::number(a / 10000);
    d.Frac = QStringLiteral("%1").arg(a % 10000, 4, 10, QChar(u'0'));
    while (d.Frac.size() > std::max(decimals, 0) && d.Frac.endsWith(u'0'))
        d.Frac.chop(1);
    return ToBcd(d);
}

bool BCDToCurr(const TBcd& bcd, Currency& c) {
    BcdDigits d = FromBcd(bcd);
    // Exactly four decimals, zero-padded, so the digit string reads as the scaled integer: 12.5
    // gives "12" + "5000", which is 125000.
    String frac = d.Frac.left(4).leftJustified(4, u'0');
    __int128 v = 0;
    for (QChar ch : d.Int + frac) {
        v = v * 10 + (ch.unicode() - u'0');
        // Checked after every digit, so v cannot outgrow __int128 however many integer digits
        // there are.
        if (v > __int128(INT64_MAX)) return false;
    }
    // Round half away from zero on the fifth decimal.
    if (d.Frac.size() > 4 && d.Frac[4].unicode() >= u'5') ++v;
    // The rounding increment can carry a value that just fitted past the limit.
    if (v > __int128(INT64_MAX)) return false;
    c = Currency::FromScaled(d.Negative ? -Int64(v) : Int64(v));
    return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime d) {
    // Rounds to whole milliseconds. Days truncate toward zero and Time takes the magnitude of the
    // remainder: -1.25 gives ms -108000000, days -1 and Time 21600000, which is six hours.
    const Int64 ms = std::llround(d * MSecsPerDay);
    Int64 days = ms / 86400000;
    TTimeStamp ts;
    ts.Date = Integer(DateDelta + days);
    ts.Time = Integer(std::llabs(ms) % 86400000);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
    const double days = double(ts.Date) - DateDelta;
    const double frac = ts.Time / MSecsPerDay;
    // Mirrors the split above for dates before the epoch: days -1 with Time 21600000 gives -1 -
    // 0.25 = -1.25.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& ts) {
    return double(ts.Date) * MSecsPerDay + ts.Time;
}

// Truncates toward zero, then splits into whole days and milliseconds within the day.
TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp ts;
    const Int64 m = Int64(msecs);
    ts.Date = Integer(m / 86400000);
    ts.Time = Integer(m % 86400000);
    return ts;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime d) {
    TSQLTimeStamp ts;
    Word y, mo, dd, h, mi, s, ms;
    DecodeDate(d, y, mo, dd);
    DecodeTime(d, h, mi, s, ms);
    ts.Year = SmallInt(y);
    ts.Month = mo;
    ts.Day = dd;
    ts.Hour = h;
    ts.Minute = mi;
    ts.Second = s;
    ts.Fractions = ms;
    return ts;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
    // An all-zero date stands for a time-only value, so only the time fraction is returned.
    if (ts.Year == 0 && ts.Month == 0 && ts.Day == 0)
        return EncodeTime(ts.Hour, ts.Minute, ts.Second, Word(ts.Fractions));
    const TDateTime date = EncodeDate(Word(ts.Year), ts.Month, ts.Day);
    const TDateTime time = EncodeTime(ts.Hour, ts.Minute, ts.Second, Word(ts.Fractions));
    // Before the epoch the time is subtracted, the same signed form TimeStampToDateTime produces.
    return date >= 0 ? date + time : date - time;
}
