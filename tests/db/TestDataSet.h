/*
 * TTestDataSet answers TDataSet's descendant calls: a cursor indexes the rows that pass the
 * filter, each record buffer handle selects a Buf carrying a record id, a bookmark flag and
 * per-field values, and posts write a buffer back into Records by id. Every navigation, count and
 * bookmark check recomputes the visible rows, running OnFilterRecord against a private filter
 * buffer while filtering is on. TUnsequencedTestDataSet keeps that storage but reports no record
 * numbers and orders bookmarks by id. TRecordingLink appends a text to Log for each notification
 * its data set gives it, so tests can compare whole sequences.
 */
#pragma once
// A small in-memory data set for the data-set layer's tests: records in a vector, buffers as
// handles into a vector of buffer objects, bookmarks holding a record id. It follows the
// descendant protocol the layer expects (GetRecord, InternalPost, SetFieldData, ...).

#include "platform/db/DB.h"
#include "rtl/SysUtilsTestPrint.h"

#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <vector>

class TTestDataSet : public TDataSet {
    KVT_CLASS(TTestDataSet, TDataSet)
public:
    struct Rec {
        int Id = 0;
        // Indexed by FieldNo - 1.
        std::vector<Variant> Values; // one per field definition
    };
    struct Buf {
        bool InUse = false;
        int Id = 0;
        TBookmarkFlag Flag = bfCurrent;
        // Keyed by field, so calculated and lookup fields, which have no slot in Rec, live only in
        // the buffer.
        std::map<const TField*, Variant> Values;
    };

    explicit TTestDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner) {}
    ~TTestDataSet() override {
        // Runs BeforeDestruction itself unless component destruction has already set csDestroying.
        if (!ComponentState().Contains(csDestroying)) BeforeDestruction();
    }

    std::vector<Rec> Records;
    // When set, InternalOpen throws before any fields are created.
    bool FailOpen = false;
    // Lends the stored Variants to readers that take them (as a store of Variants does).
    bool LendValues = false;
    // Lends a copy of the stored Variant in the reader's own buffer (as a store of packed values
    // does), which the reader may take over.
    bool LendCopies = false;
    // Counts the reads answered by lending a Variant instead of converting it into the buffer.
    int LentCount = 0;
    bool ReadOnlySet = false;
    int InternalCloseCount = 0;
    // Ids are never reused: each added or posted insert takes the next one.
    int NextId = 1;

    // Adds a record (values in field-definition order) before the data set is opened or while
    // browsing (no resync).
    void AddRecord(std::vector<Variant> values) {
        Rec r;
        r.Id = NextId++;
        r.Values = std::move(values);
        r.Values.resize(size_t(FieldDefs()->Count()), Null());
        Records.push_back(std::move(r));
    }
    // This is the index among the visible rows, not in Records, so a filtered-out id also gives
    // -1; the filter runs again on every call.
    int RowOfId(int id) {
        const auto rows = VisibleRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (Records[size_t(rows[i])].Id == id) return int(i);
        return -1;
    }
    int Cursor() const { return FCursor; }
    using TDataSet::ActiveBuffer;
    using TDataSet::BufferCount;
    using TDataSet::CalcBuffer;
    using TDataSet::GetBookmarkFlag;
    using TDataSet::RestoreState;
    using TDataSet::SetState;
    using TDataSet::SetTempState;

    // --- descendant protocol ----------------------------------------------------------------
    bool IsCursorOpen() override { return FOpen; }
    bool GetCanModify() override { return !ReadOnlySet; }

    bool GetFieldData(TField* Field, TValueBuffer* Buffer) override {
        return GetFieldData(Field, Buffer, true);
    }
    // In dsOldValue a stored field is read from the posted record with the buffer's id, not from
    // the buffer. A Null or Empty value is reported as no data.
    bool GetFieldData(TField* Field, TValueBuffer* Buffer, bool NativeFormat) override {
        Buf* b = CurrentBuf();
        if (!b) return false;
        Variant v = Null();
        if (State() == dsOldValue && Field->FieldNo() > 0) {
            const int row = RecordIndexOfId(b->Id);
            v = row >= 0 ? Records[size_t(row)].Values[size_t(Field->FieldNo() - 1)] : Null();
        } else {
            auto it = b->Values.find(Field);
            if (it != b->Values.end()) v = it->second;
        }
        if (VarIsNull(v) || VarIsEmpty(v)) return false;
        // Lending never happens in dsOldValue. Because of that, v came from the map entry found
        // above, and find succeeds again.
        if (Buffer && (LendValues || LendCopies) && Buffer->AcceptsRef && State() != dsOldValue) {
            if (LendCopies) {
                Buffer->Var = v;
                Buffer->Ref = &Buffer->Var;
            } else {
                // The Ref points into the std::map entry, which stays valid until the entry is
                // erased or the buffer's Values are cleared, as Fill and InternalInitRecord do.
                Buffer->Ref = &b->Values.find(Field)->second;
            }
            ++LentCount;
            return true;
        }
        // A null Buffer only asks whether the field has a value.
        if (Buffer) VariantToFieldBuffer(Field, v, *Buffer, NativeFormat);
        return true;
    }
    void SetFieldData(TField* Field, const TValueBuffer* Buffer) override {
        SetFieldData(Field, Buffer, true);
    }
    // Stored fields require a write state, and a read-only stored field may be set only in
    // dsSetKey or dsFilter. Calculated and lookup fields skip both checks. With no current buffer
    // the write is dropped after the checks.
    void SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) override {
        const bool stored = Field->FieldKind() != fkCalculated && Field->FieldKind() != fkLookup;
        if (stored && !dsWriteModes.Contains(State())) DatabaseError(DBConsts::SNotEditing, this);
        if (stored && Field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
            DatabaseErrorFmt(DBConsts::SFieldReadOnly, {Field->DisplayName()});
        Buf* b = CurrentBuf();
        if (!b) return;
        Field->Validate(Buffer);
        Variant v = Null();
        if (Buffer) FieldBufferToVariant(Field, *Buffer, v, NativeFormat);
        b->Values[Field] = v;
        // No deFieldChange is sent in the calc, filter, new-value or internal-calc states.
        if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue &&
            State() != dsInternalCalc)
            DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
    }

