// The data grid under real X input: selection by indicator drags, Shift+arrows and drags across
// columns; presses on the cells and titles of a row panel; the focus around the detail panel; the
// footers as the user edits.

#include "XInput.h"
#include "X11DbGridFixture.h"
#include "dbgrid/SelectedRecordIds.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilterRow.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/dbgrid/DBLookupGridsEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinApi.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

using namespace xinput;

namespace {

// A multi-select data grid over ten records: ID, Name ("Name n"), Qty.
class X11DbGridSelect : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 10);
        Table = g.Table;
        Grid = g.Grid;
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
        Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle});
        Grid->SetFocus();
        Settle();
    }
    QPoint At(int GridCol, int DataRow) {
        const TRect rc = Grid->CellRect(GridCol, DataRow + Grid->TopDataOffset());
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
    QPoint Cell(int Column, int DataRow) { return At(Column + Grid->IndicatorOffset(), DataRow); }
    std::vector<int> SelectedIds() { return SelectedRecordIds(Grid, Table); }
};

} // namespace

TEST_F(X11DbGridSelect, CtrlDragOverTheIndicatorSelectsThePassedRows) {
    KeyDown("Control_L");
    Drag(Grid, At(0, 1), At(0, 3));
    KeyUp("Control_L");
    EXPECT_TRUE(WaitUntil([&] { return SelectedIds() == std::vector<int>{2, 3, 4}; }));
}

TEST_F(X11DbGridSelect, ShiftRightAndColumnDragsAnchorTheRectangle) {
    // A click on another row moves there without opening the editor, which would take the keys.
    Click(Grid, Cell(0, 1));
    Key("shift+Right");
    Key("shift+Right");
    TDBGridEhSelectionRect* rect = Grid->Selection()->Rect();
    ASSERT_TRUE(WaitUntil([&] { return Grid->Selection()->SelectionType() == gstRectangle; }));
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);

    Drag(Grid, Cell(0, 3), Cell(2, 3));
    ASSERT_TRUE(WaitUntil([&] { return Grid->Selection()->SelectionType() == gstRectangle; }));
    EXPECT_EQ(rect->LeftCol(), 0);
    EXPECT_EQ(rect->RightCol(), 2);
}

// Handlers that make the columns anew in the middle of a click: the title button's click, the
// column entered by a press on a cell of another column, the cell's click, a grouping box's
// button click that also takes the levels away. The click goes on with the columns there now:
// no freed column or level is used, nothing takes a sort marker it was not pressed for, and the
// record pressed still becomes the current one.
TEST_F(X11DbGridSelect, HandlersThatRemakeTheColumnsInAClick) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    int remade = 0;
    const auto remake = [&] {
        ++remade;
        Grid->Columns()->RebuildColumns();
    };
    const auto titleCentre = [this](int Column) {
        const TRect r = Grid->CellRect(Grid->IndicatorOffset() + Column, 0);
        return QPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    const auto levelBox = [groups] {
        const TRect b = groups->ActiveGroupLevels(0)->GroupPanelRect();
        return QPoint{(b.Left + b.Right) / 2, groups->Top() + (b.Top + b.Bottom) / 2};
    };
    const struct {
        const char* What;
        std::function<void()> Hook;
        std::function<QPoint()> Where;
        int CurrentId; // the record current after the click
    } cases[] = {
        {"title button",
         [&] {
             Grid->OnTitleBtnClick =
                 TTitleEhClickEvent::Callable([&](TObject*, int, TColumnEh*) { remake(); });
         },
         [&] { return titleCentre(1); }, 1},
        {"column entered", [&] { Grid->OnColEnter = TNotifyEvent::Callable([&](TObject*) { remake(); }); },
         [&] { return Cell(1, 3); }, 4},
        {"cell click",
         [&] { Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { remake(); }); },
         [&] { return Cell(1, 3); }, 4},
        {"grouping box",
         [&] {
             groups->SetGroupPanelVisible(true);
             groups->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(2));
             groups->SetActive(true);
             Grid->OnTitleBtnClick = TTitleEhClickEvent::Callable([&](TObject*, int, TColumnEh*) {
                 groups->GroupLevels()->Clear();
                 remake();
             });
         },
         levelBox, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Grid->OnTitleBtnClick = {};
        Grid->OnColEnter = {};
        Grid->OnCellClick = {};
        groups->SetActive(false);
        groups->GroupLevels()->Clear();
        groups->SetGroupPanelVisible(false);
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        for (int i = 0; i < 3; ++i)
            Grid->Columns()->Columns(i)->Title()->SetTitleButton(true);
        Table->First();
        Grid->SetSelectedIndex(0);
        c.Hook();
        Settle();
        remade = 0;
        Click(Grid, c.Where());
        ASSERT_TRUE(WaitUntil([&] { return remade == 1; }));
        Settle();
        EXPECT_TRUE(
            WaitUntil([&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == c.CurrentId; }));
        ASSERT_EQ(Grid->Columns()->Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Grid->Columns()->Columns(i)->Title()->SortMarker(), smNoneEh) << i;
    }
    Grid->OnTitleBtnClick = {};
    Grid->OnColEnter = {};
    Grid->OnCellClick = {};
}

// The user moves to another column by a key; the column-exit handler hides, frees or moves
// columns. The move goes to the column the key aimed at if it is still shown, wherever it is
// now, else the current cell stays: never on a hidden column or past the last one.
TEST_F(X11DbGridSelect, ColumnExitHandlerThatChangesTheColumnsUnderAKeyMove) {
    const struct {
        const char* What;
        int From;
        const char* Chord;
        std::function<void()> Change;
        const char* Ends; // the field of the current column afterwards
    } cases[] = {
        {"target hidden", 0, "Right", [&] { Grid->Columns()->Columns(1)->SetVisible(false); }, "ID"},
        {"target freed, the last", 1, "End", [&] { Grid->Columns()->Delete(2); }, "Name"},
        {"target moved first", 0, "Right", [&] { Grid->Columns()->Columns(1)->SetIndex(0); }, "Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Grid->OnColExit = {};
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        Grid->SetSelectedIndex(c.From);
        Settle();
        int exits = 0;
        Grid->OnColExit = TNotifyEvent::Callable([&](TObject*) {
            if (exits++ == 0) c.Change();
        });
        Key(c.Chord);
        ASSERT_TRUE(WaitUntil([&] { return exits > 0; }));
        Settle();
        TColumnEh* current = Grid->SelectedColumn();
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->Visible());
        EXPECT_EQ(current->FieldName().toStdString(), c.Ends);
        EXPECT_EQ(Grid->Col(), Grid->SelectedIndex() + Grid->IndicatorOffset());
    }
    Grid->OnColExit = {};
}

