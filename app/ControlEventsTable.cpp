// The events table of the interface block's page, and its handlers on the main window.

#include "app/ControlEventsTable.h"
#include "platform/rtl/TryFinally.h"
#include "app/MainUnit.h"

#include "events/EventEditUnit.h"
#include "lib/dbgrid/DBGridEh.h"
#include "lib/lang/LangUnit.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinApi.h"

namespace {

// Builds one field of class F owned by Owner and attaches it to Table. The component name joins
// the table's name and the field name, so "ID" on a table named "ControlEventsMemTableEh" becomes
// "ControlEventsMemTableEhID". A Size of 0 leaves the class's own size, and Calculated turns the
// field into one that OnCalcFields fills rather than one the table stores.
template <class F>
F* AddField(TMemTableEh* Table, TComponent* Owner, const char* Name, int Size, int DisplayWidth,
            bool Calculated) {
    F* f = new F(Owner);
    const String name = QString::fromLatin1(Name);
    f->SetName(Table->Name() + name);
    f->SetFieldName(name);
    if (Size > 0) f->SetSize(Size);
    f->SetDisplayWidth(DisplayWidth);
    if (Calculated) f->SetFieldKind(fkCalculated);
    f->SetDataSet(Table);
    return f;
}

// The names of the two stored byte fields, shared by the paths that write rows back.
const String FBt1 = QStringLiteral("bt1");
const String FBt2 = QStringLiteral("bt2");

// Holds the table's controls disabled for an operation, however it ends (enabling them
// refreshes the grid, which may raise: no destructor's work).
template <class F> void WithControlsDisabled(TDataSet* Table, F&& Operation) {
    // Disabling first keeps the grid from repainting and AfterScroll from touching the buttons on
    // each intermediate row, while the operation walks and renumbers the whole table.
    Table->DisableControls();
    TryFinally(Operation, [Table] { Table->EnableControls(); });
}

// The column titles follow the language file under "Column_<index>_<field name>".
void ApplyGridLanguage(TComponent* Component, TStrings* Section) {
    // Registered for every "TDBGridEh", so anything else passed in is ignored. Each title keeps
    // its current caption unless the section has a key for it. For example, column 0 bound to
    // bt1String looks up "Column_0_bt1String".
    auto* grid = dynamic_cast<TDBGridEh*>(Component);
    if (!grid) return;
    for (int i = 0; i < grid->Columns()->Count(); ++i) {
        TColumnEh* c = grid->Columns()->Columns(i);
        const String key = QStringLiteral("Column_%1_%2").arg(i).arg(c->FieldName());
        c->Title()->SetCaption(GetLangValue(Section, key, c->Title()->Caption()));
    }
}

} // namespace

// The low three bits of bt1 are the kind. Kind 1 refers to an event only when bt2's top bit is
// set, while kind 6 always does. For example, bt1 = 0x09 and bt2 = 0x85 refers (index 5), but bt1
// = 0x09 and bt2 = 0x05 does not.
bool RefersToEvent(int bt1, int bt2) {
    const int kind = bt1 & 7;
    return (kind == 1 && (bt2 & 0x80)) || kind == 6;
}

// Walks every row from the first and leaves the cursor at Eof, so each caller repositions it
// afterwards. Map receives the 0-based event index held in bt2 and returns the new one. The result
// is how many rows were rewritten.
int RenumberEventReferences(TDataSet* Table, const std::function<int(int)>& Map) {
    int changed = 0;
    for (Table->First(); !Table->Eof(); Table->Next()) {
        const int bt1 = ControlEventBt1(Table), bt2 = ControlEventBt2(Table);
        if (!RefersToEvent(bt1, bt2)) continue;
        // bt2 = 0x83 gives n = 3, which names event 4.
        const int n = bt2 & 0x7F;
        const int m = Map(n);
        // The target field holds events 1..128 only: a reference that would leave them stays.
        if (m == n || m < 0 || m > 0x7F) continue;
        Table->Edit();
        // Bit 7 is kept because for kind 1 it is what marks bt2 as a reference. For example, bt2 =
        // 0x83 mapped to 4 becomes 0x84.
        Table->FieldByName(FBt2)->SetAsInteger((bt2 & 0x80) | m);
        Table->Post();
        ++changed;
    }
    return changed;
}

