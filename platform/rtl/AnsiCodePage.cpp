// The system ANSI code page: Windows-1251, with our own table for the upper half.

#include "platform/rtl/AnsiText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

#include <QStringDecoder>

namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 is unassigned and maps to U+0098 as the
// platform's conversion does.
const char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char16_t fromByte(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

char toByte(char16_t c) {
    if (c < 0x80) return char(c);
    if (c >= 0x0410 && c <= 0x044F) return char(0xC0 + (c - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == c) return char(0x80 + i);
    return '?';
}

} // namespace

AnsiString ToAnsi(const String& s) {
    AnsiString r;
    r.resize(s.size());
    for (int i = 0; i < s.size(); ++i)
        r[i] = toByte(s[i].unicode());
    return r;
}

String FromAnsi(const AnsiString& a) {
    return FromAnsi(a.constData(), int(a.size()));
}

String FromAnsi(const char* p, int len) {
    String r;
    if (!p || len <= 0) return r;
    const void* nul = std::memchr(p, 0, size_t(len));
    const int n = nul ? int(static_cast<const char*>(nul) - p) : len;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r += QChar(fromByte((unsigned char)p[i]));
    return r;
}

String FromAnsiZ(const char* p) {
    return p ? FromAnsi(p, int(std::strlen(p))) : String();
}

String FromAnsiBytes(const AnsiString& a) {
    String r(a.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < a.size(); ++i)
        r[i] = QChar(fromByte((unsigned char)a[i]));
    return r;
}

namespace {

// The text of a file that starts with a UTF-8 or UTF-16 byte-order mark; false without one.
bool DecodeByBom(const QByteArray& bytes, String& text) {
    // Past the mark, a U+FEFF is text like any other, as the encodings' GetString and the strict
    // reader take it.
    const auto utf16 = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder dec(QStringDecoder::Utf8, utf16);
        text = dec(QByteArrayView(bytes).sliced(3));
        return true;
    }
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE, utf16);
        text = dec(bytes.mid(2));
        return true;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE, utf16);
        text = dec(bytes.mid(2));
        return true;
    }
    return false;
}

} // namespace

namespace {

bool IsContinuation(unsigned char b) {
    return b >= 0x80 && b <= 0xBF;
}

bool ValidUtf8(QByteArrayView Bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString probe = utf8(Bytes);
    return !utf8.hasError();
}

bool IsAscii(QByteArrayView Bytes) {
    for (char c : Bytes)
        if ((unsigned char)c >= 0x80) return false;
    return true;
}

// The length of an unfinished UTF-8 sequence at the end of Bytes (a lead byte and fewer
// continuation bytes than it asks for, each allowed where it stands); 0 when there is none.
qsizetype CutSequenceAtEnd(QByteArrayView Bytes) {
    const qsizetype n = Bytes.size();
    for (qsizetype tail = 1; tail <= 3 && tail <= n; ++tail) {
        const auto lead = (unsigned char)Bytes[n - tail];
        if (IsContinuation(lead)) continue;
        const int need = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
        if (tail >= need) return 0;
        if (tail >= 2) {
            // The second byte's range is narrower after these leads (no overlong forms, no
            // surrogates, nothing past U+10FFFF).
            const auto second = (unsigned char)Bytes[n - tail + 1];
            const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high) return 0;
        }
        return tail;
    }
    return 0;
}

// The line (from 1) of Text's character at Index (-1: the end of Text), lines ending at CR, LF or
// CR LF.
int LineAt(QStringView Text, qsizetype Index) {
    if (Index < 0) Index = Text.size();
    int line = 1;
    for (qsizetype i = 0; i < Index; ++i)
        if (Text[i] == u'\n' || (Text[i] == u'\r' && (i + 1 >= Text.size() || Text[i + 1] != u'\n'))) ++line;
    return line;
}

// The UTF-16 code units of Bytes as they stand, unchecked; an odd last byte is left out.
String Utf16Units(QByteArrayView Bytes, bool Little) {
    String out(Bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto a = uchar(Bytes[2 * i]), b = uchar(Bytes[2 * i + 1]);
        out[i] = QChar(Little ? char16_t(a | (b << 8)) : char16_t(b | (a << 8)));
    }
    return out;
}

