// Whole-device and one-block reads and writes against the simulator, the pages' decoding and
// encoding. The device's faults are in LinkModesTest.cpp, run in-process and on a pseudo-terminal.

#include "AppFixture.h"

#include <cstring>

namespace {

// Converting to std::string lets EXPECT_EQ compare the form's strings with plain UTF-8 literals
// and print both sides readably when they differ.
std::string S(const String& s) {
    return s.toStdString();
}

} // namespace

// With no faults set, every simulated block is present and answers, so the summary box lists all
// four blocks in block order, numbered 1) to 4).
TEST_F(AppTest, WholeDeviceReadFillsEveryPage) {
    form->DevReadNClick(nullptr);
    ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Загружены настройки из\r\r1) Блок газоанализатора\r2) Блок сопряжения\r3) Блок "
                           "RS-485\r4) Блок Ethernet\r");
    EXPECT_EQ(S(box.Caption), "Загрузка настроек");
    // 64 is the flag value the success boxes in this file carry; partial loads below show 48 and
    // failed writes 16.
    EXPECT_EQ(box.Flags, 64u);
    EXPECT_EQ(S(form->StatusText(0)), "Устройство");
    EXPECT_EQ(S(form->StatusText(1)), "Настройки загружены");
    // The whole-device read closes the adapter again when it finishes, so nothing stays open
    // between user actions.
    EXPECT_FALSE(form->DeviceOpen());

    // Gas analyser
    EXPECT_EQ(T(form->DevFWLabeledEdit), "2.15");
    EXPECT_EQ(T(form->DevSerialLabeledEdit), "123456");
    EXPECT_EQ(T(form->DevDateLabeledEdit), "17.05.2023");
    EXPECT_EQ(T(form->VerifyDateLabeledEdit), "01.02.2024");
    EXPECT_EQ(form->VerifyWarnComboBox->ItemIndex(), 11);
    EXPECT_EQ(T(form->DevBlowTimeoutLabeledEdit), "30");
    EXPECT_EQ(T(form->DevPulseLabeledEdit), "1000");
    EXPECT_EQ(T(form->DevLowResViewLabeledEdit), "3");
    EXPECT_EQ(T(form->DevHightResViewLabeledEdit), "5");
    EXPECT_EQ(T(form->DevPressLevelLabeledEdit), "40");
    EXPECT_EQ(T(form->DevResTimeoutLabeledEdit), "2.5");
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "0.15");
    EXPECT_EQ(S(form->DevMinResValueLabeledEdit->EditLabel()->Caption()), "Порог срабатывания (мг/л BrAC):");
    EXPECT_EQ(T(form->DevUnitsLabeledEdit), "BrAC, мг/л");
    EXPECT_TRUE(form->DevDispOnCheckBox->Checked()); // 0x4B: bits 0, 1, 3, 6
    EXPECT_TRUE(form->DevSoundOnCheckBox->Checked());
    EXPECT_FALSE(form->DevExtSoundCheckBox->Checked());
    EXPECT_TRUE(form->DevKeybOnCheckBox->Checked());
    EXPECT_TRUE(form->DevWarnVerifyCheckBox->Checked());
    EXPECT_FALSE(form->DevTestBreakCheckBox->Checked());
    EXPECT_EQ(T(form->DevText1Part1Edit), "Готов к работе");
    EXPECT_EQ(T(form->DevText4Part2Edit), "Проход запрещен");

    // Interface block
    EXPECT_EQ(T(form->ControlFWLabeledEdit), "1.07");
    EXPECT_EQ(T(form->ControlSerialLabeledEdit), "234567");
    EXPECT_EQ(form->ControlWorkModeOutComboBox[0]->ItemIndex(), 1); // outputs 0x30
    EXPECT_EQ(form->ControlWorkModeOutComboBox[2]->ItemIndex(), 0);
    EXPECT_EQ(form->CopyOutComboBox[0]->ItemIndex(), 0);
    EXPECT_EQ(T(form->ControlOutDurLabeledEdit), "500");
    EXPECT_EQ(T(form->ControlTestCardEdit[7]), "86");
    EXPECT_EQ(T(form->WiegandInTimeoutLabeledEdit), "250");
    EXPECT_EQ(T(form->ControlText2Part2Edit), "запрещен");
    // The events table is read back as (code, value) pairs; the simulator starts with three, and
    // the round-trip test below appends a fourth.
    const std::vector<EventRow> rows = EventRows(form->ControlEventsMemTableEh);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (EventRow{0x08, 0x01}));
    EXPECT_EQ(rows[2], (EventRow{0x19, 0x03}));
    EXPECT_TRUE(form->DeleteControlEventSpeedButton->Enabled());

    // RS-485 block
    EXPECT_EQ(T(form->RS485FWLabeledEdit), "1.12");
    EXPECT_EQ(T(form->RS485SerialLabeledEdit), "345678");
    EXPECT_EQ(form->RS485SpeedComboBox->ItemIndex(), 1);
    // 9600 is in the speed list at index 1, so both the index and the text match; compare the
    // 19200 case in the round trip, which is not in the list.
    EXPECT_EQ(T(form->RS485SpeedComboBox), "9600");
    EXPECT_EQ(T(form->RS485ClickPeriodEdit), "3.0");
    EXPECT_EQ(T(form->RS485Addr2Edit), "2");
    EXPECT_EQ(form->RS485VirtFuncInComboBox[2]->ItemIndex(), 3);
    EXPECT_EQ(form->RS485VirtFuncOutComboBox[10]->ItemIndex(), 33);
    EXPECT_EQ(T(form->RS485VirtReaderOutText1Edit), "Подойдите к алкотестеру");
    EXPECT_EQ(T(form->RS485BaseCardEdit), "1000");
    EXPECT_EQ(T(form->WiegandKeyEdit[19]), "19");

    // Ethernet block
    EXPECT_EQ(T(form->EthSerialLabeledEdit), "20230117");
    EXPECT_EQ(T(form->EthMACLabeledEdit), "02:4B:56:54:00:01");
    EXPECT_EQ(T(form->EthStaticIPLabeledEdit), "192.168.0.10");
    EXPECT_EQ(T(form->EthStaticMaskLabeledEdit), "255.255.255.0");
    EXPECT_EQ(T(form->EthStaticGWLabeledEdit), "192.168.0.1");
    EXPECT_EQ(T(form->EthPortLabeledEdit), "80");
}

