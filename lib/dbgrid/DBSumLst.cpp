// The sum list producer. Between full recalculations each handler applies one record's change:
// the contribution a record had before an edit is remembered in TDBSum::Value (and VarValue) by
// the AfterEdit / AfterInsert handlers and exchanged for the new one after the post.

#include "lib/dbgrid/DBSumLst.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "lib/toolscore/PlatformEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/TryFinally.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool Tracked(const TDBSum* s) {
    return s->GroupOperation() == goCount || !s->FieldName().isEmpty();
}

// A value as the sums take it in: Integer and 64-bit integers as they are (the smaller integer
// kinds as Integer, a Boolean as 1 for True), every other number as a double; Null, and a value
// that is no number (a text, a date), add nothing.
Variant Summand(const Variant& V) {
    switch (V.VType()) {
    case varInteger:
    case varInt64:
    case varDouble:
        return V;
    case varSmallint:
    case varShortInt:
    case varByte:
    case varWord:
        return Variant(V.AsInteger());
    case varLongWord:
        return Variant(V.AsInt64());
    case varBoolean:
        return Variant(V.AsBoolean() ? 1 : 0);
    case varUInt64: {
        const UInt64 u = V.AsUInt64();
        // Past Int64 it joins the sum as the exact decimal it is.
        return u <= UInt64(std::numeric_limits<Int64>::max()) ? Variant(Int64(u))
                                                                : Variant(Decimal::FromScaled(__int128(u), 0));
    }
    case varCurrency: // summed in its own fixed point
    case varFMTBcd:   // summed exactly
        return V;
    case varSingle:
        return Variant(V.AsDouble());
    default:
        return Null();
    }
}

// A sum or an average over an exact total: 0 over no values; Null beyond the double range or
// without a finite value.
Variant SumOf(const TExactVariantSumEh& S, bool Average) {
    if (S.Summable() == 0) return Variant(0);
    if (S.Exact()) return S.Final(Average);
    // Values of two kinds (a variant field's): the integers' total joins the doubles exactly,
    // in pieces a double holds as they are, and the whole is rounded once; decimals join as
    // their nearest doubles.
    TExactDoubleSumEh all = S.Reals;
    const bool negative = S.Total < 0;
    unsigned __int128 rest = negative ? -(unsigned __int128)S.Total : (unsigned __int128)S.Total;
    for (int shift = 0; rest != 0; shift += 52, rest >>= 52)
        if (const uint64_t piece = uint64_t(rest) & ((uint64_t(1) << 52) - 1))
            all.Add(std::ldexp(negative ? -double(piece) : double(piece), shift));
    if (S.DecimalCount() > 0) {
        if (S.Decimals.Overflowed()) return Null();
        all.Add(S.Decimals.Sum().ToDouble());
    }
    const double sum = all.Value();
    if (!std::isfinite(sum)) return Null();
    return Variant(Average ? sum / S.Summable() : sum);
}

// An error caught while the sums followed a data set: reported, since the data set's operation
// goes on.
void ReportCaught(TNoticeErrors& Errors) noexcept {
    if (!Errors.Failed()) return;
    try {
        std::rethrow_exception(Errors.Take());
    } catch (...) {
        HandleCleanupException(nullptr);
    }
}

} // namespace

// Hears a memory table's view events for its producer (the table keeps a list of components).
class TDBSumListProducer::TViewReceiver : public TComponent, public IMTEventReceiverEh {
    KVT_CLASS(TViewReceiver, TComponent)
public:
    explicit TViewReceiver(TDBSumListProducer* Producer) : TComponent(nullptr), FProducer(Producer) {}

    void Listen(TDataSet* DataSet) {
        IMemTableEh* mt = nullptr;
        if (DataSet == FTable || !Supports<IMemTableEh>(DataSet, &mt)) return;
        Stop();
        mt->RegisterEventReceiver(this);
        FTable = DataSet;
    }
    void Stop() {
        TDataSet* table = std::exchange(FTable, nullptr);
        IMemTableEh* mt = nullptr;
        if (table && Supports<IMemTableEh>(table, &mt)) mt->UnregisterEventReceiver(this);
    }
    bool Listening(const TDataSet* DataSet) const { return DataSet && FTable == DataSet; }
    void MTViewDataEvent(int, TMTViewEventTypeEh Event, int) override {
        if (!FTable) return;
        if (Event == mtViewDataChangedEh)
            FProducer->WholeViewChanged();
        else if (Event != mtRowMovedEh)
            // A record of the view changed by any route (this table, another table over the
            // store, a revert): the sums are worked out again when next read.
            FProducer->FStale = true;
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == FTable) FTable = nullptr;
    }

