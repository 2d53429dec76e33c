/*
 * Tests message lookup, the printf-style formatter, and message boxes. Messages come from the
 * [Msg] section, whose name is matched case-insensitively. GetMsg loads that section lazily on its
 * first call, and after that only LoadLanguage reads the file again. FormatPrintf fills a format
 * from a TVarRec list, and SameConversions decides whether a translated format takes the same
 * arguments as the built-in one. GetMsgFmt uses that decision to choose which format to fill.
 * FreeLanguage and SetMessageBoxHook reset shared global state around each fixture test, so the
 * hook captures boxes instead of showing them.
 */
#include "lib/lang/LangUnit.h"

#include "platform/classes/Classes.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets an empty directory as the executable's directory and a fresh message list.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetLanguageDir(Dir.path());
        // Drops any list loaded earlier, so the lazy first load happens in this test's directory.
        FreeLanguage();
    }
    void TearDown() override {
        FreeLanguage();
        SetLanguageDir(String());
        SetMessageBoxHook(nullptr);
    }
    void WriteFile(const QByteArray& bytes, const char* name = "SetupKvt.ini") {
        QFile f(Dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir Dir;
};

// The first GetMsg counts as a load even when no file exists, which is why a file written
// afterwards is ignored.
TEST_F(LangTest, WithoutFileDefaultsAndTheFileIsNotLookedForAgain) {
    EXPECT_FALSE(LanguageLoaded());
    EXPECT_EQ(GetMsg("DeviceOpenError", "Ошибка"), "Ошибка");
    EXPECT_TRUE(LanguageLoaded());
    // A file that appears later is read only by an explicit load.
    WriteFile("[Msg]\r\nDeviceOpenError=Open error\r\n");
    EXPECT_EQ(GetMsg("DeviceOpenError", "Ошибка"), "Ошибка");
    LoadLanguage("SetupKvt.ini");
    EXPECT_EQ(GetMsg("DeviceOpenError", "Ошибка"), "Open error");
}

// Shows the lookup rules: keys and values are trimmed and matched case-insensitively. With
// duplicate keys the first one wins. An empty value falls back to the default.
TEST_F(LangTest, KeyLookupRules) {
    WriteFile("[Other]\r\nA=other section\r\n"
              "[msg]\r\n"
              "Empty=\r\n"
              "  Spaced  =  value with blanks  \r\n"
              "Twice=first\r\n"
              "TWICE=second\r\n"
              "deviceopenerror=lower case key\r\n"
              "Quoted=\"   #.## мг/л\"\r\n"
              "Inner=say \"hi\"\r\n"
              "Twofold=\"\"x\"\"\r\n");
    EXPECT_EQ(GetMsg("Empty", "dflt"), "dflt");
    EXPECT_EQ(GetMsg("Spaced", "dflt"), "value with blanks");
    EXPECT_EQ(GetMsg("twice", "dflt"), "first");
    EXPECT_EQ(GetMsg("DeviceOpenError", "dflt"), "lower case key");
    EXPECT_EQ(GetMsg("A", "dflt"), "dflt"); // other sections are not messages
    EXPECT_EQ(GetMsg("Missing", "dflt"), "dflt");
    // One pair of surrounding quotes goes, so that a text can keep its leading blanks.
    EXPECT_EQ(GetMsg("Quoted", "dflt"), QStringLiteral("   #.## мг/л"));
    EXPECT_EQ(GetMsg("Inner", "dflt"), QStringLiteral("say \"hi\""));
    // Only the outermost pair of quotes is removed, so two doubled quotes leave one pair around x.
    EXPECT_EQ(GetMsg("Twofold", "dflt"), QStringLiteral("\"x\""));
}

// Each load replaces the whole list. Old disappears once the second file is loaded, and a missing
// file empties the list.
TEST_F(LangTest, ReloadReplacesTheListAndEncodingsAreRead) {
    // Windows-1251 without a BOM: "Ошибка".
    WriteFile(QByteArray("[Msg]\r\nK=\xCE\xF8\xE8\xE1\xEA\xE0\r\nOld=1\r\n"));
    EXPECT_EQ(GetMsg("K", "x"), "Ошибка");
    // This file starts with a UTF-8 byte order mark and uses bare newlines instead of CR LF.
    WriteFile(QByteArray("\xEF\xBB\xBF[Msg]\nK=Ошибка UTF-8\n"));
    LoadLanguage("SetupKvt.ini");
    EXPECT_EQ(GetMsg("K", "x"), "Ошибка UTF-8");
    EXPECT_EQ(GetMsg("Old", "gone"), "gone");
    // Another name in the same directory; a missing file gives an empty list.
    LoadLanguage("missing.ini");
    EXPECT_EQ(GetMsg("K", "x"), "x");
}

TEST_F(LangTest, DefaultDirectoryIsTheExecutables) {
    SetLanguageDir(String());
    EXPECT_EQ(LanguageDir(), QCoreApplication::applicationDirPath() + "/");
}

TEST(FormatPrintfTest, Conversions) {
    struct Case {
        const char* Fmt;
        std::vector<TVarRec> Args;
        const char* Expected;
    };
    // Worked cases: %u of -1 gives 4294967295, which is 2^32-1, so the value is taken as 32-bit
    // unsigned. FromScaled(INT64_MAX) prints as 922337203685477.5807, a fixed scale of four
    // decimals. %lld of 5000000000000009999 keeps 500000000000000 and drops the .9999 without
    // rounding. %*d takes its width, 4, from the argument list.
    const Case cases[] = {
        {"Ошибка открытия устройства (%ld)!", {2}, "Ошибка открытия устройства (2)!"},
        {"%d + %s", {-5, "x"}, "-5 + x"},
        {"%2.2f мг/л", {0.5}, "0.50 мг/л"},
        {"[%5d|%-4s|%03d]", {42, "ab", 7}, "[   42|ab  |007]"},
        {"%.2X %x %o", {255, 255, 8}, "FF ff 10"},
        {"%u", {-1}, "4294967295"},
        {"100%% %c", {65}, "100% A"},
        {"%.1s|%*d", {"abc", 4, 9}, "a|   9"},
        {"%d %d", {1}, "1 0"}, // a missing argument is 0
        {"%s", {12}, "12"},    // a number where text is asked for
        {"%d", {"17"}, "17"},  // and text where a number is
        {"%d%%", {}, "0%"},
        {"no conversion", {1, 2}, "no conversion"},
        {"trailing %", {1}, "trailing %"}, // malformed: shown as it stands
        // Currency arguments keep every digit, whatever the conversion.
        {"%.4f|%s", {Currency::FromScaled(INT64_MAX), Currency::FromScaled(INT64_MAX)},
         "922337203685477.5807|922337203685477.5807"},
        {"%lld", {Currency::FromScaled(5000000000000009999)}, "500000000000000"},
        {"%f|%.6f", {Currency::FromScaled(-1), Currency::FromScaled(12345678901234567)},
         "-0.000100|1234567890123.456700"},
        {"[%+09.2f|%-7.1f|% .0f|%#.0f]",
         {Currency::FromScaled(-12345), Currency::FromScaled(1250), Currency::FromScaled(25000),
          Currency::FromScaled(35000)},
         "[-00001.23|0.1    | 2|4.]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPrintf(QString::fromUtf8(c.Fmt), c.Args), QString::fromUtf8(c.Expected)) << c.Fmt;
    // No buffer limit.
    String longText(100000, u'ж');
    // 100000 characters plus the two angle brackets.
    EXPECT_EQ(FormatPrintf("<%s>", {longText}).size(), 100002);
}

// Conversions are compared by kind and order. Width, precision and length modifiers such as l are
// ignored. A %n, a * width or a stray trailing % makes the formats differ.
TEST(FormatPrintfTest, SameConversions) {
    EXPECT_TRUE(SameConversions("Open error (%ld)!", "Ошибка (%d)"));
    EXPECT_TRUE(SameConversions("%2.2f and %s", "%.3f и %10s"));
    EXPECT_TRUE(SameConversions("none", "нет"));
    EXPECT_FALSE(SameConversions("%s", "%d"));
    EXPECT_FALSE(SameConversions("%d %d", "%d"));
    EXPECT_FALSE(SameConversions("%d", "%d %n"));
    EXPECT_FALSE(SameConversions("%d", "%*d"));
    EXPECT_FALSE(SameConversions("%d", "%d%"));
}

// Each rejected translation falls back to the built-in format: %s where %d is expected, an extra
// %d, a %n, or an empty value.
TEST_F(LangTest, GetMsgFmtUsesTheTranslationOnlyWhenItTakesTheSameArguments) {
    WriteFile("[Msg]\r\n"
              "Good=Event no. %d of %s\r\n"
              "TextForNumber=Event %s\r\n"
              "Extra=Event %d %d\r\n"
              "Writes=Event %d%n\r\n"
              "Empty=\r\n");
    EXPECT_EQ(GetMsgFmt("Good", "Событие %d из %s", 3, "x"), "Event no. 3 of x");
    EXPECT_EQ(GetMsgFmt("TextForNumber", "Событие %d", 3), "Событие 3");
    EXPECT_EQ(GetMsgFmt("Extra", "Событие %d", 3), "Событие 3");
    EXPECT_EQ(GetMsgFmt("Writes", "Событие %d", 3), "Событие 3");
    EXPECT_EQ(GetMsgFmt("Empty", "Событие %d", 3), "Событие 3");
    EXPECT_EQ(GetMsgFmt("Missing", "Таймер на %d.%d сек", 6, 3), "Таймер на 6.3 сек");
}

// A null list, a missing name and an empty value all return the default. Names are matched without
// regard to case.
TEST(GetLangValueTest, AbsentMissingEmpty) {
    TStringList list;
    list.Add("Caption=Text");
    list.Add("Blank=");
    EXPECT_EQ(GetLangValue(nullptr, "Caption", "d"), "d");
    EXPECT_EQ(GetLangValue(&list, "caption", "d"), "Text");
    EXPECT_EQ(GetLangValue(&list, "Blank", "d"), "d");
    EXPECT_EQ(GetLangValue(&list, "Other", "d"), "d");
}

// Flags follow the Windows MessageBox values. 16 is the error icon and gets the source unit and
// line appended after a bare CR. 48, 64 and 36 (question icon plus Yes/No) show the text
// unchanged.
TEST_F(LangTest, ShowMsgBoxAddsTheSourceOnlyToErrorBoxes) {
    String shownText, shownCaption;
    UINT shownFlags = 0;
    SetMessageBoxHook([&](const String& t, const String& c, UINT f) {
        shownText = t;
        shownCaption = c;
        shownFlags = f;
        // Returning IDYES for 36 shows that ShowMsgBox passes the hook's result through to its
        // caller.
        return f == 36 ? IDYES : IDOK;
    });
    EXPECT_EQ(ShowMsgBox("Ошибка", "X", 16, "MainUnit", 550), IDOK);
    EXPECT_EQ(shownText, "Ошибка\r(MainUnit: 550)");
    EXPECT_EQ(shownCaption, "X");
    EXPECT_EQ(shownFlags, 16u);
    for (int flags : {48, 64, 36}) {
        int r = ShowMsgBox("Ошибка", "X", flags, "MainUnit", 550);
        EXPECT_EQ(shownText, "Ошибка") << flags;
        EXPECT_EQ(shownFlags, UINT(flags));
        EXPECT_EQ(r, flags == 36 ? IDYES : IDOK);
    }
}

} // namespace
