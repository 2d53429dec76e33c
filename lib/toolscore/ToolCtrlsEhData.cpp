/*
 * Turns field values into display text, compares variants for equality and order, resolves
 * ";"-separated field-name lists and parses sort-order text into TOrderByList items.
 * FieldValueDisplayText picks a formatter by the field's data type. Within each type, the caller's
 * DisplayFormat wins over the field's own format, which wins over a default. VariantsEqual and
 * VariantsRelation go element by element through one-dimensional arrays of the same shape, and
 * VariantsRelation puts Null first through CompareVariantsNullFirst. ParseOrderByStr walks the
 * text with GetToken, advancing a 1-based position, and asks the overridable ResolveFieldIndex for
 * each name; the base answers -1, so the base class throws for any non-blank text.
 */
#include "lib/toolscore/ToolCtrlsEhData.h"

#include "lib/toolscore/PlatformEh.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Display text

String FieldValueDisplayText(const Variant& Value, TField* Field, const String& DisplayFormat) {
    // Empty, Null, or a missing field yield empty text before any data-type dispatch.
    if (Value.IsEmpty() || Value.IsNull() || !Field) return String();
    const TFormatSettingsProxyEh& fs = FormatSettingsProxy();
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        auto* nf = dynamic_cast<TNumericField*>(Field);
        // An integer value is formatted with the caller's format, else the numeric field's format,
        // else shown as plain AsInt64 digits.
        if (!DisplayFormat.isEmpty()) return FormatFloat(DisplayFormat, Value.AsExtended());
        if (nf && !nf->DisplayFormat().isEmpty()) return FormatFloat(nf->DisplayFormat(), Value.AsExtended());
        return QString::number(Value.AsInt64());
    }
    case ftLargeint: {
        auto* nf = dynamic_cast<TNumericField*>(Field);
        // The format in force is resolved once: the caller's, else the field's, else empty.
        const String& format = !DisplayFormat.isEmpty() ? DisplayFormat : nf ? nf->DisplayFormat() : String();
        // A 64-bit value keeps all its digits; an average (a double) shows its fraction.
        if (VarTypeFitsInt64(Value.VType()) || Value.VType() == varUInt64)
            return format.isEmpty() ? VarToStr(Value) : FormatDecimal(format, Value.AsDecimal());
        // A non-integer value, such as a double, goes through the floating formatter only when a
        // format is set; otherwise VarToStr shows it.
        if (!format.isEmpty()) return FormatFloat(format, Value.AsExtended());
        return VarToStr(Value);
    }
    case ftFloat:
    case ftCurrency: {
        auto* ff = dynamic_cast<TFloatField*>(Field);
        // cur is true only for a TFloatField marked as currency. It selects ffCurrency with the
        // settings' currency decimals, or else ffGeneral with 0 digits.
        const bool cur = ff && ff->currency();
        // A Currency (a currency field's value, or a total of them) is shown from its own digits.
        if (Value.VType() == varCurrency) {
            const Currency c = Value.AsCurrency();
            if (!DisplayFormat.isEmpty()) return FormatCurr(DisplayFormat, c);
            if (ff && !ff->DisplayFormat().isEmpty()) return FormatCurr(ff->DisplayFormat(), c);
            // Without any format, the precision falls back to 15 when the field is not a
            // TFloatField.
            return CurrToStrFAsFloat(c, cur ? ffCurrency : ffGeneral, ff ? ff->Precision() : 15,
                                     cur ? fs.CurrencyDecimals() : 0);
        }
        if (!DisplayFormat.isEmpty()) return FormatFloat(DisplayFormat, Value.AsExtended());
        if (ff && !ff->DisplayFormat().isEmpty()) return FormatFloat(ff->DisplayFormat(), Value.AsExtended());
        return FloatToStrF(Value.AsExtended(), cur ? ffCurrency : ffGeneral, ff ? ff->Precision() : 15,
                           cur ? fs.CurrencyDecimals() : 0);
    }
    case ftBCD:
    case ftFMTBcd: {
        String fieldFormat;
        bool cur = false;
        // Only these two field classes supply a format and currency flag; any other class leaves
        // the format empty and cur false.
        if (auto* bf = dynamic_cast<TBCDField*>(Field)) {
            fieldFormat = bf->DisplayFormat();
            cur = bf->currency();
        } else if (auto* mf = dynamic_cast<TFMTBCDField*>(Field)) {
            fieldFormat = mf->DisplayFormat();
            cur = mf->currency();
        }
        // An exact decimal (an FMTBcd value, or a total of them) shows every digit it has.
        if (Value.VType() == varFMTBcd) {
            const Decimal d = VariantAccess::Dec(Value);
            if (!DisplayFormat.isEmpty()) return FormatDecimal(DisplayFormat, d);
            if (!fieldFormat.isEmpty()) return FormatDecimal(fieldFormat, d);
            if (cur) return DecimalToStrF(d, ffCurrency, Decimal::MaxDigits, fs.CurrencyDecimals());
            // The default text uses the decimal separator of FormatSettings(), not the proxy's.
            return d.ToString(FormatSettings().DecimalSeparator);
        }
        if (!DisplayFormat.isEmpty())
            return Value.VType() == varCurrency ? FormatCurr(DisplayFormat, Value.AsCurrency())
                                                : FormatFloat(DisplayFormat, Value.AsExtended());
        // A total past the Currency range (a footer's sum) is shown as the number it is.
        if (Value.VType() != varCurrency && !(std::fabs(Value.AsExtended()) < 922337203685477.0L)) {
            const Extended x = Value.AsExtended();
            // NaN also reaches this branch, because the negated < comparison is true for it. NaN
            // and infinities give empty text. For example, a sum of 1e15 exceeds the bound and is
            // shown with "0.####" when the field has no format and is not currency.
            if (!std::isfinite(double(x))) return String();
            if (!fieldFormat.isEmpty()) return FormatFloat(fieldFormat, x);
            return cur ? FloatToStrF(x, ffCurrency, 18, fs.CurrencyDecimals())
                       : FormatFloat(QStringLiteral("0.####"), x);
        }
        // A value inside the Currency range is converted to Currency and formatted with the
        // field's format or CurrToStrF.
        if (!fieldFormat.isEmpty()) return FormatCurr(fieldFormat, Value.AsCurrency());
        return CurrToStrF(Value.AsCurrency(), cur ? ffCurrency : ffGeneral, cur ? fs.CurrencyDecimals() : 0);
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        String format = DisplayFormat;
        if (format.isEmpty()) {
            // An ftDateTime field gets no default here: an empty format is passed on to
            // DateTimeToString unchanged.
            if (Field->DataType() == ftDate)
                format = fs.ShortDateFormat();
            else if (Field->DataType() == ftTime)
                format = fs.LongTimeFormat();
        }
        String result;
        DateTimeToString(result, format, Value.AsDateTime());
        return result;
    }
    default:
        return VarToStr(Value);
    }
}

