// The main window's start-up state, the clock and text commands, the units and Wiegand-26
// dialogs, the value checks and the RS-485 function names.

#include "AppFixture.h"

#include "platform/ui/Menus.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>
#include <tuple>

// Checks a freshly built main window without touching the device: the title with its version
// suffix, the client size, every page control on its first page, four main pages, an empty events
// table with only Add enabled, a zero Ethernet file summary and a disabled delete button.
TEST_F(AppTest, StartUpState) {
    EXPECT_EQ(T(form), "Настройка КВИНТОРЕЛЬ 0.14");
    EXPECT_EQ(form->ClientWidth(), 881);
    EXPECT_EQ(form->ClientHeight(), 446);
    for (TPageControl* p : {form->MainPageControl, form->ControlPageControl, form->RS485PageControl})
        EXPECT_EQ(p->ActivePageIndex(), 0);
    EXPECT_EQ(form->MainPageControl->PageCount(), 4);
    // 53 input and 45 output entries match the built-in vocabularies, whose last indices are 52
    // and 44 in FunctionNameDefaults; every combo starts on entry 0.
    for (TComboBox* c : form->RS485VirtFuncInComboBox) {
        EXPECT_EQ(c->Items()->Count(), 53);
        EXPECT_EQ(c->ItemIndex(), 0);
    }
    for (TComboBox* c : form->RS485VirtFuncOutComboBox) {
        EXPECT_EQ(c->Items()->Count(), 45);
        EXPECT_EQ(c->ItemIndex(), 0);
    }
    EXPECT_EQ(form->ControlEventsMemTableEh->RecordCount(), 0);
    EXPECT_TRUE(form->AddControlEventSpeedButton->Enabled());
    EXPECT_FALSE(form->EditControlEventSpeedButton->Enabled());
    EXPECT_FALSE(form->ClearControlEventSpeedButton->Enabled());
    EXPECT_EQ(form->EthFilesSpaceStaticText->Caption().toStdString(), "Всего файлов 0. Занято 0 из 0 байт.");
    EXPECT_FALSE(form->EthFileDeleteButton->Enabled());
    // The menus pop up just under their buttons.
    const TPoint p = form->MenuPoint(form->DevWriteBitBtn);
    // The expected point is the button's bottom-left corner moved one pixel right, in
    // ConfigGroupBox's client coordinates and mapped to the screen, so the button is taken to sit
    // directly in that group box.
    const TPoint expected = form->ConfigGroupBox->ClientToScreen(TPoint(
        form->DevWriteBitBtn->Left() + 1, form->DevWriteBitBtn->Top() + form->DevWriteBitBtn->Height()));
    EXPECT_EQ(p.X, expected.X);
    EXPECT_EQ(p.Y, expected.Y);
    EXPECT_EQ(form->ReadPopupMenu->Items()->Count(), 4);
    // N2 is a separator item; LanguageFileCaptions shows its "-" caption survives a language file
    // that names it.
    EXPECT_EQ(form->N2->Caption().toStdString(), "-");
}

// Every shown control lies whole inside its parent's client area on every page: a control cut
// by the window's edge is a layout fault the user sees at once.
TEST_F(AppTest, EveryControlFitsInsideItsParent) {
    form->Show();
    std::vector<std::string> cut;
    // Each child's BoundsRect is compared with its parent's ClientRect and an offender recorded as
    // "child in parent"; windowed children are walked in turn. A hidden control other than a tab
    // sheet is skipped with everything inside it. A control flush with an edge passes; only
    // reaching past it counts.
    const std::function<void(TWinControl*)> walk = [&](TWinControl* parent) {
        const TRect client = parent->ClientRect();
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            // A page that is not in front is hidden but still laid out.
            if (!c->Visible() && !dynamic_cast<TTabSheet*>(c)) continue;
            const TRect r = c->BoundsRect();
            if (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right ||
                r.Bottom > client.Bottom)
                cut.push_back(c->Name().toStdString() + " in " + parent->Name().toStdString());
            if (auto* w = dynamic_cast<TWinControl*>(c)) walk(w);
        }
    };
    // Each page is laid out once it has been in front.
    for (TPageControl* p : {form->MainPageControl, form->ControlPageControl, form->RS485PageControl})
        for (int i = 0; i < p->PageCount(); ++i) {
            p->SetActivePageIndex(i);
            QCoreApplication::processEvents();
        }
    // Every page has been in front by now, so hidden pages are measured with their laid-out
    // geometry.
    walk(form);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

