// The in-place editor with a lookup cell's drop-down list: how it sets the list up, follows it
// with the keys, writes the picked key, gives the list's size back to the column, filters the
// list data set while typing, and forgets a list that is freed. The list here is a small stand-in
// that walks the list data set; the data grid supplies the real one.

#include "AxisGridFixture.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>

namespace {

// Bit 29 of a key message's lParam is the context code that Windows key messages use to mark Alt
// as held. AltDown sends it with WM_SYSKEYDOWN and VK_DOWN, which is Alt+Down.
constexpr LPARAM kAlt = 0x20000000;

// Implements IPopupDataListEh by keeping each setting in a public field, so tests can read what
// the editor set and write what the editor will read back. Key moves and painting walk the list
// data set directly.
class TTestLookupList : public TCustomControl, public IPopupDataListEh {
    KVT_CLASS(TTestLookupList, TCustomControl)
public:
    using TCustomControl::TCustomControl;

    // Both events are stored as given, and Click and the width test call them directly, so the
    // editor must assign them before those calls.
    TCloseUpEventEh OnMouseCloseUp;
    TMovedEvent OnColumnMoved;
    TDataSource* Source = nullptr;
    TSpecRowEh* SpecRow = nullptr;
    // SpecRowCellsText returns SpecText, so a test can change it and see whether the column takes
    // the special row's text back on close.
    String KeyField, ListField, SpecText = QStringLiteral("(none)");
    // GetColumnsWidthToFit returns FitWidth, so each width case can pick its own fitted width.
    int Rows = 0, FitWidth = 10;
    // SizeGripResized reads GripResized and SetSizeGripResized writes it. The width test sets it
    // to true before checking that rows and width go back to the column.
    bool ShowTitles = false, AutoFit = false, Grip = false, GripResized = false, MemoText = false;
    // A Null key means there is no current row yet; the first Up or Down press then takes the
    // current record without moving.
    Variant Key = Null();
    String Item;
    // Incremented only for VK_CONTROL releases that the editor forwards through ListKeyUp.
    int CtrlReleases = 0;

    TWinControl* ListControl() override { return this; }
    void SetOnMouseCloseUp(const TCloseUpEventEh& Event) override { OnMouseCloseUp = Event; }
    void SetOnColumnMoved(const TMovedEvent& Event) override { OnColumnMoved = Event; }
    void SetDrawMemoText(bool Value) override { MemoText = Value; }
    void SetSpecRow(TSpecRowEh* Value) override { SpecRow = Value; }
    int RowCount() override { return Rows; }
    // The height is 20 pixels per row plus 4 for the margins Paint leaves. For example, 3 rows
    // give 64 and 5 rows give 104.
    void SetRowCount(int Value) override {
        Rows = Value;
        SetHeight(Rows * 20 + 4);
    }
    void SetShowTitles(bool Value) override { ShowTitles = Value; }
    void SetKeyField(const String& Value) override { KeyField = Value; }
    void SetListFieldIndex(int) override {}
    void SetListField(const String& Value) override { ListField = Value; }
    void SetAutoFitColWidths(bool Value) override { AutoFit = Value; }
    void SetUseMultiTitle(bool) override {}
    void SetListSource(TDataSource* Value) override { Source = Value; }
    int GetColumnsWidthToFit() override { return FitWidth; }
    void SetSizeGripVisible(bool Value) override { Grip = Value; }
    bool SizeGripResized() override { return GripResized; }
    void SetSizeGripResized(bool Value) override { GripResized = Value; }
    Variant KeyValue() override { return Key; }
    // Also refreshes Item. The key is located in the list data set by KeyField, and the ListField
    // text of that record is kept. A Null key, a missing data set or a key that is not found
    // leaves Item empty. A successful Locate also moves the cursor, which KeyDown and Paint then
    // treat as the current row.
    void SetKeyValue(const Variant& Value) override {
        Key = Value;
        Item.clear();
        if (TDataSet* ds = DataSet(); ds && !VarIsNull(Value) && ds->Locate(KeyField, Value, {}))
            Item = ds->FieldByName(ListField)->Text();
        Invalidate();
    }
    // Kept with the key, as a lookup list does: it outlives the list's source.
    String SelectedItem() override { return Item; }
    // The control draws no border, so its data area is the whole client rectangle.
    TRect DataRect() override { return ClientRect(); }
    String SpecRowCellsText() override { return SpecText; }
    void ListKeyUp(Word& Key, TShiftState) override {
        if (Key == VK_CONTROL) ++CtrlReleases;
    }

