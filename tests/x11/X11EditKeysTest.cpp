// Every key Qt's own line and text edits act on (the platform's table, QtEditKeys) pressed on every
// kind of editor, read-only and writable: what the editor shows is what it stores, read-only
// stays as it was, and Qt's own keys that the platform's edit does not have change nothing.
// Pastes type through the mask and the character case; Ctrl+keys type nothing.

#include "X11DbGridFixture.h"
#include "X11EditorFixture.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/grids/GridsEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/tools/DBCtrlsEh.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/EditInput.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

#include <QClipboard>
#include <QGuiApplication>

#include <map>
#include <set>

using namespace xinput;

namespace {

// The X key-symbol chord of a table entry; empty for keys a keyboard here does not have.
std::string ChordOf(const TQtEditKey& k) {
    static const std::map<int, std::string> names = {
        {Qt::Key_Left, "Left"},       {Qt::Key_Right, "Right"},     {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},         {Qt::Key_Up, "Up"},           {Qt::Key_Down, "Down"},
        {Qt::Key_PageUp, "Prior"},    {Qt::Key_PageDown, "Next"},   {Qt::Key_Delete, "Delete"},
        {Qt::Key_Backspace, "BackSpace"}, {Qt::Key_Insert, "Insert"}, {Qt::Key_Return, "Return"},
        {Qt::Key_Enter, "KP_Enter"},  {Qt::Key_Tab, "Tab"},         {Qt::Key_F14, "F14"},
        {Qt::Key_F16, "F16"},         {Qt::Key_F18, "F18"},         {Qt::Key_F20, "F20"},
        {Qt::Key_Apostrophe, "apostrophe"},
    };
    std::string key;
    if (k.Key >= Qt::Key_A && k.Key <= Qt::Key_Z)
        key = std::string(1, char('a' + (k.Key - Qt::Key_A)));
    else if (auto it = names.find(k.Key); it != names.end())
        key = it->second;
    else
        return {};
    std::string chord;
    if (k.Mods & kmCtrl) chord += "ctrl+";
    if (k.Mods & kmAlt) chord += "alt+";
    if (k.Mods & kmShift) chord += "shift+";
    return chord + key;
}

// Keys a grid takes for itself around its editor (rows, the record, the editor's opening and
// closing) and Tab, which leaves any editor: they are the grid's keys, not the edit's.
bool GridsOwnKey(const TQtEditKey& k) {
    switch (k.Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Apostrophe: // the data grid's prior record's value (CtrlKeysTypeNothing)
        return (k.Mods & kmCtrl) != 0;
    }
    return false;
}

// One editor on the form, with a value, a way to make it read-only and to leave it.
struct TEditorUnderTest {
    std::string Name;
    std::function<void(bool)> Begin;     // the value set (read-only or not), the editor focused
    std::function<String()> Shown;       // what the editor shows
    std::function<String()> Stored;      // leaves the editor: what is stored then
    std::function<bool()> Modified;      // the editor's modified mark (none: not asked)
    bool Grid = false;
    bool Memo = false;
    bool OwnUpDown = false;              // Up/Down are the control's own (a list, a date element)
    bool HasReadOnly = true;
};

// A grid whose cells hold one text, kept where the editor stores it.
class TTextGrid : public TCustomGridEh {
    KVT_CLASS(TTextGrid, TCustomGridEh)
public:
    using TCustomGridEh::TCustomGridEh;
    String Value;
    bool Locked = false;
    void DrawCell(int, int, const TRect&, TGridDrawState) override {}
    bool CanEditModify() override { return !Locked; }
    String GetEditText(int, int) override { return Value; }
    void SetEditText(int, int, const String& v) override { Value = v; }
};

class X11EditKeys : public X11EditorTest {
protected:
    TMemTableEh* Table = nullptr;
    TDataSource* Source = nullptr;
    TButton* Away = nullptr;

    void MakeTable() {
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
        Table->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
        Table->CreateDataSet();
        Table->AppendRecord({Variant(QStringLiteral("Alpha 1")), Variant(VarFromDateTime(EncodeDate(2001, 2, 3))),
                             Variant(1.5)});
        Table->AppendRecord({Variant(QStringLiteral("Beta 2")), Variant(VarFromDateTime(EncodeDate(2024, 5, 6))),
                             Variant(12.25)});
        Table->Last();
        Source = new TDataSource(Form);
        Source->SetDataSet(Table);
        Away = Create<TButton>(Form);
        Away->SetParent(Form);
        Away->SetBounds(300, 260, 60, 24);
    }
    TField* Field(const char* Name) { return Table->FieldByName(QString::fromLatin1(Name)); }
    void Reset(const char* FieldName, const Variant& v) {
        Table->Cancel();
        Table->Last();
        Table->Edit();
        Field(FieldName)->SetAsVariant(v);
        Table->Post();
    }
    String Leave(const char* FieldName) {
        Away->SetFocus();
        Settle();
        Table->CheckBrowseMode();
        return Field(FieldName)->AsString();
    }
    // The caret after the fifth character, nothing selected.
    static void CaretInside(TCustomEdit* e) {
        e->SetSelStart(5);
        e->SetSelLength(0);
    }