TEST_F(AppTest, LanguageFileCaptions) {
    // The file mixes valid keys with a line without '=', an unterminated section header and bytes
    // that are not valid text; the loader must skip these and still apply the rest.
    QFile f(dir.filePath(QStringLiteral("SetupKvt.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[MainForm]\r\nMainForm=Configurator\r\nN2=Separator\r\nEthStaticIPComboBox1=Dynamic\r\n"
        "devseriallabelededit=Serial:\r\nUnitsBitBtn=Units\r\nVerifyWarnComboBox0=1 month\r\n"
        "garbage line without a sign\r\n"
        "[Msg]\r\nRS485VirtInFunc_33=T\r\nRS485VirtOutFunc_34=K\r\n"
        "EthFilesSpace=Files %s, %s of %s\r\nDeviceMissingMsg=No device\r\n[Broken\r\n\xff\xfe\x00=\x01\r\n");
    f.close();
    // The old language and vocabulary are dropped and the vocabulary rebuilt before NewWindows
    // recreates the windows, because the function combos are filled from the vocabulary, as the
    // check on combo item 33 shows.
    FreeLanguage();
    FreeRs485Vocabulary();
    InitRs485Vocabulary();
    NewWindows();
    // The translated caption replaces only the title text; the version suffix is still appended.
    EXPECT_EQ(T(form), "Configurator 0.14");
    EXPECT_EQ(form->N2->Caption().toStdString(), "-");
    // The key EthStaticIPComboBox1 replaces item 1 of that combo's list without changing its
    // selection.
    EXPECT_EQ(form->EthStaticIPComboBox->Items()->Strings(1).toStdString(), "Dynamic");
    EXPECT_EQ(form->EthStaticIPComboBox->ItemIndex(), 0);
    // The key was written in lower case and still reaches DevSerialLabeledEdit; a labeled edit's
    // key sets the caption of its label.
    EXPECT_EQ(form->DevSerialLabeledEdit->EditLabel()->Caption().toStdString(), "Serial:");
    // UnitsBitBtn has a key in the file, yet its caption stays empty.
    EXPECT_TRUE(form->UnitsBitBtn->Caption().isEmpty());
    EXPECT_EQ(form->VerifyWarnComboBox->Items()->Strings(0).toStdString(), "1 month");
    // A translation whose conversions differ from the default's is not used.
    EXPECT_EQ(form->EthFilesSpaceStaticText->Caption().toStdString(), "Всего файлов 0. Занято 0 из 0 байт.");
    // Every serial open reports FT_DEVICE_NOT_FOUND, so the read fails; of its two boxes, the
    // second begins with the translated DeviceMissingMsg.
    SetSerialTransportFactory([](int, FT_STATUS* status, std::string*) -> std::unique_ptr<TSerialTransport> {
        *status = FT_DEVICE_NOT_FOUND;
        return nullptr;
    });
    form->DevReadNClick(nullptr);
    auto shown = TakeBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].Text.startsWith(QStringLiteral("No device\r(MainUnit: ")));
    // The duplicated key names input entries 32 and 33 alike.
    EXPECT_EQ(RS485VirtInFunc[32].toStdString(), "T");
    EXPECT_EQ(RS485VirtInFunc[33].toStdString(), "T");
    // Entry 34 keeps its built-in name, and the output key with suffix 34 lands in entry 33, one
    // below its number.
    EXPECT_EQ(RS485VirtInFunc[34].toStdString(), "НЕ(Кр.св)");
    EXPECT_EQ(RS485VirtOutFunc[33].toStdString(), "K");
    EXPECT_EQ(form->RS485VirtFuncInComboBox[0]->Items()->Strings(33).toStdString(), "T");
}

