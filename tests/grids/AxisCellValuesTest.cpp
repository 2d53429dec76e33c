// What a column's cell shows and how stepped, clicked and typed values reach the field.

#include "AxisGridFixture.h"

#include "platform/ui/ImgList.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

// Column finds the column bound to a field by name. Keys replaces both the key list and the pick
// list of a column.
class AxisCellValuesTest : public AxisGridFixture {
protected:
    TAxisBarEh* Column(const char* field) { return Grid->FindFieldColumn(QString::fromLatin1(field)); }
    void Keys(TAxisBarEh* c, std::initializer_list<const char*> keys,
              std::initializer_list<const char*> picks) {
        // Both lists are cleared first, so each call sets them exactly; an empty initializer list
        // leaves that list empty.
        c->KeyList()->Clear();
        for (const char* k : keys)
            c->KeyList()->Add(QString::fromUtf8(k));
        c->PickList()->Clear();
        for (const char* p : picks)
            c->PickList()->Add(QString::fromUtf8(p));
    }
};

TEST(AxisListValueTest, MatchesListValue) {
    struct Case {
        const char* list;
        const char* text;
        bool match;
    };
    // The list is ';'-separated and matched without regard to case, even for Cyrillic ("Да"
    // matches "ДА"). An empty list matches empty text, and a trailing ';' adds an empty
    // alternative, which is why "Y;" matches "" and "Y" does not.
    const Case cases[] = {
        {"", "", true},    {"Y;1", "1", true}, {"Y;1", "y", true}, {"Y;1", "N", false},  {"Y;", "", true},
        {"Y;", "Y", true}, {"Y", "", false},   {"N;0", "0", true}, {"Да;д", "ДА", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesListValue(QString::fromUtf8(c.list), QString::fromUtf8(c.text)), c.match)
            << c.list << " / " << c.text;
}

TEST_F(AxisCellValuesTest, ColumnTypes) {
    Build(2);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* code = Column("Code");
    // The column type follows the lists: none gives common, a pick list gives a pick list, and a
    // key list added to it gives a key pick list.
    EXPECT_EQ(code->GetColumnType(), ctCommon);
    code->PickList()->Add(QStringLiteral("x"));
    EXPECT_EQ(code->GetColumnType(), ctPickList);
    code->KeyList()->Add(QStringLiteral("A"));
    EXPECT_EQ(code->GetColumnType(), ctKeyPickList);
    EXPECT_EQ(Column("Flag")->GetColumnType(), ctCheckboxes) << "a Boolean field shows check boxes";
    EXPECT_FALSE(Column("Flag")->TextEditing());
    EXPECT_TRUE(Column("Name")->TextEditing());
}

TEST_F(AxisCellValuesTest, CheckboxesOverCodedText) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Code");
    c->SetCheckboxes(true);
    // Texts matching the first key show checked, texts matching the second show unchecked, and any
    // other text shows grayed.
    Keys(c, {"Y;1", "N;0"}, {});
    struct Case {
        const char* text;
        TCheckBoxState state;
    };
    for (const Case& k :
         {Case{"1", cbChecked}, Case{"0", cbUnchecked}, Case{"X", cbGrayed}, Case{"Y", cbChecked}}) {
        Data->T->Edit();
        Data->Code->SetAsString(QString::fromLatin1(k.text));
        Data->T->Post();
        EXPECT_EQ(c->CheckboxState(), k.state) << k.text;
    }
    Data->T->Edit();
    c->SetCheckboxState(cbChecked);
    // Writing a state stores the first alternative of its key, "Y" out of "Y;1".
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("Y")) << "only the part before the first ';'";
    c->SetCheckboxState(cbUnchecked);
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("N"));
    Data->T->Post();

    // With only "Y;", a cleared field is empty text, which matches the trailing empty alternative.
    Keys(c, {"Y;"}, {});
    Data->T->Edit();
    Data->Code->Clear();
    Data->T->Post();
    EXPECT_EQ(c->CheckboxState(), cbChecked) << "a trailing ';' matches empty text";
}

