// TField (the common part), TFields, TLookupList and the conversions between Variants and
// field buffers.

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>

using namespace DBConsts;

// ---------------------------------------------------------------------------------------------
// Buffer forms

bool FieldValueIsVariant(TFieldType type, bool NativeFormat) {
    switch (type) {
    case ftBytes:
    case ftVarBytes:
        return !NativeFormat;
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
        return true;
    default:
        return IsBlobType(type);
    }
}

namespace {
bool IsZeroTerminatedText(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftGuid || t == ftWideString || t == ftFixedWideChar;
}

template <class T> void PutValue(TValueBuffer& b, T v) {
    b.Put(v);
}

// A wide text cut to a field's size keeps whole characters: a surrogate pair that the cut would
// split is left out whole.
qsizetype WholeUnitsWithin(const char16_t* u, qsizetype length, qsizetype limit) {
    // A limit of zero or below, or one at or past the end, means no cut. Example: length 5, limit
    // 4, with u[3] a high surrogate and u[4] a low one. The cut would split the pair, so the
    // function returns 3.
    if (limit <= 0 || limit >= length) return length;
    return QChar::isHighSurrogate(u[limit - 1]) && QChar::isLowSurrogate(u[limit]) ? limit - 1 : limit;
}

// The text and its terminator, at most Capacity bytes: as long as the value, not the field.
// A text field of size 0 has no bound (SIZE_MAX).
void PutZeroTerminated(TValueBuffer& b, const void* data, size_t bytes, size_t capacity, size_t unit) {
    // The buffer is n bytes of text plus one zero unit, so the terminator is always present. When
    // capacity is no larger than one unit, n is 0 and only the terminator is written. With
    // SIZE_MAX, capacity minus unit is never the smaller of the two, so the whole value is copied.
    const size_t n = std::min(bytes, capacity > unit ? capacity - unit : 0);
    b.Bytes.assign(n + unit, 0);
    std::memcpy(b.Bytes.data(), data, n);
}
} // namespace

namespace {
// The Currency a currency field's buffer carries beside its double: that of a Currency or FMTBcd
// value (an integer a Currency holds is exact as a double, and reads as one as before).
bool CarriedCurrency(const Variant& V, Currency& C) {
    // Only Currency and FMTBcd Variants qualify. Integer Variants are left out on purpose, so they
    // are stored as a plain double with no exact value kept beside it.
    return (V.VType() == varCurrency || V.VType() == varFMTBcd) && ExactCurrencyOf(V, C);
}
} // namespace

bool ExactCurrencyOf(const Variant& V, Currency& C) {
    switch (V.VType()) {
    case varCurrency:
        C = V.AsCurrency();
        return true;
    case varFMTBcd:
        return VariantAccess::Dec(V).TryToCurrency(C);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        // An integer is accepted only within plus or minus INT64_MAX / 10000. Outside that range
        // the function returns false and C is not assigned.
        constexpr Int64 top = INT64_MAX / 10000;
        const Int64 i = V.AsInt64();
        if (i < -top || i > top) return false;
        C = Currency(i);
        return true;
    }
    case varUInt64: {
        const UInt64 u = VariantAccess::UInt(V);
        if (u > UInt64(INT64_MAX / 10000)) return false;
        C = Currency(Int64(u));
        return true;
    }
    default:
        return false;
    }
}

