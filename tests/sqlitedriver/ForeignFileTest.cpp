// A memory table over the SQLite driver, on files another program made and changes: the sqlite3
// shell writes them, and the sqlite3 C API reads back what they hold. A change the database did
// not make is an error and stays in the log; a refresh reads every row again and keeps no
// change unsent; texts are never cut; a value the table only read goes back as it was.

#include "ErrorText.h"
#include "sqlite/SQLiteShell.h"

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/sqlite/SQLiteDB.h"
#include "lib/sqlitedriver/SQLiteConnectionProviderEh.h"
#include "platform/classes/Classes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

class ForeignFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("shop.db"));
        owner = std::make_unique<TComponent>(nullptr);
    }
    void TearDown() override { owner.reset(); }

    // Connects a table to the file once the shell made it. Statements: ID is the key.
    void Connect(const QString& table, const QString& fields) {
        conn = new TSQLiteConnection(owner.get());
        conn->SetDatabaseName(path);
        provider = new TSQLiteConnectionProviderEh(owner.get());
        provider->SetConnection(conn);
        driver = Create<TSQLiteDataDriverEh>(owner.get());
        driver->SetConnectionProvider(provider);
        driver->SetServerSpecOperations(&ops);
        driver->SpecParams()->SetValues(QStringLiteral("AUTO_INCREMENT_FIELD"), QStringLiteral("ID"));
        driver->SelectSQL()->SetText(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(fields, table));
        TDynaSQLParamsEh* p = driver->DynaSQLParams();
        p->SetUpdateTable(table);
        p->SetKeyFields(QStringLiteral("ID"));
        p->SetUpdateFields(fields);
        p->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
        mt = Create<TMemTableEh>(owner.get());
        mt->SetDataDriver(driver);
    }
    TField* F(const char* name) { return mt->FieldByName(QString::fromLatin1(name)); }
    QString Shown(const char* field) {
        QStringList out;
        for (mt->First(); !mt->Eof(); mt->Next())
            out << F(field)->AsString();
        return out.join(QLatin1Char('|'));
    }
    QString Stored(const QString& sql) { return StoredValues(path, sql); }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TComponent> owner;
    TSQLiteConnection* conn = nullptr;
    TSQLiteConnectionProviderEh* provider = nullptr;
    TSQLiteDataDriverEh* driver = nullptr;
    TSQLiteSpecOperationsEh ops;
    TMemTableEh* mt = nullptr;
};

// A unique column that ignores conflicts, and a trigger that ignores the insert: the database
// takes the statement and inserts nothing. Cached, the record stays in the log with no key of
// another row; without cached updates the Post is refused. A real insert before it gives the
// connection a last row id the failed record must not take.
TEST_F(ForeignFileTest, InsertTheDatabaseIgnoredIsAnErrorAndStaysInTheLog) {
    SQLITE_SHELL(path, "CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME TEXT UNIQUE ON CONFLICT IGNORE);"
                       "CREATE TABLE KEPT (ID INTEGER PRIMARY KEY, NAME TEXT);"
                       "CREATE TRIGGER NO_RYE BEFORE INSERT ON KEPT WHEN NEW.NAME = 'Rye' "
                       "BEGIN SELECT RAISE(IGNORE); END;"
                       "INSERT INTO GOODS VALUES (1, 'Bread'); INSERT INTO KEPT VALUES (1, 'Bread');");
    struct Case {
        const char* Table;
        const char* Ignored;
    };
    for (const Case& c : {Case{"GOODS", "Bread"}, Case{"KEPT", "Rye"}})
        for (const bool cached : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.Table << (cached ? ", cached" : ", at once"));
            Connect(QString::fromLatin1(c.Table), QStringLiteral("ID, NAME"));
            const QString before = QStringLiteral("SELECT ID, NAME FROM %1 ORDER BY ID").arg(c.Table);
            mt->SetCachedUpdates(cached);
            mt->Open();
            mt->Append();
            F("NAME")->SetAsString(QStringLiteral("Tea"));
            mt->Post();
            if (cached) {
                ASSERT_EQ(mt->ApplyUpdates(-1), 1);
            }
            const QString held = Stored(before);
            ASSERT_EQ(held, QStringLiteral("integer:1,text:4272656164|integer:2,text:546561"));

            mt->Append();
            F("NAME")->SetAsString(QString::fromLatin1(c.Ignored));
            if (cached) {
                mt->Post();
                EXPECT_THROW(mt->ApplyUpdates(-1), EDatabaseError);
                EXPECT_TRUE(mt->HasCachedChanges());
                EXPECT_NE(F("ID")->AsInteger(), 2); // not the key of the row inserted before
            } else {
                EXPECT_THROW(mt->Post(), EDatabaseError);
                EXPECT_EQ(mt->State(), dsInsert); // the typed record waits, as for any refusal
                mt->Cancel();
            }
            EXPECT_EQ(Stored(before), held);
            EXPECT_EQ(Shown("NAME"),
                      cached ? QStringLiteral("Bread|Tea|") + c.Ignored : QStringLiteral("Bread|Tea"));
            if (cached) mt->CancelUpdates();
            mt->Close();
            conn->ExecSQL(QStringLiteral("DELETE FROM %1 WHERE ID > 1").arg(c.Table));
        }
}