TEST_F(AppTest, FunctionNameDefaults) {
    EXPECT_EQ(RS485VirtInFunc[0].toStdString(), "Нет функции");
    EXPECT_EQ(RS485VirtInFunc[2].toStdString(), "НЕ(Выход 1)");
    EXPECT_EQ(RS485VirtInFunc[32].toStdString(), "НЕ(Параметр7)");
    EXPECT_EQ(RS485VirtInFunc[33].toStdString(), "Кр.св.");
    EXPECT_EQ(RS485VirtInFunc[36].toStdString(), "НЕ(Зел.св)");
    EXPECT_EQ(RS485VirtInFunc[52].toStdString(), "НЕ(ВышеПор)");
    EXPECT_EQ(RS485VirtOutFunc[41].toStdString(), "Нач/Зав.изм");
    EXPECT_EQ(RS485VirtOutFunc[44].toStdString(), "НЕ(Блок изм)");
}

// NowFn pins the clock so the question can be matched against DateToStr of the same moment. The
// first click is answered No: only the question appears and nothing reaches the simulator.
TEST_F(AppTest, ClockIsTheOneShownInTheQuestion) {
    const TDateTime shown = EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 30, 0);
    form->NowFn = [&] { return shown; };
    answers = {IDNO};
    form->DevTimeSyncButtonClick(nullptr);
    ShownBox q = OnlyBox();
    EXPECT_EQ(q.Flags, 36u);
    EXPECT_TRUE(q.Text.contains(DateToStr(shown)));
    EXPECT_TRUE(sim->Log().empty());

    // No answer is queued now and this click goes ahead: the question, then the success box, with
    // service mode left afterwards.
    form->DevTimeSyncButtonClick(nullptr);
    auto b = TakeBoxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].Text.toStdString(), "Время синхронизировано с ПК!");
    EXPECT_FALSE(sim->ServiceMode());
    bool clockSent = false;
    // The clock frame is found by its first byte and compared whole.
    for (const auto& r : sim->Log())
        if (r.data[0] == 0xD1) {
            clockSent = true;
            EXPECT_EQ(r.data, (std::vector<uint8_t>{0xD1, 0x05, 0x03, 0x24, 0x23, 0x59}));
        }
    EXPECT_TRUE(clockSent);

    // A refused clock and a refused service mode: each says so; service mode is left either way,
    // and without service mode no clock is sent.
    for (const auto& [rule, text, clock] :
         {std::tuple{"0:D1=status*1", "Ошибка синхронизации времени с ПК!", true},
          std::tuple{"0:D0=status*1", "Ошибка установки сервисного режима блока газоанализатора!", false}}) {
        // Faults are not removed between passes, so the clock fault is still present in the second
        // pass, where no clock frame is sent anyway; the error is the second box, after the
        // question.
        SCOPED_TRACE(rule);
        sim->AddFault(*devsim::ParseFaultRule(rule));
        sim->ClearLog();
        form->DevTimeSyncButtonClick(nullptr);
        b = TakeBoxes();
        ASSERT_EQ(b.size(), 2u);
        EXPECT_TRUE(b[1].Text.startsWith(QString::fromUtf8(text))) << b[1].Text.toStdString();
        EXPECT_EQ(b[1].Flags, 16u);
        EXPECT_FALSE(sim->ServiceMode());
        ASSERT_FALSE(sim->Log().empty());
        EXPECT_EQ(sim->Log().back().data, (std::vector<uint8_t>{0xD0, 0x00}));
        bool sent = false;
        for (const auto& r : sim->Log())
            sent = sent || r.data[0] == 0xD1;
        EXPECT_EQ(sent, clock);
    }
}

