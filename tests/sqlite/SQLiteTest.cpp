/*
 * Tests the SQLite data layer. ParseSQLParams is tested alone; the SQLiteTest fixture builds a
 * temporary database whose people table holds three rows, with one TSQLiteConnection and one
 * TSQLiteQuery on it. Tests check row counts from ExecSQL, error messages, transactions, field
 * types taken from declared column types, value round trips, parameters, navigation, bookmarks,
 * calculated fields and how closing or freeing the connection affects the query. Some tests have
 * the sqlite3 shell write a file (SQLITE_SHELL) and read the stored bytes back with StoredValues,
 * so reads and writes are checked against what SQLite actually holds. DbErrorOf turns thrown
 * errors into texts that can be compared.
 */
#include "lib/sqlite/SQLiteDB.h"

#include "sqlite/SQLiteShell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Answers the message of an EDatabaseError, that of any other Exception prefixed with "not a
// database error: ", or "<no error>" when f returns normally. EDatabaseError is caught first so
// its message comes back without the prefix.
template <class F> String DbErrorOf(F&& f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    } catch (const Exception& e) {
        return "not a database error: " + e.Message();
    }
    return QStringLiteral("<no error>");
}

TEST(ParseSQLParams, NamesAndTheTextSQLiteGets) {
    struct Case {
        const char* sql;
        const char* expected;
        std::vector<const char*> names;
    };
    // Single-quoted literals, including '' escapes, and identifiers in double quotes, brackets or
    // backquotes are copied as they are. "::" becomes one literal colon. :"order date" takes a
    // quoted name. Comments are not searched. A colon followed by a space is not a parameter. "||"
    // ends a name. Cyrillic letters can form a name. An unterminated quote leaves the rest of the
    // text untouched.
    const std::vector<Case> cases = {
        {"select * from t where a = :a and b=:B1", "select * from t where a = ? and b=?", {"a", "B1"}},
        {"where x = ':lit' and y = :y", "where x = ':lit' and y = ?", {"y"}},
        {"where x = 'it''s :no' and y = :y", "where x = 'it''s :no' and y = ?", {"y"}},
        {"select \"odd:col\", [br:ck], `bq:x` from t", "select \"odd:col\", [br:ck], `bq:x` from t", {}},
        {"select a::b, :p", "select a:b, ?", {"p"}},
        {"where d = :\"order date\"", "where d = ?", {"order date"}},
        {"-- :c\nwhere a = :d /* :e */", "-- :c\nwhere a = ? /* :e */", {"d"}},
        {"values (?, :n, ?)", "values (?, ?, ?)", {"", "n", ""}},
        {"where t = '10:30' and a = : b", "where t = '10:30' and a = : b", {}},
        {"where a=:p1||'z' and b=:имя", "where a=?||'z' and b=?", {"p1", "имя"}},
        {"where x = 'unterminated :p", "where x = 'unterminated :p", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // SQL has one "?" for each parameter, and Names lists them in text order; a "?" already
        // present in the text gets an empty name, so it keeps its position.
        const TSQLiteParsedSQL parsed = ParseSQLParams(String::fromUtf8(c.sql));
        EXPECT_EQ(parsed.SQL.toStdString(), std::string(c.expected));
        std::vector<std::string> names;
        for (const String& n : parsed.Names)
            names.push_back(n.toStdString());
        EXPECT_EQ(names, std::vector<std::string>(c.names.begin(), c.names.end()));
    }
}

// Each test starts from a fresh temporary file holding Анна (id 1), Boris (id 2) and carl (id 3).
class SQLiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.db");
        owner = std::make_unique<TComponent>(nullptr);
        conn = new TSQLiteConnection(owner.get());
        conn->SetDatabaseName(path);
        conn->Open();
        // The declared types are chosen to cover every field type mapping checked in
        // FieldTypesFollowTheDeclaredColumns.
        conn->ExecSQL("create table people (id integer primary key autoincrement, name varchar(10) not null, "
                      "age int, height real, salary decimal(12,2), born date, active boolean, photo blob, "
                      "note text)");
        // Positional values given as a list; Null() stores SQL NULL in note.
        conn->ExecSQL("insert into people (name, age, height, salary, born, active, photo, note) "
                      "values (?, ?, ?, ?, ?, ?, ?, ?)",
                      {"Анна", 31, 1.68, Currency(1234.5), Variant::FromDate(EncodeDate(1993, 4, 12)), true,
                       Variant(TBytes{0, 1, 2, 255}), Null()});
        // Boris's date is a text with a time of day, his active flag is 0, and his note is a long
        // text; these are read back in ValuesNullsCyrillicBlobsAndDates.
        conn->ExecSQL("insert into people (name, age, height, salary, born, active, photo, note) "
                      "values ('Boris', 45, null, 99.99, '1979-11-02 08:30:00', 0, null, 'a longer note "
                      "that is well beyond the declared width of the name column')");
        // carl has NULL age and active; he is the third insert, so LastInsertRowId is 3.
        conn->ExecSQL("insert into people (name, age) values ('carl', null)");
        query = new TSQLiteQuery(owner.get());
        query->SetConnection(conn);
    }
    void SetSQL(const String& sql) { query->SQL()->SetText(sql); }

    QTemporaryDir dir;
    String path;
    std::unique_ptr<TComponent> owner;
    TSQLiteConnection* conn = nullptr;
    TSQLiteQuery* query = nullptr;
};

