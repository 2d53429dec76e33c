// Variant conversions: the platform's casts between the kinds, with its type-cast and overflow
// errors. Text goes through the current format settings.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <cfloat>
#include <cmath>
#include <ostream>

namespace {

// Raises the platform's type-cast error, naming both kinds by their VarTypeAsText names. Being
// [[noreturn]], it can end a switch arm or a function with no return value after it.
[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

// Used when a value was read but does not fit the target kind, as opposed to CastError for values
// of the wrong kind. The message names the source kind and the requested one.
[[noreturn]] void OverflowError(TVarType from, TVarType to) {
    throw EVariantOverflowError(
        QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
            .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

// Tests a 128-bit intermediate against the target integer kind; 128 bits hold every Int64 and
// every UInt64, so no value wraps before the test. For example, 300 fails for varByte, and -1
// fails for varWord and varUInt64. Any kind not listed passes, including non-integer targets,
// which leaves range rules to the caller.
bool InRange(__int128 v, TVarType t) {
    switch (t) {
    case varSmallint:
        return v >= INT16_MIN && v <= INT16_MAX;
    case varInteger:
        return v >= INT32_MIN && v <= INT32_MAX;
    case varShortInt:
        return v >= INT8_MIN && v <= INT8_MAX;
    case varByte:
        return v >= 0 && v <= UINT8_MAX;
    case varWord:
        return v >= 0 && v <= UINT16_MAX;
    case varLongWord:
        return v >= 0 && v <= UINT32_MAX;
    case varInt64:
        return v >= INT64_MIN && v <= INT64_MAX;
    case varUInt64:
        return v >= 0 && v <= __int128(UINT64_MAX);
    default:
        return true;
    }
}

// Floats become integers rounded half to even, as the platform's conversions do.
__int128 RoundToInt(long double x, TVarType from, TVarType to) {
    // The test rejects NaN, infinities and magnitudes of 2^64 and up before the cast to __int128,
    // which the language leaves undefined for such values. Smaller values are checked against the
    // real target later by InRange. Under the default rounding mode nearbyintl gives 2.5 -> 2, 3.5
    // -> 4 and -1.5 -> -2.
    if (!std::isfinite(x) || std::fabs(x) >= 18446744073709551616.0L) OverflowError(from, to);
    return __int128(std::nearbyintl(x));
}

// Yields the value as wide text. An ANSI string is converted into the caller's buffer and the
// buffer is returned, so the reference lives as long as that buffer. Wide and OLE strings are
// returned by reference to their own storage. Callers pass only the three string kinds.
const String& WideText(const Variant& v, String& buffer) {
    if (v.VType() == varString) {
        buffer = FromAnsiBytes(VariantAccess::Ansi(v));
        return buffer;
    }
    return VariantAccess::Str(v);
}

// Checks NaN and infinity itself. A finite value outside the Currency range makes the Currency
// constructor throw EMathError, which becomes the variant overflow error naming `from` and
// Currency.
Currency CurrencyOf(long double x, TVarType from) {
    if (!std::isfinite(x)) OverflowError(from, varCurrency);
    try {
        return Currency(x);
    } catch (const EMathError&) {
        OverflowError(from, varCurrency);
    }
}

// A date with no time prints as a date, a time on day 0 as a time, anything else as both.
String DateText(double d) {
    // day is the whole-day part, truncated toward zero. The day-0 test runs first, so 0.0 and 0.75
    // print as times, 45000.0 prints as a date, and 45000.25 or -1.5 print as both.
    double day = std::trunc(d);
    if (day == 0) return TimeToStr(d);
    if (d == day) return DateToStr(d);
    return DateTimeToStr(d);
}

// Text of any scalar kind; `target` only names the wanted kind in the cast error. Integer kinds
// that fit Int64 are printed before the switch. Empty gives empty text, while Null, errors,
// objects, interfaces and arrays reach CastError.
String TextOf(const Variant& v, TVarType target) {
    if (VarTypeFitsInt64(v.VType())) return IntToStr(VariantAccess::Int(v));
    switch (v.VType()) {
    case varEmpty:
        return String();
    case varUString:
    case varOleStr:
        return VariantAccess::Str(v);
    case varString:
        return FromAnsiBytes(VariantAccess::Ansi(v));
    case varUInt64:
        return UIntToStr(VariantAccess::UInt(v));
    case varBoolean:
        return VariantAccess::Bool(v) ? QStringLiteral("True") : QStringLiteral("False");
    case varSingle:
        // A Single prints with 7 significant digits, its own precision, not the extra digits of
        // the wider value it is passed as.
        return FloatToStrF(VariantAccess::Sgl(v), ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(VariantAccess::Dbl(v));
    case varCurrency:
        return CurrToStr(VariantAccess::Curr(v));
    case varFMTBcd:
        // Decimals print with the decimal separator of the current format settings.
        return VariantAccess::Dec(v).ToString(FormatSettings().DecimalSeparator);
    case varDate:
        return DateText(VariantAccess::Dbl(v));
    default:
        CastError(v.VType(), target);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scalars

__int128 Variant::ToInt(TVarType target) const {
    // Every source kind leaves its value in the 128-bit r, and one InRange test at the end checks
    // r against `target`, so all paths share the same overflow rule. For example, Double 300.4
    // cast to varByte rounds to 300 and fails that test; Empty gives 0.
    __int128 r = 0;
    switch (FType) {
    case varEmpty:
        break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    // An error variant keeps its code in I64, so it reads as that integer.
    case varError:
        r = FData.I64;
        break;
    case varUInt64:
        r = FData.U64;
        break;
    case varBoolean:
        // True reads as -1, all bits set, so it fits every signed target but overflows every
        // unsigned one.
        r = FData.B ? -1 : 0;
        break;
    case varSingle:
        r = RoundToInt(FData.F, FType, target);
        break;
    case varDouble:
    case varDate:
        r = RoundToInt(FData.D, FType, target);
        break;
    case varCurrency:
        // FData.I64 holds the Currency scaled by 10000; FromScaled rebuilds it before rounding to
        // a whole number.
        r = Currency::FromScaled(FData.I64).Round();
        break;
    case varFMTBcd:
        try {
            r = Dec().RoundHalfEven();
        } catch (const EMathError&) {
            // An EMathError from rounding a decimal too large for its result is reported as a
            // variant overflow naming this kind and `target`.
            OverflowError(FType, target);
        }
        break;
    case varUString:
    case varOleStr:
    case varString: {
        String buf;
        const String& s = WideText(*this, buf);
        Int64 i;
        Extended e;
        // The integer reading is tried first so long integer texts keep all 64 bits instead of
        // passing through Extended. "12.7" fails it, reads as a float and rounds to 13; a text
        // that fails both readings raises the cast error.
        if (TryStrToInt64(s, i))
            r = i;
        else if (TryStrToFloat(s, e))
            r = RoundToInt(e, FType, target);
        else
            CastError(FType, target);
        break;
    }
    default:
        CastError(FType, target);
    }
    // Int64 70000 cast to varSmallint passes every arm above and fails here.
    if (!InRange(r, target)) OverflowError(FType, target);
    return r;
}

// Widens numeric, date and text kinds to Extended; `target` only names the wanted kind in errors.
// Unparsable texts and kinds without a case, such as Null, errors, objects and interfaces, all
// reach the CastError at the end.
Extended Variant::ToExtended(TVarType target) const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return Extended(FData.I64);
    case varUInt64:
        return Extended(FData.U64);
    case varBoolean:
        return FData.B ? -1 : 0;
    case varSingle:
        return FData.F;
    case varDouble:
    case varDate:
        return FData.D;
    case varCurrency:
        // Currency is stored scaled by 10000, so it is rebuilt before widening: scaled 12345
        // widens to 1.2345.
        return Currency::FromScaled(FData.I64).ToExtended();
    case varFMTBcd:
        return Dec().ToExtended();
    case varUString:
    case varOleStr:
    case varString: {
        String buf;
        Extended e;
        if (TryStrToFloat(WideText(*this, buf), e)) return e;
        break;
    }
    default:
        break;
    }
    CastError(FType, target);
}

Double Variant::ToDouble() const {
    // The nearest double, not the nearest extended rounded again.
    if (FType == varFMTBcd) return Dec().ToDouble();
    // Every other kind is widened to Extended first and narrowed to double once.
    return double(ToExtended(varDouble));
}

bool Variant::ToBoolean() const {
    switch (FType) {
    case varEmpty:
        return false;
    case varFMTBcd:
        return !Dec().IsZero();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varCurrency:
        // The zero test reads I64 for UInt64 and Currency as well, since zero is all zero bits in
        // each. Currency 0.0001, stored as 1, counts as true.
        return FData.I64 != 0;
    case varBoolean:
        return FData.B;
    case varSingle:
        return FData.F != 0;
    case varDouble:
    case varDate:
        return FData.D != 0;
    case varUString:
    case varOleStr:
    case varString: {
        String buf;
        bool b;
        // Texts the boolean reading rejects fall through to the cast error rather than reading as
        // false.
        if (TryStrToBool(WideText(*this, buf), b)) return b;
        break;
    }
    default:
        break;
    }
    CastError(FType, varBoolean);
}

TDateTime Variant::ToDate() const {
    // Texts try a date-time reading first and then a plain number of days. Other kinds go through
    // ToExtended, so their cast errors name Date as the target.
    switch (FType) {
    case varEmpty:
        return 0;
    case varUString:
    case varOleStr:
    case varString: {
        String buf;
        const String& s = WideText(*this, buf);
        TDateTime d;
        Extended e;
        if (TryStrToDateTime(s, d)) return d;
        if (TryStrToFloat(s, e)) return double(e);
        CastError(FType, varDate);
    }
    default: {
        Extended e = ToExtended(varDate);
        // The platform's dates run from 0001-01-01 to 9999-12-31.
        if (!(e > -693594.0L && e < 2958466.0L)) OverflowError(FType, varDate);
        return double(e);
    }
    }
}

Single Variant::AsSingle() const {
    // A Single is returned unchanged. Only finite values beyond FLT_MAX overflow, so 1e39 raises,
    // while infinities and NaN pass through to the float conversion.
    if (FType == varSingle) return FData.F;
    Extended e = ToExtended(varSingle);
    if (std::isfinite(e) && std::fabs(e) > FLT_MAX) OverflowError(FType, varSingle);
    return float(e);
}

Currency Variant::AsCurrency() const {
    switch (FType) {
    case varCurrency:
        return Currency::FromScaled(FData.I64);
    case varFMTBcd: {
        Currency c;
        if (!Dec().TryToCurrency(c)) OverflowError(FType, varCurrency);
        return c;
    }
    case varEmpty:
        return Currency();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varBoolean: {
        // Ordinals are scaled to 10000ths in 128 bits. UInt64 is read with a UInt64 target, so its
        // large values pass ToInt and report the overflow below, naming Currency. Int64
        // 1000000000000000 scales to 1e19, above INT64_MAX, and overflows; True gives -10000,
        // which is Currency -1.
        __int128 scaled = ToInt(varUInt64 == FType ? varUInt64 : varInt64) * 10000;
        if (scaled > INT64_MAX || scaled < INT64_MIN) OverflowError(FType, varCurrency);
        return Currency::FromScaled(Int64(scaled));
    }
    case varSingle:
    case varDouble:
    case varDate:
        // Floats and dates go through Extended and CurrencyOf, which rejects NaN, infinity and
        // out-of-range values.
        return CurrencyOf(ToExtended(varCurrency), FType);
    case varUString:
    case varOleStr:
    case varString: {
        String buf;
        const String& s = WideText(*this, buf);
        Currency c;
        Extended e;
        // The currency reading comes first, so texts it accepts never pass through Extended.
        if (TryStrToCurr(s, c)) return c;
        if (TryStrToFloat(s, e)) return CurrencyOf(e, FType);
        break;
    }
    default:
        break;
    }
    CastError(FType, varCurrency);
}

Decimal Variant::AsDecimal() const {
    // The try block covers every arm, so an EMathError from building any decimal becomes a variant
    // overflow naming FMTBcd. Unparsable texts and kinds without a case fall out to the cast
    // error.
    try {
        if (VarTypeFitsInt64(FType)) return Decimal(FData.I64);
        switch (FType) {
        case varFMTBcd:
            return Dec();
        case varCurrency:
            return Decimal::FromCurrency(Currency::FromScaled(FData.I64));
        case varEmpty:
            return Decimal();
        case varUInt64:
            return Decimal::FromScaled(FData.U64, 0);
        case varBoolean:
            return Decimal(FData.B ? -1 : 0);
        case varSingle:
            // The Single is widened to double, so the decimal is that of the widened double value.
            return Decimal::FromDouble(FData.F);
        case varDouble:
        case varDate:
            return Decimal::FromDouble(FData.D);
        case varUString:
        case varOleStr:
        case varString: {
            String buf;
            Decimal d;
            if (Decimal::TryParse(WideText(*this, buf), d, FormatSettings().DecimalSeparator)) return d;
            break;
        }
        default:
            break;
        }
    } catch (const EMathError&) {
        OverflowError(FType, varFMTBcd);
    }
    CastError(FType, varFMTBcd);
}

String Variant::AsString() const {
    // Wide and OLE strings are returned as stored. Every other kind goes through TextOf, whose
    // errors name OleStr as the target.
    if (FType == varUString || FType == varOleStr) return VariantAccess::Str(*this);
    return TextOf(*this, varOleStr);
}

AnsiString Variant::AsAnsiString() const {
    // ANSI strings keep their stored bytes; other kinds are printed as wide text and then
    // converted with ToAnsi.
    if (FType == varString) return VariantAccess::Ansi(*this);
    return ToAnsi(TextOf(*this, varString));
}

TObject* Variant::AsObject() const {
    // Int64 and UInt64 values are read back as an object address. Empty and Null give nullptr;
    // every other kind raises the cast error.
    switch (FType) {
    case varObject:
        return static_cast<TObject*>(FData.P);
    case varEmpty:
    case varNull:
        return nullptr;
    case varInt64:
    case varUInt64:
        return reinterpret_cast<TObject*>(static_cast<uintptr_t>(FData.U64));
    default:
        CastError(FType, varObject);
    }
}

Integer Variant::AsError() const {
    if (FType != varError) CastError(FType, varError);
    return Integer(FData.I64);
}

// ---------------------------------------------------------------------------------------------
// Casts

Variant Variant::CastTo(TVarType t) const {
    // Same kind or varVariant returns this value as it is.
    if (t == FType || t == varVariant) return *this;
    // By-reference targets are rejected before any other test.
    if (t & varByRef) throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    if (t & varArray) {
        // An array target needs an array source. The result keeps the source's bounds and takes
        // its element kind from `t`.
        if (!(FType & varArray)) CastError(FType, t);
        // Same shape, each element converted; byte arrays are read and written as raw bytes.
        std::vector<Integer> bounds;
        // Bounds are collected as low, high pairs per dimension, the layout ArrayCreate expects.
        for (int d = 1; d <= ArrayDimCount(); ++d) {
            bounds.push_back(ArrayLowBound(d));
            bounds.push_back(ArrayHighBound(d));
        }
        // The lock is taken through src, a separate variant. ArrayLock detaches a shared block
        // first, so the lock never marks a block that *this still uses.
        Variant src = *this, dst = ArrayCreate(bounds, t & varTypeMask);
        size_t n = 1;
        for (size_t i = 0; i < bounds.size(); i += 2)
            n *= size_t(Int64(bounds[i + 1]) - bounds[i] + 1);
        void* sp = src.ArrayLock();
        void* dp = dst.ArrayLock();
        try {
            for (size_t i = 0; i < n; ++i) {
                // A byte source holds raw bytes, which are wrapped into byte variants; any other
                // source holds variants.
                Variant e = (FType & varTypeMask) == varByte ? Variant(static_cast<Byte*>(sp)[i])
                                                             : static_cast<Variant*>(sp)[i];
                // Writes into a byte array go through ToInt with varByte, so 256 or -1 overflows.
                // Other targets convert each element with CastTo.
                if ((t & varTypeMask) == varByte)
                    static_cast<Byte*>(dp)[i] = Byte(e.ToInt(varByte));
                else
                    static_cast<Variant*>(dp)[i] = e.CastTo(t & varTypeMask);
            }
        } catch (...) {
            // Both locks are released before rethrowing, so a failed element leaves no lock count
            // on either array.
            src.ArrayUnlock();
            dst.ArrayUnlock();
            throw;
        }
        src.ArrayUnlock();
        dst.ArrayUnlock();
        return dst;
    }
    switch (t) {
    case varEmpty:
        return Variant();
    case varNull:
        return Null();
    // Integer targets read through ToInt with the same target, so the range test comes before the
    // narrowing cast and the cast drops no bits.
    case varSmallint:
        return Variant(short(ToInt(t)));
    case varInteger:
        return Variant(int(ToInt(t)));
    case varShortInt:
        return Variant(static_cast<signed char>(ToInt(t)));
    case varByte:
        return Variant(static_cast<unsigned char>(ToInt(t)));
    case varWord:
        return Variant(static_cast<unsigned short>(ToInt(t)));
    case varLongWord:
        return Variant(unsigned(ToInt(t)));
    case varInt64:
        return Variant(Int64(ToInt(t)));
    case varUInt64:
        return Variant(UInt64(ToInt(t)));
    case varSingle:
        return Variant(AsSingle());
    case varDouble:
        return Variant(double(ToExtended(t)));
    case varCurrency:
        return Variant(AsCurrency());
    case varFMTBcd:
        return Variant(AsDecimal());
    case varDate:
        return FromDate(ToDate());
    case varBoolean:
        return Variant(ToBoolean());
    case varOleStr:
        return FromOleStr(TextOf(*this, t));
    case varUString:
        return Variant(TextOf(*this, t));
    case varString:
        return Variant(ToAnsi(TextOf(*this, t)));
    case varObject:
        return FromObject(AsObject());
    case varError:
        // No kind casts into an error variant.
        CastError(FType, t);
    case varDispatch:
    case varUnknown:
        // Interfaces convert only from Empty or from the other interface kind, keeping the stored
        // pointer.
        if (FType == varEmpty || FType == varDispatch || FType == varUnknown)
            return FromInterface(FData.P, t);
        CastError(FType, t);
    default:
        // Kinds with no case here are invalid types rather than cast errors.
        throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type"));
    }
}

Variant VarAsType(const Variant& v, TVarType t) {
    return v.CastTo(t);
}

String VarToStr(const Variant& v) {
    // Null and Empty both give empty text: only Null is caught here, and Empty reaches TextOf,
    // which returns empty text.
    return v.IsNull() ? String() : v.AsString();
}

String VarToStrDef(const Variant& v, const String& def) {
    // Only Null yields `def`; Empty gives empty text.
    return v.IsNull() ? def : v.AsString();
}

std::ostream& operator<<(std::ostream& os, const Variant& v) {
    // Prints the kind name, then ':' and the value. Integer 5 prints as Integer:5, and a
    // one-dimensional variant array of 1 and "x" prints as Array Variant:[1, x]. Empty or Null
    // print the name alone.
    os << VarTypeAsText(v.VType()).toStdString();
    if (v.IsEmpty() || v.IsNull()) return os;
    if (v.IsArray() && v.ArrayDimCount() == 1) {
        os << ":[";
        for (Integer i = v.ArrayLowBound(1); i <= v.ArrayHighBound(1); ++i) {
            if (i != v.ArrayLowBound(1)) os << ", ";
            Variant e = v[i];
            // Strings, numbers and dates print as bare text; other elements print recursively with
            // their own kind name.
            if (VarTypeIsStr(e.VType()) || VarTypeIsNumeric(e.VType()) || e.VType() == varDate)
                os << VarToStr(e).toStdString();
            else
                os << e;
        }
        return os << "]";
    }
    std::string text;
    try {
        // Values with no text, including arrays of more than one dimension, raise in AsString. The
        // exception is caught here and only the name is printed.
        text = v.AsString().toStdString();
    } catch (const Exception&) {
        return os; // objects, errors and the like show their type only
    }
    return os << ":" << text;
}