// The layout depends on the field's DataType. Native switches BCD, dates and byte fields to their
// packed forms; otherwise they are stored as a scaled Int64, a double or a Variant. The result is
// false only for a type that is neither listed here nor carried as a Variant.
bool VariantToFieldBuffer(TField* Field, const Variant& V, TValueBuffer& B, bool Native) {
    const TFieldType t = Field->DataType();
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        // A Variant that already holds 8-bit text is taken byte for byte; any other kind is turned
        // into text with VarToStr and then into 8-bit text with ToAnsi.
        AnsiString a = VarIsStr(V) && V.VType() == varString ? V.AsAnsiString() : ToAnsi(VarToStr(V));
        // A field of size 0 sets no limit: the capacity passed below is then SIZE_MAX and the
        // whole value is kept. For Size 5 the capacity is 6 bytes, so "abcdefg" is cut to "abcde"
        // and then gets its terminator.
        if (Field->Size() > 0 && a.size() > Field->Size()) a.truncate(Field->Size());
        PutZeroTerminated(B, a.constData(), size_t(a.size()),
                          Field->Size() > 0 ? size_t(Field->Size()) + 1 : SIZE_MAX, 1);
        return true;
    }
    case ftWideString:
    case ftFixedWideChar: {
        // Example: Size 4 and a 5-unit text whose units 3 and 4 form a surrogate pair. The text is
        // cut to 3 units, then stored as 8 bytes (6 of text, 2 of terminator) within the 10-byte
        // capacity.
        String s = VarToStr(V);
        if (Field->Size() > 0 && s.size() > Field->Size())
            s.truncate(
                WholeUnitsWithin(reinterpret_cast<const char16_t*>(s.utf16()), s.size(), Field->Size()));
        PutZeroTerminated(B, s.utf16(), size_t(s.size()) * 2,
                          Field->Size() > 0 ? (size_t(Field->Size()) + 1) * 2 : SIZE_MAX, 2);
        return true;
    }
    case ftSmallint:
        PutValue<int16_t>(B, int16_t(V.AsInteger()));
        return true;
    case ftWord:
        PutValue<uint16_t>(B, uint16_t(V.AsInteger()));
        return true;
    case ftBoolean:
        // Stored as a 16-bit -1 or 0. On reading, any nonzero value counts as true.
        PutValue<int16_t>(B, V.AsBoolean() ? int16_t(-1) : int16_t(0));
        return true;
    case ftInteger:
    case ftAutoInc:
        PutValue<int32_t>(B, V.AsInteger());
        return true;
    case ftLongWord:
        PutValue<uint32_t>(B, V.AsLongWord());
        return true;
    case ftShortint:
        PutValue<int8_t>(B, int8_t(V.AsInteger()));
        return true;
    case ftByte:
        PutValue<uint8_t>(B, uint8_t(V.AsInteger()));
        return true;
    case ftLargeint:
        PutValue<int64_t>(B, V.AsInt64());
        return true;
    case ftFloat:
        PutValue<double>(B, V.AsDouble());
        return true;
    case ftCurrency: {
        Currency c;
        // The double is always written. Var holds the exact Currency when there is one. Otherwise
        // Var is cleared, so an exact value left by an earlier write cannot be read back against
        // the new double.
        if (CarriedCurrency(V, c)) {
            PutValue<double>(B, c.ToDouble());
            B.Var = Variant(c);
        } else {
            PutValue<double>(B, V.AsDouble());
            B.Var = Variant();
        }
        return true;
    }
    case ftExtended:
        PutValue<long double>(B, V.AsExtended());
        return true;
    case ftSingle:
        PutValue<float>(B, V.AsSingle());
        return true;
    case ftBCD:
        // The native form is a TBcd with precision 32 and the field's Size as its scale. The other
        // form is the Currency's scaled Int64, which FieldBufferToVariant reverses with
        // FromScaled.
        if (Native)
            PutValue<TBcd>(B, CurrToBCD(V.AsCurrency(), 32, Field->Size()));
        else
            PutValue<Int64>(B, V.AsCurrency().Scaled());
        return true;
    case ftFMTBcd:
        PutValue<TBcd>(B, DecimalToBcd(V.AsDecimal()));
        return true;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const TDateTime d = V.AsDateTime();
        // The non-native form is the TDateTime double itself. The native form depends on the type:
        // ftDate stores the time stamp's Date, ftTime stores its Time (each as int32), and
        // ftDateTime stores milliseconds as a double.
        if (!Native) {
            PutValue<double>(B, d);
        } else {
            const TTimeStamp ts = DateTimeToTimeStamp(d);
            if (t == ftDate)
                PutValue<int32_t>(B, ts.Date);
            else if (t == ftTime)
                PutValue<int32_t>(B, ts.Time);
            else
                PutValue<double>(B, TimeStampToMSecs(ts));
        }
        return true;
    }
    case ftTimeStamp:
    case ftOraTimeStamp:
        PutValue<TSQLTimeStamp>(B, DateTimeToSQLTimeStamp(V.AsDateTime()));
        return true;
    case ftBytes:
    case ftVarBytes: {
        // Outside native format the Variant itself is kept in Var, as FieldValueIsVariant reports
        // for these types.
        if (!Native) {
            B.Var = V;
            return true;
        }
        TBytes bytes = VarIsStr(V) ? TBytes(V.AsAnsiString().begin(), V.AsAnsiString().end()) : VarToBytes(V);
        const size_t size = size_t(Field->Size());
        if (bytes.size() > size) bytes.resize(size);
        // Example: Size 4 and bytes {1,2}. For ftBytes the buffer is 01 02 00 00. For ftVarBytes
        // it is a 2-byte length of 2, in host byte order, followed by 01 02 00 00, 6 bytes in all.
        // Longer input was already cut to Size.
        if (t == ftBytes) {
            B.Bytes.assign(size, 0);
            std::copy(bytes.begin(), bytes.end(), B.Bytes.begin());
        } else {
            B.Bytes.assign(size + 2, 0);
            const uint16_t len = uint16_t(bytes.size());
            std::memcpy(B.Bytes.data(), &len, 2);
            std::copy(bytes.begin(), bytes.end(), B.Bytes.begin() + 2);
        }
        return true;
    }
    default:
        // Types that travel as a Variant, such as blobs and variant or interface fields, are
        // stored whole. Any other type not handled above is refused.
        if (FieldValueIsVariant(t, Native)) {
            B.Var = V;
            return true;
        }
        return false;
    }
}

