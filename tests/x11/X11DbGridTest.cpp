// The data grid under real X input.

#include "XInput.h"
#include "X11DbGridFixture.h"
#include "dbgrid/DetailOfAMaster.h"
#include "dbgrid/FindDialogProbe.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhNavigator.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "platform/rtl/ScopeGuard.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/CalculatorEh.h"
#include "lib/tools/DropDownFormEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, Records);
        Table = g.Table;
        Source = g.Source;
        Grid = g.Grid;
        Grid->SetFocus();
        Grid->SetCol(Grid->IndicatorOffset() + 1); // Name
        Settle();
    }
    QPoint Cell(int Column, int DataRow) { return ShownCell(Grid, Column, DataRow); }
    // The search panel switched on; null unless it shows.
    TDBGridSearchPanelControlEh* ShowSearchPanel() {
        Grid->SearchPanel()->SetEnabled(true);
        Settle();
        TDBGridSearchPanelControlEh* panel = Grid->SearchPanelControl();
        return panel && panel->Showing() ? panel : nullptr;
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    String EditorText() { return Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String(); }
    // Opens the first record's Name cell and types "x" after its text; whether it shows "Name 1x".
    bool TypeAfterFirstName() {
        Table->First();
        Grid->SetEditorMode(false);
        Click(Grid, Cell(1, 0));
        if (!WaitUntil([&] { return EditorShown(); })) return false;
        Key("F2");
        Type(QStringLiteral("x"));
        return EditorText() == QStringLiteral("Name 1x");
    }
};

} // namespace

TEST_F(X11DbGrid, ClickOnCurrentCellKeepsTheEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); })) << "the press on the current cell shows the editor";
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1"));
    EXPECT_EQ(Form->ActiveControl(), Grid);
}

// The cell editor's menu offers the changing commands of a record that can go into edit, and
// only showing it, or copying from it, leaves the record browsed; a paste chosen there edits it.
TEST_F(X11DbGrid, CellEditorMenuLeavesTheRecordUntilItChangesTheText) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    TInplaceEdit* e = Grid->InplaceEditor();
    e->SelectAll();
    Clipboard()->SetAsText(QStringLiteral("Other"));
    EXPECT_TRUE(ChooseFromContextMenu(e, QStringLiteral("edit-copy")));
    Settle();
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Name 1"));
    Clipboard()->SetAsText(QStringLiteral("Pasted"));
    e->SelectAll();
    EXPECT_TRUE(ChooseFromContextMenu(e, QStringLiteral("edit-paste")))
        << "offered before the record is in edit";
    Settle();
    EXPECT_EQ(Table->State(), dsEdit);
    EXPECT_EQ(EditorText(), QStringLiteral("Pasted"));
    Key("Return");
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Pasted"));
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

// An outside change of the field reloads an editor the user has typed into: the typed text is
// dropped, nothing selected, the caret at the end, and the post keeps the program's value.
TEST_F(X11DbGrid, OutsideChangeReloadsATypedEditor) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    Key("F2");
    Type(QStringLiteral("x"));
    ASSERT_EQ(EditorText(), QStringLiteral("Name 1x"));
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
    Settle();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), QStringLiteral("Changed"));
    EXPECT_EQ(Grid->InplaceEditor()->SelLength(), 0);
    EXPECT_EQ(Grid->InplaceEditor()->SelStart(), 7);
    Key("Return");
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Changed"));
}

// The same with the pick list open: the list answered for the value it dropped down on, so the
// program's write closes it unanswered and the reloaded editor shows the new value.
TEST_F(X11DbGrid, OutsideChangeClosesTheOpenPickListAndKeepsItsValue) {
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Name 5"));
    Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Other"));
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    Key("F2");
    Type(QStringLiteral("x"));
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return ed->ListVisible(); }));
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
    Settle();
    // The list answered for the value it dropped down on: it closes unanswered.
    EXPECT_FALSE(ed->ListVisible());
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

namespace {
// The title cell of the column (from 0): its rectangle in the grid's client area.
TRect TitleRect(TDBGridEh* Grid, int Column) {
    return Grid->CellRect(Column + Grid->IndicatorOffset(), 0);
}
QPoint Middle(const TRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}
} // namespace

// A drag of a title's right border sizes the column; a drag of a title onto another place moves
// the column there.
TEST_F(X11DbGrid, TitleDragsSizeAndMoveColumns) {
    const TRect name = TitleRect(Grid, 1);
    const int width = Grid->Columns()->Columns(1)->Width();
    const int y = Middle(name).y();
    Drag(Grid, {name.Right - 1, y}, {name.Right + 39, y});
    EXPECT_NEAR(Grid->Columns()->Columns(1)->Width(), width + 40, 2);
    int moved = 0;
    Grid->OnColumnMoved = TMovedEvent::Callable([&](TObject*, int, int) { ++moved; });
    // ID onto the place of Qty, the third column.
    const TRect qty = TitleRect(Grid, 2);
    Drag(Grid, Middle(TitleRect(Grid, 0)), {qty.Right - 5, y}, 12);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(Grid->Columns()->Columns(0)->FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(Grid->Columns()->Columns(2)->FieldName(), QStringLiteral("ID"));
}

// A click on a title is a title click of its column and marks the sort; Ctrl+click adds a
// second column to the sort.
TEST_F(X11DbGrid, TitleClicksMarkTheSort) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghAutoSortMarking, dghMultiSortMarking});
    for (int i = 0; i < 3; ++i)
        Grid->Columns()->Columns(i)->Title()->SetTitleButton(true);
    std::vector<String> clicked;
    Grid->OnTitleClick =
        TDBGridEhClickEvent::Callable([&](TColumnEh* c) { clicked.push_back(c->FieldName()); });
    Click(Grid, Middle(TitleRect(Grid, 1)));
    EXPECT_EQ(clicked, std::vector<String>{QStringLiteral("Name")});
    EXPECT_NE(Grid->Columns()->Columns(1)->Title()->SortMarker(), smNoneEh);
    KeyDown("Control_L");
    Click(Grid, Middle(TitleRect(Grid, 2)));
    KeyUp("Control_L");
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_NE(Grid->Columns()->Columns(1)->Title()->SortMarker(), smNoneEh) << "Ctrl keeps the first marker";
    EXPECT_NE(Grid->Columns()->Columns(2)->Title()->SortMarker(), smNoneEh);
    EXPECT_EQ(Grid->Columns()->Columns(2)->Title()->SortIndex(), 2);
}

// A drag over data cells past the bottom edge selects a rectangle of cells, scrolling the grid
// while the button is held.
TEST_F(X11DbGrid, ManyRowsRectangleDragScrolls) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    const int nameX = Cell(1, 0).x();
    MoveTo(Grid, Cell(0, 1));
    Press();
    MoveTo(Grid, Cell(1, 3));
    MoveTo(Grid, {nameX, Grid->ClientHeight() + 30});
    ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() >= 40; }))
        << "the grid scrolls while the button is held";
    MoveTo(Grid, {nameX, Grid->ClientHeight() / 2});
    Release();
    TDBGridEhSelection* s = Grid->Selection();
    ASSERT_EQ(s->SelectionType(), gstRectangle);
    EXPECT_EQ(s->Rect()->LeftCol(), 0);
    EXPECT_EQ(s->Rect()->RightCol(), 1);
    EXPECT_EQ(Table->BookmarkToRecNo(s->Rect()->TopRow()), 2);
    EXPECT_GT(Table->BookmarkToRecNo(s->Rect()->BottomRow()), 30);
    EXPECT_EQ(Table->BookmarkToRecNo(s->Rect()->BottomRow()), Table->RecNo());
}

// The filter row: a click on a column's filter cell opens its editor, the typed condition
// applies on Enter and stays when the user clicks back into the data.
TEST_F(X11DbGrid, FilterRowAppliesTheTypedCondition) {
    Grid->STFilter()->SetVisible(true);
    Grid->OnApplyFilter = TNotifyEvent::Callable([&](TObject*) {
        const String f = STFilterGridFilterString(Grid);
        Table->SetFilter(f);
        Table->SetFiltered(!f.trimmed().isEmpty());
    });
    Settle();
    const TRect qty = Grid->CellRect(2 + Grid->IndicatorOffset(), Grid->TopDataOffset() - 1);
    Click(Grid, Middle(qty));
    ASSERT_TRUE(WaitUntil([&] { return Grid->FilterEditMode(); })) << "the filter cell's editor opens";
    Type(QStringLiteral("=3"));
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 4) << "records 3, 10, 17 and 24";
    EXPECT_EQ(Grid->Columns()->Columns(2)->STFilter()->ExpressionStr(), QStringLiteral("=3"));
    // Back in the data with the mouse: the filter stays.
    Click(Grid, Cell(1, 1));
    EXPECT_FALSE(Grid->FilterEditMode());
    EXPECT_EQ(Table->RecordCount(), 4);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 10);
}

// The search panel: typed text finds the first record containing it, Enter filters by it, and
// a click on the panel's cross shows every record again.
TEST_F(X11DbGrid, SearchPanelFindsFiltersAndClears) {
    TDBGridSearchPanelControlEh* panel = ShowSearchPanel();
    ASSERT_TRUE(panel);
    TNavFindEditEh* box = panel->FindEditor();
    Table->Last();
    Click(box, {box->Width() / 2, box->Height() / 2});
    Type(QStringLiteral("Name 2"));
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 11) << "2 and 20 .. 29";
    TNavFindButtonEh* cross = panel->FindButton(gnfbCancelSearchFilterEh);
    Click(cross, {cross->Width() / 2, cross->Height() / 2});
    EXPECT_EQ(Table->RecordCount(), Records);
    EXPECT_TRUE(box->Text().isEmpty());
}

// The keyboard's way through the search panel: Ctrl+F shows it and puts the focus in the box, Down
// and Up go to the next and previous match, Enter filters, Enter on an emptied box shows every
// record again (and leaves no empty line in the history), Escape hides the panel and gives the
// grid the focus back.
TEST_F(X11DbGrid, SearchPanelByKeys) {
    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    sp->SetPersistentShowing(false);
    sp->SetEnabled(true);
    Settle();
    ASSERT_FALSE(sp->Visible());
    TNavFindEditEh* box = Grid->SearchPanelControl()->FindEditor();
    Key("ctrl+f");
    ASSERT_TRUE(WaitUntil([&] { return sp->Visible() && box->Focused(); }));
    auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    Type(QStringLiteral("name 2"));
    EXPECT_EQ(id(), 2);
    Key("Down");
    EXPECT_EQ(id(), 20);
    Key("Down");
    EXPECT_EQ(id(), 21);
    Key("Up");
    EXPECT_EQ(id(), 20);
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 11) << "2 and 20 .. 29";
    Key("ctrl+a");
    Key("BackSpace");
    Key("Return");
    EXPECT_EQ(Table->RecordCount(), Records);
    EXPECT_EQ(box->Items()->Count(), 1);
    EXPECT_EQ(box->Items()->IndexOf(QStringLiteral("name 2")), 0);
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return Grid->Focused() && !sp->Visible(); }));
}

// Filtering by the search box refilters the table, which starts again at its first record: by
// Enter, by the filter button and by typing with FilterOnTyping, the first record of the filtered
// rows becomes current and stands at the top, wherever the user was before.
TEST_F(X11DbGrid, AppliedSearchFilterStartsAtTheFirstFilteredRecord) {
    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    TDBGridSearchPanelControlEh* panel = ShowSearchPanel();
    ASSERT_TRUE(panel);
    TNavFindEditEh* box = panel->FindEditor();
    TNavFindButtonEh* filterButton = panel->FindButton(gnfbCancelSearchFilterEh);
    auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    for (const char* route : {"Enter", "filter button", "FilterOnTyping"}) {
        SCOPED_TRACE(route);
        const std::string r = route;
        sp->SetFilterOnTyping(r == "FilterOnTyping");
        box->CancelSearchEditorMode();
        Table->SetRecNo(25);
        Settle();
        ASSERT_EQ(Table->RecordCount(), Records);
        Click(box, {box->Width() / 2, box->Height() / 2});
        Type(QStringLiteral("Name 2"));
        if (r != "FilterOnTyping") {
            ASSERT_EQ(Table->RecordCount(), Records) << "typing alone only finds";
            Key("Down");
            Key("Down");
            ASSERT_EQ(id(), 21) << "the user moved on through the matches";
            if (r == "Enter")
                Key("Return");
            else
                Click(filterButton, {filterButton->Width() / 2, filterButton->Height() / 2});
        }
        Settle();
        EXPECT_EQ(Table->RecordCount(), 11) << "2 and 20 .. 29";
        EXPECT_TRUE(box->TextAppliedAsFilter());
        EXPECT_EQ(id(), 2);
        EXPECT_EQ(Table->RecNo(), 1);
        EXPECT_EQ(Grid->Row(), Grid->TopDataOffset());
        EXPECT_EQ(Grid->TopRow(), Grid->TopDataOffset());
    }
}

// Text another program drops on the search box, or a middle click pastes there, is taken as
// Ctrl+V takes it: the box holds it and the first record containing it becomes current.
TEST_F(X11DbGrid, SearchBoxTakesDropsAndPastes) {
    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    TDBGridSearchPanelControlEh* panel = ShowSearchPanel();
    ASSERT_TRUE(panel);
    TNavFindEditEh* box = panel->FindEditor();
    TNavFindButtonEh* filterButton = panel->FindButton(gnfbCancelSearchFilterEh);
    auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    for (const char* route : {"ctrl+v", "middle click", "drop", "drop with FilterOnTyping"}) {
        SCOPED_TRACE(route);
        const std::string r = route;
        sp->SetFilterOnTyping(r == "drop with FilterOnTyping");
        box->CancelSearchEditorMode();
        Table->Last();
        Grid->SetFocus();
        Settle();
        ASSERT_TRUE(box->Text().isEmpty());
        const QString text = QStringLiteral("Name 2");
        if (r == "ctrl+v") {
            Click(box, {box->Width() / 2, box->Height() / 2});
            Clipboard()->SetAsText(text);
            Key("ctrl+v");
        } else if (r == "middle click") {
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
            Click(box, {box->Width() / 2, box->Height() / 2}, 2);
        } else {
            const TPoint p = box->ClientToScreen({box->Width() / 2, box->Height() / 2});
            const OtherClientDrop d = DropFromOtherClient(QPoint(p.X, p.Y), text, QPoint(p.X - 20, p.Y));
            ASSERT_TRUE(d.Ran) << d.Error;
            EXPECT_TRUE(d.Accepted);
        }
        EXPECT_TRUE(WaitUntil([&] { return box->Text() == text; })) << box->Text().toStdString();
        EXPECT_EQ(sp->SearchingText(), text);
        EXPECT_EQ(id(), 2);
        EXPECT_EQ(Table->RecordCount(), Records);
        EXPECT_FALSE(box->TextAppliedAsFilter());
        EXPECT_TRUE(filterButton->Enabled());
        EXPECT_EQ(filterButton->Hint(), QString::fromUtf8("Показать все записи, которые содержат текст"));
    }
}

