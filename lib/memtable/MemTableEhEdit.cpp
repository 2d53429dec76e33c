// Navigation over the records view's rows, row numbers and bookmarks, and editing through the
// record store with its change log.

#include "lib/memtable/DataDriverEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/ScopeGuard.h"

#include <limits>

// ---------------------------------------------------------------------------------------------
// Rows of the view

int TCustomMemTableEh::ViewRowCount() const {
    return FRecordsView ? FRecordsView->Count() : 0;
}

TMemoryRecordEh* TCustomMemTableEh::ViewRowRec(int Row) const {
    return Row >= 0 && Row < ViewRowCount() ? FRecordsView->Rec(Row) : nullptr;
}

TMemRecViewEh* TCustomMemTableEh::ViewRowNode(int Row) const {
    return Row >= 0 && Row < ViewRowCount() ? FRecordsView->RecordView(Row) : nullptr;
}

// Flat rows are in the view's record order (list order when unsorted), so the row is found by
// bisection; the linear search stays as the fallback.
namespace {

// The row of Rec by halving the view's first N rows in their order, or -1. Compared turns false
// when records do not compare (the caller then searches row by row).
int SearchSortedRows(TRecordsViewEh& View, int N, TMemoryRecordEh* Rec, bool& Compared) {
    try {
        int lo = 0, hi = N - 1;
        while (lo <= hi) {
            const int m = lo + (hi - lo) / 2;
            TMemoryRecordEh* r = View.Rec(m);
            if (r == Rec) return m;
            if (View.CompareRecords(r, Rec) < 0)
                lo = m + 1;
            else
                hi = m - 1;
        }
    } catch (...) {
        Compared = false;
    }
    return -1;
}

} // namespace

int TCustomMemTableEh::ViewRowOfRec(TMemoryRecordEh* Rec) const {
    if (!Rec || !FRecordsView) return -1;
    const int n = ViewRowCount();
    if (n == 0) return -1;
    if (!FRecordsView->ViewAsTreeList()) {
        const int i = Rec->Index();
        if (i >= 0 && i < n && FRecordsView->Rec(i) == Rec) return i;
        bool compared = true;
        if (const int row = SearchSortedRows(*FRecordsView, n, Rec, compared); row >= 0) return row;
    }
    return FRecordsView->IndexOf(Rec);
}

void TCustomMemTableEh::EndRecordsViewUpdate(bool AResync) {
    if (FRecordsViewUpdating > 0) --FRecordsViewUpdating;
    if (AResync && FRecordsViewUpdating == 0 && FRecordsViewUpdated) {
        FRecordsViewUpdated = false;
        if (State() != dsEdit && State() != dsInsert && Active()) Resync({});
    }
}

