// The data-aware axis grid: construction, data source and field binding, the two layout locks
// and the layout rebuild, streaming and the deferred layout message.
//
// Every change of columns, fields or options ends in one rebuild: at once when no lock is held,
// at the end of the outermost layout lock, or when the last update lock goes. The locks are
// counted in ints and released by scope guards, so a failing rebuild leaves them balanced.

#include "lib/grids/DBAxisGridsEh.h"
#include "platform/rtl/TryFinally.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {
// Posted by FinishDeferredLayout only when none is already queued, and taken out of the queue
// again by RebuildLayout, so at most one waits at a time.
constexpr UINT WM_DEFERRED_LAYOUT = WM_USER + 100; // 1124
constexpr UINT kDesignGridNotifyMessage = 45111;

// Two column collections are alike when they stream alike.
bool SameColumnStreams(TGridAxisBarsEh* a, TGridAxisBarsEh* b) {
    TMemoryStream sa, sb;
    a->SaveToStream(&sa);
    b->SaveToStream(&sb);
    // The sizes are compared first, so memcmp never reads past the end of the shorter stream.
    return sa.Size() == sb.Size() && std::memcmp(sa.Memory(), sb.Memory(), size_t(sa.Size())) == 0;
}
} // namespace

void RaiseInvalidGridOperation(const String& Message) {
    throw EInvalidGridOperationEh(Message);
}

int AxisFlatEditButtonWidth() {
    // Two thirds of the screen font's height, never wider than a vertical scroll bar.
    TFont f;
    // Worked example: a height of -11 at 96 pixels per inch gives h = 11 * 96 / 96 + 4 = 15, and w
    // = 15 * 2 / 3 = 10.
    const int h = std::abs(f.Height()) * 96 / std::max(1, f.PixelsPerInch()) + 4;
    int w = h * 2 / 3;
    // The parity rule: with themes the width is made odd, so the 10 above becomes 11; without
    // themes it is made even, so the 10 stays.
    if (ThemesInUse()) {
        if (w % 2 == 0) ++w;
    } else if (w % 2 != 0) {
        ++w;
    }
    // The cap: with a 17-pixel scroll bar the 11 stays, while a larger font is cut down to 17.
    return std::min(w, GetSystemMetrics(SM_CXVSCROLL));
}

// ---------------------------------------------------------------------------------------------
// Construction

TCustomDBAxisGridEh::TCustomDBAxisGridEh(TComponent* AOwner) : TCustomGridEh(AOwner) {
    TCustomGridEh::FDefaultDrawing = false; // the base grid's own flag: data cells are drawn here
    VirtualView = true;
    FDummiFont = std::make_unique<TFont>();
    FDynProps = std::make_unique<TDynVarsEh>(this);
    FVisibleAxisBars = std::make_unique<TAxisBarsEhList>();
}

void TCustomDBAxisGridEh::AfterConstruction() {
    // The collections, data link and cell record are made here and not in the constructor. In C++
    // a virtual call made while constructing reaches only this class's version, so descendants'
    // Create* overrides would be skipped there.
    TCustomGridEh::AfterConstruction();
    FColumnDefValues.reset(CreateAxisBarDefValues());
    FAxisBars.reset(CreateAxisBars());
    SetRowCount(2);
    SetColCount(2);
    FDataLink.reset(CreateDataLink());
    SetColor(clWindow);
    SetParentColor(false);
    FColCellParamsEh.reset(CreateCellParamsRecord());
    FBorder = std::make_unique<TControlBorderEh>(this);
    FInplaceEditorButtonHeight = GetSystemMetrics(SM_CXVSCROLL);
    FInplaceEditorButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
}

