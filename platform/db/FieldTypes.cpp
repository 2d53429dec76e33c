// The typed field classes and the default field-class table.

#include "platform/db/DB.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

using namespace DBConsts;

// Entries are indexed by TFieldType ordinal, so they must stay in the order of the TFieldType enum
// registered further down.
const char* const FieldTypeNames[FieldTypeCount] = {
    "Unknown",    "String",          "SmallInt",      "Integer",     "Word",         "Boolean",
    "Float",      "Currency",        "BCD",           "Date",        "Time",         "DateTime",
    "Bytes",      "VarBytes",        "AutoInc",       "Blob",        "Memo",         "Graphic",
    "FmtMemo",    "ParadoxOle",      "dBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
    "WideString", "Largeint",        "ADT",           "Array",       "Reference",    "DataSet",
    "OraBlob",    "OraClob",         "Variant",       "Interface",   "IDispatch",    "Guid",
    "TimeStamp",  "FMTBcd",          "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
    "LongWord",   "Shortint",        "Byte",          "Extended",    "Connection",   "Params",
    "Stream",     "TimeStampOffset", "Object",        "Single"};

String FieldTypeName(TFieldType t) {
    // An ordinal outside 0..FieldTypeCount-1 gives empty text instead of reading past the table.
    return int(t) >= 0 && int(t) < FieldTypeCount ? QString::fromLatin1(FieldTypeNames[t]) : String();
}

TFieldClass DefaultFieldClass(TFieldType t) {
    // Several types share one class, e.g. ftOraClob gets TMemoField and ftStream gets TBlobField.
    // TFieldDef::CreateField then sets the exact type on the new field. Types with no case here
    // (such as ftADT, ftArray, ftDataSet or ftCursor) give null.
    switch (t) {
    case ftString:
    case ftFixedChar:
        return FieldClassOf<TStringField>();
    case ftSmallint:
        return FieldClassOf<TSmallintField>();
    case ftInteger:
        return FieldClassOf<TIntegerField>();
    case ftWord:
        return FieldClassOf<TWordField>();
    case ftBoolean:
        return FieldClassOf<TBooleanField>();
    case ftFloat:
        return FieldClassOf<TFloatField>();
    case ftCurrency:
        return FieldClassOf<TCurrencyField>();
    case ftBCD:
        return FieldClassOf<TBCDField>();
    case ftDate:
        return FieldClassOf<TDateField>();
    case ftTime:
        return FieldClassOf<TTimeField>();
    case ftDateTime:
        return FieldClassOf<TDateTimeField>();
    case ftBytes:
        return FieldClassOf<TBytesField>();
    case ftVarBytes:
        return FieldClassOf<TVarBytesField>();
    case ftAutoInc:
        return FieldClassOf<TAutoIncField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftStream:
        return FieldClassOf<TBlobField>();
    case ftMemo:
    case ftOraClob:
        return FieldClassOf<TMemoField>();
    case ftGraphic:
        return FieldClassOf<TGraphicField>();
    case ftWideString:
    case ftFixedWideChar:
        return FieldClassOf<TWideStringField>();
    case ftLargeint:
        return FieldClassOf<TLargeintField>();
    case ftVariant:
        return FieldClassOf<TVariantField>();
    case ftInterface:
        return FieldClassOf<TInterfaceField>();
    case ftIDispatch:
        return FieldClassOf<TIDispatchField>();
    case ftGuid:
        return FieldClassOf<TGuidField>();
    case ftTimeStamp:
    case ftOraTimeStamp:
        return FieldClassOf<TSQLTimeStampField>();
    case ftFMTBcd:
        return FieldClassOf<TFMTBCDField>();
    case ftWideMemo:
        return FieldClassOf<TWideMemoField>();
    case ftLongWord:
        return FieldClassOf<TLongWordField>();
    case ftShortint:
        return FieldClassOf<TShortintField>();
    case ftByte:
        return FieldClassOf<TByteField>();
    case ftExtended:
        return FieldClassOf<TExtendedField>();
    case ftSingle:
        return FieldClassOf<TSingleField>();
    default:
        return nullptr;
    }
}

namespace {
// Reads the field's value as the Variant its buffer form stands for.
bool ReadValue(TField* f, Variant& v, bool native) {
    // The native path reads the value directly as a variant. Otherwise the raw data is fetched
    // into a buffer of the field's DataSize and converted. A false result means no value was read.
    if (native) return ReadFieldVariant(f, v);
    TValueBuffer b(f->DataSize());
    if (!f->GetData(&b, native)) return false;
    return FieldBufferToVariant(f, b, v, native);
}

void WriteValue(TField* f, const Variant& v, bool native) {
    // Unsized: the conversion sizes the buffer for the value (a text by its length).
    TValueBuffer b;
    // The converted buffer is written with the same native flag used for the conversion.
    VariantToFieldBuffer(f, v, b, native);
    f->SetData(&b, native);
}

std::bitset<256> Chars(const char* s) {
    // Builds a membership set indexed by byte value, used for a field's FValidChars.
    std::bitset<256> b;
    for (; *s; ++s)
        b.set(static_cast<unsigned char>(*s));
    return b;
}

String ClassDesc(TField* f) {
    String s = f->ClassName();
    // Example: TBlobField becomes "Blob" and then "(Blob)", or "(BLOB)" when the field holds a
    // value. The upper-case form marks a non-null field.
    if (s.startsWith(u'T')) s = s.mid(1);
    if (s.endsWith(QLatin1String("Field"), Qt::CaseInsensitive)) s.chop(5);
    s = "(" + s + ")";
    return f->IsNull() ? s : AnsiUpperCase(s);
}

bool IsBlank(const String& s) {
    // Whitespace-only text counts as blank. The numeric setters clear the field on blank text
    // instead of parsing it.
    return Trim(s).isEmpty();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Strings

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    // The default size 20 matches the published default of Size.
    FSize = 20;
}

bool TStringField::AcceptsFieldType(TFieldType Value) const {
    // Accepts both string kinds and whatever type the field now has, such as ftGuid for a
    // TGuidField.
    return Value == ftString || Value == ftFixedChar || Value == DataType();
}

void TStringField::SetFixedChar(bool Value) {
    FFixedChar = Value;
    // The type switches only between ftString and ftFixedChar. Other types (ftGuid, ftWideString)
    // keep theirs and just get the flag, which still makes reads trim trailing spaces.
    if (DataType() == ftString || DataType() == ftFixedChar) SetDataType(Value ? ftFixedChar : ftString);
}

void TStringField::CheckTypeSize(int Value) {
    // Only negative sizes are rejected; zero passes.
    if (Value < 0) DatabaseError(SInvalidFieldSize);
}

bool TStringField::GetValue(String& Value) {
    TValueBuffer b;
    if (!ReadFieldBuffer(this, b)) return false;
    const TFieldType t = DataType();
    // The text is taken through StoredTextThroughAnsiBuffer with the field's Size only when the
    // buffer lends a value and the type is string, fixed char or GUID. Otherwise, or when that
    // call returns false, the value goes through the variant conversion.
    if (!b.Ref || !(t == ftString || t == ftFixedChar || t == ftGuid) ||
        !StoredTextThroughAnsiBuffer(*b.Ref, Size(), Value)) {
        Variant v;
        if (!ReadBufferToVariant(this, b, v)) return false;
        Value = VarToStr(v);
    }
    // Fixed-width text loses its padding, e.g. "ab   " reads as "ab".
    if (FFixedChar) Value = TrimRight(Value);
    return true;
}

Variant TStringField::GetAsVariant() {
    String s;
    // A null field gives a Null variant, not empty text.
    return GetValue(s) ? Variant(s) : Null();
}

void TStringField::SetVarValue(const Variant& V) {
    SetAsStringValue(VarToStr(V));
}

String TStringField::GetAsString() {
    String s;
    // A null field reads as empty text; the result of GetValue is not needed here.
    GetValue(s);
    return s;
}

void TStringField::SetAsStringValue(const String& V) {
    WriteValue(this, Variant(V), true);
}

Integer TStringField::GetAsInteger() {
    // The numeric getters parse the text with the conversion functions. A null field reaches them
    // as empty text.
    return StrToInt(GetAsString());
}
Int64 TStringField::GetAsLargeInt() {
    return StrToInt64(GetAsString());
}
double TStringField::GetAsFloat() {
    return double(StrToFloat(GetAsString()));
}

bool TStringField::GetAsBoolean() {
    const String s = GetAsString();
    // True only when the first character is one of T, t, Y or y. "yes" gives true, while "1" and
    // empty text give false.
    return !s.isEmpty() && QStringLiteral("TtYy").contains(s[0]);
}

void TStringField::SetAsBooleanValue(bool V) {
    // Stored as "T" or "F", which GetAsBoolean reads back as the same value.
    SetAsStringValue(V ? QStringLiteral("T") : QStringLiteral("F"));
}

TDateTime TStringField::GetAsDateTime() {
    return StrToDateTime(GetAsString());
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftWideString);
}