// This reverses VariantToFieldBuffer. It must be called with the same Native flag that wrote the
// buffer, because that flag chooses the layout being read.
bool FieldBufferToVariant(TField* Field, const TValueBuffer& B, Variant& V, bool Native) {
    const TFieldType t = Field->DataType();
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        const char* p = reinterpret_cast<const char*>(B.Bytes.data());
        V = FromAnsi(p, int(B.Bytes.size()));
        return true;
    }
    case ftWideString:
    case ftFixedWideChar: {
        const auto* p = reinterpret_cast<const char16_t*>(B.Bytes.data());
        // The text ends at the first zero unit or at the end of the buffer, whichever comes first.
        // A buffer that was filled to its capacity without a terminator still reads back fully.
        const size_t n = B.Bytes.size() / 2;
        size_t len = 0;
        while (len < n && p[len] != 0)
            ++len;
        V = String::fromUtf16(p, qsizetype(len));
        return true;
    }
    case ftSmallint:
        V = Variant(short(B.Get<int16_t>()));
        return true;
    case ftWord:
        V = Variant((unsigned short)B.Get<uint16_t>());
        return true;
    case ftBoolean:
        V = Variant(B.Get<int16_t>() != 0);
        return true;
    case ftInteger:
    case ftAutoInc:
        V = Variant(int(B.Get<int32_t>()));
        return true;
    case ftLongWord:
        V = Variant(unsigned(B.Get<uint32_t>()));
        return true;
    case ftShortint:
        V = Variant((signed char)B.Get<int8_t>());
        return true;
    case ftByte:
        V = Variant((unsigned char)B.Get<uint8_t>());
        return true;
    case ftLargeint:
        V = Variant((long long)B.Get<int64_t>());
        return true;
    case ftFloat:
        V = Variant(B.Get<double>());
        return true;
    case ftCurrency: {
        // The exact value carried beside the double, unless the bytes were changed without it.
        const double d = B.Get<double>();
        // Example: Var holds Currency 1.5 and the bytes later become 2.0 without Var being
        // updated. Since 1.5 is not 2.0, the plain double 2.0 is returned.
        if (B.Var.VType() == varCurrency && B.Var.AsCurrency().ToDouble() == d)
            V = B.Var;
        else
            V = Variant(d);
        return true;
    }
    case ftExtended:
        V = Variant(B.Get<long double>());
        return true;
    case ftSingle:
        V = Variant(B.Get<float>());
        return true;
    case ftBCD:
        if (Native) {
            Currency c;
            // A TBcd that fits in a Currency comes back as a Currency. One that does not fit comes
            // back as a decimal Variant.
            if (!BCDToCurr(B.Get<TBcd>(), c))
                V = Variant(BcdToDecimal(B.Get<TBcd>()));
            else
                V = Variant(c);
        } else {
            V = Variant(Currency::FromScaled(B.Get<Int64>()));
        }
        return true;
    case ftFMTBcd:
        V = Variant(BcdToDecimal(B.Get<TBcd>()));
        return true;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        if (!Native) {
            V = VarFromDateTime(B.Get<double>());
        } else if (t == ftDate) {
            // The aggregate lists the time first and the date second. So a date buffer becomes
            // time 0 on that day, and a time buffer is read on the fixed day number 693594.
            V = VarFromDateTime(TimeStampToDateTime(TTimeStamp{0, B.Get<int32_t>()}));
        } else if (t == ftTime) {
            V = VarFromDateTime(TimeStampToDateTime(TTimeStamp{B.Get<int32_t>(), 693594}));
        } else {
            V = VarFromDateTime(TimeStampToDateTime(MSecsToTimeStamp(B.Get<double>())));
        }
        return true;
    }
    case ftTimeStamp:
    case ftOraTimeStamp:
        V = VarFromDateTime(SQLTimeStampToDateTime(B.Get<TSQLTimeStamp>()));
        return true;
    case ftBytes:
    case ftVarBytes:
        if (!Native) {
            V = B.Var;
        } else if (t == ftBytes) {
            V = Variant(B.Bytes);
        } else {
            uint16_t len = 0;
            if (B.Bytes.size() >= 2) std::memcpy(&len, B.Bytes.data(), 2);
            // The stored length is limited to the bytes that follow the prefix. For example, a
            // prefix of 10 in a 6-byte buffer yields 4 bytes.
            len = uint16_t(std::min<size_t>(len, B.Bytes.size() >= 2 ? B.Bytes.size() - 2 : 0));
            V = Variant(TBytes(B.Bytes.begin() + 2, B.Bytes.begin() + 2 + len));
        }
        return true;
    default:
        if (FieldValueIsVariant(t, Native)) {
            V = B.Var;
            return true;
        }
        return false;
    }
}

namespace {
// Whether a text comes back unchanged from an 8-bit field buffer of the given size (0: any): it
// fits, holds no NUL (the buffer is zero-terminated) and only ASCII (the same bytes in the code
// page).
bool PassesAnsiBuffer(const String& s, int size) {
    // A null String is refused, as is text longer than a nonzero Size; the caller then takes the
    // full buffer path.
    if (s.isNull() || (size > 0 && s.size() > size)) return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == 0 || u >= 0x80) return false;
    }
    return true;
}
// The 8-bit overload has no null check, so an empty AnsiString passes. Its bytes then come back
// through fromLatin1 unchanged, since all of them are ASCII.
bool PassesAnsiBuffer(const AnsiString& a, int size) {
    if (size > 0 && a.size() > size) return false;
    for (const char c : a)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
} // namespace

// Only 16-bit text and 8-bit text Variants are tried; every other kind returns false so the caller
// converts through a buffer. A negative Size also returns false.
bool StoredTextThroughAnsiBuffer(const Variant& V, int Size, String& Text) {
    if (Size < 0) return false;
    if (V.VType() == varUString && PassesAnsiBuffer(VariantAccess::Str(V), Size)) {
        Text = VariantAccess::Str(V);
        return true;
    }
    if (V.VType() == varString && PassesAnsiBuffer(VariantAccess::Ansi(V), Size)) {
        Text = String::fromLatin1(VariantAccess::Ansi(V));
        return true;
    }
    return false;
}

