// The text form of component streams (form files) and its conversion to and from the binary form.

#include "platform/classes/ComponentStreams.h"

#include "platform/classes/ComponentStreamsValues.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/SysUtils.h"

#include <QtEndian>

#include <cassert>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace {

// ConvertString closes a quoted run once 64 characters have gone out since the start of the
// current text line, then goes on after " +" on a new line.
constexpr int LineLength = 64;   // characters of a string per text line
// Each text line of a binary block carries 32 bytes, that is 64 uppercase hex digits.
constexpr int BytesPerLine = 32; // bytes of binary data per text line
// Shared by both converters as the limit on their Depth counter, which counts nested objects and
// values together. Deeper input raises EReadError from BinaryToText or EParserError from
// TextToBinary instead of recursing further.
constexpr int MaxNesting = 256;

// Floats are written in the shortest form that reads back to the same bits, with "." as the
// separator whatever the locale, and the platform's exponent form ("1E20", "1.5E-7"). A value
// that is exactly a double is written as the double's shortest digits (at most 17 significant
// digits), any other extended value with 21 significant digits; the reader tells the two apart
// by the digit count (see ParseFloatText), so both come back bit-exact. Infinities and NaN are
// written as INF, -INF and NAN, which the reader accepts.
QString PlatformFloatText(const char* first, const char* last) {
    // Rewrites the exponent that std::to_chars produces. For example, "1.5e-07" becomes "1.5E-7"
    // and "1e+20" becomes "1E20". Text without an 'e' comes back unchanged.
    QString s = QString::fromLatin1(first, int(last - first));
    const int e = s.indexOf(QLatin1Char('e'));
    if (e < 0) return s;
    QString exp = s.mid(e + 1);
    const bool neg = exp.startsWith(QLatin1Char('-'));
    if (neg || exp.startsWith(QLatin1Char('+'))) exp.remove(0, 1);
    // Leading zeros of the exponent are dropped but one digit always stays, so "e+00" gives "E0".
    while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
        exp.remove(0, 1);
    return s.left(e) + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
}

// The sign of a NaN is not written: every NaN becomes "NAN".
template <class F> QString NonFiniteText(F v) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Shortest round-trip text of a float or double (typed values: singles and dates).
template <class F> QString ShortestText(F v) {
    // Non-finite values are handled before to_chars so that they get the INF/NAN spelling that
    // TextParser::NonFinite recognises.
    if (!std::isfinite(v)) return NonFiniteText(v);
    char buf[64];
    // Without a format argument, std::to_chars gives the shortest text that parses back to the
    // same value, in fixed or scientific form, whichever is shorter.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return PlatformFloatText(buf, r.ptr);
}

locale_t CLocale() {
    // Created once and kept for the process. The *_l parsers use it, so "." is the decimal
    // separator whatever the process locale is.
    static const locale_t l = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return l;
}

// The value of a float token (sign, digits, optional fraction and exponent, or INF / NAN) in
// the C locale. Up to 17 significant digits name the nearest double, so that the shortest
// digits of a double bring back that double and not the extended value nearest to them; more
// digits are read as an extended value. In the exponent form trailing zeros count (the writer
// gives extended values 21 digits even where they end in zeros, as for 1E26, which no double
// holds); in the plain form they do not, so that files with 18 fixed decimals still name
// doubles. Text that no double holds (1E400, 1E-400) is read as an extended value too.
long double ParseFloatText(const QByteArray& t) {
    const bool neg = t.startsWith('-');
    const QByteArray body = t.startsWith('-') || t.startsWith('+') ? t.mid(1) : t;
    if (body == "INF")
        return neg ? -std::numeric_limits<long double>::infinity()
                   : std::numeric_limits<long double>::infinity();
    if (body == "NAN") return std::numeric_limits<long double>::quiet_NaN();
    // first and last are the positions of the first and last nonzero digits, and n counts digits,
    // all up to the exponent. For "0.00120": first=3, last=4, n=6, so digits=2. For
    // "1.00000000000000000000E26": first=0, n=21, so digits=21.
    int first = -1, last = -1, n = 0;
    bool exponent = false;
    for (char c : body) {
        if (c == 'e' || c == 'E') {
            exponent = true;
            break;
        }
        if (c < '0' || c > '9') continue;
        if (c != '0') {
            if (first < 0) first = n;
            last = n;
        }
        ++n;
    }
    const int digits = first < 0 ? 0 : (exponent ? n : last + 1) - first;
    // The extended value is always parsed, because it is the answer for long mantissas, zero, and
    // text outside the double range.
    const long double l = strtold_l(t.constData(), nullptr, CLocale());
    // The double wins only if it is finite and nonzero. A zero result (all-zero text, or an
    // underflow such as 1E-400) or an overflow falls back to l.
    if (first >= 0 && digits <= 17) {
        const double d = strtod_l(t.constData(), nullptr, CLocale());
        if (std::isfinite(d) && d != 0) return d;
    }
    return l;
}

