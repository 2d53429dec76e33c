// Field structure, typed data fields and the auto-increment counter.
#include "lib/memtable/MemTableDataEh.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QUuid>

namespace {
// Each call gives a fresh random identifier as upper-case text in braces. Every field takes one
// when constructed, and Assign (which goes through AssignStructure) matches old and new fields by
// it rather than by name.
String NewGUIDText() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}
// Raises the list error for an index outside 0..Count()-1. It is marked noreturn, so DataFields
// indexes the list directly once the check has passed.
[[noreturn]] void ListIndexError(int Index) {
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
}
// These types are streamed as raw length-prefixed bytes by WriteDataToWriter and
// ReadDataFromReader. Every other type goes through the writer's variant form, or nil for a null.
bool IsBinaryFieldType(TFieldType t) {
    switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
        return true;
    default:
        return false;
    }
}
// The byte-array variant type is the array flag combined with the byte element type.
// VarTypeForFieldType gives it to binary columns, and ConvertValue turns other values into it.
const TVarType varByteArray = varArray | varByte;
} // namespace

// ---------------------------------------------------------------------------------------------
// TAutoIncrementEh

Integer TAutoIncrementEh::Promote() {
    // Returns the value before the step is added. For example, with current 5 and step 2 the call
    // returns 5 and leaves 7, so the next record gets 7.
    const Integer v = FCurValue;
    FCurValue += FStep;
    return v;
}

void TAutoIncrementEh::SetInitValue(Integer Value) {
    // The current value follows a new initial value only while the two are still equal, as before
    // the first Promote. With init 1, current 1 and a new init of 10, current becomes 10. After
    // one Promote current is 2, and it stays 2.
    if (FCurValue == FInitValue) FCurValue = Value;
    FInitValue = Value;
}