private:
    TDBSumListProducer* FProducer;
    TDataSet* FTable = nullptr;
};

// ---------------------------------------------------------------------------------------------
// TDBSum

TDBSum::TDBSum(TCollection* Collection) : TCollectionItem(Collection) {}

void TDBSum::SetFieldName(const String& Value) {
    if (Value == FFieldName) return;
    FFieldName = Value;
    Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation Value) {
    if (Value == FGroupOperation) return;
    FGroupOperation = Value;
    Changed(false);
}

void TDBSum::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBSum*>(Source)) {
        SetGroupOperation(s->FGroupOperation);
        SetFieldName(s->FFieldName);
        Value = s->Value;
        SumValue = s->SumValue;
        return;
    }
    TCollectionItem::Assign(Source);
}

int TDBSum::NotNullRecordCount() const {
    return FGroupOperation == goCount ? FCount : FSum.NonNull;
}

Variant TDBSum::SumValueAsSum() const {
    return FLost ? Null() : SumOf(FSum, false);
}

bool TDBSum::DecimalTotal(Decimal& Out) const {
    return !FLost && FGroupOperation != goCount && FSum.DecimalTotal(FGroupOperation == goAvg, Out);
}

void TDBSum::Reset() {
    FSum = TExactVariantSumEh();
    FCount = 0;
    FLost = false;
    Value = FGroupOperation == goCount ? Variant(0) : Null();
    SumValue = Variant(0);
}

void TDBSum::Take(const Variant& Summand, int Sign) {
    if (FGroupOperation == goCount) {
        FCount += Sign;
    } else {
        FSum.Add(Summand, Sign);
    }
}

void TDBSum::Finish() {
    if (FLost)
        SumValue = Null();
    else if (FGroupOperation == goCount)
        SumValue = Variant(FCount);
    else
        SumValue = SumOf(FSum, FGroupOperation == goAvg);
}

void TDBSum::Lose() noexcept {
    FLost = true;
    SumValue = Null();
}

// ---------------------------------------------------------------------------------------------
// TDBSumCollection

TDBSumCollection::TDBSumCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(AOwner) {}

TDBSum* TDBSumCollection::Items(int Index) const {
    return static_cast<TDBSum*>(TCollection::Items(Index));
}

TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation AGroupOperation,
                                             const String& AFieldName) const {
    for (int i = 0; i < Count(); ++i) {
        TDBSum* s = Items(i);
        if (s->GroupOperation() == AGroupOperation &&
            s->FieldName().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

void TDBSumCollection::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    auto* producer = dynamic_cast<TDBSumListProducer*>(FOwner);
    if (!producer) return;
    // An item still under construction is not a TDBSum yet; its setters report it once it is.
    for (int i = 0; i < Count(); ++i)
        if (!dynamic_cast<TDBSum*>(TCollection::Items(i))) return;
    TComponent* owner = producer->FOwner;
    if (owner &&
        (owner->ComponentState().Contains(csLoading) || owner->ComponentState().Contains(csDestroying)))
        return;
    producer->RecalcAll();
}

// ---------------------------------------------------------------------------------------------
// TSLBookmarkListEh

TDataSet* TSLBookmarkListEh::ReadDataSet() {
    return FSumListProducer->DataSet();
}

// ---------------------------------------------------------------------------------------------
// TDBSumListProducer

TDBSumListProducer::TDBSumListProducer(TComponent* AOwner)
    : FOwner(AOwner),
      FSumCollection(std::make_unique<TDBSumCollection>(this, CollectionItemClassOf<TDBSum>())),
      FVirtualRecList(std::make_unique<TSLBookmarkListEh>(this)) {
    FActive = true;
}

// The data set gets its own handlers back: only assignments, nothing that raises. The bookmark
// list is not emptied here (that notifies its owner): it goes with the producer.
TDBSumListProducer::~TDBSumListProducer() {
    FActive = false;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) return;
    RestoreDataSetEvents();
}

bool TDBSumListProducer::OwnerLoading() const {
    return FOwner && FOwner->ComponentState().Contains(csLoading);
}

bool TDBSumListProducer::OwnerDesigning() const {
    return FOwner && FOwner->ComponentState().Contains(csDesigning);
}

void TDBSumListProducer::FireSumListChanged() {
    if (SumListChanged) SumListChanged(this);
}

void TDBSumListProducer::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value)
        Activate(true);
    else
        Deactivate(true);
}