// ---------------------------------------------------------------------------------------------
// Equality and ordering

namespace {
// Only the dimension count and the first dimension's bounds are compared.
bool SameShapeArrays(const Variant& V1, const Variant& V2) {
    return V1.ArrayDimCount() == V2.ArrayDimCount() && V1.ArrayLowBound(1) == V2.ArrayLowBound(1) &&
           V1.ArrayHighBound(1) == V2.ArrayHighBound(1);
}
} // namespace

bool VariantsEqual(const Variant& V1, const Variant& V2) {
    try {
        if (V1.IsArray() != V2.IsArray()) return false;
        // Arrays of differing shape skip the element loop and fall through to the whole-variant
        // comparison below.
        if (V1.IsArray() && SameShapeArrays(V1, V2)) {
            // Two empty arrays hold the same (nothing): an empty blob read is not a change.
            const int lo = V1.ArrayLowBound(1), hi = V1.ArrayHighBound(1);
            if (hi < lo) return true;
            for (int i = lo; i <= hi; ++i)
                if (!(V1[i] == V2[i])) return false;
            return true;
        }
        // Checked before ==, so an unassigned value never equals an assigned one.
        if (V1.IsEmpty() != V2.IsEmpty()) return false;
        return V1 == V2;
    } catch (const Exception&) {
        // Any Exception raised while comparing, such as one from incompatible types, counts as not
        // equal.
        return false;
    }
}

