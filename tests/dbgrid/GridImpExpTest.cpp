// Export of the data grid in its five formats (checked byte for byte, and read back by Python's
// csv module and by unrtf), import and paste of the text and tagged formats, and the import's
// handling of malformed input.

#include "DBGridTestFixture.h"
#include "DetailOfAMaster.h"

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFooters.h"
#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray Cp1251(const QString& s) {
    return ToAnsi(s);
}
QByteArray Utf16(const QString& s) {
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}
QByteArray Le32(int v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}
QByteArray Tag5(const QString& s) {
    const QByteArray a = Cp1251(s);
    return QByteArray(1, 5) + Le32(int(a.size())) + a;
}
QByteArray Tag3(int v) {
    return QByteArray(1, 3) + Le32(v);
}
QByteArray Tag4(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    QByteArray b(1, 4);
    for (int i = 0; i < 8; ++i)
        b.append(char(bits >> (8 * i)));
    return b;
}
QByteArray Tag8(const char* s) {
    return QByteArray(1, 8) + Le32(int(std::strlen(s))) + QByteArray(s);
}

using Rows = std::vector<std::vector<Variant>>;

struct ImpExpFixture : DBGridFormFixture<TDBGridEh> {
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 40);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->CreateDataSet();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Pump();
    }
    void TearDown() override {
        SetImportErrorQuery(nullptr);
        DBGridFormFixture::TearDown();
    }
    void Fill(const Rows& R) {
        for (const auto& r : R)
            Table->AppendRecord(r);
        Table->First();
        Pump();
    }
    Rows Read() {
        Rows out;
        const TBookmark bm = Table->Bookmark();
        Table->First();
        while (!Table->Eof()) {
            std::vector<Variant> r;
            for (int i = 0; i < Table->FieldCount(); ++i)
                r.push_back(Table->Fields()->Fields(i)->Value());
            out.push_back(r);
            Table->Next();
        }
        if (!bm.empty()) Table->GotoBookmark(bm);
        return out;
    }
    template <class T> QByteArray Export(bool All = true) {
        TMemoryStream s;
        ExportGridToStream<T>(Grid, &s, All);
        return QByteArray(static_cast<const char*>(s.Memory()), qsizetype(s.Size()));
    }
    // The whole grid as CSV with this quote character and separator.
    QByteArray ExportCsv(char Quote, char Sep) {
        TDBGridEhExportAsCSV e;
        e.SetDBGridEh(Grid);
        e.SetQuoteChar(Quote);
        e.SetSeparator(Sep);
        TMemoryStream s;
        e.ExportToStream(&s, true);
        return QByteArray(static_cast<const char*>(s.Memory()), qsizetype(s.Size()));
    }
    template <class T> void Import(const QByteArray& Bytes, bool All = false) {
        TMemoryStream s;
        // Left at its end: the import reads from the start whatever the position.
        s.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
        ImportGridFromStream<T>(Grid, &s, All);
    }
    // The grid at the first column of record Id, nothing selected.
    void At(int Id) {
        Table->Locate(QStringLiteral("ID"), Variant(Id), {});
        Grid->SetSelectedIndex(0);
    }
};

const Variant N = Variant::FromNull();
Variant S(const char* s) {
    return Variant(QString::fromUtf8(s));
}

const Rows kSample = {{Variant(1), S("a\"b"), Variant(3)},
                      {Variant(2), S("x;y"), N},
                      {Variant(3), S("Привет"), Variant(5)},
                      {Variant(4), S("{x}\\y"), Variant(7)}};

TEST_F(ImpExpFixture, EachFormatWritesTheExpectedBytes) {
    Fill(kSample);
    const QString text =
        QString::fromUtf8("ID\tName\tQty\r\n1\ta\"b\t3\r\n2\tx;y\t\r\n3\tПривет\t5\r\n4\t{x}\\y\t7");
    const QString csv =
        QString::fromUtf8("\"ID\";\"Name\";\"Qty\"\r\n\"1\";\"a\"\"b\";\"3\"\r\n\"2\";\"x;y\";\"\"\r\n"
                          "\"3\";\"Привет\";\"5\"\r\n\"4\";\"{x}\\y\";\"7\"");
    QByteArray tagged = QByteArray("VCLDBIF\x01", 8) + Le32(3) + QByteArray("\x01\x00\x01\x00\x01\x00", 6);
    tagged += Tag3(1) + Tag5(QStringLiteral("a\"b")) + Tag3(3);
    tagged += Tag3(2) + Tag5(QStringLiteral("x;y")) + QByteArray(1, 2);
    tagged += Tag3(3) + Tag5(QString::fromUtf8("Привет")) + Tag3(5);
    tagged += Tag3(4) + Tag5(QStringLiteral("{x}\\y")) + Tag3(7) + QByteArray(1, 0);

    struct Case {
        const char* Name;
        QByteArray Got;
        QByteArray Want;
    } cases[] = {
        {"text", Export<TDBGridEhExportAsText>(), Cp1251(text)},
        {"unicode", Export<TDBGridEhExportAsUnicodeText>(), Utf16(text)},
        {"csv", Export<TDBGridEhExportAsCSV>(), Cp1251(csv)},
        {"tagged", Export<TDBGridEhExportAsVCLDBIF>(), tagged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got.toHex(' '), c.Want.toHex(' ')) << c.Name;
}

TEST_F(ImpExpFixture, NumbersCopyAsTheyAreEditedWhenTheCentrePrefersIt) {
    Fill({{Variant(1), S("a"), Variant(1500)}, {Variant(2), S("b"), N}});
    auto* qty = static_cast<TNumericField*>(Table->FieldByName(QStringLiteral("Qty")));
    qty->SetDisplayFormat(QStringLiteral("0 'pcs'"));
    qty->SetEditFormat(QStringLiteral("0"));
    TDBGridEhCenter center;
    Grid->SetCenter(&center);
    const auto restore = qScopeGuard([&] { Grid->SetCenter(DefaultGridCenter()); });
    const QString shown = QStringLiteral("ID\tName\tQty\r\n1\ta\t1500 pcs\r\n2\tb\t");
    const QString edited = QStringLiteral("ID\tName\tQty\r\n1\ta\t1500\r\n2\tb\t");
    EXPECT_EQ(Export<TDBGridEhExportAsText>(), Cp1251(shown));
    center.PreferEditFormatForNumberFields = true;
    EXPECT_EQ(Export<TDBGridEhExportAsText>(), Cp1251(edited));
    EXPECT_EQ(Export<TDBGridEhExportAsUnicodeText>(), Utf16(edited));
    // Text fields keep their display text, and CSV always writes what the cells show.
    EXPECT_EQ(
        Export<TDBGridEhExportAsCSV>(),
        Cp1251(QStringLiteral("\"ID\";\"Name\";\"Qty\"\r\n\"1\";\"a\";\"1500 pcs\"\r\n\"2\";\"b\";\"\"")));
}

// Without hooks the text formats take each cell's text alone; every hook, list or override that
// shapes a cell must still be seen, and a descendant still gets the full cell parameters.
struct BackgroundCsv : TDBGridEhExportAsCSV {
    void WriteDataCell(TColumnEh*, TAxisColCellParamsEh* CellParams) override {
        CheckFirstCell();
        PutText(IntToStr(int(CellParams->Background())));
    }
};

TEST_F(ImpExpFixture, CellHooksListsAndDescendantsShapeTheExport) {
    Fill({{Variant(1), S("a"), Variant(2)}});
    TDBGridOptions o = Grid->Options();
    o.Exclude(dgTitles);
    Grid->SetOptions(o);
    TColumnEh* id = Grid->Columns()->Columns(0);
    TColumnEh* name = Grid->Columns()->Columns(1);
    TField* qty = Table->FieldByName(QStringLiteral("Qty"));
    EXPECT_EQ(Export<TDBGridEhExportAsCSV>(), QByteArray("\"1\";\"a\";\"2\""));

    name->SetOnGetCellParams(TColumnEh::TGetColCellParamsEventEh::Callable(
        [](TColumnEh*, bool, TAxisColCellParamsEh* P) { P->SetText(P->Text() + QStringLiteral("!")); }));
    qty->OnGetText = TFieldGetTextEvent::Callable([](TField*, String& Text, bool) { Text = QStringLiteral("q"); });
    id->KeyList()->SetText(QStringLiteral("1"));
    id->PickList()->SetText(QStringLiteral("one"));
    EXPECT_EQ(Export<TDBGridEhExportAsCSV>(), QByteArray("\"one\";\"a!\";\"q\""));
    EXPECT_EQ(Export<TDBGridEhExportAsText>(), QByteArray("one\ta!\tq"));

    Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
        [name](TObject*, TColumnEh* Column, TFont*, TColor& Background, TGridDrawState) {
            if (Column == name) Background = clRed;
        });
    const QByteArray want = QByteArray::number(int(id->Color())) + ';' + QByteArray::number(int(clRed)) + ';' +
                            QByteArray::number(int(Grid->Columns()->Columns(2)->Color()));
    EXPECT_EQ(Export<BackgroundCsv>(), want);
    Grid->OnGetCellParams = nullptr;
    EXPECT_EQ(Export<BackgroundCsv>().count(QByteArray::number(int(clRed))), 0);
}