// An absent block is left out of the summary; one whose read fails is named after it with the
// reason, and so is its page, which still shows what it showed before.
TEST_F(AppTest, AbsentOrFailingBlocksCloseTheGapInTheSummary) {
    // Block 1 is absent and block 2's answer to the 0xC3 read has its sum flipped. The summary
    // therefore numbers Ethernet as 2), and RS-485 follows with its reason.
    sim->SetPresent(1, false);
    sim->AddFault(*devsim::ParseFaultRule("2:C3=badsum"));
    form->DevReadNClick(nullptr);
    const ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Загружены настройки из\r\r1) Блок газоанализатора\r2) Блок Ethernet\r"
                           "\rОшибка загрузки настроек блока RS-485!\r"
                           "Блок RS-485: неверная контрольная сумма ответа на запрос 0xC3.\r"
                           "Страница «RS-485» не прочитана: на ней прежние значения.\r");
    // 48 rather than 64 marks a read that did not load every present block.
    EXPECT_EQ(box.Flags, 48u);
    EXPECT_EQ(S(form->StatusText(1)), "Настройки загружены не полностью");
    // The form was fresh, so "prior values" on the RS-485 page means it stays empty.
    EXPECT_TRUE(form->RS485FWLabeledEdit->Text().isEmpty());
}

