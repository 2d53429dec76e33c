/*
 * Exercises the named-variable collections TDynVarsEh and TStringVarsEh and their items through
 * their public behaviour. Name lookups ignore the case of ASCII letters only. A lookup of an
 * absent name returns a placeholder item that joins the collection on its first write or rename,
 * unless another item has taken that name by then. The tests cover the value writers, null
 * handling, duplicate-name errors, moves between collections, equality, copying, change
 * notifications, published properties and the "name=value" text form of string collections. Errors
 * are compared as message text through ErrorOf.
 */
#include "ErrorText.h"
#include "lib/toolscore/DynVarsEh.h"

#include "platform/classes/TypInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Message template for a name that is already taken; %1 receives the name as spelled in the call
// that failed.
const char* kDuplicate = "Переменная с именем '%1' уже присутствует в Коллекции";

// Builds the exact text that ErrorOf should return for a duplicate name. fromUtf8 is needed
// because the template holds non-ASCII characters.
String DuplicateText(const String& Name) {
    return String::fromUtf8(kDuplicate).arg(Name);
}

// Counts OnChange callbacks once bound through TNotifyEvent, so a test can assert how many
// notifications a step fires.
struct ChangeCounter : TObject {
    int Count = 0;
    void Changed(TObject*) { ++Count; }
};

// A placeholder reads as empty in every form (null, 0, false, "", nullptr). It is neither counted
// by Count nor seen by VarExists.
TEST(DynVarsEh, MissingNameAnswersPlaceholderThatJoinsOnFirstWrite) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* p = vars.DynVar("Alpha");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsDummy());
    EXPECT_EQ(p->Name(), "Alpha");
    EXPECT_TRUE(p->IsNull());
    EXPECT_EQ(p->AsInteger(), 0);
    EXPECT_FALSE(p->AsBoolean());
    EXPECT_EQ(p->AsString(), "");
    EXPECT_EQ(p->AsRefObject(), nullptr);
    EXPECT_EQ(vars.Count(), 0);
    EXPECT_FALSE(vars.VarExists("Alpha"));

    // A second missing name renames the same placeholder.
    EXPECT_EQ(vars.DynVar("Beta"), p);
    EXPECT_EQ(p->Name(), "Beta");

    // The first write makes the placeholder a member under its current name "Beta". From then on,
    // lookups match it in any ASCII case.
    p->SetAsInteger(42);
    EXPECT_FALSE(p->IsDummy());
    EXPECT_EQ(vars.Count(), 1);
    EXPECT_EQ(vars.Items(0), p);
    EXPECT_EQ(vars.FindDynVar("beta"), p);
    EXPECT_EQ(vars["BETA"]->AsInteger(), 42);

    // The old placeholder is now a member, so the next missing name gets a different placeholder.
    TDynVarEh* q = vars.DynVar("Gamma");
    EXPECT_NE(q, p);
    EXPECT_TRUE(q->IsDummy());
    EXPECT_EQ(vars.Count(), 1);
}