// bt1 and bt2 are the only stored values. The three string fields are calculated from them in
// ControlEventsMemTableEhCalcFields, and the autoincrement ID stays hidden. All fields must exist
// before CreateDataSet builds the table.
void BuildControlEventsTable(TMemTableEh* Table, TComponent* Owner) {
    TField* id = AddField<TAutoIncField>(Table, Owner, "ID", 0, 5, false);
    id->SetVisible(false);
    AddField<TIntegerField>(Table, Owner, "bt1", 0, 6, false);
    AddField<TIntegerField>(Table, Owner, "bt2", 0, 4, false);
    AddField<TStringField>(Table, Owner, "bt1String", 255, 9, true);
    AddField<TStringField>(Table, Owner, "Static", 10, 6, true);
    AddField<TStringField>(Table, Owner, "bt2String", 255, 255, true);
    Table->CreateDataSet();
}

// Masking keeps both stored values within one byte, so 0x1FF is stored as 0xFF.
void AppendControlEvent(TDataSet* Table, int bt1, int bt2) {
    Table->Append();
    Table->FieldByName(QStringLiteral("bt1"))->SetAsInteger(bt1 & 0xFF);
    Table->FieldByName(QStringLiteral("bt2"))->SetAsInteger(bt2 & 0xFF);
    Table->Post();
}

uint8_t ControlEventBt1(TDataSet* Table) {
    return uint8_t(Table->FieldByName(QStringLiteral("bt1"))->AsInteger() & 0xFF);
}

uint8_t ControlEventBt2(TDataSet* Table) {
    return uint8_t(Table->FieldByName(QStringLiteral("bt2"))->AsInteger() & 0xFF);
}

// CreateControlEventsGrid binds the grid to the data source made here, so this has to run first.
// AfterScroll keeps the six event buttons in step with the cursor.
void TMainForm::CreateControlEventsTable() {
    ControlEventsMemTableEh = new TMemTableEh(this);
    ControlEventsMemTableEh->SetName(QStringLiteral("ControlEventsMemTableEh"));
    BuildControlEventsTable(ControlEventsMemTableEh, this);
    ControlEventsMemTableEh->OnCalcFields =
        TDataSetNotifyEvent(this, &TMainForm::ControlEventsMemTableEhCalcFields);
    ControlEventsMemTableEh->AfterScroll =
        TDataSetNotifyEvent(this, &TMainForm::ControlEventsMemTableEhCheckUpDownDel);
    ControlEventsDataSource = new TDataSource(this);
    ControlEventsDataSource->SetName(QStringLiteral("ControlEventsDataSource"));
    ControlEventsDataSource->SetDataSet(ControlEventsMemTableEh);
}

// The condition text comes from the bits of bt1 above the three kind bits, so bt1 = 0x29 gives
// condition 5. The action text is built from both bytes.
void TMainForm::ControlEventsMemTableEhCalcFields(TDataSet* DataSet) {
    const int bt1 = DataSet->FieldByName(QStringLiteral("bt1"))->AsInteger();
    const int bt2 = DataSet->FieldByName(QStringLiteral("bt2"))->AsInteger();
    DataSet->FieldByName(QStringLiteral("Static"))->SetAsString(QStringLiteral("->"));
    DataSet->FieldByName(QStringLiteral("bt1String"))->SetAsString(GetConditionText(bt1 >> 3));
    DataSet->FieldByName(QStringLiteral("bt2String"))->SetAsString(GetActionText(Byte(bt1), Byte(bt2)));
}

