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