TEST_F(AxisCellValuesTest, NumericCheckboxesAndStepping) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Amount");
    c->SetCheckboxes(true);
    Data->T->Edit();
    Data->Amount->SetAsInteger(2);
    EXPECT_EQ(c->CheckboxState(), cbUnchecked);
    Data->Amount->Clear();
    EXPECT_EQ(c->CheckboxState(), cbGrayed);
    Data->T->Post();
    // Stepping by 1 from a Null (grayed) value writes 1, which reads back as checked.
    c->CycleValue(1.0L);
    EXPECT_EQ(c->CheckboxState(), cbChecked) << "a grayed box steps to checked";
    EXPECT_EQ(Data->Amount->AsInteger(), 1);
    Data->T->Post();

    // A Null integer steps forward to 0, not 1.
    c->SetCheckboxes(false);
    // With check boxes off, stepping a Null integer starts from 0 instead of adding 1 to it.
    Data->T->Edit();
    Data->Amount->Clear();
    Data->T->Post();
    c->CycleValue(1.0L);
    EXPECT_EQ(Data->Amount->AsInteger(), 0);
    EXPECT_FALSE(Data->Amount->IsNull());
    c->CycleValue(-1.0L);
    EXPECT_EQ(Data->Amount->AsInteger(), -1);
    c->CycleValue(2.5L);
    EXPECT_EQ(Data->Amount->AsInteger(), 2) << "1.5 rounds into the integer field";
    Data->T->Post();
}

TEST_F(AxisCellValuesTest, KeyPickListTextsAndWrapping) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Code");
    Keys(c, {"A", "B", "C"}, {"Альфа", "Бета", "Гамма"});
    Data->T->Edit();
    Data->Code->SetAsString(QStringLiteral("B"));
    Data->T->Post();
    EXPECT_EQ(c->DisplayText(), QStringLiteral("Бета"));
    EXPECT_EQ(c->EditText(), QStringLiteral("Бета"));
    Data->T->Edit();
    Data->Code->SetAsString(QStringLiteral("Z"));
    EXPECT_EQ(c->DisplayText(), QString());
    // A key not in the key list shows the pick-list text at this index, here "Гамма".
    c->SetNotInKeyListIndex(2);
    EXPECT_EQ(c->DisplayText(), QStringLiteral("Гамма"));
    Data->Code->SetAsString(QStringLiteral("C"));
    Data->T->Post();

    // Stepping +1 from "C", the last key, wraps to "A", and -1 from "A" wraps back to "C".
    c->CycleValue(1.0L);
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("A")) << "forward from the last key wraps";
    c->CycleValue(-1.0L);
    EXPECT_EQ(Data->Code->AsString(), QStringLiteral("C")) << "backward from the first key wraps";
    Data->T->Post();
}

TEST_F(AxisCellValuesTest, ImageIndexFromKeyList) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Code");
    CompPtr<TCustomImageList> images(Create<TCustomImageList>(nullptr));
    c->SetImageList(images.get());
    // An image list plus a key list makes a key image-list column. The image index is the key's
    // position in the list (C → 2), or NotInKeyListIndex (7) for a key not found.
    Keys(c, {"A", "B", "C"}, {});
    c->SetNotInKeyListIndex(7);
    EXPECT_EQ(c->GetColumnType(), ctKeyImageList);
    Data->T->Edit();
    Data->Code->SetAsString(QStringLiteral("C"));
    EXPECT_EQ(c->GetImageIndex(), 2);
    Data->Code->SetAsString(QStringLiteral("Q"));
    EXPECT_EQ(c->GetImageIndex(), 7);
    Data->T->Cancel();
    EXPECT_EQ(c->DisplayText(), QString()) << "an image column shows no text";
    c->SetImageList(nullptr);
}