TCustomDBAxisGridEh::~TCustomDBAxisGridEh() {
    // Set first, so RebuildLayout, Invalidate and SetAllowedOperations do nothing while the
    // members are being freed.
    FDestroying = true;
    // BeforeDestruction unlinked already when freed with Free().
    if (FDataLink) DestructorCleanup(this, [this] { FDataLink->SetDataSource(nullptr); });
    FIntMemTable = nullptr;
    // The data source is unlinked above, before the columns and defaults go. The data link itself
    // is freed last.
    FAxisBars.reset();
    FColumnDefValues.reset();
    FVisibleAxisBars.reset();
    FDataLink.reset();
}

void TCustomDBAxisGridEh::BeforeDestruction() {
    // The editor is hidden and the source unlinked while the grid is still whole. FDestroying
    // already blocks rebuilds that the unlink would ask for.
    FDestroying = true;
    if (FDataLink) {
        HideEditor();
        FDataLink->SetDataSource(nullptr);
    }
    FIntMemTable = nullptr;
    TCustomGridEh::BeforeDestruction();
}

TAxisBarDefValuesEh* TCustomDBAxisGridEh::CreateAxisBarDefValues() {
    return Create<TAxisBarDefValuesEh>(this);
}

TGridAxisBarsEh* TCustomDBAxisGridEh::CreateAxisBars() {
    return new TGridAxisBarsEh(this, CollectionItemClassOf<TAxisBarEh>());
}

TAxisGridDataLinkEh* TCustomDBAxisGridEh::CreateDataLink() {
    return new TAxisGridDataLinkEh(this);
}

TInplaceEdit* TCustomDBAxisGridEh::CreateEditor() {
    return new TDBAxisGridInplaceEdit(this);
}

TGridLineColorsEh* TCustomDBAxisGridEh::CreateGridLineColors() {
    return new TDBAxisGridLineParamsEh(this);
}

int TCustomDBAxisGridEh::GetFixedCellStyle() {
    // Flat grids always get style 2. Otherwise themes choose 1 and the classic look 2.
    if (Flat()) return 2;
    return ThemesInUse() ? 1 : 2;
}

TColor TCustomDBAxisGridEh::GetSelectionColor() {
    return TColor(ColorToRGB(clHighlight));
}

void TCustomDBAxisGridEh::FlatChanged() {
    TCustomGridEh::FlatChanged();
    // The interlinear spacing is 2 for a flat grid and 4 otherwise.
    FInterlinear = Flat() ? 2 : 4;
    // The cells keep room for buttons of the new look (the column's EditButtonsWidth): paint
    // them that wide at once, not only after the window is made again.
    if (HandleAllocated())
        FInplaceEditorButtonWidth = Flat() ? AxisFlatEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
}

// ---------------------------------------------------------------------------------------------
// Data source and fields

void TCustomDBAxisGridEh::WriteDataSource(TDataSource* Value) {
    // Assigning the current source again returns here: no relink and no rebuild.
    if (Value == FDataLink->DataSource()) return;
    FDataLink->SetDataSource(Value);
    // Registers for removal notices, so freeing the source reaches Notification, which sets the
    // source to nullptr.
    if (Value) Value->FreeNotification(this);
    // Rebuilds the columns and field map for the new link state, and shows or hides the editor.
    LinkActiveChanged(FDataLink->Active());
}

void TCustomDBAxisGridEh::SetTryUseMemTableInt(bool Value) {
    if (Value == FTryUseMemTableInt) return;
    FTryUseMemTableInt = Value;
    UpdateIntMemTable();
}

void TCustomDBAxisGridEh::UpdateIntMemTable() {
    IMemTableEh* mt = nullptr;
    TDataSet* ds = FDataLink ? FDataLink->DataSet() : nullptr;
    // The internal mem table is used only when opted in and the linked data set is present and
    // active. In every other case FIntMemTable ends up nullptr.
    if (FTryUseMemTableInt && ds && FDataLink->Active()) Supports(ds, &mt);
    FIntMemTable = mt;
}

