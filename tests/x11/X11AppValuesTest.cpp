// The tool's pages over the simulated device under real X input: what the user types or pastes
// reaches the device only as a decimal number, a write that leaves the device's events alone
// says so, and flagged or hidden controls look it on the screen.

#include "X11ToolFixture.h"

#include "app/ControlEventsTable.h"
#include "app/MainUnit.h"
#include "app/Rs485Unit.h"
#include "app/UnitsUnit.h"
#include "app/Wiegant26Unit.h"
#include "lib/lang/LangUnit.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/serial/SerialTransport.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimTransport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace xinput;

namespace {

// The screen's pixels under a control, as the X server shows them.
QImage ScreenOf(TControl* Control) {
    const TPoint at = Control->ClientToScreen({0, 0});
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.X, at.Y, Control->Width(), Control->Height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void SaveShot(const QImage& Image, const QString& Name) {
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    Image.save(dir.absoluteFilePath(Name + QStringLiteral(".png")), "PNG");
}

// Share of the pixels for which Test holds.
template <class F> double Share(const QImage& Image, F Test) {
    if (Image.isNull() || Image.width() == 0 || Image.height() == 0) return 0;
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            n += Test(QColor(Image.pixel(x, y))) ? 1 : 0;
    return double(n) / (Image.width() * Image.height());
}

bool IsRed(const QColor& c) {
    return c.red() > 150 && c.red() - c.green() > 70 && c.red() - c.blue() > 70;
}

bool IsSkyBlue(const QColor& c) {
    return std::abs(c.red() - 0xA6) < 12 && std::abs(c.green() - 0xCA) < 12 && std::abs(c.blue() - 0xF0) < 12;
}

// A pixel of dark text on a light background.
bool IsInk(const QColor& c) {
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

class X11DevicePages : public X11ToolWindowsTest {
protected:
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Sim = std::make_unique<devsim::DeviceSimulator>();
        SetSerialTransportFactory(devsim::DevSimTransportFactory(*Sim, 38400, [this] { return Ticks; }));
        SetMessageBoxHook([this](const String& Text, const String&, UINT Flags) {
            Boxes.push_back(Text);
            return int((Flags & 0x0F) == MB_YESNO ? IDYES : IDOK);
        });
        OpenToolWindows();
        if (HasFatalFailure()) return;
        // The device answers at once; the tool's waits pass without taking time.
        Main->TickCount = [this] { return Ticks; };
        Main->SleepMs = [this](uint32_t ms) { Ticks += ms; };
        ShowAndActivate(Main);
    }
    void TearDown() override {
        X11ToolWindowsTest::TearDown();
        SetMessageBoxHook(nullptr);
        SetSerialTransportFactory({});
    }

    void ReadDevice() {
        Boxes.clear();
        Main->DevReadNClick(nullptr);
        ASSERT_EQ(Boxes.size(), 1u);
        ASSERT_TRUE(Boxes[0].startsWith(QStringLiteral("Загружены настройки из"))) << Boxes[0].toStdString();
        Boxes.clear();
    }

    // Presses «Загрузить» and picks «Устройство» from its menu with the keyboard; the box it shows.
    String ReadDeviceByMenu() {
        Boxes.clear();
        WithMenuKeys({"Down", "Down", "Return"}, [&] {
            Click(Main->DevReadBitBtn, {Main->DevReadBitBtn->Width() / 2, Main->DevReadBitBtn->Height() / 2});
        });
        EXPECT_TRUE(WaitUntil([&] { return !Boxes.empty(); })) << "no box after the read";
        return Boxes.empty() ? String() : Boxes.back();
    }

    // Presses «Сохранить» and picks «Блок» from its menu with the keyboard; the box it shows.
    String WriteBlock() {
        Boxes.clear();
        Sim->ClearLog();
        WithMenuKeys({"Down", "Return"}, [&] {
            Click(Main->DevWriteBitBtn,
                  {Main->DevWriteBitBtn->Width() / 2, Main->DevWriteBitBtn->Height() / 2});
        });
        EXPECT_TRUE(WaitUntil([&] { return !Boxes.empty(); })) << "no box after the write";
        return Boxes.empty() ? String() : Boxes.back();
    }

    // Replaces the text of an edit (or an editable combo box) by typing.
    void TypeInto(TWinControl* Control, const QString& Text) {
        Click(Control, {8, Control->Height() / 2});
        Key("End");
        Key("shift+Home");
        Key("BackSpace");
        if (!Text.isEmpty()) Type(Text);
    }

    // Opens Dialog with Button; Steps runs in the dialog's own loop once it is active. Answers
    // whether the dialog closed (it is cancelled when it stays open too long).
    bool RunDialog(TCustomForm* Dialog, TControl* Button, const std::function<void()>& Steps) {
        QObject timers; // they go with the call: none may fire into a later test
        Dialog->OnShow = TNotifyEvent::Callable([&](TObject*) {
            QTimer::singleShot(0, &timers, [&] {
                if (!WaitUntil([&] { return Dialog->Active(); })) return Dialog->SetModalResult(mrCancel);
                Settle();
                Steps();
            });
        });
        QTimer::singleShot(8000, &timers, [Dialog] {
            if (Dialog->Visible()) Dialog->SetModalResult(mrCancel);
        });
        Click(Button, {Button->Width() / 2, Button->Height() / 2});
        const bool closed = WaitUntil([&] { return !Dialog->Visible(); }, std::chrono::seconds(10));
        if (!closed) Dialog->SetModalResult(mrCancel);
        Dialog->OnShow = TNotifyEvent();
        return closed;
    }
    bool RunWiegand26Dialog(const std::function<void()>& Steps) {
        return RunDialog(Wiegant26Form, Main->Wiegand26Button, Steps);
    }

    // Whether a write request (D3) went to the block.
    bool Written(uint8_t Address) const {
        for (const auto& r : Sim->Log())
            if (r.address == Address && !r.data.empty() && r.data[0] == 0xD3) return true;
        return false;
    }

    void LoadFile(const char* Name, const QByteArray& Content) {
        const String path = Dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Content);
        f.close();
        Boxes.clear();
        ASSERT_TRUE(Main->LoadSettings(path));
    }

    std::unique_ptr<devsim::DeviceSimulator> Sim;
    uint32_t Ticks = 0;
    std::vector<String> Boxes;
};

} // namespace