namespace {
// Keeps BeginRecordsViewUpdate / EndRecordsViewUpdate balanced, also on failure. It ends
// without a resync: that only counts down, so it cannot raise.
struct ViewUpdateGuard {
    TCustomMemTableEh* T;
    explicit ViewUpdateGuard(TCustomMemTableEh* t) : T(t) { T->BeginRecordsViewUpdate(); }
    ~ViewUpdateGuard() { T->EndRecordsViewUpdate(false); }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Cursor

TGetResult TCustomMemTableEh::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    TMTRecBuf* b = RecBuf(Buffer);
    TGetResult r = grOK;
    switch (GetMode) {
    case gmCurrent:
        if (FRecordPos < 0 || FRecordPos >= ViewRowCount()) r = grError;
        break;
    case gmNext:
        if (FRecordPos >= ViewRowCount() - 1 && FDataDriver) {
            ViewUpdateGuard g(this);
            FetchRecordsFromDriver(FFetchAllOnOpen ? -1 : 1);
        }
        if (FRecordPos < ViewRowCount() - 1) {
            ++FRecordPos;
            FRecordsView->PrefetchRow(FRecordPos + 6);
        } else {
            FRecordPos = ViewRowCount();
            r = grEOF;
        }
        break;
    case gmPrior:
        if (FRecordPos > 0) {
            --FRecordPos;
        } else {
            FRecordPos = -1;
            FInstantReadCurRowNum = 0;
            r = grBOF;
        }
        break;
    }
    if (FRecordPos >= 0) FInstantReadCurRowNum = FRecordPos;
    if (r == grOK && b) {
        FillRecBufFromRecord(FRecordsView->Rec(FRecordPos), FRecordPos, b);
        b->RecView = BufferRowNode(FRecordPos);
        EnsureLookupBuffer(b->RecView);
    } else if (r == grError && DoCheck) {
        DatabaseError(QStringLiteral("No data found"));
    }
    return r;
}

void TCustomMemTableEh::InternalFirst() {
    FRecordPos = -1;
    FInstantReadCurRowNum = 0;
}

// The cursor goes past the last row held also when reading the rest failed part way: the rows
// read stand, and the data set shows the last of them before it raises the error.
void TCustomMemTableEh::InternalLast() {
    const auto toEnd = [this] {
        FRecordPos = ViewRowCount();
        const TDataSetState st = State();
        FInstantReadCurRowNum =
            st == dsEdit || st == dsInsert || st == dsSetKey ? FRecordPos : FRecordPos - 1;
    };
    if (FDataDriver) {
        TryFinally(
            [&] {
                ViewUpdateGuard g(this);
                FetchRecordsFromDriver(-1);
            },
            toEnd);
        return;
    }
    toEnd();
}

void TCustomMemTableEh::InternalGotoBookmark(const TBookmark& Bookmark) {
    const int n = BookmarkToRecNo(Bookmark);
    if (n < 1 || n > ViewRowCount()) DatabaseError(DBConsts::SRecordNotFound, this);
    FRecordPos = n - 1;
    FInstantReadCurRowNum = n - 1;
}

// The buffer's row: buffers follow the rows (a resync fills them anew). An edit's buffer is
// not filled anew until its post or cancel: it goes by its record, which another table over the
// store may have moved; one that left the view leaves the cursor where it was.
void TCustomMemTableEh::InternalSetToRecord(TRecordBuffer Buffer) {
    TMTRecBuf* b = RecBuf(Buffer);
    if (b && b->RecTag != 0) {
        TMemoryRecordEh* rec = b->LiveRec();
        if (const int row = rec ? ViewRowOfRec(rec) : -1; row >= 0) {
            b->Bookmark = row + 1;
            b->RecordNumber = row;
            FRecordPos = row;
            FInstantReadCurRowNum = row;
        }
        return;
    }
    InternalGotoBookmark(RecNoToBookmark(b ? b->Bookmark : -1));
}

TMemoryRecordEh* TCustomMemTableEh::EditedRec(TMTRecBuf* Buf) const {
    if (!Buf) return nullptr;
    if (Buf->RecTag == 0) return ViewRowRec(FRecordPos);
    TMemoryRecordEh* rec = Buf->LiveRec();
    return rec && rec->Attached() && rec->UpdateStatus() != usDeleted ? rec : nullptr;
}

// Rows added or removed in front of the row an edit or an insert stands on, by this table or
// another over the store, move it: its buffer follows (the cursor reads it at the next use).
void TCustomMemTableEh::FollowEditedRow(int Index, TRecordsListNotification Action) {
    TMTRecBuf* b = RecBuf(ActiveBuffer());
    if (!b) return;
    if (State() == dsEdit && b->RecTag != 0) {
        TMemoryRecordEh* rec = b->LiveRec();
        // The row's node may have gone with the row: it is found again from the record.
        b->RecView = rec && FRecordsView->ViewAsTreeList() ? FRecordsView->MemoryTreeList()->NodeOfRecord(rec)
                                                           : nullptr;
        const int row = rec ? ViewRowOfRec(rec) : -1;
        if (row < 0 || row == b->RecordNumber) return;
        b->Bookmark = row + 1;
        b->RecordNumber = row;
        FInstantReadCurRowNum = row;
    } else if (State() == dsInsert && b->BookmarkFlag == bfInserted && b->Bookmark > 0) {
        // It stands in front of the record at its bookmark's row.
        if (Action == rlnRecAddedEh && Index <= b->Bookmark - 1)
            ++b->Bookmark;
        else if (Action == rlnRecDeletedEh && Index < b->Bookmark - 1)
            --b->Bookmark;
        else
            return;
    } else {
        return;
    }
    CursorPosChanged();
}

int TCustomMemTableEh::GetRecordCount() {
    CheckActive();
    return ViewRowCount();
}

int TCustomMemTableEh::GetRecNo() {
    CheckActive();
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, false)) return -1;
    return b->RecordNumber + 1;
}

