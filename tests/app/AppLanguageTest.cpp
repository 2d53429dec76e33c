// The tool's language: Qt's standard dialogs in Russian, and the Russian formats where the system
// locale names no language (the suite runs under LANG=C.UTF-8).

#include "AppFixture.h"

#include "app/AppLanguage.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>

TEST_F(AppTest, QtDialogsSpeakRussianAndACLocaleTakesRussianFormats) {
    if (QLocale::system().language() != QLocale::C) GTEST_SKIP() << "needs a C system locale";
    SetFormatSettings(TFormatSettings::Create()); // what a C locale gives without the tool's choice
    const TDateTime when = EncodeDate(2026, 12, 10) + EncodeTime(18, 30, 9, 0);
    EXPECT_EQ(DateToStr(when).toStdString(), "12/10/2026");

    ASSERT_TRUE(UseRussianLanguage()) << "Qt's Russian translations (qt6-translations-l10n) are missing";
    EXPECT_EQ(DateToStr(when).toStdString(), "10.12.2026");
    EXPECT_EQ(TimeToStr(when).toStdString(), "18:30:09");
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 10), QLocale::ShortFormat).toStdString(), "10.12.2026");
    // The file dialogs and their overwrite question.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As").toStdString(), "Сохранить как");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                  .toStdString(),
              "%1 уже существует.\nЗаменить его?");

    // The clock question shows the window's formats; its own text stays as it is, typo included.
    form->NowFn = [when] { return when; };
    answers.push_back(IDNO);
    form->DevTimeSyncButtonClick(nullptr);
    EXPECT_EQ(OnlyBox().Text.toStdString(),
              "Синхронизировать дату (10.12.2026) и время (18:30:09) подключенного устрйства с ПК?");
    QLocale::setDefault(QLocale::c());
}

// The language file is read as the settings files are: one whose bytes do not fit its byte-order
// mark is no file (the built-in texts stay, in the messages and in the windows), and standard
// error names the line; the same file without the bad line is read.
TEST_F(AppTest, LanguageFileWithBytesThatDoNotFitItsMarkIsNotRead) {
    const QString path = dir.filePath(QString::fromLatin1(LanguageFileName));
    const QByteArray good =
        QStringLiteral("[Msg]\r\nCommonName=Прибор\r\n[Wiegant26Form]\r\nWiegant26Form=Карта\r\n").toUtf8();
    for (const bool bad : {true, false}) {
        SCOPED_TRACE(bad ? "a Windows-1251 byte on line 5" : "valid UTF-8");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("\xEF\xBB\xBF" + good + (bad ? "\xC0\r\n" : "\r\n"));
        f.close();
        FreeLanguage();
        testing::internal::CaptureStderr();
        const String common = GetMsg("CommonName", "Устройство");
        NewWindows();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(common, bad ? QStringLiteral("Устройство") : QStringLiteral("Прибор"));
        EXPECT_EQ(Wiegant26Form->Caption(), bad ? QStringLiteral("Wiegant-26") : QStringLiteral("Карта"));
        if (bad)
            EXPECT_NE(err.find("Строка 5: байты, недопустимые в кодировке"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

// A language file without a byte-order mark is read as it was saved: UTF-16 whose mark was left
// out, and UTF-8 cut inside its last letter, give their texts; NULs that are no UTF-16 are no
// file.
TEST_F(AppTest, LanguageFileWithoutAMarkIsReadAsItWasSaved) {
    const QString path = dir.filePath(QString::fromLatin1(LanguageFileName));
    const QString text =
        QStringLiteral("[Msg]\r\nCommonName=Прибор\r\n[Wiegant26Form]\r\nWiegant26Form=Карта\r\n");
    const auto utf16 = [&](bool little) {
        QByteArray b;
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Common;
        const char* Caption;
    };
    const Case cases[] = {
        {"UTF-16 LE", utf16(true), "Прибор", "Карта"},
        {"UTF-16 BE", utf16(false), "Прибор", "Карта"},
        {"UTF-8 cut in its last letter", text.toUtf8().chopped(3), "Прибор", "Карт"},
        {"padded with NULs", text.toUtf8() + QByteArray(5, '\0'), "Устройство", "Wiegant-26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        FreeLanguage();
        testing::internal::CaptureStderr();
        const String common = GetMsg("CommonName", "Устройство");
        NewWindows();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(common.toStdString(), c.Common);
        EXPECT_EQ(Wiegant26Form->Caption().toStdString(), c.Caption);
    }
}

// A UTF-16 language file that cannot be read is refused naming the line where it stops being
// text and what is wrong there, not as a file that is no text at all: a file cut to an odd
// length (its last line), a lone surrogate, a NUL character. The built-in texts stay.
TEST_F(AppTest, RefusedUtf16LanguageFileNamesTheLineAndWhy) {
    const QString head = QStringLiteral("[Msg]\r\nCommonName=Прибор\r\n");
    const auto utf16 = [](const QString& text, bool little) {
        QByteArray b;
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
    };
    const Case cases[] = {
        {"cut to an odd length", utf16(head + QStringLiteral("DeviceMsgCaption=Блок"), true).chopped(1),
         "Строка 3: файл в UTF-16 обрезан посреди символа (нечётное число байтов)."},
        {"a lone surrogate on line 3",
         utf16(head + QStringLiteral("DeviceMsgCaption=") + QChar(0xDC00) + QStringLiteral("\r\n"), false),
         "Строка 3: половина суррогатной пары UTF-16 без второй половины."},
        {"a NUL character on line 2", utf16(QStringLiteral("[Msg]\r\nCommonName=") + QChar(0) + "\r\n", true),
         "Строка 2: нулевой символ (NUL) внутри текста."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Standard error names a file once: each case has its own.
        const QString caseDir = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(QDir().mkpath(caseDir));
        SetLanguageDir(caseDir);
        QFile f(QDir(caseDir).filePath(QString::fromLatin1(LanguageFileName)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        FreeLanguage();
        testing::internal::CaptureStderr();
        const String common = GetMsg("CommonName", "Устройство");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(common.toStdString(), "Устройство");
        EXPECT_NE(err.find(c.Reason), std::string::npos) << err;
        EXPECT_EQ(err.find("не является текстом"), std::string::npos) << err;
    }
}