// Every setter, not only SetValue, must turn a placeholder into a member.
TEST(DynVarsEh, EveryWriterMakesThePlaceholderAMember) {
    TDynVarsEh vars(nullptr);
    TObject obj;
    // Each writer uses its own name, so each iteration gets a fresh placeholder and Count rises by
    // exactly one.
    const std::vector<std::pair<const char*, std::function<void(TDynVarEh*)>>> writers = {
        {"Value", [](TDynVarEh* v) { v->SetValue(Variant(String("x"))); }},
        {"AsBoolean", [](TDynVarEh* v) { v->SetAsBoolean(true); }},
        {"AsCurrency", [](TDynVarEh* v) { v->SetAsCurrency(Currency(1.5)); }},
        {"AsDateTime", [](TDynVarEh* v) { v->SetAsDateTime(45000.25); }},
        {"AsFloat", [](TDynVarEh* v) { v->SetAsFloat(2.5); }},
        {"AsInteger", [](TDynVarEh* v) { v->SetAsInteger(7); }},
        {"AsRefObject", [&](TDynVarEh* v) { v->SetAsRefObject(&obj); }},
        {"AsString", [](TDynVarEh* v) { v->SetAsString("s"); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The previous iteration's placeholder has already joined, so this lookup must hand out a
        // new dummy.
        TDynVarEh* p = vars.DynVar(name);
        ASSERT_TRUE(p->IsDummy());
        const int before = vars.Count();
        write(p);
        EXPECT_FALSE(p->IsDummy());
        EXPECT_EQ(vars.Count(), before + 1);
        EXPECT_EQ(vars.FindDynVar(name), p);
    }
    // SetAsDateTime stores a date variant even though it is given a plain double.
    EXPECT_EQ(vars.DynVar("AsDateTime")->Value().VType(), varDate);
    EXPECT_EQ(vars.DynVar("AsCurrency")->AsCurrency(), Currency(1.5));
    EXPECT_DOUBLE_EQ(vars.DynVar("AsFloat")->AsFloat(), 2.5);
    EXPECT_TRUE(vars.DynVar("AsBoolean")->AsBoolean());
}

TEST(DynVarsEh, ObjectReferencesKeepTheFullAddress) {
    TDynVarsEh vars(nullptr);
    auto obj = std::make_unique<TObject>();
    // The object pointer must come back unchanged, including after a round trip through nullptr.
    TDynVarEh* v = vars.CreateDynVar("Obj", obj.get());
    EXPECT_EQ(v->AsRefObject(), obj.get());
    v->SetAsRefObject(nullptr);
    EXPECT_EQ(v->AsRefObject(), nullptr);
    v->SetAsRefObject(obj.get());
    // The lower-case "obj" finds the variable created as "Obj".
    EXPECT_EQ(vars.DynVar("obj")->AsRefObject(), obj.get());
}

// IsNull is a comparison with Unassigned, not a type check. Null and 0 count as null; 5 and an
// array do not.
TEST(DynVarsEh, IsNullFollowsVariantEqualityWithUnassigned) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* v = vars.CreateDynVar("v", Null());
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(v->AsString(), "");
    v->SetAsInteger(0);
    EXPECT_TRUE(v->IsNull()); // 0 equals Unassigned by the variant rules
    v->SetAsInteger(5);
    EXPECT_FALSE(v->IsNull());
    // Clear leaves the value Unassigned, which IsEmpty reports.
    v->Clear();
    EXPECT_TRUE(v->Value().IsEmpty());
    v->SetValue(VarArrayOf({1, 2}));
    EXPECT_FALSE(v->IsNull());
}

// Only ASCII letters are folded when names are compared.
TEST(DynVarsEh, NamesFoldOnlyAsciiLetters) {
    TDynVarsEh vars(nullptr);
    vars.CreateDynVar("Name", 1);
    // The message carries the failing call's spelling "NAME", not the stored "Name", and the
    // failed create adds nothing.
    EXPECT_EQ(ErrorOf([&] { vars.CreateDynVar("NAME", 2); }), DuplicateText("NAME"));
    EXPECT_EQ(vars.Count(), 1);

    vars.CreateDynVar("Имя", 1);
    EXPECT_NO_THROW(vars.CreateDynVar("ИМЯ", 2)); // Cyrillic case is not folded
    EXPECT_EQ(vars.Count(), 3);
    // Lower-case Cyrillic is a different name, so no item is found under it.
    EXPECT_EQ(vars.FindDynVar("имя"), nullptr);
    EXPECT_EQ(vars.FindDynVar("ИМЯ")->AsInteger(), 2);
}

// SetName rejects a name held by another item and keeps the old name. A case variant of the item's
// own name is accepted.
TEST(DynVarsEh, RenameChecksOthersButNotItself) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* a = vars.CreateDynVar("a", 1);
    vars.CreateDynVar("b", 2);
    EXPECT_EQ(ErrorOf([&] { a->SetName("B"); }), DuplicateText("B"));
    EXPECT_EQ(a->Name(), "a");
    a->SetName("A"); // a case variant of its own name
    EXPECT_EQ(a->Name(), "A");

    // A placeholder renamed to a free name joins under it; to a taken name it fails.
    TDynVarEh* p = vars.DynVar("missing");
    // Renaming a placeholder to a taken name throws and leaves it a dummy. Renaming it to a free
    // name makes it a member.
    EXPECT_EQ(ErrorOf([&] { p->SetName("b"); }), DuplicateText("b"));
    EXPECT_TRUE(p->IsDummy());
    p->SetName("c");
    EXPECT_FALSE(p->IsDummy());
    EXPECT_EQ(vars.FindDynVar("C"), p);
}

// The placeholder was handed out before "x" was created, so the name is checked again when it
// tries to join. Its write throws, it stays outside, and the member keeps 1.
TEST(DynVarsEh, StalePlaceholderCannotJoinUnderATakenName) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* p = vars.DynVar("x");
    vars.CreateDynVar("x", 1);
    EXPECT_EQ(ErrorOf([&] { p->SetAsInteger(2); }), DuplicateText("x"));
    EXPECT_TRUE(p->IsDummy());
    EXPECT_EQ(vars.Count(), 1);
    EXPECT_EQ(vars.FindDynVar("x")->AsInteger(), 1);
}