void TCustomMemTableEh::SetRecNo(int Value) {
    if (Value < 1 || Value > ViewRowCount()) return;
    DoBeforeScroll();
    FRecordPos = Value - 1;
    Resync({});
    DoAfterScroll();
}

void TCustomMemTableEh::Resync(TResyncMode Mode) {
    if (FRecordsViewUpdating > 0) {
        FRecordsViewUpdated = true;
        return;
    }
    TDataSet::Resync(Mode);
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

// A bookmark is the row + 1 it was taken at (4 bytes) and the tag of the record that stood
// there (8 bytes; 0 in a bookmark of a row alone). A tagged bookmark designates its record: its
// row now, 0 once the record left the view, -1 when it is empty or too short.
int TCustomMemTableEh::BookmarkToRecNo(const TBookmark& Bookmark) const {
    if (Bookmark.size() < 4) return -1;
    Integer n = 0;
    std::memcpy(&n, Bookmark.data(), 4);
    if (Bookmark.size() < size_t(kMemTableBookmarkSize)) return n;
    uint64_t tag = 0;
    std::memcpy(&tag, Bookmark.data() + 4, 8);
    if (tag == 0) return n;
    TMemoryRecordEh::TTaggedEh* tagged = TMemoryRecordEh::FromBookmarkTag(tag);
    if (!tagged) return 0;
    TMemoryRecordEh* rec = tagged->Rec;
    // Most bookmarks are read before their record moved, or after it was found once.
    if (ViewRowRec(n - 1) == rec) return n;
    if (ViewRowRec(tagged->LastRecNo - 1) == rec) return tagged->LastRecNo;
    // A record out of the store's list is in the view only while the view shows deletions.
    if (!rec->Attached() && !StatusFilter().Contains(usDeleted)) return 0;
    const int recNo = ViewRowOfTaggedRec(rec, tag) + 1;
    if (recNo > 0) tagged->LastRecNo = recNo;
    return recNo;
}

// Found by the view's order first. A sorted view may leave a record it does not show unfound
// by that search without its being absent for sure (records whose keys do not compare): the
// rows of all bookmarked records are then taken once per change of the view, so that the
// bookmarks of many records a filter hid cost one pass over the rows, not one each.
int TCustomMemTableEh::ViewRowOfTaggedRec(TMemoryRecordEh* Rec, uint64_t Tag) const {
    const int n = FRecordsView ? ViewRowCount() : 0;
    if (n == 0) return -1;
    if (FRecordsView->ViewAsTreeList()) return FRecordsView->IndexOf(Rec);
    const int i = Rec->Index();
    if (i >= 0 && i < n && FRecordsView->Rec(i) == Rec) return i;
    bool compared = true;
    if (const int row = SearchSortedRows(*FRecordsView, n, Rec, compared); row >= 0) return row;
    // Unsorted, the rows are in the store's order: the search is final for a record in the list.
    if (compared && !FRecordsView->Sorted() && Rec->Attached()) return -1;
    if (FTaggedRowsCount != FViewChangeCount || FTaggedRows.empty()) {
        FTaggedRows.clear();
        for (int r = 0; r < n; ++r)
            if (const TMemoryRecordEh* x = FRecordsView->Rec(r); x->TagIfAny() != 0)
                FTaggedRows.emplace(x, r);
        FTaggedRowsCount = FViewChangeCount;
        FTaggedRowsTags = TMemoryRecordEh::NextBookmarkTag();
    }
    // A record tagged since the rows were taken is sought the plain way.
    if (Tag >= FTaggedRowsTags) return FRecordsView->IndexOf(Rec);
    const auto it = FTaggedRows.find(Rec);
    if (it == FTaggedRows.end()) return -1;
    if (it->second < n && FRecordsView->Rec(it->second) == Rec) return it->second;
    return FRecordsView->IndexOf(Rec);
}

int TCustomMemTableEh::BookmarkStrToRecNo(const TBookmarkStr& Bookmark) const {
    return BookmarkToRecNo(TBookmark(Bookmark.begin(), Bookmark.end()));
}

bool TCustomMemTableEh::BookmarkValid(const TBookmark& Bookmark) {
    if (!FActive) return false;
    const int n = BookmarkToRecNo(Bookmark);
    return n >= 1 && n <= ViewRowCount();
}

bool TCustomMemTableEh::BookmarkStrValid(const TBookmarkStr& Bookmark) {
    return BookmarkValid(TBookmark(Bookmark.begin(), Bookmark.end()));
}

// In the view's order; a bookmark whose record left the view goes first.
int TCustomMemTableEh::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    if (Bookmark1.empty()) return -1;
    if (Bookmark2.empty()) return 1;
    const int a = BookmarkToRecNo(Bookmark1), b = BookmarkToRecNo(Bookmark2);
    return a > b ? 1 : (a < b ? -1 : 0);
}

