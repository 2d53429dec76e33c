#include "platform/rtl/ExactDecimal.h"

#include "platform/rtl/Variant.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

bool Pow10(int N, __int128& Out) {
    if (N < 0 || N > 38) return false;
    __int128 p = 1;
    for (int i = 0; i < N; ++i)
        p *= 10;
    Out = p;
    return true;
}

unsigned __int128 Magnitude(__int128 X) {
    return X < 0 ? -(unsigned __int128)X : (unsigned __int128)X;
}

// X / D rounded half away from zero.
__int128 RoundedQuotient(__int128 X, __int128 D) {
    if (D < 0) {
        X = -X;
        D = -D;
    }
    const __int128 q = X / D, r = X % D;
    const unsigned __int128 twice = Magnitude(r) * 2;
    if (twice >= (unsigned __int128)D) return X < 0 ? q - 1 : q + 1;
    return q;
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

bool TExactDecimal::Rescaled(int ToScale, TExactDecimal& Out) const {
    __int128 p;
    if (ToScale < Scale || !Pow10(ToScale - Scale, p)) return false;
    __int128 units;
    if (__builtin_mul_overflow(Units, p, &units)) return false;
    Out = {units, ToScale};
    return true;
}

bool TExactDecimal::FitsCurrency() const {
    __int128 units = Units;
    if (Scale > 4) {
        __int128 p;
        if (!Pow10(Scale - 4, p)) return false;
        units = RoundedQuotient(Units, p);
    } else if (Scale < 4) {
        TExactDecimal r;
        if (!Rescaled(4, r)) return false;
        units = r.Units;
    }
    return units >= std::numeric_limits<Int64>::min() && units <= std::numeric_limits<Int64>::max();
}

Currency TExactDecimal::ToCurrency() const {
    __int128 units = Units;
    __int128 p = 1;
    if (Scale > 4 && Pow10(Scale - 4, p)) units = RoundedQuotient(Units, p);
    if (Scale < 4 && Pow10(4 - Scale, p)) units = Units * p;
    return Currency::FromScaled(Int64(units));
}

double TExactDecimal::ToDouble() const {
    if (Scale == 0) return NearestDouble(Units);
    __int128 p;
    if (!Pow10(Scale, p)) return NearestDouble(Units) / std::pow(10.0, Scale);
    // The whole part and the fraction apart: within a unit of the last place.
    const __int128 whole = Units / p, frac = Units % p;
    return NearestDouble(whole) + double(NearestDouble(frac)) / double(NearestDouble(p));
}

void TExactDecimalSum::Add(const TExactDecimal& V, int Sign) {
    FCount += Sign;
    if (FOverflow) return;
    TExactDecimal v = V;
    if (V.Scale > FScale) {
        TExactDecimal mine;
        if (!TExactDecimal{FUnits, FScale}.Rescaled(V.Scale, mine)) {
            FOverflow = true;
            return;
        }
        FUnits = mine.Units;
        FScale = V.Scale;
    } else if (V.Scale < FScale && !V.Rescaled(FScale, v)) {
        FOverflow = true;
        return;
    }
    if (__builtin_add_overflow(FUnits, Sign > 0 ? v.Units : -v.Units, &FUnits)) FOverflow = true;
}

void TExactDecimalSum::Add(const TExactDecimalSum& S, int Sign) {
    if (S.FOverflow) FOverflow = true;
    Add(S.Sum(), Sign);
    FCount += Sign * (S.FCount - 1);
}

TExactDecimal TExactDecimalSum::Average(int64_t Count) const {
    return {RoundedQuotient(FUnits, Count), FScale};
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
