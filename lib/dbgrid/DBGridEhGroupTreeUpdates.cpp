// The group tree kept in step with single row events of the view (a record inserted, changed,
// deleted or moved) without a whole build: the view rows of the nodes after the event follow
// through a log of shifts, one node is placed by binary search at each level, only the rows of
// the nodes that come or go are spliced into the flat list, and the footers of the groups the
// record leaves or joins follow by difference where the totals allow it.
//
// Invariants: after each event the tree passes its consistency check (in debug builds), the
// flat list is what a fresh walk gives, and (once the table is out of insert and edit state)
// the footers hold what a full pass over the records would give.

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
// Row events

int TGridGroupDataTreeEh::ViewNoAfterLog(int ViewNo) const {
    if (ViewNo < 0 || FViewNoSteps.empty()) return ViewNo;
    // The last step at or before the number.
    auto it = std::upper_bound(FViewNoSteps.begin(), FViewNoSteps.end(), ViewNo,
                               [](int V, const std::pair<int, int>& Step) { return V < Step.first; });
    return it == FViewNoSteps.begin() ? ViewNo : ViewNo + std::prev(it)->second;
}

void TGridGroupDataTreeEh::LogViewNoShift(const TViewNoShift& Shift) {
    // A long log makes the function long too: every node takes the shifts in now and then. The
    // walk costs a pass over the nodes and each shift one over the function's steps: a log of
    // about the square root of the rows keeps both small per change.
    const size_t longest = std::max<size_t>(1024, size_t(16 * std::sqrt(double(FRecordNodeIndex.size()))));
    if (FViewNoShifts.size() >= longest) {
        ForEachNode(Root(), [](TGroupDataTreeNodeEh* Node) { Node->DataSetRecordViewNo(); });
        FViewNoShifts.clear();
        FViewNoSteps.clear();
        FViewNoStepsValid = true;
    }
    if (Shift.Delta == 0) {
        FViewNoStepsValid = false; // a move is no shift of a range: nodes take the log one by one
    } else if (FViewNoStepsValid) {
        // The numbers the log so far maps to Shift.From or beyond start at the first number whose
        // image reaches it (the images never go down), and those move by Shift.Delta from now.
        int from = -1;
        size_t at = 0; // the first step at or after `from`
        for (size_t j = 0; j <= FViewNoSteps.size() && from < 0; ++j) {
            const int lo = j == 0 ? 0 : FViewNoSteps[j - 1].first;
            const int offset = j == 0 ? 0 : FViewNoSteps[j - 1].second;
            const int hi = j < FViewNoSteps.size() ? FViewNoSteps[j].first : INT_MAX;
            const int v = std::max(lo, Shift.From - offset);
            if (v < hi) {
                from = v;
                at = j;
                if (v > lo || j == 0) FViewNoSteps.insert(FViewNoSteps.begin() + ptrdiff_t(j), {v, offset});
                else at = j - 1;
            }
        }
        for (size_t j = at; j < FViewNoSteps.size(); ++j)
            FViewNoSteps[j].second += Shift.Delta;
    }
    FViewNoShifts.push_back(Shift);
    ++FViewNoEpoch;
}

void TGridGroupDataTreeEh::ShiftViewNos(int From, int Delta) {
    if (Delta != 0) LogViewNoShift({From, From, Delta});
}

void TGridGroupDataTreeEh::MoveViewNo(int From, int To) {
    if (From != To) LogViewNoShift({From, To, 0});
}

void TGridGroupDataTreeEh::EnsureRecordIndex() const {
    GetNodeByRecordViewNo(0);
}

std::vector<TGroupDataTreeNodeEh*> TGridGroupDataTreeEh::GroupsAbove(TGroupDataTreeNodeEh* Node) {
    std::vector<TGroupDataTreeNodeEh*> groups;
    for (TGroupDataTreeNodeEh* p = Node ? Node->Parent() : nullptr; p; p = p->Parent())
        groups.push_back(p);
    return groups;
}

void TGridGroupDataTreeEh::NodesGoing(TGroupDataTreeNodeEh* Top, TGroupDataTreeNodeEh* Kept) {
    IDataGroupsGridEh* link = Link();
    TGroupDataTreeNodeEh* cur = link ? link->DGCurDataNode() : nullptr;
    if (!cur || cur == Kept) return;
    for (TGroupDataTreeNodeEh* n = cur; n; n = n->Parent())
        if (n == Top) {
            link->DGCurDataNodeGoing();
            return;
        }
}