// AddDynVar moves an item: it leaves its old collection and is appended at the end of the new one.
TEST(DynVarsEh, AddRemoveDelete) {
    TDynVarsEh a(nullptr), b(nullptr);
    TDynVarEh* v = a.CreateDynVar("v", 1);
    a.CreateDynVar("w", 2);
    b.CreateDynVar("w", 3);

    b.AddDynVar(v);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Items(1), v);

    TDynVarEh* w = a.FindDynVar("w");
    // b already has "w", so the move fails and w stays in a.
    EXPECT_EQ(ErrorOf([&] { b.AddDynVar(w); }), DuplicateText("w"));
    EXPECT_EQ(w->VarCollection(), &a);
    // A variable already in the collection has its name there too.
    EXPECT_EQ(ErrorOf([&] { a.AddDynVar(w); }), DuplicateText("w"));
    EXPECT_EQ(a.Count(), 1);

    // Removing an item that belongs to another collection is ignored.
    a.RemoveDynVar(v); // not a's: nothing
    EXPECT_EQ(b.Count(), 2);
    // A removed item is detached but keeps its value, so it can be added elsewhere later.
    b.RemoveDynVar(v);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(v->Collection(), nullptr);
    EXPECT_EQ(v->AsInteger(), 1);
    a.AddDynVar(v);
    EXPECT_EQ(a.FindDynVar("V"), v);

    // Deleting an absent name does nothing. A present name is deleted in any ASCII case.
    a.DeleteDynVar("nothing");
    EXPECT_EQ(a.Count(), 2);
    a.DeleteDynVar("V");
    EXPECT_EQ(a.Count(), 1);
    EXPECT_FALSE(a.VarExists("v"));

    // Another collection's placeholder moved in stops being one; its owner makes a new one.
    TDynVarEh* p = a.DynVar("fresh");
    // Once a's placeholder is a member of b, a must create a new placeholder for its next missing
    // name.
    b.AddDynVar(p);
    EXPECT_FALSE(p->IsDummy());
    EXPECT_EQ(b.FindDynVar("fresh"), p);
    EXPECT_NE(a.DynVar("other"), p);
}

// After the placeholder is freed from outside, the collection must still hand out a usable
// placeholder that joins normally.
TEST(DynVarsEh, FreedPlaceholderIsReplaced) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* p = vars.DynVar("x");
    p->Free();
    TDynVarEh* q = vars.DynVar("y");
    ASSERT_NE(q, nullptr);
    q->SetAsInteger(1);
    EXPECT_EQ(vars.Count(), 1);
}

// IsEqual requires the same count, the same exact-case names, the same variant types and equal
// values.
TEST(DynVarsEh, IsEqualComparesTypesValuesAndExactNames) {
    TDynVarsEh a(nullptr), b(nullptr);
    a.CreateDynVar("n", 1);
    a.CreateDynVar("s", String("x"));
    b.CreateDynVar("n", 1);
    b.CreateDynVar("s", String("x"));
    EXPECT_TRUE(a.IsEqual(&b));

    b.FindDynVar("s")->SetName("S");
    EXPECT_FALSE(a.IsEqual(&b));
    b.FindDynVar("s")->SetName("s");

    // An Int64 1 against an int 1 differs by type alone.
    b.FindDynVar("n")->SetValue(Variant(Int64(1))); // same value, other type
    EXPECT_FALSE(a.IsEqual(&b));
    b.FindDynVar("n")->SetAsInteger(2);
    EXPECT_FALSE(a.IsEqual(&b));
    b.FindDynVar("n")->SetAsInteger(1);
    EXPECT_TRUE(a.IsEqual(&b));

    // An extra item alone makes the collections unequal.
    b.CreateDynVar("extra", 0);
    EXPECT_FALSE(a.IsEqual(&b));
}