// Where UTF-16 text read from Bytes (its mark left out) stops being text: the first surrogate
// without its partner or NUL character, else the character an odd last byte was cut from. The
// line of it goes to BadLine; false when the text is whole.
bool FindUtf16Fault(QByteArrayView Bytes, bool Little, const String& Text, TTextFault& Why, int& BadLine) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || c.isNull()) {
            Why = c.isNull() ? TTextFault::NulCharacter : TTextFault::LoneSurrogate;
            BadLine = LineAt(Text, i);
            return true;
        }
    }
    if (Bytes.size() % 2 == 0) return false;
    Why = TTextFault::OddLength;
    // The half of a CR LF's LF stays on the CR's line.
    const auto last = uchar(Bytes.back());
    const bool lf = Little ? last == 0x0A : last == 0x00;
    BadLine = lf && Text.endsWith(u'\r') ? LineAt(Text, Text.size() - 1) : LineAt(Text, -1);
    return true;
}

enum class Utf16Reading { Text, Faulty, NotUtf16 };

// Whether a UTF-16 code unit can stand in a text file: no control character but tab and the line
// breaks, nothing private, unassigned or a noncharacter. NUL characters and surrogates are
// judged apart (FindUtf16Fault).
bool IsTextUnit(char16_t u) {
    if (u == 0 || u == u'\t' || u == u'\r' || u == u'\n' || QChar::isSurrogate(u)) return true;
    switch (QChar::category(char32_t(u))) {
    case QChar::Other_Control:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return !QChar::isNonCharacter(char32_t(u));
    }
}

struct Utf16Try {
    Utf16Reading How = Utf16Reading::NotUtf16;
    String Text;
    TTextFault Why{};
    int BadLine = 0;
    qsizetype Near = 0; // characters below U+0800
};

// Bytes read as UTF-16 in one byte order. Not UTF-16 when a character is none a text holds, when
// all are NUL, or when the bytes hold a CR byte followed by an LF byte outside the reading's line
// breaks at least as often as the reading has line-break characters: those are the line ends of
// text in the code page or UTF-8 (a stray NUL may make one of them a break). In UTF-16 text the
// two bytes stand side by side only inside a few letters of a few scripts.
Utf16Try TryUtf16(const QByteArray& Bytes, bool Little) {
    Utf16Try r;
    const String text = Utf16Units(Bytes, Little);
    qsizetype breaks = 0;
    bool character = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!IsTextUnit(u)) return r;
        if (u == u'\r' || u == u'\n') ++breaks;
        if (u != 0) character = true;
        if (u < 0x800) ++r.Near;
    }
    const auto isBreak = [&](qsizetype Byte) {
        const qsizetype unit = Byte / 2;
        return unit < text.size() && (text[unit] == u'\r' || text[unit] == u'\n');
    };
    qsizetype strayEnds = 0;
    for (qsizetype i = Bytes.indexOf("\r\n"); i >= 0; i = Bytes.indexOf("\r\n", i + 1))
        if (!isBreak(i) && !isBreak(i + 1)) ++strayEnds;
    // Nothing but NULs is no text in any encoding.
    if (!character || (strayEnds > 0 && strayEnds >= breaks)) return r;
    r.How = FindUtf16Fault(Bytes, Little, text, r.Why, r.BadLine) ? Utf16Reading::Faulty : Utf16Reading::Text;
    if (r.How == Utf16Reading::Text) r.Text = text;
    return r;
}

// UTF-16 without a mark (the bytes hold a NUL, which no text in the code page or UTF-8 does).
// The layout of the bytes decides, not a share of NULs: each byte order is tried, and a reading
// that holds a character no text holds is none. Of two readings, the one with more characters
// below U+0800 is taken: every line's ASCII name and '=', Latin, Greek, Cyrillic, Hebrew and
// Arabic letters are there, and read in the other byte order they land far above it; then a
// whole reading before a faulty one, then little-endian. Text that reads as UTF-16 but is cut to
// an odd length, or holds a lone surrogate or a NUL character, is Faulty with Why and BadLine.
Utf16Reading ReadUnmarkedUtf16(const QByteArray& Bytes, String& Text, TTextFault& Why, int& BadLine) {
    Utf16Try le = TryUtf16(Bytes, true);
    Utf16Try be = TryUtf16(Bytes, false);
    const auto better = [](const Utf16Try& a, const Utf16Try& b) {
        if (b.How == Utf16Reading::NotUtf16) return true;
        if (a.How == Utf16Reading::NotUtf16) return false;
        if (a.Near != b.Near) return a.Near > b.Near;
        return a.How == Utf16Reading::Text || b.How == Utf16Reading::Faulty;
    };
    Utf16Try& r = better(le, be) ? le : be;
    if (r.How == Utf16Reading::Text) Text = r.Text;
    if (r.How == Utf16Reading::Faulty) {
        Why = r.Why;
        BadLine = r.BadLine;
    }
    return r.How;
}

enum class Unmarked { Text, NotText };