void TCustomDBAxisGridEh::LinkActiveChanged(bool Active) {
    // On deactivation the editor is hidden before the rebuild removes its column. On activation
    // the editor is shown only after the rebuild, so it opens on the new columns.
    UpdateIntMemTable();
    if (!Active) HideEditor();
    RequestLayoutUpdate();
    if (Active && IsEditorAlwaysShown()) ShowEditor();
}

TAxisBarEh* TCustomDBAxisGridEh::SelectedAxisBar() {
    const int i = ReadSelectedIndex();
    // The base ReadSelectedIndex returns -1, so a grid without an override always gets nullptr
    // here.
    return FAxisBars && i >= 0 && i < FAxisBars->Count() ? FAxisBars->AxisBar(i) : nullptr;
}

TField* TCustomDBAxisGridEh::SelectedField() {
    TAxisBarEh* bar = SelectedAxisBar();
    return bar ? bar->Field() : nullptr;
}

void TCustomDBAxisGridEh::SetSelectedField(TField* Value) {
    if (!Value) return;
    // A null field selects nothing. Only the first column bound to the field counts. If
    // SelectedIndexOfAxisBar gives -1, no cell shows that column and the selection stays as it
    // was.
    for (int i = 0; i < FAxisBars->Count(); ++i)
        if (FAxisBars->AxisBar(i)->Field() == Value) {
            const int index = SelectedIndexOfAxisBar(FAxisBars->AxisBar(i), i);
            if (index >= 0) SetSelectedIndex(index);
            return;
        }
}

TAxisBarEh* TCustomDBAxisGridEh::FindFieldColumn(const String& FieldName) {
    // Field names match case-insensitively (AnsiCompareText), and the first matching column wins.
    for (int i = 0; i < FAxisBars->Count(); ++i)
        if (AnsiCompareText(FAxisBars->AxisBar(i)->FieldName(), FieldName) == 0) return FAxisBars->AxisBar(i);
    return nullptr;
}

TAxisBarEh* TCustomDBAxisGridEh::GetFieldAxisBars(const String& FieldName) {
    TAxisBarEh* c = FindFieldColumn(FieldName);
    // Throws EInvalidGridOperationEh rather than returning nullptr.
    if (!c) RaiseInvalidGridOperation(QStringLiteral("Имя поля '%1' не найдено").arg(FieldName));
    return c;
}

void TCustomDBAxisGridEh::ListFieldsForBars(std::vector<TField*>& List) {
    // Appends every field, visible or not, without clearing List first. No data set leaves List
    // untouched.
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i)
        List.push_back(ds->Fields()->Fields(i));
}

void TCustomDBAxisGridEh::BuildFieldMap() {
    // A customized collection gets a sparse map: one entry per column, in column order, looked up
    // by each column's field name. A default collection maps only the data set's visible fields,
    // in data set order.
    if (FAxisBars->State() == csCustomized) {
        FDataLink->SetSparseMap(true);
        for (int i = 0; i < FAxisBars->Count(); ++i)
            FDataLink->AddMapping(FAxisBars->AxisBar(i)->FieldName());
    } else {
        FDataLink->SetSparseMap(false);
        // Called from RebuildLayout only while the link is active, so the data set is taken to be
        // present here.
        TDataSet* ds = FDataLink->DataSet();
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()->Fields(i);
            if (f->Visible()) FDataLink->AddMapping(f->FieldName());
        }
    }
    assert(FDataLink->CheckConsistency());
}

