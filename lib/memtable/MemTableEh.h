#pragma once
// The memory table: a data set whose records live in a record store (TMemTableDataEh) and are
// seen through a filtered and sorted records view (TRecordsViewEh), with its companions (blob
// streams, tree settings, extra filters, distinct-value lists, object fields, sorted value lists).
//
// Record buffers handed to the data-set base are 1-based positions in the table's buffer cache.

#include "lib/memtable/MemTableDataEh.h"
#include "lib/toolscore/ToolCtrlsEhTypes.h"
#include "platform/db/DB.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class TCustomMemTableEh;
class TDataDriverEh;
class TMemTableTreeListEh;
class TMemTableFiltersEh;
class TMemTableFilterItemEh;
class TSortedVarlistEh;
class TStringList;
class TNoticeErrors;

enum TMemTableOptionEh { mtoPersistentStructEh, mtoTextFieldsCaseInsensitive };
using TMemTableOptionsEh = TSet<TMemTableOptionEh>;
enum TMasterDetailSideEh { mdsOnSelfEh, mdsOnProviderEh, mdsOnSelfAfterProviderEh };
enum TLoadMode { lmCopy, lmAppend, lmCopyStructureOnly };
enum TMemTableLoadOptionEh { tloUseCachedUpdatesEh, tloDisregardFilterEh, tloOpenOnLoad };
using TMemTableLoadOptionsEh = TSet<TMemTableLoadOptionEh>;
enum TDfmStreamFormatEh { dfmBinaryEh, dfmTextEh };

// Aggregate function flags of GetAggregatedValuesForRange (bit values).
enum : int { agfSumEh = 1, agfCountEh = 2, agfAvgEh = 4, agfMinEh = 8, agfMaxEh = 16 };

// One field's part of GetAggregatedValuesForFields: the field, the aggregates wanted (agf*
// bits) and, after the call, the results in the slots GetAggregatedValuesForRange fills.
struct TMTFieldAggregatesEh {
    TMTFieldAggregatesEh() = default;
    TMTFieldAggregatesEh(const String& AFieldName, Byte AAggrFuncs)
        : FieldName(AFieldName), AggrFuncs(AAggrFuncs) {}
    String FieldName;
    Byte AggrFuncs = 0;
    Variant Results[5];
};

// A memory table's bookmark: the row + 1 it was taken at and its record's tag.
inline constexpr int kMemTableBookmarkSize = 12;

using TMemTableChangeFieldValueEventEh =
    TEvent<void(TCustomMemTableEh* MemTable, TField* Field, Variant& Value)>;
using TMTTreeNodeExpandingEventEh = TEvent<void(TObject* Sender, int RecNo, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandingEventEh =
    TEvent<void(TObject* Sender, TMemRecViewEh* Node, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandedEventEh = TEvent<void(TObject* Sender, TMemRecViewEh* Node)>;
using TRecordsViewCheckMoveNodeEventEh = TEvent<bool(TObject* Sender, TMemRecViewEh* SourceNode,
                                                     TMemRecViewEh* AppointedParent, int AppointedIndex)>;

// ---------------------------------------------------------------------------------------------
// A record buffer of the table.
class TMTRecBuf {
public:
    bool InUse = false;
    Integer Bookmark = 0;
    TBookmarkFlag BookmarkFlag = bfCurrent;
    int RecordStatus = -2;
    int RecordNumber = -2;
    bool NewTreeNodeExpanded = false;
    bool NewTreeNodeHasChildren = false;
    TMemRecViewEh* RecView = nullptr;
    TMemoryRecordEh* MemRec = nullptr;
    // The tag of MemRec while the buffer holds an edit of it (0 otherwise): another table over
    // the store may delete the record meanwhile, and then the buffer no longer reads it.
    uint64_t RecTag = 0;
    std::vector<Variant> Values;
    bool UseMemRec = false;
    bool NeedUpdateCalcFields = false;

    // MemRec, or nullptr once the record of an edit was freed.
    TMemoryRecordEh* LiveRec() const;
    void GetValue(TField* Field, Variant& Value) const;
    // The stored value GetValue would read, into Out; false where it reads anything else.
    bool StoredValue(TField* Field, Variant& Out) const;
    // The same for a stored text, lent as its characters (valid while the record is unchanged);
    // false where StoredValue gives anything else or nothing.
    bool StoredText(TField* Field, TStoredTextEh& Out) const;
    void SetValue(TField* Field, const Variant& Value);
    // Reads its own copy of the record's stored values from now on.
    void TakeOwnValues();
    void GetOldValue(TField* Field, Variant& Value) const;
    int ReadValueCount() const { return int(Values.size()); }
    void SetLength(int Len);
    void Clear();
    void BufBookmarkAsTBookmark(TBookmark& ABookmark) const;
    // Fields of the buffer's table (set by the table; needed for the copy on first write).
    TFields* FieldsList = nullptr;
};

// A sort order of table fields (FieldIndex is a position in the table's Fields).
class TMTOrderByList : public TOrderByList {
    KVT_CLASS(TMTOrderByList, TOrderByList)
};

// ---------------------------------------------------------------------------------------------
// The link from a detail table to its master's data source.
class TMasterDataLinkEh : public TDetailDataLink {
    KVT_CLASS(TMasterDataLinkEh, TDetailDataLink)
public:
    explicit TMasterDataLinkEh(TDataSet* ADataSet);
    ~TMasterDataLinkEh() override;
    const String& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const String& Value);
    const std::vector<TField*>& Fields() const { return FFields; }
    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* Field) override;
    TDataSet* GetDetailDataSet() override { return FDataSet; }

private:
    TDataSet* FDataSet;
    String FFieldNames;
    std::vector<TField*> FFields;
};