// The search panel in the navigator beside the horizontal scroll bar: Ctrl+F puts the keyboard in
// its box, where typed text shows in the window text colour; typing and Down find, Enter filters,
// the panel's buttons find and clear, Tab gives the grid the keyboard back and Escape hides the
// panel, leaving the navigator as narrow as before. The cells start at the grid's top.
TEST_F(X11DbGrid, SearchPanelBesideTheScrollBar) {
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    sp->SetLocation(splHorzScrollBarExtraPanelEh);
    sp->SetPersistentShowing(false);
    sp->SetEnabled(true);
    Settle();
    TDBGridSearchPanelControlEh* panel = Grid->SearchPanelControl();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_FALSE(sp->Visible());
    const int narrow = nav->Width();
    TNavFindEditEh* box = panel->FindEditor();
    auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };

    Key("ctrl+f");
    ASSERT_TRUE(WaitUntil([&] { return sp->Visible() && box->Focused(); }));
    EXPECT_EQ(panel->Parent(), nav);
    EXPECT_TRUE(panel->Showing());
    EXPECT_GT(nav->Width(), narrow) << "the navigator makes room for the panel";
    EXPECT_EQ(Grid->OutBoundaryData()->TopIndent(), 0);
    Type(QStringLiteral("name 2"));
    EXPECT_EQ(id(), 2);
    Key("Down");
    EXPECT_EQ(id(), 20);
    Settle();
    const TPoint at = box->ClientToScreen({0, 0});
    const auto darkIn = [](const QImage& shown) {
        int dark = 0; // more than the caret's line
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 100;
        return dark;
    };
    const QImage shown =
        ScreenOnceShown([&] { return ScreenImage(QRect(at.X, at.Y, box->ClientWidth(), box->ClientHeight())); },
                        [&](const QImage& img) { return !img.isNull() && darkIn(img) > 3 * img.height(); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(darkIn(shown), 3 * shown.height()) << "the typed text is not drawn in gray";

    Key("Return");
    EXPECT_EQ(Table->RecordCount(), 11) << "2 and 20 .. 29";
    TNavFindButtonEh* next = panel->FindButton(gnfbFindNextEh);
    TNavFindButtonEh* prev = panel->FindButton(gnfbFindPrevEh);
    const int from = id();
    Click(next, {next->Width() / 2, next->Height() / 2});
    EXPECT_EQ(id(), from == 2 ? 20 : from + 1);
    const int after = id();
    Click(prev, {prev->Width() / 2, prev->Height() / 2});
    EXPECT_EQ(id(), from);
    Click(next, {next->Width() / 2, next->Height() / 2});
    EXPECT_EQ(id(), after);
    Key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return Grid->Focused(); }));
    EXPECT_TRUE(sp->Visible()) << "the text keeps the panel shown";
    TNavFindButtonEh* cross = panel->FindButton(gnfbCancelSearchFilterEh);
    Click(cross, {cross->Width() / 2, cross->Height() / 2});
    EXPECT_EQ(Table->RecordCount(), Records);
    EXPECT_TRUE(box->Text().isEmpty());
    EXPECT_EQ(id(), after);
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return Grid->Focused() && !sp->Visible(); }));
    EXPECT_FALSE(panel->Showing());
    EXPECT_EQ(nav->Width(), narrow);
}

// A column's title dragged into the grouping panel groups the records by that column.
TEST_F(X11DbGrid, TitleDraggedIntoTheGroupPanelGroups) {
    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    groups->SetGroupPanelVisible(true);
    groups->SetActive(true);
    Settle();
    ASSERT_GT(Grid->OutBoundaryData()->TopIndent(), 0) << "the panel is shown";
    const QPoint title = Middle(TitleRect(Grid, 2)); // Qty
    Drag(Grid, title, {30, groups->Top() + 5}, 12);
    ASSERT_EQ(groups->ActiveGroupLevelsCount(), 1);
    EXPECT_EQ(groups->ActiveGroupLevels(0)->Column(), Grid->Columns()->Columns(2));
    EXPECT_NE(Grid->GridEhState(), dgsGroupPanelTitleMoving);
}

// With record moving on, a drag on the indicator carries the record down to where it is dropped.
TEST_F(X11DbGrid, IndicatorDragMovesARecord) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghRecordMoving});
    Settle();
    auto indicator = [&](int DataRow) { return Middle(Grid->CellRect(0, DataRow + Grid->TopDataOffset())); };
    Drag(Grid, indicator(1), indicator(4), 10);
    EXPECT_NE(Grid->GridEhState(), dgsRowMoving);
    std::vector<int> ids;
    Table->First();
    for (int i = 0; i < 6 && !Table->Eof(); ++i, Table->Next())
        ids.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
    EXPECT_NE(ids, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the record moved";
    const auto at = std::find(ids.begin(), ids.end(), 2) - ids.begin();
    EXPECT_GE(at, 3) << "ID 2 went down to the drop row";
    std::vector<int> others;
    for (int id : ids)
        if (id != 2) others.push_back(id);
    EXPECT_EQ(others, (std::vector<int>{1, 3, 4, 5, 6})) << "the others keep their order";
}

// Ctrl+Down and Ctrl+PageDown go to the last record shown, Ctrl+Up and Ctrl+PageUp to the first
// shown, also after the rows scrolled; with Shift in a multi-select grid the rows passed are
// selected.
TEST_F(X11DbGrid, CtrlArrowsGoToThePageEnds) {
    Click(Grid, Cell(1, 0));
    const int page = Grid->VisibleDataRowCount();
    ASSERT_GT(page, 5);
    ASSERT_LT(page, Records);
    auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    Key("ctrl+Down");
    EXPECT_EQ(id(), page) << "the last row shown";
    Key("ctrl+Up");
    EXPECT_EQ(id(), 1);
    Key("ctrl+Next");
    EXPECT_EQ(id(), page);
    for (int i = 0; i < 3; ++i)
        Key("Down");
    ASSERT_EQ(id(), page + 3);
    const int top = Grid->TopRow() - Grid->TopDataOffset() + 1; // the first record shown
    ASSERT_GT(top, 1) << "the rows scrolled";
    Key("ctrl+Prior");
    EXPECT_EQ(id(), top);
    Key("ctrl+Down");
    EXPECT_EQ(id(), top + page - 1);

    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect, dgRowSelect});
    Key("ctrl+Up");
    ASSERT_EQ(id(), top);
    Key("ctrl+shift+Down");
    EXPECT_EQ(id(), top + page - 1);
    EXPECT_EQ(Grid->SelectedRows()->Count(), page) << "every row passed is selected";
}

// The detail panel: a click on a row's button opens it under that row; Ctrl+Down puts the
// keyboard into its control and Ctrl+Up gives it back to the grid; a click in the control
// focuses it.
TEST_F(X11DbGrid, DetailPanelOpensAndTakesTheFocus) {
    auto* edit = Create<TEdit>(Form);
    edit->SetParent(Grid->RowDetailPanelControl());
    edit->SetBounds(8, 8, 120, 21);
    edit->SetTabStop(true);
    Grid->RowDetailPanel()->SetActive(true);
    Settle();
    const TRect button = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset() + 2);
    Click(Grid, {button.Left + 9, button.Top + 5});
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    ASSERT_TRUE(WaitUntil([&] { return Grid->RowDetailPanel()->Visible() && edit->Showing(); }));
    EXPECT_TRUE(Grid->Focused());
    Key("ctrl+Down");
    EXPECT_TRUE(edit->Focused());
    Type(QStringLiteral("ab"));
    EXPECT_EQ(edit->Text(), QStringLiteral("ab"));
    Key("ctrl+Up");
    EXPECT_TRUE(Grid->Focused());
    EXPECT_TRUE(Grid->RowDetailPanel()->Visible());
    Click(edit, {10, 10});
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(Form->ActiveControl(), edit);
}

// The navigator beside the horizontal bar: a click on Next moves one record; holding it down
// repeats until the button comes up.
TEST_F(X11DbGrid, NavigatorNextRepeatsWhileHeld) {
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Settle();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_TRUE(nav && nav->Showing());
    TNavButtonEh* next = nav->Button(nbNextEh);
    ASSERT_TRUE(next->Visible());
    const QPoint middle(next->Width() / 2, next->Height() / 2);
    Click(next, middle);
    EXPECT_EQ(Table->RecNo(), 2);
    MoveTo(next, middle);
    Press();
    EXPECT_TRUE(WaitUntil([&] { return Table->RecNo() >= 6; })) << "held down, it repeats";
    Release();
    const int at = Table->RecNo();
    WaitUntil([] { return false; }, std::chrono::milliseconds(500)); // no step after the release
    EXPECT_EQ(Table->RecNo(), at);
}
// The navigator's Delete asks first: a refused question deletes nothing, an accepted one deletes
// the record; the navigator reports its click either way.
TEST_F(X11DbGrid, NavigatorDeleteAsksAndReportsTheClick) {
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Settle();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_TRUE(nav && nav->Showing());
    TNavButtonEh* del = nav->Button(nbDeleteEh);
    ASSERT_TRUE(del->Visible() && del->Enabled());
    std::vector<TNavigateBtnEh> clicks;
    nav->OnNavClick = ENavClickEh::Callable([&](TObject*, TNavigateBtnEh b) { clicks.push_back(b); });
    // A click that comes late (after the test) must not reach what the test has left.
    ScopeExit forget([nav]() noexcept { nav->OnNavClick = nullptr; });
    ModalWatchdog watchdog; // a question that misses its key, even one asked late
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        // The question runs its own loop inside the click: a timer answers it once it shows.
        bool asked = false;
        int inactiveTicks = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isVisible()) return;
            if (!box->isActiveWindow()) {
                if (++inactiveTicks > 500) box->close(); // never hang on a box that takes no keys
                return;
            }
            poll.stop();
            asked = true;
            Key(answer);
        }));
        poll.start();
        Click(del, {del->Width() / 2, del->Height() / 2});
        EXPECT_TRUE(asked);
    }
    EXPECT_EQ(Table->RecordCount(), Records - 1) << "only the accepted question deletes";
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    EXPECT_EQ(clicks, (std::vector<TNavigateBtnEh>{nbDeleteEh, nbDeleteEh}));
}

namespace {

// The ink of a navigator part as the screen shows it (not a fresh rendering): pixels clearly red,
// and pixels near black.
struct PanelInk {
    int Red = 0;
    int Black = 0;
};
PanelInk InkOnScreen(TControl* Part) {
    const TPoint at = Part->ClientToScreen(TPoint{0, 0});
    const QImage img = QGuiApplication::primaryScreen()
                           ->grabWindow(0, at.X, at.Y, Part->Width(), Part->Height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    PanelInk ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            ink.Red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
            ink.Black += qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    return ink;
}

} // namespace

// The navigator's record count and the sums of a selected rectangle are written in the grid's
// font colour, and in the new one once the application changes it: the panels repaint at once,
// before the grid paints again, and must not keep the colour of the grid's last paint.
TEST_F(X11DbGrid, NavigatorInfoPanelsFollowTheGridFontColour) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Settle();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_TRUE(nav && nav->Showing());
    Drag(Grid, Cell(2, 0), Cell(2, 2)); // Qty of the first three records
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstRectangle);
    ASSERT_TRUE(WaitUntil([&] { return nav->SelectionInfo()->Visible(); }));
    TControl* parts[] = {nav->RecordsInfo(), nav->SelectionInfo()};
    for (TControl* part : parts) {
        SCOPED_TRACE(part == nav->RecordsInfo() ? "records" : "selection");
        ASSERT_TRUE(WaitUntil([&] { return InkOnScreen(part).Black > 0; })) << "written in black first";
        EXPECT_EQ(InkOnScreen(part).Red, 0);
    }
    Grid->Font()->SetColor(clRed);
    for (TControl* part : parts) {
        SCOPED_TRACE(part == nav->RecordsInfo() ? "records" : "selection");
        EXPECT_TRUE(WaitUntil([&] {
            const PanelInk ink = InkOnScreen(part);
            return ink.Red > 0 && ink.Black == 0;
        })) << "red ink "
            << InkOnScreen(part).Red << ", black " << InkOnScreen(part).Black;
    }
}

// A flat grid's navigator fades from the grid's colour at its top: a new grid colour shows there
// at once, though the navigator may paint before the grid does.
TEST_F(X11DbGrid, FlatNavigatorTakesTheNewGridColour) {
    Grid->SetFlat(true);
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Settle();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_TRUE(nav && nav->Showing());
    auto redInTopRow = [&] {
        const TPoint at = nav->ClientToScreen(TPoint{0, 0});
        const QImage row = QGuiApplication::primaryScreen()
                               ->grabWindow(0, at.X, at.Y, nav->Width(), 1)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int x = 0; x < row.width(); ++x) {
            const QRgb p = row.pixel(x, 0);
            n += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
        }
        return n;
    };
    EXPECT_EQ(redInTopRow(), 0);
    Grid->SetColor(clRed);
    EXPECT_TRUE(WaitUntil([&] { return redInTopRow() > 10; }));
}

// After the grid scrolled, a click on a shown row makes its record current.
TEST_F(X11DbGrid, ManyRowsClickAfterScrollingPicksTheShownRow) {
    Key("Next");
    Key("Next");
    const int top = Grid->TopRow() - Grid->TopDataOffset(); // records before the first one shown
    ASSERT_GT(top, 0) << "the grid scrolled";
    Click(Grid, Cell(1, 2));
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), top + 3);
    EXPECT_EQ(Grid->TopRow() - Grid->TopDataOffset(), top) << "the click scrolls nothing";
}