    // The list grid's own settings, as the drop-down box reaches them.
    TDBLookupGridEhOptions Options{dlgColLinesEh};
    bool SortLocal = false;
    // Made with no owner, so the unique_ptr alone frees it with the list.
    std::unique_ptr<TCustomColumnDefValuesEh> DefValues{Create<TCustomColumnDefValuesEh>(nullptr)};
    std::unique_ptr<TBaseColumnsEh> Columns{
        new TBaseColumnsEh(nullptr, CollectionItemClassOf<TBaseColumnEh>())};
    TBaseColumnsEh* ListColumns() override { return Columns.get(); }
    TCustomColumnDefValuesEh* ListColumnDefValues() override { return DefValues.get(); }
    TDBLookupGridEhOptions ListOptions() override { return Options; }
    void SetListOptions(TDBLookupGridEhOptions Value) override { Options = Value; }
    bool ListSortLocal() override { return SortLocal; }
    void SetListSortLocal(bool Value) override { SortLocal = Value; }

    // The data set is reached only through Source, which the editor clears when the list closes.
    // While the list is closed, this returns nullptr, and KeyDown and Paint then do nothing with
    // data.
    TDataSet* DataSet() { return Source ? Source->DataSet() : nullptr; }
    // The user clicks the current row.
    void Click(bool Accept) { OnMouseCloseUp(this, Accept); }

protected:
    // Up and Down move the data set by one record and take that record's key and text, then
    // consume the key; other keys go to the base control. For example, with the key at 1 (Monday),
    // Down moves to Moscow and sets the key to 2.
    void KeyDown(Word& K, TShiftState Shift) override {
        TDataSet* ds = DataSet();
        if (ds && (K == VK_DOWN || K == VK_UP)) {
            // With a Null key, the press keeps the current record instead of stepping past it.
            if (!VarIsNull(Key)) ds->MoveBy(K == VK_DOWN ? 1 : -1);
            Key = ds->FieldByName(KeyField)->Value();
            Item = ds->FieldByName(ListField)->Text();
            Invalidate();
            // Zeroing K marks the key as handled, so the editor does not act on the same Up or
            // Down itself.
            K = 0;
            return;
        }
        TCustomControl::KeyDown(K, Shift);
    }
    // Draws up to Rows records, starting from the first. The row at the bookmark taken on entry is
    // highlighted when a key is set. Controls are disabled during the walk so that moving the
    // cursor does not notify linked controls, and the cursor is put back afterwards. For example,
    // with 3 rows and the cursor on Moscow, Moscow is drawn highlighted between Monday and
    // Tuesday.
    void Paint() override {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(clWindow);
        c->FillRect(ClientRect());
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        const TBookmark here = ds->GetBookmark();
        ds->DisableControls();
        ds->First();
        // Stops at Rows records or at the end of the data set, whichever comes first.
        for (int row = 0; row < Rows && !ds->Eof(); ++row, ds->Next()) {
            // Row r occupies y from 2 + 20r to 22 + 20r; for example, row 1 spans 22 to 42. This
            // stays within the height SetRowCount gives.
            const TRect r(2, 2 + row * 20, Width() - 2, 2 + (row + 1) * 20);
            const bool current = ds->Bookmark() == here && !VarIsNull(Key);
            c->Brush()->SetColor(current ? clHighlight : clWindow);
            c->Font()->SetColor(current ? clHighlightText : clWindowText);
            c->TextRect(r, r.Left + 3, r.Top + 3, ds->FieldByName(ListField)->Text());
        }
        ds->GotoBookmark(here);
        ds->EnableControls();
    }
};

// Orders whose Day is looked up in a table of days by ID, shown by Name.
class AxisLookupListTest : public ::testing::Test {
protected:
    AxisTable Days{0};
    // Owns the orders table, its fields and its data source, so all of them are freed with it.
    CompPtr<TComponent> Owner{Create<TComponent>(nullptr)};
    TMemTableEh* Orders = nullptr;
    TIntegerField* Day = nullptr;
    CompPtr<TForm> Form;
    TTestAxisGrid* Grid = nullptr;
    TTestAxisColumn* Col = nullptr;
    TTestLookupList* List = nullptr;

