// Editing rules of the axis grid's cells, with keys from the real keyboard: free text in a key
// list, cells that the cell-parameter hook opens, refused keys and the program's changes while
// the user types.

#include "X11DbGridFixture.h"
#include "grids/AxisGridFixture.h"

#include "platform/ui/Guarded.h"
#include "lib/dbgrid/DBGridEh.h"
#include "lib/tools/CalculatorEh.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Themes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace xinput;

namespace {

// A data grid over three records: ID, Code (a key list shown as words), Name.
class X11AxisGrid : public X11IdCodeNameGridTest {
protected:
    TColumnEh* Column(int i) { return Grid->Columns()->Columns(i); }
    void OpenEditor(int column) { ASSERT_TRUE(OpenTopRowEditor(Grid, column)); }
    String EditorText() { return Grid->InplaceEditor() ? Grid->InplaceEditor()->Text() : String(); }
    // Column 1 as a key list (A, B, C shown as Alpha, Beta, Gamma) that takes free text.
    TColumnEh* FreeTextKeyListColumn() {
        TColumnEh* code = Column(1);
        for (const char* k : {"A", "B", "C"})
            code->KeyList()->Add(QString::fromLatin1(k));
        for (const char* p : {"Alpha", "Beta", "Gamma"})
            code->PickList()->Add(QString::fromLatin1(p));
        code->OnNotInList = TColumnNotInListEventEh::Callable([](TObject*, const String&, bool&) {});
        return code;
    }
};

} // namespace

// With OnNotInList the key list takes free text, and Delete edits it like any text.
TEST_F(X11AxisGrid, DeleteInAKeyListWithNotInListDeletesTheNextCharacter) {
    FreeTextKeyListColumn();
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

namespace {

// The axis grid itself (the tests' stand-in for a grid built on it, editing its records) over
// three records of ID, Name, Amount (an integer), Flag and Code (a column mask of two digits).
class X11AxisGridCells : public XInputTest {
protected:
    std::unique_ptr<AxisTable> Data; // outlives the form, freed after the test's TearDown
    TTestAxisGrid* Grid = nullptr;
    enum { kName = 2, kAmount = 3, kCode = 5 }; // grid columns
    void SetUp() override {
        XInputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShowForm(520, 200);
        Data = std::make_unique<AxisTable>(3);
        Grid = Create<TTestAxisGrid>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(10, 10, 500, 180);
        Grid->SetDataSource(Data->DS);
        Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
        TAxisBarEh* code = Grid->AxisBars()->AxisBar(kCode - 1);
        code->SetEditMask(QStringLiteral("00;1;_"));
        code->SetWordWrap(false); // Down leaves the cell rather than moving between lines
        Grid->SyncToData();
        Grid->SetFocus();
        Settle();
    }
    bool EditorShown() {
        TInplaceEdit* e = Grid->InplaceEditor();
        return e && e->HandleAllocated() && IsWindowVisible(e->Handle());
    }
    String EditorText() { return EditorShown() ? Grid->InplaceEditor()->Text() : String(); }
};

} // namespace

// A key the closed cell refuses (a letter in an integer, a character its mask refuses) leaves
// the record in browse state and unmarked; leaving the row keeps the values.
TEST_F(X11AxisGridCells, RefusedKeyOnAClosedCellChangesNothing) {
    for (const auto& [col, key] : {std::pair{int(kAmount), "x"}, std::pair{int(kCode), "q"}}) {
        SCOPED_TRACE(key);
        Grid->HideEditor();
        Grid->SetCol(col);
        Settle();
        Type(QString::fromLatin1(key));
        Settle();
        EXPECT_EQ(Data->T->State(), dsBrowse);
        EXPECT_FALSE(Grid->DataLink()->IsModified());
        Key("Down");
        ASSERT_TRUE(WaitUntil([&] { return Data->ID->AsInteger() == 2; }));
        Data->T->First();
        EXPECT_EQ(Data->Amount->AsInteger(), 10);
        EXPECT_EQ(Data->Code->AsString(), QStringLiteral("B"));
    }
}

// The user types into Name; between two keys the program writes Amount and posts: the post
// stores the typed text, the editor keeps it unselected, and typing goes on.
TEST_F(X11AxisGridCells, ProgramChangeOfAnotherFieldKeepsTheTypedText) {
    Grid->SetCol(kName);
    Settle();
    Type(QStringLiteral("Zed"));
    ASSERT_EQ(EditorText(), QStringLiteral("Zed"));
    ASSERT_EQ(Data->T->State(), dsEdit);
    Data->Amount->SetAsInteger(99);
    Data->T->Post();
    Settle();
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Zed"));
    EXPECT_EQ(Data->Amount->AsInteger(), 99);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), QStringLiteral("Zed"));
    EXPECT_EQ(Grid->InplaceEditor()->SelLength(), 0);
    Type(QStringLiteral("s"));
    EXPECT_EQ(EditorText(), QStringLiteral("Zeds"));
}