// Titles with column selection allowed: a press in a title's lowest pixels and a drag across
// the titles selects the columns passed; Ctrl+click there takes one column out again.
TEST_F(X11DbGrid, TitleBottomDragSelectsColumns) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    Settle();
    auto bottom = [&](int Column) {
        const TRect r = TitleRect(Grid, Column);
        return QPoint((r.Left + r.Right) / 2, r.Bottom - 3);
    };
    auto selected = [&] {
        std::vector<String> names;
        TDBGridEhSelectionCols* cols = Grid->Selection()->Columns();
        for (int i = 0; i < cols->Count(); ++i)
            names.push_back(cols->Columns(i)->FieldName());
        std::sort(names.begin(), names.end());
        return names;
    };
    Drag(Grid, bottom(0), bottom(2), 10);
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstColumns);
    EXPECT_EQ(selected(),
              (std::vector<String>{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Qty")}));
    EXPECT_EQ(Grid->Columns()->Columns(0)->FieldName(), QStringLiteral("ID")) << "no column moved";
    KeyDown("Control_L");
    Click(Grid, bottom(1));
    KeyUp("Control_L");
    EXPECT_EQ(selected(), (std::vector<String>{QStringLiteral("ID"), QStringLiteral("Qty")}));
}

// A title drag past the right edge of a grid wider than its window scrolls it and selects
// every column passed.
TEST_F(X11DbGrid, TitleBottomDragPastTheEdgeScrollsAndSelects) {
    Grid->Columns()->Clear();
    for (int i = 0; i < 8; ++i) {
        TColumnEh* c = Grid->Columns()->Add();
        c->SetFieldName(QStringLiteral("ID"));
        c->SetWidth(150);
    }
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    Settle();
    const int firstLeft = Grid->LeftCol();
    const TRect first = TitleRect(Grid, 0);
    const int y = first.Bottom - 3;
    MoveTo(Grid, {(first.Left + first.Right) / 2, y});
    Press();
    MoveTo(Grid, {Grid->ClientWidth() - 20, y});
    MoveTo(Grid, {Grid->ClientWidth() + 30, y});
    ASSERT_TRUE(WaitWhileProgressing(
        [&] { return Grid->LeftCol() + Grid->VisibleColCount() >= Grid->ColCount(); },
        [&] { return Grid->LeftCol() * 100000LL + Grid->SmoothPos().X; }))
        << "the grid scrolls while the button is held";
    Release();
    EXPECT_GT(Grid->LeftCol(), firstLeft);
    ASSERT_EQ(Grid->Selection()->SelectionType(), gstColumns);
    TDBGridEhSelectionCols* cols = Grid->Selection()->Columns();
    std::vector<int> selected;
    for (int i = 0; i < cols->Count(); ++i)
        selected.push_back(cols->Columns(i)->Index());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A title dragged past the grid's far side (the right one, or the left one right to left)
// scrolls the grid while the button is held; released there, the column moves to the far end.
TEST_F(X11DbGrid, TitleMovedPastTheSideScrollsAndMovesToTheEnd) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Grid->Columns()->Clear();
        for (int i = 0; i < 8; ++i) {
            TColumnEh* c = Grid->Columns()->Add();
            c->SetFieldName(QStringLiteral("ID"));
            c->SetWidth(150);
        }
        Grid->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Settle();
        TColumnEh* first = Grid->Columns()->Columns(0);
        const int firstLeft = Grid->LeftCol();
        const TRect title = TitleRect(Grid, 0);
        const QPoint from = Middle(title);
        const int y = from.y();
        const int beyond = rtl ? -30 : Grid->ClientWidth() + 30;
        MoveTo(Grid, from);
        Press();
        MoveTo(Grid, {from.x() + (rtl ? -20 : 20), y});
        MoveTo(Grid, {rtl ? 20 : Grid->ClientWidth() - 20, y});
        MoveTo(Grid, {beyond, y});
        // The view moves a few pixels a tick: a loaded machine gives the ticks late, not fewer.
        EXPECT_TRUE(WaitWhileProgressing(
            [&] { return Grid->LeftCol() + Grid->VisibleColCount() >= Grid->ColCount(); },
            [&] { return Grid->LeftCol() * 100000LL + Grid->SmoothPos().X; }))
            << "the grid scrolls while the button is held: left column " << Grid->LeftCol();
        Release();
        Settle();
        EXPECT_GT(Grid->LeftCol(), firstLeft);
        EXPECT_EQ(Grid->GridState(), gsNormal);
        EXPECT_EQ(first->Index(), 7) << "dropped beyond the last column";
    }
}

namespace {

// A drop-down form with an OK button that answers Answer for the cell's value.
class TPickForm : public TCustomDropDownFormEh {
    KVT_CLASS(TPickForm, TCustomDropDownFormEh)
public:
    TPickForm(TComponent* AOwner, int Dummy) : TCustomDropDownFormEh(AOwner, Dummy) {
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetBounds(20, 30, 80, 25);
        // A drop-down form accepts by closing with the OK result.
        Ok->OnClick = TNotifyEvent::Callable([this](TObject*) {
            SetModalResult(mrOk);
            Close();
        });
    }
    TButton* Ok = nullptr;
    String Answer = QStringLiteral("Picked");

protected:
    void ReturnParams(TComponent* Host, TDynVarsEh* DynParams) override {
        TCustomDropDownFormEh::ReturnParams(Host, DynParams);
        if (DynParams->Count() > 0) DynParams->Items(0)->SetValue(Variant(Answer));
    }
};

// A data grid whose cells drop down each kind of list: Day (a lookup of a week-day name), Born
// (a date: the calendar), Amount (a number with the calculator button) and Note (a drop-down
// form).
class X11DbGridDropDowns : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Orders = nullptr;
    TMemTableEh* Days = nullptr;
    TField* Day = nullptr;
    TField* Born = nullptr;
    TField* Amount = nullptr;
    TField* Note = nullptr;
    TPickForm* PickForm = nullptr;
    enum { kDay, kBorn, kAmount, kNote }; // data columns
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 340);
        Days = Create<TMemTableEh>(Form);
        Days->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Days->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Days->CreateDataSet();
        const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        for (int i = 0; i < 7; ++i)
            Days->AppendRecord({Variant(i + 1), Variant(QString::fromLatin1(names[i]))});
        Orders = Create<TMemTableEh>(Form);
        Day = Create<TIntegerField>(Form);
        Day->SetFieldName(QStringLiteral("DayID"));
        Day->SetDataSet(Orders);
        auto* look = Create<TStringField>(Form);
        look->SetFieldName(QStringLiteral("Day"));
        look->SetSize(20);
        look->SetFieldKind(fkLookup);
        look->SetLookupDataSet(Days);
        look->SetLookupKeyFields(QStringLiteral("ID"));
        look->SetLookupResultField(QStringLiteral("Name"));
        look->SetKeyFields(QStringLiteral("DayID"));
        look->SetDataSet(Orders);
        Born = Create<TDateField>(Form);
        Born->SetFieldName(QStringLiteral("Born"));
        Born->SetDataSet(Orders);
        Amount = Create<TFloatField>(Form);
        Amount->SetFieldName(QStringLiteral("Amount"));
        Amount->SetDataSet(Orders);
        Note = Create<TStringField>(Form);
        Note->SetFieldName(QStringLiteral("Note"));
        Note->SetSize(20);
        Note->SetDataSet(Orders);
        Orders->CreateDataSet();
        LayRecords();
        auto* source = new TDataSource(Form);
        source->SetDataSet(Orders);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 500, 320);
        Grid->SetDataSource(source);
        LayColumns();
        Grid->Columns()->Columns(kAmount)->SetButtonStyle(cbsDropDown);
        PickForm = new TPickForm(Form, 0);
        PickForm->SetBounds(0, 0, 200, 100);
        Grid->Columns()->Columns(kNote)->SetButtonStyle(cbsEllipsis);
        Grid->Columns()->Columns(kNote)->DropDownFormParams()->SetDropDownForm(PickForm);
        Grid->SetFocus();
        Settle();
    }
    // Orders' three records anew (DayID n, no Born set aside, Born 2020-03-(4+n), Amount 10n,
    // Note "Note n"), the first one current.
    void LayRecords() {
        Orders->EmptyTable();
        for (int i = 1; i <= 3; ++i)
            Orders->AppendRecord({Variant(i), Variant(), Variant(EncodeDate(2020, 3, 4 + i)), Variant(10.0 * i),
                                  Variant(QStringLiteral("Note %1").arg(i))});
        Orders->First();
    }
    // The grid's columns anew: Day, Born, Amount and Note, 115 pixels wide.
    void LayColumns() {
        Grid->Columns()->Clear();
        for (const char* f : {"Day", "Born", "Amount", "Note"}) {
            TColumnEh* c = Grid->Columns()->Add();
            c->SetFieldName(QString::fromLatin1(f));
            c->SetWidth(115);
        }
    }
    // Every stored value of every record, read through a second table over Orders' store.
    static std::vector<std::vector<String>> StoredRows(TDataSet* Second) {
        std::vector<std::vector<String>> rows;
        Second->DisableControls();
        for (Second->First(); !Second->Eof(); Second->Next()) {
            rows.emplace_back();
            for (int i = 0; i < Second->Fields()->Count(); ++i)
                rows.back().push_back(Second->Fields()->Fields(i)->AsString());
        }
        Second->EnableControls();
        return rows;
    }
    TDBAxisGridInplaceEdit* Editor() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
    bool ListOpen() { return Editor() && Editor()->ListVisible(); }
    // Opens the cell's editor on the first record: a click to make the cell current, a second
    // one on the current cell to edit it.
    void EditCell(int Column) {
        const QPoint p = ShownCell(Grid, Column, 0);
        Click(Grid, p);
        if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, p);
        ASSERT_TRUE(WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); }));
    }
    String Value(int Column) {
        Orders->CheckBrowseMode();
        return Orders->FieldByName(Grid->Columns()->Columns(Column)->FieldName())->AsString();
    }
};

} // namespace