    // Gives every test an open in-place editor on the DayName cell, showing "Monday", with the
    // test list as the column's list grid and the list closed.
    void SetUp() override {
        InitForms();
        // IDs follow array order: Monday is 1, Moscow 2, Tuesday 3. So "Mo" matches two names,
        // while "Mos" or "T" matches one.
        const char* names[] = {"Monday", "Moscow", "Tuesday"};
        for (int i = 0; i < 3; ++i)
            Days.Append(i + 1, QString::fromLatin1(names[i]), Variant(0), Variant(false),
                        QStringLiteral("x"));
        Orders = Create<TMemTableEh>(Owner.get());
        Day = Create<TIntegerField>(Owner.get());
        Day->SetFieldName(QStringLiteral("Day"));
        Day->SetDataSet(Orders);
        auto* look = Create<TStringField>(Owner.get());
        look->SetFieldName(QStringLiteral("DayName"));
        look->SetSize(20);
        look->SetFieldKind(fkLookup);
        look->SetLookupDataSet(Days.T);
        look->SetLookupKeyFields(QStringLiteral("ID"));
        look->SetLookupResultField(QStringLiteral("Name"));
        look->SetKeyFields(QStringLiteral("Day"));
        look->SetDataSet(Orders);
        // The fields are attached first, so the table is built with Day and DayName.
        Orders->CreateDataSet();
        Orders->Append();
        Day->SetAsInteger(1);
        Orders->Post();
        auto* src = Create<TDataSource>(Owner.get());
        src->SetDataSet(Orders);

        Form.reset(new TForm(nullptr));
        Form->SetBounds(0, 0, 320, 200);
        Grid = Create<TTestAxisGrid>(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 300, 100);
        Grid->SetDataSource(src);
        Form->Show();
        PumpGridEvents();
        Col = static_cast<TTestAxisColumn*>(Grid->FindFieldColumn(QStringLiteral("DayName")));
        ASSERT_NE(Col, nullptr);
        Col->SetLookupDisplayFields(QStringLiteral("Name"));
        // Has no owner, so TearDown deletes it unless a test already did.
        List = new TTestLookupList(nullptr);
        // Assigned directly, so the column uses this list instead of making its own.
        Col->ListGrid = List;
        Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
        Grid->SetFocus();
        // The grid column number is the column's Index plus one; this puts the current cell on
        // DayName before the editor is shown.
        Grid->SetCol(Col->Index() + 1);
        Grid->ShowEditor();
        PumpGridEvents();
        ASSERT_NE(Ed(), nullptr);
        ASSERT_EQ(Ed()->EditStyle(), esDataList);
    }
    // The form is destroyed first, so the grid and editor are gone before the list they point to
    // is deleted. Deleting nullptr does nothing when a test has already freed the list.
    void TearDown() override {
        Form.reset();
        delete List;
    }
    // Returns null when there is no in-place editor or it is not a TDBAxisGridInplaceEdit.
    TDBAxisGridInplaceEdit* Ed() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
    // Each helper sends its message straight to the editor, then pumps events so that deferred
    // work is done before the test checks.
    void AltDown() {
        Ed()->Perform(WM_SYSKEYDOWN, VK_DOWN, kAlt);
        PumpGridEvents();
    }
    void Key(Word vk) {
        Ed()->Perform(WM_KEYDOWN, vk, 0);
        PumpGridEvents();
    }
    void Char(QChar ch) {
        Ed()->Perform(WM_CHAR, ch.unicode(), 0);
        PumpGridEvents();
    }
};

} // namespace