// The user drags Name's title; before the drop the program moves ID last. The drop moves no
// other column in Name's stead (the place dragged from holds Qty now): the columns stay as the
// program left them.
TEST_F(X11DbGridSelect, ColumnDropAfterTheProgramMovedTheColumnsMovesNoOtherColumn) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghColumnMove});
    Grid->Columns()->SetState(csDefault);
    Grid->Columns()->SetState(csCustomized);
    Settle();
    const auto order = [this] {
        std::string r;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            r += Grid->Columns()->Columns(i)->FieldName().toStdString() + ' ';
        return r;
    };
    ASSERT_EQ(order(), "ID Name Qty ");
    const QPoint from = At(Grid->IndicatorOffset() + 1, -1);
    MoveTo(Grid, from);
    Press();
    for (int dx = 4; dx <= 24; dx += 4)
        MoveTo(Grid, from + QPoint(dx, 0));
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsColMoving; }));
    Grid->Columns()->Columns(0)->SetIndex(2);
    Settle();
    ASSERT_EQ(order(), "Name Qty ID ");
    const TRect last = Grid->CellRect(Grid->IndicatorOffset() + 2, 0);
    MoveTo(Grid, {last.Right - 4, (last.Top + last.Bottom) / 2});
    Settle();
    Release();
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsNormal; }));
    Settle();
    EXPECT_EQ(order(), "Name Qty ID ");
}

// The user holds Name's right border; before the release the program moves ID last, so the grid
// column held is Qty's now. Neither the release nor the moves after the program's change size
// Qty or ID, whether the grid draws a line or sizes the column live.
TEST_F(X11DbGridSelect, SizingAfterTheProgramMovedTheColumnsSizesNoOtherColumn) {
    const auto widths = [this] {
        std::string r;
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnEh* c = Grid->Columns()->Columns(i);
            r += c->FieldName().toStdString() + ':' + std::to_string(c->Width()) + ' ';
        }
        return r;
    };
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "line");
        const TDBGridEhOptions trace{dghTraceColSizing};
        Grid->SetOptionsEh(live ? Grid->OptionsEh() + trace : Grid->OptionsEh() - trace);
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        for (int i = 0; i < 3; ++i)
            Grid->Columns()->Columns(i)->SetWidth(60);
        Settle();
        const TRect name = Grid->CellRect(Grid->IndicatorOffset() + 1, 0);
        const QPoint edge{name.Right - 1, (name.Top + name.Bottom) / 2};
        MoveTo(Grid, edge);
        Press();
        MoveTo(Grid, edge + QPoint(4, 0));
        ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsColSizing; }));
        Grid->Columns()->Columns(0)->SetIndex(2);
        Settle();
        const std::string before = widths();
        ASSERT_EQ(before.substr(0, 5), "Name:");
        for (int dx = 8; dx <= 40; dx += 8)
            MoveTo(Grid, edge + QPoint(dx, 0));
        Settle();
        Release();
        ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsNormal; }));
        Settle();
        EXPECT_EQ(widths(), before);
    }
}

// The user presses or drags a level's box in the grouping panel (Name's, the first); before the
// release the program changes the levels. The release acts on Name's level only, wherever it is
// now: a click over the box now standing there toggles no level, a drop in the panel moves
// Name's level, a drop on the titles ends grouping by Name.
TEST_F(X11DbGridSelect, GroupLevelReleasedAfterTheProgramChangedTheLevelsActsOnThePressedLevel) {
    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    TDBGridColumnsEh* cols = Grid->Columns();
    const auto box = [groups](int Level) {
        const TRect b = groups->ActiveGroupLevels(Level)->GroupPanelRect();
        return TRect(b.Left, groups->Top() + b.Top, b.Right, groups->Top() + b.Bottom);
    };
    // The levels with their orders, then the hidden columns.
    const auto state = [&] {
        std::string r;
        for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i) {
            TGridDataGroupLevelEh* l = groups->ActiveGroupLevels(i);
            r += static_cast<TColumnEh*>(l->Column())->FieldName().toStdString() +
                 (l->SortOrder() == soAscEh ? "+ " : "- ");
        }
        r += '|';
        for (int i = 0; i < cols->Count(); ++i)
            if (!cols->Columns(i)->Visible()) r += ' ' + cols->Columns(i)->FieldName().toStdString();
        return r;
    };
    const auto qtyFirst = [&] { groups->GroupLevels()->GetDataGroup(1)->SetIndex(0); };
    const struct {
        const char* What;
        QPoint Step; // the mouse moves away from the box by 6 of these before the program's change
        std::function<void()> Program;
        std::function<QPoint()> Drop;
        const char* Expected;
    } cases[] = {
        {"click", {0, 0}, qtyFirst, nullptr, "Qty+ Name+ | Name Qty"},
        {"drop in the panel",
         {3, 0},
         qtyFirst,
         [&] {
             const TRect b = box(0);
             return QPoint{b.Left + 2, (b.Top + b.Bottom) / 2};
         },
         "Name+ Qty+ | Name Qty"},
        {"drop on the titles",
         {0, 8},
         [&] {
             TGridDataGroupLevelEh* l = groups->GroupLevels()->Add();
             l->SetColumn(cols->Columns(0));
             l->SetIndex(0);
         },
         [&] { return At(Grid->IndicatorOffset(), -1); },
         "ID+ Qty+ | Qty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        groups->SetActive(false);
        groups->GroupLevels()->Clear();
        cols->SetState(csDefault);
        cols->SetState(csCustomized);
        for (int i = 0; i < 3; ++i)
            cols->Columns(i)->Title()->SetTitleButton(true);
        groups->GroupLevels()->Add()->SetColumn(cols->Columns(1));
        groups->GroupLevels()->Add()->SetColumn(cols->Columns(2));
        cols->Columns(1)->SetVisible(false);
        cols->Columns(2)->SetVisible(false);
        groups->SetGroupPanelVisible(true);
        groups->SetActive(true);
        Settle();
        ASSERT_EQ(state(), "Name+ Qty+ | Name Qty");
        const TRect b = box(0);
        const QPoint from{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
        MoveTo(Grid, from);
        Press();
        if (!c.Step.isNull())
            for (int i = 1; i <= 6; ++i)
                MoveTo(Grid, from + c.Step * i);
        if (c.Step.y() > 0) {
            ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsColMoving; }));
        }
        Settle();
        c.Program();
        Settle();
        if (c.Drop) {
            const QPoint to = c.Drop();
            MoveTo(Grid, to + QPoint(0, 2));
            MoveTo(Grid, to);
        }
        Settle();
        Release();
        Settle();
        EXPECT_TRUE(WaitUntil([&] { return state() == c.Expected; })) << state();
    }
}

