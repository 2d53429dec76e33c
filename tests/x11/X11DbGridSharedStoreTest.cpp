// The data grid under real X input while the program, or a second table over the same store,
// acts on the records: the user's edit, typed text and selection stay with their records.

#include "ErrorText.h"
#include "XInput.h"
#include "X11DbGridFixture.h"
#include "dbgrid/SelectedRecordIds.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/ToolCtrlsEh.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace xinput;

namespace {

// Two grids one above the other over ten records (ID, Name "Name n", Qty), the lower one over a
// second table on the first one's store.
class X11TwoGrids : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TDBGridEh* Grid2 = nullptr;
    TMemTableEh* Second = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 500);
        const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 10);
        Table = g.Table;
        Grid = g.Grid;
        Grid->SetHeight(240);
        Second = Create<TMemTableEh>(Form);
        Second->SetExternalMemData(Table);
        Second->Open();
        const DbGridOnForm g2 = PlaceGridOver(Form, Second, 500, 240);
        Grid2 = g2.Grid;
        Grid2->SetTop(255);
        Grid2->SetOptions(Grid2->Options() - TDBGridOptions{dgConfirmDelete});
        Grid->SetFocus();
        Settle();
    }
    static int Id(TDataSet* DS) { return DS->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // The Name stored for a record, read through the second table.
    QString NameOf(int RecordId) {
        if (!Second->Locate(QStringLiteral("ID"), RecordId, {})) return QStringLiteral("<gone>");
        return Second->FieldByName(QStringLiteral("Name"))->AsString();
    }
    std::vector<int> Ids() {
        std::vector<int> r;
        for (const Variant& v : ColumnOf(Second, "ID"))
            r.push_back(v.AsInteger());
        return r;
    }
    static std::vector<Variant> ColumnOf(TDataSet* DS, const char* Name) {
        std::vector<Variant> r;
        DS->DisableControls();
        for (DS->First(); !DS->Eof(); DS->Next())
            r.push_back(DS->FieldByName(QString::fromLatin1(Name))->AsVariant());
        DS->EnableControls();
        return r;
    }
    QPoint CurrentCell(TDBGridEh* G) {
        const TRect rc = G->CellRect(G->Col(), G->Row());
        return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    }
};

} // namespace

// The user types into record 7's Name in the upper grid, deletes record 4 with Ctrl+Delete in
// the lower one, comes back and presses Enter: record 7 takes the text, record 8 keeps its own.
TEST_F(X11TwoGrids, TypedTextIsPostedToItsRecordAfterTheOtherGridDeletedInFront) {
    Click(Grid, ShownCell(Grid, 1, 6));
    ASSERT_TRUE(WaitUntil([&] { return Id(Table) == 7; }));
    Key("F2");
    Key("ctrl+a");
    Type(QStringLiteral("edited"));
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsEdit; }));

    Click(Grid2, ShownCell(Grid2, 1, 3));
    ASSERT_TRUE(WaitUntil([&] { return Id(Second) == 4; }));
    Key("ctrl+Delete");
    ASSERT_TRUE(WaitUntil([&] { return Second->RecordCount() == 9; }));
    EXPECT_EQ(Table->State(), dsEdit);

    // The upper grid's current row is record 7's: the click goes back into its edit.
    Click(Grid, CurrentCell(Grid));
    Key("Return");
    Settle();
    Table->CheckBrowseMode();
    EXPECT_EQ(NameOf(7), QStringLiteral("edited"));
    EXPECT_EQ(NameOf(8), QStringLiteral("Name 8"));
    EXPECT_EQ(NameOf(6), QStringLiteral("Name 6"));
}