// Copies only the step and the initial value. The source's current value is never copied, and
// SetInitValue moves this counter's current value only if it still equals its initial value.
void TAutoIncrementEh::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TAutoIncrementEh*>(Source)) {
        FStep = s->FStep;
        SetInitValue(s->FInitValue);
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// Variant types of columns

TVarType VarTypeForFieldType(TFieldType t) {
    // Maps a column's field type to the variant type its values are held in, which ConvertValue
    // converts incoming values to. varError marks types with no value storage and varEmpty any
    // type not listed. ConvertValue passes values of either kind through unchanged.
    switch (t) {
    case ftSmallint:
        return varSmallint;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return varInteger;
    case ftBoolean:
        return varBoolean;
    case ftFloat:
    case ftExtended:
        return varDouble;
    case ftCurrency:
    case ftBCD:
        return varCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return varDate;
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return varOleStr;
    case ftLargeint:
        return varInt64;
    case ftVariant:
        return varVariant;
    case ftInterface:
        return varUnknown;
    case ftIDispatch:
        return varDispatch;
    case ftLongWord:
        return varLongWord;
    case ftShortint:
        return varShortInt;
    case ftByte:
        return varByte;
    // The variant has no SQL time-stamp kind: dates stand in.
    case ftTimeStamp:
    case ftOraTimeStamp:
        return varDate;
    // Streams have no decimal kind, so WriteDataToWriter writes such values as currency or as
    // text.
    case ftFMTBcd:
        return varFMTBcd;
    // These binary types share varByteArray with ftOraBlob. A value of another variant type given
    // to such a column is turned into bytes by ConvertValue.
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return varByteArray;
    // Narrow text columns. A byte array stored into one is kept as its bytes by ConvertValue, and
    // a binary read from a stream comes back the same way.
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftOraClob:
    case ftGuid:
    case ftOraInterval:
        return varString;
    case ftUnknown:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftConnection:
    case ftParams:
    case ftStream:
        return varError;
    default:
        return varEmpty;
    }
}

// Picks the field class that holds a column of the given type; AssignDataType then picks the
// subtype within that class. A null result means the store cannot hold the type, and
// CheckColumnDefinition and BuildAndCopyDataFieldForField turn it into an error.
TMTDataFieldClassEh DefaultDataFieldClasses(TFieldType t) {
    switch (t) {
    // A column of unknown type holds an object reference.
    case ftUnknown:
        return &DataFieldClassOf<TMTRefObjectFieldEh>;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftFixedWideChar:
    case ftOraInterval:
        return &DataFieldClassOf<TMTStringDataFieldEh>;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
        return &DataFieldClassOf<TMTNumericDataFieldEh>;
    case ftBoolean:
        return &DataFieldClassOf<TMTBooleanDataFieldEh>;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return &DataFieldClassOf<TMTDateTimeDataFieldEh>;
    case ftBytes:
    case ftVarBytes:
    case ftVariant:
        return &DataFieldClassOf<TMTVariantDataFieldEh>;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    // A wide memo is held by the blob class even though its variant type is varOleStr.
    case ftWideMemo:
        return &DataFieldClassOf<TMTBlobDataFieldEh>;
    case ftInterface:
    case ftIDispatch:
        return &DataFieldClassOf<TMTInterfaceDataFieldEh>;
    case ftTimeStamp:
    case ftOraTimeStamp:
        return &DataFieldClassOf<TMTSQLTimeStampDataFieldEh>;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// TMTDataFieldEh

TMTDataFieldEh::TMTDataFieldEh(TComponent* AOwner) : TComponent(AOwner), FGUID(NewGUIDText()) {}

// The structure's destructor and Clear rely on this removal: each deletes or frees the last entry
// until the list is empty, and every field takes itself out of the list here.
TMTDataFieldEh::~TMTDataFieldEh() {
    // Freed by its owner or directly: it leaves the structure's list either way.
    if (FDataStruct) {
        auto& l = FDataStruct->FList;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        FDataStruct = nullptr;
    }
}

// Refreshes the cached variant type once the object is fully built. A virtual call made here
// reaches the subclass's GetDataType, which it would not from the base constructor.
void TMTDataFieldEh::AfterConstruction() {
    TComponent::AfterConstruction();
    RefreshVarDataType();
}

TVarType TMTDataFieldEh::GetVarDataType() const {
    return VarTypeForFieldType(GetDataType());
}

// The base class accepts no data type. Each typed subclass overrides this to accept its own types
// and raise for the others.
void TMTDataFieldEh::AssignDataType(TFieldType) {
    throw Exception(QStringLiteral("Can't assign DataType from Field"));
}

void TMTDataFieldEh::Changed() {
    // A field outside any structure tells no one. Inside BeginUpdate/EndUpdate the change waits,
    // and the structure is told once when EndUpdate(true) closes the outermost update.
    if (FDataStruct && FDataStruct->FUpdateCount == 0) FDataStruct->StructChanged();
}

void TMTDataFieldEh::SetAlignment(TAlignment Value) {
    SetProp(FAlignment, Value);
}
void TMTDataFieldEh::SetAutoIncrement(bool Value) {
    SetProp(FAutoIncrement, Value);
}
void TMTDataFieldEh::SetDefaultExpression(const String& Value) {
    SetProp(FDefaultExpression, Value);
}
void TMTDataFieldEh::SetDisplayLabel(const String& Value) {
    SetProp(FDisplayLabel, Value);
}
void TMTDataFieldEh::SetDisplayWidth(int Value) {
    SetProp(FDisplayWidth, Value);
}
void TMTDataFieldEh::SetEditMask(const String& Value) {
    SetProp(FEditMask, Value);
}
void TMTDataFieldEh::SetReadOnly(bool Value) {
    SetProp(FReadOnly, Value);
}
void TMTDataFieldEh::SetRequired(bool Value) {
    SetProp(FRequired, Value);
}
void TMTDataFieldEh::SetVisible(bool Value) {
    SetProp(FVisible, Value);
}

namespace {
// Text types are exactly those DefaultDataFieldClasses gives the string class, so the two lists
// cannot drift apart. Memo types get the blob class and so their size is not checked here.
bool IsTextFieldType(TFieldType t) {
    return DefaultDataFieldClasses(t) == &DataFieldClassOf<TMTStringDataFieldEh>;
}

// A string column's values are cut to its size; a size of 0 cuts none.
void CheckTextSize(const String& FieldName, int Size) {
    // Only a negative size is refused: -1 raises, while 0 and any positive size pass.
    if (Size < 0)
        DatabaseErrorFmt(QStringLiteral("Invalid size %d of string field '%s': a size cannot be negative"),
                         {Size, FieldName});
}

// What the store can take of a definition, checked before a structure is built from it.
void CheckColumnDefinition(const String& FieldName, TFieldType DataType, int Size, TComponent* Component) {
    // Runs before any structure is torn down. A type with no field class, such as ftCursor, raises
    // here and leaves the table untouched.
    if (!DefaultDataFieldClasses(DataType))
        DatabaseErrorFmt(QStringLiteral("Unsupported field type: %s"), {FieldTypeName(DataType)}, Component);
    if (IsTextFieldType(DataType)) CheckTextSize(FieldName, Size);
}
} // namespace

void TMTDataFieldEh::SetSize(int Value) {
    // A field whose class cannot size is refused outright. A string field's negative size is
    // refused next. An equal value returns before Changed, so listeners hear only real changes.
    if (!CanDinaSize()) DatabaseError(QStringLiteral("Invalid field size"));
    if (dynamic_cast<const TMTStringDataFieldEh*>(this)) CheckTextSize(FFieldName, Value);
    if (Value == FSize) return;
    FSize = Value;
    Changed();
}

// Found by a linear scan of the structure's list. The result is -1 for a detached field, so
// callers must check it before using it as a position.
int TMTDataFieldEh::Index() const {
    if (!FDataStruct) return -1;
    const auto& l = FDataStruct->FList;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == this) return int(i);
    return -1;
}

// A detached field ignores the call. MoveField refuses the move while the active structure has
// records.
void TMTDataFieldEh::SetIndex(int Value) {
    if (!FDataStruct) return;
    FDataStruct->MoveField(this, Value);
}

// Builds a component name from the field name, unique within the structure. For example, "Unit
// price" gives "Unitprice". If a field named "Unitprice" already exists, "Unitprice2" is tried
// next, then "Unitprice3", until one is free.
String TMTDataFieldEh::UniqueComponentName(const String& FieldName) const {
    auto clean = [](const String& s) {
        String r;
        // Spaces and punctuation are dropped as well as non-ASCII characters, so "A-B C" gives
        // "ABC".
        for (QChar c : s) {
            const ushort u = c.unicode();
            // Characters outside ASCII are dropped (the lead-byte rule of multi-byte code pages).
            if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_')
                r += c;
        }
        return r;
    };
    String base = clean(FieldName);
    // A component name cannot be empty or start with a digit, so the class name without its
    // leading T goes in front. For a string field, "1st" gives "MTStringDataFieldEh1st" and an
    // empty name gives "MTStringDataFieldEh".
    if (base.isEmpty() || base[0].isDigit()) {
        String cls = ClassName();
        if (cls.isEmpty()) cls = QStringLiteral("Field");
        if (cls.startsWith(QLatin1Char('T'))) cls = cls.mid(1);
        base = clean(cls + base);
    }
    // During a read the field may be owned by the structure before it joins the list, or be listed
    // without being owned, so both are looked at.
    const TMTDataStructEh* ds = dynamic_cast<TMTDataStructEh*>(Owner());
    if (!ds) ds = FDataStruct;
    // The field's own name is not taken: renaming "Phone" keeps its component "Phone", so that
    // a later field's component "Phone2" from the same stream does not clash.
    auto taken = [&](const String& n) {
        if (!ds) return false;
        // Owned components and listed fields are both searched, case-insensitively. The chosen
        // name must clash with neither set.
        for (int i = 0; i < ds->ComponentCount(); ++i) {
            auto* f = dynamic_cast<TMTDataFieldEh*>(ds->Components(i));
            if (f && f != this && f->Name().compare(n, Qt::CaseInsensitive) == 0) return true;
        }
        for (int i = 0; i < ds->Count(); ++i) {
            const TMTDataFieldEh* f = ds->DataFields(i);
            if (f != this && f->Name().compare(n, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    };
    String name = base;
    // Suffixes start at 2: "Phone", "Phone2", "Phone3".
    for (int i = 2; taken(name); ++i)
        name = base + QString::number(i);
    return name;
}

void TMTDataFieldEh::SetFieldName(const String& Value) {
    // The store hears of the rename before any check runs. Then the duplicate check runs only when
    // the name changes other than in case. A rename from "name" to "Name" would otherwise find the
    // field itself and be refused.
    if (Value == FFieldName) return;
    if (FDataStruct && FDataStruct->MemTableData()) FDataStruct->MemTableData()->FieldRenaming(this, Value);
    if (FDataStruct && Value.compare(FFieldName, Qt::CaseInsensitive) != 0)
        FDataStruct->CheckFieldName(Value);
    // The component name first: where it is refused (a name its owner holds already) the field
    // keeps both its names.
    SetName(UniqueComponentName(Value));
    FFieldName = Value;
    Changed();
}

// Coerces a value to the column's cached variant type. Null, and values for pass-through types,
// come back unchanged. For example, the string "12" given to an Integer column comes back from
// VarAsType as 12, and a value already of the column's type is returned as it is.
Variant TMTDataFieldEh::ConvertValue(const Variant& Value) const {
    if (Value.IsNull()) return Value;
    const TVarType t = FVarDataType;
    switch (t) {
    case varVariant:
    case varEmpty:
    case varError:
    case varUnknown:
    case varDispatch:
        return Value;
    case varObject:
        // An object column always ends up holding an object variant, rebuilt from whatever object
        // the value gives.
        return Value.VType() == varObject ? Value : Variant::FromObject(Value.AsObject());
    case varByteArray:
        if (Value.VType() == varByteArray) return Value;
        return VarFromBytes(VarToByteArray(Value));
    case varString:
        // Bytes given to a narrow text column are kept byte for byte, not converted as text.
        if (Value.VType() == varByteArray) return Variant(VarToByteArray(Value));
        break;
    default:
        break;
    }
    // A Word column is held in a wider integer: its own range is checked on the way in.
    if (FWordRange) return VarAsType(VarAsType(Value, varWord), t);
    // No conversion is made when the type already matches.
    if (Value.VType() == t) return Value;
    return VarAsType(Value, t);
}

// The data subtype is not copied here; each subclass's Assign copies it before or after this call.
// The name goes through SetFieldName, so the duplicate check and the component name apply to a
// copy too.
void TMTDataFieldEh::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TMTDataFieldEh*>(Source);
    if (!s) {
        TComponent::Assign(Source);
        return;
    }
    SetFieldName(s->FFieldName);
    // The size is copied only when both fields can size. A string's size is not carried into a
    // numeric field, and the reverse does not happen either.
    if (CanDinaSize() && s->CanDinaSize()) SetSize(s->FSize);
    SetAlignment(s->FAlignment);
    SetDefaultExpression(s->FDefaultExpression);
    SetDisplayLabel(s->FDisplayLabel);
    SetDisplayWidth(s->DisplayWidth());
    SetEditMask(s->FEditMask);
    SetRequired(s->FRequired);
    SetVisible(s->FVisible);
    SetAutoIncrement(s->FAutoIncrement);
}

// Takes display and editing properties from a dataset field. The subclasses add the properties of
// their own field kinds after this call.
void TMTDataFieldEh::AssignProps(TField* Field) {
    SetAlignment(Field->Alignment());
    SetDefaultExpression(Field->DefaultExpression());
    SetDisplayLabel(Field->DisplayLabel());
    SetDisplayWidth(Field->DisplayWidth());
    SetEditMask(Field->EditMask());
    SetRequired(Field->Required());
    if (Field->AutoGenerateValue() == arAutoInc) SetAutoIncrement(true);
    if (CanDinaSize()) SetSize(Field->Size());
    SetVisible(Field->Visible());
}

// The mirror of AssignProps, from this column onto a dataset field.
void TMTDataFieldEh::AssignPropsTo(TField* Field) {
    Field->SetAlignment(FAlignment);
    Field->SetDefaultExpression(FDefaultExpression);
    Field->SetDisplayLabel(FDisplayLabel);
    Field->SetDisplayWidth(DisplayWidth());
    Field->SetEditMask(FEditMask);
    Field->SetRequired(FRequired);
    if (FAutoIncrement) Field->SetAutoGenerateValue(arAutoInc);
    if (CanDinaSize()) Field->SetSize(FSize);
    Field->SetVisible(FVisible);
}

TComponent* TMTDataFieldEh::GetParentComponent() const {
    return FDataStruct;
}

void TMTDataFieldEh::SetParentComponent(TComponent* Value) {
    // Ignored while loading, because ReadState joins the structure through InsertField at that
    // time, which also sets the back pointer.
    if (!ComponentState().Contains(csLoading)) FDataStruct = dynamic_cast<TMTDataStructEh*>(Value);
}

void TMTDataFieldEh::ReadState(TReader* Reader) {
    // Joins the structure the reader reports as parent before the properties are read.
    if (auto* ds = dynamic_cast<TMTDataStructEh*>(Reader->Parent()))
        if (!FDataStruct) {
            // Each field gets the structure's next id as it joins. Ids grow and are never reused
            // within a structure, which keeps one field apart from another.
            FFieldId = ds->FNextFieldId++; // ids are not streamed
            ds->InsertField(this);
        }
    TComponent::ReadState(Reader);
    // The subtype was read with the properties, so the cached variant type is refreshed only now.
    RefreshVarDataType();
}

// Binary columns are written as a vaBinary tag, a 4-byte length and then the bytes. A null binary
// value is written as length 0, just like an empty one.
void TMTDataFieldEh::WriteDataToWriter(const Variant& Value, TWriter* Writer) {
    if (IsBinaryFieldType(DataType())) {
        QByteArray bytes;
        if (!Value.IsNull()) {
            // Only byte arrays and strings can be written as binary.
            if (Value.VType() != varByteArray && Value.VType() != varString)
                throw EWriteError(QStringLiteral("Invalid property value"));
            bytes = VarToByteArray(Value);
        }
        Writer->WriteValue(vaBinary);
        const int32_t n = int32_t(bytes.size());
        // The length is written little-endian whatever the host. For example, 300 bytes (0x12C) is
        // written as 2C 01 00 00.
        uint8_t len[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        Writer->Write(len, 4);
        if (n) Writer->Write(bytes.constData(), n);
        return;
    }
    if (Value.IsNull()) {
        Writer->WriteValue(vaNil);
        return;
    }
    // Null has its own nil marker, but an unassigned value has none and is refused.
    if (Value.IsEmpty())
        throw Exception(QStringLiteral("\"TMemoryRecordEh.WriteData\" - Invalid variant type - varEmpty"));
    if (Value.VType() == varFMTBcd) {
        // Streams have no decimal kind: a value Currency holds exactly is written as one, as
        // such columns always were; any other as its text, which reads back digit for digit.
        const Decimal d = VariantAccess::Dec(Value);
        Currency c;
        // Values such as 12.3456, or 1.5 (scale 1), are written as currency. A value like 1.23456
        // (scale 5), or one past the currency range, is written as text. Text comes back from
        // ReadVariant as a string, and ConvertValue turns it into a decimal again.
        if (d.Normalized().Scale() <= 4 && d.TryToCurrency(c))
            Writer->WriteCurrency(c);
        else
            Writer->WriteString(d.ToString());
        return;
    }
    Writer->WriteVariant(Value);
}

void TMTDataFieldEh::ReadDataFromReader(Variant& Value, TReader* Reader) {
    if (IsBinaryFieldType(DataType())) {
        // The wrong value is skipped before raising, so the reader stands at the next value and
        // not in the middle of this one.
        if (Reader->NextValue() != vaBinary) {
            Reader->SkipValue();
            throw EReadError(QStringLiteral("Invalid property value"));
        }
        Reader->ReadValue();
        uint8_t len[4];
        Reader->Read(len, 4);
        // The four bytes are put together in the order WriteDataToWriter wrote them: low byte
        // first.
        const uint32_t n =
            uint32_t(len[0]) | uint32_t(len[1]) << 8 | uint32_t(len[2]) << 16 | uint32_t(len[3]) << 24;
        // A corrupted length must not make us allocate more than the stream can hold.
        if (Int64(n) > Reader->Stream()->Size() - Reader->Position())
            throw EReadError(QStringLiteral("Stream read error"));
        QByteArray bytes(int(n), Qt::Uninitialized);
        if (n) Reader->Read(bytes.data(), int(n));
        // A text column keeps the raw bytes; any other column gets a byte array.
        Value = FVarDataType == varString ? Variant(bytes) : VarFromBytes(bytes);
        return;
    }
    // A nil marker reads back as Null, with no conversion.
    if (Reader->NextValue() == vaNil) {
        Reader->ReadValue();
        Value = Null();
        return;
    }
    // The value is converted to the column's type, so a stream written with another kind (say an
    // integer into a float column) reads back typed for this column.
    Variant v = Reader->ReadVariant();
    Value = v.IsNull() ? v : ConvertValue(v);
}

// ---------------------------------------------------------------------------------------------
// Typed fields

#define KVT_CANNOT_ASSIGN throw Exception(QStringLiteral("Can not assign DataType from Field"))

TMTStringDataFieldEh::TMTStringDataFieldEh(TComponent* AOwner) : TMTDataFieldEh(AOwner) {
    // 20 is also the published default for Size, so a string field of size 20 is not written to
    // streams and reads back as 20 from this constructor.
    if (FSize == 0) FSize = 20;
}

// The map is indexed by subtype. It must list the types in the same order as
// TStringDataFieldTypesEh's values in KVT_ENUM_TYPE below.
TFieldType TMTStringDataFieldEh::GetDataType() const {
    static const TFieldType map[] = {ftString, ftFixedChar,     ftWideString,
                                     ftGuid,   ftFixedWideChar, ftOraInterval};
    return map[FStringDataType];
}

// The cached variant type is refreshed before Changed, so structure listeners already see the new
// type.
void TMTStringDataFieldEh::SetStringDataType(TStringDataFieldTypesEh Value) {
    if (Value == FStringDataType) return;
    FStringDataType = Value;
    RefreshVarDataType();
    Changed();
}

// The cached type is refreshed again at the end, even when the subtype was already the one asked
// for.
void TMTStringDataFieldEh::AssignDataType(TFieldType t) {
    switch (t) {
    case ftString:
        SetStringDataType(fdtStringEh);
        break;
    case ftFixedChar:
        SetStringDataType(fdtFixedCharEh);
        break;
    case ftWideString:
        SetStringDataType(fdtWideStringEh);
        break;
    case ftGuid:
        SetStringDataType(fdtGuidEh);
        break;
    case ftFixedWideChar:
        SetStringDataType(fdtFixedWideCharEh);
        break;
    case ftOraInterval:
        SetStringDataType(fdtOraIntervalEh);
        break;
    default:
        KVT_CANNOT_ASSIGN;
    }
    RefreshVarDataType();
}

// FixedChar and Transliterate are taken only from a TStringField.
void TMTStringDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    if (auto* f = dynamic_cast<TStringField*>(Field)) {
        SetFixedChar(f->FixedChar());
        SetTransliterate(f->Transliterate());
    }
}

void TMTStringDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TStringField*>(Field)) {
        f->SetFixedChar(FFixedChar);
        f->SetTransliterate(FTransliterate);
    }
}

// Base properties first, then the string subtype and its flags.
void TMTStringDataFieldEh::Assign(TPersistent* Source) {
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTStringDataFieldEh*>(Source)) {
        SetStringDataType(s->FStringDataType);
        SetFixedChar(s->FFixedChar);
        SetTransliterate(s->FTransliterate);
    }
}

TMTNumericDataFieldEh::TMTNumericDataFieldEh(TComponent* AOwner) : TMTDataFieldEh(AOwner) {
    // Numeric fields start right-justified, matching their published Alignment default, so that
    // value is not streamed.
    FAlignment = taRightJustify;
}

// Indexed by subtype, in the order of TNumericDataFieldTypesEh's values.
TFieldType TMTNumericDataFieldEh::GetDataType() const {
    static const TFieldType map[] = {ftSmallint, ftInteger, ftWord,     ftFloat,  ftCurrency,
                                     ftBCD,      ftAutoInc, ftLargeint, ftFMTBcd, ftLongWord,
                                     ftShortint, ftByte,    ftExtended};
    return map[FNumericDataType];
}

int TMTNumericDataFieldEh::GetDefaultWidth() const {
    // For example, a Largeint column is 15 wide, a BCD of precision 18 is 19 wide, and every other
    // numeric column is 10.
    if (FNumericDataType == fdtLargeintEh) return 15;
    if ((FNumericDataType == fdtBCDEh || FNumericDataType == fdtFMTBcdEh) && FPrecision > 0)
        return FPrecision + 1;
    return 10;
}

void TMTNumericDataFieldEh::SetNumericDataType(TNumericDataFieldTypesEh Value) {
    if (Value == FNumericDataType) return;
    FNumericDataType = Value;
    RefreshVarDataType();
    Changed();
}

// The position of the type in the map is its subtype. For example, ftLargeint sits at 7, which
// gives fdtLargeintEh; a type not in the map raises.
void TMTNumericDataFieldEh::AssignDataType(TFieldType t) {
    static const TFieldType map[] = {ftSmallint, ftInteger, ftWord,     ftFloat,  ftCurrency,
                                     ftBCD,      ftAutoInc, ftLargeint, ftFMTBcd, ftLongWord,
                                     ftShortint, ftByte,    ftExtended};
    for (int i = 0; i < int(std::size(map)); ++i)
        if (map[i] == t) {
            SetNumericDataType(TNumericDataFieldTypesEh(i));
            RefreshVarDataType();
            return;
        }
    KVT_CANNOT_ASSIGN;
}

// Dataset field kinds are tried in this order and the first match wins. Only BCD fields carry a
// scale, and it comes from their Size.
void TMTNumericDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    auto* nf = dynamic_cast<TNumericField*>(Field);
    if (!nf) return;
    SetDisplayFormat(nf->DisplayFormat());
    SetEditFormat(nf->EditFormat());
    if (auto* f = dynamic_cast<TLargeintField*>(Field)) {
        SetMaxValue(Variant(f->MaxValue()));
        SetMinValue(Variant(f->MinValue()));
    } else if (auto* f = dynamic_cast<TIntegerField*>(Field)) {
        SetMaxValue(f->MaxValue());
        SetMinValue(f->MinValue());
    } else if (auto* f = dynamic_cast<TFloatField*>(Field)) {
        SetCurrency(f->currency());
        SetMaxValue(f->MaxValue());
        SetMinValue(f->MinValue());
        SetPrecision(f->Precision());
    } else if (auto* f = dynamic_cast<TBCDField*>(Field)) {
        SetCurrency(f->currency());
        SetMaxValue(Variant(f->MaxValue()));
        SetMinValue(Variant(f->MinValue()));
        SetPrecision(f->Precision());
        SetScale(f->Size());
    } else if (auto* f = dynamic_cast<TFMTBCDField*>(Field)) {
        SetCurrency(f->currency());
        SetPrecision(f->Precision());
        SetScale(f->Size());
    }
}