// What Ctrl+Delete deletes, or clears, are the records the user selected, whatever happened to
// the rows since: a title click that sorts them the other way round, a filter that hides one of
// them, a record deleted or inserted in front of them by the program or through a second table
// over the store, a refresh, with or without cached updates.
// The user presses Name's title button; before the release the program moves a column (one
// across it, or Name itself) or makes the columns anew, after the press or in the handler asked
// whether the title acts as a button. The release over the title then standing there is no click
// of that column: no column takes a sort marker it was never pressed for.
TEST_F(X11DbGridSelect, TitleReleasedAfterTheProgramMovedTheColumnsClicksNoOtherColumn) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    const struct {
        const char* What;
        std::function<void()> Program;
        bool InHandler;
    } programs[] = {
        {"ID moved last", [this] { Grid->Columns()->Columns(0)->SetIndex(2); }, false},
        {"Name moved last", [this] { Grid->Columns()->Columns(1)->SetIndex(2); }, false},
        {"columns made anew", [this] { Grid->Columns()->SetState(csDefault); }, false},
        {"ID moved last in the handler", [this] { Grid->Columns()->Columns(0)->SetIndex(2); }, true},
        {"Name moved last in the handler", [this] { Grid->Columns()->Columns(1)->SetIndex(2); }, true},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.What);
        Grid->OnCheckButton = {};
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        for (int i = 0; i < 3; ++i)
            Grid->Columns()->Columns(i)->Title()->SetTitleButton(true);
        Settle();
        ASSERT_EQ(Grid->Columns()->Count(), 3);
        bool asked = false;
        if (p.InHandler)
            Grid->OnCheckButton = TCheckTitleEhBtnEvent::Callable([&](TObject*, int, TColumnEh*, bool&) {
                if (!asked) p.Program();
                asked = true;
            });
        MoveTo(Grid, At(Grid->IndicatorOffset() + 1, -1));
        Press();
        ASSERT_TRUE(WaitUntil([&] { return p.InHandler ? asked : Grid->TitlePressed(); }));
        if (!p.InHandler) p.Program();
        Settle();
        Release();
        Settle();
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnEh* c = Grid->Columns()->Columns(i);
            if (c->FieldName() != QLatin1String("Name")) {
                EXPECT_EQ(c->Title()->SortMarker(), smNoneEh) << c->FieldName().toStdString();
            }
        }
    }
    Grid->OnCheckButton = {};
}

TEST_F(X11DbGridSelect, CtrlDeleteActsOnTheSelectedRecordsAfterTheRowsMoved) {
    Grid->SetOptions(Grid->Options() - TDBGridOptions{dgConfirmDelete});
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
    Grid->Columns()->Columns(0)->Title()->SetTitleButton(true);
    // The shared centre sorts a memory table by the markers while the test runs, as an
    // application's handler does.
    struct Sorting {
        Sorting() {
            DefaultGridCenter()->OnApplySorting =
                TDBGridEhCenterNotifyEvent::Callable([](TCustomDBGridEh* G) { G->SortMemTableByMarkers(); });
        }
        ~Sorting() { DefaultGridCenter()->OnApplySorting = TDBGridEhCenterNotifyEvent(); }
    } sorting;
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Table);
    second->Open();
    const auto clickTitleUntilDescending = [&] {
        const TRect rc = Grid->CellRect(Grid->IndicatorOffset(), 0);
        for (int i = 0; i < 2 && Table->FieldByName(QStringLiteral("ID"))->AsInteger() != 10; ++i) {
            Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
            WaitUntil([&] {
                Table->First();
                return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == 10;
            });
        }
        ASSERT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 10) << "sorted descending";
    };
    const auto deleteFirstRecord = [](TDataSet* DS) {
        DS->First();
        DS->Delete();
    };
    struct Case {
        const char* Name;
        bool Cached;
        std::function<void()> Change;
        std::vector<int> Left; // the IDs left, ascending
    };
    const std::vector<Case> cases = {
        {"a title click sorts descending", false, clickTitleUntilDescending, {1, 3, 5, 6, 7, 8, 9, 10}},
        {"a filter hides record 2",
         false,
         [&] {
             Table->SetFilter(QStringLiteral("ID <> 2"));
             Table->SetFiltered(true);
         },
         {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"the program deletes record 1", false, [&] { deleteFirstRecord(Table); }, {3, 5, 6, 7, 8, 9, 10}},
        {"a second table deletes record 1",
         false,
         [&] { deleteFirstRecord(second); },
         {3, 5, 6, 7, 8, 9, 10}},
        {"cached: the program deletes record 1",
         true,
         [&] { deleteFirstRecord(Table); },
         {3, 5, 6, 7, 8, 9, 10}},
        {"cached: a title click sorts descending",
         true,
         clickTitleUntilDescending,
         {1, 3, 5, 6, 7, 8, 9, 10}},
        {"a second table inserts a record in front",
         false,
         [&] {
             second->First();
             second->InsertRecord({Variant(11)});
         },
         {1, 3, 5, 6, 7, 8, 9, 10, 11}},
        {"a refresh", true, [&] { Table->Refresh(); }, {1, 3, 5, 6, 7, 8, 9, 10}},
    };
    const auto idsLeft = [&] {
        std::vector<int> ids;
        Table->SetFiltered(false);
        Table->SetSortOrder(QString());
        for (Table->First(); !Table->Eof(); Table->Next())
            ids.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto reload = [&](bool Cached) {
        Grid->Selection()->Clear();
        Table->SetFiltered(false);
        Table->SetSortOrder(QString());
        Grid->Columns()->Columns(0)->Title()->SetSortMarker(smNoneEh);
        Table->SetCachedUpdates(false);
        Table->EmptyTable();
        Table->SetCachedUpdates(Cached);
        for (int i = 1; i <= 10; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
        if (Cached) Table->MergeChangeLog();
        Table->First();
        Settle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        reload(c.Cached);
        KeyDown("Control_L");
        Click(Grid, At(0, 1));
        Click(Grid, At(0, 3));
        KeyUp("Control_L");
        ASSERT_TRUE(WaitUntil([&] { return SelectedIds() == std::vector<int>{2, 4}; }));
        c.Change();
        Settle();
        Grid->SetFocus();
        Key("ctrl+Delete");
        Settle();
        EXPECT_EQ(idsLeft(), c.Left);
    }

    // A rectangle over the names of records 2 and 3, then a sort the other way round: Ctrl+Delete,
    // as the grid's delete action, clears those two names.
    Grid->SetEditActions(Grid->EditActions() + TDBGridEhEditActions{geaDeleteEh});
    reload(false);
    Drag(Grid, Cell(1, 1), Cell(1, 2));
    ASSERT_TRUE(WaitUntil([&] { return Grid->Selection()->SelectionType() == gstRectangle; }));
    clickTitleUntilDescending();
    EXPECT_EQ(Grid->Selection()->SelectionType(), gstRectangle) << "the sort keeps the rectangle";
    Grid->SetFocus();
    Key("ctrl+Delete");
    Settle();
    std::vector<int> cleared;
    for (Table->First(); !Table->Eof(); Table->Next())
        if (Table->FieldByName(QStringLiteral("Name"))->IsNull())
            cleared.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(cleared, (std::vector<int>{2, 3}));
    EXPECT_EQ(Table->RecordCount(), 10);
}

// One real click on the filter row's button opens its list; a click on a title leaves the
// filter editing on, a click among the records ends it.
TEST_F(X11DbGridSelect, FilterRowButtonOpensItsListWithOneClick) {
    Grid->STFilter()->SetVisible(true);
    Settle();
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset() + 1, Grid->TopDataOffset() - 1);
    Click(Grid, QPoint(cell.Right - 4, (cell.Top + cell.Bottom) / 2));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEdit() && Grid->FilterEdit()->ListVisible(); }));
    Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !Grid->FilterEdit()->ListVisible(); }));
    Click(Grid, At(Grid->IndicatorOffset() + 2, -Grid->TopDataOffset()));
    Settle();
    EXPECT_TRUE(Grid->FilterEditMode());
    Click(Grid, Cell(1, 2));
    EXPECT_TRUE(WaitUntil([&] { return !Grid->FilterEditMode(); }));
}

