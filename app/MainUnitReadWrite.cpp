// Reading and writing the whole device or the block of the page in front.

#include "app/MainUnit.h"
#include "app/MainUnitPriv.h"

#include "app/lang/LangUnit.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"

namespace {

struct BlockTexts {
    const char* CaptionKey;
    const char* Caption;
    const char* CheckKeyWhole;
    const char* CheckKeyBlock;
    const char* Check;
    const char* ReadKey;
    const char* Read;
    const char* ReadErrorKey;
    const char* ReadError;
    const char* MissingKey;
    const char* Missing;
    const char* WriteKey;
    const char* Write;
    const char* WriteErrorKey;
    const char* WriteErrorWhole;
    const char* WriteErrorBlock;
};

const BlockTexts Blocks[4] = {
    {"DeviceMsgCaption", "Блок газоанализатора", "DeviceCheckParamMsg", "DeviceCheckParamMsg",
     "Проверьте параметры газоанализатора!", "DeviceReadMsg", "Загружены настройки блока газоанализатора!",
     "DeviceReadErrorMsg", "Ошибка загрузки настроек блока газоанализатора!", "", "", "DeviceWriteMsg",
     "Записаны настройки блока газоанализатора!", "DeviceWriteErrorMsg",
     "Ошибка записи в блок газоанализатора!", "Ошибка записи в блок газоанализатора!"},
    {"ControlMsgCaption", "Блок сопряжения", "ControlCheckParamMsg", "ControlCheckParamMsg",
     "Проверьте параметры блока сопряжения!", "ControlReadMsg", "Загружены настройки блока сопряжения!",
     "ControlReadErrorMsg", "Ошибка загрузки настроек блока сопряжения!", "ControlMissingMsg",
     "Блок сопряжения отсутствует!", "ControlWriteMsg", "Записаны настройки блока сопряжения!",
     "ControlWriteErrorMsg", "Ошибка записи в блок сопряжения!", "Ошибка записи в блок сопряжения!"},
    {"RS485MsgCaption", "Блок RS-485", "RS485CheckParam", "RS485CheckParamMsg",
     "Проверьте параметры блока RS-485!", "RS485ReadMsg", "Загружены настройки блока RS-485!",
     "RS485ReadErrorMsg", "Ошибка загрузки настроек блока RS-485!", "RS485MissingMsg",
     "Блок RS-485 отсутствует!", "RS485WriteMsg", "Записаны настройки блока RS-485!", "RS485WriteErrorMsg",
     "Ошибка записи в блок RS-485!", "Ошибка записи в блок RS-485!"},
    // The whole-device default spells "Ehernet"; language files and users know it so.
    {"EthMsgCaption", "Блок Ethernet", "EthCheckParam", "EthCheckParamMsg",
     "Проверьте параметры блока Ethernet!", "EthReadMsg", "Загружены настройки блока Ethernet!",
     "EthReadErrorMsg", "Ошибка загрузки настроек блока Ethernet!", "EthMissingMsg",
     "Блок Ethernet отсутствует!", "EthWriteMsg", "Записаны настройки блока Ethernet!", "EthWriteErrorMsg",
     "Ошибка записи в блок Ehernet!", "Ошибка записи в блок Ethernet!"},
};

String Msg(const char* Key, const char* Default) {
    return GetMsg(QString::fromUtf8(Key), QString::fromUtf8(Default));
}

void Box(const String& Text, const String& Caption, int Flags, int Line) {
    ShowMsgBox(Text, Caption, Flags, "MainUnit", Line);
}

// One read or write command as the user sees it.  While it runs the status bar names the block
// and the step; a command that fails leaves the status bar as it found it, one that succeeds
// sets its own texts and calls Done.  Boxes show with the normal cursor; failure boxes carry the
// reason of a failed exchange on a line of their own.
class TDeviceCommand {
public:
    // Runs Body as one of the form's device commands; however it ends, the status bar is then put
    // back unless the command kept its own texts. Putting it back repaints the bar and may raise:
    // that error is the command's (in place of any error of Body's).
    template <class Body> static void Run(TMainForm* Form, Body&& body) {
        Form->RunDeviceCommand([&] {
            TDeviceCommand op(Form);
            TryFinally([&] { body(op); }, [&] { op.Restore(); });
        });
    }
    void Done() { Kept = true; }
    void Info(const String& Text, const String& Caption, int Line) {
        F->SetBusyCursor(false);
        Box(Text, Caption, MsgBoxInformation, Line);
    }
    void Warn(const String& Text, const String& Caption, int Line) {
        Restore();
        F->SetBusyCursor(false);
        Box(Text, Caption, MsgBoxWarning, Line);
    }
    void Fail(const String& Text, const String& Caption, int Line) {
        Restore();
        F->SetBusyCursor(false);
        Box(F->WithLinkError(Text), Caption, MsgBoxError, Line);
    }
    // A write that failed: the device may hold part of it, so no earlier success stays in the
    // status bar. Written lists the blocks written before the failure.
    void WriteFailedStatus(const String& Block, bool Partly) {
        F->SetStatusText(0, Block);
        F->SetStatusText(1, Partly ? Msg("SettingsWritePartly", "Настройки записаны не полностью")
                                   : Msg("SettingsWriteFailed", "Ошибка записи настроек"));
        Kept = true;
    }
    void WriteFailed(const String& Block, const String& Text, const String& Caption, const String& Written,
                     int Line) {
        WriteFailedStatus(Block, !Written.isEmpty());
        F->SetBusyCursor(false);
        String text = F->WithLinkError(Text);
        if (!Written.isEmpty()) text += QStringLiteral("\r\r") + Written;
        Box(text, Caption, MsgBoxError, Line);
    }

private:
    explicit TDeviceCommand(TMainForm* Form) : F(Form), Saved{Form->StatusText(0), Form->StatusText(1)} {}
    void Restore() {
        if (!Kept) F->RestoreStatusTexts(Saved);
    }
    TMainForm* F;
    String Saved[2];
    bool Kept = false;
};

} // namespace