TEST_F(AppTest, ShowTextsLastsWhileTheBoxIsOpen) {
    bool showing = false;
    // onBox runs while the message box is up, so showing records whether text display was on at
    // that moment; once the box closes it must be off again, as must service mode.
    onBox = [&](const ShownBox&) { showing = sim->ShowingTexts(); };
    form->ViewStringsButtonClick(nullptr);
    ShownBox box = OnlyBox();
    EXPECT_EQ(box.Caption.toStdString(), "Просмотр сообщений");
    EXPECT_EQ(box.Flags, 48u);
    EXPECT_TRUE(showing);
    EXPECT_FALSE(sim->ShowingTexts());
    EXPECT_FALSE(sim->ServiceMode());
    // Service mode refused: the error, no text display, and service mode switched off again.
    sim->AddFault(*devsim::ParseFaultRule("0:D0=status*1"));
    sim->ClearLog();
    form->ViewStringsButtonClick(nullptr);
    EXPECT_TRUE(OnlyBox().Text.startsWith(
        QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!")));
    // Exactly two frames: the refused request and, at index 1, the switch-off; no text display
    // command follows.
    ASSERT_EQ(sim->Log().size(), 2u);
    EXPECT_EQ(sim->Log()[1].data, (std::vector<uint8_t>{0xD0, 0x00}));
    EXPECT_FALSE(sim->ServiceMode());
}

TEST_F(AppTest, UnitsConvertTheThreshold) {
    TUnitsForm* u = UnitsForm;
    struct Case {
        uint8_t code;
        const char* text;
        const char* units;
        const char* caption;
    };
    // The same raw byte 25 shows as 0.25 mg/L, 250 µg/L, 25 µg/100mL, 0.25 in the two-decimal
    // blood units and 0.025 g/100mL. The high nibble picks the unit and the low nibble the ratio;
    // the ratio group is enabled only from unit 3 up.
    u->ThresholdRaw = 25;
    for (const Case& c :
         {Case{0x00, "0.25", "BrAC, мг/л", "Порог срабатывания (мг/л BrAC):"},
          Case{0x10, "250", "BrAC, мкг/л", "Порог срабатывания (мкг/л BrAC):"},
          Case{0x20, "25", "BrAC, мкг/100мл", "Порог срабатывания (мкг/100мл BrAC):"},
          Case{0x34, "0.25", "BAC (2300:1), промилле", "Порог срабатывания (промилле BAC):"},
          Case{0x40, "0.25", "BAC (2100:1), г/кг", "Порог срабатывания (г/кг BAC):"},
          Case{0x62, "0.025", "BAC (2150:1), г/100мл", "Порог срабатывания (г/100мл BAC):"}}) {
        u->SetUnitsCode(c.code);
        EXPECT_EQ(u->GetUnitsCode(), c.code);
        EXPECT_EQ(u->GetThresholdText().toStdString(), c.text);
        EXPECT_EQ(u->GetUnitsCaption().toStdString(), c.units);
        EXPECT_EQ(u->GetThresholdCaption().toStdString(), c.caption);
        EXPECT_EQ(u->RatioRadioGroup->Enabled(), (c.code >> 4) >= 3);
    }
    // Unit 7 has no entry: UnitIndex is -1 and GetUnitsCode reports unit 0xF with ratio 4 kept, so
    // 0x74 comes back as 0xF4; ratio 5 likewise has no radio button.
    u->SetUnitsCode(0x74);
    EXPECT_EQ(u->UnitIndex(), -1);
    EXPECT_EQ(u->GetUnitsCode(), 0xF4);
    u->SetUnitsCode(0x05);
    EXPECT_EQ(u->RatioIndex(), -1);
    u->SetUnitsCode(0x00);
    // In mg/L the raw byte is the threshold times 100, 2.55 giving 255, the largest. The cases pin
    // the rounding: 0.123 and 0.125 give 12, 0.135 gives 14.
    for (auto [value, raw] : {std::pair{0.123f, 12}, {0.125f, 12}, {0.135f, 14}, {2.55f, 255}}) {
        ASSERT_TRUE(u->SetThreshold(value));
        EXPECT_EQ(u->ThresholdRaw, raw) << value;
    }
    // A threshold the raw byte cannot hold is refused, not wrapped.
    EXPECT_FALSE(u->SetThreshold(3.0f));
    EXPECT_EQ(u->ThresholdRaw, 255);
    // The page is filled from the simulated device and its boxes discarded; then 3.00 mg/L, raw
    // 300, makes EncodeGasAnalyserParams return 0 and flag the edit.
    form->DevReadNClick(nullptr);
    TakeBoxes();
    form->DevMinResValueLabeledEdit->SetText(QStringLiteral("3.00"));
    uint8_t payload[256];
    EXPECT_EQ(form->EncodeGasAnalyserParams(payload), 0);
    EXPECT_EQ(form->DevMinResValueLabeledEdit->Color(), clRed);
}

TEST_F(AppTest, UnitsDialogChangesThePageOnlyWhenSaved) {
    form->DevMinResValueLabeledEdit->SetText(QStringLiteral("0.25"));
    UnitsForm->SetUnitsCode(0x00);
    // ShowModalFn replaces the modal run: it moves the dialog to unit 1 and returns the result. On
    // Cancel the dialog is put back to unit 0 and the page keeps 0.25.
    form->ShowModalFn = [](TCustomForm*) {
        UnitsForm->UnitsComboBox->SetItemIndex(1);
        return int(mrCancel);
    };
    form->ChangeUnitsButtonClick(nullptr);
    EXPECT_EQ(UnitsForm->UnitIndex(), 0); // restored
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "0.25");
    form->ShowModalFn = [](TCustomForm*) {
        UnitsForm->UnitsComboBox->SetItemIndex(1);
        return int(mrOk);
    };
    // On OK raw 25 becomes 250 µg/L. The question that follows offers the standard texts; with no
    // queued answer it is accepted and the text edits get the µg/L texts.
    form->ChangeUnitsButtonClick(nullptr);
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "250");
    EXPECT_EQ(T(form->DevUnitsLabeledEdit), "BrAC, мкг/л");
    EXPECT_EQ(OnlyBox().Flags, 36u);
    EXPECT_EQ(T(form->DevText3Part2Edit), "   $$$0 мкг/л");
    EXPECT_EQ(T(form->DevText2Part1Edit), "    Алкоголь");

    // A threshold the byte cannot hold (30000 µg/L) is flagged and kept through a cancelled
    // dialog; a saved one shows the threshold it kept, no longer flagged.
    TakeBoxes();
    // In µg/L the raw byte is a tenth of the shown value, so 30000 would need raw 3000, far past
    // 255.
    form->DevMinResValueLabeledEdit->SetText(QStringLiteral("30000"));
    form->ShowModalFn = [](TCustomForm*) { return int(mrCancel); };
    form->ChangeUnitsButtonClick(nullptr);
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "30000");
    EXPECT_EQ(form->DevMinResValueLabeledEdit->Color(), clRed);
    form->ShowModalFn = [](TCustomForm*) {
        UnitsForm->UnitsComboBox->SetItemIndex(0);
        return int(mrOk);
    };
    // No declines the standard texts; saving in mg/L shows 0.25, the raw 25 still held, and clears
    // the red flag.
    answers.push_back(IDNO);
    form->ChangeUnitsButtonClick(nullptr);
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "0.25");
    EXPECT_EQ(form->DevMinResValueLabeledEdit->Color(), clWindow);
}

