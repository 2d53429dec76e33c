// printf-style formatting of message texts. The language file is outside input, so a format
// is parsed by hand and every argument is converted to what its conversion asks for: a
// translation can never read an argument as something it is not.

#include "lib/lang/LangUnit.h"

#include <optional>

namespace {

// The four classes of argument a conversion can take. SameConversions compares formats only at
// this level, so "%d" and "%x", or "%f" and "%g", count as the same.
enum class ArgKind { Int, Float, Text, Pointer };

// One parsed conversion. Width and Precision are capped at 4096 while parsing, and the flags
// marked Arg are filled from the argument list only when FormatPrintf runs.
struct Spec {
    QString Flags;
    int Width = -1;        // -1: none
    bool WidthArg = false; // '*'
    int Precision = -1;    // -1: none
    bool PrecisionArg = false;
    // FormatOne wraps an integer to this many bits before printing it. For example, "%hhd" of 300
    // keeps 300 & 0xFF = 44, and "%hhd" of 200 gives 0xC8, whose top bit is set, so it prints -56.
    int IntBits = 32; // integer conversions: size of the argument
    QChar Conv;
    ArgKind Kind = ArgKind::Int;
};

struct Piece {
    QString Literal; // used when Conv is null
    std::optional<Spec> Conversion;
};

// Splits a format into literal text and conversions; nullopt on a conversion it does not know.
std::optional<std::vector<Piece>> Parse(const QString& f) {
    // Literal text gathers in lit, including each "%%", and is pushed as one piece just before the
    // next conversion or at the end of the format.
    std::vector<Piece> out;
    QString lit;
    const int n = int(f.size());
    int i = 0;
    while (i < n) {
        QChar c = f[i];
        if (c != u'%') {
            lit += c;
            ++i;
            continue;
        }
        // "%%" becomes a literal percent sign and takes no argument.
        if (i + 1 < n && f[i + 1] == u'%') {
            lit += u'%';
            i += 2;
            continue;
        }
        ++i;
        Spec s;
        // Flags may come in any order and may repeat. They are kept as written and handed to Qt's
        // printf unchanged.
        while (i < n && QStringView(u"-+ #0").contains(f[i]))
            s.Flags += f[i++];
        if (i < n && f[i] == u'*') {
            s.WidthArg = true;
            ++i;
        } else {
            int w = 0;
            bool any = false;
            // isDigit accepts any Unicode decimal digit, so the test for values below 128 keeps
            // the arithmetic to '0'..'9'. The cap at 4096 also keeps w * 10 from overflowing:
            // "%99999d" gets width 4096.
            while (i < n && f[i].isDigit() && f[i].unicode() < 128) {
                w = std::min(w * 10 + (f[i].unicode() - '0'), 4096);
                any = true;
                ++i;
            }
            if (any) s.Width = w;
        }
        if (i < n && f[i] == u'.') {
            ++i;
            if (i < n && f[i] == u'*') {
                s.PrecisionArg = true;
                ++i;
            } else {
                int p = 0;
                while (i < n && f[i].isDigit() && f[i].unicode() < 128) {
                    p = std::min(p * 10 + (f[i].unicode() - '0'), 4096);
                    ++i;
                }
                // A '.' with no digits after it means precision 0, as in printf, so "%.f" prints
                // no decimals.
                s.Precision = p;
            }
        }
        // Length modifiers; "l" is 32 bits as on the system the texts were written for.
        if (i + 1 < n && f[i] == u'h' && f[i + 1] == u'h') {
            // The two-letter modifiers are tested before the one-letter ones, so "hh" is not read
            // as "h" followed by a conversion 'h'.
            s.IntBits = 8;
            i += 2;
        } else if (i + 1 < n && f[i] == u'l' && f[i + 1] == u'l') {
            s.IntBits = 64;
            i += 2;
        } else if (i < n && f[i] == u'h') {
            s.IntBits = 16;
            ++i;
        } else if (i < n && QStringView(u"lLqjzt").contains(f[i])) {
            // 'L', 'q', 'j', 'z' and 't' all mean 64 bits. IntBits is set for floating conversions
            // too, but only integer conversions read it.
            s.IntBits = f[i] == u'l' ? 32 : 64;
            ++i;
        }
        // A format that ends inside a conversion, such as "50%" or "%5", is refused here, and
        // FormatPrintf then shows the whole text unformatted.
        if (i >= n) return std::nullopt;
        s.Conv = f[i++];
        switch (s.Conv.unicode()) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        // '%c' takes an integer, and FormatOne prints it as one character.
        case 'c':
            s.Kind = ArgKind::Int;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            s.Kind = ArgKind::Float;
            break;
        case 's':
            s.Kind = ArgKind::Text;
            break;
        case 'p':
            s.Kind = ArgKind::Pointer;
            break;
        default:
            return std::nullopt; // "%n" and unknown conversions are never accepted
        }
        // The pending literal is pushed before the conversion, so the pieces keep the order they
        // have in the text.
        if (!lit.isEmpty()) out.push_back({lit, std::nullopt});
        lit.clear();
        out.push_back({QString(), s});
    }
    if (!lit.isEmpty()) out.push_back({lit, std::nullopt});
    return out;
}

