// Editing rules of the axis grid's cells, with keys from the real keyboard: free text in a key
// list and cells that the cell-parameter hook opens.

#include "XInput.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Clipbrd.h"

using namespace xinput;

namespace {

// A data grid over three records: ID, Code (a key list shown as words), Name.
class X11AxisGrid : public XInputTest {
protected:
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(420, 200);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            Table->AppendRecord(
                {Variant(i), Variant(QStringLiteral("B")), Variant(QStringLiteral("Name %1").arg(i))});
        Table->First();
        auto* source = new TDataSource(Form);
        source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 400, 180);
        Grid->SetDataSource(source);
        Grid->SetFocus();
        Settle();
    }
    TColumnEh* Column(int i) { return Grid->Columns()->Columns(i); }
    void OpenEditor(int column) {
        const TRect rc = Grid->CellRect(column + Grid->IndicatorOffset(), Grid->TopDataOffset());
        Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
        Click(Grid, {(rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2});
        ASSERT_TRUE(WaitUntil([&] {
            TInplaceEdit* e = Grid->InplaceEditor();
            return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
        }));
    }
    String EditorText() { return Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String(); }
};

} // namespace

// With OnNotInList the key list takes free text, and Delete edits it like any text.
TEST_F(X11AxisGrid, DeleteInAKeyListWithNotInListDeletesTheNextCharacter) {
    TColumnEh* code = Column(1);
    for (const char* k : {"A", "B", "C"})
        code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        code->PickList()->Add(QString::fromLatin1(p));
    code->OnNotInList = TColumnNotInListEventEh::Callable([](TObject*, const String&, bool&) {});
    OpenEditor(1);
    ASSERT_EQ(EditorText(), QStringLiteral("Beta"));
    Key("Home");
    Key("Right");
    Key("Delete");
    EXPECT_TRUE(WaitUntil([&] { return EditorText() == QStringLiteral("Bta"); }))
        << EditorText().toStdString();
    Key("shift+End");
    Key("Delete");
    EXPECT_TRUE(WaitUntil([&] { return EditorText() == QStringLiteral("B"); })) << EditorText().toStdString();
    Key("Escape");
    Key("Escape");
    Settle();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("B"));
}

// A read-only column whose cell hook leaves its cell editable takes typing. The columns are the
// grid's own, so the read-only setting stays on the column and the field stays writable.
TEST_F(X11AxisGrid, CellHookOpensAReadOnlyColumn) {
    Grid->Columns()->SetState(csCustomized);
    TColumnEh* name = Column(2);
    name->SetReadOnly(true);
    name->SetOnGetCellParams(TColumnEh::TGetColCellParamsEventEh::Callable(
        [](TColumnEh*, bool EditMode, TAxisColCellParamsEh* Params) {
            if (EditMode) Params->SetReadOnly(false);
        }));
    OpenEditor(2);
    Key("ctrl+a");
    Type(QStringLiteral("Typed"));
    ASSERT_TRUE(WaitUntil([&] { return EditorText() == QStringLiteral("Typed"); }))
        << EditorText().toStdString();
    Key("Return");
    Settle();
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Typed"));
}

// A key list takes pasted text only as the start of one of its values: "ab" completes to "Abc"
// with the rest selected, "zz" begins none and changes nothing. Without OnNotInList, Backspace
// there only moves the caret back.
TEST_F(X11AxisGrid, KeyListTakesPasteAndBackspaceAsListValues) {
    TColumnEh* code = Column(1);
    for (const char* k : {"A", "B", "C"})
        code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Abc", "Beta", "Gamma"})
        code->PickList()->Add(QString::fromLatin1(p));
    OpenEditor(1);
    ASSERT_EQ(EditorText(), QStringLiteral("Beta"));
    TInplaceEdit* e = Grid->InplaceEditor();
    Key("End");
    Key("BackSpace");
    EXPECT_EQ(EditorText(), QStringLiteral("Beta"));
    EXPECT_EQ(e->SelStart(), 3);
    EXPECT_EQ(e->SelLength(), 0);

    Key("Home");
    Key("shift+End");
    Clipboard()->SetAsText(QStringLiteral("ab"));
    Key("ctrl+v");
    EXPECT_EQ(EditorText(), QStringLiteral("Abc"));
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(e->SelLength(), 1);
    Key("Home");
    Key("shift+End");
    Clipboard()->SetAsText(QStringLiteral("zz"));
    Key("shift+Insert");
    EXPECT_EQ(EditorText(), QStringLiteral("Abc"));
    Key("Return");
    Settle();
    Table->CheckBrowseMode();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("A"));
}

// A cell whose text is longer than its field opens whole; typing cannot make it longer.
TEST_F(X11AxisGrid, LongerTextOpensWhole) {
    Table->FieldByName(QStringLiteral("Code"))->OnGetText = TFieldGetTextEvent::Callable(
        [](TField* f, String& Text, bool) { Text = f->AsString() + QStringLiteral("-much-longer"); });
    OpenEditor(1);
    EXPECT_EQ(EditorText(), QStringLiteral("B-much-longer"));
    EXPECT_EQ(Grid->InplaceEditor()->MaxLength(), 10);
    Key("End");
    Type(QStringLiteral("xyz"));
    EXPECT_EQ(EditorText(), QStringLiteral("B-much-longer"));
}

// A key the cell refuses (nothing more fits into a text longer than its field) changes nothing:
// leaving the cell keeps the value instead of writing the shown text cut to the field's size.
TEST_F(X11AxisGrid, RefusedKeyLeavesTheValueAsItWas) {
    Table->FieldByName(QStringLiteral("Code"))->OnGetText = TFieldGetTextEvent::Callable(
        [](TField* f, String& Text, bool) { Text = f->AsString() + QStringLiteral("-much-longer"); });
    OpenEditor(1);
    ASSERT_EQ(EditorText(), QStringLiteral("B-much-longer"));
    Key("End");
    Type(QStringLiteral("x"));
    ASSERT_EQ(EditorText(), QStringLiteral("B-much-longer"));
    Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return Table->RecNo() == 2; }));
    Table->CheckBrowseMode();
    Table->First();
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("B"));
}