// Rows are read on demand. A Refresh starts at the first row again: the rows read before it are
// all there, also after a second Refresh of a one-row table. With changes waiting in the log, or
// in an edit the refresh would post there, it is refused and changes nothing.
TEST_F(ForeignFileTest, RefreshReadsFromTheFirstRowAndKeepsChangesNotApplied) {
    SQLITE_SHELL(path,
                 "CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME TEXT);"
                 "INSERT INTO GOODS VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');"
                 "CREATE TABLE ONE (ID INTEGER PRIMARY KEY, NAME TEXT); INSERT INTO ONE VALUES (1,'x');");
    Connect(QStringLiteral("GOODS"), QStringLiteral("ID, NAME"));
    mt->Open();
    ASSERT_FALSE(driver->ProviderEOF());
    mt->Refresh();
    mt->Last();
    EXPECT_EQ(mt->RecordCount(), 5);
    EXPECT_EQ(Shown("NAME"), QStringLiteral("a|b|c|d|e"));
    mt->Close();

    Connect(QStringLiteral("ONE"), QStringLiteral("ID, NAME"));
    mt->Open();
    mt->Refresh();
    mt->Refresh();
    EXPECT_EQ(Shown("NAME"), QStringLiteral("x"));
    mt->Close();

    Connect(QStringLiteral("GOODS"), QStringLiteral("ID, NAME"));
    mt->SetCachedUpdates(true);
    mt->Open();
    mt->Edit();
    F("NAME")->SetAsString(QStringLiteral("A"));
    mt->Post();
    const String message = ErrorOf([&] { mt->Refresh(); });
    EXPECT_TRUE(message.contains(QStringLiteral("apply or cancel"))) << message.toStdString();
    mt->Next();
    mt->Edit();
    F("NAME")->SetAsString(QStringLiteral("B"));
    EXPECT_THROW(mt->Refresh(), EDatabaseError);
    EXPECT_EQ(mt->State(), dsEdit);
    mt->Post();
    EXPECT_TRUE(mt->HasCachedChanges());
    EXPECT_EQ(Shown("NAME"), QStringLiteral("A|B|c|d|e"));
    EXPECT_EQ(mt->ApplyUpdates(-1), 2);
    EXPECT_EQ(Stored("SELECT group_concat(NAME, '') FROM GOODS"), QStringLiteral("text:4142636465"));
    mt->Refresh(); // nothing waits now
    EXPECT_EQ(Shown("NAME"), QStringLiteral("A|B|c|d|e"));
}