// The argument kinds a format takes, in order.
std::optional<std::vector<ArgKind>> Signature(const QString& f) {
    auto pieces = Parse(f);
    if (!pieces) return std::nullopt;
    std::vector<ArgKind> sig;
    for (const Piece& p : *pieces) {
        if (!p.Conversion) continue;
        // A '*' width or precision takes an integer argument before the conversion's own argument,
        // so "%*.*f" gives Int, Int, Float.
        if (p.Conversion->WidthArg) sig.push_back(ArgKind::Int);
        if (p.Conversion->PrecisionArg) sig.push_back(ArgKind::Int);
        sig.push_back(p.Conversion->Kind);
    }
    return sig;
}

// Turns an argument of any kind into a 64-bit integer. A null argument, meaning one that is
// missing, gives 0.
Int64 AsInt(const TVarRec* a) {
    if (!a) return 0;
    switch (a->VType()) {
    case TVarRec::vtInteger:
    case TVarRec::vtInt64:
    case TVarRec::vtBoolean:
        return a->AsInt64();
    case TVarRec::vtChar:
        // A character argument gives the code of its first UTF-16 unit.
        return a->AsString().isEmpty() ? 0 : a->AsString()[0].unicode();
    case TVarRec::vtExtended: {
        long double v = a->AsExtended();
        // NaN is the only value not equal to itself, so it gives 0. Values beyond ±9.2e18 are
        // pinned to the Int64 limits, which keeps the cast below inside its range.
        if (!(v == v)) return 0;
        if (v > 9.2e18L) return INT64_MAX;
        if (v < -9.2e18L) return INT64_MIN;
        return Int64(v);
    }
    case TVarRec::vtString:
        // Text is trimmed and parsed, so " 42 " gives 42. Text that does not parse falls back to
        // 0.
        return StrToInt64Def(a->AsString().trimmed(), 0);
    case TVarRec::vtCurrency:
        return a->AsCurrency().Trunc();
    case TVarRec::vtPointer:
    case TVarRec::vtObject:
        // A pointer or object argument gives its address.
        return Int64(reinterpret_cast<intptr_t>(a->AsPointer()));
    }
    return 0;
}

// Text is parsed with invariant settings, so "2.5" reads the same in every locale and anything
// that does not parse gives 0. Kinds not listed go through AsInt.
double AsFloat(const TVarRec* a) {
    if (!a) return 0;
    switch (a->VType()) {
    case TVarRec::vtExtended:
        return double(a->AsExtended());
    case TVarRec::vtCurrency:
        return a->AsCurrency().ToDouble();
    case TVarRec::vtString: {
        double v = 0;
        return TryStrToFloat(a->AsString(), v, TFormatSettings::Invariant()) ? v : 0.0;
    }
    default:
        return double(AsInt(a));
    }
}