void TDBSumListProducer::Activate(bool ARecalcAll) {
    FActive = true;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) return;
    SetDataSetEvents();
    if (ARecalcAll) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool AClearSumValues) {
    FActive = false;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) return;
    ResetDataSetEvents();
    if (AClearSumValues && !FDataSetChanging) ClearSumValues();
}

void TDBSumListProducer::ActivateWhenReady() {
    if (FDataSet && FActive) Activate(true);
}

void TDBSumListProducer::SetDataSet(TDataSet* Value) {
    if (Value && Value == FDataSet && Value->ComponentState().Contains(csDestroying)) {
        ResetDataSetEvents();
        FDataSet = nullptr;
        return;
    }
    if (Value == FDataSet) return;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) {
        FDataSet = Value;
        return;
    }
    const bool wasActive = FActive;
    {
        FDataSetChanging = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{FDataSetChanging};
        Deactivate(true);
        FDataSet = Value;
    }
    if (wasActive)
        Activate(true);
    else
        ClearSumValues();
}

void TDBSumListProducer::SetExternalRecalc(bool Value) {
    if (Value == FExternalRecalc) return;
    FExternalRecalc = Value;
    RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool Value) {
    if (Value == FVirtualRecords) return;
    FVirtualRecords = Value;
    if (Value) RecalcAll();
}

void TDBSumListProducer::SetSumCollection(TDBSumCollection* Value) {
    FSumCollection->Assign(Value);
}

void TDBSumListProducer::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBSumListProducer*>(Source)) {
        SetActive(s->Active());
        SetDataSet(s->DataSet());
        SetExternalRecalc(s->ExternalRecalc());
        SetSumCollection(s->SumCollection());
        SumListChanged = s->SumListChanged;
        SetVirtualRecords(s->VirtualRecords());
        OnAfterRecalcAll = s->OnAfterRecalcAll;
        OnRecalcAll = s->OnRecalcAll;
        return;
    }
    TPersistent::Assign(Source);
}

void TDBSumListProducer::ResetValues() {
    FViewCountValid = false;
    ++FResets;
    for (int i = 0; i < FSumCollection->Count(); ++i)
        FSumCollection->Items(i)->Reset();
}

void TDBSumListProducer::ClearSumValues() {
    ResetValues();
    FireSumListChanged();
}

void TDBSumListProducer::LoseValues() noexcept {
    FViewCountValid = false;
    for (int i = 0; i < FSumCollection->Count(); ++i)
        if (TDBSum* s = FSumCollection->Items(i); Tracked(s)) s->Lose();
}

void TDBSumListProducer::Isolated(const std::function<void()>& Step, bool Lose) noexcept {
    try {
        Step();
    } catch (...) {
        // A recalculation that failed has told the footers already.
        if (Lose) LoseValues();
        HandleCleanupException(nullptr);
    }
}

void TDBSumListProducer::FollowRecord(const std::function<void(TDBSum*, TField*)>& Step, bool Finish) {
    TNoticeErrors errors;
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        if (!Tracked(s) || s->FLost) continue;
        errors.Run([&] {
            try {
                TField* f = s->FieldName().isEmpty() ? nullptr : FDataSet->FieldByName(s->FieldName());
                Step(s, f);
            } catch (...) {
                s->Lose();
                FViewCountValid = false;
                throw;
            }
            if (Finish) s->Finish();
        });
    }
    if (Finish) errors.Run([&] { FireSumListChanged(); });
    ReportCaught(errors);
}

// --- hooking -------------------------------------------------------------------------------