// The user types into record 7's Name in the upper grid, grouped, filtered or sorted the other
// way, or into a record the Insert key started in front of record 7; the program deletes record 4
// through the second table, or inserts a record in front, or the user deletes record 4 with
// Ctrl+Delete in the lower grid. Back in the upper grid, Enter: the typed text is posted to its
// record (the new one stays in front of record 7) and every other record keeps its Name.
TEST_F(X11TwoGrids, TypedTextReachesItsRecordWhateverTheUpperGridShowsOrTheOtherTableDoes) {
    struct View {
        const char* What;
        std::function<void()> Set, Reset;
    };
    const View views[] = {
        {"plain", [] {}, [] {}},
        {"grouped by Qty",
         [&] {
             Grid->Columns()->SetState(csCustomized);
             Grid->DataGrouping()->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(2));
             Grid->DataGrouping()->SetDefaultStateExpanded(true);
             Grid->DataGrouping()->SetActive(true);
         },
         [&] {
             Grid->DataGrouping()->SetActive(false);
             Grid->DataGrouping()->GroupLevels()->Clear();
             Grid->Columns()->SetState(csDefault);
         }},
        {"filtered",
         [&] {
             Table->SetFilter(QStringLiteral("ID <> 3"));
             Table->SetFiltered(true);
         },
         [&] { Table->SetFiltered(false); }},
        {"sorted down", [&] { Table->SetSortOrder(QStringLiteral("ID DESC")); },
         [&] { Table->SetSortOrder(QString()); }},
    };
    enum Act { ProgramDeletes, ProgramInsertsFirst, UserDeletes };
    for (const View& v : views)
        for (const bool inserting : {false, true})
            for (const Act act : {ProgramDeletes, ProgramInsertsFirst, UserDeletes}) {
                SCOPED_TRACE(std::string(v.What) + (inserting ? ", a new record" : ", record 7") +
                             (act == ProgramDeletes        ? ", the program deletes 4"
                              : act == ProgramInsertsFirst ? ", the program inserts first"
                                                           : ", the user deletes 4"));
                Grid->SetEditorMode(false);
                Table->Cancel();
                Table->EmptyTable();
                for (int i = 1; i <= 10; ++i)
                    Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
                v.Set();
                ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), 7, {}));
                Grid->SetSelectedIndex(1);
                Grid->SetFocus();
                Settle();
                if (inserting) {
                    Key("Insert");
                    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
                    Grid->SetSelectedIndex(1);
                    Settle();
                }
                Key("F2");
                Key("ctrl+a");
                Type(QStringLiteral("edited"));
                ASSERT_TRUE(WaitUntil([&] { return Table->State() == (inserting ? dsInsert : dsEdit); }));

                if (act == UserDeletes) {
                    Grid2->SetFocus();
                    Settle();
                    ASSERT_TRUE(Second->Locate(QStringLiteral("ID"), 4, {}));
                    Settle();
                    Key("ctrl+Delete");
                    ASSERT_TRUE(WaitUntil([&] { return Second->RecordCount() == 9; }));
                    // The upper grid's current cell is the edited one: the click goes back into it.
                    Click(Grid, CurrentCell(Grid));
                } else if (act == ProgramDeletes) {
                    ASSERT_TRUE(Second->Locate(QStringLiteral("ID"), 4, {}));
                    Second->Delete();
                } else {
                    Second->First();
                    Second->Insert();
                    Second->FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
                    Second->Post();
                }
                Settle();
                EXPECT_EQ(Table->State(), inserting ? dsInsert : dsEdit);
                Key("Return");
                Settle();
                Table->CheckBrowseMode();
                v.Reset();
                Settle();
                for (int id = 1; id <= 10; ++id)
                    if (id != 4 || act == ProgramInsertsFirst)
                        EXPECT_EQ(NameOf(id), id == 7 && !inserting ? QStringLiteral("edited")
                                                                    : QStringLiteral("Name %1").arg(id))
                            << "record " << id;
                if (inserting) {
                    std::vector<int> ids; // the new record has no ID
                    for (const Variant& id : ColumnOf(Second, "ID"))
                        ids.push_back(VarIsNull(id) ? -1 : id.AsInteger());
                    const std::vector<Variant> names = ColumnOf(Second, "Name");
                    EXPECT_EQ(std::count(names.begin(), names.end(), Variant(QStringLiteral("edited"))), 1);
                    // In the store, the new record stands in front of record 7.
                    const auto at = std::find(ids.begin(), ids.end(), 7) - ids.begin();
                    ASSERT_GT(at, 0);
                    if (std::string(v.What) == "plain")
                        EXPECT_EQ(names[size_t(at - 1)].AsString(), QStringLiteral("edited"));
                }
            }
}

// The upper grid stands on record 7, browsing or with the user's text typed into its Name; the
// program sorts the store down through the second table. The upper grid's current row is record
// 7's wherever the sort put it: a click there, F2 or more typing, and Enter post the text to
// record 7, and every other record keeps its Name.
TEST_F(X11TwoGrids, TheOtherTablesSortOfTheStoreLeavesTheGridOnItsRecord) {
    for (const bool typedFirst : {false, true}) {
        SCOPED_TRACE(typedFirst ? "typing, then the sort" : "browsing, then the sort");
        Grid->SetEditorMode(false);
        Table->Cancel();
        Table->EmptyTable();
        for (int i = 1; i <= 10; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
        Table->First();
        Grid->SetFocus();
        Click(Grid, ShownCell(Grid, 1, 6));
        ASSERT_TRUE(WaitUntil([&] { return Id(Table) == 7; }));
        if (typedFirst) {
            Key("F2");
            Key("ctrl+a");
            Type(QStringLiteral("edited"));
            ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsEdit; }));
        }
        Second->SortByFields(QStringLiteral("ID DESC"));
        Settle();
        EXPECT_EQ(Id(Table), 7);
        // The click lands on the row the grid shows as current.
        Click(Grid, CurrentCell(Grid));
        Settle();
        if (!typedFirst) {
            Key("F2");
            Key("ctrl+a");
            Type(QStringLiteral("edited"));
        }
        Key("Return");
        Settle();
        Table->CheckBrowseMode();
        EXPECT_EQ(Ids(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
        for (int id = 1; id <= 10; ++id)
            EXPECT_EQ(NameOf(id), id == 7 ? QStringLiteral("edited") : QStringLiteral("Name %1").arg(id))
                << "record " << id;
    }
}