// SQLite keeps texts of any length. A column declaring none takes any length in the table, from
// the program and from a refresh after another program lengthened a text; a width a column
// declares is refused aloud when a text exceeds it, never cut.
TEST_F(ForeignFileTest, TextsAreNeverCut) {
    SQLITE_SHELL(path, "CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME TEXT, NOTE, CODE VARCHAR(4));"
                       "INSERT INTO GOODS VALUES (1, 'Rye', 'n', 'R1'), (2, 'Salt', 'm', 'S1');");
    Connect(QStringLiteral("GOODS"), QStringLiteral("ID, NAME, NOTE, CODE"));
    mt->SetCachedUpdates(true);
    mt->Open();
    const String longText(300, u'ж');
    mt->Edit();
    F("NAME")->SetAsString(longText);
    F("NOTE")->SetAsString(longText + u'!');
    mt->Post();
    EXPECT_EQ(F("NAME")->AsString(), longText);
    EXPECT_EQ(mt->ApplyUpdates(-1), 1);
    EXPECT_EQ(Stored("SELECT length(NAME), length(NOTE) FROM GOODS WHERE ID = 1"),
              QStringLiteral("integer:300,integer:301"));

    SQLITE_SHELL(path, "UPDATE GOODS SET NAME = 'Salt, coarse, 1 kg pack' WHERE ID = 2;");
    mt->Refresh();
    mt->Locate(QStringLiteral("ID"), 2, {});
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("Salt, coarse, 1 kg pack"));
    mt->Edit();
    F("NAME")->SetAsString(F("NAME")->AsString());
    F("NOTE")->SetAsString(QStringLiteral("m2"));
    mt->Post();
    EXPECT_EQ(mt->ApplyUpdates(-1), 1);
    EXPECT_EQ(Stored("SELECT NAME FROM GOODS WHERE ID = 2"),
              QStringLiteral("text:") +
                  QString::fromLatin1(QByteArray("Salt, coarse, 1 kg pack").toHex().toUpper()));

    // VARCHAR(4): five characters are refused, the change waits in the log.
    mt->Edit();
    F("CODE")->SetAsString(QStringLiteral("S1234"));
    mt->Post();
    EXPECT_EQ(F("CODE")->AsString(), QStringLiteral("S1234"));
    const String message = ErrorOf([&] { mt->ApplyUpdates(-1); });
    EXPECT_TRUE(message.contains(QStringLiteral("CODE"))) << message.toStdString();
    EXPECT_TRUE(mt->HasCachedChanges());
    EXPECT_EQ(Stored("SELECT CODE FROM GOODS WHERE ID = 2"), QStringLiteral("text:5331"));

    // Past the width by another program's hand and only read: a statement naming it sends it back.
    mt->CancelUpdates();
    SQLITE_SHELL(path, "UPDATE GOODS SET CODE = 'S1-long' WHERE ID = 2;");
    mt->Refresh();
    driver->DynaSQLParams()->SetOptions({});
    driver->UpdateSQL()->SetText(
        QStringLiteral("UPDATE GOODS SET NOTE = :NOTE, CODE = :CODE WHERE ID = :OLD_ID"));
    mt->Locate(QStringLiteral("ID"), 2, {});
    mt->Edit();
    F("NOTE")->SetAsString(QStringLiteral("m3"));
    mt->Post();
    EXPECT_EQ(mt->ApplyUpdates(-1), 1);
    EXPECT_EQ(Stored("SELECT NOTE, CODE FROM GOODS WHERE ID = 2"),
              QStringLiteral("text:6D33,text:53312D6C6F6E67"));
}

