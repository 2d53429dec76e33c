// Named variable collections and their placeholder variables.

#include "lib/toolscore/DynVarsEh.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"

#include <vector>

// ---------------------------------------------------------------------------------------------
// TCustomDynVarEh

TCustomDynVarEh::TCustomDynVarEh(TCollection* Collection) : TCollectionItem(Collection) {}

TCustomDynVarEh::~TCustomDynVarEh() {
    // A placeholder freed by its user must not stay behind as its collection's placeholder.
    if (FIsDummy && FOwnerWhenDummy) FOwnerWhenDummy->DetachDummy(this);
}

// Builds a free-standing item with no collection, using the item class the owner reports; a class
// without a Create function falls back to the base variable class. The result is marked as the
// owner's placeholder and stays outside the collection until it is named or given a value.
TCustomDynVarEh* TCustomDynVarEh::CreateAsDummy(TCustomDynVarsEh* Owner) {
    const TCollectionItemClass cls = Owner->GetDynVarClass();
    TCollectionItem* item = cls.Create ? cls.Create(nullptr) : ::Create<TCustomDynVarEh>(nullptr);
    auto* var = static_cast<TCustomDynVarEh*>(item);
    var->FIsDummy = true;
    var->FOwnerWhenDummy = Owner;
    return var;
}

TCustomDynVarsEh* TCustomDynVarEh::VarCollection() const {
    return static_cast<TCustomDynVarsEh*>(Collection());
}

// Turns a placeholder into a real member of its collection; for an ordinary variable, or a
// placeholder whose collection is gone, it does nothing.
void TCustomDynVarEh::EnsureMember() {
    if (FIsDummy && FOwnerWhenDummy) FOwnerWhenDummy->DummyToMember(this);
}

void TCustomDynVarEh::SetName(const String& Value) {
    if (FIsDummy && FOwnerWhenDummy) {
        // A placeholder carries the name of the last lookup; the new name is what joins the
        // collection, so only the new name is checked against it.
        FOwnerWhenDummy->CheckNewName(Value, nullptr);
        FName = Value;
        EnsureMember();
        Changed(false);
        return;
    }
    // A variable outside any collection takes any name without a check.
    if (auto* coll = VarCollection()) coll->CheckNewName(Value, this);
    FName = Value;
    Changed(false);
}

// Writing a value to a placeholder first adds it to the collection under its lookup name, so a
// write through GetDynVar creates the variable; the membership step can throw on a duplicate name
// before the value is stored.
void TCustomDynVarEh::SetVarValue(const Variant& Value) {
    EnsureMember();
    FData = Value;
    Changed(false);
}

// Empty and Null count as null; any other value is compared with Unassigned, and a type the
// equality cannot compare counts as not null.
bool TCustomDynVarEh::GetIsNull() const {
    if (FData.IsEmpty() || FData.IsNull()) return true;
    try {
        return FData == Variant();
    } catch (const EVariantError&) {
        return false; // arrays and references do not compare with Unassigned
    }
}