// The result is the number of units the wide buffer would give back, or -1 when the caller must
// use the buffer instead. Example: Size 3 and the text "ab", NUL, "cd" give n = 3 and a result of
// 2. Empty text, or text that starts with NUL, gives -1.
qsizetype StoredTextThroughWideBuffer(const Variant& V, int Size) {
    // The buffer keeps at most Size units (any number with 0) and ends at the first NUL.
    if (Size < 0 || (V.VType() != varUString && V.VType() != varOleStr)) return -1;
    const String& s = VariantAccess::Str(V);
    if (s.isEmpty()) return -1;
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = WholeUnitsWithin(u, s.size(), Size);
    qsizetype len = 0;
    while (len < n && u[len] != 0)
        ++len;
    return len > 0 ? len : -1;
}

// A Size of zero or below means no limit. Longer text is cut the same way WholeUnitsWithin cuts
// it, so a surrogate pair is never split.
String WideTextWithin(const String& Text, int Size) {
    if (Size <= 0 || Text.size() <= Size) return Text;
    return Text.left(WholeUnitsWithin(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size(), Size));
}

// Each numeric case applies the same narrowing that storing and then reading a buffer would apply.
// Example: ftSmallint given 70000 yields 4464 on either path.
bool StoredValueToFieldVariant(TField* Field, const Variant& V, Variant& Out) {
    // The common kinds skip the buffer; each line gives what the buffer would give back.
    switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        String text;
        if (StoredTextThroughAnsiBuffer(V, Field->Size(), text)) {
            Out = Variant(std::move(text));
            return true;
        }
        break;
    }
    case ftWideString:
    case ftFixedWideChar: {
        const qsizetype len = StoredTextThroughWideBuffer(V, Field->Size());
        if (len < 0) break;
        const String& text = VariantAccess::Str(V);
        // When nothing was cut, the original String is reused instead of taking a copy of its left
        // part.
        Out = len == text.size() ? Variant(text) : Variant(text.left(len));
        return true;
    }
    case ftSmallint:
        Out = Variant(short(int16_t(V.AsInteger())));
        return true;
    case ftWord:
        Out = Variant((unsigned short)uint16_t(V.AsInteger()));
        return true;
    case ftBoolean:
        Out = Variant(V.AsBoolean());
        return true;
    case ftInteger:
    case ftAutoInc:
        Out = Variant(int(V.AsInteger()));
        return true;
    case ftLongWord:
        Out = Variant(unsigned(V.AsLongWord()));
        return true;
    case ftShortint:
        Out = Variant((signed char)int8_t(V.AsInteger()));
        return true;
    case ftByte:
        Out = Variant((unsigned char)uint8_t(V.AsInteger()));
        return true;
    case ftLargeint:
        Out = Variant((long long)V.AsInt64());
        return true;
    case ftFloat:
        Out = Variant(V.AsDouble());
        return true;
    case ftCurrency: {
        Currency c;
        Out = CarriedCurrency(V, c) ? Variant(c) : Variant(V.AsDouble());
        return true;
    }
    case ftSingle:
        Out = Variant(V.AsSingle());
        return true;
    case ftExtended:
        Out = Variant(V.AsExtended());
        return true;
    default:
        break;
    }
    // Any type without a shortcut above does a full round trip through a native buffer, so the
    // result matches what a stored and re-read value would be.
    TValueBuffer b;
    return VariantToFieldBuffer(Field, V, b, true) && FieldBufferToVariant(Field, b, Out, true);
}

bool ReadFieldBuffer(TField* Field, TValueBuffer& b) {
    // AcceptsRef lets GetData answer with b.Ref, a stored Variant, instead of bytes.
    // ReadBufferToVariant handles both kinds of answer. A false result from GetData means the
    // field is null.
    b.AcceptsRef = true;
    if (!Field->GetData(&b, true)) return false;
    // A data set that wrote less than the field's size leaves the rest zero, as in a sized
    // buffer. A text ends where its buffer or its terminator does, so it takes no padding.
    if (!b.Ref && !IsZeroTerminatedText(Field->DataType()) &&
        b.Bytes.size() < size_t(std::max(Field->DataSize(), 0)))
        b.Bytes.resize(size_t(Field->DataSize()), 0);
    return true;
}

bool ReadBufferToVariant(TField* Field, TValueBuffer& b, Variant& Value) {
    // Bytes are converted in native format. A reference is converted through the shortcut first.
    if (!b.Ref) return FieldBufferToVariant(Field, b, Value, true);
    if (StoredValueToFieldVariant(Field, *b.Ref, Value)) return true;
    // No buffer form: the data set answers as it does for a buffer.
    b = TValueBuffer(Field->DataSize());
    return Field->GetData(&b, true) && FieldBufferToVariant(Field, b, Value, true);
}

