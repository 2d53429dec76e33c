// Parameters (TParam, TParams).

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>

using namespace DBConsts;

namespace {
// Masks off the array flag, so the switch sees only the element type. Types it does not list
// become ftBlob for an array and ftUnknown otherwise. For example, varUString and varOleStr both
// give ftWideString.
TFieldType TypeOfVariant(const Variant& v) {
    switch (v.VType() & varTypeMask) {
    case varSmallint:
    case varShortInt:
    case varByte:
        return ftSmallint;
    case varWord:
        return ftWord;
    case varInteger:
        return ftInteger;
    case varLongWord:
        return ftLongWord;
    case varInt64:
    case varUInt64:
        return ftLargeint;
    case varSingle:
    case varDouble:
        return ftFloat;
    case varCurrency:
        return ftCurrency;
    case varFMTBcd:
        return ftFMTBcd;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    case varString:
        return ftString;
    case varUString:
    case varOleStr:
        return ftWideString;
    default:
        return v.IsArray() ? ftBlob : ftUnknown;
    }
}
} // namespace

TParam::TParam(TCollection* Collection) : TCollectionItem(Collection) {
    // A new parameter holds Null, not an empty variant.
    FData = Null();
}

TParam::TParam(TParams* AParams, TParamType AParamType) : TParam(AParams) {
    FParamType = AParamType;
}

// The new type is kept in every case. Only a non-null value is converted to it, and types outside
// the switch (ftBlob, for instance) leave the value as it is.
void TParam::SetDataType(TFieldType Value) {
    FDataType = Value;
    if (!IsNull()) {
        // Keep the value in the new type where it converts.
        try {
            switch (Value) {
            case ftString:
            case ftWideString:
            case ftFixedChar:
            case ftMemo:
            case ftWideMemo:
                FData = Variant(VarToStr(FData));
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
                FData = Variant(FData.AsInteger());
                break;
            case ftLargeint:
                FData = Variant((long long)FData.AsInt64());
                break;
            case ftFloat:
                FData = Variant(FData.AsDouble());
                break;
            case ftCurrency:
            case ftBCD:
                FData = Variant(FData.AsCurrency());
                break;
            case ftFMTBcd:
                FData = Variant(FData.AsDecimal());
                break;
            case ftBoolean:
                FData = Variant(FData.AsBoolean());
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                FData = VarFromDateTime(FData.AsDateTime());
                break;
            default:
                break;
            }
        } catch (EVariantError&) {
            // A value whose conversion raises EVariantError is dropped to Null, while the new type
            // stays.
            FData = Null();
        }
    }
}

// Only the flag: a parameter assigned from a master's field stays unbound but keeps its value.
void TParam::SetBound(bool Value) {
    FBound = Value;
}

void TParam::Clear() {
    FData = Null();
}

void TParam::SetValue(const Variant& V) {
    // The type is only inferred while it is still ftUnknown. A parameter at ftUnknown given
    // Variant(5) becomes ftInteger, but an ftString parameter keeps ftString and stores the
    // integer unconverted.
    if (FDataType == ftUnknown) FDataType = TypeOfVariant(V);
    // An empty variant is stored as Null, and any assignment marks the parameter bound.
    FData = VarIsEmpty(V) ? Null() : V;
    FBound = true;
}

void TParam::SetAsString(const String& V) {
    // Each typed setter fixes the type before SetValue, so that SetValue's inference never
    // replaces it. The value is stored as given, without SetDataType's conversion.
    FDataType = ftString;
    SetValue(Variant(V));
}
void TParam::SetAsInteger(Integer V) {
    FDataType = ftInteger;
    SetValue(Variant(V));
}
void TParam::SetAsLargeInt(Int64 V) {
    FDataType = ftLargeint;
    SetValue(Variant((long long)V));
}
void TParam::SetAsFloat(double V) {
    FDataType = ftFloat;
    SetValue(Variant(V));
}
void TParam::SetAsCurrency(Currency V) {
    FDataType = ftCurrency;
    SetValue(Variant(V));
}
void TParam::SetAsBoolean(bool V) {
    FDataType = ftBoolean;
    SetValue(Variant(V));
}
void TParam::SetAsDateTime(TDateTime V) {
    FDataType = ftDateTime;
    SetValue(VarFromDateTime(V));
}
void TParam::SetAsDate(TDateTime V) {
    FDataType = ftDate;
    SetValue(VarFromDateTime(V));
}
void TParam::SetAsTime(TDateTime V) {
    FDataType = ftTime;
    SetValue(VarFromDateTime(V));
}

void TParam::AssignField(TField* Field) {
    if (!Field) return;
    // The field's value and type come from AssignFieldValue; only this path also takes the field's
    // name.
    AssignFieldValue(Field, Field->Value());
    FName = Field->FieldName();
}