// Untyped values: a decimal point or exponent always shows, so that the text reads back as a
// float and not as an integer.
QString ExtendedText(long double v) {
    if (!std::isfinite(v)) return NonFiniteText(v);
    char buf[96];
    std::to_chars_result r;
    // A value that a double holds exactly is written with the double's shortest digits, at most 17
    // of them, so ParseFloatText reads it back as that double.
    if (static_cast<long double>(static_cast<double>(v)) == v) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v));
    } else {
        // 21 significant digits, trailing zeros kept: enough for any extended value, and more
        // than a double's shortest form ever has.
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 20);
        // Checked only in builds with assertions: the 21-digit text must parse back to exactly v.
        assert(ParseFloatText(QByteArray(buf, int(r.ptr - buf))) == v);
    }
    QString s = PlatformFloatText(buf, r.ptr);
    // For example, 3.0 is written by to_chars as "3" and becomes "3.0". "1E20" already carries an
    // E and stays as it is.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('E'))) s += QStringLiteral(".0");
    return s;
}

// The text form can only carry names that its parser reads back as names.
bool IsTextName(const QString& s) {
    // The same rule that TextParser::Next uses to start and continue an identifier: a letter or
    // '_' first, then letters, digits, '_' or '.'.
    if (s.isEmpty() || !(s[0].isLetter() || s[0] == QLatin1Char('_'))) return false;
    for (QChar c : s)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('.')) return false;
    return true;
}

// INF, NAN (an optional 's' or 'd' after either), as the writer writes non-finite floats.
bool IsNonFiniteText(const QString& s) {
    // For example "INF", "INFs" and "NANd" match. A signed form never gets this far as a name,
    // because IsTextName rejects a leading '-'.
    QStringView v(s);
    if (v.endsWith(QLatin1Char('s')) || v.endsWith(QLatin1Char('d'))) v.chop(1);
    return v == QLatin1String("INF") || v == QLatin1String("NAN");
}

