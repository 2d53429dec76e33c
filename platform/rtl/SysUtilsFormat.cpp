// Format: the platform's printf-like formatting with argument indexes.

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include "platform/rtl/SysUtilsFloatRec.h"

namespace {

// Widths and precisions beyond this are taken as this: a format from outside (a translated
// text, a file) must not make one conversion allocate gigabytes. The message-text formatter
// uses the same bound.
constexpr int kMaxWidth = 4096;

[[noreturn]] void formatError(const String& fmt) {
    throw EConvertError(QStringLiteral("Format '") + fmt +
                        QStringLiteral("' invalid or incompatible with argument"));
}

// One conversion's settings: "%[index:][-][width][.prec]type".
struct ConversionSpec {
    int Width = -1, Prec = -1;
    bool Left = false;
    char16_t Type = 0; // upper case
};

// Walks a format text, handing out its arguments in turn (an index sets where the walk goes on).
class FormatReader {
public:
    FormatReader(const String& fmt, const TVarRec* args, int count) : fmt_(fmt), args_(args), count_(count) {}

    bool AtEnd() const { return i_ >= fmt_.size(); }
    // The next character, or '%' followed by true when a conversion starts ("%%" is a '%').
    bool NextLiteral(QChar& c) {
        c = fmt_[i_++];
        if (c != '%') return true;
        if (AtEnd()) formatError(fmt_);
        if (fmt_[i_] != '%') return false;
        ++i_;
        return true;
    }
    // Reads what follows a conversion's '%' up to and including its type.
    ConversionSpec ReadSpec() {
        ConversionSpec spec;
        int number = 0;
        if (readNumber(number)) {
            if (!AtEnd() && fmt_[i_] == ':') {
                ++i_;
                next_ = number;
                if (readNumber(number)) spec.Width = number;
            } else {
                spec.Width = number;
            }
        }
        if (spec.Width < 0) {
            if (!AtEnd() && fmt_[i_] == '-') {
                spec.Left = true;
                ++i_;
            }
            if (readNumber(number)) spec.Width = number;
        }
        if (!AtEnd() && fmt_[i_] == '.') {
            ++i_;
            if (!readNumber(number)) number = 0;
            spec.Prec = number;
        }
        if (AtEnd()) formatError(fmt_);
        spec.Type = QChar(fmt_[i_++]).toUpper().unicode();
        return spec;
    }
    const TVarRec& NextArgument() {
        if (next_ < 0 || next_ >= count_) formatError(fmt_);
        return args_[next_++];
    }

private:
    // Digits, or '*' for the next argument (an integer).
    bool readNumber(int& value) {
        const int n = fmt_.size();
        if (i_ < n && fmt_[i_] == '*') {
            ++i_;
            const TVarRec& a = NextArgument();
            if (a.VType() != TVarRec::vtInteger && a.VType() != TVarRec::vtInt64) formatError(fmt_);
            value = int(std::clamp<Int64>(a.AsInt64(), -kMaxWidth, kMaxWidth));
            return true;
        }
        if (i_ < n && fmt_[i_] >= '0' && fmt_[i_] <= '9') {
            value = 0;
            while (i_ < n && fmt_[i_] >= '0' && fmt_[i_] <= '9') {
                value = std::min(value * 10 + (fmt_[i_].unicode() - '0'), kMaxWidth);
                ++i_;
            }
            return true;
        }
        return false;
    }

