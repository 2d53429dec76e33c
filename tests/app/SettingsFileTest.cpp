// Settings files: what is written, what a load applies, and that a failed save loses nothing.

#include "AppFixture.h"

#include "app/MainUnitPriv.h"

#include <QFile>

#include <random>

namespace {

QByteArray ReadAll(const String& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const String& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class SettingsFileTest : public AppTest {
protected:
    String Path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(SettingsFileTest, WholeWindowRoundTripsByteForByte) {
    form->DevReadNClick(nullptr);
    form->RS485SpeedComboBox->SetText(QStringLiteral("19200"));
    form->DevText2Part1Edit->SetText(QStringLiteral("a=b"));
    TakeBoxes();
    const String first = Path("all.acf");
    ASSERT_TRUE(form->SaveSettings(first, form));
    ShownBox box = OnlyBox();
    EXPECT_EQ(box.Flags, 64u);
    EXPECT_EQ(box.Text.toStdString(), "Настройки записаны в файл '" + first.toStdString() + "'.");
    EXPECT_EQ(form->StatusText(0).toStdString(), "Устройство");

    const QByteArray bytes = ReadAll(first);
    // Windows-1251, CR LF, component order, no facts of the device.
    EXPECT_TRUE(bytes.startsWith(
        "DevSerialLabeledEdit=123456\r\nDevFWLabeledEdit=2.15\r\nDevBlowTimeoutLabeledEdit=30\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nDevUnitsLabeledEdit=15\r\nVerifyWarnComboBox=11\r\nDevText1Part2Edit="));
    EXPECT_TRUE(
        bytes.contains("ControlCopyFromMainCheckBox=1\r\nTBL=2049,4098,6403,\r\nControlText1Part1Edit="));
    EXPECT_TRUE(bytes.contains("RS485SpeedComboBox=19200\r\n"));
    EXPECT_TRUE(bytes.contains("DevText2Part1Edit=a=b\r\n"));
    EXPECT_TRUE(bytes.contains(ToAnsi(QStringLiteral("DevText1Part1Edit=Готов к работе\r\n"))));
    EXPECT_TRUE(bytes.endsWith("EthEngJSONCheckBox=1\r\n") || bytes.endsWith("EthEngJSONCheckBox=0\r\n"));
    for (const char* absent : {"DevDateLabeledEdit", "DevTimeLabeledEdit", "VerifyDateLabeledEdit",
                               "EthMACLabeledEdit", "DevMinResValueLabeledEdit"})
        EXPECT_FALSE(bytes.contains(absent)) << absent;

    NewWindows();
    ASSERT_TRUE(form->LoadSettings(first));
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "0.15");
    EXPECT_EQ(form->ControlEventsMemTableEh->RecordCount(), 3);
    EXPECT_FALSE(form->EthStaticIPLabeledEdit->Visible() && form->EthStaticIPComboBox->ItemIndex() != 0);
    const String second = Path("again.acf");
    TakeBoxes();
    ASSERT_TRUE(form->SaveSettings(second, form));
    EXPECT_EQ(ReadAll(second), bytes);
}

namespace {

// The controls whose text a settings file carries as it is: edits, labelled edits with Tag 0 and
// combo boxes that are not drop-down lists.
std::vector<TControl*> TextControls(TMainForm* Form) {
    std::vector<TControl*> found;
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        TComponent* c = Form->Components(i);
        if (IsExactClass(c, "TEdit") || (IsExactClass(c, "TLabeledEdit") && c->Tag() == 0) ||
            (IsExactClass(c, "TComboBox") && static_cast<TComboBox*>(c)->Style() != csDropDownList))
            found.push_back(static_cast<TControl*>(c));
    }
    return found;
}

} // namespace

// Every file the tool writes reads back to the same pages and saves to the same bytes, whatever
// its edits hold. Windows-1251 when that reads back exactly; UTF-8 after a mark when a character
// is outside the code page, or when the code-page bytes happen to be valid UTF-8 (a speed «В°»:
// C2 B0 would read as «°»).
TEST_F(SettingsFileTest, EveryWrittenFileReadsBackExactly) {
    form->DevReadNClick(nullptr);
    TakeBoxes();
    const std::vector<TControl*> edits = TextControls(form);
    ASSERT_GT(edits.size(), 90u);
    const QString ascii = QStringLiteral("aZ09 =-.,;\"'\\/");
    const QString codePage = QStringLiteral("АБВЖЯабвжяЁё°№€«»—–„“”‘’…™ЂЃЉЊЋЏђѓљњћџ§©®±µ¶·Ўў\u00A0");
    const QString outside = QStringLiteral("éß日本ĞŁ😀");
    struct Round {
        const char* Name;
        QString Alphabet;
        QString Forced; // the speed's text
        bool Mark;      // the whole window's file is UTF-8 with a mark
    };
    const Round rounds[] = {
        {"code page", ascii + codePage, QStringLiteral("Ж!"), false},
        {"code-page bytes that are valid UTF-8", ascii, QStringLiteral("19200 В°"), true},
        {"characters outside the code page", ascii + codePage + outside, QStringLiteral("日"), true},
    };
    std::mt19937 random(1110);
    const struct {
        const char* File;
        TWinControl* Container;
    } files[] = {{"all.acf", form},
                 {"gas.dcf", form->MainDeviceTabSheet},
                 {"control.ccf", form->ControlTabSheet},
                 {"rs485.rcf", form->RS485TabSheet},
                 {"eth.ecf", form->EthTabSheet}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.Name);
        std::vector<String> texts;
        for (TControl* e : edits) {
            const bool speed = e == form->RS485SpeedComboBox;
            String t = speed ? r.Forced : String();
            for (int n = int(random() % 12); !speed && n > 0; --n) {
                const qsizetype at = qsizetype(random() % r.Alphabet.size());
                // A character beyond the BMP is two QChars and goes whole.
                const qsizetype len = r.Alphabet[at].isSurrogate() ? 2 : 1;
                t += r.Alphabet.mid(r.Alphabet[at].isLowSurrogate() ? at - 1 : at, len);
            }
            e->SetText(t);
            texts.push_back(t);
        }
        for (const auto& f : files) {
            SCOPED_TRACE(f.File);
            const String path = Path(f.File);
            ASSERT_TRUE(form->SaveSettings(path, f.Container));
            const QByteArray bytes = ReadAll(path);
            if (f.Container == form) {
                EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), r.Mark);
            }
            for (TControl* e : edits)
                e->SetText(QStringLiteral("-"));
            TakeBoxes();
            ASSERT_TRUE(form->LoadSettings(path)) << OnlyBox().Text.toStdString();
            for (size_t i = 0; i < edits.size(); ++i) {
                const bool inFile = f.Container == form || f.Container->ContainsControl(edits[i]);
                EXPECT_EQ(edits[i]->Text(), inFile ? texts[i] : QStringLiteral("-"))
                    << edits[i]->Name().toStdString();
                edits[i]->SetText(texts[i]);
            }
            ASSERT_TRUE(form->SaveSettings(path, f.Container));
            EXPECT_EQ(ReadAll(path), bytes);
            TakeBoxes();
        }
    }
}