// The same between DisableControls and EnableControls: the program's post stores the typed
// text; without a post the text stays pending and the next post stores it. Either way the
// editor keeps it unselected.
TEST_F(X11AxisGridCells, ProgramChangeWithControlsDisabledKeepsTheTypedText) {
    for (const bool posting : {true, false}) {
        SCOPED_TRACE(posting ? "posting" : "not posting");
        Grid->HideEditor();
        Data->T->First();
        Grid->SetCol(kName);
        Settle();
        Type(posting ? QStringLiteral("Zed") : QStringLiteral("Yan"));
        ASSERT_EQ(Data->T->State(), dsEdit);
        Data->T->DisableControls();
        Data->Amount->SetAsInteger(posting ? 98 : 99);
        if (posting) Data->T->Post();
        Data->T->EnableControls();
        Settle();
        if (posting) {
            EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Zed"));
        }
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(EditorText(), posting ? QStringLiteral("Zed") : QStringLiteral("Yan"));
        EXPECT_EQ(Grid->InplaceEditor()->SelLength(), 0);
        Data->T->CheckBrowseMode();
        EXPECT_EQ(Data->Name->AsString(), posting ? QStringLiteral("Zed") : QStringLiteral("Yan"));
        EXPECT_EQ(Data->Amount->AsInteger(), posting ? 98 : 99);
    }
}

// Backspace held with Ctrl or Alt is no Backspace: in a key list that takes free text it deletes
// nothing, as in any edit.
TEST_F(X11AxisGrid, BackspaceWithCtrlOrAltInAFreeKeyListDeletesNothing) {
    FreeTextKeyListColumn();
    for (const char* chord : {"ctrl+BackSpace", "ctrl+shift+BackSpace", "alt+BackSpace"}) {
        SCOPED_TRACE(chord);
        Grid->SetEditorMode(false);
        OpenEditor(1);
        ASSERT_EQ(EditorText(), QStringLiteral("Beta"));
        Key("Home");
        Key("Right");
        Key(chord);
        xinput::Settle();
        EXPECT_EQ(EditorText().toStdString(), "Beta");
        Key("Escape");
    }
}

namespace {

// Every route that cuts or clears an editor's selection: the keys and the edit's own menu.
const char* const kCutRoutes[] = {"ctrl+x", "shift+Delete", "edit-cut", "edit-delete"};

void CutOrClear(TControl* Editor, const char* Route) {
    if (std::string(Route).rfind("edit-", 0) == 0)
        ChooseFromContextMenu(Editor, QString::fromLatin1(Route));
    else
        Key(Route);
    Settle();
}

} // namespace

// A part of a key list's value can be neither cut nor cleared, by any route: the cell shows the
// value as it was, the record stays out of edit and keeps its key.
TEST_F(X11AxisGrid, PartOfAKeyListValueIsNeitherCutNorCleared) {
    TColumnEh* code = Column(1);
    for (const char* k : {"A", "B", "C"})
        code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        code->PickList()->Add(QString::fromLatin1(p));
    for (const char* route : kCutRoutes) {
        SCOPED_TRACE(route);
        Grid->SetEditorMode(false);
        OpenEditor(1);
        ASSERT_EQ(EditorText(), QStringLiteral("Beta"));
        Key("Home");
        Key("Right");
        Key("shift+Right");
        Clipboard()->SetAsText(QStringLiteral("clip"));
        CutOrClear(Grid->InplaceEditor(), route);
        EXPECT_EQ(EditorText().toStdString(), "Beta");
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Clipboard()->AsText().toStdString(), "clip");
        Key("Escape");
        Table->CheckBrowseMode();
        EXPECT_EQ(Table->FieldByName(QStringLiteral("Code"))->AsString().toStdString(), "B");
    }
}