// These are the words that TextToBinary::ConvertObject takes as the end of a property list. They
// are compared without regard to case.
bool IsKeyword(const QString& s) {
    for (const char* k : {"end", "object", "inherited", "inline"})
        if (s.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Reads a binary stream through a TReader and builds the text in Buf. Out is written only by Flush
// at the end of Run, so an exception from a malformed stream leaves Out untouched by this class.
class BinaryToText {
public:
    BinaryToText(TStream* in, TStream* out) : R(in, 4096), Out(out) {}

    void Run() {
        // The stream must start with the binary signature; ReadSignature raises EReadError
        // otherwise.
        R.ReadSignature();
        ConvertObject();
        Flush();
    }

private:
    void W(const QString& s) { Buf += s.toUtf8(); }
    // Two spaces per Nesting level.
    void Indent() { Buf += QByteArray(Nesting * 2, ' '); }
    void NewLine() {
        Buf += "\r\n";
        Indent();
    }
    void Flush() {
        Out->WriteBuffer(Buf.constData(), Integer(Buf.size()));
        Buf.clear();
    }

    void ConvertHeader() {
        TFilerFlags flags;
        Integer pos;
        R.ReadPrefix(flags, pos);
        QString cls = R.ReadStr();
        QString name = R.ReadStr();
        // Both names are checked before any text of this header goes into Buf.
        Name(cls);
        // A component with an empty name is written as "object TClass".
        // TextToBinary::ConvertHeader reads a header with no ':' back as a class with an empty
        // name.
        if (!name.isEmpty()) Name(name);
        Indent();
        if (flags.Contains(ffInherited))
            W(QStringLiteral("inherited "));
        else if (flags.Contains(ffInline))
            W(QStringLiteral("inline "));
        else
            W(QStringLiteral("object "));
        if (!name.isEmpty()) W(name + QStringLiteral(": "));
        W(cls);
        // The child position from the prefix is written as " [n]" after the class name.
        if (flags.Contains(ffChildPos)) W(QStringLiteral(" [%1]").arg(pos));
        W(QStringLiteral("\r\n"));
    }

    void ConvertObject() {
        // The binary layout is a header, properties up to vaNull, then children up to vaNull.
        if (++Depth > MaxNesting) throw EReadError(QStringLiteral("Invalid stream format"));
        ConvertHeader();
        // Properties and children are indented one level deeper than their header, and "end" goes
        // back to the header's level.
        ++Nesting;
        while (!R.EndOfList())
            ConvertProperty();
        R.ReadListEnd();
        while (!R.EndOfList())
            ConvertObject();
        R.ReadListEnd();
        --Nesting;
        Indent();
        W(QStringLiteral("end\r\n"));
        --Depth;
    }

    // A binary stream can hold any bytes as a name; text that could not be read back is not
    // written.
    static void Name(const QString& s, bool Property = false) {
        // For property names, the keywords are also refused. The text parser would take "end" or
        // "object" there as the end of the property list.
        if (!IsTextName(s) || (Property && IsKeyword(s)))
            throw EReadError(QStringLiteral("Invalid stream format"));
    }

    void ConvertProperty() {
        Indent();
        const QString name = R.ReadStr();
        Name(name, true);
        W(name + QStringLiteral(" = "));
        ConvertValue();
        W(QStringLiteral("\r\n"));
    }

    // Printable ASCII other than the quote goes into quoted runs. Every other UTF-16 unit becomes
    // #code in decimal. For example, "it's" is written as 'it'#39's'. A surrogate pair becomes two
    // codes, which the parser rejoins unit by unit.
    void ConvertString(const QString& s) {
        const int L = s.size();
        if (L == 0) {
            W(QStringLiteral("''"));
            return;
        }
        ++Nesting;
        // A string longer than 64 characters starts on its own line after " = ", one level deeper
        // than the property.
        if (L > LineLength) NewLine();
        // i is the next character to write, and k is the index where the current text line of the
        // string began.
        int i = 0, k = 0;
        while (i < L) {
            bool lineBreak = false;
            ushort c = s[i].unicode();
            if (c >= ' ' && c != '\'' && c <= 127) {
                int j = i;
                do
                    ++i;
                // The run grows while characters stay printable, non-quote ASCII and the line
                // holds fewer than 64.
                while (i < L && s[i].unicode() >= ' ' && s[i] != QLatin1Char('\'') && (i - k) < LineLength &&
                       s[i].unicode() <= 127);
                if (i - k >= LineLength) lineBreak = true;
                W(QLatin1Char('\'') + s.mid(j, i - j) + QLatin1Char('\''));
            } else {
                W(QLatin1Char('#') + QString::number(c));
                ++i;
                if (i - k >= LineLength) lineBreak = true;
            }
            // A break is written only when more characters follow, so the last part never ends
            // with " +".
            if (lineBreak && i < L) {
                W(QStringLiteral(" +"));
                NewLine();
                k = i;
            }
        }
        --Nesting;
    }

    void ConvertValue() {
        if (++Depth > MaxNesting) throw EReadError(QStringLiteral("Invalid stream format"));
        // The type is only peeked at. The Read* calls used in most cases read the type byte
        // themselves, while the list, binary, set and collection cases consume it with ReadValue.
        switch (R.NextValue()) {
        case vaList:
            R.ReadValue();
            W(QStringLiteral("("));
            ++Nesting;
            while (!R.EndOfList()) {
                NewLine();
                ConvertValue();
            }
            R.ReadListEnd();
            --Nesting;
            W(QStringLiteral(")"));
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            // Every integer code is written as plain decimal. Since WriteInteger picks the
            // smallest code, a value stored in a wider code than it needs comes back in the
            // smallest one.
            W(QString::number(R.ReadInt64()));
            break;
        case vaExtended:
        case vaDouble:
            // An untyped float is written back with WriteFloat, so a vaDouble returns as
            // vaExtended with the same value.
            W(ExtendedText(R.ReadFloat()));
            break;
        case vaSingle:
            W(ShortestText(R.ReadSingle()) + QLatin1Char('s'));
            break;
        case vaCurrency:
            // A currency is written as its scaled integer followed by 'c'. TextToBinary reads that
            // integer back through Currency::FromScaled.
            W(QString::number(R.ReadCurrency().Scaled()) + QLatin1Char('c'));
            break;
        case vaUInt64:
            W(QString::number(R.ReadUInt64()));
            break;
        case vaFMTBcd: {
            const Decimal d = R.ReadDecimal();
            // The decimal is written at its own scale, so "-12.3400" keeps its trailing zeros in
            // the text, followed by 'b'.
            W(d.ToFixed(d.Scale()) + QLatin1Char('b'));
            break;
        }
        case vaDate:
            // A date is the shortest text of its double followed by 'd'. The text side parses it
            // with strtod_l.
            W(ShortestText(double(R.ReadDate())) + QLatin1Char('d'));
            break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            // All four string codes become the same text. The text side lets WriteString choose
            // the code again, so the original code is not kept.
            ConvertString(R.ReadString());
            break;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: {
            // ReadIdent turns the vaFalse, vaTrue, vaNil and vaNull codes into their names.
            // Because WriteIdent maps those names back to their codes, the codes round-trip.
            const QString ident = R.ReadIdent();
            Name(ident);
            // As a value the parser reads these as floats, not as names.
            if (IsNonFiniteText(ident)) throw EReadError(QStringLiteral("Invalid stream format"));
            W(ident);
            break;
        }
        case vaBinary: {
            R.ReadValue();
            uint8_t lb[4];
            R.Read(lb, 4);
            Integer n = qFromLittleEndian<qint32>(lb);
            // The length is checked against the bytes the stream still holds before the buffer is
            // allocated. A negative or oversized length raises "Stream read error".
            if (n < 0 || n > R.Stream()->Size() - R.Position())
                throw EReadError(QStringLiteral("Stream read error"));
            W(QStringLiteral("{"));
            ++Nesting;
            QByteArray bytes(n, Qt::Uninitialized);
            R.Read(bytes.data(), n);
            // An empty block is written as "{}".
            for (int i = 0; i < n; i += BytesPerLine) {
                NewLine();
                W(QString::fromLatin1(bytes.mid(i, BytesPerLine).toHex().toUpper()));
            }
            --Nesting;
            W(QStringLiteral("}"));
            break;
        }
        case vaSet: {
            R.ReadValue();
            W(QStringLiteral("["));
            bool first = true;
            for (;;) {
                // Set elements are short strings, and the list ends at the first empty one.
                QString n = R.ReadStr();
                if (n.isEmpty()) break;
                Name(n);
                if (!first) W(QStringLiteral(", "));
                W(n);
                first = false;
            }
            W(QStringLiteral("]"));
            break;
        }
        case vaCollection:
            R.ReadValue();
            W(QStringLiteral("<"));
            ++Nesting;
            while (!R.EndOfList()) {
                NewLine();
                W(QStringLiteral("item"));
                TValueType t = R.NextValue();
                // Only the three smaller integer codes are taken as an item index. Anything else
                // has to be the property list that CheckValue expects next.
                if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
                    W(QStringLiteral(" ["));
                    ConvertValue();
                    W(QStringLiteral("]"));
                }
                W(QStringLiteral("\r\n"));
                // Reads the vaList that starts the item's properties; any other code raises
                // EReadError.
                R.CheckValue(vaList);
                ++Nesting;
                while (!R.EndOfList())
                    ConvertProperty();
                R.ReadListEnd();
                --Nesting;
                Indent();
                W(QStringLiteral("end"));
            }
            R.ReadListEnd();
            --Nesting;
            W(QStringLiteral(">"));
            break;
        }
        --Depth;
    }

    TReader R;
    TStream* Out;
    QByteArray Buf;
    // Nesting drives indentation only, while Depth is the recursion guard checked against
    // MaxNesting.
    int Nesting = 0;
    int Depth = 0;
};

// ---------------------------------------------------------------------------------------------
// A tokenizer of the text form.
enum TokenKind { tkEOF, tkSymbol, tkIdent, tkString, tkInteger, tkFloat };

// A one-token lookahead over the whole text: Next fills Kind and the matching fields, and the
// constructor loads the first token. Line counts '\n' characters for error messages.
class TextParser {
public:
    explicit TextParser(const QString& text) : S(text) { Next(); }

    TokenKind Kind = tkEOF;
    QString Text; // identifier, symbol or string value
    Int64 IntValue = 0;
    // Set only for an unsigned decimal above the Int64 range. Next clears it for each token.
    std::optional<UInt64> UIntValue; // an integer past Int64
    QByteArray FloatText; // the number without its type letter
    QChar FloatType;      // 's', 'c', 'd', 'b' (an exact decimal) or none
    int Line = 1;

    [[noreturn]] void Error(const QString& msg) const {
        throw EParserError(QStringLiteral("%1 on line %2").arg(msg).arg(Line));
    }
    [[noreturn]] void Expected(const QString& what) const { Error(QStringLiteral("%1 expected").arg(what)); }

    bool IsSymbol(char c) const { return Kind == tkSymbol && Text == QLatin1Char(c); }
    bool IsIdent(const char* s) const {
        return Kind == tkIdent && Text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }
    void CheckSymbol(char c) {
        if (!IsSymbol(c)) Expected(QStringLiteral("'%1'").arg(QLatin1Char(c)));
        Next();
    }
    QString TakeIdent() {
        // INF and NAN are names where a name is expected.
        if (Kind == tkFloat) {
            QString s = QString::fromLatin1(FloatText);
            if (!FloatType.isNull()) s += FloatType;
            if (IsTextName(s)) {
                Next();
                return s;
            }
        }
        if (Kind != tkIdent) Expected(QStringLiteral("Identifier"));
        QString s = Text;
        Next();
        return s;
    }

    void Next() {
        SkipBlanks();
        Text.clear();
        // Only Text, FloatType and UIntValue are cleared. IntValue and FloatText are meaningful
        // only for their own Kind.
        FloatType = QChar();
        UIntValue.reset();
        if (P >= S.size()) {
            Kind = tkEOF;
            return;
        }
        QChar c = S[P];
        // Tried before identifiers so that INF and NAN become floats. Longer words such as INFO
        // still fail NonFinite and are read as identifiers.
        if (NonFinite()) return;
        // '.' is allowed inside names so that dotted names like "Root.Component" form one token.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int b = P;
            while (P < S.size() &&
                   (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_') || S[P] == QLatin1Char('.')))
                ++P;
            Kind = tkIdent;
            Text = S.mid(b, P - b);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            Kind = tkString;
            Text = ReadStringToken();
        } else if (c == QLatin1Char('$')) {
            int b = ++P;
            while (P < S.size() && isxdigit(S[P].toLatin1()))
                ++P;
            bool ok = false;
            // Parsed as unsigned and cast, so $FFFFFFFFFFFFFFFF gives -1. An empty "$", or more
            // than 16 hex digits, fails with "Invalid integer".
            IntValue = Int64(S.mid(b, P - b).toULongLong(&ok, 16));
            if (!ok) Error(QStringLiteral("Invalid integer"));
            Kind = tkInteger;
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && P + 1 < S.size() &&
                                   S[P + 1].isDigit())) {
            ReadNumber();
        } else {
            Kind = tkSymbol;
            Text = c;
            ++P;
        }
    }

    // Hex digits up to '}' for binary data.
    QByteArray HexBlock() {
        // Called with the '{' token current, so P is already just past the brace. Whitespace is
        // skipped and newlines are counted.
        QByteArray hex;
        while (P < S.size() && S[P] != QLatin1Char('}')) {
            QChar c = S[P++];
            if (c == QLatin1Char('\n')) ++Line;
            if (c.isSpace()) continue;
            if (!isxdigit(c.toLatin1())) Error(QStringLiteral("Invalid binary value"));
            hex += char(c.toLatin1());
        }
        // A missing '}' or an odd number of hex digits cannot form whole bytes.
        if (P >= S.size() || hex.size() % 2) Error(QStringLiteral("Invalid binary value"));
        ++P;
        // Loads the token that follows the closing brace.
        Next();
        return QByteArray::fromHex(hex);
    }

private:
    // INF, -INF, +INF and NAN, with an optional 's' or 'd', as the writer writes infinities and
    // NaN; anything longer is an identifier.
    bool NonFinite() {
        int q = P;
        if (S[q] == QLatin1Char('-') || S[q] == QLatin1Char('+')) ++q;
        QStringView w = QStringView(S).mid(q, 3);
        if (w != QLatin1String("INF") && w != QLatin1String("NAN")) return false;
        // NaN has no signed form: -NAN or +NAN is not taken here.
        if (w == QLatin1String("NAN") && q != P) return false;
        int e = q + 3;
        QChar t;
        if (e < S.size() && (S[e] == QLatin1Char('s') || S[e] == QLatin1Char('d'))) t = S[e++];
        // A letter, digit, '_' or '.' right after the word makes it an identifier. For example,
        // "INFINITY" is not a float.
        if (e < S.size() && (S[e].isLetterOrNumber() || S[e] == QLatin1Char('_') || S[e] == QLatin1Char('.')))
            return false;
        // FloatText keeps the sign but not the type letter. For example, "-INFs" gives FloatText
        // "-INF" and FloatType 's'.
        FloatText = S.mid(P, q + 3 - P).toLatin1();
        FloatType = t;
        Kind = tkFloat;
        P = e;
        return true;
    }

    void SkipBlanks() {
        while (P < S.size()) {
            QChar c = S[P];
            if (c == QLatin1Char('\n')) ++Line;
            // Every character up to and including space counts as blank, control characters
            // included.
            if (c.unicode() > ' ') break;
            ++P;
        }
    }

    QString ReadStringToken() {
        QString out;
        for (;;) {
            if (P < S.size() && S[P] == QLatin1Char('\'')) {
                ++P;
                for (;;) {
                    // A quoted part cannot cross a line end; it must close on its own line.
                    if (P >= S.size() || S[P] == QLatin1Char('\n') || S[P] == QLatin1Char('\r'))
                        Error(QStringLiteral("Unterminated string"));
                    if (S[P] == QLatin1Char('\'')) {
                        // A doubled quote inside a quoted part stands for one quote.
                        if (P + 1 < S.size() && S[P + 1] == QLatin1Char('\'')) {
                            out += QLatin1Char('\'');
                            P += 2;
                            continue;
                        }
                        ++P;
                        break;
                    }
                    out += S[P++];
                }
            } else if (P < S.size() && S[P] == QLatin1Char('#')) {
                int b = ++P;
                uint v = 0;
                if (P < S.size() && S[P] == QLatin1Char('$')) {
                    b = ++P;
                    while (P < S.size() && isxdigit(S[P].toLatin1()))
                        ++P;
                    v = S.mid(b, P - b).toUInt(nullptr, 16);
                } else {
                    while (P < S.size() && S[P].isDigit())
                        ++P;
                    v = S.mid(b, P - b).toUInt();
                }
                // Raised when no digits follow '#' or when the code needs more than one UTF-16
                // unit.
                if (P == b || v > 0xFFFF) Error(QStringLiteral("Invalid string constant"));
                out += QChar(char16_t(v));
            } else {
                // A '+' joins string parts across lines.
                int save = P, saveLine = Line;
                SkipBlanks();
                if (P < S.size() && S[P] == QLatin1Char('+')) {
                    ++P;
                    SkipBlanks();
                    if (P < S.size() && (S[P] == QLatin1Char('\'') || S[P] == QLatin1Char('#'))) continue;
                }
                // No string part follows, so P and Line are rewound and the '+' with its blanks is
                // left for the next token.
                P = save;
                Line = saveLine;
                break;
            }
        }
        return out;
    }

    void ReadNumber() {
        int b = P;
        if (S[P] == QLatin1Char('-') || S[P] == QLatin1Char('+')) ++P;
        while (P < S.size() && S[P].isDigit())
            ++P;
        bool isFloat = false;
        // A '.' counts as a fraction only when a digit follows it. Otherwise "1." leaves the '.'
        // to be read as a symbol.
        if (P < S.size() && S[P] == QLatin1Char('.') && P + 1 < S.size() && S[P + 1].isDigit()) {
            isFloat = true;
            ++P;
            while (P < S.size() && S[P].isDigit())
                ++P;
        }
        if (P < S.size() && (S[P] == QLatin1Char('e') || S[P] == QLatin1Char('E'))) {
            int q = P + 1;
            if (q < S.size() && (S[q] == QLatin1Char('-') || S[q] == QLatin1Char('+'))) ++q;
            // An 'e' without digits after it is not an exponent and stays for the next token.
            if (q < S.size() && S[q].isDigit()) {
                isFloat = true;
                P = q;
                while (P < S.size() && S[P].isDigit())
                    ++P;
            }
        }
        QString num = S.mid(b, P - b);
        if (P < S.size()) {
            QChar t = S[P].toLower();
            // A type letter, in either case, makes the token a float even without a point. For
            // example, "12345c" is currency text.
            if (t == QLatin1Char('s') || t == QLatin1Char('c') || t == QLatin1Char('d') ||
                t == QLatin1Char('b')) {
                FloatType = t;
                isFloat = true;
                ++P;
            }
        }
        if (isFloat) {
            FloatText = num.toLatin1();
            Kind = tkFloat;
        } else {
            bool ok = false;
            IntValue = num.toLongLong(&ok);
            // A positive decimal too large for Int64 is kept in UIntValue, e.g.
            // 18446744073709551615. A negative one out of range fails.
            if (!ok && !num.startsWith(QLatin1Char('-'))) {
                const UInt64 u = num.toULongLong(&ok);
                if (ok) UIntValue = u;
            }
            if (!ok) Error(QStringLiteral("Invalid integer"));
            Kind = tkInteger;
        }
    }

    QString S;
    int P = 0;
};

// Drives a TextParser and feeds a TWriter. Each text construct maps to the writer call that
// produces the binary layout the reader expects.
class TextToBinary {
public:
    TextToBinary(const QString& text, TStream* out) : T(text), Wr(out, 4096) {}

    void Run() {
        Wr.WriteSignature();
        ConvertObject();
        Wr.FlushBuffer();
    }

private:
    void ConvertHeader(bool isInherited, bool isInline) {
        QString name = T.TakeIdent();
        QString cls;
        if (T.IsSymbol(':')) {
            T.Next();
            cls = T.TakeIdent();
        } else {
            cls = name;
            name.clear();
        }
        TFilerFlags flags;
        if (isInherited) flags.Include(ffInherited);
        if (isInline) flags.Include(ffInline);
        Integer pos = 0;
        if (T.IsSymbol('[')) {
            T.Next();
            // A child position must be an integer within Int64.
            if (T.Kind != tkInteger || T.UIntValue) T.Expected(QStringLiteral("Integer"));
            pos = Integer(T.IntValue);
            T.Next();
            T.CheckSymbol(']');
            flags.Include(ffChildPos);
        }
        // The reader takes a first byte of 0xF0 and above for the prefix, so a class name of
        // that many bytes could not be read back.
        if (cls.toUtf8().size() >= 0xF0) T.Error(QStringLiteral("Class name too long"));
        // The prefix carries ffInherited, ffInline or ffChildPos as the keyword and the brackets
        // gave them.
        Wr.WritePrefix(flags, pos);
        Wr.WriteStr(cls);
        Wr.WriteStr(name);
    }

    void ConvertObject() {
        if (++Depth > MaxNesting) T.Error(QStringLiteral("Nesting too deep"));
        // The opening keyword chooses the prefix flags: "inherited" and "inline" map to their
        // flags, and "object" sets none.
        bool inh = T.IsIdent("inherited"), inl = T.IsIdent("inline");
        if (!inh && !inl && !T.IsIdent("object")) T.Expected(QStringLiteral("'object'"));
        T.Next();
        ConvertHeader(inh, inl);
        // Properties run until "end" or a keyword that opens a child object.
        while (!T.IsIdent("end") && !T.IsIdent("object") && !T.IsIdent("inherited") && !T.IsIdent("inline")) {
            if (T.Kind == tkEOF) T.Expected(QStringLiteral("'end'"));
            ConvertProperty();
        }
        Wr.WriteListEnd();
        while (!T.IsIdent("end")) {
            if (T.Kind == tkEOF) T.Expected(QStringLiteral("'end'"));
            ConvertObject();
        }
        Wr.WriteListEnd();
        // Steps past "end" so the caller sees the token after this object.
        T.Next();
        --Depth;
    }

    void ConvertProperty() {
        QString name = T.TakeIdent();
        // A keyword is no property name: the writer could not put it back where it stood.
        if (IsKeyword(name)) T.Expected(QStringLiteral("Property name"));
        Wr.WriteStr(name);
        T.CheckSymbol('=');
        ConvertValue();
    }

    void ConvertValue() {
        // Shares Depth with ConvertObject, so values nested inside lists or collections count
        // toward MaxNesting too.
        if (++Depth > MaxNesting) T.Error(QStringLiteral("Nesting too deep"));
        switch (T.Kind) {
        case tkString:
            Wr.WriteString(T.Text);
            T.Next();
            break;
        case tkInteger:
            if (T.UIntValue)
                Wr.WriteUInt64(*T.UIntValue);
            else
                Wr.WriteInteger(T.IntValue);
            T.Next();
            break;
        case tkFloat: {
            const QByteArray& t = T.FloatText;
            // FloatText excludes the type letter, so "-INFs" is also recognised by its ending.
            const bool nonFinite = t.endsWith("INF") || t.endsWith("NAN");
            if (T.FloatType == QLatin1Char('s')) {
                // A finite single is parsed straight to a float with strtof_l, so the text's
                // nearest float is stored. Non-finite text goes through ParseFloatText.
                Wr.WriteSingle(nonFinite ? float(ParseFloatText(t))
                                         : strtof_l(t.constData(), nullptr, CLocale()));
            } else if (T.FloatType == QLatin1Char('c')) {
                // The scaled integer of the currency; a value outside its range is no currency.
                // Both bounds are powers of two, exact in a long double, and so is every
                // integer between them: the whole range written comes back.
                const long double v = std::round(strtold_l(t.constData(), nullptr, CLocale()));
                // The comparison also fails for NaN, so NAN and INF with 'c' are refused.
                if (!(v >= -0x1p63L && v < 0x1p63L)) T.Error(QStringLiteral("Invalid property value"));
                Wr.WriteCurrency(Currency::FromScaled(Int64(v)));
            } else if (T.FloatType == QLatin1Char('b')) {
                Decimal d;
                bool ok = false;
                try {
                    // Non-finite text is refused before parsing, and an EMathError from TryParse
                    // counts as a failed parse.
                    ok = !nonFinite && Decimal::TryParse(QString::fromLatin1(t), d);
                } catch (const EMathError&) {
                }
                if (!ok) T.Error(QStringLiteral("Invalid property value"));
                Wr.WriteDecimal(d);
            } else if (T.FloatType == QLatin1Char('d')) {
                Wr.WriteDate(nonFinite ? double(ParseFloatText(t))
                                       : strtod_l(t.constData(), nullptr, CLocale()));
            } else {
                // An untyped float always goes out as vaExtended. ParseFloatText has already
                // chosen the double or extended value from the digit count.
                Wr.WriteFloat(ParseFloatText(t));
            }
            T.Next();
            break;
        }
        case tkIdent:
            // WriteIdent gives False, True, nil and Null their own codes, so "True" comes back as
            // vaTrue.
            Wr.WriteIdent(T.Text);
            T.Next();
            break;
        case tkSymbol:
            if (T.IsSymbol('[')) {
                T.Next();
                Wr.WriteValue(vaSet);
                while (!T.IsSymbol(']')) {
                    Wr.WriteStr(T.TakeIdent());
                    // A comma just before ']' is accepted, because the loop stops on ']'.
                    if (T.IsSymbol(','))
                        T.Next();
                    else if (!T.IsSymbol(']'))
                        T.Expected(QStringLiteral("']'"));
                }
                T.Next();
                // The empty short string ends the set, as the reader expects.
                Wr.WriteStr(QString());
            } else if (T.IsSymbol('(')) {
                T.Next();
                Wr.WriteListBegin();
                while (!T.IsSymbol(')')) {
                    if (T.Kind == tkEOF) T.Expected(QStringLiteral("')'"));
                    ConvertValue();
                    // Commas between list elements are optional; BinaryToText writes none and puts
                    // each element on its own line.
                    if (T.IsSymbol(',')) T.Next();
                }
                T.Next();
                Wr.WriteListEnd();
            } else if (T.IsSymbol('{')) {
                QByteArray bytes = T.HexBlock();
                uint8_t h[5];
                h[0] = vaBinary;
                // The bytes go out raw after vaBinary and a 32-bit little-endian length, the
                // layout that BinaryToText reads back.
                qToLittleEndian<qint32>(qint32(bytes.size()), h + 1);
                Wr.Write(h, 5);
                Wr.Write(bytes.constData(), Integer(bytes.size()));
            } else if (T.IsSymbol('<')) {
                T.Next();
                Wr.WriteValue(vaCollection);
                while (!T.IsSymbol('>')) {
                    if (!T.IsIdent("item")) T.Expected(QStringLiteral("'item'"));
                    T.Next();
                    if (T.IsSymbol('[')) {
                        T.Next();
                        if (T.Kind != tkInteger || T.UIntValue) T.Expected(QStringLiteral("Integer"));
                        // The item index goes out before the item's vaList, which is where
                        // BinaryToText looks for it.
                        Wr.WriteInteger(T.IntValue);
                        T.Next();
                        T.CheckSymbol(']');
                    }
                    Wr.WriteListBegin();
                    while (!T.IsIdent("end")) {
                        if (T.Kind == tkEOF) T.Expected(QStringLiteral("'end'"));
                        ConvertProperty();
                    }
                    T.Next();
                    Wr.WriteListEnd();
                }
                T.Next();
                Wr.WriteListEnd();
            } else {
                T.Error(QStringLiteral("Invalid property value"));
            }
            break;
        case tkEOF:
            T.Error(QStringLiteral("Unexpected end of file"));
        }
        --Depth;
    }

    TextParser T;
    TWriter Wr;
    int Depth = 0;
};

QByteArray ReadAll(TStream* s) {
    // Reads from the current position to the end. A position at or past the end gives an empty
    // array.
    Int64 n = s->Size() - s->Position();
    QByteArray a(int(std::max<Int64>(n, 0)), Qt::Uninitialized);
    if (n > 0) s->ReadBuffer(a.data(), Integer(n));
    return a;
}

} // namespace