protected:
    // Reuses the first free slot. The handle is the slot index plus one, so 0 can mean no buffer;
    // the first allocation returns 1.
    TRecordBuffer AllocRecordBuffer() override {
        for (size_t i = 0; i < FBufs.size(); ++i)
            if (!FBufs[i]->InUse) {
                FBufs[i]->InUse = true;
                return TRecordBuffer(i + 1);
            }
        FBufs.push_back(std::make_unique<Buf>());
        FBufs.back()->InUse = true;
        return TRecordBuffer(FBufs.size());
    }
    void FreeRecordBuffer(TRecordBuffer& Buffer) override {
        // Resetting to a default Buf clears InUse, so AllocRecordBuffer can reuse the slot; FBufs
        // never shrinks.
        if (Buffer) *B(Buffer) = Buf();
        Buffer = 0;
    }
    void InternalInitRecord(TRecordBuffer Buffer) override {
        Buf* b = B(Buffer);
        b->Values.clear();
        // The bookmark flag is left as it was.
        b->Id = 0;
    }
    void ClearCalcFields(TRecordBuffer Buffer) override {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) B(Buffer)->Values[f] = Null();
    }
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override {
        Data.resize(4);
        // The bookmark is the id's four bytes in memory order, matching SetBookmarkSize(4).
        std::memcpy(Data.data(), &B(Buffer)->Id, 4);
    }
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override {
        // Shorter data leaves the id unchanged.
        if (Data.size() >= 4) std::memcpy(&B(Buffer)->Id, Data.data(), 4);
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override { return B(Buffer)->Flag; }
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override { B(Buffer)->Flag = Value; }

    // FCursor ranges from -1 (before the first row) to n (after the last). With 3 visible rows and
    // FCursor 2, gmNext sets FCursor to 3 and returns grEOF. Only gmCurrent can give grError,
    // which raises only when DoCheck is set.
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override {
        const auto rows = VisibleRows();
        const int n = int(rows.size());
        TGetResult r = grOK;
        switch (GetMode) {
        case gmCurrent:
            if (FCursor < 0 || FCursor >= n) r = grError;
            break;
        case gmNext:
            if (FCursor >= n - 1) {
                FCursor = n;
                r = grEOF;
            } else {
                ++FCursor;
            }
            break;
        case gmPrior:
            if (FCursor <= 0) {
                FCursor = -1;
                r = grBOF;
            } else {
                --FCursor;
            }
            break;
        }
        if (r == grOK) {
            Fill(B(Buffer), Records[size_t(rows[size_t(FCursor)])]);
            // Calculated fields are recomputed after Fill, which copies only the stored ones.
            GetCalcFields(Buffer);
        } else if (r == grError && DoCheck) {
            DatabaseError(QStringLiteral("No data found"));
        }
        return r;
    }

    void InternalOpen() override {
        if (FailOpen) throw EDatabaseError(QStringLiteral("cannot open"));
        if (DefaultFields()) CreateFields();
        BindFields(true);
        SetBookmarkSize(4);
        FCursor = -1;
        FOpen = true;
    }
    void InternalClose() override {
        ++InternalCloseCount;
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        FOpen = false;
    }
    // -1 makes the next gmNext land on row 0; InternalLast's n makes gmPrior land on the last row.
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = int(VisibleRows().size()); }
    void InternalGotoBookmark(const TBookmark& Bookmark) override {
        int id = 0;
        if (Bookmark.size() >= 4) std::memcpy(&id, Bookmark.data(), 4);
        const int row = RowOfId(id);
        // An unknown id, or one the filter now hides, raises SRecordNotFound.
        if (row < 0) DatabaseError(DBConsts::SRecordNotFound, this);
        FCursor = row;
    }
    void InternalSetToRecord(TRecordBuffer Buffer) override {
        TBookmark b;
        GetBookmarkData(Buffer, b);
        InternalGotoBookmark(b);
    }
    // Calls the base first. An edit overwrites the record with the buffer's id. An insert gets a
    // new id and Null values before the buffer's values are copied in. The cursor then follows the
    // id among the visible rows, and is -1 if the filter hides it.
    void InternalPost() override {
        TDataSet::InternalPost();
        Buf* b = B(ActiveBuffer());
        if (State() == dsEdit) {
            const int i = RecordIndexOfId(b->Id);
            CopyTo(b, Records[size_t(i)]);
        } else {
            Rec r;
            r.Id = NextId++;
            r.Values.assign(size_t(FieldDefs()->Count()), Null());
            CopyTo(b, r);
            // Append after a move past the end (or Append); else in front of the old current record.
            if (Eof() || b->Flag == bfEOF) {
                Records.push_back(r);
            } else {
                // An id that is not found places the new record at the front.
                int at = b->Flag == bfBOF ? 0 : RecordIndexOfId(b->Id);
                if (at < 0) at = 0;
                Records.insert(Records.begin() + at, r);
            }
            b->Id = r.Id;
        }
        FCursor = RowOfId(b->Id);
    }
    void InternalDelete() override {
        const auto rows = VisibleRows();
        // The record removed is the one under the cursor's visible row. When that row was the
        // last, the cursor steps back; deleting a single row leaves it at -1.
        Records.erase(Records.begin() + rows[size_t(FCursor)]);
        if (FCursor >= int(rows.size()) - 1) --FCursor;
    }
    int GetRecordCount() override {
        CheckActive();
        return int(VisibleRows().size());
    }
    // Returns 0 while inserting, -1 on an empty set, else the one-based visible row of the active
    // buffer's id.
    int GetRecNo() override {
        CheckActive();
        if (State() == dsInsert) return 0;
        if (IsEmpty()) return -1;
        return RowOfId(B(ActiveBuffer())->Id) + 1;
    }

