// TDataSet: the ring of record buffers, navigation, resynchronisation, editing and bookmarks.
//
// FBuffers holds BufferCount + 1 handles: rows 0..FRecordCount-1 are the buffered records
// around the cursor (FActiveRecord is the current one), and the handle at FRecordCount is the
// scratch buffer that new records are read into before the ring rotates.

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

using namespace DBConsts;

// ---------------------------------------------------------------------------------------------
// Buffers

void TDataSet::SetBufListSize(int Value) {
    // Negative sizes count as zero. Shrinking frees the handles beyond the new size.
    if (Value < 0) Value = 0;
    if (FBufListSize == Value) return;
    if (Value < FBufListSize) {
        for (int i = Value; i < FBufListSize; ++i)
            FreeRecordBuffer(FBuffers[size_t(i)]);
        FBuffers.resize(size_t(Value));
    } else {
        // Growing fills a copy. If an allocation fails, only the handles allocated here are freed
        // and FBuffers stays as it was.
        std::vector<TRecordBuffer> list(FBuffers.begin(), FBuffers.begin() + FBufListSize);
        list.resize(size_t(Value), 0);
        int i = FBufListSize;
        try {
            for (; i < Value; ++i)
                list[size_t(i)] = AllocRecordBuffer();
        } catch (...) {
            while (i > FBufListSize)
                FreeRecordBuffer(list[size_t(--i)]);
            throw;
        }
        FBuffers = std::move(list);
    }
    FBufListSize = Value;
    if (FBuffers.empty()) FBuffers.assign(1, 0);
}

void TDataSet::SetBufferCount(int Value) {
    // The requested count is capped at 1024 rows.
    constexpr int MaxBufferCount = 1024;
    if (Value > MaxBufferCount) Value = MaxBufferCount;
    if (FBufferCount == Value) return;
    auto adjustFirstRecord = [this](int delta) {
        if (delta == 0) return;
        for (TDataLink* l = FFirstDataLink; l; l = l->FNext)
            if (l->Active()) l->FFirstRecord += delta;
    };
    if (FBufferCount > Value && FRecordCount > 0) {
        // Keep the records that the links still show.
        int delta = FActiveRecord;
        for (TDataLink* l = FFirstDataLink; l; l = l->FNext)
            if (l->Active() && l->FFirstRecord < delta) delta = l->FFirstRecord;
        for (int i = 0; i < Value; ++i)
            MoveBuffer(i + delta, i);
        FActiveRecord -= delta;
        if (FCurrentRecord != -1) FCurrentRecord -= delta;
        if (FRecordCount > Value) FRecordCount = Value;
        if (FActiveRecord > FRecordCount - 1) FActiveRecord = FRecordCount - 1;
        adjustFirstRecord(-delta);
    }
    // One slot more than the row count, for the scratch buffer.
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    if (!ComponentState().Contains(csDestroying)) {
        GetNextRecords();
        // The ring is filled forwards first, then backwards. Every record added in front pushes
        // the active links' first rows down by the number added.
        adjustFirstRecord(GetPriorRecords());
    }
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int maxCount = 1;
    FFirstDataLink = nullptr;
    // Walking backwards and prepending rebuilds the link chain in forward order. The ring size is
    // the largest count any link asks for, at least 1: links asking for 1 and 10 give 10.
    FDataSources.ForEachBackward([&](TDataSource* src) {
        src->FDataLinks.ForEachBackward([&](TDataLink* l) {
            l->FNext = FFirstDataLink;
            FFirstDataLink = l;
            if (l->FBufferCount > maxCount) maxCount = l->FBufferCount;
        });
    });
    SetBufferCount(maxCount);
}