// Records 2, 5 and 8 are selected with Ctrl+clicks; the program edits record 3, and a second
// table deletes record 5. Ctrl+Delete deletes records 2 and 8 (the selected records left),
// whichever way the grid deletes a selection, and posts the program's edit. So does the
// program's own deletion of the selection, with the grid's controls off since before the
// second table's deletion.
TEST_F(X11TwoGrids, DeletingASelectionPassesOverARecordAnotherTableDeleted) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect} - TDBGridOptions{dgConfirmDelete});
    Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle});
    enum Route { ByList, ByEditAction, ByProgram };
    for (const Route route : {ByList, ByEditAction, ByProgram}) {
        SCOPED_TRACE(route == ByList         ? "the bookmark list"
                     : route == ByEditAction ? "the edit action"
                                             : "the program");
        const bool editAction = route == ByEditAction;
        Grid->SetEditActions(editAction ? TDBGridEhEditActions{geaDeleteEh} : TDBGridEhEditActions{});
        if (route != ByList) {
            // The records back as they were.
            Table->EmptyTable();
            for (int i = 1; i <= 10; ++i)
                Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
            Table->First();
            Grid->SetFocus();
            Settle();
        }
        KeyDown("Control_L");
        for (int row : {1, 4, 7}) {
            const TRect rc = Grid->CellRect(0, row + Grid->TopDataOffset()); // the indicator
            Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
        }
        KeyUp("Control_L");
        ASSERT_TRUE(WaitUntil([&] { return SelectedRecordIds(Grid, Table) == std::vector<int>{2, 5, 8}; }));

        ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), 3, {}));
        Table->Edit();
        Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("prog"));
        if (route == ByProgram) Table->DisableControls();
        ASSERT_TRUE(Second->Locate(QStringLiteral("ID"), 5, {}));
        Second->Delete();
        Settle();

        if (route == ByProgram) {
            EXPECT_EQ(ErrorOf([&] { Grid->SelectedRows()->Delete(); }), "<no error>");
            Table->EnableControls();
        } else {
            Key("ctrl+Delete");
        }
        ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsBrowse && Second->RecordCount() == 7; }));
        EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4, 6, 7, 9, 10}));
        EXPECT_EQ(NameOf(3), QStringLiteral("prog"));
        EXPECT_EQ(Grid->SelectedRows()->Count(), 0);
    }
}