TEST_F(SQLiteTest, ConnectionMakesTheFileAndCountsChangedRows) {
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(conn->LastInsertRowId(), 3);
    // Only Анна and Boris have an age, so 2 rows change; their ages become 32 and 46.
    EXPECT_EQ(conn->ExecSQL("update people set age = age + 1 where age is not null"), 2);
    EXPECT_EQ(conn->ExecSQL("update people set age = 0 where id = ?", {99}), 0);
    // DDL changes no rows, so it counts 0.
    EXPECT_EQ(conn->ExecSQL("create index ix_age on people(age)"), 0);
    // Several statements: the changes add up; the DDL between them adds nothing.
    EXPECT_EQ(conn->ExecSQL("insert into people(name) values ('x'); create table z(a); "
                            "insert into people(name) values ('y'), ('w');"),
              3);

    TParams params;
    params.CreateParam(ftInteger, "lo", ptInput)->SetAsInteger(40);
    // :lo and :LO both bind the parameter named "lo", so names match regardless of case. Only
    // Boris (46 after the update) is over 40; the three rows added above have no age, and no name
    // equals 40. So 1 row is deleted.
    EXPECT_EQ(conn->ExecSQL("delete from people where age > :lo or name = :LO", &params), 1);
    EXPECT_EQ(DbErrorOf([&] { conn->ExecSQL("delete from people where id = :missing", &params); }),
              "Parameter 'missing' not found");
    // Positional values are counted against the statement's "?" marks: 2 marks with 1 value is an
    // error, not a NULL.
    EXPECT_EQ(DbErrorOf([&] { conn->ExecSQL("delete from people where id = ? or id = ?", {1}); }),
              "The statement has 2 parameters, 1 values were given");
}

TEST_F(SQLiteTest, ErrorsCarrySQLiteMessages) {
    EXPECT_EQ(DbErrorOf([&] { conn->ExecSQL("selec * from people"); }), "near \"selec\": syntax error");
    EXPECT_EQ(DbErrorOf([&] { conn->ExecSQL("insert into nowhere values (1)"); }), "no such table: nowhere");
    EXPECT_EQ(DbErrorOf([&] { conn->ExecSQL("insert into people (name) values (null)"); }),
              "NOT NULL constraint failed: people.name");

    SetSQL("select * from missing_table");
    EXPECT_EQ(DbErrorOf([&] { query->Open(); }), "no such table: missing_table");
    EXPECT_FALSE(query->Active());
    query->SetName("Q1");
    SetSQL("select nosuchcolumn from people");
    // Once the query has a name, its errors are prefixed with it.
    EXPECT_EQ(DbErrorOf([&] { query->Open(); }), "Q1: no such column: nosuchcolumn");
    SetSQL("delete from people where 1 = 0");
    // A statement that returns no result set is refused by Open; it belongs in ExecSQL.
    EXPECT_EQ(DbErrorOf([&] { query->Open(); }), "Q1: The query does not return a result set");

    // The directory does not exist, so the open fails and the connection stays unconnected.
    TSQLiteConnection bad(nullptr);
    bad.SetDatabaseName(dir.filePath("no/such/dir/x.db"));
    EXPECT_TRUE(DbErrorOf([&] { bad.Open(); }).startsWith("Cannot open database"));
    EXPECT_FALSE(bad.Connected());

    TSQLiteQuery orphan(nullptr);
    orphan.SQL()->SetText("select 1");
    EXPECT_EQ(DbErrorOf([&] { orphan.Open(); }), "Missing connection");
}