void TDBSumListProducer::SetDataSetEvents() {
    if (!FDataSet || FEventsOverloaded) return;
    FMasterPropInfo = GetPropInfo(FDataSet, QStringLiteral("MasterSource"));
    FMasterDataset = FMasterPropInfo ? DataSetFromSourceProperty(FDataSet, FMasterPropInfo) : nullptr;
    using P = TDBSumListProducer;
    OldAfterEdit = FDataSet->AfterEdit;
    OldAfterInsert = FDataSet->AfterInsert;
    OldAfterOpen = FDataSet->AfterOpen;
    OldAfterPost = FDataSet->AfterPost;
    OldAfterScroll = FDataSet->AfterScroll;
    OldBeforeDelete = FDataSet->BeforeDelete;
    OldAfterClose = FDataSet->AfterClose;
    OldAfterCancel = FDataSet->AfterCancel;
    OldAfterRefresh = FDataSet->AfterRefresh;
    FDataSet->AfterEdit = TDataSetNotifyEvent(this, &P::HandleAfterEdit);
    FDataSet->AfterInsert = TDataSetNotifyEvent(this, &P::HandleAfterInsert);
    FDataSet->AfterOpen = TDataSetNotifyEvent(this, &P::HandleAfterOpen);
    FDataSet->AfterPost = TDataSetNotifyEvent(this, &P::HandleAfterPost);
    FDataSet->AfterScroll = TDataSetNotifyEvent(this, &P::HandleAfterScroll);
    FDataSet->BeforeDelete = TDataSetNotifyEvent(this, &P::HandleBeforeDelete);
    FDataSet->AfterClose = TDataSetNotifyEvent(this, &P::HandleAfterClose);
    FDataSet->AfterCancel = TDataSetNotifyEvent(this, &P::HandleAfterCancel);
    FDataSet->AfterRefresh = TDataSetNotifyEvent(this, &P::HandleAfterRefresh);
    if (FMasterDataset) {
        OldMasterAfterScroll = FMasterDataset->AfterScroll;
        FMasterDataset->AfterScroll = TDataSetNotifyEvent(this, &P::HandleMasterAfterScroll);
    }
    FEventsOverloaded = true;
    FOpened = FDataSet->Active();
    FViewChangedInEdit = false;
    if (Supports<IMemTableEh>(FDataSet)) {
        if (!FViewReceiver) FViewReceiver = std::make_unique<TViewReceiver>(this);
        FViewReceiver->Listen(FDataSet);
    }
}

void TDBSumListProducer::StopViewEvents() {
    if (FViewReceiver) FViewReceiver->Stop();
}

void TDBSumListProducer::ResetDataSetEvents() {
    if (!FDataSet || !FEventsOverloaded) return;
    RestoreDataSetEvents();
    StopViewEvents();
    FVirtualRecList->Clear();
}

void TDBSumListProducer::RestoreDataSetEvents() noexcept {
    if (!FDataSet || !FEventsOverloaded) return;
    FDataSet->AfterEdit = OldAfterEdit;
    FDataSet->AfterInsert = OldAfterInsert;
    FDataSet->AfterOpen = OldAfterOpen;
    FDataSet->AfterPost = OldAfterPost;
    FDataSet->AfterScroll = OldAfterScroll;
    FDataSet->BeforeDelete = OldBeforeDelete;
    FDataSet->AfterClose = OldAfterClose;
    FDataSet->AfterCancel = OldAfterCancel;
    FDataSet->AfterRefresh = OldAfterRefresh;
    if (FMasterDataset) FMasterDataset->AfterScroll = OldMasterAfterScroll;
    OldAfterEdit = OldAfterInsert = OldAfterOpen = OldAfterPost = OldAfterScroll = OldBeforeDelete =
        OldAfterClose = OldAfterCancel = OldAfterRefresh = OldMasterAfterScroll = TDataSetNotifyEvent();
    FMasterDataset = nullptr;
    FMasterPropInfo = nullptr;
    FEventsOverloaded = false;
}

// --- full recalculation --------------------------------------------------------------------

