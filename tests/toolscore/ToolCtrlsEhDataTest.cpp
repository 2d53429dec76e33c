/*
 * Tests data-aware helpers: variant equality and ordering, the display text of field values, and
 * TOrderByList's parsing of sort-order strings. It also covers the sorted bookmark list TBMListEh
 * over a small in-memory data set, TDatasetFieldValueListEh, and routines that resolve field names
 * or write field values. Test subclasses supply what these classes call out to. OrderedDataSet
 * orders bookmarks by the record id stored in them, and FailingCompareDataSet makes a chosen
 * comparison throw. CountingBMList supplies the data set and counts owner notifications, and
 * BMListTest builds a six-record data set for its tests.
 */
#include "ErrorText.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "lib/toolscore/ToolCtrlsEhDataLink.h"

#include "db/TestDataSet.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------------
// Variant equality and ordering

TEST(VariantHelpers, EqualityOverScalarsArraysAndNull) {
    // One row per pair: a name for the failure message, the two values, and the expected answer.
    struct Case {
        const char* name;
        Variant a, b;
        bool equal;
    };
    // Null equals only Null, and Unassigned differs from Null. Int 2 equals float 2.0, text is
    // case-sensitive, an array never equals a scalar, and arrays compare by length and then
    // element by element.
    const Case cases[] = {
        {"null-null", Null(), Null(), true},
        {"null-zero", Null(), 0, false},
        {"empty-null", Unassigned(), Null(), false},
        {"empty-empty", Unassigned(), Unassigned(), true},
        {"int-float", 2, 2.0, true},
        {"text", String("ab"), String("ab"), true},
        {"text differs", String("ab"), String("aB"), false},
        {"array-scalar", VarArrayOf({1}), 1, false},
        {"arrays equal", VarArrayOf({1, String("x"), Null()}), VarArrayOf({1, String("x"), Null()}), true},
        {"arrays differ", VarArrayOf({1, 2}), VarArrayOf({1, 3}), false},
        {"arrays of other length", VarArrayOf({1, 2}), VarArrayOf({1, 2, 3}), false},
        // An unconvertible comparison is an answer of "not equal", never an exception.
        {"text-number", String("abc"), 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantsEqual(c.a, c.b), c.equal) << c.name;
}

// Null orders before any value and arrays are ordered by their first differing element. An array
// against a scalar answers vrNotEqual rather than an order.
TEST(VariantHelpers, RelationPutsNullFirstAndComparesArraysElementwise) {
    struct Case {
        const char* name;
        Variant a, b;
        TVariantRelationship rel;
    };
    const Case cases[] = {
        {"null first", Null(), 1, vrLessThan},
        {"null last", 1, Null(), vrGreaterThan},
        {"nulls", Null(), Null(), vrEqual},
        {"numbers", 3, 2.5, vrGreaterThan},
        {"texts", String("a"), String("b"), vrLessThan},
        {"second element decides", VarArrayOf({1, String("b")}), VarArrayOf({1, String("a")}), vrGreaterThan},
        {"null element first", VarArrayOf({1, Null()}), VarArrayOf({1, 0}), vrLessThan},
        {"equal arrays", VarArrayOf({1, 2}), VarArrayOf({1, 2}), vrEqual},
        {"array vs scalar", VarArrayOf({1}), 1, vrNotEqual},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantsRelation(c.a, c.b), c.rel) << c.name;
    // Unlike the equality test, an impossible comparison is reported to the caller.
    EXPECT_THROW(VariantsRelation(String("abc"), 5), Exception);
}

// The format passed in overrides the field's DisplayFormat; without either, the field type's
// default form is used.
TEST(VariantHelpers, DisplayTextByFieldType) {
    // Invariant settings fix the separators and the date order that the expected texts assume,
    // such as "03/15/2023", "." for decimals and "," for thousands.
    SetFormatSettings(TFormatSettings::Invariant());
    // Every field is created with owner as its owner.
    TComponent owner(nullptr);
    auto* intField = new TIntegerField(&owner);
    auto* fmtField = new TIntegerField(&owner);
    fmtField->SetDisplayFormat(QStringLiteral("0000"));
    auto* floatField = new TFloatField(&owner);
    auto* dateField = new TDateField(&owner);
    auto* dateTimeField = new TDateTimeField(&owner);
    auto* largeField = new TLargeintField(&owner);
    auto* largeFmtField = new TLargeintField(&owner);
    largeFmtField->SetDisplayFormat(QStringLiteral("#,##0"));
    const double day = 45000.5; // 2023-03-15 12:00
    struct Case {
        const char* name;
        Variant value;
        TField* field;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {"integer plain", 42, intField, "", "42"},
        {"integer given format", 42, intField, "#,##0.0", "42.0"},
        {"integer field format", 42, fmtField, "", "0042"},
        {"given format wins", 42, fmtField, "0", "42"},
        {"float general", 2.5, floatField, "", "2.5"},
        {"float format", 2.5, floatField, "0.00", "2.50"},
        {"date short", day, dateField, "", "03/15/2023"},
        {"date format", day, dateField, "yyyy-mm-dd", "2023-03-15"},
        {"date time", day, dateTimeField, "", "03/15/2023 12:00:00"},
        {"null", Null(), intField, "", ""},
        // 64-bit values keep every digit under a format; an average keeps its fraction.
        {"largeint plain", Variant(Int64(9223372036854775807)), largeField, "", "9223372036854775807"},
        {"largeint given format", Variant(Int64(1234567890123456789)), largeField, "#,##0",
         "1,234,567,890,123,456,789"},
        {"largeint field format", Variant(Int64(-9007199254740993)), largeFmtField, "",
         "-9,007,199,254,740,993"},
        {"largeint average", Variant(1000000000000001.5), largeField, "0.####", "1000000000000001.5"},
        {"largeint whole average", Variant(Int64(9007199254740993)), largeField, "0.####", "9007199254740993"},
    };
    // Date fields need a TDateTime variant, so the day number is wrapped unless the value is Null.
    for (const Case& c : cases) {
        const Variant v = c.field == dateField || c.field == dateTimeField
                              ? (c.value.IsNull() ? c.value : Variant(TDateTime(c.value.AsExtended())))
                              : c.value;
        EXPECT_EQ(FieldValueDisplayText(v, c.field, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Sort-order texts

class NamedOrderByList : public TOrderByList {
public:
    // Maps names to positions in a fixed list of three and answers -1 for any other name, so
    // parsing needs no data set.
    int ResolveFieldIndex(const String& FieldName) override {
        const QStringList names{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Unit Price")};
        return int(names.indexOf(FieldName));
    }
};

// GetToken starts at the 1-based pos and skips blanks. It returns "," and ";" as tokens of their
// own and a bracketed name with spaces as one token without its brackets. At the end it returns an
// empty string, which stops the loop.
TEST(OrderByList, TokensSkipBlanksAndReadBracketedNames) {
    const String text = QStringLiteral("  a ,[b c];d");
    int pos = 1;
    QStringList tokens;
    for (String t = TOrderByList::GetToken(text, pos); !t.isEmpty(); t = TOrderByList::GetToken(text, pos))
        tokens << t;
    EXPECT_EQ(tokens, (QStringList{"a", ",", "b c", ";", "d"}));
    int openPos = 1;
    // An unclosed bracket reads to the end of the text.
    EXPECT_EQ(TOrderByList::GetToken(QStringLiteral("[open name"), openPos), "open name");
}

// FieldIndex and MTFieldIndex both receive the resolved index. Only the first direction word
// counts, so "desc asc" is descending. A trailing comma is allowed, and blank text gives no items.
TEST(OrderByList, ParsesDirectionsAndSeparators) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, bool>> items; // field index, descending
    };
    const Case cases[] = {
        {"Name DESC, ID", {{1, true}, {0, false}}},
        {"Name desc asc", {{1, true}}},
        {"[Unit Price];ID ASC", {{2, false}, {0, false}}},
        {"ID,", {{0, false}}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        NamedOrderByList list;
        list.ParseOrderByStr(QString::fromUtf8(c.text));
        ASSERT_EQ(list.Count(), int(c.items.size())) << c.text;
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i)->FieldIndex, c.items[size_t(i)].first) << c.text;
            EXPECT_EQ(list.Items(i)->MTFieldIndex, c.items[size_t(i)].first) << c.text;
            EXPECT_EQ(list.Items(i)->Desc, c.items[size_t(i)].second) << c.text;
            EXPECT_FALSE(list.Items(i)->CaseIns);
        }
    }
}

// A failed parse throws these exact messages and leaves the earlier "Name DESC" item in place.
TEST(OrderByList, ErrorsKeepThePreviousItems) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ID,,Name", " Field - \",\" not found."},
        {"Name DESC extra", " Invalid token - \"extra\""},
        {"Price", " Field - \"Price\" not found."},
        // An empty bracketed name names no field: it is not the end of the text.
        {"[]", " Field - \"\" not found."},
        {"[] DESC", " Field - \"\" not found."},
        {"ID, [] DESC", " Field - \"\" not found."},
    };
    for (const Case& c : cases) {
        NamedOrderByList list;
        list.ParseOrderByStr(QStringLiteral("Name DESC"));
        EXPECT_EQ(ErrorOf([&] { list.ParseOrderByStr(QString::fromUtf8(c.text)); }),
                  QString::fromUtf8(c.error))
            << c.text;
        ASSERT_EQ(list.Count(), 1) << c.text;
        EXPECT_TRUE(list.Items(0)->Desc);
    }
    // The base class resolves no names.
    TOrderByList base;
    // The base class resolves no name, so any field name fails.
    EXPECT_EQ(ErrorOf([&] { base.ParseOrderByStr(QStringLiteral("ID")); }), " Field - \"ID\" not found.");
}

