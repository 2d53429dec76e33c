// Exact decimal arithmetic on a 128-bit coefficient. Every step either is exact or rounds once,
// half away from zero, where the result cannot keep all its decimals.
#include "platform/rtl/Decimal.h"

#include <charconv>
#include <cmath>

namespace {

constexpr __int128 MakePow10(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

struct Pow10Table {
    __int128 V[39];
    constexpr Pow10Table() : V() {
        for (int i = 0; i <= 38; ++i)
            V[i] = MakePow10(i);
    }
};
constexpr Pow10Table kPow10;
constexpr __int128 kLimit = MakePow10(38); // every coefficient is below it in magnitude

__int128 Pow10(int n) {
    return kPow10.V[n];
}

__int128 Abs(__int128 v) {
    return v < 0 ? -v : v;
}

[[noreturn]] void RaiseOverflow() {
    throw EOverflow(QStringLiteral("Floating point overflow"));
}

// n / 10^k rounded half away from zero.
__int128 DropDigits(__int128 n, int k) {
    if (k <= 0) return n;
    if (k > 38) return 0;
    const __int128 d = Pow10(k);
    __int128 q = n / d;
    const __int128 r = Abs(n % d);
    if (r * 2 >= d) q += n < 0 ? -1 : 1;
    return q;
}

// n * 10^k, or false when the result reaches 38 digits.
bool AddDigits(__int128 n, int k, __int128& out) {
    if (k <= 0) {
        out = n;
        return true;
    }
    if (k > 38 || Abs(n) >= Pow10(38 - k)) return false;
    out = n * Pow10(k);
    return true;
}

int DigitCount(__int128 v) {
    v = Abs(v);
    int n = 0;
    while (n < 39 && v >= Pow10(n))
        ++n;
    return n;
}

// The decimal digits of |v|, most significant first ("0" for zero).
std::string DigitsOf(__int128 v) {
    unsigned __int128 u = v < 0 ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    char buf[48];
    int i = sizeof buf;
    do {
        buf[--i] = char('0' + int(u % 10));
        u /= 10;
    } while (u != 0);
    return std::string(buf + i, sizeof buf - size_t(i));
}

// Both values at one scale, as high as both coefficients allow (decimals of the finer one
// rounded when the coarser one's integer digits leave no room).
int CommonScale(const Decimal& a, const Decimal& b, __int128& x, __int128& y) {
    for (int s = std::max(a.Scale(), b.Scale()); s >= 0; --s) {
        const __int128 xa = a.Scale() > s ? DropDigits(a.Coef(), a.Scale() - s) : a.Coef();
        const __int128 yb = b.Scale() > s ? DropDigits(b.Coef(), b.Scale() - s) : b.Coef();
        if (AddDigits(xa, s - std::min(a.Scale(), s), x) && AddDigits(yb, s - std::min(b.Scale(), s), y))
            return s;
    }
    RaiseOverflow();
}

// A coefficient at a scale, one digit dropped (rounded) when it reached 38 digits.
Decimal Fit(__int128 c, int s) {
    if (Abs(c) < kLimit) return Decimal::FromScaled(c, s);
    if (s == 0) RaiseOverflow();
    return Decimal::FromScaled(DropDigits(c, 1), s - 1);
}

// x + y at scale s; two coefficients of 38 digits may overflow the integer: then the sum is
// formed one digit shorter, rounded once.
Decimal AddFit(__int128 x, __int128 y, int s) {
    __int128 sum;
    if (!__builtin_add_overflow(x, y, &sum)) return Fit(sum, s);
    if (s == 0) RaiseOverflow();
    __int128 q = x / 10 + y / 10, r = x % 10 + y % 10; // x and y share a sign here
    q += r / 10;
    r %= 10;
    if (Abs(r) >= 5) q += r < 0 ? -1 : 1;
    return Fit(q, s - 1);
}

} // namespace

Decimal Decimal::FromScaled(__int128 Coef, int Scale) {
    if (Scale < 0 || Scale > MaxScale || Abs(Coef) >= kLimit) RaiseOverflow();
    return Unchecked(Coef, Scale);
}

Decimal Decimal::FromDouble(double v) {
    if (std::isnan(v)) throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    if (!std::isfinite(v)) RaiseOverflow();
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v); // the shortest text that reads back as v
    Decimal d;
    if (!TryParse(QString::fromLatin1(buf, r.ptr - buf), d)) RaiseOverflow();
    return d;
}