void TDBSumListProducer::RecalcAll() {
    if (!OwnerLoading() && FActive && FDataSet && FDataSet->Active() &&
        dynamic_cast<TCustomMemTableEh*>(FDataSet)) {
        // Calculated fields are not among the stored values, and a Boolean's sum counts its True
        // values through the field: both take the walk over the records.
        bool walk = false;
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TField* f = FDataSet->FindField(FSumCollection->Items(i)->FieldName());
            if (f && (f->Calculated() || f->DataType() == ftBoolean)) walk = true;
        }
        if (!walk) {
            RecalcAllForIntMemTable();
            return;
        }
    }
    if (!((FDesignTimeWork || !OwnerDesigning()) && !OwnerLoading() && FActive && FDataSet &&
          FDataSet->Active() && FEventsOverloaded))
        return;
    TDataSet* ds = FDataSet;
    const bool recalcing = std::exchange(FRecalcing, true);
    bool done = false;
    TryFinally(
        [&] {
            ClearSumValues();
            FStale = false;
            FOldRecNo = -1;
            if (OnRecalcAll) OnRecalcAll(this);
            const int n = FSumCollection->Count();
            if (FExternalRecalc) {
                // The handler's values are where later changes start from.
                for (int i = 0; i < n; ++i) {
                    TDBSum* s = FSumCollection->Items(i);
                    const Variant given = s->SumValue;
                    s->Reset();
                    if (s->GroupOperation() == goCount)
                        s->FCount = given.IsNull() || given.IsEmpty() ? 0 : given.AsInteger();
                    else if (s->GroupOperation() == goSum)
                        s->Take(Summand(given), 1);
                    s->SumValue = given;
                }
                done = true;
                return;
            }

            bool walk = !ds->IsSequenced() && FVirtualRecords;
            for (int i = 0; i < n; ++i)
                if (Tracked(FSumCollection->Items(i))) walk = true;
            if (walk) {
                std::vector<TField*> fields(n, nullptr);
                for (int i = 0; i < n; ++i) {
                    TDBSum* s = FSumCollection->Items(i);
                    if (s->FieldName().isEmpty()) continue;
                    fields[i] = ds->FindField(s->FieldName());
                    // A sum over a field the data set lacks has no value; the others are kept.
                    if (!fields[i] && Tracked(s)) s->Lose();
                }
                auto take = [&] {
                    for (int i = 0; i < n; ++i) {
                        TDBSum* s = FSumCollection->Items(i);
                        TField* f = fields[i];
                        if (!Tracked(s) || s->FLost) continue;
                        if (s->GroupOperation() != goCount)
                            s->Take(Summand(f->Value()), 1);
                        else if (!f || !f->IsNull())
                            s->Take(Null(), 1);
                    }
                };
                IMemTableEh* mt = nullptr;
                if (FWalkByInstantReads && Supports<IMemTableEh>(ds, &mt)) {
                    // Inside the table's own notice of its new view the cursor is not yet
                    // back in it: the rows are read where they are.
                    Changing = true;
                    const int rows = mt->InstantReadRowCount();
                    for (int row = 0; row < rows; ++row) {
                        mt->InstantReadEnter(row);
                        TryFinally(take, [mt] { mt->InstantReadLeave(); });
                    }
                } else {
                    const bool keepBookmarks = !ds->IsSequenced() && FVirtualRecords;
                    const TBookmark bm = ds->BookmarkAvailable() ? ds->Bookmark() : TBookmark();
                    ds->DisableControls();
                    TryFinally(
                        [&] {
                            FVirtualRecList->Clear();
                            Changing = true;
                            ds->First();
                            while (!ds->Eof()) {
                                take();
                                if (keepBookmarks) FVirtualRecList->AppendItem(ds->Bookmark());
                                ds->Next();
                            }
                            if (!bm.empty())
                                ds->GotoBookmark(bm);
                            else
                                ds->First();
                        },
                        [ds] { ds->EnableControls(); });
                }
                for (int i = 0; i < n; ++i)
                    FSumCollection->Items(i)->Finish();
            }
            done = true;
            if (OnAfterRecalcAll) OnAfterRecalcAll(this);
        },
        [&] {
            FRecalcing = recalcing;
            Changing = false;
            // Values a failed walk left half made are none.
            if (!done) LoseValues();
            Filtered = ds->Filtered();
            Filter = ds->Filter();
            FireSumListChanged();
        });
}

void TDBSumListProducer::RecalcAllForIntMemTable() {
    auto* table = dynamic_cast<TCustomMemTableEh*>(FDataSet);
    if (OwnerLoading() || !FActive || !table || !table->Active()) return;
    const bool recalcing = std::exchange(FRecalcing, true);
    bool done = false;
    TryFinally(
        [&] {
            table->FetchRecords(-1);
            FStale = false;
            ResetValues();
            const uint64_t viewCount = table->ViewChangeCount();
            // Each kept aggregate with the place of its field's values in a stored record (-1
            // for a count of records, or for a name the table does not store).
            std::vector<std::pair<TDBSum*, int>> reads;
            const TMTDataStructEh* st = table->MemTableData()->DataStruct();
            for (int i = 0; i < FSumCollection->Count(); ++i) {
                TDBSum* s = FSumCollection->Items(i);
                if (!Tracked(s)) continue;
                reads.emplace_back(s, s->FieldName().isEmpty() ? -1 : st->FieldIndex(s->FieldName()));
            }
            // The stored (posted) values of the view's rows, read where they are: a record being
            // edited counts as it was, and its post exchanges the old value for the new.
            const int rows = table->ViewRowCount();
            for (int row = 0; row < rows; ++row) {
                TMemoryRecordEh* rec = table->ViewRowRec(row);
                if (!rec) continue;
                const TRecValuesEh& data = rec->Data();
                for (const auto& [s, index] : reads) {
                    const bool stored = index >= 0 && size_t(index) < data.size();
                    if (s->GroupOperation() == goCount) {
                        if (s->FieldName().isEmpty() || (stored && data.VType(size_t(index)) != varNull &&
                                                         data.VType(size_t(index)) != varEmpty))
                            s->Take(Null(), 1);
                    } else if (stored) {
                        s->Take(Summand(data[size_t(index)]), 1);
                    }
                }
            }
            for (const auto& read : reads)
                read.first->Finish();
            done = true;
            FViewCount = viewCount;
            FViewCountValid = true;
        },
        [&] {
            FRecalcing = recalcing;
            if (!done) LoseValues();
            // The filter state these values belong to: without it, switching a filter back off
            // would never be noticed by the scroll handler and the values would stay those of
            // the filter.
            Filtered = FDataSet->Filtered();
            Filter = FDataSet->Filter();
            FireSumListChanged();
        });
}