// A column a hook makes read-only receives nothing from an import.
TEST_F(ImpExpFixture, ImportHonoursAReadOnlyCellHook) {
    Fill({{Variant(1), S("a"), Variant(2)}});
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetOnGetCellParams(TColumnEh::TGetColCellParamsEventEh::Callable(
        [](TColumnEh*, bool EditMode, TAxisColCellParamsEh* P) {
            if (EditMode) P->SetReadOnly(true);
        }));
    At(1);
    Import<TDBGridEhImportAsText>("5\tz\t6");
    EXPECT_EQ(Read(), (Rows{{Variant(5), S("a"), Variant(6)}}));
    name->SetOnGetCellParams(nullptr);
    At(5);
    Import<TDBGridEhImportAsText>("7\tz\t8");
    EXPECT_EQ(Read(), (Rows{{Variant(7), S("z"), Variant(8)}}));
}

// Imported text reaches the field through the column's update hook and the field's change
// notice when they are set, on existing and on appended records.
TEST_F(ImpExpFixture, ImportedTextPassesTheColumnHookAndFieldNotices) {
    Fill({{Variant(1), S("a"), Variant(2)}});
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->OnUpdateData = TColCellUpdateDataEventEh::Callable(
        [](TAxisBarEh*, String& Text, Variant&, bool&, bool&) { Text = Text.toUpper(); });
    int qtyChanges = 0;
    TField* qty = Table->FieldByName(QStringLiteral("Qty"));
    qty->OnChange = TFieldNotifyEvent::Callable([&](TField*) { ++qtyChanges; });
    const auto restore = qScopeGuard([&] {
        name->OnUpdateData = nullptr;
        qty->OnChange = nullptr;
    });
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Include(alopAppendEh);
    Grid->SetAllowedOperations(ops);
    At(1);
    Import<TDBGridEhImportAsText>("5\tz\t6\r\n7\ty\t8");
    EXPECT_EQ(Read(), (Rows{{Variant(5), S("Z"), Variant(6)}, {Variant(7), S("Y"), Variant(8)}}));
    EXPECT_EQ(qtyChanges, 2);
}

// Whether a column takes a value is settled per value whenever something could change the
// answer during the import: the table's state (appending where updates are not allowed), a
// handler that runs while records are written, or whatever runs while the error question waits.
TEST_F(ImpExpFixture, ColumnWriteChecksFollowChangesDuringTheImport) {
    const Rows start = {{Variant(1), S("one"), Variant(1)}, {Variant(2), S("two"), Variant(2)}};
    TField* id = Table->FieldByName(QStringLiteral("ID"));
    const TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    const auto restore = qScopeGuard([&] {
        Grid->SetAllowedOperations(ops);
        Grid->SetReadOnly(false);
        id->OnChange = nullptr;
    });
    auto reset = [&] {
        Grid->SetAllowedOperations(ops);
        Grid->SetReadOnly(false);
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
    };

    // Appending only: the current record keeps its values, the appended ones take theirs.
    reset();
    Grid->SetAllowedOperations(TDBGridEhAllowedOperations{alopAppendEh});
    At(2);
    Import<TDBGridEhImportAsText>("5\tfive\t5\r\n6\tsix\t6\r\n7\tseven\t7");
    EXPECT_EQ(Read(), (Rows{start[0], start[1], {Variant(6), S("six"), Variant(6)},
                            {Variant(7), S("seven"), Variant(7)}}));

    // The error question makes the grid read-only: the next record is left alone.
    reset();
    int questions = 0;
    SetImportErrorQuery([&](const String&) {
        ++questions;
        Grid->SetReadOnly(true);
        return mrYes;
    });
    At(1);
    Import<TDBGridEhImportAsText>("5\tfive\t1-2\r\n6\tsix\t3");
    EXPECT_EQ(Read(), (Rows{{Variant(5), S("five"), Variant(1)}, start[1]}));
    EXPECT_EQ(questions, 1);

    // A change handler makes the grid read-only once the second key is written.
    reset();
    id->OnChange = TFieldNotifyEvent::Callable([&](TField* F) {
        if (F->AsInteger() == 6) Grid->SetReadOnly(true);
    });
    At(1);
    Import<TDBGridEhImportAsText>("5\tfive\t3\r\n6\tsix\t4");
    EXPECT_EQ(Read(), (Rows{{Variant(5), S("five"), Variant(3)}, {Variant(6), S("two"), Variant(2)}}));
    EXPECT_EQ(questions, 1);
}

TEST_F(ImpExpFixture, SelectionKindsChooseRowsAndColumns) {
    Fill(kSample);
    TDBGridOptions o = Grid->Options();
    o.Include(dgMultiSelect);
    Grid->SetOptions(o);
    // Two selected records, with titles: lines separated, not terminated.
    At(1);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    At(3);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
              Cp1251(QString::fromUtf8("ID\tName\tQty\r\n1\ta\"b\t3\r\n3\tПривет\t5")));
    // A rectangle: its columns and records only.
    At(2);
    const TBookmark top = Table->Bookmark();
    At(3);
    Grid->Selection()->Rect()->Select(1, top, false);
    Grid->Selection()->Rect()->Select(2, Table->Bookmark(), true);
    EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
              Cp1251(QString::fromUtf8("Name\tQty\r\nx;y\t\r\nПривет\t5")));
    // Selected columns, every record.
    Grid->Selection()->Columns()->Select(Grid->Columns()->Columns(2), false);
    EXPECT_EQ(Export<TDBGridEhExportAsText>(false), QByteArray("Qty\r\n3\r\n\r\n5\r\n7"));
    // Nothing selected: the current cell alone, no title.
    Grid->ClearSelection();
    At(4);
    Grid->SetSelectedIndex(1);
    EXPECT_EQ(Export<TDBGridEhExportAsText>(false), QByteArray("{x}\\y"));
}

// Footer rows follow the records, with what OnGetFooterParams gives each cell.
TEST_F(ImpExpFixture, FooterRowsFollowTheRecords) {
    Fill({{Variant(1), S("a"), Variant(2)}, {Variant(2), S("b"), Variant(3)}});
    Grid->SetFooterRowCount(1);
    Grid->OnGetFooterParams =
        decltype(Grid->OnGetFooterParams)::Callable([](TObject*, int, int, TColumnEh* Column, TFont*, TColor&,
                                                       TAlignment&, TGridDrawState, String& Text) {
            Text = Column->FieldName() == QLatin1String("Qty") ? QStringLiteral("5")
                                                               : QString::fromUtf8("Итого");
        });
    EXPECT_EQ(Export<TDBGridEhExportAsText>(),
              Cp1251(QString::fromUtf8("ID\tName\tQty\r\n1\ta\t2\r\n2\tb\t3\r\nИтого\tИтого\t5")));
    EXPECT_TRUE(
        Export<TDBGridEhExportAsCSV>().endsWith(Cp1251(QString::fromUtf8("\r\n\"Итого\";\"Итого\";\"5\""))));
    // The tagged format carries records only.
    EXPECT_TRUE(Export<TDBGridEhExportAsVCLDBIF>().endsWith(Tag3(2) + Tag5(QStringLiteral("b")) + Tag3(3) +
                                                            QByteArray(1, 0)));
}

// Sums and counts are taken over the exported records only.
TEST_F(ImpExpFixture, FooterSumsAndCountsCoverTheExportedRecords) {
    Fill(kSample);
    Grid->SetFooterRowCount(1);
    TColumnEh* name = Grid->Columns()->Columns(1);
    TColumnEh* qty = Grid->Columns()->Columns(2);
    name->Footer()->SetValueType(fvtCount);
    name->Footer()->SetDisplayFormat(QStringLiteral("0' rows'"));
    qty->Footer()->SetValueType(fvtSum);
    Pump();
    EXPECT_TRUE(Export<TDBGridEhExportAsText>().endsWith("\r\n\t4 rows\t15"));
    TDBGridOptions o = Grid->Options();
    o.Include(dgMultiSelect);
    Grid->SetOptions(o);
    At(2);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    At(3);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_TRUE(Export<TDBGridEhExportAsCSV>(false).endsWith("\r\n\"\";\"2 rows\";\"5\""));
}