TEST_F(SQLiteTest, TransactionsCommitAndRollBack) {
    EXPECT_FALSE(conn->InTransaction());
    conn->StartTransaction();
    EXPECT_TRUE(conn->InTransaction());
    // Transactions do not nest: a second start is refused while one is active.
    EXPECT_EQ(DbErrorOf([&] { conn->StartTransaction(); }), "A transaction is already active");
    conn->ExecSQL("delete from people");
    conn->Rollback();
    EXPECT_FALSE(conn->InTransaction());
    SetSQL("select count(*) as n from people");
    query->Open();
    // The rollback undid the delete, so all three rows are counted.
    EXPECT_EQ(query->FieldByName("n")->AsInteger(), 3);
    query->Close();

    conn->StartTransaction();
    conn->ExecSQL("delete from people where id = 1");
    conn->Commit();
    query->Open();
    // The query is opened again with the same text and now counts the row left out by the commit:
    // 2.
    EXPECT_EQ(query->FieldByName("n")->AsInteger(), 2);
    EXPECT_EQ(DbErrorOf([&] { conn->Commit(); }), "No transaction is active");
}

TEST_F(SQLiteTest, FieldTypesFollowTheDeclaredColumns) {
    SetSQL("select * from people order by id");
    query->Open();
    struct Expect {
        const char* name;
        TFieldType type;
        const char* cls;
        int size;
    };
    // integer maps to Largeint, varchar(10) to a WideString of size 10, real to Float,
    // decimal(12,2) to BCD with size 2 and precision 12, date to DateTime, boolean to Boolean,
    // blob to Blob and text to a WideString of size 0.
    const std::vector<Expect> expected = {
        {"id", ftLargeint, "TLargeintField", 0},
        {"name", ftWideString, "TWideStringField", 10},
        {"age", ftLargeint, "TLargeintField", 0}, // SQLite's integers are 64-bit whatever the name
        {"height", ftFloat, "TFloatField", 0},
        {"salary", ftBCD, "TBCDField", 2},
        {"born", ftDateTime, "TDateTimeField", 0},
        {"active", ftBoolean, "TBooleanField", 0},
        {"photo", ftBlob, "TBlobField", 0},
        {"note", ftWideString, "TWideStringField", 0}, // no declared width: any length
    };
    ASSERT_EQ(query->FieldCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        TField* f = query->Fields()->Fields(int(i));
        EXPECT_EQ(f->FieldName(), expected[i].name);
        EXPECT_EQ(f->DataType(), expected[i].type);
        EXPECT_EQ(f->ClassName(), expected[i].cls);
        // Size is checked only where a non-zero size is expected or the field is a WideString,
        // because note expects exactly 0.
        if (expected[i].size || expected[i].type == ftWideString) {
            EXPECT_EQ(f->Size(), expected[i].size);
        }
    }
    EXPECT_EQ(static_cast<TBCDField*>(query->FieldByName("salary"))->Precision(), 12);
    // integer primary key marks the key, autoincrement gives arAutoInc, and Origin is
    // "table.column".
    EXPECT_TRUE(query->FieldByName("id")->ProviderFlags().Contains(pfInKey));
    EXPECT_FALSE(query->FieldByName("name")->ProviderFlags().Contains(pfInKey));
    EXPECT_EQ(query->FieldByName("id")->AutoGenerateValue(), arAutoInc);
    EXPECT_EQ(query->FieldByName("age")->Origin(), "people.age");

    // Untyped expressions take the type of their first value that is not NULL; repeated names
    // are made unique.
    SetSQL("select count(*), 2.5 as r, 'abc' as s, x'0102' as b, null as n, p.id, q.id "
           "from people p join people q on q.id = p.id where p.id = 1");
    query->Open();
    EXPECT_EQ(query->Fields()->Fields(0)->DataType(), ftLargeint);
    EXPECT_EQ(query->FieldByName("r")->DataType(), ftFloat);
    EXPECT_EQ(query->FieldByName("s")->DataType(), ftWideString);
    EXPECT_EQ(query->FieldByName("b")->DataType(), ftBlob);
    // A column that is NULL in every row falls back to WideString.
    EXPECT_EQ(query->FieldByName("n")->DataType(), ftWideString);
    EXPECT_EQ(query->Fields()->Fields(5)->FieldName(), "id");
    // The second "id" is renamed "id_1" so every field name stays unique.
    EXPECT_EQ(query->Fields()->Fields(6)->FieldName(), "id_1");
}