// Units a device holds that the dialog has no entry for are mended there: saving a breath unit
// takes the first ratio, so the page writes; a blood unit without its ratio, or no unit at all,
// keeps the dialog open until the user picks one.
TEST_F(AppTest, UnitsDialogSavesUnitsTheDeviceCanRunWith) {
    // One device state: the units byte it holds, the refusal Save shows first, the pick that mends
    // it and the byte a write must leave behind.
    struct Case {
        const char* name;
        uint8_t held;        // units code on the device
        const char* refusal; // what Save says first, or nullptr
        std::function<void()> pick;
        uint8_t written;
    };
    // 0x05 is a breath unit with ratio 5, saved as 0x00 without complaint; 0x49, unit 4 with ratio
    // 9, is mended by ratio index 3 into 0x43; 0x74, unit 7, by unit index 1 into 0x14 with ratio
    // 4 kept.
    const Case cases[] = {
        {"mg/L with ratio 5", 0x05, nullptr, {}, 0x00},
        {"g/kg with ratio 9", 0x49, "Выберите коэффициент пересчета.",
         [] { UnitsForm->RatioRadioGroup->SetItemIndex(3); }, 0x43},
        {"unit 7", 0x74, "Выберите единицы измерения.", [] { UnitsForm->UnitsComboBox->SetItemIndex(1); },
         0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWindows();
        sim->State().gasParams[11] = c.held;
        form->DevReadNClick(nullptr);
        TakeBoxes();
        ASSERT_TRUE(form->HoldsUnshownValue(form->DevUnitsLabeledEdit));
        std::vector<ShownBox> refused;
        // The result is reset to mrNone so only Save decides it; if Save did not close with mrOk,
        // its one refusal box is kept, the pick applied and Save pressed again.
        form->ShowModalFn = [&](TCustomForm*) {
            UnitsForm->SetModalResult(mrNone);
            UnitsForm->SaveButton->Click();
            if (UnitsForm->ModalResult() != mrOk) {
                refused = TakeBoxes();
                c.pick();
                UnitsForm->SaveButton->Click();
            }
            return UnitsForm->ModalResult();
        };
        answers.push_back(IDNO); // no standard texts
        form->ChangeUnitsButtonClick(nullptr);
        EXPECT_EQ(OnlyBox().Flags, 36u);
        if (c.refusal) {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].Text.toStdString(), c.refusal);
            EXPECT_EQ(refused[0].Flags, 48u);
        } else {
            EXPECT_TRUE(refused.empty());
        }
        EXPECT_FALSE(form->HoldsUnshownValue(form->DevUnitsLabeledEdit));
        // The mended units are shown and no longer flagged; the write reports with an information
        // box and the device then holds the expected code.
        EXPECT_EQ(form->DevUnitsLabeledEdit->Color(), clBtnFace);
        form->BlockWriteNClick(nullptr);
        EXPECT_EQ(OnlyBox().Flags, 64u);
        EXPECT_EQ(sim->State().gasParams[11], c.written);
    }
}