// Returns while controls are disabled, which is why each wrapped operation calls this itself once
// they are enabled again. RecNo is 1-based. With 3 rows and the cursor on row 3, Down is disabled
// and Up is enabled. With no rows, everything except Add is disabled.
void TMainForm::ControlEventsMemTableEhCheckUpDownDel(TDataSet* DataSet) {
    if (!DataSet || DataSet->ControlsDisabled()) return;
    const int recNo = DataSet->RecNo();
    const int count = DataSet->RecordCount();
    DownControlEventSpeedButton->SetEnabled(recNo >= 0 && recNo < count);
    UpControlEventSpeedButton->SetEnabled(recNo > 1);
    DeleteControlEventSpeedButton->SetEnabled(count > 0);
    ClearControlEventSpeedButton->SetEnabled(count > 0);
    EditControlEventSpeedButton->SetEnabled(!DataSet->IsEmpty());
    AddControlEventSpeedButton->SetEnabled(count < MaxControlEvents);
}

void TMainForm::CreateControlEventsGrid() {
    // The static initialiser registers the language hook only once, however many times a grid is
    // created.
    static const bool hooked = [] {
        RegisterApplyLanguageHook(QStringLiteral("TDBGridEh"), ApplyGridLanguage);
        return true;
    }();
    (void)hooked;
    auto* g = Create<TDBGridEh>(this);
    ControlEventsDBGridEh = g;
    g->SetName(QStringLiteral("ControlEventsDBGridEh"));
    g->SetParent(ControlEventsPanel);
    g->SetBounds(0, 0, 699, ControlEventsPanel->ClientHeight());
    g->SetAlign(alLeft);
    // With no allowed operations and read-only columns, the grid itself never changes rows; every
    // change goes through the buttons and their keys.
    g->SetAllowedOperations({});
    g->SetAllowedSelections({gstRecordBookmarks});
    g->SetOptions({dgTitles, dgIndicator, dgColLines, dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection,
                   dgConfirmDelete, dgCancelOnExit});
    g->SetOptionsEh(
        {dghFixed3D, dghHighlightFocus, dghClearSelection, dghDialogFind, dghShowRecNo, dghExtendVertLines});
    g->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRecNoEh});
    g->IndicatorTitle()->SetUseGlobalMenu(false);
    g->SetEvenRowColor(clInfoBk);
    g->SetOddRowColor(clWindow);
    g->FooterParams()->SetHorzLines(true);
    g->FooterParams()->SetVertLines(false);
    g->SetShowHint(true);
    struct ColumnDef {
        const char* Field;
        const char* Title;
        int Width;
        bool Centred;
    };
    // A width of -1 leaves the arrow column at its default width. These titles are the defaults
    // that ApplyGridLanguage replaces.
    const ColumnDef columns[] = {
        {"bt1String", "Условие", 199, false},
        {"Static", "->", -1, true},
        {"bt2String", "Действие", 406, false},
    };
    for (const ColumnDef& d : columns) {
        TColumnEh* c = g->Columns()->Add();
        c->SetFieldName(QString::fromLatin1(d.Field));
        c->Title()->SetCaption(QString::fromUtf8(d.Title));
        if (d.Width >= 0) c->SetWidth(d.Width);
        if (d.Centred) {
            c->SetAlignment(taCenter);
            c->Title()->SetAlignment(taCenter);
        }
        c->SetReadOnly(true);
        c->SetTextEditing(false);
        c->SetToolTips(true);
    }
    g->SetDataSource(ControlEventsDataSource);
    g->OnDblClick = TNotifyEvent(this, &TMainForm::EditControlEventSpeedButtonClick);
    g->OnKeyDown = TKeyEvent(this, &TMainForm::ControlEventsDBGridEhKeyDown);
}

// Creates an editor owned by this form only when EventEditForm is null, then reuses the same one
// afterwards.
TEventEditForm* TMainForm::EventEditor() {
    if (!EventEditForm) EventEditForm = new TEventEditForm(this);
    return EventEditForm;
}

