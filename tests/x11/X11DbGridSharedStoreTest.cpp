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
            Grid->HideEditor();
            Table->EmptyTable();
            for (int i = 1; i <= 3; ++i)
                Table->AppendRecord(
                    {Variant(i), Variant(QStringLiteral("B")), Variant(QStringLiteral("Name %1").arg(i))});
            Table->First();
            Grid->SetFocus();
            Settle();
            Click(Grid, ShownCell(Grid, 2, 1));
            ASSERT_TRUE(
                WaitUntil([&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == 2; }));
            Key("F2");
            Key("ctrl+a");
            Type(QStringLiteral("typed"));
            ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsEdit; }));

            if (disabled) Table->DisableControls();
            p.Run(Table);
            if (disabled) Table->EnableControls();
            Settle();
            // Whatever the grid still holds is written now, if it holds anything.
            Table->CheckBrowseMode();
            std::vector<QString> names;
            Table->DisableControls();
            for (Table->First(); !Table->Eof(); Table->Next())
                names.push_back(name(Table)->AsString());
            Table->EnableControls();
            EXPECT_EQ(names, p.Names);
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
                Grid->HideEditor();
                Table->Cancel();
                Table->EmptyTable();
                for (int i = 1; i <= 3; ++i)
                    Table->AppendRecord(
                        {Variant(i), Variant(QStringLiteral("B")), Variant(QStringLiteral("Name %1").arg(i))});
                Table->First();
                if (inserting) {
                    Table->Append();
                    Table->FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
                }
                Grid->SetFocus();
                Settle();
                Click(Grid, ShownCell(Grid, 2, inserting ? 3 : 1));
                ASSERT_TRUE(WaitUntil([&] {
                    return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == (inserting ? 4 : 2);
                }));
                Key("F2");
                Key("ctrl+a");
                Type(QStringLiteral("typed"));
                ASSERT_TRUE(WaitUntil([&] { return Table->State() == (inserting ? dsInsert : dsEdit); }));
                ASSERT_EQ(Grid->InplaceEditor()->Text(), QStringLiteral("typed"));

                if (disabled) Table->DisableControls();
                p.Run(Table);
                if (disabled) Table->EnableControls();
                Settle();
                // Whatever the grid still holds is written now, if it holds anything.
                Table->CheckBrowseMode();
                std::vector<QString> names;
                Table->DisableControls();
                for (Table->First(); !Table->Eof(); Table->Next())
                    names.push_back(name(Table)->AsString());
                Table->EnableControls();
                EXPECT_EQ(names, p.Names);
            }
}