// The device lost half-way through a whole-device read: what was read is listed, then every block
// not read with its reason, and the pages not read keep what the user had typed.
TEST_F(AppTest, WholeDeviceReadThatLosesTheDeviceNamesThePagesNotRead) {
    // The status bar and three edits are set first so the test can show that a partial read
    // replaces the status and leaves typed values alone.
    form->SetStatusText(1, QStringLiteral("Настройки загружены"));
    form->ControlOutDurLabeledEdit->SetText(QStringLiteral("999"));
    form->RS485Addr1Edit->SetText(QStringLiteral("7"));
    form->EthPortLabeledEdit->SetText(QStringLiteral("8088"));
    // Block 1 does not answer its 0xC3 read. The gas analyser does not answer the 0xC5 presence
    // queries carrying 02 and 03, which is why the RS-485 and Ethernet reasons name the gas
    // analyser rather than their own blocks.
    for (const char* rule : {"1:C3=noanswer", "0:C5:02=noanswer", "0:C5:03=noanswer"})
        sim->AddFault(*devsim::ParseFaultRule(rule));
    form->DevReadNClick(nullptr);
    const ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Загружены настройки из\r\r1) Блок газоанализатора\r"
                           "\rОшибка загрузки настроек блока сопряжения!\r"
                           "Блок сопряжения не ответил на запрос 0xC3 за 10 с.\r"
                           "Страница «Блок сопряжения» не прочитана: на ней прежние значения.\r"
                           "\rОшибка загрузки настроек блока RS-485!\r"
                           "Блок газоанализатора не ответил на запрос 0xC5 за 10 с.\r"
                           "Страница «RS-485» не прочитана: на ней прежние значения.\r"
                           "\rОшибка загрузки настроек блока Ethernet!\r"
                           "Блок газоанализатора не ответил на запрос 0xC5 за 10 с.\r"
                           "Страница «Ethernet» не прочитана: на ней прежние значения.\r");
    EXPECT_EQ(S(box.Caption), "Загрузка настроек");
    EXPECT_EQ(box.Flags, 48u);
    EXPECT_EQ(S(form->StatusText(0)), "Устройство");
    EXPECT_EQ(S(form->StatusText(1)), "Настройки загружены не полностью");
    EXPECT_EQ(T(form->DevFWLabeledEdit), "2.15");
    EXPECT_EQ(T(form->ControlOutDurLabeledEdit), "999");
    // The interface page's firmware edit stays empty and its output duration keeps 999: nothing
    // from the failed block reaches its page.
    EXPECT_TRUE(form->ControlFWLabeledEdit->Text().isEmpty());
    EXPECT_EQ(T(form->RS485Addr1Edit), "7");
    EXPECT_EQ(T(form->EthPortLabeledEdit), "8088");
    // The adapter is closed even though the device stopped answering part-way.
    EXPECT_FALSE(form->DeviceOpen());
}