// A byte-order mark decides; without one, NUL bytes mean UTF-16 (the byte order told by where
// they stand), valid UTF-8 is UTF-8 (a file saved by a UTF-8 editor) and anything else
// Windows-1251. A file that cannot be read so is refused naming the line, and nothing of it is
// loaded.
TEST_F(SettingsFileTest, EncodingByMarkOrUtf8AndBadBytesRefused) {
    const QString text = QStringLiteral("Проверка°");
    const auto utf16 = [](const QString& s, bool little, bool mark = true) {
        QByteArray b = mark ? QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") : QByteArray();
        for (QChar c : s) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    const QString lines = QStringLiteral("DevSerialLabeledEdit=777\r\nDevText1Part1Edit=%1\r\n").arg(text);
    const char* const badBytes = "байты, недопустимые в кодировке, указанной в начале файла.";
    const char* const nulBytes = "нулевые байты. Файл не является текстом в Windows-1251, UTF-8 или UTF-16.";
    const char* const cut = "файл в UTF-16 обрезан посреди символа (нечётное число байтов).";
    const char* const surrogate = "половина суррогатной пары UTF-16 без второй половины.";
    const char* const nul = "нулевой символ (NUL) внутри текста.";
    const QString loneSurrogate = lines + QStringLiteral("DevText1Part2Edit=") + QChar(0xD800) + "\r\n";
    const QString nulOnLine2 =
        QStringLiteral("DevSerialLabeledEdit=777\r\nDevText1Part1Edit=") + QChar(0) + "\r\n";
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int BadLine; // 0: loads
        const char* Reason = nullptr;
    };
    const Case cases[] = {
        {"UTF-8 without a mark", lines.toUtf8(), 0},
        {"Windows-1251", ToAnsi(lines), 0},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + lines.toUtf8(), 0},
        {"UTF-16 LE", utf16(lines, true), 0},
        {"UTF-16 BE", utf16(lines, false), 0},
        {"UTF-16 LE without a mark", utf16(lines, true, false), 0},
        {"UTF-16 BE without a mark", utf16(lines, false, false), 0},
        {"UTF-8 mark, a code-page byte on line 2", "\xEF\xBB\xBF" + ToAnsi(lines), 2, badBytes},
        {"UTF-8 mark, a sequence cut at the end of line 1",
         "\xEF\xBB\xBF"
         "DevSerialLabeledEdit=7\xD0\r\nDevText1Part1Edit=x\r\n",
         1, badBytes},
        {"UTF-16 mark, a lone surrogate on line 3", utf16(loneSurrogate, true), 3, surrogate},
        {"UTF-16 mark, an odd byte at the end", utf16(lines, true) + "x", 3, cut},
        {"UTF-16 mark, a NUL character on line 2", utf16(nulOnLine2, false), 2, nul},
        {"UTF-16 LE without a mark, cut in the last line end", utf16(lines, true, false).chopped(1), 2, cut},
        {"UTF-16 BE without a mark, cut in the last letter", utf16(lines.chopped(2), false, false).chopped(1),
         2, cut},
        {"UTF-16 without a mark, a lone surrogate on line 3", utf16(loneSurrogate, false, false), 3,
         surrogate},
        {"UTF-16 without a mark, a NUL character on line 2", utf16(nulOnLine2, true, false), 2, nul},
        {"padded with NULs after line 2", lines.toUtf8() + QByteArray(8, '\0'), 3, nulBytes},
        {"UTF-8 mark, NULs between the letters",
         "\xEF\xBB\xBF" + utf16(QStringLiteral("DevSerialLabeledEdit=777\r\n"), true, false), 1, nul},
    };
    const String path = Path("encoded.dcf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        form->DevSerialLabeledEdit->SetText(QStringLiteral("1"));
        form->DevText1Part1Edit->SetText(QStringLiteral("1"));
        WriteAll(path, c.Bytes);
        TakeBoxes();
        EXPECT_EQ(form->LoadSettings(path), c.BadLine == 0);
        const ShownBox box = OnlyBox();
        if (c.BadLine == 0) {
            EXPECT_EQ(box.Flags, 64u);
            EXPECT_EQ(form->DevText1Part1Edit->Text(), text);
            EXPECT_EQ(T(form->DevSerialLabeledEdit), "777");
        } else {
            EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Ошибка загрузки настроек из файла '")));
            EXPECT_TRUE(box.Text.contains(
                QStringLiteral("\rСтрока %1: %2\r(").arg(c.BadLine).arg(QString::fromUtf8(c.Reason))))
                << box.Text.toStdString();
            EXPECT_EQ(T(form->DevSerialLabeledEdit), "1") << "nothing is loaded";
            EXPECT_EQ(T(form->DevText1Part1Edit), "1");
        }
    }
}

