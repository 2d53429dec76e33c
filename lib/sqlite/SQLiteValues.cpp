// Values between SQLite and the data-set layer: binding parameters, reading columns, field types
// of declared column types, and ISO date-time texts.

#include "lib/sqlite/SQLiteInternal.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

using namespace DBConsts;

namespace sqlite_detail {

// ---------------------------------------------------------------------------------------------
// Text

namespace {
constexpr char16_t FirstByteMark = 0xDC80; // a byte b of 0x80..0xFF reads as 0xDC00 + b

// The length of the valid UTF-8 sequence at p (1..4), or 0 (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF).
int Utf8SequenceAt(const unsigned char* p, qsizetype left) {
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    int n;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (left < n || p[1] < lo || p[1] > hi) return 0;
    for (int i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}
} // namespace

String DecodeText(const char* Bytes, qsizetype Size) {
    if (QByteArrayView(Bytes, Size).isValidUtf8()) return String::fromUtf8(Bytes, Size);
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes);
    String text;
    qsizetype i = 0, run = 0; // the valid bytes from run to i are not taken yet
    while (i < Size) {
        const int n = Utf8SequenceAt(p + i, Size - i);
        if (n > 0) {
            i += n;
            continue;
        }
        text += String::fromUtf8(Bytes + run, i - run);
        text += QChar(char16_t(0xDC00 + p[i]));
        run = ++i;
    }
    text += String::fromUtf8(Bytes + run, Size - run);
    return text;
}

QByteArray EncodeText(const String& Text) {
    const qsizetype n = Text.size();
    const QChar* c = Text.constData();
    auto byteMark = [&](qsizetype i) {
        // A low surrogate of the marks' range with no high surrogate before it.
        return c[i].unicode() >= FirstByteMark && c[i].unicode() <= 0xDCFF &&
               (i == 0 || !c[i - 1].isHighSurrogate());
    };
    qsizetype first = 0;
    while (first < n && !byteMark(first))
        ++first;
    if (first == n) return Text.toUtf8();
    QByteArray bytes = QStringView(c, first).toUtf8();
    qsizetype from = first;
    for (qsizetype i = first; i < n; ++i) {
        if (!byteMark(i)) continue;
        bytes += QStringView(c + from, i - from).toUtf8();
        bytes += char(c[i].unicode() - 0xDC00);
        from = i + 1;
    }
    bytes += QStringView(c + from, n - from).toUtf8();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Dates and times

namespace {
// TDateTime counts days from 1899-12-30, the Julian day number of which is 2415018.5.
constexpr double JulianDayOfZero = 2415018.5;

int BindText(sqlite3_stmt* Stmt, int Index, const String& Text) {
    const QByteArray utf8 = EncodeText(Text);
    return sqlite3_bind_text64(Stmt, Index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

int BindBytes(sqlite3_stmt* Stmt, int Index, const TBytes& Bytes) {
    // A zero-length blob must stay a blob, not become NULL.
    if (Bytes.empty()) return sqlite3_bind_zeroblob(Stmt, Index, 0);
    return sqlite3_bind_blob64(Stmt, Index, Bytes.data(), sqlite3_uint64(Bytes.size()), SQLITE_TRANSIENT);
}

String FormatFraction(Word ms) {
    return ms ? QStringLiteral(".%1").arg(ms, 3, 10, QChar(u'0')) : String();
}
} // namespace

String DateTimeToIso(TDateTime Value, TFieldType DataType) {
    Word y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(Value, y, mo, d);
    DecodeTime(Value, h, mi, s, ms);
    const String date = QStringLiteral("%1-%2-%3")
                            .arg(y, 4, 10, QChar(u'0'))
                            .arg(mo, 2, 10, QChar(u'0'))
                            .arg(d, 2, 10, QChar(u'0'));
    const String time = QStringLiteral("%1:%2:%3")
                            .arg(h, 2, 10, QChar(u'0'))
                            .arg(mi, 2, 10, QChar(u'0'))
                            .arg(s, 2, 10, QChar(u'0')) +
                        FormatFraction(ms);
    if (DataType == ftDate) return date;
    if (DataType == ftTime) return time;
    return date + u' ' + time;
}

bool TryIsoToDateTime(const String& Text, TDateTime& Value) {
    // "YYYY-MM-DD", optionally followed by " " or "T" and a time; or a time alone. A trailing
    // "Z" is accepted (SQLite's own functions write UTC texts without it).
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?(?:(?:^|\s+|T)(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?\s*Z?\s*$)"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0)) return false;
    TDateTime date = 0, time = 0;
    if (m.capturedLength(1) > 0 && !TryEncodeDate(Word(m.captured(1).toInt()), Word(m.captured(2).toInt()),
                                                  Word(m.captured(3).toInt()), date))
        return false;
    if (m.capturedLength(4) > 0) {
        Word ms = 0;
        if (m.capturedLength(7) > 0) ms = Word(m.captured(7).left(3).leftJustified(3, u'0').toInt());
        if (!TryEncodeTime(Word(m.captured(4).toInt()), Word(m.captured(5).toInt()),
                           Word(m.captured(6).toInt()), ms, time))
            return false;
    }
    // Before 1899-12-30 the time part counts away from zero.
    Value = date < 0 ? date - time : date + time;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Binding

namespace {
Variant Int64Value(Int64 V) {
    return Variant(static_cast<long long>(V));
}

Variant DoubleValue(double D) {
    // SQLite keeps a NaN as NULL: the value would be lost while the statement succeeds.
    if (std::isnan(D))
        DatabaseError(
            QStringLiteral("NaN cannot be stored in an SQLite database (it would be kept as NULL)"));
    return Variant(D);
}

Variant BytesValue(const Variant& V) {
    return Variant(VarToBytes(V));
}

// An exact decimal: a whole number in the 64-bit range as an integer, any other as its digits
// ("." as the point), never through a double.
Variant DecimalValue(const Decimal& Value) {
    const Decimal d = Value.Normalized();
    if (d.Scale() == 0 && d.Coef() >= std::numeric_limits<Int64>::min() &&
        d.Coef() <= std::numeric_limits<Int64>::max())
        return Int64Value(Int64(d.Coef()));
    return Variant(d.ToString());
}

// An exact number: an integral one as a 64-bit integer, so that no double rounds it (a key
// past 2^53 finds its own row); a fraction as the REAL SQLite would keep anyway.
Variant ExactNumber(const Variant& V) {
    switch (V.VType()) {
    case varFMTBcd:
        return DecimalValue(VariantAccess::Dec(V));
    case varCurrency: {
        const Currency c = V.AsCurrency();
        if (c.Scaled() % 10000 == 0) return Int64Value(c.Trunc());
        return DoubleValue(c.ToDouble());
    }
    case varDouble:
    case varSingle:
        return DoubleValue(V.AsDouble());
    default:
        break;
    }
    if (VarIsOrdinal(V)) return Int64Value(V.AsInt64());
    if (VarIsStr(V)) {
        bool ok = false;
        const String t = VarToStr(V).trimmed();
        const qlonglong i = t.toLongLong(&ok);
        if (ok) return Int64Value(i);
    }
    return DoubleValue(V.AsDouble());
}
} // namespace

Variant StoredForm(const TSQLiteBindValue& Bind) {
    const Variant& v = Bind.Value;
    if (v.IsNull() || v.IsEmpty()) return Null();
    switch (Bind.DataType) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return Variant(DateTimeToIso(v.AsDateTime(), Bind.DataType));
    case ftBoolean:
        return Int64Value(v.AsBoolean() ? 1 : 0);
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
        return BytesValue(v);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        return Int64Value(v.AsInt64());
    case ftFMTBcd:
        return DecimalValue(v.AsDecimal());
    case ftFloat:
    case ftExtended:
    case ftSingle:
        return DoubleValue(v.AsDouble());
    case ftCurrency:
    case ftBCD:
        return ExactNumber(v);
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
        return Variant(VarToStr(v));
    default:
        break;
    }
    if (v.IsArray()) return BytesValue(v);
    switch (v.VType()) {
    case varBoolean:
        return Int64Value(v.AsBoolean() ? 1 : 0);
    case varDate:
        return Variant(DateTimeToIso(v.AsDateTime(), ftDateTime));
    case varSingle:
    case varDouble:
        return DoubleValue(v.AsDouble());
    case varCurrency:
        return ExactNumber(v);
    case varFMTBcd:
        return DecimalValue(VariantAccess::Dec(v));
    case varUInt64:
        if (v.AsUInt64() > UInt64(std::numeric_limits<Int64>::max()))
            return DoubleValue(double(v.AsUInt64()));
        return Int64Value(Int64(v.AsUInt64()));
    default:
        if (VarIsOrdinal(v)) return Int64Value(v.AsInt64());
        return Variant(VarToStr(v));
    }
}

bool SameStored(const Variant& A, const Variant& B) {
    const bool nullA = A.IsNull() || A.IsEmpty(), nullB = B.IsNull() || B.IsEmpty();
    if (nullA || nullB) return nullA == nullB;
    if (A.IsArray() || B.IsArray()) return A.IsArray() && B.IsArray() && VarToBytes(A) == VarToBytes(B);
    if (A.VType() != B.VType()) return false;
    switch (A.VType()) {
    case varInt64:
        return A.AsInt64() == B.AsInt64();
    case varDouble: {
        const double a = A.AsDouble(), b = B.AsDouble();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case varUString:
        return VariantAccess::Str(A) == VariantAccess::Str(B);
    default:
        return false;
    }
}

int BindValue(sqlite3_stmt* Stmt, int Index, const TSQLiteBindValue& Bind) {
    const Variant v = StoredForm(Bind);
    if (v.IsNull()) return sqlite3_bind_null(Stmt, Index);
    if (v.IsArray()) return BindBytes(Stmt, Index, VarToBytes(v));
    switch (v.VType()) {
    case varInt64:
        return sqlite3_bind_int64(Stmt, Index, v.AsInt64());
    case varDouble:
        return sqlite3_bind_double(Stmt, Index, v.AsDouble());
    default:
        return BindText(Stmt, Index, VarToStr(v));
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

Variant RawColumnValue(sqlite3_stmt* Stmt, int Col) {
    switch (sqlite3_column_type(Stmt, Col)) {
    case SQLITE_INTEGER:
        return Variant(static_cast<long long>(sqlite3_column_int64(Stmt, Col)));
    case SQLITE_FLOAT:
        return Variant(sqlite3_column_double(Stmt, Col));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Col));
        return Variant(DecodeText(p, sqlite3_column_bytes(Stmt, Col)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(Stmt, Col));
        const int n = sqlite3_column_bytes(Stmt, Col);
        return Variant(p ? TBytes(p, p + n) : TBytes());
    }
    default:
        return Null();
    }
}

namespace {
// "NAME(a, b)" → base "NAME", arguments a and b (-1 when absent).
void SplitDecl(const String& DeclType, String& Base, int& Arg1, int& Arg2) {
    const String decl = DeclType.trimmed().toUpper();
    const qsizetype open = decl.indexOf(u'(');
    Base = (open < 0 ? decl : decl.left(open)).simplified();
    Arg1 = Arg2 = -1;
    if (open < 0) return;
    const qsizetype close = decl.indexOf(u')', open);
    const QStringList args = decl.mid(open + 1, close < 0 ? -1 : close - open - 1).split(u',');
    bool ok = false;
    if (args.size() > 0) {
        const int a = args[0].trimmed().toInt(&ok);
        if (ok) Arg1 = a;
    }
    if (args.size() > 1) {
        const int b = args[1].trimmed().toInt(&ok);
        if (ok) Arg2 = b;
    }
}
} // namespace

bool FieldTypeOfDecl(const String& DeclType, TSQLiteColumn& Column) {
    String base;
    int a1 = -1, a2 = -1;
    SplitDecl(DeclType, base, a1, a2);
    Column.Size = 0;
    Column.Precision = 0;
    Column.DeclaredWidth = 0;
    Column.NumericByValues = false;
    if (base.isEmpty()) return false;
    if (base.contains(u"BOOL")) {
        Column.DataType = ftBoolean;
    } else if (base == u"DATE" || base.startsWith(u"DATETIME") || base.startsWith(u"TIMESTAMP")) {
        Column.DataType = ftDateTime;
    } else if (base == u"TIME") {
        Column.DataType = ftTime;
    } else if (base == u"NUMERIC" || base == u"DECIMAL") {
        const int scale = a2 < 0 ? 0 : a2;
        if (scale > 0 && scale <= 4 && a1 > 0 && a1 - scale <= 14) {
            // Up to four decimals and fourteen whole digits fit the platform's BCD field exactly.
            Column.DataType = ftBCD;
            Column.Size = scale;
            Column.Precision = a1;
        } else if (scale == 0) {
            // SQLite keeps the whole numbers of such a column as 64-bit integers: read exactly
            // while every value is one (the values decide, see NumericByValues).
            Column.DataType = ftLargeint;
            Column.NumericByValues = true;
        } else {
            Column.DataType = ftFloat;
        }
    } else if (base.contains(u"INT")) {
        // Whatever the name (INT, SMALLINT, ...), SQLite keeps 64-bit integers in the column.
        Column.DataType = ftLargeint;
    } else if (base.contains(u"CHAR") || base.contains(u"CLOB") || base.contains(u"TEXT")) {
        Column.DataType = ftWideString;
        Column.Size = a1 > 0 ? a1 : 0;
        Column.DeclaredWidth = Column.Size;
    } else if (base.contains(u"BLOB")) {
        Column.DataType = ftBlob;
    } else {
        // REAL, FLOAT, DOUBLE and the other names of numeric affinity.
        Column.DataType = ftFloat;
    }
    return true;
}

void FieldTypeOfValue(const Variant& Raw, TSQLiteColumn& Column) {
    Column.Size = 0;
    Column.Precision = 0;
    switch (Raw.VType()) {
    case varInt64:
        Column.DataType = ftLargeint;
        break;
    case varDouble:
        Column.DataType = ftFloat;
        break;
    default:
        Column.DataType = Raw.IsArray() ? ftBlob : ftWideString;
        break;
    }
}

namespace {
[[noreturn]] void BadValue(const char* Format_, const Variant& Raw, const TSQLiteColumn& Column) {
    DatabaseErrorFmt(String::fromLatin1(Format_), {VarToStr(Raw), Column.Name});
}

String RawText(const Variant& Raw) {
    if (Raw.IsArray()) {
        const TBytes b = VarToBytes(Raw);
        return DecodeText(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    if (Raw.VType() == varDouble) return String::number(Raw.AsDouble(), 'g', QLocale::FloatingPointShortest);
    return VarToStr(Raw);
}

bool TextToDouble(const String& Text, double& Value) {
    bool ok = false;
    Value = Text.trimmed().toDouble(&ok); // SQLite writes numbers with "." whatever the locale
    return ok;
}

Variant ToInteger(const Variant& Raw, const TSQLiteColumn& Column) {
    Int64 v = 0;
    if (Raw.VType() == varInt64) {
        v = Raw.AsInt64();
    } else if (Raw.VType() == varDouble) {
        const double d = Raw.AsDouble();
        if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18)) BadValue(SInvalidIntegerValue, Raw, Column);
        v = Int64(d);
    } else {
        bool ok = false;
        v = RawText(Raw).trimmed().toLongLong(&ok);
        if (!ok) BadValue(SInvalidIntegerValue, Raw, Column);
    }
    if (Column.DataType == ftLargeint) return Variant(static_cast<long long>(v));
    if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
        BadValue(SInvalidIntegerValue, Raw, Column);
    return Variant(Integer(v));
}

// As SQLite holds it: an integer or a text digit for digit, a REAL by its shortest text.
Variant ToDecimal(const Variant& Raw, const TSQLiteColumn& Column) {
    try {
        if (Raw.VType() == varInt64 || Raw.VType() == varDouble) return Variant(Raw.AsDecimal());
        Decimal d;
        if (Decimal::TryParse(RawText(Raw), d)) return Variant(d);
    } catch (const EMathError&) {
    }
    BadValue(SInvalidFloatValue, Raw, Column);
}

// The field keeps four decimals and some 15 whole digits: a whole number or a text is read
// digit for digit and a REAL by its shortest text, then rounded once to four decimals; a value
// past the field's range is named.
Variant ToBCD(const Variant& Raw, const TSQLiteColumn& Column) {
    Decimal d;
    try {
        if (Raw.VType() == varInt64)
            d = Decimal(Raw.AsInt64());
        else if (Raw.VType() == varDouble)
            d = Decimal::FromDouble(Raw.AsDouble());
        else if (!Decimal::TryParse(RawText(Raw), d))
            BadValue(SInvalidFloatValue, Raw, Column);
    } catch (const EMathError&) {
        BadValue("'%s' is out of the range of field '%s'", Raw, Column);
    }
    Currency c;
    if (!d.TryToCurrency(c)) BadValue("'%s' is out of the range of field '%s'", Raw, Column);
    return Variant(c);
}

double ToDouble(const Variant& Raw, const TSQLiteColumn& Column) {
    if (Raw.VType() == varInt64) {
        // A whole number a double cannot hold exactly would be shown and found as another.
        const Int64 i = Raw.AsInt64();
        const double d = double(i);
        if (std::fabs(d) >= 9.2e18 || Int64(d) != i)
            BadValue("'%s' cannot be read exactly as a floating-point value for field '%s'", Raw, Column);
        return d;
    }
    if (Raw.VType() == varDouble) return Raw.AsDouble();
    double d = 0;
    if (!TextToDouble(RawText(Raw), d)) BadValue(SInvalidFloatValue, Raw, Column);
    return d;
}
} // namespace

Variant ConvertValue(const Variant& Raw, const TSQLiteColumn& Column) {
    if (Raw.IsNull() || Raw.IsEmpty()) return Null();
    switch (Column.DataType) {
    case ftLargeint:
    case ftInteger:
        return ToInteger(Raw, Column);
    case ftFloat:
        return Variant(ToDouble(Raw, Column));
    case ftFMTBcd:
        return ToDecimal(Raw, Column);
    case ftBCD:
        return ToBCD(Raw, Column);
    case ftBoolean: {
        if (Raw.VType() == varInt64 || Raw.VType() == varDouble) return Variant(Raw.AsDouble() != 0);
        const String t = RawText(Raw).trimmed().toLower();
        if (t == u"1" || t == u"true" || t == u"t" || t == u"yes") return Variant(true);
        if (t == u"0" || t == u"false" || t == u"f" || t == u"no") return Variant(false);
        BadValue(SInvalidBoolValue, Raw, Column);
    }
    case ftDateTime:
    case ftTime: {
        // Numbers are Julian day numbers, as SQLite's date functions read them.
        if (Raw.VType() == varInt64 || Raw.VType() == varDouble)
            return Variant::FromDate(Raw.AsDouble() - JulianDayOfZero);
        TDateTime d = 0;
        if (!TryIsoToDateTime(RawText(Raw), d)) BadValue(SNotValidValue, Raw, Column);
        return Variant::FromDate(d);
    }
    case ftBlob:
        if (Raw.IsArray()) return Raw;
        {
            const QByteArray bytes = EncodeText(RawText(Raw));
            return Variant(TBytes(bytes.begin(), bytes.end()));
        }
    default:
        return Variant(RawText(Raw));
    }
}

} // namespace sqlite_detail

Variant SQLiteStoredForm(const Variant& Value, TFieldType DataType) {
    return sqlite_detail::StoredForm({Value, DataType});
}

bool SQLiteSameStored(const Variant& A, const Variant& B) {
    return sqlite_detail::SameStored(A, B);
}