void TDBSumListProducer::EnsureCurrent() {
    if (!FStale) return;
    // While a record is edited its old value waits in the sums for the post to exchange it.
    if (!FActive || !FOpened || Changing || FRecalcing || !FDataSet || !FDataSet->Active() ||
        FDataSet->State() == dsEdit || FDataSet->State() == dsInsert)
        return;
    FStale = false;
    const bool byInstantReads = std::exchange(FWalkByInstantReads, true);
    Isolated([this] { RecalcAll(); });
    FWalkByInstantReads = byInstantReads;
}

void TDBSumListProducer::WholeViewChanged() {
    // The table announces its new view while it opens, before AfterOpen recalculates; and
    // while a recalculation fetches its records.
    if (!FActive || !FOpened || Changing || FRecalcing || !FDataSet || !FDataSet->Active()) return;
    // Nothing changed since the sums were worked out over this view (a table's controls enabled
    // again after grouping or other work that left the records as they were).
    if (auto* table = dynamic_cast<TCustomMemTableEh*>(FDataSet);
        table && FViewCountValid && !FStale && table->ViewChangeCount() == FViewCount)
        return;
    if (FDataSet->State() == dsEdit || FDataSet->State() == dsInsert) {
        FViewChangedInEdit = true;
        return;
    }
    const bool byInstantReads = std::exchange(FWalkByInstantReads, true);
    Isolated([this] { RecalcAll(); });
    FWalkByInstantReads = byInstantReads;
}

// --- incremental upkeep --------------------------------------------------------------------

void TDBSumListProducer::HandleAfterEdit(TDataSet* DataSet) {
    FResetsAtEdit = FResets;
    if (FActive)
        FollowRecord(
            [](TDBSum* s, TField* f) {
                if (s->GroupOperation() == goCount) {
                    s->Value = Variant(f && f->IsNull() ? 0 : 1);
                } else {
                    s->VarValue = f->Value();
                    s->Value = Summand(s->VarValue);
                }
            },
            false);
    // The application's own handler runs whether or not the sums are kept.
    if (OldAfterEdit) OldAfterEdit(DataSet);
}

void TDBSumListProducer::HandleAfterInsert(TDataSet* DataSet) {
    FResetsAtEdit = FResets;
    if (FActive) {
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TDBSum* s = FSumCollection->Items(i);
            if (s->GroupOperation() == goCount) {
                s->Value = Variant(0);
            } else {
                s->Value = Null();
                s->VarValue = Null();
            }
        }
        if (!FDataSet->IsSequenced() && FVirtualRecords)
            Isolated(
                [this] {
                    if (FDataSet->BookmarkAvailable())
                        FVirtualRecList->AppendItem(FDataSet->Bookmark());
                    else
                        FTryedInsert = true;
                },
                false);
    }
    if (OldAfterInsert) OldAfterInsert(DataSet);
}

