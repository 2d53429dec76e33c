// The group tree's footer values: a full pass that feeds every record to the footers of every
// group above it (reading the values once per record, straight from the stored records where
// nothing can see the reads), the recount of some groups only, and the choice, after one
// record's change, between following by difference and counting again.
//
// Invariants: a full pass leaves every footer item's value and exact totals as the item's own
// aggregation over its group's records in the group's order gives them; a footer that cannot
// be worked out shows no value instead of raising out of painting.

#include "lib/dbgrid/DBGridEhGroupTreeInternal.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"

#include <QHashFunctions>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace GroupTreeEh;

// ---------------------------------------------------------------------------------------------
// Footers, flat list, order

void TGridGroupDataTreeEh::RebuildFooters() {
    Root()->ResetFooters();
    ForEachNode(Root(), [](TGroupDataTreeNodeEh* node) {
        if (node->NodeType() == dntDataGroupEh) node->ResetFooters();
    });
    RecalculateFootersValues();
    UpdateAllDataRowHeights();
    RebuildFlatVisibleList();
}

bool TGridGroupDataTreeEh::AnyFooters() const {
    bool any = FGridDataGroups->Footers()->Count() > 0;
    for (int i = 0; !any && i < FGridDataGroups->GroupLevels()->Count(); ++i)
        any = FGridDataGroups->GroupLevels()->GetDataGroup(i)->Footers()->Count() > 0;
    return any;
}