// A press on a data cell is what the grid tells a hosted editor as its last press: the point on
// the screen and the press's own time, read once (a second read answers no time).
TEST_F(X11DbGridSelect, PressOnADataCellKeepsItsTime) {
    int pressTime = 0;
    TPoint pressAt;
    Grid->OnMouseDown = TMouseEvent::Callable([&](TObject*, TMouseButton, TShiftState, int X, int Y) {
        pressTime = int(GetMessageTime());
        pressAt = TPoint(X, Y);
    });
    Click(Grid, Cell(1, 3));
    ASSERT_TRUE(WaitUntil([&] { return pressTime != 0; }));
    IInplaceEditHolderEh* holder = Grid;
    TPoint pos;
    int time = -1;
    holder->GetMouseDownInfo(pos, time);
    EXPECT_EQ(time, pressTime);
    EXPECT_EQ(pos, Grid->ClientToScreen(pressAt));
    holder->GetMouseDownInfo(pos, time);
    EXPECT_EQ(time, 0);
}

// A click on a footer cell makes its column current; OnMouseUp comes before the cell's click.
TEST_F(X11DbGridSelect, FooterClickAndTheOrderOfTheReleaseEvents) {
    Grid->SetFooterRowCount(1);
    Settle();
    const TRect footer = Grid->CellRect(Grid->IndicatorOffset() + 2, Grid->RowCount());
    Click(Grid, QPoint((footer.Left + footer.Right) / 2, (footer.Top + footer.Bottom) / 2));
    EXPECT_TRUE(WaitUntil([&] { return Grid->SelectedIndex() == 2; }));

    std::vector<int> order;
    Grid->OnMouseUp =
        TMouseEvent::Callable([&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back(1); });
    Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { order.push_back(2); });
    Click(Grid, Cell(1, 3));
    EXPECT_TRUE(WaitUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

namespace {

// A row panel over ten records: ID (100 px) and Name (80 px) on line 0, the check box Done under
// ID on line 1. Done is set on the even records.
class X11DbGridRowPanel : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TColumnEh* ID = nullptr;
    TColumnEh* Name = nullptr;
    TColumnEh* Done = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Done"), ftBoolean);
        Table->CreateDataSet();
        for (int i = 1; i <= 10; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 2 == 0)});
        Table->First();
        auto* source = new TDataSource(Form);
        source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 500, 320);
        Grid->SetDataSource(source);
        Grid->Columns()->Clear();
        ID = AddColumn(QStringLiteral("ID"), 100, 0);
        Done = AddColumn(QStringLiteral("Done"), 100, 1);
        Name = AddColumn(QStringLiteral("Name"), 80, 0);
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing});
        Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking} -
                           TDBGridEhOptions{dghColumnMove});
        Grid->RowPanel()->SetActive(true);
        Grid->SetFocus();
        Settle();
    }
    TColumnEh* AddColumn(const QString& Field, int Width, int Line) {
        TColumnEh* c = Grid->Columns()->Add();
        c->SetFieldName(Field);
        c->SetWidth(Width);
        c->SetInRowLinePos(Line);
        return c;
    }
    QPoint In(TColumnEh* Column, int DataRow) {
        const TRect r = Grid->RowPanelColumnRect(Grid->TopDataOffset() + DataRow, Column, false);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    QPoint Title(TColumnEh* Column) {
        const TRect r = Grid->RowPanelColumnRect(0, Column, true);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    int CurrentId() { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    bool EditorShown() { return Grid->InplaceEditor() && Grid->InplaceEditor()->Visible(); }
    bool DoneOf(int Id) {
        const TBookmark keep = Table->Bookmark();
        Table->Locate(QStringLiteral("ID"), Variant(Id), {});
        const bool v = Table->FieldByName(QStringLiteral("Done"))->AsBoolean();
        Table->SetBookmark(keep);
        return v;
    }
};

} // namespace

// A title that is no button neither fires the button event nor sorts; made a button it does.
// The first press on a cell makes it current, the next one opens the editor.
TEST_F(X11DbGridRowPanel, TitlesSortOnlyAsButtonsAndASecondPressOpensTheEditor) {
    int buttonClicks = 0;
    Grid->OnTitleBtnClick = TTitleEhClickEvent::Callable([&](TObject*, int, TColumnEh*) { ++buttonClicks; });
    Click(Grid, Title(Name));
    Settle();
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_EQ(Name->Title()->SortMarker(), smNoneEh);
    Name->Title()->SetTitleButton(true);
    Click(Grid, Title(Name));
    EXPECT_TRUE(WaitUntil([&] { return buttonClicks == 1 && Name->Title()->SortMarker() != smNoneEh; }));

    Click(Grid, In(Name, 2));
    ASSERT_TRUE(WaitUntil(
        [&] { return Grid->SelectedColumn() == Name && Grid->Row() == Grid->TopDataOffset() + 2; }));
    EXPECT_FALSE(EditorShown());
    Click(Grid, In(Name, 2));
    EXPECT_TRUE(WaitUntil([&] { return EditorShown(); }));
}

// With whole records selected, Ctrl+click adds a record to the selection and takes it out again;
// a plain click selects the clicked record alone.
TEST_F(X11DbGridRowPanel, CtrlClickTogglesRecordsUnderRowSelect) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect, dgRowSelect});
    Settle();
    Click(Grid, In(ID, 1));
    ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 2 && Grid->SelectedRows()->Count() == 1; }));
    KeyDown("Control_L");
    Click(Grid, In(ID, 3));
    KeyUp("Control_L");
    EXPECT_TRUE(WaitUntil([&] { return Grid->SelectedRows()->Count() == 2; }));
    KeyDown("Control_L");
    Click(Grid, In(ID, 3));
    KeyUp("Control_L");
    EXPECT_TRUE(WaitUntil([&] { return Grid->SelectedRows()->Count() == 1; }));
    EXPECT_FALSE(Grid->SelectedRows()->CurrentRowSelected());
    Click(Grid, In(ID, 0));
    ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 1; }));
    EXPECT_EQ(Grid->SelectedRows()->Count(), 1);
    EXPECT_TRUE(Grid->SelectedRows()->CurrentRowSelected());
}

