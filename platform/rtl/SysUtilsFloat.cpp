// Floating-point and currency text: FloatToStr, FloatToStrF, FormatFloat, CurrToStr and the
// parsers. Digits come from an exact decimal conversion (18 significant digits for Extended,
// all digits for Currency) and are then rounded half away from zero, as the platform does.

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include "platform/rtl/Decimal.h"
#include "platform/rtl/SysUtilsFloatRec.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Significant digits kept for Extended values; FloatToDecimal caps precision here, and formatValue
// uses it as the integer-digit limit past which a float falls back to general form.
constexpr int kExtendedDigits = 18;
// Currency's precision cap, and the precision CurrToStr and CurrToStrF always pass, so a Currency
// value is shown with every digit it holds.
constexpr int kCurrencyDigits = 19;

// Digits is a buffer with room for one digit more than Count (a carry out of the first digit).
void roundDigits(TFloatDec& r, char* digits, int count, int exponent, int keep) {
    // Keep counts the digits left after rounding. It is negative when the requested decimals end
    // before the first digit, so nothing remains and the record becomes zero.
    if (keep < 0) {
        count = 0;
    } else if (keep < count) {
        // Only the first dropped digit decides the rounding, so ties go up in magnitude; the sign
        // is kept apart in r.Negative, so this rounds half away from zero.
        const bool up = digits[keep] >= '5';
        count = keep;
        if (up) {
            int i = keep - 1;
            // The carry turns trailing nines into zeros until a digit can be raised.
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            // Every kept digit was a nine, or none was kept. The digits shift right and a leading
            // 1 is added. Example: "996" with exponent 3 and keep 2 becomes "100" with exponent 4,
            // which is 1000. Example: 0.006 ("6", exponent -2) with keep 0 becomes "1" with
            // exponent -1, which is 0.01.
            if (i < 0) {
                std::memmove(digits + 1, digits, size_t(count));
                digits[0] = '1';
                ++count;
                ++exponent;
            } else {
                ++digits[i];
            }
        }
    }
    // Trailing zeros are dropped, so Digits holds only significant digits; readers pad with zeros
    // up to Exponent.
    while (count > 0 && digits[count - 1] == '0')
        --count;
    // Assigned once, at its final length: at the usual precisions it fits the string's own
    // storage, so formatting a number allocates nothing here.
    r.Digits.assign(digits, size_t(count));
    // An empty digit string is the zero record, with exponent 0.
    if (r.Digits.empty()) {
        r.Exponent = 0;
        r.Negative = false; // a value that rounds to zero shows no sign
    } else {
        r.Exponent = exponent;
    }
}

} // namespace

// The record reads as 0.Digits × 10^Exponent. NaN, infinity and zero return early. Other values
// are rounded to at most precision significant digits and at most decimals digits after the point.
TFloatDec FloatToDecimal(Extended v, int precision, int decimals) {
    TFloatDec r;
    if (std::isnan(v)) {
        r.Special = TFloatDec::NaN;
        return r;
    }
    // The sign is read before the infinity check so that -INF keeps it. It is cleared again for
    // zero, so -0 shows no sign.
    r.Negative = std::signbit(v);
    if (std::isinf(v)) {
        r.Special = TFloatDec::Inf;
        return r;
    }
    if (v == 0) {
        r.Negative = false;
        return r;
    }
    if (precision > kExtendedDigits) precision = kExtendedDigits;
    char buf[80];
    // Most values are doubles: their exact digits come from to_chars, far faster than printf;
    // both round the exact binary value the same way.
    const double d = double(v);
    // This fast path runs only when v is exactly a double, no more than 15 digits are asked for,
    // and d is normal (not subnormal).
    if (Extended(d) == v && precision <= 15 && std::isnormal(d)) {
        // The shortest digits that read back as d lie within half a unit of the last place of
        // a normal double, less than half a unit of the 15th digit. So when there are no more of
        // them than are kept, rounding the exact digits gives just these digits; the exact
        // conversion is needed only when rounding actually cuts digits.
        const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(d), std::chars_format::scientific);
        *res.ptr = 0;
        // The shortest form of a double has at most 17 digits, so 24 chars with the count capped
        // at 20 is enough.
        char digits[24];
        int count = 0;
        const char* p = buf;
        for (; *p && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9' && count < 20) digits[count++] = *p;
        // to_chars writes d.ddde±x. Adding one gives the record's convention. Example: 1234.5
        // gives "1.2345e+03", so the exponent is 4 and the digits are "12345".
        const int exponent = *p == 'e' ? std::atoi(p + 1) + 1 : 1;
        // Digits to keep: the smaller of precision and the integer digits plus the decimals asked
        // for. Decimals is capped at 9999, which callers pass to mean no limit. Example: 1234.5
        // with precision 15 and decimals 2 gives keep 6.
        const long keep = std::min<long>(precision, long(exponent) + std::min(decimals, 9999));
        if (count <= keep) {
            roundDigits(r, digits, count, exponent, int(keep));
            return r;
        }
    }
    // Otherwise 18 significant digits are taken (17 after the point). A double goes through
    // to_chars again; a wider Extended goes through snprintf with long double.
    if (Extended(d) == v) {
        auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(d), std::chars_format::scientific,
                                 kExtendedDigits - 1);
        *res.ptr = 0;
    } else {
        std::snprintf(buf, sizeof buf, "%.*Le", kExtendedDigits - 1, std::fabs(v));
    }
    char digits[kExtendedDigits + 8];
    int count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && count < kExtendedDigits + 4) digits[count++] = *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) + 1 : 1;
    const long keep = std::min<long>(precision, long(exponent) + std::min(decimals, 9999));
    roundDigits(r, digits, count, exponent, int(keep));
    return r;
}