void TCustomDBAxisGridEh::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomGridEh::Notification(AComponent, Operation);
    // Only removals matter. Each branch drops the grid's references to the component before it is
    // freed.
    if (Operation != opRemove || !FAxisBars) return;
    if (auto* menu = dynamic_cast<TPopupMenu*>(AComponent)) {
        for (int i = 0; i < FAxisBars->Count(); ++i) {
            TAxisBarEh* c = FAxisBars->AxisBar(i);
            if (c->FPopupMenu == menu) c->FPopupMenu = nullptr;
            if (c->Title()->PopupMenu() == menu) c->Title()->ForgetPopupMenu();
        }
    }
    if (auto* images = dynamic_cast<TCustomImageList*>(AComponent)) {
        for (int i = 0; i < FAxisBars->Count(); ++i)
            if (FAxisBars->AxisBar(i)->ImageList() == images) FAxisBars->AxisBar(i)->FImageList = nullptr;
    }
    if (auto* src = dynamic_cast<TDataSource*>(AComponent)) {
        for (int i = 0; i < FAxisBars->Count(); ++i)
            FAxisBars->AxisBar(i)->DropDownBox()->SourceRemoved(src);
        if (FDataLink && src == FDataLink->DataSource()) SetDataSource(nullptr);
    }
    if (auto* field = dynamic_cast<TField*>(AComponent)) {
        // A field is cleared only if some column caches it. If no column does, no layout lock is
        // taken.
        bool uses = false;
        for (int i = 0; i < FAxisBars->Count() && !uses; ++i)
            uses = FAxisBars->AxisBar(i)->FField == field;
        if (!uses) return;
        BeginLayout();
        bool finished = false;
        try {
            for (int i = 0; i < FAxisBars->Count(); ++i)
                if (FAxisBars->AxisBar(i)->FField == field) FAxisBars->AxisBar(i)->WriteField(nullptr);
        } catch (...) {
            EndLayout();
            throw;
        }
        // The rebuild runs now only when the data set exists and its controls are enabled.
        // Otherwise, and also with no data set, the lock is released without a rebuild and the
        // deferred message is queued instead.
        TDataSet* ds = FDataLink->DataSet();
        if (ds && !ds->ControlsDisabled()) {
            EndLayout();
            finished = true;
        }
        if (!finished) FinishDeferredLayout();
    }
}

void TCustomDBAxisGridEh::SetDrawGraphicData(bool Value) {
    if (Value == FDrawGraphicData) return;
    FDrawGraphicData = Value;
    RequestLayoutUpdate();
}

void TCustomDBAxisGridEh::SetDrawMemoText(bool Value) {
    if (Value == FDrawMemoText) return;
    FDrawMemoText = Value;
    RequestLayoutUpdate();
}

void TCustomDBAxisGridEh::SetAllowedOperations(TDBGridEhAllowedOperations Value) {
    if (Value == FAllowedOperations) return;
    FAllowedOperations = Value;
    // During destruction the link is not told of the change.
    if (!FDestroying) FDataLink->LayoutChanged();
}

void TCustomDBAxisGridEh::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    Invalidate();
    // While a stream is being read, column widths are not recalculated for each property.
    if (!ComponentState().Contains(csReading)) UpdateColumnWidths();
}

void TCustomDBAxisGridEh::SetSelectedIndex(int) {
    throw Exception(
        QStringLiteral(" TCustomDBAxisGridEh.SetSelectedIndex must be realized in the inherited class."));
}

void TCustomDBAxisGridEh::SetTitleFont(TFont*) {
    throw Exception(QStringLiteral("Write TCustomDBAxisGridEh.SetTitleFont in the inherited class"));
}

TFont* TCustomDBAxisGridEh::GetTitleFont() {
    throw Exception(QStringLiteral("Write TCustomDBAxisGridEh.GetTitleFont in the inherited class"));
}

void TCustomDBAxisGridEh::GetBarCellCoord(TAxisBarEh*, int& ACol, int& ARow) {
    ACol = Col();
    ARow = Row();
}

String TCustomDBAxisGridEh::GetEditMask(int, int) {
    return QStringLiteral("Must be rewrited in the inherited class");
}

String TCustomDBAxisGridEh::GetEditText(int, int) {
    return QStringLiteral("Must be rewrited in the inherited class");
}

void TCustomDBAxisGridEh::SetEditText(int, int, const String& Value) {
    // Only stores the text; nothing is written to a field here.
    FEditText = Value;
}

// ---------------------------------------------------------------------------------------------
// Layout locks