// Numbers typed into a page are decimal with an optional sign; "$1F", "0x10", "x700" and the like
// are not read as hexadecimal: the edit is flagged and nothing is written.
TEST_F(X11DevicePages, TypedNumbersAreDecimalOnly) {
    ReadDevice();
    Main->MainPageControl->SetActivePageIndex(baGasAnalyser);
    Settle();
    const auto pulse = [&] { return Sim->State().gasParams[4] | (Sim->State().gasParams[5] << 8); };
    struct Case {
        const char* text;
        int value; // written; -1: refused
    };
    const Case cases[] = {{"12", 12},   {"+5", 5},   {"-1", -1}, {"$1F", -1}, {"0x10", -1},
                          {"x700", -1}, {"1e3", -1}, {"", -1},   {"٣", -1}};
    TLabeledEdit* edit = Main->DevPulseLabeledEdit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = pulse();
        TypeInto(edit, QString::fromUtf8(c.text));
        ASSERT_EQ(edit->Text(), QString::fromUtf8(c.text));
        const String box = WriteBlock();
        if (c.value >= 0) {
            EXPECT_EQ(box.toStdString(), "Записаны настройки блока газоанализатора!");
            EXPECT_EQ(pulse(), c.value);
        } else {
            EXPECT_EQ(box.toStdString(), "Проверьте параметры газоанализатора!");
            EXPECT_FALSE(Written(0));
            EXPECT_EQ(pulse(), before);
            EXPECT_EQ(edit->Color(), clRed);
        }
    }
    TypeInto(edit, QStringLiteral("1000"));

    // The RS-485 block's editable speed box.
    Main->MainPageControl->SetActivePageIndex(baRs485);
    Settle();
    TypeInto(Main->RS485SpeedComboBox, QStringLiteral("$2580"));
    EXPECT_EQ(WriteBlock().toStdString(), "Проверьте параметры блока RS-485!");
    EXPECT_FALSE(Written(2));
    EXPECT_EQ(Main->RS485SpeedComboBox->Color(), clRed);

    // A digits-only edit of the interface block takes letters through the clipboard.
    Main->MainPageControl->SetActivePageIndex(baInterface);
    Main->ControlPageControl->SetActivePageIndex(0);
    Settle();
    TLabeledEdit* duration = Main->WiegandOutDurLabeledEdit;
    TypeInto(duration, String());
    QGuiApplication::clipboard()->setText(QStringLiteral("x1F"));
    Key("ctrl+v");
    ASSERT_TRUE(WaitUntil([&] { return duration->Text() == QStringLiteral("x1F"); }))
        << duration->Text().toStdString();
    EXPECT_EQ(WriteBlock().toStdString(), "Проверьте параметры блока сопряжения!");
    EXPECT_FALSE(Written(1));
    EXPECT_EQ(duration->Color(), clRed);
}