// Two Nulls are equal, and a Null comes before every non-Null. For example, (Null, 5) gives
// vrLessThan; everything else goes to VarCompareValue.
TVariantRelationship CompareVariantsNullFirst(const Variant& V1, const Variant& V2) {
    const bool n1 = V1.IsNull(), n2 = V2.IsNull();
    if (n1 && n2) return vrEqual;
    if (n1) return vrLessThan;
    if (n2) return vrGreaterThan;
    return VarCompareValue(V1, V2);
}

TVariantRelationship VariantsRelation(const Variant& V1, const Variant& V2) {
    if (V1.IsArray() != V2.IsArray()) return vrNotEqual;
    if (V1.IsArray() && SameShapeArrays(V1, V2)) {
        const int lo = V1.ArrayLowBound(1), hi = V1.ArrayHighBound(1);
        // Unlike VariantsEqual, two empty arrays are not equal here.
        if (hi < lo) return vrNotEqual;
        for (int i = lo; i <= hi; ++i) {
            TVariantRelationship r = CompareVariantsNullFirst(V1[i], V2[i]);
            // The first element that differs decides. For example, [1, Null] against [1, 2] gives
            // vrLessThan at the second element.
            if (r != vrEqual) return r;
        }
        return vrEqual;
    }
    return CompareVariantsNullFirst(V1, V2);
}

// ---------------------------------------------------------------------------------------------
// Field lists

std::vector<String> SplitFieldNames(const String& FieldNames) {
    std::vector<String> out;
    // For example, " A ; ;B" yields "A" and "B".
    for (const String& part : FieldNames.split(QLatin1Char(';'))) {
        String n = part.trimmed();
        if (!n.isEmpty()) out.push_back(n);
    }
    return out;
}

void GetFieldsByNames(std::vector<TField*>* List, TDataSet* DataSet, TComponent* ErrorComponent,
                      const String& FieldNames) {
    for (const String& name : SplitFieldNames(FieldNames)) {
        // A null DataSet makes every name unknown.
        TField* f = DataSet ? DataSet->FindField(name) : nullptr;
        if (!f) DatabaseErrorFmt(QStringLiteral("Field '%s' not found"), {name}, ErrorComponent);
        if (List) List->push_back(f);
    }
}

void FieldsArrayFromNames(TDataSet* DataSet, TComponent* ErrorComponent, const String& FieldNames,
                          TFieldsArrEh& Fields) {
    // Gathered into a local and moved in at the end, so an exception from the lookup leaves Fields
    // untouched.
    TFieldsArrEh found;
    GetFieldsByNames(&found, DataSet, ErrorComponent, FieldNames);
    Fields = std::move(found);
}

void SetFieldValuesFromVariant(TDataSet* DataSet, const String& FieldNames, const Variant& Value) {
    // The Null test goes through VariantsEqual; GetFieldList yields every listed field, and each
    // is cleared.
    if (VariantsEqual(Value, Null())) {
        std::vector<TField*> fields;
        DataSet->GetFieldList(fields, FieldNames);
        for (TField* f : fields)
            f->Clear();
    } else {
        DataSet->SetFieldValues(FieldNames, Value);
    }
}

// ---------------------------------------------------------------------------------------------
// TOrderByList

TOrderByItemEh* TOrderByList::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    return FItems[size_t(Index)].get();
}

