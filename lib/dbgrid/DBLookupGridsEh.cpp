// The lookup grid: binding the list and the master, the key value and the special row,
// incremental search, the column classes and the painting of the key record and special row.

#include "lib/dbgrid/DBLookupGridsEh.h"

#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/ControlsTypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

namespace {

// Message raised by CheckNotInLookupMode when the key field or list source is written while a
// single lookup field in DataField already supplies them.
const char* const SPropDefByLookup = "Property already defined by lookup field";
// Message raised by CheckNotInLookupMode when the master link reports its data source as fixed.
const char* const SDataSourceFixed = "Operation not allowed in a DBCtrlGrid";

// The time of the last incremental-search keystroke, shared by every lookup grid.
uint32_t SearchTickCount = 0;
// Keystrokes closer together than this many milliseconds extend the search text; a longer pause
// starts it afresh. Keys 1500 ms apart give "ab", keys 2500 ms apart give "b".
constexpr uint32_t SearchResetMs = 2000;
// Once the search text holds this many characters, further keys are ignored until a pause,
// backspace or escape clears it.
constexpr int SearchTextMax = 32;

// Joins the names with ';', the same separator FieldValues and FieldsArrayFromNames take. For
// fields A and B this gives "A;B", and an empty array gives an empty string.
String JoinNames(const TFieldsArrEh& Fields) {
    QStringList names;
    for (TField* f : Fields)
        names << f->FieldName();
    return names.join(QLatin1Char(';'));
}

// Memo-like types whose selection text is read with AsString rather than DisplayText when
// DrawMemoText is on.
bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftOraClob || t == ftWideMemo;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TLookupGridDataLinkEh

void TLookupGridDataLinkEh::ActiveChanged() {
    // Opening or closing the master data set re-resolves the data fields, which also switches
    // lookup mode and reloads the key.
    if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

// A change to the master's field layout can add or remove the named fields, so they are resolved
// again.
void TLookupGridDataLinkEh::LayoutChanged() {
    if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

// Clearing *Field tells the caller that the grid took the focus request. That happens only for the
// grid's own field, and only when the grid can be focused.
void TLookupGridDataLinkEh::FocusControl(TField** Field) {
    if (!FDBLookupGrid || !Field || !*Field) return;
    if (*Field == FDBLookupGrid->Field() && FDBLookupGrid->CanFocus()) {
        *Field = nullptr;
        FDBLookupGrid->SetFocus();
    }
}

// The changed field is passed on; MasterRecordChanged ignores fields outside the master fields,
// and nullptr stands for the whole record.
void TLookupGridDataLinkEh::RecordChanged(TField* Field) {
    if (FDBLookupGrid) FDBLookupGrid->MasterRecordChanged(Field);
}

// ---------------------------------------------------------------------------------------------
// TGridColumnSpecCellEh

TGridColumnSpecCellEh::TGridColumnSpecCellEh(TPersistent* Owner)
    : FOwner(Owner), FFont(std::make_unique<TFont>()) {
    // The cell starts from DefaultFont. The copy is made before OnChange is hooked, so it does not
    // count as a font set on the cell itself.
    if (TFont* f = DefaultFont()) FFont->Assign(f);
    // From here on, every change to FFont marks the font as the cell's own. Such a font is then
    // streamed and stops following the special row.
    FFont->OnChange = TNotifyEvent(this, &TGridColumnSpecCellEh::FontChanged);
}

TGridColumnSpecCellEh::~TGridColumnSpecCellEh() = default;

void TGridColumnSpecCellEh::FontChanged(TObject*) {
    // Once set, this flag is never cleared here, so the cell keeps its own font from then on.
    FFontAssigned = true;
}

namespace {
// Follows owner to column to grid to special row. The result is null when the owner is not a
// lookup column or the column is not in a lookup grid.
TSpecRowEh* SpecRowOf(TPersistent* Owner) {
    auto* column = dynamic_cast<TDBLookupGridColumnEh*>(Owner);
    TDBLookupGridEh* grid = column ? column->Grid() : nullptr;
    return grid ? grid->SpecRow() : nullptr;
}
} // namespace

// With a special row, the default text is the row's text for this column's index; without one it
// is the cell's own FText.
String TGridColumnSpecCellEh::DefaultText() {
    TSpecRowEh* row = SpecRowOf(FOwner);
    if (!row) return FText;
    return row->GetCellText(
        static_cast<TCollectionItem*>(dynamic_cast<TDBLookupGridColumnEh*>(FOwner))->Index());
}

// With a special row, its colour is the default; otherwise the cell's own FColor.
TColor TGridColumnSpecCellEh::DefaultColor() {
    TSpecRowEh* row = SpecRowOf(FOwner);
    return row ? row->Color() : FColor;
}

// Without a special row this returns the cell's own font, so Font() then has nothing to copy from.
TFont* TGridColumnSpecCellEh::DefaultFont() {
    TSpecRowEh* row = SpecRowOf(FOwner);
    return row ? row->Font() : FFont.get();
}

String TGridColumnSpecCellEh::Text() {
    // Until text is set on the cell, reading follows the special row, so edits to the row show
    // through every unset cell.
    return FTextAssigned ? FText : DefaultText();
}

void TGridColumnSpecCellEh::SetText(const String& Value) {
    // The compare is against the effective text, so writing the inherited value does not mark the
    // text assigned; the cell keeps following the row and stays unstored.
    if (Value == Text()) return;
    FText = Value;
    FTextAssigned = true;
}

TColor TGridColumnSpecCellEh::Color() {
    return FColorAssigned ? FColor : DefaultColor();
}

void TGridColumnSpecCellEh::SetColor(TColor Value) {
    // As in SetText, a value equal to the inherited colour does not mark the colour as the cell's
    // own.
    if (Value == Color()) return;
    FColor = Value;
    FColorAssigned = true;
}

TFont* TGridColumnSpecCellEh::Font() {
    if (!FFontAssigned) {
        TFont* fallback = DefaultFont();
        // The copy runs only when the fallback is a different font object whose handle also
        // differs, which avoids a reassign when the fonts already match.
        if (fallback && fallback != FFont.get() && fallback->Handle() != FFont->Handle()) {
            // Reading follows the fallback without marking the font as the cell's own.
            const TNotifyEvent keep = FFont->OnChange;
            // With OnChange detached, FontChanged does not fire, so the refreshed copy is not
            // mistaken for a font set by the user.
            FFont->OnChange = TNotifyEvent();
            FFont->Assign(fallback);
            FFont->OnChange = keep;
        }
    }
    return FFont.get();
}

void TGridColumnSpecCellEh::SetFont(TFont* Value) {
    // The assign goes through FFont with OnChange attached, so any change it makes marks the font
    // as the cell's own.
    FFont->Assign(Value);
}

void TGridColumnSpecCellEh::Assign(TPersistent* Source) {
    // A source of another class goes to the base Assign.
    auto* src = dynamic_cast<TGridColumnSpecCellEh*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // The effective text and colour are copied through the setters. Each therefore becomes
    // assigned here only when it differs from this cell's current value. The font is copied only
    // when the source had its own.
    SetText(src->Text());
    SetColor(src->Color());
    if (src->FFontAssigned) SetFont(src->Font());
}

// ---------------------------------------------------------------------------------------------
// TDBLookupGridColumnEh

TDBLookupGridColumnEh::TDBLookupGridColumnEh(TCollection* Collection)
    : TColumnEh(Collection), FSpecCell(std::make_unique<TGridColumnSpecCellEh>(this)) {}

TDBLookupGridColumnEh::~TDBLookupGridColumnEh() = default;

TDBLookupGridEh* TDBLookupGridColumnEh::Grid() const {
    // Null when the column sits in a grid that is not a lookup grid; WriteIndex then does a plain
    // move.
    return dynamic_cast<TDBLookupGridEh*>(TColumnEh::Grid());
}

namespace {
// The special row's cell texts in the order the columns take after moving From to To.
void MoveSpecRowText(TSpecRowEh* Row, int ColumnCount, int From, int To) {
    // All cell texts are read first, so the move works on the whole row. For example, "A;B;C"
    // moved from 0 to 2 gives "B;C;A".
    QStringList texts;
    for (int i = 0; i < ColumnCount; ++i)
        texts << Row->GetCellText(i);
    // An index outside the columns leaves the special row's texts untouched.
    if (From < 0 || From >= texts.size() || To < 0 || To >= texts.size()) return;
    texts.move(From, To);
    Row->SetCellsText(texts.join(QLatin1Char(';')));
}
} // namespace

// This method keeps the special row's texts, and for default columns the list field order, in step
// with a column move.
void TDBLookupGridColumnEh::WriteIndex(int Value) {
    TDBLookupGridEh* g = Grid();
    const int old = Index();
    // With no lookup grid, an inactive list link, or no actual move, only the column itself moves.
    if (!g || !g->DataLink()->Active() || old == Value) {
        TColumnEh::WriteIndex(Value);
        return;
    }
    const int count = Collection()->Count();
    // Default columns mirror the list fields, so moving one rewrites ListField as well.
    if (IsDefaultBar()) {
        g->LockUpdate();
        TryFinally(
            [&] {
                // FListFieldIndex follows the list field's column. If that column moved, the index
                // takes the new position. Otherwise the index is adjusted for the removal and then
                // the insertion. For fields A,B,C,D with index 2 (C), moving A to 3 gives B,C,D,A,
                // and the index becomes 1.
                int& lf = g->FListFieldIndex;
                if (lf == old) {
                    lf = Value;
                } else {
                    if (old < lf) --lf;
                    if (lf >= Value) ++lf;
                }
                // The special row texts are reordered before the column moves, while the old order
                // can still be read.
                MoveSpecRowText(g->SpecRow(), count, old, Value);
                {
                    // The move is the list's own: the field keeps its place in the data set.
                    FlagScope stored(FStored);
                    TColumnEh::WriteIndex(Value);
                }
                // The field names are read back from the reordered columns, so the list field text
                // lists them in their new order.
                QStringList names;
                for (int i = 0; i < Collection()->Count(); ++i)
                    names << static_cast<TColumnEh*>(Collection()->Items(i))->FieldName();
                // Through the writer: the list fields, and the default columns built from them, take
                // the new order too.
                g->WriteListField(names.join(QLatin1Char(';')));
            },
            [&] { g->UnlockUpdate(); });
    } else {
        // Customized columns move without touching ListField; only the special row texts follow.
        MoveSpecRowText(g->SpecRow(), count, old, Value);
        TColumnEh::WriteIndex(Value);
    }
}

void TDBLookupGridColumnEh::SetWidth(int Value) {
    // A default column's width change runs under the same FlagScope on FStored that WriteIndex
    // uses for its move.
    if (IsDefaultBar()) {
        FlagScope stored(FStored);
        TColumnEh::SetWidth(Value);
    } else {
        TColumnEh::SetWidth(Value);
    }
}

// ---------------------------------------------------------------------------------------------
// TDBLookupGridEh: construction

TDBLookupGridEh::TDBLookupGridEh(TComponent* AOwner) : TCustomDBGridEh(AOwner) {
    FNoDesignController = true;
    TControlStyle cs = ControlStyle();
    // csReplicatable is added to the inherited control style.
    cs.Include(csReplicatable);
    SetControlStyle(cs);
    // Owned by the grid; in lookup mode it carries the lookup field's data set as the list source.
    FLookupSource = new TDataSource(this);
    // The master link holds the master source; the list side is the inherited DataLink.
    FDataLink = std::make_unique<TLookupGridDataLinkEh>(this);
    FSpecRow = std::make_unique<TSpecRowEh>(this);
    // Every special row change is routed to SpecRowChanged, which relays out and repaints.
    FSpecRow->OnChanged = TNotifyEvent(this, &TDBLookupGridEh::SpecRowChanged);
    FHighlightTextParams = std::make_unique<TGridHighlightTextParamsEh>();
}

// Defaults are set after the base construction so they overwrite what the base grid set. These are
// a window-coloured flat grid with row select, column lines, no tab stop and traced column sizing.
void TDBLookupGridEh::AfterConstruction() {
    TCustomDBGridEh::AfterConstruction();
    SetParentColor(false);
    SetColor(clWindow);
    SetOptions(TDBGridOptions{dgColLines, dgRowSelect});
    TDBGridEhOptions oe = OptionsEh();
    oe.Include(dghTraceColSizing);
    SetOptionsEh(oe);
    SetFlat(true);
    TCustomDBAxisGridEh::SetDrawMemoText(true);
    SetTabStop(false);
    SetVTitleMargin(5);
}

TDBLookupGridEh::~TDBLookupGridEh() {
    // Set first, so LinkActiveChanged takes its short path and does not resolve list fields on a
    // grid being torn down.
    FLookupDestroying = true;
    // After a plain delete the master link leaves its source in its own destructor, which
    // calls nothing back and reports what raises.
    FDataLink->Detach();
    // Special row changes reported from here on reach no handler in the grid.
    if (FSpecRow) FSpecRow->OnChanged = TNotifyEvent();
}

void TDBLookupGridEh::BeforeDestruction() {
    // Also set here, ahead of leaving the master source, for the same short path in
    // LinkActiveChanged.
    FLookupDestroying = true;
    // Leaving the master source may raise (the data set resizes its buffers): the error
    // reaches the caller of Free(), and the grid's own teardown still runs.
    FDataLink->Detach();
    // The base BeforeDestruction runs whether or not clearing the master source raises.
    TryFinally([this] { FDataLink->SetDataSource(nullptr); },
               [this] { TCustomDBGridEh::BeforeDestruction(); });
}

TGridAxisBarsEh* TDBLookupGridEh::CreateAxisBars() {
    // The collection creates lookup columns, so Grid() and the spec cell casts find the classes
    // they expect.
    return new TDBGridColumnsEh(this, CollectionItemClassOf<TDBLookupGridColumnEh>());
}

TAxisBarDefValuesEh* TDBLookupGridEh::CreateAxisBarDefValues() {
    // Column defaults use the lookup column defaults class, which streams only EndEllipsis, Title
    // and ToolTips.
    return Create<TDBLookupGridColumnDefValuesEh>(this);
}

void TDBLookupGridEh::Notification(TComponent* AComponent, TOperation Operation) {
    // The base reaction runs first; the master check follows.
    TCustomDBGridEh::Notification(AComponent, Operation);
    // The master source going away takes the list binding with it.
    if (Operation == opRemove && FDataLink && AComponent && AComponent == FDataLink->DataSource()) {
        FDataLink->SetDataSource(nullptr);
        // The list source is cleared too when it was set directly; in lookup mode it is the grid's
        // own FLookupSource.
        if (!FLookupMode && DataSource()) WriteDataSource(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Property writers

void TDBLookupGridEh::SetDataField(const String& Value) {
    // An unchanged name does nothing; any other name, empty included, rebinds the master fields
    // and reloads the key.
    if (Value == FDataFieldName) return;
    FDataFieldName = Value;
    UpdateDataFields();
}

void TDBLookupGridEh::SetMasterSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    // Free notification moves from the old source to the new one, so Notification learns when the
    // current master is freed.
    if (TDataSource* old = FDataLink->DataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
    UpdateDataFields();
}

void TDBLookupGridEh::CheckNotInLookupMode() {
    // In lookup mode the lookup field supplies the key field and the list source, so writing
    // either raises.
    if (FLookupMode) DatabaseError(SPropDefByLookup, this);
    if (FDataLink->DataSourceFixed()) DatabaseError(SDataSourceFixed, this);
}

void TDBLookupGridEh::CheckListLinkNotCircular() {
    TDataSet* list = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    TDataSource* master = FDataLink->DataSource();
    // Raises when the list's data set is linked to the master source; both links must be present
    // for the check to apply.
    if (list && master && list->IsLinkedTo(master)) DatabaseError(DBConsts::SCircularDataLink, this);
}

void TDBLookupGridEh::WriteKeyField(const String& Value) {
    // The check comes before the equality test, so in lookup mode even rewriting the same key
    // field raises.
    CheckNotInLookupMode();
    if (Value == FKeyFieldName) return;
    FKeyFieldName = Value;
    UpdateListFields();
    FitColumnWidths();
}

void TDBLookupGridEh::WriteListField(const String& Value) {
    // No lookup-mode check here: the list field may be changed in lookup mode, and WriteIndex
    // writes it after a column move.
    if (Value == FListFieldName) return;
    FListFieldName = Value;
    UpdateListFields();
    FitColumnWidths();
}

void TDBLookupGridEh::WriteListSource(TDataSource* Value) {
    CheckNotInLookupMode();
    WriteDataSource(Value);
}

// An equal key is ignored, so rewriting the same value never relocates the list.
void TDBLookupGridEh::WriteKeyValue(const Variant& Value) {
    if (VariantsEqual(Value, FKeyValue)) return;
    FKeyValue = Value;
    KeyValueChanged();
}

// Three lookup options turn into grid Options and two into OptionsEh; each option either includes
// or excludes its flag.
void TDBLookupGridEh::WriteOptions(TDBLookupGridEhOptions Value) {
    if (Value == FOptions) return;
    FOptions = Value;
    TDBGridOptions o = Options();
    auto put = [](auto& set, auto item, bool on) {
        if (on)
            set.Include(item);
        else
            set.Exclude(item);
    };
    put(o, dgColumnResize, Value.Contains(dlgColumnResizeEh));
    put(o, dgColLines, Value.Contains(dlgColLinesEh));
    put(o, dgRowLines, Value.Contains(dlgRowLinesEh));
    SetOptions(o);
    // Read after the resize flag has set the column sizing options, or writing them back would
    // take the flag away again.
    TDBGridEhOptions oe = OptionsEh();
    put(oe, dghAutoSortMarking, Value.Contains(dlgAutoSortMarkingEh));
    put(oe, dghMultiSortMarking, Value.Contains(dlgMultiSortMarkingEh));
    SetOptionsEh(oe);
}

// ---------------------------------------------------------------------------------------------
// Master binding

void TDBLookupGridEh::UpdateDataFields() {
    // Everything is cleared first, so an inactive link or an empty DataField leaves no master
    // fields and a null key.
    FMasterFieldNames.clear();
    FDataFields.clear();
    FMasterFields.clear();
    if (FDataLink->Active() && !FDataFieldName.isEmpty()) {
        CheckListLinkNotCircular();
        TDataSet* ds = FDataLink->DataSet();
        FieldsArrayFromNames(ds, this, FDataFieldName, FDataFields);
        // A single lookup field is keyed through its KeyFields in the master. For a lookup field
        // "CustName" with KeyFields "CustNo", the master fields are [CustNo]. Plain fields are
        // their own master fields.
        if (FDataFields.size() == 1 && FDataFields.front()->FieldKind() == fkLookup)
            FieldsArrayFromNames(ds, this, FDataFields.front()->KeyFields(), FMasterFields);
        else
            FMasterFields = FDataFields;
        FMasterFieldNames = JoinNames(FMasterFields);
    }
    // This runs even with the link inactive, so closing the master switches lookup mode off.
    SwitchLookupMode(FDataFields.size() == 1 && FDataFields.front()->FieldKind() == fkLookup);
    // Passing nullptr reloads the key from the whole master record.
    MasterRecordChanged(nullptr);
}

// Switching on reads FDataFields.front(), so it needs exactly the single lookup field that
// UpdateDataFields checks for.
void TDBLookupGridEh::SwitchLookupMode(bool On) {
    if (On == FLookupMode) return;
    if (On) {
        TField* f = FDataFields.front();
        FMasterFields.clear();
        FieldsArrayFromNames(f->DataSet(), this, f->KeyFields(), FMasterFields);
        // The lookup field's data set becomes the list through FLookupSource, and its
        // LookupKeyFields become the key field.
        FLookupSource->SetDataSet(f->LookupDataSet());
        FKeyFieldName = f->LookupKeyFields();
        // Lookup mode is on before the list source is written, so the list written here is treated
        // as a lookup list from then on.
        FLookupMode = true;
        WriteDataSource(FLookupSource);
    } else {
        // The list source is cleared while lookup mode is still on, and the key field and lookup
        // data set are cleared only afterwards.
        WriteDataSource(nullptr);
        FLookupMode = false;
        FKeyFieldName.clear();
        FLookupSource->SetDataSet(nullptr);
        FMasterFields = FDataFields;
    }
}

void TDBLookupGridEh::MasterRecordChanged(TField* Field) {
    // A change to a field outside the master fields leaves the key alone.
    if (Field && std::find(FMasterFields.begin(), FMasterFields.end(), Field) == FMasterFields.end()) return;
    // With no master fields or an inactive master, the key becomes null. Otherwise it is the
    // master record's values for the joined master field names.
    if (FMasterFields.empty() || !FDataLink->Active())
        SetKeyValue(Variant::FromNull());
    else
        SetKeyValue(FDataLink->DataSet()->FieldValues(FMasterFieldNames));
}

// ---------------------------------------------------------------------------------------------
// List binding

void TDBLookupGridEh::UpdateListFields() {
    // State is reset before resolving, so a failure part-way leaves the list inactive.
    FListActive = false;
    FListField = nullptr;
    FListFields.clear();
    FKeyFields.clear();
    // Whatever happens, the key and the list position follow what is resolved.
    TryFinally(
        [&] {
            // Returning here still runs the final step. With FListActive false, that step clears
            // the list position.
            if (!DataLink()->Active() || FKeyFieldName.isEmpty()) return;
            CheckListLinkNotCircular();
            TDataSet* ds = DataLink()->DataSet();
            FieldsArrayFromNames(ds, this, FKeyFieldName, FKeyFields);
            try {
                // Any failure to read the list fields is raised again as field-not-found, naming
                // the ListField text.
                ds->GetFieldList(FListFields, FListFieldName);
            } catch (const Exception&) {
                FListFields.clear();
                DatabaseErrorFmt(DBConsts::SFieldNotFound, {FListFieldName}, this);
            }
            // In lookup mode the lookup result field is always a list field, added at the front if
            // ListField left it out. It is the list field whatever FListFieldIndex says.
            if (FLookupMode) {
                TField* result = ds->FieldByName(Field()->LookupResultField());
                if (std::find(FListFields.begin(), FListFields.end(), result) == FListFields.end())
                    FListFields.insert(FListFields.begin(), result);
                FListField = result;
            } else {
                // An empty ListField shows the key fields. An index outside the list falls back to
                // the first field: with 3 list fields and index 5, field 0 is used.
                if (FListFields.empty()) FListFields = FKeyFields;
                const bool inside = FListFieldIndex >= 0 && FListFieldIndex < int(FListFields.size());
                FListField =
                    FListFields.empty() ? nullptr : FListFields[size_t(inside ? FListFieldIndex : 0)];
            }
            FListActive = FListField != nullptr;
            // The columns show the list fields.
            LayoutChanged();
        },
        [&] {
            // When the list resolved, KeyValueChanged relocates it to the key; otherwise only the
            // position counters are cleared.
            if (FListActive)
                KeyValueChanged();
            else
                UpdateListPosition();
        });
}

bool TDBLookupGridEh::CanLocateKey(const TFieldsArrEh&, const Variant&) {
    // Accepts every key, so LocateKey gives up only on a null key, a missing or closed data set,
    // or a failed Locate.
    return true;
}

// Moves the list's cursor to the record holding the key; any exception counts as not found.
bool TDBLookupGridEh::LocateKey() {
    ListChangingScope changing(this);
    try {
        TDataSet* ds = DataLink()->DataSet();
        if (VarIsNull(FKeyValue) || !ds || !ds->Active() || !CanLocateKey(FKeyFields, FKeyValue))
            return false;
        // The key is restored after Locate, so nothing the cursor move sets off can leave a
        // different key behind.
        const Variant keep = FKeyValue;
        if (!ds->Locate(FKeyFieldName, FKeyValue, TLocateOptions{})) return false;
        FKeyValue = keep;
        // With extended scrolling, the found row is centred: at row 40 with 10 visible rows, the
        // top becomes row 35.
        if (IsExtendedScrolling() && HandleAllocated()) SafeMoveTop(Row() - VisibleRowCount() / 2, false);
        return true;
    } catch (const Exception&) {
        // A key that cannot be searched for is a key that is not there.
        return false;
    }
}

// Brings the special row's selection, the list position and the selection text in line with
// FKeyValue, then repaints.
void TDBLookupGridEh::KeyValueChanged() {
    bool located = false;
    if (SpecRowVisible()) {
        // The special row is selected when the key equals its value.
        FSpecRow->SetSelected(VariantsEqual(FKeyValue, FSpecRow->Value()));
        // When the key is not in the list and ShowIfNotInKeyList is on, the special row takes the
        // selection. A held FLockPosition skips this search.
        if (!FLockPosition && !FSpecRow->Selected() && FSpecRow->ShowIfNotInKeyList()) {
            located = LocateKey();
            if (located)
                UpdateListPosition();
            else
                FSpecRow->SetSelected(true);
        }
    } else {
        FSpecRow->SetSelected(false);
    }
    TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    {
        ListChangingScope changing(this);
        // A key already located above is not searched for again. When neither the key nor the
        // special row is selected, the list returns to its first record.
        if (FListActive && !FLockPosition && ds) {
            if (located || LocateKey() || FSpecRow->Selected())
                UpdateListPosition();
            else if (!ds->IsEmpty())
                ds->First();
        }
    }
    // The selection text is rebuilt on each call and stays empty when nothing matches.
    FSelectedItem.clear();
    if (FListField && ds && SpecRowVisible() && FSpecRow->Selected()) {
        // With the special row selected, its text in the list field's column names the selection.
        FSelectedItem = FSpecRow->GetCellText(FListFieldIndex);
    } else if (FListField && ds && !ds->IsEmpty() && !VarIsNull(FKeyValue) &&
               VariantsEqual(ds->FieldValues(FKeyFieldName), FKeyValue)) {
        // Only the key's own record names the selection; a list left on another record does not.
        if (DrawMemoText() && IsMemoType(FListField->DataType()))
            FSelectedItem = FListField->AsString();
        else
            FSelectedItem = FListField->DisplayText();
    }
    LinkDataChanged();
    InvalidateList();
}

void TDBLookupGridEh::UpdateListPosition() {
    // Positions come from RecNo under extended scrolling and from the link's buffer otherwise.
    // RecNo 1 gives index 0.
    TDataSet* ds = FListActive && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (ds) {
        if (IsExtendedScrolling()) {
            FRecordIndex = std::max(0, ds->RecNo() - 1);
            FRecordCount = ds->RecordCount();
        } else {
            FRecordIndex = DataLink()->ActiveRecord();
            FRecordCount = DataLink()->RecordCount();
        }
        // Counts as a selection when a key is set, or when the cursor has moved off the start.
        FKeySelected = !VarIsNull(FKeyValue) || !ds->Bof();
    } else {
        FRecordIndex = 0;
        FRecordCount = 0;
        FKeySelected = false;
    }
    // The scroll bar and painting are touched only once a window exists.
    if (HandleAllocated()) {
        UpdateVertScrollBar();
        InvalidateList();
        RequestLayoutUpdate();
    }
}

void TDBLookupGridEh::SelectKeyValue(const Variant& Value) {
    // Without master fields the choice sets the grid's own key. With them it is written into the
    // master record, and only if Edit succeeds. The repaint and Click run either way.
    if (FMasterFields.empty()) {
        SetKeyValue(Value);
    } else if (FDataLink->Edit()) {
        SetFieldValuesFromVariant(FDataLink->DataSet(), FMasterFieldNames, Value);
    }
    LinkDataChanged();
    Repaint();
    Click();
}

void TDBLookupGridEh::SelectCurrentListRecord() {
    TDataSet* ds = FListActive && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (!ds || ds->IsEmpty()) return;
    // FLockPosition is held so KeyValueChanged does not move the list away from the record just
    // picked.
    FlagScope lock(FLockPosition);
    // The new key is taken from the current list record and written only when it differs.
    const Variant v = ds->FieldValues(FKeyFieldName);
    if (!VariantsEqual(v, FKeyValue)) SelectKeyValue(v);
}

void TDBLookupGridEh::SelectSpecRow() {
    // The position lock keeps the list where it is while the special row's value becomes the key.
    FlagScope lock(FLockPosition);
    if (!VariantsEqual(FSpecRow->Value(), FKeyValue)) SelectKeyValue(FSpecRow->Value());
    FSpecRow->SetSelected(true);
    // The special row stays selected and names the selection even when its value equals the old
    // key and nothing was written.
    if (FListField) FSelectedItem = FSpecRow->GetCellText(FListFieldIndex);
    InvalidateList();
}

// The search clock, which defaults to GetTickCount; it is read through this pointer on each search
// key.
uint32_t (*TDBLookupGridEh::TickCount)() = &GetTickCount;

void TDBLookupGridEh::ProcessSearchKey(QChar Key) {
    if (!FListField) return;
    const TFieldKind kind = FListField->FieldKind();
    const TFieldType type = FListField->DataType();
    // Incremental search works only on string list fields of data or calculated kinds.
    if (!(kind == fkData || kind == fkCalculated || kind == fkInternalCalc)) return;
    if (!(type == ftString || type == ftWideString)) return;
    // Backspace and escape clear the search text and move nothing.
    if (Key == QChar(8) || Key == QChar(27)) {
        FSearchText.clear();
        return;
    }
    // Other control characters are ignored, and nothing is searched unless the choice can be
    // modified.
    if (Key.unicode() < 32 || !CanModify()) return;
    const uint32_t now = TickCount();
    // Unsigned subtraction spans a wrap of the tick counter: last 0xFFFFFF00 and now 0x100 differ
    // by 0x200, or 512 ms, so the text is kept.
    if (now - SearchTickCount > SearchResetMs) FSearchText.clear();
    SearchTickCount = now;
    if (FSearchText.size() >= SearchTextMax) return;
    const String s = FSearchText + Key;
    TDataSet* ds = DataLink()->DataSet();
    ListChangingScope changing(this);
    try {
        // This is a case-insensitive prefix search. On a match the record's key is selected and
        // the text grows, so "Sm" plus 'i' searches "Smi". On no match the text stays as it was.
        if (ds->Locate(FListField->FieldName(), Variant(s),
                       TLocateOptions{loCaseInsensitive, loPartialKey})) {
            SelectKeyValue(ds->FieldValues(FKeyFieldName));
            FSearchText = s;
        }
    } catch (const Exception&) {
        // A search that raises still keeps the typed text.
        FSearchText = s;
    }
}

// The user may choose only when the list is active and the grid is not read-only. Without a master
// source the choice is free. With one, there must be master fields, and every one must be
// modifiable.
bool TDBLookupGridEh::CanModify() {
    if (!FListActive || ReadOnly()) return false;
    if (!FDataLink->DataSource()) return true;
    if (FMasterFields.empty()) return false;
    for (TField* f : FMasterFields)
        if (!f->CanModify()) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sizes

int TDBLookupGridEh::GetBorderHeight() {
    // Without a window there is no border to measure, so this returns 0.
    if (!HandleAllocated()) return 0;
    // The scroll-bar panels inside the client area hold no rows either.
    return Height() - ClientHeight() + OutBoundaryData()->TopIndent() + OutBoundaryData()->BottomIndent();
}

int TDBLookupGridEh::GetSpecRowHeight() {
    // The row height plus one grid line when row lines are on, the same as a list row.
    return DefaultRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

int TDBLookupGridEh::GetListRowHeight() {
    return DefaultRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

int TDBLookupGridEh::TitleRowsHeight() {
    if (!ShowTitles()) return 0;
    // The title row is row 0; it counts only when titles are shown.
    return RowHeights(0) + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

void TDBLookupGridEh::SpecRowChanged(TObject*) {
    // Showing or hiding the special row adds or removes a fixed row above the data.
    if (SpecRowVisible() != FSpecRowShown) {
        FSpecRowShown = SpecRowVisible();
        LayoutChanged();
        // FRowCount is written again so the height in rows is recomputed with the row added or
        // removed. This is skipped while the height is being set internally.
        if (!FInternalHeightSetting) WriteRowCount(FRowCount);
    }
    InvalidateList();
}

void TDBLookupGridEh::InvalidateList() {
    // Repaints are skipped while the component is loading.
    if (!ComponentState().Contains(csLoading)) Invalidate();
}

void TDBLookupGridEh::DataRect(TRect& Rect) {
    // The data area starts at the special row when it is shown. With 1 title row, the special row
    // and FRowCount 5, the last row is 1+1+5-1 = 6.
    const int firstRow = TopDataOffset() - (SpecRowVisible() ? 1 : 0);
    int lastRow = GetTitleRowCount() + GetFilterRowCount() + FRowCount - 1;
    if (FooterRowCount() > 0) lastRow -= FooterRowCount() + 2;
    // Footers take their rows plus two off the end. The last row is kept within the grid's rows
    // and never above the first row.
    lastRow = std::max(firstRow, std::min(lastRow, TCustomGridEh::RowCount() - 1));
    const TRect a = CellRect(IndicatorOffset(), firstRow);
    const TRect b = CellRect(std::max(IndicatorOffset(), ColCount() - 1), lastRow);
    // The rectangle spans from the first data cell to the far corner of the last cell, so it also
    // covers a last cell that is wider or taller.
    Rect = TRect(a.Left, a.Top, std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom));
}

int TDBLookupGridEh::GetColumnsWidthToFit() {
    int w = 0;
    const bool lines = Options().Contains(dgColLines);
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnEh* c = Columns()->Columns(i);
        // With auto fit on, a column's initial width counts when set. Each column adds one grid
        // line when column lines are on.
        if (c->Visible()) w += FLGAutoFitColWidths && c->InitWidth() > 0 ? c->InitWidth() : c->Width();
        if (lines) w += GridLineWidth();
    }
    return w;
}

// ---------------------------------------------------------------------------------------------
// Columns, field map and the list link's reactions

void TDBLookupGridEh::ListFieldsForBars(std::vector<TField*>& List) {
    // Appends to List without clearing it.
    List.insert(List.end(), FListFields.begin(), FListFields.end());
}

void TDBLookupGridEh::BuildFieldMap() {
    TAxisGridDataLinkEh* link = DataLink();
    // Customized columns are mapped sparsely by their own field names; otherwise every list field
    // is mapped in order.
    if (Columns()->State() == csCustomized) {
        link->SetSparseMap(true);
        for (int i = 0; i < Columns()->Count(); ++i)
            link->AddMapping(Columns()->Columns(i)->FieldName());
    } else {
        link->SetSparseMap(false);
        for (TField* f : FListFields)
            link->AddMapping(f->FieldName());
    }
}

void TDBLookupGridEh::RequestLayoutUpdate() {
    // A layout pass runs only when BeginLayoutIfUnlocked reports it began one.
    if (BeginLayoutIfUnlocked()) EndLayout();
}

void TDBLookupGridEh::LinkActiveChanged(bool Value) {
    // During teardown only the base reaction runs.
    if (FLookupDestroying || ComponentState().Contains(csDestroying)) {
        TCustomDBGridEh::LinkActiveChanged(Value);
        return;
    }
    // The grid follows the link even when the list fields cannot be resolved.
    TryFinally([&] { UpdateListFields(); },
               [&] {
                   TCustomDBGridEh::LinkActiveChanged(Value);
                   FitColumnWidths();
               });
}

void TDBLookupGridEh::LinkDataSetChanged() {
    TCustomDBGridEh::LinkDataSetChanged();
    // A changed data set changes record counts, so the position is read again.
    UpdateListPosition();
}

void TDBLookupGridEh::LinkDataSetScrolled(int Distance) {
    // While the update lock is held, HighlightDataCellColor marks no key row.
    LockUpdate();
    TryFinally(
        [&] {
            TCustomDBGridEh::LinkDataSetScrolled(Distance);
            UpdateListPosition();
        },
        [&] { UnlockUpdate(); });
}

int TDBLookupGridEh::KeyRecordBufferIndex() {
    // Scans the first FRecordCount buffer slots for the key and returns its slot, or -1. The guard
    // restores the active record on every way out.
    if (VarIsNull(FKeyValue) || !DataLink()->Active() || FKeyFieldName.isEmpty()) return -1;
    TDataSet* ds = DataLink()->DataSet();
    const int saved = DataLink()->ActiveRecord();
    const auto restore = qScopeGuard([this, saved] { DataLink()->SetActiveRecord(saved); });
    for (int i = 0; i < FRecordCount; ++i) {
        DataLink()->SetActiveRecord(i);
        if (VariantsEqual(ds->FieldValues(FKeyFieldName), FKeyValue)) return i;
    }
    return -1;
}

int TDBLookupGridEh::KeyRecordDataRow() {
    if (VarIsNull(FKeyValue) || !FListActive || !DataLink()->Active()) return -1;
    TDataSet* ds = DataLink()->DataSet();
    if (ds->IsEmpty()) return -1;
    // With a mem table only the current record is checked; its 1-based RecNo gives the 0-based
    // row.
    if (UsesMemTable()) {
        return VariantsEqual(ds->FieldValues(FKeyFieldName), FKeyValue) ? ds->RecNo() - 1 : -1;
    }
    const int saved = DataLink()->ActiveRecord();
    const auto restore = qScopeGuard([this, saved] { DataLink()->SetActiveRecord(saved); });
    // Otherwise every buffered record is checked, and the active record is restored afterwards.
    for (int i = 0; i < DataLink()->RecordCount(); ++i) {
        DataLink()->SetActiveRecord(i);
        if (VariantsEqual(ds->FieldValues(FKeyFieldName), FKeyValue)) return i;
    }
    return -1;
}

void TDBLookupGridEh::LinkDataChanged() {
    // The list moving under an in-place search ends it, unless the search itself moved it.
    if (!InplaceSearchingInProcess()) StopInplaceSearch();
    // The flag stays false unless the key's row is found below.
    FKeyRowVisible = false;
    if (!DataLink()->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) {
        TCustomDBGridEh::LinkDataChanged();
        return;
    }
    if (UsesMemTable()) {
        // The grid's row follows the list's cursor, which stands on the key when it is found.
        TCustomDBGridEh::LinkDataChanged();
        FKeyRowVisible = KeyRecordDataRow() >= 0;
        return;
    }
    const int dataRow = KeyRecordDataRow();
    // A key outside the visible rows leaves the focus where it is and the flag false.
    if (dataRow < 0 || dataRow >= DataRowCount()) return;
    // The grid row is the data row offset by the title and special rows.
    const int row = TopDataOffset() + dataRow;
    if (row != Row()) {
        // The editor is hidden before the focus moves, unless it is always shown.
        if (!Options().Contains(dgAlwaysShowEditor)) HideEditor();
        FocusCell(Col(), row, false, false, true);
        InvalidateEditor();
    }
    FKeyRowVisible = true;
}

// ---------------------------------------------------------------------------------------------
// Painting

int TDBLookupGridEh::GetFilterRowCount() const {
    // The special row takes the grid's filter row slot: one row when visible, none otherwise.
    return SpecRowVisible() ? 1 : 0;
}

bool TDBLookupGridEh::IsExtendedScrolling() {
    return UsesMemTable();
}

bool TDBLookupGridEh::IsFixedStyleCell(const TGridCoord& Cell, TGridDrawState State) {
    // The special row is painted as data, not as a fixed cell.
    if (SpecRowVisible() && Cell.Y == SpecRowGridRow()) return false;
    return TCustomDBGridEh::IsFixedStyleCell(Cell, State);
}

bool TDBLookupGridEh::ShowRowFocusRect() {
    // The row focus rectangle appears only when the key's row is on screen.
    return FKeyRowVisible && TCustomDBGridEh::ShowRowFocusRect();
}

bool TDBLookupGridEh::HighlightDataCellColor(int, int, TFont* AFont, TColor& AColor, TGridDrawState,
                                             const String&) {
    // The record holding the key is the selection, not the list's current record.
    bool highlighted = false;
    // Only the record holding the key is highlighted. Nothing is highlighted during an update lock
    // or without a key field, and an error reading the key counts as no match.
    if (!VarIsNull(FKeyValue) && DataLink()->Active() && UpdateLock() == 0 && !FKeyFieldName.isEmpty()) {
        try {
            highlighted = VariantsEqual(DataLink()->DataSet()->FieldValues(FKeyFieldName), FKeyValue);
        } catch (const Exception&) {
            highlighted = false;
        }
    }
    if (highlighted) {
        // A custom style gives its own selection colours.
        const bool styled = CustomStyleInUse();
        // With a custom style, the selection colours come from the style services.
        AColor = styled ? StyleServices()->GetSystemColor(clHighlight) : clHighlight;
        if (AFont)
            AFont->SetColor(styled ? StyleServices()->GetStyleFontColor(sfListItemTextSelected)
                                   : clHighlightText);
    } else if (AFont) {
        // Other rows get plain window text, so no earlier selection colour is carried over.
        AFont->SetColor(clWindowText);
    }
    return highlighted;
}

void TDBLookupGridEh::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    // Special row cells in the data columns have their own painter; the indicator cell goes
    // through the base.
    if (SpecRowVisible() && ARow == SpecRowGridRow() && ACol >= IndicatorOffset()) {
        DrawSpecRowCell(ACol, ARow, ARect);
        return;
    }
    TCustomDBGridEh::DrawCell(ACol, ARow, ARect, AState);
}

void TDBLookupGridEh::DrawSpecRowCell(int ACol, int ARow, const TRect& ARect) {
    TCanvas* c = Canvas();
    // The grid column is turned into a data column index to reach the column and its spec cell.
    const int dataCol = ACol - IndicatorOffset();
    auto* column = dynamic_cast<TDBLookupGridColumnEh*>(DataColumn(dataCol));
    c->Font()->Assign(FSpecRow->Font());
    const bool styled = CustomStyleInUse();
    if (styled) c->Font()->SetColor(StyleServices()->GetSystemColor(c->Font()->Color()));
    // A lookup column's spec cell gives the colour and text; otherwise the special row's own
    // values are used.
    TColor back = column ? column->SpecCell()->Color() : FSpecRow->Color();
    const bool selected = FSpecRow->Selected();
    if (selected) {
        c->Font()->SetColor(styled ? StyleServices()->GetStyleFontColor(sfListItemTextSelected)
                                   : clHighlightText);
        // A selected special row is painted in the highlight colour whatever the cell's own
        // colour.
        back = clHighlight;
    }
    c->Brush()->SetColor(back);
    const String text = column ? column->SpecCell()->Text() : FSpecRow->GetCellText(dataCol);
    const TAlignment align = column ? column->Alignment() : taLeftJustify;
    WriteCellText(column, c, true, false, tlCenter, align, text, 2, GetDataCellLeftOffset(), true, ARect);
    if (selected) {
        // The canvas is put back to window colours for the cells painted after it.
        c->Font()->SetColor(clWindowText);
        c->Brush()->SetColor(clWindow);
        // One focus rectangle round the whole row, drawn with its last cell.
        if (ACol == ColCount() - 1) {
            const TRect first = CellRect(IndicatorOffset(), ARow);
            TRect r(first.Left, ARect.Top, ARect.Right, ARect.Bottom);
            c->DrawFocusRect(r);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stored properties

KVT_ENUM_DECL(TDBLookupGridEhOption) // defined with the axis grid's column stream

// Only what was set on a cell itself is stored; the rest comes from the special row.
KVT_PUBLISHED(TGridColumnSpecCellEh) {
    using C = TGridColumnSpecCellEh;
    // Each value is stored only when it was set on the cell itself.
    P.Prop("Color", &C::Color, &C::SetColor).Stored(&C::ColorAssigned);
    P.Prop(
         "Font", [](C* c) { return c->Font(); }, &C::SetFont)
        .Stored(&C::FontAssigned);
    P.Prop("Text", &C::Text, &C::SetText).Stored(&C::TextAssigned);
}

// A list column offers only what makes sense in a pick list: no editing, drop-downs or footers.
// Its font is streamed by the column itself (FontAttributes).
KVT_PUBLISHED(TDBLookupGridColumnEh) {
    using C = TDBLookupGridColumnEh;
    // Only these inherited column properties are kept for streaming.
    P.Retain({"Alignment", "Checkboxes", "Color", "EndEllipsis", "FieldName", "ImeMode", "ImeName", "KeyList",
              "NotInKeyListIndex", "PickList", "ShowImageAndText", "Tag", "Title", "ToolTips", "Visible"});
    P.Prop(
         "AutoFitColWidth", [](C* c) { return c->AutoFitColWidth(); },
         [](C* c, bool v) { c->SetAutoFitColWidth(v); })
        .Default(true);
    P.Prop(
         "Font", [](C* c) { return c->Font(); }, [](C* c, TFont* v) { c->SetFont(v); })
        .Stored(false);
    P.Prop(
        "ImageList", [](C* c) { return c->ImageList(); },
        [](C* c, TCustomImageList* v) { c->SetImageList(v); });
    P.Prop(
         "MaxWidth", [](C* c) { return c->MaxWidth(); }, [](C* c, int v) { c->SetMaxWidth(v); })
        .Default(0);
    P.Prop(
         "MinWidth", [](C* c) { return c->MinWidth(); }, [](C* c, int v) { c->SetMinWidth(v); })
        .Default(0);
    P.Prop(
        "PopupMenu", [](C* c) { return c->PopupMenu(); }, [](C* c, TPopupMenu* v) { c->SetPopupMenu(v); });
    P.Prop(
        "SpecCell", [](C* c) { return c->SpecCell(); }, &C::SetSpecCell);
    P.Prop(
         "Width", [](C* c) { return c->Width(); }, [](C* c, int v) { c->SetWidth(v); })
        .Stored([](C* c) { return c->IsWidthStored(); });
    P.Prop(
        "OnGetCellParams", [](C* c) { return c->OnGetCellParams(); },
        [](C* c, const TColumnEh::TGetColCellParamsEventEh& v) { c->SetOnGetCellParams(v); });
}

KVT_PUBLISHED(TDBLookupGridColumnDefValuesEh) {
    // Column defaults stream only these three properties.
    P.Retain({"EndEllipsis", "Title", "ToolTips"});
}

// The list source and key come before the list fields and the height, which are resolved and
// fitted against them when read back. The height in rows follows from Height and is not stored.
KVT_PUBLISHED(TDBLookupGridEh) {
    using C = TDBLookupGridEh;
    // Inherited control properties published as they are.
    P.Publish({"Align", "Anchors", "BiDiMode", "Constraints", "Ctl3D", "DragCursor", "DragMode", "Enabled",
               "Font", "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint",
               "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible"});
    P.Prop(
         "Color", [](C* c) { return c->Color(); }, [](C* c, TColor v) { c->SetColor(v); })
        .Default(clWindow);
    // DataSource is the master source; the list side is ListSource.
    P.Prop(
        "DataSource", [](C* c) { return c->MasterSource(); },
        [](C* c, TDataSource* v) { c->SetMasterSource(v); });
    P.Prop(
        "DataField", [](C* c) { return String(c->DataField()); },
        [](C* c, const String& v) { c->SetDataField(v); });
    // ListSource and KeyField are streamed before ListField, so the list field can be resolved
    // when it is read back.
    P.Prop("ListSource", &C::ListSource, &C::SetListSource);
    P.Prop("KeyField", &C::KeyField, &C::SetKeyField);
    P.Prop(
        "ListField", [](C* c) { return String(c->ListField()); },
        [](C* c, const String& v) { c->SetListField(v); });
    P.Prop("ListFieldIndex", &C::ListFieldIndex, &C::SetListFieldIndex).Default(0);
    // Only column lines are on by default.
    P.Prop("Options", &C::LookupOptions, &C::SetLookupOptions).Default(TDBLookupGridEhOptions{dlgColLinesEh});
    P.Prop("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
    P.Prop("ShowTitles", &C::ShowTitles, &C::SetShowTitles).Default(false);
    P.Prop("UseMultiTitle", &C::UseMultiTitle, &C::SetUseMultiTitle).Default(false);
    P.Prop("AutoFitColWidths", &C::AutoFitColWidths, &C::SetAutoFitColWidths).Default(false);
    P.Prop(
        "SpecRow", [](C* c) { return c->SpecRow(); }, &C::SetSpecRow);
    P.Prop(
         "RowCount", [](C* c) { return c->RowCount(); }, [](C* c, int v) { c->SetRowCount(v); })
        .Stored([](C*) { return false; });
    P.Prop(
        "OnColumnMoved", [](C* c) { return c->OnColumnMoved; },
        [](C* c, const TMovedEvent& v) { c->OnColumnMoved = v; });
    // Inherited events published as they are.
    P.Publish({"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
               "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
               "OnStartDrag"});
}
