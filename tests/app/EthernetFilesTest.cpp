// The Ethernet block's files: the list, uploads at and beyond the limits, deletes.

#include "AppFixture.h"

#include <QFile>

namespace {

// Writes a file of exactly size bytes into the test's temporary directory and returns its full
// path. A size of 0 leaves an empty file, which the refused-upload test relies on.
String MakeFile(const QTemporaryDir& dir, const String& name, int size) {
    const String path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray data(size, '\0');
    // Byte i is the low byte of i*7+3, so the contents vary. For example, i=0 gives 3 and i=37
    // gives 262, kept as 6.
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    f.write(data);
    return path;
}

} // namespace

// Adds one helper to the shared app fixture: a way to pick the upload chunks out of the
// simulator's request log.
class EthernetFilesTest : public AppTest {
protected:
    // Keeps, in log order, each request to address 3 whose data starts 0xD4, 0x01. Each request is
    // kept whole, so its payload is size minus those two bytes.
    std::vector<std::vector<uint8_t>> Chunks() const {
        std::vector<std::vector<uint8_t>> chunks;
        for (const auto& r : sim->Log())
            if (r.address == 3 && r.data.size() >= 2 && r.data[0] == 0xD4 && r.data[1] == 0x01)
                chunks.push_back(r.data);
        return chunks;
    }
};

// Each case gives a file size, the expected chunk count and the payload of the last chunk. The
// cases fit 200-byte chunks: 450 = 200+200+50 gives 3 chunks ending in 50, and 32700 = 163*200+100
// gives 164 chunks ending in 100.
TEST_F(EthernetFilesTest, UploadsSplitIntoChunksAndListTheNewFile) {
    struct Case {
        int size;
        size_t chunks;
        size_t lastChunk;
    };
    for (const Case& c :
         {Case{1, 1, 1}, Case{200, 1, 200}, Case{201, 2, 1}, Case{450, 3, 50}, Case{32700, 164, 100}}) {
        // A failed check reports the size of the case it came from.
        SCOPED_TRACE(c.size);
        // Chunks() then counts only this upload's requests, not those of earlier cases.
        sim->ClearLog();
        std::vector<String> progress;
        // The size in the name keeps each case's file distinct, so the simulator's last file can
        // be matched to this upload.
        const String name = QStringLiteral("f%1.htm").arg(c.size);
        const String path = MakeFile(dir, name, c.size);
        ASSERT_TRUE(form->UploadEthernetFile(path));
        const auto chunks = Chunks();
        ASSERT_EQ(chunks.size(), c.chunks);
        EXPECT_EQ(chunks.back().size() - 2, c.lastChunk);
        // The uploaded file is checked as the last one in the simulator's list.
        const auto& files = sim->State().files;
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.back().name, name.toStdString());
        EXPECT_EQ(files.back().data.size(), size_t(c.size));
        // The list is read again and its last row selected.
        TListView* list = form->EthFilesListView;
        // After the upload, the list view has as many rows as the simulator holds files.
        ASSERT_EQ(list->Items()->Count(), int(files.size()));
        ASSERT_NE(list->Selected(), nullptr);
        EXPECT_EQ(list->Selected()->Caption(), name);
        // The first sub-item shows the size in bytes as a plain number.
        EXPECT_EQ(list->Selected()->SubItems()->Strings(0), QString::number(c.size));
        EXPECT_TRUE(form->EthFileDeleteButton->Enabled());
        // The device is not left open after a successful upload.
        EXPECT_FALSE(form->DeviceOpen());
    }
    // None of the five uploads showed a message box.
    EXPECT_TRUE(TakeBoxes().empty());
}

namespace {

// The simulator's transport, with a look at the window before each request goes out.
class WatchedTransport : public TSerialTransport {
public:
    // Forwards every call to the wrapped transport. Only Write first runs the watch callback, so
    // it sees the window as it stands before each request goes out.
    WatchedTransport(std::unique_ptr<TSerialTransport> inner, std::function<void()> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}
    FT_STATUS Read(uint8_t* b, uint32_t n, uint32_t* got) override { return inner_->Read(b, n, got); }
    FT_STATUS Write(const uint8_t* b, uint32_t n, uint32_t* written) override {
        watch_();
        return inner_->Write(b, n, written);
    }
    FT_STATUS SetBaudRate(uint32_t v) override { return inner_->SetBaudRate(v); }
    FT_STATUS SetDataCharacteristics(uint8_t a, uint8_t b, uint8_t c) override {
        return inner_->SetDataCharacteristics(a, b, c);
    }
    FT_STATUS SetTimeouts(uint32_t r, uint32_t w) override { return inner_->SetTimeouts(r, w); }
    FT_STATUS GetQueueStatus(uint32_t* rx) override { return inner_->GetQueueStatus(rx); }

private:
    // The wrapper owns the simulator's transport and releases it with itself.
    std::unique_ptr<TSerialTransport> inner_;
    std::function<void()> watch_;
};

} // namespace