    template <class E> TEditorUnderTest PlainEdit(const char* Name, std::function<void(E*)> Setup = {}) {
        auto* e = Editor<E>(10);
        if constexpr (std::is_base_of_v<TCustomMemo, E>) e->SetBounds(10, 10, 200, 80);
        if (Setup) Setup(e);
        TEditorUnderTest t;
        t.Name = Name;
        t.Memo = std::is_base_of_v<TCustomMemo, E>;
        t.Begin = [this, e](bool ro) {
            e->SetReadOnly(ro);
            e->SetText(QStringLiteral("Beta 2"));
            Focus(e);
            e->SetModified(false);
            CaretInside(e);
        };
        t.Shown = [e] { return e->Text(); };
        t.Stored = [this, e] {
            Away->SetFocus();
            Settle();
            return e->Text();
        };
        t.Modified = [e] { return e->Modified(); };
        return t;
    }
    TEditorUnderTest Combo() {
        auto* c = Editor<TComboBox>(10);
        c->Items()->SetText(QStringLiteral("Alpha 1\nBeta 2"));
        TEditorUnderTest t;
        t.Name = "TComboBox";
        t.OwnUpDown = true;
        t.HasReadOnly = false;
        t.Begin = [this, c](bool) {
            c->SetText(QStringLiteral("Beta 2"));
            Focus(c);
            c->SetSelStart(5);
            c->SetSelLength(0);
        };
        t.Shown = [c] { return c->Text(); };
        t.Stored = [this, c] {
            Away->SetFocus();
            Settle();
            return c->Text();
        };
        return t;
    }
    template <class E>
    // ByAutoEdit: read-only as a browsing record whose data source does not start editing, the
    // edit's window itself writable; else the editor's own read-only setting.
    TEditorUnderTest DataEdit(const char* Name, const char* FieldName, Variant Value, int Caret,
                              bool ByAutoEdit = false) {
        auto* e = Editor<E>(10);
        e->SetDataSource(Source);
        e->SetDataField(QString::fromLatin1(FieldName));
        TEditorUnderTest t;
        t.Name = Name;
        t.OwnUpDown = !std::is_same_v<E, TCustomDBEditEh>;
        t.Begin = [=, this](bool ro) {
            e->SetReadOnly(ro && !ByAutoEdit);
            Source->SetAutoEdit(!(ro && ByAutoEdit));
            Reset(FieldName, Value);
            Focus(e);
            e->SetSelStart(Caret);
            e->SetSelLength(0);
        };
        if constexpr (std::is_same_v<E, TCustomDBEditEh>) {
            t.Shown = [e] { return e->Text(); };
            t.Stored = [this, FieldName] { return Leave(FieldName); };
        } else {
            // The value the editor's text stands for, against the field's.
            t.Shown = [e] { return VarToStr(e->Value()); };
            t.Stored = [this, FieldName] {
                Leave(FieldName);
                return VarToStr(Field(FieldName)->AsVariant());
            };
        }
        return t;
    }
    TEditorUnderTest BaseGrid() {
        auto* g = Create<TTextGrid>(Form);
        g->SetParent(Form);
        g->SetBounds(10, 10, 280, 120);
        g->SetOptions(g->Options() + TGridOptions{goEditing});
        TEditorUnderTest t;
        t.Name = "TCustomGridEh";
        t.Grid = true;
        t.Begin = [this, g](bool ro) {
            g->SetEditorMode(false);
            g->Value = QStringLiteral("Beta 2");
            g->Locked = ro;
            g->SetFocus();
            Settle();
            Key("F2");
            ASSERT_TRUE(WaitUntil([g] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); },
                                  std::chrono::milliseconds(1000)));
            CaretInside(g->InplaceEditor());
        };
        t.Shown = [g] { return g->InplaceEditor() ? g->InplaceEditor()->Text() : String(); };
        t.Stored = [this, g] {
            Away->SetFocus();
            Settle();
            g->SetEditorMode(false);
            return g->Value;
        };
        return t;
    }
    // ByAutoEdit: a read-only cell as a browsing record whose data source does not start
    // editing (the editor's window writable); else the field is read-only.
    TEditorUnderTest DataGrid(bool ByAutoEdit = false) {
        auto* g = Create<TDBGridEh>(Form);
        g->SetParent(Form);
        g->SetBounds(10, 10, 280, 120);
        g->SetDataSource(Source);
        TEditorUnderTest t;
        t.Name = "TDBGridEh";
        t.Grid = true;
        t.Begin = [this, g, ByAutoEdit](bool ro) {
            g->SetEditorMode(false);
            Field("Name")->SetReadOnly(false);
            Reset("Name", Variant(QStringLiteral("Beta 2")));
            Field("Name")->SetReadOnly(ro && !ByAutoEdit);
            Source->SetAutoEdit(!(ro && ByAutoEdit));
            g->SetFocus();
            Settle();
            g->SetSelectedIndex(0);
            Key("F2");
            ASSERT_TRUE(WaitUntil([g] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); },
                                  std::chrono::milliseconds(1000)));
            CaretInside(g->InplaceEditor());
        };
        t.Shown = [g] { return g->InplaceEditor() ? g->InplaceEditor()->Text() : String(); };
        t.Stored = [this] { return Leave("Name"); };
        return t;
    }

    // Presses every key of the table on the editor, read-only and writable.
    void PressTheTable(TEditorUnderTest& t) {
        for (bool ro : {true, false}) {
            if (ro && !t.HasReadOnly) continue;
            for (const TQtEditKey& k : QtEditKeys()) {
                const std::string chord = ChordOf(k);
                if (chord.empty() || k.Key == Qt::Key_Tab) continue;
                if (t.Grid && GridsOwnKey(k)) continue;
                SCOPED_TRACE(t.Name + (ro ? " read-only " : " writable ") + chord + " (Qt: " + k.QtDoes + ")");
                Clipboard()->SetAsText(QStringLiteral("Clip"));
                QGuiApplication::clipboard()->setText(QStringLiteral("Sel"), QClipboard::Selection);
                t.Begin(ro);
                if (HasFatalFailure()) return;
                const String before = t.Shown();
                Key(chord);
                const String shown = t.Shown();
                const bool modified = t.Modified ? t.Modified() : false;
                const String stored = t.Stored();
                if (ro) {
                    EXPECT_EQ(shown.toStdString(), before.toStdString());
                    EXPECT_EQ(stored.toStdString(), before.toStdString());
                    continue;
                }
                // A date element left half blank («0_» after Backspace) is read by the date
                // edit's own element rules when it is left, not as shown: not this table's matter.
                const bool halfDate = t.Name == "TDBDateTimeEditEh" && k.Route == TEditKeyRoute::Backspace;
                if (!halfDate) {
                    EXPECT_EQ(stored.toStdString(), shown.toStdString());
                }
                if (t.Modified) {
                    EXPECT_EQ(modified, shown != before);
                }
                const bool upDown = k.Key == Qt::Key_Up || k.Key == Qt::Key_Down || k.Key == Qt::Key_PageUp ||
                                    k.Key == Qt::Key_PageDown;
                const bool keepsText = k.Route == TEditKeyRoute::Nothing || k.Route == TEditKeyRoute::Caret ||
                                       k.Route == TEditKeyRoute::SelectAll || k.Command == WM_COPY;
                if (keepsText && !(upDown && t.OwnUpDown)) {
                    EXPECT_EQ(shown.toStdString(), before.toStdString());
                }
            }
        }
    }
};

} // namespace