// ---------------------------------------------------------------------------------------------
// Companions

// Reads and writes a blob or memo field of the current record; stores a written value when freed
// (Free() raises when that fails, a plain delete reports it) or on Commit.
class TMemBlobStreamEh : public TMemoryStream {
    KVT_CLASS(TMemBlobStreamEh, TMemoryStream)
public:
    TMemBlobStreamEh(TBlobField* Field, TBlobStreamMode Mode);
    ~TMemBlobStreamEh() override;
    void BeforeDestruction() override;
    // Stores a written value now.
    void Commit();
    Integer Write(const void* Buffer, Integer Count) override;
    void Truncate();
    void SetSize(Int64 NewSize) override;

private:
    void ReadBlobData();
    Variant DataAsValue() const;
    TBlobField* FField;
    TCustomMemTableEh* FDataSet;
    TMTRecBuf* FBuffer = nullptr;
    int FFieldNo = -1;
    bool FModified = false;
    // The data set's edit the stream was opened in: what it writes belongs to that edit only.
    uint64_t FEdit = 0;
};

class TMemTableTreeListEh : public TPersistent {
    KVT_CLASS(TMemTableTreeListEh, TPersistent)
public:
    explicit TMemTableTreeListEh(TCustomMemTableEh* AMemTable);
    bool Active() const;
    void SetActive(bool Value);
    String KeyFieldName() const;
    void SetKeyFieldName(const String& Value);
    String RefParentFieldName() const;
    void SetRefParentFieldName(const String& Value);
    bool DefaultNodeExpanded() const;
    void SetDefaultNodeExpanded(bool Value);
    bool DefaultNodeHasChildren() const;
    void SetDefaultNodeHasChildren(bool Value);
    bool FullBuildCheck() const;
    void SetFullBuildCheck(bool Value);
    bool FilterNodeIfParentVisible() const;
    void SetFilterNodeIfParentVisible(bool Value);
    // Takes the settings of another table's tree list, the tree mode last.
    void Assign(TPersistent* Source) override;
    virtual bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    virtual void FullCollapse();
    virtual void FullExpand();
    TCustomMemTableEh* MemTable() const { return FMemTable; }
    bool LoadingActive() const { return FLoadingActive; }

private:
    TMemoryTreeListEh* Tree() const;
    TCustomMemTableEh* FMemTable;
    bool FLoadingActive = false;
};

// The sorted distinct display texts of one field of a memory table's store.
class TMemTableDataFieldValueListEh : public IMemTableDataFieldValueListEh {
public:
    explicit TMemTableDataFieldValueListEh(TDataSet* ADataSet);
    ~TMemTableDataFieldValueListEh() override;
    TStrings* GetValues() override;
    void SetFilter(const String& Filter) override;
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    TComponent* DataObject() const;
    void SetDataObject(TComponent* Value);
    virtual void SetDataObsoleted() { FDataObsoleted = true; }
    bool DataObsoleted() const { return FDataObsoleted; }

private:
    void RefreshValues();
    std::unique_ptr<TStringList> FValues;
    bool FDataObsoleted = true;
    String FFieldName;
    std::unique_ptr<TRecordsListNotificatorEh> FNotificator;
    std::unique_ptr<TDataSetExprParserEh> FFilterExpr;
    String FFilter;
    TDataSet* FDataSet;
};

// A field whose value is an object reference (carried as a pointer-sized object variant).
class TRefObjectField : public TField {
    KVT_CLASS(TRefObjectField, TField)
public:
    explicit TRefObjectField(TComponent* AOwner);
    TObject* Value();
    void SetValue(TObject* Value);
    void CheckTypeSize(int /*Value*/) override {}
    int GetDataSize() const override { return 0; }

protected:
    Variant GetAsVariant() override;
    void SetVarValue(const Variant& V) override;
    bool AcceptsFieldType(TFieldType) const override { return true; }
};

class TSortedVarItemEh : public TObject {
    KVT_CLASS(TSortedVarItemEh, TObject)
public:
    explicit TSortedVarItemEh(const Variant& NewValue) : Value(NewValue) {}
    Variant Value;
};