// Records 2, 5 and 8 are selected; record 3 is in edit, by the program or by the user typing
// into its cell. The second table deletes record 5, inserts a record in front, or changes record
// 5 so that the upper table's filter no longer shows it. Ctrl+Delete (the bookmark list's or the
// grid's delete action) deletes the selected records the upper table still shows, and only them,
// and record 3 keeps what was written into it.
TEST_F(X11TwoGrids, SelectionDeletedAfterTheOtherTableChangedItsRecords) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect} - TDBGridOptions{dgConfirmDelete});
    // Records only: a grid that may select rectangles keeps its editor closed over a selection.
    Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks});
    const struct {
        const char* What;
        std::function<void()> Run;
        std::vector<int> Left;
    } others[] = {
        {"deletes record 5",
         [this] {
             ASSERT_TRUE(Second->Locate(QStringLiteral("ID"), 5, {}));
             Second->Delete();
         },
         {1, 3, 4, 6, 7, 9, 10}},
        {"inserts in front",
         [this] {
             Second->First();
             Second->Insert();
             Second->FieldByName(QStringLiteral("ID"))->SetAsInteger(11);
             Second->FieldByName(QStringLiteral("Qty"))->SetAsInteger(1);
             Second->Post();
         },
         {1, 3, 4, 6, 7, 9, 10, 11}},
        {"moves record 5 out of the filter",
         [this] {
             ASSERT_TRUE(Second->Locate(QStringLiteral("ID"), 5, {}));
             Second->Edit();
             Second->FieldByName(QStringLiteral("Qty"))->SetAsInteger(9);
             Second->Post();
         },
         {1, 3, 4, 5, 6, 7, 9, 10}},
    };
    for (const bool typing : {false, true})
        for (const bool editAction : {false, true})
            for (const auto& other : others) {
                SCOPED_TRACE(std::string(typing ? "user types" : "program edits") +
                             (editAction ? ", the edit action" : ", the bookmark list") + ", the other table " +
                             other.What);
                Grid->SetEditActions(editAction ? TDBGridEhEditActions{geaDeleteEh} : TDBGridEhEditActions{});
                Grid->HideEditor();
                Table->Cancel();
                Table->SetFiltered(false);
                Table->EmptyTable();
                for (int i = 1; i <= 10; ++i)
                    Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
                Table->SetFilter(QStringLiteral("Qty < 7"));
                Table->SetFiltered(true);
                Table->First();
                Grid->SetFocus();
                Settle();
                // Rows 1, 4 and 7 selected; row 2 selected first and let go last, so it is current.
                KeyDown("Control_L");
                for (int row : {2, 1, 4, 7, 2}) {
                    const TRect rc = Grid->CellRect(0, row + Grid->TopDataOffset());
                    Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
                }
                KeyUp("Control_L");
                Grid->SetSelectedIndex(1);
                ASSERT_TRUE(
                    WaitUntil([&] { return SelectedRecordIds(Grid, Table) == std::vector<int>{2, 5, 8}; }));
                ASSERT_EQ(Id(Table), 3);
                const QString written = typing ? QStringLiteral("typed") : QStringLiteral("prog");
                if (typing) {
                    // Into Name's cell by the keyboard: a click on it would end the selection.
                    Key("F2");
                    Key("ctrl+a");
                    Type(written);
                } else {
                    Table->Edit();
                    Table->FieldByName(QStringLiteral("Name"))->SetAsString(written);
                }
                ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsEdit; }));
                ASSERT_EQ(Id(Table), 3);
                other.Run();
                Settle();
                Key("ctrl+Delete");
                ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsBrowse; }));
                Settle();
                std::vector<int> left = Ids();
                std::sort(left.begin(), left.end());
                EXPECT_EQ(left, other.Left);
                EXPECT_EQ(NameOf(3), written);
                EXPECT_EQ(Grid->SelectedRows()->Count(), 0);
            }
    Table->SetFiltered(false);
}

namespace {

struct ProgramAfterTyping {
    const char* What;
    std::function<void(TDataSet*)> Run;
    // The Name each record holds once the table has left its edit, from record 1 on.
    std::vector<QString> Names;
};

// Lays records 1 to 3 anew (Inserting: and appends record 4 by code); the user types into the Name
// of record 2 or of the new record; then the program runs P, with controls off if Disabled. Each
// record's Name, once the table has left its edit, is the one P expects.
void TypeIntoNameThenRun(TDBGridEh* Grid, TMemTableEh* Table, const ProgramAfterTyping& P, bool Inserting,
                         bool Disabled) {
    Grid->HideEditor();
    Table->Cancel();
    Table->EmptyTable();
    AppendIdCodeNameRecords(Table);
    Table->First();
    if (Inserting) {
        Table->Append();
        Table->FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    }
    Grid->SetFocus();
    Settle();
    Click(Grid, ShownCell(Grid, 2, Inserting ? 3 : 1));
    ASSERT_TRUE(WaitUntil(
        [&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == (Inserting ? 4 : 2); }));
    Key("F2");
    Key("ctrl+a");
    Type(QStringLiteral("typed"));
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == (Inserting ? dsInsert : dsEdit); }));
    ASSERT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("typed"));

    if (Disabled) Table->DisableControls();
    P.Run(Table);
    if (Disabled) Table->EnableControls();
    Settle();
    // Whatever the grid still holds is written now, if it holds anything.
    Table->CheckBrowseMode();
    std::vector<QString> names;
    Table->DisableControls();
    for (Table->First(); !Table->Eof(); Table->Next())
        names.push_back(Table->FieldByName(QStringLiteral("Name"))->AsString());
    Table->EnableControls();
    EXPECT_EQ(names, P.Names);
}

} // namespace