namespace {
// A 64-bit integer limit: exact from an integer, the nearest whole number from a float.
Int64 LargeLimit(const Variant& V) {
    // An ordinal limit is taken exactly. A float limit is rounded half away from zero: 2.5 becomes
    // 3 and -2.5 becomes -3.
    if (VarIsOrdinal(V)) return V.AsInt64();
    return Int64(std::llround(V.AsDouble()));
}
} // namespace

void TMTNumericDataFieldEh::SetLimit(Variant& Limit, const Variant& Value) {
    // Equal values of the same variant type make no change. A limit of 5 set again as 5.0 counts
    // as changed, so the stored kind follows the last setter.
    if (VarSameValue(Limit, Value) && Limit.VType() == Value.VType()) return;
    Limit = Value;
    Changed();
}

bool TMTNumericDataFieldEh::LimitStored(const Variant& Limit) {
    // An empty, null or zero limit is not streamed, so a limit of 0 reads back as unset.
    // AssignPropsTo treats unset as 0 anyway.
    return !VarIsEmpty(Limit) && !VarIsNull(Limit) && Limit.AsDouble() != 0;
}

// The mirror of AssignProps. Limits are given to the dataset field's own kind, with unset limits
// passed as 0.
void TMTNumericDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    auto* nf = dynamic_cast<TNumericField*>(Field);
    if (!nf) return;
    nf->SetDisplayFormat(FDisplayFormat);
    nf->SetEditFormat(FEditFormat);
    // A limit another program wrote as a number of another kind (a float) is taken as the
    // nearest value of the field's.
    const auto limit = [](const Variant& V) { return VarIsEmpty(V) || VarIsNull(V) ? Variant(0) : V; };
    // Integer limits are 64-bit whatever the field's width: a long word's reach past 2^31.
    if (auto* f = dynamic_cast<TIntegerField*>(Field)) {
        f->SetMaxValue(LargeLimit(limit(FMaxValue)));
        f->SetMinValue(LargeLimit(limit(FMinValue)));
    } else if (auto* f = dynamic_cast<TFloatField*>(Field)) {
        f->SetCurrency(FCurrency);
        f->SetMaxValue(limit(FMaxValue).AsDouble());
        f->SetMinValue(limit(FMinValue).AsDouble());
        f->SetPrecision(FPrecision);
    } else if (auto* f = dynamic_cast<TBCDField*>(Field)) {
        f->SetCurrency(FCurrency);
        f->SetMaxValue(limit(FMaxValue).AsCurrency());
        f->SetMinValue(limit(FMinValue).AsCurrency());
        f->SetPrecision(FPrecision);
    } else if (auto* f = dynamic_cast<TFMTBCDField*>(Field)) {
        f->SetCurrency(FCurrency);
        f->SetPrecision(FPrecision);
    }
}