// Values in ascending order (VariantsRelation); equal values are kept.
class TSortedVarlistEh : public TObject {
    KVT_CLASS(TSortedVarlistEh, TObject)
public:
    bool FindKeyValueIndex(const Variant& Value, int& Index) const;
    bool ValueExists(const Variant& Value) const;
    int Add(TSortedVarItemEh* AObject);
    void Insert(int /*Index*/, TSortedVarItemEh* AObject) { Add(AObject); }
    int Count() const { return int(FItems.size()); }
    TSortedVarItemEh* Items(int Index) const { return FItems[size_t(Index)].get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TSortedVarItemEh>> FItems;
};

class TMemTableFilterItemEh : public TCollectionItem {
    KVT_CLASS(TMemTableFilterItemEh, TCollectionItem)
public:
    explicit TMemTableFilterItemEh(TCollection* Collection);
    ~TMemTableFilterItemEh() override;
    TMemTableFiltersEh* MemTableFilters() const;
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const String& Filter() const { return FFilter; }
    void SetFilter(const String& Value);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(const TFilterRecordEvent& Value);
    bool Filtered() const { return FActive && (!FFilter.isEmpty() || bool(FOnFilterRecord)); }
    void FilterProcChanged();
    void RecreateFilterExpr();
    bool IsCurRecordInFilter(TMemoryRecordEh* Rec);
    void Assign(TPersistent* Source) override;
    // Moving into the filters of another table tries the item's text there first: a table that
    // refuses it leaves the item where it was.
    void SetCollection(TCollection* Value) override;
    // An item handed out by AddExtraFilter and freed through a collection (cleared, assigned,
    // deleted) is only detached and kept by the table that handed it out, until its holder
    // gives it back (UpdateExtraFilter or RemoveExtraFilter answer false) or the table goes:
    // so no other item can be made at the address the holder still keeps.
    void Free() override;

private:
    friend class TMemTableFiltersEh;
    // The table's filters that handed this item out and wait for it back; nullptr otherwise.
    TMemTableFiltersEh* FHandedOutBy = nullptr;
    // The record test with the table already known.
    bool TestRecord(TMemoryRecordEh* Rec, TCustomMemTableEh* Table);
    // Tells the collection that what this item tests may have changed.
    void TestChanged();
    // The expression the item tests with Text, parsed for the table of Filters (by default its
    // own) when it is in force: a text the parser refuses raises here, before anything changed.
    std::unique_ptr<TDataSetExprParserEh> MakeFilterExpr(bool InForce, const String& Text,
                                                         const TMemTableFiltersEh* Filters = nullptr) const;
    std::unique_ptr<TDataSetExprParserEh> FFilterExpr;
    bool FActive = false;
    String FFilter;
    TFilterRecordEvent FOnFilterRecord;
};

class TMemTableFiltersEh : public TCollection {
    KVT_CLASS(TMemTableFiltersEh, TCollection)
public:
    explicit TMemTableFiltersEh(TCustomMemTableEh* AMemTable);
    ~TMemTableFiltersEh() override;
    TMemTableFilterItemEh* Add() { return static_cast<TMemTableFilterItemEh*>(TCollection::Add()); }
    TMemTableFilterItemEh* Items(int Index) const {
        return static_cast<TMemTableFilterItemEh*>(TCollection::Items(Index));
    }
    void SetItems(int Index, TMemTableFilterItemEh* Value) { Items(Index)->Assign(Value); }
    // The item in force at Index, nullptr when it left the collection since (inside an update).
    TMemTableFilterItemEh* GetActiveFilterItem(int Index) const;
    int ActiveFilterCount() const { return int(FActiveFilterItems.size()); }
    int IndexOfFilter(TMemTableFilterItemEh* FilterItem) const;
    bool HasTextActiveFilter() const;
    bool HasEventActiveFilter() const;
    // Whether an item that filters names a field Struct does not hold (see the expression's).
    bool NamesFieldsOutside(const TMTDataStructEh* Struct) const;
    bool IsCurRecordInFilter(TMemoryRecordEh* Rec);
    void RecreateFilterExpr();
    TCustomMemTableEh* MemTable() const { return FMemTable; }
    TPersistent* GetOwner() override;
    // Every text of Source's items is tried on this table first: one it refuses leaves the
    // filters as they were.
    void Assign(TPersistent* Source) override;
    TNotifyEvent OnChanged;

protected:
    void Update(TCollectionItem* Item) override;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
    friend class TMemTableFilterItemEh;
    TMemTableFilterItemEh* F(int Index) const;
    // The items that test records and whether one of them has a record event, taken again after
    // the items change rather than for every record tested.
    void TakeTestItems() const;
    // The items in force when the expressions were last made, by serial (a freed item's address
    // may come back as another item's), and whether an item's text, handler or switch changed
    // since (inside BeginUpdate its change is only heard at EndUpdate).
    std::vector<uint64_t> FActiveFilterItems;
    bool FItemsChanged = false;
    TCustomMemTableEh* FMemTable;
    mutable std::vector<TMemTableFilterItemEh*> FTestItems;
    mutable bool FTestItemsHaveEvent = false;
    mutable bool FTestItemsTaken = false;
    // Handing out: the items still out (wherever they are now), and those of them freed through
    // a collection, detached and kept alive until given back.
    friend class TCustomMemTableEh;
    void HandOut(TMemTableFilterItemEh* Item);
    void TakeBack(TMemTableFilterItemEh* Item) noexcept;
    // Item when it is one of the collection's items; nullptr otherwise, and a kept item handed
    // in is freed (its holder is told it is gone).
    TMemTableFilterItemEh* OwnItem(TObject* Item);
    std::vector<TMemTableFilterItemEh*> FHandedOut;
    std::vector<TMemTableFilterItemEh*> FParked;
    bool FTearingDown = false;
};

// ---------------------------------------------------------------------------------------------
// The memory table.
class TCustomMemTableEh : public TDataSet, public IMemTableEh {
    KVT_CLASS(TCustomMemTableEh, TDataSet)
public:
    explicit TCustomMemTableEh(TComponent* AOwner);
    ~TCustomMemTableEh() override;
    void BeforeDestruction() override;