// The table itself: each key once, and the clipboard keys of the platform mapped to its messages.
TEST(QtEditKeyTable, EachKeyOnceAndThePlatformsClipboardKeys) {
    std::set<std::pair<int, int>> seen;
    for (const TQtEditKey& k : QtEditKeys())
        EXPECT_TRUE(seen.insert({k.Key, k.Mods}).second) << k.QtDoes;
    const struct {
        int Key;
        unsigned char Mods;
        UINT Command;
    } platform[] = {{Qt::Key_C, kmCtrl, WM_COPY},        {Qt::Key_V, kmCtrl, WM_PASTE},
                    {Qt::Key_X, kmCtrl, WM_CUT},         {Qt::Key_Z, kmCtrl, WM_UNDO},
                    {Qt::Key_Insert, kmCtrl, WM_COPY},   {Qt::Key_Insert, kmShift, WM_PASTE},
                    {Qt::Key_Delete, kmShift, WM_CUT},   {Qt::Key_Backspace, kmAlt, WM_UNDO}};
    for (const auto& p : platform) {
        const TQtEditKey* k = FindQtEditKey(p.Key, p.Mods);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->Route, TEditKeyRoute::Command);
        EXPECT_EQ(k->Command, p.Command);
    }
}

// Every key of the table on every editor: see the file's head.
TEST_F(X11EditKeys, QtEditKeysOnEveryEditor) {
    MakeTable();
    std::vector<std::function<TEditorUnderTest()>> editors = {
        [&] { return PlainEdit<TEdit>("TEdit"); },
        [&] { return PlainEdit<TMemo>("TMemo"); },
        [&] { return Combo(); },
        [&] {
            return PlainEdit<TMaskEdit>("TMaskEdit",
                                        [](TMaskEdit* m) { m->SetEditMask(QStringLiteral(">cccccc;1;_")); });
        },
        [&] { return DataEdit<TCustomDBEditEh>("TCustomDBEditEh", "Name", Variant(QStringLiteral("Beta 2")), 5); },
        [&] {
            return DataEdit<TCustomDBEditEh>("TCustomDBEditEh (no auto edit)", "Name",
                                             Variant(QStringLiteral("Beta 2")), 5, true);
        },
        [&] { return DataEdit<TDBComboBoxEh>("TDBComboBoxEh", "Name", Variant(QStringLiteral("Beta 2")), 5); },
        [&] {
            return DataEdit<TDBDateTimeEditEh>("TDBDateTimeEditEh", "Day",
                                               Variant(VarFromDateTime(EncodeDate(2024, 5, 6))), 3);
        },
        [&] { return DataEdit<TDBNumberEditEh>("TDBNumberEditEh", "Amount", Variant(12.25), 2); },
        [&] { return BaseGrid(); },
        [&] { return DataGrid(); },
        [&] {
            auto t = DataGrid(true);
            t.Name = "TDBGridEh (no auto edit)";
            return t;
        },
    };
    for (auto& make : editors) {
        TEditorUnderTest t = make();
        PressTheTable(t);
        if (HasFatalFailure()) return;
        // The next editor takes the place: this one hides.
        for (int i = 0; i < Form->ControlCount(); ++i)
            if (Form->Controls(i) != Away) Form->Controls(i)->SetVisible(false);
        Settle();
    }
}