void TDBSumListProducer::HandleAfterPost(TDataSet* DataSet) {
    if (FActive) {
        // A memory table's posted record may have left the view (a filter hides it) or stand
        // away from the cursor: its new values are read where it is, or count for nothing.
        auto* table = dynamic_cast<TCustomMemTableEh*>(FDataSet);
        int postedRow = -2; // -2: the current record; -1: out of the view
        if (table && table->Active()) {
            const TBookmark& posted = table->LastPostedBookmark();
            const int recNo = table->BookmarkToRecNo(posted);
            if (recNo < 1)
                postedRow = -1;
            else if (!table->BookmarkAvailable() || table->CompareBookmarks(table->Bookmark(), posted) != 0)
                postedRow = recNo - 1;
        }
        // The view the record was edited in is gone, or the sums were worked out again since
        // the edit began (a program reading them while it hears of the post, once the store
        // holds the new values): the old value is no longer in them to be exchanged.
        if (std::exchange(FViewChangedInEdit, false) || FResets != FResetsAtEdit) {
            Isolated([this] { RecalcAll(); });
        } else {
            const auto step = [postedRow](TDBSum* s, TField* f) {
                const bool in = postedRow != -1;
                if (s->GroupOperation() == goCount) {
                    s->FCount += (in && !(f && f->IsNull()) ? 1 : 0) - s->Value.AsInteger();
                    return;
                }
                const Variant now = in ? Summand(f->Value()) : Null();
                s->Take(s->Value, -1);
                s->Take(now, 1);
                s->Value = now;
            };
            if (postedRow >= 0) {
                table->InstantReadEnter(postedRow);
                TryFinally([&] { FollowRecord(step, true); }, [table] { table->InstantReadLeave(); });
            } else {
                FollowRecord(step, true);
            }
        }
        if (!FDataSet->IsSequenced() && FVirtualRecords && FTryedInsert)
            Isolated(
                [this] {
                    FTryedInsert = false;
                    const TBookmark bm = FDataSet->Bookmark();
                    const int n = FVirtualRecList->Count();
                    int pos = FOldRecNo < 0 || FOldRecNo >= n ? 0 : FOldRecNo;
                    auto cmp = [&](int i) {
                        return CompareRecordBookmarks(FDataSet, FVirtualRecList->Items(i), bm);
                    };
                    if (n > 0) {
                        if (cmp(pos) < 0) {
                            while (pos < n && cmp(pos) < 0)
                                ++pos;
                        } else {
                            while (pos > 0 && cmp(pos - 1) > 0)
                                --pos;
                        }
                    }
                    FVirtualRecList->InsertItem(pos, bm);
                },
                false);
    }
    if (OldAfterPost) OldAfterPost(DataSet);
}

void TDBSumListProducer::HandleBeforeDelete(TDataSet* DataSet) {
    if (OldBeforeDelete) OldBeforeDelete(DataSet);
    if (!FActive) return;
    // A memory table's deletion may still be refused by a listener of its store, with nothing
    // to tell the sums: they are worked out again when next read. One that goes through is
    // announced as a change of the view, which does the same.
    if (FViewReceiver && FViewReceiver->Listening(FDataSet)) FStale = true;
    FollowRecord(
        [](TDBSum* s, TField* f) {
            if (s->GroupOperation() == goCount) {
                if (!f || !f->IsNull()) s->Take(Null(), -1);
            } else {
                s->Take(Summand(f->Value()), -1);
            }
        },
        true);
    if (!FDataSet->IsSequenced() && FVirtualRecords)
        Isolated(
            [this] {
                if (!FDataSet->BookmarkAvailable()) return;
                const int i = IndexOfVirtualRecord(FDataSet->Bookmark());
                if (i >= 0) FVirtualRecList->DeleteItem(i);
            },
            false);
}

void TDBSumListProducer::HandleAfterScroll(TDataSet* DataSet) {
    if (OldAfterScroll) OldAfterScroll(DataSet);
    if (!FActive || Changing || !FDataSet) return;
    if (FDataSet->Filtered() != Filtered || (FDataSet->Filtered() && FDataSet->Filter() != Filter))
        Isolated([this] { RecalcAll(); });
}

void TDBSumListProducer::HandleMasterAfterScroll(TDataSet* DataSet) {
    if (OldMasterAfterScroll) OldMasterAfterScroll(DataSet);
    if (FActive && !Changing) Isolated([this] { RecalcAll(); });
}

void TDBSumListProducer::HandleAfterOpen(TDataSet* DataSet) {
    FOpened = true;
    FViewChangedInEdit = false;
    if (FActive) Isolated([this] { RecalcAll(); });
    if (OldAfterOpen) OldAfterOpen(DataSet);
}

void TDBSumListProducer::HandleAfterClose(TDataSet* DataSet) {
    FOpened = false;
    if (FActive) {
        Changing = false;
        Isolated([this] {
            ClearSumValues();
            FireSumListChanged();
        });
    }
    Isolated([this] { FVirtualRecList->Clear(); }, false);
    if (OldAfterClose) OldAfterClose(DataSet);
}