    // --- structure, opening and closing ------------------------------------------------------
    void CreateDataSet();
    void DestroyTable();
    void CopyStructure(TDataSet* Source);
    void DriverStructChanged();
    void FetchParams() {}
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ReadState(TReader* Reader) override;
    void GetChildren(TGetChildProc Proc, TComponent* Root) override;
    std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes) override;

    TMemTableOptionsEh Options() const { return FOptions; }
    void SetOptions(TMemTableOptionsEh Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }
    TParams* Params() const { return FParams.get(); }
    void SetParams(TParams* Value);
    TAutoIncrementEh* AutoIncrement() const;
    void SetAutoIncrement(TAutoIncrementEh* Value);
    bool FetchAllOnOpen() const { return FFetchAllOnOpen; }
    void SetFetchAllOnOpen(bool Value) { FFetchAllOnOpen = Value; }
    TMemTableDataEh* MemTableData() const;
    TRecordsViewEh* RecordsView() const { return FRecordsView.get(); }
    TMemTableTreeListEh* TreeList() const { return FTreeList.get(); }
    void SetTreeList(TMemTableTreeListEh* Value) { FTreeList->Assign(Value); }
    TMemTableFiltersEh* ExtraFilters() const { return FExtraFilters.get(); }
    void SetExtraFilters(TMemTableFiltersEh* Value);
    TUpdateStatusSet StatusFilter() const;
    void SetStatusFilter(TUpdateStatusSet Value);
    TDataSource* GetDataSource() override;

    // --- navigation and editing --------------------------------------------------------------
    bool IsSequenced() override { return true; }
    void SetRecNo(int Value) override;
    void Resync(TResyncMode Mode) override;
    TBookmark GetBookmark() override;
    TBookmarkStr GetBookmarkStr() override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
    int BookmarkToRecNo(const TBookmark& Bookmark) const;
    int BookmarkStrToRecNo(const TBookmarkStr& Bookmark) const;
    int UniBookmarkToRecNo(const TBookmark& Bookmark) const { return BookmarkToRecNo(Bookmark); }
    TMemRecViewEh* BookmarkToRec(const TBookmark& Bookmark);
    bool UniBookmarkValid(const TBookmark& Bookmark) { return BookmarkValid(Bookmark); }
    bool BookmarkStrValid(const TBookmarkStr& Bookmark);
    // A bookmark of a row alone: it designates whatever record stands at that row.
    TBookmark RecNoToBookmark(int RecNo) const;
    TBookmarkStr RecNoToBookmarkStr(int RecNo) const;
    // A bookmark of the record (RecNo its row now): it designates that record wherever a sort,
    // a filter or other records' changes put it, and nothing once it left the view.
    TBookmark RecBookmark(int RecNo, TMemoryRecordEh* Rec) const;
    // The bookmark of the record a buffer stands for at row RecNo - 1.
    TBookmark BufBookmark(const TMTRecBuf* Buf, int RecNo) const;
    // The record the last Post stored: after its post it may stand elsewhere, or be filtered out.
    const TBookmark& LastPostedBookmark() const { return FLastPosted; }
    bool GotoRec(TMemoryRecordEh* Rec);
    bool GotoRec(TObject* Rec) override;
    void EmptyTable();
    virtual int ApplyUpdates(int MaxErrors);
    void CancelUpdates();
    void MergeChangeLog();
    bool HasCachedChanges() const;
    void RevertRecord();
    TUpdateStatus UpdateStatus() override;
    TUpdateErrorEh* UpdateError();
    bool CachedUpdates() const;
    void SetCachedUpdates(bool Value);
    void BeginRecordsViewUpdate() { ++FRecordsViewUpdating; }
    void EndRecordsViewUpdate(bool AResync);
    TMemoryRecordEh* Rec();
    TMemRecViewEh* RecView();
    // The value stored for a data field of the active record, into Out: what reading the field
    // converts, when nothing else (a value hook, old values, a field's validation handler)
    // stands between. False otherwise.
    bool StoredFieldValue(TField* Field, Variant& Out);
    // Where that value is a text: its characters, lent (valid while the record is unchanged).
    // False where StoredFieldValue gives anything else or nothing.
    bool StoredFieldText(TField* Field, TStoredTextEh& Out);