// With Ctrl held a key types no printable character. In the data grid Ctrl+' takes the prior
// record's value, open editor or closed cell, and types no quote over it; the other Ctrl+keys of
// the grids (a closed cell opens its editor on a typed character) and of the editors leave the
// text alone.
TEST_F(X11EditKeys, CtrlKeysTypeNothing) {
    MakeTable();
    auto* g = Create<TDBGridEh>(Form);
    g->SetParent(Form);
    g->SetBounds(10, 10, 280, 120);
    g->SetDataSource(Source);
    auto* base = Create<TTextGrid>(Form);
    base->SetParent(Form);
    base->SetBounds(10, 140, 280, 60);
    base->SetOptions(base->Options() + TGridOptions{goEditing});
    const char* chords[] = {"ctrl+apostrophe", "ctrl+1",       "ctrl+semicolon", "ctrl+period",
                            "ctrl+slash",      "ctrl+shift+2", "ctrl+equal",     "ctrl+BackSpace"};
    for (const char* chord : chords) {
        const bool prior = std::string(chord) == "ctrl+apostrophe";
        for (bool open : {false, true}) {
            SCOPED_TRACE(std::string(chord) + (open ? " editor open" : " cell closed"));
            {
                SCOPED_TRACE("data grid");
                g->SetEditorMode(false);
                Reset("Name", Variant(QStringLiteral("Beta 2")));
                g->SetFocus();
                g->SetSelectedIndex(0);
                Settle();
                if (open) {
                    Key("F2");
                    ASSERT_TRUE(WaitUntil([g] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); }));
                    g->InplaceEditor()->SelectAll();
                }
                Key(chord);
                const std::string value = prior ? "Alpha 1" : "Beta 2";
                if (g->InplaceEditor() && g->InplaceEditor()->Visible()) {
                    EXPECT_EQ(g->InplaceEditor()->Text().toStdString(), value);
                }
                EXPECT_EQ(Leave("Name").toStdString(), value);
            }
            if (!open) {
                // The base grid's closed cell, which a typed character opens (its open editor
                // is an edit as the data grid's is).
                SCOPED_TRACE("base grid");
                base->SetEditorMode(false);
                base->Value = QStringLiteral("Beta 2");
                base->SetFocus();
                Settle();
                Key(chord);
                if (base->InplaceEditor() && base->InplaceEditor()->Visible()) {
                    EXPECT_EQ(base->InplaceEditor()->Text().toStdString(), "Beta 2");
                }
                Away->SetFocus();
                Settle();
                base->SetEditorMode(false);
                EXPECT_EQ(base->Value.toStdString(), "Beta 2");
            }
        }
    }

    auto* edit = Editor<TEdit>(210);
    auto* dataEdit = Editor<TCustomDBEditEh>(240);
    dataEdit->SetDataSource(Source);
    dataEdit->SetDataField(QStringLiteral("Name"));
    for (TCustomEdit* e : {static_cast<TCustomEdit*>(edit), static_cast<TCustomEdit*>(dataEdit)}) {
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        edit->SetText(QStringLiteral("Beta 2"));
        for (const char* chord : chords) {
            SCOPED_TRACE(std::string(e->ClassName().toStdString()) + " " + chord);
            Focus(e);
            e->SetSelStart(5);
            Key(chord);
            EXPECT_EQ(e->Text().toStdString(), "Beta 2");
        }
    }
}