Variant TWideStringField::GetAsVariant() {
    Variant v;
    // The native read keeps the stored variant's own type.
    return ReadValue(this, v, true) ? v : Null();
}

String TWideStringField::GetAsString() {
    TValueBuffer b;
    if (!ReadFieldBuffer(this, b)) return String();
    // A text lent in the buffer's own value, kept whole by the field buffer, is taken over.
    if (b.Ref == &b.Var) {
        // The length check runs only when the lent value is the buffer's own variant. A negative
        // result, or a length short of the whole string, takes the general ReadBufferToVariant
        // path.
        const qsizetype len = StoredTextThroughWideBuffer(b.Var, Size());
        if (len >= 0 && len == VariantAccess::Str(b.Var).size()) return VariantAccess::TakeStr(b.Var);
    }
    Variant v;
    return ReadBufferToVariant(this, b, v) ? VarToStr(v) : String();
}

void TWideStringField::SetAsStringValue(const String& V) {
    WriteValue(this, Variant(V), true);
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    // The size is 38, the only size CheckTypeSize accepts. That is why CreateField never passes a
    // zero size to a GUID field.
    FSize = 38;
}

void TGuidField::CheckTypeSize(int Value) {
    if (Value != 38) DatabaseError(SInvalidFieldSize);
}

// ---------------------------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {
    // Right justification matches the Alignment default published for numeric fields.
    FAlignment = taRightJustify;
}

void TNumericField::SetDisplayFormat(const String& Value) {
    // This setter and the other format setters notify only on a real change.
    if (FDisplayFormat != Value) {
        FDisplayFormat = Value;
        PropertyChanged(false);
    }
}

void TNumericField::SetEditFormat(const String& Value) {
    if (FEditFormat != Value) {
        FEditFormat = Value;
        PropertyChanged(false);
    }
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftInteger);
    // Integer input accepts only signs and digits.
    FValidChars = Chars("+-0123456789");
}

int TIntegerField::GetDataSize() const {
    switch (DataType()) {
    case ftSmallint:
    case ftWord:
        return 2;
    case ftShortint:
    case ftByte:
        return 1;
    case ftLargeint:
        return 8;
    default:
        // ftInteger, ftAutoInc, ftLongWord and any other type use 4 bytes.
        return 4;
    }
}

Int64 TIntegerField::TypeMin() const {
    switch (DataType()) {
    case ftSmallint:
        return INT16_MIN;
    case ftWord:
    case ftByte:
    case ftLongWord:
        return 0;
    case ftShortint:
        return INT8_MIN;
    case ftLargeint:
        return INT64_MIN;
    default:
        // Types not listed, such as ftInteger and ftAutoInc, get the 32-bit signed range.
        return INT32_MIN;
    }
}

Int64 TIntegerField::TypeMax() const {
    switch (DataType()) {
    case ftSmallint:
        return INT16_MAX;
    case ftWord:
        return UINT16_MAX;
    case ftByte:
        return UINT8_MAX;
    case ftShortint:
        return INT8_MAX;
    case ftLongWord:
        return UINT32_MAX;
    case ftLargeint:
        return INT64_MAX;
    default:
        return INT32_MAX;
    }
}

void TIntegerField::SetMinValue(Int64 Value) {
    FMinValue = Value;
}
void TIntegerField::SetMaxValue(Int64 Value) {
    FMaxValue = Value;
}

void TIntegerField::CheckRange(Int64 Value) {
    Int64 lo = TypeMin(), hi = TypeMax();
    // User bounds apply only when at least one is nonzero, and they can only narrow the type's
    // range. For example, ftSmallint with MinValue -100000 and MaxValue 50 gives lo -32768 and hi
    // 50. Setting only MaxValue leaves MinValue 0, so lo becomes max(type minimum, 0) and
    // negatives are refused.
    if (FMinValue != 0 || FMaxValue != 0) {
        lo = std::max(lo, FMinValue);
        hi = std::min(hi, FMaxValue);
    }
    if (Value < lo || Value > hi)
        DatabaseErrorFmt(SRangeError, {IntToStr(Value), DisplayName(), IntToStr(lo), IntToStr(hi)});
}

bool TIntegerField::GetValue(Int64& Value) {
    TValueBuffer b;
    if (!ReadFieldBuffer(this, b)) return false;
    if (b.Ref) {
        // What the buffer of each width would give back.
        switch (DataType()) {
        case ftInteger:
        case ftAutoInc:
            Value = b.Ref->AsInteger();
            return true;
        case ftLargeint:
            Value = b.Ref->AsInt64();
            return true;
        case ftSmallint:
            Value = int16_t(b.Ref->AsInteger());
            return true;
        case ftWord:
            Value = uint16_t(b.Ref->AsInteger());
            return true;
        default:
            break;
        }
    }
    Variant v;
    if (!ReadBufferToVariant(this, b, v)) return false;
    switch (v.VType()) {
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
        Value = VariantAccess::Int(v); // held sign- or zero-extended
        break;
    default:
        // Non-ordinal variants, such as a double or a string, go through the variant's own Int64
        // conversion.
        Value = v.AsInt64();
    }
    return true;
}

Variant TIntegerField::GetAsVariant() {
    Variant v;
    return ReadValue(this, v, true) ? v : Null();
}

void TIntegerField::SetVarValue(const Variant& V) {
    // Any variant is converted to a 64-bit integer first, so it passes the same range check as a
    // direct assignment.
    SetAsLargeIntValue(V.AsInt64());
}

String TIntegerField::GetAsString() {
    Int64 v;
    return GetValue(v) ? IntToStr(v) : String();
}

void TIntegerField::SetAsStringValue(const String& V) {
    if (IsBlank(V)) {
        Clear();
        return;
    }
    Int64 v;
    // Spaces around the digits are trimmed before parsing; the error message quotes the text as
    // given.
    if (!TryStrToInt64(Trim(V), v)) DatabaseErrorFmt(SInvalidIntegerValue, {V, DisplayName()});
    SetAsLargeIntValue(v);
}

Integer TIntegerField::GetAsInteger() {
    Int64 v;
    // A null field gives 0.
    return GetValue(v) ? Integer(v) : 0;
}

Int64 TIntegerField::GetAsLargeInt() {
    Int64 v;
    return GetValue(v) ? v : 0;
}

void TIntegerField::SetAsLargeIntValue(Int64 V) {
    // The range check runs before the write, so an out-of-range value is never stored.
    CheckRange(V);
    WriteValue(this, Variant((long long)V), true);
}

void TIntegerField::SetAsFloatValue(double V) {
    // NaN, infinities and magnitudes past 9.2e18 (just inside the 64-bit range of about 9.22e18)
    // are refused before Round can overflow.
    if (!std::isfinite(V) || V < -9.2e18 || V > 9.2e18)
        DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(V), DisplayName()});
    SetAsLargeIntValue(Round(V));
}

void TIntegerField::GetText(String& Text, bool DisplayText) {
    Int64 v;
    if (!GetValue(v)) {
        Text.clear();
        return;
    }
    // Display text, or editing with no EditFormat, uses DisplayFormat; otherwise EditFormat is
    // used. With both empty the value is shown by IntToStr. The same choice is made by the float,
    // currency, BCD and FMTBCD fields.
    const String& fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    // Through the decimal a 64-bit integer keeps its nineteenth digit, which a float's 18 cut.
    Text = fmt.isEmpty() ? IntToStr(v) : FormatDecimal(fmt, Decimal(v));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
}
TShortintField::TShortintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftShortint);
}
TByteField::TByteField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftByte);
}
TLongWordField::TLongWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftLongWord);
}
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftAutoInc);
    // Auto-increment fields are also marked as generated by the data set.
    SetAutoGenerateValue(arAutoInc);
}
TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftLargeint);
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
    // Float input also accepts the exponent letter and both separators.
    FValidChars = Chars("+-0123456789Ee.,");
}

