// Message texts of the language file and the tool's message box.

#include "lib/lang/LangUnit.h"

#include "platform/classes/IniFiles.h"
#include "platform/rtl/AnsiText.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstdio>
#include <memory>

// GetMsg loads this file by name on its first look-up.
const char* const LanguageFileName = "SetupKvt.ini";

namespace {

struct MessageTable {
    std::unique_ptr<TStringList> Lines;
    // Lines keeps the section as read, and Index maps each folded key to a copy of its value.
    QHash<QString, QString> Index; // case-folded key -> value of its first line
};

std::unique_ptr<MessageTable>& Messages() {
    // Stays null until the first load. GetMsg loads on demand while it is null, which after
    // FreeLanguage means again.
    static std::unique_ptr<MessageTable> m;
    return m;
}

String& LanguageDirOverride() {
    static String dir;
    return dir;
}

String ExecutableDir() {
    // Messages are looked up during start-up, possibly before the application object exists.
    String dir;
    // applicationDirPath needs the application object. Without it, the directory comes from the
    // /proc/self/exe link, which exists on Linux.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return IncludeTrailingPathDelimiter(dir);
}

} // namespace

String LanguageDir() {
    const String& dir = LanguageDirOverride();
    return dir.isEmpty() ? ExecutableDir() : IncludeTrailingPathDelimiter(dir);
}

void SetLanguageDir(const String& Dir) {
    LanguageDirOverride() = Dir;
}

bool LanguageFileReadable(const String& Path) {
    QFile f(Path);
    // Any failure to open, not only a missing file, returns true and leaves the outcome to
    // TIniFile.
    if (!f.open(QIODevice::ReadOnly)) return true;
    String text;
    int badLine = 0;
    TTextFault why = TTextFault::BadBytes;
    if (DecodeTextStrict(f.readAll(), text, badLine, &why)) return true;
    // The set is static, so a reload after FreeLanguage does not print the same path again.
    static QSet<QString> reported;
    if (!reported.contains(Path)) {
        reported.insert(Path);
        // The built-in text is used because the table is not in place yet. A translated look-up
        // here would call GetMsg, which would start the load again.
        std::fprintf(stderr, "setupkvt: Файл языка '%s' не загружен. %s\n", qUtf8Printable(Path),
                     qUtf8Printable(TextFaultReason(why, badLine, false)));
        std::fflush(stderr);
    }
    return false;
}

void LoadLanguage(const String& FileName) {
    auto table = std::make_unique<MessageTable>();
    table->Lines = std::make_unique<TStringList>();
    try {
        // The platform's reader: a value in quotes loses one pair of them, so that a text
        // can keep its leading blanks.
        if (LanguageFileReadable(LanguageDir() + FileName)) {
            TIniFile ini(LanguageDir() + FileName);
            ini.ReadSectionValues(QStringLiteral("Msg"), table->Lines.get());
        }
    } catch (const Exception&) {
        table->Lines->Clear(); // an unreadable file is no file
    }
    for (int i = 0; i < table->Lines->Count(); ++i) {
        // Keys are trimmed and case-folded, and the first line wins. For example, "Title" and "
        // TITLE " both become "title", and only the first of them is kept. Blank keys are skipped.
        String key = table->Lines->Names(i).trimmed().toCaseFolded();
        if (!key.isEmpty() && !table->Index.contains(key))
            table->Index.insert(key, table->Lines->ValueFromIndex(i));
    }
    // The table is swapped in only once it is complete, so while it is being built Messages()
    // still holds the old table, or null on the first load.
    Messages() = std::move(table);
}

bool LanguageLoaded() {
    return Messages() != nullptr;
}

void FreeLanguage() {
    Messages().reset();
}

String GetMsg(const String& Key, const String& DefaultText) {
    if (!Messages()) LoadLanguage(QString::fromLatin1(LanguageFileName));
    auto it = Messages()->Index.constFind(Key.trimmed().toCaseFolded());
    // A key given an empty value keeps the built-in text.
    if (it == Messages()->Index.cend() || it->isEmpty()) return DefaultText;
    return *it;
}

String GetMsgFmtV(const String& Key, const String& DefaultText, const std::vector<TVarRec>& Args) {
    String fmt = GetMsg(Key, DefaultText);
    // A translation that would read the arguments as something else is not trusted.
    if (fmt != DefaultText && !SameConversions(fmt, DefaultText)) fmt = DefaultText;
    return FormatPrintf(fmt, Args);
}

String TextFaultReason(TTextFault Fault, int Line, bool Translated) {
    struct Text {
        const char* Key;
        const char* Default;
    };
    const auto text = [Fault]() -> Text {
        switch (Fault) {
        case TTextFault::BadBytes:
            return {"SettingsEncodingError",
                    "Строка %d: байты, недопустимые в кодировке, указанной в начале файла."};
        case TTextFault::NotText:
            return {"SettingsNulError",
                    "Строка %d: нулевые байты. Файл не является текстом в Windows-1251, UTF-8 или UTF-16."};
        case TTextFault::OddLength:
            return {"SettingsOddLengthError",
                    "Строка %d: файл в UTF-16 обрезан посреди символа (нечётное число байтов)."};
        case TTextFault::LoneSurrogate:
            return {"SettingsSurrogateError",
                    "Строка %d: половина суррогатной пары UTF-16 без второй половины."};
        case TTextFault::NulCharacter:
            return {"SettingsNulCharError", "Строка %d: нулевой символ (NUL) внутри текста."};
        }
        // This covers a fault value the switch does not list. Its empty key is never looked up
        // when Translated is false.
        return {"", "Строка %d."};
    }();
    const String def = QString::fromUtf8(text.Default);
    // The built-in text is formatted directly, with no look-up in the message table.
    if (!Translated) return FormatPrintf(def, {TVarRec(Line)});
    return GetMsgFmt(QString::fromLatin1(text.Key), def, Line);
}

String GetLangValue(TStrings* List, const String& Key, const String& DefaultText) {
    if (!List) return DefaultText;
    // A missing key and an empty value both give DefaultText, so the file cannot blank a caption.
    String v = List->Values(Key);
    return v.isEmpty() ? DefaultText : v;
}

int ShowMsgBox(const String& Text, const String& Caption, int Flags, const String& SourceFile,
               int SourceLine) {
    String shown = Text;
    // Only Flags exactly equal to MsgBoxError appends the source location. Other flag values,
    // including combinations, show the text unchanged.
    if (Flags == MsgBoxError)
        shown += QStringLiteral("\r(") + SourceFile + QStringLiteral(": ") + QString::number(SourceLine) +
                 QStringLiteral(")");
    // This brings the window layer up when no application object exists yet, so a box can be shown
    // during start-up.
    if (!Application) InitForms();
    return Application->MessageBox(shown, Caption, Flags);
}