TFloatDec CurrencyToDecimal(Currency c, int precision, int decimals) {
    TFloatDec r;
    // Scaled is the raw integer with four implied decimals; this follows from the exponent
    // computed below.
    const Int64 raw = c.Scaled();
    if (raw == 0) return r;
    r.Negative = raw < 0;
    // The magnitude is negated in unsigned arithmetic, so the most negative Int64 is converted
    // without overflow.
    const UInt64 mag = raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw);
    char digits[32];
    const int count = int(std::to_chars(digits, digits + sizeof digits - 1, mag).ptr - digits);
    // Example: raw 12345 gives digits "12345" and exponent 1, which is 1.2345.
    const int exponent = count - 4;
    if (precision > kCurrencyDigits) precision = kCurrencyDigits;
    const long keep = std::min<long>(precision, long(exponent) + std::min(decimals, 9999));
    roundDigits(r, digits, count, exponent, int(keep));
    return r;
}

namespace {

// Same record and rounding as FloatToDecimal, taken from the Decimal's exact digits. Precision is
// capped at Decimal::MaxDigits.
TFloatDec ExactDecimalToDecimal(const Decimal& v, int precision, int decimals) {
    TFloatDec r;
    if (v.IsZero()) return r;
    r.Negative = v.IsNegative();
    const String text = v.ToFixed(-1); // the coefficient's digits, "-" and the point among them
    char digits[Decimal::MaxDigits + 8];
    int count = 0;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && (count > 0 || c != u'0')) digits[count++] = char(c.unicode());
    // The scale digits are the fractional ones, so count minus Scale is the integer digit count.
    // Example: "0.05" with scale 2 gives digits "5" and exponent -1; "12.50" gives "1250" and
    // exponent 2.
    const int exponent = count - v.Scale();
    if (precision > Decimal::MaxDigits) precision = Decimal::MaxDigits;
    const long keep = std::min<long>(precision, long(exponent) + std::min(decimals, 9999));
    roundDigits(r, digits, count, exponent, int(keep));
    return r;
}

// The number a conversion shows: a float, or an exact Currency or Decimal.
struct NumSource {
    // K selects which of V, C and D is read; the others are ignored.
    enum Kind { kFloat, kCurr, kDec } K = kFloat;
    Extended V = 0;
    Currency C;
    // Not owned: it points at the caller's Decimal, which must outlive this struct.
    const Decimal* D = nullptr;
    // When set, floatToText treats the exact source as a float, so generalText may switch to
    // exponent form.
    bool FloatLayout = false; // exact digits laid out as a float's (an exponent past Precision)
    bool Exact() const { return K != kFloat; }
    int MaxDigits() const {
        // The cap on precision and on decimals for each kind.
        return K == kFloat ? kExtendedDigits : K == kCurr ? kCurrencyDigits : Decimal::MaxDigits;
    }
    TFloatDec Digits(int p, int d) const {
        return K == kFloat  ? FloatToDecimal(V, p, d)
               : K == kCurr ? CurrencyToDecimal(C, p, d)
                            : ExactDecimalToDecimal(*D, p, d);
    }
    // For floats this tests V < 0, so -0 and NaN count as not negative here, unlike the signbit
    // test in FloatToDecimal.
    bool Negative() const { return K == kFloat ? V < 0 : K == kCurr ? C.Scaled() < 0 : D->IsNegative(); }
    bool Zero() const { return K == kFloat ? V == 0 : K == kCurr ? C.Scaled() == 0 : D->IsZero(); }
    // Both V and C are filled; K alone decides which one is read.
    static NumSource Of(bool isCurrency, Extended v, Currency c) {
        NumSource n;
        n.K = isCurrency ? kCurr : kFloat;
        n.V = v;
        n.C = c;
        return n;
    }
};