TEST_F(AxisCellValuesTest, DropDownFilterText) {
    Build(3);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Name");
    AxisTable list(2);
    c->DropDownBox()->SetListSource(list.DS);
    // A quote in the text is doubled inside the filter string. Contains puts % on both sides, and
    // begins-with only after the text.
    c->DropDownBoxApplyTextFilter(list.T, QStringLiteral("Name"), QStringLiteral("O'Neil"), lsftContainsEh);
    EXPECT_EQ(list.T->Filter(), QStringLiteral("[Name] like '%O''Neil%'"));
    EXPECT_TRUE(list.T->Filtered());
    c->DropDownBoxApplyTextFilter(list.T, QStringLiteral("Name"), QStringLiteral("Na"), lsftBeginsWithEh);
    EXPECT_EQ(list.T->Filter(), QStringLiteral("[Name] like 'Na%'"));
    // Both rows of the two-row table, "Name 1" and "Name 2", begin with "Na".
    EXPECT_EQ(list.T->RecordCount(), 2);
    c->DropDownBoxApplyTextFilter(list.T, QStringLiteral("Name"), QString(), lsftBeginsWithEh);
    EXPECT_EQ(list.T->Filter(), QString());
    // An empty text clears the filter string but leaves the Filtered flag set.
    EXPECT_TRUE(list.T->Filtered()) << "an empty text leaves Filtered alone";
    c->DropDownBox()->SetListSource(nullptr);
    EXPECT_EQ(c->DropDownBox()->GetLikeWildcardForSeveralCharacters(), QStringLiteral("*"));
}

TEST_F(AxisCellValuesTest, CanModifyFollowsGridLinkColumnAndHook) {
    Build(2);
    Grid->AxisBars()->SetState(csCustomized);
    TTestAxisColumn* c = static_cast<TTestAxisColumn*>(Column("Name"));
    EXPECT_TRUE(c->CanModify(false));
    Grid->SetReadOnly(true);
    EXPECT_FALSE(c->CanModify(false));
    Grid->SetReadOnly(false);
    c->SetReadOnly(true);
    EXPECT_FALSE(c->CanModify(false));
    c->SetReadOnly(false);
    // The hook runs only in edit mode here; setting the cell read-only there overrides a column
    // and grid that allow editing.
    c->OnParams = [](bool editMode, TAxisColCellParamsEh* p) {
        if (editMode) p->SetReadOnly(true);
    };
    EXPECT_FALSE(c->CanModify(false)) << "the cell-parameter hook has the last word";
    c->OnParams = nullptr;
    // With updates not allowed, the column cannot be modified even though nothing is read-only.
    Grid->SetAllowedOperations({alopInsertEh});
    EXPECT_FALSE(c->CanModify(false));
    Grid->SetAllowedOperations({alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh});
    // CanModify(true) also puts the dataset into edit mode and marks the grid's link modified;
    // Cancel below undoes that.
    EXPECT_TRUE(c->CanModify(true));
    EXPECT_EQ(Data->T->State(), dsEdit);
    EXPECT_TRUE(Grid->DataLink()->IsModified());
    Data->T->Cancel();
}

TEST_F(AxisCellValuesTest, FormatFieldValueByKind) {
    Build(1);
    // The fixture's Amount is 10. An empty format gives its plain text, "000.0" pads it, a text
    // field gives empty, and a Null value gives empty.
    EXPECT_EQ(FormatFieldValue(Data->Amount, QString()), QStringLiteral("10"));
    EXPECT_EQ(FormatFieldValue(Data->Amount, QStringLiteral("000.0")), QStringLiteral("010.0"));
    EXPECT_EQ(FormatFieldValue(Data->Name, QStringLiteral("xx")), QString()) << "no format for text";
    Data->T->Edit();
    Data->Amount->Clear();
    EXPECT_EQ(FormatFieldValue(Data->Amount, QStringLiteral("0")), QString());
    Data->T->Cancel();
}