// Keys, the wheel and pastes that change nothing in a lookup cell leave the record out of edit and
// its key as it was: the shown value's letter, the open list's own row taken again, Up or the wheel
// on its first row, a letter or a paste that names no row.
TEST_F(X11DbGridDropDowns, NothingToChangeInALookupCellLeavesTheRecordOutOfEdit) {
    const auto overList = [&] {
        TWinControl* list = Editor()->ActiveList();
        ASSERT_TRUE(list);
        auto* g = dynamic_cast<TCustomDBGridEh*>(list);
        ASSERT_TRUE(g);
        const TRect rc = g->CellRect(g->IndicatorOffset(), g->TopDataOffset());
        MoveTo(list, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"the letter of the value shown",
         [&] {
             Editor()->SelectAll();
             Type(QStringLiteral("m"));
         }},
        {"a letter of no row", [] { Type(QStringLiteral("z")); }},
        {"the open list's own row taken",
         [] {
             Key("alt+Down");
             Key("Return");
         }},
        {"Up on the open list's first row",
         [] {
             Key("alt+Down");
             Key("Up");
             Key("Return");
         }},
        {"the wheel up over the open list's first row",
         [&] {
             Key("alt+Down");
             ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
             overList();
             Wheel(1);
             Key("Return");
         }},
        {"a paste of no row",
         [] {
             Clipboard()->SetAsText(QStringLiteral("zz"));
             Key("ctrl+v");
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        Grid->SetEditorMode(false);
        EditCell(kDay);
        ASSERT_EQ(Editor()->Text(), QStringLiteral("Monday"));
        act();
        Settle();
        EXPECT_EQ(Orders->State(), dsBrowse);
        Key("Escape");
        EXPECT_EQ(Value(kDay).toStdString(), "Monday");
        EXPECT_EQ(Day->AsInteger(), 1);
    }
}

// A part of a lookup's value can be neither cut nor cleared, by any route: the cell shows the
// value as it was and the record keeps its key, out of edit.
TEST_F(X11DbGridDropDowns, PartOfALookupValueIsNeitherCutNorCleared) {
    for (const char* route : {"ctrl+x", "shift+Delete", "edit-cut", "edit-delete"}) {
        SCOPED_TRACE(route);
        Grid->SetEditorMode(false);
        EditCell(kDay);
        ASSERT_EQ(Editor()->Text(), QStringLiteral("Monday"));
        Key("Home");
        Key("Right");
        Key("shift+Right");
        if (std::string(route).rfind("edit-", 0) == 0)
            ChooseFromContextMenu(Editor(), QString::fromLatin1(route));
        else
            Key(route);
        Settle();
        EXPECT_EQ(Editor()->Text().toStdString(), "Monday");
        EXPECT_EQ(Orders->State(), dsBrowse);
        Key("Escape");
        EXPECT_EQ(Value(kDay).toStdString(), "Monday");
        EXPECT_EQ(Day->AsInteger(), 1);
    }
}

// Each drop-down opens on Alt+Down; keys inside it pick a value that Enter writes; Escape
// closes it leaving the value as it was.
TEST_F(X11DbGridDropDowns, OpenPickAndCancelWithKeys) {
    const struct {
        const char* Name;
        int Column;
        std::vector<const char*> Pick;
        QString Typed;
        std::function<bool()> Written;
    } cases[] = {
        {"lookup list", kDay, {"Down"}, {}, [&] { return Day->AsInteger() == 2; }},
        // The calendar's keys come through the cell's editor.
        {"calendar",
         kBorn,
         {"Right", "Down"},
         {},
         [&] { return Born->AsDateTime() == EncodeDate(2020, 3, 13); }},
        {"calculator", kAmount, {}, QStringLiteral("42"), [&] { return Amount->AsFloat() == 42.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EditCell(c.Column);
        const String before = Value(c.Column);
        auto openAndPick = [&] {
            Key("alt+Down");
            ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
            for (const char* k : c.Pick)
                Key(k);
            if (!c.Typed.isEmpty()) Type(c.Typed);
        };
        openAndPick();
        if (HasFatalFailure()) return;
        Key("Escape");
        EXPECT_FALSE(ListOpen());
        EXPECT_EQ(Value(c.Column), before) << "Escape writes nothing";
        openAndPick();
        if (HasFatalFailure()) return;
        Key("Return");
        EXPECT_FALSE(ListOpen());
        Orders->CheckBrowseMode();
        EXPECT_TRUE(c.Written()) << Value(c.Column).toStdString();
    }
}

// The cell's edit button opens each drop-down; a click on a value in it writes that value.
TEST_F(X11DbGridDropDowns, OpenWithTheButtonPickWithTheMouse) {
    auto middle = [](TControl* C) { return QPoint(C->Width() / 2, C->Height() / 2); };
    const struct {
        const char* Name;
        int Column;
        std::function<void(TWinControl*)> Pick; // the clicks in the open list
        std::function<bool()> Written;
    } cases[] = {
        {"lookup list", kDay,
         [](TWinControl* List) {
             auto* g = dynamic_cast<TCustomDBGridEh*>(List);
             ASSERT_NE(g, nullptr);
             const TRect r = g->CellRect(g->IndicatorOffset(), g->TopRow() + 3);
             Click(g, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
         },
         [&] { return Day->AsInteger() == 4; }},
        {"calendar", kBorn, [](TWinControl* List) { Click(List, CalendarDayPoint(List, 20, 1)); },
         [&] { return Born->AsDateTime() == EncodeDate(2020, 3, 20); }},
        {"calculator", kAmount,
         [&](TWinControl* List) {
             auto* calc = dynamic_cast<TCalculatorEh*>(List);
             ASSERT_NE(calc, nullptr);
             for (int tag : {1, 19, 23}) // "7", "0", "Ok"
                 Click(calc->KeyByTag(tag), middle(calc->KeyByTag(tag)));
         },
         [&] { return Amount->AsFloat() == 70.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EditCell(c.Column);
        ASSERT_FALSE(Editor()->EditButtonControls().empty());
        TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
        Click(button, middle(button));
        ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
        TWinControl* list = Editor()->ActiveList();
        if (!list && Editor()->DataList()) list = Editor()->DataList()->ListControl();
        ASSERT_NE(list, nullptr);
        c.Pick(list);
        EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); })) << "the click picks and closes";
        Orders->CheckBrowseMode();
        EXPECT_TRUE(c.Written()) << Value(c.Column).toStdString();
    }
}

// A press on the cell's button dragged into the list it opened and released there picks what it
// is released on, as a click in the list does.
TEST_F(X11DbGridDropDowns, PressOnTheButtonDraggedIntoTheListPicksOnRelease) {
    const struct {
        const char* Name;
        int Column;
        std::function<QPoint(TWinControl*)> Target; // in the open list
        std::function<bool()> Written;
    } cases[] = {
        {"lookup list", kDay,
         [](TWinControl* List) {
             auto* g = dynamic_cast<TCustomDBGridEh*>(List);
             if (!g) return QPoint(-1, -1);
             const TRect r = g->CellRect(g->IndicatorOffset(), g->TopRow() + 3);
             return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         },
         [&] { return Day->AsInteger() == 4; }},
        {"calendar", kBorn, [](TWinControl* List) { return CalendarDayPoint(List, 20, 1); },
         [&] { return Born->AsDateTime() == EncodeDate(2020, 3, 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EditCell(c.Column);
        ASSERT_FALSE(Editor()->EditButtonControls().empty());
        TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
        const QPoint middle(button->Width() / 2, button->Height() / 2);
        MoveTo(button, middle);
        Press();
        ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
        TWinControl* list = Editor()->ActiveList();
        if (!list && Editor()->DataList()) list = Editor()->DataList()->ListControl();
        ASSERT_NE(list, nullptr);
        const QPoint in = c.Target(list);
        ASSERT_GE(in.x(), 0);
        const TPoint to = list->ClientToScreen(TPoint(in.x(), in.y()));
        const TPoint from = button->ClientToScreen(TPoint(middle.x(), middle.y()));
        for (int i = 1; i <= 6; ++i)
            MoveToScreen(QPoint(from.X + (to.X - from.X) * i / 6, from.Y + (to.Y - from.Y) * i / 6));
        Release();
        EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); })) << "the release picks and closes";
        Orders->CheckBrowseMode();
        EXPECT_TRUE(c.Written()) << Value(c.Column).toStdString();
        EXPECT_FALSE(button->AlwaysDown());
    }
}

// The wheel over the cell's editor while its list is open moves in the list (the calendar's
// date, the lookup list's row), not the grid's record; Escape then writes nothing.
TEST_F(X11DbGridDropDowns, WheelOverTheOpenListMovesInTheList) {
    const struct {
        const char* Name;
        int Column;
        std::function<bool()> Moved;
    } cases[] = {
        {"calendar", kBorn, [&] { return Editor()->PopupMonthCalendar()->Date() == EncodeDate(2020, 3, 6); }},
        {"lookup list", kDay,
         [&] {
             auto* list = dynamic_cast<TCustomDBGridEh*>(Editor()->DataList()->ListControl());
             return list && list->TopRow() > list->TopDataOffset();
         }},
        // The calculator takes the wheel and has no use for it: the cell keeps its text.
        {"calculator", kAmount, [&] { return Editor()->Text() == QStringLiteral("10"); }},
    };
    Grid->Columns()->Columns(kDay)->SetDropDownRows(3); // the list of seven days scrolls
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EditCell(c.Column);
        const String before = Value(c.Column);
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
        MoveTo(Editor(), {10, Editor()->Height() / 2});
        Wheel(-1);
        EXPECT_TRUE(WaitUntil([&] { return c.Moved(); }));
        EXPECT_TRUE(ListOpen());
        EXPECT_EQ(Orders->RecNo(), 1) << "the grid stays on its record";
        Key("Escape");
        EXPECT_FALSE(ListOpen());
        EXPECT_EQ(Value(c.Column), before);
    }
}

// A lookup list of fewer rows than its data set, opened on a record far down, shows that
// record's row; the pointer over it then takes it, which changes nothing.
TEST_F(X11DbGridDropDowns, LookupListOpensOnTheRowOfTheKey) {
    Grid->Columns()->Columns(kDay)->SetDropDownRows(3);
    Orders->Edit();
    Day->SetAsInteger(7);
    Orders->Post();
    EditCell(kDay);
    ASSERT_EQ(Editor()->Text(), QStringLiteral("Sunday"));
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
    auto* list = dynamic_cast<TCustomDBGridEh*>(Editor()->ActiveList());
    ASSERT_TRUE(list);
    const TRect rc = list->CellRect(list->IndicatorOffset(), list->Row());
    ASSERT_FALSE(IsRectEmpty(rc)) << "top row " << list->TopRow() << ", the key's row " << list->Row();
    EXPECT_LE(rc.Bottom, list->ClientHeight());
    MoveTo(list, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
    Key("Return");
    Settle();
    EXPECT_EQ(Orders->State(), dsBrowse);
    EXPECT_EQ(Day->AsInteger(), 7);
}

// The drop-down form opens on the cell's button; its OK button writes the form's answer; its
// close button closes it writing nothing.
TEST_F(X11DbGridDropDowns, DropDownFormOpensOnTheButtonAndAnswersOnOk) {
    auto open = [&] {
        EditCell(kNote);
        ASSERT_FALSE(Editor()->EditButtonControls().empty());
        TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
        Click(button, {button->Width() / 2, button->Height() / 2});
        ASSERT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
    };
    open();
    PickForm->Answer = QStringLiteral("Changed");
    Click(PickForm->Ok, {10, 10});
    EXPECT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
    Orders->CheckBrowseMode();
    EXPECT_EQ(Note->AsString(), QStringLiteral("Changed"));
    EXPECT_EQ(Orders->RecNo(), 1);

    open();
    PickForm->Answer = QStringLiteral("Not wanted");
    TDDFCloseButtonEh* close = PickForm->CloseButton();
    ASSERT_TRUE(close && close->Showing());
    Click(close, {close->Width() / 2, close->Height() / 2});
    EXPECT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
    Orders->CheckBrowseMode();
    EXPECT_EQ(Note->AsString(), QStringLiteral("Changed"));
}

// A click outside the open drop-down form takes the activation from it: the form closes and its
// answer is not written, into no record. (Whether the click then also moves to the row it hit
// depends on whether the activation comes before the press, as under a window manager.)
TEST_F(X11DbGridDropDowns, DropDownFormClosesOnAClickOutsideWritingNothing) {
    EditCell(kNote);
    ASSERT_FALSE(Editor()->EditButtonControls().empty());
    TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
    Click(button, {button->Width() / 2, button->Height() / 2});
    ASSERT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
    PickForm->Answer = QStringLiteral("Not wanted");
    Click(Grid, ShownCell(Grid, kDay, 2));
    EXPECT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
    Orders->CheckBrowseMode();
    std::vector<String> notes;
    for (Orders->First(); !Orders->Eof(); Orders->Next())
        notes.push_back(Note->AsString());
    EXPECT_EQ(notes, (std::vector<String>{QStringLiteral("Note 1"), QStringLiteral("Note 2"),
                                          QStringLiteral("Note 3")}));
}

// A lookup cell without OnNotInList takes pasted text only as the start of a list value.
TEST_F(X11DbGridDropDowns, LookupCellTakesPasteAsAListValue) {
    EditCell(kDay);
    TInplaceEdit* e = Editor();
    ASSERT_EQ(e->Text(), QStringLiteral("Monday"));
    Key("Home");
    Key("shift+End");
    Clipboard()->SetAsText(QStringLiteral("Zebra"));
    Key("ctrl+v");
    EXPECT_EQ(e->Text(), QStringLiteral("Monday"));
    Key("Home");
    Key("shift+End");
    Clipboard()->SetAsText(QStringLiteral("tue"));
    Key("shift+Insert");
    EXPECT_EQ(e->Text(), QStringLiteral("Tuesday"));
    EXPECT_EQ(e->SelStart(), 3);
    EXPECT_EQ(e->SelLength(), 4);
    Key("Return");
    Settle();
    Orders->CheckBrowseMode();
    EXPECT_EQ(Day->AsInteger(), 2);
}

// A lookup cell whose list shows 64-bit codes finds a pasted code exactly: 9007199254740993 is
// not taken for its neighbour 9007199254740992, the double both would read as.
TEST_F(XInputTest, LookupCellFindsAPastedLargeintCodeExactly) {
    ShowForm(400, 200);
    auto* codes = Create<TMemTableEh>(Form);
    codes->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    codes->FieldDefs()->Add(QStringLiteral("Code"), ftLargeint);
    codes->CreateDataSet();
    codes->AppendRecord({Variant(1), Variant(Int64(9007199254740992))});
    codes->AppendRecord({Variant(2), Variant(Int64(9007199254740993))});
    auto* orders = Create<TMemTableEh>(Form);
    TField* codeId = Create<TIntegerField>(Form);
    codeId->SetFieldName(QStringLiteral("CodeID"));
    codeId->SetDataSet(orders);
    auto* look = Create<TLargeintField>(Form);
    look->SetFieldName(QStringLiteral("Code"));
    look->SetFieldKind(fkLookup);
    look->SetLookupDataSet(codes);
    look->SetLookupKeyFields(QStringLiteral("ID"));
    look->SetLookupResultField(QStringLiteral("Code"));
    look->SetKeyFields(QStringLiteral("CodeID"));
    look->SetDataSet(orders);
    orders->CreateDataSet();
    orders->AppendRecord({Variant(1)});
    orders->First();
    auto* source = new TDataSource(Form);
    source->SetDataSet(orders);
    auto* grid = Create<TDBGridEh>(Form);
    grid->SetParent(Form);
    grid->SetBounds(10, 10, 380, 180);
    grid->SetDataSource(source);
    grid->Columns()->Add()->SetFieldName(QStringLiteral("Code"));
    grid->Columns()->Columns(0)->SetWidth(200);
    grid->SetFocus();
    Settle();
    const QPoint cell = ShownCell(grid, 0, 0);
    auto editor = [&] { return dynamic_cast<TDBAxisGridInplaceEdit*>(grid->InplaceEditor()); };
    Click(grid, cell);
    if (!editor() || !IsWindowVisible(editor()->Handle())) Click(grid, cell);
    ASSERT_TRUE(WaitUntil([&] { return editor() && IsWindowVisible(editor()->Handle()); }));
    ASSERT_EQ(editor()->Text(), QStringLiteral("9007199254740992"));
    Key("Home");
    Key("shift+End");
    Clipboard()->SetAsText(QStringLiteral("9007199254740993"));
    Key("ctrl+v");
    EXPECT_EQ(editor()->Text(), QStringLiteral("9007199254740993"));
    Key("Return");
    Settle();
    orders->CheckBrowseMode();
    EXPECT_EQ(codeId->AsInteger(), 2);
}

// The key field behind a lookup cell is what its editor edits: a program's change of it while
// the user has typed a choice replaces the choice, as a change of the edited field does; a
// change of another field (after which the record's lookups are worked out again) keeps it.
// The same with the program's code between DisableControls and EnableControls.
TEST_F(X11DbGridDropDowns, ProgramChangeWhileALookupChoiceIsPending) {
    for (const bool disabled : {false, true})
        for (const bool keyField : {false, true}) {
            SCOPED_TRACE(testing::Message() << (keyField ? "the key field" : "another field")
                                            << (disabled ? ", controls off" : ""));
            Orders->First();
            Orders->Edit();
            Day->SetAsInteger(1);
            Orders->Post();
            EditCell(kDay);
            Key("Home");
            Key("shift+End");
            Type(QStringLiteral("tu"));
            ASSERT_EQ(Editor()->Text(), QStringLiteral("Tuesday"));
            ASSERT_EQ(Orders->State(), dsEdit);
            if (disabled) Orders->DisableControls();
            if (keyField)
                Day->SetAsInteger(5);
            else
                Note->SetAsString(QStringLiteral("by the program"));
            Orders->Post();
            if (disabled) Orders->EnableControls();
            Settle();
            EXPECT_EQ(Day->AsInteger(), keyField ? 5 : 2);
            EXPECT_EQ(Editor()->Text(), keyField ? QStringLiteral("Friday") : QStringLiteral("Tuesday"));
            Key("Escape");
            Key("Escape");
            Settle();
        }
}

// The program answers the open drop-down form's record for it: the program moves to another
// record (controls on or off) or appends one while the form is open, and the user's OK is refused
// with a message; no record is written.
TEST_F(X11DbGridDropDowns, DropDownFormAnswerAfterTheProgramMovedIsRefused) {
    std::vector<std::string> errors;
    const TExceptionEvent saved = Application->OnException;
    Application->OnException = TExceptionEvent::Callable(
        [&](TObject*, Exception* E) { errors.push_back(E ? E->Message().toStdString() : std::string()); });
    const auto restore = qScopeGuard([&] { Application->OnException = saved; });
    struct Case {
        const char* what;
        std::function<void()> move, after;
    };
    const Case cases[] = {
        {"Next", [&] { Orders->Next(); }, {}},
        {"Next with controls off",
         [&] {
             Orders->DisableControls();
             Orders->Next();
         },
         [&] { Orders->EnableControls(); }},
        {"Append", [&] { Orders->Append(); }, [&] { Orders->Cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        Orders->First();
        EditCell(kNote);
        ASSERT_FALSE(Editor()->EditButtonControls().empty());
        TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
        Click(button, {button->Width() / 2, button->Height() / 2});
        ASSERT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
        PickForm->Answer = QStringLiteral("Not for this one");
        c.move();
        Click(PickForm->Ok, {10, 10});
        EXPECT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
        Settle();
        if (c.after) c.after();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("no longer the current one"), std::string::npos) << errors[0];
        Orders->CheckBrowseMode();
        std::vector<String> notes;
        for (Orders->First(); !Orders->Eof(); Orders->Next())
            notes.push_back(Note->AsString());
        EXPECT_EQ(notes, (std::vector<String>{QStringLiteral("Note 1"), QStringLiteral("Note 2"),
                                              QStringLiteral("Note 3")}));
        Grid->SetEditorMode(false);
        Settle();
    }
}

namespace {

// The data set's fields in the order they stand now.
std::vector<TField*> FieldsInOrder(TDataSet* Table) {
    std::vector<TField*> fields;
    for (int i = 0; i < Table->Fields()->Count(); ++i)
        fields.push_back(Table->Fields()->Fields(i));
    return fields;
}

// The fields back in Order and the grid's columns made anew over them: generated, or stored
// copies of them (Stored).
void FieldsAndColumnsBack(TDBGridEh* Grid, const std::vector<TField*>& Order, bool Stored) {
    for (size_t i = 0; i < Order.size(); ++i)
        Order[i]->SetIndex(int(i));
    Grid->Columns()->SetState(csDefault);
    if (Stored) Grid->Columns()->SetState(csCustomized);
}

} // namespace

// The user drops down record 2's Day list (Tuesday) and highlights Thursday; the program then
// rearranges the columns (Day moved, a column moved across it or inserted in front of it, the
// columns made anew, Day hidden), with controls on, off, or off until after the pick, or a second
// table over the store deletes the record in front or the record itself. The user picks by Enter
// or by a click on Thursday: a list still open puts Thursday into record 2's day (with controls
// off until after the pick the grid may take none), a list the change closed writes nothing, and
// no other field or record changes.
TEST_F(X11DbGridDropDowns, LookupListPickStaysWithItsColumnAndRecord) {
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Orders);
    second->Open();
    const auto snapshot = [&] { return StoredRows(second); };
    const auto layColumns = [this] { LayColumns(); };
    const auto off = [this](const std::function<void()>& F) {
        return [this, F] {
            Orders->DisableControls();
            F();
            Orders->EnableControls();
        };
    };
    const auto deleteRecord = [&](int DayId) {
        return [&, DayId] {
            ASSERT_TRUE(second->Locate(QStringLiteral("DayID"), DayId, {}));
            second->Delete();
        };
    };
    const auto dayBehindAmount = [this] { Grid->Columns()->Columns(kDay)->SetIndex(kAmount); };
    const auto amountInFront = [this] { Grid->Columns()->Columns(kAmount)->SetIndex(0); };
    const auto noteInserted = [this] {
        static_cast<TColumnEh*>(Grid->Columns()->Insert(0))->SetFieldName(QStringLiteral("Note"));
    };
    const auto dayHidden = [this] { Grid->Columns()->Columns(kDay)->SetVisible(false); };
    const auto post = [](TDataSet* DS, const char* Field, const Variant& Value) {
        DS->Edit();
        DS->FieldByName(QString::fromLatin1(Field))->SetValue(Value);
        DS->Post();
    };
    struct Case {
        const char* What;
        std::function<void()> Program, AfterPick;
        int Gone = 0;   // the DayID of a record the program deleted
        int Day2 = 0;   // the DayID the program wrote into record 2, which wins over the pick
        const char* Note2 = nullptr; // the note the program wrote into record 2
    };
    const Case cases[] = {
        {"no program", [] {}, {}},
        {"Day moved behind Amount", dayBehindAmount, {}},
        {"Amount moved in front of Day", amountInFront, {}},
        {"a column inserted in front", noteInserted, {}},
        {"the columns made anew", layColumns, {}},
        {"Day hidden", dayHidden, {}},
        {"Day moved behind Amount, controls off", off(dayBehindAmount), {}},
        {"the columns made anew, controls off", off(layColumns), {}},
        {"Day hidden, controls off", off(dayHidden), {}},
        {"Day moved behind Amount, controls off until after the pick",
         [&] {
             Orders->DisableControls();
             dayBehindAmount();
         },
         [&] { Orders->EnableControls(); }},
        {"the program posts record 2's note", [&] { post(Orders, "Note", Variant(QStringLiteral("p"))); }, {}, 0, 0,
         "p"},
        {"the program posts record 2's day", [&] { post(Orders, "DayID", Variant(6)); }, {}, 0, 6},
        {"the program posts record 2's day, controls off",
         off([&] { post(Orders, "DayID", Variant(6)); }), {}, 0, 6},
        {"the second table posts record 2's day",
         [&] {
             ASSERT_TRUE(second->Locate(QStringLiteral("DayID"), 2, {}));
             post(second, "DayID", Variant(6));
         },
         {}, 0, 6},
        {"the second table deletes record 1 in front", deleteRecord(1), {}, 1},
        {"the second table deletes record 1 in front, Day moved behind Amount",
         [&] {
             deleteRecord(1)();
             dayBehindAmount();
         },
         {}, 1},
        {"the second table deletes record 1 in front, controls off until after the pick",
         [&] {
             Orders->DisableControls();
             deleteRecord(1)();
         },
         [&] { Orders->EnableControls(); }, 1},
        {"the second table deletes record 2", deleteRecord(2), {}, 2},
        {"the second table deletes record 2, the columns made anew",
         [&] {
             deleteRecord(2)();
             layColumns();
         },
         {}, 2},
    };
    for (const bool byClick : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (byClick ? ", a click" : ", Enter"));
            Grid->SetEditorMode(false);
            layColumns();
            Orders->First();
            Orders->Next();
            Settle();
            const auto before = snapshot();
            const QPoint cell = ShownCell(Grid, kDay, 1);
            Click(Grid, cell);
            if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, cell);
            ASSERT_TRUE(WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); }));
            ASSERT_EQ(Editor()->Text(), QStringLiteral("Tuesday"));
            Key("alt+Down");
            ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
            Key("Down");
            Key("Down");
            ASSERT_EQ(Editor()->Text(), QStringLiteral("Thursday"));
            c.Program();
            Settle();
            const bool picked = ListOpen();
            if (picked && byClick) {
                auto* list = dynamic_cast<TCustomDBGridEh*>(Editor()->ActiveList());
                ASSERT_NE(list, nullptr);
                const TRect r = list->CellRect(list->IndicatorOffset(), list->TopDataOffset() + 3);
                Click(list, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            } else if (picked) {
                Key("Return");
            }
            EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }));
            Settle();
            if (c.AfterPick) c.AfterPick();
            Grid->SetEditorMode(false);
            Orders->CheckBrowseMode();
            auto expected = before;
            std::erase_if(expected, [&](const std::vector<String>& R) { return R[0] == QString::number(c.Gone); });
            for (auto& r : expected)
                if (r[0] == QStringLiteral("2")) {
                    if (c.Day2) r[0] = QString::number(c.Day2);
                    if (c.Note2) r[3] = QString::fromLatin1(c.Note2);
                }
            const auto unpicked = expected;
            for (auto& r : expected)
                if (r[0] == QStringLiteral("2") && picked) r[0] = QStringLiteral("4");
            const auto now = snapshot();
            // With controls off the grid may take no pick at all; it never takes one elsewhere.
            if (!(c.AfterPick && now == unpicked))
                EXPECT_EQ(now, expected) << (picked ? "picked" : "closed by the program");
            // The records come back for the next case.
            second->Close();
            LayRecords();
            second->Open();
        }
}