QString AsText(const TVarRec* a) {
    if (!a) return QString();
    switch (a->VType()) {
    case TVarRec::vtString:
    case TVarRec::vtChar:
        return a->AsString();
    case TVarRec::vtExtended:
        return QString::asprintf("%g", double(a->AsExtended()));
    case TVarRec::vtCurrency:
        return CurrToStr(a->AsCurrency(), TFormatSettings::Invariant());
    case TVarRec::vtPointer:
    case TVarRec::vtObject:
        return QString::asprintf("%p", a->AsPointer());
    default:
        return QString::number(AsInt(a));
    }
}

// Pads with spaces up to width, on the right when the '-' flag is set. A longer string is never
// cut. The '0' flag is not handled here.
QString Pad(QString s, const Spec& sp, int width) {
    if (width > s.size()) {
        QString fill(width - int(s.size()), u' ');
        s = sp.Flags.contains(u'-') ? s + fill : fill + s;
    }
    return s;
}

// "%f" of a currency value from its exact digits: printf would take it through a double, which
// past 2^53 ten-thousandths prints other digits. Ties round to even, as printf does.
QString FixedCurrency(const Spec& sp, int width, int precision, Currency v) {
    // Scaled holds the value in ten-thousandths, which is why decimals starts at 4. With precision
    // 0, 2.5 is 25000: rest = 5000 is exactly half of unit = 10000, and scaled = 2 is even, so the
    // result stays "2". The value 3.5 gives 3, which is odd, so it becomes "4".
    if (precision < 0) precision = 6;
    const bool negative = v.Scaled() < 0;
    // The value is negated as an unsigned 128-bit number, so the magnitude of the most negative
    // value still fits.
    unsigned __int128 scaled = negative ? -(unsigned __int128)(v.Scaled()) : (unsigned __int128)(v.Scaled());
    int decimals = 4;
    for (; decimals < precision; ++decimals)
        scaled *= 10;
    if (decimals > precision) {
        unsigned __int128 unit = 1;
        for (int k = precision; k < decimals; ++k)
            unit *= 10;
        const unsigned __int128 rest = scaled % unit;
        scaled /= unit;
        if (rest * 2 > unit || (rest * 2 == unit && (scaled & 1))) ++scaled;
        decimals = precision;
    }
    QString digits;
    // The loop writes at least decimals + 1 digits, which leaves a leading zero. For example,
    // scaled 5 with 2 decimals gives "005", and the point then makes it "0.05".
    for (unsigned __int128 r = scaled; r != 0 || digits.size() <= decimals; r /= 10)
        digits.prepend(QChar(u'0' + int(r % 10)));
    if (decimals > 0)
        digits.insert(digits.size() - decimals, u'.');
    else if (sp.Flags.contains(u'#'))
        digits += u'.';
    const QString sign = negative ? QStringLiteral("-")
                         : sp.Flags.contains(u'+') ? QStringLiteral("+")
                         : sp.Flags.contains(u' ') ? QStringLiteral(" ")
                                                   : QString();
    // The zeros go between the sign and the digits, and only when the '-' flag is absent. With
    // width 8 and the '+' flag, 1.5 at precision 2 becomes "+0001.50".
    if (sp.Flags.contains(u'0') && !sp.Flags.contains(u'-') && width > sign.size() + digits.size())
        digits.prepend(QString(width - int(sign.size() + digits.size()), u'0'));
    return Pad(sign + digits, sp, width);
}