bool Decimal::TryFromDoubleExactly(double v, Decimal& Out) {
    if (!std::isfinite(v)) return false;
    if (v == 0) {
        Out = Decimal();
        return true;
    }
    int e = 0;
    // v = m * 2^e with m a whole number of 53 bits at most.
    int64_t m = int64_t(std::ldexp(std::frexp(std::fabs(v), &e), 53));
    e -= 53;
    while ((m & 1) == 0) {
        m >>= 1;
        ++e;
    }
    __int128 c = m;
    int scale = 0;
    if (e >= 0) {
        for (; e > 0; --e) {
            if (c >= kLimit / 2) return false;
            c <<= 1;
        }
    } else {
        // m / 2^k = m * 5^k / 10^k.
        scale = -e;
        if (scale > MaxScale) return false;
        for (int i = 0; i < scale; ++i) {
            if (c > (kLimit - 1) / 5) return false;
            c *= 5;
        }
    }
    Out = Unchecked(v < 0 ? -c : c, scale);
    return true;
}

bool Decimal::TryParse(QStringView Text, Decimal& Out, QChar Sep) {
    qsizetype i = 0, n = Text.size();
    while (i < n && Text[i].isSpace())
        ++i;
    while (n > i && Text[n - 1].isSpace())
        --n;
    bool negative = false;
    if (i < n && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
    std::string digits; // significant digits, leading zeros left out
    int scale = 0;
    bool point = false, any = false;
    for (; i < n; ++i) {
        const QChar c = Text[i];
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (point) ++scale;
            if (c != u'0' || !digits.empty()) digits += char(c.unicode());
        } else if ((c == u'.' || c == Sep) && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    if (i < n && (Text[i] == u'e' || Text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (Text[i] == u'-' || Text[i] == u'+')) expNegative = Text[i++] == u'-';
        if (i >= n) return false;
        int exp = 0;
        for (; i < n && Text[i] >= u'0' && Text[i] <= u'9'; ++i)
            exp = std::min(exp * 10 + (Text[i].unicode() - u'0'), 100000);
        scale += expNegative ? exp : -exp;
    }
    if (i != n) return false;
    if (scale < 0) {
        if (!digits.empty()) {
            if (int(digits.size()) - scale > MaxDigits) RaiseOverflow();
            digits.append(size_t(-scale), '0');
        }
        scale = 0;
    }
    // Decimals past what the scale or the digit count allows are rounded away.
    int drop = std::max(scale - MaxScale, int(digits.size()) - MaxDigits);
    if (drop > scale) RaiseOverflow(); // integer digits past 38
    bool roundUp = false;
    if (drop > 0) {
        if (drop <= int(digits.size())) {
            roundUp = digits[digits.size() - size_t(drop)] >= '5';
            digits.resize(digits.size() - size_t(drop));
        } else {
            digits.clear();
        }
        scale -= drop;
    }
    __int128 c = 0;
    for (char ch : digits)
        c = c * 10 + (ch - '0');
    if (roundUp) ++c;
    Out = Fit(negative ? -c : c, scale);
    return true;
}

int Decimal::IntegerDigits() const {
    return std::max(0, DigitCount(FCoef) - FScale);
}

int Decimal::Digits() const {
    return DigitCount(FCoef);
}

Decimal Decimal::Rescaled(int Scale) const {
    if (Scale < 0 || Scale > MaxScale) RaiseOverflow();
    if (Scale <= FScale) return Unchecked(DropDigits(FCoef, FScale - Scale), Scale);
    __int128 c;
    if (!AddDigits(FCoef, Scale - FScale, c)) RaiseOverflow();
    return Unchecked(c, Scale);
}

Decimal Decimal::Normalized() const {
    if (FCoef == 0) return Decimal();
    __int128 c = FCoef;
    int s = FScale;
    while (s > 0 && c % 10 == 0) {
        c /= 10;
        --s;
    }
    return Unchecked(c, s);
}

Int64 Decimal::RoundHalfEven() const {
    const __int128 d = Pow10(FScale);
    __int128 q = FCoef / d;
    const __int128 twice = Abs(FCoef % d) * 2;
    if (twice > d || (twice == d && (q & 1) != 0)) q += FCoef < 0 ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN) RaiseOverflow();
    return Int64(q);
}

Int64 Decimal::Trunc() const {
    const __int128 q = FCoef / Pow10(FScale);
    if (q > INT64_MAX || q < INT64_MIN) RaiseOverflow();
    return Int64(q);
}

bool Decimal::TryToCurrency(Currency& c) const {
    __int128 v;
    if (FScale >= 4)
        v = DropDigits(FCoef, FScale - 4);
    else if (!AddDigits(FCoef, 4 - FScale, v))
        return false;
    if (v > INT64_MAX || v < INT64_MIN) return false;
    c = Currency::FromScaled(Int64(v));
    return true;
}

double Decimal::ToDouble() const {
    // Both parts exact in a double: one correctly rounded division.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (Abs(FCoef) < (__int128(1) << 53) && FScale <= 22) return double(Int64(FCoef)) / kExact[FScale];
    const QByteArray text = ToString().toLatin1();
    double d = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), d);
    return d;
}