// Values another program wrote that the table's copy would not write back the same: a blob in a
// TEXT column, an integer past 2^53 in a NUMERIC one, a date text with microseconds, 'yes' in a
// BOOLEAN column, an empty text in a BLOB column, an empty blob, texts holding a NUL (read whole).
// The program's own statement names every column and the generated one the changed ones; only
// QTY changes in the file, by every route. A blob key and a key holding a NUL find their rows.
TEST_F(ForeignFileTest, ValuesOnlyReadGoBackAsTheFileHeldThem) {
    SQLITE_SHELL(path, "CREATE TABLE S (ID INTEGER PRIMARY KEY, T TEXT, N NUMERIC, D DATETIME, B BOOLEAN, "
                       "E BLOB, F BLOB, U TEXT, QTY INTEGER);");
    const QString fill =
        QStringLiteral("DELETE FROM S; INSERT INTO S VALUES (1, x'41004243', 9007199254740993, "
                       "'2024-05-01T13:45:00.123456Z', 'yes', '', x'', CAST(x'610062' AS TEXT), 5), "
                       "(2, x'00FF', 1, '2024-05-02', 1, x'01', '', CAST(x'00' AS TEXT), 7);");
    const QString all = QStringLiteral("SELECT ID, T, N, D, B, E, F, U FROM S ORDER BY ID");
    struct Route {
        const char* Name;
        bool Dynamic;
        bool Cached;
    };
    for (const Route& route :
         {Route{"generated, cached", true, true}, Route{"generated, at once", true, false},
          Route{"own statement, cached", false, true}, Route{"own statement, at once", false, false}}) {
        SCOPED_TRACE(route.Name);
        SQLITE_SHELL(path, fill);
        const QString held = Stored(all);
        Connect(QStringLiteral("S"), QStringLiteral("ID, T, N, D, B, E, F, U, QTY"));
        if (!route.Dynamic) {
            driver->DynaSQLParams()->SetOptions({});
            driver->UpdateSQL()->SetText(QStringLiteral("UPDATE S SET T = :T, N = :N, D = :D, B = :B, E = "
                                                        ":E, F = :F, U = :U, QTY = :QTY WHERE ID = :OLD_ID"));
            driver->DeleteSQL()->SetText(QStringLiteral("DELETE FROM S WHERE T = :OLD_T OR U = :OLD_U"));
        } else {
            driver->DynaSQLParams()->SetKeyFields(QStringLiteral("ID"));
        }
        mt->SetCachedUpdates(route.Cached);
        mt->Open();
        mt->Last();
        TRecordsListEh* rl = mt->MemTableData()->RecordsList();
        const int u = mt->MemTableData()->DataStruct()->FieldIndex(QStringLiteral("U"));
        EXPECT_EQ(VarToStr(rl->Rec(0)->GetDataValue(u, dvvValueEh)), QStringLiteral("a") + QChar(0) + u'b');
        EXPECT_EQ(VarToStr(rl->Rec(1)->GetDataValue(u, dvvValueEh)), QString(QChar(0)));
        for (int qty : {6, 8}) { // a second change of the same records after the first applied
            for (mt->First(); !mt->Eof(); mt->Next()) {
                mt->Edit();
                F("QTY")->SetAsInteger(qty + F("ID")->AsInteger());
                mt->Post();
            }
            if (route.Cached) {
                EXPECT_EQ(mt->ApplyUpdates(-1), 2);
            }
            EXPECT_EQ(Stored(all), held);
            EXPECT_EQ(Stored("SELECT QTY FROM S ORDER BY ID"),
                      QStringLiteral("integer:%1|integer:%2").arg(qty + 1).arg(qty + 2));
        }
        if (route.Dynamic) driver->DynaSQLParams()->SetKeyFields(QStringLiteral("T"));
        mt->First();
        mt->Delete();
        if (route.Cached) {
            EXPECT_EQ(mt->ApplyUpdates(-1), 1);
        }
        EXPECT_EQ(Stored("SELECT ID FROM S"), QStringLiteral("integer:2"));
        if (route.Dynamic) driver->DynaSQLParams()->SetKeyFields(QStringLiteral("U"));
        mt->Delete();
        if (route.Cached) {
            EXPECT_EQ(mt->ApplyUpdates(-1), 1);
        }
        EXPECT_EQ(Stored("SELECT count(*) FROM S"), QStringLiteral("integer:0"));
        mt->Close();
    }
}