// The result is false when the field is null or when its type has no conversion.
bool ReadFieldVariant(TField* Field, Variant& Value) {
    TValueBuffer b;
    return ReadFieldBuffer(Field, b) && ReadBufferToVariant(Field, b, Value);
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {
    // Every character starts out valid. IsValidChar reads these bits, and characters above 255
    // depend on all of them being set.
    FValidChars.set();
}

TField::~TField() {
    // This only does work when the field is still attached. BeforeDestruction normally detaches it
    // and clears FDataSet before the destructor runs.
    if (FDataSet) DestructorCleanup(this, [this] { FDataSet->RemoveField(this); });
}

void TField::BeforeDestruction() {
    if (FDataSet) {
        try {
            // The data set is closed before the field is removed from it. FDataSet is then cleared
            // so the destructor does not remove the field a second time.
            FDataSet->Close();
        } catch (...) {
            // The field goes anyway: the failed close is reported, the freeing goes on.
            FDataSet->InternalHandleException();
        }
        FDataSet->RemoveField(this);
        FDataSet = nullptr;
    }
    TComponent::BeforeDestruction();
}

void TField::CheckInactive() {
    if (FDataSet) FDataSet->CheckInactive();
}

void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    // Both the old and the new data set must be inactive. The name checks also run before anything
    // is moved, so a failure leaves the field where it was.
    if (FDataSet) FDataSet->CheckInactive();
    if (ADataSet) {
        ADataSet->CheckInactive();
        // Aggregates are checked against AggFields, and an empty name is allowed for them. Any
        // other kind must have a non-empty name that is unique in Fields, because CheckFieldName
        // raises on either problem.
        if (FFieldKind == fkAggregate) {
            if (!FFieldName.isEmpty() && ADataSet->AggFields()->FindField(FFieldName))
                DatabaseErrorFmt(SDuplicateFieldName, {FFieldName}, ADataSet);
        } else {
            ADataSet->Fields()->CheckFieldName(FFieldName);
        }
    }
    if (FDataSet) FDataSet->RemoveField(this);
    if (ADataSet) ADataSet->AddField(this);
}

void TField::SetFieldName(const String& Value) {
    // The comparison ignores case, so a change of case alone skips the duplicate check, which
    // would otherwise find this same field. The deFieldListChange event below is sent even when
    // the name is unchanged.
    if (FDataSet && AnsiCompareText(Value, FFieldName) != 0) {
        if (FFieldKind == fkAggregate) {
            if (FDataSet->AggFields()->FindField(Value))
                DatabaseErrorFmt(SDuplicateFieldName, {Value}, FDataSet);
        } else {
            FDataSet->Fields()->CheckFieldName(Value);
        }
    }
    FFieldName = Value;
    // A display label equal to the new name is cleared, the same rule SetDisplayLabel applies.
    if (FDisplayLabel == Value) FDisplayLabel.clear();
    if (FDataSet) FDataSet->DataEvent(deFieldListChange, 0);
}

void TField::SetFieldKind(TFieldKind Value) {
    if (FFieldKind == Value) return;
    if (FDataSet) {
        FDataSet->CheckInactive();
        // Moving into or out of the aggregate kind means changing lists. The kind is set between
        // removal and re-adding so that AddField sees the new kind.
        if ((FFieldKind == fkAggregate) != (Value == fkAggregate)) {
            TDataSet* ds = FDataSet;
            ds->RemoveField(this);
            FFieldKind = Value;
            ds->AddField(this);
            return;
        }
    }
    FFieldKind = Value;
}

void TField::SetCalculated(bool Value) {
    // Passing false only changes the kind when it is currently calculated; any other kind is left
    // as it is.
    if (Value)
        SetFieldKind(fkCalculated);
    else if (FFieldKind == fkCalculated)
        SetFieldKind(fkData);
}

void TField::SetLookup(bool Value) {
    if (Value)
        SetFieldKind(fkLookup);
    else if (FFieldKind == fkLookup)
        SetFieldKind(fkData);
}

// The data set must be inactive. The base CheckTypeSize accepts only 0, and field types that allow
// other sizes must override it.
void TField::SetSize(int Value) {
    CheckInactive();
    CheckTypeSize(Value);
    FSize = Value;
}

void TField::CheckTypeSize(int Value) {
    if (Value != 0) DatabaseError(SInvalidFieldSize);
}

int TField::GetDataSize() const {
    return 0;
}

void TField::SetFieldType(TFieldType Value) {
    // A type that AcceptsFieldType refuses is ignored without an error.
    if (AcceptsFieldType(Value)) FDataType = Value;
}

int TField::Index() const {
    return FDataSet ? FDataSet->Fields()->IndexOf(this) : -1;
}

void TField::SetIndex(int Value) {
    // An aggregate has no position in Fields, so the call does nothing for it. For other fields,
    // SetFieldIndex clamps the value into range.
    if (FDataSet && FFieldKind != fkAggregate) FDataSet->Fields()->SetFieldIndex(this, Value);
}