// Edits one or more fields on each page, writes the whole device, checks the simulator's memory,
// then reads again so every edit must come back from the device rather than from the form.
TEST_F(AppTest, WriteReadBackRoundTripsEveryPage) {
    form->DevReadNClick(nullptr);
    TakeBoxes();
    form->DevBlowTimeoutLabeledEdit->SetText(QStringLiteral("45"));
    form->DevPulseLabeledEdit->SetText(QStringLiteral("1200"));
    form->DevResTimeoutLabeledEdit->SetText(QStringLiteral("3.5"));
    form->DevMinResValueLabeledEdit->SetText(QStringLiteral("0.25"));
    form->DevExtSoundCheckBox->SetChecked(true);
    form->VerifyWarnComboBox->SetItemIndex(5);
    form->DevText1Part1Edit->SetText(QStringLiteral("Привет"));
    form->CopyOutComboBox[3]->SetItemIndex(1);
    form->ControlTamperComboBox[1]->SetItemIndex(0);
    form->WiegandOutDurLabeledEdit->SetText(QStringLiteral("120"));
    form->ControlTestCardOutEdit[0]->SetText(QStringLiteral("7"));
    form->ControlText1Part1Edit->SetText(QStringLiteral("Стоп"));
    AppendControlEvent(form->ControlEventsMemTableEh, 0x21, 0x05);
    // 19200 is typed as free text; it is not one of the list's items.
    form->RS485SpeedComboBox->SetText(QStringLiteral("19200"));
    form->RS485Addr1Edit->SetText(QStringLiteral("5"));
    form->RS485VirtValInComboBox[0]->SetItemIndex(1);
    form->RS485VirtTimerInEdit[0]->SetText(QStringLiteral("1.5"));
    form->RS485VirtFuncOutComboBox[15]->SetItemIndex(44);
    form->WiegandKeyEdit[12]->SetText(QStringLiteral("200"));
    form->EthStaticIPLabeledEdit->SetText(QStringLiteral("10.0.0.7"));
    form->EthPortLabeledEdit->SetText(QStringLiteral("8080"));
    form->EthModeComboBox->SetItemIndex(4);
    form->EthRusJSONCheckBox->SetChecked(true);

    // All four blocks were read earlier, so all four are written and listed in the summary.
    form->DevWriteNClick(nullptr);
    ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text),
              "Записаны настройки в\r\r1) Блок газоанализатора\r2) Блок сопряжения\r3) Блок RS-485\r4) "
              "Блок Ethernet\r");
    EXPECT_EQ(S(form->StatusText(1)), "Настройки записаны");
    // Service mode is switched off again once the write ends.
    EXPECT_FALSE(sim->ServiceMode());

    // The device's own memory, byte by byte where the layout is easy to get wrong.
    const devsim::DeviceState& st = sim->State();
    EXPECT_EQ(st.gasParams[3], 45);   // blow wait
    // 1200 is 0x04B0, so byte 4 holds 0xB0 and byte 5 holds 0x04.
    EXPECT_EQ(st.gasParams[4], 0xB0); // pulse 1200, low byte first
    EXPECT_EQ(st.gasParams[5], 0x04);
    // The threshold 0.25 is stored in hundredths: 0.25 × 100 = 25.
    EXPECT_EQ(st.gasParams[6], 25);  // threshold raw
    // 3.5 s × 10 = 35.
    EXPECT_EQ(st.gasParams[10], 35); // blow time tenths
    // The combo index 5 chosen above is stored as 6.
    EXPECT_EQ(st.verifyInterval, 6);
    // 19200 is 0x4B00, also stored low byte first.
    EXPECT_EQ(st.rsParams[6], 0x00); // speed 19200 = 0x4B00
    EXPECT_EQ(st.rsParams[7], 0x4B);
    EXPECT_EQ(st.rsParams[98], 0x8F); // virtual input 1: value 1, 1.5 s
    EXPECT_EQ(st.ethParams[10], 10);  // IP, first number first
    EXPECT_EQ(st.ethParams[13], 7);
    EXPECT_EQ(st.ethParams[17], 3); // 100 Mbit/s full duplex
    // Three events were read from the simulator, and the one appended above is the fourth.
    ASSERT_EQ(st.events.size(), 4u);
    EXPECT_EQ(st.events[3], (std::array<uint8_t, 2>{0x21, 0x05}));

    NewWindows();
    form->DevReadNClick(nullptr);
    TakeBoxes();
    EXPECT_EQ(T(form->DevBlowTimeoutLabeledEdit), "45");
    EXPECT_EQ(T(form->DevPulseLabeledEdit), "1200");
    EXPECT_EQ(T(form->DevResTimeoutLabeledEdit), "3.5");
    EXPECT_EQ(T(form->DevMinResValueLabeledEdit), "0.25");
    EXPECT_TRUE(form->DevExtSoundCheckBox->Checked());
    EXPECT_EQ(form->VerifyWarnComboBox->ItemIndex(), 5);
    EXPECT_EQ(T(form->DevText1Part1Edit), "Привет");
    EXPECT_EQ(form->CopyOutComboBox[3]->ItemIndex(), 1);
    EXPECT_EQ(form->ControlTamperComboBox[1]->ItemIndex(), 0);
    EXPECT_EQ(T(form->WiegandOutDurLabeledEdit), "120");
    EXPECT_EQ(T(form->ControlTestCardOutEdit[0]), "7");
    EXPECT_EQ(T(form->ControlText1Part1Edit), "Стоп");
    EXPECT_EQ(form->ControlEventsMemTableEh->RecordCount(), 4);
    // A speed outside the list shows as its number and writes back unchanged.
    EXPECT_EQ(form->RS485SpeedComboBox->ItemIndex(), -1);
    EXPECT_EQ(T(form->RS485SpeedComboBox), "19200");
    EXPECT_EQ(T(form->RS485Addr1Edit), "5");
    EXPECT_EQ(form->RS485VirtValInComboBox[0]->ItemIndex(), 1);
    EXPECT_EQ(T(form->RS485VirtTimerInEdit[0]), "1.5");
    EXPECT_EQ(form->RS485VirtFuncOutComboBox[15]->ItemIndex(), 44);
    EXPECT_EQ(T(form->WiegandKeyEdit[12]), "200");
    EXPECT_EQ(T(form->EthStaticIPLabeledEdit), "10.0.0.7");
    EXPECT_EQ(T(form->EthPortLabeledEdit), "8080");
    EXPECT_EQ(form->EthModeComboBox->ItemIndex(), 4);
    EXPECT_TRUE(form->EthRusJSONCheckBox->Checked());
}