// Each outgoing write records the Ethernet space caption. A caption equal to the last one recorded
// is skipped, so shown holds each change once, in order.
TEST_F(EthernetFilesTest, ProgressShowsBeforeEachChunk) {
    std::vector<std::string> shown;
    auto simFactory = devsim::DevSimTransportFactory(*sim);
    SetSerialTransportFactory(
        [&](int index, FT_STATUS* status, std::string* reason) -> std::unique_ptr<TSerialTransport> {
            auto inner = simFactory(index, status, reason);
            // A failed open keeps the status and reason the simulator's factory set.
            if (!inner) return nullptr;
            return std::make_unique<WatchedTransport>(std::move(inner), [&] {
                const std::string text = form->EthFilesSpaceStaticText->Caption().toStdString();
                if (shown.empty() || shown.back() != text) shown.push_back(text);
            });
        });
    ASSERT_TRUE(form->UploadEthernetFile(MakeFile(dir, QStringLiteral("p.htm"), 450)));
    const std::vector<std::string> expected = {
        "Загрузка файла 200 из 450 байт", "Загрузка файла 400 из 450 байт", "Загрузка файла 450 из 450 байт"};
    // Later captions may follow the three progress texts, so only the first three are compared:
    // 200, 400 and 450 of 450 bytes.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), expected);
    // The finish packet names the file without its directory.
    const auto& log = sim->Log();
    // Finds the first logged request whose second byte is 0x02.
    auto finish = std::find_if(log.begin(), log.end(), [](const devsim::LoggedRequest& r) {
        return r.data.size() >= 2 && r.data[1] == 0x02;
    });
    ASSERT_NE(finish, log.end());
    EXPECT_EQ(std::string(finish->data.begin() + 2, finish->data.end()), "p.htm");
}

TEST_F(EthernetFilesTest, RefusedUploadsSendNothing) {
    struct Case {
        String path;
        const char* text;
    };
    // The finish frame holds 0xD4, 0x02 and the name under a length byte of at most 255.
    const String longName = MakeFile(dir, String(249, QLatin1Char('n')), 10);
    // Both 0 and 32701 bytes get the size message. The first test accepted 1 and 32700, so those
    // are the bounds either side.
    const Case cases[] = {
        {MakeFile(dir, QStringLiteral("empty.bin"), 0), "Файл слишком большой!"},
        {MakeFile(dir, QStringLiteral("big.bin"), 32701), "Файл слишком большой!"},
        {dir.filePath(QStringLiteral("missing.bin")), "Ошибка открытия файла!"},
        {longName, "Ошибка загрузки файла!\rИмя файла длиннее 248 знаков.\r("},
        // Letters Windows-1251 lacks (Cyrillic ones it has: see the end).
        {MakeFile(dir, QStringLiteral("文件.htm"), 10),
         "Ошибка загрузки файла!\rИмя файла содержит знаки, которые блок Ethernet не может сохранить.\r("},
        {MakeFile(dir, QStringLiteral("plan✓.htm"), 10),
         "Ошибка загрузки файла!\rИмя файла содержит знаки, которые блок Ethernet не может сохранить.\r("},
    };
    // The log is cleared for each case, so an empty log proves that this case alone sent nothing.
    for (const Case& c : cases) {
        sim->ClearLog();
        EXPECT_FALSE(form->UploadEthernetFile(c.path));
        ShownBox box = OnlyBox();
        // Only a prefix is compared because some texts continue after "(". The full text is
        // printed when a check fails.
        EXPECT_TRUE(box.Text.startsWith(QString::fromUtf8(c.text))) << box.Text.toStdString();
        EXPECT_EQ(box.Caption.toStdString(), "Блок Ethernet");
        EXPECT_TRUE(sim->Log().empty());
    }
    EXPECT_TRUE(form->UploadEthernetFile(MakeFile(dir, QStringLiteral("отчёт.htm"), 10)));
    TakeBoxes();
    ASSERT_FALSE(sim->State().files.empty());
    // The stored name is compared byte for byte with escaped single-byte text, not with the name's
    // UTF-8 form.
    EXPECT_EQ(sim->State().files.back().name, "\xEE\xF2\xF7\xB8\xF2.htm");
    // The longest name that fits goes out in a frame of 255 bytes.
    const std::string longest(248, 'm');
    EXPECT_TRUE(form->UploadEthernetFile(MakeFile(dir, QString::fromStdString(longest), 10)));
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(sim->State().files.back().name, longest);
    // The entry answer has room for 244 bytes of it.
    ASSERT_NE(form->EthFilesListView->Selected(), nullptr);
    // The device keeps all 248 characters, but the selected row shows only the first 244.
    EXPECT_EQ(form->EthFilesListView->Selected()->Caption().toStdString(), longest.substr(0, 244));
}