    const String& fmt_;
    const TVarRec* args_;
    int count_;
    int i_ = 0;
    int next_ = 0; // the next argument
};

bool isIntegerArg(const TVarRec& a) {
    return a.VType() == TVarRec::vtInteger || a.VType() == TVarRec::vtInt64;
}

// An integer argument's bits as unsigned: a 32-bit argument is not sign-extended.
UInt64 unsignedValue(const TVarRec& a) {
    const Int64 v = a.AsInt64();
    return a.VType() == TVarRec::vtInteger ? UInt64(uint32_t(v)) : UInt64(v);
}

// %d, %u and %x: the precision is the least number of digits.
String formatInteger(const ConversionSpec& spec, const TVarRec& a) {
    String digits;
    bool neg = false;
    if (spec.Type == 'D') {
        const Int64 v = a.AsInt64();
        neg = v < 0;
        digits = QString::number(neg ? UInt64(0) - UInt64(v) : UInt64(v));
    } else if (spec.Type == 'U') {
        digits = QString::number(unsignedValue(a));
    } else {
        digits = QString::number(unsignedValue(a), 16).toUpper();
    }
    if (spec.Prec > digits.size()) digits.prepend(String(spec.Prec - digits.size(), '0'));
    return neg ? '-' + digits : digits;
}

// %e, %f, %g, %n and %m over a floating-point or currency argument.
String formatFloat(const ConversionSpec& spec, const TVarRec& a, const TFormatSettings& fs) {
    const bool isCurr = a.VType() == TVarRec::vtCurrency;
    const int prec = spec.Prec;
    TFloatFormat ff;
    int precision, digits;
    switch (spec.Type) {
    case 'E':
    case 'G':
        ff = spec.Type == 'E' ? ffExponent : ffGeneral;
        precision = prec < 0 || prec > 18 ? 15 : prec;
        digits = 3;
        break;
    case 'F':
    case 'N':
        ff = spec.Type == 'F' ? ffFixed : ffNumber;
        precision = isCurr ? 19 : 18;
        digits = prec < 0 ? 2 : prec;
        break;
    default:
        ff = ffCurrency;
        precision = isCurr ? 19 : 18;
        digits = prec < 0 ? fs.CurrencyDecimals : prec;
        break;
    }
    return FloatToTextValue(isCurr, a.AsExtended(), a.AsCurrency(), ff, precision, digits, fs);
}

// The text of one conversion before padding; an argument of the wrong kind is a format error.
String convert(const ConversionSpec& spec, const TVarRec& a, const String& fmt, const TFormatSettings& fs) {
    const auto kind = a.VType();
    switch (spec.Type) {
    case 'D':
    case 'U':
    case 'X':
        if (!isIntegerArg(a)) formatError(fmt);
        return formatInteger(spec, a);
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M':
        if (kind != TVarRec::vtExtended && kind != TVarRec::vtCurrency) formatError(fmt);
        return formatFloat(spec, a, fs);
    case 'S': {
        if (kind != TVarRec::vtString && kind != TVarRec::vtChar) formatError(fmt);
        String text = a.AsString();
        if (spec.Prec >= 0 && spec.Prec < text.size()) text.truncate(spec.Prec);
        return text;
    }
    case 'P': {
        if (kind != TVarRec::vtPointer) formatError(fmt);
        String text = QString::number(quintptr(a.AsPointer()), 16).toUpper();
        const int w = int(sizeof(void*) * 2);
        if (text.size() < w) text.prepend(String(w - text.size(), '0'));
        return text;
    }
    default:
        formatError(fmt);
    }
}

String formatImpl(const String& fmt, const TVarRec* args, int count, const TFormatSettings& fs) {
    String out;
    FormatReader reader(fmt, args, count);
    while (!reader.AtEnd()) {
        QChar c;
        if (reader.NextLiteral(c)) {
            out += c;
            continue;
        }
        const ConversionSpec spec = reader.ReadSpec();
        String text = convert(spec, reader.NextArgument(), fmt, fs);
        if (spec.Width > text.size()) {
            const String pad(spec.Width - text.size(), ' ');
            text = spec.Left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace

String Format(const String& fmt, TVarRecs args) {
    return Format(fmt, args, FormatSettings());
}

String Format(const String& fmt, TVarRecs args, const TFormatSettings& fs) {
    return formatImpl(fmt, args.begin(), int(args.size()), fs);
}

String Format(const String& fmt, const std::vector<TVarRec>& args, const TFormatSettings& fs) {
    return formatImpl(fmt, args.data(), int(args.size()), fs);
}

String Format(const String& fmt, const std::vector<TVarRec>& args) {
    return Format(fmt, args, FormatSettings());
}