// The same in the axis grid's own key-list cell.
TEST_F(X11AxisGridCells, PartOfAKeyListValueIsNeitherCutNorCleared) {
    TAxisBarEh* code = Grid->AxisBars()->AxisBar(kCode - 1);
    code->SetEditMask(String());
    for (const char* k : {"A", "B", "C"})
        code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        code->PickList()->Add(QString::fromLatin1(p));
    for (const char* route : kCutRoutes) {
        SCOPED_TRACE(route);
        Grid->HideEditor();
        Grid->SetCol(kCode);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        ASSERT_EQ(EditorText(), QStringLiteral("Beta"));
        Key("Home");
        Key("Right");
        Key("shift+Right");
        CutOrClear(Grid->InplaceEditor(), route);
        EXPECT_EQ(EditorText().toStdString(), "Beta");
        EXPECT_EQ(Data->T->State(), dsBrowse);
        Grid->HideEditor();
        Data->T->CheckBrowseMode();
        EXPECT_EQ(Data->Code->AsString().toStdString(), "B");
    }
}

// Another program's drop on a cell's editor is a paste as Ctrl+V: it puts the record into edit,
// and leaving the cell stores it. Where Ctrl+V changes nothing (a data source that starts no
// editing) the drop is refused: the other program hears so, and nothing changes.
TEST_F(X11AxisGridCells, AnotherProgramsDropFollowsCtrlV) {
    for (bool autoEdit : {true, false}) {
        SCOPED_TRACE(autoEdit ? "auto edit" : "no auto edit");
        Data->T->First();
        Data->DS->SetAutoEdit(autoEdit);
        Grid->HideEditor();
        Grid->SetCol(kName);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        TInplaceEdit* e = Grid->InplaceEditor();
        const String before = e->Text();
        const String after = autoEdit ? QStringLiteral("x") + before : before;
        const TPoint p = e->ClientToScreen({3, e->Height() / 2});
        const OtherClientDrop r =
            DropFromOtherClient(QPoint(p.X, p.Y), QStringLiteral("x"), QPoint(p.X - 20, p.Y));
        ASSERT_TRUE(r.Ran) << r.Error;
        EXPECT_EQ(r.Accepted, autoEdit);
        EXPECT_EQ(EditorText(), after);
        EXPECT_EQ(Data->T->State(), autoEdit ? dsEdit : dsBrowse);
        Grid->HideEditor();
        Data->T->CheckBrowseMode();
        EXPECT_EQ(Data->Name->AsString(), after);
    }
    Data->DS->SetAutoEdit(true);
}

namespace {

// Keys and pastes that leave a key-list cell (A, B, C shown as Alpha, Beta, Gamma) as it is.
struct TListKeepCase {
    const char* Name;
    const char* Key; // the key the cell holds
    std::function<void(TInplaceEdit*)> Act;
};
std::vector<TListKeepCase> ListKeepCases() {
    return {
        {"the letter of the item shown", "B",
         [](TInplaceEdit* e) {
             e->SelectAll();
             Type(QStringLiteral("b"));
         }},
        {"a letter of no item", "B", [](TInplaceEdit*) { Type(QStringLiteral("z")); }},
        {"the open list's own item taken", "B",
         [](TInplaceEdit*) {
             Key("alt+Down");
             Key("Return");
         }},
        {"Up on the open list's first item", "A",
         [](TInplaceEdit*) {
             Key("alt+Down");
             Key("Up");
             Key("Return");
         }},
        {"a paste of no item", "B",
         [](TInplaceEdit*) {
             Clipboard()->SetAsText(QStringLiteral("zz"));
             Key("ctrl+v");
         }},
    };
}

void AddAlphaBetaGamma(TAxisBarEh* Code) {
    for (const char* k : {"A", "B", "C"})
        Code->KeyList()->Add(QString::fromLatin1(k));
    for (const char* p : {"Alpha", "Beta", "Gamma"})
        Code->PickList()->Add(QString::fromLatin1(p));
}

} // namespace

// Keys and pastes that change nothing in a key-list cell leave the record out of edit and the
// key as it was: the item shown typed or taken from the list again, a step before the first item,
// a letter or a paste that names no item.
TEST_F(X11AxisGrid, NothingToChangeInAKeyListCellLeavesTheRecordOutOfEdit) {
    AddAlphaBetaGamma(Column(1));
    TField* code = Table->FieldByName(QStringLiteral("Code"));
    for (const TListKeepCase& t : ListKeepCases()) {
        SCOPED_TRACE(t.Name);
        Grid->SetEditorMode(false);
        Table->First();
        Table->Edit();
        code->SetAsString(QString::fromLatin1(t.Key));
        Table->Post();
        OpenEditor(1);
        t.Act(Grid->InplaceEditor());
        Settle();
        EXPECT_EQ(Table->State(), dsBrowse);
        Key("Escape");
        Table->CheckBrowseMode();
        EXPECT_EQ(code->AsString().toStdString(), t.Key);
    }
}