TEST_F(EthernetFilesTest, FailedChunkReportsAndCloses) {
    const String path = MakeFile(dir, QStringLiteral("a.htm"), 450);
    // The fault is keyed to the same address and first two bytes that Chunks() filters on.
    sim->AddFault(*devsim::ParseFaultRule("3:D4:01=status*1"));
    EXPECT_FALSE(form->UploadEthernetFile(path));
    EXPECT_TRUE(OnlyBox().Text.startsWith(QStringLiteral("Ошибка загрузки файла!")));
    // The upload stops after the first chunk fails: no second chunk is sent.
    EXPECT_EQ(Chunks().size(), 1u);
    EXPECT_FALSE(form->DeviceOpen());
}

TEST_F(EthernetFilesTest, DeleteSelectsTheRowThatTookItsPlace) {
    // With the simulator's files cleared, the list holds just these three uploads.
    sim->State().files.clear();
    for (const char* n : {"a.htm", "b.htm", "c.htm"})
        form->UploadEthernetFile(MakeFile(dir, QString::fromLatin1(n), 10));
    TListView* list = form->EthFilesListView;
    ASSERT_EQ(list->Items()->Count(), 3);
    // Index 1 is zero-based, so this selects b.htm.
    list->SetItemIndex(1);
    form->EthFileDeleteButtonClick(nullptr);
    ShownBox question = OnlyBox();
    EXPECT_EQ(question.Text.toStdString(), "Удалить файл 'b.htm'?");
    EXPECT_EQ(question.Flags, 36u);
    ASSERT_EQ(list->Items()->Count(), 2);
    // The row that moved into index 1 is selected after the delete.
    EXPECT_EQ(list->Selected()->Caption().toStdString(), "c.htm");
    // The last row: the new last one is selected.
    form->EthFileDeleteButtonClick(nullptr);
    TakeBoxes();
    EXPECT_EQ(list->Selected()->Caption().toStdString(), "a.htm");
    // No selection: nothing asked, nothing sent.
    list->SetItemIndex(-1);
    sim->ClearLog();
    form->EthFileDeleteButtonClick(nullptr);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_TRUE(sim->Log().empty());
    // Answering No keeps the files; Yes to "delete all" empties the list and the buttons.
    answers = {IDNO};
    form->EthFileDeletaAllButtonClick(nullptr);
    EXPECT_EQ(list->Items()->Count(), 1);
    form->EthFileDeletaAllButtonClick(nullptr);
    TakeBoxes();
    EXPECT_EQ(list->Items()->Count(), 0);
    // Both delete buttons are turned off once the list is empty.
    EXPECT_FALSE(form->EthFileDeleteButton->Enabled());
    EXPECT_FALSE(form->EthFileDeletaAllButton->Enabled());
    EXPECT_TRUE(
        form->EthFilesSpaceStaticText->Caption().startsWith(QStringLiteral("Всего файлов 0. Занято 0 из ")));
}

TEST_F(EthernetFilesTest, FailedListReadLeavesTheParametersAlone) {
    sim->AddFault(*devsim::ParseFaultRule("3:D4:00=noanswer"));
    // The Ethernet page is made active before BlockReadNClick, which then reads that block.
    form->MainPageControl->SetActivePageIndex(baEthernet);
    form->BlockReadNClick(nullptr);
    EXPECT_TRUE(OnlyBox().Text.startsWith(QStringLiteral("Ошибка загрузки настроек блока Ethernet!")));
    // The failed list read leaves the firmware field empty.
    EXPECT_TRUE(form->EthFWLabeledEdit->Text().isEmpty());
    EXPECT_EQ(form->EthFilesSpaceStaticText->Caption().toStdString(), "Ошибка загрузки списка файлов");
}