// The user types into record 2's Name; the program cancels and goes on, with controls on or off.
// The cancel drops the typed text either way: it never reaches record 2, the record the program
// then edits, appends or moves to, and the program's own write of Name stays.
TEST_F(X11IdCodeNameGridTest, ProgramsCancelDropsTheTypedTextWithControlsOnOrOff) {
    const auto name = [](TDataSet* DS) { return DS->FieldByName(QStringLiteral("Name")); };
    const std::vector<ProgramAfterTyping> programs = {
        {"Cancel; Edit; Name := PRG",
         [&](TDataSet* DS) {
             DS->Cancel();
             DS->Edit();
             name(DS)->SetAsString(QStringLiteral("PRG"));
         },
         {"Name 1", "PRG", "Name 3"}},
        {"Cancel; Edit",
         [](TDataSet* DS) {
             DS->Cancel();
             DS->Edit();
         },
         {"Name 1", "Name 2", "Name 3"}},
        {"Cancel; Append; ID := 4; Post",
         [](TDataSet* DS) {
             DS->Cancel();
             DS->Append();
             DS->FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
             DS->Post();
         },
         {"Name 1", "Name 2", "Name 3", ""}},
        {"Cancel; Next; Edit; Code := C; Post",
         [](TDataSet* DS) {
             DS->Cancel();
             DS->Next();
             DS->Edit();
             DS->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("C"));
             DS->Post();
         },
         {"Name 1", "Name 2", "Name 3"}},
    };
    for (const bool disabled : {false, true})
        for (const ProgramAfterTyping& p : programs) {
            SCOPED_TRACE(std::string(p.What) + (disabled ? ", controls off" : ", controls on"));
            ASSERT_NO_FATAL_FAILURE(TypeIntoNameThenRun(Grid, Table, p, false, disabled));
        }
}

// The user types into record 2's Name, or into the Name of a record 4 the program appended; the
// program then posts or cancels and goes on, with controls on, off, or off twice over. A post
// stores the typed text in its record (a write of Name after it wins); a cancel drops it; it never
// reaches another record.
TEST_F(X11IdCodeNameGridTest, ProgramsPostOrCancelOfAnEditOrInsertKeepsTheTypedTextInItsRecord) {
    const auto name = [](TDataSet* DS) { return DS->FieldByName(QStringLiteral("Name")); };
    const auto editPrg = [&](TDataSet* DS) {
        DS->Edit();
        name(DS)->SetAsString(QStringLiteral("PRG"));
    };
    const std::vector<ProgramAfterTyping> onEdit = {
        {"Post; Edit; Name := PRG",
         [&](TDataSet* DS) {
             DS->Post();
             editPrg(DS);
         },
         {"Name 1", "PRG", "Name 3"}},
        {"Post; Next; Edit; Code := C; Post",
         [](TDataSet* DS) {
             DS->Post();
             DS->Next();
             DS->Edit();
             DS->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("C"));
             DS->Post();
         },
         {"Name 1", "typed", "Name 3"}},
        {"controls off inside: Cancel; Next; Edit; Post",
         [](TDataSet* DS) {
             DS->DisableControls();
             DS->Cancel();
             DS->Next();
             DS->Edit();
             DS->Post();
             DS->EnableControls();
         },
         {"Name 1", "Name 2", "Name 3"}},
    };
    const std::vector<ProgramAfterTyping> onInsert = {
        {"Cancel; Edit; Name := PRG",
         [&](TDataSet* DS) {
             DS->Cancel();
             editPrg(DS);
         },
         {"Name 1", "Name 2", "PRG"}},
        {"Cancel; Append; ID := 5; Post",
         [](TDataSet* DS) {
             DS->Cancel();
             DS->Append();
             DS->FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
             DS->Post();
         },
         {"Name 1", "Name 2", "Name 3", ""}},
        {"Post; Edit; Name := PRG",
         [&](TDataSet* DS) {
             DS->Post();
             editPrg(DS);
         },
         {"Name 1", "Name 2", "Name 3", "PRG"}},
        {"Post; Prior; Edit; Post", [](TDataSet* DS) {
             DS->Post();
             DS->Prior();
             DS->Edit();
             DS->Post();
         },
         {"Name 1", "Name 2", "Name 3", "typed"}},
    };
    for (const bool inserting : {false, true})
        for (const bool disabled : {false, true})
            for (const ProgramAfterTyping& p : inserting ? onInsert : onEdit) {
                SCOPED_TRACE(std::string(p.What) + (inserting ? ", a new record" : ", record 2") +
                             (disabled ? ", controls off" : ", controls on"));
                ASSERT_NO_FATAL_FAILURE(TypeIntoNameThenRun(Grid, Table, p, inserting, disabled));
            }
}