// Bytes without a byte-order mark. NUL bytes are UTF-16 (or nothing that can be read as text);
// otherwise valid UTF-8 is UTF-8, also when only a sequence cut at the very end spoils it (a
// file cut short) as long as some other character needed more than one byte; anything else is
// Windows-1251.
Unmarked DecodeUnmarked(const QByteArray& Bytes, String& Text) {
    if (Bytes.contains('\0')) {
        TTextFault why{};
        int line = 0;
        return ReadUnmarkedUtf16(Bytes, Text, why, line) == Utf16Reading::Text ? Unmarked::Text
                                                                               : Unmarked::NotText;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Text = utf8(Bytes);
    if (!utf8.hasError()) return Unmarked::Text;
    if (const qsizetype cut = CutSequenceAtEnd(Bytes)) {
        const QByteArrayView head = QByteArrayView(Bytes).first(Bytes.size() - cut);
        if (!IsAscii(head) && ValidUtf8(head)) {
            Text = QString::fromUtf8(head);
            return Unmarked::Text;
        }
    }
    Text = FromAnsiBytes(Bytes);
    return Unmarked::Text;
}

} // namespace

String DecodeText(const QByteArray& bytes) {
    String text;
    if (DecodeByBom(bytes, text)) return text;
    if (DecodeUnmarked(bytes, text) == Unmarked::Text) return text;
    // NULs that are no UTF-16: every byte a character, as the code page or UTF-8 gives it.
    if (ValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return FromAnsiBytes(bytes);
}

namespace {

// UTF-8 after its mark; false with the line of the first invalid byte. A line break is never part
// of a multi-byte sequence, so the lines can be checked one by one.
bool DecodeUtf8Strict(const QByteArray& Bytes, String& Text, int& BadLine) {
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    int line = 1;
    qsizetype start = 3;
    Text.clear();
    while (start <= Bytes.size()) {
        qsizetype end = start;
        while (end < Bytes.size() && Bytes[end] != '\r' && Bytes[end] != '\n')
            ++end;
        QStringDecoder utf8(QStringDecoder::Utf8, flags);
        Text += utf8(QByteArrayView(Bytes).sliced(start, end - start));
        if (utf8.hasError()) {
            BadLine = line;
            Text.clear();
            return false;
        }
        if (end == Bytes.size()) break;
        qsizetype next = end + 1;
        if (Bytes[end] == '\r' && next < Bytes.size() && Bytes[next] == '\n') ++next;
        Text += QString::fromLatin1(Bytes.constData() + end, next - end);
        start = next;
        ++line;
    }
    return true;
}

// UTF-16 after its mark.
bool DecodeUtf16Strict(const QByteArray& Bytes, bool LittleEndian, String& Text, int& BadLine,
                       TTextFault& Why) {
    const QByteArrayView body = QByteArrayView(Bytes).sliced(2);
    Text = Utf16Units(body, LittleEndian);
    if (!FindUtf16Fault(body, LittleEndian, Text, Why, BadLine)) return true;
    Text.clear();
    return false;
}

} // namespace

bool DecodeTextStrict(const QByteArray& Bytes, String& Text, int& BadLine, TTextFault* Fault) {
    const auto refuse = [&](TTextFault Why, int Line) {
        Text.clear();
        BadLine = Line;
        if (Fault) *Fault = Why;
        return false;
    };
    TTextFault why = TTextFault::BadBytes;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        if (!DecodeUtf8Strict(Bytes, Text, BadLine)) return refuse(TTextFault::BadBytes, BadLine);
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        if (!DecodeUtf16Strict(Bytes, Bytes[0] == '\xFF', Text, BadLine, why)) return refuse(why, BadLine);
    } else if (Bytes.contains('\0')) {
        switch (ReadUnmarkedUtf16(Bytes, Text, why, BadLine)) {
        case Utf16Reading::Text:
            break;
        case Utf16Reading::Faulty:
            return refuse(why, BadLine);
        case Utf16Reading::NotUtf16:
            return refuse(TTextFault::NotText,
                          LineAt(QString::fromLatin1(Bytes.left(Bytes.indexOf('\0'))), -1));
        }
    } else {
        DecodeUnmarked(Bytes, Text);
    }
    // A NUL is no character of a text file; a name lookup would pass over it.
    if (const qsizetype nul = Text.indexOf(QChar(0)); nul >= 0)
        return refuse(TTextFault::NulCharacter, LineAt(Text, nul));
    return true;
}

QByteArray EncodeAnsiOrUtf8(const String& Text) {
    const QByteArray ansi = ToAnsi(Text);
    if (DecodeText(ansi) == Text) return ansi;
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
}
