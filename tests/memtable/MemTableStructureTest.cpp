// Defining a memory table's structure: definitions the store cannot take are refused before the
// table changes, and a string field's declared size bounds its values (a size of 0 bounds none)
// without costing a write.

#include "ErrorText.h"
#include "MemTableFixture.h"
#include "db/TestDataSet.h"
#include "platform/classes/Classes.h"

#include <QTemporaryDir>

namespace {

// A table with two rows, closed: its store keeps structure and rows for the next open.
CompPtr<TMemTableEh> ClosedTableWithRows() {
    auto t = MakeTable({"ID:i", "NAME:s"});
    AppendRow(t.get(), {1, QStringLiteral("one")});
    AppendRow(t.get(), {2, QStringLiteral("two")});
    t->Close();
    return t;
}

// A definition the store cannot take (a type it has no column for, a string of negative size)
// refuses the whole CreateDataSet before the table is touched: it reopens with its old structure
// and rows.
TEST(MemTableStructure, RefusedDefinitionLeavesTheTableWhole) {
    struct Case {
        TFieldType Type;
        int Size;
        const char* Message;
    };
    const Case cases[] = {
        {ftADT, 0, "DataStruct: Unsupported field type: ADT"},
        {ftString, -1, "Invalid size -1 of string field 'BAD': a size cannot be negative"},
        {ftFixedChar, -20, "Invalid size -20 of string field 'BAD': a size cannot be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString());
        auto t = ClosedTableWithRows();
        t->FieldDefs()->Clear();
        t->FieldDefs()->Add(QStringLiteral("X"), ftInteger);
        t->FieldDefs()->Add(QStringLiteral("BAD"), c.Type, c.Size);
        EXPECT_EQ(ErrorOf([&] { t->CreateDataSet(); }), QString::fromLatin1(c.Message));
        EXPECT_FALSE(t->Active());
        t->Open();
        ASSERT_EQ(t->FieldCount(), 2);
        EXPECT_EQ(Column(t.get(), "ID"), Ints({1, 2}));
        EXPECT_EQ(Column(t.get(), "NAME"),
                  (std::vector<Variant>{QStringLiteral("one"), QStringLiteral("two")}));
    }
}

// A text longer than any declared size here, with letters of both code pages.
String LongText() {
    String s;
    for (int i = 0; s.size() < 5000; ++i)
        s += QStringLiteral("строка %1 line; ").arg(i);
    return s;
}

// Writes Text into S of a new last record, and reads it back after the post and from copies of
// the table saved to files in both forms.
void ExpectWholeText(TMemTableEh* T, const String& Text) {
    EXPECT_EQ(T->MemTableData()->DataStruct()->FieldByName(QStringLiteral("S"))->Size(), 0);
    TField* s = T->FieldByName(QStringLiteral("S"));
    T->Append();
    s->SetAsString(Text);
    EXPECT_EQ(s->AsString(), Text);
    T->Post();
    EXPECT_EQ(s->AsString(), Text);
    EXPECT_EQ(s->AsVariant().AsString(), Text);
    QTemporaryDir dir;
    for (const TDfmStreamFormatEh format : {dfmBinaryEh, dfmTextEh}) {
        SCOPED_TRACE(format == dfmBinaryEh ? "binary" : "text");
        const String path = dir.filePath(QStringLiteral("t.dat"));
        T->SaveToFile(path, format);
        auto copy = MakeTable({"X:i"});
        copy->LoadFromFile(path);
        EXPECT_EQ(copy->MemTableData()->DataStruct()->FieldByName(QStringLiteral("S"))->Size(), 0);
        copy->Last();
        EXPECT_EQ(copy->FieldByName(QStringLiteral("S"))->AsString(), Text);
    }
}

// A string column of size 0 holds a text of any length, whichever way it got that size: a
// definition, a persistent field of the table, another data set's fields the structure is built or
// copied from. A field made directly starts at 20; a negative size is refused.
TEST(MemTableStructure, StringOfSizeZeroHoldsATextOfAnyLength) {
    const String text = LongText();
    for (const TFieldType type : {ftString, ftWideString, ftFixedChar}) {
        SCOPED_TRACE(FieldTypeName(type).toStdString());
        auto t = ClosedTableWithRows();
        t->FieldDefs()->Clear();
        t->FieldDefs()->Add(QStringLiteral("S"), type, 0);
        t->CreateDataSet();
        // Shown at the widest default width, not as a column of no characters.
        EXPECT_EQ(t->FieldByName(QStringLiteral("S"))->DisplayWidth(), 100);
        ExpectWholeText(t.get(), text);
    }
    {
        SCOPED_TRACE("persistent field");
        auto t = ClosedTableWithRows();
        t->FieldDefs()->Clear();
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        auto* f = Create<TStringField>(owner.get());
        f->SetFieldName(QStringLiteral("S"));
        f->SetSize(0);
        f->SetDataSet(t.get());
        t->CreateDataSet();
        ExpectWholeText(t.get(), text);
        t->Close();
        f->SetDataSet(nullptr);
    }
    {
        SCOPED_TRACE("built or copied from a data set");
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        auto* source = Create<TTestDataSet>(owner.get());
        source->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        source->FieldDefs()->Add(QStringLiteral("S"), ftWideString, 0);
        source->AddRecord({1, text});
        auto* id = Create<TIntegerField>(owner.get());
        id->SetFieldName(QStringLiteral("ID"));
        id->SetDataSet(source);
        auto* s = Create<TWideStringField>(owner.get());
        s->SetFieldName(QStringLiteral("S"));
        s->SetSize(0);
        s->SetDataSet(source);
        source->Open();
        EXPECT_EQ(s->AsString(), text);
        auto built = ClosedTableWithRows();
        built->MemTableData()->DataStruct()->BuildStructFromFields(source->Fields());
        built->FieldDefs()->Clear();
        built->Open();
        ExpectWholeText(built.get(), text);
        auto copied = ClosedTableWithRows();
        copied->LoadFromDataSet(source, -1, lmCopy, false);
        copied->First();
        EXPECT_EQ(copied->FieldByName(QStringLiteral("S"))->AsString(), text);
        ExpectWholeText(copied.get(), text);
    }
    {
        SCOPED_TRACE("field made directly");
        auto md = std::make_unique<TMemTableDataEh>(nullptr);
        auto* s = md->DataStruct()->CreateField<TMTStringDataFieldEh>();
        s->SetFieldName(QStringLiteral("S"));
        EXPECT_EQ(s->Size(), 20);
        EXPECT_EQ(ErrorOf([&] { s->SetSize(-1); }),
                  QStringLiteral("Invalid size -1 of string field 'S': a size cannot be negative"));
        EXPECT_EQ(s->Size(), 20);
        s->SetSize(0);
        EXPECT_EQ(s->Size(), 0);
    }
}

// Restructuring to a size of 0 keeps every text whole; from 0 to a size, texts are cut to it.
TEST(MemTableStructure, RestructuringToAndFromSizeZero) {
    const String text = LongText();
    auto t = MakeTable({"ID:i"});
    t->Close();
    t->FieldDefs()->Clear();
    t->FieldDefs()->Add(QStringLiteral("S"), ftWideString, 20);
    t->CreateDataSet();
    AppendRow(t.get(), {QStringLiteral("twenty characters!!!")});
    TMTDataStructEh* ds = t->MemTableData()->DataStruct();
    TField* s = nullptr;
    auto resize = [&](int size) {
        t->Close();
        TMTDataStructEh* copy = ds->BeginRestructure();
        copy->FieldByName(QStringLiteral("S"))->SetSize(size);
        ds->EndRestructure(copy, true);
        t->Open();
        t->First();
        s = t->FieldByName(QStringLiteral("S"));
    };
    resize(0);
    EXPECT_EQ(s->AsString(), QStringLiteral("twenty characters!!!"));
    t->Edit();
    s->SetAsString(text);
    t->Post();
    resize(0);
    EXPECT_EQ(s->AsString(), text);
    resize(5);
    EXPECT_EQ(s->AsString(), text.left(5));
    // A cut never keeps half of a character: written into the bounded field, and bounded later.
    const String emoji = QStringLiteral("abcd\U0001F600e");
    t->Edit();
    s->SetAsString(emoji);
    EXPECT_EQ(s->AsString(), QStringLiteral("abcd"));
    t->Post();
    EXPECT_EQ(s->AsString(), QStringLiteral("abcd"));
    resize(0);
    t->Edit();
    s->SetAsString(emoji);
    t->Post();
    resize(5);
    EXPECT_EQ(s->AsString(), QStringLiteral("abcd"));
    resize(6);
    t->Edit();
    s->SetAsString(emoji);
    t->Post();
    EXPECT_EQ(s->AsString(), QStringLiteral("abcd\U0001F600"));
}

// Records the buffer each write hands the table.
class TBufferSizeTable : public TMemTableEh {
public:
    using TCustomMemTableEh::SetFieldData;
    using TMemTableEh::TMemTableEh;
    void SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) override {
        LastBufferBytes = Buffer ? Buffer->Bytes.size() : 0;
        TMemTableEh::SetFieldData(Field, Buffer, NativeFormat);
    }
    size_t LastBufferBytes = 0;
};

// A write passes the value, not a buffer of the declared size; the size still cuts longer values.
TEST(MemTableStructure, WritingATextCostsItsLengthNotTheDeclaredSize) {
    for (const TFieldType type : {ftString, ftWideString}) {
        SCOPED_TRACE(FieldTypeName(type).toStdString());
        CompPtr<TBufferSizeTable> t(Create<TBufferSizeTable>(nullptr));
        t->FieldDefs()->Add(QStringLiteral("BIG"), type, 50000000);
        t->FieldDefs()->Add(QStringLiteral("SMALL"), type, 3);
        t->FieldDefs()->Add(QStringLiteral("ANY"), type, 0);
        t->CreateDataSet();
        t->Append();
        TField* big = t->FieldByName(QStringLiteral("BIG"));
        big->SetAsString(QStringLiteral("short text"));
        EXPECT_LE(t->LastBufferBytes, 64u);
        t->FieldByName(QStringLiteral("ANY"))->SetAsString(QStringLiteral("short text"));
        EXPECT_LE(t->LastBufferBytes, 64u);
        t->FieldByName(QStringLiteral("SMALL"))->SetAsString(QStringLiteral("abcdef"));
        t->Post();
        EXPECT_EQ(big->AsString(), QStringLiteral("short text"));
        EXPECT_EQ(t->FieldByName(QStringLiteral("SMALL"))->AsString(), QStringLiteral("abc"));
        EXPECT_EQ(t->FieldByName(QStringLiteral("ANY"))->AsString(), QStringLiteral("short text"));
    }
}

} // namespace