// The program moves a column (the grid's own, or a generated one with its field), or binds the
// edited one to another field, while the user types in a Name cell: Down stores the typed text in
// Name, and Code keeps its value.
TEST_F(X11IdCodeNameGridTest, ColumnMovedOrReboundWhileTypingKeepsTheTextInItsField) {
    TField* name = Table->FieldByName(QStringLiteral("Name"));
    TField* code = Table->FieldByName(QStringLiteral("Code"));
    struct Case {
        const char* what;
        bool stored;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"Name bound to Code", false,
         [&] { Grid->Columns()->Columns(2)->SetFieldName(QStringLiteral("Code")); }},
        {"stored Name moved to the front", true, [&] { Grid->Columns()->Columns(2)->SetIndex(0); }},
        {"stored Code moved across Name", true, [&] { Grid->Columns()->Columns(1)->SetIndex(2); }},
        {"stored Name bound to Code", true,
         [&] { Grid->Columns()->Columns(2)->SetFieldName(QStringLiteral("Code")); }},
        // A generated column moves its field along.
        {"generated Name moved to the front", false, [&] { Grid->Columns()->Columns(2)->SetIndex(0); }},
        {"generated Code moved across Name", false, [&] { Grid->Columns()->Columns(1)->SetIndex(2); }},
    };
    const std::vector<TField*> fieldOrder = FieldsInOrder(Table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid->SetEditorMode(false);
        FieldsAndColumnsBack(Grid, fieldOrder, c.stored);
        Table->First();
        Settle();
        ASSERT_NE(OpenTopRowEditor(Grid, 2), nullptr);
        Key("End");
        Type(QStringLiteral("xy"));
        ASSERT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("Name 1xy"));
        c.change();
        Settle();
        Key("Down");
        Settle();
        Table->CheckBrowseMode();
        Table->First();
        EXPECT_EQ(name->AsString(), QStringLiteral("Name 1xy"));
        EXPECT_EQ(code->AsString(), QStringLiteral("B"));
        Table->Edit();
        name->SetAsString(QStringLiteral("Name 1"));
        Table->Post();
    }
}

// The program moves a data-set field under the generated columns, moves or inserts a stored
// column with controls off, or moves the column while its pick list is dropped down, as the user
// types "xy" into record 1's Name (a new record's, in one case): Down stores the typed text in Name
// and nowhere else; with the list open, its item goes to Name or nowhere, never into Code.
TEST_F(X11IdCodeNameGridTest, FieldOrColumnMovedAtAnyMomentOfTypingKeepsTheTextInItsField) {
    TField* id = Table->FieldByName(QStringLiteral("ID"));
    TField* name = Table->FieldByName(QStringLiteral("Name"));
    TField* code = Table->FieldByName(QStringLiteral("Code"));
    enum Moment { Typing, Inserting, ListOpen };
    struct Case {
        const char* what;
        bool stored;
        Moment moment;
        std::function<void()> change;
    };
    const auto off = [&](const std::function<void()>& f) {
        return [this, f] {
            Table->DisableControls();
            f();
            Table->EnableControls();
        };
    };
    const auto codeAcross = [=] { code->SetIndex(2); };
    const auto nameFirst = [=] { name->SetIndex(0); };
    const auto storedNameFirst = [this] { Grid->Columns()->Columns(2)->SetIndex(0); };
    const auto storedCodeAcross = [this] { Grid->Columns()->Columns(1)->SetIndex(2); };
    const Case cases[] = {
        {"field Code moved across Name", false, Typing, codeAcross},
        {"field Name moved to the front", false, Typing, nameFirst},
        {"field Code moved across Name, controls off", false, Typing, off(codeAcross)},
        {"field Name moved to the front, controls off", false, Typing, off(nameFirst)},
        {"stored Name moved to the front, controls off", true, Typing, off(storedNameFirst)},
        {"stored column inserted in front", true, Typing,
         [this] { static_cast<TColumnEh*>(Grid->Columns()->Insert(0))->SetFieldName(QStringLiteral("Code")); }},
        {"a new record, field Code moved across Name", false, Inserting, codeAcross},
        {"a new record, stored Name moved to the front", true, Inserting, storedNameFirst},
        {"list open, stored Name moved to the front", true, ListOpen, storedNameFirst},
        {"list open, stored Code moved across Name", true, ListOpen, storedCodeAcross},
        {"list open, field Code moved across Name", false, ListOpen, codeAcross},
    };
    const std::vector<TField*> fieldOrder = FieldsInOrder(Table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid->SetEditorMode(false);
        Table->Cancel();
        FieldsAndColumnsBack(Grid, fieldOrder, c.stored);
        if (c.moment == ListOpen)
            for (const char* p : {"Alpha", "Beta"})
                Grid->Columns()->Columns(2)->PickList()->Add(QString::fromLatin1(p));
        Table->First();
        if (c.moment == Inserting) {
            Table->Insert();
            id->SetAsInteger(0);
            code->SetAsString(QStringLiteral("B"));
            name->SetAsString(QStringLiteral("Name 1"));
        }
        Settle();
        ASSERT_NE(OpenTopRowEditor(Grid, 2), nullptr);
        if (c.moment == ListOpen) {
            Key("alt+Down");
            Key("Down");
        } else {
            Key("End");
            Type(QStringLiteral("xy"));
            ASSERT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("Name 1xy"));
        }
        c.change();
        Settle();
        Key(c.moment == ListOpen ? "Return" : "Down");
        Settle();
        Table->CheckBrowseMode();
        Table->First();
        EXPECT_EQ(id->AsInteger(), c.moment == Inserting ? 0 : 1);
        if (c.moment == ListOpen)
            EXPECT_TRUE(name->AsString() == QStringLiteral("Alpha") || name->AsString() == QStringLiteral("Name 1"))
                << name->AsString().toStdString();
        else
            EXPECT_EQ(name->AsString(), QStringLiteral("Name 1xy"));
        EXPECT_EQ(code->AsString(), QStringLiteral("B"));
        if (c.moment == Inserting) {
            Table->Delete();
        } else {
            Table->Edit();
            name->SetAsString(QStringLiteral("Name 1"));
            Table->Post();
        }
    }
}

// The program's timer posts the record between two keys of the user: the editor shows the
// posted text again with the caret where the user left it, so the next key goes on typing.
TEST_F(X11DbGrid, ProgramPostWhileTypingKeepsTheCaret) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    Key("F2");
    Type(QStringLiteral("x"));
    ASSERT_EQ(EditorText(), QStringLiteral("Name 1x"));
    ASSERT_EQ(Table->State(), dsEdit);

    auto* timer = new TTimer(Form);
    bool posted = false;
    timer->OnTimer = TNotifyEvent::Callable([&](TObject*) {
        timer->SetEnabled(false);
        Table->Post();
        posted = true;
    });
    timer->SetInterval(1);
    ASSERT_TRUE(WaitUntil([&] { return posted; }));
    Settle();
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name 1x"));
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1x"));

    Type(QStringLiteral("y"));
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1xy")) << "the next key does not replace the cell";
    Key("Return");
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name 1xy"));
}

// With the in-place search on but not preferred, a read-only column takes no typing: no search
// starts and the record stays where it is.
TEST_F(X11DbGrid, TypingOnAReadOnlyColumnStartsNoSearch) {
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghIncSearch} -
                       TDBGridEhOptions{dghPreferIncSearch});
    Grid->Columns()->Columns(1)->SetReadOnly(true);
    Type(QStringLiteral("Name 5"));
    Settle();
    EXPECT_FALSE(Grid->InplaceSearching());
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_FALSE(EditorShown());
}

// Ctrl+F in a grid without a behaviour centre opens the built-in find dialog for the grid.
TEST_F(X11DbGrid, CtrlFWithoutACentreOpensTheFindDialog) {
    Grid->SetCenter(nullptr);
    ASSERT_EQ(Grid->Center(), nullptr);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghDialogFind} - TDBGridEhOptions{dghIncSearch});
    TCustomDBGridEh* forGrid = nullptr;
    const FindDialogSeen shown = WhileFindDialogShows(
        [] { Key("ctrl+f"); }, [&](TDBGridEhFindDlg* d) { forGrid = d->Grid(); }, [] { Settle(); });
    EXPECT_TRUE(shown.Seen);
    EXPECT_EQ(forGrid, Grid);
}

// A grid without a behaviour centre searches by itself. Through the find dialog: the typed
// pattern and Return make its record current; a pattern found nowhere leaves the record.
TEST_F(X11DbGrid, WithoutACentreTheFindDialogFindsTheRecord) {
    Grid->SetCenter(nullptr);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghDialogFind} - TDBGridEhOptions{dghIncSearch});
    const auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    int found = -1, afterMiss = -1;
    const FindDialogSeen shown = WhileFindDialogShows(
        [] { Key("ctrl+f"); },
        [&](TDBGridEhFindDlg* d) {
            ASSERT_TRUE(WaitUntil([&] { return d->Active(); }));
            Settle();
            Type(QStringLiteral("Name 17"));
            Key("Return");
            Settle();
            found = id();
            Key("End");
            Key("shift+Home");
            Type(QStringLiteral("Name 99"));
            Key("Return");
            Settle();
            afterMiss = id();
        },
        [&] { WaitUntil([&] { return afterMiss != -1 && !DBGridEhFindDlg()->Visible(); }); });
    EXPECT_TRUE(shown.Seen);
    EXPECT_EQ(found, 17);
    EXPECT_EQ(afterMiss, 17);
}

// Typing into a grid without a behaviour centre runs the in-place search: each character takes
// the first record whose cell starts with the text so far; one that matches nothing is dropped.
TEST_F(X11DbGrid, WithoutACentreTypingSearchesInPlace) {
    Grid->SetCenter(nullptr);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghIncSearch, dghPreferIncSearch});
    Table->Last();
    Settle();
    const auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    Type(QStringLiteral("name 2"));
    EXPECT_TRUE(WaitUntil([&] { return id() == 2; })) << id();
    Type(QStringLiteral("3"));
    EXPECT_TRUE(WaitUntil([&] { return id() == 23; })) << id();
    Type(QStringLiteral("x"));
    Settle();
    EXPECT_EQ(id(), 23);
    EXPECT_TRUE(Grid->InplaceSearching());
    EXPECT_EQ(Grid->InplaceSearchText(), QStringLiteral("Name 23"));
}

// The find dialog is used by keys alone: the pattern is typed; Escape first takes back the typed
// pattern (the edit claims it while modified), and the next Escape closes the dialog.
TEST_F(X11DbGrid, FindDialogTakesTypingAndClosesOnEscape) {
    Grid->SetCenter(nullptr);
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghDialogFind} - TDBGridEhOptions{dghIncSearch});
    String typed, afterFirst = QStringLiteral("?");
    bool openAfterFirst = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, Guarded([&] {
        TDBGridEhFindDlg* d = DBGridEhFindDlg();
        if (!d || !d->Visible() || !d->Active()) return;
        probe.stop();
        Settle();
        Type(QStringLiteral("abc"));
        typed = d->cbText->Text();
        Key("Escape");
        Settle();
        afterFirst = d->cbText->Text();
        openAfterFirst = d->Visible() && d->ModalResult() == mrNone;
        Key("Escape"); // the dialog's loop ends once this call returns
    }));
    probe.start();
    bool forced = false;
    QTimer guard; // a dialog left open is not left waiting
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, Guarded([&forced] {
        if (TDBGridEhFindDlg* d = DBGridEhFindDlg(); d && d->IsModal()) {
            forced = true;
            d->SetModalResult(mrCancel);
        }
    }));
    guard.start(8000);
    Key("ctrl+f");
    const bool closed = WaitUntil([&] { return !probe.isActive() && !DBGridEhFindDlg()->Visible(); });
    guard.stop();
    probe.stop();
    EXPECT_EQ(typed.toStdString(), "abc");
    EXPECT_TRUE(afterFirst.isEmpty()) << afterFirst.toStdString();
    EXPECT_TRUE(openAfterFirst);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(forced) << "the second Escape left the dialog open";
}

// "Найти далее" clicked with Ctrl held searches the other way: down for "Вверх", up for "Вниз".
TEST_F(X11DbGrid, FindDialogCtrlClickSearchesTheOtherWay) {
    Grid->SetCenter(nullptr);
    const auto id = [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); };
    Table->Locate(QStringLiteral("ID"), Variant(20), {});
    ExecuteFindDialog(Grid, QStringLiteral("name 2"), false);
    TDBGridEhFindDlg* dlg = DBGridEhFindDlg();
    dlg->cbMatchinType->SetItemIndex(2); // from the start of the field
    dlg->cbCharCase->SetCheckedState(false);
    dlg->cbFindIn->SetItemIndex(dlg->cbFindIn->Items()->Count() - 1);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Visible(); }));
    Settle();
    const QPoint mid{dlg->bFind->Width() / 2, dlg->bFind->Height() / 2};
    const struct {
        int Direction; // "Вверх", "Вниз"
        bool Ctrl;
        int Found;
    } steps[] = {{0, true, 21}, {0, false, 20}, {1, true, 2}, {1, false, 20}};
    for (const auto& s : steps) {
        dlg->cbFindDirection->SetItemIndex(s.Direction);
        if (s.Ctrl) KeyDown("Control_L");
        Click(dlg->bFind, mid);
        if (s.Ctrl) KeyUp("Control_L");
        EXPECT_TRUE(WaitUntil([&] { return id() == s.Found; })) << s.Direction << s.Ctrl << ": " << id();
    }
    dlg->Close();
    Settle();
}

// Ctrl+C on the current cell of a detail grid whose master has records writes no cell, but it
// still replaces what the clipboard held, by an empty text.
TEST_F(X11DbGrid, CopyOfADetailGridsCurrentCellLeavesAnEmptyText) {
    MakeDetailOfAFilledMaster(Form, Table);
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh});
    Settle();
    Clipboard()->SetAsText(QStringLiteral("before"));
    ASSERT_EQ(Clipboard()->AsText(), QStringLiteral("before"));
    Key("ctrl+c");
    EXPECT_TRUE(WaitUntil([] { return Clipboard()->AsText().isEmpty(); }))
        << Clipboard()->AsText().toStdString();
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
}