long double Decimal::ToExtended() const {
    return (long double)FCoef / std::pow(10.0L, (long double)FScale);
}

String Decimal::ToString(QChar Sep) const {
    return Normalized().ToFixed(-1, Sep);
}

String Decimal::ToFixed(int Decimals, QChar Sep) const {
    // -1: the value's own scale.
    const Decimal d = Decimals < 0 ? *this : Rescaled(Decimals);
    std::string digits = DigitsOf(d.FCoef);
    if (int(digits.size()) <= d.FScale) digits.insert(0, size_t(d.FScale) + 1 - digits.size(), '0');
    String s = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    if (d.FScale > 0) s.insert(s.size() - d.FScale, Sep);
    if (d.FCoef < 0) s.prepend(u'-');
    return s;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.FScale == b.FScale) return AddFit(a.FCoef, b.FCoef, a.FScale);
    __int128 x, y;
    const int s = CommonScale(a, b, x, y);
    return AddFit(x, y, s);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    // Each factor gives up decimals (rounded) until the product fits; exact whenever it can be.
    __int128 x = a.FCoef, y = b.FCoef;
    int sx = a.FScale, sy = b.FScale;
    for (;;) {
        __int128 p;
        if (!__builtin_mul_overflow(x, y, &p)) {
            int s = sx + sy;
            if (s > Decimal::MaxScale) {
                p = DropDigits(p, s - Decimal::MaxScale);
                s = Decimal::MaxScale;
            }
            return Fit(p, s);
        }
        if (sx == 0 && sy == 0) RaiseOverflow();
        if (sx >= sy) {
            x = DropDigits(x, 1);
            --sx;
        } else {
            y = DropDigits(y, 1);
            --sy;
        }
    }
}

Decimal Decimal::operator-() const {
    return Unchecked(-FCoef, FScale);
}

Decimal Decimal::DivRounded(Int64 n, int Scale) const {
    if (n == 0) throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    if (Scale < 0 || Scale > MaxScale) RaiseOverflow();
    // The quotient truncated at one decimal past Scale, by long division; that decimal alone
    // decides the rounding half away from zero.
    const int target = Scale + 1;
    __int128 q = FCoef / n, r = FCoef % n;
    int s = FScale;
    if (s > target) {
        q /= Pow10(s - target);
        s = target;
    }
    for (; s < target; ++s) {
        if (Abs(q) >= kLimit / 10) RaiseOverflow();
        const __int128 r10 = r * 10;
        q = q * 10 + r10 / n;
        r = r10 % n;
    }
    __int128 c = q / 10;
    if (Abs(q % 10) >= 5) c += q < 0 ? -1 : 1;
    return Fit(c, Scale);
}

Decimal Decimal::Mean(Int64 n) const {
    const int room = MaxDigits - 1 - IntegerDigits();
    return DivRounded(n, std::max(0, std::min({MaxScale, FScale + 4, room})));
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
    if (a.FScale == b.FScale) return a.FCoef < b.FCoef ? -1 : a.FCoef > b.FCoef ? 1 : 0;
    if ((a.FCoef < 0) != (b.FCoef < 0)) return a.FCoef < 0 ? -1 : 1;
    // Integer parts first, then the decimals at the finer scale: nothing can overflow.
    const __int128 ia = a.FCoef / Pow10(a.FScale), ib = b.FCoef / Pow10(b.FScale);
    if (ia != ib) return ia < ib ? -1 : 1;
    const int s = std::max(a.FScale, b.FScale);
    const __int128 fa = (a.FCoef % Pow10(a.FScale)) * Pow10(s - a.FScale);
    const __int128 fb = (b.FCoef % Pow10(b.FScale)) * Pow10(s - b.FScale);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}