// A character an input method composes (here a dead key and a letter) is typed by the editor's
// rules, as the same character from a key: the case, digits only, the mask and read-only hold.
TEST_F(X11EditKeys, ComposedCharactersFollowTheEditorsRules) {
    MakeTable();
    auto* upper = Editor<TEdit>(10);
    upper->SetCharCase(ecUpperCase);
    auto* digits = Editor<TEdit>(40);
    digits->SetNumbersOnly(true);
    auto* masked = Editor<TMaskEdit>(70);
    masked->SetEditMask(QStringLiteral("000;1;_"));
    auto* combo = Editor<TComboBox>(100);
    combo->SetCharCase(ecUpperCase);
    auto* g = Create<TDBGridEh>(Form);
    g->SetParent(Form);
    g->SetBounds(10, 140, 280, 100);
    g->SetDataSource(Source);
    const auto openCell = [&](bool readOnly) {
        g->SetEditorMode(false);
        Field("Name")->SetReadOnly(false);
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        Field("Name")->SetReadOnly(readOnly);
        g->SetFocus();
        g->SetSelectedIndex(0);
        Settle();
        Key("F2");
        ASSERT_TRUE(WaitUntil([g] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); }));
        g->InplaceEditor()->SelectAll();
    };
    const auto focus = [&](TCustomEdit* e) {
        e->SetText(String());
        Focus(e);
        e->SelectAll();
    };
    const struct {
        const char* Name;
        std::function<void()> Begin;
        std::function<String()> Result; // leaves the editor: what it keeps
        const char* Expected;           // nullptr: what typing the character gives
    } cases[] = {
        {"upper-case edit", [&] { focus(upper); }, [&] { return upper->Text(); }, "É"},
        {"digits-only edit", [&] { focus(digits); }, [&] { return digits->Text(); }, ""},
        {"masked edit", [&] { focus(masked); }, [&] { return masked->EditText(); }, "___"},
        {"upper-case combo",
         [&] {
             combo->SetText(String());
             Focus(combo);
         },
         [&] { return combo->Text(); }, "É"},
        // The field's code page has no «é»: the cell stores what typing it stores.
        {"data grid cell", [&] { openCell(false); }, [&] { return Leave("Name"); }, nullptr},
        {"read-only data grid cell", [&] { openCell(true); }, [&] { return Leave("Name"); }, "Beta 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string expected = c.Expected ? c.Expected : "";
        if (!c.Expected) {
            c.Begin();
            if (HasFatalFailure()) return;
            Type(QStringLiteral("é"));
            expected = c.Result().toStdString();
            EXPECT_NE(expected, "Beta 2");
        }
        c.Begin();
        if (HasFatalFailure()) return;
        Key("dead_acute");
        Key("e");
        EXPECT_EQ(c.Result().toStdString(), expected);
    }
}

// Ctrl+Home and Ctrl+End take the caret to the text's start and end in every single-line editor,
// and with Shift select from the caret to there: the platform edit, the combo box, the data-aware
// edit and text combo, the date edit.
TEST_F(X11EditKeys, CtrlHomeAndEndMoveTheCaretInEverySingleLineEditor) {
    MakeTable();
    auto* edit = Editor<TEdit>(10);
    edit->SetText(QStringLiteral("Beta 2"));
    auto* combo = Editor<TComboBox>(40);
    combo->SetText(QStringLiteral("Beta 2"));
    auto* bound = Editor<TCustomDBEditEh>(70);
    bound->SetDataSource(Source);
    bound->SetDataField(QStringLiteral("Name"));
    auto* textCombo = Editor<TDBComboBoxEh>(100);
    textCombo->Items()->SetText(QStringLiteral("Alpha 1\nBeta 2"));
    textCombo->SetDataSource(Source);
    textCombo->SetDataField(QStringLiteral("Name"));
    auto* date = Editor<TDBDateTimeEditEh>(130);
    date->SetDataSource(Source);
    date->SetDataField(QStringLiteral("Day"));
    const auto selection = [](TWinControl* c) {
        if (auto* box = dynamic_cast<TCustomComboBox*>(c))
            return std::pair<int, int>{box->SelStart(), box->SelStart() + box->SelLength()};
        auto* e = static_cast<TCustomEdit*>(c);
        return std::pair<int, int>{e->SelStart(), e->SelStart() + e->SelLength()};
    };
    const auto caretAt = [](TWinControl* c, int pos) {
        if (auto* box = dynamic_cast<TCustomComboBox*>(c)) {
            box->SetSelStart(pos);
            box->SetSelLength(0);
        } else {
            static_cast<TCustomEdit*>(c)->SetSelStart(pos);
            static_cast<TCustomEdit*>(c)->SetSelLength(0);
        }
    };
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, combo, bound, textCombo, date}) {
        SCOPED_TRACE(c->ClassName().toStdString());
        Focus(c);
        const int n = int(c->Text().size());
        ASSERT_GT(n, 4);
        const struct {
            const char* Chord;
            std::pair<int, int> Selected;
        } keys[] = {{"ctrl+End", {n, n}},
                    {"ctrl+Home", {0, 0}},
                    {"ctrl+shift+End", {2, n}},
                    {"ctrl+shift+Home", {0, 2}}};
        for (const auto& k : keys) {
            SCOPED_TRACE(k.Chord);
            caretAt(c, 2);
            Key(k.Chord);
            EXPECT_EQ(selection(c), k.Selected);
        }
        EXPECT_EQ(Table->State(), dsBrowse);
    }
}

namespace {
// The memo shows «ab» with the caret between the two letters.
void CaretInsideAB(TMemo* Memo) {
    Memo->SetText(QStringLiteral("ab"));
    Memo->SetSelStart(1);
    Memo->SetSelLength(0);
}
} // namespace

