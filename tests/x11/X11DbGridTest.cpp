// The data grid under real X input.

#include "XInput.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"

using namespace xinput;

namespace {

// A data grid over a memory table of 30 records: ID, Name ("Name n"), Qty.
class X11DbGrid : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TDataSource* Source = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->CreateDataSet();
        for (int i = 1; i <= 30; ++i)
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