// Ctrl+V of lines another program copied, onto a grid sorted by the column pasted into: each line
// goes to the record that stood at its place, though the first value written moves its record to
// the end of the sorted view.
TEST_F(X11DbGrid, PastedLinesReachTheirRecordsInASortedGrid) {
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh, geaPasteEh});
    Table->SetSortOrder(QStringLiteral("ID"));
    Table->First();
    Settle();
    Click(Grid, Cell(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return Grid->SelectedIndex() == 0 && !EditorShown(); }));
    Clipboard()->SetAsText(QStringLiteral("300\n200\n100"));
    Key("ctrl+v");
    auto idOf = [&](int Record) {
        const Variant v = Table->Lookup(QStringLiteral("Name"),
                                        Variant(QStringLiteral("Name %1").arg(Record)), QStringLiteral("ID"));
        return v.IsNull() ? -1 : v.AsInteger();
    };
    EXPECT_TRUE(WaitUntil([&] { return idOf(1) == 300; }));
    EXPECT_EQ(idOf(2), 200);
    EXPECT_EQ(idOf(3), 100);
    EXPECT_EQ(idOf(4), 4);
    EXPECT_EQ(Table->RecordCount(), Records);
}

// Every paste chord of the grid pastes: Ctrl+V with Shift or Alt held too (only Ctrl+A asks for
// Ctrl alone), and Shift+Insert.
TEST_F(X11DbGrid, PasteChordsPasteTheClipboard) {
    Grid->SetEditActions(TDBGridEhEditActions{geaPasteEh});
    int row = 0;
    for (const char* chord : {"ctrl+v", "ctrl+shift+v", "ctrl+alt+v", "shift+Insert"}) {
        SCOPED_TRACE(chord);
        ++row;
        Click(Grid, Cell(1, row));
        ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() == row + 1 && !EditorShown(); }));
        const String text = QStringLiteral("Pasted %1").arg(QString::fromLatin1(chord));
        Clipboard()->SetAsText(text);
        Key(chord);
        EXPECT_TRUE(WaitUntil([&] { return Table->FieldByName(QStringLiteral("Name"))->AsString() == text; }))
            << Table->FieldByName(QStringLiteral("Name"))->AsString().toStdString();
        EXPECT_FALSE(EditorShown());
    }
}

namespace {

// A data grid over one record whose cells each refuse some keys: Price (a float shown with two
// decimals, holding more), Qty (an integer), Name (full to its six characters), Code (a column
// mask of two digits), Kind (a key list: "Alpha" or "Beta"), Note (a read-only column) and ID.
class X11DbGridRefusals : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    enum { kPrice, kQty, kName, kCode, kKind, kNote }; // data columns
    const char* Fields[6] = {"Price", "Qty", "Name", "Code", "Kind", "Note"};
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 200);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("Price"), ftFloat);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 6);
        Table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 5);
        Table->FieldDefs()->Add(QStringLiteral("Kind"), ftString, 1);
        Table->FieldDefs()->Add(QStringLiteral("Note"), ftString, 10);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->CreateDataSet();
        static_cast<TFloatField*>(Table->FieldByName(QStringLiteral("Price")))
            ->SetDisplayFormat(QStringLiteral("0.00"));
        Table->AppendRecord({Variant(5.2345), Variant(7), Variant(QStringLiteral("Abcdef")),
                             Variant(QStringLiteral("12")), Variant(QStringLiteral("B")),
                             Variant(QStringLiteral("note")), Variant(1)});
        const DbGridOnForm g = PlaceGridOver(Form, Table, 500, 180);
        Grid = g.Grid;
        Grid->Columns()->Columns(kCode)->SetEditMask(QStringLiteral("00;1;_"));
        TColumnEh* kind = Grid->Columns()->Columns(kKind);
        kind->KeyList()->Add(QStringLiteral("A"));
        kind->KeyList()->Add(QStringLiteral("B"));
        kind->PickList()->Add(QStringLiteral("Alpha"));
        kind->PickList()->Add(QStringLiteral("Beta"));
        Grid->Columns()->Columns(kNote)->SetReadOnly(true);
        for (int i = 0; i < 7; ++i)
            Grid->Columns()->Columns(i)->SetWidth(66);
        Grid->SetFocus();
        Settle();
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    String Stored(int Column) { return Table->FieldByName(QString::fromLatin1(Fields[Column]))->AsString(); }
};

} // namespace

// A key the cell refuses changes nothing, typed on the closed cell or into its open editor: the
// record stays in browse state, nothing is marked changed, and leaving the cell keeps the value
// as it was (the float's two shown decimals are not written back).
TEST_F(X11DbGridRefusals, RefusedKeyChangesNothing) {
    const struct {
        const char* Name;
        int Column;
        bool Open; // typed into the editor opened by F2 (the caret at the end), else on the cell
        const char* Key;
    } cases[] = {
        {"float, closed", kPrice, false, "a"},   {"float, open", kPrice, true, "a"},
        {"integer, closed", kQty, false, "x"},   {"read-only, closed", kNote, false, "z"},
        {"read-only, open", kNote, true, "z"},   {"mask, closed", kCode, false, "q"},
        {"mask, open", kCode, true, "5"},        {"length limit, open", kName, true, "g"},
        {"key list, closed", kKind, false, "q"}, {"key list, open", kKind, true, "q"},
    };
    const String before[6] = {QStringLiteral("5.2345"), QStringLiteral("7"), QStringLiteral("Abcdef"),
                              QStringLiteral("12"),     QStringLiteral("B"), QStringLiteral("note")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetEditorMode(false);
        Grid->SetSelectedIndex(c.Column);
        Settle();
        ASSERT_EQ(Table->State(), dsBrowse);
        if (c.Open) {
            Key("F2");
            ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        }
        const String shown = Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String();
        Type(QString::fromLatin1(c.Key));
        Settle();
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_FALSE(Grid->DataLink()->IsModified());
        if (c.Open) {
            EXPECT_EQ(Grid->InplaceEditor()->Text(), shown);
        }
        Key("Tab"); // leaves the cell for the next column that takes the focus
        Settle();
        EXPECT_GT(Grid->SelectedIndex(), c.Column);
        EXPECT_EQ(Table->State(), dsBrowse);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Stored(i), before[i]) << Fields[i];
        if (Table->State() != dsBrowse) Table->Cancel();
    }
}

// A key that would change the cell but finds nothing to change (Delete or a cut with the caret
// at the end and nothing selected, Backspace at the start, Delete past a mask's last position)
// leaves the record as a refused key does: in browse state, unmarked, the float's hidden
// decimals kept when the cell is left.
TEST_F(X11DbGridRefusals, KeyWithNothingToChangeLeavesTheRecord) {
    const struct {
        const char* Name;
        int Column;
        const char* Keys[2];
    } cases[] = {
        {"float, Delete at the end", kPrice, {"Delete"}},
        {"float, Shift+Delete at the end", kPrice, {"shift+Delete"}},
        {"float, Ctrl+X at the end", kPrice, {"ctrl+x"}},
        {"float, Backspace at the start", kPrice, {"Home", "BackSpace"}},
        {"mask, Delete past the end", kCode, {"End", "Delete"}},
        {"mask, Ctrl+X at the end", kCode, {"End", "ctrl+x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Grid->SetEditorMode(false);
        Grid->SetSelectedIndex(c.Column);
        Settle();
        ASSERT_EQ(Table->State(), dsBrowse);
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        const String shown = Grid->InplaceEditor()->Text();
        for (const char* k : c.Keys)
            if (k) Key(k);
        Settle();
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_FALSE(Grid->DataLink()->IsModified());
        EXPECT_EQ(Grid->InplaceEditor()->Text(), shown);
        Key("Tab");
        Settle();
        EXPECT_EQ(Stored(kPrice), QStringLiteral("5.2345"));
        EXPECT_EQ(Stored(kCode), QStringLiteral("12"));
        if (Table->State() != dsBrowse) Table->Cancel();
    }
}

// The program writes another field of the record between two keys of the user typing in Name:
// the pending text stays, the editor keeps it with nothing selected, and it is what the record
// gets: from the program's own post (a timer of the program), or from Enter after code that only
// wrote the field (run between two keys).
TEST_F(X11DbGrid, ProgramChangeOfAnotherFieldKeepsTheTypedText) {
    for (const bool byTimer : {true, false}) {
        SCOPED_TRACE(byTimer ? "timer, posting" : "code between keys");
        ASSERT_TRUE(TypeAfterFirstName()) << EditorText().toStdString();
        const int qty = byTimer ? 40 : 41;
        auto change = [&] {
            Table->FieldByName(QStringLiteral("Qty"))->SetAsInteger(qty);
            if (byTimer) Table->Post();
        };
        if (byTimer) {
            auto* timer = new TTimer(Form);
            bool done = false;
            timer->OnTimer = TNotifyEvent::Callable([&](TObject*) {
                timer->SetEnabled(false);
                change();
                done = true;
            });
            timer->SetInterval(1);
            ASSERT_TRUE(WaitUntil([&] { return done; }));
            EXPECT_EQ(Table->State(), dsBrowse);
            EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name 1x"));
        } else {
            change();
        }
        Settle();
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(EditorText(), QStringLiteral("Name 1x"));
        EXPECT_EQ(Grid->InplaceEditor()->SelLength(), 0);
        // After the program's post the user goes on typing; otherwise Enter alone writes the text.
        if (byTimer) {
            Type(QStringLiteral("y"));
            EXPECT_EQ(EditorText(), QStringLiteral("Name 1xy")) << "the next key does not replace the cell";
        }
        Key("Return");
        Table->CheckBrowseMode();
        EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(),
                  byTimer ? QStringLiteral("Name 1xy") : QStringLiteral("Name 1x"));
        EXPECT_EQ(Table->FieldByName(QStringLiteral("Qty"))->AsInteger(), qty);
        Table->Edit();
        Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Name 1"));
        Table->Post();
    }
}

// The same with the program's code between DisableControls and EnableControls (a timer of the
// program): its post stores the typed text, or without a post the text stays pending and Enter
// writes it; the editor keeps it unselected and the user's next key goes on from it. Code that
// writes the edited field itself, posting or not, or cancels the edit, wins over the typed text.
TEST_F(X11DbGrid, ProgramChangeWithControlsDisabledKeepsTheTypedText) {
    TField* name = Table->FieldByName(QStringLiteral("Name"));
    TField* qty = Table->FieldByName(QStringLiteral("Qty"));
    struct Case {
        const char* Name;
        std::function<void()> Code;
        const char* Posted; // Name stored by the code's post, or nullptr
        const char* Shown;  // the editor's text after the code
        bool TypesOn;       // the user then types "y" (an edit that went on)
        const char* Stored; // Name after Enter
        int Qty;
    };
    const Case cases[] = {
        {"another field, posting",
         [&] {
             qty->SetAsInteger(40);
             Table->Post();
         },
         "Name 1x", "Name 1x", true, "Name 1xy", 40},
        {"another field", [&] { qty->SetAsInteger(41); }, nullptr, "Name 1x", true, "Name 1xy", 41},
        {"the edited field", [&] { name->SetAsString(QStringLiteral("Set")); }, nullptr, "Set", true, "Sety",
         1},
        {"the edited field, posting",
         [&] {
             name->SetAsString(QStringLiteral("Set"));
             Table->Post();
         },
         "Set", "Set", true, "Sety", 1},
        {"the edited field to its old value, posting",
         [&] {
             name->SetAsString(QStringLiteral("Name 1"));
             Table->Post();
         },
         "Name 1", "Name 1", true, "Name 1y", 1},
        {"cancelling", [&] { Table->Cancel(); }, nullptr, "Name 1", false, "Name 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(TypeAfterFirstName()) << EditorText().toStdString();
        auto* timer = new TTimer(Form);
        bool done = false;
        timer->OnTimer = TNotifyEvent::Callable([&](TObject*) {
            timer->SetEnabled(false);
            Table->DisableControls();
            c.Code();
            Table->EnableControls();
            done = true;
        });
        timer->SetInterval(1);
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        if (c.Posted) {
            EXPECT_EQ(Table->State(), dsBrowse);
            EXPECT_EQ(name->AsString().toStdString(), c.Posted);
        }
        Settle();
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(EditorText().toStdString(), c.Shown);
        if (c.TypesOn) {
            EXPECT_EQ(Grid->InplaceEditor()->SelLength(), 0);
            Type(QStringLiteral("y"));
            EXPECT_EQ(EditorText().toStdString(), std::string(c.Shown) + "y")
                << "the next key does not replace the cell";
        }
        Key("Return");
        Table->CheckBrowseMode();
        EXPECT_EQ(name->AsString().toStdString(), c.Stored);
        EXPECT_EQ(qty->AsInteger(), c.Qty);
        Table->Edit();
        name->SetAsString(QStringLiteral("Name 1"));
        qty->SetAsInteger(1);
        Table->Post();
    }
}

// The wheel over an editor holding typed text scrolls the grid and keeps the text pending;
// with the pointer over the editor's open pick list itself it scrolls the list only.
TEST_F(X11DbGrid, WheelOverTheOpenEditorAndItsPickList) {
    Click(Grid, Cell(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    Key("F2");
    Type(QStringLiteral("x"));
    const int rec = Table->RecNo();
    MoveTo(Grid->InplaceEditor(), {10, Grid->InplaceEditor()->Height() / 2});
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return Grid->TopRow() > 1; })) << "the grid scrolls";
    EXPECT_EQ(Table->RecNo(), rec);
    EXPECT_EQ(Table->State(), dsEdit);
    EXPECT_EQ(EditorText(), QStringLiteral("Name 1x"));
    Key("Escape");
    Key("Escape");
    EXPECT_EQ(Table->Lookup("ID", 1, "Name").AsString(), QStringLiteral("Name 1"));

    TColumnEh* col = Grid->Columns()->Columns(1);
    for (int i = 0; i < 40; ++i)
        col->PickList()->Add(QStringLiteral("Pick %1").arg(i));
    col->SetDropDownRows(5);
    Grid->SetTopRow(1);
    Click(Grid, Cell(1, 2));
    Click(Grid, Cell(1, 2)); // a click on the current cell opens its editor
    ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
    ASSERT_TRUE(ed);
    Key("alt+Down");
    ASSERT_TRUE(WaitUntil([&] { return ed->ListVisible(); }));
    auto* list = dynamic_cast<TCustomListBox*>(ed->ActiveList());
    ASSERT_TRUE(list);
    const int at = Table->RecNo();
    const String text = EditorText();
    MoveTo(list, {list->Width() / 2, list->Height() / 2});
    Wheel(-1);
    EXPECT_TRUE(WaitUntil([&] { return list->TopIndex() > 0; })) << "the list scrolls";
    EXPECT_TRUE(ed->ListVisible());
    EXPECT_EQ(Table->RecNo(), at);
    EXPECT_EQ(EditorText(), text);
    Key("Escape");
}

// The footers the grid paints follow what the user types: a value posted by moving away that
// the filter then hides leaves them (the current row is not counted in its place), as does a
// record the search filter hides after its name was typed over; typing undone with Escape or
// Ctrl+Z changes nothing.
TEST_F(X11DbGrid, FootersFollowTypedValues) {
    Grid->SetFooterRowCount(1);
    Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtCount);
    Grid->Columns()->Columns(2)->Footer()->SetValueType(fvtSum);
    Grid->SumList()->SetActive(true);
    const auto footers = [&] {
        return Grid->GetFooterValue(0, Grid->Columns()->Columns(0)) + QStringLiteral("|") +
               Grid->GetFooterValue(0, Grid->Columns()->Columns(2));
    };
    // Qty is ID mod 7: 87 over the 30 records.
    Table->SetFilter(QStringLiteral("Qty < 40"));
    Table->SetFiltered(true);
    Settle();
    ASSERT_EQ(footers(), QStringLiteral("30|87"));
    // A click makes the cell current; the typed text takes the place of its value.
    const auto typeInto = [&](int Column, int DataRow, const QString& Text) {
        Click(Grid, Cell(Column, DataRow));
        if (!WaitUntil([&] { return Grid->Col() == Grid->IndicatorOffset() + Column; })) return false;
        Type(Text);
        return WaitUntil([&] { return EditorShown() && EditorText() == Text; });
    };

    // 50 typed over record 1's Qty of 1 and posted by Down: the filter hides the record.
    ASSERT_TRUE(typeInto(2, 0, QStringLiteral("50")));
    Key("Down");
    Settle();
    ASSERT_EQ(Table->RecordCount(), 29);
    EXPECT_EQ(footers(), QStringLiteral("29|86"));

    // The search panel keeps records 2 and 20 to 29 (Qty 30); a name typed over record 2's
    // leaves it out of the search.
    Table->SetFiltered(false);
    Grid->SearchPanel()->SetEnabled(true);
    Settle();
    TNavFindEditEh* box = Grid->SearchPanelControl()->FindEditor();
    Click(box, {box->Width() / 2, box->Height() / 2});
    Type(QStringLiteral("Name 2"));
    Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return Table->RecordCount() == 11; }));
    Settle();
    EXPECT_EQ(footers(), QStringLiteral("11|30"));
    ASSERT_TRUE(typeInto(1, 0, QStringLiteral("Zed")));
    Key("Down");
    Settle();
    ASSERT_EQ(Table->RecordCount(), 10);
    EXPECT_EQ(footers(), QStringLiteral("10|28"));

    // Typing undone by Escape, and by Ctrl+Z before the move: nothing reaches the footers.
    ASSERT_TRUE(typeInto(2, 1, QStringLiteral("9")));
    Key("Escape");
    Key("Escape");
    Settle();
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(footers(), QStringLiteral("10|28"));
    ASSERT_TRUE(typeInto(2, 2, QStringLiteral("9")));
    Key("ctrl+z");
    Key("Down");
    Settle();
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(footers(), QStringLiteral("10|28"));
    Table->First();
    int sum = 0;
    for (; !Table->Eof(); Table->Next())
        sum += Table->FieldByName(QStringLiteral("Qty"))->AsInteger();
    EXPECT_EQ(sum, 28) << "the records shown hold what the footer says";
}

