// The Ethernet block's files: list, upload, delete one, delete all.

#include "app/MainUnit.h"
#include "app/MainUnitPriv.h"

#include "lib/lang/LangUnit.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

#include <QFile>

#include <vector>

namespace {

// Upload limit in bytes, checked before anything is sent; an empty file is refused as well. Each
// data packet carries at most ChunkSize bytes after its two command bytes.
constexpr int MaxUploadSize = 32700;
constexpr int ChunkSize = 200;
// The finish packet carries 0xD4, 0x02 and the name in one request of at most 250 data bytes.
constexpr int MaxUploadNameBytes = 250 - 2;

// Status of the file changes: anything but 0 and 2 is accepted.
bool FileChangeAccepted(uint8_t Status) {
    return Status != 0 && Status != 2;
}

String EthCaption() {
    return GetMsg("EthMsgCaption", "Блок Ethernet");
}

} // namespace

// Used and Total are cast to long for the format. The call with all zeros gives the caption shown
// while a list is being read.
String TMainForm::FilesSpaceText(int Files, uint32_t Used, uint32_t Total) {
    return GetMsgFmt("EthFilesSpace", "Всего файлов %d. Занято %d из %d байт.", Files, long(Used),
                     long(Total));
}

// Clears the list first, so a failed read leaves it empty or partly filled under the zero caption.
// Request D4 00 gives the file count in byte 6 and two 32-bit values from bytes 7 and 11. Then D4
// 04 with each index gives one entry, whose name starts at byte 10 and is answer[1] minus 11 bytes
// long, and whose size is read from byte 6. For example, answer[1] of 20 gives a 9-byte name.
bool TMainForm::ReadEthernetFileList(bool SelectLast) {
    TListItems* items = EthFilesListView->Items();
    items->BeginUpdate();
    items->Clear();
    EthFilesSpaceStaticText->SetCaption(FilesSpaceText(0, 0, 0));
    TAnswerBuffer answer;
    const uint8_t info[] = {0xD4, 0x00};
    if (!Exchange(info, 2, baEthernet, answer.data(), 0x4D) || !AnswerLongEnough(answer.data(), 14)) {
        items->EndUpdate();
        return false;
    }
    // The count comes from a single byte, so at most 255 entries are requested.
    const int count = answer[6];
    const uint32_t used = Le32(answer.data() + 7);
    const uint32_t total = Le32(answer.data() + 11);
    for (int i = 0; i < count; ++i) {
        const uint8_t entry[] = {0xD4, 0x04, uint8_t(i)};
        if (!Exchange(entry, 3, baEthernet, answer.data(), 0x4D) || !AnswerLongEnough(answer.data(), 9)) {
            items->EndUpdate();
            return false;
        }
        const int nameLength = int(answer[1]) - 11;
        TListItem* item = items->Add();
        item->SetCaption(FromAnsi(AnsiString(reinterpret_cast<const char*>(answer.data() + 10), nameLength)));
        item->SubItems()->Add(UIntToStr(Le32(answer.data() + 6)));
    }
    // The upload passes SelectLast so that the last entry is selected; other callers select the
    // first.
    if (items->Count() > 0) EthFilesListView->SetItemIndex(SelectLast ? items->Count() - 1 : 0);
    EthFilesSpaceStaticText->SetCaption(FilesSpaceText(count, used, total));
    items->EndUpdate();
    // The delete buttons are brought in line with the list only after a successful read.
    UpdateEthFileButtons();
    return true;
}

void TMainForm::UpdateEthFileButtons() {
    const bool any = EthFilesListView->Items()->Count() > 0;
    EthFileDeleteButton->SetEnabled(any);
    EthFileDeletaAllButton->SetEnabled(any);
}

// Opens the adapter only for this read and closes it whether or not the read worked; a failed read
// replaces the caption with an error text.
bool TMainForm::CheckEthernetFiles() {
    return WithStatusActivity(EthCaption(), GetMsg("ReadingFileList", "Запрос списка файлов…"), [&] {
        if (!OpenDevice()) {
            ShowMsgBox(GetMsg("DeviceMissingMsg", "Устройство отсутствует!"),
                       GetMsg("DeviceMsgCaption", "Блок газоанализатора"), MsgBoxError, "MainUnit", __LINE__);
            return false;
        }
        const bool ok = ReadEthernetFileList(false);
        if (!ok)
            EthFilesSpaceStaticText->SetCaption(GetMsg("EthFilesReadError", "Ошибка загрузки списка файлов"));
        CloseDevice();
        return ok;
    });
}