TEST_F(ImpExpFixture, CsvQuoteAndSeparatorSettings) {
    Fill({{Variant(1), S("a\"b"), Variant(2)}});
    TDBGridOptions o = Grid->Options();
    o.Exclude(dgTitles);
    Grid->SetOptions(o);
    struct Case {
        char Quote, Sep;
        QByteArray Want;
    } cases[] = {
        {'"', ';', "\"1\";\"a\"\"b\";\"2\""},
        {0, ';', "1;a\"b;2"},
        {'"', 0, "\"1\"\"a\"\"b\"\"2\""},
        {'\'', ',', "'1','a\"b','2'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCsv(c.Quote, c.Sep), c.Want) << int(c.Quote) << " " << int(c.Sep);
}

// A separator or quote byte above 0x7F is an 8-bit character of the output like any other: it is
// written as given, and the quote doubled where the text's own code page bytes hold it (0xE0 is
// the Cyrillic "а" in Windows-1251).
TEST_F(ImpExpFixture, CsvSeparatorAndQuoteBytesAreWrittenAsGiven) {
    Fill({{Variant(1), S("ба"), Variant(2)}});
    struct Case {
        char Quote, Sep;
        QByteArray Want;
    } cases[] = {
        {'\xE0', '\xA5',
         "\xE0ID\xE0\xA5\xE0Name\xE0\xA5\xE0Qty\xE0\r\n\xE0"
         "1\xE0\xA5\xE0\xE1\xE0\xE0\xE0\xA5\xE0"
         "2\xE0"},
        {'"', '\xA5', "\"ID\"\xA5\"Name\"\xA5\"Qty\"\r\n\"1\"\xA5\"\xE1\xE0\"\xA5\"2\""},
        {'\xE9', ';',
         "\xE9ID\xE9;\xE9Name\xE9;\xE9Qty\xE9\r\n\xE9"
         "1\xE9;\xE9\xE1\xE0\xE9;\xE9"
         "2\xE9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCsv(c.Quote, c.Sep).toHex(' '), c.Want.toHex(' '))
            << int(uint8_t(c.Quote)) << " " << int(uint8_t(c.Sep));
}

// Runs a program and answers its standard output; skips the test when it is not installed.
#define RUN_TOOL(out, program, args)                                                                         \
    QString out;                                                                                             \
    {                                                                                                        \
        if (QStandardPaths::findExecutable(program).isEmpty())                                               \
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";                   \
        QProcess p;                                                                                          \
        p.start(program, args);                                                                              \
        ASSERT_TRUE(p.waitForFinished(20000));                                                               \
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();                                \
        out = QString::fromUtf8(p.readAllStandardOutput());                                                  \
    }

TEST_F(ImpExpFixture, CsvReadsBackWithPythonCsvModule) {
    Rows rows = kSample;
    rows.push_back({Variant(5), S("two\r\nlines; \"q\""), Variant(9)});
    Fill(rows);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.csv"));
    ExportGridToFile<TDBGridEhExportAsCSV>(Grid, file, true);
    const QString script =
        QStringLiteral("import csv,sys\n"
                       "with open(sys.argv[1], encoding='cp1251', newline='') as f:\n"
                       "    for row in csv.reader(f, delimiter=';'):\n"
                       "        sys.stdout.buffer.write(('|'.join(row) + '\\n#\\n').encode('utf-8'))\n");
    RUN_TOOL(out, QStringLiteral("python3"), (QStringList{QStringLiteral("-c"), script, file}));
    const QString want =
        QString::fromUtf8("ID|Name|Qty\n#\n1|a\"b|3\n#\n2|x;y|\n#\n3|Привет|5\n#\n4|{x}\\y|7\n#\n"
                          "5|two\r\nlines; \"q\"|9\n#\n");
    EXPECT_EQ(out, want);
}

TEST_F(ImpExpFixture, RtfReadsBackWithUnrtf) {
    Fill(kSample);
    Grid->Columns()->Columns(0)->SetWidth(96);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.rtf"));
    ExportGridToFile<TDBGridEhExportAsRTF>(Grid, file, true);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf0\\ansi"));
    EXPECT_TRUE(rtf.contains("{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;"));
    EXPECT_TRUE(rtf.contains("\\cellx1440\r\n")); // 96 pixels at 96 per inch
    EXPECT_TRUE(rtf.contains("\\{x\\}\\\\y"));
    EXPECT_TRUE(rtf.endsWith("}"));
    // unrtf's plain-text output is 7-bit; its HTML output carries every character.
    RUN_TOOL(html, QStringLiteral("unrtf"), (QStringList{QStringLiteral("--html"), file}));
    QString out;
    static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
    qsizetype last = 0;
    for (auto it = entity.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last) + QChar(char16_t(m.captured(1).toInt()));
        last = m.capturedEnd();
    }
    out += html.mid(last);
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    for (const char* s : {"Привет", "a\"b", "x;y", "{x}\\y", "Name", "Qty"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(s))) << s << "\n" << out.toStdString();
}

// Bands over several columns are merged: their text once, no borders inside the block.
TEST_F(ImpExpFixture, RtfMultiLevelTitlesMergeBands) {
    Fill(kSample);
    Grid->Columns()->Columns(0)->Title()->SetCaption(QStringLiteral("Group|A"));
    Grid->Columns()->Columns(1)->Title()->SetCaption(QStringLiteral("Group|B"));
    Grid->Columns()->Columns(2)->Title()->SetCaption(QStringLiteral("C"));
    Grid->SetUseMultiTitle(true);
    Pump();
    const QByteArray rtf = Export<TDBGridEhExportAsRTF>();
    EXPECT_EQ(rtf.count("Group"), 1);
    const qsizetype top = rtf.indexOf("\\trowd"), cells = rtf.indexOf("{\\trrh0", top);
    const QByteArray def = rtf.mid(top, cells - top);
    EXPECT_EQ(def.count("\\clbrdrl"), 2);
    EXPECT_EQ(def.count("\\clbrdrr"), 2);
    EXPECT_EQ(def.count("\\clbrdrb"), 2); // C goes on down into the leaf row
    const qsizetype second = rtf.indexOf("\\row}", cells);
    const QByteArray leafRow = rtf.mid(second, rtf.indexOf("\\row}", second + 5) - second);
    EXPECT_TRUE(leafRow.contains(" A\\cell}"));
    EXPECT_TRUE(leafRow.contains(" B\\cell}"));
    EXPECT_FALSE(leafRow.contains(" C\\cell}"));
    EXPECT_TRUE(rtf.contains("\\trowd\\trgaph40\r\n\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt"));
}

TEST_F(ImpExpFixture, RtfCellSpacingFollowsTheFlatLook) {
    Fill(kSample);
    for (const bool flat : {false, true}) {
        Grid->SetFlat(flat);
        const QByteArray rtf = Export<TDBGridEhExportAsRTF>();
        const QByteArray want = flat ? "\\sb12\\sa12" : "\\sb24\\sa24";
        const QByteArray other = flat ? "\\sb24\\sa24" : "\\sb12\\sa12";
        EXPECT_TRUE(rtf.contains(want)) << flat;
        EXPECT_FALSE(rtf.contains(other)) << flat;
    }
}

TEST_F(ImpExpFixture, TaggedRoundTripKeepsValuesNullsAndCyrillic) {
    Fill(kSample);
    const QByteArray tagged = Export<TDBGridEhExportAsVCLDBIF>();
    const Rows before = Read();
    while (!Table->IsEmpty())
        Table->Delete();
    Import<TDBGridEhImportAsVCLDBIF>(tagged, true);
    EXPECT_EQ(Read(), before);

    // Tag 1 leaves a field alone, tag 2 sets Null.
    QByteArray one = QByteArray("VCLDBIF\x01", 8) + Le32(3) + QByteArray("\x01\x00\x01\x00\x01\x00", 6);
    one += QByteArray(1, 1) + QByteArray(1, 2) + Tag3(42) + QByteArray(1, 0);
    At(1);
    Import<TDBGridEhImportAsVCLDBIF>(one);
    EXPECT_EQ(Read()[0], (std::vector<Variant>{Variant(1), N, Variant(42)}));
}

TEST_F(ImpExpFixture, PasteOfTextFromAnotherProgram) {
    Fill({{Variant(1), S("one"), Variant(1)}, {Variant(2), S("two"), Variant(2)}});
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Include(alopAppendEh);
    Grid->SetAllowedOperations(ops);
    // What a Linux program puts: UTF-8 text with LF line ends, empty cells, no terminator.
    Clipboard()->SetAsText(QString::fromUtf8("7\tСемь\n8\t\t4\n9\tДевять"));
    At(2);
    PasteGridFromClipboard(Grid, false);
    EXPECT_EQ(Read(), (Rows{{Variant(1), S("one"), Variant(1)},
                            {Variant(7), S("Семь"), Variant(2)},
                            {Variant(8), S(""), Variant(4)},
                            {Variant(9), S("Девять"), N}}));

    // The grid's own copy carries the tagged format, which paste prefers.
    Clipboard()->Clear();
    At(1);
    Grid->SetSelectedIndex(1);
    CopyGridSelectionToClipboard(Grid, false);
    EXPECT_TRUE(Clipboard()->HasFormat(VCLDBIFClipboardFormat()));
    EXPECT_TRUE(Clipboard()->HasFormat(CsvClipboardFormat()));
    EXPECT_TRUE(Clipboard()->HasFormat(RtfClipboardFormat()));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("one"));
    At(7);
    Grid->SetSelectedIndex(1);
    PasteGridFromClipboard(Grid, false);
    EXPECT_EQ(Read()[1][1], S("one"));
}

// Other programs find each format under its MIME type, as they expect it.
TEST_F(ImpExpFixture, CopyOffersTheFormatsToOtherPrograms) {
    Fill(kSample);
    CopyGridSelectionToClipboard(Grid, true);
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->text().contains(QString::fromUtf8("3\tПривет\t5")));
    const QByteArray csv = m->data(QStringLiteral("text/csv"));
    EXPECT_TRUE(csv.endsWith("\"7\""));
    EXPECT_EQ(QString::fromUtf8(csv), QString::fromUtf8(csv.constData()));
    EXPECT_TRUE(csv.contains("\"3\";\"Привет\";\"5\""));
    const QByteArray rtf = m->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf0"));
    EXPECT_TRUE(rtf.endsWith("}"));
    EXPECT_TRUE(m->hasFormat(QStringLiteral("application/x-kvt-VCLDBIF")));
    // Read back, the blocks are the platform's: Windows-1251 with a terminating zero.
    EXPECT_TRUE(
        Clipboard()->GetAsBytes(CsvClipboardFormat()).endsWith(Cp1251(QString::fromUtf8("\"7\"")) + '\0'));
}

// The current cell of a detail grid is not copied, but the copy still replaces what the
// clipboard held: by an empty text, the formats that would be empty left out.
TEST_F(ImpExpFixture, CurrentCellOfADetailGridCopiesAnEmptyText) {
    Fill(kSample);
    MakeDetailOfAFilledMaster(Form, Table);
    Clipboard()->SetAsText(QStringLiteral("before"));
    CopyGridSelectionToClipboard(Grid, false);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->AsText(), String());
    for (UINT f : {CsvClipboardFormat(), RtfClipboardFormat(), VCLDBIFClipboardFormat()})
        EXPECT_FALSE(Clipboard()->HasFormat(f)) << f;
    // The whole grid still copies.
    CopyGridSelectionToClipboard(Grid, true);
    EXPECT_TRUE(Clipboard()->HasFormat(VCLDBIFClipboardFormat()));
}

TEST_F(ImpExpFixture, TextFileIsReadToItsLastByte) {
    Fill({{Variant(1), S("one"), Variant(1)}});
    At(1);
    Import<TDBGridEhImportAsText>(Cp1251(QString::fromUtf8("5\tЖ")));
    EXPECT_EQ(Read()[0], (std::vector<Variant>{Variant(5), S("Ж"), Variant(1)}));
    At(5);
    Import<TDBGridEhImportAsUnicodeText>(QByteArray("\xFF\xFE", 2) + Utf16(QStringLiteral("6\tq\r\n")));
    EXPECT_EQ(Read()[0], (std::vector<Variant>{Variant(6), S("q"), Variant(1)}));
}

// Malformed input fails with a clear message and leaves the records it did not fully write as
// they were.
TEST_F(ImpExpFixture, MalformedInputFailsCleanly) {
    const Rows start = {{Variant(1), S("one"), Variant(1)}, {Variant(2), S("two"), Variant(2)}};
    QByteArray head = QByteArray("VCLDBIF\x01", 8) + Le32(3) + QByteArray("\x01\x00\x01\x00\x01\x00", 6);
    QByteArray twoRecords = head + Tag3(7) + Tag5(QStringLiteral("seven")) + Tag3(7) + Tag3(8) +
                            Tag5(QStringLiteral("eight")) + Tag3(8) + QByteArray(1, 0);
    struct Case {
        const char* Name;
        char Kind; // t text, u UTF-16 text, v tagged
        QByteArray Input;
        QString Message; // the start of the error text
        Rows After;
    } cases[] = {
        {"lone CR", 't', "7\tA\r8\tB",
         QStringLiteral("TDBGridEhImportAsText.CheckState: Неверный формат текста"), start},
        {"UTF-16 in the other byte order", 'u',
         QByteArray("\xFE\xFF", 2) + QByteArray("\x00"
                                                "7\x00\t\x00"
                                                "A",
                                                6),
         QStringLiteral("TDBGridEhImportAsUnicodeText.CheckState: Неверный формат текста"), start},
        {"UTF-16 cut in a code unit", 'u', Utf16(QStringLiteral("7\tA")) + "B",
         QStringLiteral("TDBGridEhImportAsUnicodeText.CheckState: Неверный формат текста"), start},
        {"signature", 'v', "VCLDBIX\x01" + Le32(3),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
        {"truncated",
         'v',
         twoRecords.left(twoRecords.size() - 4),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"),
         {{Variant(7), S("seven"), Variant(7)}, start[1]}},
        {"no end byte after the last record",
         'v',
         twoRecords.left(twoRecords.size() - 1),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"),
         {{Variant(7), S("seven"), Variant(7)}, {Variant(8), S("eight"), Variant(8)}}},
        {"huge length", 'v', head + Tag3(7) + QByteArray(1, 5) + Le32(0x7FFFFFFF) + "abc",
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
        {"big-endian count", 'v', QByteArray("VCLDBIF\x01\x00\x00\x00\x03", 12),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
        {"odd UTF-16 length", 'v', head + Tag3(7) + QByteArray(1, 7) + Le32(3) + "abc" + Tag3(1),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
        {"no columns, then data", 'v', QByteArray("VCLDBIF\x01", 8) + Le32(0) + "\x03\x01\x00\x00\x00",
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
        {"an exact number that is none", 'v', head + Tag3(7) + Tag8("1.2.3") + Tag3(1),
         QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"), start},
    };
    for (const Case& c : cases) {
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
        At(1);
        try {
            if (c.Kind == 'v')
                Import<TDBGridEhImportAsVCLDBIF>(c.Input);
            else if (c.Kind == 'u')
                Import<TDBGridEhImportAsUnicodeText>(c.Input);
            else
                Import<TDBGridEhImportAsText>(c.Input);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().startsWith(c.Message)) << c.Name << ": " << E.Message().toStdString();
        }
        EXPECT_EQ(Table->State(), dsBrowse) << c.Name;
        EXPECT_EQ(Read(), c.After) << c.Name;
    }
}

// A line with more values than receiving columns fills the columns and drops the values past the
// grid's right edge, in the text and in the tagged format.
TEST_F(ImpExpFixture, ValuesPastTheLastColumnAreDropped) {
    const Rows start = {{Variant(1), S("one"), Variant(1)}, {Variant(2), S("two"), Variant(2)}};
    const QByteArray tagged = QByteArray("VCLDBIF\x01", 8) + Le32(4) +
                              QByteArray("\x01\x00\x01\x00\x01\x00\x01\x00", 8) + Tag3(7) +
                              Tag5(QStringLiteral("seven")) + Tag3(7) + Tag3(9) + QByteArray(1, 0);
    const struct {
        const char* Name;
        char Kind;
        QByteArray Input;
        Rows After;
    } cases[] = {
        {"one long line", 't', "7\tA\t3\t9", {{Variant(7), S("A"), Variant(3)}, start[1]}},
        {"second line long", 't', "7\tA\r\n8\tB\t3\t4",
         {{Variant(7), S("A"), Variant(1)}, {Variant(8), S("B"), Variant(3)}}},
        {"tagged", 'v', tagged, {{Variant(7), S("seven"), Variant(7)}, start[1]}},
    };
    for (const auto& c : cases) {
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
        Grid->Selection()->Clear();
        At(1);
        if (c.Kind == 'v')
            Import<TDBGridEhImportAsVCLDBIF>(c.Input);
        else
            Import<TDBGridEhImportAsText>(c.Input);
        EXPECT_EQ(Table->State(), dsBrowse) << c.Name;
        EXPECT_EQ(Read(), c.After) << c.Name;
    }
}

// With every column hidden no value has a column to go to: both readers refuse the input and
// change nothing.
TEST_F(ImpExpFixture, ValuesWithoutAnyReceivingColumnAreRefused) {
    const Rows start = {{Variant(1), S("one"), Variant(1)}};
    Fill(start);
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        Grid->Columns()->Columns(i)->SetVisible(false);
    Pump();
    const QByteArray tagged =
        QByteArray("VCLDBIF\x01", 8) + Le32(1) + QByteArray("\x01\x00", 2) + Tag3(7) + QByteArray(1, 0);
    for (const char kind : {'t', 'v'}) {
        At(1);
        try {
            if (kind == 'v')
                Import<TDBGridEhImportAsVCLDBIF>(tagged);
            else
                Import<TDBGridEhImportAsText>("7");
            ADD_FAILURE() << kind << ": no error";
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().contains(QStringLiteral(": строка 1: 1 значений на 0 столбцов")))
                << kind << ": " << E.Message().toStdString();
        }
        EXPECT_EQ(Table->State(), dsBrowse) << kind;
        EXPECT_EQ(Read(), start) << kind;
    }
}

TEST_F(ImpExpFixture, ValueErrorsAskAndNeverHalfWriteARecord) {
    const Rows start = {{Variant(1), S("one"), Variant(1)}, {Variant(2), S("two"), Variant(2)}};
    const QByteArray input = "5\tfive\t1-2\r\n6\tsix\t3+4";
    struct Case {
        int Answer;
        int Questions;
        Rows After;
    } cases[] = {
        // No: the import stops and the record being written stays as it was.
        {mrNo, 1, start},
        // Yes: the bad value is skipped, the rest of the record is written.
        {mrYes, 2, {{Variant(5), S("five"), Variant(1)}, {Variant(6), S("six"), Variant(2)}}},
        // All: skipped without asking again.
        {mrAll, 1, {{Variant(5), S("five"), Variant(1)}, {Variant(6), S("six"), Variant(2)}}},
    };
    for (const Case& c : cases) {
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
        std::vector<String> asked;
        SetImportErrorQuery([&](const String& Message) {
            asked.push_back(Message);
            return c.Answer;
        });
        At(1);
        Import<TDBGridEhImportAsText>(input);
        ASSERT_EQ(int(asked.size()), c.Questions) << c.Answer;
        EXPECT_TRUE(
            asked[0].startsWith(QStringLiteral("Ошибка при вставке значения:\nстрока 1, столбец «Qty»")))
            << asked[0].toStdString();
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\n\nИгнорировать ошибку?")));
        EXPECT_EQ(Read(), c.After) << c.Answer;
    }
}

// Each selection kind receives the lines in its own records and columns; what does not fit is
// left out. A grid that is inserting a record takes the lines as new records instead.
TEST_F(ImpExpFixture, ImportFillsTheSelectionOrInsertsRecords) {
    const Rows start = {{Variant(1), S("a"), Variant(1)},
                        {Variant(2), S("b"), Variant(2)},
                        {Variant(3), S("c"), Variant(3)},
                        {Variant(4), S("d"), Variant(4)}};
    TDBGridOptions o = Grid->Options();
    o.Include(dgMultiSelect);
    Grid->SetOptions(o);
    auto bookmarkOf = [&](int Id) {
        At(Id);
        return Table->Bookmark();
    };
    struct Case {
        const char* Name;
        std::function<void()> Select;
        QByteArray Input;
        Rows After;
    } cases[] = {
        {"records",
         [&] {
             for (int id : {2, 4}) {
                 At(id);
                 Grid->SelectedRows()->SetCurrentRowSelected(true);
             }
         },
         "7\tx\t70\r\n8\ty\t80\r\n9\tz\t90",
         {start[0], {Variant(7), S("x"), Variant(70)}, start[2], {Variant(8), S("y"), Variant(80)}}},
        {"rectangle",
         [&] {
             Grid->Selection()->Rect()->Select(1, bookmarkOf(2), false);
             Grid->Selection()->Rect()->Select(2, bookmarkOf(3), true);
         },
         "x\t70\r\ny\t80\r\nz\t90",
         {start[0], {Variant(2), S("x"), Variant(70)}, {Variant(3), S("y"), Variant(80)}, start[3]}},
        {"columns",
         [&] {
             Grid->Selection()->Columns()->Select(Grid->Columns()->Columns(2), false);
             Grid->Selection()->Columns()->Select(Grid->Columns()->Columns(0), true);
         },
         "10\t70\r\n20\t80\r\n30\t90",
         {{Variant(10), S("a"), Variant(70)},
          {Variant(20), S("b"), Variant(80)},
          {Variant(30), S("c"), Variant(90)},
          start[3]}},
        {"inserting",
         [&] {
             At(2);
             Table->Insert();
         },
         "7\tx\t70\r\n8\ty\t80",
         {start[0],
          {Variant(7), S("x"), Variant(70)},
          {Variant(8), S("y"), Variant(80)},
          start[1],
          start[2],
          start[3]}},
    };
    for (const Case& c : cases) {
        Grid->ClearSelection();
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
        c.Select();
        Import<TDBGridEhImportAsText>(c.Input);
        EXPECT_EQ(Table->State(), dsBrowse) << c.Name;
        EXPECT_EQ(Read(), c.After) << c.Name;
    }
}

// Each line goes to the record that stood at its place when the paste began, also when the values
// written move a record (a sorted table) or hide it (a filter): no record is written twice or
// passed over, and no line is lost.
TEST_F(ImpExpFixture, LinesGoToTheRecordsAsTheyStoodBefore) {
    const Rows start = {{Variant(1), S("a"), Variant(1)},
                        {Variant(2), S("b"), Variant(2)},
                        {Variant(3), S("c"), Variant(3)},
                        {Variant(4), S("d"), Variant(4)}};
    TDBGridOptions o = Grid->Options();
    o.Include(dgMultiSelect);
    Grid->SetOptions(o);
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Include(alopAppendEh);
    Grid->SetAllowedOperations(ops);
    struct Case {
        const char* Name;
        std::function<void()> View;
        bool All;
        QByteArray Input;
        Rows After; // in ID order, unfiltered
    } cases[] = {
        {"sorted, from the current record",
         [&] { Table->SetSortOrder(QStringLiteral("ID")); },
         false,
         "40\r\n30\r\n20\r\n10\r\n50",
         {{Variant(10), S("d"), Variant(4)},
          {Variant(20), S("c"), Variant(3)},
          {Variant(30), S("b"), Variant(2)},
          {Variant(40), S("a"), Variant(1)},
          {Variant(50), N, N}}},
        {"sorted, everything selected",
         [&] { Table->SetSortOrder(QStringLiteral("ID")); },
         true,
         "40\r\n30\r\n20\r\n10",
         {{Variant(10), S("d"), Variant(4)},
          {Variant(20), S("c"), Variant(3)},
          {Variant(30), S("b"), Variant(2)},
          {Variant(40), S("a"), Variant(1)}}},
        {"filtered out by the values written",
         [&] {
             Table->SetFilter(QStringLiteral("ID < 100"));
             Table->SetFiltered(true);
         },
         true,
         "101\r\n2\r\n103\r\n4",
         {{Variant(2), S("b"), Variant(2)},
          {Variant(4), S("d"), Variant(4)},
          {Variant(101), S("a"), Variant(1)},
          {Variant(103), S("c"), Variant(3)}}},
    };
    for (const Case& c : cases) {
        Grid->ClearSelection();
        Table->SetFiltered(false);
        Table->SetSortOrder(String());
        while (!Table->IsEmpty())
            Table->Delete();
        Fill(start);
        c.View();
        At(1);
        if (c.All) Grid->Selection()->SelectAll();
        Import<TDBGridEhImportAsText>(c.Input);
        EXPECT_EQ(Table->State(), dsBrowse) << c.Name;
        Table->SetFiltered(false);
        Table->SetSortOrder(QStringLiteral("ID"));
        EXPECT_EQ(Read(), c.After) << c.Name;
    }
}

// A lookup column is exported as what it shows (text) or as its keys (tagged), a key-list column as
// its pick-list text or its stored key; on import both reach the record through the column, so its
// update hook sees every value.
TEST_F(ImpExpFixture, LookupAndKeyListColumnsGoThroughTheirColumn) {
    auto* names = Create<TMemTableEh>(Form);
    names->FieldDefs()->Add(QStringLiteral("Code"), ftInteger);
    names->FieldDefs()->Add(QStringLiteral("Text"), ftString, 20);
    names->CreateDataSet();
    names->AppendRecord({Variant(1), S("one")});
    names->AppendRecord({Variant(2), S("two")});
    names->AppendRecord({Variant(3), S("Три")});
    auto* t = Create<TMemTableEh>(Form);
    auto field = [&](auto* F, const char* Name) {
        F->SetFieldName(QString::fromLatin1(Name));
        F->SetDataSet(t);
        return F;
    };
    field(Create<TIntegerField>(Form), "ID");
    TField* cust = field(Create<TIntegerField>(Form), "Cust");
    auto* look = Create<TStringField>(Form);
    look->SetSize(20);
    look->SetFieldKind(fkLookup);
    look->SetLookupDataSet(names);
    look->SetLookupKeyFields(QStringLiteral("Code"));
    look->SetLookupResultField(QStringLiteral("Text"));
    look->SetKeyFields(QStringLiteral("Cust"));
    field(look, "CustName");
    TField* kind = field(Create<TIntegerField>(Form), "Kind");
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(2), N, Variant(1)});
    t->AppendRecord({Variant(2), Variant(1), N, Variant(2)});
    t->First();
    Source->SetDataSet(t);
    Grid->Columns()->Clear();
    for (const char* f : {"ID", "CustName", "Kind"})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    TColumnEh* lookCol = Grid->Columns()->Columns(1);
    TColumnEh* kindCol = Grid->Columns()->Columns(2);
    kindCol->KeyList()->SetText(QStringLiteral("1\n2"));
    kindCol->PickList()->SetText(QStringLiteral("low\nhigh"));
    Pump();
    ASSERT_EQ(lookCol->GetColumnType(), ctLookupField);
    ASSERT_EQ(kindCol->GetColumnType(), ctKeyPickList);

    EXPECT_EQ(Export<TDBGridEhExportAsText>(),
              QByteArray("ID\tCustName\tKind\r\n1\ttwo\tlow\r\n2\tone\thigh"));
    auto tag7 = [](const QString& Text) {
        return QByteArray(1, 7) + Le32(int(Text.size() * 2)) + Utf16(Text);
    };
    const QByteArray head =
        QByteArray("VCLDBIF\x01", 8) + Le32(3) + QByteArray("\x01\x00\x01\x00\x01\x00", 6);
    EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>().toHex(' '),
              (head + Tag3(1) + tag7(QStringLiteral("2")) + Tag3(1) + Tag3(2) + tag7(QStringLiteral("1")) +
               Tag3(2) + QByteArray(1, 0))
                  .toHex(' '));

    std::vector<Variant> seen;
    lookCol->OnUpdateData = TColCellUpdateDataEventEh::Callable(
        [&](TAxisBarEh*, String&, Variant& Value, bool&, bool&) { seen.push_back(Value); });
    auto row = [&](int Id) {
        t->Locate(QStringLiteral("ID"), Variant(Id), {});
        return std::pair<Variant, Variant>{cust->Value(), kind->Value()};
    };
    auto at = [&](int Id) {
        t->Locate(QStringLiteral("ID"), Variant(Id), {});
        Grid->SetSelectedIndex(0);
    };
    // Text: the shown name is looked up (in any letter case), the pick-list text gives its key;
    // a name not in the list leaves the key, a text not in the pick list clears the field.
    at(1);
    Import<TDBGridEhImportAsText>(Cp1251(QString::fromUtf8("1\tтри\thigh\r\n2\tnobody\tmiddle")));
    EXPECT_EQ(row(1), (std::pair<Variant, Variant>{Variant(3), Variant(2)}));
    EXPECT_EQ(row(2), (std::pair<Variant, Variant>{Variant(1), N}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(VarToStr(seen[0]), QStringLiteral("3"));
    // Tagged: the keys as they were copied; a key without a value is copied as "".
    seen.clear();
    at(1);
    Import<TDBGridEhImportAsVCLDBIF>(head + Tag3(1) + tag7(QStringLiteral("2")) + Tag3(1) + Tag3(2) +
                                     tag7(QStringLiteral("\"\"")) + Tag3(1) + QByteArray(1, 0));
    EXPECT_EQ(row(1), (std::pair<Variant, Variant>{Variant(2), Variant(1)}));
    EXPECT_EQ(row(2), (std::pair<Variant, Variant>{N, Variant(1)}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(VarToStr(seen[0]), QStringLiteral("2"));
    EXPECT_TRUE(VarIsNull(seen[1]));
    // A hook that takes the write over is the only writer.
    lookCol->OnUpdateData = TColCellUpdateDataEventEh::Callable(
        [&](TAxisBarEh*, String&, Variant&, bool&, bool& Handled) { Handled = true; });
    at(1);
    Import<TDBGridEhImportAsVCLDBIF>(head + Tag3(1) + tag7(QStringLiteral("3")) + Tag3(1) + QByteArray(1, 0));
    EXPECT_EQ(row(1), (std::pair<Variant, Variant>{Variant(2), Variant(1)}));
    lookCol->OnUpdateData = nullptr;
}

// Footer sums of float, currency and BCD fields take the field's notation: general digits, the
// locale's currency form, or the footer's own format.
TEST_F(ImpExpFixture, FooterSumsTakeTheFieldKindsNotation) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("F"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
    t->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4);
    t->FieldDefs()->Add(QStringLiteral("BF"), ftBCD, 4);
    t->FieldDefs()->Add(QStringLiteral("FF"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("BC"), ftBCD, 4);
    t->CreateDataSet();
    // The table's fields come from plain definitions, which carry no currency flag.
    static_cast<TFloatField*>(t->FieldByName(QStringLiteral("C")))->SetCurrency(true);
    static_cast<TBCDField*>(t->FieldByName(QStringLiteral("BC")))->SetCurrency(true);
    t->AppendRecord(
        {Variant(1.5), Variant(1234.5), Variant(10.1), Variant(10.1), Variant(1.5), Variant(10.1)});
    t->AppendRecord({Variant(2.25), Variant(0.25), Variant(2.5), Variant(2.5), Variant(2.25), Variant(2.5)});
    t->AppendRecord({N, N, N, N, N, N});
    t->First();
    Source->SetDataSet(t);
    Grid->SetFooterRowCount(1);
    Pump();
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        Grid->Columns()->Columns(i)->Footer()->SetValueType(fvtSum);
    Grid->Columns()->Columns(3)->Footer()->SetDisplayFormat(QStringLiteral("0.00"));
    Grid->Columns()->Columns(4)->Footer()->SetDisplayFormat(QStringLiteral("#,##0.0 'kg'"));
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    const auto restore = qScopeGuard([&] { fs = saved; });
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char(' ');
    fs.CurrencyString = QString::fromUtf8("р.");
    fs.CurrencyFormat = 3; // 1 $
    fs.CurrencyDecimals = 2;
    Pump();
    const QByteArray out = Export<TDBGridEhExportAsText>();
    const qsizetype last = out.lastIndexOf("\r\n");
    ASSERT_GT(last, 0);
    EXPECT_EQ(QString::fromUtf8(FromAnsi(out.mid(last + 2)).toUtf8()),
              QString::fromUtf8("3,75\t1 234,75 р.\t12,6\t12,60\t3,8 kg\t12,60 р."));
}

// A currency footer's total is written from its own digits, the last of the nineteen included.
TEST_F(ImpExpFixture, CurrencyFooterSumKeepsEveryDigit) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
    t->CreateDataSet();
    t->AppendRecord({Variant(Currency::FromScaled(9223372036854775000))});
    t->AppendRecord({Variant(Currency::FromScaled(807))});
    t->First();
    Source->SetDataSet(t);
    Grid->SetFooterRowCount(1);
    Pump();
    Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtSum);
    Grid->Columns()->Columns(0)->Footer()->SetDisplayFormat(QStringLiteral("0.0000"));
    Pump();
    const QByteArray out = Export<TDBGridEhExportAsText>();
    const qsizetype last = out.lastIndexOf("\r\n");
    ASSERT_GT(last, 0);
    EXPECT_EQ(FromAnsi(out.mid(last + 2)).toStdString(),
              std::string("922337203685477") + FormatSettings().DecimalSeparator.toLatin1() + "5807");
}

// Numbers and strings are written straight from the record when nothing can change their text;
// every value must come out as the same bytes as through the cell's display text, which a
// no-op cell hook forces.
TEST_F(ImpExpFixture, CsvFromStoredValuesMatchesTheDisplayText) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("I"), ftInteger);
    t->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
    t->FieldDefs()->Add(QStringLiteral("F"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("F7"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("F2"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("S"), ftString, 20);
    t->CreateDataSet();
    static_cast<TFloatField*>(t->FieldByName(QStringLiteral("F7")))->SetPrecision(7);
    static_cast<TFloatField*>(t->FieldByName(QStringLiteral("F2")))->SetPrecision(2);
    Source->SetDataSet(t);
    Pump();

    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> floats = {0.0,      -0.0,     1,         -1,        0.1,        0.5,      0.125,
                                  2.5,      0.3,      0.1 + 0.2, 1.005,     123.45,     -123.45,  100,
                                  1e14,     1e15,     1e16,      1e100,     1e-3,       1e-4,     1e-5,
                                  1.5e-4,   9.5,      99.5,      999999999999999.0,     1234567890123456.0,
                                  0.000999, 0.0009995, DBL_MAX,  -DBL_MAX,  DBL_MIN,    DBL_TRUE_MIN,
                                  4.9e-310, inf,      -inf,      std::nan(""), 9.999999e14, 0.95, 0.05};
    std::mt19937_64 rng(16);
    for (int i = 0; i < 600; ++i) {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        floats.push_back(d);
        floats.push_back(std::round(double(rng() % 100000000) - 5e7) / 100); // prices
        floats.push_back(double(rng() % 1000) * std::pow(10.0, int(rng() % 40) - 20));
    }
    const std::vector<qint64> ints = {0, 1, -1, INT_MAX, INT_MIN, 1000000};
    const char* strings[] = {"", "a\"b", "5-E\"", "Привет", "x;y", " "};
    t->DisableControls();
    for (size_t i = 0; i < floats.size(); ++i) {
        const qint64 n = ints[i % ints.size()];
        t->AppendRecord({Variant(int(n)), Variant(qlonglong(n) * 4000000000LL), Variant(floats[i]),
                         Variant(floats[i]), Variant(floats[i]), S(strings[i % std::size(strings)])});
    }
    t->AppendRecord({N, N, N, N, N, N});
    t->First();
    t->EnableControls();
    Pump();

    struct Case {
        char Quote, Sep, Decimal;
    } cases[] = {{'"', ';', '.'}, {0, ';', '.'}, {'5', 0, ','}, {'-', ',', '.'}, {'E', ';', '.'}};
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    const auto restore = qScopeGuard([&] {
        fs = saved;
        Grid->OnGetCellParams = nullptr;
    });
    for (const Case& c : cases) {
        fs.DecimalSeparator = QLatin1Char(c.Decimal);
        auto csv = [&] { return ExportCsv(c.Quote, c.Sep); };
        Grid->OnGetCellParams = nullptr;
        const QByteArray direct = csv();
        Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
            [](TObject*, TColumnEh*, TFont*, TColor&, TGridDrawState) {});
        const QByteArray shown = csv();
        ASSERT_EQ(direct.count("\r\n"), qsizetype(floats.size()) + 1) << c.Quote;
        const QList<QByteArray> a = direct.split('\n'), b = shown.split('\n');
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i].toStdString(), b[i].toStdString())
                << "line " << i << ", quote " << int(c.Quote) << ", value "
                << (i > 0 && size_t(i - 1) < floats.size() ? floats[size_t(i - 1)] : 0.0);
    }
    // A few texts spelled out, so that both ways are not wrong alike.
    fs.DecimalSeparator = QLatin1Char('.');
    Grid->OnGetCellParams = nullptr;
    const QByteArray out = Export<TDBGridEhExportAsCSV>();
    for (const char* want : {"\"0\";\"0\";\"0\";\"0\";\"0\";\"\"", "\"0.1\";\"0.1\";\"0.1\";",
                             "\"0.125\";\"0.125\";\"0.13\";", "\"99.5\";\"99.5\";\"1E2\";",
                             "\"1E15\";\"1E15\";\"1E15\";", "\"1E-5\";\"1E-5\";\"1E-5\";",
                             "\"0.0001\";", "\"1.23456789012346E15\";\"1.234568E15\";\"1.2E15\";",
                             "\"INF\";\"INF\";\"INF\";", "\"NAN\";", "\"2147483647\";\"8589934588000000000\";",
                             "\r\n\"\";\"\";\"\";\"\";\"\";\"\""})
        EXPECT_TRUE(out.contains(want)) << want;
}

// A whole-table CSV export reads a memory table's view rows from the store; with a cell hook it
// walks the records with the cursor. Both give the same bytes for a sorted and filtered view with
// fields of several kinds, and leave the table, the grid and the data source as they were.
TEST_F(ImpExpFixture, CsvOfAViewMatchesTheRecordWalkAndLeavesTheSameState) {
    auto* t = Create<TMemTableEh>(Form);
    t->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    t->FieldDefs()->Add(QStringLiteral("Small"), ftSmallint);
    t->FieldDefs()->Add(QStringLiteral("W"), ftWord);
    t->FieldDefs()->Add(QStringLiteral("Big"), ftLargeint);
    t->FieldDefs()->Add(QStringLiteral("Name"), ftString, 6);
    t->FieldDefs()->Add(QStringLiteral("Fixed"), ftFixedChar, 6);
    t->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    t->FieldDefs()->Add(QStringLiteral("Price"), ftFloat);
    t->CreateDataSet();
    static_cast<TStringField*>(t->FieldByName(QStringLiteral("Fixed")))->SetFixedChar(true);
    const char* names[] = {"ab", "q\"q", "Жук", "", "  x  ", "abcdef", "a;b"};
    for (int i = 1; i <= 60; ++i) {
        const Variant none = Variant::FromNull();
        t->AppendRecord({Variant(i), Variant(int(i % 7) - 3), Variant(i * 1000), Variant(qlonglong(i) << 40),
                         i % 11 == 0 ? none : S(names[i % 7]), S(i % 3 ? "ab  " : "Жё "),
                         i % 5 ? Variant::FromDate(EncodeDate(2020, 1 + i % 12, 1 + i % 28)) : none,
                         i % 4 ? Variant(i / 8.0) : Variant(1.0 / 3)});
    }
    t->SetSortOrder(QStringLiteral("Small DESC, ID"));
    t->SetFilter(QStringLiteral("ID <> 7"));
    t->SetFiltered(true);
    Source->SetDataSet(t);
    Pump();
    t->Locate(QStringLiteral("ID"), Variant(31), {});
    Pump();

    int changes = 0, scrolls = 0;
    Source->OnDataChange = TDataChangeEvent::Callable([&](TObject*, TField*) { ++changes; });
    struct State {
        int RecNo, Row, TopRow, Active, Changes;
        bool Bof, Eof;
        bool operator==(const State&) const = default;
    };
    auto state = [&] {
        return State{t->RecNo(), Grid->Row(), Grid->TopRow(), Grid->DataLink()->ActiveRecord(), changes,
                     t->Bof(), t->Eof()};
    };
    const auto restore = qScopeGuard([&] {
        Grid->OnGetCellParams = nullptr;
        Source->OnDataChange = nullptr;
    });
    const State before = state();
    Grid->OnGetCellParams = nullptr;
    const QByteArray direct = Export<TDBGridEhExportAsCSV>();
    const State afterDirect = state();
    Grid->OnGetCellParams =
        TGetCellEhParamsEvent::Callable([](TObject*, TColumnEh*, TFont*, TColor&, TGridDrawState) {});
    changes = before.Changes;
    const QByteArray walked = Export<TDBGridEhExportAsCSV>();
    EXPECT_EQ(direct.toStdString(), walked.toStdString());
    EXPECT_TRUE(afterDirect == state());
    EXPECT_EQ(afterDirect.RecNo, before.RecNo);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsInteger(), 31);

    // Spelled out: view order, text trimmed and quoted, the date and the float as shown.
    const QList<QByteArray> lines = direct.split('\n');
    ASSERT_EQ(lines.size(), 60); // the title and 59 records
    const auto row = [](const char* Head, TDateTime Day, const char* Tail) {
        return ToAnsi(QString::fromUtf8(Head) + DateToStr(Day) + QString::fromUtf8(Tail)).toStdString();
    };
    EXPECT_EQ(lines[1].toStdString(), row("\"6\";\"3\";\"6000\";\"6597069766656\";\"a;b\";\"Жё\";\"",
                                          EncodeDate(2020, 7, 7), "\";\"0.75\"\r"));
    EXPECT_EQ(lines[2].toStdString(), row("\"13\";\"3\";\"13000\";\"14293651161088\";\"a;b\";\"ab\";\"",
                                          EncodeDate(2020, 2, 14), "\";\"1.625\"\r"));

    // A scroll handler would notice the walk: the export then moves record by record.
    Grid->OnGetCellParams = nullptr;
    t->AfterScroll = TDataSetNotifyEvent::Callable([&](TDataSet*) { ++scrolls; });
    EXPECT_EQ(Export<TDBGridEhExportAsCSV>().toStdString(), direct.toStdString());
    EXPECT_GE(scrolls, 59);
    t->AfterScroll = nullptr;
}

// A stream that hands out at most Step bytes a read, as a pipe or a socket may.
struct TrickleStream : TStream {
    QByteArray Data;
    qsizetype Pos = 0;
    int Step = 1;
    Integer MaxAsked = 0;
    Integer Read(void* Buffer, Integer Count) override {
        MaxAsked = std::max(MaxAsked, Count);
        const qsizetype n = std::min<qsizetype>({Count, Step, Data.size() - Pos});
        std::memcpy(Buffer, Data.constData() + Pos, size_t(n));
        Pos += n;
        return Integer(n);
    }
    Integer Write(const void*, Integer) override { return 0; }
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
        Pos = qsizetype(Origin == soBeginning ? Offset : Origin == soCurrent ? Pos + Offset : Data.size() + Offset);
        return Pos;
    }
};

