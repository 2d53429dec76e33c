// The memory table's record buffers: handles numbered by their place in the buffer cache, reuse
// and the shrink rule, and every field type read and written through a buffer in both forms.

#include "MemTableFixture.h"

namespace {

class BufferTable : public TMemTableEh {
public:
    using TMemTableEh::AllocRecordBuffer;
    using TMemTableEh::FreeRecordBuffer;
    using TMemTableEh::InitRecord;
    using TMemTableEh::TMemTableEh;
};

int CacheSize(const TMemTableEh* t) {
    int n = 0;
    while (t->RecBuf(n + 1))
        ++n;
    return n;
}

// The same value, byte arrays by their bytes.
bool Same(const Variant& a, const Variant& b) {
    if (VarIsArray(a) || VarIsArray(b))
        return VarIsArray(a) && VarIsArray(b) && VarToBytes(a) == VarToBytes(b);
    return !VarIsNull(a) && VarToStr(a) == VarToStr(b);
}

} // namespace

// A handle is the buffer's 1-based place in the cache. A freed buffer is reset and handed out
// again first; the last buffer of the cache goes when the data set needs fewer than the cache
// holds less two.
TEST(MemTableBuffers, HandlesReuseAndShrink) {
    CompPtr<BufferTable> t(Create<BufferTable>(nullptr));
    t->FieldDefs()->Add("N", ftInteger);
    t->CreateDataSet();
    AppendRow(t.get(), {5});
    const int base = CacheSize(t.get());
    ASSERT_LT(t->BufferCount(), base); // the active buffer and the data set's spare one
    TRecordBuffer h[4];
    for (int i = 0; i < 4; ++i) {
        h[i] = t->AllocRecordBuffer();
        EXPECT_EQ(h[i], TRecordBuffer(base + i + 1));
        EXPECT_EQ(t->RecBuf(h[i])->RecordNumber, -2);
        EXPECT_EQ(t->RecBuf(h[i])->ReadValueCount(), 1);
    }
    t->InitRecord(h[1]);
    EXPECT_EQ(t->RecBuf(h[1])->Bookmark, std::numeric_limits<Integer>::min());
    EXPECT_EQ(t->RecBuf(h[1])->BookmarkFlag, bfInserted);
    EXPECT_EQ(t->RecBuf(h[1])->RecordNumber, -1);
    EXPECT_FALSE(t->GetCurrentRecord(h[1]));

    // Not the last one: kept and reset, then the first to be handed out again.
    TRecordBuffer freed = h[1];
    t->FreeRecordBuffer(freed);
    EXPECT_EQ(freed, TRecordBuffer(0));
    ASSERT_NE(t->RecBuf(h[1]), nullptr);
    EXPECT_FALSE(t->RecBuf(h[1])->InUse);
    EXPECT_EQ(t->RecBuf(h[1])->RecordNumber, -1);
    EXPECT_EQ(t->AllocRecordBuffer(), h[1]);
    // The last one goes from the cache while the data set needs fewer than the rest less two.
    t->FreeRecordBuffer(h[3]);
    EXPECT_EQ(CacheSize(t.get()), base + 3);
    t->FreeRecordBuffer(h[2]);
    EXPECT_EQ(CacheSize(t.get()), base + 2);
    // Freed below the last one: kept. The last one goes only while the cache holds more than
    // the data set's buffers and two more.
    const TRecordBuffer first = h[0];
    t->FreeRecordBuffer(h[0]);
    EXPECT_EQ(CacheSize(t.get()), base + 2);
    EXPECT_EQ(t->AllocRecordBuffer(), first);
    h[0] = first;
    t->FreeRecordBuffer(h[1]);
    EXPECT_EQ(CacheSize(t.get()), base + 1);
    t->FreeRecordBuffer(h[0]);
    EXPECT_EQ(CacheSize(t.get()), t->BufferCount() + 2);
    EXPECT_FALSE(t->RecBuf(first)->InUse);
    EXPECT_EQ(t->Fields()->Fields(0)->AsInteger(), 5); // the table's own buffers are untouched
}