void TDataSet::ClearBuffers() {
    // Only the counters are reset; no buffer is freed. BOF and EOF both true mark an empty ring.
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

void TDataSet::ActivateBuffers() {
    // Makes the record already in slot 0 the only and active row.
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

// Moves one handle and shifts those in between, moving no record data. Starting from [a,b,c,d],
// MoveBuffer(0,3) gives [b,c,d,a] and MoveBuffer(3,0) gives [d,a,b,c].
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    const TRecordBuffer b = FBuffers[size_t(CurIndex)];
    if (CurIndex < NewIndex)
        std::move(FBuffers.begin() + CurIndex + 1, FBuffers.begin() + NewIndex + 1,
                  FBuffers.begin() + CurIndex);
    else
        std::move_backward(FBuffers.begin() + NewIndex, FBuffers.begin() + CurIndex,
                           FBuffers.begin() + CurIndex + 1);
    FBuffers[size_t(NewIndex)] = b;
}

void TDataSet::SetCurrentRecord(int Index) {
    if (FCurrentRecord == Index) return;
    const TRecordBuffer b = FBuffers[size_t(Index)];
    // The underlying cursor is placed on the row from its bookmark flag. A BOF or EOF row places
    // it before the first or after the last record.
    switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(b);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
    // Nothing is done on an empty ring.
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        // The cursor is placed on the last buffered row, so the next read follows it.
        SetCurrentRecord(FRecordCount - 1);
        // The record being inserted at the end is not yet in the cursor: its neighbour is.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    // The record is read into the scratch slot.
    const bool ok = GetRecord(FBuffers[size_t(FRecordCount)], mode, true) == grOK;
    if (ok) {
        if (FRecordCount == 0)
            ActivateBuffers();
        else if (FRecordCount < FBufferCount)
            ++FRecordCount;
        else
            MoveBuffer(0, FRecordCount);
        FCurrentRecord = FRecordCount - 1;
    } else {
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0) SetCurrentRecord(0);
    // The new record enters at row 0. While the ring has room, the count and the active index both
    // grow, so the active row keeps its record. A full ring drops its last row into scratch.
    const bool ok = GetRecord(FBuffers[size_t(FRecordCount)], gmPrior, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(FRecordCount, 0);
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    // Reads until the ring is full or no further record exists, and returns how many were read.
    while (FRecordCount < FBufferCount && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord())
        ++n;
    return n;
}

void TDataSet::Resync(TResyncMode Mode) {
    const TRecordBuffer scratch = FBuffers[size_t(FRecordCount)];
    // A row that cannot be read (one a data set fetches and a listener refuses) is passed over
    // for the next way to find one; its error is raised once the buffers hold rows read now.
    // The old buffers may hold a record just deleted: they are never left standing.
    std::exception_ptr failed;
    auto found = [&](TGetMode GetMode) {
        try {
            return GetRecord(scratch, GetMode, false) == grOK;
        } catch (...) {
            if (!failed) failed = std::current_exception();
            return false;
        }
    };
    // rmExact demands that the current record still exists and raises SRecordNotFound otherwise.
    // Without it, the current record is tried, then the next, then the prior one.
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (!found(gmCurrent) && !found(gmNext) && !found(gmPrior)) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        if (failed) std::rethrow_exception(failed);
        return;
    }
    // rmCenter puts the record in the middle: a 10-row ring gets 4 rows before it. Otherwise it
    // keeps the row index it had.
    int count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    // The record found in scratch becomes row 0. The ring is then filled backwards up to count
    // rows, forwards, and backwards again if the end was reached early.
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        // Links are told of the change even when reading fails, because the old rows are already
        // gone.
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
    if (failed) std::rethrow_exception(failed);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    // The ring is emptied before InternalFirst. The first read then fills from the start, and FBOF
    // is set afterwards on both paths.
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        FBOF = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
        throw;
    }
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// An InternalLast that fails part way (records read before a refused one) leaves the cursor
// after the last record it holds: those records are shown, and then its error is raised.
void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TNoticeErrors errors;
    // Each step still runs after an earlier one failed. FEOF, the change event and AfterScroll
    // follow on both paths.
    errors.Run([&] { InternalLast(); });
    errors.Run([&] {
        GetPriorRecord();
        GetPriorRecords();
    });
    FEOF = true;
    if (errors.Failed()) {
        errors.Run([&] { DataEvent(deDataSetChange, 0); });
        errors.Run([&] { DoAfterScroll(); });
        errors.Raise();
    }
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    int result = 0;
    // BeforeScroll fires on every call. The scroll event and AfterScroll fire only when a move was
    // attempted, which is not the case for a distance of 0 or for moving further past EOF or BOF.
    DoBeforeScroll();
    if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        int scrollCount = 0;
        auto finish = [&] {
            DataEvent(deDataSetScroll, scrollCount);
            DoAfterScroll();
        };
        try {
            while (Distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    // A rotation of a full ring shifts every row by one; scrollCount totals the
                    // shifts for the links. With 3 full rows, the active row last and two more
                    // records, MoveBy(2) rotates twice: scrollCount becomes -2, the active row
                    // stays 2 and the result is 2.
                    const int shift = FRecordCount < FBufferCount ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollCount -= shift;
                        if (FActiveRecord < FRecordCount - 1) ++FActiveRecord;
                    } else {
                        FEOF = true;
                        break;
                    }
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    const int shift = FRecordCount < FBufferCount ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollCount += shift;
                        if (FActiveRecord > 0) --FActiveRecord;
                    } else {
                        FBOF = true;
                        break;
                    }
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
    }
    // The rows actually moved, with sign: less than Distance when EOF or BOF was reached.
    return result;
}

