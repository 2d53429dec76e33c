#pragma once
// Decimal: an exact decimal number of up to 38 significant digits, a 128-bit integer coefficient
// scaled by 10^-Scale (Scale 0..38). Used for values that must never pass through a double: FMTBcd
// values and exact sums and averages of Currency, BCD and 64-bit integers. Rounding between two
// representable values is half away from zero, as BCD conversions round; results that need more
// than 38 digits before the point raise EOverflow ("Floating point overflow").

#include "platform/rtl/Currency.h"

#include <compare>

class Decimal {
public:
    static constexpr int MaxDigits = 38;
    static constexpr int MaxScale = 38;

    constexpr Decimal() = default;
    Decimal(Int64 v) : FCoef(v) {}
    Decimal(int v) : FCoef(v) {}
    // EOverflow when |Coef| has more than 38 digits or Scale is outside 0..38.
    static Decimal FromScaled(__int128 Coef, int Scale);
    static Decimal FromCurrency(Currency c) { return Unchecked(c.Scaled(), 4); }
    // The shortest decimal that reads back as v (its decimals cut to 38, rounded); EInvalidOp for
    // NaN, EOverflow for infinities and magnitudes past 38 digits.
    static Decimal FromDouble(double v);
    // v's own value, every binary digit of it, when 38 digits and 38 decimals hold it (an
    // integral double below 10^38, a fraction such as 0.5 or 0.0625); false otherwise (0.1, NaN,
    // an infinity).
    static bool TryFromDoubleExactly(double v, Decimal& Out);
    // [+|-]digits[(. or Sep)digits][(e|E)[+|-]digits], blanks around it allowed. False when the
    // text is not a number; EOverflow when it is one past 38 integer digits. Decimals past what
    // 38 digits hold are rounded.
    static bool TryParse(QStringView Text, Decimal& Out, QChar Sep = u'.');

    __int128 Coef() const { return FCoef; }
    int Scale() const { return FScale; }
    bool IsZero() const { return FCoef == 0; }
    bool IsNegative() const { return FCoef < 0; }
    int Sign() const { return FCoef < 0 ? -1 : FCoef > 0 ? 1 : 0; }
    // Digits before the point (0 for a value below 1) and all significant digits.
    int IntegerDigits() const;
    int Digits() const;

    // The value at another scale: rounded (half away from zero) when decimals are dropped,
    // EOverflow when the digits do not fit.
    Decimal Rescaled(int Scale) const;
    // Trailing zero decimals dropped: one text, one hash for every scale of a value.
    Decimal Normalized() const;
    // Rounded or truncated to an integer; EOverflow outside Int64.
    Int64 RoundHalfEven() const;
    Int64 Trunc() const;
    // Rounded to 4 decimals; false when out of the Currency range.
    bool TryToCurrency(Currency& c) const;
    double ToDouble() const; // the nearest double
    long double ToExtended() const;
    // The digits at the value's own scale, trailing zero decimals dropped; "-" only when not zero.
    String ToString(QChar Sep = u'.') const;
    // Exactly Decimals decimals (rounded, or padded with zeros).
    String ToFixed(int Decimals, QChar Sep = u'.') const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b); // rounded to 38 decimals at most
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    // This value divided by n, rounded at Scale decimals; EZeroDivide when n is 0.
    Decimal DivRounded(Int64 n, int Scale) const;
    // The mean of n values adding up to this: four decimals more than the sum has (as room
    // allows), rounded once.
    Decimal Mean(Int64 n) const;

    static int Compare(const Decimal& a, const Decimal& b); // -1, 0, 1 whatever the scales
    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return Compare(a, b) <=> 0;
    }

private:
    static Decimal Unchecked(__int128 Coef, int Scale) {
        Decimal d;
        d.FCoef = Coef;
        d.FScale = Scale;
        return d;
    }
    __int128 FCoef = 0;
    int FScale = 0;
};