void TGridGroupDataTreeEh::RecalculateFootersValues() {
    if (!AnyFooters()) return;
    ComputeAllFooterValues();
    UpdateAllDataRowHeights();
    RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ComputeAllFooterValues() {
    FFootersUnsure = ReadsMayBeShifted();
    std::vector<TGroupDataTreeNodeEh*> footerNodes;
    // A record node per view row at most: room for them all at once, not by doubling.
    TBigVectorEh<TGroupDataTreeNodeEh*> recordNodes;
    if (IMemTableEh* table = MemTable())
        recordNodes.reserve(size_t(std::max(0, table->InstantReadRowCount())));
    // Depth first, each node before its children (as ForEachNode), reading the lists in place.
    auto collect = [&](auto& self, TGroupDataTreeNodeEh* parent) -> void {
        for (TBaseTreeNodeEh* item : parent->FItems) {
            auto* node = static_cast<TGroupDataTreeNodeEh*>(item);
            if (node->FGroupDataTreeNodeType == dntDataGroupFooterEh && node->FDataGroupFooter)
                footerNodes.push_back(node);
            else if (node->FGroupDataTreeNodeType == dntDataSetRecordEh)
                recordNodes.push_back(node);
            if (!node->FItems.empty()) self(self, node);
        }
    };
    collect(collect, Root());
    // Each record is read once and fed to the footers of all its groups.
    FooterFeeder feeder;
    for (TGroupDataTreeNodeEh* node : footerNodes) {
        node->FFooterValue.assign(size_t(node->DataGroupFooter()->ColumnItems()->Count()), Variant());
        ResetSums(node->MadeFooterSums(), node->FFooterValue.size(), KeptCount(node->DataGroupFooter()));
        feeder.Prepare(node->DataGroupFooter());
    }
    // A pass that raises (an application's handler or item class) leaves no half-made value.
    bool fed = false;
    const ScopeExit blank{[&]() noexcept {
        if (fed) return;
        for (TGroupDataTreeNodeEh* node : footerNodes)
            BlankFooter(node);
        FootersNeedCounting();
    }};
    IMemTableEh* mt = MemTable();
    // Reading the records in tree order jumps about the table; with plain items only, their
    // values are read first in row order and then fed in tree order as before.
    const size_t fieldCount = feeder.Fields().size();
    const int rows = mt ? std::max(0, mt->InstantReadRowCount()) : 0;
    TBigVectorEh<Variant> ahead;
    size_t stride = fieldCount;
    bool mapped = false;
    // Values a build has just read with the keys are taken as they are.
    std::vector<TField*> readFields = std::move(FReadAheadFields);
    TBigVectorEh<Variant> readValues = std::move(FReadAheadValues);
    const bool readByBuild = FReadAheadTable && FReadAheadTable == mt && !readFields.empty() &&
                             readValues.size() == size_t(rows) * readFields.size();
    FReadAheadTable = nullptr;
    FReadAheadFields.clear();
    FReadAheadValues.clear();
    std::vector<size_t> readIndex;
    if (readByBuild)
        for (TField* f : feeder.Fields()) {
            const auto it = std::find(readFields.begin(), readFields.end(), f);
            if (it == readFields.end()) break;
            readIndex.push_back(size_t(it - readFields.begin()));
        }
    // The values are read ahead, and kept for changes by difference, however few the records: a
    // grid grouped before its records came follows each one that comes by difference too.
    bool readAhead = false;
    if (fieldCount > 0 && recordNodes.size() > 1 && feeder.AllPlain() &&
        ReadsHaveNoEffects(mt, feeder.Fields()) && readIndex.size() == fieldCount) {
        ahead = std::move(readValues);
        stride = readFields.size();
        mapped = true;
        readAhead = true;
    } else if (fieldCount > 0 && feeder.AllPlain() && ReadsHaveNoEffects(mt, feeder.Fields())) {
        readAhead = true;
        std::vector<unsigned char> used(size_t(rows), 0);
        for (TGroupDataTreeNodeEh* rec : recordNodes)
            if (const int row = rec->DataSetRecordViewNo(); row >= 0 && row < rows) used[size_t(row)] = 1;
        ahead.resize(size_t(rows) * fieldCount);
        const StoredRowReader stored(mt);
        std::vector<std::pair<int, TVarType>> direct;
        for (TField* f : feeder.Fields())
            direct.emplace_back(f->FieldNo(), stored.PassedType(f));
        for (int row = 0; row < rows; ++row) {
            if (!used[size_t(row)]) continue;
            Variant* values = &ahead[size_t(row) * fieldCount];
            TMemoryRecordEh* rec = stored.Record(row);
            std::optional<TableReadScope> read;
            for (size_t j = 0; j < fieldCount; ++j) {
                if (StoredRowReader::Take(rec, direct[j].first, direct[j].second, values[j])) continue;
                if (!read) read.emplace(mt, row);
                values[j] = feeder.Fields()[j]->Value();
            }
        }
    }
    // With plain items only, the footers above a parent are listed once for its records (the
    // feeding order stays the same); items of their own could change the tree as they are fed.
    struct Target {
        TGroupDataTreeNodeEh* Footer;
        TGroupDataTreeNodeEh* Via; // the node fed, nullptr for the record itself
    };
    std::vector<Target> targets;
    TGroupDataTreeNodeEh* targetsOf = nullptr;
    const bool keepTargets = feeder.AllPlain();
    // Records in tree order read the values of rows all over the table: those of a few records
    // on are asked for early.
    constexpr size_t PrefetchDistance = 8;
    for (size_t r = 0; r < recordNodes.size(); ++r) {
        TGroupDataTreeNodeEh* rec = recordNodes[r];
        if (!ahead.empty() && r + PrefetchDistance < recordNodes.size()) {
            const int next = recordNodes[r + PrefetchDistance]->DataSetRecordViewNo();
            if (next >= 0 && next < rows) __builtin_prefetch(&ahead[size_t(next) * stride]);
        }
        const int row = rec->DataSetRecordViewNo();
        std::optional<TableReadScope> read; // items of their own read the record as they are fed
        if (!ahead.empty() && row >= 0 && row < rows) {
            feeder.UseValues(&ahead[size_t(row) * stride], mapped ? &readIndex : nullptr);
        } else {
            read.emplace(mt, row);
            feeder.ReadRecord();
        }
        if (!keepTargets || rec->Parent() != targetsOf || !targetsOf) {
            targets.clear();
            targetsOf = rec->Parent();
            TGroupDataTreeNodeEh* node = nullptr;
            for (TGroupDataTreeNodeEh* parent = targetsOf; parent; node = parent, parent = parent->Parent())
                for (int f = 0; f < parent->FooterItemCount(); ++f)
                    targets.push_back({parent->GetFooterItem(f), node});
        }
        for (const Target& t : targets)
            feeder.Feed(t.Footer, t.Via ? t.Via : rec);
    }
    for (TGroupDataTreeNodeEh* node : footerNodes)
        feeder.Finalize(node);
    // The values fed are kept, each record's in the slot of its view row, for changes applied
    // by difference.
    if (readAhead && keepTargets && !FFootersUnsure && mt) {
        if (!FFed) FFed = new TFedValues;
        FFed->Clear();
        FFed->Table = mt;
        FFed->Fields = feeder.Fields();
        FFed->Stride = stride;
        FFed->Map.resize(fieldCount);
        for (size_t j = 0; j < fieldCount; ++j)
            FFed->Map[j] = mapped ? readIndex[j] : j;
        FFed->Values = std::move(ahead);
        FFed->Free.clear();
        FFed->Valid = true;
        for (TGroupDataTreeNodeEh* rec : recordNodes)
            rec->FFedSlot = rec->DataSetRecordViewNo();
    } else {
        ForgetFedValues();
    }
    fed = true;
}

void TGridGroupDataTreeEh::BlankFooter(TGroupDataTreeNodeEh* Footer) noexcept {
    if (Footer->NodeType() != dntDataGroupFooterEh) return;
    for (Variant& v : Footer->FFooterValue)
        v = Null();
    if (Footer->FSums) {
        Footer->FSums->Items.clear();
        Footer->FSums->Steps = 0;
    }
    Footer->RowDataChanged();
}

void TGridGroupDataTreeEh::FootersNeedCounting() noexcept {
    FFootersUnsure = true;
    ForgetFedValues();
}

bool TGridGroupDataTreeEh::FootersAggregatePlainly() const {
    auto plain = [](TGridDataGroupFootersEh* footers) {
        for (int i = 0; footers && i < footers->Count(); ++i) {
            TGridDataGroupFooterColumnItemsEh* items = footers->Footer(i)->ColumnItems();
            for (int k = 0; k < items->Count(); ++k)
                if (!items->Item(k)->AggregatesPlainly()) return false;
        }
        return true;
    };
    if (!plain(FGridDataGroups->Footers())) return false;
    for (int i = 0; i < FGridDataGroups->GroupLevels()->Count(); ++i)
        if (!plain(FGridDataGroups->GroupLevels()->GetDataGroup(i)->Footers())) return false;
    return true;
}

bool TGridGroupDataTreeEh::RecalculateFootersOf(const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    if (!FootersAggregatePlainly()) return false;
    if (ReadsMayBeShifted()) FFootersUnsure = true;
    // A group's footer sees its records in depth-first order, as in a full pass, so every
    // value comes out the same as a full pass would give it.
    FooterFeeder feeder;
    IMemTableEh* mt = MemTable();
    // The values are taken from the stored records where that gives what the fields would (the
    // root's footers see every record: reading each through the table would cost far more).
    const StoredRowReader stored(mt);
    std::vector<std::pair<int, TVarType>> direct;
    std::vector<Variant> values;
    std::vector<std::pair<TGroupDataTreeNodeEh*, TGroupDataTreeNodeEh*>> records; // and their top node
    // A pass that raises leaves the groups' footers without values rather than half made.
    bool fed = false;
    const ScopeExit blank{[&]() noexcept {
        if (fed) return;
        for (TGroupDataTreeNodeEh* group : Groups)
            for (int f = 0; f < group->FooterItemCount(); ++f)
                BlankFooter(group->GetFooterItem(f));
        FootersNeedCounting();
    }};
    for (TGroupDataTreeNodeEh* group : Groups) {
        std::vector<TGroupDataTreeNodeEh*> footers;
        for (int f = 0; f < group->FooterItemCount(); ++f) {
            TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
            if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
            item->FFooterValue.assign(size_t(item->DataGroupFooter()->ColumnItems()->Count()), Variant());
            ResetSums(item->MadeFooterSums(), item->FFooterValue.size(), KeptCount(item->DataGroupFooter()));
            feeder.Prepare(item->DataGroupFooter());
            footers.push_back(item);
        }
        group->RowDataChanged();
        if (footers.empty()) continue;
        const bool quick = stored.Usable() && ReadsHaveNoEffects(mt, feeder.Fields());
        direct.clear();
        for (TField* f : feeder.Fields())
            direct.emplace_back(f->FieldNo(), stored.PassedType(f));
        values.resize(direct.size());
        // Records in tree order read rows all over the table: they are listed first, so that
        // the records a few steps on can be asked for early.
        records.clear();
        for (int i = 0; i < group->Count(); ++i) {
            TGroupDataTreeNodeEh* top = group->GetDataItem(i);
            auto add = [&](TGroupDataTreeNodeEh* node) {
                if (node->NodeType() == dntDataSetRecordEh) records.push_back({node, top});
            };
            add(top);
            ForEachNode(top, add);
        }
        constexpr size_t Ahead = 8;
        for (size_t r = 0; r < records.size(); ++r) {
            const int row = records[r].first->DataSetRecordViewNo();
            bool taken = quick;
            if (quick) {
                // The node, then its record, then the record's values, each a step nearer.
                if (r + 3 * Ahead < records.size()) __builtin_prefetch(records[r + 3 * Ahead].first);
                if (r + 2 * Ahead < records.size())
                    __builtin_prefetch(stored.Record(records[r + 2 * Ahead].first->DataSetRecordViewNo()));
                if (r + Ahead < records.size())
                    if (TMemoryRecordEh* next =
                            stored.Record(records[r + Ahead].first->DataSetRecordViewNo()))
                        __builtin_prefetch(next->Data().data());
                TMemoryRecordEh* rec = stored.Record(row);
                for (size_t j = 0; taken && j < direct.size(); ++j)
                    taken = StoredRowReader::Take(rec, direct[j].first, direct[j].second, values[j]);
            }
            std::optional<TableReadScope> read;
            if (taken) {
                feeder.UseValues(values.data());
            } else {
                read.emplace(mt, row);
                feeder.ReadRecord();
            }
            for (TGroupDataTreeNodeEh* item : footers)
                feeder.Feed(item, records[r].second);
        }
        for (TGroupDataTreeNodeEh* item : footers) {
            feeder.Finalize(item);
            item->RowDataChanged();
        }
    }
    fed = true;
    return true;
}

std::vector<TGroupDataTreeNodeEh*>
TGridGroupDataTreeEh::GroupsKeptAfterRemoving(TGroupDataTreeNodeEh* Node) const {
    // The groups a removal deletes are those it empties, up the path, as DeleteRecordNode
    // walks it; the others are kept.
    std::vector<TGroupDataTreeNodeEh*> kept;
    TGroupDataTreeNodeEh* p = Node ? Node->Parent() : nullptr;
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && p && p != Root() && p->Count() <= 1; ++i)
        p = p->Parent();
    for (; p; p = p->Parent())
        kept.push_back(p);
    return kept;
}