String TMainForm::BlockCaption(int Block) const {
    return Msg(Blocks[Block].CaptionKey, Blocks[Block].Caption);
}

String TMainForm::CheckText(int Block, bool WholeDevice) const {
    const BlockTexts& b = Blocks[Block];
    return Msg(WholeDevice ? b.CheckKeyWhole : b.CheckKeyBlock, b.Check);
}

bool TMainForm::ReadBlock(int Block) {
    bool read = false;
    TTabSheet* page = nullptr;
    switch (Block) {
    case baGasAnalyser:
        read = ReadGasAnalyser();
        page = MainDeviceTabSheet;
        break;
    case baInterface:
        read = ReadInterfaceBlock();
        page = ControlTabSheet;
        break;
    case baRs485:
        read = ReadRs485Block();
        page = RS485TabSheet;
        break;
    case baEthernet:
        read = ReadEthernetBlock();
        page = EthTabSheet;
        break;
    }
    // The page now shows the device's values: the flags of earlier checks go; those of values
    // the page could not show were set again by the read.
    if (read) ClearCheckFlags(page);
    return read;
}

// The protocol has no packet for an empty events table: a write with none leaves the device's
// table as it was, and the user must not take the write for having cleared it.
String TMainForm::EventsLeftNote() {
    return Msg("ControlEventsNotWritten", "Таблица событий в устройстве оставлена без изменений: "
                                          "таблица событий программы пуста.");
}

bool TMainForm::EncodeBlock(int Block) {
    TPayloads& p = FPayloads;
    switch (Block) {
    case baGasAnalyser:
        p.LGas3 = EncodeGasAnalyserParams(p.Gas3.data());
        if (p.LGas3 == 0) return false;
        p.LGas6 = EncodeGasAnalyserInterval(p.Gas6.data());
        p.LGasTexts = EncodeGasAnalyserTexts(p.GasTexts.data());
        return p.LGas6 != 0;
    case baInterface:
        p.LCtl3 = EncodeInterfaceParams(p.Ctl3.data());
        if (p.LCtl3 == 0) return false;
        p.LCtl5 = EncodeInterfaceTexts(p.Ctl5.data());
        p.LEv1 = EncodeControlEvents(p.Ev1.data(), 1);
        p.LEv2 = EncodeControlEvents(p.Ev2.data(), 2);
        return p.LCtl5 != 0;
    case baRs485:
        p.LRs3 = EncodeRs485Params(p.Rs3.data());
        return p.LRs3 != 0;
    case baEthernet:
        p.LEth3 = EncodeEthernetParams(p.Eth3.data());
        return p.LEth3 != 0;
    }
    return false;
}

bool TMainForm::WriteEncodedBlock(int Block) {
    TPayloads& p = FPayloads;
    switch (Block) {
    case baGasAnalyser:
        return WriteGasAnalyser(p.Gas3.data(), p.LGas3, p.Gas6.data(), p.LGas6, p.GasTexts.data(),
                                p.LGasTexts);
    case baInterface:
        return WriteInterfaceBlock(p.Ctl3.data(), p.LCtl3, p.Ctl5.data(), p.LCtl5, p.Ev1.data(), p.LEv1,
                                   p.Ev2.data(), p.LEv2);
    case baRs485:
        return WriteRs485Block(p.Rs3.data(), p.LRs3);
    case baEthernet:
        return WriteEthernetBlock(p.Eth3.data(), p.LEth3);
    }
    return false;
}