int TFloatField::GetDataSize() const {
    // Extended uses the platform's long double size, single uses 4 bytes, and every other type
    // uses 8.
    if (DataType() == ftExtended) return int(sizeof(long double));
    if (DataType() == ftSingle) return 4;
    return 8;
}

bool TFloatField::AcceptsFieldType(TFieldType Value) const {
    // Unlike TStringField, only the field's current type is accepted.
    return Value == DataType();
}

void TFloatField::SetCurrency(bool Value) {
    if (FCurrency != Value) {
        FCurrency = Value;
        PropertyChanged(false);
    }
}

void TFloatField::SetPrecision(int Value) {
    // Precision is clamped to 2..15 (20 becomes 15, 0 becomes 2), and listeners hear only of a
    // change after clamping.
    if (Value < 2) Value = 2;
    if (Value > 15) Value = 15;
    if (FPrecision != Value) {
        FPrecision = Value;
        PropertyChanged(false);
    }
}

bool TFloatField::GetValue(double& Value) {
    TValueBuffer b;
    if (!ReadFieldBuffer(this, b)) return false;
    // Only ftFloat and ftCurrency take the lent double; ftSingle and ftExtended go through the
    // variant.
    if (b.Ref && (DataType() == ftFloat || DataType() == ftCurrency)) {
        Value = b.Ref->AsDouble(); // what the buffer's double gives back
        return true;
    }
    Variant v;
    if (!ReadBufferToVariant(this, b, v)) return false;
    Value = v.AsDouble();
    return true;
}

Variant TFloatField::GetAsVariant() {
    double d;
    return GetValue(d) ? Variant(d) : Null();
}

void TFloatField::SetVarValue(const Variant& V) {
    SetAsFloatValue(V.AsDouble());
}

String TFloatField::GetAsString() {
    double d;
    return GetValue(d) ? FloatToStr(d) : String();
}

void TFloatField::SetAsStringValue(const String& V) {
    if (IsBlank(V)) {
        Clear();
        return;
    }
    Extended e;
    if (!TryStrToFloat(Trim(V), e)) DatabaseErrorFmt(SInvalidFloatValue, {V, DisplayName()});
    SetAsFloatValue(double(e));
}

Integer TFloatField::GetAsInteger() {
    double d;
    return GetValue(d) ? Integer(Round(d)) : 0;
}

Int64 TFloatField::GetAsLargeInt() {
    double d;
    return GetValue(d) ? Round(d) : 0;
}

double TFloatField::GetAsFloat() {
    double d;
    return GetValue(d) ? d : 0;
}

void TFloatField::SetAsFloatValue(double V) {
    // Both bounds zero means no bound. Setting only MaxValue therefore also refuses negatives,
    // since MinValue stays 0.
    if ((FMinValue != 0 || FMaxValue != 0) && (V < FMinValue || V > FMaxValue))
        DatabaseErrorFmt(SFieldRangeError, {V, DisplayName(), FMinValue, FMaxValue});
    WriteValue(this, Variant(V), true);
}

void TFloatField::GetText(String& Text, bool DisplayText) {
    double d;
    if (!GetValue(d)) {
        Text.clear();
        return;
    }
    const String& fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty()) {
        Text = FormatFloat(fmt, d);
    } else if (FCurrency) {
        // The currency flag without a format gives currency style for display and fixed style for
        // editing, both with CurrencyDecimals digits. Plain floats use the general style at
        // FPrecision.
        Text =
            FloatToStrF(d, DisplayText ? ffCurrency : ffFixed, FPrecision, FormatSettings().CurrencyDecimals);
    } else {
        Text = FloatToStrF(d, ffGeneral, FPrecision, 0);
    }
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
    // The currency flag makes GetText use currency formatting when no format is set.
    SetCurrency(true);
}

// Three outcomes are possible. Null means no value. Exact means the stored variant is varCurrency,
// and only C is set. Float means anything else, and only D is set. Callers use whichever output
// matches.
TCurrencyField::TRead TCurrencyField::Read(Currency& C, double& D) {
    Variant v;
    if (!ReadFieldVariant(this, v)) return TRead::Null;
    if (v.VType() == varCurrency) {
        C = v.AsCurrency();
        return TRead::Exact;
    }
    D = v.AsDouble();
    return TRead::Float;
}

bool TCurrencyField::GetValue(Currency& Value) {
    double d = 0;
    switch (Read(Value, d)) {
    case TRead::Null:
        return false;
    case TRead::Float:
        // A value not stored as Currency is converted from its double.
        Value = Currency(d);
        break;
    case TRead::Exact:
        break;
    }
    return true;
}

Variant TCurrencyField::GetAsVariant() {
    Currency c;
    double d = 0;
    switch (Read(c, d)) {
    case TRead::Exact:
        return Variant(c);
    case TRead::Float:
        // The variant keeps the read form: a Currency stays exact, and anything else is returned
        // as a double.
        return Variant(d);
    default:
        return Null();
    }
}

void TCurrencyField::SetVarValue(const Variant& V) {
    Currency c;
    if (ExactCurrencyOf(V, c))
        SetAsCurrencyValue(c);
    else if (VarIsStr(V))
        SetAsStringValue(V.AsString());
    else
        SetAsFloatValue(V.AsDouble()); // a double, or an exact value past the range: refused as one
}

String TCurrencyField::GetAsString() {
    Currency c;
    double d = 0;
    switch (Read(c, d)) {
    case TRead::Exact:
        return CurrToStr(c);
    case TRead::Float:
        return FloatToStr(d);
    default:
        return String();
    }
}

void TCurrencyField::SetAsStringValue(const String& V) {
    Currency c;
    // Surrounding spaces are trimmed before the Currency parse.
    if (!IsBlank(V) && TryStrToCurr(Trim(V), c))
        SetAsCurrencyValue(c);
    else
        TFloatField::SetAsStringValue(V); // blank, or no Currency: as a float field takes it
}

Int64 TCurrencyField::GetAsLargeInt() {
    Currency c;
    double d = 0;
    switch (Read(c, d)) {
    case TRead::Exact:
        // An exact value rounds through Currency; a float one through Round on the double.
        return c.Round();
    case TRead::Float:
        return Round(d);
    default:
        return 0;
    }
}

void TCurrencyField::SetAsLargeIntValue(Int64 V) {
    Currency c;
    // An integer that fits Currency is stored exactly; a larger one takes the float path and its
    // range check.
    if (ExactCurrencyOf(Variant((long long)V), c))
        SetAsCurrencyValue(c);
    else
        SetAsFloatValue(double(V));
}

Currency TCurrencyField::GetAsCurrency() {
    Currency c;
    return GetValue(c) ? c : Currency();
}

void TCurrencyField::SetAsCurrencyValue(Currency V) {
    // The bounds are doubles: the value is compared with them exactly.
    const double lo = MinValue(), hi = MaxValue();
    if ((lo != 0 || hi != 0) && (Variant(V) < Variant(lo) || Variant(V) > Variant(hi)))
        DatabaseErrorFmt(SFieldRangeError, {V.ToDouble(), DisplayName(), lo, hi});
    WriteValue(this, Variant(V), true);
}

void TCurrencyField::GetText(String& Text, bool DisplayText) {
    Currency c;
    double d = 0;
    // A null or non-Currency value uses the float formatting. For null, that clears the text.
    if (Read(c, d) != TRead::Exact) {
        TFloatField::GetText(Text, DisplayText);
        return;
    }
    const String& fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty())
        Text = FormatCurr(fmt, c);
    else if (currency())
        Text = CurrToStrFAsFloat(c, DisplayText ? ffCurrency : ffFixed, Precision(),
                                 FormatSettings().CurrencyDecimals);
    else
        Text = CurrToStrFAsFloat(c, ffGeneral, Precision(), 0);
}
TExtendedField::TExtendedField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftExtended);
}
TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftSingle);
    // Single fields default to 7 digits, inside the 2..15 range SetPrecision enforces.
    SetPrecision(7);
}