void TField::PropertyChanged(bool LayoutAffected) {
    // Only an active data set is told. LayoutAffected chooses between a layout change and a data
    // set change.
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetDisplayLabel(const String& Value) {
    // A label equal to the field name is stored as empty. The notification is sent only when the
    // stored value actually changes.
    const String v = Value == FFieldName ? String() : Value;
    if (FDisplayLabel != v) {
        FDisplayLabel = v;
        PropertyChanged(true);
    }
}

int TField::DisplayWidth() const {
    // A width of zero or below falls back to the type's default width.
    return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth();
}

void TField::SetDisplayWidth(int Value) {
    if (FDisplayWidth != Value) {
        FDisplayWidth = Value;
        PropertyChanged(true);
    }
}

void TField::SetAlignment(TAlignment Value) {
    if (FAlignment != Value) {
        FAlignment = Value;
        PropertyChanged(false);
    }
}

void TField::SetVisible(bool Value) {
    if (FVisible != Value) {
        FVisible = Value;
        PropertyChanged(true);
    }
}

void TField::SetEditMask(const String& Value) {
    // Unlike the other setters here, this one notifies even when the mask is unchanged.
    FEditMask = Value;
    PropertyChanged(false);
}

void TField::SetReadOnly(bool Value) {
    if (FReadOnly != Value) {
        FReadOnly = Value;
        PropertyChanged(true);
    }
}

// Only fields with a FieldNo above 0 can be modified. In dsSetKey state, only index fields can. In
// any other state, the field must not be read-only and the data set must allow changes.
bool TField::GetCanModify() {
    if (!FDataSet) return false;
    if (FFieldNo > 0) {
        if (FDataSet->State() != dsSetKey) return !FReadOnly && FDataSet->CanModify();
        return FIsIndexField;
    }
    return false;
}

bool TField::IsValidChar(QChar InputChar) {
    const ushort c = InputChar.unicode();
    // Characters up to 255 use their own bit. Any character above 255 is valid only when every bit
    // is set.
    return c < 256 ? FValidChars.test(c) : FValidChars.all();
}

[[noreturn]] void TField::AccessError(const String& TypeName) {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName});
}

// --- lookup ----------------------------------------------------------------------------------

void TField::SetLookupDataSet(TDataSet* Value) {
    if (FLookupDataSet == Value) return;
    CheckInactive();
    // The free notification is moved to the new data set, so Notification can clear the pointer if
    // that data set is freed. Any cached list from the old data set is emptied.
    if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
    FLookupDataSet = Value;
    if (Value) Value->FreeNotification(this);
    if (FLookupList) FLookupList->Clear();
}

void TField::SetLookupKeyFields(const String& Value) {
    CheckInactive();
    FLookupKeyFields = Value;
}

void TField::SetLookupResultField(const String& Value) {
    CheckInactive();
    FLookupResultField = Value;
}

void TField::SetKeyFields(const String& Value) {
    CheckInactive();
    FKeyFields = Value;
}

void TField::SetLookupCache(bool Value) {
    if (FLookupCache == Value) return;
    FLookupCache = Value;
    // Turning the cache on refreshes the list right away, but only for a lookup field whose data
    // set is active. Turning it off keeps the list as it is.
    if (Value && FDataSet && FDataSet->Active() && FFieldKind == fkLookup) RefreshLookupList();
}

TLookupList* TField::LookupList() {
    // The list is created on first use and owned by the field.
    if (!FLookupList) FLookupList = std::make_unique<TLookupList>();
    return FLookupList.get();
}

void TField::ValidateLookupInfo(bool All) {
    // With All set, the lookup data set, lookup key fields and result field must all be given. Key
    // fields are required in every case. Names in the lookup data set are checked only while it is
    // active.
    if ((All && (!FLookupDataSet || FLookupKeyFields.isEmpty() || FLookupResultField.isEmpty())) ||
        FKeyFields.isEmpty())
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, FDataSet);
    if (FDataSet) FDataSet->Fields()->CheckFieldNames(FKeyFields);
    if (All && FLookupDataSet->Active()) {
        FLookupDataSet->Fields()->CheckFieldNames(FLookupKeyFields);
        FLookupDataSet->FieldByName(FLookupResultField);
    }
}

void TField::RefreshLookupList() {
    TLookupList* list = LookupList();
    ValidateLookupInfo(true);
    TDataSet* ds = FLookupDataSet;
    // An inactive lookup data set is opened here and left open afterwards. Controls are disabled
    // while it is scanned and enabled again on both the normal path and the error path.
    if (!ds->Active()) ds->Open();
    ds->DisableControls();
    try {
        list->Clear();
        ds->First();
        while (!ds->Eof()) {
            // Each record adds one entry and duplicate keys are kept, so ValueOfKey returns the
            // first match.
            list->Add(ds->FieldValues(FLookupKeyFields), ds->FieldValues(FLookupResultField));
            ds->Next();
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TField::CalcLookupValue() {
    // When the cache is off and the lookup data set is missing or inactive, no value is set.
    if (FLookupCache)
        SetValue(LookupList()->ValueOfKey(FDataSet->FieldValues(FKeyFields)));
    else if (FLookupDataSet && FLookupDataSet->Active())
        SetValue(
            FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->FieldValues(FKeyFields), FLookupResultField));
}

void TField::Bind(bool Binding) {
    // Binding a lookup field fills the cache or, when there is no cache, only checks the lookup
    // settings. Unbinding does nothing.
    if (FFieldKind == fkLookup && Binding) {
        if (FLookupCache)
            RefreshLookupList();
        else
            ValidateLookupInfo(true);
    }
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // If the lookup data set is freed, the pointer and the cached entries are dropped so neither
    // is used afterwards.
    if (Operation == opRemove && AComponent == FLookupDataSet) {
        FLookupDataSet = nullptr;
        if (FLookupList) FLookupList->Clear();
    }
}

// --- values ----------------------------------------------------------------------------------

bool TField::GetData(TValueBuffer* Buffer, bool NativeFormat) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // While OnValidate runs, a missing value buffer reads as null, and a null Buffer only asks
    // whether a value exists.
    if (FValidating) {
        // Inside OnValidate the field reads the value being written.
        if (!FValueBuffer) return false;
        if (Buffer) *Buffer = *FValueBuffer;
        return true;
    }
    return FDataSet->GetFieldData(this, Buffer, NativeFormat);
}

void TField::SetData(const TValueBuffer* Buffer, bool NativeFormat) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // FValueBuffer points at the incoming buffer while SetFieldData runs, so a Validate and
    // GetData inside that call read the new value. The previous pointer is restored on both the
    // normal and the error path.
    const TValueBuffer* saved = FValueBuffer;
    FValueBuffer = Buffer;
    try {
        FDataSet->SetFieldData(this, Buffer, NativeFormat);
    } catch (...) {
        FValueBuffer = saved;
        throw;
    }
    FValueBuffer = saved;
}