// Ctrl+Enter breaks a memo's line whether or not the memo wants Enter; Enter breaks it only when
// it does.
TEST_F(X11EditKeys, CtrlEnterBreaksAMemosLineWithoutWantReturns) {
    auto* memo = Editor<TMemo>(10);
    memo->SetBounds(10, 10, 200, 80);
    for (bool wantReturns : {false, true}) {
        SCOPED_TRACE(wantReturns ? "WantReturns" : "no WantReturns");
        memo->SetWantReturns(wantReturns);
        Focus(memo);
        CaretInsideAB(memo);
        Key("Return");
        EXPECT_EQ(memo->Text().toStdString(), wantReturns ? "a\r\nb" : "ab");
        CaretInsideAB(memo);
        Key("ctrl+Return");
        EXPECT_EQ(memo->Text().toStdString(), "a\r\nb");
    }
}

// Enter in a memo without WantReturns is the form's: it clicks the default button, as in an edit,
// while Ctrl+Enter breaks the line and clicks nothing. A memo that wants Enter keeps it.
TEST_F(X11EditKeys, EnterInAMemoWithoutWantReturnsClicksTheDefaultButton) {
    auto* memo = Editor<TMemo>(10);
    memo->SetBounds(10, 10, 200, 80);
    auto* def = Create<TButton>(Form);
    def->SetParent(Form);
    def->SetBounds(10, 200, 60, 24);
    def->SetDefault(true);
    int clicks = 0;
    def->OnClick = TNotifyEvent::Callable([&](TObject*) { ++clicks; });
    for (bool wantReturns : {false, true}) {
        SCOPED_TRACE(wantReturns ? "WantReturns" : "no WantReturns");
        clicks = 0;
        memo->SetWantReturns(wantReturns);
        Focus(memo);
        CaretInsideAB(memo);
        Key("Return");
        EXPECT_EQ(clicks, wantReturns ? 0 : 1);
        EXPECT_EQ(memo->Text().toStdString(), wantReturns ? "a\r\nb" : "ab");
        CaretInsideAB(memo);
        Key("ctrl+Return");
        EXPECT_EQ(memo->Text().toStdString(), "a\r\nb");
        EXPECT_EQ(clicks, wantReturns ? 0 : 1);
    }
}

// A key with nothing to change leaves the record out of edit: Ctrl+Delete, which deletes no word,
// before the text of a bound edit and a text combo; Ctrl+V of a text that begins none of a key
// list's values in its cell.
TEST_F(X11EditKeys, KeysWithNothingToChangeLeaveTheRecordOutOfEdit) {
    MakeTable();
    auto* bound = Editor<TCustomDBEditEh>(10);
    bound->SetDataSource(Source);
    bound->SetDataField(QStringLiteral("Name"));
    auto* textCombo = Editor<TDBComboBoxEh>(40);
    textCombo->Items()->SetText(QStringLiteral("Alpha 1\nBeta 2"));
    textCombo->SetDataSource(Source);
    textCombo->SetDataField(QStringLiteral("Name"));
    for (TCustomEdit* e : {static_cast<TCustomEdit*>(bound), static_cast<TCustomEdit*>(textCombo)}) {
        SCOPED_TRACE(e->ClassName().toStdString());
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        Focus(e);
        e->SetSelStart(0);
        e->SetSelLength(0);
        Key("ctrl+Delete");
        EXPECT_EQ(e->Text().toStdString(), "Beta 2");
        EXPECT_EQ(Table->State(), dsBrowse);
    }
    auto* g = Create<TDBGridEh>(Form);
    g->SetParent(Form);
    g->SetBounds(10, 80, 280, 120);
    g->SetDataSource(Source);
    TColumnEh* name = g->Columns()->Columns(0);
    name->KeyList()->SetText(QStringLiteral("Alpha 1\nBeta 2"));
    name->PickList()->SetText(QStringLiteral("Alpha\nBeta"));
    Reset("Name", Variant(QStringLiteral("Beta 2")));
    g->SetFocus();
    g->SetSelectedIndex(0);
    Settle();
    Key("F2");
    ASSERT_TRUE(WaitUntil([g] { return g->InplaceEditor() && g->InplaceEditor()->Visible(); }));
    ASSERT_EQ(g->InplaceEditor()->Text().toStdString(), "Beta");
    Clipboard()->SetAsText(QStringLiteral("zz"));
    Key("ctrl+v");
    EXPECT_EQ(g->InplaceEditor()->Text().toStdString(), "Beta");
    EXPECT_EQ(Table->State(), dsBrowse);
}

// Ctrl+Space is one key whatever character the keyboard gives it. A keyboard whose Ctrl+Space
// gives the space itself (as synthetic input and some set-ups do) types a space with it, as the
// one whose Ctrl+Space gives no character does.
TEST_F(X11EditKeys, CtrlSpaceTypesASpaceWhateverItsCharacter) {
    auto* edit = Editor<TEdit>(10);
    for (bool spaceCharacter : {false, true}) {
        SCOPED_TRACE(spaceCharacter ? "Ctrl+Space gives a space" : "Ctrl+Space gives no character");
        CtrlSpaceCharacter keyboard(spaceCharacter);
        ASSERT_TRUE(keyboard.Ready());
        edit->SetText(QStringLiteral("ab"));
        Focus(edit);
        edit->SetSelStart(1);
        edit->SetSelLength(0);
        Key("ctrl+space");
        EXPECT_EQ(edit->Text().toStdString(), "a b");
    }
}