// ---------------------------------------------------------------------------------------------
// Bookmark list over a small data set

// Bookmarks hold the record id; records are kept in id order, so comparing ids is record order.
class OrderedDataSet : public TTestDataSet {
public:
    using TTestDataSet::TTestDataSet;
    // Orders by the id held in each bookmark, which matches record order because records are kept
    // in id order.
    int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override {
        const int a = IdOf(B1), b = IdOf(B2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // A bookmark shorter than four bytes reads as id 0.
    static int IdOf(const TBookmark& B) {
        int id = 0;
        if (B.size() >= 4) std::memcpy(&id, B.data(), 4);
        return id;
    }
    // Stores the id in four bytes in native byte order, the layout IdOf reads back.
    static TBookmark Bm(int id) {
        TBookmark b(4);
        std::memcpy(b.data(), &id, 4);
        return b;
    }
};

// Comparisons fail from the FailAfter-th on (-1: never).
class FailingCompareDataSet : public OrderedDataSet {
public:
    using OrderedDataSet::OrderedDataSet;
    int FailAfter = -1;
    int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override {
        // Each call counts FailAfter down, and the call that finds it at 0 throws. With FailAfter
        // 40, forty comparisons succeed, the 41st throws, and the value becomes -1, so later calls
        // succeed.
        if (FailAfter >= 0 && FailAfter-- == 0) throw Exception(QStringLiteral("compare failed"));
        return OrderedDataSet::CompareBookmarks(B1, B2);
    }
};

// Supplies the data set directly and counts the two notification hooks; Ids reads the protected
// FList to show the order.
class CountingBMList : public TBMListEh {
public:
    explicit CountingBMList(TDataSet* ds) : FDataSet(ds) {}
    int ownerStateCalls = 0, listChangedCalls = 0, compares = 0;
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const TBookmark& b : FList)
            ids.push_back(OrderedDataSet::IdOf(b));
        return ids;
    }

protected:
    TDataSet* ReadDataSet() override { return FDataSet; }
    void UpdateOwnerState() override { ++ownerStateCalls; }
    void NotifyListChanged() override { ++listChangedCalls; }

private:
    TDataSet* FDataSet;
};