void TParam::AssignFieldValue(TField* Field, const Variant& Value) {
    if (!Field) return;
    // ftAutoInc is stored as ftInteger. Precision is copied only from a TBCDField, so other fields
    // leave FPrecision as it was, and FNumericScale is never touched here.
    FDataType = Field->DataType() == ftAutoInc ? ftInteger : Field->DataType();
    FSize = Field->Size();
    if (auto* bcd = dynamic_cast<TBCDField*>(Field)) FPrecision = bcd->Precision();
    FData = VarIsEmpty(Value) ? Null() : Value;
    FBound = true;
}

void TParam::Assign(TPersistent* Source) {
    // Another parameter is copied member by member, value and bound flag included, with no type
    // conversion.
    if (auto* p = dynamic_cast<TParam*>(Source)) {
        FName = p->FName;
        FDataType = p->FDataType;
        FParamType = p->FParamType;
        FSize = p->FSize;
        FPrecision = p->FPrecision;
        FNumericScale = p->FNumericScale;
        FBound = p->FBound;
        FData = p->FData;
        return;
    }
    if (auto* f = dynamic_cast<TField*>(Source)) {
        AssignField(f);
        return;
    }
    TCollectionItem::Assign(Source);
}

void TParam::AssignTo(TPersistent* Dest) {
    if (auto* f = dynamic_cast<TField*>(Dest)) {
        // Writing to a field goes through the field's own SetValue, with the raw value.
        f->SetValue(FData);
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------
TParams::TParams(TPersistent* AOwner) : TCollection(CollectionItemClassOf<TParam>()), FOwner(AOwner) {}

TParam* TParams::AddParam() {
    // The collection was built with TParam as its item class, which is what this cast relies on.
    return static_cast<TParam*>(TCollection::Add());
}

void TParams::AddParam(TParam* Value) {
    // The parameter joins this collection through SetCollection rather than being created here.
    Value->SetCollection(this);
}

TParam* TParams::CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType) {
    TParam* p = AddParam();
    p->SetName(ParamName);
    p->SetParamType(ParamType);
    // The type is set last; since a new parameter holds Null, SetDataType has nothing to convert.
    p->SetDataType(FldType);
    return p;
}

TParam* TParams::FindParam(const String& Value) const {
    // Names match without regard to case, and with duplicate names the first one wins.
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(Items(i)->Name(), Value) == 0) return Items(i);
    return nullptr;
}

TParam* TParams::ParamByName(const String& Value) const {
    TParam* p = FindParam(Value);
    if (!p) {
        auto* owner = dynamic_cast<TComponent*>(FOwner);
        // SParameterNotFound is reported with the owner when it is a TComponent, and with nullptr
        // otherwise.
        DatabaseErrorFmt(SParameterNotFound, {Value}, owner);
    }
    return p;
}

void TParams::GetParamList(std::vector<TParam*>& List, const String& ParamNames) const {
    // The text is split at ';', each piece trimmed, and empty pieces skipped: "A; ;B" looks up A
    // and B. Each name goes through ParamByName, so an unknown name is reported.
    for (const String& part : ParamNames.split(u';')) {
        const String n = Trim(part);
        if (!n.isEmpty()) List.push_back(ParamByName(n));
    }
}

Variant TParams::ParamValues(const String& ParamName) const {
    // Any ';' gives a 0-based variant array, even a one-element one: "A;" yields bounds 0..0
    // holding A's value.
    if (ParamName.contains(u';')) {
        std::vector<TParam*> list;
        GetParamList(list, ParamName);
        Variant a = VarArrayCreate({0, int(list.size()) - 1}, varVariant);
        for (size_t i = 0; i < list.size(); ++i)
            a.ArrayPut({int(i)}, list[i]->Value());
        return a;
    }
    return ParamByName(ParamName)->Value();
}

void TParams::SetParamValues(const String& ParamName, const Variant& Value) {
    if (!ParamName.contains(u';')) {
        ParamByName(ParamName)->SetValue(Value);
        return;
    }
    std::vector<TParam*> list;
    GetParamList(list, ParamName);
    // The i-th element of Value goes to the i-th named parameter, so Value must be an array with
    // at least that many elements.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(Value.ArrayGet({int(i)}));
}

void TParams::AssignValues(TParams* Value) {
    // Only parameters found by name here are overwritten, taking type, bound flag and value. Names
    // present on just one side are left alone.
    for (int i = 0; i < Value->Count(); ++i)
        if (TParam* p = FindParam(Value->Items(i)->Name())) p->Assign(Value->Items(i));
}

bool TParams::IsEqual(TParams* Value) const {
    // Parameters are compared pairwise in order. Names are compared case-sensitively here, unlike
    // FindParam, and values with VarSameValue. Size and precision are not compared.
    if (Count() != Value->Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        TParam* a = Items(i);
        TParam* b = Value->Items(i);
        if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->ParamType() != b->ParamType() ||
            a->Bound() != b->Bound() || !VarSameValue(a->Value(), b->Value()))
            return false;
    }
    return true;
}