void TDataSet::Refresh() {
    // BeforeRefresh fires before any pending edit is posted. The cursor is placed on the active
    // row, and the buffers are rebuilt even when InternalRefresh fails. AfterRefresh fires only on
    // success.
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        Resync({});
        throw;
    }
    Resync({});
    DoAfterRefresh();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Lets links put their controls' contents into the fields. An edit with changes is then posted
    // and one without is cancelled, and a key being set is posted.
    DataEvent(deCheckBrowseMode, 0);
    switch (FState) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            // The cursor is placed on the active row before every attempt.
            UpdateCursorPos();
            (this->*Operation)();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(this, &e, action);
            // Only EDatabaseError reaches the handler; other exceptions pass straight through.
            // daFail rethrows and daAbort calls Abort; any other action retries.
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    // Edit on an empty set starts an insert instead.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    // Calculated fields are refreshed before the state becomes dsEdit.
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        // OnNewRecord runs in dsInsert so it can set values. If it throws, the insert is dropped
        // and the ring is rebuilt in browse state.
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values set in OnNewRecord do not count as changes, so CheckBrowseMode cancels an insert that
    // only has them.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // Taken before the ring moves, while the active row still holds the old record.
    const TBookmark oldCurrent = GetBookmark();
    // The scratch handle moves to the active row and pushes that row and those after it down by
    // one. In a full ring the last row drops into scratch.
    MoveBuffer(FRecordCount, FActiveRecord);
    const TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The new record stands in front of the one that was current.
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent);
    // The new record is at FActiveRecord, which is not changed here.
    if (FRecordCount < FBufferCount) ++FRecordCount;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    // The ring is emptied and the new record, flagged bfEOF, becomes row 0. Each GetPriorRecord
    // then places the cursor at the end and adds a record in front, moving the active index up, so
    // the new record ends up as the last row.
    const TRecordBuffer buffer = FBuffers[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::SetFields(const std::vector<Variant>& Values) {
    // Values go to fields by position, and values beyond FieldCount are ignored. Empty values and
    // fields that cannot be modified are left alone, while Null does set a field to null.
    for (size_t i = 0; i < Values.size() && int(i) < FieldCount(); ++i) {
        TField* f = FFields->Fields(int(i));
        if (!VarIsEmpty(Values[i]) && f->CanModify()) f->SetValue(Values[i]);
    }
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) {
    Insert();
    SetFields(Values);
    Post();
}

void TDataSet::AppendRecord(const std::vector<Variant>& Values) {
    Append();
    SetFields(Values);
    Post();
}

void TDataSet::CheckRequiredFields() {
    for (TField* f : *FFields)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            // The first offending field gets the focus. No component is passed, so the message has
            // no component name in front.
            DatabaseErrorFmt(SFieldRequired, {f->DisplayName()});
        }
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::KeepNoticeError(std::exception_ptr Error) {
    // The first error is kept for FollowChange to raise. Any later one is only reported through
    // HandleCleanupException.
    if (!FNoticeError) {
        FNoticeError = std::move(Error);
        return;
    }
    try {
        std::rethrow_exception(std::move(Error));
    } catch (...) {
        HandleCleanupException(this);
    }
}

// The data holds the change: the state is left and the buffers follow the data even when an
// observer of the change failed; its error is raised after that, and the After event of the
// operation is not run.
void TDataSet::FollowChange() {
    TNoticeErrors errors;
    errors.Run([&] {
        // The kept error is taken out first, so it is raised only once. The state change and
        // Resync still run after it.
        if (FNoticeError) std::rethrow_exception(std::exchange(FNoticeError, nullptr));
    });
    errors.Run([&] { SetState(dsBrowse); });
    errors.Run([&] { Resync({}); });
    errors.Raise();
}

void TDataSet::Post() {
    UpdateRecord();
    // Only edits and inserts are posted; UpdateRecord has already rejected any state outside
    // dsEditModes. If the operation fails, the state stays dsEdit or dsInsert.
    if (FState == dsEdit || FState == dsInsert) {
        DataEvent(deCheckBrowseMode, 0);
        DoBeforePost();
        // Cleared first, so only errors kept during this post are raised by FollowChange.
        FNoticeError = nullptr;
        CheckOperation(&TDataSet::InternalPost, OnPostError);
        FollowChange();
        DoAfterPost();
    }
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Only a cancelled insert fires scroll events, because its row leaves the ring.
    const bool scrollEvents = FState == dsInsert;
    if (scrollEvents) DoBeforeScroll();
    UpdateCursorPos();
    FNoticeError = nullptr;
    InternalCancel();
    FollowChange();
    DoAfterCancel();
    if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // An insert or key being set is cancelled instead of deleted.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    FNoticeError = nullptr;
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    FollowChange();
    DoAfterDelete();
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() {
    // Only a real record in browse, edit or insert state has a bookmark. Inserted, BOF and EOF
    // rows have none.
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    // Returns an empty bookmark when none is available, otherwise FBookmarkSize bytes.
    if (!BookmarkAvailable()) return TBookmark();
    TBookmark b(size_t(FBookmarkSize), 0);
    GetBookmarkData(ActiveBuffer(), b);
    return b;
}

TBookmarkStr TDataSet::GetBookmarkStr() {
    const TBookmark b = GetBookmark();
    // The bookmark's raw bytes as a string, empty for an empty bookmark.
    return TBookmarkStr(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    // An empty bookmark is ignored without any scroll events. rmExact raises when the record is
    // gone, and rmCenter puts it in the middle of the ring.
    if (Bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark);
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
    // The base data set accepts no bookmark as valid.
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    // Empty bookmarks sort first, and two empty ones are equal. Otherwise the bytes are compared,
    // and a shorter prefix comes first: {1,2} against {1,2,3} gives -1.
    if (Bookmark1.empty() || Bookmark2.empty()) {
        if (Bookmark1.empty() && Bookmark2.empty()) return 0;
        return Bookmark1.empty() ? -1 : 1;
    }
    const int c =
        std::memcmp(Bookmark1.data(), Bookmark2.data(), std::min(Bookmark1.size(), Bookmark2.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return Bookmark1.size() == Bookmark2.size() ? 0 : (Bookmark1.size() < Bookmark2.size() ? -1 : 1);
}