void TCustomDynVarEh::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TCustomDynVarEh*>(Dest)) {
        dest->SetName(FName);
        dest->SetVarValue(FData);
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------
// TDynVarEh

bool TDynVarEh::AsBoolean() const {
    // Each typed reader returns its type's zero value (false, 0, nullptr) for a null value instead
    // of converting it; only AsString passes the raw value to VarToStr.
    return IsNull() ? false : FData.AsBoolean();
}

Currency TDynVarEh::AsCurrency() const {
    return IsNull() ? Currency() : FData.AsCurrency();
}

TDateTime TDynVarEh::AsDateTime() const {
    return IsNull() ? 0 : FData.AsDateTime();
}

double TDynVarEh::AsFloat() const {
    return IsNull() ? 0 : FData.AsDouble();
}

Integer TDynVarEh::AsInteger() const {
    return IsNull() ? 0 : FData.AsInteger();
}

TObject* TDynVarEh::AsRefObject() const {
    return IsNull() ? nullptr : FData.AsObject();
}

String TDynVarEh::AsString() const {
    return VarToStr(FData);
}

void TDynVarEh::SetAsBoolean(bool Value) {
    SetValue(Variant(Value));
}

void TDynVarEh::SetAsCurrency(Currency Value) {
    SetValue(Variant(Value));
}

void TDynVarEh::SetAsDateTime(TDateTime Value) {
    SetValue(Variant::FromDate(Value));
}

void TDynVarEh::SetAsFloat(double Value) {
    SetValue(Variant(Value));
}

void TDynVarEh::SetAsInteger(Integer Value) {
    SetValue(Variant(Value));
}

void TDynVarEh::SetAsRefObject(TObject* Value) {
    SetValue(Variant::FromObject(Value));
}

void TDynVarEh::SetAsString(const String& Value) {
    // Joins the collection first, as SetVarValue does, then stores the text as a string variant.
    EnsureMember();
    FData = Variant(Value);
}

// ---------------------------------------------------------------------------------------------
// TStringVarEh

String TStringVarEh::Value() const {
    return VarToStr(FData);
}

// ---------------------------------------------------------------------------------------------
// TCustomDynVarsEh

TCustomDynVarsEh::TCustomDynVarsEh(TPersistent* Owner)
    : TCustomDynVarsEh(Owner, CollectionItemClassOf<TCustomDynVarEh>()) {}

TCustomDynVarsEh::TCustomDynVarsEh(TPersistent* Owner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(Owner) {}

// A placeholder is never added as an item, so the collection's own item handling does not free it;
// it is deleted here.
TCustomDynVarsEh::~TCustomDynVarsEh() {
    if (FDummyVar) {
        TCustomDynVarEh* dummy = FDummyVar;
        FDummyVar = nullptr;
        // Clearing the back link stops the placeholder's destructor from calling DetachDummy on
        // this collection while it is being destroyed.
        dummy->FOwnerWhenDummy = nullptr;
        delete dummy;
    }
}

TCollectionItemClass TCustomDynVarsEh::GetDynVarClass() const {
    return CollectionItemClassOf<TCustomDynVarEh>();
}

TCustomDynVarEh* TCustomDynVarsEh::DummyVar() {
    // Made on first need, so that the placeholder has the item class of the complete object.
    if (!FDummyVar) FDummyVar = TCustomDynVarEh::CreateAsDummy(this);
    return FDummyVar;
}

// Called when a placeholder leaves its role, from its destructor or from AddDynVar; the pointer is
// cleared only if it is still this collection's placeholder, and the variable is made ordinary
// either way.
void TCustomDynVarsEh::DetachDummy(TCustomDynVarEh* Var) {
    if (FDummyVar == Var) FDummyVar = nullptr;
    Var->FIsDummy = false;
    Var->FOwnerWhenDummy = nullptr;
}

// Throws an Exception whose message carries the rejected name; callers rely on it not returning.
void TCustomDynVarsEh::DuplicateNameError(const String& Name) {
    throw Exception(Format(QStringLiteral("Переменная с именем '%s' уже присутствует в Коллекции"), {Name}));
}

void TCustomDynVarsEh::CheckNewName(const String& Name, const TCustomDynVarEh* Except) const {
    // The variable itself does not count, so it can take a case variant of its own name.
    for (int i = 0; i < Count(); ++i) {
        TCustomDynVarEh* var = Items(i);
        // SameText makes the comparison case-insensitive, so 'Total' and 'TOTAL' clash.
        if (var != Except && SameText(var->FName, Name)) DuplicateNameError(Name);
    }
}

// Linear, case-insensitive search in item order; the placeholder is never found because it is not
// an item.
TCustomDynVarEh* TCustomDynVarsEh::FindDynVar(const String& Name) const {
    for (int i = 0; i < Count(); ++i) {
        TCustomDynVarEh* var = Items(i);
        if (SameText(var->FName, Name)) return var;
    }
    return nullptr;
}

// Never returns null: an unknown name yields the shared placeholder renamed to that name, so two
// lookups of missing names return the same object and the second overwrites the first name.
// Reading it changes nothing; naming it or writing a value makes it a member.
TCustomDynVarEh* TCustomDynVarsEh::GetDynVar(const String& Name) {
    if (TCustomDynVarEh* var = FindDynVar(Name)) return var;
    TCustomDynVarEh* dummy = DummyVar();
    dummy->FName = Name;
    return dummy;
}

void TCustomDynVarsEh::DummyToMember(TCustomDynVarEh* Var) {
    // Only the collection's current placeholder may join this way; any other variable throws.
    if (Var != FDummyVar) throw Exception(QStringLiteral("DummyVar must be same as collection DummyVar"));
    // The check runs before any state changes, so on a duplicate name the placeholder stays as it
    // was.
    CheckNewName(Var->FName, nullptr);
    FDummyVar = nullptr;
    Var->FIsDummy = false;
    Var->FOwnerWhenDummy = nullptr;
    // FDummyVar is now null, so the next lookup of a missing name makes a fresh placeholder.
    Var->SetCollection(this);
}

TCustomDynVarEh* TCustomDynVarsEh::CreateDynVar(const String& Name, const Variant& Value) {
    // The early check keeps a duplicate from adding an item; SetName then checks again with the
    // new item excluded, and SetVarValue adds nothing because Add made a member, not a
    // placeholder.
    CheckNewName(Name, nullptr);
    auto* var = static_cast<TCustomDynVarEh*>(Add());
    var->SetName(Name);
    var->SetVarValue(Value);
    return var;
}

TCustomDynVarEh* TCustomDynVarsEh::CreateDynVar(const String& Name, TObject* Value) {
    return CreateDynVar(Name, Variant::FromObject(Value));
}

// Moves the given variable into this collection; a null pointer is ignored and a clashing name
// throws before anything changes.
void TCustomDynVarsEh::AddDynVar(TCustomDynVarEh* Var) {
    if (!Var) return;
    CheckNewName(Var->FName, nullptr);
    // Another collection's placeholder becomes an ordinary variable; that collection makes a
    // new placeholder when it needs one.
    if (Var->FIsDummy && Var->FOwnerWhenDummy) Var->FOwnerWhenDummy->DetachDummy(Var);
    Var->SetCollection(this);
}

void TCustomDynVarsEh::RemoveDynVar(TCustomDynVarEh* Var) {
    // The variable leaves the collection but is not freed; a variable of another collection is
    // left alone.
    if (Var && Var->Collection() == this) Var->SetCollection(nullptr);
}

void TCustomDynVarsEh::DeleteDynVar(const String& Name) {
    // Frees the first match; an unknown name does nothing.
    if (TCustomDynVarEh* var = FindDynVar(Name)) var->Free();
}

namespace {
// Two values of one type and equal. The variant equality refuses arrays: they are equal with the
// same bounds and equal elements (a byte array: the same bytes).
bool SameValues(const Variant& A, const Variant& B) {
    // The full type tag is compared, so an Integer 1 and a Double 1.0 are not the same value.
    if (A.VType() != B.VType()) return false;
    if (A.IsEmpty()) return true;
    if (!A.IsArray()) {
        try {
            return A == B;
        } catch (const EVariantError&) {
            return false; // values the variant equality cannot compare are not taken as equal
        }
    }
    // Arrays must have the same dimension count and matching low and high bounds in every
    // dimension; the bounds are cached for the walk below.
    const int dims = A.ArrayDimCount();
    if (dims != B.ArrayDimCount()) return false;
    std::vector<Integer> low(static_cast<size_t>(dims)), high(static_cast<size_t>(dims));
    for (int d = 0; d < dims; ++d) {
        low[size_t(d)] = A.ArrayLowBound(d + 1);
        high[size_t(d)] = A.ArrayHighBound(d + 1);
        if (low[size_t(d)] != B.ArrayLowBound(d + 1) || high[size_t(d)] != B.ArrayHighBound(d + 1))
            return false;
    }
    // Since the bounds already match, an empty dimension in A means B is empty too.
    for (int d = 0; d < dims; ++d)
        if (high[size_t(d)] < low[size_t(d)]) return true; // no elements
    // A one-dimensional byte array is compared as one byte buffer instead of element by element.
    if (dims == 1 && (A.VType() & varTypeMask) == varByte) return VarToByteArray(A) == VarToByteArray(B);
    // Walks every index tuple like an odometer, last dimension fastest: for bounds [0..1][0..2] it
    // visits (0,0),(0,1),(0,2),(1,0) and so on, ending after (1,2) when every position has
    // wrapped. Elements are compared recursively, so nested arrays are handled too.
    std::vector<Integer> at = low;
    while (true) {
        if (!SameValues(A.ArrayGet(at), B.ArrayGet(at))) return false;
        int d = dims - 1;
        while (d >= 0 && at[size_t(d)] == high[size_t(d)]) {
            at[size_t(d)] = low[size_t(d)];
            --d;
        }
        if (d < 0) return true;
        ++at[size_t(d)];
    }
}
} // namespace

// Variables are paired by index, so the same variables in another order are not equal. Names are
// compared case-sensitively here, unlike in the lookups.
bool TCustomDynVarsEh::IsEqual(TCustomDynVarsEh* Other) const {
    if (!Other || Other->Count() != Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        TCustomDynVarEh* a = Items(i);
        TCustomDynVarEh* b = Other->Items(i);
        if (!SameValues(a->FData, b->FData)) return false;
        if (a->FName != b->FName) return false;
        if (a->GetIsNull() != b->GetIsNull()) return false;
    }
    return true;
}

// Copies name and value for each source variable that has a match here by name; unmatched source
// variables are ignored, and nothing is added or removed.
void TCustomDynVarsEh::AssignValues(TCustomDynVarsEh* Source) {
    if (!Source) return;
    for (int i = 0; i < Source->Count(); ++i) {
        TCustomDynVarEh* src = Source->Items(i);
        if (TCustomDynVarEh* dest = FindDynVar(src->FName)) dest->Assign(src);
    }
}

void TCustomDynVarsEh::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TCustomDynVarsEh*>(Dest)) {
        dest->Assign(this);
        return;
    }
    TCollection::AssignTo(Dest);
}