TMemRecViewEh* TCustomMemTableEh::BookmarkToRec(const TBookmark& Bookmark) {
    return ViewRowNode(BookmarkToRecNo(Bookmark) - 1);
}

TBookmark TCustomMemTableEh::RecNoToBookmark(int RecNo) const {
    TBookmark b(size_t(std::max(kMemTableBookmarkSize, BookmarkSize())), 0);
    const Integer n = RecNo;
    std::memcpy(b.data(), &n, 4);
    return b;
}

TBookmark TCustomMemTableEh::RecBookmark(int RecNo, TMemoryRecordEh* Rec) const {
    TBookmark b = RecNoToBookmark(RecNo);
    if (Rec && b.size() >= size_t(kMemTableBookmarkSize)) {
        const uint64_t tag = Rec->BookmarkTag();
        std::memcpy(b.data() + 4, &tag, 8);
    }
    return b;
}

// An edited record another table deleted keeps its tag: the bookmark names no other record.
TBookmark TCustomMemTableEh::BufBookmark(const TMTRecBuf* Buf, int RecNo) const {
    if (Buf->RecTag != 0 && !Buf->LiveRec()) {
        TBookmark b = RecNoToBookmark(RecNo);
        if (b.size() >= size_t(kMemTableBookmarkSize)) std::memcpy(b.data() + 4, &Buf->RecTag, 8);
        return b;
    }
    return RecBookmark(RecNo, Buf->MemRec ? Buf->MemRec : ViewRowRec(RecNo - 1));
}