void TGridGroupDataTreeEh::SetDataSetkeyValue() {
    const Variant key = FGridDataGroups->InsertingKeyValue();
    IDataGroupsGridEh* link = Link();
    if (!key.IsArray() || !link) return;
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && i < key.ArrayHighBound(1); ++i) {
        TField* field = link->DGColumnField(FGridDataGroups->ActiveGroupColumns(i));
        // A key that no field can take (a computed key, a read-only field) is not written.
        if (field && field->CanModify()) field->SetValue(key[i]);
    }
}

void TGridGroupDataTreeEh::RecordInserted(int RecNum) {
    IMemTableEh* mt = MemTable();
    IDataGroupsGridEh* link = Link();
    // The rows from RecNum on move one down, and so do their places in the record index.
    EnsureRecordIndex();
    ShiftViewNos(RecNum, 1);
    if (size_t(RecNum) < FRecordNodeIndex.size())
        FRecordNodeIndex.insert(FRecordNodeIndex.begin() + RecNum, nullptr);
    TDataSet* ds = link ? link->DGDataSet() : nullptr;
    // The user's own insert: the row of the record being inserted (not the posted record that
    // takes its place).
    auto* table = dynamic_cast<TCustomMemTableEh*>(mt);
    const bool ownInsert = ds && mt && ds->State() == dsInsert &&
                           (table ? table->InsertingRow() == RecNum : mt->GetInstantReadCurRow() == RecNum);
    if (ownInsert) {
        // Written before the row is read, so the node goes where the record's values say.
        const auto clear = qScopeGuard([this] { FGridDataGroups->SetInsertingKeyValue(Variant()); });
        SetDataSetkeyValue();
    }
    TGroupDataTreeNodeEh* node;
    TGroupDataTreeNodeEh* made = nullptr; // the highest node the record brought
    {
        TableReadScope read(mt, RecNum);
        const Variant key = RecordKey(RecNum);
        node = AddRecordNode(key, RecNum, &made);
        FillIndexedRecordNode(node, RecNum, key);
    }
    const bool opened = ownInsert && ExpandPathToView(node);
    if (!opened) PutInRows(made);
    // A footer that fails leaves the rows in step all the same.
    TNoticeErrors errors;
    errors.Run([&] {
        std::vector<TGroupDataTreeNodeEh*> joined, fresh;
        for (TGroupDataTreeNodeEh* g : GroupsAbove(node))
            (g->IsInSubtreeOf(made) ? fresh : joined).push_back(g);
        if (FedValuesValid()) {
            node->FFedSlot = FFed->Take();
            ReadFedRow(RecNum, FFed->Slot(node->FFedSlot));
        }
        if (!FootersFollowRecord(node, {}, nullptr, joined, FedValuesValid() ? FFed->Slot(node->FFedSlot) : nullptr,
                                 fresh))
            CountFootersAgain({}, node);
    });
    if (opened)
        RebuildFlatVisibleList(); // tells the grid
    else
        RowsChanged();
    assert(CheckConsistency() && "group tree after an inserted row");
    errors.Raise();
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::UpdateRecordNodePosInTree(TGroupDataTreeNodeEh* Node,
                                                                     const Variant& NewKey) {
    // The node itself moves (the grid may hold it as its current node); groups it leaves
    // empty go.
    const int row = Node->DataSetRecordViewNo();
    TGroupDataTreeNodeEh* parent = Node->Parent();
    ExtractNode(Node, true);
    for (int i = 0; i < FGridDataGroups->ActiveGroupLevelsCount() && parent && parent != Root(); ++i) {
        if (parent->Count() > 0) break;
        TGroupDataTreeNodeEh* up = parent->Parent();
        DeleteNode(parent, true);
        parent = up;
    }
    TableReadScope read(MemTable(), row);
    TGroupDataTreeNodeEh* made = nullptr;
    TGroupDataTreeNodeEh* placeholder = AddRecordNode(NewKey, row, &made);
    AttachNode(Node, placeholder, naInsertEh, true);
    DeleteNode(placeholder, true);
    FillIndexedRecordNode(Node, row, NewKey);
    return made == placeholder ? Node : made;
}

void TGridGroupDataTreeEh::RecordChanged(int RecNum) {
    FRowsKept = false;
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(RecNum);
    if (!node) {
        // The tree has lost step with the view: build it again, keeping the groups' states.
        RebuildDataTreeEx(MemTable());
        TreeChanged();
        return;
    }
    Variant key;
    {
        TableReadScope read(MemTable(), RecNum);
        key = RecordKey(RecNum);
    }
    if (KeyRelation(key, node->FullKey()) != vrEqual) {
        // The record moves between groups: only its row and those of the groups it empties or
        // makes leave and join the flat list, and the footers of the groups it leaves and joins
        // follow by difference where they can.
        std::vector<TGroupDataTreeNodeEh*> left = GroupsKeptAfterRemoving(node);
        TGroupDataTreeNodeEh* gone = TopOfRemoval(node);
        TakeOutRows(gone);
        NodesGoing(gone, node);
        std::vector<Variant> before;
        const bool fed = FedValuesValid() && FedSlotValid(node);
        if (fed) {
            Variant* slot = FFed->Slot(node->FFedSlot);
            before.assign(slot, slot + FFed->Stride);
            ReadFedRow(RecNum, slot);
        }
        TGroupDataTreeNodeEh* made = UpdateRecordNodePosInTree(node, key);
        // A record the user is on stays in sight in its new group.
        IDataGroupsGridEh* link = Link();
        const bool opened = link && link->DGCurDataNode() == node && ExpandPathToView(node);
        if (!opened) PutInRows(made);
        TNoticeErrors errors;
        errors.Run([&] {
            std::vector<TGroupDataTreeNodeEh*> joined, fresh;
            for (TGroupDataTreeNodeEh* g : GroupsAbove(node))
                (made != node && g->IsInSubtreeOf(made) ? fresh : joined).push_back(g);
            if (!fed || !FootersFollowRecord(node, left, before.data(), joined, FFed->Slot(node->FFedSlot), fresh))
                CountFootersAgain(std::move(left), node);
        });
        if (opened)
            RebuildFlatVisibleList(); // tells the grid
        else
            RowsChanged();
        assert(CheckConsistency() && "group tree after a changed row");
        errors.Raise();
    } else {
        // The record's new values may need another height; the node keeps the old one until told.
        // The rows stay as they are: only the record's row and its groups' rows are measured
        // again, unless the footers had to be counted over again (which tells the grid itself).
        node->RowDataChanged();
        std::vector<TGroupDataTreeNodeEh*> touched;
        if (FootersByDifference(node, touched) || !FootersChanged({}, node, &touched)) {
            ShownRowsChanged(node, touched);
            FRowsKept = true;
        }
    }
    assert(CheckConsistency() && "group tree after a changed row");
}

void TGridGroupDataTreeEh::RecordDeleted(int RecNum) {
    EnsureRecordIndex();
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(RecNum);
    TNoticeErrors errors;
    if (!node) {
        ShiftViewNos(RecNum + 1, -1);
        if (size_t(RecNum) < FRecordNodeIndex.size()) FRecordNodeIndex.erase(FRecordNodeIndex.begin() + RecNum);
        errors.Run([&] { RecalculateFootersValues(); });
        RebuildFlatVisibleList(); // tells the grid
        assert(CheckConsistency() && "group tree after a deleted row");
        errors.Raise();
        return;
    }
    std::vector<TGroupDataTreeNodeEh*> left = GroupsKeptAfterRemoving(node);
    TGroupDataTreeNodeEh* gone = TopOfRemoval(node);
    TakeOutRows(gone);
    NodesGoing(gone);
    // The footers it leaves lose the values it was fed with.
    std::vector<Variant> before;
    const bool fed = FedValuesValid() && FedSlotValid(node);
    if (fed) {
        const Variant* slot = FFed->Slot(node->FFedSlot);
        before.assign(slot, slot + FFed->Stride);
        FFed->Give(node->FFedSlot);
    }
    DeleteIndexedRecordNode(node, RecNum);
    ShiftViewNos(RecNum + 1, -1);
    errors.Run([&] {
        if (!fed || !FootersFollowRecord(nullptr, left, before.data(), {}, nullptr, {}))
            CountFootersAgain(std::move(left), nullptr);
    });
    RowsChanged();
    assert(CheckConsistency() && "group tree after a deleted row");
    errors.Raise();
}

void TGridGroupDataTreeEh::RecordMoved(int OldRecNum, int NewRecNum) {
    if (OldRecNum == NewRecNum) return;
    EnsureRecordIndex();
    TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(OldRecNum);
    if (!node) {
        RebuildDataTreeEx(MemTable());
        TreeChanged();
        return;
    }
    // Every node that names a view row follows its record: the moved one and the rows it passed.
    MoveViewNo(OldRecNum, NewRecNum);
    const int lo = std::min(OldRecNum, NewRecNum), hi = std::max(OldRecNum, NewRecNum);
    if (size_t(hi) < FRecordNodeIndex.size()) {
        auto at = [&](int i) { return FRecordNodeIndex.begin() + i; };
        if (OldRecNum < NewRecNum)
            std::rotate(at(lo), at(lo + 1), at(hi + 1));
        else
            std::rotate(at(lo), at(hi), at(hi + 1));
    }
    // The groups stay as they were (the change event that follows moves the record between
    // them); only the record's place among its group's records follows its new row.
    if (TGroupDataTreeNodeEh* parent = node->Parent()) {
        TakeOutRows(node);
        parent->PlaceDataChildByViewNo(node);
        PutInRows(node);
    }
    RowsChanged();
    assert(CheckConsistency() && "group tree after a moved row");
}


namespace {
// The feeder made ready for the footers of every group given.
void PrepareFeederFor(FooterFeeder& Feeder, const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    for (TGroupDataTreeNodeEh* group : Groups)
        for (int f = 0; f < group->FooterItemCount(); ++f)
            if (TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                item->NodeType() == dntDataGroupFooterEh && item->DataGroupFooter())
                Feeder.Prepare(item->DataGroupFooter());
}
} // namespace

bool TGridGroupDataTreeEh::FootersByDifference(TGroupDataTreeNodeEh* Record,
                                               std::vector<TGroupDataTreeNodeEh*>& Touched) {
    if (!Record || !AnyFooters() || FFootersUnsure || ReadsMayBeShifted() || !FootersAggregatePlainly())
        return false;
    const int row = Record->DataSetRecordViewNo();
    std::vector<TGroupDataTreeNodeEh*> chain;
    for (TGroupDataTreeNodeEh* p = Record->Parent(); p; p = p->Parent())
        chain.push_back(p);
    FooterFeeder feeder;
    PrepareFeederFor(feeder, chain);
    // The footers' fields, each where the kept values have it.
    std::vector<size_t> at;
    bool kept = FedValuesValid() && row >= 0 && FedSlotValid(Record);
    for (size_t i = 0; kept && i < feeder.Fields().size(); ++i) {
        const auto it = std::find(FFed->Fields.begin(), FFed->Fields.end(), feeder.Fields()[i]);
        kept = it != FFed->Fields.end();
        if (kept) at.push_back(FFed->Map[size_t(it - FFed->Fields.begin())]);
    }
    std::vector<TGroupDataTreeNodeEh*> recount;
    if (!kept) {
        // Nothing kept to take the old values from: one whole pass keeps them from now on (the
        // other groups' values come out as they are).
        ComputeAllFooterValues();
    } else {
        Variant* cached = FFed->Slot(Record->FFedSlot);
        std::vector<Variant> before(feeder.Fields().size()), after(feeder.Fields().size());
        for (size_t i = 0; i < at.size(); ++i)
            before[i] = cached[at[i]];
        ReadFedRow(row, cached);
        for (size_t i = 0; i < at.size(); ++i)
            after[i] = cached[at[i]];
        for (TGroupDataTreeNodeEh* group : chain)
            for (int f = 0; f < group->FooterItemCount(); ++f) {
                TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
                if (!feeder.Apply(item, before.data(), after.data())) {
                    recount.push_back(group);
                    break;
                }
                item->RowDataChanged();
            }
        // Those whose values may not follow by difference (an extreme the record held, a sum
        // left without an exact total) are counted from their own records.
        if (!recount.empty()) RecalculateFootersOf(recount);
    }
    for (TGroupDataTreeNodeEh* group : chain)
        group->RowDataChanged();
    Record->RowDataChanged();
    Touched = std::move(chain);
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after a change by difference");
    return true;
}

// One record's values leave the footers of the groups in Left (Before: the values it was fed
// with) and join those of Joined (After); a group in both sees the difference. Groups in Made
// are new: their footers are counted from their records, as are those of any group whose
// values cannot follow by difference (an extreme the record held, a sum without an exact
// total). False, with nothing changed, when the footers are not all plain items over kept
// values: they are then counted again the ordinary way.
bool TGridGroupDataTreeEh::FootersFollowRecord(TGroupDataTreeNodeEh* Record,
                                              const std::vector<TGroupDataTreeNodeEh*>& Left,
                                              const Variant* Before,
                                              const std::vector<TGroupDataTreeNodeEh*>& Joined,
                                              const Variant* After,
                                              const std::vector<TGroupDataTreeNodeEh*>& Made) {
    if (!AnyFooters()) return true;
    if (FFootersUnsure || ReadsMayBeShifted() || !FedValuesValid() || !FootersAggregatePlainly()) return false;
    if ((!Left.empty() && !Before) || (!Joined.empty() && !After)) return false;
    std::vector<TGroupDataTreeNodeEh*> groups = Left;
    for (TGroupDataTreeNodeEh* g : Joined)
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    FooterFeeder feeder;
    PrepareFeederFor(feeder, groups);
    // The footers' fields, each where the kept values have it.
    const size_t fields = feeder.Fields().size();
    std::vector<Variant> before(fields, Null()), after(fields, Null()), none(fields, Null());
    for (size_t i = 0; i < fields; ++i) {
        const auto it = std::find(FFed->Fields.begin(), FFed->Fields.end(), feeder.Fields()[i]);
        if (it == FFed->Fields.end()) return false;
        const size_t at = FFed->Map[size_t(it - FFed->Fields.begin())];
        if (Before) before[i] = Before[at];
        if (After) after[i] = After[at];
    }
    std::vector<TGroupDataTreeNodeEh*> recount = Made;
    for (TGroupDataTreeNodeEh* group : groups) {
        const bool leaves = std::find(Left.begin(), Left.end(), group) != Left.end();
        const bool joins = std::find(Joined.begin(), Joined.end(), group) != Joined.end();
        for (int f = 0; f < group->FooterItemCount(); ++f) {
            TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
            if (item->NodeType() != dntDataGroupFooterEh || !item->DataGroupFooter()) continue;
            if (!feeder.Apply(item, leaves ? before.data() : none.data(), joins ? after.data() : none.data(),
                              int(joins) - int(leaves))) {
                recount.push_back(group);
                break;
            }
            item->RowDataChanged();
            FTouchedRows.push_back(item);
        }
        group->RowDataChanged();
        FTouchedRows.push_back(group);
    }
    if (!recount.empty()) {
        RecalculateFootersOf(recount);
        for (TGroupDataTreeNodeEh* group : recount) {
            FTouchedRows.push_back(group);
            for (int f = 0; f < group->FooterItemCount(); ++f)
                FTouchedRows.push_back(group->GetFooterItem(f));
        }
    }
    if (Record) Record->RowDataChanged();
    assert([this] {
        IDataGroupsGridEh* link = Link();
        TDataSet* ds = link ? link->DGDataSet() : nullptr;
        return (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) || FootersMatchFullPass();
    }() && "footer values after a record's change by difference");
    return true;
}

void TGridGroupDataTreeEh::ShownRowsChanged(TGroupDataTreeNodeEh* Record,
                                            const std::vector<TGroupDataTreeNodeEh*>& Groups) {
    IDataGroupsGridEh* link = Link();
    if (!link) return;
    // A group row may show footer values; a footer row is one of a touched group's.
    std::vector<int> rows;
    auto add = [&](TGroupDataTreeNodeEh* Node) {
        if (const int i = FlatIndexOfLiveNode(Node); i >= 0) rows.push_back(i);
    };
    add(Record);
    for (TGroupDataTreeNodeEh* group : Groups) {
        if (group->NodeType() == dntDataGroupEh) add(group);
        for (int f = 0; f < group->FooterItemCount(); ++f)
            if (TGroupDataTreeNodeEh* item = group->GetFooterItem(f);
                item->NodeType() == dntDataGroupFooterEh)
                add(item);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<TGroupRowSpliceEh> measure;
    for (const int i : rows)
        measure.push_back({i, 1, 1});
    link->DGGroupRowsSpliced(measure);
}

void TGridGroupDataTreeEh::TreeChanged() {
    if (IDataGroupsGridEh* link = Link()) link->DGGroupDataTreeChanged();
}

