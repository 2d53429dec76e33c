// The data grid under real X input: what happens to the record when the focus leaves the grid,
// the hints and tool tips of its cells under the pointer, and sizing its columns and rows with
// the mouse.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <QScopeGuard>

#include <chrono>
#include <vector>

using namespace xinput;

namespace {

// A focused data grid over 40 records (ID, Name, Qty) with an edit below it to take the focus.
class X11DbGridFocusHints : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TEdit* Other = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 370);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 40);
        Table = g.Table;
        Grid = g.Grid;
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 340, 100, 22);
        Grid->SetFocus();
        Settle();
    }
    QPoint Cell(int Column, int DataRow) { return ShownCell(Grid, Column, DataRow); }
    QPoint Title(int Column) {
        const TRect r = Grid->CellRect(Column + Grid->IndicatorOffset(), 0);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    bool GridHasFocus() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return Grid->Focused() || (e && e->Focused());
    }
    static String TipShown() {
        THintWindow* h = Application->HintWindow();
        return h && h->HandleAllocated() && IsWindowVisible(h->Handle()) ? h->Caption() : String();
    }
};

} // namespace

// With dgCancelOnExit a record inserted and left untouched goes when the focus leaves the grid.
// A value the record refuses keeps the grid: the error is reported and the focus comes back to
// the grid with the user's text still in its editor.
TEST_F(X11DbGridFocusHints, LeavingTheGridCancelsAnUntouchedInsertAndKeepsARefusedValue) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgCancelOnExit});
    const int records = Table->RecordCount();
    Key("Insert");
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
    Click(Other, {5, 5});
    EXPECT_TRUE(WaitUntil([&] { return Other->Focused(); }));
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Table->RecordCount(), records);

    std::vector<String> errors;
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* E) { errors.push_back(E->Message()); });
    const auto restore = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    Table->FieldByName(QStringLiteral("Qty"))->OnValidate =
        TFieldNotifyEvent::Callable([](TField*) { throw Exception(QStringLiteral("Qty refused")); });
    Click(Grid, Cell(2, 1));
    Type(QStringLiteral("5"));
    ASSERT_TRUE(WaitUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Text() == "5"; }));
    Click(Other, {5, 5});
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return GridHasFocus(); })) << "the focus came back to the grid";
    EXPECT_FALSE(Other->Focused());
    for (const String& e : errors)
        EXPECT_EQ(e, QStringLiteral("Qty refused"));
    EXPECT_EQ(Table->State(), dsEdit);
    ASSERT_NE(Grid->InplaceEditor(), nullptr);
    EXPECT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("5"));
    Table->FieldByName(QStringLiteral("Qty"))->OnValidate = TFieldNotifyEvent();
    Table->Cancel();
}

// Under the pointer: a title that does not fit shows its caption in the grid's tool-tip window
// and a data cell its text; with Ctrl held or with the button held (the mouse captured) tool
// tips and data hints stay away, while a title's own hint still shows.
TEST_F(X11DbGridFocusHints, ToolTipsFollowThePointerUnlessCtrlOrTheButtonIsHeld) {
    Application->SetHintPause(50);
    Application->SetHintHidePause(60000);
    Application->SetShowHint(true);
    Grid->SetShowHint(true);
    const auto hide = qScopeGuard([] { Application->CancelHint(); });
    TColumnEh* name = Grid->Columns()->Columns(1);
    name->SetWidth(40);
    name->SetToolTips(true);
    name->Title()->SetToolTips(true);
    name->Title()->SetCaption(QStringLiteral("A caption far wider than its column"));
    TColumnEh* qty = Grid->Columns()->Columns(2);
    qty->Title()->SetHint(QStringLiteral("Quantity|in pieces"));
    Settle();
    // Whether a tip with Text shows within a time well past the pause.
    auto tipShows = [&](const String& Text) {
        return WaitUntil([&] { return TipShown() == Text; }, std::chrono::milliseconds(600));
    };

    MoveTo(Grid, Title(1));
    ASSERT_TRUE(tipShows(name->Title()->Caption()));
    EXPECT_NE(dynamic_cast<TGridToolTipsWindowEh*>(Application->HintWindow()), nullptr);
    MoveTo(Grid, Cell(1, 3));
    EXPECT_TRUE(tipShows(QStringLiteral("Name 4")));
    // Over the sort marker no tip; beside it, in the same title, the caption's again.
    name->Title()->SetSortMarker(smUpEh);
    Settle();
    const TRect nameTitle = Grid->CellRect(2, 0);
    MoveTo(Grid, {nameTitle.Right - 3, Title(1).y()});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    EXPECT_FALSE(tipShows(name->Title()->Caption())) << "no tip over the sort marker";
    MoveTo(Grid, {nameTitle.Left + 4, Title(1).y()});
    EXPECT_TRUE(tipShows(name->Title()->Caption()));

    KeyDown("Control_L");
    MoveTo(Form, {400, 355});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    MoveTo(Grid, Cell(1, 5));
    EXPECT_FALSE(tipShows(QStringLiteral("Name 6"))) << "no data hint with Ctrl held";
    MoveTo(Grid, Title(1));
    EXPECT_FALSE(tipShows(name->Title()->Caption())) << "no title tool tip with Ctrl held";
    MoveTo(Grid, Title(2));
    EXPECT_TRUE(tipShows(QStringLiteral("Quantity"))) << "a title's own hint shows with Ctrl held";
    KeyUp("Control_L");

    MoveTo(Form, {400, 355});
    EXPECT_TRUE(WaitUntil([] { return TipShown().isEmpty(); }));
    MoveTo(Grid, Cell(0, 2));
    Press();
    MoveTo(Grid, Cell(1, 2));
    EXPECT_FALSE(tipShows(QStringLiteral("Name 3"))) << "no data hint while the button is held";
    Release();
}