// After one record's values changed, were added or went: the footers of Groups and of the
// groups above Record are recomputed, every other footer keeps its value.
void TGridGroupDataTreeEh::CountFootersAgain(std::vector<TGroupDataTreeNodeEh*> Groups,
                                             TGroupDataTreeNodeEh* Record) {
    std::vector<TGroupDataTreeNodeEh*> touched;
    if (FootersChanged(std::move(Groups), Record, &touched)) return; // the grid heard of every row
    for (TGroupDataTreeNodeEh* group : touched) {
        FTouchedRows.push_back(group);
        for (int f = 0; f < group->FooterItemCount(); ++f)
            FTouchedRows.push_back(group->GetFooterItem(f));
    }
}

bool TGridGroupDataTreeEh::FootersChanged(std::vector<TGroupDataTreeNodeEh*> Groups,
                                          TGroupDataTreeNodeEh* Record,
                                          std::vector<TGroupDataTreeNodeEh*>* Touched) {
    if (!AnyFooters()) return false;
    // Values worked out while a record was being inserted may hold other rows' values (see
    // ReadsMayBeShifted): the first change after the insert counts every group again.
    if (FFootersUnsure && !ReadsMayBeShifted()) {
        RecalculateFootersValues();
        return true;
    }
    for (TGroupDataTreeNodeEh* p = Record ? Record->Parent() : nullptr; p; p = p->Parent())
        if (std::find(Groups.begin(), Groups.end(), p) == Groups.end()) Groups.push_back(p);
    if (Groups.empty() || !RecalculateFootersOf(Groups)) {
        RecalculateFootersValues();
        return true;
    }
    if (Record) Record->RowDataChanged();
    if (Touched) *Touched = Groups;
    // While a record is being edited or inserted its unposted values show through reads of its
    // row, and a full pass would take them in; the values agree again once it is posted.
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after an incremental update");
    return false;
}
