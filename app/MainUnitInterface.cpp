// The interface block: read, show (with the events table), check and encode, write.

#include "app/ControlEventsTable.h"
#include "lib/dbgrid/DBGridEh.h"
#include "app/MainUnit.h"
#include "app/MainUnitPriv.h"
#include "events/EventEditUnit.h"

#include "lib/memtable/MemTableEh.h"

#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>
#include <array>

namespace {

// 64 events make 128 bytes, so the table goes out in at most two event packets.
constexpr int EventsPerPacket = 64;

// Two text lines of two 16-byte parts, at A5 from byte 5 and at the payload from byte 1.
std::array<TEdit*, 4> InterfaceTextEdits(TMainForm* f) {
    return {f->ControlText1Part1Edit, f->ControlText1Part2Edit, f->ControlText2Part1Edit,
            f->ControlText2Part2Edit};
}

// The events an answer carries: the bytes between its fixed part (Fixed bytes of the length,
// sum included) and the sum, two to an event; an unpaired last byte is no event.
int EventPairs(const uint8_t* Answer, int Fixed) {
    // Answer[1] is the length. With Fixed 38, a length of 44 gives 3 events and 43 gives 2. A
    // length below Fixed gives 0.
    return std::max(0, int(Answer[1]) - Fixed) / 2;
}

void AppendPairs(TDataSet* Table, const uint8_t* P, int Count) {
    for (int i = 0; i < Count; ++i)
        AppendControlEvent(Table, P[2 * i], P[2 * i + 1]);
}

} // namespace

// C4 goes through SendRequest and ReceiveAnswer rather than Exchange, so an answer code 0 is
// accepted as well as 0x4C. Its length is not checked here; EventPairs takes the count from it.
bool TMainForm::ReadInterfaceBlock() {
    TAnswerBuffer a2, a3, a4, a5;
    const uint8_t c2[] = {0xC2}, c3[] = {0xC3}, c4[] = {0xC4}, c5[] = {0xC5};
    if (!Exchange(c2, 1, baInterface, a2.data(), 0x2C) || !AnswerLongEnough(a2.data(), 8)) return false;
    if (!Exchange(c3, 1, baInterface, a3.data(), 0x3C) || !AnswerLongEnough(a3.data(), 36)) return false;
    if (!SendRequest(c4, 1, baInterface) || !ReceiveAnswer(a4.data())) return false;
    if (a4[4] != 0x4C && a4[4] != 0) return AnswerRefused(a4[4]);
    if (!Exchange(c5, 1, baInterface, a5.data(), 0x5C) || !AnswerLongEnough(a5.data(), 68)) return false;
    return ShowInterfaceParams(a3.data(), a4.data(), a5.data(), a2.data());
}