TEST_F(SQLiteTest, ValuesNullsCyrillicBlobsAndDates) {
    SetSQL("select * from people order by id");
    query->Open();
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Анна");
    EXPECT_EQ(query->FieldByName("age")->AsInteger(), 31);
    EXPECT_DOUBLE_EQ(query->FieldByName("height")->AsFloat(), 1.68);
    EXPECT_EQ(query->FieldByName("salary")->AsCurrency(), Currency(1234.5));
    EXPECT_EQ(query->FieldByName("born")->AsDateTime(), EncodeDate(1993, 4, 12));
    EXPECT_TRUE(query->FieldByName("active")->AsBoolean());
    EXPECT_EQ(query->FieldByName("photo")->AsBytes(), (TBytes{0, 1, 2, 255}));
    EXPECT_TRUE(query->FieldByName("note")->IsNull());

    query->Next();
    EXPECT_TRUE(query->FieldByName("height")->IsNull());
    EXPECT_TRUE(query->FieldByName("photo")->IsNull());
    // A stored text date with a time is parsed into date plus time.
    EXPECT_EQ(query->FieldByName("born")->AsDateTime(), EncodeDate(1979, 11, 2) + EncodeTime(8, 30, 0, 0));
    EXPECT_FALSE(query->FieldByName("active")->AsBoolean());
    EXPECT_TRUE(query->FieldByName("note")->AsString().startsWith("a longer note"));

    query->Next();
    EXPECT_TRUE(query->FieldByName("age")->IsNull());
    EXPECT_TRUE(query->FieldByName("active")->IsNull());
    // AsInteger of a NULL field answers 0, while IsNull still tells it apart.
    EXPECT_EQ(query->FieldByName("age")->AsInteger(), 0);

    // Dates go in as ISO texts and come back equal, milliseconds included.
    const TDateTime stamp = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 125);
    TParams params;
    params.CreateParam(ftDateTime, "d", ptInput)->SetAsDateTime(stamp);
    // An empty byte array is bound as a zero-length blob, not as NULL.
    params.CreateParam(ftBlob, "b", ptInput)->SetValue(Variant(TBytes{}));
    conn->ExecSQL("insert into people (name, born, photo) values ('d', :d, :b)", &params);
    SetSQL("select born, born || '' as text, typeof(photo) as kind, length(photo) as len from people "
           "where name = 'd'");
    query->Open();
    EXPECT_EQ(query->FieldByName("text")->AsString(), "2024-02-29 23:59:58.125");
    // The tolerance 1e-9 is in days, far under one millisecond.
    EXPECT_NEAR(query->FieldByName("born")->AsDateTime(), stamp, 1e-9);
    EXPECT_EQ(query->FieldByName("kind")->AsString(), "blob"); // an empty blob stays a blob
    EXPECT_EQ(query->FieldByName("len")->AsInteger(), 0);

    // SQLite does not enforce declared widths: a longer text widens the field, it is not cut.
    conn->ExecSQL("insert into people (name, note) values (?, ?)", {"Максимилиана", String(300, u'ж')});
    SetSQL("select name, note from people where length(name) > 10");
    query->Open();
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Максимилиана");
    // Declared varchar(10), but the longest value read has 12 characters, so the field's size
    // grows to 12 rather than cutting the text.
    EXPECT_EQ(query->FieldByName("name")->Size(), 12);
    EXPECT_EQ(query->FieldByName("note")->AsString(), String(300, u'ж'));
}

// Texts another program wrote in a code page, or cut inside a character: read and written back
// as a parameter (and as a text blob's bytes), every byte comes back as it was; valid UTF-8 reads
// as its characters.
TEST_F(SQLiteTest, TextThatIsNotUtf8GoesBackByteForByte) {
    struct Case {
        const char* hex;
        const char* text; // the characters read, when they are plain ones
    };
    const std::vector<Case> cases = {
        {"D5EBE5E1", nullptr},               // Windows-1251
        {"D0A5D0BBD0B5D0B1", "Хлеб"},        // UTF-8
        {"41F09F988041C3", nullptr},         // a four-byte character, a cut sequence at the end
        {"C080EDA080F4908080FFFE", nullptr}, // an overlong form, a surrogate, past U+10FFFF, FF FE
        {"F0908080DC", nullptr},             // U+10000 (its low half a mark's code) and a lone byte
    };
    conn->ExecSQL("create table raw (id integer primary key, t text, b blob)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        conn->ExecSQL(QStringLiteral("delete from raw"));
        // The cast stores the bytes as text without any UTF-8 check; the same hex also goes into
        // the blob column b.
        conn->ExecSQL(QStringLiteral("insert into raw values (1, cast(x'%1' as text), x'%1')").arg(c.hex));
        SetSQL("select t, b from raw");
        query->Open();
        const String t = query->FieldByName("t")->AsString();
        const Variant b = query->FieldByName("b")->AsVariant();
        // Only valid UTF-8 has characters to compare; for the other cases the round trip below is
        // the whole check.
        if (c.text) {
            EXPECT_EQ(t, String::fromUtf8(c.text));
        }
        query->Close();
        // The values just read are bound back as parameters, so both the text and the blob go
        // through the binding path.
        conn->ExecSQL("update raw set t = ?, b = ?", {t, b});
        SetSQL("select hex(t) || ':' || typeof(t) || ':' || hex(b) as r from raw");
        query->Open();
        // hex(t) and typeof(t) show that t kept its exact bytes and stayed text; hex(b) checks the
        // blob the same way.
        EXPECT_EQ(query->FieldByName("r")->AsString(), QStringLiteral("%1:text:%1").arg(c.hex));
        query->Close();
    }
}