// The user drops down record 2's pick list in the Name column and highlights Alpha; the program
// then posts a field of record 2, moves to another record, or a second table over the store
// deletes the record in front or the record itself, or writes record 2 (controls on, off, or off
// until after the pick). The user picks by Enter or by a click on Alpha: Alpha goes into record
// 2's Name unless the program moved away, deleted the record or wrote its Name (whose write wins;
// with controls off until after the pick the grid may take no pick); no other field or record
// changes.
TEST_F(X11IdCodeNameGridTest, PickListChoiceStaysWithItsRecordWhateverTheProgramDoes) {
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Table);
    second->Open();
    const auto snapshot = [&] {
        std::vector<std::vector<String>> rows;
        second->DisableControls();
        for (second->First(); !second->Eof(); second->Next())
            rows.push_back({second->FieldByName(QStringLiteral("ID"))->AsString(),
                            second->FieldByName(QStringLiteral("Code"))->AsString(),
                            second->FieldByName(QStringLiteral("Name"))->AsString()});
        second->EnableControls();
        return rows;
    };
    const auto write = [](TDataSet* DS, const char* Field, const char* Value) {
        DS->Edit();
        DS->FieldByName(QString::fromLatin1(Field))->SetAsString(QString::fromLatin1(Value));
        DS->Post();
    };
    const auto toRecord = [](TDataSet* DS, int Id) {
        return [DS, Id] { ASSERT_TRUE(DS->Locate(QStringLiteral("ID"), Id, {})); };
    };
    const auto off = [this](const std::function<void()>& F) {
        return [this, F] {
            Table->DisableControls();
            F();
            Table->EnableControls();
        };
    };
    const auto offUntilPicked = [this](const std::function<void()>& F) {
        return [this, F] {
            Table->DisableControls();
            F();
        };
    };
    const auto postCode = [&] { write(Table, "Code", "P"); };
    const auto postName = [&] { write(Table, "Name", "Program's"); };
    const auto next = [this] { Table->Next(); };
    const auto secondDeletes = [&](int Id) {
        return [&, Id] {
            toRecord(second, Id)();
            second->Delete();
        };
    };
    struct Case {
        const char* What;
        std::function<void()> Program;
        bool OffUntilPicked;
        const char* Code2; // record 2's Code and Name after the pick; nullptr: record 2 deleted
        const char* Name2;
        bool FirstGone = false;
    };
    const Case cases[] = {
        {"no program", [] {}, false, "B", "Alpha"},
        {"the program posts Code", postCode, false, "P", "Alpha"},
        {"the program posts Code, controls off", off(postCode), false, "P", "Alpha"},
        {"the program posts Code, controls off until after the pick", offUntilPicked(postCode), true, "P", "Alpha"},
        {"the program posts Name", postName, false, "B", "Program's"},
        {"the program posts Name, controls off", off(postName), false, "B", "Program's"},
        {"the program posts Name, controls off until after the pick", offUntilPicked(postName), true, "B",
         "Program's"},
        {"Next", next, false, "B", "Name 2"},
        {"a Locate of record 1", toRecord(Table, 1), false, "B", "Name 2"},
        {"Next, controls off", off(next), false, "B", "Name 2"},
        {"Next, controls off until after the pick", offUntilPicked(next), true, "B", "Name 2"},
        {"the second table deletes record 1 in front", secondDeletes(1), false, "B", "Alpha", true},
        {"the second table deletes record 1 in front, controls off until after the pick",
         offUntilPicked(secondDeletes(1)), true, "B", "Alpha", true},
        {"the second table deletes record 2", secondDeletes(2), false, nullptr, nullptr},
        {"the second table deletes record 2, controls off until after the pick", offUntilPicked(secondDeletes(2)),
         true, nullptr, nullptr},
        {"the second table posts record 2's Code",
         [&] {
             toRecord(second, 2)();
             write(second, "Code", "S");
         },
         false, "S", "Alpha"},
        {"the second table posts record 2's Name",
         [&] {
             toRecord(second, 2)();
             write(second, "Name", "Second's");
         },
         false, "B", "Second's"},
    };
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        Grid->Columns()->Columns(2)->PickList()->Add(QString::fromLatin1(p));
    for (const bool byClick : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (byClick ? ", a click" : ", Enter"));
            LayThreeRecordsAnew(second);
            TDBAxisGridInplaceEdit* editor = nullptr;
            ASSERT_NO_FATAL_FAILURE(DropDownRecordTwosNameList(editor));
            const auto listOpen = [&] {
                editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
                return editor && editor->ListVisible();
            };
            auto* list = dynamic_cast<TPopupListboxEh*>(editor->ActiveList());
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->ItemIndex(), 0);
            c.Program();
            Settle();
            if (listOpen()) {
                if (c.FirstGone && !c.OffUntilPicked) {
                    // Record 2 moved up to the first row: its editor stands there, shown.
                    const TRect at = Grid->CellRect(2 + Grid->IndicatorOffset(), Grid->TopRow());
                    EXPECT_EQ(Grid->Row(), Grid->TopRow());
                    EXPECT_TRUE(IsWindowVisible(editor->Handle()));
                    EXPECT_TRUE(editor->Top() >= at.Top && editor->Top() < at.Bottom)
                        << editor->Top() << " not in " << at.Top << ".." << at.Bottom;
                }
                if (byClick) {
                    list = dynamic_cast<TPopupListboxEh*>(editor->ActiveList());
                    ASSERT_NE(list, nullptr);
                    const TRect r = list->ItemRect(0);
                    Click(list, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
                } else {
                    Key("Return");
                }
                EXPECT_TRUE(WaitUntil([&] { return !listOpen(); }));
            }
            Settle();
            if (c.OffUntilPicked) Table->EnableControls();
            Settle();
            Grid->SetEditorMode(false);
            Table->CheckBrowseMode();
            std::vector<std::vector<String>> expected;
            for (int i = 1; i <= 3; ++i) {
                if (i == 1 && c.FirstGone) continue;
                if (i == 2 && !c.Code2) continue;
                expected.push_back({QString::number(i), i == 2 ? QString::fromLatin1(c.Code2) : QStringLiteral("B"),
                                    i == 2 ? QString::fromLatin1(c.Name2) : QStringLiteral("Name %1").arg(i)});
            }
            auto unpicked = expected;
            for (auto& r : unpicked)
                if (r[0] == QStringLiteral("2") && r[2] == QStringLiteral("Alpha")) r[2] = QStringLiteral("Name 2");
            const auto now = snapshot();
            // With controls off the grid may take no pick at all; it never takes one elsewhere.
            if (!(c.OffUntilPicked && now == unpicked)) EXPECT_EQ(now, expected);
        }
}