void TField::Validate(const TValueBuffer* Buffer) {
    if (!OnValidate) return;
    // A buffer already set by SetData takes precedence; Buffer is used only when none is set.
    if (!FValueBuffer) FValueBuffer = Buffer;
    FValidating = true;
    try {
        OnValidate(this);
    } catch (...) {
        FValidating = false;
        throw;
    }
    FValidating = false;
}

bool TField::IsNull() {
    return !GetData(nullptr);
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

void TField::DataChanged() {
    // The field's address is passed as the event's argument. FDataSet is assumed to be set here.
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(this));
}

void TField::FocusControl() {
    if (FDataSet && FDataSet->Active()) {
        TField* field = this;
        // The address of a local pointer is passed, so the event receives a pointer to this
        // field's pointer.
        FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&field));
    }
}

void TField::SetAsVariant(const Variant& V) {
    // A null or cleared Variant empties the field; any other value goes to SetVarValue.
    if (VarIsNull(V) || VarIsClear(V))
        Clear();
    else
        SetVarValue(V);
}

// Each base accessor without a conversion raises a field access error through AccessError, naming
// the field and the type.
Variant TField::GetAsVariant() {
    AccessError(QStringLiteral("Variant"));
}
void TField::SetVarValue(const Variant&) {
    AccessError(QStringLiteral("Variant"));
}
String TField::GetAsString() {
    // The class name without its first character, in parentheses. For example, a class named
    // TFooField gives "(FooField)".
    return "(" + ClassName().mid(1) + ")";
}
void TField::SetAsStringValue(const String&) {
    AccessError(QStringLiteral("String"));
}
Integer TField::GetAsInteger() {
    AccessError(QStringLiteral("Integer"));
}
void TField::SetAsIntegerValue(Integer) {
    AccessError(QStringLiteral("Integer"));
}
Int64 TField::GetAsLargeInt() {
    // The base large-integer accessors go through Integer, so SetAsLargeIntValue narrows its value
    // to Integer.
    return GetAsInteger();
}
void TField::SetAsLargeIntValue(Int64 V) {
    SetAsIntegerValue(Integer(V));
}
double TField::GetAsFloat() {
    AccessError(QStringLiteral("Float"));
}
void TField::SetAsFloatValue(double) {
    AccessError(QStringLiteral("Float"));
}
Currency TField::GetAsCurrency() {
    // The base Currency accessors go through double.
    return Currency(GetAsFloat());
}
void TField::SetAsCurrencyValue(Currency V) {
    SetAsFloatValue(V.ToDouble());
}
bool TField::GetAsBoolean() {
    AccessError(QStringLiteral("Boolean"));
}
void TField::SetAsBooleanValue(bool) {
    AccessError(QStringLiteral("Boolean"));
}
TDateTime TField::GetAsDateTime() {
    AccessError(QStringLiteral("DateTime"));
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError(QStringLiteral("DateTime"));
}
TBcd TField::GetAsBCD() {
    AccessError(QStringLiteral("BCD"));
}
void TField::SetAsBCDValue(const TBcd&) {
    AccessError(QStringLiteral("BCD"));
}
TSQLTimeStamp TField::GetAsSQLTimeStamp() {
    AccessError(QStringLiteral("SQLTimeStamp"));
}
void TField::SetAsSQLTimeStampValue(const TSQLTimeStamp&) {
    AccessError(QStringLiteral("SQLTimeStamp"));
}
TBytes TField::GetAsBytes() {
    // The base byte accessors go through 8-bit text, using ToAnsi and FromAnsi.
    const AnsiString a = ToAnsi(GetAsString());
    return TBytes(a.begin(), a.end());
}
void TField::SetAsBytesValue(const TBytes& V) {
    SetAsStringValue(FromAnsi(AnsiString(reinterpret_cast<const char*>(V.data()), qsizetype(V.size()))));
}

void TField::GetText(String& Text, bool) {
    Text = GetAsString();
}
void TField::SetTextValue(const String& Value) {
    SetAsStringValue(Value);
}

String TField::GetDisplayText() {
    // OnGetText replaces GetText entirely. The flag is true for display text and false for edit
    // text.
    String s;
    if (OnGetText)
        OnGetText(this, s, true);
    else
        GetText(s, true);
    return s;
}

String TField::GetEditText() {
    String s;
    if (OnGetText)
        OnGetText(this, s, false);
    else
        GetText(s, false);
    return s;
}

void TField::SetEditText(const String& Value) {
    // OnSetText replaces the normal text conversion entirely.
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetTextValue(Value);
}

Variant TField::GetStateValue(TDataSetState State) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // The data set answers for the given state, as OldValue, CurValue and NewValue below use it.
    return FDataSet->GetStateFieldValue(State, this);
}