    // --- sorting, filtering, searching -------------------------------------------------------
    const String& SortOrder() const { return FSortOrder; }
    void SetSortOrder(const String& Value);
    void SortByFields(const String& SortByStr);
    virtual void SortByOrderText(const String& Text);
    virtual void ApplySortOrder();
    virtual int CompareRecordsByOrder(TMemoryRecordEh* Rec1, TMemoryRecordEh* Rec2,
                                      TOrderByList* OrderByList);
    virtual int CompareTreeNodeRecords(TMemRecViewEh* Node1, TMemRecViewEh* Node2, TOrderByList* OrderByList);
    static int CompareVarValues(const Variant& V1, const Variant& V2, bool CaseInsensitive);
    // One value per item of a list of this table's fields, read through instant read so that
    // calculated and lookup fields have their values.
    void ReadSortKeys(TMemoryRecordEh* Rec, TOrderByList* OrderByList, std::vector<Variant>& Keys);
    TMTOrderByList* RecordsViewParseOrderByStr(const String& Text);
    bool RecordsViewFilterRecord(TMemoryRecordEh* Rec, TMemRecViewEh* Node);
    // Whether RecordsViewFilterRecord tests records at all (else it keeps every one).
    bool RecordsViewFilterWanted() const;
    // The filter's test that several threads may run at once, when the filter expression alone
    // decides (no filter event, extra filters or detail values); empty otherwise.
    std::function<int(TMemoryRecordEh*)> RecordsViewSharedFilterTest();
    void SetFiltered(bool Value) override;
    void SetFilterText(const String& Value) override;
    void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
    void SetFilterOptions(TFilterOptions Value) override;
    int FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options, int StartRecIndex,
                bool TryUseIndex);
    bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    Variant Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) override;
    Variant LookupAll(const String& KeyFields, const Variant& KeyValues, const String& ResultFields,
                      TLocateOptions Options);
    static bool VarEquals(const Variant& A, const Variant& B);
    bool AggregatesActive() const;
    void SetAggregatesActive(bool Value);
    Variant GetAggregateValue(TField* Field) override;
    void ResetAggField(TField* Field) override;
    void GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM, const String& FieldName,
                                     Variant (&ResultArr)[5], Byte AggrFuncs) override;
    void GetAggregatedValuesForBookmarks(const std::vector<TBookmark>& Bookmarks, const String& FieldName,
                                         Variant (&ResultArr)[5], Byte AggrFuncs) override;
    // The aggregates of several fields over one range, walked once; every item gets what
    // GetAggregatedValuesForRange gives for its field alone.
    void GetAggregatedValuesForFields(const TBookmark& FromBM, const TBookmark& ToBM,
                                      std::vector<TMTFieldAggregatesEh>& Items);
    TObject* AddExtraFilter(const String& Filter, const TFilterRecordEvent& OnFilterRecord) override;
    bool UpdateExtraFilter(TObject* Item, const String& Filter,
                           const TFilterRecordEvent& OnFilterRecord) override;
    bool RemoveExtraFilter(TObject* Item) override;
    void GetLikeWildcardForOneCharacter(String& Wildcard) override { Wildcard = QStringLiteral("_"); }
    void GetLikeWildcardForSeveralCharacters(String& Wildcard) override { Wildcard = QStringLiteral("%"); }

    // --- master-detail, tree, instant read, view events --------------------------------------
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* Value);
    String MasterFields() const;
    void SetMasterFields(const String& Value);
    const String& DetailFields() const { return FDetailFields; }
    void SetDetailFields(const String& Value);
    TMasterDetailSideEh MasterDetailSide() const { return FMasterDetailSide; }
    void SetMasterDetailSide(TMasterDetailSideEh Value);
    bool DetailMode() const { return FDetailMode; }
    virtual void UpdateDetailRecList();

    TMemRecViewEh* TreeNode();
    int TreeNodeLevel();
    int TreeNodeChildCount();
    bool TreeNodeExpanded();
    void SetTreeNodeExpanded(bool Value);
    bool TreeNodeHasChildren();
    void SetTreeNodeHasChildren(bool Value);
    bool GetTreeNodeExpanded() override { return TreeNodeExpanded(); }
    bool GetTreeNodeHasVisibleChildren() override;
    int GetTreeNodeLevel() override { return TreeNodeLevel(); }
    int GetPriorRowTreeNodeLevel() override;
    int GetNextRowTreeNodeLevel() override;
    TObject* GetRec() override { return Rec(); }
    bool GetViewAsTreeList() override;
    bool GetTreeNodeHasNextVisibleSibling(int Level) override;
    int SetRowTreeNodeExpanded(int RowNum, bool Expanded) override;

    void InstantReadEnter(int RowNum) override;
    void InstantReadEnter(TMemRecViewEh* RecView, int RowNum);
    void InstantReadEnter(TMemoryRecordEh* MemRec, int RowNum);
    void InstantReadLeave() override;
    bool InstantReadMode() const { return FInstantReadMode; }
    int InstantReadViewRow() override;
    int InstantReadRowCount() override;
    int InstantReadIndexOfBookmark(const TBookmark& Bookmark) override;
    int GetInstantReadCurRow() override;
    int InstantReadCurRow() { return GetInstantReadCurRow(); }
    // Whether instant reads of rows may answer for a neighbouring row: records joined the view
    // before the row being inserted while it was open, which moved that row but not the reads.
    bool InstantReadsShifted() const { return FStateInsert && FStateInsertRow != FInstantReadCurRowNum; }
    // The row receivers were told the record being inserted stands on, or -1 when no record is
    // being inserted (also once its post has stored it).
    int InsertingRow() const { return FStateInsert ? FStateInsertRow : -1; }

    void MTDisableControls() override { DisableControls(); }
    void MTEnableControls(bool ForceUpdateState) override;
    void RegisterEventReceiver(TComponent* Receiver) override;
    void UnregisterEventReceiver(TComponent* Receiver) override;
    virtual void NotifyViewDataEvent(int RowNum, TMTViewEventTypeEh Event, int OldRowNum);
    // Grows with every change of the view that the table announces or holds back, but not with
    // the whole-view announcement of MTEnableControls itself: what is worked out from the view's
    // records stays right while the count stays the same.
    uint64_t ViewChangeCount() const { return FViewChangeCount; }
    void DataEvent(TDataEvent Event, NativeInt Info) override;
    void GetFieldValueList(const String& FieldName,
                           std::shared_ptr<IMemTableDataFieldValueListEh>& List) override;

    // --- loading, saving, copying, drivers ---------------------------------------------------
    int LoadFromDataSet(TDataSet* Source, int RecordCount, TLoadMode Mode, bool UseCachedUpdates);
    int SaveToDataSet(TDataSet* Dest, int RecordCount);
    int LoadFromMemTableEh(TCustomMemTableEh* Source, int RecordCount, TLoadMode Mode,
                           TMemTableLoadOptionsEh LoadOptions);
    void SaveToFile(const String& FileName, TDfmStreamFormatEh Format = dfmBinaryEh);
    void LoadFromFile(const String& FileName);
    TCustomMemTableEh* ExternalMemData() const { return FExternalMemData; }
    void SetExternalMemData(TCustomMemTableEh* Value);
    TDataDriverEh* DataDriver() const { return FDataDriver; }
    void SetDataDriver(TDataDriverEh* Value);
    int FetchRecords(int Count) override;
    void RefreshRecord();
    // Refused while changes wait in the log (or in a pending edit a refresh would post there):
    // reading the rows again would drop them.
    void Refresh() override;
    bool MoveRecord(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly);
    bool MoveRecords(std::vector<TBookmark>& BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly);
    bool MoveRecords(TBMListEh* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) override;

    // --- field data --------------------------------------------------------------------------
    bool GetFieldData(TField* Field, TValueBuffer* Buffer) override;
    bool GetFieldData(int FieldNo, TValueBuffer* Buffer) override;
    bool GetFieldData(TField* Field, TValueBuffer* Buffer, bool NativeFormat) override;
    void SetFieldData(TField* Field, const TValueBuffer* Buffer) override;
    void SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) override;
    virtual bool GetFieldDataAsObject(TField* Field, TObject*& Value);
    virtual bool GetFieldValue(TField* Field, Variant& Value);
    virtual void SetFieldDataAsObject(TField* Field, TObject* Value);
    Variant CalcLookupValue(TField* AField);
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    void CloseBlob(TField*) override {}
    TFieldClass GetFieldClass(TFieldType FieldType) override;
    bool GetCurrentRecord(TRecordBuffer) override { return false; }
    virtual bool FindActiveRecordBuffer(TMTRecBuf*& Buf, bool Force);
    TMTRecBuf* RecBuf(TRecordBuffer Handle) const;

    // --- events ------------------------------------------------------------------------------
    TMemTableChangeFieldValueEventEh OnGetFieldValue;
    TMemTableChangeFieldValueEventEh OnSetFieldValue;
    TMTTreeNodeExpandingEventEh OnTreeNodeExpanding;
    TRecordsViewTreeNodeExpandingEventEh OnRecordsViewTreeNodeExpanding;
    TRecordsViewTreeNodeExpandedEventEh OnRecordsViewTreeNodeExpanded;
    TRecordsViewCheckMoveNodeEventEh OnRecordsViewCheckMoveNode;

    // Whether the view has the record's node among its current rows (tree: visible rows).
    int ViewRowCount() const;
    TMemoryRecordEh* ViewRowRec(int Row) const;
    TMemRecViewEh* ViewRowNode(int Row) const;
    // The node a record buffer of the row starts with: plain rows of a view without calculated
    // fields have none until BufRecView asks for it.
    TMemRecViewEh* BufferRowNode(int Row) const;
    TMemRecViewEh* BufRecView(TMTRecBuf* Buf) const;
    int ViewRowOfRec(TMemoryRecordEh* Rec) const;