namespace {
// A key combo on the Name field: it shows Alpha, Beta (and Gamma when Three) for the values
// «Alpha 1», «Beta 2» (and «Gamma 3»).
TDBComboBoxEh* NameKeyCombo(TDBComboBoxEh* c, TDataSource* Source, bool Three = false) {
    c->Items()->SetText(Three ? QStringLiteral("Alpha\nBeta\nGamma") : QStringLiteral("Alpha\nBeta"));
    c->KeyItems()->SetText(Three ? QStringLiteral("Alpha 1\nBeta 2\nGamma 3")
                                 : QStringLiteral("Alpha 1\nBeta 2"));
    c->SetDataSource(Source);
    c->SetDataField(QStringLiteral("Name"));
    return c;
}
} // namespace

// A key combo's item goes whole or not at all. Over a part of it, the cut (Shift+Delete, Ctrl+X,
// the menu's Cut) and Ctrl+Delete, which is no key of the edit, change nothing, and the field
// keeps its value; Delete clears the value, and a cut of the whole item clears it and puts the
// item's text on the clipboard.
TEST_F(X11EditKeys, KeyComboItemGoesWholeOrNotAtAll) {
    MakeTable();
    auto* c = NameKeyCombo(Editor<TDBComboBoxEh>(10), Source);
    const struct {
        const char* Key; // a chord, or "menu" for the edit menu's Cut
        bool Whole;      // the whole item selected, else «et» of Beta
        const char* Stored;
        const char* Clipboard;
    } cases[] = {
        {"shift+Delete", false, "Beta 2", "Clip"}, {"ctrl+Delete", false, "Beta 2", "Clip"},
        {"ctrl+x", false, "Beta 2", "Clip"},       {"menu", false, "Beta 2", "Clip"},
        {"ctrl+Delete", true, "Beta 2", "Clip"},   {"Delete", false, "", "Clip"},
        {"shift+Delete", true, "", "Beta"},        {"menu", true, "", "Beta"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.Key) + (k.Whole ? " over the whole item" : " over a part of it"));
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        Clipboard()->SetAsText(QStringLiteral("Clip"));
        Focus(c);
        c->SetSelStart(k.Whole ? 0 : 1);
        c->SetSelLength(k.Whole ? 4 : 2);
        if (std::string(k.Key) == "menu")
            ChooseFromContextMenu(c, QStringLiteral("edit-cut"));
        else
            Key(k.Key);
        EXPECT_EQ(c->Text().toStdString(), *k.Stored ? "Beta" : "");
        EXPECT_EQ(Leave("Name").toStdString(), k.Stored);
        EXPECT_EQ(Clipboard()->AsText().toStdString(), k.Clipboard);
    }
}