// The grouping panel by the pointer: a title dropped left of the first box's middle becomes the
// first level, a click on a box toggles its level's order, a box dragged past another reorders
// the levels and a box dragged back onto the titles ungroups; a group footer cell's aggregate
// menu opens by the right button and by the menu key.
TEST_F(X11DbGrid, GroupingPanelAndFooterMenuByThePointerAndKeys) {
    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    for (int i = 0; i < 3; ++i)
        Grid->Columns()->Columns(i)->Title()->SetTitleButton(true);
    groups->SetGroupPanelVisible(true);
    groups->SetDefaultStateExpanded(true);
    groups->SetActive(true);
    Settle();
    const auto boxCentre = [&](int Level) {
        const TRect b = groups->ActiveGroupLevels(Level)->GroupPanelRect();
        return QPoint{(b.Left + b.Right) / 2, groups->Top() + (b.Top + b.Bottom) / 2};
    };
    const auto levels = [&] {
        std::string r;
        for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i)
            r += static_cast<TColumnEh*>(groups->ActiveGroupLevels(i)->Column())->FieldName().toStdString() +
                 ' ';
        return r;
    };
    // Under a window manager the pointer's events may be read a moment late: wait for each drop.
    const auto now = [&](const std::string& Expected) {
        WaitUntil([&] { return levels() == Expected; });
        return levels();
    };
    Drag(Grid, Middle(TitleRect(Grid, 2)), {30, groups->Top() + 5}, 12); // Qty
    ASSERT_EQ(now("Qty "), "Qty ");
    const TRect first = groups->ActiveGroupLevels(0)->GroupPanelRect();
    Drag(Grid, Middle(TitleRect(Grid, 1)), {first.Left + 2, groups->Top() + first.Top + 3}, 12); // Name
    ASSERT_EQ(now("Name Qty "), "Name Qty ");
    EXPECT_FALSE(Grid->Columns()->Columns(1)->Visible());

    EXPECT_EQ(groups->ActiveGroupLevels(1)->SortOrder(), soAscEh);
    Click(Grid, boxCentre(1) - QPoint(8, 0));
    EXPECT_TRUE(WaitUntil([&] { return groups->ActiveGroupLevels(1)->SortOrder() == soDescEh; }));
    EXPECT_EQ(levels(), "Name Qty ");

    const TRect last = groups->ActiveGroupLevels(1)->GroupPanelRect();
    Drag(Grid, boxCentre(0), {last.Right + 10, groups->Top() + last.Top + 3}, 12);
    EXPECT_EQ(now("Qty Name "), "Qty Name ");
    EXPECT_EQ(Grid->GridEhState(), dgsNormal);

    Drag(Grid, boxCentre(1), Middle(TitleRect(Grid, 0)), 16); // Name back onto the titles
    EXPECT_EQ(now("Qty "), "Qty ");
    int shownNames = 0;
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if (Grid->Columns()->Columns(i)->FieldName() == u"Name"_qs && Grid->Columns()->Columns(i)->Visible())
            ++shownNames;
    EXPECT_EQ(shownNames, 1);

    // The aggregate menu of a customizable group footer cell.
    TGridDataGroupFooterEh* footer = groups->Footers()->Add();
    footer->SetVisible(true);
    TColumnEh* id = nullptr;
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        if (Grid->Columns()->Columns(i)->FieldName() == u"ID"_qs) id = Grid->Columns()->Columns(i);
    ASSERT_TRUE(id);
    TGridDataGroupFooterColumnItemEh* item = footer->ColumnItems()->Item(id->Index());
    item->SetRunTimeCustomizable(true);
    Settle();
    int footerRow = -1;
    const int top = Grid->TopRow() - Grid->TopDataOffset();
    for (int r = top; r < top + Grid->VisibleDataRowCount() && footerRow < 0; ++r)
        if (TGroupDataTreeNodeEh* n = groups->GroupDataTree()->GetFlatVisibleItem(r);
            n && n->NodeType() == dntDataGroupFooterEh)
            footerRow = r - top;
    ASSERT_GE(footerRow, 0);
    int idCol = -1;
    for (int c = 0; c < Grid->VisibleColumnCount(); ++c)
        if (Grid->VisibleColumn(c) == id) idCol = c;
    ASSERT_GE(idCol, 0);
    struct Route {
        const char* what;
        const char* choice;
        TGroupFooterValueTypeEh expected;
    };
    for (const Route& r : {Route{"right button", "Max", gfvMaxEh}, Route{"menu key", "Sum", gfvSumEh}}) {
        SCOPED_TRACE(r.what);
        QStringList captions;
        bool shown = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            shown = true;
            for (QAction* a : menu->actions())
                captions << a->text();
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String(r.choice)) {
                    MoveToScreen(menu->mapToGlobal(menu->actionGeometry(a).center()));
                    Press();
                    Release();
                    return;
                }
            menu->close();
        }));
        poll.start();
        if (std::string(r.what) == "menu key") {
            Click(Grid, Cell(idCol, footerRow));
            Key("Menu");
        } else {
            Click(Grid, Cell(idCol, footerRow), 3);
        }
        EXPECT_TRUE(WaitUntil([&] { return shown && !QApplication::activePopupWidget(); }));
        Settle();
        EXPECT_EQ(captions,
                  (QStringList{u"Sum"_qs, u"Max"_qs, u"Min"_qs, u"Count"_qs, u"Average"_qs, u"(Empty)"_qs}));
        EXPECT_EQ(item->ValueType(), r.expected);
    }
}

// A value shown in the navigator's selection summary is copied by a click on it and the menu's
// "Copy".
TEST_F(X11DbGrid, SelectionSummaryValueCopiedByTheMenu) {
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    Settle();
    Grid->Selection()->Columns()->Select(Grid->Columns()->Columns(0), false); // ID: 1..30
    Settle();
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    ASSERT_TRUE(nav->SelectionInfo()->Visible());
    const auto& items = nav->SelectionInfoItems();
    ASSERT_FALSE(items.empty());
    const String sum = items[0].Text;
    ASSERT_EQ(sum, QStringLiteral("465"));
    Clipboard()->SetAsText(QStringLiteral("before"));
    bool shown = false;
    QStringList captions;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        shown = true;
        for (QAction* a : menu->actions())
            captions << a->text();
        MoveToScreen(menu->mapToGlobal(menu->actionGeometry(menu->actions().first()).center()));
        Press();
        Release();
    }));
    poll.start();
    Click(nav->SelectionInfo(), {(items[0].Left + items[0].Right) / 2, nav->SelectionInfo()->Height() / 2});
    EXPECT_TRUE(WaitUntil([&] { return shown && !QApplication::activePopupWidget(); }));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Copy")});
    EXPECT_TRUE(WaitUntil([&] { return Clipboard()->AsText() == sum; }))
        << Clipboard()->AsText().toStdString();
}

// A title flicked into the grouping panel in one move groups by its column, and its box flicked
// back onto the titles ungroups, whether the titles are buttons or not (a quick drag reaches the
// program as few moves: the X server and Qt merge them).
TEST_F(X11DbGrid, TitleFlickedIntoTheGroupPanelGroups) {
    TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
    groups->SetGroupPanelVisible(true);
    groups->SetActive(true);
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "title buttons" : "plain titles");
        groups->GroupLevels()->Clear();
        for (int i = 0; i < 3; ++i) {
            Grid->Columns()->Columns(i)->SetVisible(true);
            Grid->Columns()->Columns(i)->Title()->SetTitleButton(button);
        }
        Settle();
        Drag(Grid, Middle(TitleRect(Grid, 2)), {30, groups->Top() + 5}, 1);
        EXPECT_TRUE(WaitUntil([&] { return groups->ActiveGroupLevelsCount() == 1; }));
        EXPECT_EQ(Grid->GridEhState(), dgsNormal);
        EXPECT_EQ(Grid->GridState(), gsNormal);
        // Its box flicked back onto the titles ungroups.
        const TRect box = groups->ActiveGroupLevels(0)->GroupPanelRect();
        Drag(Grid, {(box.Left + box.Right) / 2, groups->Top() + (box.Top + box.Bottom) / 2},
             Middle(TitleRect(Grid, 0)), 1);
        EXPECT_TRUE(WaitUntil([&] { return groups->ActiveGroupLevelsCount() == 0; }));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Grid->Columns()->Columns(i)->Visible()) << i;
        EXPECT_EQ(Grid->GridEhState(), dgsNormal);
        EXPECT_EQ(Grid->GridState(), gsNormal);
    }
}

using X11DbGridDropDownsWm = UnderWindowManager<X11DbGridDropDowns>;

// The press that opens a list is not taken as a click that closes it; a second click on the
// button closes the list and writes nothing, whatever row the list stood on. A press on the
// button of an open drop-down form closes the form and does not open it again (under a window
// manager the press that takes the activation from the form reaches the button after the close).
TEST_P(X11DbGridDropDownsWm, SecondPressOnTheButtonClosesWithoutWriting) {
    auto middle = [](TControl* C) { return QPoint(C->Width() / 2, C->Height() / 2); };
    EditCell(kDay);
    TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
    Click(button, middle(button));
    ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
    Settle();
    EXPECT_TRUE(ListOpen()) << "the opening press left the list open";
    Key("Down");
    Key("Down");
    Click(button, middle(button));
    EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }));
    Orders->CheckBrowseMode();
    EXPECT_EQ(Day->AsInteger(), 1);

    EditCell(kNote);
    button = Editor()->EditButtonControls()[0].EditButtonControl;
    Click(button, middle(button));
    ASSERT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
    // A window manager may still be placing the form.
    ASSERT_TRUE(WaitUntil([&] { return PickForm->Active(); }));
    Settle();
    PickForm->Answer = QStringLiteral("Not wanted");
    Click(button, middle(button));
    EXPECT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
    Settle();
    EXPECT_FALSE(PickForm->Visible()) << "the closing press does not open the form again";
    EXPECT_EQ(Value(kNote), QStringLiteral("Note 1"));
}

// Only the press that closes a cell's drop-down form is kept from opening it again. Closed any
// other way (the grid's window takes the activation back, as Alt+Tab does; Escape; Enter; a click
// elsewhere), with the pointer resting on the button, the form opens again on a click on the
// button right afterwards, and on the button's key (an extra button's).
TEST_P(X11DbGridDropDownsWm, FormClosedOtherwiseOpensAgainOnItsButton) {
    TColumnEh* column = Grid->Columns()->Columns(kNote);
    TEditButtonEh* extra = column->EditButtons()->Add();
    extra->SetVisible(true);
    extra->SetStyle(ebsGlyphEh);
    extra->SetShortCut(ShortCut(VK_F4, TShiftState{}));
    extra->DropDownFormParams()->SetDropDownForm(PickForm);
    int runs = 0;
    PickForm->OnInitForm =
        TInitDropDownFormEventEh::Callable([&](TCustomDropDownFormEh*, TDynVarsEh*) { ++runs; });
    PickForm->SetKeyPreview(true);
    PickForm->OnKeyDown = TKeyEvent::Callable([this](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN) PickForm->SetModalResult(mrOk);
        if (Key == VK_RETURN || Key == VK_ESCAPE) {
            PickForm->Close();
            Key = 0;
        }
    });
    EditCell(kNote);
    ASSERT_EQ(Editor()->EditButtonControls().size(), 2u);
    const auto button = [&](int Index) {
        return Editor()->EditButtonControls()[size_t(Index)].EditButtonControl;
    };
    // The form opens by a click near the button's top left corner; the click after the close
    // comes near its bottom right one: soon after the close, yet no double click with the opening
    // one.
    const auto clickButton = [&](int Index, bool Right = true) {
        TEditButtonControlEh* b = button(Index);
        Click(b, Right ? QPoint(b->Width() - 3, b->Height() - 3) : QPoint(2, 2));
    };
    const auto activateGrid = [&] { ShowAndActivate(Form); };
    struct Route {
        const char* Name;
        int Button; // 0: the column's own, 1: the extra one
        std::function<void()> Close, Then;
        bool Reopens;
    };
    std::vector<Route> routes = {
        {"a press on the button", 0, [&] { clickButton(0); }, [] {}, false},
        {"the grid's window activated", 0, activateGrid, [&] { clickButton(0); }, true},
        {"the grid's window activated, then the key", 1, activateGrid, [] { Key("F4"); }, true},
        {"Escape", 0, [] { Key("Escape"); }, [&] { clickButton(0); }, true},
        {"Enter", 0, [] { Key("Return"); }, [&] { clickButton(0); }, true},
        {"a click elsewhere", 0,
         [&] {
             Click(Form, {515, 335});
         },
         [&] { clickButton(0); }, true},
    };
    if (WindowManagerRunning())
        routes.push_back({"Alt+Tab", 0, [] { Key("alt+Tab"); }, [&] { clickButton(0); }, true});
    for (const Route& r : routes) {
        SCOPED_TRACE(r.Name);
        clickButton(r.Button, false);
        ASSERT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
        // A window manager may still be placing the form.
        ASSERT_TRUE(WaitUntil([&] { return PickForm->Active(); }));
        Settle();
        const int before = runs;
        r.Close();
        ASSERT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
        if (r.Reopens) WaitForNextServerMillisecond();
        r.Then();
        if (r.Reopens) {
            EXPECT_TRUE(WaitUntil([&] { return PickForm->Visible(); }));
            EXPECT_EQ(runs, before + 1);
            if (PickForm->Visible()) {
                ASSERT_TRUE(WaitUntil([&] { return PickForm->Active(); }));
                Key("Escape");
                ASSERT_TRUE(WaitUntil([&] { return !PickForm->Visible(); }));
            }
        } else {
            Settle();
            EXPECT_FALSE(PickForm->Visible());
            EXPECT_EQ(runs, before);
        }
        Settle();
        ASSERT_TRUE(Editor() && IsWindowVisible(Editor()->Handle()));
        EXPECT_FALSE(button(0)->AlwaysDown());
    }
}