// The text readers take the input in pieces: a line, a CR LF pair, a Windows-1251 or UTF-16
// character may be cut anywhere, and the result is what the whole input gives.
TEST_F(ImpExpFixture, TextInputCutAnywhereReadsTheSame) {
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Include(alopAppendEh);
    Grid->SetAllowedOperations(ops);
    const QString text = QString::fromUtf8("7\tСемь\t1\r\n8\t\t2\n\t\t\r\n9\tДевять\t3\r\n");
    const Rows want = {{Variant(7), S("Семь"), Variant(1)},
                       {Variant(8), S(""), Variant(2)},
                       {N, S(""), N},
                       {Variant(9), S("Девять"), Variant(3)}};
    struct Input {
        char Kind;
        QByteArray Bytes;
    } inputs[] = {{'t', Cp1251(text)},
                  {'t', Cp1251(text) + QByteArray("\0junk", 5)},
                  {'u', QByteArray("\xFF\xFE", 2) + Utf16(text)},
                  {'u', Utf16(text) + QByteArray("\0\0junk", 6)}};
    for (const Input& in : inputs)
        for (int step : {1, 2, 3, 7, 1 << 20}) {
            while (!Table->IsEmpty())
                Table->Delete();
            TrickleStream s;
            s.Data = in.Bytes;
            s.Step = step;
            if (in.Kind == 'u')
                ImportGridFromStream<TDBGridEhImportAsUnicodeText>(Grid, &s, false);
            else
                ImportGridFromStream<TDBGridEhImportAsText>(Grid, &s, false);
            EXPECT_EQ(Read(), want) << in.Kind << " step " << step;
        }
}

