// The data grid under real X input.

#include "XInput.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"

using namespace xinput;

namespace {

// A data grid over a memory table of 30 records: ID, Name ("Name n"), Qty.
class X11DbGrid : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TDataSource* Source = nullptr;
    TMemTableEh* Table = nullptr;
    int Records = 30;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Many") !=
            std::string::npos)
            Records = 300;
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->CreateDataSet();
        for (int i = 1; i <= Records; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
        Table->First();
        Source = new TDataSource(Form);
        Source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 500, 320);
        Grid->SetDataSource(Source);
        Grid->SetFocus();
        Grid->SetCol(Grid->IndicatorOffset() + 1); // Name
        Settle();
    }
    // The middle of the cell of the column (from 0) on the data row (from 0) shown.
    QPoint Cell(int Column, int DataRow) {
        const TRect rc = Grid->CellRect(Column + Grid->IndicatorOffset(), DataRow + Grid->TopDataOffset());
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    String EditorText() { return Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String(); }
};

} // namespace

TEST_F(X11DbGrid, ClickOnCurrentCellKeepsTheEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); })) << "the press on the current cell shows the editor";
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1"));
    EXPECT_EQ(Form->ActiveControl(), Grid);
}

// A change of the record from outside while its editor is open reloads the editor, and the post
// keeps the change.
TEST_F(X11DbGrid, OutsideChangeReloadsTheOpenEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    Table->Edit();
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
    Settle();
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), QStringLiteral("Changed"));
    Key("Return");
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Changed"));
}

// Rows selected by dragging over the indicator past the bottom edge: the grid scrolls and selects
// while the button is held, and the release keeps the selection even when a scroll step was
// already due (the program busy) as the button came up.
TEST_F(X11DbGrid, ManyRowsDragSelectionSurvivesTheRelease) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    const TRect ind = Grid->CellRect(0, Grid->TopDataOffset());
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, (ind.Top + ind.Bottom) / 2});
    Press();
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, Grid->ClientHeight() - 20});
    MoveTo(Grid, {(ind.Left + ind.Right) / 2, Grid->ClientHeight() + 30});
    ASSERT_TRUE(WaitUntil([&] { return Grid->SelectedRows()->Count() >= 40; }))
        << Grid->SelectedRows()->Count() << " rows selected while held";
    Stall(std::chrono::milliseconds(300));
    Release();
    const int held = Grid->SelectedRows()->Count();
    const int record = Table->RecNo();
    Settle();
    WaitUntil([] { return false; }, std::chrono::milliseconds(300)); // no step after the release
    EXPECT_GE(Grid->SelectedRows()->Count(), 40);
    EXPECT_EQ(Grid->SelectedRows()->Count(), held);
    EXPECT_EQ(Table->RecNo(), record);
    EXPECT_EQ(Grid->SelectedRows()->Count(), Table->RecNo()) << "rows 1 .. the current one";
}

// Ctrl+Enter opens a closed pick list, which stays open (its line feed is no Enter).
TEST_F(X11DbGrid, CtrlEnterOpensThePickList) {
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Name 5"));
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Other"));
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    Key("ctrl+Return");
    EXPECT_TRUE(ed->ListVisible());
    Key("Down");
    Key("Return");
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(EditorText(), QStringLiteral("Name 5")) << "Down picks the first item";
}