// Record 2's pick list is open when a second table over the store deletes the record in front of
// it or inserts one there: the editor goes along to the record's new row, and the list with it,
// still right under the editor (not left over a row that now shows another record, or over the
// editor itself). Enter then puts the highlighted choice into record 2's Name.
TEST_F(X11IdCodeNameGridTest, OpenPickListGoesAlongWithItsEditorWhenItsRecordChangesRow) {
    auto* second = Create<TMemTableEh>(Form);
    second->SetExternalMemData(Table);
    const auto nameOf = [&](int Id) {
        return second->Locate(QStringLiteral("ID"), Id, {}) ? second->FieldByName(QStringLiteral("Name"))->AsString()
                                                              : QStringLiteral("(gone)");
    };
    struct Case {
        const char* What;
        std::function<void()> Program;
        int RowShift; // rows record 2 moves by
    };
    const Case cases[] = {
        {"the second table deletes record 1",
         [&] {
             ASSERT_TRUE(second->Locate(QStringLiteral("ID"), 1, {}));
             second->Delete();
         },
         -1},
        {"the second table inserts a record in front",
         [&] {
             second->First();
             second->Insert();
             second->FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
             second->Post();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Grid->SetEditorMode(false);
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        for (const char* p : {"Alpha", "Beta", "Gamma"})
            Grid->Columns()->Columns(2)->PickList()->Add(QString::fromLatin1(p));
        LayThreeRecordsAnew(second);
        TDBAxisGridInplaceEdit* editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(DropDownRecordTwosNameList(editor));
        TWinControl* list = editor->ActiveList();
        const int rowBefore = Grid->Row();
        const TPoint editorAt = editor->ClientToScreen({0, 0});
        const TPoint gap{list->Left() - editorAt.X, list->Top() - editorAt.Y};
        c.Program();
        Settle();
        ASSERT_TRUE(editor->ListVisible());
        ASSERT_TRUE(IsWindowVisible(editor->Handle()));
        EXPECT_EQ(Grid->Row(), rowBefore + c.RowShift);
        const TPoint now = editor->ClientToScreen({0, 0});
        EXPECT_EQ(now.Y > editorAt.Y, c.RowShift > 0);
        // The list stands under its editor as it did when it dropped down.
        EXPECT_EQ(list->Left() - now.X, gap.X) << "list at x " << list->Left() << ", editor at x " << now.X;
        EXPECT_EQ(list->Top() - now.Y, gap.Y) << "list at y " << list->Top() << ", editor at y " << now.Y;
        Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return !editor->ListVisible(); }));
        Grid->SetEditorMode(false);
        Table->CheckBrowseMode();
        EXPECT_EQ(nameOf(2), QStringLiteral("Alpha"));
        EXPECT_EQ(nameOf(3), QStringLiteral("Name 3"));
    }
}