// The request is sent as given. An answer whose status byte 4 is accepted, or which AnswerRefused
// reports, counts as done. The list is then read again on the same open adapter, and a failed
// re-read makes the whole call return false.
bool TMainForm::DeleteFiles(const uint8_t* Request, int Length) {
    return WithStatusActivity(EthCaption(), GetMsg("DeletingFiles", "Удаление файлов…"), [&] {
        if (!OpenDevice()) return false;
        TAnswerBuffer answer;
        bool ok = SendRequest(Request, Length, baEthernet) && ReceiveAnswer(answer.data()) &&
                  (FileChangeAccepted(answer[4]) || AnswerRefused(answer[4]));
        if (ok && !ReadEthernetFileList(false)) {
            EthFilesSpaceStaticText->SetCaption(GetMsg("EthFilesReadError", "Ошибка загрузки списка файлов"));
            ok = false;
        }
        CloseDevice();
        return ok;
    });
}

bool TMainForm::DeleteEthernetFile(int Index) {
    // The index travels in a single byte, so an index outside 0 to 255 is refused without opening
    // the adapter.
    if (Index < 0 || Index > 255) return false;
    const uint8_t request[] = {0xD4, 0x03, uint8_t(Index)};
    return DeleteFiles(request, 3);
}

bool TMainForm::DeleteAllEthernetFiles() {
    // Sends the same command as a single delete, but without the index byte.
    const uint8_t request[] = {0xD4, 0x03};
    return DeleteFiles(request, 2);
}

// All local checks (open, size, full read and name) come before the adapter is opened, so a
// refused file sends nothing to the block.
bool TMainForm::UploadEthernetFile(const String& Path) {
    const String caption = EthCaption();
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMsgBox(GetMsg("EthAddFileOpenError", "Ошибка открытия файла!"), caption, MsgBoxError, "MainUnit",
                   __LINE__);
        return false;
    }
    const qint64 size = file.size();
    // A 40000-byte file or an empty file stops here with the size message.
    if (size > MaxUploadSize || size < 1) {
        file.close();
        ShowMsgBox(GetMsg("EthAddFileSizeError", "Файл слишком большой!"), caption, MsgBoxError, "MainUnit",
                   __LINE__);
        return false;
    }
    QByteArray data = file.read(size);
    file.close();
    if (data.size() < size) {
        ShowMsgBox(GetMsg("EthAddFileReadError", "Ошибка чтения файла!"), caption, MsgBoxError, "MainUnit",
                   __LINE__);
        return false;
    }
    // The name must fit the finish packet; a longer one is refused before anything is sent, so
    // that no nameless upload is left on the block.
    // The block keeps names in Windows-1251: a name it cannot hold would be stored with question
    // marks in place of its letters, under a name the user never gave.
    const String fileName = ExtractFileName(Path);
    const AnsiString name = ToAnsi(fileName);
    String nameProblem;
    // Converting the name to the 8-bit encoding and back detects letters it cannot hold, because
    // the round trip then differs from the given name.
    if (FromAnsi(name) != fileName)
        nameProblem = GetMsg("EthAddFileNameCharsError",
                             "Имя файла содержит знаки, которые блок Ethernet не может сохранить.");
    else if (name.size() > MaxUploadNameBytes)
        nameProblem =
            GetMsgFmt("EthAddFileNameLengthError", "Имя файла длиннее %d знаков.", int(MaxUploadNameBytes));
    if (!nameProblem.isEmpty()) {
        ShowMsgBox(GetMsg("EthAddFileError", "Ошибка загрузки файла!") + QStringLiteral("\r") + nameProblem,
                   caption, MsgBoxError, "MainUnit", __LINE__);
        return false;
    }
    return WithStatusActivity(caption, GetMsg("UploadingFile", "Загрузка файла…"), [&] {
        if (!OpenDevice()) {
            ShowMsgBox(GetMsg("DeviceMissingMsg", "Устройство отсутствует!"),
                       GetMsg("DeviceMsgCaption", "Блок газоанализатора"), MsgBoxError, "MainUnit", __LINE__);
            return false;
        }
        // Every failure after opening closes the adapter and reports the line it came from, with
        // the last link error appended.
        auto failed = [&](int line) {
            CloseDevice();
            ShowMsgBox(WithLinkError(GetMsg("EthAddFileError", "Ошибка загрузки файла!")), caption,
                       MsgBoxError, "MainUnit", line);
            return false;
        };
        TAnswerBuffer answer;
        std::vector<uint8_t> packet(2 + ChunkSize);
        packet[0] = 0xD4;
        int offset = 0;
        int chunk = ChunkSize;
        // For a 450-byte file the loop sends 200, 200 and 50 bytes, and the progress caption shows
        // 200, 400 and 450 of 450. Each chunk must be answered with an accepted or refused status
        // before the next one goes out.
        for (;;) {
            if (offset + chunk > size) chunk = int(size) - offset;
            EthFilesSpaceStaticText->SetCaption(
                GetMsgFmt("EthFilesWrite", "Загрузка файла %d из %d байт", offset + chunk, int(size)));
            Repaint(); // the window shows the progress although the thread is busy
            packet[1] = 0x01;
            std::memcpy(packet.data() + 2, data.constData() + offset, size_t(chunk));
            if (!SendRequest(packet.data(), 2 + chunk, baEthernet) || !ReceiveAnswer(answer.data()) ||
                !(FileChangeAccepted(answer[4]) || AnswerRefused(answer[4])))
                return failed(__LINE__);
            offset += chunk;
            if (offset >= size) break;
        }
        data.clear();
        // The finish packet carries the name bytes without a terminator and is sent only after
        // every chunk was answered.
        std::vector<uint8_t> finish{0xD4, 0x02};
        finish.insert(finish.end(), name.begin(), name.end());
        if (!SendRequest(finish.data(), int(finish.size()), baEthernet) || !ReceiveAnswer(answer.data()) ||
            !(FileChangeAccepted(answer[4]) || AnswerRefused(answer[4])))
            return failed(__LINE__);
        // Passing true selects the last entry of the re-read list.
        bool ok = ReadEthernetFileList(true);
        if (!ok)
            EthFilesSpaceStaticText->SetCaption(GetMsg("EthFilesReadError", "Ошибка загрузки списка файлов"));
        CloseDevice();
        return ok;
    });
}