void TCustomDBAxisGridEh::LockUpdate() {
    // Entering the outermost update lock forgets any request left over from an earlier one.
    if (FUpdateLock == 0) FLayoutChangedInUpdateLock = false;
    ++FUpdateLock;
}

void TCustomDBAxisGridEh::UnlockUpdate() {
    // The count never drops below zero, so an extra unlock is harmless.
    if (FUpdateLock > 0) --FUpdateLock;
    // A layout request that came while updates were locked is replayed once, when the last update
    // lock goes.
    if (FUpdateLock == 0 && FLayoutChangedInUpdateLock) {
        FLayoutChangedInUpdateLock = false;
        RequestLayoutUpdate();
    }
}

void TCustomDBAxisGridEh::BeginLayout() {
    LockUpdate();
    // The column collection enters update mode only at the outermost layout lock. Each BeginLayout
    // also takes one update lock, which EndLayout gives back.
    if (FLayoutLock == 0) FAxisBars->BeginUpdate();
    ++FLayoutLock;
}

void TCustomDBAxisGridEh::EndLayout() {
    if (FLayoutLock == 0) return;
    bool endCollection = false;
    TryFinally(
        [&] {
            // Only the outermost EndLayout rebuilds; inner ones just count down.
            if (FLayoutLock != 1) return;
            endCollection = true; // also when the rebuild fails
            RebuildLayout();
            // If the rebuild itself changed the lock depth, EndUpdate is left to the level that is
            // then outermost.
            endCollection = FLayoutLock == 1;
        },
        [&] {
            // Ending the columns' update may raise: the locks are released all the same.
            TryFinally(
                [&] {
                    if (!endCollection) return;
                    FAxisBars->EndUpdate();
                    // A request made during the rebuild is covered by it. Clearing the flag before
                    // UnlockUpdate stops a second, redundant rebuild.
                    FLayoutChangedInUpdateLock = false;
                },
                [&] {
                    --FLayoutLock;
                    UnlockUpdate();
                });
        });
    // Debug builds check the grid's invariants once the last layout lock is gone.
    assert(FLayoutLock > 0 || CheckConsistency());
    if (FLayoutLock == 0) LayoutLockReleased();
}

bool TCustomDBAxisGridEh::BeginLayoutIfUnlocked() {
    // A layout lock always comes with an update lock, so a zero update count means nothing at all
    // is locked.
    if (FLayoutLock != 0 || FUpdateLock != 0) return false;
    BeginLayout();
    return true;
}

void TCustomDBAxisGridEh::RequestLayoutUpdate() {
    // No lock held: rebuild at once. Under a lock: mark the request so the last UnlockUpdate
    // replays it.
    if (BeginLayoutIfUnlocked())
        EndLayout();
    else if (FUpdateLock > 0)
        FLayoutChangedInUpdateLock = true;
}

void TCustomDBAxisGridEh::ReleaseLayoutLock() {
    // Ends the layout lock without a rebuild. The outermost release still ends the collection's
    // update.
    if (FLayoutLock <= 0) return;
    TryFinally(
        [&] {
            if (FLayoutLock == 1) FAxisBars->EndUpdate();
        },
        [&] {
            --FLayoutLock;
            UnlockUpdate();
        });
    if (FLayoutLock == 0) LayoutLockReleased();
}

void TCustomDBAxisGridEh::FinishDeferredLayout() {
    if (HandleAllocated()) {
        MSG msg{};
        // PM_NOREMOVE only looks at the queue, so a message already queued is not posted a second
        // time.
        if (!PeekMessage(&msg, Handle(), WM_DEFERRED_LAYOUT, WM_DEFERRED_LAYOUT, PM_NOREMOVE | PM_NOYIELD))
            PostMessage(Handle(), WM_DEFERRED_LAYOUT, 0, 0);
    }
    // Releasing the layout lock also gives back its update lock; a second update unlock here
    // would take one that belongs to the caller.
    ReleaseLayoutLock();
}