// A click on a check-box cell turns its value over, also on a record that was not current;
// the click goes nowhere else.
TEST_F(X11DbGridRowPanel, CheckBoxCellsTurnOverOnClick) {
    ASSERT_EQ(Done->GetColumnType(), ctCheckboxes);
    ASSERT_FALSE(DoneOf(3));
    Click(Grid, In(Done, 2));
    ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return Table->FieldByName(QStringLiteral("Done"))->AsBoolean(); }));
    Table->Post();
    EXPECT_TRUE(DoneOf(3));
    EXPECT_TRUE(DoneOf(2)) << "the record above keeps its value";
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name 3"));
    Click(Grid, In(Done, 2));
    EXPECT_TRUE(WaitUntil([&] { return !Table->FieldByName(QStringLiteral("Done"))->AsBoolean(); }));
}

// The user presses Name's title or one of its cells; before the release the program moves Done
// into Name's place. The release over Done is no click of Done: the title reports no click of
// it, and the check box of the record pressed keeps its value.
TEST_F(X11DbGridRowPanel, ReleaseAfterTheProgramMovedTheColumnsActsOnNoOtherColumn) {
    Grid->RowPanel()->SetActive(false);
    std::vector<String> titleClicks;
    Grid->OnTitleClick = TDBGridEhClickEvent::Callable(
        [&](TColumnEh* Column) { titleClicks.push_back(Column->FieldName()); }, this);
    for (const int row : {-1, 2}) {
        SCOPED_TRACE(row < 0 ? "title" : "cell");
        Name->SetIndex(2);
        Done->SetIndex(1);
        Settle();
        Click(Grid, ShownCell(Grid, 0, 2));
        ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 3; }));
        const bool before = DoneOf(3);
        titleClicks.clear();
        const TRect r = row < 0 ? Grid->CellRect(Grid->IndicatorOffset() + 2, 0)
                                : Grid->CellRect(Grid->IndicatorOffset() + 2, Grid->TopDataOffset() + row);
        MoveTo(Grid, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        Press();
        Settle();
        Done->SetIndex(2);
        Settle();
        ASSERT_TRUE(
            Grid->CellRect(Grid->IndicatorOffset() + 2, 0).Contains(TPoint((r.Left + r.Right) / 2, 1)))
            << "Done stands under the pointer";
        Release();
        Settle();
        EXPECT_TRUE(std::find(titleClicks.begin(), titleClicks.end(), QStringLiteral("Done")) ==
                    titleClicks.end());
        Table->CheckBrowseMode();
        EXPECT_EQ(DoneOf(3), before);
    }
}

// Handlers of the row panel's clicks that make the columns anew: the title button's click, the
// title's click, a check-box cell's click. Nothing goes on in a freed column: no sort marker, and
// the check box pressed keeps its value.
TEST_F(X11DbGridRowPanel, HandlersThatRemakeTheColumnsInAClick) {
    int remade = 0;
    const auto remake = [&] {
        ++remade;
        Grid->Columns()->RebuildColumns();
    };
    const struct {
        const char* What;
        std::function<void()> Hook;
        bool OnTitle;
    } cases[] = {
        {"title button",
         [&] {
             Grid->OnTitleBtnClick =
                 TTitleEhClickEvent::Callable([&](TObject*, int, TColumnEh*) { remake(); });
         },
         true},
        {"title click",
         [&] { Grid->OnTitleClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { remake(); }); }, true},
        {"check box click",
         [&] { Grid->OnCellClick = TDBGridEhClickEvent::Callable([&](TColumnEh*) { remake(); }); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Grid->OnTitleBtnClick = {};
        Grid->OnTitleClick = {};
        Grid->OnCellClick = {};
        Grid->Columns()->Clear();
        ID = AddColumn(QStringLiteral("ID"), 100, 0);
        Done = AddColumn(QStringLiteral("Done"), 100, 1);
        Name = AddColumn(QStringLiteral("Name"), 80, 0);
        Name->Title()->SetTitleButton(true);
        Table->CheckBrowseMode();
        Table->First();
        Settle();
        // The check box's record is made current first: its click alone then cycles its value.
        Click(Grid, In(Done, 2));
        ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 3; }));
        Table->CheckBrowseMode();
        const bool before = DoneOf(3);
        const QPoint at = c.OnTitle ? Title(Name) : In(Done, 2);
        c.Hook();
        Settle();
        remade = 0;
        Click(Grid, at);
        ASSERT_TRUE(WaitUntil([&] { return remade == 1; }));
        Settle();
        Table->CheckBrowseMode();
        EXPECT_EQ(DoneOf(3), before);
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            EXPECT_EQ(Grid->Columns()->Columns(i)->Title()->SortMarker(), smNoneEh) << i;
    }
    Grid->OnTitleBtnClick = {};
    Grid->OnTitleClick = {};
    Grid->OnCellClick = {};
}

// A double click on a check-box cell turns its value over once: by its first click, or, with
// DblClickNextVal, by the double click alone.
TEST_F(X11DbGridRowPanel, DoubleClickTurnsACheckBoxOverOnce) {
    Grid->RowPanel()->SetActive(false);
    Settle();
    TField* done = Table->FieldByName(QStringLiteral("Done"));
    for (bool nextVal : {false, true}) {
        SCOPED_TRACE(nextVal);
        Done->SetDblClickNextVal(nextVal);
        Click(Grid, ShownCell(Grid, 0, 2));
        ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 3; }));
        const bool before = done->AsBoolean();
        DoubleClick(Grid, ShownCell(Grid, 1, 2));
        Settle();
        EXPECT_EQ(done->AsBoolean(), !before);
        Table->CheckBrowseMode();
    }
}

// With DblClickNextVal a double click in a key-list cell's editor steps to the next key, from the
// last round to the first; with Shift held it steps back, from the first round to the last.
// Space in a check-box cell turns it over.
TEST_F(X11DbGridRowPanel, DoubleClickStepsAKeyListRoundAndSpaceTurnsACheckBox) {
    Grid->RowPanel()->SetActive(false);
    Name->KeyList()->SetText(QStringLiteral("Name 1\nName 2\nName 3"));
    Name->PickList()->SetText(QStringLiteral("One\nTwo\nThree"));
    Name->SetDblClickNextVal(true);
    Settle();
    TField* name = Table->FieldByName(QStringLiteral("Name"));
    Click(Grid, ShownCell(Grid, 2, 2));
    ASSERT_TRUE(WaitUntil([&] { return CurrentId() == 3 && Grid->SelectedField() == name; }));
    Key("F2");
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    EXPECT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("Three"));
    DoubleClick(Grid, ShownCell(Grid, 2, 2));
    EXPECT_TRUE(WaitUntil([&] { return name->AsString() == QStringLiteral("Name 1"); }))
        << name->AsString().toStdString();
    KeyDown("Shift_L");
    DoubleClick(Grid, ShownCell(Grid, 2, 2));
    KeyUp("Shift_L");
    EXPECT_TRUE(WaitUntil([&] { return name->AsString() == QStringLiteral("Name 3"); }))
        << name->AsString().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Grid->InplaceEditor()->Text() == QStringLiteral("Three"); }));
    Table->CheckBrowseMode();
    EXPECT_EQ(CurrentId(), 3);

    TField* done = Table->FieldByName(QStringLiteral("Done"));
    Click(Grid, ShownCell(Grid, 1, 2));
    ASSERT_TRUE(WaitUntil([&] { return Grid->SelectedField() == done; }));
    const bool before = done->AsBoolean();
    Key("space");
    EXPECT_TRUE(WaitUntil([&] { return done->AsBoolean() != before; }));
    EXPECT_EQ(name->AsString(), QStringLiteral("Name 3"));
}