// Item changes arrive here through Changed, and the single OnChange handler receives the
// collection, not the changed item.
void TCustomDynVarsEh::Update(TCollectionItem*) {
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TDynVarsEh

TDynVarsEh::TDynVarsEh(TPersistent* Owner) : TCustomDynVarsEh(Owner, CollectionItemClassOf<TDynVarEh>()) {}

// Placeholders of this collection are TDynVarEh objects, so the typed accessors work on the result
// of a lookup.
TCollectionItemClass TDynVarsEh::GetDynVarClass() const {
    return CollectionItemClassOf<TDynVarEh>();
}

// ---------------------------------------------------------------------------------------------
// TStringVarsEh

TStringVarsEh::TStringVarsEh(TPersistent* Owner)
    : TCustomDynVarsEh(Owner, CollectionItemClassOf<TStringVarEh>()) {}

TCollectionItemClass TStringVarsEh::GetDynVarClass() const {
    return CollectionItemClassOf<TStringVarEh>();
}

// The cast holds because this collection's item class is TStringVarEh.
TStringVarEh* TStringVarsEh::CreateDynVar(const String& Name, const String& Value) {
    return static_cast<TStringVarEh*>(TCustomDynVarsEh::CreateDynVar(Name, Variant(Value)));
}

namespace {
[[noreturn]] void MissingVarError(const String& Name) {
    throw Exception(Format(QStringLiteral("A Variable named '%s' doesn't exist in the Collection '%s'"),
                           {Name, QStringLiteral("TStringVarsEh")}));
}
} // namespace

// Unlike GetDynVar, a missing name throws instead of yielding a placeholder.
String TStringVarsEh::Str(const String& Name) const {
    TStringVarEh* var = FindDynVar(Name);
    if (!var) MissingVarError(Name);
    return var->Value();
}

void TStringVarsEh::SetStr(const String& Name, const String& Value) {
    TStringVarEh* var = FindDynVar(Name);
    if (!var) MissingVarError(Name);
    var->SetValue(Value);
}

// Each variable becomes a 'Name=Value' line ending in CR LF, the last line included; an empty
// collection gives an empty string.
String TStringVarsEh::GetAsTextString() const {
    String result;
    for (int i = 0; i < Count(); ++i) {
        TStringVarEh* var = Items(i);
        result += var->Name() + u'=' + var->Value() + QStringLiteral("\r\n");
    }
    return result;
}

// Replaces all variables; BeginUpdate and EndUpdate bracket the rebuild, and EndUpdate also runs
// when a line throws.
void TStringVarsEh::SetFromTextString(const String& Text) {
    BeginUpdate();
    try {
        Clear();
        TStringList lines;
        lines.SetText(Text);
        for (int i = 0; i < lines.Count(); ++i) {
            const String line = lines.Strings(i);
            // Splits at the first '=', so 'a=b=c' gives the name 'a' and the value 'b=c'.
            const qsizetype eq = line.indexOf(u'=');
            // A line without '=' yields a variable with an empty name and value; a second such
            // line clashes on the empty name and throws.
            if (eq < 0)
                CreateDynVar(String(), String());
            else
                CreateDynVar(line.left(eq), line.mid(eq + 1));
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Published properties

KVT_PUBLISHED(TDynVarEh) {
    // Both published setters go through the variable's own setters, so setting either one on a
    // placeholder makes it a member.
    P.Prop("Name", &TDynVarEh::Name, &TDynVarEh::SetName);
    P.Prop(
        "Value", [](TDynVarEh* v) { return v->Value(); },
        [](TDynVarEh* v, const Variant& x) { v->SetValue(x); });
}

KVT_PUBLISHED(TStringVarEh) {
    P.Prop("Name", &TStringVarEh::Name, &TStringVarEh::SetName);
    P.Prop("Value", &TStringVarEh::Value, &TStringVarEh::SetValue);
}