// Borders dragged with the mouse: a row border only in the indicator, where the new height
// becomes every data row's; a column border in the title row but not in the filter row; a live
// sized column follows the mouse before the release; without dgColumnResize no border sizes.
TEST_F(X11DbGridFocusHints, DraggingRowAndColumnBorders) {
    Grid->SetRowSizingAllowed(true);
    Grid->SetRowLines(2);
    Settle();
    const int top = Grid->TopDataOffset();
    const int height = Grid->RowHeights(top);
    const TRect data = Grid->CellRect(2, top);
    Drag(Grid, {(data.Left + data.Right) / 2, data.Bottom}, {(data.Left + data.Right) / 2, data.Bottom + 12});
    EXPECT_EQ(Grid->RowHeights(top), height) << "a data cell's bottom edge is no row border";
    const TRect ind = Grid->CellRect(0, top);
    Drag(Grid, {ind.Left + 3, ind.Bottom}, {ind.Left + 3, ind.Bottom + 12});
    EXPECT_EQ(Grid->RowHeight(), height + 12);
    EXPECT_EQ(Grid->RowLines(), 0);
    for (int r = top; r < top + 5; ++r)
        EXPECT_EQ(Grid->RowHeights(r), height + 12) << "row " << r;

    TColumnEh* name = Grid->Columns()->Columns(1);
    const int width = name->Width();
    Grid->STFilter()->SetVisible(true);
    Settle();
    ASSERT_EQ(Grid->TopDataOffset(), 2);
    const TRect filterCell = Grid->CellRect(2, 1);
    const int y = (filterCell.Top + filterCell.Bottom) / 2;
    Drag(Grid, {filterCell.Right, y}, {filterCell.Right + 30, y});
    EXPECT_EQ(name->Width(), width) << "no border to drag in the filter row";
    const TRect title = Grid->CellRect(2, 0);
    const int ty = (title.Top + title.Bottom) / 2;

    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghTraceColSizing});
    MoveTo(Grid, {title.Right, ty});
    Press();
    MoveTo(Grid, {title.Right + 15, ty});
    MoveTo(Grid, {title.Right + 30, ty});
    EXPECT_NEAR(name->Width(), width + 30, 1) << "the column follows the mouse before the release";
    Release();
    EXPECT_NEAR(name->Width(), width + 30, 1);

    // A frozen column's border sizes as well.
    Grid->SetFrozenCols(1);
    Settle();
    TColumnEh* id = Grid->Columns()->Columns(0);
    const int idWidth = id->Width();
    const TRect frozen = Grid->CellRect(1, 0);
    Drag(Grid, {frozen.Right, ty}, {frozen.Right + 20, ty});
    EXPECT_NEAR(id->Width(), idWidth + 20, 1);

    Grid->SetOptions(Grid->Options() - TDBGridOptions{dgColumnResize});
    Settle();
    const TRect moved = Grid->CellRect(2, 0);
    Drag(Grid, {moved.Right, ty}, {moved.Right + 30, ty});
    EXPECT_NEAR(name->Width(), width + 30, 1) << "no sizing without dgColumnResize";
    Drag(Grid, {(moved.Left + moved.Right) / 2, ty}, {Grid->CellRect(3, 0).Right - 4, ty}, 12);
    EXPECT_EQ(Grid->Columns()->Columns(1), name) << "no moving without dgColumnResize";
}