TEST_F(AppTest, Wiegand26Dialog) {
    form->ControlTestCardEdit[0]->SetText(QStringLiteral("12"));
    form->ControlTestCardEdit[1]->SetText(QStringLiteral("1"));
    form->ControlTestCardEdit[2]->SetText(QStringLiteral("44"));
    String seenFacility, seenCard;
    // The page holds facility 12 and card bytes 1 and 44, which the dialog receives joined as 300
    // = 1 * 256 + 44.
    form->ShowModalFn = [&](TCustomForm*) {
        seenFacility = Wiegant26Form->tCard1Edit->Text();
        seenCard = Wiegant26Form->tCard2Edit->Text();
        Wiegant26Form->tCard2Edit->SetText(QStringLiteral("70000"));
        Wiegant26Form->osn2Edit->SetText(QString());
        return int(mrOk);
    };
    form->Wiegand26ButtonClick(nullptr);
    EXPECT_EQ(seenFacility.toStdString(), "12");
    EXPECT_EQ(seenCard.toStdString(), "300");
    // Card 70000 is split back into 273 and 112, since 70000 = 273 * 256 + 112; the other card
    // bytes and two output bytes are zeroed.
    EXPECT_EQ(T(form->ControlTestCardEdit[1]), "273");
    EXPECT_EQ(T(form->ControlTestCardEdit[2]), "112");
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(T(form->ControlTestCardEdit[size_t(i)]), "0");
    EXPECT_EQ(T(form->ControlTestCardOutEdit[1]), "0");
    EXPECT_EQ(T(form->ControlTestCardOutEdit[2]), "0");
    EXPECT_EQ(T(form->WiegandInBitsLabeledEdit), "26");
    EXPECT_TRUE(form->WiegandOutEvenBitsCheckBox->Checked());
    // 273 does not fit its byte: the page fails its check instead of sending 17.
    uint8_t payload[256];
    // Every other field the check reads gets a valid value, so the card byte 273 is the only
    // failure left.
    form->ControlOutDurLabeledEdit->SetText(QStringLiteral("1"));
    for (TLabeledEdit* e : {form->WiegandOutDurLabeledEdit, form->WiegandOutPeriodLabeledEdit,
                            form->WiegandOutTimeoutLabeledEdit, form->WiegandInTimeoutLabeledEdit})
        e->SetText(QStringLiteral("1"));
    for (TEdit* e : form->ControlTestCardOutEdit)
        e->SetText(QStringLiteral("0"));
    EXPECT_EQ(form->EncodeInterfaceParams(payload), 0);
    EXPECT_EQ(form->ControlTestCardEdit[1]->Color(), clRed);
    // Cancel leaves the page as it was.
    form->ShowModalFn = [](TCustomForm*) {
        Wiegant26Form->tCard1Edit->SetText(QStringLiteral("99"));
        return int(mrCancel);
    };
    form->Wiegand26ButtonClick(nullptr);
    EXPECT_EQ(T(form->ControlTestCardEdit[0]), "12");
}

