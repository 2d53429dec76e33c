/*
 * Reads and writes an object's properties as Variants, given either the property's info or its
 * name. GetPropValue and SetPropValue switch on the property type's kind and call the matching
 * typed accessor. The by-name overloads first resolve the name through Need, so a missing name
 * raises EPropertyError. A kind with no case here also raises EPropertyError.
 */
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Variant.h"

namespace {
// Raises instead of returning null, so the by-name wrappers never pass a null info on.
PPropInfo Need(const TObject* obj, const String& name) {
    PPropInfo p = GetPropInfo(obj, name);
    if (!p) throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
    return p;
}
} // namespace

Variant GetVariantProp(TObject* obj, PPropInfo info) {
    Variant v;
    info->Access->GetVar(obj, v);
    return v;
}

void SetVariantProp(TObject* obj, PPropInfo info, const Variant& value) {
    // A read-only property raises EPropReadOnly before the accessor is reached.
    if (!info->CanWrite()) throw EPropReadOnly(QStringLiteral("Property %1 is read-only").arg(info->Name));
    info->Access->SetVar(obj, value);
}

Variant GetPropValue(TObject* obj, PPropInfo info, bool preferStrings) {
    switch (info->PropType->Kind) {
    case tkInteger:
        // An otULong ordinal is returned unsigned, so 4294967295 stays 4294967295 instead of
        // reading back as -1 through int.
        if (info->PropType->OrdType == otULong) return Variant(uint32_t(GetOrdProp(obj, info)));
        return Variant(int(GetOrdProp(obj, info)));
    case tkChar:
    case tkWChar:
        // Character properties are stored as ordinals and come back as a single QChar of that code
        // unit.
        return Variant(QChar(char16_t(GetOrdProp(obj, info))));
    case tkEnumeration:
        // Boolean is tested before preferStrings, so it always yields a bool Variant and never an
        // enum name.
        if (info->PropType == TypeInfoBoolean()) return Variant(GetOrdProp(obj, info) != 0);
        if (preferStrings) return Variant(GetEnumProp(obj, info));
        return Variant(int(GetOrdProp(obj, info)));
    case tkSet:
        if (preferStrings) return Variant(GetSetProp(obj, info));
        return Variant(int(GetOrdProp(obj, info)));
    case tkInt64:
        return Variant((long long)GetInt64Prop(obj, info));
    case tkFloat:
        // DateTime is a float type, so it must be matched before the currency and plain double
        // cases to come back as a date.
        if (info->PropType == TypeInfoDateTime()) return Variant::FromDate(double(GetFloatProp(obj, info)));
        if (info->PropType->FloatType == TFloatType::ftCurr) return Variant(GetCurrProp(obj, info));
        return Variant(double(GetFloatProp(obj, info)));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return Variant(GetStrProp(obj, info));
    case tkVariant:
        return GetVariantProp(obj, info);
    case tkClass:
        return Variant::FromObject(GetObjectProp(obj, info));
    default:
        throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(info->PropType->Name));
    }
}

void SetPropValue(TObject* obj, PPropInfo info, const Variant& value) {
    switch (info->PropType->Kind) {
    case tkInteger:
    case tkInt64:
        SetOrdProp(obj, info, value.AsInt64());
        break;
    case tkChar:
    case tkWChar: {
        String s = value.AsString();
        // An empty string writes 0; otherwise only the first code unit is written, so "AB" writes
        // 65.
        SetOrdProp(obj, info, s.isEmpty() ? 0 : s[0].unicode());
        break;
    }
    case tkEnumeration:
        // String values go through the enum-name lookup, booleans become 1 or 0, and anything else
        // is taken as the raw ordinal.
        if (VarIsStr(value))
            SetEnumProp(obj, info, value.AsString());
        else if (value.VType() == varBoolean)
            SetOrdProp(obj, info, value.AsBoolean() ? 1 : 0);
        else
            SetOrdProp(obj, info, value.AsInt64());
        break;
    case tkSet:
        if (VarIsStr(value))
            SetSetProp(obj, info, value.AsString());
        else
            SetOrdProp(obj, info, value.AsInt64());
        break;
    case tkFloat:
        // Currency floats are written through AsCurrency, keeping the fixed-point value rather
        // than passing it through an extended.
        if (info->PropType->FloatType == TFloatType::ftCurr)
            SetCurrProp(obj, info, value.AsCurrency());
        else
            SetFloatProp(obj, info, value.AsExtended());
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        SetStrProp(obj, info, VarToStr(value));
        break;
    case tkVariant:
        // Variant properties route through SetVariantProp, which performs the read-only check.
        SetVariantProp(obj, info, value);
        break;
    case tkClass:
        SetObjectProp(obj, info, value.AsObject());
        break;
    default:
        throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(info->PropType->Name));
    }
}

Variant GetVariantProp(TObject* obj, const String& n) {
    return GetVariantProp(obj, Need(obj, n));
}
void SetVariantProp(TObject* obj, const String& n, const Variant& v) {
    SetVariantProp(obj, Need(obj, n), v);
}
Variant GetPropValue(TObject* obj, const String& n, bool preferStrings) {
    return GetPropValue(obj, Need(obj, n), preferStrings);
}
void SetPropValue(TObject* obj, const String& n, const Variant& v) {
    SetPropValue(obj, Need(obj, n), v);
}
