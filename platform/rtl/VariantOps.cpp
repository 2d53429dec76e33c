// Variant comparison, arithmetic and logic under the platform's default rules.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <cmath>

namespace {

// Kinds of value as comparison and arithmetic see them.
enum Cls { cEmpty, cNull, cInt, cBool, cCurr, cDec, cFloat, cDate, cStr, cOther };

Cls ClassOf(TVarType t) {
    // Unsigned 64-bit joins the integers, Single and Double share one class, and dates keep their
    // own. Every other kind, including arrays, errors, objects and interfaces, is cOther.
    switch (t) {
    case varEmpty:
        return cEmpty;
    case varNull:
        return cNull;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return cInt;
    case varBoolean:
        return cBool;
    case varCurrency:
        return cCurr;
    case varFMTBcd:
        return cDec;
    case varSingle:
    case varDouble:
        return cFloat;
    case varDate:
        return cDate;
    case varOleStr:
    case varString:
    case varUString:
        return cStr;
    default:
        return cOther;
    }
}

// The answer for pairs with no order: NaN, different pointers, or unequal texts under equality
// only. Each of Compare's four tests returns false for it.
constexpr int kUnordered = 2;

[[noreturn]] void InvalidOp() {
    throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation"));
}

[[noreturn]] void ArithmeticOverflow() {
    throw EVariantOverflowError(QStringLiteral("Variant overflow"));
}

// Kinds whose results do not fit an Integer in general.
bool IsWide(TVarType t) {
    // Results involving these kinds stay Int64 even when they would fit an Integer.
    return t == varLongWord || t == varInt64 || t == varUInt64;
}

// Reads an integer-class value: True as -1, UInt64 as unsigned, the rest as signed I64.
__int128 IntOf(const Variant& v) {
    switch (v.VType()) {
    case varUInt64:
        return VariantAccess::UInt(v);
    case varBoolean:
        return VariantAccess::Bool(v) ? -1 : 0;
    default:
        return VariantAccess::Int(v);
    }
}

// Picks the narrowest of Integer, Int64 and UInt64 that holds r. Two Integers summing to
// 4000000000 give an Int64, and with `wide` even 5 is an Int64. UInt64 is used only when allowed
// and r is not negative; anything else overflows.
Variant IntResult(__int128 r, bool wide, bool unsignedAllowed) {
    if (!wide && r >= INT32_MIN && r <= INT32_MAX) return Variant(int(r));
    if (r >= INT64_MIN && r <= INT64_MAX) return Variant(Int64(r));
    if (unsignedAllowed && r >= 0 && r <= __int128(UINT64_MAX)) return Variant(UInt64(r));
    ArithmeticOverflow();
}

// The zero of v's kind, standing in for Unassigned.
Variant ZeroLike(const Variant& v) {
    // Empty + 5 works as 0 + 5, and Empty compared with "" or with False is equal.
    switch (ClassOf(v.VType())) {
    case cStr:
        return v.VType() == varString ? Variant(AnsiString()) : Variant(String());
    case cBool:
        return Variant(false);
    default:
        return Variant(0);
    }
}

// A number text met by an integer or a Currency, read as the decimal it spells. Only texts the
// double reading accepts qualify, so the set of numbers and the errors stay those of AsDouble.
bool TextAsExactNumber(const Variant& s, Decimal& Out) {
    const String text = s.AsString();
    Extended e;
    // The double reading decides which texts count as numbers; the decimal reading supplies their
    // exact value.
    if (!TryStrToFloat(text, e)) return false;
    try {
        return Decimal::TryParse(text, Out, FormatSettings().DecimalSeparator);
    } catch (const EMathError&) {
        return false; // past 38 integer digits: the double stands for it
    }
}

// A text operand converted for an operation with a value of class `other`.
Variant TextAs(const Variant& s, Cls other) {
    // Text meeting a Boolean reads as a Boolean, beside a date as a date, and beside a decimal as
    // a decimal. Beside an integer or a Currency, "10" becomes the exact decimal 10, so no
    // rounding enters the comparison. Texts the exact reading refuses fall back to AsDouble, which
    // raises for non-numbers.
    switch (other) {
    case cBool:
        return Variant(s.AsBoolean());
    case cDate:
        return Variant::FromDate(s.AsDateTime());
    case cDec:
        return Variant(s.AsDecimal());
    case cInt:
    case cCurr: {
        Decimal d;
        if (TextAsExactNumber(s, d)) return Variant(d);
        return Variant(s.AsDouble());
    }
    default:
        return Variant(s.AsDouble());
    }
}

int Sign(int r) {
    // AnsiCompareStr may answer with any magnitude; Compare tests only for -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

template <class T> int Cmp(const T& x, const T& y) {
    // NaN fails all three tests and answers kUnordered.
    if (x < y) return -1;
    if (y < x) return 1;
    if (x == y) return 0;
    return kUnordered;
}

// AnsiCompareStr answers 0 only for identical texts, so equality needs no collation.
int CompareTexts(const Variant& a, const Variant& b, bool equalityOnly) {
    if (a.VType() == varString && b.VType() == varString) {
        const AnsiString& x = VariantAccess::Ansi(a);
        const AnsiString& y = VariantAccess::Ansi(b);
        if (x == y) return 0;
        return equalityOnly ? kUnordered : Sign(AnsiCompareStr(FromAnsiBytes(x), FromAnsiBytes(y)));
    }
    // Mixed kinds compare as wide text, with the ANSI side converted into a local buffer.
    String bx, by;
    const String& x =
        a.VType() == varString ? (bx = FromAnsiBytes(VariantAccess::Ansi(a))) : VariantAccess::Str(a);
    const String& y =
        b.VType() == varString ? (by = FromAnsiBytes(VariantAccess::Ansi(b))) : VariantAccess::Str(b);
    if (x == y) return 0;
    return equalityOnly ? kUnordered : Sign(AnsiCompareStr(x, y));
}

// An exact value against a double: equal when it is the double's own value or the double's
// shortest text that reads back as it (0.1 for 0.1, 5000000.1 for 5000000.1 although that
// double holds 5000000.09999999962747097015380859375). Otherwise ordered by the double's own
// value where a decimal holds it, else by its shortest text. -1, 0 or 1 as `x` is below, at or
// above `d`; `d` is not NaN.
int CompareWithDouble(const Decimal& x, double d) {
    Decimal own, shortest;
    const bool hasOwn = Decimal::TryFromDoubleExactly(d, own);
    const int byOwn = hasOwn ? Decimal::Compare(x, own) : 0;
    if (hasOwn && byOwn == 0) return 0;
    try {
        shortest = Decimal::FromDouble(d);
    } catch (const EMathError&) {
        return hasOwn ? byOwn : (d < 0 ? 1 : -1); // past every decimal
    }
    const int byText = Decimal::Compare(x, shortest);
    if (byText == 0) {
        if (shortest.ToDouble() == d) return 0;
        // Decimals cut at 38 (1e-40 taken as 0): the text does not stand for the double.
        return shortest.ToDouble() < d ? -1 : 1;
    }
    // Neither test matched: the double's own value orders x when it exists, otherwise the double's
    // shortest text does.
    return hasOwn ? byOwn : byText;
}

// Two numbers of which at least one is exact (an integer, a Currency, a decimal) and neither a
// date: compared exactly, never through a double.
int CompareExactly(const Variant& a, Cls ca, const Variant& b, Cls cb) {
    if (ca == cFloat || cb == cFloat) {
        // The float side is read as a double. When it is on the left, the result is computed from
        // the right side and negated, so it stays a's view.
        const double d = (ca == cFloat ? a : b).AsDouble();
        if (std::isnan(d)) return kUnordered;
        return ca == cFloat ? -CompareWithDouble(b.AsDecimal(), d) : CompareWithDouble(a.AsDecimal(), d);
    }
    return Decimal::Compare(a.AsDecimal(), b.AsDecimal());
}

bool IsNumber(Cls c) {
    return c == cInt || c == cBool || c == cCurr || c == cDec || c == cFloat;
}

int CompareOthers(const Variant& a, const Variant& b) {
    // Objects and interfaces of the same kind are equal only when they hold the same pointer, and
    // they have no order; errors compare by code. Any other pair, such as an object and an
    // integer, is an invalid operation.
    TVarType ta = a.VType(), tb = b.VType();
    if (ta == tb && (ta == varObject || ta == varDispatch || ta == varUnknown))
        return VariantAccess::Ptr(a) == VariantAccess::Ptr(b) ? 0 : kUnordered;
    if (ta == varError && tb == varError) return Cmp(VariantAccess::Int(a), VariantAccess::Int(b));
    InvalidOp();
}

// -1, 0, 1 or kUnordered; neither side is Null. With equalityOnly, unequal texts answer
// kUnordered without being ordered.
int CompareValues(const Variant& a, const Variant& b, bool equalityOnly = false) {
    // The order of tests matters. Empty becomes the zero of the other side's kind. cOther is
    // tested before texts, so an object against a text raises. A text against a non-text is
    // converted to the other side's class and compared again.
    Cls ca = ClassOf(a.VType()), cb = ClassOf(b.VType());
    if (ca == cEmpty && cb == cEmpty) return 0;
    if (ca == cEmpty) return CompareValues(ZeroLike(b), b, equalityOnly);
    if (cb == cEmpty) return CompareValues(a, ZeroLike(a), equalityOnly);
    if (ca == cOther || cb == cOther) return CompareOthers(a, b);
    if (ca == cStr && cb == cStr) return CompareTexts(a, b, equalityOnly);
    if (ca == cStr) return CompareValues(TextAs(a, cb), b);
    if (cb == cStr) return CompareValues(a, TextAs(b, ca));
    // Two Booleans order False below True.
    if (ca == cBool && cb == cBool) return Cmp(VariantAccess::Bool(a), VariantAccess::Bool(b));
    bool ia = ca == cInt || ca == cBool, ib = cb == cInt || cb == cBool;
    // Integers and Booleans compare as 128-bit integers with True as -1, so True equals -1 and
    // sorts below 0.
    if (ia && ib) return Cmp(IntOf(a), IntOf(b));
    if ((ia || ca == cCurr) && (ib || cb == cCurr)) {
        // Beside a Currency, integers are scaled to 10000ths: Integer 3 and Currency 3.0 both
        // become 30000.
        __int128 x = ca == cCurr ? __int128(VariantAccess::Int(a)) : IntOf(a) * 10000;
        __int128 y = cb == cCurr ? __int128(VariantAccess::Int(b)) : IntOf(b) * 10000;
        return Cmp(x, y);
    }
    if (IsNumber(ca) && IsNumber(cb) && (ca != cFloat || cb != cFloat)) return CompareExactly(a, ca, b, cb);
    // Left for Extended: two floats, and any pair with a date, since dates are not numbers for
    // IsNumber.
    return Cmp(a.AsExtended(), b.AsExtended());
}

enum ArithOp { opAdd, opSub, opMul };

Variant Concat(const Variant& a, const Variant& b) {
    // Two ANSI texts stay ANSI and two OLE texts stay OLE; any other pair gives a UnicodeString.
    if (a.VType() == varString && b.VType() == varString)
        return Variant(VariantAccess::Ansi(a) + VariantAccess::Ansi(b));
    String s = a.AsString() + b.AsString();
    if (a.VType() == varOleStr && b.VType() == varOleStr) return Variant::FromOleStr(s);
    return Variant(std::move(s));
}

double CheckedFloat(double r, double x, double y) {
    // Only an infinity made from finite operands is an overflow: 1e308 * 10 raises, while infinity
    // + 1 passes unchanged.
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return r;
}

template <class T> T Apply(ArithOp op, T x, T y) {
    switch (op) {
    case opAdd:
        return x + y;
    case opSub:
        return x - y;
    default:
        return x * y;
    }
}

Variant Arith(const Variant& a, const Variant& b, ArithOp op) {
    Cls ca = ClassOf(a.VType()), cb = ClassOf(b.VType());
    // Null wins over everything. Two texts are joined before Empty is tested, and Empty becomes
    // the other side's zero, so "" + Empty gives "". Other texts read as numbers, or as dates
    // beside a date: "2" - "1" gives Double 1, while "2" + "1" gives "21".
    if (ca == cNull || cb == cNull) return Null();
    if (op == opAdd && ca == cStr && cb == cStr) return Concat(a, b);
    if (ca == cEmpty && cb == cEmpty) return Variant();
    if (ca == cEmpty) return Arith(ZeroLike(b), b, op);
    if (cb == cEmpty) return Arith(a, ZeroLike(a), op);
    if (ca == cOther || cb == cOther) InvalidOp();
    if (ca == cStr) return Arith(TextAs(a, cb == cDate ? cDate : cFloat), b, op);
    if (cb == cStr) return Arith(a, TextAs(b, ca == cDate ? cDate : cFloat), op);

    bool ia = ca == cInt || ca == cBool, ib = cb == cInt || cb == cBool;
    // Integers and Booleans are combined in 128 bits, and the result takes the narrowest fitting
    // kind.
    if (ia && ib)
        return IntResult(Apply(op, IntOf(a), IntOf(b)), IsWide(a.VType()) || IsWide(b.VType()),
                         a.VType() == varUInt64 || b.VType() == varUInt64);
    if (ca == cDate || cb == cDate) {
        double x = a.AsDouble(), y = b.AsDouble();
        double r = CheckedFloat(Apply(op, x, y), x, y);
        // A product is a plain number, and so is a date minus a date: 45000.5 - 45000 gives Double
        // 0.5. A date plus or minus a number stays a date.
        if (op == opMul || (op == opSub && ca == cDate && cb == cDate)) return Variant(r);
        return Variant::FromDate(r);
    }
    // Decimal is tested before Currency, so Currency + Decimal gives a Decimal. A float on either
    // side sends both operands to double arithmetic below.
    if ((ca == cDec || cb == cDec) && ca != cFloat && cb != cFloat) {
        try {
            return Variant(Apply(op, a.AsDecimal(), b.AsDecimal()));
        } catch (const EMathError&) {
            ArithmeticOverflow();
        }
    }
    if ((ca == cCurr || cb == cCurr) && ca != cFloat && cb != cFloat) {
        try {
            return Variant(Apply(op, a.AsCurrency(), b.AsCurrency()));
        } catch (const EMathError&) {
            ArithmeticOverflow();
        }
    }
    // Floats compute in double, Single with Single included.
    double x = a.AsDouble(), y = b.AsDouble();
    return Variant(CheckedFloat(Apply(op, x, y), x, y));
}

// An operand of and / or / xor / not: a Boolean or an integer variant.
Variant LogicOperand(const Variant& v, Cls other) {
    // Empty becomes False beside a Boolean and 0 otherwise. Texts read as integers first, then as
    // booleans. Floats, Currency, decimals and dates round through AsInt64, so 2.5 and 3 act as 2
    // and 3.
    switch (ClassOf(v.VType())) {
    case cEmpty:
        return other == cBool ? Variant(false) : Variant(0);
    case cInt:
    case cBool:
        return v;
    case cStr: {
        const String s = v.AsString();
        Int64 i;
        bool b;
        if (TryStrToInt64(s, i)) return IntResult(i, false, false);
        if (TryStrToBool(s, b)) return Variant(b);
        return Variant(v.AsBoolean()); // raises the cast error
    }
    case cFloat:
    case cCurr:
    case cDec:
    case cDate:
        return IntResult(v.AsInt64(), false, false);
    default:
        InvalidOp();
    }
}

enum LogicOp { opAnd, opOr, opXor };

Variant Logic(const Variant& a0, const Variant& b0, LogicOp op) {
    if (a0.IsNull() || b0.IsNull()) return Null();
    Variant a = LogicOperand(a0, ClassOf(b0.VType()));
    // b is prepared against a's converted class, so an Empty b beside a text that read as a
    // Boolean becomes False.
    Variant b = LogicOperand(b0, ClassOf(a.VType()));
    if (a.VType() == varBoolean && b.VType() == varBoolean) {
        bool x = VariantAccess::Bool(a), y = VariantAccess::Bool(b);
        return Variant(op == opAnd ? (x && y) : op == opOr ? (x || y) : (x != y));
    }
    // A mix of Boolean and integer works on integers with True as -1, so True and 6 gives 6.
    __int128 x = IntOf(a), y = IntOf(b);
    __int128 r = op == opAnd ? (x & y) : op == opOr ? (x | y) : (x ^ y);
    // UInt64 on either side gives a UInt64, a wide kind gives an Int64, and the rest are cut to
    // Integer.
    if (a.VType() == varUInt64 || b.VType() == varUInt64) return Variant(UInt64(r));
    if (IsWide(a.VType()) || IsWide(b.VType())) return Variant(Int64(r));
    return Variant(int(r));
}

Variant IntDivMod(const Variant& a, const Variant& b, bool mod) {
    if (a.IsNull() || b.IsNull()) return Null();
    if (ClassOf(a.VType()) == cOther || ClassOf(b.VType()) == cOther) InvalidOp();
    // Both sides are read as Int64, with floats rounded half to even. Dividing in 128 bits keeps
    // INT64_MIN div -1 from trapping: its result 2^63 fails IntResult and raises overflow. The
    // remainder takes the dividend's sign, so -7 mod 3 gives -1.
    Int64 x = a.AsInt64(), y = b.AsInt64();
    if (y == 0) throw EDivByZero(QStringLiteral("Division by zero"));
    __int128 r = mod ? __int128(x) % y : __int128(x) / y;
    return IntResult(r, IsWide(a.VType()) || IsWide(b.VType()), false);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Comparison

bool Variant::Compare(const Variant& a, const Variant& b, CompareOp op) {
    bool an = a.FType == varNull, bn = b.FType == varNull;
    if (an || bn) {
        // Null equals only Null and sorts below every other value.
        switch (op) {
        case cmpEQ:
            return an && bn;
        case cmpLT:
            return an && !bn;
        case cmpLE:
            return an;
        case cmpGE:
            return bn;
        }
    }
    // Wide texts are by far the most common ordered pair: straight to the collation.
    int r = a.FType == varUString && b.FType == varUString && op != cmpEQ ? AnsiCompareStr(a.Str(), b.Str())
                                                                          : CompareValues(a, b, op == cmpEQ);
    // kUnordered fails every test, so NaN or unequal pointers give false for all four operators.
    switch (op) {
    case cmpEQ:
        return r == 0;
    case cmpLT:
        return r == -1;
    case cmpLE:
        return r == -1 || r == 0;
    case cmpGE:
        return r == 1 || r == 0;
    }
    return false;
}

bool VarSameValue(const Variant& a, const Variant& b) {
    // Empty equals only Empty and Null only Null here, so Empty and 0 are not the same value,
    // although CompareValues finds them equal.
    if (a.IsEmpty()) return b.IsEmpty();
    if (a.IsNull()) return b.IsNull();
    if (b.IsEmpty() || b.IsNull()) return false;
    return a == b;
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    if (a.IsEmpty()) return b.IsEmpty() ? vrEqual : vrNotEqual;
    if (a.IsNull()) return b.IsNull() ? vrEqual : vrNotEqual;
    if (b.IsEmpty() || b.IsNull()) return vrNotEqual;
    // kUnordered, as for NaN or unequal pointers, gives vrNotEqual; invalid pairs raise.
    switch (CompareValues(a, b)) {
    case 0:
        return vrEqual;
    case -1:
        return vrLessThan;
    case 1:
        return vrGreaterThan;
    default:
        return vrNotEqual;
    }
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and logic

Variant operator+(const Variant& a, const Variant& b) {
    // Fast path for two Integers, summed in 128 bits: 2147483647 + 1 gives Int64 2147483648.
    if (a.VType() == varInteger && b.VType() == varInteger)
        return IntResult(__int128(VariantAccess::Int(a)) + VariantAccess::Int(b), false, false);
    return Arith(a, b, opAdd);
}

Variant operator-(const Variant& a, const Variant& b) {
    return Arith(a, b, opSub);
}

Variant operator*(const Variant& a, const Variant& b) {
    return Arith(a, b, opMul);
}

Variant operator/(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Null();
    if (ClassOf(a.VType()) == cOther || ClassOf(b.VType()) == cOther) InvalidOp();
    // Division always works in double, so 7 / 2 gives 3.5. Zero or NaN divided by zero is an
    // invalid operation; any other value over zero is a division by zero.
    double x = a.AsDouble(), y = b.AsDouble();
    if (y == 0) {
        if (x == 0 || std::isnan(x)) throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    }
    return Variant(CheckedFloat(x / y, x, y));
}

Variant VarIntDiv(const Variant& a, const Variant& b) {
    return IntDivMod(a, b, false);
}

Variant operator%(const Variant& a, const Variant& b) {
    return IntDivMod(a, b, true);
}

Variant operator-(const Variant& a) {
    // Null and Empty come back unchanged. Negating Integer -2147483648 gives Int64 2147483648, and
    // True gives Integer 1. A Currency that leaves its range raises overflow, and a text is read
    // as a double and negated.
    switch (ClassOf(a.VType())) {
    case cNull:
    case cEmpty:
        return a;
    case cInt:
    case cBool:
        return IntResult(-IntOf(a), IsWide(a.VType()), false);
    case cFloat:
        return a.VType() == varSingle ? Variant(-VariantAccess::Sgl(a)) : Variant(-VariantAccess::Dbl(a));
    case cCurr:
        try {
            return Variant(-VariantAccess::Curr(a));
        } catch (const EMathError&) {
            ArithmeticOverflow();
        }
    case cDec:
        return Variant(-VariantAccess::Dec(a));
    case cDate:
        return Variant::FromDate(-VariantAccess::Dbl(a));
    case cStr:
        return Variant(-a.AsDouble());
    default:
        InvalidOp();
    }
}

Variant operator&(const Variant& a, const Variant& b) {
    return Logic(a, b, opAnd);
}

Variant operator|(const Variant& a, const Variant& b) {
    return Logic(a, b, opOr);
}

Variant operator^(const Variant& a, const Variant& b) {
    return Logic(a, b, opXor);
}

Variant operator~(const Variant& a0) {
    // Null stays Null, and Empty becomes 0, so ~Empty gives -1. UInt64, LongWord and Int64 keep
    // their own width, so ~LongWord 0 gives 4294967295; every other kind gives an Integer, and ~5
    // is -6.
    if (a0.IsNull()) return a0;
    Variant a = LogicOperand(a0, cInt);
    if (a.VType() == varBoolean) return Variant(!VariantAccess::Bool(a));
    if (a.VType() == varUInt64) return Variant(~VariantAccess::UInt(a));
    if (a.VType() == varLongWord) return Variant(~unsigned(VariantAccess::Int(a)));
    if (a.VType() == varInt64) return Variant(~VariantAccess::Int(a));
    return Variant(int(~IntOf(a)));
}