// The panel's title borders dragged with the mouse. A right edge takes the columns ending with it
// along unless Shift is held, and lands on another column's edge less than 4 pixels away unless
// Ctrl is held; a double click fits it to the room on its line; a bottom edge gives whole lines,
// to the columns ending on that line as well.
TEST_F(X11DbGridRowPanel, TitleBordersSizeColumnsAndLinesByDragging) {
    auto title = [&](TColumnEh* c) { return Grid->RowPanelColumnRect(0, c, true); };
    auto drag = [&](QPoint From, QPoint To, const char* Held) {
        if (Held) KeyDown(Held);
        Drag(Grid, From, To);
        if (Held) KeyUp(Held);
        Settle();
    };
    auto dragRight = [&](TColumnEh* c, int dx, const char* Held) {
        const TRect r = title(c);
        const int y = (r.Top + r.Bottom) / 2;
        drag({r.Right - 1, y}, {r.Right - 1 + dx, y}, Held);
    };
    auto dragBottom = [&](TColumnEh* c, int dy, const char* Held) {
        const TRect r = title(c);
        drag({r.Left + 10, r.Bottom - 1}, {r.Left + 10, r.Bottom - 1 + dy}, Held);
    };
    ASSERT_EQ(title(ID).Right, title(Done).Right);
    dragRight(ID, 20, nullptr);
    EXPECT_EQ(ID->Width(), 120);
    EXPECT_EQ(Done->Width(), 120) << "the column ending with it follows";
    EXPECT_EQ(Name->Width(), 80);
    dragRight(ID, 15, "Shift_L");
    EXPECT_EQ(ID->Width(), 135);
    EXPECT_EQ(Done->Width(), 120) << "Shift keeps the other columns";
    dragRight(Done, 13, "Control_L");
    EXPECT_EQ(Done->Width(), 133) << "Ctrl does not snap";
    Done->SetWidth(120);
    Settle();
    dragRight(Done, 13, nullptr);
    EXPECT_EQ(Done->Width(), 135) << "snapped onto ID's edge two pixels further";
    EXPECT_EQ(ID->Width(), 135);
    // A double click on a border fits the column to the room on its line: Done, alone on line 1,
    // reaches the panel's end, where Name ends on line 0.
    const TRect done = title(Done);
    DoubleClick(Grid, {done.Right - 1, (done.Top + done.Bottom) / 2});
    Settle();
    EXPECT_NEAR(title(Done).Right, title(Name).Right, 2);
    EXPECT_EQ(ID->Width(), 135);

    Grid->SetRowSizingAllowed(true);
    Settle();
    const int L = Grid->InRowPanelLineHeight();
    dragBottom(Name, L, "Shift_L");
    EXPECT_EQ(Name->InRowLineHeight(), 2);
    EXPECT_EQ(ID->InRowLineHeight(), 1) << "Shift keeps the column ending on the same line";
    // Done (line 1) and Name (lines 0 and 1) end on the same line: both grow by the line.
    dragBottom(Done, L, nullptr);
    EXPECT_EQ(Done->InRowLineHeight(), 2);
    EXPECT_EQ(Name->InRowLineHeight(), 3);
    EXPECT_EQ(ID->InRowLineHeight(), 1);
}

// A panel title dragged elsewhere moves its column: after the column whose right edge is the
// nearest left of the mouse, on the line under it. Dragged up into the grouping panel, the grid
// is grouped by it.
TEST_F(X11DbGridRowPanel, TitlesDraggedMoveColumnsInThePanelAndIntoTheGroupingPanel) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghColumnMove});
    Settle();
    auto title = [&](TColumnEh* c) { return Grid->RowPanelColumnRect(0, c, true); };
    auto middle = [](const TRect& r) { return QPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
    // Name, right of ID on line 0, goes right of Done on line 1.
    const TRect done = title(Done);
    Drag(Grid, middle(title(Name)), {done.Right + 20, (done.Top + done.Bottom) / 2}, 12);
    Settle();
    EXPECT_EQ(Name->InRowLinePos(), 1);
    EXPECT_EQ(Name->Index(), 2);
    EXPECT_GT(title(Name).Top, title(ID).Top);
    EXPECT_FALSE(GetGridDragBox()->Visible());
    // ID goes after Name, which now ends furthest right on line 1.
    const TRect name = title(Name);
    Drag(Grid, middle(title(ID)), {name.Right + 20, (name.Top + name.Bottom) / 2}, 12);
    Settle();
    EXPECT_EQ(ID->Index(), 2);
    EXPECT_EQ(ID->InRowLinePos(), 1);
    EXPECT_GE(title(ID).Left, title(Name).Right);

    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    groups->SetGroupPanelVisible(true);
    groups->SetActive(true);
    Settle();
    const QPoint from = middle(title(Name));
    Drag(Grid, from, {from.x() + 10, groups->Top() + 8}, 12);
    Settle();
    ASSERT_EQ(groups->ActiveGroupLevelsCount(), 1);
    EXPECT_EQ(groups->ActiveGroupLevels(0)->Column(), Name);
    EXPECT_FALSE(Name->Visible());
    EXPECT_FALSE(GetGridDragBox()->Visible());
    EXPECT_FALSE(GetGridMoveLine()->Visible());
}

// The user drags Name's title in the panel; before the drop the program inserts a column first,
// so the index pressed names another column now. The drop moves no column.
TEST_F(X11DbGridRowPanel, TitleDropAfterTheProgramMovedTheColumnsMovesNoOtherColumn) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghColumnMove});
    Settle();
    const auto placement = [this] {
        std::string r;
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnEh* c = Grid->Columns()->Columns(i);
            r += c->FieldName().toStdString() + ':' + std::to_string(c->InRowLinePos()) + ' ';
        }
        return r;
    };
    const TRect name = Grid->RowPanelColumnRect(0, Name, true);
    const QPoint from{(name.Left + name.Right) / 2, (name.Top + name.Bottom) / 2};
    MoveTo(Grid, from);
    Press();
    for (int dy = 2; dy <= 12; dy += 2)
        MoveTo(Grid, from + QPoint(0, dy));
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsColMoving; }));
    auto* extra = static_cast<TColumnEh*>(Grid->Columns()->Insert(0));
    extra->SetFieldName(QStringLiteral("ID"));
    extra->SetWidth(40);
    Settle();
    const std::string before = placement();
    ASSERT_NE(Grid->Columns()->Columns(2), Name) << before;
    const TRect done = Grid->RowPanelColumnRect(0, Done, true);
    MoveTo(Grid, {done.Right + 20, (done.Top + done.Bottom) / 2});
    Settle();
    Release();
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsNormal; }));
    Settle();
    EXPECT_EQ(placement(), before);
}