void TCustomDBAxisGridEh::HandleDeferredLayout() {
    if (BeginLayoutIfUnlocked()) {
        EndLayout();
        return;
    }
    // Someone is inside a layout: the rebuild waits for the last update lock, whose owner
    // releases it. The locks are never taken from it here.
    if (FUpdateLock > 0) FLayoutChangedInUpdateLock = true;
}

void TCustomDBAxisGridEh::Loaded() {
    TCustomGridEh::Loaded();
    // With no layout lock held, FinishDeferredLayout's release part returns at once. The call then
    // only queues the deferred message.
    RequestLayoutUpdate();
    FinishDeferredLayout();
}

void TCustomDBAxisGridEh::RebuildLayout() {
    // Nothing is rebuilt while loading, since Loaded requests it afterwards, or while the grid is
    // being destroyed.
    if (ComponentState().Contains(csLoading) || FDestroying) return;
    // Text typed into the cell goes to its field while the columns still stand as it was typed:
    // a rebuild may move the fields' columns (a field moved in the data set).
    if (FDataLink->IsModified() && !FDataLink->InUpdateData())
        if (auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor())) ed->WritePendingText();
    // The deferred layout message is looked for in the grid's own queue only: taking in the
    // window system's waiting events here would paint widgets in the middle of the rebuild.
    if (HandleAllocated()) {
        MSG msg{};
        // A queued deferred message is taken out: this rebuild already does its work.
        PeekMessage(&msg, Handle(), WM_DEFERRED_LAYOUT, WM_DEFERRED_LAYOUT, PM_REMOVE | PM_NOYIELD);
    }
    LockPaint();
    // The guard undoes LockPaint on every exit, including an exception from the steps below.
    struct Unlock {
        TCustomDBAxisGridEh* g;
        ~Unlock() { g->UnlockPaint(); } // only counts down
    } paintGuard{this};
    ++FRebuildCount;

    TGridAxisBarsEh* bars = FAxisBars.get();
    // Generated columns in front of stored ones are dropped.
    bool generatedBeforeStored = false;
    // Worked example: stored flags [S, G, S] give firstGenerated = 1, and the stored bar at 2 sets
    // the flag. Every generated bar is then deleted, so [G, S, G] loses both G's. With [S, S, G]
    // nothing is dropped.
    for (int i = 0, firstGenerated = -1; i < bars->Count(); ++i) {
        if (!bars->AxisBar(i)->FStored && firstGenerated < 0) firstGenerated = i;
        if (bars->AxisBar(i)->FStored && firstGenerated >= 0) generatedBeforeStored = true;
    }
    if (generatedBeforeStored)
        for (int i = bars->Count() - 1; i >= 0; --i)
            if (!bars->AxisBar(i)->FStored) bars->Delete(i);

    // The map is rebuilt from scratch. It stays empty while the link is inactive.
    FDataLink->ClearMapping();
    if (FDataLink->Active()) BuildFieldMap();

    if (bars->State() == csCustomized) {
        // Customized columns keep their field names, but each cached field binding is cleared.
        for (int i = 0; i < bars->Count(); ++i)
            bars->AxisBar(i)->WriteField(nullptr);
    } else {
        // Columns whose field is null or no longer in the map are deleted. Deleting from the end
        // keeps the indexes still to visit valid. An inactive link with default fields instead
        // drops every column.
        if (FDataLink->Active() || !FDataLink->DefaultFields()) {
            for (int i = bars->Count() - 1; i >= 0; --i) {
                TField* f = bars->AxisBar(i)->Field();
                bool mapped = false;
                for (int k = 0; k < FDataLink->FieldCount() && f && !mapped; ++k)
                    mapped = FDataLink->Fields(k) == f;
                if (!f || !mapped) bars->Delete(i);
            }
        } else {
            bars->Clear();
        }
        if (bars->State() == csDefault) {
            int n = FDataLink->FieldCount();
            // With no fields and no columns, one unbound placeholder column is still made.
            if (n == 0 && bars->Count() == 0) n = 1;
            for (int i = 0; i < n; ++i) {
                TField* f = FDataLink->Fields(i);
                TAxisBarEh* bar = nullptr;
                if (f) {
                    // The search starts at i because positions before i already hold their fields.
                    // Worked example: fields [A, B] with bars [B, A] find A at j = 1 and move it
                    // to 0, giving [A, B].
                    for (int j = i; j < bars->Count() && !bar; ++j)
                        if (bars->AxisBar(j)->Field() == f) bar = bars->AxisBar(j);
                    if (!bar) {
                        bar = bars->AddDefaultBar();
                        bar->WriteField(f);
                    }
                } else {
                    bar = bars->AddDefaultBar();
                }
                // The base TCollectionItem::SetIndex is called directly, bypassing the column's
                // own WriteIndex.
                bar->TCollectionItem::SetIndex(i);
            }
        } else if (!bars->KeepCustomizedBars()) {
            bars->Clear();
            for (int i = 0; i < FDataLink->FieldCount(); ++i)
                if (TField* f = FDataLink->Fields(i)) bars->AddDefaultBar()->WriteField(f);
        } else if (bars->Count() == 0) {
            bars->AddDefaultBar();
        }
    }
    // Cleared so the list holds no pointer to a column deleted above.
    FVisibleAxisBars->Clear();
}