TEST_F(AppTest, OneBlockReadAndWrite) {
    // The active page decides which block the one-block buttons act on.
    form->MainPageControl->SetActivePageIndex(baEthernet);
    form->BlockReadNClick(nullptr);
    ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Загружены настройки блока Ethernet!");
    EXPECT_EQ(S(box.Caption), "Блок Ethernet");
    EXPECT_EQ(S(form->StatusText(0)), "Блок Ethernet");
    // Only the Ethernet block was queried, so the gas analyser page keeps its empty fresh-form
    // value.
    EXPECT_TRUE(form->DevFWLabeledEdit->Text().isEmpty()); // only this block was read

    form->EthPortLabeledEdit->SetText(QStringLiteral("443"));
    form->BlockWriteNClick(nullptr);
    box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Записаны настройки блока Ethernet!");
    // The port is a little-endian 16-bit value at offset 14 of the Ethernet parameters; 443 is
    // 0x01BB.
    EXPECT_EQ(Le16Of(sim->State().ethParams, 14), 443);
    EXPECT_FALSE(sim->ServiceMode());

    // The block absent: service mode goes on and off around the box.
    sim->SetPresent(3, false);
    bool modeDuringBox = false;
    // onBox runs while a box is shown, so it captures the simulator's service mode at that moment.
    // The box about the absent block appears while service mode is still on, and the mode is
    // cleared only after it.
    onBox = [&](const ShownBox&) { modeDuringBox = sim->ServiceMode(); };
    form->BlockWriteNClick(nullptr);
    box = OnlyBox();
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Блок Ethernet отсутствует!")));
    EXPECT_TRUE(modeDuringBox);
    EXPECT_FALSE(sim->ServiceMode());
}

TEST_F(AppTest, PagesThatFailTheirChecksWriteNothing) {
    form->DevReadNClick(nullptr);
    TakeBoxes();
    sim->ClearLog();
    // One-block write: the adapter is never opened.
    form->MainPageControl->SetActivePageIndex(baRs485);
    // A three-bit field holds at most 7, and 9 is binary 1001, so the page's check rejects it
    // before any request is built.
    form->RS485Addr2Edit->SetText(QStringLiteral("9")); // three bits on the wire
    form->BlockWriteNClick(nullptr);
    ShownBox box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Проверьте параметры блока RS-485!");
    EXPECT_EQ(box.Flags, 48u);
    // An empty log proves no request reached the simulator at all.
    EXPECT_TRUE(sim->Log().empty());
    // The failing field is painted red so the user can find it.
    EXPECT_EQ(form->RS485Addr2Edit->Color(), clRed);
    // Whole device: the presence queries only, nothing written, no service mode.
    form->DevWriteNClick(nullptr);
    box = OnlyBox();
    EXPECT_EQ(S(box.Text), "Проверьте параметры блока RS-485!");
    for (const auto& r : sim->Log())
        EXPECT_NE(r.data[0], 0xD0);
    EXPECT_FALSE(form->DeviceOpen());
}