QString FormatOne(const Spec& sp, int width, int precision, const TVarRec* a) {
    // The number conversions go through Qt's printf, which always writes "." as the point.
    QByteArray spec = "%" + sp.Flags.toLatin1();
    if (width >= 0) spec += QByteArray::number(width);
    if (precision >= 0) spec += "." + QByteArray::number(precision);
    switch (sp.Kind) {
    case ArgKind::Int: {
        Int64 v = AsInt(a);
        // Only the low 16 bits are kept, printed as one UTF-16 unit.
        if (sp.Conv == u'c') return Pad(QString(QChar(char16_t(v & 0xFFFF))), sp, width);
        const bool isSigned = sp.Conv == u'd' || sp.Conv == u'i';
        if (sp.IntBits < 64) {
            const uint64_t mask = (uint64_t(1) << sp.IntBits) - 1;
            uint64_t u = uint64_t(v) & mask;
            if (isSigned && (u >> (sp.IntBits - 1)) & 1)
                v = Int64(u | ~mask);
            else
                v = Int64(u);
        }
        // The value is always passed as a 64-bit long long with "ll", so the argument Qt's printf
        // reads matches the type of the value given.
        spec += "ll";
        spec += char(sp.Conv.unicode());
        // The cast is chosen by the conversion: 'd' and 'i' read a signed argument, and 'u', 'x',
        // 'X' and 'o' read an unsigned one.
        return isSigned ? QString::asprintf(spec.constData(), (long long)v)
                        : QString::asprintf(spec.constData(), (unsigned long long)v);
    }
    case ArgKind::Float:
        // Only '%f' or '%F' of a currency argument takes the exact path. Every other floating
        // conversion goes through a double.
        if (a && a->VType() == TVarRec::vtCurrency && (sp.Conv == u'f' || sp.Conv == u'F'))
            return FixedCurrency(sp, width, precision, a->AsCurrency());
        spec += char(sp.Conv.unicode());
        return QString::asprintf(spec.constData(), AsFloat(a));
    case ArgKind::Pointer:
        // A pointer conversion prints the argument's text form, padded to the width. Precision is
        // ignored here.
        return Pad(AsText(a), sp, width);
    case ArgKind::Text: {
        QString s = AsText(a);
        // Precision caps the number of characters for "%s", so "%.3s" of "abcdef" gives "abc".
        if (precision >= 0 && precision < s.size()) s.truncate(precision);
        return Pad(s, sp, width);
    }
    }
    return QString();
}

} // namespace

// Walks the pieces in order and takes arguments from left to right. Arguments left over are
// ignored, and a missing one arrives as null, giving 0 or "".
String FormatPrintf(const String& Fmt, const std::vector<TVarRec>& Args) {
    auto pieces = Parse(Fmt);
    if (!pieces) return Fmt; // not a format we can read: shown as it stands
    QString out;
    size_t next = 0;
    // Returns null once the arguments run out, and AsInt, AsFloat and AsText all accept that.
    auto take = [&]() -> const TVarRec* { return next < Args.size() ? &Args[next++] : nullptr; };
    for (const Piece& p : *pieces) {
        if (!p.Conversion) {
            out += p.Literal;
            continue;
        }
        Spec sp = *p.Conversion;
        int width = sp.Width;
        int precision = sp.Precision;
        if (sp.WidthArg) {
            Int64 w = AsInt(take());
            // A negative '*' width means left-justify, as in printf: -5 adds the '-' flag and
            // gives width 5.
            if (w < 0) {
                sp.Flags += u'-';
                w = -w;
            }
            width = int(std::min<Int64>(w, 4096));
        }
        if (sp.PrecisionArg) {
            Int64 pr = AsInt(take());
            // A negative '*' precision counts as no precision, as in printf.
            precision = pr < 0 ? -1 : int(std::min<Int64>(pr, 4096));
        }
        out += FormatOne(sp, width, precision, take());
    }
    return out;
}

// Both formats must parse, and their kinds are compared in order, so "%d of %s" and "%s: %d" do
// not match.
bool SameConversions(const String& Fmt1, const String& Fmt2) {
    auto a = Signature(Fmt1);
    auto b = Signature(Fmt2);
    return a && b && *a == *b;
}
