// The platform's arithmetic rules, OS errors, ticks and sleep, GUID text.

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Two to the 63rd power: the first value past the top of Int64, and minus it is Int64's lowest
// value.
constexpr long double kTwo63 = 9223372036854775808.0L;

[[noreturn]] void invalidOp() {
    throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
}

Int64 toInt64(long double r) {
    // NaN, or anything outside [-2^63, 2^63), raises EInvalidOp instead of making an undefined
    // conversion; -2^63 itself passes because Int64 can hold it.
    if (std::isnan(r) || r < -kTwo63 || r >= kTwo63) invalidOp();
    return Int64(r);
}

} // namespace

// Under that mode, Round(2.5) gives 2 and Round(3.5) gives 4.
Int64 Round(Extended v) {
    // The FPU's default rounding: to nearest, ties to even.
    return toInt64(std::nearbyintl(v));
}

Int64 Trunc(Extended v) {
    return toInt64(std::truncl(v));
}

// Keeps the sign of v: Frac(-2.75) is -0.75, not 0.25.
Extended Frac(Extended v) {
    return v - std::truncl(v);
}
Extended Int(Extended v) {
    return std::truncl(v);
}

// The product is taken in 64 bits, so a*b cannot overflow. A zero divisor or a quotient outside 32
// bits gives -1. Example: MulDiv(5, 3, 2) has num 15, q 7 and rem 1; since 2*1 >= 2, q becomes 8.
// MulDiv(-5, 3, 2) rounds the same way to -8.
Integer MulDiv(Integer a, Integer b, Integer c) {
    if (c == 0) return -1;
    const Int64 num = Int64(a) * b;
    Int64 q = num / c;
    const Int64 rem = num % c;
    // Half away from zero.
    if (rem != 0 && 2 * (rem < 0 ? -rem : rem) >= (c < 0 ? -Int64(c) : Int64(c)))
        q += ((num < 0) != (c < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return Integer(q);
}

bool SameValue(Extended a, Extended b, Extended epsilon) {
    if (epsilon == 0) {
        // A zero epsilon becomes 1e-16 times the smaller magnitude, but never less than 1e-16. For
        // a = 1000 that gives 1e-13.
        constexpr long double resolution = 1e-19L * 1000;
        epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * resolution, resolution);
    }
    // The smaller value is always subtracted from the larger, so the difference compared is never
    // negative.
    if (a > b) return a - b <= epsilon;
    return b - a <= epsilon;
}

String SysErrorMessage(int errorCode) {
    char buf[256];
    // This form of strerror_r returns a char pointer that may point elsewhere than buf, so its
    // return value is used rather than buf.
    const char* msg = strerror_r(errorCode, buf, sizeof buf);
    return QString::fromLocal8Bit(msg);
}

uint64_t GetTickCount64() {
    timespec ts{};
    // CLOCK_BOOTTIME keeps counting during suspend, and changes to the wall clock do not affect
    // it.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

uint32_t GetTickCount() {
    // Keeps the low 32 bits, so the value wraps to 0 after 2^32 ms, about 49.7 days.
    return uint32_t(GetTickCount64());
}

void Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------------------------
String TGUID::ToString() const {
    auto hex = [](uint64_t v, int digits) {
        return QStringLiteral("%1").arg(v, digits, 16, QChar('0')).toUpper();
    };
    String s = '{' + hex(D1, 8) + '-' + hex(D2, 4) + '-' + hex(D3, 4) + '-';
    for (int i = 0; i < 8; ++i) {
        // D4's first two bytes form the fourth group; the other six form the last.
        if (i == 2) s += '-';
        s += hex(D4[i], 2);
    }
    return s + '}';
}

TGUID TGUID::FromString(const String& s) {
    auto fail = [&]() -> TGUID {
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(s));
    };
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        return fail();
    // Accepts both letter cases and builds the value most significant digit first.
    auto hexAt = [&](int pos, int digits, uint64_t& out) {
        out = 0;
        for (int i = pos; i < pos + digits; ++i) {
            const char16_t c = s[i].unicode();
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            out = out * 16 + d;
        }
        return true;
    };
    TGUID g;
    uint64_t v;
    if (!hexAt(1, 8, v)) return fail();
    g.D1 = uint32_t(v);
    if (!hexAt(10, 4, v)) return fail();
    g.D2 = uint16_t(v);
    if (!hexAt(15, 4, v)) return fail();
    g.D3 = uint16_t(v);
    // The fourth group's bytes start after the dash at 19; the last group's six bytes start after
    // the dash at 24.
    static const int pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hexAt(pos[i], 2, v)) return fail();
        g.D4[i] = uint8_t(v);
    }
    return g;
}

// ---------------------------------------------------------------------------------------------
// Exceptions raised by cleanups that cannot pass them on

void (*ApplicationHandleException)(TObject* Sender) = nullptr;

void WriteExceptionToStdErr() noexcept {
    const std::exception_ptr p = std::current_exception();
    if (!p) return;
    try {
        WithPlatformException(p, [](Exception& e) {
            // An EAbort is a silent abort, so it writes nothing.
            if (dynamic_cast<EAbort*>(&e)) return;
            std::fprintf(stderr, "%s: %s\n", e.ClassNameA(), qUtf8Printable(e.Message()));
            std::fflush(stderr);
        });
    } catch (...) {
        // Out of memory while writing: nothing more can be done.
    }
}

void HandleCleanupException(TObject* Sender) noexcept {
    if (!std::current_exception()) return;
    // A program that uses the library without an application object: nobody shows the error,
    // so it goes to standard error rather than nowhere.
    if (!ApplicationHandleException) {
        WriteExceptionToStdErr();
        return;
    }
    try {
        // The handler runs while the exception is still the current one.
        ApplicationHandleException(Sender);
    } catch (...) {
        // The report itself failed: its error is not lost either.
        WriteExceptionToStdErr();
    }
}