// The tool ends every line with CR LF: a file whose last line has none may have been cut there.
// It loads, and the box says which line to check. A UTF-8 letter cut in half at the end does not
// make the whole file Windows-1251.
TEST_F(SettingsFileTest, LastLineWithoutItsEndIsNamedAsPossiblyCut) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Blow; // what the blow timeout edit holds after the load
        const char* Text; // ... and the first display text
        const char* Note; // the line named, or nullptr for a whole file
    };
    const Case cases[] = {
        {"whole", "DevText1Part1Edit=Готов\r\nDevBlowTimeoutLabeledEdit=45\r\n", "45", "Готов", nullptr},
        {"a number cut", "DevText1Part1Edit=Готов\r\nDevBlowTimeoutLabeledEdit=4", "4", "Готов",
         "Строка 2 («DevBlowTimeoutLabeledEdit=4») не завершена переводом строки: файл мог быть обрезан. "
         "Проверьте её значение."},
        {"a long events line cut",
         "DevBlowTimeoutLabeledEdit=45\r\nTBL=1796,2049,1796,2049,1796,2049,1796,2049,1796,2049,1796,2049,"
         "1796,2049,1796,2049,1796,2049,1796,2049,1796,2049,1796,2049,1796,20",
         "45", "Готов",
         "Строка 2 («TBL=1796,2049,1796,2049,1796,2049,1796,2049,1796,2049,1796,2…») не завершена"},
        {"a UTF-8 letter cut", "DevBlowTimeoutLabeledEdit=45\r\nDevText1Part1Edit=Гото\xD0", "45", "Гото",
         "Строка 2 («DevText1Part1Edit=Гото») не завершена переводом строки"},
        {"Windows-1251 without a last line end", "DevBlowTimeoutLabeledEdit=45\r\nDevText1Part1Edit=\xC3\xEE",
         "45", "Го", "Строка 2 («DevText1Part1Edit=Го») не завершена"},
    };
    const String path = Path("cut.dcf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        form->DevBlowTimeoutLabeledEdit->SetText(QStringLiteral("1"));
        WriteAll(path, c.Bytes);
        TakeBoxes();
        EXPECT_TRUE(form->LoadSettings(path));
        EXPECT_EQ(T(form->DevBlowTimeoutLabeledEdit), c.Blow);
        EXPECT_EQ(T(form->DevText1Part1Edit), c.Text);
        const ShownBox box = OnlyBox();
        EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Настройки загружены из файла '")));
        if (!c.Note) {
            EXPECT_EQ(box.Flags, 64u);
            EXPECT_FALSE(box.Text.contains(QLatin1Char('\r')));
        } else {
            EXPECT_EQ(box.Flags, 48u);
            EXPECT_TRUE(box.Text.contains(QStringLiteral("'.\r") + QString::fromUtf8(c.Note)))
                << box.Text.toStdString();
        }
    }
}

