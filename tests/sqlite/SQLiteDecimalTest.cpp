// FMTBcd values go to SQLite as it can hold them exactly: whole numbers as integers, others as
// their digits.
#include "lib/sqlite/SQLiteDB.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

Decimal D(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::TryParse(QString::fromLatin1(text), d)) << text;
    return d;
}

} // namespace

TEST(SQLiteDecimal, BoundAsTextOrIntegerDigitForDigit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* conn = new TSQLiteConnection(owner.get());
    conn->SetDatabaseName(dir.filePath("d.db"));
    conn->Open();
    conn->ExecSQL("create table t (id integer primary key, v, w text)");
    struct Case {
        const char* Value;
        const char* Type; // as SQLite holds it
        const char* Text;
    };
    const Case cases[] = {
        {"123456789012.12345678", "text", "123456789012.12345678"},
        {"-0.00000001", "text", "-0.00000001"},
        {"9007199254740993", "integer", "9007199254740993"},
        {"9007199254740993.000", "integer", "9007199254740993"},
        {"123456789012345678901234.5", "text", "123456789012345678901234.5"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        TParams params;
        params.CreateParam(ftInteger, "id", ptInput)->SetAsInteger(++id);
        params.CreateParam(ftFMTBcd, "v", ptInput)->SetValue(Variant(D(c.Value)));
        // A decimal given to a parameter of no exact type is bound exactly all the same.
        params.CreateParam(ftUnknown, "w", ptInput)->SetValue(Variant(D(c.Value)));
        conn->ExecSQL("insert into t (id, v, w) values (:id, :v, :w)", &params);
        auto* q = new TSQLiteQuery(owner.get());
        q->SetConnection(conn);
        q->SQL()->SetText(
            QStringLiteral("select typeof(v) as tv, cast(v as text) as v, w from t where id = %1").arg(id));
        q->Open();
        EXPECT_EQ(q->FieldByName("tv")->AsString().toStdString(), c.Type);
        EXPECT_EQ(q->FieldByName("v")->AsString().toStdString(), c.Text);
        EXPECT_EQ(q->FieldByName("w")->AsString().toStdString(), c.Text);
        q->Free();
    }
}