// A lookup column: the orders' customer id shown as the customer's name from a second table.
TEST(AxisLookupTest, TextsKeysStepsAndWriting) {
    // The orders table has one row whose Cust is 2, so the lookup column shows "Name 2".
    AxisTable customers(3); // ID 1..3, Name "Name 1".."Name 3"
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* orders = Create<TMemTableEh>(owner.get());
    auto* id = Create<TIntegerField>(owner.get());
    id->SetFieldName(QStringLiteral("Cust"));
    id->SetDataSet(orders);
    auto* look = Create<TStringField>(owner.get());
    look->SetFieldName(QStringLiteral("CustName"));
    look->SetSize(20);
    look->SetFieldKind(fkLookup);
    look->SetLookupDataSet(customers.T);
    look->SetLookupKeyFields(QStringLiteral("ID"));
    look->SetLookupResultField(QStringLiteral("Name"));
    look->SetKeyFields(QStringLiteral("Cust"));
    look->SetDataSet(orders);
    orders->CreateDataSet();
    orders->Append();
    id->SetAsInteger(2);
    orders->Post();
    auto* src = Create<TDataSource>(owner.get());
    src->SetDataSet(orders);

    CompPtr<TForm> form(new TForm(nullptr));
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 300, 120);
    grid->SetDataSource(src);
    TAxisBarEh* c = grid->FindFieldColumn(QStringLiteral("CustName"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetColumnType(), ctLookupField);
    EXPECT_EQ(c->DisplayText(), QStringLiteral("Name 2"));
    EXPECT_EQ(c->LookupDisplayFields(), QStringLiteral("Name"));
    EXPECT_TRUE(c->LookupKeyExists());

    grid->SetSelectedIndex(c->Index());
    EXPECT_EQ(c->GetCellEditText(), QStringLiteral("Name 2"));
    EXPECT_EQ(grid->EditKeyValue().AsInteger(), 2);

    // Stepping walks the list and wraps at its end.
    c->CycleValue(1.0L);
    // Stepping walks the customers' keys: 2 → 3, then wraps to 1.
    EXPECT_EQ(id->AsInteger(), 3);
    c->CycleValue(1.0L);
    EXPECT_EQ(id->AsInteger(), 1);
    orders->Post();

    // The editor's key value reaches the key field through the grid's update.
    ASSERT_TRUE(grid->PrepareCellEditPublic());
    // PrepareCellEditPublic must succeed first. UpdateData then writes the editor's key 3 into
    // Cust, and the lookup field follows with "Name 3".
    grid->SetEditKeyValue(Variant(3));
    grid->SetEditTextValue(QStringLiteral("Name 3"));
    grid->DataLink()->UpdateData();
    orders->Post();
    EXPECT_EQ(id->AsInteger(), 3);
    EXPECT_EQ(look->AsString(), QStringLiteral("Name 3"));

    // A special row stands for a key that is not in the list.
    c->DropDownSpecRow()->SetCellsText(QStringLiteral("(нет)"));
    // Key 0 matches none of the IDs 1..3, so the special row's text and value stand in for it.
    c->DropDownSpecRow()->SetValue(Variant(0));
    c->DropDownSpecRow()->SetVisible(true);
    orders->Edit();
    id->SetAsInteger(0);
    orders->Post();
    EXPECT_EQ(c->DisplayText(), QStringLiteral("(нет)"));
    EXPECT_EQ(c->GetCellEditText(), QStringLiteral("(нет)"));
    EXPECT_EQ(grid->EditKeyValue().AsInteger(), 0);
}

TEST_F(AxisCellValuesTest, BooleanWithKeyListWritesTrueAndFalse) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Flag");
    // Checking writes the first alternative of the first key, "True", as a Boolean, and unchecking
    // writes False instead of Null.
    Keys(c, {"True;1", "False;0"}, {});
    Data->T->Edit();
    c->SetCheckboxState(cbChecked);
    EXPECT_TRUE(Data->Flag->AsBoolean());
    EXPECT_EQ(c->CheckboxState(), cbChecked);
    c->SetCheckboxState(cbUnchecked);
    EXPECT_FALSE(Data->Flag->AsBoolean());
    EXPECT_FALSE(Data->Flag->IsNull());
    EXPECT_EQ(c->CheckboxState(), cbUnchecked);
    Keys(c, {"1", "0"}, {});
    c->SetCheckboxState(cbChecked);
    EXPECT_TRUE(Data->Flag->AsBoolean()) << "a key text that is no Boolean text is not written";
    Data->T->Cancel();
}

// Image indexes come straight from the value only for the small numeric kinds; 64-bit and
// auto-increment values are not read as indexes.
TEST(AxisImageIndexTest, OnlySmallNumericKindsGiveTheIndex) {
    // Integer 3 gives image index 3 directly, while the 64-bit field falls back to
    // NotInKeyListIndex, 9.
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* t = Create<TMemTableEh>(owner.get());
    auto* i = Create<TIntegerField>(owner.get());
    i->SetFieldName(QStringLiteral("I"));
    i->SetDataSet(t);
    auto* l = Create<TLargeintField>(owner.get());
    l->SetFieldName(QStringLiteral("L"));
    l->SetDataSet(t);
    t->CreateDataSet();
    t->Append();
    i->SetAsInteger(3);
    l->SetAsInteger(3);
    t->Post();
    auto* src = Create<TDataSource>(owner.get());
    src->SetDataSet(t);
    CompPtr<TForm> form(new TForm(nullptr));
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 300, 120);
    grid->SetDataSource(src);
    TAxisBarEh* ci = grid->FindFieldColumn(QStringLiteral("I"));
    TAxisBarEh* cl = grid->FindFieldColumn(QStringLiteral("L"));
    ASSERT_TRUE(ci && cl);
    ci->SetNotInKeyListIndex(9);
    cl->SetNotInKeyListIndex(9);
    EXPECT_EQ(ci->GetImageIndex(), 3);
    EXPECT_EQ(cl->GetImageIndex(), 9);
}