private:
    // A bookmarked record's row (Tag its tag), or -1 when the view does not show it.
    int ViewRowOfTaggedRec(TMemoryRecordEh* Rec, uint64_t Tag) const;

protected:
    friend class TMemBlobStreamEh;
    friend class TMemTableTreeListEh;
    friend class TMemTableFiltersEh;
    friend class TMemTableFilterItemEh;

    // Buffers and field data
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void InitRecord(TRecordBuffer Buffer) override;
    int GetRecordSize() override { return FRecBufSize & 0xFFFF; }
    void CalculateFields(TRecordBuffer Buffer) override;
    void ClearCalcFields(TRecordBuffer Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    void FillRecBufFromRecord(TMemoryRecordEh* Rec, int RowNum, TMTRecBuf* Buf);
    void CopyRecBuf(TMTRecBuf* Source, TMTRecBuf* Dest);
    virtual void CopyBufferToRecord(TMTRecBuf* Buffer, TMemoryRecordEh* Rec);
    void RecordsViewCalcLookupBuffer(TMemoryRecordEh* Rec, TMemRecViewEh* Node);
    void EnsureLookupBuffer(TMemRecViewEh* Node);

    // Cursor
    bool IsCursorOpen() override { return FActive; }
    void OpenCursor(bool InfoQuery = false) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalHandleException() override;
    void InternalInitFieldDefs() override;
    void CreateFields() override;
    void BindFields(bool Binding) override { TDataSet::BindFields(Binding); }
    void DefChanged(TObject* Sender) override;
    void UpdateIndexDefs() override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    bool GetCanModify() override { return !FReadOnly; }
    void InternalEdit() override;
    void InternalInsert() override;
    void DoOnNewRecord() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    virtual int ApplyCachedUpdates(TMemTableDataEh* AMemTableData, int MaxErrors);
    virtual void CreateIndexesFromDefs();

    void ClearRecords();
    void DropExternalNotification();
    // Runs a change of the store, then has the buffers follow the store whether the change was
    // made, made with a listener raising, or refused; the first error is raised after that.
    void ChangeStoreThenResync(const std::function<void()>& Change);
    // With cached updates off: the log goes to the driver (or is merged); when that fails, the
    // log is undone and the first error raised.
    void ApplyLogOrUndoIt();
    void PrepareFieldDefs();
    void SetStructAutoIncField();
    void RecordsViewStructChanged(TMemTableDataEh* AMemTableData);
    void RecordsViewDataEvent(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action);
    void RecordsViewRecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex);
    void RecordsViewApplyUpdates(TMemTableDataEh* AMemTableData);
    int FetchRecordsFromDriver(int Count);
    const std::vector<TMemoryRecordEh*>* GetPrefilteredList();
    bool TreeListExpandedChanging(TBaseTreeNodeEh* Node);
    void TreeListExpandedChanged(TBaseTreeNodeEh* Node);
    void UpdateDetailMode(bool Refresh);
    void MasterChanged(TObject* Sender);
    void SetReaderParamsFromMaster();
    void RefreshFromProvider();
    int InstantRowOfViewRow(int Row) const;
    // The record an edit's buffer stands for: nullptr once another table deleted it.
    TMemoryRecordEh* EditedRec(TMTRecBuf* Buf) const;
    void FollowEditedRow(int Index, TRecordsListNotification Action);
    // While this table edits, the buffers other than the edited one stop reading a record that
    // is being deleted (Gone), or, with Gone nullptr, any record the store no longer holds.
    void LetGoOfGoneRecords(TMemoryRecordEh* Gone);
    // The buffers let go of the row nodes the view freed with Gone's row, or with a whole new
    // list; the rows being read (a grid painting them) also of the records gone with them.
    void LetBuffersGoOfGoneRows(TMemoryRecordEh* Gone, TRecordsListNotification Action);
    // Before a resync for a record added, changed or deleted (by this table or another over the
    // store): the cursor goes to the row the current record now stands at.
    void StandOnCurrentRecord(TMemoryRecordEh* Changed, int Index, TRecordsListNotification Action);
    void AggregateRows(std::vector<TMTFieldAggregatesEh>& Items, int From, int To,
                       const std::vector<int>* Rows);
    void CompileFilter();
    void RefilterAfterChange(const std::function<void()>& Restore);
    Variant MasterCurrentValues() const;
    void AttachStore(TMemTableDataEh* Store);