// Whole numbers of a NUMERIC column past 2^53 read exactly and key their own rows: an update or
// a deletion never reaches the neighbour. A NaN, which SQLite keeps as NULL, is refused: cached
// it stays in the log, without cached updates the Post is refused.
TEST_F(ForeignFileTest, NumericKeysPast2To53AndNaNs) {
    SQLITE_SHELL(path,
                 "CREATE TABLE G (ID INTEGER PRIMARY KEY, N NUMERIC UNIQUE, NAME TEXT, R REAL);"
                 "INSERT INTO G VALUES (1, 9007199254740992, 'a', 1.5), (2, 9007199254740993, 'b', 2.5);");
    const QString rows = QStringLiteral("SELECT ID, N, NAME, R FROM G ORDER BY ID");
    Connect(QStringLiteral("G"), QStringLiteral("ID, N, NAME, R"));
    driver->DynaSQLParams()->SetKeyFields(QStringLiteral("N"));
    mt->SetCachedUpdates(true);
    mt->Open();
    EXPECT_EQ(Shown("N"), QStringLiteral("9007199254740992|9007199254740993"));
    ASSERT_TRUE(mt->Locate(QStringLiteral("N"), Variant(9007199254740993LL), {}));
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("b"));
    mt->Edit();
    F("NAME")->SetAsString(QStringLiteral("B"));
    mt->Post();
    EXPECT_EQ(mt->ApplyUpdates(-1), 1);
    EXPECT_EQ(Stored("SELECT NAME FROM G ORDER BY ID"), QStringLiteral("text:61|text:42"));

    const QString held = Stored(rows);
    mt->Edit();
    F("R")->SetAsFloat(std::nan(""));
    mt->Post();
    EXPECT_THROW(mt->ApplyUpdates(-1), EDatabaseError);
    EXPECT_TRUE(mt->HasCachedChanges());
    EXPECT_EQ(Stored(rows), held);
    mt->CancelUpdates();
    mt->SetCachedUpdates(false);
    mt->Locate(QStringLiteral("N"), Variant(9007199254740993LL), {});
    mt->Edit();
    F("R")->SetAsFloat(std::nan(""));
    EXPECT_THROW(mt->Post(), EDatabaseError);
    mt->Cancel();
    EXPECT_EQ(Stored(rows), held);

    mt->Delete();
    EXPECT_EQ(Stored("SELECT N FROM G"), QStringLiteral("integer:9007199254740992"));
}

// Bytes that are no UTF-8 in a TEXT column come in as marks for each byte; the table's own files,
// in both forms, keep the marks, and the text loaded back from them, written to the database,
// is the bytes the file held.
TEST_F(ForeignFileTest, TextsThatAreNoUtf8GoThroughTheTablesFilesAndBack) {
    SQLITE_SHELL(path, "CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME TEXT, NOTE TEXT);"
                       "INSERT INTO GOODS VALUES (1, CAST(X'41FF42C3' AS TEXT), 'n');");
    Connect(QStringLiteral("GOODS"), QStringLiteral("ID, NAME, NOTE"));
    mt->SetCachedUpdates(true);
    mt->Open();
    const String read = F("NAME")->AsString();
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read.at(0), QLatin1Char('A'));
    EXPECT_TRUE(read.at(1).isLowSurrogate());
    for (TDfmStreamFormatEh fmt : {dfmBinaryEh, dfmTextEh}) {
        SCOPED_TRACE(fmt == dfmTextEh ? "text form" : "binary form");
        const QString file = dir.filePath(fmt == dfmTextEh ? QStringLiteral("t.txt") : QStringLiteral("t.bin"));
        mt->SaveToFile(file, fmt);
        TMemTableEh* copy = Create<TMemTableEh>(owner.get());
        copy->LoadFromFile(file);
        copy->Open();
        copy->First();
        const String back = copy->FieldByName(QStringLiteral("NAME"))->AsString();
        EXPECT_EQ(back, read);
        // Another text first, so that the one loaded back is really written.
        for (const String& text : {String(QStringLiteral("x")), back}) {
            mt->Edit();
            F("NAME")->SetAsString(text);
            mt->Post();
            EXPECT_EQ(mt->ApplyUpdates(-1), 1);
        }
        EXPECT_EQ(Stored("SELECT NAME FROM GOODS WHERE ID = 1"), QStringLiteral("text:41FF42C3"));
    }
}

} // namespace
