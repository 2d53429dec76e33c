// Column filters over a memory table: typed texts, refused texts, key/pick-list and lookup
// recoding, drop-down check states; and the grid's filter-row settings.

#include "lib/dbgrid/DBGridEhFilter.h"
#include "lib/tools/ToolCtrlsEh.h"

#include "memtable/MemTableFixture.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Exercises the column filter (TSTColumnFilterEh) and the grid's filter-row settings
// (TSTDBGridEhFilter) against hand-written fakes of the interfaces they call back into. FakeColumn
// points the filter at the fixture's memory table and counts every notification the filter sends,
// so tests can check both the parsed condition and the callbacks it caused. Each column test sets
// FakeColumn's field name first, then builds a filter on it. It then drives the filter through
// typed text, expression records, drop-down check-state vectors or a lookup list source, and
// compares the stored operator, operands and shown texts. FakeGrid plays the same part for the
// filter-row settings: its sizes and colours are fixed numbers so heights and colours can be
// traced.
struct FakeColumn : ISTFilterColumnEh {
    TDataSet* DataSet = nullptr;
    String FieldName;
    TStringList KeyList, PickList;
    // Each counter is bumped by the matching callback below, so tests can assert how often the
    // filter notified the column.
    int Changes = 0, Applies = 0, Drops = 0, VisibleChanges = 0;
    // Holds the last text passed to STFilterChanged; a call with a null text leaves it as it was.
    String EditorText;

    // Resolves the field on each call from DataSet and FieldName, so changing FieldName before
    // building a filter picks the column; with no DataSet it yields null.
    TField* STFilterField() override { return DataSet ? DataSet->FindField(FieldName) : nullptr; }
    String STFilterFieldName() override { return FieldName; }
    TStrings* STFilterKeyList() override { return &KeyList; }
    TStrings* STFilterPickList() override { return &PickList; }
    TDataSet* STFilterGridDataSet() override { return DataSet; }
    TSTFilterDefaultOperatorEh STFilterDefaultOperator(TSTColumnFilterEh*,
                                                       const TSTFilterExpressionEh&) override {
        // Always fdoAuto, so no column-side override of the default operator takes part in these
        // tests.
        return fdoAuto;
    }
    void STFilterChanged(TSTColumnFilterEh*, const String* text) override {
        ++Changes;
        if (text) EditorText = *text;
    }
    void STFilterApplyIfInstant() override { ++Applies; }
    void STFilterVisibleChanged() override { ++VisibleChanges; }
    void STFilterDropFieldValueList() override { ++Drops; }
};

class ColumnFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the decimal separator to a dot, so "1.5" reads as a number, while a comma is not a
        // decimal separator and ">1,2" is refused below.
        SetFormatSettings(TFormatSettings::Invariant());
        // Each spec is a field name and a type letter; the one row appended next holds 1, "One"
        // and 1.5.
        T = MakeTable({"Id:i", "Name:s", "Price:f"});
        AppendRow(T.get(), {1, u"One"_qs, 1.5});
        // STFilterField and STFilterGridDataSet read the table through this pointer.
        Col.DataSet = T.get();
    }
    CompPtr<TMemTableEh> T;
    FakeColumn Col;
};