// The Wiegand-26 dialog keeps itself open while a card number is not decimal: the edit turns red
// and takes the focus. A decimal number then closes it and fills the card's bytes.
TEST_F(X11DevicePages, Wiegand26DialogKeepsOpenWhileACardNumberIsNotDecimal) {
    Main->MainPageControl->SetActivePageIndex(baInterface);
    Main->ControlPageControl->SetActivePageIndex(0);
    Settle();
    TWiegant26Form* dialog = Wiegant26Form;
    bool pasted = false, keptOpen = false, red = false, focused = false;
    TEdit* card = dialog->tCard2Edit;
    TButton* save = dialog->SaveButton;
    const QPoint onSave{save->Width() / 2, save->Height() / 2};
    // Each step returns to the dialog's own loop, which answers a pressed button in between.
    std::function<void()> retype = [&] {
        red = card->Color() == clRed;
        keptOpen = dialog->Visible();
        focused = card->Focused();
        Key("End");
        Key("shift+Home");
        Type(QStringLiteral("12345"));
        Click(save, onSave);
    };
    ASSERT_TRUE(RunWiegand26Dialog([&] {
        // A digits-only edit: the letters come in through the clipboard.
        Click(card, {8, card->Height() / 2});
        Key("End");
        Key("shift+Home");
        QGuiApplication::clipboard()->setText(QStringLiteral("x1F"));
        Key("ctrl+v");
        pasted = WaitUntil([&] { return card->Text() == QStringLiteral("x1F"); });
        Click(save, onSave);
        QTimer::singleShot(0, retype);
    }));
    EXPECT_TRUE(pasted);
    EXPECT_TRUE(red) << "the card number «x1F» is refused";
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(focused);
    // 12345 = 48 × 256 + 57
    EXPECT_EQ(Main->ControlTestCardEdit[1]->Text(), QStringLiteral("48"));
    EXPECT_EQ(Main->ControlTestCardEdit[2]->Text(), QStringLiteral("57"));
}

// Units the device holds without a ratio of the list (g/kg, ratio 9): Esc closes the units dialog
// as its close box does, with the units it opened with; Save asks for the ratio and keeps the
// dialog open with the focus on the ratios, where an arrow key picks one.
TEST_F(X11DevicePages, UnitsDialogEscCancelsAndSaveAsksForTheMissingRatio) {
    Sim->State().gasParams[11] = 0x49;
    ReadDevice();
    TUnitsForm* dialog = UnitsForm;
    TLabeledEdit* units = Main->DevUnitsLabeledEdit;
    ASSERT_TRUE(Main->HoldsUnshownValue(units));
    const String caption = units->Text();
    bool cancelled = false;
    ASSERT_TRUE(RunDialog(dialog, Main->UnitsBitBtn, [&] {
        Key("Up"); // another unit, not saved
        Key("Escape");
        cancelled = WaitUntil([&] { return dialog->ModalResult() == mrCancel; }, std::chrono::seconds(2));
    }));
    EXPECT_TRUE(cancelled) << "Esc leaves the dialog open";
    EXPECT_EQ(dialog->GetUnitsCode(), 0x4F);
    EXPECT_EQ(units->Text(), caption);
    EXPECT_TRUE(Boxes.empty());

    TButton* save = dialog->SaveButton;
    bool keptOpen = false;
    ASSERT_TRUE(RunDialog(dialog, Main->UnitsBitBtn, [&] {
        Click(save, {save->Width() / 2, save->Height() / 2});
        // Each step returns to the dialog's own loop, which answers the pressed button in between.
        QTimer::singleShot(0, [&] {
            keptOpen = dialog->Visible() && dialog->ModalResult() == mrNone;
            Key("Right");
            Click(save, {save->Width() / 2, save->Height() / 2});
        });
    }));
    EXPECT_TRUE(keptOpen);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.front().toStdString(), "Выберите коэффициент пересчета.");
    EXPECT_EQ(dialog->GetUnitsCode(), 0x41);
    EXPECT_EQ(units->Text().toStdString(), "BAC (2000:1), г/кг");
    EXPECT_FALSE(Main->HoldsUnshownValue(units));
    EXPECT_EQ(units->Color(), clBtnFace);
}