// The user holds Name's right border in the panel; before the release the program puts a new
// column first, so the index held is another column's now. The release sizes Name, the column held, by the
// distance dragged; no other column changes.
TEST_F(X11DbGridRowPanel, SizingAfterTheProgramMovedTheColumnsSizesThePressedColumn) {
    const TRect name = Grid->RowPanelColumnRect(0, Name, true);
    const QPoint edge{name.Right - 1, (name.Top + name.Bottom) / 2};
    MoveTo(Grid, edge);
    Press();
    for (int dx = 4; dx <= 20; dx += 4)
        MoveTo(Grid, edge + QPoint(dx, 0));
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsColSizing; }));
    auto* extra = static_cast<TColumnEh*>(Grid->Columns()->Insert(0));
    extra->SetFieldName(QStringLiteral("ID"));
    extra->SetWidth(40);
    Settle();
    ASSERT_NE(Grid->Columns()->Columns(2), Name);
    std::vector<int> others;
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if (Grid->Columns()->Columns(i) != Name) others.push_back(Grid->Columns()->Columns(i)->Width());
    // Shift sizes the column alone and Ctrl keeps its edge from snapping onto another one.
    KeyDown("Shift_L");
    KeyDown("Control_L");
    Release();
    KeyUp("Control_L");
    KeyUp("Shift_L");
    ASSERT_TRUE(WaitUntil([&] { return Grid->GridState() == gsNormal; }));
    Settle();
    EXPECT_EQ(Name->Width(), 100);
    std::vector<int> after;
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if (Grid->Columns()->Columns(i) != Name) after.push_back(Grid->Columns()->Columns(i)->Width());
    EXPECT_EQ(after, others);
}

// A click in a grid cell takes the keyboard back from the control inside the open detail panel.
TEST_F(X11DbGridSelect, ClickInTheGridTakesTheFocusBackFromTheDetailPanel) {
    auto* edit = Create<TEdit>(Form);
    edit->SetParent(Grid->RowDetailPanelControl());
    edit->SetBounds(8, 8, 120, 21);
    edit->SetTabStop(true);
    Grid->RowDetailPanel()->SetActive(true);
    Settle();
    Key("ctrl+Down");
    ASSERT_TRUE(WaitUntil([&] { return Grid->RowDetailPanel()->Visible() && edit->Focused(); }));
    // The record's own cells, above the window that its row now also holds.
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset() + 1, Grid->Row());
    Click(Grid, QPoint((cell.Left + cell.Right) / 2, cell.Top + 6));
    EXPECT_TRUE(WaitUntil([&] { return Grid->Focused(); }));
    EXPECT_FALSE(edit->Focused());
    EXPECT_TRUE(Grid->RowDetailPanel()->Visible()) << "a cell of its own record leaves the panel open";
}

// A lookup list that fits its columns: dragging a column's title border sizes the column, and the
// whole list grows or shrinks with it; without fitting only the column changes.
TEST_F(XInputTest, LookupListColumnBorderDragSizesTheList) {
    ShowForm(520, 340);
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->FieldDefs()->Add(QStringLiteral("Region"), ftString, 20);
    table->CreateDataSet();
    for (int i = 1; i <= 8; ++i)
        table->AppendRecord(
            {Variant(i), Variant(QStringLiteral("City %1").arg(i)), Variant(QStringLiteral("R%1").arg(i))});
    table->First();
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit ? "fitted" : "not fitted");
        auto* list = Create<TDBLookupGridEh>(Form);
        list->SetParent(Form);
        list->SetBounds(10, 10, 300, 200);
        list->SetKeyField(QStringLiteral("ID"));
        list->SetListField(QStringLiteral("Name;Region"));
        list->SetListSource(source);
        list->SetShowTitles(true);
        list->SetLookupOptions(list->LookupOptions() + TDBLookupGridEhOptions{dlgColumnResizeEh});
        list->SetAutoFitColWidths(fit);
        Settle();
        ASSERT_EQ(list->Columns()->Count(), 2);
        const int width = list->Width();
        const int first = list->Columns()->Columns(0)->Width();
        const int second = list->Columns()->Columns(1)->Width();
        const TRect title = list->CellRect(list->IndicatorOffset(), 0);
        const int y = (title.Top + title.Bottom) / 2;
        Drag(list, {title.Right - 1, y}, {title.Right + 39, y});
        EXPECT_NEAR(list->Columns()->Columns(0)->Width(), first + 40, 2) << "the column follows the border";
        EXPECT_EQ(list->Columns()->Columns(1)->Width(), second);
        if (fit)
            EXPECT_NEAR(list->Width(), width + 40, 2) << "the list grows with the column";
        else
            EXPECT_EQ(list->Width(), width);
        list->Free();
    }
}

// The footers show the totals of the records the grid shows, whichever grid over the store the
// user edits in: a record the user's post moves out of the grid's filter leaves its totals, and
// a value typed into a second grid over the same store is in them at the next paint.
TEST_F(X11DbGridSelect, FootersFollowTheUsersPostsInEitherGrid) {
    Grid->SetFooterRowCount(1);
    Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtCount);
    Grid->Columns()->Columns(2)->Footer()->SetValueType(fvtSum);
    Grid->SumList()->SetActive(true);
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Table);
    second->Open();
    auto* source2 = Create<TDataSource>(Form);
    source2->SetDataSet(second);
    auto* grid2 = Create<TDBGridEh>(Form);
    grid2->SetParent(Form);
    grid2->SetBounds(0, 230, 500, 100);
    grid2->SetDataSource(source2);
    Grid->SetHeight(220);
    Table->SetFilter(QStringLiteral("Name <> 'x'"));
    Table->SetFiltered(true);
    Settle();
    // Qty is ID mod 7: 1+2+3+4+5+6+0+1+2+3.
    const auto footers = [&] {
        return Grid->GetFooterValue(0, Grid->Columns()->Columns(0)) + u'|' +
               Grid->GetFooterValue(0, Grid->Columns()->Columns(2));
    };
    ASSERT_EQ(footers(), QStringLiteral("10|27"));

    // The user renames record 2 to "x": the filter hides it at the post a move to the next row
    // makes.
    Click(Grid, Cell(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == 2; }));
    Key("F2");
    Key("ctrl+a");
    Type(QStringLiteral("x"));
    Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsBrowse && Table->RecordCount() == 9; }));
    EXPECT_EQ(footers(), QStringLiteral("9|25"));

    // Record 1's Qty typed as 11 in the second grid, posted by a move to the next row.
    Click(grid2, ShownCell(grid2, 2, 0));
    ASSERT_TRUE(WaitUntil([&] { return second->FieldByName(QStringLiteral("ID"))->AsInteger() == 1; }));
    Key("F2");
    Key("ctrl+a");
    Type(QStringLiteral("11"));
    Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return second->State() == dsBrowse && second->RecNo() == 2; }));
    Settle();
    EXPECT_EQ(footers(), QStringLiteral("9|35"));
}