// ---------------------------------------------------------------------------------------------
// Boolean

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
    // Index 0 holds the false text and index 1 the true text.
    FTextValues[0] = QString::fromLatin1(STextFalse);
    FTextValues[1] = QString::fromLatin1(STextTrue);
}

void TBooleanField::SetDisplayValues(const String& Value) {
    if (FDisplayValues == Value) return;
    FDisplayValues = Value;
    // Both texts are reset first, so an empty DisplayValues restores the defaults.
    FTextValues[0] = QString::fromLatin1(STextFalse);
    FTextValues[1] = QString::fromLatin1(STextTrue);
    if (!Value.isEmpty()) {
        // The text before ';' is the true text and the rest is the false text. "Yes;No" gives true
        // "Yes" and false "No". "Yes" alone gives true "Yes" and an empty false text.
        const int p = Value.indexOf(u';');
        FTextValues[1] = p < 0 ? Value : Value.left(p);
        FTextValues[0] = p < 0 ? String() : Value.mid(p + 1);
    }
    PropertyChanged(true);
}

int TBooleanField::DefaultDisplayWidth() const {
    // The default width is the longer of the two texts.
    return int(std::max(FTextValues[0].size(), FTextValues[1].size()));
}

bool TBooleanField::GetValue(bool& Value) {
    Variant v;
    if (!ReadValue(this, v, true)) return false;
    Value = v.AsBoolean();
    return true;
}

Variant TBooleanField::GetAsVariant() {
    bool b;
    return GetValue(b) ? Variant(b) : Null();
}

void TBooleanField::SetVarValue(const Variant& V) {
    if (VarIsStr(V))
        SetAsStringValue(V.AsString());
    else
        SetAsBooleanValue(V.AsBoolean());
}

String TBooleanField::GetAsString() {
    bool b;
    return GetValue(b) ? FTextValues[b ? 1 : 0] : String();
}

void TBooleanField::SetAsStringValue(const String& V) {
    const int l = V.size();
    // Empty input means false when the false text is empty, true when only the true text is empty,
    // and clears the field when neither is empty.
    if (l == 0) {
        if (FTextValues[0].isEmpty())
            SetAsBooleanValue(false);
        else if (FTextValues[1].isEmpty())
            SetAsBooleanValue(true);
        else
            Clear();
        return;
    }
    // Input matches when it equals the leading part of a text, case-insensitively, and false is
    // tested first. With "On;Off", "of" gives false and "on" gives true, but "O" also gives false.
    // Input longer than a text never matches it.
    if (AnsiCompareText(V, FTextValues[0].left(l)) == 0)
        SetAsBooleanValue(false);
    else if (AnsiCompareText(V, FTextValues[1].left(l)) == 0)
        SetAsBooleanValue(true);
    else
        DatabaseErrorFmt(SInvalidBoolValue, {V, DisplayName()});
}

bool TBooleanField::GetAsBoolean() {
    bool b;
    return GetValue(b) ? b : false;
}

void TBooleanField::SetAsBooleanValue(bool V) {
    WriteValue(this, Variant(V), true);
}

// ---------------------------------------------------------------------------------------------
// BCD

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    // The default size 4 is the largest CheckTypeSize accepts.
    FSize = 4;
    FValidChars = Chars("+-0123456789.,");
}

void TBCDField::CheckTypeSize(int Value) {
    if (Value < 0 || Value > 4) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool Value) {
    if (FCurrency != Value) {
        FCurrency = Value;
        PropertyChanged(false);
    }
}

void TBCDField::SetPrecision(int Value) {
    // Precision is clamped to 0..32 and stored without a change notification.
    if (Value < 0) Value = 0;
    if (Value > 32) Value = 32;
    FPrecision = Value;
}

bool TBCDField::GetValue(Currency& Value) {
    Variant v;
    // BCD values are read through the non-native buffer path and returned as Currency.
    if (!ReadValue(this, v, false)) return false;
    Value = v.AsCurrency();
    return true;
}

Variant TBCDField::GetAsVariant() {
    Currency c;
    return GetValue(c) ? Variant(c) : Null();
}

void TBCDField::SetVarValue(const Variant& V) {
    SetAsCurrencyValue(V.AsCurrency());
}

String TBCDField::GetAsString() {
    Currency c;
    return GetValue(c) ? CurrToStr(c) : String();
}

void TBCDField::SetAsStringValue(const String& V) {
    if (IsBlank(V)) {
        Clear();
        return;
    }
    Currency c;
    if (!TryStrToCurr(Trim(V), c)) DatabaseErrorFmt(SInvalidFloatValue, {V, DisplayName()});
    SetAsCurrencyValue(c);
}

Currency TBCDField::GetAsCurrency() {
    Currency c;
    return GetValue(c) ? c : Currency();
}

void TBCDField::SetAsCurrencyValue(Currency V) {
    // Both bounds at zero Currency means no bound.
    if ((FMinValue != Currency() || FMaxValue != Currency()) && (V < FMinValue || V > FMaxValue))
        DatabaseErrorFmt(SRangeError,
                         {CurrToStr(V), DisplayName(), CurrToStr(FMinValue), CurrToStr(FMaxValue)});
    // Written non-native, the same form GetValue reads.
    WriteValue(this, Variant(V), false);
}

void TBCDField::SetAsBCDValue(const TBcd& V) {
    Currency c;
    // When BCDToCurr returns false, the value is refused with a field-value error.
    if (!BCDToCurr(V, c)) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    SetAsCurrencyValue(c);
}

void TBCDField::GetText(String& Text, bool DisplayText) {
    Currency c;
    if (!GetValue(c)) {
        Text.clear();
        return;
    }
    const String& fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty())
        Text = FormatCurr(fmt, c);
    else if (FCurrency)
        Text = CurrToStrF(c, DisplayText ? ffCurrency : ffFixed, FormatSettings().CurrencyDecimals);
    else
        Text = CurrToStrF(c, ffGeneral, 0);
}

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFMTBcd);
    // The default size 8 lies within the 0..64 that CheckTypeSize allows.
    FSize = 8;
    FValidChars = Chars("+-0123456789.,");
}

void TFMTBCDField::CheckTypeSize(int Value) {
    if (Value < 0 || Value > 64) DatabaseError(SInvalidFieldSize);
}

void TFMTBCDField::SetCurrency(bool Value) {
    if (FCurrency != Value) {
        FCurrency = Value;
        PropertyChanged(false);
    }
}

void TFMTBCDField::SetPrecision(int Value) {
    // Precision is clamped to 0..64 and stored without a change notification.
    FPrecision = std::clamp(Value, 0, 64);
}

bool TFMTBCDField::GetValue(Decimal& Value) {
    Variant v;
    // A read that yields a null variant also counts as no value. Variants that are not FMTBcd are
    // converted to Decimal.
    if (!ReadValue(this, v, true) || v.IsNull()) return false;
    Value = v.VType() == varFMTBcd ? VariantAccess::Dec(v) : v.AsDecimal();
    return true;
}