// The same in the axis grid's own key-list cell.
TEST_F(X11AxisGridCells, NothingToChangeInAKeyListCellLeavesTheRecordOutOfEdit) {
    TAxisBarEh* code = Grid->AxisBars()->AxisBar(kCode - 1);
    code->SetEditMask(String());
    AddAlphaBetaGamma(code);
    // Here Ctrl+Delete is no grid key (the data grid deletes the record with it).
    std::vector<TListKeepCase> cases = ListKeepCases();
    cases.push_back({"Ctrl+Delete inside the item", "B", [](TInplaceEdit* e) {
                         e->SetSelStart(1);
                         e->SetSelLength(0);
                         Key("ctrl+Delete");
                     }});
    for (const TListKeepCase& t : cases) {
        SCOPED_TRACE(t.Name);
        Grid->HideEditor();
        Data->T->First();
        Data->T->Edit();
        Data->Code->SetAsString(QString::fromLatin1(t.Key));
        Data->T->Post();
        Grid->SetCol(kCode);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
        t.Act(Grid->InplaceEditor());
        Settle();
        EXPECT_EQ(Data->T->State(), dsBrowse);
        Grid->HideEditor();
        Data->T->CheckBrowseMode();
        EXPECT_EQ(Data->Code->AsString().toStdString(), t.Key);
    }
}

namespace {

// The cell grid with no window manager and under one.
class X11AxisGridLists : public X11AxisGridCells {
protected:
    TDBAxisGridInplaceEdit* Editor() { return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->InplaceEditor()); }
    TEditButtonControlEh* Button(size_t i) { return Editor()->EditButtonControls().at(i).EditButtonControl; }
    static QPoint Middle(TControl* c) { return {c->Width() / 2, c->Height() / 2}; }
    static QPoint Screen(TControl* c, QPoint p) {
        const TPoint s = c->ClientToScreen(TPoint(p.x(), p.y()));
        return {s.X, s.Y};
    }
    // Opens the editor of the first record's cell in that grid column.
    void EditFirstRow(int Col) {
        Grid->HideEditor();
        Data->T->First();
        Grid->SetCol(Col);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([&] { return EditorShown(); }));
    }
};
using X11AxisGridListsWm = UnderWindowManager<X11AxisGridLists>;

} // namespace

// A cell's pick list opens from its button right under the editor, above the form. A click on an
// entry writes it; a press on the button dragged into the open list and released on an entry
// writes that entry; a second click on the button closes the list writing nothing.
TEST_P(X11AxisGridListsWm, PickListFromTheButtonByClickAndByDrag) {
    TAxisBarEh* name = Grid->AxisBars()->AxisBar(kName - 1);
    for (const char* p : {"Anna", "Boris", "Clara", "Dora"})
        name->PickList()->Add(QString::fromLatin1(p));
    EditFirstRow(kName);
    ASSERT_EQ(Editor()->EditStyle(), esPickList);
    TEditButtonControlEh* b = Button(0);
    auto listOpen = [&] { return Editor()->ListVisible(); };

    Click(b, Middle(b));
    ASSERT_TRUE(WaitUntil(listOpen)) << "the click that opened the list does not close it";
    Settle();
    EXPECT_TRUE(listOpen());
    TWinControl* list = Editor()->ActiveList();
    ASSERT_EQ(list, Editor()->PickList());
    const QRect at = list->Widget()->frameGeometry();
    const QPoint under = Screen(Editor(), {0, Editor()->Height()});
    EXPECT_LE(std::abs(at.top() - under.y()), 2) << "top " << at.top() << ", editor bottom " << under.y();
    EXPECT_LE(std::abs(at.left() - under.x()), 2) << "left " << at.left() << ", editor left " << under.x();
    Click(list, ListItemPoint(list, 2, false));
    EXPECT_TRUE(WaitUntil([&] { return !listOpen(); }));
    EXPECT_EQ(EditorText(), QStringLiteral("Clara"));
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Clara"));

    // Press on the button, drag into the list, release on an entry.
    MoveTo(b, Middle(b));
    Press();
    ASSERT_TRUE(WaitUntil(listOpen));
    const QPoint target = Screen(list, ListItemPoint(list, 1, false));
    const QPoint from = Screen(b, Middle(b));
    for (int i = 1; i <= 6; ++i)
        MoveToScreen(from + (target - from) * i / 6);
    Release();
    EXPECT_TRUE(WaitUntil([&] { return !listOpen(); })) << "the release on an entry takes it";
    EXPECT_EQ(EditorText(), QStringLiteral("Boris"));
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Boris"));
    EXPECT_FALSE(b->AlwaysDown());

    Click(b, Middle(b));
    ASSERT_TRUE(WaitUntil(listOpen));
    Click(b, Middle(b));
    EXPECT_TRUE(WaitUntil([&] { return !listOpen(); }));
    EXPECT_EQ(EditorText(), QStringLiteral("Boris"));
    Grid->HideEditor();
    Data->T->CheckBrowseMode();
    EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Boris"));
}