void TMainForm::ControlEventsDBGridEhKeyDown(TObject*, Word& Key, TShiftState Shift) {
    // The glyph buttons take no focus, so the grid gives the keyboard their work: Enter edits the
    // current event, Insert adds one after it, Delete deletes it (asking first), Ctrl+Delete
    // deletes them all (asking first), Ctrl+Up and Ctrl+Down move it, each only while its button
    // is enabled.  The buttons' hints name these keys.
    TSpeedButton* button = nullptr;
    // The comparison is exact, so Ctrl+Shift+Up does not match and falls through to the check for
    // other modifiers below.
    if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN || Key == VK_DELETE)) {
        button = Key == VK_UP     ? UpControlEventSpeedButton
                 : Key == VK_DOWN ? DownControlEventSpeedButton
                                  : ClearControlEventSpeedButton;
        // The key is cleared even when the button is disabled, so the grid never also moves or
        // deletes on its own.
        Key = 0;
        if (button->Enabled()) button->Click();
        return;
    }
    // Any other modifier leaves the key to the grid.
    if (!Shift.Empty()) return;
    switch (Key) {
    case VK_RETURN:
        button = EditControlEventSpeedButton;
        break;
    case VK_INSERT:
        button = AddControlEventSpeedButton;
        break;
    case VK_DELETE:
        button = DeleteControlEventSpeedButton;
        break;
    default:
        return;
    }
    Key = 0;
    if (button->Enabled()) button->Click();
}

// The editor starts from a blank event (0, 0), and a cancelled dialog changes nothing.
void TMainForm::AddControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    if (table->RecordCount() >= MaxControlEvents) return;
    TEventEditForm* editor = EventEditor();
    editor->SetEvent(0, 0);
    if (RunModal(editor) != mrOk) return;
    // Next tells whether the current row was the last one: Eof is set when there was no row to
    // move to.
    table->Next();
    const bool atEnd = table->Eof();
    // An empty table can report a RecNo below 1; max with 0 turns it into 0, and the end case then
    // makes it 1.
    int p = std::max(0, table->RecNo());
    WithControlsDisabled(table, [&] {
        // For example, with 3 rows and the cursor on row 1, Next lands on row 2, so p = 2 and the
        // insert makes the new row 2. With the cursor on row 3, Eof is set, so p becomes 4 and the
        // row is appended.
        if (atEnd) ++p;
        // At the end the record is appended; otherwise it goes before the row the cursor moved
        // to, directly after the row that was current. Either way it is row p.
        if (atEnd)
            table->Append();
        else
            table->Insert();
        table->FieldByName(FBt1)->SetAsInteger(editor->bt1());
        table->FieldByName(FBt2)->SetAsInteger(editor->bt2());
        table->Post();
        // Events from p on moved one place down (event n + 1 is index n).
        if (table->RecordCount() > 1)
            RenumberEventReferences(table, [p](int n) { return n >= p - 1 ? n + 1 : n; });
        // Puts the cursor back on the new row, since renumbering left it at Eof.
        table->SetRecNo(p);
    });
    // Called after controls are enabled again, because the handler returns while they are
    // disabled.
    ControlEventsMemTableEhCheckUpDownDel(table);
}

void TMainForm::DeleteControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    if (table->IsEmpty()) return;
    // The 1-based position of the row to delete, which is also the number shown in the question.
    const int k = table->RecNo();
    const String text =
        GetMsgFmt(QStringLiteral("DeviceDelEventMsg"),
                  QStringLiteral("Удалить событие № %d:") + QChar(13) + QStringLiteral("'%s -> %s'?"), k,
                  table->FieldByName(QStringLiteral("bt1String"))->AsString(),
                  table->FieldByName(QStringLiteral("bt2String"))->AsString());
    // Any answer other than Yes leaves the table as it was.
    if (ShowMsgBox(text,
                   GetMsg(QStringLiteral("DeviceDelEventMsgCaption"), QStringLiteral("Удаление события")),
                   MsgBoxQuestionYesNo, QStringLiteral("MainUnit"), 0) != IDYES)
        return;
    WithControlsDisabled(table, [&] {
        table->Delete();
        // Events after the deleted one move up; a reference to the deleted event itself now
        // names the event that took its place.
        RenumberEventReferences(table, [k](int n) { return n >= k ? n - 1 : n; });
        // With 5 rows and row 5 deleted, 4 rows remain and k = 5 is past the end, so the cursor
        // goes to the last row.
        if (k <= table->RecordCount())
            table->SetRecNo(k);
        else
            table->Last();
    });
    ControlEventsMemTableEhCheckUpDownDel(table);
}