void TOrderByList::SetItems(int Index, TOrderByItemEh* Value) {
    // Items is called for its range check; reset then destroys the old item, and the list owns
    // Value.
    Items(Index);
    FItems[size_t(Index)].reset(Value);
}

// The base class resolves no names.
int TOrderByList::ResolveFieldIndex(const String&) {
    return -1;
}

// A trace of "Name DESC, [Order Date]" from 1: the calls give "Name" (FromIndex 5), "DESC" (10),
// "," (11), then "Order Date" (24). A returned FromIndex is always one past the last consumed
// character, 1-based.
String TOrderByList::GetToken(const String& Exp, int& FromIndex) {
    const int n = Exp.size();
    int i = FromIndex - 1;
    while (i < n && Exp[i] == QLatin1Char(' '))
        ++i;
    String token;
    // Only blanks remain: the token is empty and FromIndex lies past the end.
    if (i >= n) {
        FromIndex = i + 1;
        return token;
    }
    const QChar c = Exp[i];
    if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
        token = c;
        ++i;
    } else if (c == QLatin1Char('[')) {
        ++i;
        while (i < n && Exp[i] != QLatin1Char(']'))
            token += Exp[i++];
        if (i < n) ++i;
    } else {
        while (i < n && Exp[i] != QLatin1Char(' ') && Exp[i] != QLatin1Char(',') &&
               Exp[i] != QLatin1Char(';'))
            token += Exp[i++];
    }
    FromIndex = i + 1;
    return token;
}

namespace {
// Whether only blanks are left from the 1-based position on: an empty token there is the end of
// the text, not an empty bracketed name.
bool AtEndOfText(const String& Text, int FromIndex) {
    for (int i = FromIndex - 1; i < Text.size(); ++i)
        if (Text[i] != QLatin1Char(' ')) return false;
    return true;
}
} // namespace

void TOrderByList::ParseOrderByStr(const String& OrderByStr) {
    int pos = 1;
    String token = GetToken(OrderByStr, pos);
    // Empty or all-blank text clears the list instead of failing.
    if (token.isEmpty() && AtEndOfText(OrderByStr, 1)) {
        Clear();
        return;
    }
    std::vector<std::unique_ptr<TOrderByItemEh>> items;
    while (true) {
        // Any token reaches ResolveFieldIndex, including an empty "[]" name or a stray separator.
        const int fi = ResolveFieldIndex(token);
        if (fi == -1)
            throw Exception(QStringLiteral(" Field - \"") + token + QStringLiteral("\" not found."));
        bool desc = false;
        bool endOfText = false;
        while (true) {
            // The start is kept so that AtEndOfText checks from where this token began. This lets
            // an empty "[]" be told apart from the end of the text.
            const int before = pos;
            String t = GetToken(OrderByStr, pos);
            if (t.isEmpty() && AtEndOfText(OrderByStr, before)) {
                endOfText = true;
                break;
            }
            if (t == QLatin1String(",") || t == QLatin1String(";")) break;
            // ASC never resets desc, so "DESC ASC" still sorts descending.
            if (t.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) continue;
            if (t.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0) {
                desc = true;
                continue;
            }
            throw Exception(QStringLiteral(" Invalid token - \"") + t + QStringLiteral("\""));
        }
        auto item = std::make_unique<TOrderByItemEh>();
        // Both indices get the same resolved value; CaseIns stays false.
        item->FieldIndex = fi;
        item->MTFieldIndex = fi;
        item->Desc = desc;
        items.push_back(std::move(item));
        if (endOfText) break;
        const int before = pos;
        token = GetToken(OrderByStr, pos);
        // For example, "A," ends with one item instead of failing on an empty name after the
        // comma.
        if (token.isEmpty() && AtEndOfText(OrderByStr, before)) break; // a trailing separator
    }
    // The previous items are replaced only here, after every name and modifier has parsed.
    FItems = std::move(items);
}