// A file the sqlite3 shell made: each value reads as the file holds it, whatever the column's
// name says (SQLite keeps 64-bit integers in any INT column, whole numbers of a NUMERIC column
// as integers); a value no field of the column can hold is refused naming the column.
TEST_F(SQLiteTest, ValuesOfAFileAnotherProgramMadeReadAsTheFileHoldsThem) {
    const String file = dir.filePath("shell.db");
    SQLITE_SHELL(file,
                 "CREATE TABLE V (ID INTEGER PRIMARY KEY, I INT, S SMALLINT, N NUMERIC, D DECIMAL(18,0), "
                 "C NUMERIC(10,2));"
                 "INSERT INTO V VALUES (1, 3000000000, 1099511627776, 9007199254740993, "
                 "123456789012345678, 12.25), (2, -5, 0, 9007199254740992, -999999999999999999, 0.5);");
    // Later opens read shell.db, the file the shell just wrote.
    conn->SetDatabaseName(file);
    SetSQL("select * from V order by ID");
    query->Open();
    // All four columns hold only whole numbers and are typed Largeint, whatever their declared
    // names say.
    for (const char* name : {"I", "S", "N", "D"}) {
        EXPECT_EQ(query->FieldByName(name)->DataType(), ftLargeint) << name;
    }
    EXPECT_EQ(query->FieldByName("I")->AsLargeInt(), 3000000000LL);
    EXPECT_EQ(query->FieldByName("S")->AsLargeInt(), 1LL << 40);
    // 9007199254740993 is 2^53+1; as a double it would read as 9007199254740992, so this shows it
    // is read as an integer.
    EXPECT_EQ(query->FieldByName("N")->AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(query->FieldByName("N")->AsString(), "9007199254740993");
    EXPECT_EQ(query->FieldByName("D")->AsLargeInt(), 123456789012345678LL);
    EXPECT_EQ(query->FieldByName("C")->AsCurrency(), Currency(12.25));
    query->Next();
    EXPECT_EQ(query->FieldByName("N")->AsLargeInt(), 9007199254740992LL);
    EXPECT_EQ(query->FieldByName("D")->AsLargeInt(), -999999999999999999LL);

    // A key past 2^53 is bound exactly: the statement changes its own row, not the neighbour.
    query->Close();
    TParams params;
    params.CreateParam(ftLargeint, "n", ptInput)->SetValue(Variant(9007199254740993LL));
    // As a double, 9007199254740993 would round to 9007199254740992 and match row 2 instead;
    // exactly one row changing, with StoredValues showing which, proves the value is bound as an
    // integer.
    EXPECT_EQ(conn->ExecSQL("update V set I = 7 where N = :n", &params), 1);
    EXPECT_EQ(StoredValues(file, "SELECT N, I FROM V ORDER BY ID"),
              "integer:9007199254740993,integer:7|integer:9007199254740992,integer:-5");

    struct Bad {
        const char* Column;
        const char* Value; // SQL of the value stored in the column
        const char* Message;
    };
    // The second N case injects a row 4 after row 3: N then holds 2.5 in one row and 2^53+1 in
    // another, and the field cannot represent the integer exactly as a double. 1000000000000000
    // exceeds the largest Currency value, 922337203685477.5807.
    const std::vector<Bad> bad = {
        {"I", "'many'", "'many' is not a valid integer value for field 'I'"},
        {"N", "2.5), (4, 9007199254740993", "cannot be read exactly as a floating-point value for field 'N'"},
        {"C", "1e300", "is out of the range of field 'C'"},
        {"C", "1000000000000000", "is out of the range of field 'C'"},
        {"T", "'yesterday'", "'yesterday' is not a valid value for field 'T'"},
        {"B", "'maybe'", "'maybe' is not a valid boolean value for field 'B'"},
    };
    SQLITE_SHELL(file, "CREATE TABLE W (ID INTEGER PRIMARY KEY, I INT, N NUMERIC, C NUMERIC(10,2), "
                       "T DATETIME, B BOOL);");
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.Column);
        // Each case empties W and stores a row 3 holding only the column under test.
        SQLITE_SHELL(file, QStringLiteral("DELETE FROM W; INSERT INTO W (ID, %1) VALUES (3, %2);")
                               .arg(QString::fromLatin1(c.Column), QString::fromLatin1(c.Value)));
        SetSQL(QStringLiteral("select %1 from W").arg(QString::fromLatin1(c.Column)));
        // The message must name the column, so the checks look for the field name in it.
        const String message = DbErrorOf([&] { query->Open(); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Message))) << message.toStdString();
    }
}

