// Records put in and taken out of a grouped data grid by its user: the Insert key on a record row
// starts a record in that row's group, Ctrl+Delete on a record row deletes it after the question.
// Tables are filled before the grid is grouped, or record by record into the shown grouped grid.
// The test build keeps the group tree's own checks on (every insert, delete and footer change is
// checked against a fresh walk and a full footer pass), so any step the tree gets wrong stops here.

#include "XInput.h"
#include "X11DbGridFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Guarded.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

using namespace xinput;

namespace {

// A shown grid over ID (integer), Grp (text of 4) and V (integer), grouped by Grp with every
// group open, and a group footer summing V.
class X11GroupedGridEdit : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    struct Case {
        int Records;
        bool FilledFirst;
    };

    // FilledFirst: the records are in the table before the grid is grouped; else they are
    // appended one by one to the shown, grouped grid.
    void Make(int Records, bool FilledFirst) {
        ShowForm(520, 340);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Grp"), ftString, 4);
        Table->FieldDefs()->Add(QStringLiteral("V"), ftInteger);
        Table->CreateDataSet();
        auto fill = [&] {
            for (int i = 1; i <= Records; ++i)
                Table->AppendRecord({Variant(i), Variant(QStringLiteral("G%1").arg(i % 3)), Variant(i)});
        };
        if (FilledFirst) fill();
        const DbGridOnForm g = PlaceGridOver(Form, Table, 500, 320);
        Grid = g.Grid;
        for (const char* f : {"ID", "Grp", "V"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        TDBGridEhDataGroupsEh* groups = Grid->DataGrouping();
        groups->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(1));
        TGridDataGroupFooterEh* footer = groups->Footers()->Add();
        footer->ColumnItems()->Item(2)->SetValueType(gfvSumEh);
        footer->SetVisible(true);
        groups->SetDefaultStateExpanded(true);
        groups->SetActive(true);
        Grid->SetFocus();
        Settle();
        if (!FilledFirst) {
            fill();
            Settle();
        }
    }
    // As the fixture's tear-down does, before the next size's form comes up at the same place.
    void CloseForm() {
        MoveTo(Form, {Form->ClientWidth() - 1, Form->ClientHeight() - 1});
        delete Form;
        Form = nullptr;
        Settle();
    }
    TGridGroupDataTreeEh* Tree() { return Grid->DataGrouping()->GroupDataTree(); }
    // Clicks the V cell of the first record row of the first group (data row 1, under the
    // group's row) and answers its record's ID.
    int ClickFirstRecordRow() {
        Click(Grid, ShownCell(Grid, 2, 1));
        EXPECT_TRUE(WaitUntil([&] {
            TGroupDataTreeNodeEh* cur = Grid->CurGroupDataNode();
            return cur && cur->NodeType() == dntDataSetRecordEh;
        }));
        return Table->FieldByName(QStringLiteral("ID"))->AsInteger();
    }
    void ExpectInStep(const char* When) {
        SCOPED_TRACE(When);
        String problem;
        EXPECT_TRUE(Tree()->CheckConsistency(&problem)) << problem.toStdString();
        EXPECT_TRUE(Grid->CheckDataConsistency());
        // The grand total is the sum of V over the records.
        int sum = 0;
        for (Table->First(); !Table->Eof(); Table->Next())
            sum += Table->FieldByName(QStringLiteral("V"))->AsInteger();
        const Variant total = Tree()->Root()->GetFooterItem(0)->GetFooterValues(2);
        EXPECT_EQ(total.IsNull() ? 0 : total.AsInteger(), sum);
    }
};

TEST_F(X11GroupedGridEdit, InsertKeyOnARecordRowStartsARecordInItsGroup) {
    const Case cases[] = {{1, true}, {2, true}, {9, true}, {70, true}, {1, false}, {2, false}, {70, false}};
    for (const Case& c : cases) {
        const int records = c.Records;
        SCOPED_TRACE(testing::Message() << records << (c.FilledFirst ? " filled first" : " filled after"));
        Make(records, c.FilledFirst);
        ClickFirstRecordRow();
        const String group = Table->FieldByName(QStringLiteral("Grp"))->AsString();
        Key("Insert");
        ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
        EXPECT_EQ(Table->FieldByName(QStringLiteral("Grp"))->AsString(), group);
        Table->FieldByName(QStringLiteral("ID"))->SetAsInteger(1000);
        Table->FieldByName(QStringLiteral("V"))->SetAsInteger(5);
        Table->Post();
        Settle();
        EXPECT_EQ(Table->RecordCount(), records + 1);
        ExpectInStep("after the insert");
        CloseForm();
    }
}

TEST_F(X11GroupedGridEdit, CtrlDeleteOnARecordRowDeletesItAfterTheQuestion) {
    const Case cases[] = {{2, true},  {9, true},  {70, true},  {300, true},
                          {2, false}, {9, false}, {70, false}, {300, false}};
    for (const Case& c : cases) {
        const int records = c.Records;
        SCOPED_TRACE(testing::Message() << records << (c.FilledFirst ? " filled first" : " filled after"));
        Make(records, c.FilledFirst);
        const int id = ClickFirstRecordRow();
        // The question runs its own loop inside the key: a timer answers it once it shows.
        bool asked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isVisible() || !box->isActiveWindow()) return;
            poll.stop();
            asked = true;
            Key("Return");
        }));
        poll.start();
        Key("ctrl+Delete");
        EXPECT_TRUE(WaitUntil([&] { return Table->RecordCount() == records - 1; }));
        poll.stop();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(Table->Locate(QStringLiteral("ID"), Variant(id), TLocateOptions()));
        ExpectInStep("after the delete");
        CloseForm();
    }
}

} // namespace

// Escape on a record begun with Insert on the last record row of a group drops it, and the
// current row goes back to a record row of the table's cursor.
TEST_F(X11GroupedGridEdit, EscapeDropsARecordInsertedOnTheLastRowOfAGroup) {
    Make(9, true);
    ClickFirstRecordRow();
    Key("Down");
    Key("Down");
    ASSERT_TRUE(WaitUntil(
        [&] { return Grid->CurGroupDataNode() && Grid->CurGroupDataNode()->RecordNodeLastInGroup(); }));
    const int id = Table->FieldByName(QStringLiteral("ID"))->AsInteger();
    Key("Insert");
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsInsert; }));
    Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return Table->State() == dsBrowse; }));
    EXPECT_EQ(Table->RecordCount(), 9);
    TGroupDataTreeNodeEh* cur = Grid->CurGroupDataNode();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->NodeType(), dntDataSetRecordEh);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), id);
    ExpectInStep("after the escape");
}