// A column without a field cannot be modified by default. The hook sees that answer as ReadOnly
// true and can reverse it.
TEST_F(AxisCellValuesTest, CellHookDecidesForAColumnWithoutAField) {
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    auto* c = static_cast<TTestAxisColumn*>(Grid->AxisBars()->Add());
    EXPECT_FALSE(c->CanModify(false));
    bool asked = false;
    c->OnParams = [&](bool editMode, TAxisColCellParamsEh* p) {
        if (!editMode) return;
        asked = true;
        EXPECT_TRUE(p->ReadOnly()) << "the hook sees the answer so far";
        p->SetReadOnly(false);
    };
    EXPECT_TRUE(c->CanModify(false));
    EXPECT_TRUE(asked);
}

// The width a column keeps for its buttons is what painting gives them: the main button and each
// extra one, a button without a width of its own being as wide as the main one.
TEST_F(AxisCellValuesTest, EditButtonsWidthIsThePaintedWidth) {
    // A pick list makes the main button a drop-down button. "zero" has no width and counts as the
    // main button's width, while "wide" has 20.
    Build(1);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* c = Column("Code");
    c->PickList()->Add(QStringLiteral("x")); // a drop-down main button
    TEditButtonEh* zero = c->EditButtons()->Add();
    zero->SetVisible(true);
    TEditButtonEh* wide = c->EditButtons()->Add();
    wide->SetVisible(true);
    wide->SetWidth(20);
    // Restores the global themes setting when the test ends, whatever the loop left.
    struct ThemesBack {
        bool On = ThemesInUse();
        ~ThemesBack() { SetThemesInUse(On); }
    } back;
    for (bool flat : {false, true})
        for (bool themes : {false, true}) {
            SetThemesInUse(themes);
            Grid->SetFlat(flat);
            // Non-flat, no themes: pad 0, so the total is 2 × the scroll-bar width + 20. Flat
            // without themes: pad 1 for each default button and once more, so (w + 1) × 2 + 20 +
            // 1.
            const int button = flat ? AxisFlatEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
            const int pad = flat && !themes ? 1 : 0;
            EXPECT_EQ(c->EditButtonsWidth(), (button + pad) * 2 + 20 + pad) << flat << themes;
        }
}

namespace {

// The invariant format settings (point, comma for thousands) for one test.
struct InvariantFormat {
    // Saves the process-wide settings and restores them in the destructor, so the expected strings
    // use a point and comma-grouped thousands on any locale.
    TFormatSettings Saved = FormatSettings();
    InvariantFormat() { SetFormatSettings(TFormatSettings::Invariant()); }
    ~InvariantFormat() { SetFormatSettings(Saved); }
};

} // namespace