// A large input is read a block at a time: records are written while most of the file is still
// unread, and a fault deep in the file names its line and leaves the records before it.
TEST_F(ImpExpFixture, LargeTextInputIsReadInBlocks) {
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Include(alopAppendEh);
    Grid->SetAllowedOperations(ops);
    QByteArray data;
    const int lines = 5000;
    const QByteArray pad(30, 'x');
    for (int i = 1; i <= lines; ++i)
        data += QByteArray::number(i) + "\tname " + QByteArray::number(i) + pad + "\t" + QByteArray::number(i % 7) +
                "\r\n";
    ASSERT_GT(data.size(), 3 * TDBGridEhImportAsText::kInBlock);
    TrickleStream s;
    s.Data = data;
    s.Step = 1 << 30;
    qsizetype firstPost = -1;
    Table->AfterPost = TDataSetNotifyEvent::Callable([&](TDataSet*) {
        if (firstPost < 0) firstPost = s.Pos;
    });
    const auto unhook = qScopeGuard([&] { Table->AfterPost = nullptr; });
    ImportGridFromStream<TDBGridEhImportAsText>(Grid, &s, false);
    EXPECT_EQ(Table->RecordCount(), lines);
    EXPECT_LE(firstPost, TDBGridEhImportAsText::kInBlock);
    EXPECT_LE(s.MaxAsked, TDBGridEhImportAsText::kInBlock);
    Table->Last();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("name 5000") + QString(pad));

    // The same file with a line longer than the columns near its end: the line's values past the
    // last column are dropped and the reading goes on.
    Table->EmptyTable();
    const QByteArray bad = QByteArray::number(lines - 1) + "\tname " + QByteArray::number(lines - 1) + pad + "\t";
    const qsizetype at = data.indexOf(bad);
    ASSERT_GT(at, 2 * TDBGridEhImportAsText::kInBlock);
    s.Data = data.left(at) + bad + "6\t99\r\n" + data.mid(at + bad.size() + 3);
    s.Pos = 0;
    ImportGridFromStream<TDBGridEhImportAsText>(Grid, &s, false);
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Table->RecordCount(), lines);
    ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), Variant(lines - 1), TLocateOptions()));
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Qty"))->AsInteger(), 6);
}

} // namespace