// The protocol has no packet for an empty events table: writing the interface block with none
// leaves the device's 128 events, and the box that reports the write says so on its own line.
TEST_F(X11DevicePages, WriteWithAnEmptyEventsTableSaysTheDeviceKeepsItsEvents) {
    Sim->State().events.assign(128, {0x08, 0x01});
    ReadDevice();
    ASSERT_EQ(Main->ControlEventsMemTableEh->RecordCount(), 128);
    Main->MainPageControl->SetActivePageIndex(baInterface);
    Main->ControlPageControl->SetActivePage(Main->ControlEventsTabSheet);
    Settle();
    TSpeedButton* clear = Main->ClearControlEventSpeedButton;
    Click(clear, {clear->Width() / 2, clear->Height() / 2});
    ASSERT_TRUE(WaitUntil([&] { return Main->ControlEventsMemTableEh->IsEmpty(); }));
    const String box = WriteBlock();
    EXPECT_EQ(box.toStdString(), "Записаны настройки блока сопряжения!\r"
                                 "Таблица событий в устройстве оставлена без изменений: таблица событий "
                                 "программы пуста.");
    EXPECT_TRUE(Written(1));
    EXPECT_EQ(Sim->State().events.size(), 128u);
}

// A device read takes off the red of failed checks only: the display texts of both blocks stay
// sky blue, and the read-only units edit keeps its face colour, also once a units code the tool
// could not show (flagged red) is followed by one it can.
TEST_F(X11DevicePages, ReadLeavesEachFieldItsOwnColour) {
    TEdit* const texts[] = {
        Main->DevText1Part1Edit,     Main->DevText1Part2Edit,     Main->DevText2Part1Edit,
        Main->DevText2Part2Edit,     Main->DevText3Part1Edit,     Main->DevText3Part2Edit,
        Main->DevText4Part1Edit,     Main->DevText4Part2Edit,     Main->ControlText1Part1Edit,
        Main->ControlText1Part2Edit, Main->ControlText2Part1Edit, Main->ControlText2Part2Edit};
    TLabeledEdit* units = Main->DevUnitsLabeledEdit;
    const auto expectOwnColours = [&] {
        for (TEdit* e : texts)
            EXPECT_EQ(e->Color(), clSkyBlue) << e->Name().toStdString();
    };
    Sim->State().gasParams[11] = 0x09; // unit 0, ratio 9: no such ratio
    ASSERT_TRUE(ReadDeviceByMenu().startsWith(QStringLiteral("Загружены настройки из")));
    expectOwnColours();
    EXPECT_EQ(units->Color(), clRed);
    EXPECT_TRUE(Main->HoldsUnshownValue(units));

    Sim->State().gasParams[11] = 0x01;
    ASSERT_TRUE(ReadDeviceByMenu().startsWith(QStringLiteral("Загружены настройки из")));
    expectOwnColours();
    EXPECT_EQ(units->Color(), clBtnFace);
    EXPECT_FALSE(Main->HoldsUnshownValue(units));

    // As the screen shows them.
    Main->MainPageControl->SetActivePageIndex(baGasAnalyser);
    EXPECT_TRUE(WaitUntil([&] { return Share(ScreenOf(Main->DevText1Part1Edit), IsSkyBlue) > 0.5; }))
        << Share(ScreenOf(Main->DevText1Part1Edit), IsSkyBlue);
    EXPECT_LT(Share(ScreenOf(units), IsRed), 0.05);
    SaveShot(ScreenOf(Main), QStringLiteral("gas-page-after-read"));
}