// A BCD column (NUMERIC with up to four decimals) another program filled: SQLite keeps a
// fraction as a REAL, which the field reads as its shortest text rounded once to four decimals
// (the double's own digits past the written ones do not appear); a whole number exactly.
TEST_F(SQLiteTest, BCDValuesOfAFileReadAsWritten) {
    const String file = dir.filePath("bcd.db");
    SQLITE_SHELL(file, "CREATE TABLE M (ID INTEGER PRIMARY KEY, A NUMERIC(18,4));"
                       "INSERT INTO M VALUES (1, 12345678901234.568), (2, -99999999999.9999), (3, 0.00015), "
                       "(4, 922337203685477);");
    // SQLite keeps the three fractions as real and the whole number as integer.
    EXPECT_EQ(StoredValues(file, "SELECT typeof(A) = 'real' FROM M ORDER BY ID"),
              "integer:1|integer:1|integer:1|integer:0");
    conn->SetDatabaseName(file);
    SetSQL("select A from M order by ID");
    query->Open();
    ASSERT_EQ(query->FieldByName("A")->DataType(), ftBCD);
    std::vector<Int64> read;
    for (; !query->Eof(); query->Next())
        read.push_back(query->FieldByName("A")->AsCurrency().Scaled());
    // Scaled is the value times 10^4. 12345678901234.568 becomes 123456789012345680,
    // -99999999999.9999 becomes -999999999999999, 0.00015 rounds to 0.0002 and gives 2, and
    // 922337203685477 gives 9223372036854770000, just under the Int64 maximum.
    EXPECT_EQ(read, (std::vector<Int64>{123456789012345680, -999999999999999, 2, 9223372036854770000}));
    // Past the field's range.
    SQLITE_SHELL(file, "INSERT INTO M VALUES (5, 922337203685478);");
    query->Close();
    const String message = DbErrorOf([&] { query->Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("is out of the range of field 'A'")))
        << message.toStdString();
}

// SQLite keeps a NaN as NULL: binding one is refused rather than reported done.
TEST_F(SQLiteTest, NaNIsRefusedNotStoredAsNull) {
    // A NaN must raise an error on both the positional path and the named-parameter path.
    const double nan = std::nan("");
    EXPECT_TRUE(DbErrorOf([&] {
                    conn->ExecSQL("update people set height = ? where id = 1", {nan});
                }).contains("NaN"));
    TParams params;
    params.CreateParam(ftFloat, "h", ptInput)->SetValue(Variant(nan));
    EXPECT_THROW(conn->ExecSQL("update people set height = :h where id = 1", &params), EDatabaseError);
    // The stored height still has the exact bits of 1.68, so the failed update changed nothing.
    EXPECT_EQ(StoredValues(path, "SELECT height FROM people WHERE id = 1"),
              "real:" + QString::asprintf("%a", 1.68));
}

TEST_F(SQLiteTest, ParametersFollowTheText) {
    SetSQL("select name from people where age > :min and name <> :skip order by :min");
    // :min appears twice but makes one parameter, so there are 2 parameters, in order of first
    // appearance.
    ASSERT_EQ(query->ParamCount(), 2);
    EXPECT_EQ(query->Params()->Items(0)->Name(), "min");
    EXPECT_EQ(query->Params()->Items(1)->Name(), "skip");
    query->ParamByName("min")->SetAsInteger(30);
    query->ParamByName("skip")->SetAsString("Boris");
    query->Open();
    // Ages over 30 are Анна (31) and Boris (45); leaving out Boris leaves Анна alone.
    EXPECT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Анна");

    // A new text closes the query; parameters that keep their names keep their values.
    SetSQL("select name from people where age > :MIN and id <> :other");
    EXPECT_FALSE(query->Active());
    ASSERT_EQ(query->ParamCount(), 2);
    // Matching is case-insensitive, so :MIN keeps the value of the earlier :min, while the new
    // :other starts NULL.
    EXPECT_EQ(query->ParamByName("min")->AsInteger(), 30);
    EXPECT_TRUE(query->ParamByName("other")->IsNull());
    query->Open();
    EXPECT_EQ(query->RecordCount(), 0); // "id <> NULL" is never true

    // With parameter checking off, the list is not rebuilt from the text; it still holds min and
    // other, and Open then fails on :nothere.
    query->SetParamCheck(false);
    SetSQL("select name from people where age > :min and id = :nothere");
    EXPECT_EQ(query->ParamCount(), 2);
    EXPECT_EQ(DbErrorOf([&] { query->Open(); }), "Parameter 'nothere' not found");

    // "?" takes the parameter at its position.
    SetSQL("select name from people where age > ? and age < ?");
    // "?" marks take the parameters by position, whatever their names.
    query->Params()->Clear();
    query->Params()->CreateParam(ftInteger, "lo", ptInput)->SetAsInteger(40);
    EXPECT_EQ(DbErrorOf([&] { query->Open(); }), "No value for parameter 2");
    query->Params()->CreateParam(ftInteger, "hi", ptInput)->SetAsInteger(50);
    // 40 < age < 50 matches only Boris, at 45.
    query->Open();
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Boris");
}