TBookmarkStr TCustomMemTableEh::RecNoToBookmarkStr(int RecNo) const {
    const TBookmark b = RecNoToBookmark(RecNo);
    return TBookmarkStr(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

TBookmark TCustomMemTableEh::GetBookmark() {
    if (!FInstantBuffers.empty()) {
        const TMTRecBuf* b = RecBuf(FInstantBuffers.back());
        return BufBookmark(b, b->RecordNumber + 1);
    }
    return TDataSet::GetBookmark();
}

TBookmarkStr TCustomMemTableEh::GetBookmarkStr() {
    const TBookmark b = GetBookmark();
    return TBookmarkStr(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

bool TCustomMemTableEh::GotoRec(TMemoryRecordEh* Rec) {
    CheckActive();
    const int row = ViewRowOfRec(Rec);
    if (row < 0) return false;
    SetRecNo(row + 1);
    return true;
}

bool TCustomMemTableEh::GotoRec(TObject* Rec) {
    return GotoRec(dynamic_cast<TMemoryRecordEh*>(Rec));
}

TMemoryRecordEh* TCustomMemTableEh::Rec() {
    TMTRecBuf* b = nullptr;
    return FindActiveRecordBuffer(b, false) ? b->LiveRec() : nullptr;
}

bool TCustomMemTableEh::StoredFieldValue(TField* Field, Variant& Out) {
    // The same choice GetFieldData makes before it converts the value. A field reads the value
    // being written, not its data set's, while its OnValidate runs: a field with that handler
    // is read the ordinary way.
    if (Field->OnValidate || OnGetFieldValue || State() == dsOldValue || Field->FieldKind() == fkAggregate)
        return false;
    // A filter test reads the record it is given through the filter buffer.
    if (FFilteringBuf && State() == dsFilter && FInstantBuffers.empty())
        return FFilteringBuf->StoredValue(Field, Out);
    TMTRecBuf* b = nullptr;
    return FindActiveRecordBuffer(b, false) && b->StoredValue(Field, Out);
}

bool TCustomMemTableEh::StoredFieldText(TField* Field, TStoredTextEh& Out) {
    // The same choice as StoredFieldValue.
    if (Field->OnValidate || OnGetFieldValue || State() == dsOldValue || Field->FieldKind() == fkAggregate)
        return false;
    if (FFilteringBuf && State() == dsFilter && FInstantBuffers.empty())
        return FFilteringBuf->StoredText(Field, Out);
    TMTRecBuf* b = nullptr;
    return FindActiveRecordBuffer(b, false) && b->StoredText(Field, Out);
}

TMemRecViewEh* TCustomMemTableEh::RecView() {
    TMTRecBuf* b = nullptr;
    return FindActiveRecordBuffer(b, false) ? BufRecView(b) : nullptr;
}

TMemRecViewEh* TCustomMemTableEh::BufferRowNode(int Row) const {
    if (FRecordsView->ViewAsTreeList() || HasCalcFields() || FRecordsView->HasRowNode(Row))
        return FRecordsView->RecordView(Row);
    return nullptr;
}

TMemRecViewEh* TCustomMemTableEh::BufRecView(TMTRecBuf* Buf) const {
    // The filter's own node only holds calculated values: the record has no node yet.
    if (Buf->RecView && Buf->RecView == FFilterNode.get()) return nullptr;
    if (!Buf->RecView && Buf->MemRec && FRecordsView && !FRecordsView->ViewAsTreeList()) {
        const int row = Buf->RecordNumber;
        if (row >= 0 && row < FRecordsView->Count() && FRecordsView->Rec(row) == Buf->LiveRec())
            Buf->RecView = FRecordsView->RecordView(row);
    }
    // A tree's nodes are let go of at a whole new list (another table moved a branch); the
    // record of an edit has its node again by the record.
    if (!Buf->RecView && Buf->RecTag != 0 && FRecordsView && FRecordsView->ViewAsTreeList())
        if (TMemoryRecordEh* rec = Buf->LiveRec()) Buf->RecView = FRecordsView->MemoryTreeList()->NodeOfRecord(rec);
    return Buf->RecView;
}

// ---------------------------------------------------------------------------------------------
// Editing

// The edit belongs to its record: the buffer keeps the record's tag (see InternalSetToRecord)
// and a copy of its values, which stay readable when another table over the store deletes it.
void TCustomMemTableEh::InternalEdit() {
    TMTRecBuf* b = RecBuf(ActiveBuffer());
    if (!b) return;
    if (!b->MemRec) b->MemRec = ViewRowRec(b->RecordNumber);
    if (!b->MemRec) return;
    b->RecTag = b->MemRec->BookmarkTag();
    if (b->UseMemRec) b->TakeOwnValues();
}

void TCustomMemTableEh::InternalInsert() {
    TMTRecBuf* b = RecBuf(ActiveBuffer());
    if (b && b->BookmarkFlag == bfEOF) FInstantReadCurRowNum = ViewRowCount();
}

void TCustomMemTableEh::DoOnNewRecord() {
    for (TField* f : *Fields())
        if (!f->DefaultExpression().isEmpty() && f->CanModify()) f->SetText(f->DefaultExpression());
    if (FDetailMode && MasterSource() && MasterSource()->DataSet()) {
        // Both sides by name now: a field of either table may have left its list (and been
        // freed) since the link was made. A name no longer there raises.
        std::vector<TField*> detail, master;
        GetFieldList(detail, FDetailFields);
        MasterSource()->DataSet()->GetFieldList(master, MasterFields());
        for (size_t i = 0; i < detail.size() && i < master.size(); ++i)
            detail[i]->SetAsVariant(master[i]->AsVariant());
    }
    TDataSet::DoOnNewRecord();
}

void TCustomMemTableEh::CopyBufferToRecord(TMTRecBuf* Buffer, TMemoryRecordEh* Rec) {
    if (State() == dsFilter) DatabaseError(DBConsts::SNotEditing);
    for (TField* f : *Fields())
        if (f->FieldNo() > 0) {
            Variant v;
            Buffer->GetValue(f, v);
            Rec->SetDataValue(f->FieldNo() - 1, dvvValueEh, v);
        }
}

// A record's changes reach the store first and its observers (indexes, views, aggregates, the
// controls of every table over the data) after. Once the store holds them the post is done: an
// observer's error is handed to the data set, which leaves its edit state before raising it, so
// that the record is never stored twice nor left with the table still editing it. The same
// holds for an apply of the log that fails after the store took the change: without cached
// updates the change itself is not logged, so it stays.
void TCustomMemTableEh::InternalPost() {
    TDataSet::InternalPost();
    UpdateCursorPos();
    ViewUpdateGuard g(this);
    if (State() == dsEdit) {
        // The edited record, wherever it stands now; one deleted meanwhile takes no post.
        TMemoryRecordEh* rec = EditedRec(RecBuf(ActiveBuffer()));
        if (!rec) DatabaseError(DBConsts::SRecordNotFound, this);
        rec->Edit();
        CopyBufferToRecord(RecBuf(ActiveBuffer()), rec);
        try {
            rec->Post();
        } catch (...) {
            if (rec->EditState() == resEditEh) throw; // refused before it was stored
            KeepNoticeError(std::current_exception());
        }
        if (!CachedUpdates()) {
            try {
                ApplyCachedUpdates(MemTableData(), -1);
            } catch (...) {
                KeepNoticeError(std::current_exception());
            }
        }
        FRecordPos = ViewRowOfRec(rec);
        // Another table over the store may have moved the record's branch under a collapsed
        // node meanwhile: its ancestors open, as for a record located in the tree, and the
        // cursor stays on it.
        if (FRecordPos < 0 && FRecordsView->ViewAsTreeList())
            if (TMemRecViewEh* node = FRecordsView->MemoryTreeList()->NodeOfRecord(rec)) {
                for (TMemRecViewEh* p = node->NodeParent(); p && p->Rec(); p = p->NodeParent())
                    p->SetNodeExpanded(true);
                FRecordsView->MemoryTreeList()->BuildVisibleItems();
                FRecordPos = ViewRowOfRec(rec);
            }
        FLastPosted = RecBookmark(FRecordPos + 1, rec);
    } else if (State() == dsInsert) {
        InternalAddRecord(ActiveBuffer(), Eof());
    }
}

void TCustomMemTableEh::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    TMTRecBuf* b = RecBuf(Buffer);
    // The record's node is made as the record joins the tree: it starts expanded as the buffer
    // says (the tree's default unless TreeNodeExpanded was written before the post).
    TMemoryTreeListEh* tree = b && GetViewAsTreeList() ? FRecordsView->MemoryTreeList() : nullptr;
    const bool defaultExpanded = tree && tree->DefaultNodeExpanded;
    if (tree) tree->DefaultNodeExpanded = b->NewTreeNodeExpanded;
    const ScopeExit restoreDefault{[tree, defaultExpanded]() noexcept {
        if (tree) tree->DefaultNodeExpanded = defaultExpanded;
    }};
    TMemoryRecordEh* rec = FRecordsView->NewRecord();
    try {
        CopyBufferToRecord(b, rec);
        // The inserting row gives way to the record once the store holds it (see
        // RecordsViewDataEvent).
        FPostedRec = State() == dsInsert ? rec : nullptr;
        const ScopeExit posted{[this]() noexcept { FPostedRec = nullptr; }};
        if (Append)
            FRecordsView->AddRecord(rec);
        else
            FRecordsView->InsertRecord(FRecordPos < 0 ? 0 : FRecordPos, rec);
    } catch (...) {
        // A failing free replaces the error, as a finally would.
        if (!rec->Attached()) {
            rec->Free();
            throw;
        }
        // Stored: what an observer raised is the data set's to raise after the post.
        KeepNoticeError(std::current_exception());
    }
    if (!Append && !CachedUpdates()) {
        try {
            ApplyLogOrUndoIt();
        } catch (...) {
            KeepNoticeError(std::current_exception()); // the record is stored, not logged
        }
    }
    if (tree) {
        if (TMemRecViewEh* node = tree->NodeOfRecord(rec))
            if (b->NewTreeNodeHasChildren) node->SetNodeHasChildren(true);
    }
    FRecordPos = ViewRowOfRec(rec);
    FLastPosted = RecBookmark(FRecordPos + 1, rec);
    if (FRecordPos >= 0 && b) {
        // The buffer now stands for a posted row.
        b->Bookmark = FRecordPos + 1;
        b->RecordNumber = FRecordPos;
        b->BookmarkFlag = bfCurrent;
    }
}

// Undoing the log cannot be refused: what a listener of the undone changes raises is the data
// set's to raise once its buffers follow the store.
void TCustomMemTableEh::InternalCancel() {
    if (State() == dsEdit) {
        TMTRecBuf* b = RecBuf(ActiveBuffer());
        TMemoryRecordEh* rec = b && b->RecTag != 0 ? b->LiveRec() : ViewRowRec(FRecordPos);
        if (rec && rec->EditState() == resEditEh) rec->Cancel();
    }
    if (!CachedUpdates() && HasCachedChanges()) {
        try {
            FRecordsView->CancelUpdates();
        } catch (...) {
            KeepNoticeError(std::current_exception());
        }
    }
}

// The record leaves the store first, and the rest follows. Once the store has deleted it (or
// marked it deleted) the deletion stands: what a listener of it raises, and a failed apply of
// the log after it, is the data set's to raise once its buffers have left the record.
void TCustomMemTableEh::InternalDelete() {
    if (State() == dsEdit) {
        // The edited record, wherever another table moved it; none when it is gone.
        TMemoryRecordEh* rec = EditedRec(RecBuf(ActiveBuffer()));
        const int row = rec ? ViewRowOfRec(rec) : -1;
        if (row < 0) DatabaseError(DBConsts::SRecordNotFound, this);
        FRecordPos = row;
    }
    ViewUpdateGuard g(this);
    bool deleted = false;
    try {
        FRecordsView->DeleteRecord(FRecordPos, &deleted);
        if (!CachedUpdates()) ApplyLogOrUndoIt();
    } catch (...) {
        if (!deleted) throw; // refused: the record stays
        KeepNoticeError(std::current_exception());
    }
    if (FRecordPos >= ViewRowCount()) --FRecordPos;
}

void TCustomMemTableEh::ApplyLogOrUndoIt() {
    try {
        ApplyCachedUpdates(MemTableData(), -1);
    } catch (...) {
        TNoticeErrors errors;
        errors.Run([e = std::current_exception()] { std::rethrow_exception(e); });
        errors.Run([&] { FRecordsView->CancelUpdates(); });
        errors.Raise();
    }
}

void TCustomMemTableEh::ChangeStoreThenResync(const std::function<void()>& Change) {
    TNoticeErrors errors;
    errors.Run(Change);
    errors.Run([&] {
        if (Active()) Resync({});
    });
    errors.Raise();
}

// ---------------------------------------------------------------------------------------------
// Change log

int TCustomMemTableEh::ApplyCachedUpdates(TMemTableDataEh* AMemTableData, int /*MaxErrors*/) {
    if (FDataDriver) return FDataDriver->ApplyUpdates(AMemTableData);
    FRecordsView->MergeChangeLog();
    return 0;
}

// Records merged before a failure are merged for good: the buffers follow the store whatever
// the apply raised.
int TCustomMemTableEh::ApplyUpdates(int MaxErrors) {
    CheckActive();
    int r = 0;
    TNoticeErrors errors;
    {
        ViewUpdateGuard g(this);
        errors.Run([&] { r = ApplyCachedUpdates(MemTableData(), MaxErrors); });
    }
    FRecordsViewUpdated = false;
    errors.Run([&] { UpdateCursorPos(); });
    errors.Run([&] { Resync({}); });
    errors.Raise();
    return r;
}

void TCustomMemTableEh::RecordsViewApplyUpdates(TMemTableDataEh* AMemTableData) {
    ApplyCachedUpdates(AMemTableData, -1);
}

void TCustomMemTableEh::CancelUpdates() {
    ChangeStoreThenResync([&] { FRecordsView->CancelUpdates(); });
}

void TCustomMemTableEh::MergeChangeLog() {
    FRecordsView->MergeChangeLog();
}

bool TCustomMemTableEh::HasCachedChanges() const {
    return MemTableData()->RecordsList()->HasCachedChanges();
}

void TCustomMemTableEh::RevertRecord() {
    Cancel();
    CheckBrowseMode();
    UpdateCursorPos();
    if (ViewRowCount() == 0) throw Exception(QStringLiteral("There are no records."));
    ChangeStoreThenResync([&] {
        if (!FRecordsView->ViewAsTreeList()) FRecordsView->RevertRecord(RecNo() - 1);
    });
}

TUpdateStatus TCustomMemTableEh::UpdateStatus() {
    CheckActive();
    const int n = RecNo();
    if (n < 1) return usUnmodified;
    TMemoryRecordEh* r = ViewRowRec(n - 1);
    return r ? r->UpdateStatus() : usUnmodified;
}

TUpdateErrorEh* TCustomMemTableEh::UpdateError() {
    TMemoryRecordEh* r = Rec();
    return r ? r->UpdateError() : nullptr;
}

// Once the records are cleared the buffers follow, also when a listener of the clearing raised.
void TCustomMemTableEh::EmptyTable() {
    if (!Active()) return;
    BeginRecordsViewUpdate();
    try {
        CheckBrowseMode();
    } catch (...) {
        EndRecordsViewUpdate(true);
        throw;
    }
    TNoticeErrors errors;
    errors.Run([&] { ClearRecords(); });
    ClearBuffers();
    FRecordsViewUpdated = true;
    errors.Run([&] { EndRecordsViewUpdate(true); });
    errors.Raise();
}
