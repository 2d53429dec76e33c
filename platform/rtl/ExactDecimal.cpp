#include "platform/rtl/ExactDecimal.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

unsigned __int128 Magnitude(__int128 X) {
    return X < 0 ? -(unsigned __int128)X : (unsigned __int128)X;
}

// The nearest double to a 128-bit integer (ties to even): the integer is first cut
// to 64 significant bits, a lost bit kept as a sticky one, so the one rounding is the double's.
double NearestDouble(__int128 X) {
    const bool negative = X < 0;
    unsigned __int128 m = Magnitude(X);
    int shift = 0;
    while (m >> 64) {
        const bool sticky = m & 1;
        m >>= 1;
        m |= sticky;
        ++shift;
    }
    // A 64-bit integer to double rounds once, to nearest even; the sticky bit stands for what
    // was cut, which lies far below the double's last bit.
    const double d = std::ldexp(double(uint64_t(m)), shift);
    return negative ? -d : d;
}

} // namespace

void TExactDecimalSum::Add(const Decimal& V, int Sign) {
    FCount += Sign;
    if (FOverflow) return;
    try {
        FSum += Sign > 0 ? V : -V;
    } catch (const EMathError&) {
        FOverflow = true; // past 38 digits
    }
}

void TExactDecimalSum::Add(const TExactDecimalSum& S, int Sign) {
    if (S.FOverflow) FOverflow = true;
    Add(S.Sum(), Sign);
    FCount += Sign * (S.FCount - 1);
}

Decimal TExactDecimalSum::Average(int64_t Count) const {
    return FSum.DivRounded(Count, FSum.Scale());
}

Variant ExactIntegerAverage(__int128 Total, int64_t Count) {
    const __int128 q = Total / Count, r = Total % Count;
    constexpr __int128 exactDoubles = __int128(1) << 53;
    if (q >= exactDoubles || q <= -exactDoubles) return Variant(Int64(q));
    const double avg = Total < exactDoubles && Total > -exactDoubles ? double(Total) / double(Count)
                                                                     : double(q) + double(r) / double(Count);
    // Rounding may carry the quotient onto the next whole number: the largest double short of
    // it keeps the truncated average.
    if (std::trunc(avg) != double(q))
        return Variant(std::nextafter(double(q + (Total < 0 ? -1 : 1)), double(q)));
    return Variant(avg);
}

Variant ExactIntegerSum(__int128 Total, bool Wide) {
    if (!Wide && Total >= std::numeric_limits<Integer>::min() && Total <= std::numeric_limits<Integer>::max())
        return Variant(Integer(Total));
    if (Total >= std::numeric_limits<Int64>::min() && Total <= std::numeric_limits<Int64>::max())
        return Variant(Int64(Total));
    return Variant(NearestDouble(Total));
}

Variant ExactAverage(const Variant& Sum, int64_t Count) {
    if (VarTypeFitsInt64(Sum.VType())) return ExactIntegerAverage(VariantAccess::Int(Sum), Count);
    switch (Sum.VType()) {
    case varUInt64:
        return ExactIntegerAverage(__int128(VariantAccess::UInt(Sum)), Count);
    case varCurrency: {
        Currency c;
        Decimal::FromCurrency(VariantAccess::Curr(Sum)).DivRounded(Count, 4).TryToCurrency(c);
        return Variant(c);
    }
    case varFMTBcd:
        return Variant(VariantAccess::Dec(Sum).Mean(Count));
    default:
        return Variant(Sum.AsDouble() / double(Count));
    }
}