TEST_F(ColumnFilterTest, NewFilterAndTypedTexts) {
    Col.FieldName = u"Price"_qs;
    TSTColumnFilterEh f(&Col);
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Expression().Operator1, foNon);
    EXPECT_TRUE(VarIsNull(f.KeyValues()));
    // A new filter shows 15 drop-down rows and no highlighted popup row (-1).
    EXPECT_EQ(f.DropDownListRows(), 15);
    EXPECT_EQ(f.PopupListboxDownIndex(), -1);

    // Two conditions joined by AND on the float field; both operands are read as numbers, so the
    // type becomes botNumber.
    f.SetExpressionStr(u">1.5 AND <3"_qs);
    EXPECT_EQ(f.Expression().ExpressionType, botNumber);
    EXPECT_EQ(f.Expression().Operator2, foLessThan);
    EXPECT_EQ(f.ExpressionStr(), u">1.5 AND <3"_qs);
    // ExpressionStr keeps the text as typed, while ExpressionAsText rebuilds it with a space
    // between each operator and its operand.
    EXPECT_EQ(f.ExpressionAsText(), u"> 1.5 AND < 3"_qs);
    // STFilterChanged hands the column the typed text, which an editor would show.
    EXPECT_EQ(Col.EditorText, u">1.5 AND <3"_qs);
    EXPECT_EQ(f.GetFilterFieldName(), u"Price"_qs);

    // An empty text clears the condition back to foNon and an empty rebuilt text.
    f.SetExpressionStr(String());
    EXPECT_EQ(f.Expression().Operator1, foNon);
    EXPECT_EQ(f.ExpressionAsText(), String());

    f.SetVisible(false);
    // The visibility setter notifies the column exactly once.
    EXPECT_EQ(Col.VisibleChanges, 1);
}

// A text that does not parse, or whose value is no number, leaves the previous filter in force.
TEST_F(ColumnFilterTest, RefusedTextKeepsThePreviousFilter) {
    Col.FieldName = u"Price"_qs;
    TSTColumnFilterEh f(&Col);
    f.SetExpressionStr(u"=5"_qs);
    // Refused forms: two conditions with no AND/OR, three conditions, a non-number on a number
    // field, a leading relation word, a comma where a number is needed, and a comma-bearing number
    // in a second condition.
    const char* bad[] = {">5 <10", "=1 OR =2 OR =3", ">abc", "OR 5", ">1,2", "=1 OR <=3,4"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(f.SetExpressionStr(QString::fromUtf8(text)));
        EXPECT_EQ(f.ExpressionStr(), u"=5"_qs);
        EXPECT_EQ(f.Expression().Operator1, foEqual);
        EXPECT_DOUBLE_EQ(f.Expression().Operand1.AsDouble(), 5);
        EXPECT_EQ(f.Expression().Relation, foNon);
    }
    // The message is a fixed prefix followed by the refused text as typed.
    try {
        f.SetExpressionStr(u"=1 OR =2 OR =3"_qs);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Неверное выражение: =1 OR =2 OR =3"_qs);
    }
    // A refused text leaves nothing behind that would spoil the next one.
    f.SetExpressionStr(u"<3"_qs);
    // The earlier refusals left no half-parsed state: "<3" parses on its own.
    EXPECT_EQ(f.ExpressionAsText(), u"< 3"_qs);
}

TEST_F(ColumnFilterTest, KeyAndPickListsStoreKeysAndShowTheTypedText) {
    Col.FieldName = u"Id"_qs;
    Col.KeyList.Add(u"1"_qs);
    Col.KeyList.Add(u"2"_qs);
    Col.PickList.Add(u"One"_qs);
    Col.PickList.Add(u"Two"_qs);
    TSTColumnFilterEh f(&Col);
    // "Two" is found in the pick list and stored as its key "2"; recoding through the string lists
    // makes the type botString even on the integer field.
    f.SetExpressionStr(u"=Two"_qs);
    EXPECT_EQ(f.Expression().ExpressionType, botString);
    EXPECT_EQ(VarToStr(f.Expression().Operand1), u"2"_qs);
    EXPECT_EQ(f.ExpressionStr(), u"=Two"_qs);
    f.SetExpressionStr(u"in (One,Two,Three)"_qs);
    // "Three" has no pick-list entry, so it stays as typed among the recoded keys.
    EXPECT_EQ(STFilterOperatorAsText(foIn, f.Expression().Operand1), u"In ('1','2','Three')"_qs);

    // Drop-down rows show pick-list texts; the check states follow the stored keys.
    TStringList items;
    // Rows whose object is dataItem count as value rows; rows with any other object are left
    // aside.
    TObject dataItem;
    for (const char* s : {"One", "Two"})
        items.AddObject(QString::fromLatin1(s), &dataItem);
    f.SetExpressionStr(u"=Two"_qs);
    // The "Two" row is checked because its key 2 is the stored operand.
    f.CheckItemsFromExpression(&items, &dataItem);
    EXPECT_EQ(f.ListValuesCheckingState(), (std::vector<bool>{false, true}));
}

