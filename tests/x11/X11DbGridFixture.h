#pragma once
// The data grids the X tests drive: a memory table (ID, Name and Qty, or ID, Code and Name) and
// a data grid over it, placed on the test's form.

#include "XInput.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/WinApi.h"

#include <QPoint>
#include <QString>

#include <functional>

namespace xinput {

struct DbGridOnForm {
    TMemTableEh* Table = nullptr;
    TDataSource* Source = nullptr;
    TDBGridEh* Grid = nullptr;
};

// A grid of Width x Height at (10, 10) of the form over the table, which is on its first record.
inline DbGridOnForm PlaceGridOver(TForm* Form, TMemTableEh* Table, int Width, int Height) {
    DbGridOnForm g;
    g.Table = Table;
    g.Table->First();
    g.Source = new TDataSource(Form);
    g.Source->SetDataSet(g.Table);
    g.Grid = Create<TDBGridEh>(Form);
    g.Grid->SetParent(Form);
    g.Grid->SetBounds(10, 10, Width, Height);
    g.Grid->SetDataSource(g.Source);
    return g;
}

// Names are "Name n" unless Name gives another for record n (from 1).
inline DbGridOnForm PlaceIdNameQtyGrid(TForm* Form, int Records,
                                       const std::function<String(int)>& Name = {}) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
    table->CreateDataSet();
    for (int i = 1; i <= Records; ++i)
        table->AppendRecord(
            {Variant(i), Variant(Name ? Name(i) : QStringLiteral("Name %1").arg(i)), Variant(i % 7)});
    return PlaceGridOver(Form, table, 500, 320);
}

// Appends records 1 to 3 of the ID, Code, Name table: ID n, Code "B", Name "Name n".
inline void AppendIdCodeNameRecords(TMemTableEh* Table) {
    for (int i = 1; i <= 3; ++i)
        Table->AppendRecord(
            {Variant(i), Variant(QStringLiteral("B")), Variant(QStringLiteral("Name %1").arg(i))});
}

// Three records: ID n, Code "B" (a text column the tests may give a key list), Name "Name n".
inline DbGridOnForm PlaceIdCodeNameGrid(TForm* Form) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    table->CreateDataSet();
    AppendIdCodeNameRecords(table);
    return PlaceGridOver(Form, table, 400, 180);
}

// Opens the editor of the column's cell (from 0) on the first data row with two clicks, the
// first choosing the cell; the editor once it shows, or nullptr.
inline TInplaceEdit* OpenTopRowEditor(TDBGridEh* Grid, int Column) {
    const TRect rc = Grid->CellRect(Column + Grid->IndicatorOffset(), Grid->TopDataOffset());
    const QPoint at{(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
    Click(Grid, at);
    Click(Grid, at);
    const bool shown = WaitUntil([&] {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    });
    return shown ? Grid->InplaceEditor() : nullptr;
}

// The middle of the cell of the column (from 0) on the data row (from 0) as the grid shows it
// now: the rows count from the first one scrolled into view.
inline QPoint ShownCell(TDBGridEh* Grid, int Column, int DataRow) {
    const TRect rc = Grid->CellRect(Column + Grid->IndicatorOffset(), DataRow + Grid->TopRow());
    return {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2};
}

} // namespace xinput

// A test whose form shows a focused grid over PlaceIdCodeNameGrid's three records.
class X11IdCodeNameGridTest : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 200);
        const xinput::DbGridOnForm g = xinput::PlaceIdCodeNameGrid(Form);
        Table = g.Table;
        Grid = g.Grid;
        Grid->SetFocus();
        xinput::Settle();
    }

    // Lays the three records anew and puts the focused grid on the first: the grid leaves its
    // editor and the table its edit first; a second table over the store, if given, is closed
    // meanwhile and opened again.
    void LayThreeRecordsAnew(TMemTableEh* Second = nullptr) {
        Grid->SetEditorMode(false);
        Table->Cancel();
        if (Second) Second->Close();
        Table->EmptyTable();
        xinput::AppendIdCodeNameRecords(Table);
        if (Second) Second->Open();
        Table->First();
        Grid->SetFocus();
        xinput::Settle();
    }

    // From the first record shown on the first row: opens record 2's Name editor with two clicks
    // (the first moves to the record), drops the cell's list down by Alt+Down and highlights its
    // first item by Down. Editor is then the grid's editor with its list open.
    void DropDownRecordTwosNameList(TDBAxisGridInplaceEdit*& Editor) {
        const QPoint cell = xinput::ShownCell(Grid, 2, 1);
        xinput::Click(Grid, cell);
        ASSERT_TRUE(
            xinput::WaitUntil([&] { return Table->FieldByName(QStringLiteral("ID"))->AsInteger() == 2; }));
        xinput::Click(Grid, cell);
        Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
        ASSERT_TRUE(xinput::WaitUntil([&] { return Editor && IsWindowVisible(Editor->Handle()); }));
        xinput::Key("alt+Down");
        ASSERT_TRUE(xinput::WaitUntil([&] {
            Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor());
            return Editor && Editor->ListVisible();
        }));
        xinput::Key("Down");
        ASSERT_NE(Editor->ActiveList(), nullptr);
    }
};