TEST_F(SettingsFileTest, EventLinesAndMalformedValues) {
    const String path = Path("x.ccf");
    struct Case {
        const char* line;
        std::vector<EventRow> rows;
    };
    const Case cases[] = {
        {"TBL=1796,2049,", {{7, 4}, {8, 1}}},
        {"TBL=", {}},
        {"TBL=12,x,-1,34", {{0, 12}, {0, 34}}},
        {"TBL=1 2,\"3\"", {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AppendControlEvent(form->ControlEventsMemTableEh, 1, 1);
        WriteAll(path, QByteArray(c.line) + "\r\n");
        ASSERT_TRUE(form->LoadSettings(path));
        EXPECT_EQ(EventRows(form->ControlEventsMemTableEh), c.rows);
        EXPECT_EQ(form->AddControlEventSpeedButton->Enabled(), true);
        EXPECT_EQ(form->DeleteControlEventSpeedButton->Enabled(), !c.rows.empty());
    }
    TakeBoxes();
    // Unknown names are ignored, names match in any case, an unreadable check box is not ticked,
    // an unreadable list value selects nothing (flagged for the user), a value may hold "=", a
    // Tag 1 edit gets dashes, the first of two lines wins.
    WriteAll(path, "NoSuchControl=1\r\ndevserialLabeledEdit=123\r\nVerifyWarnComboBox=abc\r\n"
                   "DevDispOnCheckBox=zz\r\nDevText1Part1Edit=x=y\r\nDevDateLabeledEdit=01.01.2020\r\n"
                   "DevFWLabeledEdit=1.11\r\nDevFWLabeledEdit=9.99\r\nDevUnitsLabeledEdit=junk\r\n");
    ASSERT_TRUE(form->LoadSettings(path));
    EXPECT_EQ(T(form->DevSerialLabeledEdit), "123");
    EXPECT_EQ(form->VerifyWarnComboBox->ItemIndex(), -1);
    EXPECT_TRUE(form->HoldsUnshownValue(form->VerifyWarnComboBox));
    EXPECT_FALSE(form->DevDispOnCheckBox->Checked());
    EXPECT_EQ(T(form->DevText1Part1Edit), "x=y");
    EXPECT_EQ(T(form->DevDateLabeledEdit), "--------");
    EXPECT_EQ(T(form->DevFWLabeledEdit), "1.11");
    EXPECT_TRUE(form->HoldsUnshownValue(form->DevUnitsLabeledEdit));
    // Numbers in files are decimal: a sign is allowed, "$" or "0x" are not numbers.
    TakeBoxes();
    WriteAll(path, "DevDispOnCheckBox=0x1\r\nDevSoundOnCheckBox=+1\r\nVerifyWarnComboBox=+3\r\n"
                   "TBL=0x0801,$0802,2051\r\n");
    ASSERT_TRUE(form->LoadSettings(path));
    EXPECT_FALSE(form->DevDispOnCheckBox->Checked());
    EXPECT_TRUE(form->DevSoundOnCheckBox->Checked());
    EXPECT_EQ(form->VerifyWarnComboBox->ItemIndex(), 3);
    EXPECT_EQ(EventRows(form->ControlEventsMemTableEh), (std::vector<EventRow>{{8, 3}}));
    // A file that cannot be read is reported; nothing breaks.
    TakeBoxes();
    EXPECT_FALSE(form->LoadSettings(Path("missing.acf")));
    EXPECT_TRUE(OnlyBox().Text.startsWith(QStringLiteral("Ошибка загрузки настроек из файла '")));
}

TEST_F(SettingsFileTest, OneBlockFilesTouchTheirPageOnly) {
    form->DevReadNClick(nullptr);
    TakeBoxes();
    form->MainPageControl->SetActivePageIndex(baRs485);
    const String rcf = Path("block.rcf");
    ASSERT_TRUE(form->SaveSettings(rcf, form->RS485TabSheet));
    EXPECT_EQ(form->StatusText(0).toStdString(), "RS-485");
    const QByteArray bytes = ReadAll(rcf);
    EXPECT_TRUE(bytes.startsWith("RS485SerialLabeledEdit=345678\r\n"));
    EXPECT_FALSE(bytes.contains("Dev"));
    EXPECT_FALSE(bytes.contains("TBL"));

    form->RS485Addr1Edit->SetText(QStringLiteral("7"));
    form->DevBlowTimeoutLabeledEdit->SetText(QStringLiteral("99"));
    ASSERT_TRUE(form->LoadSettings(rcf));
    EXPECT_EQ(T(form->RS485Addr1Edit), "1");
    EXPECT_EQ(T(form->DevBlowTimeoutLabeledEdit), "99");
    // A file of another block carries no events and leaves the table alone.
    EXPECT_EQ(form->ControlEventsMemTableEh->RecordCount(), 3);

    // The interface page saved with an empty table has no TBL line; loading it empties it.
    const String ccf = Path("control.ccf");
    ASSERT_TRUE(form->SaveSettings(ccf, form->ControlTabSheet));
    EXPECT_TRUE(ReadAll(ccf).contains("TBL=2049,4098,6403,\r\n"));
    form->ControlEventsMemTableEh->EmptyTable();
    ASSERT_TRUE(form->SaveSettings(ccf, form->ControlTabSheet));
    EXPECT_FALSE(ReadAll(ccf).contains("TBL"));
    AppendControlEvent(form->ControlEventsMemTableEh, 3, 3);
    ASSERT_TRUE(form->LoadSettings(ccf));
    EXPECT_EQ(form->ControlEventsMemTableEh->RecordCount(), 0);

    // Loading "EthStaticIPComboBox=1" hides the static address edits.
    const String ecf = Path("eth.ecf");
    WriteAll(ecf, "EthStaticIPComboBox=1\r\n");
    ASSERT_TRUE(form->LoadSettings(ecf));
    EXPECT_FALSE(form->EthStaticIPLabeledEdit->Visible());
    EXPECT_FALSE(form->EthStaticGWLabeledEdit->Visible());
}

TEST_F(SettingsFileTest, FailedSavesKeepTheExistingFile) {
    // A threshold below the unit's step leaves the units line out and flags the edit.
    form->DevMinResValueLabeledEdit->SetText(QStringLiteral("0.04"));
    const String path = Path("gas.dcf");
    ASSERT_TRUE(form->SaveSettings(path, form->MainDeviceTabSheet));
    EXPECT_FALSE(ReadAll(path).contains("DevUnitsLabeledEdit"));
    EXPECT_EQ(form->DevMinResValueLabeledEdit->Color(), clRed);
    TakeBoxes();

    // The target cannot be replaced (a directory of that name): the error is shown and the
    // directory's content stays.
    const String blocked = Path("blocked.acf");
    ASSERT_TRUE(QDir().mkpath(blocked));
    WriteAll(blocked + QStringLiteral("/keep"), "x");
    EXPECT_FALSE(form->SaveSettings(blocked, form));
    ShownBox box = OnlyBox();
    EXPECT_EQ(box.Flags, 16u);
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Ошибка записи настроек в файл '")));
    EXPECT_TRUE(box.Text.contains(QStringLiteral("!\r'%1' является папкой.\r(").arg(blocked)))
        << box.Text.toStdString();
    EXPECT_TRUE(form->StatusText(1).startsWith(QStringLiteral("Ошибка записи настроек в файл '")));
    EXPECT_EQ(ReadAll(blocked + QStringLiteral("/keep")), QByteArray("x"));
    // A folder that does not exist is named as the reason.
    const String nowhere = Path("no such folder");
    EXPECT_FALSE(form->SaveSettings(nowhere + QStringLiteral("/x.acf"), form));
    box = OnlyBox();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("!\rПапка '%1' не существует.\r(").arg(nowhere)))
        << box.Text.toStdString();
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral(".tmp~")));
    // Overwriting a good file with a save that fails (its new content cannot be written)
    // leaves the file as it was.
    const QByteArray good = ReadAll(path);
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp~")));
    EXPECT_FALSE(form->SaveSettings(path, form));
    EXPECT_EQ(ReadAll(path), good);
}