void ObjectBinaryToText(TStream* Input, TStream* Output) {
    BinaryToText c(Input, Output);
    c.Run();
}

void ObjectTextToBinary(TStream* Input, TStream* Output) {
    // The whole remainder of Input is read before parsing, so its position ends at the end even if
    // the text holds more than one object.
    QByteArray bytes = ReadAll(Input);
    TextToBinary c(DecodeText(bytes), Output);
    c.Run();
}

TStreamOriginalFormat TestStreamFormat(TStream* Stream) {
    const Int64 pos = Stream->Position();
    char buf[64];
    // Up to 64 bytes are read and the position is restored at once, before any test.
    Integer n = Stream->Read(buf, sizeof buf);
    Stream->SetPosition(pos);
    if (n >= 4 && std::memcmp(buf, "TPF0", 4) == 0) return sofBinary;
    int i = 0;
    // Text with a UTF-8 BOM is reported as sofUTF8Text, and any other recognised text as sofText.
    TStreamOriginalFormat text = sofText;
    if (n >= 3 && uint8_t(buf[0]) == 0xEF && uint8_t(buf[1]) == 0xBB && uint8_t(buf[2]) == 0xBF) {
        i = 3;
        text = sofUTF8Text;
    }
    // Bytes up to and including space are skipped, then the first ASCII word is lowercased. Only
    // the three object keywords count as text.
    while (i < n && uint8_t(buf[i]) <= ' ')
        ++i;
    QByteArray word;
    while (i < n && isalpha(uint8_t(buf[i])))
        word += char(tolower(buf[i++]));
    if (word == "object" || word == "inherited" || word == "inline") return text;
    return sofUnknown;
}