TEST_F(AxisLookupListTest, OpensOnTheListDataSetFollowsTheKeysAndWritesThePickedKey) {
    Col->SetDropDownRows(7);
    Col->SetDropDownShowTitles(true);
    Col->SetDropDownSizing(true);
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible());
    EXPECT_EQ(Ed()->ActiveList(), List);
    EXPECT_EQ(Ed()->DataList(), List);
    // Bound to the column's list data set and key, with fewer rows than DropDownRows when the
    // data set has fewer records.
    ASSERT_NE(List->DataSet(), nullptr);
    EXPECT_EQ(List->DataSet(), Days.T);
    EXPECT_EQ(List->KeyField, QStringLiteral("ID"));
    EXPECT_EQ(List->ListField, QStringLiteral("Name"));
    EXPECT_EQ(List->Rows, 3);
    EXPECT_TRUE(List->ShowTitles);
    EXPECT_TRUE(List->Grip);
    EXPECT_EQ(List->SpecRow, Col->DropDownSpecRow());
    EXPECT_EQ(List->KeyValue().AsInteger(), 1) << "the list starts on the cell's key";
    // Fit width 10 is narrower than the editor, so the list takes at least the editor's width.
    EXPECT_GE(List->Width(), Ed()->Width());
    EXPECT_FALSE(
        SaveDroppedDownScreenshot(Form.get(), List, QStringLiteral("axis-inplace-lookup")).isEmpty());

    // Down moves the list; the editor text follows it. Ctrl's release reaches the list.
    Key(VK_DOWN);
    // The list opened on key 1, so this Down steps from Monday to Moscow.
    EXPECT_EQ(List->KeyValue().AsInteger(), 2);
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Moscow"));
    Ed()->Perform(WM_KEYUP, VK_CONTROL, 0);
    EXPECT_EQ(List->CtrlReleases, 1);

    // Escape closes without writing: the text goes back.
    Key(VK_ESCAPE);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_FALSE(List->Visible());
    EXPECT_EQ(List->Source, nullptr) << "the list lets go of its source when it closes";
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Monday"));
    // Escape wrote nothing, so Day stays 1.
    EXPECT_EQ(Day->AsInteger(), 1);

    // A click in the list accepts its row: the key is written through the grid.
    AltDown();
    // Reopened on key 1, two Downs reach Tuesday, key 3.
    Key(VK_DOWN);
    Key(VK_DOWN);
    List->Click(true);
    PumpGridEvents();
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Tuesday"));
    EXPECT_EQ(Day->AsInteger(), 3);
    EXPECT_EQ(Grid->EditKeyValue().AsInteger(), 3);
    // Posting makes the lookup field resolve the new Day through Days.
    Orders->Post();
    EXPECT_EQ(Orders->FieldByName(QStringLiteral("DayName"))->Text(), QStringLiteral("Tuesday"));
}

// Per the table: a DropDownWidth of 0, -5, or 20 (narrower than the editor) gives the editor's
// width, and 400 is used as given. A width of -1 takes the fitted width, but not below the
// editor's: fit 10 gives the editor's width and fit 500 gives 500.
TEST_F(AxisLookupListTest, WidthRulesAndSizeGivenBackToTheColumn) {
    struct Case {
        int dropDownWidth, fit, expected; // expected -1: the editor's width
    } cases[] = {{0, 10, -1}, {-5, 10, -1}, {400, 10, 400}, {-1, 10, -1}, {-1, 500, 500}, {20, 10, -1}};
    for (const Case& k : cases) {
        Col->SetDropDownWidth(k.dropDownWidth);
        List->FitWidth = k.fit;
        AltDown();
        const int want = k.expected < 0 ? Ed()->Width() : k.expected;
        // The fitted width is a client width; the stand-in list has no border.
        EXPECT_EQ(List->Width(), want) << "DropDownWidth " << k.dropDownWidth << ", fit " << k.fit;
        // Closes the list so the next AltDown opens it with the next case's settings.
        Key(VK_ESCAPE);
    }
    // The user sized the list with its grip and moved its columns: the column keeps both.
    Col->SetDropDownWidth(0);
    AltDown();
    // Marks the list as sized by its grip before the editor reads the new row count and width on
    // close.
    List->GripResized = true;
    List->SetRowCount(5);
    List->SetWidth(333);
    // Raises the column-moved event the editor assigned; SpecText then changes, so the column's
    // text on close shows where it came from.
    List->OnColumnMoved(List, 0, 1);
    List->SpecText = QStringLiteral("(moved)");
    Key(VK_ESCAPE);
    EXPECT_EQ(Col->DropDownRows(), 5u);
    EXPECT_EQ(Col->DropDownWidth(), 333);
    EXPECT_EQ(Col->DropDownSpecRow()->CellsText(), QStringLiteral("(moved)"));
    // Unresized lists leave the column alone.
    AltDown();
    List->SetRowCount(2);
    Key(VK_ESCAPE);
    // The column still has 5 rows, so the 2 set during this opening were not copied back.
    EXPECT_EQ(Col->DropDownRows(), 5u);
}

