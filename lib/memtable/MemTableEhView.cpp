// Master-detail, tree view, instant read of view rows and view events to registered receivers.

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/ToolCtrlsEhDataLink.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Master link

TMasterDataLinkEh::TMasterDataLinkEh(TDataSet* ADataSet) : FDataSet(ADataSet) {}

TMasterDataLinkEh::~TMasterDataLinkEh() {
    OnMasterChange = nullptr;
    OnMasterDisable = nullptr;
    DestructorCleanup(nullptr, [this] { SetDataSource(nullptr); });
}

void TMasterDataLinkEh::SetFieldNames(const String& Value) {
    if (FFieldNames == Value) return;
    FFieldNames = Value;
    ActiveChanged();
}

void TMasterDataLinkEh::ActiveChanged() {
    FFields.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(FFields, FFieldNames);
        } catch (...) {
            FFields.clear();
            throw;
        }
    }
    if (FDataSet->Active() && !FDataSet->ComponentState().Contains(csDestroying)) {
        if (Active()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLinkEh::CheckBrowseMode() {
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLinkEh::RecordChanged(TField* Field) {
    if (!DataSet() || DataSet()->State() == dsSetKey || !FDataSet->Active()) return;
    if (Field && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
    if (OnMasterChange) OnMasterChange(this);
}

// ---------------------------------------------------------------------------------------------
// Master-detail

TDataSource* TCustomMemTableEh::MasterSource() const {
    return FMasterDataLink ? FMasterDataLink->DataSource() : nullptr;
}

void TCustomMemTableEh::SetMasterSource(TDataSource* Value) {
    if (Value && Value->IsLinkedTo(this)) DatabaseError(DBConsts::SCircularDataLink, this);
    FMasterDataLink->SetDataSource(Value);
    UpdateDetailMode(true);
}

String TCustomMemTableEh::MasterFields() const {
    return FMasterDataLink->FieldNames();
}

void TCustomMemTableEh::SetMasterFields(const String& Value) {
    FMasterDataLink->SetFieldNames(Value);
    UpdateDetailMode(true);
}

void TCustomMemTableEh::SetDetailFields(const String& Value) {
    FDetailFields = Value;
    UpdateDetailMode(true);
}

void TCustomMemTableEh::SetMasterDetailSide(TMasterDetailSideEh Value) {
    if (FMasterDetailSide == Value) return;
    FMasterDetailSide = Value;
    UpdateDetailMode(false);
    if (FDetailMode && Active()) {
        if (Value == mdsOnProviderEh) {
            TDataSet::Close();
            TDataSet::Open();
        } else {
            UpdateDetailRecList();
            Resync({});
        }
    }
}

Variant TCustomMemTableEh::MasterCurrentValues() const {
    TDataSet* m = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!m || !m->Active() || MasterFields().isEmpty()) return Variant();
    return m->FieldValues(MasterFields());
}

void TCustomMemTableEh::UpdateDetailMode(bool Refresh) {
    bool active = false;
    FDetailFieldList.clear();
    if (FieldCount() > 0) {
        if (!FDetailFields.isEmpty()) GetFieldList(FDetailFieldList, FDetailFields);
        if (FMasterDetailSide == mdsOnProviderEh)
            active = FMasterDataLink->Active();
        else
            active =
                !FDetailFieldList.empty() && FMasterDataLink->Active() && !FMasterDataLink->Fields().empty();
    }
    if (active == FDetailMode) return;
    FDetailMode = active;
    if (active && FMasterDetailSide != mdsOnProviderEh)
        FMasterValues = MasterCurrentValues();
    else if (!active)
        FMasterValues = Variant();
    if (!Refresh || !FActive) return;
    if (FMasterDetailSide == mdsOnSelfEh) {
        UpdateDetailRecList();
        if (Active()) Resync({});
    } else {
        RefreshFromProvider();
    }
}

void TCustomMemTableEh::MasterChanged(TObject*) {
    const bool oldMode = FDetailMode;
    UpdateDetailMode(false);
    if (!FActive) return;
    switch (FMasterDetailSide) {
    case mdsOnSelfEh:
        if (oldMode != FDetailMode || (FDetailMode && !VarEquals(MasterCurrentValues(), FMasterValues))) {
            FMasterValues = FDetailMode ? MasterCurrentValues() : Variant();
            UpdateDetailRecList();
            if (Active()) Resync({});
        }
        break;
    case mdsOnProviderEh:
        RefreshFromProvider();
        break;
    case mdsOnSelfAfterProviderEh:
        if (oldMode != FDetailMode || (FDetailMode && !VarEquals(MasterCurrentValues(), FMasterValues))) {
            FMasterValues = FDetailMode ? MasterCurrentValues() : Variant();
            RefreshFromProvider();
        }
        break;
    }
}

const std::vector<TMemoryRecordEh*>* TCustomMemTableEh::GetPrefilteredList() {
    return FDetailRecListActive ? &FDetailRecList : nullptr;
}

void TCustomMemTableEh::UpdateDetailRecList() {
    FDetailRecListActive = false;
    if (FDetailMode && FMasterDetailSide != mdsOnProviderEh) {
        TMTIndexEh* idx = MemTableData()->RecordsList()->Indexes()->GetIndexForFields(FDetailFields);
        if (idx && idx->Active()) {
            FDetailRecList.clear();
            idx->FillMatchedRecsList(FMasterValues, FDetailRecList);
            // Detail rows keep the store's order whatever order the index lists equal keys in.
            std::sort(FDetailRecList.begin(), FDetailRecList.end(),
                      [](TMemoryRecordEh* a, TMemoryRecordEh* b) { return a->Index() < b->Index(); });
            FDetailRecListActive = true;
        }
    }
    try {
        FRecordsView->RefreshFilteredRecsList();
    } catch (...) {
        FDetailRecListActive = false;
        throw;
    }
    FDetailRecListActive = false;
    FDetailRecList.clear();
    InternalFirst();
}

void TCustomMemTableEh::SetReaderParamsFromMaster() {
    TDataSet* m = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!m || !m->Active() || m->State() == dsSetKey || !FDataDriver) return;
    FDataDriver->SetReaderParamsFromCursor(m);
    if (FMasterDetailSide == mdsOnSelfAfterProviderEh)
        FMasterValList->Add(new TSortedVarItemEh(MasterCurrentValues()));
}

void TCustomMemTableEh::RefreshFromProvider() {
    TDataSet* m = MasterSource() ? MasterSource()->DataSet() : nullptr;
    DisableControls();
    try {
        if (m && m->Active() && m->State() != dsSetKey && FDataDriver) {
            if (FMasterDetailSide == mdsOnProviderEh) {
                if (FDataDriver->RefreshReaderParamsFromCursor(m)) {
                    TDataSet::Close();
                    TDataSet::Open();
                }
            } else if (FMasterDetailSide == mdsOnSelfAfterProviderEh) {
                if (!FMasterValList->ValueExists(MasterCurrentValues())) {
                    FetchRecordsFromDriver(-1);
                    FDataDriver->ConsumerClosed(this);
                    SetReaderParamsFromMaster();
                    FDataSetReader = FDataDriver->GetDataReader();
                    if (FDataSetReader) FDataSetReader->FreeNotification(this);
                }
                UpdateDetailRecList();
                if (Active()) Resync({});
            }
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---------------------------------------------------------------------------------------------
// Tree view

bool TCustomMemTableEh::GetViewAsTreeList() {
    return FRecordsView && FRecordsView->ViewAsTreeList();
}

TMemRecViewEh* TCustomMemTableEh::TreeNode() {
    CheckActive();
    return RecView();
}

int TCustomMemTableEh::TreeNodeLevel() {
    TMemRecViewEh* n = TreeNode();
    return n ? n->NodeLevel() : -1;
}

int TCustomMemTableEh::TreeNodeChildCount() {
    TMemRecViewEh* n = TreeNode();
    return n ? n->VisibleNodesCount() : -1;
}

bool TCustomMemTableEh::TreeNodeExpanded() {
    TMemRecViewEh* n = TreeNode();
    return n && n->NodeExpanded();
}

bool TCustomMemTableEh::TreeNodeHasChildren() {
    TMemRecViewEh* n = TreeNode();
    return n && n->NodeHasChildren();
}

// A record not yet in the tree keeps the flag in its buffer until its node is made.
void TCustomMemTableEh::SetTreeNodeHasChildren(bool Value) {
    CheckActive();
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, false)) return;
    if (TMemRecViewEh* node = BufRecView(b)) {
        node->SetNodeHasChildren(Value);
        Resync({});
    } else {
        b->NewTreeNodeHasChildren = Value;
    }
}

// The expanding handler (OnTreeNodeExpanding) is asked once, by the record tree's changing hook.
void TCustomMemTableEh::SetTreeNodeExpanded(bool Value) {
    CheckActive();
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, false)) return;
    if (TMemRecViewEh* node = BufRecView(b)) {
        node->SetNodeExpanded(Value);
        Resync({});
    } else {
        b->NewTreeNodeExpanded = Value;
    }
}

bool TCustomMemTableEh::GetTreeNodeHasVisibleChildren() {
    CheckActive();
    TMemRecViewEh* n = RecView();
    return n && n->NodeHasVisibleChildren();
}

int TCustomMemTableEh::GetPriorRowTreeNodeLevel() {
    CheckActive();
    if (!GetViewAsTreeList() || RecNo() <= 1) return -1;
    TMemRecViewEh* n = ViewRowNode(RecNo() - 2);
    return n ? n->NodeLevel() : -1;
}

int TCustomMemTableEh::GetNextRowTreeNodeLevel() {
    CheckActive();
    if (!GetViewAsTreeList() || RecNo() >= RecordCount() || RecNo() < 1) return -1;
    TMemRecViewEh* n = ViewRowNode(RecNo());
    return n ? n->NodeLevel() : -1;
}

bool TCustomMemTableEh::GetTreeNodeHasNextVisibleSibling(int Level) {
    CheckActive();
    TMemRecViewEh* n = RecView();
    if (Level <= 0 || !n) return false;
    while (n && n->NodeLevel() > Level)
        n = n->NodeParent();
    if (!n || n->NodeLevel() != Level) return false;
    return FRecordsView->MemoryTreeList()->GetNextVisibleSibling(n) != nullptr;
}

int TCustomMemTableEh::SetRowTreeNodeExpanded(int RowNum, bool Expanded) {
    CheckActive();
    TMemRecViewEh* cur = RecView();
    TMemRecViewEh* node = nullptr;
    InstantReadEnter(RowNum);
    try {
        node = BufRecView(RecBuf(FInstantBuffers.back()));
    } catch (...) {
        InstantReadLeave();
        throw;
    }
    InstantReadLeave();
    if (!node) return -1;
    node->SetNodeExpanded(Expanded);
    TMemoryTreeListEh* tree = FRecordsView->MemoryTreeList();
    tree->BuildVisibleItems();
    int result = -1;
    if (cur && ViewRowOfRec(cur->Rec()) < 0) {
        TMemRecViewEh* p = cur;
        bool walked = false;
        while (p && p->NodeLevel() > 1 && ViewRowOfRec(p->Rec()) < 0) {
            p = p->NodeParent();
            walked = true;
        }
        const int row = p ? ViewRowOfRec(p->Rec()) : -1;
        if (walked && row >= 0) {
            result = row + 1;
            FRecordPos = row;
        }
    }
    if (Active()) {
        Resync({});
        DoAfterScroll();
    }
    return result;
}

bool TCustomMemTableEh::TreeListExpandedChanging(TBaseTreeNodeEh* ANode) {
    auto* node = static_cast<TMemRecViewEh*>(ANode);
    bool allow = true;
    if (!node->NodeExpanded() && OnRecordsViewTreeNodeExpanding)
        OnRecordsViewTreeNodeExpanding(this, node, allow);
    if (FActive && Active() && !node->NodeExpanded() && OnTreeNodeExpanding) {
        TMTRecBuf* b = RecBuf(ActiveBuffer());
        if (b && b->RecView == node && FInstantBuffers.empty()) {
            OnTreeNodeExpanding(this, b->RecordNumber + 1, allow);
        } else {
            const int row = ViewRowOfRec(node->Rec());
            InstantReadEnter(node, row);
            try {
                OnTreeNodeExpanding(this, row + 1, allow);
            } catch (...) {
                InstantReadLeave();
                throw;
            }
            InstantReadLeave();
        }
    }
    return allow;
}

void TCustomMemTableEh::TreeListExpandedChanged(TBaseTreeNodeEh*) {
    if (!FActive || !Active()) return;
    TMemoryTreeListEh* tree = FRecordsView->MemoryTreeList();
    if (ControlsDisabled()) {
        tree->VisibleItemsBecomeObsolete();
        return;
    }
    tree->BuildVisibleItems();
    Resync({});
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Instant read

// Readers ask while the view is changing under a buffer that names a row no longer there; the
// answer then stays the last known row instead of an error in the middle of painting.
int TCustomMemTableEh::CurInstantRow() {
    try {
        UpdateCursorPos();
    } catch (EDatabaseError&) {
        CursorPosChanged();
    }
    return FInstantReadCurRowNum;
}

// An empty view (and no row being inserted) has no current row.
int TCustomMemTableEh::GetInstantReadCurRow() {
    const int r = CurInstantRow();
    if (!FStateInsert && ViewRowCount() == 0) return -1;
    return r;
}

void TCustomMemTableEh::InstantReadEnter(int RowNum) {
    const TRecordBuffer h = AllocRecordBuffer();
    FInstantBuffers.push_back(h);
    FInstantReadMode = true;
    TMTRecBuf* b = RecBuf(h);
    // AllocRecordBuffer hands the buffer over cleared.
    b->RecordNumber = -1;
    b->MemRec = nullptr;
    b->RecView = nullptr;
    b->UseMemRec = false;
    const TDataSetState st = State();
    // The edited record's unposted values show through its own row: while a post reorders a
    // sorted view the record is already where its new values put it. The row being inserted is
    // the buffer's until the posted record takes its place.
    bool editedRow = (st == dsEdit || FStateInsert) && RowNum == FInstantReadCurRowNum;
    if (st == dsEdit && !FRecordsView->ViewAsTreeList())
        if (TMTRecBuf* a = RecBuf(ActiveBuffer()); a && a->MemRec)
            editedRow = RowNum >= 0 && RowNum < ViewRowCount() && FRecordsView->Rec(RowNum) == a->LiveRec();
    if (editedRow) {
        if (TMTRecBuf* a = RecBuf(ActiveBuffer())) CopyRecBuf(a, b);
        if (FStateInsert) {
            b->RecordNumber = -1;
            b->RecView = nullptr;
            b->MemRec = nullptr;
        }
        return;
    }
    if (ViewRowCount() == 0) return;
    if (FStateInsert && RowNum > FInstantReadCurRowNum) --RowNum;
    if (FUnannouncedRow >= 0 && RowNum >= FUnannouncedRow) ++RowNum;
    // A row outside the view reads as an empty row.
    if (RowNum < 0 || RowNum >= ViewRowCount()) return;
    FillRecBufFromRecord(FRecordsView->Rec(RowNum), RowNum, b);
    b->RecView = BufferRowNode(RowNum);
    b->RecordNumber = RowNum;
    EnsureLookupBuffer(b->RecView);
}

void TCustomMemTableEh::InstantReadEnter(TMemRecViewEh* ARecView, int RowNum) {
    const TRecordBuffer h = AllocRecordBuffer();
    FInstantBuffers.push_back(h);
    FInstantReadMode = true;
    TMTRecBuf* b = RecBuf(h);
    FillRecBufFromRecord(ARecView ? ARecView->Rec() : nullptr, RowNum, b);
    b->RecView = ARecView;
    b->RecordNumber = RowNum;
    EnsureLookupBuffer(ARecView);
}

void TCustomMemTableEh::InstantReadEnter(TMemoryRecordEh* MemRec, int RowNum) {
    const TRecordBuffer h = AllocRecordBuffer();
    FInstantBuffers.push_back(h);
    FInstantReadMode = true;
    TMTRecBuf* b = RecBuf(h);
    FillRecBufFromRecord(MemRec, RowNum, b);
    b->RecView = nullptr;
    b->RecordNumber = RowNum;
}

void TCustomMemTableEh::InstantReadLeave() {
    if (FInstantBuffers.empty())
        throw Exception(QStringLiteral("TCustomMemTableEh not in instant read mode."));
    TRecordBuffer h = FInstantBuffers.back();
    FInstantBuffers.pop_back();
    FreeRecordBuffer(h);
    FInstantReadMode = !FInstantBuffers.empty();
}

int TCustomMemTableEh::InstantReadViewRow() {
    if (!FInstantBuffers.empty()) return RecBuf(FInstantBuffers.back())->RecordNumber;
    return GetInstantReadCurRow();
}

int TCustomMemTableEh::InstantReadRowCount() {
    CurInstantRow();
    return ViewRowCount() + (FStateInsert ? 1 : 0) - (FUnannouncedRow >= 0 ? 1 : 0);
}

int TCustomMemTableEh::InstantReadIndexOfBookmark(const TBookmark& Bookmark) {
    if (Bookmark.empty()) return -1;
    return BookmarkToRecNo(Bookmark) - 1;
}

// ---------------------------------------------------------------------------------------------
// View events

int TCustomMemTableEh::InstantRowOfViewRow(int Row) const {
    return FStateInsert && Row >= FInstantReadCurRowNum ? Row + 1 : Row;
}

void TCustomMemTableEh::RecordsViewDataEvent(TMemoryRecordEh* MemRec, int Index,
                                             TRecordsListNotification Action) {
    if (!FActive) return;
    // A changed record keeps its row node; its calculated values follow the new values.
    if (Action == rlnRecChangedEh && HasCalcFields() && MemRec) {
        if (TMemRecViewEh* node = ViewRowNode(Index); node && node->Rec() == MemRec)
            RecordsViewCalcLookupBuffer(MemRec, node);
        if (FRecordsView->ViewAsTreeList())
            if (TMemRecViewEh* node = FRecordsView->MemoryTreeList()->NodeOfRecord(MemRec))
                RecordsViewCalcLookupBuffer(MemRec, node);
    }
    if (MemRec != FPostedRec || !MemRec) FollowEditedRow(Index, Action);
    if (Action == rlnRecDeletedEh || Action == rlnListChangedEh)
        LetBuffersGoOfGoneRows(Action == rlnRecDeletedEh ? MemRec : nullptr, Action);
    if ((State() == dsEdit || State() == dsInsert) && (Action == rlnRecDeletedEh || Action == rlnListChangedEh))
        LetGoOfGoneRecords(Action == rlnRecDeletedEh ? MemRec : nullptr);
    TNoticeErrors errors; // every receiver hears of a change the store has made
    if (FStateInsert && Action == rlnRecAddedEh && MemRec && MemRec == FPostedRec) {
        // The post stored the inserted record: its row gives way before the record joins the
        // view, so that receivers never count the new record twice and read every other row
        // where it is. The state's change to browse then has no row left to remove.
        FStateInsert = false;
        FInstantReadCurRowNum = Index;
        FUnannouncedRow = Index;
        errors.Run([&] { NotifyViewDataEvent(FStateInsertRow, mtRowDeletedEh, -1); });
        FUnannouncedRow = -1;
    }
    if (FStateInsert && (Action == rlnRecAddedEh || Action == rlnRecDeletedEh) &&
        InstantRowOfViewRow(Index) <= FStateInsertRow)
        FStateInsertRow += Action == rlnRecAddedEh ? 1 : -1;
    errors.Run([&] {
        switch (Action) {
        case rlnRecAddedEh:
            NotifyViewDataEvent(InstantRowOfViewRow(Index), mtRowInsertedEh, -1);
            break;
        case rlnRecChangedEh:
            NotifyViewDataEvent(InstantRowOfViewRow(Index), mtRowChangedEh, -1);
            break;
        case rlnRecDeletedEh:
            NotifyViewDataEvent(InstantRowOfViewRow(Index), mtRowDeletedEh, -1);
            break;
        case rlnListChangedEh:
            NotifyViewDataEvent(-1, mtViewDataChangedEh, -1);
            break;
        default:
            break;
        }
    });
    // A record being edited keeps its buffer: the resync waits for the post or cancel.
    if (State() == dsEdit || State() == dsInsert)
        FRecordsViewUpdated = true;
    else if (Active())
        errors.Run([&] {
            StandOnCurrentRecord(MemRec, Index, Action);
            Resync({});
        });
    errors.Raise();
}

namespace {
// Every record the store still holds, the deleted ones it keeps included; true, for
// the caller's flag that the set is made.
bool CollectLiveRecords(const TRecordsListEh* Recs, std::unordered_set<const TMemoryRecordEh*>& Live) {
    for (int i = 0; i < Recs->Count(); ++i)
        Live.insert(Recs->Rec(i));
    for (const TMemoryRecordEh* r : Recs->DeletedList())
        Live.insert(r);
    return true;
}
} // namespace

// The buffers around an edit are read again only after its post or cancel: until then a buffer
// whose record another table deletes keeps a copy of what it showed (the record is still whole
// while its deletion is announced). A whole new list may have freed its records before the
// notice: a buffer whose record the store no longer holds shows nothing.
void TCustomMemTableEh::LetGoOfGoneRecords(TMemoryRecordEh* Gone) {
    TMTRecBuf* active = RecBuf(ActiveBuffer());
    std::unordered_set<const TMemoryRecordEh*> live;
    bool liveKnown = Gone != nullptr;
    for (const auto& p : FRecordCache) {
        TMTRecBuf* b = p.get();
        if (!b->InUse || b == active || !b->MemRec || b->RecTag != 0) continue;
        if (Gone) {
            if (b->MemRec != Gone) continue;
            if (b->UseMemRec) b->TakeOwnValues();
        } else {
            if (!liveKnown) liveKnown = CollectLiveRecords(MemTableData()->RecordsList(), live);
            if (live.count(b->MemRec)) continue;
            b->Clear();
            b->UseMemRec = false;
        }
        b->MemRec = nullptr;
        b->RecView = nullptr;
    }
}

// A record that left the view (deleted, or changed out of it) took its row node with it; a whole
// new list (a load, a sort, a filter, by this table or another over the store) every row node.
// No buffer, the edited one included, keeps such a node: a flat view finds a row's node again
// when asked.
//
// A row is also read while its reader calls out (a grid's paint handler) and the code called may
// change the store. Such a row keeps what it showed, as a copy, and no longer reads a record that
// left the view (it is still whole while that is announced) or that the store no longer holds.
// Its bookmark keeps the record's tag, which names no other record.
void TCustomMemTableEh::LetBuffersGoOfGoneRows(TMemoryRecordEh* Gone, TRecordsListNotification Action) {
    const bool whole = Action == rlnListChangedEh;
    for (const auto& p : FRecordCache)
        if (p->InUse && (whole || (Gone && p->MemRec == Gone))) p->RecView = nullptr;
    std::unordered_set<const TMemoryRecordEh*> live;
    bool liveKnown = false;
    for (const TRecordBuffer h : FInstantBuffers) {
        TMTRecBuf* b = RecBuf(h);
        if (!b || !b->MemRec) continue;
        if (!whole) {
            if (b->MemRec != Gone) continue;
            if (b->RecTag == 0) {
                if (b->UseMemRec) b->TakeOwnValues();
                b->RecTag = Gone->BookmarkTag();
            }
            b->MemRec = nullptr;
            continue;
        }
        if (b->RecTag != 0) continue;
        if (!liveKnown) liveKnown = CollectLiveRecords(MemTableData()->RecordsList(), live);
        if (live.count(b->MemRec)) continue;
        b->Clear();
        b->UseMemRec = false;
        b->MemRec = nullptr;
    }
}

// The resync reads the current record at the cursor's row, which another table's insertion or
// deletion in front, or its sort of the store, has given to another record. A current record
// that left the view gives its row to the next one; after a whole new list (a load, a sort, a
// filter) the cursor keeps its row when its record is no longer among the rows.
void TCustomMemTableEh::StandOnCurrentRecord(TMemoryRecordEh* Changed, int Index,
                                             TRecordsListNotification Action) {
    const bool whole = Action == rlnListChangedEh;
    // Buffers cleared (an emptied view) may still name the records they held.
    if ((!whole && Action != rlnRecAddedEh && Action != rlnRecDeletedEh && Action != rlnRecChangedEh) || IsEmpty())
        return;
    TMTRecBuf* a = RecBuf(ActiveBuffer());
    if (!a || a->BookmarkFlag != bfCurrent || !a->MemRec) return;
    // The buffer's record may already be freed (a deletion announced before this one, a load):
    // it is only compared, never read. The buffers stand on neighbouring rows around the cursor,
    // and one record added or deleted in front moves them by one row; a new order may have put
    // the record anywhere.
    int row = -1;
    if (a->MemRec == Changed && Action == rlnRecDeletedEh) {
        row = Index;
    } else if (FRecordsView->ViewAsTreeList()) {
        // A tree's rows move by whole branches (a parent deleted or changed): the record is
        // looked for among the shown rows while it still has a node. A record that went under a
        // collapsed node (at any depth) has no row: the cursor goes to its nearest shown
        // ancestor, as when a node over the current record is collapsed.
        if (TMemRecViewEh* node = FRecordsView->MemoryTreeList()->NodeOfRecord(a->MemRec))
            for (TMemRecViewEh* p = node; p && p->Rec() && row < 0; p = p->NodeParent())
                row = FRecordsView->IndexOf(p->Rec());
    } else {
        const int n = ViewRowCount();
        const int reach = whole ? n : BufferCount() + 1;
        for (int r = std::max(0, FRecordPos - reach); r < n && r <= FRecordPos + reach; ++r)
            if (FRecordsView->Rec(r) == a->MemRec) {
                row = r;
                break;
            }
    }
    if (row < 0) return;
    FRecordPos = row;
    FInstantReadCurRowNum = row;
}

void TCustomMemTableEh::RecordsViewRecordMoved(TMemoryRecordEh*, int OldIndex, int NewIndex) {
    if (!FActive) return;
    FollowEditedRow(-1, rlnRecChangedEh);
    if (ControlsDisabled()) {
        ++FViewChangeCount; // the enabling announces the whole view
        return;
    }
    NotifyViewDataEvent(InstantRowOfViewRow(NewIndex), mtRowMovedEh, InstantRowOfViewRow(OldIndex));
}

void TCustomMemTableEh::NotifyViewDataEvent(int RowNum, TMTViewEventTypeEh Event, int OldRowNum) {
    // Taken at once: a change that a receiver makes while it hears this one is counted.
    if (!std::exchange(FUncountedViewNotice, false)) ++FViewChangeCount;
    if (!FActive) return;
    if (ControlsDisabled()) {
        if (FMTViewDataEventInactiveCount == 0) {
            FInactiveEventRowNum = RowNum;
            FInactiveEvent = Event;
            FInactiveEventOldRowNum = OldRowNum;
        }
        if (FMTViewDataEventInactiveCount < 2) ++FMTViewDataEventInactiveCount;
        return;
    }
    TNoticeErrors errors;
    errors.Run([&] {
        FEventReceivers.NotifyAll([&](TComponent* r) {
            if (auto* rcv = dynamic_cast<IMTEventReceiverEh*>(r))
                rcv->MTViewDataEvent(RowNum, Event, OldRowNum);
        });
    });
    FMTViewDataEventInactiveCount = 0;
    errors.Raise();
}

void TCustomMemTableEh::MTEnableControls(bool ForceUpdateState) {
    if (ControlsDisabled()) {
        // What was held back has been counted; the announcement itself changes nothing.
        FUncountedViewNotice = true;
        NotifyViewDataEvent(-1, mtViewDataChangedEh, -1);
        if (ForceUpdateState) DataEvent(deDisabledStateChange, 1);
    }
    EnableControls();
}

void TCustomMemTableEh::RegisterEventReceiver(TComponent* Receiver) {
    if (!Receiver || FEventReceivers.Contains(Receiver)) return;
    FEventReceivers.Add(Receiver);
    Receiver->FreeNotification(this);
}

void TCustomMemTableEh::UnregisterEventReceiver(TComponent* Receiver) {
    if (!FEventReceivers.Remove(Receiver)) return;
    Receiver->RemoveFreeNotification(this);
}

namespace {
// The field names of a sort-order text in its order, read as the table's parser reads them.
std::vector<String> OrderFieldNames(const String& Text) {
    std::vector<String> names;
    int pos = 1;
    String tok = TOrderByList::GetToken(Text, pos);
    while (!tok.isEmpty()) {
        names.push_back(tok);
        tok = TOrderByList::GetToken(Text, pos);
        while (tok.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ||
               tok.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            tok = TOrderByList::GetToken(Text, pos);
        if (tok.isEmpty()) break;
        tok = TOrderByList::GetToken(Text, pos);
    }
    return names;
}
} // namespace

// A sort on calculated or lookup fields reads them by position. Other fields than before (one
// taken out of the list or put in) give the positions anew by the names of the sort order: a
// field no longer there sorts as empty, never as the field now at its old position.
void TCustomMemTableEh::ResolveSortFieldsByName() {
    auto* list = FRecordsView ? dynamic_cast<TMTOrderByList*>(FRecordsView->OrderByList()) : nullptr;
    if (!list) return;
    const std::vector<String> names = OrderFieldNames(FRecordsView->SortOrder());
    for (int i = 0; i < list->Count(); ++i) {
        TField* f = size_t(i) < names.size() && int(names.size()) == list->Count() ? FindField(names[size_t(i)]) : nullptr;
        list->Items(i)->FieldIndex = f && f->FieldKind() != fkAggregate ? f->Index() : -1;
    }
}

// The record buffers hold their values by field position. When the same fields only change
// their order, every buffer's values move with their fields, so a record in edit keeps what it
// was given. False when the fields themselves changed: the buffers are then read again.
bool TCustomMemTableEh::FollowFieldOrder() {
    std::vector<TField*> now;
    now.reserve(size_t(FieldCount()));
    for (int i = 0; i < FieldCount(); ++i)
        now.push_back(Fields()->Fields(i));
    const std::vector<TField*> old = std::exchange(FBufferFieldOrder, now);
    if (old == now) return true;
    if (old.size() != now.size() || !std::is_permutation(old.begin(), old.end(), now.begin())) return false;
    std::vector<size_t> from(now.size());
    std::vector<int> to(now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        from[i] = size_t(std::find(old.begin(), old.end(), now[i]) - old.begin());
        to[from[i]] = int(i);
    }
    // A sort on a calculated or lookup field reads it by position: it follows the field.
    if (FRecordsView) FRecordsView->FollowFieldOrder(to);
    for (auto& b : FRecordCache) {
        if (b->Values.size() < now.size()) continue;
        const std::vector<Variant> was(b->Values.begin(), b->Values.begin() + std::ptrdiff_t(now.size()));
        for (size_t i = 0; i < now.size(); ++i)
            b->Values[i] = was[from[i]];
    }
    return true;
}

void TCustomMemTableEh::DataEvent(TDataEvent Event, NativeInt Info) {
    // A field moved announces the new layout before the new field list: the buffers follow it at
    // once, before anyone reads them by the new positions.
    bool sameFields = false;
    if ((Event == deLayoutChange || Event == deFieldListChange) && FActive) {
        sameFields = FollowFieldOrder();
        if (!sameFields) ResolveSortFieldsByName();
    }
    if (Event == deLayoutChange && FActive && FRecordsView) FRecordsView->UpdateAllLookupBuffer();
    if (Event == deFieldListChange) {
        if (Active() && !ComponentState().Contains(csLoading)) {
            FRecordsView->Aggregates()->Reset();
            // Reading the buffers again would drop the pending values of a record in edit.
            if (!sameFields || (State() != dsEdit && State() != dsInsert)) Resync({});
        }
        FCalcFieldIndexes.assign(size_t(FieldCount()), -1);
        int n = 0;
        for (int i = 0; i < FieldCount(); ++i) {
            const TFieldKind k = Fields()->Fields(i)->FieldKind();
            if (k == fkCalculated || k == fkLookup) FCalcFieldIndexes[size_t(i)] = n++;
        }
    }
    if (Event == deUpdateState) {
        // The state has changed already: the links hear of it whatever a receiver told of the
        // inserting row raised.
        TNoticeErrors errors;
        if (State() == dsInsert && !FStateInsert) {
            FStateInsert = true;
            FStateInsertRow = GetInstantReadCurRow();
            errors.Run([&] { NotifyViewDataEvent(FStateInsertRow, mtRowInsertedEh, -1); });
        } else if (State() == dsBrowse && FStateInsert) {
            FStateInsert = false;
            // A sorted view may have put the posted record before the inserting row.
            errors.Run([&] { NotifyViewDataEvent(FStateInsertRow, mtRowDeletedEh, -1); });
        } else if (State() == dsInactive) {
            FStateInsert = false;
        }
        errors.Run([&] { TDataSet::DataEvent(Event, Info); });
        errors.Raise();
    } else {
        TDataSet::DataEvent(Event, Info);
    }
    const bool disabled = ControlsDisabled();
    if (!disabled && FOldControlsDisabled && FMTViewDataEventInactiveCount > 0) {
        const int count = FMTViewDataEventInactiveCount;
        FMTViewDataEventInactiveCount = 0;
        FUncountedViewNotice = true; // counted when it was held back
        if (count == 1)
            NotifyViewDataEvent(FInactiveEventRowNum, FInactiveEvent, FInactiveEventOldRowNum);
        else
            NotifyViewDataEvent(-1, mtViewDataChangedEh, -1);
    }
    FOldControlsDisabled = disabled;
    const bool active = Active();
    if (active && !FOldActive) {
        FOldActive = true;
        // Aggregates are compiled against an open table.
        if (AggregatesActive() && AggFields()->Count() > 0) FRecordsView->Aggregates()->Reset();
        NotifyViewDataEvent(-1, mtViewDataChangedEh, -1);
    }
    FOldActive = active;
}

void TCustomMemTableEh::GetFieldValueList(const String& FieldName,
                                          std::shared_ptr<IMemTableDataFieldValueListEh>& List) {
    TField* f = FindField(FieldName);
    if (!f) return;
    if (f->Lookup()) {
        // A lookup field has no values in this table's store: list those of its lookup data set.
        auto lookup = std::make_shared<TDatasetFieldValueListEh>();
        lookup->SetDataSet(f->LookupDataSet());
        lookup->SetFieldName(f->LookupResultField());
        List = lookup;
        return;
    }
    auto list = std::make_shared<TMemTableDataFieldValueListEh>(this);
    list->SetDataObject(MemTableData());
    list->SetFieldName(FieldName);
    List = list;
}