TEST_F(AppTest, ValueChecks) {
    // -1 is the failure result: empty and non-numeric texts return it and turn the edit red, and a
    // typed -1 is flagged too, while -7 passes. The colour is reset so each case starts unflagged.
    TLabeledEdit* e = form->DevBlowTimeoutLabeledEdit;
    struct IntCase {
        const char* text;
        int32_t value;
        bool flagged;
    };
    for (const IntCase& c : {IntCase{"12", 12, false}, IntCase{"", -1, true}, IntCase{"abc", -1, true},
                             IntCase{"-1", -1, true}, IntCase{"-7", -7, false}}) {
        e->SetColor(clWindow);
        e->SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(form->GetIntFromControl(e), c.value) << c.text;
        EXPECT_EQ(e->Color() == clRed, c.flagged) << c.text;
    }
    struct FloatCase {
        const char* text;
        float minimum;
        float value;
    };
    // The float check returns -1 below the given minimum and for a comma separator; with minimum
    // -1, -3 passes.
    for (const FloatCase& c : {FloatCase{"0.05", 0.05f, 0.05f}, FloatCase{"0.04", 0.05f, -1},
                               FloatCase{"0,05", 0.05f, -1}, FloatCase{"-3", -1, -3}}) {
        e->SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(form->GetFloatFromControl(e, c.minimum), c.value) << c.text;
    }
    TLabeledEdit* ip = form->EthStaticIPLabeledEdit;
    struct IpCase {
        const char* text;
        bool ok;
        uint32_t value;
    };
    for (const IpCase& c :
         {IpCase{"10.0.0.1", true, 0x0100000A}, IpCase{"10 0 0 1", true, 0x0100000A},
          IpCase{"10.0. 0.1", true, 0x0100000A}, IpCase{"255.255.255.255", true, 0xFFFFFFFF},
          IpCase{"10.0.0", false, 0}, IpCase{"10.0.0.1.5", false, 0}, IpCase{"10.0.0.1.", false, 0},
          IpCase{"10.0.0.-1", false, 0}, IpCase{"10..0.1", false, 0}, IpCase{"10.0.0.300", false, 0}}) {
        ip->SetColor(clWindow);
        ip->SetText(QString::fromUtf8(c.text));
        uint32_t v = 0;
        EXPECT_EQ(form->GetIpFromEdit(ip, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(ip->Color() == clRed, !c.ok) << c.text;
    }
    // A failing control on an inner page brings up both pages.
    form->MainPageControl->SetActivePageIndex(0);
    form->RS485PageControl->SetActivePageIndex(0);
    // RS485VirtTimerInEdit[3] sits on RS-485 page 1 inside main page 2; both page controls switch
    // to show it.
    form->FlagControl(form->RS485VirtTimerInEdit[3]);
    EXPECT_EQ(form->MainPageControl->ActivePageIndex(), 2);
    EXPECT_EQ(form->RS485PageControl->ActivePageIndex(), 1);
    // Leaving the negative-result time below 2 s asks; No keeps the edit red.
    TLabeledEdit* low = form->DevLowResViewLabeledEdit;
    TakeBoxes();
    // 1 and a non-number ask; 2 passes, and empty or blank text is left without a question. Each
    // case starts red and answers No, so a question keeps red and no question clears it.
    for (auto [text, asks] :
         {std::pair{"1", true}, {"2", false}, {"", false}, {"  ", false}, {"abc", true}}) {
        low->SetText(QString::fromUtf8(text));
        low->SetColor(clRed);
        answers = {IDNO};
        form->ChangeControlColor(low);
        EXPECT_EQ(TakeBoxes().size(), asks ? 1u : 0u) << text;
        EXPECT_EQ(low->Color() == clRed, asks) << text;
    }
}