// A memory table calls every aggregate a float, whatever it sums: under a format a Currency,
// FMTBcd or 64-bit integer total still shows every digit of its own kind, and a float total
// stays a float.
TEST(AxisFormatFieldValueTest, AggregatesKeepTheDigitsOfTheirOwnKind) {
    // The aggregates are named A0..A5 in table order; each is active and attached before
    // CreateDataSet.
    InvariantFormat invariant;
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* t = Create<TMemTableEh>(owner.get());
    t->FieldDefs()->Add(QStringLiteral("Price"), ftCurrency);
    t->FieldDefs()->Add(QStringLiteral("ID"), ftLargeint);
    t->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 17)->SetPrecision(20);
    t->FieldDefs()->Add(QStringLiteral("X"), ftFloat);
    t->FieldDefs()->Add(QStringLiteral("Big"), ftLargeint);
    const struct {
        const char* Expr;
        const char* Format;
        const char* Shown;
    } cases[] = {
        {"SUM(Price)", "0.0000", "12345678901234.5678"},
        {"SUM(Price)", "#,##0.00", "12,345,678,901,234.57"},
        {"SUM(ID)", "0", "9007199254740993"},
        {"SUM(ID)", "#,##0", "9,007,199,254,740,993"},
        {"SUM(F)", "0.00000000000000000", "0.12345678901234567"},
        {"SUM(X)", "0.000", "1.250"},
    };
    std::vector<TAggregateField*> aggregates;
    for (const auto& c : cases) {
        auto* a = Create<TAggregateField>(owner.get());
        a->SetFieldName(QStringLiteral("A%1").arg(aggregates.size()));
        a->SetExpression(QString::fromLatin1(c.Expr));
        a->SetActive(true);
        a->SetDataSet(t);
        aggregates.push_back(a);
    }
    t->CreateDataSet();
    t->SetAggregatesActive(true);
    t->Append();
    t->FieldByName(QStringLiteral("Price"))->SetValue(Variant(Currency::FromScaled(123456789012345678)));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so only a 64-bit total
    // shows its last digit 3.
    t->FieldByName(QStringLiteral("ID"))->SetValue(Variant(Int64(9007199254740993)));
    t->FieldByName(QStringLiteral("F"))->SetValue(Variant(QStringLiteral("0.12345678901234567")));
    t->FieldByName(QStringLiteral("X"))->SetValue(Variant(1.25));
    t->FieldByName(QStringLiteral("Big"))->SetValue(Variant(Int64(1234567890123456789)));
    t->Post();
    for (size_t i = 0; i < aggregates.size(); ++i)
        EXPECT_EQ(FormatFieldValue(aggregates[i], QString::fromLatin1(cases[i].Format)).toStdString(),
                  cases[i].Shown)
            << cases[i].Expr << " " << cases[i].Format;
    // A 64-bit field itself under a format keeps its nineteenth digit as well.
    EXPECT_EQ(FormatFieldValue(t->FieldByName(QStringLiteral("Big")), QStringLiteral("#,##0")).toStdString(),
              "1,234,567,890,123,456,789");
}

// An exact value read as a whole number (an image index) is cut in its own digits: as a double,
// 2.99999999999999999 would already be 3 and 2147483647.9999999999 past the range.
TEST(AxisImageIndexTest, ExactValuesCutInTheirOwnDigits) {
    CompPtr<TComponent> owner(Create<TComponent>(nullptr));
    auto* t = Create<TMemTableEh>(owner.get());
    t->FieldDefs()->Add(QStringLiteral("F"), ftFMTBcd, 17)->SetPrecision(28);
    t->FieldDefs()->Add(QStringLiteral("C"), ftCurrency);
    t->FieldDefs()->Add(QStringLiteral("L"), ftLargeint);
    t->CreateDataSet();
    t->Append();
    const auto text = [](const char* s) { return Variant(QString::fromLatin1(s)); };
    // Whole numbers are cut toward zero, so -2.999… gives -2. Values outside the 32-bit int range
    // give the default 9.
    const struct {
        const char* Field;
        Variant Value;
        int Index; // 9: the default, out of range
    } cases[] = {
        {"F", text("2.99999999999999999"), 2},
        {"F", text("-2.99999999999999999"), -2},
        {"F", text("2147483647.9999999999"), 2147483647},
        {"F", text("-2147483648.9999999999"), -2147483648},
        {"F", text("2147483648"), 9},
        {"C", Variant(Currency::FromScaled(29999)), 2},
        {"C", Variant(Currency::FromScaled(21474836480000)), 9},
        {"L", Variant(Int64(7)), 7},
        {"L", Variant(Int64(9007199254740993)), 9},
    };
    for (const auto& c : cases) {
        TField* f = t->FieldByName(QString::fromLatin1(c.Field));
        f->SetValue(c.Value);
        // Currency 29999 scaled by 10^4 is 2.9999, which gives 2. 21474836480000 is
        // 2147483648.0000, one past the int range, which gives 9.
        EXPECT_EQ(FieldValueAsInteger(f, 9), c.Index) << c.Field << " " << VarToStr(c.Value).toStdString();
    }
    // Cancel discards the appended row; the values were only needed for reading.
    t->Cancel();
}