bool TMainForm::ShowInterfaceParams(const uint8_t* A3, const uint8_t* A4, const uint8_t* A5,
                                    const uint8_t* A2) {
    // The block runs MaxControlEvents events; an answer with more is not the block's table, and
    // nothing of it is shown.
    if (EventPairs(A3, 38) + EventPairs(A4, 6) > MaxControlEvents) return false;
    // A3 holds the firmware 5–6, outputs 7, options 8, output duration 9–10, Wiegand bit counts 11
    // (out) and 12 (in), test cards 13–20 (out) and 21–28 (in), four 16-bit times 29–36 and events
    // from 37.
    ControlFWLabeledEdit->SetText(FirmwareText(A3[5], A3[6]));
    ControlSerialLabeledEdit->SetText(BcdDigits(A2 + 5, 4).mid(2));
    for (int n = 0; n < 4; ++n) {
        // The low nibble of byte 7 holds the copy boxes and the high nibble the work-mode boxes,
        // output n at bits n and n+4.
        ShowListValue(CopyOutComboBox[size_t(n)], (A3[7] >> n) & 1);
        ShowListValue(ControlWorkModeOutComboBox[size_t(n)], (A3[7] >> (n + 4)) & 1);
    }
    ControlOutDurLabeledEdit->SetText(UIntToStr(Le16(A3 + 9)));
    // Bit 0 is the copy check box, bits 1–3 the tamper boxes, and bits 4–7 the Wiegand check
    // boxes.
    const uint8_t options = A3[8];
    ControlCopyFromMainCheckBox->SetChecked(options & 0x01);
    for (int n = 0; n < 3; ++n)
        ShowListValue(ControlTamperComboBox[size_t(n)], (options >> (n + 1)) & 1);
    WiegandSaveCodeSinglCheckBox->SetChecked(options & 0x10);
    WiegandInEvenBitsCheckBox->SetChecked(options & 0x40);
    WiegandSaveCodeCheckBox->SetChecked(options & 0x80);
    WiegandInTimeoutLabeledEdit->SetText(UIntToStr(Le16(A3 + 35)));
    for (int i = 0; i < 8; ++i)
        ControlTestCardEdit[size_t(i)]->SetText(UIntToStr(A3[21 + i]));
    WiegandInBitsLabeledEdit->SetText(UIntToStr(A3[12]));
    WiegandOutDurLabeledEdit->SetText(UIntToStr(Le16(A3 + 29)));
    WiegandOutPeriodLabeledEdit->SetText(UIntToStr(Le16(A3 + 31)));
    WiegandOutTimeoutLabeledEdit->SetText(UIntToStr(Le16(A3 + 33)));
    WiegandOutBitsLabeledEdit->SetText(UIntToStr(A3[11]));
    WiegandOutEvenBitsCheckBox->SetChecked(options & 0x20);
    for (int i = 0; i < 8; ++i)
        ControlTestCardOutEdit[size_t(i)]->SetText(UIntToStr(A3[13 + i]));

    const auto texts = InterfaceTextEdits(this);
    for (int i = 0; i < 4; ++i)
        texts[size_t(i)]->SetText(DeviceText(A5 + 5 + 16 * i, 16));

    // The device's events replace the table, as many as it sends.
    TMemTableEh* table = ControlEventsMemTableEh;
    // Controls stay disabled while the table is emptied and refilled, and the cursor returns to
    // the first record before they are enabled. The up/down/delete check runs after the table is
    // rebuilt.
    table->DisableControls();
    table->EmptyTable();
    AppendPairs(table, A3 + 37, EventPairs(A3, 38));
    AppendPairs(table, A4 + 5, EventPairs(A4, 6));
    table->First();
    table->EnableControls();
    ControlEventsMemTableEhCheckUpDownDel(table);
    return true;
}