void TFMTBCDField::SetAsDecimal(const Decimal& Value) {
    // Precision 0 sets no bound of its own: the decimal's 38 digits are the bound.
    const int scale = std::clamp(Size(), 0, Decimal::MaxScale);
    // Size is the scale and Precision the total digit count. Precision 5 with Size 2 gives 3
    // integer digits, so values run from -999.99 to 999.99. 1234.5 rescales to 1234.50, whose 4
    // integer digits are too many.
    const int intDigits = FPrecision > 0 ? std::max(FPrecision - scale, 0) : Decimal::MaxDigits - scale;
    auto rangeError = [&](const String& text) {
        const String nines =
            String(intDigits, u'9') + (scale > 0 ? String(u'.') + String(scale, u'9') : String());
        // The bounds text shown in the error is built from nines. Precision 2 with Size 2 gives
        // ".99", shown as "0.99". No digits and no scale gives "0".
        const String top = intDigits == 0 && scale == 0 ? QStringLiteral("0")
                           : nines.startsWith(u'.')     ? u'0' + nines
                                                        : nines;
        DatabaseErrorFmt(SRangeError, {text, DisplayName(), u'-' + top, top});
    };
    Decimal d;
    try {
        // A value that cannot be rescaled to the field's scale is reported with the same range
        // error.
        d = Value.Rescaled(scale);
    } catch (const EMathError&) {
        rangeError(Value.ToString());
    }
    if (d.IntegerDigits() > intDigits) rangeError(Value.ToString());
    Decimal lo, hi;
    // Each text bound applies only when non-empty and parsable as a Decimal; otherwise that side
    // is unbounded.
    const bool hasMin = !FMinValue.isEmpty() && Decimal::TryParse(FMinValue, lo);
    const bool hasMax = !FMaxValue.isEmpty() && Decimal::TryParse(FMaxValue, hi);
    if ((hasMin && d < lo) || (hasMax && d > hi))
        DatabaseErrorFmt(SRangeError, {Value.ToString(), DisplayName(), FMinValue, FMaxValue});
    // The rescaled value is stored, so it always carries exactly the field's scale.
    WriteValue(this, Variant(d), true);
}

TBcd TFMTBCDField::GetAsBCD() {
    Decimal d;
    return GetValue(d) ? DecimalToBcd(d) : TBcd();
}

Variant TFMTBCDField::GetAsVariant() {
    Decimal d;
    return GetValue(d) ? Variant(d) : Null();
}

void TFMTBCDField::SetVarValue(const Variant& V) {
    // Strings go through the text parser with its blank handling. A value with no Decimal form
    // gives a field-value error.
    if (VarIsStr(V)) {
        SetAsStringValue(V.AsString());
        return;
    }
    Decimal d;
    try {
        d = V.AsDecimal();
    } catch (const EVariantError&) {
        DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    }
    SetAsDecimal(d);
}

String TFMTBCDField::GetAsString() {
    Decimal d;
    // The text uses the current decimal separator, matching what SetAsStringValue parses.
    return GetValue(d) ? d.ToString(FormatSettings().DecimalSeparator) : String();
}

void TFMTBCDField::SetAsStringValue(const String& V) {
    if (IsBlank(V)) {
        Clear();
        return;
    }
    Decimal d;
    bool ok = false;
    try {
        // A parse that raises is treated the same as one that fails.
        ok = Decimal::TryParse(V, d, FormatSettings().DecimalSeparator);
    } catch (const EMathError&) {
        ok = false;
    }
    if (!ok) DatabaseErrorFmt(SInvalidFloatValue, {V, DisplayName()});
    SetAsDecimal(d);
}

Integer TFMTBCDField::GetAsInteger() {
    const Int64 v = GetAsLargeInt();
    // Values outside the 32-bit range raise an overflow error instead of being narrowed.
    if (v < INT32_MIN || v > INT32_MAX)
        throw EVariantOverflowError(
            QStringLiteral("Overflow while converting variant of type (FMTBcd) into type (Integer)"));
    return Integer(v);
}

Int64 TFMTBCDField::GetAsLargeInt() {
    Decimal d;
    if (!GetValue(d)) return 0;
    try {
        // The integer part comes from Trunc. A Decimal too large for 64 bits turns into an
        // overflow error.
        return d.Trunc();
    } catch (const EMathError&) {
        throw EVariantOverflowError(
            QStringLiteral("Overflow while converting variant of type (FMTBcd) into type (Int64)"));
    }
}

double TFMTBCDField::GetAsFloat() {
    Decimal d;
    return GetValue(d) ? d.ToDouble() : 0;
}

void TFMTBCDField::SetAsFloatValue(double V) {
    Decimal d;
    try {
        // A double with no Decimal form is refused as an invalid float.
        d = Decimal::FromDouble(V);
    } catch (const EMathError&) {
        DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(V), DisplayName()});
    }
    SetAsDecimal(d);
}

Currency TFMTBCDField::GetAsCurrency() {
    Decimal d;
    // The Currency comes from the variant's conversion of the Decimal.
    return GetValue(d) ? Variant(d).AsCurrency() : Currency();
}

void TFMTBCDField::SetAsBCDValue(const TBcd& V) {
    Decimal d;
    try {
        d = BcdToDecimal(V);
    } catch (const EMathError&) {
        DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    }
    SetAsDecimal(d);
}

void TFMTBCDField::GetText(String& Text, bool DisplayText) {
    Decimal d;
    if (!GetValue(d)) {
        Text.clear();
        return;
    }
    const String& fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty())
        Text = FormatDecimal(fmt, d);
    else if (FCurrency)
        Text = DecimalToStrF(d, DisplayText ? ffCurrency : ffFixed,
                             FPrecision > 0 ? FPrecision : Decimal::MaxDigits,
                             FormatSettings().CurrencyDecimals);
    else
        Text = d.ToString(FormatSettings().DecimalSeparator);
}

// ---------------------------------------------------------------------------------------------
// Dates and times

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
}

int TDateTimeField::GetDataSize() const {
    // ftDateTime takes 8 bytes; date and time take 4.
    return DataType() == ftDateTime ? 8 : 4;
}

void TDateTimeField::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat != Value) {
        FDisplayFormat = Value;
        PropertyChanged(false);
    }
}

int TDateTimeField::DefaultDisplayWidth() const {
    // Date and time both default to width 10; a full date-time to 18.
    return DataType() == ftDate ? 10 : DataType() == ftTime ? 10 : 18;
}

bool TDateTimeField::GetValue(TDateTime& Value) {
    // A data set that lends its stored value spares the round trip through the buffer, whose
    // double is that value's date-time.
    TValueBuffer b(DataSize());
    b.AcceptsRef = true;
    if (!GetData(&b, false)) return false;
    if (b.Ref) {
        Value = b.Ref->AsDateTime();
        return true;
    }
    Variant v;
    // Without a lent value, the buffer is converted through the non-native form.
    if (!FieldBufferToVariant(this, b, v, false)) return false;
    Value = v.AsDateTime();
    return true;
}

Variant TDateTimeField::GetAsVariant() {
    TDateTime d;
    return GetValue(d) ? VarFromDateTime(d) : Null();
}

void TDateTimeField::SetVarValue(const Variant& V) {
    if (VarIsStr(V))
        SetAsStringValue(V.AsString());
    else
        SetAsDateTimeValue(V.AsDateTime());
}

TDateTime TDateTimeField::GetAsDateTime() {
    TDateTime d;
    // A null field gives 0.
    return GetValue(d) ? d : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime V) {
    // Written non-native, matching the non-native read in GetValue.
    WriteValue(this, VarFromDateTime(V), false);
}

String TDateTimeField::GetAsString() {
    String s;
    // The text is the edit-form text, so it follows EditFormat rather than DisplayFormat.
    GetText(s, false);
    return s;
}

void TDateTimeField::SetAsStringValue(const String& V) {
    // Only exactly empty text clears the field; whitespace goes to the parser. The parser is
    // chosen by the field's type.
    if (V.isEmpty()) {
        Clear();
        return;
    }
    TDateTime d;
    switch (DataType()) {
    case ftDate:
        d = StrToDate(V);
        break;
    case ftTime:
        d = StrToTime(V);
        break;
    default:
        d = StrToDateTime(V);
        break;
    }
    SetAsDateTimeValue(d);
}

void TDateTimeField::GetText(String& Text, bool DisplayText) {
    TDateTime d;
    if (!GetValue(d)) {
        Text.clear();
        return;
    }
    // DisplayFormat is used only for display text and only when set. Otherwise the per-type edit
    // format applies: ShortDateFormat, LongTimeFormat, or "c".
    Text = FormatDateTime(DisplayText && !FDisplayFormat.isEmpty() ? FDisplayFormat : EditFormat(), d);
}

String TDateTimeField::EditFormat() const {
    if (DataType() == ftDate) return FormatSettings().ShortDateFormat;
    if (DataType() == ftTime) return FormatSettings().LongTimeFormat;
    return QStringLiteral("c");
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftDate);
}
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftTime);
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftTimeStamp);
}

void TSQLTimeStampField::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat != Value) {
        FDisplayFormat = Value;
        PropertyChanged(false);
    }
}

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() {
    TValueBuffer b(DataSize());
    // A null read gives a default-constructed timestamp.
    return GetData(&b, true) ? b.Get<TSQLTimeStamp>() : TSQLTimeStamp();
}