TEST_F(ColumnFilterTest, CheckedDropDownRowsBuildTheFilterText) {
    Col.FieldName = u"Price"_qs;
    TSTColumnFilterEh f(&Col);
    TStringList items;
    TObject dataItem, sortItem;
    // First row is a sort command, not a value, and it carries a different object.
    items.AddObject(u"(Сортировка по возрастанию)"_qs, &sortItem);
    for (const char* s : {"", "5", "6", "7"})
        items.AddObject(QString::fromLatin1(s), &dataItem);
    struct Case {
        std::vector<bool> checked;
        const char* text;
    };
    // Each vector lines up with items: index 0 is the sort row, 1 the empty-text row read as Null,
    // then 5, 6 and 7. One checked value gives "=", several give "in", and Null mixes in through
    // OR; the trailing space is part of the expected text.
    const Case cases[] = {
        {{true, false, true, false, true}, "in ('5','7')"}, // the sort row is no value row
        {{false, true, false, false, false}, "=Null"},
        {{false, true, true, false, false}, "='5' OR =Null "},
        {{false, false, false, true, false}, "='6'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // ListValuesCheckingState returns the stored vector by reference, so the test can write
        // the check states directly.
        f.ListValuesCheckingState() = c.checked;
        f.SetFilterFromCheckedItems(&items, &dataItem);
        EXPECT_EQ(f.ExpressionStr(), QString::fromLatin1(c.text));
        EXPECT_EQ(Col.EditorText, QString::fromLatin1(c.text));
    }
    // Each of the four SetFilterFromCheckedItems calls asks once for an instant apply.
    EXPECT_EQ(Col.Applies, 4);

    f.SetExpressionStr(u"in (5,7)"_qs);
    // All rows start checked so the result shows which rows get cleared: value rows follow the
    // condition, while the sort row at index 0 keeps its state.
    f.ListValuesCheckingState().assign(items.Count(), true);
    f.CheckItemsFromExpression(&items, &dataItem);
    EXPECT_EQ(f.ListValuesCheckingState(), (std::vector<bool>{true, false, true, false, true}));
    f.SetExpressionStr(u"=6 OR =7"_qs);
    f.CheckItemsFromExpression(&items, &dataItem);
    // An OR of two equalities checks the same way as an In list: 6 and 7 checked, 5 and the Null
    // row cleared.
    EXPECT_EQ(f.ListValuesCheckingState(), (std::vector<bool>{true, false, false, true, true}));
}

TEST_F(ColumnFilterTest, OperandTextsForEditingQuoteOnlyWhatWouldNotReadBack) {
    Col.FieldName = u"Name"_qs;
    TSTColumnFilterEh f(&Col);
    struct Case {
        TSTFilterOperatorEh op;
        Variant operand;
        const char* text;
    };
    // Quotes appear only where the text would read back differently: leading or trailing spaces, a
    // leading quote (doubled inside), a relation word such as "and" or a trailing "or", and a
    // comma inside an In list where commas split the items. An inner apostrophe or a comma in a
    // single operand stays bare.
    const Case cases[] = {
        {foEqual, u"plain text"_qs, "plain text"},
        {foEqual, u"a,b"_qs, "a,b"},
        {foIn, VarArrayOf({u"a,b"_qs, u"c"_qs}), "'a,b',c"},
        {foEqual, u" lead"_qs, "' lead'"},
        {foEqual, u"trail "_qs, "'trail '"},
        {foEqual, u"'q"_qs, "'''q'"},
        {foEqual, u"Tom or"_qs, "'Tom or'"},
        {foEqual, u"and"_qs, "'and'"},
        {foEqual, u"O'Brien"_qs, "O'Brien"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.GetOperandAsString(c.op, c.operand), QString::fromUtf8(c.text));
}

TEST_F(ColumnFilterTest, ListSourceSuppliesDisplayValuesAndKeys) {
    auto list = MakeTable({"Code:i", "Title:s"});
    AppendRow(list.get(), {1, u"Один"_qs});
    AppendRow(list.get(), {2, u"Два"_qs});
    auto owner = CompPtr<TComponent>(Create<TComponent>(nullptr));
    auto* src = Create<TDataSource>(owner.get());
    Col.FieldName = u"Id"_qs;
    TSTColumnFilterEh f(&Col);
    f.SetKeyField(u"Code"_qs);
    f.SetListField(u"Title"_qs);
    f.SetListSource(src);
    // The data set is attached after SetListSource, and the count of 2 shows the filter still
    // picks up the list table's rows.
    src->SetDataSet(list.get());
    EXPECT_EQ(f.List()->Count(), 2);
    list->Close();
    // Closing and reopening the list table must not leave the filter with stale or empty lists.
    list->Open();
    // Reopening reads the lists afresh.
    EXPECT_EQ(f.List()->Count(), 2);
    EXPECT_EQ(f.Keys()->Strings(1), u"2"_qs);
    // Drops counts how often the column was told to drop its cached value list; attaching and
    // reopening the list table cause at least two of these notifications.
    EXPECT_GE(Col.Drops, 2);

    f.SetExpressionStr(u"=Два"_qs);
    // "Два" is looked up in the Title column and stored as its Code 2.
    EXPECT_EQ(f.Expression().Operand1.AsInteger(), 2);
    EXPECT_EQ(f.GetOperand1().AsInteger(), 2); // the key is what the filter string compares
    EXPECT_EQ(f.ExpressionStr(), u"=Два"_qs);
    // Going the other way, key 2 is shown as its title for editing.
    EXPECT_EQ(f.GetOperandAsString(foEqual, 2), u"Два"_qs);

    TStringList chosen;
    chosen.Add(u"Один"_qs);
    chosen.Add(u"Два"_qs);
    // Display values chosen from the list become an In condition whose keys are kept apart from
    // the shown text.
    f.SetKeysFromListValues(&chosen);
    EXPECT_EQ(f.Expression().Operator1, foIn);
    EXPECT_EQ(f.ExpressionAsText(), u"'Один','Два'"_qs);
    ASSERT_TRUE(VarIsArray(f.KeyValues()));
    // Keys come back in list order: index 0 is 1 and index 1 is 2.
    EXPECT_EQ(f.KeyValues()[1].AsInteger(), 2);
    EXPECT_EQ(f.GetOperand1()[0].AsInteger(), 1);
    // The shown text, edited in the filter cell, reads back to the same keys.
    f.SetExpressionStr(f.ExpressionStr());
    // After retyping, no keys remain from the earlier choice, yet GetOperand1 still yields key 2
    // at index 1, recoded from the text.
    EXPECT_TRUE(VarIsNull(f.KeyValues()));
    EXPECT_EQ(f.Expression().Operator1, foIn);
    ASSERT_TRUE(VarIsArray(f.GetOperand1()));
    EXPECT_EQ(f.GetOperand1()[1].AsInteger(), 2);
    f.Clear();
    EXPECT_TRUE(VarIsNull(f.KeyValues()));
    EXPECT_EQ(f.Expression().Operator1, foNon);
    f.SetListSource(nullptr);
}

// A condition on keys set by code shows the keys' display values with its operators, and that
// text typed again is the same condition; keys chosen earlier by their display text give way.
TEST_F(ColumnFilterTest, KeyConditionSetByCodeShowsDisplayValuesAndReadsBack) {
    auto list = MakeTable({"Code:i", "Title:s"});
    AppendRow(list.get(), {1, u"Один"_qs});
    AppendRow(list.get(), {2, u"Два"_qs});
    auto owner = CompPtr<TComponent>(Create<TComponent>(nullptr));
    auto* src = Create<TDataSource>(owner.get());
    src->SetDataSet(list.get());
    Col.FieldName = u"Id"_qs;
    TSTColumnFilterEh f(&Col);
    f.SetKeyField(u"Code"_qs);
    f.SetListField(u"Title"_qs);
    f.SetListSource(src);
    TStringList chosen;
    chosen.Add(u"Один"_qs);
    // Stores a key chosen by display text, so the cases below can show that SetExpression discards
    // it.
    f.SetKeysFromListValues(&chosen);
    ASSERT_FALSE(VarIsNull(f.KeyValues()));

    struct Case {
        TSTFilterOperatorEh Op;
        Variant Operand;
        const char16_t* Shown;
        const char16_t* Edited; // the operand's text in the condition dialog
    };
    const Case cases[] = {
        {foNotEqual, Variant(2), u"<> 'Два'", u"Два"},
        {foIn, VarArrayOf({Variant(1), Variant(2)}), u"In ('Один','Два')", u"Один,Два"},
        {foEqual, Variant(7), u"= '7'", u"7"}, // a key the list lacks shows as itself
    };
    // Flattens a variant array to comma-joined text so key arrays compare by value, e.g. {1, 2}
    // becomes "1,2".
    const auto text = [](const Variant& v) {
        if (!VarIsArray(v)) return VarToStr(v);
        QStringList parts;
        for (Integer i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
            parts << VarToStr(v[i]);
        return parts.join(u',');
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Shown).toStdString());
        // Starts from the current expression so fields not set below keep the filter's own values.
        TSTFilterExpressionEh e = f.Expression();
        e.ExpressionType = botNumber;
        e.Operator1 = c.Op;
        e.Operand1 = c.Operand;
        e.Relation = foNon;
        e.Operator2 = foNon;
        f.SetExpression(e);
        // Setting an expression by code drops the keys chosen earlier by display text.
        EXPECT_TRUE(VarIsNull(f.KeyValues()));
        EXPECT_EQ(f.ExpressionStr(), QString::fromUtf16(c.Shown));
        EXPECT_EQ(text(f.GetOperand1()), text(c.Operand));
        EXPECT_EQ(f.GetOperandAsString(c.Op, c.Operand), QString::fromUtf16(c.Edited));
        // The Equal case, whose key 7 is not in the list, is not retyped.
        if (c.Op == foEqual) continue;
        // Retyping the shown text must give back the same operator and keys.
        f.SetExpressionStr(f.ExpressionStr());
        EXPECT_EQ(f.Expression().Operator1, c.Op);
        EXPECT_EQ(text(f.GetOperand1()), text(c.Operand));
    }
    f.SetListSource(nullptr);
}

// Keys given with their display text become an In condition on that text that compares the
// keys; Null keys clear the condition and forget keys given before.
TEST_F(ColumnFilterTest, KeyListValuesWithAndWithoutKeys) {
    Col.FieldName = u"Id"_qs;
    TSTColumnFilterEh f(&Col);
    f.SetExpressionStr(u">1"_qs);
    // Text and keys arrive together: the text becomes the In operand, and the keys become what the
    // filter compares.
    f.SetKeyListValues(u"'One','Two'"_qs, VarArrayOf({Variant(1), Variant(2)}));
    EXPECT_EQ(f.Expression().ExpressionType, botString);
    EXPECT_EQ(f.Expression().Operator1, foIn);
    EXPECT_EQ(VarToStr(f.Expression().Operand1), u"'One','Two'"_qs);
    ASSERT_TRUE(VarIsArray(f.GetOperand1()));
    // Two keys give an array with bounds 0 to 1.
    EXPECT_EQ(VarArrayHighBound(f.GetOperand1(), 1), 1);
    EXPECT_EQ(f.GetOperand1()[1].AsInteger(), 2);

    // Null keys clear the whole condition, not only the keys, even though a text is given.
    f.SetKeyListValues(u"'One'"_qs, Null());
    EXPECT_TRUE(VarIsNull(f.KeyValues()));
    EXPECT_EQ(f.Expression().Operator1, foNon);
    EXPECT_TRUE(f.ExpressionStr().isEmpty());
    EXPECT_FALSE(VarIsArray(f.GetOperand1()));
}

// Copying filter settings: a column filter takes the field and list settings and its
// visibility, never the condition; the grid's filter row takes Visible and Local only.
TEST_F(ColumnFilterTest, AssignCopiesSettingsNotConditions) {
    auto owner = CompPtr<TComponent>(Create<TComponent>(nullptr));
    auto* src = Create<TDataSource>(owner.get());
    Col.FieldName = u"Id"_qs;
    TSTColumnFilterEh from(&Col);
    // A data field name different from the column's field, so the test shows it is copied.
    from.SetDataField(u"Name"_qs);
    from.SetVisible(false);
    from.SetKeyField(u"Code"_qs);
    from.SetListField(u"Title"_qs);
    from.SetListSource(src);
    from.SetExpressionStr(u"=1"_qs);
    FakeColumn other;
    other.DataSet = T.get();
    other.FieldName = u"Id"_qs;
    TSTColumnFilterEh to(&other);
    // The target's own condition, which Assign must leave in place.
    to.SetExpressionStr(u">5"_qs);
    to.Assign(&from);
    EXPECT_EQ(to.DataField(), u"Name"_qs);
    EXPECT_FALSE(to.Visible());
    // Visibility is copied through the setter, so the target column is notified once.
    EXPECT_EQ(other.VisibleChanges, 1); // through the setter
    EXPECT_EQ(to.KeyField(), u"Code"_qs);
    EXPECT_EQ(to.ListField(), u"Title"_qs);
    EXPECT_EQ(to.ListSource(), src);
    EXPECT_EQ(to.ExpressionStr(), u">5"_qs);
    to.SetListSource(nullptr);
    from.SetListSource(nullptr);

    // A minimal grid with fixed answers, enough for two filter-row settings objects to be built
    // and assigned.
    struct Grid : ISTFilterGridEh {
        TFont GridFont;
        TFont* STFilterGridFont() override { return &GridFont; }
        TColor STFilterGridFixedColor() override { return clBtnFace; }
        TColor STFilterGridDataLineColor(bool) override { return clSilver; }
        bool STFilterGridLoading() override { return false; }
        bool STFilterGridChangingFonts() override { return false; }
        void STFilterGridLayoutChanged() override {}
        void STFilterGridInvalidate() override {}
        void STFilterGridVisibleChanged(bool) override {}
        int STFilterGridRowHeight(TFont*, int, int height) override { return height; }
        int STFilterGridStdRowHeight() override { return 17; }
        int STFilterGridTextHeight(TFont*, const String&) override { return 13; }
        int STFilterGridInterlineSpacing() override { return 3; }
        int STFilterGridEditButtonWidth() override { return 16; }
        bool STFilterGridFlat() override { return false; }
    } g1, g2;
    TSTDBGridEhFilter a(&g1), b(&g2);
    a.SetVisible(true);
    a.SetLocal(true);
    a.SetInstantApply(false);
    // These settings differ from the defaults, so the checks below show they were not copied.
    a.SetLocation(stflInTitleFilterEh);
    a.SetRowLines(2);
    a.SetColor(clRed);
    b.Assign(&a);
    EXPECT_TRUE(b.Visible());
    EXPECT_TRUE(b.Local());
    // InstantApply here is the default that follows Local, not a's explicit false.
    EXPECT_TRUE(b.InstantApply()); // follows Local: its own setting was not copied
    EXPECT_EQ(b.Location(), stflUnderTitleFilterEh);
    EXPECT_EQ(b.RowLines(), 0);
    EXPECT_NE(b.GetColor(), clRed);
    // Anything else is refused as the platform refuses it.
    EXPECT_THROW(b.Assign(&to), Exception);
}

// A grid whose fixed colour can be changed and whose layout and invalidate requests are counted.
// Text height is twice the font size and a multi-line row is lines * 13 plus the passed height, so
// expected heights can be worked out by hand.
struct FakeGrid : ISTFilterGridEh {
    TFont GridFont;
    TColor Fixed = clBtnFace;
    int Layouts = 0, Invalidates = 0;
    TFont* STFilterGridFont() override { return &GridFont; }
    TColor STFilterGridFixedColor() override { return Fixed; }
    TColor STFilterGridDataLineColor(bool horz) override { return horz ? clSilver : clGray; }
    bool STFilterGridLoading() override { return false; }
    bool STFilterGridChangingFonts() override { return false; }
    void STFilterGridLayoutChanged() override { ++Layouts; }
    void STFilterGridInvalidate() override { ++Invalidates; }
    void STFilterGridVisibleChanged(bool) override { ++Layouts; }
    int STFilterGridRowHeight(TFont*, int lines, int height) override { return lines * 13 + height; }
    int STFilterGridStdRowHeight() override { return 17; }
    int STFilterGridTextHeight(TFont* f, const String&) override { return f->Size() * 2; }
    int STFilterGridInterlineSpacing() override { return 3; }
    int STFilterGridEditButtonWidth() override { return 16; }
    bool STFilterGridFlat() override { return false; }
};

TEST(GridFilterSettingsTest, DefaultsFollowTheGrid) {
    FakeGrid g;
    TSTDBGridEhFilter s(&g);
    // InstantApply is off by default, follows Local once Local is set, and an explicit setting
    // then wins.
    EXPECT_FALSE(s.InstantApply());
    s.SetLocal(true);
    EXPECT_TRUE(s.InstantApply());
    s.SetInstantApply(false);
    EXPECT_FALSE(s.InstantApply());

    g.Fixed = clWindow;
    // The default colour follows the grid's fixed colour at the time it is read; both sides go
    // through ColorToRGB so system colour values compare by their RGB.
    EXPECT_EQ(ColorToRGB(s.GetColor()), ColorToRGB(clWindow));
    s.SetColor(clRed);
    EXPECT_EQ(s.GetColor(), clRed);
    EXPECT_EQ(s.GetHorzLineColor(), clSilver);
    // Horizontal and vertical line colours come from STFilterGridDataLineColor(true) and (false).
    EXPECT_EQ(s.GetVertLineColor(), clGray);

    // The filter font follows the grid's font in blue until it is set itself.
    EXPECT_TRUE(s.ParentFont());
    EXPECT_EQ(s.Font()->Color(), clBlue);
    // While the font follows the grid, the row height is the grid's standard 17.
    EXPECT_EQ(s.RowFullRowHeight(), 17);
    s.Font()->SetSize(s.Font()->Size() + 4);
    // Changing the font size makes the font the filter's own.
    EXPECT_FALSE(s.ParentFont());
    // An own font sizes the row as the text height plus the interline spacing of 3, e.g. font size
    // 12 gives 12 * 2 + 3 = 27.
    EXPECT_EQ(s.RowFullRowHeight(), s.Font()->Size() * 2 + 3);
    s.SetRowLines(2);
    // With two row lines the height goes through STFilterGridRowHeight, and the expected 26 equals
    // 2 * 13.
    EXPECT_EQ(s.RowFullRowHeight(), 26);
    s.UpdateInplaceEditorButtonHeight();
    EXPECT_EQ(s.InplaceEditorButtonHeight(), ButtonHeightForWidth(16, false)); // 26 > 24
    s.SetRowLines(0);
    s.SetParentFont(true);
    EXPECT_EQ(s.Font()->Size(), g.GridFont.Size());
    s.UpdateInplaceEditorButtonHeight();
    // Back on one line with the grid's font, the button height is the standard row height of 17.
    EXPECT_EQ(s.InplaceEditorButtonHeight(), 17);

    s.BeginUpdate();
    // BeginUpdate and EndUpdate raise and lower a counter that starts at 0.
    EXPECT_EQ(s.UpdateCount(), 1);
    s.EndUpdate();
    EXPECT_EQ(s.UpdateCount(), 0);
}

} // namespace