// An extra edit button with a menu pops it up at the button's lower left corner (lower right for
// a right-aligned menu); the chosen item runs, and the button and the editor are left as they
// were: released, the editor open and holding the keys.
TEST_P(X11AxisGridListsWm, ExtraButtonPopsItsMenuUnderItself) {
    TAxisBarEh* name = Grid->AxisBars()->AxisBar(kName - 1);
    auto* menu = new TPopupMenu(Form);
    std::vector<String> chosen;
    for (const char* t : {"First", "Second"}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(QString::fromLatin1(t));
        item->OnClick =
            TNotifyEvent::Callable([&chosen, item](TObject*) { chosen.push_back(item->Caption()); });
        menu->Items()->Add(item);
    }
    TEditButtonEh* extra = name->EditButtons()->Add();
    extra->SetDropdownMenu(menu);
    for (const TPopupAlignment align : {paLeft, paRight}) {
        SCOPED_TRACE(align == paLeft ? "left" : "right");
        menu->SetAlignment(align);
        chosen.clear();
        EditFirstRow(kName);
        TEditButtonControlEh* b = Button(1);
        ASSERT_TRUE(b->Visible());
        QRect shown;
        bool done = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, Guarded([&] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!m || done) return;
            done = true;
            poll.stop();
            Settle();
            shown = m->geometry();
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("Second")) {
                    MoveToScreen(m->mapToGlobal(m->actionGeometry(a).center()));
                    Press();
                    Release();
                    return;
                }
            m->close();
        }));
        poll.start();
        ModalWatchdog watchdog(ModalWatchdog::PopUps);
        Click(b, Middle(b));
        ASSERT_TRUE(WaitUntil([&] { return done && !QApplication::activePopupWidget(); }));
        Settle();
        EXPECT_EQ(chosen, std::vector<String>{QStringLiteral("Second")});
        const QPoint corner = Screen(b, {align == paLeft ? 0 : b->Width(), b->Height()});
        EXPECT_LE(std::abs(shown.top() - corner.y()), 2)
            << "menu top " << shown.top() << ", button bottom " << corner.y();
        const int side = align == paLeft ? shown.left() : shown.right() + 1;
        EXPECT_LE(std::abs(side - corner.x()), 2) << "menu side " << side << ", button corner " << corner.x();
        EXPECT_FALSE(b->AlwaysDown());
        EXPECT_FALSE(Editor()->ListVisible());
        ASSERT_TRUE(EditorShown());
        Type(QStringLiteral("z"));
        EXPECT_TRUE(EditorText().endsWith(QLatin1Char('z'))) << EditorText().toStdString();
        Key("Escape");
        Key("Escape");
        Settle();
        EXPECT_EQ(Data->Name->AsString(), QStringLiteral("Name 1"));
    }
}