void TMainForm::EthCheckFilesButtonClick(TObject*) {
    RunDeviceCommand([&] { CheckEthernetFiles(); });
}

void TMainForm::EthFileAddButtonClick(TObject*) {
    RunDeviceCommand([&] {
        // Nothing is sent when the file dialog is cancelled.
        if (RunFileDialog(EthOpenDialog)) UploadEthernetFile(EthOpenDialog->FileName());
    });
}

void TMainForm::EthFileDeleteButtonClick(TObject*) {
    RunDeviceCommand([&] {
        TListItem* selected = EthFilesListView->Selected();
        if (!selected) return; // nothing to delete, nothing to ask
        const String caption = EthCaption();
        if (ShowMsgBox(GetMsgFmt("EthFileDeleteQuestion", "Удалить файл '%s'?", selected->Caption()), caption,
                       MsgBoxQuestionYesNo, "MainUnit", __LINE__) != IDYES)
            return;
        // After the delete and re-read, the same position is selected again, or the last entry
        // when the deleted file was the last one. BeginUpdate holds the list's redraw across the
        // whole exchange.
        const int index = selected->Index();
        TListItems* items = EthFilesListView->Items();
        items->BeginUpdate();
        if (DeleteEthernetFile(index)) {
            if (index < items->Count())
                EthFilesListView->SetItemIndex(index);
            else if (items->Count() > 0)
                EthFilesListView->SetItemIndex(items->Count() - 1);
            items->EndUpdate();
            UpdateEthFileButtons();
        } else {
            items->EndUpdate();
            ShowMsgBox(WithLinkError(GetMsg("EthFileDeleteError", "Ошибка удаления файла!")), caption,
                       MsgBoxError, "MainUnit", __LINE__);
        }
    });
}

void TMainForm::EthFileDeletaAllButtonClick(TObject*) {
    RunDeviceCommand([&] {
        const String caption = EthCaption();
        if (ShowMsgBox(GetMsg("EthFileDeleteAllQuestion", "Удалить все файлы?"), caption, MsgBoxQuestionYesNo,
                       "MainUnit", __LINE__) != IDYES)
            return;
        TListItems* items = EthFilesListView->Items();
        items->BeginUpdate();
        // The whole list is cleared on the block and read again inside DeleteFiles; on failure
        // only the error box follows.
        const bool ok = DeleteAllEthernetFiles();
        items->EndUpdate();
        if (!ok)
            ShowMsgBox(WithLinkError(GetMsg("EthAllFileDeleteError", "Ошибка удаления файлов!")), caption,
                       MsgBoxError, "MainUnit", __LINE__);
    });
}
