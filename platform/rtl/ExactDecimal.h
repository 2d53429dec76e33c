#pragma once
// Totals kept exactly for footers: a running sum of decimals (Currency, BCD, FMTBcd) that
// values may leave again, and the sum and average of integers past what a double holds.

#include "platform/rtl/Decimal.h"

#include <cstdint>

class Variant;

// A running sum of decimals that values may leave again (Sign -1). The scale is the largest of
// the values'; a sum past 38 digits is lost (Overflowed) until the totals are reset.
class TExactDecimalSum {
public:
    void Add(const Decimal& V, int Sign = 1);
    void Add(const TExactDecimalSum& S, int Sign = 1);
    int Count() const { return FCount; }
    bool Overflowed() const { return FOverflow; }
    const Decimal& Sum() const { return FSum; }
    // The sum over Count values rounded once, half away from zero, at the sum's scale (an
    // average of Currency values is again one). Count > 0.
    Decimal Average(int64_t Count) const;

private:
    Decimal FSum;
    int FCount = 0;
    bool FOverflow = false;
};

// The average of integers whose exact total is Total: a double when its whole part stays
// exactly the truncated quotient, else that quotient as a 64-bit integer. Count > 0.
Variant ExactIntegerAverage(__int128 Total, int64_t Count);
// An integer sum: a 32-bit integer while the values and the total are, a 64-bit one while the
// total fits, past that the nearest double.
Variant ExactIntegerSum(__int128 Total, bool Wide);
// The average of Count values adding up to Sum, as footers give it: integers by
// ExactIntegerAverage, a Currency sum rounded once to four decimals (a Currency again), an
// FMTBcd sum with four decimals more (Decimal::Mean); any other sum is divided as a double.
// Count > 0.
Variant ExactAverage(const Variant& Sum, int64_t Count);