// Record 2's Name holds the same text as its Code ("B") when the user drops down the Name pick
// list and highlights Alpha; the program then makes Code, or the other column with that text, the
// current column. Enter or a click on Alpha never puts the choice into Code: it goes into Name, or
// nowhere when the move closed the list, and a list left open stands under the Name cell's
// editor.
TEST_F(X11IdCodeNameGridTest, PickListAnswerNeverLandsInTheColumnTheProgramMovedTo) {
    TField* code = Table->FieldByName(QStringLiteral("Code"));
    TField* name = Table->FieldByName(QStringLiteral("Name"));
    TDBGridColumnsEh* columns = Grid->Columns();
    struct Case {
        const char* What;
        std::function<void()> Program;
        bool CodeHasAList, ByClick;
    };
    const auto toCode = [this] { Grid->SetSelectedIndex(1); };
    const auto codeBehindName = [columns] { columns->Columns(1)->SetIndex(2); };
    const auto nameInFrontOfCode = [columns] { columns->Columns(2)->SetIndex(1); };
    const auto nameBoundToCode = [columns] { columns->Columns(2)->SetFieldName(QStringLiteral("Code")); };
    const Case cases[] = {
        {"Code made current, Enter", toCode, false, false},
        {"Code made current, a click", toCode, false, true},
        {"Code made current, Enter, Code has a pick list too", toCode, true, false},
        {"Code made current, a click, Code has a pick list too", toCode, true, true},
        {"Code moved behind Name, Enter", codeBehindName, false, false},
        {"Code moved behind Name, a click, Code has a pick list too", codeBehindName, true, true},
        {"Name moved in front of Code, Enter", nameInFrontOfCode, false, false},
        {"Name moved in front of Code, a click, Code has a pick list too", nameInFrontOfCode, true, true},
        {"the Name column bound to Code, Enter", nameBoundToCode, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Grid->SetEditorMode(false);
        Table->Cancel();
        columns->SetState(csDefault);
        columns->SetState(csCustomized);
        for (const char* p : {"Alpha", "Beta", "Gamma"})
            columns->Columns(2)->PickList()->Add(QString::fromLatin1(p));
        if (c.CodeHasAList) columns->Columns(1)->PickList()->Add(QStringLiteral("Other"));
        Table->First();
        Table->Next();
        Table->Edit();
        name->SetAsString(QStringLiteral("B"));
        Table->Post();
        Grid->SetFocus();
        Settle();
        const QPoint cell = ShownCell(Grid, 2, 1);
        Click(Grid, cell);
        auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
        if (!editor || !IsWindowVisible(editor->Handle())) Click(Grid, cell);
        ASSERT_TRUE(WaitUntil([&] {
            editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
            return editor && IsWindowVisible(editor->Handle());
        }));
        ASSERT_EQ(Grid->SelectedIndex(), 2);
        Key("alt+Down");
        ASSERT_TRUE(WaitUntil([&] { return editor->ListVisible(); }));
        Key("Down");
        auto* list = dynamic_cast<TPopupListboxEh*>(editor->ActiveList());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->ItemIndex(), 0);
        c.Program();
        Settle();
        if (editor->ListVisible() && editor->ActiveList() == list) {
            // Still the Name cell's list: its editor stands over Name, the list under it.
            int nameAt = 0;
            while (nameAt < columns->Count() && columns->Columns(nameAt)->FieldName() != QStringLiteral("Name"))
                ++nameAt;
            if (nameAt < columns->Count()) {
                const TRect nameCell = Grid->CellRect(nameAt + Grid->IndicatorOffset(), Grid->Row());
                EXPECT_EQ(editor->Left(), nameCell.Left) << "the list's editor left the Name cell";
            } else {
                ADD_FAILURE() << "the list stays open over a cell that no longer shows Name";
            }
            if (c.ByClick) {
                const TRect r = list->ItemRect(0);
                Click(list, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            } else {
                Key("Return");
            }
            EXPECT_TRUE(WaitUntil([&] { return !editor->ListVisible(); }));
        } else if (editor->ListVisible()) {
            Key("Escape");
            EXPECT_TRUE(WaitUntil([&] { return !editor->ListVisible(); }));
        }
        Settle();
        EXPECT_TRUE(Grid->Focused() || editor->Focused()) << "the focus left the grid";
        Grid->SetEditorMode(false);
        Table->CheckBrowseMode();
        ASSERT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
        EXPECT_EQ(code->AsString(), QStringLiteral("B"));
        EXPECT_TRUE(name->AsString() == QStringLiteral("B") || name->AsString() == QStringLiteral("Alpha"))
            << name->AsString().toStdString();
    }
}
