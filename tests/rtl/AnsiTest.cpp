#include "platform/rtl/AnsiText.h"
#include "platform/rtl/SysUtils.h"
#include "rtl/SysUtilsTestPrint.h"

#include <gtest/gtest.h>

namespace {

TEST(Ansi, Windows1251RoundTripsAndUnmappable) {
    const String text = QString::fromUtf8("Привет, Ёё № – «x» €");
    const AnsiString bytes = ToAnsi(text);
    EXPECT_EQ(bytes, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8 \xB9 \x96 \xABx\xBB \x88"));
    EXPECT_EQ(FromAnsi(bytes), text);
    // Every byte maps to one character and back.
    for (int b = 1; b < 256; ++b) {
        const char c = char(b);
        const String s = FromAnsi(&c, 1);
        ASSERT_EQ(s.size(), 1) << b;
        EXPECT_EQ(ToAnsi(s), QByteArray(1, c)) << b;
    }
    EXPECT_EQ(ToAnsi(QString::fromUtf8("日é\U0001F600")), "????"); // a surrogate pair is two characters
}

TEST(Ansi, NulEndsTheText) {
    EXPECT_EQ(FromAnsi("ab\0cd", 5), "ab");
    EXPECT_EQ(FromAnsi(QByteArray("ab\0cd", 5)), "ab");
    EXPECT_EQ(FromAnsiZ("\xC0\xE1"), QString::fromUtf8("Аб"));
    EXPECT_EQ(FromAnsiZ(nullptr), "");
    EXPECT_EQ(FromAnsi(nullptr, 3), "");
}

TEST(Ansi, DecodeTextByBomThenUtf8ThenCodePage) {
    const String ru = QString::fromUtf8("Ключ=Значение");
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBF") + ru.toUtf8()), ru);
    QByteArray le("\xFF\xFE");
    for (QChar c : ru)
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    EXPECT_EQ(DecodeText(le), ru);
    QByteArray be("\xFE\xFF");
    for (QChar c : ru)
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    EXPECT_EQ(DecodeText(be), ru);
    EXPECT_EQ(DecodeText(ru.toUtf8()), ru);
    EXPECT_EQ(DecodeText(ToAnsi(ru)), ru);
    EXPECT_EQ(DecodeText(QByteArray("plain")), "plain");
    EXPECT_EQ(DecodeText(QByteArray()), "");
}

QByteArray Utf16(const String& s, bool little, bool mark) {
    QByteArray b = mark ? QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") : QByteArray();
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        b.append(little ? lo : hi).append(little ? hi : lo);
    }
    return b;
}

// Files without a byte-order mark: NUL bytes mean UTF-16 (or no text at all), a UTF-8 sequence
// cut at the very end is left out, and only text that decodes cleanly is taken.
TEST(Ansi, UnmarkedFilesReadAsTheyWereWritten) {
    const String lines = QString::fromUtf8("DevSerialLabeledEdit=777\r\nDevText1Part1Edit=Готов\r\n");
    const QByteArray utf8 = QString::fromUtf8("Ключ=Значение").toUtf8();
    const String czech = QString::fromUtf8("A=čččččččččč\r\nB=ЊЊЊЊЊЊЊЊЊЊ\r\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        String Text;    // what both readers give, when the strict one takes it
        int BadLine;    // 0: taken
        TTextFault Why; // when refused
    };
    const Case cases[] = {
        {"UTF-16 LE", Utf16(lines, true, false), lines, 0, {}},
        {"UTF-16 BE", Utf16(lines, false, false), lines, 0, {}},
        {"UTF-16 cut to an odd length", Utf16(lines, true, false).chopped(1), String(), 2,
         TTextFault::OddLength},
        // Letters whose code carries a line-break byte: č is 0D 01, Њ 0A 04 in little-endian.
        {"UTF-16 LE with č and Њ", Utf16(czech, true, false), czech, 0, {}},
        {"UTF-16 BE with č and Њ", Utf16(czech, false, false), czech, 0, {}},
        {"a file padded with NULs", QByteArray("A=1\r\nB=2\r\n") + QByteArray(6, '\0'), String(), 3,
         TTextFault::NotText},
        {"one NUL in code-page text of even length", QByteArray("A=1\r\nB=\xCF\0x\r\n", 12), String(), 2,
         TTextFault::NotText},
        {"one NUL inside code-page text", QByteArray("A=1\r\nB=\xCF\0\r\n", 11), String(), 2,
         TTextFault::NotText},
        {"UTF-8 cut inside a two-byte letter", utf8 + "\xD0", QString::fromUtf8("Ключ=Значение"), 0, {}},
        {"UTF-8 cut inside a three-byte sign", utf8 + "\xE2\x82", QString::fromUtf8("Ключ=Значение"), 0, {}},
        {"ASCII and a last code-page letter", QByteArray("A=\xD0"), QString::fromUtf8("A=Р"), 0, {}},
        {"a last byte that starts no sequence", utf8 + "\xE0\x80", FromAnsiBytes(utf8 + "\xE0\x80"), 0, {}},
        {"a cut sequence before the end", utf8 + "\xD0\r\n", FromAnsiBytes(utf8 + "\xD0\r\n"), 0, {}},
        {"UTF-8 mark and a NUL character",
         QByteArray("\xEF\xBB\xBF"
                    "A=1\r\nB=\0",
                    11),
         String(), 2, TTextFault::NulCharacter},
        {"UTF-16 mark and a NUL character", Utf16(QStringLiteral("A=1\nB=") + QChar(0), true, true), String(),
         2, TTextFault::NulCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        String text;
        int badLine = 0;
        TTextFault why = TTextFault::BadBytes;
        const bool taken = DecodeTextStrict(c.Bytes, text, badLine, &why);
        EXPECT_EQ(taken, c.BadLine == 0);
        if (taken) {
            EXPECT_EQ(text, c.Text);
            EXPECT_EQ(DecodeText(c.Bytes), c.Text);
        } else {
            EXPECT_EQ(badLine, c.BadLine);
            EXPECT_EQ(why, c.Why);
            EXPECT_TRUE(text.isEmpty());
        }
    }
}

// Both readers take the same text from a file, or the strict one refuses it.
void ExpectRead(const QByteArray& Bytes, const String& Text) {
    String text;
    int badLine = 0;
    EXPECT_TRUE(DecodeTextStrict(Bytes, text, badLine)) << "refused at line " << badLine;
    EXPECT_EQ(text, Text);
    EXPECT_EQ(DecodeText(Bytes), Text);
}

// UTF-16 without a mark is read as UTF-16 in either byte order whatever its language and length:
// one line without a line end whose letters hold a line-break byte (č is 0D 01, Њ 0A 04, 上 0A 4E
// in little-endian), text nearly all Cyrillic (few NUL bytes), letters whose low byte is NUL
// (Ѐ, 一), surrogate pairs, a single character. Windows-1251 and UTF-8 files hold no NUL and are
// never taken for UTF-16, whatever bytes they hold.
TEST(Ansi, UnmarkedUtf16WhateverItsLanguageAndLength) {
    String longCyrillic = QStringLiteral("Текст=");
    while (longCyrillic.size() < 3000)
        longCyrillic += QString::fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю. ");
    const String texts[] = {
        QString::fromUtf8("A=č"),
        QString::fromUtf8("A=Њ"),
        QString::fromUtf8("Њ=čč\r\nB=ЊЊ"),
        QString::fromUtf8("Ключ=Значение\r\nЁжик=Щётка\r\n"),
        longCyrillic,
        QString::fromUtf8("Ѐ=Ѐ"),
        QString::fromUtf8("Α=Ωμέγα\r\n"),
        QString::fromUtf8("א=שלום\n"),
        QString::fromUtf8("ك=مرحبا"),
        QString::fromUtf8("ക=കഊ\r\n"), // 0D 0A side by side in both byte orders
        QString::fromUtf8("名=中文上一\r\n"),
        QString::fromUtf8("名前=ひらがな\tカタカナ漢字"),
        QString::fromUtf8("A=\U0001F600\U0001F4A9"),
        QStringLiteral("A"),
        QStringLiteral("="),
    };
    for (const String& t : texts)
        for (bool little : {true, false}) {
            SCOPED_TRACE(t.left(20).toStdString() + (little ? " LE" : " BE"));
            ExpectRead(Utf16(t, little, false), t);
        }

    const String ru = QString::fromUtf8("Ключ=Значение «№ 5» – ещё\r\n");
    QByteArray everyByte = "A=";
    for (int b = 0x20; b < 0x100; ++b)
        everyByte += char(b);
    const struct {
        const char* Name;
        QByteArray Bytes;
        String Text;
    } singleByte[] = {
        {"Windows-1251", ToAnsi(ru), ru},
        {"every printable Windows-1251 byte", everyByte, FromAnsiBytes(everyByte)},
        {"Windows-1251 of even length with control bytes", QByteArray("A=\x04\xC0\x01\xE0"),
         FromAnsiBytes("A=\x04\xC0\x01\xE0")},
        {"UTF-8", ru.toUtf8(), ru},
        {"UTF-8 of CJK and emoji", QString::fromUtf8("名=中文\U0001F600").toUtf8(),
         QString::fromUtf8("名=中文\U0001F600")},
    };
    for (const auto& c : singleByte) {
        SCOPED_TRACE(c.Name);
        ExpectRead(c.Bytes, c.Text);
    }
}

// Files that hold NUL bytes but are no UTF-16 text, or UTF-16 text that is not whole: refused,
// naming the line and why.
TEST(Ansi, UnmarkedUtf16ThatIsNotWholeIsRefused) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        int BadLine;
        TTextFault Why;
    } cases[] = {
        {"Windows-1251 lines with a NUL", QByteArray("A=\xC0\xE1\r\nB=\xCF\0x\xE2\r\n", 14), 2,
         TTextFault::NotText},
        {"UTF-8 lines with a NUL", QByteArray("A=\xD0\x96\r\n\0B=1\r\n", 12), 2, TTextFault::NotText},
        {"Cyrillic UTF-16 cut to an odd length",
         Utf16(QString::fromUtf8("Ключ=Ж\r\nБ=Ё"), true, false).chopped(1), 2, TTextFault::OddLength},
        {"UTF-16 with half a surrogate pair",
         Utf16(QString::fromUtf8("A=ж\r\nB=") + QChar(0xD83D) + QStringLiteral("x"), true, false), 2,
         TTextFault::LoneSurrogate},
        {"UTF-16 with a NUL character", Utf16(QString::fromUtf8("Ж=1\r\n\r\nB=") + QChar(0), false, false), 3,
         TTextFault::NulCharacter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        String text;
        int badLine = 0;
        TTextFault why = TTextFault::BadBytes;
        EXPECT_FALSE(DecodeTextStrict(c.Bytes, text, badLine, &why));
        EXPECT_EQ(badLine, c.BadLine);
        EXPECT_EQ(why, c.Why);
    }
}

// A second byte-order mark after the first is a character of the text to both readers, in UTF-8
// as in UTF-16.
TEST(Ansi, ASecondMarkIsTextToBothReaders) {
    const String text = QString(QChar(0xFEFF)) + QString::fromUtf8("Ключ=1\r\n");
    ExpectRead("\xEF\xBB\xBF" + text.toUtf8(), text);
    ExpectRead(Utf16(text, true, true), text);
    ExpectRead(Utf16(text, false, true), text);
}

} // namespace