TLabeledEdit* TMainForm::FirmwareEdit(int Block) const {
    switch (Block) {
    case baGasAnalyser:
        return DevFWLabeledEdit;
    case baInterface:
        return ControlFWLabeledEdit;
    case baRs485:
        return RS485FWLabeledEdit;
    default:
        return EthFWLabeledEdit;
    }
}

void TMainForm::ShowDeviceMissing(int Line) {
    Box(Msg("DeviceMissingMsg", "Устройство отсутствует!"), BlockCaption(baGasAnalyser), MsgBoxError, Line);
}

void TMainForm::DevReadNClick(TObject*) {
    TDeviceCommand::Run(this, [&](TDeviceCommand& op) {
        if (!OpenDevice()) {
            ShowDeviceMissing(__LINE__);
            return;
        }
        const String readCaption = Msg("ReadMsgCaption", "Загрузка настроек");
        ShowActivity(baGasAnalyser, false);
        if (!ReadBlock(baGasAnalyser)) {
            op.Fail(Msg("ReadErrorMsg", "Ошибка загрузки настроек"), readCaption, __LINE__);
            CloseDevice();
            return;
        }
        int counter = 1;
        String summary = Msg("ReadSettingsFrom", "Загружены настройки из") + QStringLiteral("\r\r");
        summary +=
            IntToStr(counter++) + QStringLiteral(") ") + BlockCaption(baGasAnalyser) + QStringLiteral("\r");
        // A block that was not read keeps on its page what was there before: the user is told
        // which pages those are and why, so that they are not taken for the device's settings.
        String unread;
        for (int n = 1; n <= 3; ++n) {
            ShowActivity(n, false);
            // Each block is told with its own reason. Nothing is written in this command, so a
            // failed exchange does not hold back the next block's requests.
            FLinkFailed = false;
            FLinkError.clear();
            if (IsBlockPresent(uint8_t(n))) {
                if (ReadBlock(n)) {
                    summary +=
                        IntToStr(counter++) + QStringLiteral(") ") + BlockCaption(n) + QStringLiteral("\r");
                    continue;
                }
            } else if (!FLinkFailed) {
                continue; // the device says the block is absent
            }
            const BlockTexts& b = Blocks[n];
            unread += QStringLiteral("\r") + WithLinkError(Msg(b.ReadErrorKey, b.ReadError)) +
                      QStringLiteral("\r") +
                      GetMsgFmt("PageNotReadMsg", "Страница «%s» не прочитана: на ней прежние значения.",
                                MainPageControl->Pages(n)->Caption()) +
                      QStringLiteral("\r");
        }
        SetStatusText(0, Msg("CommonName", "Устройство"));
        op.Done();
        if (unread.isEmpty()) {
            SetStatusText(1, Msg("SettingsRead", "Настройки загружены"));
            op.Info(summary, readCaption, __LINE__);
        } else {
            SetStatusText(1, Msg("SettingsReadPartly", "Настройки загружены не полностью"));
            op.Warn(summary + unread, readCaption, __LINE__);
        }
        CloseDevice();
    });
}

void TMainForm::BlockReadNClick(TObject*) {
    TDeviceCommand::Run(this, [&](TDeviceCommand& op) {
        if (!OpenDevice()) {
            ShowDeviceMissing(__LINE__);
            return;
        }
        const int p = MainPageControl->ActivePageIndex();
        if (p >= 0 && p <= 3) {
            const BlockTexts& b = Blocks[p];
            const String caption = BlockCaption(p);
            ShowActivity(p, false);
            if (p >= 1 && !IsBlockPresent(uint8_t(p))) {
                op.Fail(Msg(b.MissingKey, b.Missing), caption, __LINE__);
            } else if (ReadBlock(p)) {
                SetStatusText(0, caption);
                SetStatusText(1, Msg("SettingsRead", "Настройки загружены"));
                op.Done();
                op.Info(Msg(b.ReadKey, b.Read), caption, __LINE__);
            } else {
                op.Fail(Msg(b.ReadErrorKey, b.ReadError), caption, __LINE__);
            }
        }
        CloseDevice();
    });
}