// Builds 33 bytes, each field four bytes below its place in the C3 answer. The events are sent
// separately, through EncodeControlEvents.
int TMainForm::EncodeInterfaceParams(uint8_t* Payload) {
    Payload[0] = 0xD3;
    EncodeFirmware(ControlFWLabeledEdit->Text(), Payload + 1);
    uint8_t outputs = 0;
    for (int n = 0; n < 4; ++n) {
        if (!CheckShownValue(CopyOutComboBox[size_t(n)]) ||
            !CheckShownValue(ControlWorkModeOutComboBox[size_t(n)]))
            return 0;
        if (CopyOutComboBox[size_t(n)]->ItemIndex() != 0) outputs |= uint8_t(1 << n);
        if (ControlWorkModeOutComboBox[size_t(n)]->ItemIndex() != 0) outputs |= uint8_t(1 << (n + 4));
    }
    Payload[3] = outputs;
    uint8_t options = 0;
    if (ControlCopyFromMainCheckBox->Checked()) options |= 0x01;
    for (int n = 0; n < 3; ++n) {
        if (!CheckShownValue(ControlTamperComboBox[size_t(n)])) return 0;
        // 2 << n puts tamper box n at bit n+1, matching ShowInterfaceParams.
        if (ControlTamperComboBox[size_t(n)]->ItemIndex() != 0) options |= uint8_t(2 << n);
    }
    if (WiegandSaveCodeSinglCheckBox->Checked()) options |= 0x10;
    if (WiegandOutEvenBitsCheckBox->Checked()) options |= 0x20;
    if (WiegandInEvenBitsCheckBox->Checked()) options |= 0x40;
    if (WiegandSaveCodeCheckBox->Checked()) options |= 0x80;
    Payload[4] = options;

    int32_t v = 0;
    if (!GetIntInRange(ControlOutDurLabeledEdit, 0, 65535, v)) return 0;
    PutLe16(Payload + 5, uint32_t(v));
    if (!GetIntInRange(WiegandOutBitsLabeledEdit, 0, 255, v)) return 0;
    Payload[7] = uint8_t(v);
    if (!GetIntInRange(WiegandInBitsLabeledEdit, 0, 255, v)) return 0;
    Payload[8] = uint8_t(v);
    for (int i = 0; i < 8; ++i) {
        if (!GetIntInRange(ControlTestCardOutEdit[size_t(i)], 0, 255, v)) return 0;
        Payload[9 + i] = uint8_t(v);
    }
    for (int i = 0; i < 8; ++i) {
        if (!GetIntInRange(ControlTestCardEdit[size_t(i)], 0, 255, v)) return 0;
        Payload[17 + i] = uint8_t(v);
    }
    TLabeledEdit* words[4] = {WiegandOutDurLabeledEdit, WiegandOutPeriodLabeledEdit,
                              WiegandOutTimeoutLabeledEdit, WiegandInTimeoutLabeledEdit};
    // The four times go to bytes 25, 27, 29 and 31, which are the answer's bytes 29 to 35 moved
    // down four.
    for (int i = 0; i < 4; ++i) {
        if (!GetIntInRange(words[i], 0, 65535, v)) return 0;
        PutLe16(Payload + 25 + 2 * i, uint32_t(v));
    }
    // The events go with the parameters; a table the block cannot run is not cut short.
    if (ControlEventsMemTableEh->RecordCount() > MaxControlEvents) {
        FlagControl(ControlEventsDBGridEh);
        return 0;
    }
    return 33;
}

int TMainForm::EncodeInterfaceTexts(uint8_t* Payload) {
    Payload[0] = 0xD5;
    const auto texts = InterfaceTextEdits(this);
    for (int i = 0; i < 4; ++i)
        PutDeviceText(Payload + 1 + 16 * i, texts[size_t(i)]->Text(), 16);
    return 65;
}

// Part 1 starts at the first record. Any other part starts at record 65 and returns 0 if there is
// none. Each part takes up to 64 events. With 100 records, part 1 is 129 bytes and part 2 holds
// records 65–100 in 73 bytes. The cursor is put back where it was.
int TMainForm::EncodeControlEvents(uint8_t* Payload, int Part) {
    Payload[0] = 0xD4;
    TMemTableEh* table = ControlEventsMemTableEh;
    const int recNo = table->RecNo();
    table->DisableControls();
    if (Part == 1) {
        table->First();
    } else {
        if (table->RecordCount() <= EventsPerPacket) {
            // DisableControls was already called, so it must be matched before this early return.
            table->EnableControls();
            return 0;
        }
        table->SetRecNo(EventsPerPacket + 1);
    }
    int bytes = 0;
    while (!table->Eof() && bytes < 2 * EventsPerPacket) {
        Payload[1 + bytes++] = ControlEventBt1(table);
        Payload[1 + bytes++] = ControlEventBt2(table);
        table->Next();
    }
    if (recNo > 0) table->SetRecNo(recNo);
    table->EnableControls();
    // An empty part returns 0, which WriteInterfaceBlock reads as nothing left to send.
    return bytes ? 1 + bytes : 0;
}

// Parameters and texts always go. E1 is sent only if it has bytes, and E2 only if E1 was sent and
// E2 has bytes. The first failure stops the sequence.
bool TMainForm::WriteInterfaceBlock(uint8_t* P3, int L3, uint8_t* P5, int L5, uint8_t* E1, int LE1,
                                    uint8_t* E2, int LE2) {
    if (!WritePacket(P3, L3, baInterface)) return false;
    if (!WritePacket(P5, L5, baInterface)) return false;
    if (LE1 == 0) return true;
    if (!WritePacket(E1, LE1, baInterface)) return false;
    if (LE2 == 0) return true;
    return WritePacket(E2, LE2, baInterface);
}