// A drop-down list flagged by a loaded file is red on the screen like a flagged edit, whatever
// the style draws the list's face with.
TEST_F(X11DevicePages, FlaggedListsAreRed) {
    const QString original = QApplication::style()->name();
    struct Case {
        const char* file;
        const char* line;
        int page;
        TComboBox* TMainForm::*box;
    };
    const Case cases[] = {
        {"gas.dcf", "VerifyWarnComboBox=99\r\n", baGasAnalyser, &TMainForm::VerifyWarnComboBox},
        {"eth.ecf", "EthStaticIPComboBox=99\r\n", baEthernet, &TMainForm::EthStaticIPComboBox},
    };
    for (const char* style : {"Fusion", "Windows"}) {
        QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(style)));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(style) + " " + c.line);
            TComboBox* box = Main->*c.box;
            LoadFile(c.file, c.line);
            ASSERT_TRUE(Main->HoldsUnshownValue(box));
            ASSERT_EQ(Main->MainPageControl->ActivePageIndex(), c.page);
            ASSERT_EQ(box->Color(), clRed);
            const bool red = WaitUntil([&] { return Share(ScreenOf(box), IsRed) > 0.4; });
            SaveShot(ScreenOf(Main),
                     QStringLiteral("flagged-list-%1-%2").arg(QString::fromLatin1(style), box->Name()));
            EXPECT_TRUE(red) << "red share " << Share(ScreenOf(box), IsRed);
            // Choosing an item takes the red away.
            Click(box, {box->Width() / 2, box->Height() / 2});
            Key("Down");
            Key("Return");
            ASSERT_TRUE(WaitUntil([&] { return box->ItemIndex() >= 0; }));
            EXPECT_EQ(box->Color(), clWindow);
            EXPECT_TRUE(WaitUntil([&] { return Share(ScreenOf(box), IsRed) < 0.05; }));
        }
        // The interface block's output list left empty by a file, on its inner page.
        LoadFile("out.ccf", "ControlWorkModeOut1ComboBox=99\r\n");
        TComboBox* out = Main->ControlWorkModeOutComboBox[0];
        ASSERT_TRUE(Main->HoldsUnshownValue(out));
        EXPECT_TRUE(WaitUntil([&] { return Share(ScreenOf(out), IsRed) > 0.4; })) << style;
        SaveShot(ScreenOf(Main),
                 QStringLiteral("flagged-list-%1-%2").arg(QString::fromLatin1(style), out->Name()));
    }
    QApplication::setStyle(QStyleFactory::create(original));
}

// Choosing a dynamic address hides the three address edits with their captions; choosing the
// static one brings both back.
TEST_F(X11DevicePages, HiddenAddressEditsTakeTheirCaptionsAlong) {
    Main->EthStaticIPComboBox->SetItemIndex(0);
    Main->EthStaticIPComboBoxChange(Main->EthStaticIPComboBox);
    Main->MainPageControl->SetActivePageIndex(baEthernet);
    Settle();
    const TLabeledEdit* edits[] = {Main->EthStaticIPLabeledEdit, Main->EthStaticMaskLabeledEdit,
                                   Main->EthStaticGWLabeledEdit};
    const auto captionsShown = [&](bool Shown) {
        for (const TLabeledEdit* e : edits) {
            const double ink = Share(ScreenOf(e->EditLabel()), IsInk);
            if (Shown ? ink < 0.02 : ink > 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitUntil([&] { return captionsShown(true); })) << "captions not drawn";
    TComboBox* kind = Main->EthStaticIPComboBox;
    Click(kind, {kind->Width() / 2, kind->Height() / 2});
    Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return kind->ItemIndex() == 1; }));
    for (const TLabeledEdit* e : edits) {
        EXPECT_FALSE(e->Visible());
        EXPECT_FALSE(e->EditLabel()->Visible());
    }
    const bool gone = WaitUntil([&] { return captionsShown(false); });
    SaveShot(ScreenOf(Main), QStringLiteral("ethernet-dynamic-ip"));
    EXPECT_TRUE(gone) << "a caption stays on the screen";

    Click(kind, {kind->Width() / 2, kind->Height() / 2});
    Key("Up");
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return kind->ItemIndex() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return captionsShown(true); }));
    SaveShot(ScreenOf(Main), QStringLiteral("ethernet-static-ip"));
}