// NaN has no sign; infinity shows one only when negative.
String specialText(const TFloatDec& r) {
    if (r.Special == TFloatDec::NaN) return QStringLiteral("NAN");
    return r.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Integer digits of the decimal record, with thousand separators when sep is not null.
String intPart(const TFloatDec& r, QChar sep) {
    String s;
    // A value below one shows a single zero before the point.
    if (r.Exponent <= 0) return QStringLiteral("0");
    for (int i = 0; i < r.Exponent; ++i) {
        // Positions past the significant digits are zeros. Example: digits "12" with exponent 4
        // gives "1200".
        s += QChar(i < int(r.Digits.size()) ? r.Digits[i] : '0');
        // Left counts the digits still to come. A separator goes in when that count is a positive
        // multiple of three, so "1234567" becomes "1,234,567".
        const int left = r.Exponent - 1 - i;
        if (!sep.isNull() && left > 0 && left % 3 == 0) s += sep;
    }
    return s;
}

// Exactly `count` decimals.
String fracPart(const TFloatDec& r, int count) {
    String s;
    for (int k = 0; k < count; ++k) {
        const int idx = r.Exponent + k;
        // A negative idx lies between the point and the first digit and shows as zero. Example:
        // digits "5" with exponent -1 and count 3 gives "050".
        s += QChar(idx >= 0 && idx < int(r.Digits.size()) ? r.Digits[idx] : '0');
    }
    return s;
}

String exponentText(int e, int minDigits, bool plus) {
    String s = QStringLiteral("E");
    if (e < 0)
        s += '-';
    else if (plus)
        s += '+';
    String d = QString::number(std::abs(e));
    // The exponent is padded with leading zeros to minDigits digits.
    if (d.size() < minDigits) d.prepend(String(minDigits - d.size(), '0'));
    return s + d;
}

String generalText(const TFloatDec& r, int precision, int digits, bool currency, const TFormatSettings& fs) {
    if (r.Special) return specialText(r);
    if (r.Digits.empty()) return QStringLiteral("0");
    // Built in one buffer: this is the hot path of FloatToStr and of every variant shown as text.
    char16_t buf[128];
    int n = 0;
    if (r.Negative) buf[n++] = u'-';
    const int count = int(r.Digits.size());
    // Exponent form is used when the integer digits exceed precision or the value is below 0.0001.
    // Example: 0.0001 ("1", exponent -3) stays "0.0001"; 0.00001 (exponent -4) becomes "1E-5".
    // Currency never takes exponent form.
    if (!currency && (r.Exponent > precision || r.Exponent < -3)) {
        buf[n++] = char16_t(r.Digits[0]);
        if (count > 1) {
            buf[n++] = fs.DecimalSeparator.unicode();
            for (int i = 1; i < count; ++i)
                buf[n++] = char16_t(r.Digits[i]);
        }
        // Exponent digits are clamped to 0..4, and no plus sign is written.
        return QString(reinterpret_cast<const QChar*>(buf), n) +
               exponentText(r.Exponent - 1, std::clamp(digits, 0, 4), false);
    }
    if (r.Exponent <= 0) {
        buf[n++] = u'0';
    } else {
        for (int i = 0; i < r.Exponent; ++i)
            buf[n++] = i < count ? char16_t(r.Digits[i]) : u'0';
    }
    // The digits after the point; zero or negative when all digits are integer digits, and then no
    // separator is written.
    const int decimals = count - r.Exponent;
    if (decimals > 0) {
        buf[n++] = fs.DecimalSeparator.unicode();
        for (int k = 0; k < decimals; ++k) {
            const int idx = r.Exponent + k;
            // A negative idx gives the leading zeros of a value below one.
            buf[n++] = idx >= 0 ? char16_t(r.Digits[idx]) : u'0';
        }
    }
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

String currencyText(const String& number, bool negative, const TFormatSettings& fs) {
    const String& c = fs.CurrencyString;
    if (!negative) {
        // Values 1..3 are explicit; any other value, 0 included, puts the currency string before
        // the number with no space.
        switch (fs.CurrencyFormat) {
        case 1:
            return number + c;
        case 2:
            return c + ' ' + number;
        case 3:
            return number + ' ' + c;
        default:
            return c + number;
        }
    }
    // Values 1..15 are explicit; any other value gives the parenthesized form "(c number)".
    switch (fs.NegCurrFormat) {
    case 1:
        return '-' + c + number;
    case 2:
        return c + '-' + number;
    case 3:
        return c + number + '-';
    case 4:
        return '(' + number + c + ')';
    case 5:
        return '-' + number + c;
    case 6:
        return number + '-' + c;
    case 7:
        return number + c + '-';
    case 8:
        return '-' + number + ' ' + c;
    case 9:
        return '-' + c + ' ' + number;
    case 10:
        return number + ' ' + c + '-';
    case 11:
        return c + ' ' + number + '-';
    case 12:
        return c + ' ' + '-' + number;
    case 13:
        return number + '-' + ' ' + c;
    case 14:
        return '(' + c + ' ' + number + ')';
    case 15:
        return '(' + number + ' ' + c + ')';
    default:
        return '(' + c + number + ')';
    }
}

String floatToText(const NumSource& src, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& fs) {
    // True only for exact sources not in float layout; it stops generalText from using exponent
    // form.
    const bool isCurrency = src.Exact() && !src.FloatLayout;
    const int maxDigits = src.MaxDigits();
    // Precision is forced into 1..MaxDigits, so zero or negative precision becomes 1.
    precision = std::clamp(precision, 1, maxDigits);
    auto dec = [&](int p, int d) { return src.Digits(p, d); };
    switch (format) {
    case ffExponent: {
        // Exponent form rounds to precision significant digits only; 9999 places no limit on
        // decimals.
        const TFloatDec r = dec(precision, 9999);
        if (r.Special) return specialText(r);
        String s = r.Negative ? QStringLiteral("-") : String();
        const std::string d = r.Digits.empty() ? std::string("0") : r.Digits;
        s += QChar(d[0]);
        if (precision > 1) {
            s += fs.DecimalSeparator;
            // Exactly precision digits are always shown, padded with zeros. Example: 1234.5 with
            // precision 3 and digits 2 gives "1.23E+03".
            for (int k = 1; k < precision; ++k)
                s += QChar(k < int(d.size()) ? d[k] : '0');
        }
        return s + exponentText(r.Digits.empty() ? 0 : r.Exponent - 1, std::clamp(digits, 0, 4), true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // Digits is the number of decimals here, clamped to 0..MaxDigits.
        digits = std::clamp(digits, 0, maxDigits);
        const TFloatDec r = dec(precision, digits);
        if (r.Special) return specialText(r);
        // When the integer digits exceed precision, the general layout is used instead. Example:
        // 1e20 in ffFixed with precision 15 has exponent 21, so it shows as "1E20".
        if (r.Exponent > precision) return generalText(r, precision, digits, isCurrency, fs);
        // ffFixed uses no thousand separator; ffNumber and ffCurrency use the settings' separator.
        String number = intPart(r, format == ffFixed ? QChar() : fs.ThousandSeparator);
        if (digits > 0) number += fs.DecimalSeparator + fracPart(r, digits);
        if (format == ffCurrency) return currencyText(number, r.Negative, fs);
        // roundDigits clears Negative for a value that rounds to zero, so -0.001 with two digits
        // shows "0.00".
        return r.Negative ? '-' + number : number;
    }
    case ffGeneral:
    default: {
        const TFloatDec r = dec(precision, 9999);
        return generalText(r, precision, digits, isCurrency, fs);
    }
    }
}

} // namespace

String FloatToStr(Extended v) {
    return FloatToStr(v, FormatSettings());
}
String FloatToStr(Extended v, const TFormatSettings& fs) {
    // General format with 15 significant digits.
    return floatToText(NumSource::Of(false, v, {}), ffGeneral, 15, 0, fs);
}

String FloatToStrF(Extended v, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(v, format, precision, digits, FormatSettings());
}
String FloatToStrF(Extended v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    return floatToText(NumSource::Of(false, v, {}), format, precision, digits, fs);
}

String CurrToStr(Currency v) {
    return CurrToStr(v, FormatSettings());
}
String CurrToStr(Currency v, const TFormatSettings& fs) {
    // All 19 digits, so the general layout shows the exact value with trailing zeros dropped.
    return floatToText(NumSource::Of(true, 0, v), ffGeneral, kCurrencyDigits, 0, fs);
}
String CurrToStrF(Currency v, TFloatFormat format, int digits) {
    return CurrToStrF(v, format, digits, FormatSettings());
}
String CurrToStrF(Currency v, TFloatFormat format, int digits, const TFormatSettings& fs) {
    return floatToText(NumSource::Of(true, 0, v), format, kCurrencyDigits, digits, fs);
}

String CurrToStrFAsFloat(Currency v, TFloatFormat format, int precision, int digits) {
    return CurrToStrFAsFloat(v, format, precision, digits, FormatSettings());
}
String CurrToStrFAsFloat(Currency v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    NumSource n = NumSource::Of(true, 0, v);
    // The digits stay exact, but the layout may switch to exponent form as it does for a float.
    n.FloatLayout = true;
    return floatToText(n, format, precision, digits, fs);
}

String FloatToTextValue(bool isCurrency, Extended v, Currency c, TFloatFormat format, int precision,
                        int digits, const TFormatSettings& fs) {
    return floatToText(NumSource::Of(isCurrency, v, c), format, precision, digits, fs);
}

// ---------------------------------------------------------------------------------------------
// FormatFloat / FormatCurr
namespace {

// Example: "#,##0.00" scans to DigitCount 6, DecimalIndex 4, FirstZero 3, LastZero 6 and Thousands
// set.
struct Section {
    String Text;
    int DigitCount = 0;    // '0' and '#' placeholders
    // Stays at the count before the first '.'; when there is no point it becomes DigitCount, so
    // every placeholder is an integer one.
    int DecimalIndex = -1; // placeholders before the decimal point
    int FirstZero = -1;    // index of the first '0' placeholder
    int LastZero = 0;      // index after the last '0' placeholder
    bool Thousands = false;
    bool Scientific = false;
};

std::vector<String> splitSections(const String& fmt) {
    // There is always at least one section, and an empty format gives one empty section.
    std::vector<String> out(1);
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        // Quoted text is copied whole, quotes included, so a ';' inside quotes does not split the
        // format. An unclosed quote runs to the end.
        if (c == '\'' || c == '"') {
            int j = fmt.indexOf(c, i + 1);
            if (j < 0) j = fmt.size() - 1;
            out.back() += fmt.mid(i, j - i + 1);
            i = j;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

Section scanSection(const String& text) {
    Section s;
    s.Text = text;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\'' || c == '"') {
            const int j = text.indexOf(c, i + 1);
            // Quoted text is skipped, so its characters are not counted as placeholders.
            i = j < 0 ? text.size() : j;
        } else if (c == '#') {
            ++s.DigitCount;
        } else if (c == '0') {
            if (s.FirstZero < 0) s.FirstZero = s.DigitCount;
            ++s.DigitCount;
            s.LastZero = s.DigitCount;
        } else if (c == '.') {
            if (s.DecimalIndex < 0) s.DecimalIndex = s.DigitCount;
        } else if (c == ',') {
            s.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() &&
                   (text[i + 1] == '+' || text[i + 1] == '-')) {
            s.Scientific = true;
            ++i;
            while (i + 1 < text.size() && text[i + 1] == '0')
                ++i;
        }
    }
    if (s.DecimalIndex < 0) s.DecimalIndex = s.DigitCount;
    return s;
}

// Lays the digits of r out over the placeholders of the section.
String applySection(const Section& sec, const TFloatDec& r, bool writeMinus, const TFormatSettings& fs) {
    const String& t = sec.Text;
    const int intPlaces = sec.DecimalIndex;
    const int fracPlaces = sec.DigitCount - sec.DecimalIndex;
    // The integer placeholders from the first '0' up to the point must show digits. The fractional
    // ones up to the last '0' must too. Example: "#,##0.00" gives minInt 1 and minFrac 2.
    const int minInt = sec.FirstZero >= 0 && sec.FirstZero < intPlaces ? intPlaces - sec.FirstZero : 0;
    const int minFrac = std::max(0, sec.LastZero - sec.DecimalIndex);

    std::string intDigits, fracDigits;
    int sciExponent = 0;
    // In scientific form, the first intPlaces digits fill the integer part and the exponent
    // absorbs the shift. Example: 1234.5 with "0.00E+00" is rounded to "123" with exponent 4,
    // giving integer "1", fraction "23", exponent 3, and so "1.23E+03".
    if (sec.Scientific) {
        const std::string d = r.Digits;
        for (int k = 0; k < intPlaces; ++k)
            intDigits += k < int(d.size()) ? d[k] : '0';
        if (int(d.size()) > intPlaces) fracDigits = d.substr(intPlaces);
        if (!d.empty()) sciExponent = r.Exponent - intPlaces;
    } else {
        // Otherwise the integer part is Exponent digits padded with zeros, and a negative Exponent
        // puts leading zeros before the fraction. Example: "5" with exponent -1 gives fraction
        // "05".
        for (int k = 0; k < r.Exponent; ++k)
            intDigits += k < int(r.Digits.size()) ? r.Digits[k] : '0';
        for (int k = std::max(0, r.Exponent); k < int(r.Digits.size()); ++k) {
            if (fracDigits.empty())
                for (int z = r.Exponent; z < 0; ++z)
                    fracDigits += '0';
            fracDigits += r.Digits[k];
        }
    }
    while (int(intDigits.size()) < minInt)
        intDigits.insert(intDigits.begin(), '0');
    while (int(fracDigits.size()) < minFrac)
        fracDigits += '0';
    // Fraction digits beyond the placeholders are cut. formatValue has already rounded to that
    // many decimals.
    if (int(fracDigits.size()) > fracPlaces) fracDigits.resize(fracPlaces);

    String out;
    if (writeMinus) out += '-';
    const int intLen = int(intDigits.size());
    // Place counts the '0' and '#' placeholders reached so far.
    int place = 0; // placeholder index
    bool intWritten = false;
    // Separators follow the digits left to the right of each written digit, not the placeholder
    // positions in the format.
    auto putInt = [&](int from, int to) { // digits [from, to) of the integer part
        for (int k = from; k < to; ++k) {
            out += QChar(intDigits[k]);
            const int left = intLen - 1 - k;
            if (sec.Thousands && !sec.Scientific && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
        }
    };
    // Writes the integer digits when no integer placeholder has reached them, as in ".00". When
    // the integer part is empty, nothing is written, so 0.5 with "#.##" gives ".5".
    auto flushIntIfNone = [&]() {
        if (!intWritten && sec.DigitCount > 0) {
            putInt(0, intLen);
            intWritten = true;
        }
    };
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '\'' || c == '"') {
            int j = t.indexOf(c, i + 1);
            if (j < 0) j = t.size();
            out += t.mid(i + 1, j - i - 1);
            i = j;
        } else if (c == '0' || c == '#') {
            if (place < intPlaces) {
                // Position counted from the decimal point: intPlaces - place.
                const int pos = intPlaces - place;
                // The first placeholder whose position reaches the number's length writes all the
                // surplus leading digits. Example: 12345 with "#0" writes "1234" at the '#' and
                // "5" at the '0'. A placeholder further left writes nothing; '0' ones are already
                // covered by the padding to minInt.
                if (!intWritten && pos <= intLen) {
                    // The first placeholder that reaches the digits writes the excess too.
                    putInt(0, intLen - pos + 1);
                    intWritten = true;
                } else if (intWritten) {
                    putInt(intLen - pos, intLen - pos + 1);
                }
            } else {
                flushIntIfNone();
                const int k = place - intPlaces;
                // A placeholder past the available fraction digits writes nothing.
                if (k < int(fracDigits.size())) out += QChar(fracDigits[k]);
            }
            ++place;
        } else if (c == '.') {
            flushIntIfNone();
            // The separator is written only when fraction digits exist and every integer
            // placeholder has already been passed.
            if (!fracDigits.empty() && place == intPlaces) out += fs.DecimalSeparator;
        } else if (c == ',') {
            // thousand separators come from the digit layout
        } else if ((c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
            flushIntIfNone();
            const bool plus = t[i + 1] == '+';
            int zeros = 0;
            i += 1;
            while (i + 1 < t.size() && t[i + 1] == '0') {
                ++zeros;
                ++i;
            }
            out += c;
            if (sciExponent < 0)
                out += '-';
            else if (plus)
                out += '+';
            String d = QString::number(std::abs(sciExponent));
            // The exponent is padded to as many digits as the zeros that follow the sign, up to
            // four.
            if (d.size() < std::min(zeros, 4)) d.prepend(String(std::min(zeros, 4) - d.size(), '0'));
            out += d;
        } else {
            // Any other character is copied as it stands.
            out += c;
        }
    }
    // A format whose placeholders are all fractional, or that ends before the integer digits were
    // written, still shows them.
    flushIntIfNone();
    return out;
}

String formatValue(const String& format, const NumSource& src, const TFormatSettings& fs) {
    const bool isCurrency = src.Exact();
    const Extended v = src.V;
    const bool isNan = !isCurrency && std::isnan(v);
    const bool isInf = !isCurrency && std::isinf(v);
    // An empty format, NaN or infinity gives the general layout. Currency goes through CurrToStr,
    // a Decimal uses all its digits, and a float uses 15.
    if (format.isEmpty() || isNan || isInf) {
        if (src.K == NumSource::kCurr) return CurrToStr(src.C, fs);
        return floatToText(src, ffGeneral, src.K == NumSource::kDec ? Decimal::MaxDigits : 15, 0, fs);
    }
    const std::vector<String> sections = splitSections(format);
    const bool negative = src.Negative();
    const bool zero = src.Zero();
    // A section counts only when it exists and is not empty; otherwise the first section is used.
    auto has = [&](size_t i) { return sections.size() > i && !sections[i].isEmpty(); };

    size_t index = 0;
    // The zero section takes priority, then the negative one.
    if (zero && has(2))
        index = 2;
    else if (negative && has(1))
        index = 1;
    Section sec = scanSection(sections[index]);

    auto decimal = [&](const Section& s) {
        const int maxDigits = src.MaxDigits();
        if (s.Scientific) {
            // Scientific sections round to as many significant digits as they have placeholders.
            const int p = std::clamp(s.DigitCount, 1, maxDigits);
            return src.Digits(p, 9999);
        }
        const int d = s.DigitCount - s.DecimalIndex;
        // Fixed sections round to their fractional placeholder count, with full precision.
        return src.Digits(maxDigits, d);
    };
    TFloatDec r = decimal(sec);
    // A float with more integer digits than Extended keeps goes to the general layout with 15
    // digits. Example: 1e20 with "0.00" shows as "1E20".
    if (!sec.Scientific && r.Exponent > kExtendedDigits && !isCurrency)
        return floatToText(src, ffGeneral, 15, 0, fs);
    // A value that rounds to zero is shown by the zero section when there is one.
    if (r.Digits.empty() && !zero && has(2)) {
        index = 2;
        sec = scanSection(sections[2]);
        r = decimal(sec);
    }
    // Only the first section gets the minus sign; the negative and zero sections show just their
    // own text. Nothing that rounds to zero gets a minus.
    const bool writeMinus = negative && index == 0 && !r.Digits.empty();
    return applySection(sec, r, writeMinus, fs);
}

} // namespace

String FormatFloat(const String& format, Extended v) {
    return FormatFloat(format, v, FormatSettings());
}
String FormatFloat(const String& format, Extended v, const TFormatSettings& fs) {
    return formatValue(format, NumSource::Of(false, v, {}), fs);
}
String FormatCurr(const String& format, Currency v) {
    return FormatCurr(format, v, FormatSettings());
}
String FormatCurr(const String& format, Currency v, const TFormatSettings& fs) {
    return formatValue(format, NumSource::Of(true, 0, v), fs);
}
String FormatDecimal(const String& format, const Decimal& v) {
    return FormatDecimal(format, v, FormatSettings());
}
String FormatDecimal(const String& format, const Decimal& v, const TFormatSettings& fs) {
    NumSource src;
    src.K = NumSource::kDec;
    // Points at the caller's Decimal, which outlives the call because formatValue finishes with it
    // before returning.
    src.D = &v;
    return formatValue(format, src, fs);
}
String DecimalToStrF(const Decimal& v, TFloatFormat format, int precision, int digits) {
    return DecimalToStrF(v, format, precision, digits, FormatSettings());
}
String DecimalToStrF(const Decimal& v, TFloatFormat format, int precision, int digits,
                     const TFormatSettings& fs) {
    NumSource src;
    src.K = NumSource::kDec;
    src.D = &v;
    return floatToText(src, format, precision, digits, fs);
}

// ---------------------------------------------------------------------------------------------
// Parsing
namespace {

struct NumberText {
    bool Negative = false;
    // Leading zeros are kept as they stand; toCurrency counts on their positions.
    std::string Digits; // all mantissa digits
    int PointPos = 0;   // digits before the decimal point
    long Exponent = 0;
};

// The platform's TextToFloat grammar: blanks, sign, digits with the decimal separator, an
// optional exponent, blanks. No thousand separators.
bool scanNumber(const String& s, QChar decSep, NumberText& n) {
    int i = 0;
    const int len = s.size();
    // Only spaces count as blanks; tabs and other whitespace make the scan fail.
    while (i < len && s[i] == ' ')
        ++i;
    if (i < len && (s[i] == '+' || s[i] == '-')) n.Negative = s[i++] == '-';
    // At least one digit must appear on either side of the separator, so "5." and ".5" pass and
    // "." alone fails.
    bool any = false;
    while (i < len && s[i] >= '0' && s[i] <= '9') {
        n.Digits += char(s[i++].unicode());
        any = true;
    }
    n.PointPos = int(n.Digits.size());
    if (i < len && s[i] == decSep) {
        ++i;
        while (i < len && s[i] >= '0' && s[i] <= '9') {
            n.Digits += char(s[i++].unicode());
            any = true;
        }
    }
    if (!any) return false;
    if (i < len && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negExp = false;
        if (i < len && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
        bool expDigits = false;
        long e = 0;
        while (i < len && s[i] >= '0' && s[i] <= '9') {
            // Once e reaches 100000 it stops growing, so a long run of exponent digits cannot
            // overflow.
            if (e < 100000) e = e * 10 + (s[i].unicode() - '0');
            ++i;
            expDigits = true;
        }
        // An E with no digits after it fails the whole text.
        if (!expDigits) return false;
        n.Exponent = negExp ? -e : e;
    }
    while (i < len && s[i] == ' ')
        ++i;
    // Anything left after the trailing blanks fails the text.
    return i == len;
}

bool toExtended(const NumberText& n, Extended& v) {
    std::string text = n.Negative ? "-" : "";
    // The text is rebuilt with '.' whatever DecimalSeparator was. An empty integer part becomes
    // "0", and the appended "0" keeps the fraction non-empty. Example: "-.5E2" becomes "-0.50e2".
    text += n.Digits.substr(0, n.PointPos).empty() ? std::string("0") : n.Digits.substr(0, n.PointPos);
    text += '.';
    text += n.Digits.substr(n.PointPos);
    text += "0e" + std::to_string(n.Exponent);
    errno = 0;
    char* end = nullptr;
    const long double r = std::strtold(text.c_str(), &end);
    // Overflow to infinity counts as failure. Underflow is accepted as zero or a subnormal.
    if (std::isinf(r)) return false;
    v = r;
    return true;
}

// Exact conversion to the currency scale, rounding half to even at the fourth decimal.
bool toCurrency(const NumberText& n, Int64& scaled) {
    // Decimal digits with the point moved to after the fourth decimal.
    const long point = long(n.PointPos) + n.Exponent + 4;
    // Example: "12.34567" has PointPos 2 and exponent 0, so point is 6. That gives acc 123456, and
    // the next digit 7 rounds it to 123457, which is 12.3457.
    std::string digits = n.Digits;
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    // A string of zeros is zero whatever its exponent.
    if (lead == digits.size()) {
        scaled = 0;
        return true;
    }
    // More than 19 significant digits before the scale cannot fit in UInt64, so the text fails
    // before any digits are added up.
    if (point - long(lead) > 19) return false;
    UInt64 acc = 0;
    // Positions past the written digits are zeros, so a positive exponent scales the value up.
    // When point is zero or less, acc stays 0.
    for (long k = 0; k < point; ++k) {
        const int d = k < long(digits.size()) ? digits[k] - '0' : 0;
        // Guards acc * 10 + d against UInt64 overflow.
        if (acc > (UINT64_MAX - d) / 10) return false;
        acc = acc * 10 + d;
    }
    // Rounding from the digits after the scale.
    int first = -1;
    bool rest = false;
    // First is the digit just after the scale; rest records whether any later digit is nonzero.
    for (long k = std::max(0L, point); k < long(digits.size()); ++k) {
        if (first < 0 && k == point)
            first = digits[k] - '0';
        else if (digits[k] != '0')
            rest = true;
    }
    // With point below zero, no digit lies at the rounding position, so the value rounds down to
    // zero.
    if (point < 0) { // all digits are far below the scale
        first = 0;
        rest = true;
    }
    // Half to even: an exact 5 rounds up only when acc is odd. Example: "0.00005" stays 0, and
    // "0.00015" becomes 2, which is 0.0002.
    if (first > 5 || (first == 5 && (rest || (acc & 1)))) ++acc;
    // A negative value may be one larger in magnitude, which reaches INT64_MIN.
    const UInt64 limit = n.Negative ? UInt64(INT64_MAX) + 1 : UInt64(INT64_MAX);
    if (acc > limit) return false;
    // The negation is done on the unsigned value, so INT64_MIN comes out without signed overflow.
    scaled = n.Negative ? Int64(0 - acc) : Int64(acc);
    return true;
}

[[noreturn]] void invalidFloat(const String& s) {
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
}

} // namespace

bool TextToFloat(const String& s, Extended& v, TFloatValue kind, const TFormatSettings& fs) {
    NumberText n;
    if (!scanNumber(s, fs.DecimalSeparator, n)) return false;
    // Currency text goes through the exact scaled conversion first, so it is rounded to four
    // decimals and bounded to Int64's range before it becomes an Extended.
    if (kind == fvCurrency) {
        Int64 scaled;
        if (!toCurrency(n, scaled)) return false;
        v = (long double)scaled / 10000.0L;
        return true;
    }
    // Every other kind is parsed at full Extended precision.
    return toExtended(n, v);
}

bool TryStrToFloat(const String& s, Extended& v) {
    return TryStrToFloat(s, v, FormatSettings());
}
bool TryStrToFloat(const String& s, Extended& v, const TFormatSettings& fs) {
    return TextToFloat(s, v, fvExtended, fs);
}
bool TryStrToFloat(const String& s, Double& v) {
    return TryStrToFloat(s, v, FormatSettings());
}
bool TryStrToFloat(const String& s, Double& v, const TFormatSettings& fs) {
    Extended e;
    if (!TextToFloat(s, e, fvExtended, fs)) return false;
    // Values beyond double's range are rejected rather than turned into infinity.
    if (e > DBL_MAX || e < -DBL_MAX) return false;
    v = double(e);
    return true;
}

Extended StrToFloat(const String& s) {
    return StrToFloat(s, FormatSettings());
}
Extended StrToFloat(const String& s, const TFormatSettings& fs) {
    Extended v;
    // Failure raises EConvertError with the input text.
    if (!TextToFloat(s, v, fvExtended, fs)) invalidFloat(s);
    return v;
}
Extended StrToFloatDef(const String& s, Extended def) {
    return StrToFloatDef(s, def, FormatSettings());
}
Extended StrToFloatDef(const String& s, Extended def, const TFormatSettings& fs) {
    Extended v;
    return TextToFloat(s, v, fvExtended, fs) ? v : def;
}

bool TryStrToCurr(const String& s, Currency& v) {
    return TryStrToCurr(s, v, FormatSettings());
}
bool TryStrToCurr(const String& s, Currency& v, const TFormatSettings& fs) {
    NumberText n;
    Int64 scaled;
    // Both the grammar and the Currency range must pass; v is left untouched on failure.
    if (!scanNumber(s, fs.DecimalSeparator, n) || !toCurrency(n, scaled)) return false;
    v = Currency::FromScaled(scaled);
    return true;
}
Currency StrToCurr(const String& s) {
    return StrToCurr(s, FormatSettings());
}
Currency StrToCurr(const String& s, const TFormatSettings& fs) {
    Currency v;
    if (!TryStrToCurr(s, v, fs)) invalidFloat(s);
    return v;
}