// With auto-filter on, the typed text becomes a like-pattern on the list data set. "Mos" matches
// Moscow alone, which becomes the key and the editor's text.
TEST_F(AxisLookupListTest, TypingFiltersTheShownListAndKeepsItsKey) {
    Col->DropDownBox()->SetListSourceAutoFilter(true);
    // Selects "Monday" so the typed characters replace it instead of adding to it.
    Ed()->SelectAll();
    AltDown();
    Char(QChar('M'));
    Char(QChar('o'));
    Char(QChar('s'));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Moscow"));
    EXPECT_EQ(List->KeyValue().AsInteger(), 2);
    EXPECT_EQ(Days.T->Filter(), QStringLiteral("[Name] like 'Mos%'"));
    EXPECT_TRUE(Days.T->Filtered());
    // Deleting the whole text clears the key and the filter.
    Ed()->SelectAll();
    Key(VK_DELETE);
    EXPECT_EQ(Ed()->Text(), QString());
    EXPECT_TRUE(VarIsNull(List->KeyValue()));
    EXPECT_TRUE(VarIsNull(Grid->EditKeyValue()));
    EXPECT_EQ(Days.T->Filter(), QString());
    // Accepting clears the filter too.
    Char(QChar('T'));
    EXPECT_EQ(Days.T->Filter(), QStringLiteral("[Name] like 'T%'"));
    Key(VK_RETURN);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_EQ(Days.T->Filter(), QString());
    EXPECT_EQ(Day->AsInteger(), 3);
    // Drops the unposted change, leaving Orders as it was.
    Orders->Cancel();
}

// With an OnNotInList handler, the unmatched "Z" leaves the list key Null. The test then sets key
// 2 on the list directly, and Enter must still not write 2 to Day.
TEST_F(AxisLookupListTest, EnterWithFreeTextAndOnNotInListDoesNotTakeTheListRow) {
    Col->OnNotInList = TColumnNotInListEventEh::Callable([](TObject*, const String&, bool&) {});
    Ed()->SelectAll();
    AltDown();
    Char(QChar('Z'));
    EXPECT_EQ(Ed()->Text(), QStringLiteral("Z"));
    EXPECT_TRUE(VarIsNull(List->KeyValue()));
    // Bypasses SetKeyValue, so neither Item nor the cursor changes.
    List->Key = Variant(2); // a row the list still has current
    Key(VK_RETURN);
    EXPECT_FALSE(Ed()->ListVisible());
    EXPECT_NE(Day->AsInteger(), 2) << "free text is not replaced by the list's row";
    Orders->Cancel();
}

TEST_F(AxisLookupListTest, FreedListIsForgottenAndTheCellBecomesSimple) {
    AltDown();
    ASSERT_TRUE(Ed()->ListVisible());
    Key(VK_ESCAPE);
    Col->ListGrid = nullptr;
    // List is cleared after delete so TearDown's delete does nothing.
    delete List;
    List = nullptr;
    EXPECT_EQ(Ed()->DataList(), nullptr);
    EXPECT_EQ(Ed()->EditStyle(), esSimple);
    AltDown(); // nothing to open, nothing to crash
    EXPECT_FALSE(Ed()->ListVisible());
}

// Columns make their list grids with the fake list while one lives (restoring a pointer cannot raise).
struct FakeListFactory {
    // Holds the factory that was in place at construction; the destructor puts it back, so the
    // swap lasts only for the object's scope.
    TDataListFactoryEh Saved = DataListFactoryEh;
    FakeListFactory() {
        // Each call makes a new TTestLookupList with no owner.
        DataListFactoryEh = [](TAxisBarEh*) -> TComponent* { return new TTestLookupList(nullptr); };
    }
    ~FakeListFactory() { DataListFactoryEh = Saved; }
};