namespace {

// One kind of list in X11DbGridDropDowns's grid: its column, the keys that move its choice away
// from the cell's value, the clicks in the open list that answer, and the value each answer
// leaves in the field (as text).
struct OpenListKind {
    const char* Name;
    int Column;
    const char* Stored; // the stored field the answer goes to
    std::function<void()> Highlight;
    std::function<void(TWinControl*)> ClickAnswer;
    const char* ByKeys;  // the field's text after Enter
    const char* ByClick; // the field's text after the clicks
};

// How the user opens a list and answers it.
struct OpenListRoute {
    const char* Name;
    bool ByButton;
    enum { Enter, Click, Escape } Answer;
};

} // namespace

// Record 2's list (calendar, lookup list, calculator) is open, opened by Alt+Down or by a click on
// the cell's button, when the program acts: a second table over the store deletes or inserts
// records in front (enough to push the record's row out of view), or deletes the record itself;
// the program cancels, moves to the next or prior record, rebuilds or moves the columns, with
// controls on or off. A list left open stands under its editor on the record's row, and the
// answer (Enter, a click in the list) goes into the record's field and no other; a list the
// program closed, and Escape, write nothing. The focus stays in the grid.
namespace {
class X11DbGridOpenLists : public X11DbGridDropDownsWm {
protected:
    enum { kCalendar, kLookupList, kCalculator };
    void CheckAnswerStaysWithItsRecordAndField(int Kind);
};
} // namespace

TEST_P(X11DbGridOpenLists, CalendarAnswerStaysWithItsRecordAndField) {
    CheckAnswerStaysWithItsRecordAndField(kCalendar);
}
TEST_P(X11DbGridOpenLists, LookupListAnswerStaysWithItsRecordAndField) {
    CheckAnswerStaysWithItsRecordAndField(kLookupList);
}
TEST_P(X11DbGridOpenLists, CalculatorAnswerStaysWithItsRecordAndField) {
    CheckAnswerStaysWithItsRecordAndField(kCalculator);
}
INSTANTIATE_TEST_SUITE_P(, X11DbGridOpenLists, ::testing::Values("", "openbox"), WindowManagerName);

void X11DbGridOpenLists::CheckAnswerStaysWithItsRecordAndField(int Kind) {
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Orders);
    second->Open();
    const auto snapshot = [&] {
        std::vector<std::vector<std::string>> rows;
        for (const auto& r : StoredRows(second)) {
            rows.emplace_back();
            for (const String& v : r)
                rows.back().push_back(v.toStdString());
        }
        return rows;
    };
    const auto layRecordsAndColumns = [&] {
        Grid->SetEditorMode(false);
        Orders->Cancel();
        second->Close();
        LayRecords();
        second->Open();
        Grid->Columns()->SetState(csDefault);
        LayColumns();
        Grid->Columns()->Columns(kAmount)->SetButtonStyle(cbsDropDown);
        Orders->Next();
    };
    const auto insertInFront = [&](int Count) {
        return [&, Count] {
            for (int i = 0; i < Count; ++i) {
                second->First();
                second->Insert();
                second->FieldByName(QStringLiteral("DayID"))->SetAsInteger(5);
                second->FieldByName(QStringLiteral("Note"))->SetAsString(QStringLiteral("New %1").arg(i));
                second->Post();
            }
        };
    };
    const auto deleteRecord = [&](int N) {
        return [&, N] {
            ASSERT_TRUE(second->Locate(QStringLiteral("Note"), QStringLiteral("Note %1").arg(N), {}));
            second->Delete();
        };
    };
    const auto off = [this](const std::function<void()>& F) {
        return [this, F] {
            Orders->DisableControls();
            F();
            Orders->EnableControls();
        };
    };
    struct Action {
        const char* What;
        std::function<void()> Program;
        bool Closes;   // the list must close, unanswered
        bool MayClose; // the list may close unanswered or stay
        const char* Gone = nullptr;
        int Added = 0;
        // Controls stay off until after the answer: the grid heard of nothing and may refuse it.
        bool OffUntilAnswered = false;
    };
    const auto offUntilAnswered = [this](const std::function<void()>& F) {
        return [this, F] {
            Orders->DisableControls();
            F();
        };
    };
    const Action actions[] = {
        {"the second table deletes record 1", deleteRecord(1), false, false, "Note 1"},
        {"the second table inserts a record in front", insertInFront(1), false, false, nullptr, 1},
        {"the second table inserts records in front until record 2's row is out of view", insertInFront(25),
         false, false, nullptr, 25},
        {"the second table deletes record 2", deleteRecord(2), true, false, "Note 2"},
        {"the second table deletes record 1, controls off", off(deleteRecord(1)), false, false, "Note 1"},
        {"the second table inserts a record in front, controls off", off(insertInFront(1)), false, false,
         nullptr, 1},
        {"the second table inserts records in front until record 2's row is out of view, controls off",
         off(insertInFront(25)), false, false, nullptr, 25},
        {"the second table deletes record 2, controls off", off(deleteRecord(2)), true, false, "Note 2"},
        {"the second table deletes record 1, controls off until after the answer",
         offUntilAnswered(deleteRecord(1)), false, false, "Note 1", 0, true},
        {"the second table inserts records in front, controls off until after the answer",
         offUntilAnswered(insertInFront(25)), false, false, nullptr, 25, true},
        {"the second table deletes record 2, controls off until after the answer",
         offUntilAnswered(deleteRecord(2)), false, true, "Note 2", 0, true},
        {"Next, controls off until after the answer", offUntilAnswered([&] { Orders->Next(); }), false, true,
         nullptr, 0, true},
        {"Cancel", [&] { Orders->Cancel(); }, false, true},
        {"Next", [&] { Orders->Next(); }, true, false},
        {"Prior", [&] { Orders->Prior(); }, true, false},
        {"Next, controls off", off([&] { Orders->Next(); }), true, false},
        {"the columns made anew", [&] { Grid->Columns()->SetState(csDefault); }, false, true},
        {"the first column moved to the end", [&] { Grid->Columns()->Columns(0)->SetIndex(3); }, false, true},
        {"the first column moved to the end, controls off",
         off([&] { Grid->Columns()->Columns(0)->SetIndex(3); }), false, true},
    };
    auto middle = [](TControl* C) { return QPoint(C->Width() / 2, C->Height() / 2); };
    const OpenListKind kinds[] = {
        {"calendar", kBorn, "Born", [] { Key("Right"); },
         [](TWinControl* L) { Click(L, CalendarDayPoint(L, 20, 1)); }, "3/7/2020", "3/20/2020"},
        {"lookup list", kDay, "DayID", [] { Key("Down"); },
         [](TWinControl* L) {
             auto* g = dynamic_cast<TCustomDBGridEh*>(L);
             ASSERT_NE(g, nullptr);
             const TRect r = g->CellRect(g->IndicatorOffset(), g->TopDataOffset() + 3);
             Click(g, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
         },
         "3", "4"},
        {"calculator", kAmount, "Amount", [] { Type(QStringLiteral("42")); },
         [&](TWinControl* L) {
             auto* calc = dynamic_cast<TCalculatorEh*>(L);
             ASSERT_NE(calc, nullptr);
             for (int tag : {1, 19, 23}) // "7", "0", "Ok"
                 Click(calc->KeyByTag(tag), middle(calc->KeyByTag(tag)));
         },
         "42", "70"},
    };
    const OpenListRoute routes[] = {
        {"Alt+Down, Enter", false, OpenListRoute::Enter},
        {"the button, a click", true, OpenListRoute::Click},
        {"the button, Escape", true, OpenListRoute::Escape},
    };
    const OpenListKind& kind = kinds[Kind];
    for (const OpenListRoute& route : routes)
        for (const Action& a : actions) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + route.Name + ", " + a.What);
            layRecordsAndColumns();
            Settle();
            const QPoint cell = ShownCell(Grid, kind.Column, 1);
            Click(Grid, cell);
            if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, cell);
            ASSERT_TRUE(WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); }));
            ASSERT_EQ(Note->AsString(), QStringLiteral("Note 2"));
            const auto before = snapshot();
            if (route.ByButton) {
                ASSERT_FALSE(Editor()->EditButtonControls().empty());
                TEditButtonControlEh* button = Editor()->EditButtonControls()[0].EditButtonControl;
                Click(button, middle(button));
            } else {
                Key("alt+Down");
            }
            ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
            TDBAxisGridInplaceEdit* editor = Editor();
            TWinControl* list = editor->ActiveList();
            ASSERT_NE(list, nullptr);
            if (route.Answer != OpenListRoute::Click) kind.Highlight();
            const TPoint editorAt = editor->ClientToScreen({0, 0});
            const TPoint gap{list->Left() - editorAt.X, list->Top() - editorAt.Y};
            a.Program();
            Settle();
            const bool open = ListOpen();
            if (a.Closes) {
                EXPECT_FALSE(open);
            }
            if (!a.Closes && !a.MayClose) {
                EXPECT_TRUE(open);
            }
            if (open && !a.OffUntilAnswered) {
                ASSERT_EQ(Editor(), editor);
                ASSERT_EQ(editor->ActiveList(), list);
                EXPECT_EQ(Note->AsString(), QStringLiteral("Note 2"));
                EXPECT_TRUE(IsWindowVisible(editor->Handle()));
                // The editor stands on the record's row, shown, and the list under it.
                const TRect at = Grid->CellRect(Grid->Col(), Grid->Row());
                EXPECT_TRUE(editor->Top() >= at.Top && editor->Top() < at.Bottom)
                    << "editor at y " << editor->Top() << ", row at " << at.Top << ".." << at.Bottom;
                EXPECT_TRUE(at.Top >= 0 && at.Bottom <= Grid->ClientHeight()) << "row out of view";
                const TPoint now = editor->ClientToScreen({0, 0});
                EXPECT_EQ(list->Left() - now.X, gap.X)
                    << "list at x " << list->Left() << ", editor at x " << now.X;
                EXPECT_EQ(list->Top() - now.Y, gap.Y)
                    << "list at y " << list->Top() << ", editor at y " << now.Y;
            }
            if (open) {
                if (route.Answer == OpenListRoute::Click)
                    kind.ClickAnswer(list);
                else
                    Key(route.Answer == OpenListRoute::Enter ? "Return" : "Escape");
                EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }));
            }
            Settle();
            if (a.OffUntilAnswered) Orders->EnableControls();
            Settle();
            EXPECT_TRUE(Grid->Focused() || (Editor() && Editor()->Focused())) << "the focus left the grid";
            Grid->SetEditorMode(false);
            Orders->CheckBrowseMode();
            auto expected = before;
            if (a.Gone)
                std::erase_if(expected,
                              [&](const std::vector<std::string>& R) { return R.back() == a.Gone; });
            const auto unanswered = expected;
            // The answer, when the list took one, goes into record 2's field.
            const bool answered = open && route.Answer != OpenListRoute::Escape;
            const int fieldIndex = second->FieldByName(QString::fromLatin1(kind.Stored))->Index();
            for (auto& r : expected)
                if (r.back() == "Note 2" && answered)
                    r[size_t(fieldIndex)] = route.Answer == OpenListRoute::Click ? kind.ByClick : kind.ByKeys;
            auto now = snapshot();
            // The records the second table added in front hold nothing of the answer.
            ASSERT_GE(now.size(), size_t(a.Added));
            now.erase(now.begin(), now.begin() + a.Added);
            // With controls off until after the answer the grid may take none; it never
            // takes one elsewhere.
            if (!(a.OffUntilAnswered && now == unanswered)) EXPECT_EQ(now, expected);
        }
}

// The program appends a record and the user drops down its calendar or calculator and moves the
// choice; the program then cancels the append. The list closes with the record it answered for,
// and Enter afterwards appends nothing and writes into no other record.
TEST_F(X11DbGridDropDowns, ListOfAnAppendedRecordClosesWhenTheProgramCancelsIt) {
    const std::pair<int, std::function<void()>> lists[] = {
        {kBorn, [] { Key("Right"); }},
        {kAmount, [] { Type(QStringLiteral("42")); }},
    };
    for (const auto& [column, highlight] : lists) {
        SCOPED_TRACE(column == kBorn ? "calendar" : "calculator");
        Grid->SetEditorMode(false);
        Orders->Cancel();
        Orders->Append();
        Note->SetAsString(QStringLiteral("New"));
        Settle();
        const QPoint cell = ShownCell(Grid, column, 3);
        Click(Grid, cell);
        if (!Editor() || !IsWindowVisible(Editor()->Handle())) Click(Grid, cell);
        ASSERT_TRUE(WaitUntil([&] { return Editor() && IsWindowVisible(Editor()->Handle()); }));
        ASSERT_EQ(Orders->State(), dsInsert);
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }));
        highlight();
        Orders->Cancel();
        Settle();
        EXPECT_FALSE(ListOpen());
        if (ListOpen()) Key("Return");
        Settle();
        EXPECT_TRUE(Grid->Focused() || (Editor() && Editor()->Focused())) << "the focus left the grid";
        Grid->SetEditorMode(false);
        Orders->CheckBrowseMode();
        std::vector<std::string> rows;
        for (Orders->First(); !Orders->Eof(); Orders->Next())
            rows.push_back((Born->AsString() + QStringLiteral(" ") + Amount->AsString() +
                            QStringLiteral(" ") + Note->AsString())
                               .toStdString());
        EXPECT_EQ(rows, (std::vector<std::string>{"3/5/2020 10 Note 1", "3/6/2020 20 Note 2",
                                                  "3/7/2020 30 Note 3"}));
    }
}

INSTANTIATE_TEST_SUITE_P(, X11DbGridDropDownsWm, ::testing::Values("", "openbox"), WindowManagerName);

// Ctrl+' on Name's cell reads the record before, and the data set's calculation handler frees
// Name's column while it does: nothing is written, to Name or to any other column's field.
TEST_F(XInputTest, PriorRecordValueKeyWhoseColumnGoesMeanwhileWritesNothing) {
    ShowForm(520, 340);
    auto* table = Create<TMemTableEh>(Form);
    auto add = [&](TField* F, const char* Name, TFieldKind Kind) {
        F->SetFieldName(QString::fromLatin1(Name));
        F->SetFieldKind(Kind);
        if (Kind != fkData || F->DataType() == ftString) F->SetSize(20);
        F->SetDataSet(table);
        return F;
    };
    TField* id = add(Create<TIntegerField>(Form), "ID", fkData);
    add(Create<TStringField>(Form), "Name", fkData);
    TField* calc = add(Create<TStringField>(Form), "Calc", fkCalculated);
    TDBGridEh* grid = nullptr;
    bool armed = false;
    int freed = 0;
    table->OnCalcFields = TDataSetNotifyEvent::Callable([&](TDataSet*) {
        calc->SetAsString(QStringLiteral("c%1").arg(id->AsInteger()));
        if (!armed) return;
        armed = false;
        ++freed;
        grid->Columns()->Delete(1);
    });
    table->CreateDataSet();
    for (int i = 1; i <= 5; ++i)
        table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i))});
    grid = PlaceGridOver(Form, table, 500, 320).Grid;
    grid->Columns()->SetState(csCustomized);
    grid->OnKeyDown = TKeyEvent::Callable([&](TObject*, Word& Key, TShiftState) {
        if (Key == 0xDE) armed = true;
    });
    ASSERT_TRUE(table->Locate(QStringLiteral("ID"), Variant(3), TLocateOptions()));
    grid->SetSelectedIndex(1);
    grid->SetFocus();
    Settle();
    Key("ctrl+apostrophe");
    ASSERT_TRUE(WaitUntil([&] { return freed == 1; }));
    Settle();
    EXPECT_EQ(table->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name 3"));
    EXPECT_FALSE(table->Modified());
    table->Cancel();
    grid->OnKeyDown = {};
    table->OnCalcFields = {};
}