public:
    void SetRecNo(int Value) override {
        CheckBrowseMode();
        // Out-of-range numbers are ignored without raising; RecNo 1 sets FCursor 0 before Resync
        // refetches around it.
        if (Value < 1 || Value > int(VisibleRows().size())) return;
        DoBeforeScroll();
        FCursor = Value - 1;
        Resync({});
        DoAfterScroll();
    }
    bool BookmarkValid(const TBookmark& Bookmark) override {
        int id = 0;
        // False when the set is inactive or the bookmark is shorter than four bytes; otherwise
        // true only when the id is visible now.
        if (!Active() || Bookmark.size() < 4) return false;
        std::memcpy(&id, Bookmark.data(), 4);
        return RowOfId(id) >= 0;
    }
    void SetFiltered(bool Value) override {
        TDataSet::SetFiltered(Value);
        // The visible rows change with the filter, so an active set goes back to its first record.
        if (Active()) First();
    }

private:
    Buf* B(TRecordBuffer h) { return FBufs[size_t(h - 1)].get(); }
    // Empty browse, an unset CalcBuffer and any unlisted state give no buffer: reads then report
    // no data and writes are dropped. dsFilter uses the buffer VisibleRows fills.
    Buf* CurrentBuf() {
        switch (State()) {
        case dsBrowse:
            return IsEmpty() ? nullptr : B(ActiveBuffer());
        case dsEdit:
        case dsInsert:
        case dsOldValue:
        case dsNewValue:
            return B(ActiveBuffer());
        case dsCalcFields:
            return CalcBuffer() ? B(CalcBuffer()) : nullptr;
        case dsFilter:
            return &FFilterBuf;
        default:
            return nullptr;
        }
    }
    // Searches all of Records whatever the filter, unlike RowOfId.
    int RecordIndexOfId(int id) const {
        for (size_t i = 0; i < Records.size(); ++i)
            if (Records[i].Id == id) return int(i);
        return -1;
    }
    void Fill(Buf* b, const Rec& r) {
        b->Id = r.Id;
        b->Flag = bfCurrent;
        b->Values.clear();
        // Only fields with FieldNo > 0 have a record slot.
        for (TField* f : *Fields())
            if (f->FieldNo() > 0) b->Values[f] = r.Values[size_t(f->FieldNo() - 1)];
    }
    void CopyTo(Buf* b, Rec& r) {
        for (TField* f : *Fields())
            if (f->FieldNo() > 0) {
                auto it = b->Values.find(f);
                // A stored field missing from the buffer is written as Null.
                r.Values[size_t(f->FieldNo() - 1)] = it == b->Values.end() ? Null() : it->second;
            }
    }
    std::vector<int> VisibleRows() {
        std::vector<int> rows;
        for (size_t i = 0; i < Records.size(); ++i) {
            bool accept = true;
            if (Filtered() && OnFilterRecord()) {
                Fill(&FFilterBuf, Records[i]);
                // The temporary dsFilter state routes the handler's field reads to FFilterBuf. The
                // state is restored on both normal and exceptional exit.
                const TDataSetState save = SetTempState(dsFilter);
                try {
                    OnFilterRecord()(this, accept);
                } catch (...) {
                    RestoreState(save);
                    throw;
                }
                RestoreState(save);
            }
            if (accept) rows.push_back(int(i));
        }
        return rows;
    }

    // Bufs are held by unique_ptr, so growing the vector never moves them; pointers from B() and
    // lent Refs survive new allocations.
    std::vector<std::unique_ptr<Buf>> FBufs;
    Buf FFilterBuf;
    // -1 before the first visible row, n after the last.
    int FCursor = -1;
    bool FOpen = false;
};

