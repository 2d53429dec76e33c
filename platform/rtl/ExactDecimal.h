#pragma once
// Decimal totals kept exactly: a value is a 128-bit count of 10^-Scale units, so a sum of
// Currency (or of any scaled decimal) never passes through a double. Sums and averages of
// footers, and the text of such totals.

#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>

class Variant;

struct TExactDecimal {
    __int128 Units = 0; // the value times 10^Scale
    int Scale = 0;

    static TExactDecimal OfCurrency(Currency C) { return {C.Scaled(), 4}; }
    // The same value at a larger scale; false when it would not fit.
    bool Rescaled(int ToScale, TExactDecimal& Out) const;
    // Within the Currency range at no more than four decimals (rounded half away from zero at
    // the fourth when the scale is larger).
    bool FitsCurrency() const;
    Currency ToCurrency() const; // when FitsCurrency()
    // A double for a value that must be one (a chart, a variant past the Currency range):
    // within a unit of its last place.
    double ToDouble() const;
};

// A running sum of decimals that values may leave again (Sign -1). The scale is the largest of
// the values'; a sum past 128 bits is lost (Overflowed) until the totals are reset.
class TExactDecimalSum {
public:
    void Add(const TExactDecimal& V, int Sign = 1);
    void Add(const TExactDecimalSum& S, int Sign = 1);
    int Count() const { return FCount; }
    bool Overflowed() const { return FOverflow; }
    TExactDecimal Sum() const { return {FUnits, FScale}; }
    // The sum over Count values rounded once, half away from zero, at the sum's scale (an
    // average of Currency values is again one). Count > 0.
    TExactDecimal Average(int64_t Count) const;

private:
    __int128 FUnits = 0;
    int FScale = 0;
    int FCount = 0;
    bool FOverflow = false;
};

// The average of integers whose exact total is Total: a double when its whole part stays
// exactly the truncated quotient, else that quotient as a 64-bit integer. Count > 0.
Variant ExactIntegerAverage(__int128 Total, int64_t Count);
// An integer sum: a 32-bit integer while the values and the total are, a 64-bit one while the
// total fits, past that the nearest double.
Variant ExactIntegerSum(__int128 Total, bool Wide);

// Text of an exact decimal as CurrToStrF and FormatCurr give a Currency's (every digit kept).
String DecimalToStrF(const TExactDecimal& V, TFloatFormat Format, int Digits, const TFormatSettings& Fs);
String FormatDecimal(const String& Format, const TExactDecimal& V, const TFormatSettings& Fs);
// A decimal number written with '.' (optional sign, digits, point, digits), exactly; false for
// any other text or past 38 digits.
bool TryTextToDecimal(const String& Text, TExactDecimal& Out);