// Six records with ids 1..6 and names N1, N2, N0, N1, N2, N0 (i % 3). The data set starts closed
// and each test opens it as needed; GoTo moves the cursor by bookmark.
class BMListTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::Invariant());
        ds = new OrderedDataSet(&owner);
        ds->SetName(QStringLiteral("T1"));
        ds->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        for (int i = 1; i <= 6; ++i)
            ds->AddRecord({i, QStringLiteral("N%1").arg(i % 3)});
    }
    int Id() { return ds->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    void GoTo(int id) { ds->GotoBookmark(OrderedDataSet::Bm(id)); }

    TComponent owner{nullptr};
    OrderedDataSet* ds = nullptr;
};

// Find returns whether the bookmark is listed and sets index to its position, or else to where it
// would be inserted. Over 2, 4, 6 that gives 5 at 2 and 7 at 3.
TEST_F(BMListTest, FindInsertDeleteAndTheCache) {
    CountingBMList list(ds);
    int index = -1;
    // In an empty list the insertion point is 0.
    EXPECT_FALSE(list.Find(OrderedDataSet::Bm(3), index));
    EXPECT_EQ(index, 0);

    for (int id : {2, 4, 6})
        list.AppendItem(OrderedDataSet::Bm(id));
    struct Case {
        int id;
        bool found;
        int index;
    };
    for (const Case& c :
         {Case{1, false, 0}, Case{2, true, 0}, Case{5, false, 2}, Case{6, true, 2}, Case{7, false, 3}}) {
        EXPECT_EQ(list.Find(OrderedDataSet::Bm(c.id), index), c.found) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
    EXPECT_EQ(list.IndexOf(OrderedDataSet::Bm(4)), 1);
    EXPECT_EQ(list.IndexOf(OrderedDataSet::Bm(3)), -1);

    // Every change empties the cache: a cached "not found" does not survive the insertion.
    EXPECT_FALSE(list.Find(OrderedDataSet::Bm(3), index));
    // Inserting at the index Find gave keeps the list in order.
    list.InsertItem(index, OrderedDataSet::Bm(3));
    EXPECT_TRUE(list.Find(OrderedDataSet::Bm(3), index));
    EXPECT_EQ(list.Ids(), (std::vector<int>{2, 3, 4, 6}));
    // Deleting index 1 removes 3. SetItem then replaces 2 with 3, leaving 3, 4, 6.
    list.DeleteItem(1);
    EXPECT_FALSE(list.Find(OrderedDataSet::Bm(3), index));
    list.SetItem(0, OrderedDataSet::Bm(3));
    EXPECT_TRUE(list.Find(OrderedDataSet::Bm(3), index));

    // Count is a valid insertion point, Count + 1 is not; deletion needs an existing entry.
    EXPECT_EQ(ErrorOf([&] { list.InsertItem(4, {}); }), "List index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { list.DeleteItem(3); }), "List index out of bounds (3)");
    EXPECT_EQ(ErrorOf([&] { list.DeleteItem(-1); }), "List index out of bounds (-1)");
    EXPECT_THROW(list.GetItem(3), EListError);
    EXPECT_EQ(list.Count(), 3);
    // Inserting at Count appends.
    list.InsertItem(3, OrderedDataSet::Bm(9));
    EXPECT_EQ(list.Ids(), (std::vector<int>{3, 4, 6, 9}));
}

// Clearing an empty list fires neither hook. Clearing a non-empty one fires each hook once and
// forgets the cached lookup.
TEST_F(BMListTest, ClearNotifiesOnlyWhenSomethingWasListed) {
    CountingBMList list(ds);
    list.Clear();
    EXPECT_EQ(list.ownerStateCalls, 0);
    EXPECT_EQ(list.listChangedCalls, 0);

    list.AppendItem(OrderedDataSet::Bm(2));
    int index = -1;
    ASSERT_TRUE(list.Find(OrderedDataSet::Bm(2), index));
    list.Clear();
    EXPECT_EQ(list.ownerStateCalls, 1);
    EXPECT_EQ(list.listChangedCalls, 1);
    EXPECT_FALSE(list.Find(OrderedDataSet::Bm(2), index));
    EXPECT_EQ(index, 0);
}

// The data set is open, but until ResetForLink(true) the list treats it as closed.
TEST_F(BMListTest, CurrentRowNeedsAnActiveLink) {
    CountingBMList list(ds);
    ds->Open();
    EXPECT_EQ(ErrorOf([&] { list.CurrentRowSelected(); }),
              "Cannot perform this operation on a closed dataset");
    list.ResetForLink(true);
    GoTo(4);
    EXPECT_FALSE(list.CurrentRowSelected());
    // Selecting the same row twice lists it once, and selecting 2 is inserted before 4 to keep the
    // order.
    list.SetCurrentRowSelected(true);
    list.SetCurrentRowSelected(true); // already selected: no second entry
    GoTo(2);
    list.SetCurrentRowSelected(true);
    EXPECT_EQ(list.Ids(), (std::vector<int>{2, 4}));
    GoTo(4);
    EXPECT_TRUE(list.CurrentRowSelected());
    list.SetCurrentRowSelected(false);
    EXPECT_EQ(list.Ids(), (std::vector<int>{2}));

    // Without a current record (an empty data set, a record being inserted) nothing is selected.
    ds->Insert();
    list.SetCurrentRowSelected(true);
    EXPECT_EQ(list.Ids(), (std::vector<int>{2}));
    ds->Cancel();
    // A data set with no records has no current record, so nothing can be selected.
    auto* empty = new OrderedDataSet(&owner);
    empty->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    empty->Open();
    CountingBMList none(empty);
    none.ResetForLink(true);
    none.SetCurrentRowSelected(true);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_FALSE(none.CurrentRowSelected());

    // The owner's link going inactive empties the list.
    list.ResetForLink(false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.LinkActive());
}

// With the link inactive SelectAll does nothing. Once active it lists every record, puts the
// cursor back on 3 and re-enables controls.
TEST_F(BMListTest, SelectAllDeleteAndRefreshWalkTheDataSet) {
    CountingBMList list(ds);
    list.SelectAll(); // link inactive: nothing
    EXPECT_EQ(list.Count(), 0);

    ds->Open();
    list.ResetForLink(true);
    GoTo(3);
    list.SelectAll();
    EXPECT_EQ(list.Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Id(), 3);
    EXPECT_FALSE(ds->ControlsDisabled());

    for (int i = 5; i >= 0; --i)
        if (i % 2 == 0) list.DeleteItem(i); // keep 2, 4, 6
    // Delete removes the listed records from the data set, leaving 3 of 6, and empties the list;
    // controls are enabled again afterwards.
    list.Delete();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_FALSE(ds->ControlsDisabled());

    // Records 2 and 4 are gone: Refresh drops their bookmarks and keeps the others.
    for (int id : {1, 2, 3, 4, 5})
        list.AppendItem(OrderedDataSet::Bm(id));
    const int notified = list.listChangedCalls;
    // Refresh answers true and notifies once when it drops bookmarks. A second Refresh that finds
    // nothing gone answers false and does not notify.
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(list.Ids(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.listChangedCalls, notified + 1);
    EXPECT_FALSE(list.Refresh());
    EXPECT_EQ(list.listChangedCalls, notified + 1);
}

// The data set's handlers change the list while Delete works through it: the owner lets a
// deleted record go at once, or selects the record the cursor lands on. Exactly the records
// listed when Delete began go, and an entry selected meanwhile stays listed.
TEST_F(BMListTest, DeleteGoesByRecordsWhenHandlersChangeTheList) {
    // The same deletion is run under both handler behaviours.
    for (const bool selectLanded : {false, true}) {
        SCOPED_TRACE(selectLanded ? "a handler selects the landed record" : "a handler drops the deleted one");
        TComponent localOwner(nullptr);
        auto* d = new OrderedDataSet(&localOwner);
        d->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        for (int i = 1; i <= 6; ++i)
            d->AddRecord({i});
        d->Open();
        CountingBMList list(d);
        list.ResetForLink(true);
        for (int id : {2, 4, 6})
            list.AppendItem(OrderedDataSet::Bm(id));
        // AfterDelete runs after each record Delete removes, changing the list while Delete still
        // works through it.
        d->AfterDelete = TDataSetNotifyEvent::Callable([&](TDataSet*) {
            if (selectLanded)
                list.SetCurrentRowSelected(true);
            else
                list.DropGone();
        });
        // "<no error>" is the text ErrorOf gives when nothing throws.
        EXPECT_EQ(ErrorOf([&] { list.Delete(); }), "<no error>");
        std::vector<int> left;
        d->First();
        while (!d->Eof()) {
            left.push_back(d->FieldByName(QStringLiteral("ID"))->AsInteger());
            d->Next();
        }
        EXPECT_EQ(left, (std::vector<int>{1, 3, 5}));
        // Deleting 6 lands on 5, deleting 4 on 5, deleting 2 on 3.
        EXPECT_EQ(list.Ids(), selectLanded ? (std::vector<int>{3, 5}) : std::vector<int>{});
    }
}

// Records that moved are put back in order; only a dropped bookmark counts as a change, and a
// comparison that fails on the way loses no entry.
TEST_F(BMListTest, RefreshReordersWithoutLosingEntries) {
    // Twenty records whose bookmarks are listed in shuffled order, so Refresh has to reorder them.
    auto* failing = new FailingCompareDataSet(&owner);
    failing->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    for (int i = 1; i <= 20; ++i)
        failing->AddRecord({i});
    failing->Open();
    CountingBMList list(failing);
    list.ResetForLink(true);
    const std::vector<int> shuffled{20, 3, 1, 2, 19, 5, 7, 6, 4, 12, 11, 10, 9, 8, 18, 17, 16, 15, 14, 13};
    for (int id : shuffled)
        list.AppendItem(OrderedDataSet::Bm(id));
    // The 41st comparison throws partway through Refresh; the list must still hold every entry in
    // its original order.
    failing->FailAfter = 40;
    EXPECT_EQ(ErrorOf([&] { list.Refresh(); }), "compare failed");
    EXPECT_EQ(list.Ids(), shuffled);

    failing->FailAfter = -1;
    // Reordering alone answers false. Afterwards the list is sorted, and Find places 7 at index 6.
    EXPECT_FALSE(list.Refresh());
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(list.Ids(), sorted);
    int index = -1;
    EXPECT_TRUE(list.Find(OrderedDataSet::Bm(7), index));
    EXPECT_EQ(index, 6);
}

// CustomSort orders the entries by a callback that compares two positions, and equal ids (4, 4)
// are both kept.
TEST_F(BMListTest, CustomSortOrdersByTheComparison) {
    CountingBMList list(ds);
    const std::vector<int> ids{5, 1, 4, 4, 9, 2, 7, 3, 8, 6, 0};
    for (int id : ids)
        list.AppendItem(OrderedDataSet::Bm(id));
    auto byId = [](TBMListEh* l, TDataSet* d, int i1, int i2) {
        // The data set argument is touched only to be used; the result is the plain bookmark
        // comparison.
        return l->CompareTwoBookmarks(l->GetItem(i1), l->GetItem(i2)) + 0 * (d != nullptr);
    };
    list.CustomSort(ds, byId);
    EXPECT_EQ(list.Ids(), (std::vector<int>{0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9}));

    auto descending = [&](TBMListEh* l, TDataSet*, int i1, int i2) { return -byId(l, nullptr, i1, i2); };
    list.CustomSort(ds, descending);
    EXPECT_EQ(list.Ids(), (std::vector<int>{9, 8, 7, 6, 5, 4, 4, 3, 2, 1, 0}));

    // A comparison that is no order at all must not run off the list.
    list.CustomSort(ds, [](TBMListEh*, TDataSet*, int, int) { return -1; });
    // The sort must still hold every entry even under that comparison.
    EXPECT_EQ(list.Count(), int(ids.size()));
}

// ---------------------------------------------------------------------------------------------
// Field value list and the field routines

TEST_F(BMListTest, FieldValueListFollowsTheDataSet) {
    // Held by shared_ptr because the test also holds it through its interface.
    auto values = std::make_shared<TDatasetFieldValueListEh>();
    values->SetDataSet(ds);
    values->SetFieldName(QStringLiteral("Name"));
    // While the data set is closed the list is empty and still marked obsolete.
    EXPECT_EQ(values->GetValues()->Count(), 0); // closed: empty, still to be built
    EXPECT_TRUE(values->DataObsoleted());

    ds->Open();
    GoTo(5);
    // The list holds the distinct Name values sorted, joined by CRLF. Building it leaves the
    // cursor on record 5.
    EXPECT_EQ(values->GetValues()->Text(), "N0\r\nN1\r\nN2\r\n");
    EXPECT_FALSE(values->DataObsoleted());
    EXPECT_EQ(Id(), 5);

    // A changed record makes the list obsolete through the data link.
    ds->Edit();
    ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("M"));
    ds->Post();
    // Posting a change marks the list obsolete, and the next GetValues rebuilds it with "M".
    EXPECT_TRUE(values->DataObsoleted());
    EXPECT_EQ(values->GetValues()->Text(), "M\r\nN0\r\nN1\r\nN2\r\n");

    // Closed, the data set has no values; opened with other records, it has theirs.
    ds->Close();
    EXPECT_EQ(values->GetValues()->Count(), 0);
    // Records is the test data set's storage; changed while closed, it yields the new values on
    // the next open.
    ds->Records.clear();
    ds->AddRecord({1, QStringLiteral("Z")});
    ds->Open();
    EXPECT_EQ(values->GetValues()->Text(), "Z\r\n");
    ds->Close();
    ds->AddRecord({2, QStringLiteral("Y")});
    ds->Open();
    EXPECT_EQ(values->GetValues()->Text(), "Y\r\nZ\r\n");

    // A field name the data set does not have gives an empty list.
    values->SetFieldName(QStringLiteral("Missing"));
    EXPECT_EQ(values->GetValues()->Count(), 0);

    // The interface is what other units hold.
    std::shared_ptr<IMemTableDataFieldValueListEh> intf = values;
    values->SetFieldName(QStringLiteral("ID"));
    // Through the interface, the ID field's two distinct values are counted.
    EXPECT_EQ(intf->GetValues()->Count(), 2);
}

// Spellings that differ only in case are one value; the one kept is the first in record order.
TEST_F(BMListTest, FieldValueListKeepsTheFirstSpelling) {
    // Record 0 is "Beta" and record 1 is "gamma", ahead of every "Gamma" and the other spellings
    // of beta in records 2..79. Record 80 is "ALPHA". The result is sorted and keeps those first
    // spellings.
    auto* mixed = new OrderedDataSet(&owner);
    mixed->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    mixed->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    const char* spellings[] = {"beta", "BETA", "BeTa", "bEtA"};
    mixed->AddRecord({0, QStringLiteral("Beta")});
    mixed->AddRecord({1, QStringLiteral("gamma")});
    for (int i = 2; i < 80; ++i)
        mixed->AddRecord({i, i % 3 == 0 ? QStringLiteral("Gamma") : QString::fromLatin1(spellings[i % 4])});
    mixed->AddRecord({80, QStringLiteral("ALPHA")});
    mixed->Open();
    auto values = std::make_shared<TDatasetFieldValueListEh>();
    values->SetDataSet(mixed);
    values->SetFieldName(QStringLiteral("Name"));
    EXPECT_EQ(values->GetValues()->Text(), "ALPHA\r\nBeta\r\ngamma\r\n");
}

// Names are split at ";" with blanks trimmed, and fields are filled in the order named. An unknown
// name raises "<data set name>: Field 'X' not found", and the array still has two entries.
TEST_F(BMListTest, FieldRoutines) {
    ds->Open();
    TFieldsArrEh fields;
    FieldsArrayFromNames(ds, ds, QStringLiteral("Name; ID"), fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->FieldName(), "Name");
    EXPECT_EQ(fields[1]->FieldName(), "ID");
    EXPECT_EQ(ErrorOf([&] { FieldsArrayFromNames(ds, ds, QStringLiteral("ID;Nope"), fields); }),
              "T1: Field 'Nope' not found");
    EXPECT_EQ(fields.size(), 2u);

    ds->Edit();
    // An array of values is written to the named fields in order, while Null sets every named
    // field to null. The writes happen inside Edit, and Cancel discards them.
    SetFieldValuesFromVariant(ds, QStringLiteral("ID;Name"), VarArrayOf({7, String("x")}));
    EXPECT_EQ(Id(), 7);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Name"))->AsString(), "x");
    SetFieldValuesFromVariant(ds, QStringLiteral("ID;Name"), Null());
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("Name"))->IsNull());
    ds->Cancel();
}

} // namespace