void TSQLTimeStampField::SetAsSQLTimeStampValue(const TSQLTimeStamp& V) {
    TValueBuffer b(DataSize());
    b.Put(V);
    SetData(&b, true);
}

TDateTime TSQLTimeStampField::GetAsDateTime() {
    // A null field gives 0; otherwise the timestamp is converted to a date-time.
    return IsNull() ? 0 : SQLTimeStampToDateTime(GetAsSQLTimeStamp());
}

Variant TSQLTimeStampField::GetAsVariant() {
    return IsNull() ? Null() : VarFromDateTime(GetAsDateTime());
}

void TSQLTimeStampField::SetVarValue(const Variant& V) {
    if (VarIsStr(V))
        SetAsStringValue(V.AsString());
    else
        SetAsDateTimeValue(V.AsDateTime());
}

String TSQLTimeStampField::GetAsString() {
    String s;
    GetText(s, false);
    return s;
}

void TSQLTimeStampField::SetAsStringValue(const String& V) {
    if (V.isEmpty()) {
        Clear();
        return;
    }
    TDateTime d;
    // Text that does not parse as a date-time gives a not-valid-value error quoting it.
    if (!TryStrToDateTime(V, d)) DatabaseErrorFmt(SNotValidValue, {V, DisplayName()});
    SetAsDateTimeValue(d);
}

void TSQLTimeStampField::GetText(String& Text, bool DisplayText) {
    if (IsNull()) {
        Text.clear();
        return;
    }
    // "c" is the format for edit text and for GetAsString, and for display text when no
    // DisplayFormat is set.
    const String fmt = DisplayText && !FDisplayFormat.isEmpty() ? FDisplayFormat : QStringLiteral("c");
    Text = FormatDateTime(fmt, GetAsDateTime());
}

// ---------------------------------------------------------------------------------------------
// Byte arrays

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

void TBinaryField::CheckTypeSize(int Value) {
    // Only a zero size is refused here.
    if (Value == 0) DatabaseError(SInvalidFieldSize);
}

TBytes TBinaryField::GetAsBytes() {
    Variant v;
    return ReadValue(this, v, true) ? VarToBytes(v) : TBytes();
}

void TBinaryField::SetAsBytesValue(const TBytes& V) {
    WriteValue(this, Variant(V), true);
}

Variant TBinaryField::GetAsVariant() {
    Variant v;
    return ReadValue(this, v, true) ? v : Null();
}

void TBinaryField::SetVarValue(const Variant& V) {
    if (VarIsStr(V))
        SetAsStringValue(V.AsString());
    else
        SetAsBytesValue(VarToBytes(V));
}

String TBinaryField::GetAsString() {
    const TBytes b = GetAsBytes();
    // Each byte becomes one ANSI character converted by FromAnsi. SetAsStringValue reverses this
    // with ToAnsi.
    return FromAnsi(AnsiString(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
}

void TBinaryField::SetAsStringValue(const String& V) {
    const AnsiString a = ToAnsi(V);
    SetAsBytesValue(TBytes(a.begin(), a.end()));
}

void TBinaryField::GetText(String& Text, bool) {
    // The text names the class, not the content: "(Bytes)" or "(VarBytes)", upper-cased when a
    // value is present.
    Text = ClassDesc(this);
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    // The default size 16 matches the published Size default.
    FSize = 16;
}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftVarBytes);
    FSize = 16;
}

// ---------------------------------------------------------------------------------------------
// Blobs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

bool TBlobField::AcceptsFieldType(TFieldType Value) const {
    // Any blob type is accepted, as well as ftStream.
    return ::IsBlobType(Value) || Value == ftStream;
}

void TBlobField::SetBlobType(TBlobType Value) {
    // A value that is not a blob type is ignored and the type is kept.
    if (AcceptsFieldType(Value)) SetDataType(Value);
}

bool TBlobField::IsTextBlob() const {
    const TFieldType t = DataType();
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

Variant TBlobField::GetAsVariant() {
    TValueBuffer b;
    // A null or empty stored value reads as Null.
    if (!GetData(&b, true) || VarIsNull(b.Var) || VarIsEmpty(b.Var)) return Null();
    // A wide memo gives a string variant, and other text blobs give the stored variant. A binary
    // blob stored as a string is returned as a byte array.
    if (IsTextBlob()) return DataType() == ftWideMemo ? Variant(VarToStr(b.Var)) : b.Var;
    if (VarIsStr(b.Var)) return Variant(TBytes(b.Var.AsAnsiString().begin(), b.Var.AsAnsiString().end()));
    return b.Var;
}

void TBlobField::SetVarValue(const Variant& V) {
    TValueBuffer b;
    // A wide memo stores Unicode text. Other text blobs store ANSI text, keeping an ANSI variant
    // as it is. Binary blobs turn strings into ANSI and store everything else unchanged.
    if (IsTextBlob())
        b.Var = DataType() == ftWideMemo
                    ? Variant(VarToStr(V))
                    : Variant(V.VType() == varString ? V.AsAnsiString() : ToAnsi(VarToStr(V)));
    else if (VarIsStr(V))
        b.Var = Variant(V.AsAnsiString());
    else
        b.Var = V;
    SetData(&b, true);
    // FModified is set after every write through this setter or SetAsBytesValue.
    FModified = true;
}

TBytes TBlobField::GetAsBytes() {
    TValueBuffer b;
    if (!GetData(&b, true) || VarIsNull(b.Var) || VarIsEmpty(b.Var)) return TBytes();
    // Byte arrays come back as they are and ANSI strings as their raw bytes. A wide memo gives its
    // UTF-16 code units in host byte order, 2 bytes per character, so "Ab" gives 4 bytes. Any
    // other text is converted with ToAnsi.
    if (VarIsArray(b.Var)) return VarToBytes(b.Var);
    if (b.Var.VType() == varString) {
        const AnsiString a = b.Var.AsAnsiString();
        return TBytes(a.begin(), a.end());
    }
    const String s = VarToStr(b.Var);
    if (DataType() == ftWideMemo) {
        const auto* p = reinterpret_cast<const uint8_t*>(s.utf16());
        return TBytes(p, p + s.size() * 2);
    }
    const AnsiString a = ToAnsi(s);
    return TBytes(a.begin(), a.end());
}

void TBlobField::SetAsBytesValue(const TBytes& V) {
    // This reverses GetAsBytes. For a wide memo, bytes are taken in pairs as UTF-16, so an odd
    // trailing byte is dropped.
    if (DataType() == ftWideMemo) {
        SetVarValue(
            Variant(String::fromUtf16(reinterpret_cast<const char16_t*>(V.data()), qsizetype(V.size() / 2))));
    } else if (IsTextBlob()) {
        SetVarValue(Variant(AnsiString(reinterpret_cast<const char*>(V.data()), qsizetype(V.size()))));
    } else {
        TValueBuffer b;
        b.Var = Variant(V);
        SetData(&b, true);
        FModified = true;
    }
}

String TBlobField::GetAsString() {
    TValueBuffer b;
    if (!GetData(&b, true) || VarIsNull(b.Var) || VarIsEmpty(b.Var)) return String();
    // Array contents are read as ANSI text.
    if (VarIsArray(b.Var)) {
        const TBytes bytes = VarToBytes(b.Var);
        return FromAnsi(AnsiString(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    return VarToStr(b.Var);
}

void TBlobField::SetAsStringValue(const String& V) {
    // Empty text clears a binary blob but stores an empty text in a text blob.
    if (V.isEmpty() && !IsTextBlob()) {
        Clear();
        return;
    }
    SetVarValue(Variant(V));
}

void TBlobField::GetText(String& Text, bool) {
    // The same class name text as byte fields, e.g. "(Memo)", "(WideMemo)" or "(Graphic)".
    Text = ClassDesc(this);
}

int TBlobField::BlobSize() {
    // The whole content is read to count its bytes; a wide memo counts 2 per character.
    return int(GetAsBytes().size());
}

void TBlobField::LoadFromStream(TStream* Stream) {
    // The stream is always rewound and read whole, whatever its position was. An empty stream
    // stores empty bytes.
    Stream->SetPosition(0);
    TBytes bytes(size_t(Stream->Size()));
    if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), Integer(bytes.size()));
    SetAsBytesValue(bytes);
}

void TBlobField::SaveToStream(TStream* Stream) {
    const TBytes bytes = GetAsBytes();
    // The content is written at the stream's current position; empty content writes nothing.
    if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), Integer(bytes.size()));
}