namespace {

// ID with a Currency (C), a BCD (B, four decimals), an FMTBcd (F, 24 digits, 20 decimals) and a
// 64-bit integer (L) column.
struct ExactImpExp : ImpExpFixture {
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
        Table->FieldDefs()->Add(QStringLiteral("B"), ftBCD, 4)->SetPrecision(19);
        Table->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 20)->SetPrecision(24);
        Table->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
        Table->CreateDataSet();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Pump();
    }
    static Variant Dec(const char* Text) {
        Decimal d;
        EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(Text), d)) << Text;
        return Variant(d);
    }
};

} // namespace

// The tagged format carries Currency, BCD and FMTBcd values with every digit, whatever the
// decimal separator, and still reads the doubles earlier copies hold.
TEST_F(ExactImpExp, TaggedFormatKeepsExactDecimals) {
    const TFormatSettings saved = FormatSettings();
    const auto restore = qScopeGuard([&] { SetFormatSettings(saved); });
    Fill({{Variant(1), Variant(Currency::FromScaled(123456789012345678)),
           Variant(Currency::FromScaled(-9223372036854775807 - 1)), Dec("0.12345678901234567890"),
           Variant(Int64(9007199254740993))},
          {Variant(2), Variant(Currency::FromScaled(-1)), Variant(Currency::FromScaled(123456789012345678)),
           Dec("-1234.12345678901234567891"), Variant(Int64(-9223372036854775807 - 1))},
          {Variant(3), N, N, N, N}});
    const Rows before = Read();
    // No value may be refused on the way (a double past the Currency range would be).
    std::vector<String> refused;
    SetImportErrorQuery([&](const String& Message) {
        refused.push_back(Message);
        return mrAll;
    });
    for (const QChar sep : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(sep.toLatin1());
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.DecimalSeparator = sep;
        fs.ThousandSeparator = sep == u'.' ? u',' : u'.';
        SetFormatSettings(fs);
        const QByteArray tagged = Export<TDBGridEhExportAsVCLDBIF>();
        while (!Table->IsEmpty())
            Table->Delete();
        Import<TDBGridEhImportAsVCLDBIF>(tagged, true);
        EXPECT_EQ(Read(), before);
    }
    EXPECT_TRUE(refused.empty()) << refused.front().toStdString();
    // The double of an earlier copy goes in as the double it is.
    QByteArray old = QByteArray("VCLDBIF\x01", 8) + Le32(4) + QByteArray("\x01\x00\x01\x00\x01\x00\x01\x00", 8);
    old += Tag3(3) + Tag4(1.25) + Tag4(-2.5) + Tag4(0.125) + QByteArray(1, 0);
    At(3);
    Import<TDBGridEhImportAsVCLDBIF>(old);
    EXPECT_EQ(Read()[2], (std::vector<Variant>{Variant(3), Variant(Currency::FromScaled(12500)),
                                               Variant(Currency::FromScaled(-25000)), Dec("0.125"), N}));
}