Variant TField::OldValue() {
    return GetStateValue(dsOldValue);
}
Variant TField::CurValue() {
    return GetStateValue(dsCurValue);
}
Variant TField::NewValue() {
    return GetStateValue(dsNewValue);
}
void TField::SetNewValue(const Variant& V) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    FDataSet->SetStateFieldValue(dsNewValue, this, V);
}

void TField::Assign(TPersistent* Source) {
    // A null source clears the field. Another field's value is copied. Anything else goes to the
    // base Assign.
    if (!Source) {
        Clear();
        return;
    }
    if (auto* f = dynamic_cast<TField*>(Source)) {
        SetValue(f->Value());
        return;
    }
    TComponent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// TLookupList

void TLookupList::Add(const Variant& AKey, const Variant& AValue) {
    // Entries are appended with no check for duplicates.
    FList.emplace_back(AKey, AValue);
}

Variant TLookupList::ValueOfKey(const Variant& AKey) const {
    // A null or empty key never matches. An array key matches only an array entry with the same
    // bounds and equal elements, and a scalar key never matches an array entry.
    if (VarIsNull(AKey) || VarIsEmpty(AKey)) return Null();
    for (const auto& [key, value] : FList) {
        if (VarIsArray(AKey) && VarIsArray(key)) {
            const int lo = AKey.ArrayLowBound(1), hi = AKey.ArrayHighBound(1);
            if (key.ArrayLowBound(1) != lo || key.ArrayHighBound(1) != hi) continue;
            bool same = true;
            for (int i = lo; i <= hi && same; ++i)
                same = VarSameValue(AKey.ArrayGet({i}), key.ArrayGet({i}));
            if (same) return value;
        } else if (!VarIsArray(key) && VarSameValue(key, AKey)) {
            return value;
        }
    }
    return Null();
}

// ---------------------------------------------------------------------------------------------
// TFields

TFields::~TFields() {
    // The fields are detached but not freed here.
    for (TField* f : FList)
        f->FDataSet = nullptr;
}

TField* TFields::Fields(int Index) const {
    // An index outside 0 to Count() - 1 raises SFieldIndexError.
    if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, FDataSet);
    return FList[size_t(Index)];
}

void TFields::Add(TField* Field) {
    FList.push_back(Field);
    // No name check is made here; SetDataSet checks the name before a field is added.
    Field->FDataSet = FDataSet;
    Changed();
}

void TFields::Remove(TField* Field) {
    auto it = std::find(FList.begin(), FList.end(), Field);
    if (it == FList.end()) return;
    FList.erase(it);
    Field->FDataSet = nullptr;
    Changed();
}

void TFields::Clear() {
    // Fields are freed from last to first. Each is detached before Free, so its own cleanup has no
    // data set to remove itself from.
    while (!FList.empty()) {
        TField* f = FList.back();
        FList.pop_back();
        f->FDataSet = nullptr;
        f->Free();
    }
    Changed();
}

int TFields::IndexOf(const TField* Field) const {
    auto it = std::find(FList.begin(), FList.end(), Field);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

TField* TFields::FindField(const String& FieldName) const {
    // Names match without regard to case, and the first match wins.
    for (TField* f : FList)
        if (AnsiCompareText(f->FieldName(), FieldName) == 0) return f;
    return nullptr;
}

TField* TFields::FieldByName(const String& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
    return f;
}

// Unlike FieldByName, a missing number returns nullptr instead of raising.
TField* TFields::FieldByNumber(int FieldNo) const {
    for (TField* f : FList)
        if (f->FieldNo() == FieldNo) return f;
    return nullptr;
}

// Names are appended, so any entries already in List are kept.
void TFields::GetFieldNames(std::vector<String>& List) const {
    for (TField* f : FList)
        List.push_back(f->FieldName());
}

void TFields::CheckFieldName(const String& FieldName) const {
    if (FieldName.isEmpty()) DatabaseError(SFieldNameMissing, FDataSet);
    if (FindField(FieldName)) DatabaseErrorFmt(SDuplicateFieldName, {FieldName}, FDataSet);
}

void TFields::CheckFieldNames(const String& FieldNames) const {
    // Names are split on ';', trimmed, and empty parts are skipped. Example: "ID; Name;" checks ID
    // and Name, and FieldByName raises for any that does not exist.
    for (const String& part : FieldNames.split(u';')) {
        const String n = Trim(part);
        if (!n.isEmpty()) FieldByName(n);
    }
}

void TFields::SetFieldIndex(TField* Field, int Value) {
    // A field not in the list is ignored. The target is clamped: with 5 fields, 9 becomes 4 and -2
    // becomes 0. A move to the current position does nothing.
    const int cur = IndexOf(Field);
    if (cur < 0) return;
    const int count = Count();
    if (Value < 0) Value = 0;
    if (Value >= count) Value = count - 1;
    if (Value == cur) return;
    FList.erase(FList.begin() + cur);
    FList.insert(FList.begin() + Value, Field);
    Field->PropertyChanged(true);
    Changed();
}

void TFields::Changed() {
    // No list event is sent while the data set is being destroyed. OnChange is still called.
    if (FDataSet && !FDataSet->ComponentState().Contains(csDestroying))
        FDataSet->DataEvent(deFieldListChange, 0);
    if (OnChange) OnChange(this);
}