// A number cell whose text is no number (a lone sign) opens its calculator on the field's value;
// the calculator's keys and its OK button write their number.
TEST_P(X11AxisGridListsWm, CalculatorOpensOnTextThatIsNoNumber) {
    TAxisBarEh* amount = Grid->AxisBars()->AxisBar(kAmount - 1);
    amount->SetButtonStyle(cbsDropDown);
    EditFirstRow(kAmount);
    Key("ctrl+a");
    Type(QStringLiteral("-"));
    ASSERT_EQ(EditorText(), QStringLiteral("-"));
    TEditButtonControlEh* b = Button(0);
    Click(b, Middle(b));
    ASSERT_TRUE(WaitUntil([&] { return Editor()->ListVisible(); }));
    auto* calc = dynamic_cast<TPopupCalculatorEh*>(Editor()->ActiveList());
    ASSERT_NE(calc, nullptr);
    Variant v;
    calc->GetValue(v);
    EXPECT_EQ(VarToStr(v), QStringLiteral("10"));
    for (int tag : {1, 19, 23}) // "7", "0", "Ok"
        Click(calc->KeyByTag(tag), Middle(calc->KeyByTag(tag)));
    EXPECT_TRUE(WaitUntil([&] { return !Editor()->ListVisible(); }));
    EXPECT_EQ(EditorText(), QStringLiteral("70"));
    Grid->HideEditor();
    Data->T->CheckBrowseMode();
    EXPECT_EQ(Data->Amount->AsInteger(), 70);
}

INSTANTIATE_TEST_SUITE_P(, X11AxisGridListsWm, ::testing::Values("", "openbox"), WindowManagerName);

namespace {

QRgb ScreenRgb(TColor Color) {
    return ColorToQColor(Color).rgb() & 0xFFFFFF;
}

// A data cell as the screen shows it: the colour near its lower right corner (clear of the text)
// and how many of its pixels have a colour.
struct ShownCellPixels {
    QImage Image;
    ShownCellPixels(TWinControl* Grid, const TRect& Cell) {
        const TPoint at = Grid->ClientToScreen({Cell.Left, Cell.Top});
        Image = ScreenImage(QRect(at.X, at.Y, Cell.Width(), Cell.Height()));
    }
    QRgb Background() const { return Image.pixel(Image.width() - 4, Image.height() - 4) & 0xFFFFFF; }
    // Pixels of about that colour (smoothed text has few of the exact one).
    int Count(TColor Color) const {
        const QRgb want = ScreenRgb(Color);
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) {
                const QRgb p = Image.pixel(x, y);
                n += std::abs(qRed(p) - qRed(want)) < 48 && std::abs(qGreen(p) - qGreen(want)) < 48 &&
                     std::abs(qBlue(p) - qBlue(want)) < 48;
            }
        return n;
    }
};

} // namespace