// Positions do not change here, so references need no renumbering. The row is posted even if the
// editor returned the same bytes.
void TMainForm::EditControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    TEventEditForm* editor = EventEditor();
    editor->SetEvent(ControlEventBt1(table), ControlEventBt2(table));
    if (RunModal(editor) != mrOk) return;
    table->Edit();
    table->FieldByName(FBt1)->SetAsInteger(editor->bt1());
    table->FieldByName(FBt2)->SetAsInteger(editor->bt2());
    table->Post();
    ControlEventsMemTableEhCheckUpDownDel(table);
}

namespace {
// Exchanges the pairs of rows K and K + 1 (1-based) and swaps the references to the two events.
void SwapEventRows(TMemTableEh* Table, int K) {
    // Reads both rows before writing either, then writes row K's values into row K + 1 and row K +
    // 1's into row K. The cursor ends at Eof after renumbering, so callers set it again.
    Table->SetRecNo(K);
    const int a1 = ControlEventBt1(Table), a2 = ControlEventBt2(Table);
    Table->Next();
    const int b1 = ControlEventBt1(Table), b2 = ControlEventBt2(Table);
    Table->Edit();
    Table->FieldByName(FBt1)->SetAsInteger(a1);
    Table->FieldByName(FBt2)->SetAsInteger(a2);
    Table->Post();
    Table->Prior();
    Table->Edit();
    Table->FieldByName(FBt1)->SetAsInteger(b1);
    Table->FieldByName(FBt2)->SetAsInteger(b2);
    Table->Post();
    // Event K is index K - 1, event K + 1 is index K.
    RenumberEventReferences(Table, [K](int n) {
        // For example, with K = 2, index 1 (event 2) becomes 2 and index 2 (event 3) becomes 1.
        if (n == K - 1) return K;
        if (n == K) return K - 1;
        return n;
    });
}
} // namespace

void TMainForm::UpControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    const int k = table->RecNo();
    if (k <= 1) return;
    WithControlsDisabled(table, [&] {
        // Swaps rows k - 1 and k, and the cursor follows the moved event up to k - 1.
        SwapEventRows(table, k - 1);
        table->SetRecNo(k - 1);
    });
    ControlEventsMemTableEhCheckUpDownDel(table);
}

void TMainForm::DownControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    const int k = table->RecNo();
    // The last row cannot move down, so this needs a row below k.
    if (k < 1 || k >= table->RecordCount()) return;
    WithControlsDisabled(table, [&] {
        SwapEventRows(table, k);
        table->SetRecNo(k + 1);
    });
    ControlEventsMemTableEhCheckUpDownDel(table);
}

void TMainForm::ClearControlEventSpeedButtonClick(TObject*) {
    TMemTableEh* table = ControlEventsMemTableEh;
    if (ShowMsgBox(GetMsg(QStringLiteral("DeviceDelAllEvents"), QStringLiteral("Удалить ВСЕ события?")),
                   GetMsg(QStringLiteral("DeviceDelAllEventsCaption"), QStringLiteral("Удаление событий")),
                   MsgBoxQuestionYesNo, QStringLiteral("MainUnit"), 0) != IDYES)
        return;
    WithControlsDisabled(table, [&] {
        // Deleting from the first row until nothing remains needs no renumbering, because no event
        // survives to be referred to.
        table->First();
        while (!table->IsEmpty())
            table->Delete();
    });
    ControlEventsMemTableEhCheckUpDownDel(table);
}