// Every field type the store keeps, read through GetFieldData in the native and in the plain
// form and written back the same way, comes back as it was; a Null answers False and leaves the
// buffer as it was.
TEST(MemTableBuffers, EveryFieldTypeThroughBothBufferForms) {
    struct Case {
        TFieldType Type;
        int Size;
        Variant Value;
    };
    const Case cases[] = {
        {ftString, 3, Variant(QStringLiteral("abc"))},
        {ftString, 6, Variant(QStringLiteral("Жук"))},
        {ftFixedChar, 1, Variant(QStringLiteral("x"))},
        {ftGuid, 38, Variant(QStringLiteral("{E564FFA8-A1D5-4A02-B64F-9E47F5C8F2DF}"))},
        {ftWideString, 3, Variant(QStringLiteral("日本語"))},
        {ftSmallint, 0, Variant(short(-1234))},
        {ftWord, 0, Variant((unsigned short)65000)},
        {ftBoolean, 0, Variant(true)},
        {ftInteger, 0, Variant(-2147483647 - 1)},
        {ftShortint, 0, Variant((signed char)-100)},
        {ftByte, 0, Variant((unsigned char)200)},
        {ftLargeint, 0, Variant((long long)-9000000000000000000LL)},
        {ftFloat, 0, Variant(1.5e300)},
        {ftCurrency, 0, Variant(12.34)},
        {ftBCD, 4, Variant(Currency(-123.4567))},
        {ftFMTBcd, 2, Variant(Currency(99.5))},
        {ftDate, 0, VarFromDateTime(EncodeDate(2024, 2, 29))},
        {ftTime, 0, VarFromDateTime(EncodeTime(23, 59, 58, 500))},
        {ftDateTime, 0, VarFromDateTime(EncodeDate(1712, 1, 1) + EncodeTime(6, 0, 0, 0))},
        {ftTimeStamp, 0, VarFromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(1, 2, 3, 4))},
        {ftBytes, 3, Variant(TBytes{1, 0, 3})},
        {ftVarBytes, 5, Variant(TBytes{9, 0, 7})},
        {ftVariant, 0, Variant(QStringLiteral("v"))},
        {ftBlob, 0, Variant(TBytes{0, 1, 2})},
        {ftWideMemo, 0, Variant(QStringLiteral("Ж memo"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString());
        CompPtr<TMemTableEh> t(Create<TMemTableEh>(nullptr));
        t->FieldDefs()->Add("X", c.Type, c.Size);
        t->CreateDataSet();
        TField* f = t->Fields()->Fields(0);
        t->Append();
        f->SetAsVariant(c.Value);
        t->Post();
        const Variant stored = f->AsVariant();
        EXPECT_TRUE(Same(stored, c.Value));
        for (const bool native : {true, false}) {
            SCOPED_TRACE(native ? "native" : "plain");
            TValueBuffer b(f->DataSize());
            ASSERT_TRUE(t->GetFieldData(f, &b, native));
            Variant read;
            ASSERT_TRUE(FieldBufferToVariant(f, b, read, native));
            // Integers keep their width and sign, dates their type; blobs travel as kept.
            if (!IsBlobType(c.Type)) {
                EXPECT_EQ(read.VType(), stored.VType());
            }
            t->Edit();
            t->SetFieldData(f, &b, native);
            t->Post();
            EXPECT_TRUE(Same(read, stored));
            EXPECT_TRUE(Same(f->AsVariant(), stored));

            t->Edit();
            f->Clear();
            TValueBuffer untouched;
            untouched.Bytes = {0xAB, 0xCD};
            EXPECT_FALSE(t->GetFieldData(f, &untouched, native));
            EXPECT_EQ(untouched.Bytes, (TBytes{0xAB, 0xCD}));
            t->Cancel();
        }
    }
}

// A link's buffer window shrinking and growing again, with the cursor moving between: the
// buffers it gives up are reset and handed out again, so the cache never grows past the widest
// window and the two spare buffers, and holds no record for a buffer nobody uses.
TEST(MemTableBuffers, ALinkResizedAgainAndAgainReusesTheCache) {
    CompPtr<BufferTable> t(Create<BufferTable>(nullptr));
    t->FieldDefs()->Add("N", ftInteger);
    t->CreateDataSet();
    for (int i = 0; i < 40; ++i)
        AppendRow(t.get(), {i});
    t->First();
    CompPtr<TDataSource> ds(Create<TDataSource>(nullptr));
    ds->SetDataSet(t.get());
    TDataLink link;
    link.SetDataSource(ds.get());
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        for (int count : {20, 5, 1}) {
            link.SetBufferCount(count);
            t->MoveBy(round % 2 ? -7 : 9);
            EXPECT_LE(CacheSize(t.get()), 20 + 2);
            int inUse = 0;
            for (int h = 1; h <= CacheSize(t.get()); ++h) {
                const TMTRecBuf* b = t->RecBuf(h);
                inUse += b->InUse;
                if (!b->InUse) {
                    EXPECT_TRUE(!b->MemRec && !b->RecView && !b->UseMemRec) << "buffer " << h;
                }
            }
            EXPECT_EQ(inUse, t->BufferCount() + 1) << "the ring and its scratch buffer";
            EXPECT_EQ(link.RecordCount(), count);
        }
    }
}