// Arrays compare by their bounds and elements, a byte array by its bytes; nothing raises, in
// either kind of collection.
TEST(DynVarsEh, IsEqualComparesArraysByTheirContents) {
    // Three bytes with an embedded zero; the explicit length keeps the zero from ending the array.
    const QByteArray bytes("\x01\x00\xff", 3);
    TDynVarsEh a(nullptr);
    a.CreateDynVar("bytes", VarFromBytes(bytes));
    a.CreateDynVar("list", VarArrayOf({1, String("x"), VarFromBytes(bytes), Null()}));
    a.CreateDynVar("none", VarFromBytes(QByteArray()));
    EXPECT_TRUE(a.IsEqual(&a));
    // A string collection filled by Assign still compares equal, both with itself and with the
    // variant collection.
    TStringVarsEh s(nullptr);
    s.Assign(&a);
    EXPECT_TRUE(s.IsEqual(&s));
    EXPECT_TRUE(s.IsEqual(&a));

    // Each entry changes one variable of a fresh copy. The changes are: a last byte, a shorter
    // byte array, an integer array with the same numbers, a differing inner byte array, a shorter
    // list, Unassigned in place of Null, and one zero byte in place of none.
    const struct {
        const char* Name;
        Variant Value;
    } others[] = {
        {"bytes", VarFromBytes(QByteArray("\x01\x00\xfe", 3))},
        {"bytes", VarFromBytes(QByteArray("\x01\x00", 2))},
        {"bytes", VarArrayOf({1, 0, 255})},
        {"list", VarArrayOf({1, String("x"), VarFromBytes(QByteArray("\x01", 1)), Null()})},
        {"list", VarArrayOf({1, String("x"), VarFromBytes(bytes)})},
        {"list", VarArrayOf({1, String("x"), VarFromBytes(bytes), Variant()})},
        {"none", VarFromBytes(QByteArray(1, '\0'))},
    };
    // Both comparison directions must report the change.
    for (const auto& o : others) {
        SCOPED_TRACE(o.Name);
        TDynVarsEh b(nullptr);
        b.Assign(&a);
        EXPECT_TRUE(a.IsEqual(&b));
        b.FindDynVar(o.Name)->SetValue(o.Value);
        EXPECT_FALSE(a.IsEqual(&b));
        EXPECT_FALSE(b.IsEqual(&a));
    }
}

// AssignValues updates only the destination's namesakes (ASCII case) and takes the source
// spelling. It neither adds nor removes items.
TEST(DynVarsEh, AssignCopiesAndAssignValuesUpdatesNamesakesOnly) {
    TDynVarsEh src(nullptr), dest(nullptr);
    src.CreateDynVar("A", 1);
    src.CreateDynVar("b", String("two"));
    dest.CreateDynVar("a", 10);
    dest.CreateDynVar("c", 30);

    dest.AssignValues(&src);
    ASSERT_EQ(dest.Count(), 2);
    EXPECT_EQ(dest.Items(0)->Name(), "A"); // takes the source's spelling
    EXPECT_EQ(dest.Items(0)->AsInteger(), 1);
    EXPECT_EQ(dest.Items(1)->AsInteger(), 30);
    EXPECT_FALSE(dest.VarExists("b"));

    // Assign to a string collection replaces the old contents, stores the values as text ("1"),
    // and fires OnChange once.
    ChangeCounter counter;
    TStringVarsEh copy(nullptr);
    copy.CreateDynVar("old", "x");
    copy.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    copy.Assign(&src);
    EXPECT_EQ(counter.Count, 1); // one update bracket
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Name(), "A");
    EXPECT_EQ(copy.Items(0)->Value(), "1");
    EXPECT_EQ(copy.Str("b"), "two");
    EXPECT_TRUE(src.IsEqual(&copy));

    // A TStringList cannot take a single variable, so Assign raises EConvertError.
    TDynVarEh* single = src.Items(0);
    TStringList notVars;
    EXPECT_THROW(notVars.Assign(single), EConvertError);
}

TEST(DynVarsEh, ChangeNotifications) {
    TDynVarsEh vars(nullptr);
    ChangeCounter counter;
    vars.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    TDynVarEh* v = vars.CreateDynVar("s", String("text"));
    EXPECT_GT(counter.Count, 0);

    counter.Count = 0;
    v->SetAsString("other"); // stored without a notification
    EXPECT_EQ(counter.Count, 0);
    EXPECT_EQ(v->AsString(), "other");
    v->SetValue(Variant(String("other"))); // the same text through Value notifies
    EXPECT_EQ(counter.Count, 1);
    // A change of value through an integer setter notifies.
    v->SetAsInteger(3);
    EXPECT_EQ(counter.Count, 2);
    // Clear changes the value without a notification.
    v->Clear();
    EXPECT_EQ(counter.Count, 2);

    TStringVarsEh sv(nullptr);
    sv.CreateDynVar("x", "1");
    sv.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    counter.Count = 0;
    // Writes between BeginUpdate and EndUpdate are held back and reported as one notification at
    // EndUpdate.
    sv.BeginUpdate();
    sv.SetStr("x", "2");
    sv.SetStr("x", "3");
    EXPECT_EQ(counter.Count, 0);
    sv.EndUpdate();
    EXPECT_EQ(counter.Count, 1);
}

