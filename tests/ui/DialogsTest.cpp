// File dialogs (filters, extension completion, overwrite and must-exist checks) and input boxes
// through their test hooks.

#include "UiTestUtil.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Fixture that records each message box's text and caption instead of showing it, and answers with
// BoxAnswer. BoxAnswer is IDYES unless a test changes it, and Dir holds the test files.
struct DialogHooks : ::testing::Test {
    QTemporaryDir Dir;
    std::vector<QString> Boxes, Captions;
    int BoxAnswer = IDYES;
    void SetUp() override {
        SetMessageBoxHook([this](const String& t, const String& c, UINT) {
            Boxes.push_back(t);
            Captions.push_back(c);
            return BoxAnswer;
        });
    }
    // The hook lambdas capture this or test locals, so all three hooks are cleared after each
    // test.
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        SetFileDialogHook(nullptr);
        SetInputQueryHook(nullptr);
    }
    QString Path(const QString& n) { return Dir.filePath(n); }
};

using FileDialogTest = DialogHooks;

TEST_F(FileDialogTest, ANameWithoutExtensionGetsTheChosenFiltersExtension) {
    TSaveDialog d(nullptr);
    // Filter index 1 is *.ini, 2 is *.txt;*.log and 3 is *.*. DefaultExt is used when the chosen
    // filter gives no concrete extension.
    d.SetFilter(QStringLiteral("Settings|*.ini|Text|*.txt;*.log|All|*.*"));
    d.SetDefaultExt(QStringLiteral("cfg"));
    struct Case {
        QString typed;
        int filter;
        QString expected;
    };
    // "a" with filter 1 becomes a.ini. "b" with filter 2 takes the first pattern, giving b.txt.
    // "c" with *.* falls back to cfg. "d.dat" already has an extension and keeps it.
    for (const Case& c : {Case{QStringLiteral("a"), 1, QStringLiteral("a.ini")},
                          Case{QStringLiteral("b"), 2, QStringLiteral("b.txt")},
                          Case{QStringLiteral("c"), 3, QStringLiteral("c.cfg")},
                          Case{QStringLiteral("d.dat"), 1, QStringLiteral("d.dat")}}) {
        // Installed again on each pass, the hook writes the typed name and the filter index back
        // as if the user had chosen them.
        SetFileDialogHook([&](TOpenDialog*, bool save, String& name, int& fi) {
            EXPECT_TRUE(save);
            name = Path(c.typed);
            fi = c.filter;
            return true;
        });
        ASSERT_TRUE(d.Execute());
        EXPECT_EQ(d.FileName(), Path(c.expected));
        EXPECT_EQ(d.FilterIndex(), c.filter);
    }
}

TEST_F(FileDialogTest, OverwritePromptAnsweredNoKeepsTheDialogOpen) {
    QFile f(Path(QStringLiteral("exists.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TSaveDialog d(nullptr);
    d.SetFilter(QStringLiteral("Text|*.txt"));
    d.SetOptions({ofOverwritePrompt});
    int asked = 0;
    SetFileDialogHook([&](TOpenDialog*, bool, String& name, int&) {
        ++asked;
        // The first answer "exists" becomes exists.txt, which is on disk. The prompt is answered
        // No, so the dialog is asked again, and "new" becomes new.txt.
        name = asked == 1 ? Path(QStringLiteral("exists")) : Path(QStringLiteral("new"));
        return true;
    });
    BoxAnswer = IDNO;
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("already exists")));
    EXPECT_EQ(d.FileName(), Path(QStringLiteral("new.txt")));
}

TEST_F(FileDialogTest, FileMustExistRefusesAMissingFileAndCancelKeepsTheOldName) {
    TOpenDialog d(nullptr);
    d.SetOptions({ofFileMustExist});
    d.SetFileName(QStringLiteral("old"));
    SetFileDialogHook([&](TOpenDialog*, bool save, String& name, int&) {
        EXPECT_FALSE(save);
        // On the second call the name is the one chosen on the first. Returning false ends the
        // dialog as a cancel.
        if (name == Path(QStringLiteral("missing.bin"))) return false; // the user gives up
        name = Path(QStringLiteral("missing.bin"));
        return true;
    });
    // The missing file raises one box, and the cancel that follows leaves FileName at "old".
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(d.FileName(), QStringLiteral("old"));
}

TEST_F(FileDialogTest, InputBoxReturnsTheDefaultOnCancel) {
    SetInputQueryHook([](const String&, const String& prompt, String& v) {
        if (prompt == QStringLiteral("cancel")) return false;
        v = QStringLiteral("typed");
        return true;
    });
    EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("ok"), QStringLiteral("def")),
              QStringLiteral("typed"));
    EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("cancel"), QStringLiteral("def")),
              QStringLiteral("def"));
    BoxAnswer = IDNO;
    // A message box answered IDNO makes MessageDlg return mrNo.
    EXPECT_EQ(MessageDlg(QStringLiteral("q"), mtConfirmation, mbYesNo), mrNo);
}

} // namespace

namespace {
// True when s holds a character in the basic Cyrillic capital and small letter block, U+0410 to
// U+044F.
bool HasCyrillic(const QString& s) {
    return std::any_of(s.begin(), s.end(),
                       [](QChar c) { return c.unicode() >= 0x410 && c.unicode() <= 0x44F; });
}
} // namespace

// The questions of the file dialogs speak the language of Qt's installed translation.
TEST_F(FileDialogTest, QuestionsUseQtsTranslation) {
    QTranslator russian;
    // Loads Qt's own qtbase translation for Russian from Qt's installed translations path. The
    // test asserts that it is found.
    ASSERT_TRUE(russian.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&russian);
    QFile f(Path(QStringLiteral("exists.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The three cases: saving over an existing file with the overwrite prompt, saving into a
    // missing directory, and opening from one.
    const struct {
        TOpenOptions Options;
        QString Name;
        bool Save;
    } cases[] = {
        {{ofOverwritePrompt}, Path(QStringLiteral("exists.txt")), true},
        {{ofPathMustExist}, Path(QStringLiteral("no/such/dir/x.txt")), true},
        {{ofPathMustExist}, Path(QStringLiteral("no/such/dir/x.txt")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        Boxes.clear();
        Captions.clear();
        BoxAnswer = IDNO;
        int asked = 0;
        // The hook gives the name on the first call and cancels on any later one, so each case
        // raises exactly one box.
        SetFileDialogHook([&](TOpenDialog*, bool, String& name, int&) {
            return ++asked == 1 ? (name = c.Name, true) : false;
        });
        std::unique_ptr<TOpenDialog> d(c.Save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
        d->SetOptions(c.Options);
        d->Execute();
        // The single box must carry the path, and both its text and its caption must contain
        // Cyrillic.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(HasCyrillic(Boxes[0])) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(c.Name));
        EXPECT_TRUE(HasCyrillic(Captions[0])) << Captions[0].toStdString();
    }
    // The translator is removed so that later tests see untranslated text.
    QCoreApplication::removeTranslator(&russian);
}