// The test data set without record numbers; its bookmarks hold the record id, which grows in
// record order, so they still compare.
class TUnsequencedTestDataSet : public TTestDataSet {
    KVT_CLASS(TUnsequencedTestDataSet, TTestDataSet)
public:
    using TTestDataSet::TTestDataSet;
    bool IsSequenced() override { return false; }
    int CompareBookmarks(const TBookmark& b1, const TBookmark& b2) override {
        const int i1 = Id(b1), i2 = Id(b2);
        return i1 < i2 ? -1 : i1 > i2 ? 1 : 0;
    }

private:
    static int Id(const TBookmark& b) {
        int id = 0;
        // A short bookmark gives id 0, which sorts before every record while ids start at 1.
        if (b.size() >= 4) std::memcpy(&id, b.data(), 4);
        return id;
    }
};

// A data link that records what the data set tells it, like a grid showing `rows` rows.
class TRecordingLink : public TDataLink {
    KVT_CLASS(TRecordingLink, TDataLink)
public:
    // The buffer count stands for the number of rows a grid would show.
    explicit TRecordingLink(int rows = 1) { SetBufferCount(rows); }
    std::vector<String> Log;
    bool LogDataEvents = false;
    bool LogCheckBrowse = false;

    void DataEvent(TDataEvent Event, NativeInt Info) override {
        if (LogDataEvents && Event == deDisabledStateChange)
            Log.push_back(QStringLiteral("disabled:%1").arg(Info));
        // Always passes the event on to the base after logging.
        TDataLink::DataEvent(Event, Info);
    }
    void FocusControlPublic(TField** f) { FocusControl(f); }

protected:
    void ActiveChanged() override {
        Log.push_back(Active() ? QStringLiteral("active") : QStringLiteral("inactive"));
    }
    void DataSetChanged() override { Log.push_back(QStringLiteral("changed")); }
    void DataSetScrolled(int Distance) override {
        Log.push_back(QStringLiteral("scrolled:%1").arg(Distance));
    }
    void EditingChanged() override {
        Log.push_back(Editing() ? QStringLiteral("editing") : QStringLiteral("browsing"));
    }
    void LayoutChanged() override { Log.push_back(QStringLiteral("layout")); }
    void RecordChanged(TField* Field) override {
        Log.push_back(Field ? "record:" + Field->FieldName() : QStringLiteral("record"));
    }
    void UpdateData() override { Log.push_back(QStringLiteral("update")); }
    // Replaces the base's behaviour entirely; it only logs, and only when LogCheckBrowse is set.
    void CheckBrowseMode() override {
        if (LogCheckBrowse) Log.push_back(QStringLiteral("checkbrowse"));
    }
};