void TCustomDBAxisGridEh::NotifyRowChange(TAxisBarEh* Item) {
    // While the grid is being destroyed, the editor is not told about leaving columns.
    if (ComponentState().Contains(csDestroying)) return;
    if (auto* ed = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor())) ed->AxisBarLeaving(Item);
}

void TCustomDBAxisGridEh::DefineProperties(TFiler* Filer) {
    TCustomGridEh::DefineProperties(Filer);
    auto* ancestor = dynamic_cast<TCustomDBAxisGridEh*>(Filer->Ancestor());
    bool store;
    // Without an ancestor, the columns are streamed only when customized. With an ancestor, they
    // are streamed when the state or the streamed columns differ from it.
    if (!ancestor)
        store = FAxisBars->State() == csCustomized;
    else
        store = ancestor->FAxisBars->State() != FAxisBars->State() ||
                !SameColumnStreams(FAxisBars.get(), ancestor->FAxisBars.get());
    Filer->DefineProperty(
        GetAxisBarsPropertyName(),
        [this](TReader* r) {
            // Reading clears first, so the streamed columns replace the existing ones rather than
            // being added to them.
            FAxisBars->Clear();
            r->ReadValue();
            r->ReadCollection(FAxisBars.get());
        },
        [this](TWriter* w) { w->WriteCollection(FAxisBars.get()); }, store);
    Filer->DefineProperty(
        QStringLiteral("DesignInfoCollection"),
        [this](TReader* r) {
            // With no collection to read into, the value is skipped so the reader stays in step.
            // It is written only when non-empty.
            if (FDesignInfoCollection) {
                r->ReadValue();
                r->ReadCollection(FDesignInfoCollection.get());
            } else {
                r->SkipValue();
            }
        },
        [this](TWriter* w) { w->WriteCollection(FDesignInfoCollection.get()); },
        FDesignInfoCollection && FDesignInfoCollection->Count() > 0);
}