void TMTNumericDataFieldEh::Assign(TPersistent* Source) {
    // The subtype is set first, so the base Assign already works with the subtype this copy will
    // end up with.
    if (auto* s = dynamic_cast<TMTNumericDataFieldEh*>(Source)) SetNumericDataType(s->FNumericDataType);
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTNumericDataFieldEh*>(Source)) {
        SetDisplayFormat(s->FDisplayFormat);
        SetEditFormat(s->FEditFormat);
        SetCurrency(s->FCurrency);
        SetMaxValue(s->FMaxValue);
        SetMinValue(s->FMinValue);
        SetPrecision(s->FPrecision);
    }
}

// Indexed by subtype, in the order of TDateTimeDataFieldTypesEh's values.
TFieldType TMTDateTimeDataFieldEh::GetDataType() const {
    static const TFieldType map[] = {ftDate, ftTime, ftDateTime};
    return map[FDateTimeDataType];
}

void TMTDateTimeDataFieldEh::SetDateTimeDataType(TDateTimeDataFieldTypesEh Value) {
    if (Value == FDateTimeDataType) return;
    FDateTimeDataType = Value;
    RefreshVarDataType();
    Changed();
}

// Only ftDate, ftTime and ftDateTime are accepted; any other type raises before the refresh.
void TMTDateTimeDataFieldEh::AssignDataType(TFieldType t) {
    if (t == ftDate)
        SetDateTimeDataType(fdtDateEh);
    else if (t == ftTime)
        SetDateTimeDataType(fdtTimeEh);
    else if (t == ftDateTime)
        SetDateTimeDataType(fdtDateTimeEh);
    else
        KVT_CANNOT_ASSIGN;
    RefreshVarDataType();
}

void TMTDateTimeDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    if (auto* f = dynamic_cast<TDateTimeField*>(Field)) SetDisplayFormat(f->DisplayFormat());
}

void TMTDateTimeDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TDateTimeField*>(Field)) f->SetDisplayFormat(FDisplayFormat);
}

void TMTDateTimeDataFieldEh::Assign(TPersistent* Source) {
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTDateTimeDataFieldEh*>(Source)) {
        SetDateTimeDataType(s->FDateTimeDataType);
        SetDisplayFormat(s->FDisplayFormat);
    }
}

// Every blob kind shares this class, so the blob type decides the variant type and must refresh
// the cache.
void TMTBlobDataFieldEh::SetBlobType(TBlobType Value) {
    if (Value == FBlobType) return;
    FBlobType = Value;
    RefreshVarDataType();
    Changed();
}

void TMTBlobDataFieldEh::AssignDataType(TFieldType t) {
    // Any type whose enum value lies from ftBlob to ftWideMemo becomes the blob type. A type
    // outside that range leaves the blob type as it was, without an error.
    if (t >= ftBlob && t <= ftWideMemo) SetBlobType(t);
    RefreshVarDataType();
}

void TMTBlobDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    if (auto* f = dynamic_cast<TBlobField*>(Field)) {
        SetBlobType(f->BlobType());
        SetGraphicHeader(f->GraphicHeader());
        SetTransliterate(f->Transliterate());
    }
}

void TMTBlobDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TBlobField*>(Field)) {
        f->SetBlobType(FBlobType);
        f->SetGraphicHeader(FGraphicHeader);
        f->SetTransliterate(FTransliterate);
    }
}

void TMTBlobDataFieldEh::Assign(TPersistent* Source) {
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTBlobDataFieldEh*>(Source)) {
        SetBlobType(s->FBlobType);
        SetGraphicHeader(s->FGraphicHeader);
        SetTransliterate(s->FTransliterate);
    }
}

void TMTBooleanDataFieldEh::AssignDataType(TFieldType t) {
    // Only ftBoolean is accepted.
    if (t != ftBoolean) KVT_CANNOT_ASSIGN;
    RefreshVarDataType();
}

void TMTBooleanDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    // Display values are taken only from a TBooleanField.
    if (auto* f = dynamic_cast<TBooleanField*>(Field)) SetDisplayValues(f->DisplayValues());
}

void TMTBooleanDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TBooleanField*>(Field)) f->SetDisplayValues(FDisplayValues);
}

void TMTBooleanDataFieldEh::Assign(TPersistent* Source) {
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTBooleanDataFieldEh*>(Source)) SetDisplayValues(s->FDisplayValues);
}

void TMTInterfaceDataFieldEh::SetInterfaceDataType(TInterfaceDataFieldTypesEh Value) {
    if (Value == FInterfaceDataType) return;
    FInterfaceDataType = Value;
    RefreshVarDataType();
    Changed();
}

void TMTInterfaceDataFieldEh::AssignDataType(TFieldType t) {
    // The subtype is set directly, not through SetInterfaceDataType, so this call does not run
    // Changed.
    if (t == ftInterface)
        FInterfaceDataType = fdtInterfaceEh;
    else if (t == ftIDispatch)
        FInterfaceDataType = fdtIDispatchEh;
    else
        KVT_CANNOT_ASSIGN;
    RefreshVarDataType(); // always refreshed, so the cached type never goes stale
}

void TMTInterfaceDataFieldEh::Assign(TPersistent* Source) {
    // The subtype decides the column's value type: a copy without it would hold plain interfaces.
    if (auto* s = dynamic_cast<TMTInterfaceDataFieldEh*>(Source)) SetInterfaceDataType(s->FInterfaceDataType);
    TMTDataFieldEh::Assign(Source);
}

// Indexed by subtype, in the order of TVariantDataFieldTypesEh's values.
TFieldType TMTVariantDataFieldEh::GetDataType() const {
    static const TFieldType map[] = {ftVariant, ftBytes, ftVarBytes};
    return map[FVariantDataType];
}

void TMTVariantDataFieldEh::SetVariantDataType(TVariantDataFieldTypesEh Value) {
    if (Value == FVariantDataType) return;
    FVariantDataType = Value;
    RefreshVarDataType();
    Changed();
}

void TMTVariantDataFieldEh::AssignDataType(TFieldType t) {
    // The subtype is set directly, so, as with interface fields, Changed is not run by this call.
    if (t == ftVariant)
        FVariantDataType = fdtVariant;
    else if (t == ftBytes)
        FVariantDataType = fdtBytes;
    else if (t == ftVarBytes)
        FVariantDataType = fdtVarBytes;
    else
        KVT_CANNOT_ASSIGN;
    RefreshVarDataType();
}

void TMTVariantDataFieldEh::Assign(TPersistent* Source) {
    // Set first: whether the size is copied depends on the subtype.
    if (auto* s = dynamic_cast<TMTVariantDataFieldEh*>(Source)) SetVariantDataType(s->FVariantDataType);
    TMTDataFieldEh::Assign(Source);
}

void TMTRefObjectFieldEh::AssignDataType(TFieldType t) {
    // An object-reference column has the single type ftUnknown.
    if (t != ftUnknown) KVT_CANNOT_ASSIGN;
}

void TMTSQLTimeStampDataFieldEh::SetSQLTimeStampDataFieldType(TSQLTimeStampDataFieldTypesEh Value) {
    if (Value == FSQLTimeStampDataFieldType) return;
    FSQLTimeStampDataFieldType = Value;
    RefreshVarDataType();
    Changed();
}

// Only ftTimeStamp and ftOraTimeStamp are accepted. Both are held as dates (see
// VarTypeForFieldType).
void TMTSQLTimeStampDataFieldEh::AssignDataType(TFieldType t) {
    if (t == ftTimeStamp)
        SetSQLTimeStampDataFieldType(fdtTimeStampEh);
    else if (t == ftOraTimeStamp)
        SetSQLTimeStampDataFieldType(fdtOraTimeStampEh);
    else
        KVT_CANNOT_ASSIGN;
    RefreshVarDataType();
}

void TMTSQLTimeStampDataFieldEh::AssignProps(TField* Field) {
    TMTDataFieldEh::AssignProps(Field);
    if (auto* f = dynamic_cast<TSQLTimeStampField*>(Field)) SetDisplayFormat(f->DisplayFormat());
}

void TMTSQLTimeStampDataFieldEh::AssignPropsTo(TField* Field) {
    TMTDataFieldEh::AssignPropsTo(Field);
    if (auto* f = dynamic_cast<TSQLTimeStampField*>(Field)) f->SetDisplayFormat(FDisplayFormat);
}

void TMTSQLTimeStampDataFieldEh::Assign(TPersistent* Source) {
    // Base properties first, then the time-stamp subtype and its display format.
    TMTDataFieldEh::Assign(Source);
    if (auto* s = dynamic_cast<TMTSQLTimeStampDataFieldEh*>(Source)) {
        SetSQLTimeStampDataFieldType(s->FSQLTimeStampDataFieldType);
        SetDisplayFormat(s->FDisplayFormat);
    }
}

// ---------------------------------------------------------------------------------------------
// TMTDataStructEh

TMTDataStructEh::TMTDataStructEh(TMemTableDataEh* AMemTableData)
    : TComponent(AMemTableData), FMemTableData(AMemTableData) {}

TMTDataStructEh::~TMTDataStructEh() {
    // The open update keeps each field's removal from running StructChanged on a structure that is
    // going away.
    FUpdateCount++;
    FClearing = true;
    // Each field's destructor erases itself from the list, so deleting the last one each time
    // empties it.
    while (!FList.empty())
        delete FList.back();
}

TMTDataFieldEh* TMTDataStructEh::DataFields(int Index) const {
    // Bounds-checked, unlike direct access to FList.
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FList[size_t(Index)];
}

void TMTDataStructEh::Clear() {
    // Each field frees itself out of the list. Listeners are then told once, not once per field,
    // unless an update is open.
    while (!FList.empty())
        FList.back()->Free();
    if (FUpdateCount == 0) StructChanged();
}

TMTDataFieldEh* TMTDataStructEh::CreateField(TMTDataFieldClassEh FieldClass) {
    // The field is made by the class's creation function with this structure as owner, then
    // numbered and appended.
    TMTDataFieldEh* f = FieldClass(this);
    f->FFieldId = FNextFieldId++;
    InsertField(f);
    return f;
}

void TMTDataStructEh::InsertField(TMTDataFieldEh* Field) {
    // Appends only; MoveField or the list edits in ChangeFieldType put a field elsewhere.
    FList.push_back(Field);
    Field->FDataStruct = this;
    if (FUpdateCount == 0) StructChanged();
}

bool TMTDataStructEh::HasRecords() const {
    // Records count only when this is the store's active structure. A restructure copy or a
    // detached copy never blocks field changes.
    return FMemTableData && FMemTableData->DataStruct() == this && FMemTableData->RecordsList() &&
           FMemTableData->RecordsList()->Count() > 0;
}

void TMTDataStructEh::RemoveField(TMTDataFieldEh* Field) {
    // A field of another structure, or a detached one, is ignored.
    if (!Field || Field->FDataStruct != this) return;
    // Record values are positional: taking a column out from under them would shift them.
    if (!FChangingType && HasRecords())
        DatabaseError(QStringLiteral("Cannot remove a field while the table has records"), this);
    auto it = std::find(FList.begin(), FList.end(), Field);
    if (it == FList.end()) return;
    FList.erase(it);
    Field->FDataStruct = nullptr;
    // Ownership is released too, so the caller now owns the field and must free it.
    if (Field->Owner() == this) RemoveComponent(Field);
    if (FUpdateCount == 0) StructChanged();
}