// An empty card number in the Wiegand-26 dialog is card 0: «Сохранить» closes the dialog and
// writes «0» and «0» into the card's bytes 2 and 3 (and «0» into bytes 4 to 8).
TEST_F(X11DevicePages, Wiegand26DialogTakesAnEmptyCardNumberAsZero) {
    Main->MainPageControl->SetActivePageIndex(baInterface);
    Main->ControlPageControl->SetActivePageIndex(0);
    for (int i = 0; i < 8; ++i) {
        Main->ControlTestCardEdit[size_t(i)]->SetText(QString::number(i + 11));
        Main->ControlTestCardOutEdit[size_t(i)]->SetText(QString::number(i + 21));
    }
    Settle();
    TWiegant26Form* dialog = Wiegant26Form;
    bool emptied = false;
    ASSERT_TRUE(RunWiegand26Dialog([&] {
        TypeInto(dialog->tCard2Edit, String());
        TypeInto(dialog->osn2Edit, String());
        emptied = dialog->tCard2Edit->Text().isEmpty() && dialog->osn2Edit->Text().isEmpty();
        TButton* save = dialog->SaveButton;
        Click(save, {save->Width() / 2, save->Height() / 2});
    }));
    EXPECT_TRUE(emptied);
    EXPECT_EQ(dialog->tCard2Edit->Color(), clWindow);
    // The facility codes stay; every other byte of the card and of the range start is 0.
    EXPECT_EQ(Main->ControlTestCardEdit[0]->Text(), QStringLiteral("11"));
    EXPECT_EQ(Main->ControlTestCardOutEdit[0]->Text(), QStringLiteral("21"));
    for (size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(Main->ControlTestCardEdit[i]->Text(), QStringLiteral("0")) << "card byte " << i + 1;
        EXPECT_EQ(Main->ControlTestCardOutEdit[i]->Text(), QStringLiteral("0")) << "range byte " << i + 1;
    }
}

// The device lost half-way through «Загрузить → Устройство»: the box lists what was read, then
// each block that was not with its reason, and the page the user typed on keeps the typed value
// (which the box says is not the device's).
TEST_F(X11DevicePages, ReadByMenuThatLosesTheDeviceNamesThePagesNotRead) {
    ReadDevice();
    Main->MainPageControl->SetActivePageIndex(baRs485);
    Settle();
    TypeInto(Main->RS485Addr1Edit, QStringLiteral("7"));
    ASSERT_EQ(Main->RS485Addr1Edit->Text(), QStringLiteral("7"));
    for (const char* rule : {"1:C3=noanswer", "0:C5:02=noanswer", "0:C5:03=noanswer"})
        Sim->AddFault(*devsim::ParseFaultRule(rule));
    const String box = ReadDeviceByMenu();
    EXPECT_TRUE(box.startsWith(QStringLiteral("Загружены настройки из\r\r1) Блок газоанализатора\r\r"
                                              "Ошибка загрузки настроек блока сопряжения!\r")))
        << box.toStdString();
    for (const char* page : {"Блок сопряжения", "RS-485", "Ethernet"})
        EXPECT_TRUE(box.contains(QStringLiteral("Страница «%1» не прочитана: на ней прежние значения.")
                                     .arg(QString::fromUtf8(page))))
            << page;
    EXPECT_EQ(Main->StatusText(1), QStringLiteral("Настройки загружены не полностью"));
    EXPECT_EQ(Main->RS485Addr1Edit->Text(), QStringLiteral("7"));
    Settle();
    SaveShot(ScreenOf(Main), QStringLiteral("read-device-lost-half-way"));
}