// The export's own sum footers add the exported values exactly: FMTBcd values with all their
// decimals, totals past the Currency and the 64-bit range with all their digits.
TEST_F(ExactImpExp, ExportedFooterTotalsAreExact) {
    SetFormatSettings(TFormatSettings::Invariant());
    Fill({{Variant(1), Variant(Currency::FromScaled(9000000000000000000)), Variant(Currency::FromScaled(1)),
           Dec("0.12345678901234567890"), Variant(Int64(9007199254740993))},
          {Variant(2), Variant(Currency::FromScaled(9000000000000000000)), Variant(Currency::FromScaled(10000)),
           Dec("0.00000000000000000001"), Variant(Int64(9223372036854775807))},
          {Variant(3), N, N, N, N}});
    Grid->SetFooterRowCount(1);
    Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtCount);
    for (int i = 1; i < 5; ++i)
        Grid->Columns()->Columns(i)->Footer()->SetValueType(fvtSum);
    Grid->Columns()->Columns(1)->Footer()->SetDisplayFormat(QStringLiteral("#,##0.0000"));
    Pump();
    const QByteArray text = Export<TDBGridEhExportAsText>();
    EXPECT_TRUE(text.endsWith("\r\n3\t1,800,000,000,000,000.0000\t1.0001\t0.12345678901234567891\t"
                              "9232379236109516800"))
        << text.toStdString();
}