// A key acts on the value the user sees: a program that writes the field when the record goes
// into edit (AfterEdit) does not move the key off it. Down in a key combo showing Beta picks
// Gamma, the wheel likewise; Up in a number edit showing 12,25 gives 13,25; the program's own
// value is what the user's step replaces.
TEST_F(X11EditKeys, KeysActOnTheValueShownWhenTheRecordGoesIntoEdit) {
    MakeTable();
    auto* c = NameKeyCombo(Editor<TDBComboBoxEh>(10), Source, true);
    auto* n = Editor<TDBNumberEditEh>(40);
    n->SetDataSource(Source);
    n->SetDataField(QStringLiteral("Amount"));
    const auto writeOnEdit = TDataSetNotifyEvent::Callable([this](TDataSet*) {
        Field("Name")->SetAsString(QStringLiteral("Alpha 1"));
        Field("Amount")->SetAsFloat(100);
    });
    const struct {
        const char* Name;
        TWinControl* Editor;
        std::function<void()> Act;
        const char* FieldName;
        const char* Stored;
    } cases[] = {
        {"Down in the key combo", c, [] { Key("Down"); }, "Name", "Gamma 3"},
        {"the wheel over the key combo", c,
         [c] {
             MoveTo(c, {20, c->Height() / 2});
             Wheel(-1);
         },
         "Name", "Gamma 3"},
        {"Up in the number edit", n, [] { Key("Up"); }, "Amount", "13.25"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        Table->AfterEdit = nullptr;
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        Reset("Amount", Variant(12.25));
        Focus(t.Editor);
        Table->AfterEdit = writeOnEdit;
        t.Act();
        EXPECT_EQ(Leave(t.FieldName).toStdString(), t.Stored);
    }
    Table->AfterEdit = nullptr;
}

// Keys, pastes and turns of the wheel that change nothing in a combo or a number edit leave the
// record out of edit and the value as it was: a step past the first or last item or a bound, a
// letter or a paste that names no item or no number, the item shown picked again.
TEST_F(X11EditKeys, NothingToChangeInCombosAndNumberEditsLeavesTheRecordOutOfEdit) {
    MakeTable();
    auto* keyCombo = NameKeyCombo(Editor<TDBComboBoxEh>(10), Source);
    auto* textCombo = Editor<TDBComboBoxEh>(40);
    textCombo->Items()->SetText(QStringLiteral("Alpha 1\nBeta 2"));
    textCombo->SetDataSource(Source);
    textCombo->SetDataField(QStringLiteral("Name"));
    auto* number = Editor<TDBNumberEditEh>(70);
    number->SetDataSource(Source);
    number->SetDataField(QStringLiteral("Amount"));
    number->SetMinValue(0);
    number->SetMaxValue(12.25);
    const auto paste = [](const char* text) {
        return [text] {
            Clipboard()->SetAsText(QString::fromLatin1(text));
            Key("ctrl+v");
        };
    };
    const auto wheelUp = [](TWinControl* c) {
        return [c] {
            MoveTo(c, {20, c->Height() / 2});
            Wheel(1);
        };
    };
    const struct {
        const char* Name;
        TWinControl* Editor;
        const char* FieldName;
        Variant Value;
        std::function<void()> Act;
    } cases[] = {
        {"key combo: Up on the first item", keyCombo, "Name", Variant(QStringLiteral("Alpha 1")),
         [] { Key("Up"); }},
        {"key combo: Down on the last item", keyCombo, "Name", Variant(QStringLiteral("Beta 2")),
         [] { Key("Down"); }},
        {"key combo: a letter of no item", keyCombo, "Name", Variant(QStringLiteral("Alpha 1")),
         [] { Type("z"); }},
        {"key combo: the letter of the item shown", keyCombo, "Name", Variant(QStringLiteral("Alpha 1")),
         [] { Type("a"); }},
        {"key combo: Backspace", keyCombo, "Name", Variant(QStringLiteral("Beta 2")),
         [] { Key("BackSpace"); }},
        {"key combo: Delete without a value", keyCombo, "Name", Variant::FromNull(), [] { Key("Delete"); }},
        {"key combo: a paste of no item", keyCombo, "Name", Variant(QStringLiteral("Alpha 1")), paste("zz")},
        {"key combo: the wheel up on the first item", keyCombo, "Name", Variant(QStringLiteral("Alpha 1")),
         wheelUp(keyCombo)},
        {"key combo: the open list's own item taken", keyCombo, "Name", Variant(QStringLiteral("Beta 2")),
         [] {
             Key("alt+Down");
             Key("Return");
         }},
        {"text combo: Up on the first item", textCombo, "Name", Variant(QStringLiteral("Alpha 1")),
         [] { Key("Up"); }},
        {"number edit: Up at MaxValue", number, "Amount", Variant(12.25), [] { Key("Up"); }},
        {"number edit: Down at MinValue", number, "Amount", Variant(0.0), [] { Key("Down"); }},
        {"number edit: the wheel up at MaxValue", number, "Amount", Variant(12.25), wheelUp(number)},
        {"number edit: a paste of no number", number, "Amount", Variant(12.25), paste("12abc")},
        {"number edit: a letter", number, "Amount", Variant(12.25), [] { Type("x"); }},
        {"number edit: the calculator's own value taken", number, "Amount", Variant(12.25),
         [] {
             Key("alt+Down");
             Key("Return");
         }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        Reset(t.FieldName, t.Value);
        const String before = Field(t.FieldName)->AsString();
        Focus(t.Editor);
        t.Act();
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Leave(t.FieldName), before);
    }
}

// A value the user gives a combo or a number edit without its focus (the wheel over it) is what
// the editor shows and stores once the user clicks into it: the click loads no old value over it.
TEST_F(X11EditKeys, ValueGivenWithoutTheFocusStaysWhenTheEditorIsClicked) {
    MakeTable();
    auto* c = NameKeyCombo(Editor<TDBComboBoxEh>(10), Source, true);
    auto* n = Editor<TDBNumberEditEh>(40);
    n->SetDataSource(Source);
    n->SetDataField(QStringLiteral("Amount"));
    const struct {
        TCustomDBEditEh* Editor;
        int Wheel;
        const char* FieldName;
        const char* Shown;
        const char* Stored;
    } cases[] = {
        {c, -1, "Name", "Gamma", "Gamma 3"},
        {n, 1, "Amount", "13.25", "13.25"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Editor->ClassName().toStdString());
        Reset("Name", Variant(QStringLiteral("Beta 2")));
        Reset("Amount", Variant(12.25));
        Away->SetFocus();
        Settle();
        MoveTo(t.Editor, {20, t.Editor->Height() / 2});
        Wheel(t.Wheel);
        EXPECT_EQ(t.Editor->Text().toStdString(), t.Shown);
        Click(t.Editor, {20, t.Editor->Height() / 2});
        if (t.Editor == c) Key("Escape"); // the click opened the key combo's list
        EXPECT_EQ(t.Editor->Text().toStdString(), t.Shown);
        EXPECT_EQ(Leave(t.FieldName).toStdString(), t.Stored);
    }
}