// A memory table shown as a tree, opened and closed by the user: a click on a node's sign and
// the keypad's + and - on the current row; the table's expanding handler may refuse, and closing
// the branch that holds the current record makes its top node current.
TEST_F(XInputTest, TreeSignsAndKeypadOpenAndCloseTheTablesNodes) {
    ShowForm(420, 260);
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Parent"), ftInteger);
    table->CreateDataSet();
    const struct {
        const char* Name;
        int Id, Parent;
    } rows[] = {{"A", 1, 0}, {"A.1", 2, 1}, {"A.1.a", 3, 2}, {"B", 4, 0}, {"B.1", 5, 4}};
    for (const auto& r : rows)
        table->AppendRecord(
            {Variant(QString::fromLatin1(r.Name)), Variant(r.Id), r.Parent ? Variant(r.Parent) : Null()});
    table->TreeList()->SetKeyFieldName(QStringLiteral("ID"));
    table->TreeList()->SetRefParentFieldName(QStringLiteral("Parent"));
    table->TreeList()->SetActive(true);
    const DbGridOnForm g = PlaceGridOver(Form, table, 400, 240);
    g.Grid->TreeViewParams()->SetGlyphStyle(tvgsClassicEh);
    g.Grid->SetFocus();
    Settle();
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < table->InstantReadRowCount(); ++r) {
            table->InstantReadEnter(r);
            out << table->FieldByName(QStringLiteral("Name"))->AsString();
            table->InstantReadLeave();
        }
        return out.join(QLatin1Char(' '));
    };
    auto current = [&] { return table->FieldByName(QStringLiteral("Name"))->AsString(); };
    // The middle of the sign of a node on Level (from 1) in the shown data row.
    auto sign = [&](int Level, int DataRow) {
        const TRect rc = g.Grid->CellRect(g.Grid->IndicatorOffset(), DataRow + g.Grid->TopRow());
        return QPoint(rc.Left + Level * 18 - 9, (rc.Top + rc.Bottom) / 2);
    };
    ASSERT_EQ(names(), QStringLiteral("A B"));

    // The handler reads the values of the row it is asked for.
    QStringList asked;
    table->OnTreeNodeExpanding = TMTTreeNodeExpandingEventEh::Callable([&](TObject*, int RecNo, bool& Allow) {
        asked << QStringLiteral("%1:%2").arg(RecNo).arg(current());
        Allow = current() != QStringLiteral("B");
    });
    Click(g.Grid, sign(1, 1));
    EXPECT_EQ(names(), QStringLiteral("A B"));
    EXPECT_EQ(asked.join(QLatin1Char(' ')), QStringLiteral("2:B"));
    Click(g.Grid, sign(1, 0));
    EXPECT_EQ(names(), QStringLiteral("A A.1 B"));
    Click(g.Grid, sign(2, 1));
    EXPECT_EQ(names(), QStringLiteral("A A.1 A.1.a B"));
    EXPECT_EQ(asked.join(QLatin1Char(' ')), QStringLiteral("2:B 1:A 2:A.1"));
    EXPECT_EQ(current(), QStringLiteral("A"));

    // The keypad on the current row: A.1.a is current, then its top node A closes and A is current.
    Click(g.Grid, ShownCell(g.Grid, 0, 2));
    ASSERT_EQ(current(), QStringLiteral("A.1.a"));
    Click(g.Grid, sign(1, 0));
    EXPECT_EQ(names(), QStringLiteral("A B"));
    EXPECT_EQ(current(), QStringLiteral("A"));
    EXPECT_EQ(table->RecNo(), 1);
    Key("KP_Add");
    EXPECT_EQ(names(), QStringLiteral("A A.1 A.1.a B"));
    Key("KP_Subtract");
    EXPECT_EQ(names(), QStringLiteral("A B"));
    EXPECT_EQ(current(), QStringLiteral("A"));
}

// A lookup list on a form, used by the user: a click takes the focus and chooses the record under
// the pointer, the keys walk the list (Left and Right too while no horizontal bar shows), Up from
// the first record chooses the special row and Down leaves it, and a drag past the bottom edge
// scrolls on and chooses as it goes.
TEST_F(XInputTest, LookupListByKeysAndPointer) {
    ShowForm(420, 340);
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    for (int i = 1; i <= 40; ++i)
        table->AppendRecord({Variant(i), Variant(QStringLiteral("City %1").arg(i))});
    table->First();
    auto* source = new TDataSource(Form);
    source->SetDataSet(table);
    auto* list = Create<TDBLookupGridEh>(Form);
    list->SetParent(Form);
    list->SetBounds(10, 10, 300, 200);
    list->SetKeyField(QStringLiteral("ID"));
    list->SetListField(QStringLiteral("Name"));
    list->SetListSource(source);
    list->SpecRow()->SetCellsText(QStringLiteral("(none)"));
    list->SpecRow()->SetValue(Variant(-1));
    list->SpecRow()->SetVisible(true);
    Settle();
    auto key = [&] { return list->KeyValue().IsNull() ? 0 : list->KeyValue().AsInteger(); };
    // The middle of the shown row R (from 0, the first record row the list shows).
    auto row = [&](int R) {
        const TRect rc = list->CellRect(list->IndicatorOffset(), list->TopRow() + R);
        return QPoint((rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2);
    };
    Click(list, row(2));
    EXPECT_TRUE(WaitUntil([&] { return key() == 3 && list->Focused(); })) << key();
    const struct {
        const char* Key;
        int Expected;
    } steps[] = {{"Down", 4}, {"Right", 5}, {"Left", 4}, {"Up", 3},   {"End", 40},
                 {"Home", 1}, {"Up", -1},   {"Up", -1},  {"Down", 1}, {"Next", 0}};
    for (const auto& s : steps) {
        Key(s.Key);
        if (s.Expected)
            EXPECT_TRUE(WaitUntil([&] { return key() == s.Expected; })) << s.Key << ": " << key();
        else
            EXPECT_TRUE(WaitUntil([&] { return key() > 5; })) << s.Key << ": " << key();
    }
    EXPECT_FALSE(list->SpecRow()->Selected());
    Key("Home");
    Key("Up");
    EXPECT_TRUE(WaitUntil([&] { return list->SpecRow()->Selected(); }));

    // Held below the bottom edge, the pointer keeps choosing the next records.
    MoveTo(list, row(1));
    Press();
    MoveTo(list, {row(1).x(), list->ClientHeight() + 9});
    EXPECT_TRUE(WaitUntil([&] { return key() >= 30; })) << key();
    Release();
    Settle();
    EXPECT_FALSE(list->MouseSelecting());
    const int last = key();
    Click(list, row(0));
    EXPECT_TRUE(WaitUntil([&] { return key() != last && key() > 1; })) << key();
}