// What a file cannot hold never reaches one: an edit takes no NUL character (the file would be
// refused on loading), and a text with a line break (a device's text may bring one) refuses the
// save with the edit flagged, instead of a file whose line would come back split.
TEST_F(SettingsFileTest, ValuesAFileCannotHoldAreNotWritten) {
    const QString nul(QChar(0));
    const String path = Path("all.acf");
    form->DevSerialLabeledEdit->SetText(QStringLiteral("12") + nul + QStringLiteral("34"));
    form->ControlTestCardEdit[0]->SetText(nul + QStringLiteral("5") + nul);
    form->RS485SpeedComboBox->SetText(QStringLiteral("192") + nul + QStringLiteral("00"));
    EXPECT_EQ(T(form->DevSerialLabeledEdit), "1234");
    EXPECT_EQ(T(form->ControlTestCardEdit[0]), "5");
    EXPECT_EQ(T(form->RS485SpeedComboBox), "19200");
    ASSERT_TRUE(form->SaveSettings(path, form));
    EXPECT_FALSE(ReadAll(path).contains('\0'));
    TakeBoxes();
    NewWindows();
    ASSERT_TRUE(form->LoadSettings(path)) << OnlyBox().Text.toStdString();
    EXPECT_EQ(T(form->DevSerialLabeledEdit), "1234");
    EXPECT_EQ(T(form->ControlTestCardEdit[0]), "5");
    EXPECT_EQ(T(form->RS485SpeedComboBox), "19200");
    TakeBoxes();

    const QByteArray before = ReadAll(path);
    const char deviceText[17] = "ab\ncd          ";
    std::copy(deviceText, deviceText + 16, sim->State().gasTexts.begin());
    form->DevReadNClick(nullptr);
    ASSERT_EQ(T(form->DevText1Part1Edit), "ab\ncd");
    TakeBoxes();
    form->MainPageControl->SetActivePageIndex(2);
    EXPECT_FALSE(form->SaveSettings(path, form));
    const ShownBox box = OnlyBox();
    EXPECT_EQ(box.Flags, 16u);
    EXPECT_TRUE(
        box.Text.startsWith(QStringLiteral("Ошибка записи настроек в файл '%1'!\rВ выделенном поле есть "
                                           "перевод строки или нулевой символ: такое значение нельзя "
                                           "записать в файл настроек.\r(MainUnit: ")
                                .arg(path)))
        << box.Text.toStdString();
    EXPECT_EQ(form->DevText1Part1Edit->Color(), clRed);
    EXPECT_EQ(form->MainPageControl->ActivePageIndex(), 0);
    EXPECT_EQ(ReadAll(path), before);
    // The page alone is refused as well; another page's file is written.
    EXPECT_FALSE(form->SaveSettings(Path("gas.dcf"), form->MainDeviceTabSheet));
    EXPECT_FALSE(QFile::exists(Path("gas.dcf")));
    TakeBoxes();
    EXPECT_TRUE(form->SaveSettings(Path("rs.rcf"), form->RS485TabSheet));
    TakeBoxes();
    form->DevText1Part1Edit->SetText(QStringLiteral("ab cd"));
    EXPECT_TRUE(form->SaveSettings(path, form));
    EXPECT_TRUE(ReadAll(path).contains("\r\nDevText1Part1Edit=ab cd\r\n"));
}

TEST_F(SettingsFileTest, DialogFiltersAndExtensions) {
    String filter;
    int chosen = 2;
    String typed = Path("typed");
    form->ExecuteDialogFn = [&](TOpenDialog* d) {
        filter = d->Filter();
        EXPECT_EQ(d->FilterIndex(), 1);
        EXPECT_EQ(d->FileName().toStdString(), "");
        d->SetFileName(typed);
        d->SetFilterIndex(chosen);
        return true;
    };
    form->MainPageControl->SetActivePageIndex(baInterface);
    form->FileWriteNClick(nullptr);
    EXPECT_EQ(filter.toStdString(), "Все блоки|*.acf|Блок сопряжения|*.ccf|");
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".ccf")));
    chosen = 1;
    form->FileWriteNClick(nullptr);
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".acf")));
    TakeBoxes();
    typed = Path("typed.ccf");
    form->FileReadNClick(nullptr);
    EXPECT_TRUE(OnlyBox().Text.startsWith(QStringLiteral("Настройки загружены из файла")));
}
