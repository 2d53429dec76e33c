// Text encodings: the ANSI code page (Windows-1251), ASCII, UTF-8 and UTF-16.

#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <QStringDecoder>

namespace {
// The five encodings are objects of static storage; each accessor below returns a pointer to one
// of them, so repeated calls give the same pointer and the result must never be deleted.
const TEncoding kAnsi(TEncoding::ekAnsi);
const TEncoding kASCII(TEncoding::ekASCII);
const TEncoding kUTF8(TEncoding::ekUTF8);
const TEncoding kUnicode(TEncoding::ekUnicode);
const TEncoding kBigEndian(TEncoding::ekBigEndianUnicode);
} // namespace

// The default is the ANSI code page, not UTF-8.
const TEncoding* TEncoding::Default() {
    return &kAnsi;
}
const TEncoding* TEncoding::ASCII() {
    return &kASCII;
}
const TEncoding* TEncoding::UTF8() {
    return &kUTF8;
}
const TEncoding* TEncoding::Unicode() {
    return &kUnicode;
}
const TEncoding* TEncoding::BigEndianUnicode() {
    return &kBigEndian;
}

QByteArray TEncoding::GetBytes(const String& S) const {
    switch (FKind) {
    case ekAnsi:
        return ToAnsi(S);
    // Works per UTF-16 code unit, so a character outside the basic plane, stored as a surrogate
    // pair, becomes two '?' rather than one.
    case ekASCII: {
        QByteArray out;
        out.reserve(S.size());
        for (QChar c : S)
            out.append(c.unicode() < 128 ? char(c.unicode()) : '?');
        return out;
    }
    case ekUTF8:
        return S.toUtf8();
    case ekUnicode:
    case ekBigEndianUnicode: {
        QByteArray out;
        // Two bytes per code unit, with surrogates copied as they are: U+0416 gives 0x16,0x04 for
        // ekUnicode and 0x04,0x16 for the big-endian kind. No preamble is added here.
        out.resize(S.size() * 2);
        for (qsizetype i = 0; i < S.size(); ++i) {
            const char16_t u = S[i].unicode();
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            out[2 * i] = FKind == ekUnicode ? lo : hi;
            out[2 * i + 1] = FKind == ekUnicode ? hi : lo;
        }
        return out;
    }
    }
    // Reached only for a kind that none of the cases names.
    return QByteArray();
}

String TEncoding::GetString(const QByteArray& Bytes) const {
    switch (FKind) {
    case ekAnsi:
        return FromAnsiBytes(Bytes);
    case ekASCII: {
        String out;
        out.reserve(Bytes.size());
        // Each byte from 0x80 up turns into '?', so decoding is lossy, one character per byte.
        for (char c : Bytes)
            out.append(uchar(c) < 128 ? QChar(uchar(c)) : QChar('?'));
        return out;
    }
    case ekUTF8: {
        // A mark the caller left in is text, as in the UTF-16 encodings.
        QStringDecoder dec(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return dec(Bytes);
    }
    case ekUnicode:
    case ekBigEndianUnicode: {
        String out;
        // An odd trailing byte is dropped: 5 bytes give 2 characters.
        out.resize(Bytes.size() / 2);
        for (qsizetype i = 0; i < out.size(); ++i) {
            const uchar a = uchar(Bytes[2 * i]), b = uchar(Bytes[2 * i + 1]);
            out[i] = QChar(FKind == ekUnicode ? char16_t(a | (b << 8)) : char16_t(b | (a << 8)));
        }
        return out;
    }
    }
    return String();
}

// Empty for ANSI and ASCII, so DetectBOM can never return those two, and putting the preamble
// before the bytes adds nothing for them.
QByteArray TEncoding::GetPreamble() const {
    switch (FKind) {
    case ekUTF8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case ekUnicode:
        return QByteArray("\xFF\xFE", 2);
    case ekBigEndianUnicode:
        return QByteArray("\xFE\xFF", 2);
    default:
        return QByteArray();
    }
}

String TEncoding::EncodingName() const {
    switch (FKind) {
    case ekAnsi:
        return QStringLiteral("windows-1251");
    case ekASCII:
        return QStringLiteral("us-ascii");
    case ekUTF8:
        return QStringLiteral("utf-8");
    case ekUnicode:
        return QStringLiteral("utf-16");
    case ekBigEndianUnicode:
        return QStringLiteral("unicodeFFFE");
    }
    return String();
}

const TEncoding* TEncoding::DetectBOM(const QByteArray& Buffer, int& PreambleSize) {
    // Only the encodings that have a preamble are tried, and a buffer shorter than a mark cannot
    // match it. PreambleSize is set on both paths, to 0 when the result is null.
    for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
        const QByteArray p = e->GetPreamble();
        if (Buffer.startsWith(p)) {
            PreambleSize = int(p.size());
            return e;
        }
    }
    PreambleSize = 0;
    return nullptr;
}