void TMainForm::DevWriteNClick(TObject*) {
    TDeviceCommand::Run(this, [&](TDeviceCommand& op) {
        const String common = Msg("CommonName", "Устройство");
        if (!OpenDevice()) {
            op.WriteFailedStatus(common, false);
            ShowDeviceMissing(__LINE__);
            return;
        }
        if (!EncodeBlock(baGasAnalyser)) {
            CloseDevice();
            op.Warn(CheckText(baGasAnalyser, true), BlockCaption(baGasAnalyser), __LINE__);
            return;
        }
        const String writeCaption = Msg("WriteMsgCaption", "Запись настроек");
        bool chosen[4] = {true, false, false, false};
        for (int n = 1; n <= 3; ++n) {
            ShowActivity(n, true);
            if (!IsBlockPresent(uint8_t(n))) {
                // No answer is not "absent": the device may be busy with this very query, and what
                // it answers next could be taken for a write's acknowledgement.  Nothing is written.
                if (LinkFailed()) {
                    CloseDevice();
                    const BlockTexts& b = Blocks[n];
                    op.WriteFailed(common, Msg(b.WriteErrorKey, b.WriteErrorWhole), writeCaption, String(),
                                   __LINE__);
                    return;
                }
                continue;
            }
            if (Trim(FirmwareEdit(n)->Text()).isEmpty()) continue;
            if (!EncodeBlock(n)) {
                CloseDevice();
                op.Warn(CheckText(n, true), BlockCaption(n), __LINE__);
                return;
            }
            chosen[n] = true;
        }
        ShowActivity(baGasAnalyser, true);
        if (!SetServiceMode(true)) {
            CloseDevice();
            op.WriteFailed(
                common,
                Msg("DeviceServiceModeError", "Ошибка установки сервисного режима блока газоанализатора!"),
                BlockCaption(baGasAnalyser), String(), __LINE__);
            return;
        }
        int counter = 1;
        const String head = Msg("WriteSettingsTo", "Записаны настройки в") + QStringLiteral("\r\r");
        String written; // the summary's lines
        for (int n = 0; n <= 3; ++n) {
            if (!chosen[n]) continue;
            ShowActivity(n, true);
            if (!WriteEncodedBlock(n)) {
                SetServiceMode(false);
                CloseDevice();
                const BlockTexts& b = Blocks[n];
                op.WriteFailed(common, Msg(b.WriteErrorKey, b.WriteErrorWhole), writeCaption,
                               written.isEmpty() ? String() : head + written, __LINE__);
                return;
            }
            written += IntToStr(counter++) + QStringLiteral(") ") + BlockCaption(n) + QStringLiteral("\r");
            if (n == baInterface && !FPayloads.LEv1) written += EventsLeftNote() + QStringLiteral("\r");
        }
        const String summary = head + written;
        SetServiceMode(false);
        CloseDevice();
        SetStatusText(0, common);
        SetStatusText(1, Msg("SettingsWrite", "Настройки записаны"));
        op.Done();
        op.Info(summary, writeCaption, __LINE__);
    });
}

void TMainForm::BlockWriteNClick(TObject*) {
    TDeviceCommand::Run(this, [&](TDeviceCommand& op) {
        const int p = MainPageControl->ActivePageIndex();
        if (p < 0 || p > 3) return;
        const BlockTexts& b = Blocks[p];
        const String caption = BlockCaption(p);
        if (!EncodeBlock(p)) {
            op.Warn(CheckText(p, false), caption, __LINE__);
            return;
        }
        if (!OpenDevice()) {
            op.WriteFailedStatus(caption, false);
            ShowDeviceMissing(__LINE__);
            return;
        }
        ShowActivity(p, true);
        if (!SetServiceMode(true)) {
            op.WriteFailed(
                caption,
                Msg("DeviceServiceModeError", "Ошибка установки сервисного режима блока газоанализатора!"),
                BlockCaption(baGasAnalyser), String(), __LINE__);
            CloseDevice();
            return;
        }
        if (p >= 1 && !IsBlockPresent(uint8_t(p))) {
            op.WriteFailed(caption, Msg(b.MissingKey, b.Missing), caption, String(), __LINE__);
        } else if (WriteEncodedBlock(p)) {
            SetStatusText(0, caption);
            SetStatusText(1, Msg("SettingsWrite", "Настройки записаны"));
            op.Done();
            String text = Msg(b.WriteKey, b.Write);
            if (p == baInterface && !FPayloads.LEv1) text += QStringLiteral("\r") + EventsLeftNote();
            op.Info(text, caption, __LINE__);
        } else {
            op.WriteFailed(caption, Msg(b.WriteErrorKey, b.WriteErrorBlock), caption, String(), __LINE__);
        }
        SetServiceMode(false);
        CloseDevice();
    });
}