// A write that fails after blocks were written names them; the status bar no longer shows the
// success of an earlier write.
TEST_F(AppTest, FailedWritesNameWhatWasWrittenAndClearTheSuccess) {
    form->DevReadNClick(nullptr);
    TakeBoxes();
    struct Case {
        const char* Fault;
        int Page; // -1: the whole device
        const char* Text;
        const char* Status0;
        const char* Status1;
    };
    const Case cases[] = {
        {"2:D3=noanswer*1", -1,
         "Ошибка записи в блок RS-485!\rБлок RS-485 не ответил на запрос 0xD3 за 10 с.\r"
         "\rЗаписаны настройки в\r\r1) Блок газоанализатора\r2) Блок сопряжения\r\r(MainUnit: ",
         "Устройство", "Настройки записаны не полностью"},
        {"0:D3=status*1", -1,
         "Ошибка записи в блок газоанализатора!\rБлок газоанализатора отклонил запрос 0xD3 (ответ 0x02).\r("
         "MainUnit: ",
         "Устройство", "Ошибка записи настроек"},
        {"3:D3=status*1", baEthernet,
         "Ошибка записи в блок Ethernet!\rБлок Ethernet отклонил запрос 0xD3 (ответ 0x02).\r(MainUnit: ",
         "Блок Ethernet", "Ошибка записи настроек"},
        {"0:D0:01=status*1", baRs485, "Ошибка установки сервисного режима блока газоанализатора!\r",
         "Блок RS-485", "Ошибка записи настроек"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        form->DevWriteNClick(nullptr);
        // Each case starts with a clean whole-device write so the status bar shows success. This
        // proves the failure that follows replaces it.
        ASSERT_EQ(OnlyBox().Flags, 64u);
        ASSERT_EQ(S(form->StatusText(1)), "Настройки записаны");
        sim->AddFault(*devsim::ParseFaultRule(c.Fault));
        // Page -1 means the whole-device button; any other value selects that page and uses the
        // one-block button.
        if (c.Page < 0) {
            form->DevWriteNClick(nullptr);
        } else {
            form->MainPageControl->SetActivePageIndex(c.Page);
            form->BlockWriteNClick(nullptr);
        }
        const ShownBox box = OnlyBox();
        // Every failed write shows flag 16, unlike the 64 of the successful write just before it.
        EXPECT_EQ(box.Flags, 16u);
        EXPECT_TRUE(box.Text.startsWith(QString::fromUtf8(c.Text))) << S(box.Text);
        EXPECT_EQ(S(form->StatusText(0)), c.Status0);
        EXPECT_EQ(S(form->StatusText(1)), c.Status1);
        // Whatever step failed, including switching service mode on, the device leaves service
        // mode afterwards.
        EXPECT_FALSE(sim->ServiceMode());
        sim->ClearFaults();
    }
}

// Only the gas analyser page was read, so the whole-device write lists just that block and leaves
// the three unread pages unwritten.
TEST_F(AppTest, WholeDeviceWriteSkipsBlocksNeverRead) {
    form->MainPageControl->SetActivePageIndex(baGasAnalyser);
    form->BlockReadNClick(nullptr);
    TakeBoxes();
    form->DevWriteNClick(nullptr);
    EXPECT_EQ(S(OnlyBox().Text), "Записаны настройки в\r\r1) Блок газоанализатора\r");
}

// A refusal from the device names the block, the request and the status; so does an answer too
// short for the page. A block reported absent is no failure and leaves no reason behind.
TEST_F(AppTest, RefusalsAndShortAnswersSayWhy) {
    struct Case {
        const char* fault;
        std::function<void()> run;
        const char* text;
    };
    const Case cases[] = {
        {"0:C3=status*1", [&] { form->DevReadNClick(nullptr); },
         "Ошибка загрузки настроек\rБлок газоанализатора отклонил запрос 0xC3 (ответ 0x02).\r("},
        {"2:C3=status*1",
         [&] {
             form->MainPageControl->SetActivePageIndex(baRs485);
             form->BlockReadNClick(nullptr);
         },
         "Ошибка загрузки настроек блока RS-485!\rБлок RS-485 отклонил запрос 0xC3 (ответ 0x02).\r("},
        {"3:D3=status*1",
         [&] {
             form->MainPageControl->SetActivePageIndex(baEthernet);
             form->BlockWriteNClick(nullptr);
         },
         "Ошибка записи в блок Ethernet!\rБлок Ethernet отклонил запрос 0xD3 (ответ 0x02).\r("},
    };
    // A full read first fills every page, so the later writes have data to send.
    form->DevReadNClick(nullptr);
    TakeBoxes();
    // Block 1 stays absent for all cases. The texts start directly with the refusal, so the
    // absence adds no reason of its own.
    sim->SetPresent(1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Faults are cleared before each case so only that case's rule is active.
        sim->ClearFaults();
        sim->AddFault(*devsim::ParseFaultRule(c.fault));
        c.run();
        const ShownBox box = OnlyBox();
        EXPECT_EQ(box.Flags, 16u);
        // Only the prefix is compared; the text continues with a "(" that begins further detail
        // not checked here.
        EXPECT_TRUE(box.Text.startsWith(QString::fromUtf8(c.text))) << S(box.Text);
    }
}