void TMTDataStructEh::MoveField(TMTDataFieldEh* Field, int NewIndex) {
    const int cur = Field->Index();
    if (cur < 0 || NewIndex == cur) return;
    if (HasRecords()) DatabaseError(QStringLiteral("Cannot move a field while the table has records"), this);
    // The target is clamped into the list. For example, with 3 fields a move to 10 puts the field
    // at index 2, and a move to -1 puts it at 0.
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    FList.erase(FList.begin() + cur);
    FList.insert(FList.begin() + NewIndex, Field);
    // Unlike InsertField and RemoveField, this tells listeners even inside an open update.
    StructChanged();
}

TMTDataFieldEh* TMTDataStructEh::FindField(const String& FieldName) const {
    // Case-insensitive; the first field with a matching name wins.
    for (TMTDataFieldEh* f : FList)
        if (AnsiCompareText(f->FieldName(), FieldName) == 0) return f;
    return nullptr;
}

TMTDataFieldEh* TMTDataStructEh::FindFieldByGIUD(const String& GUID) const {
    // Matches the identifier exactly, case included.
    for (TMTDataFieldEh* f : FList)
        if (f->GUID() == GUID) return f;
    return nullptr;
}

TMTDataFieldEh* TMTDataStructEh::FieldByName(const String& FieldName) const {
    TMTDataFieldEh* f = FindField(FieldName);
    // Unlike FindField, a missing name is an error here, never null.
    if (!f)
        DatabaseErrorFmt(QStringLiteral("Field '%s' not found"), {FieldName},
                         const_cast<TMTDataStructEh*>(this));
    return f;
}

int TMTDataStructEh::FieldIndex(const String& FieldName) const {
    // Returns -1 when not found; nothing is raised.
    for (size_t i = 0; i < FList.size(); ++i)
        if (CompareText(FList[i]->FieldName(), FieldName) == 0) return int(i);
    return -1;
}

void TMTDataStructEh::GetFieldList(std::vector<TMTDataFieldEh*>* List, const String& FieldNames) const {
    // Every listed name must exist, or FieldByName raises. With a null List the call only checks
    // the names.
    for (const String& n : SplitFieldNames(FieldNames)) {
        TMTDataFieldEh* f = FieldByName(n);
        if (List) List->push_back(f);
    }
}

void TMTDataStructEh::FieldsIndex(const String& FieldNames, std::vector<int>& Indexes) const {
    // With a list such as "A;C" over fields A, B, C the result is [0, 2], and any unknown name
    // raises. A single unknown name leaves Indexes as it was.
    if (FieldNames.contains(QLatin1Char(';'))) {
        std::vector<TMTDataFieldEh*> fields;
        GetFieldList(&fields, FieldNames);
        Indexes.clear();
        for (TMTDataFieldEh* f : fields)
            Indexes.push_back(f->Index());
        return;
    }
    const int i = FieldIndex(FieldNames.trimmed());
    if (i >= 0) Indexes.assign(1, i);
}

void TMTDataStructEh::CheckFieldName(const String& FieldName) const {
    // The error is reported against the store when there is one, otherwise against the structure.
    TComponent* errComp =
        FMemTableData ? static_cast<TComponent*>(FMemTableData) : const_cast<TMTDataStructEh*>(this);
    if (FieldName.isEmpty()) DatabaseError(QStringLiteral("Field name missing"), errComp);
    if (FindField(FieldName))
        DatabaseErrorFmt(QStringLiteral("Duplicate field name '%s'"), {FieldName}, errComp);
}

