#pragma once
// Sums, averages and counts over all records of a data set, kept current while records are
// edited, inserted and deleted. A memory table's stored records are read without moving its
// cursor (unless a sum needs its calculated or Boolean fields); any other data set is walked
// once and then followed through its events, which the producer hooks while it is active (the
// data set's own handlers are kept and still called). A change of a memory table's whole view
// (emptied, loaded, refreshed, sorted) and a data set's refresh recalculate everything. For
// data sets that cannot number their records, the producer can keep the records' bookmarks in
// record order and answer record numbers and a record count from them.
//
// Sums are exact: the sum of the values, rounded once (TExactVariantSumEh, as group footers
// keep theirs), so a record's old value leaves again exactly as it came. Integer fields sum as
// integers, Currency (BCD) values as exact decimals, every other number as a double; a Boolean
// adds one for True. A sum or average
// beyond the double range, or one with a NaN or an infinity among the values, has no value
// (Null). An average is the sum over the number of values, and 0 while there are none.
//
// The sums never fail the data set's operation they follow: when working out a value raises
// inside a data set's event (a field that cannot be read, an application's handler of the
// list), the record's Post, Delete, Open or Close completes and the application's own handler
// of that event still runs; the values that could not be kept have none until the next full
// recalculation, and the error is reported (HandleCleanupException) rather than raised
// through the data set.

#include "lib/dbgrid/DBGridEhExactSum.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/classes/Classes.h"
#include "platform/db/DB.h"

#include <cstdint>
#include <functional>
#include <memory>

enum TGroupOperation { goSum, goAvg, goCount };

class TDBSumListProducer;
struct TPropInfo;

class TDBSum : public TCollectionItem {
    KVT_CLASS(TDBSum, TCollectionItem)
public:
    explicit TDBSum(TCollection* Collection);
    void Assign(TPersistent* Source) override;

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    TGroupOperation GroupOperation() const { return FGroupOperation; }
    void SetGroupOperation(TGroupOperation Value);

    // The contribution of the record being edited or inserted, taken before the change: for
    // sums and averages its value as the sum took it in (Null for none), for counts 1 or 0.
    Variant Value = Null();
    // For sums and averages: the field value before the edit (Null for an inserted record).
    Variant VarValue = Null();
    // The result: the sum, the average or the count; Null for a sum or average without a value.
    Variant SumValue = Variant(0);

    // Sums and averages: the records whose value was a number; counts: the records counted.
    int NotNullRecordCount() const;
    // The running sum behind a sum or an average (Null without a value).
    Variant SumValueAsSum() const;
    // A sum or an average of Currency values as the exact decimal it is (SumValue past the
    // Currency range is only the nearest double); false for other values.
    bool DecimalTotal(Decimal& Out) const;

private:
    friend class TDBSumListProducer;
    // Back to no records.
    void Reset();
    // A record's summand in or out (Sign 1 or -1).
    void Take(const Variant& Summand, int Sign);
    // SumValue from the running values.
    void Finish();
    // The running values are no longer known: no value until the next recalculation.
    void Lose() noexcept;

    String FFieldName;
    TGroupOperation FGroupOperation = goSum;
    TExactVariantSumEh FSum;
    int FCount = 0;
    bool FLost = false;
};

class TDBSumCollection : public TCollection {
    KVT_CLASS(TDBSumCollection, TCollection)
public:
    TDBSumCollection(TPersistent* AOwner, TCollectionItemClass ItemClass);
    TPersistent* GetOwner() override { return FOwner; }
    TDBSum* Items(int Index) const;
    // The first aggregate of that operation whose field name equals AFieldName ignoring case.
    TDBSum* GetSumByOpAndFName(TGroupOperation AGroupOperation, const String& AFieldName) const;

protected:
    void Update(TCollectionItem* Item) override;

private:
    TPersistent* FOwner;
};

// The bookmarks of the producer's data set in record order (the virtual record list).
class TSLBookmarkListEh : public TBMListEh {
    KVT_CLASS(TSLBookmarkListEh, TBMListEh)
public:
    explicit TSLBookmarkListEh(TDBSumListProducer* ASumListProducer) : FSumListProducer(ASumListProducer) {}

protected:
    TDataSet* ReadDataSet() override;

private:
    TDBSumListProducer* FSumListProducer;
};

class TDBSumListProducer : public TPersistent {
    KVT_CLASS(TDBSumListProducer, TPersistent)
public:
    explicit TDBSumListProducer(TComponent* AOwner);
    ~TDBSumListProducer() override;
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override { return FOwner; }

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    void Activate(bool ARecalcAll);
    void Deactivate(bool AClearSumValues);
    void ActivateWhenReady();
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    bool ExternalRecalc() const { return FExternalRecalc; }
    void SetExternalRecalc(bool Value);
    bool VirtualRecords() const { return FVirtualRecords; }
    void SetVirtualRecords(bool Value);
    TDBSumCollection* SumCollection() const { return FSumCollection.get(); }
    void SetSumCollection(TDBSumCollection* Value);
    int RecNo() { return ReadRecNo(); }
    void SetRecNo(int Value) { WriteRecNo(Value); }
    bool DesignTimeWork() const { return FDesignTimeWork; }
    void SetDesignTimeWork(bool Value) { FDesignTimeWork = Value; }
    // The data set of the data source in the data set's "MasterSource" property, when hooked.
    TDataSet* MasterDataSet() const { return FMasterDataset; }
    // The virtual record list (bookmarks in record order).
    TBMListEh* VirtualRecList() const { return FVirtualRecList.get(); }