void TBlobField::LoadFromFile(const String& FileName) {
    TMemoryStream s;
    s.LoadFromFile(FileName);
    LoadFromStream(&s);
}

void TBlobField::SaveToFile(const String& FileName) {
    TMemoryStream s;
    SaveToStream(&s);
    s.SaveToFile(FileName);
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftMemo);
}
TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftWideMemo);
}
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftGraphic);
}

// ---------------------------------------------------------------------------------------------
// Variants, interfaces and aggregates

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftVariant);
}

Variant TVariantField::GetAsVariant() {
    TValueBuffer b;
    // An empty stored value reads as Null; any other value, including Null, comes back unchanged.
    if (!GetData(&b, true) || VarIsEmpty(b.Var)) return Null();
    return b.Var;
}

void TVariantField::SetVarValue(const Variant& V) {
    TValueBuffer b;
    b.Var = V;
    // The variant is stored as it is, with no type conversion.
    SetData(&b, true);
}

TInterfaceField::TInterfaceField(TComponent* AOwner) : TVariantField(AOwner) {
    SetDataType(ftInterface);
}
TIDispatchField::TIDispatchField(TComponent* AOwner) : TInterfaceField(AOwner) {
    SetDataType(ftIDispatch);
}

TAggregateField::TAggregateField(TComponent* AOwner) : TField(AOwner) {
    // Aggregate fields hold no stored data of their own; their value comes from the data set.
    SetFieldKind(fkAggregate);
    SetDataType(ftUnknown);
}

void TAggregateField::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    // A change asks the data set to reset the aggregate; without a data set the value is only
    // stored.
    if (DataSet()) DataSet()->ResetAggField(this);
}

void TAggregateField::SetExpression(const String& Value) {
    if (FExpression == Value) return;
    FExpression = Value;
    if (DataSet()) DataSet()->ResetAggField(this);
}

void TAggregateField::SetCurrency(bool Value) {
    if (FCurrency != Value) {
        FCurrency = Value;
        PropertyChanged(false);
    }
}

void TAggregateField::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat != Value) {
        FDisplayFormat = Value;
        PropertyChanged(false);
    }
}

Variant TAggregateField::GetAsVariant() {
    // Without an active data set the aggregate is Null.
    if (!DataSet() || !DataSet()->Active()) return Null();
    return DataSet()->GetAggregateValue(this);
}

Currency TAggregateField::GetAsCurrency() {
    const Variant v = GetAsVariant();
    if (VarIsNull(v) || VarIsEmpty(v)) return Currency();
    Currency c;
    if (ExactCurrencyOf(v, c)) return c;
    // An exact result past the Currency range.
    if (v.VType() == varFMTBcd || (VarIsOrdinal(v) && v.VType() != varBoolean))
        DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    return TField::GetAsCurrency();
}

String TAggregateField::GetAsString() {
    return VarToStr(GetAsVariant());
}

void TAggregateField::GetText(String& Text, bool) {
    const Variant v = GetAsVariant();
    if (VarIsNull(v) || VarIsEmpty(v)) {
        Text.clear();
        return;
    }
    // The order matters. A display format comes first: Decimal for FMTBcd, FormatCurr for
    // Currency, Decimal for integers so every digit survives, and extended floats for the rest.
    // The currency flag comes next, then dates with a format, and VarToStr otherwise. Booleans
    // count as numeric here but never take the integer branches.
    if (v.VType() == varFMTBcd && !FDisplayFormat.isEmpty())
        Text = FormatDecimal(FDisplayFormat, VariantAccess::Dec(v));
    else if (VarIsNumeric(v) && !FDisplayFormat.isEmpty())
        Text = v.VType() == varCurrency ? FormatCurr(FDisplayFormat, v.AsCurrency())
               : VarIsOrdinal(v) && v.VType() != varBoolean ? FormatDecimal(FDisplayFormat, v.AsDecimal())
                                        : FormatFloat(FDisplayFormat, v.AsExtended());
    else if (v.VType() == varFMTBcd && FCurrency)
        Text = DecimalToStrF(VariantAccess::Dec(v), ffCurrency, Decimal::MaxDigits,
                             FormatSettings().CurrencyDecimals);
    else if (VarIsOrdinal(v) && v.VType() != varBoolean && FCurrency)
        // A whole number shows all its digits, which a float's precision would cut.
        Text = DecimalToStrF(v.AsDecimal(), ffCurrency, Decimal::MaxDigits, FormatSettings().CurrencyDecimals);
    else if (v.VType() == varCurrency && FCurrency)
        Text = CurrToStrF(v.AsCurrency(), ffCurrency, FormatSettings().CurrencyDecimals);
    else if (VarIsNumeric(v) && FCurrency)
        Text = FloatToStrF(v.AsExtended(), ffCurrency, FPrecision, FormatSettings().CurrencyDecimals);
    else if (v.VType() == varDate && !FDisplayFormat.isEmpty())
        Text = FormatDateTime(FDisplayFormat, v.AsDateTime());
    else
        Text = VarToStr(v);
}

// ---------------------------------------------------------------------------------------------
// Published properties and class registration (component streams create fields by class name)

KVT_ENUM_TYPE(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate)
KVT_ENUM_TYPE(TAlignment, taLeftJustify, taRightJustify, taCenter)
KVT_ENUM_TYPE(TAutoRefreshFlag, arNone, arAutoInc, arDefault)
KVT_ENUM_TYPE(TProviderFlag, pfInUpdate, pfInWhere, pfInKey, pfHidden, pfRefreshOnInsert, pfRefreshOnUpdate)
KVT_ENUM_TYPE(TFieldType, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
              ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
              ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
              ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
              ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
              ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
              ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle)