// Fields moved while a record is in edit or being inserted (the edited field itself, or another
// across it): every pending value stays with its field, the edit goes on and Post stores them.
TEST(MemTableBuffers, FieldsMovedWhileARecordIsInEditKeepItsPendingValues) {
    auto t = MakeTable({"ID:i", "Code:s", "Name:s", "Short:s"});
    AppendRow(t.get(), {1, "A", "Anna", "an"});
    AppendRow(t.get(), {2, "B", "Boris", "bo"});
    struct Case {
        const char* what;
        bool insert;
        const char* moved;
        int to;
    };
    const Case cases[] = {
        {"edit, the edited field moved to the front", false, "Name", 0},
        {"edit, another field moved across it", false, "Short", 1},
        {"insert, the edited field moved to the end", true, "Name", 3},
        {"insert, another field moved across it", true, "Code", 3},
    };
    int nextId = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = c.insert ? nextId++ : 1;
        t->First();
        if (c.insert) {
            t->Append();
            t->FieldByName("ID")->SetAsInteger(id);
        } else {
            t->Edit();
        }
        const QString name = QStringLiteral("typed %1").arg(id);
        t->FieldByName("Code")->SetAsString(QStringLiteral("X"));
        t->FieldByName("Name")->SetAsString(name);
        t->FieldByName("Short")->SetAsString(QStringLiteral("ty"));
        t->FieldByName(c.moved)->SetIndex(c.to);
        EXPECT_EQ(t->Fields()->IndexOf(t->FieldByName(c.moved)), c.to);
        ASSERT_EQ(t->State(), c.insert ? dsInsert : dsEdit);
        auto values = [&] {
            return std::vector<QString>{t->FieldByName("ID")->AsString(), t->FieldByName("Code")->AsString(),
                                        t->FieldByName("Name")->AsString(),
                                        t->FieldByName("Short")->AsString()};
        };
        const std::vector<QString> want{QString::number(id), QStringLiteral("X"), name, QStringLiteral("ty")};
        EXPECT_EQ(values(), want) << "pending";
        t->Post();
        ASSERT_TRUE(t->Locate(QStringLiteral("ID"), id, {}));
        EXPECT_EQ(values(), want) << "stored";
    }
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 2, {}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), QStringLiteral("Boris"));
    EXPECT_EQ(t->RecordCount(), 4);
}