// The colours of data cells, read from the screen. The current cell of the focused grid shows
// the highlight colours; once another control holds the focus it shows its own. A cell that
// keeps its colour when current is never highlighted; a blank cell shows no text, on the fixed
// colour unless it keeps its own. A read-only column is drawn as any other.
TEST_F(X11AxisGridCells, CellColoursOnTheScreen) {
    Grid->SetBounds(10, 40, 500, 150);
    auto* other = Create<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(10, 8, 120, 24);
    Grid->AxisBars()->AxisBar(kAmount - 1)->SetReadOnly(true);
    const TColor kept = clYellow;
    bool suppress = false;
    Grid->OnDrawParams = [&](int ACol, int ARow, TAxisColCellParamsEh* s) {
        if (ACol == kName && ARow == 2) s->SetBlankCell(true); // the second record's name
        // The record is the grid's scratch one: what one cell sets, the next one finds.
        s->SetSuppressActiveCellColor(suppress && ARow == 1);
        if (suppress && ARow == 1) s->SetBackground(kept);
    };
    // The cell as the screen shows it once it is as Expected (or a while has passed).
    auto shown = [&](int ACol, int ARow, auto&& Expected) {
        Grid->Invalidate();
        Settle();
        return ScreenOnceShown([&] { return ShownCellPixels(Grid, Grid->CellRect(ACol, ARow)); }, Expected);
    };
    for (const int col : {int(kName), int(kAmount)}) {
        SCOPED_TRACE(col);
        suppress = false;
        Grid->HideEditor();
        Grid->SetCol(col);
        Click(Grid, {4, Grid->CellRect(col, 1).Top + 3}); // the indicator: focus, no editor
        ASSERT_TRUE(WaitUntil([&] { return Grid->Focused(); }));
        ASSERT_FALSE(EditorShown());
        ShownCellPixels cell = shown(col, 1, [](const ShownCellPixels& c) {
            return c.Background() == ScreenRgb(clHighlight) && c.Count(clHighlightText) > 0;
        });
        EXPECT_EQ(cell.Background(), ScreenRgb(clHighlight));
        EXPECT_GT(cell.Count(clHighlightText), 0) << "the text in the highlight's text colour";
        EXPECT_EQ(shown(col, 3, [](const ShownCellPixels& c) { return c.Background() == ScreenRgb(clWindow); })
                      .Background(),
                  ScreenRgb(clWindow))
            << "a cell that is not current";

        Click(other, {5, 5});
        ASSERT_TRUE(WaitUntil([&] { return other->Focused(); }));
        cell = shown(col, 1, [](const ShownCellPixels& c) {
            return c.Background() == ScreenRgb(clWindow) && c.Count(clHighlight) == 0 && c.Count(clWindowText) > 0;
        });
        EXPECT_EQ(cell.Background(), ScreenRgb(clWindow)) << "the grid lost the focus";
        EXPECT_EQ(cell.Count(clHighlight), 0);
        EXPECT_GT(cell.Count(clWindowText), 0);

        suppress = true;
        Grid->SetFocus();
        ASSERT_TRUE(WaitUntil([&] { return Grid->Focused(); }));
        cell = shown(col, 1, [&](const ShownCellPixels& c) {
            return c.Background() == ScreenRgb(kept) && c.Count(clHighlight) == 0 && c.Count(clWindowText) > 0;
        });
        EXPECT_EQ(cell.Background(), ScreenRgb(kept)) << "the current cell keeps its colour";
        EXPECT_EQ(cell.Count(clHighlight), 0);
        EXPECT_GT(cell.Count(clWindowText), 0);
    }
    suppress = false;
    // Both looks: the themed one lays the platform's cell element over the background, which
    // must leave a blank cell's colour showing.
    const bool themed = ThemesInUse();
    const auto restore = qScopeGuard([themed] { SetThemesInUse(themed); });
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look ? "themed" : "classic");
        SetThemesInUse(look);
        Grid->OnDrawParams = [&](int ACol, int ARow, TAxisColCellParamsEh* s) {
            s->SetBlankCell(ACol == kName && ARow == 2);
            s->SetSuppressActiveCellColor(false);
        };
        const auto middle = [](const ShownCellPixels& c) {
            return c.Image.pixel(c.Image.width() / 2, c.Image.height() / 2) & 0xFFFFFF;
        };
        const ShownCellPixels blank = shown(kName, 2, [&](const ShownCellPixels& c) {
            return middle(c) == ScreenRgb(Grid->FixedColor()) && c.Count(clWindowText) == 0;
        });
        EXPECT_EQ(blank.Image.pixel(blank.Image.width() / 2, blank.Image.height() / 2) & 0xFFFFFF,
                  ScreenRgb(Grid->FixedColor()));
        EXPECT_EQ(blank.Count(clWindowText), 0) << "no text";
        Grid->OnDrawParams = [&](int ACol, int ARow, TAxisColCellParamsEh* s) {
            const bool blank = ACol == kName && ARow == 2;
            s->SetBlankCell(blank);
            s->SetSuppressActiveCellColor(blank);
            if (blank) s->SetBackground(kept);
        };
        const ShownCellPixels own =
            shown(kName, 2, [&](const ShownCellPixels& c) { return middle(c) == ScreenRgb(kept); });
        EXPECT_EQ(own.Image.pixel(own.Image.width() / 2, own.Image.height() / 2) & 0xFFFFFF, ScreenRgb(kept));
    }
    Grid->OnDrawParams = nullptr;
}

// A change made while painting is locked shows once the lock is gone: the paint skipped in the
// meantime is not lost. While locked, a paint the window asks for leaves the grid on the screen
// as it was.
TEST_F(X11AxisGridCells, ChangeWhilePaintLockedShowsAfterUnlock) {
    Grid->HideEditor();
    Grid->OnDrawParams = [&](int ACol, int, TAxisColCellParamsEh* s) {
        if (ACol == kName && Data->Amount->AsInteger() == 99) s->SetBackground(clYellow);
    };
    const auto reset = qScopeGuard([&] { Grid->OnDrawParams = nullptr; });
    Data->T->First();
    Grid->SetCol(kAmount); // the name cell is not the highlighted one
    Settle();
    const TRect cell = Grid->CellRect(kName, Grid->Row());
    ASSERT_NE(ShownCellPixels(Grid, cell).Background(), ScreenRgb(clYellow));
    const QImage before = ShownCellPixels(Grid, Grid->ClientRect()).Image;
    Grid->LockPaint();
    Data->T->Edit();
    Data->Amount->SetAsInteger(99);
    Data->T->Post();
    Settle();
    Grid->Invalidate();
    Grid->Update();
    Settle();
    EXPECT_TRUE(ShownCellPixels(Grid, Grid->ClientRect()).Image == before) << "nothing drawn while locked";
    Grid->UnlockPaint();
    EXPECT_TRUE(WaitUntil([&] { return ShownCellPixels(Grid, cell).Background() == ScreenRgb(clYellow); }))
        << "the cell still shows what it showed before the lock";
}