    virtual bool IsSequenced();
    virtual int RecordCount();
    virtual void ClearSumValues();
    virtual void RecalcAll();

    TNotifyEvent SumListChanged;
    TNotifyEvent OnAfterRecalcAll;
    TNotifyEvent OnRecalcAll;

    // True while a full recalculation walks the records.
    bool Changing = false;
    // The data set's filter text and state at the end of the last full recalculation.
    String Filter;
    bool Filtered = false;

    virtual void HandleAfterCancel(TDataSet* DataSet);
    virtual void HandleAfterClose(TDataSet* DataSet);
    virtual void HandleAfterEdit(TDataSet* DataSet);
    virtual void HandleAfterInsert(TDataSet* DataSet);
    virtual void HandleAfterOpen(TDataSet* DataSet);
    virtual void HandleAfterPost(TDataSet* DataSet);
    virtual void HandleAfterScroll(TDataSet* DataSet);
    virtual void HandleBeforeDelete(TDataSet* DataSet);
    // A refresh re-reads the records: everything is recalculated.
    virtual void HandleAfterRefresh(TDataSet* DataSet);
    void HandleMasterAfterScroll(TDataSet* DataSet);
    // The memory table's whole view changed (emptied, loaded, refreshed, sorted, filtered):
    // everything is recalculated, at once or, while a record is edited, after its post or cancel.
    void WholeViewChanged();
    // Works the sums out again when a memory table's record changed by a route the data set's
    // events do not tell of (another table over its store, a revert); the footers ask before
    // they show a value.
    void EnsureCurrent();

protected:
    virtual int ReadRecNo();
    virtual int IndexOfVirtualRecord(const TBookmark& Bookmark);
    virtual void WriteRecNo(int Value);
    virtual void ResetDataSetEvents();
    // Gives the data set its own handlers back (assignments only).
    void RestoreDataSetEvents() noexcept;
    virtual void RecalcAllForIntMemTable();
    virtual void SetDataSetEvents();

    bool OwnerLoading() const;
    bool OwnerDesigning() const;
    bool EventsOverloaded() const { return FEventsOverloaded; }
    void SetEventsOverloaded(bool Value) { FEventsOverloaded = Value; }
    void FireSumListChanged();

private:
    friend class TDBSumCollection;
    class TViewReceiver;
    bool VirtualRecordsInUse();
    // Applies Step to every kept aggregate with its field (nullptr for a count of records):
    // an aggregate whose step raises loses its value; with Finish, the values are worked out
    // again and SumListChanged fired. Errors are reported, never raised.
    void FollowRecord(const std::function<void(TDBSum*, TField*)>& Step, bool Finish);
    // Runs Step as part of a data set's event: whatever it raises is reported, not raised
    // through the data set's operation; with Lose the values have none until the next full
    // recalculation.
    void Isolated(const std::function<void()>& Step, bool Lose = true) noexcept;
    void LoseValues() noexcept;
    void ResetValues();
    void StopViewEvents();

    bool FVirtualRecords = false;
    bool FActive = false;
    TDataSet* FDataSet = nullptr;
    bool FDesignTimeWork = false;
    bool FEventsOverloaded = false;
    bool FExternalRecalc = false;
    TDataSet* FMasterDataset = nullptr;
    const TPropInfo* FMasterPropInfo = nullptr;
    int FOldRecNo = -1;
    TComponent* FOwner;
    std::unique_ptr<TDBSumCollection> FSumCollection;
    bool FTryedInsert = false;
    std::unique_ptr<TSLBookmarkListEh> FVirtualRecList;
    bool FDataSetChanging = false;
    // Between AfterOpen and AfterClose of the hooked data set.
    bool FOpened = false;
    // A full recalculation is running (the table's fetch may announce a new view meanwhile).
    bool FRecalcing = false;
    // The view changed while a record was edited: the post or cancel recalculates.
    bool FViewChangedInEdit = false;
    // A record of the memory table's view changed since the sums were last worked out.
    bool FStale = false;
    // The memory table's view change count the sums were last worked out over from its stored
    // values (valid while nothing else has touched them): an announcement of a whole view that
    // has not changed since leaves them as they are.
    uint64_t FViewCount = 0;
    bool FViewCountValid = false;
    // Counts the times the sums were set back to start again; an edit notes the count when it
    // begins, since its post can only exchange the record's old value while none came between.
    uint64_t FResets = 0;
    uint64_t FResetsAtEdit = 0;
    // A walk over a memory table reads its rows without moving the cursor.
    bool FWalkByInstantReads = false;
    std::unique_ptr<TViewReceiver> FViewReceiver;
    TDataSetNotifyEvent OldAfterCancel, OldAfterClose, OldAfterEdit, OldAfterInsert, OldAfterOpen,
        OldAfterPost, OldAfterRefresh, OldAfterScroll, OldBeforeDelete, OldMasterAfterScroll;
};

// The data grid's sum list: inactive until switched on, and it recalculates only for a grid
// that has finished loading.
class TDBGridEhSumList : public TDBSumListProducer {
    KVT_CLASS(TDBGridEhSumList, TDBSumListProducer)
public:
    explicit TDBGridEhSumList(TComponent* AOwner);
    void RecalcAll() override;

protected:
    void ResetDataSetEvents() override;
    void SetDataSetEvents() override;
};