// «Загрузить → Файл» with settings files as other programs leave them: UTF-16 without a byte-order
// mark loads its values (not NULs between their characters), a file cut in its last line loads
// with that line named, and a file of NULs is refused.
TEST_F(X11DevicePages, FileLoadByMenuTakesFilesWithoutAMark) {
    const QString lines = QStringLiteral("DevSerialLabeledEdit=777\r\nDevText1Part1Edit=Проверка\r\n"
                                         "DevBlowTimeoutLabeledEdit=45\r\n");
    QByteArray utf16;
    for (QChar c : lines)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Blow; // the blow timeout after the load
        const char* Box;  // a part of the box's text
    };
    const Case cases[] = {
        {"UTF-16 LE without a mark", utf16, "45", "Настройки загружены из файла"},
        {"cut in its last line", lines.toUtf8().chopped(3), "4",
         "Строка 3 («DevBlowTimeoutLabeledEdit=4») не завершена"},
        {"NULs", QByteArray(64, '\0'), "1", "Строка 1: нулевые байты."},
    };
    const String path = Dir.filePath(QStringLiteral("settings.acf"));
    Main->ExecuteDialogFn = [&](TOpenDialog* Dialog) {
        Dialog->SetFileName(path);
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Main->DevSerialLabeledEdit->SetText(QStringLiteral("1"));
        Main->DevText1Part1Edit->SetText(QStringLiteral("1"));
        Main->DevBlowTimeoutLabeledEdit->SetText(QStringLiteral("1"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        Boxes.clear();
        WithMenuKeys({"Down", "Down", "Down", "Return"}, [&] {
            Click(Main->DevReadBitBtn, {Main->DevReadBitBtn->Width() / 2, Main->DevReadBitBtn->Height() / 2});
        });
        ASSERT_TRUE(WaitUntil([&] { return !Boxes.empty(); })) << "no box after the load";
        EXPECT_TRUE(Boxes.back().contains(QString::fromUtf8(c.Box))) << Boxes.back().toStdString();
        EXPECT_EQ(Main->DevBlowTimeoutLabeledEdit->Text().toStdString(), c.Blow);
        const bool loaded = std::string(c.Blow) != "1";
        EXPECT_EQ(Main->DevSerialLabeledEdit->Text(), loaded ? QStringLiteral("777") : QStringLiteral("1"));
        EXPECT_EQ(Main->DevText1Part1Edit->Text(), loaded ? QStringLiteral("Проверка") : QStringLiteral("1"));
    }
    Main->ExecuteDialogFn = nullptr;
}

// Units the dialog cannot show (unit 3 with ratio 15, from a settings file or from the device)
// with a threshold the user types and saves by «Сохранить → Файл»: the file holds the typed
// threshold with the units code that came (0x3F × 256 + 40), not the one that was there.
TEST_F(X11DevicePages, AThresholdTypedOverUnknownUnitsIsWhatTheFileHolds) {
    struct Case {
        const char* Name;
        std::function<void()> Fill;
        const char* Shown; // the threshold edit's text once filled
        const char* Typed;
    };
    const Case cases[] = {
        {"a settings file's 16160", [&] { LoadFile("units.dcf", "DevUnitsLabeledEdit=16160\r\n"); }, "32",
         "40"},
        {"the device's code 0x3F, threshold 32",
         [&] {
             Sim->State().gasParams[11] = 0x3F;
             Sim->State().gasParams[6] = 32;
             ReadDevice();
         },
         "0.32", "0.40"},
    };
    const String path = Dir.filePath(QStringLiteral("saved.acf"));
    Main->ExecuteDialogFn = [&](TOpenDialog* Dialog) {
        Dialog->SetFileName(path);
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Fill();
        Main->MainPageControl->SetActivePageIndex(baGasAnalyser);
        Settle();
        ASSERT_TRUE(Main->HoldsUnshownValue(Main->DevUnitsLabeledEdit));
        EXPECT_EQ(Main->DevMinResValueLabeledEdit->Text().toStdString(), c.Shown);
        TypeInto(Main->DevMinResValueLabeledEdit, QString::fromLatin1(c.Typed));
        Boxes.clear();
        WithMenuKeys({"Down", "Down", "Down", "Return"}, [&] {
            Click(Main->DevWriteBitBtn,
                  {Main->DevWriteBitBtn->Width() / 2, Main->DevWriteBitBtn->Height() / 2});
        });
        ASSERT_TRUE(WaitUntil([&] { return !Boxes.empty(); })) << "no box after the save";
        EXPECT_TRUE(Boxes.back().startsWith(QStringLiteral("Настройки записаны в файл")))
            << Boxes.back().toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("\r\nDevUnitsLabeledEdit=16168\r\n"));
        // The units stay the user's to pick.
        EXPECT_TRUE(Main->HoldsUnshownValue(Main->DevUnitsLabeledEdit));
    }
    Main->ExecuteDialogFn = nullptr;
}