// Replaces a field with one of another class at the same position. For example, changing B in
// [A,B,C] first gives [A,B,C,N]. N is then moved to B's place, [A,N,B,C], and B is taken out,
// giving [A,N,C].
void TMTDataStructEh::ChangeFieldType(const String& FieldName, TMTDataFieldClassEh FieldClass) {
    TMTDataFieldEh* oldField = FieldByName(FieldName);
    const int pos = oldField->Index();
    BeginUpdate();
    try {
        TMTDataFieldEh* newField = CreateField(FieldClass);
        FList.pop_back();
        FList.insert(FList.begin() + pos, newField);
        // The new column takes the old one's place, so the values stay where they are.
        FChangingType = true;
        RemoveField(oldField);
        FChangingType = false;
        // Renaming checks for duplicates; the old field has left the structure already.
        newField->Assign(oldField);
        // An alignment still at the old class's default would be wrong for the new class, so it is
        // reset to the new default.
        if (oldField->DefaultAlignment() != newField->DefaultAlignment())
            newField->SetAlignment(newField->DefaultAlignment());
        // The identifier goes over, so a later Assign by identity still matches this column.
        newField->SetGUID(oldField->GUID());
        oldField->Free();
        newField->SetFieldName(FieldName);
    } catch (...) {
        // The structure may be half changed here; EndUpdate(true) still tells listeners, so they
        // see what is left.
        FChangingType = false;
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

// Replaces the whole structure from field definitions. All records, indexes and the counter go
// with DestroyTable, and all fields are added in one update told once.
void TMTDataStructEh::BuildStructFromFieldDefs(TFieldDefs* FieldDefs) {
    // Every definition is checked before the table is destroyed (the definitions keep their
    // names given and apart themselves).
    for (int i = 0; i < FieldDefs->Count(); ++i) {
        const TFieldDef* def = FieldDefs->Items(i);
        CheckColumnDefinition(def->Name(), def->DataType(), def->Size(), this);
    }
    // Only after every definition has passed; a bad one leaves the table untouched.
    if (FMemTableData) FMemTableData->DestroyTable();
    BeginUpdate();
    try {
        for (int i = 0; i < FieldDefs->Count(); ++i) {
            TFieldDef* def = FieldDefs->Items(i);
            TMTDataFieldEh* f = CreateField(DefaultDataFieldClasses(def->DataType()));
            f->AssignDataType(def->DataType());
            f->SetFieldName(def->Name());
            f->SetRequired(def->Required());
            if (auto* nf = dynamic_cast<TMTNumericDataFieldEh*>(f)) {
                // A precision of 0 leaves the field's own precision.
                if (def->Precision() != 0) nf->SetPrecision(def->Precision());
                // The table's field takes its display from here: a money column shows as money.
                if (def->DataType() == ftCurrency) nf->SetCurrency(true);
            }
            // Written straight to FSize, so SetSize's checks and Changed are skipped for sizes
            // checked above.
            if (f->CanDinaSize()) f->FSize = def->Size();
        }
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

// Adds one column copied from a dataset field: class from the field's type, then subtype, name and
// display properties.
TMTDataFieldEh* TMTDataStructEh::BuildAndCopyDataFieldForField(TField* AField) {
    TMTDataFieldClassEh cls = DefaultDataFieldClasses(AField->DataType());
    if (!cls)
        DatabaseErrorFmt(QStringLiteral("Unsupported field type: %s"), {FieldTypeName(AField->DataType())},
                         this);
    TMTDataFieldEh* f = CreateField(cls);
    f->AssignDataType(AField->DataType());
    f->SetFieldName(AField->FieldName());
    f->AssignProps(AField);
    return f;
}

void TMTDataStructEh::BuildStructFromFields(TFields* Fields) {
    for (int i = 0; i < Fields->Count(); ++i) {
        TField* fld = Fields->Fields(i);
        // Only data and internal-calc fields become columns; calculated and lookup fields are left
        // out.
        if (fld->FieldKind() == fkData || fld->FieldKind() == fkInternalCalc)
            CheckColumnDefinition(fld->FieldName(), fld->DataType(), fld->Size(), this);
    }
    if (FMemTableData) FMemTableData->DestroyTable();
    BeginUpdate();
    try {
        for (int i = 0; i < Fields->Count(); ++i) {
            TField* fld = Fields->Fields(i);
            if (fld->FieldKind() == fkData || fld->FieldKind() == fkInternalCalc)
                BuildAndCopyDataFieldForField(fld);
        }
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

// Rebuilds the definitions from the columns in list order, inside one update of the definitions.
void TMTDataStructEh::BuildFieldDefsFromStruct(TFieldDefs* FieldDefs) const {
    FieldDefs->BeginUpdate();
    try {
        FieldDefs->Clear();
        for (TMTDataFieldEh* f : FList) {
            TFieldDef* def = FieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            // Only numeric columns carry a precision.
            if (auto* nf = dynamic_cast<TMTNumericDataFieldEh*>(f)) def->SetPrecision(nf->Precision());
        }
    } catch (...) {
        FieldDefs->EndUpdate();
        throw;
    }
    FieldDefs->EndUpdate();
}

namespace {
bool IsStringClass(const TMTDataFieldEh* f) {
    return dynamic_cast<const TMTStringDataFieldEh*>(f) != nullptr;
}
// A value that cannot be cast becomes Null rather than failing the restructure. Text is cut in
// these cases: old size 50 and new size 10 cut "abcdefghijkl" to "abcdefghij"; old 10 and new 50
// cut nothing; an old size of 0 or a non-string column with a new size of 5 cut "123456" to
// "12345".
Variant ConvertForColumn(const Variant& Value, const TMTDataFieldEh* OldField,
                         const TMTDataFieldEh* NewField) {
    Variant v;
    try {
        v = NewField->ConvertValue(Value);
    } catch (const EVariantTypeCastError&) {
        return Null();
    }
    if (v.IsNull()) return v;
    // A size of 0 bounds no text: nothing is cut to it, and a text from such a column is cut to
    // the new size.
    const bool oldBound = IsStringClass(OldField) && OldField->Size() > 0;
    if (IsStringClass(NewField) && NewField->Size() > 0 &&
        (!oldBound || NewField->Size() < OldField->Size())) {
        if (v.VType() == varString)
            v = Variant(VariantAccess::Ansi(v).left(NewField->Size()));
        else if (v.VType() == varOleStr)
            v = Variant::FromOleStr(WideTextWithin(v.AsString(), NewField->Size()));
        else if (v.VType() == varUString)
            v = Variant(WideTextWithin(v.AsString(), NewField->Size()));
    }
    return v;
}
// The converted value of one column; the new field is a detached copy that knows its own
// variant type.
TRecDataValues ConvertValues(const TRecDataValues& Values, const std::vector<int>& Map,
                             const std::vector<const TMTDataFieldEh*>& OldFields,
                             const TMTDataStructEh* Source) {
    // The row has the new structure's width. Columns with no match stay Null, and a short stored
    // row is padded with Null.
    TRecDataValues out(size_t(Source->Count()), Null());
    for (int i = 0; i < Source->Count(); ++i) {
        // Map holds, for each new column, the old position, or -1 when the column is new.
        const int oldPos = Map[size_t(i)];
        if (oldPos < 0) continue;
        const Variant cur = size_t(oldPos) < Values.size() ? Values[size_t(oldPos)] : Null();
        out[size_t(i)] = ConvertForColumn(cur, OldFields[size_t(oldPos)], Source->DataFields(i));
    }
    return out;
}
} // namespace

// A plain Assign matches old and new fields by identifier, so renamed fields keep their values.
void TMTDataStructEh::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TMTDataStructEh*>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    AssignStructure(src, false, {});
}

void TMTDataStructEh::AssignByFieldNames(TMTDataStructEh* Source, const std::function<void()>& BeforeCommit) {
    AssignStructure(Source, true, BeforeCommit);
}

// The new fields are copies of Source's; each record's values are those of the field with the
// same identity (or name), converted to the new field's type.
void TMTDataStructEh::AssignStructure(TMTDataStructEh* src, bool ByName,
                                      const std::function<void()>& BeforeCommit) {
    // Every record is converted first and committed only when all converted, so a failing
    // conversion leaves records and structure as they were.
    TRecordsListEh* rl = FMemTableData ? FMemTableData->RecordsList() : nullptr;
    // Converted current and old values are kept apart, one per record, until the commit below.
    std::vector<TRecDataValues> newData, newOld;
    if (rl && rl->Count() > 0) {
        std::vector<int> map;
        for (int i = 0; i < src->Count(); ++i) {
            // For example, matching by name with old fields [A,B] and new fields [B,C] gives the
            // map [1,-1]: B's values move, and C starts as Null.
            TMTDataFieldEh* cur = ByName ? FindField(src->DataFields(i)->FieldName())
                                         : FindFieldByGIUD(src->DataFields(i)->GUID());
            map.push_back(cur ? cur->Index() : -1);
        }
        std::vector<const TMTDataFieldEh*> oldFields(FList.begin(), FList.end());
        for (int r = 0; r < rl->Count(); ++r) {
            TMemoryRecordEh* rec = rl->Rec(r);
            newData.push_back(ConvertValues(rec->FData, map, oldFields, src));
            // A record with no old values gets an empty row, which the commit below skips.
            newOld.push_back(rec->FHasOldData ? ConvertValues(rec->OldValues(), map, oldFields, src)
                                              : TRecDataValues());
        }
    }
    // Runs after every conversion has succeeded and before anything changes, so it cannot run for
    // a load that then fails.
    if (BeforeCommit) BeforeCommit();
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < src->Count(); ++i) {
            TMTDataFieldEh* s = src->DataFields(i);
            // Each new field is created with the source field's own class and then copied.
            TMTDataFieldEh* f = CreateFieldOfClass(s->ClassType());
            f->Assign(s);
        }
        if (rl)
            for (int r = 0; r < rl->Count() && size_t(r) < newData.size(); ++r) {
                TMemoryRecordEh* rec = rl->Rec(r);
                rec->FData = std::move(newData[size_t(r)]);
                if (rec->FHasOldData) rec->Extra().OldData = std::move(newOld[size_t(r)]);
            }
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

// Creates a field of a registered class through its factory, owned by this structure. An object
// that is not a field is deleted before raising.
TMTDataFieldEh* TMTDataStructEh::CreateFieldOfClass(TClass FieldClass) {
    if (!FieldClass || !FieldClass->Factory)
        throw EClassNotFound(
            QStringLiteral("Class %1 not found").arg(FieldClass ? FieldClass->ClassName() : String()));
    TObject* o = FieldClass->Factory(this);
    auto* f = dynamic_cast<TMTDataFieldEh*>(o);
    if (!f) {
        delete o;
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    }
    f->FFieldId = FNextFieldId++;
    InsertField(f);
    return f;
}

// Returns a detached copy the caller owns.
TMTDataStructEh* TMTDataStructEh::GetCopy() const {
    auto* copy = new TMTDataStructEh(nullptr);
    copy->BeginUpdate();
    for (TMTDataFieldEh* s : FList) {
        TMTDataFieldEh* f = copy->CreateFieldOfClass(s->ClassType());
        // The identifier is set by hand because Assign does not copy it.
        f->SetGUID(s->GUID());
        f->Assign(s);
    }
    // The update count is reset directly, not through EndUpdate, and the pending flag is cleared.
    // The copy starts with no notice of its own building.
    copy->FUpdateCount = 0;
    copy->FStructChanged = false;
    return copy;
}

// Always takes ownership and deletes the new structure, applied or not. Applying matches fields by
// identifier, so records follow their columns.
void TMTDataStructEh::EndRestructure(TMTDataStructEh* NewStrcuture, bool ApplyNewStrcuture) {
    std::unique_ptr<TMTDataStructEh> guard(NewStrcuture);
    if (ApplyNewStrcuture) Assign(NewStrcuture);
}

void TMTDataStructEh::EndUpdate(bool AStructChanged) {
    // The count never drops below 0. Listeners hear only when the outermost update closes with a
    // change; EndUpdate(false) just counts down.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && AStructChanged) StructChanged();
}

void TMTDataStructEh::StructChanged() {
    // The version grows with every notice. A structure without a store remembers the change in
    // FStructChanged instead.
    ++FVersion;
    if (FMemTableData)
        FMemTableData->StructChanged();
    else
        FStructChanged = true;
    if (OnStructChanged) OnStructChanged(this);
}

void TMTDataStructEh::GetChildren(TGetChildProc Proc, TComponent*) {
    // Fields are streamed in list order, which is the column order of the record values.
    for (TMTDataFieldEh* f : FList)
        Proc(f);
}

// ---------------------------------------------------------------------------------------------
// Stream classes and their published properties

KVT_ENUM_TYPE(TStringDataFieldTypesEh, fdtStringEh, fdtFixedCharEh, fdtWideStringEh, fdtGuidEh,
              fdtFixedWideCharEh, fdtOraIntervalEh)
KVT_ENUM_TYPE(TNumericDataFieldTypesEh, fdtSmallintEh, fdtIntegerEh, fdtWordEh, fdtFloatEh, fdtCurrencyEh,
              fdtBCDEh, fdtAutoIncEh, fdtLargeintEh, fdtFMTBcdEh, fdtLongWordEh, fdtShortintEh, fdtByteEh,
              fdtExtendedEh)
KVT_ENUM_TYPE(TDateTimeDataFieldTypesEh, fdtDateEh, fdtTimeEh, fdtDateTimeEh)
KVT_ENUM_TYPE(TInterfaceDataFieldTypesEh, fdtInterfaceEh, fdtIDispatchEh)
KVT_ENUM_TYPE(TVariantDataFieldTypesEh, fdtVariant, fdtBytes, fdtVarBytes)
KVT_ENUM_TYPE(TSQLTimeStampDataFieldTypesEh, fdtTimeStampEh, fdtOraTimeStampEh)

namespace {
PTypeInfo AlignmentTypeInfo() {
    // The names must follow TAlignment's value order.
    return MakeEnumTypeInfo("TAlignment", "taLeftJustify, taRightJustify, taCenter");
}
PTypeInfo FieldTypeTypeInfo() {
    // Built once: each FieldTypeNames entry gets an "ft" prefix, and the entries are joined with
    // commas. The text is static because its pointer is handed over and must outlive this lambda.
    static const PTypeInfo ti = [] {
        static QByteArray names;
        for (int i = 0; i < FieldTypeCount; ++i) {
            if (i) names += ", ";
            names += "ft";
            names += FieldTypeNames[i];
        }
        return MakeEnumTypeInfo("TFieldType", names.constData());
    }();
    return ti;
}
} // namespace

namespace {
// The published properties most field classes share. The flags leave out EditMask and
// DefaultExpression for the classes that do not publish them.
template <class C, class P> void Common(P& p, bool withEditMask = true, bool withDefaultExpr = true) {
    p.Typed("Alignment", AlignmentTypeInfo(), &C::Alignment, &C::SetAlignment).Default(taLeftJustify);
    if (withDefaultExpr) p.Prop("DefaultExpression", &C::DefaultExpression, &C::SetDefaultExpression);
    p.Prop("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel);
    p.Prop("DisplayWidth", &C::DisplayWidth, &C::SetDisplayWidth).Stored(&C::DisplayWidthStored);
    if (withEditMask) p.Prop("EditMask", &C::EditMask, &C::SetEditMask);
}
} // namespace

KVT_PUBLISHED(TMTDataFieldEh) {
    P.Prop("FieldName", &TMTDataFieldEh::FieldName, &TMTDataFieldEh::SetFieldName);
}

KVT_PUBLISHED(TMTStringDataFieldEh) {
    using C = TMTStringDataFieldEh;
    // NoDefault makes the subtype always written, so a field read back never falls back to a
    // subtype it did not have.
    P.Prop("StringDataType", &C::StringDataType, &C::SetStringDataType).NoDefault();
    Common<C>(P);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Prop("FixedChar", &C::FixedChar, &C::SetFixedChar).Default(false);
    // The default of 20 matches the string constructor.
    P.Prop("Size", &C::Size, &C::SetSize).Default(20);
    P.Prop("Transliterate", &C::Transliterate, &C::SetTransliterate).Default(false);
}

KVT_PUBLISHED(TMTNumericDataFieldEh) {
    using C = TMTNumericDataFieldEh;
    // Numeric fields list their properties in full because their Alignment default is
    // right-justified, not Common's.
    P.Prop("NumericDataType", &C::NumericDataType, &C::SetNumericDataType).NoDefault();
    P.Prop("AutoIncrement", &C::AutoIncrement, &C::SetAutoIncrement).NoDefault();
    P.Typed("Alignment", AlignmentTypeInfo(), &C::Alignment, &C::SetAlignment).Default(taRightJustify);
    P.Prop("DefaultExpression", &C::DefaultExpression, &C::SetDefaultExpression);
    P.Prop("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel);
    P.Prop("DisplayWidth", &C::DisplayWidth, &C::SetDisplayWidth).Stored(&C::DisplayWidthStored);
    P.Prop("EditMask", &C::EditMask, &C::SetEditMask);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Prop("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
    P.Prop("EditFormat", &C::EditFormat, &C::SetEditFormat);
    P.Prop("currency", &C::currency, &C::SetCurrency).NoDefault();
    P.Prop("MaxValue", &C::MaxValue, &C::SetMaxValue).Stored(&C::MaxValueStored);
    P.Prop("MinValue", &C::MinValue, &C::SetMinValue).Stored(&C::MinValueStored);
    P.Prop("Precision", &C::Precision, &C::SetPrecision).NoDefault();
    // Scale is written only for a field that can size.
    P.Prop("Scale", &C::Scale, &C::SetScale).NoDefault().Stored(&C::CanDinaSize);
}

KVT_PUBLISHED(TMTDateTimeDataFieldEh) {
    using C = TMTDateTimeDataFieldEh;
    P.Prop("DateTimeDataType", &C::DateTimeDataType, &C::SetDateTimeDataType).NoDefault();
    Common<C>(P);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Prop("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
}

KVT_PUBLISHED(TMTBlobDataFieldEh) {
    using C = TMTBlobDataFieldEh;
    Common<C>(P);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Typed("BlobType", FieldTypeTypeInfo(), &C::BlobType, &C::SetBlobType).NoDefault();
    P.Prop("GraphicHeader", &C::GraphicHeader, &C::SetGraphicHeader).NoDefault();
    P.Prop("Transliterate", &C::Transliterate, &C::SetTransliterate).NoDefault();
}

KVT_PUBLISHED(TMTBooleanDataFieldEh) {
    using C = TMTBooleanDataFieldEh;
    Common<C>(P);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Prop("DisplayValues", &C::DisplayValues, &C::SetDisplayValues);
}

KVT_PUBLISHED(TMTInterfaceDataFieldEh) {
    using C = TMTInterfaceDataFieldEh;
    Common<C>(P, false);
    P.Prop("InterfaceDataType", &C::InterfaceDataType, &C::SetInterfaceDataType).NoDefault();
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
}

KVT_PUBLISHED(TMTVariantDataFieldEh) {
    using C = TMTVariantDataFieldEh;
    Common<C>(P, false);
    P.Prop("VariantDataType", &C::VariantDataType, &C::SetVariantDataType).NoDefault();
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    // Whether Size is written depends on IsSizeStored.
    P.Prop("Size", &C::Size, &C::SetSize).NoDefault().Stored(&C::IsSizeStored);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
}

KVT_PUBLISHED(TMTRefObjectFieldEh) {
    using C = TMTRefObjectFieldEh;
    Common<C>(P, false, false);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
}

KVT_PUBLISHED(TMTSQLTimeStampDataFieldEh) {
    using C = TMTSQLTimeStampDataFieldEh;
    P.Prop("SQLTimeStampDataFieldType", &C::SQLTimeStampDataFieldType, &C::SetSQLTimeStampDataFieldType)
        .NoDefault();
    Common<C>(P);
    P.Prop("Required", &C::Required, &C::SetRequired).Default(false);
    P.Prop("Visible", &C::Visible, &C::SetVisible).Default(true);
    P.Prop("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
}

// Registered so that a stream can name each class and get it back when read.
KVT_REGISTER_CLASS(TMTDataFieldEh)
KVT_REGISTER_CLASS(TMTStringDataFieldEh)
KVT_REGISTER_CLASS(TMTNumericDataFieldEh)
KVT_REGISTER_CLASS(TMTDateTimeDataFieldEh)
KVT_REGISTER_CLASS(TMTBlobDataFieldEh)
KVT_REGISTER_CLASS(TMTBooleanDataFieldEh)
KVT_REGISTER_CLASS(TMTInterfaceDataFieldEh)
KVT_REGISTER_CLASS(TMTVariantDataFieldEh)
KVT_REGISTER_CLASS(TMTRefObjectFieldEh)
KVT_REGISTER_CLASS(TMTSQLTimeStampDataFieldEh)
