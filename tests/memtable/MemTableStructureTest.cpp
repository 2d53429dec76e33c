// Defining a memory table's structure: definitions the store cannot take are refused before the
// table changes, and a string field's declared size bounds its values without costing a write.

#include "ErrorText.h"
#include "MemTableFixture.h"
#include "db/TestDataSet.h"
#include "platform/classes/Classes.h"

namespace {

// A table with two rows, closed: its store keeps structure and rows for the next open.
CompPtr<TMemTableEh> ClosedTableWithRows() {
    auto t = MakeTable({"ID:i", "NAME:s"});
    AppendRow(t.get(), {1, QStringLiteral("one")});
    AppendRow(t.get(), {2, QStringLiteral("two")});
    t->Close();
    return t;
}

// A definition the store cannot take (a type it has no column for, a string that cannot hold a
// character) refuses the whole CreateDataSet before the table is touched: it reopens with its
// old structure and rows.
TEST(MemTableStructure, RefusedDefinitionLeavesTheTableWhole) {
    struct Case {
        TFieldType Type;
        int Size;
        const char* Message;
    };
    const Case cases[] = {
        {ftADT, 0, "DataStruct: Unsupported field type: ADT"},
        {ftString, 0, "Invalid size 0 of string field 'BAD': it must hold at least one character"},
        {ftWideString, 0, "Invalid size 0 of string field 'BAD': it must hold at least one character"},
        {ftFixedChar, -1, "Invalid size -1 of string field 'BAD': it must hold at least one character"},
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
        EXPECT_EQ(Column(t.get(), "NAME"), (std::vector<Variant>{QStringLiteral("one"), QStringLiteral("two")}));
    }
}

// Every way a string column gets its size refuses one that holds no character: the store's own
// field, persistent fields of the table, and another data set's fields the structure is built
// or copied from.
TEST(MemTableStructure, StringSizeWithoutRoomForACharacterIsRefusedWhereverItIsDefined) {
    const QString message = QStringLiteral("Invalid size 0 of string field 'S': it must hold at least one character");
    {
        auto md = std::make_unique<TMemTableDataEh>(nullptr);
        auto* s = md->DataStruct()->CreateField<TMTStringDataFieldEh>();
        s->SetFieldName(QStringLiteral("S"));
        EXPECT_EQ(ErrorOf([&] { s->SetSize(0); }), message);
        EXPECT_EQ(s->Size(), 20);
        s->SetSize(1);
        EXPECT_EQ(s->Size(), 1);
    }
    {
        auto t = ClosedTableWithRows();
        t->FieldDefs()->Clear();
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        auto* f = Create<TStringField>(owner.get());
        f->SetFieldName(QStringLiteral("S"));
        f->SetSize(0);
        f->SetDataSet(t.get());
        EXPECT_EQ(ErrorOf([&] { t->CreateDataSet(); }), message);
        EXPECT_EQ(t->MemTableData()->DataStruct()->Count(), 2);
        EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), 2);
        f->SetDataSet(nullptr);
    }
    {
        // A data set whose text column has size 0, as a structure's source and as a copy's.
        CompPtr<TComponent> owner(Create<TComponent>(nullptr));
        auto* source = Create<TTestDataSet>(owner.get());
        source->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        source->FieldDefs()->Add(QStringLiteral("S"), ftString, 0);
        source->AddRecord({1, QStringLiteral("x")});
        auto* id = Create<TIntegerField>(owner.get());
        id->SetFieldName(QStringLiteral("ID"));
        id->SetDataSet(source);
        auto* s = Create<TStringField>(owner.get());
        s->SetFieldName(QStringLiteral("S"));
        s->SetSize(0);
        s->SetDataSet(source);
        source->Open();
        auto target = ClosedTableWithRows();
        TMemTableDataEh* md = target->MemTableData();
        EXPECT_EQ(ErrorOf([&] { md->DataStruct()->BuildStructFromFields(source->Fields()); }), message);
        EXPECT_EQ(md->DataStruct()->Count(), 2);
        EXPECT_EQ(md->RecordsList()->Count(), 2);
        EXPECT_EQ(ErrorOf([&] { target->LoadFromDataSet(source, -1, lmCopy, false); }), message);
        EXPECT_EQ(md->DataStruct()->Count(), 2);
        EXPECT_EQ(md->RecordsList()->Count(), 2);
    }
}

// Records the buffer each write hands the table.
class TBufferSizeTable : public TMemTableEh {
public:
    using TMemTableEh::TMemTableEh;
    using TCustomMemTableEh::SetFieldData;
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
        t->CreateDataSet();
        t->Append();
        TField* big = t->FieldByName(QStringLiteral("BIG"));
        big->SetAsString(QStringLiteral("short text"));
        EXPECT_LE(t->LastBufferBytes, 64u);
        t->FieldByName(QStringLiteral("SMALL"))->SetAsString(QStringLiteral("abcdef"));
        t->Post();
        EXPECT_EQ(big->AsString(), QStringLiteral("short text"));
        EXPECT_EQ(t->FieldByName(QStringLiteral("SMALL"))->AsString(), QStringLiteral("abc"));
    }
}

} // namespace
