#pragma once
// Files another program made: the sqlite3 shell writes them, and the sqlite3 C API reads back
// what they hold, storage class and bytes, without the code under test in between.
//
// Without the shell the test skips, unless KVT_REQUIRE_SQLITE3 is set (scripts/test.sh): then
// it fails.

#include <sqlite3.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

// Runs Sql through the sqlite3 shell on the file Path; answers what went wrong, "missing" when
// there is no shell, or an empty text.
inline QString RunSQLiteShell(const QString& Path, const QString& Sql) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), Path});
    if (!shell.waitForStarted(10000)) return QStringLiteral("missing");
    shell.write(Sql.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(30000)) return QStringLiteral("the sqlite3 shell did not finish");
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0 || !err.isEmpty())
        return QStringLiteral("sqlite3 failed: ") + err;
    return QString();
}

#define SQLITE_SHELL(Path, Sql)                                                                              \
    do {                                                                                                     \
        const QString shellError_ = RunSQLiteShell(Path, Sql);                                               \
        if (shellError_ == QLatin1String("missing")) {                                                       \
            if (std::getenv("KVT_REQUIRE_SQLITE3")) FAIL() << "sqlite3 is missing; run scripts/setup.sh";    \
            GTEST_SKIP() << "the sqlite3 shell is missing";                                                  \
        }                                                                                                    \
        ASSERT_TRUE(shellError_.isEmpty()) << shellError_.toStdString();                                     \
    } while (0)

// The rows Sql answers from the file Path, read with the C API: "|" between rows, "," between
// columns, each value as its storage class and bytes: "integer:5", "real:0x1.8p+0",
// "text:414243" (hex), "blob:00FF", "null".
inline QString StoredValues(const QString& Path, const QString& Sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return QStringLiteral("<cannot open>");
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = Sql.toUtf8();
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("<") + QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(">");
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cols;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    cols << QStringLiteral("integer:%1").arg(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    cols << QStringLiteral("real:") + QString::asprintf("%a", sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const bool text = sqlite3_column_type(stmt, c) == SQLITE_TEXT;
                    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                    const QByteArray bytes(p, sqlite3_column_bytes(stmt, c));
                    cols << (text ? QStringLiteral("text:") : QStringLiteral("blob:")) +
                                QString::fromLatin1(bytes.toHex().toUpper());
                    break;
                }
                default:
                    cols << QStringLiteral("null");
                }
            }
            rows << cols.join(QLatin1Char(','));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rows.join(QLatin1Char('|'));
}