TEST_F(SQLiteTest, ExecSQLCountsRowsAndRefreshSeesThem) {
    SetSQL("select id, name from people order by id");
    query->Open();
    EXPECT_EQ(query->RecordCount(), 3);

    TSQLiteQuery* cmd = new TSQLiteQuery(owner.get());
    cmd->SetConnection(conn);
    cmd->SQL()->SetText("update people set age = :age where age is null or age < :age");
    cmd->ParamByName("age")->SetAsInteger(40);
    // carl (NULL age) and Анна (31) match, so 2 rows change.
    cmd->ExecSQL();
    EXPECT_EQ(cmd->RowsAffected(), 2);
    cmd->SQL()->SetText("insert into people (name) values (:n)");
    cmd->ParamByName("n")->SetAsString("Дмитрий");
    cmd->ExecSQL();
    EXPECT_EQ(cmd->RowsAffected(), 1);
    cmd->SQL()->SetText("delete from people where name = 'carl'");
    cmd->ExecSQL();
    EXPECT_EQ(cmd->RowsAffected(), 1);

    // The open query still shows its old rows until Refresh; after it, Анна, Boris and Дмитрий
    // remain, because carl was deleted.
    query->Last();
    query->Refresh();
    EXPECT_EQ(query->RecordCount(), 3);
    query->Last();
    EXPECT_EQ(query->FieldByName("name")->AsString(), "Дмитрий");
}

// A bookmark names the row it was taken on: a refresh that answers other rows (one put in front)
// or an open again leaves it naming no row, never the row that took its number; a refresh with
// the same answer keeps it.
TEST_F(SQLiteTest, BookmarksNameNoOtherRowAfterARefreshOrAReopen) {
    // In descending order the rows are 3, 2, 1.
    SetSQL("select id, name from people order by id desc");
    query->Open();
    ASSERT_TRUE(query->Locate("id", 2, {}));
    const TBookmark second = query->GetBookmark();
    // The refresh answers the same rows, so the bookmark stays valid.
    query->Refresh();
    ASSERT_TRUE(query->BookmarkValid(second)) << "the same answer";
    query->GotoBookmark(second);
    EXPECT_EQ(query->FieldByName("id")->AsInteger(), 2);

    TSQLiteQuery* cmd = new TSQLiteQuery(owner.get());
    cmd->SetConnection(conn);
    // Id 9 comes first in descending order and shifts every row down by one; the old bookmark must
    // not now name the row that moved into its place.
    cmd->SQL()->SetText("insert into people (id, name) values (9, 'new')");
    cmd->ExecSQL();
    query->Refresh();
    EXPECT_FALSE(query->BookmarkValid(second));
    EXPECT_EQ(DbErrorOf([&] { query->GotoBookmark(second); }), "Record not found");
    ASSERT_TRUE(query->Locate("id", 2, {}));
    const TBookmark again = query->GetBookmark();
    query->First();
    query->GotoBookmark(again);
    EXPECT_EQ(query->FieldByName("id")->AsInteger(), 2);

    query->Close();
    query->Open();
    // Closing and opening again invalidates even a bookmark taken after the refresh.
    EXPECT_FALSE(query->BookmarkValid(again));
}