void TCustomDBAxisGridEh::ChangeScale(int M, int D) {
    if (M != D) {
        // A grid that takes its parent's font is scaled by the parent. The base GetTitleFont
        // throws, and the handler below absorbs that.
        if (!ParentFont()) {
            try {
                if (TFont* tf = GetTitleFont()) tf->SetSize(MulDiv(Font()->Size(), M, D));
            } catch (const Exception&) {
                // The axis grid alone has no title font.
            }
        }
        FAxisBars->BeginUpdate();
        try {
            for (int i = 0; i < FAxisBars->Count(); ++i) {
                TAxisBarEh* c = FAxisBars->AxisBar(i);
                // Only fonts the column assigned itself are scaled, since the others follow their
                // defaults. Worked example: size 8 with M = 144 and D = 96 becomes MulDiv(8, 144,
                // 96) = 12.
                if (c->AssignedValues().Contains(cvFont)) c->Font()->SetSize(MulDiv(c->Font()->Size(), M, D));
                if (c->AssignedValues().Contains(cvTitleFont))
                    c->Title()->Font()->SetSize(MulDiv(c->Title()->Font()->Size(), M, D));
            }
        } catch (...) {
            // The collection's update mode ends on both the normal path and the failing path.
            FAxisBars->EndUpdate();
            throw;
        }
        FAxisBars->EndUpdate();
    }
    TCustomGridEh::ChangeScale(M, D);
}

void TCustomDBAxisGridEh::CreateWnd() {
    // Layout requests made while the window is being created are held back, and the final
    // UnlockUpdate replays at most one of them.
    LockUpdate();
    TryFinally(
        [&] {
            TCustomGridEh::CreateWnd();
            FInplaceEditorButtonWidth = Flat() ? AxisFlatEditButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
            FOriginalImeName = ImeName();
            FOriginalImeMode = ImeMode();
            NotifyDesignControls();
        },
        [&] { UnlockUpdate(); });
}

void TCustomDBAxisGridEh::NotifyDesignControls() {
    // Controls placed on the grid in the designer learn which grid they sit on.
    if (!ComponentState().Contains(csDesigning) || ComponentState().Contains(csLoading)) return;
    // Controls placed on the grid receive the grid's address in LParam. Nothing is sent outside
    // design time or while loading.
    TMessage m{kDesignGridNotifyMessage, 0, LPARAM(this), 0};
    Broadcast(m);
}

// ---------------------------------------------------------------------------------------------
// Other operations

int TCustomDBAxisGridEh::SafeMoveTop(int ATop, bool) {
    const int last = RowCount() - 1;
    // The top is clamped into the scrollable rows. When there are none, it is clamped to
    // FixedRows.
    int top = std::clamp(ATop, FixedRows(), std::max(FixedRows(), last));
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    const TGridAxisDrawInfoEh& v = di.Vert;
    // The smallest top row whose page still ends with the last row fully visible.
    int result = last;
    if (last >= FixedRows()) {
        int line = v.GridExtent + v.EffectiveLineWidth;
        for (int c = last; c >= FixedRows(); --c) {
            const int h = RowHeights(c);
            // Hidden rows, height zero or less, take no room and are stepped over.
            if (h <= 0) continue;
            line -= h + v.EffectiveLineWidth;
            if (line < v.FixedBoundary) {
                // If the last row is hidden and even the first visible row above it does not fit,
                // that row is still taken as the top.
                if (result == last && RowHeights(last) <= 0) result = c;
                break;
            }
            result = c;
        }
    }
    return std::min(top, result);
}

bool TCustomDBAxisGridEh::IsMouseInRect(const TRect& ARect) {
    TPoint p;
    GetCursorPos(&p);
    // The cursor is turned into client coordinates to match ARect.
    p = ScreenToClient(p);
    return PtInRect(ARect, p);
}

void TCustomDBAxisGridEh::InvalidateRowCells(int ARow) {
    // GetFullColCount is used as the column count, and each cell of the row is invalidated on its
    // own.
    for (int c = 0; c < GetFullColCount(); ++c)
        InvalidateCell(c, ARow);
}

void TCustomDBAxisGridEh::Invalidate() {
    // While the grid is being destroyed, no repaint is requested.
    if (FDestroying) return;
    TCustomGridEh::Invalidate();
}

void TCustomDBAxisGridEh::DoEditButtonClick() {
    // An unassigned handler means a click does nothing here.
    if (OnEditButtonClick.Assigned()) OnEditButtonClick(this);
}