TEST(AxisListGridTest, DisplayFieldsAndSpecialRowReachAMadeListGrid) {
    InitForms();
    FakeListFactory factory;
    AxisTable data(1);
    CompPtr<TForm> form(new TForm(nullptr));
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetDataSource(data.DS);
    TAxisBarEh* c = grid->FindFieldColumn(QStringLiteral("Code"));
    // GetDataList makes the column's list grid through the swapped factory.
    auto* list = dynamic_cast<TTestLookupList*>(c->GetDataList());
    ASSERT_NE(list, nullptr);
    c->SetLookupDisplayFields(QStringLiteral("Name"));
    EXPECT_EQ(list->ListField, QStringLiteral("Name"));
    // SpecRow is cleared first, to show that SetCellsText itself hands the row to the list again.
    list->SpecRow = nullptr;
    c->DropDownSpecRow()->SetCellsText(QStringLiteral("(нет)"));
    EXPECT_EQ(list->SpecRow, c->DropDownSpecRow());
}

// The list settings a column's drop-down box keeps in its list grid: written with the form and
// read back, and copied by Assign whichever column made its list grid first.
TEST(AxisDropDownBoxTest, ListSettingsTravelInTheFormStreamAndByAssign) {
    InitForms();
    FakeListFactory factory;
    AxisTable data(1);
    CompPtr<TForm> form(new TForm(nullptr));
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetDataSource(data.DS);
    grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* name = grid->FindFieldColumn(QStringLiteral("Name"));
    TAxisBarEh* code = grid->FindFieldColumn(QStringLiteral("Code"));
    ASSERT_TRUE(name && code);
    EXPECT_FALSE(name->DropDownBox()->HasListGrid());
    TColumnDropDownBoxEh* box = name->DropDownBox();
    box->SetListSource(data.DS);
    box->SetOptions({dlgRowLinesEh});
    box->SetSortLocal(true);
    box->ColumnDefValues()->SetAlwaysShowEditButton(true);
    box->Columns()->SetState(csCustomized);
    box->Columns()->Add()->SetFieldName(QStringLiteral("ID"));
    // Configuring the Name column's box did not make a list grid for the Code column.
    EXPECT_FALSE(code->DropDownBox()->HasListGrid());

    // Assign: the target made no list grid yet, or the source has none.
    code->DropDownBox()->Assign(box);
    EXPECT_EQ(code->DropDownBox()->Options(), TDBLookupGridEhOptions{dlgRowLinesEh});
    EXPECT_TRUE(code->DropDownBox()->ColumnDefValues()->AlwaysShowEditButton());
    EXPECT_EQ(code->DropDownBox()->Columns()->AxisBar(0)->FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(code->DropDownBox()->ListSource(), data.DS);
    TAxisBarEh* amount = grid->FindFieldColumn(QStringLiteral("Amount"));
    // Amount's box was never changed, so assigning from it resets box to the defaults: column
    // lines, no columns, edit button off.
    box->Assign(amount->DropDownBox());
    EXPECT_EQ(box->Options(), TDBLookupGridEhOptions{dlgColLinesEh});
    EXPECT_EQ(box->Columns()->Count(), 0);
    EXPECT_FALSE(box->ColumnDefValues()->AlwaysShowEditButton());
    // Copies Code's settings back so the Name column's box is written with them.
    box->Assign(code->DropDownBox());

    TMemoryStream ms;
    WriteComponent(&ms, grid);
    EXPECT_FALSE(grid->FindFieldColumn(QStringLiteral("ID"))->DropDownBox()->HasListGrid())
        << "writing does not make list grids";
    CompPtr<TForm> form2(new TForm(nullptr));
    auto* grid2 = Create<TTestAxisGrid>(form2.get());
    grid2->SetParent(form2.get());
    grid2->SetDataSource(data.DS);
    // Rewinds so ReadComponent starts at what WriteComponent wrote.
    ms.SetPosition(0);
    ReadComponent(&ms, grid2);
    // Columns are matched by position, so the Name column's settings are looked for at the same
    // index in grid2.
    TColumnDropDownBoxEh* box2 = grid2->AxisBars()->AxisBar(name->Index())->DropDownBox();
    EXPECT_EQ(box2->Options(), TDBLookupGridEhOptions{dlgRowLinesEh});
    EXPECT_TRUE(box2->SortLocal());
    EXPECT_TRUE(box2->ColumnDefValues()->AlwaysShowEditButton());
    ASSERT_GT(box2->Columns()->Count(), 0);
    EXPECT_EQ(box2->Columns()->AxisBar(0)->FieldName(), QStringLiteral("ID"));
}