KVT_PUBLISHED(TField) {
    P.Prop("Alignment", &TField::Alignment, &TField::SetAlignment).Default(taLeftJustify);
    P.Prop("AutoGenerateValue", &TField::AutoGenerateValue, &TField::SetAutoGenerateValue).Default(arNone);
    P.Prop("CustomConstraint", &TField::CustomConstraint, &TField::SetCustomConstraint);
    P.Prop("ConstraintErrorMessage", &TField::ConstraintErrorMessage, &TField::SetConstraintErrorMessage);
    P.Prop("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression);
    // DisplayLabel and DisplayWidth are written only when their Stored predicates say so.
    P.Prop("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
        .Stored(&TField::DisplayLabelStored);
    P.Prop("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth)
        .Stored(&TField::DisplayWidthStored);
    P.Prop("EditMask", &TField::EditMask, &TField::SetEditMask);
    P.Prop("FieldKind", &TField::FieldKind, &TField::SetFieldKind).Default(fkData);
    P.Prop("FieldName", &TField::FieldName, &TField::SetFieldName);
    P.Prop("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
    P.Prop("LookupCache", &TField::LookupCache, &TField::SetLookupCache).Default(false);
    P.Prop("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
    P.Prop("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
    P.Prop("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
    P.Prop("Origin", &TField::Origin, &TField::SetOrigin);
    P.Prop("ProviderFlags", &TField::ProviderFlags, &TField::SetProviderFlags)
        .Default(TProviderFlags{pfInUpdate, pfInWhere});
    P.Prop("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
    P.Prop("Required", &TField::Required, &TField::SetRequired).Default(false);
    P.Prop("Visible", &TField::Visible, &TField::SetVisible).Default(true);
}
KVT_PUBLISHED(TStringField) {
    P.Prop("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar).Default(false);
    // The default 20 matches the size TStringField's constructor sets.
    P.Prop("Size", &TStringField::Size, &TStringField::SetSize).Default(20);
    P.Prop("Transliterate", &TStringField::Transliterate, &TStringField::SetTransliterate).Default(true);
}
KVT_PUBLISHED(TNumericField) {
    // Alignment is redeclared so its default matches the right justification set by
    // TNumericField's constructor.
    P.Prop("Alignment", &TNumericField::Alignment, &TNumericField::SetAlignment).Default(taRightJustify);
    P.Prop("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
    P.Prop("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
}
KVT_PUBLISHED(TIntegerField) {
    P.Prop("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue).Default(0);
    P.Prop("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue).Default(0);
}
KVT_PUBLISHED(TFloatField) {
    P.Prop("currency", &TFloatField::currency, &TFloatField::SetCurrency).Default(false);
    P.Prop("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
    P.Prop("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue);
    // The default 15 is the top of the range TFloatField::SetPrecision clamps to.
    P.Prop("Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15);
}
KVT_PUBLISHED(TBooleanField) {
    P.Prop("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}
KVT_PUBLISHED(TBCDField) {
    P.Prop("currency", &TBCDField::currency, &TBCDField::SetCurrency).Default(false);
    P.Prop("MaxValue", &TBCDField::MaxValue, &TBCDField::SetMaxValue);
    P.Prop("MinValue", &TBCDField::MinValue, &TBCDField::SetMinValue);
    P.Prop("Precision", &TBCDField::Precision, &TBCDField::SetPrecision).Default(0);
    // The default size 4 matches TBCDField's constructor and is the largest CheckTypeSize accepts.
    P.Prop("Size", &TBCDField::Size, &TBCDField::SetSize).Default(4);
}
KVT_PUBLISHED(TFMTBCDField) {
    P.Prop("currency", &TFMTBCDField::currency, &TFMTBCDField::SetCurrency).Default(false);
    P.Prop("MaxValue", &TFMTBCDField::MaxValue, &TFMTBCDField::SetMaxValue);
    P.Prop("MinValue", &TFMTBCDField::MinValue, &TFMTBCDField::SetMinValue);
    // The published default is 15, though SetPrecision accepts up to 64.
    P.Prop("Precision", &TFMTBCDField::Precision, &TFMTBCDField::SetPrecision).Default(15);
    P.Prop("Size", &TFMTBCDField::Size, &TFMTBCDField::SetSize).Default(8);
}
KVT_PUBLISHED(TDateTimeField) {
    P.Prop("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}
KVT_PUBLISHED(TSQLTimeStampField) {
    P.Prop("DisplayFormat", &TSQLTimeStampField::DisplayFormat, &TSQLTimeStampField::SetDisplayFormat);
}
KVT_PUBLISHED(TBinaryField) {
    // The default 16 matches the sizes set by the TBytesField and TVarBytesField constructors.
    P.Prop("Size", &TBinaryField::Size, &TBinaryField::SetSize).Default(16);
}
KVT_PUBLISHED(TBlobField) {
    P.Prop("BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType);
    P.Prop("GraphicHeader", &TBlobField::GraphicHeader, &TBlobField::SetGraphicHeader).Default(true);
    P.Prop("Size", &TBlobField::Size, &TBlobField::SetSize).Default(0);
}
KVT_PUBLISHED(TMemoField) {
    P.Prop("Transliterate", &TMemoField::Transliterate, &TMemoField::SetTransliterate).Default(true);
}
KVT_PUBLISHED(TAggregateField) {
    P.Prop("Active", &TAggregateField::Active, &TAggregateField::SetActive).Default(false);
    P.Prop("currency", &TAggregateField::currency, &TAggregateField::SetCurrency).Default(false);
    P.Prop("DisplayFormat", &TAggregateField::DisplayFormat, &TAggregateField::SetDisplayFormat);
    P.Prop("Expression", &TAggregateField::Expression, &TAggregateField::SetExpression);
    P.Prop("GroupingLevel", &TAggregateField::GroupingLevel, &TAggregateField::SetGroupingLevel).Default(0);
    P.Prop("IndexName", &TAggregateField::IndexName, &TAggregateField::SetIndexName);
    P.Prop("Precision", &TAggregateField::Precision, &TAggregateField::SetPrecision).Default(15);
}

// Each class a component stream names must appear here to be created from its class name.
KVT_REGISTER_CLASS(TStringField)
KVT_REGISTER_CLASS(TWideStringField)
KVT_REGISTER_CLASS(TGuidField)
KVT_REGISTER_CLASS(TIntegerField)
KVT_REGISTER_CLASS(TSmallintField)
KVT_REGISTER_CLASS(TWordField)
KVT_REGISTER_CLASS(TShortintField)
KVT_REGISTER_CLASS(TByteField)
KVT_REGISTER_CLASS(TLongWordField)
KVT_REGISTER_CLASS(TAutoIncField)
KVT_REGISTER_CLASS(TLargeintField)
KVT_REGISTER_CLASS(TFloatField)
KVT_REGISTER_CLASS(TCurrencyField)
KVT_REGISTER_CLASS(TExtendedField)
KVT_REGISTER_CLASS(TSingleField)
KVT_REGISTER_CLASS(TBooleanField)
KVT_REGISTER_CLASS(TBCDField)
KVT_REGISTER_CLASS(TFMTBCDField)
KVT_REGISTER_CLASS(TDateTimeField)
KVT_REGISTER_CLASS(TDateField)
KVT_REGISTER_CLASS(TTimeField)
KVT_REGISTER_CLASS(TSQLTimeStampField)
KVT_REGISTER_CLASS(TBytesField)
KVT_REGISTER_CLASS(TVarBytesField)
KVT_REGISTER_CLASS(TBlobField)
KVT_REGISTER_CLASS(TMemoField)
KVT_REGISTER_CLASS(TWideMemoField)
KVT_REGISTER_CLASS(TGraphicField)
KVT_REGISTER_CLASS(TVariantField)
KVT_REGISTER_CLASS(TInterfaceField)
KVT_REGISTER_CLASS(TIDispatchField)
KVT_REGISTER_CLASS(TAggregateField)

// The items of a data set's stored definitions and parameters.
KVT_ENUM_TYPE(TFieldAttribute, faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed)
KVT_ENUM_TYPE(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression,
              ixNonMaintained)
KVT_ENUM_TYPE(TParamType, ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult)

KVT_PUBLISHED(TFieldDef) {
    P.Prop("Name", &TFieldDef::Name, &TFieldDef::SetName);
    P.Prop("Attributes", &TFieldDef::Attributes, &TFieldDef::SetAttributes).Default(TFieldAttributes{});
    P.Prop("DataType", &TFieldDef::DataType, &TFieldDef::SetDataType).Default(ftUnknown);
    P.Prop("Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision).Default(0);
    P.Prop("Size", &TFieldDef::Size, &TFieldDef::SetSize).Default(0);
}

KVT_PUBLISHED(TIndexDef) {
    P.Prop("Name", &TIndexDef::Name, &TIndexDef::SetName);
    P.Prop("CaseInsFields", &TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields);
    P.Prop("DescFields", &TIndexDef::DescFields, &TIndexDef::SetDescFields);
    P.Prop("Expression", &TIndexDef::Expression, &TIndexDef::SetExpression);
    P.Prop("Fields", &TIndexDef::Fields, &TIndexDef::SetFields);
    P.Prop("Options", &TIndexDef::Options, &TIndexDef::SetOptions).Default(TIndexOptions{});
    P.Prop("Source", &TIndexDef::Source, &TIndexDef::SetSource);
    P.Prop("GroupingLevel", &TIndexDef::GroupingLevel, &TIndexDef::SetGroupingLevel).Default(0);
}

KVT_PUBLISHED(TParam) {
    P.Prop("DataType", &TParam::DataType, &TParam::SetDataType).Default(ftUnknown);
    P.Prop("Precision", &TParam::Precision, &TParam::SetPrecision).Default(0);
    P.Prop("NumericScale", &TParam::NumericScale, &TParam::SetNumericScale).Default(0);
    P.Prop("Name", &TParam::Name, &TParam::SetName);
    P.Prop("ParamType", &TParam::ParamType, &TParam::SetParamType).Default(ptUnknown);
    P.Prop("Size", &TParam::Size, &TParam::SetSize).Default(0);
    // Value is published through lambdas that take and hand on the variant by value.
    P.Prop(
        "Value", [](TParam* p) { return p->Value(); }, [](TParam* p, Variant v) { p->SetValue(v); });
}