private:
    void EndLoad(TNoticeErrors& Errors, bool ViewChanged);
    bool FollowFieldOrder();
    void ResolveSortFieldsByName();
    bool MoveNodeAfter(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly);
    bool MoveNodeBefore(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly);
    bool MoveNodeAsChild(TMemRecViewEh* Source, TMemRecViewEh* Target, bool CheckOnly);
    bool DoMoveNode(TMemRecViewEh* Source, const Variant& NewRef, TMemRecViewEh* AppointedParent,
                    int AppointedIndex, int MoveToListIndex, bool CheckOnly);
    bool KeyMatches(int Row, const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                    TLocateOptions Options);
    TMTRecBuf* FilterBuf();
    TMTRecBuf* StateBuf();

    // Receivers see a row for the record being inserted while the data set inserts, until the
    // posted record takes its place.
    bool FStateInsert = false;
    // The row receivers were told the record being inserted stands on; rows added or removed
    // before it while it is posted move it.
    int FStateInsertRow = -1;
    // The record an insert's post is putting into the store.
    TMemoryRecordEh* FPostedRec = nullptr;
    TBookmark FLastPosted;
    // While receivers hear that the inserting row went, the view row the posted record already
    // holds but they have not been told of: instant reads pass over it.
    int FUnannouncedRow = -1;
    TListenerList<TComponent> FEventReceivers;
    std::vector<std::unique_ptr<TMTRecBuf>> FRecordCache;
    bool FActive = false;
    int FAutoInc = 1;
    std::vector<int> FCalcFieldIndexes;
    // The field order the record buffers' values are laid out in.
    std::vector<TField*> FBufferFieldOrder;
    TDataDriverEh* FDataDriver = nullptr;
    TDataSet* FDataSetReader = nullptr;
    std::vector<TField*> FDetailFieldList;
    String FDetailFields;
    bool FDetailMode = false;
    bool FFetchAllOnOpen = false;
    std::unique_ptr<TDataSetExprParserEh> FFilterExpr;
    std::vector<TRecordBuffer> FInstantBuffers;
    int FInstantReadCurRowNum = -1;
    TMasterDetailSideEh FMasterDetailSide = mdsOnSelfEh;
    Variant FMasterValues;
    std::unique_ptr<TParams> FParams;
    bool FReadOnly = false;
    int FRecBufSize = -1;
    int FRecordPos = -1;
    std::unique_ptr<TRecordsViewEh> FRecordsView;
    std::unique_ptr<TMemTableTreeListEh> FTreeList;
    bool FStoreDefs = false;
    std::vector<TMemoryRecordEh*> FDetailRecList;
    bool FDetailRecListActive = false;
    TMemTableDataEh* FInternMemTableData = nullptr;
    TCustomMemTableEh* FExternalMemData = nullptr;
    int FRecordsViewUpdating = 0;
    bool FRecordsViewUpdated = false;
    std::unique_ptr<TSortedVarlistEh> FMasterValList;
    String FSortOrder;
    int FMTViewDataEventInactiveCount = 0;
    uint64_t FViewChangeCount = 0;
    // The rows of the bookmarked records as of a view change count, and every tag then given out
    // was below TaggedRowsTags: made when a search by the view's order cannot tell.
    mutable std::unordered_map<const TMemoryRecordEh*, int> FTaggedRows;
    mutable uint64_t FTaggedRowsCount = 0;
    mutable uint64_t FTaggedRowsTags = 0;
    // The next view notice repeats or only announces changes already counted.
    bool FUncountedViewNotice = false;
    int FInactiveEventRowNum = -1;
    TMTViewEventTypeEh FInactiveEvent = mtViewDataChangedEh;
    int FInactiveEventOldRowNum = -1;
    bool FOldControlsDisabled = false;
    bool FOldActive = false;
    TMemTableOptionsEh FOptions;
    std::unique_ptr<TMemTableFiltersEh> FExtraFilters;
    bool FInstantReadMode = false;
    std::unique_ptr<TMasterDataLinkEh> FMasterDataLink;
    String FAutoIncrementFieldName;
    bool FInLoaded = false;
    TRecordBuffer FFilterBufHandle = 0;
    // Holds the calculated values of a record the filter tests before the view gives it a node.
    std::unique_ptr<TMemRecViewEh> FFilterNode;
    // The filter buffer while a filter test reads a record through it, else nullptr.
    TMTRecBuf* FFilteringBuf = nullptr;
    TRecordBuffer FStateBufHandle = 0;
    bool FTornDown = false;
    // Closed because the store's structure lost its fields; opens again when it has some.
    bool FClosedForStruct = false;
    int CurInstantRow();
};

// The table users place: publishes the properties.
class TMemTableEh : public TCustomMemTableEh {
    KVT_CLASS(TMemTableEh, TCustomMemTableEh)
public:
    explicit TMemTableEh(TComponent* AOwner = nullptr) : TCustomMemTableEh(AOwner) {}
    ~TMemTableEh() override = default;
};