// Str and SetStr find names in any ASCII case, but they never create a variable. The error names
// the variable and the collection class.
TEST(StringVarsEh, StrNeedsAnExistingVariable) {
    TStringVarsEh vars(nullptr);
    vars.CreateDynVar("Where", "id = 1");
    EXPECT_EQ(vars.Str("WHERE"), "id = 1");
    vars.SetStr("where", "id = 2");
    EXPECT_EQ(vars.Str("Where"), "id = 2");

    const String expected = "A Variable named 'Order' doesn't exist in the Collection 'TStringVarsEh'";
    EXPECT_EQ(ErrorOf([&] { vars.Str("Order"); }), expected);
    EXPECT_EQ(ErrorOf([&] { vars.SetStr("Order", "x"); }), expected);
    EXPECT_EQ(vars.Count(), 1);
}

// The text form writes each item as name=value followed by CRLF and splits each line at its first
// "=".
TEST(StringVarsEh, TextForm) {
    TStringVarsEh vars(nullptr);
    EXPECT_EQ(vars.GetAsTextString(), "");

    vars.SetFromTextString("a=1\r\nb=x=y");
    ASSERT_EQ(vars.Count(), 2);
    EXPECT_EQ(vars.Str("a"), "1");
    EXPECT_EQ(vars.Str("b"), "x=y");
    EXPECT_EQ(vars.GetAsTextString(), "a=1\r\nb=x=y\r\n");

    // Line ends of every kind, a final break adds no line, a line without "=" is an empty name.
    vars.SetFromTextString("p=1\rq=\nnoeq\r\n");
    // Loading text replaces the previous items rather than merging with them.
    ASSERT_EQ(vars.Count(), 3);
    EXPECT_EQ(vars.Items(1)->Name(), "q");
    EXPECT_EQ(vars.Items(1)->Value(), "");
    EXPECT_EQ(vars.Items(2)->Name(), "");
    EXPECT_EQ(vars.Items(2)->Value(), "");
    EXPECT_FALSE(vars.VarExists("a"));

    // Empty text leaves the collection empty.
    vars.SetFromTextString("");
    EXPECT_EQ(vars.Count(), 0);
}

// A duplicate while loading ends the load at once.
TEST(StringVarsEh, TextFormStopsAtFirstBadLineAndClosesTheUpdate) {
    TStringVarsEh vars(nullptr);
    ChangeCounter counter;
    vars.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    vars.CreateDynVar("old", "1");
    counter.Count = 0;
    // "Key" is added and "KEY" clashes with it; "z=3" is never read, and the old item is already
    // gone.
    EXPECT_EQ(ErrorOf([&] { vars.SetFromTextString("Key=1\nKEY=2\nz=3"); }), DuplicateText("KEY"));
    // UpdateCount back at 0 and a single notification show that the update bracket is closed even
    // when the load throws.
    EXPECT_EQ(vars.UpdateCount(), 0);
    EXPECT_EQ(counter.Count, 1);
    ASSERT_EQ(vars.Count(), 1);
    EXPECT_EQ(vars.Items(0)->Name(), "Key");
}

// Name and Value are published, so RTTI property access reaches them; a string item publishes
// Value as a string property.
TEST(DynVarsEh, PublishedNameAndValue) {
    TDynVarsEh vars(nullptr);
    TDynVarEh* v = vars.CreateDynVar("n", 5);
    EXPECT_EQ(GetStrProp(v, "Name"), "n");
    EXPECT_EQ(GetVariantProp(v, "Value"), Variant(5));
    SetVariantProp(v, "Value", Variant(String("t")));
    EXPECT_EQ(v->AsString(), "t");

    TStringVarsEh sv(nullptr);
    TStringVarEh* s = sv.CreateDynVar("k", "v");
    EXPECT_EQ(GetStrProp(s, "Value"), "v");
    // Setting Name through RTTI goes through the rename, so the variable is found under the new
    // name.
    SetStrProp(s, "Name", "K2");
    EXPECT_TRUE(sv.VarExists("k2"));
}

// Items are created with the collection's item class, and the owner given to the constructor is
// returned by GetOwner.
TEST(DynVarsEh, ItemClassesAndOwner) {
    TStringList owner;
    TStringVarsEh sv(&owner);
    TDynVarsEh dv(nullptr);
    EXPECT_EQ(sv.GetOwner(), &owner);
    EXPECT_EQ(sv.DynVar("x")->ClassName(), "TStringVarEh");
    EXPECT_EQ(dv.DynVar("x")->ClassName(), "TDynVarEh");
    EXPECT_EQ(dv.Add()->ClassName(), "TDynVarEh");
    EXPECT_EQ(sv.GetDynVarClass().ClassName(), "TStringVarEh");
}

} // namespace