// A check-box cell shows a box of the platform's check-box size in the middle of the cell and
// no text.
TEST_F(X11AxisGridCells, CheckBoxCellIsCentredOnTheScreen) {
    const int kFlag = 4;
    ASSERT_EQ(Grid->AxisBars()->AxisBar(kFlag - 1)->GetColumnType(), ctCheckboxes);
    Grid->HideEditor();
    Grid->SetCol(kName);
    Grid->Invalidate();
    Settle();
    const ShownCellPixels cell(Grid, Grid->CellRect(kFlag, 3));
    const QRgb back = cell.Background();
    QRect box;
    for (int y = 0; y < cell.Image.height(); ++y)
        for (int x = 0; x < cell.Image.width(); ++x)
            if ((cell.Image.pixel(x, y) & 0xFFFFFF) != back) box |= QRect(x, y, 1, 1);
    const TSize size = CheckBoxSize();
    EXPECT_NEAR(box.width(), size.cx, 1);
    EXPECT_NEAR(box.height(), size.cy, 1);
    EXPECT_NEAR(box.left(), (cell.Image.width() - size.cx) / 2, 1);
    EXPECT_NEAR(box.top(), (cell.Image.height() - size.cy) / 2, 1);
}

// A column showing images by its integer value: each image sits in the middle of its cell, a
// value past the list shows none; with the text beside it, the image is centred in a box at the
// cell's left and the text follows.
TEST_F(X11AxisGridCells, ImageCellsAreCentredOnTheScreen) {
    auto* images = Create<TImageList>(Form);
    images->SetWidth(8);
    images->SetHeight(8);
    const std::vector<QColor> colours{Qt::red, QColor(0, 200, 0), Qt::blue};
    for (const QColor& c : colours) {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(c);
        images->AddQImage(img);
    }
    Grid->HideEditor();
    Data->T->First();
    for (const int amount : {2, 0, 5}) { // the rows' images: blue, red, none
        Data->T->Edit();
        Data->Amount->SetAsInteger(amount);
        Data->T->Post();
        Data->T->Next();
    }
    TAxisBarEh* bar = Grid->AxisBars()->AxisBar(kAmount - 1);
    bar->SetImageList(images);
    Grid->SetCol(kName);
    // Where the cell shows pixels of colour c, within the cell.
    auto shownAt = [&](int Row, const QColor& c) {
        Grid->Invalidate();
        Settle();
        const ShownCellPixels cell(Grid, Grid->CellRect(kAmount, Row));
        QRect box;
        for (int y = 0; y < cell.Image.height(); ++y)
            for (int x = 0; x < cell.Image.width(); ++x)
                if ((cell.Image.pixel(x, y) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
        return std::make_pair(box, cell.Image.size());
    };
    for (const auto& [row, image] : std::vector<std::pair<int, int>>{{1, 2}, {2, 0}}) {
        SCOPED_TRACE(row);
        const auto [box, size] = shownAt(row, colours[size_t(image)]);
        EXPECT_EQ(box.size(), QSize(8, 8));
        EXPECT_NEAR(box.left(), (size.width() - 8) / 2, 1);
        EXPECT_NEAR(box.top(), (size.height() - 8) / 2, 1);
    }
    for (const QColor& c : colours)
        EXPECT_TRUE(shownAt(3, c).first.isEmpty()) << "5 is past the list";

    bar->SetShowImageAndText(true);
    const auto [box, size] = shownAt(1, colours[2]);
    EXPECT_EQ(box.size(), QSize(8, 8));
    EXPECT_EQ(box.left(), 2) << "centred in a box 4 pixels wider than the image";
    EXPECT_NEAR(box.top(), (size.height() - 8) / 2, 1);
    const ShownCellPixels cell(Grid, Grid->CellRect(kAmount, 1));
    EXPECT_GT(cell.Count(clWindowText), 0) << "the text beside the image";
}
