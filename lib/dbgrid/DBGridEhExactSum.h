#pragma once
// The exact sums that footers keep (group footers and the data grid's column footers alike):
// every finite double is held exactly, values may be taken out again as exactly as they went
// in, and the sum is rounded once at the end, so the result does not depend on the order of the
// values or on how they were changed.

#include "platform/rtl/ExactDecimal.h"
#include "platform/rtl/Variant.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// X in 64.64 fixed point, read from its bits: a finite double below 2^32 in magnitude whose
// value times 2^64 is a whole number; not minus zero, and no subnormal but plus zero. The
// common values of a footer (amounts, counts, measurements) are of this kind and take the
// sum's quick path.
inline bool GroupFooterFixedPoint(double X, __int128& Out) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(X);
    const bool negative = bits >> 63;
    const int exponent = int((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (exponent == 0) {
        if (fraction != 0 || negative) return false;
        Out = 0;
        return true;
    }
    // 0x7ff: not finite; from 1023 + 32 on: 2^32 or more.
    if (exponent >= 1023 + 32) return false;
    const uint64_t mantissa = fraction | (uint64_t(1) << 52);
    // X = mantissa * 2^(exponent - 1075), so X * 2^64 = mantissa * 2^shift.
    const int shift = exponent - 1075 + 64;
    unsigned __int128 magnitude;
    if (shift >= 0) {
        magnitude = (unsigned __int128)mantissa << shift;
    } else {
        // The mantissa's top bit is bit 52: a shift past it leaves a fraction.
        if (shift < -52 || (mantissa & ((uint64_t(1) << -shift) - 1)) != 0) return false;
        magnitude = mantissa >> -shift;
    }
    Out = negative ? -__int128(magnitude) : __int128(magnitude);
    return true;
}

// A sum of doubles kept exactly. Values of the 64.64 fixed point go to a 128-bit total; any
// other finite double goes to a fixed point wide enough for the whole double range (from the
// smallest subnormal up past the largest double, with room for 2^31 values), made the first
// time one comes. Infinities and NaNs are counted, so that they too can leave again.
class TExactDoubleSumEh {
public:
    // Copies and frees are inline for the common sum that never needed the wide part.
    TExactDoubleSumEh() noexcept = default;
    TExactDoubleSumEh(const TExactDoubleSumEh& Other)
        : FFixed(Other.FFixed), FCount(Other.FCount), FNegZeros(Other.FNegZeros),
          FWide(Other.FWide ? Clone(Other.FWide) : nullptr) {}
    TExactDoubleSumEh& operator=(const TExactDoubleSumEh& Other) {
        if (this != &Other) {
            TWide* wide = Other.FWide ? Clone(Other.FWide) : nullptr;
            if (FWide) Free(FWide);
            FWide = wide;
            FFixed = Other.FFixed;
            FCount = Other.FCount;
            FNegZeros = Other.FNegZeros;
        }
        return *this;
    }
    TExactDoubleSumEh(TExactDoubleSumEh&& Other) noexcept
        : FFixed(Other.FFixed), FCount(Other.FCount), FNegZeros(Other.FNegZeros), FWide(Other.FWide) {
        Other.FWide = nullptr;
    }
    TExactDoubleSumEh& operator=(TExactDoubleSumEh&& Other) noexcept {
        if (this != &Other) {
            if (FWide) Free(FWide);
            FWide = Other.FWide;
            Other.FWide = nullptr;
            FFixed = Other.FFixed;
            FCount = Other.FCount;
            FNegZeros = Other.FNegZeros;
        }
        return *this;
    }
    ~TExactDoubleSumEh() {
        if (FWide) Free(FWide);
    }

    // Sign 1 adds X, -1 takes out an X added before.
    void Add(double X, int Sign = 1) {
        __int128 fixed;
        if (GroupFooterFixedPoint(X, fixed)) {
            FFixed += Sign > 0 ? fixed : -fixed;
            FCount += Sign;
            return;
        }
        AddOther(X, Sign);
    }
    void Add(const TExactDoubleSumEh& S, int Sign = 1);

    // The exact sum rounded once to the nearest double (ties to even): an infinity beyond the
    // double range or with infinities of one sign among the values, a NaN with a NaN or with
    // infinities of both signs. The sum of no values is zero; a zero sum is minus zero only
    // when every value was minus zero, as adding them would give.
    double Value() const;
    bool HasNaN() const;

private:
    struct TWide;
    static TWide* Clone(const TWide* Wide);
    static void Free(TWide* Wide) noexcept;
    void AddOther(double X, int Sign);
    TWide& Wide();

    __int128 FFixed = 0;
    int FCount = 0;         // the values held
    int FNegZeros = 0;      // minus zeros among them
    TWide* FWide = nullptr; // owned
};

// A footer's running total, kept exactly so that a record's old value can be taken out
// again: integers as they are, Currency values as decimals, doubles in a TExactDoubleSumEh. A
// double sum is therefore the exact sum rounded once, not the left-to-right sum, in every pass
// alike and whatever the order; one with a NaN or an infinity among its values, or beyond the
// double range, has no value. The type of a sum depends on its values and its total only: an
// integer sum is a 32-bit integer while the values and the total are, else a 64-bit one while
// it fits; integers among decimals (a variant field's) join the decimal sum. Values of other
// types are only counted: while there are any, or while doubles are mixed with values of
// another kind, a group footer item is fed the ordinary way.
struct TExactVariantSumEh {
    __int128 Total = 0;        // integers
    TExactDoubleSumEh Reals;   // doubles
    TExactDecimalSum Decimals; // Currency and FMTBcd values
    int Doubles = 0, Ints = 0, Int64s = 0, Currencies = 0, Fmts = 0, Others = 0, NonNull = 0;

    void Add(const Variant& V, int Sign) {
        const TVarType t = V.VType();
        if (t == varNull || t == varEmpty) return;
        NonNull += Sign;
        if (t == varInteger || t == varInt64) {
            const __int128 i = t == varInteger ? V.AsInteger() : V.AsInt64();
            (t == varInteger ? Ints : Int64s) += Sign;
            Total += Sign * i;
        } else if (t == varDouble) {
            Doubles += Sign;
            Reals.Add(V.AsDouble(), Sign);
        } else if (t == varCurrency) {
            Currencies += Sign;
            Decimals.Add(Decimal::FromCurrency(VariantAccess::Curr(V)), Sign);
        } else if (t == varFMTBcd) {
            Fmts += Sign;
            Decimals.Add(VariantAccess::Dec(V), Sign);
        } else if (t == varBoolean || t == varDate || VarIsNumeric(V)) {
            Others += Sign;
        }
    }
    void Add(const TExactVariantSumEh& S, int Sign) {
        Total += Sign * S.Total;
        Reals.Add(S.Reals, Sign);
        Decimals.Add(S.Decimals, Sign);
        Doubles += Sign * S.Doubles;
        Ints += Sign * S.Ints;
        Int64s += Sign * S.Int64s;
        Currencies += Sign * S.Currencies;
        Fmts += Sign * S.Fmts;
        Others += Sign * S.Others;
        NonNull += Sign * S.NonNull;
    }
    int Integers() const { return Ints + Int64s; }
    int DecimalCount() const { return Currencies + Fmts; }
    int Summable() const { return Doubles + Integers() + DecimalCount(); }
    // Every non-null value is of one of the kinds kept exactly, and all of that one (integers
    // of both widths are one kind).
    bool OneKind() const {
        const int kinds = (Doubles > 0) + (Integers() > 0) + (DecimalCount() > 0);
        return Others == 0 && kinds == 1 && NonNull == Summable();
    }
    bool Exact() const { return Others == 0 && (Doubles == 0 || (Integers() == 0 && DecimalCount() == 0)); }
    // The sum when Exact(); Null when nothing was summable or the sum has no value.
    Variant Value() const {
        if (Doubles > 0) return RealSum();
        if (DecimalCount() > 0) return DecimalFinal(false);
        if (Integers() > 0) return ExactIntegerSum(Total, Int64s > 0);
        return Null();
    }
    // The doubles' sum, or Null when it is no finite number.
    Variant RealSum() const {
        const double sum = Reals.Value();
        return std::isfinite(sum) ? Variant(sum) : Null();
    }
    // The exact decimal behind a sum or an average of Currency values (when Exact()): a
    // Currency within its range; past it the variant is only the nearest double, and a display
    // takes this. With FMTBcd values among them the variant is the decimal itself, its average
    // rounded once with four decimals more than the sum has.
    bool DecimalTotal(bool Average, Decimal& Out) const {
        if (DecimalCount() <= 0 || Decimals.Overflowed() || !Exact()) return false;
        try {
            const Decimal sum =
                Integers() > 0 ? Decimals.Sum() + Decimal::FromScaled(Total, 0) : Decimals.Sum();
            const int64_t n = DecimalCount() + Integers();
            Out = !Average ? sum : Fmts > 0 ? sum.Mean(n) : sum.DivRounded(n, sum.Scale());
        } catch (const EMathError&) {
            return false;
        }
        return true;
    }
    Variant DecimalFinal(bool Average) const {
        Decimal d;
        if (!DecimalTotal(Average, d)) return Null();
        if (Fmts > 0) return Variant(d);
        Currency c;
        return d.TryToCurrency(c) ? Variant(c) : Variant(d);
    }
    // The final value of a sum or an average item over these values when Exact().
    Variant Final(bool Average) const {
        if (!Average) return Value();
        if (DecimalCount() > 0) return DecimalFinal(true);
        if (Doubles == 0 && Integers() > 0) return ExactIntegerAverage(Total, Integers());
        const Variant sum = Value();
        if (sum.IsNull()) return sum;
        return sum / Variant(Integer(Summable()));
    }
};