void TDBSumListProducer::HandleAfterCancel(TDataSet* DataSet) {
    if (OldAfterCancel) OldAfterCancel(DataSet);
    FTryedInsert = false;
    if (std::exchange(FViewChangedInEdit, false) && FActive) Isolated([this] { RecalcAll(); });
}

void TDBSumListProducer::HandleAfterRefresh(TDataSet* DataSet) {
    if (FActive) Isolated([this] { RecalcAll(); });
    if (OldAfterRefresh) OldAfterRefresh(DataSet);
}

// --- virtual records -----------------------------------------------------------------------

bool TDBSumListProducer::VirtualRecordsInUse() {
    return FDataSet && !FDataSet->IsSequenced() && FVirtualRecords && FActive;
}

int TDBSumListProducer::IndexOfVirtualRecord(const TBookmark& Bookmark) {
    const int n = FVirtualRecList->Count();
    if (n == 0) return -1;
    if (FOldRecNo < 0 || FOldRecNo >= n) FOldRecNo = 0;
    auto cmp = [&](int i) { return CompareRecordBookmarks(FDataSet, FVirtualRecList->Items(i), Bookmark); };
    const int c = cmp(FOldRecNo);
    if (c == 0) return FOldRecNo;
    const int step = c > 0 ? -1 : 1;
    for (int i = FOldRecNo + step; i >= 0 && i < n; i += step) {
        FOldRecNo = i;
        if (cmp(i) == 0) return i;
    }
    return -1;
}

int TDBSumListProducer::ReadRecNo() {
    if (VirtualRecordsInUse())
        return FDataSet->BookmarkAvailable() ? 1 + IndexOfVirtualRecord(FDataSet->Bookmark()) : 0;
    return FDataSet ? FDataSet->RecNo() : 0;
}

void TDBSumListProducer::WriteRecNo(int Value) {
    if (VirtualRecordsInUse())
        FDataSet->GotoBookmark(FVirtualRecList->Items(Value - 1));
    else if (FDataSet)
        FDataSet->SetRecNo(Value);
}

int TDBSumListProducer::RecordCount() {
    if (VirtualRecordsInUse()) return FVirtualRecList->Count();
    return FDataSet ? FDataSet->RecordCount() : 0;
}

bool TDBSumListProducer::IsSequenced() {
    if (FDataSet && FDataSet->IsSequenced()) return true;
    if (!FDataSet || !FVirtualRecords || !FActive) return false;
    if (FVirtualRecList->Count() > 0) return true;
    return FDataSet->Bof() && FDataSet->Eof();
}

// ---------------------------------------------------------------------------------------------
// TDBGridEhSumList

TDBGridEhSumList::TDBGridEhSumList(TComponent* AOwner) : TDBSumListProducer(AOwner) {
    SetDesignTimeWork(true);
    SetActive(false);
}

void TDBGridEhSumList::SetDataSetEvents() {
    if (OwnerDesigning())
        SetEventsOverloaded(true);
    else
        TDBSumListProducer::SetDataSetEvents();
}

void TDBGridEhSumList::ResetDataSetEvents() {
    if (OwnerDesigning())
        SetEventsOverloaded(false);
    else
        TDBSumListProducer::ResetDataSetEvents();
}

void TDBGridEhSumList::RecalcAll() {
    if (OwnerLoading() || !dynamic_cast<TCustomDBGridEh*>(GetOwner())) return;
    TDBSumListProducer::RecalcAll();
}

// The grid wires SumListChanged to itself; only a handler the form publishes is stored.
KVT_PUBLISHED(TDBGridEhSumList) {
    using S = TDBGridEhSumList;
    P.Prop("Active", &S::Active, &S::SetActive).Default(false);
    P.Prop("ExternalRecalc", &S::ExternalRecalc, &S::SetExternalRecalc).Default(false);
    P.Prop("OnAfterRecalcAll", &S::OnAfterRecalcAll, &S::OnAfterRecalcAll);
    P.Prop("OnRecalcAll", &S::OnRecalcAll, &S::OnRecalcAll);
    P.Prop("SumListChanged", &S::SumListChanged, &S::SumListChanged);
    P.Prop("VirtualRecords", &S::VirtualRecords, &S::SetVirtualRecords).Default(false);
}

KVT_ENUM_TYPE(TGroupOperation, goSum, goAvg, goCount)

KVT_PUBLISHED(TDBSum) {
    P.Prop("FieldName", &TDBSum::FieldName, &TDBSum::SetFieldName);
    P.Prop("GroupOperation", &TDBSum::GroupOperation, &TDBSum::SetGroupOperation);
}