TEST_F(SQLiteTest, NavigationLocateAndBookmarks) {
    SetSQL("select id, name from people order by id");
    query->Open();
    EXPECT_TRUE(query->Bof());
    EXPECT_EQ(query->RecordCount(), 3);
    // RecNo counts from 1.
    EXPECT_EQ(query->RecNo(), 1);
    std::vector<int> ids;
    for (query->First(); !query->Eof(); query->Next())
        ids.push_back(query->FieldByName("id")->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    query->Prior();
    EXPECT_EQ(query->RecNo(), 2);
    query->Last();
    EXPECT_EQ(query->FieldByName("name")->AsString(), "carl");
    // After Last, Eof is already true on the last row.
    EXPECT_TRUE(query->Eof());

    const TBookmark third = query->GetBookmark();
    query->First();
    const TBookmark first = query->GetBookmark();
    // Bookmarks compare by row order: the first row before the third gives -1, the reverse gives
    // 1.
    EXPECT_EQ(query->CompareBookmarks(first, third), -1);
    EXPECT_EQ(query->CompareBookmarks(third, first), 1);
    EXPECT_TRUE(query->BookmarkValid(third));
    query->GotoBookmark(third);
    EXPECT_EQ(query->FieldByName("id")->AsInteger(), 3);

    // Without options the match is exact, so "ANNA" matches no row.
    EXPECT_TRUE(query->Locate("name", "ANNA", {}) == false);
    // With loCaseInsensitive, Cyrillic letters are folded too, so "АННА" finds Анна.
    EXPECT_TRUE(query->Locate("name", String("АННА"), {loCaseInsensitive}));
    EXPECT_EQ(query->FieldByName("id")->AsInteger(), 1);
    EXPECT_TRUE(query->Locate("name", "Bor", {loPartialKey}));
    EXPECT_EQ(query->RecNo(), 2);
    // A failed Locate leaves the current row where it was.
    EXPECT_FALSE(query->Locate("name", "nobody", {}));
    EXPECT_EQ(query->RecNo(), 2);
    // Several fields are separated by ";", with one value each in a variant array.
    EXPECT_TRUE(query->Locate("id;name", VarArrayOf({3, "carl"}), {}));
    EXPECT_EQ(query->RecNo(), 3);

    query->SetRecNo(1);
    EXPECT_EQ(query->FieldByName("id")->AsInteger(), 1);

    // The query is read-only, so Edit and setting a field's value both raise EDatabaseError.
    EXPECT_FALSE(query->CanModify());
    EXPECT_THROW(query->Edit(), EDatabaseError);
    EXPECT_THROW(query->FieldByName("name")->SetAsString("x"), EDatabaseError);

    SetSQL("select id from people where 1 = 0");
    query->Open();
    EXPECT_TRUE(query->IsEmpty());
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->RecordCount(), 0);
    // RecNo is -1 when there are no rows.
    EXPECT_EQ(query->RecNo(), -1);
}

TEST_F(SQLiteTest, CalculatedFieldsOverTheRows) {
    SetSQL("select id, age from people order by id");
    // The data fields are created from the defs before the calculated field is added, so the
    // dataset has all three fields when it opens.
    query->FieldDefs()->Update();
    for (int i = 0; i < query->FieldDefs()->Count(); ++i)
        query->FieldDefs()->Items(i)->CreateField(query);
    auto* twice = new TIntegerField(query);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(query);
    query->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet* d) {
        TField* age = d->FieldByName("age");
        // carl's age is NULL, so Twice stays NULL on his row.
        if (!age->IsNull()) twice->SetAsInteger(age->AsInteger() * 2);
    });
    query->Open();
    // 31 × 2 = 62 for Анна, then 45 × 2 = 90 for Boris.
    EXPECT_EQ(twice->AsInteger(), 62);
    query->Next();
    EXPECT_EQ(twice->AsInteger(), 90);
    query->Next();
    EXPECT_TRUE(twice->IsNull());
}

TEST_F(SQLiteTest, ClosingOrFreeingTheConnectionReachesTheQueries) {
    SetSQL("select * from people");
    query->Open();
    // The open query is registered with its connection.
    ASSERT_EQ(conn->DataSetCount(), 1);
    conn->Close();
    EXPECT_FALSE(query->Active());
    // Opening the query connects its connection again.
    query->Open(); // reconnects
    EXPECT_TRUE(conn->Connected());

    // Freeing the connection detaches the query and leaves it closed.
    conn->Free();
    EXPECT_EQ(query->Connection(), nullptr);
    EXPECT_FALSE(query->Active());
    // The file can be opened again by another connection and keeps the rows.
    TSQLiteConnection again(nullptr);
    again.SetDatabaseName(path);
    query->SetConnection(&again);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 3);
    // The query lives on after this local connection is destroyed, so it is detached from it
    // first.
    query->SetConnection(nullptr);
}

} // namespace
